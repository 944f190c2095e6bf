#include "skin/MSkinner.h"

// After windows.h (through the header), whose types it uses.
#include <commctrl.h>

#include <unordered_map>

#include "skin/CSkinner.h"
#include "skin/SkinImages_win.h"
#include "skin/SkinPainters_win.h"
#include "skin/SkinPrimitives_win.h"
#include "skin/UnSkin.h"
#include "wingui/Win32Sizes.h"

namespace tesmora {

namespace {

// Process-wide, touched only by the user-interface thread.
bool g_imagesBuilt = false;
bool g_useUserTrackMouseEvent = true;
long g_attachedCount = 0;

// A window released while another subclass had been put on top of the skin
// cannot have its old procedure put back without cutting that subclass out
// of the chain. SkinWndProc then stays in the chain as a plain relay, and
// this property (not one of the skin's state properties) says where it
// passes messages on. A later attach takes the relay back.
constexpr wchar_t kRelayProp[] = L"Tesmora.SkinRelay";

constexpr UINT_PTR kFadeTimerId = 1;
constexpr UINT kFadeIntervalMs = 15;
constexpr int kFadeStep = 3;

// The procedure each attached window had, as its "PROCADDR" property says
// too. Every message an attached window gets needs it, and a property is
// read through the window manager: under Wine a round trip to its server,
// tens of microseconds, which a list view changing a million rows' state
// (each change asking the skinned header and telling the skinned form) turned
// into a minute. Attach and detach, which are rare, go by the property,
// which dies with its window, and keep this in step with it; the messages
// go by this.
std::unordered_map<HWND, WNDPROC> g_savedProcs;

WNDPROC SavedProc(HWND hWnd) {
    const auto it = g_savedProcs.find(hWnd);
    return it == g_savedProcs.end() ? nullptr : it->second;
}

bool Attached(HWND hWnd) { return SavedProc(hWnd) != nullptr; }

WNDPROC PropertyProc(HWND hWnd) {
    return reinterpret_cast<WNDPROC>(GetPropW(hWnd, skin_prop::kProcAddr));
}

std::intptr_t Prop(HWND hWnd, const wchar_t* name) { return GetSkinProp(hWnd, name); }
void PutProp(HWND hWnd, const wchar_t* name, std::intptr_t value) {
    SetSkinProp(hWnd, name, value);
}

// A named callback, not a lambda: on 32-bit Windows the enumeration calls
// back with the stdcall convention, which a lambda does not have.
template <typename Action>
BOOL CALLBACK VisitDescendant(HWND child, LPARAM lp) {
    (*reinterpret_cast<Action*>(lp))(child);
    return TRUE;  // always to the end
}

template <typename Action>
void ForEachDescendant(HWND parent, Action action) {
    EnumChildWindows(parent, VisitDescendant<Action>, reinterpret_cast<LPARAM>(&action));
}

// The window that has the cursor now, whatever holds the capture.
HWND WindowUnderCursor() {
    POINT pt{};
    if (!GetCursorPos(&pt)) return nullptr;
    return WindowFromPoint(pt);
}

void SetRoundRegion(HWND hWnd, int width, int height) {
    HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, 3, 3);
    // The system owns the region once it is the window's.
    if (region && !SetWindowRgn(hWnd, region, TRUE)) DeleteObject(region);
}

// The drop-down list of a combo box, a window of its own outside the form's
// descendants.
HWND DropListOf(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(combo, &info)) return nullptr;
    return info.hwndList;
}

// The four state surfaces of a push button, each W x H and compatible with
// the button's window, their faces drawn. A surface that cannot be made is
// left out: drawing from it draws nothing.
void CreateStateSurfaces(HWND hWnd, int width, int height) {
    WindowDC whole = WindowDC::Whole(hWnd);
    for (int i = 0; i < 4; ++i) {
        HDC dc = CreateCompatibleDC(whole.Get());
        HBITMAP bitmap = dc ? CreateCompatibleBitmap(whole.Get(), width, height) : nullptr;
        if (!bitmap) {
            if (dc) DeleteDC(dc);
            continue;
        }
        SelectObject(dc, bitmap);
        SetPropW(hWnd, skin_prop::kStateSurface[i], dc);
        SetPropW(hWnd, skin_prop::kStateBitmap[i], bitmap);
    }
    RenderButtonFaces(hWnd);
}

