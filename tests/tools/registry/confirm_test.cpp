#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "config/tool_result.h"
#include "server/tools_call.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/catalog.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/fm_policy.h"
#include "tools/registry/tool_confirm.h"
#include "tools/registry/tool_states.h"

namespace {

using regfix::Build;
using regfix::PayloadOf;
using regfix::Plain;
using regfix::Raw;
using regfix::Request;
using regfix::Str;

// The user at the box: answers as told and remembers what was asked.
int32_t g_answer = kToolConfirmYes;
int32_t g_asked = 0;
std::string g_askedTool;
std::string g_question;

int32_t AnswerBox(const std::string& tool, const std::string& question, int32_t timeoutMs) {
    ++g_asked;
    g_askedTool = tool;
    g_question = question;
    EXPECT_EQ(timeoutMs, kToolConfirmTimeoutMs);
    return g_answer;
}

int32_t g_ran = 0;
int32_t FileFamily(int32_t) {
    ++g_ran;
    return DEBUG_UTL_BuildClientResponse("COMPLETED", L"ran");
}

class ConfirmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedFamily_ = MCP_SetRouteDispatcher("FILETOOLS", &FileFamily);
        savedHandler_ = MCP_SetToolConfirmationHandler(&AnswerBox);
        // WriteFile is an "ask" tool of the default lists; ReadFile is not.
        Build({Plain(L"FileTools::ReadFile"), Plain(L"FileTools::WriteFile")});
        g_answer = kToolConfirmYes;
        g_asked = 0;
        g_ran = 0;
        g_askedTool.clear();
        g_question.clear();
    }
    void TearDown() override {
        MCP_SetRouteDispatcher("FILETOOLS", savedFamily_);
        MCP_SetToolConfirmationHandler(savedHandler_);
        MCP_Fm_SetWhitelistEnabled(0);
    }
    ToolDispatcherFn savedFamily_ = nullptr;
    ToolConfirmationFn savedHandler_ = nullptr;
};

// The error code inside a FAILED response ("" when the response is not FAILED).
std::string CodeOf(int32_t response) {
    if (Str(response, L"status") != "FAILED") {
        return "";
    }
    const int32_t payload = PayloadOf(response);
    const std::string code = Str(payload, L"error_code");
    W_JSON_FreeHandle(payload);
    return code;
}

int32_t Call(const std::wstring& name, const std::wstring& args = L"{}") {
    const int32_t req = Request(L"{\"params\":{\"name\":\"" + name + L"\",\"arguments\":" + args + L"}}");
    const int32_t r = DispatchToolsCall(req);
    W_JSON_FreeHandle(req);
    return r;
}

