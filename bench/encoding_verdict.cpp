// Prints the encoding tesmora reads each file in: one line per file, the
// path, a tab, and "utf-8", "ansi" or the marked encoding, then the costs of
// the UTF-8 and the GBK reading (EncodingSniffer) for looking into a verdict.
// The same decision as every reader of the tool. bench/encoding.sh uses it.
//
//   encoding_verdict < LIST_OF_PATHS
#include <cstdio>
#include <iostream>
#include <string>

#include "text/InputFile.h"
#include "text/TextDecode.h"

int main() {
    std::string path, bytes, text;
    while (std::getline(std::cin, path)) {
        if (!tesmora::ReadFileBytes(path, bytes)) {
            std::printf("%s\tunreadable\n", path.c_str());
            continue;
        }
        tesmora::TextEncoding encoding = tesmora::TextEncoding::Ansi;
        const std::size_t mark = tesmora::DetectBom(bytes, encoding);
        tesmora::EncodingSniffer sniffer(936);
        if (!mark) {
            sniffer.Feed(bytes.data(), bytes.size());
            encoding = sniffer.Finish();
        }
        const char* names[] = {"utf-8", "utf-16le", "utf-16be", "ansi"};
        std::printf("%s\t%s\t%llu\t%llu\n", path.c_str(), names[static_cast<int>(encoding)],
                    static_cast<unsigned long long>(sniffer.Utf8Cost()),
                    static_cast<unsigned long long>(sniffer.AnsiCost()));
    }
    return 0;
}
