// Market scanner pair universe and market data. The scanner cache is one process-wide record guarded by
// g_CacheLock, taken for each read or write of it, never across a Kraken request; the worker fetch has a lock of
// its own (g_WorkerFetchLock) so that the pool's threads of all scans fetch one at a time. Called from scan threads
// (connection threads of synchronous scans, background jobs) and pool workers.
#include "trading/intelligence/scanner_market.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "ai/providers/ai_frame.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/intelligence/scanner_runtime.h"
#include "trading/intelligence/tiq_bridge.h"
#include "trading/intelligence/ti_text.h"

namespace {

// The pair list and the metrics share one stamp, key and age limit. A store of either under
// another key therefore ends the freshness of both for the old key. Both texts are flat lists,
// searched or split on every read.
struct ScannerCache {
    // Tells an empty cache from a stamp of 0, which is a valid clock value.
    bool stampSet = false;
    uint64_t stampMs = 0;
    std::string keyText;
    std::string pairList;
    std::string metricsText;
    // Age limit in seconds. The pair list and the metrics have different limits, so each reader
    // sets its own under the lock just before it tests freshness.
    int32_t freshSec = 0;
};

std::mutex g_CacheLock;  // guards g_Cache
ScannerCache g_Cache;
std::mutex g_WorkerFetchLock;  // one DEVU_FetchPairMetricsWorker at a time
// Null stands for the default in both pointers: the bridge for indicators and the system tick
// count for the clock. They are atomic because scan threads read them without a lock.
std::atomic<DEVU_IndicatorFn> g_IndicatorSource{nullptr};
std::atomic<DEVU_ClockFn> g_Clock{nullptr};

// Adapts the bridge to the DEVU_IndicatorFn signature. On failure the output keeps its previous
// values and the 0 is passed on.
int32_t INT_DEVU_BridgeIndicators(const std::string& code, const std::string& timeframe, DEVU_IndicatorValues& out) {
    IndicatorSnapshot snap;
    if (TIQIB_GetIndicatorSnapshot(code, timeframe, snap) == 0) {
        return 0;
    }
    out.rsi14 = snap.rsi14;
    out.atr14 = snap.atr14;
    out.adx14 = snap.adx14;
    out.trend = snap.trend;
    return 1;
}

DEVU_IndicatorFn INT_DEVU_Indicators() {
    // Loaded once into a local, so that a change by another thread between the test and the return
    // cannot yield a null pointer.
    const DEVU_IndicatorFn fn = g_IndicatorSource.load();
    return fn != nullptr ? fn : &INT_DEVU_BridgeIndicators;
}

// Caller holds g_CacheLock.
bool INT_DEVU_FreshLocked(const std::string& keyText, uint64_t nowMs) {
    if (!g_Cache.stampSet) {
        return false;
    }
    if (plain::Upper(plain::Trim(keyText)) != plain::Upper(plain::Trim(g_Cache.keyText))) {
        return false;
    }
    // The first comparison guards the unsigned subtraction, which would wrap if the clock stood
    // before the stamp. With a limit of 60 seconds and a stamp of 1000, the cache is fresh up to
    // and including 61000. The cast makes the multiplication 64 bits wide.
    return nowMs >= g_Cache.stampMs && nowMs - g_Cache.stampMs <= static_cast<uint64_t>(g_Cache.freshSec) * 1000;
}

std::string INT_DEVU_Num(double v) {
    char b[64];
    std::snprintf(b, sizeof(b), "%.15g", v);
    return b;
}

bool INT_DEVU_EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

double INT_DEVU_NumberAt(int32_t doc, const std::string& path) {
    return INT_TI_LeadingNumber(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(path))));
}

