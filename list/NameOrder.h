// Names in the order a person reads them, as a Chinese Windows sorts file
// names: numbers by their value, Latin letters whatever their case, every
// other character by its GBK code (which puts the common Chinese characters
// in pinyin order), characters GBK lacks after all of them.
//
// A name is read as a sequence of numbers and characters:
//
// - A run of ASCII digits is a number.
// - A run of the Chinese numerals 〇零一二三四五六七八九十百千万两 is a
//   number when the whole run reads as one, and otherwise text, character by
//   character (a run never splits into a number and text). A run without
//   十百千万 reads digit by digit, 〇 and 零 being 0 (二〇一二 is 2012, 〇七 is 7
//   with one leading zero); 两 is no digit of such a run. A run with them
//   reads the usual way, up to 99999999:
//     - a section below ten thousand is terms "digit unit" with the units
//       千 百 十 falling, and a last digit for the ones: 三千二百五十一;
//       一二三四五六七八九 are digits, and 两 also before 百 千 万
//       (两千, 一千两百); a term without a digit is only 十 as the run's first
//       character (十 10, 十一 11, 十万 100000), not 百 千 万, which alone are
//       words (百家, 千寻, 万里), nor 十 later (一百十 is text);
//     - a unit skipped between two terms is said by one 零 (or 〇), and 零
//       appears nowhere else: 一百零一 101, 一千零五十 1050, 一万零五百 10500;
//       一千十, 一百零五十, 一百零, 零一百 and 十十 are text;
//     - a last digit right after 百, 千 or 万 counts in the unit below it,
//       as people say it: 一百五 150, 两千五 2500, 三万五 35000;
//     - 万 once, after a section it multiplies, and then a section whose
//       top unit is 千, or 零 and a lower one: 十二万, 一万五千, 一万零五;
//       万万 and 万 without a section before it are text.
//
// Two names compare number by number and character by character from the
// start; the first difference decides:
//
// - a number comes before any character; numbers compare by value, whether
//   written in digits or in numerals (第2集 before 第10集, 第十集 between them);
// - characters compare by their GBK code, A-Z taken as a-z; characters that
//   GBK lacks come after all others, in code point order; bytes that are no
//   UTF-8 count as U+FFFD;
// - a name that ends where another goes on comes first.
//
// When that finds no difference, the first number that differs in how it is
// written decides: digits before numerals (第2集 before 第二集), then fewer
// leading zeros first (7 before 07; past 127 zeros, no more are counted).
// Names equal even so (Abc and aBC) are equal: a stable sort keeps their
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesmora {

// Appends name's sort key to out: two names compare as their keys do byte by
// byte (memcmp, a key that is a prefix of another first). A key takes about a
// byte per ASCII character and two per Chinese one.
void AppendNameKey(std::string_view name, std::string& out);

// Less than, equal to or greater than 0 as a comes before, with or after b.
int CompareNames(std::string_view a, std::string_view b);

// The GBK code by which a character is ordered: a byte for ASCII, two bytes
// (lead byte high) for the double-byte characters, 0 for a code point that
// GBK (code page 936) lacks (and for U+0000). The table is made from the code page once, on
// the first call, and then costs one look-up.
std::uint16_t GbkCodeOf(char32_t codePoint);

}  // namespace tesmora
