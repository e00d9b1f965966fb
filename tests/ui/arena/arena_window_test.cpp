// The Dialog Arena window on the screen (Xvfb): opening in both themes with screenshots checked by sampled colours,
// one instance, tabs and commands, the advanced settings dialog, a spoken prompt arriving, and discussions: two
// turns between two slots backed by the fake LM Studio, and runs that end because the window goes away or the
// program is asked to quit.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "net/http_front_door.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "timers/timer_executors.h"
#include "timers/timer_store.h"
#include "ui/arena/arena_advanced.h"
#include "ui/arena/arena_commands.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_ids.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_paint.h"
#include "ui/arena/arena_request.h"
#include "ui/arena/arena_slots.h"
#include "ui/arena/arena_transcript.h"
#include "ui/arena/arena_window.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_voice.h"

namespace {

std::vector<std::string> g_boxes;
// Keeps title and text as one string in the order of the calls, and answers at once so that no
// modal box blocks the test.
int RecordBox(HWND, const std::string& text, const std::string& title, UINT) {
    g_boxes.push_back(title + ": " + text);
    return IDOK;
}

// The speech code hands over wide strings; converting them here puts its boxes into the same list
// as those of the arena.
int RecordWideBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT style) {
    return RecordBox(owner, plain::Utf8(text), plain::Utf8(title), style);
}

// SendMessageW returns after the handler has finished, so the effects can be checked on the next
// line. A combo box change is sent the same way with another code.
void Click(HWND window, int32_t id, int32_t code = BN_CLICKED) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, code), 0);
}

RECT ClientRectOf(HWND window, int32_t id) {
    RECT r{};
    GetWindowRect(GetDlgItem(window, id), &r);
    // A RECT is two points in a row, so mapping 2 points from the screen moves both corners into
    // client coordinates.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Visible(HWND window, int32_t id) {
    // True only when the parent windows are visible too, so it needs the arena itself to be on the
    // screen.
    return IsWindowVisible(GetDlgItem(window, id)) != FALSE;
}

bool Enabled(HWND window, int32_t id) {
    return IsWindowEnabled(GetDlgItem(window, id)) != FALSE;
}

void CloseArena() {
    // A test may have closed the arena itself; the check lets TearDown call this again without
    // harm. The short pump afterwards handles messages still waiting in the queue.
    if (DialogForm_Window() != nullptr) {
        DestroyWindow(DialogForm_Window());
    }
    testenv::PumpMessagesFor(20);
}

class ArenaWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program's start-up normally sets these links. Here they must stand before Open,
        // since the window uses them while it is built and painted.
        DialogForm_SetPaletteSource(&INT_Theme_ArenaPalette);
        DialogForm_SetMessageBox(&RecordBox);
        DialogForm_InstallSlotJobs();  // the engine's links to the transcript, as the program's start-up sets them
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);  // answers cached here are stale for every later test
        INT_ApplyThemeFromText(L"");
        g_boxes.clear();
    }
    void TearDown() override {
        // The window goes first, while the palette and the other hooks it may still use are in
        // place.
        CloseArena();
        INT_HTP_SetCacheClock(nullptr);
        DialogForm_SetMessageBox(nullptr);
        DialogForm_SetPaletteSource(nullptr);
        INT_ApplyThemeFromText(L"");
    }
    // Can return null when no window came up, so each caller checks the handle before using it.
    static HWND Open() {
        ShowDialogForm(nullptr);
        testenv::PumpMessagesFor(150);  // the deferred model population runs after 80 ms
        return DialogForm_Window();
    }
};

