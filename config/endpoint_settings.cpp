// Endpoint settings of the LM Studio server and the built-in chat API listener.
//
// g_lock guards g_state; readers get copies.
#include "config/endpoint_settings.h"

#include <atomic>
#include <mutex>

#include "config/config_internal.h"
#include "config/credentials.h"
#include "config/key_store.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "core/text_encoding.h"

namespace {

constexpr char kTokenName[] = "EndpointSettings.LMStudio.Token";
constexpr char kDefaultHost[] = "127.0.0.1";

std::mutex g_lock;  // guards g_state
EndpointSettingsState g_state;
std::atomic<LMStudioSettingsSink> g_lmStudioSink{nullptr};  // set at start-up, read by any thread

bool INT_StartsNoCase(const std::string& s, const char* prefix) {
    return plain::Lower(s.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

std::string INT_Text(int32_t doc, const std::wstring& path) {
    return plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, path)));
}

int32_t INT_Port(int32_t doc, const std::wstring& path, int32_t defaultPort) {
    const int32_t v = INT_CfgLeadingNumber(W_JSON_GetValueAsString(doc, path));
    return (v < 1 || v > 65535) ? defaultPort : v;
}

int32_t INT_Flag(int32_t doc, const std::wstring& path, int32_t current) {
    return INT_Config_ParseBoolWord(W_JSON_GetValueAsString(doc, path), current != 0) ? 1 : 0;
}

int32_t INT_ValidPort(int32_t port, int32_t defaultPort) {
    return (port < 1 || port > 65535) ? defaultPort : port;
}

std::wstring W(const std::string& s) {
    return HTP_Utf8ToWide(s);
}

}  // namespace

EndpointSettingsState MCP_Endpoint_GetSettings() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_state;
}

void MCP_Endpoint_SetSettings(const EndpointSettingsState& settings) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_state = settings;
}

std::string INT_Endpoint_NormalizeHost(const std::string& text, const std::string& defaultHost) {
    const std::string def = plain::Trim(defaultHost);
    std::string h = plain::Trim(text);
    if (h.empty())
        h = def;
    if (h.empty())
        h = kDefaultHost;
    if (INT_StartsNoCase(h, "http://"))
        h = h.substr(7);
    if (INT_StartsNoCase(h, "https://"))
        h = h.substr(8);
    h = h.substr(0, h.find('/'));
    h = plain::Trim(h.substr(0, h.find(':')));
    const std::string fallback = def.empty() ? std::string(kDefaultHost) : def;
    if (h.empty())
        return fallback;
    if (plain::Lower(h) == "localhost")
        h = kDefaultHost;
    return INT_Config_IsValidHostName(h) ? h : fallback;
}

std::string INT_Endpoint_NormalizeProtocol(const std::string& text) {
    return plain::Lower(plain::Trim(text)) == "https" ? "https" : "http";
}

std::string INT_Endpoint_NormalizePath(const std::string& text, const std::string& defaultPath) {
    std::string p = plain::Trim(text);
    if (p.empty())
        p = plain::Trim(defaultPath);
    if (p.empty())
        p = "/";
    p = plain::Trim(p.substr(0, p.find('?')));
    if (p.empty())
        p = "/";
    if (p[0] != '/')
        p.insert(0, 1, '/');
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string INT_Endpoint_JoinUrl(const std::string& base, const std::string& path) {
    std::string b = plain::Trim(base);
    std::string p = plain::Trim(path);
    if (b.empty())
        return p;
    if (p.empty())
        return b;
    while (!b.empty() && b.back() == '/')
        b.pop_back();
    if (p[0] != '/')
        p.insert(0, 1, '/');
    return b + p;
}

void INT_Endpoint_SetDefaults() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_state = EndpointSettingsState();
}

std::string MCP_Endpoint_GetLMStudioBaseUrl() {
    const EndpointSettingsState s = MCP_Endpoint_GetSettings();
    const std::string origin = INT_Endpoint_NormalizeProtocol(s.lmStudio.protocol) + "://" +
                               INT_Endpoint_NormalizeHost(s.lmStudio.host, kDefaultHost) + ":" +
                               std::to_string(INT_ValidPort(s.lmStudio.port, 1234));
    return INT_Endpoint_JoinUrl(origin, INT_Endpoint_NormalizePath(s.lmStudio.basePath, "/v1"));
}

