// Method handlers beyond the envelopes: the progress token and the activity record of a tools/call; the
// cancellation records, the IQ task a cancelled scanner request takes along, and how resources/list shows the
// records; the fixed resource and prompt answers.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "server/activity.h"
#include "server/jsonrpc.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "server/methods.h"
#include "server/progress.h"
#include "server_test_util.h"
#include "support/test_env.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/system/memory_store.h"

namespace {

using servertest::ValueText;

std::mutex g_sinkLock;
std::wstring g_shown;
void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_shown += text;
}

std::wstring TakeLog() {
    for (int i = 0; i < 8; ++i)
        MCP_Log_FlushToWindow();
    std::lock_guard<std::mutex> lock(g_sinkLock);
    std::wstring out;
    out.swap(g_shown);
    return out;
}

// A memory store of temporary entries only, standing in for the memory tools.
std::map<std::string, std::wstring> g_memory;
int32_t FakeStore(const std::string& key, const std::wstring& value, int32_t persistent, int32_t ttl, int32_t owner) {
    if (persistent != 0 || ttl != 0 || owner != 0)
        return 0;
    g_memory[key] = value;
    return 1;
}
std::string FakeRecall(const std::string& key, int32_t& found, int32_t& fromMemory, std::string& type) {
    const auto it = g_memory.find(key);
    found = it != g_memory.end() ? 1 : 0;
    fromMemory = found;
    type = found ? "TEMPORARY" : "";
    return found ? W_JSON_WStringToUtf8(it->second) : std::string();
}
std::string FakeListKeys(int32_t scope, const std::string& filter) {
    std::string keys;
    if (scope == 0 && filter.empty()) {
        for (const auto& entry : g_memory)
            keys += entry.first + "\r\n";
    }
    return keys;
}

class Methods : public ::testing::Test {
  protected:
    void SetUp() override {
        servertest::EnsureJson();
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureSink);
        Halvermoor_InitActivityTracker();
        TakeLog();
    }
    void TearDown() override {
        MCP_IO_SetMemoryStore(ToolIoMemoryOps());
        MCP_SetMemoryKeyLister(nullptr);
        g_memory.clear();
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Init();
    }
    static void InstallFakeMemory() {
        ToolIoMemoryOps ops;
        ops.store = &FakeStore;
        ops.recallEx = &FakeRecall;
        MCP_IO_SetMemoryStore(ops);
        MCP_SetMemoryKeyLister(&FakeListKeys);
    }
};

TEST_F(Methods, ProgressTokenIsTakenOnlyFromPositiveNumbers) {
    struct Case {
        const char* params;
        const wchar_t* shown;  // the token line expected, nullptr for none
    };
    const Case cases[] = {
        {R"({"name":"x::y","_meta":{"progressToken":7}})", L"[Progress] Token extracted: 7"},
        {R"({"name":"x::y","_meta":{"progressToken":7.6}})", L"[Progress] Token extracted: 8"},
        {R"({"name":"x::y","meta":{"progressToken":3}})", L"[Progress] Token extracted: 3"},
        {R"({"name":"x::y","_meta":{},"meta":{"progressToken":3}})", nullptr},
        {R"({"name":"x::y","_meta":{"progressToken":"7"}})", nullptr},
        {R"({"name":"x::y","_meta":{"progressToken":0}})", nullptr},
        {R"({"name":"x::y","_meta":{"progressToken":-4}})", nullptr},
        {R"({"name":"x::y","_meta":{"progressToken":1e12}})", nullptr},
        {R"({"name":"x::y"})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const std::string answer = INT_ProcessCommand(
            std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)") + c.params + "}");
        EXPECT_EQ(ValueText(answer, L"result.status"), "\"FAILED\"") << answer;
        const std::wstring log = TakeLog();
        if (c.shown != nullptr) {
            EXPECT_NE(log.find(c.shown), std::wstring::npos) << log;
            EXPECT_NE(log.find(L"[Progress] Operation complete. Total time: 0."), std::wstring::npos) << log;
        } else {
            EXPECT_EQ(log.find(L"[Progress]"), std::wstring::npos) << log;
        }
        EXPECT_EQ(MCP_Progress_IsActive(), 0) << "the token lives only for its call";
    }
}