void ReleaseStateSurfaces(HWND hWnd) {
    for (int i = 0; i < 4; ++i) {
        HDC dc = static_cast<HDC>(RemovePropW(hWnd, skin_prop::kStateSurface[i]));
        HBITMAP bitmap = static_cast<HBITMAP>(RemovePropW(hWnd, skin_prop::kStateBitmap[i]));
        // The context first: that lets go of the bitmap selected into it.
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
    }
}

void SetUpPushButton(HWND hWnd) {
    const WindowBox box = GetWindowBox(hWnd);
    CreateStateSurfaces(hWnd, box.width, box.height);
    const LONG_PTR style = GetWindowLongPtrW(hWnd, GWL_STYLE);
    // Push and default push buttons stop painting their own face; check
    // boxes, radio buttons and group boxes keep theirs.
    if (IsPushButtonType(style)) SendMessageW(hWnd, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    PutProp(hWnd, skin_prop::kOldStyle, style);
    PutProp(hWnd, skin_prop::kMouseFlag, 0);
    PutProp(hWnd, skin_prop::kTimerId, 0);
    PutProp(hWnd, skin_prop::kOldState, IsWindowEnabled(hWnd) ? 0 : 3);
    PutProp(hWnd, skin_prop::kAlphaLevel, 0);
    SetRoundRegion(hWnd, box.width, box.height);
}

void ReleasePushButton(HWND hWnd) {
    ReleaseStateSurfaces(hWnd);
    StopFadeTimer(hWnd);
    // Only the button type comes back from the saved style: the rest of the
    // style (visible, disabled) may have changed since, and putting back the
    // old bits would show a hidden button or enable a disabled one.
    const LONG_PTR saved = Prop(hWnd, skin_prop::kOldStyle);
    const LONG_PTR now = GetWindowLongPtrW(hWnd, GWL_STYLE);
    const LONG_PTR restored = (now & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | (saved & BS_TYPEMASK);
    if (restored != now) SetWindowLongPtrW(hWnd, GWL_STYLE, restored);
    for (const wchar_t* name : {skin_prop::kOldStyle, skin_prop::kMouseFlag, skin_prop::kTimerId,
                                skin_prop::kOldState, skin_prop::kAlphaLevel}) {
        RemovePropW(hWnd, name);
    }
    SetWindowRgn(hWnd, nullptr, TRUE);
}

// Frame and contents painted again, now in or out of the skin.
void Repaint(HWND hWnd) {
    // A window not on the screen yet (a form and its controls attached in
    // its load handler) is painted whole when it shows.
    if (!IsWindowVisible(hWnd)) return;
    SendMessageW(hWnd, WM_NCPAINT, 1, 0);
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT);
}

}  // namespace

namespace MSkinner {
bool ImagesBuilt() { return g_imagesBuilt; }
bool UseUserTrackMouseEvent() { return g_useUserTrackMouseEvent; }
long AttachedCount() { return g_attachedCount; }
}  // namespace MSkinner

long CSkinner::AttachSkin(HWND hWnd) {
    if (UnSkinValue == "1") return 0;
    return SkinWindow(hWnd);
}

long CSkinner::DetachSkin(HWND hWnd) {
    if (UnSkinValue == "1") return 0;
    return DetachWindow(hWnd);
}

bool ExportExists(const char* functionName, const char* libraryName) {
    HMODULE module = GetModuleHandleA(libraryName);
    bool loadedHere = false;
    if (!module) {
        module = LoadLibraryA(libraryName);
        loadedHere = module != nullptr;
    }
    if (!module) return false;
    const bool found = GetProcAddress(module, functionName) != nullptr;
    // Only a library this check loaded is let go: one the process had
    // already is still in use.
    if (loadedHere) FreeLibrary(module);
    return found;
}

SkinControlKind ClassifyWindow(HWND hWnd) {
    char name[255] = {};
    const int length = hWnd ? GetClassNameA(hWnd, name, static_cast<int>(sizeof name)) : 0;
    if (length <= 0) return SkinControlKind::Other;
    return ClassifyClassName(std::string_view(name, static_cast<std::size_t>(length)));
}

