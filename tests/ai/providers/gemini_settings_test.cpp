// Settings of the Gemini client, its model URL and the three request bodies it builds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "ai/providers/gemini_payloads.h"
#include "ai/providers/gemini_settings.h"
#include "json/json.h"

namespace {

// The flag keeps the library's start to once per program, although each test's SetUp comes through
// here. It has no lock, so it must be called from the test thread only.
void InitJsonOnce() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// JSON text as the JSON library writes it back, so that two texts compare equal exactly when they hold the same
// members with the same values (arrays in order).
std::string Canon(const std::string& json) {
    // A handle of 0 or less means that the text did not parse. The marker then keeps broken JSON
    // from matching a valid text, and the text behind it shows up in the failure message.
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc <= 0) {
        return "<not JSON> " + json;
    }
    // The text has to be taken before the handle is freed, and each parsed document needs its own
    // W_JSON_FreeHandle.
    const std::wstring text = W_JSON_ToString(doc, 0, 0);
    W_JSON_FreeHandle(doc);
    return W_JSON_WStringToUtf8(text);
}

// The default safety list as it stands in a request, with its square brackets. The setting itself
// is kept without them, so SettersApplyTheirRules cuts off the first and last character, and the
// body builder adds them again.
const std::string kSafety = R"([{"threshold":"BLOCK_NONE","category":"HARM_CATEGORY_HARASSMENT"},)"
                            R"({"threshold":"BLOCK_NONE","category":"HARM_CATEGORY_HATE_SPEECH"},)"
                            R"({"threshold":"BLOCK_NONE","category":"HARM_CATEGORY_SEXUALLY_EXPLICIT"},)"
                            R"({"threshold":"BLOCK_NONE","category":"HARM_CATEGORY_DANGEROUS_CONTENT"}])";

// Resets the settings on both sides of a test. Some of them are process-wide, so a key or a token
// limit left behind would be seen by whatever test runs next.
class AigSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJsonOnce();
        AIG_Initialize();
    }
    void TearDown() override { AIG_Initialize(); }
};

// Runs each setter and reads its setting back as text, so that numbers, floats and strings fit
// into one table.
TEST_F(AigSettings, SettersApplyTheirRules) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<std::string()> get;
        std::string expected;
    };
    // std::to_string writes six decimals, so a refused value reads "-1.000000". Sending the
    // expected value through the same function avoids writing that text by hand.
    auto f = [](float v) { return std::to_string(v); };
    // A refused value does not leave the old one in place: after 2.0 was kept, 2.5 stores -1,
    // which the body builder takes as "leave out". Any nonzero number turns a switch on, so 5
    // includes the thoughts and -7 turns clipboard copying on, while a negative budget becomes 0.
    // For the candidate count only -1 turns into 0; -2 is stored as it is.
    const Case cases[] = {
        {"key trimmed", [] { AIG_SetAPI_Key("  gk-1 "); }, [] { return AIG_GetAPI_Key(); }, "gk-1"},
        {"max tokens kept", [] { AIG_SetMaxTokens(77); }, [] { return std::to_string(AIG_GetMaxTokens()); }, "77"},
        {"max tokens 0 gives default", [] { AIG_SetMaxTokens(0); }, [] { return std::to_string(AIG_GetMaxTokens()); },
         "8192"},
        {"temperature 2.0 kept", [] { AIG_SetTemperature(2.0f); }, [&] { return f(AIG_GetTemperature()); }, f(2.0f)},
        {"temperature 2.5 refused", [] { AIG_SetTemperature(2.5f); }, [&] { return f(AIG_GetTemperature()); },
         f(-1.0f)},
        {"temperature negative refused", [] { AIG_SetTemperature(-0.1f); }, [&] { return f(AIG_GetTemperature()); },
         f(-1.0f)},
        {"top_p 1.0 kept", [] { AIG_SetTopP(1.0f); }, [&] { return f(AIG_GetTopP()); }, f(1.0f)},
        {"top_p 1.01 refused", [] { AIG_SetTopP(1.01f); }, [&] { return f(AIG_GetTopP()); }, f(-1.0f)},
        {"stop trimmed", [] { AIG_SetStopSequences(" a,b "); }, [] { return AIG_GetStopSequences(); }, "a,b"},
        {"safety blank gives default", [] { AIG_SetSafetySettings("   "); }, [] { return AIG_GetSafetySettings(); },
         kSafety.substr(1, kSafety.size() - 2)},
        {"model blank gives default", [] { AIG_SetModel("  "); }, [] { return AIG_GetModel(); }, "gemini-2.5-flash"},
        {"method gets its colon", [] { AIG_SetMethod(" predict "); }, [] { return AIG_GetMethod(); }, ":predict"},
        {"method with colon kept", [] { AIG_SetMethod(":countTokens"); }, [] { return AIG_GetMethod(); },
         ":countTokens"},
        {"method blank gives default", [] { AIG_SetMethod(""); }, [] { return AIG_GetMethod(); }, ":generateContent"},
        {"format json", [] { AIG_SetResponseFormat(" JSON "); }, [] { return AIG_GetResponseMimeType(); },
         "application/json"},
        {"format json_object", [] { AIG_SetResponseFormat("json_object"); }, [] { return AIG_GetResponseMimeType(); },
         "application/json"},
        {"format other", [] { AIG_SetResponseFormat("xml"); }, [] { return AIG_GetResponseMimeType(); }, "text/plain"},
        {"thinking on, negative budget", [] { AIG_SetThinking(5, -3); },
         [] { return INT_AIG_GetThinkingInclude() + "|" + std::to_string(AIG_GetThinkingBudget()); },
         "include_thoughts|0"},
        {"thinking off, budget kept", [] { AIG_SetThinking(0, 512); },
         [] { return INT_AIG_GetThinkingInclude() + "|" + std::to_string(AIG_GetThinkingBudget()); }, "|512"},
        {"clipboard switch", [] { AIG_SetClipboardCopy(-7); }, [] { return std::to_string(AIG_GetClipboardCopy()); },
         "1"},
        {"tool choice blank gives auto", [] { AIG_SetToolChoice(" "); }, [] { return AIG_GetToolChoice(); }, "auto"},
        {"candidate count -1 gives 0", [] { AIG_SetCandidateCount(-1); },
         [] { return std::to_string(AIG_GetCandidateCount()); }, "0"},
        {"candidate count -2 kept", [] { AIG_SetCandidateCount(-2); },
         [] { return std::to_string(AIG_GetCandidateCount()); }, "-2"},
    };
    // There is no reset between cases, so they build on each other in table order. This lets a
    // "refused" case show that the value kept just before it is gone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(c.get(), c.expected);
    }
}

