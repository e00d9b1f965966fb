// Indicator bridge: the live price from the exchange's ticker and ten indicator readers over the pair's candles,
// gathered into an IndicatorSnapshot, plus the persona data blocks rendered from it. All state is in locals and the
// caller's record; the only shared resources are the exchange client's cache and budget.
#include "trading/intelligence/tiq_bridge.h"

#include <atomic>
#include <cstring>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/intelligence/candles.h"
#include "trading/intelligence/indicators.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Gathers price and indicators of one pair and timeframe into a snapshot and renders it as text
// blocks. TIQIB_GetIndicatorSnapshot asks the installed source, or else TIQIB_BuildSnapshot, which
// reads the live price, then the indicators, and finally lets TIQIB_ApplyDerivedFields compute
// percentages and words from them. A build that returns 0 may leave the snapshot partly filled, so
// the result has to be checked before a block is rendered. The block functions only read the
// snapshot, and the source pointer is the one changeable value that outlives a call.
const char* const kTimeframes[] = {"1m", "5m", "15m", "30m", "1h", "4h", "1d", "1w", "2w"};
// Length handed to TIQ_Head for the piece of a ticker answer quoted in warnings.
constexpr size_t kRawHead = 220;
constexpr char kCrLf[] = "\r\n";
// Null means that snapshots are built from the exchange's data.
std::atomic<TiqSnapshotFn> g_snapshotSource{nullptr};

std::string INT_Line(const std::string& text) {
    return text + kCrLf;
}

}  // namespace

std::string TIQIB_NormalizeTimeframe(const std::string& timeframe) {
    const std::string t = plain::Lower(plain::Trim(timeframe));
    for (const char* word : kTimeframes) {
        if (t == word) {
            return t;
        }
    }
    // The empty text marks an unknown timeframe, which TIQIB_BuildSnapshot refuses. " 4H " is
    // accepted as "4h".
    return std::string();
}

void TIQIB_SetWord(char (&field)[16], const std::string& word) {
    // Clearing all 16 bytes and copying at most 15 keeps a terminating zero in place; a longer
    // word is cut.
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, word.data(), word.size() < 15 ? word.size() : 15);
}

// 1 when a positive current price was read; both outputs are 0 first, and the opening price stays 0 when the
// ticker gives none. Each failure logs one warning.
int32_t TIQIB_LoadLivePriceContext(const std::string& pair, double& price, double& openingPrice) {
    price = 0;
    openingPrice = 0;
    const std::string answer = HTP_WideToUtf8(KRAKEN_Ticker(pair));
    if (answer.empty()) {
        MCP_Log(kLogWarn, "TIQIB_LoadLivePriceContext: empty ticker response for " + pair);
        return 0;
    }
    const std::string head = TIQ_Head(answer, kRawHead);
    JsonDoc doc = TIQ_ParseDoc(answer);
    if (!doc) {
        MCP_Log(kLogWarn, "TIQIB_LoadLivePriceContext: parse failed for " + pair + ", raw_head=" + head);
        return 0;
    }
    // The exchange may file the result under its own name for the pair, so the key is looked up in
    // the answer and not assumed to equal the request.
    const std::string key = TAI_OhlcResultKey(doc.get(), plain::Upper(pair));
    if (key.empty()) {
        MCP_Log(kLogWarn, "TIQIB_LoadLivePriceContext: no result key for " + pair + ", raw_head=" + head);
        return 0;
    }
    const std::string base = "result." + key;
    // The last trade price is preferred, and the ask price is used only when there is none.
    std::string text = TIQ_Str(doc.get(), base + ".c[0]");
    if (text.empty()) {
        text = TIQ_Str(doc.get(), base + ".a[0]");
    }
    if (text.empty()) {
        MCP_Log(kLogWarn, "TIQIB_LoadLivePriceContext: missing c/a price for pair=" + pair + ", key=" + key +
                              ", raw_head=" + head);
        return 0;
    }
    price = TIQ_LeadingNumber(text);
    // Written as a negation so that a NaN would be refused too. The output may hold the refused
    // value by then, so callers must go by the return value.
    if (!(price > 0)) {
        MCP_Log(kLogWarn, "TIQIB_LoadLivePriceContext: non-positive current price for pair=" + pair + ", key=" + key +
                              ", value=" + text);
        return 0;
    }
    // The opening price is accepted as a plain value or as the first element of an array. Its
    // absence is no failure; the change fields then stay 0.
    std::string open = TIQ_Str(doc.get(), base + ".o");
    if (open.empty()) {
        open = TIQ_Str(doc.get(), base + ".o[0]");
    }
    if (!open.empty()) {
        openingPrice = TIQ_LeadingNumber(open);
    }
    return 1;
}

