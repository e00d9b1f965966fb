// BetterPrompt. The handler runs on the connection thread and stores the query itself as the task's payload (no
// JSON, no model keys); the other arguments travel in the task fields. Each task runs on its own detached thread
// with COM and passes its model to every call itself, so it neither reads nor changes the IQ model layer's model
// after choosing it. Tasks share only the "IQ_Enhanced" memory cell, which holds the prompt improved last.
#include "ai/iq/iq_strategy_better_prompt.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_betterprompt.h"
#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/text.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/registry/outcome.h"

namespace {

constexpr char kFullName[] = "IQTools::BetterPrompt";
constexpr char kTool[] = "BetterPrompt";
constexpr char kCrLf[] = "\r\n";
constexpr size_t kManualTemplateChars = 4096;
constexpr size_t kMinEnhancedChars = 10;
constexpr size_t kShortReplyChars = 120;
constexpr char kQueryKeys[] =
    "origin_query,base_query,base_prompt,user_request,user_query,source_query,effective_query,raw_query,query,"
    "prompt,text,message,input,user_prompt,userPrompt,question,request,instruction";
constexpr char kExecuteSystem[] =
    "You are an assistant that executes requests and returns only final user-facing output.";

std::atomic<IQThreadStarter> g_starter{nullptr};

struct BpRun {
    int32_t slot = 0;
    std::string taskId;
    std::string query;
    std::string style;
    std::string preset;
    std::string manualTemplate;
    std::string model;
    std::string enhanced;
    std::string applied;
    std::string autoReason;
    std::string answer;
};

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The first `n` characters (UTF-16 units) of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t n) {
    const std::wstring wide = HTP_Utf8ToWide(text);
    return wide.size() <= n ? text : HTP_WideToUtf8(wide.substr(0, n));
}

size_t CharCount(const std::string& text) {
    return HTP_Utf8ToWide(text).size();
}

std::string StyleOrDefault(const std::string& style) {
    const std::string s = plain::Trim(style);
    return s.empty() ? std::string("detailed") : s;
}

bool MustStop(const BpRun& run, const std::string& why) {
    return IQ_StrategyMustStop(run.slot, kTool, run.taskId, why);
}

void Status(const BpRun& run, const std::string& progress) {
    IQAsync_UpdateStatus(kTool, run.taskId, "running", progress, 0);
}

bool StartThread(int32_t token) {
    const IQThreadStarter starter = g_starter.load();
    if (starter != nullptr) {
        return starter(&IQ_Thread_BetterPrompt, token);
    }
    if (IQ_StartDetachedThread(&IQ_Thread_BetterPrompt, token, true)) {
        return true;
    }
    MCP_Log(kLogError, "IQ_BetterPrompt: CreateThread failed, code " + std::to_string(GetLastError()));
    return false;
}

// The model of every call: the task's argument, else the IQ model layer's, else LM Studio's loaded slot 1.
std::string ChooseModel(const std::string& requested) {
    std::string model = plain::Trim(requested);
    if (model.empty()) {
        model = plain::Trim(IQAPI_GetModel());
    }
    if (model.empty()) {
        model = plain::Trim(LMS_GetLoadedModel(1));
    }
    return model;
}

std::string ExecutionPrompt(const BpRun& run) {
    std::string x = std::string("Execute the following user request and return only the final result content.") +
                    kCrLf + "Do NOT return rewritten prompts, prompt improvements, titles, or analysis." + kCrLf +
                    "Do NOT prefix with labels like 'Improved Prompt'." + kCrLf;
    if (IQ_DelimitersRequired(run.query) != 0) {
        x += IQ_DelimiterInstruction(run.query) + kCrLf;
    }
    return x + kCrLf + "REQUEST:" + kCrLf + run.enhanced;
}

// B7 and B8: the improved prompt; false when the thread must end.
bool Enhance(BpRun& run) {
    int32_t defaultMode = 0;
    const std::string presetPrompt = IQBP_BuildPresetPrompt(run.query, run.preset, "", run.manualTemplate, run.model,
                                                            run.applied, run.autoReason, defaultMode);
    if (defaultMode == 0) {
        run.enhanced = plain::Trim(presetPrompt);
        if (run.enhanced.empty()) {
            run.enhanced = run.query;
        }
        return true;
    }
    run.applied.clear();
    const std::string reply =
        LMS_SimpleChat(run.model, "You are a Prompt Engineering Expert.",
                       IQBP_DefaultEnhancePrompt(run.query, run.style), 0.4f, IQAPI_EffectiveMaxTokens(2000));
    run.enhanced = plain::Trim(reply);
    if (CharCount(run.enhanced) < kMinEnhancedChars) {
        run.enhanced = run.query;
    }
    return !MustStop(run, "Cancelled while enhancing prompt.");
}

