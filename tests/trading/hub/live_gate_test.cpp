// The live arming gate (venue, certification, promotion stage, confirmation) and the readiness document.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_gate.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

// One message box the gate asked for, kept so that its wording and style can be compared.
struct Box {
    std::string text, caption;
    UINT style;
};
std::vector<Box> g_boxes;
// The reply FakeBox gives to every box. It starts as IDNO, so a test has to opt in to arming.
int g_answer = IDNO;
// Execution mode reported as stored by the engine; while it is empty, check box 5217 decides.
std::string g_mode;

// Stands in for the modal box, which would otherwise block the test until someone clicked it.
int FakeBox(const std::string& text, const std::string& caption, UINT style) {
    g_boxes.push_back({text, caption, style});
    return g_answer;
}

std::string StoredMode() {
    return g_mode;
}

// Reports that no baseline could be read, which is why the expected texts say "Promotion
// readiness: <unavailable>".
bool NoReport(std::string&) {
    return false;
}

// Builds a hidden console with just the controls the gate and the readiness document read, and
// routes boxes, stored mode and baseline to the fakes above. These hooks and the venue are
// process-wide, so TearDown has to put them back.
class LiveGate : public testing::Test {
  protected:
    void SetUp() override {
        g_boxes.clear();
        g_answer = IDNO;
        g_mode.clear();
        KT_SetLiveGateMessageBox(FakeBox);
        KT_SetExecutionModeSource(StoredMode);
        KT_MicroSetBaselineReader(NoReport);
        KT_SetConsoleState("S1", "T1", "");
        // The closed stage is the default, so a test that expects the question must raise it
        // first.
        KT_MicroSetCurrentPromotionState("paper_only");
        console_ = CreateWindowExA(0, "STATIC", "console", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(console_, nullptr);
        // For a child window the menu argument carries the control id. In the readiness document
        // 5202 supplies the provider and 5208 the strategy, while 5203 must be filled for the
        // provider to count as ready.
        for (int32_t id : {5202, 5203, 5208}) {
            CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 100, 20, console_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        }
        // Created unchecked, which means paper mode; the caption plays no part in that.
        CreateWindowExA(0, "BUTTON", "Execution Mode: Live", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 100, 20, console_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(5217)), nullptr, nullptr);
    }
    void TearDown() override {
        // Destroying the parent also destroys its child controls.
        DestroyWindow(console_);
        KT_SetLiveGateMessageBox(nullptr);
        KT_SetExecutionModeSource(nullptr);
        KT_MicroSetBaselineReader(nullptr);
        INT_KT_SetCurrentVenue("kraken");
    }
    HWND console_ = nullptr;
};

TEST_F(LiveGate, RefusalsSetTheirStateAndShowTheReason) {
    struct Case {
        const char* venue;
        const char* state;
        const char* venueLine;
        const char* reason;
    };
    // The stage is paper_only in every row, yet the first two are refused for the venue: those
    // checks come before the promotion gate, and their texts leave out the promotion lines.
    const Case cases[] = {
        {"coinbase", "blocked_venue_unsupported", "Venue: Coinbase\r\n",
         "Reason: live orders are not supported for this venue."},
        {"binance", "blocked_exchange_uncertified", "Venue: Binance\r\n",
         "Reason: live execution is not yet certified for this exchange."},
        {"kraken", "blocked_promotion_state", "Venue: Kraken\r\n",
         "Promotion state: paper_only\r\nPromotion readiness: <unavailable>\r\n"
         "Reason: paper-first promotion gate is still closed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.venue);
        // Emptied for each row, so the count below proves that one refusal shows exactly one box.
        g_boxes.clear();
        INT_KT_SetCurrentVenue(c.venue);
        EXPECT_EQ(KT_CheckLiveArming(console_), 0);
        EXPECT_EQ(KT_LiveWarningState(), c.state);
        EXPECT_EQ(KT_SessionId(), "S1");
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].caption, "Live Execution Blocked");
        EXPECT_EQ(g_boxes[0].style, 48u);
        EXPECT_EQ(g_boxes[0].text, std::string("LIVE arming is blocked.\r\n\r\n") + c.venueLine + c.reason);
    }
}

TEST_F(LiveGate, LiveEnabledStageAsksAndRecordsTheAnswer) {
    INT_KT_SetCurrentVenue("kraken");
    // Given in capitals on purpose: the gate must still recognise the stage, and the box shows it
    // as live_enabled.
    KT_MicroSetCurrentPromotionState("LIVE_ENABLED");
    g_answer = IDNO;
    EXPECT_EQ(KT_CheckLiveArming(console_), 0);
    EXPECT_EQ(KT_LiveWarningState(), "declined");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "Live Execution Warning");
    EXPECT_EQ(g_boxes[0].style, 52u);
    EXPECT_EQ(g_boxes[0].text,
              "LIVE mode shares the same execution surface as paper mode.\r\n\r\nVenue: Kraken\r\n"
              "Live orders supported: yes\r\nPromotion state: live_enabled\r\nPromotion readiness: <unavailable>\r\n"
              "\r\nContinue and allow live-mode arming for this session?");
    g_answer = IDYES;
    // An earlier refusal is not remembered: the next check asks again, and a yes replaces
    // "declined" with "acknowledged".
    EXPECT_EQ(KT_CheckLiveArming(console_), 1);
    EXPECT_EQ(KT_LiveWarningState(), "acknowledged");
}

TEST_F(LiveGate, ReadinessDocument) {
    INT_KT_SetCurrentVenue("kraken");
    // The outer spaces must be trimmed, and the quote and backslash escaped, before the name goes
    // into the document.
    KT_SetCtlText(console_, 5202, "  my \"lab\\box ");
    KT_SetCtlText(console_, 5208, "Pullback");
    // The provider has a name but provider_ready is 0, because 5203 is still empty; filling it
    // below turns the flag to 1.
    EXPECT_EQ(KT_ReadinessJson(console_),
              "{\"broker\":\"Kraken\",\"broker_ready\":1,\"provider\":\"my \\\"lab\\\\box\",\"provider_ready\":0,"
              "\"strategy\":\"Pullback\",\"strategy_ready\":1,\"execution_mode\":\"paper\",\"execution_ready\":1}");

    KT_SetCtlText(console_, 5203, "model-a");
    KT_SetCheck(console_, 5217, 1);
    const std::string withModel = KT_ReadinessJson(console_);
    EXPECT_NE(withModel.find("\"provider_ready\":1"), std::string::npos) << withModel;
    EXPECT_NE(withModel.find("\"execution_mode\":\"live\""), std::string::npos) << withModel;

    // The box is still checked from the step above, so "paper" can only come from the stored mode,
    // trimmed and lower-cased.
    g_mode = " PAPER ";  // the engine's stored mode wins over the check box
    EXPECT_NE(KT_ReadinessJson(console_).find("\"execution_mode\":\"paper\""), std::string::npos);
    // Checks the helper directly: outer spaces go, and a backslash or quote gains one backslash in
    // front.
    EXPECT_EQ(INT_KT_JsonEscapeLite("  a\\b\"c\td  "), "a\\\\b\\\"c\td");
}

}  // namespace
