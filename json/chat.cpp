// Readers of the usual fields of a chat-completion answer.
#include "json/chat.h"

#include <cmath>
#include <cstdlib>

#include "json/duplicate.h"
#include "json/error.h"
#include "json/getters.h"
#include "json/internal.h"
#include "json/parser.h"
#include "json/store.h"

std::wstring W_JSON_ChatGetContent(const std::wstring& answer) {
    return W_JSON_TextGetString(answer, L"choices[0].message.content");
}

int32_t W_JSON_ChatGetAllContents(const std::wstring& answer, std::vector<std::wstring>& contents) {
    return W_JSON_ExtractArrayAllStrings(answer, L"choices", L"message.content", contents);
}

std::wstring W_JSON_ChatGetFinishReason(const std::wstring& answer) {
    return W_JSON_TextGetString(answer, L"choices[0].finish_reason");
}

int32_t W_JSON_ChatGetUsage(const std::wstring& answer,
                            int32_t& promptTokens,
                            int32_t& completionTokens,
                            int32_t& totalTokens) {
    promptTokens = 0;
    completionTokens = 0;
    totalTokens = 0;
    const int32_t doc = W_JSON_ParseString(answer);
    if (doc == 0) {
        return -1;
    }
    const wchar_t* const paths[3] = {L"usage.prompt_tokens", L"usage.completion_tokens", L"usage.total_tokens"};
    int32_t* const outputs[3] = {&promptTokens, &completionTokens, &totalTokens};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        const std::wstring text = W_JSON_GetNumberByPath(doc, paths[i]);
        if (W_JSON_GetLastError() != 0) {
            ok = false;
            break;
        }
        const double v = std::nearbyint(wcstod(text.c_str(), nullptr));
        *outputs[i] = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
    }
    INT_JSON_FreeHandleKeepError(doc);
    if (!ok) {
        promptTokens = 0;
        completionTokens = 0;
        totalTokens = 0;
        return -1;
    }
    return 0;
}
