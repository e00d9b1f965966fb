// The analysis module's record and control surface. The record is one process-wide instance whose fields are each
// atomic: no operation needs two fields to agree, so no lock spans fields. The two text fields of the override are
// replaced whole under their own small lock. The status of the last setter belongs to the calling thread.
#include "trading/hub/analysis_state.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "trading/exchanges/exch_common.h"

namespace {

// The initial values of the settings repeat those stored by AI_InitDefaults; change both together.
// Every public routine that uses the record calls AI_EnsureInit first, so the defaults are in
// place before its own work.
struct INT_AI_Record {
    std::atomic<int32_t> initialised{0};
    std::atomic<int32_t> enabled{1};
    std::atomic<int32_t> state{0};
    std::atomic<int32_t> mode{0};
    std::atomic<double> capital{10000.0};
    std::atomic<double> reserve{0.0};
    std::atomic<double> minConfidence{0.6};
    std::atomic<int32_t> activeStrategy{1};
    std::atomic<int32_t> autoStrategy{1};
    std::atomic<int32_t> preset{1};
    std::atomic<int32_t> overridePresent{0};
    std::atomic<double> overrideRsi{0.0};
    std::atomic<double> overrideTrend{0.0};
    std::atomic<double> overrideVolatility{0.0};
    std::mutex textLock;  // guards overridePair and overrideStamp, each read or replaced whole
    std::string overridePair;
    std::string overrideStamp;
};

INT_AI_Record g_ai;
std::once_flag g_aiInitOnce;

// Result of the last operation that reported one on this thread; code 0 means success.
struct INT_AI_Status {
    int32_t code = 0;
    std::wstring text;
};
ThreadSlot<INT_AI_Status> g_aiStatus;

// One lock covers both assignments, so nobody holding the lock can see the pair of one override
// beside the stamp of another.
void INT_AI_SetOverrideTexts(const std::string& pair, const std::string& stamp) {
    std::lock_guard<std::mutex> guard(g_ai.textLock);
    g_ai.overridePair = pair;
    g_ai.overrideStamp = stamp;
}

// The flag falls first, so a lookup starting after that store stops at the flag and never reaches
// the emptied values.
void INT_AI_ClearOverride() {
    g_ai.overridePresent = 0;
    INT_AI_SetOverrideTexts("", "");
    g_ai.overrideRsi = 0.0;
    g_ai.overrideTrend = 0.0;
    g_ai.overrideVolatility = 0.0;
}

// Columns 1..11 of the preset table, then the column of every other id.
constexpr int32_t kPresetColumns = 12;
using IntRow = int32_t[kPresetColumns];
using RealRow = double[kPresetColumns];
// Preset id n reads index n - 1, so id 7 has RSI period 10 here and oversold level 25 in the next
// row. A new preset needs a value before the last one in every row, a larger kPresetColumns and
// new limits in INT_AI_Column, AI_SetIndicatorPreset and AI_PresetName. A row left short would
// compile, with zero in its last column.
constexpr IntRow kRsiPeriod = {14, 14, 14, 14, 14, 10, 10, 14, 21, 21, 14, 14};
constexpr IntRow kRsiOversold = {30, 30, 30, 30, 30, 20, 25, 30, 35, 30, 30, 30};
constexpr IntRow kRsiOverbought = {70, 70, 70, 70, 70, 80, 75, 70, 65, 70, 70, 70};
// In each column the deep levels lie 10 points beyond the ordinary ones, on both sides.
constexpr IntRow kRsiDeepOversold = {20, 20, 20, 20, 20, 10, 15, 20, 25, 20, 20, 20};
constexpr IntRow kRsiDeepOverbought = {80, 80, 80, 80, 80, 90, 85, 80, 75, 80, 80, 80};
constexpr IntRow kMacdFast = {12, 12, 12, 12, 12, 12, 5, 12, 8, 8, 12, 12};
constexpr IntRow kMacdSlow = {26, 26, 26, 26, 26, 26, 35, 26, 17, 21, 26, 26};
constexpr IntRow kMacdSignal = {9, 9, 9, 9, 9, 9, 5, 9, 9, 5, 9, 9};
// Fast and slow periods are read as a pair from the same column; in every column the fast one is
// the smaller.
constexpr IntRow kMaFast = {18, 9, 5, 5, 9, 9, 9, 9, 9, 20, 9, 9};
constexpr IntRow kMaSlow = {40, 21, 10, 35, 21, 21, 21, 21, 21, 50, 21, 21};
// Type 2 is an EMA. Preset 10 alone has type 1, which AI_PairMovingAverage treats as an SMA,
// together with periods 20 and 50.
constexpr IntRow kMaType = {2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2};
constexpr IntRow kAtrPeriod = {14, 14, 14, 14, 14, 14, 10, 14, 14, 21, 14, 14};
constexpr IntRow kBollingerPeriod = {20, 20, 20, 20, 20, 20, 20, 20, 20, 25, 10, 20};
constexpr RealRow kBollingerK = {2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.5, 2.0, 2.5, 2.0};
constexpr IntRow kStochPeriod = {14, 14, 14, 14, 14, 10, 14, 14, 21, 14, 14, 14};
constexpr IntRow kStochSmooth = {3, 3, 3, 3, 3, 3, 3, 3, 5, 3, 3, 3};
constexpr IntRow kStochOversold = {20, 20, 20, 20, 20, 10, 20, 20, 25, 20, 20, 20};
constexpr IntRow kStochOverbought = {80, 80, 80, 80, 80, 90, 80, 80, 75, 80, 80, 80};
constexpr RealRow kSignalBand = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.3, 0.5, 1.0, 0.5};
constexpr RealRow kAtrMultiplier = {2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.5, 2.0, 1.5, 2.0, 2.0, 2.0};

