// AIUSettings: the OpenAI module's one set of settings, its checked setters, plain getters and defaults.
//
// The settings are process-wide and unguarded on purpose: every caller sets what it needs right before its own
// request on its own thread, and the texts are only swapped whole under g_settingsLock so that a concurrent read
// never sees a half-written std::string. Two requests on two threads at the same time may still see each other's
// values, as the callers expect; a caller that must not change what others use takes per-call settings instead.
#include "ai/providers/openai_settings.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ai/providers/ai_frame.h"
#include "core/base_hash.h"
#include "core/thread_slot.h"

namespace {

using aitext::NumericWithin;
using aitext::OneOf;
using aitext::OrDefault;

// Fallback texts shared by the setters and INT_AIU_ApplyDefaults, so that a refused argument and a
// member that was never set end in the same value. A setter cleans or replaces its argument first
// and then stores it through Put; a getter hands out a copy through Get; both find the right set
// of settings through Active.
const std::string kDefaultModel = "gpt-4.1-nano";
const std::string kDefaultChatPath = "/v1/chat/completions";
const std::string kDefaultResponsesPath = "/v1/responses";
const std::string kDefaultEmbeddingsPath = "/v1/embeddings";
const std::string kDefaultImagesPath = "/v1/images/generations";
const std::string kDefaultSttPath = "/v1/audio/transcriptions";
const std::string kDefaultTtsPath = "/v1/audio/speech";
const std::string kDefaultSttModel = "gpt-4o-transcribe";
const std::string kDefaultTtsModel = "tts-1";
const std::string kDefaultVoice = "alloy";
const std::string kDefaultVisionModel = "gpt-4o";
const std::string kDefaultImageSize = "1024x1024";
const std::string kDefaultImageModel = "gpt-image-1.5";
const std::string kDefaultImageQuality = "high";
const std::string kDefaultImageResponseFormat = "url";
const std::string kDefaultImageBackground = "auto";
const std::string kDefaultImageOutputFormat = "png";
// The OpenAI API takes at most four stop sequences. The limit counts pieces before blank ones are
// dropped, so a blank piece uses up a place.
constexpr size_t kMaxStopPieces = 4;

// The host has no trailing slash and each default path begins with one, so plain joining gives
// exactly one slash between them.
std::string Url(const std::string& path) {
    return std::string(kAiuDefaultHost) + path;
}

// A fresh object has empty texts and zero numbers, meaning not set yet; INT_AIU_ApplyDefaults
// fills in the members that have a default. For options such as temperature, stop or user, empty
// is itself a valid final state. A new member with a default needs a line in
// INT_AIU_ApplyDefaults, and a per-request option one in INT_AIU_ResetOptions, or a reset leaves
// its old value standing.
struct AIUSettings {
    std::string apiKey;
    std::string model;
    std::string chatEndpoint;
    std::string responsesEndpoint;
    std::string embeddingsEndpoint;
    std::string imagesEndpoint;
    // Has no default: it may stay empty, and a full reset clears it instead of filling it.
    std::string imageEditsEndpoint;
    // 0 means not set. AIU_SetMaxTokens turns 0 into the default, so this value comes from a fresh
    // object, not from a setter.
    uint32_t maxTokens = 0;
    std::string temperature;
    std::string topP;
    int32_t stream = 0;
    std::string stop;
    std::string presencePenalty;
    std::string frequencyPenalty;
    std::string responsesTools;
    std::string toolChoice;
    std::string responseFormat;
    int32_t seed = 0;
    std::string user;
    std::string store;
    std::string previousResponseId;
    std::string sttEndpoint;
    std::string sttModel;
    std::string ttsEndpoint;
    std::string ttsModel;
    std::string ttsVoice;
    std::string visionModel;
    std::string imageSize;
    std::string imageModel;
    std::string imageQuality;
    std::string imageResponseFormat;
    std::string imageBackground;
    std::string imageOutputFormat;
    std::string imageCompression;
    int32_t clipboardCopy = 0;
    int32_t masterOn = 0;
    int32_t chatOn = 0;
    int32_t sttOn = 0;
    int32_t ttsOn = 0;
    // While this is 0, INT_AIU_ApplyDefaults turns all four switches on; from then on the switches
    // are left to AIU_SetServiceFlags.
    int32_t switchesSet = 0;
};

// g_settingsLock guards every member of g_settings (held only for one read or write, never across a request).
std::mutex g_settingsLock;
AIUSettings g_settings;

// A thread that configures the module for one request of its own works on a copy of the settings, taken by
// AIU_BeginCallSettings and dropped by AIU_EndCallSettings.
ThreadCopy<AIUSettings> g_callSettings;

// The settings this thread reads and writes. The caller holds g_settingsLock.
AIUSettings& Active() {
    // Use the reference only while the lock is held; outside it a setter on another thread could
    // replace a text in the middle of a read.
    return g_callSettings.Active(g_settings);
}

// T is deduced from both arguments, so the value must have exactly the member's type: a bare
// literal for a text member does not compile. The lock is not recursive, and arguments are
// evaluated before it is taken, so a caller may use getters inside the argument but must not
// already hold g_settingsLock.
template <typename T>
void Put(T AIUSettings::*member, const T& value) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    Active().*member = value;
}

