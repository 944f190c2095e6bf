// Decoding files at the edge: everything inside the tool is UTF-8.
//
// A file is read as UTF-8 when it starts with the UTF-8 byte-order mark, as
// UTF-16 when it starts with a UTF-16 mark, and otherwise as UTF-8 or in an
// ANSI code page (the system's on Windows), whichever EncodingSniffer finds a
// person would read it in. ANSI bytes are never split or searched before
// decoding: in GBK a trail byte can be "|".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/ReadingCost.h"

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

    // How many times so far U+FFFD stood for bytes that do not decode.
    std::uint64_t Undecoded() const { return undecoded_; }
    // In a code page: how many pairs so far had "|" as their trail byte. In
    // a link file that may be a field's end taken into a character, as
    // UTF-8 text read in GBK does ("東|"), or a character that has it (GBK's
    // own 東 is 96 7C).
    std::uint64_t BarTrails() const { return barTrails_; }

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
    std::uint64_t undecoded_ = 0;
    std::uint64_t barTrails_ = 0;
};

// Decides how to read a text without a byte-order mark, fed in pieces of any
// size, as a person reading it would.
//
// Text valid one way only is read that way: the first byte that cannot be
// UTF-8 makes it ANSI, the first byte or pair that maps to nothing in the
// code page (or a lead byte at the end) makes it UTF-8, and where both fail
// at the same byte it is ANSI. Short ANSI texts are often valid UTF-8 by
// accident, though (the GBK bytes of "小学校" read as UTF-8 "СѧУ"), and short
// UTF-8 texts valid GBK ("Amélie" reads "Am茅lie"). So while both readings
// are valid each is given a cost, about the bits a reader's expectations
// spend on it (ReadingCost), and the cheaper one wins; a tie goes to UTF-8.
// In GBK the bytes themselves tell rare forms: a pair outside GB2312 and one
// whose trail byte is printable ASCII cost extra.
//
// Only the first kUndecidedLimit bytes from the first byte above 0x7F are
// weighed: a text still valid both ways there is judged by them, so that a
// reader never holds more than that many bytes waiting for the verdict.
class EncodingSniffer {
  public:
    static constexpr std::size_t kUndecidedLimit = std::size_t{1} << 20;

    // The code page is opened at the first byte above 0x7F.
    explicit EncodingSniffer(unsigned codepage = kSystemCodePage);
    ~EncodingSniffer();
    EncodingSniffer(EncodingSniffer&&) noexcept;
    EncodingSniffer& operator=(EncodingSniffer&&) noexcept;

    void Feed(const char* data, std::size_t size);
    // True once the verdict no longer depends on what follows.
    bool Decided() const { return decided_; }
    // The reading for the bytes fed so far, taken as the whole text: Utf8 or
    // Ansi.
    TextEncoding Choose() const;
    // Ends the text: the verdict, final.
    TextEncoding Finish();

    // The costs so far, for tests; they decide only while both readings are
    // valid.
    std::uint64_t Utf8Cost() const { return utf8Cost_.Total(); }
    std::uint64_t AnsiCost() const { return ansiCost_.Total(); }

  private:
    void Decide(TextEncoding encoding);
    TextEncoding Cheaper() const;
    std::size_t ReadUtf8(const unsigned char* p, std::size_t n);
    std::size_t ReadAnsi(const unsigned char* p, std::size_t n);

    unsigned codepage_;
    bool decided_ = false;
    TextEncoding verdict_ = TextEncoding::Utf8;
    bool sawHigh_ = false;
    std::size_t undecided_ = 0;  // bytes weighed from the first one above 0x7F
    std::unique_ptr<CodePage> page_;
    bool pageOpened_ = false;
    int ansiLead_ = -1;  // a lead byte cut off at the end of the last piece
    // The UTF-8 sequence under way.
    std::size_t utf8CarryLen_ = 0;
    int utf8Need_ = 0;
    std::uint32_t utf8Cp_ = 0;
    unsigned char utf8Lo_ = 0x80, utf8Hi_ = 0xBF;
    ReadingCost ansiCost_, utf8Cost_;
};

