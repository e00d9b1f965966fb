// The Gemini client's exchanges: the HTTP call with the key in its header, the answer readers, the chat, image
// generation through Imagen and Gemini image models, and the model list, against the fake service
// (peers/fake_gemini.py).
#include <functional>

#include "ai/providers/gemini_calls.h"
#include "ai/providers/gemini_payloads.h"
#include "ai/providers/gemini_settings.h"
#include "core/base_files.h"
#include "groq_fixture.h"
#include "net/clipboard.h"
#include "net/http_request.h"

namespace {

using aixfix::Canon;
using aixfix::Contains;

constexpr char kKey[] = "gk-test-Zr81pQ";
const char kPngBase64[] = "iVBORw0KGgo=";  // the eight signature bytes of a PNG file

using Request = testenv::FakeRequest;

// The fake service; one per test program, started on first use.
class FakeGemini : public testenv::FakeService {
  public:
    static FakeGemini& Get() {
        static FakeGemini fake;
        return fake;
    }
    // The next request to exactly path (without its query) gets this raw reply, after delayMs.
    void Queue(const std::string& path, int32_t status, const std::string& body, int32_t delayMs = 0) {
        // The extra text is one more JSON member for the queued reply. It is written even for a
        // delay of 0, as "delay_ms":0.
        QueueWith(path, status, body, "\"delay_ms\":" + std::to_string(delayMs));
    }

  private:
    FakeGemini() : FakeService("tests/ai/providers/peers/fake_gemini.py", kKey) {}
};

// The key travels in its header only: no query parameter carries it, so it never shows in a URL.
void ExpectKeyInHeader(const Request& r) {
    // Header and query are checked together, because a key sent in both places would still pass a
    // check of the header alone. An empty query reads as the JSON object {}.
    EXPECT_EQ(r.Header("x-goog-api-key"), kKey);
    EXPECT_EQ(r.query, Canon("{}"));
}

// Reads a whole file. A file that cannot be opened gives "<missing>" and not an empty string, so a
// test can tell an absent file from an empty one.
std::string ReadFile(const std::string& path) {
    std::string bytes;
    // Binary mode matters here: Windows text mode would turn "\r\n" into "\n" and stop at byte
    // 0x1A, and the PNG signature holds both.
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return "<missing>";
    }
    char buf[4096];
    size_t n = 0;
    // A read of 0 bytes ends the loop, so a last block shorter than the buffer is still appended.
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        bytes.append(buf, n);
    }
    fclose(f);
    return bytes;
}

// The bytes of the fake's PNG for a prompt.
std::string FakePng(const std::string& prompt) {
    // The lengths are spelled out because the tail begins with a zero byte: built without a
    // length, that string would be empty. For "a red fox" the result is 8 + 9 + 2 = 19 bytes.
    return std::string("\x89PNG\r\n\x1a\n", 8) + prompt + std::string("\x00\xff", 2);
}

// GetTempPathA returns a folder that ends in a backslash, so the name is appended without a
// separator.
std::string TempPath(const std::string& name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// Each test begins with reset settings, the test key and a base URL on the fake, and ends with
// another reset so that no model, key or path reaches the next test. Tests that change settings of
// the HTTP library or create files put those back themselves.
class AigCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        aixfix::InitJson();
        // A fatal failure here leaves SetUp and makes GoogleTest skip the test body, so no test
        // runs against a service that is not there.
        ASSERT_TRUE(FakeGemini::Get().Start()) << "fake Gemini service did not start";
        fake().Setup();
        // The reset has to come before the key and the URL are set, since it clears the key and
        // would undo both.
        AIG_Initialize();
        AIG_SetAPI_Key(kKey);
        // The base URL stops at "/models". The client appends model and method, which gives for
        // example /v1/models/gemini-2.5-flash:generateContent.
        AIG_SetBaseURL(fake().Url("/v1/models"));
    }
    void TearDown() override { AIG_Initialize(); }
    FakeGemini& fake() { return FakeGemini::Get(); }
    // Takes the log and expects exactly one entry. Taking it also empties it, so a test can call
    // this again after its next exchange. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value; with an empty log the caller gets a blank Request, and its comparisons
    // fail without an index out of range.
    Request OnlyRequest() {
        std::vector<Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? Request() : log[0];
    }
    // The key must never reach the call state's texts.
    void ExpectKeyHidden() {
        // The error text is wide and the log is narrow, so the key is looked for in both forms.
        EXPECT_FALSE(Contains(AIG_GetLastError(), plain::Wide(kKey)));
        EXPECT_FALSE(Contains(AIG_GetLog(), kKey));
    }
};

