// Paper-trade evidence: the ledger is read once, walked from its newest line back until the sample holds lookback
// trades, and the equity column of the sampled trades is the series every figure is computed from. Blocked, ignored
// and hold lines are counted but never enter the series. The indicator snapshot comes from the analysis module's
// synthetic market for the traded pair (the console's current pair when the ledger names none).
#include "trading/hub/learning/learning_evidence.h"

#include <algorithm>
#include <vector>

#include "core/plain_text.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/hub/analysis_indicators.h"
#include "trading/hub/analysis_market.h"
#include "trading/hub/analysis_signals.h"
#include "trading/hub/analysis_state.h"
#include "trading/hub/analysis_strategy.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/intelligence/ti_text.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Turns the paper ledger into the figures and text that the learning prompts quote.
// KT_Learning_CollectEvidence has SampleLedger pick the trades, ComputeFigures work on their
// equities, and then joins the results with indicator values for one pair. The sample is held
// newest first throughout, so the figures step through it backwards to follow time. The two texts
// differ in use: metrics_text is one line of totals, sample_lines a snapshot followed by single
// trades.
constexpr char kCrLf[] = "\r\n";
// Reported when the sample has gains but no loss to divide by.
constexpr double kProfitFactorNoLosses = 9.99;

// Ledger columns (1-based) that the evidence reads.
constexpr int32_t kColTs = 1;
constexpr int32_t kColAction = 2;
constexpr int32_t kColPair = 3;
constexpr int32_t kColNotional = 6;
constexpr int32_t kColEquity = 10;
constexpr int32_t kColNote = 13;

// Case-sensitive, so callers lower the text first. It matches anywhere in the text, not whole
// words.
bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

struct Sample {
    std::vector<double> equities;  // index 0 is the newest sampled trade
    // Holds at most kLearningSampleLinesMax trades, newest first, while equities goes on up to the
    // lookback.
    std::vector<std::string> lines;
    std::string pair;  // the newest trade's pair, else the newest line's
    // Cover only the lines walked before the sample was full; older ledger lines are not counted.
    int32_t buys = 0, sells = 0, holds = 0, blocked = 0;
};

