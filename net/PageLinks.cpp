#include "net/PageLinks.h"

#include <unordered_set>

namespace tesmora {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// HTML's blanks between attributes.
bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

void AppendUtf8(std::string& out, unsigned long cp) {
    // What no character can be reads as the replacement character, as a
    // browser reads it.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// An attribute's value with its character references decoded: numeric ones
// (the ";" may be missing, as browsers allow) and the named ones that occur
// in addresses. Anything else stays as written, as a browser leaves an "&"
// that starts no reference.
std::string DecodeEntities(std::string_view value) {
    struct Named {
        std::string_view name;
        unsigned long cp;
    };
    static constexpr Named kNamed[] = {
        {"amp", '&'},    {"lt", '<'},     {"gt", '>'},   {"quot", '"'},
        {"apos", '\''},  {"nbsp", 0xA0},  {"sol", '/'},  {"colon", ':'},
        {"quest", '?'},  {"equals", '='}, {"num", '#'},  {"percnt", '%'},
        {"period", '.'}, {"lowbar", '_'}, {"tab", '\t'}, {"NewLine", '\n'}};
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        std::size_t j = i + 1;
        if (j < value.size() && value[j] == '#') {
            ++j;
            const bool hex = j < value.size() && (value[j] == 'x' || value[j] == 'X');
            if (hex) ++j;
            const std::size_t digits = j;
            unsigned long cp = 0;
            while (j < value.size()) {
                const char c = value[j];
                int d = -1;
                if (IsDigit(c))
                    d = c - '0';
                else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f')
                    d = Lower(c) - 'a' + 10;
                if (d < 0) break;
                if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                ++j;
            }
            if (j == digits) {
                out += value[i++];
                continue;
            }
            if (j < value.size() && value[j] == ';') ++j;
            AppendUtf8(out, cp);
            i = j;
            continue;
        }
        while (j < value.size() && (IsAlpha(value[j]) || IsDigit(value[j]))) ++j;
        bool decoded = false;
        if (j < value.size() && value[j] == ';') {
            const std::string_view name = value.substr(i + 1, j - i - 1);
            for (const Named& n : kNamed) {
                if (n.name == name) {
                    AppendUtf8(out, n.cp);
                    i = j + 1;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) out += value[i++];
    }
    return out;
}

struct Address {
    std::string scheme;     // "http" or "https"
    std::string authority;  // user info, host in lower case, and a port that is not the default
    std::string path;       // begins with "/"
    std::string query;      // with its "?", or empty
};

std::string_view DefaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

// The host of an authority in lower case, with the port made explicit when
// it is the scheme's default; false when there is no host.
bool SplitAuthority(std::string_view authority, std::string_view scheme, std::string& host,
                    std::string& port) {
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::size_t colon = authority.rfind(':');
    // A colon inside an IPv6 address's brackets is no port's.
    const std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && bracket != std::string_view::npos && colon < bracket)
        colon = std::string_view::npos;
    host = LowerCopy(authority.substr(0, colon));
    port =
        colon == std::string_view::npos ? std::string() : std::string(authority.substr(colon + 1));
    if (port.empty()) port = std::string(DefaultPort(scheme));
    // A host name a request cannot carry as it is (blanks, controls, what an
    // address may not hold, characters beyond ASCII) is no host.
    for (const char ch : host) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F ||
            std::string_view("\"<>`{}|^%").find(ch) != std::string_view::npos)
            return false;
    }
    return !host.empty();
}

// The authority as written in a resolved address: the host in lower case
// and the default port left out. False when it has no host or its port is
// not a number.
bool NormalAuthority(std::string_view authority, std::string_view scheme, std::string& out) {
    std::string host, port;
    if (!SplitAuthority(authority, scheme, host, port)) return false;
    for (char c : port)
        if (!IsDigit(c)) return false;
    std::size_t p = 0;
    while (p + 1 < port.size() && port[p] == '0') ++p;
    port.erase(0, p);
    const std::size_t at = authority.rfind('@');
    out.clear();
    if (at != std::string_view::npos) out.append(authority.substr(0, at + 1));
    out += host;
    if (port != DefaultPort(scheme)) out += ":" + port;
    return true;
}

// RFC 3986's remove_dot_segments, on a path that begins with "/".
std::string RemoveDotSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t i = 1;
    bool endsInDirectory = false;
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view segment = path.substr(i, slash - i);
        endsInDirectory = false;
        if (segment == ".") {
            endsInDirectory = true;
        } else if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            endsInDirectory = true;
        } else {
            segments.push_back(segment);
        }
        i = slash + 1;
    }
    std::string out;
    for (const std::string_view s : segments) {
        out += '/';
        out.append(s);
    }
    if (endsInDirectory || out.empty()) out += '/';
    return out;
}

