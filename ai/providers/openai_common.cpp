// Request sending and answer-reading helpers shared by the OpenAI module's exchanges.
#include <cmath>
#include <cstdlib>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "json/json.h"
#include "net/clipboard.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"

// Returns the HTTP status whether or not it means success, so a caller has to test the range
// itself; a 404 comes back as 404, and 0 means that no status is known. raw is emptied first, so
// nothing of an earlier answer survives in it.
int32_t INT_AIU_Send(const std::string& method,
                     const std::string& url,
                     const std::string& body,
                     int32_t flags,
                     std::string& raw) {
    HTP_HeaderArray headers;
    HTP_BuildJsonAuthHeaders(headers, AIU_GetAPI_Key(), kAiuJsonContentType);
    raw.clear();
    const int32_t ok = HTP_RequestWithCache(method, url, body.empty() ? nullptr : body.data(), body.size(), flags,
                                            HTP_GetUserAgentPreset(), headers, raw);
    // The front door answers 0 for every status outside 200..299; the thread keeps the status that came back.
    return ok != 0 ? ok : HTP_GetLastStatusCode();
}

// A missing member counts as 0, while -1 marks one that is there but unusable: not a number, out
// of range, or a lookup that failed for another reason.
int32_t INT_AIU_ReadCount(int32_t doc, const std::wstring& path) {
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        const int32_t err = W_JSON_GetLastError();
        return err == 0 || err == kJsonErrNotFound ? 0 : -1;
    }
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeNumber) {
        return -1;
    }
    const std::string text = plain::Utf8Replacing(W_JSON_GetValueAsString(doc, path));
    const double v = std::strtod(text.c_str(), nullptr);
    // The range is tested before the conversion because llround has no defined result for a value
    // that does not fit. Text such as 1e400 turns into infinity and is caught here too; 12.5
    // passes and is rounded to 13.
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) {
        return -1;
    }
    return static_cast<int32_t>(std::llround(v));
}

std::string INT_AIU_JsonError() {
    return plain::Utf8Replacing(W_JSON_GetLastErrorText());
}

bool INT_AIU_ClipboardWanted(int32_t mode) {
    if (mode == 0) {
        return false;
    }
    if (mode == 1) {
        return true;
    }
    return AIU_GetClipboardCopy() != 0;
}

// Content of exactly the limit is still copied. Longer content is only logged, and only while no
// error is set, so that an earlier and more important code stays.
void INT_AIU_CopyToClipboard(const std::wstring& content, const std::string& function, const std::string& message) {
    if (content.size() <= kAiClipboardMaxChars) {
        HTP_SetClipboard(content);
    } else if (AIU_GetLastErrorCode() == 0) {
        INT_AIU_Log(function, message, kAiuErrClipboard);
    }
}

void INT_AIU_WriteSampling(AIBodyWriter& w) {
    const struct {
        const wchar_t* key;
        std::string value;
    } numbers[] = {{L"temperature", AIU_GetTemperature()},
                   {L"top_p", AIU_GetTopP()},
                   {L"presence_penalty", AIU_GetPresencePenalty()},
                   {L"frequency_penalty", AIU_GetFrequencyPenalty()}};
    for (const auto& n : numbers) {
        // An empty setting leaves its key out of the body altogether.
        if (!n.value.empty()) {
            w.Num(n.key, n.value);
        }
    }
}

// Callers must go by ok and not by the text, since text can come back together with a library
// error.
std::wstring INT_AIU_NodeText(int32_t doc, const std::wstring& path, bool& ok) {
    ok = false;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return std::wstring();
    }
    std::wstring text = W_JSON_Node_ToString(node, 0, 0);
    ok = !text.empty() && W_JSON_GetLastError() == 0;
    return text;
}

bool INT_AIU_AnswerTooLarge(const std::string& raw, const std::string& function) {
    if (raw.size() <= kAiuMaxAnswerBytes) {
        return false;
    }
    // An earlier error keeps its code, but the answer is refused all the same.
    if (AIU_GetLastErrorCode() == 0) {
        INT_AIU_Log(function, "Answer body too large (" + std::to_string(raw.size()) + " bytes).", kAiuErrDecode);
    }
    return true;
}
