// "IQTools::Ensemble". The handler runs on the connection thread and hands over through the strategy frame; the
// task thread and its up to six aspect workers meet only in the aspect-record table below. Workers are detached:
// the task thread waits for their done flags with a time limit and then takes over what is left, so a worker that
// answers late must find its record no longer its own.
#include "ai/iq/iq_ensemble.h"

#include <windows.h>

#include <objbase.h>

#include <array>
#include <atomic>
#include <exception>
#include <mutex>

#include "ai/iq/iq_args.h"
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
#include "trading/exchanges/exch_common.h"

namespace {

// The request handler uses this for its missing-query reply, its parameter errors and the launch.
// The task thread reports under the short name in kTool instead.
const IQStrategyFrame kFrame = {"IQTools::Ensemble", "Ensemble", "Starting Ensemble...", "2-4 minutes",
                                "Ensemble is running in background."};
const char kTool[] = "Ensemble";

// The upper bound for the aspect count in the handler and in the payload reader. Record indexes
// and the worker table are sized by it, so a change needs a matching number of ENS_Thread_SlotN
// entries.
constexpr int32_t kAspectsPerTask = 6;
constexpr int32_t kRecords = kIQTaskSlots * kAspectsPerTask;
// Ten minutes, counted from the moment the last worker has been started.
constexpr int32_t kDefaultWaitMs = 600000;
constexpr size_t kAspectBytes = 255;
// Limits only the copy of the query that goes into a record. The decomposition and merge prompts
// use the whole query from the payload.
constexpr size_t kQueryBytes = 4095;
constexpr size_t kModelBytes = 127;

// One aspect call. The inputs are written by the task thread before the worker starts; answer and failed are
// written by the worker (or forced by the task thread) before done is published.
struct AspectRecord {
    std::string aspect;
    std::string query;
    std::string model;
    float temperature = 0.0f;
    int32_t maxTokens = 0;
    // Atomic because the task thread polls it without the lock. The worker stores it last, after
    // answer and failed, so a value of 1 means the outcome is complete.
    std::atomic<int32_t> done{0};
    int32_t failed = 0;
    int32_t active = 0;
    // The slot token of the task that filled the record, 0 when it is free. A worker compares it
    // with its own token before it reads the inputs and again before it writes, which is how a
    // late worker notices that its record has been taken over.
    int32_t owner = 0;
    std::string answer;
};

// g_recordLock guards every field of every record except `done`, which is also read without it while the task
// thread polls. Index 0 is unused so that record indexes match ENS_SlotIndex.
std::array<AspectRecord, kRecords + 1> g_records;
// Not recursive: ENS_InitSlotTable and ENS_ResetSlots take it themselves and must be called
// without it. It is never held across a model call.
std::mutex g_recordLock;
std::once_flag g_tableOnce;
std::atomic<int32_t> g_waitLimitMs{kDefaultWaitMs};

// The caller must hold g_recordLock. Setting owner to 0 shuts out a worker that is still running,
// because ENS_Thread_Query refuses tokens of 0 or less and so no worker can match it.
void ClearRecord(AspectRecord& r) {
    r.owner = 0;
    r.active = 0;
    r.failed = 0;
    r.aspect.clear();
    r.query.clear();
    r.model.clear();
    r.temperature = 0.0f;
    r.maxTokens = 0;
    r.answer.clear();
    r.done.store(0, std::memory_order_release);
}

std::string Num(int64_t n) {
    return std::to_string(n);
}

// The "0.0###" form: at least one fraction digit, at most four.
std::string TemperatureText(float value) {
    std::string text = INT_EXCH_FormatMask(value, 4);
    // A whole value can leave the mask with a bare point: "1." becomes "1.0".
    if (!text.empty() && text.back() == '.') {
        text += "0";
    }
    return text;
}

std::string ArgRaw(int32_t doc, const std::string& name) {
    return ToolArgs(doc).ValueText(name);
}

// Both results are trimmed, so two blank inputs give "".
std::string FirstNonBlank(const std::string& a, const std::string& b) {
    const std::string t = plain::Trim(a);
    return t.empty() ? plain::Trim(b) : t;
}

// Callers treat every other value, blank included, as "sequential".
bool IsParallel(const std::string& mergeStrategy) {
    return plain::Lower(plain::Trim(mergeStrategy)) == "parallel";
}

void Progress(const std::string& taskId, const std::string& text) {
    IQAsync_UpdateStatus(kTool, taskId, "running", text, 0);
}

// Makes an answer a single line for the "partial_answers" object: double quotes turn into
// apostrophes, and CR LF or a lone LF becomes one space. A lone CR is kept. For example, say "hi"
// CR LF now becomes say 'hi' now.
std::string Flatten(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out += '\'';
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

using WorkerFn = int32_t (*)(int32_t slotToken);
// The position decides the aspect: entry 0 must be the function that answers aspect 1, since
// StartWorker indexes with aspect - 1.
const WorkerFn kWorkers[kAspectsPerTask] = {&ENS_Thread_Slot1, &ENS_Thread_Slot2, &ENS_Thread_Slot3,
                                            &ENS_Thread_Slot4, &ENS_Thread_Slot5, &ENS_Thread_Slot6};

// `aspect` must lie in 1 to 6. False means no thread is running for the aspect, and the caller
// then has to answer it itself, or the wait would run to its limit for a record nobody fills.
bool StartWorker(int32_t aspect, int32_t token) {
    if (IQ_StartDetachedThread(kWorkers[aspect - 1], token, false)) {
        return true;
    }
    MCP_Log(kLogWarn, "IQ_Thread_Ensemble: aspect thread " + Num(aspect) + " not started, code " + Num(GetLastError()) +
                          "; answering it inline");
    return false;
}

int32_t RunWorker(int32_t slotToken, int32_t aspect) {
    const HRESULT com = CoInitialize(nullptr);
    const int32_t r = ENS_Thread_Query(slotToken, aspect);
    // Each successful CoInitialize, including the S_FALSE of an already initialized thread, needs
    // its own CoUninitialize; a failed one must not be balanced.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return r;
}

// The thread's reading of its payload.
struct EnsembleRun {
    std::string query;
    std::string mergeStrategy;
    int32_t n = 3;
    float temperature = 0.7f;
    bool multiModel = false;
    std::string primaryText;
    std::string secondaryText;
};

// "" when the payload is usable, else the failure text of the task.
std::string ReadPayload(const std::string& payload, EnsembleRun& run) {
    // Values arrive as text and are parsed and clamped again here, so the thread does not depend
    // on the handler's checks. The first problem found is reported: a bad count hides an empty
    // query.
    const JsonDoc doc(W_JSON_ParseStringUtf8(payload));
    if (!doc) {
        return "Failed to parse parameters";
    }
    const auto get = [&doc](const char* name) { return W_JSON_GetStringByPathUtf8(doc.get(), name); };
    const std::string merge = get("merge_strategy");
    // A parallel strategy keeps the caller's spelling, which later appears unchanged in the
    // result; anything else is replaced by the fixed word.
    run.mergeStrategy = IsParallel(merge) ? merge : "sequential";
    const std::string count = get("aspect_count");
    const std::string temperature = get("temperature");
    std::string multi = get("use_multi_model");
    if (plain::Trim(multi).empty()) {
        multi = get("use_multiple_models");
    }
    run.multiModel = ENS_ParseBoolWord(multi, 0) == 1;
    run.primaryText = FirstNonBlank(get("model"), get("model1"));
    run.secondaryText = FirstNonBlank(get("model_secondary"), get("model2"));
    run.query = get("query");

    if (!IQ_TryParseWholeNumber(count, run.n)) {
        return "Invalid aspect_count value.";
    }
    // A count below 2 falls back to the default and a large one is capped: 1 gives 3, 9 gives 6.
    run.n = run.n < 2 ? 3 : (run.n > kAspectsPerTask ? kAspectsPerTask : run.n);
    // A blank temperature keeps the default of 0.7; a given one is clamped to 0 to 2, so 3.5
    // becomes 2.
    if (!plain::Trim(temperature).empty()) {
        if (!IQ_TryParseNumber(temperature, run.temperature)) {
            return "Invalid temperature value.";
        }
        run.temperature = run.temperature < 0.0f ? 0.0f : (run.temperature > 2.0f ? 2.0f : run.temperature);
    }
    if (plain::Trim(run.query).empty()) {
        return "Empty query provided";
    }
    return std::string();
}

std::vector<std::string> DefaultAspects(int32_t n) {
    std::vector<std::string> names = {"overview", "details", "implications"};
    for (const char* more : {"examples", "challenges", "future"}) {
        if (static_cast<int32_t>(names.size()) < n) {
            names.push_back(more);
        }
    }
    return names;
}

// Starts the workers, waits for them and collects their outcomes; `answers` gets the answer or the failure text.
int32_t RunAspects(int32_t slot,
                   int32_t token,
                   const std::string& taskId,
                   const EnsembleRun& run,
                   const std::string& primary,
                   const std::string& secondary,
                   bool multiModel,
                   const std::vector<std::string>& names,
                   std::vector<std::string>& answers,
                   std::vector<bool>& ok) {
    // The number of names found decides how many aspects run, not the requested count. It must not
    // exceed kAspectsPerTask, which both sources of the names ensure for a clamped count.
    const int32_t n = static_cast<int32_t>(names.size());
    ENS_InitSlotTable();
    // Wipes whatever an earlier task left in this slot, and with it that task's ownership, before
    // the new inputs go in.
    ENS_ResetSlots(slot);
    {
        std::lock_guard<std::mutex> lock(g_recordLock);
        for (int32_t i = 1; i <= n; ++i) {
            AspectRecord& r = g_records[ENS_SlotIndex(slot, i)];
            // Ownership and inputs are set for all aspects before the first worker starts, because
            // a worker that finds another owner or an inactive record gives up at once.
            r.owner = token;
            r.active = 1;
            r.aspect = IQ_Utf8Prefix(names[i - 1], kAspectBytes);
            r.query = IQ_Utf8Prefix(run.query, kQueryBytes);
            r.temperature = run.temperature;
            r.maxTokens = IQAPI_ResolveMaxTokens(1500);
            // With two models the even aspects go to the secondary: of five aspects, 1, 3 and 5
            // use the primary, 2 and 4 the secondary.
            r.model = IQ_Utf8Prefix(multiModel && i % 2 == 0 ? secondary : primary, kModelBytes);
        }
    }
    for (int32_t i = 1; i <= n; ++i) {
        Progress(taskId, "Phase 2/3: Aspect " + Num(i) + " of " + Num(n) + " (" + Num(5 * i + 40) + "%)");
        if (!StartWorker(i, token)) {
            // The inline call blocks this thread, so later aspects start only after it returns. It
            // follows the same record protocol as a worker and sets done, which lets the wait
            // below treat both alike.
            ENS_Thread_Query(token, i);
        }
    }
    Progress(taskId, "Phase 2/3: Waiting for parallel aspect responses...");
    // The clock starts after the last launch, so time spent on inline answers does not count
    // against the limit. The limit is read once; changing it does not affect a wait in progress.
    const uint32_t start = GetTickCount();
    const int32_t limit = g_waitLimitMs.load();
    for (;;) {
        bool all = true;
        for (int32_t i = 1; i <= n && all; ++i) {
            // The scan stops at the first unfinished aspect. The acquire load pairs with the
            // worker's release store.
            all = g_records[ENS_SlotIndex(slot, i)].done.load(std::memory_order_acquire) != 0;
        }
        if (all || IQ_TickDiff(start, GetTickCount()) >= limit) {
            break;
        }
        Sleep(25);
    }
    int32_t count = 0;
    answers.assign(n, std::string());
    ok.assign(n, false);
    {
        // Forcing, reading and clearing form one step, so a late worker either lands before it or writes nothing.
        std::lock_guard<std::mutex> lock(g_recordLock);
        for (int32_t i = 1; i <= n; ++i) {
            AspectRecord& r = g_records[ENS_SlotIndex(slot, i)];
            // Checked again under the lock: a worker that finished between the last poll and this
            // point still counts, and only records that are really open are forced to failed.
            if (r.done.load(std::memory_order_acquire) == 0) {
                r.failed = 1;
                r.answer.clear();
                r.done.store(1, std::memory_order_release);
                MCP_Log(kLogWarn, "IQ_Thread_Ensemble[" + taskId + "]: aspect " + Num(i) + " timed out");
            }
            if (r.failed == 0 && !plain::Trim(r.answer).empty()) {
                answers[i - 1] = r.answer;
                ok[i - 1] = true;
                ++count;
            } else {
                // Keeps `answers` aligned with `names`; `ok` tells a real answer from this text.
                answers[i - 1] = "[Failed to generate answer for " + names[i - 1] + "]";
            }
        }
        // Covers all six records, not just the n in use. From here on a late worker finds owner 0
        // and drops its reply, even if a new task takes the slot.
        for (int32_t i = 1; i <= kAspectsPerTask; ++i) {
            ClearRecord(g_records[ENS_SlotIndex(slot, i)]);
        }
    }
    return count;
}

// "parallel" makes one model call over all successful answers; "sequential" folds them into a
// growing base with one call for each further success. With six good answers that is one call
// against five. Both use the primary model, and the result may be blank only in the parallel case.
std::string Merge(const EnsembleRun& run,
                  const std::string& primary,
                  const std::vector<std::string>& names,
                  const std::vector<std::string>& answers,
                  const std::vector<bool>& ok) {
    const int32_t maxTokens = IQAPI_ResolveMaxTokens(2000);
    if (IsParallel(run.mergeStrategy)) {
        std::string prompt =
            "Synthesize these expert perspectives into one comprehensive answer:\r\n\r\nQuery: " + run.query +
            "\r\n\r\n";
        for (size_t i = 0; i < names.size(); ++i) {
            if (ok[i]) {
                // The number is the aspect's own position, so a failed aspect leaves a gap: 1, 3
                // when the second failed.
                prompt += "PERSPECTIVE " + Num(static_cast<int64_t>(i) + 1) + " (" + names[i] + "):\r\n" + answers[i] +
                          "\r\n\r\n";
            }
        }
        prompt += "Create a unified response integrating all perspectives.";
        return LMS_SimpleChat(primary, "You are an expert synthesis writer.", prompt, run.temperature, maxTokens);
    }
    std::string base = answers[0];
    for (size_t i = 1; i < names.size(); ++i) {
        if (!ok[i]) {
            continue;
        }
        const std::string prompt = "Integrate this new content into the existing answer.\r\n\r\nEXISTING BASE:\r\n" +
                                   base + "\r\n\r\nNEW CONTENT (" + names[i] + "):\r\n" + answers[i] +
                                   "\r\n\r\nCreate a coherent merged version.";
        const std::string reply =
            LMS_SimpleChat(primary, "You are an expert editor.", prompt, run.temperature, maxTokens);
        // A blank reply leaves the base as it was, so one failed merge call costs that aspect's
        // content but not the text gathered so far.
        if (!plain::Trim(reply).empty()) {
            base = reply;
        }
    }
    return base;
}

std::string ResultText(const std::string& taskId,
                       const EnsembleRun& run,
                       const std::string& merged,
                       int32_t count,
                       bool multiModel,
                       const std::string& primary,
                       const std::string& secondary,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& answers,
                       const std::vector<bool>& ok) {
    // Built as JSON text by hand, because the two members are inserted raw below. Only successful
    // aspects enter, and `first` controls the commas, so a skipped aspect leaves no stray one.
    std::string partial = "{";
    std::string covered = "[";
    bool first = true;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!ok[i]) {
            continue;
        }
        partial += (first ? "" : ",") + IQ_JsonQuote(names[i]) + ":" + IQ_JsonQuote(Flatten(answers[i]));
        covered += (first ? "" : ",") + IQ_JsonQuote(names[i]);
        first = false;
    }
    partial += "}";
    covered += "]";
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        // Without a document the answer is still delivered, in a minimal object with the same
        // names for its three members.
        return "{\"final_answer\":" + IQ_JsonQuote(merged) +
               ",\"status\":\"completed\",\"task_id\":" + IQ_JsonQuote(taskId) + "}";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "final_answer", merged);
    W_JSON_SetStringByPathUtf8(doc.get(), "merge_strategy", run.mergeStrategy);
    // Counts the aspects that were answered, not those requested: five asked and one timed out
    // gives 4.
    W_JSON_SetNumberByPathUtf8(doc.get(), "aspects_count", Num(count));
    W_JSON_SetStringByPathUtf8(doc.get(), "task_id", taskId);
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "completed");
    W_JSON_SetStringByPathUtf8(doc.get(), "multi_model_mode", multiModel ? "enabled" : "disabled");
    if (multiModel) {
        W_JSON_SetStringByPathUtf8(doc.get(), "model_1_used", primary);
        W_JSON_SetStringByPathUtf8(doc.get(), "model_2_used", secondary);
    }
    // Set as raw JSON so that readers get an object and an array rather than strings containing
    // JSON.
    W_JSON_SetRawJsonByPath(doc.get(), L"partial_answers", plain::Wide(partial));
    W_JSON_SetRawJsonByPath(doc.get(), L"aspects_covered", plain::Wide(covered));
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

}  // namespace