// Decodes the bytes of a whole text in one pass, fed in pieces of any size,
// by the rules above: a mark decides at once; without one, ASCII goes out as
// it comes, and the bytes from the first one above 0x7F wait (at most
// EncodingSniffer::kUndecidedLimit of them, plus the piece that decides) until
// the sniffer's verdict, after which every piece is decoded as it comes.
// Decided UTF-8 that later stops being valid UTF-8 goes on as UTF-8, its bad
// bytes becoming U+FFFD, as in a file with a mark.
//
// A text of lines (a link file) may hold lines pasted from elsewhere in the
// other encoding. With byLine, from the verdict on, the text goes out a line
// at a time, and a line that does not read in the chosen encoding (bytes
// that do not decode, or in a code page a "|" taken into a character) but
// reads whole in the other is read in the other and counted. A line that
// reads in neither keeps the chosen encoding's U+FFFD. Only the line under
// way waits for its end; UTF-16 has no other encoding and is read as ever.
class TextStreamDecoder {
  public:
    explicit TextStreamDecoder(unsigned codepage, bool byLine = false);
    ~TextStreamDecoder();

    // Appends the text decided so far to out.
    void Feed(const char* data, std::size_t size, std::string& out);
    // Ends the text: appends the rest.
    void Finish(std::string& out);
    // The encoding chosen, once chosen.
    bool Decided() const { return mode_ == Mode::Decode; }
    TextEncoding Encoding() const { return encoding_; }
    // With byLine: the lines read in the other encoding (ANSI where UTF-8
    // was chosen, UTF-8 where ANSI was).
    std::uint64_t OtherEncodingLines() const { return otherLines_; }

  private:
    enum class Mode { Head, Sniff, Decode };
    void Start(std::string& out);
    void Decode(std::string& out);
    void Emit(const char* data, std::size_t size, std::string& out);
    void EmitLines(const char* data, std::size_t size, bool last, std::string& out);
    TextDecoder* Other();

    unsigned codepage_;
    Mode mode_ = Mode::Head;
    char head_[3] = {};
    std::size_t headLen_ = 0;
    EncodingSniffer sniffer_;
    bool sawHigh_ = false;
    std::string pending_;  // bytes waiting for the verdict
    TextEncoding encoding_ = TextEncoding::Utf8;
    std::unique_ptr<CodePage> page_;
    std::unique_ptr<TextDecoder> decoder_;
    // Line by line: the bytes of the line under way, and the other reading.
    bool byLine_ = false;
    std::string lineHead_;
    std::unique_ptr<CodePage> otherPage_;
    std::unique_ptr<TextDecoder> other_;
    bool otherOpened_ = false;
    bool lineBegun_ = false;  // the line under way went out in part already
    std::uint64_t otherLines_ = 0;
    static constexpr std::size_t kLineHold = std::size_t{1} << 20;
};

// The same into one string the caller keeps: no second copy of the text is
// made.
class WholeTextDecoder {
  public:
    // out is emptied; it receives the text.
    WholeTextDecoder(std::string& out, unsigned codepage) : out_(out), stream_(codepage) {
        out_.clear();
    }
    void Feed(const char* data, std::size_t size) { stream_.Feed(data, size, out_); }
    void Finish() { stream_.Finish(out_); }

  private:
    std::string& out_;
    TextStreamDecoder stream_;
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

// Decodes a whole text by the rules above (a mark, else UTF-8 or ANSI in
// codepage, as EncodingSniffer decides). An unknown code page decodes the non-ASCII bytes as
// U+FFFD.
std::string DecodeText(std::string_view bytes, unsigned codepage = kSystemCodePage);

}  // namespace tesmora
