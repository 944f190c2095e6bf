// The stand-in Qvod player control: an in-process COM server registered
// under the ProgID "QvodInsert.QvodCtrl", for development and tests on
// machines (Wine prefixes) without the Qvod player. It is never installed by
// the application.
//
// It offers, by name through IDispatch, the members the application drives:
// Stop and play (methods), Mute, QvodAdUrl and Url (properties to set and
// read back), Downrate and PlayState (read only), plus SiteWindow, the window
// its container gave it at in-place activation (0 when none), so that tests
// can see that the host sited it. It is a minimal OLE object too, so that the
// host's site and in-place activation are exercised.
//
// Environment:
//   TESMORA_PLAYERSIM_SCRIPT  a script of outcomes per link (SimScript.h),
//                             read when an instance is created
//   TESMORA_PLAYERSIM_LOG     the task log: every member call, put and read,
//                             in order, one UTF-8 line each (README.md); by
//                             default playersim-tasks.log beside this DLL
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <string>
#include <vector>

#include "SimScript.h"
#include "wingui/Win32Sizes.h"

namespace {

// {2CE748B2-428A-44D7-B0D0-BC3E7AFD3D9A}: ours, not the real control's.
constexpr CLSID kClsid = {
    0x2ce748b2, 0x428a, 0x44d7, {0xb0, 0xd0, 0xbc, 0x3e, 0x7a, 0xfd, 0x3d, 0x9a}};
constexpr wchar_t kClsidText[] = L"{2CE748B2-428A-44D7-B0D0-BC3E7AFD3D9A}";
constexpr wchar_t kProgId[] = L"QvodInsert.QvodCtrl";

HINSTANCE g_module = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring ModulePath() {
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(g_module, path, 32768);
    return n > 0 && n < 32768 ? std::wstring(path, n) : std::wstring();
}

std::string ReadWholeFile(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// Appends one line; opened and closed per line, so a person or a test can
// read the log at any time and two instances never fight over it.
void AppendLine(const std::wstring& path, const std::string& line) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string data = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring TaskLogPath() {
    std::wstring path = Environment(L"TESMORA_PLAYERSIM_LOG");
    if (!path.empty()) return path;
    path = ModulePath();
    const std::size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) +
           L"playersim-tasks.log";
}

enum Member : DISPID {
    kStop = 1,
    kMute,
    kQvodAdUrl,
    kUrl,
    kPlay,
    kDownrate,
    kPlayState,
    kSiteWindow,
};

struct MemberName {
    const wchar_t* name;
    DISPID id;
};
constexpr MemberName kMembers[] = {
    {L"Stop", kStop},           {L"Mute", kMute},
    {L"QvodAdUrl", kQvodAdUrl}, {L"Url", kUrl},
    {L"play", kPlay},           {L"Downrate", kDownrate},
    {L"PlayState", kPlayState}, {L"SiteWindow", kSiteWindow},
};

const wchar_t* NameOf(DISPID id) {
    for (const MemberName& m : kMembers)
        if (m.id == id) return m.name;
    return L"?";
}

// A value as the task log writes it: true or false, a number in plain
// decimal, or the text itself.
std::string Describe(const VARIANT& value) {
    if (V_VT(&value) == VT_BOOL) return V_BOOL(&value) != VARIANT_FALSE ? "true" : "false";
    VARIANT text;
    VariantInit(&text);
    std::string out;
    if (SUCCEEDED(
            VariantChangeTypeEx(&text, const_cast<VARIANT*>(&value), LOCALE_INVARIANT, 0, VT_BSTR)))
        out = ToUtf8(std::wstring_view(V_BSTR(&text), SysStringLen(V_BSTR(&text))));
    VariantClear(&text);
    return out;
}

// One line of the task log for a finished member access: "Stop", "play",
// "Mute=true", "Url=<link>", "Downrate: 0"; " (failed)" after one that failed.
std::string LogLine(DISPID id, WORD flags, const DISPPARAMS* params, const VARIANT* result,
                    HRESULT hr) {
    std::string line = ToUtf8(NameOf(id));
    if (flags & DISPATCH_PROPERTYPUT) {
        line += "=";
        if (params && params->cArgs == 1) line += Describe(params->rgvarg[0]);
    } else if (id != kStop && id != kPlay) {
        line += ":";
        if (SUCCEEDED(hr) && result) {
            line += ' ';
            line += Describe(*result);
        }
    }
    if (FAILED(hr)) line += " (failed)";
    return line;
}

const char* MemberText(DISPID id) {
    switch (id) {
        case kStop:
            return "stop";
        case kMute:
            return "mute";
        case kQvodAdUrl:
            return "qvodadurl";
        case kUrl:
            return "url";
        case kPlay:
            return "play";
        case kDownrate:
            return "downrate";
        case kPlayState:
            return "playstate";
        default:
            return "";
    }
}

// The apartment of the creating thread, for the log: a host that did not
// initialise its thread gets the process's implicit one, if any.
const char* ApartmentText() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return "no apartment";
    switch (type) {
        case APTTYPE_MAINSTA:
            return "the main single-threaded apartment";
        case APTTYPE_STA:
            return "a single-threaded apartment";
        case APTTYPE_MTA:
            return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA
                       ? "the implicit multi-threaded apartment"
                       : "the multi-threaded apartment";
        default:
            return "the neutral apartment";
    }
}

