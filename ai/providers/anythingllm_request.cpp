// The AnythingLLM module's request layer: joining of base URL and path, the temperature text of request bodies,
// the key choice, the gate that holds back the native and administrative operations, and AIN_CallAPI.
#include "ai/providers/anythingllm_request.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ai/providers/anythingllm_internal.h"
#include "ai/providers/anythingllm_settings.h"
#include "core/base_hash.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"

namespace {

constexpr char kJsonContentType[] = "application/json; charset=utf-8";

bool INT_StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

}  // namespace

std::string INT_AIN_BuildEndpointURL(const std::string& baseOverride, const std::string& path) {
    const std::string override = plain::Trim(baseOverride);
    std::string base = override.empty() ? AIN_GetBaseURL() : override;
    std::string tail = plain::Trim(path);
    if (base.empty() || tail.empty()) {
        return std::string();
    }
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    // A base that already names the API version must not get it twice.
    if (base.size() >= 3 && base.compare(base.size() - 3, 3, "/v1") == 0 && INT_StartsWith(tail, "/v1/")) {
        tail.erase(0, 4);
    }
    const size_t first = tail.find_first_not_of('/');
    tail = first == std::string::npos ? std::string() : tail.substr(first);
    return base + "/" + tail;
}

// Up to eight decimals of the single-precision value, at least one: 0.7 gives 0.69999999, 1.5 gives 1.5.
std::string INT_AIN_FormatTemperature(float value) {
    if (value >= 0.0f && value <= 2.0f) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.8f", static_cast<double>(value));
        std::string text = buf;
        for (char& c : text) {
            c = c == ',' ? '.' : c;
        }
        while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') {
            text.pop_back();
        }
        return text;
    }
    return INT_AIN_ModuleTemperature();
}

std::string INT_AIN_ResolveAPIKey(const std::string& key, std::wstring& message) {
    std::string chosen = plain::Trim(key);
    if (chosen.empty()) {
        chosen = plain::Trim(AIN_GetAPI_Key());
    }
    if (chosen.empty()) {
        message = L"API key not provided and global key not set.";
    }
    return chosen;
}

// The native and administrative operations stay closed until the answers of those server interfaces are pinned
// down; nothing behind the gate sends a request.
int32_t INT_AIN_FeatureGate(const std::string& operation) {
    INT_AIN_Log(operation, "AnythingLLM native/admin operation is feature-gated until its JSON contract is verified.",
                kAinErrGated);
    return 0;
}

int32_t AIN_CallAPI(const std::string& method,
                    const std::string& url,
                    const std::string& body,
                    const std::string& key) {
    static const char kFn[] = "AIN_CallAPI";
    AinCallState& st = INT_AIN_State();
    AIN_ClearCallState(0);
    HTP_ClearErrors(0);
    st.lastRaw.clear();
    st.lastResponse.clear();

    std::string useKey = plain::Trim(key);
    if (useKey.empty()) {
        useKey = AIN_GetAPI_Key();
    }
    if (useKey.empty()) {
        INT_AIN_Log(kFn, "API key not set or provided.", kAinErrNoKey);
        return kAinErrNoKey;
    }
    if (plain::Trim(url).empty()) {
        INT_AIN_Log(kFn, "API Endpoint URL cannot be empty.", kAinErrNoUrl);
        return kAinErrNoUrl;
    }
    std::string verb = plain::Trim(method);
    for (char& c : verb) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE") {
        INT_AIN_Log(kFn, "Invalid HTTP Method: " + method, kAinErrInput);
        return kAinErrInput;
    }

    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "Authorization", "Bearer " + useKey);
    INT_AI_AddHeader(headers, "Content-Type", kJsonContentType);
    INT_AI_AddHeader(headers, "Accept", "application/json");
    const bool sendBody = (verb == "POST" || verb == "PUT") && !body.empty();
    std::string raw;
    const int32_t status = HTP_RequestWithCache(verb, url, sendBody ? body.data() : nullptr, sendBody ? body.size() : 0,
                                                0, HTP_GetUserAgentPreset(), headers, raw);
    st.lastRaw = raw;

    const int32_t httpCode = HTP_GetLastErrorCode();
    if (status == 0 || httpCode != 0) {
        if (httpCode >= 100 && httpCode <= 599) {
            // The server answered with an error status; its body says why.
            st.lastResponse = HTP_DecodeBody(raw, kJsonContentType);
            INT_AIN_Log(kFn,
                        st.lastResponse.empty()
                            ? "HTTP Status " + std::to_string(httpCode) + ". Failed to decode error body."
                            : "HTTP Status " + std::to_string(httpCode) +
                                  ". Response: " + plain::Utf8Replacing(st.lastResponse),
                        kAinErrService);
            return kAinErrService;
        }
        INT_AIN_Log(kFn,
                    "HTTP Request Failed. HTP Code: " + aitext::NumB(httpCode) + ", Msg: " + HTP_GetLastErrorText(),
                    kAinErrHttp);
        return kAinErrHttp;
    }
    if (raw.empty()) {
        return 0;
    }
    st.lastResponse = HTP_DecodeBody(raw, kJsonContentType);
    if (st.lastResponse.empty()) {
        INT_AIN_Log(kFn,
                    "Decoding successful API response resulted in empty string. HTP Error: " +
                        std::to_string(HTP_GetLastErrorCode()),
                    kAinErrDecode);
        return kAinErrDecode;
    }
    return 0;
}
