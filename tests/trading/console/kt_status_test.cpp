// The schedule text, the stage lines and the status report of the stand-in console.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "trading/console/kt_fixture.h"
#include "trading/console/kt_status.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void AddControl(HWND parent, const char* cls, int id) {
    // For a child window the menu argument carries the control id, hence the cast. An edit control
    // needs ES_MULTILINE to hold the stage summary, which is several lines long.
    CreateWindowExA(0, cls, "", WS_CHILD | (std::string(cls) == "EDIT" ? ES_MULTILINE : 0), 0, 0, 100, 20, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

class KtStatus : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // As the report test shows, 5234 holds the readiness text and the other three hold the
        // chips.
        for (int id : {5234, 5244, 5245, 5246}) {
            AddControl(console_.hwnd(), "STATIC", id);
        }
        AddControl(console_.hwnd(), "EDIT", 5230);
        AddControl(console_.hwnd(), "EDIT", 5242);
        console_.AddItems(5202, {"OpenAI"});
        console_.Select(5202, 0);
        console_.AddItems(5203, {"gpt-x"});
        console_.Select(5203, 0);
        console_.AddItems(5208, {"Trend Following"});
        console_.Select(5208, 0);
        console_.AddItems(5206, {"1h"});
        console_.Select(5206, 0);
        console_.SetText(5205, "BTC/USD");
    }
    void UseIqToolsOff() {
        KT_Settings().use_direct = 1;
        KT_Settings().use_iqtools = 0;
    }
    // Both parts are needed: the stage line test shows that a ticked box with paper settings still
    // counts as paper.
    void GoLive() {
        console_.Check(5217, true);
        KT_Settings().execution_mode = "live";
    }
    // Puts a baseline report where the status report looks for one, in TestLogs under the scratch
    // program folder. The ASSERT leaves only this helper when the file cannot be opened, not the
    // calling test.
    void WriteReport(const std::string& body) {
        CreateDirectoryW((folder_.path() + L"TestLogs").c_str(), nullptr);
        // Binary mode keeps the body byte for byte, without line end translation.
        FILE* file = _wfopen((folder_.path() + L"TestLogs\\KrakenMicroBaseline_20261218.json").c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        fwrite(body.data(), 1, body.size(), file);
        fclose(file);
    }
    ktfix::ScratchProgramFolder folder_{L"ktstatus"};
    ktfix::ConsoleWindow console_;
};

TEST_F(KtStatus, ScheduleTextByMode) {
    struct Case {
        const char* mode;
        const char* weekdays;
        int runNow;
        const char* expected;
    };
    // Mode words are trimmed and lowered, so " Weekly " reads "weekly", and empty weekdays show as
    // Monday to Friday.
    const Case cases[] = {
        {"", "", 0, "every 10m | mon,tue,wed,thu,fri | hrs 8-22"},  // the defaults
        {" Weekly ", "mon,wed", 0, "weekly | mon,wed | hrs 8-22"},
        {"once", "sat", 1, "once @2026-12-24 18:00 | sat | hrs 8-22 | run-now"},
        {"daily", "", 0, "daily 09:00 | mon,tue,wed,thu,fri | hrs 8-22"},
    };
    for (const Case& c : cases) {
        // Starts each case from the defaults, which is where the 10 minutes, 09:00 and the hours
        // 8-22 come from.
        KT_Settings() = KT_ConsoleSettings();
        KT_Settings().schedule_mode = c.mode;
        KT_Settings().weekdays = c.weekdays;
        KT_Settings().run_now_after_save = c.runNow;
        // Set for every case, but only the "once" text shows it, without the leading blank.
        KT_Settings().run_at = " 2026-12-24 18:00";
        EXPECT_EQ(INT_KT_ScheduleSummary(), c.expected) << c.mode;
    }
    KT_Settings().schedule_mode = "weekly";
    // Far beyond the limit: the summary keeps 177 characters and adds "...", which makes 180.
    KT_Settings().weekdays = std::string(200, 'w');
    const std::string cut = INT_KT_ScheduleSummary();
    EXPECT_EQ(cut.size(), 180u);
    EXPECT_EQ(cut.substr(177), "...");
}

