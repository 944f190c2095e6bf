#include "list/LinkList.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
        if (need >= kBlockSize / 4) {
            // A big text gets its own block, inserted before the current one so
            // the free space of the current block is not wasted.
            std::unique_ptr<char[]> block(new char[need == 0 ? 1 : need]);
            char* p = block.get();
            blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
            blockBytes_ += need;
            std::memcpy(p, a.data(), a.size());
            if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
            return p;
        }
        blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
        blockBytes_ += size;
        cursor_ = blocks_.back().get();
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

    // Whatever can fail for want of memory comes first; the row is counted
    // and indexed only when nothing more can fail, so that a row goes in
    // whole or not at all and the list stays as it was.
    const std::uint32_t index = static_cast<std::uint32_t>(count_);
    const bool newChunk = (count_ & (kChunkRows - 1)) == 0;
    std::unique_ptr<RowRec[]> chunk;
    if (newChunk) {
        chunk.reset(new RowRec[kChunkRows]);
        ReserveOneMore(chunks_);
        ReserveOneMore(keyLinks_);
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

    RowRec row{};
    row.text = Store(address, nameInside ? std::string_view{} : name);
    row.addrLen = static_cast<std::uint32_t>(address.size());
    row.nameOff = static_cast<std::uint32_t>(nameInside ? nameOff : address.size());
    row.nameLen = static_cast<std::uint32_t>(name.size());
    row.status = LinkStatus::None;
    row.flags = 0;
    if (!key.empty()) {
        if (key == address) {
            row.flags |= kKeyIsAddress;
        } else {
            row.flags |= kKeyStored;
            // The last step that can fail.
            separateKeys_.insert_or_assign(index, std::string_view(Store(key, {}), key.size()));
        }
    }

    if (newChunk) {
        chunks_.push_back(std::move(chunk));
        keyLinks_.emplace_back();  // made with the chunk's first keyed row
    }
    if (links) {
        keyLinks_[index >> kChunkShift] = std::move(links);
        ++keyLinkChunks_;
    }
    At(count_++) = row;
    if (!key.empty()) {
        IndexKey(index, tag);
        ++keyed_;
    }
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
}

LinkEntry LinkList::Row(std::size_t index) const {
    const auto& r = At(index);
    return LinkEntry{Name(index), Address(index), Key(index), r.status, (r.flags & kTicked) != 0};
}

std::string_view LinkList::Name(std::size_t index) const {
    const auto& r = At(index);
    return {r.text + r.nameOff, r.nameLen};
}

std::string_view LinkList::Address(std::size_t index) const {
    const auto& r = At(index);
    return {r.text, r.addrLen};
}

std::string_view LinkList::Key(std::size_t index) const {
    const auto& r = At(index);
    if (r.flags & kKeyIsAddress) return Address(index);
    if (r.flags & kKeyStored) return separateKeys_.at(static_cast<std::uint32_t>(index));
    return {};
}

void LinkList::SetTicked(std::size_t index, bool ticked) {
    auto& flags = At(index).flags;
    flags = ticked ? (flags | kTicked) : (flags & ~kTicked);
}

void LinkList::TickAll() {
    ForEachRow([](RowRec& r) { r.flags |= kTicked; });
}

void LinkList::TickNone() {
    ForEachRow([](RowRec& r) { r.flags &= ~kTicked; });
}

void LinkList::InvertTicks() {
    ForEachRow([](RowRec& r) { r.flags ^= kTicked; });
}

void LinkList::TickFailedOnly() {
    ForEachRow([](RowRec& r) {
        const bool failed = StatusText(r.status).starts_with("失败");
        r.flags = failed ? (r.flags | kTicked) : (r.flags & ~kTicked);
    });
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

}  // namespace tesmora
