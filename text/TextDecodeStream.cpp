// The streaming verdict: which encoding a text without a mark is in, weighed
// as its pieces come, and the decoder that holds back what waits for it.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "text/TextDecode.h"
#include "text/TextDecodeBytes.h"

namespace tesmora {

using namespace textbytes;

EncodingSniffer::EncodingSniffer(unsigned codepage) : codepage_(codepage) {}
EncodingSniffer::~EncodingSniffer() = default;
EncodingSniffer::EncodingSniffer(EncodingSniffer&&) noexcept = default;
EncodingSniffer& EncodingSniffer::operator=(EncodingSniffer&&) noexcept = default;

void EncodingSniffer::Decide(TextEncoding encoding) {
    decided_ = true;
    verdict_ = encoding;
}

void EncodingSniffer::Feed(const char* data, std::size_t size) {
    if (decided_ || size == 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    if (!sawHigh_) {
        i = AsciiRun(p, size);
        utf8Cost_.Ascii(p, i);
        ansiCost_.Ascii(p, i);
        if (i == size) return;
        sawHigh_ = true;
    }
    // Only so much is weighed: past it the readings are judged by what they
    // have shown, so that what waits for a verdict stays bounded.
    const std::size_t n = std::min(size - i, kUndecidedLimit - undecided_);
    const std::size_t utf8Fail = ReadUtf8(p + i, n);
    const std::size_t ansiFail = ReadAnsi(p + i, n);
    undecided_ += n;
    // The reading that fails first is the wrong one; where both fail at the
    // same byte the text is not UTF-8, and ANSI decodes it.
    if (utf8Fail != npos && utf8Fail <= ansiFail) {
        Decide(TextEncoding::Ansi);
    } else if (ansiFail != npos) {
        Decide(TextEncoding::Utf8);
    } else if (undecided_ == kUndecidedLimit) {
        Decide(Cheaper());
    }
}

TextEncoding EncodingSniffer::Cheaper() const {
    return ansiCost_.Total() < utf8Cost_.Total() ? TextEncoding::Ansi : TextEncoding::Utf8;
}

TextEncoding EncodingSniffer::Choose() const {
    if (decided_) return verdict_;
    if (utf8CarryLen_ > 0) return TextEncoding::Ansi;  // a sequence cut off at the end
    if (ansiLead_ >= 0) return TextEncoding::Utf8;     // a lead byte at the end
    return Cheaper();
}

TextEncoding EncodingSniffer::Finish() {
    if (!decided_) Decide(Choose());
    return verdict_;
}

// Reads p[0, n) as UTF-8 into the UTF-8 reading's cost. Returns the index of
// the first byte that cannot be UTF-8, or npos.
std::size_t EncodingSniffer::ReadUtf8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (utf8CarryLen_ == 0) {
            const std::size_t run = AsciiRun(p + i, n - i);
            if (run) {
                utf8Cost_.Ascii(p + i, run);
                i += run;
                continue;
            }
            int need;
            if (!Utf8Lead(p[i], need, utf8Lo_, utf8Hi_)) return i;
            utf8Need_ = need;
            utf8Cp_ = p[i] & (0x3Fu >> need);
            utf8CarryLen_ = 1;
            ++i;
            continue;
        }
        if (p[i] < utf8Lo_ || p[i] > utf8Hi_) return i;
        utf8Lo_ = 0x80;
        utf8Hi_ = 0xBF;
        utf8Cp_ = (utf8Cp_ << 6) | (p[i] & 0x3Fu);
        ++i;
        if (++utf8CarryLen_ == static_cast<std::size_t>(utf8Need_) + 1) {
            utf8Cost_.Char(utf8Cp_);
            utf8CarryLen_ = 0;
        }
    }
    return npos;
}

