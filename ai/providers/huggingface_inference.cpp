// HuggingFace inference: request body, request with retries, answer analysis and the two public inferences.
#include "ai/providers/huggingface_inference.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "ai/providers/huggingface_internal.h"
#include "ai/providers/huggingface_settings.h"
#include "core/base_files.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/clipboard.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr int32_t kMaxAttempts = 4;
constexpr uint32_t kFirstRetryWaitMs = 500;
constexpr int32_t kOptionRequestFlag = 32;
constexpr size_t kMaxClipboardChars = 1048576 / 2;
constexpr size_t kMaxExtensionPath = 260;
constexpr char kDecodeContentType[] = "application/json; charset=utf-8";

void INT_RealSleep(uint32_t ms) {
    Sleep(ms);
}
std::atomic<AihSleepFn> g_sleep{nullptr};

void INT_Wait(uint32_t ms) {
    const AihSleepFn fn = g_sleep.load();
    (fn != nullptr ? fn : &INT_RealSleep)(ms);
}

std::string INT_JsonError() {
    return W_JSON_GetLastErrorTextUtf8();
}

void INT_ClearJsonError() {
    INT_JSON_SetError("", "", 0);
}

// Setting steps of the body builder: the first failing set is reported, the rest skipped.
struct BodySteps {
    int32_t doc;
    bool failed = false;
    void Check(int32_t rc) {
        if (rc != 0 && !failed) {
            failed = true;
            if (AIH_GetLastErrorCode() == 0) {
                INT_AIH_Log("AIH_CreateInferenceJSONPayload", "Failed adding JSON element. " + INT_JsonError(),
                            kAihErrBuild);
            }
        }
    }
    void Str(const std::wstring& path, const std::wstring& value) {
        if (!failed) {
            Check(W_JSON_SetStringByPath(doc, path, value));
        }
    }
    void Int(const std::wstring& path, int64_t value) {
        if (!failed) {
            Check(W_JSON_SetValueByPath(doc, path, std::to_wstring(value), kJsonTypeNumber));
        }
    }
    // A sampling text as a JSON number: as written when it is one, else its value ("+0.5", ".5").
    void Num(const std::wstring& path, const std::string& text) {
        if (failed || text.empty()) {
            return;
        }
        const std::wstring wide = plain::WideReplacing(text);
        Check(W_JSON_IsValidNumber(wide) ? W_JSON_SetValueByPath(doc, path, wide, kJsonTypeNumber)
                                         : W_JSON_ObjectSetNumberByPath(doc, path, std::strtod(text.c_str(), nullptr)));
    }
};

bool INT_FillTextTask(BodySteps& body, int32_t kind, const std::wstring& input) {
    body.Str(L"inputs", input);
    if (!body.failed) {
        body.Check(W_JSON_EnsureObjectByPath(body.doc, L"parameters"));
    }
    if (kind == kAihTaskTextGeneration) {
        body.Int(L"parameters.max_new_tokens", AIH_GetMaxTokens());
        body.Int(L"parameters.min_length", AIH_GetMinLength());
        body.Num(L"parameters.temperature", AIH_GetTemperature());
        body.Num(L"parameters.top_p", AIH_GetTopP());
        body.Num(L"parameters.top_k", AIH_GetTopK());
        body.Num(L"parameters.repetition_penalty", AIH_GetRepetitionPenalty());
        if (!body.failed) {
            body.Check(W_JSON_SetBooleanByPath(body.doc, L"parameters.do_sample", AIH_GetDoSample() != 0 ? 1 : 0));
        }
    } else if (kind == kAihTaskZeroShot) {
        std::string labels = AIH_GetCandidateLabels();
        if (labels.empty()) {
            labels = kAihDefaultCandidateLabels;
        }
        std::vector<std::string> usable;
        for (const std::string& piece : aitext::Split(labels, ',')) {
            if (!plain::Trim(piece).empty()) {
                usable.push_back(plain::Trim(piece));
            }
        }
        // A list of blanks and commas leaves nothing to classify against; the service would refuse it.
        if (usable.empty()) {
            INT_AIH_Log("AIH_CreateInferenceJSONPayload", "No valid candidate labels provided for ZeroShot task.",
                        kAihErrInput);
            return false;
        }
        if (!body.failed) {
            body.Check(W_JSON_EnsureArrayByPath(body.doc, L"parameters.candidate_labels"));
        }
        for (const std::string& label : usable) {
            if (!body.failed) {
                body.Check(
                    W_JSON_ArrayAppendString(body.doc, L"parameters.candidate_labels", plain::WideReplacing(label)));
            }
        }
    } else if (kind == kAihTaskSummarization) {
        body.Int(L"parameters.max_length", AIH_GetMaxTokens());
        body.Int(L"parameters.min_length", AIH_GetMinLength());
    }
    if (!body.failed && W_JSON_Node_GetChildCount(W_JSON_FindNodeByPath(body.doc, L"parameters")) == 0) {
        body.Check(W_JSON_ObjectRemoveKey(body.doc, L"parameters"));
    }
    return !body.failed;
}

