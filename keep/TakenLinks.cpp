#include "keep/TakenLinks.h"

#include <cstdio>

#include "keep/LineCheck.h"

namespace tesmora {

namespace {

constexpr std::string_view kHeader = "Tesmora taken links 1\n";

std::string CheckText(std::uint32_t crc) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(crc));
    return std::string(hex, 8);
}

// The fingerprint of a record's field "SIZE|hash", as of the link it came
// from; never 0 (the empty slot).
std::uint64_t PrintOf(const LinkIdentity& id) {
    const std::uint64_t print = IdentityFingerprint(id);
    return print ? print : 1;
}

}  // namespace

std::string TakenRecord(std::string_view address) {
    LinkIdentity id;
    if (!ParseLinkIdentity(address, id)) return {};
    std::string line = "t\t" + IdentityText(id);
    line += '\t';
    line += CheckText(kept::LineCheck(std::string_view(line).substr(0, line.size() - 1)));
    line += '\n';
    return line;
}

TakenLinks::TakenLinks() : slots_(1024, 0) {}
TakenLinks::~TakenLinks() = default;

std::unique_ptr<TakenLinks> TakenLinks::Open(const std::string& folder, std::string& error) {
    if (!kept::MakeFolder(folder, error)) return nullptr;
    auto taken = std::make_unique<TakenLinks>();
    taken->path_ = kept::JoinPath(folder, kFileName);
    bool missing = false;
    taken->file_ = kept::OpenJournalFile(taken->path_, kept::OpenMode::Existing, error, missing);
    if (!taken->file_ && missing) {
        taken->fresh_ = true;
        taken->file_ =
            kept::OpenJournalFile(taken->path_, kept::OpenMode::CreateNew, error, missing);
        if (!taken->file_ || !taken->Append(std::string(kHeader))) {
            if (error.empty()) error = taken->error_;
            return nullptr;
        }
        return taken;
    }
    if (!taken->file_) return nullptr;
    taken->ReadAll(*taken->file_);
    if (!taken->error_.empty()) {
        error = taken->error_;
        return nullptr;
    }
    return taken;
}

void TakenLinks::ReadAll(kept::JournalFile& file) {
    std::string pending;
    char buffer[1 << 16];
    bool first = true, endsInLine = true;
    auto line = [&](std::string_view l) {
        if (first) {
            first = false;
            if (l.size() + 1 == kHeader.size() && kHeader.starts_with(l)) return;
        }
        // t TAB SIZE|hash TAB CRC
        const std::size_t tab = l.rfind('\t');
        if (l.size() < 3 || !l.starts_with("t\t") || tab == std::string_view::npos || tab < 2 ||
            l.substr(tab + 1) != CheckText(kept::LineCheck(l.substr(0, tab)))) {
            ++badLines_;
            return;
        }
        const std::string_view field = l.substr(2, tab - 2);
        const std::size_t bar = field.find('|');
        if (bar == std::string_view::npos || bar == 0 || bar + 1 == field.size()) {
            ++badLines_;
            return;
        }
        Insert(PrintOf(LinkIdentity{field.substr(0, bar), field.substr(bar + 1)}));
    };
    for (;;) {
        const std::ptrdiff_t n = file.Read(buffer, sizeof buffer);
        if (n < 0) {
            error_ = "无法读取" + path_;
            return;
        }
        if (n == 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t from = 0;
        for (std::size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1)
            line(std::string_view(pending).substr(from, nl - from));
        pending.erase(0, from);
    }
    if (!pending.empty()) {
        // A torn last line: skipped, and ended so that the next record
        // starts a line of its own.
        line(pending);
        endsInLine = false;
    }
    if (!endsInLine) Append("\n");
}

bool TakenLinks::Contains(std::uint64_t print) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = print & mask; slots_[s]; s = (s + 1) & mask)
        if (slots_[s] == print) return true;
    return false;
}

bool TakenLinks::Insert(std::uint64_t print) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = print & mask;
    for (; slots_[s]; s = (s + 1) & mask)
        if (slots_[s] == print) return false;
    slots_[s] = print;
    ++count_;
    return true;
}

void TakenLinks::Grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t print : old) {
        if (!print) continue;
        std::size_t s = print & mask;
        while (slots_[s]) s = (s + 1) & mask;
        slots_[s] = print;
    }
}

bool TakenLinks::Taken(std::string_view address) const {
    LinkIdentity id;
    return ParseLinkIdentity(address, id) && Contains(PrintOf(id));
}

bool TakenLinks::Append(const std::string& bytes) {
    if (!file_) return true;
    if (!file_->Append(bytes.data(), bytes.size()) || !file_->Flush()) {
        error_ = "无法写入" + path_ + "：" + file_->Error();
        return false;
    }
    written_ += bytes.size();
    error_.clear();
    return true;
}

bool TakenLinks::Remember(std::string_view address) {
    LinkIdentity id;
    if (!ParseLinkIdentity(address, id) || !Insert(PrintOf(id))) return false;
    return Append(TakenRecord(address));
}

std::size_t TakenLinks::RememberAll(const std::vector<std::string_view>& addresses) {
    std::string bytes;
    std::size_t added = 0;
    for (const std::string_view address : addresses) {
        LinkIdentity id;
        if (!ParseLinkIdentity(address, id) || !Insert(PrintOf(id))) continue;
        bytes += TakenRecord(address);
        ++added;
    }
    if (!bytes.empty()) Append(bytes);
    return added;
}

bool TakenLinks::Clear() {
    slots_.assign(1024, 0);
    count_ = 0;
    if (path_.empty()) return true;
    file_.reset();
    bool missing = false;
    std::string error;
    file_ = kept::OpenJournalFile(path_, kept::OpenMode::CreateNew, error, missing);
    if (!file_) {
        error_ = error;
        return false;
    }
    return Append(std::string(kHeader));
}

}  // namespace tesmora
