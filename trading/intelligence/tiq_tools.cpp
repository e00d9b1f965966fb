// Consensus trading tools: definitions and handlers. The settings store has no lock of its own: its handler runs
// under the server's request serialisation, and every operation is a complete load, change and save.
#include "trading/intelligence/tiq_tools.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "config/atomic_file.h"
#include "config/file_utils.h"
#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_cycle.h"
#include "trading/intelligence/tiq_multivote.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

// Answers three tool requests: one runs a trading cycle, one reports on recorded trades, one reads
// and changes a settings file. The cycle handler fills in missing arguments and passes the outcome
// on as a JSON text. The learning path loads a pair's trade file, reduces it to LearningStats and
// renders these as a text report or as JSON. The settings path keeps no state in memory: each read
// parses the file again, and each change loads it, alters one member and writes the whole document
// back. Two changes running at once could therefore overwrite one another, so calls must be
// serialised.
constexpr char kConsensusTool[] = "TradingIQ::Consensus";
constexpr char kSettingsTool[] = "TradingIQ::Settings";
constexpr char kLearningTool[] = "TradingIQ::Learning";
constexpr char kSource[] = "tradingiq_consensus";
constexpr size_t kTradesMaxBytes = 500000;
constexpr int32_t kMaxTrades = 10001;
constexpr int32_t kGradTrades = 20;
// Hundredths of a percent, so 5500 is 55.00%. LearningStats::winRate uses the same scale.
constexpr int32_t kGradWinRate = 5500;
// Hundredths, so 120 is a profit factor of 1.20.
constexpr int32_t kGradProfitFactor = 120;
constexpr char kCrLf[] = "\r\n";
constexpr size_t kMaxIgnoredNames = 64;  // argument names a "set" answer reports as ignored

int32_t INT_Completed(const std::string& utf8) {
    return MCP_IO_CompletedResponseW(plain::Wide(utf8));
}

// Halves round away from zero: 21.5 gives 22 and -21.5 gives -22. The rounded value has to fit in
// 32 bits.
int32_t INT_Round(double v) {
    return static_cast<int32_t>(std::lround(v));
}

std::string INT_Cut(const std::string& text, size_t chars) {
    return TIQ_Head(text, chars);
}

}  // namespace

// --- consensus

int32_t FM_TradingIQ_Consensus(int32_t request) {
    const std::string query = TIQC_GetArgText(request, "query");
    if (query.empty()) {
        return MCP_IO_FailedResponse(kConsensusTool, "MISSING_PARAM", "Required parameter 'query' is missing.");
    }
    // The pair comes from the argument, else from the query text, else from a fixed default, so
    // the cycle always gets a non-empty one.
    std::string pair = TIQC_GetArgText(request, "pair");
    pair = pair.empty() ? TIQMV_DetectKrakenPair(query) : pair;
    pair = pair.empty() ? "XXBTZUSD" : pair;
    std::string mode = plain::Lower(plain::Trim(TIQC_GetArgText(request, "mode")));
    mode = mode.empty() ? "paper" : mode;
    const int32_t execute = TIQC_GetArgBool(request, "execute", 0);
    int32_t minConfidence = TIQC_GetArgInt(request, "min_confidence", 70);
    // An explicit 0 counts as not given and becomes 70, so a client cannot switch the threshold
    // off with 0.
    minConfidence = minConfidence == 0 ? 70 : minConfidence;
    std::string exchange = TIQC_GetArgText(request, "exchange");
    exchange = exchange.empty() ? "Kraken" : exchange;
    const std::string model = TIQC_GetArgText(request, "model");

    std::string result;
    std::string error;
    // A failed cycle is still answered as a completed response whose body is the failure document.
    // The failed response further down is used only when that document comes out blank, so clients
    // have to look inside the body to tell success from failure.
    if (TIQC_RunTradingCycle(kSource, query, pair, mode, model, execute, minConfidence, exchange, result, error) == 0) {
        result = TIQC_BuildFailureResult(kSource, pair, mode, exchange, error, "Trading cycle failed.");
        if (!plain::Trim(result).empty()) {
            return INT_Completed(result);
        }
        return MCP_IO_FailedResponse(kConsensusTool, "EXECUTION_FAILED",
                                     error.empty() ? "Trading cycle failed." : error);
    }
    // A cycle that reports success but leaves no text is turned into a failure document, so the
    // client does not get a blank answer.
    if (plain::Trim(result).empty()) {
        result = TIQC_BuildFailureResult(kSource, pair, mode, exchange, "EMPTY_RESULT_JSON",
                                         "Trading cycle produced empty result JSON.");
    }
    return INT_Completed(result);
}

