/*
 * Receives OLE drags over one window and passes what is dropped to one of two handlers, for file
 * paths or for text. DragEnter judges the data once and DragOver repeats that answer until
 * DragLeave or Drop clears it. Drop fetches the data anew and copies it before calling a handler.
 * The object counts its own references and deletes itself when the last one goes.
 */
#include "wingui/TextDropTarget.h"

#include <shellapi.h>

#include <utility>

#include "platform/Clipboard_win.h"
#include "platform/Win32Text.h"

namespace tesmora {

namespace {

FORMATETC Format(CLIPFORMAT format) {
    // Index -1 asks for the whole content; a global memory block is the only medium Drop reads.
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool Has(IDataObject* data, CLIPFORMAT format) {
    FORMATETC f = Format(format);
    return data && data->QueryGetData(&f) == S_OK;
}

}  // namespace

std::vector<std::wstring> DroppedFiles(HDROP drop) {
    std::vector<std::wstring> paths;
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT len = DragQueryFileW(drop, i, nullptr, 0);
        if (len == 0) continue;
        std::wstring path(len, L'\0');
        // The length leaves out the terminating null, so the buffer size is len + 1; the null
        // lands on the string's own terminator. A path that comes back with another length is left
        // out.
        if (DragQueryFileW(drop, i, path.data(), len + 1) == len) paths.push_back(std::move(path));
    }
    return paths;
}

TextDropTarget::TextDropTarget(TextHandler onText, FileHandler onFile)
    : onText_(std::move(onText)), onFile_(std::move(onFile)) {}

bool TextDropTarget::Register(HWND window) {
    if (window_) return false;
    if (FAILED(RegisterDragDrop(window, this))) return false;
    window_ = window;
    return true;
}

void TextDropTarget::Revoke() {
    // OLE holds a reference of its own while the window is registered and gives it up here; the
    // caller's reference must keep the object alive for the lines below.
    if (window_) RevokeDragDrop(window_);
    window_ = nullptr;
    onText_ = nullptr;
    onFile_ = nullptr;
}

bool TextDropTarget::Accepts(IDataObject* data) {
    return Has(data, CF_HDROP) || Has(data, CF_UNICODETEXT) || Has(data, CF_TEXT);
}

HRESULT TextDropTarget::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG TextDropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG TextDropTarget::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    // The count comes from the local, as the member is gone after the delete.
    return static_cast<ULONG>(left);
}

// With copy and move allowed the answer is copy, with only link it is link, and with only move it
// is 0, which is DROPEFFECT_NONE.
DWORD TextDropTarget::Effect(bool accepted, DWORD allowed) {
    if (!accepted) return DROPEFFECT_NONE;
    // The source keeps its text or file: a copy, when the source allows one.
    return (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : (allowed & DROPEFFECT_LINK);
}

HRESULT TextDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    accepted_ = Accepts(data);
    // On entry *effect holds what the source allows; on return, what this target would do.
    if (effect) *effect = Effect(accepted_, *effect);
    return S_OK;
}

HRESULT TextDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    // OLE does not pass the data object here, so the answer kept by DragEnter is used.
    if (effect) *effect = Effect(accepted_, *effect);
    return S_OK;
}

HRESULT TextDropTarget::DragLeave() {
    accepted_ = false;
    return S_OK;
}

HRESULT TextDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    accepted_ = false;
    // Read before the next line overwrites it; the early returns below then report that nothing
    // was taken.
    const DWORD allowed = effect ? *effect : DROPEFFECT_COPY;
    if (effect) *effect = DROPEFFECT_NONE;
    if (!data) return E_INVALIDARG;
    // The data is taken out and released before the handler runs.
    std::vector<std::wstring> files;
    std::wstring text;
    bool haveFile = false, haveText = false;
    // The order is the preference, and the first usable format ends the loop. An empty file list
    // lets text have its turn, whereas empty text still counts as found.
    for (CLIPFORMAT format :
         {CLIPFORMAT(CF_HDROP), CLIPFORMAT(CF_UNICODETEXT), CLIPFORMAT(CF_TEXT)}) {
        FORMATETC f = Format(format);
        STGMEDIUM medium{};
        if (data->GetData(&f, &medium) != S_OK) continue;
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
            if (format == CF_HDROP) {
                files = DroppedFiles(static_cast<HDROP>(medium.hGlobal));
                haveFile = !files.empty();
            } else {
                text = Utf8ToWide(GlobalBlockText(medium.hGlobal, format == CF_UNICODETEXT));
                haveText = true;
            }
        }
        // Frees the block for each successful GetData, even one of an unexpected medium; the paths
        // or text are already copies.
        ReleaseStgMedium(&medium);
        if (haveFile || haveText) break;
    }
    if (!haveFile && !haveText) return S_OK;
    if (effect) *effect = Effect(true, allowed);
    // Kept alive for the handler, which may revoke this target. No exception
    // crosses the COM boundary.
    AddRef();
    HRESULT result = S_OK;
    try {
        // Either handler may be empty; the drop then still succeeds, with no call made.
        if (haveFile && onFile_)
            onFile_(files);
        else if (haveText && onText_)
            onText_(text);
    } catch (...) {
        result = E_UNEXPECTED;
    }
    Release();
    return result;
}

}  // namespace tesmora
