// The main of every Windows test program. Each program keeps its lists in a
// folder of its own: %APPDATA% is pointed at a fresh folder under the
// temporary folder for the program's life, so no test reads or writes the
// kept list of the user running it, and the folder is emptied before every
// test, so each starts from an empty kept list. Programs the tests start
// inherit the same %APPDATA%.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Removes a file or a folder with everything in it.
void RemoveTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

class PrivateAppData : public ::testing::EmptyTestEventListener {
  public:
    PrivateAppData() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"tesmora-appdata-" + std::to_wstring(GetCurrentProcessId());
        RemoveTree(folder_);
        CreateDirectoryW(folder_.c_str(), nullptr);
        SetEnvironmentVariableW(L"APPDATA", folder_.c_str());
    }
    ~PrivateAppData() override { RemoveTree(folder_); }
    void OnTestStart(const ::testing::TestInfo&) override { RemoveTree(folder_ + L"\\Tesmora"); }

  private:
    std::wstring folder_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Owned by gtest once appended; the folder goes when the program ends.
    auto* appData = new PrivateAppData();
    ::testing::UnitTest::GetInstance()->listeners().Append(appData);
    const int result = RUN_ALL_TESTS();
    ::testing::UnitTest::GetInstance()->listeners().Release(appData);
    delete appData;
    return result;
}
