// The paper wallet's console texts and the shared list and label routines, on the stand-in console.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/plain_text.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper_view.h"

namespace {

class KtPaperView : public ktfix::ConsoleTest {
  protected:
    ktfix::ScratchProgramFolder folder_{L"ktpview"};
    void SetUp() override { ConsoleTest::SetUp(); }
    void WriteReport(const std::string& body) {
        // The result is ignored on purpose: on the second report the folder already exists and the
        // call fails without harm. The file name is fixed, so a later report replaces the earlier
        // one.
        CreateDirectoryW((folder_.path() + L"TestLogs").c_str(), nullptr);
        FILE* file = _wfopen((folder_.path() + L"TestLogs\\KrakenMicroBaseline_20261218.json").c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        fwrite(body.data(), 1, body.size(), file);
        fclose(file);
    }
    ktfix::ConsoleWindow console_;
};

TEST_F(KtPaperView, ExecutionBalanceLabel) {
    struct Case {
        bool live;
        const char* venue;
        const char* label;
    };
    // The venue matters only when the live box is ticked: binance gives PAPER or LIVE by the box,
    // while coinbase has no live balance to show.
    const Case cases[] = {{false, "binance", "Execution Balance: PAPER"},
                          {true, "binance", "Execution Balance: LIVE"},
                          {true, "kraken", "Execution Balance: LIVE"},
                          {true, "coinbase", "Live Balance N/A"}};
    for (const Case& c : cases) {
        console_.Check(5217, c.live);
        INT_KT_SetCurrentVenue(c.venue);
        INT_KT_ShowExecutionBalance(console_.hwnd());
        EXPECT_EQ(console_.Text(5233), c.label) << c.venue << " live=" << c.live;
    }
    INT_KT_ShowExecutionBalance(nullptr);  // no window: nothing to do, no crash
}

// The result console trims each line it appends, so the lines' two-blank indent does not show there.
TEST_F(KtPaperView, BaselineSummaryLines) {
    INT_KT_ShowBaselineSummary(console_.hwnd());
    EXPECT_EQ(console_.Text(5224), "promotion_readiness: <unavailable>\r\nBaseline: no baseline report available");
    // The routine appends, so without this the next comparison would still see the earlier two
    // lines.
    console_.SetText(5224, "");
    WriteReport("{not json");
    INT_KT_ShowBaselineSummary(console_.hwnd());
    EXPECT_EQ(console_.Text(5224), "promotion_readiness: <unavailable>\r\nBaseline: latest report unreadable");

    console_.SetText(5224, "");
    // An empty status reads as not ready. Money is shown with two decimals and the sign after the
    // dollar, so -1 becomes $-1.00; the hold time gets one decimal, so 14.26 becomes 14.3.
    WriteReport(
        "{\"evaluation\":{\"status\":\"\",\"winning_mm_preset\":\"kelly\",\"strategy_vs_random_delta\":3.5},"
        "\"strategy\":{\"metrics\":{\"realized_pnl\":12.345,\"expectancy_usd\":-1,\"turnover\":2,"
        "\"median_hold_hours\":14.26}},\"random_baseline\":{\"summary\":{\"avg_realized_pnl\":8.8}},"
        "\"buy_and_hold_reference\":{\"metrics\":{\"realized_pnl\":20}}}");
    INT_KT_ShowBaselineSummary(console_.hwnd());
    EXPECT_EQ(console_.Text(5224),
              "promotion_readiness: not ready\r\n"
              "Baseline summary: winner mm=kelly | strategy pnl=$12.35 | expectancy=$-1.00 | turnover=2.00 | "
              "median_hold_h=14.3\r\n"
              "Baseline reference: random avg pnl=$8.80 | buy_hold pnl=$20.00 | delta_vs_random=$3.50\r\n"
              "Baseline report: " +
                  plain::Utf8(folder_.path()) + "TestLogs\\KrakenMicroBaseline_20261218.json");
}

TEST_F(KtPaperView, ListAndLabelRoutines) {
    HWND list = GetDlgItem(console_.hwnd(), 5259);
    INT_KT_SetPositionsRow(console_.hwnd(), "Paper BTC qty=1.00000000");
    INT_KT_SetPositionsRow(console_.hwnd(), "Paper ETH qty=2.00000000");  // replaces, never adds
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(INT_KT_ListBoxItemText(list, 0), "Paper ETH qty=2.00000000");
    // An index past the end, a negative index and a null list all give an empty text.
    EXPECT_EQ(INT_KT_ListBoxItemText(list, 1), "");
    EXPECT_EQ(INT_KT_ListBoxItemText(list, -1), "");
    EXPECT_EQ(INT_KT_ListBoxItemText(nullptr, 0), "");
    // An empty row clears the list and adds no blank entry.
    INT_KT_SetPositionsRow(console_.hwnd(), "");
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);

    INT_KT_SetBalanceLabel(console_.hwnd(), "$10000.00");
    EXPECT_EQ(console_.Text(5258), "$10000.00");

    std::string items;
    // Items are trimmed and blank ones skipped, so the separator, character 30, stands only
    // between real items and not at the start.
    for (const char* item : {" ", " a ", "", "b"}) {
        INT_KT_AppendListItem(items, item);
    }
    EXPECT_EQ(items, std::string("a") + char(30) + "b");
}

}  // namespace