void TIQIB_SetSnapshotSource(TiqSnapshotFn fn) {
    g_snapshotSource.store(fn);
}

int32_t TIQIB_GetIndicatorSnapshot(const std::string& pair, const std::string& timeframe, IndicatorSnapshot& snap) {
    const TiqSnapshotFn seam = g_snapshotSource.load();
    if (seam != nullptr) {
        // The source gets a zeroed record, just as a regular build starts from one.
        snap = IndicatorSnapshot{};
        return seam(pair, timeframe, snap);
    }
    return TIQIB_BuildSnapshot(pair, timeframe, snap);
}

int32_t TIQIB_GetDailySnapshot(const std::string& pair, IndicatorSnapshot& snap) {
    return TIQIB_GetIndicatorSnapshot(pair, "1d", snap);
}

// Required readers: price, RSI, MACD and ATR; every other reader leaves its fields at 0 when it fails.
int32_t TIQIB_BuildSnapshot(const std::string& pairText, const std::string& timeframeText, IndicatorSnapshot& snap) {
    snap = IndicatorSnapshot{};
    const std::string pair = TAI_KrakenPairCode(pairText);
    const std::string tf = TIQIB_NormalizeTimeframe(timeframeText);
    std::string step = "normalize_pair";
    // Captures step by reference, so the log names the step current at the moment of failure. Each
    // required reader therefore needs its step set beforehand.
    auto fail = [&]() {
        MCP_Log(kLogError, "TradingIQ indicator bridge failed for " + pair + " @ " + tf + " step=" + step);
        return 0;
    };
    if (plain::Trim(pair).empty() || tf.empty()) {
        return fail();
    }
    step = "price_context";
    double price = 0;
    double opening = 0;
    if (TIQIB_LoadLivePriceContext(pair, price, opening) == 0) {
        return fail();
    }
    snap.price = price;
    step = "rsi14";
    std::string word;
    if (TAI_Rsi(pair, tf, 14, snap.rsi14, word) == 0) {
        return fail();
    }
    TIQIB_SetWord(snap.rsi_zone, plain::Upper(plain::Trim(word)));
    step = "macd";
    if (TAI_Macd(pair, tf, 12, 26, 9, snap.macd, snap.macd_signal, snap.macd_histogram, word) == 0) {
        return fail();
    }
    double upper = 0, middle = 0, lower = 0, close = 0, percentB = 0;
    // The bands go into locals and are copied only on success, so a failed read leaves the
    // snapshot's fields at 0.
    if (TAI_Bollinger(pair, tf, 20, 2.0, upper, middle, lower, close, percentB, word) != 0) {
        snap.bb_upper = upper;
        snap.sma20 = middle;
        snap.bb_lower = lower;
    }
    // The middle Bollinger band is the simple moving average of its period, so the same reader
    // supplies the 50 and 200 averages and its other outputs are ignored.
    if (TAI_Bollinger(pair, tf, 50, 2.0, upper, middle, lower, close, percentB, word) != 0) {
        snap.sma50 = middle;
    }
    if (TAI_Bollinger(pair, tf, 200, 2.0, upper, middle, lower, close, percentB, word) != 0) {
        snap.sma200 = middle;
    }
    step = "atr14";
    if (TAI_Atr(pair, tf, 14, snap.atr14, word) == 0) {
        return fail();
    }
    double plusDi = 0, minusDi = 0, band1 = 0, band2 = 0;
    // This reader writes straight into the snapshot, so a failure has to reset the field; the VWAP
    // below follows the same rule.
    if (TAI_Adx(pair, tf, 14, snap.adx14, plusDi, minusDi, word) == 0) {
        snap.adx14 = 0;
    }
    if (TAI_Vwap(pair, tf, snap.vwap, band1, band2, close, word) == 0) {
        snap.vwap = 0;
    }
    TAI_Pivots pivots;
    double resistance = 0;
    double support = 0;
    if (TAI_PivotPoints(pair, tf, pivots, word) != 0) {
        resistance = pivots.r1;
        support = pivots.s1;
    }
    std::string structure;
    std::string trend;
    double swingHigh = 0, swingLow = 0;
    // Without market structure the sign of the MACD histogram gives the trend. The cleared
    // structure word then leaves only "trending" or "mixed" as the regime.
    if (TAI_MarketStructure(pair, tf, 20, structure, trend, swingHigh, swingLow) == 0) {
        structure.clear();
        trend = snap.macd_histogram > 0 ? "UP" : (snap.macd_histogram < 0 ? "DOWN" : "SIDEWAYS");
    }
    // Has to follow all readers, because it works from the price, averages, bands, ATR and ADX
    // already stored.
    TIQIB_ApplyDerivedFields(snap, opening, resistance, support, trend, structure);
    snap.price = price;
    return 1;
}

