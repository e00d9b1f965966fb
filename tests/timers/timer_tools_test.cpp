// TimerTools through the in-process bridges: SetTimer, UpdateTimer, GetTimer, ClearTimer, ListTimers, FindTimer,
// TestPrompt's refusals and failed runs, the dispatcher's unknown words, and the registered schemas.
#include "timer_fixture.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/registry.h"

using namespace timerfix;

namespace {

class TimerTools : public TimerTest {
  protected:
    // Creates a timer and returns its id (fails the test when SetTimer refuses).
    std::string Create(const std::string& args) {
        Doc answer(Call("SetTimer", args));
        EXPECT_EQ("scheduled", answer.Str("status")) << answer.Text();
        return answer.Str("timer_id");
    }
    std::string Field(const std::string& id, const std::string& path) {
        Doc d(Stored(id));
        return d.Str(path);
    }
    std::string Number(const std::string& id, const std::string& path) {
        Doc d(Stored(id));
        return d.Num(path);
    }
};

TEST_F(TimerTools, SetTimerRefusesBadArguments) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {R"({"schedule_type":"interval","every_minutes":5})", "Required parameter 'prompt' (or 'query') is missing."},
        {R"({"prompt":"p"})", "schedule_type=once requires valid run_at."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":0})",
         "schedule_type=interval requires every_minutes >= 1."},
        {R"({"prompt":"p","schedule_type":"daily","daily_time":"7:30"})",
         "schedule_type=daily requires daily_time HH:MM."},
        {R"({"prompt":"p","schedule_type":"weekly","daily_time":"07:30"})",
         "schedule_type=weekly requires daily_time and weekdays."},
        {R"({"prompt":"p","schedule_type":"hourly_window","hour_start":10,"hour_end":9})",
         "hour_end must be >= hour_start."},
        {R"({"prompt":"p","schedule_type":"monthly"})", "Unknown schedule_type."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"cot_max_steps":"2.5"})",
         "cot_max_steps must be an integer."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"cot_max_steps":-1})",
         "cot_max_steps must be an integer."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"cot_max_steps":13})",
         "cot_max_steps must be in range 3..12."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"mv_mode":""})",
         "mv_mode must be vote or synthesize."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"iq_exec_mode":"serial"})",
         "iq_exec_mode must be auto, fanout, or pipeline."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"wait_timeout_seconds":"-3"})",
         "wait_timeout_seconds must be integer >= 0."},
        {R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"use_direct_lm":false,"use_tools":false,)"
         R"("iq_tools":"multivote"})",
         "Select at least one executor: use_direct_lm=true and/or use_tools=true with iq_tools."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string text = FailureText("SetTimer", c.args);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("Error executing tool 'TimerTools::SetTimer'"), std::string::npos) << text;
    }
    EXPECT_TRUE(List("Timer::Index").empty());  // nothing stored by a refused call
}

TEST_F(TimerTools, SetTimerStoresANormalisedScheduledRecord) {
    Doc answer(Call("settimer ", R"({"query":"Report","schedule_type":"Interval ","every_minutes":15,)"
                                 R"("iq_tools":" MultiVote, Validate ","cot_max_steps":"5","persistence":"TEMP",)"
                                 R"("iq_guard_profile":"canary","betterprompt_preset_key":"code - review/x"})"));
    ASSERT_EQ("scheduled", answer.Str("status")) << answer.Text();
    const std::string id = answer.Str("timer_id");
    EXPECT_EQ("TMR_202401011000_36000000", id);
    EXPECT_EQ("2024-01-01 10:15", answer.Str("next_run"));
    EXPECT_EQ("interval", answer.Str("schedule_type"));
    EXPECT_EQ("temp", answer.Str("persistence"));
    EXPECT_EQ("phase2_canary", answer.Str("iq_guard_profile"));
    EXPECT_EQ("skipped", answer.Str("execute_now_status"));
    EXPECT_EQ("multivote,validate", Field(id, "iq_tools"));
    EXPECT_EQ("CODE_REVIEW_X", Field(id, "betterprompt_preset_key"));
    EXPECT_EQ("5", Number(id, "cot_max_steps"));
    EXPECT_EQ("synthesize", Field(id, "mv_mode"));
    EXPECT_EQ("Timer 202401011000", Field(id, "timer_name"));
    EXPECT_EQ("idle", Field(id, "trade_state"));
    EXPECT_EQ("paper", Field(id, "execution_mode"));
    EXPECT_EQ("open_only", Field(id, "startup_mode"));
    EXPECT_EQ("202401011015", Field(id, "due_bucket"));
    int32_t found = 0, isTemp = 0;
    std::string kind;
    MCP_MemoryRecallEx(TT_JobKey(id), found, isTemp, kind);
    EXPECT_EQ("TEMPORARY", kind);
}

