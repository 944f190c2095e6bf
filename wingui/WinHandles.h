// Owners for the GDI and USER objects a form makes for itself (fonts,
// brushes, cursors, icons, menus): each is freed exactly once, when its
// owner is reset or ends. A form resets them when its window is gone, so a
// form opened and closed many times holds one set at most.
#pragma once

#include <windows.h>

#include <utility>

namespace tesmora {

template <typename Handle, BOOL(WINAPI* Free)(Handle)>
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~UniqueHandle() { Reset(); }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset(Handle handle = nullptr) {
        if (handle_ && handle_ != handle) Free(handle_);
        handle_ = handle;
    }

  private:
    Handle handle_ = nullptr;
};

namespace win_handles_detail {
inline BOOL WINAPI DeleteFont(HFONT font) { return DeleteObject(font); }
inline BOOL WINAPI DeleteBrush(HBRUSH brush) { return DeleteObject(brush); }
}  // namespace win_handles_detail

using UniqueFont = UniqueHandle<HFONT, win_handles_detail::DeleteFont>;
using UniqueBrush = UniqueHandle<HBRUSH, win_handles_detail::DeleteBrush>;
using UniqueCursor = UniqueHandle<HCURSOR, DestroyCursor>;
using UniqueIcon = UniqueHandle<HICON, DestroyIcon>;
using UniqueMenu = UniqueHandle<HMENU, DestroyMenu>;

}  // namespace tesmora
