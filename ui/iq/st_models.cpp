// Provider keys, client preparation and model lists.
//
// A model-list fetch prepares the OpenAI and OpenRouter client modules in the calling thread's own call settings,
// never in their shared ones: the Agnes list goes through the OpenAI module with the Agnes key and host, and a
// reset of the shared module would also drop what the configuration loader or a settings window put there. The
// preparation routines called outside a fetch (the trade console's provider check) still prepare the shared
// settings, which is what that caller relies on.
//
// State: the cloud model cache, guarded by g_cacheLock.
#include "ui/iq/st_models.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "ai/local/lms_routing.h"
#include "ai/local/lms_selector.h"
#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_client.h"
#include "ai/providers/openrouter_client.h"
#include "config/credentials.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/text.h"
#include "net/http_request.h"

namespace {

// Five minutes in milliseconds, compared with differences of GetTickCount64.
constexpr uint64_t kCacheMs = 300000;
// Bounds the "id" keys looked at, including those without a usable value, while kMaxIdValues
// bounds the values passed on. Either limit ends the scan.
constexpr int32_t kMaxIdKeys = 400;
constexpr int32_t kMaxIdValues = 256;
// Measured in bytes on the value as it stands in the answer, before escapes are resolved.
constexpr size_t kMaxIdChars = 200;
// A credential still starting with this after loading could not be deciphered and is treated as no
// key at all.
constexpr char kCrypted[] = "crypted-";
constexpr char kOpenRouterHost[] = "https://openrouter.ai";

using OpenAIScope = AICallSettingsScope<&AIU_BeginCallSettings, &AIU_EndCallSettings>;
using OpenRouterScope = AICallSettingsScope<&AIO_BeginCallSettings, &AIO_EndCallSettings>;

// The last answer of each cloud list and the tick at which its fetch ended; g_cacheLock guards all three.
struct CacheEntry {
    // Empty means there is nothing to serve, so CloudModels fetches again however recent the tick
    // is.
    std::string text;
    uint64_t fetchedMs = 0;
};
std::mutex g_cacheLock;
CacheEntry g_openai;
CacheEntry g_openrouter;
CacheEntry g_agnes;

// Expects the name trimmed and in lower case. Null means the provider has no cloud list, which
// CloudModels uses to turn it away. The pointer itself needs no lock, but what it points to does.
CacheEntry* INT_CacheEntry(const std::string& provider) {
    if (provider == "openai") {
        return &g_openai;
    }
    if (provider == "openrouter") {
        return &g_openrouter;
    }
    return provider == "agnes" ? &g_agnes : nullptr;
}

// Ids compare by their letters without case, blanks around them ignored.
std::wstring INT_ModelKey(const std::string& id) {
    return plain::UpperUnicode(plain::WideReplacing(plain::Trim(id)));
}

bool INT_EndsWith(const std::string& text, const std::string& tail) {
    // The length test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool INT_ContainsAny(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

bool INT_StartsWithAny(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return plain::StartsWith(text, w); });
}

// The credential read in plain text; "" while a document is not loaded or when deciphering failed.
std::string INT_ConfigCredential(const std::string& name) {
    // An empty result lets the callers go on to their next key source, and a failed decipherment
    // is handled just like a missing entry.
    if (MCP_Config_GetActiveDoc() == 0) {
        return std::string();
    }
    const std::string value = plain::Trim(LoadRuntimeKeyPlain(name, name));
    return plain::StartsWith(value, kCrypted) ? std::string() : value;
}

// Serves the log lines of INT_ST_EnsureOpenRouterContext, which use the length of the text and not
// the text.
std::string INT_ConfigTextTrimmed(const wchar_t* path) {
    return plain::Trim(plain::Utf8Replacing(MCP_Config_GetString(path)));
}

// The callers append paths that begin with a slash, so the host is expected without one at its
// end.
std::string INT_Host(const std::string& provider, const char* fallback) {
    const std::string host = plain::Trim(LMS_GetProviderRouteHost(provider));
    return host.empty() ? std::string(fallback) : host;
}