TEST_F(TimerTools, SetTimerDefaultsAndCadenceFixes) {
    const std::string id = Create(R"({"prompt":"p","schedule_type":"hourly_window","hour_start":25,"hour_end":-1,)"
                                  R"("use_tools":false,"iq_tools":"multivote","persistence":"perm"})");
    EXPECT_EQ("60", Number(id, "every_minutes"));
    EXPECT_EQ("8", Number(id, "hour_start"));
    EXPECT_EQ("16", Number(id, "hour_end"));
    EXPECT_EQ("", Field(id, "iq_tools"));
    EXPECT_EQ("permanent", Field(id, "persistence"));
    EXPECT_EQ("2024-01-01 11:00", Field(id, "next_run"));
}

// Ids come from the clock's millisecond: with the clock standing still, every timer must still keep its own record.
TEST_F(TimerTools, TimersSetInOneMillisecondKeepTheirOwnIds) {
    const std::string first = Create(R"({"prompt":"first","schedule_type":"interval","every_minutes":5})");
    const std::string second = Create(R"({"prompt":"second","schedule_type":"interval","every_minutes":5})");
    const std::string third = Create(R"({"prompt":"third","schedule_type":"interval","every_minutes":5})");
    EXPECT_EQ("TMR_202401011000_36000000", first);
    EXPECT_EQ("TMR_202401011000_36000001", second);
    EXPECT_EQ("TMR_202401011000_36000002", third);
    EXPECT_EQ("first", Field(first, "prompt"));
    EXPECT_EQ("second", Field(second, "prompt"));
    EXPECT_EQ("third", Field(third, "prompt"));
    EXPECT_EQ((TimerIdList{first, second, third}), List("Timer::Index"));
}

// A front-door timer armed by the previous run is an orphan and is paused once at start-up; one this process armed
// stays armed through every later read, save and delete.
TEST_F(TimerTools, OnlyTheStartupRecoveryPausesArmedFrontDoorTimers) {
    const char kFrontDoor[] = R"({"prompt":"p","schedule_type":"interval","every_minutes":5,)"
                              R"("job_type":"frontdoor_cycle","enabled":true})";
    Put(TT_JobKey("TMR_OLD"), R"({"id":"TMR_OLD","prompt":"p","schedule_type":"interval","every_minutes":5,)"
                              R"("job_type":"frontdoor_cycle","enabled":1,"next_run":"2024-01-01 10:05"})");
    TT_AddToIndex("TMR_OLD");
    const std::string armed = Create(kFrontDoor);
    EXPECT_EQ("paused_orphaned_frontdoor", Field("TMR_OLD", "recovery_action"));
    EXPECT_EQ("0", Number("TMR_OLD", "enabled"));

    SetNow(2024, 1, 1, 10, 0, 5);
    const std::string other = Create(R"({"prompt":"q","schedule_type":"interval","every_minutes":5})");
    Doc got(Call("GetTimer", R"({"timer_id":")" + armed + R"("})"));
    EXPECT_EQ("ok", got.Str("status"));
    Doc listed(Call("ListTimers", "{}"));
    EXPECT_EQ("3", listed.Num("count"));
    Doc cleared(Call("ClearTimer", R"({"timer_id":")" + other + R"("})"));
    EXPECT_EQ("cleared", cleared.Str("status"));
    Doc again(Call("GetTimer", R"({"timer_id":")" + armed + R"("})"));
    EXPECT_EQ("1", again.Num("timer.enabled"));
    EXPECT_EQ("1", Number(armed, "enabled"));
    EXPECT_EQ("", Field(armed, "recovery_action"));
    EXPECT_EQ("2024-01-01 10:05", Field(armed, "next_run"));
}

