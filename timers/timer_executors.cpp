// The prompt executors: the direct and fallback model stages, the run's bookkeeping and the execution result
// document. The chain stage lives in timer_exec_chain.cpp. No module state: a run's state lives in its
// PromptExecState on the caller's thread; what runs share (the executor flag, the worker's breaker, the model
// client) guards itself.
#include "timers/timer_executors.h"

#include <windows.h>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_exec_wait.h"
#include "ai/iq/iq_exec_worker.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "timers/timer_exec_internal.h"
#include "timers/timer_internal.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"

using plain::Lower;
using plain::Trim;

namespace {

// Used by NormaliseEntry when the caller passes a token limit below 1.
constexpr int32_t kDefaultMaxTokens = 4096;
constexpr int32_t kExecutorPollMs = 10;
// Lower limit of the wait in ExecutorHold::Take, so a short timeout of 2 seconds still waits 5000
// ms for a busy executor.
constexpr int32_t kExecutorMinWaitMs = 5000;
constexpr int32_t kExecutorDefaultWaitMs = 60000;
constexpr size_t kLogChars = 120;

const char kPleaseProvide[] = "Please provide additional details.";

// A row pairs a member pointer with its range, so one loop in BoundOptions covers the numeric
// options. The default has to lie inside the range, since it is written without a further check.
struct IntBound {
    int32_t PromptExecArgs::*field;
    int32_t minimum, maximum, defaultValue;
};
const IntBound kIntBounds[] = {
    {&PromptExecArgs::cot_max_steps, 3, 12, 8},          {&PromptExecArgs::self_iterations, 1, 5, 2},
    {&PromptExecArgs::self_quality_threshold, 1, 10, 8}, {&PromptExecArgs::mv_vote_count, 3, 8, 5},
    {&PromptExecArgs::val_max_attempts, 1, 5, 3},        {&PromptExecArgs::cross_max_rounds, 1, 3, 1},
    {&PromptExecArgs::ens_aspect_count, 2, 6, 3},        {&PromptExecArgs::deb_rounds, 1, 5, 3},
};
// The accepted words stand in one comma-separated lower-case list, because BoundOptions
// lower-cases the option before it looks it up.
struct WordBound {
    std::string PromptExecArgs::*field;
    const char* list;
    const char* defaultValue;
};
const WordBound kWordBounds[] = {
    {&PromptExecArgs::mv_mode, "vote,synthesize", "synthesize"},
    {&PromptExecArgs::val_validation_type, "all,factual,logic,code,complete", "all"},
    {&PromptExecArgs::ens_merge_strategy, "sequential,parallel", "sequential"},
    {&PromptExecArgs::deb_conclusion_type, "both,winner,synthesis", "both"},
    {&PromptExecArgs::iq_exec_mode, "auto,fanout,pipeline", "auto"},
};

void BoundOptions(PromptExecArgs& a) {
    for (const IntBound& b : kIntBounds) {
        int32_t& v = a.*b.field;
        // A value out of range takes the default, not the nearest limit: cot_max_steps 20 becomes
        // 8 rather than 12, and 2 becomes 8 rather than 3.
        if (v < b.minimum || v > b.maximum)
            v = b.defaultValue;
    }
    for (const WordBound& b : kWordBounds) {
        std::string& w = a.*b.field;
        // The cleaned word is written back, so ChooseMode can compare iq_exec_mode with plain
        // lower-case words and the result document shows the word that was applied.
        w = Lower(Trim(w));
        if (TT_ListContains(w, b.list) == 0)
            w = b.defaultValue;
    }
}

// Lower-case comma list without spaces; ";" and "|" separate like ","; one trailing "," dropped.
std::string NormaliseChain(const std::string& chain) {
    std::string out;
    // Example: " A; B | " is trimmed and lower-cased to "a; b |", the separators turn into commas
    // and the blanks drop out, which gives "a,b,", and the last comma is then cut to leave "a,b".
    for (char c : Lower(Trim(chain))) {
        if (c == ' ')
            continue;
        out += (c == ';' || c == '|') ? ',' : c;
    }
    if (!out.empty() && out.back() == ',')
        out.pop_back();
    return out;
}

// Counts the chain items that have a canonical tool name. Unrecognised items add nothing to the
// count but stay in the chain text, so a chain can be non-empty while the count is 0.
int32_t CountRecognised(const std::string& chain) {
    int32_t count = 0;
    for (const std::string& item : IQChain_Items(chain)) {
        if (!IQGuard_CanonicalToolName(item).empty())
            ++count;
    }
    return count;
}

// Needs recognised_count, fanout_eligible and the bounded iq_exec_mode, so PrepareRun calls it
// last. With two tools under phase1_stability even a requested "fanout" becomes a pipeline; with
// one tool a pipeline applies just when it was requested. In the other cases applied_mode and
// sequential_dispatch keep their initial values. RunStages picks the chain function by
// sequential_dispatch.
void ChooseMode(PromptExecState& st, std::string& note) {
    const std::string& requested = st.args.iq_exec_mode;
    const int32_t n = st.recognised_count;
    if ((n >= 2 && (st.fanout_eligible == 0 || requested == "pipeline")) || (requested == "pipeline" && n >= 1)) {
        st.applied_mode = "pipeline";
        st.sequential_dispatch = 1;
    }
    // With two or more tools, an eligible fan-out can have been turned into a pipeline only by the
    // requested mode, so fanout_eligible alone tells the two reasons apart. A pipeline of a single
    // tool gets no note.
    if (n >= 2 && st.sequential_dispatch == 1) {
        note = st.fanout_eligible == 1 ? "Multiple IQ tools selected: pipeline forced by requested mode."
                                       : "Multiple IQ tools selected: fanout not eligible under current guard "
                                         "profile; forced sequential pipeline.";
    } else if (n >= 2 && st.fanout_eligible == 1) {
        note = "Fanout eligible tool set accepted.";
    }
}

// Takes a snapshot of the worker's switch and breaker for the document head. The profile is
// compared as an exact word, so NormaliseEntry must have run before.
void DecideWorker(PromptExecState& st) {
    const std::string& profile = st.args.iq_guard_profile;
    st.worker_switch = IQWorker_IsEnabled() ? 1 : 0;
    st.breaker_open = IQWorker_IsBreakerOpen() ? 1 : 0;
    st.worker_selected = IQWorker_ShouldUse(profile) ? 1 : 0;
    if (st.worker_selected == 1)
        return;
    // The first matching cause is the one reported: with the switch off and the breaker open, the
    // text names the switch. The last branch covers a refusal by IQWorker_ShouldUse that none of
    // the three conditions explains.
    if (st.worker_switch == 0)
        st.worker_disabled_reason =
            "Worker transport disabled by feature flag (set MCP_IQ_WORKER_ENABLED=1 to enable).";
    else if (profile != "phase2_canary")
        st.worker_disabled_reason = "Worker transport only runs under guard profile phase2_canary.";
    else if (st.breaker_open == 1)
        st.worker_disabled_reason = "Worker transport disabled because the worker circuit breaker is open.";
    else
        st.worker_disabled_reason = "Worker transport disabled by scheduler policy.";
}

// Turns the copied arguments into the decisions of the run. The order matters: the options are
// bounded before the mode is read, and the chain is normalised before it is counted, because
// eligibility, handover and mode all rest on that count.
void PrepareRun(PromptExecState& st, std::string& note) {
    PromptExecArgs& a = st.args;
    a.model = Trim(a.model);
    a.model_secondary = Trim(a.model_secondary);
    st.phase = a.iq_guard_profile == "phase2_canary" ? "phase2" : "phase1";
    // The tick remainder tells apart runs that share a time stamp. It is not padded: tick 1234567
    // gives "34567", but tick 1200007 gives "7".
    st.execution_id = "TTX_" + TT_NowStamp() + "_" + std::to_string(GetTickCount() % 100000);
    DecideWorker(st);
    BoundOptions(a);
    // Switching tools off empties the chain here, so the later stages need to test the chain alone
    // and not use_tools as well.
    st.chain = a.use_tools == 0 ? std::string() : NormaliseChain(a.iq_chain);
    st.recognised_count = CountRecognised(st.chain);
    st.betterprompt_handover = (IQChain_Contains(st.chain, "BetterPrompt") && st.recognised_count >= 2) ? 1 : 0;
    st.fanout_eligible = (a.iq_guard_profile != "phase1_stability" && st.recognised_count >= 2) ? 1 : 0;
    // Marks a run whose whole outcome can be one model reply; TT_RunPromptExecutors then may
    // return that reply as plain text instead of the document.
    st.direct_only = (a.use_direct_lm != 0 && st.chain.empty()) ? 1 : 0;
    ChooseMode(st, note);
}

// Called for the head and again for the summary. The circuit state comes from st.breaker_open, so
// a caller that wants the current state must refresh that field first.
void WriteWorkerState(PromptExecState& st) {
    const IQWorkerStatus w = IQWorker_GetStatus();
    INT_TT_SetNumber(st, "scheduler.worker.restart_count", w.restartCount);
    INT_TT_SetNumber(st, "scheduler.worker.fail_count", w.failCount);
    INT_TT_SetNumber(st, "scheduler.worker.circuit_open", st.breaker_open);
}

// Written before any stage runs, so a cancelled run still returns a document with its settings and
// scheduling decisions. WriteSummary later overwrites the worker figures and may raise the
// degraded mark.
void WriteHead(PromptExecState& st, const std::string& note) {
    const PromptExecArgs& a = st.args;
    // Creates the array up front, so the document has "executions" even when no stage adds an
    // entry.
    W_JSON_EnsureArrayByPath(st.doc, L"executions");
    INT_TT_SetText(st, "prompt", a.prompt);
    INT_TT_SetText(st, "iq_tools", st.chain);
    INT_TT_SetText(st, "iq_exec_mode_requested", a.iq_exec_mode);
    INT_TT_SetText(st, "iq_exec_mode_applied", st.applied_mode);
    INT_TT_SetNumber(st, "iq_sequential_dispatcher", st.sequential_dispatch);
    INT_TT_SetNumber(st, "iq_fanout_eligible", st.fanout_eligible);
    INT_TT_SetText(st, "scheduler.execution_id", st.execution_id);
    INT_TT_SetText(st, "scheduler.phase", st.phase);
    INT_TT_SetText(st, "scheduler.guard_profile", a.iq_guard_profile);
    INT_TT_SetText(st, "scheduler.mode", IQGuard_TransportLabel(a.iq_guard_profile));
    if (a.iq_guard_profile == "phase2_canary")
        INT_TT_SetText(st, "scheduler.canary_allow_list", IQGuard_DefaultChain());
    const bool stability = a.iq_guard_profile == "phase1_stability";
    // phase1_stability counts as degraded whatever the breaker says, and its reason takes
    // precedence over the breaker's.
    INT_TT_SetNumber(st, "scheduler.degraded", stability ? 1 : st.breaker_open);
    if (stability)
        INT_TT_SetText(st, "scheduler.degraded_reason",
                       "In-process IQ execution quarantined due observed APPCRASH events.");
    else if (st.breaker_open == 1)
        INT_TT_SetText(st, "scheduler.degraded_reason", "IQ worker circuit breaker is currently open.");
    INT_TT_SetNumber(st, "scheduler.worker.enabled", st.worker_selected);
    INT_TT_SetNumber(st, "scheduler.worker.feature_flag", st.worker_switch);
    if (st.worker_selected == 0)
        INT_TT_SetText(st, "scheduler.worker.disabled_reason", st.worker_disabled_reason);
    INT_TT_SetNumber(st, "scheduler.worker.port", TT_WorkerPort());
    // Zero until WriteSummary puts in the real counts; a run cancelled during its stages keeps
    // these zeros.
    INT_TT_SetNumber(st, "scheduler.worker.calls", 0);
    INT_TT_SetNumber(st, "scheduler.worker.failures", 0);
    WriteWorkerState(st);
    if (!note.empty())
        INT_TT_SetText(st, "iq_flow_note", note);
    INT_TT_SetNumber(st, "use_direct_lm", a.use_direct_lm);
    INT_TT_SetNumber(st, "use_tools", a.use_tools);
    INT_TT_SetNumber(st, "wait_sync", a.wait_sync);
    INT_TT_SetNumber(st, "wait_timeout_seconds", a.wait_timeout_seconds);
    INT_TT_SetText(st, "system_prompt", a.system_prompt);
    INT_TT_SetNumber(st, "iq_params.cot_max_steps", a.cot_max_steps);
    INT_TT_SetNumber(st, "iq_params.self_iterations", a.self_iterations);
    INT_TT_SetNumber(st, "iq_params.self_quality_threshold", a.self_quality_threshold);
    INT_TT_SetNumber(st, "iq_params.mv_vote_count", a.mv_vote_count);
    INT_TT_SetText(st, "iq_params.mv_mode", a.mv_mode);
    INT_TT_SetNumber(st, "iq_params.val_max_attempts", a.val_max_attempts);
    INT_TT_SetText(st, "iq_params.val_validation_type", a.val_validation_type);
    INT_TT_SetNumber(st, "iq_params.cross_max_rounds", a.cross_max_rounds);
    INT_TT_SetNumber(st, "iq_params.ens_aspect_count", a.ens_aspect_count);
    INT_TT_SetText(st, "iq_params.ens_merge_strategy", a.ens_merge_strategy);
    INT_TT_SetNumber(st, "iq_params.deb_rounds", a.deb_rounds);
    INT_TT_SetText(st, "iq_params.deb_conclusion_type", a.deb_conclusion_type);
}

// The route of a stage without one: the model LM Studio has loaded, detected first when none is known.
std::string PickLoadedRoute() {
    if (LMS_GetLoadedModelCount() == 0)
        LMS_DetectModels();
    // Counts again, because the detection above may have found a model. An empty result tells the
    // stages that there is no route to call.
    if (LMS_GetLoadedModelCount() < 1)
        return std::string();
    std::string route = LMS_PickLoadedModel();
    if (Trim(route).empty())
        route = LMS_GetLoadedModel(1);
    return Trim(route);
}

// Gives "" for a route that does not split into provider and model. The callers then treat it like
// a local LM Studio route.
std::string ProviderWord(const std::string& route) {
    std::string provider, model;
    if (!LMS_ParseProviderModel(route, provider, model))
        return std::string();
    return Lower(Trim(provider));
}

std::string DirectExecutorLabel(const std::string& route) {
    const std::string p = ProviderWord(route);
    if (p == "openai")
        return "OpenAI::SimpleChat";
    if (p == "deepseek")
        return "DeepSeek::SimpleChat";
    if (p == "openrouter")
        return "OpenRouter::SimpleChat";
    if (p == "grok")
        return "Grok::SimpleChat";
    return "LMStudio::SimpleChat";
}

std::string Chat(const PromptExecState& st, const std::string& route, std::string& reasoning) {
    const std::string reply =
        LMS_ChatWithRecovery(route, st.args.system_prompt, st.args.prompt, 0.5f, st.args.max_tokens, 1, 1, 0);
    // Read straight after the call, because it belongs to the client's latest chat and another
    // call could replace it. It is filled in even when the reply is empty.
    reasoning = Trim(LMS_GetLastReasoning());
    return reply;
}

// Matches part of the error text regardless of case, so it depends on the wording of the client's
// message. TT_RunDirectModel uses it to decide on its single retry.
bool IsNoLoadedModelError(const std::string& error) {
    return plain::Upper(error).find("NO CURRENTLY LOADED MODEL AVAILABLE") != std::string::npos;
}

// Writes entry n either as a completed answer or as a question to the user. A question does not
// raise success_count; it sets ask_pending through INT_TT_RecordAsk, which holds back the chain
// and fallback stages and still makes the run return 1.
void WriteDirectReply(PromptExecState& st, int32_t n, const std::string& route, const std::string& label) {
    if (!st.direct_reasoning.empty())
        INT_TT_SetText(st, INT_TT_ElementPath(n, "thinking"), st.direct_reasoning);
    std::string question = IQResult_ExtractAskBackQuestion(st.direct_reply);
    if (!IQResult_IsClarificationRequest(st.direct_reply, question)) {
        INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "completed");
        INT_TT_SetText(st, INT_TT_ElementPath(n, "model"), route);
        INT_TT_SetText(st, INT_TT_ElementPath(n, "response"), st.direct_reply);
        ++st.success_count;
        return;
    }
    // The question falls back from the extracted one to the reply's text and then to a fixed
    // sentence, so the entry has something to show the user.
    if (Trim(question).empty())
        question = IQResult_ExtractText(st.direct_reply);
    if (Trim(question).empty())
        question = kPleaseProvide;
    INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "action_required");
    INT_TT_SetText(st, INT_TT_ElementPath(n, "model"), route);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "response"), st.direct_reply);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "ask_back.question"), question);
    INT_TT_RecordAsk(st, question, label, st.args.prompt, n);
}

}  // namespace