// The result is copied before the lock is released, so the caller owns its text and later setters
// do not affect it. Two calls in a row take the lock twice, so two members read this way can come
// from different moments.
template <typename T>
T Get(T AIUSettings::*member) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return Active().*member;
}

// Halves go up, also below zero: 2.5 gives 3 and -0.5 gives 0.
double Round(double v) {
    return std::floor(v + 0.5);
}

}  // namespace

// --- key, model, endpoints
void AIU_SetAPI_Key(const std::string& key) {
    // An empty key is stored as it is, since there is nothing to fall back on; the speech
    // operations test for it and stop before sending.
    Put(&AIUSettings::apiKey, plain::Trim(key));
}
std::string AIU_GetAPI_Key() {
    return Get(&AIUSettings::apiKey);
}
void AIU_SetAPI_KeyByValue(std::string key) {
    AIU_SetAPI_Key(key);
}
void AIU_SetModel(const std::string& model) {
    Put(&AIUSettings::model, OrDefault(model, kDefaultModel));
}
std::string AIU_GetModel() {
    return Get(&AIUSettings::model);
}
void AIU_SetChatEndpoint(const std::string& url) {
    const std::string t = plain::Trim(url);
    // Lower case serves the comparison with "reset" only; a real address is stored trimmed with
    // its letters unchanged, because paths can be case-sensitive.
    Put(&AIUSettings::chatEndpoint, t.empty() || plain::Lower(t) == "reset" ? Url(kDefaultChatPath) : t);
}
std::string AIU_GetChatEndpoint() {
    return Get(&AIUSettings::chatEndpoint);
}
void AIU_SetChatEndpointByValue(std::string url) {
    AIU_SetChatEndpoint(url);
}
void AIU_SetResponsesEndpoint(const std::string& url) {
    Put(&AIUSettings::responsesEndpoint, OrDefault(url, Url(kDefaultResponsesPath)));
}
std::string AIU_GetResponsesEndpoint() {
    return Get(&AIUSettings::responsesEndpoint);
}
void AIU_SetEmbeddingsEndpoint(const std::string& url) {
    Put(&AIUSettings::embeddingsEndpoint, OrDefault(url, Url(kDefaultEmbeddingsPath)));
}
std::string AIU_GetEmbeddingsEndpoint() {
    return Get(&AIUSettings::embeddingsEndpoint);
}
void AIU_SetImagesEndpoint(const std::string& url) {
    Put(&AIUSettings::imagesEndpoint, OrDefault(url, Url(kDefaultImagesPath)));
}
std::string AIU_GetImagesEndpoint() {
    return Get(&AIUSettings::imagesEndpoint);
}
void AIU_SetImageEditsEndpoint(const std::string& url) {
    Put(&AIUSettings::imageEditsEndpoint, plain::Trim(url));
}
std::string AIU_GetImageEditsEndpoint() {
    return Get(&AIUSettings::imageEditsEndpoint);
}

