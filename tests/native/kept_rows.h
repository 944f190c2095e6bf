// A row as the kept list keeps it, for the tests that compare a list with
// what a kept file gives back: the status is the settled one.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "list/LinkList.h"

namespace tesmora::testing {

struct Kept {
    std::string name, address, key;
    LinkStatus status = LinkStatus::None;
    bool ticked = false;
    bool operator==(const Kept&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Kept& k) {
    return os << "[" << k.name << "|" << k.address << "|" << k.key << "|" << StatusText(k.status)
              << "|" << k.ticked << "]";
}

inline std::vector<Kept> KeptRows(const LinkList& list) {
    std::vector<Kept> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.push_back({std::string(list.Name(i)), std::string(list.Address(i)),
                        std::string(list.Key(i)), list.SettledStatus(i), list.Ticked(i)});
    return rows;
}

}  // namespace tesmora::testing