// Reads p[0, n) in the code page into the ANSI reading's cost. Returns the
// index of the first byte that cannot be read so (an unmapped byte, or the
// trail byte of an unmapped pair), or npos.
std::size_t EncodingSniffer::ReadAnsi(const unsigned char* p, std::size_t n) {
    if (!pageOpened_) {
        page_ = CodePage::Open(codepage_);
        pageOpened_ = true;
    }
    if (!page_) return 0;  // no code page to read it in: every byte above 0x7F fails
    // In GBK the rare forms are known by their bytes: a pair outside GB2312
    // (a lead below A1 or a trail below A1) and, rarer still, a trail byte
    // that is printable ASCII.
    const bool gbk = page_->Number() == 936;
    std::size_t i = 0;
    while (i < n) {
        unsigned lead, trail;
        std::size_t at;
        if (ansiLead_ >= 0) {
            lead = static_cast<unsigned>(ansiLead_);
            trail = p[i];
            at = i;
            ansiLead_ = -1;
            i += 1;
        } else {
            const std::size_t run = AsciiRun(p + i, n - i);
            if (run) {
                ansiCost_.Ascii(p + i, run);
                i += run;
                continue;
            }
            const unsigned char c = p[i];
            if (!page_->IsLead(c)) {
                const std::uint16_t u = page_->Single(c);
                if (u == 0xFFFF) return i;
                ansiCost_.Char(u);
                ansiCost_.Add(gbk ? 12 : 0);  // a single byte above 0x7F in GBK
                ++i;
                continue;
            }
            if (i + 1 == n) {
                ansiLead_ = c;
                return npos;
            }
            lead = c;
            trail = p[i + 1];
            at = i + 1;
            i += 2;
        }
        const std::uint16_t u =
            page_->Pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        if (u == 0xFFFF) return at;
        ansiCost_.Char(u);
        if (gbk) {
            if (lead < 0xA1 || trail < 0xA1) ansiCost_.Add(6);
            if (trail < 0x80) ansiCost_.Add(8);
        }
    }
    return npos;
}

TextStreamDecoder::TextStreamDecoder(unsigned codepage, bool byLine)
    : codepage_(codepage), sniffer_(codepage), byLine_(byLine) {}
TextStreamDecoder::~TextStreamDecoder() = default;

void TextStreamDecoder::Feed(const char* data, std::size_t size, std::string& out) {
    if (size == 0) return;
    switch (mode_) {
        case Mode::Head: {
            // A mark is at most three bytes long, and a piece can be shorter.
            const std::size_t take = std::min(sizeof head_ - headLen_, size);
            std::memcpy(head_ + headLen_, data, take);
            headLen_ += take;
            if (headLen_ < sizeof head_) return;
            Start(out);
            Feed(data + take, size - take, out);
            return;
        }
        case Mode::Sniff: {
            sniffer_.Feed(data, size);
            std::size_t run = 0;
            if (!sawHigh_) {
                // ASCII reads the same either way: it goes out at once.
                run = AsciiRun(reinterpret_cast<const unsigned char*>(data), size);
                out.append(data, run);
                if (run == size) return;
                sawHigh_ = true;
            }
            if (!sniffer_.Decided()) {
                pending_.append(data + run, size - run);
                return;
            }
            Decode(out);
            Emit(data + run, size - run, out);
            return;
        }
        case Mode::Decode:
            Emit(data, size, out);
            return;
    }
}

void TextStreamDecoder::Emit(const char* data, std::size_t size, std::string& out) {
    if (!byLine_ || encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE) {
        decoder_->Feed(data, size, out);
        return;
    }
    // Whole lines go out; the bytes after the last line end wait for theirs.
    // Line ends are ASCII in both encodings and never part of a character.
    std::size_t end = size;
    while (end > 0 && data[end - 1] != '\n' && data[end - 1] != '\r') --end;
    if (end > 0) {
        if (lineHead_.empty()) {
            EmitLines(data, end, false, out);
        } else {
            lineHead_.append(data, end);
            EmitLines(lineHead_.data(), lineHead_.size(), false, out);
            lineHead_.clear();
        }
    }
    lineHead_.append(data + end, size - end);
    // A line this long is no link pasted from elsewhere: it goes on in the
    // chosen encoding, so that a text without line ends is held no more than
    // any other.
    if (lineHead_.size() >= kLineHold) {
        decoder_->Feed(lineHead_.data(), lineHead_.size(), out);
        lineHead_.clear();
        lineBegun_ = true;
    }
}

