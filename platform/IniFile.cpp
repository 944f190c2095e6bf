/*
 * Finds one value in INI text in a single pass over its lines, without changing the text or
 * keeping anything between calls. Lines count only inside the first section whose name matches,
 * and the first matching key there decides. An empty result can mean a missing section, a missing
 * key or an empty value.
 */
#include "platform/IniFile.h"

namespace tesmora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Cuts value where its ANSI form would pass maxBytes, never inside a
// character.
std::string_view CutAnsi(std::string_view value, std::size_t maxBytes, std::size_t nonAscii) {
    std::size_t bytes = 0;
    std::size_t i = 0;
    while (i < value.size()) {
        const auto c = static_cast<unsigned char>(value[i]);
        std::size_t len = 1;
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // Every character outside ASCII costs nonAscii bytes, however long its UTF-8 form. With
        // maxBytes 5 and nonAscii 2, "ab网页" costs 1 + 1 + 2 = 4, and 页 would make 6, so "ab网"
        // remains.
        const std::size_t cost = c < 0x80 ? 1 : nonAscii;
        if (bytes + cost > maxBytes) break;
        bytes += cost;
        i += len;
    }
    return value.substr(0, i);
}

}  // namespace

std::string FindIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::size_t maxAnsiBytes, std::size_t nonAsciiBytes) {
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    bool seenSection = false;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = Trim(text.substr(0, end));
        // Removes one line-end character; the "\n" of a "\r\n" then gives an empty line, which is
        // skipped.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // Only the first section of the name is read, as Windows does.
            if (inSection) return {};
            // The last "]" closes the name, so "[a]b]" names "a]b", and what follows it is
            // ignored.
            const std::size_t close = line.rfind(']');
            if (close == 0 || close == std::string_view::npos) continue;
            inSection = !seenSection && EqualsNoCase(Trim(line.substr(1, close - 1)), section);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection) continue;
        const std::size_t eq = line.find('=');
        // Without "=" the whole line is taken as the key, and a match then gives an empty value.
        if (!EqualsNoCase(Trim(line.substr(0, eq)), key)) continue;
        if (eq == std::string_view::npos) return {};
        std::string_view value = Trim(line.substr(eq + 1));
        // The size test keeps a lone quote from serving as both ends. One pair is removed, and
        // blanks inside it stay.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(CutAnsi(value, maxAnsiBytes, nonAsciiBytes));
    }
    return {};
}

}  // namespace tesmora
