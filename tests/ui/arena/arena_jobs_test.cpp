// The arena's turn engine: participants set up from the slots of a small window holding the controls the engine
// reads, prompts composed, who speaks next, replies delivered to the transcript (through the engine's links) and to
// the listening participants, the repetition guard, and workers that outlive their run. The requests run through
// the request executor's seam, and one whole discussion through the shared IQ executors to the fake LM Studio.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "core/plain_text.h"
#include "tests/ui/arena/arena_form_fixture.h"
#include "timers/timer_executors.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_request.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_slots.h"

namespace {

// --- what the engine's links saw

struct Seen {
    std::vector<std::string> transcript;
    std::string thinking[4];
    int32_t round = -1, roundMax = -1;
    std::vector<std::string> boxes;
};
Seen g_seen;

void AppendEntry(HWND, const std::string& entry) {
    g_seen.transcript.push_back(entry);
}
void RoundLabel(HWND, int32_t turn, int32_t maximum) {
    g_seen.round = turn;
    g_seen.roundMax = maximum;
}
void Thinking(int32_t pane, const std::string& text) {
    g_seen.thinking[pane] = text;
}
int32_t TokenLimit(int32_t row) {
    return row == 1 ? 4096 : 0;  // row B unset
}
int Box(HWND, const std::string& text, const std::string& title, UINT) {
    g_seen.boxes.push_back(title + ": " + text);
    return IDOK;
}

// --- the executor seam: scripted replies (then "Echo"); a prompt holding "hold me" waits for the release and is
// answered "Late answer."

struct Scripted {
    std::mutex lock;
    std::vector<std::string> prompts;
    std::vector<std::string> replies;
    std::atomic<int32_t> running{0}, mostRunning{0}, finished{0};
    HANDLE release = nullptr;  // set: a prompt that holds "hold me" waits for it
};
Scripted* g_script = nullptr;

int32_t ScriptedExecutor(const IQExecPrompt& p,
                         const IQExecRequest&,
                         std::string& result,
                         std::string& model,
                         std::string&) {
    Scripted& s = *g_script;
    const int32_t now = ++s.running;
    for (int32_t most = s.mostRunning.load(); now > most && !s.mostRunning.compare_exchange_weak(most, now);) {
    }
    const bool held = s.release != nullptr && std::string(p.prompt).find("hold me") != std::string::npos;
    if (held) {
        WaitForSingleObject(s.release, 10000);
    }
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.prompts.push_back(std::string(p.prompt));
        if (held) {
            result = "Late answer.";
        } else if (s.replies.empty()) {
            result = "Echo";
        } else {
            result = s.replies.front();
            s.replies.erase(s.replies.begin());
        }
    }
    model = "m";
    --s.running;
    ++s.finished;
    return 1;
}

HANDLE NoThread(DWORD, LPTHREAD_START_ROUTINE, void*) {
    return nullptr;
}

// The arena's setup controls the engine reads, all slots local with a model and in use.
class JobsForm : public ArenaForm {
  public:
    JobsForm() {
        Slots();
        Edit(2083, L"Tea is best.");
        Edit(2084, L"Coffee is best.");
        Edit(2105);
        MultiEdit(2041);
        Button(2027);
        Button(2028);
        Button(2055);
        for (int32_t slot = 1; slot <= 3; ++slot) {
            DialogForm_SetSlotProviderModel(hwnd(), slot, "local", "qwen", false);
            DialogForm_SetSlotIQConfig(hwnd(), 2023 + slot, "direct");
            for (int32_t box : {2020, 2046, 2049, 2052}) {
                DialogForm_SetCheck(hwnd(), box + slot - 1, 1);
            }
        }
        DialogForm_SetCheck(hwnd(), 2022, 0);  // slot C only when asked for
    }
    void Check(int32_t id, bool on) const { DialogForm_SetCheck(hwnd(), id, on ? 1 : 0); }
};

