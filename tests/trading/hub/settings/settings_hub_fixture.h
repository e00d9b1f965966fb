// Shared pieces of the Settings Hub window tests: a fixture that starts every test with a closed hub, fresh
// console settings and no page routines or hooks, the question seam answering from a script (and recording what
// was asked), stand-in target windows of each kind, and helpers that drive the hub's controls by messages.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_window.h"

namespace hubfix {

struct Question {
    std::wstring text;
    std::wstring caption;
    UINT type;
};

inline std::vector<Question>& Questions() {
    static std::vector<Question> asked;
    return asked;
}
// Answers for the next questions; an empty script answers No.
inline std::deque<int>& Answers() {
    static std::deque<int> answers;
    return answers;
}

inline int Ask(HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
    Questions().push_back({text, caption, type});
    if (Answers().empty()) {
        return IDNO;
    }
    const int answer = Answers().front();
    Answers().pop_front();
    return answer;
}

inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A top-level stand-in window with the given child controls (edits, or a combo for 2103), found by the target
// tests through its signature controls.
inline HWND MakeTarget(std::initializer_list<int32_t> ids) {
    const HWND window = CreateWindowExW(0, L"STATIC", L"target", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    for (const int32_t id : ids) {
        const wchar_t* cls = id == 2103 || id == 2163 || id == 2169 || id == 2170 || id == 2171 ? L"COMBOBOX" : L"EDIT";
        const DWORD style = WS_CHILD | (lstrcmpW(cls, L"COMBOBOX") == 0 ? CBS_DROPDOWNLIST : 0);
        CreateWindowExW(0, cls, L"", style, 0, 0, 100, 100, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                        GetModuleHandleW(nullptr), nullptr);
    }
    return window;
}

class HubTest : public testing::Test {
  protected:
    void SetUp() override {
        KT_Settings() = KT_ConsoleSettings();
        SettingsHub_Staged() = SettingsHub_StagedValues();
        SettingsHub_ValidationMessage.clear();
        for (int32_t page = 0; page < kHubPageCount; ++page) {
            SettingsHub_SetPageRoutines(page, SettingsHub_PageRoutines());
        }
        SettingsHub_SetTimerDialogHooks(SettingsHub_TimerDialogHooks());
        SettingsHub_SetAskHook(&Ask);
        Questions().clear();
        Answers().clear();
    }
    void TearDown() override {
        if (SettingsHub_Window() != nullptr) {
            DestroyWindow(SettingsHub_Window());
        }
        for (const HWND target : targets_) {
            DestroyWindow(target);
        }
        SettingsHub_SetAskHook(nullptr);
        Pump();
    }

    HWND Open(int32_t page, int32_t subPage, HWND owner = nullptr) {
        SettingsHub_Open(owner, page, subPage, nullptr);
        hub_ = SettingsHub_Window();
        Pump();
        return hub_;
    }
    HWND Target(std::initializer_list<int32_t> ids) {
        targets_.push_back(MakeTarget(ids));
        return targets_.back();
    }
    void Command(int32_t id, int32_t code = BN_CLICKED) {
        SendMessageW(hub_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(hub_, id)));
    }
    // Typed text: the control's own change notification reaches the hub as the user's edit would.
    void Type(int32_t id, const std::wstring& text) { SetWindowTextW(GetDlgItem(hub_, id), text.c_str()); }
    // A multi-line edit tells no change for WM_SETTEXT; typing replaces the selection, which it does tell.
    void TypeMultiLine(int32_t id, const std::wstring& text) {
        const HWND edit = GetDlgItem(hub_, id);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::string Text(int32_t id) { return SettingsHub_GetText(hub_, id); }
    std::wstring WideText(int32_t id) {
        wchar_t buffer[4200] = {};
        GetWindowTextW(GetDlgItem(hub_, id), buffer, 4200);
        return buffer;
    }
    bool Visible(int32_t id) { return IsWindowVisible(GetDlgItem(hub_, id)) != FALSE; }
    bool Enabled(int32_t id) { return IsWindowEnabled(GetDlgItem(hub_, id)) != FALSE; }
    bool Checked(int32_t id) { return SendMessageW(GetDlgItem(hub_, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    RECT RectOf(int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(hub_, id), &r);
        MapWindowPoints(nullptr, hub_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    std::string Status() { return Text(kHubStatus); }

    // Opens the hub on a page in the standard and the LCARS theme and pictures it as the screen shows it: `check`
    // looks at each picture (the dark background is checked here), which is then kept as <stem>_<theme>.bmp.
    template <class Check>
    void ShotInBothThemes(int32_t page, int32_t subPage, const std::wstring& stem, Check check) {
        KT_EnsureThemeBrushes();
        for (const wchar_t* theme : {L"", L"--lcars"}) {
            INT_ApplyThemeFromText(theme);
            const std::wstring name = INT_Theme_IsLcars() ? L"lcars" : L"standard";
            SCOPED_TRACE(plain::Utf8(name));
            ASSERT_NE(Open(page, subPage), nullptr);
            SetForegroundWindow(hub_);
            RedrawWindow(hub_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            const testenv::ClientShot shot = testenv::CaptureClient(hub_);
            ASSERT_GT(shot.width, 0);
            EXPECT_TRUE(shot.Near(5, 5, RGB(18, 24, 32)));
            check(shot);
            EXPECT_TRUE(shot.Save(stem + L"_" + name + L".bmp"));
            DestroyWindow(hub_);
        }
        INT_ApplyThemeFromText(L"");
    }

    HWND hub_ = nullptr;
    std::vector<HWND> targets_;
};

}  // namespace hubfix
