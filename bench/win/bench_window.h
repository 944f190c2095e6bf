// The main window as the benchmarks open it: shown, with no start-up player
// check, and closing it does not end the program.
#pragma once

#include <windows.h>

#include <string>

#include "app/frmmain.h"

namespace tesmora::bench {

inline bool OpenMainWindow(frmmain& form, const std::wstring& commandLine = L"") {
    frmmain::Options options;
    options.quitOnDestroy = false;
    options.checkPlayer = false;
    return form.Create(GetModuleHandleW(nullptr), commandLine, SW_SHOWNORMAL, options);
}

}  // namespace tesmora::bench