TEST_F(ConfirmTest, AskToolsRunOnlyAfterYes) {
    struct Case {
        int32_t answer;
        const char* code;  // "" when the tool ran
    };
    const Case cases[] = {
        {kToolConfirmYes, ""},
        {kToolConfirmNo, "CONFIRMATION_DENIED"},
        {kToolConfirmTimedOut, "CONFIRMATION_TIMEOUT"},
        {kToolConfirmUnavailable, "CONFIRMATION_UNAVAILABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_answer = c.answer;
        g_asked = g_ran = 0;
        const int32_t r = Call(L"filetools_writefile", L"{\"path\":\"C:\\\\x.txt\",\"text\":\"hello\"}");
        EXPECT_EQ(g_asked, 1);
        EXPECT_EQ(g_askedTool, "FileTools::WriteFile");
        EXPECT_EQ(CodeOf(r), c.code);
        EXPECT_EQ(g_ran, std::string(c.code).empty() ? 1 : 0);
        if (!std::string(c.code).empty()) {
            EXPECT_EQ(Raw(r, L"isError"), "true");
        }
        W_JSON_FreeHandle(r);
    }
    // The question names the tool and shows what it would do.
    EXPECT_NE(g_question.find("'FileTools::WriteFile'"), std::string::npos);
    EXPECT_NE(g_question.find("\"text\":\"hello\""), std::string::npos);
}

TEST_F(ConfirmTest, OtherToolsAreNotAskedAbout) {
    const int32_t r = Call(L"FileTools::ReadFile");
    EXPECT_EQ(Str(r, L"status"), "COMPLETED");
    EXPECT_EQ(g_asked, 0);
    W_JSON_FreeHandle(r);
    // A tool moved out of the confirm list is no longer asked about; one moved in is.
    MCP_SetToolState("FileTools::WriteFile", "ENABLED");
    MCP_SetToolState("FileTools::ReadFile", "CONFIRM");
    W_JSON_FreeHandle(Call(L"FileTools::WriteFile"));
    EXPECT_EQ(g_asked, 0);
    g_answer = kToolConfirmNo;
    const int32_t refused = Call(L"FILETOOLS.READFILE");
    EXPECT_EQ(CodeOf(refused), "CONFIRMATION_DENIED");
    EXPECT_EQ(g_askedTool, "FileTools::ReadFile");
    W_JSON_FreeHandle(refused);
}

TEST_F(ConfirmTest, TheServersToolsCallAsksToo) {
    for (const int32_t answer : {kToolConfirmNo, kToolConfirmYes}) {
        g_answer = answer;
        g_asked = g_ran = 0;
        const int32_t req = Request(L"{\"params\":{\"name\":\"FileTools::WriteFile\",\"arguments\":{}}}");
        const int32_t r = INT_HandleToolsCall(req, 1);
        EXPECT_EQ(g_asked, 1);
        EXPECT_EQ(g_ran, answer == kToolConfirmYes ? 1 : 0);
        EXPECT_EQ(CodeOf(r), answer == kToolConfirmYes ? "" : "CONFIRMATION_DENIED");
        W_JSON_FreeHandle(r);
        W_JSON_FreeHandle(req);
    }
}

TEST_F(ConfirmTest, TheCatalogBridgeAsksToo) {
    g_answer = kToolConfirmNo;
    const int32_t req = Request(
        L"{\"params\":{\"name\":\"ToolCatalog.CallTool\",\"arguments\":{\"tool_name\":\"FileTools::WriteFile\"}}}");
    const int32_t r = INT_HandleToolCatalog("ToolCatalog.CallTool", req);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_ran, 0);
    EXPECT_EQ(Str(r, L"status"), "FAILED");
    EXPECT_EQ(CodeOf(r), "CONFIRMATION_DENIED");
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(req);
}

TEST_F(ConfirmTest, FunctionKeysAskAfterTheTokenIsConfirmed) {
    const std::string answer = MCP_Fm_Execute("FileTools::WriteFile", "{\"text\":\"t\"}");
    const int32_t doc = W_JSON_ParseString(W_JSON_Utf8ToWString(answer));
    EXPECT_EQ(Str(doc, L"status"), "CONFIRMATION_REQUIRED");
    const std::string token = Str(doc, L"confirmation_token");
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(g_asked, 0);
    g_answer = kToolConfirmTimedOut;
    const std::string refused = MCP_Fm_ConfirmToken(token);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_ran, 0);
    EXPECT_NE(refused.find("CONFIRMATION_TIMEOUT"), std::string::npos) << refused;
}

// The real box on the calling thread (no listener window in this program): closed by its time limit, or
// answered by a user who clicks Yes.
TEST(ConfirmBox, TimeLimitClosesTheBox) {
    const DWORD start = GetTickCount();
    EXPECT_EQ(INT_AskToolConfirmationDefault("FileTools::WriteFile", "Allow?", 300), kToolConfirmTimedOut);
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST(ConfirmBox, YesClickedByTheUser) {
    std::atomic<bool> clicked{false};
    std::thread user([&clicked] {
        for (int i = 0; i < 200 && !clicked; ++i) {
            if (HWND box = FindWindowW(nullptr, L"MCP Security Confirmation")) {
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
                clicked = true;
            }
            Sleep(25);
        }
    });
    EXPECT_EQ(INT_AskToolConfirmationDefault("FileTools::WriteFile", "Allow?", 10000), kToolConfirmYes);
    user.join();
    EXPECT_TRUE(clicked);
}

}  // namespace
