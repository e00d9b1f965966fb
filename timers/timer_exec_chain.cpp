// The chain stage of the prompt executors: the IQ tools a run names, one execution element per tool, as a pipeline
// (each tool gets the answer of the one before) or a fan-out (every tool starts on the prompt, answers collected
// afterwards). In this process every tool runs through MCP_IQ_InvokeToolJson, so it meets the checks of an MCP
// tools/call (tool state, eligibility, confirmation); a tool switched off cannot run through a chain. No module
// state: everything lives in the run's PromptExecState on the caller's thread.
#include <vector>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_exec_chain.h"
#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_exec_wait.h"
#include "ai/iq/iq_exec_worker.h"
#include "ai/iq/iq_result_text.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "timers/timer_exec_internal.h"
#include "timers/timer_internal.h"
#include "timers/timer_store.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

// Runs the tools of a chain and writes what each one did into the run's result document. A
// pipeline step checks the guard, builds arguments from the carried text, invokes the tool, waits
// for a background task if the run asks for it, and hands its answer to the next step. A fan-out
// launches its tools first, keeping the replies in rows, and writes the elements when it collects
// them. Both share the element writers, which number elements through execution_index, and both
// stop early on a cancelled run or a pending question.
constexpr int32_t kOriginQueryChars = 240;
const char kPleaseProvide[] = "Please provide additional details.";
const char kEmptyPayload[] = "IQ tool returned empty completed payload.";

// One launched or refused tool of a fan-out.
struct LaunchRow {
    // replyStatus is the normalised status of the reply itself, while taskStatus belongs to the
    // background task the reply names and decides whether to wait. The transport "guard_block"
    // marks a row that was refused and not launched; its reply then holds the refusal text.
    std::string name, reply, replyStatus, taskId, taskStatus, transport, workerError;
};

// The comparison is exact and lower-case. An empty status, as in a row without a task, is not
// busy, so nothing waits on it.
bool IsBusy(const std::string& status) {
    return status == "processing" || status == "pending" || status == "running";
}

// Worker replies, and every reply after a wait, are cleaned before they are read.
std::string CleanReply(const std::string& reply) {
    std::string out = reply;
    const std::string sanitized = IQResult_SanitizeText(out);
    // If sanitizing leaves nothing, the raw reply is kept, so that a reply is not lost here. Text
    // that is not JSON is then wrapped, because the readers that follow work on the wrapped form.
    if (!sanitized.empty())
        out = sanitized;
    if (!IQResult_LooksLikeJson(out))
        out = IQResult_WrapText(out);
    return out;
}

// An unrecognised status is settled by whether there is any reply: "unknown" with a blank reply
// becomes "failed", "unknown" with some text becomes "completed". Callers apply it after any wait,
// so that it judges the final reply.
std::string MapUnknown(const std::string& status, const std::string& reply) {
    if (status != "unknown")
        return status;
    return Trim(reply).empty() ? "failed" : "completed";
}

std::string StepArguments(const PromptExecState& st, const std::string& name, const std::string& input) {
    const PromptExecArgs& a = st.args;
    // The arguments are matched by position and many neighbours share a type, so two swapped
    // settings could still compile. Keep this order equal to the parameters of
    // IQChain_BuildStepArguments.
    return IQChain_BuildStepArguments(
        name, input, a.model, a.model_secondary, a.cot_max_steps, a.self_iterations, a.self_quality_threshold,
        a.mv_vote_count, a.mv_mode, a.val_max_attempts, a.val_validation_type, a.cross_max_rounds, a.ens_aspect_count,
        a.ens_merge_strategy, a.deb_rounds, a.deb_conclusion_type, a.preset, a.manual_template);
}

// Both markers must occur, in any letter case; their order and position are not checked.
bool HasBoth(const std::string& text) {
    const std::string upper = Upper(text);
    return upper.find("[BEG]") != std::string::npos && upper.find("[END]") != std::string::npos;
}

// Validate, SelfCritique and MultiVote judge the answer carried so far against the run's own prompt.
std::string WithExistingAnswer(const PromptExecState& st, const std::string& args, const std::string& carry) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(args));
    if (!doc)
        return args;
    // StepArguments put the carried text in as the input. Here the prompt takes the query's place
    // and the carried text moves to the answer keys: with prompt "Q" and carry "A", the tool gets
    // query "Q" and existing_answer "A". Arguments that do not parse are passed on unchanged.
    W_JSON_SetStringByPathUtf8(doc.get(), "query", st.args.prompt);
    W_JSON_SetStringByPathUtf8(doc.get(), "origin_query", st.args.prompt);
    W_JSON_SetStringByPathUtf8(doc.get(), "existing_answer", carry);
    W_JSON_SetStringByPathUtf8(doc.get(), "candidate_answer", carry);
    if (HasBoth(st.args.prompt) || HasBoth(carry))
        INT_Timer_SetNumber(doc.get(), "preserve_delimiters", 1);
    return INT_Timer_DocText(doc.get());
}

