// The link list model: the rows behind ListView1, without the window.
//
// Rows are kept compact because a link file can hold millions of them: all
// row text lives in a block arena, a row is a fixed 24-byte record pointing
// into it, the name is stored as a slice of the address whenever it is one,
// and a key equal to the address is only a flag. Keys are indexed by a hash
// table of chained row numbers, so a duplicate check costs one short chain
// and no per-key allocation. Each keyed row keeps a 32-bit tag (the low half
// of its key's hash) and its chain link beside its record: a lookup compares
// tags before it reads any row text, and the tag alone places the row in its
// bucket, so the table grows without reading or hashing a key again.
//
// The list is also what the kept list on disk follows and what undo brings
// back, so three more things hold here. Rows taken out (a removal, a
// replacement) keep their records and their text blocks alive wherever they
// go, so that bringing them back copies no text. The chunks of records and
// the text blocks are shared, not owned: a snapshot for the kept list's
// writer thread costs a few pointers, and a chunk is copied only when it is
// changed while a snapshot still reads it. And every change is told to one
// observer, in order, so that the kept list's journal is the same sequence of
// changes the rows went through.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesmora {

// The six texts the status column can hold.
enum class LinkStatus : std::uint8_t {
    None,
    Connecting,
    Success,
    Failed,
    FailedReady,
    FailedTimeout
};

// "", "正在连接", "成功", "失败", "失败(就绪)", "失败(超时)".
std::string_view StatusText(LinkStatus status);

// A read-only view of one row; valid until the list is next changed by an add
// or a clear.
struct LinkEntry {
    std::string_view name;
    std::string_view address;
    std::string_view key;  // empty when the row has none
    LinkStatus status = LinkStatus::None;
    bool ticked = false;
};

// The popup's four tick commands, as the observer hears of them.
enum class TickCommand : std::uint8_t { All, None, Invert, FailedOnly };

namespace detail {

struct LinkRow {
    const char* text;  // address, followed by the name when it is no slice of it
    std::uint32_t addrLen;
    std::uint32_t nameOff;  // from text
    std::uint32_t nameLen;
    LinkStatus status;
    std::uint8_t flags;
    // The status the row had when last nothing was in progress on it: the
    // batch run's "正在连接" is shown but not settled, so a row watched when
    // the process ended comes back as it was before it was handed over.
    LinkStatus settled;
};

struct TextBlock {
    std::shared_ptr<char[]> data;
    std::size_t size = 0;
};

// A keyed row's place in the key index; kept in chunks beside the rows'.
struct KeyLink {
    std::uint32_t tag;
    std::uint32_t
        next;  // the next row of the bucket + 1, 0 at its end, kUnindexed for a row without key
};
inline constexpr std::uint32_t kUnindexed = 0xFFFFFFFFu;

enum : std::uint8_t {
    kTicked = 1,
    kKeyIsAddress = 2,  // key equal to the address: stored once
    kKeyStored = 4,     // key kept apart, by row number
};

// A row's texts, for the list and its snapshots alike. A key kept apart is
// found by the row's number.
using SeparateKeys = std::unordered_map<std::uint32_t, std::string_view>;
inline std::string_view RowName(const LinkRow& r) { return {r.text + r.nameOff, r.nameLen}; }
inline std::string_view RowAddress(const LinkRow& r) { return {r.text, r.addrLen}; }
inline std::string_view RowKey(const LinkRow& r, const SeparateKeys& keys, std::size_t index) {
    if (r.flags & kKeyIsAddress) return RowAddress(r);
    if (r.flags & kKeyStored) return keys.at(static_cast<std::uint32_t>(index));
    return {};
}

// Rows live in fixed chunks: no reallocation peak and little slack when the
// list grows to millions.
inline constexpr std::size_t kChunkShift = 14;
inline constexpr std::size_t kChunkRows = std::size_t{1} << kChunkShift;

}  // namespace detail

