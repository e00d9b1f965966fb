#include "tools/registry/tool_confirm.h"

#include <winsock2.h>
#include <windows.h>

#include <atomic>

#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "server/listener.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "core/plain_text.h"
#include "tools/registry/tool_states.h"

using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

constexpr wchar_t kBoxTitle[] = L"MCP Security Confirmation";
constexpr int32_t kConfirmListKind = 1;  // MCP_GetToolPatternList: 0 enabled, 1 confirm, 2 disabled

std::atomic<ToolConfirmationFn> g_handler{&INT_AskToolConfirmationDefault};

// --- the box on the calling thread (no listener window, e.g. the console tool-call mode). The time limit is a
// thread timer whose procedure runs inside the box's modal loop and closes the box; thread_local because each
// thread has its own box and timer.
thread_local bool t_boxTimedOut = false;

BOOL CALLBACK CloseConfirmationBox(HWND window, LPARAM) {
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (std::wstring(title) == kBoxTitle) {
        EndDialog(window, IDCANCEL);
    }
    return TRUE;
}

VOID CALLBACK OnConfirmationTimeout(HWND, UINT, UINT_PTR timerId, DWORD) {
    KillTimer(nullptr, timerId);
    t_boxTimedOut = true;
    EnumThreadWindows(GetCurrentThreadId(), &CloseConfirmationBox, 0);
}

int32_t AskOnThisThread(const std::string& question, int32_t timeoutMs) {
    t_boxTimedOut = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(timeoutMs), &OnConfirmationTimeout);
    if (timer == 0) {
        return kToolConfirmUnavailable;
    }
    const int choice = MessageBoxW(nullptr, Wide(question).c_str(), kBoxTitle,
                                   MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND | MB_TOPMOST);
    KillTimer(nullptr, timer);
    if (t_boxTimedOut) {
        return kToolConfirmTimedOut;
    }
    if (choice == 0) {
        return kToolConfirmUnavailable;
    }
    return choice == IDYES ? kToolConfirmYes : kToolConfirmNo;
}

std::string Question(const std::string& canonical, const std::string& argsJson) {
    std::string args = argsJson.empty() ? "{}" : argsJson;
    if (args.size() > kToolConfirmArgsChars) {
        // Cut on a character boundary: never inside a UTF-8 sequence.
        size_t cut = kToolConfirmArgsChars;
        while (cut > 0 && (static_cast<unsigned char>(args[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        args = args.substr(0, cut) + "...";
    }
    return "An AI client asks to run the tool '" + canonical +
           "', which needs your confirmation.\r\n\r\nArguments: " + args + "\r\n\r\nAllow this tool call?";
}

}  // namespace

ToolConfirmationFn MCP_SetToolConfirmationHandler(ToolConfirmationFn fn) {
    return g_handler.exchange(fn != nullptr ? fn : &INT_AskToolConfirmationDefault);
}

int32_t INT_AskToolConfirmationDefault(const std::string& /*toolName*/,
                                       const std::string& question,
                                       int32_t timeoutMs) {
    if (timeoutMs <= 0) {
        timeoutMs = kToolConfirmTimeoutMs;
    }
    // A question that comes while the listener starts waits for its window: a box shown here meanwhile would end up
    // under that window, raised as it is shown, and the user's click on the box would go to the window.
    MCP_AwaitListenerStart();
    if (MCP_GetLogWindowHandle() != nullptr) {
        std::string answer;
        const int32_t r = MCP_RequestPermission(question, answer, timeoutMs);
        if (r == 0) {
            return kToolConfirmYes;
        }
        if (r == 1) {
            return kToolConfirmNo;
        }
        return answer.find("Timeout") != std::string::npos ? kToolConfirmTimedOut : kToolConfirmUnavailable;
    }
    return AskOnThisThread(question, timeoutMs);
}

bool INT_ToolNeedsConfirmation(const std::string& canonical) {
    if (canonical.empty()) {
        return false;
    }
    const std::string list = Upper(MCP_GetToolPatternList(kConfirmListKind));
    return list.find(Upper("*" + canonical + "*")) != std::string::npos;
}

int32_t INT_ConfirmToolCall(const std::string& canonical,
                            const std::string& argsJson,
                            std::string& code,
                            std::string& message) {
    code.clear();
    message.clear();
    if (!INT_ToolNeedsConfirmation(canonical)) {
        return 1;
    }
    plain::Log(kLogInfo, "Tool '" + canonical + "' needs confirmation; asking the user.");
    const int32_t answer = g_handler.load()(canonical, Question(canonical, argsJson), kToolConfirmTimeoutMs);
    switch (answer) {
        case kToolConfirmYes:
            plain::Log(kLogInfo, "Tool '" + canonical + "' was confirmed by the user.");
            return 1;
        case kToolConfirmNo:
            code = "CONFIRMATION_DENIED";
            message = "The user declined to run tool '" + canonical + "'. The tool was not run.";
            break;
        case kToolConfirmTimedOut:
            code = "CONFIRMATION_TIMEOUT";
            message = "Tool '" + canonical + "' needs the user's confirmation, which was not given within " +
                      std::to_string(kToolConfirmTimeoutMs / 1000) + " seconds. The tool was not run.";
            break;
        default:
            code = "CONFIRMATION_UNAVAILABLE";
            message = "Tool '" + canonical +
                      "' needs the user's confirmation, which could not be asked. The tool "
                      "was not run.";
            break;
    }
    plain::Log(kLogWarn, "Tool '" + canonical + "' refused: " + code + ".");
    return 0;
}

int32_t MCP_ConfirmToolCallOrRefuse(const std::string& canonical, int32_t requestDoc, int32_t& refusal) {
    refusal = 0;
    std::string args;
    const int32_t node = requestDoc > 0 ? W_JSON_FindNodeByPath(requestDoc, L"params.arguments") : 0;
    if (node > 0) {
        args = Utf8(W_JSON_Node_ToString(node, 0, 0));
    }
    std::string code;
    std::string message;
    if (INT_ConfirmToolCall(canonical, args, code, message) != 0) {
        return 1;
    }
    const JsonDoc payload(MCP_BuildErrorPayload(code, message));
    if (!payload) {
        return 0;
    }
    refusal = DEBUG_UTL_BuildClientResponse("FAILED", W_JSON_ToString(payload.get(), 0, 0));
    MCP_MarkErrorResult(refusal);
    return 0;
}
