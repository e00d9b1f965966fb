// The Responses and embeddings exchanges of the OpenAI module.
#include "ai/providers/openai_responses.h"

#include <cstdlib>
#include <vector>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "core/base_hash.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kBuildResponses[] = "AIU_CreateOpenAIResponsesJSONPayload";
constexpr char kCallResponses[] = "AIU_CallOpenAIResponses";
constexpr char kAnalyzeResponses[] = "AnalyzeOpenAIResponsesResponse";
constexpr char kBuildEmbeddings[] = "AIU_CreateOpenAIEmbeddingsJSONPayload";
constexpr char kCallEmbeddings[] = "AIU_CallOpenAIEmbeddings";
constexpr char kAnalyzeEmbeddings[] = "AnalyzeOpenAIEmbeddingsResponse";
constexpr size_t kMaxStopPieces = 4;

// A body writer that logs 103 "Failed adding JSON element." under function at the first refusal.
AIBodyWriter LoggingWriter(int32_t doc, const char* function) {
    return AIBodyWriter(doc, [function] {
        if (AIU_GetLastErrorCode() == 0) {
            INT_AIU_Log(function, "Failed adding JSON element. " + INT_AIU_JsonError(), kAiuErrBuild);
        }
    });
}

std::wstring W(const std::string& utf8) {
    return plain::WideReplacing(utf8);
}

// A new "{}" document, 0 after logging 103 under function.
int32_t NewDoc(const char* function) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc == 0) {
        INT_AIU_Log(function, "Failed to create base JSON object. " + INT_AIU_JsonError(), kAiuErrBuild);
    }
    return doc;
}

// The compact UTF-8 text of doc, empty after logging 103 under function.
std::string Serialise(int32_t doc, const char* function) {
    const std::wstring text = W_JSON_ToString(doc, 0, 0);
    if (text.empty() || W_JSON_GetLastError() != 0) {
        if (AIU_GetLastErrorCode() == 0) {
            INT_AIU_Log(function, "Failed to serialize final JSON payload. " + INT_AIU_JsonError(), kAiuErrBuild);
        }
        return std::string();
    }
    return plain::Utf8Replacing(text);
}

// Posts body to url and hands the decoded body on whatever the status (an error answer is read by the reader).
void PostForAnswer(const char* function,
                   const std::string& url,
                   const std::string& body,
                   int32_t flags,
                   std::wstring& answer) {
    std::string raw;
    const int32_t status = INT_AIU_Send("POST", url, body, flags, raw);
    if (status == 0) {
        INT_AIU_Log(function, "HTTP Request Failed. " + HTP_GetLastErrorText(), kAiuErrHttp);
        return;
    }
    if (!raw.empty() && INT_AIU_AnswerTooLarge(raw, function)) {
        return;
    }
    INT_AIU_HandOnAnswer(function, status, raw, answer);
}

// Parses a reader's input; 0 after logging the reader's 100/106 messages under function.
int32_t ParseAnswer(const std::wstring& answer, const char* function) {
    const std::wstring trimmed = plain::TrimWhite(answer);
    if (trimmed.empty()) {
        INT_AIU_Log(function, "Input JSON string is empty.", kAiuErrInput);
        return 0;
    }
    if (trimmed[0] != L'{') {
        INT_AIU_Log(function, "Input does not appear to be JSON object.", kAiuErrJson);
        return 0;
    }
    const int32_t doc = W_JSON_ParseString(answer);
    if (doc == 0) {
        INT_AIU_Log(function, "Failed to parse JSON. " + INT_AIU_JsonError(), kAiuErrJson);
    }
    return doc;
}

// "error.message" of an answer as the 108 error; true when there was one (content gets the quoted text).
bool ReadServiceError(int32_t doc, const char* function, std::wstring& content) {
    const std::wstring message = W_JSON_GetStringByPath(doc, L"error.message");
    if (message.empty()) {
        return false;
    }
    INT_AIU_Log(function, "API error response: " + plain::Utf8Replacing(message), kAiuErrService);
    content = L"\"Error: " + message + L"\"";
    return true;
}

}  // namespace

