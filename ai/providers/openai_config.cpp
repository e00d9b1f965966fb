// Start-up hand-over of the configuration's OpenAI settings to the OpenAI client.
//
// Runs on the main thread inside the configuration load; no state of its own, no lock.
#include "ai/providers/openai_config.h"

#include <string>

#include "ai/providers/openai_settings.h"
#include "config/config_loader.h"
#include "config/text_utils.h"
#include "core/plain_text.h"
#include "core/log.h"

namespace {

// The OpenAI service switches: the saved ones when the user set them, all on for a key without such a choice, all
// off without a key.
void INT_ApplyOpenAIServiceSwitches(int32_t doc) {
    auto on = [doc](const wchar_t* key) { return UTL_JsonGetLongByPath(doc, key, 1) != 0 ? 1 : 0; };
    const int32_t m = on(L"OpenAIServiceEnabled");
    const int32_t c = on(L"OpenAIServiceChatEnabled");
    const int32_t t = on(L"OpenAIServiceTranscribeEnabled");
    const int32_t s = on(L"OpenAIServiceTTSEnabled");
    const int32_t u = UTL_JsonGetLongByPath(doc, L"OpenAIServiceFlagsUserSet", -1);
    const bool userSet = u >= 0 ? u != 0 : !(m == 1 && c == 1 && t == 1 && s == 1);
    if (AIU_GetAPI_Key().empty()) {
        AIU_SetServiceFlags(0, 0, 0, 0);
        MCP_Log(kLogInfo, L"Config: OpenAI key missing/empty. OpenAI services forced OFF.");
    } else if (userSet) {
        AIU_SetServiceFlags(m, c, t, s);
        MCP_Log(kLogInfo, L"Config: OpenAI services restored from saved user settings.");
    } else {
        AIU_SetServiceFlags(1, 1, 1, 1);
        MCP_Log(kLogInfo, L"Config: OpenAI key present and no user override. OpenAI services defaulted to ON.");
    }
}

void INT_ApplyOpenAIImageEndpoints(int32_t doc) {
    std::string generations = plain::Trim(MCP_Config_ReadText(doc, "OpenAIImageGenerationsEndpoint"));
    std::string edits = plain::Trim(MCP_Config_ReadText(doc, "OpenAIImageEditsEndpoint"));
    if (generations.empty())
        generations = std::string(kAiuDefaultHost) + "/v1/images/generations";
    if (edits.empty())
        edits = std::string(kAiuDefaultHost) + "/v1/images/edits";
    AIU_SetImagesEndpoint(generations);
    AIU_SetImageEditsEndpoint(edits);
}

}  // namespace

void AIU_ApplyConfig(int32_t doc) {
    INT_ApplyOpenAIServiceSwitches(doc);
    INT_ApplyOpenAIImageEndpoints(doc);
}

void AIU_ApplyFactoryDefaults() {
    AIU_SetAPI_Key("");
    AIU_SetServiceFlags(0, 0, 0, 0);
}
