// Responses, embeddings, the model list and vision of the OpenAI module against the fake service.
#include <windows.h>

#include <functional>

#include "openai_fixture.h"
#include "core/log.h"

namespace {

using aiufix::Canon;
using aiufix::Contains;

// The module reports in wide strings; this turns them into UTF-8 for failure messages and for the
// JSON comparisons, which are written as narrow text.
std::string U(const std::wstring& w) {
    return plain::Utf8(w);
}

// Adds nothing to the base fixture except a suite name. The base SetUp gives each test a reset
// module with the test key and all endpoints on the fake.
class AiuResponses : public aiufix::FakeServiceTest {};

// One request with every optional field set, checked from both ends: first what the module reports
// from the answer, then what the fake received.
TEST_F(AiuResponses, BodyWithEveryOptionAndTheReadBack) {
    // The switch is given as text, and upper case still has to arrive as the JSON value true.
    AIU_SetStore("TRUE");
    AIU_SetPreviousResponseId("resp_0");
    AIU_SetTemperature("0.3");
    // Five stop words go in, but the body below carries only the first four, a to d.
    AIU_SetStop("a,b,c,d,e");
    AIU_SetSeed(5);
    AIU_SetUser("u");
    // The image is bare Base64 with no type given, and the body below shows it sent as an
    // image/jpeg data URL.
    EXPECT_EQ(AIU_ResponsesCompletion(L"Say hi", "QUJD"), L"Echo: Say hi") << U(AIU_GetLastError());
    EXPECT_EQ(AIU_GetLastFinishReason(), L"stop");
    // The answer "Echo: Say hi" counts as three words, split at the spaces.
    EXPECT_EQ(AIU_GetLastWordCount(), 3);
    EXPECT_EQ(AIU_GetLastPromptTokens(), 2);
    EXPECT_EQ(AIU_GetLastTotalTokens(), 5);
    EXPECT_TRUE(Contains(AIU_GetLastRawResponse(), L"\"text_completion\""));

    // OnlyRequest also empties the fake's log, so the request is kept in a local for all the
    // checks that follow.
    const aiufix::Request r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/responses");
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    // Both sides pass through Canon, so the JSON is compared in one common form and not as raw
    // text. The limit of 4096 is never set here; it is the module's default.
    EXPECT_EQ(Canon(r.body), Canon(R"({"model":"gpt-4.1-nano","input":"Say hi","store":true,"max_output_tokens":4096,)"
                                   R"("previous_response_id":"resp_0","image":"data:image/jpeg;base64,QUJD",)"
                                   R"("temperature":0.3,"stop":["a","b","c","d"],"seed":5,"user":"u"})"));
}

TEST_F(AiuResponses, DefaultBodyStoresFalse) {
    std::wstring answer;
    AIU_CallOpenAIResponses(L"x", 0, answer, "   ");  // a blank image sends no image
    EXPECT_EQ(AIU_GetLastErrorCode(), 0) << U(AIU_GetLastError());
    // Options that were not set are left out of the body altogether, while store is written as
    // false even though nobody set it.
    EXPECT_EQ(Canon(OnlyRequest().body),
              Canon(R"({"model":"gpt-4.1-nano","input":"x","store":false,"max_output_tokens":4096})"));
}

// Each row makes one setting unacceptable and expects the call to stop before anything reaches the
// network.
TEST_F(AiuResponses, RefusedOptionsSendNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t code;
        const wchar_t* message;
    };
    // Unsupported options and a disabled service share code 100, while a missing key has its own
    // code 101. The second flag, set to 0 in the "chat off" row, is the chat switch, and it blocks
    // this endpoint too.
    const Case cases[] = {
        {"tools", [] { AIU_SetResponsesTools(R"([{"type":"computer_use_preview"}])"); }, 100,
         L"[AIU:AIU_CreateOpenAIResponsesJSONPayload] Error (100): 'tools' parameter is not supported by the legacy "
         L"Responses API."},
        {"json format", [] { AIU_SetResponseFormat("json_object"); }, 100,
         L"'response_format' parameter is not supported by the legacy Responses API."},
        {"chat off", [] { AIU_SetServiceFlags(1, 0, 1, 1); }, 100, L"OpenAI chat service is disabled by settings."},
        {"no key", [] { AIU_SetAPI_Key(""); }, 101, L"[AIU:AIU_CallOpenAIResponses] Error (101): API key not set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the module for every row. Without it the tools set by the first row would still
        // be in place in the second and could trigger the wrong refusal.
        aiufix::PointAtFake(fake());
        c.arrange();
        // A refused call must clear the caller's variable, so it starts with text that would show
        // if it were left alone.
        std::wstring answer = L"stale";
        AIU_CallOpenAIResponses(L"x", 0, answer, "");
        EXPECT_EQ(answer, L"");
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.message)) << U(AIU_GetLastError());
        EXPECT_TRUE(fake().TakeLog().empty());
    }
}

