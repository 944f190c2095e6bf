// The list's order in the main window under Wine, on ROWS rows (a million by
// default) of Chinese series names with episode numbers in digits and in
// numerals, in no order: a sort by name and by size as a click on the header
// makes it, the undo of a sort, half the rows selected and moved to the top,
// the window's wait on the kept list for a new order, and the start-up that
// restores the list after a sort against the start-up before any.
//
//   list_order_window.exe [ROWS]
//
// The lists are kept in a folder of this program's own (%APPDATA% pointed at
// a fresh folder under the temporary folder), removed at the end.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "bench_window.h"
#include "list/ListOrder.h"

namespace {

using tesmora::bench::NowSeconds;
using tesmora::bench::PumpPending;
using tesmora::bench::RemoveTree;

struct Lcg {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

// 1 to 999 as numerals: 七, 十二, 一百零五.
std::string Numerals(unsigned n) {
    static const char* const kDigits[] = {"零", "一", "二", "三", "四",
                                          "五", "六", "七", "八", "九"};
    std::string s;
    const unsigned h = n / 100, t = n / 10 % 10, o = n % 10;
    if (h) s += std::string(kDigits[h]) + "百";
    if (t) {
        if (h || t > 1) s += kDigits[t];
        s += "十";
    } else if (h && o) {
        s += "零";
    }
    if (o) s += kDigits[o];
    return s;
}

// The rows, as an import leaves them (no keys), seven in ten episode numbers
// in digits, the rest in numerals; sizes of 100 MB to 4 GB.
void FillRows(tesmora::frmmain& form, std::size_t rows) {
    static const char* const kTitles[] = {
        "爱情公寓", "家有儿女",   "武林外传", "仙剑奇侠传", "还珠格格", "天龙八部", "射雕英雄传",
        "神雕侠侣", "倚天屠龙记", "笑傲江湖", "鹿鼎记",     "西游记",   "红楼梦",   "水浒传",
        "三国演义", "步步惊心",   "甄嬛传",   "潜伏",       "亮剑",     "士兵突击"};
    static const char* const kEnds[] = {".rmvb", ".mkv", "高清版.rmvb", "[国语].avi"};
    static const char kHex[] = "0123456789ABCDEF";
    Lcg rng{20130101};
    tesmora::LinkList& model = form.List().Model();
    for (std::size_t i = 0; i < rows; ++i) {
        const unsigned episode = 1 + rng.Below(600);
        std::string name = kTitles[rng.Below(20)];
        if (rng.Below(4) == 0) name += "第" + Numerals(1 + rng.Below(5)) + "季";
        name += "第";
        name += rng.Below(10) < 7 ? std::to_string(episode) : Numerals(episode);
        name += "集";
        name += kEnds[rng.Below(4)];
        std::string address =
            "qvod://" + std::to_string(100000000ull + std::uint64_t{rng.Next()}) + "|";
        for (int k = 0; k < 40; ++k) address += kHex[rng.Below(16)];
        address += "|" + name + "|";
        model.AddLinkEntry(name, address, {});
    }
    form.List().Sync();
}

// Selects rows from..to of the list as a user does: a click on the first,
// a Shift-click on the last.
void SelectRange(HWND list, int from, int to) {
    auto click = [&](int row, WPARAM keys) {
        ListView_EnsureVisible(list, row, FALSE);
        PumpPending();
        RECT r{};
        ListView_GetItemRect(list, row, &r, LVIR_LABEL);
        const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
        SendMessageW(list, WM_LBUTTONUP, keys, at);
        PumpPending();
    };
    click(from, 0);
    click(to, MK_SHIFT);
}

// A command of the window, timed with the window painted after it.
double Timed(tesmora::frmmain& form, UINT command) {
    const double start = NowSeconds();
    SendMessageW(form.Hwnd(), WM_COMMAND, command, 0);
    UpdateWindow(form.Hwnd());
    return NowSeconds() - start;
}

// Start-up: the window created and loaded, its kept list read, shown; the
// best of three.
double StartSeconds(std::size_t rows, bool& sorted) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        tesmora::frmmain form;
        const double start = NowSeconds();
        if (!tesmora::bench::OpenMainWindow(form)) return -1;
        UpdateWindow(form.Hwnd());
        best = std::min(best, NowSeconds() - start);
        const tesmora::LinkList& model = form.List().Model();
        if (model.Count() != rows) {
            std::fprintf(stderr, "restored %zu rows of %zu\n", model.Count(), rows);
            return -1;
        }
        sorted =
            tesmora::IsIdentityOrder(tesmora::SortOrder(model, tesmora::SortColumn::Name, false));
    }
    return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::size_t rows = argc > 1 ? std::wcstoull(argv[1], nullptr, 10) : 1000000;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring appData =
        std::wstring(temp) + L"tesmora-bench-appdata-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(appData);
    CreateDirectoryW(appData.c_str(), nullptr);
    SetEnvironmentVariableW(L"APPDATA", appData.c_str());