class QvodSim final : public IDispatch, public IOleObject, public IOleInPlaceObject {
  public:
    QvodSim() {
        ++g_objects;
        const std::wstring scriptPath = Environment(L"TESMORA_PLAYERSIM_SCRIPT");
        if (!scriptPath.empty()) {
            script_ = playersim::SimScript::Parse(ReadWholeFile(scriptPath));
            for (const std::string& problem : script_.Problems())
                AppendLine(TaskLogPath(), "# script " + problem);
        }
        outcome_ = script_.Outcome("");
        AppendLine(TaskLogPath(), std::string("# created in ") + ApartmentText());
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
        } else if (iid == IID_IOleObject) {
            *out = static_cast<IOleObject*>(this);
        } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject) {
            *out = static_cast<IOleInPlaceObject*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        // Automation names are matched without regard to case; this object
        // has no named arguments, so only the first name can be known.
        for (const MemberName& m : kMembers) {
            if (names[0] && CompareStringOrdinal(names[0], -1, m.name, -1, TRUE) == CSTR_EQUAL)
                ids[0] = m.id;
        }
        if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
        return hr;
    }
    // No C++ exception may leave through COM: an allocation failure becomes
    // E_OUTOFMEMORY.
    //
    // Every access by a known name is written to the task log once it is
    // done. A host that lets this object go from under one of its own calls
    // (a close handled while play dispatches messages) is noted there too.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override {
        HRESULT hr;
        const DISPID outer = inCall_;
        inCall_ = id;
        try {
            hr = InvokeMember(id, flags, params, result, exception, argError);
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
        inCall_ = outer;
        if (id >= kStop && id <= kSiteWindow)
            AppendLine(TaskLogPath(), LogLine(id, flags, params, result, hr));
        return hr;
    }

    // IOleObject: just enough to be sited and activated in place.
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        if (!site) InPlaceDeactivate();
        if (site) site->AddRef();
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** out) override {
        if (!out) return E_POINTER;
        *out = site_;
        if (site_) site_->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override {
        InPlaceDeactivate();
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override {
        switch (verb) {
            case OLEIVERB_PRIMARY:
            case OLEIVERB_SHOW:
            case OLEIVERB_INPLACEACTIVATE:
            case OLEIVERB_UIACTIVATE:
                return ActivateInPlace(site ? site : site_);
            case OLEIVERB_HIDE:
                return S_OK;
            default:
                return OLEOBJ_S_INVALIDVERB;
        }
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* out) override {
        if (!out) return E_POINTER;
        *out = kClsid;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* out) override {
        if (out) *out = nullptr;
        return OLE_S_USEREG;
    }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    STDMETHODIMP GetExtent(DWORD, SIZEL* size) override {
        if (!size) return E_POINTER;
        size->cx = size->cy = 0;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink*, DWORD* cookie) override {
        if (cookie) *cookie = 0;
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** out) override {
        if (out) *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        if (!status) return E_POINTER;
        // What a typical control says: site first, active while visible.
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                  OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObject: windowless, so there is little to do.
    STDMETHODIMP GetWindow(HWND* out) override {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override {
        if (inPlaceSite_) {
            inPlaceSite_->OnInPlaceDeactivate();
            inPlaceSite_->Release();
            inPlaceSite_ = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT, LPCRECT) override { return S_OK; }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

  private:
    HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError);

    ~QvodSim() {
        AppendLine(TaskLogPath(), inCall_
                                      ? "# destroyed inside a call of " + ToUtf8(NameOf(inCall_))
                                      : std::string("# destroyed"));
        InPlaceDeactivate();
        if (site_) site_->Release();
        --g_objects;
    }

    // In-place activation as a container expects it: ask, announce, and take
    // the window and the frame context. The window is kept for SiteWindow.
    HRESULT ActivateInPlace(IOleClientSite* site) {
        if (inPlaceSite_) return S_OK;
        if (!site) return E_UNEXPECTED;
        IOleInPlaceSite* inPlace = nullptr;
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))))
            return E_NOINTERFACE;
        HRESULT hr = inPlace->CanInPlaceActivate();
        if (hr == S_OK) hr = inPlace->OnInPlaceActivate();
        HWND window = nullptr;
        if (hr == S_OK) hr = inPlace->GetWindow(&window);
        if (hr == S_OK) {
            IOleInPlaceFrame* frame = nullptr;
            IOleInPlaceUIWindow* document = nullptr;
            RECT position{}, clip{};
            OLEINPLACEFRAMEINFO info{sizeof info};
            hr = inPlace->GetWindowContext(&frame, &document, &position, &clip, &info);
            if (SUCCEEDED(hr) && !frame) hr = E_FAIL;
            if (frame) frame->Release();
            if (document) document->Release();
        }
        if (hr != S_OK) {
            inPlace->Release();
            return FAILED(hr) ? hr : E_FAIL;
        }
        inPlaceSite_ = inPlace;
        siteWindow_ = window;
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    IOleClientSite* site_ = nullptr;
    IOleInPlaceSite* inPlaceSite_ = nullptr;
    HWND siteWindow_ = nullptr;

    playersim::SimScript script_;
    playersim::SimLink outcome_;  // of the current Url
    bool mute_ = false;
    std::wstring adUrl_;
    std::wstring url_;
    bool playing_ = false;
    std::size_t rateReads_ = 0;  // Downrate reads since play: each begins a poll
    DISPID inCall_ = 0;          // the member being invoked, 0 when none
};

