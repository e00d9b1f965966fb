// The console tool-call mode (see console_toolcall.h). Runs once on the main thread between the registry's
// set-up and the server's stop; keeps no state.
//
// Texts: the command-line record holds system-code-page texts (the research request builder's arguments are
// UTF-8); the arguments go into the request as UTF-8, and the result text, printed and written to the output
// file, is the UTF-8 JSON text of the tool's answer.
#include "core/plain_text.h"
#include "shell/console_toolcall.h"

#include <windows.h>

#include <cctype>
#include <string>
#include <utility>

#include "config/atomic_file.h"
#include "config/config_loader.h"
#include "core/base_msg.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "core/log.h"
#include "shell/cmdline.h"
#include "shell/console_reply.h"
#include "tools/registry/dispatch.h"
#include "json/json_doc.h"

namespace {

constexpr int32_t kDefaultBrokerPort = 5555;

using plain::Lower;
using plain::Trim;

std::wstring FromCodePage(UINT codePage, const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
    }
    return result;
}

bool IsValidUtf8(const std::string& text) {
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// The arguments as UTF-8. An arguments file may have been written in the system code page; read as UTF-8 its
// accented letters would be broken bytes, so a text that is not valid UTF-8 is converted from the code page.
std::string ArgumentsAsUtf8(const std::string& text) {
    if (IsValidUtf8(text)) {
        return text;
    }
    return W_JSON_WStringToUtf8(FromCodePage(CP_ACP, text));
}

std::wstring PathOf(const std::string& path) {
    return plain::Wide(Trim(path));
}

bool IsStillRunning(const std::string& status) {
    return status == "processing" || status == "pending" || status == "running";
}

HTP_HeaderEntry Header(const wchar_t* name, const wchar_t* value) {
    HTP_HeaderEntry entry{};
    wcsncpy(entry.name, name, kHtpHeaderNameUnits - 1);
    wcsncpy(entry.value, value, kHtpHeaderValueUnits - 1);
    return entry;
}

std::string BrokerUrl() {
    int32_t port = MCP_ServerPort.load();
    if (port < 1) {
        port = kDefaultBrokerPort;
    }
    return "http://127.0.0.1:" + std::to_string(port) + "/mcp";
}

// Runs the request in this process, which frees it; empty when the dispatcher produced no document.
std::string DispatchInProcess(JsonDoc request) {
    const JsonDoc answer(DispatchToolsCall(request.get()));
    if (!answer) {
        return std::string();
    }
    return std::string(W_JSON_ToUtf8View(answer.get(), 0, 0));
}

// The arguments as compact JSON; "{}" when they are not JSON.
std::string CompactArguments(const std::string& argumentsJson) {
    const JsonDoc parsed(W_JSON_ParseString(W_JSON_Utf8ToWString(ArgumentsAsUtf8(Trim(argumentsJson)))));
    return parsed ? std::string(W_JSON_ToUtf8View(parsed.get(), 0, 0)) : std::string("{}");
}

}  // namespace

// True when the result is a tool error payload ({"error_code", "error_message"}), bare or as the JSON text of its
// first content item: the shape in which dispatchers report an unknown or refused tool, without a status word.
bool INT_ConsoleIsErrorPayload(const std::string& result) {
    const JsonDoc doc(W_JSON_ParseString(W_JSON_Utf8ToWString(result)));
    if (!doc) {
        return false;
    }
    bool found = W_JSON_GetTypeByPath(doc.get(), L"error_code") == kJsonTypeString &&
                 !W_JSON_GetStringByPath(doc.get(), L"error_code").empty();
    if (!found && W_JSON_GetTypeByPath(doc.get(), L"content[0].text") == kJsonTypeString) {
        const JsonDoc inner(W_JSON_ParseString(W_JSON_GetStringByPath(doc.get(), L"content[0].text")));
        found = inner && W_JSON_GetTypeByPath(inner.get(), L"error_code") == kJsonTypeString &&
                !W_JSON_GetStringByPath(inner.get(), L"error_code").empty();
    }
    return found;
}

// Exit code from the result's status word; an earlier code (3) is kept.
int32_t INT_ConsoleExitCodeForStatus(const std::string& resultStatus, int32_t exitCode) {
    const std::string s = Lower(Trim(resultStatus));
    if (exitCode != 0) {
        return exitCode;
    }
    if (s == "action_required" || s == "requires_input" || s == "needs_input" || s == "awaiting_input") {
        return kToolCallNeedsInput;
    }
    if (INT_ConsoleReply_IsFailureStatus(s) != 0) {
        return kToolCallFailed;
    }
    return exitCode;  // success words, running tasks and unknown or empty statuses need no action
}

