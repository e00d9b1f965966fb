// Kraken client: the daily request budget and its audit file, the response cache, the signer and its primitives,
// and public requests against the fake exchange.
#include <gtest/gtest.h>

#include <string>

#include "exch_fixture.h"
#include "trading/exchanges/kraken_budget.h"
#include "trading/exchanges/kraken_client.h"

using namespace exchfix;

namespace {

// These tests run on two clocks: the wall clock set by SetClock, which dates the budget state, the
// audit rows and the nonces, and g_tick, a millisecond count that ages the client's response cache
// once TestTick is installed. Budget tests work without the fake exchange, comparing the state
// file and the audit in a scratch folder. Public-request tests pass through cache, budget and HTTP
// in turn, and the fake's log shows what was really sent. g_tick is shared and not reset between
// tests, so each test using the cache first moves it on to leave older entries stale.
uint64_t g_tick = 100000;
uint64_t TestTick() {
    return g_tick;
}

// Reads the bytes as they are on disk, so the \r\n line ends of the audit can be compared exactly.
std::string ReadText(const std::string& path) {
    return testenv::ReadBytes(plain::Wide(path));
}

// Counts line ends, not lines: "a\r\nb\r\n" gives 2, but "a\r\nb" gives 1. The search resumes two
// characters on, past the pair just found.
int CountLines(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++n;
    }
    return n;
}

// Each test gets a new scratch folder with neither state file nor audit, on a day fixed at 15 June
// 2026. As a member, program_ exists before SetUp runs and outlives TearDown, so the budget paths
// point into the folder for the whole test.
class KrakenBudget : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        SetClock(MakeTime(2026, 6, 15, 9, 30, 0, 0));
    }
    void TearDown() override { EXCH_SetClockSource(nullptr); }
    ScratchProgram program_;
};

TEST_F(KrakenBudget, FirstReservationStartsTheDayAndAuditsIt) {
    // Both results start at -1, which a successful reservation cannot give, so the checks prove
    // that they were written.
    int32_t used = -1;
    int32_t remaining = -1;
    ASSERT_EQ(KRAKEN_ReservePublicCall("public/Ticker", used, remaining), 1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(remaining, 9);
    // The state holds the local date as month-day-year, a bar and the units used. The limit of 10
    // is not stored there; it shows in used 1 plus remaining 9.
    EXPECT_EQ(KRAKEN_ReadFileText(KRAKEN_BudgetStatePath()), "06-15-2026|1");
    // The header is written along with the first row. A reservation is logged with latency 0.
    EXPECT_EQ(ReadText(KRAKEN_AuditCsvPath()),
              "local_date,local_time,timezone,endpoint,outcome,used,limit,latency_ms\r\n"
              "06-15-2026,09:30:00,Europe/Berlin,public/Ticker,reserved,1,10,0\r\n");
    EXPECT_EQ(KRAKEN_LastBudgetError(), "");
}

TEST_F(KrakenBudget, StateTextsAreJudged) {
    struct Case {
        const char* text;
        int32_t ok;
        int32_t used;
    };
    // Spaces around either part are ignored, and a count that is no number reads as 0 and is
    // accepted. A count of 10 is still valid because a used-up day is a normal state; 11 and -1
    // are corrupt, yet used still reports them. Without a date or a bar, used comes back as 0.
    const Case cases[] = {
        {"06-15-2026|3", 1, 3}, {"06-15-2026|abc", 1, 0}, {"  06-15-2026 | 10 ", 1, 10}, {"06-15-2026|11", 0, 11},
        {"|3", 0, 0},           {"06-15-2026", 0, 0},     {"06-15-2026|-1", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(testenv::WriteBytes(plain::Wide(KRAKEN_BudgetStatePath()), c.text));
        std::string date;
        std::string status;
        // No row expects -7, so a rejected text must still overwrite it.
        int32_t used = -7;
        EXPECT_EQ(KRAKEN_ReadBudgetState(date, used, status), c.ok);
        EXPECT_EQ(status, c.ok ? "ready" : "corrupt");
        EXPECT_EQ(used, c.used);
    }
}

TEST_F(KrakenBudget, ExhaustedDayBlocksUntilTheNextDay) {
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(KRAKEN_BudgetStatePath()), "06-15-2026|10"));
    int32_t used = 0;
    int32_t remaining = 0;
    EXPECT_EQ(KRAKEN_ReservePublicCall("public/Ticker", used, remaining), 0);
    EXPECT_EQ(KRAKEN_LastBudgetError(), "KRAKEN_DAILY_BUDGET_EXHAUSTED");
    EXPECT_EQ(remaining, 0);

    // One second past midnight the stored date is no longer today's. The status call then reports
    // all 10 units as free but leaves the file alone; the next reservation rewrites it with the
    // new date and a count of 1.
    SetClock(MakeTime(2026, 6, 16, 0, 0, 1, 0));
    std::string date;
    std::string status;
    KRAKEN_BudgetStatus(date, used, remaining, status);
    EXPECT_EQ(status, "ready_next_day");
    EXPECT_EQ(remaining, 10);
    EXPECT_EQ(KRAKEN_ReadFileText(KRAKEN_BudgetStatePath()), "06-15-2026|10");  // a status read writes nothing

    EXPECT_EQ(KRAKEN_ReservePublicCall("public/Ticker", used, remaining), 1);
    EXPECT_EQ(KRAKEN_ReadFileText(KRAKEN_BudgetStatePath()), "06-16-2026|1");
    const std::string audit = ReadText(KRAKEN_AuditCsvPath());
    // A refused call leaves an audit row too, with the count still at 10, so the audit shows
    // attempts as well as units spent.
    EXPECT_TRUE(
        Contains(audit, "06-15-2026,09:30:00,Europe/Berlin,public/Ticker,blocked_budget_exhausted,10,10,0\r\n"));
    EXPECT_TRUE(Contains(audit, "06-16-2026,00:00:01,Europe/Berlin,public/Ticker,reserved,1,10,0\r\n"));
}