TEST_F(AigSettings, VersionWordsAndModelUrl) {
    const std::string host = kAigDefaultHost;
    // The URL is base, slash, model and method. The colon belongs to the stored method, so nothing
    // is put between the last two.
    EXPECT_EQ(INT_AIG_BuildModelURL(), host + "/v1/models/gemini-2.5-flash:generateContent");
    struct Case {
        const char* word;
        std::string base;
    };
    // The word is trimmed and put in lower case. "beta" is short for "v1beta", an unlisted word
    // such as "v2alpha" goes into the path as it is, and a word that is a whole URL replaces host
    // and path together.
    const Case cases[] = {
        {" V1BETA ", host + "/v1beta/models"},
        {"beta", host + "/v1beta/models"},
        {"v1", host + "/v1/models"},
        {"v2alpha", host + "/v2alpha/models"},
        {"HTTP://127.0.0.1:9/V1/Models", "http://127.0.0.1:9/v1/models"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        AIG_SetAPIVersion(c.word);
        EXPECT_EQ(AIG_GetBaseURL(), c.base);
    }
    AIG_SetBaseURL("  ");
    EXPECT_EQ(AIG_GetBaseURL(), host + "/v1/models");
    AIG_SetModel("gemini-pro");
    AIG_SetMethod("streamGenerateContent");
    EXPECT_EQ(INT_AIG_BuildModelURL(), host + "/v1/models/gemini-pro:streamGenerateContent");
}

// Per-thread settings stay with their thread; the key and the other process-wide settings are seen by all.
TEST_F(AigSettings, ThreadsKeepTheirOwnModelButShareTheKey) {
    AIG_SetAPI_Key("gk-shared");
    AIG_SetModel("gemini-pro");
    AIG_SetMaxTokens(100);
    std::string otherModel, otherKey, otherUrl;
    uint32_t otherMax = 0;
    // The thread only copies what it sees into locals, and the checks run after join, when nothing
    // else writes to them.
    std::thread t([&] {
        otherModel = AIG_GetModel();
        otherKey = AIG_GetAPI_Key();
        otherMax = AIG_GetMaxTokens();
        otherUrl = INT_AIG_BuildModelURL();
        // A write from the other thread, to show that it does not reach this thread's
        // "gemini-pro".
        AIG_SetModel("gemini-other");
    });
    t.join();
    EXPECT_EQ(otherModel, "gemini-2.5-flash");
    EXPECT_EQ(otherKey, "gk-shared");
    // The token limit is process-wide like the key, so the other thread sees 100, while its model
    // is still the default one.
    EXPECT_EQ(otherMax, 100u);
    EXPECT_EQ(otherUrl, std::string(kAigDefaultHost) + "/v1/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(AIG_GetModel(), "gemini-pro");
    // The reset clears the shared key and puts this thread's model back to the default.
    AIG_Initialize();
    EXPECT_EQ(AIG_GetAPI_Key(), "");
    EXPECT_EQ(AIG_GetModel(), "gemini-2.5-flash");
}

// Adds nothing to the fixture; it only groups the body tests under a name of their own.
class AigBody : public AigSettings {};

TEST_F(AigBody, GenerateContentBodies) {
    // What an untouched configuration sends. Temperature and topP are present with the value 0;
    // they disappear only when their setting is -1.
    const std::string defaultsConfig = R"("generationConfig":{"maxOutputTokens":8192,"temperature":0,"topP":0})";
    struct Case {
        const char* name;
        std::function<void()> set;
        std::wstring prompt;
        std::string image, mime;
        std::string expected;
    };
    const Case cases[] = {
        {"defaults, text only", [] {}, L"Hi", "", "",
         R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}],)" + defaultsConfig + R"(,"safetySettings":)" +
             kSafety + "}"},
        {"image needs both data and type", [] {}, L"Hi", "AAAA", "",
         R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}],)" + defaultsConfig + R"(,"safetySettings":)" +
             kSafety + "}"},
        {"image part and system instruction", [] { AIG_SetSystemInstruction("  Be terse.  "); }, L"What is it?",
         "iVBORw0KGgo=", "image/png",
         R"({"system_instruction":{"parts":[{"text":"Be terse."}]},"contents":[{"role":"user","parts":[)"
         R"({"text":"What is it?"},{"inline_data":{"mime_type":"image/png","data":"iVBORw0KGgo="}}]}],)" +
             defaultsConfig + R"(,"safetySettings":)" + kSafety + "}"},
        {"every option, refused temperature left out",
         [] {
             // 2.5 is above the limit of 2.0 and is stored as -1, so the expected body has no
             // temperature at all.
             AIG_SetTemperature(2.5f);
             // As a float this is about 0.69999999, yet the body must say 0.7, so the number is
             // not simply widened to a double and printed.
             AIG_SetTopP(0.7f);
             AIG_SetMaxTokens(256);
             AIG_SetResponseFormat("json");
             // The list is split at commas, each piece is trimmed and blank ones are dropped: the
             // five pieces leave END, STOP and HALT.
             AIG_SetStopSequences("END, ,STOP ,  HALT,");
             AIG_SetThinking(1, 1024);
             // A single object without brackets, which becomes a list of one in the body.
             AIG_SetSafetySettings(R"({"category":"HARM_CATEGORY_HARASSMENT","threshold":"BLOCK_LOW_AND_ABOVE"})");
         },
         L"Caf\u00e9 \"quoted\"", "", "",
         R"({"contents":[{"role":"user","parts":[{"text":"Caf\u00e9 \"quoted\""}]}],"generationConfig":{)"
         R"("maxOutputTokens":256,"topP":0.7,"responseMimeType":"application/json",)"
         R"("stopSequences":["END","STOP","HALT"],"thinking_config":{"include_thoughts":true,)"
         R"("thinking_budget_token_count":1024}},"safetySettings":[{"category":"HARM_CATEGORY_HARASSMENT",)"
         R"("threshold":"BLOCK_LOW_AND_ABOVE"}]})"},
        {"one stop word; thinking with include only",
         [] {
             // One word without a comma still has to become an array.
             AIG_SetStopSequences("END");
             // A budget of 0 is left out, and so is the include flag when it is off. With both at
             // 0 the whole thinking_config is missing, as in the default body.
             AIG_SetThinking(1, 0);
             AIG_SetTopP(-1.0f);
         },
         L"x", "", "",
         R"({"contents":[{"role":"user","parts":[{"text":"x"}]}],"generationConfig":{"maxOutputTokens":8192,)"
         R"("temperature":0,"stopSequences":["END"],"thinking_config":{"include_thoughts":true}},)"
         R"("safetySettings":)" +
             kSafety + "}"},
        {"budget only", [] { AIG_SetThinking(0, 5); }, L"x", "", "",
         R"({"contents":[{"role":"user","parts":[{"text":"x"}]}],"generationConfig":{"maxOutputTokens":8192,)"
         R"("temperature":0,"topP":0,"thinking_config":{"thinking_budget_token_count":5}},)"
         R"("safetySettings":)" +
             kSafety + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options pile up otherwise, since each case sets only the ones it is about.
        AIG_Initialize();
        c.set();
        const std::string body = AIG_CreateGoogleJSONPayload(c.prompt, c.image, c.mime);
        // Canon removes differences in spacing, and the raw body is printed on failure to show
        // what was really built.
        EXPECT_EQ(Canon(body), Canon(c.expected)) << body;
        EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    }
}