// --- Responses

std::string AIU_CreateOpenAIResponsesJSONPayload(const std::wstring& input, const std::string& imageBase64) {
    INT_AIU_ResetCallState(0);
    if (AIU_GetModel().empty()) {
        INT_AIU_Log(kBuildResponses, "AIU_Model is not set.", kAiuErrNoModel);
        return std::string();
    }
    if (AIU_GetMaxTokens() == 0) {
        INT_AIU_Log(kBuildResponses, "AIU_MaxToken is not set or invalid.", kAiuErrInput);
        return std::string();
    }
    const JsonDoc doc(NewDoc(kBuildResponses));
    if (!doc) {
        return std::string();
    }
    std::string body;
    AIBodyWriter w = LoggingWriter(doc.get(), kBuildResponses);
    w.Str(L"model", W(AIU_GetModel()));
    w.Str(L"input", input);
    w.Bool(L"store", plain::Lower(plain::Trim(AIU_GetStore())) == "true");
    w.Num(L"max_output_tokens", AIU_GetMaxTokens());
    if (!AIU_GetPreviousResponseId().empty()) {
        w.Str(L"previous_response_id", W(AIU_GetPreviousResponseId()));
    }
    if (!plain::Trim(imageBase64).empty()) {
        w.Str(L"image", W("data:image/jpeg;base64," + imageBase64));
    }
    INT_AIU_WriteSampling(w);
    const std::string stop = AIU_GetStop();
    if (!stop.empty()) {
        w.Array(L"stop");
        const std::vector<std::string> pieces = aitext::Split(stop, ',');
        for (size_t i = 0; i < pieces.size() && i < kMaxStopPieces; ++i) {
            const std::string p = plain::Trim(pieces[i]);
            if (!p.empty()) {
                w.Append(L"stop", p);
            }
        }
    }
    if (w.ok()) {
        if (!AIU_GetResponsesTools().empty()) {
            INT_AIU_Log(kBuildResponses, "'tools' parameter is not supported by the legacy Responses API.",
                        kAiuErrInput);
        } else if (AIU_GetResponseFormat() != "text") {
            INT_AIU_Log(kBuildResponses, "'response_format' parameter is not supported by the legacy Responses API.",
                        kAiuErrInput);
        } else {
            if (AIU_GetSeed() != 0) {
                w.Num(L"seed", AIU_GetSeed());
            }
            if (!AIU_GetUser().empty()) {
                w.Str(L"user", W(AIU_GetUser()));
            }
            if (w.ok()) {
                body = Serialise(doc.get(), kBuildResponses);
            }
        }
    }
    return body;
}

void AIU_CallOpenAIResponses(const std::wstring& input,
                             int32_t requestFlags,
                             std::wstring& answer,
                             const std::string& imageBase64) {
    answer.clear();
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    INT_AIU_SetLastRawResponse(std::wstring());
    const std::string image = plain::Trim(imageBase64).empty() ? std::string() : imageBase64;
    if (!AIU_IsServiceEnabled("chat")) {
        INT_AIU_Log(kCallResponses, "OpenAI chat service is disabled by settings.", kAiuErrInput);
        return;
    }
    if (AIU_GetAPI_Key().empty()) {
        INT_AIU_Log(kCallResponses, "API key not set.", kAiuErrNoKey);
        return;
    }
    const std::string url = AIU_GetResponsesEndpoint();
    if (plain::Trim(url).empty()) {
        INT_AIU_Log(kCallResponses, "Responses endpoint not set.", kAiuErrNoModel);
        return;
    }
    const std::string body = AIU_CreateOpenAIResponsesJSONPayload(input, image);
    if (AIU_GetLastErrorCode() != 0) {
        return;
    }
    if (body.empty()) {
        INT_AIU_Log(kCallResponses, "Failed to create OpenAI Responses JSON payload (empty, no error set).",
                    kAiuErrBuild);
        return;
    }
    PostForAnswer(kCallResponses, url, body, requestFlags != 0 ? kAiuDebugRequestFlag : 0, answer);
}