// The exchange sort: favoured ids first, each group in ascending order of its folded ids.
void INT_ExchangeSort(ST_ModelList& list, bool (*favoured)(const std::string&)) {
    // Ids are moved out into entries, ordered there, and moved back into the same slots, so the
    // list keeps its length. With the free test, {"b", "a:free", "a"} becomes {"a:free", "a",
    // "b"}. A null test makes one group of everything.
    struct Entry {
        std::string id;
        std::wstring key;  // folded once: lists run to hundreds of ids
        bool favoured = false;
    };
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (std::string& id : list) {
        // The test and the key both need the id's text, so they are taken before the id is moved
        // into its entry.
        const bool isFavoured = favoured != nullptr && favoured(id);
        std::wstring key = INT_ModelKey(id);
        entries.push_back({std::move(id), std::move(key), isFavoured});
    }
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        for (size_t j = i + 1; j < entries.size(); ++j) {
            const Entry& a = entries[i];
            const Entry& b = entries[j];
            // The references name slots, not ids: after a swap `a` is the better of the two, and
            // when the inner loop ends slot i holds the first of all that remained.
            if ((b.favoured && !a.favoured) || (b.favoured == a.favoured && b.key < a.key)) {
                std::swap(entries[i], entries[j]);
            }
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        list[i] = std::move(entries[i].id);
    }
}

// The value of the next `"id"` key at or after `from`, as the text scan reads it. Returns the position to go on
// from, or npos to stop; `value` is empty when this key gave no text value.
size_t INT_NextIdValue(const std::string& text, size_t from, std::string& value) {
    value.clear();
    // Finds the key wherever it stands in the text, at any nesting depth. For {"id": "gpt-4o"} the
    // value becomes gpt-4o and the scan goes on behind its closing quote.
    const size_t key = text.find("\"id\"", from);
    if (key == std::string::npos) {
        return std::string::npos;
    }
    // 4 is the length of the key with its two quotes.
    size_t at = text.find(':', key + 4);
    if (at == std::string::npos) {
        return std::string::npos;
    }
    at = text.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos) {
        return std::string::npos;
    }
    // A number, null or object is no id. The position still moves forward, as it does on every
    // return but npos, so the caller's loop cannot stand still.
    if (text[at] != '"') {
        return at + 1;
    }
    const size_t close = text.find('"', at + 1);
    // Covers an empty value and an answer cut off inside the value; in both cases the caller sees
    // an empty text and looks for the next key.
    if (close == std::string::npos || close == at + 1) {
        return at + 1;
    }
    value = text.substr(at + 1, close - at - 1);
    return close + 1;
}

std::wstring INT_FetchOpenAI() {
    // Declared first so that the preparation below writes into this thread's settings, and
    // destroyed after the list call has produced its answer. Moving it below the preparation would
    // change the shared settings.
    const OpenAIScope scope;
    INT_ST_EnsureOpenAIContext();
    return AIU_ListModelsJSON();
}

std::wstring INT_FetchOpenRouter() {
    const OpenRouterScope scope;
    INT_ST_EnsureOpenRouterContext();
    return AIO_ListModelsJSON();
}

// Agnes speaks the OpenAI wire format; the module derives the list address from the chat endpoint.
std::wstring INT_FetchAgnes() {
    const std::string key = plain::Trim(LMS_GetProviderAPIKey("agnes"));
    const OpenAIScope scope;
    // Initialised before the key and the endpoint are set, in the same order as
    // INT_ST_EnsureOpenAIContext, so the reset cannot undo them.
    AIU_Initialize();
    AIU_SetAPI_Key(key);
    AIU_SetChatEndpoint(LMS_GetProviderRouteHost("agnes") + "/v1/chat/completions");
    return AIU_ListModelsJSON();
}

