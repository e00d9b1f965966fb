// Tool calls, screen operator and computer use of the OpenAI module. Nothing here keeps state; the computer-use
// request changes the process-wide chat model and Responses tools for the length of its call.
#include "ai/providers/openai_tools.h"

#include <cstdlib>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_responses.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

constexpr char kRunStep[] = "AIU_Operator_RunStep";
constexpr char kAnalyzeToolCalls[] = "AIU_AnalyzeResponseForToolCalls";
constexpr char kComputerUse[] = "AIU_ComputerUse";
constexpr char kComputerUseModel[] = "computer-use-preview";
constexpr char kComputerUseTools[] =
    "[{ \"type\": \"computer_use_preview\", \"display_width\": 1024, \"display_height\": 768, "
    "\"environment\": \"browser\" }]";
constexpr wchar_t kToolCallsPath[] = L"choices[0].message.tool_calls";

std::string U(const std::wstring& text) {
    return plain::Utf8Replacing(text);
}

struct ScaleFactors {
    double horizontal = 1;
    double vertical = 1;
};

ScaleFactors ReadScreenInfo(const AIU_TextList& screenInfo) {
    double realWidth = 0, realHeight = 0, viewWidth = 0, viewHeight = 0;
    for (const std::string& entry : screenInfo) {
        const size_t star = entry.find('*');
        if (star == std::string::npos) {
            continue;
        }
        const std::string key = plain::Lower(plain::Trim(entry.substr(0, star)));
        const double value = std::strtod(plain::Trim(entry.substr(star + 1)).c_str(), nullptr);
        if (key == "real_screen_width") {
            realWidth = value;
        } else if (key == "real_screen_height") {
            realHeight = value;
        } else if (key == "ai_view_width") {
            viewWidth = value;
        } else if (key == "ai_view_height") {
            viewHeight = value;
        }
    }
    ScaleFactors f;
    if (realWidth != 0 && viewWidth != 0) {
        f.horizontal = realWidth / viewWidth;
    }
    if (realHeight != 0 && viewHeight != 0) {
        f.vertical = realHeight / viewHeight;
    }
    return f;
}

// Multiplies the number at key by factor; a coordinate the model did not give as a number stays as it is, so no
// click is invented at the screen's corner.
void ScaleMember(int32_t args, const wchar_t* key, double factor) {
    if (W_JSON_GetTypeByPath(args, key) != kJsonTypeNumber) {
        return;
    }
    const double v = std::strtod(U(W_JSON_GetNumberByPath(args, key)).c_str(), nullptr);
    W_JSON_ObjectSetNumberByPath(args, key, v * factor);
}

// Rewrites the arguments text of the mouse_click call at base with scaled x and y.
void ScaleMouseClick(int32_t doc, const std::wstring& base, const ScaleFactors& f) {
    const std::wstring argsPath = base + L".function.arguments";
    const JsonDoc args(W_JSON_ParseString(W_JSON_GetStringByPath(doc, argsPath)));
    if (!args) {
        return;  // arguments that are not JSON are handed on unchanged
    }
    ScaleMember(args.get(), L"x", f.horizontal);
    ScaleMember(args.get(), L"y", f.vertical);
    const std::wstring text = W_JSON_ToString(args.get(), 0, 0);
    if (!text.empty() && W_JSON_GetLastError() == 0) {
        W_JSON_SetStringByPath(doc, argsPath, text);
    }
}

// The arguments of the tool call at base as a compact JSON object text: the object itself, or the object that a
// JSON string holds (the form chat services send); "{}" for anything else.
std::string ArgumentsText(int32_t doc, const std::wstring& base) {
    const std::wstring path = base + L".function.arguments";
    const int32_t type = W_JSON_GetTypeByPath(doc, path);
    if (type == kJsonTypeObject) {
        bool ok = false;
        const std::wstring text = INT_AIU_NodeText(doc, path, ok);
        return ok ? U(text) : "{}";
    }
    if (type != kJsonTypeString) {
        return "{}";
    }
    const JsonDoc inner(W_JSON_ParseString(W_JSON_GetStringByPath(doc, path)));
    if (!inner) {
        return "{}";
    }
    std::string out = "{}";
    if (W_JSON_GetTypeByPath(inner.get(), L"") == kJsonTypeObject) {
        const std::wstring text = W_JSON_ToString(inner.get(), 0, 0);
        out = text.empty() || W_JSON_GetLastError() != 0 ? "{}" : U(text);
    }
    return out;
}

