#include "text/ReadingCost.h"

#include <array>
#include <memory>

#include "text/HanziFrequency.h"

namespace tesmora {

namespace {

constexpr std::uint32_t kHanFirst = 0x4E00, kHanLast = 0x9FFF;
constexpr unsigned kUnlistedHan = 19;  // a character rarer than any in the table
// A word in Greek or Cyrillic letters: rarer in names than Chinese or Latin.
constexpr unsigned kForeignWordBits = 8;

// The cost of every unified ideograph, from the frequency table.
const std::uint8_t* HanBits() {
    static const std::unique_ptr<std::uint8_t[]> table = [] {
        auto t = std::make_unique<std::uint8_t[]>(kHanLast - kHanFirst + 1);
        for (std::uint32_t i = 0; i <= kHanLast - kHanFirst; ++i) t[i] = kUnlistedHan;
        for (std::size_t g = 0; g < kHanziGroupCount; ++g) {
            const auto* s = reinterpret_cast<const unsigned char*>(kHanziGroups[g].chars);
            while (*s) {
                // Every character of the table is three bytes long in UTF-8.
                const std::uint32_t cp =
                    ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
                if (cp >= kHanFirst && cp <= kHanLast)
                    t[cp - kHanFirst] = static_cast<std::uint8_t>(kHanziGroups[g].bits);
                s += 3;
            }
        }
        return t;
    }();
    return table.get();
}

bool IsAsciiLetter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

// Latin-1 letters of the languages names come in (French, German, Spanish,
// Portuguese, Italian, the Nordic ones).
bool CommonLatin1Letter(std::uint32_t cp) {
    switch (cp | 0x20) {  // the small letter
        case 0xE0:
        case 0xE1:
        case 0xE2:
        case 0xE3:
        case 0xE4:
        case 0xE5:
        case 0xE6:
        case 0xE7:
        case 0xE8:
        case 0xE9:
        case 0xEA:
        case 0xEB:
        case 0xEC:
        case 0xED:
        case 0xEE:
        case 0xEF:
        case 0xF1:
        case 0xF2:
        case 0xF3:
        case 0xF4:
        case 0xF5:
        case 0xF6:
        case 0xF8:
        case 0xF9:
        case 0xFA:
        case 0xFB:
        case 0xFC:
            return true;
        default:
            return cp == 0xDF;  // ß
    }
}

bool CyrillicVowel(std::uint32_t cp) {
    const std::uint32_t lower = cp >= 0x0410 && cp <= 0x042F   ? cp + 0x20
                                : cp >= 0x0400 && cp <= 0x040F ? cp + 0x50
                                                               : cp;
    switch (lower) {
        case 0x0430:
        case 0x0435:
        case 0x0438:
        case 0x043E:
        case 0x0443:
        case 0x044B:
        case 0x044D:
        case 0x044E:
        case 0x044F:
        case 0x0451:
        case 0x0454:
        case 0x0456:
        case 0x0457:
            return true;
        default:
            return false;
    }
}

bool GreekVowel(std::uint32_t cp) {
    const std::uint32_t lower = cp >= 0x0391 && cp <= 0x03A9 ? cp + 0x20 : cp;
    switch (lower) {
        case 0x03B1:
        case 0x03B5:
        case 0x03B7:
        case 0x03B9:
        case 0x03BF:
        case 0x03C5:
        case 0x03C9:
        case 0x03AC:
        case 0x03AD:
        case 0x03AE:
        case 0x03AF:
        case 0x03CC:
        case 0x03CD:
        case 0x03CE:
        case 0x0386:
        case 0x0388:
        case 0x0389:
        case 0x038A:
        case 0x038C:
        case 0x038E:
        case 0x038F:
        case 0x03CA:
        case 0x03CB:
            return true;
        default:
            return false;
    }
}

// Symbols of the Latin-1 block as names use them.
unsigned Latin1SymbolBits(std::uint32_t cp) {
    switch (cp) {
        case 0xA9:
        case 0xAE:
        case 0xB0:
        case 0xD7:  // © ® ° ×
            return 6;
        case 0xB7:
        case 0xB2:
        case 0xB3:  // · ² ³
            return 8;
        case 0xA3:
        case 0xA5:
        case 0xAB:
        case 0xBB:
        case 0xB1:
        case 0xBC:
        case 0xBD:
        case 0xBE:
            return 9;
        case 0xA7:
        case 0xA1:
        case 0xBF:
        case 0xA2:
        case 0xF7:
            return 11;
        default:
            return 13;
    }
}

// Symbols outside the Latin-1 block; 0 for a character that is none.
unsigned SymbolBits(std::uint32_t cp) {
    if (cp >= 0x2010 && cp <= 0x2015) return 7;  // dashes
    if (cp >= 0x2018 && cp <= 0x201F) return 7;  // quotation marks
    if (cp == 0x2026) return 7;                  // …
    if (cp >= 0x2020 && cp <= 0x2022) return 9;  // † ‡ •
    if (cp == 0x200D) return 3;                  // joins emoji
    if (cp == 0x2030 || cp == 0x2032 || cp == 0x2033 || cp == 0x203B) return 10;
    if (cp >= 0x2000 && cp <= 0x206F) return 15;
    if (cp == 0x20AC) return 6;  // €
    if (cp >= 0x20A0 && cp <= 0x20CF) return 11;
    if (cp == 0x2122) return 6;                  // ™
    if (cp == 0x2116 || cp == 0x2103) return 8;  // № ℃
    if (cp >= 0x2100 && cp <= 0x214F) return 13;
    if (cp >= 0x2160 && cp <= 0x217F) return 9;  // Roman numerals
    if (cp >= 0x2150 && cp <= 0x218F) return 13;
    if (cp >= 0x2190 && cp <= 0x21FF) return 9;  // arrows
    if (cp == 0x221E) return 9;                  // ∞
    if (cp >= 0x2200 && cp <= 0x23FF) return 12;
    if (cp >= 0x2460 && cp <= 0x24FF) return 9;  // ① Ⓐ
    if (cp >= 0x2500 && cp <= 0x259F) return 13;
    if (cp >= 0x25A0 && cp <= 0x25FF) return 8;  // ■ ▲ ○ ●
    if (cp >= 0x2600 && cp <= 0x26FF) return 7;  // ★ ☆ ♥ ♪ ☀
    if (cp >= 0x2700 && cp <= 0x27BF) return 8;  // ✓ ✈ ❤
    if (cp >= 0x2B00 && cp <= 0x2BFF) return 10;
    if (cp == 0xFE0F) return 2;  // emoji presentation
    if (cp >= 0xFE00 && cp <= 0xFE0E) return 10;
    if (cp >= 0x1F3FB && cp <= 0x1F3FF) return 3;  // skin tones
    if (cp >= 0x1F000 && cp <= 0x1FAFF) return 7;  // emoji
    return 0;
}

}  // namespace

void ReadingCost::EndLatinWord() {
    // A Latin word of accented letters alone ("û", "ũæ") is what Chinese
    // characters make read as UTF-8, rarely a word of any language.
    if (latinAccented_ && !latinAscii_) total_ += 6 + 6 * latinAccented_;
    latinAccented_ = 0;
    latinAscii_ = false;
}

void ReadingCost::EndWord() {
    if (wordKind_ != kNone) {
        if (wordLetters_ == 1 && wordCapital_ && !wordAfterSign_) {
            // One capital alone stands as a label or a symbol ("Λ.avi",
            // "Ж 07"), as a Latin capital would: it pays neither for being
            // alone nor for lacking a vowel, and less for its alphabet. A
            // Greek capital more so (Λ, Σ, Ω name things); a Cyrillic one
            // less, because the GBK pairs that read as Cyrillic capitals
            // are common characters (小 is С, 笑 Ц) that stand alone too.
            total_ -= wordKind_ == kGreek ? 5 : 2;
        } else {
            if (wordLetters_ == 1) {
                total_ += 6;  // a lone letter of another alphabet
                // Right after a Latin-1 sign ("«έ"): what two Chinese
                // characters make read as UTF-8; quotes hold words, not a
                // letter.
                if (wordAfterSign_) total_ += 14;
            }
            if (!wordVowel_) total_ += 8;  // a word without a vowel
        }
    }
    wordKind_ = kNone;
    wordLetters_ = 0;
    wordVowel_ = false;
}

// Moving to a character of another kind: what mixing the two costs.
void ReadingCost::Step(Kind kind, unsigned bits) {
    if (kind != kAsciiLetter) EndLatinWord();
    if (kind == kSymbol || kind == kHan || kind == kKana || kind == kHangul) lastLetter_ = 0;
    const bool foreign = [](Kind k) {
        return k == kCyrillic || k == kGreek || k == kOtherLetter;
    }(kind);
    const bool prevForeign = prev_ == kCyrillic || prev_ == kGreek || prev_ == kOtherLetter;
    const bool east = kind == kHan || kind == kKana || kind == kHangul;
    const bool prevEast = prev_ == kHan || prev_ == kKana || prev_ == kHangul;
    if (kind != prev_) {
        if ((foreign && (prev_ == kAsciiLetter || prevEast || prevForeign)) ||
            (prevForeign && (kind == kAsciiLetter || east)))
            bits += 8;  // two alphabets, or an alphabet and CJK, in one word
        else if ((east && prev_ == kAsciiLetter) || (prevEast && kind == kAsciiLetter))
            bits += 2;  // Chinese next to Latin letters, as in release names
        else if ((east && prevEast) && ((kind == kHangul) != (prev_ == kHangul)))
            bits += 8;  // Hangul inside Chinese or Japanese
    }
    total_ += bits;
    prev_ = kind;
}

void ReadingCost::Letter(Kind kind, bool upper, bool vowel, unsigned bits, std::uint32_t script) {
    const bool sameWord = wordKind_ == kind && prev_ == kind && wordScript_ == script;
    if (kind == kAsciiLetter) {
        if (prev_ != kAsciiLetter) EndLatinWord();
        ++latinAccented_;
    } else {
        EndLatinWord();
    }
    if (!sameWord) {
        EndWord();
        if (kind == kCyrillic || kind == kGreek || kind == kOtherLetter) {
            if (kind == kOtherLetter && prev_ == kOtherLetter)
                bits += 8;  // two alphabets in a word
            wordKind_ = kind;
            wordScript_ = script;
            wordCapital_ = upper;
            wordAfterSign_ = latin1SymbolBefore_;
            // A word of another alphabet: rarer than Chinese or Latin, and
            // the alphabets beyond Greek and Cyrillic rarer still.
            bits += kind == kOtherLetter ? 12 : kForeignWordBits;
        } else if (prev_ != kAsciiLetter) {
            bits += 2;  // a Latin word that begins with an accented letter
        }
    }
    if (upper && lastLower_ && prev_ == kind) bits += 4;  // a capital inside a word
    // The same letter twice running, as a word of two ("çç", "ΡΡ"): what a
    // doubled Chinese character (巍巍) makes read as UTF-8.
    if (lastLetter_ == cp_) bits += 6;
    lastLetter_ = cp_;
    accentedLast_ = kind == kAsciiLetter;
    if (wordKind_ == kind) {
        ++wordLetters_;
        wordVowel_ = wordVowel_ || vowel;
    }
    Step(kind, bits);
    lastLower_ = !upper;
}

// A symbol with punctuation (or the start or end of the text) on both sides
// stands for nothing: a name is not "©" or "÷.avi".
void ReadingCost::EndSymbol(bool punctuationNext) {
    if (symbolAlone_ && punctuationNext) total_ += 12;
    symbolAlone_ = false;
}

void ReadingCost::AsciiByte(unsigned char c) {
    lastLetter_ = 0;
    latin1SymbolLast_ = false;
    // Whatever the byte, an accented letter is no longer the last: Ascii()
    // looks only at a run's first and last byte, so every state the bytes
    // between could change has to be one that any ASCII byte resets.
    const bool accentedBefore = accentedLast_;
    accentedLast_ = false;
    const bool punctuation = c > ' ' && !IsAsciiLetter(c) && (c < '0' || c > '9');
    EndSymbol(punctuation);
    // Dots, dashes and underscores part the words of file names as spaces do.
    punctuationBefore_ = punctuation && c != '.' && c != '-' && c != '_';
    EndWord();
    if (IsAsciiLetter(c)) {
        if (prev_ != kAsciiLetter) {
            EndLatinWord();
            Step(kAsciiLetter, 0);
        }
        latinAscii_ = true;
        // A capital after a small accented letter: "èʣHDTV".
        if (c <= 'Z' && lastLower_ && accentedBefore) total_ += 4;
        lastLower_ = c >= 'a';
    } else {
        EndLatinWord();
        prev_ = kNone;
        lastLower_ = false;
    }
}

void ReadingCost::Ascii(const unsigned char* p, std::size_t n) {
    // Only the first byte can cost anything (next to the character before
    // it), and the state after the run is what its last byte leaves.
    if (n == 0) return;
    AsciiByte(p[0]);
    if (n > 1) AsciiByte(p[n - 1]);
}

void ReadingCost::Char(std::uint32_t cp) {
    EndSymbol(false);
    const bool punctuationBefore = punctuationBefore_;
    const bool latin1Symbol = latin1SymbolLast_;
    latin1SymbolBefore_ = latin1Symbol;
    const bool accented = accentedLast_;
    punctuationBefore_ = latin1SymbolLast_ = accentedLast_ = false;
    cp_ = cp;
    if (cp >= kHanFirst && cp <= kHanLast) {
        EndWord();
        Step(kHan, HanBits()[cp - kHanFirst]);
    } else if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
               (cp >= 0x20000 && cp <= 0x3FFFF)) {
        EndWord();
        Step(kHan, cp < 0x20000 ? 22 : cp < 0x30000 ? 24 : cp < 0x323B0 ? 26 : 40);
    } else if (cp >= 0x3041 && cp <= 0x30FF && cp != 0x30FB) {
        EndWord();
        Step(kKana, 10);
    } else if (cp >= 0xAC00 && cp <= 0xD7A3) {
        EndWord();
        Step(kHangul, 11);
    } else if ((cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F)) {
        EndWord();
        Step(kHangul, 18);
    } else if (cp >= 0x3000 && cp <= 0x303F) {
        const bool common =
            cp <= 0x3002 || (cp >= 0x3008 && cp <= 0x3011) || (cp >= 0x3014 && cp <= 0x3017);
        EndWord();
        Step(kSymbol, common ? 8 : 14);
    } else if (cp >= 0xFF01 && cp <= 0xFF5E) {
        EndWord();
        Step(kSymbol, 10);
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
        EndWord();
        Step(kKana, 16);
    } else if (cp >= 0xFFE0 && cp <= 0xFFE6) {
        EndWord();
        Step(kSymbol, 11);
    } else if (cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7) {
        const bool upper = cp < 0xDF;
        Letter(kAsciiLetter, upper, false,
               (CommonLatin1Letter(cp) ? 5 : 9) + (latin1Symbol ? 8 : 0));
    } else if (cp >= 0x0100 && cp <= 0x017F) {
        Letter(kAsciiLetter, (cp & 1) == 0, false, 8);
    } else if (cp >= 0x0180 && cp <= 0x024F) {
        Letter(kAsciiLetter, false, false, 15);
    } else if (cp >= 0x1E00 && cp <= 0x1EFF) {
        Letter(kAsciiLetter, (cp & 1) == 0, false, 11);
    } else if (cp >= 0x0250 && cp <= 0x02AF) {
        Letter(kAsciiLetter, false, false, 22);  // phonetic letters
    } else if (cp >= 0x02B0 && cp <= 0x02FF) {
        EndWord();
        Step(kSymbol, 24);  // modifier letters
    } else if (cp >= 0x0300 && cp <= 0x036F) {
        total_ += prev_ == kNone ? 28 : 18;  // a combining mark, alone or on a letter
    } else if ((cp >= 0x0391 && cp <= 0x03A9 && cp != 0x03A2) || (cp >= 0x03AC && cp <= 0x03CE) ||
               cp == 0x0386 || (cp >= 0x0388 && cp <= 0x038F)) {
        const bool upper = cp <= 0x03AB;
        Letter(kGreek, upper, GreekVowel(cp), 6);
    } else if ((cp >= 0x0410 && cp <= 0x044F) || cp == 0x0401 || cp == 0x0451 || cp == 0x0404 ||
               cp == 0x0454 || cp == 0x0406 || cp == 0x0456 || cp == 0x0407 || cp == 0x0457 ||
               cp == 0x040E || cp == 0x045E || cp == 0x0490 || cp == 0x0491) {
        const bool upper = cp < 0x0430 || cp == 0x0490;
        Letter(kCyrillic, upper, CyrillicVowel(cp), 6);
    } else if (cp >= 0x0370 && cp <= 0x052F) {
        Letter(cp < 0x0400 ? kGreek : kCyrillic, false, false, 17);  // archaic or rare letters
    } else if ((cp >= 0x0531 && cp <= 0x0587) || (cp >= 0x05D0 && cp <= 0x05EA) ||
               (cp >= 0x0620 && cp <= 0x064A) || (cp >= 0x066E && cp <= 0x06D3) ||
               (cp >= 0x0904 && cp <= 0x0939) || (cp >= 0x0E01 && cp <= 0x0E30)) {
        Letter(kOtherLetter, false, true, 10, cp >> 7);
    } else if (cp >= 0x80 && cp <= 0x9F) {
        EndWord();
        Step(kSymbol, 30);  // C1 controls
    } else if ((cp >= 0xA0 && cp <= 0xBF) || cp == 0xD7 || cp == 0xF7) {
        // Next to another such symbol or to an accented letter it is part of
        // no word or number: "½·", "³ç".
        const bool jumble = latin1Symbol || accented;
        EndWord();
        Step(kSymbol, Latin1SymbolBits(cp) + (jumble ? 8 : 0));
        symbolAlone_ = punctuationBefore;
        latin1SymbolLast_ = true;
    } else if (const unsigned symbol = SymbolBits(cp)) {
        EndWord();
        Step(kSymbol, symbol);
        symbolAlone_ = punctuationBefore && cp < 0x1F000 && cp != 0xFE0F && cp != 0x200D;
    } else {
        EndWord();
        unsigned bits = 22;
        if ((cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xFFF0 && cp <= 0xFFFF)) {
            bits = 26;  // private use, specials
        } else if (cp >= 0x10000 && cp <= 0x1FFFF) {
            bits = 26;  // historic scripts, mathematical letters
        } else if (cp >= 0x40000) {
            bits = cp >= 0xF0000 ? 36 : 40;  // private use planes; planes with nothing in them
        }
        Step(kSymbol, bits);
    }
}

std::uint64_t ReadingCost::Total() const {
    ReadingCost copy = *this;
    copy.EndSymbol(true);
    copy.EndWord();
    copy.EndLatinWord();
    return copy.total_;
}

}  // namespace tesmora
