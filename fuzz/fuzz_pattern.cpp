// The patterns that pick rows, on any pattern and text: compiling and
// matching end (the fuzzer's timeout catches one that does not) and never
// crash; a regular expression answers the same with a cache too small for
// two states, once warmed by other texts, and through the stop flag; and a
// wildcard pattern agrees with a naive reference of the rules (a table over
// pattern and text positions) and with the same pattern written as a regular
// expression; a short text also in each of its beginnings.
//
// Input: a byte of options (bit 0: a regular expression), the pattern, a NUL
// byte, the text. Without a NUL the input is both.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "list/LinkPattern.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// UTF-8 as the rules read it, written again from the standard: a well-formed
// sequence is one code point, any other byte is U+FFFD alone.
std::vector<char32_t> Decode(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t c = 0, lowest = 0;
        if (b < 0x80) {
            n = 1, c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2, c = b & 0x1F, lowest = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3, c = b & 0x0F, lowest = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4, c = b & 0x07, lowest = 0x10000;
        }
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            ok = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        ok = ok && c >= lowest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        out.push_back(ok ? c : 0xFFFD);
        i += ok ? n : 1;
    }
    return out;
}

char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Whether p (with `*` and `?`) matches all of t: the table of which prefix
// of the pattern matches which prefix of the text.
bool WholeMatch(const std::u32string& p, const std::u32string& t) {
    std::vector<std::vector<bool>> m(p.size() + 1, std::vector<bool>(t.size() + 1));
    m[0][0] = true;
    for (std::size_t i = 1; i <= p.size(); ++i) {
        for (std::size_t j = 0; j <= t.size(); ++j) {
            if (p[i - 1] == '*')
                m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
            else
                m[i][j] = j > 0 && m[i - 1][j - 1] && (p[i - 1] == '?' || p[i - 1] == t[j - 1]);
        }
    }
    return m[p.size()][t.size()];
}

bool Blank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000; }

std::vector<std::u32string> Pieces(std::string_view pattern) {
    std::vector<std::u32string> pieces(1);
    for (const char32_t c : Decode(pattern)) {
        if (c == ';')
            pieces.emplace_back();
        else
            pieces.back() += Lower(c);
    }
    std::vector<std::u32string> out;
    for (std::u32string& p : pieces) {
        while (!p.empty() && Blank(p.back())) p.pop_back();
        std::size_t b = 0;
        while (b < p.size() && Blank(p[b])) ++b;
        if (b < p.size()) out.push_back(p.substr(b));
    }
    return out;
}

bool ReferenceWildcards(const std::vector<std::u32string>& pieces, const std::u32string& text) {
    for (const std::u32string& p : pieces) {
        const bool wild = p.find_first_of(U"*?") != std::u32string::npos;
        if (wild ? WholeMatch(p, text) : text.find(p) != std::u32string::npos) return true;
    }
    return false;
}

// The same pieces as one regular expression, every literal escaped.
std::string AsRegex(const std::vector<std::u32string>& pieces) {
    std::string out;
    for (const std::u32string& p : pieces) {
        if (!out.empty()) out += '|';
        const bool wild = p.find_first_of(U"*?") != std::u32string::npos;
        out += wild ? "(?:^" : "(?:";
        for (const char32_t c : p) {
            if (c == '*') {
                out += "[^]*";
            } else if (c == '?') {
                out += "[^]";
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(c));
                out += buf;
            }
        }
        out += wild ? "$)" : ")";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool regex = data[0] & 1;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view pattern = rest.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? rest : rest.substr(nul + 1);
    const auto kind = regex ? tesmora::PatternKind::kRegex : tesmora::PatternKind::kWildcard;

    auto p = tesmora::LinkPattern::Compile(pattern, kind);
    auto small = tesmora::LinkPattern::Compile(pattern, kind, 1);
    Check(p.Fault() == small.Fault() && p.Reason() == small.Reason());
    Check((p.Fault() == tesmora::PatternFault::kSyntax) == !p.Reason().empty());
    const bool yes = p.Matches(text);
    Check(!(yes && p.PicksNothing()));
    Check(small.Matches(text) == yes);
    const std::atomic<bool> go{false};
    Check(p.Matches(text, go) == (yes ? tesmora::MatchResult::kYes : tesmora::MatchResult::kNo));
    // Warmed by the pattern's own bytes and the text's halves.
    p.Matches(pattern);
    p.Matches(text.substr(0, text.size() / 2));
    p.Matches(text.substr(text.size() / 2));
    Check(p.Matches(text) == yes);

    if (!regex && p.Fault() == tesmora::PatternFault::kNone) {
        const std::vector<std::u32string> pieces = Pieces(pattern);
        Check(p.PicksNothing() == pieces.empty());
        std::size_t longest = 0;
        for (const auto& piece : pieces) longest = std::max(longest, piece.size());
        // The text and, when short, each of its beginnings.
        for (std::size_t n = text.size() <= 64 ? 0 : text.size(); n <= text.size(); ++n) {
            const std::string_view t = text.substr(0, n);
            std::u32string folded;
            for (const char32_t c : Decode(t)) folded += Lower(c);
            if (longest <= 256 && folded.size() <= 4096)
                Check(ReferenceWildcards(pieces, folded) == p.Matches(t));
        }
        if (!pieces.empty()) {
            auto r = tesmora::LinkPattern::Compile(AsRegex(pieces), tesmora::PatternKind::kRegex);
            if (r.Fault() == tesmora::PatternFault::kNone) Check(r.Matches(text) == yes);
        }
    }
    return 0;
}