// Any id is accepted: 0, negative ids and ids above 11 land on the last column, so the table
// lookups cannot leave the row.
size_t INT_AI_Column(int32_t id) {
    return (id >= 1 && id <= 11) ? static_cast<size_t>(id - 1) : static_cast<size_t>(kPresetColumns - 1);
}

}  // namespace

// --- life cycle

void AI_InitDefaults() {
    // Writes the fields directly instead of through the public setters. Those call AI_EnsureInit,
    // and during the first run the initialised flag is still 0, so they would re-enter call_once
    // on the same once_flag from inside its own callback. A later direct call resets the whole
    // record again.
    g_ai.enabled = 1;
    g_ai.state = kAiStateIdle;
    g_ai.mode = 0;
    g_ai.capital = 10000.0;
    g_ai.reserve = 0.0;
    g_ai.minConfidence = 0.6;
    g_ai.activeStrategy = 1;
    g_ai.autoStrategy = 1;
    g_ai.preset = 1;
    INT_AI_ClearOverride();
    // Only the calling thread's status is reset; other threads keep theirs.
    INT_AI_Status& status = g_aiStatus.Get();
    status.code = 0;
    status.text.clear();
    // Stored last, because AI_EnsureInit skips all waiting once it reads 1; set earlier, it would
    // let other threads in before the defaults were complete.
    g_ai.initialised = 1;
}

// Runs the defaults once for the process; a thread arriving while another initialises waits for it.
void AI_EnsureInit() {
    // This first look keeps the common case to one atomic read. The second look, inside call_once,
    // covers a direct AI_InitDefaults that finished in between, whose later settings would
    // otherwise be overwritten.
    if (g_ai.initialised.load() == 0) {
        std::call_once(g_aiInitOnce, [] {
            if (g_ai.initialised.load() == 0) {
                AI_InitDefaults();
            }
        });
    }
}

void AI_SetStatus(const std::string& operation, const std::string& message, int32_t code) {
    INT_AI_Status& status = g_aiStatus.Get();
    status.code = code;
    // The message is used only for a nonzero code: a rejected mode reads "[AI:AI_SetMode] Error
    // (2): Invalid mode.", a success "[AI:AI_SetMode]: OK."
    const std::string text = code == 0 ? "[AI:" + operation + "]: OK."
                                       : "[AI:" + operation + "] Error (" + std::to_string(code) + "): " + message;
    status.text = plain::WideReplacing(text);
}

int32_t AI_GetLastErrorCode() {
    return g_aiStatus.Get().code;
}

std::wstring AI_GetLastStatusText() {
    return g_aiStatus.Get().text;
}

// --- setters and getters

void AI_SetEnabled(int32_t flag) {
    AI_EnsureInit();
    // Leaves the running state and the thread's status alone; AI_Start is what turns the flag into
    // a state.
    g_ai.enabled = flag != 0 ? 1 : 0;
}

int32_t AI_IsEnabled() {
    AI_EnsureInit();
    return g_ai.enabled;
}

