// CrossResolve. The handler runs on the connection thread; the body runs on the task's own thread and checks no
// stop: a cancelled task keeps its cancelled state because the task runtime ignores what the thread hands in
// afterwards. Each pair run starts two detached call threads that meet the body only through the two pair entries
// of its slot.
//
// The pair table is guarded by g_pairLock: every field of every entry is read and written under it, so a call
// thread's result and error are visible to the body once it sees done. No lock is held during a model call. Only
// one task holds a slot at a time, and a slot's next task has another token, so entries of different tasks never
// meet; a late call thread finds its entry reset (owner 0) and drops its reply.
#include "ai/iq/iq_strategy_cross_resolve.h"

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "server/progress.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tools_list.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kFullName[] = "IQTools::CrossResolve";
constexpr char kTool[] = "CrossResolve";
// Two entries for each task slot, one per model of the pair.
constexpr int32_t kPairEntries = 2 * kIQTaskSlots;
constexpr int32_t kPairTokens = 4096;
// Ten minutes for a pair, counted from the moment both calls have been started. The tests can
// shorten it through g_waitLimitMs.
constexpr int32_t kDefaultWaitMs = 600000;
constexpr DWORD kPollMs = 25;

const IQStrategyFrame kFrame = {kFullName, kTool, "Starting CrossResolve...", "2-5 minutes",
                                "CrossResolve is running in background."};
// Optional members that RunThread copies from the payload into the request document. The query is
// not among them because it is set without a check for blank text.
const char* const kCopied[] = {"max_rounds", "temperature", "model1", "model2"};

// Meeting point of the body and one call thread. The body fills in the call's settings with done
// at 0; the call thread copies them, and later writes result, error and done together. An entry
// whose owner is 0 belongs to nobody.
struct PairEntry {
    // The slot token of the task using the entry. The token is the same for all pair runs of a
    // task, so it cannot tell rounds apart. This works because a failed or timed-out run is the
    // last one IQ_CrossResolve makes with that token: no new run meets a late call of an old one.
    int32_t owner = 0;
    std::string prompt;
    std::string model;
    float temperature = 0.0f;
    int32_t limit = 0;
    int32_t done = 0;
    // 1 when the call raised an exception or gave a blank reply; meaningful only once done is 1.
    int32_t error = 0;
    std::string result;
};

// Index 0 is unused so that entry numbers match IQ_CR_PairIndex. A static array needs no creation step, so two
// first uses cannot create it twice.
std::mutex g_pairLock;
PairEntry g_pairs[kPairEntries + 1];

// Test seams, atomic because tests set them while other threads may read them. A null starter
// means the normal detached thread.
std::atomic<IQThreadStarter> g_callStarter{nullptr};
std::atomic<int32_t> g_waitLimitMs{kDefaultWaitMs};

std::string Num(int64_t n) {
    return std::to_string(n);
}

// What the catch blocks log: the thread's last Win32 error number and the exception's text.
std::string ErrorText(const char* what) {
    return Num(static_cast<int64_t>(GetLastError())) + ": " + what;
}

bool StartCallThread(IQTaskThreadFn thread, int32_t token) {
    const IQThreadStarter starter = g_callStarter.load();
    if (starter != nullptr) {
        return starter(thread, token);
    }
    return IQ_StartDetachedThread(thread, token, false);
}

// Besides dropping the texts this sets owner to 0, and that is what makes a late call thread's
// reply miss its entry.
void ResetEntryLocked(PairEntry& e) {
    e = PairEntry{};
}

// Stores a call's reply in its entry when the entry is still the token's. Caller holds g_pairLock.
bool StoreReplyLocked(int32_t index, int32_t token, const std::string& reply) {
    PairEntry& e = g_pairs[index];
    if (e.owner != token) {
        return false;
    }
    // A blank reply is stored as an error but still sets done, so the waiting body goes on at once
    // and does not sit out the time limit. False means only that the entry no longer belongs to
    // this token.
    const bool empty = plain::Trim(reply).empty();
    e.result = empty ? std::string() : reply;
    e.error = empty ? 1 : 0;
    e.done = 1;
    return true;
}

// The two drafts as the merge and the judge show them: the cleaned answer, else the draft as it came.
std::string Draft(const std::string& response) {
    const std::string cleaned = IQ_CleanFinalAnswer(response);
    return plain::Trim(cleaned).empty() ? response : cleaned;
}

