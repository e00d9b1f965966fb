// The Learning Lab window under Xvfb, driven by messages from the test's thread. Cycles are the real learning
// cycle on the synthetic market, run by the real worker thread, with their model requests answered by a fake
// prompt executor (the IQ execution seam) that can hold a request until the test releases it.
#include "trading/hub/learning/learning_lab_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_result_text.h"
#include "core/plain_text.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "trading/hub/learning/learning_cycle.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/learning_cycle_fixture.h"
#include "trading/hub/learning_run_support.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr char kAnswer[] =
    "POLICY_SUMMARY:\r\nWins come from trend days.\r\nPROMPT_APPENDIX:\r\nTrade only with the trend.\r\n"
    "POLICY_JSON: {\"policy_rules\":[\"Skip chop.\"],\"risk_limits\":{\"risk_multiplier\":0.30},\"confidence\":64}";

// The fake model: counts requests and, while `hold` is set, keeps each request until `release` is signalled.
struct FakeModel {
    std::atomic<int> requests{0};
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ~FakeModel() {
        SetEvent(release);
        CloseHandle(entered);
        CloseHandle(release);
    }
    void Hold() { ResetEvent(release); }
};
FakeModel* g_model = nullptr;

int32_t Answer(const PromptExecArgs& a, std::string& result, std::string& modelUsed, std::string& error) {
    ++g_model->requests;
    SetEvent(g_model->entered);
    WaitForSingleObject(g_model->release, 20000);
    result = kAnswer;
    modelUsed = a.model;
    error.clear();
    return 1;
}

bool g_threadStartWorks = true;
bool StartThread(int32_t runId) {
    return g_threadStartWorks && KT_Learning_StartWorker(runId);
}

// Dispatches this thread's messages (the worker reads the console's model boxes through them) until done holds.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 20000) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > until) {
            return false;
        }
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LearningLab : public cyclefix::CycleTest {
  protected:
    void SetUp() override {
        CycleTest::SetUp();
        g_model = &model_;
        g_threadStartWorks = true;
        savedExecutors_ = IQExec_SetExecutors(&Answer);
        KT_LearningCycleHooks hooks;
        hooks.extractResponseText = &IQResult_ExtractText;
        KT_Learning_SetCycleHooks(hooks);
        KT_LearningRunSeams seams;
        seams.startThread = &StartThread;
        KT_Learning_SetRunSeams(seams);
        KT_Learning_SetStatusText("");  // no status left behind by runs of earlier tests
        console_.AddItems(5203, {"qwen-primary"});
        console_.Select(5203, 0);
        cyclefix::WriteLedger(
            cyclefix::EquityLedger({1000, 1010, 1005, 1020, 1030, 1025, 1040, 1050, 1045, 1060, 1070, 1080}));
    }
    void TearDown() override {
        if (IsWindow(KT_Learning_LabWindow())) {
            DestroyWindow(KT_Learning_LabWindow());
        }
        SetEvent(model_.release);
        // A worker still running ends before the next test (or the scratch folder) goes away.
        PumpUntil([] { return KT_Learning_GetRunState().running == 0; });
        KT_Learning_SetRunSeams({});
        KT_Learning_SetCycleHooks({});
        KT_Learning_SetLabHooks({});
        IQExec_SetExecutors(savedExecutors_);
        g_model = nullptr;
        CycleTest::TearDown();
    }

    HWND Open() {
        KT_Learning_OpenDialog(console_.hwnd());
        lab_ = KT_Learning_LabWindow();
        return lab_;
    }
    std::string Text(int32_t id) const {
        const HWND control = GetDlgItem(lab_, id);
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        return plain::Utf8(text);
    }
    void Type(int32_t id, const std::string& text) const {
        SetWindowTextW(GetDlgItem(lab_, id), plain::Wide(text).c_str());
    }
    void Command(int32_t id) const { SendMessageW(lab_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int32_t id) const { return IsWindowEnabled(GetDlgItem(lab_, id)) != FALSE; }
    bool ShowsRunning() const {
        return Text(kLabClose) == "&Stop" && !Enabled(kLabRun) && !Enabled(kLabLookback) && !Enabled(kLabDeep);
    }
    bool ShowsIdle() const { return Text(kLabClose) == "&Close" && Enabled(kLabRun) && Enabled(kLabIqChain); }
    // The done message was handled (a progress refresh after the worker's end already shows the lab idle).
    bool Finished() const { return ShowsIdle() && Text(kLabStatus).rfind("Last run finished at ", 0) == 0; }
    std::string SettingsFile() const { return cyclefix::ReadFile(KT_Learning_SettingsPath()); }
    // Waits until the held model request has been made.
    bool RequestEntered() {
        return PumpUntil([this] { return WaitForSingleObject(model_.entered, 0) == WAIT_OBJECT_0; });
    }

    FakeModel model_;
    IQExecutorsFn savedExecutors_ = nullptr;
    ktfix::ConsoleWindow console_;
    HWND lab_ = nullptr;
};

}  // namespace