TEST_F(AigBody, BrokenSafetyTextFailsWith203) {
    // The text breaks off after the colon, so the list built from it is no valid JSON. The builder
    // then returns an empty body, which a caller has to tell from a real one.
    AIG_SetSafetySettings(R"({"category": )");
    EXPECT_EQ(AIG_CreateGoogleJSONPayload(L"Hi", "", ""), "");
    EXPECT_EQ(AIG_GetLastErrorCode(), 203);
    const std::wstring text = AIG_GetLastError();
    EXPECT_NE(text.find(L"[AIG:AIG_CreateGoogleJSONPayload] Error (203): JSON Generation Failed: "), std::wstring::npos)
        << text;
    // "Failed: " has 8 characters, so the reason starts at the found position plus 8, and a longer
    // text means that it is not empty.
    EXPECT_GT(text.size(), text.find(L"Failed: ") + 8) << "the JSON library's reason follows";
    // The next build starts clean.
    AIG_SetSafetySettings("");
    EXPECT_FALSE(AIG_CreateGoogleJSONPayload(L"Hi", "", "").empty());
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
}

TEST_F(AigBody, ImageBodies) {
    struct Case {
        const char* name;
        std::string ratio;
        int32_t count;
        std::string expected;
    };
    // The sample count is held between 1 and 4: 0 becomes 1, while 5 and 9 become 4. A blank ratio
    // turns into "1:1", and others are trimmed but not checked against a list here.
    const Case imagen[] = {
        {"count clamped up, ratio defaulted", "  ", 0,
         R"({"instances":[{"prompt":"a cat"}],"parameters":{"aspectRatio":"1:1","sampleCount":1}})"},
        {"count clamped down", " 16:9 ", 9,
         R"({"instances":[{"prompt":"a cat"}],"parameters":{"aspectRatio":"16:9","sampleCount":4}})"},
        {"count one above the top", "16:9", 5,
         R"({"instances":[{"prompt":"a cat"}],"parameters":{"aspectRatio":"16:9","sampleCount":4}})"},
        {"count kept", "3:4", 3,
         R"({"instances":[{"prompt":"a cat"}],"parameters":{"aspectRatio":"3:4","sampleCount":3}})"},
    };
    for (const Case& c : imagen) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Canon(AIG_CreateImagenJSONPayload(L"a cat", c.ratio, c.count)), Canon(c.expected));
    }
    // Gemini image models: ratio as given (no default), count unused.
    EXPECT_EQ(Canon(INT_CreateGeminiImagePayload(L"a cat", "", 3)),
              Canon(R"({"contents":[{"role":"user","parts":[{"text":"a cat"}]}],"generationConfig":{)"
                    R"("responseModalities":["TEXT","IMAGE"],"imageConfig":{"aspectRatio":""}}})"));
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
}

