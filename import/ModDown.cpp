#include "import/ModDown.h"

#include <algorithm>
#include <cstring>

#include "import/mRegExp.h"
#include "list/LinkList.h"
#include "text/InputFile.h"

namespace tesmora {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// A rough rank of how often a byte turns up in page sources and text files,
// higher for more often. Only the order matters: the idle scan of a searcher
// looks for the needle's least common byte, so that memchr stops rarely; for
// "http://" that is ":", for "qvod://" the "q".
int Commonness(unsigned char c) {
    if (c == ' ') return 255;
    if (c >= 0x80) {
        if (c <= 0xBF) return 200;               // UTF-8 continuation bytes
        if (c >= 0xE4 && c <= 0xE9) return 180;  // leads of the common CJK blocks
        return 60;
    }
    if (c < 0x20) return (c == '\n' || c == '\r' || c == '\t') ? 190 : 10;
    if (c >= '0' && c <= '9') return 180;
    if (c >= 'a' && c <= 'z') {
        static constexpr unsigned char kLower[26] = {
            // a    b    c    d    e    f    g    h    i    j    k    l    m
            240, 200, 220, 220, 250, 200, 200, 220, 240, 100, 150, 220, 220,
            // n    o    p    q    r    s    t    u    v    w    x    y    z
            240, 240, 200, 100, 240, 240, 245, 220, 150, 200, 110, 200, 100};
        return kLower[c - 'a'];
    }
    if (c >= 'A' && c <= 'Z') {
        return (c == 'Q' || c == 'Z' || c == 'X' || c == 'J') ? 80 : 150;
    }
    switch (c) {
        case '<':
        case '>':
        case '/':
        case '"':
        case '=':
            return 230;
        case '.':
            return 200;
        case ',':
        case '-':
        case ';':
        case '(':
        case ')':
            return 175;
        case ':':
        case '\'':
            return 160;
        case '&':
        case '_':
            return 140;
        case '#':
        case '%':
        case '?':
            return 130;
        case '{':
        case '}':
        case '+':
            return 120;
        case '!':
        case '*':
            return 110;
        case '[':
        case ']':
        case '\\':
        case '$':
            return 100;
        case '@':
            return 90;
        case '|':
            return 60;
        default:
            return 40;
    }
}

}  // namespace

LiteralSearcher::LiteralSearcher(std::string_view needle) : needle_(needle) {
    const std::size_t m = needle_.size();
    border_.assign(m, 0);
    for (std::size_t q = 1, k = 0; q < m; ++q) {
        while (k > 0 && needle_[q] != needle_[k]) k = border_[k - 1];
        if (needle_[q] == needle_[k]) ++k;
        border_[q] = static_cast<std::uint32_t>(k);
    }
    int best = 256;
    for (std::size_t i = 0; i < m; ++i) {
        const int score = Commonness(static_cast<unsigned char>(needle_[i]));
        if (score < best) {
            best = score;
            rare_ = i;
        }
    }
}

std::size_t LiteralSearcher::Find(std::string_view text, std::size_t from) const {
    const std::size_t n = text.size();
    const std::size_t m = needle_.size();
    if (from > n) return npos;
    if (m == 0) return from;
    if (n - from < m) return npos;
    const char* t = text.data();
    if (m == 1) {
        const void* p = std::memchr(t + from, needle_[0], n - from);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - t) : npos;
    }
    // memchr finds the next place where the needle's rarest byte stands at its
    // offset, and the candidate is compared whole. On a page the candidates
    // are few and most are the match itself. A text made of the needle's own
    // bytes, though, has a candidate at nearly every byte, each costing a call
    // and perhaps a comparison of the whole needle; once the failed candidates
    // have cost more than twice the text they passed over, the rest of the
    // search goes to the automaton, which is linear whatever the text.
    const char rare = needle_[rare_];
    const char first = needle_[0];
    const char last = needle_[m - 1];
    const std::size_t lastStart = n - m;
    std::size_t i = from;
    std::size_t cost = 0;
    while (i <= lastStart) {
        const void* p = std::memchr(t + i + rare_, rare, lastStart - i + 1);
        if (!p) return npos;
        const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(p) - t) - rare_;
        if (t[c] == first && t[c + m - 1] == last) {
            if (std::memcmp(t + c, needle_.data(), m) == 0) return c;
            cost += m;
        }
        cost += 16;
        i = c + 1;
        if (cost > 2 * (i - from) + 256) return FindByAutomaton(text, i);
    }
    return npos;
}