long SkinWindow(HWND hWnd) {
    if (!g_imagesBuilt) {
        g_imagesBuilt = true;
        g_useUserTrackMouseEvent = ExportExists("TrackMouseEvent", "User32");
        SkinImagesOnDemand();
    }
    const long attached = AttachWindow(hWnd);
    if (g_attachedCount == 0) {
        // Nothing was attached (no window, or a foreign one): the images
        // would otherwise stay until some later detach.
        ReleaseSkinImages();
        g_imagesBuilt = false;
    }
    return attached;
}

long AttachWindow(HWND hWnd) {
    if (!hWnd || PropertyProc(hWnd)) return 0;
    // Only windows of this thread can have their procedure replaced; a
    // handle that names no window any more is nothing to attach.
    if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) return 0;

    const SkinControlKind kind = ClassifyWindow(hWnd);
    switch (kind) {
        case SkinControlKind::Form:
            ForEachDescendant(hWnd, [](HWND child) { AttachWindow(child); });
            break;
        case SkinControlKind::PushButton:
            SetUpPushButton(hWnd);
            break;
        case SkinControlKind::ComboBox:
        case SkinControlKind::DriveList:
        case SkinControlKind::CheckBox:
        case SkinControlKind::OptionButton:
            PutProp(hWnd, skin_prop::kMouseFlag, 0);
            PutProp(hWnd, skin_prop::kOldState, 0);
            break;
        case SkinControlKind::Header:
            PutProp(hWnd, skin_prop::kMouseFlag, 0);
            PutProp(hWnd, skin_prop::kHdIndex, -1);
            PutProp(hWnd, skin_prop::kHmIndex, -1);
            break;
        default:
            break;
    }
    g_attachedCount += 1;

    WNDPROC saved = reinterpret_cast<WNDPROC>(RemovePropW(hWnd, kRelayProp));
    if (!saved) {
        saved = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SkinWndProc)));
    }
    SetPropW(hWnd, skin_prop::kProcAddr, reinterpret_cast<HANDLE>(saved));
    if (saved) g_savedProcs[hWnd] = saved;
    Repaint(hWnd);
    return 1;
}

long DetachWindow(HWND hWnd) {
    if (!hWnd) return 0;
    const WNDPROC saved = PropertyProc(hWnd);
    if (!saved) return 0;

    const SkinControlKind kind = ClassifyWindow(hWnd);
    switch (kind) {
        case SkinControlKind::Form:
            ForEachDescendant(hWnd, [](HWND child) { DetachWindow(child); });
            break;
        case SkinControlKind::PushButton:
            ReleasePushButton(hWnd);
            break;
        case SkinControlKind::ComboBox:
        case SkinControlKind::DriveList:
            // The drop-down list was attached when it was first drawn; it
            // belongs to the combo box and is released with it.
            if (HWND list = DropListOf(hWnd)) DetachWindow(list);
            [[fallthrough]];
        case SkinControlKind::CheckBox:
        case SkinControlKind::OptionButton:
            RemovePropW(hWnd, skin_prop::kMouseFlag);
            RemovePropW(hWnd, skin_prop::kOldState);
            break;
        case SkinControlKind::Header:
            RemovePropW(hWnd, skin_prop::kMouseFlag);
            RemovePropW(hWnd, skin_prop::kHdIndex);
            RemovePropW(hWnd, skin_prop::kHmIndex);
            break;
        default:
            break;
    }

    RemovePropW(hWnd, skin_prop::kProcAddr);
    g_savedProcs.erase(hWnd);
    if (GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SkinWndProc)) {
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved));
    } else {
        // Another subclass went on top after the skin: stay in its chain
        // as a relay rather than cut it out.
        SetPropW(hWnd, kRelayProp, reinterpret_cast<HANDLE>(saved));
    }
    Repaint(hWnd);

    g_attachedCount -= 1;
    if (g_attachedCount <= 0) {
        g_attachedCount = 0;
        ReleaseSkinImages();
        g_imagesBuilt = false;
    }
    return 1;
}

void StartFadeTimer(HWND hWnd) {
    if (Prop(hWnd, skin_prop::kTimerId) != 0) return;
    // 0 when the timer cannot be started: no tick comes, and the next
    // WM_PAINT shows the whole face.
    PutProp(hWnd, skin_prop::kTimerId,
            static_cast<std::intptr_t>(SetTimer(hWnd, kFadeTimerId, kFadeIntervalMs, nullptr)));
}