// The window's side of a discussion start; false when the start stops.
bool StartDiscussion(const JobsForm& form, DialogDiscussion& run, int32_t maxTurns) {
    run = DialogDiscussion();
    run.maxTurns = maxTurns;
    if (DialogForm_ReadPartyPrompts(form.hwnd(), run) != 1) {
        return false;
    }
    for (int32_t slot = 1; slot <= 3; ++slot) {
        if (DialogForm_AddParticipant(form.hwnd(), slot, run) < 0) {
            return false;
        }
    }
    DialogForm_DuplicateSingleParticipant(run);
    DialogForm_RefreshParticipantFlags(form.hwnd(), run);
    run.singleWorker = DialogForm_NeedsSingleWorker(run);
    DialogForm_SeedOpenings(run);
    return !run.participants.empty();
}
// The run loop's passes until no work is left, the stop request or the turn limit; the passes it took.
int32_t RunPasses(const JobsForm& form, DialogDiscussion& run) {
    int32_t passes = 0;
    for (; passes < 1500; ++passes) {
        DialogForm_RefreshParticipantFlags(form.hwnd(), run);
        DialogForm_StartNextWorkers(form.hwnd(), run);
        int32_t running = 0;
        DialogForm_PollWorkers(form.hwnd(), run, running);
        if (!DialogForm_HasPendingWork(run) || DialogForm_StopRequested() ||
            (run.maxTurns > 0 && run.turn >= run.maxTurns)) {
            break;
        }
        Sleep(20);
    }
    DialogForm_CloseWorkerHandles(run);
    return passes;
}

class ArenaJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen = Seen();
        g_script = &script_;
        DialogForm_SetEngineHooks({&AppendEntry, &RoundLabel, &Thinking, nullptr, nullptr, nullptr, &TokenLimit});
        DialogForm_SetMessageBox(&Box);
        DialogForm_SetExecutor(&ScriptedExecutor);
        DialogForm_SetStopRequested(false);
        DialogForm_CreateJobTable();
    }
    void TearDown() override {
        if (script_.release != nullptr) {
            SetEvent(script_.release);
        }
        // Workers still held by a test end before the script they use goes.
        for (int i = 0; i < 500 && script_.running.load() > 0; ++i) {
            Sleep(10);
        }
        if (script_.release != nullptr) {
            CloseHandle(script_.release);
        }
        DialogForm_SetExecutor(nullptr);
        DialogForm_SetThreadStarter(nullptr);
        DialogForm_SetMessageBox(nullptr);
        DialogForm_SetEngineHooks({});
        DialogForm_SetStopRequested(false);
    }

    Scripted script_;
};

// --- set-up from the window

TEST_F(ArenaJobs, PartyPromptsFillTheBlanks) {
    JobsForm form;
    DialogDiscussion run;
    struct Case {
        const wchar_t *a, *b;
        std::string topic;
    };
    const Case cases[] = {
        {L"Tea.", L"  ", "Human says: Tea."},
        {L"Tea.", L"TEA.", "Human says: Tea."},  // the same standpoint, whatever its case
        {L"", L"\x0427\x0430\x0439.", "Human says: \xD0\xA7\xD0\xB0\xD0\xB9."},
        {L"Tea.", L"Coffee.", "Party A request: Tea.\r\nParty B request: Coffee."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plain::Utf8(std::wstring(c.a) + L"|" + c.b));
        SetDlgItemTextW(form.hwnd(), 2083, c.a);
        SetDlgItemTextW(form.hwnd(), 2084, c.b);
        SetDlgItemTextW(form.hwnd(), 2105, L"");
        SetDlgItemTextW(form.hwnd(), 2041, L"");
        ASSERT_EQ(DialogForm_ReadPartyPrompts(form.hwnd(), run), 1);
        EXPECT_EQ(run.topic, c.topic);
        EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2105), c.topic);
        EXPECT_FALSE(run.standpointB.empty());
        EXPECT_EQ(run.primaryPrompt, run.standpointA);
        EXPECT_EQ(run.rules, DialogForm_DefaultRules());
        EXPECT_EQ(DialogForm_GetCtlText(form.hwnd(), 2041), DialogForm_DefaultRules());
    }
    // A topic of the user's own stays.
    SetDlgItemTextW(form.hwnd(), 2105, L"  Morning drinks  ");
    ASSERT_EQ(DialogForm_ReadPartyPrompts(form.hwnd(), run), 1);
    EXPECT_EQ(run.topic, "Morning drinks");

    SetDlgItemTextW(form.hwnd(), 2083, L" ");
    SetDlgItemTextW(form.hwnd(), 2084, L"");
    EXPECT_EQ(DialogForm_ReadPartyPrompts(form.hwnd(), run), 0);
    ASSERT_EQ(g_seen.boxes.size(), 1u);
    EXPECT_EQ(g_seen.boxes[0], "Dialog: Enter a prompt for at least one party (Party A or Party B).");
}

