#include "list/ListOrder.h"

#include <algorithm>
#include <cstring>

#include "list/NameOrder.h"

namespace tesmora {

namespace {

constexpr std::string_view kScheme = "qvod://";
constexpr std::size_t kMaxSizeDigits = 20;

// v = v * mul + add on the two halves of a size; mul and add are small and
// v stays below 2^70 (twenty digits, times ten).
void MulAdd(LinkSize& v, std::uint32_t mul, std::uint32_t add) {
    const std::uint64_t a = (v.low & 0xFFFFFFFFu) * mul + add;
    const std::uint64_t b = (v.low >> 32) * mul + (a >> 32);
    v.low = (b << 32) | (a & 0xFFFFFFFFu);
    v.high = v.high * mul + (b >> 32);
}

// v < 2^bits, for bits below 64.
bool Below(const LinkSize& v, unsigned bits) {
    return v.high == 0 && v.low < (std::uint64_t{1} << bits);
}

}  // namespace

LinkSize ParseLinkSize(std::string_view address) {
    LinkSize size;
    if (address.substr(0, kScheme.size()) != kScheme) return size;
    const std::size_t bar = address.find('|', kScheme.size());
    if (bar == std::string_view::npos) return size;
    const std::string_view field = address.substr(kScheme.size(), bar - kScheme.size());
    if (field.empty() || field.size() > kMaxSizeDigits) return size;
    for (const char c : field) {
        if (c < '0' || c > '9') return size;
        MulAdd(size, 10, static_cast<std::uint32_t>(c - '0'));
    }
    size.shown = true;
    return size;
}

std::string LinkSizeText(const LinkSize& size) {
    if (!size.shown) return {};
    if (Below(size, 10)) return std::to_string(size.low) + " B";
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    unsigned unit = 1;  // KB
    while (unit < 4 && !Below(size, 10 * (unit + 1))) ++unit;
    // Tenths of the unit, rounded half up: (10 v + 2^(s-1)) >> s, where the
    // value times ten needs the high half and the result never does.
    const unsigned shift = 10 * unit;
    LinkSize t = size;
    MulAdd(t, 10, 0);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    t.low += half;
    if (t.low < half) ++t.high;
    const std::uint64_t tenths = (t.low >> shift) | (t.high << (64 - shift));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit - 1];
}

int StatusRank(LinkStatus status) {
    switch (status) {
        case LinkStatus::None:
            return 0;
        case LinkStatus::Connecting:
            return 1;
        case LinkStatus::Success:
            return 2;
        case LinkStatus::Failed:
            return 3;
        case LinkStatus::FailedReady:
            return 4;
        case LinkStatus::FailedTimeout:
            return 5;
    }
    return 0;
}

namespace {

// Names sorted by their keys (NameOrder.h), eight key bytes at a time: the
// rows are sorted by the first eight bytes of their keys, then every group
// that shares them by the next eight, and so on. Each pass sorts small
// records held together in memory, and reads the keys from the arena in
// order, so a million names take a few passes over a few megabytes instead
// of twenty million comparisons that each fetch two keys from anywhere.
struct KeyItem {
    std::uint64_t bytes;  // eight bytes of the key from the pass's depth, big-endian
    std::uint32_t row;
    std::uint8_t left;  // how many of them the key has (8: it may go on)
};

class KeySorter {
  public:
    KeySorter(const std::string& arena, const std::vector<std::size_t>& offsets, bool descending)
        : arena_(arena), offsets_(offsets), descending_(descending) {}

