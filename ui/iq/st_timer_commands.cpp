// Stored-timer commands of the IQTools page. A load fills the form from the record TimerTools::GetTimer gives,
// with the form's defaults for fields the record lacks; the delete of one timer runs on a worker thread that
// posts WM_ST_DELETE_DONE; Delete All asks first. Nothing here deletes a timer without the user's command.
#include "ui/iq/st_timer_commands.h"

#include <objbase.h>
#include <process.h>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_bridge.h"
#include "ai/local/lms_instances.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/store.h"
#include "timers/timer_tools.h"
#include "tools/registry/tool_io_args.h"
#include "trading/console/kt_settings.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_timer_list.h"

namespace {

constexpr unsigned kWorkerStackBytes = 1048576;
constexpr int32_t kManualTemplateChars = 4096;
constexpr int32_t kStopReplyLogChars = 400;
constexpr int32_t kDelayUntilFree = 2199;
constexpr const char* kDeleteTitle = "IQTools - Delete";

struct DeleteJob {
    HWND requestWindow = nullptr;
    std::string timerId, resultJson;
};
DeleteJob g_delete;

struct ToolBox {
    int32_t id;
    const char* key;
};
const ToolBox kToolBoxes[] = {{2131, "chainofthought"}, {2132, "selfcritique"}, {2133, "multivote"},
                              {2134, "validate"},       {2135, "crossresolve"}, {2136, "ensemble"},
                              {2137, "debate"},         {2206, "betterprompt"}};
struct NumberField {
    const char* member;
    int32_t id;
};
const NumberField kIqNumbers[] = {
    {"cot_max_steps", 2160},    {"self_iterations", 2161},  {"self_quality_threshold", 2168}, {"mv_vote_count", 2162},
    {"val_max_attempts", 2164}, {"cross_max_rounds", 2165}, {"ens_aspect_count", 2166},       {"deb_rounds", 2167}};
const NumberField kIqChoices[] = {{"mv_mode", 2163},
                                  {"val_validation_type", 2169},
                                  {"ens_merge_strategy", 2170},
                                  {"deb_conclusion_type", 2171}};

// The record of a timer, "timer." + field.
std::string INT_Path(const char* field) {
    return std::string("timer.") + field;
}

std::string INT_Text(int32_t doc, const char* field) {
    const std::string path = INT_Path(field);
    return W_JSON_GetTypeByPathUtf8(doc, path) == kJsonTypeString ? W_JSON_GetStringByPathUtf8(doc, path) : "";
}

std::string INT_Trimmed(int32_t doc, const char* field) {
    return plain::Trim(INT_Text(doc, field));
}

// A number field as the decimal text of its value, whether stored as number or text; "" when missing.
std::string INT_NumberText(int32_t doc, const char* field) {
    const std::string path = INT_Path(field);
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    if (type == kJsonTypeNumber) {
        return W_JSON_GetNumberByPathUtf8(doc, path);
    }
    return type == kJsonTypeString ? plain::Trim(W_JSON_GetStringByPathUtf8(doc, path)) : "";
}

bool INT_Bool(int32_t doc, const char* field, bool defaultValue) {
    return INT_IO_ReadJsonBoolByPath(doc, INT_Path(field), defaultValue ? 1 : 0) != 0;
}

std::string INT_Or(const std::string& value, const char* fallback) {
    return value.empty() ? std::string(fallback) : value;
}

// {"timer_id": id}, with "enabled" when it is 0 or 1.
std::string INT_TimerArgs(const std::string& id, int32_t enabled = -1) {
    const JsonDoc args(W_JSON_ParseStringUtf8("{}"));
    W_JSON_SetStringByPathUtf8(args.get(), "timer_id", id);
    if (enabled >= 0) {
        W_JSON_SetNumberByPathUtf8(args.get(), "enabled", enabled != 0 ? "1" : "0");
    }
    return HTP_WideToUtf8(W_JSON_ToString(args.get(), 0, 0));
}

// The answer of TimerTools::GetTimer that holds the record (the tool result wraps it in its content text); 0 when
// there is none.
int32_t INT_GetTimer(const std::string& id) {
    const std::string reply = MCP_Timer_GetTimer(INT_TimerArgs(id));
    int32_t doc = 0;
    if (INT_ST_ParseResultJson(reply, doc) == 0) {
        return 0;
    }
    if (W_JSON_GetTypeByPathUtf8(doc, "timer") == kJsonTypeObject) {
        return doc;
    }
    const std::string inner = W_JSON_GetStringByPathUtf8(doc, "content[0].text");
    W_JSON_FreeHandle(doc);
    doc = 0;
    if (INT_ST_TryParseJsonText(inner, doc) != 0 && W_JSON_GetTypeByPathUtf8(doc, "timer") == kJsonTypeObject) {
        return doc;
    }
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return 0;
}

struct Schedule {
    std::string type, runAt, every, daily, weekdays, start, end;
};

// The stored schedule settled by type: the type's own fields (with the form's defaults), the others empty.
Schedule INT_SettleSchedule(int32_t doc) {
    Schedule s;
    s.type = plain::Lower(INT_Trimmed(doc, "schedule_type"));
    if (s.type.empty()) {
        s.type = "once";
    }
    if (s.type == "once") {
        s.runAt = INT_ST_NormalizeDateTime(INT_Trimmed(doc, "run_at"));
        if (s.runAt.empty()) {
            s.runAt = INT_ST_DefaultRunAt();
        }
    } else if (s.type == "interval") {
        s.every = INT_Or(INT_NumberText(doc, "every_minutes"), "60");
    } else if (s.type == "daily" || s.type == "weekly") {
        s.daily = INT_Or(INT_Trimmed(doc, "daily_time"), "09:00");
        if (s.type == "weekly") {
            s.weekdays = INT_Trimmed(doc, "weekdays");
        }
    } else if (s.type == "hourly_window") {
        s.every = INT_Or(INT_NumberText(doc, "every_minutes"), "60");
        s.start = INT_Or(INT_NumberText(doc, "hour_start"), "8");
        s.end = INT_Or(INT_NumberText(doc, "hour_end"), "16");
    } else {
        s.type = "once";
        s.runAt = INT_ST_DefaultRunAt();
    }
    return s;
}

void INT_LoadSchedule(HWND window, int32_t doc) {
    const Schedule s = INT_SettleSchedule(doc);
    INT_ST_SetScheduleType(window, s.type);
    INT_ST_SetCtlText(window, IDC_ST_RUN_AT, s.runAt);
    INT_ST_SetCtlText(window, IDC_ST_EVERY_MINUTES, s.every);
    INT_ST_SetCtlText(window, IDC_ST_DAILY_TIME, s.daily);
    INT_ST_SetWeekdayChecks(window, s.weekdays);
    INT_ST_SetCtlText(window, IDC_ST_HOUR_START, s.start);
    INT_ST_SetCtlText(window, IDC_ST_HOUR_END, s.end);
    INT_ST_SetCtlText(window, IDC_ST_SOFT_TIMEOUT, INT_Or(INT_NumberText(doc, "soft_timeout_seconds"), "0"));
}

std::string INT_VisionProviderOf(int32_t doc) {
    std::string provider = plain::Lower(INT_Trimmed(doc, "vision_provider"));
    if (provider == "local") {
        provider = "lmstudio";
    }
    if (provider.empty()) {
        provider = INT_Bool(doc, "vision_use_openai", false) ? "openai" : "lmstudio";
    }
    return provider == "openai" || provider == "openrouter" ? provider : "lmstudio";
}

void INT_LoadModels(HWND window, int32_t doc) {
    const std::string model = INT_Text(doc, "model");
    std::string provider = plain::Lower(INT_Trimmed(doc, "model_provider"));
    std::string modelProvider, modelA;
    INT_ST_SplitProviderModel(model, modelProvider, modelA);
    if (provider.empty()) {
        provider = plain::Lower(plain::Trim(modelProvider));
    }
    std::string secondary = INT_Text(doc, "model_secondary");
    if (plain::Trim(secondary).empty()) {
        secondary = INT_Text(doc, "model2");
    }
    const bool hasSecondary = !plain::Trim(secondary).empty();
    INT_ST_SetCtlText(window, IDC_ST_HAS_SECONDARY, hasSecondary ? "1" : "0");
    std::string unused, modelB;
    INT_ST_SplitProviderModel(hasSecondary ? secondary : model, unused, modelB);
    if (provider != "openai" && provider != "openrouter" && provider != "coingecko") {
        provider = "local";
        modelA = LMS_DisplayModelName(modelA);
        modelB = LMS_DisplayModelName(modelB);
    }
    INT_ST_ModelLoadBegin(window, "load timer");
    INT_ST_FillProviderCombo(window, provider);
    INT_ST_FillVisionProviderCombo(window, "lmstudio");
    PopulateModelCombo(window);
    INT_ST_SelectComboText(window, IDC_ST_MODEL, modelA);
    INT_ST_SelectComboText(window, IDC_ST_MODEL2, modelB);
    const std::string vision = INT_VisionProviderOf(doc);
    INT_ST_SelectVisionProvider(window, vision);
    INT_ST_SetCheck(window, IDC_ST_VISION_OPENAI, vision == "openai" || vision == "openrouter" ? 1 : 0);
    PopulateVisionModelCombo(window);
    INT_ST_ModelLoadEnd(window, "load timer");
}

void INT_LoadIqOptions(HWND window, int32_t doc) {
    INT_ST_SelectComboText(window, IDC_ST_VISION_MODEL, INT_Trimmed(doc, "vision_model"));
    INT_ST_SelectComboText(window, IDC_ST_ENABLED, INT_Bool(doc, "enabled", true) ? "true" : "false");
    INT_ST_SelectComboText(window, IDC_ST_PERSIST, INT_Text(doc, "persistence"));
    INT_ST_SetCheck(window, IDC_ST_DIRECT_LM, INT_Bool(doc, "use_direct_lm", true) ? 1 : 0);
    INT_ST_SetCheck(window, IDC_ST_USE_TOOLS, INT_Bool(doc, "use_tools", true) ? 1 : 0);
    INT_ST_SetCheck(window, kDelayUntilFree, INT_Bool(doc, "delay_until_free", false) ? 1 : 0);
    INT_ST_SelectComboText(window, IDC_ST_IQFLOW, INT_Text(doc, "iq_exec_mode"));
    std::string guard = INT_Text(doc, "iq_guard_profile");
    if (plain::Trim(guard).empty()) {
        guard = INT_Text(doc, "scheduler_guard_profile");
    }
    INT_ST_SelectComboText(window, IDC_ST_IQGUARD, INT_ST_NormalizeGuardProfile(guard));
    const std::string chain = plain::Lower(INT_Trimmed(doc, "iq_tools"));
    INT_ST_SetCtlText(window, IDC_ST_IQ_CHAIN, chain);
    const std::string wrapped = "," + chain + ",";
    for (const ToolBox& box : kToolBoxes) {
        INT_ST_SetCheck(window, box.id, wrapped.find("," + std::string(box.key) + ",") != std::string::npos);
    }
    KT_ConsoleSettings& shared = KT_Settings();
    const std::string preset = INT_Text(doc, "betterprompt_preset_key");
    shared.betterprompt_preset_key = IQBP_NormalizeKey(preset);
    shared.betterprompt_manual_template =
        plain::Utf8(plain::Wide(INT_Text(doc, "betterprompt_manual_template")).substr(0, kManualTemplateChars));
    if (IQBP_IsCatalogPreset(shared.betterprompt_preset_key) != 0) {
        shared.betterprompt_last_catalog_key = shared.betterprompt_preset_key;
    }
    for (const NumberField& field : kIqNumbers) {
        INT_ST_SetCtlText(window, field.id, INT_NumberText(doc, field.member));
    }
    for (const NumberField& field : kIqChoices) {
        INT_ST_SelectComboText(window, field.id, INT_Text(doc, field.member));
    }
}

unsigned __stdcall INT_DeleteWorkerEntry(void* parameter) {
    return static_cast<unsigned>(DeleteWorker(parameter));
}

}  // namespace

