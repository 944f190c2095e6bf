#include "list/LinkIdentity.h"

#include <bit>

namespace tesmora {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace

bool ParseLinkIdentity(std::string_view address, LinkIdentity& id) {
    constexpr std::string_view scheme = "qvod://";
    if (address.size() < scheme.size() || !SameLetters(address.substr(0, scheme.size()), scheme))
        return false;
    address.remove_prefix(scheme.size());
    const std::size_t bar1 = address.find('|');
    if (bar1 == std::string_view::npos || bar1 == 0) return false;
    const std::size_t bar2 = address.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos || bar2 == bar1 + 1) return false;
    id.size = address.substr(0, bar1);
    id.hash = address.substr(bar1 + 1, bar2 - bar1 - 1);
    return true;
}

bool SameFile(const LinkIdentity& a, const LinkIdentity& b) {
    return a.size == b.size && SameLetters(a.hash, b.hash);
}

std::uint64_t IdentityFingerprint(const LinkIdentity& id) {
    // FNV-1a over the size, a separator and the folded hash, then mixed
    // (splitmix64's finaliser) so that the low bits index a table well.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](char c) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    };
    for (const char c : id.size) add(c);
    add('|');
    for (const char c : id.hash) add(Lower(c));
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h;
}

std::string IdentityText(const LinkIdentity& id) {
    std::string text(id.size);
    text += '|';
    for (const char c : id.hash) text += Lower(c);
    return text;
}

std::vector<std::uint32_t> DuplicateRows(const LinkList& list) {
    std::vector<std::uint32_t> duplicates;
    const std::size_t count = list.Count();
    if (count < 2) return duplicates;
    // Open addressing over row numbers + 1, at most half full; a slot's
    // fingerprint beside it spares reading the rows of most collisions.
    const std::size_t slots = std::bit_ceil(count * 2);
    std::vector<std::uint32_t> rows(slots, 0);
    std::vector<std::uint64_t> prints(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < count; ++i) {
        LinkIdentity id;
        if (!ParseLinkIdentity(list.Address(i), id)) continue;
        const std::uint64_t print = IdentityFingerprint(id);
        for (std::size_t s = print & mask;; s = (s + 1) & mask) {
            if (rows[s] == 0) {
                rows[s] = static_cast<std::uint32_t>(i + 1);
                prints[s] = print;
                break;
            }
            if (prints[s] != print) continue;
            LinkIdentity earlier;
            ParseLinkIdentity(list.Address(rows[s] - 1), earlier);
            if (SameFile(id, earlier)) {
                duplicates.push_back(static_cast<std::uint32_t>(i));
                break;
            }
        }
    }
    return duplicates;
}

}  // namespace tesmora
