// The kept list's journal against the list it follows: any sequence of
// changes (rows added, removed by place and by range, ticks one by one and
// all at once, statuses, undo, replacements, compactions, the window closed
// and opened again) leaves a file that, read back at any moment once the
// writer has caught up, gives exactly the rows of the list, with no line it
// cannot read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "keep/KeptFormat.h"
#include "keep/KeptJournal.h"
#include "list/LinkList.h"
#include "list/ListHistory.h"

namespace {

using tesmora::LinkList;
using tesmora::LinkStatus;
using Row = std::tuple<std::string, std::string, std::string, int, bool>;

std::vector<Row> Rows(const LinkList& list) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.emplace_back(list.Name(i), list.Address(i), list.Key(i),
                          static_cast<int>(list.SettledStatus(i)), list.Ticked(i));
    return rows;
}

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-kept-journal-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made) + "/Tesmora";
    }();
    return folder;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file as a start would read it now, against the list.
void Check(const LinkList& list) {
    LinkList back;
    tesmora::kept::Replayer replayer(back);
    replayer.Feed(ReadAll(Folder() + "/" + tesmora::KeptJournal::kFileName));
    replayer.Finish();
    if (replayer.Counts().badLines != 0 || Rows(back) != Rows(list)) std::abort();
}

struct Session {
    std::unique_ptr<LinkList> list = std::make_unique<LinkList>();
    std::unique_ptr<tesmora::ListHistory> history;
    std::unique_ptr<tesmora::KeptJournal> journal;
    void Open() {
        list = std::make_unique<LinkList>();
        tesmora::KeptStart start;
        journal = tesmora::KeptJournal::Open(Folder(), *list, start);
        if (!journal) std::abort();
        history = std::make_unique<tesmora::ListHistory>(*list);
    }
    void Close() {
        history.reset();
        journal.reset();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::remove_all(Folder());
    Session s;
    s.Open();
    std::size_t at = 0;
    auto next = [&]() -> unsigned { return at < size ? data[at++] : 0; };
    int serial = 0;
    const LinkStatus statuses[] = {LinkStatus::None,        LinkStatus::Connecting,
                                   LinkStatus::Success,     LinkStatus::Failed,
                                   LinkStatus::FailedReady, LinkStatus::FailedTimeout};
    for (int step = 0; step < 64 && at < size; ++step) {
        LinkList& list = *s.list;
        const std::size_t n = list.Count();
        switch (next() % 12) {
            case 0:
            case 1:
                for (unsigned k = next() % 40 + 1; k > 0; --k, ++serial) {
                    const std::string name = "第" + std::to_string(serial % 97) + "集";
                    const std::string link =
                        "qvod://" + std::to_string(serial) + "|H|" + name + "|";
                    // Now and then a link already there: refused by the list.
                    const std::string key = serial % 3 == 0 ? "" : serial % 3 == 1 ? link : "k";
                    list.AddLinkEntry(serial % 5 ? name : "别名\t" + name, link,
                                      key == "k" ? "k" + std::to_string(serial % 50) : key);
                }
                break;
            case 2:
                if (n) list.SetStatus(next() % n, statuses[next() % 6]);
                break;
            case 3:
                if (n) list.SetTicked(next() % n, next() & 1);
                break;
            case 4:
                switch (next() % 4) {
                    case 0:
                        list.TickAll();
                        break;
                    case 1:
                        list.TickNone();
                        break;
                    case 2:
                        list.InvertTicks();
                        break;
                    default:
                        list.TickFailedOnly();
                        break;
                }
                break;
            case 5: {
                std::vector<std::uint32_t> positions;
                for (unsigned k = next() % 4 + 1; k > 0 && n; --k) {
                    const std::size_t first = next() % n;
                    for (std::size_t p = first; p < std::min(n, first + next() % 9 + 1); ++p)
                        positions.push_back(static_cast<std::uint32_t>(p));
                }
                s.history->RemoveRows(positions);
                break;
            }
            case 6:
                s.history->RemoveSucceeded();
                break;
            case 7:
            case 8:
                s.history->Undo();
                break;
            case 9:
                if (next() & 1) {
                    s.history->RemoveAll();
                } else {
                    s.history->Replace();
                }
                break;
            case 10:
                s.journal->StartCompaction();
                break;
            default: {
                s.journal->WaitWritten();
                const auto before = Rows(list);
                s.Close();
                s.Open();
                if (Rows(*s.list) != before) std::abort();
                break;
            }
        }
        s.journal->WaitWritten();
        Check(*s.list);
    }
    s.Close();
    return 0;
}