void AI_SetMode(int32_t mode) {
    AI_EnsureInit();
    // A rejected mode leaves both the stored mode and the state as they were; only the status
    // tells the caller.
    if (!AI_IsValidMode(mode)) {
        AI_SetStatus("AI_SetMode", "Invalid mode.", 2);
        return;
    }
    g_ai.mode = mode;
    // A valid mode also moves the state, so mode 0 sets state 2, PAPER_TRADING, without a call to
    // AI_Start.
    g_ai.state = INT_AI_ModeState(mode);
    AI_SetStatus("AI_SetMode", "", 0);
}

int32_t AI_GetMode() {
    AI_EnsureInit();
    return g_ai.mode;
}

void AI_SetActiveStrategy(int32_t id) {
    AI_EnsureInit();
    if (!AI_IsValidStrategy(id)) {
        AI_SetStatus("AI_SetActiveStrategy", "Invalid strategy.", 2);
        return;
    }
    g_ai.activeStrategy = id;
    // Picking a strategy by hand switches the automatic choice off; AI_SetAutoStrategy turns it on
    // again.
    g_ai.autoStrategy = 0;
    AI_SetStatus("AI_SetActiveStrategy", "", 0);
}

int32_t AI_GetActiveStrategy() {
    AI_EnsureInit();
    return g_ai.activeStrategy;
}

void AI_SetAutoStrategy(int32_t flag) {
    AI_EnsureInit();
    g_ai.autoStrategy = flag != 0 ? 1 : 0;
}

int32_t AI_GetAutoStrategy() {
    AI_EnsureInit();
    return g_ai.autoStrategy;
}

void AI_SetIndicatorPreset(int32_t id) {
    AI_EnsureInit();
    // The stored preset thus stays within 1..11, although the parameter getters would also take
    // other ids.
    if (id <= 0 || id > 11) {
        AI_SetStatus("AI_SetIndicatorPreset", "Invalid preset id.", 2);
        return;
    }
    g_ai.preset = id;
    AI_SetStatus("AI_SetIndicatorPreset", "", 0);
}

int32_t AI_GetIndicatorPreset() {
    AI_EnsureInit();
    return g_ai.preset;
}

std::string AI_GetIndicatorPresetName() {
    return AI_PresetName(AI_GetIndicatorPreset());
}

void AI_SetCapital(double amount) {
    AI_EnsureInit();
    // A negative amount becomes 0 without an error status, as in AI_SetReserve.
    g_ai.capital = amount < 0 ? 0.0 : amount;
}

void AI_SetReserve(double amount) {
    AI_EnsureInit();
    g_ai.reserve = amount < 0 ? 0.0 : amount;
}

double AI_GetCapital() {
    AI_EnsureInit();
    return g_ai.capital;
}

double AI_GetReserve() {
    AI_EnsureInit();
    return g_ai.reserve;
}

// An empty stamp (after trimming blanks) takes the local date and time, MM-DD-YYYY hh:mm:ss.
void AI_SetMarketOverride(const std::string& pair,
                          double rsi,
                          double trend,
                          double volatility,
                          const std::string& stamp) {
    AI_EnsureInit();
    std::string when = plain::Trim(stamp);
    if (when.empty()) {
        // Date and time come from one clock reading; two readings around midnight could join the
        // old date to the new time.
        const SYSTEMTIME now = INT_EXCH_NowLocal();
        when = INT_EXCH_DateText(now) + " " + INT_EXCH_TimeText(now);
    }
    // The pair is stored in normal form because the lookup compares exactly: "btc-usdt" is kept as
    // "BTC/USDT".
    INT_AI_SetOverrideTexts(AI_NormalizePair(pair), when);
    // Values out of range are pulled to the limit, not rejected: RSI 120 becomes 100 and a trend
    // of -45 becomes -30.
    g_ai.overrideRsi = AI_Clamp(rsi, 0.0, 100.0);
    g_ai.overrideTrend = AI_Clamp(trend, -30.0, 30.0);
    g_ai.overrideVolatility = AI_Clamp(volatility, 0.0, 100.0);
    // Raised last, so when no override was present, a reader that sees the flag also finds the
    // pair and the numbers stored.
    g_ai.overridePresent = 1;
}

void AI_ClearMarketOverride() {
    AI_EnsureInit();
    INT_AI_ClearOverride();
}

int32_t AI_HasMarketOverride() {
    AI_EnsureInit();
    return g_ai.overridePresent;
}

