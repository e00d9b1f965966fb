// Scores, regime and strategy rules of the analysis module. Every indicator comes from the calling thread's
// per-minute caches, so one signal pass builds each series at most once. The module state moves to ANALYZING while
// a signal is made and to the mode's state (IDLE when disabled) when it is done; no lock, as every field is atomic.
#include "trading/hub/analysis_strategy.h"

#include <cmath>

#include "trading/hub/analysis_indicators.h"
#include "trading/hub/analysis_market.h"
#include "trading/hub/analysis_signals.h"
#include "trading/hub/analysis_state.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// One snapshot of indicator values, filled once by AI_EvaluateStrategy. The rule functions read it
// and fetch nothing themselves, so a verdict and the figures quoted in its reason come from the
// same numbers.
struct INT_AI_Readings {
    double rsi = 0, trend = 0, vol = 0, cci = 0, pr = 0, k = 0, adx = 0;
};

// Thresholds taken from the indicator preset: os/ob are the RSI bounds, dos/dob the deep RSI
// bounds, sos/sob the stochastic bounds.
struct INT_AI_Levels {
    double os = 0, ob = 0, dos = 0, dob = 0, sos = 0, sob = 0;
};

// The confidence here is raw and may leave 0..0.95; AI_EvaluateStrategy clamps it.
struct INT_AI_Verdict {
    int32_t code = kAiSignalHold;
    double confidence = 0.0;
    std::string reason;
};

INT_AI_Verdict INT_AI_RsiRules(const INT_AI_Readings& r, const INT_AI_Levels& l) {
    // The deep bound is tested before the ordinary one, otherwise a deep reading would stop at the
    // plain buy. With dos = 20, an RSI of 12 gives 0.65 + 8/80 = 0.75. Deep bounds are inclusive
    // and ordinary ones exclusive, so an RSI exactly at os is neutral.
    if (r.rsi <= l.dos) {
        return {kAiSignalStrongBuy, 0.65 + (l.dos - r.rsi) / 80, "RSI deeply oversold."};
    }
    if (r.rsi < l.os) {
        return {kAiSignalBuy, 0.55 + (l.os - r.rsi) / 100, "RSI oversold."};
    }
    if (r.rsi >= l.dob) {
        return {kAiSignalStrongSell, 0.65 + (r.rsi - l.dob) / 80, "RSI deeply overbought."};
    }
    if (r.rsi > l.ob) {
        return {kAiSignalSell, 0.55 + (r.rsi - l.ob) / 100, "RSI overbought."};
    }
    return {kAiSignalHold, 0.3, "RSI neutral."};
}

INT_AI_Verdict INT_AI_TrendRules(const INT_AI_Readings& r) {
    if (r.trend >= 0.8) {
        // A trend of 0.8 gives 0.58 + 0.04 = 0.62 and 1.8 gives 0.67. An override trend may reach
        // 30, which makes 2.08 before the caller's clamp.
        return {r.trend >= 1.8 ? kAiSignalStrongBuy : kAiSignalBuy, 0.58 + std::fabs(r.trend) / 20,
                "Positive trend momentum."};
    }
    if (r.trend <= -0.8) {
        return {r.trend <= -1.8 ? kAiSignalStrongSell : kAiSignalSell, 0.58 + std::fabs(r.trend) / 20,
                "Negative trend momentum."};
    }
    return {kAiSignalHold, 0.33, "Trend not strong enough."};
}

INT_AI_Verdict INT_AI_MeanReversionRules(const INT_AI_Readings& r, const INT_AI_Levels& l) {
    // Any one of the three conditions is enough, and the long side is tested first, so it wins
    // when readings conflict.
    if ((r.trend <= -1.2 && r.rsi < l.os + 12) || (r.pr <= -80 && r.k < l.sos + 2) || r.cci <= -110) {
        // Confidence is measured from RSI even when another condition opened the setup. With os =
        // 30, a CCI of -110 and an RSI of 60 give 0.57 + (42 - 60)/100 = 0.39, which
        // AI_GenerateSignal may then turn into a hold.
        return {kAiSignalBuy, 0.57 + (l.os + 12 - r.rsi) / 100, "Mean-reversion long setup."};
    }
    if ((r.trend >= 1.2 && r.rsi > l.ob - 12) || (r.pr >= -20 && r.k > l.sob - 2) || r.cci >= 110) {
        return {kAiSignalSell, 0.57 + (r.rsi - (l.ob - 12)) / 100, "Mean-reversion short setup."};
    }
    return {kAiSignalHold, 0.31, "No mean-reversion edge."};
}

