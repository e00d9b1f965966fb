// The result console: blocks appended to the page's console control, the follow-up context of page runs, the
// timed result taken once per key (again when forced, never for a prompt test), and the routing of a timed result
// retried while its route's store fails.
#include "ui/iq/st_console.h"

#include <gtest/gtest.h>

#include "core/text_encoding.h"
#include "st_fixture.h"
#include "tools/system/memory_internal.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_routes.h"
#include "ui/iq/st_trace.h"

namespace {

// Gives each test a hidden page with one multi-line edit as the console. The last result, the last
// timed key, the follow-up context and the trace data are globals, so they outlive a page and have
// to be cleared around each test.
class ConsoleTest : public stfix::MemoryTest {
  protected:
    void SetUp() override {
        MemoryTest::SetUp();
        // Text left from an earlier test would be put in front of the first block, and a left-over
        // timed key could make a new result look already shown.
        INT_ST_LastResultText.clear();
        INT_ST_LastResultId.clear();
        INT_ST_LastTimedKey.clear();
        INT_ST_ClearFollowContext();
        INT_ST_ClearTraceData();
        page_ = CreateWindowExW(0, L"STATIC", L"page", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(page_, nullptr);
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE, 0, 0, 200, 100, page_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ST_RESULT)), GetModuleHandleW(nullptr),
                        nullptr);
    }
    void TearDown() override {
        DestroyWindow(page_);
        INT_ST_LastResultText.clear();
        INT_ST_LastTimedKey.clear();
        INT_ST_ClearTraceData();
        MemoryTest::TearDown();
    }
    static void Put(const std::string& key, const std::string& value) {
        MCP_MemoryStore(key, HTP_Utf8ToWide(value), 1, 0, 0);
    }
    // Reads the control itself, so the tests check what the page shows and not the stored copy of
    // the text.
    std::string Console() const { return INT_ST_GetCtlText(page_, IDC_ST_RESULT); }
    HWND page_ = nullptr;
};

TEST_F(ConsoleTest, BlocksFollowOneAnotherAfterAnEmptyLine) {
    // A reply that is not JSON is taken as the answer as it stands.
    INT_ST_PublishResult(page_, "Immediate run", "First answer", 1, "");
    EXPECT_EQ(Console(), "First answer");
    const std::string first = INT_ST_LastResultId;
    EXPECT_EQ(first.rfind("stres-", 0), 0u) << first;
    EXPECT_EQ(INT_ST_FollowResultId(), first) << "a page run becomes the follow-up context";
    EXPECT_EQ(INT_ST_TraceReply(), "First answer");
    EXPECT_FALSE(INT_ST_LastEnvelope.empty());
    EXPECT_FALSE(INT_ST_ForwardEnvelopeOf(first).empty());

    // From a JSON reply just the final answer reaches the console, and an empty line separates it
    // from the block before. The id of the first result is passed along as the one this run
    // follows.
    INT_ST_PublishResult(page_, "Follow-up", R"({"status":"completed","final_answer":"Second"})", 1, first);
    EXPECT_EQ(Console(), "First answer\r\n\r\nSecond");
    EXPECT_EQ(INT_ST_LastResultText, Console());
    EXPECT_NE(INT_ST_LastResultId, first);
}

// A question and an error each get a heading line above their text. A completed reply without an
// answer gets a fixed sentence, so a run does not end with an empty block.
TEST_F(ConsoleTest, BlocksSayWhatKindOfResultTheyHold) {
    const struct {
        const char* reply;
        const char* block;
    } cases[] = {
        {R"({"status":"action_required","ask_back":{"question":"Which city?"}})", "Action required:\r\nWhich city?"},
        {R"({"status":"failed","error":{"message":"model offline"}})", "Error:\r\nmodel offline"},
        {R"({"status":"completed"})", "No final result payload was returned."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The console text is built from this string, so clearing it makes the next block stand
        // alone instead of following the last one.
        INT_ST_LastResultText.clear();
        INT_ST_PublishResult(page_, "Immediate run", c.reply, 0, "");
        EXPECT_EQ(Console(), c.block);
    }
}

TEST_F(ConsoleTest, TimedResultIsShownOncePerKeyAndNeverForAPromptTest) {
    // Timer::LastResult is not set yet, so the result has to come from the key named here.
    Put("Timer::LastResultKey", "Timer::Result::A");
    Put("Timer::Result::A", R"({"source":"timer","final_answer":"From the key"})");
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 0), 1) << "an empty Timer::LastResult reads the named key";
    EXPECT_EQ(Console(), "From the key");
    EXPECT_EQ(INT_ST_FollowResultId(), "") << "a timed result is never the follow-up context";
    const std::string first = INT_ST_LastResultId;
    // The key was remembered by the first refresh, so the same result is not shown twice. The
    // comparison ignores outer blanks and letter case, which the next step tries with "
    // timer::result::a ".
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 0), 0);
    Put("Timer::LastResultKey", " timer::result::a ");
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 0), 0) << "the same key in other letters";
    Put("Timer::LastResultKey", "Timer::Result::A");
    // Forcing skips the check of the key: the same text is added as a second block and gets an id
    // of its own.
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 1), 1) << "Refresh Results shows it again";
    EXPECT_EQ(Console(), "From the key\r\n\r\nFrom the key");
    EXPECT_NE(INT_ST_LastResultId, first);

    Put("Timer::LastResultKey", "Timer::Result::B");
    // The key is new, so only the source can hold this result back, and it does so even when
    // forced.
    Put("Timer::LastResult", R"({"source":"Manual_Test","final_answer":"a test"})");
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 0), 0);
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 1), 0);
    EXPECT_EQ(Console(), "From the key\r\n\r\nFrom the key");
}

