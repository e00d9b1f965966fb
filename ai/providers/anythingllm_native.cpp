// The AnythingLLM module's native and administrative operations, held back by the module's gate, with the body
// builders and answer readers of that interface.
#include "ai/providers/anythingllm_native.h"

#include <cmath>
#include <cstdlib>

#include "ai/providers/anythingllm_internal.h"
#include "ai/providers/anythingllm_settings.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

constexpr char kErrorPrefix[] = "\"Error: ";

bool INT_IsArrayAt(int32_t doc, const std::wstring& path) {
    return W_JSON_GetTypeByPath(doc, path) == kJsonTypeArray;
}

// The string at path; ok is false when the JSON library reported an error there.
std::string INT_ReadString(int32_t doc, const std::wstring& path, bool& ok) {
    INT_AIN_ClearJsonError();
    const std::wstring text = W_JSON_GetStringByPath(doc, path);
    ok = W_JSON_GetLastError() == 0;
    return plain::Utf8Replacing(text);
}

// The number at path rounded; ok as for INT_ReadString.
int32_t INT_ReadRounded(int32_t doc, const std::wstring& path, bool& ok) {
    INT_AIN_ClearJsonError();
    const std::wstring text = W_JSON_GetNumberByPath(doc, path);
    ok = W_JSON_GetLastError() == 0;
    const double v = std::strtod(plain::Utf8Replacing(text).c_str(), nullptr);
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) {
        return 0;
    }
    return static_cast<int32_t>(std::llround(v));
}

const AinAnswerTexts kListAnswer = {"No decoded JSON.", "Not JSON object/array.",
                                    "Parse Failed: ", "API Error: ", true};

}  // namespace

// --- operations held back by the gate

int32_t AIN_VerifyAuth(const std::string& /*key*/, const std::string& /*baseOverride*/) {
    AIN_ClearCallState(0);
    INT_AIN_FeatureGate("AIN_VerifyAuth");
    return kAinErrGated;
}

int32_t AIN_GetOpenAIModels(const std::string& /*key*/,
                            const std::string& /*baseOverride*/,
                            std::vector<std::string>& modelIds) {
    AIN_ClearCallState(0);
    modelIds.clear();
    INT_AIN_FeatureGate("AIN_GetOpenAIModels");
    return -1;
}

int32_t AIN_ListWorkspaces(const std::string& /*key*/,
                           const std::string& /*baseOverride*/,
                           std::vector<std::string>& slugs) {
    AIN_ClearCallState(0);
    slugs.clear();
    INT_AIN_FeatureGate("AIN_ListWorkspaces");
    return -1;
}

std::wstring AIN_GetWorkspaceDetails(const std::string& /*slug*/,
                                     const std::string& /*key*/,
                                     const std::string& /*baseOverride*/) {
    AIN_ClearCallState(0);
    INT_AIN_FeatureGate("AIN_GetWorkspaceDetails");
    return std::wstring();
}

std::string AIN_CreateWorkspace(const std::string& /*name*/,
                                const std::string& /*key*/,
                                const std::string& /*baseOverride*/,
                                const std::string& /*documentMode*/,
                                const std::string& /*systemPrompt*/,
                                int32_t /*maxTokens*/,
                                float /*temperature*/) {
    AIN_ClearCallState(0);
    INT_AIN_State().workspaceSlug.clear();
    INT_AIN_FeatureGate("AIN_CreateWorkspace");
    return std::string();
}

int32_t AIN_DeleteWorkspace(const std::string& /*slug*/, const std::string& /*key*/, const std::string& /*base*/) {
    AIN_ClearCallState(0);
    INT_AIN_FeatureGate("AIN_DeleteWorkspace");
    return kAinErrGated;
}

int32_t AIN_CreateThread(const std::string& /*workspaceSlug*/,
                         const std::string& /*userId*/,
                         const std::string& /*threadSlug*/,
                         const std::string& /*threadName*/,
                         const std::string& /*key*/,
                         const std::string& /*baseOverride*/) {
    AIN_ClearCallState(0);
    INT_AIN_FeatureGate("AIN_CreateThread");
    return 0;
}

