// Filling the chat window from the command line: its model slots, its research settings and, when IQ options are
// given, its IQ settings record. Runs on the program main's thread, which owns the chat window it fills.
#include "shell/cmdline_lmchat.h"

#include "core/plain_text.h"
#include "shell/cmdline.h"
#include "core/log.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_iq.h"

namespace {

// Command-line texts are in the ANSI code page; the chat holds UTF-8.
std::string INT_ChatText(const std::string& ansi) {
    return plain::Utf8(plain::AnsiToWide(ansi));
}

bool INT_HasChatIqOptions(const CmdLineOptions& o) {
    return !plain::Trim(o.TimerIQTools).empty() || o.UseTools != 0 || o.TimerUseDirectLM >= 0 ||
           !plain::Trim(o.TimerIQFlow).empty();
}

// The reset record with the chain of the IQTOOLS option and its flags, tool use and direct answering.
void INT_ApplyChatIq(HWND window, const CmdLineOptions& o) {
    ApplyPreset(window);
    LMChat_IQSettings& s = LMChat_CurrentIQ();
    const std::string chain = plain::Lower(plain::Trim(o.TimerIQTools));
    s.chainCsv = LMChat_CutText(chain, kLMChatChainBytes);
    LMChat_SetChainFlags(s, s.chainCsv);
    s.useTools = !chain.empty() || o.UseTools != 0 ? 1 : 0;
    if (o.TimerUseDirectLM >= 0) {
        s.useDirect = o.TimerUseDirectLM != 0 ? 1 : 0;
    }
    if (!plain::Trim(o.TimerIQFlow).empty()) {
        s.execMode = LMChat_CutText(plain::Lower(plain::Trim(o.TimerIQFlow)), kLMChatExecModeBytes);
    }
    LMChat_IQ_LogSettings("CmdLineApply", s);
    LMChat_UpdateIQStatus(window);
}

}  // namespace

void INT_CmdLine_ApplyLMChat(HWND window) {
    if (window == nullptr) {
        return;
    }
    const CmdLineOptions& o = INT_CmdLine_Record();
    const char* const caller = "INT_CmdLine_ApplyLMChat";
    if (!o.ModelA.empty() || !o.ModelB.empty()) {
        LMCHAT_CALL_HOOK(caller, applyCommandLineModels, window, INT_ChatText(o.ModelA), INT_ChatText(o.ModelB));
    }
    LMCHAT_CALL_HOOK(caller, applyCommandLineResearch, window, o.ResearchTime, o.ResearchDepth,
                     o.ResearchIncludeSources);
    if (INT_HasChatIqOptions(o)) {
        INT_ApplyChatIq(window, o);
    }
    LMCHAT_CALL_HOOK(caller, refreshModelUI, window);
}

void INT_CmdLine_TriggerLMChatSend(HWND window) {
    if (window == nullptr)
        return;
    if (plain::Trim(LMChat_GetCtlText(window, kLMChatInputBoxId)).empty()) {
        MCP_Log(kLogWarn, "Cannot auto-trigger LMChat: prompt is empty");
        return;
    }
    MCP_Log(kLogInfo, "Auto-triggering LMChat send from command-line...");
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kLMChatAction, BN_CLICKED), 0);
}
