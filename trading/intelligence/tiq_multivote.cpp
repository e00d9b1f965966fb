// "TradingIQ::MultiVote". The connection thread runs the handler; each task runs on a detached thread of its own
// and starts one detached thread per expert (up to seven). Task and experts meet in a process-wide table of 140
// expert records (20 task slots x 7 positions), created once. Each record has its own lock: the task fills it
// before starting the expert; the expert checks the record's token under the lock before reading and again before
// writing its answer, so an expert that outlives its task never writes into a record reused by a later task.
// `done` is published last, with release order, and the task reads the answer only after it sees it.
#include "trading/intelligence/tiq_multivote.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_chat.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/intelligence/tiq_bridge.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_personas.h"

namespace {

constexpr char kToolName[] = "TradingIQ::MultiVote";
constexpr char kTaskTool[] = "TradingIQ_MultiVote";
// This and the next limits apply to the texts DispatchExperts copies into a record. The query
// limit covers the question with its market context in front, so the context uses up part of the
// room.
constexpr size_t kQueryBytes = 8191;
constexpr size_t kPairBytes = 63;
constexpr size_t kModelBytes = 127;
constexpr size_t kNameBytes = 95;
constexpr size_t kPromptBytes = 4095;
constexpr size_t kResultQueryChars = 200;
constexpr size_t kAnalysisChars = 100;
constexpr int32_t kExpertTokens = 1500;
// Ten minutes, counted from the end of dispatching; after that the task goes on with the answers
// it has.
constexpr uint32_t kWaitMs = 600000;
constexpr DWORD kPollMs = 25;
// Address space reserved per thread, not memory committed at the start. A full table, with 20 task
// threads and 140 expert threads, reserves 160 MB.
constexpr SIZE_T kStackBytes = 1024 * 1024;
constexpr char kCrLf[] = "\r\n";
// Stored only together with failed = 1, so CollectAnswers skips it and its text never reaches the
// vote.
constexpr char kFailedAnswer[] =
    "RECOMMENDATION: HOLD | CONFIDENCE: 0 | REASONING: Analysis failed - insufficient data";

// One expert's inputs and answer. The record belongs to the task whose token it holds; token 0
// with active 0 marks it as free, which also turns away an expert that comes late.
struct ExpertRecord {
    std::mutex lock;  // guards every field but `done`
    std::string query, pair, model, displayName, systemPrompt, dataBlock, answer;
    float temperature = 0;
    int32_t failed = 0;
    int32_t active = 0;
    int32_t token = 0;
    std::atomic<int32_t> done{0};
};

std::once_flag g_tableOnce;
std::unique_ptr<ExpertRecord[]> g_table;

// Slot and position count from 1. The result is null when either is out of range or the table has
// not been created yet, so callers run TIQMV_InitSlotTable first.
ExpertRecord* INT_Record(int32_t slot, int32_t position) {
    const int32_t index = TIQMV_SlotIndex(slot, position);
    return index > 0 && g_table ? &g_table[index - 1] : nullptr;
}

// Maps a positive token to a slot from 1 to 20: token 20 gives slot 20, 21 gives 1 and 40 gives 20
// again. An expert finds its record this way, so the result must match the slot the task got from
// IQAsync_AttachWorker.
int32_t INT_SlotOfToken(int32_t token) {
    const int32_t slot = token % kTiqmvSlots;
    return slot == 0 ? kTiqmvSlots : slot;
}

std::string INT_Cut(const std::string& text, size_t bytes) {
    return IQ_Utf8Prefix(text, bytes);
}

// Heap block that carries the arguments to an expert thread. The thread frees it; if the thread
// cannot be started, DispatchExperts does.
struct ExpertStart {
    int32_t token;
    int32_t position;
};

DWORD WINAPI INT_ExpertThread(LPVOID param) {
    std::unique_ptr<ExpertStart> start(static_cast<ExpertStart*>(param));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TIQMV_Thread_Query(start->token, start->position);
    // Only a successful CoInitializeEx may be balanced by CoUninitialize; an unmatched call would
    // undo someone else's initialisation on this thread.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 0;
}

DWORD WINAPI INT_TaskThread(LPVOID param) {
    // The token travels inside the pointer value itself, so there is no block to free on either
    // side.
    const int32_t token = static_cast<int32_t>(reinterpret_cast<intptr_t>(param));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TradingIQ_MultiVote(token);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 0;
}

// On false the procedure never ran and the caller still owns param.
bool INT_StartDetached(LPTHREAD_START_ROUTINE proc, LPVOID param) {
    HANDLE thread = CreateThread(nullptr, kStackBytes, proc, param, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return false;
    }
    // Closing the handle does not stop the thread. Nobody can wait on it afterwards, which is why
    // the experts report through `done` and the task through its stored status.
    CloseHandle(thread);
    return true;
}

// A JSON number or numeric text, rounded; found false when the member is absent or unreadable.
int32_t INT_CountMember(int32_t doc, const std::string& path, bool& found) {
    bool present = false;
    const std::string text = plain::Trim(TIQ_NumText(doc, path, present));
    // A blank text counts as absent, so the caller goes on to its next key.
    found = present && !text.empty();
    // Clamping before rounding keeps the value inside int32_t whatever the text holds. Halves
    // round away from zero: "4.5" gives 5.
    return found ? static_cast<int32_t>(std::lround(std::clamp(TIQ_LeadingNumber(text), -1e6, 1e6))) : 0;
}

void INT_Status(const std::string& taskId, const std::string& status, const std::string& progress) {
    IQAsync_UpdateStatus(kTaskTool, taskId, status, progress, 0);
}

}  // namespace