std::wstring INT_Fetch(const std::string& provider) {
    if (provider == "openai") {
        return INT_FetchOpenAI();
    }
    // Every name but the first two ends at Agnes, so a caller must have turned away unknown
    // providers beforehand, as CloudModels does through INT_CacheEntry.
    return provider == "openrouter" ? INT_FetchOpenRouter() : INT_FetchAgnes();
}

}  // namespace

// --- keys

bool INT_ST_ProviderHasKey(const std::string& provider) {
    const std::string word = plain::Lower(plain::Trim(provider));
    // These are reported as having a key without any lookup.
    if (word == "local" || word == "lmstudio" || word == "lm-studio" || word == "coingecko") {
        return true;
    }
    // Sources are tried from the cheapest on: for OpenAI the key the client module already holds,
    // then the routing table, then the configuration. The first that is not blank settles the
    // answer.
    std::string key = word == "openai" ? plain::Trim(AIU_GetAPI_Key()) : std::string();
    if (key.empty()) {
        key = plain::Trim(LMS_GetProviderAPIKey(word));
    }
    if (key.empty()) {
        const char* name = word == "openai"       ? "OpenAIAPIKey"
                           : word == "openrouter" ? "OpenRouterAPIKey"
                           : word == "agnes"      ? "AgnesAPIKey"
                                                  : nullptr;
        // A provider outside the three named ones has no configuration entry to fall back on, so
        // without a routing key the answer is false.
        key = name != nullptr ? INT_ConfigCredential(name) : std::string();
    }
    return !key.empty();
}

bool INT_ST_HasOpenAIKey() {
    return INT_ST_ProviderHasKey("openai");
}

bool INT_ST_HasOpenRouterKey() {
    return INT_ST_ProviderHasKey("openrouter");
}

bool INT_ST_HasAgnesKey() {
    return INT_ST_ProviderHasKey("agnes");
}

// --- time-outs

void INT_ST_UseShortTimeouts(int32_t& resolveMs, int32_t& connectMs, int32_t& sendMs, int32_t& receiveMs) {
    // The current values go to the caller before the short ones are set, since nothing else
    // remembers them. Each call must be paired with INT_ST_RestoreTimeouts, handing back the same
    // four numbers.
    resolveMs = HTP_GetResolveTimeout();
    connectMs = HTP_GetConnectTimeout();
    sendMs = HTP_GetSendTimeout();
    receiveMs = HTP_GetReceiveTimeout();
    HTP_SetResolveTimeout(350);
    HTP_SetConnectTimeout(500);
    HTP_SetSendTimeout(1200);
    HTP_SetReceiveTimeout(1200);
}

void INT_ST_RestoreTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs) {
    const std::pair<void (*)(int32_t), int32_t> saved[] = {{&HTP_SetResolveTimeout, resolveMs},
                                                           {&HTP_SetConnectTimeout, connectMs},
                                                           {&HTP_SetSendTimeout, sendMs},
                                                           {&HTP_SetReceiveTimeout, receiveMs}};
    for (const auto& [set, ms] : saved) {
        // A value of zero or less is not written back; the time-out in force at that moment stays.
        if (ms > 0) {
            set(ms);
        }
    }
}

// --- model lists

bool INT_ST_ArrayHasItems(const ST_ModelList& list) {
    return !list.empty();
}

int32_t INT_ST_ModelCount(const ST_ModelList& list) {
    return static_cast<int32_t>(list.size());
}

void INT_ST_TruncateModelList(ST_ModelList& list, int32_t n) {
    // A count of zero or less leaves the list whole rather than emptying it, and a count beyond
    // the size does not grow it. The sign is tested before the cast, which would turn a negative
    // number into a huge one.
    if (n > 0 && static_cast<size_t>(n) < list.size()) {
        list.resize(static_cast<size_t>(n));
    }
}