// Cached entry "key=price,volume,spread,rsi,adx,atr,trend;". True when one was found and read.
bool INT_DEVU_ReadCachedMetrics(const std::string& key, const std::string& timeframe, DEVU_PairMetrics& record) {
    // Held for the whole search and split, since another thread could clear or extend the text
    // meanwhile.
    std::lock_guard<std::mutex> hold(g_CacheLock);
    g_Cache.freshSec = kScannerMetricsFreshSec;
    if (!INT_DEVU_FreshLocked(timeframe, DEVU_NowMs())) {
        return false;
    }
    // The "=" closes the key, so "SOLUSD_1" does not match an entry for "SOLUSD_1d".
    const std::string marker = key + "=";
    size_t at = g_Cache.metricsText.find(marker);
    // A key must start an entry, so "SOLUSD_1d=" is not found inside "XSOLUSD_1d=".
    while (at != std::string::npos && at > 0 && g_Cache.metricsText[at - 1] != ';') {
        at = g_Cache.metricsText.find(marker, at + 1);
    }
    if (at == std::string::npos) {
        return false;
    }
    const size_t from = at + marker.size();
    const size_t end = g_Cache.metricsText.find(';', from);
    const std::vector<std::string> f =
        aitext::Split(g_Cache.metricsText.substr(from, end == std::string::npos ? std::string::npos : end - from), ',');
    // Fields are read by position in the order INT_DEVU_StoreMetrics writes them, with ADX before
    // ATR. A field missing from a short entry counts as 0.
    auto num = [&f](size_t i) { return i < f.size() ? INT_TI_LeadingNumber(f[i]) : 0.0; };
    record.price = num(0);
    record.volume_24h_usd = num(1);
    record.spread_pct = num(2);
    record.rsi_14 = num(3);
    record.adx_14 = num(4);
    record.atr_14 = num(5);
    const std::string trend = f.size() > 6 ? f[6] : std::string();
    DEVU_CopyText(record.trend, sizeof(record.trend), trend.empty() ? "unknown" : trend.substr(0, 7));
    return true;
}

void INT_DEVU_StoreMetrics(const std::string& key,
                           const std::string& timeframe,
                           const DEVU_PairMetrics& r,
                           uint64_t startMs) {
    const std::string entry = key + "=" + INT_DEVU_Num(r.price) + "," + INT_DEVU_Num(r.volume_24h_usd) + "," +
                              INT_DEVU_Num(r.spread_pct) + "," + INT_DEVU_Num(r.rsi_14) + "," + INT_DEVU_Num(r.adx_14) +
                              "," + INT_DEVU_Num(r.atr_14) + "," + r.trend + ";";
    std::lock_guard<std::mutex> hold(g_CacheLock);
    // The whole text is dropped rather than its oldest part, which never leaves half an entry
    // behind. The size is tested before the append, so the text may pass the cap by one entry.
    if (g_Cache.metricsText.size() > kScannerMetricsTextCap) {
        g_Cache.metricsText.clear();
    }
    g_Cache.metricsText += entry;
    g_Cache.stampSet = true;
    // The stamp is the time before the fetch began, so a slow request counts towards the age of
    // its data.
    g_Cache.stampMs = startMs;
    g_Cache.keyText = timeframe;
}

// True means the scan was cancelled, and the callers turn it into -2. The reason text is not
// passed on.
bool INT_DEVU_Checkpoint(const std::string& stage, int32_t requestId, int32_t slot, const std::string& taskId) {
    std::string reason;
    return DEVU_CheckCancel(requestId, slot, taskId, stage, reason) != 0;
}