std::size_t LiteralSearcher::FindByAutomaton(std::string_view text, std::size_t from) const {
    const std::size_t n = text.size();
    const std::size_t m = needle_.size();
    if (n - from < m) return npos;
    const char* t = text.data();
    // j is the length of the longest prefix of the needle that ends just
    // before i. While it is 0 no match is under way, so the scan may jump to
    // the next place where the rare byte stands at its offset; memchr never
    // goes over a byte twice and every other step moves i or shrinks j, which
    // keeps the whole search linear.
    const char rare = needle_[rare_];
    std::size_t i = from;
    std::size_t j = 0;
    for (;;) {
        if (j == 0) {
            if (n - i < m) return npos;
            const void* p = std::memchr(t + i + rare_, rare, n - i - m + 1);
            if (!p) return npos;
            i = static_cast<std::size_t>(static_cast<const char*>(p) - t) - rare_;
        }
        const char c = t[i];
        while (j > 0 && needle_[j] != c) j = border_[j - 1];
        if (needle_[j] == c && ++j == m) return i + 1 - m;
        if (++i >= n) return npos;
    }
}

TextBetweenResult TextBetween(std::string_view text, std::string_view opening,
                              std::string_view closing, std::ptrdiff_t from) {
    std::size_t o = 0;
    if (!opening.empty()) {
        if (from < 0) return {};
        o = LiteralSearcher(opening).Find(text, static_cast<std::size_t>(from));
        if (o == npos) return {};
    }
    const std::size_t begin = o + opening.size();
    std::size_t c = text.size();
    if (!closing.empty()) {
        c = LiteralSearcher(closing).Find(text, begin);
        if (c == npos) return {};
    }
    return {text.substr(begin, c - begin), static_cast<std::ptrdiff_t>(c + closing.size())};
}

std::size_t CompiledTemplate::MatchedCount() const {
    if (literals.empty()) return 0;
    return std::min(placeholders.size(), literals.size() - 1);
}

CompiledTemplate CompileTemplate(std::string_view templ) {
    // "[CL]" stands for a line break; replaced in one pass from the left, so
    // a marker that the replacement happens to form is left alone.
    std::string t;
    t.reserve(templ.size());
    for (std::size_t i = 0; i < templ.size();) {
        if (templ.compare(i, 4, "[CL]") == 0) {
            t += "\r\n";
            i += 4;
        } else {
            t.push_back(templ[i++]);
        }
    }

    CompiledTemplate out;
    std::size_t s = 0;
    std::size_t q = 0;
    for (;;) {
        const std::size_t open = t.find('[', q);
        if (open == npos) {
            out.literals.emplace_back(t.substr(s));
            return out;
        }
        const std::size_t close = t.find(']', open);
        if (close == npos) return out;  // no tail: the last placeholder stays unmatched
        const std::string_view token = std::string_view(t).substr(open, close - open + 1);
        Placeholder kind{};
        bool known = true;
        if (token == "[*]") {
            kind = Placeholder::Any;
        } else if (token == "[A]") {
            kind = Placeholder::A;
        } else if (token == "[B]") {
            kind = Placeholder::B;
        } else if (token == "[C]") {
            kind = Placeholder::C;
        } else {
            known = false;  // dropped, and the literal before it with it
        }
        if (known) {
            out.literals.emplace_back(t.substr(s, open - s));
            out.placeholders.push_back(kind);
        }
        s = close + 1;
        q = close;
    }
}

