// ChainOfThought. The handler runs on the connection thread; each task runs on its own detached thread (see the
// strategy frame) and keeps the plan, the step lists and the growing chain context to itself. Every call of a
// task uses the IQ model layer's current model, which is process-wide.
//
// The model client reports every failure as an empty reply with an error text; such a reply counts as a call
// that raised an error (a failed plan fails the task, a failed step is recorded in the step, a failed synthesis
// falls back to the chain context).
#include "ai/iq/iq_strategy_chain_of_thought.h"

#include "ai/iq/iq_answer.h"
#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"

namespace {

// Line break used in the prompts, the step context and the preview-free text parts; the prompt
// builders join their pieces with it so that the tags they ask for stand on lines of their own.
constexpr char kCrLf[] = "\r\n";
constexpr char kStepSystem[] = "You are a step-by-step reasoning assistant.";
// Also the answer to a count below kMinSteps: such a request gets 8 steps and is not raised to 3.
constexpr int32_t kDefaultSteps = 8;
constexpr int32_t kMinSteps = 3;
constexpr int32_t kMaxSteps = 12;
constexpr size_t kPreviewBytes = 580;
// A successful step's result is cut to this size before "Step i/n: " goes in front. With the
// longest prefix, "Step 12/12: ", that makes about 272 bytes, so the 580 limit matters mainly for
// long error texts.
constexpr size_t kPreviewResultBytes = 260;

const IQStrategyFrame kFrame = {"IQTools::ChainOfThought", "ChainOfThought", "Starting multi-step reasoning...",
                                "1-4 minutes", "ChainOfThought is running in background."};

// One link of the chain. BuildPlan sets only the description; RunSteps stores the prompt before
// the model call, and RecordStep fills reasoning and result from the reply. After a failed call
// the reasoning is empty and the result holds the error text.
struct Step {
    std::string description;
    std::string prompt;
    std::string reasoning;
    std::string result;
};

// Working state of one task, owned by its thread and handed by reference from stage to stage. Once
// BuildPlan has returned true, steps holds exactly n entries, so steps[i - 1] is valid for every i
// from 1 to n.
struct CotRun {
    int32_t slot = 0;
    std::string taskId;
    std::string query;
    std::string delimiterInstruction;
    int32_t n = 0;
    std::string plan;
    bool planFallback = false;
    std::vector<Step> steps;
    // Text of the successful steps in order, with description, reasoning and result. A failed step
    // adds nothing here, so later prompts and the synthesis do not see it, though the result
    // document still lists it.
    std::string context;
    std::string reasoning;
    std::string answer;
};

const std::string kTool = "ChainOfThought";

// Asked before and after each model call. On true the stages return false and the thread ends
// without handing in a result, so nothing may be recorded or finished after it.
bool MustStop(const CotRun& run, const std::string& why) {
    return IQ_StrategyMustStop(run.slot, kTool, run.taskId, why);
}

void Status(const CotRun& run, const std::string& progress) {
    IQAsync_UpdateStatus(kTool, run.taskId, "running", progress, 0);
}

std::string Num(int64_t n) {
    return std::to_string(n);
}

// Asks for the plain lowercase step tags that IQ_CotParsePlan searches for. A change of tag here
// needs the same change there, or every step becomes a filler.
std::string PlanPrompt(const CotRun& run) {
    return IQ_JoinCrLf({"Analyze this problem and break it into EXACTLY " + Num(run.n) + " clear steps.",
                        "Return ONLY XML with exactly " + Num(run.n) + " <step> entries and no extra text:", "<steps>",
                        "  <step>Description of step 1</step>", "  ...", "</steps>", "", "Problem: " + run.query});
}

// i counts from 1. The context goes in from the second step on, which is what makes the calls a
// chain: each step must therefore run after the one before it has been recorded. The two tags
// requested at the end are the ones RecordStep extracts.
std::string StepPrompt(const CotRun& run, int32_t i) {
    std::string prompt = "Step " + Num(i) + " of " + Num(run.n) + ": " + run.steps[i - 1].description + kCrLf + kCrLf +
                         "Problem: " + run.query + kCrLf + kCrLf;
    if (i > 1) {
        prompt += std::string("Previous steps and results:") + kCrLf + run.context + kCrLf + kCrLf;
    }
    return prompt + "Execute this step and provide your reasoning and result." + kCrLf +
           "Format: <reasoning>Your thinking process</reasoning>" + kCrLf +
           "        <result>Specific outcome of this step</result>";
}

// Puts the delimiter instruction last, after the format request. The reasoning and answer tags
// named here are the ones Synthesize reads back.
std::string SynthesisPrompt(const CotRun& run) {
    return "Based on the following step-by-step reasoning, provide a final answer." + std::string(kCrLf) + kCrLf +
           "Problem: " + run.query + kCrLf + kCrLf + "Step-by-step reasoning:" + kCrLf + run.context + kCrLf + kCrLf +
           "Write the actual final answer, not a placeholder, outline, or ellipsis." + kCrLf +
           "Provide your response in this format:" + kCrLf +
           "<reasoning>Brief summary of your overall reasoning</reasoning>" + kCrLf +
           "<answer>The final answer</answer>" + kCrLf + kCrLf + run.delimiterInstruction;
}

// Reads query, step text and model from the payload, or from the task fields when the payload is empty. A payload
// that is not JSON is taken whole as the query.
void ReadArguments(CotRun& run, std::string& maxStepsText) {
    const std::string payload = IQAsync_GetPayload(run.slot);
    if (plain::Trim(payload).empty()) {
        run.query = IQAsync_GetTaskField(run.taskId, "query");
        maxStepsText = IQAsync_GetTaskField(run.taskId, "max_steps");
        const std::string model = plain::Trim(IQAsync_GetTaskField(run.taskId, "model"));
        if (!model.empty()) {
            IQAPI_SetModel(model);
        }
        MCP_Log(kLogWarn, "COT[" + run.taskId + "]: empty payload, rebuilt from task values. query_len=" +
                              Num(static_cast<int64_t>(run.query.size())) + ", max_steps=" + maxStepsText);
        return;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(payload));
    if (!doc) {
        run.query = payload;
        maxStepsText.clear();
        return;
    }
    run.query = W_JSON_GetStringByPathUtf8(doc.get(), "query");
    maxStepsText = W_JSON_GetStringByPathUtf8(doc.get(), "max_steps");
    IQ_ApplyRoutedModel(doc.get());
}

// Tries one initialisation when the layer is not ready. On failure it has already failed the task,
// so the caller just returns.
bool EnsureModelLayer(CotRun& run) {
    MCP_Log(kLogInfo, "IQ_Thread_ChainOfThought: Checking IQAPI readiness...");
    if (IQAPI_EnsureReady() == 0) {
        MCP_Log(kLogInfo, "IQ_Thread_ChainOfThought: IQAPI not ready, initializing...");
        if (IQAPI_Init() == 0) {
            MCP_Log(kLogError, "IQ_Thread_ChainOfThought: IQAPI_Init failed");
            IQAsync_FailTask(run.slot, kTool, run.taskId, IQAPI_InitFailureText(), 0);
            return false;
        }
    }
    MCP_Log(kLogInfo, "IQ_Thread_ChainOfThought: IQAPI ready, model=" + IQAPI_GetModel());
    return true;
}

// Plan call, parsing and filling; false when the thread ended (stop, or a plan call that failed the task).
bool BuildPlan(CotRun& run) {
    Status(run, "Building reasoning plan (" + Num(run.n) + " steps)...");
    if (MustStop(run, "Cancelled before reasoning plan generation.")) {
        return false;
    }
    MCP_Log(kLogInfo, "IQ_Thread_ChainOfThought: Calling LMS_SimpleChat for step structure...");
    std::string error;
    run.plan = IQ_StrategyChat(kStepSystem, PlanPrompt(run), 0.3f, 2000, error);
    MCP_Log(kLogInfo,
            "IQ_Thread_ChainOfThought: Step structure received, len=" + Num(static_cast<int64_t>(run.plan.size())));
    // The stop check comes before the error check, so a task cancelled during the call ends as
    // cancelled and is not reported as a failed stage.
    if (MustStop(run, "Cancelled during reasoning plan generation.")) {
        return false;
    }
    if (!error.empty()) {
        IQAsync_FailTask(run.slot, kTool, run.taskId, "Stage 1 failed: " + error, 0);
        return false;
    }
    for (const std::string& description : IQ_CotParsePlan(run.plan, run.n)) {
        run.steps.push_back(Step{description, "", "", ""});
    }
    // Must be taken before the padding loop, because afterwards the list always has n entries.
    // With n = 8 and 5 parsed steps the flag is true, and the loop adds fillers for steps 6, 7 and
    // 8.
    run.planFallback = static_cast<int32_t>(run.steps.size()) < run.n;
    for (int32_t i = static_cast<int32_t>(run.steps.size()) + 1; i <= run.n; ++i) {
        run.steps.push_back(Step{IQ_CotFillerStep(i, run.n), "", "", ""});
    }
    return true;
}

// Turns one reply into the step's fields, the next prompts' context and the task preview. A call
// error does not end the chain: it is kept as the step's result, and the function returns before
// the context grows.
void RecordStep(CotRun& run, int32_t i, const std::string& reply, const std::string& error) {
    Step& step = run.steps[i - 1];
    if (!error.empty()) {
        MCP_Log(kLogError, "COT[" + run.taskId + "]: LLM error at step " + Num(i) + ": " + error);
        step.reasoning.clear();
        step.result = "Error in step " + Num(i) + ": " + error;
        IQAsync_SetPreview(run.taskId, IQ_Utf8Prefix("Step " + Num(i) + ": " + step.result, kPreviewBytes));
        return;
    }
    step.reasoning = plain::Trim(IQAPI_ExtractTag(reply, "reasoning", 1));
    step.result = plain::Trim(IQAPI_ExtractTag(reply, "result", 1));
    // A reply without a usable result tag still counts: first the general answer extraction is
    // tried, then the whole trimmed reply is taken. Missing reasoning is filled from the result
    // last, so it can use whatever these fallbacks found.
    if (step.result.empty()) {
        step.result = plain::Trim(IQAPI_ExtractAnswer(reply, "auto"));
    }
    if (step.result.empty()) {
        step.result = plain::Trim(reply);
    }
    if (step.reasoning.empty()) {
        step.reasoning = step.result;
    }
    run.context += "Step " + Num(i) + ": " + step.description + kCrLf + "Reasoning: " + step.reasoning + kCrLf +
                   "Result: " + step.result + kCrLf + kCrLf;
    IQAsync_SetPreview(run.taskId, IQ_Utf8Prefix("Step " + Num(i) + "/" + Num(run.n) + ": " +
                                                     IQ_Utf8Prefix(step.result, kPreviewResultBytes),
                                                 kPreviewBytes));
}

// Runs the steps strictly one after the other, as each prompt needs the context left by the
// previous one. The second stop check keeps a reply that arrives after a cancel from being
// recorded.
bool RunSteps(CotRun& run) {
    Status(run, "Executing reasoning steps (0/" + Num(run.n) + ")");
    for (int32_t i = 1; i <= run.n; ++i) {
        if (MustStop(run, "Cancelled during reasoning step execution.")) {
            return false;
        }
        Status(run, "Executing step " + Num(i) + " of " + Num(run.n));
        // Stored in the step before the call, so that the result document shows the prompt even
        // for a step that fails.
        run.steps[i - 1].prompt = StepPrompt(run, i);
        std::string error;
        const std::string reply = IQ_StrategyChat(kStepSystem, run.steps[i - 1].prompt, 0.4f, 1500, error);
        if (MustStop(run, "Cancelled during reasoning step execution.")) {
            return false;
        }
        RecordStep(run, i, reply, error);
    }
    return true;
}

bool Synthesize(CotRun& run) {
    Status(run, "Synthesizing final answer...");
    if (MustStop(run, "Cancelled before final synthesis.")) {
        return false;
    }
    std::string error;
    const std::string reply =
        IQ_StrategyChat("You are a reasoning synthesizer.", SynthesisPrompt(run), 0.4f, 2000, error);
    if (MustStop(run, "Cancelled during final synthesis.")) {
        return false;
    }
    // A failed synthesis does not fail the task. The answer becomes the start of the chain
    // context, cut at 500, the whole context serves as reasoning, and true lets the thread go on
    // to finish.
    if (!error.empty()) {
        run.answer = "Based on the step-by-step analysis: " + IQ_Utf8Prefix(run.context, 500);
        run.reasoning = run.context;
        return true;
    }
    run.reasoning = IQAPI_ExtractTag(reply, "reasoning", 1);
    run.answer = IQAPI_ExtractTag(reply, "answer", 1);
    // Without an answer tag the general extraction decides. Missing reasoning is replaced by the
    // chain context, so the client still sees how the answer came about.
    if (run.answer.empty()) {
        run.answer = IQAPI_ExtractAnswer(reply, "auto");
    }
    if (run.reasoning.empty()) {
        run.reasoning = run.context;
    }
    return true;
}

// A short or placeholder answer is replaced by the longest step result (a tie keeps the later step).
void CheckAnswer(CotRun& run) {
    std::string c = plain::Trim(IQ_CleanFinalAnswer(run.answer));
    if (c.size() < 20 || c == "...") {
        c.clear();
        // Going from the last step down with a strict comparison is what keeps the later of two
        // equally long results.
        for (int32_t i = run.n; i >= 1; --i) {
            if (plain::Trim(run.steps[i - 1].result).size() > plain::Trim(c).size()) {
                c = IQ_CleanFinalAnswer(run.steps[i - 1].result);
            }
        }
        if (!plain::Trim(c).empty()) {
            run.answer = c;
        }
    }
    run.answer = IQ_WrapFinalAnswer(run.query, run.answer);
}

// Builds the document handed in as the task's result. An error text or filler description is
// listed like any other step, so steps_executed counts all entries, not just the successful ones.
std::string ResultJson(const CotRun& run) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        MCP_Log(kLogError, "COT[" + run.taskId + "]: Failed to create JSON handle!");
        return "{}";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "final_answer", run.answer);
    W_JSON_SetStringByPathUtf8(doc.get(), "reasoning", run.reasoning);
    W_JSON_SetNumberByPathUtf8(doc.get(), "steps_executed", Num(static_cast<int64_t>(run.steps.size())));
    W_JSON_SetNumberByPathUtf8(doc.get(), "requested_max_steps", Num(run.n));
    W_JSON_SetNumberByPathUtf8(doc.get(), "plan_fallback_used", run.planFallback ? "1" : "0");
    W_JSON_SetStringByPathUtf8(doc.get(), "structure_plan", run.plan);
    for (size_t k = 0; k < run.steps.size(); ++k) {
        // The array index counts from 0 while step_number counts from 1: steps_detail[0] carries
        // step_number 1.
        const std::string at = "steps_detail[" + Num(static_cast<int64_t>(k)) + "].";
        const Step& step = run.steps[k];
        W_JSON_SetNumberByPathUtf8(doc.get(), at + "step_number", Num(static_cast<int64_t>(k + 1)));
        W_JSON_SetStringByPathUtf8(doc.get(), at + "description", step.description);
        W_JSON_SetStringByPathUtf8(doc.get(), at + "reasoning", step.reasoning);
        W_JSON_SetStringByPathUtf8(doc.get(), at + "result", step.result);
        W_JSON_SetStringByPathUtf8(doc.get(), at + "prompt", step.prompt);
    }
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

}  // namespace

