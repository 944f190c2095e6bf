// Reading a link file: one qvod link per line, anything else skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/InputFile.h"
#include "text/TextDecode.h"

namespace tesmora {

// A line is a link when it matches "qvod://*|*|*": it begins with "qvod://"
// in lower case, nothing in front, and has at least two "|" after that. The
// name is the third "|" field: the text between the second and the third
// "|", or up to the end of the line when there is no third one.
bool ParseLinkLine(std::string_view line, std::string_view& name);

// Calls f(line) for every line of decoded text, ending lines at CR LF, CR
// and LF: the reference the piecewise reader must agree with.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            f(text.substr(start));
            return;
        }
        f(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

// Where a LinkFileReader's bytes come from: a file unless the caller gives
// another source (the tests give ones that fail part-way). Read gives the
// number of bytes read, 0 at the end, or -1 on a read failure.
class LinkFileSource {
  public:
    virtual ~LinkFileSource() = default;
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
};

// Reads a link file a piece at a time so that a window can stay responsive
// and a file of any size is read in bounded memory (apart from one very long
// link line, which has to be held whole). Every byte is read once, in order,
// so pipes, FIFOs and standard input read as files do: the bytes that wait
// for the encoding's verdict are all that is held beyond the line under way
// (TextStreamDecoder). Lines end at CR LF, at a lone CR and at a lone LF.
class LinkFileReader {
  public:
    enum class Step {
        Link,      // Name() and Address() hold the next link
        Progress,  // a piece of the file was read; call again
        End,       // the whole file is read, or reading failed (ReadFailed):
                   // then the line cut by the failure is dropped, and the
                   // links before it stay
    };

    LinkFileReader() = default;
    // Reads in pieces of the given size (tests and fuzzing use tiny ones to
    // reach every boundary case).
    explicit LinkFileReader(std::size_t pieceSize) : pieceSize_(pieceSize ? pieceSize : 1) {}

    // codepage: the ANSI code page for files that are neither marked nor
    // read as UTF-8 (kSystemCodePage for the system's).
    bool Open(std::string_view path, unsigned codepage = kSystemCodePage,
              std::string* error = nullptr);
    // Reads from an open source instead of a file.
    void Open(std::unique_ptr<LinkFileSource> source, unsigned codepage = kSystemCodePage);
    Step Next();

    // Valid until the next call of Next().
    std::string_view Name() const { return name_; }
    std::string_view Address() const { return address_; }
    // Whether the link holds no control character (a tab, say) and no
    // backslash, so that it prints as it stands wherever one line is one
    // row; noted on the way through the line, so it costs nothing to ask.
    bool Plain() const { return plain_; }

    bool ReadFailed() const { return readFailed_; }
    // The file's encoding, once decided.
    TextEncoding Encoding() const { return stream_ ? stream_->Encoding() : TextEncoding::Utf8; }
    // Lines read in the other encoding than the file's (TextStreamDecoder):
    // pasted from elsewhere, and read whole where the file's encoding would
    // have garbled their address.
    std::uint64_t OtherEncodingLines() const { return stream_ ? stream_->OtherEncodingLines() : 0; }
    // What the window's status strip says of them once the file is read:
    // "有K行按GBK读取，其余按UTF-8" (or the other way round; a code page
    // other than 936 by its number); empty when there were none.
    std::string OtherEncodingNote() const;
    std::uint64_t BytesRead() const { return bytesRead_; }

    static constexpr std::size_t kPieceSize = std::size_t{1} << 17;

  private:
    enum class Phase { Read, Done };

    enum class Take { Line, NeedMore, None };
    void Refill();
    Take TakeLine(std::string_view& line, bool& skipped);
    std::size_t ScanLine();
    void RestartLine();
    void Reset(unsigned codepage);
    void Fail();

    std::size_t pieceSize_ = kPieceSize;
    std::unique_ptr<LinkFileSource> file_;
    unsigned codepage_ = kSystemCodePage;
    Phase phase_ = Phase::Done;
    std::unique_ptr<TextStreamDecoder> stream_;
    std::unique_ptr<char[]> raw_;
    std::string text_;      // decoded text not yet split
    std::size_t pos_ = 0;   // start of the current line in text_
    std::size_t scan_ = 0;  // where the search for a line end goes on
    // What the search has seen of the current line up to scan_: its first
    // '|' (offsets from pos_), and whether a control byte or a backslash.
    std::size_t bar_[3] = {};
    std::size_t bars_ = 0;
    bool lineHasControl_ = false;
    bool plain_ = false;
    bool skipping_ = false;   // the current line cannot be a link: drop its text
    bool pendingCr_ = false;  // text_ ended in CR: a leading LF belongs to it
    bool eof_ = false;
    bool readFailed_ = false;
    std::uint64_t bytesRead_ = 0;
    std::string_view name_, address_;
};

}  // namespace tesmora
