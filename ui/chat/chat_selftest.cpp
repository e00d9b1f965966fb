// The one-shot research self-test of the chat window. It changes the live chat state (the conversation becomes the
// seed and the result) and is meant for a program run that does nothing else.
#include "ui/chat/chat_selftest.h"

#include "config/atomic_file.h"
#include "core/base_msg.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "ui/chat/chat_cards.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_research.h"
#include "ui/chat/chat_window.h"

using plain::Trim;

// Puts one research message through the real chat window and judges the outcome. The conversation
// is reset, the stored settings are loaded and then overridden by the command line, two turns are
// seeded and the inputs are captured, in that order, because the capture reads what the earlier
// steps set up. A worker thread then runs the research without a window handle while the calling
// thread keeps dispatching messages. DiagResearchRun carries the inputs to the worker and the
// results back. The result becomes a new turn, an optional report file and the pass verdict.
const char* const kLMChatResearchDiagPrompt =
    "Please research Model Context Protocol transport guidance and explain why it matters for tool-enabled chat "
    "applications.";

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int32_t kWindowWaitMs = 2500;
constexpr int32_t kWindowPollMs = 20;
constexpr uint32_t kLMChatDiagStackBytes = 1024 * 1024;

void INT_DiagLog(const std::string& text) {
    MCP_Log(kLogInfo, "LMChatResearchDiag: " + text);
}

void INT_DiagWarn(const std::string& text) {
    MCP_Log(kLogWarn, "LMChatResearchDiag: " + text);
}

// The research run on a worker of its own while this thread keeps the chat window's messages flowing.
struct DiagResearchRun {
    // The inputs are filled in before the thread starts and stay unchanged until it ends.
    std::string prompt;
    int32_t budget = 0, depth = 0, sources = 0;
    LMChat_IQSettings iq;
    LMChat_ResearchContext ctx;
    // The worker writes these; the starting thread reads them only after the worker has finished.
    std::string answer, thinking;
    // Stays false when the worker could not be started, so a failed start counts as a failed run.
    bool rc = false;
    // Goes from 0 to 1 once, after the results are stored. Both sides use interlocked calls, which
    // are full memory barriers, so a thread that sees 1 also sees the finished results.
    volatile LONG done = 0;
};

// Thread entry; `param` is a DiagResearchRun owned by the starting thread, which must keep it
// alive until this function returns.
DWORD WINAPI INT_DiagResearchThread(LPVOID param) {
    auto* run = static_cast<DiagResearchRun*>(param);
    // The null window keeps the run off the window: it works only from the captured context and
    // settings.
    run->rc = LMChatResearchExec(nullptr, run->prompt, run->answer, run->thinking, run->budget, run->depth,
                                 run->sources, run->iq, run->ctx);
    // Must stay the last access to `run`, since the waiting thread takes the results as complete
    // once this is set.
    InterlockedExchange(&run->done, 1);
    return 0;
}

