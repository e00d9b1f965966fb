// The HuggingFace module: settings, request body per task kind, request with retries and answer analysis,
// against the fake inference service.
#include <functional>
#include <vector>

#include "ai/providers/huggingface_client.h"
#include "ai/providers/anythingllm/anythingllm_fixture.h"
#include "core/base_files.h"

namespace {

// The same key goes to the fake and to the module, so requests are accepted until a test changes
// one side.
constexpr char kKey[] = "hf-7c3b";

// One fake serves the whole suite: the local static is built on the first call and reused
// afterwards, so each test has to set it up again.
fakepeer::Fake& TheFake() {
    static fakepeer::Fake fake("fake_huggingface.py");
    return fake;
}

// Every test starts with a freshly initialised module that points at the fake and holds the
// matching key. Waits between retries go to a recording function, so tests can compare the exact
// delays.
class Aih : public ::testing::Test {
  protected:
    void SetUp() override {
        fakepeer::InitJson();
        // A fatal failure in SetUp keeps the test body from running, so a fake that does not start
        // is reported once and not as a string of failed requests.
        ASSERT_TRUE(TheFake().Start()) << "fake inference service did not start";
        TheFake().Setup(kKey);
        AIH_Initialize();
        AIH_SetAPI_Key(kKey);
        AIH_SetBaseEndPoint(TheFake().Url("/models"));
        // The list of waits is shared between tests, so it is emptied before the recorder is
        // installed.
        testenv::Waits().clear();
        INT_AIH_SetSleepFunction(&testenv::RecordWait);
    }
    // Takes the recorder out again so that it does not stay installed after the test.
    void TearDown() override { INT_AIH_SetSleepFunction(nullptr); }
    fakepeer::Fake& fake() { return TheFake(); }
    // Taking the log also empties it, so each call returns only the requests made since the last
    // one. Tests that send several rounds rely on this when they count.
    std::vector<fakepeer::Request> Log() { return fake().TakeLog(); }
};

TEST_F(Aih, SettersKeepOrReplaceValuesAsDocumented) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<std::string()> get;
        std::string expected;
        int32_t code;
    };
    // Wraps an integer getter so that it returns text, which lets one table hold integer and
    // string settings alike.
    auto num = [](auto getter) { return [getter] { return std::to_string(getter()); }; };
    // Integer settings out of range fall back to the default without an error: 4097 tokens read
    // back as 50, although the row before stored 4096. Text settings that are out of range or not
    // numeric end up empty with code 600, while an empty text is accepted with code 0. For top_k,
    // -0.4 passes and -0.6 does not, which fits a range check on the rounded number (0 against
    // -1).
    const Case cases[] = {
        {"model blanks", [] { AIH_SetModel("   "); }, AIH_GetModel, "gpt2", 0},
        {"endpoint gets slash", [] { AIH_SetBaseEndPoint(" http://h/models "); }, AIH_GetBaseEndPoint,
         "http://h/models/", 0},
        {"max tokens 4096", [] { AIH_SetMaxTokens(4096); }, num(AIH_GetMaxTokens), "4096", 0},
        {"max tokens 4097", [] { AIH_SetMaxTokens(4097); }, num(AIH_GetMaxTokens), "50", 0},
        {"max tokens 0", [] { AIH_SetMaxTokens(0); }, num(AIH_GetMaxTokens), "50", 0},
        {"min length 1025", [] { AIH_SetMinLength(1025); }, num(AIH_GetMinLength), "0", 0},
        {"task 9", [] { AIH_SetTaskType(9); }, num(AIH_GetTaskType), "1", 0},
        {"task -1", [] { AIH_SetTaskType(-1); }, num(AIH_GetTaskType), "1", 0},
        {"do_sample -1", [] { AIH_SetDoSample(-1); }, num(AIH_GetDoSample), "1", 0},
        {"clipboard -1", [] { AIH_SetCopyToClipboard(-1); }, num(AIH_GetCopyToClipboard), "0", 0},
        {"temperature 150", [] { AIH_SetTemperature("150"); }, AIH_GetTemperature, "", 600},
        {"temperature 0,5", [] { AIH_SetTemperature("0,5"); }, AIH_GetTemperature, "", 600},
        {"temperature empty", [] { AIH_SetTemperature(""); }, AIH_GetTemperature, "", 0},
        {"temperature - 2 trimmed", [] { AIH_SetTemperature(" 42.5 "); }, AIH_GetTemperature, "42.5", 0},
        {"top_p 1.5", [] { AIH_SetTopP("1.5"); }, AIH_GetTopP, "", 600},
        {"top_k -0.4", [] { AIH_SetTopK("-0.4"); }, AIH_GetTopK, "-0.4", 0},
        {"top_k -0.6", [] { AIH_SetTopK("-0.6"); }, AIH_GetTopK, "", 600},
        {"penalty 0", [] { AIH_SetRepetitionPenalty("0"); }, AIH_GetRepetitionPenalty, "", 600},
        {"labels empty", [] { AIH_SetCandidateLabels(""); }, AIH_GetCandidateLabels, "positive,negative,neutral", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the error of the row before, since many rows expect code 0 right after one that
        // expects 600.
        AIH_ClearCallState(1);
        c.set();
        EXPECT_EQ(c.get(), c.expected);
        EXPECT_EQ(AIH_GetLastErrorCode(), c.code);
    }
    // The table compares codes only. These two calls check the wording, which differs between a
    // value out of range and one that is not a number, though both carry code 600.
    AIH_SetTopP("1.5");
    EXPECT_TRUE(fakepeer::Contains(AIH_GetLastError(),
                                   L"[AIH:AIH_SetTopP] Error (600): Value out of range (0.0-1.0). Using default."));
    AIH_SetTemperature("0,5");
    EXPECT_TRUE(fakepeer::Contains(AIH_GetLastError(), L"Value is not numeric. Using default."));
}

