// MultiVote. The handler runs on the connection thread; each task runs on its own detached thread (see the strategy
// frame), which writes one vote cell per vote, starts one vote thread per cell and polls the cells' done flags.
//
// The cells are shared by the task thread and its vote threads; one lock guards the whole table, so that a vote's
// owner test and the store of its reply happen as one step against the task thread clearing the cells. A vote thread
// holds the lock only to copy its cell and to store its reply, never across its model call. Slot tokens differ from
// task to task, so a late vote of an earlier task on the same slot finds a foreign token and stores nothing.
#include "ai/iq/iq_strategy_multivote.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_cross_resolve.h"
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

namespace {

// Serves a request in two halves that meet only in the task payload. The handler checks the
// arguments, resolves the primary model and launches a task; the task thread parses the payload
// back into a VoteRun, which it then passes through every step. The cells are filled before the
// votes are dispatched, because a vote that finds no active cell with its token ends at once.
// After waiting, the usable replies are copied out, the cells are cleared, and the answer is
// picked by pairwise judging or written by one synthesis call. A step that returns false has
// already failed the task or seen a stop, so the thread just returns 0.
constexpr char kCrLf[] = "\r\n";
// SlotOfToken derives the slot from a token modulo this number, and the table is sized by it, so
// it has to agree with the number of task slots behind the tokens.
constexpr int32_t kSlots = 20;
constexpr size_t kPromptBytes = 4095;
constexpr size_t kSystemBytes = 255;
constexpr size_t kModelBytes = 127;
// Ten minutes. When they run out the task goes on with the votes that have ended by then.
constexpr int64_t kWaitLimitMs = 600000;
constexpr char kVoteSystem[] =
    "You return only the final user-facing answer. Follow the requested output format exactly.";

const std::string kTool = "MultiVote";
const IQStrategyFrame kFrame = {"IQTools::MultiVote", "MultiVote", "Starting MultiVote...", "1-2 minutes",
                                "MultiVote is running in background."};

// A default-constructed cell is a free one. FillCells makes it active and gives it an owner token,
// and StoreVote later sets done. A vote that ended without a reply is both done and failed, so
// waiting looks at done alone while collecting looks at both.
struct VoteCell {
    std::string prompt;
    std::string system;
    std::string model;
    float temperature = 0.0f;
    int32_t tokenLimit = 0;
    bool done = false;
    bool failed = false;
    bool active = false;
    int32_t owner = 0;
    std::string reply;
};

std::mutex g_tableLock;  // guards the creation of the table and every cell in it
// Empty until the first MV_EnsureVoteTable, then 20 * 8 = 160 cells for good. Indices from
// MV_CellIndex start at 1, so each access subtracts 1.
std::vector<VoteCell> g_cells;
// Null selects the detached thread. It is atomic because it can be set while task threads read it.
std::atomic<IQThreadStarter> g_voteStarter{nullptr};

std::string Num(int64_t n) {
    return std::to_string(n);
}

// --- vote threads

// The thread procedure of vote V: COM for the thread around the one vote.
template <int32_t V>
int32_t VoteThreadSlot(int32_t token) {
    const HRESULT com = CoInitialize(nullptr);
    const int32_t result = MV_Thread_Query(token, V);
    // A successful CoInitialize, including S_FALSE for a thread that already has COM, must be
    // balanced by one CoUninitialize. A failed one must not be.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return result;
}

// A thread procedure receives only the slot token, so the vote number is compiled into the
// function: entry v - 1 runs vote v. Raising kMVVotesPerSlot without adding entries here would
// leave null pointers at the end, which Dispatch would then try to start.
const IQTaskThreadFn kVoteThreads[kMVVotesPerSlot] = {&VoteThreadSlot<1>, &VoteThreadSlot<2>, &VoteThreadSlot<3>,
                                                      &VoteThreadSlot<4>, &VoteThreadSlot<5>, &VoteThreadSlot<6>,
                                                      &VoteThreadSlot<7>, &VoteThreadSlot<8>};

// Slots count from 1, so a remainder of 0 stands for the last one: token 45 gives slot 5, token 40
// gives slot 20. A token of 0 or less gives 0, which MV_CellIndex turns into index 0 and
// MV_Thread_Query rejects.
int32_t SlotOfToken(int32_t token) {
    if (token <= 0) {
        return 0;
    }
    const int32_t slot = token % kSlots;
    return slot == 0 ? kSlots : slot;
}

// Stores a vote's outcome while the cell still carries the token; false when it no longer does.
bool StoreVote(int32_t index, int32_t token, const std::string& reply) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    VoteCell& cell = g_cells[index - 1];
    if (!cell.active || cell.owner != token) {
        return false;
    }
    // A blank reply counts as a failed vote but still sets done; otherwise one empty model reply
    // would keep the task waiting until the time limit.
    const bool empty = plain::Trim(reply).empty();
    cell.reply = empty ? std::string() : reply;
    cell.failed = empty;
    cell.done = true;
    return true;
}