int32_t INT_IsIqToolName(const std::string& toolName) {
    std::string name = Trim(toolName);
    if (name.empty()) {
        return 0;
    }
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (name.find("::") == std::string::npos) {
        name = "IQTOOLS::" + name;
    }
    static const char* const kIqTools[] = {
        "IQTOOLS::BETTERPROMPT", "IQTOOLS::CHAINOFTHOUGHT", "IQTOOLS::SELFCRITIQUE", "IQTOOLS::MULTIVOTE",
        "IQTOOLS::VALIDATE",     "IQTOOLS::CROSSRESOLVE",   "IQTOOLS::ENSEMBLE",     "IQTOOLS::DEBATE",
        "IQTOOLS::ITERATE",      "IQTOOLS::TREEOFTHOUGHT",  "IQTOOLS::EXPERTPANEL",  "IQTOOLS::REDTEAM",
        "IQTOOLS::METAREASON",   "IQTOOLS::SOCRATIC",       "IQTOOLS::HYBRID",
    };
    for (const char* iq : kIqTools) {
        if (name == iq) {
            return 1;
        }
    }
    return 0;
}

std::string INT_ReadTextFile(const std::string& path) {
    const std::wstring wide = PathOf(path);
    if (wide.empty()) {
        return std::string();
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxToolArgsFileBytes) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
            read = 0;
        }
        bytes.resize(read);
    }
    CloseHandle(file);
    return bytes;
}

int32_t INT_WriteTextFile(const std::string& path, const std::string& text) {
    const std::wstring wide = PathOf(path);
    if (wide.empty()) {
        return 1;
    }
    // A temporary file beside the target takes its place only when it holds the whole text, so a write that
    // fails half-way (a full disk, a locked target) leaves the earlier file as it was and no partial result.
    return UTL_AtomicReplaceFile(wide, text, 1) != 0 ? 1 : 0;
}

int32_t INT_CallToolThroughBroker(const std::string& toolName,
                                  const std::string& argumentsJson,
                                  std::string& payload,
                                  std::string& error) {
    payload.clear();
    error.clear();
    if (Trim(toolName).empty()) {
        error = "Brokered call has empty tool name.";
        return 0;
    }
    // The envelope is written member by member to keep the JSON-RPC order; the arguments go through the JSON
    // library, so only a valid JSON value is inserted ("{}" otherwise).
    const std::string arguments = CompactArguments(argumentsJson);
    const std::string name = W_JSON_WStringToUtf8(W_JSON_EscapeString(plain::Wide(Trim(toolName)), false));
    // JSON travels as UTF-8: the server reads the body as UTF-8, so characters beyond ASCII arrive unchanged.
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"ToolCatalog.CallTool",)"
                             R"("arguments":{"tool_name":")" +
                             name + R"(","arguments":)" + arguments + "}}}";

    const std::string url = BrokerUrl();
    const HTP_HeaderArray headers{Header(L"Content-Type", L"application/json")};
    std::string response;
    int32_t status = HTP_RequestWithCache("POST", url, body.data(), body.size(), 0, -1, headers, response);
    const bool answered = status >= 200 && status < 300;
    if (!answered) {
        // The client gives 0 for any answer outside 2xx and keeps the real status on the thread.
        const int32_t kept = HTP_GetLastStatusCode();
        status = status == 0 && kept > 0 ? kept : status;
        error = "Async IQ tool broker unavailable on " + url + " (HTTP " + std::to_string(status) + ").";
        std::string reason = HTP_GetLastErrorText();
        reason.erase(reason.find_last_not_of(" \r\n") + 1);
        reason = Trim(reason);
        if (status == 0 && !reason.empty()) {
            error += " " + reason;
        }
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseString(W_JSON_Utf8ToWString(response)));
    if (doc) {
        std::string message;
        for (const wchar_t* path : {L"error.message", L"error", L"result.error"}) {
            if (W_JSON_GetTypeByPath(doc.get(), path) == kJsonTypeString) {
                message = W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc.get(), path));
                if (!message.empty()) {
                    break;
                }
            }
        }
        if (!Trim(message).empty()) {
            error = "Broker RPC error: " + message;
            return 0;
        }
        for (const wchar_t* path : {L"result.content[0].text", L"result.result.content[0].text"}) {
            if (W_JSON_GetTypeByPath(doc.get(), path) == kJsonTypeString) {
                payload = W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc.get(), path));
                if (!payload.empty()) {
                    break;
                }
            }
        }
    }
    if (Trim(payload).empty()) {
        payload = INT_ConsoleReply_AnswerText(response);
    }
    if (Trim(payload).empty()) {
        payload.clear();
        error = "Broker returned empty tool payload.";
        return 0;
    }
    return 1;
}