// Returns 1, 0 or the default for blank and unknown words. A default of -1 lets the caller tell
// "not given" from "false". An unknown word simply echoes the default it was asked with, so the
// two readings differ and defaultValue is returned.
int32_t ENS_ParseBoolWord(const std::string& text, int32_t defaultValue) {
    if (plain::Trim(text).empty()) {
        return defaultValue;
    }
    // The strategies' boolean reader, asked with both defaults: a word it knows answers the same either way.
    const bool ifTrue = IQ_ParseBoolArg(text, true);
    const bool ifFalse = IQ_ParseBoolArg(text, false);
    if (ifTrue == ifFalse) {
        return ifTrue ? 1 : 0;
    }
    return defaultValue;
}

// Settles both reference parameters. If multiModel is still true on return, secondary is not blank
// and differs from primary, ignoring case. If it was false on entry, nothing is touched.
void IQ_ChooseSecondaryModel(const std::string& primary,
                             std::string& secondary,
                             bool& multiModel,
                             const std::string& label) {
    if (!multiModel) {
        return;
    }
    secondary = plain::Trim(secondary);
    IQ_BlockLocalSecondaryModel(secondary, multiModel, label);
    const auto same = [&primary](const std::string& model) { return plain::Lower(model) == plain::Lower(primary); };
    // Only a missing secondary is filled from the loaded models; one that equals the primary
    // switches the mode off below. Model 2 is tried first, then model 1: with primary "a" and "b",
    // "A" loaded in that order, model 2 is the same as the primary and "b" is chosen.
    if (secondary.empty() && LMS_GetLoadedModelCount() >= 2) {
        secondary = plain::Trim(LMS_GetLoadedModel(2));
        if (secondary.empty() || same(secondary)) {
            secondary = plain::Trim(LMS_GetLoadedModel(1));
        }
    }
    if (secondary.empty() || same(secondary)) {
        multiModel = false;
    }
}