// --- the task

struct VoteRun {
    int32_t token = 0;
    int32_t slot = 0;
    std::string taskId;
    std::string query;
    std::string origin;
    std::string existing;
    std::string mode;
    // The number of votes really cast, kept within 3..8. The requested number below is only
    // reported in the result and steers nothing.
    int32_t effective = 5;
    int32_t requested = 5;
    float temperature = 0.7f;
    // After ChooseSecondModel this is true only if model2 is set and differs from model1.
    bool multi = false;
    std::string primary;
    std::string secondary;
    std::string request;  // the text the prompts quote as the user's request
    std::string instruction;
    std::string model1;
    std::string model2;
    std::vector<std::string> responses;  // index v - 1; empty for a vote without a usable reply
    // Counts the replies Collect accepted; RunTask fails the task when it is 0, so judging and
    // synthesis start with at least 1.
    int32_t usable = 0;
    int32_t comparisons = 0;
    std::string answer;
    std::string method;
};

// On true the callers return without finishing or failing the task themselves.
bool MustStop(const VoteRun& run, const std::string& why) {
    return IQ_StrategyMustStop(run.slot, kTool, run.taskId, why);
}

void Status(const VoteRun& run, const std::string& progress) {
    IQAsync_UpdateStatus(kTool, run.taskId, "running", progress, 0);
}

// Returns 0, the thread's result for an unfinished task, so that RunTask can fail and return in
// one statement.
int32_t Fail(const VoteRun& run, const std::string& error) {
    IQAsync_FailTask(run.slot, kTool, run.taskId, error, 0);
    return 0;
}

int32_t Clamp(int32_t n, int32_t low, int32_t high) {
    return n < low ? low : (n > high ? high : n);
}

float ClampTemperature(float t) {
    return t <= 0.0f ? 0.0f : (t > 2.0f ? 2.0f : t);
}

// The order of the keys is their priority. A key whose value is blank is passed over like an
// absent one.
std::string FirstString(int32_t doc, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const std::string value = plain::Trim(W_JSON_GetStringByPathUtf8(doc, key));
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

// Arguments from the payload; false (with the task failed) when they are unusable.
bool ReadPayload(VoteRun& run) {
    // Reads what Launch wrote, and also accepts some aliases that Launch does not write, such as
    // "candidate_answer" or "model2".
    const JsonDoc doc(W_JSON_ParseStringUtf8(IQAsync_GetPayload(run.slot)));
    if (!doc) {
        Fail(run, "Failed to parse parameters");
        return false;
    }
    run.query = W_JSON_GetStringByPathUtf8(doc.get(), "query");
    run.origin = plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "origin_query"));
    run.existing = FirstString(doc.get(), {"existing_answer", "candidate_answer", "answer"});
    run.mode = W_JSON_GetStringByPathUtf8(doc.get(), "mode");
    if (plain::Trim(run.mode).empty()) {
        run.mode = "synthesize";
    }
    const std::string count = FirstString(doc.get(), {"vote_count", "mv_vote_count", "voteCount", "votes"});
    const std::string requested = plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "vote_count_requested"));
    const std::string temperature = plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "temperature"));
    std::string multi = W_JSON_GetStringByPathUtf8(doc.get(), "use_multi_model");
    if (plain::Trim(multi).empty()) {
        multi = W_JSON_GetStringByPathUtf8(doc.get(), "use_multiple_models");
    }
    run.primary = W_JSON_GetStringByPathUtf8(doc.get(), "model");
    run.secondary = FirstString(doc.get(), {"model_secondary", "model2"});

    int32_t n = 5;
    // An absent count keeps the default of 5, but a count that is present and unreadable fails the
    // task instead of being replaced silently.
    if (!count.empty() && !IQ_TryParseWholeNumber(count, n)) {
        Fail(run, "Invalid vote_count value.");
        return false;
    }
    // Counts outside the range are moved to its edge, not refused: 2 becomes 3 and 12 becomes 8.
    run.effective = Clamp(n, 3, kMVVotesPerSlot);
    int32_t asked = 0;
    // An unreadable requested count, or one below 1, is no error here, since it is only reported;
    // the effective count takes its place.
    run.requested = IQ_TryParseWholeNumber(requested, asked) && asked >= 1 ? asked : run.effective;
    float t = 0.7f;
    if (!temperature.empty() && !IQ_TryParseNumber(temperature, t)) {
        Fail(run, "Invalid temperature value.");
        return false;
    }
    run.temperature = ClampTemperature(t);
    run.multi = IQ_ParseBoolArg(multi, false);
    return true;
}