TEST_F(ArenaJobs, SlotsBecomeParticipantsInOrder) {
    JobsForm form;
    SetDlgItemTextW(form.hwnd(), 2044, L"  \x0411\x043E\x0440\x0438\x0441 ");  // a Cyrillic name in slot B
    DialogForm_SetSlotIQConfig(form.hwnd(), 2025, "IQCFG|direct=1");
    form.Check(2020, false);  // slot A not in use: B is participant 1
    DialogDiscussion run;
    ASSERT_TRUE(StartDiscussion(form, run, 2));
    ASSERT_EQ(run.participants.size(), 2u);
    EXPECT_EQ(run.participants[0].name, "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81");
    EXPECT_EQ(run.participants[1].name, "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81 2");
    EXPECT_EQ(run.participants[1].iqOptions, "IQCFG|direct=1");
    EXPECT_EQ(run.participants[1].outBox, 2050);
    EXPECT_TRUE(run.singleWorker);  // an IQ configuration runs one request at a time

    // By number, not by letter: the copy takes standpoint B and row B's token limit (unset: 2048).
    DialogForm_SetThreadStarter(&NoThread);
    script_.replies = {"One.", "Two."};
    RunPasses(form, run);
    ASSERT_EQ(script_.prompts.size(), 2u);
    EXPECT_NE(script_.prompts[0].find("Your initial standpoint is: Tea is best."), std::string::npos);
    EXPECT_NE(script_.prompts[1].find("Your initial standpoint is: Coffee is best."), std::string::npos);
    EXPECT_EQ(DialogForm_SlotJob(1)->tokenLimit, 4096);
    EXPECT_EQ(DialogForm_SlotJob(2)->tokenLimit, 2048);

    // Slot C joins when in use; a local slot with a cloud model id that is not loaded refuses the start.
    form.Check(2022, true);
    EXPECT_TRUE(StartDiscussion(form, run, 0));
    EXPECT_EQ(run.participants.size(), 2u);
    EXPECT_EQ(run.participants[1].name, "Friend C");
    DialogForm_SetSlotProviderModel(form.hwnd(), 3, "local", "openai/gpt-4o", false);
    EXPECT_FALSE(StartDiscussion(form, run, 0));
    ASSERT_EQ(g_seen.boxes.size(), 1u);
    EXPECT_EQ(g_seen.boxes[0],
              "Dialog: Model C is set to 'openai/gpt-4o', which looks like a cloud model ID.\r\n"
              "This slot is configured for local LM Studio execution.\r\n"
              "Select a loaded local model or switch the slot provider.");
    DialogForm_SetSlotProviderModel(form.hwnd(), 3, "openai", "gpt-4o", false);
    ASSERT_TRUE(StartDiscussion(form, run, 0));
    EXPECT_TRUE(run.singleWorker);  // a cloud provider runs one request at a time
}

TEST_F(ArenaJobs, ComposedPromptCarriesRulesInboxAndTopicLock) {
    DialogDiscussion run;
    run.participants.resize(3);
    run.participants[2].name = "Cleo";
    run.participants[2].inbox = "Ann says: Hi";
    run.standpointA = "Tea.";
    run.rules = "Be brief.";
    run.topic = "Drinks";
    EXPECT_EQ(DialogForm_ComposePrompt(run, 3),
              "You are 'Cleo' in a debate/discussion.\r\nDiscussion rules:\r\nBe brief.\r\n\r\nConversation so "
              "far:\r\nAnn says: Hi\r\n\r\nReply with your next contribution only.\r\nOutput only the exact words you "
              "want to say to the other participants.\r\nDo not output your thinking process, analysis, "
              "chain-of-thought, markdown headings, bullet lists, or labels like 'Thinking Process:' or 'Final "
              "Answer:'.");
    run.topicLock = true;
    EXPECT_NE(DialogForm_ComposePrompt(run, 3).find(
                  "labels like 'Thinking Process:' or 'Final Answer:'.\r\n\r\nTopic lock (strict): Stay focused "
                  "on the original human request. Do not drift into generic scheduling or unrelated side "
                  "discussions.\r\nLocked topic context:\r\nDrinks"),
              std::string::npos);
}

// --- who speaks next

