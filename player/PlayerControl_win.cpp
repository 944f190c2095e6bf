#include <olectl.h>

#include <atomic>
#include <string>

#include "platform/Win32Text.h"
#include "player/PlayerControl.h"
#include "player/PlayerPresence.h"
#include "wingui/Win32Sizes.h"
#include "wingui/WindowClass.h"

namespace tesmora {

namespace {

constexpr wchar_t kSiteClassName[] = L"TesmoraPlayerSite";

// A plain window class for the site: nothing of ours paints or handles
// anything there, and a class of our own keeps the skin engine, which takes
// over the standard controls by class name, away from it.
bool RegisterSiteClass() {
    return RegisterWindowClass(kSiteClassName, DefWindowProcW, nullptr, nullptr);
}

}  // namespace

// The container side of the control: client site, in-place site, frame and
// ambient properties, all on one object, because the control needs nothing
// of a real document or frame. The window is the hidden site window; the
// frame reports the same one, which is enough for a control that never
// shows UI of its own. The site holds no reference back to the PlayerControl.
class PlayerSite final : public IOleClientSite,
                         public IOleInPlaceSite,
                         public IOleInPlaceFrame,
                         public IDispatch {
  public:
    explicit PlayerSite(HWND window) : window_(window) {}
    PlayerSite(const PlayerSite&) = delete;
    PlayerSite& operator=(const PlayerSite&) = delete;

    // The host is letting go: the window is about to be destroyed, and a
    // control that keeps its site a little longer must not get it any more.
    void Detach() { window_ = nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
            *out = static_cast<IOleInPlaceFrame*>(this);
        } else if (iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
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

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (for the in-place site and the frame alike)
    STDMETHODIMP GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = window_;
        return window_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return window_ ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                  LPRECT position, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !document || !position || !clip || !info) return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *document = nullptr;  // the frame is the document window too
        RECT r{};
        if (window_) GetClientRect(window_, &r);
        *position = r;
        *clip = r;
        info->fMDIApp = FALSE;
        info->hwndFrame = window_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow: no toolbars or borders to give.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame: no menus to merge, no status bar.
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: the ambient properties a control asks its container for. It
    // runs in user mode (not in a designer), without hatching or handles.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
        switch (id) {
            case DISPID_AMBIENT_USERMODE:
                V_VT(result) = VT_BOOL;
                V_BOOL(result) = VARIANT_TRUE;
                return S_OK;
            case DISPID_AMBIENT_UIDEAD:
            case DISPID_AMBIENT_SHOWHATCHING:
            case DISPID_AMBIENT_SHOWGRABHANDLES:
            case DISPID_AMBIENT_MESSAGEREFLECT:
                V_VT(result) = VT_BOOL;
                V_BOOL(result) = VARIANT_FALSE;
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    ~PlayerSite() = default;

    std::atomic<ULONG> refs_{1};
    HWND window_;
};

PlayerControl::PlayerControl(HWND parent) : parent_(parent) {}

PlayerControl::~PlayerControl() { Release(); }

HRESULT PlayerControl::Create(const wchar_t* progId) {
    Release();
    // The control lives in the apartment the program's start-up initialised
    // for its user-interface thread (OleInitialize in wWinMain); it neither
    // starts nor ends OLE itself, which would pull it from under the shell and
    // everything else on the thread. Without an apartment the creation fails.
    CLSID clsid;
    HRESULT hr = progId ? CLSIDFromProgID(progId, &clsid) : E_INVALIDARG;
    ComPtr<IUnknown> object;
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(object.Put()));
    }
    if (SUCCEEDED(hr)) hr = object.As(&dispatch_);
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    // An OLE object gets its site; one that is no OLE object, or refuses
    // parts of the hosting, is still driven through its automation interface.
    if (SUCCEEDED(object.As(&ole_))) HostOleObject();
    return S_OK;
}

