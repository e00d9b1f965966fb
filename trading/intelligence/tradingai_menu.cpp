// TradingAI decision menu.
//
// State: g_Session, process-wide, created empty and never reset or written to disk; g_SessionLock guards it (tool
// calls are already serialised by the request lock, but in-process callers may come from other threads). The
// stored Kraken credentials reach the client as the calling thread's request credentials.
//
// Keys 9 and 10 place and cancel real orders: each passes the live-order gate, and only for a choice that names the
// menu session that was running before the call.
#include "trading/intelligence/tradingai_menu.h"

#include <mutex>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/tool_args.h"
#include "trading/exchanges/cloud_tools.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/intelligence/ti_text.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

// Runs one decision menu for an AI client, shared by the whole process. Each FM_TradingAI_Menu
// call reads its arguments, updates the session under the lock, carries out one action and answers
// with the result and the full menu for the next step. Choices go through INT_Choose: two keys
// read the account through replaceable services, two place or cancel an order, and the rest are
// only echoed back. An order needs its steps in sequence: parse, load credentials, open the permit
// scope, pass the gate, send. The session lock and the services lock are never held together.
struct MenuSession {
    std::string sessionId;
    std::string broker;
    int32_t multivote = 0;
    // Counts choices that name a key, including unknown keys and refused orders. It runs on when
    // the session id changes.
    int32_t actionCount = 0;
};

std::mutex g_SessionLock;
MenuSession g_Session;  // guarded by g_SessionLock
std::mutex g_ServicesLock;
// The trading cycle's own Kraken account services; guarded by g_ServicesLock.
TaiKrakenAccountServices g_Services{&TIQC_LoadKrakenCredentials, &TIQC_KrakenBalanceJson, &TIQC_KrakenOpenOrdersJson};

struct MenuOption {
    const char* key;
    const char* label;
    const char* hint;  // nullptr: no parameter
    const char* action;
};

// Array order is the order shown to the client. Only keys 5, 6, 9 and 10 do work here; INT_Choose
// echoes the others. Hints are display text, so a change to the fields of key 9 also needs one in
// TAI_MenuPlaceOrder.
const MenuOption kOptions[] = {
    {"1", "SCAN MARKETS", nullptr, "scan_markets"},
    {"2", "ANALYZE PAIR", "PAIR", "analyze_pair"},
    {"3", "WEB RESEARCH", "QUERY", "web_research"},
    {"4", "TRADING IQ", "PAIR", "trading_iq"},
    {"5", "VIEW POSITIONS", nullptr, "view_positions"},
    {"6", "CHECK BALANCE", nullptr, "check_balance"},
    {"7", "RECORD LEARNING", "TOPIC|CATEGORY|NOTE", "record_learning"},
    {"8", "QUERY LEARNINGS", "SEARCH_TERM", "query_learnings"},
    {"9", "EXECUTE TRADE", "PAIR|SIDE|TYPE|QTY|PRICE", "execute_trade"},
    {"10", "CLOSE TRADE", "ORDER_ID_OR_ALL", "close_trade"},
    {"11", "WAIT", nullptr, "wait"},
    {"12", "END SESSION", nullptr, "end_session"},
};

TaiKrakenAccountServices INT_Services() {
    std::lock_guard<std::mutex> hold(g_ServicesLock);
    // Returns a copy, so the callbacks run without the lock and a slow request cannot block
    // TAI_SetKrakenAccountServices.
    return g_Services;
}

int32_t INT_LoadCredentials(std::string& key, std::string& secret) {
    key.clear();
    secret.clear();
    const TaiKrakenAccountServices s = INT_Services();
    // A loader that reports success but leaves a value empty counts as a failure. The clearing
    // also removes whatever a failed loader wrote.
    if (s.loadCredentials == nullptr || s.loadCredentials(key, secret) == 0 || key.empty() || secret.empty()) {
        key.clear();
        secret.clear();
        return 0;
    }
    return 1;
}

