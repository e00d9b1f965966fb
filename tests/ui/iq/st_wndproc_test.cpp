// The IQTools page's message handler on a stand-in page: finished runs published before their error box, a finished
// delete, the timer tick that brings timed results in, and a timer saved from the form that fires under the
// scheduler and shows its result in the result console. Model calls go through the runs' seams (the TestPrompt
// bridge, the runner's executor): no model runs here.
#include "ui/iq/st_wndproc.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include "st_form_fixture.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_recovery.h"
#include "timers/timer_runner.h"
#include "timers/timer_store.h"
#include "tools/system/memory_internal.h"
#include "trading/hub/settings/settings_hub_scheduler_page.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "ui/iq/st_console.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_routes.h"
#include "ui/iq/st_run.h"
#include "ui/iq/st_save.h"
#include "ui/iq/st_timer_commands.h"
#include "ui/iq/st_timer_list.h"
#include "ui/iq/st_trace.h"
#include "ui/iq/st_voice.h"

namespace {

// Sends INT_ST_WndProc the messages a page receives and then checks the form, the result console,
// the trace and the memory store. Runs, uploads and deletes end on workers that post a completion
// message; Deliver takes it off the queue and passes it to the handler, and Tick plays the page's
// timer. The fakes answer from globals such as g_bridgeReply and g_heard, which must be set before
// the work is started. Most of the state checked is global as well, so the fixture clears it
// around each case.
std::string g_bridgeReply;
std::string ReplyBridge(const std::string&) {
    return g_bridgeReply;
}

// What the result console held when a message box came up.
std::string g_consoleAtBox;
// Copies the console text before it records the box, so a test can tell whether the result was
// already published at the moment the box came up.
int RecordBoxAndConsole(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    g_consoleAtBox = INT_ST_LastResultText;
    return stfix::RecordBox(owner, text, caption, style);
}

class PageHandler : public stfix::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // Set after the base set-up so that this recorder is the one in force; it still passes
        // each box on to the base's list.
        INT_ST_SetMessageBox(&RecordBoxAndConsole);
        INT_ST_SetTestPromptBridge(&ReplyBridge);
        INT_ST_InitTimerListView(form_);
        INT_ST_LastResultText.clear();
        INT_ST_LastResultId.clear();
        // The last timed key and the ids below outlive a test. A key left from an earlier case
        // could make an equal one count as already shown.
        INT_ST_LastTimedKey.clear();
        INT_ST_CurrentTimerId.clear();
        INT_ST_ClearFollowContext();
        INT_ST_ClearTraceData();
        g_consoleAtBox.clear();
    }
    void TearDown() override {
        INT_ST_SetTestPromptBridge(nullptr);
        INT_ST_LastResultText.clear();
        INT_ST_LastTimedKey.clear();
        INT_ST_CurrentTimerId.clear();
        INT_ST_ClearTraceData();
        FormTest::TearDown();
    }
    // Waits for a worker's completion message on the page and hands it to the handler, as the hub does.
    bool Deliver(UINT message) {
        // Gives up after 500 tries with 10 ms between, about five seconds, and then returns false,
        // which is why callers assert on the result.
        for (int32_t i = 0; i < 500; ++i) {
            MSG msg{};
            // The filter takes this one message only; others stay in the queue and are not
            // dispatched.
            if (PeekMessageW(&msg, form_, message, message, PM_REMOVE)) {
                // Both parameters are zero, so the handler has to fetch the result from the job's
                // own state and not from the message.
                EXPECT_EQ(INT_ST_WndProc(form_, message, 0, 0), 0);
                return true;
            }
            Sleep(10);
        }
        return false;
    }
    // Defaults to the hub's timer id, the one on which the page brings timed results in.
    void Tick(WPARAM timer = kSettingsHubTimerId) { INT_ST_WndProc(form_, WM_TIMER, timer, 0); }
};

