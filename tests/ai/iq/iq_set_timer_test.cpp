/*
 * Sends requests to the timer handler and checks both ends of its work: the reply text, and the
 * job that the reply's memory_key points to in the memory store. The cases cover accepted
 * schedules, the exact job record, unique ids, the words for enabled and persistence, refusals,
 * and the schedule descriptions. Ids are built from a tick and the fixture's clock, so a test that
 * expects an exact id must install the fixed tick before its first call; teardown removes it
 * again.
 */
#include <string>

#include "ai/iq/iq_fixture.h"
#include "ai/iq/iq_set_timer.h"

using iqfix::JsonAt;

namespace {

// Shows up in ids as hexadecimal digits: with the clock at 36000000 the id is IQT_BEEF_36000000.
uint32_t FixedTick() {
    return 0xBEEF;
}

class IqSetTimerTest : public iqfix::IqTest {
  protected:
    // The tick override is not part of the fixture object, so it is cleared here; otherwise a
    // fixed tick would carry over into the next test.
    void TearDown() override {
        INT_IQ_SetTimerTickForTests(nullptr);
        IqTest::TearDown();
    }
    // The handler's reply text for these arguments.
    static std::string Call(const std::string& args) {
        // args is pasted into the request as raw JSON, so it has to be a complete object. Two
        // documents are in play: TakeText frees the reply, and the request stays ours to free once
        // the handler has returned.
        const int32_t req = Request("IQTools::SetTimer", args);
        const std::string text = iqfix::TakeText(FM_IQ_SetTimer(req));
        W_JSON_FreeHandle(req);
        return text;
    }
    // The job a successful reply names, read back from the memory store.
    static std::string Job(const std::string& reply) { return iqfix::Memory(JsonAt(reply, "memory_key")); }
};

}  // namespace