int32_t INT_ST_TimerLoadSelected(HWND window, const std::string& timerId) {
    const std::string id = plain::Trim(timerId);
    if (id.empty()) {
        return 0;
    }
    const JsonDoc doc(INT_GetTimer(id));
    if (doc.get() <= 0) {
        MCP_Log(4, "INT_ST_TimerLoadSelected: TimerTools::GetTimer gave no readable record for " + id);
        return 0;
    }
    const std::string name = INT_Trimmed(doc.get(), "timer_name");
    INT_ST_SetCtlText(window, IDC_ST_PROMPT, INT_Text(doc.get(), "prompt"));
    INT_LoadSchedule(window, doc.get());
    INT_LoadModels(window, doc.get());
    if (INT_ST_ModelSelectionText(window).empty() || !name.empty()) {
        INT_ST_SetCtlText(window, IDC_ST_TIMER_NAME, name);
    } else {
        INT_ST_AutoNameTimer(window, id);
    }
    INT_LoadIqOptions(window, doc.get());
    INT_ST_CurrentTimerId = id;
    INT_ST_UpdateStatus(window);
    return 1;
}

int32_t INT_ST_TimerToggleSelected(HWND window) {
    const std::string id = INT_ST_GetSelectedTimerId(window);
    if (id.empty()) {
        return 0;
    }
    bool enabled = true;
    {
        const JsonDoc doc(INT_GetTimer(id));
        if (doc.get() <= 0) {
            MCP_Log(4, "INT_ST_TimerToggleSelected: TimerTools::GetTimer gave no readable record for " + id);
            return 0;
        }
        enabled = INT_Bool(doc.get(), "enabled", true);
    }
    if (INT_ST_ResultIsFailure("timer_toggle", MCP_Timer_UpdateTimer(INT_TimerArgs(id, enabled ? 0 : 1)))) {
        MCP_Log(1, "[SetTimer GUI] TimerTools::UpdateTimer toggle failed.");
    }
    TimerListRefresh(window);
    return 1;
}

