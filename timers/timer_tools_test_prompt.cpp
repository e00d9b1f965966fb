// TimerTools::TestPrompt: runs a prompt once, the way a timer would, without storing a timer. Reads and checks a
// fresh test's arguments or a resume token's stored state, runs the prompt through the IQ execution facade, shapes
// the reply into a status word and a final text, and records the test as a manual timer result. A model that asks
// back gets a resume token whose stored state lets a later call continue the conversation.
//
// Retention: a manual result and a resume state are temporary memory-store values that expire after
// kRecordTtlSeconds, so repeated tests leave no permanent key behind; the latest result stays reachable under the
// permanent "Timer::LastResultKey" / "Timer::LastResult" pair, which every test overwrites.
#include "timers/timer_tools.h"

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_exec_wait.h"
#include "ai/iq/iq_result_text.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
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
// Longer manual templates are cut to this many characters without a refusal, on both the fresh and
// the resumed path.
constexpr size_t kMaxTemplateChars = 4096;
constexpr int32_t kPreviewChars = 1800;
// Limits only the answer of a run that did not ask back. A question is passed on at its full
// length, and the raw reply is stored and answered uncut.
constexpr int32_t kFinalAnswerChars = 600;
// 7 * 24 * 3600 is 604800 seconds, seven days. It applies to values that Store writes with
// permanent set to false.
constexpr int32_t kRecordTtlSeconds = 7 * 24 * 3600;
const char kPleaseProvide[] = "Please provide additional details.";

// One set of settings for both ways in: either ReadFresh or ReadResume fills it, never both, and
// the code after them no longer cares which. The initial values matter where a reader leaves a
// field alone, such as guardProfile when a fresh request names no profile, or depth, which stays 0
// for a fresh test.
struct TestArgs {
    std::string prompt, originPrompt, model, modelSecondary, systemPrompt, iqTools, iqExecMode = "auto";
    std::string guardProfile = "legacy_inproc", presetKey, manualTemplate, resumeToken, followUp;
    int32_t useDirect = 1, useTools = 1, waitSync = 0, waitTimeout = 0, softTimeout = 0, depth = 0;
    int32_t effectiveWait = 0;  // the wait limit the run used
    // Indexed in step with kTimerIntOptions, as words is with kTimerWordOptions. FillRecords and
    // StoreResumeState also pick entries by fixed position, so a reordered table must be followed
    // there too.
    int32_t intOptions[8] = {};
    std::string words[4];
};

// "" when all fresh-test arguments pass, else the failure message (code in `code`).
std::string ReadFresh(int32_t doc, TestArgs& a, std::string& code) {
    // The code is set ahead of the checks it belongs to, so each return below needs only its
    // message. On success it still holds the last value set, and the caller ignores it because the
    // message is empty.
    code = "MISSING_PARAM";
    // A prompt of spaces counts as missing and lets "query" take over, but an accepted prompt
    // keeps its own spacing because only the test is trimmed.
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
    // The second name is read only when the first is blank. If both are blank, guardProfile keeps
    // the default from TestArgs.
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
    // A fresh request with an unknown mode is refused here. ReadResume makes no such check, so
    // NormaliseForRun turns an unknown stored mode into "auto".
    if (TT_ListContains(a.iqExecMode, kTimerExecModeOption.list) == 0)
        return kTimerExecModeOption.message;
    a.waitSync = INT_Timer_ArgBool(doc, "wait_sync", 0);
    // Both limits share one rule: blank means 0, and other text must pass the digit test before it
    // is converted. The message names the argument that failed.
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
    // Set once at the start of a conversation and then carried through the stored state, so later
    // turns can still report the first prompt after prompt itself has grown.
    a.originPrompt = a.prompt;
    return std::string();
}