std::string ModelOrSlot1(const std::string& model) {
    return plain::Trim(model).empty() ? LMS_GetLoadedModel(1) : model;
}

// The synthesis as a JSON string body: backslash, double quote, CR and LF escaped as the result text needs them,
// and the other control characters as \u escapes, so that the text stays JSON whatever the model wrote.
std::string EscapeResultText(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    for (const char ch : text) {
        // The unsigned copy matters for UTF-8 text: where char is signed, bytes from 0x80 up are
        // negative, would pass the test below 0x20 and index kHex out of range. As unsigned values
        // they fall through and are copied unchanged.
        const unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '"') {
            out += "\\\"";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Progress state of one resolution. A progressToken of 0 means that the client asked for no
// progress, and Notify then sends nothing.
struct Resolve {
    int32_t progressToken = 0;
    int32_t calls = 0;
    int32_t planned = 0;
};

void Notify(const Resolve& r, const std::string& status, int32_t percent, const std::string& message) {
    if (r.progressToken > 0) {
        SSE_API_NotifyProgress(r.progressToken, kTool, status, percent, message);
    }
}

// The check on planned avoids a division by zero before the plan is known. With calls at 3 and
// planned at 14, 21.4 is rounded to 21.
int32_t Percent(const Resolve& r) {
    return r.planned > 0 ? static_cast<int32_t>(std::nearbyint(100.0 * r.calls / r.planned)) : 0;
}

int32_t Failed(const std::string& code, const std::string& message) {
    return MCP_IO_FailedResponse(kFullName, code, message);
}

// C3 and C4: the argument is checked only when the client sent the member.
bool ReadRounds(int32_t doc, int32_t& rounds) {
    rounds = 1;
    if (!ToolArgs(doc).Has("max_rounds")) {
        return true;
    }
    if (!IQ_TryParseWholeNumber(IQ_StrategyArg(doc, "max_rounds"), rounds)) {
        return false;
    }
    rounds = rounds < 1 ? 1 : (rounds > 3 ? 3 : rounds);
    return true;
}

// Follows the pattern of ReadRounds: 0.7 when the member is absent, false for text that is no
// number, and otherwise a value moved into 0 to 2, so 2.5 becomes 2.
bool ReadTemperature(int32_t doc, float& temperature) {
    temperature = 0.7f;
    if (!ToolArgs(doc).Has("temperature")) {
        return true;
    }
    if (!IQ_TryParseNumber(IQ_StrategyArg(doc, "temperature"), temperature)) {
        return false;
    }
    temperature = temperature < 0.0f ? 0.0f : (temperature > 2.0f ? 2.0f : temperature);
    return true;
}

std::string FirstGiven(int32_t doc, const char* name, const char* alternative) {
    const std::string first = IQ_StrategyArg(doc, name);
    return first.empty() ? IQ_StrategyArg(doc, alternative) : first;
}

// The model pair rule: a missing second model is loaded slot 2 when it differs from the first; a local second
// model passes only while the Dialog Arena enables slot B on a local provider.
std::string SettleSecondModel(const std::string& model1, std::string model2) {
    bool multi = true;
    if (plain::Trim(model2).empty()) {
        // Called even though no second model was named, because its answer in multi decides
        // whether a second model may be used at all. When it may not, both calls go to the first
        // model.
        IQ_BlockLocalSecondaryModel(model2, multi, kTool);
        if (!multi) {
            model2 = model1;
        } else {
            const int32_t loaded = LMS_GetLoadedModelCount();
            model2 = model1;
            if (loaded >= 2) {
                const std::string slot2 = plain::Trim(LMS_GetLoadedModel(2));
                // The names are compared without regard to case, so the same model loaded in both
                // slots under different spelling does not count as a second one. The pair then
                // runs the first model twice.
                if (!slot2.empty() && plain::Upper(slot2) != plain::Upper(model1)) {
                    model2 = slot2;
                }
            }
        }
    } else {
        IQ_BlockLocalSecondaryModel(model2, multi, kTool);
        if (!multi) {
            model2 = model1;
        }
    }
    // Last guard: a name that is blank by now falls back to the first model, so the result is
    // blank only if model1 is.
    return plain::Trim(model2).empty() ? model1 : model2;
}

// The order of the arguments matters: the receiving model's own draft comes first. The first model
// is therefore asked with (a, b) and the second with (b, a).
std::string ImprovePrompt(const std::string& own, const std::string& other, const std::string& query) {
    return std::string("You previously gave this response:") + kCrLf + own + kCrLf + kCrLf +
           "Another AI gave this response to the same query:" + kCrLf + other + kCrLf + kCrLf +
           "Review both responses. Create an improved version that incorporates the best ideas from both. Query: " +
           query;
}

std::string ResultText(const std::string& best, int32_t iterations, const std::string& m1, const std::string& m2) {
    // The text is escaped once and used for both members. It goes between quotes written here,
    // while IQ_JsonQuote brings its own quotes for the model names.
    const std::string e = EscapeResultText(best);
    return "{\"success\":true,\"result\":\"" + e + "\",\"final_answer\":\"" + e +
           "\",\"iterations\":" + Num(iterations) + ",\"model1\":" + IQ_JsonQuote(m1) +
           ",\"model2\":" + IQ_JsonQuote(m2) + "}";
}

// The settings of one resolution's model calls.
struct ResolveCall {
    const std::string& query;
    const std::string& model1;
    const std::string& model2;
    float temperature;
    int32_t rounds;
};

// Rounds 1..rounds: each model improves on both drafts, the first model merges them, and the merge replaces `best`
// unless it failed or was judged worse, which ends the rounds. The number of rounds run (the ending one counts).
int32_t ImproveRounds(Resolve& run,
                      int32_t t,
                      const ResolveCall& c,
                      std::string& a,
                      std::string& b,
                      std::string& best) {
    const std::string& q = c.query;
    const int32_t m = c.rounds;
    for (int32_t r = 1; r <= m; ++r) {
        MCP_Log(kLogInfo, "CrossResolve: Round " + Num(r) + " of " + Num(m));
        Notify(run, "improving", Percent(run), "Round " + Num(r) + "/" + Num(m) + ": Cross-evaluating...");
        // The new drafts go into separate strings, so a and b change only when both calls have
        // succeeded.
        std::string nextA;
        std::string nextB;
        if (!IQ_CR_RunPairParallel(t, ImprovePrompt(a, b, q), c.model1, c.temperature, kPairTokens,
                                   ImprovePrompt(b, a, q), c.model2, c.temperature, kPairTokens, nextA, nextB)) {
            // A failed pair ends the rounds but not the resolution: best still holds the answer of
            // the earlier work, and the caller returns it as a success.
            return r;
        }
        a = nextA;
        b = nextB;
        run.calls += 3;
        const std::string synthesis = IQ_CR_MergeResponses(q, a, b, c.model1);
        run.calls += 1;
        if (synthesis.empty()) {
            MCP_Log(kLogInfo, "CrossResolve: Round " + Num(r) + " - Synthesis failed, keeping the best answer");
            return r;
        }
        // The new merge is passed as response A and the standing answer as B, so 2 means that the
        // old one is better. A tie and an unreadable verdict both give 0, and the merge is then
        // still taken. Swapping the two arguments would turn the stop rule round.
        const int32_t verdict = IQ_CR_EvaluatePair(q, synthesis, best, c.model1);
        const std::string round = "CrossResolve: Round " + Num(r);
        if (verdict == 2) {
            MCP_Log(kLogInfo, round + " - Quality degradation detected, stopping");
            return r;
        }
        MCP_Log(kLogInfo, round + (verdict == 1 ? " - Improvement detected" : " - No improvement"));
        best = synthesis;
    }
    return m;
}

// Task thread steps between attach and finish.
int32_t RunThread(int32_t slotToken, int32_t slot, const std::string& taskId) {
    IQAsync_UpdateStatus(kTool, taskId, "running", "Running CrossResolve...", 0);
    const std::string payload = IQAsync_GetPayload(slot);
    if (plain::Trim(payload).empty()) {
        IQAsync_FailTask(slot, kTool, taskId, "Missing task parameters.", 0);
        return 0;
    }
    const JsonDoc payloadDoc(W_JSON_ParseStringUtf8(payload));
    if (!payloadDoc) {
        IQAsync_FailTask(slot, kTool, taskId, "Failed to parse task parameters.", 0);
        return 0;
    }
    const JsonDoc request(W_JSON_ParseStringUtf8("{}"));
    if (!request) {
        IQAsync_FailTask(slot, kTool, taskId, "Failed to create request document.", 0);
        return 0;
    }
    W_JSON_SetStringByPathUtf8(request.get(), ToolArgs::Path("query"),
                               W_JSON_GetStringByPathUtf8(payloadDoc.get(), "query"));
    for (const char* name : kCopied) {
        const std::string value = W_JSON_GetStringByPathUtf8(payloadDoc.get(), name);
        // Blank values are left out, not copied, because ReadRounds and ReadTemperature apply
        // their defaults only when the member is absent.
        if (!plain::Trim(value).empty()) {
            W_JSON_SetStringByPathUtf8(request.get(), ToolArgs::Path(name), value);
        }
    }
    const JsonDoc response(IQ_CrossResolve(request.get(), slotToken));
    if (!response) {
        IQAsync_FailTask(slot, kTool, taskId, "CrossResolve returned no response.", 0);
        return 0;
    }
    const std::string status = plain::Upper(plain::Trim(W_JSON_GetStringByPathUtf8(response.get(), "status")));
    // IQ_CrossResolve reports its errors as response documents too, so a document alone does not
    // mean success; the status, compared without regard to case, decides.
    if (status != "COMPLETED") {
        IQAsync_FailTask(slot, kTool, taskId,
                         "CrossResolve failed with status: " + (status.empty() ? std::string("UNKNOWN") : status), 0);
        return 0;
    }
    std::string text;
    // When no answer text can be taken out, the whole response document becomes the result, so the
    // finished task is not left without content.
    if (!IQ_CR_ExtractAnswerJson(response.get(), text)) {
        text = IQ_JsonDocText(response.get());
    }
    IQAsync_FinishTask(slot, kTool, taskId, text, 0);
    return 1;
}

}  // namespace

// Checks the numbers and resolves the first model before any task exists, so such mistakes are
// answered at once and not found later in the background. Limiting the values to their ranges is
// left to IQ_CrossResolve.
int32_t FM_IQ_CrossResolve(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    const std::string rounds = IQ_StrategyArg(requestDoc, "max_rounds");
    const std::string temperature = IQ_StrategyArg(requestDoc, "temperature");
    // Only there to receive the parsed values; the arguments travel on as the client's text and
    // are parsed again by the task thread.
    int32_t whole = 0;
    float number = 0.0f;
    if (!rounds.empty() && !IQ_TryParseWholeNumber(rounds, whole)) {
        return Failed("INVALID_PARAM", "Parameter 'max_rounds' must be a whole number.");
    }
    if (!temperature.empty() && !IQ_TryParseNumber(temperature, number)) {
        return Failed("INVALID_PARAM", "Parameter 'temperature' must be a number.");
    }
    const std::string model1 = IQ_ResolveStrategyModel(FirstGiven(requestDoc, "model1", "model"));
    if (model1.empty()) {
        return Failed("INIT_FAILED", "Failed to resolve a model. Ensure the requested provider is available.");
    }
    // Passed on as given, because SettleSecondModel applies the pair rule on the task thread.
    const std::string model2 = FirstGiven(requestDoc, "model2", "model_secondary");
    IQTextPairs args;
    // The first element spells out the pair type, from which the other braces take theirs. The
    // pairs refer to the local strings, which outlive the loop; empty values are skipped so that
    // the payload holds only what was given.
    for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"max_rounds", rounds},
                                      {"temperature", temperature},
                                      {"model1", model1},
                                      {"model2", model2}}) {
        if (!value.empty()) {
            args.emplace_back(name, value);
        }
    }
    // No request document: CrossResolve's payload carries its own two model members and none of the routing keys.
    return IQ_StrategyLaunch(kFrame, 0, query, args, {}, IQPayloadFallback::kCompose, &IQ_Thread_CrossResolve);
}

