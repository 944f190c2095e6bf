#include "keep/KeptFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>

#include "keep/LineCheck.h"
#include "text/ByteScan.h"

namespace tesmora::kept {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "Tesmora kept list ";
// For the person who opens the file: on the line after the header.
constexpr std::string_view kComment =
    "# Tesmora的列表：每行一条记录，以制表符分隔。row 勾选 状态 名称 地址 键；"
    "status/tick/ticks/insert/remove/clear 是其后的改动。";

// A whole number of at most max: one that does not fit is no number, so
// that a damaged place never wraps round to a row that is there.
template <typename Int>
bool ParseNumber(std::string_view text, std::uint64_t max, Int& n) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    n = static_cast<Int>(value);
    return true;
}

// Places are row numbers, which a list keeps in 32 bits.
constexpr std::uint64_t kMaxPlace = 0xFFFFFFFFu;

// A checked record without its check; false when the check is missing or
// does not match.
bool StripCheck(std::string_view& line) {
    if (line.size() < 9 || line[line.size() - 9] != '\t') return false;
    std::uint32_t check = 0;
    for (const char c : line.substr(line.size() - 8)) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        check = check << 4 | static_cast<std::uint32_t>(d);
    }
    const std::string_view record = line.substr(0, line.size() - 9);
    if (LineCheck(record) != check) return false;
    line = record;
    return true;
}

bool ParseStatus(std::string_view text, LinkStatus& status) {
    for (const LinkStatus s : {LinkStatus::None, LinkStatus::Success, LinkStatus::Failed,
                               LinkStatus::FailedReady, LinkStatus::FailedTimeout}) {
        if (text == StatusText(s)) {
            status = s;
            return true;
        }
    }
    return false;
}

bool ParseTick(std::string_view text, bool& ticked) {
    if (text != "0" && text != "1") return false;
    ticked = text == "1";
    return true;
}

// Whether text is well-formed UTF-8; eight bytes at a time while they are
// ASCII, as nearly all of a link is.
bool ValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p < static_cast<std::ptrdiff_t>(len)) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += len;
    }
    return true;
}

// The next tab-separated field of a line; false when there is none.
bool NextField(std::string_view& rest, std::string_view& field, bool last) {
    if (last) {
        if (FindByte(rest.data(), rest.size(), '\t') != rest.size()) return false;
        field = rest;
        rest = {};
        return true;
    }
    const std::size_t tab = FindByte(rest.data(), rest.size(), '\t');
    if (tab == rest.size()) return false;
    field = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
    return true;
}

// A field as written, unescaped into scratch when it holds a backslash; the
// view returned stays valid until scratch grows again, so the caller gives
// each field its own stretch of it (reserve first).
bool Unescape(std::string_view field, std::string& scratch, std::string_view& text) {
    if (FindByte(field.data(), field.size(), '\\') == field.size()) {
        text = field;
        return true;
    }
    const std::size_t start = scratch.size();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            scratch += field[i];
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\':
                scratch += '\\';
                break;
            case 't':
                scratch += '\t';
                break;
            case 'r':
                scratch += '\r';
                break;
            case 'n':
                scratch += '\n';
                break;
            case '=':
                scratch += '=';
                break;
            default:
                return false;
        }
    }
    text = std::string_view(scratch).substr(start);
    return true;
}

}  // namespace

