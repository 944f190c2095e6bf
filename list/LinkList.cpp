#include "list/LinkList.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tesmora {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::uint64_t kMaxField = std::numeric_limits<std::uint32_t>::max();

// Room for one more element, so that the push_back that follows cannot fail.
template <typename Vector>
void ReserveOneMore(Vector& v) {
    if (v.size() == v.capacity()) v.reserve(v.size() < 8 ? 8 : v.size() * 2);
}

}  // namespace

std::string_view StatusText(LinkStatus status) {
    switch (status) {
        case LinkStatus::None:
            return "";
        case LinkStatus::Connecting:
            return "正在连接";
        case LinkStatus::Success:
            return "成功";
        case LinkStatus::Failed:
            return "失败";
        case LinkStatus::FailedReady:
            return "失败(就绪)";
        case LinkStatus::FailedTimeout:
            return "失败(超时)";
    }
    return "";
}

// Copies a and b next to each other into the arena. Rows are never freed one
// by one, so a bump allocator over 1 MiB blocks is all that is needed; a text
// larger than a block gets a block of its own. Growing by blocks rather than by
// reallocating one buffer keeps the peak at the live size.
const char* LinkList::Store(std::string_view a, std::string_view b) {
    const std::size_t need = a.size() + b.size();
    if (need > left_) {
        const std::size_t size = std::max(need, kBlockSize);
        ReserveOneMore(blocks_);
        if (need >= kBlockSize / 4) {
            // A big text gets its own block, inserted before the current one so
            // the free space of the current block is not wasted.
            detail::TextBlock block{std::shared_ptr<char[]>(new char[need == 0 ? 1 : need]), need};
            char* p = block.data.get();
            blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
            blockBytes_ += need;
            std::memcpy(p, a.data(), a.size());
            if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
            return p;
        }
        blocks_.push_back(detail::TextBlock{std::shared_ptr<char[]>(new char[size]), size});
        blockBytes_ += size;
        cursor_ = blocks_.back().data.get();
        left_ = size;
    }
    char* p = cursor_;
    if (!a.empty()) std::memcpy(p, a.data(), a.size());
    if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
    cursor_ += need;
    left_ -= need;
    return p;
}

