// The in-process entry points into the LM Studio client, against the client tests' LM Studio fake.
#include "ai/local/lms_bridge.h"

#include <functional>

#include "lms_fixture.h"

namespace {

// Calls the client through its MCP_LMS_ entry points, one table row per call, and compares each
// result as text. The rows share one fake server and one client, both reset by the base fixture,
// and run from top to bottom. Later rows build on earlier ones: the model count needs the
// detection before it, the managed list is read after llama is loaded, and the two error rows read
// what the failed load of "nope" left behind.
class LmsBridge : public lmsfix::LmsTest {};

TEST_F(LmsBridge, EntriesReachTheClient) {
    struct Row {
        const char* name;
        std::function<std::string()> call;
        const char* result;
    };
    // Numbers become decimal text so that one column can hold the expected value of every row.
    const auto num = [](int32_t n) { return std::to_string(n); };
    // Wide results become UTF-8: the SimpleChat row expects U+00FC as the bytes C3 BC and U+00DF
    // as C3 9F.
    const auto text = [](const std::wstring& w) { return plain::Utf8(w); };
    // The lambdas run in the loop below, not while the table is built, so row order is call order.
    const Row rows[] = {
        {"IsServerRunning", [&] { return num(MCP_LMS_IsServerRunning()); }, "1"},
        {"DetectModels", [&] { return num(MCP_LMS_DetectModels()); }, "1"},
        {"GetLoadedModelCount", [&] { return num(MCP_LMS_GetLoadedModelCount()); }, "1"},
        {"GetLoadedModel", [&] { return MCP_LMS_GetLoadedModel(1); }, "qwen"},
        {"GetLoadedModelKey", [&] { return MCP_LMS_GetLoadedModelKey(1); }, "qwen"},
        {"GetLoadedModelInstance", [&] { return MCP_LMS_GetLoadedModelInstance(1); }, "qwen"},
        {"CountModelInstances", [&] { return num(MCP_LMS_CountModelInstances("qwen")); }, "1"},
        {"SameModelSelection", [&] { return num(MCP_LMS_SameModelSelection("qwen", " QWEN ")); }, "1"},
        {"SameModelSelection of two models", [&] { return num(MCP_LMS_SameModelSelection("qwen", "llama")); }, "0"},
        {"SimpleChat (UTF-16 in and out)",
         [&] { return text(MCP_LMS_SimpleChat("qwen", L"", L"gr\u00fc\u00df dich", 0.5f, 10)); },
         "Echo: gr\xc3\xbc\xc3\x9f dich"},
        {"Chat", [&] { return text(MCP_LMS_Chat("qwen", L"be brief", L"hi", 0.2f, 10, 1, 0)); }, "Echo: hi"},
        {"ChatEx", [&] { return text(MCP_LMS_ChatEx("qwen", L"", L"again", 0.2f, 10, 1, 0, 0)); }, "Echo: again"},
        {"ChatWithTools", [&] { return text(MCP_LMS_ChatWithTools("qwen", L"", L"tools", 0.2f, 10, 1)); },
         "Echo: tools"},
        {"SetRetryPolicy",
         [&] {
             // These values differ from the 3, 1 and 350 set by the fixture, so "4/0/600" shows
             // that the setter took effect.
             MCP_LMS_SetRetryPolicy(4, 0, 600);
             return num(INT_LMS_RetryCount()) + "/" + num(INT_LMS_FallbackSwitch()) + "/" + num(INT_LMS_RetryDelayMs());
         },
         "4/0/600"},
        {"SetModelTTL",
         [&] {
             MCP_LMS_SetModelTTL(120);
             return num(INT_LMS_ModelTTL());
         },
         "120"},
        {"LoadModelInstance", [&] { return MCP_LMS_LoadModelInstance("llama", "", 0); }, "llama"},
        {"GetManagedModelsJSON lists the new instance",
         [&] { return std::string(MCP_LMS_GetManagedModelsJSON().find("\"llama\"") != std::string::npos ? "y" : "n"); },
         "y"},
        {"UnloadModelInstance", [&] { return num(MCP_LMS_UnloadModelInstance("llama")); }, "1"},
        {"EnsureModelInstanceCount", [&] { return num(MCP_LMS_EnsureModelInstanceCount("qwen", 2, 5000, 100)); }, "2"},
        {"ListModelInstanceIds", [&] { return MCP_LMS_ListModelInstanceIds("qwen", 2); }, "qwen:2"},
        {"LoadModelInstance of a model the server does not have",
         [&] { return MCP_LMS_LoadModelInstance("nope", "", 0); }, ""},
        {"GetLastErrorCode after the failed load", [&] { return num(MCP_LMS_GetLastErrorCode()); }, "703"},
        {"GetLastError after the failed load", [&] { return text(MCP_LMS_GetLastError()); },
         "LM Studio load request failed (404)"},
        {"SetAutoLoadPolicy and GetAutoLoadEnabled",
         [&] {
             MCP_LMS_SetAutoLoadPolicy(0, 20000, 100);
             return num(MCP_LMS_GetAutoLoadEnabled());
         },
         "0"},
        {"Init with another base",
         [&] {
             // A different base clears the detected slots, hence the count of 0. Keep this row
             // last: after it the client no longer points at the fake.
             MCP_LMS_Init("http://127.0.0.1:9/v1");
             return num(MCP_LMS_GetLoadedModelCount());
         },
         "0"},
    };
    for (const Row& r : rows) {
        // A failed row does not end the loop, so one broken step can also fail the rows that
        // depend on it; the trace names the row.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(), r.result);
    }
}

}  // namespace
