// Controls, fonts and layout of the calendar planner window, with the small control helpers the commands use.
// All of it runs on the planner's thread; the fonts live from WM_CREATE to WM_DESTROY.
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"
#include "calendar/planner_internal.h"
#include "json/text.h"
#include "core/log.h"

int32_t g_CAL_LayoutPass = 0;        // layout passes since the window was created
int32_t g_CAL_NavigatorSyncing = 0;  // 1 while the program itself sets the navigator controls

namespace {

enum class FontKind { kNone, kNormal, kLabel, kTitle, kMono };

HFONT g_fontNormal = nullptr;
HFONT g_fontLabel = nullptr;
HFONT g_fontTitle = nullptr;
HFONT g_fontMono = nullptr;
int32_t g_lastWidth = 0;  // client size of the last layout pass
int32_t g_lastHeight = 0;

constexpr DWORD kPush = WS_TABSTOP;
constexpr DWORD kField = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kList = WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD kTime = WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN;
constexpr DWORD kMultiReadOnly = WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

struct ControlSpec {
    int32_t id;
    const wchar_t* cls;
    DWORD exStyle;
    DWORD style;
    const wchar_t* text;
    FontKind font;
};

// Creation order of the planner's controls.
const ControlSpec kControls[] = {
    {kCalTitleLabel, L"STATIC", 0, 0, L"CalendarTools Planner", FontKind::kTitle},
    {kCalViewYearly, L"BUTTON", 0, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, L"Yearly",
     FontKind::kLabel},
    {kCalViewMonthly, L"BUTTON", 0, WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, L"Monthly", FontKind::kLabel},
    {kCalViewDaily, L"BUTTON", 0, WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, L"Daily", FontKind::kLabel},
    {kCalViewHourly, L"BUTTON", 0, WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, L"Hourly", FontKind::kLabel},
    {kCalNew, L"BUTTON", 0, kPush, L"New", FontKind::kLabel},
    {kCalDuplicate, L"BUTTON", 0, kPush, L"Duplicate", FontKind::kLabel},
    {kCalDelete, L"BUTTON", 0, kPush, L"Delete", FontKind::kLabel},
    {kCalRules, L"BUTTON", 0, kPush, L"Rules...", FontKind::kLabel},
    {kCalSave, L"BUTTON", 0, kPush, L"Save", FontKind::kLabel},
    {kCalLoad, L"BUTTON", 0, kPush, L"Load", FontKind::kLabel},
    {kCalClose, L"BUTTON", 0, kPush, L"Close", FontKind::kLabel},
    {kCalNavLabel, L"STATIC", 0, 0, L"Date navigator", FontKind::kLabel},
    {kCalNavYear, L"COMBOBOX", 0, kList, L"", FontKind::kNormal},
    {kCalNavMonth, L"COMBOBOX", 0, kList, L"", FontKind::kNormal},
    {kCalNavToday, L"BUTTON", 0, kPush, L"Today", FontKind::kLabel},
    {kCalNavCalendar, MONTHCAL_CLASSW, 0, WS_TABSTOP | MCS_NOTODAYCIRCLE | MCS_NOTODAY, L"", FontKind::kNormal},
    {kCalListHeading, L"STATIC", 0, 0, L"Events", FontKind::kLabel},
    {kCalHelpLine, L"STATIC", 0, 0, L"", FontKind::kNormal},
    {kCalEventList, L"LISTBOX", WS_EX_CLIENTEDGE, WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, L"", FontKind::kNormal},
    {kCalOverviewHeading, L"STATIC", 0, 0, L"Planner overview", FontKind::kLabel},
    {kCalOverview, L"EDIT", WS_EX_CLIENTEDGE, kMultiReadOnly, L"", FontKind::kMono},
    {kCalSummaryHeading, L"STATIC", 0, 0, L"Selection summary", FontKind::kLabel},
    {kCalSummary, L"EDIT", WS_EX_CLIENTEDGE, ES_MULTILINE | ES_READONLY, L"", FontKind::kNormal},
    {kCalEnabled, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Enabled", FontKind::kNormal},
    {kCalTitleText, L"STATIC", 0, 0, L"Title:", FontKind::kNormal},
    {kCalTitle, L"EDIT", WS_EX_CLIENTEDGE, kField, L"", FontKind::kNormal},
    {kCalRuleText, L"STATIC", 0, 0, L"Rule:", FontKind::kNormal},
    {kCalRule, L"COMBOBOX", 0, kList, L"", FontKind::kNormal},
    {kCalDateText, L"STATIC", 0, 0, L"Date:", FontKind::kNormal},
    {kCalDate, L"EDIT", WS_EX_CLIENTEDGE, kField, L"", FontKind::kNormal},
    {kCalStartText, L"STATIC", 0, 0, L"Start:", FontKind::kNormal},
    {kCalStart, L"COMBOBOX", 0, kTime, L"", FontKind::kNormal},
    {kCalEndText, L"STATIC", 0, 0, L"End:", FontKind::kNormal},
    {kCalEnd, L"COMBOBOX", 0, kTime, L"", FontKind::kNormal},
    {kCalIntervalText, L"STATIC", 0, 0, L"Interval:", FontKind::kNormal},
    {kCalInterval, L"EDIT", WS_EX_CLIENTEDGE, kField, L"1", FontKind::kNormal},
    {kCalCountText, L"STATIC", 0, 0, L"Count:", FontKind::kNormal},
    {kCalCount, L"EDIT", WS_EX_CLIENTEDGE, kField, L"0", FontKind::kNormal},
    {kCalTagsText, L"STATIC", 0, 0, L"Tags:", FontKind::kNormal},
    {kCalTags, L"EDIT", WS_EX_CLIENTEDGE, kField, L"", FontKind::kNormal},
    {kCalPriorityText, L"STATIC", 0, 0, L"Priority:", FontKind::kNormal},
    {kCalPriority, L"EDIT", WS_EX_CLIENTEDGE, kField, L"0", FontKind::kNormal},
    {kCalMonthsText, L"STATIC", 0, 0, L"Months:", FontKind::kNormal},
    {kCalMonths, L"EDIT", WS_EX_CLIENTEDGE, kField, L"", FontKind::kNormal},
    {kCalMonthDaysText, L"STATIC", 0, 0, L"Month day:", FontKind::kNormal},
    {kCalMonthDays, L"EDIT", WS_EX_CLIENTEDGE, kField, L"", FontKind::kNormal},
    {kCalWeekdaysText, L"STATIC", 0, 0, L"Weekdays:", FontKind::kNormal},
    {kCalWeekdays, L"EDIT", WS_EX_CLIENTEDGE, kField, L"", FontKind::kNormal},
    {kCalPresetsText, L"STATIC", 0, 0, L"Presets:", FontKind::kNormal},
    {7074, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Mon", FontKind::kNormal},
    {7075, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Tue", FontKind::kNormal},
    {7076, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Wed", FontKind::kNormal},
    {7077, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Thu", FontKind::kNormal},
    {7078, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Fri", FontKind::kNormal},
    {7079, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Sat", FontKind::kNormal},
    {7080, L"BUTTON", 0, WS_TABSTOP | BS_AUTOCHECKBOX, L"Sun", FontKind::kNormal},
    {kCalPresetWorkdays, L"BUTTON", 0, kPush, L"Workdays", FontKind::kLabel},
    {kCalPresetWeekend, L"BUTTON", 0, kPush, L"Weekend", FontKind::kLabel},
    {kCalPresetAll, L"BUTTON", 0, kPush, L"All", FontKind::kLabel},
    {kCalPresetClear, L"BUTTON", 0, kPush, L"Clear", FontKind::kLabel},
    {kCalWindowText, L"STATIC", 0, 0, L"Window:", FontKind::kNormal},
    {kCalHourStart, L"COMBOBOX", 0, kTime, L"", FontKind::kNormal},
    {kCalWindowEndText, L"STATIC", 0, 0, L"End:", FontKind::kNormal},
    {kCalHourEnd, L"COMBOBOX", 0, kTime, L"", FontKind::kNormal},
    {kCalNotesText, L"STATIC", 0, 0, L"Notes:", FontKind::kNormal},
    {kCalNotes, L"EDIT", WS_EX_CLIENTEDGE, WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL, L"",
     FontKind::kNormal},
    {kCalApply, L"BUTTON", 0, WS_TABSTOP | BS_DEFPUSHBUTTON, L"Apply", FontKind::kLabel},
    {kCalReset, L"BUTTON", 0, kPush, L"Reset", FontKind::kLabel},
    {kCalTop, L"BUTTON", 0, kPush, L"Top", FontKind::kLabel},
    {kCalUp, L"BUTTON", 0, kPush, L"Up", FontKind::kLabel},
    {kCalDown, L"BUTTON", 0, kPush, L"Down", FontKind::kLabel},
    {kCalBottom, L"BUTTON", 0, kPush, L"Bottom", FontKind::kLabel},
    {kCalPreviewHeading, L"STATIC", 0, 0, L"Bottom preview", FontKind::kLabel},
    {kCalPreview, L"EDIT", WS_EX_CLIENTEDGE, kMultiReadOnly, L"", FontKind::kMono},
    {kCalStatus, L"STATIC", 0, 0, L"", FontKind::kNormal},
};

// The controls the geometry check looks at, by name.
const std::pair<const char*, int32_t> kCheckedControls[] = {
    {"TITLE", 7001},        {"LEVEL_YEARLY", 7002}, {"LEVEL_MONTHLY", 7003}, {"LEVEL_DAILY", 7004},
    {"LEVEL_HOURLY", 7005}, {"NAV_LABEL", 7085},    {"NAV_YEAR", 7086},      {"NAV_MONTH", 7087},
    {"NAV_TODAY", 7088},    {"NAV_CALENDAR", 7089}, {"EVENT_LIST", 7021},    {"CANVAS", 7024},
    {"SUMMARY", 7058},      {"NOTES", 7050},        {"PREVIEW", 7061},       {"STATUS", 7062},
};

HFONT INT_MakeFont(const wchar_t* face, int height, int weight, DWORD pitchAndFamily) {
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily, face);
}

HFONT INT_Font(FontKind kind) {
    switch (kind) {
        case FontKind::kNormal:
            return g_fontNormal;
        case FontKind::kLabel:
            return g_fontLabel;
        case FontKind::kTitle:
            return g_fontTitle;
        case FontKind::kMono:
            return g_fontMono;
        default:
            return nullptr;
    }
}

void INT_HideRange(HWND window, int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id) {
        CAL_ShowCtl(window, id, 0);
    }
}

// The rows under the priority field that depend on the rule kind; returns the top of the notes row.
int32_t INT_LayoutRuleRows(HWND window, int32_t w, const std::string& kind) {
    const int32_t d = w - 362;
    const int32_t e = w - 274;
    int32_t y0 = 426;
    if (kind == "yearly" || kind == "monthly") {
        CAL_PlaceControl(window, kCalMonthsText, d, 430, 78, 18);
        CAL_PlaceControl(window, kCalMonths, e, 426, 84, 26);
        CAL_PlaceControl(window, kCalMonthDaysText, d, 464, 78, 18);
        CAL_PlaceControl(window, kCalMonthDays, e, 460, 84, 26);
        y0 = 494;
    } else {
        INT_HideRange(window, kCalMonthsText, kCalMonthDays);
    }
    int32_t y1 = y0;
    if (kind == "daily") {
        CAL_PlaceControl(window, kCalWeekdaysText, d, y0 + 4, 78, 18);
        CAL_PlaceControl(window, kCalWeekdays, e, y0, 262, 26);
        for (int32_t i = 0; i < 7; ++i) {
            CAL_PlaceControl(window, kCalDayMon + i, e + 38 * i, y0 + 30, 34, 26);
        }
        CAL_PlaceControl(window, kCalPresetsText, d, y0 + 64, 78, 18);
        for (int32_t i = 0; i < 4; ++i) {
            CAL_PlaceControl(window, kCalPresetWorkdays + i, e + 67 * i, y0 + 60, 59, 26);
        }
        y1 = y0 + 94;
    } else {
        INT_HideRange(window, kCalWeekdaysText, kCalWeekdays);
        INT_HideRange(window, kCalPresetsText, kCalPresetClear);
    }
    int32_t y2 = y1;
    if (kind == "hourly") {
        CAL_PlaceControl(window, kCalWindowText, d, y1 + 4, 78, 18);
        CAL_PlaceControl(window, kCalHourStart, e, y1, 97, 206);
        CAL_PlaceControl(window, kCalWindowEndText, w - 169, y1 + 4, 52, 18);
        CAL_PlaceControl(window, kCalHourEnd, w - 109, y1, 97, 206);
        y2 = y1 + 34;
    } else {
        INT_HideRange(window, kCalWindowText, kCalHourEnd);
    }
    return y2;
}

}  // namespace

namespace calplanner {

HWND CreateChildCtl(HWND window, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int32_t id) {
    HWND control =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        const DWORD err = GetLastError();
        MCP_Log(kLogWarn, L"[CalendarTools] CreateChildCtl failed id=" + std::to_wstring(id) + L" class=" + cls +
                              L" err=" + std::to_wstring(err));
    }
    return control;
}

void CreateControls(HWND window) {
    MCP_Log(kLogDebug, "[CalendarTools] CreateControls begin");
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    CAL_CreateFonts();
    for (const ControlSpec& spec : kControls) {
        CreateChildCtl(window, spec.exStyle, spec.cls, spec.text, spec.style, spec.id);
    }
    for (const char* kind : {"once", "hourly", "daily", "monthly", "yearly"}) {
        CAL_ComboAdd(window, kCalRule, kind);
    }
    for (int32_t year = 1970; year <= 2100; ++year) {
        CAL_ComboAdd(window, kCalNavYear, std::to_string(year));
    }
    for (int32_t month = 1; month <= 12; ++month) {
        CAL_ComboAdd(window, kCalNavMonth, CAL_Pad2(month) + " - " + CAL_MonthName(month));
    }
    for (int32_t t = 0; t < 1440; t += 30) {
        CAL_ComboAdd(window, kCalStart, CAL_MinutesToTime(t));
        CAL_ComboAdd(window, kCalEnd, CAL_MinutesToTime(t));
    }
    for (int32_t hour = 0; hour < 24; ++hour) {
        CAL_ComboAdd(window, kCalHourStart, CAL_Pad2(hour) + ":00");
        CAL_ComboAdd(window, kCalHourEnd, CAL_Pad2(hour) + ":00");
    }
    CAL_ApplyFonts(window);
    CAL_SyncNavigator(window);
    MCP_Log(kLogDebug, "[CalendarTools] CreateControls complete");
}

}  // namespace calplanner

void CAL_CreateFonts() {
    if (g_fontNormal == nullptr) {
        g_fontNormal = INT_MakeFont(L"Segoe UI", 15, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    }
    if (g_fontLabel == nullptr) {
        g_fontLabel = INT_MakeFont(L"Segoe UI", 16, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
        if (g_fontLabel == nullptr) {
            g_fontLabel = g_fontNormal;
        }
    }
    if (g_fontTitle == nullptr) {
        g_fontTitle = INT_MakeFont(L"Segoe UI", 18, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
        if (g_fontTitle == nullptr) {
            g_fontTitle = g_fontLabel;
        }
    }
    if (g_fontMono == nullptr) {
        g_fontMono = INT_MakeFont(L"Consolas", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        if (g_fontMono == nullptr) {
            g_fontMono = INT_MakeFont(L"Courier New", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
        }
    }
}

void CAL_ApplyFonts(HWND window) {
    for (const ControlSpec& spec : kControls) {
        HWND control = GetDlgItem(window, spec.id);
        HFONT font = INT_Font(spec.font);
        if (control != nullptr && font != nullptr) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    }
}

void CAL_DeleteFonts() {
    std::vector<HFONT> deleted;
    for (HFONT* font : {&g_fontNormal, &g_fontLabel, &g_fontTitle, &g_fontMono}) {
        bool seen = false;
        for (HFONT done : deleted) {
            seen = seen || done == *font;
        }
        if (*font != nullptr && !seen) {  // a stand-in font is the same handle and goes only once
            DeleteObject(*font);
            deleted.push_back(*font);
        }
        *font = nullptr;
    }
}

void CAL_Relayout(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    g_lastWidth = client.right - client.left;
    g_lastHeight = client.bottom - client.top;
    CAL_LayoutControls(window, g_lastWidth, g_lastHeight);
    ++g_CAL_LayoutPass;
    if (g_CAL_LayoutPass == 1 || g_CAL_LayoutPass == 2) {
        CAL_CheckLayout(window, g_lastWidth, g_lastHeight, g_CAL_LayoutPass);
    }
}

void CAL_LayoutControls(HWND window, int32_t width, int32_t height) {
    const int32_t w = width < 1024 ? 1024 : width;
    const int32_t h = height < 700 ? 700 : height;
    const int32_t b = (w - 72) / 7;
    const int32_t d = w - 362;
    const int32_t e = w - 274;
    CAL_PlaceControl(window, kCalTitleLabel, 12, 14, w - 496, 24);
    for (int32_t i = 0; i < 4; ++i) {
        CAL_PlaceControl(window, kCalViewYearly + i, w - 476 + 118 * i, 12, 110, 26);
    }
    CAL_PlaceControl(window, kCalNew, 12, 46, b, 26);
    CAL_PlaceControl(window, kCalDuplicate, b + 20, 46, b, 26);
    CAL_PlaceControl(window, kCalDelete, 2 * b + 28, 46, b, 26);
    const int32_t rowButtons[4] = {kCalRules, kCalSave, kCalLoad, kCalClose};
    for (int32_t i = 0; i < 4; ++i) {
        CAL_PlaceControl(window, rowButtons[i], 2 * b + 28 + (b + 8) * (i + 1), 46, b, 26);
    }
    CAL_PlaceControl(window, kCalNavLabel, 12, 80, 280, 18);
    CAL_PlaceControl(window, kCalNavYear, 12, 102, 88, 206);
    CAL_PlaceControl(window, kCalNavMonth, 108, 102, 112, 206);
    CAL_PlaceControl(window, kCalNavToday, 228, 102, 64, 26);
    CAL_PlaceControl(window, kCalNavCalendar, 12, 136, 280, 192);
    CAL_PlaceControl(window, kCalListHeading, 12, 336, 280, 18);
    CAL_PlaceControl(window, kCalHelpLine, 12, 356, 280, 18);
    CAL_PlaceControl(window, kCalEventList, 12, 378, 280, h - 616);
    CAL_PlaceControl(window, kCalOverviewHeading, 300, 80, w - 670, 18);
    CAL_PlaceControl(window, kCalOverview, 300, 102, w - 670, h - 340);
    CAL_PlaceControl(window, kCalSummaryHeading, d, 80, 350, 18);
    CAL_PlaceControl(window, kCalSummary, d, 102, 350, 44);
    CAL_PlaceControl(window, kCalEnabled, d, 154, 112, 26);
    const struct {
        int32_t label, field, y, fieldWidth, fieldHeight;
    } rows[] = {
        {kCalTitleText, kCalTitle, 188, 262, 26},      {kCalRuleText, kCalRule, 222, 262, 206},
        {kCalDateText, kCalDate, 256, 138, 26},        {kCalStartText, kCalStart, 290, 104, 206},
        {kCalIntervalText, kCalInterval, 324, 84, 26}, {kCalTagsText, kCalTags, 358, 262, 26},
        {kCalPriorityText, kCalPriority, 392, 84, 26},
    };
    for (const auto& row : rows) {
        CAL_PlaceControl(window, row.label, d, row.y + 4, 78, 18);
        CAL_PlaceControl(window, row.field, e, row.y, row.fieldWidth, row.fieldHeight);
    }
    CAL_PlaceControl(window, kCalEndText, w - 162, 294, 38, 18);
    CAL_PlaceControl(window, kCalEnd, w - 116, 290, 104, 206);
    CAL_PlaceControl(window, kCalCountText, w - 182, 328, 46, 18);
    CAL_PlaceControl(window, kCalCount, w - 128, 324, 116, 26);

    std::string kind = CAL_ComboText(window, kCalRule);
    kind = CAL_NormalizeRuleKind(kind.empty() ? "once" : kind);
    const int32_t y2 = INT_LayoutRuleRows(window, w, kind);
    int32_t m = h - 298;
    if (m < y2 + 8) {
        m = y2 + 8;
    }
    const int32_t notesHeight = m - y2 - 8;
    CAL_PlaceControl(window, kCalNotesText, d, y2 + 4, 78, 18);
    CAL_PlaceControl(window, kCalNotes, e, y2, 262, notesHeight < 60 ? 60 : notesHeight);
    CAL_PlaceControl(window, kCalTop, e, m, 59, 26);
    CAL_PlaceControl(window, kCalUp, w - 207, m, 59, 26);
    CAL_PlaceControl(window, kCalDown, w - 140, m, 59, 26);
    CAL_PlaceControl(window, kCalBottom, w - 73, m, 59, 26);
    CAL_PlaceControl(window, kCalApply, e, m + 34, 127, 26);
    CAL_PlaceControl(window, kCalReset, w - 139, m + 34, 127, 26);
    CAL_PlaceControl(window, kCalPreviewHeading, 12, h - 230, w - 24, 18);
    CAL_PlaceControl(window, kCalPreview, 12, h - 208, w - 24, 170);
    CAL_PlaceControl(window, kCalStatus, 12, h - 30, w - 24, 18);
}

void CAL_PlaceControl(HWND window, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    HWND control = GetDlgItem(window, id);
    if (control == nullptr) {
        return;
    }
    int32_t limitW = g_lastWidth;
    int32_t limitH = g_lastHeight;
    if (limitW <= 0 || limitH <= 0) {
        RECT client{};
        GetClientRect(window, &client);
        limitW = client.right;
        limitH = client.bottom;
    }
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    if (w <= 0 || x >= limitW) {
        w = 0;
    }
    if (h <= 0 || y >= limitH) {
        h = 0;
    }
    if (w > 0 && h > 0) {
        w = x + w > limitW ? limitW - x : w;
        h = y + h > limitH ? limitH - y : h;
    }
    if (w > 0 && h > 0) {
        MoveWindow(control, x, y, w, h, TRUE);
        ShowWindow(control, SW_SHOW);
    } else {
        ShowWindow(control, SW_HIDE);
    }
}

void CAL_CheckLayout(HWND window, int32_t width, int32_t height, int32_t pass) {
    const std::string passText = "[CalendarTools/Layout] Pass " + std::to_string(pass);
    MCP_Log(kLogDebug,
            passText + " geometry sanity check, client=" + std::to_string(width) + "x" + std::to_string(height));
    int32_t issues = 0;
    for (const auto& [name, id] : kCheckedControls) {
        CAL_CheckControlRect(window, id, name, width, height, issues);
    }
    if (issues > 0) {
        MCP_Log(kLogWarn, passText + " geometry check: " + std::to_string(issues) + " issue(s) detected");
    } else {
        MCP_Log(kLogDebug, passText + " geometry check: no out-of-bounds controls detected");
    }
}

void CAL_CheckControlRect(HWND window,
                          int32_t id,
                          const std::string& name,
                          int32_t width,
                          int32_t height,
                          int32_t& issues) {
    const std::string prefix = "[CalendarTools/Layout] " + name + " (id " + std::to_string(id);
    HWND control = GetDlgItem(window, id);
    if (control == nullptr) {
        MCP_Log(kLogWarn, prefix + ") missing handle.");
        ++issues;
        return;
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    const bool visible = (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    const int32_t w = rect.right - rect.left;
    const int32_t h = rect.bottom - rect.top;
    const std::string line = prefix + ", " + (visible ? "visible" : "hidden") + ") rect=[" + std::to_string(rect.left) +
                             "," + std::to_string(rect.top) + "," + std::to_string(w) + "," + std::to_string(h) + "]";
    if (visible && (rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height || w <= 0 || h <= 0)) {
        MCP_Log(kLogWarn, line + " client=" + std::to_string(width) + "x" + std::to_string(height));
        ++issues;
    } else {
        MCP_Log(kLogDebug, line);
    }
}

void CAL_SyncNavigator(HWND window) {
    g_CAL_NavigatorSyncing = 1;
    std::string date = CAL_Trim(CAL_View().selected_date);
    if (date.empty()) {
        date = CAL_TodayText();
    }
    const SYSTEMTIME now = CAL_Now();
    int32_t year = CAL_DateYear(date);
    int32_t month = CAL_DateMonth(date);
    int32_t day = CAL_DateDay(date);
    year = year > 0 ? year : now.wYear;
    month = month > 0 ? month : now.wMonth;
    day = day > 0 ? day : now.wDay;
    CAL_ComboSelect(window, kCalNavYear, std::to_string(year));
    SendDlgItemMessageW(window, kCalNavMonth, CB_SETCURSEL, static_cast<WPARAM>(month - 1), 0);
    HWND calendar = GetDlgItem(window, kCalNavCalendar);
    if (calendar != nullptr) {
        SYSTEMTIME selection{};
        selection.wYear = static_cast<WORD>(year);
        selection.wMonth = static_cast<WORD>(month);
        selection.wDay = static_cast<WORD>(day);
        selection.wDayOfWeek = static_cast<WORD>(CAL_Weekday(year, month, day) % 7);
        SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&selection));
    }
    g_CAL_NavigatorSyncing = 0;
}

void CAL_ShowRuleControls(HWND window, const std::string& ruleKind) {
    const std::string kind = CAL_NormalizeRuleKind(ruleKind);
    const int32_t monthRows = kind == "yearly" || kind == "monthly" ? 1 : 0;
    const int32_t dayRows = kind == "daily" ? 1 : 0;
    const int32_t hourRow = kind == "hourly" ? 1 : 0;
    for (int32_t id = kCalMonthsText; id <= kCalMonthDays; ++id) {
        CAL_ShowCtl(window, id, monthRows);
    }
    CAL_ShowCtl(window, kCalWeekdaysText, dayRows);
    CAL_ShowCtl(window, kCalWeekdays, dayRows);
    for (int32_t id = kCalPresetsText; id <= kCalPresetClear; ++id) {
        CAL_ShowCtl(window, id, dayRows);
    }
    for (int32_t id = kCalWindowText; id <= kCalHourEnd; ++id) {
        CAL_ShowCtl(window, id, hourRow);
    }
    CAL_Relayout(window);
}

std::string CAL_GetCtlText(HWND window, int32_t id) {
    HWND control = GetDlgItem(window, id);
    if (control == nullptr) {
        return std::string();
    }
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return CAL_Trim(W_JSON_WStringToAcp(text));
}

void CAL_SetCtlText(HWND window, int32_t id, const std::string& text) {
    HWND control = GetDlgItem(window, id);
    if (control != nullptr) {
        SetWindowTextW(control, W_JSON_AcpToWString(text).c_str());
    }
}

int32_t CAL_IsChecked(HWND window, int32_t id) {
    HWND control = GetDlgItem(window, id);
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void CAL_SetChecked(HWND window, int32_t id, int32_t flag) {
    HWND control = GetDlgItem(window, id);
    if (control != nullptr) {
        SendMessageW(control, BM_SETCHECK, flag != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void CAL_ShowCtl(HWND window, int32_t id, int32_t flag) {
    HWND control = GetDlgItem(window, id);
    if (control != nullptr) {
        ShowWindow(control, flag != 0 ? SW_SHOW : SW_HIDE);
    }
}

void CAL_ComboAdd(HWND window, int32_t id, const std::string& text) {
    HWND control = GetDlgItem(window, id);
    if (control != nullptr) {
        const std::wstring wide = W_JSON_AcpToWString(text);
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

std::string CAL_ComboText(HWND window, int32_t id) {
    HWND control = GetDlgItem(window, id);
    if (control == nullptr) {
        return std::string();
    }
    const LRESULT selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) {
        return CAL_GetCtlText(window, id);
    }
    const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return CAL_Trim(W_JSON_WStringToAcp(text));
}

void CAL_ComboSelect(HWND window, int32_t id, const std::string& text) {
    HWND control = GetDlgItem(window, id);
    if (control == nullptr) {
        return;
    }
    const std::wstring wide = W_JSON_AcpToWString(text);
    const LRESULT found =
        SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
    if (found != CB_ERR) {
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    } else {
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetWindowTextW(control, wide.c_str());
    }
}