TEST_F(ArenaWindow, OpensInBothThemesWithItsButtonsPainted) {
    // Zero means not taken yet; the first pass stores its colour here and the second one compares
    // with it.
    COLORREF firstBack = 0;
    struct Theme {
        const wchar_t* commandLine;
        const wchar_t* shot;
    };
    for (const Theme& theme :
         {Theme{L"", L"arena_window_standard.bmp"}, Theme{L"--lcars", L"arena_window_lcars.bmp"}}) {
        INT_ApplyThemeFromText(theme.commandLine);
        const HWND arena = Open();
        ASSERT_NE(arena, nullptr);
        RECT client{};
        GetClientRect(arena, &client);
        EXPECT_GE(client.right, 1000);
        Click(arena, IDC_DA_TAB_DEBATE);  // the Debate tab holds Start, Transcribe and the disabled Stop
        const testenv::ClientShot shot = testenv::CaptureClient(arena);
        ASSERT_GT(shot.width, 0);
        EXPECT_TRUE(shot.Save(theme.shot));
        // The background brush is made once per process: a later window keeps the first theme's colour.
        if (firstBack == 0) {
            firstBack = INT_Theme_WindowBackColor();
        }
        EXPECT_TRUE(shot.Near(4, 72, firstBack)) << "background";
        // Samples 5 pixels in from the left edge at half height. A button with left 100, top 10
        // and bottom 40 is sampled at 105, 25.
        const auto fillAt = [&](int32_t id) {
            const RECT r = ClientRectOf(arena, id);
            return std::pair<int, int>{r.left + 5, (r.top + r.bottom) / 2};
        };
        const auto [tx, ty] = fillAt(IDC_DA_TAB_DEBATE);
        // The expected fill is asked from the theme now in force, so the same check serves both
        // passes. The disabled Stop and the idle Talk button have fixed colours in either theme.
        EXPECT_TRUE(shot.Near(tx, ty, INT_Theme_ActiveTabFill())) << "active tab";
        const auto [ix, iy] = fillAt(IDC_DA_TAB_SETUP);
        EXPECT_TRUE(shot.Near(ix, iy, INT_Theme_InactiveTabFill())) << "inactive tab";
        const auto [sx, sy] = fillAt(IDC_DA_STOP);
        EXPECT_TRUE(shot.Near(sx, sy, RGB(40, 44, 52))) << "Stop Discussion is disabled grey";
        const auto [bx, by] = fillAt(IDC_DA_START);
        EXPECT_TRUE(shot.Near(bx, by, INT_Theme_BlueButtonFill())) << "Start Debate";
        const auto [cx, cy] = fillAt(IDC_DA_CLOSE);
        EXPECT_TRUE(shot.Near(cx, cy, INT_Theme_RedButtonFill())) << "Close";
        const auto [kx, ky] = fillAt(IDC_DA_TALK_A);
        EXPECT_TRUE(shot.Near(kx, ky, RGB(84, 84, 84))) << "idle Talk button";
        // Needed inside the loop: there is just one arena, so the next Open would return this
        // window, built under the first theme.
        CloseArena();
        EXPECT_EQ(DialogForm_Window(), nullptr);
    }
}