void ConvertByTemplate(std::string_view templ, std::string_view source, int filter,
                       LinkList& list) {
    ConvertByTemplate(templ, source, filter, [&list](std::string_view name, std::string_view link) {
        list.AddLinkEntry(name, link, link);
        return true;
    });
}

bool ConvertByTemplate(std::string_view templ, std::string_view source, int filter,
                       const LinkSink& add) {
    const CompiledTemplate compiled = CompileTemplate(templ);
    const std::size_t count = compiled.MatchedCount();
    if (count == 0) return true;

    std::vector<LiteralSearcher> searchers;
    searchers.reserve(count + 1);
    for (std::size_t k = 0; k <= count; ++k) searchers.emplace_back(compiled.literals[k]);

    const bool filtering = filter == 1;
    const std::size_t n = source.size();
    std::string link;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = pos;
        std::string_view field[3];  // A, B, C
        bool abandoned = false;
        std::size_t closedAt = 0;  // where the closing literal of the previous placeholder stands
        for (std::size_t k = 0; k < count && !abandoned; ++k) {
            const std::string_view opening = compiled.literals[k];
            const std::string_view closing = compiled.literals[k + 1];
            std::size_t o;
            if (k == 0) {
                // An empty first literal stands at the scan position rather than
                // at the start of the text, or every attempt would find the
                // first record again.
                o = opening.empty() ? pos : searchers[0].Find(source, pos);
            } else if (opening.empty()) {
                o = 0;  // as TextBetween has it
            } else {
                // The occurrence that closed the previous placeholder opens this
                // one: the search from there finds it where it stands.
                o = closedAt;
            }
            if (o == npos) return true;
            const std::size_t begin = o + opening.size();
            std::size_t c = n;
            if (!closing.empty()) {
                c = searchers[k + 1].Find(source, begin);
                if (c == npos) return true;
            }
            const std::string_view capture = source.substr(begin, c - begin);
            pos = c + closing.size();
            closedAt = c;

            const Placeholder kind = compiled.placeholders[k];
            if (kind == Placeholder::Any) continue;
            std::string_view& f = field[static_cast<int>(kind) - 1];
            if (f.empty()) {
                f = capture;
            } else if (capture != f) {
                abandoned = true;  // the same placeholder must capture the same text
            }
        }
        if (pos <= start) return true;  // nothing gained: the next attempt would repeat this one
        if (abandoned) continue;

        if (filtering) {
            // Every test runs, whatever the one before it said.
            const bool size = TestSizeField(field[0]);
            const bool hash = TestHashField(field[1]);
            const bool name = TestNameField(field[2]);
            if (!(size && hash && name)) continue;
        }
        link.assign("qvod://");
        link.append(field[0]).append("|").append(field[1]).append("|").append(field[2]).append("|");
        if (!add(field[2], link)) return false;
    }
}

void ConvertByBuiltInTemplates(std::string_view source, LinkList& list) {
    for (std::string_view templ : kBuiltInTemplates) ConvertByTemplate(templ, source, 1, list);
}

bool ConvertByBuiltInTemplates(std::string_view source, const LinkSink& add) {
    for (std::string_view templ : kBuiltInTemplates) {
        if (!ConvertByTemplate(templ, source, 1, add)) return false;
    }
    return true;
}

bool ReadWholeFile(std::string_view path, std::string& text, unsigned codepage,
                   std::string* error) {
    // Read and decoded into the one buffer the conversion then scans.
    return ReadWholeText(path, text, codepage, error);
}

std::string ReadWholeFile(std::string_view path, unsigned codepage) {
    std::string text;
    if (!ReadWholeFile(path, text, codepage)) return {};
    return text;
}

}  // namespace tesmora