// Runs `request` with the stored credentials as this thread's Kraken request credentials.
template <typename Fn>
std::wstring INT_WithStoredKeys(const std::string& key, const std::string& secret, Fn request) {
    // The named object lives until request() has returned; a temporary would be destroyed at the
    // semicolon, before the call.
    KrakenCallCredentials call(key, secret);
    return request();
}

// The session check of an order choice: the session id the choice named against the one running before the call.
KtLiveOrder INT_MenuOrder(KtLiveOrderKind kind, const TaiMenuSessionIds& ids) {
    KtLiveOrder order;
    order.venue = "kraken";
    order.kind = kind;
    order.fromModelDecision = true;
    order.decisionId = ids.named;
    order.expectedId = ids.running;
    return order;
}

// The gate's refusal as the menu's error document; 1 when the gate passed.
int32_t INT_PassGate(const KtLiveOrder& order, std::string& answer) {
    KtLiveGateVerdict verdict;
    if (KT_LiveGate(order, verdict) == 1) {
        return 1;
    }
    answer = "{\"status\":\"error\",\"code\":\"" + verdict.code + "\",\"message\":\"" +
             W_JSON_EscapeStringUtf8(verdict.message) + "\"}";
    return 0;
}

// True when an exchange answer reports an error of its own (a non-empty "error" list).
bool INT_ExchangeRefused(const std::string& raw) {
    // An answer that does not parse gives false. Kraken sends an empty error list on success, so
    // the length decides, not the presence of the member.
    const JsonDoc doc(W_JSON_ParseStringUtf8(raw));
    if (!doc) {
        return false;
    }
    const bool refused = W_JSON_GetTypeByPathUtf8(doc.get(), "error") == kJsonTypeArray &&
                         W_JSON_ArrayGetLength(doc.get(), L"error") > 0;
    return refused;
}

std::string INT_Error(const std::string& message) {
    // The text is not escaped: pass fixed literals only, as the callers here do.
    return "{\"status\":\"error\",\"message\":\"" + message + "\"}";
}

// The first of `paths` that gives text, trimmed; "" when none does.
std::string INT_FirstText(int32_t doc, std::initializer_list<std::string> paths) {
    for (const std::string& path : paths) {
        const std::string v = plain::Trim(INT_CloudTools_ArgText(doc, path, ""));
        if (!v.empty()) {
            return v;
        }
    }
    return std::string();
}

// The tool's argument `name`, or the same name directly under "params".
std::string INT_Arg(int32_t doc, const std::string& name) {
    return INT_FirstText(doc, {ToolArgs::Path(name), "params." + name});
}

// A field of the "choice" argument (either place), else the same field given beside it (either place).
std::string INT_ChoiceArg(int32_t doc, const std::string& field) {
    // Precedence runs from inside choice to beside it, so a param given in both places is taken
    // from choice.
    return INT_FirstText(
        doc, {ToolArgs::Path("choice." + field), "params.choice." + field, ToolArgs::Path(field), "params." + field});
}

// A client text as a JSON string: cleaned as the menu shows texts, then escaped, so that no text can break the answer.
std::string INT_Str(const std::string& text) {
    return "\"" + TAI_JsonEscape(TAI_MenuText(text)) + "\"";
}

std::string INT_AccountAnswer(const std::string& key,
                              const std::string& action,
                              const std::string& param,
                              const std::string& reasoning,
                              const char* member,
                              const std::string& raw,
                              int32_t count) {
    // The status follows the exchange's answer: a request that got through but was refused is
    // reported as error, with the answer still attached. raw goes in as an escaped string, so the
    // client has to parse it a second time.
    const char* status = INT_ExchangeRefused(raw) ? "error" : "ok";
    return std::string("{\"status\":\"") + status + "\",\"selected_key\":" + INT_Str(key) +
           ",\"action\":" + INT_Str(action) + ",\"param\":" + INT_Str(param) + ",\"reasoning\":" + INT_Str(reasoning) +
           ",\"account_state\":{\"broker\":\"KRAKEN\",\"" + member + "\":\"" + TAI_JsonEscape(raw) +
           "\"},\"action_count\":" + std::to_string(count) + "}";
}