TEST_F(LearningLab, OpensWithTheSavedSettingsOnceAndRaises) {
    cyclefix::WriteFile(KT_Learning_SettingsPath(),
                        R"({"enabled":"1","strategy":"walk_forward","lookback_trades":"120","rounds":"3",)"
                        R"("use_iq":"1","iq_chain":"cot,multivote","apply_prompt":"0","auto_after_run_once":"1"})");
    ASSERT_NE(Open(), nullptr);
    wchar_t cls[64] = {}, title[64] = {};
    GetClassNameW(lab_, cls, 64);
    GetWindowTextW(lab_, title, 64);
    EXPECT_STREQ(cls, L"Halvermoor_KT_Learning_Dlg");
    EXPECT_STREQ(title, L"Kraken Learning Lab");
    EXPECT_EQ(GetWindow(lab_, GW_OWNER), console_.hwnd());
    RECT frame{};
    GetWindowRect(lab_, &frame);
    EXPECT_EQ(frame.left, 180);
    EXPECT_EQ(frame.top, 100);
    EXPECT_EQ(frame.right - frame.left, 860);
    EXPECT_EQ(frame.bottom - frame.top, 620);
    MINMAXINFO info{};
    SendMessageW(lab_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 860);
    EXPECT_EQ(info.ptMinTrackSize.y, 620);

    EXPECT_EQ(IsDlgButtonChecked(lab_, kLabEnabled), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(lab_, kLabUseIq), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(lab_, kLabApplyToPrompt), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(lab_, kLabAutoAfterRun), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(lab_, kLabStrategy, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageW(lab_, kLabStrategy, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(kLabLookback) + " " + Text(kLabRounds) + " " + Text(kLabIqChain), "120 3 cot,multivote");
    EXPECT_EQ(Text(kLabKpi), "Last cycle KPI: not available yet.");
    EXPECT_EQ(Text(kLabPolicy),
              "Updated: <none> | Strategy: Walk-Forward Validation\r\nActive rules:\r\n"
              "No learned policy rules available yet.");
    EXPECT_EQ(Text(kLabStatus), "Ready.");
    EXPECT_EQ(Text(kLabInfo),
              "Strategies: AAR-PDCA, Walk-Forward, Proposer-Critic-Judge.\r\n"
              "Each run writes notes/policy to PaperTrading\\\\Learning\\\\.");
    EXPECT_TRUE(ShowsIdle());
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);  // switched back after the lab's own writes

    ShowWindow(lab_, SW_MINIMIZE);
    KT_Learning_OpenDialog(console_.hwnd());
    EXPECT_EQ(KT_Learning_LabWindow(), lab_);  // no second window
    EXPECT_FALSE(IsIconic(lab_));
    int windows = 0;
    for (HWND w = FindWindowW(L"Halvermoor_KT_Learning_Dlg", nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, L"Halvermoor_KT_Learning_Dlg", nullptr)) {
        ++windows;
    }
    EXPECT_EQ(windows, 1);
}

// Presets write only the edits; the settings take them when the lab is closed (or saved, or a cycle starts), and
// an out-of-range number is corrected in the settings while the edit keeps what was typed.
TEST_F(LearningLab, PresetsAndTypedOptionsReachTheSettingsFile) {
    ASSERT_NE(Open(), nullptr);
    struct Case {
        int32_t button;
        const char *lookback, *rounds, *status;
    };
    for (const Case& c : {Case{kLabQuick, "40", "1", "Preset: Quick (lookback=40, rounds=1)"},
                          Case{kLabDeep, "200", "4", "Preset: Deep (lookback=200, rounds=4)"},
                          Case{kLabStandard, "80", "2", "Preset: Standard (lookback=80, rounds=2)"}}) {
        Command(c.button);
        EXPECT_EQ(Text(kLabLookback), c.lookback);
        EXPECT_EQ(Text(kLabRounds), c.rounds);
        EXPECT_EQ(Text(kLabStatus), c.status);
    }
    Command(kLabQuick);
    EXPECT_EQ(KT_Learning_GetSettings().lookback_trades, 80);  // not yet taken
    SendMessageW(lab_, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(lab_));
    EXPECT_EQ(KT_Learning_LabWindow(), nullptr);
    EXPECT_TRUE(Has(SettingsFile(), R"("lookback_trades":"40")")) << SettingsFile();
    EXPECT_TRUE(Has(SettingsFile(), R"("rounds":"1")")) << SettingsFile();

    // Typed values: a lookback of 5 and rounds of 9 are corrected, a Unicode chain is kept whole.
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Text(kLabLookback), "40");
    Type(kLabLookback, "5");
    Type(kLabRounds, "9");
    Type(kLabIqChain, " ä-step, кириллица ,, 日本 ");
    SendDlgItemMessageW(lab_, kLabStrategy, CB_SETCURSEL, 2, 0);
    CheckDlgButton(lab_, kLabApplyToPrompt, BST_CHECKED);
    Command(kLabSave);
    EXPECT_EQ(Text(kLabStatus), "Options saved.");
    EXPECT_EQ(Text(kLabRunLog), "[Learning] Options saved to " + KT_Learning_SettingsPath());
    const KT_LearningSettings s = KT_Learning_GetSettings();
    EXPECT_EQ(s.lookback_trades, 10);
    EXPECT_EQ(s.rounds, 5);
    EXPECT_EQ(s.iq_chain, "ä-step,кириллица,日本");
    EXPECT_EQ(s.strategy, "proposer_critic_judge");
    EXPECT_EQ(s.apply_to_prompt, 1);
    EXPECT_EQ(Text(kLabLookback), "5");  // shown as typed until the lab opens again
    EXPECT_TRUE(Has(SettingsFile(), R"("lookback_trades":"10")")) << SettingsFile();
    DestroyWindow(lab_);
    KT_Learning_SetSettings(KT_LearningSettings());
    ASSERT_NE(Open(), nullptr);  // loaded back from the file
    EXPECT_EQ(Text(kLabLookback) + " " + Text(kLabRounds), "10 5");
    EXPECT_EQ(Text(kLabIqChain), "ä-step,кириллица,日本");
    EXPECT_EQ(SendDlgItemMessageW(lab_, kLabStrategy, CB_GETCURSEL, 0, 0), 2);
}