// Decodes whole lines (the last one may lack its end when last is set, which
// also ends the text). Lines that read in the chosen encoding, nearly all of
// them, go in one call; only where the chosen encoding stumbles are the
// lines taken one by one.
void TextStreamDecoder::EmitLines(const char* data, std::size_t size, bool last, std::string& out) {
    if (lineBegun_) {
        // The rest of a line begun in the chosen encoding ends as begun.
        std::size_t end = 0;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        if (end < size) ++end;
        decoder_->Feed(data, end, out);
        data += end;
        size -= end;
        lineBegun_ = false;
    }
    // Where the chosen encoding is a code page, a "|" taken as a trail byte
    // is a doubt too; the other reading must decode whole.
    const auto doubts = [this] {
        return decoder_->Undecoded() +
               (encoding_ == TextEncoding::Ansi ? decoder_->BarTrails() : 0);
    };
    const std::size_t mark = out.size();
    const std::uint64_t doubtful = doubts();
    decoder_->Feed(data, size, out);
    if (last) decoder_->Finish(out);
    if (doubts() == doubtful || !Other()) return;
    out.resize(mark);
    std::string line;
    for (std::size_t start = 0; start < size;) {
        std::size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        if (end < size) ++end;  // the line end goes with its line
        const bool final = last && end == size;
        const std::size_t before = out.size();
        const std::uint64_t chosen = doubts();
        decoder_->Feed(data + start, end - start, out);
        if (final) decoder_->Finish(out);
        if (doubts() != chosen) {
            line.clear();
            const std::uint64_t otherUndecoded = other_->Undecoded();
            other_->Feed(data + start, end - start, line);
            if (final) other_->Finish(line);
            if (other_->Undecoded() == otherUndecoded) {
                out.resize(before);
                out += line;
                ++otherLines_;
            }
        }
        start = end;
    }
}

// The decoder of the encoding not chosen, opened when a line needs it;
// nothing when there is no code page to read it in.
TextDecoder* TextStreamDecoder::Other() {
    if (!otherOpened_) {
        otherOpened_ = true;
        if (encoding_ == TextEncoding::Utf8) {
            otherPage_ = CodePage::Open(codepage_);
            if (otherPage_)
                other_ = std::make_unique<TextDecoder>(TextEncoding::Ansi, otherPage_.get());
        } else {
            other_ = std::make_unique<TextDecoder>(TextEncoding::Utf8, nullptr);
        }
    }
    return other_.get();
}

void TextStreamDecoder::Start(std::string& out) {
    TextEncoding marked = TextEncoding::Ansi;
    const std::size_t mark = DetectBom(std::string_view(head_, headLen_), marked);
    if (mark > 0) {
        encoding_ = marked;
        mode_ = Mode::Decode;
        decoder_ = std::make_unique<TextDecoder>(marked, nullptr);
        Emit(head_ + mark, headLen_ - mark, out);
    } else {
        mode_ = Mode::Sniff;
        Feed(head_, headLen_, out);
    }
}

// The verdict is in: what waited for it is decoded, and from now on every
// piece is decoded as it comes.
void TextStreamDecoder::Decode(std::string& out) {
    encoding_ = sniffer_.Finish();
    if (encoding_ == TextEncoding::Ansi) page_ = CodePage::Open(codepage_);
    decoder_ = std::make_unique<TextDecoder>(encoding_, page_.get());
    mode_ = Mode::Decode;
    Emit(pending_.data(), pending_.size(), out);
    std::string().swap(pending_);
}

void TextStreamDecoder::Finish(std::string& out) {
    if (mode_ == Mode::Head) {
        if (headLen_ == 0) return;
        Start(out);  // a text shorter than the longest mark
    }
    if (mode_ == Mode::Sniff) Decode(out);
    if (byLine_ && (encoding_ == TextEncoding::Utf8 || encoding_ == TextEncoding::Ansi)) {
        EmitLines(lineHead_.data(), lineHead_.size(), true, out);
        std::string().swap(lineHead_);
        return;
    }
    decoder_->Finish(out);
}

void ReserveText(std::string& text, std::uint64_t bytes) {
    // GBK text takes at most half as much again in UTF-8. Where the address
    // space is too small for that much, the bytes' own size has to do. Sizes
    // are held at what a string can hold, not cut to 32 bits: a page larger
    // than a 32-bit process can hold then fails here, at once.
    const auto size = [&text](std::uint64_t n) {
        return static_cast<std::size_t>(n < text.max_size() ? n : text.max_size());
    };
    try {
        text.reserve(size(bytes + bytes / 2 + 64));
    } catch (const std::bad_alloc&) {
        text.reserve(size(bytes));
    } catch (const std::length_error&) {
        text.reserve(size(bytes));
    }
    if (text.capacity() >= (std::size_t{4} << 20)) AdviseLargeBuffer(text.data(), text.capacity());
}

std::string DecodeText(std::string_view bytes, unsigned codepage) {
    std::string out;
    // As ReadWholeText does: room enough that the text never moves.
    ReserveText(out, bytes.size());
    WholeTextDecoder decoder(out, codepage);
    decoder.Feed(bytes.data(), bytes.size());
    decoder.Finish();
    return out;
}

}  // namespace tesmora
