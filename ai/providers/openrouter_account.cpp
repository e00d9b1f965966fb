// Model list, generation statistics and key limits of the OpenRouter module. The requests go through the HTTP
// client's front door, so a repeated request within its cache time is answered from its GET cache. The API key
// never reaches a log line: only its length is written.
#include "ai/providers/openrouter_account.h"

#include "ai/providers/ai_frame.h"
#include "ai/providers/openrouter_internal.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "net/url.h"
#include "core/log.h"
#include "json/json_doc.h"

namespace {

// These four names go to INT_AIO_Log as the function an error entry belongs to. GetJson takes its
// name as a parameter, so a failure in the shared steps is still logged under the request that
// asked for it.
constexpr char kListModels[] = "AIO_ListModelsJSON";
constexpr char kListIds[] = "AIO_ListModelIdsCSV";
constexpr char kStats[] = "AIO_GetGenerationStats";
constexpr char kLimits[] = "AIO_GetKeyLimits";
// INT_AIO_BuildHeaders puts authorization and content type into the first two slots and has room
// in the other two for the optional referer and title.
constexpr size_t kHeaderSlots = 4;

// One GET with the module's headers; the status (0 on failure, also for a non-2xx answer) and the raw body.
int32_t Get(const std::string& url, std::string& body) {
    HTP_HeaderArray headers(kHeaderSlots);
    INT_AIO_BuildHeaders(headers, AIO_GetAPI_Key());
    // Emptied before the request, so text from an earlier answer cannot be taken for this one when
    // the request fails.
    body.clear();
    return HTP_RequestWithCache("GET", url, nullptr, 0, 0, HTP_GetUserAgentPreset(), headers, body);
}

// The GET of the statistics and key requests: steps after the URL is known.
std::wstring GetJson(const char* function, const std::string& url) {
    std::string body;
    // Status 0 covers both a transport failure and a non-2xx answer. The error text of the HTTP
    // client is read straight away, while it still describes this request.
    if (Get(url, body) == 0) {
        INT_AIO_Log(function, "HTTP request failed. " + HTP_GetLastErrorText(), kAioErrHttp);
        return std::wstring();
    }
    const std::wstring decoded = HTP_DecodeBody(body, "application/json");
    // The empty text is still returned below, so a caller sees the same empty result as after a
    // failed request and tells the two apart by the logged code.
    if (decoded.empty()) {
        INT_AIO_Log(function, "Decode failed.", kAioErrDecode);
    }
    return decoded;
}

// Compares whole entries, not substrings: with "a/b-c" in the list, "a/b" still counts as new. The
// list is split again on each call, so the cost grows with the number of ids collected.
bool HasEntry(const std::wstring& csv, const std::wstring& id) {
    // Both sides take the same way through UTF-8, lower-casing and back, so the conversion itself
    // cannot make two equal ids differ.
    const std::wstring lowerId = plain::WideReplacing(plain::Lower(plain::Utf8Replacing(id)));
    const std::string lower = plain::Lower(plain::Utf8Replacing(csv));
    for (const std::string& entry : aitext::Split(lower, ',')) {
        if (plain::WideReplacing(entry) == lowerId) {
            return true;
        }
    }
    return false;
}

}  // namespace

// An explicit models endpoint wins; otherwise the address is derived from the chat endpoint, or
// from the default one when that is blank. With H for the host, "H/v1/chat/completions" gives
// "H/v1/models", and "H/v1/" gives the same.
std::string INT_AIO_ModelsUrl(const std::string& modelsEndpoint, const std::string& chatEndpoint) {
    const std::string models = plain::Trim(modelsEndpoint);
    if (!models.empty()) {
        return models;
    }
    std::string chat = plain::Trim(chatEndpoint);
    if (chat.empty()) {
        chat = AIO_DefaultChatEndpoint();
    }
    // The search runs on a lower-cased copy but the cut is made in the original, so the rest of
    // the address keeps its letter case. Whatever follows the found part is dropped with it.
    const size_t at = plain::Lower(chat).find("/chat/completions");
    std::string base;
    if (at != std::string::npos) {
        base = chat.substr(0, at);
    } else {
        base = chat;
        // Trailing slashes go first because "/models" brings its own; otherwise "H/v1/" would turn
        // into "H/v1//models".
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
    }
    return base + "/models";
}

