// The chat window's command-line self-test of one-shot research: on the real chat window (opened hidden when none is
// open) a seeded two-turn conversation gets one research message, and the test checks that an answer, a thinking
// block and a new message result. Reports through the log and its result; runs on the thread that owns the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct LMChat_DiagOptions {
    std::string prompt;      // UTF-8; blank: the default research prompt
    std::string outputFile;  // UTF-8 path of the report; blank: none written
    // Applies the command line's chat options (models, research settings, IQ options) to the window.
    void (*applyCommandLine)(HWND window) = nullptr;
};

extern const char* const kLMChatResearchDiagPrompt;

bool LMChatResearchDiag(HWND parent, const LMChat_DiagOptions& options);

// --- the steps, for the tests and their tests
// The live chat window once it has both controls (0: none asked for), opened first when none is open (opened is
// then true); null when it did not come within 2500 ms.
HWND LMChatDiag_GetWindow(HWND parent, int32_t firstId, int32_t secondId, bool& opened);
// Dispatches pending window messages for `ms` milliseconds (a WM_QUIT is left alone).
void LMChatDiag_PumpFor(int32_t ms);
// 1 when the window exists (and has the control, for a non-zero id) within the time-out, else 0.
int32_t LMChatDiag_WaitForControl(HWND window, int32_t controlId, int32_t timeoutMs);
void LMChatResearchDiag_ResetConversation();
void LMChatResearchDiag_SeedConversation();
bool LMChatDiag_WriteFile(const std::string& path, const std::string& text);
// The report text of one run.
struct LMChat_ResearchDiagReport {
    bool rc = false;
    int32_t beforeCount = 0, afterCount = 0, lastId = 0;
    std::string provider, model, chain, execMode, prompt, answer, thinking;
};
std::string LMChatResearchDiag_ReportText(const LMChat_ResearchDiagReport& r);
