// Decoding any bytes gives valid UTF-8; decoding in pieces of any size gives
// the same text as decoding at once; the ANSI decoder gives the same bytes as
// decoding one character at a time through the code page's own answers (the
// way it was done before it went by blocks and tables); and the whole-text
// decoder and the UTF-8-or-ANSI choice agree across pieces.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/ansi_reference.h"
#include "text/TextDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 7;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    static auto gbk = tesmora::CodePage::Open(936);
    static auto sjis = tesmora::CodePage::Open(932);
    tesmora::CodePage* pages[] = {gbk.get(), sjis.get()};
    const tesmora::TextEncoding encodings[] = {
        tesmora::TextEncoding::Utf8, tesmora::TextEncoding::Utf16LE, tesmora::TextEncoding::Utf16BE,
        tesmora::TextEncoding::Ansi, tesmora::TextEncoding::Ansi};
    for (int e = 0; e < 5; ++e) {
        tesmora::CodePage* page = e == 3 ? pages[0] : e == 4 ? pages[1] : nullptr;
        std::string whole, pieces;
        tesmora::TextDecoder a(encodings[e], page);
        a.Feed(bytes.data(), bytes.size(), whole);
        a.Finish(whole);
        tesmora::TextDecoder b(encodings[e], page);
        for (std::size_t i = 0; i < bytes.size(); i += piece)
            b.Feed(bytes.data() + i, std::min(piece, bytes.size() - i), pieces);
        b.Finish(pieces);
        if (whole != pieces) __builtin_trap();
        if (encodings[e] == tesmora::TextEncoding::Ansi &&
            whole != tesmora::ReferenceAnsi(bytes, page))
            __builtin_trap();
        tesmora::Utf8Validator v;
        v.Feed(whole.data(), whole.size());
        if (!v.Valid()) __builtin_trap();
    }
    const std::string all = tesmora::DecodeText(bytes, 936);
    tesmora::Utf8Validator v;
    v.Feed(all.data(), all.size());
    if (!v.Valid()) __builtin_trap();

    // The same text fed in pieces, and the same choice.
    std::string pieced;
    tesmora::WholeTextDecoder decoder(pieced, 936);
    tesmora::EncodingSniffer once(936), inPieces(936);
    once.Feed(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
        decoder.Feed(bytes.data() + i, std::min(piece, bytes.size() - i));
        inPieces.Feed(bytes.data() + i, std::min(piece, bytes.size() - i));
    }
    decoder.Finish();
    if (pieced != all) __builtin_trap();
    if (once.Choose() != inPieces.Choose()) __builtin_trap();
    // The costs decide only where both readings are valid; there they do not
    // depend on the pieces, and UTF-8 loses only to a cheaper GBK reading.
    tesmora::Utf8Validator u;
    u.Feed(bytes.data(), bytes.size());
    if (u.Valid() &&
        tesmora::ReferenceAnsi(bytes, gbk.get()).find("\xef\xbf\xbd") == std::string::npos) {
        if (once.Utf8Cost() != inPieces.Utf8Cost() || once.AnsiCost() != inPieces.AnsiCost())
            __builtin_trap();
        if ((once.Choose() == tesmora::TextEncoding::Ansi) != (once.AnsiCost() < once.Utf8Cost()))
            __builtin_trap();
    }
    return 0;
}