// Takes the same steps as GetJson but also writes each stage to the general log, with lengths in
// place of the key and the body. An empty result means no key, a failed request or an undecodable
// body.
std::wstring AIO_ListModelsJSON() {
    const std::string key = plain::Trim(AIO_GetAPI_Key());
    MCP_Log(kLogInfo, "AIO_ListModelsJSON: Key len=" + std::to_string(key.size()));
    if (key.empty()) {
        INT_AIO_Log(kListModels, "API key not set.", kAioErrNoKey);
        MCP_Log(kLogError, "AIO_ListModelsJSON: API key not set!");
        return std::wstring();
    }
    const std::string url = INT_AIO_ModelsUrl(AIO_GetModelsEndpoint(), AIO_GetChatEndpoint());
    MCP_Log(kLogInfo, "AIO_ListModelsJSON: Endpoint=" + url);
    std::string body;
    const int32_t status = Get(url, body);
    MCP_Log(kLogInfo,
            "AIO_ListModelsJSON: HTTP status=" + std::to_string(status) + ", raw len=" + std::to_string(body.size()));
    if (status == 0) {
        const std::string error = HTP_GetLastErrorText();
        INT_AIO_Log(kListModels, "HTTP request failed. " + error, kAioErrHttp);
        MCP_Log(kLogError, "AIO_ListModelsJSON: HTTP failed: " + error);
        return std::wstring();
    }
    const std::wstring decoded = HTP_DecodeBody(body, "application/json");
    MCP_Log(kLogInfo, "AIO_ListModelsJSON: Decoded len=" + std::to_string(decoded.size()));
    if (decoded.empty()) {
        INT_AIO_Log(kListModels, "Decode failed.", kAioErrDecode);
    }
    return decoded;
}

// Works on the text from AIO_ListModelsJSON: parse it, walk the "data" array, drop entries without
// an id, apply the filter, then add each id that HasEntry does not find yet.
std::wstring AIO_ListModelIdsCSV(const std::string& filter) {
    const std::wstring list = AIO_ListModelsJSON();
    // The cause has already been logged by AIO_ListModelsJSON, so nothing is added here.
    if (plain::Trim(list).empty()) {
        return std::wstring();
    }
    const JsonDoc doc(W_JSON_ParseString(list));
    if (!doc) {
        INT_AIO_Log(kListIds, "Failed to parse models JSON.", kAioErrJson);
        return std::wstring();
    }
    const std::wstring wantedW = plain::WideReplacing(plain::Lower(plain::Trim(filter)));
    const int32_t n = W_JSON_ArrayGetLengthEx(doc.get(), L"data");
    // The JSON error is read directly after the length call, before another JSON call can replace
    // it. When the length is zero or the read failed, the loop does not run and the result is
    // empty.
    const bool readable = n > 0 && W_JSON_GetLastError() == 0;
    std::wstring csv;
    for (int32_t i = 0; readable && i < n; ++i) {
        const std::wstring at = L"data[" + std::to_wstring(i) + L"]";
        // The type is checked before the value is read, so an id that is absent or not a string
        // becomes empty text and the entry is skipped.
        const std::wstring id = W_JSON_GetTypeByPath(doc.get(), at + L".id") == kJsonTypeString
                                    ? plain::Trim(W_JSON_GetStringByPath(doc.get(), at + L".id"))
                                    : std::wstring();
        if (id.empty()) {
            continue;
        }
        if (!wantedW.empty()) {
            const std::wstring modalityPath = at + L".architecture.modality";
            const std::wstring modality = W_JSON_GetTypeByPath(doc.get(), modalityPath) == kJsonTypeString
                                              ? plain::Trim(W_JSON_GetStringByPath(doc.get(), modalityPath))
                                              : std::wstring();
            // The filter " Image " is trimmed and lowered to "image" and so matches
            // "a/b|text->image" through the modality. The bar keeps the end of the id and the
            // start of the modality from forming a match together.
            const std::string haystack = plain::Lower(plain::Utf8Replacing(id + L"|" + modality));
            if (plain::WideReplacing(haystack).find(wantedW) == std::wstring::npos) {
                continue;
            }
        }
        if (!HasEntry(csv, id)) {
            csv += csv.empty() ? id : L"," + id;
        }
    }
    // Looking up optional members may leave a JSON error behind; it is cleared so that the
    // finished list does not look like a failed read.
    INT_AIO_ClearJsonError();
    return csv;
}

// The key is checked before the id, so when both are absent the key is the one reported. Both
// checks come before any request is sent.
std::wstring AIO_GetGenerationStats(const std::string& generationId) {
    if (AIO_GetAPI_Key().empty()) {
        INT_AIO_Log(kStats, "API key not set.", kAioErrNoKey);
        return std::wstring();
    }
    const std::string id = plain::Trim(generationId);
    if (id.empty()) {
        INT_AIO_Log(kStats, "Generation ID is required.", kAioErrNoId);
        return std::wstring();
    }
    // The id is percent-encoded because it stands in the query part, where a character such as "&"
    // would otherwise end the value.
    const std::string url = plain::Trim(AIO_GetBaseURL()) + "/generation?id=" + HTP_UrlEncode(plain::WideReplacing(id));
    return GetJson(kStats, url);
}

// Needs nothing but the key, which travels in the authorization header that Get builds; the
// address itself does not carry it.
std::wstring AIO_GetKeyLimits() {
    if (AIO_GetAPI_Key().empty()) {
        INT_AIO_Log(kLimits, "API key not set.", kAioErrNoKey);
        return std::wstring();
    }
    return GetJson(kLimits, plain::Trim(AIO_GetBaseURL()) + "/auth/key");
}