int32_t AIN_DeleteThread(const std::string& /*thread*/, const std::string& /*key*/, const std::string& /*base*/) {
    AIN_ClearCallState(0);
    INT_AIN_FeatureGate("AIN_DeleteThread");
    return kAinErrGated;
}

std::wstring AIN_GetThreadChats(const std::string& /*workspaceSlug*/,
                                const std::string& /*threadSlug*/,
                                const std::string& /*key*/,
                                const std::string& /*baseOverride*/) {
    AIN_ClearCallState(0);
    INT_AIN_FeatureGate("AIN_GetThreadChats");
    return std::wstring();
}

std::wstring AIN_ExecuteChat(const std::string& /*workspaceSlug*/,
                             const std::wstring& /*message*/,
                             const std::string& /*mode*/,
                             const std::string& /*key*/,
                             const std::string& /*baseOverride*/) {
    AIN_ClearCallState(0);
    INT_AIN_State().chatId.clear();
    INT_AIN_FeatureGate("AIN_ExecuteChat");
    return std::wstring();
}

int32_t AIN_UploadDocument(const std::string& /*path*/, const std::string& /*key*/, const std::string& /*base*/) {
    AIN_ClearCallState(0);
    AinCallState& st = INT_AIN_State();
    st.lastRaw.clear();
    st.lastResponse.clear();
    st.docLocation.clear();
    st.docName.clear();
    st.docTitle.clear();
    st.docAuthor.clear();
    st.docSource.clear();
    st.docChunkSource.clear();
    st.docWordCount = 0;
    st.docTokenCount = 0;
    INT_AIN_FeatureGate("AIN_UploadDocument");
    return kAinErrGated;
}

// --- request bodies

std::string AIN_BuildCreateWorkspacePayload(const std::string& name,
                                            const std::string& documentMode,
                                            const std::string& systemPrompt,
                                            int32_t maxTokens,
                                            float temperature) {
    AIN_ClearCallState(0);
    AinBody body("AIN_BuildCreateWorkspacePayload");
    body.Str(L"name", plain::WideReplacing(name));
    if (!documentMode.empty()) {
        body.Str(L"openAiDocMode", plain::WideReplacing(documentMode));
    }
    if (!systemPrompt.empty()) {
        body.Str(L"systemPrompt", plain::WideReplacing(systemPrompt));
    }
    if (maxTokens > 0) {
        body.Int(L"openAiMaxTokens", maxTokens);
    }
    const std::string temp = INT_AIN_FormatTemperature(temperature);
    if (!temp.empty() && temp != kAinDefaultTemperature) {
        body.Num(L"openAiTemp", temp);
    }
    return body.Finish();
}

std::string AIN_BuildCreateThreadPayload(const std::string& userId,
                                         const std::string& threadSlug,
                                         const std::string& threadName) {
    AIN_ClearCallState(0);
    AinBody body("AIN_BuildCreateThreadPayload");
    body.Str(L"userId", plain::WideReplacing(userId));
    body.Str(L"threadSlug", plain::WideReplacing(threadSlug));
    body.Str(L"threadName", plain::WideReplacing(threadName));
    return body.Finish();
}

std::string AIN_BuildExecuteChatPayload(const std::wstring& message,
                                        const std::string& mode,
                                        const std::string& workspaceSlug) {
    AIN_ClearCallState(0);
    AinBody body("AIN_BuildExecuteChatPayload");
    body.Str(L"message", message);
    body.Str(L"mode", plain::WideReplacing(mode));
    if (!plain::Trim(workspaceSlug).empty()) {
        body.Str(L"workspaceSlug", plain::WideReplacing(workspaceSlug));
    }
    return body.Finish();
}

std::string AIN_BuildExecuteThreadChatPayload(const std::string& threadId,
                                              const std::wstring& message,
                                              const std::string& mode) {
    static const char kFn[] = "AIN_BuildExecuteThreadChatPayload";
    AIN_ClearCallState(0);
    const std::string id = plain::Trim(threadId);
    const std::wstring text = plain::Trim(message);
    if (id.empty()) {
        INT_AIN_Log(kFn, "Thread ID (U01) cannot be empty.", kAinErrInput);
        return std::string();
    }
    if (text.empty()) {
        INT_AIN_Log(kFn, "Message (U02) cannot be empty.", kAinErrInput);
        return std::string();
    }
    const std::string lowered = plain::Lower(plain::Trim(mode));
    AinBody body(kFn);
    body.Str(L"threadId", plain::WideReplacing(id));
    body.Str(L"message", text);
    body.Str(L"mode", lowered == "chat" ? L"chat" : L"query");
    return body.Finish();
}

