// The decision prompt, the effective IQ chain and the multi-persona pre-check.
//
// The pre-check's request and verdict travel through temporary memory-store entries ("KT_IQMP_" + number + field),
// so the worker shares no memory with the window thread; the store's own lock serialises them. The window thread
// waits for the worker with a limit and keeps dispatching its messages, so the console stays responsive; a worker
// that outlives the limit finishes on its own and writes into a record that nobody reads any more (each request
// has its own number). Texts are UTF-8 here and UTF-16 in the store.
#include "trading/console/kt_prompt.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/log.h"
#include "core/plain_text.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/exchanges/exch_common.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/learning/learning_policy.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/intelligence/tiq_common.h"

namespace {

using AnalysisFn = int32_t (*)(const std::string&, const std::string&, const std::string&, IQ_MP_Result&);

constexpr int32_t kAiPairBoxId = 5248;
constexpr int32_t kIqmpLabelId = 5716;
constexpr int32_t kDefaultLimitSeconds = 90;
constexpr int32_t kIqmpLifetimeSeconds = 60;
constexpr SIZE_T kWorkerStack = 1024 * 1024;
constexpr DWORD kWorkerWaitMs = 50;
constexpr DWORD kIdleSleepMs = 10;
constexpr size_t kDecisionChars = 8;
constexpr size_t kReasonChars = 512;
const char* const kCrLf = "\r\n";
const char* const kIqmpFields[] = {"_Pair", "_TF", "_Prompt", "_Side", "_Conf", "_Reason", "_Valid"};

// The analysis is read by worker threads while the window thread may install another one.
std::atomic<AnalysisFn> g_analysis{nullptr};
DWORD (*g_clock)() = nullptr;  // window thread
std::atomic<int32_t> g_iqmpSeq{0};

DWORD Now() {
    return g_clock != nullptr ? g_clock() : GetTickCount();
}

std::string Trimmed(const std::string& text) {
    return plain::Trim(text);
}

std::string Or(const std::string& text, const std::string& fallback) {
    const std::string t = Trimmed(text);
    return t.empty() ? fallback : t;
}

// The nearest whole number, halves away from zero, held to a range no setting or percentage leaves.
int32_t Rounded(double value) {
    return std::isnan(value) ? 0 : static_cast<int32_t>(std::lround(std::clamp(value, -1e9, 1e9)));
}

std::string Whole(double value) {
    return std::to_string(Rounded(value));
}

std::string WithFront(const std::string& item, const std::string& chain) {
    return chain.empty() ? item : item + "," + chain;
}

std::string SymbolPart(const KT_FormState& f, const std::string& pair, const std::string& tf) {
    const std::string override = Trimmed(f.pair_override);
    if (!override.empty()) {
        return "Symbol: " + override + " (override), timeframe: " + tf + "." + kCrLf;
    }
    if (Trimmed(f.pair_mode) != "ai") {
        return "Symbol: " + pair + ", timeframe: " + tf + "." + kCrLf;
    }
    std::string text = "Primary symbol context: " + pair + ", timeframe: " + tf + "." + kCrLf;
    text += std::string(
                "Pair selection: choose the single best tradable pair from the whitelist based on account + "
                "market (liquidity, spread, volatility, regime, expected edge).") +
            kCrLf;
    text += std::string("Return chosen pair in trade_result.selected_pair using BASE/QUOTE format.") + kCrLf;
    const std::string whitelist = Trimmed(f.pair_whitelist);
    if (!whitelist.empty()) {
        text += "Allowed pairs whitelist (must choose from this list): " + whitelist + "." + kCrLf;
    }
    return text;
}

std::string MicroContractPart() {
    KT_MicroEnsureContractDefaults();
    const KT_MicroContractValues c = KT_MicroGetContractSettings();
    return "Micro contract: one active position only, edge buffer " + Whole(c.edgeBufferBps) + "bps, minimum hold " +
           Whole(c.minExpectedHoldHours) + "h, candidate score minimum " + Whole(c.candidateScoreMin) +
           ", pair cooldown " + std::to_string(c.pairCooldownHours) + "h after failed trades." + kCrLf;
}

std::string RulesBlock(bool wakeScheduling) {
    std::string rules =
        "Execution mode is abstracted. Do not mention or infer whether execution is paper or live."
        " Do not place orders directly; return a trade_result payload for the execution router."
        " Decision menu actions: watch chart data, request pair details, select/update pair, open trade, close "
        "trade, or hold."
        " Use trade_result.intent in {watch_chart,pair_details,select_pair,open_trade,close_trade,hold}."
        " Always include trade_result.decision (buy/sell/close/hold)."
        " Always include trade_result.confidence as an integer from 0 to 100."
        " For open/close, include entry, qty and/or size_usd."
        " Always include trade_result.expected_edge_bps, trade_result.edge_after_cost_bps, "
        "trade_result.expected_hold_hours, and trade_result.fee_budget_usd."
        " Always include trade_result.regime, trade_result.setup_type, trade_result.why_no_trade, "
        "trade_result.candidate_score, and trade_result.micro_edge_buffer_bps."
        " Always include trade_result.candidate_priority_class, trade_result.signal_age_bars, "
        "trade_result.candidate_pool_size, "
        "trade_result.pool_rank_at_entry, and trade_result.pool_top_score_gap."
        " Always include trade_result.pool_top_edge_gap and trade_result.breakeven_armed."
        " For Kraken micro paper mode, rank whitelist candidates by net edge after costs and only open a trade when "
        "the best candidate clearly beats the fee buffer.";
    if (wakeScheduling) {
        rules +=
            " Wake scheduling is enabled: explicitly state in how many minutes or hours to wake next."
            " Return one of: trade_result.next_wake_minutes (integer, preferred), trade_result.next_wake_hours "
            "(integer),"
            " or trade_result.next_run_at (YYYY-MM-DD HH:MM). If unclear, omit wake fields.";
    }
    return rules + kCrLf;
}

// --- pre-check record

bool StoreField(int32_t number, const char* field, const std::string& value) {
    return MCP_MemoryStore(INT_KT_IqmpKey(number) + field, plain::Wide(value), 0, kIqmpLifetimeSeconds, 0) == 1;
}

std::string RecallField(int32_t number, const char* field) {
    return plain::Trim(plain::Utf8(MCP_MemoryRecall(INT_KT_IqmpKey(number) + field)));
}

int32_t Analyse(const std::string& pair, const std::string& tf, const std::string& prompt, IQ_MP_Result& result) {
    const AnalysisFn analysis = g_analysis.load();
    if (analysis == nullptr) {
        MCP_Log(kLogDebug, "INT_KT_RunMultiPersonaCheck: no multi-persona analysis is available");
        return 0;
    }
    return analysis(pair, tf, prompt, result) != 0 ? 1 : 0;
}

DWORD WINAPI IqmpThread(LPVOID arg) {
    return static_cast<DWORD>(INT_KT_IqmpWorker(static_cast<int32_t>(reinterpret_cast<INT_PTR>(arg))));
}

// The label shows the pre-check's progress as UTF-16, so a decision in any script shows as it came.
void ShowLabel(HWND console, const std::string& text) {
    const HWND label = console != nullptr ? GetDlgItem(console, kIqmpLabelId) : nullptr;
    if (label != nullptr) {
        SetWindowTextW(label, plain::Wide(text).c_str());
    }
}

// Takes one waiting message off the queue and dispatches it. A quit message is put back for the program's own
// loop and reported through `quit`. False when the queue was empty.
bool PumpOne(bool& quit) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) == FALSE) {
        return false;
    }
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        quit = true;
        return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

