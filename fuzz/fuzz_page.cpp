// A fetched page's body, whatever the server sends: the gzip and deflate
// readers never read or write out of bounds, never produce more than their
// limit, and what they accept they accept whole (inflating the same data
// again gives the same text); the charset readers and the page decoder give
// valid UTF-8 for any bytes and header; the link finder reads only the
// page, and every link it gives is an http or https address, once, that
// resolves to itself again.
#include <cstdint>
#include <string>
#include <unordered_set>

#include "net/ContentCoding.h"
#include "net/PageLinks.h"
#include "text/PageText.h"
#include "text/TextDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t limit = 1 + (data[0] & 0x3F) * 1024;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    using tesmora::InflateStatus;
    for (int kind = 0; kind < 2; ++kind) {
        std::string out, again;
        auto run = [&](std::string& o) {
            return kind == 0 ? tesmora::Gunzip(bytes, o, limit)
                             : tesmora::InflateHttpDeflate(bytes, o, limit);
        };
        const InflateStatus s = run(out);
        if (out.size() > limit) __builtin_trap();
        if (run(again) != s || again != out) __builtin_trap();
    }
    // The first line of the input is the Content-Type, the rest the page.
    const std::size_t nl = bytes.find('\n');
    const std::string_view header = nl == std::string_view::npos ? "" : bytes.substr(0, nl);
    const std::string_view page = nl == std::string_view::npos ? bytes : bytes.substr(nl + 1);
    tesmora::CodePageOfCharset(tesmora::CharsetOfMeta(page));
    const std::string text = tesmora::DecodePage(page, header, 936);
    tesmora::Utf8Validator valid;
    valid.Feed(text.data(), text.size());
    if (!valid.Valid()) __builtin_trap();
    const char* base = "http://h.example/dir/page.htm";
    std::unordered_set<std::string> seen;
    for (const std::string& link : tesmora::FindPageLinks(text, base)) {
        if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0) __builtin_trap();
        if (!seen.insert(link).second) __builtin_trap();
        if (tesmora::ResolveWebLink(base, link) != link) __builtin_trap();
    }
    const tesmora::LinkedPages chosen = tesmora::ChooseLinkedPages(page, base, nullptr, 5);
    if (chosen.addresses.size() > 5) __builtin_trap();
    for (const std::string& link : chosen.addresses)
        if (!tesmora::SameHostAndPort(link, base)) __builtin_trap();
    return 0;
}