// Ticker values: price (last trade, else ask), 24-hour USD volume and the bid-ask spread. A ticker that is not
// JSON leaves them at 0.
void INT_DEVU_ReadTicker(const std::wstring& ticker, const std::string& code, DEVU_PairMetrics& record) {
    const JsonDoc doc(W_JSON_ParseString(ticker));
    if (!doc) {
        return;
    }
    const std::string base = "result." + code + ".";
    const std::string last = HTP_WideToUtf8(W_JSON_GetValueAsString(doc.get(), HTP_Utf8ToWide(base + "c[0]")));
    record.price = last.empty() ? INT_DEVU_NumberAt(doc.get(), base + "a[0]") : INT_TI_LeadingNumber(last);
    // Kraken's v[1] is the volume of the last 24 hours in units of the base asset, so multiplying
    // by the price gives an approximate value in the quote currency. That is USD only for pairs
    // quoted in USD.
    record.volume_24h_usd = record.price * INT_DEVU_NumberAt(doc.get(), base + "v[1]");
    const double ask = INT_DEVU_NumberAt(doc.get(), base + "a[0]");
    const double bid = INT_DEVU_NumberAt(doc.get(), base + "b[0]");
    if (ask > 0 && bid > 0) {
        // The spread is a percentage of the midpoint: ask 101 and bid 99 give 100 * 2 / 100 = 2.
        // With either side missing it stays at its initial value, which also avoids a division by
        // 0.
        record.spread_pct = 100.0 * (ask - bid) / ((ask + bid) / 2.0);
    }
}

// Steps shared by the cached and the worker fetch: the ticker and the indicators with checkpoints between them.
int32_t INT_DEVU_FetchLive(const std::string& code,
                           DEVU_PairMetrics& record,
                           const std::string& timeframe,
                           int32_t requestId,
                           int32_t slot,
                           const std::string& taskId,
                           bool worker) {
    // Cancellation takes effect only at these checkpoints; a request already running is completed
    // first. The function returns 0 for success, -1 for a missing ticker or indicators and -2 for
    // a cancelled scan.
    if (INT_DEVU_Checkpoint("before_price_fetch:" + code, requestId, slot, taskId)) {
        return -2;
    }
    // The code may come from a client's whitelist; the client encodes it, so it cannot add parameters to the query.
    const std::wstring ticker = KRAKEN_Ticker(code);
    if (ticker.empty()) {
        DEVU_Log(4, std::string(worker ? "Empty worker price response for " : "Empty price response for ") + code);
        return -1;
    }
    if (INT_DEVU_Checkpoint("after_price_fetch:" + code, requestId, slot, taskId)) {
        return -2;
    }
    INT_DEVU_ReadTicker(ticker, code, record);
    if (INT_DEVU_Checkpoint("before_indicator_fetch:" + code, requestId, slot, taskId)) {
        return -2;
    }
    DEVU_IndicatorValues values;
    // A failure here returns with the ticker values already in the record, so callers must go by
    // the return code and not by a filled price.
    if (INT_DEVU_Indicators()(code, timeframe, values) == 0) {
        DEVU_Log(4, std::string(worker ? "Failed worker indicator snapshot for "
                                       : "Failed to fetch live indicator snapshot for ") +
                        code + " @ " + timeframe);
        return -1;
    }
    record.rsi_14 = values.rsi14;
    record.atr_14 = values.atr14;
    record.adx_14 = values.adx14;
    DEVU_CopyText(record.trend, sizeof(record.trend), values.trend.substr(0, 7));
    // The last checkpoint comes after the record is complete: a scan cancelled during the
    // indicator call still gives -2, and DEVU_FetchPairMetrics then does not cache the values.
    if (INT_DEVU_Checkpoint("after_indicator_fetch:" + code, requestId, slot, taskId)) {
        return -2;
    }
    return 0;
}

}  // namespace

void DEVU_CopyText(char* dest, size_t size, const std::string& text) {
    // With a size of 0 there is no room even for the terminator, and size - 1 below would wrap to
    // a huge number.
    if (size == 0) {
        return;
    }
    // One byte is reserved for the terminator, which std::string::copy does not write. A buffer of
    // 8 takes "unknown" whole, and longer texts are cut at the byte limit.
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(dest, n);
    dest[n] = '\0';
}