std::string AsFanout(const PromptExecState& st, const std::string& args) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(args));
    if (!doc)
        return args;
    W_JSON_SetStringByPathUtf8(doc.get(), "iq_exec_mode", "fanout");
    W_JSON_SetStringByPathUtf8(doc.get(), "dispatch_mode", "fanout");
    // The launch itself is told not to wait, so that the next tool can start; Collect does the
    // waiting later if the run's own wait_sync is 1.
    INT_Timer_SetNumber(doc.get(), "wait_sync", 0);
    INT_Timer_SetNumber(doc.get(), "wait_timeout_seconds", st.args.wait_timeout_seconds);
    return INT_Timer_DocText(doc.get());
}

// Waits for the task a reply names; false when the task came back cancelled (the run is then cancelled).
bool AwaitTask(PromptExecState& st,
               const std::string& taskId,
               const std::string& transport,
               std::string& reply,
               std::string& status,
               std::string& workerError) {
    // These values, no first delay and an interval of 2, stand unless the reply brings its own
    // poll timing. They must be read before the next statement replaces the reply with the task's
    // result.
    int32_t firstPoll = 0;
    int32_t interval = 2;
    IQResult_ExtractPollTiming(reply, firstPoll, interval);
    reply = IQ_WaitForTaskResult(taskId, st.args.wait_timeout_seconds, transport, firstPoll, interval, workerError,
                                 st.stop_generation);
    reply = CleanReply(reply);
    status = IQResult_NormalizeStatus(reply);
    if (Lower(Trim(status)) != "cancelled")
        return true;
    // The callers return at once on false, so a cancelled task leaves no element of its own and
    // execution_index does not move; the reason is kept in the run state.
    st.stop_reason = Trim(IQResult_ExtractText(reply));
    st.cancelled = true;
    return false;
}

// The outcome of one tool whose element has its first keys; `answer` is what the tool contributed ("" if nothing).
void Outcome(PromptExecState& st,
             int32_t n,
             const std::string& executor,
             const std::string& input,
             const std::string& reply,
             const std::string& status,
             bool handover,
             std::string& answer) {
    answer.clear();
    std::string question = IQResult_ExtractAskBackQuestion(reply);
    // A question is looked for before the status, so a tool that asks back counts as neither
    // success nor failure, even if its status says failed. The question text falls back to the
    // reply's text and then to a fixed sentence, so it is not blank.
    if (IQResult_IsClarificationRequest(reply, question)) {
        if (Trim(question).empty())
            question = IQResult_ExtractText(reply);
        if (Trim(question).empty())
            question = kPleaseProvide;
        INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "action_required");
        INT_TT_SetText(st, INT_TT_ElementPath(n, "ask_back.question"), question);
        INT_TT_RecordAsk(st, question, executor, input, n);
    } else if (!IQResult_IsFailureStatus(status)) {
        // The text is taken from the most specific source that has any: the enhanced prompt on a
        // handover, then the reply's text, then the whole reply.
        std::string text;
        if (handover)
            text = IQResult_ExtractEnhancedPrompt(reply);
        if (text.empty())
            text = IQResult_ExtractText(reply);
        if (text.empty())
            text = reply;
        // A completion without content overwrites the status written earlier with "failed" and
        // leaves the answer empty, so it does not count as a success.
        if (!IQResult_IsEmptyCompletion(text) && !IQResult_IsEmptyCompletion(reply)) {
            ++st.success_count;
            answer = text;
        } else {
            INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "failed");
            INT_TT_SetText(st, INT_TT_ElementPath(n, "error"), kEmptyPayload);
        }
    }
    // Moves on in every case, failures included, so the next element gets its own number.
    ++st.execution_index;
}

void WriteCallKeys(PromptExecState& st,
                   int32_t n,
                   const std::string& transport,
                   const std::string& status,
                   const std::string& reply,
                   const std::string& workerError) {
    // Must run before Outcome, which may replace the status written here. The shortening affects
    // just the stored copy; Outcome still reads the full reply.
    INT_TT_SetText(st, INT_TT_ElementPath(n, "transport"), transport);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), status);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "response_raw"),
                   IQResult_TruncateForTransport(reply, kTTElementReplyChars));
    if (!workerError.empty())
        INT_TT_SetText(st, INT_TT_ElementPath(n, "worker_error"), workerError);
}

