// The Dialog Arena's command-line options.
#include "shell/cmdline_arena.h"

#include "ai/local/lms_selector.h"
#include "ai/local/provider_names.h"
#include "core/base_msg.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "shell/cmdline.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_ids.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_layout.h"
#include "ui/arena/arena_models.h"
#include "ui/arena/arena_paint.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_slots.h"
#include "ui/arena/arena_window.h"

namespace {

constexpr DWORD kReadyWaitMs = 1800;
constexpr DWORD kTriggerDelayMs = 250;
constexpr const char* kTabNames[] = {"Setup", "Debate", "Logs", "Thinking"};

void SelectTab(HWND arena, int32_t tab) {
    DialogForm_SetCurrentTab(tab);
    Layout(arena);
    DialogForm_RepaintTabs(arena);
    MCP_Log(kLogInfo, std::string("Dialog tab set from command-line: ") + kTabNames[tab]);
}

void ApplySlot(HWND arena, int32_t slot, const std::string& selector) {
    std::string provider, model;
    INT_CmdLine_SplitArenaModel(plain::Trim(selector), provider, model);
    if (slot == 3) {
        if (provider == "local") {
            provider = plain::Trim(DialogForm_GetSlotCProvider(arena));
        }
        DialogForm_SetCheck(arena, IDC_DA_USE_C, 1);
        DialogForm_SetSlotCProviderModel(arena, provider.empty() ? "openai" : provider, model, true);
        DialogForm_RefreshCloudState(arena);
        return;
    }
    DialogForm_SetSlotProviderModel(arena, slot, provider, model, true);
    DialogForm_SetCheck(arena, slot == 1 ? IDC_DA_USE_A : IDC_DA_USE_B, slot == 1 ? 1 : 0);
}

}  // namespace

void INT_CmdLine_SplitArenaModel(const std::string& selector, std::string& provider, std::string& model) {
    std::string p, m;
    const bool split = LMS_ParseProviderModel(selector, p, m);
    model = split && !plain::Trim(m).empty() ? plain::Trim(m) : plain::Trim(selector);
    provider = LMChat_NormalizeProvider(p);
    if (provider.empty()) {
        provider = "local";
    }
}

void INT_CmdLine_ApplyDialogArena(HWND arena) {
    if (arena == nullptr) {
        return;
    }
    CmdLineOptions& o = INT_CmdLine_Record();
    if (!o.Prompt.empty()) {
        for (const int32_t id : {IDC_DA_ME_INPUT, IDC_DA_STANDPOINT_A, IDC_DA_STANDPOINT_B}) {
            DialogForm_SetCtlText(arena, id, o.Prompt);
        }
    }
    if (!o.Rules.empty()) {
        DialogForm_SetCtlText(arena, IDC_DA_RULES, o.Rules);
    }
    if (o.Rounds > 0) {
        DialogForm_SetCtlText(arena, IDC_DA_MAX_TURNS, std::to_string(o.Rounds));
    }
    const std::string* models[] = {&o.ModelA, &o.ModelB, &o.ModelC};
    for (int32_t slot = 1; slot <= 3; ++slot) {
        if (!plain::Trim(*models[slot - 1]).empty()) {
            ApplySlot(arena, slot, *models[slot - 1]);
        }
    }
    if (!o.IQMode.empty()) {
        for (const int32_t id : {IDC_DA_IQ_A, IDC_DA_IQ_B, IDC_DA_IQ_C}) {
            DialogForm_SetSlotIQConfig(arena, id, o.IQMode);
        }
    }
    if (o.UseTools != 0) {
        DialogForm_SetCheck(arena, IDC_DA_USE_TOOLS, 1);
    }
    if (o.ShowThinking > 0 && o.DialogTab < 0) {
        SelectTab(arena, 3);
    }
    if (!o.OutputFile.empty()) {
        DialogForm_SetCtlText(arena, IDC_DA_LOG_FILE, o.OutputFile);
        DialogForm_SetCheck(arena, IDC_DA_AUTO_LOG, 1);
    }
    DialogForm_RefreshSlotCaptions(arena);
    DialogForm_UpdateSummary(arena);
    if (o.DialogTab >= 0) {
        o.DialogTab = o.DialogTab > 3 ? 3 : o.DialogTab;
        SelectTab(arena, o.DialogTab);
    }
    MCP_Log(kLogInfo, "Dialog form populated from command-line parameters");
}

void INT_CmdLine_TriggerDiscussion(HWND arena) {
    if (INT_CmdLine_Record().Prompt.empty() || arena == nullptr) {
        return;
    }
    if (!DialogForm_GetCheck(arena, IDC_DA_USE_A) && !DialogForm_GetCheck(arena, IDC_DA_USE_B) &&
        !DialogForm_GetCheck(arena, IDC_DA_USE_C)) {
        MCP_Log(kLogWarn, "Cannot auto-trigger: No models enabled");
        return;
    }
    MCP_Log(kLogInfo, "Auto-triggering discussion from command-line...");
    PostMessageW(arena, WM_COMMAND, MAKEWPARAM(IDC_DA_START, BN_CLICKED), 0);
}

void INT_CmdLine_OpenDialogArena(HWND owner) {
    MCP_Log(kLogInfo, "Auto-opening Dialog form...");
    ShowDialogForm(owner);
    const HWND arena = DialogForm_Window();
    if (arena == nullptr || INT_CmdLine_HasDialogArgs() == 0) {
        return;
    }
    MCP_Log(kLogInfo, "Applying command-line parameters to Dialog...");
    for (DWORD waited = 0; waited < kReadyWaitMs && GetDlgItem(arena, IDC_DA_MODEL_A) == nullptr; waited += 50) {
        BAS_SleepPumping(50);
    }
    BAS_SleepPumping(200);  // the deferred model population (80 ms) runs before the slots are filled
    if (!IsWindow(arena)) {
        return;
    }
    INT_CmdLine_ApplyDialogArena(arena);
    const CmdLineOptions& o = INT_CmdLine_Record();
    if (o.AutoStart == 0 || plain::Trim(o.Prompt).empty()) {
        return;
    }
    if (GetDlgItem(arena, IDC_DA_MODEL_A) == nullptr) {
        MCP_Log(kLogWarn, "Auto-trigger skipped: model list not ready yet.");
        return;
    }
    MCP_Log(kLogInfo, "Auto-triggering discussion...");
    BAS_SleepPumping(kTriggerDelayMs);
    INT_CmdLine_TriggerDiscussion(arena);
}