// Compares against the stop generation recorded at the start of the run. A stage that gets true
// here must return false, so that TT_RunPromptExecutors ends with CancelledResult and the reason
// kept in the state.
bool INT_TT_StopCheck(PromptExecState& st) {
    std::string reason;
    if (!IQ_CheckGlobalStop(st.stop_generation, reason))
        return false;
    st.stop_reason = reason;
    st.cancelled = true;
    return true;
}

// Builds the path of a member in one entry: index 2 and key "status" give "executions[2].status".
std::string INT_TT_ElementPath(int32_t index, const std::string& key) {
    return "executions[" + std::to_string(index) + "]." + key;
}

void INT_TT_SetText(PromptExecState& st, const std::string& path, const std::string& value) {
    INT_Timer_SetText(st.doc, path, value);
}

void INT_TT_SetNumber(PromptExecState& st, const std::string& path, int32_t value) {
    INT_Timer_SetNumber(st.doc, path, value);
}

// The first question wins, field by field: a later call fills only what is still empty, so an
// ask_index of 0 stays 0 when entry 2 asks as well. A negative ask_index means that no entry has
// been recorded yet.
void INT_TT_RecordAsk(PromptExecState& st,
                      const std::string& question,
                      const std::string& executor,
                      const std::string& input,
                      int32_t index) {
    st.ask_pending = 1;
    if (st.ask_question.empty())
        st.ask_question = question;
    if (st.ask_executor.empty())
        st.ask_executor = executor;
    if (st.ask_input_prompt.empty())
        st.ask_input_prompt = input;
    if (st.ask_index < 0)
        st.ask_index = index;
}

