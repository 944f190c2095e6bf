// How a person would weigh one reading of a text against another: each
// character costs about as many bits as it surprises a reader of file and
// link names, and the cheaper reading is the one a person would take.
//
// A Chinese character costs what its frequency says (HanziFrequency.h), so a
// real Chinese reading, made of common characters, beats the rare ones that
// the same bytes make read the other way. Letters are judged by the word they
// stand in: accented Latin letters inside Latin words, Cyrillic and Greek
// letters in words of their own script with a vowel and a sound pattern of
// capitals are cheap; a letter that mixes scripts inside a word, an archaic
// or phonetic letter, a control or private-use character is dear. The
// symbols names carry (© × ° € ★, emoji, dashes and quotes) are cheap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesmora {

class ReadingCost {
  public:
    // A run of ASCII bytes.
    void Ascii(const unsigned char* p, std::size_t n);
    // A character above U+007F.
    void Char(std::uint32_t cp);
    // A cost the reading's byte structure adds (a rare double-byte form).
    void Add(unsigned bits) { total_ += bits; }
    // The cost so far, with the word under way ended.
    std::uint64_t Total() const;

    // What a character is to the measure: its kind and, for letters, the
    // script of its word.
    enum Kind : std::uint8_t {
        kNone,         // start of text, or after a space or punctuation
        kAsciiLetter,  // also Latin letters beyond ASCII
        kHan,          // Chinese characters
        kKana,         // Japanese kana
        kHangul,
        kCyrillic,
        kGreek,
        kOtherLetter,  // other alphabets
        kSymbol,       // emoji, symbols, CJK punctuation
    };

  private:
    void AsciiByte(unsigned char c);
    void Letter(Kind kind, bool upper, bool vowel, unsigned bits, std::uint32_t script = 0);
    void EndSymbol(bool punctuationNext);
    void EndWord();
    void EndLatinWord();
    void Step(Kind kind, unsigned bits);

    std::uint64_t total_ = 0;
    Kind prev_ = kNone;
    // The word of Cyrillic, Greek or other letters under way.
    Kind wordKind_ = kNone;
    unsigned wordLetters_ = 0;
    bool wordVowel_ = false;
    bool wordCapital_ = false;    // it began with a capital
    bool wordAfterSign_ = false;  // it began right after a Latin-1 sign
    bool lastLower_ = false;      // the letter before was a small one
    // The Latin word under way: whether it has ASCII and accented letters.
    bool latinAscii_ = false;
    unsigned latinAccented_ = 0;
    std::uint32_t wordScript_ = 0;  // which of the other alphabets
    // ASCII punctuation (or the start) came last; a symbol after it waits to
    // see whether punctuation follows it too.
    bool punctuationBefore_ = true;
    bool symbolAlone_ = false;
    std::uint32_t cp_ = 0;             // the character being weighed
    std::uint32_t lastLetter_ = 0;     // the letter before it, 0 for none
    bool accentedLast_ = false;        // an accented Latin letter came last
    bool latin1SymbolLast_ = false;    // a symbol of the Latin-1 block came last
    bool latin1SymbolBefore_ = false;  // ... before the character being weighed
};

}  // namespace tesmora