// Question before the first "|", context up to the second; the rest is dropped.
bool INT_FillQuestionTask(BodySteps& body, const std::wstring& input) {
    const size_t bar = input.find(L'|');
    const std::wstring question = input.substr(0, bar);
    std::wstring context;
    if (bar != std::wstring::npos) {
        const size_t next = input.find(L'|', bar + 1);
        context = input.substr(bar + 1, next == std::wstring::npos ? std::wstring::npos : next - bar - 1);
    }
    if (context.empty()) {
        INT_AIH_Log("AIH_CreateInferenceJSONPayload", "QA task requires 'question|context' format.", kAihErrInput);
        return false;
    }
    body.Str(L"inputs.question", question);
    body.Str(L"inputs.context", context);
    return !body.failed;
}

// The analysis of one task kind: the result text, or false after a report.
struct Analysis {
    std::wstring result;
    std::wstring rawJson;
    std::wstring answer;
    std::wstring embeddings;
};

// The string at path when the JSON library reports no error and it is not empty.
bool INT_ReadCounts(int32_t doc, const std::wstring& path, std::wstring& out) {
    INT_ClearJsonError();
    out = W_JSON_GetStringByPath(doc, path);
    const bool ok = W_JSON_GetLastError() == 0 && !out.empty();
    INT_ClearJsonError();
    return ok;
}

bool INT_AnalyzeKind(int32_t doc, int32_t kind, Analysis& a) {
    static const char kFn[] = "AnalyzeInferenceResponse";
    std::wstring text;
    switch (kind) {
        case kAihTaskTextGeneration:
        case kAihTaskSummarization: {
            const bool gen = kind == kAihTaskTextGeneration;
            if (!INT_ReadCounts(doc, gen ? L"[0].generated_text" : L"[0].summary_text", text)) {
                INT_AIH_Log(
                    kFn,
                    gen ? "Could not find 'generated_text' in response." : "Could not find 'summary_text' in response.",
                    kAihErrFields);
                return false;
            }
            a.result = W_JSON_UnescapeString(text);
            return true;
        }
        case kAihTaskTextClassification: {
            const int32_t node = W_JSON_FindNodeByPath(doc, L"[0]");
            if (node <= 0) {
                INT_AIH_Log(kFn, "Could not find classification result array '[0]'.", kAihErrFields);
                return false;
            }
            a.rawJson = W_JSON_Node_ToString(node, 0, 0);
            if (INT_ReadCounts(doc, L"[0][0].label", text) || INT_ReadCounts(doc, L"[0].label", text)) {
                a.result = text;
                return true;
            }
            INT_AIH_Log(kFn, "Could not find primary 'label' in classification result.", kAihErrFields);
            return false;
        }
        case kAihTaskZeroShot:
            a.rawJson = W_JSON_ToString(doc, 0, 0);
            if (!INT_ReadCounts(doc, L"sequence", text)) {
                INT_AIH_Log(kFn, "Could not find 'sequence' in zero-shot response.", kAihErrFields);
                return false;
            }
            a.result = text;
            return true;
        case kAihTaskQuestionAnswering:
            if (!INT_ReadCounts(doc, L"answer", text)) {
                INT_AIH_Log(kFn, "Could not find 'answer' in QA response.", kAihErrFields);
                return false;
            }
            a.result = text;
            a.answer = text;
            return true;
        case kAihTaskFeatureExtraction: {
            const int32_t root = W_JSON_Node_GetRootNode(doc);
            if (W_JSON_Node_GetType(root) != kJsonTypeArray) {
                INT_ClearJsonError();
                INT_AIH_Log(kFn, "Could not find valid embeddings array in response.", kAihErrFields);
                return false;
            }
            const int32_t first = W_JSON_FindNodeByPath(doc, L"[0]");
            INT_ClearJsonError();
            a.embeddings = W_JSON_Node_ToString(first > 0 ? first : root, 0, 0);
            a.result = L"[Embeddings Data]";
            return true;
        }
        case kAihTaskImageClassification:
        case kAihTaskObjectDetection:
            a.rawJson = W_JSON_ToString(doc, 0, 0);
            a.result = L"[Image Task Result JSON]";
            return true;
        default:
            INT_AIH_Log(kFn, "Unknown AIH_TaskType specified for analysis: " + aitext::NumB(kind), kAihErrInput);
            return false;
    }
}