// --- answer readers

int32_t AIN_AnalyzeAuthResponse() {
    static const char kFn[] = "AIN_AnalyzeAuthResponse";
    static const AinAnswerTexts kTexts = {"No decoded JSON response available.", "Decoded response not an object.",
                                          "Failed to parse auth response: ", "API error: ", false};
    AinCallState& st = INT_AIN_State();
    st.authenticated = 0;
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kTexts));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    INT_AIN_ClearJsonError();
    const int32_t flag = W_JSON_GetBooleanByPath(doc.get(), L"authenticated");
    if (W_JSON_GetLastError() != 0) {
        INT_AIN_Log(kFn, "Field 'authenticated' not found or invalid.", kAinErrFields);
    } else {
        st.authenticated = flag != 0 ? 1 : 0;
    }
    return AIN_GetLastErrorCode();
}

int32_t AIN_AnalyzeCreateWorkspaceResponse() {
    static const char kFn[] = "AIN_AnalyzeCreateWorkspaceResponse";
    AinCallState& st = INT_AIN_State();
    st.workspaceSlug.clear();
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kAinCommonAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    bool ok = false;
    const std::string slug = INT_ReadString(doc.get(), L"workspace.slug", ok);
    if (ok && !slug.empty()) {
        st.workspaceSlug = slug;
    } else {
        INT_AIN_Log(kFn, "Failed to get 'workspace.slug'. " + INT_AIN_JsonError(), kAinErrFields);
    }
    return AIN_GetLastErrorCode();
}

int32_t AIN_AnalyzeCreateThreadResponse() {
    static const char kFn[] = "AIN_AnalyzeCreateThreadResponse";
    AinCallState& st = INT_AIN_State();
    st.threadId.clear();
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kAinCommonAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    bool ok = false;
    const std::string id = INT_ReadString(doc.get(), L"thread.id", ok);
    if (ok && !id.empty()) {
        st.threadId = id;
    } else {
        INT_AIN_Log(kFn, "Failed to get 'thread.id'. " + INT_AIN_JsonError(), kAinErrFields);
    }
    return AIN_GetLastErrorCode();
}

int32_t AIN_AnalyzeGetWorkspaceResponse() {
    static const char kFn[] = "AIN_AnalyzeGetWorkspaceResponse";
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kAinCommonAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    bool ok = false;
    INT_ReadString(doc.get(), L"workspace.slug", ok);
    if (!ok) {
        INT_AIN_Log(kFn, "Could not verify workspace slug. " + INT_AIN_JsonError(), kAinErrFields);
    }
    return AIN_GetLastErrorCode();
}

int32_t AIN_AnalyzeGetThreadChatsResponse() {
    static const char kFn[] = "AIN_AnalyzeGetThreadChatsResponse";
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kListAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    INT_AIN_ClearJsonError();
    if (!INT_IsArrayAt(doc.get(), L"history") && !INT_IsArrayAt(doc.get(), L"chats")) {
        INT_AIN_Log(kFn, "Could not find chat array ('history' or 'chats'). " + INT_AIN_JsonError(), kAinErrFields);
    }
    return AIN_GetLastErrorCode();
}

int32_t AIN_AnalyzeListWorkspacesResponse() {
    static const char kFn[] = "AIN_AnalyzeListWorkspacesResponse";
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kListAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    INT_AIN_ClearJsonError();
    if (!INT_IsArrayAt(doc.get(), L"") && !INT_IsArrayAt(doc.get(), L"workspaces")) {
        INT_AIN_Log(kFn, "Could not find workspace array. " + INT_AIN_JsonError(), kAinErrFields);
    }
    return AIN_GetLastErrorCode();
}

int32_t AIN_AnalyzeOpenAIModelsResponse() {
    static const char kFn[] = "AIN_AnalyzeOpenAIModelsResponse";
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kAinCommonAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    INT_AIN_ClearJsonError();
    if (!INT_IsArrayAt(doc.get(), L"data")) {
        INT_AIN_Log(kFn, "Could not find model array ('data'). " + INT_AIN_JsonError(), kAinErrFields);
    }
    return AIN_GetLastErrorCode();
}