// Ignores case, so two spellings of one model name do not pass as a multi-model run.
bool SameModel(const std::string& a, const std::string& b) {
    return plain::Upper(a) == plain::Upper(b);
}

// The second model of a multi-model run; clears the flag when there is no second, different model.
void ChooseSecondModel(VoteRun& run) {
    if (!run.multi) {
        return;
    }
    run.model2 = plain::Trim(run.secondary);
    IQ_BlockLocalSecondaryModel(run.model2, run.multi, kTool);
    // Without a named second model, the loaded models supply one: the second in the list, or the
    // first if the second is already model1. With A and B loaded, model1 = A pairs with B, and
    // model1 = B pairs with A.
    if (run.model2.empty() && LMS_GetLoadedModelCount() >= 2) {
        run.model2 = plain::Trim(LMS_GetLoadedModel(2));
        if (run.model2.empty() || SameModel(run.model2, run.model1)) {
            run.model2 = plain::Trim(LMS_GetLoadedModel(1));
        }
    }
    // Covers a named second model equal to the first as well as a search that found nothing; the
    // run then goes on with model1 for every vote.
    if (run.model2.empty() || SameModel(run.model2, run.model1)) {
        run.multi = false;
    }
}

// The bytes of a vote prompt left for the user's texts once the fixed wording takes `fixedBytes`.
size_t RoomForUserText(size_t fixedBytes) {
    // The sizes are unsigned, so subtracting a larger fixedBytes would wrap to a huge room instead
    // of giving none.
    return fixedBytes >= kPromptBytes ? 0 : kPromptBytes - fixedBytes;
}

// A vote's user prompt of at most kPromptBytes: the fixed wording and the delimiter instruction always stay whole;
// the user's texts give way, cut at a character boundary. Of a request and a candidate answer that are both too
// long, each keeps half of the room.
std::string VotePrompt(const VoteRun& run) {
    const std::string tail = std::string(kCrLf) + kCrLf + run.instruction;
    // Without a candidate answer the query itself is the prompt. With one, the prompt quotes the
    // origin query and the query text is not used.
    if (plain::Trim(run.existing).empty()) {
        return IQ_Utf8Prefix(run.query, RoomForUserText(tail.size())) + tail;
    }
    const std::string head = std::string("Original user request:") + kCrLf;
    const std::string middle = std::string(kCrLf) + kCrLf + "Candidate answer to improve:" + kCrLf;
    const std::string end =
        std::string(kCrLf) + kCrLf + "Produce a corrected, improved final answer for the original user request." + tail;
    const size_t room = RoomForUserText(head.size() + middle.size() + end.size());
    // The request may take what the candidate leaves free, but at least half. With room 3000, a
    // candidate of 1000 bytes leaves the request 2000; a candidate of 5000 bytes leaves it 1500.
    const size_t originRoom = std::max(room / 2, room - std::min(room, run.existing.size()));
    const std::string origin = IQ_Utf8Prefix(run.origin, originRoom);
    // The candidate's share is counted from the bytes the request really took, so a short request
    // passes its unused room on: with room 3000 and a request of 200 bytes, the candidate may have
    // 2800.
    return head + origin + middle + IQ_Utf8Prefix(run.existing, room - origin.size()) + end;
}