std::uint64_t LinkList::HashKey(std::string_view key) const {
    // FNV-1a over 8-byte words with a final mix: keys are links of a few dozen
    // bytes, so this is cheap and spreads well enough for linear probing.
    std::uint64_t h = 1469598103934665603ull ^ key.size();
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, key.data() + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < key.size(); ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 1099511628211ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

void LinkList::IndexKey(std::uint32_t row, std::uint32_t tag) {
    KeyLink& link = Link(row);
    std::uint32_t& head = buckets_[tag & (buckets_.size() - 1)];
    link.tag = tag;
    link.next = head;
    head = row + 1;
}

// Every row's bucket follows from its tag alone, so the table doubles by
// walking the rows in order: no key is read or hashed again. The larger table
// is made before the old one goes: where it cannot be had (a 32-bit process
// whose address space is full), the index stays as it was.
void LinkList::GrowIndex() {
    const std::size_t size = buckets_.empty() ? 64 : buckets_.size() * 2;
    std::vector<std::uint32_t> grown(size, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t c = 0; c < keyLinks_.size(); ++c) {
        KeyLink* links = keyLinks_[c].get();
        if (!links) continue;
        const std::size_t rows = std::min(kChunkRows, count_ - (c << kChunkShift));
        for (std::size_t i = 0; i < rows; ++i) {
            if (links[i].next == kUnindexed) continue;
            std::uint32_t& head = grown[links[i].tag & mask];
            links[i].next = head;
            head = static_cast<std::uint32_t>((c << kChunkShift) + i + 1);
        }
    }
    buckets_.swap(grown);
}

std::ptrdiff_t LinkList::FindKey(std::string_view key, std::uint32_t tag) const {
    for (std::uint32_t entry = buckets_[tag & (buckets_.size() - 1)]; entry != 0;) {
        const std::uint32_t row = entry - 1;
        const KeyLink& link = Link(row);
        // The row's text is read only when the tags agree, which for a key
        // that is not there almost never happens.
        if (link.tag == tag && Key(row) == key) return row;
        entry = link.next;
    }
    return -1;
}

std::ptrdiff_t LinkList::FindKey(std::string_view key) const {
    if (key.empty() || buckets_.empty()) return -1;
    return FindKey(key, static_cast<std::uint32_t>(HashKey(key)));
}

LinkList::RowRec LinkList::MakeRecord(std::string_view name, std::string_view address,
                                      std::string_view key, std::string_view& storedKey) {
    // Where the name is a piece of the address (always so for link files,
    // whose name is the third field, and for converted links, whose name sits
    // before the closing "|"), keep only its place.
    std::size_t nameOff = std::string_view::npos;
    if (name.empty()) {
        nameOff = 0;
    } else if (name.data() >= address.data() &&
               name.data() + name.size() <= address.data() + address.size()) {
        nameOff = static_cast<std::size_t>(name.data() - address.data());
    } else if (address.size() > name.size() && address.back() == '|' &&
               address.substr(address.size() - 1 - name.size(), name.size()) == name) {
        nameOff = address.size() - 1 - name.size();
    }
    const bool nameInside = nameOff != std::string_view::npos;
    RowRec row{};
    row.text = Store(address, nameInside ? std::string_view{} : name);
    row.addrLen = static_cast<std::uint32_t>(address.size());
    row.nameOff = static_cast<std::uint32_t>(nameInside ? nameOff : address.size());
    row.nameLen = static_cast<std::uint32_t>(name.size());
    row.status = LinkStatus::None;
    row.settled = LinkStatus::None;
    row.flags = 0;
    if (!key.empty()) {
        if (key == address) {
            row.flags |= kKeyIsAddress;
        } else {
            row.flags |= kKeyStored;
            storedKey = std::string_view(Store(key, {}), key.size());
        }
    }
    return row;
}

bool LinkList::AddLinkEntry(std::string_view name, std::string_view address, std::string_view key) {
    // The header is rewritten whether or not the row goes in.
    headerTouched_ = true;
    if (address.size() > kMaxField || name.size() > kMaxField || key.size() > kMaxField ||
        count_ >= kMaxField - 1) {
        return false;
    }
    std::uint32_t tag = 0;
    if (!key.empty()) {
        tag = static_cast<std::uint32_t>(HashKey(key));
        if (!buckets_.empty() && FindKey(key, tag) >= 0) return false;
    }

    // Whatever can fail for want of memory comes first; the row is counted
    // and indexed only when nothing more can fail, so that a row goes in
    // whole or not at all and the list stays as it was.
    const std::uint32_t index = static_cast<std::uint32_t>(count_);
    const bool newChunk = (count_ & (kChunkRows - 1)) == 0;
    std::shared_ptr<RowRec[]> chunk;
    if (newChunk) {
        chunk.reset(new RowRec[kChunkRows]);
        ReserveOneMore(chunks_);
        ReserveOneMore(keyLinks_);
    } else {
        // The last chunk may still be read by a snapshot.
        Own(index >> kChunkShift);
    }
    std::unique_ptr<KeyLink[]> links;
    if (!key.empty() && (newChunk || !keyLinks_[index >> kChunkShift])) {
        // Rows of the chunk without a key (before this one or after it)
        // stay out of the chains.
        links.reset(new KeyLink[kChunkRows]);
        for (std::size_t i = 0; i < kChunkRows; ++i) links[i] = KeyLink{0, kUnindexed};
    }
    // At most one key a bucket on average, so most lookups of a new key read
    // one bucket and at most one link.
    if (!key.empty() && keyed_ + 1 > buckets_.size()) GrowIndex();

    std::string_view storedKey;
    const RowRec row = MakeRecord(name, address, key, storedKey);
    // The last step that can fail.
    if (row.flags & kKeyStored) separateKeys_.insert_or_assign(index, storedKey);

    if (newChunk) {
        chunks_.push_back(std::move(chunk));
        keyLinks_.emplace_back();  // made with the chunk's first keyed row
    }
    if (links) {
        keyLinks_[index >> kChunkShift] = std::move(links);
        ++keyLinkChunks_;
    }
    chunks_[index >> kChunkShift][index & (kChunkRows - 1)] = row;
    ++count_;
    if (!key.empty()) {
        IndexKey(index, tag);
        ++keyed_;
    }
    ++revision_;
    if (observer_) observer_->RowAdded(index);
    return true;
}

void LinkList::ClearLinkList() {
    headerTouched_ = true;
    ++generation_;
    chunks_.clear();
    chunks_.shrink_to_fit();
    keyLinks_.clear();
    keyLinks_.shrink_to_fit();
    keyLinkChunks_ = 0;
    count_ = 0;
    blocks_.clear();
    blocks_.shrink_to_fit();
    blockBytes_ = 0;
    cursor_ = nullptr;
    left_ = 0;
    std::vector<std::uint32_t>().swap(buckets_);
    keyed_ = 0;
    separateKeys_.clear();
    ++revision_;
    if (observer_) observer_->RowsCleared();
}

void LinkList::Own(std::size_t chunk) {
    if (chunks_[chunk].use_count() > 1) {
        // A snapshot reads this chunk: the list goes on with a copy. Only
        // the rows counted so far are copied; the rest are written before
        // they are read.
        std::shared_ptr<RowRec[]> copy(new RowRec[kChunkRows]);
        const std::size_t base = chunk << kChunkShift;
        const std::size_t rows = count_ > base ? std::min(kChunkRows, count_ - base) : 0;
        std::copy(chunks_[chunk].get(), chunks_[chunk].get() + rows, copy.get());
        chunks_[chunk] = std::move(copy);
    } else {
        // The last snapshot may have let go of it on the writer's thread just
        // now: its reads come before this list's writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
}

LinkEntry LinkList::Row(std::size_t index) const {
    const auto& r = At(index);
    return LinkEntry{Name(index), Address(index), Key(index), r.status, (r.flags & kTicked) != 0};
}

std::string_view LinkList::Name(std::size_t index) const { return detail::RowName(At(index)); }

std::string_view LinkList::Address(std::size_t index) const {
    return detail::RowAddress(At(index));
}

std::string_view LinkList::Key(std::size_t index) const {
    return detail::RowKey(At(index), separateKeys_, index);
}

std::uint32_t LinkList::TagOf(std::size_t index) const {
    return (At(index).flags & (kKeyIsAddress | kKeyStored)) ? Link(index).tag : 0;
}

void LinkList::SetStatus(std::size_t index, LinkStatus status) {
    RowRec& r = Mut(index);
    r.status = status;
    if (status != LinkStatus::Connecting && r.settled != status) {
        r.settled = status;
        if (observer_) observer_->StatusSettled(index);
    }
}

void LinkList::SetTicked(std::size_t index, bool ticked) {
    if (Ticked(index) == ticked) return;
    auto& flags = Mut(index).flags;
    flags = ticked ? (flags | kTicked) : (flags & ~kTicked);
    if (observer_) observer_->TickChanged(index);
}

void LinkList::TickAll() {
    if (count_ == 0) return;
    ForEachRow([](RowRec& r) { r.flags |= kTicked; });
    if (observer_) observer_->TicksChanged(TickCommand::All);
}

void LinkList::TickNone() {
    if (count_ == 0) return;
    ForEachRow([](RowRec& r) { r.flags &= ~kTicked; });
    if (observer_) observer_->TicksChanged(TickCommand::None);
}

void LinkList::InvertTicks() {
    if (count_ == 0) return;
    ForEachRow([](RowRec& r) { r.flags ^= kTicked; });
    if (observer_) observer_->TicksChanged(TickCommand::Invert);
}

void LinkList::TickFailedOnly() {
    if (count_ == 0) return;
    ForEachRow([](RowRec& r) {
        const bool failed = StatusText(r.settled).starts_with("失败");
        r.flags = failed ? (r.flags | kTicked) : (r.flags & ~kTicked);
    });
    if (observer_) observer_->TicksChanged(TickCommand::FailedOnly);
}

std::vector<std::uint64_t> LinkList::TickBits() const {
    std::vector<std::uint64_t> bits((count_ + 63) / 64, 0);
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const RowRec* rows = chunks_[c].get();
        const std::size_t base = c << kChunkShift;
        const std::size_t n = std::min(kChunkRows, count_ - base);
        for (std::size_t i = 0; i < n; ++i)
            if (rows[i].flags & kTicked)
                bits[(base + i) >> 6] |= std::uint64_t{1} << ((base + i) & 63);
    }
    return bits;
}

std::size_t LinkList::SetTicks(const std::vector<std::uint64_t>& bits) {
    const std::size_t rows = std::min(count_, bits.size() * 64);
    const std::vector<std::uint64_t> before = TickBits();
    // The rows that change, found a word at a time: a step of a million rows
    // usually changes a few, and a chunk no row of which changes is not made
    // the list's own (a snapshot may still read it).
    std::size_t changed = 0;
    const std::size_t words = (rows + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t diff = before[w] ^ bits[w];
        if (w == words - 1 && rows % 64) diff &= (std::uint64_t{1} << (rows % 64)) - 1;
        changed += static_cast<std::size_t>(__builtin_popcountll(diff));
    }
    if (changed == 0) return 0;
    std::vector<std::uint32_t> few;
    if (changed <= kFewTicks) few.reserve(changed);
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t diff = before[w] ^ bits[w];
        if (w == words - 1 && rows % 64) diff &= (std::uint64_t{1} << (rows % 64)) - 1;
        for (; diff; diff &= diff - 1) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(diff));
            Mut(i).flags ^= kTicked;
            if (changed <= kFewTicks) few.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (observer_) {
        if (changed <= kFewTicks) {
            for (const std::uint32_t i : few) observer_->TickChanged(i);
        } else {
            observer_->TicksRestored();
        }
    }
    return changed;
}