// Settings of a resumed conversation come from its stored state; the request's other arguments are ignored.
std::string ReadResume(const std::string& followUp, TestArgs& a, std::string& code) {
    code = "INVALID_PARAM";
    // An expired state and a token that never existed both come back as blank text here, so they
    // share one message.
    const std::string state = HTP_WideToUtf8(MCP_MemoryRecall(TT_ResumeKey(a.resumeToken)));
    if (Trim(state).empty())
        return "resume_token not found or expired.";
    const JsonDoc stateDoc(W_JSON_ParseString(HTP_Utf8ToWide(state)));
    if (!stateDoc)
        return "resume_token state is invalid JSON.";
    // The handle is borrowed from stateDoc, which must stay in scope for as long as s and the text
    // lambda are used.
    const int32_t s = stateDoc.get();
    // Checked after the state, so a bad token with a blank follow-up is reported as a bad token
    // rather than as a missing follow-up.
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
    // The fallback is 1 here but 0 for a fresh test. StoreResumeState writes the member on every
    // call, so the fallback matters only for a state that lacks it.
    a.waitSync = INT_IO_ReadJsonBoolByPath(s, "wait_sync", 1);
    // The stored value is the effective wait of the previous turn, not the limit first requested.
    // There is no digit check on this path; a negative number is raised to 0 in NormaliseForRun.
    a.waitTimeout = INT_Timer_LeadingInt(text("wait_timeout_seconds", "0"));
    a.softTimeout = INT_Timer_LeadingInt(text("soft_timeout_seconds", "0"));
    // The string made by std::to_string lives until the end of the full expression, so its c_str()
    // is still valid while text uses it as the fallback.
    for (int32_t i = 0; i < 8; ++i)
        a.intOptions[i] = INT_Timer_LeadingInt(
            text(kTimerIntOptions[i].name, std::to_string(kTimerIntOptions[i].defaultValue).c_str()));
    for (int32_t i = 0; i < 4; ++i)
        a.words[i] = Lower(Trim(text(kTimerWordOptions[i].name, kTimerWordOptions[i].defaultValue)));
    a.guardProfile = IQGuard_NormalizeProfile(text("iq_guard_profile", "legacy_inproc"));
    a.presetKey = IQBP_NormalizeKey(text("betterprompt_preset_key", ""));
    a.manualTemplate = INT_Timer_CutChars(text("betterprompt_manual_template", ""), kMaxTemplateChars);
    a.originPrompt = text("origin_prompt", "");
    // This must come before prompt is replaced by the continuation text below, or the fallback
    // would take the whole exchange for the original prompt.
    if (Trim(a.originPrompt).empty())
        a.originPrompt = a.prompt;
    // The state holds the depth of the turn that will resume it: a fresh test runs at 0 and stores
    // 1, the first resumed run reads 1 and, if the model asks again, stores 2.
    a.depth = INT_Timer_LeadingInt(text("resume_depth", "0"));
    if (a.depth < 0)
        a.depth = 0;
    const std::string question = text("ask_back.question", "");
    // The stored prompt of a resumed run is itself a continuation prompt, so the whole exchange stays in it.
    a.prompt = IQResult_BuildContinuationPrompt(a.prompt, question, followUp);
    return std::string();
}

