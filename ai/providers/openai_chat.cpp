// Chat completions of the OpenAI module: message encoding, request body, call, answer reader, one-call operations.
#include "ai/providers/openai_chat.h"

#include <cstdlib>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

// Turns a message list and the module's settings into a chat request body, posts it and reads the
// answer into the module's call state. Messages arrive as flat text entries with "*" between the
// fields; the builder decodes them into a JSON document, the option writer adds to the same
// document, and Serialise makes the body. Failures travel through the last error code as well as
// an empty result, so the one-call operations test that code before they go on. A posted answer
// reaches the result fields only after AnalyzeOpenAIChatResponse has read it.
constexpr char kBuildMessages[] = "INT_AIU_BuildMessagesArray";
constexpr char kCallChat[] = "AIU_CallOpenAIChat";
constexpr char kAnalyzeChat[] = "AnalyzeOpenAIChatResponse";
constexpr char kWithHistory[] = "AIU_ChatCompletion_WithHistory";

// Field n (from 0) of text split at "*"; empty when the text has fewer fields.
std::string Field(const std::string& text, size_t n) {
    const std::vector<std::string> parts = aitext::Split(text, '*');
    return n < parts.size() ? parts[n] : std::string();
}

// The content array of a text part and an image part.
void TextAndImage(AIBodyWriter& w, const std::wstring& message, const std::string& text, const std::string& url) {
    w.Str(message + L".content[0].type", "text");
    w.Str(message + L".content[0].text", text);
    w.Str(message + L".content[1].type", "image_url");
    w.Str(message + L".content[1].image_url.url", url);
}

// Members 3 to 13 of the chat body (model .. response_format).
void WriteChatOptions(AIBodyWriter& w, bool withSampling) {
    w.Str(L"model", AIU_GetModel());
    w.Int(L"max_tokens", AIU_GetMaxTokens());
    w.Bool(L"stream", AIU_GetStream() == 1);
    // The short form stops here: AIU_CreateOpenAIVisionJSONPayload sends none of the options
    // below.
    if (!withSampling) {
        return;
    }
    INT_AIU_WriteSampling(w);
    // 0 stands for no seed, so a seed of 0 cannot be requested.
    if (AIU_GetSeed() != 0) {
        w.Int(L"seed", AIU_GetSeed());
    }
    if (!AIU_GetUser().empty()) {
        w.Str(L"user", AIU_GetUser());
    }
    const std::string stop = AIU_GetStop();
    if (!stop.empty()) {
        w.Array(L"stop");
        // Pieces are trimmed and blank ones dropped: "END, ,STOP" gives the two entries END and
        // STOP.
        for (const std::string& piece : aitext::Split(stop, ',')) {
            const std::string p = plain::Trim(piece);
            if (!p.empty()) {
                w.Append(L"stop", p);
            }
        }
    }
    const std::string format = AIU_GetResponseFormat();
    if (format != "text") {
        w.Str(L"response_format.type", format);
    }
}

// The prompt as the one-message list the chat call sends.
AIU_TextList PromptMessages(const std::wstring& prompt, const std::string& imageBase64, const std::string& imageMime) {
    const std::string p = plain::Utf8Replacing(prompt);
    if (plain::Trim(imageBase64).empty()) {
        // The builder cuts at the first "*", so this prefix supplies the role and a prompt such as
        // "2*3" keeps its own star.
        return {"user*" + p};
    }
    return {"user_vision", p, "data:" + imageMime + ";base64," + imageBase64};
}

std::string Serialise(int32_t doc, bool ok) {
    if (!ok) {
        return std::string();
    }
    const std::wstring text = W_JSON_ToString(doc, 0, 0);
    if (text.empty() || W_JSON_GetLastError() != 0) {
        return std::string();
    }
    return plain::Utf8Replacing(text);
}

