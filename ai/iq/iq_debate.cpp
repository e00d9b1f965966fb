// "IQTools::Debate". The handler runs on the connection thread and hands over through the strategy frame; the task
// thread owns all its working texts and makes its model calls one after the other. It does not look at
// cancellation: a task cancelled meanwhile runs to its end, and finishing leaves it cancelled.
#include "ai/iq/iq_debate.h"

#include <windows.h>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_ensemble.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"

namespace {

// Runs a staged debate between two personas through successive chat calls and turns it into one
// result document. FM_IQ_Debate checks the topic, folds argument aliases into a text payload and
// launches the task; IQ_Thread_Debate later fetches that payload by its slot and rebuilds a
// DebateRun from it. From there data moves one way: models, stances, transcript, verdict, result
// text. The debate settings reach the thread through the payload, so a new setting has to be
// written in the handler and read again in ReadPayload.
const char kTool[] = "Debate";
const char kFullName[] = "IQTools::Debate";

std::string Num(int64_t n) {
    return std::to_string(n);
}

std::string ArgRaw(int32_t doc, const std::string& name) {
    return ToolArgs(doc).ValueText(name);
}

// Flattens a text to one line by turning a CR LF pair or a lone LF into one space, so "a\r\nb"
// gives "a b" and not two spaces. A lone CR is copied unchanged.
std::string OneLine(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else {
            out += text[i] == '\n' ? ' ' : text[i];
        }
    }
    return out;
}

void Progress(const std::string& taskId, const std::string& text) {
    IQAsync_UpdateStatus(kTool, taskId, "running", text, 0);
}

// The settings of one debate as the task thread works with them. ReadPayload fills them,
// SettleStances may replace the two stances, and the later steps take the struct as const.
struct DebateRun {
    std::string topic;
    std::string stanceA;
    std::string stanceB;
    std::string personaA;
    std::string personaB;
    std::string conclusion;
    std::string model;
    std::string modelA;
    std::string modelB;
    int32_t rounds = 3;
    int32_t multi = -1;  // -1 automatic
};

// Rebuilds the settings from the payload text and fills in defaults for blank personas and a blank
// conclusion type. Returns false only when the text does not parse; a missing model is left empty
// here, because ChooseModels has further sources for it.
bool ReadPayload(const std::string& payload, DebateRun& run) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(payload));
    if (!doc) {
        return false;
    }
    const auto get = [&doc](const char* name) { return W_JSON_GetStringByPathUtf8(doc.get(), name); };
    run.topic = get("topic");
    run.stanceA = get("stance_a");
    run.stanceB = get("stance_b");
    run.personaA = get("persona_a");
    run.personaB = get("persona_b");
    run.conclusion = get("conclusion_type");
    run.model = plain::Trim(get("model"));
    run.modelA = plain::Trim(get("model_a"));
    run.modelB = plain::Trim(get("model_b"));
    // The general "model" stands in for the first debater only. The second debater's model stays
    // empty here, which ChooseModels reads as "none named" when it decides between one and two
    // models.
    if (run.modelA.empty() && !run.model.empty()) {
        run.modelA = run.model;
    }
    for (const char* alias : {"model_secondary", "model2"}) {
        if (run.modelB.empty()) {
            run.modelB = plain::Trim(get(alias));
        }
    }
    // Counting again does no harm to the handler's value: a number already within 1..5 comes back
    // unchanged, and a payload without rounds gets 3.
    run.rounds = DEB_RoundCount(get("rounds"));
    if (plain::Trim(run.personaA).empty()) {
        run.personaA = "expert debater";
    }
    if (plain::Trim(run.personaB).empty()) {
        run.personaB = "expert debater";
    }
    if (plain::Trim(run.conclusion).empty()) {
        run.conclusion = "both";
    }
    // The handler reads these two names in the opposite order but writes the same text under both,
    // so the order makes no difference for its payload. A blank text ends as -1, the automatic
    // choice.
    std::string multi = get("use_multi_model");
    if (plain::Trim(multi).empty()) {
        multi = get("use_multiple_models");
    }
    run.multi = DEB_ParseBoolWord(multi, -1);
    return true;
}