TEST_F(TimerTools, SnapshotOverridesTradingArgumentsAndClearsTheOverride) {
    SetNow(2024, 1, 1, 10, 0, 1);
    const std::string id = Create(
        R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"pair":"ETH/EUR","pair_override":"X",)"
        R"("job_type":"frontdoor_cycle","timeframe":"1h",)"
        R"("ui_state_snapshot":"{\"pair\":\"BTC/EUR\",\"pair_override\":\"\",\"schedule\":{\"interval_minutes\":30},)"
        R"(\"execution\":{\"decision_mode\":\"Advisor\"}}"})");
    EXPECT_EQ("BTC/EUR", Field(id, "pair"));
    EXPECT_EQ("", Field(id, "pair_override"));
    EXPECT_EQ("1h", Field(id, "timeframe"));  // absent from the snapshot: the argument stays
    EXPECT_EQ("30", Number(id, "every_minutes"));
    EXPECT_EQ("advisor", Field(id, "decision_mode"));
    EXPECT_EQ("arm_auto", Field(id, "startup_mode"));
    EXPECT_EQ("structured", Field(id, "frontdoor_ingress"));

    SetNow(2024, 1, 1, 10, 0, 2);
    const std::string plain = Create(R"({"prompt":"p","schedule_type":"interval","every_minutes":5,)"
                                     R"("pair_override":"X","ui_state_snapshot":"not json"})");
    EXPECT_EQ("X", Field(plain, "pair_override"));
}

TEST_F(TimerTools, ExecuteNowStoresTheTimerEvenWhenTheTestFails) {
    Doc answer(Call("SetTimer", R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"execute_now":true})"));
    EXPECT_EQ("scheduled", answer.Str("status"));
    EXPECT_EQ("failed", answer.Str("execute_now_status"));
    EXPECT_EQ("COMPLETED", answer.Str("immediate_result.status"));  // the whole TestPrompt response
    Doc test(Doc::Parse(answer.Str("immediate_result_text")));
    EXPECT_EQ("failed", test.Str("status"));
    EXPECT_EQ(1, TT_TimerExists(answer.Str("timer_id")));
}

