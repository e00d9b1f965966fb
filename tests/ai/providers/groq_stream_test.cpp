// Streamed chat of the OpenAI-compatible chat client: event parsing, the synchronous form with its callback and the
// stream thread with its polled stream state, against the fake service's chunked server-sent events.
#include <windows.h>

#include <functional>

#include "groq_fixture.h"

namespace {

using aixfix::Contains;

TEST(AixSseDeltas, ConcatenatesTheDeltaTextsOfDataLines) {
    struct Case {
        const char* name;
        std::wstring block;
        std::wstring expected;
    };
    const std::wstring a = L"data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}";
    const std::wstring b = L"data:{\"choices\":[{\"delta\":{\"content\":\"lo \\u00e9\"}}]}";
    const Case cases[] = {
        {"blank block", L"  \r\n ", L""},
        {"LF lines", a + L"\n\n" + b + L"\n\n", L"Hello \u00e9"},
        {"CRLF and CR lines", L"  " + a + L"  \r\n\r\n" + b + L"\r", L"Hello \u00e9"},
        {"done, comments, other fields and role-only deltas add nothing",
         L": keep-alive\nevent: message\nid: 7\ndata: [DONE]\n"
         L"data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n" +
             a + L"\n",
         L"Hel"},
        {"a line that is not JSON is skipped", L"data: {\"choices\":[{\"delta\":{\"cont\n" + b, L"lo \u00e9"},
        {"a content that is not a string is skipped", L"data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n", L""},
    };
    aixfix::InitJson();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(INT_AIX_ParseSseDeltas(c.block), c.expected);
    }
}

// What the callback of the synchronous form has received.
struct Received {
    std::wstring text;
    int32_t calls = 0;
    int32_t userValue = 0;
    int32_t abortAtCall = 0;  // 0: never abort
};
Received g_received;

int32_t Collect(const std::wstring& piece, int32_t userValue) {
    g_received.text += piece;
    g_received.userValue = userValue;
    ++g_received.calls;
    return g_received.calls == g_received.abortAtCall ? 1 : 0;
}

class AixStreamed : public aixfix::FakeServiceTest {
  protected:
    void SetUp() override {
        aixfix::FakeServiceTest::SetUp();
        g_received = Received{};
    }
};

TEST_F(AixStreamed, CallbackReceivesTheEventsAsTheyArrive) {
    EXPECT_EQ(AIX_ChatCompletion_Streamed(L"How are you today?", Collect, 77), 0);
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);
    EXPECT_EQ(g_received.userValue, 77);
    EXPECT_TRUE(Contains(g_received.text, L"data: [DONE]")) << "raw event lines are handed on";
    EXPECT_EQ(INT_AIX_ParseSseDeltas(g_received.text), L"Echo: How are you today?");
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"[AIX:AIX_ChatCompletion_Streamed]: OK."));
    const aixfix::Request r = OnlyRequest();
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aixfix::kKey);
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(aixfix::Canon(r.body),
              aixfix::Canon(R"({"model":"llama3-8b-8192","messages":[{"role":"user",)"
                            R"("content":"How are you today?"}],"max_tokens":4096,"stream":true})"));
    EXPECT_EQ(AIX_GetStream(), 0) << "the shared stream switch stays as it was";
}

// A character whose UTF-8 bytes are split between two reads reaches the callback whole.
TEST_F(AixStreamed, CharacterSplitAcrossReadsStaysWhole) {
    fake().QueueChunks({"data: {\"choices\":[{\"delta\":{\"content\":\"Gr\xc3",
                        "\xbc\xc3\x9f"
                        "e\"}}]}\n\n",
                        "data: [DONE]\n\n"},
                       80);
    EXPECT_EQ(AIX_ChatCompletion_Streamed(L"Hi", Collect, 0), 0) << plain::Utf8(AIX_GetLastError());
    EXPECT_EQ(INT_AIX_ParseSseDeltas(g_received.text), L"Gr\u00fc\u00dfe");
}