TEST_F(AiuResponses, ErrorAnswersAreHandedOnAndRead) {
    // The fake now expects another key while the module still sends the test key, so every request
    // is answered with 401.
    fake().Setup("sk-another");
    std::wstring answer;
    AIU_CallOpenAIResponses(L"x", 0, answer, "");
    EXPECT_EQ(AIU_GetLastErrorCode(), 0) << "a 401 with a body is handed on";
    EXPECT_TRUE(Contains(answer, L"invalid_api_key"));
    // The two layers divide the work: the call passes the 401 body on with code 0, and only this
    // reader turns it into error 108.
    AnalyzeOpenAIResponsesResponse(answer, 0);
    EXPECT_EQ(AIU_GetLastErrorCode(), 108);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"API error response: Incorrect API key provided."));
    // On a service error the content becomes a JSON string, so the quotation marks are part of the
    // value.
    EXPECT_EQ(AIU_GetLastContent(), L"\"Error: Incorrect API key provided.\"");
    // The one-step function meets the same 401 but gives its caller an empty string instead of the
    // error text.
    EXPECT_EQ(AIU_ResponsesCompletion(L"x", ""), L"");

    // Back to the default key, so that the next failure comes from the queued answer and not from
    // a 401.
    fake().Setup();
    // A 500 without a body leaves nothing to hand on, so here the call itself must report the
    // error, unlike the 401 above.
    fake().Queue("/v1/responses", 500, "");
    AIU_CallOpenAIResponses(L"x", 0, answer, "");
    EXPECT_EQ(AIU_GetLastErrorCode(), 104);
    // The two spaces before 500 are part of the expected text.
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Received empty response with HTTP status:  500"));
}

// Feeds answers straight to the reader, without the service, to pin which JSON shapes it accepts.
TEST_F(AiuResponses, ReaderOutcomes) {
    // Rows that succeed leave inError empty, so for them the code and the content carry the check.
    struct Case {
        const char* name;
        std::wstring answer;
        int32_t code;
        std::wstring inError;
        std::wstring content;
    };
    // Only choices[0].text is read, so an answer in the "output" form fails with 107. An error
    // given as a plain string is not taken for a service error (108) and ends in the same 107. A
    // null text is a success with empty content, while an array is a type error. In the last row
    // the JSON holds a\\b c, which must be unescaped exactly once to a\b c.
    const Case cases[] = {
        {"empty", L"", 100, L"Input JSON string is empty.", L""},
        {"not an object", L"\"text\"", 106, L"Input does not appear to be JSON object.", L""},
        {"output form",
         L"{\"output\":[{\"type\":\"message\",\"content\":[{\"type\":\"output_text\",\"text\":\"hi\"}]}]}", 107,
         L"No 'choices' array found or empty.", L""},
        {"plain string error is no API error", L"{\"error\":\"x\"}", 107, L"No 'choices' array found or empty.", L""},
        {"no text", L"{\"choices\":[{\"finish_reason\":\"stop\"}]}", 107, L"No 'text' field found in choices[0].", L""},
        {"text of another type", L"{\"choices\":[{\"text\":[1]}]}", 107, L"'text' field has unexpected type ( 2).",
         L""},
        {"null text", L"{\"choices\":[{\"text\":null}]}", 0, L"", L""},
        {"text", L"{\"choices\":[{\"text\":\"a\\\\b c\"}]}", 0, L"", L"a\\b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from a fresh call state, so that an error from the row before is not
        // read as this one's.
        INT_AIU_ResetCallState(1);
        AnalyzeOpenAIResponsesResponse(c.answer, 0);
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.inError)) << U(AIU_GetLastError());
        EXPECT_EQ(AIU_GetLastContent(), c.content);
    }
}

class AiuEmbeddings : public aiufix::FakeServiceTest {};

