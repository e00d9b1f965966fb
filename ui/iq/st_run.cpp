// The model-run slot of the IQTools page and its worker. The slot is filled on the page's thread before the worker
// starts; the worker writes only the reply (under the slot's lock, so the trace view may copy it at any time) and
// posts WM_ST_RUN_DONE; the page's handler takes the finished run and leaves the slot idle.
#include "ui/iq/st_run.h"

#include <objbase.h>
#include <process.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "timers/timer_tools.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_settings.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_schedule.h"

namespace {

constexpr unsigned kWorkerStackBytes = 1048576;
constexpr int32_t kDefaultWaitSeconds = 90;
constexpr int32_t kDelayUntilFree = 2199;
constexpr const char* kTitle = "IQTools";
constexpr const char* kFollowTitle = "IQTools - Follow-up";
constexpr const char* kBusyText = "A model run is already in progress. Please wait until it completes.";

struct RunSlot {
    HWND targetWindow = nullptr;
    std::string requestJson, runLabel, resultJson;
    int32_t chainDepth = 0;
};

RunSlot g_slot;
std::mutex g_slotLock;  // guards resultJson, which the worker writes while the page may read
ST_TestPromptFn g_testPrompt = &MCP_Timer_TestPrompt;

// Numbers are sent as JSON numbers; whole ones without a decimal point.
std::string INT_NumberText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[64] = {};
    std::snprintf(buffer, sizeof(buffer), "%.15g", std::isfinite(value) ? value : 0.0);
    return buffer;
}

void INT_SetText(int32_t doc, const char* member, const std::string& value) {
    W_JSON_SetStringByPathUtf8(doc, member, value);
}

void INT_SetNumber(int32_t doc, const char* member, double value) {
    W_JSON_SetNumberByPathUtf8(doc, member, INT_NumberText(value));
}

std::string INT_Trimmed(HWND page, int32_t id) {
    return plain::Trim(INT_ST_GetCtlText(page, id));
}

std::string INT_LowerChoice(HWND page, int32_t id) {
    return plain::Lower(INT_Trimmed(page, id));
}

double INT_NumberOf(HWND page, int32_t id) {
    return INT_ST_LeadingNumber(INT_ST_GetCtlText(page, id));
}

std::string INT_Serialized(int32_t doc) {
    return HTP_WideToUtf8(W_JSON_ToString(doc, 0, 0));
}

unsigned __stdcall INT_RunWorkerEntry(void* parameter) {
    return static_cast<unsigned>(INT_ST_RunWorker(parameter));
}

void INT_ResetSlot() {
    std::lock_guard<std::mutex> lock(g_slotLock);
    g_slot = RunSlot();
    INT_ST_BusyModelRun = 0;
    INT_ST_BusyRunWorker = 0;
}

