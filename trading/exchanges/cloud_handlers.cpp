// The three CloudTools handlers with code of their own: speech synthesis, a raw Kraken request and the Binance
// operations.
//
// State: g_CloudTools_LastNonce, the last nonce of the Kraken handler (never reset, so its nonces only grow within a
// run), guarded by g_NonceLock so that two calls on different threads never get the same nonce. The Binance
// handler's credential overrides are the calling thread's request credentials of the Binance client, so trading
// threads that use the process-wide key at the same time are never affected.
//
// Every order request, Kraken's raw ones included, passes the live-order gate right before it is sent; the gate
// judges the order's pair and value, which these handlers read from the request they are about to send.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_speech.h"
#include "ai/providers/openai_state.h"
#include "config/config_file.h"
#include "core/plain_text.h"
#include "core/base_hash.h"
#include "json/json.h"
#include "net/base64.h"
#include "net/url.h"
#include "core/text_encoding.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/cloud_tools.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/controls/live_order_gate.h"

namespace {

// Each entry point takes the handle of a parsed request, reads its arguments as trimmed text and
// ends in a failed response with a code or in a small JSON document turned into a completed
// response. The Kraken path picks public or private first. A private call then passes the endpoint
// kind, the trading switch, the credentials and, for orders, the gate before a nonce is drawn, the
// body signed and posted. The Binance path installs credentials for the call and hands over to one
// function that compares action names in turn. Speech synthesis runs through the OpenAI provider's
// own settings.
constexpr char kSpeechTool[] = "CloudTools::OpenAITextToSpeech";
constexpr char kKrakenTool[] = "CloudTools::KrakenRequest";
constexpr char kBinanceTool[] = "CloudTools::BinanceRequest";
// Text for the error message alone; the accepted names are those compared in INT_RunBinanceAction.
// A new action has to be added there, here and in the action parameter's description in the tool
// table.
constexpr char kValidActions[] =
    "time, ticker, price, orderbook, klines, account, balance, openorders, placeorder, cancelorder, orderstatus";

std::mutex g_NonceLock;              // guards g_CloudTools_LastNonce
std::string g_CloudTools_LastNonce;  // decimal digits; empty at start

// An argument in the MCP form (params.arguments.NAME), else in the flat form (params.NAME), trimmed.
std::string INT_Arg(int32_t doc, const std::string& name) {
    // Trimming comes before the test, so a blank-only value in the MCP form counts as absent and
    // the flat form is still tried.
    std::string value = plain::Trim(INT_CloudTools_ArgText(doc, ToolArgs::Path(name), ""));
    if (value.empty()) {
        value = plain::Trim(INT_CloudTools_ArgText(doc, "params." + name, ""));
    }
    return value;
}

// A credential argument, else (with a configuration loaded) the stored credential of that name.
std::string INT_ArgOrStoredKey(int32_t doc, const std::string& name, const char* storedName) {
    // The caller's own value wins. The stored lookup overwrites its output even when it finds
    // nothing, which does no harm here because the value is already empty at that point.
    std::string value = INT_Arg(doc, name);
    if (value.empty() && MCP_ConfigDoc > 0) {
        INT_CloudTools_LoadPlainKey(storedName, value);
    }
    return value;
}

// A number argument; 0 when absent or not a plain number.
double INT_ArgNumber(int32_t doc, const std::string& name) {
    // Absent, malformed and a real zero all come back as 0, so a caller cannot tell them apart and
    // has to test for a positive number: "0.5" gives 0.5, "abc" gives 0.
    std::string text = INT_Arg(doc, name);
    if (text.empty() || BAS_IsNumericText(text) != 1) {
        return 0.0;
    }
    return std::strtod(text.c_str(), nullptr);
}

// A result document with the members in order, all strings.
int32_t INT_Result(std::initializer_list<std::pair<const wchar_t*, std::string>> members) {
    // A handle of 0 or below means no document was made. The 0 returned then is what INT_Complete
    // turns into JSON_BUILD_FAILED, so callers can nest the two calls without a check of their
    // own.
    const int32_t doc = W_JSON_NewObjectDoc();
    if (doc <= 0) {
        return 0;
    }
    for (const auto& m : members) {
        W_JSON_SetStringByPath(doc, m.first, HTP_Utf8ToWide(m.second));
    }
    return doc;
}

// Ends a handler with the given document. The document is freed on the way, so the handle must not
// be used after this call.
int32_t INT_Complete(const char* tool, int32_t doc) {
    if (doc <= 0) {
        return MCP_IO_FailedResponse(tool, "JSON_BUILD_FAILED", "Could not create response document.");
    }
    return INT_CloudTools_JsonResult(doc);
}

// The next nonce of the handler: the UTC stamp, or the last nonce plus one when the stamp is not above it.
std::string INT_NextHandlerNonce() {
    // The stamp is taken before the lock, so two threads can arrive here in the opposite order of
    // their stamps. The comparison below covers that case as well as two calls with an equal
    // stamp.
    const std::string stamp = INT_EXCH_UtcStampDigits();
    std::lock_guard<std::mutex> hold(g_NonceLock);
    const unsigned long long now = std::strtoull(stamp.c_str(), nullptr, 10);
    std::string nonce = stamp;
    if (!g_CloudTools_LastNonce.empty()) {
        const unsigned long long last = std::strtoull(g_CloudTools_LastNonce.c_str(), nullptr, 10);
        // Compared as numbers, not as text. With a last nonce of 1005, a stamp of 1003 or 1005
        // gives 1006, while 1010 is used as it is.
        if (now <= last) {
            nonce = std::to_string(last + 1);
        }
    }
    // Stored while the lock is still held; released earlier, a second thread could read the old
    // value and return the same nonce.
    g_CloudTools_LastNonce = nonce;
    return nonce;
}

// The members of a form body, decoded; false when a key repeats (the exchange's reading of it cannot be known).
bool INT_ParseForm(const std::string& form, std::vector<std::pair<std::string, std::string>>& members) {
    auto decode = [](std::string text) {
        // Plus signs become blanks before percent-decoding, so an encoded plus survives: "a%2Bb+c"
        // decodes to "a+b c". In the opposite order it would turn into a blank too.
        std::replace(text.begin(), text.end(), '+', ' ');
        return plain::Utf8(HTP_UrlDecode(text));
    };
    size_t from = 0;
    while (from < form.size()) {
        size_t amp = form.find('&', from);
        // Without a further ampersand the item runs to the end, and the next start lies beyond the
        // size, which ends the loop.
        amp = amp == std::string::npos ? form.size() : amp;
        const std::string item = form.substr(from, amp - from);
        from = amp + 1;
        // Doubled or trailing ampersands yield empty items, which are passed over: "a=1&&b=2" has
        // two members.
        if (item.empty()) {
            continue;
        }
        const size_t eq = item.find('=');
        // Keys are compared decoded and in lower case, so "pair=A&PAIR=B" or a percent-encoded
        // spelling of the same key counts as a repeat. An item without an equals sign is a key as
        // a whole, with an empty value.
        const std::string key = plain::Lower(decode(item.substr(0, eq)));
        for (const auto& m : members) {
            if (m.first == key) {
                return false;
            }
        }
        // Only the first equals sign separates, so "a=b=c" gives key "a" and value "b=c".
        members.emplace_back(key, eq == std::string::npos ? std::string() : decode(item.substr(eq + 1)));
    }
    return true;
}

// The key has to be passed in lower case, as INT_ParseForm stores it. An absent member and an
// empty one both give an empty text.
std::string INT_FormValue(const std::vector<std::pair<std::string, std::string>>& members, const char* key) {
    for (const auto& m : members) {
        if (m.first == key) {
            return plain::Trim(m.second);
        }
    }
    return std::string();
}

// Zero, negative and non-numeric text all become 0, which INT_KrakenOrder treats as "no value
// given".
double INT_PositiveNumber(std::string text) {
    const double value = BAS_IsNumericText(text) == 1 ? std::strtod(text.c_str(), nullptr) : 0.0;
    return value > 0 ? value : 0.0;
}

// The order of a raw Kraken order request, as the live-order gate judges it. Only AddOrder and EditOrder name one
// pair and one volume; the batch and amend requests leave the pair empty, so the gate refuses them.
KtLiveOrder INT_KrakenOrder(const std::string& endpoint, const std::string& params) {
    KtLiveOrder order;
    order.venue = "kraken";
    const std::string name = plain::Lower(endpoint);
    // A prefix test, so each endpoint whose name begins with "cancel" is judged as a cancellation,
    // and neither pair nor value is read for it.
    if (plain::StartsWith(name, "cancel")) {
        order.kind = KtLiveOrderKind::Cancel;
        return order;
    }
    std::vector<std::pair<std::string, std::string>> form;
    // A form with a repeated key leaves here as well, with no pair set, because the value judged
    // might differ from the one the exchange takes.
    if ((name != "addorder" && name != "editorder") || !INT_ParseForm(params, form)) {
        return order;
    }
    order.pair = INT_FormValue(form, "pair");
    const double volume = INT_PositiveNumber(INT_FormValue(form, "volume"));
    // The flags are a list in one text, so "post,viqc" has to match too; hence a search instead of
    // a comparison. With this flag a volume of 500 is a value of 500, whatever the price.
    if (plain::Lower(INT_FormValue(form, "oflags")).find("viqc") != std::string::npos) {
        order.notional = volume;  // the volume is given in the quote currency
    } else {
        // A price sent along with a market order is ignored, since the order would not be filled
        // at it. A limit order for 0.5 at 60000 comes to 30000.
        double price = plain::Lower(INT_FormValue(form, "ordertype")) == "market"
                           ? 0.0
                           : INT_PositiveNumber(INT_FormValue(form, "price"));
        // Market orders and orders without a usable price are valued at the reference price. With
        // a volume of 0 the lookup is spared, as the product is 0 anyway.
        if (!(price > 0) && volume > 0) {
            price = KT_LiveReferencePrice(order.venue, order.pair);
        }
        order.notional = volume * price;
    }
    // The conversion stops at the first character that is not part of a number, so "5:1" reads as
    // 5, and an empty text or "none" reads as 0. A value of 30000 at "5:1" is judged as 150000; 1
    // or less leaves it unchanged.
    const double leverage = std::strtod(INT_FormValue(form, "leverage").c_str(), nullptr);
    if (leverage > 1) {
        order.notional *= leverage;  // a margin order commits its leveraged value
    }
    return order;
}

int32_t INT_GateRefusal(const char* tool, const KtLiveGateVerdict& verdict) {
    return MCP_IO_FailedResponse(tool, verdict.code, verdict.message);
}

// Restores the thread's Binance request credentials on every way out of the handler.
struct INT_BinanceCredentialScope {
    // Set only once this call has installed credentials, so a call that installed none clears
    // nothing when it ends.
    bool active = false;
    ~INT_BinanceCredentialScope() {
        if (active) {
            BINANCE_ClearRequestCredentials();
        }
    }
};

// Takes the client's last message, so it has to run right after the failed call, before another
// client call can replace that message.
int32_t INT_BinanceApiError() {
    return MCP_IO_FailedResponse(kBinanceTool, "API_ERROR", plain::Utf8(BINANCE_GetLastMessage()));
}

// An empty answer is the sign of a failed call. Otherwise the exchange's text goes into "raw" as
// one string, not as parsed JSON, so the reader has to parse it separately.
int32_t INT_BinanceRaw(const std::wstring& answer, const std::string& action, bool withAction) {
    if (answer.empty()) {
        return INT_BinanceApiError();
    }
    const int32_t doc = W_JSON_NewObjectDoc();
    if (doc > 0) {
        W_JSON_SetStringByPath(doc, L"status", L"ok");
        if (withAction) {
            W_JSON_SetStringByPath(doc, L"action", plain::Wide(action));
        }
        W_JSON_SetStringByPath(doc, L"raw", answer);
    }
    return INT_Complete(kBinanceTool, doc);
}

// Expects the action in lower case. The return value is a finished response, with -1 kept for an
// unknown name, so no branch may use -1 for a failure of its own.
int32_t INT_RunBinanceAction(int32_t doc, const std::string& action, const std::string& symbol) {
    if (action == "time") {
        const std::string t = BINANCE_Time();
        return t.empty() ? INT_BinanceApiError()
                         : INT_Complete(kBinanceTool, INT_Result({{L"status", "ok"}, {L"serverTime", t}}));
    }
    if (action == "price") {
        const std::string p = BINANCE_GetPrice(symbol);
        return p.empty()
                   ? INT_BinanceApiError()
                   : INT_Complete(kBinanceTool, INT_Result({{L"status", "ok"}, {L"symbol", symbol}, {L"price", p}}));
    }
    // The symbol argument names an asset here, such as USDT, not a trading pair, and is reported
    // back as "asset".
    if (action == "balance") {
        const std::string free = BINANCE_GetFreeBalance(symbol);
        return INT_Complete(kBinanceTool, INT_Result({{L"status", "ok"}, {L"asset", symbol}, {L"free", free}}));
    }
    if (action == "ticker") {
        return INT_BinanceRaw(BINANCE_Ticker24h(symbol), action, false);
    }
    if (action == "orderbook") {
        return INT_BinanceRaw(BINANCE_OrderBook(symbol, 10), action, false);
    }
    // Interval and count are fixed at ten one-hour candles, with no start or end passed; the
    // request has no argument that changes them.
    if (action == "klines") {
        return INT_BinanceRaw(BINANCE_Klines(symbol, "1h", 10, "", ""), action, false);
    }
    if (action == "account") {
        return INT_BinanceRaw(BINANCE_Account(), action, false);
    }
    if (action == "openorders") {
        return INT_BinanceRaw(BINANCE_OpenOrders(symbol), action, false);
    }
    if (action == "placeorder") {
        std::string side = plain::Upper(INT_Arg(doc, "side"));
        std::string type = plain::Upper(INT_Arg(doc, "type"));
        std::string tif = plain::Upper(INT_Arg(doc, "timeInForce"));
        const double quantity = INT_ArgNumber(doc, "quantity");
        // Written as a negation so that whatever is not above zero is turned away, an absent or
        // non-numeric quantity included, before the gate is asked or anything is sent.
        if (!(quantity > 0)) {
            return MCP_IO_FailedResponse(kBinanceTool, "MISSING_PARAM", "placeorder requires numeric quantity > 0.");
        }
        // The default has to be in place before the order is valued, because the type decides
        // below which price counts.
        type = type.empty() ? "MARKET" : type;
        const double price = INT_ArgNumber(doc, "price");
        const double stopPrice = INT_ArgNumber(doc, "stopPrice");
        KtLiveOrder order;
        order.venue = "binance";
        order.pair = symbol;
        // A market order's value is the current price's; a limit or stop order's the higher of its two prices.
        const double orderPrice = type == "MARKET" ? 0.0 : std::max(price, stopPrice);
        // A quantity of 2 with price 100 and stop price 110 is judged as 220. A type other than
        // MARKET that comes without any price falls back to the reference price as well.
        order.notional = quantity * (orderPrice > 0 ? orderPrice : KT_LiveReferencePrice(order.venue, symbol));
        // Declared ahead of the gate and alive until the function returns, so it spans both the
        // verdict and the sending below. In a narrower block it would end before the order goes
        // out.
        KtLivePermitScope permit;
        KtLiveGateVerdict verdict;
        if (KT_LiveGate(order, verdict) == 0) {
            return INT_GateRefusal(kBinanceTool, verdict);
        }
        // Symbol, type, quantity and prices are the same variables the gate's order was built
        // from; keep it so, or the gate judges something else than what is sent. A missing side
        // goes out as BUY, a missing time in force as GTC.
        return INT_BinanceRaw(BINANCE_PlaceOrder(symbol, side.empty() ? "BUY" : side, type, quantity, price, stopPrice,
                                                 tif.empty() ? "GTC" : tif),
                              action, true);
    }
    if (action == "cancelorder" || action == "orderstatus") {
        std::string id;
        // The first non-blank spelling wins, and "orderId" in either form is tried before
        // "order_id".
        for (const std::string& path : {ToolArgs::Path("orderId"), std::string("params.orderId"),
                                        ToolArgs::Path("order_id"), std::string("params.order_id")}) {
            id = plain::Trim(INT_CloudTools_ArgText(doc, path, ""));
            if (!id.empty()) {
                break;
            }
        }
        if (id.empty()) {
            return MCP_IO_FailedResponse(kBinanceTool, "MISSING_PARAM", action + " requires orderId.");
        }
        // A status query changes nothing at the exchange, so it branches off before the gate.
        if (action == "orderstatus") {
            return INT_BinanceRaw(BINANCE_OrderStatus(symbol, id), action, true);
        }
        KtLiveOrder order;
        order.venue = "binance";
        // For a cancellation the gate gets the venue and the kind; no pair or value is filled in.
        order.kind = KtLiveOrderKind::Cancel;
        KtLivePermitScope permit;
        KtLiveGateVerdict verdict;
        if (KT_LiveGate(order, verdict) == 0) {
            return INT_GateRefusal(kBinanceTool, verdict);
        }
        return INT_BinanceRaw(BINANCE_CancelOrder(symbol, id), action, true);
    }
    return -1;  // not an action of the table
}

}  // namespace