// Both table calls take g_tableLock themselves and std::mutex is not recursive, so they must come
// before the lock taken here. The reset covers all eight cells of the slot, so nothing of an
// earlier task with more votes stays active. The prompt is also built before locking, which keeps
// other tasks' votes from waiting on it.
void FillCells(const VoteRun& run) {
    MV_EnsureVoteTable();
    MV_ResetSlotCells(run.slot);
    const std::string prompt = VotePrompt(run);
    const int32_t limit = IQAPI_EffectiveMaxTokens(1200);
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t v = 1; v <= run.effective; ++v) {
        VoteCell& cell = g_cells[MV_CellIndex(run.slot, v) - 1];
        cell.owner = run.token;
        cell.active = true;
        cell.prompt = prompt;
        cell.system = IQ_Utf8Prefix(kVoteSystem, kSystemBytes);
        cell.temperature = run.temperature;
        cell.tokenLimit = limit;
        cell.done = false;
        cell.failed = false;
        // Even votes go to the second model: of 5 votes, 1, 3 and 5 use model1 while 2 and 4 use
        // model2.
        cell.model = IQ_Utf8Prefix(run.multi && v % 2 == 0 ? run.model2 : run.model1, kModelBytes);
    }
}

bool Dispatch(const VoteRun& run) {
    Status(run, "Phase 1/2: Collecting responses (40%)");
    // Read once, so all votes of this task are started the same way even if the starter is changed
    // meanwhile.
    const IQThreadStarter starter = g_voteStarter.load();
    for (int32_t v = 1; v <= run.effective; ++v) {
        if (MustStop(run, "Cancelled while dispatching MultiVote requests.")) {
            // Votes already started may still be in their model calls. Clearing the cells makes
            // StoreVote turn their late replies away.
            MV_ResetSlotCells(run.slot);
            return false;
        }
        const IQTaskThreadFn thread = kVoteThreads[v - 1];
        if (!(starter != nullptr ? starter(thread, run.token) : IQ_StartDetachedThread(thread, run.token, false))) {
            MCP_Log(kLogWarn, "IQ_Thread_MultiVote: vote thread " + Num(v) + " not started, running it here.");
            // The vote runs on the task thread and holds up the dispatch of the later ones until
            // it ends. Without this fallback its cell would never be done, and Wait would last
            // until the time limit. The return value can be ignored because the outcome is in the
            // cell.
            MV_Thread_Query(run.token, v);
        }
    }
    return true;
}

// Failed votes count as done too. The lock is taken anew for each poll, so votes can store their
// replies in between.
bool AllDone(const VoteRun& run) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t v = 1; v <= run.effective; ++v) {
        if (!g_cells[MV_CellIndex(run.slot, v) - 1].done) {
            return false;
        }
    }
    return true;
}

// True means that collecting may start, not that every vote has ended: the time limit also gives
// true, and Collect passes over cells that are not done. False comes only from a stop.
bool Wait(const VoteRun& run) {
    Status(run, "Phase 1/2: Waiting for parallel responses (" + Num(run.effective) + " requests)...");
    const DWORD start = GetTickCount();
    for (;;) {
        if (MustStop(run, "Cancelled while waiting for MultiVote responses.")) {
            MV_ResetSlotCells(run.slot);
            return false;
        }
        if (AllDone(run) || IQ_TickDiff(start, GetTickCount()) >= kWaitLimitMs) {
            return true;
        }
        // Sets both how late the last reply may be noticed and how often a stop is looked for.
        Sleep(25);
    }
}

