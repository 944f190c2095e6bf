#include "list/LinkPattern.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tesmora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// One code point of UTF-8 text, advancing p. A byte that does not begin a
// well-formed sequence (overlong forms and surrogates included) is one
// character, U+FFFD, and only that byte is taken.
char32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
    const char32_t b = *p++;
    if (b < 0x80) return b;
    const auto cont = [&](std::ptrdiff_t i) { return (p[i] & 0xC0) == 0x80; };
    const std::ptrdiff_t left = end - p;
    if (b >= 0xC2 && b <= 0xDF) {
        if (left >= 1 && cont(0)) {
            const char32_t c = ((b & 0x1F) << 6) | (p[0] & 0x3F);
            p += 1;
            return c;
        }
    } else if (b >= 0xE0 && b <= 0xEF) {
        if (left >= 2 && cont(0) && cont(1)) {
            const char32_t c = ((b & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                p += 2;
                return c;
            }
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        if (left >= 3 && cont(0) && cont(1) && cont(2)) {
            const char32_t c =
                ((b & 0x07) << 18) | ((p[0] & 0x3F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (c >= 0x10000 && c <= kLastCodePoint) {
                p += 3;
                return c;
            }
        }
    }
    return kReplacement;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) out.push_back(NextCodePoint(p, end));
    return out;
}

// Case is ignored for Latin letters only: folding anything further would
// need Unicode's tables, and the names people search are Chinese and ASCII.
char32_t Fold(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool IsWordChar(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Asks the caller whether to stop once every kMatchStopInterval characters,
// so that the question costs a decrement per character.
class Stopper {
  public:
    explicit Stopper(const std::function<bool()>* ask) : ask_(ask) {}
    bool Tick() { return Passed(1); }
    // n more characters (or bytes, which are no fewer) gone by at once.
    bool Passed(std::size_t n) {
        if (n < countdown_) {
            countdown_ -= n;
            return false;
        }
        countdown_ = kMatchStopInterval;
        return ask_ != nullptr && *ask_ && (*ask_)();
    }

  private:
    const std::function<bool()>* ask_;
    std::size_t countdown_ = kMatchStopInterval;
};

// ---------------------------------------------------------------------------
// Wildcards

constexpr char32_t kAnyOne = 0xFFFFFFFF;  // `?` in a segment
constexpr std::ptrdiff_t kNotFound = -1;
constexpr std::ptrdiff_t kGaveUp = -2;

// A run of characters and `?` between stars, with the masks of the
// bit-parallel search (Shift-And): bit i of a character's mask says that
// the segment's i-th character accepts it.
struct Segment {
    std::vector<char32_t> chars;  // folded; kAnyOne for `?`
    std::size_t words = 0;
    std::vector<std::uint64_t> ascii;  // 128 masks
    std::vector<std::uint64_t> any;    // what `?` alone accepts: any other character
    std::vector<std::pair<char32_t, std::size_t>> others;  // non-ASCII, sorted, to their masks
    std::vector<std::uint64_t> other_masks;
    // A segment without `?`: its UTF-8 bytes (letters in small case). A
    // lead byte never follows a sequence it does not begin, so where these
    // bytes are found a character starts, and the same characters follow:
    // the segment is found, or compared at the text's end, byte by byte.
    // U+FFFD is left out: in the text it may stand for a malformed byte.
    std::string utf8;
    bool plain = false;  // utf8 holds no letter and is short: a byte search finds it

    void Prepare() {
        bool bytes = true, letters = false;
        for (const char32_t c : chars) {
            bytes = bytes && c != kAnyOne && c != kReplacement;
            letters = letters || (c >= 'a' && c <= 'z');
        }
        if (bytes)
            for (const char32_t c : chars) AppendUtf8(utf8, c);
        plain = bytes && !letters && !chars.empty() && chars.size() <= 12;
        words = (chars.size() + 63) / 64;
        any.assign(words, 0);
        for (std::size_t i = 0; i < chars.size(); ++i)
            if (chars[i] == kAnyOne) any[i / 64] |= std::uint64_t{1} << (i % 64);
        ascii.clear();
        for (int c = 0; c < 128; ++c) ascii.insert(ascii.end(), any.begin(), any.end());
        std::vector<char32_t> distinct;
        for (const char32_t c : chars)
            if (c != kAnyOne && c >= 128) distinct.push_back(c);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (const char32_t c : distinct) {
            others.emplace_back(c, other_masks.size());
            other_masks.insert(other_masks.end(), any.begin(), any.end());
        }
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const char32_t c = chars[i];
            if (c == kAnyOne) continue;
            std::uint64_t* mask = c < 128 ? &ascii[c * words] : &other_masks[Find(c)];
            mask[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }
    std::size_t Find(char32_t c) const {
        const auto it =
            std::lower_bound(others.begin(), others.end(), std::make_pair(c, std::size_t{0}));
        return it != others.end() && it->first == c ? it->second : SIZE_MAX;
    }
    const std::uint64_t* Mask(char32_t c) const {
        if (c < 128) return &ascii[c * words];
        const std::size_t at = others.empty() ? SIZE_MAX : Find(c);
        return at == SIZE_MAX ? any.data() : &other_masks[at];
    }
    bool Accepts(std::size_t i, char32_t folded) const {
        return chars[i] == kAnyOne || chars[i] == folded;
    }
};

// One `;`-separated pattern.
struct Piece {
    std::vector<Segment> segments;  // split at the stars: one more than there are stars
    bool contains = false;          // neither `*` nor `?`: found anywhere
};

// Matches segment at byte offset pos of text, character by character; the
// offset after it, or kNotFound.
std::ptrdiff_t MatchAt(const Segment& segment, std::string_view text, std::size_t pos) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin + pos;
    const auto* end = begin + text.size();
    for (std::size_t i = 0; i < segment.chars.size(); ++i) {
        if (p == end) return kNotFound;
        if (!segment.Accepts(i, Fold(NextCodePoint(p, end)))) return kNotFound;
    }
    return p - begin;
}

// The offset just after the first occurrence of segment at or after pos
// (the leftmost end, which leaves the most room to what follows), kNotFound,
// or kGaveUp when stop was raised. Time linear in the text: one step of a
// machine word per 64 characters of the segment for each character.
std::ptrdiff_t FindEnd(const Segment& segment, std::string_view text, std::size_t pos,
                       Stopper& stop, std::vector<std::uint64_t>& state) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin + pos;
    const auto* end = begin + text.size();
    if (segment.plain) {
        // Gigabytes a second: the question waits for the end of the search.
        const std::size_t at = text.find(segment.utf8, pos);
        const std::size_t after =
            at == std::string_view::npos ? text.size() : at + segment.utf8.size();
        if (stop.Passed(after - pos)) return kGaveUp;
        return at == std::string_view::npos ? kNotFound : static_cast<std::ptrdiff_t>(after);
    }
    const std::size_t n = segment.chars.size();
    const std::size_t last_word = (n - 1) / 64;
    const std::uint64_t last_bit = std::uint64_t{1} << ((n - 1) % 64);
    if (segment.words == 1) {
        std::uint64_t d = 0;
        const char32_t first = segment.chars[0];
        const bool skip = first < 128;
        const unsigned char lower = static_cast<unsigned char>(first);
        const unsigned char upper = first >= 'a' && first <= 'z' ? lower - 32 : lower;
        while (p < end) {
            if (stop.Tick()) return kGaveUp;
            if (d == 0 && skip) {
                // Nothing under way: on to the next byte that can begin the
                // segment, an ASCII byte and so the start of a character.
                const auto* from = p;
                while (p < end && *p != lower && *p != upper) ++p;
                if (stop.Passed(static_cast<std::size_t>(p - from))) return kGaveUp;
                if (p == end) break;
            }
            d = ((d << 1) | 1) & *segment.Mask(Fold(NextCodePoint(p, end)));
            if (d & last_bit) return p - begin;
        }
        return kNotFound;
    }
    state.assign(segment.words, 0);
    while (p < end) {
        if (stop.Tick()) return kGaveUp;
        const std::uint64_t* mask = segment.Mask(Fold(NextCodePoint(p, end)));
        std::uint64_t carry = 1;
        for (std::size_t w = 0; w < segment.words; ++w) {
            const std::uint64_t d = state[w];
            state[w] = ((d << 1) | carry) & mask[w];
            carry = d >> 63;
        }
        if (state[last_word] & last_bit) return p - begin;
    }
    return kNotFound;
}

}  // namespace

struct LinkPattern::Wildcards {
    std::vector<Piece> pieces;
    std::vector<std::uint64_t> state;  // scratch of FindEnd

    MatchResult Run(std::string_view text, Stopper& stop) {
        for (const Piece& piece : pieces) {
            const MatchResult r = RunPiece(piece, text, stop);
            if (r != MatchResult::kNo) return r;
        }
        return MatchResult::kNo;
    }

    MatchResult RunPiece(const Piece& piece, std::string_view text, Stopper& stop) {
        const auto answer = [](bool yes) { return yes ? MatchResult::kYes : MatchResult::kNo; };
        const std::vector<Segment>& segs = piece.segments;
        if (piece.contains) {
            const std::ptrdiff_t at = FindEnd(segs[0], text, 0, stop, state);
            return at == kGaveUp ? MatchResult::kStopped : answer(at >= 0);
        }
        if (segs.size() == 1) {
            const std::ptrdiff_t at = MatchAt(segs[0], text, 0);
            return answer(at == static_cast<std::ptrdiff_t>(text.size()));
        }
        // The greedy rule of one star after another: the head where the text
        // begins, each middle segment at its leftmost place after the one
        // before, and the tail at the end, not overlapping the last of them.
        std::ptrdiff_t pos = MatchAt(segs[0], text, 0);
        if (pos < 0) return MatchResult::kNo;
        for (std::size_t i = 1; i + 1 < segs.size(); ++i) {
            if (segs[i].chars.empty()) continue;
            pos = FindEnd(segs[i], text, static_cast<std::size_t>(pos), stop, state);
            if (pos == kGaveUp) return MatchResult::kStopped;
            if (pos < 0) return MatchResult::kNo;
        }
        const Segment& tail = segs.back();
        if (!tail.utf8.empty() || tail.chars.empty()) {
            const std::size_t n = tail.utf8.size();
            if (text.size() - static_cast<std::size_t>(pos) < n) return MatchResult::kNo;
            const std::string_view end = text.substr(text.size() - n);
            for (std::size_t i = 0; i < n; ++i)
                if (static_cast<char>(Fold(static_cast<unsigned char>(end[i]))) != tail.utf8[i])
                    return MatchResult::kNo;
            return MatchResult::kYes;
        }
        const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = begin + text.size();
        const auto* p = begin + pos;
        std::size_t left = 0;
        while (p < end) {
            if (stop.Tick()) return MatchResult::kStopped;
            NextCodePoint(p, end);
            ++left;
        }
        if (left < tail.chars.size()) return MatchResult::kNo;
        p = begin + pos;
        for (std::size_t skip = left - tail.chars.size(); skip > 0; --skip) {
            if (stop.Tick()) return MatchResult::kStopped;
            NextCodePoint(p, end);
        }
        return answer(MatchAt(tail, text, static_cast<std::size_t>(p - begin)) >= 0);
    }
};

namespace {

bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000; }

// The pieces of a wildcard pattern; false when it holds more characters than
// kMaxPatternStates.
bool ParseWildcards(std::string_view pattern, std::vector<Piece>& pieces) {
    const std::vector<char32_t> cps = CodePoints(pattern);
    if (cps.size() > kMaxPatternStates) return false;
    std::size_t from = 0;
    while (from <= cps.size()) {
        std::size_t to = from;
        while (to < cps.size() && cps[to] != ';') ++to;
        std::size_t b = from, e = to;
        while (b < e && IsBlank(cps[b])) ++b;
        while (e > b && IsBlank(cps[e - 1])) --e;
        if (b < e) {
            Piece piece;
            piece.segments.emplace_back();
            bool wild = false;
            for (std::size_t i = b; i < e; ++i) {
                if (cps[i] == '*') {
                    piece.segments.emplace_back();
                    wild = true;
                } else if (cps[i] == '?') {
                    piece.segments.back().chars.push_back(kAnyOne);
                    wild = true;
                } else {
                    piece.segments.back().chars.push_back(Fold(cps[i]));
                }
            }
            piece.contains = !wild;
            for (Segment& s : piece.segments) s.Prepare();
            pieces.push_back(std::move(piece));
        }
        from = to + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Regular expressions
//
// Why an engine of our own, and why it is linear: std::regex backtracks,
// recursing once per character, so a long name overflows its stack and a
// pattern such as (a+)+$ takes exponential time, with no way to stop it; no
// regular-expression library is packaged for the MinGW targets; and PCRE2
// built from source would still backtrack, only cut short by a match limit,
// so that a plain pattern could fail as too complex on a long name. What
// people type needs no backreferences or lookaround, which are what force
// backtracking, so the pattern is compiled into a Thompson NFA over code
// points, and a text is run through it as a DFA built lazily: one set of
// NFA states per DFA state, each transition computed once and kept in a
// bounded cache that is emptied when full (and left aside for the rest of a
// text that keeps filling it). Every character costs one table lookup, or
// at worst one step over the NFA's states, which are at most
// kMaxPatternStates: time linear in the text whatever the pattern, memory
// bounded, and the caller asked as it goes whether to stop.

using Ranges = std::vector<std::pair<char32_t, char32_t>>;  // sorted, disjoint, not touching

Ranges Normalize(Ranges r) {
    std::sort(r.begin(), r.end());
    Ranges out;
    for (const auto& [a, b] : r) {
        if (!out.empty() && a <= out.back().second + 1)
            out.back().second = std::max(out.back().second, b);
        else
            out.emplace_back(a, b);
    }
    return out;
}

Ranges Complement(const Ranges& r) {
    Ranges out;
    char32_t next = 0;
    for (const auto& [a, b] : r) {
        if (a > next) out.emplace_back(next, a - 1);
        next = b + 1;
    }
    if (next <= kLastCodePoint) out.emplace_back(next, kLastCodePoint);
    return out;
}

// Adds the other case of every Latin letter in r.
Ranges FoldCase(Ranges r) {
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto [a, b] = r[i];
        const char32_t lo = std::max<char32_t>(a, 'A'), hi = std::min<char32_t>(b, 'Z');
        if (lo <= hi) r.emplace_back(lo + 32, hi + 32);
        const char32_t lo2 = std::max<char32_t>(a, 'a'), hi2 = std::min<char32_t>(b, 'z');
        if (lo2 <= hi2) r.emplace_back(lo2 - 32, hi2 - 32);
    }
    return Normalize(std::move(r));
}

bool Contains(const Ranges& r, char32_t c) {
    const auto it = std::upper_bound(r.begin(), r.end(), c,
                                     [](char32_t v, const auto& range) { return v < range.first; });
    return it != r.begin() && c <= std::prev(it)->second;
}

Ranges Digits() { return {{'0', '9'}}; }
Ranges WordChars() { return {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}; }
Ranges Spaces() {
    return Normalize({{'\t', '\r'},
                      {' ', ' '},
                      {0xA0, 0xA0},
                      {0x1680, 0x1680},
                      {0x2000, 0x200A},
                      {0x2028, 0x2029},
                      {0x202F, 0x202F},
                      {0x205F, 0x205F},
                      {0x3000, 0x3000},
                      {0xFEFF, 0xFEFF}});
}
Ranges LineBreaks() { return {{'\n', '\n'}, {'\r', '\r'}, {0x2028, 0x2029}}; }

struct Node {
    enum Kind {
        kEmpty,
        kSet,
        kBegin,
        kEnd,
        kWordBoundary,
        kNotWordBoundary,
        kConcat,
        kAlternate,
        kRepeat
    };
    Kind kind = kEmpty;
    int set = -1;
    int min = 0, max = 0;  // kRepeat; max -1: no limit
    std::vector<Node> kids;
};

// The reasons shown after 正则表达式有误：.
constexpr const char* kMissingParen = "缺少右括号";
constexpr const char* kExtraParen = "多了右括号";
constexpr const char* kMissingBracket = "缺少右方括号";
constexpr const char* kNothingToRepeat = "量词前面没有可重复的内容";
constexpr const char* kMinAboveMax = "{m,n}中m大于n";
constexpr const char* kBadEscape = "无效的转义";
constexpr const char* kTrailingBackslash = "末尾的反斜杠后面缺少字符";
constexpr const char* kBackreference = "不支持反向引用";
constexpr const char* kLookaround = "不支持先行断言和后行断言";
constexpr const char* kBadGroup = "无效的分组";
constexpr const char* kBadRange = "字符范围的起点大于终点";

// Recursive descent over the code points of a pattern, into a tree whose
// depth the group nesting bounds.
class Parser {
  public:
    explicit Parser(std::string_view pattern) : cps_(CodePoints(pattern)) {}

    // The tree, or false with fault() and reason() set.
    bool Parse(Node& root) {
        if (!Disjunction(root, 0)) return false;
        if (pos_ < cps_.size()) return Fail(kExtraParen);  // only a `)` stops a disjunction
        return true;
    }
    PatternFault fault() const { return fault_; }
    const char* reason() const { return reason_; }
    std::vector<Ranges>& sets() { return sets_; }

  private:
    static constexpr int kMaxDepth = 200;

    bool Fail(const char* reason) {
        fault_ = PatternFault::kSyntax;
        reason_ = reason;
        return false;
    }
    bool TooComplex() {
        fault_ = PatternFault::kTooComplex;
        return false;
    }
    bool AtEnd() const { return pos_ >= cps_.size(); }
    char32_t Peek(std::size_t ahead = 0) const {
        return pos_ + ahead < cps_.size() ? cps_[pos_ + ahead] : 0xFFFFFFFF;
    }

    int AddSet(Ranges r) {
        r = FoldCase(Normalize(std::move(r)));
        const auto [it, added] = set_index_.try_emplace(Key(r), static_cast<int>(sets_.size()));
        if (added) sets_.push_back(std::move(r));
        return it->second;
    }
    static std::u32string Key(const Ranges& r) {
        std::u32string k;
        for (const auto& [a, b] : r) k += {a, b};
        return k;
    }

    bool Disjunction(Node& out, int depth) {
        if (depth > kMaxDepth) return TooComplex();
        Node first;
        if (!Alternative(first, depth)) return false;
        if (Peek() != '|') {
            out = std::move(first);
            return true;
        }
        out.kind = Node::kAlternate;
        out.kids.push_back(std::move(first));
        while (Peek() == '|') {
            ++pos_;
            Node next;
            if (!Alternative(next, depth)) return false;
            out.kids.push_back(std::move(next));
        }
        return true;
    }

    bool Alternative(Node& out, int depth) {
        out.kind = Node::kConcat;
        while (!AtEnd() && Peek() != '|' && Peek() != ')') {
            Node term;
            bool quantifiable = false;
            if (!Atom(term, depth, quantifiable)) return false;
            int min = 0, max = 0;
            bool present = false;
            if (!Quantifier(min, max, present)) return false;
            if (present) {
                if (!quantifiable) return Fail(kNothingToRepeat);
                Node repeat;
                repeat.kind = Node::kRepeat;
                repeat.min = min;
                repeat.max = max;
                repeat.kids.push_back(std::move(term));
                term = std::move(repeat);
                // ECMAScript allows one quantifier (and its `?`) an atom.
                int m2 = 0, n2 = 0;
                bool again = false;
                const std::size_t at = pos_;
                if (!Quantifier(m2, n2, again)) return false;
                if (again) return Fail(kNothingToRepeat);
                pos_ = at;
            }
            out.kids.push_back(std::move(term));
        }
        return true;
    }

    // `{m}`, `{m,}` or `{m,n}` at pos_, read into min and max (saturated);
    // false and pos_ untouched when the text there is not one, which makes
    // its `{` a literal as browsers read it.
    bool Braces(int& min, int& max) {
        std::size_t i = pos_;
        if (i >= cps_.size() || cps_[i] != '{') return false;
        ++i;
        const auto number = [&](int& value) {
            const std::size_t from = i;
            long long v = 0;
            while (i < cps_.size() && cps_[i] >= '0' && cps_[i] <= '9') {
                v = std::min<long long>(v * 10 + (cps_[i] - '0'), 1000000000);
                ++i;
            }
            value = static_cast<int>(v);
            return i > from;
        };
        if (!number(min)) return false;
        max = min;
        if (i < cps_.size() && cps_[i] == ',') {
            ++i;
            if (!number(max)) max = -1;
        }
        if (i >= cps_.size() || cps_[i] != '}') return false;
        pos_ = i + 1;
        return true;
    }

    bool Quantifier(int& min, int& max, bool& present) {
        present = true;
        switch (Peek()) {
            case '*':
                min = 0, max = -1, ++pos_;
                break;
            case '+':
                min = 1, max = -1, ++pos_;
                break;
            case '?':
                min = 0, max = 1, ++pos_;
                break;
            case '{':
                if (!Braces(min, max)) {
                    present = false;
                    return true;
                }
                if (max >= 0 && min > max) return Fail(kMinAboveMax);
                break;
            default:
                present = false;
                return true;
        }
        if (Peek() == '?') ++pos_;  // lazy: the same yes or no
        return true;
    }

    bool Atom(Node& out, int depth, bool& quantifiable) {
        const char32_t c = Peek();
        quantifiable = true;
        switch (c) {
            case '^':
            case '$':
                ++pos_;
                out.kind = c == '^' ? Node::kBegin : Node::kEnd;
                quantifiable = false;
                return true;
            case '*':
            case '+':
            case '?':
                return Fail(kNothingToRepeat);
            case '{': {
                int m = 0, n = 0;
                const std::size_t at = pos_;
                if (Braces(m, n)) {
                    pos_ = at;
                    return Fail(kNothingToRepeat);
                }
                break;
            }
            case '.':
                ++pos_;
                return Leaf(out, Complement(LineBreaks()));
            case '[':
                return Class(out);
            case '(':
                return Group(out, depth);
            case '\\':
                return Escape(out, quantifiable);
            default:
                break;
        }
        ++pos_;
        return Leaf(out, {{c, c}});
    }

    bool Leaf(Node& out, Ranges r) {
        if (++leaves_ > kMaxPatternStates) return TooComplex();
        out.kind = Node::kSet;
        out.set = AddSet(std::move(r));
        return true;
    }

    bool Group(Node& out, int depth) {
        ++pos_;  // (
        if (Peek() == '?') {
            const char32_t k = Peek(1);
            if (k == ':') {
                pos_ += 2;
            } else if (k == '=' || k == '!') {
                return Fail(kLookaround);
            } else if (k == '<') {
                if (Peek(2) == '=' || Peek(2) == '!') return Fail(kLookaround);
                // A named group: the name does not matter to a yes or no.
                std::size_t i = pos_ + 2;
                while (i < cps_.size() &&
                       (IsWordChar(cps_[i]) || cps_[i] == '$' || cps_[i] >= 0x80))
                    ++i;
                if (i == pos_ + 2 || i >= cps_.size() || cps_[i] != '>') return Fail(kBadGroup);
                pos_ = i + 1;
            } else {
                return Fail(kBadGroup);
            }
        }
        if (!Disjunction(out, depth + 1)) return false;
        if (Peek() != ')') return Fail(kMissingParen);
        ++pos_;
        return true;
    }

    static int HexValue(char32_t c) {
        if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
        return -1;
    }
    // count hex digits at pos_ as one value, or -1 (pos_ untouched).
    std::int64_t Hex(std::size_t count) {
        std::int64_t v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int h = HexValue(Peek(i));
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        pos_ += count;
        return v;
    }

    // The escape after a backslash at pos_: a single character into c, or a
    // class (\d \w \s and their negations) into set with is_class; \b and \B
    // (outside classes) into assertion. in_class: inside [...], where \b is
    // a backspace and \- a hyphen.
    bool EscapeBody(bool in_class, char32_t& c, Ranges& set, bool& is_class,
                    Node::Kind& assertion) {
        ++pos_;  // the backslash
        is_class = false;
        assertion = Node::kEmpty;
        if (AtEnd()) return Fail(kTrailingBackslash);
        const char32_t e = cps_[pos_++];
        switch (e) {
            case 'd':
            case 'D':
            case 'w':
            case 'W':
            case 's':
            case 'S': {
                const char32_t lower = e | 0x20;
                set = lower == 'd' ? Digits() : lower == 'w' ? WordChars() : Spaces();
                if (e != lower) set = Complement(set);
                is_class = true;
                return true;
            }
            case 'b':
                if (in_class) {
                    c = 0x08;
                } else {
                    assertion = Node::kWordBoundary;
                }
                return true;
            case 'B':
                if (in_class) return Fail(kBadEscape);
                assertion = Node::kNotWordBoundary;
                return true;
            case 't':
                c = '\t';
                return true;
            case 'n':
                c = '\n';
                return true;
            case 'r':
                c = '\r';
                return true;
            case 'v':
                c = '\v';
                return true;
            case 'f':
                c = '\f';
                return true;
            case '0':
                if (Peek() >= '0' && Peek() <= '9') return Fail(kBadEscape);
                c = 0;
                return true;
            case 'x': {
                const std::int64_t v = Hex(2);
                if (v < 0) return Fail(kBadEscape);
                c = static_cast<char32_t>(v);
                return true;
            }
            case 'u': {
                if (Peek() == '{') {
                    std::size_t i = pos_ + 1;
                    std::int64_t v = 0;
                    while (i < cps_.size() && HexValue(cps_[i]) >= 0 && v <= kLastCodePoint)
                        v = v * 16 + HexValue(cps_[i++]);
                    if (i == pos_ + 1 || i >= cps_.size() || cps_[i] != '}' || v > kLastCodePoint)
                        return Fail(kBadEscape);
                    pos_ = i + 1;
                    c = static_cast<char32_t>(v);
                    return true;
                }
                const std::int64_t v = Hex(4);
                if (v < 0) return Fail(kBadEscape);
                c = static_cast<char32_t>(v);
                // A surrogate pair written as two escapes is one character.
                if (v >= 0xD800 && v <= 0xDBFF && Peek() == '\\' && Peek(1) == 'u') {
                    const std::size_t at = pos_;
                    pos_ += 2;
                    const std::int64_t low = Hex(4);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        c = static_cast<char32_t>(0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00));
                    } else {
                        pos_ = at;
                    }
                }
                return true;
            }
            case 'c': {
                const char32_t l = Peek();
                if (!((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z'))) return Fail(kBadEscape);
                ++pos_;
                c = l % 32;
                return true;
            }
            case 'k':
                return Fail(Peek() == '<' ? kBackreference : kBadEscape);
            default:
                break;
        }
        if (e >= '1' && e <= '9') return Fail(in_class ? kBadEscape : kBackreference);
        if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z')) return Fail(kBadEscape);
        c = e;  // punctuation and any other character stand for themselves
        return true;
    }

    bool Escape(Node& out, bool& quantifiable) {
        char32_t c = 0;
        Ranges set;
        bool is_class = false;
        Node::Kind assertion = Node::kEmpty;
        if (!EscapeBody(false, c, set, is_class, assertion)) return false;
        if (assertion != Node::kEmpty) {
            out.kind = assertion;
            quantifiable = false;
            return true;
        }
        return Leaf(out, is_class ? set : Ranges{{c, c}});
    }

    // One member of a class at pos_: a character into c, or a class escape
    // into set with is_class.
    bool ClassAtom(char32_t& c, Ranges& set, bool& is_class) {
        is_class = false;
        if (Peek() != '\\') {
            c = cps_[pos_++];
            return true;
        }
        Node::Kind assertion;
        return EscapeBody(true, c, set, is_class, assertion);
    }

    bool Class(Node& out) {
        ++pos_;  // [
        bool negated = false;
        if (Peek() == '^') {
            negated = true;
            ++pos_;
        }
        Ranges members;
        while (true) {
            if (AtEnd()) return Fail(kMissingBracket);
            if (Peek() == ']') break;
            char32_t a = 0;
            Ranges a_set;
            bool a_class = false;
            if (!ClassAtom(a, a_set, a_class)) return false;
            if (Peek() == '-' && Peek(1) != ']' && pos_ + 1 < cps_.size()) {
                ++pos_;  // -
                char32_t b = 0;
                Ranges b_set;
                bool b_class = false;
                if (!ClassAtom(b, b_set, b_class)) return false;
                if (a_class || b_class) {
                    // A class at either end: the hyphen is itself, as
                    // browsers read [\d-x].
                    const auto add = [&](bool cls, char32_t ch, const Ranges& s) {
                        if (cls)
                            members.insert(members.end(), s.begin(), s.end());
                        else
                            members.emplace_back(ch, ch);
                    };
                    add(a_class, a, a_set);
                    members.emplace_back('-', '-');
                    add(b_class, b, b_set);
                } else {
                    if (a > b) return Fail(kBadRange);
                    members.emplace_back(a, b);
                }
            } else if (a_class) {
                members.insert(members.end(), a_set.begin(), a_set.end());
            } else {
                members.emplace_back(a, a);
            }
        }
        ++pos_;  // ]
        Ranges r = FoldCase(Normalize(std::move(members)));
        if (negated) r = Complement(r);
        return Leaf(out, std::move(r));
    }

    std::vector<char32_t> cps_;
    std::size_t pos_ = 0;
    std::size_t leaves_ = 0;
    PatternFault fault_ = PatternFault::kNone;
    const char* reason_ = "";
    std::vector<Ranges> sets_;
    std::unordered_map<std::u32string, int> set_index_;
};

enum class Op : std::uint8_t {
    kChar,
    kSplit,
    kJump,
    kMatch,
    kBegin,
    kEnd,
    kWordBoundary,
    kNotWordBoundary
};

struct Inst {
    Op op;
    int a = 0;  // kChar: the set; kSplit, kJump: a target
    int b = 0;  // kSplit: the other target
};

// Writes the tree as a Thompson program; false when it would pass
// kMaxPatternStates (or the work of writing it would: `(){1000}` nested
// writes nothing a thousand times a thousand times).
class Emitter {
  public:
    explicit Emitter(std::vector<Inst>& program) : program_(program) {}

    bool Emit(const Node& n) {
        if (++calls_ > 20 * kMaxPatternStates) return false;
        switch (n.kind) {
            case Node::kEmpty:
                return true;
            case Node::kSet:
                return Push({Op::kChar, n.set});
            case Node::kBegin:
                return Push({Op::kBegin});
            case Node::kEnd:
                return Push({Op::kEnd});
            case Node::kWordBoundary:
                return Push({Op::kWordBoundary});
            case Node::kNotWordBoundary:
                return Push({Op::kNotWordBoundary});
            case Node::kConcat:
                for (const Node& k : n.kids)
                    if (!Emit(k)) return false;
                return true;
            case Node::kAlternate: {
                std::vector<std::size_t> jumps;
                for (std::size_t i = 0; i < n.kids.size(); ++i) {
                    const bool last = i + 1 == n.kids.size();
                    std::size_t split = 0;
                    if (!last) {
                        split = program_.size();
                        if (!Push({Op::kSplit, Here() + 1, 0})) return false;
                    }
                    if (!Emit(n.kids[i])) return false;
                    if (!last) {
                        jumps.push_back(program_.size());
                        if (!Push({Op::kJump})) return false;
                        program_[split].b = Here();
                    }
                }
                for (const std::size_t j : jumps) program_[j].a = Here();
                return true;
            }
            case Node::kRepeat: {
                const Node& x = n.kids[0];
                for (int i = 0; i < n.min; ++i)
                    if (!Emit(x)) return false;
                if (n.max < 0) {
                    const int loop = Here();
                    if (!Push({Op::kSplit, loop + 1, 0})) return false;
                    if (!Emit(x)) return false;
                    if (!Push({Op::kJump, loop})) return false;
                    program_[loop].b = Here();
                    return true;
                }
                // x{0,k} as (x(x(x)?)?)?: every skip goes to the end.
                std::vector<std::size_t> splits;
                for (int i = n.min; i < n.max; ++i) {
                    splits.push_back(program_.size());
                    if (!Push({Op::kSplit, Here() + 1, 0})) return false;
                    if (!Emit(x)) return false;
                }
                for (const std::size_t s : splits) program_[s].b = Here();
                return true;
            }
        }
        return false;
    }

  private:
    int Here() const { return static_cast<int>(program_.size()); }
    bool Push(Inst i) {
        if (program_.size() >= kMaxPatternStates) return false;
        program_.push_back(i);
        return true;
    }

    std::vector<Inst>& program_;
    std::size_t calls_ = 0;
};

}  // namespace

struct LinkPattern::Regex {
    std::vector<Inst> program;
    std::vector<Ranges> sets;
    bool anchored = false;  // every way from the start passes `^` first

    // The code points in classes that every set and \b tell apart alike:
    // class i is [starts[i], starts[i + 1]).
    std::vector<char32_t> starts;
    std::vector<std::uint32_t> ascii_class;  // 128
    std::vector<std::uint8_t> class_word;
    // Which classes each set accepts, one bit a class, when that table is
    // small (it is for what people type); else each question is a search of
    // the set's ranges.
    std::vector<std::uint64_t> accepts;
    std::size_t accepts_words = 0;

    // The cache of DFA states: the NFA states a text has reached (before
    // the zero-width steps, which depend on the next character) and what is
    // known of the character before.
    struct State {
        std::vector<int> pcs;
        bool begin = false;
        bool prev_word = false;
        std::int8_t matches_at_end = -1;
    };
    static constexpr std::int32_t kUnknown = -1;
    static constexpr std::int32_t kMatched = -2;
    static constexpr std::int32_t kDead = -3;
    std::vector<State> states;
    std::vector<std::int32_t> next;  // states × classes
    std::unordered_map<std::string, std::int32_t> index;
    std::size_t cache_bytes = 0;
    std::size_t used_bytes = 0;
    std::size_t resets = 0;
    std::int32_t initial = kUnknown;

    // Scratch of Closure.
    std::vector<std::uint32_t> mark;
    std::uint32_t generation = 0;
    std::vector<int> stack, chars, step;

    void Prepare(std::size_t cache) {
        cache_bytes = cache;
        std::vector<char32_t> cuts{0};
        const auto cut = [&](const Ranges& r) {
            for (const auto& [a, b] : r) {
                cuts.push_back(a);
                if (b < kLastCodePoint) cuts.push_back(b + 1);
            }
        };
        for (const Ranges& r : sets) cut(r);
        cut(WordChars());
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        starts = std::move(cuts);
        for (const char32_t s : starts) class_word.push_back(IsWordChar(s));
        ascii_class.resize(128);
        for (char32_t c = 0; c < 128; ++c) ascii_class[c] = ClassOfSlow(c);
        mark.assign(program.size(), 0);
        anchored = Anchored();
        const std::size_t words = (starts.size() + 63) / 64;
        if (sets.size() * words <= (std::size_t{1} << 14)) {
            accepts_words = words;
            accepts.assign(sets.size() * words, 0);
            for (std::size_t set = 0; set < sets.size(); ++set)
                for (std::size_t cls = 0; cls < starts.size(); ++cls)
                    if (Contains(sets[set], starts[cls]))
                        accepts[set * words + cls / 64] |= std::uint64_t{1} << (cls % 64);
        }
    }

    std::uint32_t ClassOfSlow(char32_t c) const {
        return static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), c) -
                                          starts.begin() - 1);
    }
    std::uint32_t ClassOf(char32_t c) const { return c < 128 ? ascii_class[c] : ClassOfSlow(c); }

    bool Accepts(int set, std::uint32_t cls) const {
        if (accepts_words == 0) return Contains(sets[set], starts[cls]);
        return (accepts[static_cast<std::size_t>(set) * accepts_words + cls / 64] >> (cls % 64)) &
               1;
    }

    bool Anchored() const {
        std::vector<bool> seen(program.size());
        std::vector<int> todo{0};
        while (!todo.empty()) {
            const int pc = todo.back();
            todo.pop_back();
            if (seen[pc]) continue;
            seen[pc] = true;
            const Inst& in = program[pc];
            switch (in.op) {
                case Op::kChar:
                case Op::kMatch:
                    return false;
                case Op::kBegin:
                    break;
                case Op::kSplit:
                    todo.push_back(in.a);
                    todo.push_back(in.b);
                    break;
                case Op::kJump:
                    todo.push_back(in.a);
                    break;
                default:
                    todo.push_back(pc + 1);
                    break;
            }
        }
        return true;
    }

    // Follows the zero-width steps from the state's NFA states, knowing the
    // next character's kind (or the end): the character steps reached into
    // chars, and whether the match step was.
    bool Closure(const State& s, bool at_end, bool next_word) {
        if (++generation == 0) {
            std::fill(mark.begin(), mark.end(), 0);
            generation = 1;
        }
        chars.clear();
        stack.assign(s.pcs.rbegin(), s.pcs.rend());
        while (!stack.empty()) {
            const int pc = stack.back();
            stack.pop_back();
            if (mark[pc] == generation) continue;
            mark[pc] = generation;
            const Inst& in = program[pc];
            bool pass = false;
            switch (in.op) {
                case Op::kChar:
                    chars.push_back(pc);
                    break;
                case Op::kMatch:
                    return true;
                case Op::kSplit:
                    stack.push_back(in.b);
                    stack.push_back(in.a);
                    break;
                case Op::kJump:
                    stack.push_back(in.a);
                    break;
                case Op::kBegin:
                    pass = s.begin;
                    break;
                case Op::kEnd:
                    pass = at_end;
                    break;
                case Op::kWordBoundary:
                    pass = s.prev_word != next_word;
                    break;
                case Op::kNotWordBoundary:
                    pass = s.prev_word == next_word;
                    break;
            }
            if (pass) stack.push_back(pc + 1);
        }
        return false;
    }

    std::int32_t Intern(const std::vector<int>& pcs, bool begin, bool prev_word) {
        std::string key(pcs.size() * sizeof(int) + 1, '\0');
        key[0] = static_cast<char>((begin ? 1 : 0) | (prev_word ? 2 : 0));
        if (!pcs.empty())
            std::copy_n(reinterpret_cast<const char*>(pcs.data()), pcs.size() * sizeof(int),
                        &key[1]);
        const auto found = index.find(key);
        if (found != index.end()) return found->second;
        const std::size_t cost = starts.size() * sizeof(std::int32_t) + 2 * key.size() + 96;
        if (!states.empty() && used_bytes + cost > cache_bytes) {
            // Full: forget every state and start again from this one. The
            // caller sees resets change and does not keep the transition.
            states.clear();
            next.clear();
            index.clear();
            used_bytes = 0;
            initial = kUnknown;
            ++resets;
        }
        used_bytes += cost;
        const auto id = static_cast<std::int32_t>(states.size());
        states.push_back({pcs, begin, prev_word});
        next.resize(next.size() + starts.size(), kUnknown);
        index.emplace(std::move(key), id);
        return id;
    }

    std::int32_t Transition(std::int32_t from, std::uint32_t cls) {
        const bool word = class_word[cls] != 0;
        if (Closure(states[from], false, word)) return kMatched;
        step.clear();
        for (const int pc : chars)
            if (Accepts(program[pc].a, cls)) step.push_back(pc + 1);
        if (!anchored) step.push_back(0);
        if (step.empty()) return kDead;
        std::sort(step.begin(), step.end());
        step.erase(std::unique(step.begin(), step.end()), step.end());
        const std::size_t before = resets;
        const std::int32_t to = Intern(step, false, word);
        if (resets == before) next[static_cast<std::size_t>(from) * starts.size() + cls] = to;
        return to;
    }

    // A text whose DFA states keep filling the cache ([某剧].{20}x over
    // a long name has a state for every arrangement of the last 21
    // characters) gains nothing from keeping them: after this many
    // emptyings in one text, the rest of it is run through the NFA
    // directly, with no states kept.
    static constexpr std::size_t kResetsBeforeSimulating = 2;

    // The NFA run from state s, whose next character (of class cls) has been
    // read and p is after it.
    MatchResult Simulate(State s, std::uint32_t cls, const unsigned char* p,
                         const unsigned char* end, Stopper& stop) {
        std::vector<std::uint32_t> seen(program.size(), 0);
        std::uint32_t round = 0;
        std::vector<int> following;
        while (true) {
            const bool word = class_word[cls] != 0;
            if (Closure(s, false, word)) return MatchResult::kYes;
            ++round;
            following.clear();
            for (const int pc : chars) {
                if (Accepts(program[pc].a, cls) && seen[pc + 1] != round) {
                    seen[pc + 1] = round;
                    following.push_back(pc + 1);
                }
            }
            if (!anchored && seen[0] != round) following.push_back(0);
            if (following.empty()) return MatchResult::kNo;
            s.pcs.swap(following);
            s.begin = false;
            s.prev_word = word;
            if (p == end) break;
            if (stop.Tick()) return MatchResult::kStopped;
            cls = ClassOf(NextCodePoint(p, end));
        }
        return Closure(s, true, false) ? MatchResult::kYes : MatchResult::kNo;
    }

    MatchResult Run(std::string_view text, Stopper& stop) {
        if (initial == kUnknown) initial = Intern({0}, true, false);
        std::int32_t s = initial;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        const std::size_t width = starts.size();
        const std::size_t resets_before = resets;
        while (p < end) {
            if (stop.Tick()) return MatchResult::kStopped;
            const std::uint32_t cls = ClassOf(NextCodePoint(p, end));
            std::int32_t t = next[static_cast<std::size_t>(s) * width + cls];
            if (t == kUnknown) {
                if (resets - resets_before > kResetsBeforeSimulating) {
                    State here = states[s];
                    return Simulate(std::move(here), cls, p, end, stop);
                }
                t = Transition(s, cls);
            }
            if (t == kMatched) return MatchResult::kYes;
            if (t == kDead) return MatchResult::kNo;
            s = t;
        }
        State& last = states[s];
        if (last.matches_at_end < 0) last.matches_at_end = Closure(last, true, false) ? 1 : 0;
        return last.matches_at_end ? MatchResult::kYes : MatchResult::kNo;
    }
};