// Applied twice, by the handler and again by the task thread. That is harmless because 3 to 12 map
// to themselves: "20" becomes 12 in the handler, and 12 stays 12 in the thread.
int32_t IQ_CotStepCount(const std::string& maxStepsText) {
    const int32_t n = IQ_NumericArg(maxStepsText);
    if (n < kMinSteps) {
        return kDefaultSteps;
    }
    return n > kMaxSteps ? kMaxSteps : n;
}

std::vector<std::string> IQ_CotParsePlan(const std::string& plan, int32_t n) {
    std::vector<std::string> out;
    size_t pos = 0;
    // Each round consumes one tag pair, so text after the n-th pair is ignored. An opening tag
    // with no closing tag ends the search and keeps what was found so far.
    for (int32_t round = 0; round < n; ++round) {
        const size_t open = plan.find("<step>", pos);
        if (open == std::string::npos) {
            break;
        }
        const size_t close = plan.find("</step>", open);
        if (close == std::string::npos) {
            break;
        }
        // 6 is the length of the opening tag and 7, below, that of the closing one. In
        // "<step>Sum</step>" open is 0 and close is 9, so 3 characters are taken from position 6,
        // and the search resumes at 16.
        const std::string description = plain::Trim(plan.substr(open + 6, close - open - 6));
        if (!description.empty()) {
            out.push_back(description);
        }
        pos = close + 7;
    }
    return out;
}