// Each chat call carries just one system text and one user text, so the prompt has to restate
// persona, stance and topic. Of the debate so far it quotes only the opponent's latest speech,
// which keeps the prompt from growing with the rounds.
std::string Rebuttal(const std::string& model,
                     const std::string& persona,
                     const std::string& stance,
                     const std::string& topic,
                     const std::string& opponent) {
    return LMS_SimpleChat(model, "You are a " + persona + ".",
                          "You are " + persona + " arguing " + stance + " on: " + topic +
                              "\r\n\r\nYOUR OPPONENT JUST SAID: " + opponent +
                              "\r\n\r\nYour task: 1) Identify weaknesses in opponent's argument, 2) Defend your "
                              "position, 3) Strengthen your case. Respond in 2 paragraphs.",
                          0.8f, IQAPI_ResolveMaxTokens(2048));
}

// Takes no opponent text, so the two opening statements do not depend on each other; the exchange
// starts with the first rebuttal.
std::string Opening(const std::string& model,
                    const std::string& persona,
                    const std::string& stance,
                    const std::string& topic) {
    return LMS_SimpleChat(model, "You are a " + persona + ".",
                          "You are a " + persona + ". Debate topic: " + topic + ". Your position: " + stance +
                              ".\r\n\r\nProvide a compelling opening statement (2-3 paragraphs) arguing FOR your "
                              "position.Include your main thesis, 2-3 key supporting arguments, and address "
                              "potential counter-arguments.",
                          0.7f, IQAPI_ResolveMaxTokens(2048));
}

struct DebateModels {
    std::string primary;
    std::string secondary;
    bool multiModel = false;
};

// The first debater's model (the request's, else the current, else the first loaded) and the second's; false when
// there is no model at all.
bool ChooseModels(const DebateRun& run, DebateModels& m) {
    const int32_t loaded = LMS_GetLoadedModelCount();
    m.primary = run.modelA;
    if (m.primary.empty()) {
        m.primary = plain::Trim(IQAPI_GetModel());
    }
    if (m.primary.empty()) {
        m.primary = plain::Trim(LMS_GetLoadedModel(1));
    }
    if (m.primary.empty()) {
        return false;
    }
    // An explicit 0 or 1 from the request decides by itself. With -1, two models are used if a
    // second one was named or at least two are loaded: no model_b and one loaded model gives
    // false, no model_b and two loaded gives true.
    m.multiModel = run.multi == -1 ? (!run.modelB.empty() || loaded >= 2) : run.multi == 1;
    m.secondary = run.modelB;
    IQ_ChooseSecondaryModel(m.primary, m.secondary, m.multiModel, kTool);
    // Checked after the secondary choice. In single-model mode the primary argues both sides, even
    // if the request named a model_b, so RunRounds can use m.secondary without asking for the
    // mode.
    if (!m.multiModel) {
        m.secondary = m.primary;
    }
    return true;
}

// Asks a moderator for the two stances when the request did not give both.
void SettleStances(DebateRun& run, const std::string& model) {
    if (!plain::Trim(run.stanceA).empty() && !plain::Trim(run.stanceB).empty()) {
        return;
    }
    const std::string moderator = LMS_SimpleChat(
        model, "You are a debate moderator.",
        "For the topic: " + run.topic + ", what are the two main opposing viewpoints?\r\nRespond with exactly two " +
            "positions labeled 'Position A:' and 'Position B:'.",
        0.3f, IQAPI_ResolveMaxTokens(1024));
    // Both stances are overwritten, including one the request did give, so the pair comes from a
    // single reply or from the fixed Pro and Con texts.
    DEB_ParseStances(moderator, run.stanceA, run.stanceB);
}