INT_AI_Verdict INT_AI_VolatilityRules(const INT_AI_Readings& r) {
    // Volatility alone has no direction; the trend must be at least 1.0 in size, so its sign can
    // pick the side and is never zero here.
    if (r.vol >= 2.2 && std::fabs(r.trend) >= 1.0) {
        return {r.trend > 0 ? kAiSignalBuy : kAiSignalSell, 0.56 + r.vol / 15 + std::fabs(r.trend) / 30 + r.adx / 300,
                "Volatility-breakout setup."};
    }
    return {kAiSignalHold, 0.35, "Volatility setup not confirmed."};
}

INT_AI_Verdict INT_AI_Rules(int32_t strategy, const INT_AI_Readings& r, const INT_AI_Levels& l) {
    // Ids in one group share their rules and differ only in the strategy name reported. A new id
    // needs a case here, or it falls to the 0.2 hold.
    switch (strategy) {
        case 1:
            return INT_AI_RsiRules(r, l);
        case 2:
        case 4:
        case 6:
            return INT_AI_TrendRules(r);
        case 3:
        case 5:
        case 7:
            return INT_AI_MeanReversionRules(r, l);
        case 8:
            return INT_AI_VolatilityRules(r);
        case 99:
            return {kAiSignalHold, 0.4, "LLM strategy delegated; fallback hold."};
        default:
            return {kAiSignalHold, 0.2, "Unknown strategy."};
    }
}

}  // namespace

double AI_TrendScore(const std::string& pair) {
    AI_EnsureInit();
    const std::string key = AI_PairKey(pair);
    double rsi = 0, trend = 0, volatility = 0;
    // An override replaces the whole calculation and skips the -5..5 clamp below.
    if (INT_AI_OverrideFor(key, rsi, trend, volatility)) {
        return trend;
    }
    const int32_t preset = AI_GetIndicatorPreset();
    // The histogram in price units: with prices in the thousands this term alone usually reaches the clamp.
    double score = 10000 * AI_PairMacdHistogram(key, AI_PresetMacdFast(preset), AI_PresetMacdSlow(preset),
                                                AI_PresetMacdSignal(preset));
    const int32_t cross =
        AI_MaCrossSignal(key, AI_PresetMaFast(preset), AI_PresetMaSlow(preset), AI_PresetMaType(preset));
    if (cross == kAiSignalBuy) {
        score += 0.6;
    } else if (cross == kAiSignalSell) {
        score -= 0.6;
    }
    score += 0.08 * AI_PairRoc(key, 12);
    score += AI_PairCci(key, 20) / 250;
    const double gap = AI_GetVwapGapPercent(key);
    // The gap counts up to 2 percent: a gap of 3 adds 0.4, not 0.6.
    if (gap > 0) {
        score += 0.2 * std::fmin(gap, 2.0);
    } else if (gap < 0) {
        score -= 0.2 * std::fmin(std::fabs(gap), 2.0);
    }
    const double adx = AI_GetAdx(key, 14);
    // ADX scales the sum before the clamp: 1.76 becomes 0.968 at ADX 12 and 2.024 at ADX 40, and
    // stays unchanged from 15 to 35. A raw sum of 20 still ends at 5 after damping.
    if (adx < 15) {
        score *= 0.55;
    } else if (adx > 35) {
        score *= 1.15;
    }
    return AI_Clamp(score, -5.0, 5.0);
}

double AI_VolatilityScore(const std::string& pair) {
    AI_EnsureInit();
    const std::string key = AI_PairKey(pair);
    double rsi = 0, trend = 0, volatility = 0;
    if (INT_AI_OverrideFor(key, rsi, trend, volatility)) {
        return volatility;
    }
    const int32_t preset = AI_GetIndicatorPreset();
    const double price = AI_GetPrice(key);
    // ATR is turned into a percentage of price so pairs of different price levels compare; without
    // a positive price the term is 0, which avoids the division.
    const double atrPercent = price > 0 ? 100 * AI_PairAtr(key, AI_PresetAtrPeriod(preset)) / price : 0;
    const double widthPercent =
        100 * AI_PairBollingerWidth(key, AI_PresetBollingerPeriod(preset), AI_PresetBollingerK(preset));
    const double roc = std::fabs(AI_PairRoc(key, 8));
    // Width 4, ATR 2 and a rate of change of 3 percent give 1.4 + 1.1 + 0.3 = 2.8, enough for
    // regime 4.
    return AI_Clamp(0.35 * widthPercent + 0.55 * atrPercent + 0.1 * roc, 0.05, 8.0);
}

