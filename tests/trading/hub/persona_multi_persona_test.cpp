// Multi-persona analysis with the tool bridge replaced by a recorder that answers canned tool answers: the
// prompt and the tool arguments, digging the vote out of the answer shapes, the vote record and its counts, the
// agreement, the last result and its summary, and the trade-log lines of each mode.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "support/test_env.h"
#include "trading/hub/persona/multi_persona.h"
#include "trading/hub/persona/trade_log.h"

namespace {

// Checks the multi-persona analysis with no model or network behind it. A test puts a tool answer
// into CannedAnswer(), calls an IQ_MP_ function, and then compares four things: the call noted in
// Calls(), the caller's record, the module's last result, and the lines in the trade-log file. The
// invoker, the settings, the last result and the log configuration outlive a single test, so the
// fixture sets them before each test and puts them back afterwards.
struct ToolCall {
    std::string tool;
    std::string args;
};

// The list lives as long as the process, so SetUp has to clear it before a test may count calls
// from zero.
std::vector<ToolCall>& Calls() {
    static std::vector<ToolCall> calls;
    return calls;
}

// Handed out by reference so that a test can assign to it. The text stays in place until it is
// replaced, so several runs can receive the same answer.
std::string& CannedAnswer() {
    static std::string answer;
    return answer;
}

// Answers the same text whatever tool is asked for, so a wrong tool name shows up only where a
// test looks at Calls().
std::string Recorder(const std::string& tool, const std::string& args) {
    Calls().push_back({tool, args});
    return CannedAnswer();
}

// Gives the value as text, so a count or a timeout is compared with a string such as "240".
std::string At(const std::string& json, const std::string& path) {
    return W_JSON_GetValueFromTextUtf8(json, path);
}

// A JSON text as the value of a JSON string.
std::string Quoted(const std::string& json) {
    // Backslashes are doubled before the quotes are escaped. In the other order the backslash put
    // before a quote would be doubled as well, and the quote would end the string early. Line
    // breaks are not escaped, so the input must be JSON on one line.
    return "\"" + plain::ReplaceAll(plain::ReplaceAll(json, "\\", "\\\\"), "\"", "\\\"") + "\"";
}

// The shape of the bridge's answer once the task is final: the task record, with the vote embedded as an object,
// is the text of the tool result.
std::string BridgeAnswer(const std::string& vote) {
    // The vote goes in without quotes and stays an object here; the next line then turns the whole
    // record into a string.
    const std::string record = "{\"status\":\"completed\",\"task_id\":\"IQ01_t\",\"result\":" + vote + "}";
    return "{\"status\":\"COMPLETED\",\"content\":[{\"type\":\"text\",\"text\":" + Quoted(record) + "}]}";
}

// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count. The width counts bytes, so this suits ASCII text.
std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// Zeroing the structure first leaves minutes, seconds and milliseconds at 0. LogLines() cuts the
// stamp off, so no expected line depends on this time.
void NoonClock(SYSTEMTIME* now) {
    *now = SYSTEMTIME{};
    now->wYear = 2026;
    now->wMonth = 3;
    now->wDay = 2;
    now->wHour = 12;
}

class MultiPersonaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Calls().clear();
        CannedAnswer().clear();
        IQ_MP_SetToolInvoker(&Recorder);
        // Forgets the last result of an earlier test; the summary test relies on starting with
        // none.
        INT_IQ_MP_ResetForTests();
        Settings(1, kIqmpModeJudge, 5);
        folder_ = testenv::MakeScratchDir(L"persona");
        path_ = folder_ + L"\\trade.log";
        // Append access puts each write at the end of the file, and the share flags let LogLines()
        // read it by path while this handle is still open.
        file_ = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        // A fatal failure leaves SetUp here, before the log is given an invalid handle.
        ASSERT_NE(file_, INVALID_HANDLE_VALUE);
        KT_TradeLogSetClock(&NoonClock);
        KT_TradeLogSettings log;
        log.enabled = 1;
        log.maxLevel = 5;
        log.outputFile = file_;
        KT_TradeLogConfigure(log);
    }
    // The order matters: the log lets go of the handle before it is closed, and the handle is
    // closed before the folder is removed, because Windows does not delete a file held open
    // without delete sharing.
    void TearDown() override {
        KT_TradeLogConfigure(KT_TradeLogSettings{});
        KT_TradeLogSetClock(nullptr);
        CloseHandle(file_);
        testenv::RemoveTree(folder_);
        IQ_MP_SetToolInvoker(nullptr);
        IQ_MP_SetSettings(IQ_MP_Settings{});
        INT_IQ_MP_ResetForTests();
    }
    // Replaces the whole settings record, so members not named here return to their defaults.
    // Tests call it again to change mode or panel size halfway.
    static void Settings(int32_t enabled, int32_t mode, int32_t personas) {
        IQ_MP_Settings s;
        s.enabled = enabled;
        s.mode = mode;
        s.personaCount = personas;
        s.minAgreement = 60;
        IQ_MP_SetSettings(s);
    }
    // The trade-log lines written so far, without their time stamp and level.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        const std::string text = testenv::ReadBytes(path_);
        // Counts on each line being ended by CR LF, since the next start is taken from that
        // position.
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            const std::string line = text.substr(at, end - at);
            // The marker is 12 characters long, so the text begins right behind it. This fits
            // lines of the AI_COMM category alone.
            lines.push_back(line.substr(line.find("] [AI_COMM] ") + 12));
            at = end + 2;
        }
        return lines;
    }
    // Holds values the analysis does not produce itself, such as a valid of 9, so a field that was
    // overwritten can be told from one left alone.
    static IQ_MP_Result Untouched() {
        IQ_MP_Result r;
        r.decision = "untouched";
        r.confidence = 7;
        r.reason = "keep";
        r.valid = 9;
        return r;
    }

    std::wstring folder_;
    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Exercises several rules at once: "long" has to become BUY, 72.5 has to be rounded, and the votes