void INT_ST_AddUniqueModel(ST_ModelList& list, const std::string& id) {
    // The id is cleaned in steps: blanks, one surrounding pair of quotes, escaped slashes, and
    // blanks again. The text "openai\/gpt-4o" with its quotes ends as openai/gpt-4o.
    std::string text = plain::Trim(id);
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    text = plain::Trim(plain::ReplaceAll(plain::ReplaceAll(text, "\\/", "/"), "\\u002F", "/"));
    const std::string upper = plain::Upper(text);
    // Placeholder words and anything beginning with '<' are not ids. The test for an empty text
    // has to precede the look at its first character.
    if (text.empty() || upper == "NONE" || upper == "NULL" || upper == "N/A" || upper == "<AUTO>" || text[0] == '<') {
        return;
    }
    // Duplicates are found by the folded key, and the spelling that came first stays: "GPT-4o"
    // after "gpt-4o" adds nothing.
    const std::wstring key = INT_ModelKey(text);
    const bool present =
        std::any_of(list.begin(), list.end(), [&](const std::string& have) { return INT_ModelKey(have) == key; });
    if (!present) {
        list.push_back(text);
    }
}

// A plain text scan rather than a parse: answers that are cut short or carry a stray byte still give their ids.
void INT_ST_CollectModelIds(ST_ModelList& list, const std::string& json) {
    const std::string text = plain::Trim(json);
    size_t at = 0;
    int32_t passed = 0;
    // Counts every key found, so a long answer full of unusable ids still ends after 400 steps.
    for (int32_t keys = 0; keys < kMaxIdKeys && !text.empty(); ++keys) {
        std::string value;
        at = INT_NextIdValue(text, at, value);
        if (at == std::string::npos) {
            return;
        }
        // Skipped values use up one of the 400 keys but none of the 256 values.
        if (value.empty() || value.size() > kMaxIdChars) {
            continue;
        }
        // Servers escape every letter beyond ASCII ("\u00e8"); the id keeps the letter itself.
        INT_ST_AddUniqueModel(list, value.find('\\') == std::string::npos ? value : W_JSON_UnescapeStringUtf8(value));
        // Counts what was handed on, not what the list gained, so duplicates and placeholders
        // count as well.
        if (++passed >= kMaxIdValues) {
            return;
        }
    }
}

void INT_ST_SortModelList(ST_ModelList& list) {
    // Puts ids ending in ":free" first whatever the provider; INT_ST_SortModelsForProvider does so
    // for OpenRouter alone.
    INT_ExchangeSort(list, &INT_ST_IsFreeModel);
}

void INT_ST_SortModelsForProvider(ST_ModelList& list, const std::string& provider) {
    // OpenAI lists start with the ids INT_ST_IsFavouredOpenAIModel accepts; a provider other than
    // the two has no favoured group and comes out in plain alphabetical order.
    const std::string word = plain::Lower(plain::Trim(provider));
    INT_ExchangeSort(list, word == "openrouter" ? &INT_ST_IsFreeModel
                           : word == "openai"   ? &INT_ST_IsFavouredOpenAIModel
                                                : nullptr);
}

// --- model id tests

bool INT_ST_IsFreeModel(const std::string& id) {
    return INT_EndsWith(plain::Lower(plain::Trim(id)), ":free");
}

bool INT_ST_IsFavouredOpenAIModel(const std::string& id) {
    const std::string m = plain::Lower(plain::Trim(id));
    if (m == "codex-mini-latest") {
        return true;
    }
    for (const char* family :
         {"gpt-5-mini", "gpt-5-nano", "gpt-4.1-mini", "gpt-4.1-nano", "gpt-4o-mini", "o1-mini", "o4-mini"}) {
        // The dash keeps a family from matching a longer word: "gpt-5-mini-x" belongs to
        // gpt-5-mini, "gpt-5-minimal" does not.
        if (m == family || plain::StartsWith(m, std::string(family) + "-")) {
            return true;
        }
    }
    return false;
}

bool INT_ST_IsOpenAIChatModel(const std::string& id) {
    const std::string m = plain::Lower(plain::Trim(id));
    // The exclusions look anywhere in the id and go first, because such models share the chat
    // prefixes: "gpt-4o-audio-preview" starts with "gpt-" but is refused for "audio".
    if (INT_ContainsAny(m, {"embedding", "moderation", "transcribe", "whisper", "realtime", "audio", "tts", "image",
                            "dall-e", "search"})) {
        return false;
    }
    return INT_StartsWithAny(m, {"gpt-", "o1", "o3", "o4", "o5", "codex-"});
}