// The outcome of a chat-answer reading before it is stored.
struct ChatReading {
    bool success = false;
    std::wstring content;
    std::wstring finishReason;
    std::wstring toolCalls;
    int32_t words = 0;
    int32_t hasToolCalls = 0;
    // -1 marks a count that was not read, apart from a real 0.
    int32_t prompt = -1;
    int32_t completion = -1;
    int32_t total = -1;
};

// Empties the result fields but leaves the last error alone, which AnalyzeOpenAIChatResponse still
// tests afterwards.
void ClearResults(AIModuleCallState& st) {
    st.content.clear();
    st.contentNarrow.clear();
    st.finishReason.clear();
    st.toolCallsJson.clear();
    st.wordCount = 0;
    st.hasToolCalls = 0;
    st.promptTokens = st.completionTokens = st.totalTokens = -1;
}

// Reads choices[0] of a parsed chat answer into r.
void ReadChoice(int32_t doc, ChatReading& r) {
    const std::wstring finishPath = L"choices[0].finish_reason";
    const int32_t finishType = W_JSON_GetTypeByPath(doc, finishPath);
    // Type 0 means there is nothing at the path and leaves the reason empty; a value that is not a
    // string becomes "unknown".
    if (finishType == kJsonTypeString) {
        r.finishReason = W_JSON_GetStringByPath(doc, finishPath);
    } else if (finishType != 0) {
        r.finishReason = L"unknown";
    }
    const std::wstring toolPath = L"choices[0].message.tool_calls";
    const int32_t toolType = W_JSON_GetTypeByPath(doc, toolPath);
    // Tool calls win over text: when they are present, the message content is not read and a fixed
    // marker takes its place, with a word count of 0.
    if (toolType != 0 && toolType != kJsonTypeNull) {
        bool ok = false;
        r.toolCalls = INT_AIU_NodeText(doc, toolPath, ok);
        if (!ok) {
            r.toolCalls.clear();
            INT_AIU_Log(kAnalyzeChat, "Failed to serialize tool_calls node. " + INT_AIU_JsonError(), kAiuErrFields);
            return;  // the usage is not read
        }
        r.hasToolCalls = 1;
        r.content = L"[Tool Call Requested]";
        r.words = 0;
        r.success = true;
    } else {
        const std::wstring contentPath = L"choices[0].message.content";
        const int32_t node = W_JSON_FindNodeByPath(doc, contentPath);
        // Taken right after the lookup, before another JSON call can replace it; it tells a
        // missing field from a lookup that failed.
        const int32_t err = W_JSON_GetLastError();
        if (node == 0 && err != 0 && err != kJsonErrNotFound) {
            INT_AIU_Log(kAnalyzeChat, "Error accessing message content. " + INT_AIU_JsonError(), kAiuErrFields);
        } else if (node == 0) {
            INT_AIU_Log(kAnalyzeChat, "No 'content' field found in message.", kAiuErrFields);
        } else {
            const int32_t type = W_JSON_GetTypeByPath(doc, contentPath);
            // A null content is a valid empty answer, so it counts as success with no text and no
            // words.
            if (type == kJsonTypeNull) {
                r.success = true;
            } else if (type == kJsonTypeString) {
                // The parser has already undone the string's escapes; undoing them again would turn a literal
                // backslash sequence the model wrote ("C:\new") into a control character.
                r.content = W_JSON_GetStringByPath(doc, contentPath);
                r.words = aitext::WordCount(r.content);
                r.success = true;
            } else {
                INT_AIU_Log(kAnalyzeChat, "'content' field has unexpected type (" + aitext::NumB(type) + ").",
                            kAiuErrFields);
            }
        }
    }
    r.prompt = INT_AIU_ReadCount(doc, L"usage.prompt_tokens");
    r.completion = INT_AIU_ReadCount(doc, L"usage.completion_tokens");
    r.total = INT_AIU_ReadCount(doc, L"usage.total_tokens");
    // Callers judge by the error code, so a failed reading must not leave it at 0.
    if (!r.success && AIU_GetLastErrorCode() == 0) {
        INT_AIU_Log(kAnalyzeChat, "Analysis failed for unknown reason after token extraction.", kAiuErrFields);
    }
}