// A route whose memory key cannot be stored is recorded as an error with its detail, stays open, and the timed
// result is routed again on the next refreshes until the store works.
TEST_F(ConsoleTest, TimedRoutingIsRetriedWhileTheRouteStoreFails) {
    Put(kStDispatchConfigKey, R"({"routes":[{"name":"keep","sink_type":"memory","memory_key":"Routed::Answer"}]})");
    // A folder with the exact name of the key's file makes the store fail, because no file can be
    // created in its place. The name must come from the store's own naming function, or the folder
    // would block nothing.
    const std::wstring blocker = MCP_MemoryGetFolder() + INT_Memory_FileNameOfKey("Routed::Answer");
    ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr));  // a folder where the key's file would go

    Put("Timer::LastResultKey", "Timer::Result::R");
    Put("Timer::LastResult", R"({"source":"timer","final_answer":"route me"})");
    // Returns 1 although the route fails: showing a result and routing it are separate, and the
    // failure appears in the state and detail keys under the result's id.
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 0), 1);
    const std::string id = INT_ST_LastResultId;
    const std::string state = "IQTools::Dispatch::" + id;
    EXPECT_EQ(INT_ST_RecallUtf8(state + "::State"), "error");
    EXPECT_NE(INT_ST_RecallUtf8(state + "::Detail").find("Routed::Answer"), std::string::npos);
    EXPECT_FALSE(INT_ST_IsRouteProcessed(id, "keep"));

    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 0), 0);  // no new result; the routing is tried again and fails
    EXPECT_EQ(INT_ST_RecallUtf8(state + "::State"), "error");
    ASSERT_TRUE(RemoveDirectoryW(blocker.c_str()));
    // Still 0, since nothing new is shown, but this call routes the waiting result, and the state
    // changes from error to sent.
    EXPECT_EQ(INT_ST_RefreshTimedResult(page_, 0), 0);
    EXPECT_EQ(INT_ST_RecallUtf8(state + "::State"), "sent");
    EXPECT_TRUE(INT_ST_IsRouteProcessed(id, "keep"));
    EXPECT_EQ(INT_ST_RecallUtf8("Routed::Answer"), "route me");
    EXPECT_EQ(Console(), "route me") << "a retry routes the result again without showing it again";
}

// The number of tries is limited, so a route that keeps failing is not attempted on all later
// refreshes.
TEST_F(ConsoleTest, TimedRoutingGivesUpAfterItsTries) {
    Put(kStDispatchConfigKey, R"({"routes":[{"name":"keep","sink_type":"memory","memory_key":"Routed::Answer"}]})");
    const std::wstring blocker = MCP_MemoryGetFolder() + INT_Memory_FileNameOfKey("Routed::Answer");
    ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr));
    Put("Timer::LastResultKey", "Timer::Result::G");
    Put("Timer::LastResult", "give up");
    INT_ST_RefreshTimedResult(page_, 0);
    // Starts at 1 because the refresh above was already the first try; together they make exactly
    // kStDispatchTries.
    for (int32_t i = 1; i < kStDispatchTries; ++i) {
        INT_ST_RefreshTimedResult(page_, 0);
    }
    // The folder has to go before the last refresh. From here on the store would work, so an empty
    // answer proves that the routing was given up and did not just fail once more.
    RemoveDirectoryW(blocker.c_str());
    INT_ST_RefreshTimedResult(page_, 0);
    EXPECT_EQ(INT_ST_RecallUtf8("Routed::Answer"), "") << "tried " << kStDispatchTries << " times, then left";
}

}  // namespace
