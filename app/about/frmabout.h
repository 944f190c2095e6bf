// frmabout: the About window, a single modeless window owned by the main
// window.
#pragma once

#include <windows.h>

#include "skin/CSkinner.h"
#include "wingui/FormWindow.h"
#include "wingui/WinHandles.h"

namespace tesmora {

inline constexpr wchar_t kAboutCaption[] = L"关于";

class frmabout : public FormWindow {
  public:
    explicit frmabout(HWND owner) : owner_(owner) {}
    ~frmabout() override;

    // Loads the window centred on its owner, or brings the open one forward.
    void Show();
    HWND HomeLink() const { return label4_; }
    // The pointing hand over the link while the window is open.
    HCURSOR HandCursor() const { return hand_.Get(); }
    HWND OkButton() const { return command1_; }

  private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnDestroyed() override;
    static LRESULT CALLBACK LinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Load();

    HWND owner_;
    CSkinner skinner_;
    HWND label1_ = nullptr, label3_ = nullptr, label4_ = nullptr, command1_ = nullptr;
    // Made at each load and freed when the window is gone.
    UniqueFont plain_, bold_, link_;
    UniqueCursor hand_;
    WNDPROC linkProc_ = nullptr;
};

// The pointing hand shown over the home-page link: 32 x 32 monochrome, hot
// spot 5 pixels from the left on the top row.
HCURSOR CreateHandCursor();

}  // namespace tesmora
