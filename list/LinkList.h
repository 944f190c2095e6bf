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
#pragma once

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
    bool Ticked(std::size_t index) const { return (At(index).flags & kTicked) != 0; }

    void SetStatus(std::size_t index, LinkStatus status) { At(index).status = status; }
    void SetTicked(std::size_t index, bool ticked);

    // The three tick commands of the popup menu.
    void TickAll();
    void TickNone();
    void InvertTicks();
    // 只选失败项: ticks exactly the rows whose status begins with "失败"
    // ("失败", "失败(就绪)" and "失败(超时)") and unticks all others, so that 下载 tries
    // the failed rows again.
    void TickFailedOnly();

    // Row index holding this non-empty key, or -1.
    std::ptrdiff_t FindKey(std::string_view key) const;

    // "名称" until the first add or clear, then "名称(" + count + ")".
    std::string HeaderText() const;

    // Bytes held by the model (rows, text arena, key index), for the benchmark
    // and the compactness test.
    std::size_t MemoryUsage() const;

    // Bumped by every clear, so a long-running reader of the list (the batch
    // run, a paused import) can tell that the rows it knew are gone.
    std::uint64_t Generation() const { return generation_; }

  private:
    enum : std::uint8_t {
        kTicked = 1,
        kKeyIsAddress = 2,  // key equal to the address: stored once
        kKeyStored = 4,     // key kept in separateKeys_
    };

    struct RowRec {
        const char* text;  // address, followed by the name when it is no slice of it
        std::uint32_t addrLen;
        std::uint32_t nameOff;  // from text
        std::uint32_t nameLen;
        LinkStatus status;
        std::uint8_t flags;
    };

    // Rows live in fixed chunks: no reallocation peak and little slack when
    // the list grows to millions.
    static constexpr std::size_t kChunkShift = 14;
    static constexpr std::size_t kChunkRows = std::size_t{1} << kChunkShift;
    RowRec& At(std::size_t i) { return chunks_[i >> kChunkShift][i & (kChunkRows - 1)]; }
    const RowRec& At(std::size_t i) const {
        return chunks_[i >> kChunkShift][i & (kChunkRows - 1)];
    }
    template <typename F>
    void ForEachRow(F f) {
        for (std::size_t i = 0; i < count_; ++i) f(At(i));
    }

    const char* Store(std::string_view a, std::string_view b);
    std::uint64_t HashKey(std::string_view key) const;
    // A keyed row's place in the key index; kept in chunks beside the rows'.
    struct KeyLink {
        std::uint32_t tag;
        std::uint32_t
            next;  // the next row of the bucket + 1, 0 at its end, kUnindexed for a row without key
    };
    static constexpr std::uint32_t kUnindexed = 0xFFFFFFFFu;
    KeyLink& Link(std::size_t i) { return keyLinks_[i >> kChunkShift][i & (kChunkRows - 1)]; }
    const KeyLink& Link(std::size_t i) const {
        return keyLinks_[i >> kChunkShift][i & (kChunkRows - 1)];
    }
    std::ptrdiff_t FindKey(std::string_view key, std::uint32_t tag) const;
    void IndexKey(std::uint32_t row, std::uint32_t tag);
    void GrowIndex();

    std::vector<std::unique_ptr<RowRec[]>> chunks_;
    std::size_t count_ = 0;
    // A chunk of links for each chunk of rows; a chunk of rows without keys
    // (a link file's) has none.
    std::vector<std::unique_ptr<KeyLink[]>> keyLinks_;
    std::size_t keyLinkChunks_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockBytes_ = 0;  // total size of blocks_
    char* cursor_ = nullptr;      // free space in the last block
    std::size_t left_ = 0;
    std::vector<std::uint32_t> buckets_;  // the first row of each chain + 1, 0 for none
    std::size_t keyed_ = 0;
    std::unordered_map<std::uint32_t, std::string_view> separateKeys_;
    bool headerTouched_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace tesmora