void TrackMouseLeave(HWND hWnd) {
    // The record's own size: 16 bytes on 32-bit Windows, 24 on 64-bit.
    TRACKMOUSEEVENT request{};
    request.cbSize = sizeof request;
    request.dwFlags = TME_LEAVE;
    request.hwndTrack = hWnd;
    request.dwHoverTime = 0;
    if (g_useUserTrackMouseEvent) {
        TrackMouseEvent(&request);
    } else {
        _TrackMouseEvent(&request);
    }
}

void RefreshCheckGroup(HWND hParent) {
    ForEachDescendant(hParent, [](HWND child) {
        if (!Attached(child)) return;
        switch (ClassifyWindow(child)) {
            case SkinControlKind::CheckBox:
                PaintCheckBox(child, 0, true);
                break;
            case SkinControlKind::OptionButton:
                PaintOptionButton(child, 0, true);
                break;
            default:
                break;
        }
    });
}

namespace {

LRESULT PassOn(WNDPROC saved, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(saved, hWnd, message, wParam, lParam);
}

// The first mouse move over a control: "MOUSEFLAG" and a request for the
// WM_MOUSELEAVE that clears it. False when the cursor was inside already.
bool NoteMouseEntered(HWND hWnd) {
    if (Prop(hWnd, skin_prop::kMouseFlag) != 0) return false;
    PutProp(hWnd, skin_prop::kMouseFlag, 1);
    TrackMouseLeave(hWnd);
    return true;
}

// --- Push buttons -----------------------------------------------------

void PaintNow(HWND hWnd) { PaintButton(hWnd, nullptr); }

void PressButton(HWND hWnd) {
    StopFadeTimer(hWnd);
    PutProp(hWnd, skin_prop::kOldState, 2);
    PutProp(hWnd, skin_prop::kAlphaLevel, 255);
    PaintNow(hWnd);
    PutProp(hWnd, skin_prop::kAlphaLevel, 0);
}

void ResizeStateSurfaces(HWND hWnd) {
    const WindowBox box = GetWindowBox(hWnd);
    WindowDC whole = WindowDC::Whole(hWnd);
    for (int i = 0; i < 4; ++i) {
        HDC dc = StateSurfaceOf(hWnd, i);
        if (!dc) continue;
        HBITMAP bitmap = CreateCompatibleBitmap(whole.Get(), box.width, box.height);
        if (!bitmap) continue;  // keeps the old size; the blend is clipped to it
        HGDIOBJ old = SelectObject(dc, bitmap);
        if (old && old != HGDI_ERROR) DeleteObject(old);
        SetPropW(hWnd, skin_prop::kStateBitmap[i], bitmap);
    }
    RenderButtonFaces(hWnd);
    SetRoundRegion(hWnd, box.width, box.height);
}

LRESULT PushButtonMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC saved) {
    if (message == WM_TIMER) {
        // Every tick blends over the last one, so the button converges on
        // the face; the tick at 255 leaves exactly the face.
        std::intptr_t level = Prop(hWnd, skin_prop::kAlphaLevel);
        PaintNow(hWnd);
        level += kFadeStep;
        if (level > 255) {
            StopFadeTimer(hWnd);
            level = 0;
        }
        PutProp(hWnd, skin_prop::kAlphaLevel, level);
        return PassOn(saved, hWnd, message, wParam, lParam);
    }

    const LRESULT result = PassOn(saved, hWnd, message, wParam, lParam);
    // The message may have closed the form or released the skin.
    if (!Attached(hWnd)) return result;
    switch (message) {
        case WM_MOUSEMOVE:
            if (NoteMouseEntered(hWnd)) {
                PutProp(hWnd, skin_prop::kOldState, 1);
                PutProp(hWnd, skin_prop::kAlphaLevel, 0);
                StartFadeTimer(hWnd);
            } else if (WindowUnderCursor() != hWnd) {
                // Pressed, captured and dragged off: show the face at once.
                StopFadeTimer(hWnd);
                PutProp(hWnd, skin_prop::kAlphaLevel, 255);
                PaintNow(hWnd);
            }
            break;
        case WM_MOUSELEAVE:
            PutProp(hWnd, skin_prop::kMouseFlag, 0);
            PutProp(hWnd, skin_prop::kOldState, 1);
            PutProp(hWnd, skin_prop::kAlphaLevel, 140);
            PaintNow(hWnd);
            PutProp(hWnd, skin_prop::kOldState, 0);
            PutProp(hWnd, skin_prop::kAlphaLevel, 0);
            StartFadeTimer(hWnd);
            break;
        case WM_LBUTTONDOWN:
            PressButton(hWnd);
            break;
        case WM_LBUTTONUP:
            PutProp(hWnd, skin_prop::kMouseFlag, 0);
            PutProp(hWnd, skin_prop::kOldState, 0);
            PutProp(hWnd, skin_prop::kAlphaLevel, 60);
            StartFadeTimer(hWnd);
            break;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) PressButton(hWnd);
            break;
        case WM_KEYUP:
            if (wParam == VK_SPACE) {
                PutProp(hWnd, skin_prop::kMouseFlag, 0);
                PutProp(hWnd, skin_prop::kAlphaLevel, 0);
                PutProp(hWnd, skin_prop::kOldState, 0);
                StartFadeTimer(hWnd);
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The faces gain or lose the focus rectangle.
            RenderButtonFaces(hWnd);
            PutProp(hWnd, skin_prop::kAlphaLevel, 0);
            StartFadeTimer(hWnd);
            break;
        case WM_SETTEXT:
        case WM_SETFONT:
            // The caption is part of the faces: draw them again, or the
            // button would go on showing the old one.
            RenderButtonFaces(hWnd);
            InvalidateRect(hWnd, nullptr, FALSE);
            break;
        case WM_ENABLE:
            PutProp(hWnd, skin_prop::kOldState, wParam ? 0 : 3);
            PaintNow(hWnd);
            break;
        case WM_SIZE:
            ResizeStateSurfaces(hWnd);
            break;
    }
    return result;
}