TEST_F(ArenaWindow, OneInstanceItsInitialStateAndTheTabs) {
    const HWND arena = Open();
    ASSERT_NE(arena, nullptr);
    ShowDialogForm(nullptr);
    EXPECT_EQ(DialogForm_Window(), arena);
    // The search starts behind the arena in the order of the top-level windows and asks for its
    // class, so a hit would be a second arena.
    EXPECT_EQ(FindWindowExW(nullptr, arena, kDialogFormClass, nullptr), nullptr) << "no second arena";

    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_ROUND), "Round Nr. 0 / 2000");
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_TEMPLATE), "Default");
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_VOICE_A), "echo");
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_SPEAKER_VOICE), "alloy");
    EXPECT_TRUE(DialogForm_GetCheck(arena, IDC_DA_USE_A));
    // Nothing has enabled slot B yet, so the controls that belong to it must be disabled as well,
    // while slot A is in use from the start.
    EXPECT_FALSE(Enabled(arena, IDC_DA_VOICE_ON_B)) << "slot B starts unused";
    EXPECT_FALSE(Enabled(arena, IDC_DA_STOP));
    // The limits bind typing and pasting: 8 characters for the number of turns, 512 for the topic.
    EXPECT_EQ(SendDlgItemMessageW(arena, IDC_DA_MAX_TURNS, EM_GETLIMITTEXT, 0, 0), 8);
    EXPECT_EQ(SendDlgItemMessageW(arena, IDC_DA_TOPIC, EM_GETLIMITTEXT, 0, 0), 512);
    EXPECT_FALSE(Visible(arena, IDC_DA_ME_INPUT));
    EXPECT_FALSE(Visible(arena, IDC_DA_SEED_A));
    EXPECT_TRUE(Visible(arena, IDC_DA_RULES));
    EXPECT_NE(DialogForm_GetCtlText(arena, IDC_DA_RULES), "");
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_TEMPLATE), "Default") << "the default text keeps the template";

    Click(arena, IDC_DA_TAB_DEBATE);
    EXPECT_EQ(DialogForm_CurrentTab(), 1);
    EXPECT_TRUE(Visible(arena, IDC_DA_START));
    EXPECT_FALSE(Visible(arena, IDC_DA_RULES));
    const RECT start = ClientRectOf(arena, IDC_DA_START);
    // A control can count as visible and still have no size, so the width shows that the tab was
    // laid out too.
    EXPECT_GT(start.right - start.left, 0);

    // The button switches between two views and its caption names the other one, so after this
    // click it offers the basic view.
    Click(arena, IDC_DA_ARENA_VIEW);
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_ARENA_VIEW), "Basic...");
    EXPECT_TRUE(Visible(arena, IDC_DA_SHOW_THINKING));

    // Two thinking panes never show one slot: choosing the right pane's slot on the left moves the right one on.
    Click(arena, IDC_DA_TAB_THINKING);
    // CB_SETCURSEL does not notify the parent, so the change has to be sent by hand. Index 1 is
    // slot B, which the right pane was showing; that pane moves on to index 2.
    SendDlgItemMessageW(arena, IDC_DA_LEFT_VIEW, CB_SETCURSEL, 1, 0);
    Click(arena, IDC_DA_LEFT_VIEW, CBN_SELCHANGE);
    EXPECT_EQ(SendDlgItemMessageW(arena, IDC_DA_RIGHT_VIEW, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Visible(arena, IDC_DA_THINK_B));
    EXPECT_FALSE(Visible(arena, IDC_DA_THINK_A));

    // Ids nobody knows go on to DefWindowProc; a known id with another notification stops here.
    EXPECT_EQ(DialogForm_OnCommand(arena, 9999, 0), 0);
    EXPECT_EQ(DialogForm_OnCommand(arena, IDC_DA_RULES, EN_SETFOCUS), 1);

    Click(arena, IDC_DA_CLOSE);
    EXPECT_EQ(DialogForm_Window(), nullptr);
    EXPECT_FALSE(IsWindow(arena));
}

TEST_F(ArenaWindow, AdvancedDialogEditsTheSlotsHiddenSwitches) {
    const HWND arena = Open();
    ASSERT_NE(arena, nullptr);
    Click(arena, IDC_DA_ADV_B);
    // The dialog is modeless: the click has returned and the dialog is still open, so the test can
    // use both windows.
    const HWND dialog = ModelAdvDlg_Window();
    ASSERT_NE(dialog, nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(dialog, title, 64);
    EXPECT_STREQ(title, L"Model B Advanced Settings");
    RECT d{}, a{};
    GetWindowRect(dialog, &d);
    GetWindowRect(arena, &a);
    EXPECT_EQ(d.right - d.left, 420);
    // Centred over the arena by its fixed width of 420. With the arena from 100 to 1300 the left
    // edge is 100 + (1200 - 420) / 2 = 490.
    EXPECT_EQ(d.left, a.left + (a.right - a.left - 420) / 2);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kModelAdvOutBox, BM_GETCHECK, 0, 0), BST_CHECKED);

    Click(arena, IDC_DA_ADV_A);  // the open dialog comes to the front and keeps its slot
    EXPECT_EQ(ModelAdvDlg_Window(), dialog);
    // Slot 2 is B, although the button of A was clicked last. Changing the slot of an open dialog
    // would send its switches to the wrong model.
    EXPECT_EQ(ModelAdvDlg_Slot(), 2);

    // This touches only the dialog's own box. The arena's hidden switch follows when OK is sent,
    // which also closes the dialog.
    SendDlgItemMessageW(dialog, kModelAdvOutBox, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(dialog, WM_COMMAND, kModelAdvOk, 0);
    EXPECT_EQ(ModelAdvDlg_Window(), nullptr);
    EXPECT_FALSE(DialogForm_GetCheck(arena, IDC_DA_OUT_B));
    // The switch the test did not touch must come back from the dialog unchanged.
    EXPECT_TRUE(DialogForm_GetCheck(arena, IDC_DA_SEED_B));

    ModelAdvDlg_Open(arena, 2);
    SendDlgItemMessageW(ModelAdvDlg_Window(), kModelAdvOutBox, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(ModelAdvDlg_Window(), WM_COMMAND, kModelAdvCancel, 0);
    EXPECT_FALSE(DialogForm_GetCheck(arena, IDC_DA_OUT_B)) << "Cancel changes nothing";
    // Slot 4 does not exist, so no dialog may open.
    ModelAdvDlg_Open(arena, 4);
    EXPECT_EQ(ModelAdvDlg_Window(), nullptr);
}

// --- a spoken prompt

std::atomic<bool> g_hold{false};
// Path of the last recording, kept so that a test can see whether the file is still there.
std::wstring g_recorded;

// Writes a real file of four bytes in place of a recording, because its deletion is part of what
// is tested, and returns 1 for success.
int32_t FakeRecorder(HWND, const std::wstring& path) {
    g_recorded = path;
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        fputs("RIFF", f);
        fclose(f);
    }
    return 1;
}