// The opening statements and the rebuttal rounds, as the transcript the judge reads.
std::string RunRounds(const DebateRun& run, const DebateModels& m, const std::string& taskId) {
    // Plays the debate in strict turns and returns the whole transcript. It makes two opening
    // calls plus two per round, so 3 rounds mean 8 model calls one after the other.
    Progress(taskId, "Phase 2/6: Opening Statements (20%)");
    std::string lastA = Opening(m.primary, run.personaA, run.stanceA, run.topic);
    std::string lastB = Opening(m.secondary, run.personaB, run.stanceB, run.topic);
    std::string transcript = "OPENING - " + run.personaA + " (" + run.stanceA + "): " + lastA + "\r\n\r\n" +
                             "OPENING - " + run.personaB + " (" + run.stanceB + "): " + lastB + "\r\n\r\n";
    for (int32_t r = 1; r <= run.rounds; ++r) {
        // The percentage grows by ten per round from 40% in round 1. Five rounds end at 10 * 5 +
        // 30 = 80%, the figure the judge phase reports, so progress does not run backwards while
        // rounds stay at 5 or fewer.
        Progress(taskId,
                 "Phase 3/6: Debate Round " + Num(r) + " of " + Num(run.rounds) + " (" + Num(10 * r + 30) + "%)");
        // At this point lastB still holds B's speech from the previous round, or the opening in
        // round 1.
        lastA = Rebuttal(m.primary, run.personaA, run.stanceA, run.topic, lastB);
        transcript += "ROUND " + Num(r) + " - " + run.personaA + ": " + lastA + "\r\n\r\n";
        // B answers the lastA assigned just above, from this same round. Swapping the two calls
        // would change who replies to whom.
        lastB = Rebuttal(m.secondary, run.personaB, run.stanceB, run.topic, lastA);
        transcript += "ROUND " + Num(r) + " - " + run.personaB + ": " + lastB + "\r\n\r\n";
    }
    return transcript;
}

struct DebateVerdict {
    std::string judgment;
    std::string winner;
    std::string synthesis;  // only when the conclusion type asks for it
};

// The judge's call and, for a "synthesis" or "both" conclusion, the balanced synthesis.
DebateVerdict Judge(const DebateRun& run,
                    const std::string& model,
                    const std::string& transcript,
                    const std::string& taskId) {
    DebateVerdict v;
    Progress(taskId, "Phase 4/6: Judge Evaluation (80%)");
    v.judgment = LMS_SimpleChat(
        model, "You are an impartial debate judge.",
        "You are an impartial judge evaluating a debate on: " + run.topic + "\r\n\r\nFULL DEBATE TRANSCRIPT:\r\n" +
            transcript +
            "\r\n\r\nEvaluate based on: Logical consistency, Evidence quality, Rebuttal effectiveness.\r\nProvide: 1) "
            "Analysis of each debater's strengths/weaknesses, 2) Score each (1-10) on Logic, Evidence, Rebuttal, "
            "Overall, 3) Declare winner (A, B, or tie) with reasoning.",
        0.3f, IQAPI_ResolveMaxTokens(3072));
    // The winner is read from the judge's free text, so the phrases DEB_Winner looks for and the
    // wording of the judge prompt belong together.
    v.winner = DEB_Winner(v.judgment);
    const std::string conclusion = plain::Lower(plain::Trim(run.conclusion));
    // Other conclusion types skip the extra model call and leave the synthesis empty, which also
    // keeps its key out of the result document.
    if (conclusion == "synthesis" || conclusion == "both") {
        Progress(taskId, "Phase 5/6: Synthesis (90%)");
        // This prompt gets the topic and the judgment but not the transcript, so the synthesis
        // knows the debate only through the judge's account.
        v.synthesis = LMS_SimpleChat(model, "You are a neutral analyst.",
                                     "Based on the debate about " + run.topic +
                                         ", create a balanced synthesis.\r\n\r\n" + "JUDGMENT: " + v.judgment +
                                         "\r\n\r\nCreate a conclusion that acknowledges valid points from both "
                                         "sides, identifies areas of agreement, and provides a nuanced perspective.",
                                     0.5f, IQAPI_ResolveMaxTokens(2048));
    }
    return v;
}

// The task's result document as text; "" when it could not be built.
std::string ResultText(const DebateRun& run,
                       const DebateModels& m,
                       const DebateVerdict& v,
                       const std::string& transcript,
                       const std::string& taskId) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return std::string();
    }
    const auto set = [&doc](const char* name, const std::string& value) {
        W_JSON_SetStringByPathUtf8(doc.get(), name, value);
    };
    set("topic", run.topic);
    set("position_a", run.stanceA);
    set("position_b", run.stanceB);
    set("winner", v.winner);
    set("judgment", v.judgment);
    if (!plain::Trim(v.synthesis).empty()) {
        set("synthesis", v.synthesis);
    }
    set("multi_model_mode", m.multiModel ? "enabled" : "disabled");
    // Readers of the result must look at multi_model_mode first: two-model runs carry model_a and
    // model_b, single-model runs carry model_used instead.
    if (m.multiModel) {
        set("model_a", m.primary);
        set("model_b", m.secondary);
    } else {
        set("model_used", m.primary);
    }
    set("debate_transcript", transcript);
    set("task_id", taskId);
    set("status", "completed");
    return IQ_JsonDocText(doc.get());
}

}  // namespace

