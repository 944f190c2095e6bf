// Helpers for the Windows tests: scratch files and the build's programs.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Win32Text.h"

namespace tesmora::testing {

// A fresh folder under the temporary folder, removed with its files.
class TempDir {
public:
    TempDir() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = WideToUtf8(base) + "tesmora-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(counter_++);
        CreateDirectoryW(Utf8ToWide(path_).c_str(), nullptr);
    }
    ~TempDir() {
        for (const auto& f : files_) DeleteFileW(Utf8ToWide(f).c_str());
        RemoveDirectoryW(Utf8ToWide(path_).c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string p = path_ + "\\" + name;
        HANDLE h = CreateFileW(Utf8ToWide(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(h);
        }
        files_.push_back(p);
        return p;
    }
    const std::string& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
    std::vector<std::string> files_;
};

// The folder of the build (two levels above this test program).
inline std::wstring BuildDir() {
    wchar_t path[MAX_PATH * 2];
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring p(path);
    for (int i = 0; i < 3; ++i) p.resize(p.find_last_of(L'\\'));
    return p;
}

}  // namespace tesmora::testing
