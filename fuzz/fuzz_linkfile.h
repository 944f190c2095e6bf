// Shared by the fuzz targets: a scratch file per process for inputs that
// must come from disk.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

inline std::string FuzzScratchFile(const char* data, std::size_t size) {
    static const std::string path = "/tmp/tesmora-fuzz-" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}