bool INT_ST_IsOpenAIVisionModel(const std::string& id) {
    const std::string m = plain::Lower(plain::Trim(id));
    // Differs from the chat test in two ways: just "image-1" is excluded rather than every
    // "image", and ids starting with "codex-" are not accepted.
    if (INT_ContainsAny(m, {"embedding", "moderation", "transcribe", "whisper", "realtime", "audio", "tts", "image-1",
                            "dall-e", "search"})) {
        return false;
    }
    return INT_StartsWithAny(m, {"gpt-", "o1", "o3", "o4", "o5"});
}

bool INT_ST_IsSTTModel(const std::string& id) {
    const std::string m = plain::Lower(plain::Trim(id));
    // INT_ST_IsOpenAIChatModel excludes the same two words, so no id passes both tests.
    return INT_ContainsAny(m, {"transcribe", "whisper"});
}

// --- client preparation; only key lengths are ever logged

void INT_ST_EnsureOpenAIContext() {
    constexpr char kTag[] = "INT_ST_EnsureOpenAIContext: ";
    MCP_Log(kLogInfo, std::string(kTag) + "START");
    // Taken before AIU_Initialize, which may drop it; it is the last resort when neither the
    // configuration nor the routing table has a key.
    const std::string remembered = plain::Trim(AIU_GetAPI_Key());
    AIU_Initialize();
    MCP_Log(kLogInfo, std::string(kTag) + "AIU_Initialize done");
    std::string key = INT_ConfigCredential("OpenAIAPIKey");
    if (key.empty()) {
        key = plain::Trim(LMS_GetProviderAPIKey("openai"));
    }
    if (key.empty()) {
        key = remembered;
    }
    if (key.empty()) {
        // Without a key the module's key is left as the initialisation made it, and the endpoints
        // below are still set.
        MCP_Log(kLogWarn, std::string(kTag) + "no key available");
    } else {
        AIU_SetAPI_Key(key);
        MCP_Log(kLogInfo, std::string(kTag) + "key len=" + std::to_string(key.size()));
    }
    // Set after the initialisation for the same reason as the key. All three endpoints share one
    // host, so a routed host moves them together.
    const std::string host = INT_Host("openai", kAiuDefaultHost);
    AIU_SetChatEndpoint(host + "/v1/chat/completions");
    AIU_SetResponsesEndpoint(host + "/v1/responses");
    AIU_SetSTTEndpoint(host + "/v1/audio/transcriptions");
    MCP_Log(kLogInfo, std::string(kTag) + "END");
}