TEST_F(KtStatus, StageLinesInPaperAndLive) {
    UseIqToolsOff();
    std::string stage3, stage2, stage4;
    INT_KT_StageSummaryLines(console_.hwnd(), stage3, stage2, stage4);
    EXPECT_TRUE(Has(stage3, "Stage 3 Strategy: Trend Following | Winner: "));
    EXPECT_TRUE(Has(stage3,
                    " | Schedule+IQ: every 10m | mon,tue,wed,thu,fri | hrs 8-22 | IQ auto | chain=<none> | "
                    "pair-mode=manual"));
    // The override and whitelist parts are left out entirely while their controls are empty; the
    // live half below fills both.
    EXPECT_FALSE(Has(stage3, "override="));
    EXPECT_FALSE(Has(stage3, "wl="));
    EXPECT_EQ(stage2, "Stage 2 Provider+Model: OpenAI | A=gpt-x | B=");
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the line begins with this part.
    EXPECT_EQ(stage4.rfind("Stage 4 Execution Surface: PAPER on Kraken | live-orders=yes, live-balance=yes | quick "
                           "tools=off, better=off, multivote=off, ai-wake=off | Paper wallet: start=$",
                           0),
              0u)
        << stage4;
    EXPECT_TRUE(Has(stage4,
                    " | Paper funding: manual amount | promotion_state= | "
                    "promotion_readiness=<unavailable> | guard: loss "));

    // A ticked live box with paper settings runs paper: every part of the texts says so, as the run decides.
    console_.Check(5217, true);
    INT_KT_StageSummaryLines(console_.hwnd(), stage3, stage2, stage4);
    EXPECT_EQ(stage4.rfind("Stage 4 Execution Surface: PAPER on Kraken", 0), 0u) << stage4;
    EXPECT_TRUE(Has(INT_KT_BuildStatusReport(console_.hwnd()), ", live=no, funding=Paper funding: manual amount"));

    // The override is turned into the pair form, "sol-usd" into "SOL/USD", while the whitelist
    // comes out in lower case and without blanks.
    console_.SetText(5249, "sol-usd");
    console_.SetText(5250, "BTC/USD, eth/usd");
    console_.Check(5216, true);
    GoLive();
    INT_KT_StageSummaryLines(console_.hwnd(), stage3, stage2, stage4);
    EXPECT_TRUE(Has(stage3, " | override=SOL/USD | wl=btc/usd,eth/usd"));
    EXPECT_EQ(stage4.rfind("Stage 4 Execution Surface: LIVE on Kraken | ", 0), 0u) << stage4;
    EXPECT_TRUE(Has(stage4, "multivote=on"));
    EXPECT_FALSE(Has(stage4, "Paper wallet"));

    INT_KT_ShowStageSummary(console_.hwnd());  // stage 4 first
    // The display order is 4, 3, 2, which differs from the order of the output arguments, 3, 2, 4.
    EXPECT_EQ(console_.Text(5242), stage4 + "\r\n" + stage3 + "\r\n" + stage2);

    // The three strings still hold the live texts at this point, so the empty result proves that a
    // null window clears them.
    INT_KT_StageSummaryLines(nullptr, stage3, stage2, stage4);
    EXPECT_EQ(stage3 + stage2 + stage4, "");
}

// No report file is written, so the baseline section must still appear with its placeholders:
// "n/a", "<unavailable>" and zero amounts. Only the line with the report's path is missing.
TEST_F(KtStatus, ReportSectionsWithoutABaselineReport) {
    UseIqToolsOff();
    console_.SetText(5234, "READY (PAPER)");
    console_.SetText(5244, "[PAPER]");
    console_.SetText(5245, "[GUARD OK]");
    console_.SetText(5246, "[NEXT] every 10m");
    const std::string report = INT_KT_BuildStatusReport(console_.hwnd());
    EXPECT_EQ(report.rfind("Execution\r\n  Stage 4 Execution Surface: PAPER on Kraken", 0), 0u) << report;
    EXPECT_TRUE(Has(report,
                    "\r\n\r\nStages\r\n  Stage 1 Broker=Kraken | Stage 2 Provider=OpenAI | Stage 3 "
                    "Strategy=Trend Following | Stage 4 Mode=paper\r\n\r\nWinner Profile\r\n  "));
    EXPECT_TRUE(Has(report, "\r\n\r\nPromotion\r\n  state= | readiness=<unavailable>\r\n\r\n"));
    EXPECT_TRUE(Has(report,
                    "Baseline Report\r\n  readiness=<unavailable> | winner mm=n/a | strategy pnl=$0.00 | "
                    "expectancy=$0.00 | turnover=0.00 | median_hold_h=0.0 | random_avg_pnl=$0.00 | "
                    "buy_hold_pnl=$0.00 | delta_vs_random=$0.00\r\n\r\nSchedule + IQ\r\n  Stage 3 Strategy: "));
    EXPECT_FALSE(Has(report, "report="));
    EXPECT_TRUE(Has(report,
                    "\r\n\r\nModels\r\n  Stage 2 Provider+Model: OpenAI | A=gpt-x | B=\r\n\r\n"
                    "Chips: [PAPER] | [GUARD OK] | [NEXT] every 10m\r\nProfile: <none>\r\n"
                    "Readiness: READY (PAPER)\r\n"));
    const std::string last =
        "Snapshot: provider=openai, pair=BTC/USD, timeframe=1h, live=no, funding=Paper "
        "funding: manual amount";
    // Keeps the offset below from wrapping if the report is shorter than the expected ending.
    ASSERT_GE(report.size(), last.size());
    EXPECT_EQ(report.substr(report.size() - last.size()), last);  // the last line has no line break
}

TEST_F(KtStatus, ReportWithABaselineInLiveExecution) {
    // Only some members are given. The amounts are shown with two decimals, so 12.345 appears as
    // $12.35 and 3.5 as $3.50.
    WriteReport(
        "{\"evaluation\":{\"status\":\"ready\",\"winning_mm_preset\":\"kelly\",\"strategy_vs_random_delta\":3.5},"
        "\"strategy\":{\"metrics\":{\"realized_pnl\":12.345,\"median_hold_hours\":7.25}}}");
    console_.SetText(5230, "Swing Pro");
    GoLive();
    const std::string report = INT_KT_BuildStatusReport(console_.hwnd());
    EXPECT_TRUE(Has(report, "  readiness=ready | winner mm=kelly | strategy pnl=$12.35 | "));
    // With a report found, a line naming its file follows the figures and closes the section
    // before the schedule.
    EXPECT_TRUE(Has(report, "delta_vs_random=$3.50\r\n  report="));
    EXPECT_TRUE(Has(report, "KrakenMicroBaseline_20261218.json\r\n\r\nSchedule + IQ"));
    EXPECT_TRUE(Has(report, "\r\nProfile: Swing Pro\r\n"));
    const std::string last = "pair=BTC/USD, timeframe=1h, live=yes";
    EXPECT_EQ(report.substr(report.size() - last.size()), last);  // no funding part in live execution
}

}  // namespace