// Posts a chat body; the decoded body of a 2xx answer, else empty with 104 (statusText + status) logged.
// reportDecode: a non-empty body that decodes to nothing logs 105.
std::wstring PostChat(const char* function,
                      const std::string& body,
                      int32_t flags,
                      const std::string& statusText,
                      const std::string& decodeType,
                      bool reportDecode) {
    std::string raw;
    const int32_t status = INT_AIU_Send("POST", AIU_GetChatEndpoint(), body, flags, raw);
    if (status < 200 || status > 299) {
        // An error already reported during the send is kept instead of being replaced by the bare
        // status.
        if (AIU_GetLastErrorCode() == 0) {
            INT_AIU_Log(function, statusText + aitext::NumB(status), kAiuErrHttp);
        }
        return std::wstring();
    }
    if (INT_AIU_AnswerTooLarge(raw, function)) {
        return std::wstring();
    }
    std::wstring text = HTP_DecodeBody(raw, decodeType);
    // An empty raw body is not a decoding failure, so it is left to the analysis, which reports
    // empty input.
    if (text.empty() && !raw.empty() && reportDecode && AIU_GetLastErrorCode() == 0) {
        INT_AIU_Log(function, "Failed to decode API response.", kAiuErrDecode);
    }
    return text;
}

}  // namespace

bool INT_AIU_BuildMessagesArray(int32_t doc, const AIU_TextList& messages) {
    AIBodyWriter w(doc);
    w.Array(L"messages");
    bool ok = w.ok();
    // i walks the entries and j the messages. They drift apart because an image message takes
    // three entries: after one image message i is 3 and j is 1.
    size_t i = 0;
    int32_t j = 0;
    while (ok && i < messages.size()) {
        const std::string& e = messages[i];
        const std::wstring m = L"messages[" + std::to_wstring(j) + L"]";
        const size_t left = messages.size() - i;
        // This test comes first because such an entry also has a "*" and would otherwise pass as a
        // plain tool message. For "tool*call_1*[image]", a URL and "user*Look here", the id is
        // call_1 and the text "Look here".
        if (e.find("*[image]") != std::string::npos) {
            // Both image forms read two entries past the current one, so a cut-off group fails the
            // whole list.
            if (left < 3) {
                ok = false;
                break;
            }
            w.Str(m + L".role", "tool");
            w.Str(m + L".tool_call_id", Field(e, 1));
            // The URL comes before the text here; the user_vision form below has them the other
            // way round.
            TextAndImage(w, m, Field(messages[i + 2], 1), messages[i + 1]);
            i += 3;
        } else if (plain::Lower(plain::Trim(e)) == "user_vision") {
            if (left < 3) {
                ok = false;
                break;
            }
            w.Str(m + L".role", "user");
            TextAndImage(w, m, messages[i + 1], messages[i + 2]);
            i += 3;
        } else {
            const size_t star = e.find('*');
            if (star == std::string::npos) {
                ok = false;
                break;
            }
            const std::string role = plain::Lower(plain::Trim(e.substr(0, star)));
            // Later stars stay in the content. A tool entry is then split again: "tool*call_1*42"
            // gives the id call_1 and the content 42.
            std::string content = e.substr(star + 1);
            if (role == "tool") {
                w.Str(m + L".tool_call_id", Field(content, 0));
                content = Field(content, 1);
            }
            w.Str(m + L".role", role);
            w.Str(m + L".content", content);
            i += 1;
        }
        ok = w.ok();
        ++j;
    }
    // The breaks above log nothing themselves, so they are reported here; an error that is already
    // set is kept.
    if (!ok && AIU_GetLastErrorCode() == 0) {
        INT_AIU_Log(kBuildMessages, "Failed to build messages array.", kAiuErrBuild);
    }
    return ok;
}