    // The rows made and kept, in no order.
    {
        tesmora::frmmain form;
        if (!tesmora::bench::OpenMainWindow(form)) return 1;
        FillRows(form, rows);
        form.Journal()->WaitWritten();
    }
    bool sorted = false;
    const double unsortedStart = StartSeconds(rows, sorted);
    if (unsortedStart < 0 || sorted) return 1;
    std::printf("rows: %zu\n", rows);
    std::printf("start-up restoring the list, unsorted:  %8.0f ms\n", unsortedStart * 1000);

    {
        tesmora::frmmain form;
        if (!tesmora::bench::OpenMainWindow(form)) return 1;
        PumpPending();
        tesmora::KeptJournal* journal = form.Journal();
        // Each sort from the order the rows came in, taken back before the
        // next.
        const double byName = Timed(form, tesmora::IDM_SORT_NAME);
        const double undoName = Timed(form, tesmora::IDM_UNDO);
        const double bySize = Timed(form, tesmora::IDM_SORT_SIZE);
        const double undoSize = Timed(form, tesmora::IDM_UNDO);
        std::printf("sort by name (a click on 名称):          %8.0f ms  (goal: under 1000)\n",
                    byName * 1000);
        std::printf("sort by size (a click on 大小):          %8.0f ms  (goal: under 500)\n",
                    bySize * 1000);
        std::printf("undo of the sort by name, by size:     %6.0f, %4.0f ms  (goal: under 500)\n",
                    undoName * 1000, undoSize * 1000);

        // Half the rows, the middle half, selected and moved to the top.
        HWND list = form.List().Hwnd();
        const int count = static_cast<int>(rows);
        SelectRange(list, count / 4, count / 4 + count / 2 - 1);
        const UINT selected = ListView_GetSelectedCount(list);
        const double toTop = Timed(form, tesmora::IDM_MOVE_TOP);
        const UINT stillSelected = ListView_GetSelectedCount(list);
        std::printf(
            "%u selected rows moved to the top:   %8.0f ms  (goal: under 500; %u selected after)\n",
            selected, toTop * 1000, stillSelected);
        const double undoMove = Timed(form, tesmora::IDM_UNDO);
        std::printf("undo of the move:                       %8.0f ms\n", undoMove * 1000);

        // The window's wait on the disk for a new order: what the kept list
        // does on the window's thread when told of one (it takes a snapshot
        // and hands the rewrite to its writer), with the writer busy or not.
        journal->WaitWritten();
        std::vector<std::uint32_t> order(rows);
        std::iota(order.rbegin(), order.rend(), 0u);
        double longest = 0;
        for (int round = 0; round < 5; ++round) {
            const double start = NowSeconds();
            journal->RowsReordered(order);
            longest = std::max(longest, NowSeconds() - start);
        }
        const double writeStart = NowSeconds();
        journal->WaitWritten();
        const double written = NowSeconds() - writeStart;
        std::printf(
            "the window's longest wait on the kept list for a new order: %.1f ms  (goal: "
            "under 50; the writer's thread then wrote for %.0f ms)\n",
            longest * 1000, written * 1000);

        // Sorted by name, and kept so.
        Timed(form, tesmora::IDM_SORT_NAME);
        journal->WaitWritten();
    }
    const double sortedStart = StartSeconds(rows, sorted);
    if (sortedStart < 0 || !sorted) {
        std::fputs("the start after a sort did not show the list sorted\n", stderr);
        return 1;
    }
    std::printf(
        "start-up restoring the list, sorted:    %8.0f ms  (%.2f x the unsorted; goal: at most "
        "1.5)\n",
        sortedStart * 1000, sortedStart / unsortedStart);
    RemoveTree(appData);
    return 0;
}
