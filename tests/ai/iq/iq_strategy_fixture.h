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
    static lmsfix::FakeLmStudio& fake() { return lmsfix::FakeLmStudio::Get(); }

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
    std::string Start(const std::string& tool, const std::string& args, std::string& taskId) {
        const int32_t req = Request(tool, args);
        const std::string text = iqfix::TakeText(FM_IQ_Dispatcher(req));
        W_JSON_FreeHandle(req);
        taskId = iqfix::JsonAt(text, "task_id");
        return text;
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