void WriteRefused(PromptExecState& st,
                  const std::string& name,
                  const std::string& mode,
                  const std::string& input,
                  const std::string& refusal) {
    // A refused tool still takes up an element, so the result shows that it was named. The input
    // and a separate error are written for a pipeline only; a fan-out element carries the refusal
    // in response_raw.
    const int32_t n = st.execution_index;
    INT_TT_SetText(st, INT_TT_ElementPath(n, "executor"), "IQTools::" + name);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "flow_mode"), mode);
    if (mode == "pipeline")
        INT_TT_SetText(st, INT_TT_ElementPath(n, "input_prompt"), input);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "transport"), "guard_block");
    INT_TT_SetText(st, INT_TT_ElementPath(n, "status"), "failed");
    if (mode == "pipeline")
        INT_TT_SetText(st, INT_TT_ElementPath(n, "error"), refusal);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "response_raw"), refusal);
    ++st.execution_index;
}

// Runs one pipeline step; false when the run was cancelled.
bool PipelineStep(PromptExecState& st, const std::string& name, std::string& carry) {
    const std::string refusal = IQGuard_CheckTool(name, st.args.iq_guard_profile);
    if (!refusal.empty()) {
        WriteRefused(st, name, "pipeline", carry, refusal);
        // The carried text is untouched, so the next tool continues from the last good answer.
        return true;
    }
    const std::string upper = Upper(name);
    std::string args = StepArguments(st, name, carry);
    if (TT_ListContains(upper, "VALIDATE,SELFCRITIQUE,MULTIVOTE") != 0 && !carry.empty())
        args = WithExistingAnswer(st, args, carry);
    std::string reply, transport, workerError;
    TT_InvokeChainTool(name, args, st, reply, transport, workerError);
    std::string status = IQResult_NormalizeStatus(reply);
    std::string taskId, taskStatus;
    // The wait needs a reply that names a task, a busy task status and wait_sync 1. Without
    // wait_sync the busy reply goes on as it is and is judged by Outcome like a finished one.
    if (IQResult_ExtractTaskStatus(reply, taskId, taskStatus) && IsBusy(taskStatus) && st.args.wait_sync == 1 &&
        !AwaitTask(st, taskId, transport, reply, status, workerError))
        return false;
    status = MapUnknown(status, reply);
    const int32_t n = st.execution_index;
    const std::string executor = "IQTools::" + name;
    INT_TT_SetText(st, INT_TT_ElementPath(n, "executor"), executor);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "flow_mode"), "pipeline");
    INT_TT_SetText(st, INT_TT_ElementPath(n, "input_prompt"), carry);
    if (upper == "VALIDATE") {
        INT_TT_SetNumber(st, INT_TT_ElementPath(n, "uses_existing_answer"), 1);
        INT_TT_SetText(st, INT_TT_ElementPath(n, "origin_query"),
                       IQResult_ExtractFinalAnswer(st.args.prompt, kOriginQueryChars));
    }
    WriteCallKeys(st, n, transport, status, reply, workerError);
    std::string answer;
    Outcome(st, n, executor, carry, reply, status, st.betterprompt_handover == 1 && upper == "BETTERPROMPT", answer);
    // A step that failed, asked back or came back empty leaves the carry alone. If step one
    // answers "A1" and step two fails, step three still starts from "A1".
    if (!answer.empty())
        carry = answer;
    return true;
}

LaunchRow Launch(PromptExecState& st, const std::string& name) {
    LaunchRow row;
    row.name = name;
    const std::string refusal = IQGuard_CheckTool(name, st.args.iq_guard_profile);
    if (!refusal.empty()) {
        // The refusal is held in the row rather than written now, because elements get their
        // numbers during collection and should follow the chain's order.
        row.reply = refusal;
        row.replyStatus = row.taskStatus = "failed";
        row.transport = "guard_block";
        return row;
    }
    const std::string args = AsFanout(st, StepArguments(st, name, st.args.prompt));
    TT_InvokeChainTool(name, args, st, row.reply, row.transport, row.workerError);
    row.replyStatus = IQResult_NormalizeStatus(row.reply);
    // Whatever a failed extraction left in the two fields is cleared, so Collect cannot wait on a
    // task that does not exist.
    if (!IQResult_ExtractTaskStatus(row.reply, row.taskId, row.taskStatus)) {
        row.taskId.clear();
        row.taskStatus.clear();
    }
    return row;
}