std::string AIU_CreateOpenAIChatJSONPayload(const AIU_TextList& messages, const AIU_TextList& tools) {
    // The build starts from a clean error state, so a code found afterwards comes from this build;
    // an earlier error is lost.
    INT_AIU_ResetCallState(0);
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return std::string();
    }
    std::string body;
    if (INT_AIU_BuildMessagesArray(doc.get(), messages)) {
        AIBodyWriter w(doc.get());
        // An empty first entry switches tools off, even when later entries are filled.
        if (!tools.empty() && !tools[0].empty()) {
            w.Array(L"tools");
            for (size_t i = 0; i < tools.size(); ++i) {
                const size_t star = tools[i].find('*');
                if (star == std::string::npos || star == 0) {
                    continue;  // no tool at this position
                }
                const std::wstring t = L"tools[" + std::to_wstring(i) + L"]";
                // Tools are declared without parameters. "get_time*Tells the time" gives the name
                // get_time and the description "Tells the time".
                w.Object(t + L".function.parameters");
                w.Str(t + L".type", "function");
                w.Str(t + L".function.name", tools[i].substr(0, star));
                w.Str(t + L".function.description", Field(tools[i], 1));
            }
        }
        WriteChatOptions(w, true);
        body = Serialise(doc.get(), w.ok());
    }
    return body;
}

std::string AIU_CreateAdvancedJSONPayload(const AIU_TextList& messages, const AIU_TextList& tools) {
    std::string body = AIU_CreateOpenAIChatJSONPayload(messages, tools);
    // The plain builder can return an empty body without a report, for instance when serialising
    // fails; this variant makes sure of an error code.
    if (body.empty() && AIU_GetLastErrorCode() == 0) {
        INT_AIU_Log("AIU_CreateAdvancedJSONPayload", "Failed to build JSON payload.", kAiuErrBuild);
    }
    return body;
}

std::string AIU_CreateOpenAIChatJSONPayloadNoTools(const AIU_TextList& messages) {
    return AIU_CreateOpenAIChatJSONPayload(messages, AIU_TextList());
}

std::string AIU_CreateOpenAIVisionJSONPayload(const std::wstring& prompt,
                                              const std::string& imageBase64,
                                              const std::string& imageMime) {
    INT_AIU_ResetCallState(0);
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return std::string();
    }
    std::string body;
    if (INT_AIU_BuildMessagesArray(doc.get(), PromptMessages(prompt, imageBase64, imageMime))) {
        AIBodyWriter w(doc.get());
        // Only model, max_tokens and stream are added. AIU_CallOpenAIChat sends its images through
        // the full chat builder, so changes here do not affect it.
        WriteChatOptions(w, false);
        body = Serialise(doc.get(), w.ok());
    }
    return body;
}

void AIU_CallOpenAIChat(const std::wstring& prompt,
                        int32_t requestFlags,
                        std::wstring& answer,
                        const std::string& imageBase64,
                        const std::string& imageMime) {
    answer.clear();
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    if (!AIU_IsServiceEnabled("chat")) {
        INT_AIU_Log(kCallChat, "OpenAI chat service is disabled by settings.", kAiuErrInput);
        return;
    }
    if (AIU_GetAPI_Key().empty()) {
        INT_AIU_Log(kCallChat, "API key not set.", kAiuErrNoKey);
        return;
    }
    const std::string body =
        AIU_CreateOpenAIChatJSONPayload(PromptMessages(prompt, imageBase64, imageMime), AIU_TextList());
    if (AIU_GetLastErrorCode() != 0) {
        return;
    }
    // Any requestFlags but 0 turns on the one debug flag; the number itself is not passed on. A
    // body that cannot be decoded comes back empty without a report from here.
    answer = PostChat(kCallChat, body, requestFlags != 0 ? kAiuDebugRequestFlag : 0,
                      "HTTP Request Failed with status: ", kAiuJsonContentType, false);
}