HRESULT PlayerControl::HostOleObject() {
    DWORD misc = 0;
    if (FAILED(ole_->GetMiscStatus(DVASPECT_CONTENT, &misc))) misc = 0;

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (parent_ && RegisterSiteClass()) {
        // Hidden from the start: the control is never shown to the user.
        siteWindow_ = CreateWindowExW(0, kSiteClassName, L"qvod", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                      16, 16, parent_, nullptr, instance, nullptr);
    }
    site_ = ComPtr<PlayerSite>::Adopt(new PlayerSite(siteWindow_));

    // Some controls want their site before they are initialised, most after.
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst) ole_->SetClientSite(site_.Get());
    ComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(ole_.As(&persist))) persist->InitNew();
    if (!siteFirst) ole_->SetClientSite(site_.Get());
    ole_->SetHostNames(L"Tesmora", L"qvod");

    if (!siteWindow_ || (misc & OLEMISC_INVISIBLEATRUNTIME)) return S_OK;
    RECT r{};
    GetClientRect(siteWindow_, &r);
    return ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.Get(), 0, siteWindow_, &r);
}

void PlayerControl::Release() {
    // Deactivate and close while the site window still exists, then cut the
    // control off from its site, and only then drop our references.
    if (ole_) {
        ComPtr<IOleInPlaceObject> inPlace;
        if (SUCCEEDED(ole_.As(&inPlace))) inPlace->InPlaceDeactivate();
        ole_->Close(OLECLOSE_NOSAVE);
        ole_->SetClientSite(nullptr);
    }
    dispatch_.Reset();
    ole_.Reset();
    if (site_) {
        site_->Detach();
        site_.Reset();
    }
    // The parent's destruction takes its children with it; a window already
    // gone is not touched.
    if (siteWindow_ && IsWindow(siteWindow_)) DestroyWindow(siteWindow_);
    siteWindow_ = nullptr;
}

HRESULT PlayerControl::SetVisible(bool visible) {
    if (!dispatch_) return OLE_E_BLANK;
    if (siteWindow_) ShowWindow(siteWindow_, visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
}

HRESULT PlayerControl::Invoke(const wchar_t* member, WORD flags, VARIANT* args, UINT argCount,
                              VARIANT* result) {
    if (!dispatch_) return OLE_E_BLANK;
    // A reference of the call's own for the whole call: a control may
    // dispatch window messages inside a call, and a close handled there
    // releases the control, which must not go from under its own call.
    const ComPtr<IDispatch> control = ComPtr<IDispatch>::Share(dispatch_.Get());
    LPOLESTR name = const_cast<LPOLESTR>(member);
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = control->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, nullptr, argCount, 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO exception{};
    UINT argError = 0;
    hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception,
                         &argError);
    if (hr == DISP_E_EXCEPTION) {
        // Nobody reads the control's error text; it is only freed.
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    return hr;
}

HRESULT PlayerControl::Call(const wchar_t* member) {
    Variant ignored;
    return Invoke(member, DISPATCH_METHOD, nullptr, 0, ignored.Get());
}

HRESULT PlayerControl::Put(const wchar_t* member, const VARIANT& value) {
    VARIANT arg = value;  // a shallow copy: Invoke does not take ownership
    return Invoke(member, DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
}

HRESULT PlayerControl::PutBool(const wchar_t* member, bool value) {
    Variant v;
    V_VT(v.Get()) = VT_BOOL;
    V_BOOL(v.Get()) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return Put(member, *v.Get());
}

HRESULT PlayerControl::PutText(const wchar_t* member, std::string_view utf8) {
    const std::wstring wide = Utf8ToWide(utf8);
    Variant v;
    V_BSTR(v.Get()) = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    if (!V_BSTR(v.Get())) return E_OUTOFMEMORY;
    V_VT(v.Get()) = VT_BSTR;
    return Put(member, *v.Get());
}

HRESULT PlayerControl::Get(const wchar_t* member, Variant* result) {
    return Invoke(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, nullptr, 0, result->Put());
}

PlayerReading PlayerControl::GetNumber(const wchar_t* member) {
    Variant value;
    if (FAILED(Get(member, &value))) return std::nullopt;
    Variant number;
    if (FAILED(VariantChangeType(number.Get(), value.Get(), 0, VT_R8))) return std::nullopt;
    return V_R8(number.Get());
}

bool CheckPlayerPresence(PlayerControl& control, HWND owner, const wchar_t* progId) {
    HRESULT hr = control.Create(progId);
    if (SUCCEEDED(hr)) hr = control.SetVisible(false);
    if (SUCCEEDED(hr)) return true;
    MessageBoxW(owner, Utf8ToWide(kPlayerMissingMessage).c_str(),
                Utf8ToWide(kPlayerMissingTitle).c_str(), MB_OK | MB_ICONERROR);
    control.Release();
    return false;
}

}  // namespace tesmora