// Takes up to n quoted pieces, in order and untrimmed. A single quote anywhere in the remaining
// text is preferred to a double one, and the piece ends at the next quote of the same kind. The
// reply ["cost", "risk"] with n = 3 gives cost and risk. An empty result makes the caller use
// DefaultAspects.
std::vector<std::string> ENS_ParseAspectNames(const std::string& reply, int32_t n) {
    std::vector<std::string> names;
    if (plain::Trim(reply).empty()) {
        return names;
    }
    std::string rest = reply;
    for (int32_t attempt = 0; attempt < n; ++attempt) {
        size_t open = rest.find('\'');
        if (open == std::string::npos) {
            open = rest.find('"');
        }
        if (open == std::string::npos) {
            // The remaining text is unchanged, so further attempts find the same and the loop runs
            // out with the names collected so far.
            continue;
        }
        const size_t close = rest.find(rest[open], open + 1);
        if (close == std::string::npos) {
            continue;
        }
        names.push_back(rest.substr(open + 1, close - open - 1));
        rest = rest.substr(close + 1);
    }
    return names;
}

// Both arguments count from 1: task slot 2, aspect 3 gives 1 * 6 + 3 = 9. Out-of-range arguments
// give 0, the unused record, which callers must treat as invalid.
int32_t ENS_SlotIndex(int32_t taskSlot, int32_t aspect) {
    if (taskSlot < 1 || taskSlot > kIQTaskSlots || aspect < 1 || aspect > kAspectsPerTask) {
        return 0;
    }
    return (taskSlot - 1) * kAspectsPerTask + aspect;
}