// Runs on the worker thread, hence the atomic flag. While g_hold is set the job stays busy, which
// gives the test time to look at the state in between. The model's name goes into the text to show
// which one was asked for.
void FakeUploader(const std::wstring&, const std::string& model, STTranscription& out) {
    while (g_hold.load()) {
        Sleep(5);
    }
    out.transcript = "Spoken \xC3\xA9 text (" + model + ")";
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ArenaTranscribe : public ArenaWindow {
  protected:
    void SetUp() override {
        ArenaWindow::SetUp();
        INT_ST_SetRecorder(&FakeRecorder);
        INT_ST_SetUploader(&FakeUploader);
        INT_ST_SetMessageBox(&RecordWideBox);
    }
    void TearDown() override {
        // The hold goes first, or the worker would never return and the wait below would use up
        // its two seconds for nothing.
        g_hold = false;
        for (int i = 0; i < 200 && INT_ST_TranscriptionRunning(); ++i) {
            testenv::PumpMessagesFor(10);
        }
        // Only after the worker has ended, since it may still be inside the uploader.
        INT_ST_SetRecorder(nullptr);
        INT_ST_SetUploader(nullptr);
        INT_ST_SetMessageBox(nullptr);
        ArenaWindow::TearDown();
    }
    static void WaitIdle() {
        // Waits by pumping and not by sleeping, as the finished job reaches the window as a
        // message on this thread. It gives up after about three seconds, and the caller checks the
        // state itself.
        for (int i = 0; i < 300 && INT_ST_TranscriptionRunning(); ++i) {
            testenv::PumpMessagesFor(10);
        }
    }
};

TEST_F(ArenaTranscribe, TranscriptJoinsTheFocusedStandpoint) {
    const HWND arena = Open();
    ASSERT_NE(arena, nullptr);
    Click(arena, IDC_DA_TAB_DEBATE);
    DialogForm_SetCtlText(arena, IDC_DA_STANDPOINT_B, "  Before  ");
    // The transcript goes to the standpoint box that has the focus, so this must come before the
    // click.
    SetFocus(GetDlgItem(arena, IDC_DA_STANDPOINT_B));
    // Set before the click; otherwise the upload could be over before the checks of the busy
    // state.
    g_hold = true;
    Click(arena, IDC_DA_TRANSCRIBE);
    EXPECT_FALSE(Enabled(arena, IDC_DA_TRANSCRIBE)) << "disabled while the upload runs";
    EXPECT_TRUE(INT_ST_TranscriptionRunning());
    EXPECT_EQ(TranscribePrompt(arena), 0) << "a second job is refused";
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Transcribe: Transcription is already running.");
    g_hold = false;
    WaitIdle();
    EXPECT_FALSE(INT_ST_TranscriptionRunning());
    // The old text is kept without its outer blanks and the transcript follows on a new line.
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_STANDPOINT_B),
              "Before\r\nSpoken \xC3\xA9 text (gpt-4o-mini-transcribe)");
    EXPECT_TRUE(Enabled(arena, IDC_DA_TRANSCRIBE));
    EXPECT_EQ(INT_ST_BusyTranscribe, 0);
}

