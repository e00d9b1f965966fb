// Stored-timer commands against the real timer store: loading records into the form with the form's defaults,
// toggling, deleting one timer on the worker thread, Delete All only after a Yes, and Stop All IQ.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "st_form_fixture.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_tools.h"
#include "tools/registry/tool_io_args.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_timer_commands.h"
#include "ui/iq/st_timer_list.h"

namespace {

class StTimerCommands : public stfix::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        INT_ST_CurrentTimerId.clear();
        INT_ST_InitTimerListView(form_);
    }
    void TearDown() override {
        INT_ST_CurrentTimerId.clear();
        FormTest::TearDown();
    }
    // A record as the store keeps it, listed in the index.
    static void Seed(const std::string& id, const std::string& members) {
        const std::string json = R"({"id":")" + id + R"(","prompt":"p","next_run":"2030-01-01 10:00")" +
                                 (members.empty() ? "" : "," + members) + "}";
        MCP_MemoryStore(TT_JobKey(id), plain::Wide(json), 1, 0, 0);
        TT_AddToIndex(id);
    }
    static TimerIdList Index() {
        TimerIdList ids;
        TT_LoadTimerIndex(ids);
        return ids;
    }
    static stfix::Doc* Stored(const std::string& id) {
        static std::unique_ptr<stfix::Doc> doc;
        doc.reset(new stfix::Doc(plain::Utf8(MCP_MemoryRecall(TT_JobKey(id)))));
        return doc.get();
    }
    void SelectRow(int row) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
    void SelectTimer(const std::string& id) {
        TimerListRefresh(form_);
        const int rows = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row) {
            if (INT_ST_GetListCell(list_, row, 0) == id) {
                SelectRow(row);
            }
        }
        ASSERT_EQ(INT_ST_GetSelectedTimerId(form_), id);
    }
    bool WaitDeleteDone() {
        for (int i = 0; i < 500; ++i) {
            MSG msg{};
            if (PeekMessageW(&msg, form_, WM_ST_DELETE_DONE, WM_ST_DELETE_DONE, PM_REMOVE)) {
                return true;
            }
            Sleep(10);
        }
        return false;
    }
};

TEST_F(StTimerCommands, LoadsSchedulesWithTheFormDefaults) {
    const struct {
        const char* members;
        const char* type;
        const char* every;
        const char* daily;
        const char* start;
        const char* end;
    } cases[] = {
        {R"("schedule_type":"hourly_window","every_minutes":15,"hour_start":6,"hour_end":20)", "hourly_window", "15",
         "", "6", "20"},
        {R"("schedule_type":"hourly_window","every_minutes":15,"hour_start":0,"hour_end":5)", "hourly_window", "15", "",
         "0", "5"},
        {R"("schedule_type":"hourly_window")", "hourly_window", "60", "", "8", "16"},
        {R"("schedule_type":"daily","daily_time":"")", "daily", "", "09:00", "", ""},
        {R"("schedule_type":"Interval","every_minutes":"45")", "interval", "45", "", "", ""},
    };
    for (const auto& c : cases) {
        Seed("tl-a", c.members);
        ASSERT_EQ(INT_ST_TimerLoadSelected(form_, " tl-a "), 1) << c.members;
        EXPECT_EQ(INT_ST_GetScheduleType(form_), c.type) << c.members;
        EXPECT_EQ(Text(IDC_ST_EVERY_MINUTES), c.every) << c.members;
        EXPECT_EQ(Text(IDC_ST_DAILY_TIME), c.daily) << c.members;
        EXPECT_EQ(Text(IDC_ST_HOUR_START), c.start) << c.members;
        EXPECT_EQ(Text(IDC_ST_HOUR_END), c.end) << c.members;
        EXPECT_EQ(Text(IDC_ST_RUN_AT), "") << c.members;
        EXPECT_EQ(INT_ST_CurrentTimerId, "tl-a");
    }
    Seed("tl-b", R"("schedule_type":"fortnightly","run_at":"2020-01-01 00:00")");
    ASSERT_EQ(INT_ST_TimerLoadSelected(form_, "tl-b"), 1);
    EXPECT_EQ(INT_ST_GetScheduleType(form_), "once");
    EXPECT_EQ(Text(IDC_ST_RUN_AT), INT_ST_DefaultRunAt());
    Seed("tl-c", R"("schedule_type":"once","run_at":"2020-01-01T07:00")");
    ASSERT_EQ(INT_ST_TimerLoadSelected(form_, "tl-c"), 1);
    EXPECT_EQ(Text(IDC_ST_RUN_AT), "2020-01-01 07:00");  // a past once time stays
    EXPECT_EQ(INT_ST_TimerLoadSelected(form_, "tl-missing"), 0);
    EXPECT_EQ(INT_ST_TimerLoadSelected(form_, "  "), 0);
}