TEST_F(AigCalls, ChatSendsTheKeyInItsHeaderAndReadsTheAnswer) {
    // No model was set, so this runs on the default that the request path below shows. The two
    // empty strings mean that no image goes along.
    EXPECT_EQ(AIG_ChatCompletion(L"Hello there", "", ""), L"echo: Hello there");
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    EXPECT_EQ(AIG_GetFinishReason(), L"STOP");
    EXPECT_EQ(AIG_GetTotalTokens(), 7);
    // The answer "echo: Hello there" contains two blanks.
    EXPECT_EQ(AIG_GetBlankCount(), 2);
    EXPECT_EQ(AIG_GetLastContentUtf8(), "echo: Hello there");
    EXPECT_EQ(AIG_HasFunctionCalls(), 0);
    EXPECT_TRUE(Contains(AIG_GetLastResponse(), L"\"candidates\""));
    const Request r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/models/gemini-2.5-flash:generateContent");
    ExpectKeyInHeader(r);
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_EQ(r.authorization, "") << "the key goes in its own header only";
    // The expected body comes from the client's own builder under the same settings. This proves
    // that the chat sends what the builder makes; the content of that body is pinned by the body
    // tests in gemini_settings_test.cpp.
    EXPECT_EQ(Canon(r.body), Canon(AIG_CreateGoogleJSONPayload(L"Hello there", "", "")));

    // The 12 Base64 characters with one padding sign decode to 12 / 4 * 3 - 1 = 8 bytes, which is
    // the size the fake reports back.
    EXPECT_EQ(AIG_ChatCompletion(L"What is it?", kPngBase64, "image/png"), L"echo: What is it? [image/png, 8 bytes]");
    EXPECT_EQ(Canon(OnlyRequest().body), Canon(AIG_CreateGoogleJSONPayload(L"What is it?", kPngBase64, "image/png")));
}

TEST_F(AigCalls, ChatFailures) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t code;
        std::wstring inError;
        size_t requests;
    };
    // The cases differ in where the exchange ends. A key of blanks counts as missing and stops the
    // call before any request. A refused key, an unknown model and a blocked prompt reach the
    // service, so one request is logged and the answer reader reports 208. A dead address fails in
    // the transport with 204, and the fake sees nothing.
    const Case cases[] = {
        {"no key", [] { AIG_SetAPI_Key(" "); }, 201, L"[AIG:AIG_ChatCompletion] Error (201): API Key missing.", 0},
        {"key refused by the service", [] { AIG_SetAPI_Key("gk-wrong-key-0"); }, 208,
         L"[AIG:AIG_AnalyzeGoogleResponse] Error (208): API Returned Error: API key not valid. Please pass a valid "
         L"API key.",
         1},
        {"unknown model", [] { AIG_SetModel("other-model"); }, 208,
         L"API Returned Error: models/other-model is not found for API version v1", 1},
        {"blocked prompt", [] {}, 208, L"Error (208): Prompt Blocked: SAFETY", 1},
        {"service unreachable", [] { AIG_SetBaseURL(aixfix::DeadUrl("/v1/models")); }, 204,
         L"[AIG:AIG_CallAPI] Error (204): HTTP Transport Failed (Status 0).\r\nHTP Internal: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Key, URL and model go back to their defaults before arrange runs, because each case
        // changes one of them and would otherwise spoil the next. The empty model name selects the
        // default model.
        AIG_SetAPI_Key(kKey);
        AIG_SetBaseURL(fake().Url("/v1/models"));
        AIG_SetModel("");
        c.arrange();
        // The prompt is chosen by the case's name, so renaming "blocked prompt" in the table would
        // send "Hi" instead. The std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(AIG_ChatCompletion(std::string(c.name) == "blocked prompt" ? L"please block me" : L"Hi", "", ""),
                  L"");
        EXPECT_EQ(AIG_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIG_GetLastError(), c.inError)) << plain::Utf8(AIG_GetLastError());
        // Taking the log here also empties it, so each case counts only its own requests.
        EXPECT_EQ(fake().TakeLog().size(), c.requests);
        AIG_SetAPI_Key(kKey);  // so that the check below looks for the right text
        ExpectKeyHidden();
    }
}