namespace {

// Rows, key links and the key index made anew, beside the list, from rows
// given one at a time in their new order; the list takes them only once all
// are in, so that memory running out part-way changes nothing.
struct RowBuilder {
    using RowRec = detail::LinkRow;
    using Link = detail::KeyLink;
    static constexpr std::size_t chunkRows = detail::kChunkRows;
    static constexpr std::size_t chunkShift = detail::kChunkShift;
    std::vector<std::shared_ptr<RowRec[]>> chunks;
    std::vector<std::unique_ptr<Link[]>> links;
    std::size_t linkChunks = 0;
    std::vector<std::uint32_t> buckets;
    std::size_t keyed = 0;
    std::unordered_map<std::uint32_t, std::string_view> separateKeys;
    std::size_t count = 0;

    RowBuilder(std::size_t rows, std::size_t keyedAtMost) {
        chunks.resize((rows + chunkRows - 1) >> chunkShift);
        for (auto& c : chunks) c.reset(new RowRec[chunkRows]);
        links.resize(chunks.size());
        if (keyedAtMost > 0) {
            std::size_t size = 64;
            while (size < keyedAtMost) size *= 2;
            buckets.assign(size, 0);
        }
    }
    // hasKey: the row's key flags are set; key: its key when stored apart.
    void Push(const RowRec& row, bool hasKey, std::uint32_t tag, std::string_view key) {
        const std::size_t c = count >> chunkShift, i = count & (chunkRows - 1);
        if (hasKey) {
            if (!links[c]) {
                links[c].reset(new Link[chunkRows]);
                for (std::size_t k = 0; k < chunkRows; ++k)
                    links[c][k] = Link{0, detail::kUnindexed};
                ++linkChunks;
            }
            if (!key.empty()) separateKeys.emplace(static_cast<std::uint32_t>(count), key);
            std::uint32_t& head = buckets[tag & (buckets.size() - 1)];
            links[c][i] = Link{tag, head};
            head = static_cast<std::uint32_t>(count + 1);
            ++keyed;
        }
        chunks[c][i] = row;
        ++count;
    }
};

}  // namespace