// add up to 5 although one expert is listed, so the counts must come from the votes. The expert's
// analysis has to win over the query.
const char kLongVote[] =
    R"({"recommendation":"long","confidence":72.5,"votes":{"buy":3,"sell":1,"hold":1},)"
    R"("experts":[{"name":"Trend","recommendation":"BUY","confidence":80,"analysis":"Uptrend intact"}],)"
    R"("query":"q"})";

}  // namespace

TEST_F(MultiPersonaTest, DisabledOrUnknownModeMakesNoToolCall) {
    Settings(0, kIqmpModeJudge, 5);
    IQ_MP_Result r = Untouched();
    // Switched off, the analysis returns before it writes its opening log lines.
    EXPECT_EQ(IQ_MP_RunAnalysis("XBT/USD", "15m", "ctx", r), 0);
    EXPECT_TRUE(LogLines().empty());

    // Mode 3 is neither judge nor democracy. The opening lines are still written, with the mode
    // shown as Democracy, but the run ends before the tool is called. The record is the one from
    // the first run, so the check below covers both.
    Settings(1, 3, 5);
    EXPECT_EQ(IQ_MP_RunAnalysis("XBT/USD", "15m", "ctx", r), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(r.decision, "untouched");
    EXPECT_EQ(IQ_MP_LastResult().valid, 0);
    const std::vector<std::string> expected = {"IQ Tools Multi-Persona Analysis starting...", "Mode: Democracy",
                                               "Personas:  5"};
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(MultiPersonaTest, JudgeAsksTheToolSynchronouslyAndKeepsTheVerdict) {
    CannedAnswer() = BridgeAnswer(kLongVote);
    IQ_MP_Result r = Untouched();
    ASSERT_EQ(IQ_MP_RunAnalysis(" XBT/USD ", "1h", "RSI 41", r), 1);

    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].tool, "TradingIQ::MultiVote");
    const std::string& args = Calls()[0].args;
    EXPECT_EQ(At(args, "query"),
              "Trading pair: XBT/USD\r\nTimeframe: 1h\r\nMarket context:\r\nRSI 41\r\nConsensus mode: judge.\r\n"
              "Return BUY, SELL, or HOLD with confidence and short reasoning.");
    // The pair is trimmed for the prompt text but passed on unchanged as an argument.
    EXPECT_EQ(At(args, "pair"), " XBT/USD ");
    EXPECT_EQ(At(args, "mode"), "synthesize");
    for (const char* member : {"include_context", "wait_sync"}) {
        EXPECT_EQ(At(args, member), "1") << member;
    }
    for (const char* member : {"wait_timeout_seconds", "soft_timeout_seconds"}) {
        EXPECT_EQ(At(args, member), "240") << member;
    }

    // The decision in a record is padded with blanks to eight characters, while the log line below
    // shows it trimmed.
    EXPECT_EQ(r.decision, "BUY     ");
    EXPECT_EQ(r.confidence, 72);  // 72.5: halves go to the even neighbour
    EXPECT_EQ(r.reason, Padded("Uptrend intact", kIqmpAnalysisChars));
    EXPECT_EQ(r.valid, 1);
    const IQ_MP_LastResultRec last = IQ_MP_LastResult();
    EXPECT_EQ(last.valid, 1);
    EXPECT_EQ(last.decision, "BUY     ");
    EXPECT_EQ(last.confidence, 72);
    EXPECT_EQ(last.agreement, 60);  // 3 x 100 / 5
    const std::vector<std::string> expected = {"IQ Tools Multi-Persona Analysis starting...", "Mode: Judge",
                                               "Personas:  5", "=== JUDGE MODE ===", "Judge decision: BUY @  72%"};
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(MultiPersonaTest, DemocracyReportsTheMajorityShareInTheAnalysis) {
    Settings(1, kIqmpModeDemocracy, 7);
    // Numbers written as strings count like plain numbers. The total is 3 + 2 + 0 = 5 from the
    // votes, not the 7 personas configured, which gives 3 x 100 / 5 = 60%.
    CannedAnswer() = R"({"recommendation":"BUY","confidence":"64","votes":{"buy":"3","sell":2,"hold":0}})";
    IQ_MP_Result r;
    // A context of blanks counts as none, so the prompt has no "Market context:" section.
    ASSERT_EQ(IQ_MP_RunAnalysis("ETH/USD", "15m", "   ", r), 1);
    EXPECT_EQ(At(Calls()[0].args, "mode"), "vote");
    EXPECT_EQ(At(Calls()[0].args, "query"),
              "Trading pair: ETH/USD\r\nTimeframe: 15m\r\nConsensus mode: democracy.\r\n"
              "Return BUY, SELL, or HOLD with confidence and short reasoning.");
    // The padded decision goes into the sentence as it is, and the sentence is then padded to the
    // full analysis width.
    EXPECT_EQ(r.reason, Padded("Democracy Mode:  3 of  5 experts voted BUY     ", kIqmpAnalysisChars));
    EXPECT_EQ(r.confidence, 64);
    EXPECT_EQ(LogLines().back(), "Democracy result: BUY      @  64% (Agreement:  60%)");
    EXPECT_EQ(LogLines()[3], "=== DEMOCRACY MODE ===");
}

// How the counts, the total and the agreement come out of votes, experts and the panel size.
TEST_F(MultiPersonaTest, CountsFallBackToTheExpertsThenToThePanelSize) {
    Settings(1, kIqmpModeDemocracy, 5);
    struct Case {
        const char* vote;
        const char* sentence;
        int32_t agreement;
    };
    // In the first case the votes are all zero, so the experts are counted: 2 buy, 1 sell, and 2
    // hold from "WAIT" and the empty word, giving 2 x 100 / 5 = 40. The second has neither votes
    // nor experts, and the total falls back to a panel of 1, which also avoids a division by zero.
    // In the third, 1.5 and 2.5 both round to 2, giving 2 of 4 and 50; rounding halves up would
    // give 3 of 5.
    const Case cases[] = {
        {R"({"recommendation":"BUY","votes":{"buy":0,"sell":0,"hold":0},"experts":[{"recommendation":"BUY"},)"
         R"({"recommendation":"buy"},{"recommendation":"SELL"},{"recommendation":"WAIT"},{"recommendation":""}]})",
         "Democracy Mode:  2 of  5 experts voted BUY     ", 40},
        {R"({"recommendation":"SELL"})", "Democracy Mode:  0 of  1 experts voted SELL    ", 0},
        {R"({"recommendation":"short","votes":{"buy":1.5,"sell":2.5,"hold":0}})",  // each rounded half to even
         "Democracy Mode:  2 of  4 experts voted SELL    ", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vote);
        CannedAnswer() = c.vote;
        IQ_MP_Result r;
        ASSERT_EQ(IQ_MP_RunDemocracy("XBT/USD", "1h", "", r), 1);
        EXPECT_EQ(plain::TrimRight(r.reason), plain::TrimRight(c.sentence));
        EXPECT_EQ(IQ_MP_LastResult().agreement, c.agreement);
    }
}

TEST_F(MultiPersonaTest, VoteRecordReadsConfidenceAndAnalysis) {
    struct Case {
        const char* vote;
        int32_t confidence;
        const char* analysis;
        int32_t hold;
    };
    // Confidence is held within 0 to 100, and 73.5 goes to the even neighbour 74. The analysis
    // comes from an expert, failing that from the query, failing that from a fixed sentence; a
    // blank analysis counts as missing.
    const Case cases[] = {
        {R"({"recommendation":"HOLD","confidence":-5,"query":"the question"})", 0, "the question", 0},
        {R"({"recommendation":"HOLD","confidence":140,"experts":[{"analysis":"  "}]})", 100,
         "TradingIQ::MultiVote consensus.", 1},  // an expert without a recommendation counts as hold
        {R"({"recommendation":"HOLD","confidence":" 73.5 "})", 74, "TradingIQ::MultiVote consensus.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vote);
        IQ_MP_Result r;
        // Starting at -1 exposes a count the parser did not write.
        int32_t buy = -1, sell = -1, hold = -1;
        ASSERT_EQ(IQ_MP_ParseVoteResult(c.vote, r, buy, sell, hold), 1);
        EXPECT_EQ(r.confidence, c.confidence);
        EXPECT_EQ(plain::TrimRight(r.reason), c.analysis);
        EXPECT_EQ(buy + sell, 0);
        EXPECT_EQ(hold, c.hold);
    }

    // A persona's analysis in any script is cut after 512 characters, never inside one.
    std::string longText;
    for (int i = 0; i < 600; ++i) {
        longText += "\xD0\x96";  // Cyrillic Zhe, two bytes
    }
    const std::string vote =
        R"({"recommendation":"BUY","experts":[{"recommendation":"long","analysis":")" + longText + "\"}]}";
    IQ_MP_Result r;
    int32_t buy = 0, sell = 0, hold = 0;
    ASSERT_EQ(IQ_MP_ParseVoteResult(vote, r, buy, sell, hold), 1);
    // 512 characters of two bytes each are 1024 bytes. The field is full, so no padding follows.
    EXPECT_EQ(r.reason, longText.substr(0, 1024));
    EXPECT_EQ(buy, 1) << "the experts were counted";

    // Not JSON: the record is reset.
    r = Untouched();
    // Unlike a failed IQ_MP_RunAnalysis, which keeps the caller's record, the parser overwrites
    // it. The counts are cleared too: buy still held 1 from the call before.
    EXPECT_EQ(IQ_MP_ParseVoteResult("{not json", r, buy, sell, hold), 0);
    EXPECT_EQ(r.decision, "HOLD    ");
    EXPECT_EQ(r.confidence, 0);
    EXPECT_EQ(r.reason, std::string(kIqmpAnalysisChars, ' '));
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(buy + sell + hold, 0);
}

TEST_F(MultiPersonaTest, ExtractFindsTheVoteInEveryAnswerShape) {
    const std::string vote = R"({"recommendation":"SELL","confidence":55})";
    const std::string inContent = R"({"content":[{"type":"text","text":)" + Quoted(vote) + "}]}";
    const std::string resultInContent = R"({"content":[{"type":"text","text":)" +
                                        Quoted(R"({"status":"completed","result":)" + Quoted(vote) + "}") + "}]}";
    struct Case {
        std::string answer;
        std::string expected;
    };
    // The first five answers carry the vote bare, as a string in "result", as the content text, as
    // a string inside a task record, and as an object inside one. The rest carry no usable vote
    // and must give an empty text.
    const Case cases[] = {
        {"  " + vote + "\r\n", vote},
        {R"({"status":"completed","result":)" + Quoted(vote) + "}", vote},
        {inContent, vote},
        {resultInContent, vote},
        {BridgeAnswer(vote), vote},
        {R"({"status":"FAILED","error":"IQ dispatcher returned empty payload"})", ""},
        {BridgeAnswer(R"({"recommendation":"  ","confidence":90})"), ""},
        {R"({"status":"COMPLETED","content":[{"type":"text","text":"{\"status\":\"running\",\"task_id\":\"IQ1\"}"}]})",
         ""},  // the bridge stopped waiting before the task ended
        {"not json", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Compares one member instead of the whole text, so the layout of the returned JSON is
        // free to differ. The next check is needed because JSON without a recommendation would
        // pass this one.
        EXPECT_EQ(At(IQ_MP_ExtractVoteJson(c.answer), "recommendation"), At(c.expected, "recommendation"));
        EXPECT_EQ(IQ_MP_ExtractVoteJson(c.answer).empty(), c.expected.empty());
    }
}