// --- learning

std::string TIQL_PairFileStem(const std::string& pair) {
    // "XRP/USD" becomes "XRP_USD", which keeps the slash from being taken as a folder separator in
    // the path.
    std::string stem = pair;
    for (char& c : stem) {
        c = c == '/' ? '_' : c;
    }
    return stem;
}

std::string TIQL_LearningFolder() {
    return TIQ_LearningFolder();
}

// Empty for a pair text that may not go into a file name (TIQ_IsPairText); reading that path finds no file.
std::string TIQL_TradesFilePath(const std::string& pair) {
    if (!TIQ_IsPairText(pair)) {
        return std::string();
    }
    return TIQL_LearningFolder() + TIQL_PairFileStem(pair) + "_trades.json";
}

// Every member is read as a JSON string; a member stored as a number or boolean reads as empty (0).
int32_t TIQL_LoadTrades(const std::string& pair, std::vector<LearningTrade>& trades) {
    trades.clear();
    std::string bytes;
    // No readable file and text that does not parse both give 0 with an empty list, so callers see
    // them as a pair without trades.
    if (!TIQ_ReadSmallFile(TIQL_TradesFilePath(pair), kTradesMaxBytes, bytes)) {
        return 0;
    }
    JsonDoc doc = TIQ_ParseDoc(bytes);
    if (!doc) {
        return 0;
    }
    const int32_t d = doc.get();
    // The root must be an array, read as "[0].tradeId", "[1].tradeId" and so on. The first element
    // with no tradeId ends the loop, so records behind such a gap are not loaded; the limit bounds
    // the loop at 10001 elements.
    for (int32_t i = 0; i < kMaxTrades; ++i) {
        const std::string at = "[" + std::to_string(i) + "].";
        LearningTrade t;
        t.tradeId = INT_Cut(TIQ_Str(d, at + "tradeId"), 31);
        if (t.tradeId.empty()) {
            break;
        }
        t.timestamp = INT_Cut(TIQ_Str(d, at + "timestamp"), 31);
        t.pair = INT_Cut(TIQ_Str(d, at + "pair"), 31);
        t.action = INT_Cut(TIQ_Str(d, at + "action"), 15);
        t.status = INT_Cut(TIQ_Str(d, at + "status"), 15);
        t.exitReason = INT_Cut(TIQ_Str(d, at + "exitReason"), 255);
        t.marketCondition = INT_Cut(TIQ_Str(d, at + "marketCondition"), 63);
        t.strategyType = INT_Cut(TIQ_Str(d, at + "strategyType"), 63);
        t.entryPrice = TIQ_LeadingNumber(TIQ_Str(d, at + "entryPrice"));
        t.exitPrice = TIQ_LeadingNumber(TIQ_Str(d, at + "exitPrice"));
        t.volume = TIQ_LeadingNumber(TIQ_Str(d, at + "volume"));
        t.confidence = TIQ_LeadingNumber(TIQ_Str(d, at + "confidence"));
        t.pnl = TIQ_LeadingNumber(TIQ_Str(d, at + "pnl"));
        t.pnlPercent = TIQ_LeadingNumber(TIQ_Str(d, at + "pnlPercent"));
        t.wasProfitable = INT_Round(TIQ_LeadingNumber(TIQ_Str(d, at + "wasProfitable")));
        trades.push_back(t);
    }
    return static_cast<int32_t>(trades.size());
}