template <typename Built>
void LinkList::Adopt(Built& built) noexcept {
    chunks_.swap(built.chunks);
    keyLinks_.swap(built.links);
    keyLinkChunks_ = built.linkChunks;
    buckets_.swap(built.buckets);
    keyed_ = built.keyed;
    separateKeys_.swap(built.separateKeys);
    count_ = built.count;
}

RemovedRows LinkList::RemoveRows(std::vector<std::uint32_t> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    while (!positions.empty() && positions.back() >= count_) positions.pop_back();
    RemovedRows out;
    if (positions.empty()) return out;
    out.rows_.reserve(positions.size());
    out.tags_.reserve(positions.size());
    out.blocks_ = blocks_;
    RowBuilder built(count_ - positions.size(), keyed_);
    std::size_t next = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const RowRec& r = At(i);
        const bool keyed = (r.flags & (kKeyIsAddress | kKeyStored)) != 0;
        const std::uint32_t tag = keyed ? Link(i).tag : 0;
        const std::string_view key =
            (r.flags & kKeyStored) ? separateKeys_.at(static_cast<std::uint32_t>(i)) : "";
        if (next < positions.size() && positions[next] == i) {
            if (!key.empty()) out.keys_.emplace_back(static_cast<std::uint32_t>(next), key);
            out.rows_.push_back(r);
            out.tags_.push_back(tag);
            ++next;
        } else {
            built.Push(r, keyed, tag, key);
        }
    }
    out.positions_ = std::move(positions);
    Adopt(built);
    ++revision_;
    if (observer_) observer_->RowsRemoved(out.positions_);
    return out;
}

