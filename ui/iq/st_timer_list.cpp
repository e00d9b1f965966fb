// The stored-timer list view of the IQTools page.
//
// Filling the list only reads the timer store. An index entry whose record has gone, a record that does not load
// and a record the store rejects each get a row whose status says what is wrong, under the timer's own id, so
// that the user sees them and can delete them with the list's Delete command; nothing is removed behind the
// user's back, where a store that was only briefly unreadable would lose its timers.
//
// State: INT_ST_CurrentTimerId, window thread of the page.
#include "ui/iq/st_timer_list.h"

#include <commctrl.h>

#include <cmath>
#include <cstdlib>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "tools/registry/tool_io_args.h"
#include "ui/iq/st_page.h"

std::string INT_ST_CurrentTimerId;

namespace {

constexpr size_t kMaxTitleChars = 128;
constexpr size_t kMaxCellChars = 2048;
constexpr int32_t kMinColumnWidth = 40;
constexpr char kNoTimers[] = "<no timers>";
constexpr char kMissingRecord[] = "BROKEN: no stored record";
constexpr char kUnreadableRecord[] = "BROKEN: record does not load";
constexpr char kInvalidRecord[] = "BROKEN: invalid record (no prompt or schedule)";

struct Column {
    const char* title;
    int32_t width;
};
constexpr Column kColumns[] = {{"ID", 84},      {"Name", 230}, {"Next Run", 176},
                               {"Enabled", 70}, {"Runs", 60},  {"Status", 220}};

// The text cut to at most `units` UTF-16 units, never inside a surrogate pair.
std::wstring INT_Limited(const std::string& text, size_t units) {
    std::wstring wide = INT_ST_ToDisplayText(text);
    if (wide.size() > units) {
        wide.resize(IS_HIGH_SURROGATE(wide[units - 1]) ? units - 1 : units);
    }
    return wide;
}

std::string INT_TextAt(int32_t record, const char* path) {
    return plain::Trim(W_JSON_GetStringByPathUtf8(record, path));
}

std::string INT_RunCount(int32_t record) {
    const std::string text = plain::Trim(W_JSON_GetNumberByPathUtf8(record, "run_count"));
    return std::to_string(text.empty() ? 0LL : std::llround(std::strtod(text.c_str(), nullptr)));
}

// One row of a record; `status` replaces the record's own status when given.
int32_t INT_AddRecordRow(HWND list, int32_t record, const std::string& status) {
    const int32_t row = INT_ST_AddListRow(list, INT_TextAt(record, "id"));
    if (row < 0) {
        return row;
    }
    INT_ST_SetListCell(list, row, 1, INT_TextAt(record, "timer_name"));
    INT_ST_SetListCell(list, row, 2, INT_TextAt(record, "next_run"));
    INT_ST_SetListCell(list, row, 3, INT_IO_ReadJsonBoolByPath(record, "enabled", 1) != 0 ? "Yes" : "No");
    INT_ST_SetListCell(list, row, 4, INT_RunCount(record));
    INT_ST_SetListCell(list, row, 5, status.empty() ? INT_TextAt(record, "status") : status);
    return row;
}

int32_t INT_AddBrokenRow(HWND list, const std::string& id, const char* status) {
    const int32_t row = INT_ST_AddListRow(list, plain::Trim(id));
    INT_ST_SetListCell(list, row, 5, status);
    return row;
}

// The row of one indexed timer, marked when its entry is broken; -1 when no row could be added.
int32_t INT_AddTimerRow(HWND list, const std::string& id) {
    if (TT_TimerExists(id) == 0) {
        return INT_AddBrokenRow(list, id, kMissingRecord);
    }
    int32_t record = 0;
    int32_t persistent = 0;
    std::string text;
    if (TT_LoadTimer(id, record, persistent, text) == 0) {
        return INT_AddBrokenRow(list, id, kUnreadableRecord);
    }
    const JsonDoc owned(record);
    const bool valid = TT_ValidateTimerRecord(id, record) != 0;  // also gives a record without an id the index's
    return INT_AddRecordRow(list, record, valid ? std::string() : kInvalidRecord);
}

void INT_SelectRow(HWND list, int32_t row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// --- primitives

void INT_ST_AddListColumn(HWND list, int32_t index, const std::string& title, int32_t width) {
    std::wstring text = INT_Limited(title, kMaxTitleChars - 1);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width < kMinColumnWidth ? kMinColumnWidth : width;
    column.pszText = text.data();
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

int32_t INT_ST_AddListRow(HWND list, const std::string& text) {
    if (list == nullptr) {
        return -1;
    }
    std::wstring cell = INT_Limited(text, kMaxCellChars - 1);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = cell.data();
    return static_cast<int32_t>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void INT_ST_SetListCell(HWND list, int32_t row, int32_t column, const std::string& text) {
    if (list == nullptr || row < 0 || column < 0) {
        return;
    }
    std::wstring cell = INT_Limited(text, kMaxCellChars - 1);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = cell.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string INT_ST_GetListCell(HWND list, int32_t row, int32_t column) {
    if (list == nullptr || row < 0 || column < 0) {
        return std::string();
    }
    std::wstring buffer(kMaxCellChars, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT got = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return plain::Utf8Replacing(buffer);
}

// --- the page's list

void INT_ST_InitTimerListView(HWND window) {
    const HWND list = GetDlgItem(window, IDC_ST_TIMERLIST);
    if (list == nullptr) {
        return;
    }
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0) != FALSE) {
    }
    const DWORD styles = LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    int32_t index = 0;
    for (const Column& column : kColumns) {
        INT_ST_AddListColumn(list, index++, column.title, column.width);
    }
}

std::string INT_ST_GetSelectedTimerId(HWND window) {
    const HWND list = GetDlgItem(window, IDC_ST_TIMERLIST);
    if (list == nullptr) {
        return std::string();
    }
    int32_t row = static_cast<int32_t>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0) {
        row = static_cast<int32_t>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    }
    const std::string id = plain::Trim(INT_ST_GetListCell(list, row, 0));
    return plain::StartsWith(id, "<") ? std::string() : id;
}

int32_t INT_ST_FillTimerList(HWND /*window*/, HWND list) {
    TimerIdList ids;
    TT_LoadTimerIndex(ids);
    const std::wstring current = plain::UpperUnicode(plain::WideReplacing(plain::Trim(INT_ST_CurrentTimerId)));
    int32_t added = 0;
    int32_t remembered = -1;
    for (const std::string& id : ids) {
        const int32_t row = INT_AddTimerRow(list, id);
        if (row < 0) {
            continue;
        }
        ++added;
        const std::wstring rowId = plain::UpperUnicode(plain::WideReplacing(INT_ST_GetListCell(list, row, 0)));
        if (!current.empty() && rowId == current) {
            remembered = row;
        }
    }
    if (remembered >= 0) {
        INT_SelectRow(list, remembered);
    }
    return added;
}

void TimerListRefresh(HWND window) {
    const HWND list = GetDlgItem(window, IDC_ST_TIMERLIST);
    if (list == nullptr) {
        return;
    }
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    if (INT_ST_FillTimerList(window, list) == 0) {
        INT_ST_AddListRow(list, kNoTimers);
    }
}