// Told of every change of a list, after it is made, in the order made.
// Positions are row indexes from 0. None of these may throw: a change that
// has happened cannot be taken back because its observer failed.
class LinkListObserver {
  public:
    virtual void RowAdded(std::size_t index) noexcept = 0;
    virtual void RowsCleared() noexcept = 0;
    // The settled status of a row changed (never to "正在连接").
    virtual void StatusSettled(std::size_t index) noexcept = 0;
    virtual void TickChanged(std::size_t index) noexcept = 0;
    virtual void TicksChanged(TickCommand command) noexcept = 0;
    // positions: ascending, as the rows stood before the removal.
    virtual void RowsRemoved(const std::vector<std::uint32_t>& positions) noexcept = 0;
    // positions: ascending, where the rows stand now.
    virtual void RowsRestored(const std::vector<std::uint32_t>& positions) noexcept = 0;
    // Every row replaced by rows from elsewhere (undo of a replacement).
    virtual void RowsReplaced() noexcept = 0;
    // The same rows in a new order (a sort, a move, the undo of one): order[i]
    // is where the row now at i stood before; a permutation of every row,
    // never the identity. Ticks, statuses and keys went with their rows.
    virtual void RowsReordered(const std::vector<std::uint32_t>& order) noexcept = 0;
    // Many rows' ticks set at once from elsewhere (SetTicks: the undo of a
    // tick command, the 选择链接 window's buttons): the rows' ticks are to be
    // read anew. Few changed rows are told as TickChanged instead.
    virtual void TicksRestored() noexcept { RowsReplaced(); }
    // Every row taken out at once by TakeAll, for undo to bring back (a
    // replacement, 清空列表): to an observer that does not keep them, a clear.
    virtual void AllRowsTaken() noexcept { RowsCleared(); }

  protected:
    ~LinkListObserver() = default;
};

class LinkList;

// The rows of a list as they were when it was taken, unchanged by what the
// list does afterwards; safe to read on another thread while the list goes
// on changing on its own.
class LinkListSnapshot {
  public:
    LinkListSnapshot() = default;
    std::size_t Count() const { return count_; }
    std::string_view Name(std::size_t index) const;
    std::string_view Address(std::size_t index) const;
    std::string_view Key(std::size_t index) const;
    bool Ticked(std::size_t index) const;
    LinkStatus SettledStatus(std::size_t index) const { return At(index).settled; }

  private:
    friend class LinkList;
    const detail::LinkRow& At(std::size_t i) const;
    std::vector<std::shared_ptr<detail::LinkRow[]>> chunks_;
    std::size_t count_ = 0;
    std::vector<detail::TextBlock> blocks_;
    detail::SeparateKeys separateKeys_;
};

// Rows taken out of a list by RemoveRows, with their places: what undo puts
// back. They hold their own text.
class RemovedRows {
  public:
    RemovedRows() = default;
    RemovedRows(RemovedRows&&) noexcept = default;
    RemovedRows& operator=(RemovedRows&&) noexcept = default;
    std::size_t Count() const { return positions_.size(); }
    // Ascending, as the rows stood before the removal.
    const std::vector<std::uint32_t>& Positions() const { return positions_; }

  private:
    friend class LinkList;
    std::vector<std::uint32_t> positions_;
    std::vector<detail::LinkRow> rows_;
    std::vector<std::uint32_t> tags_;  // each row's key tag (0 without a key)
    std::vector<std::pair<std::uint32_t, std::string_view>> keys_;  // keys stored apart
    std::vector<detail::TextBlock> blocks_;
};

class LinkList {
  public:
    LinkList() = default;
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;

    // Appends one unticked row with an empty status. A non-empty key that
    // another row already has, or a row too large to index, is refused and
    // nothing is added; the header count is refreshed either way. Returns
    // whether the row was added (callers that follow the house rule ignore it).
    bool AddLinkEntry(std::string_view name, std::string_view address, std::string_view key);

    // Removes every row and sets the header to "名称(0)".
    void ClearLinkList();

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