// Feeds answer texts straight to the reader, with no HTTP call. The two tables belong together:
// the second relies on what the last case of the first leaves stored.
TEST_F(AigCalls, ReaderOutcomes) {
    struct Case {
        const char* name;
        std::wstring answer;
        int32_t code;
        std::wstring content, finish, calls;
        int32_t tokens;
    };
    // Text parts are joined without a separator, so "first " and "second" give "first second". An
    // answer with a function call only has empty content and its calls as a JSON array. Without
    // usageMetadata the token count is 0, and a blocked answer also reports 0 although its text
    // says 2. "service error" must stay last, since the loop over failures expects its content to
    // be still there.
    const Case cases[] = {
        {"two text parts",
         LR"({"candidates":[{"content":{"parts":[{"text":"first "},{"text":"second"}]},)"
         LR"("finishReason":"STOP"}],"usageMetadata":{"totalTokenCount":12}})",
         0, L"first second", L"STOP", L"", 12},
        {"function call",
         LR"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"get_weather",)"
         LR"("args":{"city":"Paris"}}}]},"finishReason":"STOP"}]})",
         0, L"", L"STOP", LR"([{"name":"get_weather","args":{"city":"Paris"}}])", 0},
        {"no parts, no reason", LR"({"candidates":[{"content":{}}]})", 0, L"", L"EMPTY_RESPONSE", L"", 0},
        {"blocked", LR"({"promptFeedback":{"blockReason":"SAFETY"},"usageMetadata":{"totalTokenCount":2}})", 208,
         L"[BLOCK] Response blocked due to safety settings: SAFETY", L"SAFETY", L"", 0},
        {"service error", LR"({"error":{"code":429,"message":"Quota exceeded","status":"RESOURCE_EXHAUSTED"}})", 208,
         L"Error: Quota exceeded", L"UNKNOWN", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 0 clears the outcome of the previous call but leaves the stored content alone,
        // which the second loop depends on.
        INT_AIG_ResetCallState(0);
        AIG_AnalyzeGoogleResponse(c.answer, 0);
        EXPECT_EQ(AIG_GetLastErrorCode(), c.code);
        EXPECT_EQ(AIG_GetLastContent(), c.content);
        EXPECT_EQ(AIG_GetFinishReason(), c.finish);
        EXPECT_EQ(Canon(plain::Utf8(AIG_GetFunctionCallsJSON())), Canon(plain::Utf8(c.calls)));
        // The getter is expected to answer 0 or 1, as a flag.
        EXPECT_EQ(AIG_HasFunctionCalls(), c.calls.empty() ? 0 : 1);
        EXPECT_EQ(AIG_GetTotalTokens(), c.tokens);
    }
    // Failures that store nothing: the results of the last reading stay.
    const struct {
        std::wstring answer;
        int32_t code;
        std::wstring inError;
    } failures[] = {
        {L"", 200, L"Error (200): Input JSON is empty."},
        {L"{\"candidates\":", 206, L"Error (206): JSON Parse Failed: "},
        {L"{\"candidates\":[]}", 207, L"Error (207): No candidates returned."},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(plain::Utf8(f.answer));
        INT_AIG_ResetCallState(0);
        AIG_AnalyzeGoogleResponse(f.answer, 0);
        EXPECT_EQ(AIG_GetLastErrorCode(), f.code);
        EXPECT_TRUE(Contains(AIG_GetLastError(), f.inError)) << plain::Utf8(AIG_GetLastError());
        // This content was stored by the "service error" case above. Empty input, broken JSON and
        // an empty candidate list each set a code and an error text but do not touch it.
        EXPECT_EQ(AIG_GetLastContent(), L"Error: Quota exceeded");
    }
}

TEST_F(AigCalls, ReaderCopiesToTheClipboardByMode) {
    const std::wstring answer = LR"({"candidates":[{"content":{"parts":[{"text":"gemini clip"}]}}]})";
    // A known text is put on the clipboard first, so that the first reading can be seen to leave
    // it alone.
    HTP_SetClipboard(L"before");
    AIG_AnalyzeGoogleResponse(answer, -1);  // the thread's switch is off
    EXPECT_EQ(HTP_GetClipboard(), L"before");
    // Mode 2 copies even though the thread's switch is still off, while -1 follows the switch. The
    // answer has no finishReason, and its text is copied all the same.
    AIG_AnalyzeGoogleResponse(answer, 2);
    EXPECT_EQ(HTP_GetClipboard(), L"gemini clip");
}

// The stored key goes in the header; a URL the caller gave with a key of its own is sent as given, without it.
TEST_F(AigCalls, KeyGoesInTheHeaderUnlessTheUrlCarriesOne) {
    struct Case {
        const char* name;
        std::string query;  // after the path
        std::string expectedQuery;
        std::string expectedHeader;
    };
    // The client has to find a key parameter at any position in the query, after "?" as well as
    // after "&". When it finds one, the stored key stays out of the header, so two different keys
    // never travel together.
    const Case cases[] = {
        {"no query", "", Canon("{}"), kKey},
        {"a query without a key", "?alt=json", Canon(R"({"alt":"json"})"), kKey},
        {"a key already there", "?key=gk-other", Canon(R"({"key":"gk-other"})"), ""},
        {"a key after another parameter", "?alt=json&key=gk-other", Canon(R"({"alt":"json","key":"gk-other"})"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replies are matched by the path without its query, so one queue entry per case serves
        // all four URLs.
        fake().Queue("/q/models", 200, R"({"models":[]})");
        EXPECT_EQ(AIG_CallAPI("POST", fake().Url("/q/models") + c.query, "{}"), 0);
        const Request r = OnlyRequest();
        EXPECT_EQ(r.query, c.expectedQuery);
        EXPECT_EQ(r.Header("x-goog-api-key"), c.expectedHeader);
        EXPECT_EQ(r.body, "{}");
    }
    // Any status that arrives is handed to the readers; the raw body is kept whatever it is.
    fake().Queue("/q/models", 503, R"({"error":{"message":"overloaded"}})");
    // The return value tells only whether an answer arrived. A 503 therefore gives 0 and no error
    // code, and it is for the readers to find the error object in the body.
    EXPECT_EQ(AIG_CallAPI("POST", fake().Url("/q/models"), "{}"), 0);
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    EXPECT_EQ(AIG_GetLastResponse(), LR"({"error":{"message":"overloaded"}})");
}

TEST_F(AigCalls, ShortReceiveTimeoutIsRaisedForTheCallOnly) {
    // A 1 s receive timeout would give up on an answer that takes 1.5 s; the call waits for it.
    HTP_SetReceiveTimeout(1000);
    fake().Queue("/q/models", 200, R"({"models":[]})", 1500);
    EXPECT_EQ(AIG_CallAPI("GET", fake().Url("/q/models"), ""), 0) << plain::Utf8(AIG_GetLastError());
    EXPECT_EQ(AIG_GetLastResponse(), LR"({"models":[]})");
    // The raised timeout must not outlast the call: the caller's 1000 ms is back afterwards.
    EXPECT_EQ(HTP_GetReceiveTimeout(), 1000);
    // Setting -1 reads back as 0. If the client took 0 for a very short timeout and raised it, it
    // would put a limit where the caller wanted none.
    HTP_SetReceiveTimeout(-1);  // no limit (0) stays no limit
    ASSERT_EQ(HTP_GetReceiveTimeout(), 0);
    fake().Queue("/q/models", 200, "{}");
    // The query makes this a different URL from the GET above, whose answer could otherwise come
    // back from the short-lived GET cache. The queued reply still matches, since only the path
    // counts.
    EXPECT_EQ(AIG_CallAPI("GET", fake().Url("/q/models?x=1"), ""), 0);
    EXPECT_EQ(HTP_GetReceiveTimeout(), 0);
    // The receive timeout belongs to the HTTP library and not to the client's settings, so later
    // tests are given a long finite one by hand: 720000 ms, or 12 minutes.
    HTP_SetReceiveTimeout(720000);
    fake().TakeLog();
}

TEST_F(AigCalls, TransportFailureNamesTheReason) {
    EXPECT_EQ(AIG_CallAPI("POST", aixfix::DeadUrl("/v1/models/gemini-2.5-flash:generateContent"), "{}"), 204);
    const std::wstring error = AIG_GetLastError();
    // The match ends at "HTP Internal: " because the reason after it comes from the HTTP library
    // and is not pinned here.
    EXPECT_TRUE(Contains(error, L"Error (204): HTTP Transport Failed (Status 0).\r\nHTP Internal: "))
        << plain::Utf8(error);
    EXPECT_TRUE(Contains(error, L"\r\nResponse: [No Body Returned]")) << plain::Utf8(error);
    ExpectKeyHidden();
}

TEST_F(AigCalls, ImagenWritesTheDecodedPng) {
    const std::string path = TempPath("aig_imagen_test.png");
    // The new image has only 19 bytes. If the file were opened without being cut to zero length,
    // ReadFile would return 5000 bytes, with the old ones behind the PNG.
    F_BJ(path, std::string(5000, 'o'));  // earlier, longer content is replaced whole
    AIG_SetImageOutputPath(path);
    AIG_SetModel("imagen-4.0-generate-001");
    // Imagen needs the method "predict", so the client has to switch methods for this call.
    // Setting a third one beforehand shows both that the request does not use it and that it comes
    // back afterwards.
    AIG_SetMethod("countTokens");
    // On success the call returns the output path. The blanks around the ratio are trimmed before
    // it goes into the body.
    EXPECT_EQ(AIG_GenerateImage(L"a red fox", " 16:9 ", 2), plain::Wide(path)) << plain::Utf8(AIG_GetLastError());
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    EXPECT_EQ(AIG_GetFinishReason(), L"SUCCESS");
    EXPECT_EQ(ReadFile(path), FakePng("a red fox"));
    EXPECT_EQ(AIG_GetMethod(), ":countTokens") << "the thread's method is put back";
    const Request r = OnlyRequest();
    EXPECT_EQ(r.path, "/v1/models/imagen-4.0-generate-001:predict");
    ExpectKeyInHeader(r);
    EXPECT_EQ(Canon(r.body), Canon(R"({"instances":[{"prompt":"a red fox"}],"parameters":{"aspectRatio":"16:9",)"
                                   R"("sampleCount":2}})"));
    DeleteFileA(path.c_str());
}

TEST_F(AigCalls, GeminiImageModelsUseGenerateContent) {
    const std::string path = TempPath("aig_gemini_image_test.png");
    AIG_SetImageOutputPath(path);
    AIG_SetModel("gemini-2.5-flash-image");
    // The count of 3 has no effect for these models, whose body has no member for it.
    EXPECT_EQ(AIG_GenerateImage(L"a boat", "4:3", 3), plain::Wide(path)) << plain::Utf8(AIG_GetLastError());
    EXPECT_EQ(ReadFile(path), FakePng("a boat"));
    const Request r = OnlyRequest();
    EXPECT_EQ(r.path, "/v1/models/gemini-2.5-flash-image:generateContent");
    // This looks in the raw body and not in its Canon form, so it also depends on the JSON being
    // written without blanks.
    EXPECT_TRUE(Contains(r.body, R"("responseModalities":["TEXT","IMAGE"])")) << r.body;
    DeleteFileA(path.c_str());
}

TEST_F(AigCalls, ImageModelChoiceAndImageAnswerFailures) {
    // A code of 0 stands for success, and the loop derives the returned path, the file's content
    // and the expected error from it.
    struct Case {
        const char* name;
        std::string model;
        std::string path;   // request path the fake must see, empty for none
        std::string reply;  // queued for that path
        int32_t code;
        std::wstring inError;
    };
    // The model's name decides the method. "IMAGEN-3" is recognized in capitals and appears
    // unchanged in the URL; "nano-banana-x" goes through generateContent; a text model is refused
    // with 200 before any request. The other cases get an answer with status 200 and fail while
    // the image is taken out of it, each with a code of its own.
    const Case cases[] = {
        {"imagen in capitals predicts", "IMAGEN-3", "/v1/models/IMAGEN-3:predict",
         R"({"predictions":[{"bytesBase64Encoded":"iVBORw0KGgo="}]})", 0, L""},
        {"nano-banana generates content", "nano-banana-x", "/v1/models/nano-banana-x:generateContent",
         R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/png","data":"iVBORw0KGgo="}}]}}]})", 0,
         L""},
        {"a text model is refused", "gemini-2.5-flash", "", "", 200,
         L"Error (200): Model 'gemini-2.5-flash' is not a supported image generation model."},
        {"no image in the answer", "imagen-3", "/v1/models/imagen-3:predict", R"({"predictions":[]})", 207,
         L"Error (207): No image data found (Extraction Failed)."},
        {"data that is not Base64", "imagen-3", "/v1/models/imagen-3:predict",
         R"({"predictions":[{"bytesBase64Encoded":"!!!!"}]})", 210, L"Error (210): Base64 Decode Failed."},
        {"service error", "imagen-3", "/v1/models/imagen-3:predict", R"({"error":{"message":"quota"}})", 208,
         L"Error (208): API Error: quota"},
    };
    const std::string file = TempPath("aig_choice_test.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An image left by an earlier case would look like the result of this one. With the file
        // deleted first, "<missing>" proves that a failed case wrote nothing.
        DeleteFileA(file.c_str());
        AIG_SetImageOutputPath(file);
        AIG_SetModel(c.model);
        // Nothing is queued for the refused model, because no request would use the reply up.
        if (!c.path.empty()) {
            fake().Queue(c.path, 200, c.reply);
        }
        const std::wstring result = AIG_GenerateImage(L"x", "", 1);
        EXPECT_EQ(AIG_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIG_GetLastError(), c.inError)) << plain::Utf8(AIG_GetLastError());
        EXPECT_EQ(result, c.code == 0 ? plain::Wide(file) : L"");
        // The successful replies carry the Base64 text of the eight signature bytes, so the file
        // holds exactly those.
        EXPECT_EQ(ReadFile(file), c.code == 0 ? std::string("\x89PNG\r\n\x1a\n", 8) : "<missing>");
        const std::vector<Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), c.path.empty() ? 0u : 1u);
        if (!log.empty()) {
            EXPECT_EQ(log[0].path, c.path);
        }
    }
    DeleteFileA(file.c_str());
}

