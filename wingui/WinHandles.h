// Every owner of a Win32 handle the program makes, in one place: GDI objects
// (fonts, brushes, bitmaps, palettes, regions), device contexts made or
// borrowed, selections into a context, cursors, icons, menus, kernel handles
// and COM pointers. Each is move-only and gives its handle back exactly once,
// when it is reset or ends, so ownership is always visible where it is held.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace tesmora {

// Owns one handle and frees it with Free. Resetting to the handle already
// held keeps it (it is not freed under its owner's feet).
template <typename Handle, auto Free>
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
    // Gives the handle up without freeing it.
    Handle Release() { return std::exchange(handle_, nullptr); }
    void Reset(Handle handle = nullptr) {
        if (handle_ && handle_ != handle) Free(handle_);
        handle_ = handle;
    }

  private:
    Handle handle_ = nullptr;
};

namespace win_handles_detail {
template <typename Handle>
void DeleteGdiObject(Handle handle) {
    DeleteObject(handle);
}
inline void DeleteContext(HDC dc) { DeleteDC(dc); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }
}  // namespace win_handles_detail

// A GDI object (brush, bitmap, palette, region, font), deleted when it ends.
// It must not be selected into a device context then: pair it with a
// SelectedObject declared after it.
template <typename Handle>
using GdiObject = UniqueHandle<Handle, win_handles_detail::DeleteGdiObject<Handle>>;
using UniqueFont = GdiObject<HFONT>;
using UniqueBrush = GdiObject<HBRUSH>;
using UniqueBitmap = GdiObject<HBITMAP>;
using UniquePalette = GdiObject<HPALETTE>;
using UniqueRegion = GdiObject<HRGN>;

using UniqueCursor = UniqueHandle<HCURSOR, DestroyCursor>;
using UniqueIcon = UniqueHandle<HICON, DestroyIcon>;
using UniqueMenu = UniqueHandle<HMENU, DestroyMenu>;
using UniqueAccel = UniqueHandle<HACCEL, DestroyAcceleratorTable>;

// A kernel object's handle (event, timer, file, process) that is null when
// there is none; CloseHandle when it ends.
using UniqueKernelHandle = UniqueHandle<HANDLE, win_handles_detail::CloseKernelHandle>;

// A device context this code created (CreateDC, CreateCompatibleDC); DeleteDC
// when it ends.
using OwnedDC = UniqueHandle<HDC, win_handles_detail::DeleteContext>;

// The screen, as the driver "DISPLAY" gives it.
inline OwnedDC CreateDisplayDC() {
    return OwnedDC(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
}

// A device context borrowed from a window (GetWindowDC or GetDC); given back
// with ReleaseDC. A null window borrows the screen's.
class WindowDC {
  public:
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }

    // The whole window, non-client area included, origin at its top-left.
    static WindowDC Whole(HWND hwnd) { return WindowDC(hwnd, GetWindowDC(hwnd)); }
    // The client area.
    static WindowDC Client(HWND hwnd) { return WindowDC(hwnd, GetDC(hwnd)); }

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

  private:
    WindowDC(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc) {}
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
};

// BeginPaint ... EndPaint.
class PaintContext {
  public:
    explicit PaintContext(HWND hwnd) : hwnd_(hwnd) { dc_ = BeginPaint(hwnd, &ps_); }
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;
    ~PaintContext() { EndPaint(hwnd_, &ps_); }
    HDC Get() const { return dc_; }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
};

// Selects an object into a device context and puts the previous one back.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object)
        : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// Selects a palette into a device context, optionally realising it, and puts
// the previous one back.
class SelectedPalette {
  public:
    SelectedPalette(HDC dc, HPALETTE palette, bool realise)
        : dc_(dc), old_(dc && palette ? SelectPalette(dc, palette, FALSE) : nullptr) {
        if (old_ && realise) RealizePalette(dc);
    }
    SelectedPalette(const SelectedPalette&) = delete;
    SelectedPalette& operator=(const SelectedPalette&) = delete;
    ~SelectedPalette() {
        if (old_) SelectPalette(dc_, old_, FALSE);
    }

  private:
    HDC dc_;
    HPALETTE old_;
};

// A COM pointer holding one reference.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    // Takes over a reference the caller owns.
    static ComPtr Adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static ComPtr Share(T* p) {
        if (p) p->AddRef();
        return Adopt(p);
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    T** Put() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out->Put()));
    }

  private:
    T* p_ = nullptr;
};

// A VARIANT, cleared (its string or object released) when it ends.
class Variant {
  public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* Get() { return &v_; }
    const VARIANT* Get() const { return &v_; }
    // Empties the variant and gives it for writing.
    VARIANT* Put() {
        VariantClear(&v_);
        return &v_;
    }

  private:
    VARIANT v_;
};

}  // namespace tesmora
