/*
 * Gathers a whole file into a string, 64 KiB at a time, until a read yields nothing.
 */
#include "platform/InputFile.h"

namespace tesmora {

bool ReadFileBytes(std::string_view path, std::string& bytes, std::string* error) {
    bytes.clear();
    InputFile file;
    if (!file.Open(path, error)) return false;
    char buffer[1 << 16];
    for (;;) {
        const std::ptrdiff_t got = file.Read(buffer, sizeof buffer);
        if (got < 0) {
            // Pieces already appended stay in bytes, so only the result tells a part from the
            // whole.
            if (error) *error = "read failed";
            return false;
        }
        if (got == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace tesmora
