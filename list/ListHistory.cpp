#include "list/ListHistory.h"

#include <bit>
#include <utility>

#include "list/ListOrder.h"

namespace tesmora {

void ListHistory::Push(Step step) {
    steps_.push_back(std::move(step));
    std::size_t held = 0;
    for (const Step& s : steps_) held += s.Count();
    // The oldest steps go first; the newest kKeptSteps stay whatever they hold.
    while (steps_.size() > kKeptSteps && (steps_.size() > kMostSteps || held > rowBudget_)) {
        held -= steps_.front().Count();
        steps_.pop_front();
    }
}

std::size_t ListHistory::RemoveRows(std::vector<std::uint32_t> positions) {
    Step step;
    step.rows = list_.RemoveRows(std::move(positions));
    const std::size_t taken = step.rows.Count();
    if (taken > 0) Push(std::move(step));
    return taken;
}

std::size_t ListHistory::RemoveSucceeded() {
    std::vector<std::uint32_t> positions;
    for (std::size_t i = 0; i < list_.Count(); ++i)
        if (list_.Status(i) == LinkStatus::Success)
            positions.push_back(static_cast<std::uint32_t>(i));
    return RemoveRows(std::move(positions));
}

std::size_t ListHistory::RemoveAll() {
    if (list_.Empty()) return 0;
    Step step;
    step.all = list_.TakeAll();
    const std::size_t taken = step.all->Count();
    Push(std::move(step));
    return taken;
}

bool ListHistory::Replace() {
    if (list_.Empty()) {
        list_.ClearLinkList();
        return false;
    }
    Step step;
    step.all = list_.TakeAll();
    step.replacement = true;
    Push(std::move(step));
    return true;
}

void ListHistory::AdoptReplaced(std::unique_ptr<LinkList> rows) {
    if (!rows || rows->Empty()) return;
    Step step;
    step.all = std::move(rows);
    step.replacement = true;
    Push(std::move(step));
}

bool ListHistory::Reorder(const std::vector<std::uint32_t>& order, bool sort) {
    if (order.size() != list_.Count() || IsIdentityOrder(order)) return false;
    // The way back is made first: when memory runs out for it, the list
    // has not moved.
    Step step;
    step.inverse = InverseOrder(order);
    step.sort = sort;
    if (!list_.ApplyOrder(order)) return false;
    Push(std::move(step));
    return true;
}

std::size_t ListHistory::Ticks(TickCommand command) {
    Step step;
    step.tickStep = true;
    step.ticks = list_.TickBits();
    switch (command) {
        case TickCommand::All:
            list_.TickAll();
            break;
        case TickCommand::None:
            list_.TickNone();
            break;
        case TickCommand::Invert:
            list_.InvertTicks();
            break;
        case TickCommand::FailedOnly:
            list_.TickFailedOnly();
            break;
    }
    // The command itself is told to the observer as the command (a short
    // record for the kept list); what changed is counted against the bits.
    std::size_t changed = 0;
    const std::vector<std::uint64_t> after = list_.TickBits();
    for (std::size_t w = 0; w < after.size(); ++w)
        changed += static_cast<std::size_t>(std::popcount(after[w] ^ step.ticks[w]));
    if (changed) Push(std::move(step));
    return changed;
}

std::size_t ListHistory::SetTicks(const std::vector<std::uint64_t>& bits) {
    Step step;
    step.tickStep = true;
    step.ticks = list_.TickBits();
    const std::size_t changed = list_.SetTicks(bits);
    if (changed) Push(std::move(step));
    return changed;
}

ListHistory::Undone ListHistory::Undo() {
    Undone undone;
    if (steps_.empty()) return undone;
    Step& step = steps_.back();
    if (step.tickStep) {
        // Rows added since (at the end) keep their ticks; rows removed since
        // are steps of their own, undone before this one.
        undone.kind = Undone::Kind::Ticks;
        undone.rows = list_.SetTicks(step.ticks);
        steps_.pop_back();
        return undone;
    }
    undone.rows = step.Count();
    undone.kind = step.replacement        ? Undone::Kind::Replacement
                  : !step.inverse.empty() ? Undone::Kind::Reorder
                                          : Undone::Kind::Removal;
    // The step goes only once its rows are back: if memory runs out on the
    // way, the list and the step stay as they were.
    if (!step.inverse.empty()) {
        undone.sort = step.sort;
        // Rows pasted since went to the end and stay there; a removal or a
        // replacement since is a newer step, undone before this one.
        std::vector<std::uint32_t> back = std::move(step.inverse);
        for (std::size_t i = back.size(); i < list_.Count(); ++i)
            back.push_back(static_cast<std::uint32_t>(i));
        if (!list_.ApplyOrder(back)) undone.rows = 0;
    } else if (step.all) {
        // The rows the list holds now (those that came after the step) go
        // with the step.
        list_.PutBack(*step.all);
    } else {
        list_.RestoreRows(std::move(step.rows));
    }
    steps_.pop_back();
    return undone;
}

}  // namespace tesmora
