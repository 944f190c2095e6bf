// The main list's removals, replacements and new orders, each kept as a step
// that undo takes back: the rows a step took are kept as they were (their
// records and their text, not copies), so that undo puts them back at once
// and at their places, with their ticks and statuses; a new order (a sort, a
// move) is kept as the order that takes it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "list/LinkList.h"

namespace tesmora {

class ListHistory {
  public:
    // The newest steps always kept; older ones are kept too while all the
    // steps together hold no more than the row budget, up to kMostSteps.
    static constexpr std::size_t kKeptSteps = 10;
    static constexpr std::size_t kMostSteps = 100;
    static constexpr std::size_t kRowBudget = 2000000;

    explicit ListHistory(LinkList& list, std::size_t rowBudget = kRowBudget)
        : list_(list), rowBudget_(rowBudget) {}
    ListHistory(const ListHistory&) = delete;
    ListHistory& operator=(const ListHistory&) = delete;

    // 删除所选: takes the rows at these places. Returns how many went; none
    // is no step.
    std::size_t RemoveRows(std::vector<std::uint32_t> positions);
    // 清除成功项: takes every row whose status is 成功.
    std::size_t RemoveSucceeded();
    // 清空列表: takes every row, the list whole.
    std::size_t RemoveAll();
    // Before the list is filled anew (打开, a dropped file, the smart
    // import): its rows go into a step and the list is left empty, its
    // header "名称(0)". False when the list was empty: there is nothing to
    // bring back, and no step is made.
    bool Replace();
    // The rows a replacement took before the program last ended (kept on
    // disk across a crash): the newest step, as if that replacement had just
    // been made, so that undo brings them back.
    void AdoptReplaced(std::unique_ptr<LinkList> rows);
    // A sort (sort true) or a move: the rows put in this order (ListOrder.h),
    // the order that takes it back kept as a step. False, and no step, when
    // the order changes nothing or is refused by the list.
    bool Reorder(const std::vector<std::uint32_t>& order, bool sort = false);

    // A bulk change of ticks, each a step of undo when it changes any tick
    // (a click on one row's box is none): the popup's tick commands, and
    // the ticks set from bits as LinkList::TickBits gives them (the 选择链接
    // window's buttons, 只选新链接). Return how many rows changed.
    std::size_t Ticks(TickCommand command);
    std::size_t SetTicks(const std::vector<std::uint64_t>& bits);

    struct Undone {
        enum class Kind { Nothing, Removal, Replacement, Reorder, Ticks } kind = Kind::Nothing;
        std::size_t rows = 0;  // rows brought back
        bool sort = false;     // a Reorder: the order undone was a sort's
    };
    // Takes back the newest step.
    Undone Undo();
    bool CanUndo() const { return !steps_.empty(); }
    std::size_t Steps() const { return steps_.size(); }

  private:
    struct Step {
        RemovedRows rows;               // a removal of some rows
        std::unique_ptr<LinkList> all;  // or the list whole
        bool replacement = false;
        // or a new order: the one that takes it back, and whether a sort made it;
        std::vector<std::uint32_t> inverse;
        bool sort = false;
        // or the ticks as they were before a bulk change of them.
        std::vector<std::uint64_t> ticks;
        bool tickStep = false;
        // Held against the row budget: an order costs as many rows as it
        // names (it holds no text), a step of ticks a row for each 64 it keeps.
        std::size_t Count() const {
            return tickStep           ? ticks.size()
                   : all              ? all->Count()
                   : !inverse.empty() ? inverse.size()
                                      : rows.Count();
        }
    };
    void Push(Step step);

    LinkList& list_;
    const std::size_t rowBudget_;
    std::deque<Step> steps_;
};

}  // namespace tesmora