    void Sort(std::vector<KeyItem>& items) {
        struct Group {
            std::size_t begin, end, depth;
        };
        std::vector<Group> groups{{0, items.size(), 0}};
        while (!groups.empty()) {
            const Group g = groups.back();
            groups.pop_back();
            for (std::size_t i = g.begin; i < g.end; ++i) Load(items[i], g.depth);
            KeyItem* const first = items.data() + g.begin;
            KeyItem* const last = items.data() + g.end;
            if (descending_) {
                std::sort(first, last, [](const KeyItem& a, const KeyItem& b) {
                    if (a.bytes != b.bytes) return a.bytes > b.bytes;
                    if (a.left != b.left) return a.left > b.left;
                    return a.row < b.row;
                });
            } else {
                std::sort(first, last, [](const KeyItem& a, const KeyItem& b) {
                    if (a.bytes != b.bytes) return a.bytes < b.bytes;
                    if (a.left != b.left) return a.left < b.left;
                    return a.row < b.row;
                });
            }
            // Keys that ended in this pass and agree are equal: their rows
            // stay in order. Those that may go on are parted by the next.
            // (No name's key begins another's, but a key that ends here is
            // put before one that goes on all the same.)
            for (std::size_t i = g.begin; i < g.end;) {
                std::size_t j = i + 1;
                while (j < g.end && items[j].bytes == items[i].bytes &&
                       items[j].left == items[i].left)
                    ++j;
                if (j - i > 1 && items[i].left == 8) groups.push_back({i, j, g.depth + 8});
                i = j;
            }
        }
    }

  private:
    void Load(KeyItem& item, std::size_t depth) const {
        const std::size_t begin = offsets_[item.row] + depth;
        const std::size_t size = offsets_[item.row + 1] - begin;
        const std::size_t n = std::min<std::size_t>(size, 8);
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < n; ++k)
            v |= std::uint64_t{static_cast<unsigned char>(arena_[begin + k])} << (56 - 8 * k);
        item.bytes = v;
        item.left = static_cast<std::uint8_t>(n);
    }

    const std::string& arena_;
    const std::vector<std::size_t>& offsets_;
    bool descending_;
};

std::vector<std::uint32_t> SortByName(const LinkList& list, bool address, bool descending) {
    const std::size_t n = list.Count();
    std::string arena;
    std::vector<std::size_t> offsets(n + 1);
    std::size_t text = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 1024); ++i)
        text += (address ? list.Address(i) : list.Name(i)).size();
    // Keys take about as many bytes as the text, a little more for ASCII.
    if (n > 0) arena.reserve(text / std::min<std::size_t>(n, 1024) * n + n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        offsets[i] = arena.size();
        AppendNameKey(address ? list.Address(i) : list.Name(i), arena);
    }
    offsets[n] = arena.size();
    std::vector<KeyItem> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i].row = static_cast<std::uint32_t>(i);
    KeySorter(arena, offsets, descending).Sort(items);
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = items[i].row;
    return order;
}

std::vector<std::uint32_t> SortBySize(const LinkList& list, bool descending) {
    struct Item {
        std::uint64_t high, low;
        std::uint32_t row;
        bool none;
    };
    const std::size_t n = list.Count();
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        const LinkSize s = ParseLinkSize(list.Address(i));
        items[i] = Item{s.high, s.low, static_cast<std::uint32_t>(i), !s.shown};
    }
    auto before = [](const Item& a, const Item& b) {
        if (a.none != b.none) return b.none;
        if (a.high != b.high) return a.high < b.high;
        return a.low < b.low;
    };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (descending ? before(b, a) : before(a, b)) return true;
        if (descending ? before(a, b) : before(b, a)) return false;
        return a.row < b.row;
    });
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = items[i].row;
    return order;
}

// Six ranks: counted, then placed, which keeps equal rows in order.
std::vector<std::uint32_t> SortByStatus(const LinkList& list, bool descending) {
    constexpr int kRanks = 6;
    const std::size_t n = list.Count();
    std::size_t start[kRanks + 1] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const int rank = StatusRank(list.Status(i));
        ++start[(descending ? kRanks - 1 - rank : rank) + 1];
    }
    for (int r = 0; r < kRanks; ++r) start[r + 1] += start[r];
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int rank = StatusRank(list.Status(i));
        order[start[descending ? kRanks - 1 - rank : rank]++] = static_cast<std::uint32_t>(i);
    }
    return order;
}