LinkPattern::LinkPattern() = default;
LinkPattern::LinkPattern(LinkPattern&&) noexcept = default;
LinkPattern& LinkPattern::operator=(LinkPattern&&) noexcept = default;
LinkPattern::~LinkPattern() = default;

LinkPattern LinkPattern::Compile(std::string_view pattern, PatternKind kind,
                                 std::size_t cache_bytes) {
    LinkPattern p;
    if (kind == PatternKind::kWildcard) {
        auto w = std::make_unique<Wildcards>();
        if (!ParseWildcards(pattern, w->pieces)) {
            p.fault_ = PatternFault::kTooComplex;
            return p;
        }
        p.wildcards_ = std::move(w);
        return p;
    }
    if (pattern.empty()) return p;
    Parser parser(pattern);
    Node root;
    if (!parser.Parse(root)) {
        p.fault_ = parser.fault();
        if (p.fault_ == PatternFault::kSyntax) p.reason_ = parser.reason();
        return p;
    }
    auto r = std::make_unique<Regex>();
    Emitter emitter(r->program);
    if (!emitter.Emit(root) || r->program.size() >= kMaxPatternStates) {
        p.fault_ = PatternFault::kTooComplex;
        return p;
    }
    r->program.push_back({Op::kMatch});
    r->sets = std::move(parser.sets());
    r->Prepare(cache_bytes);
    p.regex_ = std::move(r);
    return p;
}

