// tesmora-cli: the tool's core for scripts. Prints what an import would put
// into the list, without a window.
//
//   tesmora-cli import FILE [--json] [--codepage N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/list/LinkFile.h"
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

void Usage() {
    std::fputs("usage: tesmora-cli import FILE [--json] [--codepage N]\n", stderr);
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

int Run(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[0] != "import") {
        Usage();
        return kExitUsage;
    }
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