// Usable replies: ended with a reply that, cleaned, is an answer rather than analysis text.
void Collect(VoteRun& run) {
    // Responses keep the position of their vote, with empty strings for dropped ones. If vote 2
    // failed, vote 3 is still called response 3 in the prompt and in the method text.
    run.responses.assign(run.effective, std::string());
    std::vector<std::string> replies(run.effective);
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        for (int32_t v = 1; v <= run.effective; ++v) {
            const VoteCell& cell = g_cells[MV_CellIndex(run.slot, v) - 1];
            if (cell.done && !cell.failed) {
                replies[v - 1] = plain::Trim(cell.reply);
            }
        }
    }
    // Has to follow the copying above, since it wipes the replies. It also disowns votes still
    // running after a time-out, whose replies are then dropped. The cleaning below works on the
    // copies and needs no lock.
    MV_ResetSlotCells(run.slot);
    for (int32_t v = 1; v <= run.effective; ++v) {
        if (replies[v - 1].empty()) {
            continue;
        }
        const std::string c = IQ_CleanFinalAnswer(replies[v - 1]);
        if (!IQ_IsMetaAnswer(c)) {
            run.responses[v - 1] = c;
            ++run.usable;
        }
    }
}

// Knock-out: the current winner defends its place against each later response; a tie keeps it.
bool Tournament(VoteRun& run) {
    // 0 means no response seen yet; the first usable one takes the place without being judged.
    // With responses 1, 3 and 4, the pair 1 and 3 is judged first, and its winner then meets 4:
    // two comparisons for three responses, none for a single one.
    int32_t winner = 0;
    for (int32_t v = 1; v <= run.effective; ++v) {
        if (run.responses[v - 1].empty()) {
            continue;
        }
        if (winner == 0) {
            winner = v;
            continue;
        }
        if (MustStop(run, "Cancelled during MultiVote judging.")) {
            return false;
        }
        const int32_t verdict =
            IQ_CR_EvaluatePair(run.request, run.responses[winner - 1], run.responses[v - 1], run.model1);
        ++run.comparisons;
        // Only verdict 2 replaces the winner; whatever else the judge call returns leaves the
        // earlier response in place.
        if (verdict == 2) {
            winner = v;
        }
    }
    if (winner == 0) {
        Fail(run, "No response remained for judging.");
        return false;
    }
    run.answer = run.responses[winner - 1];
    run.method =
        "Tournament judge selected response #" + Num(winner) + " after " + Num(run.comparisons) + " comparisons";
    return true;
}

// This text goes straight to the synthesis call and not through a vote cell, so the byte limits
// for votes do not apply. Responses are quoted in their cleaned form.
std::string SynthesisPrompt(const VoteRun& run) {
    std::string prompt =
        std::string("I asked multiple AI instances the same question. Here are their responses:") + kCrLf + kCrLf;
    for (int32_t v = 1; v <= run.effective; ++v) {
        if (!run.responses[v - 1].empty()) {
            prompt += "--- Response " + Num(v) + " ---" + kCrLf + run.responses[v - 1] + kCrLf + kCrLf;
        }
    }
    prompt += "Original question: " + run.request + kCrLf + kCrLf;
    if (!plain::Trim(run.existing).empty()) {
        prompt += std::string("Original candidate answer:") + kCrLf + run.existing + kCrLf + kCrLf;
    }
    return prompt + "Synthesize the strongest points into one clean final user-facing answer. " +
           "Do not mention voting, synthesis, or analysis." + kCrLf + kCrLf + run.instruction;
}

bool Synthesize(VoteRun& run) {
    const std::string reply =
        LMS_SimpleChat(run.model1, "You are an expert editor who returns only the final user-facing answer.",
                       SynthesisPrompt(run), 0.5f, IQAPI_EffectiveMaxTokens(1500));
    if (MustStop(run, "Cancelled during MultiVote synthesis.")) {
        return false;
    }
    // A blank synthesis does not waste the votes: the first usable response becomes the answer,
    // unmerged.
    if (plain::Trim(reply).empty()) {
        for (const std::string& response : run.responses) {
            if (!response.empty()) {
                run.answer = response;
                break;
            }
        }
    } else {
        run.answer = reply;
    }
    run.method = "Synthesized from " + Num(run.usable) + " responses";
    return true;
}