void ENS_InitSlotTable() {
    std::call_once(g_tableOnce, [] {
        std::lock_guard<std::mutex> lock(g_recordLock);
        for (AspectRecord& r : g_records) {
            ClearRecord(r);
        }
    });
}

void ENS_ResetSlots(int32_t taskSlot) {
    std::lock_guard<std::mutex> lock(g_recordLock);
    for (int32_t i = 1; i <= kAspectsPerTask; ++i) {
        const int32_t index = ENS_SlotIndex(taskSlot, i);
        if (index > 0) {
            ClearRecord(g_records[index]);
        }
    }
}

void INT_ENS_SetAspectWaitLimitForTests(int32_t ms) {
    // Zero or a negative value restores the default.
    g_waitLimitMs.store(ms > 0 ? ms : kDefaultWaitMs);
}

// Returns 1 when it published an outcome, even one marked failed for a blank reply; 0 when the
// arguments or ownership do not fit or an exception was caught.
int32_t ENS_Thread_Query(int32_t slotToken, int32_t aspect) {
    if (aspect < 1 || aspect > kAspectsPerTask || slotToken <= 0) {
        return 0;
    }
    // Tokens map to slots cyclically, counting from 1: with S slots, token S gives slot S and
    // token S + 1 gives slot 1. The result must be the slot whose records RunAspects filled,
    // otherwise the owner check rejects the worker.
    const int32_t taskSlot = slotToken % kIQTaskSlots == 0 ? kIQTaskSlots : slotToken % kIQTaskSlots;
    const int32_t index = ENS_SlotIndex(taskSlot, aspect);
    if (index == 0) {
        return 0;
    }
    AspectRecord& r = g_records[index];
    try {
        std::string name;
        std::string query;
        std::string model;
        float temperature = 0.0f;
        int32_t maxTokens = 0;
        {
            std::lock_guard<std::mutex> lock(g_recordLock);
            // A thread that gets to run only after the wait has ended finds the record cleared and
            // leaves without a model call.
            if (r.active == 0 || r.owner != slotToken) {
                return 0;
            }
            r.failed = 0;
            r.done.store(0, std::memory_order_release);
            // The inputs are copied so that the model call can run without the lock. Holding it
            // would make the workers take turns and keep the task thread from taking over at the
            // time limit.
            name = plain::Trim(r.aspect);
            query = plain::Trim(r.query);
            model = plain::Trim(r.model);
            temperature = r.temperature;
            maxTokens = r.maxTokens;
        }
        const std::string reply = LMS_SimpleChat(model, "You are an expert specializing in " + name + ".",
                                                 "You are an expert on " + name + ". Answer focusing ONLY on the " +
                                                     name + " aspect of this query: " + query +
                                                     ". Be thorough and provide specific details and examples.",
                                                 temperature, maxTokens);
        std::lock_guard<std::mutex> lock(g_recordLock);
        // The call may have outlasted the wait, so ownership is tested again under the same lock
        // that covers the writes.
        if (r.owner != slotToken) {
            return 0;
        }
        const bool empty = plain::Trim(reply).empty();
        r.answer = empty ? std::string() : reply;
        r.failed = empty ? 1 : 0;
        r.done.store(1, std::memory_order_release);
        return 1;
    } catch (const std::exception& e) {
        MCP_Log(kLogError, std::string("ENS_Thread_Query: error 0: ") + e.what());
        // Unwinding has already released the lock taken in the try block, so taking it again
        // cannot deadlock. Publishing the failure here spares the task thread from waiting until
        // its limit.
        std::lock_guard<std::mutex> lock(g_recordLock);
        if (r.owner == slotToken) {
            r.answer.clear();
            r.failed = 1;
            r.done.store(1, std::memory_order_release);
        }
        return 0;
    }
}

