// Code page tables on Windows, from the system's own conversion.
#include <windows.h>

#include "text/TextDecode.h"

namespace tesmora {

namespace {

// Gives 0xFFFF unless the bytes make exactly one UTF-16 unit. MB_ERR_INVALID_CHARS makes unmapped
// bytes fail with a count of 0 instead of turning into a default character.
std::uint16_t Convert(unsigned number, const unsigned char* bytes, int n) {
    wchar_t w[4];
    const int got = MultiByteToWideChar(number, MB_ERR_INVALID_CHARS,
                                        reinterpret_cast<const char*>(bytes), n, w, 4);
    return got == 1 ? static_cast<std::uint16_t>(w[0]) : 0xFFFF;
}

}  // namespace

bool CodePage::Platform::Init(CodePage& page, unsigned codepage) {
    const unsigned number = codepage == kSystemCodePage ? GetACP() : codepage;
    CPINFO info{};
    // UTF-8 (65001) and GB18030 (54936) report up to four bytes a character and are refused here,
    // even when GetACP names one; the page is still untouched then.
    if (!IsValidCodePage(number) || !GetCPInfo(number, &info) || info.MaxCharSize > 2) return false;
    page.number_ = number;
    // Only the number in pointer form: it owns nothing, so Release has nothing to close.
    page.handle_ = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        page.lead_[b] = info.MaxCharSize == 2 && IsDBCSLeadByteEx(number, byte);
        // A lead byte has no meaning alone; its characters come from FillPairs.
        page.single_[b] = page.lead_[b] ? 0xFFFF : Convert(number, &byte, 1);
    }
    return true;
}

void CodePage::Platform::FillPairs(CodePage& page, unsigned char lead, std::uint16_t* out) {
    for (unsigned t = 0; t < 256; ++t) {
        const unsigned char pair[2] = {lead, static_cast<unsigned char>(t)};
        // Indexed by trail byte, so out needs room for 256 units.
        out[t] = Convert(page.number_, pair, 2);
    }
}

void CodePage::Platform::Release(CodePage& page) { page.handle_ = nullptr; }

// Large pages on Windows need a privilege that ordinary users lack: nothing
// to advise.
void AdviseLargeBuffer(char*, std::size_t) {}

}  // namespace tesmora
