/*
 * Finds the charset label of a fetched page, maps it to a code page number and decodes the bytes
 * with it. DecodePage drives the search and takes the first source whose label CodePageOfCharset
 * knows; a 0 from there sends it on to the next source. Labels travel between the steps as
 * lower-case strings, empty when nothing was found. No state is kept between calls.
 */
#include "text/PageText.h"

#include <cstdlib>
#include <memory>

namespace tesmora {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Changes ASCII capitals only and keeps the length, so an offset found in the copy holds in the
// original too.
std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// "charset=" in an attribute value or header, as HTML finds it: the first
// "charset" followed (after blanks) by "=", its value quoted or up to a blank
// or ";".
std::string CharsetParameter(std::string_view text) {
    const std::string lower = LowerCopy(text);
    std::size_t at = 0;
    while ((at = lower.find("charset", at)) != std::string::npos) {
        std::size_t i = at + 7;
        while (i < lower.size() && IsSpace(lower[i])) ++i;
        // In "charset-x; charset=gbk" the first match is followed by "-", so the search goes on
        // from offset 7 and finds the second at 11.
        if (i >= lower.size() || lower[i] != '=') {
            at += 7;
            continue;
        }
        ++i;
        while (i < lower.size() && IsSpace(lower[i])) ++i;
        if (i >= lower.size()) return {};
        if (lower[i] == '"' || lower[i] == '\'') {
            const char quote = lower[i];
            const std::size_t end = lower.find(quote, i + 1);
            // A quote that is never closed gives no label, and no later "charset" is tried.
            if (end == std::string::npos) return {};
            // Trim gives a view into lower, which ends with this call, so the result has to be a
            // copy.
            return std::string(Trim(std::string_view(lower).substr(i + 1, end - i - 1)));
        }
        std::size_t end = i;
        while (end < lower.size() && !IsSpace(lower[end]) && lower[end] != ';' &&
               lower[end] != '"' && lower[end] != '\'')
            ++end;
        return lower.substr(i, end - i);
    }
    return {};
}

// The name is lower-cased as it is read, the value kept as written.
struct Attribute {
    std::string name, value;
};

// Reads one attribute of a tag at pos (HTML's attribute rules, simplified
// to what a charset declaration needs); false at the tag's end.
bool NextAttribute(std::string_view s, std::size_t& pos, Attribute& attr) {
    while (pos < s.size() && (IsSpace(s[pos]) || s[pos] == '/')) ++pos;
    // At a closing ">" pos stays on it, short of the end of s; that is how CharsetOfMeta tells a
    // closed tag from one cut off.
    if (pos >= s.size() || s[pos] == '>') return false;
    attr = Attribute{};
    // The byte at pos is part of a name or an "=", and either is consumed, so each true return has
    // moved pos on and the caller's loop ends.
    while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '=' && s[pos] != '>' && s[pos] != '/')
        attr.name.push_back(Lower(s[pos++]));
    while (pos < s.size() && IsSpace(s[pos])) ++pos;
    // An attribute without "=" counts with an empty value; pos already stands at whatever follows
    // it.
    if (pos >= s.size() || s[pos] != '=') return true;
    ++pos;
    while (pos < s.size() && IsSpace(s[pos])) ++pos;
    if (pos >= s.size()) return true;
    if (s[pos] == '"' || s[pos] == '\'') {
        const char quote = s[pos++];
        while (pos < s.size() && s[pos] != quote) attr.value.push_back(s[pos++]);
        // A value cut off by the end of what is looked at declares nothing.
        if (pos >= s.size()) return false;
        ++pos;
    } else {
        while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '>') attr.value.push_back(s[pos++]);
        if (pos >= s.size()) return false;
    }
    return true;
}

std::string DecodeWith(std::string_view bytes, unsigned codepage) {
    std::string out;
    TextEncoding encoding = TextEncoding::Ansi;
    // Stays null for the Unicode encodings. Declared before the decoder that gets its pointer, so
    // it is destroyed after it.
    std::unique_ptr<CodePage> page;
    if (codepage == 65001) {
        encoding = TextEncoding::Utf8;
    } else if (codepage == 1200) {
        encoding = TextEncoding::Utf16LE;
    } else if (codepage == 1201) {
        encoding = TextEncoding::Utf16BE;
    } else {
        page = CodePage::Open(codepage);
        if (!page) return DecodeText(bytes);
    }
    TextDecoder decoder(encoding, page.get());
    decoder.Feed(bytes.data(), bytes.size(), out);
    decoder.Finish(out);
    return out;
}

}  // namespace

std::string CharsetOfContentType(std::string_view contentType) {
    return CharsetParameter(contentType);
}