// Catches standard exceptions here because one that left the thread function would end the whole
// process.
int32_t IQ_Thread_CrossResolve(int32_t slotToken) {
    int32_t slot = 0;
    std::string taskId;
    // Tells the catch block whether slot and taskId are filled in. If attaching itself threw,
    // there is no task to fail, and the error is only logged.
    bool attached = false;
    int32_t finished = 0;
    try {
        if (IQAsync_AttachWorker(slotToken, slot, taskId) == 0) {
            return 0;
        }
        attached = true;
        finished = RunThread(slotToken, slot, taskId);
    } catch (const std::exception& e) {
        MCP_Log(kLogError, "IQ_Thread_CrossResolve: error " + ErrorText(e.what()));
        if (attached) {
            IQAsync_FailTask(slot, kTool, taskId, "CrossResolve worker failed unexpectedly.", 0);
        }
    }
    return finished;
}

// Runs the whole resolution and returns a response document, for errors as well. The sequence is a
// parallel pair of drafts, a merge, then the improvement rounds. t must be a positive slot token:
// with 0 there is no pair entry, so the first pair run fails and the answer is LM_CALL_FAILED.
int32_t IQ_CrossResolve(int32_t d, int32_t t) {
    Resolve run;
    run.progressToken = MCP_Progress_IsActive();
    if (run.progressToken > 0) {
        MCP_Log(kLogInfo, "IQ_CrossResolve: Using progress token: " + Num(run.progressToken));
    }
    const std::string q = plain::Trim(IQ_GetQueryArg(d));
    if (q.empty()) {
        return Failed("MISSING_PARAMETER", "Required prompt text is missing. Use query/prompt/text/message/input.");
    }
    int32_t m = 1;
    if (!ReadRounds(d, m)) {
        return Failed("INVALID_PARAM", "Parameter 'max_rounds' must be a whole number.");
    }
    float temperature = 0.7f;
    if (!ReadTemperature(d, temperature)) {
        return Failed("INVALID_PARAM", "Parameter 'temperature' must be a number.");
    }
    const std::string model1 = IQ_ResolveStrategyModel(FirstGiven(d, "model1", "model"));
    if (model1.empty()) {
        return Failed("LM_NOT_AVAILABLE", "No models loaded in LM Studio. Please load a model first.");
    }
    // Settled after model1, since the rule compares against it and falls back to it.
    const std::string model2 = SettleSecondModel(model1, FirstGiven(d, "model2", "model_secondary"));
    run.planned = 4 * m + 2;
    MCP_Log(kLogInfo,
            "CrossResolve: Using Model1=" + model1 + ", Model2=" + model2 + ", Total LLM calls: " + Num(run.planned));

    if (run.progressToken > 0) {
        // Opens the progress report that the client sees. Both returns below send the matching
        // completion, with 0 for failure and 1 for success; a new return added after this point
        // has to do the same.
        SSE_API_NotifyToolStart(run.progressToken, kTool, "{}");
    }
    Notify(run, "starting", 0, "Initializing cross-resolution with " + Num(m) + " max rounds...");
    MCP_Log(kLogInfo, "CrossResolve: Round 0 - Initial queries (parallel)");
    Notify(run, "querying_models_parallel", Percent(run), "Getting initial responses from both models in parallel...");
    std::string a;
    std::string b;
    // Both models get the bare query here, so the two drafts arise independently. Failure of
    // either one ends the resolution, as there is no earlier answer to fall back on.
    if (!IQ_CR_RunPairParallel(t, q, model1, temperature, kPairTokens, q, model2, temperature, kPairTokens, a, b)) {
        if (run.progressToken > 0) {
            SSE_API_NotifyToolComplete(run.progressToken, kTool, 0);
        }
        return Failed("LM_CALL_FAILED", "Failed to get initial responses from selected model pair.");
    }
    run.calls += 3;
    Notify(run, "synthesizing", Percent(run), "Creating initial synthesis...");
    std::string best = IQ_CR_MergeResponses(q, a, b, model1);
    if (best.empty()) {
        best = IQ_WrapFinalAnswer(q, a);  // no synthesis: the first model's draft stands
    }

    // Changes a, b and best in place. The returned count goes into the result text and includes a
    // round that was broken off.
    const int32_t iterations = ImproveRounds(run, t, {q, model1, model2, temperature, m}, a, b, best);
    Notify(run, "finalizing", 95, "Finalizing response...");
    const int32_t response = MCP_IO_CompletedResponseW(HTP_Utf8ToWide(ResultText(best, iterations, model1, model2)));
    if (run.progressToken > 0) {
        SSE_API_NotifyToolComplete(run.progressToken, kTool, 1);
    }
    return response;
}