// Gives an empty string when the document cannot be created. The run must have its answer and
// method by now.
std::string ResultJson(const VoteRun& run) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return std::string();
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "final_result", IQ_WrapFinalAnswer(run.request, run.answer));
    W_JSON_SetStringByPathUtf8(doc.get(), "mode_used", run.mode);
    W_JSON_SetNumberByPathUtf8(doc.get(), "requested_vote_count", Num(run.requested));
    W_JSON_SetNumberByPathUtf8(doc.get(), "effective_vote_count", Num(run.effective));
    // Equals the effective count because a run that gets this far has dispatched every vote,
    // either on a thread or in place.
    W_JSON_SetNumberByPathUtf8(doc.get(), "queries_sent", Num(run.effective));
    W_JSON_SetNumberByPathUtf8(doc.get(), "successful_responses", Num(run.usable));
    W_JSON_SetNumberByPathUtf8(doc.get(), "judge_comparisons", Num(run.comparisons));
    W_JSON_SetStringByPathUtf8(doc.get(), "selection_method", run.method);
    W_JSON_SetStringByPathUtf8(doc.get(), "task_id", run.taskId);
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "completed");
    W_JSON_SetStringByPathUtf8(doc.get(), "model_primary_used", run.model1);
    W_JSON_SetStringByPathUtf8(doc.get(), "multi_model_mode", run.multi ? "enabled" : "disabled");
    if (run.multi) {
        W_JSON_SetStringByPathUtf8(doc.get(), "model_1_used", run.model1);
        W_JSON_SetStringByPathUtf8(doc.get(), "model_2_used", run.model2);
    }
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

// Returns 1 only after the result was handed to IQAsync_FinishTask, and 0 for a failed or stopped
// task.
int32_t RunTask(VoteRun& run) {
    Status(run, "Phase 1/2: Initializing (10%)");
    if (MustStop(run, "Cancelled while preparing MultiVote.")) {
        return 0;
    }
    if (!ReadPayload(run)) {
        return 0;
    }
    if (plain::Trim(run.query).empty()) {
        return Fail(run, "Empty query provided");
    }
    if (run.origin.empty()) {
        run.origin = run.query;
    }
    // With a candidate answer, the origin query is what judging, synthesis and the final wrapping
    // treat as the user's request; otherwise the query is.
    run.request = plain::Trim(run.existing).empty() ? run.query : run.origin;
    // Must be set before FillCells, because VotePrompt ends each prompt with it and sizes the
    // user's texts around it.
    run.instruction = IQ_DelimiterInstruction(run.request);
    run.model1 = IQ_ResolveStrategyModel(run.primary);
    if (run.model1.empty()) {
        return Fail(run, "No model available for MultiVote");
    }
    // Needs model1 resolved, as the second model is chosen by comparing with it.
    ChooseSecondModel(run);
    FillCells(run);
    if (!Dispatch(run) || !Wait(run)) {
        return 0;
    }
    Collect(run);
    if (run.usable == 0) {
        return Fail(run, "Insufficient successful responses (" + Num(run.usable) + ")");
    }
    Status(run, "Phase 2/2: Selecting final response (85%)");
    if (MustStop(run, "Cancelled before MultiVote synthesis.")) {
        return 0;
    }
    // Any mode other than "vote" leads to synthesis, unknown words included. Case and outer blanks
    // do not matter, so " Vote " is judged.
    const bool vote = plain::Lower(plain::Trim(run.mode)) == "vote";
    if (!(vote ? Tournament(run) : Synthesize(run))) {
        return 0;
    }
    IQAsync_FinishTask(run.slot, kTool, run.taskId, ResultJson(run), 0);
    MCP_Log(kLogInfo, "IQ_Thread_MultiVote: Completed with " + Num(run.usable) + " responses");
    return 1;
}

}  // namespace

int32_t MV_CellIndex(int32_t slot, int32_t vote) {
    if (slot < 1 || slot > kSlots || vote < 1 || vote > kMVVotesPerSlot) {
        return 0;
    }
    // Slot 3, vote 2 gives 2 * 8 + 2 = 18, held in g_cells[17]. The highest index is 160, for slot
    // 20 and vote 8.
    return (slot - 1) * kMVVotesPerSlot + vote;
}

