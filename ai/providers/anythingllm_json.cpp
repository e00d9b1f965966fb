// JSON request bodies and the first checks of answer readers shared by the AnythingLLM module's operations.
#include <cmath>
#include <cstdlib>

#include "ai/providers/anythingllm_internal.h"
#include "ai/providers/anythingllm_settings.h"
#include "json/json.h"
#include "net/clipboard.h"
#include "json/json_doc.h"

namespace {

// Longest content copied to the clipboard: 1 MiB of UTF-16.
constexpr size_t kMaxClipboardChars = 1048576 / 2;

}  // namespace

const AinAnswerTexts kAinCommonAnswer = {"No decoded JSON.", "Not JSON object.",
                                         "Parse Failed: ", "API Error: ", false};

std::string INT_AIN_JsonError() {
    return W_JSON_GetLastErrorTextUtf8();
}

void INT_AIN_ClearJsonError() {
    INT_JSON_SetError("", "", 0);
}

AinBody::AinBody(const char* function) : function_(function), doc_(W_JSON_ParseString(L"{}")) {
    if (!doc_) {
        INT_AIN_Log(function_, "JSW Base Failed: " + INT_AIN_JsonError(), kAinErrBuild);
    }
}

// A failing set ends the body; only the first failure of the call is reported.
void AinBody::SetFailed(int32_t rc) {
    if (rc == 0 || !doc_) {
        return;
    }
    if (AIN_GetLastErrorCode() == 0) {
        INT_AIN_Log(function_, "JSW Set Failed: " + INT_AIN_JsonError(), kAinErrBuild);
    }
    doc_.reset();
}

void AinBody::Str(const std::wstring& path, const std::wstring& value) {
    if (doc_) {
        SetFailed(W_JSON_SetStringByPath(doc_.get(), path, value));
    }
}

// The number as written when it is a JSON number, else its value ("+1.5" and ".5" are numbers to the callers).
void AinBody::Num(const std::wstring& path, const std::string& numberText) {
    if (!doc_) {
        return;
    }
    const std::wstring text = plain::WideReplacing(numberText);
    if (W_JSON_IsValidNumber(text)) {
        SetFailed(W_JSON_SetValueByPath(doc_.get(), path, text, kJsonTypeNumber));
    } else {
        SetFailed(W_JSON_ObjectSetNumberByPath(doc_.get(), path, std::strtod(numberText.c_str(), nullptr)));
    }
}

void AinBody::Int(const std::wstring& path, int64_t value) {
    if (doc_) {
        SetFailed(W_JSON_SetValueByPath(doc_.get(), path, std::to_wstring(value), kJsonTypeNumber));
    }
}

void AinBody::Bool(const std::wstring& path, bool value) {
    if (doc_) {
        SetFailed(W_JSON_SetBooleanByPath(doc_.get(), path, value ? 1 : 0));
    }
}

void AinBody::Array(const std::wstring& path) {
    if (doc_) {
        SetFailed(W_JSON_EnsureArrayByPath(doc_.get(), path));
    }
}

void AinBody::Append(const std::wstring& path, const std::wstring& value) {
    if (doc_) {
        SetFailed(W_JSON_ArrayAppendString(doc_.get(), path, value));
    }
}

std::string AinBody::Finish() {
    if (!doc_) {
        return std::string();
    }
    INT_AIN_ClearJsonError();
    const std::wstring text = W_JSON_ToString(doc_.get(), 0, 0);
    doc_.reset();
    if (text.empty() || W_JSON_GetLastError() != 0) {
        INT_AIN_Log(function_, "JSW ToString Failed: " + INT_AIN_JsonError(), kAinErrBuild);
        return std::string();
    }
    return plain::Utf8Replacing(text);
}

int32_t INT_AIN_OpenAnswer(const std::string& function, const AinAnswerTexts& texts, std::string& serviceError) {
    serviceError.clear();
    const std::wstring answer = plain::Trim(INT_AIN_State().lastResponse);
    if (answer.empty()) {
        INT_AIN_Log(function, texts.empty, kAinErrInput);
        return 0;
    }
    if (answer[0] != L'{' && !(texts.acceptArray && answer[0] == L'[')) {
        INT_AIN_Log(function, texts.notObject, kAinErrJson);
        return 0;
    }
    const int32_t doc = W_JSON_ParseString(answer);
    if (doc <= 0) {
        INT_AIN_Log(function, texts.parse + INT_AIN_JsonError(), kAinErrJson);
        return 0;
    }
    const std::wstring message = W_JSON_GetStringByPath(doc, L"error.message");
    if (W_JSON_GetLastError() == 0 && !message.empty()) {
        serviceError = plain::Utf8Replacing(message);
    }
    return doc;
}

int32_t INT_AIN_CountWords(const std::wstring& content) {
    const std::string bytes = plain::WideToAnsi(content);
    int32_t count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        const char c = i < bytes.size() ? bytes[i] : ' ';
        if (c == ' ' || c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?' || c == '(' || c == ')' ||
            c == '\r' || c == '\n') {
            if (!plain::Trim(bytes.substr(start, i - start)).empty()) {
                ++count;
            }
            start = i + 1;
        }
    }
    return count;
}

void INT_AIN_CopyContent(const std::string& function, const std::wstring& content) {
    if (AIN_GetCopyToClipboard() != 1) {
        return;
    }
    if (content.size() <= kMaxClipboardChars) {
        HTP_SetClipboard(content);
    } else if (AIN_GetLastErrorCode() == 0) {
        INT_AIN_Log(function, "Content too large for clipboard.", kAinErrOther);
    }
}

int32_t INT_AIN_OpenChecked(const char* function, const AinAnswerTexts& texts) {
    AIN_ClearCallState(0);
    std::string serviceError;
    JsonDoc doc(INT_AIN_OpenAnswer(function, texts, serviceError));
    if (doc && !serviceError.empty()) {
        INT_AIN_Log(function, texts.apiError + serviceError, kAinErrService);
        return 0;
    }
    return doc.release();
}
