// What is dropped on a window through OLE drag and drop: text from a browser
// or an editor, or files from a file manager, handed on to the window.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

namespace tesmora {

// Every path of a file drop, in the order the dropping program gave them.
std::vector<std::wstring> DroppedFiles(HDROP drop);

class TextDropTarget final : public IDropTarget {
  public:
    using TextHandler = std::function<void(const std::wstring& text)>;
    using FileHandler = std::function<void(const std::vector<std::wstring>& paths)>;

    // Made with one reference, which the caller releases after Revoke.
    TextDropTarget(TextHandler onText, FileHandler onFile);

    // Registers for drops on window (OLE must be initialised on the thread);
    // Revoke undoes it and stops the handlers being called.
    bool Register(HWND window);
    void Revoke();

    // The data a drop of this object would take: the files of a file drop
    // (CF_HDROP), else text (CF_UNICODETEXT, else CF_TEXT in the ANSI
    // code page). False when it holds neither.
    static bool Accepts(IDataObject* data);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at,
                                   DWORD* effect) override;

  private:
    ~TextDropTarget() = default;
    static DWORD Effect(bool accepted, DWORD allowed);

    LONG refs_ = 1;
    HWND window_ = nullptr;
    bool accepted_ = false;
    TextHandler onText_;
    FileHandler onFile_;
};

}  // namespace tesmora
