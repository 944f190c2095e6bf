// The kept file's replay, on any bytes: fed whole and fed in pieces it gives
// the same rows and counts; the rows it gives have each key once, found at
// its own row; and a compacted copy of them (what the journal would write)
// replays to the same rows with no bad line. Never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "keep/KeptFormat.h"
#include "keep/LineCheck.h"
#include "list/LinkList.h"

namespace {

using Row = std::tuple<std::string, std::string, std::string, int, bool>;

std::vector<Row> Rows(const tesmora::LinkList& list) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.emplace_back(list.Name(i), list.Address(i), list.Key(i),
                          static_cast<int>(list.SettledStatus(i)), list.Ticked(i));
    return rows;
}

tesmora::kept::ReplayCounts Replay(std::string_view bytes, tesmora::LinkList& list,
                                   std::size_t piece) {
    tesmora::kept::Replayer replayer(list);
    for (std::size_t at = 0; at < bytes.size(); at += piece) replayer.Feed(bytes.substr(at, piece));
    replayer.Finish();
    return replayer.Counts();
}

bool SameCounts(const tesmora::kept::ReplayCounts& a, const tesmora::kept::ReplayCounts& b) {
    return a.lines == b.lines && a.badLines == b.badLines && a.headerSeen == b.headerSeen &&
           a.version == b.version && a.torn == b.torn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the pieces and the check's path.
    const std::size_t piece = data[0] % 17 + 1;
    tesmora::kept::ForceSoftwareLineCheck(data[0] & 0x80);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    tesmora::LinkList whole, pieces;
    const auto a = Replay(bytes, whole, bytes.size() ? bytes.size() : 1);
    const auto b = Replay(bytes, pieces, piece);
    const auto rows = Rows(whole);
    if (rows != Rows(pieces) || !SameCounts(a, b)) std::abort();
    for (std::size_t i = 0; i < whole.Count(); ++i)
        if (!whole.Key(i).empty() && whole.FindKey(whole.Key(i)) != static_cast<std::ptrdiff_t>(i))
            std::abort();

    std::string compacted;
    tesmora::kept::AppendHeader(compacted);
    for (std::size_t i = 0; i < whole.Count(); ++i) tesmora::kept::AppendRow(compacted, whole, i);
    tesmora::LinkList again;
    const auto c = Replay(compacted, again, piece * 7);
    if (c.badLines != 0 || Rows(again) != rows) std::abort();
    return 0;
}