std::string INT_CloudTools_DefaultSpeechPath() {
    // The folder name is appended without a separator, so the program folder has to end in a
    // backslash.
    const std::wstring folder = UTL_GetProgramFolder() + L"Captures\\";
    CreateDirectoryW(folder.c_str(), nullptr);  // one level; an existing folder is fine
    // One reading of the clock serves both date and time; two readings could straddle midnight and
    // pair the old date with the new time.
    const SYSTEMTIME now = INT_EXCH_NowLocal();
    std::string stamp = INT_EXCH_DateText(now) + "_" + INT_EXCH_TimeText(now);
    // Windows allows no colon in a file name, so a time such as 14:05:09 becomes 140509.
    stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
    return plain::Utf8(folder) + "Cloud_TTS_" + stamp + ".mp3";
}

// The service switch is checked before the arguments, so a disabled service answers DISABLED even
// to an incomplete request. The answer reports the voice in force in the provider settings, not
// the argument, so a request without a voice still learns which one was used.
int32_t FM_CloudTools_OpenAITextToSpeech(int32_t doc) {
    if (!AIU_IsServiceEnabled("tts")) {
        return MCP_IO_FailedResponse(kSpeechTool, "DISABLED", "OpenAI TTS service is disabled in settings.");
    }
    const std::string text = INT_Arg(doc, "text");
    if (text.empty()) {
        return MCP_IO_FailedResponse(kSpeechTool, "MISSING_PARAM", "Required parameter 'text' is missing.");
    }
    const std::string voice = INT_Arg(doc, "voice");
    std::string target = INT_Arg(doc, "target_file");
    if (target.empty()) {
        target = INT_CloudTools_DefaultSpeechPath();
    }
    if (!voice.empty()) {
        AIU_SetTTSVoice(voice);
    }
    const std::wstring written = AIU_TextToSpeech(HTP_Utf8ToWide(text), HTP_Utf8ToWide(target));
    if (written.empty()) {
        return MCP_IO_FailedResponse(kSpeechTool, "OPENAI_FAILED", plain::Utf8(AIU_GetLastError()));
    }
    return INT_Complete(
        kSpeechTool,
        INT_Result({{L"status", "ok"}, {L"tool", kSpeechTool}, {L"voice", AIU_GetTTSVoice()}, {L"file_path", target}}));
}