// The ledger's lines, newest last; CR LF and lone CR count as line ends.
std::vector<std::string> LedgerLines() {
    std::string text = KT_Learning_ReadTextFile(INT_KT_PaperLedgerPath());
    // CR LF must be replaced first; otherwise its CR would become a second line end and add empty
    // lines.
    text = plain::ReplaceAll(plain::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        // Without a further line end, min turns npos into the text size, so an unfinished last
        // line is still taken. For "a\nb" the second pass has from 2 and end 3, which yields "b",
        // and from 4 then ends the loop.
        const size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// Whether a ledger line is a trade, counting its hold and blocked marks on the way.
bool IsTrade(const std::string& action, const std::string& note, Sample& s) {
    // Expects action and note in lower case. The later tests can only take the trade mark away,
    // and one line can raise both holds and blocked.
    bool trade = Has(action, "buy") || Has(action, "sell") || Has(action, "long") || Has(action, "short") ||
                 Has(action, "close");
    if (Has(action, "hold") || Has(action, "flat")) {
        ++s.holds;
        trade = false;
    }
    if (Has(note, "blocked") || Has(note, "ignored")) {
        ++s.blocked;
        trade = false;
    }
    // A note with "hold" keeps the line out of the series without adding to holds.
    return trade && !Has(note, "hold");
}

std::string SampleLine(const std::string& line, const std::string& action, const std::string& pair, double equity) {
    return KT_Learning_CsvField(line, kColTs) + " | " + plain::Upper(action) + " | " + pair + " | notional $" +
           TIQ_Fixed(INT_TI_LeadingNumber(KT_Learning_CsvField(line, kColNotional)), 2) + " | equity $" +
           TIQ_Fixed(equity, 2) + " | " + KT_Learning_CsvField(line, kColNote);
}

void TakeLine(const std::string& line, Sample& s) {
    const std::string action = plain::Lower(KT_Learning_CsvField(line, kColAction));
    const std::string pair = KT_Learning_CsvField(line, kColPair);
    // The newest line names the pair for now; the first real trade replaces it below.
    if (s.pair.empty()) {
        s.pair = pair;
    }
    if (!IsTrade(action, plain::Lower(KT_Learning_CsvField(line, kColNote)), s)) {
        return;
    }
    const double equity = INT_TI_LeadingNumber(KT_Learning_CsvField(line, kColEquity));
    if (s.equities.empty()) {
        s.pair = pair;
    }
    s.equities.push_back(equity);
    // Buy or long counts as a buy and every other trade, a plain close included, as a sell, so
    // buys plus sells equals the sample size.
    ++(Has(action, "buy") || Has(action, "long") ? s.buys : s.sells);
    if (s.equities.size() <= static_cast<size_t>(kLearningSampleLinesMax)) {
        s.lines.push_back(SampleLine(line, action, pair, equity));
    }
}

Sample SampleLedger(int32_t lookback) {
    Sample s;
    const std::vector<std::string> lines = LedgerLines();
    // Walks from the newest line back and stops at the lookback. The cast needs a lookback that is
    // not negative, which KT_Learning_CollectEvidence ensures by raising it to at least 1.
    for (auto it = lines.rbegin(); it != lines.rend() && s.equities.size() < static_cast<size_t>(lookback); ++it) {
        const std::string line = plain::Trim(*it);
        // Skips blank lines and the column header, which starts with "ts,".
        if (line.empty() || plain::Lower(line.substr(0, 3)) == "ts,") {
            continue;
        }
        TakeLine(line, s);
    }
    return s;
}

// The figures of the equity steps from the oldest sampled trade to the newest; left at 0 below two trades.
void ComputeFigures(const std::vector<double>& equities, KT_LearningEvidence& e) {
    if (!equities.empty()) {
        e.equity_delta_usd = equities.front() - equities.back();
    }
    if (equities.size() < 2) {
        return;
    }
    const size_t steps = equities.size() - 1;
    double sum = 0, gain = 0, loss = 0, peak = equities.back();
    int32_t wins = 0, losses = 0;
    // Starts at the step after the oldest trade and runs down to index 0, the newest. Testing
    // before the decrement keeps the unsigned index from wrapping inside the body.
    for (size_t i = steps; i-- > 0;) {
        const double step = equities[i] - equities[i + 1];
        sum += step;
        // A step of zero is neither win nor loss but still counts in steps, so it lowers the win
        // rate and the expectancy.
        if (step > 0) {
            ++wins;
            gain += step;
        } else if (step < 0) {
            ++losses;
            loss -= step;
        }
        peak = std::max(peak, equities[i]);
        // Equity that never rose above zero has no meaningful percentage and would divide by zero
        // at a peak of 0.
        if (peak > 0) {
            e.drawdown_pct = std::max(e.drawdown_pct, 100 * (peak - equities[i]) / peak);
        }
    }
    e.expectancy_usd = sum / static_cast<double>(steps);
    e.win_rate_pct = 100.0 * wins / static_cast<double>(steps);
    e.avg_win_usd = wins > 0 ? gain / wins : 0;
    e.avg_loss_usd = losses > 0 ? loss / losses : 0;
    e.profit_factor = loss > 0 ? gain / loss : (gain > 0 ? kProfitFactorNoLosses : 0);
}

std::string SignalWord(int32_t signal) {
    return signal == 1 ? "buy" : (signal == 2 ? "sell" : "hold");
}

// One indicator item of the snapshot and the metrics text ("rsi14" and its value text).
struct Item {
    const char* name;
    std::string value;
    // False keeps the item in the snapshot but out of the shorter metrics text.
    bool inMetrics;
};

std::vector<Item> Indicators(const std::string& pair) {
    double macd = 0, signalLine = 0, histogram = 0;
    AI_PairMacd(pair, 12, 26, 9, macd, signalLine, histogram);
    double upper = 0, middle = 0, lower = 0, width = 0, percentB = 0;
    AI_PairBollinger(pair, 20, 2.0, upper, middle, lower, width, percentB);
    const double atr = AI_PairAtr(pair, 14);
    const double price = AI_GetPrice(pair);
    // ATR as a percentage of price: 250 at a price of 50000 gives 0.50. Without a positive price
    // it is 0.
    const double atrPct = price > 0 ? 100 * atr / price : 0;
    return {
        {"rsi14", TIQ_Fixed(AI_PairRsi(pair, 14), 1), true},
        {"macd_h", TIQ_Fixed(histogram, 5), true},
        {"bb_pos", TIQ_Fixed(percentB, 2), true},
        {"bb_w", TIQ_Fixed(100 * width, 2) + "%", false},
        {"atr14", TIQ_Fixed(atr, 2), false},
        {"atr%", TIQ_Fixed(atrPct, 2), true},
        {"adx14", TIQ_Fixed(AI_GetAdx(pair, 14), 1), true},
        {"cci20", TIQ_Fixed(AI_GetCci(pair, 20), 1), true},
        {"roc12", TIQ_Fixed(AI_GetRoc(pair, 12), 2), true},
        {"wr14", TIQ_Fixed(AI_GetPercentR(pair, 14), 1), true},
        {"stoch", TIQ_Fixed(AI_GetStochK(pair, 14, 3), 1) + "/" + TIQ_Fixed(AI_GetStochD(pair, 14, 3), 1), true},
        {"vwap_gap%", TIQ_Fixed(AI_GetVwapGapPercent(pair), 2), true},
        {"obv_sig", SignalWord(AI_ObvSignal(pair, 20)), true},
        {"ma9x21", SignalWord(AI_MaCrossSignal(pair, 9, 21, 2)), true},
        {"core_strat", plain::Lower(AI_StrategyName(AI_RegimeStrategy(pair))), true},
    };
}

// Every item begins with a comma, so the result can be appended straight after the pair name.
std::string ItemsText(const std::vector<Item>& items, bool metricsOnly) {
    std::string text;
    for (const Item& item : items) {
        if (item.inMetrics || !metricsOnly) {
            text += std::string(", ") + item.name + "=" + item.value;
        }
    }
    return text;
}

std::string MetricsText(int32_t lookback, const Sample& s, const KT_LearningEvidence& e) {
    PaperWalletState wallet;
    INT_KT_PaperLoadState(wallet);  // a wallet that cannot be read shows its start values
    return "Sample trades=" + std::to_string(s.equities.size()) + "/" + std::to_string(lookback) +
           ", buys=" + std::to_string(s.buys) + ", sells=" + std::to_string(s.sells) +
           ", holds=" + std::to_string(s.holds) + ", blocked=" + std::to_string(s.blocked) +
           ", equity delta(sample)=$" + TIQ_Fixed(e.equity_delta_usd, 2) +
           ", win rate=" + TIQ_Fixed(e.win_rate_pct, 1) + "%, expectancy=$" + TIQ_Fixed(e.expectancy_usd, 2) +
           ", profit factor=" + TIQ_Fixed(e.profit_factor, 2) + ", avg win=$" + TIQ_Fixed(e.avg_win_usd, 2) +
           ", avg loss=$" + TIQ_Fixed(e.avg_loss_usd, 2) + ", drawdown=" + TIQ_Fixed(e.drawdown_pct, 2) +
           "%, state equity=$" + TIQ_Fixed(wallet.equity, 2) + ", realized=$" + TIQ_Fixed(wallet.realized_pnl, 2) +
           ", open qty=" + TIQ_Fixed(wallet.asset_qty, 8);
}

}  // namespace

int32_t KT_Learning_CollectEvidence(int32_t lookback, KT_LearningEvidence& evidence) {
    // Clears figures from an earlier call, which ComputeFigures would otherwise build on.
    evidence = KT_LearningEvidence();
    lookback = std::max(lookback, 1);
    const Sample s = SampleLedger(lookback);
    ComputeFigures(s.equities, evidence);

    const std::string pair = AI_NormalizePair(plain::Trim(s.pair).empty() ? INT_KT_CurrentPair() : s.pair);
    const std::vector<Item> items = Indicators(pair);
    const std::string snapshot = "Indicator snapshot: pair=" + pair + ItemsText(items, false);
    // Must follow ComputeFigures, whose results MetricsText prints.
    evidence.metrics_text = MetricsText(lookback, s, evidence) + ", ind_pair=" + pair + ItemsText(items, true);
    evidence.sample_lines = snapshot;
    for (const std::string& line : s.lines) {
        evidence.sample_lines += kCrLf + line;
    }
    // Counts trades, not ledger lines. At 0 the texts are still filled in, but
    // KT_Learning_RunCycle ends there.
    return static_cast<int32_t>(s.equities.size());
}
