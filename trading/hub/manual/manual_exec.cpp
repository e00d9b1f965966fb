// Manual order execution and position close. No state of its own beyond the hooks and the box seam: the order is
// read from the platform's controls each time, and the paper wallet or the exchange holds the outcome. Money moves
// only after the user answered Yes to the order's own confirmation; a close asks first whether to close, then the
// order it becomes asks again.
//
// g_hooks and g_box are set once by the platform (or a test) before use and read on the window thread.
#include "trading/hub/manual/manual_exec.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/manual/manual_fill.h"
#include "trading/hub/manual/manual_snapshot.h"
#include "trading/hub/manual/manual_live.h"
#include "trading/hub/pairs/pair_codes.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Controls of the platform window.
enum : int32_t {
    kPairBox = 6211,
    kPriceBox = 6221,
    kBuy = 6242,
    kSell = 6243,
    kQtyBox = 6245,
    kLimit = 6252,
    kLimitBox = 6254,
    kStatusLine = 6280,
    kStatusBox = 6281,
};
constexpr char kLineBreak[] = "\r\n";

KT_ManualExecHooks g_hooks;

int DefaultBox(const std::string& text, const std::string& caption, UINT style) {
    return MessageBoxW(nullptr, plain::Wide(text).c_str(), plain::Wide(caption).c_str(), style);
}
KT_ManualBoxFn g_box = &DefaultBox;

struct Ticket {
    std::string pair, side, type;
    double price = 0, qty = 0, limit = 0;
};

HWND Owner() {
    return g_hooks.owner != nullptr ? g_hooks.owner() : nullptr;
}

bool IsLive() {
    if (g_hooks.isLive == nullptr) {
        plain::Log(kLogDebug, "[Manual] KT_Manual_IsLive not available; paper trading");
        return false;
    }
    return g_hooks.isLive();
}

// A price shown with fewer decimals than it has is still computed at its full value, through the platform's record
// of what it wrote into the box.
double ReadNumber(HWND platform, int32_t id) {
    if (g_hooks.readNumber != nullptr) {
        return g_hooks.readNumber(platform, id);
    }
    return KT_LeadingNumber(KT_GetCtlText(platform, id));
}

void ShowNumber(HWND platform, int32_t id, double value, const std::string& text) {
    if (g_hooks.showNumber != nullptr) {
        g_hooks.showNumber(platform, id, value, text);
        return;
    }
    KT_SetCtlText(platform, id, text);
}

const char* ModeTag(bool live) {
    return live ? "[LIVE EXECUTION]" : "[PAPER TRADING]";
}

void RunHook(void (*hook)(HWND), HWND platform, const char* name) {
    if (hook == nullptr) {
        plain::Log(kLogDebug, std::string("[Manual] ") + name + " not available; step skipped");
        return;
    }
    hook(platform);
}

void SetStatus(HWND platform, const std::string& text) {
    KT_SetCtlText(platform, kStatusLine, text);
}

Ticket ReadTicket(HWND platform) {
    Ticket t;
    t.pair = plain::Trim(KT_GetCtlText(platform, kPairBox));
    t.price = ReadNumber(platform, kPriceBox);
    t.qty = ReadNumber(platform, kQtyBox);
    t.side = KT_GetCheck(platform, kSell) ? "sell" : "buy";
    const bool limit = KT_GetCheck(platform, kLimit);
    t.type = limit ? "limit" : "market";
    t.limit = limit ? ReadNumber(platform, kLimitBox) : 0;
    return t;
}

// The first failed check's message, or "" for a ticket that may be sent.
std::string Invalid(const Ticket& t) {
    if (t.pair.empty()) {
        return "Please enter a trading pair";
    }
    if (!(t.price > 0)) {
        return "Please fetch a valid price";
    }
    if (!(t.qty > 0)) {
        return "Please enter a valid quantity";
    }
    if (t.type == "limit" && !(t.limit > 0)) {
        return "Please enter a valid limit price";
    }
    return std::string();
}

std::string OrderQuestion(const Ticket& t, bool live) {
    const std::string at = t.type == "limit" ? "Limit " + KT_Manual_PriceText(t.limit) : std::string("Market");
    return t.side + " " + TIQ_Fixed(t.qty, 8) + " " + t.pair + " @ " + at + kLineBreak + kLineBreak + ModeTag(live) +
           kLineBreak + kLineBreak + "Proceed?";
}

