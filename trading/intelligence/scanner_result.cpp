// Market scanner result payload. No state.
#include "trading/intelligence/scanner_result.h"

#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "trading/intelligence/scanner_runtime.h"
#include "trading/intelligence/scanner_screen.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Fixed top of the text menu. Each block from INT_DEVU_MenuBlock begins with its own line break,
// so the head needs no blank line at its end.
constexpr char kMenuHead[] =
    "MARKET SCANNER RESULTS\r\n"
    "=====================\r\n"
    "\r\n"
    "Below are the top ranked trading opportunities based on volume, volatility, RSI, and trend analysis.\r\n"
    "\r\n"
    "INSTRUCTIONS FOR AI:\r\n"
    "1. Review each opportunity's metrics\r\n"
    "2. Select the BEST pair for trading based on:\r\n"
    "   - High score (composite ranking)\r\n"
    "   - RSI extreme (oversold <30 for longs, overbought >70 for shorts)\r\n"
    "   - Strong trend (ADX >25)\r\n"
    "   - Good liquidity (low spread%)\r\n"
    "3. Return your selection in: scanner_selection.selected_pair\r\n"
    "4. Include rationale in: scanner_selection.reason\r\n"
    "5. Suggested direction: scanner_selection.direction (LONG/SHORT/NEUTRAL)\r\n"
    "\r\n"
    "OPPORTUNITIES MENU:\r\n"
    "-------------------\r\n";

// One menu entry. The bracketed number is the position in this list, while the rank comes from the
// record. Volume is shown in millions: 12,345,678 is divided to 12.345678 and printed with one
// decimal.
std::string INT_DEVU_MenuBlock(int32_t id, const DEVU_PairMetrics& r, const std::string& signal) {
    return "\r\n[" + std::to_string(id) + "] " + r.pair + " (Rank #" + std::to_string(r.rank) + ")\r\n" +
           "    Price: $" + TIQ_Fixed(r.price, 2) + " | Volume 24h: $" + TIQ_Fixed(r.volume_24h_usd / 1000000.0, 1) +
           "M\r\n" + "    RSI: " + TIQ_Fixed(r.rsi_14, 1) + " | ADX: " + TIQ_Fixed(r.adx_14, 1) +
           " | Spread: " + TIQ_Fixed(r.spread_pct, 2) + "%\r\n" + "    Signal: " + signal +
           " | Score: " + TIQ_Fixed(r.score, 1) + "\r\n";
}

// Pair and code come from the client's whitelist, so they are escaped like the trend word.
std::string INT_DEVU_OpportunityJson(int32_t id, const DEVU_PairMetrics& r, const std::string& signal) {
    // The object is assembled as text and later inserted as raw JSON, so it must be valid by
    // itself. signal goes in unescaped, which requires DEVU_SignalType to return words without
    // quotes or backslashes.
    return "{\"menu_id\":" + std::to_string(id) + ",\"pair\":\"" + DEVU_JsonEscapeUtf8(r.pair) +
           "\",\"kraken_pair\":\"" + DEVU_JsonEscapeUtf8(r.kraken_pair) + "\",\"rank\":" + std::to_string(r.rank) +
           ",\"score\":" + TIQ_Mask(r.score, 2) + ",\"price\":" + TIQ_Mask(r.price, 2) +
           ",\"volume_24h_usd\":" + TIQ_Mask(r.volume_24h_usd, 2) + ",\"spread_pct\":" + TIQ_Mask(r.spread_pct, 4) +
           ",\"rsi_14\":" + TIQ_Mask(r.rsi_14, 2) + ",\"adx_14\":" + TIQ_Mask(r.adx_14, 2) +
           ",\"atr_14\":" + TIQ_Mask(r.atr_14, 2) + ",\"trend\":\"" + DEVU_JsonEscapeUtf8(r.trend) +
           "\",\"signal_type\":\"" + signal + "\"}";
}

