// Picking rows by a pattern typed by the user: wildcards or a regular
// expression, matched against a name or an address in UTF-8.
//
// Wildcards: `*` stands for any text (none too) and `?` for one character
// (one code point). Several patterns may be given separated by `;`: a text
// is picked when any of them matches; blanks around each (spaces, tabs, the
// ideographic space U+3000, line breaks) are ignored and empty ones are
// dropped. A pattern with no `*` or `?` matches a text that contains it
// anywhere; one with them must match the whole text (`*.mkv`, `第??集*`).
//
// Regular expressions: the ECMAScript syntax as people type it, searched
// anywhere in the text (anchor with `^` and `$`): literals and escapes, `.`,
// classes with ranges and negation, `\d \w \s \D \W \S`, `* + ? {m} {m,}
// {m,n}` (the lazy forms too: only whether there is a match is asked, so
// laziness changes nothing), `|`, groups `(...)`, `(?:...)`, `(?<name>...)`,
// `^ $ \b \B`. Backreferences and lookaround are refused: no engine can match
// them in time linear in the text.
//
// Both kinds treat Latin letters without regard to case (ASCII only) and
// work on code points; a byte that does not begin a well-formed UTF-8
// sequence counts as one character, U+FFFD.
//
// An empty pattern (or one of blanks and `;` only, for wildcards) picks no
// text: Matches is false for every text. The window's 选择不匹配的行 turns
// that into every row, as it inverts any other pattern's answer.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tesmora {

enum class PatternKind { kWildcard, kRegex };

// Why a pattern cannot be used: not at all (kNone), its syntax (with a
// reason), or its size once compiled.
enum class PatternFault { kNone, kSyntax, kTooComplex };

enum class MatchResult { kNo, kYes, kStopped };

// The most program steps (NFA states) a regular expression may compile to,
// `{m,n}` expanded; and the most code points of a wildcard pattern. Beyond
// them a pattern is kTooComplex.
inline constexpr std::size_t kMaxPatternStates = 10000;

// The memory a regular expression's cache of decided states may take before
// it is emptied and filled again; its default suits a million short names.
inline constexpr std::size_t kDefaultPatternCacheBytes = std::size_t{8} << 20;

// How many characters go by between two questions whether to stop.
inline constexpr std::size_t kMatchStopInterval = std::size_t{1} << 15;

// A compiled pattern. Matching keeps a cache and scratch space in the object,
// so one object is used by one thread at a time; compile another for another
// thread. Moving it is cheap.
class LinkPattern {
  public:
    // Never throws on any bytes; a pattern that cannot be used comes back
    // with its Fault set, and then matches nothing.
    static LinkPattern Compile(std::string_view pattern, PatternKind kind,
                               std::size_t cache_bytes = kDefaultPatternCacheBytes);

    LinkPattern(LinkPattern&&) noexcept;
    LinkPattern& operator=(LinkPattern&&) noexcept;
    ~LinkPattern();

    PatternFault Fault() const { return fault_; }
    // For kSyntax: what is wrong, in Chinese, for 正则表达式有误：REASON.
    const std::string& Reason() const { return reason_; }
    // What the window shows in place of the count: `正则表达式有误：REASON`,
    // `表达式太复杂`, or nothing when the pattern can be used.
    std::string FaultText() const;
    // True when the pattern picks no text whatever it is (empty, or faulty).
    bool PicksNothing() const;

    bool Matches(std::string_view utf8);
    // The same, asking stop every kMatchStopInterval characters whether to
    // give up, and then answering kStopped: a matching started off the
    // window's thread over a long text ends soon after the pattern changes.
    // A text shorter than that is never asked about; between texts the
    // caller asks itself.
    MatchResult Matches(std::string_view utf8, const std::function<bool()>& stop);
    // The same with a flag, read as stop above is asked.
    MatchResult Matches(std::string_view utf8, const std::atomic<bool>& stop);

  private:
    struct Wildcards;
    struct Regex;
    LinkPattern();
    MatchResult Run(std::string_view utf8, const std::function<bool()>* stop);

    PatternFault fault_ = PatternFault::kNone;
    std::string reason_;
    std::unique_ptr<Wildcards> wildcards_;
    std::unique_ptr<Regex> regex_;
};

}  // namespace tesmora
