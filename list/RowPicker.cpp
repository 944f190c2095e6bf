#include "list/RowPicker.h"

#include <bit>
#include <utility>

namespace tesmora {

std::vector<std::uint32_t> Picked::Rows() const {
    std::vector<std::uint32_t> rows;
    rows.reserve(count);
    for (std::size_t w = 0; w < bits.size(); ++w)
        for (std::uint64_t b = bits[w]; b; b &= b - 1)
            rows.push_back(static_cast<std::uint32_t>(w * 64 + std::countr_zero(b)));
    return rows;
}

std::string PickFault(const PickOptions& options) {
    return LinkPattern::Compile(options.pattern, options.kind).FaultText();
}

std::optional<Picked> PickRows(const LinkListSnapshot& rows, const PickOptions& options,
                               const std::atomic<bool>& stop) {
    Picked picked;
    const std::size_t count = rows.Count();
    picked.bits.assign((count + 63) / 64, 0);
    LinkPattern pattern = LinkPattern::Compile(options.pattern, options.kind);
    if (pattern.Fault() != PatternFault::kNone) return picked;
    auto pick = [&](std::size_t i) {
        picked.bits[i >> 6] |= std::uint64_t{1} << (i & 63);
        ++picked.count;
    };
    if (pattern.PicksNothing()) {
        // No row, or with 选择不匹配的行 every row.
        if (options.invert)
            for (std::size_t i = 0; i < count; ++i) pick(i);
        return picked;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Between rows the flag is looked at every few hundred; within a
        // long one the engine looks itself.
        if ((i & 255) == 0 && stop.load(std::memory_order_relaxed)) return std::nullopt;
        const std::string_view text = options.inAddress ? rows.Address(i) : rows.Name(i);
        const MatchResult r = pattern.Matches(text, stop);
        if (r == MatchResult::kStopped) return std::nullopt;
        if ((r == MatchResult::kYes) != options.invert) pick(i);
    }
    return picked;
}

RowPicker::RowPicker(std::function<void()> done) : done_(std::move(done)) {
    thread_ = std::thread([this] { Run(); });
}

RowPicker::~RowPicker() {
    {
        std::lock_guard lk(m_);
        quit_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RowPicker::Pick(LinkListSnapshot rows, PickOptions options, std::uint64_t ticket) {
    {
        std::lock_guard lk(m_);
        rows_ = std::move(rows);
        options_ = std::move(options);
        ticket_ = ticket;
        pending_ = true;
        stop_ = true;  // the request under way gives up
    }
    wake_.notify_all();
}

bool RowPicker::Take(Picked& picked, std::uint64_t& ticket) {
    std::lock_guard lk(m_);
    if (!haveResult_) return false;
    picked = std::move(result_);
    ticket = resultTicket_;
    haveResult_ = false;
    return true;
}

void RowPicker::Wait() {
    std::unique_lock lk(m_);
    finished_.wait(lk, [this] { return !pending_ && !working_; });
}

void RowPicker::Run() {
    std::unique_lock lk(m_);
    for (;;) {
        wake_.wait(lk, [this] { return quit_ || pending_; });
        if (quit_) return;
        LinkListSnapshot rows = std::move(rows_);
        rows_ = LinkListSnapshot();
        PickOptions options = options_;
        const std::uint64_t ticket = ticket_;
        pending_ = false;
        working_ = true;
        stop_ = false;
        lk.unlock();
        std::optional<Picked> picked;
        try {
            picked = PickRows(rows, options, stop_);
        } catch (...) {
            // Out of memory for the bits: no count this time; the next
            // change tries again.
        }
        rows = LinkListSnapshot();
        lk.lock();
        working_ = false;
        if (picked && !pending_) {
            result_ = std::move(*picked);
            resultTicket_ = ticket;
            haveResult_ = true;
            lk.unlock();
            if (done_) done_();
            lk.lock();
        }
        finished_.notify_all();
    }
}

}  // namespace tesmora