// Aggregates closed trades only and returns their number, which can be smaller than the list.
// Trades must be in time order, because the drawdown follows the running sum. For profits 5, -3,
// 1, -4, with the positive ones flagged profitable: 2 wins of 4 give winRate 5000, 6 won against 7
// lost gives profitFactor 86, and the sum falls from a peak of 5 to -1, so maxDrawdown is 600.
int32_t TIQL_ComputeStats(const std::vector<LearningTrade>& trades, LearningStats& s) {
    s = LearningStats{};
    double winSum = 0;
    double lossSum = 0;
    double running = 0;
    double peak = 0;
    double drawdown = 0;
    for (const LearningTrade& t : trades) {
        if (plain::Trim(t.status) != "closed") {
            continue;
        }
        ++s.total;
        // The stored flag, not the sign of pnl, decides whether a trade counts as won; the loss
        // side adds absolute values so that lossSum stays a non-negative divisor.
        if (t.wasProfitable != 0) {
            ++s.winning;
            winSum += t.pnl;
        } else {
            ++s.losing;
            lossSum += std::fabs(t.pnl);
        }
        s.totalPnl += t.pnl;
        running += t.pnl;
        // The peak starts at 0, so losses before the first profit already count as drawdown: a
        // single trade of -3 gives 3.
        peak = running > peak ? running : peak;
        drawdown = peak - running > drawdown ? peak - running : drawdown;
    }
    s.winRate = s.total > 0 ? INT_Round(10000.0 * s.winning / s.total) : 0;
    if (lossSum > 0) {
        s.profitFactor = INT_Round(100.0 * winSum / lossSum);
    } else {
        // Without losses the ratio has no divisor, so 999, shown as 9.99, stands in when there are
        // winnings, and 0 when there are none.
        s.profitFactor = winSum > 0 ? 999 : 0;
    }
    s.averageWin = s.winning > 0 ? winSum / s.winning : 0;
    s.averageLoss = s.losing > 0 ? lossSum / s.losing : 0;
    s.maxDrawdown = INT_Round(100 * drawdown);
    // All four conditions must hold together. The report repeats them one by one, so a condition
    // added here also needs its own line there, or the report could say NO without giving a
    // reason.
    s.ready =
        s.total >= kGradTrades && s.winRate >= kGradWinRate && s.profitFactor >= kGradProfitFactor && s.totalPnl > 0
            ? 1
            : 0;
    // The parts are worth 20, 30, 30 and 20 points. The sample of four trades above gets 4 + 27 +
    // 22 + 0 = 53. Partial points are rounded, so a profitFactor of 119 already earns the full 30;
    // a score of 100 can thus come with ready still 0, and readiness must not be derived from the
    // score.
    s.score = (s.total >= kGradTrades ? 20 : s.total) +
              (s.winRate >= kGradWinRate ? 30 : INT_Round(30.0 * s.winRate / kGradWinRate)) +
              (s.profitFactor >= kGradProfitFactor ? 30 : INT_Round(30.0 * s.profitFactor / kGradProfitFactor)) +
              (s.totalPnl > 0 ? 20 : 0);
    return s.total;
}

// Ignores the load result on purpose of the layout: with no trades all figures are zero, the score
// is 0 and the answer is NO with every unmet requirement listed.
std::string TIQL_GraduationReport(const std::string& pair) {
    std::vector<LearningTrade> trades;
    TIQL_LoadTrades(pair, trades);
    LearningStats s;
    TIQL_ComputeStats(trades, s);
    std::string out;
    auto line = [&out](const std::string& text) { out += text + kCrLf; };
    line("[PAPER TRADING GRADUATION REPORT]");
    line("Pair: " + pair);
    line("Total Trades: " + std::to_string(s.total));
    // Win rate, profit factor and drawdown are stored as hundredths and divided back here: 5500
    // prints as 55.00%. The total profit is kept unscaled.
    line("Win Rate: " + TIQ_Fixed(s.winRate / 100.0, 2) + "%");
    line("Profit Factor: " + TIQ_Fixed(s.profitFactor / 100.0, 2));
    line("Total PnL: $" + TIQ_Fixed(s.totalPnl, 2));
    line("Max Drawdown: $" + TIQ_Fixed(s.maxDrawdown / 100.0, 2));
    line("Graduation Score: " + std::to_string(s.score) + "/100");
    line(std::string("Ready for Live: ") + (s.ready ? "YES" : "NO"));
    line("");
    if (s.ready) {
        line("\xE2\x9C\x93 Graduation requirements MET! You can switch to live trading.");
        line("  Recommendation: Start with 10% position size in live mode.");
        return out;
    }
    line("\xE2\x9C\x97 Graduation requirements NOT yet met:");
    // With 12 closed trades this asks for 8 more. The count follows kGradTrades, but the 55% and
    // 1.20 below are fixed text and have to be edited along with their constants.
    if (s.total < kGradTrades) {
        line("  - Need " + std::to_string(kGradTrades - s.total) + " more trades");
    }
    if (s.winRate < kGradWinRate) {
        line("  - Win rate below 55%");
    }
    if (s.profitFactor < kGradProfitFactor) {
        line("  - Profit factor below 1.20");
    }
    if (!(s.totalPnl > 0)) {
        line("  - Not yet profitable");
    }
    return out;
}