// --- spoken prompts: the recorder and the speech-to-text upload are seams (no microphone, no service here)
int32_t SmallRecording(HWND, const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD written = 0;
    // Four bytes are enough: the file only has to exist and be within the upload limit, as the
    // fake uploader does not read it.
    WriteFile(file, "RIFF", 4, &written, nullptr);
    CloseHandle(file);
    return 1;
}

STTranscription g_heard;
// Runs on the job's worker. Each case sets g_heard before it starts the job and waits for the
// completion before the next one changes it.
void HeardUploader(const std::wstring&, const std::string&, STTranscription& out) {
    out = g_heard;
}

TEST_F(PageHandler, TranscriptsGoBelowThePromptAndErrorsAreShownInstead) {
    INT_ST_SetRecorder(&SmallRecording);
    INT_ST_SetUploader(&HeardUploader);
    // A transcript is joined to an existing prompt with a line break and stands alone when the
    // prompt is empty. The last row carries both a transcript and an error: the error wins, and
    // the prompt stays as it was.
    const struct {
        const char* prompt;
        const char* transcript;
        const char* error;
        const char* result;
    } cases[] = {
        {"abc", "hello world", "", "abc\r\nhello world"},
        {"", "hello world", "", "hello world"},
        {"abc", "   ", "", "abc"},  // only spaces: nothing heard
        {"abc", "hello world", "Speech-to-text failed (401).", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prompt) + "|" + c.transcript + "|" + c.error);
        // The list of boxes spans the whole test, so it is emptied for each row to keep the counts
        // below per row.
        stfix::ShownBoxes().clear();
        Set(IDC_ST_PROMPT, c.prompt);
        g_heard = STTranscription{c.transcript, c.error};
        ASSERT_EQ(TranscribePrompt(form_), 1);
        ASSERT_TRUE(Deliver(WM_ST_TRANSCRIBE_DONE));
        EXPECT_EQ(INT_ST_BusyTranscribe, 0);
        EXPECT_EQ(Text(IDC_ST_PROMPT), c.result);
        if (*c.error != 0) {
            ASSERT_EQ(stfix::ShownBoxes().size(), 1u);
            EXPECT_EQ(stfix::ShownBoxes()[0].text, c.error);
            EXPECT_EQ(stfix::ShownBoxes()[0].caption, "Transcribe");
            // The style is masked so that only the icon is compared, whatever buttons the box has.
            EXPECT_EQ(stfix::ShownBoxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        } else {
            EXPECT_TRUE(stfix::ShownBoxes().empty()) << LastBox();
        }
    }
    INT_ST_SetRecorder(nullptr);
    INT_ST_SetUploader(nullptr);
}

TEST_F(PageHandler, AFinishedRunIsPublishedFollowedAndIdle) {
    // The console is expected to show only the final answer, not this JSON around it.
    g_bridgeReply = R"({"status":"completed","final_answer":"forty-two"})";
    ASSERT_EQ(INT_ST_StartModelRun(form_, "What is six times seven?", "", ""), 1);
    ASSERT_TRUE(Deliver(WM_ST_RUN_DONE));
    EXPECT_EQ(INT_ST_BusyModelRun, 0);
    // Taking the finished run must clear both flags, the run's and its worker's.
    EXPECT_EQ(INT_ST_BusyRunWorker, 0);
    EXPECT_EQ(Text(IDC_ST_RESULT), "forty-two");
    EXPECT_EQ(INT_ST_TraceSource(), "Immediate run") << "an empty label stands as the immediate run";
    EXPECT_FALSE(INT_ST_LastResultId.empty());
    // A run started on the page becomes the result being followed; a timed result does not, as the
    // last test shows.
    EXPECT_EQ(INT_ST_FollowResultId(), INT_ST_LastResultId);
    EXPECT_TRUE(stfix::ShownBoxes().empty()) << LastBox();
}