std::string StatusForResult(const std::string& result) {
    if (plain::StartsWith(result, "[OK]")) {
        return "Order completed";
    }
    if (plain::StartsWith(result, "[PENDING]")) {
        return "Limit order not filled";
    }
    if (plain::Upper(result).find("FAILED") != std::string::npos || plain::StartsWith(result, "[ERROR]")) {
        return "Order failed";
    }
    return "Order finished";
}

// The quantity of the base asset held at the console's live venue; 0 without credentials, when the request
// fails or when the asset is not in the balance.
double LiveHolding(const std::string& symbol) {
    const std::string venue = plain::Lower(plain::Trim(INT_KT_CurrentVenue()));
    std::string key;
    std::string secret;
    if (venue == "kraken" && INT_KT_LoadKrakenKeys(key, secret) == 1) {
        std::string balance;
        KrakenCallCredentials call(key, secret);
        return KRAKEN_Balance(balance) == 1 ? INT_KT_KrakenBalanceOf(balance, INT_KT_KrakenAssetCode(symbol)) : 0;
    }
    if (venue == "binance" && INT_KT_LoadBinanceKeys(key, secret) == 1) {
        BinanceCallCredentials call(key, secret);
        return KT_LeadingNumber(BINANCE_GetFreeBalance(symbol));
    }
    return 0;
}

}  // namespace

void KT_Manual_Execute(HWND platform) {
    const Ticket t = ReadTicket(platform);
    const std::string invalid = Invalid(t);
    if (!invalid.empty()) {
        g_box(invalid, "Validation Error", MB_OK | MB_ICONWARNING);
        return;
    }
    const bool live = IsLive();
    if (g_box(OrderQuestion(t, live), "Confirm Order", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        SetStatus(platform, "Order cancelled by user");
        return;
    }
    SetStatus(platform, "Executing " + t.side + " order...");
    UpdateWindow(platform);  // the request below blocks the window's thread
    const std::string result = live ? KT_Manual_LiveOrder(t.pair, t.side, t.qty, t.price, t.type, t.limit)
                                    : KT_Manual_PaperFill(t.pair, t.side, t.qty, t.price, t.type, t.limit);
    plain::Log(kLogInfo, "[Manual] " + result);
    RunHook(g_hooks.loadSnapshot, platform, "KT_Manual_LoadSnapshot");
    KT_SetCtlText(platform, kStatusBox, KT_Manual_ResultForStatusBox(result));
    SetStatus(platform, StatusForResult(result));
    const HWND owner = Owner();
    if (owner != nullptr) {
        INT_KT_AppendResult(owner, "[Manual] " + result);
    }
}

void KT_Manual_ClosePosition(HWND platform) {
    const bool live = IsLive();
    std::string symbol;
    double qty = 0;
    if (live) {
        symbol = plain::Upper(INT_KT_PairBase(plain::Trim(KT_GetCtlText(platform, kPairBox))));
        qty = LiveHolding(symbol);
    } else {
        PaperWalletState wallet;
        if (!INT_KT_PaperLoadState(wallet)) {
            g_box("The paper wallet cannot be read; nothing was changed.", "Close Position", MB_OK | MB_ICONWARNING);
            return;
        }
        symbol = wallet.asset_symbol;
        qty = wallet.asset_qty;
    }
    if (!(qty > 0)) {
        g_box("No open position to close", "Close Position", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::string question =
        "Close entire position of " + TIQ_Fixed(qty, 8) + " " + symbol + "?" + kLineBreak + kLineBreak + ModeTag(live);
    if (g_box(question, "Confirm Close Position", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    KT_SetCheck(platform, kSell, 1);
    KT_SetCheck(platform, kBuy, 0);
    ShowNumber(platform, kQtyBox, qty, TIQ_Fixed(qty, 8));  // the whole position, not its 8-decimal text
    RunHook(g_hooks.updatePreview, platform, "KT_Manual_UpdatePreview");
    KT_Manual_Execute(platform);
}

std::string KT_Manual_ResultForStatusBox(const std::string& result) {
    std::string text = plain::Trim(result);
    text = plain::ReplaceAll(text, " | ", kLineBreak);
    text = plain::ReplaceAll(text, "[OK] ", std::string("OK") + kLineBreak);
    text = plain::ReplaceAll(text, "[PENDING] ", std::string("Pending") + kLineBreak);
    text = plain::ReplaceAll(text, "[ERROR] ", std::string("Error") + kLineBreak);
    return plain::Trim(text);
}

void KT_Manual_SetExecHooks(const KT_ManualExecHooks& hooks) {
    g_hooks = hooks;
}

void KT_Manual_SetMessageBox(KT_ManualBoxFn fn) {
    g_box = fn != nullptr ? fn : &DefaultBox;
}