// A tool answer without a vote leaves the caller's record and the last result as they were.
TEST_F(MultiPersonaTest, FailedCallLeavesRecordAndLastResult) {
    CannedAnswer() = BridgeAnswer(kLongVote);
    IQ_MP_Result first;
    // A good run comes first, so that there is a last result for the failures below to leave
    // alone.
    ASSERT_EQ(IQ_MP_RunAnalysis("XBT/USD", "1h", "", first), 1);

    // The last answer is valid JSON, but a recommendation that is a number is no vote.
    for (const char* answer : {R"({"status":"FAILED","error":"RunOnce timeout"})", "", "{\"recommendation\":7}"}) {
        SCOPED_TRACE(answer);
        CannedAnswer() = answer;
        IQ_MP_Result r = Untouched();
        EXPECT_EQ(IQ_MP_RunAnalysis("XBT/USD", "1h", "", r), 0);
        EXPECT_EQ(r.decision, "untouched");
        EXPECT_EQ(r.valid, 9);
        EXPECT_EQ(IQ_MP_LastSummary(), "BUY @  72% (Judge Mode)");
        EXPECT_EQ(LogLines().back(), "IQ_MP: TradingIQ::MultiVote returned no parseable result.");
    }

    CannedAnswer() = BridgeAnswer(kLongVote);
    // The output starts with old text to show that a refused call empties it.
    std::string out = "stale";
    EXPECT_EQ(IQ_MP_CallMultiVote(" \t ", "XBT/USD", "vote", out), 0);  // blanks and a tab are no query
    EXPECT_EQ(out, "");
    // An unknown mode word falls back to "synthesize", the mode the judge uses.
    EXPECT_EQ(IQ_MP_CallMultiVote("q", "", "Bogus", out), 1);
    EXPECT_EQ(At(Calls().back().args, "mode"), "synthesize");
    EXPECT_EQ(At(Calls().back().args, "pair"), "") << "an empty pair is left out";
}