// Collects one launched row; false when the run was cancelled.
bool Collect(PromptExecState& st, LaunchRow& row) {
    if (row.transport == "guard_block") {
        WriteRefused(st, row.name, "fanout", st.args.prompt, row.reply);
        return true;
    }
    if (IsBusy(row.taskStatus) && st.args.wait_sync == 1 &&
        !AwaitTask(st, row.taskId, row.transport, row.reply, row.replyStatus, row.workerError))
        return false;
    row.replyStatus = MapUnknown(row.replyStatus, row.reply);
    const int32_t n = st.execution_index;
    const std::string executor = "IQTools::" + row.name;
    INT_TT_SetText(st, INT_TT_ElementPath(n, "executor"), executor);
    INT_TT_SetText(st, INT_TT_ElementPath(n, "flow_mode"), "fanout");
    WriteCallKeys(st, n, row.transport, row.replyStatus, row.reply, row.workerError);
    std::string answer;
    Outcome(st, n, executor, st.args.prompt, row.reply, row.replyStatus, false, answer);
    // Each non-blank answer replaces the one before, so the last tool in chain order that answered
    // sets final_text; later failures do not erase it.
    if (!Trim(answer).empty())
        INT_TT_SetText(st, "final_text", answer);
    return true;
}

}  // namespace

void TT_InvokeChainTool(const std::string& name,
                        const std::string& argumentsJson,
                        PromptExecState& st,
                        std::string& reply,
                        std::string& transport,
                        std::string& workerError) {
    transport = "inproc";
    workerError.clear();
    // In-process replies are returned as they come; worker replies are cleaned below, also after a
    // failed call.
    if (st.worker_selected != 1) {
        reply = MCP_IQ_InvokeToolJson(name, argumentsJson);
        return;
    }
    ++st.worker_calls;
    transport = "worker_http";
    std::string error;
    if (IQWorker_InvokeTool(name, argumentsJson, reply, error) == 0) {
        ++st.worker_failures;
        // workerError describes this call alone, while worker_last_error keeps the latest error
        // text of the run, since a later success does not clear it.
        if (!error.empty())
            st.worker_last_error = workerError = error;
    }
    reply = CleanReply(reply);
}

bool TT_RunChainPipeline(PromptExecState& st) {
    const std::string order = IQChain_Dedupe(st.chain);
    INT_TT_SetText(st, "execution_order", order);
    // A direct model reply, when there is one, is what the first tool works on; otherwise it
    // starts from the prompt.
    std::string carry = Trim(st.direct_reply).empty() ? st.args.prompt : st.direct_reply;
    for (const std::string& item : IQChain_Items(order)) {
        if (INT_TT_StopCheck(st))
            return false;
        const std::string name = IQGuard_CanonicalToolName(item);
        if (name.empty())
            continue;
        if (!PipelineStep(st, name, carry))
            return false;
        // A question ends the chain but not the run: the final texts below are still written, with
        // the answer carried up to the tool that asked. A cancelled run returns earlier and writes
        // neither.
        if (st.ask_pending == 1)
            break;
    }
    if (st.worker_selected == 1) {
        // Replies from a worker are sanitized once more as the final text, and a blank result
        // keeps the unsanitized carry.
        const std::string sanitized = IQResult_SanitizeText(carry);
        if (!sanitized.empty())
            carry = sanitized;
    }
    INT_TT_SetText(st, "pipeline_final_text", carry);
    INT_TT_SetText(st, "final_text", carry);
    return true;
}

bool TT_RunChainFanout(PromptExecState& st) {
    INT_TT_SetText(st, "execution_order", st.chain);
    std::vector<LaunchRow> rows;
    // The chain is used as given, without the pipeline's removal of duplicates, so a tool named
    // twice is launched twice and gets a row for each.
    for (const std::string& item : IQChain_Items(st.chain)) {
        if (INT_TT_StopCheck(st))
            return false;
        const std::string name = IQGuard_CanonicalToolName(item);
        if (!name.empty())
            rows.push_back(Launch(st, name));
    }
    // Collection starts after the last launch and follows chain order, whichever task finishes
    // first. A stop is checked before each row, and after a question the remaining rows are left
    // without elements.
    for (LaunchRow& row : rows) {
        if (INT_TT_StopCheck(st) || !Collect(st, row))
            return false;
        if (st.ask_pending == 1)
            break;
    }
    return true;
}