// The thread start passes a single integer, which the token occupies, so each entry function
// carries its aspect number itself.
int32_t ENS_Thread_Slot1(int32_t slotToken) {
    return RunWorker(slotToken, 1);
}
int32_t ENS_Thread_Slot2(int32_t slotToken) {
    return RunWorker(slotToken, 2);
}
int32_t ENS_Thread_Slot3(int32_t slotToken) {
    return RunWorker(slotToken, 3);
}
int32_t ENS_Thread_Slot4(int32_t slotToken) {
    return RunWorker(slotToken, 4);
}
int32_t ENS_Thread_Slot5(int32_t slotToken) {
    return RunWorker(slotToken, 5);
}
int32_t ENS_Thread_Slot6(int32_t slotToken) {
    return RunWorker(slotToken, 6);
}

// Checks the arguments and resolves the primary model before a task is launched, so bad input
// comes back as an immediate error and not as a failed background task.
int32_t FM_IQ_Ensemble(int32_t requestDoc) {
    const std::string query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    int32_t n = 3;
    const std::string countText = IQ_StrategyArg(requestDoc, "aspect_count");
    if (!countText.empty()) {
        if (!IQ_TryParseWholeNumber(countText, n)) {
            return MCP_IO_FailedResponse(kFrame.fullName, "INVALID_PARAM",
                                         "Parameter 'aspect_count' must be a whole number.");
        }
        // A given count is clamped to 2 to 6: 1 becomes 2, 9 becomes 6. An absent one stays at 3.
        n = n < 2 ? 2 : (n > kAspectsPerTask ? kAspectsPerTask : n);
    }
    std::string merge = ArgRaw(requestDoc, "merge_strategy");
    if (!IsParallel(merge)) {
        merge = "sequential";
    }
    float temperature = 0.7f;
    const std::string temperatureText = IQ_StrategyArg(requestDoc, "temperature");
    if (!temperatureText.empty()) {
        if (!IQ_TryParseNumber(temperatureText, temperature)) {
            return MCP_IO_FailedResponse(kFrame.fullName, "INVALID_PARAM", "Parameter 'temperature' must be a number.");
        }
        temperature = temperature < 0.0f ? 0.0f : (temperature > 2.0f ? 2.0f : temperature);
    }
    int32_t multi = ENS_ParseBoolWord(ArgRaw(requestDoc, "use_multiple_models"), -1);
    // Consulted only when "use_multiple_models" is blank or not a known word; an explicit false
    // there wins.
    if (multi == -1) {
        multi = ENS_ParseBoolWord(ArgRaw(requestDoc, "use_multi_model"), 0);
    }
    const std::string primaryText =
        FirstNonBlank(IQ_StrategyArg(requestDoc, "model"), IQ_StrategyArg(requestDoc, "model1"));
    const std::string secondaryText =
        FirstNonBlank(IQ_StrategyArg(requestDoc, "model_secondary"), IQ_StrategyArg(requestDoc, "model2"));
    const std::string primary = IQ_ResolveStrategyModel(primaryText);
    if (primary.empty()) {
        return MCP_IO_FailedResponse(kFrame.fullName, "INIT_FAILED",
                                     "Failed to resolve a model. Ensure the requested provider is available.");
    }
    const std::string count = Num(n);
    const std::string flag = multi == 1 ? "1" : "0";
    // The payload carries the resolved primary but the secondary as given, since the thread picks
    // that one from what is loaded when it runs. Both flag names get the same value, so it does
    // not matter which the thread reads first.
    return IQ_StrategyLaunch(kFrame, requestDoc, query,
                             {{"aspect_count", count},
                              {"merge_strategy", merge},
                              {"temperature", TemperatureText(temperature)},
                              {"use_multi_model", flag},
                              {"use_multiple_models", flag},
                              {"model", primary},
                              {"model_secondary", secondaryText}},
                             {{"aspect_count", count}, {"merge_strategy", merge}}, IQPayloadFallback::kCompose,
                             &IQ_Thread_Ensemble);
}