void AnalyzeOpenAIResponsesResponse(const std::wstring& answer, int32_t clipboardMode) {
    AIModuleCallState& st = INT_AIU_State();
    st.content.clear();
    st.contentNarrow.clear();
    st.finishReason.clear();
    st.toolCallsJson.clear();
    st.wordCount = 0;
    st.hasToolCalls = 0;
    st.promptTokens = st.completionTokens = st.totalTokens = -1;

    bool success = false;
    std::wstring content;
    std::wstring finish;
    int32_t words = 0;
    int32_t prompt = -1;
    int32_t completion = -1;
    int32_t total = -1;
    const JsonDoc doc(ParseAnswer(answer, kAnalyzeResponses));
    if (doc) {
        if (ReadServiceError(doc.get(), kAnalyzeResponses, content)) {
            // stored below as the error's content
        } else if (W_JSON_ArrayGetLength(doc.get(), L"choices") <= 0) {
            INT_AIU_Log(kAnalyzeResponses, "No 'choices' array found or empty.", kAiuErrFields);
        } else {
            const std::wstring textPath = L"choices[0].text";
            const int32_t node = W_JSON_FindNodeByPath(doc.get(), textPath);
            const int32_t err = W_JSON_GetLastError();
            if (node == 0 && err != 0 && err != kJsonErrNotFound) {
                INT_AIU_Log(kAnalyzeResponses, "Error accessing choices[0].text. " + INT_AIU_JsonError(),
                            kAiuErrFields);
            } else if (node == 0) {
                INT_AIU_Log(kAnalyzeResponses, "No 'text' field found in choices[0].", kAiuErrFields);
            } else {
                const int32_t type = W_JSON_GetTypeByPath(doc.get(), textPath);
                if (type == kJsonTypeNull) {
                    success = true;
                } else if (type == kJsonTypeString) {
                    content = W_JSON_GetStringByPath(doc.get(), textPath);  // escapes already undone by the parser
                    words = aitext::WordCount(content);
                    success = true;
                } else {
                    INT_AIU_Log(kAnalyzeResponses, "'text' field has unexpected type (" + aitext::NumB(type) + ").",
                                kAiuErrFields);
                }
            }
            const int32_t finishType = W_JSON_GetTypeByPath(doc.get(), L"choices[0].finish_reason");
            if (finishType == kJsonTypeString) {
                finish = W_JSON_GetStringByPath(doc.get(), L"choices[0].finish_reason");
            } else if (finishType != 0) {
                finish = L"unknown";
            }
            prompt = INT_AIU_ReadCount(doc.get(), L"usage.prompt_tokens");
            completion = INT_AIU_ReadCount(doc.get(), L"usage.completion_tokens");
            total = INT_AIU_ReadCount(doc.get(), L"usage.total_tokens");
            if (!success && AIU_GetLastErrorCode() == 0) {
                INT_AIU_Log(kAnalyzeResponses, "Analysis failed for unknown reason after token extraction.",
                            kAiuErrFields);
            }
        }
    }
    const bool apiError = AIU_GetLastErrorCode() == kAiuErrService;
    if (!success && !apiError) {
        return;
    }
    st.content = content;
    st.contentNarrow = plain::WideToAnsi(content);
    st.wordCount = words;
    st.finishReason = finish;
    st.promptTokens = prompt;
    st.completionTokens = completion;
    st.totalTokens = total;
    st.hasToolCalls = 0;
    if (INT_AIU_ClipboardWanted(clipboardMode) && !content.empty() && !apiError) {
        INT_AIU_CopyToClipboard(content, kAnalyzeResponses, "Content too large for clipboard.");
    }
    if (success && AIU_GetLastErrorCode() != 0) {
        INT_AIU_ResetCallState(0);
    }
}

