// The OpenAI module's logger, log caps, call-state reset and per-thread isolation.
#include <thread>

#include "openai_fixture.h"

namespace {

// Checks the text INT_AIU_Log produces, the two caps on the collected log, and what a reset or an
// initialise clears. The fixture installs this fixed clock, so whole log lines can be compared as
// literals. A log call sets the last code and last error and also adds a line to the log, and the
// getters read that state back. The state belongs to the calling thread, so the fixture clears it
// with switch 1 before and after a test.
AIClockStamp FixedClock() {
    return AIClockStamp{2026, 3, 7, 14, 5, 9};
}

class AiuFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        INT_AI_SetClockSource(&FixedClock);
        INT_AIU_ResetCallState(1);
    }
    void TearDown() override {
        // The clock source is not part of the call state, so the reset below would leave the fixed
        // date in place for later tests.
        INT_AI_SetClockSource(nullptr);
        INT_AIU_ResetCallState(1);
    }
    static size_t Breaks(const std::string& log) {
        size_t n = 0;
        // The search resumes two characters on, past the pair just found. A log of n lines has n -
        // 1 breaks, because the newest line has none after it.
        for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2)) {
            ++n;
        }
        return n;
    }
};

TEST_F(AiuFrame, LogLineFormatForErrorAndOk) {
    INT_AIU_Log("AIU_CallOpenAIChat", "API key not set.", 101);
    EXPECT_EQ(AIU_GetLastErrorCode(), 101);
    EXPECT_EQ(AIU_GetLastError(), L"[03-07-2026 14:05:09] [AIU:AIU_CallOpenAIChat] Error (101): API key not set.");

    INT_AIU_Log("F", "ignored", 0);
    EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    EXPECT_EQ(AIU_GetLastError(), L"[03-07-2026 14:05:09] [AIU:F]: OK.");
    EXPECT_EQ(AIU_GetLog(),
              "[03-07-2026 14:05:09] [AIU:AIU_CallOpenAIChat] Error (101): API key not set.\r\n"
              "[03-07-2026 14:05:09] [AIU:F]: OK.");

    INT_AIU_Log("F", "negative", -3);
    EXPECT_TRUE(aiufix::Contains(AIU_GetLastError(), L"Error (-3): negative"));
}

TEST_F(AiuFrame, TrailingBlanksStayInLastErrorButNotInLog) {
    INT_AIU_Log("F", "spaced   ", 100);
    EXPECT_EQ(AIU_GetLastError().substr(AIU_GetLastError().size() - 9), L"spaced   ");
    EXPECT_EQ(AIU_GetLog().substr(AIU_GetLog().size() - 6), "spaced");
}

TEST_F(AiuFrame, LogKeepsTheNewestFiftyLines) {
    for (int i = 1; i <= 51; ++i) {
        INT_AIU_Log("F", "line " + std::to_string(i), 100);
    }
    // 51 lines hold 50 breaks: kept whole.
    EXPECT_EQ(Breaks(AIU_GetLog()), 50u);
    EXPECT_TRUE(aiufix::Contains(AIU_GetLog(), "line 1\r\n"));

    INT_AIU_Log("F", "line 52", 100);  // the 51st break
    const std::string log = AIU_GetLog();
    EXPECT_EQ(Breaks(log), 49u);
    EXPECT_EQ(log.find("[03-07-2026 14:05:09] [AIU:F] Error (100): line 3\r\n"), 0u) << log.substr(0, 80);
    EXPECT_EQ(log.substr(log.size() - 7), "line 52");
}