namespace detail {

void AppendField(std::string& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escape = c == '\\'   ? "\\\\"
                             : c == '\t' ? "\\t"
                             : c == '\r' ? "\\r"
                             : c == '\n' ? "\\n"
                                         : nullptr;
        if (!escape) continue;
        out.append(text.data() + from, i - from);
        out += escape;
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

std::string_view LastField(std::string_view address) {
    if (address.size() < 2 || address.back() != '|') return {};
    // Forward, a "|" at a time: an address has three or four of them, and
    // FindByte passes over the name sixteen bytes a step where a search back
    // goes one by one.
    const char* p = address.data();
    const char* const last = p + address.size() - 1;
    const char* before = nullptr;
    for (;;) {
        const std::size_t left = static_cast<std::size_t>(last - p);
        const std::size_t hit = FindByte(p, left, '|');
        if (hit == left) break;
        before = p + hit;
        p = before + 1;
    }
    if (!before) return {};
    return {before + 1, static_cast<std::size_t>(last - before - 1)};
}

void AppendNameField(std::string& out, std::string_view name, std::string_view address) {
    const std::string_view last = LastField(address);
    if (last.data() && last == name) {
        out += '=';
    } else if (name == "=") {
        out += "\\=";
    } else {
        AppendField(out, name);
    }
}

void AppendKeyField(std::string& out, std::string_view key, std::string_view address) {
    if (key.empty()) return;
    if (key == address) {
        out += '=';
    } else if (key == "=") {
        out += "\\=";
    } else {
        AppendField(out, key);
    }
}

void EndRecord(std::string& out, std::size_t start) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint32_t check = LineCheck(std::string_view(out).substr(start));
    char text[10];
    text[0] = '\t';
    for (int i = 0; i < 8; ++i) text[1 + i] = kHex[(check >> (28 - 4 * i)) & 15];
    text[9] = '\n';
    out.append(text, sizeof text);
}

void AppendNumber(std::string& out, std::size_t n) {
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    out.append(digits + at, sizeof digits - at);
}

}  // namespace detail

void AppendHeader(std::string& out) {
    out += kBom;
    out += kHeader;
    detail::AppendNumber(out, kFormatVersion);
    out += '\n';
    out += kComment;
    out += '\n';
}

void AppendStatus(std::string& out, std::size_t index, LinkStatus status) {
    const std::size_t start = out.size();
    out += "status\t";
    detail::AppendNumber(out, index);
    out += '\t';
    out += StatusText(status);
    detail::EndRecord(out, start);
}

void AppendTick(std::string& out, std::size_t index, bool ticked) {
    const std::size_t start = out.size();
    out += "tick\t";
    detail::AppendNumber(out, index);
    out += ticked ? "\t1" : "\t0";
    detail::EndRecord(out, start);
}

void AppendTicks(std::string& out, TickCommand command) {
    const std::size_t start = out.size();
    switch (command) {
        case TickCommand::All:
            out += "ticks\tall";
            break;
        case TickCommand::None:
            out += "ticks\tnone";
            break;
        case TickCommand::Invert:
            out += "ticks\tinvert";
            break;
        case TickCommand::FailedOnly:
            out += "ticks\tfailed";
            break;
    }
    detail::EndRecord(out, start);
}

void AppendClear(std::string& out) {
    const std::size_t start = out.size();
    out += "clear";
    detail::EndRecord(out, start);
}

void AppendRemove(std::string& out, const std::vector<std::uint32_t>& positions) {
    const std::size_t start = out.size();
    out += "remove\t";
    for (std::size_t i = 0; i < positions.size();) {
        std::size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1) ++j;
        if (i > 0) out += ',';
        detail::AppendNumber(out, positions[i]);
        if (j > i) {
            out += '-';
            detail::AppendNumber(out, positions[j]);
        }
        i = j + 1;
    }
    detail::EndRecord(out, start);
}