// The raw text is searched: the first quoted "data" after "inlineData" wins over one before it.
TEST_F(AigCalls, ImageDataIsTakenAfterInlineData) {
    const std::string file = TempPath("aig_search_test.png");
    AIG_SetImageOutputPath(file);
    // "QUJD" decodes to "ABC" and "WFla" to "XYZ", so the file's content tells which of the two
    // "data" members was taken.
    AIG_AnalyzeImagenResponse(LR"({"data":"QUJD","parts":[{"inlineData":{"mimeType":"image/png","data":"WFla"}}]})");
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    EXPECT_EQ(ReadFile(file), "XYZ");
    // "image64" is a further key that the search accepts. The missing comma would make a JSON
    // parser refuse this text.
    AIG_AnalyzeImagenResponse(LR"({"note":"not json" "image64": "QUJD"})");  // the search needs no valid JSON
    EXPECT_EQ(AIG_GetLastErrorCode(), 0);
    EXPECT_EQ(ReadFile(file), "ABC");
    DeleteFileA(file.c_str());
}

// A file that cannot be written is a failure, not a path handed back as if it held the image.
TEST_F(AigCalls, UnwritableImagePathFails) {
    // The folder does not exist and is not created on the way, so opening the file for writing
    // fails.
    AIG_SetImageOutputPath(TempPath("aig_no_such_folder\\x.png"));
    AIG_AnalyzeImagenResponse(LR"({"predictions":[{"bytesBase64Encoded":"QUJD"}]})");
    EXPECT_EQ(AIG_GetLastErrorCode(), 209);
    EXPECT_TRUE(Contains(AIG_GetLastError(), L"Error (209): Failed to write image file: "))
        << plain::Utf8(AIG_GetLastError());
    // After a success the content holds the file's name, as AutomaticImageFileName reads it. Empty
    // content therefore means that no path was handed back.
    EXPECT_EQ(AIG_GetLastContent(), L"");
}