// Direct stage: false when a stop check cancelled the run.
bool TT_RunDirectModel(PromptExecState& st, std::string& modelUsed) {
    if (INT_TT_StopCheck(st))
        return false;
    // The caller's modelUsed is filled in, so the fallback stage and the summary see the same
    // route without picking again.
    if (Trim(modelUsed).empty())
        modelUsed = PickLoadedRoute();
    const std::string label = DirectExecutorLabel(modelUsed);
    const int32_t n = st.execution_index;
    INT_TT_SetText(st, INT_TT_ElementPath(n, "executor"), label);
    // A missing model is a failed entry and not a cancellation. The index moves on and true is
    // returned, so the chain stage can still run.
    if (modelUsed.empty()) {
        INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "failed");
        INT_TT_SetText(st, INT_TT_ElementPath(n, "error"), "No LM Studio model available.");
        ++st.execution_index;
        return true;
    }
    st.direct_reply = Chat(st, modelUsed, st.direct_reasoning);
    // The chat blocks, so a stop may have arrived meanwhile. The reply is then dropped, and entry
    // n keeps just its executor label in the cancelled document.
    if (INT_TT_StopCheck(st))
        return false;
    if (Trim(st.direct_reply).empty()) {
        st.direct_error = Trim(LMS_GetLastError());
        // One more attempt after a pause of 150 ms, for this error alone; other failures are
        // reported at once. If the retry is empty too, the first attempt's error stays in
        // direct_error.
        if (IsNoLoadedModelError(st.direct_error)) {
            IQ_WaitPumping(150);
            st.direct_reply = Chat(st, modelUsed, st.direct_reasoning);
            if (!Trim(st.direct_reply).empty())
                st.direct_error.clear();
        }
    }
    if (!Trim(st.direct_reply).empty()) {
        WriteDirectReply(st, n, modelUsed, label);
    } else {
        // The cause comes from the first attempt, then from the client, then from a fixed sentence
        // that depends on the provider.
        if (st.direct_error.empty())
            st.direct_error = Trim(LMS_GetLastError());
        if (st.direct_error.empty())
            st.direct_error = ProviderWord(modelUsed) == "openai" ? "OpenAI returned empty response."
                                                                  : "LM Studio returned empty response.";
        INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "failed");
        // The failure goes into the entry and direct_error, not into st.error, so a chain that
        // succeeds afterwards does not return the direct stage's error text.
        INT_TT_SetText(st, INT_TT_ElementPath(n, "error"), st.direct_error);
    }
    // Failed entries count too. WriteStatus compares this number with success_count to tell
    // "completed" from "partial".
    ++st.execution_index;
    return true;
}

