// Per-thread HTTP client record: set-up values on the set-up thread only, setters, and the error record format.
#include "net/http_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "net/http_internal.h"

namespace {

// Runs fn on a new thread (a fresh, zero-filled record) and waits for it.
template <typename Fn>
void OnFreshThread(Fn fn) {
    std::thread t(fn);
    t.join();
}

// Makes the next HTP_Initialize run the whole set-up again.
void ResetSetUp() {
    INT_HTP_DeleteRegistryLock();
    HTP_ResetInitFlags();
}

TEST(HttpState, EveryThreadStartsWithTheSetUpTimeouts) {
    // A worker thread that never ran the set-up must not send without time-outs: one silent server would hold it
    // for ever.
    ResetSetUp();
    OnFreshThread([] {
        HTP_ThreadState& st = INT_HTP_State();
        EXPECT_EQ(st.resolveTimeoutMs, 5000);
        EXPECT_EQ(st.connectTimeoutMs, 10000);
        EXPECT_EQ(st.sendTimeoutMs, 15000);
        EXPECT_EQ(st.receiveTimeoutMs, 720000);
        EXPECT_EQ(st.proxyOn, 0);
        EXPECT_EQ(st.proxyBypass, L"<local>");
        EXPECT_EQ(HTP_GetUserAgentPreset(), 0);
        EXPECT_EQ(HTP_GetDefaultFlags(), 0);
        EXPECT_EQ(HTP_GetApiKey(), "");
        EXPECT_EQ(INT_HTP_RegistryLock(), nullptr);  // the process set-up has not run yet
    });
}

TEST(HttpState, SetUpKeepsTimeoutsThatWereSetAndResetsTheRest) {
    ResetSetUp();
    OnFreshThread([] {
        HTP_ThreadState& st = INT_HTP_State();
        st.connectTimeoutMs = 0;  // as the set-up rule reads: a connect time-out of 0 takes the defaults ...
        st.receiveTimeoutMs = 30000;
        HTP_Initialize();
        EXPECT_EQ(st.resolveTimeoutMs, 5000);
        EXPECT_EQ(st.connectTimeoutMs, 10000);
        EXPECT_EQ(st.sendTimeoutMs, 15000);
        EXPECT_EQ(st.receiveTimeoutMs, 30000);  // ... but a receive time-out that was set is kept
        EXPECT_NE(INT_HTP_RegistryLock(), nullptr);
    });
    OnFreshThread([] {
        HTP_SetApiKey("k");
        HTP_Initialize();  // already done: this thread's record is not touched
        EXPECT_EQ(HTP_GetApiKey(), "k");
    });
    ResetSetUp();
    OnFreshThread([] {
        HTP_ThreadState& st = INT_HTP_State();
        st.connectTimeoutMs = 7000;
        st.resolveTimeoutMs = 1;
        st.proxyOn = 1;
        HTP_SetDebugTrace(5);
        HTP_Initialize();
        EXPECT_EQ(st.connectTimeoutMs, 7000);  // a set connect time-out keeps the first seven fields
        EXPECT_EQ(st.resolveTimeoutMs, 1);
        EXPECT_EQ(st.proxyOn, 1);
        EXPECT_EQ(HTP_GetDebugTrace(), 0);  // the rest is always reset
    });
}

TEST(HttpState, Setters) {
    OnFreshThread([] {
        HTP_SetApiKey("  key 1  ");
        EXPECT_EQ(HTP_GetApiKey(), "key 1");
        for (int32_t preset : {31, -1}) {
            HTP_SetUserAgentPreset(preset);
            EXPECT_EQ(HTP_GetUserAgentPreset(), 0);
        }
        HTP_SetUserAgentPreset(30);
        EXPECT_EQ(HTP_GetUserAgentPreset(), 30);
        HTP_SetDebugTrace(7);
        EXPECT_EQ(HTP_GetDebugTrace(), 1);
    });
}

TEST(HttpState, ErrorRecordFormat) {
    OnFreshThread([] {
        EXPECT_EQ(HTP_GetLastErrorText(), "No errors recorded.");
        INT_HTP_RecordError("HTP_Request", 12002, "", "");
        const std::regex stamped(
            R"(^\[\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\] HTP_Request: Error \( 12002\): Request timed out$)");
        EXPECT_TRUE(std::regex_match(HTP_GetLastErrorText(), stamped)) << HTP_GetLastErrorText();
        EXPECT_EQ(HTP_GetLastErrorCode(), 12002);

        INT_HTP_RecordError("HTP_Request", 404, std::string(200, 'u'), "GET HTTP Status Error: 404 | Body: Not found");
        const std::string text = HTP_GetLastErrorText();
        EXPECT_NE(
            text.find("] HTP_Request (URL: " + std::string(80, 'u') +
                      ") (Type: GET HTTP Status Error: 404 | Body: Not found): Error ( 404): HTTP status code 404"),
            std::string::npos)
            << text;

        INT_HTP_RecordError("T", 0, "ignored", "");
        EXPECT_EQ(HTP_GetLastErrorText(), "No errors recorded.");
        EXPECT_EQ(HTP_GetLastErrorCode(), 0);

        HTP_ClearErrors(2);  // not 1: the log stays
        EXPECT_NE(HTP_GetErrorLog(), "");
        HTP_ClearErrors(1);
        EXPECT_EQ(HTP_GetErrorLog(), "");
    });
}

TEST(HttpState, ErrorLogIsCutBack) {
    OnFreshThread([] {
        // Each line: 22-character stamp, the tag, ": Error ( 12002): Request timed out" (35), CR LF.
        const std::string tag(100 - 22 - 35 - 2, 't');
        for (int i = 0; i < 163; ++i)
            INT_HTP_RecordError(tag, 12002, "", "");
        EXPECT_EQ(HTP_GetErrorLog().size(), 16300u);
        INT_HTP_RecordError(std::string(84 - 22 - 35 - 2, 's'), 12002, "", "");
        EXPECT_EQ(HTP_GetErrorLog().size(), 16384u);  // exactly at the cap: whole
        INT_HTP_RecordError(tag, 12002, "", "");
        const std::string log = HTP_GetErrorLog();
        EXPECT_EQ(log.size(), 8192u);  // past the cap: its last 8192 characters
        EXPECT_EQ(log.substr(log.size() - 37), ": Error ( 12002): Request timed out\r\n");
    });
}

TEST(HttpState, ErrorTexts) {
    EXPECT_EQ(INT_HTP_ErrorText(599), "HTTP status code 599");
    EXPECT_EQ(INT_HTP_ErrorText(12029), "Cannot connect to server");
    EXPECT_EQ(INT_HTP_ErrorText(122), "HTTP status code 122");  // the status range is tested first
    EXPECT_EQ(INT_HTP_ErrorText(0), "OK");
    EXPECT_NE(INT_HTP_ErrorText(99).find("HTTP status code"), 0u);
    EXPECT_NE(INT_HTP_ErrorText(600).find("HTTP status code"), 0u);
    EXPECT_EQ(INT_HTP_ErrorText(0xDEADBEEF), "Unknown error: 3735928559 (Hex: DEADBEEF)");
}

}  // namespace

namespace {

TEST(HttpState, ThreadsEndCleanlyAfterUsingTheirRecords) {
    // Every thread's record is freed when its thread ends. Many short threads that fill their records (as the
    // connection and worker threads do) each see only their own record and all end without touching freed memory
    // (a record kept as a C++ thread_local object crashed here at thread exit with this toolchain).
    std::atomic<int> intact{0};
    for (int round = 0; round < 100; ++round) {
        std::thread workers[8];
        for (int i = 0; i < 8; ++i) {
            workers[i] = std::thread([i, &intact] {
                const std::string key(64 + i, 'k');
                HTP_SetApiKey(key);
                INT_HTP_RecordError("HTP_Request", 400 + i, std::string(100, 'u'), "GET");
                INT_HTP_State().lastBodyText.assign(300, L'b');
                if (HTP_GetApiKey() == key && HTP_GetLastErrorCode() == 400 + i) {
                    ++intact;
                }
            });
        }
        for (std::thread& w : workers) {
            w.join();
        }
    }
    EXPECT_EQ(intact.load(), 800);
}

}  // namespace
