// MSkinner: the skin engine. It takes over existing windows by replacing
// their window procedure with SkinWndProc (the replaced one is kept in the
// property "PROCADDR"), keeps every window's visual state in window
// properties, and paints the kinds of control it knows. All of it runs on
// the user-interface thread.
#pragma once

#include <windows.h>

#include "skin/SkinControlKind.h"

namespace tesmora {
namespace MSkinner {

// The five skin images exist; set by the one-time set-up, cleared when the
// last attached window is released.
bool ImagesBuilt();
// Mouse-leave requests go through User32's TrackMouseEvent (true) or
// comctl32's _TrackMouseEvent (false); decided at each one-time set-up.
bool UseUserTrackMouseEvent();
// Windows attached now, every kind counting once.
long AttachedCount();

}  // namespace MSkinner

// The one-time set-up when the images are not built, then AttachWindow.
long SkinWindow(HWND hWnd);
// 1 when this call attached the window; 0 for no window or one already
// attached. A form's descendants are attached before the form itself.
long AttachWindow(HWND hWnd);
// 1 when this call released the window; 0 for no window or one not
// attached. A form's descendants are released with it.
long DetachWindow(HWND hWnd);
// The kind of a window by its class name; Other when it cannot be read.
SkinControlKind ClassifyWindow(HWND hWnd);
// Whether the library exports the function. A library that is not loaded
// yet is loaded for the question and freed again; one that cannot be
// loaded answers false.
bool ExportExists(const char* functionName, const char* libraryName);

// The window procedure of every attached window.
LRESULT CALLBACK SkinWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The fade timer of a push button: id 1, every 15 ms, its id kept in
// "TIMERID"; started only when none runs. (StopFadeTimer is with the
// painters, which stop the fade when they paint the whole face.)
void StartFadeTimer(HWND hWnd);
// Asks for one WM_MOUSELEAVE for the window.
void TrackMouseLeave(HWND hWnd);
// Repaints every attached check box and option button under hParent in the
// Normal state with its current mark: a click on one option button changes
// the marks of the others.
void RefreshCheckGroup(HWND hParent);

}  // namespace tesmora