std::wstring AIU_ResponsesCompletion(const std::wstring& input, const std::string& imageBase64) {
    INT_AIU_ResetCallState(0);
    std::wstring answer;
    AIU_CallOpenAIResponses(input, 0, answer, imageBase64);
    if (AIU_GetLastErrorCode() == 0) {
        AnalyzeOpenAIResponsesResponse(answer, -1);
    }
    return AIU_GetLastErrorCode() == 0 ? AIU_GetLastContent() : std::wstring();
}

// --- embeddings

std::string AIU_CreateOpenAIEmbeddingsJSONPayload(const std::wstring& input) {
    INT_AIU_ResetCallState(0);
    if (AIU_GetModel().empty()) {
        INT_AIU_Log(kBuildEmbeddings, "AIU_Model is not set.", kAiuErrNoModel);
        return std::string();
    }
    if (plain::Trim(input).empty()) {
        INT_AIU_Log(kBuildEmbeddings, "Input text is empty.", kAiuErrInput);
        return std::string();
    }
    const JsonDoc doc(NewDoc(kBuildEmbeddings));
    if (!doc) {
        return std::string();
    }
    AIBodyWriter w = LoggingWriter(doc.get(), kBuildEmbeddings);
    w.Str(L"model", W(AIU_GetModel()));
    w.Str(L"input", input);
    if (!AIU_GetUser().empty()) {
        w.Str(L"user", W(AIU_GetUser()));
    }
    std::string body = w.ok() ? Serialise(doc.get(), kBuildEmbeddings) : std::string();
    return body;
}

void AIU_CallOpenAIEmbeddings(const std::wstring& input, int32_t requestFlags, std::wstring& answer) {
    answer.clear();
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    INT_AIU_SetLastRawResponse(std::wstring());
    if (AIU_GetAPI_Key().empty()) {
        INT_AIU_Log(kCallEmbeddings, "API key not set.", kAiuErrNoKey);
        return;
    }
    const std::string url = AIU_GetEmbeddingsEndpoint();
    if (plain::Trim(url).empty()) {
        INT_AIU_Log(kCallEmbeddings, "Embeddings endpoint not set.", kAiuErrNoModel);
        return;
    }
    const std::string body = AIU_CreateOpenAIEmbeddingsJSONPayload(input);
    if (AIU_GetLastErrorCode() != 0) {
        return;
    }
    if (body.empty()) {
        INT_AIU_Log(kCallEmbeddings, "Failed to create OpenAI Embeddings JSON payload (empty, no error set).",
                    kAiuErrBuild);
        return;
    }
    PostForAnswer(kCallEmbeddings, url, body, requestFlags != 0 ? kAiuDebugRequestFlag : 0, answer);
}

