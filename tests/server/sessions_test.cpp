// Session table: id rules, upsert, idle prune on the session clock, and detaching a closed stream.
#include <gtest/gtest.h>

#include <string>

#include "config/config_loader.h"
#include "server/sessions.h"

namespace {

// The time the session table reads during these tests, in seconds. A test moves it forward by
// hand, so idle time passes without waiting.
double g_now = 1000.0;
double FakeClock() {
    return g_now;
}

// The table, its clock and the timeout are shared by the whole process. Each test therefore begins
// and ends with an empty table, and the timeout found at the start is put back.
class Sessions : public ::testing::Test {
  protected:
    void SetUp() override {
        MCP_Session_Clear();
        MCP_Session_SetClock(&FakeClock);
        g_now = 1000.0;
        savedTimeout_ = MCP_SessionTimeoutSec.load();
    }
    void TearDown() override {
        MCP_Session_Clear();
        MCP_Session_SetClock(nullptr);
        MCP_SessionTimeoutSec.store(savedTimeout_);
    }
    int32_t savedTimeout_ = 0;
};

TEST(SessionIdRules, VisibleAsciiUpTo128Characters) {
    struct Case {
        std::string id;
        int32_t ok;
    };
    // The cases sit on both sides of each limit: '!' (0x21) and '~' (0x7E) pass while the blank
    // (0x20) and 0x7F fail, and 128 characters pass while 129 fail. The zero-byte case gives its
    // length, 3, because a string built from the bare literal would end at "a", which is a valid
    // id.
    const Case cases[] = {
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", 1},
        {"!~", 1},
        {std::string(128, 'a'), 1},
        {std::string(129, 'a'), 0},
        {"", 0},
        {"a b", 0},
        {"a\tb", 0},
        {"a\r\nSet-Cookie: x", 0},
        {std::string("a\0b", 3), 0},
        {"\x7f", 0},
        {"caf\xc3\xa9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MCP_IsAcceptableSessionId(c.id), c.ok);
    }
}

TEST_F(Sessions, UpsertKeepsStreamWhenGivenNone) {
    MCP_Session_Add("s1", 77, 1);
    // Stream 0 means none was given, so 77 stays, while the compat flag is still overwritten from
    // 1 to 0.
    MCP_Session_Upsert("s1", 0, 0);
    EXPECT_EQ(MCP_Session_FindConnection("s1"), 77u);
    const SessionRoute route = MCP_Session_Touch("s1");
    EXPECT_EQ(route.found, 1);
    EXPECT_EQ(route.compat, 0);
    MCP_Session_Upsert("s1", 88, 1);
    EXPECT_EQ(MCP_Session_FindConnection("s1"), 88u);
    MCP_Session_Upsert("s2", 0, 1);
    EXPECT_EQ(MCP_Session_Count(), 2);
    EXPECT_EQ(MCP_Session_FindConnection("S1"), 0u) << "ids compare case-sensitively";
    EXPECT_EQ(MCP_Session_Touch("none").found, 0);
}

TEST_F(Sessions, PruneDropsOnlySessionsIdleLongerThanTheTimeout) {
    MCP_SessionTimeoutSec.store(60);
    MCP_Session_Add("old", 0, 1);
    g_now += 30;
    MCP_Session_Add("young", 0, 1);
    g_now += 30;  // "old" idle exactly 60 s: kept
    MCP_Session_PruneExpired();
    EXPECT_EQ(MCP_Session_Count(), 2);
    // Now "old" has been idle for 61 s and "young" for 31 s.
    g_now += 1;
    MCP_Session_PruneExpired();
    EXPECT_EQ(MCP_Session_Count(), 1);
    EXPECT_EQ(MCP_Session_Touch("old").found, 0);
    // Touching keeps a session alive.
    g_now += 50;
    MCP_Session_Touch("young");
    // The clock stands at 1161: "young" was added at 1030 and touched at 1111, so it counts as 50
    // s idle, not 131.
    g_now += 50;
    MCP_Session_PruneExpired();
    // This lookup is a touch too, so the steps below count from 1161: 299 s idle is kept, 301 s is
    // dropped.
    EXPECT_EQ(MCP_Session_Touch("young").found, 1);
    // A timeout of 0 means 300 s.
    MCP_SessionTimeoutSec.store(0);
    g_now += 299;
    MCP_Session_PruneExpired();
    EXPECT_EQ(MCP_Session_Count(), 1);
    g_now += 2;
    MCP_Session_PruneExpired();
    EXPECT_EQ(MCP_Session_Count(), 0);
}

TEST_F(Sessions, ClosedStreamIsNeverUsedAgain) {
    MCP_Session_Add("a", 501, 1);
    MCP_Session_Add("b", 502, 1);
    MCP_Session_DetachStream(501);
    EXPECT_EQ(MCP_Session_FindConnection("a"), 0u);
    EXPECT_EQ(MCP_Session_FindConnection("b"), 502u);
    EXPECT_EQ(MCP_SendSseJsonRpcMessage("a", "{}"), 0);
}

TEST_F(Sessions, SftpProfileIsKeptPerSession) {
    MCP_Session_Add("a", 0, 1);
    EXPECT_EQ(MCP_Session_GetSftpProfile("a"), "");
    MCP_Session_SetSftpProfile("a", "prod");
    EXPECT_EQ(MCP_Session_GetSftpProfile("a"), "prod");
    // An unknown session reads as empty text, just like a known one without a profile.
    EXPECT_EQ(MCP_Session_GetSftpProfile("b"), "");
}

}  // namespace