// The checks for 1 and 2 come first. They cannot hide the closing step in a task, since
// IQ_CotStepCount never gives fewer than 3. For n = 8, step 7 reads "Deep reasoning sub-step 7"
// and step 8 "Synthesize final answer".
std::string IQ_CotFillerStep(int32_t i, int32_t n) {
    if (i == 1) {
        return "Analyze the problem";
    }
    if (i == 2) {
        return "Break down key components";
    }
    return i == n ? "Synthesize final answer" : "Deep reasoning sub-step " + Num(i);
}

// Settles the step count before launch, so the payload and the task fields carry the same limited
// number. cot_max_steps is read only when max_steps is empty.
int32_t FM_IQ_ChainOfThought(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    std::string maxSteps = IQ_GetArgText(requestDoc, "max_steps");
    if (maxSteps.empty()) {
        maxSteps = IQ_GetArgText(requestDoc, "cot_max_steps");
    }
    const std::string n = Num(IQ_CotStepCount(maxSteps));
    IQAsync_EnsureTable();
    MCP_Log(kLogInfo, "IQ_ChainOfThought: Async start requested");
    return IQ_StrategyLaunch(
        kFrame, requestDoc, query, {{"max_steps", n}},
        {{"max_steps", n}, {"max_steps_requested", n}, {"model", IQ_GetPrimaryModelArg(requestDoc)}},
        IQPayloadFallback::kParamError, &IQ_Thread_ChainOfThought);
}

