// The "Rules..." dialog of the calendar planner: a small modal dialog for six fields of the selected event
// (months, month days, weekdays, exceptions, blackouts, dependency), written straight into the event on OK.
// It is built from an empty in-memory template; its controls are created at pixel positions when it starts.
#include <windows.h>

#include <vector>

#include "calendar/cal_dates.h"
#include "calendar/cal_events.h"
#include "calendar/planner_internal.h"
#include "json/text.h"

namespace {

int32_t g_CAL_RulesTarget = 0;  // event the open (or last) dialog edits

constexpr int kClientWidth = 620;
constexpr int kClientHeight = 360;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

struct RulesControl {
    int32_t id;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    int x, y, w, h;
};

constexpr DWORD kSingleLine = WS_TABSTOP | ES_AUTOHSCROLL;
// Enter types a line break in the "one per line" fields instead of pressing OK.
constexpr DWORD kMultiLine = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_WANTRETURN;

const RulesControl kRulesControls[] = {
    {8000, L"STATIC", L"Months (01,02,12):", 0, 12, 16, 140, 18},
    {7100, L"EDIT", L"", kSingleLine, 156, 14, 440, 22},
    {8001, L"STATIC", L"Month days (01,15,31):", 0, 12, 48, 140, 18},
    {7101, L"EDIT", L"", kSingleLine, 156, 46, 440, 22},
    {8002, L"STATIC", L"Weekdays (Mon,Tue):", 0, 12, 80, 140, 18},
    {7102, L"EDIT", L"", kSingleLine, 156, 78, 440, 22},
    {8003, L"STATIC", L"Exceptions (one per line):", 0, 12, 114, 144, 18},
    {7103, L"EDIT", L"", kMultiLine, 156, 112, 440, 68},
    {8004, L"STATIC", L"Blackouts (one per line):", 0, 12, 192, 144, 18},
    {7104, L"EDIT", L"", kMultiLine, 156, 190, 440, 68},
    {8005, L"STATIC", L"Dependency/Event Id:", 0, 12, 270, 140, 18},
    {7105, L"EDIT", L"", kSingleLine, 156, 268, 440, 22},
    {7106, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 404, 304, 92, 26},
    {7107, L"BUTTON", L"Cancel", WS_TABSTOP, 504, 304, 92, 26},
};

struct RulesField {
    int32_t id;
    std::string CalendarEvent::*member;
    size_t width;
};
const RulesField kRulesFields[] = {
    {7100, &CalendarEvent::months, kCalListWidth},        {7101, &CalendarEvent::month_days, kCalListWidth},
    {7102, &CalendarEvent::weekdays, kCalListWidth},      {7103, &CalendarEvent::exceptions, kCalRuleTextWidth},
    {7104, &CalendarEvent::blackouts, kCalRuleTextWidth}, {7105, &CalendarEvent::dependency, kCalListWidth},
};

// An empty dialog template with the caption; WORD-aligned as DialogBoxIndirect needs it.
std::vector<WORD> INT_RulesTemplate() {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    DLGTEMPLATE* tpl = reinterpret_cast<DLGTEMPLATE*>(words.data());
    tpl->style = kDialogStyle;
    tpl->cdit = 0;
    tpl->cx = 300;
    tpl->cy = 180;
    words.push_back(0);  // no menu
    words.push_back(0);  // standard dialog class
    for (const wchar_t* c = L"CalendarTools - Advanced Rules"; *c != 0; ++c) {
        words.push_back(static_cast<WORD>(*c));
    }
    words.push_back(0);
    return words;
}

void INT_BuildRulesDialog(HWND dialog) {
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, GetWindowLongW(dialog, GWL_STYLE), FALSE, GetWindowLongW(dialog, GWL_EXSTYLE));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    for (const RulesControl& c : kRulesControls) {
        const DWORD exStyle = wcscmp(c.cls, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0;
        HWND control =
            CreateWindowExW(exStyle, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
        if (control != nullptr && font != nullptr) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
}

bool INT_TargetValid() {
    return g_CAL_RulesTarget >= 1 && g_CAL_RulesTarget <= CAL_EventCount();
}

}  // namespace

std::string CAL_RulesGetText(HWND dialog, int32_t id) {
    return CAL_GetCtlText(dialog, id);  // a dialog's controls read like the planner's own
}

void CAL_RulesSetText(HWND dialog, int32_t id, const std::string& text) {
    SetDlgItemTextW(dialog, id, W_JSON_AcpToWString(text).c_str());
}

INT_PTR CALLBACK CAL_RulesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        INT_BuildRulesDialog(dialog);
        if (INT_TargetValid()) {
            const CalendarEvent& e = *CAL_EventAt(g_CAL_RulesTarget);
            for (const RulesField& f : kRulesFields) {
                CAL_RulesSetText(dialog, f.id, CAL_Trim(e.*f.member));
            }
        }
        return 1;
    }
    if (message == WM_COMMAND) {
        const int32_t id = LOWORD(wParam);
        if (id == IDOK || id == 7106) {
            if (INT_TargetValid()) {
                CalendarEvent& e = *CAL_EventAt(g_CAL_RulesTarget);
                for (const RulesField& f : kRulesFields) {
                    CAL_SetField(e.*f.member, CAL_RulesGetText(dialog, f.id), f.width);
                }
                CAL_View().dirty = 1;
            }
            EndDialog(dialog, 1);
            return 1;
        }
        if (id == IDCANCEL || id == 7107) {
            EndDialog(dialog, 0);
            return 1;
        }
    }
    return 0;
}

int32_t CAL_ShowAdvancedRules(HWND planner) {
    g_CAL_RulesTarget = CAL_SelectedIndex();
    if (g_CAL_RulesTarget <= 0) {
        return 0;
    }
    const std::vector<WORD> tpl = INT_RulesTemplate();
    const INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(tpl.data()), planner, &CAL_RulesDlgProc, 0);
    return result == 1 ? 1 : 0;
}