TEST_F(ArenaTranscribe, ClosingTheArenaDuringTheUploadStillEndsTheJob) {
    const HWND arena = Open();
    ASSERT_NE(arena, nullptr);
    const HWND host = INT_ST_HostWindow;
    // Takes away the other window that could receive the result, so that after the arena closes
    // only the worker is left to end the job. The old value is put back at the end.
    INT_ST_HostWindow = nullptr;
    g_hold = true;
    ASSERT_EQ(TranscribePrompt(arena), 1);
    CloseArena();
    EXPECT_TRUE(INT_ST_TranscriptionRunning()) << "the upload still runs and keeps the job busy";
    g_hold = false;
    WaitIdle();
    EXPECT_FALSE(INT_ST_TranscriptionRunning()) << "with no window left the worker ended the job";
    EXPECT_EQ(INT_ST_BusyTranscribe, 0);
    INT_ST_HostWindow = host;
}

TEST_F(ArenaTranscribe, AnotherWindowsResultIsLeftAlone) {
    const HWND arena = Open();
    ASSERT_NE(arena, nullptr);
    // A plain window that is not the arena and starts a job of its own, so that the arena is told
    // of a result that does not belong to it.
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_EQ(TranscribePrompt(other), 1);
    EXPECT_TRUE(Exists(g_recorded));
    // Gives the worker time to finish, so that a result is probably there to be taken when the
    // arena gets the message.
    Sleep(100);
    SendMessageW(arena, kSTTranscribeDoneMsg, 0, 0);  // not the arena's job
    EXPECT_TRUE(INT_ST_TranscriptionRunning());
    STTranscription result;
    bool taken = false;
    // The result can be taken only once it is ready, so this asks every 5 ms for about two
    // seconds.
    for (int i = 0; i < 400 && !taken; ++i) {
        taken = INT_ST_TakeTranscription(other, result);
        Sleep(5);
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(result.transcript, "Spoken \xC3\xA9 text (gpt-4o-mini-transcribe)");
    EXPECT_FALSE(Exists(g_recorded)) << "the recording is deleted when its result is taken";
    DestroyWindow(other);
}

// --- discussions

class ArenaDiscussionWindow : public iqstrat::StrategyTest {
  protected:
    void SetUp() override {
        StrategyTest::SetUp();
        registry_.Install();
        // Connects the discussion to the real prompt executors, whose requests the fake LM Studio
        // then answers.
        IQExec_SetExecutors(&TT_RunPromptExecutors);
        DialogForm_SetMessageBox(&RecordBox);
        DialogForm_SetPaletteSource(&INT_Theme_ArenaPalette);
        DialogForm_InstallSlotJobs();
        INT_HTP_SetCacheClock(&lmsfix::SteppingClock);
        g_boxes.clear();
        DialogForm_ClearTranscriptTexts();
    }
    void TearDown() override {
        // The arena closes before its executors and the registry go, as it may still use them; the
        // base fixture comes after both.
        CloseArena();
        DialogForm_SetPaletteSource(nullptr);
        DialogForm_SetMessageBox(nullptr);
        IQExec_SetExecutors(nullptr);
        registry_.Restore();
        StrategyTest::TearDown();
        LMS_Init("http://127.0.0.1:9/unused");  // forgets the loaded models the run detected
    }
    HWND OpenWithTwoSlots(const char* turns) {
        ShowDialogForm(nullptr);
        // Longer than the 80 ms after which the model lists are filled, so the models picked below
        // come after that step.
        testenv::PumpMessagesFor(200);
        const HWND arena = DialogForm_Window();
        EXPECT_NE(arena, nullptr);
        DialogForm_SetSlotProviderModel(arena, 1, "local", "qwen", false);
        DialogForm_SetSlotProviderModel(arena, 2, "local", "qwen", false);
        // Slot B starts unused and would be left out of the run without this check mark.
        DialogForm_SetCheck(arena, IDC_DA_USE_B, 1);
        DialogForm_SetCtlText(arena, IDC_DA_NAME_A, "Ann");
        DialogForm_SetCtlText(arena, IDC_DA_NAME_B, "Zo\xC3\xAB");
        DialogForm_SetCtlText(arena, IDC_DA_MAX_TURNS, turns);
        DialogForm_SetCtlText(arena, IDC_DA_STANDPOINT_A, "Tea is best.");
        DialogForm_SetCtlText(arena, IDC_DA_STANDPOINT_B, "Coffee is best.");
        for (const int32_t iq : {IDC_DA_IQ_A, IDC_DA_IQ_B}) {
            // With this setting each turn makes one request, so two turns need exactly two queued
            // replies.
            DialogForm_SetSlotIQConfig(arena, iq, "direct");
        }
        return arena;
    }
    iqfix::IqRegistry registry_;
};

TEST_F(ArenaDiscussionWindow, TwoSlotsDiscussForTwoTurns) {
    const HWND arena = OpenWithTwoSlots("2");
    ASSERT_NE(arena, nullptr);
    // A known value from before the run, so that the check at the end shows it was restored.
    TT_SetExclusiveExecutor(0);
    // Both replies must be queued before the click, because the test gets control back only after
    // the run. They are used in this order, Ann first.
    QueueReply("Tea calms the mind.");
    QueueReply("Coffee wakes it.");
    Click(arena, IDC_DA_START);  // the whole run happens inside this command

    EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
    const std::string transcript = DialogForm_TranscriptText();
    EXPECT_NE(transcript.find("Party A prompt: Tea is best."), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Ann says: Tea calms the mind."), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Zo\xC3\xAB says: Coffee wakes it."), std::string::npos) << transcript;
    EXPECT_LT(transcript.find("Ann says"), transcript.find("Zo\xC3\xAB says"));
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_ROUND), "Round Nr. 2 / 2");
    EXPECT_FALSE(DialogForm_GetCheck(arena, IDC_DA_USE_TOOLS)) << "tools are cleared for a run of several";
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_STATUS), "Tools disabled for multi-model run.");
    // The standpoint has gone into the transcript as the prompt of Party A, and its box is
    // emptied.
    EXPECT_EQ(DialogForm_GetCtlText(arena, IDC_DA_STANDPOINT_A), "");
    EXPECT_TRUE(Enabled(arena, IDC_DA_START));
    EXPECT_FALSE(Enabled(arena, IDC_DA_STOP));
    EXPECT_FALSE(DialogForm_IsRunning());
    EXPECT_EQ(TT_GetExclusiveExecutor(), 0) << "the earlier state is given back";
    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 2u);
    // The second request carries the first speaker's line, which shows that slot B really answers
    // what was said before.
    EXPECT_NE(chats[1].user.find("Ann says: Tea calms the mind."), std::string::npos);
}

