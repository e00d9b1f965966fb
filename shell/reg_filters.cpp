// The Registration Filters dialog (see reg_filters.h).
//
// State: the dialog handle, its rows and its layout state are touched only on the thread that owns the dialog;
// the class registration and the two brushes are made once per process on the first opening. The row selectors
// are the dialog's only working copy of the levels: nothing reaches the category table before Apply.
#include "shell/reg_filters.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "shell/main_window.h"
#include "shell/main_window_internal.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tools_list.h"

namespace {

constexpr const wchar_t* kClassName = L"Halvermoor_RegFilters_Dlg";
constexpr const wchar_t* kTitle = L"Registration Filters";
constexpr const wchar_t* kButtonCaption = L"Tool &Access";
constexpr int kClientWidth = 620;
constexpr int kMinClientHeight = 560;
constexpr int kMaxClientHeight = 720;
constexpr int kFirstRowTop = 124;
constexpr int kRowStep = 28;
constexpr int kScrollLine = 24;
constexpr int kScreenLeft = 140;
constexpr int kScreenTop = 120;
constexpr size_t kButtonCaptionChars = 63;
constexpr int kDrawnCaptionChars = 95;
constexpr COLORREF kBackColor = RGB(12, 0, 8);
constexpr COLORREF kEditText = RGB(255, 120, 220);
constexpr COLORREF kStaticText = RGB(255, 90, 210);

const wchar_t* const kPresets[kRegFiltersPresetCount] = {
    L"Balanced (Recommended)",
    L"Vibe Coding",
    L"Sysadmin",
    L"Desktop Automation",
    L"Research / Analysis",
    L"Minimal",
    L"Junior Entwickler",
    L"Senior Architekt",
    L"DevOps Engineer",
    L"Systemadministrator",
    L"QA Tester",
    L"Security Analyst",
    L"Data Analyst",
    L"Technical Writer",
    L"Support (1st Level)",
    L"Database Administrator",
    L"Web-Entwickler (Frontend)",
    L"API-Entwickler (Backend)",
    L"Data Scientist",
    L"Project Manager",
    L"Marketing Manager",
    L"Compliance Officer",
    L"IT-Trainer",
    L"Netzwerk-Administrator",
    L"Recherche-Journalist",
    L"CI/CD Pipeline Manager",
    L"UX-Researcher",
    L"Buchhalter/Controller",
    L"Game-Developer (Indie)",
    L"Power-User (Allesk?nner)",
};

struct PresetGroup {
    std::vector<const wchar_t*> presets;  // upper case
    bool allOn;                           // base ON (every row) instead of OFF
    std::vector<const char*> categories;  // switched ON after the base
};

// Tested in this order; a preset text in no group changes nothing.
const PresetGroup kPresetGroups[] = {
    {{L"VIBE CODING", L"JUNIOR ENTWICKLER", L"TECHNICAL WRITER", L"SUPPORT (1ST LEVEL)", L"IT-TRAINER"},
     false,
     {"ClipboardTools", "DADover", "DataTools", "FileTools", "FTPTools", "IQTools", "MemoryTools", "SystemTools",
      "TextTools", "TimerTools", "WebTools"}},
    {{L"SYSADMIN", L"SYSTEMADMINISTRATOR", L"DEVOPS ENGINEER", L"DATABASE ADMINISTRATOR", L"NETZWERK-ADMINISTRATOR",
      L"CI/CD PIPELINE MANAGER"},
     false,
     {"ClipboardTools", "DataTools", "FileTools", "FTPTools", "MemoryTools", "SystemTools", "TimerTools", "WebTools"}},
    {{L"DESKTOP AUTOMATION", L"QA TESTER", L"WEB-ENTWICKLER (FRONTEND)", L"GAME-DEVELOPER (INDIE)"},
     false,
     {"ClipboardTools", "DADover", "DataTools", "FileTools", "FTPTools", "MemoryTools", "SystemTools", "TimerTools",
      "WebTools"}},
    {{L"RESEARCH / ANALYSIS", L"DATA ANALYST", L"DATA SCIENTIST", L"RECHERCHE-JOURNALIST", L"UX-RESEARCHER",
      L"API-ENTWICKLER (BACKEND)"},
     false,
     {"ClipboardTools", "DataTools", "FileTools", "FTPTools", "IQTools", "MathTools", "MemoryTools", "SystemTools",
      "TextTools", "WebTools"}},
    {{L"MINIMAL", L"BUCHHALTER/CONTROLLER"},
     false,
     {"ClipboardTools", "DataTools", "FileTools", "FTPTools", "SystemTools", "TextTools"}},
    {{L"BALANCED (RECOMMENDED)"}, false, {"ClipboardTools", "FileTools", "FTPTools", "IQTools", "SystemTools"}},
    {{L"SENIOR ARCHITEKT", L"SECURITY ANALYST", L"PROJECT MANAGER", L"MARKETING MANAGER", L"COMPLIANCE OFFICER",
      L"POWER-USER (ALLESK?NNER)"},
     true,
     {}},
};

struct Row {
    std::string category;
    HWND label = nullptr;
    HWND selector = nullptr;
    int32_t loadedLevel = 2;
};

struct DialogState {
    HWND hwnd = nullptr;
    std::vector<Row> rows;
    int contentHeight = 0;
    int scrollPos = 0;
};

DialogState g_dialog;
bool g_classRegistered = false;
HBRUSH g_backBrush = nullptr;
HBRUSH g_blackBrush = nullptr;

std::wstring ControlText(HWND control, size_t maxChars) {
    std::wstring text(maxChars + 1, L'\0');
    const int n = control != nullptr ? GetWindowTextW(control, text.data(), static_cast<int>(maxChars + 1)) : 0;
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

HBRUSH Brush(HBRUSH brush) {
    return brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

HFONT NormalFont() {
    HFONT font = INT_MainWindowState().normalFont;
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HFONT BoldFont() {
    HFONT font = INT_MainWindowState().boldFont;
    return font != nullptr ? font : NormalFont();
}

bool IsShownCategory(const std::string& name) {
    const std::wstring upper = plain::UpperUnicode(plain::Trim(plain::WidenBytes(name)));
    return upper != L"TASKTOOLS" && upper != L"USERTOOLS";
}

std::vector<std::string> ShownCategories() {
    std::vector<std::string> names;
    const int32_t count = MCP_RegCategory_Count();
    for (int32_t number = 1; number <= count; ++number) {
        const std::string name = MCP_RegCategory_NameAt(number);
        if (IsShownCategory(name)) {
            names.push_back(name);
        }
    }
    return names;
}

int32_t SelectedIndex(const Row& row) {
    return static_cast<int32_t>(SendMessageW(row.selector, CB_GETCURSEL, 0, 0));
}

void SetRowIndex(Row& row, int32_t index) {
    SendMessageW(row.selector, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool RowMatches(HWND dialog, const Row& row) {
    const std::wstring filter = plain::UpperUnicode(plain::Trim(ControlText(GetDlgItem(dialog, kIdRfFilter), 256)));
    return filter.empty() || plain::UpperUnicode(plain::WidenBytes(row.category)).find(filter) != std::wstring::npos;
}

HWND AddControl(HWND parent,
                const wchar_t* cls,
                const wchar_t* text,
                DWORD style,
                DWORD exStyle,
                int id,
                int x,
                int y,
                int width,
                int height,
                HFONT font) {
    HWND control =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control != nullptr) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return control;
}

void CreateControls(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int w = client.right;
    HFONT normal = NormalFont();
    HFONT bold = BoldFont();
    AddControl(hwnd, L"STATIC", L"Registration Profile by Category", 0, 0, -1, 12, 12, 320, 20, normal);
    AddControl(hwnd, L"STATIC", L"ON = visible in tools/list, OFF = hidden from tools/list", 0, 0, -1, 12, 36, w - 24,
               18, normal);
    AddControl(hwnd, L"STATIC", L"Preset:", 0, 0, -1, 12, 63, 56, 20, normal);
    HWND presets = AddControl(hwnd, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, kIdRfPresetList,
                              72, 60, 280, 220, normal);
    for (const wchar_t* preset : kPresets) {
        SendMessageW(presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset));
    }
    SendMessageW(presets, CB_SETCURSEL, 0, 0);
    AddControl(hwnd, L"BUTTON", L"Use Preset", BS_OWNERDRAW | WS_TABSTOP, 0, kIdRfUsePreset, 360, 60, 108, 28, bold);
    AddControl(hwnd, L"STATIC", L"Filter:", 0, 0, -1, 12, 95, 56, 20, normal);
    HWND filter = AddControl(hwnd, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kIdRfFilter, 72, 92,
                             220, 24, normal);
    SendMessageW(filter, EM_SETLIMITTEXT, kRegFiltersFilterChars, 0);
    AddControl(hwnd, L"STATIC", L"Visible: 0   ON: 0   OFF: 0", 0, 0, kIdRfStatus, 306, 95, w - 318, 20, normal);

    int y = kFirstRowTop;
    int id = kIdRfFirstRow;
    for (const std::string& name : ShownCategories()) {
        Row row;
        row.category = name;
        row.loadedLevel = MCP_RegCategory_GetLevel(name);
        const std::wstring caption = plain::WidenBytes(name) + L":";
        row.label = AddControl(hwnd, L"STATIC", caption.c_str(), 0, 0, -1, 12, y + 3, 200, 20, normal);
        row.selector = AddControl(hwnd, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, id, 220, y,
                                  180, 180, normal);
        SendMessageW(row.selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"ON"));
        SendMessageW(row.selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"OFF"));
        SetRowIndex(row, INT_RegFiltersLevelToIndex(row.loadedLevel));
        g_dialog.rows.push_back(row);
        y += kRowStep;
        ++id;
    }
    const int buttonsTop = y + 10;
    AddControl(hwnd, L"BUTTON", L"All ON", BS_OWNERDRAW | WS_TABSTOP, 0, kIdRfAllOn, 12, buttonsTop, 110, 28, bold);
    AddControl(hwnd, L"BUTTON", L"All OFF", BS_OWNERDRAW | WS_TABSTOP, 0, kIdRfAllOff, 130, buttonsTop, 110, 28, bold);
    AddControl(hwnd, L"BUTTON", L"Apply", BS_OWNERDRAW | WS_TABSTOP, 0, kIdRfApply, w - 202, buttonsTop, 90, 28, bold);
    AddControl(hwnd, L"BUTTON", L"Cancel", BS_OWNERDRAW | WS_TABSTOP, 0, kIdRfCancel, w - 107, buttonsTop, 90, 28,
               bold);
    g_dialog.scrollPos = 0;
    INT_RegFiltersLayout(hwnd);
}

// Clamps the scroll position to the range of the current content and client heights and scrolls the children by
// the change.
void ClampScroll(HWND hwnd, int wanted) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int maxPos = std::max(0, g_dialog.contentHeight - static_cast<int>(client.bottom));
    const int pos = std::clamp(wanted, 0, maxPos);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_POS;
    info.nMin = 0;
    info.nMax = maxPos;
    info.nPos = pos;
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    if (pos != g_dialog.scrollPos) {
        ScrollWindowEx(hwnd, 0, g_dialog.scrollPos - pos, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
        g_dialog.scrollPos = pos;
    }
}

void OnVScroll(HWND hwnd, WPARAM wParam) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int page = std::max(kScrollLine, static_cast<int>(client.bottom - kScrollLine));
    int pos = g_dialog.scrollPos;
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            pos -= kScrollLine;
            break;
        case SB_LINEDOWN:
            pos += kScrollLine;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            pos = g_dialog.contentHeight;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            pos = HIWORD(wParam);
            break;
        default:
            return;
    }
    ClampScroll(hwnd, pos);
}