TEST_F(ArenaJobs, OpenersSpeakInTurnThenEveryoneWithUnreadLines) {
    JobsForm form;
    form.Check(2022, true);
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single worker" : "parallel");
        DialogDiscussion run;
        ASSERT_TRUE(StartDiscussion(form, run, 5));
        ASSERT_EQ(run.participants.size(), 3u);
        run.singleWorker = single;
        EXPECT_EQ(run.participants[2].inbox, "Human says: Tea is best.");
        script_.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        run.participants[0].inbox += " hold me";
        // The first opener runs alone; the second waits for its reply.
        EXPECT_EQ(DialogForm_StartNextWorkers(form.hwnd(), run), 1);
        EXPECT_EQ(DialogForm_StartNextWorkers(form.hwnd(), run), 0);
        EXPECT_EQ(run.participants[1].runState, 0);
        SetEvent(script_.release);
        int32_t running = 0;
        for (int i = 0; i < 500 && DialogForm_PollWorkers(form.hwnd(), run, running) == 0; ++i) {
            Sleep(10);
        }
        EXPECT_EQ(run.participants[1].inbox,
                  "[Discussion begins. Respond based on your assigned standpoint.]\r\nFriend A says: Late answer.");
        for (int32_t opener = 2; opener <= 3; ++opener) {
            EXPECT_EQ(DialogForm_FirstOpener(run), opener);
            EXPECT_EQ(DialogForm_StartNextWorkers(form.hwnd(), run), 1);
            for (int i = 0; i < 500 && DialogForm_PollWorkers(form.hwnd(), run, running) == 0; ++i) {
                Sleep(10);
            }
        }
        // Now A has B's and C's lines, B has C's and C has none.
        EXPECT_EQ(DialogForm_FirstOpener(run), 0);
        EXPECT_EQ(run.participants[0].inbox, "Friend B says: Echo\r\nFriend C says: Echo");
        EXPECT_EQ(run.participants[2].inbox, "");
        EXPECT_EQ(DialogForm_StartNextWorkers(form.hwnd(), run), single ? 1 : 2);
        RunPasses(form, run);
        CloseHandle(script_.release);
        script_.release = nullptr;
    }
}

TEST_F(ArenaJobs, BoxesDecideWhoSpeaksAndWhoHears) {
    JobsForm form;
    DialogForm_SetThreadStarter(&NoThread);  // each request runs at once; its reply is collected at the next poll
    // Seed unchecked everywhere: participants 1 and 2 still open.
    form.Check(2046, false);
    form.Check(2047, false);
    form.Check(2053, false);  // B hears nothing
    DialogDiscussion run;
    ASSERT_TRUE(StartDiscussion(form, run, 4));
    EXPECT_TRUE(run.participants[0].opener && run.participants[1].opener);
    RunPasses(form, run);
    // Both openings and A's answer to B; B never hears A, so it has nothing to answer.
    ASSERT_EQ(g_seen.transcript.size(), 3u);
    EXPECT_EQ(g_seen.transcript[0], "Friend A says: Echo");
    EXPECT_EQ(g_seen.transcript[1], "Friend B says: Echo");
    EXPECT_EQ(run.participants[1].inbox, "");
    EXPECT_EQ(g_seen.round, 3);
    EXPECT_EQ(g_seen.roundMax, 4);

    // A participant without Out is never asked; the box counts again at the next pass.
    g_seen.transcript.clear();
    script_.prompts.clear();
    form.Check(2053, true);
    form.Check(2049, false);
    ASSERT_TRUE(StartDiscussion(form, run, 4));
    DialogForm_RefreshParticipantFlags(form.hwnd(), run);
    EXPECT_EQ(DialogForm_StartNextWorkers(form.hwnd(), run), 1);  // B, the only opener that may speak
    int32_t running = 0;
    EXPECT_EQ(DialogForm_PollWorkers(form.hwnd(), run, running), 1);
    EXPECT_EQ(run.participants[0].inbox,
              "[Discussion begins. Respond based on your assigned standpoint.]\r\n"
              "Friend B says: Echo");
    EXPECT_FALSE(DialogForm_HasPendingWork(run));
    form.Check(2049, true);
    DialogForm_RefreshParticipantFlags(form.hwnd(), run);
    EXPECT_TRUE(DialogForm_HasPendingWork(run));
    EXPECT_EQ(DialogForm_StartNextWorkers(form.hwnd(), run), 1);
    EXPECT_EQ(run.participants[0].runState, 2);
    EXPECT_EQ(script_.prompts.size(), 2u);
}

