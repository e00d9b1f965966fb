// The OpenRouter module's logger and call state, and the checks of its setters.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ai/providers/openrouter_client.h"
#include "tests/ai/providers/openrouter/openrouter_fixture.h"

namespace {

using aiofix::Contains;

// Checks the module's reporting and its setters without the fake service. The AioFrame tests write
// reports directly through INT_AIO_Log and read back the last error, its code and the log; they
// install this fixed clock so that whole lines, stamp included, can be compared. The AioSettings
// tests call a setter and read the value back through its getter. Setters report through the same
// call state, so the table tests clear it before each case.
AIClockStamp FixedClock() {
    return AIClockStamp{2026, 5, 14, 9, 30, 12};
}

class AioFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        aiofix::InitJson();
        AIO_Initialize();
        INT_AI_SetClockSource(FixedClock);
    }
    // The clock source outlives the test, so it is taken out again; later tests would otherwise be
    // stamped with the fixed time.
    void TearDown() override { INT_AI_SetClockSource(nullptr); }
};

TEST_F(AioFrame, ReportLineCarriesStampFunctionCodeAndText) {
    INT_AIO_Log("AIO_CallAPI", "API key not set.", kAioErrNoKey);
    EXPECT_EQ(AIO_GetLastErrorCode(), 701);
    EXPECT_EQ(AIO_GetLastError(), L"[05-14-2026 09:30:12] [AIO:AIO_CallAPI] Error (701): API key not set.");

    // With code 0 the given text is dropped and the line ends in OK, without the Error part.
    INT_AIO_Log("AIO_SaveKeyToFile", "ignored text", 0);
    EXPECT_EQ(AIO_GetLastErrorCode(), 0);
    EXPECT_EQ(AIO_GetLastError(), L"[05-14-2026 09:30:12] [AIO:AIO_SaveKeyToFile]: OK.");
    // Lines are joined by a line break, with none after the last one.
    EXPECT_EQ(AIO_GetLog(),
              "[05-14-2026 09:30:12] [AIO:AIO_CallAPI] Error (701): API key not set.\r\n"
              "[05-14-2026 09:30:12] [AIO:AIO_SaveKeyToFile]: OK.");

    AIO_ClearCallState(0);
    EXPECT_EQ(AIO_GetLastError(), L"");
    EXPECT_FALSE(AIO_GetLog().empty()) << "clearing with 0 keeps the log";
    AIO_ClearCallState(1);
    EXPECT_EQ(AIO_GetLog(), "");
}

TEST_F(AioFrame, LogKeepsTheNewestHundredLines) {
    // One line more than the log holds. The lines are under 50 characters each, so 100 of them
    // stay far below the 8192 characters of the next test and only the line count matters.
    for (int i = 1; i <= 101; ++i) {
        INT_AIO_Log("F" + std::to_string(i), "m", 700);
    }
    const std::string log = AIO_GetLog();
    // Starts at 1 because the last line has no line break after it.
    size_t lines = 1;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 100u);
    // The closing bracket matters: without it the search would also match F10 and F100.
    EXPECT_FALSE(Contains(log, "[AIO:F1]")) << "the oldest line goes";
    EXPECT_TRUE(Contains(log, "[AIO:F2]"));
    EXPECT_TRUE(Contains(log, "[AIO:F101]"));
}

TEST_F(AioFrame, LongLogKeepsItsLast8192Characters) {
    // With stamp, name and code the line has 10043 characters, and it must still be held whole at
    // this point.
    INT_AIO_Log("A", std::string(10000, 'a'), 700);
    const std::string before = AIO_GetLog();
    INT_AIO_Log("B", std::string(7000, 'b'), 700);
    // The untrimmed text is rebuilt from the log before the second report, the separator and that
    // report: 10043 + 2 + 7043 = 17088 characters.
    const std::string expected = (before + "\r\n" + plain::Utf8(AIO_GetLastError()));
    // Makes sure that the text is long enough to be cut. A log of 10043 characters was left alone,
    // so passing 8192 is not by itself enough.
    ASSERT_GT(expected.size(), 16384u);
    // The cut goes by characters and not by lines: 8896 are dropped from the front, which leaves
    // the tail of the first line at the start of the log.
    EXPECT_EQ(AIO_GetLog(), expected.substr(expected.size() - 8192));
}