void DrawButton(const DRAWITEMSTRUCT* item) {
    COLORREF fill = RGB(28, 42, 118);
    COLORREF text = RGB(238, 212, 255);
    if (item->CtlID == static_cast<UINT>(kIdRfAllOff) || item->CtlID == static_cast<UINT>(kIdRfCancel)) {
        fill = RGB(132, 24, 24);
        text = RGB(255, 208, 224);
    } else if (item->CtlID == static_cast<UINT>(kIdRfUsePreset)) {
        fill = RGB(32, 138, 82);
        text = RGB(220, 255, 244);
    }
    if ((item->itemState & ODS_DISABLED) != 0) {
        fill = RGB(62, 62, 62);
        text = RGB(170, 170, 170);
    }
    RECT rect = item->rcItem;
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(item->hDC, &rect, brush);
    DeleteObject(brush);
    DrawEdge(item->hDC, &rect, (item->itemState & ODS_SELECTED) != 0 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    wchar_t caption[kDrawnCaptionChars + 1] = {};
    GetWindowTextW(item->hwndItem, caption, kDrawnCaptionChars + 1);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0));
    HGDIOBJ old = font != nullptr ? SelectObject(item->hDC, font) : nullptr;
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, text);
    DrawTextW(item->hDC, caption, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old != nullptr) {
        SelectObject(item->hDC, old);
    }
}