// A settings file that could not be read is neither saved over nor reported as saved.
TEST_F(LearningLab, SaveOverAnUnreadableSettingsFileIsRefused) {
    cyclefix::WriteFile(KT_Learning_SettingsPath(), "{ not json");
    ASSERT_NE(Open(), nullptr);
    Command(kLabDeep);
    Command(kLabSave);
    EXPECT_EQ(Text(kLabStatus), "Options could not be saved.");
    EXPECT_TRUE(Has(Text(kLabRunLog), "[Learning] Options could not be saved")) << Text(kLabRunLog);
    EXPECT_EQ(SettingsFile(), "{ not json");
}

TEST_F(LearningLab, RunsACycleOnTheSyntheticMarketAndShowsItsResult) {
    ASSERT_NE(Open(), nullptr);
    model_.Hold();
    Command(kLabQuick);
    Command(kLabRun);
    EXPECT_TRUE(ShowsRunning());
    EXPECT_EQ(Text(kLabRunLog), "[Learning] Running...\r\n");
    EXPECT_EQ(KT_Learning_GetSettings().lookback_trades, 40);  // taken and saved at the start
    EXPECT_TRUE(Has(SettingsFile(), R"("lookback_trades":"40")"));
    const KT_LearningRunState started = KT_Learning_GetRunState();
    EXPECT_EQ(started.owner, console_.hwnd());
    EXPECT_EQ(started.notify, lab_);
    ASSERT_TRUE(RequestEntered());
    // Progress messages reach the lab and refresh its status while the model is asked.
    ASSERT_TRUE(PumpUntil([this] { return Text(kLabStatus) == "Direct advisor review in progress..."; }));
    Command(kLabRun);  // the button is disabled; a click that still arrives changes nothing
    EXPECT_EQ(KT_Learning_CurrentRunId(), started.run_id);
    Command(kLabSave);
    EXPECT_EQ(Text(kLabStatus), "Save disabled while learning is running.");

    SetEvent(model_.release);
    ASSERT_TRUE(PumpUntil([this] { return Finished(); }));
    EXPECT_EQ(model_.requests.load(), 1);
    EXPECT_EQ(KT_Learning_GetRunState().running, 0);
    EXPECT_EQ(0u, Text(kLabStatus).find("Last run finished at ")) << Text(kLabStatus);
    EXPECT_EQ(Text(kLabStatus).size(), std::string("Last run finished at MM-DD-YYYY hh:mm:ss").size());
    const std::string log = Text(kLabRunLog);
    EXPECT_EQ(0u, log.find("[Learning] AAR-PDCA Reflective Journal complete. Sample trades=12/40")) << log;
    EXPECT_TRUE(Has(log, "\r\n\r\n" + KT_Learning_GetRunState().appendix)) << log;
    EXPECT_TRUE(Has(log, "Trade only with the trend.")) << log;
    const KT_LearningLastCycle cycle = KT_Learning_GetLastCycle();
    EXPECT_EQ(Text(kLabKpi), "Last cycle KPI: sample=12 | win rate=" + TIQ_Fixed(cycle.win_rate_pct, 1) +
                                 "% | expectancy=$" + TIQ_Fixed(cycle.expectancy_usd, 2) +
                                 " | drawdown=" + TIQ_Fixed(cycle.drawdown_pct, 2) + "%");
    EXPECT_EQ(0u, Text(kLabPolicy)
                      .find("Updated: " + cycle.updated_at +
                            " | Strategy: AAR-PDCA Reflective Journal\r\nActive rules:\r\n"));
    EXPECT_TRUE(Has(Text(kLabPolicy), "Wins come from trend days.")) << Text(kLabPolicy);
    EXPECT_EQ(KT_Learning_GetRunState().owner, nullptr);  // the lab handled the done message
}