TEST_F(MultiPersonaTest, SummaryFollowsTheConsoleModeOfTheLastResult) {
    EXPECT_EQ(IQ_MP_LastSummary(), "No multi-persona analysis yet");
    CannedAnswer() = BridgeAnswer(kLongVote);
    IQ_MP_Result r;
    ASSERT_EQ(IQ_MP_RunAnalysis("XBT/USD", "1h", "", r), 1);
    EXPECT_EQ(IQ_MP_LastSummary(), "BUY @  72% (Judge Mode)");
    // Only the settings change here, not the result: the wording follows the current mode, not the
    // mode the analysis ran in.
    Settings(1, kIqmpModeDemocracy, 5);
    EXPECT_EQ(IQ_MP_LastSummary(), "BUY @  72% (Democracy:  60%)");
    // Switching the analysis off does not hide the last result, and an unknown mode reads as
    // democracy.
    Settings(0, 9, 5);
    EXPECT_EQ(IQ_MP_LastSummary(), "BUY @  72% (Democracy:  60%)");
}

TEST_F(MultiPersonaTest, PromptCutsTheContextByCharacters) {
    std::string context;
    for (int i = 0; i < 2000; ++i) {
        // The limit is 1600 characters, here 1600 x 3 = 4800 bytes. A cut counted in bytes would
        // lose part of the expected text, and a later cut would let a '#' through.
        context += i < 1600 ? "\xE6\x97\xA5" : "#";  // three-byte characters up to the cut, then ASCII
    }
    const std::string prompt = IQ_MP_BuildPrompt("SOL/USD", "4h", context + "  ", "judge");
    EXPECT_NE(prompt.find("Market context:\r\n" + context.substr(0, 4800) + "\r\nConsensus mode: judge."),
              std::string::npos);
    EXPECT_EQ(prompt.find('#'), std::string::npos);
}