TEST_F(AiuEmbeddings, VectorComesBack) {
    AIU_SetUser("tester");
    // The return value is the vector as JSON text; the same numbers are fetched again below as
    // long doubles.
    EXPECT_EQ(Canon(U(AIU_CreateEmbedding(L"hello"))), Canon("[5.0,0.25,-1.5e-05]")) << U(AIU_GetLastError());
    std::vector<long double> values;
    // An assertion that ends the test, because the lines below index three elements.
    ASSERT_EQ(AIU_GetLastEmbedding(values), 3);
    EXPECT_EQ(values[0], 5.0L);
    EXPECT_EQ(values[1], 0.25L);
    // 5 and 0.25 are exact in binary and can be compared directly; -1.5e-05 is not, so it needs a
    // tolerance.
    EXPECT_NEAR(static_cast<double>(values[2]), -1.5e-05, 1e-18);
    EXPECT_EQ(AIU_GetLastFinishReason(), L"OK");
    EXPECT_EQ(AIU_GetLastTotalTokens(), 3);
    EXPECT_EQ(AIU_GetLastWordCount(), 0);

    const aiufix::Request r = OnlyRequest();
    EXPECT_EQ(r.path, "/v1/embeddings");
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
    // The model is the same default that the Responses requests send; no separate embedding model
    // is filled in.
    EXPECT_EQ(Canon(r.body), Canon(R"({"model":"gpt-4.1-nano","input":"hello","user":"tester"})"));
}

// Input made only of spaces counts as empty, and the refusal comes from building the body, before
// any request.
TEST_F(AiuEmbeddings, EmptyInputIsRefusedUnsent) {
    EXPECT_EQ(AIU_CreateEmbedding(L"   "), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 100);
    EXPECT_TRUE(
        Contains(AIU_GetLastError(), L"[AIU:AIU_CreateOpenAIEmbeddingsJSONPayload] Error (100): Input text is empty."));
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AiuEmbeddings, ReaderOutcomes) {
    struct Case {
        const char* name;
        std::wstring answer;
        int32_t code;
        std::wstring inError;
        std::wstring content;
        size_t values;
        std::wstring finish;
    };
    // An empty vector is a success with content "[]" and finish reason OK. One bad element
    // discards the whole vector: in [0.5,"abc"] the index 1 is reported, counted from zero, and
    // the 0.5 before it is not kept. Only a service error sets the finish reason to ERROR and
    // fills the content; the other failures leave both empty.
    const Case cases[] = {
        {"empty vector", L"{\"data\":[{\"embedding\":[]}]}", 0, L"", L"[]", 0, L"OK"},
        {"string element", L"{\"data\":[{\"embedding\":[0.5,\"abc\"]}]}", 107,
         L"Non-numeric value 'abc' in embedding idx  1.", L"", 0, L""},
        {"no data", L"{\"object\":\"list\"}", 107, L"Error checking 'data' array. ", L"", 0, L""},
        {"data empty", L"{\"data\":[]}", 107, L"No 'data' array found in response or it is empty.", L"", 0, L""},
        {"no embedding", L"{\"data\":[{}]}", 107, L"No embedding array found at 'data[0].embedding'. ", L"", 0, L""},
        {"embedding not an array", L"{\"data\":[{\"embedding\":\"x\"}]}", 107,
         L"Field 'data[0].embedding' is not a JSON array.", L"", 0, L""},
        {"service error", L"{\"error\":{\"message\":\"quota\"}}", 108, L"API error response: quota",
         L"\"Error: quota\"", 0, L"ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        INT_AIU_ResetCallState(1);
        // Stores a two-number vector first, so that a failed read which left the old vector in
        // place would show up as a count of 2.
        AnalyzeOpenAIEmbeddingsResponse(L"{\"data\":[{\"embedding\":[1,2]}]}");  // a vector to lose
        AnalyzeOpenAIEmbeddingsResponse(c.answer);
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.inError)) << U(AIU_GetLastError());
        EXPECT_EQ(AIU_GetLastContent(), c.content);
        EXPECT_EQ(AIU_GetLastFinishReason(), c.finish);
        // Starts with four entries, more than any row returns, to prove that the caller's vector
        // is replaced and not appended to.
        std::vector<long double> values{9.0L, 9.0L, 9.0L, 9.0L};
        EXPECT_EQ(AIU_GetLastEmbedding(values), static_cast<int32_t>(c.values));
        EXPECT_EQ(values.size(), c.values);
    }
}

// --- model list

std::vector<std::wstring> g_logLines;
// Splits the text at each CRLF and stores the pieces without it; anything after the last CRLF is
// dropped. For "a\r\nb\r\n" the breaks are found at 1 and 4, which gives "a" and "b". The sink is
// a free function, so the lines go to a global.
void CaptureLog(const std::wstring& text) {
    size_t start = 0;
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", start)) {
        g_logLines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
}