std::string LinkPattern::FaultText() const {
    switch (fault_) {
        case PatternFault::kSyntax:
            return "正则表达式有误：" + reason_;
        case PatternFault::kTooComplex:
            return "表达式太复杂";
        case PatternFault::kNone:
            break;
    }
    return {};
}

bool LinkPattern::PicksNothing() const {
    if (fault_ != PatternFault::kNone) return true;
    if (wildcards_) return wildcards_->pieces.empty();
    return !regex_;
}

MatchResult LinkPattern::Run(std::string_view utf8, const std::function<bool()>* stop) {
    Stopper stopper(stop);
    if (fault_ != PatternFault::kNone) return MatchResult::kNo;
    if (wildcards_) return wildcards_->Run(utf8, stopper);
    if (regex_) return regex_->Run(utf8, stopper);
    return MatchResult::kNo;
}

bool LinkPattern::Matches(std::string_view utf8) { return Run(utf8, nullptr) == MatchResult::kYes; }

MatchResult LinkPattern::Matches(std::string_view utf8, const std::function<bool()>& stop) {
    return Run(utf8, &stop);
}

MatchResult LinkPattern::Matches(std::string_view utf8, const std::atomic<bool>& stop) {
    const std::function<bool()> ask = [&stop] { return stop.load(std::memory_order_relaxed); };
    return Run(utf8, &ask);
}

}  // namespace tesmora
