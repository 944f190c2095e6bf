#include "keep/KeptFormat.h"

#include <cstring>

namespace tesmora::kept {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "Tesmora kept list ";

bool ParseNumber(std::string_view text, std::size_t& n) {
    if (text.empty() || text.size() > 10) return false;
    n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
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
        if (rest.find('\t') != std::string_view::npos) return false;
        field = rest;
        rest = {};
        return true;
    }
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return false;
    field = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
    return true;
}

// A field as written, unescaped into scratch when it holds a backslash; the
// view returned stays valid until scratch grows again, so the caller gives
// each field its own stretch of it (reserve first).
bool Unescape(std::string_view field, std::string& scratch, std::string_view& text) {
    if (field.find('\\') == std::string_view::npos) {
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
    out +=
        "\n# Tesmora的列表：每行一条记录，以制表符分隔。row 勾选 状态 名称 地址 键；"
        "status/tick/ticks/insert/remove/clear 是其后的改动。\n";
}

void AppendStatus(std::string& out, std::size_t index, LinkStatus status) {
    out += "status\t";
    detail::AppendNumber(out, index);
    out += '\t';
    out += StatusText(status);
    out += '\n';
}

void AppendTick(std::string& out, std::size_t index, bool ticked) {
    out += "tick\t";
    detail::AppendNumber(out, index);
    out += ticked ? "\t1\n" : "\t0\n";
}

void AppendTicks(std::string& out, TickCommand command) {
    switch (command) {
        case TickCommand::All:
            out += "ticks\tall\n";
            break;
        case TickCommand::None:
            out += "ticks\tnone\n";
            break;
        case TickCommand::Invert:
            out += "ticks\tinvert\n";
            break;
        case TickCommand::FailedOnly:
            out += "ticks\tfailed\n";
            break;
    }
}

void AppendClear(std::string& out) { out += "clear\n"; }

void AppendRemove(std::string& out, const std::vector<std::uint32_t>& positions) {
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
    out += '\n';
}

Replayer::Replayer(LinkList& list) : list_(list) {}

Replayer::~Replayer() = default;

void Replayer::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    counts_.endsWithNewline = bytes.back() == '\n';
    if (!carry_.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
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
        const void* hit = std::memchr(bytes.data(), '\n', bytes.size());
        if (!hit) break;
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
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
    FlushInserts();
}

void Replayer::Line(std::string_view line) {
    ++counts_.lines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // an editor's CR LF
    if (first_) {
        first_ = false;
        if (line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
        std::size_t version = 0;
        if (line.substr(0, kHeader.size()) == kHeader &&
            ParseNumber(line.substr(kHeader.size()), version) && version > 0) {
            counts_.headerSeen = true;
            counts_.version = static_cast<int>(version);
            return;
        }
    }
    if (line.empty() || line[0] == '#') return;
    if (!line.starts_with("insert\t")) FlushInserts();
    if (!Record(line)) ++counts_.badLines;
}

void Replayer::FlushInserts() {
    if (!inserts_) return;
    if (!list_.InsertRows(insertAt_, *inserts_)) counts_.badLines += insertLines_;
    inserts_.reset();
    insertAt_.clear();
    insertLines_ = 0;
}

bool Replayer::Record(std::string_view line) {
    std::string_view rest = line, kind;
    const std::size_t tab = rest.find('\t');
    kind = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);

    if (kind == "row" || kind == "insert") {
        std::string_view pos, tick, status, name, address, key;
        std::size_t at = 0;
        if (kind == "insert" && (!NextField(rest, pos, false) || !ParseNumber(pos, at)))
            return false;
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
        if (!Unescape(name, scratch_, n) || !Unescape(address, scratch_, a)) return false;
        if (key == "=") {
            k = a;
        } else if (!Unescape(key, scratch_, k)) {
            return false;
        }
        if (!ValidUtf8(line)) return false;
        LinkList* target = &list_;
        if (kind == "insert") {
            // A run of inserts at ascending places goes in at once, each row
            // where it stands once those before it are in; a place that does
            // not ascend begins the next run.
            if (!insertAt_.empty() && at <= insertAt_.back()) FlushInserts();
            if (at > list_.Count() + insertAt_.size()) return false;
            if (!inserts_) inserts_ = std::make_unique<LinkList>();
            target = inserts_.get();
        }
        if (!target->AddLinkEntry(n, a, k)) return false;
        const std::size_t row = target->Count() - 1;
        if (ticked) target->SetTicked(row, true);
        if (settled != LinkStatus::None) target->SetStatus(row, settled);
        if (kind == "insert") {
            insertAt_.push_back(static_cast<std::uint32_t>(at));
            ++insertLines_;
        }
        return true;
    }
    if (kind == "status") {
        std::string_view pos, status;
        std::size_t at = 0;
        LinkStatus s;
        if (!NextField(rest, pos, false) || !NextField(rest, status, true) ||
            !ParseNumber(pos, at) || at >= list_.Count() || !ParseStatus(status, s)) {
            return false;
        }
        list_.SetStatus(at, s);
        return true;
    }
    if (kind == "tick") {
        std::string_view pos, tick;
        std::size_t at = 0;
        bool ticked = false;
        if (!NextField(rest, pos, false) || !NextField(rest, tick, true) || !ParseNumber(pos, at) ||
            at >= list_.Count() || !ParseTick(tick, ticked)) {
            return false;
        }
        list_.SetTicked(at, ticked);
        return true;
    }
    if (kind == "ticks") {
        if (rest == "all") {
            list_.TickAll();
        } else if (rest == "none") {
            list_.TickNone();
        } else if (rest == "invert") {
            list_.InvertTicks();
        } else if (rest == "failed") {
            list_.TickFailedOnly();
        } else {
            return false;
        }
        return true;
    }
    if (kind == "remove") {
        std::vector<std::uint32_t> positions;
        std::size_t from = 0;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view range = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (comma != std::string_view::npos && rest.empty()) return false;
            const std::size_t dash = range.find('-');
            std::size_t first = 0, last = 0;
            if (!ParseNumber(range.substr(0, dash), first)) return false;
            last = first;
            if (dash != std::string_view::npos && !ParseNumber(range.substr(dash + 1), last))
                return false;
            // Ascending and inside the list, or the record is not one this
            // program wrote.
            if (last < first || first < from || last >= list_.Count()) return false;
            for (std::size_t p = first; p <= last; ++p)
                positions.push_back(static_cast<std::uint32_t>(p));
            from = last + 1;
        }
        if (positions.empty()) return false;
        list_.RemoveRows(std::move(positions));
        return true;
    }
    if (kind == "clear" && tab == std::string_view::npos) {
        list_.ClearLinkList();
        return true;
    }
    return false;
}

}  // namespace tesmora::kept
