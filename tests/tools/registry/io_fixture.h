// Shared helpers of the tool I/O tests: an in-memory stand-in for the memory store, a scratch folder, request
// documents and outcome-pack readers.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "json/json.h"
#include "support/test_env.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_memory.h"

namespace iofix {

struct MemEntry {
    std::string value;  // UTF-8
    int32_t persistent = 0;
};

inline std::map<std::string, MemEntry>& Memory() {
    static std::map<std::string, MemEntry> entries;
    return entries;
}

inline int32_t& MemoryStoreFailures() {  // stores that fail before the next one succeeds
    static int32_t n = 0;
    return n;
}

inline std::string FakeRecallEx(const std::string& key, int32_t& found, int32_t& fromMemory, std::string& type) {
    const auto it = Memory().find(key);
    if (it == Memory().end()) {
        found = 0;
        return std::string();
    }
    found = 1;
    fromMemory = it->second.persistent != 0 ? 0 : 1;
    type = it->second.persistent != 0 ? "PERMANENT" : "TEMPORARY";
    return it->second.value;
}

inline int32_t FakeStore(const std::string& key, const std::wstring& value, int32_t persistent, int32_t, int32_t) {
    if (MemoryStoreFailures() > 0) {
        --MemoryStoreFailures();
        return 0;
    }
    std::string utf8;
    INT_IO_Utf16ToUtf8(value, utf8);
    Memory()[key] = MemEntry{utf8, persistent};
    return 1;
}

inline void FakeDeletePattern(const std::string& pattern) {
    Memory().erase(pattern);  // the tests use exact keys only
}

// Installs the fake store for the lifetime of the object (and empties it).
class FakeMemoryScope {
  public:
    FakeMemoryScope() {
        Memory().clear();
        MemoryStoreFailures() = 0;
        ToolIoMemoryOps ops;
        ops.recallEx = &FakeRecallEx;
        ops.store = &FakeStore;
        ops.deletePattern = &FakeDeletePattern;
        saved_ = MCP_IO_SetMemoryStore(ops);
    }
    ~FakeMemoryScope() { MCP_IO_SetMemoryStore(saved_); }
    FakeMemoryScope(const FakeMemoryScope&) = delete;
    FakeMemoryScope& operator=(const FakeMemoryScope&) = delete;

  private:
    ToolIoMemoryOps saved_;
};

// A scratch folder removed when the object goes.
class Scratch {
  public:
    explicit Scratch(const std::wstring& label) : dir_(testenv::MakeScratchDir(label)) {}
    ~Scratch() { testenv::RemoveTree(dir_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }
    std::string PathUtf8(const std::wstring& name) const { return W_JSON_WStringToUtf8(Path(name)); }

  private:
    std::wstring dir_;
};

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// A request document {"params":{"arguments": <argsJson>}} (freed by the caller).
inline int32_t Args(const std::wstring& argsJson) {
    InitJson();
    const int32_t doc = W_JSON_ParseString(L"{\"params\":{\"arguments\":" + argsJson + L"}}");
    EXPECT_GT(doc, 0) << W_JSON_WStringToUtf8(argsJson);
    return doc;
}

// A JSON string literal holding a Windows path (backslashes escaped).
inline std::wstring JsonPath(const std::wstring& path) {
    std::wstring out = L"\"";
    for (wchar_t c : path) {
        if (c == L'\\') {
            out += L"\\\\";
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

inline std::string PackGet(const std::string& pack, const std::string& key) {
    std::string v;
    INT_OutcomePack_Get(pack, key, v);
    return v;
}

inline std::string U8(const std::wstring& w) {
    return W_JSON_WStringToUtf8(w);
}

}  // namespace iofix