// The emptiness test is made under the lock, so tasks starting together create the table once. It
// is not resized afterwards, so an index that was valid stays valid.
void MV_EnsureVoteTable() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_cells.empty()) {
        g_cells.resize(static_cast<size_t>(kSlots * kMVVotesPerSlot));
    }
}

// Takes the table lock, so the caller must not hold it. An invalid slot or a table not yet created
// is ignored.
void MV_ResetSlotCells(int32_t slot) {
    if (MV_CellIndex(slot, 1) == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_cells.empty()) {
        return;
    }
    for (int32_t v = 1; v <= kMVVotesPerSlot; ++v) {
        g_cells[MV_CellIndex(slot, v) - 1] = VoteCell();
    }
}

int32_t MV_Thread_Query(int32_t slotToken, int32_t vote) {
    const int32_t index = MV_CellIndex(SlotOfToken(slotToken), vote);
    if (index == 0) {
        return 0;
    }
    VoteCell call;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        // A vote that starts after its task was cancelled, or after the slot went to another task,
        // ends here and spares the model call.
        if (g_cells.empty() || !g_cells[index - 1].active || g_cells[index - 1].owner != slotToken) {
            return 0;
        }
        call = g_cells[index - 1];
    }
    std::string reply;
    try {
        reply = LMS_SimpleChat(plain::Trim(call.model), plain::Trim(call.system), plain::Trim(call.prompt),
                               call.temperature, call.tokenLimit);
    } catch (const std::exception& e) {
        // An empty reply marks the cell failed and done, so the task does not wait for this vote.
        // Catching the exception also matters on a vote thread, where one that escaped the thread
        // procedure would end the process.
        StoreVote(index, slotToken, std::string());
        MCP_Log(kLogError, "MV_Thread_Query: error " + Num(static_cast<int64_t>(GetLastError())) + ": " + e.what());
        return 0;
    }
    // 1 means that the outcome was stored, which includes a blank reply recorded as failed.
    return StoreVote(index, slotToken, reply) ? 1 : 0;
}

std::string MV_FormatTemperature(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(value <= 0.0f ? 0.0f : value));
    std::string text = buffer;
    // Strips trailing zeros but stops at one that follows the point: "0.2500" becomes "0.25" and
    // "0.0000" becomes "0.0".
    while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.pop_back();
    }
    return text;
}

void INT_MV_SetVoteStarterForTests(IQThreadStarter starter) {
    g_voteStarter.store(starter);
}

namespace {

// "vote_count" (or an alias): 5 when not given, else a whole number kept within 3..kMVVotesPerSlot; `requested`
// keeps the number asked for when it is at least 1. False when it is not a whole number.
bool ReadVoteCount(int32_t requestDoc, int32_t& effective, int32_t& requested) {
    std::string count;
    for (const char* key : {"vote_count", "mv_vote_count", "voteCount", "votes"}) {
        count = IQ_GetArgText(requestDoc, key);
        if (!count.empty()) {
            break;
        }
    }
    effective = 5;
    requested = 5;
    if (count.empty()) {
        return true;
    }
    int32_t n = 0;
    if (!IQ_TryParseWholeNumber(count, n)) {
        return false;
    }
    effective = Clamp(n, 3, kMVVotesPerSlot);
    // "12" gives 8 votes with 12 reported as requested; "0" gives 3 for both.
    requested = n >= 1 ? n : effective;
    return true;
}

// The task's payload and fields from the handler's settings, then the launch.
int32_t Launch(const VoteRun& run) {
    const std::string effectiveText = Num(run.effective);
    const std::string flag = run.multi ? "1" : "0";
    IQTextPairs payload;
    if (!run.origin.empty()) {
        payload.emplace_back("origin_query", run.origin);
    }
    if (!run.existing.empty()) {
        payload.emplace_back("existing_answer", run.existing);
    }
    // The vote count and the multi-model flag are each written under two keys with the same value,
    // so the task reads the same setting whichever key it tries first.
    payload.insert(payload.end(), {{"mode", run.mode},
                                   {"vote_count", effectiveText},
                                   {"mv_vote_count", effectiveText},
                                   {"vote_count_requested", Num(run.requested)},
                                   {"temperature", MV_FormatTemperature(run.temperature)},
                                   {"use_multi_model", flag},
                                   {"use_multiple_models", flag},
                                   {"model", run.primary},
                                   {"model_secondary", run.secondary}});
    IQTextPairs fields;
    if (!run.origin.empty()) {
        fields.emplace_back("origin_query", run.origin);
    }
    fields.insert(fields.end(),
                  {{"mode", run.mode}, {"vote_count", effectiveText}, {"vote_count_requested", Num(run.requested)}});
    // The payload carries the resolved model itself; request document 0 keeps the routing keys of the request out.
    return IQ_StrategyLaunch(kFrame, 0, run.query, payload, fields, IQPayloadFallback::kCompose, &IQ_Thread_MultiVote);
}

}  // namespace