void LinkList::Merge(RemovedRows&& incoming) {
    const std::size_t k = incoming.rows_.size();
    // A key that a row of the list has taken since the rows went stays with
    // that row: the row coming back is listed without it.
    std::size_t nextKey = 0;
    std::vector<std::string_view> keys(k);
    std::size_t incomingKeyed = 0;
    for (std::size_t j = 0; j < k; ++j) {
        RowRec& r = incoming.rows_[j];
        if (r.flags & kKeyStored) {
            while (nextKey < incoming.keys_.size() && incoming.keys_[nextKey].first < j) ++nextKey;
            if (nextKey < incoming.keys_.size() && incoming.keys_[nextKey].first == j)
                keys[j] = incoming.keys_[nextKey].second;
        }
        const std::string_view key =
            (r.flags & kKeyIsAddress) ? std::string_view(r.text, r.addrLen) : keys[j];
        if (!(r.flags & (kKeyIsAddress | kKeyStored))) continue;
        if (key.empty() || (!buckets_.empty() && FindKey(key, incoming.tags_[j]) >= 0)) {
            r.flags &= ~(kKeyIsAddress | kKeyStored);
            keys[j] = {};
            continue;
        }
        ++incomingKeyed;
    }
    // The text of the rows coming back joins the list's blocks, before the
    // one being filled.
    std::vector<detail::TextBlock> blocks = blocks_;
    std::size_t blockBytes = blockBytes_;
    {
        std::unordered_map<const char*, bool> have;
        for (const auto& b : blocks_) have.emplace(b.data.get(), true);
        for (auto& b : incoming.blocks_) {
            if (have.count(b.data.get())) continue;
            blocks.insert(blocks.end() - (blocks.empty() ? 0 : 1), b);
            blockBytes += b.size;
        }
    }
    const std::size_t total = count_ + k;
    RowBuilder built(total, keyed_ + incomingKeyed);
    std::vector<std::uint32_t> placed;
    placed.reserve(k);
    std::size_t i = 0, j = 0;
    for (std::size_t at = 0; at < total; ++at) {
        if (j < k && (incoming.positions_[j] <= at || i >= count_)) {
            const RowRec& r = incoming.rows_[j];
            built.Push(r, (r.flags & (kKeyIsAddress | kKeyStored)) != 0, incoming.tags_[j],
                       keys[j]);
            placed.push_back(static_cast<std::uint32_t>(at));
            ++j;
        } else {
            const RowRec& r = At(i);
            const bool keyed = (r.flags & (kKeyIsAddress | kKeyStored)) != 0;
            built.Push(r, keyed, keyed ? Link(i).tag : 0,
                       (r.flags & kKeyStored) ? separateKeys_.at(static_cast<std::uint32_t>(i))
                                              : std::string_view());
            ++i;
        }
    }
    Adopt(built);
    if (blocks.size() != blocks_.size()) {
        // The block being filled stays the last one.
        blocks_.swap(blocks);
        blockBytes_ = blockBytes;
    }
    incoming.positions_.swap(placed);
}

