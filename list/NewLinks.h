// Links added to the list without emptying it, as 粘贴链接 adds them: the
// link file that a second start of the program hands to the running window.
#pragma once

#include <cstddef>

#include "list/LinkList.h"

namespace tesmora {

// Appends every row of from whose address to does not hold yet (each address
// once, in from's order) at the end of to, ticked and keyed by its address.
// Returns how many rows were added.
std::size_t AppendLinksNotHeld(const LinkList& from, LinkList& to);

}  // namespace tesmora