void DEVU_InitPairMetrics(DEVU_PairMetrics& record, const std::string& krakenCode) {
    // Clears leftovers from an earlier use of the record, so a fetch that fails early returns the
    // pair names with neutral values.
    record = DEVU_PairMetrics{};
    DEVU_CopyText(record.pair, sizeof(record.pair), DEVU_KrakenToDisplayPair(krakenCode));
    DEVU_CopyText(record.kraken_pair, sizeof(record.kraken_pair), krakenCode);
    // 50 is the middle of the RSI scale; 0 would read as extremely oversold.
    record.rsi_14 = 50;
    DEVU_CopyText(record.trend, sizeof(record.trend), "unknown");
}

std::string DEVU_KrakenToDisplayPair(const std::string& code) {
    const std::string c = plain::Upper(plain::Trim(code));
    // These codes need fixed answers because the general rules below do not know Kraken's XBT name
    // for Bitcoin: "XBTUSD" would lose its X and become "BT/USD".
    if (c == "XXBTZUSD" || c == "XBTUSD") {
        return "BTC/USD";
    }
    if (c == "XETHZUSD" || c == "ETHUSD") {
        return "ETH/USD";
    }
    if (c == "XETHXXBT") {
        return "ETH/BTC";
    }
    if (c == "XXBTZEUR") {
        return "BTC/EUR";
    }
    if (c == "XETHZEUR") {
        return "ETH/EUR";
    }
    const std::string rest = !c.empty() && c[0] == 'X' ? c.substr(1) : c;
    const size_t z = rest.find('Z');
    if (z != std::string::npos) {
        return rest.substr(0, z) + "/" + rest.substr(z + 1);
    }
    if (INT_DEVU_EndsWith(rest, "USD")) {
        return rest.substr(0, rest.size() - 3) + "/USD";
    }
    if (INT_DEVU_EndsWith(rest, "EUR")) {
        return rest.substr(0, rest.size() - 3) + "/EUR";
    }
    // A code without a recognised quote currency is taken as an asset against USD, so "SOL"
    // becomes "SOL/USD".
    return rest + "/USD";
}

std::string DEVU_DisplayToKrakenPair(const std::string& text) {
    const std::string t = plain::Upper(plain::Trim(text));
    // Text without a slash is taken as a Kraken code already and comes back only trimmed and in
    // upper case.
    if (t.empty() || t.find('/') == std::string::npos) {
        return t;
    }
    const std::vector<std::string> parts = aitext::Split(t, '/');
    const std::string base = plain::Trim(parts[0]);
    const std::string quote = parts.size() > 1 ? plain::Trim(parts[1]) : std::string();
    // A missing side gives an empty code instead of half a pair. Blanks around the slash are
    // allowed: "btc / usd" becomes "BTC/USD" and then "XXBTZUSD".
    if (base.empty() || quote.empty()) {
        return "";
    }
    const std::string pair = base + "/" + quote;
    if (pair == "BTC/USD" || pair == "XBT/USD") {
        return "XXBTZUSD";
    }
    if (pair == "ETH/USD") {
        return "XETHZUSD";
    }
    if (pair == "BTC/EUR" || pair == "XBT/EUR") {
        return "XXBTZEUR";
    }
    if (pair == "ETH/EUR") {
        return "XETHZEUR";
    }
    if (pair == "ETH/BTC") {
        return "XETHXXBT";
    }
    // Other pairs are simply joined, so "sol/usd" becomes "SOLUSD".
    return base + quote;
}