TEST_F(TimerTools, UpdateTimerChangesOnlyWhatIsNamed) {
    const std::string id = Create(R"({"prompt":"p","schedule_type":"interval","every_minutes":15,"model":"m1"})");
    SetNow(2024, 1, 1, 11, 0);
    Doc answer(Call("UpdateTimer", R"({"id":")" + id + R"(","timer_name":"Renamed","run_at":"tomorrow"})"));
    EXPECT_EQ("updated", answer.Str("status")) << answer.Text();
    EXPECT_EQ("2024-01-01 11:15", answer.Str("next_run"));
    EXPECT_EQ("Renamed", Field(id, "timer_name"));
    EXPECT_EQ("m1", Field(id, "model"));
    EXPECT_EQ("", Field(id, "run_at"));
    EXPECT_EQ("202401011115", Field(id, "due_bucket"));
    EXPECT_EQ("", Recall("Timer::Due::202401011015"));  // moved out of its old bucket

    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {R"("wait_timeout_seconds":"")", "wait_timeout_seconds must be integer >= 0."},
        {R"("use_direct_lm":false)", "use_direct_lm=0 requires use_tools=1 with a non-empty iq_tools list."},
        {R"("deb_rounds":9)", "deb_rounds must be in range 1..5."},
        {R"("schedule_type":"monthly")", "Updated schedule invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string text = FailureText("UpdateTimer", R"({"timer_id":")" + id + R"(",)" + c.args + "}");
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
    EXPECT_EQ("interval", Field(id, "schedule_type"));  // refused updates leave the timer unchanged
    EXPECT_NE(FailureText("UpdateTimer", R"({"timer_id":"TMR_none"})").find("Timer not found: TMR_none"),
              std::string::npos);
    EXPECT_NE(FailureText("UpdateTimer", "{}").find("timer_id is required."), std::string::npos);
}

TEST_F(TimerTools, ListFindGetAndClear) {
    SetNow(2024, 1, 1, 10, 0, 1);
    const std::string morning = Create(R"({"prompt":"p","timer_name":"Morning report","schedule_type":"daily",)"
                                       R"("daily_time":"07:00"})");
    SetNow(2024, 1, 1, 10, 0, 2);
    const std::string off = Create(R"({"prompt":"p","schedule_type":"interval","every_minutes":5,"enabled":false})");
    TT_AddToIndex("TMR_GONE");
    Put("Timer::Result::" + morning + "::202401011000", "r");

    Doc all(Call("ListTimers", "{}"));
    EXPECT_EQ("2", all.Num("count"));
    EXPECT_EQ(morning, all.Str("timers[0].id"));
    EXPECT_EQ("1", all.Num("timers[0].enabled"));
    EXPECT_EQ((TimerIdList{morning, off}), List("Timer::Index"));  // the ghost left the index
    Doc enabledOnly(Call("ListTimers", R"({"include_disabled":false})"));
    EXPECT_EQ("1", enabledOnly.Num("count"));

    struct Find {
        const char* args;
        const char* count;
    };
    for (const Find& f : {Find{R"({"query":"MORNING"})", "1"}, Find{R"({"schedule_type":"Daily"})", "1"},
                          Find{R"({"enabled":false})", "1"}, Find{"{}", "2"}, Find{R"({"query":"nothing"})", "0"}}) {
        Doc found(Call("FindTimer", f.args));
        EXPECT_EQ(f.count, found.Num("count")) << f.args;
    }

    Doc got(Call("GetTimer", R"({"id":")" + morning + R"("})"));
    EXPECT_EQ("ok", got.Str("status"));
    EXPECT_EQ("Morning report", got.Str("timer.timer_name"));
    EXPECT_NE(FailureText("GetTimer", R"({"timer_id":"TMR_x"})").find("Timer not found: TMR_x"), std::string::npos);

    Doc none(Call("ClearTimer", R"({"timer_id":"TMR_x"})"));
    EXPECT_EQ("cleared", none.Str("status"));
    EXPECT_EQ("0", none.Num("deleted_count"));
    EXPECT_NE(FailureText("ClearTimer", "{}").find("timer_id is required (or set all=true)."), std::string::npos);
    Doc cleared(Call("ClearTimer", R"({"timer_id":" All "})"));
    EXPECT_EQ("cleared", cleared.Str("status"));
    EXPECT_NE("0", cleared.Num("deleted_count"));
    EXPECT_EQ(0, TT_TimerExists(morning));
    EXPECT_EQ("", Recall("Timer::Result::" + morning + "::202401011000"));
    Doc empty(Call("ListTimers", "{}"));
    EXPECT_EQ("0", empty.Num("count"));
}

TEST_F(TimerTools, TestPromptRefusalsAndFailedRun) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"{}", "Required parameter 'prompt' (or 'query') is missing."},
        {R"({"prompt":"p","iq_exec_mode":"serial"})", "iq_exec_mode must be auto, fanout, or pipeline."},
        {R"({"prompt":"p","use_direct_lm":false,"use_tools":true})",
         "Select at least one executor: use_direct_lm=true and/or use_tools=true with iq_tools."},
        {R"({"resume_token":"RSM_none","follow_up":"x"})", "resume_token not found or expired."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string text = FailureText("TestPrompt", c.args);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
    Put(TT_ResumeKey("RSM_1"), R"({"prompt":"p"})");
    EXPECT_NE(FailureText("TestPrompt", R"({"resume_token":"RSM_1"})")
                  .find("follow_up is required when resume_token is supplied."),
              std::string::npos);
    Put(TT_ResumeKey("RSM_2"), "not json");
    EXPECT_NE(FailureText("TestPrompt", R"({"resume_token":"RSM_2","user_input":"y"})")
                  .find("resume_token state is invalid JSON."),
              std::string::npos);

    // Without a reachable model the run is answered, not refused, and nothing is recorded.
    Put("Timer::LastResult", "before");
    Doc direct(Call("TestPrompt", R"({"prompt":"hello"})"));
    EXPECT_EQ("failed", direct.Str("status"));
    EXPECT_EQ("0", direct.Num("wait_sync"));
    EXPECT_EQ("0", direct.Num("wait_timeout_seconds"));
    EXPECT_EQ("", direct.Str("result_key"));
    EXPECT_EQ("legacy_inproc", direct.Str("scheduler_mode"));
    EXPECT_FALSE(direct.Str("error").empty());
    EXPECT_EQ("before", Recall("Timer::LastResult"));
}

TEST_F(TimerTools, TestPromptBridgeAddsWaitDefaults) {
    struct Case {
        const char* args;
        const char* waitSync;
        const char* waitLimit;
    };
    for (const Case& c :
         {Case{R"({"prompt":"p"})", "1", "90"}, Case{R"({"prompt":"p","soft_timeout_seconds":30})", "1", "30"},
          Case{R"({"prompt":"p","wait_sync":false})", "0", "90"}}) {
        SCOPED_TRACE(c.args);
        Doc response(Doc::Parse(MCP_Timer_TestPrompt(c.args)));
        Doc answer(Doc::Parse(response.Str("content[0].text")));
        EXPECT_EQ(c.waitSync, answer.Num("wait_sync")) << answer.Text();
        EXPECT_EQ(c.waitLimit, answer.Num("wait_timeout_requested"));
    }
}

