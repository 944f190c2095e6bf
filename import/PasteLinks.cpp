#include "import/PasteLinks.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "import/ModDown.h"
#include "list/LinkList.h"

namespace tesmora {

PasteResult AppendPastedLinks(std::string_view text, LinkList& list) {
    // The links first, each once in the order found; then the list's
    // addresses are looked up while no row has been added, so the views into
    // the list stay valid.
    std::vector<std::pair<std::string, std::string>> links;  // name, link
    std::unordered_set<std::string> seen;
    ConvertByBuiltInTemplates(text, [&](std::string_view name, std::string_view link) {
        if (seen.emplace(link).second) links.emplace_back(name, link);
        return true;
    });
    PasteResult result;
    result.found = links.size();
    if (links.empty()) return result;
    // One pass over the rows, hashing each address once without copying it.
    std::unordered_set<std::string_view> wanted;
    for (const auto& link : links) wanted.insert(link.second);
    for (std::size_t i = 0; i < list.Count() && !wanted.empty(); ++i) wanted.erase(list.Address(i));
    std::vector<const std::pair<std::string, std::string>*> fresh;
    for (const auto& link : links)
        if (wanted.count(link.second)) fresh.push_back(&link);
    for (const auto* link : fresh) {
        // The key is the link, as the smart import keys its rows.
        if (!list.AddLinkEntry(link->first, link->second, link->second)) continue;
        list.SetTicked(list.Count() - 1, true);
        ++result.added;
    }
    return result;
}

std::string PasteResultText(const PasteResult& result) {
    if (result.found == 0) return "剪贴板里没有qvod链接";
    return "粘贴了" + std::to_string(result.added) + "个链接";
}

}  // namespace tesmora
