// Decoding files at the edge: everything inside the tool is UTF-8.
//
// A file is read as UTF-8 when it starts with the UTF-8 byte-order mark or is
// valid UTF-8 throughout, as UTF-16 when it starts with a UTF-16 mark, and
// otherwise in an ANSI code page (the system's on Windows). ANSI bytes are
// never split or searched before decoding: in GBK a trail byte can be "|".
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
    int need_ = 0;              // continuation bytes still expected
    unsigned char lo_ = 0x80;   // allowed range of the next continuation byte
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
    std::uint16_t Pair(unsigned char lead, unsigned char trail);

    // Filled by TextDecode_win.cpp or TextDecode_posix.cpp.
    struct Platform {
        static bool Init(CodePage& page, unsigned codepage);
        static void FillPairs(CodePage& page, unsigned char lead, std::uint16_t* out);
        static void Release(CodePage& page);
    };

private:
    CodePage() = default;
    unsigned number_ = 0;
    void* handle_ = nullptr;  // platform state, released by the platform
    std::array<bool, 256> lead_{};
    std::array<std::uint16_t, 256> single_{};
    std::array<std::unique_ptr<std::uint16_t[]>, 256> pairs_;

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
};

// Appends code point cp as UTF-8.
void AppendUtf8(std::uint32_t cp, std::string& out);

// Decodes a whole text by the rules above (mark, valid UTF-8, else ANSI in
// codepage). An unknown code page decodes the non-ASCII bytes as U+FFFD.
std::string DecodeText(std::string_view bytes, unsigned codepage = kSystemCodePage);

}  // namespace tesmora