void AnalyzeOpenAIChatResponse(const std::wstring& answer, int32_t clipboardMode) {
    AIModuleCallState& st = INT_AIU_State();
    ClearResults(st);
    ChatReading r;
    const std::wstring trimmed = plain::TrimWhite(answer);
    if (trimmed.empty()) {
        INT_AIU_Log(kAnalyzeChat, "Input JSON string for analysis is empty.", kAiuErrInput);
    } else if (trimmed[0] != L'{') {
        INT_AIU_Log(kAnalyzeChat, "Input for analysis does not start with '{'.", kAiuErrJson);
    } else {
        const JsonDoc doc(W_JSON_ParseString(answer));
        if (!doc) {
            INT_AIU_Log(kAnalyzeChat, "Failed to parse JSON. " + INT_AIU_JsonError(), kAiuErrJson);
        } else {
            std::wstring message = W_JSON_GetStringByPath(doc.get(), L"error.message");
            if (message.empty()) {
                // Two shapes are accepted: an object with a message, or a plain string, so
                // {"error":"busy"} yields busy.
                message = W_JSON_GetStringByPath(doc.get(), L"error");
            }
            if (!message.empty()) {
                INT_AIU_Log(kAnalyzeChat, "API error response: " + plain::Utf8Replacing(message), kAiuErrService);
                // This text is stored as the content although r.success stays false; the service
                // error code lets it past the return below.
                r.content = L"\"Error: " + message + L"\"";
            } else if (W_JSON_ArrayGetLength(doc.get(), L"choices") <= 0) {
                INT_AIU_Log(kAnalyzeChat, "No 'choices' array found or empty.", kAiuErrFields);
            } else {
                ReadChoice(doc.get(), r);
            }
        }
    }
    // This goes by the last error code, which is not reset on entry, so call this function with no
    // service error left over from before.
    const bool apiError = AIU_GetLastErrorCode() == kAiuErrService;
    if (!r.success && !apiError) {
        return;  // the result fields stay cleared
    }
    st.content = r.content;
    st.contentNarrow = plain::WideToAnsi(r.content);
    st.toolCallsJson = r.toolCalls;
    st.wordCount = r.words;
    st.finishReason = r.finishReason;
    st.promptTokens = r.prompt;
    st.completionTokens = r.completion;
    st.totalTokens = r.total;
    st.hasToolCalls = r.hasToolCalls;
    // A service error text is stored but never copied to the clipboard.
    if (INT_AIU_ClipboardWanted(clipboardMode) && !r.content.empty() && !apiError) {
        INT_AIU_CopyToClipboard(r.content, kAnalyzeChat, "Content too large for clipboard.");
    }
    // A good reading has to end with code 0, because the one-call operations return the content
    // only then; a leftover code, such as one the clipboard copy may have set, is dropped.
    if (r.success && AIU_GetLastErrorCode() != 0) {
        INT_AIU_ResetCallState(0);
    }
}

std::wstring AIU_ChatCompletion(const std::wstring& prompt,
                                const std::string& imageBase64,
                                const std::string& imageMime) {
    INT_AIU_ResetCallState(0);
    std::wstring answer;
    AIU_CallOpenAIChat(prompt, 0, answer, imageBase64, imageMime);
    if (AIU_GetLastErrorCode() == 0) {
        AnalyzeOpenAIChatResponse(answer, -1);
    }
    // After a service error the content field holds the error text, but the caller gets an empty
    // result.
    return AIU_GetLastErrorCode() == 0 ? AIU_GetLastContent() : std::wstring();
}

std::wstring AIU_ChatCompletion_WithHistory(const AIU_TextList& messages) {
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    const std::string body = AIU_CreateOpenAIChatJSONPayload(messages, AIU_TextList());
    if (AIU_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    // The debug flag follows the HTTP module's trace setting here, since there is no flags
    // parameter.
    const int32_t flags = HTP_GetDebugTrace() != 0 ? kAiuDebugRequestFlag : 0;
    const std::wstring answer = PostChat(kWithHistory, body, flags, "HTTP Request Failed. Status: ", "", true);
    if (AIU_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    AnalyzeOpenAIChatResponse(answer, -1);
    return AIU_GetLastErrorCode() == 0 ? AIU_GetLastContent() : std::wstring();
}