// Maps a token and call number to an entry from 1 to kPairEntries; 0 means invalid. Token 1 gives
// entries 1 and 2. A token equal to kIQTaskSlots leaves remainder 0, is counted as the last slot
// and gets the last two entries. Token kIQTaskSlots + 1 lands on 1 and 2 again, which is why the
// owner must be checked as well.
int32_t IQ_CR_PairIndex(int32_t slotToken, int32_t callNumber) {
    if (slotToken <= 0 || (callNumber != 1 && callNumber != 2)) {
        return 0;
    }
    int32_t slot = slotToken % kIQTaskSlots;
    if (slot == 0) {
        slot = kIQTaskSlots;
    }
    return (slot - 1) * 2 + callNumber;
}

// Run before a pair starts, to clear leftovers, and after it ends, to shut out late replies. Takes
// g_pairLock itself, so the caller must not hold it. An invalid token changes nothing.
void IQ_CR_ResetPairEntries(int32_t slotToken) {
    std::lock_guard<std::mutex> lock(g_pairLock);
    for (int32_t call = 1; call <= 2; ++call) {
        const int32_t index = IQ_CR_PairIndex(slotToken, call);
        if (index > 0) {
            ResetEntryLocked(g_pairs[index]);
        }
    }
}

// Fills the two entries, starts a thread for each and polls until both are done or the time is up.
// True requires two non-blank replies. The caller has to go by the return value: when only one
// call fails, the other reply may still be filled in.
bool IQ_CR_RunPairParallel(int32_t t,
                           const std::string& prompt1,
                           const std::string& model1,
                           float temperature1,
                           int32_t limit1,
                           const std::string& prompt2,
                           const std::string& model2,
                           float temperature2,
                           int32_t limit2,
                           std::string& reply1,
                           std::string& reply2) {
    reply1.clear();
    reply2.clear();
    IQ_CR_ResetPairEntries(t);
    const int32_t i1 = IQ_CR_PairIndex(t, 1);
    const int32_t i2 = IQ_CR_PairIndex(t, 2);
    if (i1 == 0 || i2 == 0) {
        return false;
    }
    bool ok = false;
    try {
        {
            std::lock_guard<std::mutex> lock(g_pairLock);
            // Both entries must be complete before any thread starts, because a call thread gives
            // up at once if it does not find its token as owner.
            g_pairs[i1] = PairEntry{t, prompt1, model1, temperature1, limit1, 0, 0, ""};
            g_pairs[i2] = PairEntry{t, prompt2, model2, temperature2, limit2, 0, 0, ""};
        }
        MCP_Log(kLogInfo,
                "IQ_CR_RunPairParallel: start model1=" + plain::Trim(model1) + ", model2=" + plain::Trim(model2));
        // Kept only for the timeout message; 0 marks a call that ran on this thread.
        int32_t started[2] = {1, 1};
        const IQTaskThreadFn procs[2] = {&IQ_CR_Thread_Slot1, &IQ_CR_Thread_Slot2};
        for (int32_t call = 1; call <= 2; ++call) {
            if (StartCallThread(procs[call - 1], t)) {
                continue;
            }
            started[call - 1] = 0;
            MCP_Log(kLogWarn, "IQ_CR_RunPairParallel: thread" + Num(call) + " create failed, using sync fallback.");
            // Without a thread the call runs here and blocks until the model has answered. It
            // stores its reply in the same entry, so the wait loop below needs no special case.
            IQ_CR_Thread_Call(t, call);
        }
        // The clock starts after the launch loop, so time spent in a call made on this thread does
        // not count against the limit.
        const uint32_t start = GetTickCount();
        const int64_t limit = g_waitLimitMs.load();
        int32_t done1 = 0;
        int32_t done2 = 0;
        int32_t err1 = 0;
        int32_t err2 = 0;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(g_pairLock);
                done1 = g_pairs[i1].done;
                done2 = g_pairs[i2].done;
                // Checked before the time limit, so a pair that is ready in the last pass still
                // counts. The replies are copied under the same lock that showed both done flags,
                // and the sleep below happens with the lock released.
                if (done1 != 0 && done2 != 0) {
                    err1 = g_pairs[i1].error;
                    err2 = g_pairs[i2].error;
                    reply1 = err1 == 0 ? g_pairs[i1].result : std::string();
                    reply2 = err2 == 0 ? g_pairs[i2].result : std::string();
                    break;
                }
            }
            if (IQ_TickDiff(start, GetTickCount()) >= limit) {
                break;
            }
            Sleep(kPollMs);
        }
        if (done1 != 0 && done2 != 0) {
            MCP_Log(kLogInfo, "IQ_CR_RunPairParallel: complete err1=" + Num(err1) + ", err2=" + Num(err2));
            ok = err1 == 0 && err2 == 0 && !plain::Trim(reply1).empty() && !plain::Trim(reply2).empty();
        } else {
            MCP_Log(kLogWarn, "IQ_CR_RunPairParallel: timeout waiting for pair completion. done1=" + Num(done1) +
                                  ", done2=" + Num(done2) + ", started1=" + Num(started[0]) +
                                  ", started2=" + Num(started[1]));
            reply1.clear();
            reply2.clear();
        }
    } catch (const std::exception& e) {
        MCP_Log(kLogError, "IQ_CR_RunPairParallel: error " + ErrorText(e.what()));
        ok = false;
    }
    // Reached after success, timeout and a caught exception alike. After a timeout the call
    // threads may still be running; clearing the owner makes them drop their replies.
    IQ_CR_ResetPairEntries(t);
    return ok;
}