TEST_F(Aih, BodyFollowsTheTaskKind) {
    struct Case {
        int32_t kind;
        std::wstring input;
        std::string expected;
    };
    // Kinds 2 and 6 send the input alone. Kind 4 cuts the input at the bars: the question keeps
    // its trailing blank ("Who? "), the context ends at the second bar, and " more" is dropped.
    // Kind 1 names its limit max_new_tokens, kind 5 names it max_length.
    const Case cases[] = {
        {1, L"Hi", "{\"inputs\":\"Hi\",\"parameters\":{\"max_new_tokens\":50,\"min_length\":0,\"do_sample\":true}}"},
        {2, L"Hi", "{\"inputs\":\"Hi\"}"},
        {6, L"Hi", "{\"inputs\":\"Hi\"}"},
        {3, L"Hi", "{\"inputs\":\"Hi\",\"parameters\":{\"candidate_labels\":[\"a\",\"b\"]}}"},
        {4, L"Who? |Ann met Bo.| more", "{\"inputs\":{\"question\":\"Who? \",\"context\":\"Ann met Bo.\"}}"},
        {5, L"Hi", "{\"inputs\":\"Hi\",\"parameters\":{\"max_length\":50,\"min_length\":0}}"},
    };
    // Labels are trimmed and blank ones dropped, so "a , ,b" yields just "a" and "b" in the kind 3
    // row.
    AIH_SetCandidateLabels("a , ,b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        AIH_SetTaskType(c.kind);
        EXPECT_EQ(fakepeer::Canon(AIH_CreateInferenceJSONPayload(c.input)), fakepeer::Canon(c.expected));
        EXPECT_EQ(AIH_GetLastErrorCode(), 0);
    }
    // Optional sampling values appear in the body only once they are set, which is why the first
    // row of the table has none. The text "+5" is written as the plain number 5, and do_sample
    // turns from 0 into false.
    AIH_SetTaskType(1);
    AIH_SetTemperature("0.9");
    AIH_SetTopK("+5");
    AIH_SetDoSample(0);
    EXPECT_EQ(fakepeer::Canon(AIH_CreateInferenceJSONPayload(L"Hi")),
              fakepeer::Canon("{\"inputs\":\"Hi\",\"parameters\":{\"max_new_tokens\":50,\"min_length\":0,"
                              "\"temperature\":0.9,\"top_k\":5,\"do_sample\":false}}"));

    struct Refusal {
        int32_t kind;
        const char* labels;
        int32_t code;
        const wchar_t* message;
    };
    // One input serves all rows: it has no bar, which matters to kind 4 only. Kind 3 fails because
    // " , ," leaves no label after trimming, and kind 7 is refused whatever the input is.
    const Refusal refusals[] = {
        {4, "a", 600, L"QA task requires 'question|context' format."},
        {7, "a", 612, L"Image tasks require binary upload, not supported by this JSON payload function."},
        {3, " , ,", 600, L"No valid candidate labels provided for ZeroShot task."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.kind);
        AIH_SetTaskType(r.kind);
        AIH_SetCandidateLabels(r.labels);
        EXPECT_EQ(AIH_CreateInferenceJSONPayload(L"no bar here"), "");
        EXPECT_EQ(AIH_GetLastErrorCode(), r.code);
        EXPECT_TRUE(fakepeer::Contains(AIH_GetLastError(), r.message));
    }
}

