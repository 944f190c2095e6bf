// The list's rows leaving the program: 复制该网址 (the selected row's
// address to the clipboard) and 导出列表 (the rows, in the list's order, to a
// link file), each with its boxes, owned by the main window.
#pragma once

#include <windows.h>

#include "app/ListView1.h"

namespace tesmora {

void CopySelectedAddress(HWND owner, const ListView1& list);
// owner is read again after the file dialog: a window destroyed meanwhile
// (its handle set to null by its object) gets no box.
void ExportList(const HWND& owner, const ListView1& list);

}  // namespace tesmora