int32_t FM_CloudTools_KrakenRequest(int32_t doc) {
    std::string endpoint = INT_Arg(doc, "endpoint");
    if (endpoint.empty()) {
        return MCP_IO_FailedResponse(kKrakenTool, "MISSING_PARAM", "Required parameter 'endpoint' is missing.");
    }
    // Already form-encoded text, passed on unchanged as the query of a public call or as the rest
    // of a private body.
    const std::string params = INT_Arg(doc, "params");
    // A later spelling that reads as a flag wins: private, params.private, isPrivate, params.isPrivate.
    const ToolArgs args(doc);
    // Each reading is the default of the next, so an absent spelling keeps the earlier result:
    // private=true gives 1, and isPrivate=false after it turns that into 0.
    int32_t isPrivate = INT_CloudTools_ArgBool(doc, "params.private", args.Flag("private", false) ? 1 : 0);
    isPrivate = INT_CloudTools_ArgBool(doc, "params.isPrivate", args.Flag("isPrivate", isPrivate != 0) ? 1 : 0);
    // A prefix in the endpoint overrides the flags, in any letter case: "Private/Balance" becomes
    // "Balance" with a private call. Both tests run in turn, so "private/public/Time" ends as the
    // public "Time".
    if (endpoint.size() >= 8 && plain::Upper(endpoint.substr(0, 8)) == "PRIVATE/") {
        endpoint.erase(0, 8);
        isPrivate = 1;
    }
    if (endpoint.size() >= 7 && plain::Upper(endpoint.substr(0, 7)) == "PUBLIC/") {
        endpoint.erase(0, 7);
        isPrivate = 0;
    }
    const std::string host = KRAKEN_GetBaseUrl();
    std::string response;
    int32_t status = 0;
    if (isPrivate == 0) {
        std::string url = host + "/0/public/" + endpoint;
        if (!params.empty()) {
            url += "?" + params;
        }
        status = INT_EXCH_Send("GET", url, nullptr, HTP_HeaderArray(), response);
    } else {
        // Judged on the bare name, after the prefixes are gone. A refused endpoint is turned away
        // before any credential is read.
        const KrakenPrivateKind kind = KRAKEN_PrivateEndpointKind(endpoint);
        if (kind == KrakenPrivateKind::Refused) {
            return MCP_IO_FailedResponse(kKrakenTool, "ENDPOINT_NOT_ALLOWED",
                                         "Kraken private endpoint '" + endpoint +
                                             "' is not allowed: only account reads and order requests are sent, "
                                             "never funding or withdrawal requests.");
        }
        // Trading needs a loaded configuration with the switch on; without a configuration it is
        // off. Endpoints classed as reads are not affected.
        const bool tradingAllowed =
            MCP_ConfigDoc > 0 && W_JSON_GetBooleanByPath(MCP_ConfigDoc, L"CloudToolsKrakenTradingEnabled") != 0;
        if (!tradingAllowed && kind == KrakenPrivateKind::Order) {
            return MCP_IO_FailedResponse(kKrakenTool, "TRADING_DISABLED",
                                         "Kraken trading endpoints are disabled in Cloud settings.");
        }
        const std::string key = INT_ArgOrStoredKey(doc, "api_key", "KrakenAPIKey");
        std::string secret = INT_ArgOrStoredKey(doc, "api_secret", "KrakenAPISecret");
        // Normalised before the check below, so a secret of which nothing is left counts as
        // missing.
        if (!secret.empty()) {
            secret = MCPV_NormalizeBase64(secret);
        }
        if (key.empty() || secret.empty()) {
            return MCP_IO_FailedResponse(kKrakenTool, "MISSING_KEY",
                                         "Private Kraken call requires api_key and api_secret.");
        }
        // Declared outside the order branch on purpose: it has to live until the post further
        // down, not just until the verdict.
        KtLivePermitScope permit;
        if (kind == KrakenPrivateKind::Order) {
            KtLiveGateVerdict verdict;
            if (KT_LiveGate(INT_KrakenOrder(endpoint, params), verdict) == 0) {
                return INT_GateRefusal(kKrakenTool, verdict);
            }
        }
        const std::string path = "/0/private/" + endpoint;
        // Drawn after all the refusals above, so a refused request uses up no nonce. The same text
        // has to go into the body and into the signature, or the exchange rejects the call.
        const std::string nonce = INT_NextHandlerNonce();
        std::string body = "nonce=" + KRAKEN_UrlEncode(nonce);
        if (!params.empty()) {
            body += "&" + params;
        }
        std::string signature;
        // The signature covers path and body, so both must be sent exactly as signed; a change to
        // the body after this line would invalidate it.
        if (KRAKEN_SignRequest(path, nonce, body, secret, signature) != 0) {
            return MCP_IO_FailedResponse(kKrakenTool, "SIGN_FAILED", "Failed to create Kraken API signature.");
        }
        // A result of -1 means the sender did not let the order through, and the response then
        // holds its message instead of an answer from Kraken. Other outcomes are judged by the
        // HTTP status below.
        if (KRAKEN_PrivatePost(host + path, body, key, signature, response, status) == -1) {
            return MCP_IO_FailedResponse(kKrakenTool, "LIVE_ORDER_NOT_PERMITTED", response);
        }
    }
    // The status starts at 0, so a call that never received one fails here too. Success means a
    // 2xx status and no more: Kraken also reports errors inside a 200 answer, and those reach the
    // caller in "raw".
    if (status < 200 || status >= 300) {
        return MCP_IO_FailedResponse(kKrakenTool, "HTTP_FAILED",
                                     "Kraken request failed with HTTP status " + std::to_string(status) + ".");
    }
    // Built by hand because INT_Result writes strings only, while http_status is a number and
    // private a boolean. The endpoint is reported without its prefix.
    const int32_t result = W_JSON_NewObjectDoc();
    if (result > 0) {
        W_JSON_SetStringByPath(result, L"status", L"ok");
        W_JSON_SetStringByPath(result, L"tool", plain::Wide(kKrakenTool));
        W_JSON_ObjectSetNumberByPath(result, L"http_status", status);
        W_JSON_SetStringByPath(result, L"endpoint", HTP_Utf8ToWide(endpoint));
        W_JSON_SetBooleanByPath(result, L"private", isPrivate);
        W_JSON_SetStringByPath(result, L"raw", HTP_Utf8ToWide(response));
    }
    return INT_Complete(kKrakenTool, result);
}