// --- Combo boxes and drive lists -------------------------------------------

// An editable combo box: only its arrow area is the button.
bool IsEditableCombo(HWND hWnd, SkinControlKind kind) {
    return kind == SkinControlKind::ComboBox &&
           IsEditableComboStyle(GetWindowLongPtrW(hWnd, GWL_STYLE));
}

bool OverArrowArea(HWND hWnd, LPARAM lParam) {
    const WindowBox box = GetWindowBox(hWnd);
    const int x = LowWordOf(lParam), y = HighWordOf(lParam);
    const int s = GetSystemMetrics(SM_CXVSCROLL);
    return !(x < box.width - s - 2 || x > box.width - 2 || y < 2 || y > box.height - 2);
}

LRESULT ComboMessage(HWND hWnd, SkinControlKind kind, UINT message, WPARAM wParam, LPARAM lParam,
                     WNDPROC saved) {
    const LRESULT result = PassOn(saved, hWnd, message, wParam, lParam);
    if (!Attached(hWnd)) return result;
    switch (message) {
        case WM_MOUSEMOVE: {
            NoteMouseEntered(hWnd);
            int state = (wParam & MK_LBUTTON) ? 2 : 1;
            if (IsEditableCombo(hWnd, kind) && !OverArrowArea(hWnd, lParam)) state = 0;
            PaintComboButton(hWnd, nullptr, state, false);
            break;
        }
        case WM_MOUSELEAVE:
            PutProp(hWnd, skin_prop::kMouseFlag, 0);
            PaintComboButton(hWnd, nullptr, 0, false);
            break;
        case WM_LBUTTONDOWN:
            if (IsEditableCombo(hWnd, kind) && !OverArrowArea(hWnd, lParam)) break;
            PaintComboButton(hWnd, nullptr, 2, false);
            break;
        case WM_LBUTTONUP:
            PaintComboButton(hWnd, nullptr, WindowUnderCursor() == hWnd ? 1 : 0, false);
            break;
        case WM_WINDOWPOSCHANGING:
            PaintComboButton(hWnd, nullptr, 0, false);
            break;
    }
    return result;
}

// --- Check boxes and option buttons ----------------------------------------

void PaintCheck(HWND hWnd, SkinControlKind kind, int state, bool forced) {
    if (kind == SkinControlKind::CheckBox) {
        PaintCheckBox(hWnd, state, forced);
    } else {
        PaintOptionButton(hWnd, state, forced);
    }
}

