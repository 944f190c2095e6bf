// CSkinner: what a form calls to take the skin on and off. Each form holds
// one, attaches its own window in its load handler and detaches it in its
// unload handler. It holds no data: the engine's state is in MSkinner and in
// the windows' properties.
#pragma once

#include <windows.h>

namespace tesmora {

class CSkinner {
  public:
    // Attaches the skin to a form and all its controls (setting the engine
    // up first when needed); 1 when the window was attached by this call.
    // Does nothing and answers 0 while UnSkinValue is exactly "1".
    long AttachSkin(HWND hWnd);
    // Releases a form and its controls; 1 when the window was attached.
    // Does nothing and answers 0 while UnSkinValue is exactly "1".
    long DetachSkin(HWND hWnd);
};

}  // namespace tesmora