// --- request options
void AIU_SetMaxTokens(int32_t tokens) {
    // The unsigned view lets one upper check cover negative input as well: -5 becomes 4294967291,
    // lies above the cap and is stored as 128000. The cap also keeps the cast back in
    // AIU_GetMaxTokens within int32_t.
    uint32_t v = static_cast<uint32_t>(tokens);
    if (v == 0) {
        v = kAiuDefaultMaxTokens;
    } else if (v > kAiuMaxTokensCap) {
        v = kAiuMaxTokensCap;
    }
    Put(&AIUSettings::maxTokens, v);
}
int32_t AIU_GetMaxTokens() {
    return static_cast<int32_t>(Get(&AIUSettings::maxTokens));
}
void AIU_SetTemperature(const std::string& value) {
    // A refused text replaces the earlier value too: "3" lies above 2.0, so it clears a stored
    // "0.7". INT_AIU_ApplyDefaults does not fill this member, so it stays empty until it is set
    // again.
    Put(&AIUSettings::temperature, NumericWithin(value, 0.0, 2.0));
}
std::string AIU_GetTemperature() {
    return Get(&AIUSettings::temperature);
}
void AIU_SetTopP(const std::string& value) {
    Put(&AIUSettings::topP, NumericWithin(value, 0.0, 1.0));
}
std::string AIU_GetTopP() {
    return Get(&AIUSettings::topP);
}
void AIU_SetPresencePenalty(const std::string& value) {
    Put(&AIUSettings::presencePenalty, NumericWithin(value, -2.0, 2.0));
}
std::string AIU_GetPresencePenalty() {
    return Get(&AIUSettings::presencePenalty);
}
void AIU_SetFrequencyPenalty(const std::string& value) {
    Put(&AIUSettings::frequencyPenalty, NumericWithin(value, -2.0, 2.0));
}
std::string AIU_GetFrequencyPenalty() {
    return Get(&AIUSettings::frequencyPenalty);
}
void AIU_SetStream(int32_t on) {
    Put(&AIUSettings::stream, on == 0 || on == -1 ? 0 : 1);
}
int32_t AIU_GetStream() {
    return Get(&AIUSettings::stream);
}
void AIU_SetStop(const std::string& list) {
    // For example " a, ,b,c,d" has five pieces; the first four give a, a blank one, b and c, so
    // "a,b,c" is stored and d is not looked at.
    const std::vector<std::string> pieces = aitext::Split(list, ',');
    std::string joined;
    for (size_t i = 0; i < pieces.size() && i < kMaxStopPieces; ++i) {
        const std::string p = plain::Trim(pieces[i]);
        if (!p.empty()) {
            // Blank pieces are not appended, so an empty joined means no piece was kept yet and no
            // comma is due.
            joined += joined.empty() ? p : "," + p;
        }
    }
    Put(&AIUSettings::stop, joined);
}
std::string AIU_GetStop() {
    return Get(&AIUSettings::stop);
}
void AIU_SetResponsesTools(const std::string& tools) {
    Put(&AIUSettings::responsesTools, plain::Trim(tools));
}
std::string AIU_GetResponsesTools() {
    return Get(&AIUSettings::responsesTools);
}
void AIU_SetToolChoice(const std::string& choice) {
    const std::string t = plain::Lower(plain::Trim(choice));
    // rfind with position 0 can match at the very start only, which makes it a prefix test:
    // "name:x" passes, "my name:x" becomes "auto".
    Put(&AIUSettings::toolChoice,
        OneOf(t, {"none", "auto", "required"}) || t.rfind("name:", 0) == 0 ? t : std::string("auto"));
}
std::string AIU_GetToolChoice() {
    return Get(&AIUSettings::toolChoice);
}
void AIU_SetResponseFormat(const std::string& format) {
    const std::string t = plain::Lower(plain::Trim(format));
    Put(&AIUSettings::responseFormat, OneOf(t, {"text", "json_object"}) ? t : std::string("text"));
}
std::string AIU_GetResponseFormat() {
    return Get(&AIUSettings::responseFormat);
}
void AIU_SetSeed(int32_t seed) {
    // Other negative seeds are kept as given; 0 is also what INT_AIU_ResetOptions stores.
    Put(&AIUSettings::seed, seed == -1 ? 0 : seed);
}
int32_t AIU_GetSeed() {
    return Get(&AIUSettings::seed);
}
void AIU_SetUser(const std::string& user) {
    Put(&AIUSettings::user, plain::Trim(user));
}
std::string AIU_GetUser() {
    return Get(&AIUSettings::user);
}
void AIU_SetStore(const std::string& store) {
    const std::string t = plain::Lower(plain::Trim(store));
    // Only the word "true" in any case switches this on; "1" or "yes" gives "false".
    Put(&AIUSettings::store, t == "true" ? t : std::string("false"));
}
std::string AIU_GetStore() {
    return Get(&AIUSettings::store);
}
void AIU_SetPreviousResponseId(const std::string& id) {
    Put(&AIUSettings::previousResponseId, plain::Trim(id));
}
std::string AIU_GetPreviousResponseId() {
    return Get(&AIUSettings::previousResponseId);
}