TEST_F(Aih, InferenceReadsEveryTextTask) {
    struct Case {
        int32_t kind;
        const char* model;
        std::wstring input;
        std::wstring content;
        int32_t words;
    };
    // Only kinds that produce text report a word count; the label, zero-shot and embedding rows
    // expect 0. The zero-shot row expects the input text back as content, and the embedding row a
    // fixed placeholder.
    const Case cases[] = {
        {1, "gpt2", L"Once  upon", L"Once  upon and more", 5},  // two blanks make an empty piece, which counts
        {2, "classifier", L"great", L"POSITIVE", 0},
        {3, "zero-shot", L"fine day", L"fine day", 0},
        {4, "qa", L"Who?|Ann met Bo.", L"Ann", 1},
        {5, "summarizer", L"one two three four", L"one two three", 3},
        {6, "embedder", L"x", L"[Embeddings Data]", 0},
    };
    AIH_SetCandidateLabels("good,bad");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        AIH_SetTaskType(c.kind);
        AIH_SetModel(c.model);
        EXPECT_EQ(AIH_Inference(c.input, 0), c.content);
        EXPECT_EQ(AIH_GetLastErrorCode(), 0) << AIH_GetLog();
        EXPECT_EQ(AIH_GetWordCount(), c.words);
        EXPECT_EQ(AIH_GetFinishReason(), L"N/A");
        EXPECT_EQ(AIH_GetTotalTokens(), -1);
        // Taken inside the loop so that each row must account for exactly one request of its own.
        std::vector<fakepeer::Request> log = Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].path, std::string("/models/") + c.model);
        EXPECT_EQ(log[0].authorization, std::string("Bearer ") + kKey);
        EXPECT_EQ(log[0].contentType, "application/json");
    }
    // This depends on the embedding row being last in the table: the vector is still held from
    // that call, while the content was only the placeholder.
    EXPECT_EQ(AIH_GetEmbeddings(), L"[0.1,0.2,0.3]");
    // The question and classifier tasks run again because later rows have replaced their results
    // by now. The raw JSON holds the losing label too, which the content "POSITIVE" does not show.
    AIH_SetTaskType(4);
    AIH_SetModel("qa");
    AIH_Inference(L"Who?|Ann met Bo.", 0);
    EXPECT_EQ(AIH_GetAnswer(), L"Ann");
    AIH_SetTaskType(2);
    AIH_SetModel("classifier");
    AIH_Inference(L"great", 0);
    EXPECT_TRUE(fakepeer::Contains(AIH_GetRawResultJSON(), L"\"label\":\"NEGATIVE\""));
    Log();
}