// Makes one model call for an entry, either on a call thread or directly from
// IQ_CR_RunPairParallel. True means that the outcome was stored, not that the model answered: a
// blank reply is stored as an error and still gives true.
bool IQ_CR_Thread_Call(int32_t t, int32_t callNumber) {
    const int32_t index = IQ_CR_PairIndex(t, callNumber);
    if (index == 0) {
        return false;
    }
    PairEntry call;
    {
        std::lock_guard<std::mutex> lock(g_pairLock);
        if (g_pairs[index].owner != t) {
            return false;
        }
        // Works from a private copy, so the lock is free during the model call and the entry may
        // be reset or reused meanwhile.
        call = g_pairs[index];
    }
    try {
        const std::string reply = IQ_CR_CallModel(call.prompt, call.model, call.temperature, call.limit);
        std::lock_guard<std::mutex> lock(g_pairLock);
        return StoreReplyLocked(index, t, reply);
    } catch (const std::exception& e) {
        MCP_Log(kLogError, "IQ_CR_Thread_Call: error " + ErrorText(e.what()));
        // The lock taken in the try block was released when the exception left it, so taking it
        // again cannot deadlock. Storing a blank reply marks the call done with an error and
        // spares the body the full wait.
        std::lock_guard<std::mutex> lock(g_pairLock);
        StoreReplyLocked(index, t, std::string());
        return false;
    }
}