// --- speech
void AIU_SetSTTEndpoint(const std::string& url) {
    Put(&AIUSettings::sttEndpoint, OrDefault(url, Url(kDefaultSttPath)));
}
std::string AIU_GetSTTEndpoint() {
    return Get(&AIUSettings::sttEndpoint);
}
// An open list: known names are brought to lower case, while an unknown name is kept trimmed but
// otherwise as typed, so that a compatible service can be given its own model names. "Whisper-1"
// becomes "whisper-1"; "My-Model" stays.
void AIU_SetSTTModel(const std::string& model) {
    const std::string t = plain::Trim(model);
    const std::string low = plain::Lower(t);
    std::string v = t;
    if (t.empty()) {
        v = kDefaultSttModel;
    } else if (OneOf(low, {"gpt-4o-transcribe", "gpt-4o-mini-transcribe", "gpt-4o-transcribe-diarize", "whisper-1"})) {
        v = low;
    }
    Put(&AIUSettings::sttModel, v);
}
std::string AIU_GetSTTModel() {
    return Get(&AIUSettings::sttModel);
}
void AIU_SetTTSEndpoint(const std::string& url) {
    Put(&AIUSettings::ttsEndpoint, OrDefault(url, Url(kDefaultTtsPath)));
}
std::string AIU_GetTTSEndpoint() {
    return Get(&AIUSettings::ttsEndpoint);
}
// A closed list, unlike the transcription model: an unknown name is replaced by the default
// instead of being passed on.
void AIU_SetTTSModel(const std::string& model) {
    const std::string t = plain::Lower(plain::Trim(model));
    Put(&AIUSettings::ttsModel, OneOf(t, {"tts-1", "tts-1-hd"}) ? t : kDefaultTtsModel);
}
std::string AIU_GetTTSModel() {
    return Get(&AIUSettings::ttsModel);
}
void AIU_SetTTSVoice(const std::string& voice) {
    const std::string t = plain::Lower(plain::Trim(voice));
    Put(&AIUSettings::ttsVoice, OneOf(t, {"alloy", "echo", "fable", "onyx", "nova", "shimmer"}) ? t : kDefaultVoice);
}
std::string AIU_GetTTSVoice() {
    return Get(&AIUSettings::ttsVoice);
}
void AIU_SetVisionModel(const std::string& model) {
    Put(&AIUSettings::visionModel, OrDefault(model, kDefaultVisionModel));
}
std::string AIU_GetVisionModel() {
    return Get(&AIUSettings::visionModel);
}