// What a control with a message loop of its own does inside a call: window
// messages of this thread keep being dispatched for ms milliseconds.
void PumpMessages(int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Not ours to take: left for the host's loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

HRESULT ScriptedFailure(EXCEPINFO* exception, DISPID id) {
    if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = E_FAIL;
        exception->bstrSource = SysAllocString(L"QvodSim");
        exception->bstrDescription =
            SysAllocString((L"scripted failure of " + FromUtf8(MemberText(id))).c_str());
    }
    return DISP_E_EXCEPTION;
}

HRESULT Give(const playersim::SimValue& value, VARIANT* result, EXCEPINFO* exception, DISPID id) {
    using Kind = playersim::SimValue::Kind;
    if (value.kind == Kind::Fail) return ScriptedFailure(exception, id);
    if (!result) return S_OK;
    if (value.kind == Kind::Text) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(FromUtf8(value.text).c_str());
    } else if (value.number == static_cast<double>(static_cast<long>(value.number)) &&
               value.number >= -2147483648.0 && value.number <= 2147483647.0) {
        // Whole numbers come as integers, as the real control gives them.
        V_VT(result) = VT_I4;
        V_I4(result) = static_cast<LONG>(value.number);
    } else {
        V_VT(result) = VT_R8;
        V_R8(result) = value.number;
    }
    return S_OK;
}

