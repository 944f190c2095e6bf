// The 打开网址 window of the smart-import window: asks for a web address,
// fetches the page without holding up the windows, and hands its text back
// for the text box, as 打开文件 does with a file.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "net/HttpFetch_win.h"
#include "skin/CSkinner.h"
#include "wingui/FormWindow.h"
#include "wingui/WinHandles.h"

namespace tesmora {

inline constexpr wchar_t kOpenUrlCaption[] = L"打开网址";

enum UrlControl : UINT {
    IDC_URL_LABEL = 1101,  // 网址：
    IDC_URL_TEXT,          // the address
    IDC_URL_STATUS,        // bytes read so far
    // 确定 and 取消 are IDOK and IDCANCEL, so Enter and Esc press them.
};

class frmUrl : public FormWindow {
  public:
    // onText receives the page's text when a fetch succeeds, to keep.
    using TextHandler = std::function<void(std::string text)>;

    frmUrl(HWND owner, TextHandler onText);
    ~frmUrl() override;

    // Loads the window centred on its owner, the clipboard's address in the
    // text box when it holds one, or brings the open one forward.
    void Show();

    // Tests fetch small pages and stop early.
    void SetLimits(const HttpFetchLimits& limits) { limits_ = limits; }
    bool Fetching() const { return fetch_.Running(); }

    HWND Label() const { return label_; }
    HWND Text() const { return text_; }
    HWND Status() const { return status_; }
    HWND OkButton() const { return ok_; }
    HWND CancelButton() const { return cancel_; }

  private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnDestroyed() override;
    void CreateControls();
    void StartFetch();
    void CancelFetch();
    void OnFetchNotice(WPARAM kind);
    void EndFetch(HttpFetchResult result);
    void SetFetching(bool on);

    HWND owner_;
    TextHandler onText_;
    CSkinner skinner_;
    HttpFetchLimits limits_;
    HttpFetch fetch_;
    HWND label_ = nullptr, text_ = nullptr, status_ = nullptr, ok_ = nullptr, cancel_ = nullptr;
    UniqueFont font_;
};

// The text of the clipboard when it is one web address (http:// or https://,
// blanks around it ignored), else empty.
std::wstring ClipboardWebAddress(HWND owner);

}  // namespace tesmora
