// Method handlers beyond the envelopes: the progress token and the activity record of a tools/call, the
// cancellation records and how resources/list shows them, and the fixed resource and prompt answers.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/activity.h"
#include "server/jsonrpc.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "server/methods.h"
#include "server/progress.h"
#include "server_test_util.h"
#include "tools/registry/tool_io_memory.h"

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
