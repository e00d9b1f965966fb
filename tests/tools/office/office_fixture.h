// Shared set-up of the Office tests: which applications the machine "has" (real HKEY_CLASSES_ROOT keys in the
// test prefix, real files under a scratch Program Files folder), the fake object model handed to the product's
// application factory, the log captured, and tool calls through the real Office dispatcher.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/getters.h"
#include "json/load.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/store.h"
#include "core/log.h"
#include "support/test_env.h"
#include "tools/office/fake_office.h"
#include "tools/office/office_core.h"
#include "tools/office/office_detect.h"
#include "tools/office/office_excel.h"
#include "tools/office/office_tools.h"
#include "tools/office/office_word.h"

namespace officefix {

inline const wchar_t* const kAllProgIds[] = {L"Outlook.Application", L"Word.Application", L"Excel.Application",
                                             L"PowerPoint.Application", L"Publisher.Application"};

// --- log capture through the log window's sink
inline std::wstring& SinkText() {
    static std::wstring text;
    return text;
}
inline std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}
inline void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> guard(SinkLock());
    SinkText() += text;
}
// Everything logged since the last call, as UTF-8.
inline std::string TakeLog() {
    MCP_Log_FlushToWindow();
    std::lock_guard<std::mutex> guard(SinkLock());
    const std::string text = plain::Utf8(SinkText());
    SinkText().clear();
    return text;
}
inline int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A tool result: the ClientResponse status and, when its text is JSON, the parsed text.
struct Result {
    int32_t handle = 0;
    std::string status;
    std::string text;
    int32_t payload = 0;

    ~Result() {
        if (payload > 0) {
            W_JSON_FreeHandle(payload);
        }
        if (handle > 0) {
            W_JSON_FreeHandle(handle);
        }
    }
    std::string Get(const std::string& path) const {
        return payload > 0 ? plain::Utf8(W_JSON_GetValueAsString(payload, plain::Wide(path))) : "";
    }
    int32_t Type(const std::string& path) const {
        return payload > 0 ? W_JSON_GetTypeByPath(payload, plain::Wide(path)) : 0;
    }
};

// A "tools/call" request document.
inline int32_t Request(const std::string& tool, const std::string& argsJson) {
    return W_JSON_ParseStringUtf8("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"" +
                                  tool + "\",\"arguments\":" + argsJson + "}}");
}

inline void Fill(Result& r) {
    if (r.handle <= 0) {
        return;
    }
    r.status = plain::Utf8(W_JSON_GetValueAsString(r.handle, L"status"));
    r.text = plain::Utf8(W_JSON_GetValueAsString(r.handle, L"content[0].text"));
    r.payload = W_JSON_ParseStringUtf8(r.text);
}

class OfficeTest : public testing::Test {
  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        MCP_Log_Init();
        MCP_SetLogLevel(2);
        MCP_LogLevel = 3;  // debug lines too: some Office lines are written at level 3
        MCP_Log_SetWindowSink(&CaptureSink);
        scratch_ = testenv::MakeScratchDir(L"office");
        programFiles_ = scratch_ + L"\\pf";
        programFiles86_ = scratch_ + L"\\pf86";
        CreateDirectoryW(programFiles_.c_str(), nullptr);
        CreateDirectoryW(programFiles86_.c_str(), nullptr);
        SetEnvironmentVariableW(L"ProgramFiles", programFiles_.c_str());
        SetEnvironmentVariableW(L"ProgramFiles(x86)", programFiles86_.c_str());
        for (const wchar_t* progId : kAllProgIds) {
            RegDeleteKeyW(HKEY_CLASSES_ROOT, progId);
        }
        fake::TheWorld() = fake::World{};
        Office_SetAppFactory(&fake::Factory);
        ResetOffice();
        TakeLog();
    }
    void TearDown() override {
        ResetOffice();
        for (const wchar_t* progId : kAllProgIds) {
            RegDeleteKeyW(HKEY_CLASSES_ROOT, progId);
        }
        Office_SetAppFactory(nullptr);
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Init();
        if (MCP_ConfigDoc > 0) {
            W_JSON_FreeHandle(MCP_ConfigDoc);
            MCP_ConfigDoc = 0;
        }
        testenv::RemoveTree(scratch_);
    }

    // Lets go of every application object the product holds and forgets the detection answers.
    static void ResetOffice() {
        INT_Office_RunOnThread([] {
            INT_Word_Shutdown();
            INT_Excel_ReleaseApp();
            INT_Office_InitState();
        });
    }

    // Registers the ProgID under HKEY_CLASSES_ROOT (no CLSID subkey), as an installation would.
    static void Install(const wchar_t* progId) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, progId, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // An empty file at base + relative, with the folders on the way.
    static void PlaceFile(const std::wstring& base, const std::wstring& relative) {
        std::wstring path = base;
        size_t from = 0;
        for (size_t sep = relative.find(L'\\', from); sep != std::wstring::npos; sep = relative.find(L'\\', from)) {
            CreateDirectoryW((base + L"\\" + relative.substr(0, sep)).c_str(), nullptr);
            from = sep + 1;
        }
        ASSERT_TRUE(testenv::WriteBytes(base + L"\\" + relative, ""));
    }

    static void Call(Result& r, const std::string& tool, const std::string& argsJson = "{}") {
        const int32_t req = Request(tool, argsJson);
        r.handle = FM_Office_Dispatcher(req);
        W_JSON_FreeHandle(req);
        Fill(r);
    }

    std::wstring scratch_;
    std::wstring programFiles_;
    std::wstring programFiles86_;
};

}  // namespace officefix