// The pair must already have passed AI_NormalizePair. On false the three outputs are untouched, so
// the caller's own values survive.
bool INT_AI_OverrideFor(const std::string& normalizedPair, double& rsi, double& trend, double& volatility) {
    AI_EnsureInit();
    if (g_ai.overridePresent.load() == 0) {
        return false;
    }
    {
        // The lock is needed only for the string comparison; the numbers are atomics and are read
        // after its release.
        std::lock_guard<std::mutex> guard(g_ai.textLock);
        if (g_ai.overridePair != normalizedPair) {
            return false;
        }
    }
    rsi = g_ai.overrideRsi;
    trend = g_ai.overrideTrend;
    volatility = g_ai.overrideVolatility;
    return true;
}

void AI_Start(int32_t mode) {
    AI_EnsureInit();
    // An invalid mode, such as -1, is skipped without an error status and starts the module in the
    // mode already stored.
    if (AI_IsValidMode(mode)) {
        AI_SetMode(mode);
    }
    // AI_SetMode sets the mode's state without looking at the enabled flag, so the state is worked
    // out again here; a disabled module ends idle.
    g_ai.state = g_ai.enabled.load() != 0 ? INT_AI_ModeState(g_ai.mode) : kAiStateIdle;
}

void AI_Stop() {
    AI_EnsureInit();
    // Mode, strategy and the enabled flag are kept, so a later AI_Start can resume with them.
    g_ai.state = kAiStateIdle;
}

std::string AI_GetStateJson() {
    AI_EnsureInit();
    // The names come from fixed tables without quotes or backslashes, so they need no escaping.
    // After AI_SetMode(0) on the defaults the text is
    // {"state":"PAPER_TRADING","mode":"PAPER","enabled":1,"strategy":"RSI"}.
    return "{\"state\":\"" + AI_StateName(g_ai.state) + "\",\"mode\":\"" + AI_ModeName(g_ai.mode) +
           "\",\"enabled\":" + std::to_string(g_ai.enabled.load()) + ",\"strategy\":\"" +
           AI_StrategyName(g_ai.activeStrategy) + "\"}";
}

void INT_AI_SetState(int32_t state) {
    AI_EnsureInit();
    // The number is stored unchecked; AI_StateName shows one outside 0..4 as UNKNOWN.
    g_ai.state = state;
}

int32_t INT_AI_GetState() {
    AI_EnsureInit();
    return g_ai.state;
}

double INT_AI_MinConfidence() {
    AI_EnsureInit();
    return g_ai.minConfidence;
}

int32_t INT_AI_ModeState(int32_t mode) {
    // The results 2 and 3 are the positions of PAPER_TRADING and LIVE_TRADING in AI_StateName.
    // Mode 2 and any unknown mode share the analyzing state.
    switch (mode) {
        case 0:
            return 2;
        case 1:
            return 3;
        default:
            return kAiStateAnalyzing;
    }
}

// --- names and validity

std::string AI_StrategyName(int32_t id) {
    // The ids named here are exactly those AI_IsValidStrategy accepts, 1..8 and 99; extend both
    // together.
    switch (id) {
        case 1:
            return "RSI";
        case 2:
            return "MACD";
        case 3:
            return "BOLLINGER";
        case 4:
            return "MA_CROSSOVER";
        case 5:
            return "SUPPORT_RESIST";
        case 6:
            return "TREND_FOLLOW";
        case 7:
            return "MEAN_REVERSION";
        case 8:
            return "VOLATILITY";
        case 99:
            return "LLM_TRAINED";
        default:
            return "UNKNOWN";
    }
}

std::string AI_ModeName(int32_t mode) {
    static const char* const kNames[] = {"PAPER", "LIVE", "HYBRID"};
    // The validity test also guards the array index, so a new mode needs a name here and a wider
    // range in AI_IsValidMode.
    return AI_IsValidMode(mode) ? kNames[mode] : "UNKNOWN";
}

std::string AI_StateName(int32_t state) {
    static const char* const kNames[] = {"IDLE", "ANALYZING", "PAPER_TRADING", "LIVE_TRADING", "LEARNING"};
    return (state >= 0 && state <= 4) ? kNames[state] : "UNKNOWN";
}

std::string AI_PresetName(int32_t id) {
    static const char* const kNames[] = {"Wilder Classic", "Kaufman Adaptive", "Vornick", "Elliott Wave", "Bollinger",
                                         "Halbrook",       "Dunmere",          "Master",  "Crypto",       "Swing",
                                         "Volatile"};
    // "Default" pairs with the last table column, which serves the same ids.
    return (id >= 1 && id <= 11) ? kNames[id - 1] : "Default";
}