TEST_F(LearningLab, StopEndsTheCycleAtItsNextStepAndKeepsThePolicy) {
    ASSERT_NE(Open(), nullptr);
    model_.Hold();
    Command(kLabRun);
    ASSERT_TRUE(RequestEntered());
    Command(kLabClose);  // "&Stop"
    ASSERT_TRUE(PumpUntil([this] { return Text(kLabStatus) == "Stopping after current learning step..."; }));
    EXPECT_TRUE(IsWindow(lab_));
    EXPECT_TRUE(ShowsRunning());
    SetEvent(model_.release);
    ASSERT_TRUE(PumpUntil([this] { return Finished(); }));
    EXPECT_EQ(Text(kLabRunLog), "[Learning] Cancelled by user; previous policy kept.");
    EXPECT_EQ(cyclefix::ReadFile(KT_Learning_PolicyPath()), "");
    EXPECT_EQ(cyclefix::ReadFile(KT_Learning_AppendixPath()), "");
    EXPECT_EQ(Text(kLabKpi), "Last cycle KPI: not available yet.");
    Command(kLabClose);  // idle again: the button closes
    EXPECT_FALSE(IsWindow(lab_));
}

// Closed during a run, the lab is no longer the run's target: the run ends on its own, clears running, and its
// done message goes to the console that owns the lab. A lab closed mid-run does not save the options.
TEST_F(LearningLab, ClosingDuringARunLeavesTheRunToItsOwner) {
    ASSERT_NE(Open(), nullptr);
    model_.Hold();
    Command(kLabRun);
    ASSERT_TRUE(RequestEntered());
    const int32_t runId = KT_Learning_CurrentRunId();
    const std::string savedAtStart = SettingsFile();
    CheckDlgButton(lab_, kLabEnabled, BST_CHECKED);
    SendMessageW(lab_, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(lab_));
    EXPECT_EQ(KT_Learning_LabWindow(), nullptr);
    KT_LearningRunState run = KT_Learning_GetRunState();
    EXPECT_EQ(run.running, 1);
    EXPECT_EQ(run.notify, nullptr);
    EXPECT_EQ(SettingsFile(), savedAtStart);

    SetEvent(model_.release);
    runfix::Posted seen;
    ASSERT_TRUE(runfix::WaitForDone(console_.hwnd(), runId, seen));
    run = KT_Learning_GetRunState();
    EXPECT_EQ(run.running, 0);
    EXPECT_EQ(run.result, 1);
    KT_Learning_HandleWorkerDone(console_.hwnd());  // the console's handler; no lab to refresh
    EXPECT_TRUE(Has(console_.Text(5224), "[Learning] AAR-PDCA Reflective Journal complete.")) << console_.Text(5224);
    EXPECT_TRUE(Has(console_.Text(5224), "[Learning Policy] ")) << console_.Text(5224);
    EXPECT_EQ(KT_Learning_LabWindow(), nullptr);
}

