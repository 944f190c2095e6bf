// Writes a link file for the benchmarks: N lines of about 100 bytes, CR LF
// ended, names in ASCII and in Chinese (GBK, code page 936), with a noise line
// (a web address, a blank line, an upper-case scheme) every so often.
//
//   make_linkfile OUT [LINES]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_linkfile OUT [LINES]\n", stderr);
        return 64;
    }
    const long lines = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    // GBK bytes of 电影, 第, 集, 高清, 版, 纪录片, 动画 and 我的.
    const char* chinese[] = {"\xb5\xe7\xd3\xb0", "\xb5\xda",        "\xbc\xaf",
                             "\xb8\xdf\xc7\xe5", "\xb0\xe6",        "\xbc\xcd\xc2\xbc\xc6\xac",
                             "\xb6\xaf\xbb\xad", "\xce\xd2\xb5\xc4"};
    const char* ascii[] = {"movie", "episode", "clip", "show", "trailer", "season", "part"};
    const char* ext[] = {".rmvb", ".avi", ".mkv", ".mp4"};
    std::mt19937_64 rng(20261215);
    std::string line;
    const char hex[] = "0123456789ABCDEF";
    for (long i = 0; i < lines; ++i) {
        line.clear();
        if (i % 47 == 13) {
            switch (rng() % 3) {
                case 0:
                    line = "http://www.example.com/video/" + std::to_string(i) + ".html";
                    break;
                case 1:
                    line = "";
                    break;
                default:
                    line = "QVOD://" + std::to_string(rng() % 1000000000) + "|ABCDEF|x.avi|";
                    break;
            }
        } else {
            line = "qvod://" + std::to_string(100000000 + rng() % 900000000) + "|";
            for (int k = 0; k < 40; ++k) line.push_back(hex[rng() % 16]);
            line += "|";
            // Site tags in front of names, as links copied from pages carry.
            if (rng() % 2) line += "[www.example-movies.com]";
            if (rng() % 2) {
                line += chinese[rng() % 8];
                line += chinese[rng() % 8];
                line += "[" + std::to_string(rng() % 100) + "]";
                line += chinese[rng() % 8];
            } else {
                line += ascii[rng() % 7];
                line += "_" + std::to_string(rng() % 100000) + "_";
                line += ascii[rng() % 7];
            }
            line += ext[rng() % 4];
            line += "|";
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0 ? 0 : 2;
}