    // Rows are indexed from 0 here; the window numbers them from 1.
    LinkEntry Row(std::size_t index) const;
    std::string_view Name(std::size_t index) const;
    std::string_view Address(std::size_t index) const;
    std::string_view Key(std::size_t index) const;
    LinkStatus Status(std::size_t index) const { return At(index).status; }
    // The status without a hand-over in progress: "正在连接" is never one.
    LinkStatus SettledStatus(std::size_t index) const { return At(index).settled; }
    bool Ticked(std::size_t index) const { return (At(index).flags & kTicked) != 0; }

    void SetStatus(std::size_t index, LinkStatus status);
    void SetTicked(std::size_t index, bool ticked);

    // The three tick commands of the popup menu.
    void TickAll();
    void TickNone();
    void InvertTicks();
    // 只选失败项: ticks exactly the rows whose status begins with "失败"
    // ("失败", "失败(就绪)" and "失败(超时)") and unticks all others, so that 下载 tries
    // the failed rows again. The settled status counts: a row with the player
    // right now is judged by how it stood before.
    void TickFailedOnly();

    // Every row's tick, a bit each (row i is bit i % 64 of word i / 64).
    std::vector<std::uint64_t> TickBits() const;
    // The rows' ticks set from bits as TickBits gives them; rows past the
    // bits keep theirs. Returns how many rows changed. Up to kFewTicks
    // changed rows are told one by one (TickChanged), more as one
    // TicksRestored.
    static constexpr std::size_t kFewTicks = 256;
    std::size_t SetTicks(const std::vector<std::uint64_t>& bits);

    // Takes out the rows at the given positions (any order; repeats and
    // positions past the end are ignored) and returns them with their places.
    // Nothing changes when memory runs out part-way.
    RemovedRows RemoveRows(std::vector<std::uint32_t> positions);
    // Puts rows taken by RemoveRows back at their places, with their ticks,
    // statuses and keys; a key another row has taken meanwhile is dropped
    // from the row coming back, which is listed all the same.
    void RestoreRows(RemovedRows&& rows);
    // The rows of another list put in at the given places (ascending, each
    // where the row stands afterwards), as a kept list's journal inserts
    // them; false, and nothing changes, when the places do not fit.
    bool InsertRows(const std::vector<std::uint32_t>& positions, LinkList& rows);
    // Every row moved into a new list, this one left empty with the header
    // "名称(0)": a replacement that undo can take back whole.
    std::unique_ptr<LinkList> TakeAll();
    // The rows of a list taken by TakeAll made this list's rows again; the
    // rows it had go into the list given, which the caller then drops.
    void PutBack(LinkList& rows);

    // A row for Rearrange that is not one of the list's own yet.
    struct NewRow {
        std::string_view name, address, key;
        bool ticked = false;
        LinkStatus settled = LinkStatus::None;
    };
    // The rows made anew in the order given, in one pass, as a kept list's
    // file is put back: an entry below Count() is the list's own row of that
    // number, kept as it is (its text is not copied); Count() + j is added[j],
    // its text copied in. Rows not named are dropped (their text stays until
    // the list is cleared). Each row named once, and no key twice: the caller
    // makes sure. No observer is told. Nothing changes if memory runs out.
    void Rearrange(const std::vector<std::uint32_t>& order, const std::vector<NewRow>& added);

    // The rows as they are now, for reading on another thread.
    LinkListSnapshot Snapshot() const;

    // Row index holding this non-empty key, or -1.
    std::ptrdiff_t FindKey(std::string_view key) const;

    // "名称" until the first add or clear, then "名称(" + count + ")".
    std::string HeaderText() const;

    // Bytes held by the model (rows, text arena, key index), for the benchmark
    // and the compactness test.
    std::size_t MemoryUsage() const;

    // Bumped by every clear and every replacement (TakeAll, PutBack), so a
    // long-running reader of the list (the batch run, a paused import) can
    // tell that the rows it knew are gone.
    std::uint64_t Generation() const { return generation_; }
    // Bumped by every change of which rows stand where (rows added, removed,
    // put back, reordered, replaced), not by ticks or statuses: a reader of
    // the names and addresses (the 选择链接 window's count) knows when to
    // look again.
    std::uint64_t Revision() const { return revision_; }