// An automatic run started by the console before the lab opens: the lab shows it running, becomes its target and
// shows its end; done and progress messages of an older run change nothing.
TEST_F(LearningLab, ALabOpenedDuringAnAutomaticRunTakesItsEnd) {
    KT_LearningSettings s = KT_Learning_GetSettings();
    s.enabled = 1;
    s.auto_after_run_once = 1;
    KT_Learning_SetSettings(s);
    model_.Hold();
    KT_Learning_StartAuto(console_.hwnd());
    ASSERT_EQ(KT_Learning_GetRunState().running, 1);
    const int32_t runId = KT_Learning_CurrentRunId();
    ASSERT_TRUE(RequestEntered());
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(ShowsRunning());
    EXPECT_EQ(KT_Learning_GetRunState().notify, lab_);
    SetEvent(model_.release);
    ASSERT_TRUE(PumpUntil([this] { return Finished(); }));
    EXPECT_EQ(0u, Text(kLabStatus).find("Last run finished at ")) << Text(kLabStatus);
    EXPECT_EQ(0u, Text(kLabRunLog).find("[Learning] AAR-PDCA Reflective Journal complete.")) << Text(kLabRunLog);

    for (const UINT msg : {WM_KT_LEARNING_DONE, WM_KT_LEARNING_PROGRESS}) {
        KT_Learning_SetStatus(lab_, "marker");
        SetDlgItemTextW(lab_, kLabRunLog, L"log");
        PostMessageW(lab_, msg, static_cast<WPARAM>(runId - 1 > 0 ? runId - 1 : runId + 7), 0);
        PumpUntil([] { return false; }, 200);
        EXPECT_EQ(Text(kLabStatus), "marker") << msg;
        EXPECT_EQ(Text(kLabRunLog), "log") << msg;
    }
    PostMessageW(lab_, WM_KT_LEARNING_PROGRESS, static_cast<WPARAM>(runId), 0);  // the current run refreshes
    ASSERT_TRUE(PumpUntil([this] { return Text(kLabStatus) != "marker"; }, 2000));
    EXPECT_EQ(0u, Text(kLabStatus).find("Last run finished at ")) << Text(kLabStatus);
}

TEST_F(LearningLab, AWorkerThatCannotStartPutsTheLabBackToIdle) {
    g_threadStartWorks = false;
    ASSERT_NE(Open(), nullptr);
    Command(kLabRun);
    EXPECT_TRUE(ShowsIdle());
    EXPECT_EQ(Text(kLabStatus), "Learning worker could not be started.");
    EXPECT_EQ(Text(kLabRunLog), "[Learning] Could not start worker thread.");
    const KT_LearningRunState run = KT_Learning_GetRunState();
    EXPECT_EQ(run.running, 0);
    EXPECT_EQ(run.notify, nullptr);
    EXPECT_EQ(model_.requests.load(), 0);
    g_threadStartWorks = true;
    Command(kLabRun);  // a later start works
    ASSERT_TRUE(PumpUntil([this] { return Finished() && Has(Text(kLabRunLog), "complete."); }));
}