// Steps shared by both inferences once the request has succeeded: decode, then analyse.
std::wstring INT_DecodeAndAnalyze(const char* function, const std::string& response, int32_t clipboardMode) {
    const std::wstring decoded = HTP_DecodeBody(response, kDecodeContentType);
    if (HTP_GetLastErrorCode() != 0) {
        INT_AIH_Log(function, "Failed to decode API response. HTP Error: " + aitext::NumB(HTP_GetLastErrorCode()),
                    kAihErrDecode);
        return std::wstring();
    }
    if (plain::Trim(decoded).empty() && !response.empty()) {
        INT_AIH_Log(function, "Decoding API response resulted in empty string.", kAihErrDecode);
        return std::wstring();
    }
    AnalyzeInferenceResponse(decoded, clipboardMode);
    return AIH_GetLastErrorCode() == 0 ? INT_AIH_State().content : std::wstring();
}

// The checks both inferences begin with; false after a report.
bool INT_CheckSettings(const char* function) {
    if (AIH_GetAPI_Key().empty()) {
        INT_AIH_Log(function, "API key not set.", kAihErrNoKey);
        return false;
    }
    if (AIH_GetBaseEndPoint().empty()) {
        INT_AIH_Log(function, "BaseEndPoint not set.", kAihErrNoModel);
        return false;
    }
    if (AIH_GetModel().empty()) {
        INT_AIH_Log(function, "Model not set.", kAihErrNoModel);
        return false;
    }
    return true;
}

}  // namespace

void INT_AIH_SetSleepFunction(AihSleepFn fn) {
    g_sleep.store(fn);
}

std::string AIH_CreateInferenceJSONPayload(const std::wstring& input) {
    static const char kFn[] = "AIH_CreateInferenceJSONPayload";
    AIH_ClearCallState(0);
    if (AIH_GetModel().empty()) {
        INT_AIH_Log(kFn, "AIH_Model is not set.", kAihErrNoModel);
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AIH_Log(kFn, "Failed create base JSON. " + INT_JsonError(), kAihErrBuild);
        return std::string();
    }
    BodySteps body{doc.get()};
    const int32_t kind = AIH_GetTaskType();
    bool ok = false;
    switch (kind) {
        case kAihTaskTextGeneration:
        case kAihTaskTextClassification:
        case kAihTaskZeroShot:
        case kAihTaskSummarization:
        case kAihTaskFeatureExtraction:
            ok = INT_FillTextTask(body, kind, input);
            break;
        case kAihTaskQuestionAnswering:
            ok = INT_FillQuestionTask(body, input);
            break;
        case kAihTaskImageClassification:
        case kAihTaskObjectDetection:
            INT_AIH_Log(kFn, "Image tasks require binary upload, not supported by this JSON payload function.",
                        kAihErrUnsupported);
            break;
        default:
            INT_AIH_Log(kFn, "Invalid AIH_TaskType specified: " + aitext::NumB(kind), kAihErrInput);
            break;
    }
    std::string out;
    if (ok) {
        INT_ClearJsonError();
        const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
        if (W_JSON_GetLastError() != 0 || text.empty()) {
            INT_AIH_Log(kFn, "Failed serialize JSON payload. " + INT_JsonError(), kAihErrBuild);
        } else {
            out = plain::Utf8Replacing(text);
        }
    }
    return out;
}