LRESULT Colors(HDC hdc, COLORREF back, COLORREF text, HBRUSH brush) {
    SetBkColor(hdc, back);
    SetTextColor(hdc, text);
    return reinterpret_cast<LRESULT>(Brush(brush));
}

void SetAllRows(HWND hwnd, int32_t index) {
    for (Row& row : g_dialog.rows) {
        SetRowIndex(row, index);
    }
    INT_RegFiltersUpdateStatus(hwnd);
}

void OnCommand(HWND hwnd, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
        case kIdRfAllOn:
            SetAllRows(hwnd, 0);
            return;
        case kIdRfAllOff:
            SetAllRows(hwnd, 1);
            return;
        case kIdRfUsePreset: {
            const LRESULT selection = SendDlgItemMessageW(hwnd, kIdRfPresetList, CB_GETCURSEL, 0, 0);
            INT_RegFiltersApplyPreset(hwnd, selection == CB_ERR ? 0 : static_cast<int32_t>(selection));
            INT_RegFiltersUpdateStatus(hwnd);
            return;
        }
        case kIdRfApply:
            INT_RegFiltersApply(hwnd);
            DestroyWindow(hwnd);
            return;
        case kIdRfCancel:
            DestroyWindow(hwnd);
            return;
        case kIdRfFilter:
            if (code == EN_CHANGE) {
                INT_RegFiltersLayout(hwnd);
            }
            return;
        default:
            if (id > kIdRfFirstRow - 2 && code == CBN_SELCHANGE) {
                INT_RegFiltersUpdateStatus(hwnd);
            }
            return;
    }
}