// Fallback stage: false when a stop check cancelled the run.
bool TT_RunFallbackModel(PromptExecState& st, std::string& modelUsed) {
    if (INT_TT_StopCheck(st))
        return false;
    if (Trim(modelUsed).empty())
        modelUsed = PickLoadedRoute();
    // Unlike the direct stage, a fallback without a model or without a reply adds no entry. It
    // only sets st.error, and it leaves an error from an earlier stage in place.
    if (modelUsed.empty()) {
        if (st.error.empty())
            st.error = "No model available for fallback execution.";
        return true;
    }
    std::string reasoning;
    const std::string reply = Chat(st, modelUsed, reasoning);
    if (Trim(reply).empty()) {
        std::string why = Trim(LMS_GetLastError());
        // When the client gives no reason, the direct stage's error is used before the generic
        // sentence.
        if (why.empty())
            why = st.direct_error;
        if (why.empty())
            why = "Fallback direct LM returned empty response.";
        if (st.error.empty())
            st.error = why;
        return true;
    }
    const int32_t n = st.execution_index;
    INT_TT_SetText(st, INT_TT_ElementPath(n, "executor"), "LMStudio::Fallback");
    INT_TT_SetText(st, INT_TT_ElementPath(n, "flow_mode"), "fallback");
    INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "completed");
    INT_TT_SetText(st, INT_TT_ElementPath(n, "model"), modelUsed);
    // "response" holds the extracted text, while "response_raw" keeps the reply unchanged.
    INT_TT_SetText(st, INT_TT_ElementPath(n, "response"), IQResult_ExtractText(reply));
    INT_TT_SetText(st, INT_TT_ElementPath(n, "response_raw"), reply);
    if (!reasoning.empty())
        INT_TT_SetText(st, INT_TT_ElementPath(n, "thinking"), reasoning);
    // A final_text set here is kept by WriteStatus, which derives one only when the member is
    // blank.
    INT_TT_SetText(st, "final_text", reply);
    // Lets a direct-only run whose first call came back empty return the fallback reply as plain
    // text.
    if (st.direct_reply.empty())
        st.direct_reply = reply;
    ++st.execution_index;
    ++st.success_count;
    return true;
}

