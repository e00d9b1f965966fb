// The per-slot advanced settings dialog of the Dialog Arena.
#include "ui/arena/arena_advanced.h"

#include "core/log.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_ids.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_window.h"

namespace {

// Mirrors one slot's three arena check boxes in a small window. ModelAdvDlg_Open stores the slot
// in g_adv and creates the window; WM_CREATE then builds the controls from kRows and copies the
// arena's states in. OK copies them back and updates the arena's summary, while Cancel and the
// close box drop the changes. Both directions go through Pairs, which finds the arena boxes by the
// stored slot.
constexpr int32_t kWidth = 420, kHeight = 240;  // pixels at every DPI

// The dialog handle is null while no window is open; the slot is 0 until the first open and keeps
// its last value after the window closes.
struct AdvState {
    HWND dialog = nullptr;
    int32_t slot = 0;
    bool classRegistered = false;
};
AdvState g_adv;

// The arena's Seed, Out and In boxes of a slot 1..3, in the order of the dialog's boxes.
struct SlotBoxes {
    int32_t seed, out, in;
};
constexpr SlotBoxes kSlotBoxes[3] = {{IDC_DA_SEED_A, IDC_DA_OUT_A, IDC_DA_IN_A},
                                     {IDC_DA_SEED_B, IDC_DA_OUT_B, IDC_DA_IN_B},
                                     {IDC_DA_SEED_C, IDC_DA_OUT_C, IDC_DA_IN_C}};

struct Row {
    int32_t id;
    const wchar_t* caption;
    DWORD style;
    int x, y, w, h;
};
constexpr Row kRows[] = {
    {kModelAdvSeedBox, L"Use fixed seed for reproducible responses", BS_AUTOCHECKBOX, 20, 20, 360, 24},
    {kModelAdvOutBox, L"Log model output (Out)", BS_AUTOCHECKBOX, 20, 54, 360, 24},
    {kModelAdvInBox, L"Log model input (In)", BS_AUTOCHECKBOX, 20, 88, 360, 24},
    {kModelAdvOk, L"OK", BS_DEFPUSHBUTTON, 200, 140, 80, 28},
    {kModelAdvCancel, L"Cancel", BS_PUSHBUTTON, 300, 140, 80, 28},
};

// The stored slot must be 1 to 3, since it indexes kSlotBoxes without a check. Both id arrays keep
// the order Seed, Out, In: for slot 2 with toArena set, i = 0 copies kModelAdvSeedBox to
// IDC_DA_SEED_B.
void Pairs(void (*copy)(HWND from, int32_t fromId, HWND to, int32_t toId), bool toArena, HWND dialog) {
    const SlotBoxes& boxes = kSlotBoxes[g_adv.slot - 1];
    const int32_t arenaIds[] = {boxes.seed, boxes.out, boxes.in};
    const int32_t dialogIds[] = {kModelAdvSeedBox, kModelAdvOutBox, kModelAdvInBox};
    const HWND arena = DialogForm_Window();
    for (int32_t i = 0; i < 3; ++i) {
        if (toArena) {
            copy(dialog, dialogIds[i], arena, arenaIds[i]);
        } else {
            copy(arena, arenaIds[i], dialog, dialogIds[i]);
        }
    }
}

void CopyCheck(HWND from, int32_t fromId, HWND to, int32_t toId) {
    DialogForm_SetCheck(to, toId, DialogForm_GetCheck(from, fromId) ? 1 : 0);
}

void Close(HWND hwnd) {
    DestroyWindow(hwnd);
    g_adv.dialog = nullptr;
}

// Runs inside CreateWindowExW, when g_adv.dialog is still null, so it works on the handle it is
// given.
void OnCreate(HWND hwnd) {
    const HFONT font = DialogForm_EnsureGuiFont(hwnd);
    for (const Row& r : kRows) {
        // For a child window the menu argument carries the control id, by which WM_COMMAND reports
        // the control.
        const HWND control =
            CreateWindowExW(0, L"BUTTON", r.caption, WS_CHILD | WS_VISIBLE | r.style, r.x, r.y, r.w, r.h, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(r.id)), GetModuleHandleW(nullptr), nullptr);
        if (control != nullptr && font != nullptr) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    }
    if (g_adv.slot >= 1 && g_adv.slot <= 3) {
        Pairs(&CopyCheck, false, hwnd);
    }
}

bool Register() {
    if (g_adv.classRegistered) {
        return true;
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ModelAdvDlg;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kModelAdvClass;
    // An already existing class counts as success; the error code is read only when
    // RegisterClassExW returns 0.
    g_adv.classRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    if (!g_adv.classRegistered) {
        MCP_Log(kLogError, "ModelAdvDlg_Open: RegisterClassExW failed, code " + std::to_string(GetLastError()));
    }
    return g_adv.classRegistered;
}

}  // namespace

HWND ModelAdvDlg_Window() {
    return g_adv.dialog;
}

int32_t ModelAdvDlg_Slot() {
    return g_adv.slot;
}

void ModelAdvDlg_Open(HWND arena, int32_t slot) {
    if (slot < 1 || slot > 3) {
        return;
    }
    if (g_adv.dialog != nullptr) {
        // A window destroyed along with its owner does not pass through Close and leaves a stale
        // handle here, which IsWindow detects. A live dialog is just brought forward and keeps its
        // slot, even when another slot is asked for.
        if (IsWindow(g_adv.dialog)) {
            ShowWindow(g_adv.dialog, SW_SHOWNORMAL);
            SetForegroundWindow(g_adv.dialog);
            return;
        }
        g_adv.dialog = nullptr;
    }
    // Set before the window exists, because WM_CREATE arrives during CreateWindowExW and reads the
    // slot.
    g_adv.slot = slot;
    const wchar_t* const titles[] = {L"Model A Advanced Settings", L"Model B Advanced Settings",
                                     L"Model C Advanced Settings"};
    if (!Register()) {
        return;
    }
    g_adv.dialog = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, kModelAdvClass, titles[slot - 1],
                                   WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, kWidth, kHeight, arena, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (g_adv.dialog == nullptr) {
        MCP_Log(kLogError, "ModelAdvDlg_Open: CreateWindowExW failed, code " + std::to_string(GetLastError()));
        return;
    }
    RECT owner = {};
    if (arena != nullptr && GetWindowRect(arena, &owner)) {
        // Centres the dialog on its owner: one reaching from 100 to 1100 gives 100 + (1000 - 420)
        // / 2 = 390 as the left edge. Without an owner rectangle the dialog stays at 0, 0.
        SetWindowPos(g_adv.dialog, nullptr, owner.left + (owner.right - owner.left - kWidth) / 2,
                     owner.top + (owner.bottom - owner.top - kHeight) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    ShowWindow(g_adv.dialog, SW_SHOWNORMAL);
    UpdateWindow(g_adv.dialog);
    SetForegroundWindow(g_adv.dialog);
}

LRESULT CALLBACK ModelAdvDlg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return 0;
        case WM_COMMAND:
            // The whole wParam is compared, so the notification code in its high word must be 0,
            // which is BN_CLICKED. The check boxes toggle themselves and need no case.
            if (wParam == kModelAdvOk) {
                Pairs(&CopyCheck, true, hwnd);
                DialogForm_UpdateSummary(DialogForm_Window());
                Close(hwnd);
                return 0;
            }
            if (wParam == kModelAdvCancel) {
                Close(hwnd);
                return 0;
            }
            break;
        case WM_CLOSE:
            Close(hwnd);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
