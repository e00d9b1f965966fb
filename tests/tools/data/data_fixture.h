// Shared set-up of the DataTools tests: a scratch folder for real files, the real memory store in a folder of its
// own, and calls through the family dispatcher with real request documents.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config/text_utils.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tools/data/data_tools.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/system/memory_store.h"

namespace datafix {

// One answer of a handler: the response's status and text, and the text parsed as JSON when it is a document.
class Answer {
  public:
    explicit Answer(int32_t response) : response_(response) {
        if (response_ > 0) {
            status = HTP_WideToUtf8(W_JSON_GetStringByPath(response_, L"status"));
            textW = W_JSON_GetStringByPath(response_, L"content[0].text");
            text = HTP_WideToUtf8(textW);
            if (!textW.empty() && (textW[0] == L'{' || textW[0] == L'['))
                payload_ = W_JSON_ParseString(textW);
        }
    }
    ~Answer() {
        if (payload_ > 0)
            W_JSON_FreeHandle(payload_);
        if (response_ > 0)
            W_JSON_FreeHandle(response_);
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    // A value of the text's JSON payload as text ("" when missing); numbers come as written.
    std::string Get(const std::string& path) const {
        return payload_ > 0 ? HTP_WideToUtf8(W_JSON_GetValueAsString(payload_, HTP_Utf8ToWide(path))) : "";
    }
    int32_t GetType(const std::string& path) const {
        return payload_ > 0 ? W_JSON_GetTypeByPath(payload_, HTP_Utf8ToWide(path)) : 0;
    }
    // A value of the response document itself ("io.outcome.output.kind", "error_code").
    std::string Resp(const std::string& path) const {
        return response_ > 0 ? HTP_WideToUtf8(W_JSON_GetValueAsString(response_, HTP_Utf8ToWide(path))) : "";
    }
    bool Has(const std::string& path) const {
        return response_ > 0 && W_JSON_GetTypeByPath(response_, HTP_Utf8ToWide(path)) != 0;
    }
    int32_t response() const { return response_; }
    int32_t payload() const { return payload_; }

    std::string status;
    std::string text;
    std::wstring textW;

  private:
    int32_t response_ = 0;
    int32_t payload_ = 0;
};

// A JSON string literal of a text.
inline std::string J(const std::wstring& text) {
    return UTL_JsonQuote(HTP_WideToUtf8(text));
}
inline std::string J(const std::string& utf8) {
    return UTL_JsonQuote(utf8);
}

// The text that UTL_FormatToolError builds.
inline std::string ToolErr(const std::string& tool, const std::string& code, const std::string& message) {
    return "Error executing tool '" + tool + "' (Code: " + code + "): " + message;
}

class DataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        scratch_ = testenv::MakeScratchDir(L"data");
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        MCP_MemoryInstallHooks();
        dir_ = scratch_ + L"\\w";
        CreateDirectoryW(dir_.c_str(), nullptr);
    }
    void TearDown() override {
        MCP_IO_SetMemoryStore(ToolIoMemoryOps{});
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
    }

    // Calls the family dispatcher with {"params":{"name": tool, "arguments": args}} (args: a JSON object text).
    int32_t Call(const std::string& tool, const std::string& args) {
        const std::string text =
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":" + J(tool) +
            ",\"arguments\":" + args + "}}";
        const int32_t req = W_JSON_ParseString(HTP_Utf8ToWide(text));
        EXPECT_GT(req, 0) << text;
        const int32_t resp = FM_Data_Dispatcher(req);
        W_JSON_FreeHandle(req);
        return resp;
    }

    std::wstring P(const std::wstring& name) const { return dir_ + L"\\" + name; }
    std::string JP(const std::wstring& name) const { return J(P(name)); }
    void Put(const std::wstring& name, const std::string& bytes) const {
        ASSERT_TRUE(testenv::WriteBytes(P(name), bytes));
    }
    std::string Bytes(const std::wstring& name) const { return testenv::ReadBytes(P(name)); }
    void Store(const std::string& key, const std::wstring& value, int32_t persistent = 0) const {
        ASSERT_EQ(1, MCP_MemoryStore(key, value, persistent, 0, 0));
    }
    // The key's value as UTF-8, or "<missing>".
    std::string Memory(const std::string& key) const {
        int32_t found = 0;
        int32_t fromTree = 0;
        std::string type;
        const std::string value = MCP_MemoryRecallEx(key, found, fromTree, type);
        return found != 0 ? value : "<missing>";
    }

    std::wstring scratch_;
    std::wstring dir_;
};

}  // namespace datafix