HRESULT QvodSim::InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* argError) {
    if (!params) return E_INVALIDARG;
    if (result) VariantInit(result);
    const bool isPut = (flags & DISPATCH_PROPERTYPUT) != 0;
    const bool isGet = (flags & DISPATCH_PROPERTYGET) != 0;
    const bool isCall = (flags & DISPATCH_METHOD) != 0;

    // A put carries its value as the named argument DISPID_PROPERTYPUT, and
    // nothing else.
    VARIANT* value = nullptr;
    if (isPut) {
        if (params->cArgs != 1 || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            return DISP_E_PARAMNOTFOUND;
        }
        value = &params->rgvarg[0];
    } else if (params->cArgs != 0) {
        return DISP_E_BADPARAMCOUNT;
    }

    // The current link decides failures; a new Url is judged by its own section.
    if (id == kUrl && isPut) {
        VARIANT text;
        VariantInit(&text);
        if (FAILED(VariantChangeType(&text, value, 0, VT_BSTR))) {
            if (argError) *argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        const std::wstring url(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
        VariantClear(&text);
        playersim::SimLink outcome = script_.Outcome(ToUtf8(url));
        if (outcome.Fails("url")) return ScriptedFailure(exception, id);
        url_ = url;
        outcome_ = std::move(outcome);
        return S_OK;
    }
    if (outcome_.Fails(MemberText(id))) return ScriptedFailure(exception, id);

    switch (id) {
        case kStop:
        case kPlay:
            if (!isCall) return DISP_E_MEMBERNOTFOUND;
            playing_ = id == kPlay;
            rateReads_ = 0;
            if (id == kPlay && outcome_.pumpMs > 0) PumpMessages(outcome_.pumpMs);
            return S_OK;
        case kMute:
            if (isPut) {
                VARIANT b;
                VariantInit(&b);
                if (FAILED(VariantChangeType(&b, value, 0, VT_BOOL))) return DISP_E_TYPEMISMATCH;
                mute_ = V_BOOL(&b) != VARIANT_FALSE;
                return S_OK;
            }
            if (!isGet || !result) return DISP_E_MEMBERNOTFOUND;
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = mute_ ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case kQvodAdUrl:
        case kUrl: {
            std::wstring& text = id == kUrl ? url_ : adUrl_;
            if (isPut) {
                VARIANT s;
                VariantInit(&s);
                if (FAILED(VariantChangeType(&s, value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
                text.assign(V_BSTR(&s), SysStringLen(V_BSTR(&s)));
                VariantClear(&s);
                return S_OK;
            }
            if (!isGet || !result) return DISP_E_MEMBERNOTFOUND;
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
            return S_OK;
        }
        case kDownrate:
        case kPlayState: {
            if (isPut || !(isGet || isCall)) return DISP_E_MEMBERNOTFOUND;
            if (!playing_) return Give(playersim::SimValue{}, result, exception, id);
            // Each Downrate read begins the next poll; PlayState answers for
            // the poll of the latest Downrate read. The last poll repeats.
            const auto& polls = outcome_.polls;
            std::size_t poll = id == kDownrate ? rateReads_++ : (rateReads_ ? rateReads_ - 1 : 0);
            if (poll >= polls.size()) poll = polls.size() - 1;
            return Give(id == kDownrate ? polls[poll].rate : polls[poll].state, result, exception,
                        id);
        }
        case kSiteWindow:
            if (isPut || !result) return DISP_E_MEMBERNOTFOUND;
            V_VT(result) = VT_I8;
            V_I8(result) = reinterpret_cast<LONG_PTR>(siteWindow_);
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

class ClassFactory final : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The factory is static; its references only keep the module loaded.
    STDMETHODIMP_(ULONG) AddRef() override {
        ++g_locks;
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override {
        --g_locks;
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        QvodSim* object = nullptr;
        try {
            object = new QvodSim;  // reads the script
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ++g_locks;
        } else {
            --g_locks;
        }
        return S_OK;
    }
};

ClassFactory g_factory;

bool SetKeyValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

std::wstring KeyValue(const std::wstring& key) {
    wchar_t buffer[256];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer,
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    return buffer;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

// Registers the ProgID for this DLL where it lies now: copy it to its place
// first (tools/playersim/register.sh does).
STDAPI DllRegisterServer() {
    const std::wstring path = ModulePath();
    const std::wstring clsidKey = std::wstring(L"CLSID\\") + kClsidText;
    const bool ok = !path.empty() &&
                    SetKeyValue(clsidKey, nullptr, L"Tesmora stand-in Qvod player control") &&
                    SetKeyValue(clsidKey + L"\\InprocServer32", nullptr, path) &&
                    SetKeyValue(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
                    SetKeyValue(clsidKey + L"\\ProgID", nullptr, kProgId) &&
                    SetKeyValue(clsidKey + L"\\Control", nullptr, L"") &&
                    SetKeyValue(kProgId, nullptr, L"Tesmora stand-in Qvod player control") &&
                    SetKeyValue(std::wstring(kProgId) + L"\\CLSID", nullptr, kClsidText);
    return ok ? S_OK : SELFREG_E_CLASS;
}

// Removes our class, and the ProgID only while it still names our class.
STDAPI DllUnregisterServer() {
    if (KeyValue(std::wstring(kProgId) + L"\\CLSID") == kClsidText)
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidText).c_str());
    return S_OK;
}