// Builds the form a selection is returned in: empty answer fields, then the facts of the best
// record for comparison. records[0] must be the top of the ranking.
std::string INT_DEVU_SelectionTemplate(const DEVU_PairMetrics* records, int32_t count) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        // An empty object keeps the raw insertion into the result document valid.
        return "{}";
    }
    for (const wchar_t* name : {L"selected_pair", L"kraken_pair", L"direction", L"reason", L"confidence"}) {
        W_JSON_SetStringByPath(doc.get(), name, L"");
    }
    if (count > 0) {
        const DEVU_PairMetrics& top = records[0];
        W_JSON_SetStringByPath(doc.get(), L"scanner_top_pair", HTP_Utf8ToWide(top.pair));
        W_JSON_SetStringByPath(doc.get(), L"scanner_top_kraken_pair", HTP_Utf8ToWide(top.kraken_pair));
        W_JSON_ObjectSetNumberByPath(doc.get(), L"scanner_top_rank", top.rank);
        W_JSON_ObjectSetNumberByPath(doc.get(), L"scanner_top_score", top.score);
        W_JSON_SetStringByPath(doc.get(), L"scanner_top_signal_type", HTP_Utf8ToWide(DEVU_SignalType(top)));
        W_JSON_SetStringByPath(doc.get(), L"scanner_top_trend", HTP_Utf8ToWide(top.trend));
        // Lead of the best record over the next one: scores of 82.5 and 79.0 give 3.5. A single
        // record has no rival and gets 0.
        W_JSON_ObjectSetNumberByPath(doc.get(), L"scanner_top_score_gap_to_second",
                                     count > 1 ? top.score - records[1].score : 0.0);
    }
    // Starting values only; the selection has not been made yet, so nothing can be computed for it
    // here.
    for (const wchar_t* name : {L"scanner_selected_rank", L"scanner_selected_score", L"scanner_score_gap_from_top"}) {
        W_JSON_ObjectSetNumberByPath(doc.get(), name, 0);
    }
    const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
    return HTP_WideToUtf8(text);
}

}  // namespace

// Builds the menu and the JSON list in one pass over the same records, then puts both into one
// document. As they share id and signal, the choice [2] in the menu is the opportunity with
// menu_id 2.
int32_t DEVU_BuildScanResultJson(const DEVU_PairMetrics* records, int32_t count, std::string& text) {
    std::string menu = kMenuHead;
    std::string items;
    for (int32_t i = 0; i < count; ++i) {
        const std::string signal = DEVU_SignalType(records[i]);
        menu += INT_DEVU_MenuBlock(i + 1, records[i], signal);
        // The comma goes before each item but the first, so that the brackets added later close a
        // valid array.
        items += (i > 0 ? "," : "") + INT_DEVU_OpportunityJson(i + 1, records[i], signal);
    }
    const std::string stamp = DEVU_Stamp();
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        // DEVU_RunScan replaces this text with its own failure document when it sees the -1.
        text = "{\"error\":\"Failed to create JSON document\"}";
        return -1;
    }
    W_JSON_SetStringByPath(doc.get(), L"scanner_version", L"1.0");
    W_JSON_SetStringByPath(doc.get(), L"scan_time", HTP_Utf8ToWide(stamp));
    W_JSON_ObjectSetNumberByPath(doc.get(), L"opportunities_found", count);
    W_JSON_SetStringByPath(doc.get(), L"menu_type", L"trading_opportunities");
    W_JSON_SetRawJsonByPath(doc.get(), L"opportunities", HTP_Utf8ToWide("[" + items + "]"));
    // Inserted raw, so that readers find a nested object here and not a string holding JSON.
    W_JSON_SetRawJsonByPath(doc.get(), L"selection_template",
                            HTP_Utf8ToWide(INT_DEVU_SelectionTemplate(records, count)));
    // Receives the list already cut to top_n, so pairs that passed the screen but fell below the
    // cut are not among its input.
    W_JSON_SetRawJsonByPath(doc.get(), L"near_miss_candidates", HTP_Utf8ToWide(DEVU_BuildNearMissJson(records, count)));
    W_JSON_SetStringByPath(doc.get(), L"text_menu", HTP_Utf8ToWide(menu));
    text = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    return 0;
}
