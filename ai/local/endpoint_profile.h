// The single OpenAI-compatible endpoint profile: its settings, checked setters and last-error text. Held in
// memory only; the configuration code, the program main and the provider router push values into it. Texts are
// UTF-8. The API key is a secret: nothing here logs it or writes it into a reply.
#pragma once

#include <cstdint>
#include <string>

// Field widths, in characters; a longer value is cut.
constexpr size_t kEpNameChars = 64;
constexpr size_t kEpProviderChars = 96;
constexpr size_t kEpModelChars = 192;
constexpr size_t kEpBaseUrlChars = 512;
constexpr size_t kEpApiKeyChars = 1024;
constexpr size_t kEpExtraHeadersChars = 2048;
constexpr size_t kEpLastErrorChars = 512;

constexpr char kEpDefaultName[] = "EndpointProfile";
constexpr char kEpDefaultProvider[] = "lm_studio";
constexpr char kEpDefaultModel[] = "qwen/qwen3-coder-30b";
constexpr char kEpDefaultBaseUrl[] = "http://127.0.0.1:1234/v1";
constexpr int32_t kEpDefaultTimeoutMs = 720000;
constexpr int32_t kEpDefaultMaxTokens = 2048;

// --- life cycle
int32_t EndpointProfile_Reset();  // every field to its default, last error cleared; 1

// --- fields (getters drop trailing blanks; checked setters refuse a blank value with 0)
int32_t EndpointProfile_IsEnabled();
int32_t EndpointProfile_SetEnabled(int32_t enabled);
std::string EndpointProfile_GetName();
int32_t EndpointProfile_SetName(const std::string& name);
std::string EndpointProfile_GetProvider();
int32_t EndpointProfile_SetProvider(const std::string& provider);
std::string EndpointProfile_GetModel();
int32_t EndpointProfile_SetModel(const std::string& model);
std::string EndpointProfile_GetBaseUrl();
int32_t EndpointProfile_SetBaseUrl(const std::string& url);
// Has the endpoint settings (config/endpoint_settings.h) hand the LM Studio server's switch and URL to this profile
// and to the LM Studio client. The program calls it once at start-up, before the configuration is loaded.
void EndpointProfile_InstallConfigHook();
int32_t EndpointProfile_GetTimeoutMs();
int32_t EndpointProfile_SetTimeoutMs(int32_t ms);
int32_t EndpointProfile_GetMaxTokens();
int32_t EndpointProfile_SetMaxTokens(int32_t tokens);
std::string EndpointProfile_GetExtraHeaders();
int32_t EndpointProfile_SetExtraHeaders(const std::string& headers);
std::string EndpointProfile_GetApiKey();
int32_t EndpointProfile_SetApiKey(const std::string& key);
int32_t EndpointProfile_HasApiKey();
int32_t EndpointProfile_ClearApiKey();
int32_t EndpointProfile_IsConfigured();

// --- last error
std::string EndpointProfile_GetLastError();
void EndpointProfile_ClearLastError();
void EndpointOption(const std::string& error);  // last error := "EndpointOption: " + error