TEST_F(ArenaDiscussionWindow, RefusalsStartNothing) {
    const HWND arena = OpenWithTwoSlots("2");
    ASSERT_NE(arena, nullptr);
    // Each step removes the cause of the refusal before it, so that the next check is reached:
    // first the feature is off, then both prompts are empty, then no model is chosen. A prompt of
    // one party is enough to get past the second check.
    DialogForm_SetCheck(arena, IDC_DA_ENABLE, 0);
    Click(arena, IDC_DA_START);
    DialogForm_SetCheck(arena, IDC_DA_ENABLE, 1);
    DialogForm_SetCtlText(arena, IDC_DA_STANDPOINT_A, "");
    DialogForm_SetCtlText(arena, IDC_DA_STANDPOINT_B, "");
    Click(arena, IDC_DA_START);
    DialogForm_SetCtlText(arena, IDC_DA_STANDPOINT_A, "x");
    DialogForm_SetSlotProviderModel(arena, 1, "local", "", false);
    DialogForm_SetSlotProviderModel(arena, 2, "local", "", false);
    Click(arena, IDC_DA_START);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0], "Dialog: Dialog feature is disabled.");
    EXPECT_EQ(g_boxes[1], "Dialog: Enter a prompt for at least one party (Party A or Party B).");
    EXPECT_EQ(g_boxes[2], "Dialog: Enable and select at least one model.");
    // The refusals come before any request: the fake server has seen no chat, and Start can be
    // used again.
    EXPECT_TRUE(Chats().empty());
    EXPECT_TRUE(Enabled(arena, IDC_DA_START));
}

// An executor that answers only once released, so that a run is still going when the test ends it.
std::atomic<bool> g_release{false};
// Called on a worker thread that the run waits for. Without the release it would never answer, so
// a run can end here only by a quit, a close or a stop.
int32_t HeldExecutor(const IQExecPrompt&, const IQExecRequest&, std::string& result, std::string& model, std::string&) {
    while (!g_release.load()) {
        Sleep(5);
    }
    result = "Late.";
    model = "m";
    return 1;
}