std::string CharsetOfMeta(std::string_view page) {
    const std::string_view head = page.substr(0, 4096);
    // Tags are searched for in the lower-case copy but attributes read from head; pos serves both
    // because the lengths are equal.
    const std::string lower = LowerCopy(head);
    std::size_t pos = 0;
    while (pos < lower.size()) {
        const std::size_t lt = lower.find('<', pos);
        if (lt == std::string::npos) break;
        if (lower.compare(lt, 4, "<!--") == 0) {
            const std::size_t end = lower.find("-->", lt + 4);
            // A comment still open at the end of head hides all that follows it.
            if (end == std::string::npos) break;
            pos = end + 3;
            continue;
        }
        // The byte after "<meta" must end the tag name, so that "<metadata" is not taken for it.
        if (lower.compare(lt, 5, "<meta") != 0 || lt + 5 >= lower.size() ||
            !(IsSpace(lower[lt + 5]) || lower[lt + 5] == '/')) {
            pos = lt + 1;
            continue;
        }
        pos = lt + 5;
        Attribute attr;
        std::string charset, content;
        bool contentType = false;
        // Attributes may come in any order, so they are only collected here and judged once the
        // tag has ended.
        while (NextAttribute(head, pos, attr)) {
            if (attr.name == "charset" && charset.empty())
                charset = LowerCopy(Trim(attr.value));
            else if (attr.name == "content")
                content = attr.value;
            else if (attr.name == "http-equiv")
                contentType = LowerCopy(Trim(attr.value)) == "content-type";
        }
        // A tag that the first 4 KB do not close declares nothing.
        if (pos >= head.size()) break;
        // The tag's own charset attribute goes first; content counts only beside
        // http-equiv="Content-Type", so a description that mentions "charset=" declares nothing.
        if (charset.empty() && contentType) charset = CharsetParameter(content);
        if (!charset.empty()) {
            if (charset == "utf-16" || charset == "utf-16le" || charset == "utf-16be")
                return "utf-8";
            // The first tag with a label ends the search, even if CodePageOfCharset does not know
            // that label.
            return charset;
        }
    }
    return {};
}

unsigned CodePageOfCharset(std::string_view label) {
    const std::string l = LowerCopy(Trim(label));
    struct Name {
        const char* label;
        unsigned codepage;
    };
    // Compared exactly with the lower-cased label, so a new entry has to be in lower case.
    static constexpr Name kNames[] = {
        {"utf-8", 65001},      {"utf8", 65001},        {"unicode-1-1-utf-8", 65001},
        {"gbk", 936},          {"gb2312", 936},        {"gb_2312", 936},
        {"gb_2312-80", 936},   {"gb18030", 936},       {"x-gbk", 936},
        {"cp936", 936},        {"csgb2312", 936},      {"chinese", 936},
        {"iso-ir-58", 936},    {"big5", 950},          {"big5-hkscs", 950},
        {"cn-big5", 950},      {"x-x-big5", 950},      {"csbig5", 950},
        {"shift_jis", 932},    {"shift-jis", 932},     {"sjis", 932},
        {"ms_kanji", 932},     {"windows-31j", 932},   {"x-sjis", 932},
        {"csshiftjis", 932},   {"euc-kr", 949},        {"ks_c_5601-1987", 949},
        {"korean", 949},       {"iso-8859-1", 1252},   {"latin1", 1252},
        {"l1", 1252},          {"us-ascii", 1252},     {"ascii", 1252},
        {"iso_8859-1", 1252},  {"utf-16", 1200},       {"utf-16le", 1200},
        {"utf-16be", 1201},    {"koi8-r", 20866},      {"iso-8859-2", 28592},
        {"iso-8859-5", 28595}, {"iso-8859-15", 28605},
    };
    for (const Name& n : kNames)
        if (l == n.label) return n.codepage;
    // windows-1250 ... windows-1258, cp1250 ... cp1258.
    for (std::string_view prefix : {"windows-", "cp"}) {
        if (l.size() == prefix.size() + 4 && l.compare(0, prefix.size(), prefix) == 0) {
            // Only four digits can reach the range below: "cp12x0" reads as 12 and is turned down.
            const unsigned n = static_cast<unsigned>(std::atoi(l.c_str() + prefix.size()));
            if (n >= 1250 && n <= 1258) return n;
        }
    }
    // An empty label ends here too, so callers need not test for one.
    return 0;
}

std::string DecodePage(std::string_view bytes, std::string_view contentType,
                       unsigned ansiCodePage) {
    TextEncoding marked;
    if (DetectBom(bytes, marked) > 0) return DecodeText(bytes, ansiCodePage);
    unsigned codepage = CodePageOfCharset(CharsetOfContentType(contentType));
    // A header label that is not known counts like a missing one: the page's own declaration still
    // gets its turn.
    if (codepage == 0) codepage = CodePageOfCharset(CharsetOfMeta(bytes));
    if (codepage == 0) return DecodeText(bytes, ansiCodePage);
    return DecodeWith(bytes, codepage);
}

}  // namespace tesmora