TEST_F(AioFrame, EachThreadSeesOnlyItsOwnOutcome) {
    // Starts as a text that no report would give, so the empty result must come from the new
    // thread.
    std::wstring fresh = L"unset";
    int32_t codeA = -1;
    int32_t codeB = -1;
    std::thread([&] { fresh = AIO_GetLastError(); }).join();
    EXPECT_EQ(fresh, L"");
    // Both threads report at the same time with different codes, 200 times each. If the outcome
    // were shared, one could read the other's code at the end.
    std::thread a([&] {
        for (int i = 0; i < 200; ++i) {
            INT_AIO_Log("AIO_CallAPI", "x", 704);
        }
        codeA = AIO_GetLastErrorCode();
    });
    std::thread b([&] {
        for (int i = 0; i < 200; ++i) {
            INT_AIO_Log("AIO_CallAPI", "", 0);
        }
        codeB = AIO_GetLastErrorCode();
    });
    // Both joins must come before the codes are read: they order the writes before the reads, and
    // the threads use locals of this test by reference.
    a.join();
    b.join();
    EXPECT_EQ(codeA, 704);
    EXPECT_EQ(codeB, 0);
}

// The clock is not fixed here, so these tests look for a part of the report and not for the whole
// line.
class AioSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        aiofix::InitJson();
        AIO_Initialize();
    }
};

TEST_F(AioSettings, InitializeRestoresDefaultsAndClearsTheKeyAndLog) {
    // Each value set here differs from its default, so the checks after the second AIO_Initialize
    // cannot pass by accident. The 20 retries also leave a report, which the reset has to clear.
    AIO_SetAPI_Key(" k-12345 ");
    EXPECT_EQ(AIO_GetAPI_Key(), "k-12345");
    AIO_SetModel("meta/llama");
    AIO_SetParallelToolCalls(0);
    AIO_SetRetries(20);
    AIO_Initialize();
    EXPECT_EQ(AIO_GetAPI_Key(), "");
    EXPECT_EQ(AIO_GetModel(), "openai/gpt-4o");
    EXPECT_EQ(AIO_GetRetries(), 1);
    EXPECT_EQ(AIO_GetParallelToolCalls(), 1);
    EXPECT_EQ(AIO_GetMaxTokens(), 4096u);
    EXPECT_EQ(AIO_GetImageSize(), "1024x1024");
    EXPECT_EQ(AIO_GetImageQuality(), "standard");
    EXPECT_EQ(AIO_GetImageResponseFormat(), "url");
    EXPECT_EQ(AIO_GetChatEndpoint(), std::string(kAioDefaultBaseUrl) + "/chat/completions");
    EXPECT_EQ(AIO_GetModelsEndpoint(), std::string(kAioDefaultBaseUrl) + "/models");
    // -1 stands for no count yet, which keeps it apart from a real count of zero.
    EXPECT_EQ(AIO_GetLastTotalTokens(), -1);
    EXPECT_EQ(AIO_GetLastErrorCode(), 0);
    EXPECT_EQ(AIO_GetLog(), "");
}