TEST_F(PageHandler, AFailedRunIsPublishedBeforeItsErrorBox) {
    g_bridgeReply = R"({"status":"failed","error":{"message":"model offline"}})";
    ASSERT_EQ(INT_ST_StartModelRun(form_, "Hello", "Immediate test", ""), 1);
    ASSERT_TRUE(Deliver(WM_ST_RUN_DONE));
    ASSERT_EQ(stfix::ShownBoxes().size(), 1u);
    EXPECT_EQ(stfix::ShownBoxes()[0].text, "Execution failed. Details are shown in the Result Console.");
    EXPECT_EQ(stfix::ShownBoxes()[0].caption, "IQTools");
    EXPECT_EQ(stfix::ShownBoxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    // The snapshot was taken when the box opened. Had the box come first, it would still be empty,
    // and the box would point the user to a console without details.
    EXPECT_EQ(g_consoleAtBox, "Error:\r\nmodel offline");
    EXPECT_EQ(INT_ST_BusyModelRun, 0);
}

// A page run's reply is routed once when the run ends; while its route's store fails it stays open and the page's
// tick routes it again, as it does for a timed result, until it is sent.
TEST_F(PageHandler, AFinishedRunsFailedRouteIsRetriedOnTheTick) {
    // One route named "keep" that writes the answer to the memory key Routed::Run. The
    // configuration has to be stored before the run, because routing happens when the run ends.
    MCP_MemoryStore(kStDispatchConfigKey,
                    L"{\"routes\":[{\"name\":\"keep\",\"sink_type\":\"memory\",\"memory_key\":\"Routed::Run\"}]}", 1, 0,
                    0);
    // The path must be exactly the one the store uses for this key; with any other the write would
    // succeed and there would be nothing to retry.
    const std::wstring blocker = MCP_MemoryGetFolder() + INT_Memory_FileNameOfKey("Routed::Run");
    ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr));  // a folder where the key's file would go
    g_bridgeReply = R"({"status":"completed","final_answer":"route me"})";
    ASSERT_EQ(INT_ST_StartModelRun(form_, "Hello", "Immediate test", ""), 1);
    ASSERT_TRUE(Deliver(WM_ST_RUN_DONE));
    // The id is kept because the dispatch state is stored under a key built from it.
    const std::string id = INT_ST_LastResultId;
    ASSERT_FALSE(id.empty());
    // A failed route is recorded as "error" but not marked as processed, and that leaves it open
    // for the tick.
    EXPECT_EQ(INT_ST_RecallUtf8("IQTools::Dispatch::" + id + "::State"), "error");
    EXPECT_FALSE(INT_ST_IsRouteProcessed(id, "keep"));

    Tick();
    EXPECT_EQ(INT_ST_RecallUtf8("IQTools::Dispatch::" + id + "::State"), "error") << "tried again, still failing";
    // The obstacle goes only after one failed retry, so the test shows that a second failure does
    // not close the route either.
    ASSERT_TRUE(RemoveDirectoryW(blocker.c_str()));
    Tick();
    EXPECT_EQ(INT_ST_RecallUtf8("IQTools::Dispatch::" + id + "::State"), "sent");
    // What arrives is the display text of the answer, not the JSON reply.
    EXPECT_EQ(INT_ST_RecallUtf8("Routed::Run"), "route me");
    Tick();
    EXPECT_EQ(INT_ST_RecallUtf8("IQTools::Dispatch::LastState"), "sent") << "a sent route is not tried again";
}