// Out-of-range options and unknown words fall back to their defaults (a resumed state is not range-checked).
void NormaliseForRun(TestArgs& a) {
    // A value outside its range becomes the default, not the nearest bound: one above the maximum
    // gives defaultValue, not maximum.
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

// Copies the settings into the two records the execution facade takes. Both are cleared first, so
// a field not set here keeps its cleared value. It must run after NormaliseForRun, since later
// changes to the arguments would not reach the records.
void FillRecords(const TestArgs& a, IQExecPrompt& p, IQExecRequest& r) {
    IQExec_ClearPrompt(p);
    IQExec_ClearRequest(r);
    IQExec_Store(p.source, "timer_test");
    IQExec_Store(p.prompt, a.prompt);
    IQExec_Store(p.model, a.model);
    IQExec_Store(p.model_secondary, a.modelSecondary);
    IQExec_Store(p.system_prompt, a.systemPrompt);
    p.wait_sync = a.waitSync;
    p.wait_timeout_seconds = a.waitTimeout;
    p.soft_timeout_seconds = a.softTimeout;
    IQExec_Store(r.iq_chain, a.iqTools);
    r.use_direct_lm = a.useDirect;
    r.use_tools = a.useTools;
    // The eight positions follow the order of kTimerIntOptions. Swapping two entries would compile
    // and quietly give one option's number to another.
    r.cot_max_steps = a.intOptions[0];
    r.self_iterations = a.intOptions[1];
    r.self_quality_threshold = a.intOptions[2];
    r.mv_vote_count = a.intOptions[3];
    r.val_max_attempts = a.intOptions[4];
    r.cross_max_rounds = a.intOptions[5];
    r.ens_aspect_count = a.intOptions[6];
    r.deb_rounds = a.intOptions[7];
    IQExec_Store(r.iq_exec_mode, a.iqExecMode);
    IQExec_Store(r.iq_guard_profile, a.guardProfile);
    IQExec_Store(r.mv_mode, a.words[0]);
    IQExec_Store(r.val_validation_type, a.words[1]);
    IQExec_Store(r.ens_merge_strategy, a.words[2]);
    IQExec_Store(r.deb_conclusion_type, a.words[3]);
    IQExec_Store(r.preset, a.presetKey);
    IQExec_Store(r.manual_template, a.manualTemplate);
}

// What the run gave, shaped for the answer.
struct Outcome {
    // The run fills raw, modelUsed and error; Shape then derives status, finalText, question and
    // askedBack from them. RecordResult, StoreResumeState and Answer only read the result, so
    // Shape has to come first.
    std::string raw, modelUsed, error, status, finalText, question;
    bool askedBack = false;
};

// The shaped text is searched before the raw reply. The result can still be blank, which callers
// must test.
std::string FirstQuestionOf(const std::string& text, const std::string& raw) {
    const std::string q = IQResult_FirstQuestion(text);
    return Trim(q).empty() ? IQResult_FirstQuestion(raw) : q;
}

// Works from the raw reply in a fixed order: decide whether the model asked back, clean the
// question and the text, fill gaps with fallbacks, then settle the status. The fallbacks leave
// finalText non-blank in every case.
void Shape(Outcome& o) {
    o.status = IQResult_NormalizeStatus(o.raw);
    o.question = IQResult_ExtractAskBackQuestion(o.raw);
    // Either the status alone says that input is needed, or a question was found and the reply as
    // a whole reads as a request for clarification. A question inside an ordinary answer is
    // therefore not enough. The test uses the question before it is cleaned below.
    o.askedBack = IQResult_IsActionRequired(o.status) ||
                  (!Trim(o.question).empty() && IQResult_IsClarificationRequest(o.raw, o.question));
    o.finalText = IQResult_StripChannelMarkers(IQResult_ExtractText(o.raw));
    o.question = IQResult_StripChannelMarkers(o.question);
    const std::string questionText = IQResult_StripChannelMarkers(IQResult_ExtractText(o.question));
    if (!Trim(questionText).empty())
        o.question = questionText;
    // A question that still looks like structured data is dropped, so the plain-text fallbacks
    // further down get their turn.
    if (IQResult_LooksStructured(o.question))
        o.question.clear();
    // Structured text gives way to the first question found in it or in the raw reply. With no
    // such question it stays, and the answer extraction below works on it.
    if (IQResult_LooksStructured(o.finalText)) {
        const std::string q = FirstQuestionOf(o.finalText, o.raw);
        if (!Trim(q).empty())
            o.finalText = q;
    }
    if (o.askedBack) {
        // The question is looked for in turn: the extracted one, the first question in the text or
        // raw reply, then the whole final text. If the result is blank or structured, the fixed
        // sentence is used, so a caller who must reply has something readable.
        o.status = "action_required";
        if (Trim(o.question).empty())
            o.question = FirstQuestionOf(o.finalText, o.raw);
        if (Trim(o.question).empty())
            o.question = o.finalText;
        if (Trim(o.question).empty() || IQResult_LooksStructured(o.question))
            o.question = kPleaseProvide;
        o.finalText = o.question;
    } else {
        o.finalText = IQResult_ExtractFinalAnswer(o.finalText, kFinalAnswerChars);
    }
    // Fallbacks in order of usefulness: raw reply, error text, fixed sentence. With an empty raw
    // reply and the error "Immediate test failed.", that error becomes the final text.
    if (Trim(o.finalText).empty())
        o.finalText = o.raw;
    if (Trim(o.finalText).empty() && !Trim(o.error).empty())
        o.finalText = o.error;
    if (Trim(o.finalText).empty())
        o.finalText = "No final result was produced.";
    // Runs before the error check on purpose: with an error present, "unknown" first becomes
    // "completed" and then "failed" below. A status that already counts as a failure keeps its own
    // word.
    if (!o.askedBack && o.status == "unknown" && !Trim(o.finalText).empty())
        o.status = "completed";
    if (!Trim(o.error).empty() && !o.askedBack && !IQResult_IsFailureStatus(o.status))
        o.status = "failed";
}

// A permanent value is stored with a lifetime of 0, any other with kRecordTtlSeconds. Only a
// return of exactly 1 counts as stored.
bool Store(const std::string& key, const std::string& value, bool permanent) {
    return MCP_MemoryStore(key, HTP_Utf8ToWide(value), permanent ? 1 : 0, permanent ? 0 : kRecordTtlSeconds, 0) == 1;
}

// The manual result record; its key, "" when it could not be stored.
std::string RecordResult(const TestArgs& a, const Outcome& o) {
    const JsonDoc r(W_JSON_NewObjectDoc());
    if (!r)
        return std::string();
    auto text = [&r](const char* k, const std::string& v) { INT_Timer_SetText(r.get(), k, v); };
    text("timer_id", "manual");
    text("executed_at", TT_NowText());
    text("source", "manual_test");
    text("model", o.modelUsed);
    text("model_secondary", a.modelSecondary);
    text("prompt", a.prompt);
    text("response", o.raw);
    text("response_text", o.finalText);
    text("response_status", o.status);
    // Only a run without an error is recorded, so two words are enough here; response_status keeps
    // the finer word chosen by Shape.
    text("status", o.askedBack ? "action_required" : "completed");
    const std::string key = "Timer::Result::Manual::" + TT_NowStamp();
    const std::string record = INT_Timer_DocText(r.get());
    // The record is stored before the permanent pair is updated. If that fails, the pair still
    // points to the previous test instead of a key that holds nothing.
    if (!Store(key, record, false))
        return std::string();
    Store("Timer::LastResultKey", key, true);
    Store("Timer::LastResult", record, true);
    return key;
}

// The counterpart of ReadResume: the member names written here must match the ones read there, or
// the setting silently falls back to its default on the next turn. Writing under a reused token
// replaces the earlier turn's state.
void StoreResumeState(const TestArgs& a, const Outcome& o, const std::string& token) {
    const JsonDoc s(W_JSON_NewObjectDoc());
    if (!s)
        return;
    auto text = [&s](const char* k, const std::string& v) { INT_Timer_SetText(s.get(), k, v); };
    auto num = [&s](const char* k, int32_t v) { INT_Timer_SetNumber(s.get(), k, v); };
    text("resume_token", token);
    text("created_at", TT_NowText());
    // For a resumed run this is already the continuation prompt, so each stored turn contains the
    // ones before it.
    text("prompt", a.prompt);
    text("origin_prompt", a.originPrompt);
    num("resume_depth", a.depth + 1);
    text("last_follow_up", a.followUp);
    text("model", a.model);
    text("model_secondary", a.modelSecondary);
    text("system_prompt", a.systemPrompt);
    num("use_direct_lm", a.useDirect);
    num("use_tools", a.useTools);
    text("iq_tools", a.iqTools);
    text("iq_exec_mode", a.iqExecMode);
    num("wait_sync", a.waitSync);
    num("wait_timeout_seconds", a.effectiveWait);
    num("soft_timeout_seconds", a.softTimeout);
    text("betterprompt_preset_key", a.presetKey);
    text("betterprompt_manual_template", a.manualTemplate);
    for (int32_t i = 0; i < 4; ++i)
        num(kTimerIntOptions[i].name, a.intOptions[i]);
    // The word options are written under literal names but read back through
    // kTimerWordOptions[i].name, so these names must stay equal to the table's entries at the same
    // index.
    text("mv_mode", a.words[0]);
    num(kTimerIntOptions[4].name, a.intOptions[4]);
    text("val_validation_type", a.words[1]);
    num(kTimerIntOptions[5].name, a.intOptions[5]);
    num(kTimerIntOptions[6].name, a.intOptions[6]);
    text("ens_merge_strategy", a.words[2]);
    num(kTimerIntOptions[7].name, a.intOptions[7]);
    text("deb_conclusion_type", a.words[3]);
    text("iq_guard_profile", a.guardProfile);
    text("ask_back.question", o.question);
    text("last_result_raw", o.raw);
    Store(TT_ResumeKey(token), INT_Timer_DocText(s.get()), false);
    Store("Timer::LastResumeToken", token, true);
}

int32_t Answer(const TestArgs& a, const Outcome& o, const std::string& resultKey, const std::string& token) {
    JsonDoc r(W_JSON_NewObjectDoc());
    if (!r)
        return INT_Timer_Fail(kTool, "INTERNAL_ERROR", "Could not allocate the answer document.");
    auto text = [&r](const char* k, const std::string& v) { INT_Timer_SetText(r.get(), k, v); };
    auto num = [&r](const char* k, int32_t v) { INT_Timer_SetNumber(r.get(), k, v); };
    // The error text alone decides the outer status, while result_status carries the word from
    // Shape. A clean run thus answers "ok" with, for example, "completed" as its result_status.
    const bool failed = !Trim(o.error).empty();
    text("status", failed ? "failed" : (o.askedBack ? "action_required" : "ok"));
    text("model_used", o.modelUsed);
    text("model_secondary_used", a.modelSecondary);
    text("result_raw", o.raw);
    text("response_raw", o.raw);
    text("result", o.finalText);
    text("result_text", o.finalText);
    text("result_status", o.status);
    text("result_raw_preview", IQResult_TruncateForTransport(o.raw, kPreviewChars));
    text("error", o.error);
    text("iq_guard_profile", a.guardProfile);
    text("scheduler_mode", IQGuard_TransportLabel(a.guardProfile));
    num("use_tools", a.useTools);
    num("wait_sync", a.waitSync);
    // The limit the run used, next to the one asked for. On a resumed run the requested value is
    // the effective wait stored by the turn before.
    num("wait_timeout_seconds", a.effectiveWait);
    num("wait_timeout_requested", a.waitTimeout);
    num("soft_timeout_seconds", a.softTimeout);
    text("result_key", failed ? std::string() : resultKey);
    num("requires_input", o.askedBack ? 1 : 0);
    text("resume_token", token);
    num("resume_depth", a.depth);
    text("origin_prompt", a.originPrompt);
    text("ask_back.question", o.askedBack ? o.question : std::string());
    text("ask_back.resume_token", token);
    text("ask_back.origin_prompt", a.originPrompt);
    // Names the depth the next turn will run at: a fresh test that asks back answers resume_depth
    // 0 and ask_back.resume_depth 1, the number StoreResumeState saved.
    num("ask_back.resume_depth", o.askedBack ? a.depth + 1 : a.depth);
    text("resumed_from_token", a.resumeToken);
    text("executed_at", TT_NowText());
    // release() hands the document over, so r no longer owns it when it goes out of scope.
    return INT_Timer_CompleteWithDoc(r.release());
}

}  // namespace

