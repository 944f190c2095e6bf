// Code page tables off Windows, built through iconv. Windows code page N is
// iconv's "CPN"; 936 is also known as GBK.
#include <errno.h>
#include <iconv.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>

#include "text/TextDecode.h"

namespace tesmora {

namespace {

iconv_t OpenIconv(unsigned number) {
    const std::string names[] = {"CP" + std::to_string(number),
                                 number == 936 ? std::string("GBK") : std::string(),
                                 "WINDOWS-" + std::to_string(number)};
    for (const auto& name : names) {
        if (name.empty()) continue;
        iconv_t cd = iconv_open("UTF-16LE", name.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
    }
    return reinterpret_cast<iconv_t>(-1);
}

// Converts one character's bytes. Returns the UTF-16 unit, 0xFFFF when the
// bytes map to nothing or to more than one unit, and sets incomplete when
// iconv wants more bytes.
std::uint16_t Convert(iconv_t cd, const unsigned char* bytes, std::size_t n, bool& incomplete) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    for (std::size_t i = 0; i < n; ++i) in[i] = static_cast<char>(bytes[i]);
    char out[8];
    char* pin = in;
    char* pout = out;
    std::size_t inLeft = n, outLeft = sizeof out;
    incomplete = false;
    const std::size_t r = iconv(cd, &pin, &inLeft, &pout, &outLeft);
    if (r == static_cast<std::size_t>(-1)) {
        incomplete = errno == EINVAL;
        return 0xFFFF;
    }
    if (inLeft != 0 || pout - out != 2) return 0xFFFF;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) |
                                      (static_cast<unsigned char>(out[1]) << 8));
}

}  // namespace

bool CodePage::Platform::Init(CodePage& page, unsigned codepage) {
    const unsigned number = codepage == kSystemCodePage ? kDefaultPosixCodePage : codepage;
    // UTF-8, UTF-16 and the multi-byte GB18030 are no table code pages.
    if (number == 65001 || number == 1200 || number == 1201 || number == 54936 || number == 65000)
        return false;
    iconv_t cd = OpenIconv(number);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    page.number_ = number;
    page.handle_ = cd;
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        bool incomplete = false;
        page.single_[b] = Convert(cd, &byte, 1, incomplete);
        page.lead_[b] = incomplete && b >= 0x80;
    }
    return true;
}

void CodePage::Platform::FillPairs(CodePage& page, unsigned char lead, std::uint16_t* out) {
    auto cd = static_cast<iconv_t>(page.handle_);
    for (unsigned t = 0; t < 256; ++t) {
        const unsigned char pair[2] = {lead, static_cast<unsigned char>(t)};
        bool incomplete = false;
        out[t] = Convert(cd, pair, 2, incomplete);
    }
}

void CodePage::Platform::Release(CodePage& page) {
    iconv_close(static_cast<iconv_t>(page.handle_));
    page.handle_ = nullptr;
}

void AdviseLargeBuffer(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // Only whole large pages inside the buffer can be advised.
    constexpr std::uintptr_t kLarge = std::uintptr_t{1} << 21;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace tesmora
