// The pages a web page links to, for reading them one level deeper: the
// list pages of a series link to one page per episode, and the episode's
// address is on that page, not on the list.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmora {

// The most linked pages read after a page: a list of a few hundred episodes
// is read whole, a page of thousands of links does not start as many
// requests.
inline constexpr std::size_t kMaxLinkedPages = 200;

// address resolved against base as a browser resolves a link (RFC 3986, a
// "\" read as "/"), with the fragment dropped, the scheme and host in lower
// case, a default port left out, an empty path made "/", and bytes a request
// line cannot carry (blanks, controls, non-ASCII) percent-encoded. Empty
// when the result is not an http:// or https:// address with a host.
std::string ResolveWebLink(std::string_view base, std::string_view address);

// Whether two resolved addresses are on the same host name and port.
bool SameHostAndPort(std::string_view a, std::string_view b);

// The addresses in the href and src attributes of the a, area, frame and
// iframe elements of page (HTML as UTF-8, entities decoded), resolved
// against the page's <base href> when it has one, else against pageUrl (the
// address it came from after its redirects): http and https only, each once,
// in the order of its first link, the page itself left out. Comments,
// scripts and styles hold no links.
std::vector<std::string> FindPageLinks(std::string_view page, std::string_view pageUrl);

// Which of a page's links are read after it.
struct LinkedPages {
    std::vector<std::string> addresses;  // at most kMaxLinkedPages, in page order
    std::size_t left = 0;                // the chosen ones beyond that, not read
};

// Asked with each resolved address; true to read it.
using LinkChoice = std::function<bool(std::string_view address)>;

// The page's links (as FindPageLinks) that choose takes, or, without choose,
// those on the same host and port as pageUrl.
LinkedPages ChooseLinkedPages(std::string_view page, std::string_view pageUrl,
                              const LinkChoice& choose, std::size_t max = kMaxLinkedPages);

// The line written before each linked page's text in the text box:
// "<!-- 网页：ADDRESS -->".
std::string LinkedPageHeading(std::string_view address);

}  // namespace tesmora
