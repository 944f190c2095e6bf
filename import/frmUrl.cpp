#include "import/frmUrl.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <thread>
#include <utility>

#include "list/LinkPattern.h"
#include "net/PageLinks.h"
#include "platform/Clipboard_win.h"
#include "platform/Win32Text.h"

namespace tesmora {

namespace {

constexpr UINT WM_APP_FETCH = WM_APP + 30;
// One message for each linked-page request: WM_APP_LINK + its slot.
constexpr UINT WM_APP_LINK = WM_APP + 31;
// The page's links are found.
constexpr UINT WM_APP_LINKS = WM_APP + 31 + kLinkedPageRequests;

// The window's client area and controls, in twips.
constexpr int kClientWidth = 6015, kClientHeight = 1605;

std::string SizeText(std::uint64_t bytes) {
    if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + "MB";
    return std::to_string(bytes) + "字节";
}

std::wstring WindowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

}  // namespace

std::wstring ClipboardWebAddress(HWND owner) {
    std::string utf8;
    if (!ReadClipboardText(owner, utf8)) return {};
    std::wstring text = Utf8ToWide(utf8);
    while (!text.empty() && std::iswspace(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::iswspace(text[start])) ++start;
    text.erase(0, start);
    for (wchar_t c : text)
        if (std::iswspace(c) || c < 0x20) return {};
    auto starts = [&](const wchar_t* prefix) {
        const std::size_t n = wcslen(prefix);
        return text.size() > n && _wcsnicmp(text.c_str(), prefix, n) == 0;
    };
    return starts(L"http://") || starts(L"https://") ? text : std::wstring();
}

frmUrl::frmUrl(HWND owner, TextHandler onText) : owner_(owner), onText_(std::move(onText)) {}

frmUrl::~frmUrl() {
    fetch_.Cancel();
    StopLinks();
    if (DestroyStillOpen()) OnDestroyed();
}

void frmUrl::Show() {
    if (hwnd_) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        SetForegroundWindow(hwnd_);
        return;
    }
    // Like the smart-import window: a fixed border, no minimise or maximise
    // box, centred on its owner.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_WINDOWEDGE;
    const int cw = TwipsToPixelsX(kClientWidth), ch = TwipsToPixelsY(kClientHeight);
    if (!CreateFormOnOwner(kOpenUrlCaption, style, exStyle, cw, ch, owner_)) return;
    CreateControls();
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_SMALL, 0)))
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    skinner_.AttachSkin(hwnd_);
    const std::wstring address = ClipboardWebAddress(hwnd_);
    SetWindowTextW(text_, address.c_str());
    SendMessageW(text_, EM_SETSEL, 0, -1);
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    SetFocus(text_);
}

void frmUrl::CreateControls() {
    font_.Reset(CreateSongFont(900));  // as the smart-import window
    auto control = [&](const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x,
                       int y, int w, int h, UINT id) {
        return CreateFormControl(hwnd_, cls, text, style, exStyle, x, y, w, h, id, font_.Get());
    };
    label_ =
        control(L"STATIC", L"网址：", SS_LEFT | SS_NOPREFIX, 0, 120, 180, 720, 255, IDC_URL_LABEL);
    text_ = control(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 840, 120, 5055,
                    330, IDC_URL_TEXT);
    deep_ = CreateFormCheckBox(hwnd_, L"同时读取此页链接到的网页", WS_TABSTOP, 840, 570, 2760, 285,
                               IDC_URL_DEEP, font_.Get());
    patternLabel_ = control(L"STATIC", L"地址含有：", SS_LEFT | SS_NOPREFIX, 0, 3660, 600, 960, 255,
                            IDC_URL_PATTERN_LABEL);
    pattern_ = control(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 4620, 540, 1275,
                       330, IDC_URL_PATTERN);
    status_ =
        control(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 0, 120, 1170, 3120, 255, IDC_URL_STATUS);
    ok_ =
        control(L"BUTTON", L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 3360, 1050, 1215, 435, IDOK);
    cancel_ =
        control(L"BUTTON", L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, 4680, 1050, 1215, 435, IDCANCEL);
}