void OnDestroy() {
    g_dialog.rows.clear();
    g_dialog.hwnd = nullptr;
    g_dialog.contentHeight = 0;
    g_dialog.scrollPos = 0;
}

bool OnMainWindowThread(HWND mainWindow) {
    return mainWindow != nullptr && GetWindowThreadProcessId(mainWindow, nullptr) == GetCurrentThreadId();
}

bool RegisterDialogClass() {
    if (g_classRegistered) {
        return true;
    }
    if (g_backBrush == nullptr) {
        g_backBrush = CreateSolidBrush(kBackColor);
    }
    if (g_blackBrush == nullptr) {
        g_blackBrush = CreateSolidBrush(RGB(0, 0, 0));
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = INT_RegFiltersDlgProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = Brush(g_backBrush);
    wc.lpszClassName = kClassName;
    // A failed registration (other than "already exists") is tried again at the next opening.
    g_classRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_classRegistered;
}

}  // namespace

std::wstring INT_RegFiltersPresetName(int32_t index) {
    if (index < 0 || index >= kRegFiltersPresetCount) {
        return std::wstring();
    }
    return kPresets[index];
}

int32_t INT_RegFiltersLevelToIndex(int32_t level) {
    return level == 0 ? 1 : 0;
}

int32_t INT_RegFiltersIndexToLevel(int32_t index) {
    return index == 1 ? 0 : 2;
}

int32_t INT_RegFiltersSavedLevel(int32_t loadedLevel, int32_t index) {
    if (index == INT_RegFiltersLevelToIndex(loadedLevel)) {
        return loadedLevel;
    }
    return INT_RegFiltersIndexToLevel(index);
}

