// A new order of the rows is kept like any other change: the file, as soon as
// the writer has caught up (a kill at that moment), and the journal closed and
// opened again (a restart) give the rows in the order the list has, each with
// its tick and status, and later changes land on the rows where they now are.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keep/KeptFormat.h"
#include "keep/KeptJournal.h"
#include "kept_rows.h"
#include "list/LinkList.h"
#include "list/ListOrder.h"
#include "test_files.h"

namespace tesmora {
namespace {

using testing::Kept;
using testing::KeptRows;

std::vector<Kept> Replayed(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    LinkList list;
    kept::Replayer replayer(list);
    replayer.Feed(bytes.str());
    replayer.Finish();
    EXPECT_EQ(replayer.Counts().badLines, 0u);
    return KeptRows(list);
}

TEST(KeptOrderTest, ASortAndAMoveAreKeptAndLaterChangesFollowTheRows) {
    testing::TempDir dir;
    const std::string folder = dir.Path() + "/Tesmora";
    LinkList list;
    KeptStart start;
    auto journal = KeptJournal::Open(folder, list, start);
    ASSERT_NE(journal, nullptr);
    const char* const names[] = {"第10集", "第2集", "第十一集", "第1集", "第三集"};
    for (int i = 0; i < 5; ++i) {
        const std::string link = "qvod://" + std::to_string(100 * (5 - i)) + "|H" +
                                 std::to_string(i) + "|" + names[i] + "|";
        ASSERT_TRUE(list.AddLinkEntry(names[i], link, i % 2 ? link : ""));
    }
    list.SetTicked(1, true);
    list.SetStatus(2, LinkStatus::Success);
    const std::string file = folder + "/" + KeptJournal::kFileName;

    ASSERT_TRUE(list.ApplyOrder(SortOrder(list, SortColumn::Name, false)));
    ASSERT_EQ(list.Name(0), "第1集");
    journal->WaitWritten();
    EXPECT_EQ(Replayed(file), KeptRows(list)) << "after the sort";

    ASSERT_TRUE(list.ApplyOrder(MoveToTopOrder(list.Count(), {4})));
    list.SetTicked(0, true);
    list.SetStatus(1, LinkStatus::FailedTimeout);
    journal->WaitWritten();
    EXPECT_EQ(Replayed(file), KeptRows(list)) << "after the move and the changes";

    const auto expected = KeptRows(list);
    journal.reset();
    LinkList again;
    KeptStart restart;
    auto reopened = KeptJournal::Open(folder, again, restart);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(KeptRows(again), expected) << "after a restart";
}

}  // namespace
}  // namespace tesmora