LRESULT CheckMessage(HWND hWnd, SkinControlKind kind, UINT message, WPARAM wParam, LPARAM lParam,
                     WNDPROC saved) {
    if ((message == WM_SETFOCUS || message == WM_KILLFOCUS) && kind == SkinControlKind::CheckBox)
        return PassOn(saved, hWnd, message, wParam, lParam);
    const LRESULT result = PassOn(saved, hWnd, message, wParam, lParam);
    if (!Attached(hWnd)) return result;
    switch (message) {
        case WM_MOUSEMOVE:
            NoteMouseEntered(hWnd);
            PaintCheck(hWnd, kind, (wParam & MK_LBUTTON) ? 2 : 1, true);
            break;
        case WM_MOUSELEAVE:
            PutProp(hWnd, skin_prop::kMouseFlag, 0);
            PaintCheck(hWnd, kind, 0, false);
            break;
        case WM_LBUTTONDOWN:
            PaintCheck(hWnd, kind, 2, false);
            break;
        case WM_LBUTTONUP:
            PaintCheck(hWnd, kind, 0, false);
            break;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) PaintCheck(hWnd, kind, 2, false);
            break;
        case WM_KEYUP:
            if (wParam == VK_SPACE) PaintCheck(hWnd, kind, 0, false);
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            PaintCheck(hWnd, kind, 0, true);
            break;
        case WM_ENABLE:
            if (IsWindowVisible(hWnd)) PaintCheck(hWnd, kind, 0, true);
            break;
        case BM_SETCHECK:
        case BM_SETSTATE:
        case WM_SETTEXT:
        case WM_UPDATEUISTATE:
            // The system's button draws its box again at once on these,
            // outside WM_PAINT (a tick set by the program, the focus
            // rectangle shown after Tab): the skin's box goes back over it,
            // in the state it showed.
            if (IsWindowVisible(hWnd))
                PaintCheck(hWnd, kind, static_cast<int>(Prop(hWnd, skin_prop::kOldState)), true);
            break;
    }
    return result;
}

// --- Headers ----------------------------------------------------------------

int HeaderItemAt(HWND hWnd, int x) {
    const int count = static_cast<int>(SendMessageW(hWnd, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        RECT r{};
        if (!SendMessageW(hWnd, HDM_GETITEMRECT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(&r))) {
            continue;
        }
        if (r.left <= x && x <= r.right) return i;
    }
    return -1;
}

LRESULT HeaderMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC saved) {
    switch (message) {
        case WM_LBUTTONDOWN:
            if (SendMessageW(hWnd, HDM_GETITEMCOUNT, 0, 0) > 0)
                PutProp(hWnd, skin_prop::kHdIndex, HeaderItemAt(hWnd, LowWordOf(lParam)));
            return PassOn(saved, hWnd, message, wParam, lParam);
        case WM_LBUTTONUP:
            PutProp(hWnd, skin_prop::kHdIndex, -1);
            return PassOn(saved, hWnd, message, wParam, lParam);
        case WM_MOUSEMOVE:
        case WM_MOUSELEAVE:
            break;
        default:
            return PassOn(saved, hWnd, message, wParam, lParam);
    }

    const LRESULT result = PassOn(saved, hWnd, message, wParam, lParam);
    if (!Attached(hWnd)) return result;
    if (message == WM_MOUSELEAVE) {
        const int hot = static_cast<int>(Prop(hWnd, skin_prop::kHmIndex));
        PutProp(hWnd, skin_prop::kMouseFlag, 0);
        PutProp(hWnd, skin_prop::kHdIndex, -1);
        PutProp(hWnd, skin_prop::kHmIndex, -1);
        if (hot >= 0) PaintHeaderItem(hWnd, nullptr, hot, 0);
        return result;
    }
    NoteMouseEntered(hWnd);
    const int hit = HeaderItemAt(hWnd, LowWordOf(lParam));
    const int hot = static_cast<int>(Prop(hWnd, skin_prop::kHmIndex));
    const int pressed = static_cast<int>(Prop(hWnd, skin_prop::kHdIndex));
    if (hot != hit) {
        if (hot >= 0 && hot != pressed) PaintHeaderItem(hWnd, nullptr, hot, 0);
        if (wParam & MK_LBUTTON) {
            // While the button is held the hot item stays; only the pressed
            // item shows pressed again when the cursor comes back to it.
            if (hit == pressed) PaintHeaderItem(hWnd, nullptr, hit, 2);
        } else {
            PutProp(hWnd, skin_prop::kHmIndex, hit);
            PaintHeaderItem(hWnd, nullptr, hit, 1);
        }
    }
    return result;
}