// Bad parameters and an unresolvable model are answered here, before a task exists. The local run
// only gathers settings for Launch; the task thread builds a VoteRun of its own.
int32_t FM_IQ_MultiVote(int32_t requestDoc) {
    VoteRun run;  // the settings the task thread reads back from the payload
    run.query = plain::Trim(IQ_GetQueryArg(requestDoc));
    if (run.query.empty()) {
        return IQ_StrategyMissingQuery(kFrame);
    }
    if (!ReadVoteCount(requestDoc, run.effective, run.requested)) {
        return MCP_IO_FailedResponse(kFrame.fullName, "INVALID_PARAM",
                                     "Parameter 'vote_count' must be a whole number.");
    }
    run.mode = IQ_GetArgText(requestDoc, "mode");
    if (run.mode.empty()) {
        run.mode = "synthesize";
    }
    run.origin = IQ_GetArgText(requestDoc, "origin_query");
    run.existing = IQ_GetArgText(requestDoc, "existing_answer");
    if (run.existing.empty()) {
        run.existing = IQ_GetArgText(requestDoc, "candidate_answer");
    }
    const std::string temperatureText = IQ_GetArgText(requestDoc, "temperature");
    // An absent temperature leaves the 0.7 that VoteRun starts with.
    if (!temperatureText.empty() && !IQ_TryParseNumber(temperatureText, run.temperature)) {
        return MCP_IO_FailedResponse(kFrame.fullName, "INVALID_PARAM", "Parameter 'temperature' must be a number.");
    }
    run.temperature = ClampTemperature(run.temperature);
    // "use_multiple_models" decides when it reads as a boolean either way; otherwise the older key does.
    const std::string multiText = IQ_GetArgText(requestDoc, "use_multiple_models");
    run.multi = IQ_ParseBoolArg(multiText, false);
    // Parsing with both defaults shows whether the text is a boolean at all: "1" gives true twice,
    // while empty text gives back the default and so two different results.
    if (run.multi != IQ_ParseBoolArg(multiText, true)) {
        run.multi = IQ_ParseBoolArg(IQ_GetArgText(requestDoc, "use_multi_model"), false);
    }
    run.primary = IQ_ResolveStrategyModel(IQ_GetArgText(requestDoc, "model"));
    if (run.primary.empty()) {
        return MCP_IO_FailedResponse(kFrame.fullName, "INIT_FAILED",
                                     "Failed to resolve a model. Ensure the requested provider is available.");
    }
    run.secondary = IQ_GetArgText(requestDoc, "model_secondary");
    if (run.secondary.empty()) {
        run.secondary = IQ_GetArgText(requestDoc, "model2");
    }
    return Launch(run);
}

int32_t IQ_Thread_MultiVote(int32_t slotToken) {
    VoteRun run;
    run.token = slotToken;
    // Fills in the slot and task id that every later step reports under; on 0 the thread ends
    // without touching any task.
    if (IQAsync_AttachWorker(slotToken, run.slot, run.taskId) == 0) {
        return 0;
    }
    return RunTask(run);
}