// B10 to B12: the execution reply; false when the thread ended (stopped, or the task failed).
bool Execute(BpRun& run) {
    Status(run, "Executing enhanced prompt (80%)");
    if (MustStop(run, "Cancelled before enhanced prompt execution.")) {
        return false;
    }
    const std::string x = ExecutionPrompt(run);
    run.answer = LMS_SimpleChat(run.model, kExecuteSystem, x, 0.7f, IQAPI_EffectiveMaxTokens(3000));
    if (MustStop(run, "Cancelled during enhanced prompt execution.")) {
        return false;
    }
    if (IQ_BP_LooksLikePrompt(run.answer)) {
        const std::string retry = LMS_SimpleChat(run.model, kExecuteSystem, x, 0.45f, IQAPI_EffectiveMaxTokens(3000));
        if (MustStop(run, "Cancelled during BetterPrompt retry.")) {
            return false;
        }
        // A retry that brings nothing back must not throw away a first answer that was merely short.
        if (!plain::Trim(retry).empty() || plain::Trim(run.answer).empty()) {
            run.answer = retry;
        }
    }
    if (plain::Trim(run.answer).empty()) {
        std::string error = plain::Trim(LMS_GetLastError());
        if (error.empty()) {
            error = "Failed to get response from LLM";
        }
        IQAsync_FailTask(run.slot, kTool, run.taskId, error, 0);
        return false;
    }
    return true;
}

std::string Member(const char* key, const std::string& value) {
    return IQ_JsonQuote(key) + ":\"" + W_JSON_EscapeStringUtf8(value) + "\"";
}

std::string ResultText(const BpRun& run) {
    return "{" + Member("final_answer", run.answer) + "," + Member("enhanced_prompt", run.enhanced) + "," +
           Member("preset_requested", run.preset) + "," + Member("preset_applied", run.applied) + "," +
           Member("model_used", run.model) + "," + Member("auto_reason", run.autoReason) + "," +
           Member("status", "completed") + "}";
}

}  // namespace

void INT_IQ_BP_SetThreadStarterForTests(IQThreadStarter starter) {
    g_starter.store(starter);
}

std::string IQ_BP_GetArgText(int32_t doc, const std::string& key) {
    return IQ_GetArgText(doc, key);
}

std::string IQ_BP_FirstArgOfList(int32_t doc, const std::string& keys, std::string& firstNonEmpty) {
    firstNonEmpty.clear();
    std::vector<std::string> names;
    W_JSON_SplitString(keys, ",", names);
    for (const std::string& name : names) {
        const std::string value = plain::Trim(IQ_BP_GetArgText(doc, plain::Trim(name)));
        if (value.empty()) {
            continue;
        }
        if (firstNonEmpty.empty()) {
            firstNonEmpty = value;
        }
        if (!IQ_BP_IsWrapperText(value)) {
            return value;
        }
    }
    return firstNonEmpty;
}

std::string IQ_BP_GetQueryArg(int32_t doc) {
    std::string first;
    return plain::Trim(IQ_BP_FirstArgOfList(doc, kQueryKeys, first));
}

bool IQ_BP_IsWrapperText(const std::string& text) {
    const std::string t = plain::Lower(plain::Trim(text));
    if (t.empty()) {
        return false;
    }
    for (const char* phrase : {"improve the following user request", "improve the following prompt",
                               "refine the following prompt", "rewrite the following user request"}) {
        if (Contains(t, phrase)) {
            return true;
        }
    }
    return (Contains(t, "the following user request") && Contains(t, "prompt")) ||
           (Contains(t, "return only the final result content") && Contains(t, "request:"));
}

std::string IQ_BP_GetStyleArg(int32_t doc) {
    for (const char* key : {"style", "mode", "tone", "format"}) {
        const std::string value = plain::Trim(IQ_BP_GetArgText(doc, key));
        if (!value.empty()) {
            return value;
        }
    }
    return "detailed";
}

std::string IQ_BP_GetPresetArg(int32_t doc) {
    return IQBP_NormalizeKey(IQ_BP_GetArgText(doc, "preset"));
}

std::string IQ_BP_GetManualTemplateArg(int32_t doc) {
    return FirstChars(IQ_BP_GetArgText(doc, "manual_template"), kManualTemplateChars);
}

std::string IQ_BP_GetModelArg(int32_t doc) {
    return plain::Trim(IQ_BP_GetArgText(doc, "model"));
}

void IQ_BP_StoreTempMemory(const std::string& key, const std::string& text) {
    IQ_StoreMemoryUtf8(key, text, 0);
}