namespace {

void WriteSummary(PromptExecState& st, const std::string& modelUsed) {
    INT_TT_SetNumber(st, "execution_count", st.execution_index);
    INT_TT_SetNumber(st, "success_count", st.success_count);
    INT_TT_SetText(st, "model_used", modelUsed);
    INT_TT_SetText(st, "model_secondary_used", st.args.model_secondary);
    INT_TT_SetNumber(st, "scheduler.worker.calls", st.worker_calls);
    INT_TT_SetNumber(st, "scheduler.worker.failures", st.worker_failures);
    // The breaker may have changed during the run, so it is read again before WriteWorkerState and
    // the degraded check use it.
    st.breaker_open = IQWorker_IsBreakerOpen() ? 1 : 0;
    WriteWorkerState(st);
    // An error of this run comes first; otherwise the worker's own last error is shown, which need
    // not stem from this run.
    std::string lastError = st.worker_last_error;
    if (lastError.empty())
        lastError = IQWorker_GetStatus().lastError;
    if (!lastError.empty())
        INT_TT_SetText(st, "scheduler.worker.last_error", lastError);
    // A run that did not select the worker keeps the degraded mark from WriteHead. For one that
    // did, a single failure or an open breaker is enough.
    if (st.worker_selected == 1 && (st.worker_failures >= 1 || st.breaker_open == 1)) {
        INT_TT_SetNumber(st, "scheduler.degraded", 1);
        INT_TT_SetText(st, "scheduler.degraded_reason",
                       !lastError.empty() ? "IQ worker transport failures; fallback path applied."
                                          : "IQ worker transport degraded.");
    }
}

// A pending question outranks success and failure. For the rest, the counts decide: 0 successes is
// "failed", 2 of 3 entries is "partial" and 3 of 3 is "completed". A failed direct entry followed
// by a good fallback is 1 of 2, hence "partial".
void WriteStatus(PromptExecState& st) {
    if (st.ask_pending == 1) {
        if (st.ask_question.empty())
            st.ask_question = kPleaseProvide;
        INT_TT_SetText(st, "status", "action_required");
        INT_TT_SetNumber(st, "requires_input", 1);
        INT_TT_SetText(st, "ask_back.question", st.ask_question);
        INT_TT_SetText(st, "ask_back.executor", st.ask_executor);
        INT_TT_SetText(st, "ask_back.input_prompt", st.ask_input_prompt);
        INT_TT_SetNumber(st, "ask_back.execution_index", st.ask_index);
        // Replaces any final_text an earlier stage has written, since the user must see the
        // question.
        INT_TT_SetText(st, "final_text", st.ask_question);
    } else if (st.success_count < 1) {
        INT_TT_SetText(st, "status", "failed");
        if (st.error.empty())
            st.error = "All executors failed.";
    } else {
        INT_TT_SetText(st, "status", st.success_count >= st.execution_index ? "completed" : "partial");
    }
    // A stage may have set the final text already. Otherwise the direct reply is preferred, then
    // the error, then a fixed sentence, so the member does not stay blank.
    if (!Trim(W_JSON_GetStringByPathUtf8(st.doc, "final_text")).empty())
        return;
    std::string text = st.ask_question;
    if (text.empty() && !st.direct_reply.empty())
        text = IQResult_ExtractText(st.direct_reply);
    if (text.empty())
        text = st.error;
    if (text.empty())
        text = "No final result was produced.";
    INT_TT_SetText(st, "final_text", text);
}

std::string CancelledResult(PromptExecState& st) {
    const std::string reason = st.stop_reason.empty() ? "Cancelled by global IQ stop request." : st.stop_reason;
    st.error = reason;
    // A stop while waiting for the executor comes before the document is created, so a small JSON
    // text is built by hand. With a document, the entries written so far are kept in it.
    if (st.doc <= 0)
        return "{\"status\":\"cancelled\",\"message\":" + IQ_JsonQuote(reason) + "}";
    INT_TT_SetText(st, "status", "cancelled");
    INT_TT_SetText(st, "cancel_reason", reason);
    INT_TT_SetText(st, "final_text", reason);
    INT_TT_SetText(st, "scheduler.stop_reason", reason);
    return INT_Timer_DocText(st.doc);
}

// Holds the executor flag for the run when the exclusive-executor mode is on; releases it on every exit.
class ExecutorHold {
  public:
    ~ExecutorHold() {
        // taken_ is set only after a successful take. With the exclusive mode off, Take returns 1
        // without the flag, and nothing must be released here.
        if (taken_)
            TT_ReleaseExecutor();
    }
    // 1 taken (or not needed), 0 busy until the deadline, -1 a global stop while waiting.
    int32_t Take(PromptExecState& st) {
        if (TT_GetExclusiveExecutor() == 0)
            return 1;
        // A timeout of 0 seconds gives 60000 ms, 3 seconds gives 3000 and is raised to 5000 below,
        // and 120 seconds gives 120000.
        int32_t limitMs =
            st.args.wait_timeout_seconds < 1 ? kExecutorDefaultWaitMs : st.args.wait_timeout_seconds * 1000;
        if (limitMs < kExecutorMinWaitMs)
            limitMs = kExecutorMinWaitMs;
        const uint32_t deadline = TT_TickNow() + static_cast<uint32_t>(limitMs);
        for (;;) {
            // The stop check comes before the take, so a stopped run does not grab a free
            // executor. The take comes before the deadline test, so the flag is tried once more
            // even when the time has just run out.
            if (INT_TT_StopCheck(st))
                return -1;
            if (TT_TryTakeExecutor() == 1) {
                taken_ = true;
                return 1;
            }
            if (TT_TickReached(TT_TickNow(), deadline) != 0)
                return 0;
            IQ_WaitPumping(kExecutorPollMs);
        }
    }