TEST_F(StTimerCommands, LoadsOptionsNameAndGuard) {
    Seed("tl-named", R"("timer_name":"qwen-7b / qwen-7b","schedule_type":"once","run_at":"2030-01-01 10:00")");
    Seed("tl-d", R"("timer_name":"","model":"qwen-7b","schedule_type":"weekly","daily_time":"06:00",)"
                 R"("weekdays":"sat,sun","scheduler_guard_profile":"safe","iq_tools":"ChainOfThought,debate",)"
                 R"("cot_max_steps":7,"mv_mode":"vote","delay_until_free":true,"use_direct_lm":false,)"
                 R"("soft_timeout_seconds":30,"prompt":"Weekend digest")");
    ASSERT_EQ(INT_ST_TimerLoadSelected(form_, "tl-d"), 1);
    EXPECT_EQ(Text(IDC_ST_PROMPT), "Weekend digest");
    EXPECT_EQ(Text(IDC_ST_TIMER_NAME), "qwen-7b / qwen-7b (2)");  // named after the models, clear of the other
    EXPECT_EQ(INT_ST_GetProvider(form_), "local");
    EXPECT_EQ(INT_ST_GetPrimaryModel(form_), "qwen-7b");
    EXPECT_EQ(INT_ST_GetWeekdays(form_), "sat,sun");
    EXPECT_EQ(Text(IDC_ST_IQGUARD), "phase1_stability");
    EXPECT_EQ(INT_ST_GetCheck(form_, 2131), 1);
    EXPECT_EQ(INT_ST_GetCheck(form_, 2137), 1);
    EXPECT_EQ(INT_ST_GetCheck(form_, 2133), 0);
    EXPECT_EQ(Text(2160), "7");
    EXPECT_EQ(Text(2163), "vote");
    EXPECT_EQ(Text(IDC_ST_SOFT_TIMEOUT), "30");
    EXPECT_EQ(INT_ST_GetCheck(form_, IDC_ST_DIRECT_LM), 0);
    EXPECT_EQ(INT_ST_GetCheck(form_, 2199), 1);
    EXPECT_EQ(Text(IDC_ST_HAS_SECONDARY), "0");
}

TEST_F(StTimerCommands, ToggleSwitchesTheStoredTimer) {
    Seed("tl-t", R"("schedule_type":"once","run_at":"2030-01-01 10:00")");  // no "enabled": on
    SelectTimer("tl-t");
    ASSERT_EQ(INT_ST_TimerToggleSelected(form_), 1);
    EXPECT_EQ(INT_IO_ReadJsonBoolByPath(Stored("tl-t")->get(), "enabled", 1), 0);
    SelectTimer("tl-t");
    ASSERT_EQ(INT_ST_TimerToggleSelected(form_), 1);
    EXPECT_EQ(INT_IO_ReadJsonBoolByPath(Stored("tl-t")->get(), "enabled", 0), 1);
}

TEST_F(StTimerCommands, NothingSelectedDoesNothing) {
    TimerListRefresh(form_);  // the "<no timers>" row
    SelectRow(0);
    EXPECT_EQ(INT_ST_TimerToggleSelected(form_), 0);
    EXPECT_EQ(TimerDeleteSelected(form_), 0);
    EXPECT_EQ(LastBox(), "Select a stored timer first.");
}

TEST_F(StTimerCommands, DeleteRunsOnTheWorkerOneAtATime) {
    Seed("tl-x", "");
    Seed("tl-y", "");
    SelectTimer("tl-x");
    ASSERT_EQ(TimerDeleteSelected(form_), 1);
    EXPECT_EQ(INT_ST_BusyTimerDelete, 1);
    EXPECT_EQ(TimerDeleteSelected(form_), 0);
    EXPECT_EQ(LastBox(), "A timer delete is already running. Please wait until it completes.");
    ASSERT_TRUE(WaitDeleteDone());
    const ST_FinishedDelete done = INT_ST_TakeFinishedDelete();
    EXPECT_EQ(done.timerId, "tl-x");
    EXPECT_EQ(done.requestWindow, form_);
    EXPECT_FALSE(done.resultJson.empty());
    EXPECT_EQ(INT_ST_BusyTimerDelete, 0);
    EXPECT_EQ(Index(), TimerIdList{"tl-y"});
}

TEST_F(StTimerCommands, DeleteAllOnlyAfterYes) {
    Seed("tl-1", "");
    Seed("tl-2", "");
    stfix::BoxAnswer() = IDNO;
    EXPECT_EQ(INT_ST_TimerDeleteAll(form_), 0);
    EXPECT_EQ(Index().size(), 2u);
    EXPECT_EQ(stfix::ShownBoxes().back().style & MB_DEFBUTTON2, static_cast<UINT>(MB_DEFBUTTON2));
    stfix::BoxAnswer() = IDYES;
    INT_ST_CurrentTimerId = "tl-1";
    EXPECT_EQ(INT_ST_TimerDeleteAll(form_), 1);
    EXPECT_TRUE(Index().empty());
    EXPECT_EQ(INT_ST_CurrentTimerId, "");
}

TEST_F(StTimerCommands, StopAllClearsThePageState) {
    INT_ST_CurrentTimerId = "tl-1";
    INT_ST_LastTimedKey = "Timer::x";
    INT_ST_LastResultText = "old";
    EXPECT_EQ(StopAllIQ(form_), 1);
    EXPECT_EQ(INT_ST_CurrentTimerId, "");
    EXPECT_EQ(INT_ST_LastTimedKey, "");
    EXPECT_EQ(INT_ST_LastResultText, "");
    EXPECT_FALSE(Text(IDC_ST_RESULT).empty());
    EXPECT_EQ(INT_ST_FollowResultId(), "");
}

}  // namespace