    // The one observer of changes, or none.
    void SetObserver(LinkListObserver* observer) { observer_ = observer; }

    // The rows put in a new order: order[i] is the position of the row that
    // is to stand at i (ListOrder.h makes them). Each row takes its tick,
    // status and key along; no text is copied. False, and nothing changes,
    // when order is no permutation of the rows; the identity changes nothing
    // and is not told. Nothing changes when memory runs out part-way.
    bool ApplyOrder(const std::vector<std::uint32_t>& order);

  private:
    using RowRec = detail::LinkRow;
    using KeyLink = detail::KeyLink;
    static constexpr std::uint8_t kTicked = detail::kTicked;
    static constexpr std::uint8_t kKeyIsAddress = detail::kKeyIsAddress;
    static constexpr std::uint8_t kKeyStored = detail::kKeyStored;
    static constexpr std::size_t kChunkShift = detail::kChunkShift;
    static constexpr std::size_t kChunkRows = detail::kChunkRows;
    static constexpr std::uint32_t kUnindexed = detail::kUnindexed;
    const RowRec& At(std::size_t i) const {
        return chunks_[i >> kChunkShift][i & (kChunkRows - 1)];
    }
    // A row to change: its chunk is first made this list's own if a snapshot
    // still reads it.
    RowRec& Mut(std::size_t i) {
        Own(i >> kChunkShift);
        return chunks_[i >> kChunkShift][i & (kChunkRows - 1)];
    }
    void Own(std::size_t chunk);
    template <typename F>
    void ForEachRow(F f) {
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            Own(c);
            RowRec* rows = chunks_[c].get();
            const std::size_t n = std::min(kChunkRows, count_ - (c << kChunkShift));
            for (std::size_t i = 0; i < n; ++i) f(rows[i]);
        }
    }

    const char* Store(std::string_view a, std::string_view b);
    // A row's record with its text stored: the name kept as a slice of the
    // address where it is one. key: where a key kept apart was stored.
    RowRec MakeRecord(std::string_view name, std::string_view address, std::string_view key,
                      std::string_view& storedKey);
    std::uint64_t HashKey(std::string_view key) const;
    KeyLink& Link(std::size_t i) { return keyLinks_[i >> kChunkShift][i & (kChunkRows - 1)]; }
    const KeyLink& Link(std::size_t i) const {
        return keyLinks_[i >> kChunkShift][i & (kChunkRows - 1)];
    }
    // The tag of a keyed row, 0 for a row without a key.
    std::uint32_t TagOf(std::size_t i) const;
    std::ptrdiff_t FindKey(std::string_view key, std::uint32_t tag) const;
    void IndexKey(std::uint32_t row, std::uint32_t tag);
    void GrowIndex();
    // The rows' storage alone, without the observer, the header state and
    // the generation.
    void SwapRows(LinkList& other) noexcept;
    // Builds the rows anew from the current ones and the given ones merged at
    // their places, then takes the result; nothing changes if memory runs out.
    void Merge(RemovedRows&& incoming);
    // Takes rows made anew (RowBuilder, in the source file) as the list's own.
    template <typename Built>
    void Adopt(Built& built) noexcept;

    std::vector<std::shared_ptr<RowRec[]>> chunks_;
    std::size_t count_ = 0;
    // A chunk of links for each chunk of rows; a chunk of rows without keys
    // (a link file's) has none.
    std::vector<std::unique_ptr<KeyLink[]>> keyLinks_;
    std::size_t keyLinkChunks_ = 0;
    std::vector<detail::TextBlock> blocks_;  // the last one is filled by Store
    std::size_t blockBytes_ = 0;             // total size of blocks_
    char* cursor_ = nullptr;                 // free space in the last block
    std::size_t left_ = 0;
    std::vector<std::uint32_t> buckets_;  // the first row of each chain + 1, 0 for none
    std::size_t keyed_ = 0;
    detail::SeparateKeys separateKeys_;
    bool headerTouched_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t revision_ = 0;
    LinkListObserver* observer_ = nullptr;
};

}  // namespace tesmora