  private:
    bool taken_ = false;
};

// Runs before ExecutorHold::Take, which reads the timeout, and before PrepareRun, which compares
// the guard profile by exact word.
void NormaliseEntry(PromptExecArgs& a) {
    a.wait_sync = a.wait_sync != 0 ? 1 : 0;
    // A negative timeout becomes 0, which Take reads as the default wait.
    if (a.wait_timeout_seconds < 0)
        a.wait_timeout_seconds = 0;
    a.iq_guard_profile =
        Trim(a.iq_guard_profile).empty() ? "legacy_inproc" : IQGuard_NormalizeProfile(a.iq_guard_profile);
    a.preset = IQBP_NormalizeKey(a.preset);
    if (a.max_tokens < 1)
        a.max_tokens = kDefaultMaxTokens;
}

// Returns "" when the run may go ahead. It needs the chain that PrepareRun normalised, because
// disabled tools count as no chain.
std::string Refusal(const PromptExecState& st) {
    if (Trim(st.args.prompt).empty())
        return "Timer has empty prompt.";
    if (st.args.use_direct_lm == 0 && st.chain.empty())
        return "No executor selected.";
    return std::string();
}

// Steps after the document exists; false when the run was cancelled.
bool RunStages(PromptExecState& st, std::string& modelUsed) {
    // False from a stage means cancelled, not failed. A failed direct call therefore goes on to
    // the chain.
    if (st.args.use_direct_lm != 0 && !TT_RunDirectModel(st, modelUsed))
        return false;
    // The chain also runs after a successful direct reply; only a pending question or an empty
    // chain skips it.
    if (st.ask_pending == 0 && !st.chain.empty()) {
        const bool ran = st.sequential_dispatch == 1 ? TT_RunChainPipeline(st) : TT_RunChainFanout(st);
        if (!ran)
            return false;
    }
    // The fallback needs direct calls to be allowed, so a run with tools alone ends as failed when
    // its chain has no success.
    if (st.ask_pending == 0 && st.success_count < 1 && st.args.use_direct_lm != 0)
        return TT_RunFallbackModel(st, modelUsed);
    return true;
}

}  // namespace