TEST_F(AioSettings, SamplingValuesAreCheckedAndStoredAsNormalisedText) {
    struct Case {
        void (*set)(const std::string&);
        std::string (*get)();
        const char* input;
        const char* stored;
        const char* report;  // nullptr: no report
    };
    // A decimal comma is read as a point and inner blanks are dropped, so "- 2" is stored as -2.
    // The ends of a range are tested too: min_p refuses 0 but takes 1, while top_a only has to be
    // above 0 and takes 50. Blank input clears the value without a report.
    const Case cases[] = {
        {AIO_SetTemperature, AIO_GetTemperature, " 0,7 ", "0.7", nullptr},
        {AIO_SetTemperature, AIO_GetTemperature, "1,5", "1.5", nullptr},
        {AIO_SetTemperature, AIO_GetTemperature, "2,5", "", "Value out of range (0.0-2.0). Using default."},
        {AIO_SetTemperature, AIO_GetTemperature, "warm", "", "Value is not numeric. Using default."},
        {AIO_SetTemperature, AIO_GetTemperature, "-", "", "Value is not numeric. Using default."},
        {AIO_SetTemperature, AIO_GetTemperature, "   ", "", nullptr},
        // single precision: 2.0000001 rounds to 2 and passes; the repetition penalty compares in double
        {AIO_SetTemperature, AIO_GetTemperature, "2.0000001", "2.0000001", nullptr},
        {AIO_SetRepetitionPenalty, AIO_GetRepetitionPenalty, "2.0000001", "",
         "Value out of range (0.0-2.0). Using default."},
        {AIO_SetRepetitionPenalty, AIO_GetRepetitionPenalty, "2", "2", nullptr},
        {AIO_SetTopP, AIO_GetTopP, "1.5", "", "Value out of range (0.0-1.0). Using default."},
        {AIO_SetMinP, AIO_GetMinP, "0", "", "Value out of range (>0.0-1.0). Using default."},
        {AIO_SetMinP, AIO_GetMinP, "1", "1", nullptr},
        {AIO_SetTopA, AIO_GetTopA, "0.0", "", "Value must be greater than 0.0. Using default."},
        {AIO_SetTopA, AIO_GetTopA, "50", "50", nullptr},
        {AIO_SetPresencePenalty, AIO_GetPresencePenalty, "- 2", "-2", nullptr},
        {AIO_SetFrequencyPenalty, AIO_GetFrequencyPenalty, "-2.5", "", "Value out of range (-2.0-2.0). Using default."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        AIO_ClearCallState(0);
        c.set("0.5");  // a value that each setter accepts, so that a refusal visibly clears it
        c.set(c.input);
        EXPECT_EQ(c.get(), c.stored);
        if (c.report == nullptr) {
            EXPECT_EQ(AIO_GetLastErrorCode(), 0);
        } else {
            EXPECT_EQ(AIO_GetLastErrorCode(), 700);
            // The leading "): " ties the text to the end of the error code, so the message must
            // start with it.
            EXPECT_TRUE(Contains(AIO_GetLastError(), plain::Wide(std::string("): ") + c.report)))
                << plain::Utf8(AIO_GetLastError());
        }
    }
}

TEST_F(AioSettings, JsonSettingsKeepOnlyTheRequiredRootType) {
    struct Case {
        void (*set)(const std::string&);
        std::string (*get)();
        const char* input;
        const char* stored;
        const char* report;
    };
    // The order of the rows matters for tool choice: [1] follows an accepted object, so the empty
    // result shows that a refusal clears the old value. Accepted JSON is stored without blanks,
    // and the words auto and none in lower case.
    const Case cases[] = {
        {AIO_SetProvider, AIO_GetProvider, " { \"order\" : [ \"a\", \"b\" ] } ", "{\"order\":[\"a\",\"b\"]}", nullptr},
        {AIO_SetToolChoice, AIO_GetToolChoice, " AUTO ", "auto", nullptr},
        {AIO_SetToolChoice, AIO_GetToolChoice, "None", "none", nullptr},
        {AIO_SetToolChoice, AIO_GetToolChoice, "{\"type\":\"function\"}", "{\"type\":\"function\"}", nullptr},
        {AIO_SetToolChoice, AIO_GetToolChoice, "[1]", "", "Unexpected JSON root type. Expected object."},
        {AIO_SetMessages, AIO_GetMessages, "{\"role\":\"user\"}", "", "Unexpected JSON root type. Expected array."},
        {AIO_SetTools, AIO_GetTools, "[{\"type\":", "", "Invalid JSON fragment. "},
        {AIO_SetModalities, AIO_GetModalities, "", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        AIO_ClearCallState(0);
        c.set(c.input);
        EXPECT_EQ(c.get(), c.stored);
        if (c.report == nullptr) {
            EXPECT_EQ(AIO_GetLastErrorCode(), 0);
        } else {
            EXPECT_EQ(AIO_GetLastErrorCode(), 700);
            // The match covers only the start of the message, since more may follow, as after
            // "Invalid JSON fragment. ".
            EXPECT_TRUE(Contains(AIO_GetLastError(), plain::Wide(std::string("): ") + c.report)))
                << plain::Utf8(AIO_GetLastError());
        }
    }
}

TEST_F(AioSettings, TextAndCountSetters) {
    AIO_SetModel("   ");
    EXPECT_EQ(AIO_GetModel(), "openai/gpt-4o");
    // Outer blanks go first and then both trailing slashes. Empty text, as below, brings back the
    // default address.
    AIO_SetChatEndpoint(" http://127.0.0.1:9/api/v1/chat/completions// ");
    EXPECT_EQ(AIO_GetChatEndpoint(), "http://127.0.0.1:9/api/v1/chat/completions");
    AIO_SetChatEndpoint("");
    EXPECT_EQ(AIO_GetChatEndpoint(), std::string(kAioDefaultBaseUrl) + "/chat/completions");
    AIO_SetBaseURL("http://h/x/");
    EXPECT_EQ(AIO_GetBaseURL(), "http://h/x");
    EXPECT_EQ(AIO_GetEmbeddingsEndpoint(), std::string(kAioDefaultBaseUrl) + "/embeddings")
        << "the endpoints do not follow the base URL";

    // The blank item is dropped but still uses up one of the four places: a, blank, b and c fill
    // them, so d is left out.
    AIO_SetStop(" a, ,b,c,d");
    EXPECT_EQ(AIO_GetStop(), "a,b,c");
    AIO_SetStop("w1,w2,w3,w4,w5,w6,w7,w8");
    EXPECT_EQ(AIO_GetStop(), "w1,w2,w3,w4");

    // Zero tokens, a negative top_k and a flag other than 0 or 1 are replaced silently, which the
    // code of 0 below confirms.
    AIO_SetMaxTokens(0);
    EXPECT_EQ(AIO_GetMaxTokens(), 4096u);
    AIO_SetTopK(-3);
    EXPECT_EQ(AIO_GetTopK(), 0);
    AIO_SetLogprobs(2);
    EXPECT_EQ(AIO_GetLogprobs(), 0);
    AIO_SetStructuredOutputs(1);
    EXPECT_EQ(AIO_GetStructuredOutputs(), 1);
    EXPECT_EQ(AIO_GetLastErrorCode(), 0);

    AIO_SetVerbosity(" HIGH ");
    EXPECT_EQ(AIO_GetVerbosity(), "high");
    // A refused word clears the setting; the earlier "high" does not survive.
    AIO_SetVerbosity("loud");
    EXPECT_EQ(AIO_GetVerbosity(), "");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): Invalid value. Use: low, medium, high, max."));

    // Two characters over the limit. The shortened text is stored and yet error 700 is reported,
    // so a report does not always mean that the value was refused.
    AIO_SetSessionId(std::string(130, 's'));
    EXPECT_EQ(AIO_GetSessionId(), std::string(128, 's'));
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): Session ID truncated to 128 chars."));

    // Any report of 712 aside, the flag is stored, and as 1 rather than 5.
    AIO_SetStream(5);
    EXPECT_EQ(AIO_GetStream(), 1);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (712): Streaming is currently unsupported in this AIO library."));
}