int32_t INT_RunConsoleToolCall() {
    const CmdLineOptions& o = INT_CmdLine_Record();
    const std::string toolName = Trim(o.ToolName);
    std::string arguments = Trim(o.ToolArgsJson);
    const std::string argumentsFile = Trim(o.ToolArgsFile);
    if (arguments.empty() && !argumentsFile.empty()) {
        arguments = Trim(INT_ReadTextFile(argumentsFile));
        if (arguments.empty()) {
            plain::Log(kLogError, "TOOLCALL could not read tool args file: " + argumentsFile);
            return kToolCallFailed;
        }
    }
    if (arguments.empty()) {
        arguments = "{}";
    }
    if (toolName.empty()) {
        MCP_Log(kLogError, "TOOLCALL requires /TOOL:Category::Name");
        return kToolCallFailed;
    }
    arguments = ArgumentsAsUtf8(arguments);
    if (!JsonDoc(W_JSON_ParseString(W_JSON_Utf8ToWString(arguments)))) {
        MCP_Log(kLogError, "TOOLCALL arguments are not valid JSON: " + arguments.substr(0, kArgsQuoteChars));
        return kToolCallFailed;
    }
    JsonDoc request(W_JSON_ParseString(L"{}"));
    if (!request) {
        MCP_Log(kLogError, "TOOLCALL failed to allocate request JSON.");
        return kToolCallFailed;
    }
    W_JSON_SetStringByPath(request.get(), L"params.name", plain::Wide(toolName));
    W_JSON_SetRawJsonByPath(request.get(), L"params.arguments", W_JSON_Utf8ToWString(arguments));
    plain::Log(kLogInfo, "TOOLCALL request tool=" + toolName);
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, "TOOLCALL args json=" + arguments);
    }

    std::string result;
    if (o.WaitResult != 0 || INT_IsIqToolName(toolName) == 0) {
        result = DispatchInProcess(std::move(request));
    } else {
        request.reset();  // the broker builds its own request
        std::string payload;
        std::string error;
        if (INT_CallToolThroughBroker(toolName, arguments, payload, error) != 0) {
            result = payload;
        } else {
            result = "{\"status\":\"failed\",\"error_code\":\"BROKER_UNAVAILABLE\",\"error\":\"" +
                     INT_ConsoleReply_EscapeControlChars(error) + "\"}";
        }
    }
    if (Trim(result).empty()) {
        result = "{\"status\":\"failed\",\"error\":\"Empty TOOLCALL result\"}";
    }

    std::string answer = INT_ConsoleReply_AnswerText(result);
    std::string taskId;
    std::string taskStatus;
    if (INT_ConsoleReply_ParseTask(result, taskId, taskStatus) == 0 && !Trim(answer).empty()) {
        INT_ConsoleReply_ParseTask(answer, taskId, taskStatus);
    }
    taskStatus = Lower(Trim(taskStatus));

    if (o.WaitResult != 0) {
        if (!Trim(taskId).empty() && IsStillRunning(taskStatus)) {
            MCP_Log(kLogInfo, "TOOLCALL waiting for final IQ result: task_id=" + taskId +
                                  ", max=" + std::to_string(o.WaitMaxSeconds) + " sec");
            const std::string final = INT_ConsoleReply_WaitForTask(taskId, o.WaitMaxSeconds);
            if (!Trim(final).empty()) {
                result = final;
                answer = INT_ConsoleReply_AnswerText(result);
                if (INT_ConsoleReply_ParseTask(result, taskId, taskStatus) == 0 && !Trim(answer).empty()) {
                    INT_ConsoleReply_ParseTask(answer, taskId, taskStatus);
                }
            }
        }
        if (!Trim(taskId).empty()) {
            taskStatus = Lower(Trim(taskStatus));
            if (IsStillRunning(taskStatus)) {
                result = "{\"status\":\"timeout\",\"task_id\":\"" + INT_ConsoleReply_EscapeControlChars(taskId) +
                         "\",\"message\":\"TOOLCALL wait_timeout exceeded before terminal IQ result.\"}";
                taskStatus = "timeout";
            }
        } else if (IsStillRunning(Lower(Trim(INT_ConsoleReply_Status(result))))) {
            result = "{\"status\":\"timeout\",\"message\":\"TOOLCALL wait_timeout exceeded before terminal result.\"}";
        }
    }

    std::string resultStatus = INT_ConsoleReply_Status(result);
    if (!taskStatus.empty()) {
        resultStatus = taskStatus;
    }
    // An error payload carries no status word; read as "unknown" it would end the run as a success.
    if ((resultStatus.empty() || resultStatus == "unknown") && INT_ConsoleIsErrorPayload(result)) {
        resultStatus = "failed";
    }
    MCP_Log(kLogInfo, "TOOLCALL result status=" + resultStatus);
    if (!Trim(answer).empty()) {
        MCP_Log(kLogInfo, "TOOLCALL result text=" + INT_ConsoleReply_Truncate(answer, kResultLogChars));
    }

    BAS_ConsoleDebugPrint(result, std::string());
    int32_t exitCode = kToolCallOk;
    if (!Trim(o.OutputFile).empty()) {
        const std::string path = Trim(o.OutputFile);
        if (INT_WriteTextFile(path, result) != 0) {
            plain::Log(kLogInfo, "TOOLCALL wrote output file: " + path);
        } else {
            plain::Log(kLogError, "TOOLCALL failed to write output file: " + path);
            exitCode = kToolCallOutputNotWritten;
        }
    }
    return INT_ConsoleExitCodeForStatus(resultStatus, exitCode);
}