int32_t FM_CloudTools_BinanceRequest(int32_t doc) {
    // Key and secret are read before BINANCE_Init and set again after it, so the process-wide
    // credentials outlast the initialisation that runs with each request. Moving the reads below
    // it would lose that.
    const std::string savedKey = BINANCE_GetApiKey();
    const std::string savedSecret = BINANCE_GetApiSecret();
    BINANCE_Init();
    BINANCE_SetApiKey(savedKey);
    BINANCE_SetApiSecret(savedSecret);
    const std::string given = INT_Arg(doc, "action");
    if (given.empty()) {
        return MCP_IO_FailedResponse(kBinanceTool, "MISSING_PARAM", "Required parameter 'action' is missing.");
    }
    const std::string symbol = INT_Arg(doc, "symbol");
    const std::string key = INT_ArgOrStoredKey(doc, "api_key", "BinanceAPIKey");
    const std::string secret = INT_ArgOrStoredKey(doc, "api_secret", "BinanceAPISecret");
    INT_BinanceCredentialScope scope;
    // One of the two is enough to install the pair; the other is passed as found, even if empty.
    // With neither, the client keeps using its process-wide credentials.
    if (!key.empty() || !secret.empty()) {
        BINANCE_SetRequestCredentials(key, secret);
        scope.active = true;
    }
    const int32_t result = INT_RunBinanceAction(doc, plain::Lower(given), symbol);
    // The error quotes the action as the caller spelled it, although matching ran on the
    // lower-case form.
    if (result == -1) {
        return MCP_IO_FailedResponse(kBinanceTool, "INVALID_ACTION",
                                     "Unknown action: " + given + ". Valid actions: " + kValidActions);
    }
    return result;
}