TEST_F(PageHandler, AFinishedDeleteReloadsTheList) {
    // A timer consists of its record and its entry in the index; both are written before the list
    // is refreshed.
    MCP_MemoryStore(TT_JobKey("tl-x"), L"{\"id\":\"tl-x\",\"prompt\":\"p\",\"next_run\":\"2030-01-01 10:00\"}", 1, 0,
                    0);
    TT_AddToIndex("tl-x");
    TimerListRefresh(form_);
    // LVM_SETITEMSTATE changes only the bits named in stateMask, so the mask has to repeat the two
    // bits being set. Row 0 becomes the selected timer that the delete works on.
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    // The form is made to show the same timer, so the finished delete has to clear this id as well
    // as the row.
    INT_ST_CurrentTimerId = "tl-x";
    ASSERT_EQ(TimerDeleteSelected(form_), 1);
    ASSERT_TRUE(Deliver(WM_ST_DELETE_DONE));
    EXPECT_EQ(INT_ST_BusyTimerDelete, 0);
    EXPECT_EQ(INT_ST_CurrentTimerId, "");
    EXPECT_EQ(INT_ST_GetSelectedTimerId(form_), "") << "the list was reloaded without the timer";
    EXPECT_NE(INT_ST_GetListCell(list_, 0, 0), "tl-x");
    EXPECT_TRUE(stfix::ShownBoxes().empty()) << LastBox();
}

TEST_F(PageHandler, OnlyTimerOneBringsTimedResultsIn) {
    MCP_MemoryStore("Timer::LastResultKey", L"Timer::Result::T::1", 1, 0, 0);
    // Nothing is stored under the result key itself, so the reply is read from Timer::LastResult.
    MCP_MemoryStore("Timer::LastResult", L"{\"source\":\"timer\",\"final_answer\":\"ticked\"}", 1, 0, 0);
    // This id differs from kSettingsHubTimerId, so the waiting result must stay untouched until
    // the Tick below.
    EXPECT_EQ(INT_ST_WndProc(form_, WM_TIMER, 2, 0), 0);
    EXPECT_EQ(Text(IDC_ST_RESULT), "") << "another timer is left to the default procedure";
    Tick();
    EXPECT_EQ(Text(IDC_ST_RESULT), "ticked");
    EXPECT_EQ(INT_ST_TraceReply(), "{\"source\":\"timer\",\"final_answer\":\"ticked\"}");
    // The key has not changed, so a second tick must add nothing.
    Tick();
    EXPECT_EQ(Text(IDC_ST_RESULT), "ticked") << "shown once";
}

// The Settings Hub, given the page's hooks, passes its timer tick to the page (the timed result is taken in), and
// its Scheduler page's Refresh Results and Trace View reach the console and the trace window.
TEST_F(PageHandler, TheHubPassesItsTimerAndScheduleCommandsToThePage) {
    // The install calls replace hooks that hold for the whole process, so the earlier ones are
    // kept and put back at the end.
    const SettingsHub_TimerDialogHooks saved = SettingsHub_TimerDialog();
    const SettingsHub_SchedulerHooks savedPage = SettingsHub_GetSchedulerHooks();
    SettingsHub_InstallSchedulerPage();  // as start-up does
    INT_ST_InstallHubHooks();
    EXPECT_EQ(SettingsHub_TimerDialog().wndProc, &INT_ST_WndProc);
    INT_ST_OpenIQToolsPage(nullptr);
    const HWND hub = SettingsHub_Window();
    ASSERT_NE(hub, nullptr);
    MCP_MemoryStore("Timer::LastResultKey", L"Timer::Result::H::1", 1, 0, 0);
    MCP_MemoryStore("Timer::LastResult", L"from the hub's tick", 1, 0, 0);
    // The message goes to the hub and not to the page's handler, so the text can only appear if
    // the hub passes its tick on.
    SendMessageW(hub, WM_TIMER, kSettingsHubTimerId, 0);
    EXPECT_EQ(INT_ST_LastResultText, "from the hub's tick");
    // Unlike the tick, this command shows the result again although its key was already taken, and
    // appends it after an empty line.
    SendMessageW(hub, WM_COMMAND, MAKEWPARAM(IDC_ST_REFRESHTIMED, BN_CLICKED), 0);  // Refresh Results: again
    EXPECT_EQ(INT_ST_LastResultText, "from the hub's tick\r\n\r\nfrom the hub's tick");
    SendMessageW(hub, WM_COMMAND, MAKEWPARAM(2329, BN_CLICKED), 0);  // Trace View
    ASSERT_NE(INT_ST_TraceWindow(), nullptr);
    DestroyWindow(INT_ST_TraceWindow());
    DestroyWindow(hub);
    SettingsHub_SetTimerDialogHooks(saved);
    SettingsHub_SetSchedulerHooks(savedPage);
}