// Splits what follows the authority into path and query; the fragment is
// dropped.
void SplitPathQuery(std::string_view rest, std::string& path, std::string& query) {
    rest = rest.substr(0, rest.find('#'));
    const std::size_t q = rest.find('?');
    path = std::string(rest.substr(0, q));
    query = q == std::string_view::npos ? std::string() : std::string(rest.substr(q));
}

// The scheme of an address ("" when it has none), lower case, and where the
// rest begins.
std::string SchemeOf(std::string_view address, std::size_t& rest) {
    rest = 0;
    if (address.empty() || !IsAlpha(address[0])) return {};
    std::size_t i = 1;
    while (i < address.size() && (IsAlpha(address[i]) || IsDigit(address[i]) || address[i] == '+' ||
                                  address[i] == '-' || address[i] == '.'))
        ++i;
    if (i >= address.size() || address[i] != ':') return {};
    rest = i + 1;
    return LowerCopy(address.substr(0, i));
}

// An http or https address with an authority, as written after its scheme
// (any number of slashes, as browsers read them).
bool ParseAuthorityAndRest(std::string_view scheme, std::string_view afterScheme, Address& out) {
    while (!afterScheme.empty() && afterScheme[0] == '/') afterScheme.remove_prefix(1);
    std::size_t end = 0;
    while (end < afterScheme.size() && afterScheme[end] != '/' && afterScheme[end] != '?' &&
           afterScheme[end] != '#')
        ++end;
    out.scheme = std::string(scheme);
    if (!NormalAuthority(afterScheme.substr(0, end), scheme, out.authority)) return false;
    SplitPathQuery(afterScheme.substr(end), out.path, out.query);
    if (out.path.empty()) out.path.push_back('/');
    out.path = RemoveDotSegments(out.path);
    return true;
}

bool ParseAbsolute(std::string_view address, Address& out) {
    std::size_t rest = 0;
    const std::string scheme = SchemeOf(address, rest);
    if (scheme != "http" && scheme != "https") return false;
    return ParseAuthorityAndRest(scheme, address.substr(rest), out);
}

// What a link holds once the blanks around it are gone and those inside it
// that browsers drop (tabs and line breaks), with "\" read as "/".
std::string CleanLink(std::string_view link) {
    while (!link.empty() && static_cast<unsigned char>(link.front()) <= 0x20) link.remove_prefix(1);
    while (!link.empty() && static_cast<unsigned char>(link.back()) <= 0x20) link.remove_suffix(1);
    std::string out;
    out.reserve(link.size());
    for (char c : link) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        out += c == '\\' ? '/' : c;
    }
    return out;
}

