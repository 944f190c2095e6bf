// The 64-bit tick kept from the 32-bit one, which wraps every 49.7 days.
#include "platform/Tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tesmora {
namespace {

constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;

TEST(TickTest, ExtendTickMovesOnByTheMillisecondsSinceLastAcrossWraps) {
    struct Case {
        const char* what;
        std::uint64_t last;
        std::uint32_t now;
        std::uint64_t expected;
    };
    const std::vector<Case> cases = {
        {"the first reading", 0, 12345, 12345},
        {"no time passed", 5000, 5000, 5000},
        {"time passed, no wrap", 5000, 7500, 7500},
        {"just before a wrap", 0xFFFFFF00u, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"the 32-bit count wrapped", 0xFFFFFF00u, 0x10u, kWrap + 0x10u},
        {"wrapped onto zero", 0xFFFFFFFFu, 0, kWrap},
        {"a second wrap", kWrap + 0xFFFFFFF0u, 0x20u, 2 * kWrap + 0x20u},
        {"after wraps, no new one", 3 * kWrap + 100, 250, 3 * kWrap + 250},
        {"almost a whole period later", 10, 9, std::uint64_t{10} + 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExtendTick(c.last, c.now), c.expected);
    }
}

TEST(TickTest, HourlyReadingsOverTwoPeriodsKeepTheTimeThatPassed) {
    // The 32-bit count read every hour or so from 10 seconds before its
    // third wrap, over two more: the 64-bit count has missed the two wraps
    // before its first reading, and no other.
    const std::uint64_t start = 3 * kWrap - 10000;
    std::uint64_t tick = ExtendTick(0, static_cast<std::uint32_t>(start));
    ASSERT_EQ(tick, kWrap - 10000);
    for (std::uint64_t t = start; t < start + 2 * kWrap; t += 3600 * 1000 + 7) {
        tick = ExtendTick(tick, static_cast<std::uint32_t>(t));
        ASSERT_EQ(tick, t - 2 * kWrap);
    }
}

// A 32-bit count that moves on at every reading, from just before a wrap:
// every reading of one thread races with the readings of the others.
std::atomic<std::uint32_t> g_fastCount{0};
std::uint32_t ReadFastCount() { return g_fastCount.fetch_add(1); }

TEST(TickTest, ThreadsAdvancingOneCountNeverSeeItGoBackNorLeap) {
    // A thread that extended the count by a reading older than the one
    // another thread had stored would take the difference for a wrap: a leap
    // of 2^32, or a step back.
    constexpr int kThreads = 4, kReadings = 100000;
    constexpr std::uint32_t kStart = 0xFFFFFFFFu - kThreads * kReadings / 2;
    g_fastCount.store(kStart);
    std::atomic<std::uint64_t> count{kStart};
    std::atomic<bool> go{false};
    std::vector<std::uint64_t> stepsBack(kThreads, 0), biggestStep(kThreads, 0),
        lastSeen(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            std::uint64_t last = AdvanceTick(count, &ReadFastCount);
            for (int i = 0; i < kReadings; ++i) {
                const std::uint64_t now = AdvanceTick(count, &ReadFastCount);
                if (now < last) ++stepsBack[t];
                biggestStep[t] = std::max(biggestStep[t], now - std::min(now, last));
                last = now;
            }
            lastSeen[t] = last;
        });
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    const std::uint64_t readings = static_cast<std::uint32_t>(g_fastCount.load() - kStart);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(stepsBack[t], 0u);
        EXPECT_LT(biggestStep[t], std::uint64_t{kThreads} * kReadings);
        // Past the wrap, and by no more than the readings taken.
        EXPECT_GT(lastSeen[t], kWrap);
        EXPECT_LE(lastSeen[t], kStart + readings);
    }
    EXPECT_EQ(count.load(), *std::max_element(lastSeen.begin(), lastSeen.end()));
}

}  // namespace
}  // namespace tesmora