void LinkList::RestoreRows(RemovedRows&& rows) {
    if (rows.rows_.empty()) return;
    headerTouched_ = true;
    Merge(std::move(rows));
    ++revision_;
    if (observer_) observer_->RowsRestored(rows.positions_);
}

bool LinkList::InsertRows(const std::vector<std::uint32_t>& positions, LinkList& rows) {
    if (positions.size() != rows.Count()) return false;
    for (std::size_t j = 0; j < positions.size(); ++j) {
        if (positions[j] >= count_ + positions.size()) return false;
        if (j > 0 && positions[j] <= positions[j - 1]) return false;
    }
    if (positions.empty()) return true;
    RemovedRows incoming;
    incoming.positions_ = positions;
    incoming.rows_.reserve(rows.Count());
    incoming.tags_.reserve(rows.Count());
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        incoming.rows_.push_back(rows.At(i));
        incoming.tags_.push_back(rows.TagOf(i));
        if (rows.At(i).flags & kKeyStored)
            incoming.keys_.emplace_back(static_cast<std::uint32_t>(i),
                                        rows.separateKeys_.at(static_cast<std::uint32_t>(i)));
    }
    incoming.blocks_ = rows.blocks_;
    headerTouched_ = true;
    Merge(std::move(incoming));
    ++revision_;
    if (observer_) observer_->RowsRestored(incoming.positions_);
    return true;
}

void LinkList::Rearrange(const std::vector<std::uint32_t>& order,
                         const std::vector<NewRow>& added) {
    std::size_t keyedAtMost = 0;
    for (const std::uint32_t id : order) {
        if (id < count_) {
            if (At(id).flags & (kKeyIsAddress | kKeyStored)) ++keyedAtMost;
        } else if (!added[id - count_].key.empty()) {
            ++keyedAtMost;
        }
    }
    RowBuilder built(order.size(), keyedAtMost);
    for (const std::uint32_t id : order) {
        if (id < count_) {
            const RowRec& r = At(id);
            const bool keyed = (r.flags & (kKeyIsAddress | kKeyStored)) != 0;
            built.Push(r, keyed, keyed ? Link(id).tag : 0,
                       (r.flags & kKeyStored) ? separateKeys_.at(id) : std::string_view());
            continue;
        }
        const NewRow& n = added[id - count_];
        if (n.address.size() > kMaxField || n.name.size() > kMaxField || n.key.size() > kMaxField)
            throw std::length_error("row too large");
        std::string_view storedKey;
        RowRec r = MakeRecord(n.name, n.address, n.key, storedKey);
        if (n.ticked) r.flags |= kTicked;
        r.status = r.settled = n.settled;
        built.Push(r, !n.key.empty(),
                   n.key.empty() ? 0 : static_cast<std::uint32_t>(HashKey(n.key)), storedKey);
    }
    headerTouched_ = true;
    Adopt(built);
    ++revision_;
}