int32_t DEB_ParseBoolWord(const std::string& text, int32_t defaultValue) {
    return ENS_ParseBoolWord(text, defaultValue);
}

std::string DEB_GetArgText(int32_t requestDoc, const std::string& name) {
    for (const std::string& path : {ToolArgs::Path(name), "arguments." + name, "params." + name, name}) {
        bool found = false;
        // The found flag is not consulted. A value that is present but blank counts as absent, and
        // the search goes on to the next path.
        const std::string value = plain::Trim(IQ_ReadValueText(requestDoc, path, found));
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

std::string DEB_GetTopicArg(int32_t requestDoc) {
    // The order is the precedence. One name is tried at all its paths before the next, so a
    // "topic" under "params." wins over a top-level "query".
    for (const char* name : {"topic", "query", "prompt", "text", "message", "input", "question"}) {
        const std::string value = DEB_GetArgText(requestDoc, name);
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

int32_t DEB_RoundCount(const std::string& roundsText) {
    if (plain::Trim(roundsText).empty()) {
        return 3;
    }
    // Numbers outside the range are pulled to the nearest limit instead of being refused: "0"
    // gives 1 and "9" gives 5. This bounds the count of model calls a request can cause.
    const int32_t n = IQ_NumericArg(roundsText);
    return n < 1 ? 1 : (n > 5 ? 5 : n);
}

// The A phrases are tested before the B phrases, so a judgment containing both yields "A". A
// judgment with none of them, an empty one included, yields "tie".
std::string DEB_Winner(const std::string& judgment) {
    const std::string j = plain::Lower(judgment);
    const auto has = [&j](const char* part) { return j.find(part) != std::string::npos; };
    if (has("winner: a") || has("winner is a")) {
        return "A";
    }
    if (has("winner: b") || has("winner is b")) {
        return "B";
    }
    return "tie";
}

void DEB_ParseStances(const std::string& reply, std::string& stanceA, std::string& stanceB) {
    const std::string labelA = "Position A:";
    const std::string labelB = "Position B:";
    const size_t a = reply.find(labelA);
    const size_t b = reply.find(labelB);
    // Requiring A before B also keeps the length computed below from wrapping around, since it is
    // an unsigned subtraction.
    if (a == std::string::npos || b == std::string::npos || a >= b) {
        stanceA = "Pro (in favor)";
        stanceB = "Con (against)";
        return;
    }
    // For "Position A: Yes Position B: No", a is 0 and b is 16, so 16 - 0 - 11 = 5 characters "
    // Yes " are cut and trimmed to "Yes". Stance B runs from 27 to the end of the reply and gives
    // "No".
    stanceA = OneLine(plain::Trim(reply.substr(a + labelA.size(), b - a - labelA.size())));
    stanceB = OneLine(plain::Trim(reply.substr(b + labelB.size())));
}

// Answers without waiting for the debate: it validates, builds the payload, makes sure the IQ
// engine is up and launches the worker. A missing topic or a failed start returns an error reply
// before any task is launched.
int32_t FM_IQ_Debate(int32_t requestDoc) {
    const std::string topic = plain::Trim(DEB_GetTopicArg(requestDoc));
    if (topic.empty()) {
        return MCP_IO_FailedResponse(
            kFullName, "MISSING_PARAM",
            "Required parameter 'topic' is missing or empty. Aliases: query/prompt/text/message/input/question.");
    }
    const std::string model = plain::Trim(ArgRaw(requestDoc, "model"));
    std::string modelA = plain::Trim(ArgRaw(requestDoc, "model_a"));
    if (modelA.empty()) {
        modelA = model;
    }
    std::string modelB = plain::Trim(ArgRaw(requestDoc, "model_b"));
    for (const char* alias : {"model_secondary", "model2"}) {
        if (modelB.empty()) {
            modelB = plain::Trim(ArgRaw(requestDoc, alias));
        }
    }
    std::string multi = ArgRaw(requestDoc, "use_multiple_models");
    if (plain::Trim(multi).empty()) {
        multi = ArgRaw(requestDoc, "use_multi_model");
    }
    const int32_t rounds = DEB_RoundCount(ArgRaw(requestDoc, "rounds"));

    IQTextPairs payload = {{"topic", topic}};
    for (const char* name : {"stance_a", "stance_b", "persona_a", "persona_b", "conclusion_type"}) {
        payload.emplace_back(name, ArgRaw(requestDoc, name));
    }
    payload.emplace_back("rounds", Num(rounds));
    // These optional settings are left out when empty. The multi-model word goes in under both of
    // its names, so it is found whichever name is read first.
    for (const auto& [name, value] : IQTextPairs{{"model", model},
                                                 {"model_a", modelA},
                                                 {"model_b", modelB},
                                                 {"use_multiple_models", multi},
                                                 {"use_multi_model", multi}}) {
        if (!value.empty()) {
            payload.emplace_back(name, value);
        }
    }
    // Init is tried only if the readiness check returns 0, and the request fails only if both do.
    // The worker repeats the check, as it runs later on its own thread.
    if (IQAPI_EnsureReady() == 0 && IQAPI_Init() == 0) {
        return MCP_IO_FailedResponse(kFullName, "INIT_FAILED", IQAPI_InitFailureText());
    }
    // Two minutes per round plus three: 3 rounds give "9 minutes", 5 give "13 minutes". The text
    // is a named local so that the pointer taken from it for the frame stays valid through the
    // launch.
    const std::string estimate = Num(2 * rounds + 3) + " minutes";
    const IQStrategyFrame frame = {kFullName, kTool, "Starting debate...", estimate.c_str(),
                                   "Debate is running in background. This takes 3-10 minutes depending on rounds."};
    MCP_Log(kLogInfo, "IQ_Debate: Starting background thread, rounds=" + Num(rounds));
    const int32_t reply =
        IQ_StrategyLaunch(frame, requestDoc, topic, payload, {{"topic", topic}, {"rounds", Num(rounds)}},
                          IQPayloadFallback::kCompose, &IQ_Thread_Debate);
    return reply;
}

// Thread body of one debate. Returns 1 after finishing the task, and 0 when it could not attach or
// when a step failed.
int32_t IQ_Thread_Debate(int32_t slotToken) {
    int32_t slot = 0;
    std::string taskId;
    // Must come first, because it supplies the slot and task id that the later calls use. If it
    // fails there is no task to report on, so the thread just leaves.
    if (IQAsync_AttachWorker(slotToken, slot, taskId) == 0) {
        return 0;
    }
    MCP_Log(kLogInfo, "IQ_Thread_Debate: STARTED for slot " + Num(slot));
    // Early exits after attaching go through this helper, which marks the task failed before
    // returning 0. A plain return would leave the task showing its last "running" status.
    const auto fail = [&](const std::string& message) {
        IQAsync_FailTask(slot, kTool, taskId, message, 0);
        return 0;
    };
    const std::string payload = IQAsync_GetPayload(slot);
    Progress(taskId, "Phase 1/6: Setup (10%)");
    DebateRun run;
    if (!ReadPayload(payload, run)) {
        return fail("Failed to parse parameters");
    }
    if (IQAPI_EnsureReady() == 0 && IQAPI_Init() == 0) {
        return fail(IQAPI_InitFailureText());
    }
    DebateModels models;
    if (!ChooseModels(run, models)) {
        return fail("No model available for Debate");
    }
    Progress(taskId, "Phase 1/6: Setup (10%)");
    SettleStances(run, models.primary);
    const std::string transcript = RunRounds(run, models, taskId);
    const DebateVerdict verdict = Judge(run, models.primary, transcript, taskId);
    Progress(taskId, "Phase 6/6: Finalizing (100%)");
    const std::string result = ResultText(run, models, verdict, transcript, taskId);
    // Empty text is how ResultText signals that no document could be built, so it must not be
    // stored as a finished answer.
    if (result.empty()) {
        return fail("Failed to build the debate result");
    }
    IQAsync_SetTaskField(taskId, "topic", run.topic, 0);
    IQAsync_FinishTask(slot, kTool, taskId, result, 0);
    MCP_Log(kLogInfo, "IQ_Thread_Debate: Completed. Winner: " + verdict.winner);
    return 1;
}
