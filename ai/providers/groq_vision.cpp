// One-shot image question of the OpenAI-compatible chat client.
#include "ai/providers/groq_vision.h"

#include <cstdlib>

#include "ai/providers/ai_frame.h"
#include "ai/providers/groq_chat.h"
#include "ai/providers/groq_internal.h"
#include "ai/providers/groq_settings.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kCreateVision[] = "AIX_CreateGrokVisionPayload";
constexpr char kVision[] = "AIX_VisionCompletion";

int32_t Check(int32_t rc, bool& ok) {
    ok = ok && rc == 0;
    return rc;
}

}  // namespace

std::string AIX_CreateGrokVisionPayload(const std::wstring& prompt,
                                        const std::string& imageBase64,
                                        const std::string& mimeType) {
    INT_AIX_ResetCallState(0);
    const std::string model = AIX_GetModel();
    const uint32_t maxTokens = AIX_GetMaxTokens();
    if (model.empty()) {
        INT_AIX_Log(kCreateVision, "AIX_Model is not set.", kAixErrNoModel);
        return std::string();
    }
    if (maxTokens < 1 || maxTokens > kAixMaxTokensCap) {
        INT_AIX_Log(kCreateVision, "AIX_MaxToken out of range.", kAixErrInput);
        return std::string();
    }
    if (plain::Trim(imageBase64).empty()) {
        INT_AIX_Log(kCreateVision, "Image Base64 data is empty.", kAixErrInput);
        return std::string();
    }
    if (plain::Trim(mimeType).empty()) {
        INT_AIX_Log(kCreateVision, "Image MIME type is empty.", kAixErrInput);
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AIX_Log(kCreateVision, "Failed base JSON parse. " + INT_AIX_JsonError(), kAixErrBuild);
        return std::string();
    }
    bool ok = true;
    const auto str = [&](const wchar_t* path, const std::wstring& value) {
        Check(W_JSON_SetStringByPath(doc.get(), path, value), ok);
    };
    const auto num = [&](const wchar_t* path, double value) {
        Check(W_JSON_ObjectSetNumberByPath(doc.get(), path, value), ok);
    };
    const auto option = [&](const wchar_t* path, const std::string& text) {
        if (!text.empty()) {
            num(path, std::strtod(text.c_str(), nullptr));
        }
    };
    str(L"model", plain::WideReplacing(model));
    Check(W_JSON_EnsureArrayByPath(doc.get(), L"messages"), ok);
    str(L"messages[0].role", L"user");
    str(L"messages[0].content[0].type", L"text");
    str(L"messages[0].content[0].text", prompt);
    str(L"messages[0].content[1].type", L"image_url");
    str(L"messages[0].content[1].image_url.url", plain::WideReplacing("data:" + mimeType + ";base64," + imageBase64));
    num(L"max_tokens", static_cast<double>(maxTokens));
    option(L"temperature", AIX_GetTemperature());
    option(L"top_p", AIX_GetTopP());
    const std::string stop = AIX_GetStop();
    if (!stop.empty()) {
        Check(W_JSON_EnsureArrayByPath(doc.get(), L"stop"), ok);
        size_t added = 0;
        for (const std::string& piece : aitext::Split(stop, ',')) {
            const std::string p = plain::Trim(piece);
            if (!p.empty() && added < 4) {
                Check(W_JSON_ArrayAppendString(doc.get(), L"stop", plain::WideReplacing(p)), ok);
                ++added;
            }
        }
    }
    if (AIX_GetResponseFormat() == "json_object") {
        str(L"response_format.type", L"json_object");
    }
    if (AIX_GetSeed() != 0) {
        num(L"seed", AIX_GetSeed());
    }
    option(L"presence_penalty", AIX_GetPresencePenalty());
    option(L"frequency_penalty", AIX_GetFrequencyPenalty());
    const std::string user = AIX_GetUser();
    if (!user.empty()) {
        str(L"user", plain::WideReplacing(user));
    }
    std::string body;
    if (ok) {
        const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
        if (W_JSON_GetLastError() != 0 || text.empty()) {
            INT_AIX_Log(kCreateVision, "Failed serialize JSON. " + INT_AIX_JsonError(), kAixErrBuild);
        } else {
            body = plain::Utf8Replacing(text);
        }
    } else if (AIX_GetLastErrorCode() == 0) {
        INT_AIX_Log(kCreateVision, "Failed add JSON element. " + INT_AIX_JsonError(), kAixErrBuild);
    }
    return body;
}

std::wstring AIX_VisionCompletion(const std::wstring& prompt,
                                  const std::string& imageBase64,
                                  const std::string& mimeType) {
    INT_AIX_EnsureInitialized();
    INT_AIX_ResetCallState(0);
    HTP_ClearErrors(0);
    const std::string key = AIX_GetAPI_Key();
    const std::string endpoint = AIX_GetEndpoint();
    if (key.empty()) {
        INT_AIX_Log(kVision, "API key not set.", kAixErrNoKey);
        return std::wstring();
    }
    if (endpoint.empty()) {
        INT_AIX_Log(kVision, "Endpoint not set.", kAixErrNoModel);
        return std::wstring();
    }
    const std::string body = AIX_CreateGrokVisionPayload(prompt, imageBase64, mimeType);
    if (AIX_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    std::string raw;
    const AIXPostOutcome o =
        INT_AIX_PostWithRetries(endpoint, body, key, HTP_GetDefaultFlags(), kAixDefaultRetries, raw);
    if (o.transport) {
        INT_AIX_Log(kVision,
                    "HTTP Request Failed. HTP Code: " + aitext::NumB(HTP_GetLastErrorCode()) +
                        ", Msg: " + HTP_GetLastErrorText(),
                    kAixErrHttp);
        return std::wstring();
    }
    if (o.status < 200 || o.status > 299) {
        const std::wstring text = HTP_DecodeBody(raw, kAixJsonContentType);
        if (text.empty() && !raw.empty()) {
            INT_AIX_Log(kVision, "HTTP Status " + aitext::NumB(o.status) + ". Failed to decode error body.",
                        kAixErrService);
        } else {
            INT_AIX_Log(kVision, "HTTP Status " + aitext::NumB(o.status) + ". Response: " + plain::Utf8Replacing(text),
                        kAixErrService);
        }
        return std::wstring();
    }
    INT_AIX_ResetCallState(0);
    if (raw.size() > kAixMaxAnswerBytes) {
        INT_AIX_Log(kVision, "Answer body too large (" + std::to_string(raw.size()) + " bytes).", kAixErrDecode);
        return std::wstring();
    }
    const std::wstring text = HTP_DecodeBody(raw, kAixJsonContentType);
    if (HTP_GetLastErrorCode() != 0) {
        INT_AIX_Log(kVision, "Failed decode API response. HTP Error: " + aitext::NumB(HTP_GetLastErrorCode()),
                    kAixErrDecode);
        return std::wstring();
    }
    if (plain::Trim(text).empty() && !raw.empty()) {
        INT_AIX_Log(kVision, "Decoding API response resulted in empty string.", kAixErrDecode);
        return std::wstring();
    }
    AnalyzeGrokResponse(text, -1);
    return AIX_GetLastErrorCode() == 0 ? AIX_GetLastContent() : std::wstring();
}
