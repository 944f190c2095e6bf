// tesmora-cli convert, run as a script would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
};

class ConvertCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tesmora-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        page_ = Write("page.htm",
                      "http://host1/700/ABCDEF0123456789ABCD/movie01.rmvb/\r\n"
                      "http://host2/800/0123456789ABCDEFABCD/clip02.avi\r\n"
                      "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\r\n"
                      "http://host3/1/2/3/\r\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const char* name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // args are put into the command line as they are: quote them there.
    static Result Run(const std::string& args) {
        const std::string cmd =
            std::string(TESMORA_BINARY_DIR) + "/cli/tesmora-cli " + args + " 2>/dev/null";
        Result r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    fs::path dir_;
    std::string page_;
};

TEST_F(ConvertCliTest, TemplateWithoutFilterEscapesLineBreaksInTheLineFormat) {
    const Result r = Run("convert '" + page_ + "' 'http://[*]/[A]/[B]/[C]/'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "movie01.rmvb\tqvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\n"
              "clip02.avi\\r\\nqvod:\tqvod://800|0123456789ABCDEFABCD|clip02.avi\\r\\nqvod:|\n"
              "3\tqvod://1|2|3|\n");
}

TEST_F(ConvertCliTest, FilterAndSmartRecognition) {
    Result r = Run("convert --filter '" + page_ + "' 'http://[*]/[A]/[B]/[C][CL]'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "clip02.avi\tqvod://800|0123456789ABCDEFABCD|clip02.avi|\n");

    r = Run("convert '" + page_ + "' --smart --json");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "[\n"
              "  {\"name\": \"movie01.rmvb\", \"address\": "
              "\"qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\"},\n"
              "  {\"name\": \"clip02.avi\", \"address\": "
              "\"qvod://800|0123456789ABCDEFABCD|clip02.avi|\"},\n"
              "  {\"name\": \"show03.rmvb\", \"address\": "
              "\"qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\"}\n"
              "]\n");

    r = Run("convert '" + Write("empty.txt", "") + "' --smart --json");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[]\n");
}

TEST_F(ConvertCliTest, AnsiFileWithTemplateAfterDoubleDash) {
    const std::string gbk = Write("gbk.txt", "-1|0123456789|\xB5\xE7\xD3\xB0.avi|\r\n");
    const Result r = Run("convert --codepage 936 '" + gbk + "' -- '-[A]|[B]|[C]|'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "电影.avi\tqvod://1|0123456789|电影.avi|\n");
}

TEST_F(ConvertCliTest, MistakesGiveUsageOrInputErrors) {
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"convert", 64},
        {"convert '" + page_ + "'", 64},                                // no template
        {"convert '" + page_ + "' --smart 'qvod://[A]|[B]|[C]|'", 64},  // template with --smart
        {"convert '" + page_ + "' x --bogus", 64},
        {"convert '" + page_ + "' x --codepage 0", 64},
        {"convert '" + page_ + "' x --codepage 65001", 64},  // no ANSI code page
        {"convert '" + (dir_ / "missing.htm").string() + "' --smart", 2},
        {"convert '" + dir_.string() + "' --smart", 2},
        {"frobnicate x", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ConvertCliTest, ImportStillReadsLinkFiles) {
    const std::string links =
        Write("links.txt", "qvod://1|H|a.avi|\r\nnot a link\r\nqvod://2|H|b.avi|\r\n");
    const Result r = Run("import '" + links + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a.avi\tqvod://1|H|a.avi|\nb.avi\tqvod://2|H|b.avi|\n");
}

}  // namespace