// The legacy body with the tools set as raw JSON, or empty after logging the refusal.
std::string ComputerUseBody(const std::string& legacy, const std::string& tools) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(legacy));
    if (!doc) {
        INT_AIU_Log(kComputerUse, "Failed to create base JSON object. " + INT_AIU_JsonError(), kAiuErrBuild);
        return std::string();
    }
    if (W_JSON_SetRawJsonByPath(doc.get(), L"tools", plain::WideReplacing(tools)) != 0) {
        INT_AIU_Log(kComputerUse, "Failed adding JSON element. " + INT_AIU_JsonError(), kAiuErrBuild);
        return std::string();
    }
    const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
    if (text.empty() || W_JSON_GetLastError() != 0) {
        INT_AIU_Log(kComputerUse, "Failed to serialize final JSON payload. " + INT_AIU_JsonError(), kAiuErrBuild);
        return std::string();
    }
    return U(text);
}

// The Responses request of a computer-use call: the module's Responses body with the tools text as its "tools"
// member (the body builder itself refuses tools), posted to the Responses endpoint. answer: the decoded body
// whatever the status, empty on failure.
void PostComputerUse(const std::wstring& prompt, std::wstring& answer) {
    if (!AIU_IsServiceEnabled("chat")) {
        INT_AIU_Log(kComputerUse, "OpenAI chat service is disabled by settings.", kAiuErrInput);
        return;
    }
    const std::string tools = AIU_GetResponsesTools();
    AIU_SetResponsesTools(std::string());
    const std::string legacy = AIU_CreateOpenAIResponsesJSONPayload(prompt, std::string());
    AIU_SetResponsesTools(tools);
    if (AIU_GetLastErrorCode() != 0) {
        return;
    }
    const std::string body = ComputerUseBody(legacy, tools);
    if (body.empty()) {
        return;
    }
    std::string raw;
    const int32_t status = INT_AIU_Send("POST", AIU_GetResponsesEndpoint(), body, 0, raw);
    if (status == 0) {
        INT_AIU_Log(kComputerUse, "HTTP Request Failed. " + HTP_GetLastErrorText(), kAiuErrHttp);
        return;
    }
    if (!INT_AIU_AnswerTooLarge(raw, kComputerUse)) {
        INT_AIU_HandOnAnswer(kComputerUse, status, raw, answer);
    }
}

}  // namespace

int32_t AIU_RequestToolCallsScaled(const AIU_TextList& messages,
                                   const AIU_TextList& tools,
                                   const AIU_TextList& screenInfo,
                                   AIU_TextList& out) {
    out.assign(1, std::string());
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    const ScaleFactors factors = ReadScreenInfo(screenInfo);
    const std::string body = AIU_CreateOpenAIChatJSONPayload(messages, tools);
    if (AIU_GetLastErrorCode() != 0 || body.empty()) {
        return -1;
    }
    HTP_HeaderArray headers;
    HTP_BuildJsonAuthHeaders(headers, AIU_GetAPI_Key(), "application/json");
    std::string raw;
    const int32_t status = HTP_RequestWithCache("POST", AIU_GetChatEndpoint(), body.data(), body.size(), 0,
                                                HTP_GetUserAgentPreset(), headers, raw);
    if (status < 200 || status > 299) {
        return -1;
    }
    const JsonDoc doc(W_JSON_ParseString(HTP_DecodeBody(raw, "")));
    if (!doc) {
        return -1;
    }
    const int32_t n = W_JSON_ArrayGetLength(doc.get(), kToolCallsPath);
    int32_t result = 1;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        for (int32_t i = 0; i < n; ++i) {
            const std::wstring base = std::wstring(kToolCallsPath) + L"[" + std::to_wstring(i) + L"]";
            if (W_JSON_GetStringByPath(doc.get(), base + L".function.name") == L"mouse_click") {
                ScaleMouseClick(doc.get(), base, factors);
            }
            bool ok = false;
            out[static_cast<size_t>(i) + 1] = U(INT_AIU_NodeText(doc.get(), base, ok));
        }
        result = n;
    } else {
        out.push_back(U(W_JSON_GetStringByPath(doc.get(), L"choices[0].message.content")));
    }
    return result;
}

