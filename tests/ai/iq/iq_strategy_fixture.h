// Strategy tests: the IQ runtime fixture with the LM Studio client pointed at the fake (one loaded model "qwen"),
// the IQ model set to it, and task threads started on the test's own thread unless a test asks for real ones.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "ai/iq/iq_dispatch.h"
#include "ai/iq/iq_fixture.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_model_tools.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/local/lms_fixture.h"

namespace iqstrat {

inline void NoSleep(int32_t) {}

// A cache clock ahead of the real one by 10 s more at every reading: no GET answer cached before (by this fixture
// or by tests on the real clock) is ever served again, so every model detection asks the fake.
inline uint32_t AdvancingClock() {
    static std::atomic<uint32_t> ahead{0};
    return GetTickCount() + ahead.fetch_add(10000) + 10000;
}

// The user, system, temperature and max_tokens of one chat request the fake received.
struct Chat {
    std::string system;
    std::string user;
    std::string temperature;
    std::string maxTokens;
};

class StrategyTest : public iqfix::IqTest {
  protected:
    void SetUp() override {
        IqTest::SetUp();
        ASSERT_TRUE(fake().Start());
        fake().Setup(lmsfix::kOneModel);
        LMS_Init("http://127.0.0.1:9/unused");
        LMS_Init(fake().ApiBase());
        LMS_SetRetryPolicy(3, 1, 350);
        LMS_SetAutoLoadPolicy(0, 20000, 100);
        INT_LMS_SetSleep(&NoSleep);
        INT_HTP_SetCacheClock(&AdvancingClock);
        INT_LMS_ResetUsageTable();
        INT_IQ_ResetSelectedModel();
        IQAPI_SetModel("qwen");
        INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn thread, int32_t token) {
            thread(token);
            return true;
        });
        fake().TakeLog();
    }
    void TearDown() override {
        INT_IQ_SetThreadStarterForTests(nullptr);
        INT_LMS_SetSleep(nullptr);
        INT_HTP_SetCacheClock(nullptr);
        IQAPI_SetModel("");
        IqTest::TearDown();
    }

  public:
    // An empty answer costs this many chat requests: the model client asks three times, then once more with a
    // rewritten prompt.
    static constexpr int32_t kEmptyRequests = 4;

    static lmsfix::FakeLmStudio& fake() { return lmsfix::FakeLmStudio::Get(); }

    // Calls a tool's handler on a request naming the tool with these arguments; the reply text, and in taskId the
    // task id it names (empty when it names none).
    static std::string CallHandler(int32_t (*handler)(int32_t),
                                   const std::string& tool,
                                   const std::string& args,
                                   std::string& taskId) {
        const int32_t req = Request(tool, args);
        const std::string text = iqfix::TakeText(handler(req));
        W_JSON_FreeHandle(req);
        taskId = iqfix::JsonAt(text, "task_id");
        return text;
    }
    // Calls the handler with the task thread on this thread; the result JSON of the task it began.
    static std::string RunToResult(int32_t (*handler)(int32_t),
                                   const std::string& tool,
                                   const std::string& args,
                                   std::string& taskId) {
        CallHandler(handler, tool, args, taskId);
        EXPECT_NE(IQAsync_GetTaskStatus(taskId), kIQRunning);
        return IQAsync_GetTaskResult(taskId);
    }
    // Begins a task of this name with the payload and runs its thread here; the thread's exit code.
    static int32_t RunPayload(IQTaskThreadFn thread,
                              const std::string& taskName,
                              const std::string& payload,
                              std::string& taskId) {
        int32_t slot = 0;
        EXPECT_EQ(IQAsync_BeginTask(taskName, payload, taskId, slot, 0), 1);
        return thread(IQAsync_GetSlotToken(slot));
    }
    // One model call that answers nothing, through every retry of the model client.
    static void QueueEmpty() { fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("   "), kEmptyRequests); }

  protected:
    void QueueReply(const std::string& content) {
        fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer(content));
    }
    std::vector<Chat> Chats() {
        std::vector<Chat> out;
        for (const lmsfix::Request& r : fake().Take("POST", "/v1/chat/completions")) {
            Chat c;
            c.system = lmsfix::JsonAt(r.body, "messages[0].content");
            c.user = lmsfix::JsonAt(r.body, "messages[1].content");
            c.temperature = lmsfix::JsonAt(r.body, "temperature");
            c.maxTokens = lmsfix::JsonAt(r.body, "max_tokens");
            out.push_back(c);
        }
        return out;
    }
    // Calls the tool through the IQ dispatcher; returns the reply text and the task id it names.
    static std::string Start(const std::string& tool, const std::string& args, std::string& taskId) {
        return CallHandler(&FM_IQ_Dispatcher, tool, args, taskId);
    }
    // Waits (with a deadline) until the task has ended; its status code.
    static int32_t WaitEnded(const std::string& taskId, DWORD limitMs = 60000) {
        const DWORD start = GetTickCount();
        int32_t status = IQAsync_GetTaskStatus(taskId);
        while ((status == kIQQueued || status == kIQRunning) && GetTickCount() - start < limitMs) {
            Sleep(20);
            status = IQAsync_GetTaskStatus(taskId);
        }
        return status;
    }
};

// The text a strategy body returned, which its task keeps as the text of the completed response.
inline std::string Body(const std::string& taskId) {
    return iqfix::JsonAt(IQAsync_GetTaskResult(taskId), "content[0].text");
}

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The text between a final answer's delimiter lines; "<not delimited>" unless the answer begins with the line
// "[BEG]" and ends with the line "[END]". Blank lines next to the delimiters are not part of the text.
inline std::string Answer(const std::string& finalAnswer) {
    const std::string begin = "[BEG]\r\n";
    const std::string end = "\r\n[END]";
    if (finalAnswer.rfind(begin, 0) != 0 || finalAnswer.size() < begin.size() + end.size() ||
        finalAnswer.compare(finalAnswer.size() - end.size(), end.size(), end) != 0) {
        return "<not delimited>";
    }
    std::string inner = finalAnswer.substr(begin.size(), finalAnswer.size() - begin.size() - end.size());
    while (inner.rfind("\r\n", 0) == 0) {
        inner.erase(0, 2);
    }
    while (inner.size() >= 2 && inner.compare(inner.size() - 2, 2, "\r\n") == 0) {
        inner.resize(inner.size() - 2);
    }
    return inner;
}

}  // namespace iqstrat