namespace detail {

// Row numbers in the order the rows stand, while removals and insertions by
// place are replayed: in blocks of a few hundred, found by place through a
// Fenwick tree over the blocks' sizes, so that a removal or an insertion
// costs a few hundred steps however long the list; a removal of many rows
// goes a block at a time.
class RowOrder {
  public:
    void Assign(std::size_t rows) {
        blocks_.clear();
        for (std::size_t at = 0; at < rows; at += kBlock) {
            std::vector<std::uint32_t> block;
            block.reserve(kBlock);
            for (std::size_t i = at; i < std::min(rows, at + kBlock); ++i)
                block.push_back(static_cast<std::uint32_t>(i));
            blocks_.push_back(std::move(block));
        }
        size_ = rows;
        Reindex();
    }
    std::size_t Size() const { return size_; }
    std::uint32_t At(std::size_t place) const {
        const auto [b, offset] = Find(place);
        return blocks_[b][offset];
    }
    void Insert(std::size_t place, std::uint32_t id) {
        if (blocks_.empty()) {
            blocks_.emplace_back();
            Reindex();
        }
        std::size_t b, offset;
        if (place == size_) {
            b = blocks_.size() - 1;
            offset = blocks_[b].size();
        } else {
            std::tie(b, offset) = Find(place);
        }
        auto& block = blocks_[b];
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(offset), id);
        ++size_;
        Add(b, 1);
        if (block.size() >= 2 * kBlock) {
            // Split in two; the tree is made again for the new block.
            std::vector<std::uint32_t> second(block.begin() + kBlock, block.end());
            block.resize(kBlock);
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(second));
            if (blocks_.size() > 2 * (size_ / kBlock) + 8) {
                Assign(Flatten());
            } else {
                Reindex();
            }
        }
    }
    // Takes out the rows at places first to last, appending their numbers.
    void Erase(std::size_t first, std::size_t last, std::vector<std::uint32_t>& out) {
        std::size_t left = last - first + 1;
        while (left > 0) {
            const auto [b, offset] = Find(first);
            auto& block = blocks_[b];
            const std::size_t take = std::min(left, block.size() - offset);
            const auto from = block.begin() + static_cast<std::ptrdiff_t>(offset);
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(take));
            block.erase(from, from + static_cast<std::ptrdiff_t>(take));
            Add(b, -static_cast<std::ptrdiff_t>(take));
            size_ -= take;
            left -= take;
        }
        // Emptied blocks are found past at no cost but their place in the
        // tree; once they are most of it, the blocks are made anew.
        if (blocks_.size() > 2 * (size_ / kBlock) + 8) Assign(Flatten());
    }
    std::vector<std::uint32_t> Flatten() const {
        std::vector<std::uint32_t> all;
        all.reserve(size_);
        for (const auto& block : blocks_) all.insert(all.end(), block.begin(), block.end());
        return all;
    }

  private:
    static constexpr std::size_t kBlock = 512;

    void Assign(std::vector<std::uint32_t> ids) {
        blocks_.clear();
        for (std::size_t at = 0; at < ids.size(); at += kBlock)
            blocks_.emplace_back(
                ids.begin() + static_cast<std::ptrdiff_t>(at),
                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + kBlock)));
        size_ = ids.size();
        Reindex();
    }
    void Reindex() {
        tree_.assign(blocks_.size() + 1, 0);
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            tree_[b + 1] += blocks_[b].size();
            const std::size_t parent = (b + 1) + ((b + 1) & (~(b + 1) + 1));
            if (parent < tree_.size()) tree_[parent] += tree_[b + 1];
        }
        top_ = 1;
        while (top_ * 2 < tree_.size()) top_ *= 2;
    }
    void Add(std::size_t b, std::ptrdiff_t delta) {
        for (std::size_t i = b + 1; i < tree_.size(); i += i & (~i + 1))
            tree_[i] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(tree_[i]) + delta);
    }
    // The block holding place (below Size()) and the place within it.
    std::pair<std::size_t, std::size_t> Find(std::size_t place) const {
        std::size_t at = 0;
        for (std::size_t step = top_; step > 0; step /= 2) {
            if (at + step < tree_.size() && tree_[at + step] <= place) {
                at += step;
                place -= tree_[at];
            }
        }
        return {at, place};
    }

    std::vector<std::vector<std::uint32_t>> blocks_;
    std::vector<std::size_t> tree_;  // 1-based: the blocks' sizes summed
    std::size_t top_ = 1;
    std::size_t size_ = 0;
};