void frmUrl::SetFetching(bool on) {
    // While the page comes, only 取消 is there to press.
    EnableWindow(text_, !on);
    EnableWindow(deep_, !on);
    EnableWindow(patternLabel_, !on);
    EnableWindow(pattern_, !on);
    EnableWindow(ok_, !on);
    if (on) SetFocus(cancel_);
    SetWindowTextW(status_, on ? L"正在连接..." : L"");
}

void frmUrl::StartFetch() {
    std::wstring url = WindowText(text_);
    while (!url.empty() && std::iswspace(url.back())) url.pop_back();
    while (!url.empty() && std::iswspace(url.front())) url.erase(0, 1);
    SetFetching(true);
    fetch_.Start(url, hwnd_, WM_APP_FETCH, limits_);
}

void frmUrl::CancelFetch() {
    if (readingLinks_) {
        // Every request stops at once; what was read of the linked pages,
        // and the page itself, go with them.
        StopLinks();
        EndFetch(HttpFetchResult{false, {}, kFetchCancelled});
        return;
    }
    // A fetch that ended just now is told by its own notice instead.
    if (fetch_.Cancel()) EndFetch(fetch_.TakeResult());
}

std::size_t frmUrl::LinkRequests() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const LinkSlot& s) { return s.busy; }));
}

// The search for a page's links, off the window's thread: a page of tens of
// megabytes holds hundreds of thousands of them, which take a good part of
// a second to resolve. The page is moved here and back, never copied.
struct frmUrl::LinkSearch {
    std::string page;
    LinkedPages found;
    std::atomic<bool> done{false};
};

void frmUrl::StartLinks(HttpFetchResult page) {
    const std::string pageUrl =
        page.address.empty() ? WideToUtf8(WindowText(text_)) : std::move(page.address);
    const std::string pattern = WideToUtf8(WindowText(pattern_));
    auto search = std::make_shared<LinkSearch>();
    search->page = std::move(page.text);
    search_ = search;
    readingLinks_ = true;
    SetWindowTextW(status_, L"正在查找链接...");
    const HWND window = hwnd_;
    std::thread([search, pageUrl, pattern, window] {
        try {
            // With a pattern, the pages whose address it matches, on any
            // host; with none, the pages of the page's own site. The pattern
            // is the same as 选择链接's wildcards, compiled once for all the
            // page's links, on the thread that matches it.
            LinkPattern compiled = LinkPattern::Compile(pattern, PatternKind::kWildcard);
            LinkChoice choose;
            if (!compiled.PicksNothing())
                choose = [&compiled](std::string_view address) {
                    return compiled.Matches(address);
                };
            search->found = ChooseLinkedPages(search->page, pageUrl, choose);
        } catch (...) {
            // Out of memory: the page alone goes in.
            search->found = LinkedPages{};
        }
        search->done.store(true, std::memory_order_release);
        PostMessageW(window, WM_APP_LINKS, 0, 0);
    }).detach();
}

void frmUrl::OnLinksFound() {
    // A search stopped before, or not done yet, is no news.
    if (!readingLinks_ || !search_ || !search_->done.load(std::memory_order_acquire)) return;
    const std::shared_ptr<LinkSearch> search = std::move(search_);
    pageText_ = std::move(search->page);
    linkAddresses_ = std::move(search->found.addresses);
    linkTexts_.assign(linkAddresses_.size(), std::string());
    nextLink_ = linksEnded_ = linksRead_ = linksFailed_ = linksNotFitting_ = 0;
    linksLeft_ = search->found.left;
    firstFailed_ = linkAddresses_.size();
    firstFailedReason_.clear();
    total_ = pageText_.size();
    ShowLinkProgress();
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) StartNextLink(slot);
    if (LinkRequests() == 0) EndLinks();
}