void LinkList::SwapRows(LinkList& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(count_, other.count_);
    keyLinks_.swap(other.keyLinks_);
    std::swap(keyLinkChunks_, other.keyLinkChunks_);
    blocks_.swap(other.blocks_);
    std::swap(blockBytes_, other.blockBytes_);
    std::swap(cursor_, other.cursor_);
    std::swap(left_, other.left_);
    buckets_.swap(other.buckets_);
    std::swap(keyed_, other.keyed_);
    separateKeys_.swap(other.separateKeys_);
}

std::unique_ptr<LinkList> LinkList::TakeAll() {
    auto taken = std::make_unique<LinkList>();
    SwapRows(*taken);
    taken->headerTouched_ = true;
    headerTouched_ = true;
    ++generation_;
    ++revision_;
    if (observer_) observer_->AllRowsTaken();
    return taken;
}

void LinkList::PutBack(LinkList& rows) {
    SwapRows(rows);
    headerTouched_ = true;
    ++generation_;
    ++rows.generation_;
    ++revision_;
    if (observer_) observer_->RowsReplaced();
}

LinkListSnapshot LinkList::Snapshot() const {
    LinkListSnapshot s;
    s.chunks_ = chunks_;
    s.count_ = count_;
    s.blocks_ = blocks_;
    s.separateKeys_ = separateKeys_;
    return s;
}

const detail::LinkRow& LinkListSnapshot::At(std::size_t i) const {
    return chunks_[i >> detail::kChunkShift][i & (detail::kChunkRows - 1)];
}

std::string_view LinkListSnapshot::Name(std::size_t index) const {
    return detail::RowName(At(index));
}

std::string_view LinkListSnapshot::Address(std::size_t index) const {
    return detail::RowAddress(At(index));
}

std::string_view LinkListSnapshot::Key(std::size_t index) const {
    return detail::RowKey(At(index), separateKeys_, index);
}

bool LinkListSnapshot::Ticked(std::size_t index) const {
    return (At(index).flags & detail::kTicked) != 0;
}

std::string LinkList::HeaderText() const {
    if (!headerTouched_) return "名称";
    return "名称(" + std::to_string(count_) + ")";
}

std::size_t LinkList::MemoryUsage() const {
    return chunks_.size() * kChunkRows * sizeof(RowRec) +
           keyLinkChunks_ * kChunkRows * sizeof(KeyLink) + blockBytes_ +
           buckets_.capacity() * sizeof(std::uint32_t) +
           separateKeys_.size() * (sizeof(std::uint32_t) + sizeof(std::string_view) + 32);
}

// The records are copied into new chunks in their new order and the key index
// is built anew beside them, as RemoveRows does: the text blocks stay as they
// are, and a snapshot goes on reading the chunks it holds.
bool LinkList::ApplyOrder(const std::vector<std::uint32_t>& order) {
    if (order.size() != count_) return false;
    {
        std::vector<bool> seen(count_, false);
        for (const std::uint32_t p : order) {
            if (p >= count_ || seen[p]) return false;
            seen[p] = true;
        }
    }
    bool moved = false;
    for (std::size_t i = 0; i < count_ && !moved; ++i) moved = order[i] != i;
    if (!moved) return true;
    RowBuilder built(count_, keyed_);
    for (const std::uint32_t p : order) {
        const RowRec& r = At(p);
        const bool keyed = (r.flags & (kKeyIsAddress | kKeyStored)) != 0;
        built.Push(r, keyed, keyed ? Link(p).tag : 0,
                   (r.flags & kKeyStored) ? separateKeys_.at(p) : std::string_view());
    }
    Adopt(built);
    ++revision_;
    if (observer_) observer_->RowsReordered(order);
    return true;
}

}  // namespace tesmora
