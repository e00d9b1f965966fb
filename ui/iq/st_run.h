// The IQTools page's model run: the TimerTools::TestPrompt arguments built from the page ("Test Now", follow-up
// questions, prompts started by the result routes), the page's one model-run slot, and the worker that runs the
// request through the TimerTools bridge and posts WM_ST_RUN_DONE to the page. Also the page option members that
// the timer save sends. Texts are UTF-8. Everything but the worker runs on the page's window thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/hub/settings/settings_hub_window.h"  // the completion messages the hub passes on

constexpr int32_t kStFollowUpAnswerChars = 4000;

// 1 when a run was started, else 0 (after telling the user why).
int32_t INT_ST_TestPromptNow(HWND page);
int32_t INT_ST_RunPrompt(HWND page, const std::string& prompt, const std::string& runLabel);
// `chainDepth` is the depth of the result the run will produce: -1 takes the parent's depth + 1 (0 without a
// parent). The run carries it until the page takes the finished run.
int32_t INT_ST_StartModelRun(HWND page,
                             const std::string& prompt,
                             const std::string& runLabel,
                             const std::string& parentResultId,
                             int32_t chainDepth = -1);
int32_t INT_ST_SendFollowUp(HWND page);
DWORD WINAPI INT_ST_RunWorker(LPVOID parameter);

// --- the slot, for the page's handler and the trace view (copies; any thread)
std::string INT_ST_RunSlotLabel();
std::string INT_ST_RunSlotRequest();
std::string INT_ST_RunSlotResult();  // "" until the worker has stored the reply
struct ST_FinishedRun {
    std::string resultJson, runLabel, parentResultId;
    int32_t chainDepth = 0;
};
// On WM_ST_RUN_DONE: the run's reply, label, parent and carried depth; the slot, its flags and the run parent
// are idle afterwards, so a route may start the next run at once.
ST_FinishedRun INT_ST_TakeFinishedRun();

// --- the TimerTools bridge the worker calls (the default is MCP_Timer_TestPrompt; null restores it)
using ST_TestPromptFn = std::string (*)(const std::string& argumentsJson);
void INT_ST_SetTestPromptBridge(ST_TestPromptFn fn);

// --- page option members shared with the timer save (set on a JSON object, in the order given)
void INT_ST_SetModelOptionMembers(HWND page, int32_t doc);  // model .. vision_model
void INT_ST_SetExecOptionMembers(HWND page, int32_t doc);   // use_direct_lm, use_tools, delay_until_free
// iq_tools .. betterprompt_manual_template; the run rounds the soft timeout (halves to even, never below 0), the
// save sends it as typed.
void INT_ST_SetIQOptionMembers(HWND page, int32_t doc, bool roundSoftTimeout);
double INT_ST_SoftTimeoutForRun(HWND page);
// "CU_Vision_OpenAI", "CU_Vision_Provider" and "CU_Vision_Model", permanent.
void INT_ST_StoreVisionKeys(HWND page);
double INT_ST_LeadingNumber(const std::string& text);  // 0 when the text does not begin with a number