// COM is released only if CoInitialize succeeded, which includes the result for a thread where it
// was already set up; each successful call needs its own CoUninitialize.
int32_t IQ_CR_Thread_Slot1(int32_t slotToken) {
    const HRESULT com = CoInitialize(nullptr);
    const bool ok = IQ_CR_Thread_Call(slotToken, 1);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return ok ? 1 : 0;
}

// Differs from the first only in the call number. A thread function receives just the token, so
// each call needs its own entry function.
int32_t IQ_CR_Thread_Slot2(int32_t slotToken) {
    const HRESULT com = CoInitialize(nullptr);
    const bool ok = IQ_CR_Thread_Call(slotToken, 2);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return ok ? 1 : 0;
}

std::string IQ_CR_CallModel(const std::string& prompt, const std::string& model, float temperature, int32_t limit) {
    return LMS_SimpleChat(model, "", prompt, temperature, IQAPI_EffectiveMaxTokens(limit));
}

// Returns "" when the model gives nothing, and the callers tell failure by that: the first merge
// is then replaced by the first model's draft, while a later one ends the rounds. The delimiter
// instruction in the prompt and the wrapping of the reply are both derived from the same query.
std::string IQ_CR_MergeResponses(const std::string& query,
                                 const std::string& responseA,
                                 const std::string& responseB,
                                 const std::string& model) {
    const std::string prompt =
        std::string("You are an expert editor who combines multiple drafts into one final answer.") + kCrLf + kCrLf +
        "Original Query: " + query + kCrLf + kCrLf + "Response A:" + kCrLf + Draft(responseA) + kCrLf + kCrLf +
        "Response B:" + kCrLf + Draft(responseB) + kCrLf + kCrLf +
        "Your task: Create a single, comprehensive final answer that incorporates "
        "the best elements from both responses above. Eliminate redundancies, "
        "resolve contradictions by choosing the most accurate information, "
        "and return only the final user-facing answer." +
        kCrLf + kCrLf + IQ_DelimiterInstruction(query);
    const std::string reply =
        LMS_SimpleChat(ModelOrSlot1(model), "", prompt, 0.7f, IQAPI_EffectiveMaxTokens(kPairTokens));
    return plain::Trim(reply).empty() ? std::string() : IQ_WrapFinalAnswer(query, reply);
}

