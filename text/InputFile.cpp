/*
 * Gathers a whole file through InputFile in a loop that ends at a read of 0 bytes, either as raw
 * bytes or decoded piece by piece into text.
 */
#include "text/InputFile.h"

#include <memory>

#include "text/TextDecode.h"

namespace tesmora {

bool ReadFileBytes(std::string_view path, std::string& bytes, std::string* error) {
    bytes.clear();
    InputFile file;
    if (!file.Open(path, error)) return false;
    char buffer[1 << 16];
    for (;;) {
        const std::ptrdiff_t got = file.Read(buffer, sizeof buffer);
        if (got < 0) {
            if (error) *error = "read failed";
            return false;
        }
        if (got == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ReadWholeText(std::string_view path, std::string& text, unsigned codepage,
                   std::string* error) {
    text.clear();
    InputFile file;
    if (!file.Open(path, error)) return false;
    // The size is only a hint: a pipe gives -1 and reserves nothing, and the loop reads to the end
    // whatever was said here.
    const std::int64_t size = file.Size();
    if (size > 0) ReserveText(text, static_cast<std::uint64_t>(size));
    // Pieces small enough to stay in the cache between reading and decoding.
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    WholeTextDecoder decoder(text, codepage);
    for (;;) {
        const std::ptrdiff_t got = file.Read(piece.get(), kPiece);
        if (got < 0) {
            // Earlier pieces may already be in text; emptying it keeps half a file from passing
            // for a whole one.
            text.clear();
            if (error) *error = "read failed";
            return false;
        }
        if (got == 0) break;
        decoder.Feed(piece.get(), static_cast<std::size_t>(got));
    }
    decoder.Finish();
    return true;
}

}  // namespace tesmora