int32_t TimerDeleteSelected(HWND window) {
    const std::string id = INT_ST_GetSelectedTimerId(window);
    if (id.empty()) {
        INT_ST_MessageBox(nullptr, "Select a stored timer first.", kDeleteTitle, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (INT_ST_BusyTimerDelete != 0) {
        INT_ST_MessageBox(nullptr, "A timer delete is already running. Please wait until it completes.", kDeleteTitle,
                          MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    g_delete = DeleteJob{window, id, ""};
    INT_ST_BusyTimerDelete = 1;
    INT_ST_SetCtlText(window, IDC_ST_STATUS, "Deleting timer in background...");
    INT_ST_UpdateStatus(window);
    const uintptr_t thread = _beginthreadex(nullptr, kWorkerStackBytes, &INT_DeleteWorkerEntry, nullptr, 0, nullptr);
    if (thread == 0) {
        MCP_Log(1, "TimerDeleteSelected: the delete worker thread could not be started.");
        g_delete = DeleteJob();
        INT_ST_BusyTimerDelete = 0;
        INT_ST_UpdateStatus(window);
        INT_ST_MessageBox(nullptr, "Could not start timer delete worker thread.", kDeleteTitle, MB_OK | MB_ICONWARNING);
        return 0;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return 1;
}

DWORD WINAPI DeleteWorker(LPVOID /*parameter*/) {
    const HRESULT com = CoInitialize(nullptr);
    const std::string id = plain::Trim(g_delete.timerId);
    HWND target = g_delete.requestWindow;
    if (target == nullptr || !IsWindow(target)) {
        target = INT_ST_HostWindow != nullptr && IsWindow(INT_ST_HostWindow) ? INT_ST_HostWindow : nullptr;
    }
    std::string reply;
    if (id.empty()) {
        reply = R"({"status":"failed","error":"missing timer id"})";
    } else {
        reply = MCP_Timer_ClearTimer(INT_TimerArgs(id));
    }
    g_delete.resultJson = reply;
    if (target == nullptr || !PostMessageW(target, WM_ST_DELETE_DONE, 0, 0)) {
        // No page will finish the delete: free the job so that the next delete is not refused for ever.
        MCP_Log(4, "DeleteWorker: no page window took the finished delete of " + id + ": " + reply);
        g_delete = DeleteJob();
        INT_ST_BusyTimerDelete = 0;
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 1;
}

ST_FinishedDelete INT_ST_TakeFinishedDelete() {
    ST_FinishedDelete done{g_delete.requestWindow, g_delete.timerId, g_delete.resultJson};
    g_delete = DeleteJob();
    INT_ST_BusyTimerDelete = 0;
    return done;
}

int32_t INT_ST_TimerDeleteAll(HWND window) {
    if (INT_ST_MessageBox(nullptr, "Delete ALL stored timers? This cannot be undone.", "IQTools - Delete All",
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        return 0;
    }
    if (!INT_ST_ResultIsFailure("delete_all", MCP_Timer_ClearTimer(R"({"all":true})"))) {
        INT_ST_CurrentTimerId.clear();
        TimerListRefresh(window);
        return 1;
    }
    MCP_Log(1, "[SetTimer GUI] TimerTools::ClearTimer(all=true) failed.");
    INT_ST_MessageBox(nullptr, "Delete all failed. Check log for details.", "IQTools", MB_OK | MB_ICONERROR);
    return 0;
}

int32_t StopAllIQ(HWND window) {
    const std::string reply = MCP_IQ_StopAllOperations(1);
    MCP_Log(2, "[SetTimer GUI] MCP_IQ_StopAllOperations returned: " +
                   plain::Utf8(plain::Wide(reply).substr(0, kStopReplyLogChars)));
    INT_ST_CurrentTimerId.clear();
    INT_ST_LastTimedKey.clear();
    INT_ST_ClearFollowContext();
    INT_ST_LastResultText.clear();
    INT_ST_SetCtlText(window, IDC_ST_RESULT, reply);
    TimerListRefresh(window);
    INT_ST_UpdateStatus(window);
    return 1;
}
