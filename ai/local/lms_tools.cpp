// The LM Studio client's tool-call loop and vision chat.
//
// The loop runs on the caller's thread and keeps its history only in the messages text it passes from round to
// round; tool calls run synchronously through the dispatcher with whatever locks that takes. No lock of the client
// is held while a tool runs.
#include "ai/local/lms_tools.h"

#include <windows.h>

#include "ai/local/lms_chat.h"
#include "ai/local/lms_instances.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "script/assistant.h"
#include "tools/computer_use/cu_image.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/registry.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tools_list.h"
#include "json/json_doc.h"

namespace {

constexpr char kEmptySchema[] = "{\"type\":\"object\",\"properties\":{}}";
constexpr char kDefaultVisionPrompt[] = "Analyze the provided image.";

std::string Quote(const std::string& text) {
    return "\"" + W_JSON_EscapeStringUtf8(text) + "\"";
}

// Compact text of the object or array at the path; "" when there is none.
std::string NodeText(int32_t doc, const std::string& path) {
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    return type == 1 || type == 2 ? INT_LMS_ToUtf8(W_JSON_GetObjectAsString(doc, INT_LMS_ToWide(path))) : std::string();
}

// The next round's history: the messages so far, the assistant message with its valid calls, one tool message per
// valid call with the tool's result. "" when the history cannot be kept.
std::string ExtendHistory(const std::string& messages,
                          const std::string& content,
                          const std::vector<std::string>& calls) {
    JsonDoc doc(W_JSON_ParseStringUtf8(messages));
    if (doc && W_JSON_GetTypeByPath(doc.get(), L"") != 2) {
        doc.reset();
    }
    if (!doc) {
        doc.reset(W_JSON_ParseString(L"[]"));
    }
    if (!doc) {
        return std::string();
    }
    std::string assistant = "{\"role\":\"assistant\",";
    if (!content.empty()) {
        assistant += "\"content\":" + Quote(content) + ",";
    }
    std::string toolCalls;
    std::vector<std::string> toolMessages;
    for (const std::string& entry : calls) {
        std::string id, name, arguments;
        if (!INT_LMS_SplitToolCallEntry(entry, id, name, arguments)) {
            continue;
        }
        toolCalls += (toolCalls.empty() ? "" : ",") + std::string("{\"id\":") + Quote(id) +
                     ",\"type\":\"function\",\"function\":{\"name\":" + Quote(name) +
                     ",\"arguments\":" + Quote(arguments) + "}}";
        std::string result = INT_LMS_ExecuteToolCall(name, arguments);
        result = result.empty() ? "{}" : result;
        toolMessages.push_back("{\"role\":\"tool\",\"tool_call_id\":" + Quote(id) + ",\"name\":" + Quote(name) +
                               ",\"content\":" + Quote(result) + "}");
    }
    assistant += "\"tool_calls\":[" + toolCalls + "]}";
    bool ok = W_JSON_ArrayAppendRaw(doc.get(), L"", INT_LMS_ToWide(assistant)) == 0;
    for (size_t i = 0; ok && i < toolMessages.size(); ++i) {
        ok = W_JSON_ArrayAppendRaw(doc.get(), L"", INT_LMS_ToWide(toolMessages[i])) == 0;
    }
    const std::string text = ok ? INT_LMS_ToUtf8(W_JSON_ToString(doc.get(), 0, 0)) : std::string();
    return text;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(INT_LMS_ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// --- one request with tools

std::string LMS_ChatWithTools(const std::string& selection,
                              const std::string& messagesJson,
                              float temperature,
                              int32_t maxTokens,
                              const std::string& toolsJson) {
    INT_LMS_EnsureInit();
    std::string primary;
    std::string fallback;
    LMS_ResolveModelSelection(selection, 0, primary, fallback);
    if (primary.empty()) {
        INT_LMS_SetError(kLmsErrNoModel, "No currently loaded model available.");
        return std::string();
    }
    const std::string request = INT_LMS_BuildChatRequest(primary, messagesJson, temperature, maxTokens, toolsJson);
    if (request.empty()) {
        INT_LMS_SetError(kLmsErrBuildParse, "Failed to create request JSON.");
        return std::string();
    }
    int32_t status = 0;
    std::string answer;
    if (!INT_LMS_PostChatCompletion(request, status, answer)) {
        INT_LMS_SetError(kLmsErrRequest, "HTTP Error " + plain::NumB(status) + ": " + HTP_GetLastErrorText());
        return std::string();
    }
    INT_LMS_ClearError();
    return answer;
}

// --- the loop

int32_t INT_LMS_ReadToolCalls(const std::string& answer, std::vector<std::string>& entries, std::string& content) {
    entries.clear();
    content.clear();
    const JsonDoc doc(plain::Trim(answer).empty() ? 0 : W_JSON_ParseStringUtf8(answer));
    if (!doc) {
        return -1;
    }
    content = INT_LMS_ReadAssistantContent(doc.get());
    const std::wstring callsPath = L"choices[0].message.tool_calls";
    const int32_t n = W_JSON_GetTypeByPath(doc.get(), callsPath) == 2 ? W_JSON_ArrayGetLength(doc.get(), callsPath) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string call = "choices[0].message.tool_calls[" + std::to_string(i) + "]";
        std::string arguments;
        if (W_JSON_GetTypeByPathUtf8(doc.get(), call + ".function.arguments") == 3) {
            arguments = W_JSON_GetStringByPathUtf8(doc.get(), call + ".function.arguments");
        } else {
            arguments = NodeText(doc.get(), call + ".function.arguments");
            arguments = arguments.empty() ? "{}" : arguments;
        }
        entries.push_back(W_JSON_GetStringByPathUtf8(doc.get(), call + ".id") + "|" +
                          W_JSON_GetStringByPathUtf8(doc.get(), call + ".function.name") + "|" + arguments);
    }
    return n > 0 ? n : 0;
}

bool INT_LMS_SplitToolCallEntry(const std::string& entry, std::string& id, std::string& name, std::string& arguments) {
    id.clear();
    name.clear();
    arguments.clear();
    const size_t first = entry.find('|');
    const size_t second = first == std::string::npos ? std::string::npos : entry.find('|', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    id = plain::Trim(entry.substr(0, first));
    name = plain::Trim(entry.substr(first + 1, second - first - 1));
    arguments = plain::Trim(entry.substr(second + 1));
    arguments = arguments.empty() ? "{}" : arguments;
    return !name.empty();
}

std::string INT_LMS_ExecuteToolCall(const std::string& toolName, const std::string& argumentsJson) {
    const std::string name = plain::Trim(toolName);
    if (name.empty()) {
        return "Tool call failed: missing function name.";
    }
    const JsonDoc doc(W_JSON_ParseString(L"{\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{}}"));
    if (!doc) {
        return "Tool call failed: could not create request document.";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "params.name", name);
    const std::string arguments = plain::Trim(argumentsJson).empty() ? "{}" : argumentsJson;
    const JsonDoc parsed(W_JSON_ParseStringUtf8(arguments));
    const bool isObject = parsed && W_JSON_GetTypeByPath(parsed.get(), L"") == 1;
    W_JSON_SetRawJsonByPath(doc.get(), L"params.arguments", isObject ? INT_LMS_ToWide(arguments) : L"{}");
    const JsonDoc response(DispatchToolsCall(doc.get()));
    if (!response) {
        return "Tool call failed: dispatcher returned empty payload.";
    }
    std::string result = W_JSON_GetStringByPathUtf8(response.get(), "content[0].text");
    if (result.empty()) {
        result = INT_LMS_ToUtf8(W_JSON_ToString(response.get(), 0, 0));
    }
    return result;
}

void INT_LMS_AppendToolFunction(int32_t toolsArrayDoc, int32_t toolDefinitionDoc) {
    if (toolsArrayDoc <= 0 || toolDefinitionDoc <= 0) {
        return;
    }
    const std::string name = W_JSON_GetStringByPathUtf8(toolDefinitionDoc, "name");
    if (plain::Trim(name).empty()) {
        return;
    }
    const std::string description = W_JSON_GetStringByPathUtf8(toolDefinitionDoc, "description");
    std::string schema = NodeText(toolDefinitionDoc, "parameters");
    schema = schema.empty() ? NodeText(toolDefinitionDoc, "inputSchema") : schema;
    const std::string head = "{\"type\":\"function\",\"function\":{\"name\":" + Quote(name) +
                             (description.empty() ? "" : ",\"description\":" + Quote(description)) + ",\"parameters\":";
    if (schema.empty() || W_JSON_ArrayAppendRaw(toolsArrayDoc, L"", INT_LMS_ToWide(head + schema + "}}")) != 0) {
        W_JSON_ArrayAppendRaw(toolsArrayDoc, L"", INT_LMS_ToWide(head + kEmptySchema + "}}"));
    }
}

std::string INT_LMS_BuildToolsJson() {
    const JsonDoc tools(W_JSON_ParseString(L"[]"));
    if (!tools) {
        return "[]";
    }
    const JsonDoc assistant(INT_BuildAssistantToolSchema());
    if (assistant) {
        INT_LMS_AppendToolFunction(tools.get(), assistant.get());
    }
    const int32_t count = MCP_ToolCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (!INT_IsToolListEligible(i)) {
            continue;
        }
        const JsonDoc entry(INT_NormalizeToolSchemaForList(g_mcp_AllTools[static_cast<size_t>(i)]));
        if (entry) {
            INT_LMS_AppendToolFunction(tools.get(), entry.get());
        }
    }
    const std::string text = INT_LMS_ToUtf8(W_JSON_ToString(tools.get(), 0, 0));
    return text.empty() ? "[]" : text;
}

std::string INT_LMS_RunToolLoop(const std::string& selection,
                                const std::string& messagesJson,
                                float temperature,
                                int32_t maxTokens,
                                int32_t maxRounds) {
    const int32_t rounds = maxRounds < 1 ? 6 : (maxRounds > 20 ? 20 : maxRounds);
    std::string messages = plain::Trim(messagesJson).empty() ? "[]" : messagesJson;
    std::string tools = INT_LMS_BuildToolsJson();
    tools = tools.empty() ? "[]" : tools;
    std::string lastSeen;
    for (int32_t round = 1; round <= rounds; ++round) {
        const std::string answer = LMS_ChatWithTools(selection, messages, temperature, maxTokens, tools);
        if (answer.empty()) {
            return std::string();
        }
        std::vector<std::string> calls;
        std::string content;
        const int32_t n = INT_LMS_ReadToolCalls(answer, calls, content);
        if (!content.empty()) {
            lastSeen = content;
        }
        if (n < 0) {
            const std::string text = INT_LMS_ExtractAssistantText(answer);
            if (!text.empty()) {
                return text;
            }
            INT_LMS_SetError(kLmsErrEmpty, "LM response could not be analyzed for tool calls.");
            return std::string();
        }
        if (n == 0) {
            return !content.empty() ? content : INT_LMS_ExtractAssistantText(answer);
        }
        messages = ExtendHistory(messages, content, calls);
        if (messages.empty()) {
            INT_LMS_SetError(kLmsErrBuildParse, "Failed to maintain message history for tool loop.");
            return std::string();
        }
    }
    if (!lastSeen.empty()) {
        INT_LMS_ClearError();
        return lastSeen;
    }
    INT_LMS_SetError(kLmsErrMaxRounds, "Tool-call loop reached max rounds (" + std::to_string(rounds) + ").");
    return std::string();
}

std::string LMS_ChatToolLoop(const std::string& selection,
                             const std::string& systemText,
                             const std::string& userText,
                             float temperature,
                             int32_t maxTokens,
                             int32_t maxRounds) {
    const int32_t rounds = maxRounds <= 0 ? 6 : (maxRounds > 20 ? 20 : maxRounds);
    return INT_LMS_RunToolLoop(selection, INT_LMS_SystemUserMessages(systemText, userText), temperature, maxTokens,
                               rounds);
}

// --- vision

std::string INT_LMS_VisionChatBase64(const std::string& selection,
                                     const std::string& prompt,
                                     const std::string& imageBase64,
                                     const std::string& mimeType,
                                     float temperature,
                                     int32_t maxTokens) {
    if (plain::Trim(imageBase64).empty()) {
        INT_LMS_SetError(kLmsErrEmpty, "Vision call failed: imageBase64 is empty.");
        return std::string();
    }
    std::string mime = plain::Lower(plain::Trim(mimeType));
    mime = mime.empty() ? "image/png" : mime;
    const std::string text = plain::Trim(prompt).empty() ? kDefaultVisionPrompt : prompt;
    const std::string messages =
        "[{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":" + Quote(text) +
        "},{\"type\":\"image_url\",\"image_url\":{\"url\":" + Quote("data:" + mime + ";base64," + imageBase64) +
        "}}]}]";
    return INT_LMS_ChatOnce(selection, messages, temperature, maxTokens);
}

int64_t INT_LMS_FileSize(const std::string& path) {
    const std::string p = plain::Trim(path);
    if (p.empty()) {
        return 0;
    }
    HANDLE file = CreateFileW(INT_LMS_ToWide(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    LARGE_INTEGER size;
    const BOOL ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return ok ? size.QuadPart : 0;
}

bool INT_LMS_PrepareVisionFile(const std::string& imageFilePath,
                               std::string& base64,
                               std::string& mimeType,
                               std::string& tempPng) {
    base64.clear();
    mimeType.clear();
    tempPng.clear();
    const std::string path = plain::Trim(imageFilePath);
    if (path.empty()) {
        INT_LMS_SetError(kLmsErrEmpty, "Vision call failed: imageFilePath is empty.");
        return false;
    }
    if (!FileExists(path)) {
        INT_LMS_SetError(kLmsErrEmpty, "Vision call failed: image file not found: " + path);
        return false;
    }
    const std::string extension = plain::LowerExtension(path);
    std::string file = path;
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
        if (CU_ConvertImageToTempPng(path, tempPng) == 0 || tempPng.empty()) {
            tempPng.clear();
            INT_LMS_SetError(kLmsErrEmpty, "Vision call failed: image format '" + extension +
                                               "' is not directly supported. " +
                                               "Auto-conversion to PNG failed for: " + path);
            return false;
        }
        file = tempPng;
    }
    const int64_t size = INT_LMS_FileSize(file);
    if (size <= 0) {
        INT_LMS_SetError(kLmsErrEmpty, "Vision call failed: could not read image file size: " + file);
        return false;
    }
    if (size > kLmsMaxVisionFileBytes) {
        INT_LMS_SetError(kLmsErrEmpty, "Vision call refused: file is too large (" + std::to_string(size) + " bytes). " +
                                           "Capture a smaller image (e.g. DADover::Screenshot with resize_fit).");
        return false;
    }
    mimeType = HTP_GetMimeType(file);
    mimeType = mimeType.empty() ? "image/png" : mimeType;
    base64 = HTP_FileToBase64Encode(file);
    if (base64.empty()) {
        INT_LMS_SetError(kLmsErrEmpty,
                         "Vision call failed: could not Base64-encode file '" + file + "'. " + HTP_GetLastErrorText());
        return false;
    }
    return true;
}

void INT_LMS_DeleteTempPng(const std::string& tempPng) {
    if (!tempPng.empty()) {
        DeleteFileW(INT_LMS_ToWide(tempPng).c_str());
    }
}

std::string LMS_VisionChatFromFile(const std::string& selection,
                                   const std::string& prompt,
                                   const std::string& imageFilePath,
                                   float temperature,
                                   int32_t maxTokens) {
    std::string base64;
    std::string mime;
    std::string tempPng;
    std::string reply;
    if (INT_LMS_PrepareVisionFile(imageFilePath, base64, mime, tempPng)) {
        reply = INT_LMS_VisionChatBase64(selection, prompt, base64, mime, temperature, maxTokens);
    }
    INT_LMS_DeleteTempPng(tempPng);
    return reply;
}
