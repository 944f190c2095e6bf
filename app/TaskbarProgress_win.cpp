/*
 * Drives one window's taskbar button through the shell's COM taskbar list and flashes it. Show and
 * Clear note the figures, then go through List, which tries to create the list once; ButtonCreated
 * drops it so that the next call tries again. List needs COM initialised on the calling thread.
 */
#include "app/TaskbarProgress_win.h"

namespace tesmora {

UINT TaskbarProgress::ButtonCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarProgress::ButtonCreated() {
    list_.Reset();
    asked_ = false;
}

ITaskbarList3* TaskbarProgress::List() {
    // Asked once, when first needed, and again only after the shell has
    // made the button anew: a shell that has no list says so every time.
    if (!asked_) {
        // Set before the attempt, so a failure counts as asked too and is not repeated at each
        // progress step.
        asked_ = true;
        ComPtr<ITaskbarList3> list;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ITaskbarList3, reinterpret_cast<void**>(list.Put()))) &&
            list && SUCCEEDED(list->HrInit())) {
            list_ = std::move(list);
        }
    }
    return list_.Get();
}

void TaskbarProgress::Show(std::int32_t done, std::int32_t total) {
    shownDone_ = done;
    shownTotal_ = total;
    if (!window_ || !IsWindow(window_) || total <= 0) return;
    if (ITaskbarList3* list = List()) {
        list->SetProgressState(window_, TBPF_NORMAL);
        // A negative done counts as 0: Show(-3, 10) sets 0 of 10, where the cast alone would give
        // a huge number.
        list->SetProgressValue(window_, static_cast<ULONGLONG>(done < 0 ? 0 : done),
                               static_cast<ULONGLONG>(total));
    }
}

void TaskbarProgress::Clear() {
    shownDone_ = 0;
    shownTotal_ = 0;
    if (!window_ || !IsWindow(window_)) return;
    if (ITaskbarList3* list = List()) list->SetProgressState(window_, TBPF_NOPROGRESS);
}

bool TaskbarProgress::FlashIfBehind() {
    if (!window_ || !IsWindow(window_)) return false;
    HWND front = GetForegroundWindow();
    // GA_ROOTOWNER climbs the owner chain, so a message box of this window counts as the window
    // itself.
    if (front && GetAncestor(front, GA_ROOTOWNER) == window_) return false;
    FLASHWINFO flash{sizeof flash};
    flash.hwnd = window_;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&flash);
    return true;
}

}  // namespace tesmora