void frmUrl::StartNextLink(std::size_t slot) {
    LinkSlot& s = slots_[slot];
    s.busy = false;
    if (nextLink_ >= linkAddresses_.size()) return;
    if (total_ >= totalLimit_) {
        // The text is full: the pages not asked for yet are not read.
        linksNotFitting_ += linkAddresses_.size() - nextLink_;
        linksEnded_ += linkAddresses_.size() - nextLink_;
        nextLink_ = linkAddresses_.size();
        return;
    }
    HttpFetchLimits limits = limits_;
    const std::uint64_t room = totalLimit_ - total_;
    s.cut = room < limits.maxBytes;
    if (s.cut) limits.maxBytes = room;
    s.index = nextLink_++;
    s.busy = true;
    s.fetch.Start(Utf8ToWide(linkAddresses_[s.index]), hwnd_, WM_APP_LINK + static_cast<UINT>(slot),
                  limits);
}

void frmUrl::OnLinkNotice(std::size_t slot, WPARAM kind) {
    LinkSlot& s = slots_[slot];
    // A notice of a request stopped before is no news: one still on its way
    // when 取消 was pressed may come while another runs in its place.
    if (!readingLinks_ || !s.busy || kind != HttpFetch::kDone || s.fetch.Running()) return;
    HttpFetchResult result = s.fetch.TakeResult();
    if (result.ok) {
        const std::string heading = LinkedPageHeading(linkAddresses_[s.index]);
        const std::uint64_t size = result.text.size() + heading.size() + 4;
        if (total_ + size > totalLimit_) {
            ++linksNotFitting_;
        } else {
            total_ += size;
            linkTexts_[s.index] = std::move(result.text);
            ++linksRead_;
        }
    } else if (result.tooLarge && s.cut) {
        ++linksNotFitting_;
    } else {
        ++linksFailed_;
        if (s.index < firstFailed_) {
            firstFailed_ = s.index;
            firstFailedReason_ = result.error;
        }
    }
    ++linksEnded_;
    StartNextLink(slot);
    ShowLinkProgress();
    if (LinkRequests() == 0 && nextLink_ >= linkAddresses_.size()) EndLinks();
}

void frmUrl::ShowLinkProgress() {
    const std::wstring text = L"已读取" + std::to_wstring(1 + linksRead_) + L"/" +
                              std::to_wstring(1 + linkAddresses_.size()) + L"个网页";
    SetWindowTextW(status_, text.c_str());
}

void frmUrl::StopLinks() {
    // A search under way ends on its own, and its end is not heeded.
    search_.reset();
    for (LinkSlot& s : slots_) {
        s.fetch.Cancel();
        s.fetch.TakeResult();
        s.busy = false;
    }
    readingLinks_ = false;
    std::string().swap(pageText_);
    linkAddresses_.clear();
    linkTexts_.clear();
}

