// The learning cycle on the synthetic market, with its model requests going through the timer tools' TestPrompt
// and the IQ execution facade to a fake prompt executor (no model is reached).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_result_text.h"
#include "config/atomic_file.h"
#include "trading/console/kt_paper.h"
#include "json/json_doc.h"
#include "trading/hub/learning/learning_cycle.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/learning_cycle_fixture.h"
#include "trading/hub/learning_run_support.h"
#include "trading/intelligence/tiq_common.h"

namespace {

using cyclefix::EquityLedger;
using cyclefix::ReadFile;
using cyclefix::WriteLedger;

// One request as the prompt executor received it, and the run's status text at that moment.
struct Request {
    // AnswerFromFake fills this struct by position in a braced list, so the order of the members
    // here must match the order there. The status is the program's own text at the moment of the
    // request, not part of what was sent.
    std::string prompt, model, secondary, chain, system, status;
    int32_t useTools = 0, waitSeconds = 0;
};

struct FakeModel {
    std::vector<Request> requests;
    std::vector<std::string> answers;    // by request, the last one repeated
    std::function<void(size_t)> during;  // runs inside request n (0-based)
    // Starts true and is only ever ANDed, so one request made under the learning lock leaves it
    // false for the rest of the test.
    bool lockFree = true;
};
// The executor is installed as a plain function, so it reaches the fixture's model through this
// pointer. It is set in SetUp before the executor goes in and cleared in TearDown after the
// executor is taken out, because AnswerFromFake dereferences it without a check.
FakeModel* g_model = nullptr;

// The run's status text; not read while the learning lock is held (this thread may be the holder).
std::string StatusIf(bool lockFree) {
    return lockFree ? KT_Learning_GetRunState().status : "<learning lock held>";
}

// Stands in for the model: records the request, runs the test's hook, then answers from the
// script. It reports success for each request, and it runs on whichever thread runs the cycle,
// which is the worker thread in the last test.
int32_t AnswerFromFake(const PromptExecArgs& a, std::string& result, std::string& modelUsed, std::string& error) {
    FakeModel& m = *g_model;
    // Probed once, so that the recorded flag and the choice to read or skip the status rest on the
    // same observation.
    const bool free = runfix::LockIsFree();
    m.lockFree = m.lockFree && free;
    m.requests.push_back({a.prompt, a.model, a.model_secondary, a.iq_chain, a.system_prompt, StatusIf(free),
                          a.use_tools, a.wait_timeout_seconds});
    // The request is already recorded here and its answer not yet chosen, so the index is
    // zero-based and a stop raised inside the hook still lets this request return its answer.
    if (m.during) {
        m.during(m.requests.size() - 1);
    }
    // The request count is capped at the number of answers: with three answers, request 2 takes
    // index 1 and request 5 takes min(5, 3) - 1 = 2, the last one. An empty script gives an empty
    // answer. Clearing the requests restarts the script from its first answer.
    result = m.answers.empty() ? std::string() : m.answers[std::min(m.requests.size(), m.answers.size()) - 1];
    modelUsed = a.model;
    error.clear();
    return 1;
}

// Every file the cycle writes: its bytes' first line, whether the learning lock was free, and the run's status.
struct Write {
    std::string status;
    bool lockFree = true;
};
// Reaches the fixture's list from the plain write function, under the same set and clear order as
// g_model.
std::vector<Write>* g_writes = nullptr;

// Notes the lock and the status, then does the real write, so tests can read the finished files
// from disk. The entry is added before the write, so a write that fails is listed too, and a short
// write is reported as a failure.
int32_t RecordWrite(void* file, const void* data, uint32_t size) {
    const bool free = runfix::LockIsFree();
    g_writes->push_back({StatusIf(free), free});
    DWORD written = 0;
    // This is the Win32 call. The helper of the same name in cyclefix is written with its
    // namespace in this file, because a using declaration for it would hide the global function
    // here.
    return WriteFile(file, data, size, &written, nullptr) && written == size ? 1 : 0;
}

// Builds a model answer with the three sections in the order the prompt asks for. Only the
// appendix line and the risk multiplier vary; 0.3 is written as 0.30, while the minimum confidence
// stays 75 and the confidence 64.
std::string Answer(const std::string& appendixLine, double riskMultiplier) {
    return "POLICY_SUMMARY:\r\nWins come from trend days.\r\nPROMPT_APPENDIX:\r\n" + appendixLine +
           "\r\nPOLICY_JSON: {\"policy_rules\":[\"Skip chop.\"],\"risk_limits\":{\"risk_multiplier\":" +
           TIQ_Fixed(riskMultiplier, 2) +
           ",\"min_confidence\":75},\"confidence\":64,\"next_experiment\":\"Test "
           "tighter stops.\"}";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count separately:
    // "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Runs the real cycle between two recorders, one in place of the model and one around the file
// writes. The base class supplies the scratch folder, the fixed clock and empty learning records,
// so its SetUp must run first and its TearDown last.
class LearningCycle : public cyclefix::CycleTest {
  protected:
    void SetUp() override {
        CycleTest::SetUp();
        // Both pointers must be in place before the executor and the write function are installed
        // below, since each uses its pointer at once when called.
        g_model = &model_;
        g_writes = &writes_;
        PaperWalletState wallet;
        INT_KT_PaperLoadState(wallet);  // the wallet file exists before file writes are recorded
        // The previous executors are kept so that TearDown can put them back for the tests that
        // follow.
        savedExecutors_ = IQExec_SetExecutors(&AnswerFromFake);
        KT_LearningCycleHooks hooks;
        hooks.extractResponseText = &IQResult_ExtractText;  // unwraps the tool's result to the model's text
        KT_Learning_SetCycleHooks(hooks);
        AtomicFileCalls calls;
        calls.write = &RecordWrite;
        UTL_SetAtomicFileCalls(calls);
        // The first list supplies the primary model and the second the critic's. Tests empty one
        // of them to take that model away.
        console_.AddItems(5203, {"qwen-primary"});
        console_.AddItems(5204, {"qwen-critic"});
        console_.Select(5203, 0);
        console_.Select(5204, 0);
        // Twelve rows alternating from buy give six buys and six sells. Equity rises from 1000 to
        // 1080 with three dips, the first from 1010 to 1005. This write does not go through
        // RecordWrite, so it never shows up in writes_.
        WriteLedger(EquityLedger({1000, 1010, 1005, 1020, 1030, 1025, 1040, 1050, 1045, 1060, 1070, 1080}));
    }
    void TearDown() override {
        // A test that stops at a failed assertion can leave its run claimed. The run is ended here
        // so that the next test can claim one.
        const KT_LearningRunState state = KT_Learning_GetRunState();
        if (state.running != 0) {
            KT_Learning_RollBackRun(state.run_id, "");
        }
        // The hooks come out before the pointers are cleared and before the fixture's members are
        // destroyed, so nothing can call into a model or list that is gone.
        UTL_SetAtomicFileCalls({});
        KT_Learning_SetCycleHooks({});
        IQExec_SetExecutors(savedExecutors_);
        g_model = nullptr;
        g_writes = nullptr;
        CycleTest::TearDown();
    }
    // Claims a run and runs its cycle on this thread; the cycle's result.
    int32_t Run(const std::string& strategy, int32_t useIq, int32_t rounds = 2, const std::string& chain = "") {
        int32_t id = 0;
        // A fatal assertion needs a function returning void, so this one only records the failure
        // and the cycle still runs.
        EXPECT_TRUE(KT_Learning_BeginRun(console_.hwnd(), lab_.hwnd(), id));
        // The 80 is the number of trades to look back over and appears in the prompts as the
        // second figure of "12/80". The appendix and the message come back through the two fixture
        // members.
        const int32_t result = KT_Learning_RunCycle(id, console_.hwnd(), appendix_, message_, lab_.hwnd(), strategy, 80,
                                                    rounds, useIq, chain);
        // Passing the current status back in keeps the cycle's last text, so a test can still
        // check it after the run has ended.
        KT_Learning_RollBackRun(id, KT_Learning_GetRunState().status);  // the worker's end, without its message
        return result;
    }
    // Requests are listed first and writes second, whatever their order in time. It is the status
    // text of each write that shows how far the cycle had come when it was made.
    std::vector<std::string> Statuses() const {
        std::vector<std::string> s;
        for (const Request& r : model_.requests) {
            s.push_back("ask: " + r.status);
        }
        for (const Write& w : writes_) {
            s.push_back("write: " + w.status);
        }
        return s;
    }
    bool LockAlwaysFree() const {
        bool free = model_.lockFree;
        for (const Write& w : writes_) {
            free = free && w.lockFree;
        }
        return free;
    }

    FakeModel model_;
    std::vector<Write> writes_;
    IQExecutorsFn savedExecutors_ = nullptr;
    ktfix::ConsoleWindow console_;
    runfix::MessageWindow lab_;
    std::string appendix_, message_;
};

// The quick prompt and the judge's prompt both end with this exact text, so a change to the
// wording in the program has to be repeated here.
const char kSections[] =
    "Return exactly these sections:\r\nPOLICY_SUMMARY:\r\nPROMPT_APPENDIX:\r\nPOLICY_JSON: "
    "{\"policy_rules\":[], \"risk_limits\":{\"risk_multiplier\":0.70,\"max_position_pct\":6.0,\"min_confidence\":72,"
    "\"block_after_loss_streak\":3,\"pause_new_entries_on_negative_expectancy\":1},\"confidence\":0,"
    "\"next_experiment\":\"\"}";

// Two cycles in a row: the first starts without a saved appendix and creates the files, the second
// must show the model what the first one saved and add to the journal.
TEST_F(LearningCycle, QuickAdvisorCycleSavesAStricterPolicyAndAJournalEntry) {
    model_.answers = {Answer("Trade only with the trend.", 0.30)};
    ASSERT_EQ(1, Run("aar_pdca", 0));

    ASSERT_EQ(1u, model_.requests.size());
    const Request& r = model_.requests[0];
    // Finding the text at position 0 checks that the prompt starts with it. The ledger holds 12
    // trades where 80 were asked for, hence 12/80.
    EXPECT_EQ(0u, r.prompt.find("Review the supplied paper-trading evidence and return a practical operational "
                                "policy for the next paper trades.\r\nBase all decisions on the realized paper-trade "
                                "evidence; indicators are only context.\r\nData metrics: Sample trades=12/80, buys=6, "
                                "sells=6, "))
        << r.prompt;
    EXPECT_TRUE(Has(r.prompt, "\r\nRecent sample lines:\r\nIndicator snapshot: pair=BTC/USD, rsi14=")) << r.prompt;
    EXPECT_FALSE(Has(r.prompt, "Previous policy appendix")) << "no appendix was saved before";
    // The last match must start exactly one kSections length before the end, so nothing may follow
    // the section list.
    EXPECT_EQ(r.prompt.size() - strlen(kSections), r.prompt.rfind(kSections)) << r.prompt;
    // The joined text ends in a space because the chain, its last part, is empty: the quick review
    // uses neither tools nor a chain.
    EXPECT_EQ("qwen-primary qwen-critic 0 ",
              r.model + " " + r.secondary + " " + std::to_string(r.useTools) + " " + r.chain);
    EXPECT_EQ(
        "You are a quantitative trading research assistant. Use only evidence from the supplied paper-trading "
        "data.",
        r.system);
    EXPECT_EQ(75, r.waitSeconds);

    // Without IQ the progress has five steps, so 40% is step 2 and 60% is step 3. Two write calls
    // fall under each of these statuses.
    EXPECT_EQ(
        (std::vector<std::string>{"ask: Direct advisor review in progress...", "write: Advisor review complete (40%)",
                                  "write: Advisor review complete (40%)", "write: Saving notes and policy... (60%)",
                                  "write: Saving notes and policy... (60%)"}),
        Statuses());
    EXPECT_EQ("Learning cycle completed (100%).", KT_Learning_GetRunState().status);
    EXPECT_TRUE(LockAlwaysFree()) << "the learning lock was held across a model request or a file write";

    // The advisor may only tighten: its 0.30 size and 75 confidence are taken over the class's limits.
    const JsonDoc policy = TIQ_ParseDoc(ReadFile(KT_Learning_PolicyPath()));
    ASSERT_TRUE(policy);
    EXPECT_EQ("0.30", TIQ_Fixed(TIQ_Num(policy.get(), "risk_limits.risk_multiplier"), 2));
    EXPECT_EQ("75", TIQ_Fixed(TIQ_Num(policy.get(), "risk_limits.min_confidence"), 0));
    EXPECT_EQ("Skip chop.", TIQ_Str(policy.get(), "policy_rules[0]"));
    EXPECT_EQ("Test tighter stops.", TIQ_Str(policy.get(), "next_experiment"));

    // The saved appendix is rebuilt from the stored limits and carries the advisor's appendix as a tactical note.
    const std::string saved = ReadFile(KT_Learning_AppendixPath());
    EXPECT_EQ(saved, appendix_);
    EXPECT_EQ(0u, saved.find("Open new trades only when confidence >= 75.\r\nSize new entries at 0.30x")) << saved;
    EXPECT_TRUE(Has(saved, "Tactical note: ")) << saved;

    const std::string notes = ReadFile(KT_Learning_NotesPath());
    EXPECT_EQ(0u, notes.find("# Kraken Learning Notes\r\n\r\n## ")) << notes;
    EXPECT_TRUE(Has(notes, "\r\n- Strategy: AAR-PDCA Reflective Journal\r\n- Metrics: Sample trades=12/80")) << notes;
    // The journal entry carries the whole saved appendix between its own headings, so the text
    // just read from the appendix file is used as the expected middle part.
    EXPECT_TRUE(Has(notes, "\r\n- Prompt appendix:\r\n" + saved + "\r\n- Next experiment: Test tighter stops.\r\n\r\n"))
        << notes;

    const KT_LearningLastCycle last = KT_Learning_GetLastCycle();
    EXPECT_EQ(12, last.sample_size);
    EXPECT_EQ("aar_pdca", last.strategy);
    EXPECT_EQ(0u, last.policy_summary.find("Evidence: ")) << last.policy_summary;
    // The settings file stores the number as a JSON string, so the quotes around 12 are part of
    // the check.
    EXPECT_TRUE(Has(ReadFile(KT_Learning_SettingsPath()), "\"sample_size\":\"12\"")) << "settings saved";

    const std::string expectedTail =
        "\r\nMode: quick direct-model advisor + deterministic overlay.\r\nNext "
        "experiment: Test tighter stops.\r\nSaved: " +
        KT_Learning_AppendixPath();
    EXPECT_EQ(0u, message_.find("[Learning] AAR-PDCA Reflective Journal complete. Sample trades=12/80")) << message_;
    EXPECT_EQ(message_.size() - expectedTail.size(), message_.rfind(expectedTail)) << message_;

    // A second cycle shows the model the saved appendix and adds a second entry under the one header.
    model_.requests.clear();
    model_.answers = {Answer("Cut size after two losses.", 0.50)};
    ASSERT_EQ(1, Run("aar_pdca", 0));
    // The saved text must stand unchanged between its label and the section list, so this also
    // checks that the appendix is not shortened on its way into the prompt.
    EXPECT_TRUE(Has(model_.requests[0].prompt, "\r\nPrevious policy appendix: " + saved + "\r\nReturn exactly"));
    const std::string notesAfter = ReadFile(KT_Learning_NotesPath());
    // The complete earlier journal must be the beginning of the new one, which proves that the
    // second entry was appended and the first not rewritten.
    EXPECT_EQ(0u, notesAfter.find(notes)) << "the first entry stays as it was";
    EXPECT_EQ(1u, Count(notesAfter, "# Kraken Learning Notes"));
    EXPECT_EQ(2u, Count(notesAfter, "\r\n## "));
    EXPECT_TRUE(Has(ReadFile(KT_Learning_AppendixPath()), "Cut size after two losses."));
}

TEST_F(LearningCycle, IqRoundsAskProposerCriticAndJudgeWithTheChosenStrategy) {
    model_.answers = {"Proposal one.", "Critique one.", Answer("Round one rule.", 0.6),
                      "Proposal two.", "Critique two.", Answer("Round two rule.", 0.6)};
    // The chain is given untidily to check its clean-up: outer blanks go, the empty entry between
    // the commas is dropped and letters become lower case, which leaves "cot,multivote".
    ASSERT_EQ(1, Run("walk_forward", 1, 2, " COT,,multivote "));

    ASSERT_EQ(6u, model_.requests.size());
    const std::vector<Request>& q = model_.requests;
    const char* const roles[] = {"proposer", "critic", "judge"};
    for (size_t i = 0; i < q.size(); ++i) {
        // Three requests make a round: request 4 is round 4 / 3 + 1 = 2 and role 4 % 3 = 1, the
        // critic.
        SCOPED_TRACE(std::to_string(i / 3 + 1) + " " + roles[i % 3]);
        const bool critic = i % 3 == 1;
        // The critic runs on the second model with the first as its secondary; proposer and judge
        // have them the other way round.
        EXPECT_EQ(critic ? "qwen-critic" : "qwen-primary", q[i].model);
        EXPECT_EQ(critic ? "qwen-primary" : "qwen-critic", q[i].secondary);
        EXPECT_EQ(1, q[i].useTools);
        EXPECT_EQ("cot,multivote", q[i].chain);
        EXPECT_EQ(180, q[i].waitSeconds);
    }
    EXPECT_EQ(0u, q[0].prompt.find("Round 1/2. Walk-forward step 1 (train): derive candidate trading policy from "
                                   "sample.\r\nData metrics: Sample trades=12/80"))
        << q[0].prompt;
    // The closing sentence is 29 characters and its leading line break 2, so a prompt that ends
    // with it has its last match 31 characters before the end.
    EXPECT_EQ(q[0].prompt.size() - 31, q[0].prompt.rfind("\r\nReturn concise analysis only."));
    EXPECT_EQ(
        "Round 1/2. Critic step: challenge the proposal below with counterexamples and overfitting checks.\r\n"
        "Proposal text:\r\nProposal one.\r\nOutput only critique and concrete fixes.",
        q[1].prompt);
    EXPECT_EQ(
        "Round 1/2. Judge step: synthesize proposal+critique into an operational policy.\r\nProposal:\r\n"
        "Proposal one.\r\nCritique:\r\nCritique one.\r\n" +
            std::string(kSections),
        q[2].prompt);
    // The second round builds on the first judge's appendix.
    EXPECT_TRUE(Has(q[3].prompt, "\r\nPrevious policy appendix: Round one rule.\r\nPOLICY_JSON: {")) << q[3].prompt;

    // Two rounds make ten steps. The critique and judge of round 1 stand at 2 and 3, those of
    // round 2 at 5 and 6, the finished round at 7 and saving at 8. Files are written only after
    // the last round, none between rounds.
    EXPECT_EQ((std::vector<std::string>{
                  "ask: Round 1/2: proposer...", "ask: Round 1/2: critique... (20%)", "ask: Round 1/2: judge... (30%)",
                  "ask: Round 2/2: proposer...", "ask: Round 2/2: critique... (50%)", "ask: Round 2/2: judge... (60%)",
                  "write: Round 2/2 complete (70%)", "write: Round 2/2 complete (70%)",
                  "write: Saving notes and policy... (80%)", "write: Saving notes and policy... (80%)"}),
              Statuses());
    EXPECT_TRUE(Has(ReadFile(KT_Learning_NotesPath()), "- Strategy: Walk-Forward Validation\r\n"));
    EXPECT_TRUE(Has(message_, "\r\nMode: IQ-augmented multi-stage learning.\r\n")) << message_;
}

// The progress steps still count the IQ rounds (ten steps for two rounds, five without IQ).
TEST_F(LearningCycle, WithoutAModelThePolicyIsTheDeterministicOne) {
    // Emptying the list removes the primary model, and that alone must keep the cycle from asking
    // anything, with or without IQ.
    SendDlgItemMessageA(console_.hwnd(), 5203, CB_RESETCONTENT, 0, 0);
    model_.answers = {Answer("Never asked.", 0.3)};
    const char kNotReady[] = "write: Model not ready. Using deterministic paper-trade policy only.";
    struct Case {
        int32_t useIq;
        const char* saving;
    };
    // Saving is step 2 in both cases, which is 20% of ten steps and 40% of five. In the quick
    // cycle with a model it is step 3, or 60%, because the advisor's review counts as a step of
    // its own.
    for (const Case& c :
         {Case{1, "write: Saving notes and policy... (20%)"}, Case{0, "write: Saving notes and policy... (40%)"}}) {
        SCOPED_TRACE(c.useIq);
        // The recorder keeps entries across cycles, so the second case would otherwise also list
        // the writes of the first.
        writes_.clear();
        ASSERT_EQ(1, Run("proposer_critic_judge", c.useIq));
        EXPECT_TRUE(model_.requests.empty());
        EXPECT_EQ((std::vector<std::string>{kNotReady, kNotReady, c.saving, c.saving}), Statuses());
        EXPECT_TRUE(Has(message_, "\r\nMode: deterministic overlay only.\r\n")) << message_;
        const JsonDoc policy = TIQ_ParseDoc(ReadFile(KT_Learning_PolicyPath()));
        ASSERT_TRUE(policy);
        EXPECT_EQ(0, TIQ_Num(policy.get(), "llm.confidence"));
        EXPECT_EQ(0u, appendix_.find("Open new trades only when confidence >= ")) << appendix_;
    }
}

TEST_F(LearningCycle, ACriticWithoutItsOwnModelUsesThePrimary) {
    SendDlgItemMessageA(console_.hwnd(), 5204, CB_RESETCONTENT, 0, 0);
    model_.answers = {"Proposal.", "Critique.", Answer("Rule.", 0.6)};
    ASSERT_EQ(1, Run("aar_pdca", 1, 1));
    ASSERT_EQ(3u, model_.requests.size());
    for (const Request& r : model_.requests) {
        EXPECT_EQ("qwen-primary qwen-primary", r.model + " " + r.secondary);
    }
    EXPECT_EQ(0u, model_.requests[0].prompt.find("Round 1/1. AAR step: analyze wins/losses and extract root causes."));
    EXPECT_EQ("betterprompt,multivote", model_.requests[0].chain) << "a blank chain takes the default";
}

// One full cycle puts real files in place, then a stopped cycle and one without trades must both
// leave them byte for byte the same.
TEST_F(LearningCycle, NoSampleOrAStopLeavesThePreviousFilesAsTheyWere) {
    model_.answers = {Answer("First rule.", 0.6)};
    ASSERT_EQ(1, Run("aar_pdca", 1, 2));
    const std::string files[] = {KT_Learning_AppendixPath(), KT_Learning_PolicyPath(), KT_Learning_NotesPath(),
                                 KT_Learning_SettingsPath()};
    std::vector<std::string> before;
    for (const std::string& path : files) {
        before.push_back(ReadFile(path));
    }
    const KT_LearningLastCycle lastBefore = KT_Learning_GetLastCycle();

    // Stop pressed while the critic of round 2 is asked: its answer arrives, then the cycle ends.
    model_.requests.clear();
    // Drops the writes of the first cycle, so that the check for no writes further down covers
    // both the stopped cycle and the one on the empty ledger.
    writes_.clear();
    model_.answers = {"Proposal.", "Critique.", Answer("Second rule.", 0.3)};
    model_.during = [](size_t n) {
        // With three requests to a round, index 4 is 3 + 1, the critic of round 2. Five requests
        // are therefore made, and the judge of that round is never asked.
        if (n == 4) {
            KT_Learning_RequestStop(nullptr);
        }
    };
    EXPECT_EQ(0, Run("aar_pdca", 1, 2));
    EXPECT_EQ(5u, model_.requests.size()) << "no request after the stop";
    EXPECT_EQ("[Learning] Cancelled by user; previous policy kept.", message_);
    // The first cycle left its appendix in this same member, so an empty value shows that the
    // cancelled cycle cleared its output.
    EXPECT_EQ("", appendix_);
    EXPECT_EQ("Cancelled by user.", KT_Learning_GetRunState().status);

    // An empty ledger: nothing is asked, nothing written.
    model_.during = nullptr;
    model_.requests.clear();
    // An empty list still produces the header line, so the ledger file exists but holds no trades.
    WriteLedger(cyclefix::Ledger({}));
    EXPECT_EQ(0, Run("aar_pdca", 0));
    EXPECT_TRUE(model_.requests.empty());
    EXPECT_EQ("[Learning] No paper-trade ledger entries found. Run paper trades first.", message_);
    EXPECT_EQ("No paper-trade sample found.", KT_Learning_GetRunState().status);

    EXPECT_TRUE(writes_.empty());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], ReadFile(files[i])) << files[i];
    }
    EXPECT_EQ(lastBefore.updated_at, KT_Learning_GetLastCycle().updated_at);
    EXPECT_EQ(lastBefore.policy_summary, KT_Learning_GetLastCycle().policy_summary);
}

