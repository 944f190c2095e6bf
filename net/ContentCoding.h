// Decompressing the bodies web servers send with Content-Encoding gzip or
// deflate. The system's HTTP stack decodes them only on recent Windows, so
// the tool does it itself, through zlib, with a limit on what it produces: a
// small body can stand for gigabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesmora {

enum class InflateStatus {
    Ok,
    Corrupt,    // not valid compressed data, or a check value that does not match
    Truncated,  // the data ends before its last block (or its trailer)
    TooLarge,   // the output would pass the limit
};

// One or more gzip members, their CRC-32 and lengths checked, appended to
// out; at most limit bytes of output in all (out's earlier content counts).
// Zero bytes after the last member are padding, as gzip itself takes them.
InflateStatus Gunzip(std::string_view in, std::string& out, std::size_t limit);

// HTTP's "deflate": zlib-wrapped data with its Adler-32 checked, or, as some
// servers send it, raw deflate data without the wrapper. Same limit.
InflateStatus InflateHttpDeflate(std::string_view in, std::string& out, std::size_t limit);

}  // namespace tesmora