int32_t AIU_Operator_RunStep(const AIU_TextList& messages, const AIU_TextList& tools, AIU_TextList& out) {
    out.clear();
    INT_AIU_EnsureDefaults();
    const std::string body = AIU_CreateAdvancedJSONPayload(messages, tools);
    if (AIU_GetLastErrorCode() != 0) {
        return -1;
    }
    std::string raw;
    const int32_t status = INT_AIU_Send("POST", AIU_GetChatEndpoint(), body, 0, raw);
    if (status < 200 || status > 299) {
        if (AIU_GetLastErrorCode() == 0) {
            INT_AIU_Log(kRunStep, "HTTP Request Failed: " + std::to_string(status), kAiuErrHttp);
        }
        return -1;
    }
    const int32_t result = AIU_AnalyzeResponseForToolCalls(HTP_DecodeBody(raw, kAiuJsonContentType), out);
    return AIU_GetLastErrorCode() != 0 ? -1 : result;
}

int32_t AIU_AnalyzeResponseForToolCalls(const std::wstring& answer, AIU_TextList& out) {
    out.clear();
    const JsonDoc doc(W_JSON_ParseString(answer));
    if (!doc) {
        INT_AIU_Log(kAnalyzeToolCalls, "Failed to parse JSON response. " + INT_AIU_JsonError(), kAiuErrJson);
        return -1;
    }
    const int32_t n = W_JSON_ArrayGetLength(doc.get(), kToolCallsPath);
    int32_t result = 0;
    if (n < 0) {
        const std::wstring content = W_JSON_GetStringByPath(doc.get(), L"choices[0].message.content");
        if (!content.empty()) {
            out.push_back("null|speak|" + U(content));
            result = 1;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const std::wstring base = std::wstring(kToolCallsPath) + L"[" + std::to_wstring(i) + L"]";
        const std::wstring id = W_JSON_GetStringByPath(doc.get(), base + L".id");
        const std::wstring name = W_JSON_GetStringByPath(doc.get(), base + L".function.name");
        if (id.empty() || name.empty()) {
            INT_AIU_Log(kAnalyzeToolCalls, "Malformed tool_call object found in response at index " + aitext::NumB(i),
                        kAiuErrFields);
            out.clear();
            result = -1;
            break;
        }
        out.push_back(U(id) + "|" + U(name) + "|" + ArgumentsText(doc.get(), base));
        result = n;
    }
    return result;
}

std::wstring AIU_ComputerUse(const std::wstring& prompt) {
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    if (AIU_GetAPI_Key().empty()) {
        INT_AIU_Log(kComputerUse, "API key not set.", kAiuErrNoKey);
        return std::wstring();
    }
    if (AIU_GetResponsesEndpoint().empty()) {
        INT_AIU_Log(kComputerUse, "Responses endpoint not set.", kAiuErrNoModel);
        return std::wstring();
    }
    const std::string savedModel = AIU_GetModel();
    const std::string savedTools = AIU_GetResponsesTools();
    AIU_SetModel(kComputerUseModel);
    AIU_SetResponsesTools(kComputerUseTools);
    std::wstring answer;
    INT_AIU_SetLastRawResponse(std::wstring());
    PostComputerUse(prompt, answer);
    AIU_SetModel(savedModel);
    AIU_SetResponsesTools(savedTools);
    if (AIU_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    AnalyzeOpenAIResponsesResponse(answer, -1);
    return AIU_GetLastErrorCode() == 0 ? AIU_GetLastContent() : std::wstring();
}