// The action result of "choose"/"select".
std::string INT_Choose(const std::string& key,
                       const std::string& param,
                       const std::string& reasoning,
                       const TaiMenuSessionIds& ids) {
    if (key.empty()) {
        return INT_Error("choice.selectedKey is required");
    }
    const std::string action = TAI_MenuKeyToAction(key);
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> hold(g_SessionLock);
        // Copied while locked, so that this answer reports its own number even when another thread
        // adds one. The lock ends before an exchange request starts.
        count = ++g_Session.actionCount;
    }
    std::string raw;
    if (action == "check_balance") {
        const TaiKrakenAccountServices s = INT_Services();
        if (s.balanceJson == nullptr || s.balanceJson(raw) == 0) {
            return "{\"status\":\"error\",\"action\":\"check_balance\",\"message\":\"Kraken credentials not "
                   "configured or balance request failed.\"}";
        }
        return INT_AccountAnswer(key, action, param, reasoning, "balance_raw", raw, count);
    }
    if (action == "view_positions") {
        const TaiKrakenAccountServices s = INT_Services();
        if (s.openOrdersJson == nullptr || s.openOrdersJson(raw) == 0) {
            return "{\"status\":\"error\",\"action\":\"view_positions\",\"message\":\"Kraken credentials not "
                   "configured or open orders request failed.\"}";
        }
        return INT_AccountAnswer(key, action, param, reasoning, "open_orders_raw", raw, count);
    }
    if (action == "execute_trade") {
        // 0 means raw is already a finished error document and is returned as it stands; 1 means
        // raw is the exchange's answer, which may still report an error.
        if (TAI_MenuPlaceOrder(param, ids, raw) == 0) {
            return raw;
        }
        return INT_AccountAnswer(key, action, param, reasoning, "order_result_raw", raw, count);
    }
    if (action == "close_trade") {
        if (TAI_MenuCancelOrder(param, ids, raw) == 0) {
            return raw;
        }
        return INT_AccountAnswer(key, action, param, reasoning, "cancel_result_raw", raw, count);
    }
    // The remaining keys have no effect beyond the count: the client gets its choice back with
    // status ok, or error for a key outside the menu.
    return std::string("{\"status\":\"") + (action == "invalid" ? "error" : "ok") +
           "\",\"selected_key\":" + INT_Str(key) + ",\"action\":" + INT_Str(action) + ",\"param\":" + INT_Str(param) +
           ",\"reasoning\":" + INT_Str(reasoning) + ",\"action_count\":" + std::to_string(count) + "}";
}