TEST_F(TimerTools, BridgeAndDispatcherEdges) {
    EXPECT_EQ(R"({"status":"FAILED","error":"Missing tool name"})", MCP_Timer_InvokeToolJson("  ", "{}"));
    Doc unknown(Doc::Parse(MCP_Timer_InvokeToolJson("DeleteTimer", "{}")));
    EXPECT_EQ("UNKNOWN_FUNCTION", unknown.Str("error_code"));
    EXPECT_EQ(0u, unknown.Str("error_message")
                      .find("The function 'deletetimer' is not a valid function in the 'TimerTools' category."));
    Doc request(Doc::Parse(R"({"params":{"name":"TimerTools","arguments":{}}})"));
    Doc noWord(FM_Timer_Dispatcher(request.get()));
    EXPECT_EQ("UNKNOWN_FUNCTION", noWord.Str("error_code"));
    // Arguments that are not JSON reach the handler as an empty object.
    EXPECT_NE(FailureText("SetTimer", "{oops").find("Required parameter 'prompt' (or 'query') is missing."),
              std::string::npos);
    Doc created(Doc::Parse(MCP_Timer_SetTimer(R"({"prompt":"hi","schedule_type":"interval","every_minutes":5})")));
    EXPECT_EQ("COMPLETED", created.Str("status"));
    // The server's category router reaches the family.
    Doc call(Doc::Parse(R"({"params":{"name":"TimerTools::ListTimers","arguments":{}}})"));
    Doc routed(INT_DispatchCategorizedTool("TimerTools::ListTimers", call.get()));
    Doc listed(Doc::Parse(routed.Str("content[0].text")));
    EXPECT_EQ("1", listed.Num("count"));
}

TEST_F(TimerTools, RegistersSevenSchemasInOrder) {
    int32_t count = 0;
    INT_InitToolRegistrationState(count);
    INT_RegisterTools_Timer(g_mcp_AllTools, count);
    ASSERT_EQ(7, count);
    const char* names[] = {"TimerTools::SetTimer",    "TimerTools::GetTimer",   "TimerTools::ClearTimer",
                           "TimerTools::UpdateTimer", "TimerTools::ListTimers", "TimerTools::FindTimer",
                           "TimerTools::TestPrompt"};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(names[i], MCP_ToolNameUtf8(i + 1));
    const ToolFullDef& set = g_mcp_AllTools[1];
    EXPECT_EQ(1, set.enabled);
    INT_FreeToolRegistrationState();
}

}  // namespace

namespace {

TEST_F(TimerTools, ArgumentReadersSearchEveryPrefix) {
    Doc doc(Doc::Parse(R"({"params":{"arguments":{"timer_name":"  ","n1":"7.5","n2":6.5,"n3":"abc","n4":"12x",)"
                       R"("flag":"maybe"}},"arguments":{"timer_name":"Daily","flag":"yes"},"id":" TMR_9 "})"));
    EXPECT_EQ("Daily", INT_Timer_ArgText(doc.get(), "timer_name", "dflt"));
    EXPECT_EQ("  ", INT_Timer_ReadTextAt(doc.get(), "params.arguments.timer_name", "dflt"));
    EXPECT_EQ("dflt", INT_Timer_ReadTextAt(doc.get(), "params.arguments.none", "dflt"));
    struct Case {
        const char* name;
        int32_t expected;
    };
    for (const Case& c : {Case{"n1", 8}, Case{"n2", 6}, Case{"n3", 0}, Case{"n4", 12}, Case{"missing", 42}})
        EXPECT_EQ(c.expected, INT_Timer_ArgInt(doc.get(), c.name, 42)) << c.name;
    EXPECT_EQ(1, INT_Timer_ArgBool(doc.get(), "flag", 0));  // an unknown word falls through to the next prefix
    EXPECT_EQ(0, INT_Timer_ArgBool(doc.get(), "absent", 0));
    EXPECT_EQ("TMR_9", INT_Timer_ArgTimerId(doc.get()));
    EXPECT_EQ("", INT_Timer_JsonTextValue(R"({"a":1})", "b"));  // a missing number is not "0"
    EXPECT_EQ("1", INT_Timer_JsonTextValue(R"({"a":1})", "a"));
    EXPECT_EQ(5, INT_Timer_JsonTextInt("not json", "a", 5));
}

}  // namespace
