// Links that come as loose text (the clipboard, a drop, a watched clipboard):
// found as full smart recognition finds them and added to the list without
// emptying it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesmora {

class LinkList;

struct PasteResult {
    std::size_t found = 0;  // distinct links in the text
    std::size_t added = 0;  // of those, the ones the list did not hold yet
};

// Runs the three built-in templates over text, filtered, and appends every
// link whose address no row has yet, ticked and keyed by the link, at the end
// of the list. Rows loaded from a link file carry no key, so the addresses
// are compared, not only the keys.
PasteResult AppendPastedLinks(std::string_view text, LinkList& list);

// What the status strip says after a paste: "粘贴了K个链接" with the number
// of rows added, or "剪贴板里没有qvod链接" when the text held no link.
std::string PasteResultText(const PasteResult& result);

}  // namespace tesmora