int32_t FM_TradingIQ_Learning(int32_t request) {
    const ToolArgs args(request);
    std::string pair = plain::Trim(args.String("pair"));
    pair = pair.empty() ? "XXBTZUSD" : pair;
    // Checked up front because the path builder returns an empty path for such a pair, which would
    // otherwise look like a valid pair with no trades.
    if (!TIQ_IsPairText(pair)) {
        return MCP_IO_FailedResponse(kLearningTool, "INVALID_PAIR",
                                     "pair may contain only letters, digits and \"/\", at most " +
                                         std::to_string(kTiqMaxPairChars) + " characters.");
    }
    std::string action = plain::Lower(plain::Trim(args.String("action")));
    action = action.empty() ? "report" : action;
    // The "model" argument is for model-backed analysis, which no action makes yet, so it is not applied: this
    // handler runs outside any IQ run, where setting it would change the default model of every task naming none.
    if (action == "report") {
        return INT_Completed(TIQL_GraduationReport(pair));
    }
    const ToolPayload payload;
    const int32_t d = payload.doc();
    if (action == "stats") {
        std::vector<LearningTrade> trades;
        TIQL_LoadTrades(pair, trades);
        LearningStats s;
        TIQL_ComputeStats(trades, s);
        // The ratios go out in readable units, 55.0 for a stored 5500 and 1.2 for 120, while the
        // score and the counts go out as they are.
        TIQ_SetStr(d, "pair", pair);
        TIQ_SetNum(d, "total_trades", s.total);
        TIQ_SetNum(d, "winning_trades", s.winning);
        TIQ_SetNum(d, "losing_trades", s.losing);
        TIQ_SetNum(d, "win_rate", s.winRate / 100.0);
        TIQ_SetNum(d, "profit_factor", s.profitFactor / 100.0);
        TIQ_SetNum(d, "total_pnl", s.totalPnl);
        TIQ_SetNum(d, "graduation_score", s.score);
        TIQ_SetNum(d, "ready_for_live", s.ready);
    } else if (action == "patterns") {
        TIQ_SetStr(d, "patterns", "Pattern learning from LLM analysis would go here.");
    } else {
        TIQ_SetStr(d, "error", "Unknown action: " + action);  // escaped: the action is the client's text
    }
    return payload.Respond();
}

// --- settings

std::string TradingSettings_DefaultText() {
    const char* const members[] = {
        "\"heuristic.enabled\": true",
        "\"heuristic.rsi_buy_threshold\": 38",
        "\"heuristic.rsi_sell_threshold\": 62",
        "\"heuristic.confidence_buy\": 61",
        "\"heuristic.confidence_sell\": 61",
        "\"heuristic.confidence_hold\": 55",
        "\"whitelist.enabled\": true",
        "\"whitelist.pairs\": \"XRP/USD,XRP/EUR,DOGE/USD,ADA/USD,ADA/EUR,TRX/USD,TRX/EUR\"",
        "\"whitelist.mcp_bypass\": true",
        "\"live.min_confidence\": 70",
        "\"live.max_notional_usd\": 2.0",
        "\"live.cash_pct_cap\": 0.05",
        "\"live.min_notional_usd\": 0.25",
        "\"promotion.gate_bypass\": false",
    };
    std::string out = std::string("{") + kCrLf;
    const size_t n = sizeof(members) / sizeof(members[0]);
    for (size_t i = 0; i < n; ++i) {
        // JSON allows no comma after the last member, so the separator depends on the position;
        // the count comes from the array itself, so members can be added without changing the
        // loop.
        out += std::string("  ") + members[i] + (i + 1 < n ? "," : "") + kCrLf;
    }
    return out + "}";
}

std::string TradingSettings_Path() {
    return TIQ_ProgramFolder() + "Settings\\trading_settings.json";
}

