// TimerTools::TestPrompt: runs a prompt once, the way a timer would, without storing a timer. Reads and checks a
// fresh test's arguments or a resume token's stored state, then hands the run to the IQ execution facade.
//
// The facade and the IQ reply readers live in the IQ runtime; until it offers them, INT_Timer_RunPrompt reports the
// executor as unavailable and every run is answered as a failed run (status "failed", nothing recorded).
#include "timers/timer_tools.h"

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec_guard.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "net/text_encoding.h"
#include "server/log.h"
#include "timers/timer_internal.h"
#include "timers/timer_record.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/memory_store.h"

using plain::Lower;
using plain::Trim;

namespace {

const char kTool[] = "TimerTools::TestPrompt";
const char kDefaultSystemPrompt[] = "You are executing an immediate timer prompt test. Return only the useful answer.";
constexpr size_t kMaxTemplateChars = 4096;

struct TestArgs {
    std::string prompt, originPrompt, model, modelSecondary, systemPrompt, iqTools, iqExecMode = "auto";
    std::string guardProfile = "legacy_inproc", presetKey, manualTemplate, resumeToken;
    int32_t useDirect = 1, useTools = 1, waitSync = 0, waitTimeout = 0, softTimeout = 0, depth = 0;
    int32_t intOptions[8] = {};
    std::string words[4];
};

// The wait limit a run uses: the hard limit, or with wait_sync the soft limit, or 90 seconds.
int32_t EffectiveWaitSeconds(const TestArgs& a) {
    const int32_t hard = a.waitTimeout < 0 ? 0 : a.waitTimeout;
    if (hard == 0 && a.waitSync != 0)
        return a.softTimeout > 0 ? a.softTimeout : 90;
    return hard;
}

// "" when all fresh-test arguments pass, else the failure message (code in `code`).
std::string ReadFresh(int32_t doc, TestArgs& a, std::string& code) {
    code = "MISSING_PARAM";
    a.prompt = INT_Timer_ArgText(doc, "prompt", "");
    if (Trim(a.prompt).empty())
        a.prompt = INT_Timer_ArgText(doc, "query", "");
    if (Trim(a.prompt).empty())
        return "Required parameter 'prompt' (or 'query') is missing.";
    code = "INVALID_PARAM";
    a.model = INT_Timer_ArgText(doc, "model", "");
    a.modelSecondary = INT_Timer_ArgText(doc, "model_secondary", "");
    if (Trim(a.modelSecondary).empty())
        a.modelSecondary = INT_Timer_ArgText(doc, "model2", "");
    a.systemPrompt = INT_Timer_ArgText(doc, "system_prompt", kDefaultSystemPrompt);
    a.iqTools = INT_Timer_NoSpaces(Lower(Trim(INT_Timer_ArgText(doc, "iq_tools", ""))));
    a.iqExecMode = Lower(Trim(INT_Timer_ArgText(doc, "iq_exec_mode", "auto")));
    std::string guard = INT_Timer_ArgText(doc, "iq_guard_profile", "");
    if (Trim(guard).empty())
        guard = INT_Timer_ArgText(doc, "scheduler_guard_profile", "");
    if (!Trim(guard).empty())
        a.guardProfile = IQGuard_NormalizeProfile(guard);
    a.presetKey = IQBP_NormalizeKey(INT_Timer_ArgText(doc, "betterprompt_preset_key", ""));
    a.manualTemplate =
        INT_Timer_CutChars(INT_Timer_ArgText(doc, "betterprompt_manual_template", ""), kMaxTemplateChars);
    a.useDirect = INT_Timer_ArgBool(doc, "use_direct_lm", 1);
    a.useTools = INT_Timer_ArgBool(doc, "use_tools", 1);
    if (TT_ListContains(a.iqExecMode, kTimerExecModeOption.list) == 0)
        return kTimerExecModeOption.message;
    a.waitSync = INT_Timer_ArgBool(doc, "wait_sync", 0);
    for (const char* name : {"wait_timeout_seconds", "soft_timeout_seconds"}) {
        const std::string v = Trim(INT_Timer_ArgText(doc, name, ""));
        if (!v.empty() && TT_IsDigits(v) == 0)
            return std::string(name) + " must be integer >= 0.";
        (std::string(name) == "wait_timeout_seconds" ? a.waitTimeout : a.softTimeout) =
            v.empty() ? 0 : INT_Timer_LeadingInt(v);
    }
    std::string message;
    if (INT_Timer_ReadIntOptions(doc, a.intOptions, message) == 0)
        return message;
    for (int32_t i = 0; i < 4; ++i) {
        if (INT_Timer_ReadWordOption(doc, kTimerWordOptions[i], a.words[i], message) == 0)
            return message;
    }
    a.originPrompt = a.prompt;
    return std::string();
}

// Settings of a resumed conversation come from its stored state; the request's other arguments are ignored.
std::string ReadResume(const std::string& followUp, TestArgs& a, std::string& code) {
    code = "INVALID_PARAM";
    const std::string state = HTP_WideToUtf8(MCP_MemoryRecall(TT_ResumeKey(a.resumeToken)));
    if (Trim(state).empty())
        return "resume_token not found or expired.";
    const JsonDoc stateDoc(W_JSON_ParseString(HTP_Utf8ToWide(state)));
    if (!stateDoc)
        return "resume_token state is invalid JSON.";
    const int32_t s = stateDoc.get();
    if (Trim(followUp).empty()) {
        code = "MISSING_PARAM";
        return "follow_up is required when resume_token is supplied.";
    }
    auto text = [s](const char* k, const char* def) { return INT_Timer_ReadTextAt(s, k, def); };
    a.prompt = text("prompt", "");
    a.model = text("model", "");
    a.modelSecondary = text("model_secondary", "");
    a.systemPrompt = text("system_prompt", "");
    a.iqTools = INT_Timer_NoSpaces(Lower(Trim(text("iq_tools", ""))));
    a.iqExecMode = Lower(Trim(text("iq_exec_mode", "auto")));
    a.useDirect = INT_IO_ReadJsonBoolByPath(s, "use_direct_lm", 1);
    a.useTools = INT_IO_ReadJsonBoolByPath(s, "use_tools", 1);
    a.waitSync = INT_IO_ReadJsonBoolByPath(s, "wait_sync", 1);
    a.waitTimeout = INT_Timer_LeadingInt(text("wait_timeout_seconds", "0"));
    a.softTimeout = INT_Timer_LeadingInt(text("soft_timeout_seconds", "0"));
    for (int32_t i = 0; i < 8; ++i)
        a.intOptions[i] = INT_Timer_LeadingInt(
            text(kTimerIntOptions[i].name, std::to_string(kTimerIntOptions[i].defaultValue).c_str()));
    for (int32_t i = 0; i < 4; ++i)
        a.words[i] = Lower(Trim(text(kTimerWordOptions[i].name, kTimerWordOptions[i].defaultValue)));
    a.guardProfile = IQGuard_NormalizeProfile(text("iq_guard_profile", "legacy_inproc"));
    a.presetKey = IQBP_NormalizeKey(text("betterprompt_preset_key", ""));
    a.manualTemplate = INT_Timer_CutChars(text("betterprompt_manual_template", ""), kMaxTemplateChars);
    a.originPrompt = text("origin_prompt", "");
    if (Trim(a.originPrompt).empty())
        a.originPrompt = a.prompt;
    a.depth = INT_Timer_LeadingInt(text("resume_depth", "0"));
    if (a.depth < 0)
        a.depth = 0;
    // The continuation prompt (earlier prompt, question and follow-up) is built by the IQ runtime's follow-up
    // routine; the run below cannot start before that runtime exists, so the stored prompt stands here.
    return std::string();
}

// Out-of-range options and unknown words fall back to their defaults (a resumed state is not range-checked).
void NormaliseForRun(TestArgs& a) {
    for (int32_t i = 0; i < 8; ++i) {
        const TimerIntOption& o = kTimerIntOptions[i];
        if (a.intOptions[i] < o.minimum || a.intOptions[i] > o.maximum)
            a.intOptions[i] = o.defaultValue;
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (TT_ListContains(a.words[i], kTimerWordOptions[i].list) == 0)
            a.words[i] = kTimerWordOptions[i].defaultValue;
    }
    if (TT_ListContains(a.iqExecMode, kTimerExecModeOption.list) == 0)
        a.iqExecMode = "auto";
    if (a.waitTimeout < 0)
        a.waitTimeout = 0;
    if (a.softTimeout < 0)
        a.softTimeout = 0;
}

int32_t Answer(const TestArgs& a,
               const std::string& resumedFrom,
               const std::string& modelUsed,
               const std::string& error) {
    // A failed run: the final text falls back to the error text and the status word becomes "failed".
    const std::string finalText = Trim(error).empty() ? "No final result was produced." : error;
    const int32_t r = W_JSON_ParseString(L"{}");
    auto text = [r](const char* k, const std::string& v) { INT_Timer_SetText(r, k, v); };
    auto num = [r](const char* k, int32_t v) { INT_Timer_SetNumber(r, k, v); };
    text("status", "failed");
    text("model_used", modelUsed);
    text("model_secondary_used", a.modelSecondary);
    text("result_raw", "");
    text("response_raw", "");
    text("result", finalText);
    text("result_text", finalText);
    text("result_status", "failed");
    text("result_raw_preview", "");
    text("error", error);
    text("iq_guard_profile", a.guardProfile);
    text("scheduler_mode", IQGuard_TransportLabel(a.guardProfile));
    num("use_tools", a.useTools);
    num("wait_sync", a.waitSync);
    num("wait_timeout_seconds", EffectiveWaitSeconds(a));
    num("wait_timeout_requested", a.waitTimeout);
    num("soft_timeout_seconds", a.softTimeout);
    text("result_key", "");
    num("requires_input", 0);
    text("resume_token", "");
    num("resume_depth", a.depth);
    text("origin_prompt", a.originPrompt);
    text("ask_back.question", "");
    text("ask_back.resume_token", "");
    text("ask_back.origin_prompt", a.originPrompt);
    num("ask_back.resume_depth", a.depth);
    text("resumed_from_token", resumedFrom);
    text("executed_at", TT_NowText());
    return INT_Timer_CompleteWithDoc(r);
}

}  // namespace

