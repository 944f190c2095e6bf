// The list's order: the size a link states, the columns' sort orders, and the
// moves of selected rows, each as a new order of the rows that
// LinkList::ApplyOrder takes and its inverse takes back.
//
// An order is a permutation of a list's rows: order[i] is the position, before
// the change, of the row that stands at i after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "list/LinkList.h"

namespace tesmora {

// The size field of a link (qvod://SIZE|HASH|NAME|), its text before the
// first "|": shown only when it is a whole number of 1 to 20 ASCII digits.
// Twenty digits reach 99999999999999999999, past 2^64, so the value is kept
// in two halves, exactly: value = high * 2^64 + low.
struct LinkSize {
    bool shown = false;
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

LinkSize ParseLinkSize(std::string_view address);

// The 大小 column's text: below 1024 "N B" ("512 B"); above, in the unit (KB,
// MB, GB or TB, 1024-based) in which the exact value is below 1024, or in TB
// when even that is 1024 or more ("90949470.2 TB" for twenty nines), with
// one decimal rounded half up ("1.0 KB", "1.4 GB"); 1048575 is "1024.0 KB",
// its unit being chosen before rounding. Empty when no size is shown.
std::string LinkSizeText(const LinkSize& size);
inline std::string LinkSizeText(std::string_view address) {
    return LinkSizeText(ParseLinkSize(address));
}

// The 状态 column's order: empty first, then 正在连接 (seen only while a
// run goes on, when the list is not sorted), 成功, 失败, 失败(就绪), 失败(超时).
int StatusRank(LinkStatus status);

enum class SortColumn : std::uint8_t { Name, Address, Status, Size };

// The order that sorts the whole list by a column: 名称 and qvod地址 as names
// are read (NameOrder.h), 状态 by StatusRank, 大小 by the size's value with
// the rows that show none last. Rows that compare equal keep their order, in
// either direction: descending is the ascending order's comparison reversed,
// not its sequence, so it is also stable.
std::vector<std::uint32_t> SortOrder(const LinkList& list, SortColumn column, bool descending);

// The moves of selected rows (rows: the list's count; selected: positions in
// any order, repeats and positions past the end ignored). To the top or the
// bottom: the selected rows there in their order, the others after or before
// them in theirs. One place up (down): each block of selected rows moves past
// the row above (below) it, which goes to the block's other end; when a
// selected row already stands at the top (bottom), nothing moves at all, so
// that the rows keep their distances. A move that changes nothing gives the
// identity.
std::vector<std::uint32_t> MoveToTopOrder(std::size_t rows,
                                          const std::vector<std::uint32_t>& selected);
std::vector<std::uint32_t> MoveToBottomOrder(std::size_t rows,
                                             const std::vector<std::uint32_t>& selected);
std::vector<std::uint32_t> MoveUpOrder(std::size_t rows,
                                       const std::vector<std::uint32_t>& selected);
std::vector<std::uint32_t> MoveDownOrder(std::size_t rows,
                                         const std::vector<std::uint32_t>& selected);

// Where each selected row stands after the order: new positions of the
// given old ones, ascending (for the window to select the rows it moved).
std::vector<std::uint32_t> PlacesAfter(const std::vector<std::uint32_t>& order,
                                       const std::vector<std::uint32_t>& oldPositions);

// The order that takes an order back: applying order, then InverseOrder(order),
// leaves the rows as they were (undo of a sort or a move).
std::vector<std::uint32_t> InverseOrder(const std::vector<std::uint32_t>& order);

// True when the order leaves every row where it is.
bool IsIdentityOrder(const std::vector<std::uint32_t>& order);

}  // namespace tesmora