// Takes the slot token, attaches to the task and runs the stages in order. 0 means that the thread
// could not attach, was stopped or failed the task; 1 means that a result was handed in.
int32_t IQ_Thread_ChainOfThought(int32_t slotToken) {
    CotRun run;
    if (IQAsync_AttachWorker(slotToken, run.slot, run.taskId) == 0) {
        return 0;
    }
    Status(run, "Executing reasoning steps...");
    if (MustStop(run, "Cancelled while preparing ChainOfThought.")) {
        return 0;
    }
    std::string maxStepsText;
    ReadArguments(run, maxStepsText);
    if (plain::Trim(run.query).empty()) {
        IQAsync_FailTask(run.slot, kTool, run.taskId, "Empty query provided", 0);
        return 0;
    }
    run.delimiterInstruction = IQ_DelimiterInstruction(run.query);
    if (!EnsureModelLayer(run)) {
        return 0;
    }
    run.n = IQ_CotStepCount(maxStepsText);
    // The short-circuit keeps a later stage from running once one has returned false. By then the
    // stop or the failure has been dealt with, so nothing more is reported here. run.n has to be
    // set before this line.
    if (!BuildPlan(run) || !RunSteps(run) || !Synthesize(run)) {
        return 0;
    }
    CheckAnswer(run);
    IQAsync_FinishTask(run.slot, kTool, run.taskId, ResultJson(run), 0);
    MCP_Log(kLogInfo, "COT[" + run.taskId + "]: === THREAD COMPLETED SUCCESSFULLY ===");
    return 1;
}