int32_t AI_MarketRegime(const std::string& pair) {
    AI_EnsureInit();
    // The scores apply AI_PairKey to this key again, so that function must leave an already
    // normalized key unchanged.
    const std::string key = AI_PairKey(pair);
    const double trend = AI_TrendScore(key);
    const double volatility = AI_VolatilityScore(key);
    const double adx = AI_GetAdx(key, 14);
    // Tested first, so a strong trend with volatility of 2.5 or more is still reported as 4.
    if (volatility >= 2.5) {
        return 4;
    }
    if (adx >= 14 && std::fabs(trend) >= 0.35) {
        return trend > 0 ? 1 : 2;
    }
    // Reached when ADX or trend is too weak: up to 0.8 is quiet, anything between that and 2.5 is
    // range.
    return volatility <= 0.8 ? 5 : 3;
}

int32_t AI_RegimeStrategy(const std::string& pair) {
    // Up-trend and quiet markets lead to trend rules, down-trend to mean-reversion rules, high
    // volatility to the breakout rules and range to the RSI rules.
    switch (AI_MarketRegime(pair)) {
        case 1:
            return 6;
        case 2:
            return 7;
        case 4:
            return 8;
        case 5:
            return 4;
        default:
            return 1;
    }
}

// The signal code of one strategy's rules; confidence 0..0.95 and a reason that ends with the readings.
int32_t AI_EvaluateStrategy(const std::string& pair, int32_t strategy, double& confidence, std::string& reason) {
    confidence = 0.0;
    reason.clear();
    const std::string key = AI_PairKey(pair);
    const int32_t preset = AI_GetIndicatorPreset();
    INT_AI_Levels levels;
    levels.os = AI_PresetRsiOversold(preset);
    levels.ob = AI_PresetRsiOverbought(preset);
    levels.dos = AI_PresetRsiDeepOversold(preset);
    levels.dob = AI_PresetRsiDeepOverbought(preset);
    levels.sos = AI_PresetStochOversold(preset);
    levels.sob = AI_PresetStochOverbought(preset);
    // Every reading is gathered whichever strategy runs, because the reason text quotes several of
    // them even if the rules ignored them.
    INT_AI_Readings r;
    r.rsi = AI_GetRsi(key, AI_PresetRsiPeriod(preset));
    r.trend = AI_TrendScore(key);
    r.vol = AI_VolatilityScore(key);
    r.cci = AI_GetCci(key, 20);
    r.pr = AI_GetPercentR(key, 14);
    r.k = AI_GetStochK(key, AI_PresetStochPeriod(preset), AI_PresetStochSmooth(preset));
    r.adx = AI_GetAdx(key, 14);
    const INT_AI_Verdict verdict = INT_AI_Rules(strategy, r, levels);
    confidence = AI_Clamp(verdict.confidence, 0.0, 0.95);
    reason = verdict.reason + " rsi=" + TIQ_Fixed(r.rsi, 1) + ", trend=" + TIQ_Fixed(r.trend, 2) +
             "%, vol=" + TIQ_Fixed(r.vol, 2) + "%, adx=" + TIQ_Fixed(r.adx, 1) + ".";
    return verdict.code;
}

std::string AI_GenerateSignal(const std::string& pair, int32_t strategy) {
    AI_EnsureInit();
    // Each exit below must set the state again; a new early return that forgets to would leave the
    // module showing ANALYZING.
    INT_AI_SetState(kAiStateAnalyzing);
    if (AI_IsEnabled() == 0) {
        INT_AI_SetState(kAiStateIdle);
        return "{\"signal\":3,\"confidence\":0.00,\"reason\":\"AI module disabled.\",\"strategy\":\"NONE\"}";
    }
    const std::string key = AI_PairKey(pair);
    // An invalid id is the way to ask for the module's own choice: the regime's strategy in auto
    // mode, else the active one. A valid id overrides both.
    if (!AI_IsValidStrategy(strategy)) {
        strategy = AI_GetAutoStrategy() != 0 ? AI_RegimeStrategy(key) : AI_GetActiveStrategy();
    }
    double confidence = 0.0;
    std::string reason;
    int32_t code = AI_EvaluateStrategy(key, strategy, confidence, reason);
    // A weak buy or sell becomes a hold but keeps its computed confidence, so the JSON shows how
    // far it fell short. Holds skip the test and keep their reason unprefixed.
    if (confidence < INT_AI_MinConfidence() && code != kAiSignalHold) {
        code = kAiSignalHold;
        reason = "Confidence below minimum threshold. " + reason;
    }
    INT_AI_SetState(INT_AI_ModeState(AI_GetMode()));
    return "{\"signal\":" + std::to_string(code) + ",\"confidence\":" + TIQ_Fixed(confidence, 2) + ",\"pair\":\"" +
           AI_JsonEscape(key) + "\",\"reason\":\"" + AI_JsonEscape(reason) + "\",\"strategy\":\"" +
           AI_StrategyName(strategy) + "\"}";
}