// A stablecoin code counts where an asset name starts: at the start (after Kraken's one-letter "X"/"Z" asset
// prefix) or right after "/" or the "Z" that joins Kraken's legacy codes. A plain substring test would also throw
// out ordinary pairs such as DOTUSD ("TUSD") from the scan.
int32_t DEVU_IsStablecoinPair(const std::string& text) {
    static const char* const kCodes[] = {"USDT", "USDC", "DAI", "TUSD", "BUSD", "PAX", "GUSD"};
    const std::string t = plain::Upper(plain::Trim(text));
    for (const char* code : kCodes) {
        // Every occurrence is tried, because the first may lie inside another name while a later
        // one starts an asset.
        for (size_t at = t.find(code); at != std::string::npos; at = t.find(code, at + 1)) {
            // "USDTZUSD" matches at 0 and "BTC/USDT" after the slash. In "DOTUSD" the text "TUSD"
            // is found at 2, but the letter before it is 'O', so the pair is kept.
            if (at == 0 || t[at - 1] == '/' || (at == 1 && (t[0] == 'X' || t[0] == 'Z')) ||
                (at > 1 && t[at - 1] == 'Z' && t[0] == 'X')) {
                return 1;
            }
        }
    }
    return 0;
}

int32_t DEVU_CacheIsFresh(const std::string& keyText, uint64_t nowMs) {
    std::lock_guard<std::mutex> hold(g_CacheLock);
    // Uses the age limit that the last pair list or metrics access left in the cache; it sets none
    // itself.
    return INT_DEVU_FreshLocked(keyText, nowMs) ? 1 : 0;
}

void DEVU_CacheReset() {
    std::lock_guard<std::mutex> hold(g_CacheLock);
    g_Cache = ScannerCache{};
}

uint64_t DEVU_NowMs() {
    const DEVU_ClockFn fn = g_Clock.load();
    // GetTickCount64 counts milliseconds since system start, so changes of the wall clock do not
    // affect the age of the cache. The values are only good for differences.
    return fn != nullptr ? fn() : GetTickCount64();
}

int32_t DEVU_LoadKrakenUsdPairs(std::vector<std::string>& pairs, int32_t& count, const std::string& keyText) {
    count = 0;
    pairs.clear();
    // Taken before the request, because it becomes the stamp of the list and the start of the
    // logged duration.
    const uint64_t startMs = DEVU_NowMs();
    {
        // The block ends the lock before the request below, so a slow answer does not hold up
        // other users of the cache.
        std::lock_guard<std::mutex> hold(g_CacheLock);
        g_Cache.freshSec = kScannerPairListFreshSec;
        // Freshness alone is not enough: a metrics store also sets the stamp, possibly before any
        // pair list was loaded.
        if (INT_DEVU_FreshLocked(keyText, startMs) && !g_Cache.pairList.empty()) {
            pairs = aitext::Split(g_Cache.pairList, ',');
        }
    }
    if (!pairs.empty()) {
        DEVU_Log(2, "Using cached pairs list");
        count = static_cast<int32_t>(pairs.size());
        return 0;
    }
    const std::wstring answer = KRAKEN_AssetPairs("");
    if (answer.empty()) {
        DEVU_Log(1, "Failed to fetch asset pairs");
        return -1;
    }
    const JsonDoc doc(W_JSON_ParseString(answer));
    if (!doc) {
        DEVU_Log(1, "Failed to parse asset pairs JSON");
        return -2;
    }
    const int32_t errorNode = W_JSON_FindNodeByPath(doc.get(), L"error");
    if (errorNode > 0) {
        const std::string errorText = plain::Trim(HTP_WideToUtf8(W_JSON_Node_ToString(errorNode, 0, 0)));
        // An empty error array prints as "[]", two characters, and is not logged. An error is only
        // logged here; whether the load fails depends on the result object tested next.
        if (errorText.size() > 2) {
            DEVU_Log(4, "Kraken API error: " + errorText);
        }
    }
    if (W_JSON_GetObjectByPath(doc.get(), L"result") <= 0) {
        return -3;
    }
    std::vector<std::string> accepted;
    for (const std::string& name : aitext::Split(HTP_WideToUtf8(W_JSON_ObjectGetKeys(doc.get(), L"result")), ',')) {
        // The cap counts accepted pairs, not names looked at, and keeps the first ones in the
        // order of the answer.
        if (static_cast<int32_t>(accepted.size()) >= kScannerMaxPairs) {
            break;
        }
        if (name.size() < 6 || name.size() > 12) {
            continue;
        }
        const std::string code = plain::Upper(plain::Trim(name));
        // "XXBTZUSD" and "SOLUSD" pass. "USDTZUSD" also ends in USD but is dropped as a
        // stablecoin, and names with '_' or '.' are left out.
        if (INT_DEVU_EndsWith(code, "USD") && code.find('_') == std::string::npos &&
            code.find('.') == std::string::npos && DEVU_IsStablecoinPair(code) == 0) {
            accepted.push_back(code);
        }
    }
    // Too short a list fails the whole load. This returns before the store below, so the cache is
    // left as it was.
    if (accepted.size() < 5) {
        DEVU_Log(1, "Dynamic Kraken pair discovery returned too few USD pairs (" + std::to_string(accepted.size()) +
                        "); certified path forbids fallback lists");
        return -4;
    }
    std::string joined;
    for (const std::string& code : accepted) {
        joined += (joined.empty() ? "" : ",") + code;
    }
    {
        // The lock was free during the request, so another thread may have stored a list
        // meanwhile; the last one to finish wins. All fields change under one lock, so no reader
        // sees the new list with the old stamp.
        std::lock_guard<std::mutex> hold(g_CacheLock);
        g_Cache.pairList = joined;
        g_Cache.keyText = keyText;
        g_Cache.stampSet = true;
        g_Cache.stampMs = startMs;
        g_Cache.freshSec = kScannerPairListFreshSec;
    }
    pairs = accepted;
    count = static_cast<int32_t>(accepted.size());
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.2f", static_cast<double>(DEVU_NowMs() - startMs) / 1000.0);
    DEVU_Log(2, "Loaded " + std::to_string(count) + " pairs in " + seconds + "s");
    return 0;
}