TEST_F(AiuFrame, LongLogIsCutToItsLastCharacters) {
    const std::string prefix = "[03-07-2026 14:05:09] [AIU:F] Error (100): ";
    // The prefix has 43 characters, so 16,341 letters bring the line to exactly 16,384.
    INT_AIU_Log("F", std::string(16384 - prefix.size(), 'a'), 100);
    EXPECT_EQ(AIU_GetLog().size(), 16384u);  // exactly the limit: kept

    INT_AIU_ResetCallState(1);
    // 16,341 letters, the Z and the prefix make 16,385, one over the limit. The cut then goes down
    // to 8,192, not back to 16,384, and the Z shows that the tail survives.
    INT_AIU_Log("F", std::string(16385 - prefix.size() - 1, 'b') + "Z", 100);
    ASSERT_EQ(AIU_GetLog().size(), 8192u);
    EXPECT_EQ(AIU_GetLog().back(), 'Z');
}

TEST_F(AiuFrame, ResetClearsTheLogOnlyForSwitchOne) {
    for (uint8_t sw : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
        INT_AIU_Log("F", "kept", 104);
        INT_AIU_ResetCallState(sw);
        EXPECT_EQ(AIU_GetLastErrorCode(), 0);
        EXPECT_TRUE(AIU_GetLastError().empty());
        EXPECT_TRUE(aiufix::Contains(AIU_GetLog(), "kept")) << int(sw);
    }
    INT_AIU_ResetCallState(1);
    EXPECT_TRUE(AIU_GetLog().empty());
}

TEST_F(AiuFrame, CallStateIsPerThread) {
    INT_AIU_Log("F", "main thread", 105);
    // Start values that differ from a fresh thread's state, so the checks below fail if the
    // thread's reads did not happen.
    int32_t otherCode = -1;
    std::wstring otherText = L"x";
    int32_t otherTokens = 7;
    std::thread t([&] {
        otherCode = AIU_GetLastErrorCode();
        otherText = AIU_GetLastError();
        otherTokens = AIU_GetLastTotalTokens();
        INT_AIU_Log("F", "other thread", 106);
    });
    t.join();
    EXPECT_EQ(otherCode, 0);
    EXPECT_TRUE(otherText.empty());
    EXPECT_EQ(otherTokens, 0);
    EXPECT_EQ(AIU_GetLastErrorCode(), 105);
}

TEST_F(AiuFrame, InitializeResetsOptionsAndResultsButKeepsTheKeyAndSwitches) {
    aiufix::InitJson();
    AIU_SetAPI_Key("  sk-keep  ");
    AIU_SetTemperature("0.5");
    AIU_SetResponseFormat("json_object");
    AIU_SetStream(1);
    AIU_SetSeed(9);
    AIU_SetModel("custom-model");
    AIU_SetServiceFlags(1, 0, 0, 0);
    AnalyzeOpenAIChatResponse(L"{\"choices\":[{\"message\":{\"content\":\"a b\"}}]}", 0);
    ASSERT_EQ(AIU_GetLastContent(), L"a b");
    INT_AIU_Log("F", "old", 100);

    AIU_Initialize();
    EXPECT_EQ(AIU_GetAPI_Key(), "sk-keep");
    EXPECT_EQ(AIU_GetTemperature(), "");
    EXPECT_EQ(AIU_GetResponseFormat(), "text");
    EXPECT_EQ(AIU_GetStream(), 0);
    EXPECT_EQ(AIU_GetSeed(), 0);
    EXPECT_EQ(AIU_GetModel(), "gpt-4.1-nano");
    EXPECT_FALSE(AIU_IsServiceEnabled("chat"));  // the user's switches outlive a reset
    // AIU_Initialize leaves the switches as they are, so they are turned on here for the tests
    // that follow.
    AIU_SetServiceFlags(1, 1, 1, 1);
    EXPECT_EQ(AIU_GetLastContent(), L"");
    EXPECT_EQ(AIU_GetLastTotalTokens(), -1);
    EXPECT_EQ(AIU_GetLog(), "");
    // One element to begin with, so that an empty vector proves the getter cleared it.
    std::vector<long double> values{1.0L};
    EXPECT_EQ(AIU_GetLastEmbedding(values), 0);
    EXPECT_TRUE(values.empty());
    AIU_SetAPI_Key("");
}

}  // namespace
