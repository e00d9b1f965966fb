// Shared set-up of the timer tests: a fresh memory store in a scratch folder, the timer clock fixed at a settable
// local instant, the log captured, and helpers to call the TimerTools handlers and read their answers.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "support/test_env.h"
#include "timers/timer_executors.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_recovery.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "timers/timer_tools.h"
#include "tools/system/memory_store.h"

namespace timerfix {

inline TimerLocalTime& FakeNow() {
    static TimerLocalTime now;
    return now;
}
inline void FakeClock(TimerLocalTime& now) {
    now = FakeNow();
}
inline void SetNow(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s = 0, int32_t ms = 0) {
    FakeNow() = TimerLocalTime{y, mo, d, h, mi, s, ms};
}

inline std::mutex& SinkLock() {
    static std::mutex m;
    return m;
}
inline std::wstring& SinkText() {
    static std::wstring t;
    return t;
}
inline void Sink(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(SinkLock());
    SinkText() += text;
}
// Everything logged since the test began.
inline std::string LogText() {
    MCP_Log_FlushToWindow();
    std::lock_guard<std::mutex> lock(SinkLock());
    return plain::Utf8(SinkText());
}

// Owns one JSON document.
class Doc {
  public:
    explicit Doc(int32_t handle = 0) : handle_(handle) {}
    ~Doc() {
        if (handle_ > 0)
            W_JSON_FreeHandle(handle_);
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    static int32_t Parse(const std::string& text) { return W_JSON_ParseString(HTP_Utf8ToWide(text)); }
    int32_t get() const { return handle_; }
    int32_t& ref() { return handle_; }
    std::string Str(const std::string& path) const {
        return HTP_WideToUtf8(W_JSON_GetStringByPath(handle_, HTP_Utf8ToWide(path)));
    }
    std::string Num(const std::string& path) const {
        return HTP_WideToUtf8(W_JSON_GetNumberByPath(handle_, HTP_Utf8ToWide(path)));
    }
    bool Has(const std::string& path) const { return W_JSON_FindNodeByPath(handle_, HTP_Utf8ToWide(path)) > 0; }
    int32_t Type(const std::string& path) const { return W_JSON_GetTypeByPath(handle_, HTP_Utf8ToWide(path)); }
    std::string Text() const { return HTP_WideToUtf8(W_JSON_ToString(handle_, 0, 0)); }

  private:
    int32_t handle_;
};

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        scratch_ = testenv::MakeScratchDir(L"timers");
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        SetNow(2024, 1, 1, 10, 0);
        TT_SetClock(&FakeClock);
        IQExec_SetExecutors(&TT_RunPromptExecutors);  // as start-up links them
        TT_SetBucketsCurrent(0);
        INT_TT_SetStartupRecoveryDoneForTests(0);  // each test starts as a fresh process would
        MCP_Log_Init();
        {
            std::lock_guard<std::mutex> lock(SinkLock());
            SinkText().clear();
        }
        MCP_Log_SetWindowSink(&Sink);
    }
    void TearDown() override {
        MCP_Log_SetWindowSink(nullptr);
        IQExec_SetExecutors(nullptr);
        TT_SetClock(nullptr);
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
    }

    static std::string Recall(const std::string& key) { return HTP_WideToUtf8(MCP_MemoryRecall(key)); }
    static void Put(const std::string& key, const std::string& value, int32_t persistent = 1) {
        ASSERT_EQ(1, MCP_MemoryStore(key, HTP_Utf8ToWide(value), persistent, 0, 0));
    }
    // The stored record of a timer, parsed.
    static int32_t Stored(const std::string& id) { return Doc::Parse(Recall(TT_JobKey(id))); }
    static TimerIdList List(const std::string& key) {
        TimerIdList list;
        TT_LoadIdList(key, list);
        return list;
    }

    // Calls a handler through the bridge and parses the tool's answer: the content text of a COMPLETED response,
    // or the whole response otherwise (failed payloads, error documents).
    static int32_t Call(const std::string& method, const std::string& args) {
        const std::string text = MCP_Timer_InvokeToolJson(method, args);
        Doc response(Doc::Parse(text));
        if (response.Str("status") == "COMPLETED")
            return Doc::Parse(response.Str("content[0].text"));
        return Doc::Parse(text);
    }
    // The failure message of a FAILED response ("" when the call did not fail).
    static std::string FailureText(const std::string& method, const std::string& args) {
        Doc response(Doc::Parse(MCP_Timer_InvokeToolJson(method, args)));
        if (response.Str("status") != "FAILED")
            return "";
        return response.Str("content[0].text");
    }

    std::wstring scratch_;
};

}  // namespace timerfix
