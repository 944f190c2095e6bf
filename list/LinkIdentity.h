// What makes two links the same file: the size and hash fields of
// qvod://SIZE|HASH|NAME|, the hash without regard to the case of its Latin
// letters (people and pages write it either way); the name may differ. Used
// by 删除重复项 and by the record of links downloaded before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "list/LinkList.h"

namespace tesmora {

struct LinkIdentity {
    std::string_view size;
    std::string_view hash;
};

// The two fields, or false when the address is no qvod link with a size and
// a hash ("qvod://" in any case, then two non-empty fields each ended by
// "|"): such a row is the same file as no other.
bool ParseLinkIdentity(std::string_view address, LinkIdentity& id);
// Whether two identities name the same file.
bool SameFile(const LinkIdentity& a, const LinkIdentity& b);
// A 64-bit fingerprint of an identity, equal for the same file.
std::uint64_t IdentityFingerprint(const LinkIdentity& id);
// The identity as it is remembered: "SIZE|hash" with the hash in lower case.
std::string IdentityText(const LinkIdentity& id);

// The rows (ascending) whose link is the same file as an earlier row's: what
// 删除重复项 takes, keeping the first of each file. One pass over the rows
// with a table of row numbers: a million rows in a few tens of milliseconds.
std::vector<std::uint32_t> DuplicateRows(const LinkList& list);

}  // namespace tesmora