// The endpoint profile and the LM Studio client take the LM Studio server's URL from here.
void MCP_Endpoint_ApplyLMStudioSettings() {
    if (LMStudioSettingsSink sink = g_lmStudioSink.load()) {
        sink(MCP_Endpoint_GetSettings().lmStudio.enabled, MCP_Endpoint_GetLMStudioBaseUrl());
    }
}

void MCP_Endpoint_SetLMStudioSink(LMStudioSettingsSink sink) {
    g_lmStudioSink.store(sink);
}

void MCP_Endpoint_LoadSettings(int32_t doc) {
    EndpointSettingsState s;
    if (doc > 0) {
        if (W_JSON_FindNodeByPath(doc, L"EndpointSettings") == 0) {
            s.builtinApi.bindAddress = INT_Endpoint_NormalizeHost(INT_Text(doc, L"ApiProviderAddress"), kDefaultHost);
            s.builtinApi.bindPort = INT_Port(doc, L"ApiProviderPort", 8091);
            const std::string serverAddress = UTL_JsonGetBoolByPath(doc, L"local_only", 1) ? "127.0.0.1" : "0.0.0.0";
            const std::wstring portText = W_JSON_GetValueAsString(doc, L"port");
            const int32_t serverPort = INT_CfgLeadingNumber(portText);
            if (!plain::Trim(portText).empty() && serverPort > 0 && serverPort == s.builtinApi.bindPort &&
                plain::Lower(s.builtinApi.bindAddress) == serverAddress) {
                s.builtinApi.bindPort = 8091;
            }
        } else {
            const std::wstring lm = L"EndpointSettings.LMStudio.";
            const std::wstring api = L"EndpointSettings.BuiltinApiServer.";
            auto& l = s.lmStudio;
            l.enabled = INT_Flag(doc, lm + L"Enabled", l.enabled);
            l.protocol = INT_Endpoint_NormalizeProtocol(INT_Text(doc, lm + L"Protocol"));
            l.host = INT_Endpoint_NormalizeHost(INT_Text(doc, lm + L"Host"), kDefaultHost);
            l.port = INT_Port(doc, lm + L"Port", 1234);
            l.mode = plain::Lower(INT_Text(doc, lm + L"Mode"));
            if (l.mode.empty())
                l.mode = "openai_v1";
            l.basePath = INT_Endpoint_NormalizePath(INT_Text(doc, lm + L"BasePath"), "/v1");
            l.chatPath = INT_Endpoint_NormalizePath(INT_Text(doc, lm + L"ChatPath"), "/chat/completions");
            l.modelsPath = INT_Endpoint_NormalizePath(INT_Text(doc, lm + L"ModelsPath"), "/models");
            l.token = MCP_KeyStore_ResolveConfigValue(kTokenName, INT_Text(doc, lm + L"Token"), 0);
            auto& a = s.builtinApi;
            a.enabled = INT_Flag(doc, api + L"Enabled", a.enabled);
            a.bindAddress = INT_Endpoint_NormalizeHost(INT_Text(doc, api + L"BindAddress"), kDefaultHost);
            a.bindPort = INT_Port(doc, api + L"BindPort", 8091);
            a.openAIEnabled = INT_Flag(doc, api + L"OpenAIEnabled", a.openAIEnabled);
            a.openAIBasePath = INT_Endpoint_NormalizePath(INT_Text(doc, api + L"OpenAIBasePath"), "/v1");
            a.openAIChatPath =
                INT_Endpoint_NormalizePath(INT_Text(doc, api + L"OpenAIChatPath"), "/v1/chat/completions");
            a.openAIModelsPath = INT_Endpoint_NormalizePath(INT_Text(doc, api + L"OpenAIModelsPath"), "/v1/models");
            a.anthropicEnabled = INT_Flag(doc, api + L"AnthropicEnabled", a.anthropicEnabled);
            a.anthropicBasePath = INT_Endpoint_NormalizePath(INT_Text(doc, api + L"AnthropicBasePath"), "/v1");
            a.anthropicMessagesPath =
                INT_Endpoint_NormalizePath(INT_Text(doc, api + L"AnthropicMessagesPath"), "/v1/messages");
        }
    }
    MCP_Endpoint_SetSettings(s);
    MCP_Endpoint_ApplyLMStudioSettings();
}