TEST_F(Aih, RetriesOnlyWhatARetryCanMend) {
    // Nobody listening: four attempts, 500 + 1000 + 2000 ms of waiting.
    AIH_SetBaseEndPoint("http://127.0.0.1:" + std::to_string(fakepeer::ClosedPort()) + "/models/");
    // No HTTP status ever arrives here, so the code is 604. The later parts do get a status and
    // end in 608.
    EXPECT_EQ(AIH_Inference(L"hi", 0), L"");
    EXPECT_EQ(AIH_GetLastErrorCode(), 604);
    EXPECT_TRUE(fakepeer::Contains(AIH_GetLastError(), L"HTTP Request Failed after  4 attempts. HTP Code:  "))
        << AIH_GetLog();
    EXPECT_EQ(testenv::Waits(), (std::vector<uint32_t>{500, 1000, 2000}));

    // Busy four times: the decoded error body is kept.
    AIH_SetBaseEndPoint(fake().Url("/models/"));
    // The three waits of the first part would otherwise be counted again below.
    testenv::Waits().clear();
    // One queued reply for each attempt: with fewer, a later attempt would get the fake's ordinary
    // answer and the call would succeed.
    for (int i = 0; i < 4; ++i) {
        fake().Queue("/models/gpt2", 503, "{\"error\":\"Model gpt2 is currently loading\"}");
    }
    EXPECT_EQ(AIH_Inference(L"hi", 0), L"");
    EXPECT_EQ(AIH_GetLastErrorCode(), 608);
    EXPECT_EQ(AIH_GetLastErrorBody(), L"{\"error\":\"Model gpt2 is currently loading\"}");
    EXPECT_TRUE(fakepeer::Contains(AIH_GetLastError(), L"HTTP Status  503. Response: {")) << AIH_GetLog();
    EXPECT_EQ(Log().size(), 4u);
    EXPECT_EQ(testenv::Waits().size(), 3u);

    // Busy once, then served.
    fake().Queue("/models/gpt2", 429, "{\"error\":\"rate limited\"}");
    // The first attempt takes the queued 429 and the second gets the ordinary reply, which makes
    // two requests in the log.
    EXPECT_EQ(AIH_Inference(L"hi", 0), L"hi and more");
    EXPECT_EQ(Log().size(), 2u);

    // A refused key is not retried.
    AIH_SetAPI_Key("wrong");
    // The 429 above left a wait in the list, so it must be emptied before the check that this call
    // did not wait.
    testenv::Waits().clear();
    EXPECT_EQ(AIH_Inference(L"hi", 0), L"");
    EXPECT_EQ(AIH_GetLastErrorCode(), 608);
    EXPECT_TRUE(fakepeer::Contains(AIH_GetLastErrorBody(), L"Invalid credentials"));
    // The code is 608 as in the busy case, so only the single request and the empty list of waits
    // show that no retry took place.
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_TRUE(testenv::Waits().empty());
}