enum class WaitEnd { kWorkerDone, kTimeout, kQuit };

// Waits for the worker while dispatching the window thread's messages. The limit is checked on every turn, after a
// dispatched message too, so a stream of messages cannot hold the window thread past it.
WaitEnd WaitForWorker(HWND console, HANDLE thread, DWORD start, int32_t limit) {
    int32_t lastShown = -1;
    for (;;) {
        bool quit = false;
        const bool dispatched = PumpOne(quit);
        if (quit) {
            return WaitEnd::kQuit;
        }
        const bool ended = WaitForSingleObject(thread, dispatched ? 0 : kWorkerWaitMs) != WAIT_TIMEOUT;
        const int32_t elapsed = static_cast<int32_t>((Now() - start) / 1000);
        if (elapsed != lastShown && elapsed % 2 == 0) {
            ShowLabel(console, "IQ-MP: Analyzing... " + std::to_string(elapsed) + "s");
            lastShown = elapsed;
        }
        if (elapsed >= limit) {
            return WaitEnd::kTimeout;
        }
        if (ended) {
            return WaitEnd::kWorkerDone;
        }
        if (!dispatched) {
            Sleep(kIdleSleepMs);
        }
    }
}

// Reads the worker's verdict into `result` (only when it is valid) and deletes the record.
int32_t TakeVerdict(HWND console, int32_t number, IQ_MP_Result& result) {
    const bool valid = plain::LeadingInt(RecallField(number, "_Valid")) != 0;
    if (valid) {
        result.decision = TIQ_Head(RecallField(number, "_Side"), kDecisionChars);
        result.confidence = Rounded(TIQ_LeadingNumber(RecallField(number, "_Conf")));
        result.reason = TIQ_Head(RecallField(number, "_Reason"), kReasonChars);
    }
    INT_KT_IqmpDelete(number);
    ShowLabel(console, valid
                           ? "IQ-MP: " + plain::Trim(result.decision) + " @ " + std::to_string(result.confidence) + "%"
                           : std::string("IQ-MP: Analysis failed"));
    return valid ? 1 : 0;
}