// Returns 1 when A is better, 2 when B is, and 0 for a tie, a blank reply or one that cannot be
// read. The limit of 50 tokens fits the one-word answer the prompt asks for.
int32_t IQ_CR_EvaluatePair(const std::string& query,
                           const std::string& responseA,
                           const std::string& responseB,
                           const std::string& model) {
    const std::string prompt = std::string(
                                   "You are an expert evaluator. Compare the following two responses "
                                   "to the same query and determine which is better.") +
                               kCrLf + kCrLf + "Original Query: " + query + kCrLf + kCrLf + "RESPONSE A:" + kCrLf +
                               Draft(responseA) + kCrLf + kCrLf + "RESPONSE B:" + kCrLf + Draft(responseB) + kCrLf +
                               kCrLf + "Evaluate based on: accuracy, completeness, clarity, and relevance." + kCrLf +
                               "Reply with exactly one word: A, B, or EQUAL.";
    const std::string reply = LMS_SimpleChat(ModelOrSlot1(model), "", prompt, 0.3f, IQAPI_EffectiveMaxTokens(50));
    return plain::Trim(reply).empty() ? 0 : IQ_CR_ParseVerdict(reply);
}

// Accepts only the bare letter, in either case: "b" gives 2, but a sentence such as "B is better"
// gives 0 and so counts as a tie.
int32_t IQ_CR_ParseVerdict(const std::string& reply) {
    const std::string v = plain::Upper(plain::Trim(IQ_CleanFinalAnswer(reply)));
    if (v == "A") {
        return 1;
    }
    return v == "B" ? 2 : 0;
}