// --- images
void AIU_SetImageSize(const std::string& size) {
    const std::string t = plain::Trim(size);
    // The size is fitted to the image model in force at this moment and is not fitted again when
    // the model changes, so set the model first. The normaliser reads the model through a getter
    // that takes the lock, which works because it returns before Put locks.
    Put(&AIUSettings::imageSize, t.empty() ? kDefaultImageSize : INT_AIU_NormalizeImageSize(t));
}
std::string AIU_GetImageSize() {
    return Get(&AIUSettings::imageSize);
}
// Handled like the transcription model: known names in lower case, unknown ones as typed. A stored
// image size is left as it is, so set the size again after a change of model.
void AIU_SetImageModel(const std::string& model) {
    const std::string t = plain::Trim(model);
    const std::string low = plain::Lower(t);
    std::string v = t;
    if (t.empty()) {
        v = kDefaultImageModel;
    } else if (OneOf(low, {"gpt-image-1.5", "gpt-image-1", "gpt-image-1-mini", "chatgpt-image-latest", "dall-e-3",
                           "dall-e-2"})) {
        v = low;
    }
    Put(&AIUSettings::imageModel, v);
}
std::string AIU_GetImageModel() {
    return Get(&AIUSettings::imageModel);
}
void AIU_SetImageQuality(const std::string& quality) {
    const std::string t = plain::Lower(plain::Trim(quality));
    // The word is checked against one list for all image models; whether the current model knows
    // it is not tested here.
    Put(&AIUSettings::imageQuality,
        OneOf(t, {"low", "medium", "high", "auto", "standard", "hd"}) ? t : kDefaultImageQuality);
}
std::string AIU_GetImageQuality() {
    return Get(&AIUSettings::imageQuality);
}
void AIU_SetImageResponseFormat(const std::string& format) {
    const std::string t = plain::Lower(plain::Trim(format));
    Put(&AIUSettings::imageResponseFormat, OneOf(t, {"url", "b64_json"}) ? t : kDefaultImageResponseFormat);
}
std::string AIU_GetImageResponseFormat() {
    return Get(&AIUSettings::imageResponseFormat);
}
void AIU_SetImageBackground(const std::string& background) {
    const std::string t = plain::Lower(plain::Trim(background));
    Put(&AIUSettings::imageBackground, OneOf(t, {"auto", "transparent", "opaque"}) ? t : kDefaultImageBackground);
}
std::string AIU_GetImageBackground() {
    return Get(&AIUSettings::imageBackground);
}
void AIU_SetImageOutputFormat(const std::string& format) {
    std::string t = plain::Lower(plain::Trim(format));
    // The common short form is mapped first, as the list below knows the format only as "jpeg";
    // without this "jpg" would end as "png".
    if (t == "jpg") {
        t = "jpeg";
    }
    Put(&AIUSettings::imageOutputFormat, OneOf(t, {"png", "jpeg", "webp"}) ? t : kDefaultImageOutputFormat);
}
std::string AIU_GetImageOutputFormat() {
    return Get(&AIUSettings::imageOutputFormat);
}
void AIU_SetImageCompression(const std::string& compression) {
    std::string t = plain::Trim(compression);
    std::string v;
    // strtod gives 0 for a text it cannot read, so at least one digit is required; otherwise a
    // text without a number could be stored as compression 0.
    if (BAS_IsNumericText(t) != 0 && t.find_first_of("0123456789") != std::string::npos) {
        const double n = Round(std::strtod(t.c_str(), nullptr));
        // The range is tested after rounding: "79.6" gives "80" and "100.4" gives "100", while
        // "100.5" rounds to 101 and stores empty. Testing before the cast also keeps huge values
        // away from int32_t.
        if (n >= 0 && n <= 100) {
            v = std::to_string(static_cast<int32_t>(n));
        }
    }
    Put(&AIUSettings::imageCompression, v);
}
std::string AIU_GetImageCompression() {
    return Get(&AIUSettings::imageCompression);
}

