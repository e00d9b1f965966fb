// Shared pieces of the quick start tests: a stand-in trade console (the controls the hand-over writes, edits that
// mark a field touched on a change the way the console does, and a record of the quick actions it was posted), the
// console opener hook, Kraken and Binance credentials in the configuration, and the fake exchanges, so a test can
// see that nothing reached an exchange.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "trading/console/kt_jobs.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/quickstart/quickstart_session.h"
#include "trading/hub/quickstart/quickstart_window.h"

namespace qsfix {

inline std::vector<WPARAM>& QuickActions() {
    static std::vector<WPARAM> actions;
    return actions;
}
inline std::vector<std::string>& OpenedVenues() {
    static std::vector<std::string> venues;
    return venues;
}
inline HWND& Console() {
    static HWND console = nullptr;
    return console;
}

// The console marks a field touched when its edit changes, unless the change is the program's own.
inline LRESULT CALLBACK FakeConsoleProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && KT_Settings().capture_suppressed == 0) {
        KT_Settings().risk_touched = 1;
        KT_Settings().custom_prompt_touched = 1;
    }
    if (msg == WM_KT_QUICK_ACTION) {
        QuickActions().push_back(wParam);
        return 0;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

inline HWND MakeFakeConsole() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &FakeConsoleProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QsFakeConsole";
        registered = RegisterClassW(&wc) != 0;
    }
    const HWND console = CreateWindowExW(0, L"QsFakeConsole", L"console", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
    for (int32_t id : {5202, 5203, 5204, 5205}) {
        CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 200, console,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    // Single-line edits: a multi-line edit does not report a WM_SETTEXT change with EN_CHANGE.
    for (int32_t id : {5201, 5206, 5207, 5208, 5209, 5210, 5211, 5212, 5213, 5224, 5249, 5250}) {
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL | (id == 5224 ? ES_MULTILINE : 0), 0, 0, 100, 20,
                        console, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    for (int32_t id : {5214, 5215, 5216, 5217, 5247, 5248}) {
        CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 100, 20, console,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    for (const char* provider : {"LM Studio", "OpenAI"}) {
        KT_ComboAdd(GetDlgItem(console, 5202), provider);
    }
    for (int32_t id : {5203, 5204}) {
        for (const char* model : {"gpt-4o-mini", "llama-3-8b"}) {
            KT_ComboAdd(GetDlgItem(console, id), model);
        }
    }
    return console;
}

inline HWND OpenFakeConsole(HWND, const std::string& venue) {
    OpenedVenues().push_back(venue);
    Console() = MakeFakeConsole();
    return Console();
}

inline void Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > until) {
            return false;
        }
        Pump();
        Sleep(5);
    }
    return true;
}

// The command line as the program's start-up hands it over: the unlock answer and whether a trade option was given.
inline std::string& UnlockAnswer() {
    static std::string answer = "prompt";
    return answer;
}
inline bool& TradeOptionGiven() {
    static bool given = false;
    return given;
}
inline std::string GivenUnlockAnswer() {
    return UnlockAnswer();
}
inline bool GivenTradeOption() {
    return TradeOptionGiven();
}

inline void UseConfig(const std::string& json) {
    if (MCP_ConfigDoc > 0) {
        W_JSON_FreeHandle(MCP_ConfigDoc);
    }
    MCP_ConfigDoc = json.empty() ? 0 : W_JSON_ParseStringUtf8(json);
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
}
constexpr char kKrakenOnly[] = R"({"KrakenAPIKey":"qs-key","KrakenAPISecret":"c2VjcmV0"})";
constexpr char kBothVenues[] =
    R"({"KrakenAPIKey":"qs-key","KrakenAPISecret":"c2VjcmV0","BinanceAPIKey":"bk","BinanceAPISecret":"bs"})";

// The unlock question's seam: the last question asked, answered No or Yes.
inline std::string& LastQuestion() {
    static std::string text;
    return text;
}
inline int AnswerNo(const std::string& text, const std::string&, UINT) {
    LastQuestion() = text;
    return IDNO;
}
inline int AnswerYes(const std::string& text, const std::string&, UINT) {
    LastQuestion() = text;
    return IDYES;
}

class QuickStartTest : public exchfix::FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        INT_KT_SetCurrentVenue("kraken");
        UseConfig(kKrakenOnly);
        UnlockAnswer() = "prompt";
        KT_Beginner_SetMessageBox(&AnswerNo);
        KT_BeginnerHooks hooks;
        hooks.openTradeConsole = &OpenFakeConsole;
        KT_Beginner_SetHooks(hooks);
        KT_BeginnerCommandLine commandLine;
        commandLine.liveUnlockAnswer = &GivenUnlockAnswer;
        commandLine.wantsTradeConsole = &GivenTradeOption;
        KT_Beginner_SetCommandLine(commandLine);
        TradeOptionGiven() = false;
        QuickActions().clear();
        OpenedVenues().clear();
        Console() = nullptr;
        LastQuestion().clear();
        fake().TakeLog();
    }
    void TearDown() override {
        if (IsWindow(KT_Beginner_Window())) {
            DestroyWindow(KT_Beginner_Window());
        }
        if (Console() != nullptr) {
            DestroyWindow(Console());
        }
        PumpUntil([] { return !INT_KT_ModelsBusy(kKtModelsTargetQuickStart); }, 3000);
        exchfix::DisarmLiveTrading();
        KT_Beginner_SetMessageBox(nullptr);
        KT_Beginner_SetHooks(KT_BeginnerHooks());
        KT_Beginner_SetCommandLine(KT_BeginnerCommandLine());
        UnlockAnswer() = "prompt";
        UseConfig("");
        FakeExchangeTest::TearDown();
    }
};

}  // namespace qsfix