int32_t DEVU_FetchPairMetrics(const std::string& krakenCode,
                              DEVU_PairMetrics& record,
                              const std::string& timeframe,
                              int32_t requestId,
                              int32_t slot,
                              const std::string& taskId) {
    // Runs before the cache lookup, which fills in the numbers and the trend but not the pair
    // names.
    DEVU_InitPairMetrics(record, krakenCode);
    const uint64_t startMs = DEVU_NowMs();
    const std::string key = krakenCode + "_" + timeframe;
    if (INT_DEVU_ReadCachedMetrics(key, timeframe, record)) {
        DEVU_Log(3, "Cache hit for " + key);
        return 0;
    }
    const int32_t rc = INT_DEVU_FetchLive(krakenCode, record, timeframe, requestId, slot, taskId, false);
    if (rc == 0) {
        // Only a complete fetch is cached; a failed or cancelled one would leave partial values
        // for later scans.
        INT_DEVU_StoreMetrics(key, timeframe, record, startMs);
    }
    return rc;
}

int32_t DEVU_FetchPairMetricsWorker(const std::string& krakenCode,
                                    DEVU_PairMetrics& record,
                                    const std::string& timeframe,
                                    int32_t requestId,
                                    int32_t slot,
                                    const std::string& taskId) {
    // Held across the ticker request and the indicator call, so waiting workers queue here and
    // notice a cancellation only once they get the lock. This path neither reads nor fills the
    // metrics cache.
    std::lock_guard<std::mutex> hold(g_WorkerFetchLock);
    DEVU_InitPairMetrics(record, krakenCode);
    return INT_DEVU_FetchLive(krakenCode, record, timeframe, requestId, slot, taskId, true);
}

void DEVU_SetIndicatorSource(DEVU_IndicatorFn fn) {
    // Null restores the bridge. A fetch that has already loaded the old function still calls it,
    // so that function must stay valid after the change.
    g_IndicatorSource = fn;
}

void DEVU_SetClock(DEVU_ClockFn fn) {
    // Null restores the tick count. A new clock that stands before the stored stamp makes the
    // cache count as stale.
    g_Clock = fn;
}