void TIQIB_ApplyDerivedFields(IndicatorSnapshot& snap,
                              double openingPrice,
                              double resistance,
                              double support,
                              const std::string& trendWord,
                              const std::string& structureWord) {
    // Without an opening price the change stays 0. Price 110 against an opening of 100 gives a
    // change of 10 and 10 percent.
    if (openingPrice > 0 && snap.price > 0) {
        snap.change = snap.price - openingPrice;
        snap.change_pct = 100 * snap.change / openingPrice;
    }
    // An average of 0 means that its reader failed, so the guard avoids both a division by zero
    // and a false distance. With an average of 100, price 105 and bands at 110 and 90, the
    // distance is 5 and the width 20 percent.
    if (snap.sma20 > 0) {
        snap.dist_sma20_pct = 100 * (snap.price - snap.sma20) / snap.sma20;
        snap.bb_width_pct = 100 * (snap.bb_upper - snap.bb_lower) / snap.sma20;
    }
    if (snap.sma50 > 0) {
        snap.dist_sma50_pct = 100 * (snap.price - snap.sma50) / snap.sma50;
    }
    if (snap.sma200 > 0) {
        snap.dist_sma200_pct = 100 * (snap.price - snap.sma200) / snap.sma200;
    }
    snap.support = support;
    snap.resistance = resistance;
    TIQIB_SetWord(snap.trend, plain::Upper(plain::Trim(trendWord)));
    const double atrPct = snap.price > 0 ? 100 * snap.atr14 / snap.price : 0;
    // An ATR of 1.5 at price 100 is 1.5 percent and "normal"; exactly 3 is already "elevated" and
    // exactly 1 still "compressed".
    TIQIB_SetWord(snap.volatility, atrPct >= 3.0 ? "elevated" : (atrPct > 1.0 ? "normal" : "compressed"));
    // ADX is asked first, so a strong trend outranks a range structure. A failed ADX reader left 0
    // and falls through to the structure word.
    if (snap.adx14 >= 25) {
        TIQIB_SetWord(snap.regime, "trending");
    } else if (TIQ_Contains(plain::Upper(structureWord), "RANGE")) {
        TIQIB_SetWord(snap.regime, "range");
    } else {
        TIQIB_SetWord(snap.regime, "mixed");
    }
}

// --- persona data blocks

