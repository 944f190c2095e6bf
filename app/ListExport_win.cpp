#include "app/ListExport_win.h"

#include <algorithm>
#include <string>

#include "list/LinkExport.h"
#include "platform/SaveFile.h"
#include "platform/Win32Text.h"
#include "platform/clsCommonDialog.h"

namespace tesmora {

void CopySelectedAddress(HWND owner, const ListView1& list) {
    const int row = list.SelectedRow();
    if (row < 0) return;
    const std::wstring text = Utf8ToWide(list.Model().Address(static_cast<std::size_t>(row)));
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        if (void* p = GlobalLock(mem)) {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(p));
            GlobalUnlock(mem);
            if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
    MessageBoxW(owner, L"复制成功！", L"Tesmora", MB_OK | MB_ICONINFORMATION);
}

void ExportList(const HWND& owner, const ListView1& list) {
    if (list.Model().Empty()) {
        MessageBoxW(owner, L"列表是空的，没有可导出的链接。", L"Tesmora",
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    const ExportRows offered = ChooseExportRows(list.Model());
    const std::string path = PickSaveFile(
        "文本文件(*.txt)|*.txt", ExportDialogTitle(offered, CountExportRows(list.Model(), offered)),
        "txt", "qvod链接.txt", owner);
    if (path.empty() || !owner) return;
    // The smart-import window stays usable while the dialog is open and may
    // have filled the list anew: the rule is applied to the rows there now.
    const ExportRows rows = ChooseExportRows(list.Model());
    ExportCounts counts;
    std::string error, kept;
    if (!SaveLinkFile(list.Model(), rows, path, counts, error, kept)) {
        // The system gave up half-way through replacing the old file: the
        // rows are safe under another name, which the user must be told.
        const std::string text = kept.empty()
                                     ? "导出失败，文件没有写入：\n" + path + "\n\n" + error
                                     : "导出没有完成：原来的文件已被移走，导出的链接没能存为\n" +
                                           path + "\n它们保存在\n" + kept + "\n\n" + error;
        MessageBoxW(owner, Utf8ToWide(text).c_str(), L"Tesmora", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (counts.written == 0) {
        // Every chosen row was one that would not read back as itself.
        MessageBoxW(owner,
                    Utf8ToWide("没有可导出的链接，文件没有写入：\n" + path + "\n\n要导出的" +
                               std::to_string(counts.leftOut) +
                               "行都没有导出：其地址含有换行，或名称不是地址的第三段，读回时不会"
                               "是同一行。")
                        .c_str(),
                    L"Tesmora", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string done = "已导出" + std::to_string(counts.written) + "个链接到\n" + path;
    if (counts.leftOut)
        done += "\n\n另有" + std::to_string(counts.leftOut) +
                "行没有导出：其地址含有换行，或名称不是地址的第三段，读回时不会是同一行。";
    MessageBoxW(owner, Utf8ToWide(done).c_str(), L"Tesmora", MB_OK | MB_ICONINFORMATION);
}

}  // namespace tesmora