void AIH_CallInferenceAPI(const std::string& body,
                          const std::string& contentType,
                          int32_t option,
                          std::string& response) {
    static const char kFn[] = "AIH_CallInferenceAPI";
    AihCallState& st = INT_AIH_State();
    AIH_ClearCallState(0);
    response.clear();
    HTP_ClearErrors(0);
    st.lastRaw.clear();
    st.lastErrorBody.clear();

    const int32_t flags = option != 0 ? kOptionRequestFlag : 0;
    const std::string key = AIH_GetAPI_Key();
    const std::string base = AIH_GetBaseEndPoint();
    const std::string model = AIH_GetModel();
    if (key.empty()) {
        INT_AIH_Log(kFn, "API key not set.", kAihErrNoKey);
        return;
    }
    if (body.empty()) {
        INT_AIH_Log(kFn, "Payload is empty.", kAihErrInput);
        return;
    }
    if (base.empty()) {
        INT_AIH_Log(kFn, "BaseEndPoint not set.", kAihErrNoModel);
        return;
    }
    if (model.empty()) {
        INT_AIH_Log(kFn, "Model not set.", kAihErrNoModel);
        return;
    }
    if (contentType.empty()) {
        INT_AIH_Log(kFn, "Content-Type header is required.", kAihErrContentType);
        return;
    }
    const std::string url = base + model;
    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "Authorization", "Bearer " + key);
    INT_AI_AddHeader(headers, "Content-Type", contentType);
    INT_AI_AddHeader(headers, "Accept", "*/*");

    int32_t status = 0;  // 0: no answer arrived (transport failure)
    int32_t attempts = 0;
    for (int32_t i = 0; i < kMaxAttempts; ++i) {
        response.clear();
        HTP_ClearErrors(0);
        ++attempts;
        status = HTP_RequestWithCache("POST", url, body.data(), body.size(), flags, 0, headers, response);
        if (status == 0) {
            const int32_t code = HTP_GetLastErrorCode();
            status = code >= 100 && code <= 599 ? code : 0;
        }
        if (status >= 200 && status <= 299) {
            break;
        }
        // A refusal of the request itself will not change on a retry; a rate limit may.
        if (status >= 400 && status <= 499 && status != 429) {
            break;
        }
        if (i + 1 < kMaxAttempts) {
            INT_Wait(kFirstRetryWaitMs << i);
        }
    }
    st.lastRaw = response;
    if (status != 0 && (status < 200 || status > 299)) {
        const std::wstring decoded = HTP_DecodeBody(response, contentType);
        if (decoded.empty()) {
            st.lastErrorBody = L"[Undecodable Error Body]";
            INT_AIH_Log(kFn, "HTTP Status " + aitext::NumB(status) + " received. Failed to decode error body.",
                        kAihErrService);
        } else {
            st.lastErrorBody = decoded;
            INT_AIH_Log(kFn, "HTTP Status " + aitext::NumB(status) + ". Response: " + plain::Utf8Replacing(decoded),
                        kAihErrService);
        }
        response.clear();
    } else if (status == 0) {
        INT_AIH_Log(kFn,
                    "HTTP Request Failed after " + aitext::NumB(attempts) + " attempts. HTP Code: " +
                        aitext::NumB(HTP_GetLastErrorCode()) + ", Msg: " + HTP_GetLastErrorText(),
                    kAihErrHttp);
        response.clear();
    }
}