// Returns a document handle that the caller has to release; the callers here do so by wrapping it
// in JsonDoc. A blank or absent file and one that does not parse both give the built-in defaults,
// and a save that follows writes these out in full. A file that parses is used as it stands:
// members it lacks are not filled in from the defaults.
int32_t TradingSettings_Load() {
    std::string text;
    TIQ_ReadSmallFile(TradingSettings_Path(), static_cast<size_t>(64) * 1024 * 1024, text);
    if (plain::Trim(text).empty()) {
        text = TradingSettings_DefaultText();
    }
    int32_t doc = W_JSON_ParseStringUtf8(text);
    if (doc <= 0) {
        doc = W_JSON_ParseStringUtf8(TradingSettings_DefaultText());
    }
    return doc;
}

// 1 when the file holds the document afterwards; written through an atomic replacement so that a failed write
// never leaves a half file behind.
int32_t TradingSettings_Save(int32_t doc) {
    if (doc <= 0) {
        return 0;
    }
    UTL_MakeAllDirs(TIQ_ProgramFolder() + "Settings\\");
    // Trimming before adding one line end keeps repeated saves from piling up blank lines. The
    // document stays open and still belongs to the caller.
    const std::string text = plain::Trim(TIQ_DocText(doc)) + kCrLf;
    return UTL_AtomicWriteFileW(plain::Wide(TradingSettings_Path()), text) == 1 ? 1 : 0;
}

std::string TradingSettings_GetText(const std::string& key, const std::string& defaultValue) {
    JsonDoc doc(TradingSettings_Load());
    // Absent and blank values are treated alike: both give the caller's default, which is returned
    // untrimmed.
    const std::string v = doc && !key.empty() ? plain::Trim(TIQ_Str(doc.get(), key)) : std::string();
    return v.empty() ? defaultValue : v;
}

namespace {

// Loads, applies one setter (the JSON setters return 0 on success), saves. 1 when the value was stored and the
// file written.
template <typename Setter>
int32_t INT_SettingsChange(const std::string& key, Setter set) {
    JsonDoc doc(TradingSettings_Load());
    // A blank key is refused before anything is changed, so the file stays as it was.
    if (!doc || plain::Trim(key).empty()) {
        return 0;
    }
    // The callbacks passed in must return 1 for success, the reverse of the JSON setters they
    // wrap. On failure nothing is written.
    if (set(doc.get()) == 0) {
        return 0;
    }
    return TradingSettings_Save(doc.get());
}

void INT_SetStringArray(int32_t doc, const std::string& path, const std::vector<std::string>& items) {
    JsonDoc array(W_JSON_NewArrayFromStrings(items));
    // If the array cannot be built, an empty one is set instead, so the member is still an array
    // for the client.
    TIQ_SetRaw(doc, path, array ? TIQ_DocText(array.get()) : "[]");
}

// The names in the client's arguments that "set" does not read (everything but action, key and value), in key
// order and at most kMaxIgnoredNames of them, so that a setting passed under its own name is reported rather than
// silently dropped. A nested "arguments" object is one of the places the arguments are read from, not a setting.
std::vector<std::string> INT_UnreadSetArguments(int32_t request) {
    std::vector<std::string> unread;
    for (const std::string& container : {std::string("params.arguments"), ToolArgs::Path("arguments"),
                                         std::string("arguments"), std::string("arguments.arguments")}) {
        if (TIQ_Type(request, container) != 1) {
            continue;
        }
        const std::wstring path = plain::Wide(container);
        // The previous key serves as the cursor for the next one. The list is shared by all
        // containers, so the limit of 64 covers them together, and a name found in two of them is
        // reported once.
        for (std::wstring member = W_JSON_GetFirstKeyByPath(request, path);
             !member.empty() && unread.size() < kMaxIgnoredNames;
             member = W_JSON_GetNextKeyByPath(request, path, member)) {
            const std::string name = plain::Utf8(member);
            const bool read = name == "action" || name == "key" || name == "value" ||
                              (name == "arguments" && TIQ_Type(request, container + ".arguments") == 1);
            if (!read && std::find(unread.begin(), unread.end(), name) == unread.end()) {
                unread.push_back(name);
            }
        }
    }
    return unread;
}

}  // namespace

