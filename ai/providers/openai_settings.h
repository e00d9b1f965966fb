// Settings of the OpenAI client module: one set per process, written by the configuration loader, the settings
// windows and the speech workers right before their own requests, read by the request builders through the
// getters; the chat router and the vision tools configure per-call settings (below) instead. Every setter trims and
// checks its argument and stores a default or an empty value for anything it refuses. All texts are byte texts (UTF-8).
// Each read or write is whole; nothing holds the settings across a request (see the comment in the .cpp).
#pragma once

#include <cstdint>
#include <string>

// Host of the default endpoints; the endpoints themselves are settings, so a caller may point any of them at
// another host (a compatible service or a test peer).
constexpr char kAiuDefaultHost[] = "https://api.openai.com";

constexpr int32_t kAiuDefaultMaxTokens = 4096;
constexpr uint32_t kAiuMaxTokensCap = 128000;

// Settings for one call: from AIU_BeginCallSettings until AIU_EndCallSettings every setter and getter called on
// this thread works on the thread's own copy of the settings, taken at the begin, so a caller can configure the
// module for its own request while every other caller keeps the shared settings.
void AIU_BeginCallSettings();
void AIU_EndCallSettings();

void AIU_SetAPI_Key(const std::string& key);
std::string AIU_GetAPI_Key();
void AIU_SetAPI_KeyByValue(std::string key);
void AIU_SetModel(const std::string& model);
std::string AIU_GetModel();

void AIU_SetChatEndpoint(const std::string& url);  // empty or "reset" (any case): the default
std::string AIU_GetChatEndpoint();
void AIU_SetChatEndpointByValue(std::string url);
void AIU_SetResponsesEndpoint(const std::string& url);
std::string AIU_GetResponsesEndpoint();
void AIU_SetEmbeddingsEndpoint(const std::string& url);
std::string AIU_GetEmbeddingsEndpoint();
void AIU_SetImagesEndpoint(const std::string& url);
std::string AIU_GetImagesEndpoint();
void AIU_SetImageEditsEndpoint(const std::string& url);  // empty allowed
std::string AIU_GetImageEditsEndpoint();

// 0 gives 4096; above 128000 (a negative value counts as a large unsigned one) gives 128000.
void AIU_SetMaxTokens(int32_t tokens);
int32_t AIU_GetMaxTokens();
// Numeric texts within their ranges are kept as typed, anything else stores empty (the member is then not sent).
void AIU_SetTemperature(const std::string& value);  // 0 .. 2
std::string AIU_GetTemperature();
void AIU_SetTopP(const std::string& value);  // 0 .. 1
std::string AIU_GetTopP();
void AIU_SetPresencePenalty(const std::string& value);  // -2 .. 2
std::string AIU_GetPresencePenalty();
void AIU_SetFrequencyPenalty(const std::string& value);  // -2 .. 2
std::string AIU_GetFrequencyPenalty();
void AIU_SetStream(int32_t on);  // 0 and -1 give 0, anything else 1
int32_t AIU_GetStream();
// Comma list; only the first four pieces are looked at; pieces trimmed, empty ones dropped.
void AIU_SetStop(const std::string& list);
std::string AIU_GetStop();
void AIU_SetResponsesTools(const std::string& tools);
std::string AIU_GetResponsesTools();
void AIU_SetToolChoice(const std::string& choice);  // none, auto, required, "name:..."; else auto
std::string AIU_GetToolChoice();
void AIU_SetResponseFormat(const std::string& format);  // text or json_object; else text
std::string AIU_GetResponseFormat();
void AIU_SetSeed(int32_t seed);  // -1 gives 0
int32_t AIU_GetSeed();
void AIU_SetUser(const std::string& user);
std::string AIU_GetUser();
void AIU_SetStore(const std::string& store);  // true or false; else false
std::string AIU_GetStore();
void AIU_SetPreviousResponseId(const std::string& id);
std::string AIU_GetPreviousResponseId();

void AIU_SetSTTEndpoint(const std::string& url);
std::string AIU_GetSTTEndpoint();
void AIU_SetSTTModel(const std::string& model);
std::string AIU_GetSTTModel();
void AIU_SetTTSEndpoint(const std::string& url);
std::string AIU_GetTTSEndpoint();
void AIU_SetTTSModel(const std::string& model);  // tts-1 or tts-1-hd; else tts-1
std::string AIU_GetTTSModel();
void AIU_SetTTSVoice(const std::string& voice);  // alloy, echo, fable, onyx, nova, shimmer; else alloy
std::string AIU_GetTTSVoice();
void AIU_SetVisionModel(const std::string& model);
std::string AIU_GetVisionModel();

void AIU_SetImageSize(const std::string& size);  // normalised for the image model (INT_AIU_NormalizeImageSize)
std::string AIU_GetImageSize();
void AIU_SetImageModel(const std::string& model);
std::string AIU_GetImageModel();
void AIU_SetImageQuality(const std::string& quality);
std::string AIU_GetImageQuality();
void AIU_SetImageResponseFormat(const std::string& format);
std::string AIU_GetImageResponseFormat();
void AIU_SetImageBackground(const std::string& background);
std::string AIU_GetImageBackground();
void AIU_SetImageOutputFormat(const std::string& format);
std::string AIU_GetImageOutputFormat();
void AIU_SetImageCompression(const std::string& compression);  // whole number 0 .. 100 as text, else empty
std::string AIU_GetImageCompression();

void AIU_SetClipboardCopy(int32_t on);  // 0 and -1 give 0, anything else 1
int32_t AIU_GetClipboardCopy();

// Master, chat, speech-to-text and text-to-speech switches (not 0 = on); marks the switches as set.
void AIU_SetServiceFlags(int32_t master, int32_t chat, int32_t speechToText, int32_t textToSpeech);
// False whenever the master switch is off; "chat"/"responses", "stt"/"transcribe"/"speech_to_text" and
// "tts"/"text_to_speech" select their switch; any other word is true.
bool AIU_IsServiceEnabled(const std::string& service);

// Fills the settings with their defaults: with fullReset not 0 all of them (keeping the trimmed API key), else
// only the empty ones. Service switches that were set are kept either way.
void INT_AIU_ApplyDefaults(int32_t fullReset);
void INT_AIU_EnsureDefaults();
// One of the allowed image sizes of the current image model's family for a requested size text.
std::string INT_AIU_NormalizeImageSize(const std::string& size);
// Clears the option settings that AIU_Initialize resets (temperature .. previous response id, tool_choice, format,
// stream, seed, store, clipboard copy).
void INT_AIU_ResetOptions();