void AIU_SetClipboardCopy(int32_t on) {
    Put(&AIUSettings::clipboardCopy, on == 0 || on == -1 ? 0 : 1);
}
int32_t AIU_GetClipboardCopy() {
    return Get(&AIUSettings::clipboardCopy);
}

// --- service switches
void AIU_SetServiceFlags(int32_t master, int32_t chat, int32_t speechToText, int32_t textToSpeech) {
    // All five members change under one lock, so AIU_IsServiceEnabled cannot see a new master
    // switch together with old service switches. Separate Put calls would lose that.
    std::lock_guard<std::mutex> lock(g_settingsLock);
    AIUSettings& s = Active();
    s.masterOn = master != 0 ? 1 : 0;
    s.chatOn = chat != 0 ? 1 : 0;
    s.sttOn = speechToText != 0 ? 1 : 0;
    s.ttsOn = textToSpeech != 0 ? 1 : 0;
    s.switchesSet = 1;
}

bool AIU_IsServiceEnabled(const std::string& service) {
    const std::string word = plain::Lower(plain::Trim(service));
    std::lock_guard<std::mutex> lock(g_settingsLock);
    const AIUSettings& s = Active();
    // In settings that were never filled the master switch is still 0 and every service counts as
    // off, so run INT_AIU_EnsureDefaults first, as the speech operations do.
    if (s.masterOn == 0) {
        return false;
    }
    if (word == "chat" || word == "responses") {
        return s.chatOn != 0;
    }
    if (word == "stt" || word == "transcribe" || word == "speech_to_text") {
        return s.sttOn != 0;
    }
    if (word == "tts" || word == "text_to_speech") {
        return s.ttsOn != 0;
    }
    return true;
}

// --- defaults
void INT_AIU_ApplyDefaults(int32_t fullReset) {
    // Temperature, top_p, penalties, stop, tools, user, seed, stream and the previous response id
    // are not touched even by a full reset; INT_AIU_ResetOptions clears those. Between
    // AIU_BeginCallSettings and AIU_EndCallSettings the defaults go into the thread's copy. The
    // members are written directly because the setters would take the same lock again and block.
    const bool all = fullReset != 0;
    std::lock_guard<std::mutex> lock(g_settingsLock);
    AIUSettings& s = Active();
    // A text of blanks counts as empty, so it is replaced even without a full reset.
    auto fill = [all](std::string& value, const std::string& fallback) {
        if (all || plain::Trim(value).empty()) {
            value = fallback;
        }
    };
    s.apiKey = plain::Trim(s.apiKey);
    fill(s.model, kDefaultModel);
    fill(s.chatEndpoint, Url(kDefaultChatPath));
    fill(s.responsesEndpoint, Url(kDefaultResponsesPath));
    fill(s.embeddingsEndpoint, Url(kDefaultEmbeddingsPath));
    fill(s.imagesEndpoint, Url(kDefaultImagesPath));
    // Empty is a valid value here, so a partial fill has nothing to repair and a full reset
    // clears.
    if (all) {
        s.imageEditsEndpoint.clear();
    }
    if (all || s.maxTokens == 0) {
        s.maxTokens = kAiuDefaultMaxTokens;
    }
    fill(s.toolChoice, "auto");
    fill(s.responseFormat, "text");
    fill(s.store, "false");
    fill(s.sttEndpoint, Url(kDefaultSttPath));
    fill(s.sttModel, kDefaultSttModel);
    fill(s.visionModel, kDefaultVisionModel);
    fill(s.ttsEndpoint, Url(kDefaultTtsPath));
    fill(s.ttsModel, kDefaultTtsModel);
    fill(s.ttsVoice, kDefaultVoice);
    // Needs no normalising: 1024x1024 is in the size lists of both model families.
    fill(s.imageSize, kDefaultImageSize);
    fill(s.imageModel, kDefaultImageModel);
    fill(s.imageQuality, kDefaultImageQuality);
    fill(s.imageResponseFormat, kDefaultImageResponseFormat);
    fill(s.imageBackground, kDefaultImageBackground);
    fill(s.imageOutputFormat, kDefaultImageOutputFormat);
    if (all) {
        s.imageCompression.clear();
    }
    // The service switches are the user's (configuration, cloud settings window): a reset keeps them once set,
    // so that the chat router's reset before each routed request cannot switch a service back on.
    if (s.switchesSet == 0) {
        s.masterOn = s.chatOn = s.sttOn = s.ttsOn = 1;
        s.switchesSet = 1;
    }
}