TEST_F(LearningLab, LayoutFollowsTheClientSize) {
    ASSERT_NE(Open(), nullptr);
    const auto rect = [this](int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(lab_, id), &r);
        MapWindowPoints(HWND_DESKTOP, lab_, reinterpret_cast<POINT*>(&r), 2);
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
               std::to_string(r.bottom - r.top);
    };
    struct Case {
        int32_t w, h, id;
        const char* want;
    };
    const Case cases[] = {
        {860, 600, kLabRun, "528,44 320x32"},  // content 836: right column 320
        {860, 600, kLabIqChain, "152,234 364x24"}, {860, 600, kLabOutputHeading, "12,270 836x20"},
        {860, 600, kLabPolicy, "12,320 836x68"},   {860, 600, kLabRunLog, "12,396 836x192"},  // the rest of the height
        {500, 400, kLabRun, "212,44 276x32"},      // content 476: right column 476 - 200
        {500, 400, kLabRunLog, "12,396 476x120"},  // never below 120 high
        {300, 400, kLabRun, "184,44 240x32"},      // right column at least 240, left at least 160
    };
    for (const Case& c : cases) {
        KT_Learning_LayoutDialog(lab_, c.w, c.h);
        EXPECT_EQ(rect(c.id), c.want) << c.w << "x" << c.h << " id " << c.id;
    }
}

// One picture per program theme: the lab keeps the trading windows' own dark palette in both.
TEST_F(LearningLab, ScreenshotsInBothThemes) {
    for (const wchar_t* theme : {L"", L"--lcars"}) {
        INT_ApplyThemeFromText(theme);
        ASSERT_EQ(INT_Theme_IsLcars(), *theme != 0 ? 1 : 0);
        const std::string name = INT_Theme_IsLcars() ? "lcars" : "standard";
        ASSERT_NE(Open(), nullptr);
        SetForegroundWindow(lab_);
        RedrawWindow(lab_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const testenv::ClientShot shot = testenv::CaptureClient(lab_);
        ASSERT_GT(shot.width, 0) << name;
        RECT client{};
        GetClientRect(lab_, &client);
        const auto rectOf = [this](int32_t id) {
            RECT r{};
            GetWindowRect(GetDlgItem(lab_, id), &r);
            MapWindowPoints(HWND_DESKTOP, lab_, reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        EXPECT_TRUE(shot.Near(4, 4, RGB(18, 24, 32))) << name;                   // window background
        EXPECT_TRUE(shot.Near(client.right - 4, 260, RGB(18, 24, 32))) << name;  // between the panels and the log
        const RECT policy = rectOf(kLabPolicy);
        EXPECT_TRUE(shot.Near(policy.right - 30, policy.bottom - 8, RGB(0, 0, 0))) << name;  // below its 3 lines
        const RECT log = rectOf(kLabRunLog);
        EXPECT_TRUE(shot.Near((log.left + log.right) / 2, (log.top + log.bottom) / 2, RGB(0, 0, 0))) << name;
        // The heading's text cells: the static background and the green text colour both appear.
        const RECT heading = rectOf(kLabHeading);
        int back = 0, ink = 0;
        for (int y = heading.top; y < heading.bottom; ++y) {
            for (int x = heading.left; x < heading.left + 200; ++x) {
                back += shot.Near(x, y, RGB(8, 22, 40), 4) ? 1 : 0;
                ink += shot.Near(x, y, RGB(186, 255, 172), 24) ? 1 : 0;
            }
        }
        EXPECT_GT(back, 100) << name;
        EXPECT_GT(ink, 10) << name;
        EXPECT_TRUE(shot.Save(plain::Wide("learning_lab_" + name + ".bmp")));
        // The colours each control kind is given.
        struct Ask {
            UINT msg;
            int32_t id;
            COLORREF text, back;
        };
        for (const Ask& a : {Ask{WM_CTLCOLORSTATIC, kLabStatus, RGB(186, 255, 172), RGB(8, 22, 40)},
                             Ask{WM_CTLCOLORSTATIC, kLabPolicy, RGB(150, 255, 140), RGB(0, 0, 0)},  // read-only
                             Ask{WM_CTLCOLOREDIT, kLabLookback, RGB(150, 255, 140), RGB(0, 0, 0)},
                             Ask{WM_CTLCOLORBTN, kLabRun, RGB(186, 255, 172), RGB(8, 22, 40)}}) {
            HDC dc = CreateCompatibleDC(nullptr);
            SendMessageW(lab_, a.msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetDlgItem(lab_, a.id)));
            EXPECT_EQ(GetTextColor(dc), a.text) << name << " id " << a.id;
            EXPECT_EQ(GetBkColor(dc), a.back) << name << " id " << a.id;
            DeleteDC(dc);
        }
        DestroyWindow(lab_);
    }
    INT_ApplyThemeFromText(L"");
}