TEST_F(AigSettings, LoggerLinesAndReset) {
    INT_AIG_Log("F1", "first  ", 203);
    // Code 0 with an empty text logs a success, which replaces the code and error text that the
    // line before had set.
    INT_AIG_Log("F2", "", 0);
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    const std::wstring ok = AIG_GetLastError();
    // "[AIG:F2]: OK." has 13 characters. Only this end is compared, because the start of the line
    // is not fixed.
    EXPECT_EQ(ok.substr(ok.size() - 13), L"[AIG:F2]: OK.") << ok;
    const std::string log = AIG_GetLog();
    EXPECT_NE(log.find("[AIG:F1] Error (203): first\r\n["), std::string::npos) << log;  // trailing blanks dropped
    // No line cap: 300 short lines all stay (the character cut alone applies).
    for (int i = 0; i < 300; ++i) {
        INT_AIG_Log("F", "x", 200);
    }
    // The loop counts the breaks between lines, so the count starts at 1. The two lines above and
    // the 300 here make 302 lines with 301 breaks.
    size_t lines = 1;
    for (size_t p = AIG_GetLog().find("\r\n"); p != std::string::npos; p = AIG_GetLog().find("\r\n", p + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 302u);
    // Mode 2 clears the code and the error text but keeps the log; mode 1, used below, empties the
    // log as well.
    INT_AIG_ResetCallState(2);
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    EXPECT_EQ(AIG_GetLastError(), L"");
    EXPECT_FALSE(AIG_GetLog().empty());
    INT_AIG_ResetCallState(1);
    EXPECT_TRUE(AIG_GetLog().empty());
}

}  // namespace