TEST_F(LearningCycle, AJournalThatCannotBeReadIsNotReplaced) {
    const std::string notes = KT_Learning_NotesPath();
    cyclefix::WriteFile(notes, "# Kraken Learning Notes\r\n\r\n## older entry\r\n");
    // A share mode of 0 makes every other attempt to open the file fail while this handle is open,
    // so the cycle finds a journal that exists but cannot be read.
    HANDLE lock = CreateFileW(plain::Wide(notes).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    model_.answers = {Answer("Rule.", 0.6)};
    EXPECT_EQ(1, Run("aar_pdca", 0));
    // The handle must be closed before the comparison below, which opens the same file.
    CloseHandle(lock);
    EXPECT_EQ("# Kraken Learning Notes\r\n\r\n## older entry\r\n", ReadFile(notes));
    EXPECT_TRUE(Has(ReadFile(KT_Learning_AppendixPath()), "Rule.")) << "the other files are still saved";
}

TEST_F(LearningCycle, AnswersAreSplitIntoSummaryAppendixAndJsonWhateverTheMarkersCase) {
    // With "{1}" added the answer is 2003 characters, longer than both limits that apply without
    // markers: 1600 for the summary and 700 for the appendix.
    const std::string longText(2000, 'x');
    struct Case {
        const char* name;
        std::string answer, summary, appendix, json;
    };
    // The summary ends at whichever marker comes next. The appendix runs to the end of the text,
    // so in the first case it includes the JSON section that follows it. The object is cut out by
    // its braces and its content is not checked, so "{1}" passes, while a closing brace before the
    // opening one gives nothing.
    const Case cases[] = {
        {"all sections", "POLICY_SUMMARY: S1\r\nPROMPT_APPENDIX: A1\r\nPOLICY_JSON: {\"a\":{\"b\":1}}", "S1",
         "A1\r\nPOLICY_JSON: {\"a\":{\"b\":1}}", "{\"a\":{\"b\":1}}"},
        {"lower-case markers", "policy_summary: S2 policy_json: {} prompt_appendix: A2", "S2", "A2", "{}"},
        {"summary up to the appendix", "Policy_Summary:\r\nS3\r\nPrompt_Appendix:\r\nA3\r\n", "S3", "A3", ""},
        {"no markers", "Just } text {", "Just } text {", "Just } text {", ""},
        {"no markers, long", longText + "{1}", longText.substr(0, 1600), longText.substr(0, 700), "{1}"},
        {"blank", " \r\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.summary, KT_Learning_ExtractSummary(c.answer));
        EXPECT_EQ(c.appendix, KT_Learning_ExtractAppendix(c.answer));
        EXPECT_EQ(c.json, KT_Learning_ExtractJsonObject(c.answer));
    }
}

// The whole road: a run claimed by the console, its worker thread running the cycle on the synthetic market, the
// done message, and the console's log of it.
TEST_F(LearningCycle, AWorkerRunsTheCycleOnTheSyntheticMarketAndTheConsoleLogsIt) {
    KT_LearningSettings s = KT_Learning_GetSettings();
    s.enabled = 1;
    s.auto_after_run_once = 1;
    // Ten of the ledger's twelve trades are asked for, so the sample is full and reads 10/10. The
    // base SetUp resets these settings before the next test.
    s.lookback_trades = 10;
    KT_Learning_SetSettings(s);
    model_.answers = {Answer("Follow the regime.", 0.5)};
    const int32_t before = KT_Learning_CurrentRunId();
    KT_Learning_StartAuto(console_.hwnd());
    runfix::Posted seen;
    // The automatic start claims the next run id, hence before + 1. The worker thread fills the
    // list of requests, so the test reads it only after the done message.
    ASSERT_TRUE(runfix::WaitForDone(console_.hwnd(), before + 1, seen));
    EXPECT_EQ(0, KT_Learning_GetRunState().running);
    // A single request shows that the automatic run took the quick review; one IQ round would have
    // made three.
    ASSERT_EQ(1u, model_.requests.size());
    EXPECT_TRUE(Has(model_.requests[0].prompt, "Data metrics: Sample trades=10/10, ")) << model_.requests[0].prompt;
    EXPECT_TRUE(Has(model_.requests[0].prompt, ", ind_pair=BTC/USD, rsi14=")) << model_.requests[0].prompt;

    // The test calls the done handler itself, and the log is read only afterwards because the
    // completion text and the policy lines are expected there.
    KT_Learning_HandleWorkerDone(console_.hwnd());
    const std::string log = console_.Text(5224);
    EXPECT_EQ(0u, log.find("[Learning] Auto-learning cycle started...\r\n[Learning] AAR-PDCA Reflective Journal "
                           "complete. Sample trades=10/10"))
        << log;
    EXPECT_TRUE(Has(log, "[Learning Policy] Open new trades only when confidence >= ")) << log;
    EXPECT_TRUE(Has(log, "Follow the regime.")) << log;
}

}  // namespace
