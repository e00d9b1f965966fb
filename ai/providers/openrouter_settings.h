// Settings of the OpenRouter client module: one set per process, written by whoever is about to call the module
// (the chat router, the dialogs, the vision tools, the configuration loader for the key) and read by the request
// builders. Every setter trims and checks its argument and stores its default, or an empty text (the member is
// then not sent), for a value it refuses; a refusal is logged into the calling thread's call state with code 700
// (712 for streaming). Texts are UTF-8. Nothing is sent until AIO_Initialize has given every field its default.
#pragma once

#include <cstdint>
#include <string>

// Base URL of the service; the four endpoint defaults are fixed texts under it, so a changed base URL moves the
// statistics and key requests but not the endpoints.
constexpr char kAioDefaultBaseUrl[] = "https://openrouter.ai/api/v1";
constexpr char kAioDefaultModel[] = "openai/gpt-4o";
constexpr uint32_t kAioDefaultMaxTokens = 4096;
constexpr int32_t kAioMaxRetries = 10;
constexpr size_t kAioMaxSessionIdChars = 128;

// Defaults for every setting, an empty call state with its log for the calling thread, and no HTTP errors on it.
// Also empties the API key.
void AIO_Initialize();

std::string AIO_DefaultChatEndpoint();

// Settings for one call: from AIO_BeginCallSettings until AIO_EndCallSettings every setter and getter (and
// AIO_Initialize) called on this thread works on the thread's own copy of the settings, taken at the begin, so a
// caller can configure the module for its own request while every other caller keeps the shared settings.
void AIO_BeginCallSettings();
void AIO_EndCallSettings();

void AIO_SetAPI_Key(const std::string& key);
std::string AIO_GetAPI_Key();
void AIO_SetModel(const std::string& model);  // empty: kAioDefaultModel
std::string AIO_GetModel();
void AIO_SetHttpReferer(const std::string& value);
std::string AIO_GetHttpReferer();
void AIO_SetXTitle(const std::string& value);
std::string AIO_GetXTitle();

// URLs: trimmed, trailing "/" removed; empty gives the default.
void AIO_SetBaseURL(const std::string& url);
std::string AIO_GetBaseURL();
void AIO_SetChatEndpoint(const std::string& url);
std::string AIO_GetChatEndpoint();
void AIO_SetEmbeddingsEndpoint(const std::string& url);
std::string AIO_GetEmbeddingsEndpoint();
void AIO_SetImagesEndpoint(const std::string& url);
std::string AIO_GetImagesEndpoint();
void AIO_SetModelsEndpoint(const std::string& url);
std::string AIO_GetModelsEndpoint();

void AIO_SetMaxTokens(int32_t tokens);  // 0 gives 4096; held unsigned
uint32_t AIO_GetMaxTokens();
void AIO_SetMaxCompletionTokens(int32_t tokens);  // held unsigned; sent when above 0
uint32_t AIO_GetMaxCompletionTokens();
void AIO_SetTopK(int32_t k);  // negative gives 0
int32_t AIO_GetTopK();
void AIO_SetTopLogprobs(int32_t n);  // negative gives 0
int32_t AIO_GetTopLogprobs();

// Sampling values: "," read as "."; kept as the normalised text when numeric and within range, else empty.
void AIO_SetTemperature(const std::string& value);  // 0 .. 2
std::string AIO_GetTemperature();
void AIO_SetTopP(const std::string& value);  // 0 .. 1
std::string AIO_GetTopP();
void AIO_SetMinP(const std::string& value);  // above 0, at most 1
std::string AIO_GetMinP();
void AIO_SetTopA(const std::string& value);  // above 0
std::string AIO_GetTopA();
void AIO_SetPresencePenalty(const std::string& value);  // -2 .. 2
std::string AIO_GetPresencePenalty();
void AIO_SetFrequencyPenalty(const std::string& value);  // -2 .. 2
std::string AIO_GetFrequencyPenalty();
void AIO_SetRepetitionPenalty(const std::string& value);  // 0 .. 2
std::string AIO_GetRepetitionPenalty();

// JSON fragments, stored compact; a wrong root type or a text that does not parse stores empty.
void AIO_SetLogitBias(const std::string& json);  // object
std::string AIO_GetLogitBias();
void AIO_SetTools(const std::string& json);  // array
std::string AIO_GetTools();
void AIO_SetToolChoice(const std::string& choice);  // "auto", "none" (any case) or an object
std::string AIO_GetToolChoice();
void AIO_SetResponseFormat(const std::string& json);  // object
std::string AIO_GetResponseFormat();
void AIO_SetMessages(const std::string& json);  // array; replaces the prompt
std::string AIO_GetMessages();
void AIO_SetProvider(const std::string& json);  // object
std::string AIO_GetProvider();
void AIO_SetPlugins(const std::string& json);  // array
std::string AIO_GetPlugins();
void AIO_SetTrace(const std::string& json);  // object
std::string AIO_GetTrace();
void AIO_SetModelsArray(const std::string& json);  // array
std::string AIO_GetModelsArray();
void AIO_SetMetadata(const std::string& json);  // object
std::string AIO_GetMetadata();
void AIO_SetImageConfig(const std::string& json);  // object
std::string AIO_GetImageConfig();
void AIO_SetModalities(const std::string& json);  // array
std::string AIO_GetModalities();

void AIO_SetSeed(const std::string& seed);  // trimmed only; the request builders check it
std::string AIO_GetSeed();
void AIO_SetStream(int32_t on);  // never sent; 1 is refused with 712 but stored
int32_t AIO_GetStream();
void AIO_SetStop(const std::string& list);  // first four comma pieces, trimmed, empty ones dropped
std::string AIO_GetStop();
void AIO_SetUser(const std::string& user);
std::string AIO_GetUser();
void AIO_SetRetries(int32_t retries);  // -1 and other negatives give 1, above 10 gives 10
int32_t AIO_GetRetries();
void AIO_SetVerbosity(const std::string& value);  // low, medium, high, max; else empty
std::string AIO_GetVerbosity();
void AIO_SetRoute(const std::string& route);
std::string AIO_GetRoute();
void AIO_SetSessionId(const std::string& id);  // cut to kAioMaxSessionIdChars characters
std::string AIO_GetSessionId();

// Flags: 1 only when given exactly 1.
void AIO_SetCopyToClipboard(int32_t on);
int32_t AIO_GetCopyToClipboard();
void AIO_SetLogprobs(int32_t on);
int32_t AIO_GetLogprobs();
void AIO_SetStructuredOutputs(int32_t on);
int32_t AIO_GetStructuredOutputs();
void AIO_SetParallelToolCalls(int32_t on);  // default 1; "parallel_tool_calls": false is sent only for 0
int32_t AIO_GetParallelToolCalls();

void AIO_SetImageSize(const std::string& size);  // one of 1024x1024, 1792x1024, 1024x1792
std::string AIO_GetImageSize();
void AIO_SetImageQuality(const std::string& quality);  // standard or hd
std::string AIO_GetImageQuality();
void AIO_SetImageResponseFormat(const std::string& format);  // url or b64_json
std::string AIO_GetImageResponseFormat();

// The image size that a requested size text maps to.
std::string INT_AIO_NormalizeImageSize(const std::string& size);
