// Shared set-up of the FileTools tests: a scratch folder of real files, the real memory store in a folder of its
// own, and calls through the family dispatcher with real request documents.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config/error_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "server/methods.h"
#include "support/test_env.h"
#include "tools/files/file_tools.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/system/memory_store.h"

namespace filesfix {

// One answer of the dispatcher: status, text, and the text parsed as JSON when it is a document.
class Answer {
  public:
    explicit Answer(int32_t response) : response_(response) {
        if (response_ > 0) {
            status = HTP_WideToUtf8(W_JSON_GetStringByPath(response_, L"status"));
            text = HTP_WideToUtf8(W_JSON_GetStringByPath(response_, L"content[0].text"));
            payload_ = W_JSON_ParseString(HTP_Utf8ToWide(text));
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

    // A value of the payload as text ("" when missing); numbers come as written.
    std::string Get(const std::string& path) const {
        return payload_ > 0 ? HTP_WideToUtf8(W_JSON_GetValueAsString(payload_, HTP_Utf8ToWide(path))) : "";
    }
    // A value of the response document itself ("io.outcome.output.kind").
    std::string Resp(const std::string& path) const {
        return HTP_WideToUtf8(W_JSON_GetValueAsString(response_, HTP_Utf8ToWide(path)));
    }
    bool HasIo() const { return INT_JsonPathExistsFor(response_, "io.outcome"); }
    int32_t payload() const { return payload_; }

    std::string status;
    std::string text;

  private:
    static bool INT_JsonPathExistsFor(int32_t doc, const std::string& path) {
        return W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(path)) != L"" ||
               W_JSON_ObjectGetKeys(doc, HTP_Utf8ToWide(path)) != L"";
    }
    int32_t response_ = 0;
    int32_t payload_ = 0;
};

// A JSON string literal of a UTF-16 path or text.
inline std::string J(const std::wstring& text) {
    return UTL_JsonQuote(HTP_WideToUtf8(text));
}
inline std::string J(const std::string& utf8) {
    return UTL_JsonQuote(utf8);
}

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        scratch_ = testenv::MakeScratchDir(L"files");
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        MCP_MemoryInstallHooks();
        CreateDirectoryW((scratch_ + L"\\w").c_str(), nullptr);
        dir_ = scratch_ + L"\\w";
    }
    void TearDown() override {
        MCP_IO_SetMemoryStore(ToolIoMemoryOps{});
        MCP_SetMemoryKeyLister(nullptr);
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
    }

    // Calls the family dispatcher with {"params":{"name": tool, "arguments": args}}.
    int32_t Call(const std::string& tool, const std::string& args) {
        const std::string text =
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":" + J(tool) +
            ",\"arguments\":" + args + "}}";
        const int32_t req = W_JSON_ParseString(HTP_Utf8ToWide(text));
        EXPECT_GT(req, 0) << text;
        const int32_t resp = FM_File_Dispatcher(req);
        W_JSON_FreeHandle(req);
        return resp;
    }

    std::wstring P(const std::wstring& name) const { return dir_ + L"\\" + name; }
    std::string JP(const std::wstring& name) const { return J(P(name)); }
    void Put(const std::wstring& name, const std::string& bytes) const {
        ASSERT_TRUE(testenv::WriteBytes(P(name), bytes));
    }
    std::string Bytes(const std::wstring& name) const { return testenv::ReadBytes(P(name)); }
    bool Exists(const std::wstring& name) const {
        return GetFileAttributesW(P(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string Memory(const std::string& key) const {
        int32_t found = 0;
        int32_t isTemp = 0;
        std::string type;
        const std::string value = MCP_MemoryRecallEx(key, found, isTemp, type);
        return found != 0 ? value : "<missing>";
    }

    std::wstring scratch_;
    std::wstring dir_;
};

// The text that UTL_FormatToolError builds.
inline std::string ToolErr(const std::string& tool, const std::string& code, const std::string& message) {
    return "Error executing tool '" + tool + "' (Code: " + code + "): " + message;
}

// True when `message` reads "FAILED: " + the system's words for `code` + " (" + code + ")": a failure in words, not a
// bare Windows number.
inline bool FailedInWords(const std::string& message, uint32_t code) {
    const std::string head = "FAILED: ", tail = " (" + std::to_string(code) + ")";
    return message.size() > head.size() + tail.size() + 3 && message.rfind(head, 0) == 0 &&
           message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace filesfix
