// The AnythingLLM module's settings, logger, URL joining, temperature text, key choice and gate.
#include <algorithm>
#include <functional>
#include <thread>

#include "ai/providers/anythingllm_client.h"
#include "ai/providers/anythingllm_internal.h"
#include "anythingllm_fixture.h"

namespace {

// Checks the module's settings, its log, and the helpers that join URLs, format temperatures and
// choose a key. The fixture installs this fixed clock before AIN_Initialize, so whole log lines
// can be compared literally, time stamp included. Most tests set a value, read it back through the
// getter and then look at the last error code. Two tests start further threads to show that image
// options and call state are kept per thread.
AIClockStamp FixedClock() {
    return AIClockStamp{2026, 5, 14, 9, 30, 12};
}

class AinSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        fakepeer::InitJson();
        INT_AI_SetClockSource(&FixedClock);
        AIN_Initialize();
    }
    // Takes the fixed clock out again, so that later tests in the same program are not stamped
    // with it.
    void TearDown() override { INT_AI_SetClockSource(nullptr); }
};

// Rejected values fall back to the default and not to the value before: "2.5" follows a stored
// "1.5" and still yields "0.7". An empty temperature gives the same default but counts as no
// error. The lower bound for max tokens is 10, so 9 becomes 4096 and 10 is kept.
TEST_F(AinSettings, SettersNormaliseAndReportAsDocumented) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<std::string()> get;
        std::string expected;
        int32_t code;
    };
    const Case cases[] = {
        {"base url with two slashes", [] { AIN_SetBaseURL(" http://h:1/api// "); }, AIN_GetBaseURL, "http://h:1/api",
         0},
        {"blank base url", [] { AIN_SetBaseURL("   "); }, AIN_GetBaseURL, "http://localhost:3001", 0},
        {"max tokens 9", [] { AIN_SetMaxTokens(9); }, [] { return std::to_string(AIN_GetMaxTokens()); }, "4096", 0},
        {"max tokens 10", [] { AIN_SetMaxTokens(10); }, [] { return std::to_string(AIN_GetMaxTokens()); }, "10", 0},
        {"temperature 1,5", [] { AIN_SetTemperature(" 1,5 "); }, AIN_GetTemperature, "1.5", 0},
        {"temperature 2.5", [] { AIN_SetTemperature("2.5"); }, AIN_GetTemperature, "0.7", 900},
        {"temperature word", [] { AIN_SetTemperature("warm"); }, AIN_GetTemperature, "0.7", 900},
        {"temperature empty", [] { AIN_SetTemperature(""); }, AIN_GetTemperature, "0.7", 0},
        {"format JSON", [] { AIN_SetResponseFormat(" JSON "); }, AIN_GetResponseFormat, "json", 0},
        {"format xml", [] { AIN_SetResponseFormat("xml"); }, AIN_GetResponseFormat, "text", 0},
        {"clipboard 5", [] { AIN_SetCopyToClipboard(5); }, [] { return std::to_string(AIN_GetCopyToClipboard()); }, "1",
         0},
        {"model kept empty", [] { AIN_SetModel("  "); }, AIN_GetModel, "", 0},
        {"key trimmed", [] { AIN_SetAPI_Key(" k1 "); }, AIN_GetAPI_Key, "k1", 0},
        {"image size blank", [] { AIN_SetImageSize(" "); }, AIN_GetImageSize, "1024x1024", 0},
        {"image format B64_JSON", [] { AIN_SetImageResponseFormat(" B64_JSON "); }, AIN_GetImageResponseFormat,
         "b64_json", 0},
        {"image format png", [] { AIN_SetImageResponseFormat("png"); }, AIN_GetImageResponseFormat, "url", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the code left by the row before; without this a 900 could be mistaken for the
        // result of the next setter.
        AIN_ClearCallState(1);
        c.set();
        EXPECT_EQ(c.get(), c.expected);
        EXPECT_EQ(AIN_GetLastErrorCode(), c.code);
    }
    AIN_SetTemperature("2.5");
    // The stamp puts the month first: 2026, 5, 14 is written as 05-14-2026.
    EXPECT_EQ(AIN_GetLastError(),
              L"[05-14-2026 09:30:12] [AIN:AIN_SetTemperature] Error (900): Value out of range (0.0-2.0). Using "
              L"default.");
    AIN_SetTemperature("warm");
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Value not numeric. Using default."));
}

TEST_F(AinSettings, ImageOptionsBelongToTheThreadThatSetsThem) {
    AIN_SetImageSize("512x512");
    AIN_SetImageResponseFormat("b64_json");
    std::string otherSize, otherFormat;
    // Joined at once, so both strings are complete before the checks below read them.
    std::thread([&] {
        otherSize = AIN_GetImageSize();
        otherFormat = AIN_GetImageResponseFormat();
    }).join();
    EXPECT_EQ(otherSize, "1024x1024");
    EXPECT_EQ(otherFormat, "url");
    EXPECT_EQ(AIN_GetImageSize(), "512x512");
}