// Which rows are selected, as flags over the list.
std::vector<char> Selection(std::size_t rows, const std::vector<std::uint32_t>& selected) {
    std::vector<char> flags(rows, 0);
    for (const std::uint32_t p : selected)
        if (p < rows) flags[p] = 1;
    return flags;
}

std::vector<std::uint32_t> Identity(std::size_t rows) {
    std::vector<std::uint32_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i) order[i] = static_cast<std::uint32_t>(i);
    return order;
}

// The selected rows, then the others (or the other way round), each in order.
std::vector<std::uint32_t> Parted(std::size_t rows, const std::vector<std::uint32_t>& selected,
                                  bool selectedFirst) {
    const std::vector<char> flags = Selection(rows, selected);
    std::vector<std::uint32_t> order;
    order.reserve(rows);
    for (const char want : {selectedFirst ? '\1' : '\0', selectedFirst ? '\0' : '\1'})
        for (std::size_t i = 0; i < rows; ++i)
            if (flags[i] == want) order.push_back(static_cast<std::uint32_t>(i));
    return order;
}

}  // namespace

std::vector<std::uint32_t> SortOrder(const LinkList& list, SortColumn column, bool descending) {
    switch (column) {
        case SortColumn::Name:
            return SortByName(list, false, descending);
        case SortColumn::Address:
            return SortByName(list, true, descending);
        case SortColumn::Status:
            return SortByStatus(list, descending);
        case SortColumn::Size:
            return SortBySize(list, descending);
    }
    return Identity(list.Count());
}

std::vector<std::uint32_t> MoveToTopOrder(std::size_t rows,
                                          const std::vector<std::uint32_t>& selected) {
    return Parted(rows, selected, true);
}

std::vector<std::uint32_t> MoveToBottomOrder(std::size_t rows,
                                             const std::vector<std::uint32_t>& selected) {
    return Parted(rows, selected, false);
}

// Every row that is selected and has an unselected one above it trades
// places with it; walking down, the unselected row sinks through the whole
// block.
std::vector<std::uint32_t> MoveUpOrder(std::size_t rows,
                                       const std::vector<std::uint32_t>& selected) {
    const std::vector<char> flags = Selection(rows, selected);
    std::vector<std::uint32_t> order = Identity(rows);
    if (rows == 0 || flags[0]) return order;
    for (std::size_t i = 1; i < rows; ++i)
        if (flags[order[i]] && !flags[order[i - 1]]) std::swap(order[i], order[i - 1]);
    return order;
}

std::vector<std::uint32_t> MoveDownOrder(std::size_t rows,
                                         const std::vector<std::uint32_t>& selected) {
    const std::vector<char> flags = Selection(rows, selected);
    std::vector<std::uint32_t> order = Identity(rows);
    if (rows == 0 || flags[rows - 1]) return order;
    for (std::size_t i = rows - 1; i-- > 0;)
        if (flags[order[i]] && !flags[order[i + 1]]) std::swap(order[i], order[i + 1]);
    return order;
}

std::vector<std::uint32_t> InverseOrder(const std::vector<std::uint32_t>& order) {
    std::vector<std::uint32_t> inverse(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        inverse[order[i]] = static_cast<std::uint32_t>(i);
    return inverse;
}

std::vector<std::uint32_t> PlacesAfter(const std::vector<std::uint32_t>& order,
                                       const std::vector<std::uint32_t>& oldPositions) {
    const std::vector<std::uint32_t> inverse = InverseOrder(order);
    std::vector<std::uint32_t> places;
    places.reserve(oldPositions.size());
    for (const std::uint32_t p : oldPositions)
        if (p < inverse.size()) places.push_back(inverse[p]);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

bool IsIdentityOrder(const std::vector<std::uint32_t>& order) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != i) return false;
    return true;
}

}  // namespace tesmora
