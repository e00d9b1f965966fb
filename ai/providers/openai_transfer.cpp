// Pieces of the OpenAI module's exchanges beyond the JSON POST of openai_common.cpp: hand-built header lists,
// multipart uploads with one retry (image edits, transcriptions) and the hand-on of an answer whatever its status.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_state.h"
#include "net/charset.h"
#include "net/http_state.h"

namespace {

// Written by tests before any upload runs; read by the thread that uploads.
std::atomic<AIU_SleepFn> g_sleep{nullptr};

void Pause(uint32_t ms) {
    const AIU_SleepFn fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
    } else {
        Sleep(ms);
    }
}

}  // namespace

void INT_AIU_SetSleepFn(AIU_SleepFn fn) {
    g_sleep.store(fn);
}

void INT_AIU_AddFormField(HTP_FormFieldArray& fields, const std::string& name, const std::string& value) {
    HTP_FormField f;
    INT_HTP_FillFormField(f, name, value);  // whole: a long prompt is not cut
    fields.push_back(f);
}

int32_t INT_AIU_UploadWithRetry(const std::string& url,
                                const std::wstring& filePath,
                                const std::string& fileField,
                                const HTP_FormFieldArray& fields,
                                const HTP_HeaderArray& headers,
                                std::string& raw) {
    const std::string path = plain::Utf8Replacing(filePath);
    int32_t status = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            Pause(kAiuUploadRetryMs);
        }
        status = HTP_UploadMultipartForm("POST", url, path, fileField, fields, raw, &headers, 0, 0);
        if (status != 0) {
            break;
        }
    }
    return status;
}

void INT_AIU_HandOnAnswer(const std::string& function, int32_t status, const std::string& raw, std::wstring& answer) {
    if (raw.empty()) {
        if (status < 200 || status > 299) {
            INT_AIU_Log(function, "Received empty response with HTTP status: " + aitext::NumB(status), kAiuErrHttp);
        }
        return;
    }
    const std::wstring text = HTP_DecodeBody(raw, kAiuJsonContentType);
    if (text.empty()) {
        INT_AIU_Log(function,
                    HTP_GetLastErrorCode() != 0 ? "Failed to decode API response. " + HTP_GetLastErrorText()
                                                : std::string("Failed to decode API response (unknown reason)."),
                    kAiuErrDecode);
        return;
    }
    answer = text;
    INT_AIU_SetLastRawResponse(text);
}