// An empty answer is how the server confirms many deletions.
int32_t AIN_AnalyzeDeleteResponse() {
    static const char kFn[] = "AIN_AnalyzeDeleteResponse";
    static const AinAnswerTexts kTexts = {"", "Non-empty response not JSON object.",
                                          "Parse Failed: ", "API Error: ", false};
    AIN_ClearCallState(0);
    if (plain::Trim(INT_AIN_State().lastResponse).empty()) {
        return 0;
    }
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kTexts));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    bool ok = false;
    const std::string message = INT_ReadString(doc.get(), L"message", ok);
    std::string upper = message;
    for (char& c : upper) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (!(ok && (upper.find("SUCCESS") != std::string::npos || upper.find("DELETED") != std::string::npos))) {
        INT_AIN_Log(kFn, "Delete response unclear: " + message, kAinErrOther);
    }
    return AIN_GetLastErrorCode();
}

int32_t AIN_AnalyzeExecuteChatResponse() {
    static const char kFn[] = "AIN_AnalyzeExecuteChatResponse";
    AinCallState& st = INT_AIN_State();
    st.content.clear();
    st.finishReason.clear();
    st.chatId.clear();
    st.wordCount = 0;
    st.totalTokens = -1;
    AIN_ClearCallState(0);
    std::string serviceError;
    const JsonDoc doc(INT_AIN_OpenAnswer(kFn, kAinCommonAnswer, serviceError));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    std::wstring content;
    std::string chatId;
    int32_t rc = 0;
    if (!serviceError.empty()) {
        INT_AIN_Log(kFn, kAinCommonAnswer.apiError + serviceError, kAinErrService);
        rc = kAinErrService;
        content = plain::WideReplacing(kErrorPrefix + serviceError + "\"");
    } else {
        INT_AIN_ClearJsonError();
        content = W_JSON_GetStringByPath(doc.get(), L"textResponse");
        if (W_JSON_GetLastError() != 0) {
            content.clear();
            INT_AIN_Log(kFn, "Failed to get 'textResponse'. " + INT_AIN_JsonError(), kAinErrFields);
            rc = kAinErrFields;
        }
        bool ok = false;
        chatId = INT_ReadString(doc.get(), L"chatId", ok);
        if (!ok) {
            chatId.clear();
            INT_AIN_ClearJsonError();
        }
    }
    if (rc == 0 && !content.empty()) {
        st.wordCount = INT_AIN_CountWords(content);
    }
    st.content = content;
    st.chatId = chatId;
    if (rc == 0 && !content.empty()) {
        INT_AIN_CopyContent(kFn, content);
    }
    return rc;
}

int32_t AIN_AnalyzeUploadDocumentResponse() {
    static const char kFn[] = "AIN_AnalyzeUploadDocumentResponse";
    AinCallState& st = INT_AIN_State();
    const JsonDoc doc(INT_AIN_OpenChecked(kFn, kAinCommonAnswer));
    if (!doc) {
        return AIN_GetLastErrorCode();
    }
    bool ok = false;
    st.docLocation = INT_ReadString(doc.get(), L"documents[0].location", ok);
    st.docName = INT_ReadString(doc.get(), L"documents[0].name", ok);
    st.docTitle = INT_ReadString(doc.get(), L"documents[0].title", ok);
    st.docAuthor = INT_ReadString(doc.get(), L"documents[0].author", ok);
    st.docSource = INT_ReadString(doc.get(), L"documents[0].source", ok);
    st.docChunkSource = INT_ReadString(doc.get(), L"documents[0].chunkSource", ok);
    st.docWordCount = INT_ReadRounded(doc.get(), L"documents[0].wordCount", ok);
    st.docTokenCount = INT_ReadRounded(doc.get(), L"documents[0].tokenCount", ok);
    if (!ok || st.docLocation.empty() || st.docName.empty()) {
        INT_AIN_Log(kFn, "Failed to extract doc details. " + INT_AIN_JsonError(), kAinErrFields);
    }
    return AIN_GetLastErrorCode();
}
