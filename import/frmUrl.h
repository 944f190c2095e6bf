// The 打开网址 window of the smart-import window: asks for a web address,
// fetches the page without holding up the windows, and hands its text back
// for the text box, as 打开文件 does with a file.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/HttpFetch_win.h"
#include "skin/CSkinner.h"
#include "wingui/FormWindow.h"
#include "wingui/WinHandles.h"

namespace tesmora {

inline constexpr wchar_t kOpenUrlCaption[] = L"打开网址";

// How many linked pages are asked for at a time: enough to hide each
// request's wait, few enough not to burden the site.
inline constexpr std::size_t kLinkedPageRequests = 4;

enum UrlControl : UINT {
    IDC_URL_LABEL = 1101,   // 网址：
    IDC_URL_TEXT,           // the address
    IDC_URL_STATUS,         // bytes read so far, or pages
    IDC_URL_DEEP,           // 同时读取此页链接到的网页
    IDC_URL_PATTERN_LABEL,  // 地址含有：
    IDC_URL_PATTERN,        // which linked pages, as wildcards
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
    // The most text a page and its linked pages give together.
    void SetTotalLimit(std::uint64_t bytes) { totalLimit_ = bytes; }
    bool Fetching() const { return fetch_.Running() || readingLinks_; }
    // How many linked-page requests are under way now.
    std::size_t LinkRequests() const;

    HWND Label() const { return label_; }
    HWND Text() const { return text_; }
    HWND Status() const { return status_; }
    HWND OkButton() const { return ok_; }
    HWND CancelButton() const { return cancel_; }
    HWND DeepCheck() const { return deep_; }
    HWND PatternLabel() const { return patternLabel_; }
    HWND PatternText() const { return pattern_; }

  private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnDestroyed() override;
    void CreateControls();
    void StartFetch();
    void CancelFetch();
    void OnFetchNotice(WPARAM kind);
    void EndFetch(HttpFetchResult result);
    void SetFetching(bool on);
    void StartLinks(HttpFetchResult page);
    void OnLinksFound();
    void StartNextLink(std::size_t slot);
    void OnLinkNotice(std::size_t slot, WPARAM kind);
    void ShowLinkProgress();
    void EndLinks();
    void StopLinks();

    HWND owner_;
    TextHandler onText_;
    CSkinner skinner_;
    HttpFetchLimits limits_;
    HttpFetch fetch_;
    std::uint64_t totalLimit_ = std::uint64_t{64} << 20;
    HWND label_ = nullptr, text_ = nullptr, status_ = nullptr, ok_ = nullptr, cancel_ = nullptr;
    HWND deep_ = nullptr, patternLabel_ = nullptr, pattern_ = nullptr;

    // Reading the linked pages, after the page itself.
    struct LinkSlot {
        HttpFetch fetch;
        std::size_t index = 0;
        bool busy = false;
        bool cut = false;  // its size limit is what is left of the whole
    };
    bool readingLinks_ = false;
    struct LinkSearch;
    std::shared_ptr<LinkSearch> search_;  // while the page's links are looked for
    std::string pageText_;
    std::vector<std::string> linkAddresses_;
    std::vector<std::string> linkTexts_;  // by the order of the links, empty when not read
    std::array<LinkSlot, kLinkedPageRequests> slots_;
    std::size_t nextLink_ = 0, linksEnded_ = 0, linksRead_ = 0, linksFailed_ = 0,
                linksNotFitting_ = 0, linksLeft_ = 0;
    std::size_t firstFailed_ = 0;
    std::string firstFailedReason_;
    std::uint64_t total_ = 0;
    UniqueFont font_;
};

// The text of the clipboard when it is one web address (http:// or https://,
// blanks around it ignored), else empty.
std::wstring ClipboardWebAddress(HWND owner);

}  // namespace tesmora