TEST_F(KrakenBudget, MissingStateBesideAnAuditIsCorruptAndBlocks) {
    // This creates the audit but no state file. An audit proves that calls were made, so a missing
    // count cannot be taken for 0: that could hand out units already spent. The reservation is
    // refused instead.
    KRAKEN_AppendAudit("public/Time", "reserved", 1, 0);
    int32_t used = 0;
    int32_t remaining = 0;
    EXPECT_EQ(KRAKEN_ReservePublicCall("public/Time", used, remaining), 0);
    EXPECT_EQ(KRAKEN_LastBudgetError(), "KRAKEN_DAILY_BUDGET_STATE_INVALID");
    std::string date;
    std::string status;
    KRAKEN_BudgetStatus(date, used, remaining, status);
    EXPECT_EQ(status, "corrupt");
    EXPECT_EQ(remaining, 0);
    EXPECT_TRUE(Contains(ReadText(KRAKEN_AuditCsvPath()), ",public/Time,blocked_state_invalid,0,10,0\r\n"));
}

TEST_F(KrakenBudget, CommasInLabelsCannotAddColumns) {
    // A comma in a label becomes a semicolon, which keeps the row at the eight columns of the
    // header.
    KRAKEN_AppendAudit("public/Ticker,x", "http_failed,0", 2, 15);
    const std::string audit = ReadText(KRAKEN_AuditCsvPath());
    EXPECT_TRUE(Contains(audit, ",public/Ticker;x,http_failed;0,2,10,15\r\n"));
}

TEST_F(KrakenBudget, StatusOnAFreshMachineInitialisesTheState) {
    std::string date;
    std::string status;
    int32_t used = -1;
    int32_t remaining = -1;
    // With neither state nor audit this is a first run, not a lost count, so here the status call
    // does write the file, with 0 units used.
    KRAKEN_BudgetStatus(date, used, remaining, status);
    EXPECT_EQ(status, "initialized");
    EXPECT_EQ(date, "06-15-2026");
    EXPECT_EQ(remaining, 10);
    EXPECT_EQ(KRAKEN_ReadFileText(KRAKEN_BudgetStatePath()), "06-15-2026|0");
}

// --- signer and primitives