TEST_F(MultiPersonaTest, PanelSizeAndDecisionWords) {
    const std::string five = R"({"experts":[{},{},{},{},{}]})";
    struct Panel {
        std::string vote;
        int32_t personas;
        int32_t size;
    };
    // The size is the smaller of the experts listed and the personas configured, but at least 1: 5
    // and 3 give 3, 5 and 9 give 5, 5 and 0 give 1. Missing experts or unreadable text also give
    // 1.
    const Panel panels[] = {{five, 3, 3}, {five, 9, 5}, {five, 0, 1}, {"{}", 5, 1}, {"bad", 5, 1}};
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.vote + " / " + std::to_string(p.personas));
        EXPECT_EQ(IQ_MP_PanelSize(p.vote, p.personas), p.size);
    }
    // Case and outer blanks do not matter, but the whole word must match: "buying" is HOLD, as is
    // any other word listed here that does not mean buy or sell.
    const std::pair<const char*, const char*> words[] = {{" long ", "BUY"}, {"Buy", "BUY"},   {"SHORT", "SELL"},
                                                         {"sell", "SELL"},  {"WAIT", "HOLD"}, {"FLAT", "HOLD"},
                                                         {"none", "HOLD"},  {"", "HOLD"},     {"buying", "HOLD"}};
    for (const auto& [text, word] : words) {
        EXPECT_EQ(IQ_MP_NormalizeDecision(text), word) << text;
    }
}

