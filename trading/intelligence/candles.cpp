// Candle source and series helpers. No state: every call fetches (through the Kraken client's cache and daily
// budget) and owns its series.
#include "trading/intelligence/candles.h"

#include <algorithm>
#include <cmath>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "trading/intelligence/ti_text.h"
#include "trading/intelligence/tradingkraken_tools.h"

namespace {

struct PairRow {
    const char* code;
    const char* forms[7];
};

const PairRow kPairs[] = {
    {"XXBTZUSD", {"BTC/USD", "BTC/USDT", "XBT/USD", "BTCUSD", "XBTUSD", "XXBTZUSD"}},
    {"XETHZUSD", {"ETH/USD", "ETH/USDT", "ETHUSD", "XETHZUSD"}},
    {"XETHXXBT", {"ETH/BTC"}},
    {"SOLUSD", {"SOL/USD", "SOL/USDT", "SOLUSD"}},
    {"XXRPZUSD", {"XRP/USD", "XRP/USDT", "XRPUSD", "XXRPZUSD"}},
    {"ADAUSD", {"ADA/USD", "ADA/USDT", "ADAUSD"}},
    {"XDGUSD", {"DOGE/USD", "DOGE/USDT", "DOGEUSD", "XDGUSD", "XDG/USD"}},
    {"XLTCZUSD", {"LTC/USD", "LTC/USDT", "LTCUSD", "XLTCZUSD"}},
    {"XXMRZUSD", {"XMR/USD", "XMR/USDT", "XMRUSD", "XXMRZUSD"}},
    {"BCHUSD", {"BCH/USD", "BCH/USDT", "BCHUSD"}},
};

struct TimeframeRow {
    const char* word;
    int32_t minutes;
};

// "2w" is 21600 minutes (15 days), not two weeks: that is the exchange's own longest interval.
const TimeframeRow kTimeframes[] = {{"1m", 1},   {"5m", 5},    {"15m", 15},   {"30m", 30},  {"1h", 60},
                                    {"4h", 240}, {"1d", 1440}, {"1w", 10080}, {"2w", 21600}};

double INT_Field(int32_t doc, const std::wstring& path) {
    return INT_TI_LeadingNumber(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, path)));
}

}  // namespace

// --- candle source

std::string TAI_KrakenPairCode(const std::string& pair) {
    const std::string t = plain::Upper(plain::Trim(pair));
    for (const PairRow& row : kPairs) {
        for (const char* form : row.forms) {
            if (form != nullptr && t == form) {
                return row.code;
            }
        }
    }
    std::string out = t;
    out.erase(std::remove(out.begin(), out.end(), '/'), out.end());
    return out;
}

int32_t TAI_TimeframeMinutes(const std::string& timeframe) {
    const std::string t = plain::Lower(plain::Trim(timeframe));
    for (const TimeframeRow& row : kTimeframes) {
        if (t == row.word) {
            return row.minutes;
        }
    }
    return 60;
}

std::string TAI_OhlcResultKey(int32_t doc, const std::string& pairCode) {
    if (doc <= 0) {
        return std::string();
    }
    if (!pairCode.empty() && W_JSON_FindNodeByPath(doc, plain::Wide("result." + pairCode)) > 0) {
        return pairCode;
    }
    for (std::wstring key = W_JSON_GetFirstKeyByPath(doc, L"result"); !key.empty();
         key = W_JSON_GetNextKeyByPath(doc, L"result", key)) {
        const std::string upper = plain::Upper(plain::Trim(HTP_WideToUtf8(key)));
        if (!upper.empty() && upper != "LAST") {
            return upper;
        }
    }
    return std::string();
}

std::string TAI_FetchCandlesJson(const std::string& pair, const std::string& timeframe) {
    const std::string p = plain::Upper(plain::Trim(pair));
    const std::string tf = plain::Lower(plain::Trim(timeframe));
    if (p.empty() || tf.empty()) {
        return std::string();
    }
    const std::string code = TAI_KrakenPairCode(p);
    const std::wstring answer = TK_FetchOHLC(code, TAI_TimeframeMinutes(tf));
    if (answer.empty()) {
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(answer));
    if (!doc) {
        return std::string();
    }
    std::string out;
    const std::string key = TAI_OhlcResultKey(doc.get(), code);
    const int32_t node = key.empty() ? 0 : W_JSON_FindNodeByPath(doc.get(), plain::Wide("result." + key));
    if (node > 0) {
        out = HTP_WideToUtf8(W_JSON_Node_ToString(node, 0, 0));
    }
    return out;
}

int32_t TAI_ParseCandles(const std::string& json, TAI_CandleSeries& series, int32_t maxCount) {
    series.assign(1, TAI_Candle{});
    const std::string text = plain::Trim(json);
    if (text.empty()) {
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(text)));
    if (!doc) {
        return 0;
    }
    const int32_t length = W_JSON_ArrayGetLength(doc.get(), L"");
    const int32_t n = std::min(maxCount, length);
    if (n <= 0) {
        return 0;
    }
    series.resize(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        const std::wstring at = L"[" + std::to_wstring(length - n + i - 1) + L"]";
        TAI_Candle& c = series[static_cast<size_t>(i)];
        c.time = std::llround(INT_Field(doc.get(), at + L"[0]"));
        c.open = INT_Field(doc.get(), at + L"[1]");
        c.high = INT_Field(doc.get(), at + L"[2]");
        c.low = INT_Field(doc.get(), at + L"[3]");
        c.close = INT_Field(doc.get(), at + L"[4]");
        c.volume = INT_Field(doc.get(), at + L"[6]");  // [5] is the exchange's own VWAP, not kept
    }
    return n;
}

int32_t INT_TAI_LoadCandles(const std::string& pair,
                            const std::string& timeframe,
                            int32_t maxCount,
                            TAI_CandleSeries& series) {
    return TAI_ParseCandles(TAI_FetchCandlesJson(pair, timeframe), series, maxCount);
}

// --- helpers

int32_t TAI_Ema(const TAI_ValueSeries& x, int32_t count, int32_t period, TAI_ValueSeries& out) {
    if (period < 1 || period > count || static_cast<int32_t>(x.size()) <= count) {
        return 0;
    }
    out.assign(static_cast<size_t>(count) + 1, 0.0);
    double sum = 0;
    for (int32_t i = 1; i <= period; ++i) {
        sum += x[i];
    }
    out[period] = sum / period;
    const double alpha = 2.0 / (period + 1);
    for (int32_t i = period + 1; i <= count; ++i) {
        out[i] = (1 - alpha) * out[i - 1] + alpha * x[i];
    }
    return 1;
}

double TAI_TrueRange(double high, double low, double previousClose) {
    return std::max({high - low, std::fabs(high - previousClose), std::fabs(low - previousClose)});
}