// Reads the arguments by one of two paths, applies the checks common to both, runs the prompt,
// then shapes, records and answers. Refusals return before the run, so they store nothing; a
// failed run is answered but leaves no record or token.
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
    a.followUp = followUp;
    if (Trim(a.prompt).empty())
        return INT_Timer_Fail(kTool, "MISSING_PARAM", "Prompt is empty after parsing request.");
    if (Trim(a.originPrompt).empty())
        a.originPrompt = a.prompt;
    if (Trim(a.systemPrompt).empty())
        a.systemPrompt = kDefaultSystemPrompt;
    // Clearing the list keeps the chain out of the request and the stored state, and lets the
    // executor check below rely on it.
    if (a.useTools == 0)
        a.iqTools.clear();
    // With use_direct_lm off, use_tools on and an empty iq_tools, nothing would be left to run the
    // prompt, so the request is refused.
    if (a.useDirect == 0 && !(a.useTools != 0 && !a.iqTools.empty()))
        return INT_Timer_Fail(kTool, "INVALID_PARAM",
                              "Select at least one executor: use_direct_lm=true and/or use_tools=true with iq_tools.");
    NormaliseForRun(a);
    IQExecPrompt prompt;
    IQExecRequest request;
    FillRecords(a, prompt, request);
    MCP_Log(kLogInfo, "FM_Timer_TestPrompt: pre-effective-wait, model=" + INT_Timer_CutChars(a.model, 120) +
                          ", tools=" + std::to_string(a.useTools) + ", direct=" + std::to_string(a.useDirect));
    // Needs the filled prompt record, so it follows FillRecords. The value goes to the log, the
    // resume state and the answer; it is not written back into the record.
    a.effectiveWait = IQExec_EffectiveWaitSeconds(prompt);
    MCP_Log(kLogInfo,
            "FM_Timer_TestPrompt: effective_wait=" + std::to_string(a.effectiveWait) + ", iq_guard=" + a.guardProfile);
    Outcome o;
    MCP_Log(kLogInfo, "FM_Timer_TestPrompt: before MCP_IQExec_RunConfig");
    // A return of 0 means failure. If no error text came with it, the line below supplies one,
    // because all later steps judge failure by o.error alone.
    const int32_t rc = MCP_IQExec_RunConfig(prompt, request, o.raw, o.modelUsed, o.error);
    if (rc == 0 && Trim(o.error).empty())
        o.error = "Immediate test failed.";
    MCP_Log(kLogInfo, "FM_Timer_TestPrompt: after MCP_IQExec_RunConfig, result_len=" + std::to_string(o.raw.size()) +
                          ", model_used=" + INT_Timer_CutChars(o.modelUsed, 120) +
                          ", err_len=" + std::to_string(o.error.size()));
    Shape(o);
    std::string resultKey, token;
    if (Trim(o.error).empty()) {
        resultKey = RecordResult(a, o);
        if (o.askedBack) {
            // A resumed conversation keeps its token, so the caller uses the same one for every
            // turn.
            token = a.resumeToken.empty() ? TT_NewResumeToken() : a.resumeToken;
            StoreResumeState(a, o, token);
        } else {
            // A finished conversation clears the pointer to the last token. A failed run does not
            // reach this and leaves the pointer as it was.
            Store("Timer::LastResumeToken", "", true);
        }
    }
    return Answer(a, o, resultKey, token);
}
