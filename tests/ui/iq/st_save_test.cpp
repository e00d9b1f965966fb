// The timer save request against the real timer store: the members the form sends for each schedule type, the
// defaults written by the validation, create versus update by the list's selection, and the failure paths.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "st_form_fixture.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_tools.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_save.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_timer_list.h"

namespace {

class StSave : public stfix::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        INT_ST_CurrentTimerId.clear();
        INT_ST_InitTimerListView(form_);
    }
    std::string Request() {
        std::string message;
        EXPECT_TRUE(INT_ST_ValidateSchedule(form_, message)) << message;
        return INT_ST_BuildTimerSaveRequest(form_, "");
    }
    static TimerIdList Index() {
        TimerIdList ids;
        TT_LoadTimerIndex(ids);
        return ids;
    }
    void SelectRow(int row) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
    int Rows() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
};

TEST_F(StSave, WeeklyRequestCarriesOnlyItsOwnScheduleValues) {
    Schedule("weekly");
    Set(IDC_ST_DAILY_TIME, " 07:30 ");
    INT_ST_SetWeekdayChecks(form_, "mon,wed,fri");
    Set(IDC_ST_SOFT_TIMEOUT, "0");
    const stfix::Doc r(Request());
    EXPECT_EQ(r.Str("schedule_type"), "weekly");
    EXPECT_EQ(r.Str("daily_time"), "07:30");
    EXPECT_EQ(r.Str("weekdays"), "mon,wed,fri");
    for (const char* empty : {"run_at", "every_minutes", "hour_start", "hour_end"}) {
        EXPECT_TRUE(r.Has(empty)) << empty;
        EXPECT_EQ(r.Str(empty), "") << empty;
    }
    EXPECT_EQ(r.Str("enabled"), "true");  // blank field
    EXPECT_EQ(r.Str("persistence"), "permanent");
    EXPECT_EQ(r.Str("timer_name"), "morning");
    EXPECT_EQ(r.Num("soft_timeout_seconds"), "0");
    EXPECT_FALSE(r.Has("wait_sync"));
    EXPECT_FALSE(r.Has("wait_timeout_seconds"));
    EXPECT_FALSE(r.Has("timer_id"));
}

TEST_F(StSave, DefaultsAndNormalisedTimesAreSent) {
    Set(IDC_ST_ENABLED, "false");
    Schedule("interval");
    Set(IDC_ST_EVERY_MINUTES, "");
    const stfix::Doc interval(Request());
    EXPECT_EQ(interval.Str("every_minutes"), "60");
    EXPECT_EQ(interval.Str("enabled"), "false");

    Schedule("once");
    Set(IDC_ST_RUN_AT, "2099-03-04T05:06");
    const stfix::Doc once(Request());
    EXPECT_EQ(once.Str("run_at"), "2099-03-04 05:06");
}

TEST_F(StSave, CreatesThenUpdatesTheSelectedTimer) {
    Schedule("daily");
    Set(IDC_ST_DAILY_TIME, "09:00");
    ASSERT_EQ(INT_ST_SaveDialog(form_), 1) << LastBox();
    EXPECT_EQ(LastBox(), "IQ task saved successfully.");
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_EQ(Rows(), 1);  // the list was reloaded

    SelectRow(0);
    Set(IDC_ST_PROMPT, "A changed prompt");
    ASSERT_EQ(INT_ST_SaveDialog(form_), 1) << LastBox();
    EXPECT_EQ(LastBox(), "IQ task updated successfully.");
    const TimerIdList ids = Index();
    ASSERT_EQ(ids.size(), 1u);
    const stfix::Doc stored(plain::Utf8(MCP_MemoryRecall(TT_JobKey(ids[0]))));
    EXPECT_EQ(stored.Str("prompt"), "A changed prompt");
    EXPECT_EQ(stored.Str("daily_time"), "09:00");
}

TEST_F(StSave, RefusalsAndFailures) {
    Set(IDC_ST_TIMER_NAME, "");
    EXPECT_EQ(INT_ST_SaveDialog(form_), 0);
    EXPECT_EQ(LastBox(), "Timer Name is required.");
    EXPECT_EQ(stfix::ShownBoxes().back().caption, "IQTools - Validation");

    Set(IDC_ST_TIMER_NAME, "n");
    Schedule("daily");
    Set(IDC_ST_DAILY_TIME, "09:00");
    ASSERT_EQ(INT_ST_SaveDialog(form_), 1);
    SelectRow(0);
    // the selected timer goes away behind the list's back: the update fails and the list stays as it was
    for (const std::string& id : Index()) {
        MCP_Timer_ClearTimer(R"({"timer_id":")" + id + "\"}");
    }
    EXPECT_EQ(INT_ST_SaveDialog(form_), 0);
    EXPECT_EQ(LastBox(), "Save failed. Check log for details.");
    EXPECT_EQ(Rows(), 1);
}

}  // namespace