// Bytes a request line cannot carry as they are, percent-encoded (UTF-8 for
// characters beyond ASCII, as browsers send a path).
std::string EncodeForRequest(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Join(const Address& a) {
    return a.scheme + "://" + EncodeForRequest(a.authority) + EncodeForRequest(a.path) +
           EncodeForRequest(a.query);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The elements whose contents are text, not markup: what looks like a tag
// there is none.
bool IsRawTextElement(std::string_view name) {
    return name == "script" || name == "style" || name == "textarea" || name == "title" ||
           name == "xmp";
}

bool IsLinkElement(std::string_view name) {
    return name == "a" || name == "area" || name == "frame" || name == "iframe";
}

}  // namespace

std::string ResolveWebLink(std::string_view base, std::string_view address) {
    Address from;
    if (!ParseAbsolute(base, from)) return {};
    const std::string link = CleanLink(address);
    const std::string_view ref = link;
    std::size_t rest = 0;
    const std::string scheme = SchemeOf(ref, rest);
    Address to;
    if (!scheme.empty()) {
        if (scheme != "http" && scheme != "https") return {};
        const std::string_view after = ref.substr(rest);
        // "http:page.htm" on an http page is a relative link, as browsers
        // read it; on any other page it names a host.
        if (scheme != from.scheme || (!after.empty() && after[0] == '/')) {
            if (!ParseAuthorityAndRest(scheme, after, to)) return {};
            return Join(to);
        }
        return ResolveWebLink(base, after);
    }
    if (ref.size() >= 2 && ref[0] == '/' && ref[1] == '/') {
        if (!ParseAuthorityAndRest(from.scheme, ref, to)) return {};
        return Join(to);
    }
    to = from;
    std::string path, query;
    SplitPathQuery(ref, path, query);
    if (path.empty()) {
        if (!query.empty()) to.query = query;
    } else if (path[0] == '/') {
        to.path = RemoveDotSegments(path);
        to.query = query;
    } else {
        const std::size_t slash = from.path.rfind('/');
        to.path = RemoveDotSegments(from.path.substr(0, slash + 1) + path);
        to.query = query;
    }
    return Join(to);
}

bool SameHostAndPort(std::string_view a, std::string_view b) {
    Address x, y;
    if (!ParseAbsolute(a, x) || !ParseAbsolute(b, y)) return false;
    std::string hostX, portX, hostY, portY;
    SplitAuthority(x.authority, x.scheme, hostX, portX);
    SplitAuthority(y.authority, y.scheme, hostY, portY);
    return hostX == hostY && portX == portY;
}

std::vector<std::string> FindPageLinks(std::string_view page, std::string_view pageUrl) {
    std::vector<std::string> raw;
    std::string base;
    bool haveBase = false;
    std::size_t i = 0;
    const std::size_t n = page.size();
    while (i < n) {
        const std::size_t lt = page.find('<', i);
        if (lt == std::string_view::npos) break;
        i = lt + 1;
        if (page.substr(lt, 4) == "<!--") {
            const std::size_t end = page.find("-->", lt + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        if (i < n && (page[i] == '!' || page[i] == '?' || page[i] == '/')) {
            const std::size_t end = page.find('>', i);
            i = end == std::string_view::npos ? n : end + 1;
            continue;
        }
        if (i >= n || !IsAlpha(page[i])) continue;
        std::size_t j = i;
        while (j < n && !IsHtmlSpace(page[j]) && page[j] != '/' && page[j] != '>') ++j;
        const std::string name = LowerCopy(page.substr(i, j - i));
        const bool linkElement = IsLinkElement(name), baseElement = name == "base";
        // The attributes, up to the tag's end outside quotes.
        bool sawHref = false, sawSrc = false;
        while (j < n && page[j] != '>') {
            if (IsHtmlSpace(page[j]) || page[j] == '/') {
                ++j;
                continue;
            }
            const std::size_t nameStart = j;
            ++j;  // a name may begin with "="
            while (j < n && !IsHtmlSpace(page[j]) && page[j] != '/' && page[j] != '>' &&
                   page[j] != '=')
                ++j;
            const std::string_view attr = page.substr(nameStart, j - nameStart);
            while (j < n && IsHtmlSpace(page[j])) ++j;
            std::string_view value;
            bool hasValue = false;
            if (j < n && page[j] == '=') {
                ++j;
                while (j < n && IsHtmlSpace(page[j])) ++j;
                hasValue = true;
                if (j < n && (page[j] == '"' || page[j] == '\'')) {
                    const char quote = page[j];
                    const std::size_t end = page.find(quote, j + 1);
                    const std::size_t stop = end == std::string_view::npos ? n : end;
                    value = page.substr(j + 1, stop - j - 1);
                    j = end == std::string_view::npos ? n : end + 1;
                } else {
                    const std::size_t start = j;
                    while (j < n && !IsHtmlSpace(page[j]) && page[j] != '>') ++j;
                    value = page.substr(start, j - start);
                }
            }
            if (!hasValue || (!linkElement && !baseElement)) continue;
            // The first of an attribute given twice counts, as in a browser.
            if (EqualsNoCase(attr, "href") && !sawHref) {
                sawHref = true;
                if (linkElement) raw.push_back(DecodeEntities(value));
                if (baseElement && !haveBase) {
                    base = ResolveWebLink(pageUrl, DecodeEntities(value));
                    haveBase = !base.empty();
                }
            } else if (EqualsNoCase(attr, "src") && !sawSrc && linkElement) {
                sawSrc = true;
                raw.push_back(DecodeEntities(value));
            }
        }
        i = j < n ? j + 1 : n;
        if (IsRawTextElement(name)) {
            // Up to its end tag, "</script" in any case.
            std::size_t k = i;
            for (;;) {
                k = page.find("</", k);
                if (k == std::string_view::npos) {
                    i = n;
                    break;
                }
                if (StartsWithNoCase(page.substr(k + 2), name)) {
                    i = k;
                    break;
                }
                k += 2;
            }
        }
    }
    // The first <base href> of a page counts for all its links, those before
    // it too, as in a browser.
    const std::string self = ResolveWebLink(pageUrl, "");
    const std::string_view against = haveBase ? std::string_view(base) : pageUrl;
    std::unordered_set<std::string> seen;
    if (!self.empty()) seen.insert(self);
    std::vector<std::string> links;
    for (const std::string& link : raw) {
        std::string address = ResolveWebLink(against, link);
        if (address.empty() || !seen.insert(address).second) continue;
        links.push_back(std::move(address));
    }
    return links;
}

LinkedPages ChooseLinkedPages(std::string_view page, std::string_view pageUrl,
                              const LinkChoice& choose, std::size_t max) {
    LinkedPages chosen;
    for (std::string& address : FindPageLinks(page, pageUrl)) {
        if (choose ? !choose(address) : !SameHostAndPort(address, pageUrl)) continue;
        if (chosen.addresses.size() < max)
            chosen.addresses.push_back(std::move(address));
        else
            ++chosen.left;
    }
    return chosen;
}

std::string LinkedPageHeading(std::string_view address) {
    return "<!-- 网页：" + std::string(address) + " -->";
}

}  // namespace tesmora