TEST_F(ArenaJobs, ThinkingGoesToTheParticipantsPane) {
    DialogForm_SetThreadStarter(&NoThread);
    DialogDiscussion run;
    run.participants.resize(3);
    for (DialogParticipant& p : run.participants) {
        p.use = p.out = p.in = true;
        p.inbox = "go";
        p.name = "P";
        p.model = "qwen";
    }
    script_.replies = {"<think>weigh it</think>Tea wins.", "Plain.", "<think>c thoughts</think>Fine."};
    for (int32_t number = 1; number <= 3; ++number) {
        ASSERT_TRUE(DialogForm_StartSlotWorker(nullptr, number, run));
        DialogForm_CollectReply(nullptr, number, run);
    }
    EXPECT_EQ(g_seen.transcript[0], "P says: Tea wins.");
    EXPECT_NE(g_seen.thinking[1].find("weigh it"), std::string::npos);
    EXPECT_EQ(g_seen.thinking[2], "");
    EXPECT_NE(g_seen.thinking[3].find("c thoughts"), std::string::npos);
}

// --- the repetition guard

TEST(ArenaFingerprint, NormalisesPunctuationQuotesAndCase) {
    struct Case {
        std::string text, fingerprint;
    };
    const Case cases[] = {
        {"  I AGREE!  (Really.)  ", "i agree really"},
        {"\"Don't\"\r\n\tstop: now; ok?", "dont stop now ok"},
        {"[a]{b},c", "a b c"},
        {" ... !?; \"' ", ""},  // only punctuation
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2.",
         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // Cyrillic
        {std::string(300, 'x'), std::string(280, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DialogForm_ReplyFingerprint(c.text), c.fingerprint);
    }
}

TEST_F(ArenaJobs, ThirdNearIdenticalReplyStopsTheDiscussion) {
    DialogForm_SetThreadStarter(&NoThread);
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool guard;
        bool stops;
    };
    const Case cases[] = {
        {"three alike", {"I win.", "i WIN!", "I win"}, true, true},
        {"two alike", {"I win.", "I win.", "You lose."}, true, false},
        {"guard off", {"I win.", "I win.", "I win."}, false, false},
        {"empty fingerprints change nothing", {"I win.", "I win.", "...", "I win."}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogForm_SetStopRequested(false);
        g_seen.transcript.clear();
        DialogDiscussion run;
        run.repetitionGuard = c.guard;
        run.participants.resize(1);
        DialogParticipant& p = run.participants[0];
        p.name = "Ann";
        p.model = "qwen";
        p.use = p.out = p.in = true;
        script_.replies = c.replies;
        for (size_t i = 0; i < c.replies.size(); ++i) {
            p.inbox = "go on";
            ASSERT_TRUE(DialogForm_StartSlotWorker(nullptr, 1, run));
            DialogForm_CollectReply(nullptr, 1, run);
        }
        EXPECT_EQ(DialogForm_StopRequested(), c.stops);
        EXPECT_EQ(g_seen.transcript.back() ==
                      "Moderator says: Repetition guard stopped the discussion after repeated near-identical replies "
                      "from Ann.",
                  c.stops);
    }
}

// --- workers that outlive their run

TEST_F(ArenaJobs, LateReplyOfAnEndedRunIsDiscarded) {
    script_.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DialogDiscussion first;
    first.participants.resize(1);
    DialogParticipant& a = first.participants[0];
    a.name = "Ann";
    a.model = "qwen";
    a.use = a.out = a.in = true;
    a.inbox = "hold me";
    ASSERT_TRUE(DialogForm_StartSlotWorker(nullptr, 1, first));
    for (int i = 0; i < 500 && script_.running.load() == 0; ++i) {
        Sleep(10);
    }
    DialogForm_CloseWorkerHandles(first);  // the run ends (stop request) while its worker still asks

    DialogDiscussion second;
    second.participants = {first.participants[0]};
    second.participants[0].runState = 0;
    second.participants[0].inbox = "fresh start";
    ASSERT_TRUE(DialogForm_StartSlotWorker(nullptr, 1, second));
    int32_t running = 0;
    for (int i = 0; i < 500 && DialogForm_PollWorkers(nullptr, second, running) == 0; ++i) {
        Sleep(10);
    }
    SetEvent(script_.release);  // now the worker of the ended run answers
    for (int i = 0; i < 500 && script_.finished.load() < 2; ++i) {
        Sleep(10);
    }
    ASSERT_EQ(script_.finished.load(), 2);
    Sleep(100);  // it stores its answer after the executor returned
    EXPECT_EQ(g_seen.transcript, std::vector<std::string>{"Ann says: Echo"});
    const std::shared_ptr<DialogSlotJob> job = DialogForm_SlotJob(1);
    EXPECT_NE(job->prompt.find("fresh start"), std::string::npos);
    EXPECT_EQ(job->reply, "Echo");  // the late answer went into the ended run's own record
    second.participants[0].inbox = "next";
    EXPECT_TRUE(DialogForm_StartSlotWorker(nullptr, 1, second));  // the number is free for the running run
    for (int i = 0; i < 500 && DialogForm_PollWorkers(nullptr, second, running) == 0; ++i) {
        Sleep(10);
    }
    EXPECT_EQ(g_seen.transcript.back(), "Ann says: Echo");
}

// --- a whole discussion through the shared IQ executors to the fake LM Studio

class ArenaDiscussion : public iqstrat::StrategyTest {
  protected:
    void SetUp() override {
        StrategyTest::SetUp();
        registry_.Install();
        IQExec_SetExecutors(&TT_RunPromptExecutors);
        DialogForm_SetRequestHooks({&IQCFG_GetValue, &DialogForm_NormalizeIqModeText});
        g_seen = Seen();
        DialogForm_SetEngineHooks({&AppendEntry, &RoundLabel, &Thinking, nullptr, nullptr, nullptr, &TokenLimit});
        DialogForm_SetStopRequested(false);
    }
    void TearDown() override {
        DialogForm_SetEngineHooks({});
        DialogForm_SetRequestHooks({});
        IQExec_SetExecutors(nullptr);
        registry_.Restore();
        StrategyTest::TearDown();
    }
    iqfix::IqRegistry registry_;
};

TEST_F(ArenaDiscussion, TwoSlotsDiscussForTwoTurnsOnWorkerThreads) {
    JobsForm form;
    SetDlgItemTextW(form.hwnd(), 2044, L"Zo\x00EB");
    QueueReply("<think>Start strong.</think>Tea calms the mind.");
    QueueReply("Coffee wakes it, \xC3\xA4 la carte.");
    DialogDiscussion run;
    ASSERT_TRUE(StartDiscussion(form, run, 2));
    EXPECT_FALSE(run.singleWorker);
    DialogForm_SetRunButtons(form.hwnd(), true);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(form.hwnd(), 2027)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(form.hwnd(), 2055)));

    int32_t passes = 0;
    for (; passes < 1500 && run.turn < run.maxTurns && DialogForm_HasPendingWork(run); ++passes) {
        DialogForm_RefreshParticipantFlags(form.hwnd(), run);
        DialogForm_StartNextWorkers(form.hwnd(), run);
        EXPECT_EQ(run.participants[0].runState == 1 && run.participants[1].runState == 1, false);
        int32_t running = 0;
        DialogForm_PollWorkers(form.hwnd(), run, running);
        Sleep(20);
    }
    DialogForm_CloseWorkerHandles(run);
    DialogForm_SetRunButtons(form.hwnd(), false);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(form.hwnd(), 2027)));

    ASSERT_EQ(g_seen.transcript.size(), 2u);
    EXPECT_EQ(g_seen.transcript[0], "Friend A says: Tea calms the mind.");
    EXPECT_EQ(g_seen.transcript[1], "Zo\xC3\xAB says: Coffee wakes it, \xC3\xA4 la carte.");
    EXPECT_NE(g_seen.thinking[1].find("Start strong."), std::string::npos);
    EXPECT_EQ(g_seen.round, 2);
    // A heard B's line and would answer next; the turn limit ended the run first.
    EXPECT_EQ(run.participants[0].inbox, "Zo\xC3\xAB says: Coffee wakes it, \xC3\xA4 la carte.");

    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].user.find("You are 'Friend A' in a debate/discussion. Your initial standpoint is: Tea is best."),
              0u);
    EXPECT_EQ(chats[0].maxTokens, "4096");
    EXPECT_EQ(chats[1].user.find("You are 'Zo\xC3\xAB' in a debate/discussion. Your initial standpoint is: Coffee is "
                                 "best."),
              0u);
    EXPECT_NE(chats[1].user.find("Conversation so far:\r\n[Discussion begins. Respond based on your assigned "
                                 "standpoint.]\r\nFriend A says: Tea calms the mind.\r\n"),
              std::string::npos);
    EXPECT_EQ(chats[1].maxTokens, "2048");
}

}  // namespace
