#include "list/LinkFile.h"

#include <cstring>

namespace tesmora {

namespace {

constexpr std::string_view kScheme = "qvod://";

// Position of the first CR or LF in [from, size), or size.
std::size_t FindLineEnd(const std::string& text, std::size_t from) {
    const char* base = text.data();
    const std::size_t size = text.size();
    if (from >= size) return size;
    const void* lf = std::memchr(base + from, '\n', size - from);
    const std::size_t lfAt =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
    const void* cr = std::memchr(base + from, '\r', lfAt - from);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : lfAt;
}

}  // namespace

bool ParseLinkLine(std::string_view line, std::string_view& name) {
    if (line.substr(0, kScheme.size()) != kScheme) return false;
    const std::size_t first = line.find('|', kScheme.size());
    if (first == std::string_view::npos) return false;
    const std::size_t second = line.find('|', first + 1);
    if (second == std::string_view::npos) return false;
    const std::size_t third = line.find('|', second + 1);
    name = line.substr(
        second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
    return true;
}

namespace {

class FileSource final : public LinkFileSource {
  public:
    bool Open(std::string_view path, std::string* error) { return file_.Open(path, error); }
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        return file_.Read(buffer, size);
    }

  private:
    InputFile file_;
};

}  // namespace

void LinkFileReader::Reset(unsigned codepage) {
    file_.reset();
    codepage_ = codepage;
    phase_ = Phase::Done;
    stream_.reset();
    text_.clear();
    pos_ = scan_ = 0;
    skipping_ = pendingCr_ = eof_ = readFailed_ = false;
    bytesRead_ = 0;
    name_ = address_ = {};
}

bool LinkFileReader::Open(std::string_view path, unsigned codepage, std::string* error) {
    Reset(codepage);
    auto file = std::make_unique<FileSource>();
    if (!file->Open(path, error)) return false;
    Open(std::move(file), codepage);
    return true;
}

void LinkFileReader::Open(std::unique_ptr<LinkFileSource> source, unsigned codepage) {
    Reset(codepage);
    if (!source) return;
    file_ = std::move(source);
    if (!raw_) raw_ = std::make_unique<char[]>(pieceSize_);
    stream_ = std::make_unique<TextStreamDecoder>(codepage);
    phase_ = Phase::Read;
}

// A failed read ends the file where it failed: the bytes before it are read
// as a text of their own (what still waited for the encoding's verdict is
// decided on them). Whatever follows the last line end is a line cut short,
// which must not pass for a link: it is dropped, and a character cut in half
// with it.
void LinkFileReader::Fail() {
    readFailed_ = true;
    eof_ = true;
    stream_->Finish(text_);
    file_.reset();
    std::size_t keep = text_.size();
    while (keep > pos_ && text_[keep - 1] != '\r' && text_[keep - 1] != '\n') --keep;
    text_.resize(keep);
    if (scan_ > keep) scan_ = keep;
    if (keep == pos_) skipping_ = false;
}

void LinkFileReader::Refill() {
    // Drop what has been split off already; a line that cannot be a link is
    // not kept at all, so noise of any length costs no memory.
    if (skipping_) {
        text_.clear();
        pos_ = scan_ = 0;
    } else if (pos_ > 0) {
        text_.erase(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
    }
    const std::ptrdiff_t got = file_->Read(raw_.get(), pieceSize_);
    if (got < 0) {
        Fail();
        return;
    }
    if (got == 0) {
        eof_ = true;
        stream_->Finish(text_);
        file_.reset();
        return;
    }
    bytesRead_ += static_cast<std::uint64_t>(got);
    stream_->Feed(raw_.get(), static_cast<std::size_t>(got), text_);
}

// Splits the next line off text_. Returns Line (skipped tells whether the
// line was dropped unread), NeedMore when the buffer ends inside a line, or
// None at the end of the file.
LinkFileReader::Take LinkFileReader::TakeLine(std::string_view& line, bool& skipped) {
    if (pendingCr_) {
        if (pos_ == text_.size()) {
            if (!eof_) return Take::NeedMore;
            pendingCr_ = false;
        } else {
            pendingCr_ = false;
            if (text_[pos_] == '\n') {
                ++pos_;
                if (scan_ < pos_) scan_ = pos_;
            }
        }
    }
    const std::size_t size = text_.size();
    const std::size_t end = FindLineEnd(text_, scan_);
    if (end < size) {
        std::size_t next = end + 1;
        if (text_[end] == '\r') {
            if (next < size) {
                if (text_[next] == '\n') ++next;
            } else {
                pendingCr_ = true;
            }
        }
        line = std::string_view(text_.data() + pos_, end - pos_);
        skipped = skipping_;
        skipping_ = false;
        pos_ = scan_ = next;
        return Take::Line;
    }
    scan_ = size;
    if (!skipping_) {
        // Stop keeping a line as soon as it cannot begin with the scheme.
        const std::size_t have = size - pos_;
        const std::size_t n = have < kScheme.size() ? have : kScheme.size();
        if (std::string_view(text_.data() + pos_, n) != kScheme.substr(0, n)) skipping_ = true;
    }
    if (!eof_) return Take::NeedMore;
    if (pos_ == size && !skipping_) return Take::None;
    line = std::string_view(text_.data() + pos_, size - pos_);
    skipped = skipping_;
    skipping_ = false;
    pos_ = scan_ = size;
    if (skipped && line.empty()) return Take::None;
    return Take::Line;
}

LinkFileReader::Step LinkFileReader::Next() {
    name_ = address_ = {};
    if (phase_ == Phase::Done) return Step::End;
    for (;;) {
        std::string_view line;
        bool skipped = false;
        switch (TakeLine(line, skipped)) {
            case Take::Line: {
                std::string_view name;
                if (!skipped && ParseLinkLine(line, name)) {
                    name_ = name;
                    address_ = line;
                    return Step::Link;
                }
                break;
            }
            case Take::NeedMore:
                Refill();
                return Step::Progress;
            case Take::None:
                phase_ = Phase::Done;
                text_.clear();
                text_.shrink_to_fit();
                return Step::End;
        }
    }
}

}  // namespace tesmora
