// Decoding files at the edge: everything inside the tool is UTF-8.
//
// A file is read as UTF-8 when it starts with the UTF-8 byte-order mark, as
// UTF-16 when it starts with a UTF-16 mark, and otherwise in an ANSI code page
// (the system's on Windows) unless it is valid UTF-8 throughout and its UTF-8
// reading is at least as plausible as its ANSI one (EncodingSniffer says how
// that is measured). ANSI bytes are never split or searched before decoding:
// in GBK a trail byte can be "|".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tesmora {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Ansi };

// Code page 0 means "the system's ANSI code page": CP_ACP on Windows, 936
// (Simplified Chinese GBK) elsewhere, as on the Chinese Windows the tool is
// made for.
constexpr unsigned kSystemCodePage = 0;
constexpr unsigned kDefaultPosixCodePage = 936;

// Checks UTF-8 validity in pieces: feed the bytes in any split and ask at the
// end. Overlong forms, surrogates and code points above U+10FFFF are invalid.
class Utf8Validator {
  public:
    void Feed(const char* data, std::size_t size);
    // True when everything fed so far is valid and no sequence is left open.
    bool Valid() const { return ok_ && need_ == 0; }
    bool Failed() const { return !ok_; }

  private:
    bool ok_ = true;
    int need_ = 0;             // continuation bytes still expected
    unsigned char lo_ = 0x80;  // allowed range of the next continuation byte
    unsigned char hi_ = 0xBF;
};

// Returns the length of the byte-order mark at the start of data (0 when
// none) and the encoding it names.
std::size_t DetectBom(std::string_view data, TextEncoding& encoding);

// A single- or double-byte ANSI code page as a table from bytes to UTF-16,
// filled by the platform (MultiByteToWideChar on Windows, iconv elsewhere).
// Pair tables are filled lazily, one lead byte at a time.
class CodePage {
  public:
    // nullptr when the code page is unknown or is not a single- or
    // double-byte one (those are the only ANSI code pages Windows uses).
    static std::unique_ptr<CodePage> Open(unsigned codepage);

    unsigned Number() const { return number_; }
    bool IsLead(unsigned char byte) const { return lead_[byte]; }
    // 0xFFFF for a byte that maps to nothing.
    std::uint16_t Single(unsigned char byte) const { return single_[byte]; }
    // 0xFFFF for a pair that maps to nothing.
    std::uint16_t Pair(unsigned char lead, unsigned char trail) { return Row(lead)[trail]; }

    // The same characters as UTF-8, packed for the decoder's inner loop: the
    // bytes in the low three bytes, first byte lowest, and their count in the
    // high byte; 0 for a byte or pair that maps to nothing.
    std::uint32_t Utf8Single(unsigned char byte) const { return utf8Single_[byte]; }
    const std::uint32_t* Utf8Row(unsigned char lead) {
        const std::uint32_t* row = utf8Rows_[lead].get();
        return row ? row : FillRow(lead);
    }

    // Filled by TextDecode_win.cpp or TextDecode_posix.cpp.
    struct Platform {
        static bool Init(CodePage& page, unsigned codepage);
        static void FillPairs(CodePage& page, unsigned char lead, std::uint16_t* out);
        static void Release(CodePage& page);
    };

  private:
    CodePage() = default;
    const std::uint16_t* Row(unsigned char lead) {
        if (!pairs_[lead]) FillRow(lead);
        return pairs_[lead].get();
    }
    const std::uint32_t* FillRow(unsigned char lead);

    unsigned number_ = 0;
    void* handle_ = nullptr;  // platform state, released by the platform
    std::array<bool, 256> lead_{};
    std::array<std::uint16_t, 256> single_{};
    std::array<std::uint32_t, 256> utf8Single_{};
    std::array<std::unique_ptr<std::uint16_t[]>, 256> pairs_;
    std::array<std::unique_ptr<std::uint32_t[]>, 256> utf8Rows_;

  public:
    ~CodePage();
};

// Turns bytes of a known encoding into UTF-8, in pieces of any size. Bytes
// that do not decode become U+FFFD; nothing is ever dropped silently, and a
// sequence cut at the end of a piece is carried into the next.
class TextDecoder {
  public:
    // For TextEncoding::Ansi, page is an opened code page that outlives the
    // decoder; without one, every non-ASCII byte becomes U+FFFD.
    TextDecoder(TextEncoding encoding, CodePage* page) : encoding_(encoding), page_(page) {}

    void Feed(const char* data, std::size_t size, std::string& out);
    // Ends the text: a sequence left open becomes U+FFFD.
    void Finish(std::string& out);

  private:
    void FeedUtf8(const unsigned char* p, std::size_t n, std::string& out);
    void FeedUtf16(const unsigned char* p, std::size_t n, std::string& out);
    void FeedAnsi(const unsigned char* p, std::size_t n, std::string& out);

    TextEncoding encoding_;
    CodePage* page_;
    unsigned char carry_[4] = {};
    std::size_t carryLen_ = 0;
    std::uint32_t highSurrogate_ = 0;
    std::unique_ptr<char[]> scratch_;  // ANSI blocks are decoded here first
};