int32_t INT_Timer_RunPrompt(const std::string& prompt,
                            std::string& result,
                            std::string& modelUsed,
                            std::string& error) {
    (void)prompt;
    result.clear();
    modelUsed.clear();
    error = "IQ executor is not available.";
    return 0;
}

int32_t FM_Timer_TestPrompt(int32_t doc) {
    TestArgs a;
    a.resumeToken = Trim(INT_Timer_ArgText(doc, "resume_token", ""));
    std::string followUp;
    for (const char* name : {"follow_up", "followup", "user_input"}) {
        followUp = INT_Timer_ArgText(doc, name, "");
        if (!Trim(followUp).empty())
            break;
    }
    std::string code;
    const std::string refusal = a.resumeToken.empty() ? ReadFresh(doc, a, code) : ReadResume(followUp, a, code);
    if (!refusal.empty())
        return INT_Timer_Fail(kTool, code, refusal);
    if (Trim(a.prompt).empty())
        return INT_Timer_Fail(kTool, "MISSING_PARAM", "Prompt is empty after parsing request.");
    if (Trim(a.originPrompt).empty())
        a.originPrompt = a.prompt;
    if (Trim(a.systemPrompt).empty())
        a.systemPrompt = kDefaultSystemPrompt;
    if (a.useTools == 0)
        a.iqTools.clear();
    if (a.useDirect == 0 && !(a.useTools != 0 && !a.iqTools.empty()))
        return INT_Timer_Fail(kTool, "INVALID_PARAM",
                              "Select at least one executor: use_direct_lm=true and/or use_tools=true with iq_tools.");
    NormaliseForRun(a);
    MCP_Log(kLogInfo, "FM_Timer_TestPrompt: pre-effective-wait, model=" + INT_Timer_CutChars(a.model, 120) +
                          ", tools=" + std::to_string(a.useTools) + ", direct=" + std::to_string(a.useDirect));
    MCP_Log(kLogInfo, "FM_Timer_TestPrompt: effective_wait=" + std::to_string(EffectiveWaitSeconds(a)) +
                          ", iq_guard=" + a.guardProfile);
    std::string raw, modelUsed, error;
    MCP_Log(kLogInfo, "FM_Timer_TestPrompt: before MCP_IQExec_RunConfig");
    const int32_t rc = INT_Timer_RunPrompt(a.prompt, raw, modelUsed, error);
    if (rc == 0 && Trim(error).empty())
        error = "Immediate test failed.";
    MCP_Log(kLogInfo, "FM_Timer_TestPrompt: after MCP_IQExec_RunConfig, result_len=" + std::to_string(raw.size()) +
                          ", model_used=" + INT_Timer_CutChars(modelUsed, 120) +
                          ", err_len=" + std::to_string(error.size()));
    return Answer(a, a.resumeToken, modelUsed, error);
}