// Returns only after the worker has ended, so the caller may keep `run` on its stack. When no
// thread can be created, the answer stays empty and the thinking text gives the reason, which then
// shows up in the report.
void INT_RunDiagResearch(DiagResearchRun& run) {
    // With this flag the 1 MiB is the address space reserved for the stack; without it the size
    // would be the memory committed at the start.
    HANDLE thread = CreateThread(nullptr, kLMChatDiagStackBytes, INT_DiagResearchThread, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        INT_DiagWarn("could not start the research worker, code " + std::to_string(GetLastError()));
        run.thinking = "Research worker could not start.";
        return;
    }
    // Comparing and exchanging 0 with 0 changes nothing and serves as an atomic read. Pumping in
    // slices of 50 ms keeps the window responsive, at the price of noticing the end up to one
    // slice late.
    while (InterlockedCompareExchange(&run.done, 0, 0) == 0)
        LMChatDiag_PumpFor(50);
    // The flag is set shortly before the thread returns, so this wait is brief and makes sure that
    // the thread is really gone.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace

// A WM_QUIT stays queued for the program's own loop (it comes only once no other message waits); the waits around
// this pump keep their time instead of ending, or spinning, on it.
void LMChatDiag_PumpFor(int32_t ms) {
    // The unsigned difference stays right when the tick counter wraps: from a start of 0xFFFFFFF0
    // to a reading of 0x10 it gives 32 ms.
    const DWORD start = GetTickCount();
    // A negative time counts as 0 and dispatches nothing. The clock is read between messages, so
    // one slow handler can stretch the wait.
    while (GetTickCount() - start < static_cast<DWORD>(ms < 0 ? 0 : ms)) {
        if (!BAS_DispatchOneKeepingQuit())
            Sleep(10);
    }
}

// The window counts as there once it has both controls (an id of 0 asks for none); it is polled for up to 2500 ms,
// messages dispatched in between.
HWND LMChatDiag_GetWindow(HWND parent, int32_t firstId, int32_t secondId, bool& opened) {
    opened = false;
    HWND window = LMChat_GetWindow();
    if (window == nullptr || !IsWindow(window)) {
        LMChat_OpenWindow(parent);
        opened = true;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        // The handle is fetched anew in each round, so a window that appears while messages are
        // dispatched is found.
        window = LMChat_GetWindow();
        if (window != nullptr && IsWindow(window) && (firstId == 0 || GetDlgItem(window, firstId) != nullptr) &&
            (secondId == 0 || GetDlgItem(window, secondId) != nullptr))
            return window;
        // The time is checked after the window, so a window that is ready returns at once without
        // any dispatching.
        if (GetTickCount() - start > static_cast<DWORD>(kWindowWaitMs))
            return nullptr;
        LMChatDiag_PumpFor(kWindowPollMs);
    }
}

// Tests at least once, even with a time-out of 0. The handle is fixed here, unlike in
// LMChatDiag_GetWindow, so a null window waits out the full time and gives 0.
int32_t LMChatDiag_WaitForControl(HWND window, int32_t controlId, int32_t timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (window != nullptr && IsWindow(window) && (controlId == 0 || GetDlgItem(window, controlId) != nullptr))
            return 1;
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs))
            return 0;
        LMChatDiag_PumpFor(25);
    }
}

void LMChatResearchDiag_ResetConversation() {
    INT_DiagLog("erase nodes...");
    INT_DiagLog("redim nodes...");
    LMChat_ResetConversation();
    INT_DiagLog("reset cursor...");
    // Assigning a fresh record drops an edit in progress, which would refer to a turn of the
    // erased conversation.
    LMChat_Edit() = LMChat_EditState{};
    INT_DiagLog("reset attachment...");
    LMCHAT_CALL_HOOK("LMChatResearchDiag_ResetConversation", clearAttachment);
    INT_DiagLog("reset conversation counters...");
    // LMChatResearchDiag tests this flag after the run to decide whether the busy state still has
    // to be ended.
    LMChat_State().running = 0;
    LMChat_Scroll() = LMChat_ListScroll{};
}

// Each call adds one complete turn, given as user text, answer and thinking text, the same order
// in which the research result is added later. The turns give the query derivation a conversation
// to draw on.
void LMChatResearchDiag_SeedConversation() {
    LMChat_AddMessage("We are debugging LMChat one-shot Research x1 in the MCP server.",
                      "Known symptom: when the research checkbox is used, the answer may return immediately without "
                      "useful content.",
                      "CLI diagnostic seed user turn.", 0, "", 0);
    LMChat_AddMessage(
        "The next user turn should trigger actual web research and may need the full conversation "
        "context.",
        "Focus the next turn on MCP, LMChat one-shot research, and likely implementation/runtime causes.",
        "CLI diagnostic seed assistant turn.", 0, "", 0);
}