// --- small pieces

int32_t TIQMV_ClampVoteCount(int32_t n) {
    // Zero or less means "not given" and yields the default of 5. Other values are moved into 3 to
    // 7, so 1 becomes 3 and 9 becomes 7; even counts are allowed.
    if (n <= 0) {
        return 5;
    }
    return std::clamp(n, 3, 7);
}

// The first readable key wins, even when its value is 0: vote_count 0 gives 5 experts without a
// look at the other keys.
int32_t TIQMV_ReadVoteCount(int32_t payload) {
    for (const char* key : {"vote_count", "expert_count", "mv_vote_count", "voteCount", "votes"}) {
        bool found = false;
        const int32_t n = INT_CountMember(payload, key, found);
        if (found) {
            return TIQMV_ClampVoteCount(n);
        }
    }
    return TIQMV_ClampVoteCount(0);
}

// One-based index into the table, or 0 for a slot or position out of range. With 7 positions per
// slot, slot 2 position 3 gives 7 + 3 = 10, and slot 20 position 7 gives 140, the last record.
int32_t TIQMV_SlotIndex(int32_t taskSlot, int32_t position) {
    if (taskSlot < 1 || taskSlot > kTiqmvSlots || position < 1 || position > kTiqmvPositions) {
        return 0;
    }
    return (taskSlot - 1) * kTiqmvPositions + position;
}

void TIQMV_InitSlotTable() {
    std::call_once(g_tableOnce, [] { g_table.reset(new ExpertRecord[kTiqmvSlots * kTiqmvPositions]); });
}