// A caller's URL may carry a key, and the HTTP library names the URL in some of its error texts.
TEST_F(AigCalls, KeyInALoggedMessageIsMasked) {
    // The bracket after the key must survive the masking: only the key itself is replaced, not the
    // rest of the text.
    INT_AIG_Log("AIG_CallAPI", std::string("HTP Internal: (URL: http://h/v1/models?key=") + kKey + ")", 204);
    EXPECT_TRUE(Contains(AIG_GetLastError(), L"?key=[key hidden])")) << plain::Utf8(AIG_GetLastError());
    ExpectKeyHidden();
}

TEST_F(AigCalls, AutomaticImageFileName) {
    wchar_t oldDir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, oldDir);
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // With no output path set, the image goes under a generated name into the current folder, so
    // the test moves to the temporary folder first.
    SetCurrentDirectoryA(dir);
    AIG_AnalyzeImagenResponse(LR"({"predictions":[{"bytesBase64Encoded":"QUJD"}]})");
    const std::string name = plain::Utf8(AIG_GetLastContent());
    // The folder is put back before the first ASSERT, since a failing ASSERT leaves the test at
    // once and later tests would run in the wrong folder.
    SetCurrentDirectoryW(oldDir);
    ASSERT_EQ(AIG_GetLastErrorCode(), 0) << plain::Utf8(AIG_GetLastError());
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char date[16];
    // Month first, each part padded with zeros: 7 March 2031 gives "03-07-2031", always ten
    // characters. The offsets below rely on that width.
    snprintf(date, sizeof(date), "%02d-%02d-%04d", t.wMonth, t.wDay, t.wYear);
    EXPECT_EQ(name.rfind(std::string("GenImg_") + date + "_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    // "GenImg_" (7), the date (10) and "_" (1) make 18 characters before the number, and ".png"
    // adds 4 after it, hence size - 22.
    const std::string seconds = name.substr(18, name.size() - 22);
    EXPECT_FALSE(seconds.empty());
    EXPECT_EQ(seconds.find_first_not_of("0123456789,"), std::string::npos) << name;
    if (seconds.size() > 3) {
        // In "12,345" the size is 6, and the character at 6 - 4 = 2 is the comma. Up to three
        // digits have none.
        EXPECT_EQ(seconds[seconds.size() - 4], ',') << "thousands are separated: " << name;
    }
    EXPECT_EQ(ReadFile(std::string(dir) + name), "ABC");
    DeleteFileA((std::string(dir) + name).c_str());
}

TEST_F(AigCalls, ModelListAsText) {
    const std::wstring list = AIG_ListModels();
    const std::wstring crlf = L"\r\n";
    // The description is cut to 60 characters: "Fast multimodal model. " has 23, and 37 of the x's
    // follow. The three dots come after short and empty descriptions too. A model without methods
    // shows "None", and a blank line ends each entry, the last one included.
    const std::wstring expected = L"Available Models (3):" + crlf + crlf +  //
                                  L"Name: gemini-2.5-flash" + crlf + L"Desc: Fast multimodal model. " +
                                  std::wstring(37, L'x') + L"..." + crlf + L"Limits: In=1048576, Out=65536" + crlf +
                                  L"Methods: generateContent, countTokens" + crlf + crlf +  //
                                  L"Name: imagen-4.0-generate-001" + crlf + L"Desc: Imagen..." + crlf +
                                  L"Limits: In=480, Out=8192" + crlf + L"Methods: predict" + crlf + crlf +  //
                                  L"Name: embedding-001" + crlf + L"Desc: ..." + crlf + L"Limits: In=2048, Out=1" +
                                  crlf + L"Methods: None" + crlf + crlf;
    EXPECT_EQ(list, expected) << plain::Utf8(list);
    const Request r = OnlyRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/v1/models");
    ExpectKeyInHeader(r);
    // A GET has no body, so no content type is sent.
    EXPECT_EQ(r.contentType, "");
}

// The returned text alone tells a failed listing from a good one: an error sent by the service and
// an empty list both leave the code at 0. Only a missing key, an answer that is not JSON and a
// failed transport set a code.
TEST_F(AigCalls, ModelListFailures) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::wstring result;
        int32_t code;
    };
    // Each case asks a URL of its own, so that no answer comes from the short-lived GET cache.
    const Case cases[] = {
        {"no key", [] { AIG_SetAPI_Key(""); }, L"Error: API Key missing.", 201},
        {"key refused", [] { AIG_SetAPI_Key("gk-wrong-key-1"); },
         L"API Error: API key not valid. Please pass a valid API key.", 0},
        {"no models",
         [] {
             // A lambda without a capture cannot reach the fixture's fake(), so it goes through
             // FakeGemini::Get().
             AIG_SetBaseURL(FakeGemini::Get().Url("/q1/models"));
             FakeGemini::Get().Queue("/q1/models", 200, R"({"models":[]})");
         },
         L"No models found in response.", 0},
        {"not JSON",
         [] {
             AIG_SetBaseURL(FakeGemini::Get().Url("/q2/models"));
             FakeGemini::Get().Queue("/q2/models", 200, "<html>");
         },
         L"Error: JSON Parse Failed.", 206},
        {"unreachable", [] { AIG_SetBaseURL(aixfix::DeadUrl("/v1/models")); }, L"Error: HTTP Transport Failed.", 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Key and URL are restored before each case. The model can stay as it is, because the list
        // URL does not contain it.
        AIG_SetAPI_Key(kKey);
        AIG_SetBaseURL(fake().Url("/v1/models"));
        c.arrange();
        EXPECT_EQ(AIG_ListModels(), c.result);
        EXPECT_EQ(AIG_GetLastErrorCode(), c.code);
        fake().TakeLog();
    }
}

TEST(AigFiles, UniqueFileName) {
    const std::string base = TempPath("aig_unique_test");
    // Files left by an aborted run would shift the numbers expected below.
    for (const std::string& p : {base + ".png", base + "_1.png", base, base + "_1"}) {
        DeleteFileA(p.c_str());
    }
    EXPECT_EQ(INT_AIG_UniqueFileName(base + ".png"), base + ".png");
    F_BJ(base + ".png", "a");
    // The number goes before the extension and counts up to the first free name: with ".png" and
    // "_1.png" both taken, the next answer is "_2.png".
    EXPECT_EQ(INT_AIG_UniqueFileName(base + ".png"), base + "_1.png");
    F_BJ(base + "_1.png", "b");
    EXPECT_EQ(INT_AIG_UniqueFileName(base + ".png"), base + "_2.png");
    F_BJ(base, "c");
    EXPECT_EQ(INT_AIG_UniqueFileName(base), base + "_1") << "no extension";
    for (const std::string& p : {base + ".png", base + "_1.png", base}) {
        DeleteFileA(p.c_str());
    }
}

}  // namespace