TEST(KrakenSigner, MatchesThePublishedExample) {
    // The example of the exchange's REST authentication guide.
    std::string signature;
    ASSERT_EQ(
        KRAKEN_SignRequest(
            "/0/private/AddOrder", "1616492376594",
            "nonce=1616492376594&ordertype=limit&pair=XBTUSD&price=37500&type=buy&volume=1.25",
            "kQH5HW/8p1uGOVjbgWA7FunAmGO8lsSUXNsu3eow76sz84Q18fWxnyRzBHCd3pd5nE9qa99HAZtuZuj6F1huXg==", signature),
        0);
    EXPECT_EQ(signature, "4/dpxb3iT4tp/ZCVEwSnEsLxx0bqyhLpdfOpc6fn7OR8+UClSV5n9E6aSS8MPtnRfp32bAb0nmbRn6H8ndwLUQ==");
}

TEST(KrakenSigner, RefusesMissingOrBadInputInOrder) {
    struct Case {
        const char* path;
        const char* nonce;
        const char* secret;
        int32_t code;
    };
    // Rows 1 and 3 also carry a secret that cannot be decoded, so their codes prove the order of
    // the checks: path, then nonce, then decoding. Row 2 shows that a secret of one space counts
    // as missing (-302) rather than as undecodable (-304).
    const Case cases[] = {
        {" ", "1", "%%%%", -301},
        {"/0/private/Balance", "1", " ", -302},
        {"/0/private/Balance", "", "%%%%", -303},
        {"/0/private/Balance", "1", "%%%%", -304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The old text must be gone after a refusal, so a caller that ignores the code cannot send
        // a stale signature.
        std::string signature = "old";
        EXPECT_EQ(KRAKEN_SignRequest(c.path, c.nonce, "nonce=1", c.secret, signature), c.code);
        EXPECT_EQ(signature, "");
    }
}

TEST(KrakenPrimitives, TextHelpers) {
    // The carry may lengthen the text, as 999 to 1000 shows, and empty text counts as 0.
    EXPECT_EQ(KRAKEN_IncrementDecimalText("19"), "20");
    EXPECT_EQ(KRAKEN_IncrementDecimalText("999"), "1000");
    EXPECT_EQ(KRAKEN_IncrementDecimalText(""), "1");
    // A space becomes a plus sign, while ~ _ . and - stay as they are. Other characters are
    // encoded byte by byte, so the two UTF-8 bytes of the accented letter give two escapes.
    EXPECT_EQ(KRAKEN_UrlEncode("a b/c~d_e.f-g&=\xC3\xA9"), "a+b%2Fc~d_e.f-g%26%3D%C3%A9");
    std::string digest;
    ASSERT_EQ(KRAKEN_Sha256("abc", digest), 0);
    EXPECT_EQ(INT_EXCH_Hex(digest, false), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(KrakenPrimitives, NonceAlwaysGrows) {
    // A nonce is the time down to the millisecond written as 17 digits, unless that would not
    // exceed the last one; then it is the last one plus 1. So the second call gives a + 1, the
    // call after the clock went back gives b + 1, and the leap to 2027 gives the plain time again.
    SetClock(MakeTime(2026, 6, 15, 9, 30, 0, 250));
    const std::string a = KRAKEN_NextNonce();
    const std::string b = KRAKEN_NextNonce();
    EXPECT_EQ(b, KRAKEN_IncrementDecimalText(a));  // same millisecond
    SetClock(MakeTime(2026, 6, 15, 9, 29, 0, 0));  // clock set back
    EXPECT_EQ(KRAKEN_NextNonce(), KRAKEN_IncrementDecimalText(b));
    SetClock(MakeTime(2027, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(KRAKEN_NextNonce(), "20270101000000000");
    EXCH_SetClockSource(nullptr);
}

TEST(KrakenPrivate, EveryPrivateCallIsRefusedWithItsFailureJson) {
    std::string answer;
    // No live-trading settings are loaded here. The raw call returns 0 and names the reason, while
    // AddOrder and OpenOrders answer with a failure text of their own.
    EXPECT_EQ(KRAKEN_Balance(answer), 0);
    EXPECT_EQ(answer, "{\"error\":[\"KRAKEN_PRIVATE_DISABLED_FOR_PAPER_EXPERIMENT\"]}");
    EXPECT_EQ(KRAKEN_AddOrder("XBTUSD", "limit", "buy", 1, 100),
              L"{\"error\":[\"Order placement failed\"],\"result\":{}}");
    EXPECT_EQ(KRAKEN_OpenOrders(), L"{\"error\":[\"Open orders request failed\"],\"result\":{\"open\":{}}}");
    // What AddOrder would send: a market order never carries a price, a limit order only a positive one.
    EXPECT_EQ(INT_KRAKEN_AddOrderParams("XBTUSD", "Market", "buy", 2, 100),
              "pair=XBTUSD&type=buy&ordertype=Market&volume=2.");
    // A price of 0 drops the price parameter instead of sending a zero. Whole numbers keep a
    // trailing point, so 100 is sent as "100.".
    EXPECT_EQ(INT_KRAKEN_AddOrderParams("XBTUSD", "limit", "buy", 0.5, 0),
              "pair=XBTUSD&type=buy&ordertype=limit&volume=0.5");
    EXPECT_EQ(INT_KRAKEN_AddOrderParams("XBTUSD", "limit", "sell", 0.5, 100),
              "pair=XBTUSD&type=sell&ordertype=limit&volume=0.5&price=100.");
}

// --- cache and public requests (budget in a scratch folder, requests to the fake)

class KrakenPublic : public FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        // This tick ages the Kraken client's own response cache. The HTTP client's GET cache has a
        // separate clock, which the base fixture already makes leap.
        KRAKEN_SetTickSource(&TestTick);
        g_tick += 1000000;  // entries of earlier tests are stale
    }
    void TearDown() override {
        KRAKEN_SetTickSource(nullptr);
        FakeExchangeTest::TearDown();
    }
    ScratchProgram program_;
};

TEST_F(KrakenPublic, IdenticalRequestsWithinThreeSecondsShareOneUnit) {
    // The first call stores its answer at tick T. At T + 1000 the same query is served from the
    // cache; the lower-case pair makes another key and is sent. At T + 3000 the first entry is
    // exactly 3 s old, which is already too old.
    const std::wstring first = KRAKEN_Ticker("XBTEUR");
    EXPECT_TRUE(Contains(first, L"\"XBTEUR\"")) << plain::Utf8(first);
    EXPECT_EQ(KRAKEN_LastRequestCached(), 0);
    g_tick += 1000;
    std::string body;
    EXPECT_EQ(KRAKEN_CachedPublicRequest("ticker", "pair=XBTEUR", body), 1);  // endpoint case does not matter
    EXPECT_EQ(KRAKEN_LastRequestCached(), 1);
    EXPECT_EQ(KRAKEN_CachedPublicRequest("Ticker", "pair=xbteur", body), 1);  // the query's case does
    EXPECT_EQ(KRAKEN_LastRequestCached(), 0);
    g_tick += 2000;
    EXPECT_EQ(KRAKEN_CachedPublicRequest("Ticker", "pair=XBTEUR", body), 1);  // 3 s after the first: sent again
    EXPECT_EQ(KRAKEN_LastRequestCached(), 0);
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/0/public/Ticker?pair=XBTEUR");
    // This fixture runs on the real clock, so the ten characters of the date are cut off. Three
    // requests were sent and the cached answer cost nothing, hence 3.
    EXPECT_EQ(KRAKEN_ReadFileText(KRAKEN_BudgetStatePath()).substr(10), "|3");
    const std::string audit = ReadText(KRAKEN_AuditCsvPath());
    EXPECT_EQ(CountLines(audit), 7);  // header, then reserved + http_success for each request sent
    EXPECT_TRUE(Contains(audit, ",public/Ticker,http_success,1,10,"));
}

TEST_F(KrakenPublic, FailedAnswerSpendsItsUnitAndIsNotCached) {
    // Only one failure is queued, so the second call gets the fake's normal answer. That it does
    // so shows the failure was not kept in the cache.
    fake().Queue("/0/public/Time", 500, "{\"error\":[\"EService:Unavailable\"]}");
    std::string body;
    EXPECT_EQ(KRAKEN_CachedPublicRequest("Time", "", body), 0);
    EXPECT_EQ(KRAKEN_Time(),
              std::wstring(L"{\"error\":[],\"result\":{\"unixtime\":1700000000,\"rfc1123\":\"Tue, 14 Nov "
                           L"23 22:13:20 +0000\"}}"));
    const std::string audit = ReadText(KRAKEN_AuditCsvPath());
    EXPECT_TRUE(Contains(audit, ",public/Time,reserved,1,10,0\r\n"));
    // The failure is logged at count 1 and the later success at count 2: a failed request does not
    // give its unit back.
    EXPECT_TRUE(Contains(audit, ",public/Time,http_failed_0,1,10,"));
    EXPECT_TRUE(Contains(audit, ",public/Time,http_success,2,10,"));
}

// A pair is the caller's text: it must not add parameters to the query (or to the cache key) of its own.
TEST_F(KrakenPublic, PairTextIsEncodedIntoTheQuery) {
    KRAKEN_Ticker("XBT/USD&count=5");
    EXPECT_EQ(OnlyRequest().path, "/0/public/Ticker?pair=XBT%2FUSD%26count%3D5");
}

TEST_F(KrakenPublic, ExhaustedBudgetSendsNothing) {
    // The date must be today's on the real clock, since a state from another day would start a new
    // budget and let the request through.
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(KRAKEN_BudgetStatePath()), INT_EXCH_LocalDateText() + "|10"));
    std::string body;
    EXPECT_EQ(KRAKEN_CachedPublicRequest("Ticker", "pair=ETHUSD", body), 0);
    EXPECT_EQ(body, "{\"error\":[\"KRAKEN_DAILY_BUDGET_EXHAUSTED\"]}");
    EXPECT_EQ(KRAKEN_Ticker("ETHUSD"), L"{\"error\":[\"Price request failed\"]}");
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST(KrakenCache, FullCacheReplacesTheEarliestEntry) {
    KRAKEN_SetTickSource(&TestTick);
    g_tick += 1ull << 40;  // past every entry other tests stored, on the real tick count too
    for (int i = 0; i < kKrakenCacheEntries + 1; ++i) {
        // Each entry gets its own tick, so there is exactly one earliest entry to replace.
        g_tick += 1;
        KRAKEN_PublicCacheStore("FILL|" + std::to_string(i), "r");
    }
    // The find call returns 0 for an unknown key, a positive number for a fresh entry and -1 for
    // one that is known but stale. The loop stores one entry more than fits, so the last one took
    // the place of FILL|0, and FILL|1 is still there.
    EXPECT_EQ(KRAKEN_PublicCacheFind("FILL|0"), 0);
    EXPECT_GT(KRAKEN_PublicCacheFind("FILL|128"), 0);
    EXPECT_GT(KRAKEN_PublicCacheFind("FILL|1"), 0);
    // The newest entry is now exactly as old as the limit, and that age already counts as stale.
    g_tick += kKrakenCacheFreshMs;
    EXPECT_EQ(KRAKEN_PublicCacheFind("FILL|128"), -1);
    KRAKEN_SetTickSource(nullptr);
}

// Entries are never removed, so a month-old answer must not pass for a fresh one (a 32-bit age wrapped past 24.8
// days and counted as 0), nor may an entry stored "after now" (a tick source that went back).
TEST(KrakenCache, OldAndFutureEntriesAreStale) {
    KRAKEN_SetTickSource(&TestTick);
    g_tick += 1000000;
    KRAKEN_PublicCacheStore("AGE|old", "r");
    // 2147483658 ms is just beyond what a signed 32-bit number can hold.
    g_tick += 2147483648ull + 10;
    EXPECT_EQ(KRAKEN_PublicCacheFind("AGE|old"), -1);
    KRAKEN_PublicCacheStore("AGE|future", "r");
    g_tick -= 5000;
    EXPECT_EQ(KRAKEN_PublicCacheFind("AGE|future"), -1);
    KRAKEN_SetTickSource(nullptr);
}

}  // namespace