TEST_F(AixStreamed, FailuresAndRefusals) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        AIX_StreamCallback callback;
        int32_t code;
        std::wstring inError;
        size_t requests;
    };
    const Case cases[] = {
        {"no key", [] { AIX_SetAPI_Key(" "); }, Collect, 401,
         L"[AIX:AIX_ChatCompletion_Streamed] Error (401): API key not set.", 0},
        {"no callback", [] {}, nullptr, 400, L"Error (400): Callback function pointer is NULL.", 0},
        {"callback aborts at once", [] { g_received.abortAtCall = 1; }, Collect, 404,
         L"Error (404): Streaming failed or aborted by callback.", 1},
        {"wrong key", [] { aixfix::FakeGroq::Get().Setup("another-key"); }, Collect, 408,
         L"Error (408): HTTP Status  401. Response: {\"error\": {\"message\": \"Invalid API Key\"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Setup();
        AIX_SetAPI_Key(aixfix::kKey);
        g_received = Received{};
        c.arrange();
        EXPECT_EQ(AIX_ChatCompletion_Streamed(L"Hi", c.callback, 0), c.code);
        EXPECT_EQ(AIX_GetLastErrorCode(), c.code);
        if (c.code != 0) {
            EXPECT_TRUE(Contains(AIX_GetLastError(), c.inError)) << plain::Utf8(AIX_GetLastError());
        }
        EXPECT_EQ(fake().TakeLog().size(), c.requests);
        ExpectKeyHidden();
    }
}

// The stream thread and its consumer side.
class AixStreamThread : public aixfix::FakeServiceTest {
  protected:
    void TearDown() override {
        if (thread_ != nullptr) {
            AIX_Stream_Cancel();
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
        }
        aixfix::FakeServiceTest::TearDown();
    }
    int32_t Start(const std::wstring& prompt) {
        const int32_t rc = AIX_ChatCompletion_StreamStart(prompt, &thread_);
        if (rc == 0) {
            EXPECT_NE(thread_, nullptr);
        }
        return rc;
    }
    // Polls the stream until it has ended and nothing waits; acknowledges each publication when ack is set, else
    // takes the first one only. Returns what was received.
    std::wstring Consume(bool ack) {
        std::wstring got;
        bool tookOne = false;
        const DWORD deadline = GetTickCount() + 15000;
        while (GetTickCount() < deadline) {
            const bool active = AIX_Stream_IsActive() != 0;
            if (AIX_Stream_HasNewData() != 0 && (ack || !tookOne)) {
                got += AIX_Stream_GetText();
                tookOne = true;
                if (ack) {
                    AIX_Stream_AckData();
                }
            } else if (!active) {
                break;
            }
            Sleep(2);
        }
        return got;
    }
    // The thread's exit code once it has ended.
    DWORD ExitCode() {
        EXPECT_EQ(WaitForSingleObject(thread_, 10000), WAIT_OBJECT_0);
        DWORD code = 12345;
        GetExitCodeThread(thread_, &code);
        return code;
    }
    HANDLE thread_ = nullptr;
};

TEST_F(AixStreamThread, ConsumerThatAcknowledgesGetsEveryDelta) {
    ASSERT_EQ(Start(L"one two three four five"), 0);
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"[AIX:AIX_ChatCompletion_StreamStart]: OK."));
    EXPECT_EQ(Consume(true), L"Echo: one two three four five");
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_EQ(AIX_Stream_GetFinalStatus(), 0);
    EXPECT_EQ(AIX_Stream_GetFinalError(), L"");
    EXPECT_EQ(AIX_Stream_IsActive(), 0);
    const aixfix::Request r = OnlyRequest();
    EXPECT_TRUE(Contains(r.body, "\"stream\":true")) << r.body;
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aixfix::kKey);
}

// An event line cut by a read boundary is completed by the next read instead of being lost.
TEST_F(AixStreamThread, EventLineSplitAcrossReadsIsNotLost) {
    fake().QueueChunks({"data: {\"choices\":[{\"delta\":{\"content\":\"Hel", "lo\"}}]}\n\ndata: {\"choices\":[{\"del",
                        "ta\":{\"content\":\" world\"}}]}\n\ndata: [DONE]\n\n"},
                       80);
    ASSERT_EQ(Start(L"Hi"), 0);
    EXPECT_EQ(Consume(true), L"Hello world");
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_EQ(AIX_Stream_GetFinalStatus(), 0);
}

TEST_F(AixStreamThread, ConsumerThatNeverAcknowledgesLosesTheRest) {
    fake().QueueChunks({"data: {\"choices\":[{\"delta\":{\"content\":\"first\"}}]}\n\n",
                        "data: {\"choices\":[{\"delta\":{\"content\":\" second\"}}]}\n\n",
                        "data: {\"choices\":[{\"delta\":{\"content\":\" third\"}}]}\n\n", "data: [DONE]\n\n"},
                       150);
    ASSERT_EQ(Start(L"Hi"), 0);
    EXPECT_EQ(Consume(false), L"first");
    EXPECT_EQ(ExitCode(), 499u);
    EXPECT_EQ(AIX_Stream_GetText(), L"first") << "the published text was never replaced";
    EXPECT_EQ(AIX_Stream_GetFinalStatus(), 499);
    EXPECT_EQ(AIX_Stream_GetFinalError(), L"Stream finished, but final data lost as client wasn't ready.");
}