// A dialog moves its default button by changing the type of its push
// buttons between BS_PUSHBUTTON and BS_DEFPUSHBUTTON. A skinned push button
// stays owner-drawn, or it would paint its own face over the skin's; the
// type asked for is kept as the one to restore at detach.
LRESULT SetButtonStyle(HWND hWnd, WPARAM wParam, LPARAM lParam, WNDPROC saved) {
    const std::intptr_t savedStyle = Prop(hWnd, skin_prop::kOldStyle);
    const WPARAM type = wParam & BS_TYPEMASK;
    if (ClassifyWindow(hWnd) == SkinControlKind::PushButton && IsPushButtonType(savedStyle) &&
        IsPushButtonType(static_cast<std::intptr_t>(type))) {
        PutProp(hWnd, skin_prop::kOldStyle,
                (savedStyle & ~static_cast<std::intptr_t>(BS_TYPEMASK)) |
                    static_cast<std::intptr_t>(type));
        wParam = (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
    }
    return PassOn(saved, hWnd, BM_SETSTYLE, wParam, lParam);
}

// The button type a skinned push button had before it was made owner-drawn
// (as BM_SETSTYLE has changed it since): BS_PUSHBUTTON or BS_DEFPUSHBUTTON,
// or -1 for any other window.
int SkinnedPushType(HWND hWnd) {
    if (ClassifyWindow(hWnd) != SkinControlKind::PushButton) return -1;
    if ((GetWindowLongPtrW(hWnd, GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW) return -1;
    const int type = static_cast<int>(Prop(hWnd, skin_prop::kOldStyle) & BS_TYPEMASK);
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? type : -1;
}

// The dialog manager asks a control what it is before it moves the default
// button or lets Enter press the control with the focus. An owner-drawn
// button answers only DLGC_BUTTON, so Enter on a focused 取消 would press the
// default button instead: the skinned button answers as the push button it
// is, default or not.
LRESULT PushButtonDialogCode(HWND hWnd, int type, WPARAM wParam, LPARAM lParam, WNDPROC saved) {
    LRESULT code = PassOn(saved, hWnd, WM_GETDLGCODE, wParam, lParam);
    code &= ~static_cast<LRESULT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
    return code | DLGC_BUTTON |
           (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

LRESULT KindMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC saved) {
    const SkinControlKind kind = ClassifyWindow(hWnd);
    switch (kind) {
        case SkinControlKind::PushButton:
            return PushButtonMessage(hWnd, message, wParam, lParam, saved);
        case SkinControlKind::ComboBox:
        case SkinControlKind::DriveList:
            switch (message) {
                case WM_MOUSEMOVE:
                case WM_MOUSELEAVE:
                case WM_LBUTTONDOWN:
                case WM_LBUTTONUP:
                case WM_WINDOWPOSCHANGING:
                    return ComboMessage(hWnd, kind, message, wParam, lParam, saved);
            }
            break;
        case SkinControlKind::CheckBox:
        case SkinControlKind::OptionButton:
            switch (message) {
                case WM_MOUSEMOVE:
                case WM_MOUSELEAVE:
                case WM_LBUTTONDOWN:
                case WM_LBUTTONUP:
                case WM_KEYDOWN:
                case WM_KEYUP:
                case WM_SETFOCUS:
                case WM_KILLFOCUS:
                case WM_ENABLE:
                case BM_SETCHECK:
                case BM_SETSTATE:
                case WM_SETTEXT:
                case WM_UPDATEUISTATE:
                    return CheckMessage(hWnd, kind, message, wParam, lParam, saved);
            }
            break;
        case SkinControlKind::Header:
            return HeaderMessage(hWnd, message, wParam, lParam, saved);
        default:
            break;
    }
    return PassOn(saved, hWnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK SkinWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hWnd) return 0;
    const WNDPROC saved = SavedProc(hWnd);
    if (!saved) {
        if (WNDPROC relay = reinterpret_cast<WNDPROC>(GetPropW(hWnd, kRelayProp))) {
            const LRESULT result = CallWindowProcW(relay, hWnd, message, wParam, lParam);
            if (message == WM_NCDESTROY) RemovePropW(hWnd, kRelayProp);
            return result;
        }
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }

    switch (message) {
        case WM_NCDESTROY: {
            // Detached at WM_DESTROY; should a subclass above have kept that
            // from the skin, the handle must still not stay behind.
            const LRESULT result = PassOn(saved, hWnd, message, wParam, lParam);
            g_savedProcs.erase(hWnd);
            return result;
        }
        case WM_DESTROY:
            // Released before the window's own procedure sees its end, so
            // that boxes and lists attached on the way are let go with it.
            DetachWindow(hWnd);
            return PassOn(saved, hWnd, message, wParam, lParam);
        case WM_ACTIVATE: {
            // The window that gives the activation back is not attached when
            // it is hidden: it is on its way out (DestroyWindow hides it
            // first, and hiding the active window activates its owner), and
            // attaching it would build faces and regions only for its
            // WM_DESTROY to release them. A window taking the activation
            // (a message box) may not be shown yet and is attached.
            const HWND other = reinterpret_cast<HWND>(lParam);
            const bool leaving = LOWORD(wParam) != WA_INACTIVE;
            if (other && ClassifyWindow(hWnd) == SkinControlKind::Form &&
                GetParent(other) == hWnd && (!leaving || IsWindowVisible(other)))
                SkinWindow(other);
            return PassOn(saved, hWnd, message, wParam, lParam);
        }
        case WM_ENTERIDLE:
        case WM_CTLCOLORLISTBOX: {
            const LRESULT result = PassOn(saved, hWnd, message, wParam, lParam);
            if (lParam) AttachWindow(reinterpret_cast<HWND>(lParam));
            return result;
        }
        case WM_CTLCOLOREDIT: {
            const LRESULT brush = PassOn(saved, hWnd, message, wParam, lParam);
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
            return brush;
        }
        case WM_PAINT:
            return HandleSkinPaint(hWnd, ClassifyWindow(hWnd), saved, wParam, lParam);
        case WM_NCPAINT:
            return HandleSkinNcPaint(hWnd, ClassifyWindow(hWnd), saved, wParam, lParam);
        case WM_SIZE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_WINDOWPOSCHANGING:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_TIMER:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_MOUSELEAVE:
        case WM_SETTEXT:
        case WM_SETFONT:
            return KindMessage(hWnd, message, wParam, lParam, saved);
        case BM_SETCHECK:
        case BM_SETSTATE:
        case WM_UPDATEUISTATE:
            return KindMessage(hWnd, message, wParam, lParam, saved);
        case BM_SETSTYLE:
            return SetButtonStyle(hWnd, wParam, lParam, saved);
        case WM_GETDLGCODE: {
            const int type = SkinnedPushType(hWnd);
            if (type < 0) return PassOn(saved, hWnd, message, wParam, lParam);
            return PushButtonDialogCode(hWnd, type, wParam, lParam, saved);
        }
        case WM_LBUTTONDBLCLK:
            // An owner-drawn button turns a quick second click into
            // BN_DOUBLECLICKED, which no handler acts on; a push button (not
            // asking for BS_NOTIFY) takes it as one more press, with the
            // pressed face.
            if (SkinnedPushType(hWnd) >= 0 && !(Prop(hWnd, skin_prop::kOldStyle) & BS_NOTIFY))
                return KindMessage(hWnd, WM_LBUTTONDOWN, wParam, lParam, saved);
            return PassOn(saved, hWnd, message, wParam, lParam);
        case WM_ERASEBKGND:
            // The face covers the whole button at the WM_PAINT that follows;
            // the owner-drawn button's own erase would first fill it with
            // the parent's brush, which can show for a moment.
            if (SkinnedPushType(hWnd) >= 0) return 1;
            return PassOn(saved, hWnd, message, wParam, lParam);
        case WM_LBUTTONUP: {
            const LRESULT result = KindMessage(hWnd, message, wParam, lParam, saved);
            if (IsWindow(hWnd)) {
                HWND parent = GetParent(hWnd);
                RefreshCheckGroup(parent ? parent : hWnd);
            }
            return result;
        }
        default:
            return PassOn(saved, hWnd, message, wParam, lParam);
    }
}

}  // namespace tesmora