// Frees the records of one slot, each under its own lock. Clearing the token is what makes a late
// expert drop its reply. It runs before dispatching, to remove leftovers, and again once the
// answers are copied out.
void TIQMV_ResetSlot(int32_t taskSlot) {
    TIQMV_InitSlotTable();
    for (int32_t p = 1; p <= kTiqmvPositions; ++p) {
        ExpertRecord* r = INT_Record(taskSlot, p);
        if (r == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> hold(r->lock);
        r->query.clear();
        r->pair.clear();
        r->model.clear();
        r->displayName.clear();
        r->systemPrompt.clear();
        r->dataBlock.clear();
        r->answer.clear();
        r->temperature = 0;
        r->failed = 0;
        r->active = 0;
        r->token = 0;
        r->done.store(0, std::memory_order_release);
    }
}

namespace {

// True when `word` occurs in `text` with no letter or digit right before or after it, so that "ETH" is found in
// "ETH/BTC" and "$ETH" but not inside "SOMETHING".
bool INT_ContainsToken(const std::string& text, const std::string& word) {
    // The search resumes one character after a rejected hit, so a later whole-word occurrence is
    // still found after one that sits inside a longer word.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !TIQ_IsLetterOrDigit(text[at - 1])) &&
            (end == text.size() || !TIQ_IsLetterOrDigit(text[end]))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The rules are tried in order and each word must stand as a whole token of the text.
std::string TIQMV_DetectKrakenPair(const std::string& text) {
    struct Rule {
        const char* words[3];
        const char* pair;
    };
    // Full pairs stand before single coins: "ETH/BTC" must reach its own rule before the bare
    // "BTC" rule would turn it into XXBTZUSD. A coin named alone is taken against the dollar.
    // Unused word places are null and are skipped below.
    static const Rule kRules[] = {
        {{"BTC/USD", "BTCUSD", "XBTUSD"}, "XXBTZUSD"},
        {{"ETH/USD", "ETHUSD"}, "XETHZUSD"},
        {{"ETH/BTC", "ETHBTC", "ETHXBT"}, "XETHXXBT"},
        {{"BTC/EUR", "BTCEUR"}, "XXBTZEUR"},
        {{"ETH/EUR", "ETHEUR"}, "XETHZEUR"},
        {{"SOL/USD", "SOLUSD"}, "SOLUSD"},
        {{"ADA/USD", "ADAUSD"}, "ADAUSD"},
        {{"BITCOIN", "BTC"}, "XXBTZUSD"},
        {{"ETHEREUM", "ETH"}, "XETHZUSD"},
        {{"SOLANA", "SOL"}, "SOLUSD"},
    };
    const std::string t = plain::Upper(plain::Trim(text));
    // Rule order decides, not the order in the text: "ETH or BTC" contains both coins and yields
    // XXBTZUSD, because the bitcoin rule is tried first.
    for (const Rule& rule : kRules) {
        for (const char* w : rule.words) {
            if (w != nullptr && INT_ContainsToken(t, w)) {
                return rule.pair;
            }
        }
    }
    return std::string();
}

std::string TIQMV_BuildMarketContext(const std::string& pair) {
    std::string out = std::string("[MARKET CONTEXT]") + kCrLf;
    if (!pair.empty()) {
        JsonDoc doc = TIQ_ParseDoc(HTP_WideToUtf8(KRAKEN_Ticker(pair)));
        // The ticker's result is looked up under the pair's own name, so the pair must be spelled
        // as the exchange spells it in its reply. The last trade price is preferred; the ask price
        // stands in when it is missing.
        std::string text = TIQ_Str(doc.get(), "result." + pair + ".c[0]");
        if (text.empty()) {
            text = TIQ_Str(doc.get(), "result." + pair + ".a[0]");
        }
        const double price = TIQ_LeadingNumber(text);
        out += "Trading Pair: " + pair + kCrLf;
        // A failed or unreadable ticker reply ends up as price 0; the price line is then left out
        // and the rest of the context is still built.
        if (price > 0) {
            out += "Current Price: $" + TIQ_Fixed(price, 2) + kCrLf;
        }
    }
    return out + "Data Time: " + TIQ_LocalDate() + " " + TIQ_LocalTime() + kCrLf + "[END CONTEXT]" + kCrLf + kCrLf;
}

void TIQMV_ParseExpertAnswer(const std::string& answer, std::string& recommendation, double& confidence) {
    // An answer that follows no known format counts as HOLD with confidence 50.
    recommendation = "HOLD";
    confidence = 50;
    const std::string u = plain::Upper(answer);
    const size_t label = u.find("RECOMMENDATION:");
    if (label != std::string::npos) {
        // Only the 20 characters after the 15-character label are searched, so that words in the
        // reasoning do not decide. "RECOMMENDATION: SELL | CONFIDENCE: 72 | REASONING: buyers are
        // weak" gives SELL, although the upper-cased text also contains "BUY". Without the label,
        // the whole answer is searched.
        const std::string next = u.substr(label + 15, 20);
        if (TIQ_Contains(next, "BUY") || TIQ_Contains(next, "LONG")) {
            recommendation = "BUY";
        } else if (TIQ_Contains(next, "SELL") || TIQ_Contains(next, "SHORT")) {
            recommendation = "SELL";
        } else if (TIQ_Contains(next, "WAIT")) {
            recommendation = "WAIT";
        }
    } else if (TIQ_Contains(u, "BUY") || TIQ_Contains(u, "LONG")) {
        recommendation = "BUY";
    } else if (TIQ_Contains(u, "SELL") || TIQ_Contains(u, "SHORT")) {
        recommendation = "SELL";
    }
    const size_t conf = u.find("CONFIDENCE:");
    if (conf == std::string::npos) {
        return;
    }
    std::string digits;
    // Skips whatever stands between the label and the number, then stops at the first character
    // that cannot belong to it. A comma is read as a decimal point: "CONFIDENCE: [72,5%]" gives
    // 72.5. The value is later limited to 0 to 100.
    for (size_t i = conf + 11; i < u.size(); ++i) {
        const char c = u[i];
        if ((c >= '0' && c <= '9') || c == '.' || c == ',') {
            digits.push_back(c == ',' ? '.' : c);
        } else if (!digits.empty()) {
            break;
        }
    }
    if (!digits.empty()) {
        confidence = std::clamp(TIQ_LeadingNumber(digits), 0.0, 100.0);
    }
}

std::string TIQMV_BuildConsensus(const std::string& query,
                                 const std::string& pair,
                                 const std::string& mode,
                                 const std::vector<std::string>& names,
                                 const std::vector<std::string>& answers,
                                 const std::vector<std::string>& recommendations,
                                 const std::vector<double>& confidences,
                                 int32_t count) {
    const int32_t n = TIQMV_ClampVoteCount(count);
    // More than half of the votes: 2 of 3, 3 of 4 or 5, 4 of 6 or 7.
    const int32_t threshold = n / 2 + 1;
    int32_t buy = 0, sell = 0, hold = 0;
    double buySum = 0, sellSum = 0, holdSum = 0, allSum = 0;
    // Lists shorter than the count are allowed; a missing entry reads as the fallback, which makes
    // it a hold vote with confidence 0.
    auto at = [](const auto& list, int32_t i, auto fallback) {
        return i < static_cast<int32_t>(list.size()) ? list[i] : fallback;
    };
    for (int32_t i = 0; i < n; ++i) {
        const std::string r = plain::Upper(plain::Trim(at(recommendations, i, std::string())));
        const double c = at(confidences, i, 0.0);
        if (r == "BUY" || r == "LONG") {
            ++buy;
            buySum += c;
        } else if (r == "SELL" || r == "SHORT") {
            ++sell;
            sellSum += c;
        } else {
            // WAIT, an empty text and unknown words all land here. An expert that failed has an
            // empty recommendation, so it stays in the vote as a hold with confidence 0 and lowers
            // the hold average.
            ++hold;
            holdSum += c;
        }
        allSum += c;
    }
    // A majority decides first. Otherwise BUY or SELL wins when it beats the opposite side and has
    // at least as many votes as hold: with 3 buy, 2 sell and 2 hold of 7 the result is BUY. Equal
    // buy and sell counts, such as 2, 2 and 1 of 5, stay at HOLD.
    std::string decision = "HOLD";
    if (buy >= threshold) {
        decision = "BUY";
    } else if (sell >= threshold) {
        decision = "SELL";
    } else if (hold >= threshold) {
        decision = "HOLD";
    } else if (sell < buy && hold <= buy) {
        decision = "BUY";
    } else if (buy < sell && hold <= sell) {
        decision = "SELL";
    }
    // Averages only the votes for the chosen side, so dissent does not lower the figure: buys at
    // 80, 70 and 60 give 70 whatever the others said. HOLD can win without a hold vote, as with 2
    // buy and 2 sell of 4; then all votes are averaged.
    double confidence = 0;
    if (decision == "BUY") {
        confidence = buy > 0 ? buySum / buy : 0;
    } else if (decision == "SELL") {
        confidence = sell > 0 ? sellSum / sell : 0;
    } else {
        confidence = hold > 0 ? holdSum / hold : allSum / n;
    }
    confidence = std::clamp(confidence, 0.0, 100.0);

    JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return "{\"error\":\"Failed to create result JSON\"}";
    }
    const int32_t d = doc.get();
    TIQ_SetStr(d, "status", "completed");
    TIQ_SetStr(d, "pair", pair);
    TIQ_SetStr(d, "recommendation", decision);
    TIQ_SetNum(d, "confidence", confidence);
    TIQ_SetStr(d, "mode", mode);
    TIQ_SetStr(d, "query", TIQ_Head(query, kResultQueryChars));
    TIQ_SetNum(d, "expert_count", n);
    TIQ_SetNum(d, "majority_threshold", threshold);
    W_JSON_EnsureArrayByPath(d, L"experts");
    for (int32_t i = 0; i < n; ++i) {
        JsonDoc e = TIQ_NewObjectDoc();
        TIQ_SetStr(e.get(), "name", at(names, i, std::string()));
        TIQ_SetStr(e.get(), "recommendation", at(recommendations, i, std::string()));
        TIQ_SetNum(e.get(), "confidence", at(confidences, i, 0.0));
        TIQ_SetStr(e.get(), "analysis", TIQ_Head(at(answers, i, std::string()), kAnalysisChars));
        W_JSON_ArrayAppendRaw(d, L"experts", plain::Wide(TIQ_DocText(e.get())));
    }
    TIQ_SetNum(d, "votes.buy", buy);
    TIQ_SetNum(d, "votes.sell", sell);
    TIQ_SetNum(d, "votes.hold", hold);
    return TIQ_DocText(d);
}

// --- expert call

int32_t TIQMV_Thread_Query(int32_t token, int32_t position) {
    // The result is 1 when the model call returned and the record still belonged to this token,
    // even if the reply was blank. It is 0 in the other cases; the task judges the outcome by the
    // record, not by this value.
    if (position < 1 || position > kTiqmvPositions) {
        return 0;
    }
    TIQMV_InitSlotTable();
    ExpertRecord* r = INT_Record(INT_SlotOfToken(token), position);
    std::string query, pair, model, name, prompt, block;
    float temperature = 0;
    {
        // The inputs are copied so that the lock is free during the model call. Otherwise
        // TIQMV_ResetSlot would have to wait for a slow reply before the task could finish.
        std::lock_guard<std::mutex> hold(r->lock);
        if (r->active == 0 || r->token != token) {
            return 0;
        }
        query = r->query;
        pair = r->pair;
        model = r->model;
        name = r->displayName;
        prompt = r->systemPrompt;
        block = plain::Trim(r->dataBlock);
        temperature = r->temperature;
    }
    // A persona without a positive temperature gets 0.4.
    if (temperature <= 0) {
        temperature = 0.4f;
    }
    // TIQMV_ParseExpertAnswer searches for the labels requested here, so a change to this format
    // must be made in both places.
    const std::string system = "\"system\": You are " + name + ". " + prompt +
                               " Provide analysis in this exact format: "
                               "RECOMMENDATION: [BUY/SELL/HOLD/WAIT] | CONFIDENCE: [0-100] | REASONING: [brief "
                               "explanation]";
    const std::string user = block + "[TRADING QUESTION]" + kCrLf + query + kCrLf + kCrLf +
                             "Analyze this question for " + pair + ". " +
                             "Consider the indicator data above. Be specific with entry, stop-loss, and target levels "
                             "if applicable.";
    std::string reply;
    // An exception that left the thread procedure would end the whole process. It is turned into a
    // failed record with `done` set, so the task does not wait out its time limit for this expert.
    try {
        reply = LMS_SimpleChat(model, system, user, temperature, kExpertTokens);
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> hold(r->lock);
        if (r->token == token) {
            r->answer.clear();
            r->failed = 1;
            r->done.store(1, std::memory_order_release);
        }
        MCP_Log(kLogError, std::string("TIQMV_Thread_Query: error 1: ") + e.what());
        return 0;
    }
    std::lock_guard<std::mutex> hold(r->lock);
    if (r->token != token) {
        return 0;  // the task has moved on; the reply is dropped
    }
    // A blank reply is published as a failure too, so the waiting task is released at once.
    if (plain::Trim(reply).empty()) {
        r->answer = kFailedAnswer;
        r->failed = 1;
    } else {
        r->answer = reply;
        r->failed = 0;
    }
    r->done.store(1, std::memory_order_release);
    return 1;
}

// --- task body

namespace {

struct MultiVoteTask {
    std::string query;
    std::string pair;
    std::string mode;
    std::string model;
    int32_t count = 5;
};

// False means only that the payload is not readable JSON. An empty query passes here and is
// rejected by TradingIQ_MultiVote.
bool ReadTask(const std::string& payloadText, MultiVoteTask& t) {
    const JsonDoc payload = TIQ_ParseDoc(payloadText);
    if (!payload) {
        return false;
    }
    t.query = TIQ_Str(payload.get(), "query");
    t.pair = TIQ_Str(payload.get(), "pair");
    t.mode = TIQ_Str(payload.get(), "mode");
    t.model = TIQ_Str(payload.get(), "model");
    t.mode = t.mode.empty() ? "synthesize" : t.mode;
    t.count = TIQMV_ReadVoteCount(payload.get());
    return true;
}

// Fills the slot's records (record i takes persona (i - 1) mod p of the first p) and starts one expert call per record
// (inline when no thread can be made). The experts' display names, in record order.
std::vector<std::string> DispatchExperts(int32_t token,
                                         int32_t slot,
                                         const std::string& taskId,
                                         const MultiVoteTask& t,
                                         const std::vector<ExpertPersona>& personas,
                                         int32_t p,
                                         const IndicatorSnapshot& snap) {
    std::vector<std::string> names(t.count);
    for (int32_t i = 1; i <= t.count; ++i) {
        // Personas repeat when there are more experts than personas: with p = 5, record 6 takes
        // the first persona again and gets " #6" added to its name, which keeps the names
        // distinct. The list must hold at least p entries.
        const ExpertPersona& persona = personas[static_cast<size_t>((i - 1) % p)];
        std::string name = plain::Trim(persona.name);
        name = name.empty() ? "Expert " + std::to_string(i) : name;
        if (i > p) {
            name += " #" + std::to_string(i);
        }
        names[static_cast<size_t>(i - 1)] = name;
        ExpertRecord* r = INT_Record(slot, i);
        {
            // The record is filled completely before the thread starts, because the expert gives
            // up if it finds another token or active at 0.
            std::lock_guard<std::mutex> hold(r->lock);
            r->token = token;
            r->active = 1;
            r->failed = 0;
            // Relaxed order is enough: this same thread polls the flag later, and the expert
            // receives the record through the lock.
            r->done.store(0, std::memory_order_relaxed);
            r->query = INT_Cut(t.query, kQueryBytes);
            r->pair = INT_Cut(t.pair, kPairBytes);
            r->model = INT_Cut(t.model, kModelBytes);
            r->displayName = INT_Cut(name, kNameBytes);
            r->systemPrompt = INT_Cut(persona.system_prompt, kPromptBytes);
            r->dataBlock = INT_Cut(TIQIB_PersonaDataBlock(persona.name, snap), kPromptBytes);
            r->temperature = persona.temperature;
        }
        INT_Status(taskId, "running",
                   "Dispatching " + name + " (" + std::to_string(i) + "/" + std::to_string(t.count) + ")...");
        // Ownership passes to the thread once it has started, so the block must not be touched
        // after a successful start.
        auto* start = new ExpertStart{token, i};
        if (!INT_StartDetached(&INT_ExpertThread, start)) {
            delete start;  // the thread never ran, so it never took the block
            TIQMV_Thread_Query(token, i);
        }
    }
    return names;
}

// Waits until every expert of the slot is done or kWaitMs has passed.
void WaitForExperts(int32_t slot, int32_t count) {
    // The tick counter wraps to 0 after about 49.7 days, so elapsed time is taken through
    // IQ_TickDiff instead of comparing against a precomputed end tick.
    const uint32_t begin = GetTickCount();
    for (;;) {
        bool all = true;
        for (int32_t i = 1; i <= count && all; ++i) {
            all = INT_Record(slot, i)->done.load(std::memory_order_acquire) == 1;
        }
        // Running out of time is not reported as an error; CollectAnswers then simply finds `done`
        // unset for the slow experts.
        if (all || IQ_TickDiff(begin, GetTickCount()) >= kWaitMs) {
            return;
        }
        Sleep(kPollMs);
    }
}

// Parallel lists in record order: index k belongs to record k + 1 and to names[k]. An expert
// without a usable answer keeps its place with empty texts and confidence 0; only `successes`
// leaves it out.
struct ExpertAnswers {
    std::vector<std::string> answers;
    std::vector<std::string> recommendations;
    std::vector<double> confidences;
    int32_t successes = 0;
};

// The answers of the experts that finished without failing, each with its parsed recommendation and confidence.
ExpertAnswers CollectAnswers(int32_t slot, const std::vector<std::string>& names) {
    const int32_t count = static_cast<int32_t>(names.size());
    ExpertAnswers e{std::vector<std::string>(count), std::vector<std::string>(count), std::vector<double>(count, 0.0),
                    0};
    for (int32_t i = 1; i <= count; ++i) {
        ExpertRecord* r = INT_Record(slot, i);
        const size_t k = static_cast<size_t>(i - 1);
        // The flag is tested before the lock is taken, so a record whose expert is still working
        // is passed over.
        if (r->done.load(std::memory_order_acquire) == 1) {
            std::lock_guard<std::mutex> hold(r->lock);
            if (r->failed == 0 && !plain::Trim(r->answer).empty()) {
                e.answers[k] = r->answer;
                TIQMV_ParseExpertAnswer(e.answers[k], e.recommendations[k], e.confidences[k]);
                ++e.successes;
            }
        }
        MCP_Log(kLogInfo, "TradingIQ_MultiVote: " + names[k] + " recommends " + e.recommendations[k] + " (" +
                              std::to_string(std::lround(e.confidences[k])) + "% confidence)");
    }
    return e;
}

}  // namespace

// The worker's whole run: attach to the task, read its payload, fetch the indicators, dispatch,
// wait, collect and vote. Returns 1 only after a result has been stored; later failures go through
// `fail`, which records the reason on the task.
int32_t TradingIQ_MultiVote(int32_t token) {
    int32_t slot = 0;
    std::string taskId;
    // Without an attached slot there is no task to report a failure on, so the worker leaves
    // silently.
    if (IQAsync_AttachWorker(token, slot, taskId) == 0 || slot == 0) {
        return 0;
    }
    auto fail = [&](const std::string& message) {
        IQAsync_FailTask(slot, kTaskTool, taskId, message, 0);
        return 0;
    };
    const std::string payloadText = IQAsync_GetPayload(slot);
    INT_Status(taskId, "running", "Phase 1/3: Fetching market data (10%)");
    MultiVoteTask t;
    if (!ReadTask(payloadText, t)) {
        return fail("Failed to parse parameters");
    }
    if (plain::Trim(t.query).empty()) {
        return fail("Empty query provided");
    }
    std::vector<ExpertPersona> personas;
    int32_t p = TIQMV_LoadPersonas(personas);
    // A persona count outside 1 to 5 is replaced by 5, which also keeps the modulo in
    // DispatchExperts from dividing by zero.
    p = p < 1 || p > 5 ? 5 : p;
    INT_Status(taskId, "running", "Phase 2/3: Analyzing indicators (25%)");
    IndicatorSnapshot snap;
    // The experts' data blocks are built from this snapshot, so the task fails here before a model
    // call is made.
    if (TIQIB_GetDailySnapshot(t.pair, snap) == 0) {
        MCP_Log(kLogError, "TradingIQ_MultiVote: Failed to fetch live indicator snapshot for " + t.pair);
        return fail("Failed to fetch live indicator snapshot for " + t.pair);
    }
    TIQMV_InitSlotTable();
    TIQMV_ResetSlot(slot);
    INT_Status(taskId, "running", "Phase 3/3: Dispatching expert calls (40%)");
    const std::vector<std::string> names = DispatchExperts(token, slot, taskId, t, personas, p, snap);
    INT_Status(taskId, "running", "Waiting for parallel expert responses (" + std::to_string(t.count) + ")...");
    WaitForExperts(slot, t.count);
    const ExpertAnswers e = CollectAnswers(slot, names);
    // Must follow CollectAnswers, since it wipes the answers. From here on, an expert still
    // waiting for its model finds another token in the record and drops its reply.
    TIQMV_ResetSlot(slot);
    // Two usable answers are the minimum, whatever the number of experts asked.
    if (e.successes < 2) {
        return fail("Insufficient successful expert responses (" + std::to_string(e.successes) + ").");
    }
    INT_Status(taskId, "running", "Synthesizing consensus...");
    const std::string result =
        TIQMV_BuildConsensus(t.query, t.pair, t.mode, names, e.answers, e.recommendations, e.confidences, t.count);
    INT_Status(taskId, "completed", "Analysis complete");
    IQAsync_SetCompleted(slot, taskId, result);
    return 1;
}

// --- handler and definition

int32_t FM_TradingIQ_MultiVote(int32_t request) {
    const ToolArgs args(request);
    const std::string query = plain::Trim(args.String("query"));
    if (query.empty()) {
        return MCP_IO_FailedResponse(kToolName, "MISSING_PARAM", "Required parameter 'query' is missing or empty.");
    }
    // A pair given by the caller is used as it stands; detection from the question is only the
    // fallback and may leave the pair empty.
    std::string pair = plain::Trim(args.String("pair"));
    if (pair.empty()) {
        pair = TIQMV_DetectKrakenPair(query);
    }
    // The context is on by default. It goes off for a boolean false or for the texts "false" and
    // "0" in any letter case; an absent member or another type leaves it on.
    bool includeContext = true;
    const int32_t contextType = args.Type("include_context");
    if (contextType == 5) {
        includeContext = W_JSON_GetBooleanByPath(request, ToolArgs::WidePath("include_context")) != 0;
    } else if (contextType == 3) {
        const std::string t = plain::Lower(plain::Trim(args.String("include_context")));
        includeContext = t != "false" && t != "0";
    }
    std::string mode = plain::Trim(args.String("mode"));
    mode = mode.empty() ? "synthesize" : mode;
    // Stays 0 when no key is readable, and the clamp below turns that into 5.
    int32_t count = 0;
    for (const char* key : {"vote_count", "expert_count", "mv_vote_count"}) {
        bool found = false;
        const int32_t n = INT_CountMember(request, ToolArgs::Path(key), found);
        if (found) {
            count = n;
            break;
        }
    }
    count = TIQMV_ClampVoteCount(count);
    const std::string model = plain::Trim(args.String("model"));
    // The context is fetched here, before the task exists, so the caller waits for the ticker
    // request. The worker receives the joined text as its query; the bare question travels beside
    // it as original_query.
    const std::string question = includeContext ? TIQMV_BuildMarketContext(pair) + query : query;

    std::string payload;
    {
        JsonDoc doc = TIQ_NewObjectDoc();
        if (doc) {
            TIQ_SetStr(doc.get(), "query", question);
            TIQ_SetStr(doc.get(), "original_query", query);
            TIQ_SetStr(doc.get(), "pair", pair);
            TIQ_SetStr(doc.get(), "mode", mode);
            TIQ_SetStr(doc.get(), "model", model);
            TIQ_SetNum(doc.get(), "vote_count", count);
            TIQ_SetNum(doc.get(), "expert_count", count);
            TIQ_SetStr(doc.get(), "tool_type", "trading_multivote");
            payload = IQ_JsonDocText(doc.get());
        } else {
            // Payload written by hand when no JSON document can be made. The counts are quoted
            // texts here, which INT_CountMember reads just like numbers.
            const std::string n = IQ_JsonQuote(std::to_string(count));
            payload = "{\"query\":" + IQ_JsonQuote(question) + ",\"original_query\":" + IQ_JsonQuote(query) +
                      ",\"pair\":" + IQ_JsonQuote(pair) + ",\"mode\":" + IQ_JsonQuote(mode) +
                      ",\"model\":" + IQ_JsonQuote(model) + ",\"vote_count\":" + n + ",\"expert_count\":" + n +
                      ",\"tool_type\":\"trading_multivote\"}";
        }
    }
    std::string taskId;
    int32_t slot = 0;
    if (IQAsync_BeginTask(kTaskTool, payload, taskId, slot, 0) == 0) {
        return MCP_IO_FailedResponse(kToolName, "ASYNC_ERROR", "Failed to create async task.");
    }
    INT_Status(taskId, "processing", "Starting multi-expert trading analysis...");
    const int32_t token = IQAsync_GetSlotToken(slot);
    // The task already exists at this point, so a failed start must be recorded on it as well as
    // returned; otherwise it would stay in the processing state with no worker.
    if (!INT_StartDetached(&INT_TaskThread, reinterpret_cast<LPVOID>(static_cast<intptr_t>(token)))) {
        IQAsync_FailTask(slot, kTaskTool, taskId, "Failed to start background thread.", 0);
        return MCP_IO_FailedResponse(kToolName, "THREAD_ERROR", "Failed to start background thread.");
    }
    // The reply goes out while the experts are still working; it carries the task id under which
    // the result is stored later.
    return MCP_IO_CompletedResponseW(plain::Wide(IQAsync_BuildProcessingReply(
        taskId, "TradingIQ MultiVote is analyzing with " + std::to_string(count) + " expert perspectives.",
        "1-2 minutes", "Check every 15 seconds")));
}