// What a replay keeps once rows are removed or put back by place: the list's
// rows as they were then (the base, numbered as in the list), the rows added
// since (numbered after them, their text in blocks of the replay's own) and
// the order of them all. The keys of the rows standing are known, so that a
// row comes in with a key no other row holds, as in the list itself.
class ReplayEdits {
  public:
    explicit ReplayEdits(LinkList& list) : list_(list), base_(list.Count()) {
        order_.Assign(base_);
        deadBase_.assign(base_, false);
    }
    std::size_t Rows() const { return order_.Size(); }

    bool KeyTaken(std::string_view key) const {
        const std::ptrdiff_t row = list_.FindKey(key);
        if (row >= 0 && static_cast<std::size_t>(row) < base_ && !deadBase_[row]) return true;
        return addedKeys_.count(key) != 0;
    }
    // A row added at place (at most Rows()).
    void Add(std::size_t place, std::string_view name, std::string_view address,
             std::string_view key, bool ticked, LinkStatus settled) {
        LinkList::NewRow row;
        row.address = Keep(address);
        // The name is nearly always the address's last field: kept as a
        // piece of it.
        if (address.size() > name.size() && address.back() == '|' &&
            address.substr(address.size() - 1 - name.size(), name.size()) == name) {
            row.name = row.address.substr(address.size() - 1 - name.size(), name.size());
        } else {
            row.name = Keep(name);
        }
        row.key = key.empty() ? std::string_view() : key == address ? row.address : Keep(key);
        row.ticked = ticked;
        row.settled = settled;
        const auto id = static_cast<std::uint32_t>(base_ + added_.size());
        added_.push_back(row);
        dead_.push_back(false);
        if (!row.key.empty()) addedKeys_.emplace(row.key, id);
        order_.Insert(place, id);
    }
    void SetStatus(std::size_t place, LinkStatus status) {
        const std::uint32_t id = order_.At(place);
        if (id < base_) {
            list_.SetStatus(id, status);
        } else {
            added_[id - base_].settled = status;
        }
    }
    void SetTicked(std::size_t place, bool ticked) {
        const std::uint32_t id = order_.At(place);
        if (id < base_) {
            list_.SetTicked(id, ticked);
        } else {
            added_[id - base_].ticked = ticked;
        }
    }
    // Rows taken out stay among the base's or the added rows, counted no
    // more; applying a tick command to them too does no harm.
    void Ticks(std::string_view command) {
        if (command == "all") {
            list_.TickAll();
        } else if (command == "none") {
            list_.TickNone();
        } else if (command == "invert") {
            list_.InvertTicks();
        } else {
            list_.TickFailedOnly();
        }
        for (auto& row : added_) {
            if (command == "all") {
                row.ticked = true;
            } else if (command == "none") {
                row.ticked = false;
            } else if (command == "invert") {
                row.ticked = !row.ticked;
            } else {
                row.ticked = StatusText(row.settled).starts_with("失败");
            }
        }
    }
    // ranges: ascending, as the rows stood before.
    void Remove(const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                std::vector<std::uint32_t>& scratch) {
        scratch.clear();
        for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
            order_.Erase(r->first, r->second, scratch);
        for (const std::uint32_t id : scratch) {
            if (id < base_) {
                deadBase_[id] = true;
                continue;
            }
            dead_[id - base_] = true;
            const auto& row = added_[id - base_];
            if (!row.key.empty()) {
                const auto it = addedKeys_.find(row.key);
                if (it != addedKeys_.end() && it->second == id) addedKeys_.erase(it);
            }
        }
    }
    // The list made of the rows as they now stand.
    void Apply() { list_.Rearrange(order_.Flatten(), added_); }

  private:
    std::string_view Keep(std::string_view text) {
        if (text.size() > left_) {
            const std::size_t size = std::max<std::size_t>(text.size(), std::size_t{1} << 20);
            text_.emplace_back(new char[size]);
            cursor_ = text_.back().get();
            left_ = size;
        }
        if (!text.empty()) std::memcpy(cursor_, text.data(), text.size());
        const std::string_view kept(cursor_, text.size());
        cursor_ += text.size();
        left_ -= text.size();
        return kept;
    }

