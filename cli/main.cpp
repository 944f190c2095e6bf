// tesmora-cli: the tool's core for scripts. Prints what an import would put
// into the list, without a window. The usage text below is what README.md
// shows; the exit statuses are part of it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "import/ModDown.h"
#include "list/LinkFile.h"
#include "text/ByteScan.h"
#include "text/InputFile.h"
#include "text/TextDecode.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "platform/Win32Text.h"
#endif

namespace {

using tesmora::LinkFileReader;

constexpr int kExitUsage = 64;    // the command line is wrong
constexpr int kExitNoInput = 66;  // the input cannot be opened or read
constexpr int kExitOutput = 74;   // the output cannot be written

// clang-format off
// Each usage line in one piece, as README.md shows it.
constexpr char kUsage[] =
    "usage: tesmora-cli import [--json] [--codepage N] [FILE | -]\n"
    "       tesmora-cli convert (--template T | --full) [--no-filter] [--json] [--codepage N] [FILE | -]\n"
    "       tesmora-cli --help\n"
    "\n"
    "import   the rows that opening FILE as a link file would put into the list:\n"
    "         every line that begins with qvod:// and holds two more \"|\".\n"
    "convert  the links that a smart import of FILE (any text or web page) would\n"
    "         put into the emptied list: with the template T, filtered unless\n"
    "         --no-filter is given; or with --full, the three built-in templates\n"
    "         http://[*]/[A]/[B]/[C]/, http://[*]/[A]/[B]/[C][CL] and\n"
    "         qvod://[A]|[B]|[C]|, in this order, always filtered.\n"
    "         In a template [A], [B] and [C] capture the size, the hash and the\n"
    "         name, [*] skips text, [CL] stands for a line break (CR LF).\n"
    "\n"
    "Without FILE, or with FILE -, standard input is read. -- ends the options.\n"
    "A file with a byte-order mark is read as such; any other as UTF-8 or in the\n"
    "ANSI code page N of --codepage (default: the system's; 936, GBK, off\n"
    "Windows), whichever its bytes read as a name would be written. In import, a\n"
    "line that this encoding garbles but the other reads whole is read in the\n"
    "other; standard error says how many such lines there were.\n"
    "Each row is printed as NAME, a tab, ADDRESS, with tab, backslash, CR and LF\n"
    "written \\t, \\\\, \\r and \\n; --json prints [{\"name\": ..., \"address\": ...}].\n"
    "\n"
    "Exit status: 0 done (also when nothing was found), 64 the command line is\n"
    "wrong, 66 the input cannot be read, 74 the output cannot be written.\n";
// clang-format on

// Every error is one line on standard error, and the status says which kind.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tesmora-cli: %s\n", message.c_str());
    return status;
}

int UsageError(const std::string& message) {
    return Fail(kExitUsage, message + " (see tesmora-cli --help)");
}

