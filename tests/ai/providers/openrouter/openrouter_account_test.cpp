// Model list, generation statistics and key limits of the OpenRouter module against the fake service, and what
// they write to the server log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/providers/openrouter_client.h"
#include "core/log.h"
#include "tests/ai/providers/openrouter/openrouter_fixture.h"

namespace {

using aiofix::Contains;
using aiofix::Request;

std::vector<std::wstring> g_logLines;
void CaptureLog(const std::wstring& text) {
    g_logLines.push_back(text);
}

class AioAccount : public aiofix::FakeServiceTest {
  protected:
    void SetUp() override {
        FakeServiceTest::SetUp();
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureLog);
        g_logLines.clear();
    }
    void TearDown() override {
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Finalize();
        FakeServiceTest::TearDown();
    }
    std::wstring ServerLog() {
        MCP_Log_FlushToWindow();
        std::wstring all;
        for (const std::wstring& l : g_logLines) {
            all += l + L"\n";
        }
        return all;
    }
    // The HTTP client answers a repeated GET from its cache for three seconds; a path of its own per test case
    // keeps every request on the wire.
    std::string Unique(const std::string& path) {
        static int n = 0;
        return path + "?case=" + std::to_string(++n);
    }
};

TEST(AioModelsUrl, ComesFromTheChatEndpointWhenItsOwnIsEmpty) {
    const struct {
        const char* models;
        const char* chat;
        std::string url;
    } cases[] = {
        {"", "http://h:1/gw/api/v1/CHAT/Completions", "http://h:1/gw/api/v1/models"},
        {"", "http://h:1/api/v1/", "http://h:1/api/v1/models"},
        {"  ", "", std::string(kAioDefaultBaseUrl) + "/models"},
        {" http://m/list ", "http://h:1/api/v1/chat/completions", "http://m/list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chat);
        EXPECT_EQ(INT_AIO_ModelsUrl(c.models, c.chat), c.url);
    }
}

TEST_F(AioAccount, ModelListKeepsThePreviousOutcomeAndHidesTheKey) {
    AIO_SetRetries(-5);  // leaves a 700 report that a read-only request does not clear
    const std::wstring list = AIO_ListModelsJSON();
    EXPECT_TRUE(Contains(list, L"\"google/imagen-x\""));
    EXPECT_EQ(AIO_GetLastErrorCode(), 700);
    const Request r = OnlyRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/v1/models");
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aiofix::kKey);

    const std::wstring log = ServerLog();
    EXPECT_TRUE(Contains(log, L"AIO_ListModelsJSON: Key len=17"));
    EXPECT_TRUE(Contains(log, L"AIO_ListModelsJSON: Endpoint=" + plain::Wide(fake().Url("/api/v1/models"))));
    EXPECT_TRUE(Contains(log, L"AIO_ListModelsJSON: HTTP status=200, raw len="));
    EXPECT_TRUE(Contains(log, L"AIO_ListModelsJSON: Decoded len="));
    EXPECT_FALSE(Contains(log, plain::Wide(std::string(aiofix::kKey).substr(6)))) << "no part of the key is logged";
}

TEST_F(AioAccount, ModelListFailures) {
    const std::string path = Unique("/api/v1/models");
    AIO_SetModelsEndpoint(fake().Url(path));
    fake().Queue(path, 401, R"({"error":{"message":"No auth credentials found","code":401}})");
    EXPECT_EQ(AIO_ListModelsJSON(), L"");
    EXPECT_EQ(AIO_GetLastErrorCode(), 704);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (704): HTTP request failed. ")) << plain::Utf8(AIO_GetLastError());
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"401"));
    EXPECT_TRUE(Contains(ServerLog(), L"[ERROR] AIO_ListModelsJSON: HTTP failed: "));

    AIO_SetAPI_Key("");
    EXPECT_EQ(AIO_ListModelsJSON(), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_ListModelsJSON] Error (701): API key not set."));
    EXPECT_TRUE(Contains(ServerLog(), L"AIO_ListModelsJSON: API key not set!"));
    EXPECT_EQ(fake().TakeLog().size(), 1u) << "only the 401 request went out";
}

TEST_F(AioAccount, ModelIdsAreFilteredAndTakenOnce) {
    const struct {
        const char* filter;
        const wchar_t* ids;
    } cases[] = {{"", L"openai/gpt-4o,google/imagen-x,meta/llama-3-8b"},
                 {" IMAGE ", L"openai/gpt-4o,google/imagen-x"},
                 {"text->text", L"meta/llama-3-8b"},
                 {"nothing-matches", L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(AIO_ListModelIdsCSV(c.filter), c.ids);
    }
    const std::string path = Unique("/api/v1/models");
    AIO_SetModelsEndpoint(fake().Url(path));
    fake().Queue(path, 200, "[not json");
    EXPECT_EQ(AIO_ListModelIdsCSV(""), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_ListModelIdsCSV] Error (706): Failed to parse models JSON."));
}

TEST_F(AioAccount, GenerationStatsAndKeyLimits) {
    EXPECT_TRUE(Contains(AIO_GetGenerationStats(" gen-1 a/b "), L"\"tokens_prompt\": 7"));
    EXPECT_EQ(OnlyRequest().path, "/api/v1/generation?id=gen-1%20a%2Fb");

    EXPECT_EQ(AIO_GetGenerationStats("   "), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_GetGenerationStats] Error (711): Generation ID is required."));
    EXPECT_EQ(AIO_GetGenerationStats("unknown-id"), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (704): HTTP request failed. "));
    EXPECT_EQ(fake().TakeLog().size(), 1u) << "the blank id sent nothing";

    EXPECT_TRUE(Contains(AIO_GetKeyLimits(), L"\"limit\": 10"));
    EXPECT_EQ(OnlyRequest().path, "/api/v1/auth/key");
    AIO_SetAPI_Key("");
    EXPECT_EQ(AIO_GetKeyLimits(), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_GetKeyLimits] Error (701): API key not set."));
}

}  // namespace