TEST_F(Aih, AnalysisOfUnusualAnswers) {
    struct Case {
        const char* what;
        int32_t kind;
        const char* reply;
        std::wstring result;
        int32_t code;
        std::wstring content;  // what the thread keeps
    };
    // Kind 1 takes a body that is not JSON as the generated text, while kind 2 reports it as 606.
    // JSON of the wrong shape gives 607, and an "error" member gives 608 even though the status is
    // 200. In that row the call returns an empty text, but the stored content holds the quoted
    // error message.
    const Case cases[] = {
        {"plain text generation", 1, "just words here", L"just words here", 0, L"just words here"},
        {"plain text classification", 2, "just words", L"", 606, L""},
        {"service error", 1, "{\"error\":\"overloaded\"}", L"", 608, L"\"Error: overloaded\""},
        {"object for embeddings", 6, "{\"vector\":[1]}", L"", 607, L""},
        {"empty array for embeddings", 6, "[]", L"[Embeddings Data]", 0, L"[Embeddings Data]"},
        {"no generated_text", 1, "[{\"text\":\"x\"}]", L"", 607, L""},
        {"broken JSON", 2, "[{\"label\":", L"", 606, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AIH_SetTaskType(c.kind);
        // Replies are queued by path, and the path ends in the model name, so the model has to be
        // set before the reply is queued.
        AIH_SetModel(c.kind == 6 ? "embedder" : c.kind == 2 ? "classifier" : "gpt2");
        fake().Queue(std::string("/models/") + AIH_GetModel(), 200, c.reply);
        EXPECT_EQ(AIH_Inference(L"hi", 0), c.result);
        EXPECT_EQ(AIH_GetLastErrorCode(), c.code) << AIH_GetLog();
        EXPECT_EQ(AIH_GetContent(), c.content);
        Log();
    }
    // The table saw only the placeholder for an empty array. This repeats the call to show that
    // the embeddings getter keeps the array itself.
    AIH_SetTaskType(6);
    AIH_SetModel("embedder");
    fake().Queue("/models/embedder", 200, "[]");
    AIH_Inference(L"hi", 0);
    EXPECT_EQ(AIH_GetEmbeddings(), L"[]");
    Log();
}

TEST_F(Aih, ContentTooLargeForTheClipboardIsLoggedOnly) {
    // The 1 asks for a copy to the clipboard. Skipping that copy must not fail the call: the whole
    // text is returned and the error code stays 0, so the log is the only place where 699 appears.
    fake().Queue("/models/gpt2", 200, "[{\"generated_text\":\"" + std::string(600000, 'z') + "\"}]");
    EXPECT_EQ(AIH_Inference(L"hi", 1).size(), 600000u);
    EXPECT_EQ(AIH_GetLastErrorCode(), 0);
    EXPECT_TRUE(fakepeer::Contains(AIH_GetLog(), "Error (699): Generated text too large for clipboard."));
    Log();
}

TEST_F(Aih, ImageInferenceSendsTheFileWithItsMediaType) {
    const std::string path = plain::Utf8(testenv::TestBinDir()) + "\\aih_probe.png";
    // Eight signature bytes and "1234" make the 12 bytes that the fake reports back below. The
    // assertion is fatal because nothing after it makes sense without the file.
    ASSERT_EQ(F_BJ(path, std::string("\x89PNG\r\n\x1a\n1234", 12)), 1);
    AIH_SetTaskType(7);
    AIH_SetModel("image-classifier");
    // The return value is a fixed placeholder; the service's real answer is available only as raw
    // JSON.
    EXPECT_EQ(AIH_InferenceImage(path, 0), L"[Image Task Result JSON]");
    EXPECT_TRUE(fakepeer::Contains(AIH_GetRawResultJSON(), L"image/png 12 bytes"));
    std::vector<fakepeer::Request> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].contentType, "image/png");

    struct Case {
        int32_t kind;
        std::string path;
        int32_t code;
    };
    // The last row uses the file that was just sent successfully, so the task kind is the only
    // reason left for its 612.
    const Case cases[] = {
        {7, plain::Utf8(testenv::TestBinDir()) + "\\picture.qqq", 600},  // unknown extension: nothing read or sent
        {7, "C:\\nowhere\\missing.png", 609},
        {7, "  ", 600},
        {1, path, 612},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AIH_SetTaskType(c.kind);
        EXPECT_EQ(AIH_InferenceImage(c.path, 0), L"");
        EXPECT_EQ(AIH_GetLastErrorCode(), c.code);
    }
    EXPECT_TRUE(Log().empty());
    // The file has to stay until the loop is done, because the last row names it.
    DeleteFileA(path.c_str());
}

TEST_F(Aih, MissingSettingsStopBeforeAnyRequest) {
    AIH_SetAPI_Key("");
    EXPECT_EQ(AIH_Inference(L"hi", 0), L"");
    EXPECT_EQ(AIH_GetLastErrorCode(), 601);
    // Filled beforehand so that the check below proves the call empties its output when it refuses
    // to send.
    std::string response = "stale";
    AIH_SetAPI_Key(kKey);
    // A missing content type is 611 and an empty body is 600. The key is valid again at this
    // point, so neither failure can be blamed on it.
    AIH_CallInferenceAPI("{}", "", 0, response);
    EXPECT_EQ(AIH_GetLastErrorCode(), 611);
    EXPECT_EQ(response, "");
    AIH_CallInferenceAPI("", "application/json", 0, response);
    EXPECT_EQ(AIH_GetLastErrorCode(), 600);
    // Covers all three refusals above at once, as the log has not been taken in between.
    EXPECT_TRUE(Log().empty());
}

}  // namespace