// A blank path gives false without touching the disk. The text goes out as the UTF-8 bytes it is
// given, through an atomic write.
bool LMChatDiag_WriteFile(const std::string& path, const std::string& text) {
    if (Trim(path).empty())
        return false;
    return UTL_AtomicWriteFileW(HTP_Utf8ToWide(Trim(path)), text) != 0;
}

std::string LMChatResearchDiag_ReportText(const LMChat_ResearchDiagReport& r) {
    // The thinking text is upper-cased first, so the marker is found in any letter case.
    const bool post = plain::Upper(r.thinking).find("IQ POST-PROCESSING: ON") != std::string::npos;
    const std::string lines[] = {"LMChat Research Diagnostic",
                                 std::string("RunRC: ") + (r.rc ? "1" : "0"),
                                 "BeforeCount: " + std::to_string(r.beforeCount),
                                 "AfterCount: " + std::to_string(r.afterCount),
                                 "LastMsgID: " + std::to_string(r.lastId),
                                 "Provider: " + r.provider,
                                 "Model: " + r.model,
                                 "IQChain: " + r.chain,
                                 "IQExec: " + r.execMode,
                                 std::string("IQPostProcessing: ") + (post ? "1" : "0"),
                                 "Prompt:",
                                 r.prompt,
                                 "",
                                 "Response:",
                                 r.answer,
                                 "",
                                 "Thinking:",
                                 r.thinking};
    std::string text;
    // Each entry ends with CR LF, the last one too; line breaks inside the answer or the thinking
    // text are kept as they are.
    for (const std::string& line : lines)
        text += line + kCrLf;
    return text;
}

