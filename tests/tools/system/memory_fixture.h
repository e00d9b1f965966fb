// Shared set-up of the memory store tests: a fresh map and a Memory folder in a scratch folder, a settable clock,
// and request/response helpers for the MemoryTools handlers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "core/text_encoding.h"
#include "server/methods.h"
#include "support/test_env.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/system/memory_internal.h"
#include "tools/system/memory_store.h"

namespace memfix {

// 2026-01-01 00:00 local, as a FILETIME value; tests move it forward.
inline int64_t& FakeNow() {
    static int64_t now = 134117856000000000LL;
    return now;
}
inline int64_t FakeClock() {
    return FakeNow();
}
constexpr int64_t kSecond = 10000000;

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        scratch_ = testenv::MakeScratchDir(L"mem");
        folder_ = scratch_ + L"\\Memory\\";
        MCP_MemorySetFolder(folder_);
        MCP_MemoryInitTree();
        MCP_MemorySetClock(&FakeClock);
        MCP_MemoryInstallHooks();
    }
    void TearDown() override {
        MCP_IO_SetMemoryStore(ToolIoMemoryOps{});
        MCP_SetMemoryKeyLister(nullptr);
        MCP_MemorySetClock(nullptr);
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
    }

    // The file that holds a key's permanent value.
    std::wstring File(const std::string& key) const { return RawFile(INT_Memory_FileNameOfKey(key)); }
    bool FileExists(const std::string& key) const { return RawFileExists(INT_Memory_FileNameOfKey(key)); }
    // A file of the Memory folder by its own name (such as one written under an earlier naming).
    std::wstring RawFile(const std::wstring& name) const { return folder_ + name; }
    bool RawFileExists(const std::wstring& name) const {
        return GetFileAttributesW(RawFile(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string Recall(const std::string& key, int32_t& found, int32_t& isTemp, std::string& type) {
        return MCP_MemoryRecallEx(key, found, isTemp, type);
    }
    // The value and its type text, "" and "" when not found.
    std::pair<std::string, std::string> Get(const std::string& key) {
        int32_t found = 0;
        int32_t isTemp = 0;
        std::string type;
        std::string value = MCP_MemoryRecallEx(key, found, isTemp, type);
        return {value, type};
    }

    std::wstring scratch_;
    std::wstring folder_;
};

// Owns one JSON document.
class Doc {
  public:
    explicit Doc(int32_t handle) : handle_(handle) {}
    ~Doc() {
        if (handle_ > 0)
            W_JSON_FreeHandle(handle_);
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t get() const { return handle_; }
    std::string Str(const std::wstring& path) const { return HTP_WideToUtf8(W_JSON_GetStringByPath(handle_, path)); }
    std::string Status() const { return Str(L"status"); }
    std::string Text() const { return Str(L"content[0].text"); }

  private:
    int32_t handle_;
};

// A tools/call request document for `tool` with `argumentsJson` as its arguments.
inline int32_t Request(const std::string& tool, const std::string& argumentsJson = "{}") {
    const std::string text = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"" + tool +
                             "\",\"arguments\":" + argumentsJson + "}}";
    return W_JSON_ParseString(HTP_Utf8ToWide(text));
}

// Parses a payload text (the response's content text) as its own document.
inline int32_t Payload(const std::string& text) {
    return W_JSON_ParseString(HTP_Utf8ToWide(text));
}

}  // namespace memfix
