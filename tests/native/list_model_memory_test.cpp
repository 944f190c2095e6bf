// The link list when memory runs out, as it does in a 32-bit process loading
// a huge link file or page: an add that cannot get its memory throws and
// leaves the list exactly as it was, so that the rows already there, their
// keys and the rule against a key listed twice survive. Every allocation an
// add makes is failed in turn through this program's own operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "list/LinkList.h"

namespace {
// Allocations still allowed before the next one fails; negative: no limit.
long g_allowed = -1;
}  // namespace

// The replacement pairs malloc with free itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    if (g_allowed == 0) throw std::bad_alloc();
    if (g_allowed > 0) --g_allowed;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace tesmora {
namespace {

std::string Link(std::size_t i) {
    return "qvod://" + std::to_string(i) + "|HASH|n" + std::to_string(i) + ".avi|";
}

// The key row i was added with: the link itself, or every third one a key of
// its own, stored apart.
std::string KeyOf(std::size_t i) { return i % 3 == 2 ? "key-" + std::to_string(i) : Link(i); }

// Every row as added, every key found at its row.
void ExpectRows(const LinkList& list, std::size_t rows) {
    ASSERT_EQ(list.Count(), rows);
    ASSERT_EQ(list.HeaderText(), "名称(" + std::to_string(rows) + ")");
    for (std::size_t i = 0; i < rows; ++i) {
        ASSERT_EQ(list.Address(i), Link(i)) << i;
        ASSERT_EQ(list.Key(i), KeyOf(i)) << i;
        ASSERT_EQ(list.FindKey(KeyOf(i)), static_cast<std::ptrdiff_t>(i)) << i;
    }
}

TEST(LinkListMemoryTest, AnAddThatRunsOutOfMemoryLeavesTheListAsItWas) {
    // Where an add allocates: the first row (a text block, a chunk of rows,
    // the key index), a row that opens a new chunk, rows whose key doubles
    // the index, a row with a key of its own, a text larger than a block.
    const struct {
        const char* what;
        std::size_t before;  // rows already in the list
        std::string name;    // the new row's name, when not a piece of its link
    } cases[] = {
        {"first row", 0, ""},
        {"index doubles", 64, ""},
        {"key of its own", 65, ""},
        {"new chunk of rows", 16384, ""},
        {"index doubles past a chunk", 16384 * 2, ""},
        {"name larger than a text block", 100, std::string(3u << 20, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkList list;
        for (std::size_t i = 0; i < c.before; ++i)
            ASSERT_TRUE(list.AddLinkEntry("", Link(i), KeyOf(i)));
        const std::string link = Link(c.before), key = KeyOf(c.before);
        bool added = false;
        long failures = 0;
        // Fail the first allocation of the add, then the second, and so on,
        // until the add gets all it asks for.
        for (long allowed = 0; !added && allowed < 100; ++allowed) {
            g_allowed = allowed;
            try {
                added = list.AddLinkEntry(c.name, link, key);
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            g_allowed = -1;
            if (!added) {
                ExpectRows(list, c.before);
                EXPECT_EQ(list.FindKey(key), -1);
            }
        }
        EXPECT_TRUE(added);
        EXPECT_GT(failures, 0) << "the add allocated nothing";
        ASSERT_EQ(list.Count(), c.before + 1);
        EXPECT_EQ(list.Address(c.before), link);
        EXPECT_EQ(list.FindKey(key), static_cast<std::ptrdiff_t>(c.before));
        // The list goes on working: a key already there is still refused,
        // the next rows go in and are found.
        EXPECT_FALSE(list.AddLinkEntry("", "qvod://0|0|dup|", key));
        if (c.before > 0) {
            EXPECT_FALSE(list.AddLinkEntry("", Link(0), KeyOf(0)));
        }
        for (std::size_t i = c.before + 1; i < c.before + 200; ++i)
            ASSERT_TRUE(list.AddLinkEntry("", Link(i), KeyOf(i)));
        for (std::size_t i = 0; i < c.before + 200; i += 7)
            EXPECT_EQ(list.FindKey(i == c.before ? key : KeyOf(i)), static_cast<std::ptrdiff_t>(i));
    }
}

TEST(LinkListMemoryTest, ARemovalOrAnUndoThatRunsOutOfMemoryLeavesTheListAsItWas) {
    // Rows over two chunks, keys of both kinds; a removal across both, then
    // the rows put back. The first allocations of each are failed in turn,
    // then ever later ones (a key of its own costs one each).
    constexpr std::size_t rows = 16384 + 500;
    LinkList list;
    for (std::size_t i = 0; i < rows; ++i) ASSERT_TRUE(list.AddLinkEntry("", Link(i), KeyOf(i)));
    std::vector<std::uint32_t> positions;
    for (std::uint32_t i = 2; i < rows; i += 3) positions.push_back(i);
    RemovedRows removed;
    long failures = 0;
    const auto next = [](long allowed) { return allowed < 64 ? allowed + 1 : allowed * 3 / 2; };
    for (long allowed = 0; removed.Count() == 0 && allowed < 100000; allowed = next(allowed)) {
        g_allowed = allowed;
        try {
            removed = list.RemoveRows(positions);
        } catch (const std::bad_alloc&) {
            ++failures;
            g_allowed = -1;
            ExpectRows(list, rows);
        }
        g_allowed = -1;
    }
    ASSERT_EQ(removed.Count(), positions.size());
    EXPECT_GT(failures, 0) << "the removal allocated nothing";
    ASSERT_EQ(list.Count(), rows - positions.size());
    failures = 0;
    bool restored = false;
    for (long allowed = 0; !restored && allowed < 100000; allowed = next(allowed)) {
        g_allowed = allowed;
        try {
            list.RestoreRows(std::move(removed));
            restored = true;
        } catch (const std::bad_alloc&) {
            ++failures;
            g_allowed = -1;
            ASSERT_EQ(list.Count(), rows - positions.size());
            EXPECT_EQ(list.Address(2), Link(3));
            EXPECT_EQ(list.FindKey(KeyOf(2)), -1);
        }
        g_allowed = -1;
    }
    EXPECT_TRUE(restored);
    EXPECT_GT(failures, 0) << "the undo allocated nothing";
    ExpectRows(list, rows);
}

TEST(LinkListMemoryTest, ANewOrderThatRunsOutOfMemoryLeavesTheListAsItWas) {
    // Rows over two chunks, keys of both kinds, put in reverse order; the
    // first allocations are failed in turn, then ever later ones.
    constexpr std::size_t rows = 16384 + 500;
    LinkList list;
    for (std::size_t i = 0; i < rows; ++i) ASSERT_TRUE(list.AddLinkEntry("", Link(i), KeyOf(i)));
    std::vector<std::uint32_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i) order[i] = static_cast<std::uint32_t>(rows - 1 - i);
    long failures = 0;
    bool applied = false;
    const auto next = [](long allowed) { return allowed < 64 ? allowed + 1 : allowed * 3 / 2; };
    for (long allowed = 0; !applied && allowed < 100000; allowed = next(allowed)) {
        g_allowed = allowed;
        try {
            applied = list.ApplyOrder(order);
        } catch (const std::bad_alloc&) {
            ++failures;
            g_allowed = -1;
            ExpectRows(list, rows);
        }
        g_allowed = -1;
    }
    ASSERT_TRUE(applied);
    EXPECT_GT(failures, 0) << "the new order allocated nothing";
    for (std::size_t i = 0; i < rows; ++i) {
        ASSERT_EQ(list.Address(i), Link(rows - 1 - i)) << i;
        ASSERT_EQ(list.FindKey(KeyOf(rows - 1 - i)), static_cast<std::ptrdiff_t>(i)) << i;
    }
}

}  // namespace
}  // namespace tesmora