    LinkList& list_;
    const std::size_t base_;
    RowOrder order_;
    std::vector<bool> deadBase_;
    std::vector<LinkList::NewRow> added_;
    std::vector<bool> dead_;
    std::unordered_map<std::string_view, std::uint32_t> addedKeys_;
    std::vector<std::unique_ptr<char[]>> text_;
    char* cursor_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace detail

Replayer::Replayer(LinkList& list) : list_(list) {}

Replayer::~Replayer() = default;

void Replayer::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    counts_.endsWithNewline = bytes.back() == '\n';
    if (!carry_.empty()) {
        const std::size_t end = FindByte(bytes.data(), bytes.size(), '\n');
        if (end == bytes.size()) {
            carry_.append(bytes);
            return;
        }
        carry_.append(bytes.substr(0, end));
        const std::string line = std::move(carry_);
        carry_.clear();
        Line(line);
        bytes.remove_prefix(end + 1);
    }
    for (;;) {
        const std::size_t end = FindByte(bytes.data(), bytes.size(), '\n');
        if (end == bytes.size()) break;
        Line(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    carry_.assign(bytes);
}

void Replayer::Finish() {
    if (!carry_.empty()) {
        // A record without its end: the write was cut short.
        ++counts_.lines;
        ++counts_.badLines;
        counts_.torn = true;
        carry_.clear();
    }
    EndEdits();
}

std::size_t Replayer::Rows() const { return edits_ ? edits_->Rows() : list_.Count(); }

void Replayer::BeginEdits() {
    if (!edits_) edits_ = std::make_unique<detail::ReplayEdits>(list_);
}

void Replayer::EndEdits() {
    if (!edits_) return;
    edits_->Apply();
    edits_.reset();
}

void Replayer::Line(std::string_view line) {
    ++counts_.lines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // an editor's CR LF
    if (counts_.lines == 1) {
        if (line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
        int version = 0;
        if (line.substr(0, kHeader.size()) == kHeader &&
            ParseNumber(line.substr(kHeader.size()), INT_MAX, version) && version > 0) {
            counts_.headerSeen = true;
            counts_.version = version;
            return;
        }
    }
    if (line.empty()) return;
    // Checked records from version 2 on. In a file whose header is gone, or
    // of a newer version, whose rules are not known here, a line whose check
    // matches is one, and so is an unchecked line that reads as a record.
    const bool checked =
        counts_.headerSeen && counts_.version >= 2 && counts_.version <= kFormatVersion;
    if (line[0] == '#') {
        // In a checked file the header's comment, as written, is the only
        // one: any other is a record that a changed byte turned into one, or
        // the comment that swallowed the record after it.
        if (checked && (counts_.lines != 2 || line != kComment)) ++counts_.badLines;
        return;
    }
    const bool hasCheck = StripCheck(line);
    if (checked && !hasCheck) {
        ++counts_.badLines;
        return;
    }
    if (!Record(line, hasCheck)) ++counts_.badLines;
}

bool Replayer::RowRecord(bool insert, std::string_view rest, bool checked) {
    if (!ValidUtf8(rest)) return false;
    std::string_view pos, tick, status, name, address, key;
    std::size_t at = 0;
    if (insert && (!NextField(rest, pos, false) || !ParseNumber(pos, kMaxPlace, at))) return false;
    if (!NextField(rest, tick, false) || !NextField(rest, status, false) ||
        !NextField(rest, name, false) || !NextField(rest, address, false) ||
        !NextField(rest, key, true)) {
        return false;
    }
    bool ticked = false;
    LinkStatus settled = LinkStatus::None;
    if (!ParseTick(tick, ticked) || !ParseStatus(status, settled)) return false;
    scratch_.clear();
    scratch_.reserve(name.size() + address.size() + key.size());
    std::string_view n, a, k;
    if (!Unescape(address, scratch_, a)) return false;
    if (checked && name == "=") {
        n = detail::LastField(a);
        if (!n.data()) return false;
    } else if (!Unescape(name, scratch_, n)) {
        return false;
    }
    if (key == "=") {
        k = a;
    } else if (!Unescape(key, scratch_, k)) {
        return false;
    }
    if (insert && at > Rows()) return false;
    if (!insert && !edits_) {
        // Rows added at the end go straight into the list.
        if (!list_.AddLinkEntry(n, a, k)) return false;
        const std::size_t row = list_.Count() - 1;
        if (ticked) list_.SetTicked(row, true);
        if (settled != LinkStatus::None) list_.SetStatus(row, settled);
        return true;
    }
    if (a.size() > 0xFFFFFFFFu || n.size() > 0xFFFFFFFFu || k.size() > 0xFFFFFFFFu) return false;
    BeginEdits();
    if (!k.empty() && edits_->KeyTaken(k)) {
        // A row put back whose key another row has taken meanwhile comes
        // back without it, as undo brings it back; a row added twice is no
        // record this program wrote.
        if (!insert) return false;
        k = {};
    }
    edits_->Add(insert ? at : edits_->Rows(), n, a, k, ticked, settled);
    return true;
}

bool Replayer::RemoveRecord(std::string_view rest) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t from = 0;
    const std::size_t rows = Rows();
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view range = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (comma != std::string_view::npos && rest.empty()) return false;
        const std::size_t dash = range.find('-');
        std::size_t first = 0, last = 0;
        if (!ParseNumber(range.substr(0, dash), kMaxPlace, first)) return false;
        last = first;
        if (dash != std::string_view::npos && !ParseNumber(range.substr(dash + 1), kMaxPlace, last))
            return false;
        // Ascending and inside the list, or the record is not one this
        // program wrote.
        if (last < first || first < from || last >= rows) return false;
        ranges.emplace_back(first, last);
        from = last + 1;
    }
    if (ranges.empty()) return false;
    BeginEdits();
    edits_->Remove(ranges, removed_);
    return true;
}

bool Replayer::Record(std::string_view line, bool checked) {
    std::string_view rest = line, kind;
    const std::size_t tab = FindByte(rest.data(), rest.size(), '\t');
    kind = rest.substr(0, tab);
    rest = tab == rest.size() ? std::string_view() : rest.substr(tab + 1);

    if (kind == "row" || kind == "insert") return RowRecord(kind == "insert", rest, checked);
    if (kind == "status" || kind == "tick") {
        std::string_view pos, value;
        std::size_t at = 0;
        if (!NextField(rest, pos, false) || !NextField(rest, value, true) ||
            !ParseNumber(pos, kMaxPlace, at) || at >= Rows()) {
            return false;
        }
        if (kind == "status") {
            LinkStatus s;
            if (!ParseStatus(value, s)) return false;
            if (edits_) {
                edits_->SetStatus(at, s);
            } else {
                list_.SetStatus(at, s);
            }
        } else {
            bool ticked = false;
            if (!ParseTick(value, ticked)) return false;
            if (edits_) {
                edits_->SetTicked(at, ticked);
            } else {
                list_.SetTicked(at, ticked);
            }
        }
        return true;
    }
    if (kind == "ticks") {
        if (rest != "all" && rest != "none" && rest != "invert" && rest != "failed") return false;
        if (edits_) {
            edits_->Ticks(rest);
        } else if (rest == "all") {
            list_.TickAll();
        } else if (rest == "none") {
            list_.TickNone();
        } else if (rest == "invert") {
            list_.InvertTicks();
        } else {
            list_.TickFailedOnly();
        }
        return true;
    }
    if (kind == "remove") return RemoveRecord(rest);
    if (kind == "clear" && tab == line.size()) {
        edits_.reset();
        list_.ClearLinkList();
        return true;
    }
    return false;
}

}  // namespace tesmora::kept