// Accepts only a completed response with text in its first content item; otherwise it returns
// false with out empty. RunThread then falls back to the whole document.
bool IQ_CR_ExtractAnswerJson(int32_t responseDoc, std::string& out) {
    out.clear();
    if (responseDoc <= 0) {
        return false;
    }
    if (plain::Upper(plain::Trim(W_JSON_GetStringByPathUtf8(responseDoc, "status"))) != "COMPLETED") {
        return false;
    }
    const std::string x = plain::Trim(W_JSON_GetStringByPathUtf8(responseDoc, "content[0].text"));
    if (x.empty()) {
        return false;
    }
    // Only the first character decides. Text starting with a brace or bracket is treated as JSON,
    // and anything else is escaped and wrapped in a small object, so that plain text also reaches
    // the client as final_answer.
    if (x[0] != '{' && x[0] != '[') {
        out = "{\"final_answer\":\"" + IQ_JsonEscape(x) + "\",\"status\":\"completed\"}";
        return true;
    }
    out = IQ_CR_EnsureFinalAnswer(x);
    return true;
}

// Copies result into final_answer when that is blank, and leaves a filled one alone. Text that
// does not parse comes back unchanged, so an opening brace in ordinary prose does no harm.
std::string IQ_CR_EnsureFinalAnswer(const std::string& text) {
    if (text.empty()) {
        return "{}";
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return text;
    }
    const std::string result = W_JSON_GetStringByPathUtf8(doc.get(), "result");
    if (plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "final_answer")).empty() && !plain::Trim(result).empty()) {
        W_JSON_SetStringByPathUtf8(doc.get(), "final_answer", result);
    }
    const std::string out = IQ_JsonDocText(doc.get());
    return out;
}

void INT_IQ_CR_SetCallThreadStarterForTests(IQThreadStarter starter) {
    g_callStarter.store(starter);
}

// Zero or a negative value restores the normal ten minutes.
void INT_IQ_CR_SetPairWaitLimitForTests(int32_t ms) {
    g_waitLimitMs.store(ms > 0 ? ms : kDefaultWaitMs);
}