// Two limits apply. The line limit drops the oldest line when the 101st arrives; the size limit
// cuts the text to its last 8192 characters once it exceeds 16384.
TEST_F(AinSettings, LogKeepsAtMostOneHundredLinesThenTheLastCharacters) {
    for (int i = 1; i <= 101; ++i) {
        INT_AIN_Log("F", "line " + std::to_string(i), 900);
    }
    const std::string log = AIN_GetLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 99);  // 100 lines
    EXPECT_EQ(log.find("line 1\r\n"), std::string::npos);
    EXPECT_NE(log.find("Error (900): line 2\r\n"), std::string::npos);

    AIN_ClearCallState(1);
    bool cut = false;
    for (int i = 0; i < 20 && !cut; ++i) {
        const std::string before = AIN_GetLog();
        // A line is 1043 characters long, 43 of them prefix, and a line break adds 2. Fifteen
        // lines make 15673 characters and still fit; the sixteenth brings 16718 and triggers the
        // cut. Each line has its own letter, so a cut at the wrong place shows up.
        INT_AIN_Log("F", std::string(1000, static_cast<char>('a' + i)), 900);
        const std::string whole =
            before + "\r\n[05-14-2026 09:30:12] [AIN:F] Error (900): " + std::string(1000, static_cast<char>('a' + i));
        if (whole.size() > 16384) {
            cut = true;
            EXPECT_EQ(AIN_GetLog(), whole.substr(whole.size() - 8192));
        }
    }
    EXPECT_TRUE(cut);

    // Code 0 writes "OK." in place of the given text and resets the last error code.
    INT_AIN_Log("F", "ignored", 0);
    EXPECT_EQ(AIN_GetLastErrorCode(), 0);
    EXPECT_EQ(AIN_GetLastError(), L"[05-14-2026 09:30:12] [AIN:F]: OK.");
}

TEST_F(AinSettings, CallStateBelongsToEachThread) {
    int32_t codeA = -1, codeB = -1;
    std::wstring fresh = L"x";
    std::thread a([&] {
        AIN_CallAPI("PATCH", "http://127.0.0.1:9/", "", "k");
        codeA = AIN_GetLastErrorCode();
    });
    std::thread b([&] {
        // Read before this thread makes a call of its own, so an error raised in the other thread
        // or the main one would be visible here.
        fresh = AIN_GetLastError();
        AIN_CallAPI("GET", "  ", "", "k");
        codeB = AIN_GetLastErrorCode();
    });
    a.join();
    b.join();
    EXPECT_EQ(codeA, 900);
    EXPECT_EQ(codeB, 902);
    EXPECT_EQ(fresh, L"");
    EXPECT_EQ(AIN_GetLastErrorCode(), 0);
}

TEST_F(AinSettings, EndpointUrlJoinsBaseAndPathOnce) {
    struct Case {
        const char* base;
        const char* override;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"http://h/v1", "", "/v1/embeddings", "http://h/v1/embeddings"},
        {"", "", "/v1/embeddings", "http://localhost:3001/v1/embeddings"},
        {"http://h", " http://x/api/v1/ ", "/v1/chat/completions", "http://x/api/v1/chat/completions"},
        {"http://h/V1", "", "/v1/x", "http://h/V1/v1/x"},  // the version test is case-sensitive
        {"http://h", "", "//a", "http://h/a"},
        {"http://h", "", "  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " | " + c.override + " | " + c.path);
        AIN_SetBaseURL(c.base);
        EXPECT_EQ(INT_AIN_BuildEndpointURL(c.override, c.path), c.expected);
    }
}

// 0.7f is really about 0.699999988, hence the eight digits. Whole numbers keep a ".0". A value
// outside 0 to 2 gives way to the module's setting, which is 0.7 at first and 1.2 after the setter
// call.
TEST_F(AinSettings, TemperatureTextComesFromTheSinglePrecisionValue) {
    EXPECT_EQ(INT_AIN_FormatTemperature(0.7f), "0.69999999");
    EXPECT_EQ(INT_AIN_FormatTemperature(1.5f), "1.5");
    EXPECT_EQ(INT_AIN_FormatTemperature(0.0f), "0.0");
    EXPECT_EQ(INT_AIN_FormatTemperature(2.0f), "2.0");
    EXPECT_EQ(INT_AIN_FormatTemperature(3.0f), "0.7");
    AIN_SetTemperature("1.2");
    EXPECT_EQ(INT_AIN_FormatTemperature(-1.0f), "1.2");
}

// A missing key is reported only through the message argument; the last error code stays 0, so
// raising the error is left to the caller.
TEST_F(AinSettings, KeyArgumentWinsOverTheModuleKey) {
    std::wstring message;
    AIN_SetAPI_Key("module");
    EXPECT_EQ(INT_AIN_ResolveAPIKey(" arg ", message), "arg");
    EXPECT_EQ(INT_AIN_ResolveAPIKey("  ", message), "module");
    EXPECT_EQ(message, L"");
    AIN_SetAPI_Key("");
    EXPECT_EQ(INT_AIN_ResolveAPIKey("", message), "");
    EXPECT_EQ(message, L"API key not provided and global key not set.");
    EXPECT_EQ(AIN_GetLastErrorCode(), 0);
}

TEST_F(AinSettings, InitializeRestoresDefaultsAndEmptiesTheThreadsResults) {
    AIN_SetBaseURL("http://elsewhere");
    AIN_SetTemperature("1.9");
    INT_AIN_State().content = L"old";
    INT_AIN_Log("F", "x", 905);
    AIN_Initialize();
    EXPECT_EQ(AIN_GetBaseURL(), "http://localhost:3001");
    EXPECT_EQ(AIN_GetTemperature(), "0.7");
    EXPECT_EQ(AIN_GetMaxTokens(), 4096u);
    EXPECT_EQ(AIN_GetContent(), L"");
    // -1 stands for an unknown total, which keeps it apart from a real count of 0.
    EXPECT_EQ(AIN_GetTotalTokens(), -1);
    EXPECT_EQ(AIN_GetLog(), "");
    EXPECT_EQ(AIN_GetLastErrorCode(), 0);
}

}  // namespace