TEST_F(Methods, ToolCallIsTrackedWithItsDisplayName) {
    INT_ProcessCommand(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":" No::Such "}})");
    INT_ProcessCommand(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"ToolCatalog.CallTool",)"
                       R"("arguments":{"tool_name":"FileTools::ReadFile"}}})");
    const std::wstring log = TakeLog();
    EXPECT_NE(log.find(L"[#1] no::such STARTED"), std::wstring::npos) << log;
    // A tool's FAILED result is still a result: the operation completes.
    EXPECT_NE(log.find(L"[#1] no::such COMPLETED ("), std::wstring::npos) << log;
    EXPECT_NE(log.find(L"[#2] toolcatalog.calltool -> filetools::readfile STARTED"), std::wstring::npos) << log;
    std::vector<Halvermoor_OperationSlot> slots;
    int32_t chat = 0;
    ASSERT_EQ(Halvermoor_Snapshot(slots, chat, 1), 1);
    EXPECT_EQ(slots[0].state, kActivityCompleted);
    EXPECT_EQ(slots[0].client, "127.0.0.1");
    EXPECT_EQ(slots[0].kind, kActivityKindExec);
    EXPECT_EQ(Halvermoor_GetActiveCount(), 0);
}

TEST_F(Methods, CancellationRecordsAreKeptAndListedAsResources) {
    InstallFakeMemory();
    EXPECT_EQ(ValueText(INT_ProcessCommand(R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})"), L"result"),
              R"({"resources":[]})");
    EXPECT_EQ(INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled",)"
                                 R"("params":{"requestId":42,"reason":"User pressed stop"}})"),
              "");
    EXPECT_EQ(INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"9"}})"),
              "");
    // Without a usable request id the cancellation is only counted.
    INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"reason":"x"}})");
    INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"abc"}})");

    ASSERT_EQ(g_memory.size(), 4u);
    EXPECT_EQ(g_memory["DEVU_Request_42_Cancel"], L"User pressed stop");
    EXPECT_EQ(g_memory["DEVU_Request_9_Cancel"], L"Cancelled by user.");
    const std::wstring stamp = g_memory["DEVU_Request_42_Stamp"];
    ASSERT_EQ(stamp.size(), 19u) << "MM-DD-YYYY HH:MM:SS";
    EXPECT_EQ(stamp[2], L'-');
    EXPECT_EQ(stamp[5], L'-');
    EXPECT_EQ(stamp[10], L' ');
    EXPECT_EQ(stamp[13], L':');
    EXPECT_EQ(MCP_ReadMemoryResource("zol-memory:/temporary/DEVU_Request_42_Cancel"), "User pressed stop");
    EXPECT_EQ(MCP_ReadMemoryResource("no slash"), "");

    const std::string listed = INT_ProcessCommand(R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})");
    EXPECT_EQ(ValueText(listed, L"result.resources[0].uri"), R"("zol-memory:/temporary/DEVU_Request_42_Cancel")");
    EXPECT_EQ(ValueText(listed, L"result.resources[0].name"), R"("DEVU_Request_42_Cancel")");
    EXPECT_EQ(ValueText(listed, L"result.resources[0].description"), R"("A temporary, in-memory resource.")");
    EXPECT_EQ(ValueText(listed, L"result.resources[3].name"), R"("DEVU_Request_9_Stamp")");
    EXPECT_EQ(ValueText(listed, L"result.resources[4]"), "");
}

TEST_F(Methods, CancellationWithoutMemoryStoreIsOnlyCounted) {
    EXPECT_EQ(INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})"),
              "");
    EXPECT_EQ(ValueText(INT_ProcessCommand(R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})"), L"result"),
              R"({"resources":[]})");
}