void AppendJsonString(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

// A converted field may hold tabs and line breaks (a capture runs across
// lines when nothing filters it), and a link line may hold a tab, so the line
// format escapes them, and the backslash, to keep one row per line. --json
// gives the texts exactly. Fields are appended in runs between the bytes to
// escape; most fields have none.
void AppendLineField(std::string& out, std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t run = 0, from = 0;
    for (;;) {
        const std::size_t i = from + tesmora::FindControlOrBackslash(p + from, n - from);
        if (i == n) break;
        const char ch = p[i];
        from = i + 1;
        if (ch != '\\' && ch != '\t' && ch != '\r' && ch != '\n') continue;  // other controls stay
        out.append(p + run, i - run);
        out += ch == '\\' ? "\\\\" : ch == '\t' ? "\\t" : ch == '\r' ? "\\r" : "\\n";
        run = from;
    }
    out.append(p + run, n - run);
}

// Collects the rows in either format and writes them out 128 KiB at a time,
// so that a million rows do not wait in memory and what is collected stays in
// the processor's cache.
class RowPrinter {
  public:
    explicit RowPrinter(bool json) : json_(json) {
        if (json_) Put("[");
    }
    // plain: neither text holds a control character or a backslash, so the
    // line format prints them as they stand. False once the output has
    // failed: nothing more can reach it, so the caller stops reading and
    // converting (where a broken pipe does not end the process, as on
    // Windows or with SIGPIPE ignored).
    bool Add(std::string_view name, std::string_view address, bool plain = false) {
        if (!ok_) return false;
        if (plain && !json_) {
            // Most rows of a link file: copied straight into the buffer.
            const std::size_t need = name.size() + address.size() + 2;
            if (need > kRoom - used_) Flush();
            if (need <= kRoom) {
                char* o = room_.get() + used_;
                std::memcpy(o, name.data(), name.size());
                o += name.size();
                *o++ = '\t';
                std::memcpy(o, address.data(), address.size());
                o[address.size()] = '\n';
                used_ += need;
            } else {
                Put(name);
                Put("\t");
                Put(address);
                Put("\n");
            }
        } else {
            row_.clear();
            if (json_) {
                row_ += rows_ == 0 ? "\n  {\"name\": " : ",\n  {\"name\": ";
                AppendJsonString(row_, name);
                row_ += ", \"address\": ";
                AppendJsonString(row_, address);
                row_ += "}";
            } else {
                AppendLineField(row_, name);
                row_.push_back('\t');
                AppendLineField(row_, address);
                row_.push_back('\n');
            }
            Put(row_);
        }
        ++rows_;
        return ok_;
    }
    // Ends the output; false when any of it could not be written.
    bool Finish() {
        if (json_) Put(rows_ == 0 ? "]\n" : "\n]\n");
        Flush();
        return ok_ && std::fflush(stdout) == 0 && !std::ferror(stdout);
    }

  private:
    static constexpr std::size_t kRoom = std::size_t{1} << 17;

    void Put(std::string_view s) {
        if (s.size() > kRoom - used_) {
            Flush();
            if (s.size() > kRoom) {
                Write(s.data(), s.size());
                return;
            }
        }
        std::memcpy(room_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void Flush() {
        Write(room_.get(), used_);
        used_ = 0;
    }
    void Write(const char* data, std::size_t size) {
        if (ok_ && size > 0 && std::fwrite(data, 1, size, stdout) != size) ok_ = false;
    }

    bool json_;
    bool ok_ = true;
    std::size_t rows_ = 0;
    // Rows wait here and go out a buffer at a time.
    std::unique_ptr<char[]> room_ = std::make_unique<char[]>(kRoom);
    std::size_t used_ = 0;
    std::string row_;  // a row being escaped
};

// The links a conversion has printed, so that a link found again is printed
// no more, as the list refuses a key it already holds. The list keeps a copy
// of every row; here the converted text stays alive to the end, and most links
// are pieces of it: the qvod template's link stands in the text as it is
// (after "qvod://" and before the closing "|"), the http templates' with "/"
// where the link has its first two "|". Such a link is kept as its place in
// the text, checked against the link when it is first seen; any other is
// copied. Every entry keeps the low half of its link's hash, which places it
// in its bucket and is compared before any text is.
class SeenLinks {
  public:
    explicit SeenLinks(std::string_view source) : source_(source) {}
    SeenLinks(const SeenLinks&) = delete;
    SeenLinks& operator=(const SeenLinks&) = delete;

    // True, and the link is remembered, when the list would take it as a new
    // row: a link it holds already, or one too large for a row, is refused.
    bool Insert(std::string_view name, std::string_view link) {
        constexpr std::size_t kMaxField = std::numeric_limits<std::uint32_t>::max();
        if (link.size() > kMaxField || name.size() > kMaxField || count_ >= kMaxField - 1)
            return false;
        const auto tag = static_cast<std::uint32_t>(std::hash<std::string_view>{}(link));
        if (!buckets_.empty()) {
            for (std::uint32_t e = buckets_[tag & (buckets_.size() - 1)]; e != 0;
                 e = At(e - 1).next) {
                const Entry& entry = At(e - 1);
                if (entry.tag == tag && Holds(entry, link)) return false;
            }
        }
        Entry entry = Place(name, link);
        entry.tag = tag;
        if ((count_ & (kChunk - 1)) == 0) chunks_.push_back(std::make_unique<Entry[]>(kChunk));
        At(count_) = entry;
        ++count_;
        if (count_ > buckets_.size()) {
            Rehash();  // links the new entry too
        } else {
            Link(count_ - 1);
        }
        return true;
    }

  private:
    enum class Form : std::uint8_t {
        Copy,     // text: the whole link, copied
        Same,     // text: the link without "qvod://" and the final "|", in the source
        Slashes,  // the same, with "/" in place of its first two "|"
    };
    struct Entry {
        const char* text;
        std::uint32_t size;
        std::uint32_t tag;
        std::uint32_t next;  // the next entry of the bucket + 1, 0 at its end
        Form form;
    };
    static constexpr std::size_t kChunk = std::size_t{1} << 14;
    static constexpr std::string_view kScheme = "qvod://";

    Entry& At(std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }

    // Whether middle (the link between "qvod://" and its final "|") is text
    // with "/" in place of its first two "|".
    static bool SameButSlashes(std::string_view text, std::string_view middle) {
        const std::size_t a = text.find('/');
        if (a == std::string_view::npos) return false;
        const std::size_t b = text.find('/', a + 1);
        if (b == std::string_view::npos) return false;
        return middle[a] == '|' && middle[b] == '|' && text.substr(0, a) == middle.substr(0, a) &&
               text.substr(a + 1, b - a - 1) == middle.substr(a + 1, b - a - 1) &&
               text.substr(b + 1) == middle.substr(b + 1);
    }

    static bool Holds(const Entry& entry, std::string_view link) {
        const std::string_view text(entry.text, entry.size);
        if (entry.form == Form::Copy) return text == link;
        if (link.size() != entry.size + kScheme.size() + 1 || !link.starts_with(kScheme) ||
            link.back() != '|') {
            return false;
        }
        const std::string_view middle = link.substr(kScheme.size(), entry.size);
        return entry.form == Form::Same ? text == middle : SameButSlashes(text, middle);
    }

    // Where the link is kept: its place in the source when the text just
    // before the end of its name spells it, else a copy.
    Entry Place(std::string_view name, std::string_view link) {
        const auto begin = reinterpret_cast<std::uintptr_t>(source_.data());
        const auto at = reinterpret_cast<std::uintptr_t>(name.data());
        if (link.size() > kScheme.size() && link.starts_with(kScheme) && link.back() == '|' &&
            at >= begin && at - begin <= source_.size() &&
            name.size() <= source_.size() - (at - begin)) {
            const std::size_t end = at - begin + name.size();
            const std::size_t size = link.size() - kScheme.size() - 1;
            if (size <= end) {
                const std::string_view text = source_.substr(end - size, size);
                const std::string_view middle = link.substr(kScheme.size(), size);
                if (text == middle)
                    return Entry{text.data(), static_cast<std::uint32_t>(size), 0, 0, Form::Same};
                if (SameButSlashes(text, middle)) {
                    return Entry{text.data(), static_cast<std::uint32_t>(size), 0, 0,
                                 Form::Slashes};
                }
            }
        }
        copies_.push_back(std::make_unique<char[]>(link.size()));
        std::memcpy(copies_.back().get(), link.data(), link.size());
        return Entry{copies_.back().get(), static_cast<std::uint32_t>(link.size()), 0, 0,
                     Form::Copy};
    }

    void Link(std::size_t i) {
        Entry& entry = At(i);
        std::uint32_t& head = buckets_[entry.tag & (buckets_.size() - 1)];
        entry.next = head;
        head = static_cast<std::uint32_t>(i + 1);
    }

    // At most one entry a bucket on average; the tags place every entry again
    // without reading a link.
    void Rehash() {
        const std::size_t size = buckets_.empty() ? 64 : buckets_.size() * 2;
        std::vector<std::uint32_t>().swap(buckets_);
        buckets_.assign(size, 0);
        for (std::size_t i = 0; i < count_; ++i) Link(i);
    }

    std::string_view source_;
    std::vector<std::unique_ptr<Entry[]>> chunks_;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> buckets_;
    std::vector<std::unique_ptr<char[]>> copies_;
};

// The whole of standard input as text, decoded as a file is (its length is
// not known beforehand, so it is decoded as it comes in).
bool ReadStandardInput(unsigned codepage, std::string& text, std::string& error) {
#ifndef _WIN32
    tesmora::WidenPipe(0);
#endif
    tesmora::WholeTextDecoder decoder(text, codepage);
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        decoder.Feed(buffer, got);
        if (got < sizeof buffer) break;
    }
    decoder.Finish();
    if (std::ferror(stdin)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool IsStandardInput(const std::string& file) { return file == "-"; }

std::string InputName(const std::string& file) {
    return IsStandardInput(file) ? "standard input" : "'" + file + "'";
}

// Whether the code page reads the bytes 0 to 0x7F as the ASCII characters
// they are. Line ends, "qvod://" and "|" are ASCII in every link file and
// page the tool reads, and the reading tells UTF-8 from ANSI on that ground;
// a code page such as EBCDIC (500), where they are other bytes, would find
// nothing and print text as bytes it never decoded.
bool KeepsAscii(const tesmora::CodePage& page) {
    for (unsigned b = 0; b < 0x80; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (page.IsLead(byte) || page.Single(byte) != b) return false;
    }
    return true;
}

struct Options {
    bool json = false;
    bool full = false;
    bool noFilter = false;
    bool hasTemplate = false;
    std::string templ;
    unsigned codepage = tesmora::kSystemCodePage;
    std::string file = "-";
};

// Reads the command line after the command's name. Options may come in any
// order before the one FILE; after "--" every argument is a FILE. Returns 0,
// or the exit status of a mistake (already reported).
int ParseOptions(const std::string& command, const std::vector<std::string>& args, Options& o) {
    const bool convert = command == "convert";
    std::vector<std::string> files;
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            files.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--codepage") {
            if (i + 1 == args.size()) return UsageError("--codepage needs a code page number");
            const std::string& n = args[++i];
            char* end = nullptr;
            errno = 0;
            const unsigned long number = std::strtoul(n.c_str(), &end, 10);
            if (n.empty() || n[0] < '0' || n[0] > '9' || *end || errno || number == 0 ||
                number > 65535) {
                return UsageError("--codepage needs a code page number, not '" + n + "'");
            }
            o.codepage = static_cast<unsigned>(number);
            const std::unique_ptr<tesmora::CodePage> page = tesmora::CodePage::Open(o.codepage);
            if (!page) {
                return UsageError("code page " + n +
                                  " is not a single- or double-byte code page known here");
            }
            if (!KeepsAscii(*page)) {
                return UsageError("code page " + n +
                                  " does not read ASCII as ASCII, as link files need");
            }
        } else if (convert && a == "--template") {
            // The template is the next argument whatever it looks like: a
            // template may begin with "-".
            if (i + 1 == args.size()) return UsageError("--template needs a template");
            // One conversion takes one template; taking the last of two
            // would hide a mistake as --full with --template would.
            if (o.hasTemplate)
                return UsageError("--template is given twice: a conversion takes one");
            o.hasTemplate = true;
            o.templ = args[++i];
        } else if (convert && a == "--full") {
            o.full = true;
        } else if (convert && a == "--no-filter") {
            o.noFilter = true;
        } else {
            return UsageError("unknown option '" + a + "' for " + command);
        }
    }
    if (files.size() > 1)
        return UsageError(command + " reads one FILE, not " + std::to_string(files.size()));
    if (!files.empty()) o.file = files[0];
    if (convert) {
        if (o.hasTemplate && o.full) return UsageError("--template and --full exclude each other");
        if (!o.hasTemplate && !o.full) return UsageError("convert needs --template T or --full");
        // Full recognition always filters; taking --no-filter silently would
        // hide a mistake.
        if (o.full && o.noFilter) return UsageError("--full always filters: drop --no-filter");
    }
    return 0;
}

// Standard input as a link file's bytes.
class StandardInputSource final : public tesmora::LinkFileSource {
  public:
#ifndef _WIN32
    StandardInputSource() { tesmora::WidenPipe(0); }
#endif
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        const std::size_t got = std::fread(buffer, 1, size, stdin);
        if (got == 0 && std::ferror(stdin)) return -1;
        return static_cast<std::ptrdiff_t>(got);
    }
};

int Import(const Options& o) {
    RowPrinter printer(o.json);
    // The reader reads every byte once, in order: standard input, a pipe or
    // a FIFO read as a file does.
    LinkFileReader reader;
    std::string error;
    if (IsStandardInput(o.file)) {
        reader.Open(std::make_unique<StandardInputSource>(), o.codepage);
    } else if (!reader.Open(o.file, o.codepage, &error)) {
        return Fail(kExitNoInput, "cannot open " + InputName(o.file) + ": " + error);
    }
    for (;;) {
        const auto step = reader.Next();
        if (step == LinkFileReader::Step::End) break;
        if (step == LinkFileReader::Step::Link &&
            !printer.Add(reader.Name(), reader.Address(), reader.Plain()))
            break;
    }
    const bool written = printer.Finish();
    if (const std::uint64_t other = reader.OtherEncodingLines()) {
        const auto opened = tesmora::CodePage::Open(o.codepage);  // the system's, when 0
        const std::string page =
            "code page " + std::to_string(opened ? opened->Number() : o.codepage);
        const bool utf8 = reader.Encoding() == tesmora::TextEncoding::Utf8;
        std::fprintf(stderr, "tesmora-cli: %llu %s read %s, the rest %s\n",
                     static_cast<unsigned long long>(other), other == 1 ? "line was" : "lines were",
                     (utf8 ? "in " + page : std::string("as UTF-8")).c_str(),
                     (utf8 ? std::string("as UTF-8") : "in " + page).c_str());
    }
    if (reader.ReadFailed())
        return Fail(kExitNoInput, "reading " + InputName(o.file) + " failed part way");
    if (!written) return Fail(kExitOutput, "writing the output failed");
    return 0;
}

// Converts the input as the smart-import window would: with the template
// (filtered unless --no-filter, as its check box ticked or cleared), or as its
// full recognition does (the built-in templates in order, always filtered).
// Prints the entries that the emptied list would then hold.
int Convert(const Options& o) {
    std::string source;
    std::string error;
    if (IsStandardInput(o.file)) {
        if (!ReadStandardInput(o.codepage, source, error)) {
            return Fail(kExitNoInput, "cannot read standard input: " + error);
        }
    } else if (!tesmora::ReadWholeFile(o.file, source, o.codepage, &error)) {
        return Fail(kExitNoInput, "cannot read " + InputName(o.file) + ": " + error);
    }

    // Each new link is printed as the conversion hands it over, so no list
    // of rows is built beside the text.
    RowPrinter printer(o.json);
    SeenLinks seen(source);
    const tesmora::LinkSink print = [&](std::string_view name, std::string_view link) {
        return !seen.Insert(name, link) || printer.Add(name, link);
    };
    if (o.full) {
        tesmora::ConvertByBuiltInTemplates(source, print);
    } else {
        tesmora::ConvertByTemplate(o.templ, source, o.noFilter ? 0 : 1, print);
    }
    if (!printer.Finish()) return Fail(kExitOutput, "writing the output failed");
    return 0;
}

int Run(const std::vector<std::string>& args) {
    // --help wins wherever it stands among the options (not as the value of
    // another option, nor after "--").
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (args[i] == "--template" || args[i] == "--codepage") {
            ++i;
        } else if (args[i] == "--help") {
            std::fputs(kUsage, stdout);
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                return Fail(kExitOutput, "writing the output failed");
            }
            return 0;
        }
    }
    if (args.empty()) return UsageError("no command given");
    const std::string& command = args[0];
    if (command != "import" && command != "convert") {
        return UsageError("unknown command '" + command + "'");
    }
    Options options;
    if (const int status = ParseOptions(command, args, options)) return status;
    // A page or a line larger than the memory the process can have is input
    // that cannot be read, told as any other: one line and its status, not
    // an abort.
    try {
        return command == "import" ? Import(options) : Convert(options);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::fflush(stdout);
    return Fail(kExitNoInput, "not enough memory to read " + InputName(options.file));
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    // The rows go out as UTF-8 bytes, and input is decoded by the core's own
    // rules: no text-mode translation either way.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(tesmora::WideToUtf8(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