// Captures the server log in memory next to the usual fake service. The log must be running before
// a test acts, and LogLines is to be called after the action under test.
class AiuModels : public aiufix::FakeServiceTest {
  protected:
    void SetUp() override {
        FakeServiceTest::SetUp();
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureLog);
        // Cleared last, so that lines from an earlier test, or from starting the log, are not
        // taken for this test's.
        g_logLines.clear();
    }
    void TearDown() override {
        // The sink is detached before the log is closed, so that closing it cannot add lines to
        // the global any more.
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Finalize();
        FakeServiceTest::TearDown();
    }
    // Flushes first, because lines may still be waiting in the log. The result is a copy of
    // everything captured since SetUp.
    std::vector<std::wstring> LogLines() {
        MCP_Log_FlushToWindow();
        return g_logLines;
    }
};

TEST_F(AiuModels, ListComesFromTheChatEndpointsBase) {
    struct Case {
        const char* name;
        std::string endpoint;
        std::string path;
        int32_t code;
    };
    // The list URL is derived from the chat endpoint: a trailing /chat/completions is cut whatever
    // its case, then /models is added. A final slash must not be doubled, so /compat/v1/ gives
    // /compat/v1/models. The rest of the path keeps its case; the fake answers /api/V1/models with
    // 404, hence code 104 in that row.
    const Case cases[] = {
        {"chat URL", "/v1/chat/completions", "/v1/models", 0},
        {"base with a final slash", "/compat/v1/", "/compat/v1/models", 0},
        {"mixed-case path is cut as well", "/api/V1/Chat/Completions", "/api/V1/models", 104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIU_SetChatEndpoint(fake().Url(c.endpoint));
        INT_AIU_ResetCallState(1);
        const std::wstring list = AIU_ListModelsJSON();
        // Empties the log in every round, so each row sees only its own request.
        const aiufix::Request r = OnlyRequest();
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        if (c.code == 0) {
            EXPECT_EQ(Canon(U(list)),
                      Canon(R"({"object":"list","data":[)"
                            R"({"id":"gpt-4.1-nano","object":"model","owned_by":"system"},)"
                            R"({"id":"gpt-4o","object":"model","owned_by":"system"},)"
                            R"({"id":"text-embedding-3-small","object":"model","owned_by":"system"}]})"));
        } else {
            EXPECT_EQ(list, L"");
            EXPECT_TRUE(
                Contains(AIU_GetLastError(), L"[AIU:AIU_ListModelsJSON] Error (104): Unexpected HTTP status: 404"));
        }
    }
}

TEST_F(AiuModels, ServerLogShowsTheKeyLengthNeverTheKey) {
    // This base leads to /logged/models, which the fake answers with 404, so that the log also
    // gets its HTTP error line.
    AIU_SetChatEndpoint(fake().Url("/logged/chat/completions"));
    AIU_ListModelsJSON();
    const std::vector<std::wstring> lines = LogLines();
    bool keyLength = false;
    bool endpoint = false;
    bool status = false;
    for (const std::wstring& line : lines) {
        // Checked on every captured line, not only on the one that mentions the key.
        EXPECT_FALSE(Contains(line, plain::Wide(aiufix::kKey))) << U(line);
        // The test key has 14 characters. The flags only collect, so the three lines may come in
        // any order.
        keyLength = keyLength || Contains(line, L"AIU_ListModelsJSON: Key len=14");
        endpoint =
            endpoint || Contains(line, L"AIU_ListModelsJSON: Endpoint=" + plain::Wide(fake().Url("/logged/models")));
        status = status || Contains(line, L"AIU_ListModelsJSON: HTTP error status=404");
    }
    EXPECT_TRUE(keyLength && endpoint && status);
    fake().TakeLog();
}

TEST_F(AiuModels, NoKeyNoRequest) {
    // A key of one space counts as no key.
    AIU_SetAPI_Key(" ");
    EXPECT_EQ(AIU_ListModelsJSON(), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 101);
    EXPECT_TRUE(fake().TakeLog().empty());
    bool logged = false;
    for (const std::wstring& line : LogLines()) {
        logged = logged || Contains(line, L"AIU_ListModelsJSON: API key not set!");
    }
    EXPECT_TRUE(logged);
}

// --- vision

// A 1x1 PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
                              0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Gives each test its own scratch folder for image files and removes it afterwards.
class AiuVision : public aiufix::FakeServiceTest {
  protected:
    void SetUp() override {
        FakeServiceTest::SetUp();
        dir_ = testenv::MakeScratchDir(L"aiu_vision");
    }
    void TearDown() override {
        testenv::RemoveTree(dir_);
        FakeServiceTest::TearDown();
    }
    // Returns the full path of the new file. A failed write is recorded as a test failure but does
    // not stop the test.
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = dir_ + L"\\" + name;
        EXPECT_TRUE(testenv::WriteBytes(path, bytes));
        return path;
    }
    std::wstring dir_;
};