int32_t TT_RunPromptExecutors(const PromptExecArgs& args,
                              std::string& result,
                              std::string& modelUsed,
                              std::string& error) {
    MCP_Log(kLogInfo, "TT_RunPromptExecutors: enter, model=" + INT_Timer_CutChars(args.model, kLogChars) +
                          ", model2=" + INT_Timer_CutChars(args.model_secondary, kLogChars) + ", direct=" +
                          std::to_string(args.use_direct_lm) + ", tools=" + std::to_string(args.use_tools) +
                          ", chain=" + INT_Timer_CutChars(args.iq_chain, kLogChars));
    PromptExecState st;
    // The stages work on this copy, so normalising and bounding leave the caller's arguments as
    // they were.
    st.args = args;
    NormaliseEntry(st.args);
    // Recorded before the wait for the executor, so a stop requested during the wait or later is
    // noticed by INT_TT_StopCheck.
    st.stop_generation = IQAsync_GetStopGeneration();
    result.clear();
    error.clear();
    modelUsed.clear();
    // Declared before the document, so on return the document is freed first and the executor flag
    // is released after it.
    ExecutorHold hold;
    const int32_t taken = hold.Take(st);
    if (taken == 0) {
        error = "Executor is busy. Please retry.";
        return 0;
    }
    if (taken < 0) {
        result = CancelledResult(st);
        error = st.error;
        return 0;
    }
    std::string note;
    PrepareRun(st, note);
    modelUsed = st.args.model;
    // A refusal returns with an empty result and before any document exists. Otherwise this leaves
    // st.error empty for the stages to fill.
    st.error = Refusal(st);
    if (!st.error.empty()) {
        error = st.error;
        return 0;
    }
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        error = "Could not allocate execution result JSON.";
        return 0;
    }
    // The state only borrows the handle; the JsonDoc above owns it and frees it on every return
    // from here on.
    st.doc = doc.get();
    WriteHead(st, note);
    if (!RunStages(st, modelUsed)) {
        result = CancelledResult(st);
        error = st.error;
        return 0;
    }
    WriteSummary(st, modelUsed);
    WriteStatus(st);
    // Reasoning or a question would be lost in a plain reply, so either of them makes the run
    // return the full document.
    const bool rawReply =
        st.direct_only == 1 && !st.direct_reply.empty() && st.ask_pending == 0 && st.direct_reasoning.empty();
    result = rawReply ? st.direct_reply : INT_Timer_DocText(st.doc);
    error = st.error;
    // A question to the user counts as a usable outcome even with no successful entry.
    return (st.success_count >= 1 || st.ask_pending == 1) ? 1 : 0;
}
