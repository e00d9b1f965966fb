// The tool list. Rows carry only their table index; every text is derived from the tool table, so a fill
// rebuilds the rows completely and a toggle rewrites just the cells that change.
#include "editor/editor_tools.h"

#include <algorithm>

#include "core/text_encoding.h"
#include "editor/editor_catalog.h"
#include "editor/editor_config.h"
#include "editor/editor_dialog.h"
#include "shell/theme.h"

namespace {

constexpr COLORREF kDisabledText = RGB(82, 82, 82);
constexpr COLORREF kDisabledBack = RGB(245, 245, 245);
constexpr COLORREF kAskUserBack = RGB(255, 250, 235);
// The dark theme keeps its own list background: Disabled rows only dim their text, AskUser rows turn amber.
constexpr COLORREF kDarkDisabledText = RGB(140, 140, 140);
constexpr COLORREF kDarkAskUserBack = RGB(48, 40, 16);
constexpr int32_t kHeaderMaxChars = 259;
constexpr int32_t kMinFitWidth = 600;

struct ColumnDef {
    const wchar_t* header;
    int32_t width;
};
constexpr ColumnDef kColumns[] = {{L"State", 90},     {L"Tool", 420}, {L"Group", 120},
                                  {L"Essential", 70}, {L"Known", 60}, {L"Description", 360}};

struct ToolViewState {
    bool columnsReady = false;
    HIMAGELIST images = nullptr;
};
ToolViewState g_view;

HWND INT_List(HWND hDlg) {
    return hDlg != nullptr ? GetDlgItem(hDlg, kEdToolList) : nullptr;
}

std::wstring INT_Cell(int32_t index, int32_t column) {
    const int32_t code = Tool_State(index);
    const std::string name = Tool_Name(index);
    switch (column) {
        case 0:
            return ToolState_Name(code);
        case 1:
            return HTP_Utf8ToWide(name);
        case 2:
            return HTP_Utf8ToWide(Tool_GroupOfName(name));
        case 3:
            return ToolState_IsEssential(code) ? L"Yes" : L"No";
        case 4:
            return Tool_Known(index) != 0 ? L"Yes" : L"No";
        default: {
            const std::string description = Tool_CatalogDescription(name);
            return description.empty() ? L"Not documented yet." : HTP_Utf8ToWide(description);
        }
    }
}

template <typename Change>
bool INT_ForEachSelected(HWND hDlg, Change change) {
    HWND list = INT_List(hDlg);
    if (list == nullptr) {
        return false;
    }
    bool any = false;
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
        any = true;
        const int32_t index = UI_ToolView_ItemToolIndex(list, row);
        if (index >= 1 && index <= Tool_Count()) {
            Tool_SetState(index, change(Tool_State(index)));
            UI_ToolView_RefreshRow(list, row, index);
        }
    }
    return any;
}

}  // namespace

std::string Tool_GroupOfName(const std::string& name) {
    const size_t p = name.find("::");
    return p == std::string::npos || p == 0 ? std::string("CoreTools") : name.substr(0, p);
}

int32_t ToolState_ImageIndex(int32_t code) {
    switch (ToolState_Base(code)) {
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return 1;
    }
}

void UI_EnsureToolsListView(HWND hDlg) {
    if (hDlg == nullptr || INT_List(hDlg) != nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(hDlg, &client);
    CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 10,
                    142, std::max<int>(client.right - 140, 200), std::max<int>(client.bottom - 216, 120), hDlg,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEdToolList)), GetModuleHandleW(nullptr), nullptr);
}

HIMAGELIST UI_CreateStateImageList(int32_t cx, int32_t cy) {
    HIMAGELIST images = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 3, 0);
    if (images == nullptr) {
        return nullptr;
    }
    for (LPCWSTR id : {IDI_ERROR, IDI_INFORMATION, IDI_WARNING}) {
        HICON icon = LoadIconW(nullptr, id);
        if (icon != nullptr) {
            ImageList_AddIcon(images, icon);
        }
    }
    return images;
}

void UI_ToolView_AddColumn(HWND list, int32_t index, const wchar_t* text, int32_t width) {
    if (list == nullptr) {
        return;
    }
    std::wstring header = text != nullptr ? text : L"";
    header.resize(std::min<size_t>(header.size(), kHeaderMaxChars));
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = header.data();
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

void UI_ToolView_Init(HWND hDlg) {
    HWND list = INT_List(hDlg);
    if (g_view.columnsReady || list == nullptr) {
        return;
    }
    while (ListView_DeleteColumn(list, 0)) {
    }
    ListView_SetExtendedListViewStyle(list,
                                      LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    if (g_view.images == nullptr) {
        g_view.images = UI_CreateStateImageList(16, 16);
    }
    if (g_view.images != nullptr) {
        ListView_SetImageList(list, g_view.images, LVSIL_STATE);
    }
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kColumns)); ++i) {
        UI_ToolView_AddColumn(list, i, kColumns[i].header, kColumns[i].width);
    }
    g_view.columnsReady = true;
}