void INT_ST_EnsureOpenRouterContext() {
    const std::string tag = "INT_ST_EnsureOpenRouterContext: ";
    MCP_Log(kLogInfo, tag + "START");
    // Held across AIO_Initialize, as in the OpenAI preparation, and used when both other sources
    // turn out blank.
    const std::string remembered = plain::Trim(AIO_GetAPI_Key());
    MCP_Log(kLogInfo, tag + "Existing AIO key len(before init)=" + std::to_string(remembered.size()));
    AIO_Initialize();
    MCP_Log(kLogInfo, tag + "AIO_Initialize done");
    std::string key;
    if (MCP_Config_GetActiveDoc() == 0) {
        MCP_Log(kLogInfo, tag + "runtime config NOT loaded!");
    } else {
        // These lengths show in the log where a key is stored; they have no influence on which key
        // is chosen.
        MCP_Log(kLogInfo,
                tag + "raw top len=" + std::to_string(INT_ConfigTextTrimmed(L"OpenRouterAPIKey").size()) +
                    ", cred len=" + std::to_string(INT_ConfigTextTrimmed(L"credentials.OpenRouterAPIKey").size()));
        MCP_Log(kLogInfo,
                tag + "raw prov len=" + std::to_string(INT_ConfigTextTrimmed(L"providers.openrouter.api_key").size()));
        // Loaded here directly instead of through INT_ConfigCredential, whose empty result would
        // not let the log tell a failed decipherment from a missing key.
        key = plain::Trim(LoadRuntimeKeyPlain("OpenRouterAPIKey", "OpenRouterAPIKey"));
        const bool failed = plain::StartsWith(key, kCrypted);
        MCP_Log(kLogInfo,
                tag + "Config key len=" + std::to_string(key.size()) + (failed ? ", decrypt FAILED" : ", encrypted=0"));
        // Clearing keeps the enciphered text from being sent as a key and opens the way to the
        // routing table.
        if (failed) {
            key.clear();
        }
    }
    if (!key.empty()) {
        MCP_Log(kLogInfo, tag + "Using config key, len=" + std::to_string(key.size()));
    } else {
        key = plain::Trim(LMS_GetProviderAPIKey("openrouter"));
        if (!key.empty()) {
            MCP_Log(kLogInfo, tag + "LMS fallback key len=" + std::to_string(key.size()));
        } else {
            MCP_Log(kLogWarn, tag + "No key in config!");
        }
    }
    // Reached with a blank key when neither the configuration nor the routing table gave one.
    if (key.empty() && !remembered.empty()) {
        key = remembered;
        MCP_Log(kLogInfo, tag + "Reusing pre-init AIO key len=" + std::to_string(key.size()));
    }
    if (key.empty()) {
        MCP_Log(kLogWarn, tag + "NO KEY TO SET!");
    } else {
        AIO_SetAPI_Key(key);
        MCP_Log(kLogInfo, tag + "AIO_SetAPI_Key done");
    }
    const std::string host = INT_Host("openrouter", kOpenRouterHost);
    // The paths carry an "/api" that the OpenAI ones lack, so a routed host must not include it.
    AIO_SetChatEndpoint(host + "/api/v1/chat/completions");
    AIO_SetEmbeddingsEndpoint(host + "/api/v1/embeddings");
    AIO_SetImagesEndpoint(host + "/api/v1/images/generations");
    AIO_SetModelsEndpoint(host + "/api/v1/models");
    MCP_Log(kLogInfo, tag + "END");
}

// --- model-list fetch

std::string CloudModels(const std::string& provider, bool force) {
    const std::string word = plain::Lower(plain::Trim(provider));
    CacheEntry* entry = INT_CacheEntry(word);
    // A provider without a cloud list gives an empty text, with no network call and no change to
    // the time-outs.
    if (entry == nullptr) {
        return std::string();
    }
    if (!force) {
        const std::lock_guard<std::mutex> hold(g_cacheLock);
        // An answer 299999 ms old is still served; at 300000 ms it is fetched again. A forced call
        // skips this look but still stores its result below.
        if (!entry->text.empty() && GetTickCount64() - entry->fetchedMs < kCacheMs) {
            return entry->text;
        }
    }
    int32_t resolveMs = 0;
    int32_t connectMs = 0;
    int32_t sendMs = 0;
    int32_t receiveMs = 0;
    // Brackets the fetch together with the restore below, so a dead provider holds the caller up
    // for a short while only. A return added between the two would leave the short values in
    // force.
    INT_ST_UseShortTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    // Fetched outside the lock: a slow provider must not hold up the other lists.
    const std::string text = plain::Trim(plain::Utf8Replacing(INT_Fetch(word)));
    INT_ST_RestoreTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    // Locked again just to store. Two callers that both missed the cache may both fetch, and the
    // one that finishes last leaves its text.
    const std::lock_guard<std::mutex> hold(g_cacheLock);
    // A failed fetch that gave an empty text replaces the earlier answer, so the next call tries
    // the provider again.
    entry->text = text;
    // Taken after the fetch, so the five minutes do not include the time the provider needed to
    // answer.
    entry->fetchedMs = GetTickCount64();
    return text;
}