// Fills the slot and starts the worker; false (slot idle again) when the thread cannot be made.
bool INT_LaunchRun(HWND page,
                   const std::string& request,
                   const std::string& runLabel,
                   const std::string& parentId,
                   int32_t chainDepth) {
    {
        std::lock_guard<std::mutex> lock(g_slotLock);
        g_slot.requestJson = request;
        g_slot.runLabel = runLabel;
        g_slot.resultJson.clear();
        g_slot.targetWindow = page;
        g_slot.chainDepth = std::min(chainDepth, kStMaxChainDepth);
    }
    INT_ST_SetRunParent(parentId, chainDepth);
    INT_ST_BusyModelRun = 1;
    INT_ST_BusyRunWorker = 1;
    const uintptr_t thread = _beginthreadex(nullptr, kWorkerStackBytes, &INT_RunWorkerEntry, nullptr, 0, nullptr);
    if (thread == 0) {
        MCP_Log(1, "INT_ST_StartModelRun: the model worker thread could not be started.");
        INT_ResetSlot();
        INT_ST_ClearRunParent();
        return false;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

int32_t INT_DepthFor(const std::string& parentId, int32_t chainDepth) {
    if (chainDepth >= 0) {
        return chainDepth;
    }
    return parentId.empty() ? 0 : INT_ST_ResultChainDepth(parentId) + 1;
}

// The execution choice; an unset Direct LM is set for the user when that makes the choice valid.
bool INT_EnsureExecutionChoice(HWND page) {
    std::string message;
    if (!INT_ST_CheckExecutionChoice(page, message) && INT_ST_GetCheck(page, IDC_ST_DIRECT_LM) == 0) {
        INT_ST_SetCheck(page, IDC_ST_DIRECT_LM, 1);
        if (INT_ST_CheckExecutionChoice(page, message)) {
            INT_ST_UpdateStatus(page);
        }
    }
    if (!INT_ST_CheckExecutionChoice(page, message)) {
        INT_ST_MessageBox(nullptr, message, kTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

}  // namespace

double INT_ST_LeadingNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
        ++at;
    }
    const char first = at < text.size() ? text[at] : '\0';
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.')) {
        return 0;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str() + at, &end);
    return std::isfinite(value) ? value : 0;
}

void INT_ST_SetTestPromptBridge(ST_TestPromptFn fn) {
    g_testPrompt = fn != nullptr ? fn : &MCP_Timer_TestPrompt;
}

void INT_ST_SetModelOptionMembers(HWND page, int32_t doc) {
    INT_SetText(doc, "model", INT_ST_BuildModelSelector(page, INT_ST_GetPrimaryModel(page), 1));
    INT_SetText(doc, "model_secondary", INT_ST_BuildModelSelector(page, INT_ST_GetSecondaryModel(page), 2));
    INT_SetText(doc, "model_provider", INT_ST_GetProvider(page));
    const std::string vision = INT_ST_GetVisionProvider(page);
    INT_SetNumber(doc, "vision_use_openai", vision == "openai" ? 1 : 0);
    INT_SetText(doc, "vision_provider", vision);
    INT_SetText(doc, "vision_model", INT_Trimmed(page, IDC_ST_VISION_MODEL));
}

void INT_ST_SetExecOptionMembers(HWND page, int32_t doc) {
    const bool tools = INT_ST_ToolsActive(page) != 0 && !plain::Trim(INT_ST_GetIQToolChain(page)).empty();
    INT_SetNumber(doc, "use_direct_lm", INT_ST_GetCheck(page, IDC_ST_DIRECT_LM));
    INT_SetNumber(doc, "use_tools", tools ? 1 : 0);
    INT_SetNumber(doc, "delay_until_free", INT_ST_GetCheck(page, kDelayUntilFree));
}

double INT_ST_SoftTimeoutForRun(HWND page) {
    const double value = std::nearbyint(INT_NumberOf(page, IDC_ST_SOFT_TIMEOUT));  // halves to the even neighbour
    return value < 0 ? 0 : value;
}

void INT_ST_SetIQOptionMembers(HWND page, int32_t doc, bool roundSoftTimeout) {
    INT_SetText(doc, "iq_tools", INT_ST_GetIQToolChain(page));
    INT_SetText(doc, "iq_exec_mode", INT_LowerChoice(page, IDC_ST_IQFLOW));
    INT_SetText(doc, "iq_guard_profile", INT_ST_GetGuardProfile(page));
    INT_SetNumber(doc, "soft_timeout_seconds",
                  roundSoftTimeout ? INT_ST_SoftTimeoutForRun(page) : INT_NumberOf(page, IDC_ST_SOFT_TIMEOUT));
    INT_SetNumber(doc, "cot_max_steps", INT_NumberOf(page, 2160));
    INT_SetNumber(doc, "self_iterations", INT_NumberOf(page, 2161));
    INT_SetNumber(doc, "self_quality_threshold", INT_NumberOf(page, 2168));
    INT_SetNumber(doc, "mv_vote_count", INT_NumberOf(page, 2162));
    INT_SetText(doc, "mv_mode", INT_LowerChoice(page, 2163));
    INT_SetNumber(doc, "val_max_attempts", INT_NumberOf(page, 2164));
    INT_SetText(doc, "val_validation_type", INT_LowerChoice(page, 2169));
    INT_SetNumber(doc, "cross_max_rounds", INT_NumberOf(page, 2165));
    INT_SetNumber(doc, "ens_aspect_count", INT_NumberOf(page, 2166));
    INT_SetText(doc, "ens_merge_strategy", INT_LowerChoice(page, 2170));
    INT_SetNumber(doc, "deb_rounds", INT_NumberOf(page, 2167));
    INT_SetText(doc, "deb_conclusion_type", INT_LowerChoice(page, 2171));
    INT_SetText(doc, "betterprompt_preset_key", KT_Settings().betterprompt_preset_key);
    INT_SetText(doc, "betterprompt_manual_template", KT_Settings().betterprompt_manual_template);
}

void INT_ST_StoreVisionKeys(HWND page) {
    const std::string provider = INT_ST_GetVisionProviderChoice(page);
    const bool openai = INT_ST_GetCheck(page, IDC_ST_VISION_OPENAI) != 0 && provider == "openai";
    MCP_MemoryStore("CU_Vision_OpenAI", HTP_Utf8ToWide(openai ? "1" : "0"), 1, 0, 0);
    MCP_MemoryStore("CU_Vision_Provider", HTP_Utf8ToWide(provider), 1, 0, 0);
    MCP_MemoryStore("CU_Vision_Model", HTP_Utf8ToWide(INT_Trimmed(page, IDC_ST_VISION_MODEL)), 1, 0, 0);
}

int32_t INT_ST_TestPromptNow(HWND page) {
    return INT_ST_RunPrompt(page, plain::Trim(INT_ST_GetCtlText(page, IDC_ST_PROMPT)), "Immediate test");
}

int32_t INT_ST_RunPrompt(HWND page, const std::string& prompt, const std::string& runLabel) {
    return INT_ST_StartModelRun(page, prompt, runLabel, "");
}

int32_t INT_ST_StartModelRun(HWND page,
                             const std::string& prompt,
                             const std::string& runLabel,
                             const std::string& parentResultId,
                             int32_t chainDepth) {
    if (plain::Trim(prompt).empty()) {
        INT_ST_MessageBox(nullptr, "Prompt is required.", kTitle, MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (INT_ST_BusyModelRun != 0) {
        INT_ST_MessageBox(nullptr, kBusyText, kTitle, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!INT_EnsureExecutionChoice(page)) {
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (doc.get() <= 0) {
        MCP_Log(1, "INT_ST_StartModelRun: the request document could not be created.");
        INT_ST_MessageBox(nullptr, "Failed to create request JSON.", kTitle, MB_OK | MB_ICONERROR);
        return 0;
    }
    INT_SetText(doc.get(), "prompt", prompt);
    INT_SetText(doc.get(), "query", prompt);
    INT_ST_SetModelOptionMembers(page, doc.get());
    INT_ST_SetExecOptionMembers(page, doc.get());
    const double softTimeout = INT_ST_SoftTimeoutForRun(page);
    INT_SetNumber(doc.get(), "wait_sync", 1);
    INT_SetNumber(doc.get(), "wait_timeout_seconds", softTimeout > 0 ? softTimeout : kDefaultWaitSeconds);
    INT_ST_SetIQOptionMembers(page, doc.get(), true);
    INT_ST_StoreVisionKeys(page);
    const std::string parent = plain::Trim(parentResultId);
    if (!INT_LaunchRun(page, INT_Serialized(doc.get()), runLabel, parent, INT_DepthFor(parent, chainDepth))) {
        INT_ST_MessageBox(nullptr, "Could not start model worker thread.", kTitle, MB_OK | MB_ICONWARNING);
        return 0;
    }
    INT_ST_SetCtlText(page, IDC_ST_STATUS, "Running model in background...");
    INT_ST_UpdateStatus(page);
    return 1;
}

int32_t INT_ST_SendFollowUp(HWND page) {
    const std::string question = plain::Trim(INT_ST_GetCtlText(page, IDC_ST_FOLLOWEDIT));
    if (question.empty()) {
        INT_ST_MessageBox(nullptr, "Enter a follow-up question first.", kFollowTitle, MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (INT_ST_BusyModelRun != 0) {
        INT_ST_MessageBox(nullptr, kBusyText, kTitle, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const std::string followId = plain::Trim(INT_ST_FollowResultId());
    std::string token = plain::Trim(INT_ST_HistoryResumeToken(followId));
    if (token.empty()) {
        token = plain::Trim(INT_ST_FollowResumeToken());
    }
    if (!token.empty()) {
        const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
        if (doc.get() <= 0) {
            MCP_Log(1, "INT_ST_SendFollowUp: the request document could not be created.");
            INT_ST_MessageBox(nullptr, "Failed to create follow-up request JSON.", kFollowTitle, MB_OK | MB_ICONERROR);
            return 0;
        }
        INT_SetText(doc.get(), "resume_token", token);
        INT_SetText(doc.get(), "follow_up", question);
        if (!INT_LaunchRun(page, INT_Serialized(doc.get()), "Manual follow-up (resume)", followId,
                           INT_DepthFor(followId, -1))) {
            INT_ST_MessageBox(nullptr, "Could not start follow-up worker thread.", kFollowTitle,
                              MB_OK | MB_ICONWARNING);
            return 0;
        }
        INT_ST_SetCtlText(page, IDC_ST_STATUS, "Running follow-up in background...");
        INT_ST_SetCtlText(page, IDC_ST_FOLLOWEDIT, "");
        INT_ST_UpdateStatus(page);
        return 1;
    }
    std::string answer = plain::Trim(INT_ST_HistoryBestText(followId));
    if (answer.empty()) {
        answer = plain::Trim(INT_ST_FollowAnswer());
    }
    if (answer.empty()) {
        INT_ST_MessageBox(nullptr, "No previous reply available. Run Test Now first.", kFollowTitle,
                          MB_OK | MB_ICONWARNING);
        return 0;
    }
    answer = INT_ST_TailText(answer, kStFollowUpAnswerChars);
    const std::string prompt = "Context (previous answer):\r\n" + answer + "\r\n\r\nFollow-up request:\r\n" + question +
                               "\r\n\r\nReturn only the new final answer.";
    const int32_t started = INT_ST_StartModelRun(page, prompt, "Manual follow-up", followId);
    if (started == 1) {
        INT_ST_SetCtlText(page, IDC_ST_FOLLOWEDIT, "");
    }
    return started;
}

DWORD WINAPI INT_ST_RunWorker(LPVOID /*parameter*/) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string request;
    HWND receiver = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_slotLock);
        request = g_slot.requestJson;
        receiver = g_slot.targetWindow;
    }
    if (receiver == nullptr || !IsWindow(receiver)) {
        receiver = INT_ST_HostWindow != nullptr && IsWindow(INT_ST_HostWindow) ? INT_ST_HostWindow : nullptr;
    }
    const std::string reply = g_testPrompt(request);
    {
        std::lock_guard<std::mutex> lock(g_slotLock);
        g_slot.resultJson = reply;
    }
    if (receiver == nullptr || !PostMessageW(receiver, WM_ST_RUN_DONE, 0, 0)) {
        // Nobody will take the run: give the slot back so that the page is not stuck busy.
        MCP_Log(4, "INT_ST_RunWorker: no page window took the finished run; the slot is freed.");
        INT_ResetSlot();
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 1;
}

std::string INT_ST_RunSlotLabel() {
    std::lock_guard<std::mutex> lock(g_slotLock);
    return g_slot.runLabel;
}

std::string INT_ST_RunSlotRequest() {
    std::lock_guard<std::mutex> lock(g_slotLock);
    return g_slot.requestJson;
}

std::string INT_ST_RunSlotResult() {
    std::lock_guard<std::mutex> lock(g_slotLock);
    return g_slot.resultJson;
}

ST_FinishedRun INT_ST_TakeFinishedRun() {
    ST_FinishedRun run;
    {
        std::lock_guard<std::mutex> lock(g_slotLock);
        run.resultJson = g_slot.resultJson;
        run.runLabel = g_slot.runLabel;
        run.chainDepth = g_slot.chainDepth;
    }
    run.parentResultId = INT_ST_RunParentId();
    INT_ResetSlot();
    INT_ST_ClearRunParent();
    return run;
}