void UI_ToolView_Destroy() {
    if (g_view.images != nullptr) {
        ImageList_Destroy(g_view.images);
    }
    g_view = ToolViewState{};
}

void UI_ToolView_SetCellText(HWND list, int32_t row, int32_t column, const std::wstring& text) {
    if (list == nullptr) {
        return;
    }
    std::wstring cell = text.substr(0, kToolCellMaxChars);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = cell.data();
    SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void UI_ToolView_SetStateImage(HWND list, int32_t row, int32_t image) {
    if (list != nullptr) {
        ListView_SetItemState(list, row, INDEXTOSTATEIMAGEMASK(image), LVIS_STATEIMAGEMASK);
    }
}

int32_t UI_ToolView_ItemToolIndex(HWND list, int32_t row) {
    if (list == nullptr) {
        return 0;
    }
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
        return 0;
    }
    return static_cast<int32_t>(item.lParam);
}

void UI_ToolView_RefreshRow(HWND list, int32_t row, int32_t toolIndex) {
    if (list == nullptr) {
        return;
    }
    UI_ToolView_SetCellText(list, row, 0, INT_Cell(toolIndex, 0));
    UI_ToolView_SetCellText(list, row, 3, INT_Cell(toolIndex, 3));
    UI_ToolView_SetStateImage(list, row, ToolState_ImageIndex(Tool_State(toolIndex)));
}

void UI_ToolView_SelectFirst(HWND list) {
    if (list == nullptr || ListView_GetItemCount(list) <= 0) {
        return;
    }
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, 0, FALSE);
}

void UI_FillToolList(HWND hDlg) {
    HWND list = INT_List(hDlg);
    if (list == nullptr) {
        return;
    }
    UI_ToolView_Init(hDlg);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    int32_t row = 0;
    for (int32_t i = 1; i <= Tool_Count(); ++i) {
        if (Tool_IsEditorHidden(Tool_Name(i))) {
            continue;
        }
        std::wstring state = INT_Cell(i, 0);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        item.iItem = row;
        item.pszText = state.data();
        item.lParam = i;
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (at < 0) {
            continue;
        }
        for (int32_t column = 1; column < static_cast<int32_t>(std::size(kColumns)); ++column) {
            UI_ToolView_SetCellText(list, at, column, INT_Cell(i, column));
        }
        UI_ToolView_SetStateImage(list, at, ToolState_ImageIndex(Tool_State(i)));
        ++row;
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    if (Tool_Count() > 0) {
        UI_ToolView_SelectFirst(list);
    }
}

void UI_ToolView_FitColumns(HWND hDlg) {
    HWND list = INT_List(hDlg);
    if (!g_view.columnsReady || list == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(list, &client);
    const int w = std::max<int>(client.right, kMinFitWidth);
    const int state = w * 10 / 100;
    const int tool = w * 31 / 100;
    const int group = w * 16 / 100;
    const int essential = w * 10 / 100;
    const int known = w * 7 / 100;
    const int description = std::max(w - (group + known + tool + 2 * state), 10);
    const int widths[] = {state, tool, group, essential, known, description};
    for (int i = 0; i < 6; ++i) {
        ListView_SetColumnWidth(list, i, widths[i]);
    }
}

LRESULT UI_ToolView_CustomDraw(NMLVCUSTOMDRAW* draw) {
    if (draw == nullptr) {
        return CDRF_DODEFAULT;
    }
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        return CDRF_NOTIFYITEMDRAW;
    }
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && (draw->nmcd.uItemState & CDIS_SELECTED) == 0) {
        const int32_t index = static_cast<int32_t>(draw->nmcd.lItemlParam);
        if (index >= 1 && index <= Tool_Count()) {
            const int32_t base = ToolState_Base(Tool_State(index));
            const bool dark = INT_Theme_IsLcars() != 0;
            if (base == 0) {
                draw->clrText = dark ? kDarkDisabledText : kDisabledText;
                if (!dark) {
                    draw->clrTextBk = kDisabledBack;
                }
            } else if (base == 2) {
                draw->clrTextBk = dark ? kDarkAskUserBack : kAskUserBack;
            }
        }
    }
    return CDRF_DODEFAULT;
}

void UI_ToggleSelectedState(HWND hDlg) {
    const bool any = INT_ForEachSelected(hDlg, [](int32_t code) {
        const int32_t base = ToolState_Base(code);
        return ToolState_Compose(base + 1 < 3 ? base + 1 : 0, ToolState_IsEssential(code));
    });
    if (any) {
        UI_SetStatus(hDlg, Tool_StateSnapshot(L"Editing"));
    }
}

void UI_ToggleSelectedEssential(HWND hDlg) {
    const bool any = INT_ForEachSelected(hDlg, [](int32_t code) {
        return ToolState_Compose(ToolState_Base(code), ToolState_IsEssential(code) == 0 ? 1 : 0);
    });
    if (any) {
        UI_SetStatus(hDlg, Tool_StateSnapshot(L"Essential toggled"));
    }
}
