// The rows a pattern picks (the 选择链接 window's count), found off the
// window's thread: each change of the pattern or its options hands the
// picker a new request over a snapshot of the rows; the request under way
// is told to stop (the pattern engine asks its stop flag within a few
// thousand characters, however long a name), and the newest one is worked
// on. The window hears of a finished request through a callback on the
// picker's thread (a posted message) and takes the result on its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "list/LinkList.h"
#include "list/LinkPattern.h"

namespace tesmora {

struct PickOptions {
    std::string pattern;
    PatternKind kind = PatternKind::kWildcard;
    bool inAddress = false;  // 在地址中; else 在名称中
    bool invert = false;     // 选择不匹配的行
    bool operator==(const PickOptions&) const = default;
};

// The rows picked, a bit each as LinkList::TickBits has them.
struct Picked {
    std::vector<std::uint64_t> bits;
    std::size_t count = 0;
    // The rows ascending, for 选中.
    std::vector<std::uint32_t> Rows() const;
};

// What the pattern is as the window shows it before any row is matched:
// empty when it can be used, else `正则表达式有误：REASON` or `表达式太复杂`.
std::string PickFault(const PickOptions& options);

// Matches every row of rows against options on the calling thread; nothing
// when stop was raised on the way. A faulty pattern picks no row.
std::optional<Picked> PickRows(const LinkListSnapshot& rows, const PickOptions& options,
                               const std::atomic<bool>& stop);

class RowPicker {
  public:
    // done: called on the picker's thread when a request has finished
    // (never for one stopped).
    explicit RowPicker(std::function<void()> done);
    ~RowPicker();
    RowPicker(const RowPicker&) = delete;
    RowPicker& operator=(const RowPicker&) = delete;

    // A new request; ticket names it (the window's count of changes). The
    // one under way, if any, stops.
    void Pick(LinkListSnapshot rows, PickOptions options, std::uint64_t ticket);
    // The newest finished result and its ticket, once; false when none is
    // waiting.
    bool Take(Picked& picked, std::uint64_t& ticket);
    // Blocks until the newest request has finished (or there is none).
    void Wait();

  private:
    void Run();

    std::function<void()> done_;
    std::mutex m_;
    std::condition_variable wake_, finished_;
    bool quit_ = false;
    bool pending_ = false;  // a request not yet taken up
    bool working_ = false;
    LinkListSnapshot rows_;
    PickOptions options_;
    std::uint64_t ticket_ = 0;
    std::atomic<bool> stop_{false};
    bool haveResult_ = false;
    Picked result_;
    std::uint64_t resultTicket_ = 0;
    std::thread thread_;
};

}  // namespace tesmora