int32_t TradingSettings_SetText(const std::string& key, const std::string& text) {
    // Turns the JSON setter's 0 for success into the 1 that INT_SettingsChange expects.
    return INT_SettingsChange(key, [&](int32_t d) { return W_JSON_SetStringByPathUtf8(d, key, text) == 0 ? 1 : 0; });
}

int32_t TradingSettings_SetNumber(const std::string& key, double value) {
    return INT_SettingsChange(
        key, [&](int32_t d) { return W_JSON_ObjectSetNumberByPath(d, plain::Wide(key), value) == 0 ? 1 : 0; });
}

// Stores the word "true" or "false" through the text setter; every non-zero value counts as true.
int32_t TradingSettings_SetBool(const std::string& key, int32_t value) {
    return TradingSettings_SetText(key, value != 0 ? "true" : "false");
}

std::string TradingSettings_ListJson() {
    JsonDoc doc(TradingSettings_Load());
    if (!doc) {
        return "{}";
    }
    // The path member is added to a second document that is not saved, so settings_file appears in
    // the answer without entering the file.
    JsonDoc copy = TIQ_ParseDoc(TIQ_DocText(doc.get()));
    if (!copy) {
        return "{}";
    }
    TIQ_SetStr(copy.get(), "settings_file", TradingSettings_Path());
    return TIQ_DocText(copy.get());
}

std::string TradingSettings_ArgText(int32_t request, const std::string& name) {
    // The first place holding non-empty text wins. Trimming comes after that test, so a value of
    // blanks alone ends the search and returns empty text instead of trying the next place.
    for (const std::string& path : {ToolArgs::Path(name), ToolArgs::Path("arguments." + name), "arguments." + name,
                                    "arguments.arguments." + name, "params." + name, name}) {
        const std::string v = TIQ_Str(request, path);
        if (!v.empty()) {
            return plain::Trim(v);
        }
    }
    return std::string();
}

int32_t INT_Tool_TradingIQ_Settings(int32_t request) {
    const std::string action = plain::Lower(TradingSettings_ArgText(request, "action"));
    // Only the action is lower-cased; key and value keep the client's spelling.
    const std::string key = TradingSettings_ArgText(request, "key");
    const std::string value = TradingSettings_ArgText(request, "value");
    if (action == "get") {
        const ToolPayload payload;
        TIQ_SetStr(payload.doc(), "key", key);
        TIQ_SetStr(payload.doc(), "value", TradingSettings_GetText(key, ""));
        return payload.Respond();
    }
    if (action == "set") {
        // Sorts the value by its text: "TRUE" is stored as the word true, "2.5" and "1e3" as
        // numbers, "70" and "XRP/EUR" as text. The whole value has to match the pattern, because
        // the number reader takes a leading number: "2.5x" therefore stays text instead of being
        // cut to 2.5. The pattern is compiled once, on the first "set".
        static const std::regex kDecimal(R"([+-]?[0-9]+(\.[0-9]*)?([eE][+-]?[0-9]+)?|[+-]?\.[0-9]+([eE][+-]?[0-9]+)?)");
        const std::string lower = plain::Lower(value);
        int32_t stored = 0;
        if (lower == "true" || lower == "false") {
            stored = TradingSettings_SetBool(key, lower == "true" ? 1 : 0);
        } else if (std::regex_match(value, kDecimal) && value.find_first_of(".eE") != std::string::npos) {
            stored = TradingSettings_SetNumber(key, TIQ_LeadingNumber(value));
        } else {
            stored = TradingSettings_SetText(key, value);
        }
        // A blank key ends here too, since INT_SettingsChange returns 0 for it.
        if (stored == 0) {
            return MCP_IO_FailedResponse(kSettingsTool, "SAVE_FAILED", "Failed to save setting.");
        }
        const ToolPayload payload;
        TIQ_SetStr(payload.doc(), "status", "ok");
        TIQ_SetStr(payload.doc(), "key", key);
        // Echoes the value as sent, so "TRUE" comes back although the stored word is "true".
        TIQ_SetStr(payload.doc(), "value", value);
        INT_SetStringArray(payload.doc(), "applied", {key});
        INT_SetStringArray(payload.doc(), "ignored", INT_UnreadSetArguments(request));
        return payload.Respond();
    }
    if (action == "list") {
        return INT_Completed(TradingSettings_ListJson());
    }
    return MCP_IO_FailedResponse(kSettingsTool, "INVALID_ACTION", "Use get|set|list.");
}