// Only a missing window ends the test early. Later failures clear `pass` and carry on, so that the
// report and the log cover the whole run.
bool LMChatResearchDiag(HWND parent, const LMChat_DiagOptions& options) {
    INT_DiagLog("START");
    bool opened = false;
    const HWND window = LMChatDiag_GetWindow(parent, kLMChatInput, kLMChatResearchOnce, opened);
    if (window == nullptr) {
        INT_DiagWarn("LMChat window could not be created.");
        return false;
    }
    ShowWindow(window, SW_HIDE);
    INT_DiagLog("reset conversation...");
    LMChatResearchDiag_ResetConversation();
    INT_DiagLog("load research settings...");
    LMCHAT_CALL_HOOK("LMChatResearchDiag", loadResearchSettings);
    INT_DiagLog("apply command-line LMChat config...");
    // Comes after the stored settings are loaded, otherwise they would overwrite the command
    // line's choices. The hook that shows the settings follows below for the same reason.
    if (options.applyCommandLine != nullptr)
        options.applyCommandLine(window);
    LMChat_IQ_LogSettings("ResearchDiagApplied", LMChat_CurrentIQ());
    LMCHAT_CALL_HOOK("LMChatResearchDiag", showResearchSettings, window);

    INT_DiagLog("seed conversation...");
    LMChatResearchDiag_SeedConversation();
    INT_DiagLog("reset cursor...");
    LMCHAT_CALL_HOOK("LMChatResearchDiag", cancelEdit, window);

    LMChat_ResearchDiagReport report;
    report.prompt = Trim(options.prompt).empty() ? std::string(kLMChatResearchDiagPrompt) : Trim(options.prompt);
    INT_DiagLog("set input prompt...");
    LMChat_SetCtlText(window, kLMChatInput, report.prompt);
    INT_DiagLog("set research checkbox...");
    LMChat_SetCheck(window, kLMChatResearchOnce, 1);
    INT_DiagLog("set summary label...");
    LMChat_SetCtlText(window, kLMChatStatusLine, "LMChat research diagnostics running...");
    const LMChat_SettingsRecord& s = LMChat_Settings();
    const int32_t budget = LMChat_ClampResearchBudget(s.ResearchTimeBudgetSec);
    const int32_t depth = LMChat_ClampResearchDepth(s.ResearchMaxDepth);
    const int32_t sources = s.ResearchIncludeSources != 0 ? 1 : 0;
    // Counted after seeding, so only a turn added from here on counts as progress.
    report.beforeCount = LMChat_ConversationState().count;
    INT_DiagLog("prompt_len=" + std::to_string(report.prompt.size()) + ", time_budget=" + std::to_string(budget) +
                ", max_depth=" + std::to_string(depth) + ", include_sources=" + std::to_string(sources) +
                ", seeded_messages=" + std::to_string(report.beforeCount));

    LMChat_SetBusy(window, true);
    DiagResearchRun run;
    run.prompt = report.prompt;
    run.budget = budget;
    run.depth = depth;
    run.sources = sources;
    // This is a copy, so settings changed by messages handled during the run do not reach the
    // worker.
    run.iq = LMChat_CurrentIQ();
    run.ctx = LMChat_CaptureResearchContext(window);
    INT_RunDiagResearch(run);
    report.rc = run.rc;
    report.answer = run.answer;
    report.thinking = run.thinking;
    const LMChat_IQSettings& iq = run.iq;
    const LMChat_ResearchContext& ctx = run.ctx;
    // Messages handled during the run may already have ended the busy state, hence the test.
    if (LMChat_State().running != 0)
        LMChat_SetBusy(window, false);
    LMChat_SetCheck(window, kLMChatResearchOnce, 0);

    bool pass = report.rc;
    if (report.rc) {
        // A failed run adds no turn. An id of 0 means that the turn could not be added, which
        // fails the test although the research itself succeeded.
        report.lastId = LMChat_AddMessage(report.prompt, report.answer, report.thinking, 0, "", 0);
        if (report.lastId != 0) {
            LMChat_SetCtlText(window, kLMChatInput, "");
            LMCHAT_CALL_HOOK("LMChatResearchDiag", rebuildMessageList, window);
            LMChat_ScrollListToEnd(window);
            LMCHAT_CALL_HOOK("LMChatResearchDiag", markChanged, window);
        } else {
            INT_DiagWarn("research succeeded but message insertion failed.");
            pass = false;
        }
    }
    report.afterCount = LMChat_ConversationState().count;
    // Taken from the captured context, so the report names what the run was given, not what the
    // settings say by now.
    report.provider = ctx.exec.providerA;
    report.model = ctx.exec.modelA;
    report.chain = LMChat_EffectiveChain(iq);
    report.execMode = LMChat_FixedText(iq.execMode);
    INT_DiagLog(std::string("rc=") + (report.rc ? "1" : "0") + ", response_len=" +
                std::to_string(report.answer.size()) + ", thinking_len=" + std::to_string(report.thinking.size()) +
                ", msg_after=" + std::to_string(report.afterCount));
    // Written before the remaining checks, so a failing run leaves a report too. A failed write is
    // logged but does not change the verdict.
    if (!Trim(options.outputFile).empty()) {
        if (LMChatDiag_WriteFile(options.outputFile, LMChatResearchDiag_ReportText(report)))
            INT_DiagLog("wrote output file " + Trim(options.outputFile));
        else
            INT_DiagWarn("could not write output file " + Trim(options.outputFile));
    }
    // Checked apart from the return code: a run that reports success with a blank answer still
    // fails.
    if (Trim(report.answer).empty()) {
        INT_DiagWarn("empty response.");
        pass = false;
    }
    if (Trim(report.thinking).empty()) {
        INT_DiagWarn("empty thinking/status block.");
        pass = false;
    }
    if (report.afterCount <= report.beforeCount) {
        INT_DiagWarn("conversation count did not advance.");
        pass = false;
    }
    // Only a window that this test opened is destroyed; one that was open before stays. It may
    // have been closed while messages were dispatched, hence IsWindow.
    if (opened && IsWindow(window))
        DestroyWindow(window);
    INT_DiagLog(std::string("END result=") + (pass ? "PASS" : "FAIL"));
    return pass;
}