// Decides how to read a text without a byte-order mark, fed in pieces of any
// size.
//
// Text that is not valid UTF-8 is ANSI. Text that is valid UTF-8 but not
// valid in the code page (a byte or pair that maps to nothing, or a lead byte
// at the end) is UTF-8. Short ANSI texts, though, are often valid UTF-8 by
// accident: the GBK bytes of "未删" (CE B4 C9 BE) read as UTF-8 "δɾ". So when
// both readings are valid, each is given a score, the number of bytes taken by
// its plausible characters, and the ANSI reading wins only with the higher
// score; a tie goes to UTF-8. Bytes rather than characters are counted so that
// both readings are weighed over the same bytes: a GBK reading cuts UTF-8 text
// into more, shorter characters. Plausible are, for every code page alike:
// - the characters of Chinese and Japanese text (the languages of 936 and the
//   other East Asian code pages): CJK ideographs, CJK punctuation (the CJK
//   symbols block, the fullwidth forms, and the dash, quotation marks and
//   ellipsis that Chinese text takes from the general block), kana and Hangul;
// - letters of an alphabet (Latin beyond ASCII, Greek, Cyrillic, Armenian,
//   Hebrew, Arabic, Devanagari, Thai) that stand in a word of at least three
//   letters of that same alphabet, ASCII letters counting as Latin ones.
// Accidental UTF-8 from GBK gives lone letters of mixed alphabets and phonetic
// signs, which score nothing, while real UTF-8 Chinese scores every byte it
// has, Japanese and Korean too, and the accented letters of "café" score as
// much as the one Chinese character its bytes make in GBK, which is a tie.
class EncodingSniffer {
  public:
    // The code page is opened at the first byte above 0x7F.
    explicit EncodingSniffer(unsigned codepage = kSystemCodePage) : codepage_(codepage) {}

    void Feed(const char* data, std::size_t size);
    // True once the bytes fed cannot be UTF-8: ANSI, whatever follows.
    bool Utf8Failed() const { return utf8_.Failed(); }
    // The reading for the bytes fed so far, taken as the whole text: Utf8 or
    // Ansi.
    TextEncoding Choose() const;

    // The plausibility measure of one reading: characters in, a score out.
    class Score {
      public:
        // A run of ASCII bytes.
        void Ascii(const unsigned char* p, std::size_t n);
        // A character above U+007F that took the given number of bytes.
        void Char(std::uint32_t cp, unsigned bytes);
        // The score, with the word under way ended.
        std::uint64_t Total() const { return score_ + (letters_ >= 3 ? pending_ : 0); }

      private:
        void EndWord();
        void Letter(std::uint8_t script, unsigned count, std::uint64_t bytes);
        std::uint64_t score_ = 0;
        std::uint8_t script_ = 0;    // alphabet of the word under way, 0 for none
        unsigned letters_ = 0;       // its letters so far (counting stops at 3)
        std::uint64_t pending_ = 0;  // its bytes above 0x7F, scored if it gets 3 letters
    };

    // The scores so far, for tests; they decide only while both readings are
    // valid.
    std::uint64_t Utf8Score() const { return utf8Score_.Total(); }
    std::uint64_t AnsiScore() const { return ansiScore_.Total(); }

  private:
    void ScoreAnsi(const unsigned char* p, std::size_t n);
    void ScoreUtf8(const unsigned char* p, std::size_t n);

    unsigned codepage_;
    Utf8Validator utf8_;
    std::unique_ptr<CodePage> page_;
    bool pageOpened_ = false;
    bool ansiValid_ = true;
    int ansiLead_ = -1;  // a lead byte cut off at the end of the last piece
    unsigned char utf8Carry_[4] = {};
    std::size_t utf8CarryLen_ = 0;
    Score ansiScore_, utf8Score_;
};

// Builds one UTF-8 text from the bytes of a whole file, fed in pieces, by the
// rules above (a mark, else UTF-8 if plausible, else ANSI), directly into the
// string the caller keeps: no second copy of the text is made. Unmarked bytes
// are taken as they come while they may still be UTF-8; when they turn out to
// be ANSI, what was taken since the first byte above 0x7F is decoded again.
class WholeTextDecoder {
  public:
    // out is emptied; it receives the text.
    WholeTextDecoder(std::string& out, unsigned codepage);
    ~WholeTextDecoder();

    void Feed(const char* data, std::size_t size);
    void Finish();

  private:
    enum class Mode { Head, Sniff, Decode };
    void Start();
    void SwitchToAnsi(const char* data, std::size_t size);

    std::string& out_;
    unsigned codepage_;
    Mode mode_ = Mode::Head;
    char head_[3] = {};
    std::size_t headLen_ = 0;
    EncodingSniffer sniffer_;
    std::size_t firstHigh_;  // where the first byte above 0x7F went into out_
    std::unique_ptr<CodePage> page_;
    std::unique_ptr<TextDecoder> decoder_;
};

// Appends code point cp as UTF-8.
void AppendUtf8(std::uint32_t cp, std::string& out);

// Makes room in an empty text for the decoded form of that many bytes, so
// that it never moves while it grows. Pages of the room that the text does not
// reach are never touched and take no memory.
void ReserveText(std::string& text, std::uint64_t bytes);

// Tells the system that a large buffer is about to be filled front to back
// (off Windows: to back it with large pages, which spares most of the page
// faults of a buffer of tens of megabytes). Filled by the platform.
void AdviseLargeBuffer(char* data, std::size_t size);

// Decodes a whole text by the rules above (mark, plausible UTF-8, else ANSI
// in codepage). An unknown code page decodes the non-ASCII bytes as U+FFFD.
std::string DecodeText(std::string_view bytes, unsigned codepage = kSystemCodePage);

}  // namespace tesmora
