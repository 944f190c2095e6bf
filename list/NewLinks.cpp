#include "list/NewLinks.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace tesmora {

std::size_t AppendLinksNotHeld(const LinkList& from, LinkList& to) {
    // Rows read from a link file carry no key, so addresses are compared,
    // not only keys: one pass over each list, hashing each address once
    // without copying it.
    std::unordered_set<std::string_view> wanted;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < from.Count(); ++i)
        if (wanted.insert(from.Address(i)).second) order.push_back(i);
    for (std::size_t i = 0; i < to.Count() && !wanted.empty(); ++i) wanted.erase(to.Address(i));
    std::size_t added = 0;
    for (const std::size_t i : order) {
        const std::string_view address = from.Address(i);
        if (!wanted.count(address)) continue;
        if (!to.AddLinkEntry(from.Name(i), address, address)) continue;
        to.SetTicked(to.Count() - 1, true);
        ++added;
    }
    return added;
}

}  // namespace tesmora