TEST_F(AiuVision, ImageFileGoesOutAsDataUrl) {
    // The length is passed explicitly because the image contains zero bytes, at which a plain C
    // string would end.
    const std::string png(reinterpret_cast<const char*>(kPng), sizeof(kPng));
    struct Case {
        const wchar_t* file;
        const char* mimeArgument;
        const char* mimeSent;
    };
    // Every file holds the same PNG bytes, so the type sent can only come from the file extension
    // or the caller's argument, not from the content. The extension is matched whatever its case.
    const Case cases[] = {
        {L"shot.png", "", "image/png"},
        {L"photo.JPEG", "", "image/jpeg"},
        {L"any.png", " IMAGE/WEBP ", "image/webp"},  // a caller's type wins, trimmed and lower-cased
        {L"icon.gif", "", "image/gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.file));
        const std::wstring path = Write(c.file, png);
        // The blanks around the path must be trimmed before the file is opened.
        const std::wstring reply = AIU_VisionFromFile(L"What is shown?", L"  " + path + L" ", c.mimeArgument);
        // The fake reports the type, the byte count and the first four bytes after decoding, so a
        // damaged or shortened image would change the reply.
        EXPECT_EQ(reply, plain::Wide("Saw image " + std::string(c.mimeSent) + " of " + std::to_string(png.size()) +
                                     " bytes starting 89504e47 for: What is shown?"))
            << U(AIU_GetLastError());
        const aiufix::Request r = OnlyRequest();
        // iVBORw0KGgo is how the PNG signature reads in Base64.
        EXPECT_TRUE(Contains(r.body, std::string("\"url\":\"data:") + c.mimeSent + ";base64,iVBORw0KGgo"));
        EXPECT_TRUE(Contains(r.body, "\"type\":\"image_url\""));
    }
}

TEST_F(AiuVision, RefusedFilesSendNothing) {
    const std::wstring tiff = Write(L"scan.tiff", "II*\0");
    const std::wstring big = dir_ + L"\\huge.png";
    {
        HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        // One byte beyond the limit. Moving the file pointer and setting the end there gives the
        // size without writing the data.
        size.QuadPart = kHtpMaxBase64FileBytes + 1;
        EXPECT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h));
        // Opened with no sharing, so the handle must be closed before the module can open the
        // file; otherwise the row would fail for another reason than its size.
        CloseHandle(h);
    }
    const std::wstring missing = dir_ + L"\\nothing.png";
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring message;
    };
    // All refusals share code 100, so the message tells them apart. The missing file is named
    // without the leading blank it was passed with. The last message stops at the separator, and
    // the detail after it is not checked.
    const Case cases[] = {
        {"empty path", L"   ", L"[AIU:AIU_VisionFromFile] Error (100): Image file path is empty."},
        {"missing file", L" " + missing, L"Error (100): Image file not found: " + missing},
        {"tiff without a type", tiff,
         L"Unsupported image extension. Use png/jpg/jpeg/webp/gif/bmp or pass imageMimeType."},
        {"beyond the encoder's cap", big, L"Failed to Base64-encode image file: " + big + L" | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIU_VisionFromFile(L"What?", c.path, ""), L"");
        EXPECT_EQ(AIU_GetLastErrorCode(), 100);
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.message)) << U(AIU_GetLastError());
        EXPECT_TRUE(fake().TakeLog().empty());
    }
}

TEST_F(AiuVision, InputChecksAndTheChatSwitch) {
    EXPECT_EQ(AIU_VisionCompletion(L"p", "  ", "image/png"), L"");
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"[AIU:AIU_VisionCompletion] Error (100): Image Base64 data is empty."));
    // The image data is acceptable this time, so the call gets as far as the check of the type.
    EXPECT_EQ(AIU_VisionCompletion(L"p", "QUJD", " "), L"");
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Image MIME type is empty."));

    // Only the chat service is switched off; the other three flags stay on.
    AIU_SetServiceFlags(1, 0, 1, 1);
    const std::string png(reinterpret_cast<const char*>(kPng), sizeof(kPng));
    EXPECT_EQ(AIU_VisionFromFile(L"p", Write(L"a.png", png), ""), L"");
    // The error names AIU_CallOpenAIChat because vision requests go out through the chat call and
    // so obey its switch.
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"[AIU:AIU_CallOpenAIChat] Error (100): OpenAI chat service is disabled"));
    // The log has not been emptied since SetUp, so this one check covers all three calls.
    EXPECT_TRUE(fake().TakeLog().empty());
}

}  // namespace