TEST_F(IqSetTimerTest, StoresJobsByScheduleType) {
    struct Case {
        const char* args;
        const char* type;
        const char* every;
        const char* hours;  // hour_start-hour_end; absent hours read as 0
        const char* preview;
    };
    // The first row has no schedule_type and becomes "once". Types are trimmed and lower-cased,
    // and minutes may come as text, where "2.5" is stored as 2. The daily row keeps -4 as given,
    // since its preview does not use the minutes. In the last row each value is out of range and
    // gets its default: 0 minutes becomes 60, hour 25 becomes 8 and hour -3 becomes 16.
    const Case cases[] = {
        {R"({"prompt":"q","run_at":"2026-02-09 14:30"})", "once", "0", "0-0", "once at 2026-02-09 14:30"},
        {R"({"query":"q","schedule_type":"  Interval ","every_minutes":15})", "interval", "15", "0-0",
         "every 15 minute(s)"},
        {R"({"query":"q","schedule_type":"interval","every_minutes":"15"})", "interval", "15", "0-0",
         "every 15 minute(s)"},
        {R"({"query":"q","schedule_type":"interval","every_minutes":"2.5"})", "interval", "2", "0-0",
         "every 2 minute(s)"},
        {R"({"query":"q","schedule_type":"daily","daily_time":"07:30","every_minutes":-4})", "daily", "-4", "0-0",
         "daily at 07:30"},
        {R"({"query":"q","schedule_type":"weekly","daily_time":"07:30","weekdays":"mon,fri"})", "weekly", "0", "0-0",
         "weekly [mon,fri] at 07:30"},
        {R"({"query":"q","schedule_type":"hourly_window","every_minutes":20,"hour_start":8,"hour_end":17})",
         "hourly_window", "20", "8-17", "hourly every 20 minute(s) between 08:00 and 17:00"},
        {R"({"query":"q","schedule_type":"hourly_window","every_minutes":0,"hour_start":25,"hour_end":-3})",
         "hourly_window", "60", "8-16", "hourly every 60 minute(s) between 08:00 and 16:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string reply = Call(c.args);
        EXPECT_EQ(JsonAt(reply, "status"), "scheduled");
        EXPECT_EQ(JsonAt(reply, "schedule_type"), c.type);
        EXPECT_EQ(JsonAt(reply, "next_run_preview"), c.preview);
        const std::string id = JsonAt(reply, "timer_id");
        // The real tick is in use here, so only the prefix of the id can be fixed; rfind from
        // position 0 matches at the start alone.
        EXPECT_EQ(id.rfind("IQT_", 0), 0u);
        EXPECT_EQ(JsonAt(reply, "memory_key"), "Alert::Job::" + id);
        const std::string job = Job(reply);
        // Stops here if nothing was stored, because the checks below would otherwise parse
        // "<missing>" as JSON.
        ASSERT_NE(job, "<missing>");
        EXPECT_EQ(JsonAt(job, "id"), id);
        EXPECT_EQ(JsonAt(job, "schedule_type"), c.type);
        EXPECT_EQ(JsonAt(job, "every_minutes"), c.every);
        EXPECT_EQ(JsonAt(job, "hour_start") + "-" + JsonAt(job, "hour_end"), c.hours);
        EXPECT_EQ(JsonAt(job, "next_run_preview"), c.preview);
    }
}

TEST_F(IqSetTimerTest, JobRecordAndReplyInOrder) {
    INT_IQ_SetTimerTickForTests(&FixedTick);  // with the fixture's clock at 10:00:00.000
    const std::string reply =
        Call(R"({"query":"Summarise the news","schedule_type":"weekly","daily_time":"07:30","weekdays":"mon,fri",)"
             R"("timer_name":"News","model":"qwen","enabled":false,"persistence":"TEMP"})");
    // The JSON library writes members in key order.
    EXPECT_EQ(
        reply,
        R"({"enabled":0,"memory_key":"Alert::Job::IQT_BEEF_36000000","next_run_preview":"weekly [mon,fri] at )"
        R"(07:30","note":"Stored successfully. Scheduler runtime execution layer can consume Alert::Job::* )"
        R"(entries.","persistence":0,"schedule_type":"weekly","status":"scheduled","timer_id":"IQT_BEEF_36000000"})");
    const std::string job = Job(reply);
    // The creation time comes from the running system, not from the fixture's clock, so it is
    // taken from the job and put into the expected text; its shape is checked separately below.
    const std::string createdAt = JsonAt(job, "created_at");
    EXPECT_EQ(job, R"({"created_at":")" + createdAt +
                       R"(","daily_time":"07:30","enabled":0,"every_minutes":0,"hour_end":0,"hour_start":0,)"
                       R"("id":"IQT_BEEF_36000000","last_result_key":"","last_run":"","model":"qwen",)"
                       R"("next_run_preview":"weekly [mon,fri] at 07:30","persistence":0,"query":"Summarise the news",)"
                       R"("run_at":"","schedule_type":"weekly","status":"scheduled","timer_name":"News",)"
                       R"("tool":"IQTools::SetTimer","weekdays":"mon,fri"})");
    // Must be an ASSERT: the index checks below read up to position 16, the colon between minutes
    // and seconds.
    ASSERT_EQ(createdAt.size(), 19u);  // MM-DD-YYYY HH:MM:SS
    EXPECT_EQ(createdAt[2], '-');
    EXPECT_EQ(createdAt[10], ' ');
    EXPECT_EQ(createdAt[16], ':');

    // A temporary job lives in the map only; a permanent one has its file.
    EXPECT_EQ(MCP_MemoryListKeys(1, "*IQT_*"), "");
    // "soon" is accepted as run_at: for a one-time job the text only has to be non-blank, it is
    // not parsed as a date.
    const std::string permanent = Call(R"({"query":"q","run_at":"soon","persistence":"permanent"})");
    EXPECT_EQ(JsonAt(permanent, "persistence"), "1");
    EXPECT_NE(MCP_MemoryListKeys(1, "*IQT_*"), "");
}

TEST_F(IqSetTimerTest, SameTickDoesNotOverwriteAnEarlierJob) {
    // Two calls within one tick of the clock used to give one id, and the second job replaced the first.
    INT_IQ_SetTimerTickForTests(&FixedTick);
    // Asking for an id stores nothing, so this value is not reserved for the calls that follow.
    EXPECT_EQ(IQ_NewIQTimerId(), "IQT_BEEF_36000000");
    const std::string first = Call(R"({"query":"first","run_at":"a"})");
    const std::string second = Call(R"({"query":"second","run_at":"b"})");
    // Tick and clock both stand still, so the two ids can differ only if the handler avoids an id
    // that is already taken. Reading both jobs back shows that neither replaced the other.
    EXPECT_NE(JsonAt(first, "timer_id"), JsonAt(second, "timer_id"));
    EXPECT_EQ(JsonAt(Job(first), "query"), "first");
    EXPECT_EQ(JsonAt(Job(second), "query"), "second");

    // The milliseconds are padded to at least six digits, so 5 gives 000005, while the eight
    // digits of 36000000 stay whole.
    iqfix::ClockMs() = 5;
    EXPECT_EQ(IQ_NewIQTimerId(), "IQT_BEEF_000005");
}