// --- a timer from the form, fired by the scheduler

TimerLocalTime g_now;
// Gives the scheduler the time in g_now, so the test moves the clock by changing that value and
// need not wait for a real minute.
void FixedClock(TimerLocalTime& now) {
    now = g_now;
}

int32_t g_runs = 0;
// Stands in for the model: it fills the result and the model, clears the error and returns 1 for
// success. The count lets the test prove that the timer ran once.
int32_t FakeModelRun(const IQExecPrompt&,
                     const IQExecRequest&,
                     std::string& result,
                     std::string& model,
                     std::string& error) {
    ++g_runs;
    result = R"({"status":"completed","response":"Sunny, 21 degrees"})";
    model = "local:qwen";
    error.clear();
    return 1;
}

TEST_F(PageHandler, ATimerSavedFromTheFormFiresAndItsResultReachesTheConsole) {
    g_now = TimerLocalTime{2030, 1, 1, 10, 0, 0, 0};
    TT_SetClock(&FixedClock);
    TT_SetRunnerExecutor(&FakeModelRun);
    // Slots are numbered from 1. All are released first, so that a slot still taken from earlier
    // cannot keep the timer from running.
    for (int32_t i = 1; i <= kTimerRunnerSlots; ++i) {
        TT_ReleaseRunnerSlot(i);
    }
    INT_TT_SetStartupRecoveryDoneForTests(1);
    g_runs = 0;

    Schedule("once");
    // One minute after the fixed clock's 10:00, so the timer is saved but not due, and the first
    // Tick has nothing to show.
    Set(IDC_ST_RUN_AT, "2030-01-01 10:01");
    ASSERT_EQ(INT_ST_SaveDialog(form_), 1) << LastBox();
    Tick();
    EXPECT_EQ(Text(IDC_ST_RESULT), "") << "nothing has run yet";

    // Moves the clock to 10:01, exactly the time the timer is due.
    g_now.minute = 1;
    // The deadline uses the real tick count, since the scheduler's clock stands still. Both loops
    // below share these ten seconds.
    const DWORD deadline = GetTickCount() + 10000;
    while (plain::Trim(INT_ST_RecallUtf8("Timer::LastResultKey")).empty() && GetTickCount() < deadline) {
        TT_SchedulerTick();  // as the main window's tick drives it
        Sleep(20);
    }
    bool idle = false;
    // The result key can appear before the runner has let go of its slot. Waiting until every slot
    // is empty makes sure no run is still using the fake executor or the fixed clock when they are
    // taken out below.
    while (!idle && GetTickCount() < deadline) {
        idle = true;
        for (int32_t i = 1; i <= kTimerRunnerSlots; ++i) {
            idle = idle && TT_RunnerSlotTimer(i).empty();
        }
        Sleep(10);
    }
    // The scheduler may have ticked many times within the same minute; a timer set to "once" must
    // still have run only once.
    EXPECT_EQ(g_runs, 1);
    Tick();
    EXPECT_NE(Text(IDC_ST_RESULT).find("Sunny, 21 degrees"), std::string::npos) << Text(IDC_ST_RESULT);
    // A timed result is shown without becoming the one the page follows.
    EXPECT_EQ(INT_ST_FollowResultId(), "");

    TT_SetRunnerExecutor(nullptr);
    TT_SetClock(nullptr);
    INT_TT_SetStartupRecoveryDoneForTests(0);
}

}  // namespace