// A timer without a window gets its id from the system, so the callback stops the one it is given
// and does not assume a number. The exit code 7 is there to be recognised later.
void CALLBACK QuitSoon(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(7);
}

// Fires from within the run, so the window is destroyed while its own Start command is still being
// handled.
void CALLBACK CloseSoon(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    DestroyWindow(DialogForm_Window());
}

class ArenaRunEnd : public ArenaWindow {
  protected:
    void SetUp() override {
        ArenaWindow::SetUp();
        // The flag stays true after the test before; if it were not cleared, the held executor
        // would answer at once.
        g_release = false;
        DialogForm_SetExecutor(&HeldExecutor);
    }
    void TearDown() override {
        // The workers are let go before the executor is taken out, since they are still running
        // its code.
        g_release = true;
        Sleep(50);  // the held workers answer into their own records and end
        DialogForm_SetExecutor(nullptr);
        ArenaWindow::TearDown();
    }
    // One slot with a model and a prompt is enough for a run that can start.
    static HWND OpenReady() {
        const HWND arena = Open();
        DialogForm_SetSlotProviderModel(arena, 1, "local", "qwen", false);
        DialogForm_SetCtlText(arena, IDC_DA_STANDPOINT_A, "Tea is best.");
        return arena;
    }
};

TEST_F(ArenaRunEnd, QuitDuringARunEndsItAndReachesTheProgramsLoop) {
    const HWND arena = OpenReady();
    ASSERT_NE(arena, nullptr);
    // The timer must be set before the click, which does not return before the run is over. The
    // run has to handle messages while it waits, or the callback would never be called.
    SetTimer(nullptr, 0, 150, &QuitSoon);
    Click(arena, IDC_DA_START);  // returns once the quit was seen
    EXPECT_FALSE(DialogForm_IsRunning());
    MSG msg{};
    // The run takes WM_QUIT out of the queue to end itself. Unless it posts the message again, the
    // program's main loop would never learn of it; the code has to arrive unchanged.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is posted again";
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_TRUE(IsWindow(arena));
    EXPECT_TRUE(Enabled(arena, IDC_DA_START));
}

TEST_F(ArenaRunEnd, ClosingTheWindowDuringARunEndsIt) {
    const HWND arena = OpenReady();
    ASSERT_NE(arena, nullptr);
    SetTimer(nullptr, 0, 150, &CloseSoon);
    Click(arena, IDC_DA_START);
    // The run has to notice that its window is gone and return through the handler without using
    // the window again.
    EXPECT_FALSE(IsWindow(arena));
    EXPECT_EQ(DialogForm_Window(), nullptr);
    EXPECT_FALSE(DialogForm_IsRunning());
}

TEST_F(ArenaRunEnd, StopTwiceAddsTwoLinesAndEndsTheRunOnce) {
    const HWND arena = OpenReady();
    ASSERT_NE(arena, nullptr);
    // This fixture does not clear the texts, so lines of an earlier discussion could be counted as
    // stop lines.
    DialogForm_ClearTranscriptTexts();
    // This timer belongs to the window, so it keeps the id 77 and the callback receives the handle
    // to click on. The lambda captures nothing, which lets it serve as a plain callback.
    SetTimer(arena, 77, 120, [](HWND window, UINT, UINT_PTR id, DWORD) {
        KillTimer(window, id);
        Click(window, IDC_DA_STOP);
        // The second click comes while the first stop is still being carried out: it may add its
        // line but must not end the run a second time.
        Click(window, IDC_DA_STOP);
    });
    Click(arena, IDC_DA_START);
    const std::string transcript = DialogForm_TranscriptText();
    const std::string line = "Moderator says: discussion stop requested.";
    const size_t first = transcript.find(line);
    ASSERT_NE(first, std::string::npos) << transcript;
    // Searching from one character behind the first hit finds only a further line, so this passes
    // only if both clicks were recorded.
    EXPECT_NE(transcript.find(line, first + 1), std::string::npos);
    EXPECT_FALSE(DialogForm_IsRunning());
    EXPECT_TRUE(Enabled(arena, IDC_DA_START));
}

}  // namespace
