// tesmora-cli import and convert, run as a script would run them: through
// the shell, with standard input, output and error as the script sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

const char kPage[] =
    "http://host1/700/ABCDEF0123456789ABCD/movie01.rmvb/\r\n"
    "http://host2/800/0123456789ABCDEFABCD/clip02.avi\r\n"
    "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\r\n"
    "http://host3/1/2/3/\r\n";

const char kFullJson[] =
    "[\n"
    "  {\"name\": \"movie01.rmvb\", \"address\": "
    "\"qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\"},\n"
    "  {\"name\": \"clip02.avi\", \"address\": \"qvod://800|0123456789ABCDEFABCD|clip02.avi|\"},\n"
    "  {\"name\": \"show03.rmvb\", \"address\": \"qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\"}\n"
    "]\n";

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tesmora-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        page_ = Write("page.htm", kPage);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const char* name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Runs the command line "tesmora-cli ARGS" in the test's folder through
    // the shell: args go in as they are (quote them there, add redirections
    // there). Standard input is input (a file), or empty.
    Result Run(const std::string& args, const std::string& input = "") {
        const std::string err = (dir_ / "stderr").string();
        const std::string cmd = "cd '" + dir_.string() + "' && " + TESMORA_BINARY_DIR +
                                "/cli/tesmora-cli " + args + " <'" +
                                (input.empty() ? "/dev/null" : input) + "' 2>'" + err + "'";
        Result r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        r.err = s.str();
        return r;
    }

    fs::path dir_;
    std::string page_;
};

