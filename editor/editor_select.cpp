// Selection commands. The remembered selection is kept in memory for the run and survives reloads and saves;
// rows are matched to it by tool name.
#include "editor/editor_select.h"

#include <commctrl.h>

#include "config/wildcard.h"
#include "core/plain_text.h"
#include "editor/editor_config.h"
#include "editor/editor_dialog.h"
#include "editor/editor_prompts.h"
#include "editor/editor_tools.h"

namespace {

std::string g_remembered;

HWND INT_List(HWND hDlg) {
    return hDlg != nullptr ? GetDlgItem(hDlg, kEdToolList) : nullptr;
}

// The tool name of a row that counts, empty otherwise.
std::string INT_RowTool(HWND list, int32_t row) {
    const int32_t index = UI_ToolView_ItemToolIndex(list, row);
    return index >= 1 && index <= Tool_TableUpperBound() ? Tool_Name(index) : std::string();
}

bool INT_IsSelected(HWND list, int32_t row) {
    return (ListView_GetItemState(list, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

int32_t INT_Rows(HWND list) {
    return static_cast<int32_t>(ListView_GetItemCount(list));
}

}  // namespace

void UI_ToolView_SetSelected(HWND list, int32_t row, bool selected) {
    if (list != nullptr) {
        ListView_SetItemState(list, row, selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
}

void UI_ToolView_InvertSelection(HWND hDlg) {
    HWND list = INT_List(hDlg);
    if (list == nullptr) {
        return;
    }
    for (int32_t row = 0; row < INT_Rows(list); ++row) {
        UI_ToolView_SetSelected(list, row, !INT_IsSelected(list, row));
    }
}

void UI_ToolView_ApplyPattern(HWND hDlg, int32_t action, const std::wstring& pattern) {
    HWND list = INT_List(hDlg);
    const std::string p = plain::WideToAnsi(plain::Trim(pattern));
    if (list == nullptr || (action != 1 && action != 2) || p.empty()) {
        return;
    }
    for (int32_t row = 0; row < INT_Rows(list); ++row) {
        const std::string name = INT_RowTool(list, row);
        if (!name.empty() && UTL_WildcardMatch(p, name) != 0) {
            UI_ToolView_SetSelected(list, row, action == 1);
        }
    }
}

void UI_ToolView_SelectByPattern(HWND hDlg) {
    if (INT_List(hDlg) == nullptr) {
        return;
    }
    std::wstring pattern = L"*";
    const int32_t action = UI_PatternBox(hDlg, pattern);
    UI_ToolView_ApplyPattern(hDlg, action, pattern);
}

void UI_ToolView_RememberSelection(HWND hDlg) {
    HWND list = INT_List(hDlg);
    if (list == nullptr) {
        return;
    }
    g_remembered.clear();
    for (int32_t row = 0; row < INT_Rows(list); ++row) {
        const std::string name = INT_RowTool(list, row);
        if (INT_IsSelected(list, row) && !name.empty()) {
            g_remembered += name + "\r\n";
        }
    }
}

bool UI_IsRememberedTool(const std::string& name) {
    if (name.empty() || g_remembered.empty()) {
        return false;
    }
    return ("\r\n" + g_remembered).find("\r\n" + name + "\r\n") != std::string::npos;
}

void UI_ToolView_RestoreSelection(HWND hDlg, int32_t add) {
    HWND list = INT_List(hDlg);
    if (list == nullptr || g_remembered.empty()) {
        return;
    }
    for (int32_t row = 0; row < INT_Rows(list); ++row) {
        if (add == 0) {
            UI_ToolView_SetSelected(list, row, false);
        }
        if (UI_IsRememberedTool(INT_RowTool(list, row))) {
            UI_ToolView_SetSelected(list, row, true);
        }
    }
}

std::string UI_RememberedSelection() {
    return g_remembered;
}