// The analysis on the calling thread, for when the record or the worker cannot be had.
int32_t AnalyseDirectly(HWND console,
                        const std::string& pair,
                        const std::string& tf,
                        const std::string& prompt,
                        IQ_MP_Result& result) {
    ShowLabel(console, "IQ-MP: Direct execution...");
    IQ_MP_Result direct;
    if (Analyse(pair, tf, prompt, direct) == 0) {
        return 0;
    }
    result = direct;
    return 1;
}

}  // namespace

void INT_KT_SetPromptHooks(const KT_PromptHooks& hooks) {
    g_analysis.store(hooks.multiPersonaAnalysis);
}

void INT_KT_SetIqmpClock(DWORD (*clock)()) {
    g_clock = clock;
}

// The prompt of one decision cycle, built from the effective form state; the learning lab's overlay, when there
// is one, is appended last.
std::string INT_KT_BuildDecisionPrompt(const KT_FormState& form) {
    const std::string pair = Or(form.pair, INT_KT_CurrentPair());
    const std::string tf = Or(form.timeframe, "15m");
    const std::string venue = Trimmed(form.venue_display);
    std::string p = "Act as a systematic crypto trader on " + venue + "." + kCrLf;
    p += SymbolPart(form, pair, tf);
    p += "Strategy preset: " + Trimmed(form.strategy_preset) + "." + kCrLf;
    p += "Money management preset: " + Trimmed(form.mm_preset) + "." + kCrLf;
    const std::string winner = Trimmed(form.winner_profile_name);
    if (!winner.empty()) {
        p += "AI winner profile: " + winner + "." + kCrLf;
    }
    p += "Risk per trade: " + INT_EXCH_FormatMask(form.risk_pct, 2) +
         "%, max daily drawdown: " + INT_EXCH_FormatMask(form.max_drawdown_pct, 2) +
         "%, leverage cap: " + INT_EXCH_FormatMask(form.leverage, 2) + "." + kCrLf;
    p += MicroContractPart();
    p += "Venue capability: " + INT_KT_VenueCapabilityText(form) + "." + kCrLf;
    p += "Guardrails: " + INT_KT_GuardSummary() + "." + kCrLf;
    p += RulesBlock(form.allow_model_reschedule != 0);
    p += "Workflow: fetch relevant " + venue +
         " market/account data, evaluate setup, run the decision menu loop, and output decision (LONG/SHORT/FLAT), "
         "entry/stop/targets, size, rationale, and risk checks." +
         kCrLf;
    p += std::string("Return concise structured output with a final JSON block named trade_result.") + kCrLf;
    const std::string custom = Trimmed(form.custom_prompt);
    if (!custom.empty()) {
        p += "User rules: " + custom;
    }
    return KT_Learning_AppendPolicyOverlay(p);
}

// The IQ steps a cycle runs: the configured chain, behind "tradingmultivote" when the multi-persona pre-check is on
// and behind "scanner" when the AI chooses the symbol. Empty when IQ tools are off. The defaults give an empty
// configured chain the expert preset, so the chain is never built from the console's step boxes.
std::string INT_KT_EffectiveIqChain(HWND console) {
    INT_KT_EnsureStateDefaults();
    const KT_ConsoleSettings& s = KT_Settings();
    if (s.use_iqtools == 0) {
        return "";
    }
    std::string chain = INT_KT_NormalizeCsvList(s.iq_chain);
    if (s.mp_enabled != 0 && !INT_KT_CsvListHas(chain, "tradingmultivote") &&
        !INT_KT_CsvListHas(chain, "tradingiq::multivote")) {
        chain = WithFront("tradingmultivote", chain);
    }
    if (KT_GetCheck(console, kAiPairBoxId) && !INT_KT_CsvListHas(chain, "scanner")) {
        chain = WithFront("scanner", chain);
    }
    return INT_KT_NormalizeCsvList(chain);
}

