// The template engine of smart import: turning the addresses in a text or a
// page source into qvod links.
//
// A template such as "http://[*]/[A]/[B]/[C]/" is a row of literal pieces and
// placeholders. Every place where the literals occur in order, each searched
// leftmost, yields one record of three fields, and a complete record becomes
// the link "qvod://" + A + "|" + B + "|" + C + "|". Positions here are byte
// offsets into UTF-8 text; a literal that is valid UTF-8 can only be found on
// a character boundary of valid UTF-8 text, so they name the same places as
// character positions would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextDecode.h"

namespace tesmora {

class LinkList;

// The three built-in templates, in the order of the template box, the
// built-in presets and the passes of full smart recognition.
inline constexpr std::array<std::string_view, 3> kBuiltInTemplates = {
    "http://[*]/[A]/[B]/[C]/",
    "http://[*]/[A]/[B]/[C][CL]",
    "qvod://[A]|[B]|[C]|",
};

struct TextBetweenResult {
    std::string_view capture;  // a view into the text; empty when next is -1
    std::ptrdiff_t next = -1;  // just past the closing literal, or -1
};

// The text between opening and closing. The opening literal is searched at
// or after from, except that an empty opening stands at the start of the
// text whatever from says; the closing literal is searched from just behind
// the opening one, and an empty closing stands just past the end of the text.
// The capture runs from behind the opening literal up to the closing one, and
// next is just past the closing literal. A literal not found, or a from
// outside the text, gives (empty, -1). Both searches take linear time.
TextBetweenResult TextBetween(std::string_view text, std::string_view opening,
                              std::string_view closing, std::ptrdiff_t from);

// First occurrence of a fixed string, in time linear in the bytes passed
// over, however the text and the string are made. Every search starts with
// memchr for the string's rarest byte and compares each place it finds whole;
// where such places keep failing (a text made of the string's own bytes), it
// goes over to a Knuth-Morris-Pratt scan whose idle state jumps with memchr
// the same way. Made once per literal and kept for the whole conversion.
class LiteralSearcher {
  public:
    explicit LiteralSearcher(std::string_view needle);

    // The first position at or after from where the needle starts, or npos.
    // An empty needle is found at from when from is inside the text or at its
    // end.
    std::size_t Find(std::string_view text, std::size_t from) const;

    std::string_view Needle() const { return needle_; }

  private:
    std::size_t FindByAutomaton(std::string_view text, std::size_t from) const;

    std::string needle_;
    std::vector<std::uint32_t> border_;  // longest proper border of each prefix
    std::size_t rare_ = 0;               // index of the byte the idle scan looks for
};

enum class Placeholder : std::uint8_t { Any, A, B, C };  // "[*]", "[A]", "[B]", "[C]"

// A template after its "[CL]" markers became CR LF and it was parsed.
// Normally literals has one entry more than placeholders (the last one is the
// tail); an unclosed "[" ends the parse with no tail, so both have the same
// size, and both are empty when the very first "[" is unclosed.
struct CompiledTemplate {
    std::vector<std::string> literals;
    std::vector<Placeholder> placeholders;

    // Placeholders the scan matches: a last one without a closing literal is
    // skipped.
    std::size_t MatchedCount() const;
};

CompiledTemplate CompileTemplate(std::string_view templ);

// Runs templ over source and adds each complete record to list with
// AddLinkEntry(C, link, link), so a link found twice is listed once. The
// result tests of mRegExp run when filter is 1 and all three are evaluated
// for every record; any other value means no filtering.
//
// Every conversion ends, whatever the template and the text:
// - a template with no placeholder to match (none recognised, or the only
//   one skipped for want of a closing literal, or a first "[" that is never
//   closed) gives no links at once;
// - a template that begins with a placeholder gives its first record from the
//   start of the text as the rules say, and every later attempt starts that
//   first placeholder at the scan position instead of at the start again
//   (only the first one: an empty literal between two placeholders keeps the
//   rule of TextBetween);
// - an attempt that ends at or before the position where it started ends the
//   conversion, and its record is dropped: the scan would only repeat itself.
// Literal searches take linear time and never go back over the text, except
// where an empty literal between two placeholders sends a search back to the
// start, which the rule above allows only a few times; so a conversion takes
// time linear in the source for each of the template's placeholders at worst.
void ConvertByTemplate(std::string_view templ, std::string_view source, int filter, LinkList& list);

// What a conversion hands each complete record that passed the filter to:
// its name (field C) and its link, both valid only during the call. The
// list's rule for a link found twice is then the receiver's business. A
// receiver that can take no more (its output is gone) answers false, which
// ends the conversion there; true goes on.
using LinkSink = std::function<bool(std::string_view name, std::string_view link)>;

// The same conversion, handing the records to add instead of a list. False
// when add ended it.
bool ConvertByTemplate(std::string_view templ, std::string_view source, int filter,
                       const LinkSink& add);

// Full smart recognition after the list has been emptied: the three built-in
// templates in order, always filtered.
void ConvertByBuiltInTemplates(std::string_view source, LinkList& list);
bool ConvertByBuiltInTemplates(std::string_view source, const LinkSink& add);

// A whole file as text: its bytes decoded by the house rules (a byte-order
// mark, else valid UTF-8, else the ANSI code page). Empty text when it cannot
// be read.
std::string ReadWholeFile(std::string_view path, unsigned codepage = kSystemCodePage);

// The same, telling a failure apart from an empty file: false, with a short
// reason in error, when the file cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string& text, unsigned codepage,
                   std::string* error = nullptr);

}  // namespace tesmora
