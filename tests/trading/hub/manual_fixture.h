// Shared pieces of the manual platform tests: the fake exchanges, a scratch program folder for the paper wallet,
// a stand-in trade console (pair box 5205, "Execution Mode: Live" box 5217) and the platform window driven by
// messages from the test's thread.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_settings.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/hub/manual/manual_view.h"

namespace manualfix {

// Every reading leaps past the Kraken client's 3-second cache, so each request reaches the fake.
inline uint64_t LeapingKrakenTick() {
    static uint64_t t = 1ull << 42;
    t += 10000;
    return t;
}

inline std::vector<std::wstring>& LogLines() {
    static std::vector<std::wstring> lines;
    return lines;
}
inline void CaptureLog(const std::wstring& text) {
    LogLines().push_back(text);
}

inline std::string TickerAnswer(const std::string& lastPrice) {
    return "{\"error\":[],\"result\":{\"ANYPAIR\":{\"a\":[\"1\",\"1\",\"1\"],\"c\":[\"" + lastPrice + "\",\"3\"]}}}";
}

class ManualPlatformTest : public exchfix::FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        KRAKEN_SetTickSource(&LeapingKrakenTick);
        INT_KT_SetCurrentVenue("kraken");
        KT_Settings().pair_mode = "manual";
        KT_Settings().paper_fee_bps = 10;
        KT_Settings().capture_suppressed = 0;
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureLog);
        LogLines().clear();
    }
    void TearDown() override {
        if (IsWindow(KT_Manual_Window())) {
            DestroyWindow(KT_Manual_Window());
        }
        if (console_ != nullptr) {
            DestroyWindow(console_);
        }
        KT_Manual_SetExecuteHook(nullptr);
        KT_Manual_SetClosePositionHook(nullptr);
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Finalize();
        KRAKEN_SetTickSource(nullptr);
        INT_KT_SetCurrentVenue("kraken");
        fake().TakeLog();
        FakeExchangeTest::TearDown();
    }

    // A stand-in trade console with its pair box and its live check box.
    HWND Console(bool live, std::initializer_list<const char*> pairs, const char* pairText) {
        console_ =
            CreateWindowExW(0, L"STATIC", L"console", WS_POPUP, 0, 0, 900, 800, nullptr, nullptr, nullptr, nullptr);
        const HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 200, console_,
                                           reinterpret_cast<HMENU>(5205), nullptr, nullptr);
        for (const char* pair : pairs) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(pair).c_str()));
        }
        SetWindowTextW(combo, plain::Wide(pairText).c_str());
        CreateWindowExW(0, L"BUTTON", L"Execution Mode: Live", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 100, 20, console_,
                        reinterpret_cast<HMENU>(5217), nullptr, nullptr);
        SetLive(live);
        return console_;
    }
    void SetLive(bool live) { CheckDlgButton(console_, 5217, live ? BST_CHECKED : BST_UNCHECKED); }

    // Opens the platform; with `load` the first snapshot (its 10 ms timer) has run when this returns.
    HWND Open(HWND owner, bool load = true) {
        EXPECT_EQ(KT_Manual_OpenPlatform(owner), 1);
        platform_ = KT_Manual_Window();
        if (load) {
            PumpUntil([this] { return Text(kMpStatus).rfind("Ready - ", 0) == 0; });
        }
        return platform_;
    }

    void Pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    template <typename Done>
    bool PumpUntil(Done done, DWORD ms = 5000) {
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

    void Command(int32_t id, int32_t code = BN_CLICKED) {
        SendMessageW(platform_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(platform_, id)));
    }
    void Click(int32_t id) {  // an option button or check box clicked by the user
        if (id == kMpBuy || id == kMpSell || id == kMpMarket || id == kMpLimit) {
            const int32_t first = id == kMpBuy || id == kMpSell ? kMpBuy : kMpMarket;
            CheckRadioButton(platform_, first, first + 1, id);
        } else {
            const bool on = IsDlgButtonChecked(platform_, id) == BST_CHECKED;
            CheckDlgButton(platform_, id, on ? BST_UNCHECKED : BST_CHECKED);
        }
        Command(id);
    }
    std::string Text(int32_t id) const {
        wchar_t text[4096] = {};
        GetDlgItemTextW(platform_, id, text, 4096);
        return plain::Utf8(text);
    }
    void Type(int32_t id, const std::string& text) {  // as the user types: the edit tells the window
        SetDlgItemTextW(platform_, id, plain::Wide(text).c_str());
    }

    static void SaveWallet(double cash, double qty, const std::string& symbol, double avgEntry) {
        PaperWalletState w;
        w.start_balance = 10000;
        w.cash_balance = cash;
        w.asset_qty = qty;
        w.asset_symbol = symbol;
        w.avg_entry = avgEntry;
        ASSERT_TRUE(INT_KT_PaperSaveState(w));
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const exchfix::Request& r : fake().TakeLog()) {
            paths.push_back(r.path);
        }
        return paths;
    }
    static bool Logged(const std::wstring& part) {
        MCP_Log_FlushToWindow();
        for (const std::wstring& line : LogLines()) {
            if (line.find(part) != std::wstring::npos) {
                return true;
            }
        }
        return false;
    }

    exchfix::ScratchProgram program_;  // the paper wallet's folder and a fresh Kraken request budget
    HWND console_ = nullptr;
    HWND platform_ = nullptr;
};

}  // namespace manualfix
