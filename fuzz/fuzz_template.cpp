// The template engine on any template and text: every conversion ends (the
// fuzzer's timeout catches one that does not), each record moves the scan
// forward, the links have their fixed shape, filtering only removes entries,
// TextBetween agrees with the string library's search, and the hand-written
// field tests agree with the library's ECMAScript engine on short values.
//
// Input: the template, a NUL byte, the text. Without a NUL the input is both.
#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "import/ModDown.h"
#include "import/mRegExp.h"
#include "list/LinkList.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckTextBetween(std::string_view text, std::string_view opening, std::string_view closing,
                      std::ptrdiff_t from) {
    const auto r = tesmora::TextBetween(text, opening, closing, from);
    std::size_t o = 0;
    bool found = true;
    if (!opening.empty()) {
        o = from < 0 ? std::string_view::npos : text.find(opening, static_cast<std::size_t>(from));
        found = o != std::string_view::npos;
    }
    std::size_t c = text.size();
    if (found && !closing.empty()) {
        c = text.find(closing, o + opening.size());
        found = c != std::string_view::npos;
    }
    if (!found) {
        Check(r.next == -1 && r.capture.empty());
        return;
    }
    Check(r.next == static_cast<std::ptrdiff_t>(c + closing.size()));
    Check(r.capture == text.substr(o + opening.size(), c - o - opening.size()));
}

void CheckFieldTests(std::string_view value) {
    if (value.size() > 24) return;  // the library engine recurses per character
    // U+2028 and U+2029 are line breaks of the dialect that a byte engine
    // cannot see; the native tests cover them.
    if (value.find("\xE2\x80\xA8") != std::string_view::npos ||
        value.find("\xE2\x80\xA9") != std::string_view::npos) {
        return;
    }
    static const auto flags = std::regex::ECMAScript | std::regex::icase;
    static const std::regex word(std::string(tesmora::kWordPattern), flags);
    static const std::regex name(std::string(tesmora::kNamePattern), flags);
    const std::string v(value);
    const bool w = std::regex_search(v, word);
    Check(tesmora::TestSizeField(value) == w);
    Check(tesmora::TestHashField(value) == (value.size() >= 10 && w));
    Check(tesmora::TestNameField(value) == std::regex_search(v, name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view templ = cut == std::string_view::npos ? input : input.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);

    tesmora::LinkList all, kept;
    tesmora::ConvertByTemplate(templ, text, 0, all);
    tesmora::ConvertByTemplate(templ, text, 1, kept);
    Check(all.Count() <= text.size());
    for (std::size_t i = 0; i < all.Count(); ++i) {
        const std::string_view address = all.Address(i), name = all.Name(i);
        Check(address.substr(0, 7) == "qvod://" && address.size() >= 10 + name.size());
        Check(address.substr(address.size() - name.size() - 1) == std::string(name) + "|");
        Check(all.Key(i) == address);
    }
    std::size_t j = 0;
    for (std::size_t i = 0; i < kept.Count(); ++i) {
        while (j < all.Count() && all.Address(j) != kept.Address(i)) ++j;
        Check(j < all.Count());
        Check(tesmora::TestNameField(kept.Name(i)));
    }

    // TextBetween with pieces of the template as literals.
    const std::size_t a = templ.empty() ? 0 : data[0] % 4;
    const std::string_view opening = templ.substr(0, std::min(a, templ.size()));
    const std::string_view closing = templ.substr(opening.size(), 2);
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(size % (text.size() + 3)) - 1;
    CheckTextBetween(text, opening, closing, from);

    CheckFieldTests(templ);
    for (std::size_t i = 0; i < kept.Count() && i < 4; ++i) CheckFieldTests(kept.Name(i));
    return 0;
}