void MCP_Endpoint_WriteSettingsToDoc(int32_t doc) {
    if (doc <= 0)
        return;
    const EndpointSettingsState s = MCP_Endpoint_GetSettings();
    const std::wstring lm = L"EndpointSettings.LMStudio.";
    const std::wstring api = L"EndpointSettings.BuiltinApiServer.";
    W_JSON_EnsureObjectByPath(doc, L"EndpointSettings");
    W_JSON_EnsureObjectByPath(doc, L"EndpointSettings.LMStudio");
    const auto& l = s.lmStudio;
    W_JSON_SetBooleanByPath(doc, lm + L"Enabled", l.enabled);
    W_JSON_SetStringByPath(doc, lm + L"Protocol", W(INT_Endpoint_NormalizeProtocol(l.protocol)));
    W_JSON_SetStringByPath(doc, lm + L"Host", W(INT_Endpoint_NormalizeHost(l.host, kDefaultHost)));
    W_JSON_ObjectSetNumberByPath(doc, lm + L"Port", l.port);
    W_JSON_SetStringByPath(doc, lm + L"Mode", W(plain::Lower(plain::Trim(l.mode))));
    W_JSON_SetStringByPath(doc, lm + L"BasePath", W(INT_Endpoint_NormalizePath(l.basePath, "/v1")));
    W_JSON_SetStringByPath(doc, lm + L"ChatPath", W(INT_Endpoint_NormalizePath(l.chatPath, "/chat/completions")));
    W_JSON_SetStringByPath(doc, lm + L"ModelsPath", W(INT_Endpoint_NormalizePath(l.modelsPath, "/models")));
    W_JSON_SetStringByPath(doc, lm + L"Token", W(MCP_KeyStore_PlainToConfigValue(kTokenName, l.token)));
    W_JSON_EnsureObjectByPath(doc, L"EndpointSettings.BuiltinApiServer");
    const auto& a = s.builtinApi;
    const std::string bind = INT_Endpoint_NormalizeHost(a.bindAddress, kDefaultHost);
    W_JSON_SetBooleanByPath(doc, api + L"Enabled", a.enabled);
    W_JSON_SetStringByPath(doc, api + L"BindAddress", W(bind));
    W_JSON_ObjectSetNumberByPath(doc, api + L"BindPort", a.bindPort);
    W_JSON_SetBooleanByPath(doc, api + L"OpenAIEnabled", a.openAIEnabled);
    W_JSON_SetStringByPath(doc, api + L"OpenAIBasePath", W(INT_Endpoint_NormalizePath(a.openAIBasePath, "/v1")));
    W_JSON_SetStringByPath(doc, api + L"OpenAIChatPath",
                           W(INT_Endpoint_NormalizePath(a.openAIChatPath, "/v1/chat/completions")));
    W_JSON_SetStringByPath(doc, api + L"OpenAIModelsPath",
                           W(INT_Endpoint_NormalizePath(a.openAIModelsPath, "/v1/models")));
    W_JSON_SetBooleanByPath(doc, api + L"AnthropicEnabled", a.anthropicEnabled);
    W_JSON_SetStringByPath(doc, api + L"AnthropicBasePath", W(INT_Endpoint_NormalizePath(a.anthropicBasePath, "/v1")));
    W_JSON_SetStringByPath(doc, api + L"AnthropicMessagesPath",
                           W(INT_Endpoint_NormalizePath(a.anthropicMessagesPath, "/v1/messages")));
    W_JSON_SetStringByPath(doc, L"ApiProviderAddress", W(bind));
    W_JSON_ObjectSetNumberByPath(doc, L"ApiProviderPort", a.bindPort);
    // The endpoint profile would get the enabled flag and the URL again here (see ApplyLMStudioSettings).
}
