// The main window's menu and control identifiers, also used by the tests.
#pragma once

#include <windows.h>

namespace tesmora {

// Menu and control identifiers, also used by the tests.
enum MainCommand : UINT {
    IDM_OPEN = 101,      // opeen: 打开...
    IDM_SMART_IMPORT,    // menu智能导入
    IDM_EXIT,            // menu退出
    IDM_ABOUT,           // menu关于
    IDM_HOME,            // menuHome
    IDM_TICK_ALL,        // menu全选
    IDM_TICK_NONE,       // menu全不选
    IDM_INVERT,          // menu反选
    IDM_COPY_ADDRESS,    // menu复制网址
    IDM_ABOUT_POPUP,     // menu关于本软件
    IDC_COMMAND2 = 201,  // the Download button
    IDC_PICTURE1,
    IDC_LBLRESULT,
    IDT_TIMERQVOD = 301,
    IDT_CLIPBOARD_RETRY = 302,   // the watch's next try at a clipboard another program held
    IDT_KEPT = 303,              // the kept list's look now and then at its file
    IDM_EXPORT_LIST = 121,       // 导出列表...
    IDM_TICK_FAILED = 122,       // 只选失败项
    IDM_PASTE_LINKS = 123,       // 粘贴链接, in the File menu and the popup
    IDM_WATCH_CLIPBOARD = 124,   // 监视剪贴板
    IDM_REMOVE_SELECTED = 125,   // 删除所选, and Del in the list
    IDM_REMOVE_SUCCEEDED = 126,  // 清除成功项
    IDM_CLEAR_LIST = 127,        // 清空列表
    IDM_UNDO = 128,              // 撤销, and Ctrl+Z
    // The list's order: moves of the selected rows and the 排序 submenu.
    IDM_MOVE_TOP = 140,     // 移到最前, Alt+Home
    IDM_MOVE_BOTTOM = 141,  // 移到最后, Alt+End
    IDM_MOVE_UP = 142,      // Alt+Up in the list
    IDM_MOVE_DOWN = 143,    // Alt+Down in the list
    IDM_SORT_NAME = 144,  // 按名称 (then 按地址, 按状态, 按大小: one a column, in order)
    IDM_SORT_ADDRESS = 145,
    IDM_SORT_STATUS = 146,
    IDM_SORT_SIZE = 147,
    // Choosing rows: the 选择链接 window, the record of links taken before.
    IDM_SELECT = 150,             // 选择..., and Ctrl+F: the 选择链接 window
    IDM_TICK_NEW = 151,           // 只选新链接
    IDM_REMOVE_DUPLICATES = 152,  // 删除重复项
    IDM_CLEAR_TAKEN = 153,        // 清除下载记录, in the File menu
};

}  // namespace tesmora