TEST_F(CliTest, TemplatesFilterUnlessToldNotTo) {
    Result r = Run("convert --template 'http://[*]/[A]/[B]/[C]/' page.htm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "movie01.rmvb\tqvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\n");

    // Unfiltered, a capture runs across lines: its breaks are escaped so that
    // one row stays one line.
    r = Run("convert --no-filter --template 'http://[*]/[A]/[B]/[C]/' page.htm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "movie01.rmvb\tqvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\n"
              "clip02.avi\\r\\nqvod:\tqvod://800|0123456789ABCDEFABCD|clip02.avi\\r\\nqvod:|\n"
              "3\tqvod://1|2|3|\n");

    r = Run("convert --template 'http://[*]/[A]/[B]/[C][CL]' page.htm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "clip02.avi\tqvod://800|0123456789ABCDEFABCD|clip02.avi|\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, ALinkFoundTwiceIsPrintedOnceWhereItWasFirstFound) {
    // movie01 is found by the first built-in template and again, written as
    // a qvod link, by the third; show03 stands twice. The emptied list would
    // hold each once, in the order first found.
    Write("twice.htm",
          "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\r\n"
          "http://host1/700/ABCDEF0123456789ABCD/movie01.rmvb/\r\n"
          "qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\r\n"
          "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\r\n"
          "http://host2/700/ABCDEF0123456789ABCD/movie01.rmvb/\r\n");
    Result r = Run("convert --full twice.htm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "movie01.rmvb\tqvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\n"
              "show03.rmvb\tqvod://900|FEDCBA9876543210FEDC|show03.rmvb|\n");
    // A link the template builds (it stands nowhere in the text as it is),
    // found twice from two different addresses.
    r = Run("convert --template 'http://[*]/[A]/[B]/[C]/' twice.htm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "movie01.rmvb\tqvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\n");
    // The same for a link taken from the text as it stands.
    r = Run("convert --template 'qvod://[A]|[B]|[C]|' twice.htm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "show03.rmvb\tqvod://900|FEDCBA9876543210FEDC|show03.rmvb|\n"
              "movie01.rmvb\tqvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\n");
}

TEST_F(CliTest, FullRecognitionFromAFileOrStandardInput) {
    for (const char* args : {"convert --full --json page.htm", "convert --json --full - ",
                             "convert --full --json", "convert --full --json -- -"}) {
        SCOPED_TRACE(args);
        const Result r = Run(args, page_);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kFullJson);
        EXPECT_EQ(r.err, "");
    }
    const Result r = Run("convert --full --json", Write("empty.txt", ""));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[]\n");
}

TEST_F(CliTest, DoubleDashEndsTheOptionsAndTemplatesMayBeginWithADash) {
    Write("-gbk.txt", "-1|0123456789|\xB5\xE7\xD3\xB0.avi|\r\n");
    const std::string expected = "电影.avi\tqvod://1|0123456789|电影.avi|\n";
    Result r = Run("convert --codepage 936 --template '-[A]|[B]|[C]|' -- -gbk.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    r = Run("convert --template '-[A]|[B]|[C]|'", dir_ / "-gbk.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    // After "--" an option's name is a file name.
    r = Run("import -- --json");
    EXPECT_EQ(r.status, 66);
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, ImportEscapesItsLineFormatAsConvertDoes) {
    Write("links.txt",
          "qvod://1|H|a.avi|\r\nnot a link\r\nqvod://2|H|tab\there\\back.avi|\r\n"
          "qvod://3\\4|H|b.avi|\r\n");
    const std::string expected =
        "a.avi\tqvod://1|H|a.avi|\n"
        "tab\\there\\\\back.avi\tqvod://2|H|tab\\there\\\\back.avi|\n"
        "b.avi\tqvod://3\\\\4|H|b.avi|\n";
    Result r = Run("import links.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    r = Run("import", dir_ / "links.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    r = Run("import --json -", dir_ / "links.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "[\n"
              "  {\"name\": \"a.avi\", \"address\": \"qvod://1|H|a.avi|\"},\n"
              "  {\"name\": \"tab\\there\\\\back.avi\", \"address\": "
              "\"qvod://2|H|tab\\there\\\\back.avi|\"},\n"
              "  {\"name\": \"b.avi\", \"address\": \"qvod://3\\\\4|H|b.avi|\"}\n"
              "]\n");
}

TEST_F(CliTest, RowsLongerThanTheOutputBufferAndAroundItsEdges) {
    // Short rows fill the output buffer again and again; a plain row and an
    // escaped one are each longer than it.
    std::string input, expected;
    const auto add = [&](const std::string& name, const std::string& printed) {
        input += "qvod://1|H|" + name + "|\r\n";
        expected += printed + "\tqvod://1|H|" + printed + "|\n";
    };
    for (int i = 0; i < 5000; ++i)
        add("n" + std::to_string(i) + ".avi", "n" + std::to_string(i) + ".avi");
    add(std::string(200000, 'p'), std::string(200000, 'p'));
    add(std::string(150000, 'e') + "\t", std::string(150000, 'e') + "\\t");
    for (int i = 0; i < 5000; ++i)
        add("m" + std::to_string(i) + ".avi", "m" + std::to_string(i) + ".avi");
    Write("long.txt", input);
    const Result r = Run("import long.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);
}

TEST_F(CliTest, StandardInputIsDecodedAsAFileIs) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string gbk = "qvod://1|2|\xB5\xE7\xD3\xB0|\r\nqvod://3|4|b|";
    const Case cases[] = {
        {"gbk.txt", gbk},
        {"utf8.txt", "\xEF\xBB\xBFqvod://1|2|电影|\nqvod://3|4|b|"},
        {"utf16.txt", std::string("\xFF\xFEq\0v\0o\0d\0:\0/\0/\0"
                                  "1\0|\0"
                                  "2\0|\0\x35\x75\x71\x5F|\0\r\0\n\0"
                                  "q\0v\0o\0d\0:\0/\0/\0"
                                  "3\0|\0"
                                  "4\0|\0b\0|\0",
                                  60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        const Result fromFile = Run(std::string("import ") + c.name);
        const Result fromInput = Run("import", path);
        EXPECT_EQ(fromFile.status, 0);
        EXPECT_EQ(fromFile.out, "电影\tqvod://1|2|电影|\nb\tqvod://3|4|b|\n");
        EXPECT_EQ(fromInput.status, 0);
        EXPECT_EQ(fromInput.out, fromFile.out);
    }
}

TEST_F(CliTest, HelpGoesToStandardOutput) {
    for (const char* args : {"--help", "convert --help", "import --json --help"}) {
        SCOPED_TRACE(args);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: tesmora-cli import", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("tesmora-cli convert (--template T | --full)"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // After "--", or as a template, --help is no request for help.
    const Result r = Run("convert --template --help page.htm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// What a run of tesmora-cli cost, seen from its parent.
struct Spent {
    int status = -1;
    std::uint64_t bytesRead = 0;  // by read calls, files and pipes alike
    long pageFaults = 0;          // minor ones: pages it touched, counted from its start
};

// Runs tesmora-cli with args and its standard output a pipe whose reader is
// gone, with SIGPIPE ignored as on Windows, so that its first write fails;
// or, without brokenPipe, into /dev/null. What it read comes from its
// /proc entry while it has ended but is not yet reaped.
Spent RunCli(const std::vector<std::string>& args, bool brokenPipe) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    close(fds[0]);
    const std::string program = std::string(TESMORA_BINARY_DIR) + "/cli/tesmora-cli";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_IGN);
        const int out = brokenPipe ? fds[1] : open("/dev/null", O_WRONLY);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(out, 1);
        dup2(quiet, 0);
        dup2(quiet, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    Spent spent;
    if (pid < 0) return spent;
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        if (key == "rchar:") io >> spent.bytesRead;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    spent.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    spent.pageFaults = usage.ru_minflt;
    return spent;
}

TEST_F(CliTest, AFailedWriteStopsTheReadingAndTheConversionAtOnce) {
    // A link file of about 16 MB: the first megabyte of output is a small
    // part of it.
    std::string links;
    for (int i = 0; links.size() < (std::size_t{16} << 20); ++i)
        links += "qvod://" + std::to_string(i) + "|0123456789ABCDEF|name" + std::to_string(i) +
                 ".avi|\r\n";
    const std::string file = Write("links.txt", links);
    // The reader reads the file once, in order; after the failed write it
    // reads no more, where reading on to the end takes the whole file.
    const Spent whole = RunCli({"import", file}, false);
    const Spent import = RunCli({"import", file}, true);
    EXPECT_EQ(whole.status, 0);
    EXPECT_GE(whole.bytesRead, links.size()) << "/proc/PID/io says nothing here";
    EXPECT_EQ(import.status, 74);
    EXPECT_LT(import.bytesRead, links.size() / 4);

    // A conversion whose links all have to be remembered as copies (they
    // stand in the text with ";" for "|"): converting to the end takes
    // memory for every one of them, stopping after the failed write for a
    // few. The memory a process takes shows in the pages it touches; its
    // largest size would not do, as a forked child starts as large as the
    // test.
    std::string page;
    for (int i = 0; page.size() < (std::size_t{16} << 20); ++i)
        page += "<" + std::to_string(i) + ";0123456789ABCDEF;name" + std::to_string(i) + ".avi>\n";
    const std::string pageFile = Write("page.txt", page);
    const std::vector<std::string> convert = {"convert", "--no-filter", "--template",
                                              "<[A];[B];[C]>", pageFile};
    const Spent wholeConversion = RunCli(convert, false);
    const Spent stopped = RunCli(convert, true);
    EXPECT_EQ(wholeConversion.status, 0);
    EXPECT_EQ(stopped.status, 74);
    EXPECT_LT(stopped.pageFaults, wholeConversion.pageFaults / 2)
        << "converted to the end: " << stopped.pageFaults << " pages against "
        << wholeConversion.pageFaults;
}

TEST_F(CliTest, EveryMistakeIsOneLineAndItsStatus) {
    fs::create_directories(dir_ / "folder");
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"", 64},
        {"frobnicate page.htm", 64},
        {"convert page.htm", 64},  // neither --template nor --full
        {"convert --template", 64},
        {"convert --template x --full page.htm", 64},
        {"convert --full --no-filter page.htm", 64},
        {"convert --full page.htm page.htm", 64},
        {"convert --full --bogus page.htm", 64},
        {"import --full page.htm", 64},  // an option of convert only
        {"import --no-filter page.htm", 64},
        {"convert --full --codepage page.htm", 64},
        {"convert --full --codepage 0 page.htm", 64},
        {"convert --full --codepage x page.htm", 64},
        {"convert --full --codepage 65001 page.htm", 64},  // no ANSI code page
        // Code pages that do not keep ASCII: EBCDIC, UTF-16, UTF-7.
        {"convert --full --codepage 500 page.htm", 64},
        {"import --codepage 1026 page.htm", 64},
        {"import --codepage 1200 page.htm", 64},
        {"import --codepage 1201 page.htm", 64},
        {"import --codepage 65000 page.htm", 64},
        {"convert --template x --template y page.htm", 64},
        {"convert --template x --template x page.htm", 64},
        {"import --codepage", 64},
        {"convert --full missing.htm", 66},
        {"convert --full folder", 66},
        {"convert --full ''", 66},
        {"import missing.txt", 66},
        {"import folder", 66},
        {"convert --full page.htm >/dev/full", 74},
        {"import page.htm --json >/dev/full", 74},
        {"--help >/dev/full", 74},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tesmora-cli: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