void AnalyzeInferenceResponse(const std::wstring& decoded, int32_t clipboardMode) {
    static const char kFn[] = "AnalyzeInferenceResponse";
    AihCallState& st = INT_AIH_State();
    st.content.clear();
    st.rawResultJson.clear();
    st.answer.clear();
    st.embeddings.clear();
    st.wordCount = 0;
    st.finishReason = L"N/A";
    st.totalTokens = -1;
    st.auxValue = 0;

    const int32_t kind = AIH_GetTaskType();
    const std::wstring trimmed = plain::Trim(decoded);
    Analysis a;
    bool ok = false;
    const bool jsonShaped =
        !trimmed.empty() && (trimmed[0] == L'{' || trimmed[0] == L'[' || kind == kAihTaskTextGeneration);
    const JsonDoc doc(jsonShaped ? W_JSON_ParseString(decoded) : 0);
    if (trimmed.empty()) {
        INT_AIH_Log(kFn, "Input decoded string is empty.", kAihErrInput);
    } else if (!jsonShaped) {
        INT_AIH_Log(kFn, "Input does not appear to be JSON object or array for non-TextGen task.", kAihErrJson);
    } else if (!doc) {
        if (trimmed[0] == L'{' || trimmed[0] == L'[') {
            INT_AIH_Log(kFn, "JSON Parse fail. " + INT_JsonError(), kAihErrJson);
        } else {
            a.result = decoded;  // a text-generation model that answers in plain text
            ok = true;
        }
    } else {
        INT_ClearJsonError();
        const std::wstring serviceError = W_JSON_GetStringByPath(doc.get(), L"error");
        if (W_JSON_GetLastError() == 0 && !serviceError.empty()) {
            INT_AIH_Log(kFn, "API returned error: " + plain::Utf8Replacing(serviceError), kAihErrService);
            a.result = L"\"Error: " + serviceError + L"\"";
        } else {
            INT_ClearJsonError();
            ok = INT_AnalyzeKind(doc.get(), kind, a);
            if (!ok && AIH_GetLastErrorCode() == 0) {
                INT_AIH_Log(kFn, "Analysis failed for task type " + aitext::NumB(kind), kAihErrFields);
            }
        }
    }
    int32_t words = 0;
    if (ok && !a.result.empty() &&
        (kind == kAihTaskTextGeneration || kind == kAihTaskQuestionAnswering || kind == kAihTaskSummarization)) {
        words = aitext::WordCount(a.result);
    }
    if (!ok && AIH_GetLastErrorCode() != kAihErrService) {
        st.finishReason.clear();
        return;
    }
    st.content = a.result;
    st.rawResultJson = a.rawJson;
    st.answer = a.answer;
    st.embeddings = a.embeddings;
    st.wordCount = words;
    const bool copy = clipboardMode == 0 ? false : clipboardMode == 1 ? true : AIH_GetCopyToClipboard() != 0;
    if (copy && !st.content.empty() && AIH_GetLastErrorCode() != kAihErrService) {
        if (st.content.size() <= kMaxClipboardChars) {
            HTP_SetClipboard(st.content);
        } else if (AIH_GetLastErrorCode() == 0) {
            INT_AIH_Log(kFn, "Generated text too large for clipboard.", kAihErrClipboard);
        }
    }
    // The too-large report stays in the log only: a result that was read is a success.
    if (ok && AIH_GetLastErrorCode() != 0 && AIH_GetLastErrorCode() != kAihErrService) {
        AIH_ClearCallState(0);
    }
}

std::wstring AIH_Inference(const std::wstring& input, int32_t clipboardMode) {
    static const char kFn[] = "AIH_Inference";
    AIH_ClearCallState(0);
    if (!INT_CheckSettings(kFn)) {
        return std::wstring();
    }
    const std::string body = AIH_CreateInferenceJSONPayload(input);
    if (AIH_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    std::string response;
    AIH_CallInferenceAPI(body, "application/json", 0, response);
    if (AIH_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    return INT_DecodeAndAnalyze(kFn, response, clipboardMode);
}

std::wstring AIH_InferenceImage(const std::string& imagePath, int32_t clipboardMode) {
    static const char kFn[] = "AIH_InferenceImage";
    AIH_ClearCallState(0);
    if (!INT_CheckSettings(kFn)) {
        return std::wstring();
    }
    const std::string path = plain::Trim(imagePath);
    if (path.empty()) {
        INT_AIH_Log(kFn, "Image file path is empty.", kAihErrInput);
        return std::wstring();
    }
    const int32_t kind = AIH_GetTaskType();
    if (kind != kAihTaskImageClassification && kind != kAihTaskObjectDetection) {
        INT_AIH_Log(kFn, "This function only supports image tasks (Classification/Object Detection).",
                    kAihErrUnsupported);
        return std::wstring();
    }
    std::string extension;
    const size_t dot = path.find_last_of('.');
    const size_t sep = path.find_last_of("\\:");
    if (path.size() <= kMaxExtensionPath && dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        extension = path.substr(dot);
    }
    const std::string mime = extension.empty() ? std::string("application/octet-stream") : HTP_GetMimeType(extension);
    if (mime == "application/octet-stream") {
        INT_AIH_Log(kFn, "Cannot determine image MIME type from file extension.", kAihErrInput);
        return std::wstring();
    }
    std::string bytes;
    if (F_EE(imagePath, bytes) != 1 || bytes.empty()) {
        INT_AIH_Log(kFn, "Failed to read image file: " + imagePath, kAihErrFile);
        return std::wstring();
    }
    std::string response;
    AIH_CallInferenceAPI(bytes, mime, 0, response);
    if (AIH_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    return INT_DecodeAndAnalyze(kFn, response, clipboardMode);
}