TEST_F(AioSettings, RetriesAreClamped) {
    struct Case {
        int32_t given;
        int32_t stored;
        int32_t code;
        const wchar_t* report;
    };
    // -1 asks for the default of 1 and is silent, while other negatives such as -5 give the same
    // value with a report. 0 is a valid choice, and 10 is the highest value kept without a report.
    const Case cases[] = {{-1, 1, 0, nullptr},
                          {-5, 1, 700, L"Invalid retry count. Using default."},
                          {11, 10, 700, L"Retry count > 10 clamped to 10."},
                          {0, 0, 0, nullptr},
                          {10, 10, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AIO_ClearCallState(0);
        AIO_SetRetries(c.given);
        EXPECT_EQ(AIO_GetRetries(), c.stored);
        EXPECT_EQ(AIO_GetLastErrorCode(), c.code);
        if (c.report != nullptr) {
            EXPECT_TRUE(Contains(AIO_GetLastError(), c.report));
        }
    }
}

TEST_F(AioSettings, ImageSettingsAreNormalised) {
    const struct {
        const char* given;
        const char* size;
    } sizes[] = {{"1280", "1024x1792"},        {"1500x800", "1792x1024"}, {"0x0", "1024x1024"},
                 {"1024", "1024x1024"},        {"1407", "1024x1792"},     {"1408", "1792x1024"},
                 {" 1792X1024 ", "1792x1024"}, {"big", "1024x1024"},      {"", "1024x1024"}};
    // A single number picks one of the three sizes. 1408 is halfway between 1024 and 1792 and is
    // where the result changes: 1407 gives 1024x1792 and 1408 gives 1792x1024. Text without a
    // usable number falls back to 1024x1024.
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.given);
        AIO_SetImageSize(c.given);
        EXPECT_EQ(AIO_GetImageSize(), c.size);
    }
    AIO_SetImageQuality(" HD ");
    EXPECT_EQ(AIO_GetImageQuality(), "hd");
    // An unknown word brings back the default and does not keep the "hd" set just before; the
    // response format below behaves the same way.
    AIO_SetImageQuality("ultra");
    EXPECT_EQ(AIO_GetImageQuality(), "standard");
    AIO_SetImageResponseFormat("B64_JSON");
    EXPECT_EQ(AIO_GetImageResponseFormat(), "b64_json");
    AIO_SetImageResponseFormat("png");
    EXPECT_EQ(AIO_GetImageResponseFormat(), "url");
}

}  // namespace