TEST_F(IqSetTimerTest, EnabledAndPersistenceWords) {
    // The values are raw JSON, so strings bring their own quotes. Only a recognised "off" word,
    // false or 0 disables the job; unknown or empty text leaves it enabled.
    const std::pair<const char*, const char*> enabled[] = {
        {"false", "0"}, {"\"off\"", "0"},   {"\"Disabled\"", "0"}, {"0", "0"},
        {"true", "1"},  {"\"maybe\"", "1"}, {"\"\"", "1"},         {"\"ENABLED\"", "1"},
    };
    for (const auto& [value, stored] : enabled) {
        SCOPED_TRACE(value);
        const std::string reply = Call(std::string(R"({"query":"q","run_at":"x","enabled":)") + value + "}");
        EXPECT_EQ(JsonAt(Job(reply), "enabled"), stored);
    }
    // Only "temp", in either case and with spaces around it, makes a job temporary (0). Everything
    // else is permanent (1), even "temporary".
    const std::pair<const char*, const char*> persistence[] = {
        {"TEMP", "0"}, {" temp ", "0"}, {"permanent", "1"}, {"", "1"}, {"temporary", "1"}};
    for (const auto& [value, stored] : persistence) {
        SCOPED_TRACE(value);
        const std::string reply = Call(std::string(R"({"query":"q","run_at":"x","persistence":")") + value + "\"}");
        EXPECT_EQ(JsonAt(Job(reply), "persistence"), stored);
    }
}

TEST_F(IqSetTimerTest, RefusalsStoreNothing) {
    const std::string prefix = "Error executing tool 'IQTools::SetTimer' (Code: ";
    // Each message continues the shared prefix, starting with the error code. A run_at of spaces
    // counts as missing, and "0.4" minutes is refused just like 0. In the hourly_window row the
    // end hour 5 lies below the start whether 30 is kept or replaced by the default 8.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"run_at":"x","schedule_type":"once"})",
         "MISSING_PARAM): Required prompt text is missing. Use "
         "query/prompt/text/message/input."},
        {R"({"query":"q"})", "INVALID_PARAM): schedule_type=once requires 'run_at' (e.g. 2026-02-09 14:30)."},
        {R"({"query":"q","run_at":"   "})",
         "INVALID_PARAM): schedule_type=once requires 'run_at' (e.g. 2026-02-09 "
         "14:30)."},
        {R"({"query":"q","schedule_type":"interval","every_minutes":0})",
         "INVALID_PARAM): schedule_type=interval requires every_minutes >= 1."},
        {R"({"query":"q","schedule_type":"interval","every_minutes":"0.4"})",
         "INVALID_PARAM): schedule_type=interval requires every_minutes >= 1."},
        {R"({"query":"q","schedule_type":"daily"})",
         "INVALID_PARAM): schedule_type=daily requires 'daily_time' (HH:MM)."},
        {R"({"query":"q","schedule_type":"weekly","daily_time":"07:30"})",
         "INVALID_PARAM): schedule_type=weekly requires 'daily_time' and 'weekdays'."},
        {R"({"query":"q","schedule_type":"hourly_window","hour_start":30,"hour_end":5})",
         "INVALID_PARAM): hour_end must be >= hour_start for hourly_window."},
        {R"({"query":"q","schedule_type":"monthly"})",
         "INVALID_PARAM): Unknown schedule_type. Use once|interval|daily|weekly|hourly_window."},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Call(args), prefix + message);
    }
    // Checked once after all the cases, so a job left behind by any of them would show up.
    EXPECT_EQ(MCP_MemoryListKeys(2, "Alert::Job::*"), "");
}

// Needs no fixture, because the description depends on the arguments alone.
TEST(IqSetTimer, DescriptionsOfIncompleteSchedules) {
    EXPECT_EQ(IQ_DescribeIQSchedule("ONCE", " ", 0, "", "", 8, 16), "once (run_at missing)");
    // The fallback for unusable minutes depends on the type: 0 reads as 1 for interval, while -5
    // reads as 60 for hourly_window below. The handler itself refuses an interval of 0.
    EXPECT_EQ(IQ_DescribeIQSchedule("interval", "", 0, "", "", 8, 16), "every 1 minute(s)");
    EXPECT_EQ(IQ_DescribeIQSchedule("daily", "", 0, "", "", 8, 16), "daily at HH:MM");
    EXPECT_EQ(IQ_DescribeIQSchedule("weekly", "", 0, "", "", 8, 16), "weekly [mon..sun] at HH:MM");
    // Hour 0 is a valid start and is kept, not replaced by 8.
    EXPECT_EQ(IQ_DescribeIQSchedule("hourly_window", "", -5, "", "", 0, 9),
              "hourly every 60 minute(s) between 00:00 and 09:00");
    EXPECT_EQ(IQ_DescribeIQSchedule("yearly", "x", 1, "", "", 8, 16), "unknown schedule");
}
