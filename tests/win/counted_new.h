// The program's memory for a page, counted: every allocation through
// operator new (the bytes held at once, and the most held since the last
// reset), plus what a text box holds for its text, for the tests and the
// benchmark that hold a fetched page to its memory budget.
//
// Include in exactly one source file of a program: it defines the program's
// global operator new and delete. What the system allocates for itself
// (WinHTTP's buffers, an edit control's line index) is not counted: only
// what the program holds, and the text it hands to a box.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tesmora::testing::counted {

inline std::atomic<std::int64_t> live{0};   // held now through operator new
inline std::atomic<std::int64_t> extra{0};  // held now by the measured text box
inline std::atomic<std::int64_t> peak{0};   // most of live + extra since ResetPeak

inline void Raise(std::int64_t now) {
    std::int64_t before = peak.load();
    while (now > before && !peak.compare_exchange_weak(before, now)) {
    }
}
inline std::int64_t Now() { return live.load() + extra.load(); }
inline void ResetPeak() { peak = Now(); }
inline void SetExtra(std::int64_t bytes) {
    extra = bytes;
    Raise(Now());
}

// What one text box holds for its text (its length and the ending NUL, in
// UTF-16), counted as extra from the moment any message that can change it
// has been handled: the box's text and what the program still holds then
// are counted together. One box at a time, on the thread that makes it.
class BoxMeter {
  public:
    explicit BoxMeter(HWND box) {
        box_ = box;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
        Measure();
    }
    ~BoxMeter() {
        if (hook_) UnhookWindowsHookEx(hook_);
        box_ = nullptr;
        SetExtra(0);
    }
    BoxMeter(const BoxMeter&) = delete;
    BoxMeter& operator=(const BoxMeter&) = delete;

  private:
    static void Measure() {
        if (box_)
            SetExtra((static_cast<std::int64_t>(GetWindowTextLengthW(box_)) + 1) *
                     static_cast<std::int64_t>(sizeof(wchar_t)));
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lp);
        if (code == HC_ACTION && m && m->hwnd == box_ &&
            (m->message == WM_SETTEXT || m->message == EM_SETHANDLE || m->message == EM_REPLACESEL))
            Measure();
        return CallNextHookEx(hook_, code, wp, lp);
    }
    static inline HWND box_ = nullptr;
    static inline HHOOK hook_ = nullptr;
};

namespace detail {
// Each block carries its size in front, in a header that keeps the alignment
// operator new promises.
constexpr std::size_t kHeader = 16;
inline void* Allocate(std::size_t n) noexcept {
    void* base = std::malloc(n + kHeader);
    if (!base) return nullptr;
    *static_cast<std::size_t*>(base) = n;
    Raise(live.fetch_add(static_cast<std::int64_t>(n)) + static_cast<std::int64_t>(n) +
          extra.load());
    return static_cast<char*>(base) + kHeader;
}
inline void Free(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - kHeader;
    live.fetch_sub(static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(base)));
    std::free(base);
}
}  // namespace detail

}  // namespace tesmora::testing::counted

void* operator new(std::size_t n) {
    if (void* p = tesmora::testing::counted::detail::Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = tesmora::testing::counted::detail::Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return tesmora::testing::counted::detail::Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return tesmora::testing::counted::detail::Allocate(n);
}
void operator delete(void* p) noexcept { tesmora::testing::counted::detail::Free(p); }
void operator delete[](void* p) noexcept { tesmora::testing::counted::detail::Free(p); }
void operator delete(void* p, std::size_t) noexcept { tesmora::testing::counted::detail::Free(p); }
void operator delete[](void* p, std::size_t) noexcept {
    tesmora::testing::counted::detail::Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    tesmora::testing::counted::detail::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    tesmora::testing::counted::detail::Free(p);
}