// Milliseconds since local midnight as ten digits.
std::string INT_NewSessionId() {
    const SYSTEMTIME t = INT_EXCH_NowLocal();
    // 09:30:15.250 gives 34215250 and so the id 0034215250. The last millisecond of a day,
    // 86399999, has eight digits, so there are always at least two leading zeros.
    const int64_t ms = ((static_cast<int64_t>(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    std::string digits = std::to_string(ms);
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

}  // namespace

void TAI_SetKrakenAccountServices(const TaiKrakenAccountServices& services) {
    std::lock_guard<std::mutex> hold(g_ServicesLock);
    // Replaces the whole set at once; a call that has already taken its copy finishes with the old
    // callbacks.
    g_Services = services;
}

std::string TAI_MenuText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out += '\'';
        } else if (c == '\r') {
            out += ' ';
            // A CR LF pair becomes one space, not two. The bound check covers a CR at the very
            // end.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return plain::Trim(out);
}

std::string TAI_JsonEscape(const std::string& text) {
    return INT_TI_JsonEscape(text, "\\r");
}

std::string TAI_MenuKeyToAction(const std::string& key) {
    for (const MenuOption& o : kOptions) {
        // Compares the exact text, so 09 is invalid. Blanks around a client's key are already
        // trimmed by INT_ChoiceArg.
        if (key == o.key) {
            return o.action;
        }
    }
    return "invalid";
}

std::string TAI_BuildMenuDocument(const std::string& sessionId, const std::string& broker, int32_t multivote) {
    std::string options;
    for (const MenuOption& o : kOptions) {
        options += std::string(options.empty() ? "" : ",") + "{\"key\":\"" + o.key + "\",\"label\":\"" + o.label +
                   "\"" + (o.hint != nullptr ? std::string(",\"param_hint\":\"") + o.hint + "\"" : std::string()) + "}";
    }
    return "{\"title\":\"TradingAI Decision Menu\",\"session_id\":" + INT_Str(sessionId) +
           ",\"broker\":" + INT_Str(broker) + ",\"multivote\":" + (multivote != 0 ? "1" : "0") +
           ",\"instructions\":\"Execution mode is abstracted. Do not infer paper/live. Choose next key and optional "
           "param.\",\"options\":[" +
           options + "]}";
}

int32_t TAI_MenuPlaceOrder(const std::string& param, const TaiMenuSessionIds& ids, std::string& answer) {
    answer.clear();
    std::string fields[5];
    size_t from = 0;
    // Splits at the first four bars: XRP/USD|buy|limit|25|0.5 gives five fields, and a shorter
    // text leaves the later ones empty. A from of npos marks the end of the text.
    for (int32_t i = 0; i < 5 && from != std::string::npos; ++i) {
        const size_t bar = i < 4 ? param.find('|', from) : std::string::npos;  // the price keeps further bars
        fields[i] = plain::Trim(param.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        from = bar == std::string::npos ? std::string::npos : bar + 1;
    }
    const double quantity = INT_TI_LeadingNumber(fields[3]);
    // The negated comparison refuses NaN as well as zero and negative quantities. The price may be
    // missing, since a market order needs none.
    if (fields[0].empty() || fields[1].empty() || fields[2].empty() || !(quantity > 0)) {
        answer = INT_Error("Param must be PAIR|SIDE|TYPE|QTY|PRICE");
        return 0;
    }
    std::string key;
    std::string secret;
    if (INT_LoadCredentials(key, secret) == 0) {
        answer = INT_Error("Kraken credentials not configured.");
        return 0;
    }
    const double price = INT_TI_LeadingNumber(fields[4]);
    KtLiveOrder order = INT_MenuOrder(KtLiveOrderKind::Place, ids);
    order.pair = fields[0];
    const bool market = plain::Lower(fields[2]) == "market";
    // The order's value for the gate. A limit order of 25 at 0.5 gives 12.5; a market order, or
    // one without a positive price, is valued at the reference price instead.
    order.notional = quantity * (!market && price > 0 ? price : KT_LiveReferencePrice(order.venue, order.pair));
    // Opened before the gate and alive until the function returns, so that one scope spans both
    // the check and the request.
    KtLivePermitScope permit;
    if (INT_PassGate(order, answer) == 0) {
        return 0;
    }
    answer = HTP_WideToUtf8(INT_WithStoredKeys(key, secret, [&] {
        // The client function takes the type before the side, the reverse of the param text. Both
        // are strings, so a swap would still compile.
        return KRAKEN_AddOrder(plain::Upper(fields[0]), plain::Lower(fields[2]), plain::Lower(fields[1]), quantity,
                               price);
    }));
    if (answer.empty()) {
        answer = INT_Error("Kraken AddOrder request failed.");
        return 0;
    }
    return 1;
}

int32_t TAI_MenuCancelOrder(const std::string& txidText, const TaiMenuSessionIds& ids, std::string& answer) {
    answer.clear();
    const std::string txid = plain::Trim(txidText);
    if (txid.empty()) {
        answer = INT_Error("Order txid is required.");
        return 0;
    }
    std::string key;
    std::string secret;
    if (INT_LoadCredentials(key, secret) == 0) {
        answer = INT_Error("Kraken credentials not configured.");
        return 0;
    }
    KtLivePermitScope permit;
    // Pair and value stay at their defaults, as only the txid is given for a cancel. Credentials
    // were loaded first, so missing keys are reported before the gate is asked.
    if (INT_PassGate(INT_MenuOrder(KtLiveOrderKind::Cancel, ids), answer) == 0) {
        return 0;
    }
    answer = HTP_WideToUtf8(INT_WithStoredKeys(key, secret, [&] { return KRAKEN_CancelOrder(txid); }));
    if (answer.empty()) {
        answer = INT_Error("Kraken CancelOrder request failed.");
        return 0;
    }
    return 1;
}

int32_t FM_TradingAI_Menu(int32_t doc) {
    std::string action = plain::Lower(INT_Arg(doc, "action"));
    action = action.empty() ? "start" : action;
    const std::string sessionId = INT_Arg(doc, "session_id");
    const std::string broker = plain::Upper(INT_Arg(doc, "broker"));
    const std::string multivote = INT_Arg(doc, "multivote");
    const std::string key = INT_ChoiceArg(doc, "selectedKey");
    const std::string param = INT_ChoiceArg(doc, "param");
    const std::string reasoning = INT_ChoiceArg(doc, "reasoning");
    MenuSession now;
    TaiMenuSessionIds ids;
    ids.named = sessionId;
    {
        std::lock_guard<std::mutex> hold(g_SessionLock);
        // Must be read before the session takes over the named id below. Read afterwards, the two
        // ids would be equal for every call that names one, and comparing them would mean nothing.
        // It is empty when no session was running.
        ids.running = g_Session.sessionId;
        if (!sessionId.empty()) {
            g_Session.sessionId = sessionId;
        } else if (g_Session.sessionId.empty()) {
            // A call without an id joins the running session; an id is generated only when there
            // is none yet.
            g_Session.sessionId = INT_NewSessionId();
        }
        if (!broker.empty()) {
            g_Session.broker = broker;
        } else if (g_Session.broker.empty()) {
            g_Session.broker = "KRAKEN";
        }
        if (!multivote.empty()) {
            // Any number other than zero counts as 1, and a missing argument keeps the earlier
            // setting.
            g_Session.multivote = INT_TI_LeadingNumber(multivote) != 0 ? 1 : 0;
        }
        // The envelope is built from this copy, so it describes the session as this call left it
        // even if another thread changes it meanwhile.
        now = g_Session;
    }
    std::string result;
    if (action == "start" || action == "show" || action == "menu") {
        result = "{\"status\":\"menu_ready\",\"message\":\"Select next action key.\"}";
    } else if (action == "status") {
        std::lock_guard<std::mutex> hold(g_SessionLock);
        result = "{\"status\":\"ok\",\"session_id\":" + INT_Str(g_Session.sessionId) +
                 ",\"broker\":" + INT_Str(g_Session.broker) + ",\"multivote\":" + std::to_string(g_Session.multivote) +
                 ",\"action_count\":" + std::to_string(g_Session.actionCount) + "}";
    } else if (action == "choose" || action == "select") {
        // Called without the session lock, because INT_Choose takes it itself and std::mutex is
        // not recursive.
        result = INT_Choose(key, param, reasoning, ids);
    } else {
        result = INT_Error("Unknown action. Use start/show/choose/status.");
    }
    const std::string flag = now.multivote != 0 ? "1" : "0";
    // result is inserted as JSON, not as a quoted string, so every branch above must produce one
    // complete object.
    const std::string envelope =
        "{\"tool\":\"TradingAI::DecisionMenu\",\"session_id\":" + INT_Str(now.sessionId) +
        ",\"broker\":" + INT_Str(now.broker) + ",\"multivote\":" + flag + ",\"action_result\":" + result +
        ",\"next_menu\":" + TAI_BuildMenuDocument(now.sessionId, now.broker, now.multivote) + "}";
    // Parsing the assembled text also checks it: if a piece is malformed, the client gets the
    // fixed error below. By then the chosen action has already run.
    int32_t answer = W_JSON_ParseString(HTP_Utf8ToWide(envelope));
    if (answer <= 0) {
        answer = W_JSON_ParseString(L"{\"status\":\"error\",\"message\":\"Failed to build DecisionMenu response\"}");
    }
    return INT_CloudTools_JsonResult(answer);
}
