// Decompressing the bodies web servers send with Content-Encoding gzip or
// deflate (RFC 1951 data, in the gzip wrapper of RFC 1952 or the zlib
// wrapper of RFC 1950). The system's HTTP stack decodes them only on recent
// Windows, so the tool does it itself, with a limit on what it produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesmora {

enum class InflateStatus {
    Ok,
    Corrupt,    // not valid compressed data, or a check value that does not match
    Truncated,  // the data ends before its last block (or its trailer)
    TooLarge,   // the output would pass the limit
};

// Raw deflate data (no wrapper) appended to out, at most limit bytes of
// output in all (out's earlier content counts). consumed, when given, gets
// the number of input bytes the data took, up to its last block's end.
InflateStatus InflateRaw(std::string_view in, std::string& out, std::size_t limit,
                         std::size_t* consumed = nullptr);

// One or more gzip members, their CRC-32 and lengths checked.
InflateStatus Gunzip(std::string_view in, std::string& out, std::size_t limit);

// HTTP's "deflate": zlib-wrapped data with its Adler-32 checked, or, as some
// servers send it, raw deflate data without the wrapper.
InflateStatus InflateHttpDeflate(std::string_view in, std::string& out, std::size_t limit);

std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);
std::uint32_t Adler32(std::string_view data, std::uint32_t adler = 1);

}  // namespace tesmora
