// The model list of the OpenAI module: GET <base>/models with the module's key, the answer text unchanged.
#include "ai/providers/openai_models.h"

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "net/charset.h"
#include "net/http_state.h"
#include "core/log.h"

namespace {

constexpr char kListModels[] = "AIU_ListModelsJSON";

// The models URL of a chat endpoint: the text before "/chat/completions" (any case), else the endpoint without
// one final "/"; then "/models".
std::string ModelsUrl() {
    std::string base = plain::Trim(AIU_GetChatEndpoint());
    if (base.empty()) {
        base = std::string(kAiuDefaultHost) + "/v1/chat/completions";
    }
    const size_t cut = plain::Lower(base).find("/chat/completions");
    if (cut != std::string::npos) {
        base.resize(cut);
    } else if (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/models";
}

}  // namespace

std::wstring AIU_ListModelsJSON() {
    INT_AIU_EnsureDefaults();
    const std::string key = plain::Trim(AIU_GetAPI_Key());
    // Only the key's length is logged, never the key.
    MCP_Log(kLogInfo, "AIU_ListModelsJSON: Key len=" + std::to_string(key.size()));
    if (key.empty()) {
        INT_AIU_Log(kListModels, "API key not set.", kAiuErrNoKey);
        MCP_Log(kLogError, "AIU_ListModelsJSON: API key not set!");
        return std::wstring();
    }
    const std::string url = ModelsUrl();
    MCP_Log(kLogInfo, "AIU_ListModelsJSON: Endpoint=" + url);
    std::string raw;
    const int32_t status = INT_AIU_Send("GET", url, std::string(), 0, raw);
    MCP_Log(kLogInfo,
            "AIU_ListModelsJSON: HTTP status=" + std::to_string(status) + ", raw len=" + std::to_string(raw.size()));
    if (status == 0) {
        const std::string detail = HTP_GetLastErrorText();
        INT_AIU_Log(kListModels, "HTTP request failed. " + detail, kAiuErrHttp);
        MCP_Log(kLogError, "AIU_ListModelsJSON: HTTP failed: " + detail);
        return std::wstring();
    }
    if (status < 200 || status > 299) {
        INT_AIU_Log(kListModels, "Unexpected HTTP status: " + std::to_string(status), kAiuErrHttp);
        MCP_Log(kLogError, "AIU_ListModelsJSON: HTTP error status=" + std::to_string(status));
        return std::wstring();
    }
    if (INT_AIU_AnswerTooLarge(raw, kListModels)) {
        return std::wstring();
    }
    std::wstring text = HTP_DecodeBody(raw, "application/json");
    MCP_Log(kLogInfo, "AIU_ListModelsJSON: Decoded len=" + std::to_string(text.size()));
    if (text.empty()) {
        INT_AIU_Log(kListModels, "Decode failed.", kAiuErrDecode);
    }
    return text;
}

std::wstring AIU_ListModelsJSON2() {
    return AIU_ListModelsJSON();
}