std::string TIQIB_PersonaDataBlock(const std::string& persona, const IndicatorSnapshot& snap) {
    const std::string p = plain::Upper(plain::Trim(persona));
    if (p == "RISK" || p == "RISK MANAGER") {
        return TIQIB_RiskBlock(snap);
    }
    if (p == "MACRO" || p == "MACRO STRATEGIST") {
        return TIQIB_MarketContextBlock(snap);
    }
    if (p == "QUANT" || p == "QUANT ANALYST") {
        return TIQIB_QuantBlock(snap);
    }
    if (p == "CONTRARIAN" || p == "CONTRARIAN TRADER") {
        return TIQIB_ContrarianBlock(snap);
    }
    // Any other persona, the empty text included, gets the technical block.
    return TIQIB_TechnicalBlock(snap);
}

std::string TIQIB_TechnicalBlock(const IndicatorSnapshot& s) {
    // Lines end in CR LF, and the extra break after the end tag leaves a blank line that separates
    // this block from what follows. The other blocks are built the same way.
    return INT_Line("[TECHNICAL DATA]") + INT_Line("Price: $" + TIQ_Fixed(s.price, 2)) +
           INT_Line("RSI: " + TIQ_Fixed(s.rsi14, 1)) + INT_Line("MACD: " + TIQ_Fixed(s.macd, 2)) +
           INT_Line("Support: $" + TIQ_Fixed(s.support, 2)) + INT_Line("Resistance: $" + TIQ_Fixed(s.resistance, 2)) +
           INT_Line("[END TECHNICAL]") + kCrLf;
}

std::string TIQIB_RiskBlock(const IndicatorSnapshot& s) {
    // The stop distance is twice the ATR: an ATR of 1.50 shows as $3.00.
    return INT_Line("[RISK DATA]") + INT_Line("Price: $" + TIQ_Fixed(s.price, 2)) +
           INT_Line("ATR: $" + TIQ_Fixed(s.atr14, 2)) + INT_Line(std::string("Volatility: ") + s.volatility) +
           INT_Line("Stop distance: $" + TIQ_Fixed(2 * s.atr14, 2)) + INT_Line("[END RISK]") + kCrLf;
}

std::string TIQIB_MarketContextBlock(const IndicatorSnapshot& s) {
    // Trend and regime are the words stored by TIQIB_ApplyDerivedFields, so they are blank in a
    // snapshot that never went through it or an equivalent source.
    return INT_Line("[MARKET CONTEXT]") + INT_Line("Price: $" + TIQ_Fixed(s.price, 2)) +
           INT_Line(std::string("Trend: ") + s.trend) + INT_Line(std::string("Regime: ") + s.regime) +
           INT_Line("ADX: " + TIQ_Fixed(s.adx14, 1)) + INT_Line("[END CONTEXT]") + kCrLf;
}

std::string TIQIB_QuantBlock(const IndicatorSnapshot& s) {
    // Computed again because TIQIB_ApplyDerivedFields stores only the volatility word and not the
    // percentage behind it.
    const double atrPct = s.price > 0 ? 100 * s.atr14 / s.price : 0;  // blocks come from builds that had a price
    return INT_Line("[QUANT DATA]") + INT_Line("Price: $" + TIQ_Fixed(s.price, 2)) +
           INT_Line("RSI: " + TIQ_Fixed(s.rsi14, 1)) +
           INT_Line("Bollinger Width: " + TIQ_Fixed(s.bb_width_pct, 2) + "%") +
           INT_Line("ATR%: " + TIQ_Fixed(atrPct, 2) + "%") + INT_Line("[END QUANT]") + kCrLf;
}

std::string TIQIB_ContrarianBlock(const IndicatorSnapshot& s) {
    // Only price and RSI come from the snapshot; the thresholds and the hint are fixed text.
    return INT_Line("[CONTRARIAN VIEW]") + INT_Line("Price: $" + TIQ_Fixed(s.price, 2)) +
           INT_Line("RSI: " + TIQ_Fixed(s.rsi14, 1) + " (30=oversold, 70=overbought)") +
           INT_Line("Look for: Divergences, sentiment extremes") + INT_Line("[END CONTRARIAN]") + kCrLf;
}