bool AI_IsValidStrategy(int32_t id) {
    return (id >= 1 && id <= 8) || id == 99;
}

bool AI_IsValidMode(int32_t mode) {
    return mode >= 0 && mode <= 2;
}

// --- preset parameters

int32_t AI_PresetRsiPeriod(int32_t id) {
    // This and the getters below use the id they are given, not the stored preset; pass
    // AI_GetIndicatorPreset() for the active one. They read constants only, so they need no
    // initialisation.
    return kRsiPeriod[INT_AI_Column(id)];
}
int32_t AI_PresetRsiOversold(int32_t id) {
    return kRsiOversold[INT_AI_Column(id)];
}
int32_t AI_PresetRsiOverbought(int32_t id) {
    return kRsiOverbought[INT_AI_Column(id)];
}
int32_t AI_PresetRsiDeepOversold(int32_t id) {
    return kRsiDeepOversold[INT_AI_Column(id)];
}
int32_t AI_PresetRsiDeepOverbought(int32_t id) {
    return kRsiDeepOverbought[INT_AI_Column(id)];
}
int32_t AI_PresetMacdFast(int32_t id) {
    return kMacdFast[INT_AI_Column(id)];
}
int32_t AI_PresetMacdSlow(int32_t id) {
    return kMacdSlow[INT_AI_Column(id)];
}
int32_t AI_PresetMacdSignal(int32_t id) {
    return kMacdSignal[INT_AI_Column(id)];
}
int32_t AI_PresetMaFast(int32_t id) {
    return kMaFast[INT_AI_Column(id)];
}
int32_t AI_PresetMaSlow(int32_t id) {
    return kMaSlow[INT_AI_Column(id)];
}
int32_t AI_PresetMaType(int32_t id) {
    return kMaType[INT_AI_Column(id)];
}
int32_t AI_PresetAtrPeriod(int32_t id) {
    return kAtrPeriod[INT_AI_Column(id)];
}
int32_t AI_PresetBollingerPeriod(int32_t id) {
    return kBollingerPeriod[INT_AI_Column(id)];
}
double AI_PresetBollingerK(int32_t id) {
    return kBollingerK[INT_AI_Column(id)];
}
int32_t AI_PresetStochPeriod(int32_t id) {
    return kStochPeriod[INT_AI_Column(id)];
}
int32_t AI_PresetStochSmooth(int32_t id) {
    return kStochSmooth[INT_AI_Column(id)];
}
int32_t AI_PresetStochOversold(int32_t id) {
    return kStochOversold[INT_AI_Column(id)];
}
int32_t AI_PresetStochOverbought(int32_t id) {
    return kStochOverbought[INT_AI_Column(id)];
}
double AI_PresetSignalBand(int32_t id) {
    return kSignalBand[INT_AI_Column(id)];
}
double AI_PresetAtrMultiplier(int32_t id) {
    return kAtrMultiplier[INT_AI_Column(id)];
}

// --- shared helpers

// Blanks (code 32) trimmed, ANSI upper case, empty -> "BTC/USDT", "-" and "\" -> "/", runs of "/" collapsed.
std::string AI_NormalizePair(const std::string& pair) {
    std::string out = plain::Trim(pair);
    if (!out.empty()) {
        // Converts in place, following the system's rules for ANSI letters.
        CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
    }
    if (out.empty()) {
        return "BTC/USDT";
    }
    // Separators are unified before the runs are collapsed, so "btc--usdt" passes through
    // "BTC//USDT" and ends as "BTC/USDT".
    for (char& c : out) {
        if (c == '-' || c == '\\') {
            c = '/';
        }
    }
    // Repeats until no double slash is left, since replacing pairs in a longer run can leave a new
    // pair behind.
    while (out.find("//") != std::string::npos) {
        out = plain::ReplaceAll(out, "//", "/");
    }
    return out;
}

std::string AI_PairKey(const std::string& pair) {
    return AI_NormalizePair(pair);
}

// Backslash, double quote, CR LF and lone CR or LF as "\n", TAB as one blank; other control characters unchanged.
std::string AI_JsonEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\r') {
            out += "\\n";
            // Skips the LF of a CR LF pair, which would otherwise add a second "\n". The length
            // test keeps a CR at the very end from reading past the text.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

double AI_Clamp(double x, double low, double high) {
    // The upper limit is applied last and wins if the limits are reversed. A NaN fails both tests
    // and is returned unchanged.
    if (x < low) {
        x = low;
    }
    if (x > high) {
        x = high;
    }
    return x;
}