namespace {

void ClearEmbeddingFields(AIModuleCallState& st) {
    st.content.clear();
    st.contentNarrow.clear();
    st.toolCallsJson.clear();
    st.wordCount = 0;
    st.finishReason.clear();
    st.totalTokens = -1;
    st.hasToolCalls = 0;
    st.embedding.clear();
}

// Reads data[0].embedding of a parsed answer into content and values; false after logging a 107.
bool ReadEmbedding(int32_t doc, std::wstring& content, std::vector<long double>& values) {
    const int32_t count = W_JSON_ArrayGetLength(doc, L"data");
    if (count < 0) {
        INT_AIU_Log(kAnalyzeEmbeddings, "Error checking 'data' array. " + INT_AIU_JsonError(), kAiuErrFields);
        return false;
    }
    if (count == 0) {
        INT_AIU_Log(kAnalyzeEmbeddings, "No 'data' array found in response or it is empty.", kAiuErrFields);
        return false;
    }
    const std::wstring path = L"data[0].embedding";
    if (W_JSON_FindNodeByPath(doc, path) == 0) {
        INT_AIU_Log(kAnalyzeEmbeddings, "No embedding array found at 'data[0].embedding'. " + INT_AIU_JsonError(),
                    kAiuErrFields);
        return false;
    }
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeArray) {
        INT_AIU_Log(kAnalyzeEmbeddings, "Field 'data[0].embedding' is not a JSON array.", kAiuErrFields);
        return false;
    }
    bool ok = false;
    content = INT_AIU_NodeText(doc, path, ok);
    if (!ok) {
        INT_AIU_Log(kAnalyzeEmbeddings, "Failed to serialize embedding array. " + INT_AIU_JsonError(), kAiuErrFields);
        return false;
    }
    const int32_t m = W_JSON_ArrayGetLength(doc, path);
    for (int32_t i = 0; i < m; ++i) {
        const std::wstring element = path + L"[" + std::to_wstring(i) + L"]";
        std::string text = plain::Utf8Replacing(W_JSON_GetValueAsString(doc, element));
        if (W_JSON_GetLastError() != 0) {
            INT_AIU_Log(kAnalyzeEmbeddings,
                        "Failed getting embedding value at index " + aitext::NumB(i) + ". " + INT_AIU_JsonError(),
                        kAiuErrFields);
            values.clear();
            return false;
        }
        // A JSON number is taken as it stands (services write small values with an exponent, which the plain
        // decimal test refuses); any other element must be a plain decimal text.
        std::string tested = text;
        if (W_JSON_GetTypeByPath(doc, element) != kJsonTypeNumber && BAS_IsNumericText(tested) == 0) {
            INT_AIU_Log(kAnalyzeEmbeddings,
                        "Non-numeric value '" + text + "' in embedding idx " + aitext::NumB(i) + ".", kAiuErrFields);
            values.clear();
            return false;
        }
        values.push_back(std::strtold(text.c_str(), nullptr));
    }
    return true;
}

}  // namespace

void AnalyzeOpenAIEmbeddingsResponse(const std::wstring& answer) {
    AIModuleCallState& st = INT_AIU_State();
    ClearEmbeddingFields(st);
    bool success = false;
    std::wstring content;
    std::vector<long double> values;
    int32_t total = -1;
    const JsonDoc doc(ParseAnswer(answer, kAnalyzeEmbeddings));
    if (doc) {
        if (!ReadServiceError(doc.get(), kAnalyzeEmbeddings, content) && ReadEmbedding(doc.get(), content, values)) {
            total = INT_AIU_ReadCount(doc.get(), L"usage.total_tokens");
            success = true;
        }
    }
    const bool apiError = AIU_GetLastErrorCode() == kAiuErrService;
    if (!success && !apiError) {
        ClearEmbeddingFields(st);
        return;
    }
    st.content = content;
    st.contentNarrow = plain::WideToAnsi(content);
    st.wordCount = 0;
    st.finishReason = success ? L"OK" : L"ERROR";
    st.totalTokens = total;
    st.hasToolCalls = 0;
    st.embedding = std::move(values);
    if (AIU_GetClipboardCopy() != 0 && !content.empty()) {
        INT_AIU_CopyToClipboard(content, kAnalyzeEmbeddings, "Embedding JSON too large for clipboard.");
    }
    if (success && AIU_GetLastErrorCode() != 0) {
        INT_AIU_ResetCallState(0);
    }
}

std::wstring AIU_CreateEmbedding(const std::wstring& input) {
    INT_AIU_ResetCallState(0);
    std::wstring answer;
    AIU_CallOpenAIEmbeddings(input, 0, answer);
    if (AIU_GetLastErrorCode() == 0) {
        AnalyzeOpenAIEmbeddingsResponse(answer);
    }
    return AIU_GetLastErrorCode() == 0 ? AIU_GetLastContent() : std::wstring();
}