// Meant to be called at the start of each operation; values already set stay, so repeating it
// changes nothing.
void INT_AIU_EnsureDefaults() {
    INT_AIU_ApplyDefaults(0);
}

// Key, model, endpoints, token limit, speech and image settings and the service switches are kept.
// The three words set here must match those in INT_AIU_ApplyDefaults.
void INT_AIU_ResetOptions() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    AIUSettings& s = Active();
    s.temperature.clear();
    s.topP.clear();
    s.stop.clear();
    s.presencePenalty.clear();
    s.frequencyPenalty.clear();
    s.responsesTools.clear();
    s.user.clear();
    s.previousResponseId.clear();
    s.toolChoice = "auto";
    s.responseFormat = "text";
    s.stream = 0;
    s.seed = 0;
    s.store = "false";
    s.clipboardCopy = 0;
}

// Tries the exact sizes first, then a single number, then a width and height, and falls back to
// the square. With gpt-image-1, "1792x1024" is not in the list, is wider than high and gives
// "1536x1024"; with dall-e-3, "800x1200" gives "1024x1792". It must not be called with
// g_settingsLock held, as AIU_GetImageModel takes it.
std::string INT_AIU_NormalizeImageSize(const std::string& size) {
    std::string s = plain::Lower(plain::Trim(size));
    if (s.empty()) {
        return kDefaultImageSize;
    }
    const bool gptImage = plain::Lower(plain::Trim(AIU_GetImageModel())).rfind("gpt-image", 0) == 0;
    const char* wide = gptImage ? "1536x1024" : "1792x1024";
    const char* tall = gptImage ? "1024x1536" : "1024x1792";
    if (gptImage ? OneOf(s, {"auto", "1024x1024", "1536x1024", "1024x1536"})
                 : OneOf(s, {"1024x1024", "1792x1024", "1024x1792"})) {
        return s;
    }
    std::string numeric = s;
    if (BAS_IsNumericText(numeric) != 0 && numeric.find_first_of("0123456789") != std::string::npos) {
        // A single number carries no orientation: up to 1024 gives the square, so "2048" gives the
        // wide size.
        return Round(std::strtod(numeric.c_str(), nullptr)) <= 1024 ? kDefaultImageSize : wide;
    }
    if (s.find('x') != std::string::npos) {
        const std::vector<std::string> parts = aitext::Split(s, 'x');
        const double w = Round(std::strtod(parts[0].c_str(), nullptr));
        // A missing or unreadable side counts as 0 and leads to the square, as with "512x".
        const double h = Round(std::strtod(parts.size() > 1 ? parts[1].c_str() : "", nullptr));
        if (w > 0 && h > 0) {
            if (w == h) {
                return kDefaultImageSize;
            }
            return h > w ? tall : wide;
        }
        return kDefaultImageSize;
    }
    return kDefaultImageSize;
}

// The lock makes the copy one consistent state of all members. Later changes to the shared
// settings do not reach it, and every path out of the caller must run AIU_EndCallSettings on the
// same thread, or the thread goes on using the old copy.
void AIU_BeginCallSettings() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_callSettings.Begin(g_settings);
}

// Whatever was set on the copy is lost here; the thread's next getter reads the shared settings
// again.
void AIU_EndCallSettings() {
    g_callSettings.End();
}
