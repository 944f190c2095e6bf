#include "list/LinkFile.h"

#include <algorithm>
#include <array>
#include <bit>

#include "text/ByteScan.h"

namespace tesmora {

namespace {

constexpr std::string_view kScheme = "qvod://";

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

std::string LinkFileReader::OtherEncodingNote() const {
    const std::uint64_t lines = OtherEncodingLines();
    if (lines == 0) return {};
    const auto page = CodePage::Open(codepage_);  // the system's, when 0
    const unsigned number = page ? page->Number() : codepage_;
    const std::string ansi = number == 936 ? "GBK" : "代码页" + std::to_string(number);
    const bool utf8 = Encoding() == TextEncoding::Utf8;
    return "有" + std::to_string(lines) + "行按" + (utf8 ? ansi : "UTF-8") + "读取，其余按" +
           (utf8 ? "UTF-8" : ansi);
}

void LinkFileReader::Reset(unsigned codepage) {
    file_.reset();
    codepage_ = codepage;
    phase_ = Phase::Done;
    stream_.reset();
    text_.clear();
    pos_ = scan_ = 0;
    RestartLine();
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
    stream_ = std::make_unique<TextStreamDecoder>(codepage, /*byLine=*/true);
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
    if (scan_ > keep) {
        scan_ = keep;  // == pos_: the line under way was cut, and is dropped
        RestartLine();
    }
    if (keep == pos_) skipping_ = false;
}

void LinkFileReader::Refill() {
    // Drop what has been split off already; a line that cannot be a link is
    // not kept at all, so noise of any length costs no memory.
    if (skipping_) {
        text_.clear();
        pos_ = scan_ = 0;
        RestartLine();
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
    const std::size_t end = ScanLine();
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

void LinkFileReader::RestartLine() {
    bars_ = 0;
    lineHasControl_ = false;
}

namespace {

// What the search for a line's end has seen of the line so far: its first
// three '|' (offsets from the line's start) and whether it holds a control
// byte or a backslash. Kept in a local while the bytes are read, which could
// otherwise alias the reader's members.
struct LineNotes {
    std::size_t start;
    std::size_t bars;
    std::size_t bar[3];
    bool control;

    void NoteBars(std::size_t at, unsigned mask) {
        for (; mask && bars < 3; mask &= mask - 1)
            bar[bars++] = at + static_cast<std::size_t>(std::countr_zero(mask)) - start;
    }
};

// What a byte the search stops at is: a line's end, a '|', or a control byte
// or backslash (which only marks the line).
enum : unsigned char { kBreak = 1, kBar = 2, kControl = 4 };
constexpr auto kByteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (int b = 0; b < 0x20; ++b) kinds[b] = kControl;
    kinds['\\'] = kControl;
    kinds['\r'] = kinds['\n'] = kBreak;
    kinds['|'] = kBar;
    return kinds;
}();

// Notes the byte at base[at] the search stopped at; true at the line's end.
inline bool StopAt(const char* base, std::size_t at, LineNotes& notes) {
    switch (kByteKinds[static_cast<unsigned char>(base[at])]) {
        case kBreak:
            return true;
        case kBar:
            notes.NoteBars(at, 1);
            break;
        case kControl:
            notes.control = true;
            break;
    }
    return false;
}

// Searches base[i, size) for the line's end: the index of its CR or LF, or
// size. Eight bytes a word: a word without a control byte, backslash or '|',
// as most are, is passed over in one test; in the others each byte marked is
// looked up, which also passes over the bytes marked above the first that
// are none of them. The last bytes of the text one by one.
std::size_t ScanScalar(const char* base, std::size_t i, std::size_t size, LineNotes& notes) {
    for (; i + 8 <= size; i += 8) {
        for (std::uint64_t marks = MarkControlOr<'\\', '|'>(LoadWord(base + i)); marks;
             marks &= marks - 1) {
            const std::size_t at = i + LowestMarkedByte(marks);
            if (StopAt(base, at, notes)) return at;
        }
    }
    for (; i < size; ++i)
        if (StopAt(base, i, notes)) return i;
    return size;
}

#ifdef TESMORA_HAVE_SSE2_CODE
// The same, sixteen bytes at a time while sixteen are left; only where the
// processor has SSE2.
TESMORA_SSE2_TARGET std::size_t ScanSse2(const char* base, std::size_t i, std::size_t size,
                                         LineNotes& notes) {
    const __m128i pipe = _mm_set1_epi8('|'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const unsigned controls = ControlOrBackslash(v);
        const auto pipes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pipe)));
        if (controls) {
            const auto breaks = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
            if (breaks) {
                const int at = std::countr_zero(breaks);
                const unsigned before = (1u << at) - 1;
                notes.control |= (controls & before) != 0;
                notes.NoteBars(i, pipes & before);
                return i + static_cast<std::size_t>(at);
            }
            notes.control = true;
        }
        notes.NoteBars(i, pipes);
    }
    return ScanScalar(base, i, size, notes);
}
#endif

}  // namespace

// Searches text_ from scan_ for the end of the current line: the index of its
// CR or LF, or the size of text_ when the line goes on past it. On the way it
// notes the line's first three '|' and whether it holds a control byte or a
// backslash, so that each byte of a line is looked at once.
std::size_t LinkFileReader::ScanLine() {
    LineNotes notes{pos_, bars_, {bar_[0], bar_[1], bar_[2]}, lineHasControl_};
    const char* base = text_.data();
#ifdef TESMORA_HAVE_SSE2_CODE
    const std::size_t end = UseSse2ByteScan() ? ScanSse2(base, scan_, text_.size(), notes)
                                              : ScanScalar(base, scan_, text_.size(), notes);
#else
    const std::size_t end = ScanScalar(base, scan_, text_.size(), notes);
#endif
    bars_ = notes.bars;
    std::copy(notes.bar, notes.bar + 3, bar_);
    lineHasControl_ = notes.control;
    return end;
}

LinkFileReader::Step LinkFileReader::Next() {
    name_ = address_ = {};
    plain_ = false;
    if (phase_ == Phase::Done) return Step::End;
    for (;;) {
        std::string_view line;
        bool skipped = false;
        switch (TakeLine(line, skipped)) {
            case Take::Line: {
                // The rule of ParseLinkLine, from what the search noted.
                const bool link =
                    !skipped && line.substr(0, kScheme.size()) == kScheme && bars_ >= 2;
                if (link) {
                    const std::size_t end = bars_ == 3 ? bar_[2] : line.size();
                    name_ = line.substr(bar_[1] + 1, end - bar_[1] - 1);
                    address_ = line;
                    plain_ = !lineHasControl_;
                }
                RestartLine();
                if (link) return Step::Link;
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
