// Indicator tools. No state; the handler runs on the connection thread of the tool call.
#include "trading/intelligence/indicator_tools.h"

#include <algorithm>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/registry/tool_args.h"
#include "trading/exchanges/cloud_tools.h"
#include "trading/intelligence/indicators.h"
#include "trading/intelligence/ti_text.h"

namespace {

constexpr char kAvailable[] = "RSI,MACD,BOLLINGER,ADX,VWAP,ATR,STOCHASTIC,ICHIMOKU,PIVOTS,FIBONACCI,MARKET_STRUCTURE";

// The first three numbers of the comma-separated parameter text (0 for a missing or unreadable one).
struct Params {
    double v[3] = {0, 0, 0};
    // A period as an integer; 0 takes the fallback. No indicator keeps more than kTaiMaxCandles candles, so a longer
    // period could never be computed, and a client's huge one would overflow the candle counts derived from it:
    // periods are held at that limit.
    int32_t Int(int32_t i, int32_t fallback) const {
        const int32_t n = INT_TI_RoundToInt(v[i]);
        return n == 0 ? fallback : std::min(n, kTaiMaxCandles);
    }
};

Params INT_ReadParams(const std::string& text) {
    Params p;
    size_t from = 0;
    for (int32_t i = 0; i < 3 && from <= text.size(); ++i) {
        const size_t comma = text.find(',', from);
        p.v[i] = INT_TI_LeadingNumber(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    return p;
}

// Client texts (pair, timeframe) are escaped: a quote in them must not end the string and add members of its own.
std::string INT_Str(const std::string& text) {
    return "\"" + W_JSON_EscapeStringUtf8(text) + "\"";
}

std::string INT_Head(const std::string& indicator, const std::string& pair, const std::string& tf) {
    return "{\"indicator\":\"" + indicator + "\",\"pair\":" + INT_Str(pair) + ",\"timeframe\":" + INT_Str(tf);
}

std::string INT_Num(const char* key, double v) {
    return std::string(",\"") + key + "\":" + INT_TI_Fixed2(v);
}

std::string INT_Int(const char* key, int32_t v) {
    return std::string(",\"") + key + "\":" + std::to_string(v);
}

std::string INT_Word(const char* key, const std::string& w) {
    return std::string(",\"") + key + "\":" + INT_Str(w);
}

// Runs the named indicator; 1 with its answer, 0 when it failed, -1 for an unknown name.
int32_t INT_Run(const std::string& name,
                const std::string& pair,
                const std::string& tf,
                const std::string& paramText,
                std::string& answer) {
    const Params prm = INT_ReadParams(paramText);
    std::string word;
    if (name == "RSI") {
        const int32_t period = prm.Int(0, 14);
        double rsi = 0;
        if (TAI_Rsi(pair, tf, period, rsi, word) == 0) {
            return 0;
        }
        answer = INT_Head("RSI", pair, tf) + INT_Int("period", period) + INT_Num("value", rsi) +
                 INT_Word("signal", word) + "}";
    } else if (name == "MACD") {
        const int32_t fast = prm.Int(0, 12);
        const int32_t slow = prm.Int(1, 26);
        const int32_t sig = prm.Int(2, 9);
        double m = 0, s = 0, h = 0;
        if (TAI_Macd(pair, tf, fast, slow, sig, m, s, h, word) == 0) {
            return 0;
        }
        answer = INT_Head("MACD", pair, tf) + INT_Int("fast", fast) + INT_Int("slow", slow) +
                 INT_Int("signal_period", sig) + INT_Num("macd", m) + INT_Num("signal", s) + INT_Num("histogram", h) +
                 INT_Word("signal_type", word) + "}";
    } else if (name == "BOLLINGER" || name == "BB") {
        const int32_t period = prm.Int(0, 20);
        const double mult = prm.v[1] == 0 ? 2.0 : prm.v[1];
        double u = 0, m = 0, l = 0, price = 0, b = 0;
        if (TAI_Bollinger(pair, tf, period, mult, u, m, l, price, b, word) == 0) {
            return 0;
        }
        answer = INT_Head("Bollinger Bands", pair, tf) + INT_Int("period", period) + INT_Num("stddev", mult) +
                 INT_Num("upper", u) + INT_Num("middle", m) + INT_Num("lower", l) + INT_Num("price", price) +
                 INT_Num("percent_b", b) + INT_Word("position", word) + "}";
    } else if (name == "ADX") {
        const int32_t period = prm.Int(0, 14);
        double adx = 0, pd = 0, md = 0;
        if (TAI_Adx(pair, tf, period, adx, pd, md, word) == 0) {
            return 0;
        }
        answer = INT_Head("ADX", pair, tf) + INT_Int("period", period) + INT_Num("adx", adx) + INT_Num("di_plus", pd) +
                 INT_Num("di_minus", md) + INT_Word("signal", word) + "}";
    } else if (name == "VWAP") {
        double v = 0, b1 = 0, b2 = 0, price = 0;
        if (TAI_Vwap(pair, tf, v, b1, b2, price, word) == 0) {
            return 0;
        }
        answer = INT_Head("VWAP", pair, tf) + INT_Num("vwap", v) + INT_Num("current_price", price) +
                 INT_Num("stddev1", b1) + INT_Num("stddev2", b2) + INT_Word("signal", word) + "}";
    } else if (name == "ATR") {
        const int32_t period = prm.Int(0, 14);
        double atr = 0;
        if (TAI_Atr(pair, tf, period, atr, word) == 0) {
            return 0;
        }
        answer = INT_Head("ATR", pair, tf) + INT_Int("period", period) + INT_Num("atr", atr) +
                 INT_Word("volatility", word) + "}";
    } else if (name == "STOCHASTIC" || name == "STOCH") {
        const int32_t kp = prm.Int(0, 14);
        const int32_t dp = prm.Int(1, 3);
        double k = 0, d = 0;
        if (TAI_Stochastic(pair, tf, kp, dp, k, d, word) == 0) {
            return 0;
        }
        answer = INT_Head("Stochastic", pair, tf) + INT_Int("k_period", kp) + INT_Int("d_period", dp) +
                 INT_Num("k", k) + INT_Num("d", d) + INT_Word("signal", word) + "}";
    } else if (name == "PIVOT" || name == "PIVOTS") {
        TAI_Pivots p;
        if (TAI_PivotPoints(pair, tf, p, word) == 0) {
            return 0;
        }
        answer = INT_Head("Pivot Points", pair, tf) + INT_Num("pivot", p.pivot) + INT_Num("r1", p.r1) +
                 INT_Num("r2", p.r2) + INT_Num("r3", p.r3) + INT_Num("s1", p.s1) + INT_Num("s2", p.s2) +
                 INT_Num("s3", p.s3) + INT_Num("current_price", p.price) + INT_Word("location", word) + "}";
    } else if (name == "ICHIMOKU") {
        double t = 0, k = 0, a = 0, b = 0, close = 0;
        if (TAI_Ichimoku(pair, tf, t, k, a, b, close, word) == 0) {
            return 0;
        }
        answer = INT_Head("Ichimoku", pair, tf) + INT_Num("tenkan", t) + INT_Num("kijun", k) + INT_Num("senkou_a", a) +
                 INT_Num("senkou_b", b) + INT_Num("chikou", close) + INT_Word("signal", word) + "}";
    } else if (name == "FIBONACCI" || name == "FIB") {
        double levels[5] = {0, 0, 0, 0, 0};
        double price = 0;
        if (TAI_Fibonacci(pair, tf, 50, prm.v[0], prm.v[1], levels, price, word) == 0) {
            return 0;
        }
        answer = INT_Head("Fibonacci Retracement", pair, tf) + INT_Num("23.6%", levels[0]) +
                 INT_Num("38.2%", levels[1]) + INT_Num("50.0%", levels[2]) + INT_Num("61.8%", levels[3]) +
                 INT_Num("78.6%", levels[4]) + INT_Num("current_price", price) + INT_Word("nearest_level", word) + "}";
    } else if (name == "MARKET_STRUCTURE" || name == "STRUCTURE") {
        int32_t lookback = INT_TI_RoundToInt(INT_TI_LeadingNumber(paramText));
        lookback = lookback == 0 ? 20 : lookback;
        std::string trend;
        double high = 0, low = 0;
        if (TAI_MarketStructure(pair, tf, lookback, word, trend, high, low) == 0) {
            return 0;
        }
        answer = INT_Head("Market Structure", pair, tf) + INT_Int("lookback", lookback) + INT_Word("structure", word) +
                 INT_Word("trend_direction", trend) + INT_Num("recent_high", high) + INT_Num("recent_low", low) + "}";
    } else {
        return -1;
    }
    return 1;
}

// The tool's argument or else "params." + name, trimmed; `fallback` when neither gives text.
std::string INT_Arg(int32_t doc, const std::string& name, const std::string& fallback) {
    std::string v = plain::Trim(INT_CloudTools_ArgText(doc, ToolArgs::Path(name), fallback));
    if (v.empty()) {
        v = plain::Trim(INT_CloudTools_ArgText(doc, "params." + name, fallback));
    }
    return v;
}

}  // namespace

int32_t TAI_CalculateIndicator(const std::string& request, std::string& answer) {
    std::vector<std::string> fields(4);
    size_t from = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t bar = request.find('|', from);
        fields[i] = request.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (bar == std::string::npos) {
            break;
        }
        from = bar + 1;
    }
    const std::string pair = plain::Upper(plain::Trim(fields[0]));
    std::string tf = plain::Trim(fields[1]);
    tf = tf.empty() ? "1h" : tf;
    const std::string name = plain::Upper(plain::Trim(fields[2]));
    const std::string params = plain::Trim(fields[3]);
    if (pair.empty() || name.empty()) {
        answer = "{\"error\":\"Invalid format. Use: PAIR|TF|INDICATOR|PARAMS\"}";
        return -1;
    }
    const int32_t ran = INT_Run(name, pair, tf, params, answer);
    if (ran < 0) {
        answer = "{\"error\":\"Unknown indicator: " + W_JSON_EscapeStringUtf8(name) + "\",\"available\":\"" +
                 kAvailable + "\"}";
        return -1;
    }
    if (ran == 0) {
        answer = "{\"error\":\"Indicator calculation failed\",\"indicator\":" + INT_Str(name) +
                 ",\"pair\":" + INT_Str(pair) + ",\"timeframe\":" + INT_Str(tf) + "}";
        return -1;
    }
    return 0;
}

int32_t FM_TradingAI_CalculateIndicator_Live(int32_t doc) {
    std::string request = INT_Arg(doc, "request", "");
    if (request.empty()) {
        const std::string pair = INT_Arg(doc, "pair", "");
        const std::string tf = INT_Arg(doc, "timeframe", "1h");
        const std::string indicator = plain::Upper(INT_Arg(doc, "indicator", ""));
        std::string params = INT_Arg(doc, "params", "");
        std::string periodText = plain::Trim(INT_CloudTools_ArgText(doc, ToolArgs::Path("period"), "0"));
        if (INT_TI_LeadingNumber(periodText) == 0) {
            periodText = plain::Trim(INT_CloudTools_ArgText(doc, "params.period", "0"));
        }
        const int32_t period = INT_TI_RoundToInt(INT_TI_LeadingNumber(periodText));
        if (params.empty() && period > 0) {
            params = std::to_string(period);  // "period" feeds the first parameter of whichever indicator is named
        }
        request = pair + "|" + tf + "|" + indicator + "|" + params;
    }
    std::string answer;
    TAI_CalculateIndicator(request, answer);
    int32_t result = W_JSON_ParseString(HTP_Utf8ToWide(answer));
    if (result <= 0) {
        result = W_JSON_ParseString(L"{\"error\":\"JSON parse failed\"}");
    }
    return INT_CloudTools_JsonResult(result);
}