bool IQ_BP_LooksLikePrompt(const std::string& reply) {
    const std::string t = plain::Trim(reply);
    if (t.empty()) {
        return true;
    }
    const std::string l = plain::Lower(t);
    for (const char* marker : {"improved prompt", "refined prompt", "here?s a refined", "here's a refined"}) {
        if (Contains(l, marker)) {
            return true;
        }
    }
    return plain::StartsWith(l, "prompt:") || CharCount(t) < kShortReplyChars;
}

int32_t FM_IQ_BetterPrompt(int32_t requestDoc) {
    const std::string query = IQ_BP_GetQueryArg(requestDoc);
    if (query.empty()) {
        return MCP_IO_FailedResponse(kFullName, "MISSING_PARAM",
                                     "Required prompt text is missing. Use query/prompt/text/message/input.");
    }
    const std::string style = IQ_BP_GetStyleArg(requestDoc);
    std::string preset = IQ_BP_GetPresetArg(requestDoc);
    const std::string manualTemplate = IQ_BP_GetManualTemplateArg(requestDoc);
    const std::string model = IQ_BP_GetModelArg(requestDoc);
    if (preset.empty() && !plain::Trim(manualTemplate).empty()) {
        preset = "MANUAL";
    }
    std::string taskId;
    int32_t slot = 0;
    if (IQAsync_BeginTask(kTool, query, taskId, slot, 0) == 0) {
        return MCP_IO_FailedResponse(kFullName, "ASYNC_ERROR", "Failed to create async task.");
    }
    IQAsync_SetTaskField(taskId, "query", query);
    IQAsync_SetTaskField(taskId, "style", style);
    IQAsync_SetTaskField(taskId, "preset_requested", preset);
    IQAsync_SetTaskField(taskId, "manual_template", manualTemplate);
    IQAsync_SetTaskField(taskId, "model", model);
    IQAsync_SetTaskField(taskId, "enhanced", "");
    IQAsync_UpdateStatus(kTool, taskId, "processing", "Starting prompt enhancement...", 0);
    MCP_Log(kLogInfo, "IQ_BetterPrompt: Started processing model='" + model + "'");
    if (!StartThread(IQAsync_GetSlotToken(slot))) {
        IQAsync_FailTask(slot, kTool, taskId, "Failed to start background thread.", 0);
        return MCP_IO_FailedResponse(kFullName, "THREAD_ERROR", "Failed to start background thread.");
    }
    const std::string reply = IQAsync_BuildProcessingReply(
        taskId, "BetterPrompt is running in background. Use IQTools::GetResult with task_id.", "30-90 seconds", "");
    MCP_Log(kLogInfo, "IQ_BetterPrompt: returned async task id immediately after worker start");
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(reply));
}

int32_t IQ_Thread_BetterPrompt(int32_t slotToken) {
    BpRun run;
    if (IQAsync_AttachWorker(slotToken, run.slot, run.taskId) == 0) {
        return 0;
    }
    run.style = StyleOrDefault(IQAsync_GetTaskField(run.taskId, "style"));
    run.preset = IQBP_NormalizeKey(IQAsync_GetTaskField(run.taskId, "preset_requested"));
    run.manualTemplate = FirstChars(IQAsync_GetTaskField(run.taskId, "manual_template"), kManualTemplateChars);
    const std::string requestedModel = IQAsync_GetTaskField(run.taskId, "model");
    Status(run, "Enhancing prompt (40%)");
    if (MustStop(run, "Cancelled while preparing BetterPrompt.")) {
        return 0;
    }
    run.query = IQAsync_GetPayload(run.slot);
    if (plain::Trim(run.query).empty()) {
        IQAsync_FailTask(run.slot, kTool, run.taskId, "Empty query provided", 0);
        return 0;
    }
    if (IQAPI_EnsureReady() == 0 && IQAPI_Init() == 0) {
        IQAsync_FailTask(run.slot, kTool, run.taskId, IQAPI_InitFailureText(), 0);
        return 0;
    }
    run.model = ChooseModel(requestedModel);
    if (!Enhance(run)) {
        return 0;
    }
    IQ_BP_StoreTempMemory("IQ_Enhanced", run.enhanced);
    IQAsync_SetTaskField(run.taskId, "enhanced", run.enhanced);
    IQAsync_SetTaskField(run.taskId, "preset_requested", run.preset);
    IQAsync_SetTaskField(run.taskId, "preset_applied", run.applied);
    IQAsync_SetTaskField(run.taskId, "auto_reason", run.autoReason);
    if (!Execute(run)) {
        return 0;
    }
    IQAsync_FinishTask(run.slot, kTool, run.taskId, ResultText(run), 0);
    return 1;
}