// The real memory store in a scratch folder, shared by the handlers and the IQ task table, and a fresh table.
class MethodsWithIqTasks : public Methods {
  protected:
    void SetUp() override {
        Methods::SetUp();
        scratch_ = testenv::MakeScratchDir(L"methods-cancel");
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        ToolIoMemoryOps ops;
        ops.store = &MCP_MemoryStore;
        ops.recallEx = &MCP_MemoryRecallEx;
        MCP_IO_SetMemoryStore(ops);
        INT_IQAsync_ResetForTests();
        // As start-up installs it.
        MCP_SetCancelledTaskHandler([](const std::string& taskId, const std::string& reason) {
            IQAsync_CancelOnNotification(taskId, reason, 0);
        });
    }
    void TearDown() override {
        MCP_SetCancelledTaskHandler(nullptr);
        INT_IQAsync_ResetForTests();
        MCP_IO_SetMemoryStore(ToolIoMemoryOps());
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
        Methods::TearDown();
    }
    std::wstring scratch_;
};

// The scanner records the IQ task it started for a request; cancelling the request cancels that task and no other.
TEST_F(MethodsWithIqTasks, CancellationOfAScannerRequestCancelsItsAsyncTask) {
    std::string linked, unlinked, blank;
    int32_t linkedSlot = 0, unlinkedSlot = 0, blankSlot = 0;
    ASSERT_EQ(IQAsync_BeginTask("TradingIQ", "{}", linked, linkedSlot, 0), 1);
    ASSERT_EQ(IQAsync_BeginTask("TradingIQ", "{}", unlinked, unlinkedSlot, 0), 1);
    ASSERT_EQ(IQAsync_BeginTask("TradingIQ", "{}", blank, blankSlot, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("DEVU_Request_77_TaskID", W_JSON_Utf8ToWString(" " + linked + " "), 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("DEVU_Request_80_TaskID", W_JSON_Utf8ToWString(blank), 0, 0, 0), 1);

    // A request without a recorded task leaves every task running.
    INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":78}})");
    EXPECT_EQ(IQAsync_GetSlotStatus(linkedSlot), kIQQueued);
    EXPECT_EQ(IQAsync_GetSlotStatus(unlinkedSlot), kIQQueued);

    INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled",)"
                       R"("params":{"requestId":77,"reason":"Client went away"}})");
    EXPECT_EQ(IQAsync_GetSlotStatus(linkedSlot), kIQCancelled);
    EXPECT_EQ(IQAsync_GetTaskResult(linked), IQAsync_CancelledJson("Client went away"));
    EXPECT_EQ(IQAsync_GetSlotStatus(unlinkedSlot), kIQQueued);

    INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"80"}})");
    EXPECT_EQ(IQAsync_GetSlotStatus(blankSlot), kIQCancelled);
    EXPECT_EQ(IQAsync_GetTaskResult(blank), IQAsync_CancelledJson("Cancelled by user."));
    EXPECT_EQ(IQAsync_GetSlotStatus(unlinkedSlot), kIQQueued);
}

TEST_F(Methods, FixedResourceAndPromptAnswers) {
    struct Case {
        const char* method;
        const char* result;
    };
    const Case cases[] = {
        {"resources/read", R"({"contents":[]})"},
        {"resources/templates/list", R"({"resourceTemplates":[]})"},
        {"prompts/list", R"({"prompts":[]})"},
        {"RESOURCES/READ", R"({"contents":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const std::string answer = INT_ProcessCommand(std::string(R"({"jsonrpc":"2.0","id":"q","method":")") +
                                                      c.method + R"(","params":{"uri":"zol-memory:/x"}})");
        EXPECT_EQ(answer, std::string(R"({"jsonrpc":"2.0","id":"q","result":)") + c.result + "}");
    }
}

TEST_F(Methods, InitializedNotificationNamesTheCurrentSession) {
    INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{"session_id":"s-77"}})");
    EXPECT_EQ(SSE_GetCurrentSession(), "s-77");
    // A notification without a session leaves it.
    INT_ProcessCommand(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(SSE_GetCurrentSession(), "s-77");
}

}  // namespace
