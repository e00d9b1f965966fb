// Endpoint settings: the local LM Studio server and the built-in chat API listener ("EndpointSettings").
//
// The state is one process-wide record guarded by a lock inside endpoint_settings.cpp; readers take a copy.
#pragma once

#include <cstdint>
#include <string>

struct EndpointSettingsState {
    struct LMStudio {
        int32_t enabled = 1;
        std::string protocol = "http";
        std::string host = "127.0.0.1";
        int32_t port = 1234;
        std::string mode = "openai_v1";
        std::string basePath = "/v1";
        std::string chatPath = "/chat/completions";
        std::string modelsPath = "/models";
        std::string token;  // plain in memory, protected in the document
    } lmStudio;
    struct BuiltinApiServer {
        int32_t enabled = 1;
        std::string bindAddress = "127.0.0.1";
        int32_t bindPort = 8091;
        int32_t openAIEnabled = 1;
        std::string openAIBasePath = "/v1";
        std::string openAIChatPath = "/v1/chat/completions";
        std::string openAIModelsPath = "/v1/models";
        int32_t anthropicEnabled = 0;
        std::string anthropicBasePath = "/v1";
        std::string anthropicMessagesPath = "/v1/messages";
    } builtinApi;
};

// A copy of the current settings, and their replacement (the cloud settings window edits a copy).
EndpointSettingsState MCP_Endpoint_GetSettings();
void MCP_Endpoint_SetSettings(const EndpointSettingsState& settings);

std::string INT_Endpoint_NormalizeHost(const std::string& text, const std::string& defaultHost);
std::string INT_Endpoint_NormalizeProtocol(const std::string& text);
std::string INT_Endpoint_NormalizePath(const std::string& text, const std::string& defaultPath);
std::string INT_Endpoint_JoinUrl(const std::string& base, const std::string& path);
void INT_Endpoint_SetDefaults();

void MCP_Endpoint_LoadSettings(int32_t doc);
std::string MCP_Endpoint_GetLMStudioBaseUrl();  // "http://127.0.0.1:1234/v1" with the defaults
// Hands the LM Studio server's switch and URL to the client that uses them, through the sink below.
void MCP_Endpoint_ApplyLMStudioSettings();
// Receives the LM Studio settings whenever they are applied; the LM Studio client sets it at start-up
// (EndpointProfile_InstallConfigHook). Null: the settings stay here and reach no client.
using LMStudioSettingsSink = void (*)(int32_t enabled, const std::string& baseUrl);
void MCP_Endpoint_SetLMStudioSink(LMStudioSettingsSink sink);
void MCP_Endpoint_WriteSettingsToDoc(int32_t doc);
