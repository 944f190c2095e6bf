// The kept list's file: UTF-8 text, one record a line, readable in any text
// editor. The file opens with a byte-order mark (old Notepads read UTF-8 only
// with one), a header naming the format's version, and a comment for the
// person who opens it; then come the records, each ended by LF, fields
// separated by tabs:
//
//   row      TICK STATUS NAME ADDRESS KEY   a row added at the end
//   insert   POS TICK STATUS NAME ADDRESS KEY   a row put back at POS
//   status   POS STATUS                     the status a row was given
//   tick     POS 0|1                        a row ticked or unticked
//   ticks    all|none|invert|failed         a tick command over every row
//   remove   RANGES                         rows taken out: "3,7-9" (as they stood)
//   clear                                   every row taken out
//
// From version 2 on, every record ends with a tab and the CRC-32C of the line
// before it (LineCheck.h), in eight lowercase hexadecimal digits, as
// journaling file systems and SQLite's write-ahead log check their frames: a
// byte changed on the disk makes its line damage, set aside with the rest,
// rather than a different link handed to the player. Only the comment on the
// second line, as written, goes unchecked. And a NAME that is the address's
// last field (qvod://SIZE|HASH|NAME|), as nearly every name is, is written
// "=", as a key equal to the address is, and a name of one "=" is written \=:
// the file is then little more than the addresses. Files of version 1 (no
// checks, names in full) are read as they were written.
//
// Positions count rows from 0. TICK is 1 or 0; STATUS is the status column's
// text (empty for none; "正在连接" is never kept: a row with the player when
// the process ended had not been decided). KEY is empty for a row without a
// key, "=" for a key equal to the address, else the key. In NAME, ADDRESS and
// KEY a backslash, tab, CR and LF are written \\, \t, \r and \n, and a key of
// one "=" is written \=.
//
// A file is the list as it was when last compacted (all "row" records) and
// the changes after it; replaying it from the top gives the list as it was
// at its last record. Lines that do not read as a record are skipped and
// counted, so that a damaged file gives every row it still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "list/LinkList.h"

namespace tesmora::kept {

inline constexpr int kFormatVersion = 2;

// The byte-order mark, the header line and the comment line.
void AppendHeader(std::string& out);

// One "row" record for row i of rows (a LinkList or a LinkListSnapshot), with
// its settled status.
template <typename Rows>
void AppendRow(std::string& out, const Rows& rows, std::size_t i);
// One "insert" record putting row i of rows back at position i.
template <typename Rows>
void AppendInsert(std::string& out, const Rows& rows, std::size_t i);

void AppendStatus(std::string& out, std::size_t index, LinkStatus status);
void AppendTick(std::string& out, std::size_t index, bool ticked);
void AppendTicks(std::string& out, TickCommand command);
void AppendClear(std::string& out);
// positions: ascending.
void AppendRemove(std::string& out, const std::vector<std::uint32_t>& positions);

// About the bytes a "row" record of these lengths takes, for judging when a
// file is mostly changes that compaction would drop.
inline std::size_t RowRecordBytes(std::size_t name, std::size_t address, std::size_t key) {
    return 21 + name + address + (key == address ? 1 : key);
}

// What replaying a file found.
struct ReplayCounts {
    std::size_t lines = 0;        // records and other lines, the header and comments too
    std::size_t badLines = 0;     // lines that did not read as a record, or did not fit
    bool headerSeen = false;      // the first line was a header
    int version = 0;              // from the header, 0 without one
    bool torn = false;            // the last line had no end: a write cut short
    bool endsWithNewline = true;  // the last byte was LF (or the file was empty)
};

namespace detail {
class ReplayEdits;
}

// Replays a kept file into a list, a piece of bytes at a time; the pieces
// may split lines anywhere. The cost is linear in the file whatever it holds:
// rows are added as they come, and once a record removes or puts back rows
// by their places, the places are followed in an order of row numbers made
// for it, and the list is put together once, at the end.
class Replayer {
  public:
    explicit Replayer(LinkList& list);
    ~Replayer();
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    void Feed(std::string_view bytes);
    // The last line, if it had no end, counts as damage.
    void Finish();
    const ReplayCounts& Counts() const { return counts_; }

  private:
    void Line(std::string_view line);
    // checked: the line had its check (a name may then be "=").
    bool Record(std::string_view line, bool checked);
    bool RowRecord(bool insert, std::string_view rest, bool checked);
    bool RemoveRecord(std::string_view rest);
    std::size_t Rows() const;
    void BeginEdits();
    void EndEdits();

    LinkList& list_;
    ReplayCounts counts_;
    std::string carry_;    // a line begun in an earlier piece
    std::string scratch_;  // fields with escapes, unescaped
    std::vector<std::uint32_t> removed_;
    // Removals and insertions since the list was last put together; null
    // while rows have only been added at the end.
    std::unique_ptr<detail::ReplayEdits> edits_;
};

namespace detail {
void AppendField(std::string& out, std::string_view text);
void AppendNameField(std::string& out, std::string_view name, std::string_view address);
// The address's last field: the text between its last two "|" when it ends
// with one; null data when there is none.
std::string_view LastField(std::string_view address);
// Ends the record begun at out[start]: its check and LF.
void EndRecord(std::string& out, std::size_t start);
void AppendKeyField(std::string& out, std::string_view key, std::string_view address);
void AppendNumber(std::string& out, std::size_t n);

// A row's tick, status, name, address and key: what a "row" and an
// "insert" record both end with.
template <typename Rows>
void AppendRowFields(std::string& out, const Rows& rows, std::size_t i) {
    out += rows.Ticked(i) ? '1' : '0';
    out += '\t';
    out += StatusText(rows.SettledStatus(i));
    out += '\t';
    AppendNameField(out, rows.Name(i), rows.Address(i));
    out += '\t';
    AppendField(out, rows.Address(i));
    out += '\t';
    AppendKeyField(out, rows.Key(i), rows.Address(i));
}
}  // namespace detail

template <typename Rows>
void AppendRow(std::string& out, const Rows& rows, std::size_t i) {
    const std::size_t start = out.size();
    out += "row\t";
    detail::AppendRowFields(out, rows, i);
    detail::EndRecord(out, start);
}

template <typename Rows>
void AppendInsert(std::string& out, const Rows& rows, std::size_t i) {
    const std::size_t start = out.size();
    out += "insert\t";
    detail::AppendNumber(out, i);
    out += '\t';
    detail::AppendRowFields(out, rows, i);
    detail::EndRecord(out, start);
}

}  // namespace tesmora::kept