void frmUrl::EndLinks() {
    // The page, then each linked page in the order of its first link, each
    // after a line naming it; each piece let go once it is copied, so that
    // the text is held about twice at the most.
    // The requests' buffers go first: the text is the largest thing the
    // window holds, and it is about to be held twice.
    fetch_.Release();
    for (LinkSlot& s : slots_) s.fetch.Release();
    std::uint64_t size = pageText_.size();
    for (std::size_t i = 0; i < linkTexts_.size(); ++i)
        if (!linkTexts_[i].empty())
            size += linkTexts_[i].size() + LinkedPageHeading(linkAddresses_[i]).size() + 4;
    // Made at its whole size first: grown as it went, it would move to a
    // block twice as large now and then, holding both meanwhile, and the
    // smart-import window would copy it again to give back what it had not
    // used.
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    text.append(pageText_);
    std::string().swap(pageText_);
    for (std::size_t i = 0; i < linkTexts_.size(); ++i) {
        if (linkTexts_[i].empty()) continue;
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += LinkedPageHeading(linkAddresses_[i]);
        text += "\r\n";
        text += linkTexts_[i];
        std::string().swap(linkTexts_[i]);
    }
    std::string note;
    if (linksFailed_ > 0 || linksLeft_ > 0 || linksNotFitting_ > 0) {
        note = "读取了" + std::to_string(1 + linksRead_) + "个网页";
        if (linksFailed_ > 0) {
            note += "，有" + std::to_string(linksFailed_) + "个无法打开\n\n" +
                    linkAddresses_[firstFailed_] + "\n" + firstFailedReason_;
        }
        if (linksLeft_ > 0)
            note += "\n\n另有" + std::to_string(linksLeft_) + "个链接超过" +
                    std::to_string(kMaxLinkedPages) + "个的上限，没有读取";
        if (linksNotFitting_ > 0)
            note += "\n\n另有" + std::to_string(linksNotFitting_) + "个网页超出文字总量" +
                    SizeText(totalLimit_) + "的上限，没有读取";
    }
    readingLinks_ = false;
    linkAddresses_.clear();
    linkTexts_.clear();
    SetFetching(false);
    if (onText_) onText_(std::move(text));
    if (!note.empty() && hwnd_)
        MessageBoxW(hwnd_, Utf8ToWide(note).c_str(), L"提示", MB_OK | MB_ICONINFORMATION);
    if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void frmUrl::OnFetchNotice(WPARAM kind) {
    if (kind == HttpFetch::kProgress) {
        if (!fetch_.Running()) return;
        const std::wstring text = L"已读取" + std::to_wstring(fetch_.BytesRead()) + L"字节";
        SetWindowTextW(status_, text.c_str());
        return;
    }
    HttpFetchResult result = fetch_.TakeResult();
    // With the box ticked, a page that came is read with its links; one that
    // did not fails as it does alone.
    if (result.ok && deep_ && SendMessageW(deep_, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        StartLinks(std::move(result));
        return;
    }
    EndFetch(std::move(result));
}

void frmUrl::EndFetch(HttpFetchResult result) {
    SetFetching(false);
    if (result.ok) {
        // The text goes to the smart-import window, and this one closes. It
        // is moved there: a page of tens of megabytes is not copied on its
        // way, nor kept here once the box shows it.
        if (onText_) onText_(std::move(result.text));
        if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        return;
    }
    // The text box of the smart-import window stays as it was; this window
    // stays open for another try.
    MessageBoxW(hwnd_, Utf8ToWide("无法打开网址：" + result.error).c_str(), L"提示",
                MB_OK | MB_ICONEXCLAMATION);
    if (hwnd_) SetFocus(text_);
}

void frmUrl::OnDestroyed() {
    // Gone with its owner while the page came.
    fetch_.Cancel();
    StopLinks();
    label_ = text_ = status_ = ok_ = cancel_ = nullptr;
    deep_ = patternLabel_ = pattern_ = nullptr;
    font_.Reset();
}

LRESULT frmUrl::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            if (HIWORD(wp) != BN_CLICKED && HIWORD(wp) != 1) break;
            if (LOWORD(wp) == IDOK && !Fetching()) {
                StartFetch();
                return 0;
            }
            if (LOWORD(wp) == IDCANCEL) {
                if (Fetching())
                    CancelFetch();
                else
                    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case WM_APP_FETCH:
            OnFetchNotice(wp);
            return 0;
        case WM_APP_LINKS:
            OnLinksFound();
            return 0;
        case WM_APP_LINK:
        case WM_APP_LINK + 1:
        case WM_APP_LINK + 2:
        case WM_APP_LINK + 3:
            static_assert(kLinkedPageRequests == 4, "one message for each request");
            OnLinkNotice(msg - WM_APP_LINK, wp);
            return 0;
        case WM_CTLCOLORSTATIC:
            return TransparentLabel(wp);
        case WM_CLOSE:
            // Closing while the page comes stops the fetch without a box.
            fetch_.Cancel();
            StopLinks();
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            // Also when the smart-import window takes this one with it: the
            // skin lets go while the controls are still there.
            skinner_.DetachSkin(hwnd_);
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tesmora
