// The main window: its life is the life of the process.
#pragma once

#include <windows.h>

#include <string>

namespace tesmora {

// The class name is one the skin engine takes for a form.
inline constexpr wchar_t kFormClassName[] = L"ThunderRT6FormDC";

// "Tesmora V" + major.minor.revision of the given module's version resource
// ("Tesmora V1.0.0" for 1.0.0); "Tesmora V" alone when it has none.
std::wstring VersionCaption(HMODULE module);

class frmmain {
public:
    frmmain() = default;
    frmmain(const frmmain&) = delete;
    frmmain& operator=(const frmmain&) = delete;
    ~frmmain();

    // Creates and loads the window; commandLine is the argument text.
    bool Create(HINSTANCE instance, const std::wstring& commandLine, int show);
    HWND Hwnd() const { return hwnd_; }

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void Load(int show);
    void Unload();

    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
    std::wstring commandLine_;
};

}  // namespace tesmora