// The summary is read on the console's thread while the worker replaces the last result: every summary is one
// of the two whole results, never a mixture.
TEST_F(MultiPersonaTest, SummaryNeverMixesTwoResults) {
    KT_TradeLogConfigure(KT_TradeLogSettings{});
    // The two votes differ in decision, confidence and agreement (3 of 5 is 60%, 4 of 4 is 100%),
    // so a mixture of them fits neither accepted combination.
    const std::string buy = R"({"recommendation":"BUY","confidence":80,"votes":{"buy":3,"sell":2,"hold":0}})";
    const std::string sell = R"({"recommendation":"SELL","confidence":30,"votes":{"buy":0,"sell":4,"hold":0}})";
    CannedAnswer() = buy;
    IQ_MP_Result r;
    // A result must exist before the reader starts, or the "no analysis yet" summary would be
    // counted as a mixture.
    ASSERT_EQ(IQ_MP_RunAnalysis("XBT/USD", "1h", "", r), 1);
    const std::set<std::string> whole = {"BUY @  80% (Judge Mode)", "SELL @  30% (Judge Mode)"};
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const IQ_MP_LastResultRec last = IQ_MP_LastResult();
            const bool consistent = (last.decision == "BUY     " && last.confidence == 80 && last.agreement == 60) ||
                                    (last.decision == "SELL    " && last.confidence == 30 && last.agreement == 100);
            // The record and the summary are read by separate calls and may come from different
            // runs, so each is checked on its own and not against the other.
            if (!consistent || whole.count(IQ_MP_LastSummary()) == 0) {
                ++mixed;
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Begins with the sell vote because the buy vote is already in place, so each run replaces
        // the result with the other one. The recorder's state is touched by this thread alone.
        CannedAnswer() = i % 2 == 0 ? sell : buy;
        IQ_MP_RunAnalysis("XBT/USD", "1h", "", r);
    }
    // The reader loops until it sees this flag, so it has to be set before the join.
    stop = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
}