// 1, 2, ... program-wide; restarts at 1 instead of reaching 0 or a negative number.
int32_t INT_KT_NextIqmpSeq() {
    int32_t current = g_iqmpSeq.load();
    int32_t next = 0;
    do {
        next = current >= 1 && current < INT32_MAX ? current + 1 : 1;
    } while (!g_iqmpSeq.compare_exchange_weak(current, next));
    return next;
}

std::string INT_KT_IqmpKey(int32_t number) {
    char digits[16];
    snprintf(digits, sizeof(digits), "%010d", number);
    return std::string("KT_IQMP_") + digits;
}

void INT_KT_IqmpDelete(int32_t number) {
    if (number <= 0) {
        return;
    }
    for (const char* field : kIqmpFields) {
        MCP_MemoryDeletePattern(INT_KT_IqmpKey(number) + field);
    }
}

// The pre-check's thread: reads the request, runs the analysis and stores the verdict ("_Valid" always). The
// record is left for the waiting side, which deletes it, or for its expiry when nobody waits any more.
int32_t INT_KT_IqmpWorker(int32_t number) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IQ_MP_Result result;
    const int32_t ok =
        Analyse(RecallField(number, "_Pair"), RecallField(number, "_TF"), RecallField(number, "_Prompt"), result);
    if (ok != 0) {
        StoreField(number, "_Side", TIQ_Head(result.decision, kDecisionChars));
        StoreField(number, "_Conf", std::to_string(result.confidence));
        StoreField(number, "_Reason", TIQ_Head(result.reason, kReasonChars));
    }
    StoreField(number, "_Valid", ok != 0 ? "1" : "0");
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return ok;
}

// 1 with `result` filled when the personas gave a verdict within the limit (below 1: 90 s); 0 with `result`
// untouched after a time-out, a quit message (put back for the program's loop) or a failed analysis. The window
// thread is never held past the limit: a late worker is left to finish into its abandoned record.
int32_t INT_KT_RunMultiPersonaCheck(HWND console,
                                    const std::string& pair,
                                    const std::string& timeframe,
                                    const std::string& prompt,
                                    IQ_MP_Result& result,
                                    int32_t limitSeconds) {
    const int32_t limit = limitSeconds < 1 ? kDefaultLimitSeconds : limitSeconds;
    const DWORD start = Now();
    ShowLabel(console, "IQ-MP: Starting analysis...");
    if (console != nullptr) {
        INT_KT_AppendResult(console, "[IQ-MP] Multi-Persona analysis starting (pair=" + plain::Trim(pair) +
                                         ", tf=" + plain::Trim(timeframe) + ")");
    }
    const int32_t number = INT_KT_NextIqmpSeq();
    const bool stored = StoreField(number, "_Pair", pair) && StoreField(number, "_TF", timeframe) &&
                        StoreField(number, "_Prompt", prompt);
    const HANDLE thread = stored ? CreateThread(nullptr, kWorkerStack, &IqmpThread,
                                                reinterpret_cast<LPVOID>(static_cast<INT_PTR>(number)),
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                 : nullptr;
    if (thread == nullptr) {
        MCP_Log(kLogWarn, "INT_KT_RunMultiPersonaCheck: " +
                              std::string(stored ? "worker thread not started" : "request not stored") +
                              ", analysing on the calling thread");
        INT_KT_IqmpDelete(number);
        return AnalyseDirectly(console, pair, timeframe, prompt, result);
    }
    const WaitEnd end = WaitForWorker(console, thread, start, limit);
    CloseHandle(thread);
    if (end == WaitEnd::kQuit) {
        return 0;
    }
    if (end == WaitEnd::kTimeout) {
        ShowLabel(console, "IQ-MP: Timeout");
        if (console != nullptr) {
            INT_KT_AppendResult(console, "[IQ-MP] Analysis timed out after " + std::to_string(limit) + " seconds");
        }
        return 0;
    }
    return TakeVerdict(console, number, result);
}