// Runs the three phases: split the query into aspects, answer them, merge the answers. Once
// attached, each exit in this function reports through IQAsync_FailTask or IQAsync_FinishTask, and
// a new early return must do the same or the task stays "running".
int32_t IQ_Thread_Ensemble(int32_t slotToken) {
    int32_t slot = 0;
    std::string taskId;
    if (IQAsync_AttachWorker(slotToken, slot, taskId) == 0) {
        return 0;
    }
    const auto fail = [&](const std::string& message) {
        IQAsync_FailTask(slot, kTool, taskId, message, 0);
        return 0;
    };
    const std::string payload = IQAsync_GetPayload(slot);
    Progress(taskId, "Phase 1/3: Initializing (10%)");
    EnsembleRun run;
    const std::string invalid = ReadPayload(payload, run);
    if (!invalid.empty()) {
        return fail(invalid);
    }
    const std::string primary = IQ_ResolveStrategyModel(run.primaryText);
    if (primary.empty()) {
        return fail("No model available for Ensemble");
    }
    std::string secondary = run.secondaryText;
    bool multiModel = run.multiModel;
    // Needs the resolved primary, because it compares the two names and may turn multiModel off.
    IQ_ChooseSecondaryModel(primary, secondary, multiModel, kTool);

    Progress(taskId, "Phase 1/3: Determining aspects (25%)");
    const std::string decomposition = LMS_SimpleChat(
        primary, "You are a query analysis expert.",
        "Analyze this query and identify " + Num(run.n) + " key aspects or sub-questions needed for a complete " +
            "answer.\r\n\r\nQuery: " + run.query + "\r\n\r\nRespond with a JSON-like list of short aspect names.",
        0.3f, IQAPI_ResolveMaxTokens(1024));
    std::vector<std::string> names = ENS_ParseAspectNames(decomposition, run.n);
    if (names.empty()) {
        names = DefaultAspects(run.n);
    }

    Progress(taskId, "Phase 2/3: Generating partial answers (50%)");
    std::vector<std::string> answers;
    std::vector<bool> ok;
    const int32_t count = RunAspects(slot, slotToken, taskId, run, primary, secondary, multiModel, names, answers, ok);
    // One answer leaves nothing to merge, so the task fails even though that aspect succeeded.
    if (count < 2) {
        return fail("Insufficient successful responses (" + Num(count) + ")");
    }

    Progress(taskId, "Phase 3/3: Merging answers (85%)");
    std::string merged = Merge(run, primary, names, answers, ok);
    // Reached when the parallel synthesis returns nothing. The successful answers are then joined
    // under headings, so the finished work is not lost.
    if (plain::Trim(merged).empty()) {
        merged.clear();
        for (size_t i = 0; i < names.size(); ++i) {
            if (ok[i]) {
                merged += "## " + names[i] + "\r\n\r\n" + answers[i] + "\r\n\r\n";
            }
        }
    }
    const std::string result =
        ResultText(taskId, run, merged, count, multiModel, primary, secondary, names, answers, ok);
    IQAsync_FinishTask(slot, kTool, taskId, result, 0);
    return 1;
}