HWND INT_GetRegFiltersDialog() {
    return g_dialog.hwnd;
}

HWND INT_ShowRegFiltersDialog(HWND owner) {
    if (g_dialog.hwnd != nullptr) {
        if (IsWindow(g_dialog.hwnd)) {
            ShowWindow(g_dialog.hwnd, SW_SHOWNORMAL);
            SetForegroundWindow(g_dialog.hwnd);
            return g_dialog.hwnd;
        }
        OnDestroy();  // a stale handle
    }
    HWND created = nullptr;
    if (RegisterDialogClass()) {
        const int rows = static_cast<int>(ShownCategories().size());
        const int height = std::clamp(kRowStep * rows + 188, kMinClientHeight, kMaxClientHeight);
        const DWORD style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_VSCROLL | WS_SYSMENU;
        const DWORD exStyle = WS_EX_DLGMODALFRAME;
        // The vertical scroll bar is not part of the client area, so the window is made wider by its width.
        RECT rect{0, 0, kClientWidth + GetSystemMetrics(SM_CXVSCROLL), height};
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
        created = CreateWindowExW(exStyle, kClassName, kTitle, style, kScreenLeft, kScreenTop, rect.right - rect.left,
                                  rect.bottom - rect.top, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    if (created == nullptr) {
        INT_ShellMessageBox(owner, L"Could not open Registration Filters dialog.", kTitle, MB_OK | MB_ICONERROR);
        return nullptr;
    }
    g_dialog.hwnd = created;
    ShowWindow(created, SW_SHOW);
    UpdateWindow(created);
    SetForegroundWindow(created);
    return created;
}

LRESULT CALLBACK INT_RegFiltersDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            g_dialog.hwnd = hwnd;
            CreateControls(hwnd);
            return 0;
        case WM_SIZE:
            INT_RegFiltersLayout(hwnd);
            return 0;
        case WM_VSCROLL:
            OnVScroll(hwnd, wParam);
            return 0;
        case WM_COMMAND:
            OnCommand(hwnd, wParam);
            return 0;
        case WM_DRAWITEM:
            DrawButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return Colors(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0), kEditText, g_blackBrush);
        case WM_CTLCOLORBTN:
            return Colors(reinterpret_cast<HDC>(wParam), kBackColor, kEditText, g_backBrush);
        case WM_CTLCOLORSTATIC:
            return Colors(reinterpret_cast<HDC>(wParam), kBackColor, kStaticText, g_backBrush);
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            if (hwnd == g_dialog.hwnd) {
                OnDestroy();
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void INT_RegFiltersApplyPreset(HWND dialog, int32_t presetIndex) {
    std::wstring text;
    HWND list = GetDlgItem(dialog, kIdRfPresetList);
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(presetIndex), 0);
    if (list != nullptr && length != CB_ERR && length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(presetIndex), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
    }
    text = plain::UpperUnicode(plain::Trim(text));
    if (text.empty()) {
        static const wchar_t* const kByIndex[] = {L"BALANCED (RECOMMENDED)", L"VIBE CODING",         L"SYSADMIN",
                                                  L"DESKTOP AUTOMATION",     L"RESEARCH / ANALYSIS", L"MINIMAL"};
        text = presetIndex >= 1 && presetIndex <= 5 ? kByIndex[presetIndex] : kByIndex[0];
    }
    for (const PresetGroup& group : kPresetGroups) {
        if (std::find(group.presets.begin(), group.presets.end(), text) == group.presets.end()) {
            continue;
        }
        for (Row& row : g_dialog.rows) {
            SetRowIndex(row, group.allOn ? 0 : 1);
        }
        for (const char* category : group.categories) {
            const std::wstring wanted = plain::UpperUnicode(plain::WidenBytes(category));
            for (Row& row : g_dialog.rows) {
                if (plain::UpperUnicode(plain::Trim(plain::WidenBytes(row.category))) == wanted) {
                    SetRowIndex(row, 0);
                }
            }
        }
        return;
    }
}

void INT_RegFiltersLayout(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    const int offset = g_dialog.scrollPos;  // children are placed in scrolled client coordinates
    int y = kFirstRowTop;
    for (const Row& row : g_dialog.rows) {
        if (!RowMatches(dialog, row)) {
            ShowWindow(row.label, SW_HIDE);
            ShowWindow(row.selector, SW_HIDE);
            continue;
        }
        MoveWindow(row.label, 12, y + 3 - offset, 200, 20, TRUE);
        MoveWindow(row.selector, 220, y - offset, 180, 180, TRUE);
        ShowWindow(row.label, SW_SHOW);
        ShowWindow(row.selector, SW_SHOW);
        y += kRowStep;
    }
    y += 10;
    const int right = client.right;
    MoveWindow(GetDlgItem(dialog, kIdRfAllOn), 12, y - offset, 110, 28, TRUE);
    MoveWindow(GetDlgItem(dialog, kIdRfAllOff), 130, y - offset, 110, 28, TRUE);
    MoveWindow(GetDlgItem(dialog, kIdRfApply), right - 202, y - offset, 90, 28, TRUE);
    MoveWindow(GetDlgItem(dialog, kIdRfCancel), right - 107, y - offset, 90, 28, TRUE);
    g_dialog.contentHeight = std::max(y + 28 + 12, static_cast<int>(client.bottom));
    ClampScroll(dialog, g_dialog.scrollPos);
    INT_RegFiltersUpdateStatus(dialog);
}

void INT_RegFiltersUpdateStatus(HWND dialog) {
    int32_t visible = 0;
    int32_t on = 0;
    int32_t off = 0;
    for (const Row& row : g_dialog.rows) {
        if (!RowMatches(dialog, row)) {
            continue;
        }
        ++visible;
        if (INT_RegFiltersSavedLevel(row.loadedLevel, SelectedIndex(row)) > 0) {
            ++on;
        } else {
            ++off;
        }
    }
    const std::wstring text =
        L"Visible: " + std::to_wstring(visible) + L"   ON: " + std::to_wstring(on) + L"   OFF: " + std::to_wstring(off);
    SetDlgItemTextW(dialog, kIdRfStatus, text.c_str());
}

void INT_RegFiltersApply(HWND dialog) {
    (void)dialog;
    {
        // The shared lock keeps a tools/list answer from building its payload while the levels change.
        std::lock_guard<std::recursive_mutex> shared(MCP_SharedLock());
        for (const Row& row : g_dialog.rows) {
            MCP_RegCategory_SetLevel(row.category, INT_RegFiltersSavedLevel(row.loadedLevel, SelectedIndex(row)), 0);
        }
        MCP_RegCategory_SaveToConfig();
        MCP_RebuildRegistrationPayload();
    }
    HWND main = INT_GetMainWindow();
    if (main != nullptr && IsWindow(main)) {
        INT_UpdateRegFiltersButton(main);
        PostMessageW(main, kMsgRefreshPayloadLabel, 0, 0);
        PostMessageW(main, kMsgRefreshNextAlert, 0, 0);
    }
    const std::wstring note = L"[RegFilters] Category registration profile updated and registration payload rebuilt.";
    if (OnMainWindowThread(main)) {
        INT_LogWindowAppend(note);
    } else {
        // The pane belongs to another thread: the line goes through the log, which the pane's thread moves in.
        MCP_Log(kLogInfo, note);
    }
}

void INT_UpdateRegFiltersButton(HWND window) {
    HWND main = INT_GetMainWindow();
    HWND target = window != nullptr ? window : main;
    HWND button = target != nullptr ? GetDlgItem(target, kIdToolAccess) : nullptr;
    // Only the window's own thread touches the caption; from another thread the repaint request below suffices.
    if (button != nullptr && OnMainWindowThread(target) &&
        plain::Trim(ControlText(button, kButtonCaptionChars)) != kButtonCaption) {
        SetWindowTextW(button, kButtonCaption);
        InvalidateRect(button, nullptr, TRUE);
    }
    if (main != nullptr && IsWindow(main)) {
        PostMessageW(main, kMsgRepaintHeader, 0, 0);
    }
}
