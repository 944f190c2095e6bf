// PlayerControl: the host of the Qvod player's ActiveX control (Win32 only).
//
// The control is an outside product whose type library we do not build in:
// it is created by ProgID at run time and every member is reached by name at
// call time through IDispatch. It gets a hidden site in the main window: a
// client site, and in-place activation in a hidden child window when the
// control is an OLE object that wants to be active; a plain automation object
// is used as it is.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ole2.h>

#include <cstdint>
#include <string_view>

#include "player/BatchRun.h"
#include "wingui/WinHandles.h"

namespace tesmora {

inline constexpr wchar_t kPlayerProgId[] = L"QvodInsert.QvodCtrl";

class PlayerSite;

class PlayerControl {
  public:
    // parent: the window to host in (the main window); may be null for a
    // plain automation object, which needs no site window.
    explicit PlayerControl(HWND parent);
    ~PlayerControl();
    PlayerControl(const PlayerControl&) = delete;
    PlayerControl& operator=(const PlayerControl&) = delete;

    // Creates the control (replacing any held one) and hosts it hidden, in
    // the calling thread's apartment, which the caller has initialised
    // (OleInitialize). Fails, holding nothing, when the ProgID is unknown, the
    // object cannot be created (no apartment, for one) or it has no
    // automation interface.
    HRESULT Create(const wchar_t* progId = kPlayerProgId);
    // Releases the control and its site; every later call fails until the
    // next Create. The main window calls it on unload, while its window still
    // exists.
    void Release();
    bool Exists() const { return static_cast<bool>(dispatch_); }

    // The host's Visible property: shows or hides the control's site window.
    HRESULT SetVisible(bool visible);
    // The hidden child window the control is sited in; null for a control
    // without a site window.
    HWND SiteWindow() const { return siteWindow_; }

    // Members by name. Put passes the value as the named argument
    // DISPID_PROPERTYPUT; reads are property gets that also accept a method.
    HRESULT Call(const wchar_t* member);
    HRESULT Put(const wchar_t* member, const VARIANT& value);
    HRESULT PutBool(const wchar_t* member, bool value);
    HRESULT PutText(const wchar_t* member, std::string_view utf8);
    HRESULT Get(const wchar_t* member, Variant* result);
    // A read converted to a real number; nothing when the call failed or the
    // value is no number.
    PlayerReading GetNumber(const wchar_t* member);
    // ReadingToInt32 of GetNumber: failures count as 0.
    std::int32_t GetInt32(const wchar_t* member) { return ReadingToInt32(GetNumber(member)); }

  private:
    HRESULT Invoke(const wchar_t* member, WORD flags, VARIANT* args, UINT argCount,
                   VARIANT* result);
    HRESULT HostOleObject();

    HWND parent_;
    HWND siteWindow_ = nullptr;
    ComPtr<PlayerSite> site_;
    ComPtr<IOleObject> ole_;  // when the control is an OLE object
    ComPtr<IDispatch> dispatch_;
};

// The batch run's player: the members of the Qvod control on a PlayerControl.
// It follows the control, so calls made after the main window released it
// simply fail and reads give nothing.
class PlayerControlPort final : public BatchPlayer {
  public:
    explicit PlayerControlPort(PlayerControl& control) : control_(control) {}
    void Stop() override { control_.Call(L"Stop"); }
    void SetMute(bool mute) override { control_.PutBool(L"Mute", mute); }
    void SetQvodAdUrl(const std::string& url) override { control_.PutText(L"QvodAdUrl", url); }
    void SetUrl(const std::string& url) override { control_.PutText(L"Url", url); }
    void Play() override { control_.Call(L"play"); }
    PlayerReading Downrate() override { return control_.GetNumber(L"Downrate"); }
    PlayerReading PlayState() override { return control_.GetNumber(L"PlayState"); }

  private:
    PlayerControl& control_;
};

// The start-up check that the player is installed: creates the control on
// its parent window and hides it. On success returns true and the control
// stays. On failure shows "您可能没有安装Qvod播放器。..." (error icon, OK,
// title "提示") owned by owner, releases the control once the box is closed,
// and returns false; opening the vendor page (ShellOpen of
// PlayerDownloadPage, PlayerPresence.h) and unloading the main window are then
// the caller's, in that order.
bool CheckPlayerPresence(PlayerControl& control, HWND owner, const wchar_t* progId = kPlayerProgId);

}  // namespace tesmora
