// tesmora-cli: the tool's core for scripts. Prints what an import would put
// into the list, without a window.
//
//   tesmora-cli import FILE [--json] [--codepage N]
//   tesmora-cli convert FILE TEMPLATE [--filter] [--json] [--codepage N]
//   tesmora-cli convert FILE --smart [--json] [--codepage N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/list/LinkFile.h"
#include "app/list/LinkList.h"
#include "import/ModDown.h"
#include "platform/TextDecode.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/Win32Text.h"
#endif

namespace {

using tesmora::LinkFileReader;

constexpr int kExitUsage = 64;
constexpr int kExitNoInput = 2;
constexpr int kExitOutput = 74;

void Usage() {
    std::fputs(
        "usage: tesmora-cli import FILE [--json] [--codepage N]\n"
        "       tesmora-cli convert FILE TEMPLATE [--filter] [--json] [--codepage N]\n"
        "       tesmora-cli convert FILE --smart [--json] [--codepage N]\n",
        stderr);
}

// Reads a code page number for --codepage; false when it is none.
bool ParseCodePage(const std::string& text, unsigned& codepage) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || n == 0 || n > 65535) return false;
    codepage = static_cast<unsigned>(n);
    return true;
}

bool KnownCodePage(unsigned codepage) {
    if (codepage == tesmora::kSystemCodePage || tesmora::CodePage::Open(codepage)) return true;
    std::fprintf(stderr,
                 "tesmora-cli: code page %u is not a single- or double-byte code page known here\n",
                 codepage);
    return false;
}

void AppendJsonString(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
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
// lines when nothing filters it), so the line format escapes them, and the
// backslash, to keep one entry per line. --json gives the texts exactly.
void AppendLineField(std::string& out, std::string_view s) {
    for (char ch : s) {
        switch (ch) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out.push_back(ch);
        }
    }
}

int Import(const std::string& path, bool json, unsigned codepage) {
    if (codepage != tesmora::kSystemCodePage && !tesmora::CodePage::Open(codepage)) {
        std::fprintf(stderr, "tesmora-cli: code page %u is not a single- or double-byte code page known here\n",
                     codepage);
        return kExitUsage;
    }
    LinkFileReader reader;
    std::string error;
    if (!reader.Open(path, codepage, &error)) {
        std::fprintf(stderr, "tesmora-cli: cannot open %s: %s\n", path.c_str(), error.c_str());
        return kExitNoInput;
    }
    std::string out;
    bool first = true;
    if (json) out += "[";
    for (;;) {
        const auto step = reader.Next();
        if (step == LinkFileReader::Step::End) break;
        if (step != LinkFileReader::Step::Link) continue;
        if (json) {
            out += first ? "\n  {\"name\": " : ",\n  {\"name\": ";
            AppendJsonString(out, reader.Name());
            out += ", \"address\": ";
            AppendJsonString(out, reader.Address());
            out += "}";
        } else {
            out.append(reader.Name());
            out.push_back('\t');
            out.append(reader.Address());
            out.push_back('\n');
        }
        first = false;
        if (out.size() >= (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    if (json) out += first ? "]\n" : "\n]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (reader.ReadFailed()) {
        std::fprintf(stderr, "tesmora-cli: reading %s failed part way\n", path.c_str());
        return kExitNoInput;
    }
    return 0;
}

int RunImport(const std::vector<std::string>& args) {
    std::string path;
    bool json = false;
    unsigned codepage = tesmora::kSystemCodePage;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--codepage" && i + 1 < args.size()) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(args[++i].c_str(), &end, 10);
            if (!end || *end || n == 0 || n > 65535) {
                Usage();
                return kExitUsage;
            }
            codepage = static_cast<unsigned>(n);
        } else if (path.empty() && !args[i].empty() && args[i][0] != '-') {
            path = args[i];
        } else {
            Usage();
            return kExitUsage;
        }
    }
    if (path.empty()) {
        Usage();
        return kExitUsage;
    }
    return Import(path, json, codepage);
}

// Converts FILE as the smart-import window would: with TEMPLATE (filtered
// only with --filter, as with its check box cleared or ticked), or with
// --smart as its full recognition does (the built-in templates in order,
// always filtered). Prints the entries that the emptied list would then hold.
int Convert(const std::string& path, const std::string& templ, bool smart, bool filter, bool json,
            unsigned codepage) {
    if (!KnownCodePage(codepage)) return kExitUsage;
    std::string source;
    std::string error;
    if (!tesmora::ReadWholeFile(path, source, codepage, &error)) {
        std::fprintf(stderr, "tesmora-cli: cannot read %s: %s\n", path.c_str(), error.c_str());
        return kExitNoInput;
    }

    tesmora::LinkList list;
    list.ClearLinkList();
    if (smart) {
        tesmora::ConvertByBuiltInTemplates(source, list);
    } else {
        tesmora::ConvertByTemplate(templ, source, filter ? 1 : 0, list);
    }

    std::string out;
    if (json) out += "[";
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (json) {
            out += i == 0 ? "\n  {\"name\": " : ",\n  {\"name\": ";
            AppendJsonString(out, list.Name(i));
            out += ", \"address\": ";
            AppendJsonString(out, list.Address(i));
            out += "}";
        } else {
            AppendLineField(out, list.Name(i));
            out.push_back('\t');
            AppendLineField(out, list.Address(i));
            out.push_back('\n');
        }
        if (out.size() >= (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    if (json) out += list.Count() == 0 ? "]\n" : "\n]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("tesmora-cli: writing the result failed\n", stderr);
        return kExitOutput;
    }
    return 0;
}

int RunConvert(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    bool smart = false, filter = false, json = false, options = true;
    unsigned codepage = tesmora::kSystemCodePage;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--") {
            options = false;  // a template may begin with "-"
        } else if (options && a == "--smart") {
            smart = true;
        } else if (options && a == "--filter") {
            filter = true;
        } else if (options && a == "--json") {
            json = true;
        } else if (options && a == "--codepage" && i + 1 < args.size()) {
            if (!ParseCodePage(args[++i], codepage)) {
                Usage();
                return kExitUsage;
            }
        } else if (options && a.size() > 1 && a[0] == '-') {
            Usage();
            return kExitUsage;
        } else {
            operands.push_back(a);
        }
    }
    // --smart ignores any template, as the window's button does; taking one
    // silently would hide a mistake, so it is refused.
    if (operands.empty() || operands[0].empty() || operands.size() != (smart ? 1u : 2u)) {
        Usage();
        return kExitUsage;
    }
    return Convert(operands[0], smart ? std::string() : operands[1], smart, filter, json, codepage);
}

int Run(const std::vector<std::string>& args) {
    if (args.size() >= 2 && args[0] == "import") return RunImport(args);
    if (args.size() >= 2 && args[0] == "convert") return RunConvert(args);
    Usage();
    return kExitUsage;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(tesmora::WideToUtf8(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