TEST_F(AixStreamThread, SecondStartWhileRunningIsRefused) {
    fake().QueueChunks({"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n",
                        "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n\n",
                        "data: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}\n\n", "data: [DONE]\n\n"},
                       300);
    ASSERT_EQ(Start(L"Hi"), 0);
    HANDLE second = nullptr;
    EXPECT_EQ(AIX_ChatCompletion_StreamStart(L"again", &second), 499);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"Error (499): Another stream is already active."));
    EXPECT_EQ(AIX_Stream_IsActive(), 1) << "the running stream goes on";
    EXPECT_EQ(Consume(true), L"abc");
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_EQ(AIX_Stream_GetFinalStatus(), 0);
    EXPECT_EQ(fake().TakeLog().size(), 1u);
}

TEST_F(AixStreamThread, CancelEndsTheStreamAtItsNextRead) {
    std::vector<std::string> chunks(20, "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n\n");
    fake().QueueChunks(chunks, 200);
    ASSERT_EQ(Start(L"Hi"), 0);
    const DWORD deadline = GetTickCount() + 10000;
    while (AIX_Stream_HasNewData() == 0 && GetTickCount() < deadline) {
        Sleep(2);
    }
    EXPECT_EQ(AIX_Stream_GetText(), L"x");
    AIX_Stream_AckData();  // nothing waits for the consumer, so the end loses nothing
    AIX_Stream_Cancel();
    const DWORD started = GetTickCount();
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_LT(GetTickCount() - started, 2000u) << "well before the 4 s the whole answer takes";
    EXPECT_EQ(AIX_Stream_IsActive(), 0);
    EXPECT_EQ(AIX_Stream_GetFinalStatus(), 0);
    AIX_Stream_Cancel();  // no stream: nothing to cancel
    EXPECT_EQ(AIX_Stream_IsActive(), 0);
}

TEST_F(AixStreamThread, ErrorStatusEndsTheStreamWith408) {
    fake().Setup("another-key");
    ASSERT_EQ(Start(L"Hi"), 0);
    EXPECT_EQ(Consume(true), L"");
    EXPECT_EQ(ExitCode(), 1u);
    EXPECT_EQ(AIX_Stream_GetFinalStatus(), 408);
    const std::wstring error = AIX_Stream_GetFinalError();
    EXPECT_TRUE(Contains(error, L"[AIX:AIX_StreamThread] Error (408): HTTP Status  401. Response: "))
        << plain::Utf8(error);
    EXPECT_TRUE(Contains(error, L"Invalid API Key"));
    EXPECT_FALSE(Contains(error, plain::Wide(aixfix::kKey)));
}

TEST_F(AixStreamThread, StartRefusalsAndTheCutPrompt) {
    AIX_SetAPI_Key("");
    EXPECT_EQ(AIX_ChatCompletion_StreamStart(L"Hi"), 401);
    EXPECT_TRUE(Contains(AIX_GetLastError(), L"Error (401): API key not set (or truncated)."));
    EXPECT_EQ(AIX_Stream_IsActive(), 0) << "a refused start leaves no stream active";
    AIX_SetAPI_Key(aixfix::kKey);

    const std::wstring prompt(70000, L'p');
    ASSERT_EQ(Start(prompt), 0);
    // Two OK lines: the truncation warning and the started thread.
    const std::string log = AIX_GetLog();
    const std::string ok = "[AIX:AIX_ChatCompletion_StreamStart]: OK.";
    const size_t firstOk = log.find(ok);
    ASSERT_NE(firstOk, std::string::npos) << log;
    EXPECT_NE(log.find(ok, firstOk + ok.size()), std::string::npos) << log;
    Consume(true);
    EXPECT_EQ(ExitCode(), 0u);
    const aixfix::Request r = OnlyRequest();
    const int32_t doc = W_JSON_ParseStringUtf8(r.body);
    ASSERT_GT(doc, 0) << r.body.substr(0, 200);
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"messages[0].content"), std::wstring(65536, L'p'));
    W_JSON_FreeHandle(doc);
}

TEST_F(AixStreamThread, ThreadWithoutItsRecordFails) {
    EXPECT_EQ(AIX_StreamThread(nullptr), 1u);
    EXPECT_EQ(AIX_Stream_GetFinalStatus(), 400);
    EXPECT_EQ(AIX_Stream_GetFinalError(), L"Internal Error: NULL parameter passed to stream thread.");
    EXPECT_EQ(AIX_Stream_IsActive(), 0);
}

}  // namespace
