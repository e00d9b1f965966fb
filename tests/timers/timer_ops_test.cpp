// Timer records, the store operations, the due buckets and start-up recovery, over a real memory store.
#include <windows.h>

#include <algorithm>

#include "timer_fixture.h"
#include "timers/timer_recovery.h"
#include "tools/system/memory_internal.h"

using namespace timerfix;

namespace {

class TimerOps : public TimerTest {
  protected:
    // Stores a record as it stands (no normalisation) under its job key and lists its id in the index.
    void Seed(const std::string& id, const std::string& json, int32_t persistent = 1) {
        // Writing straight to the store goes round TT_SaveTimer, so stale, incomplete or
        // unparsable records can be set up for the load and rebuild code to deal with.
        Put(TT_JobKey(id), json, persistent);
        TT_AddToIndex(id);
    }
    std::string StoredField(const std::string& id, const std::string& path) {
        // Parses the stored entry afresh on each call, so the answer shows what was saved and not
        // what some open document holds.
        Doc d(Stored(id));
        return d.Str(path);
    }
    std::string StoredNum(const std::string& id, const std::string& path) {
        Doc d(Stored(id));
        return d.Num(path);
    }
};

TEST_F(TimerOps, NormalisedRecordHasAllMembersWithTheirTypes) {
    // Each member tests one conversion: true becomes 1, the text "15" a number, an object its JSON
    // text, 70.4 the whole number 70, and "off" 0. An unknown member such as risk_pct is dropped.
    Doc source(Doc::Parse(R"({"enabled":true,"every_minutes":"15","risk_pct":2,"ui_state_snapshot":{"pair":"BTC/EUR"},)"
                          R"("min_confidence":70.4,"use_direct_lm":"off","deb_rounds":"abc","wait_sync":"maybe"})"));
    // The normalised record is a document of its own, so source and result each need a Doc to free
    // them.
    Doc rec(TT_NormalizeTimerRecord(source.get()));
    ASSERT_GT(rec.get(), 0);
    EXPECT_EQ("1", rec.Num("enabled"));
    EXPECT_EQ("15", rec.Num("every_minutes"));
    EXPECT_FALSE(rec.Has("risk_pct"));
    EXPECT_EQ(R"({"pair":"BTC/EUR"})", rec.Str("ui_state_snapshot"));
    EXPECT_EQ("70", rec.Num("min_confidence"));
    EXPECT_EQ("0", rec.Num("use_direct_lm"));
    EXPECT_EQ("0", rec.Num("deb_rounds"));  // not numeric: the leading number of the text
    EXPECT_EQ("1", rec.Num("wait_sync"));   // unknown word: the default
    const std::string keys = HTP_WideToUtf8(W_JSON_ObjectGetKeys(rec.get(), L""));
    // The count comes from the list of names, so adding or dropping a member of the record has to
    // be matched here.
    EXPECT_EQ(76, std::count(keys.begin(), keys.end(), ',')) << keys;  // 77 members

    Doc empty(Doc::Parse("{}"));
    Doc defaults(TT_NormalizeTimerRecord(empty.get()));
    // An empty record receives these values. A missing deb_rounds therefore becomes 3, while the
    // unreadable "abc" above became 0.
    const std::pair<const char*, const char*> expected[] = {
        {"cot_max_steps", "8"},    {"self_iterations", "2"},  {"self_quality_threshold", "8"},
        {"mv_vote_count", "5"},    {"val_max_attempts", "3"}, {"cross_max_rounds", "1"},
        {"ens_aspect_count", "3"}, {"deb_rounds", "3"},       {"enabled", "1"},
        {"use_direct_lm", "1"},    {"use_tools", "1"},        {"wait_sync", "1"},
        {"run_count", "0"},        {"execute", "0"},          {"allow_model_reschedule", "0"},
        {"delay_until_free", "0"}, {"min_confidence", "0"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.second, defaults.Num(e.first)) << e.first;
    EXPECT_EQ("", defaults.Str("recovery_action"));
    // The type is checked as well, so that the member has to be a real empty string and not a
    // null.
    EXPECT_EQ(kJsonTypeString, defaults.Type("recovery_action"));
}

TEST_F(TimerOps, SaveFilesTheTimerInIndexAndBucket) {
    Doc rec(Doc::Parse(R"({"id":"T1","prompt":"p","schedule_type":"once","next_run":"2024-01-01 10:00"})"));
    std::string error;
    ASSERT_EQ(1, TT_SaveTimer(" T1 ", rec.get(), 1, error));
    // The id is trimmed before it is filed. The bucket is named after next_run with the separators
    // removed, so 2024-01-01 10:00 becomes 202401011000, and that name is also listed in the due
    // index.
    EXPECT_EQ(TimerIdList{"T1"}, List("Timer::Index"));
    EXPECT_EQ(TimerIdList{"T1"}, List("Timer::Due::202401011000"));
    EXPECT_EQ(TimerIdList{"202401011000"}, List("Timer::Due::Index"));
    EXPECT_EQ("202401011000", StoredField("T1", "due_bucket"));
    EXPECT_EQ(1, TT_TimerExists("T1"));

    // Disabled: no bucket, still indexed.
    Doc off(Doc::Parse(R"({"id":"T2","prompt":"p","schedule_type":"once","next_run":"2024-01-01 10:00","enabled":0})"));
    ASSERT_EQ(1, TT_SaveTimer("T2", off.get(), 1, error));
    EXPECT_EQ("", StoredField("T2", "due_bucket"));
    EXPECT_EQ((TimerIdList{"T1", "T2"}), List("Timer::Index"));
    EXPECT_EQ(TimerIdList{"T1"}, List("Timer::Due::202401011000"));

    // An id of blanks cannot be stored, although the record itself is good.
    EXPECT_EQ(0, TT_SaveTimer("  ", rec.get(), 1, error));
    EXPECT_EQ("Timer persistence failed.", error);
}

TEST_F(TimerOps, BucketListsKeepOneEntryPerIdAndVanishWhenEmpty) {
    EXPECT_EQ(1, TT_AddToDueBucket("202401010959", "A"));
    EXPECT_EQ(1, TT_AddToDueBucket("202401011000", "B"));
    // "b" is the same id as "B": the call succeeds, but the list keeps the single entry in its
    // first spelling.
    EXPECT_EQ(1, TT_AddToDueBucket("202401011000", "b"));
    EXPECT_EQ(1, TT_AddToDueBucket("202401011001", "C"));
    EXPECT_EQ(TimerIdList{"B"}, List("Timer::Due::202401011000"));
    TimerIdList ready;
    // The limit itself counts as due, so the 09:59 and 10:00 buckets are returned and the 10:01
    // one is not.
    EXPECT_EQ(2, TT_DueBucketsUpTo("202401011000", ready));
    EXPECT_EQ((TimerIdList{"202401010959", "202401011000"}), ready);
    // Taking out the last id removes the bucket entry and its name in the due index together, so
    // no empty bucket stays listed.
    EXPECT_EQ(1, TT_RemoveFromDueBucket("202401011000", "b"));
    EXPECT_EQ("", Recall("Timer::Due::202401011000"));
    EXPECT_EQ((TimerIdList{"202401010959", "202401011001"}), List("Timer::Due::Index"));
    // An empty bucket name is refused, whereas adding a blank name to the due index reports
    // success without listing anything.
    EXPECT_EQ(0, TT_AddToDueBucket("", "A"));
    EXPECT_EQ(1, TT_AddToDueIndex(" "));
}

TEST_F(TimerOps, RebucketOfADisabledTimerEmptiesItsBucket) {
    // The bucket is filled by hand, and the record's due_bucket member names it as the place the
    // timer now sits in.
    TT_AddToDueBucket("202401011000", "T1");
    Doc rec(Doc::Parse(R"({"enabled":0,"next_run":"2024-01-01 10:00","due_bucket":"202401011000"})"));
    // A next_run alone does not earn a bucket: the disabled timer is taken out of the old one and
    // gets no new one. The record passed in is changed, which is what the next check reads.
    TT_RebucketTimer("T1", rec.get());
    EXPECT_EQ("", rec.Str("due_bucket"));
    EXPECT_EQ("", Recall("Timer::Due::202401011000"));
    EXPECT_TRUE(List("Timer::Due::Index").empty());
}

TEST_F(TimerOps, LoadResetsStaleStatusUnlessARunnerHoldsTheTimer) {
    Seed("T1", R"({"id":"T1","prompt":"p","schedule_type":"once","status":"running","enabled":1})");
    Seed("T2", R"({"id":"T2","prompt":"p","schedule_type":"once","status":"queued","enabled":0})");
    Seed("T3", R"({"id":"T3","prompt":"p","schedule_type":"once","status":"running"})");
    // T3 gets a runner slot before it is loaded, so its "running" is true. T1 and T2 have no
    // runner behind their status.
    const int32_t slot = TT_AcquireRunnerSlot("T3");
    struct Case {
        const char* id;
        const char* status;
    };
    // Without a runner the status follows the enabled flag, so T1 returns to scheduled and T2
    // becomes disabled.
    for (const Case& c : {Case{"T1", "scheduled"}, Case{"T2", "disabled"}, Case{"T3", "running"}}) {
        Doc rec;
        int32_t persistent = 0;
        std::string text;
        ASSERT_EQ(1, TT_LoadTimer(c.id, rec.ref(), persistent, text));
        EXPECT_EQ(c.status, rec.Str("status")) << c.id;
        // The reset must also reach the store; otherwise the stale status would be back at the
        // next load.
        EXPECT_EQ(c.status, StoredField(c.id, "status")) << c.id;
    }
    // Runner slots are not reset by the fixture, so the slot is given back for the tests after
    // this one.
    TT_ReleaseRunnerSlot(slot);
    EXPECT_NE(LogText().find("TT_NormalizeRecoveredTimerState: reset stale status for T1 -> scheduled"),
              std::string::npos);
}

TEST_F(TimerOps, LoadOfAMissingEntryCleansTheIndexAndKeepsTheEntryKind) {
    // Only the index knows this id. The load fails and at the same time takes the dangling id out.
    TT_AddToIndex("GONE");
    Doc rec;
    int32_t persistent = 0;
    std::string text;
    EXPECT_EQ(0, TT_LoadTimer("GONE", rec.ref(), persistent, text));
    EXPECT_TRUE(List("Timer::Index").empty());

    Seed("BAD", "not json");
    EXPECT_EQ(0, TT_LoadTimer("BAD", rec.ref(), persistent, text));
    EXPECT_EQ(TimerIdList{"BAD"}, List("Timer::Index"));  // unparsable entries are reported, not removed

    // The last argument makes this a non-persistent entry. The load reports 0 for it, so a caller
    // can save the timer again as the same kind.
    Seed("TMP", R"({"id":"TMP","prompt":"p","schedule_type":"once"})", 0);
    ASSERT_EQ(1, TT_LoadTimer("TMP", rec.ref(), persistent, text));
    EXPECT_EQ(0, persistent);
    EXPECT_EQ(0, TT_TimerExists("NOPE"));
}

TEST_F(TimerOps, OrphanedFrontDoorTimerIsPausedOnLoad) {
    // The record looks like a running front-door timer: enabled, with a next run and its own id as
    // the active one. Nothing in this test is actually running it.
    Seed("FD", R"({"id":"FD","prompt":"p","schedule_type":"interval","every_minutes":5,"job_type":"frontdoor_cycle",)"
               R"("enabled":1,"active_timer_id":"FD","next_run":"2024-01-01 10:05","wait_timeout_seconds":600})");
    Doc rec;
    int32_t persistent = 0;
    std::string text;
    // The load still succeeds, as the timer is paused and not removed.
    ASSERT_EQ(1, TT_LoadTimer("FD", rec.ref(), persistent, text));
    // The stored entry is read again, so the checks cover what was written back.
    Doc stored(Stored("FD"));
    EXPECT_EQ("0", stored.Num("enabled"));
    EXPECT_EQ("disabled", stored.Str("status"));
    EXPECT_EQ("stopped", stored.Str("trade_state"));
    EXPECT_EQ("", stored.Str("active_timer_id"));
    EXPECT_EQ("", stored.Str("next_run"));
    EXPECT_EQ("paused_orphaned_frontdoor", stored.Str("recovery_action"));
    // A wait already set is kept, while wait_sync and allow_model_reschedule, absent from the
    // record, are filled in with 1.
    EXPECT_EQ("600", stored.Num("wait_timeout_seconds"));
    EXPECT_EQ("1", stored.Num("wait_sync"));
    EXPECT_EQ("1", stored.Num("allow_model_reschedule"));
    const std::string log = LogText();
    EXPECT_NE(log.find("TT_PauseRecoveredFrontDoorTimer: paused recovered front-door timer FD"), std::string::npos);
}

TEST_F(TimerOps, FrontDoorRecognitionAndDefaults) {
    struct Case {
        const char* json;
        int32_t frontDoor;
        int32_t structured;
    };
    // The name, a marker inside the prompt, or arm_auto together with a session id each make a
    // front-door timer, but a session id of blanks does not count. Structured trading is a
    // separate question: position_check is structured without being front door, and one record is
    // both.
    const Case cases[] = {
        {R"({"timer_name":"kraken_ai_frontdoor"})", 1, 0},
        {R"({"prompt":"go [beginner front door] now"})", 1, 0},
        {R"({"startup_mode":"ARM_AUTO","session_id":"s1"})", 1, 0},
        {R"({"startup_mode":"arm_auto","session_id":" "})", 0, 0},
        {R"({"timer_name":"KRAKEN_AI_FRONTDOOR","frontdoor_ingress":" Structured "})", 1, 1},
        {R"({"job_type":"position_check"})", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Doc rec(Doc::Parse(c.json));
        EXPECT_EQ(c.frontDoor, TT_IsFrontDoorTimer(rec.get()));
        EXPECT_EQ(c.structured, TT_IsStructuredTradingTimer(rec.get()));
    }
    Doc fd(Doc::Parse(R"({"timer_name":"KRAKEN_AI_FRONTDOOR","wait_timeout_seconds":0})"));
    // The wait of 0 is replaced by 180, and the missing next run is set 15 minutes after the time
    // passed in. The return value tells whether anything changed, so the second call gives 0.
    EXPECT_EQ(1, TT_RepairFrontDoorDefaults(fd.get(), "2024-01-01 10:00"));
    EXPECT_EQ("180", fd.Num("wait_timeout_seconds"));
    EXPECT_EQ("2024-01-01 10:15", fd.Str("next_run"));
    EXPECT_EQ("scheduled", fd.Str("trade_state"));
    EXPECT_EQ(0, TT_RepairFrontDoorDefaults(fd.get(), "2024-01-01 10:00"));  // idempotent
    EXPECT_EQ("applying_live", TT_NormalizeTradeState(" Applying_live"));
    // "disabled" is a timer status and no trade state, so it falls back to idle.
    EXPECT_EQ("idle", TT_NormalizeTradeState("disabled"));
}

TEST_F(TimerOps, ValidateCorrectsTheIdAndNeedsTypeAndPrompt) {
    Doc rec(Doc::Parse(R"({"id":"tmr_x","schedule_type":"Weekly","query":"q"})"));
    // A differing id in the record is corrected to the one asked for, not treated as an error. The
    // query serves in place of a prompt, and the capital in "Weekly" does no harm.
    EXPECT_EQ(1, TT_ValidateTimerRecord("TMR_Y", rec.get()));
    EXPECT_EQ("TMR_Y", rec.Str("id"));
    Doc monthly(Doc::Parse(R"({"schedule_type":"monthly","prompt":"p"})"));
    EXPECT_EQ(0, TT_ValidateTimerRecord("A", monthly.get()));
    Doc blank(Doc::Parse(R"({"schedule_type":"once","prompt":"  "})"));
    EXPECT_EQ(0, TT_ValidateTimerRecord("A", blank.get()));
    // A tool list of blanks counts as none, so with both flags at 0 nothing in this timer needs an
    // executor.
    Doc noExec(Doc::Parse(R"({"use_direct_lm":0,"use_tools":0,"iq_tools":"   "})"));
    EXPECT_EQ(0, TT_TimerNeedsExecutor(noExec.get()));
}

TEST_F(TimerOps, DeleteRemovesEntryResultsIndexAndBucket) {
    Doc rec(Doc::Parse(R"({"id":"T1","prompt":"p","schedule_type":"once","next_run":"2024-01-01 10:00"})"));
    std::string error;
    ASSERT_EQ(1, TT_SaveTimer("T1", rec.get(), 1, error));
    Put("Timer::Result::T1::202401011000", "r1");
    Put("Timer::Result::T1::202401011001", "r2");
    // T10 begins with the same letters as T1, so a delete that matched the bare id as a prefix
    // would take this result too.
    Put("Timer::Result::T10::202401011000", "other");  // permanent: a file of its own beside T1's
    EXPECT_GT(TT_DeleteTimer("T1"), 0);
    EXPECT_EQ(0, TT_TimerExists("T1"));
    EXPECT_EQ("", Recall("Timer::Result::T1::202401011000"));
    EXPECT_EQ("other", Recall("Timer::Result::T10::202401011000"));
    // The path is built from the key as the store does it, so the file on disk can be checked
    // apart from what Recall returns.
    const std::wstring otherFile = MCP_MemoryGetFolder() + INT_Memory_FileNameOfKey("Timer::Result::T10::202401011000");
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(otherFile.c_str()));  // the cache alone would hide a loss
    EXPECT_TRUE(List("Timer::Index").empty());
    EXPECT_EQ("", Recall("Timer::Due::202401011000"));
    // An empty id deletes nothing and returns 0.
    EXPECT_EQ(0, TT_DeleteTimer(""));
}

TEST_F(TimerOps, GlobalStopPauseDisablesAndUnbuckets) {
    Doc rec(Doc::Parse(R"({"id":"T1","prompt":"p","schedule_type":"once","next_run":"2024-01-01 10:00"})"));
    std::string error;
    ASSERT_EQ(1, TT_SaveTimer("T1", rec.get(), 1, error));
    // Both texts are left blank, so the stored status and reason below show the defaults. The
    // timer also leaves its bucket, so it is no longer found as due.
    ASSERT_EQ(1, TT_PauseTimerForGlobalStop("T1", rec.get(), 1, " ", ""));
    Doc stored(Stored("T1"));
    EXPECT_EQ("paused_global_iq_stop", stored.Str("status"));
    EXPECT_EQ("global_iq_stop", stored.Str("pause_reason"));
    EXPECT_EQ("0", stored.Num("enabled"));
    EXPECT_EQ("", stored.Str("due_bucket"));
    EXPECT_EQ("", Recall("Timer::Due::202401011000"));
}

TEST_F(TimerOps, RebuildRepairsEveryIndexedTimer) {
    // This bucket belongs to no indexed timer. The rebuild has to clear it away and not merely add
    // the new ones.
    Put("Timer::Due::202001010000", "OLD");
    Put("Timer::Due::Index", "202001010000");
    Seed("RUN", R"({"id":"RUN","prompt":"p","schedule_type":"interval","every_minutes":15,"status":"running",)"
                R"("last_run":"2024-01-01 09:50"})");
    Seed("OFF", R"({"id":"OFF","prompt":"p","schedule_type":"interval","every_minutes":15,"status":"running",)"
                R"("enabled":0,"next_run":"2024-01-01 11:00"})");
    // ARM has no session id and so is no front-door timer. It is disabled for its startup mode
    // alone and must stay out of the 10:05 bucket, although its next run falls there.
    Seed("ARM", R"({"id":"ARM","prompt":"p","schedule_type":"interval","every_minutes":5,"startup_mode":"ARM_AUTO",)"
                R"("next_run":"2024-01-01 10:05"})");
    Seed("BADTYPE", R"({"id":"BADTYPE","prompt":"p","schedule_type":"monthly"})");
    TT_AddToIndex("GHOST");
    // A result for the timer with the unknown schedule type, to show that dropping the timer takes
    // its results along.
    Put("Timer::Result::BADTYPE::202401010900", "r");
    EXPECT_EQ(1, TT_RebuildDueBuckets());

    EXPECT_EQ("scheduled", StoredField("RUN", "status"));
    // 09:50 plus 15 minutes gives 10:05, which is still ahead of the fixed clock at 10:00.
    EXPECT_EQ("2024-01-01 10:05", StoredField("RUN", "next_run"));  // from last_run and the cadence
    EXPECT_EQ("disabled", StoredField("OFF", "status"));
    // OFF did have a next run in its record, and the rebuild clears it because the timer is
    // disabled.
    EXPECT_EQ("", StoredField("OFF", "next_run"));
    EXPECT_EQ("0", StoredNum("ARM", "enabled"));
    EXPECT_EQ("", StoredField("ARM", "due_bucket"));
    EXPECT_EQ("", Recall(TT_JobKey("BADTYPE")));
    EXPECT_EQ("", Recall("Timer::Result::BADTYPE::202401010900"));
    // BADTYPE and GHOST are gone from the index, and the remaining ids keep the order in which
    // they were added.
    EXPECT_EQ((TimerIdList{"RUN", "OFF", "ARM"}), List("Timer::Index"));
    EXPECT_EQ(TimerIdList{"202401011005"}, List("Timer::Due::Index"));
    // RUN is the only timer left with a due time, so the single bucket holds its id alone.
    EXPECT_EQ(TimerIdList{"RUN"}, List("Timer::Due::202401011005"));
    EXPECT_EQ("", Recall("Timer::Due::202001010000"));
    const std::string log = LogText();
    EXPECT_NE(log.find("TT_RebuildDueBuckets: disabling auto-resume for recovered timer ARM (startup_mode=arm_auto)"),
              std::string::npos);
    EXPECT_NE(log.find("reset stale status for RUN -> scheduled"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(TimerOps, GlobalStopPausesOnlyTimersThatNeedAnExecutor) {
    // AI is already disabled and still gets the pause status, so the enabled flag does not exempt
    // a timer from the stop.
    Seed("AI", R"({"id":"AI","prompt":"p","schedule_type":"once","enabled":0,"use_direct_lm":1})");
    // With both flags at 0 and no tool list, PLAIN needs no executor. Its record has no status, so
    // the empty status read below shows that the stop left it alone.
    Seed("PLAIN", R"({"id":"PLAIN","prompt":"p","schedule_type":"once","use_direct_lm":0,"use_tools":0})");
    EXPECT_EQ(1, TT_PauseAllTimersForGlobalStop());
    EXPECT_EQ("paused_global_iq_stop", StoredField("AI", "status"));
    EXPECT_EQ("", StoredField("PLAIN", "status"));
}

}  // namespace
