// Paper wallet texts in the trade console and the shared list and label routines.
#include "trading/console/kt_paper_view.h"

#include <vector>

#include "core/plain_text.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_baseline.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// The same control id as kLiveBox in kt_preflight.cpp. Change both together, or the balance label
// and the mode chip would read different boxes.
constexpr int kLiveBoxId = 5217;
constexpr char kRecordSeparator = 30;

// Null until INT_KT_SetPaperDialogRefresh installs a callback, and null again when the page passes
// null, so it is tested before the call.
KT_PaperDialogRefreshFn g_paperDialogRefresh = nullptr;

// Returns the trimmed text, not the original; a text of blanks counts as missing and gives the
// fallback.
std::string OrDefault(const std::string& text, const char* fallback) {
    const std::string value = plain::Trim(text);
    return value.empty() ? fallback : value;
}

}  // namespace

void INT_KT_ShowExecutionBalance(HWND window) {
    if (window == nullptr) {
        return;
    }
    std::string text = "Execution Balance: PAPER";
    // The venue matters only while the live box is ticked. A ticked box on a venue without a live
    // balance shows "Live Balance N/A" and does not fall back to the paper text.
    if (KT_GetCheck(window, kLiveBoxId)) {
        text = INT_KT_VenueSupportsLiveBalance(INT_KT_CurrentVenue()) ? "Execution Balance: LIVE" : "Live Balance N/A";
    }
    KT_SetCtlText(window, kKtExecutionBalanceId, text);
}

void INT_KT_ShowBaselineSummary(HWND window) {
    // The path is tested first so that a missing report and an unreadable one get different
    // messages. Both still print a promotion_readiness line.
    if (INT_KT_NewestMicroBaselinePath().empty()) {
        INT_KT_AppendResult(window, "  promotion_readiness: <unavailable>");
        INT_KT_AppendResult(window, "  Baseline: no baseline report available");
        return;
    }
    KT_MicroBaseline b;
    if (!INT_KT_ReadMicroBaseline(b)) {
        INT_KT_AppendResult(window, "  promotion_readiness: <unavailable>");
        INT_KT_AppendResult(window, "  Baseline: latest report unreadable");
        return;
    }
    // A blank status reads as "not ready", so a report that lacks the value is not shown as
    // promoted.
    INT_KT_AppendResult(window, "  promotion_readiness: " + OrDefault(b.status, "not ready"));
    INT_KT_AppendResult(window, "  Baseline summary: winner mm=" + OrDefault(b.winning_preset, "n/a") +
                                    " | strategy pnl=$" + TIQ_Fixed(b.realized_pnl, 2) + " | expectancy=$" +
                                    TIQ_Fixed(b.expectancy, 2) + " | turnover=" + TIQ_Fixed(b.turnover, 2) +
                                    " | median_hold_h=" + TIQ_Fixed(b.median_hold_hours, 1));
    INT_KT_AppendResult(window, "  Baseline reference: random avg pnl=$" + TIQ_Fixed(b.random_avg_pnl, 2) +
                                    " | buy_hold pnl=$" + TIQ_Fixed(b.buy_hold_pnl, 2) + " | delta_vs_random=$" +
                                    TIQ_Fixed(b.strategy_vs_random, 2));
    INT_KT_AppendResult(window, "  Baseline report: " + b.path);
}

void INT_KT_ShowPaperBalance(HWND window) {
    if (window == nullptr) {
        return;
    }
    // The text in the pair box wins, even when it is not the current pair; the current pair is
    // used only for a blank box.
    std::string pair = plain::Trim(KT_GetCtlText(window, kKtPairBoxId));
    if (pair.empty()) {
        pair = INT_KT_CurrentPair();
    }
    INT_KT_AppendResult(window, "[Paper Balance] " + INT_KT_NowText());
    INT_KT_AppendResult(window, "  " + INT_KT_PaperWalletSummary(pair));
    INT_KT_AppendResult(window, "  Ledger: " + INT_KT_PaperLedgerPath());
    INT_KT_ShowBaselineSummary(window);
    INT_KT_RefreshPositionsView(window);
}

int32_t INT_KT_PaperFundFromBroker(HWND window, bool reset) {
    if (window == nullptr && INT_KT_IsTradingConsoleWindow(SettingsHub_CurrentTarget())) {
        window = SettingsHub_CurrentTarget();
    }
    const double cash = INT_KT_BrokerCashBalance();
    // Written as a negation so that a NaN is refused along with zero and negative cash. The
    // settings are still untouched at this point, so a failed fetch keeps the old start balance.
    if (!(cash > 0)) {
        INT_KT_AppendResult(window, "[Paper] Could not fetch real balance. Check API connection.");
        return 0;
    }
    KT_ConsoleSettings& s = KT_Settings();
    // These settings change before the wallet reset below, because the reset starts over from the
    // new balance. The start balance keeps the fetched value in full, while the snapshot is its
    // text with two decimals.
    s.paper_start_balance = cash;
    s.paper_funding_source = "broker_balance";
    s.paper_funding_snapshot = TIQ_Fixed(cash, 2);
    if (g_paperDialogRefresh != nullptr) {
        g_paperDialogRefresh(s.paper_funding_snapshot);
    } else {
        plain::Log(3, "INT_KT_PaperFundFromBroker: no paper wallet page to refresh.");
    }
    INT_KT_AppendResult(window, "[Paper] Real account balance fetched: $" + s.paper_funding_snapshot);
    if (!reset) {
        INT_KT_AppendResult(window, "[Paper] Paper start balance updated to live funds.");
    } else if (window != nullptr && INT_KT_PaperResetWallet(window)) {
        INT_KT_RefreshPositions(window);
    }
    return 1;
}

void INT_KT_SetPaperDialogRefresh(KT_PaperDialogRefreshFn fn) {
    g_paperDialogRefresh = fn;
}

void INT_KT_SetPositionsRow(HWND window, const std::string& text) {
    HWND list = window != nullptr ? GetDlgItem(window, kKtPositionsListId) : nullptr;
    if (list == nullptr) {
        return;
    }
    // The old row is cleared first, so repeated calls replace it and do not add rows.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (!text.empty()) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(text).c_str()));
    }
}

void INT_KT_SetBalanceLabel(HWND window, const std::string& text) {
    if (window != nullptr) {
        KT_SetCtlText(window, kKtBalanceLabelId, text);
    }
}

std::string INT_KT_ListBoxItemText(HWND listBox, int32_t row) {
    if (listBox == nullptr || row < 0) {
        return std::string();
    }
    const LRESULT length = SendMessageW(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    // The list box answers LB_ERR, which is negative, for a row past the end. Without this test
    // the size computed below would be wrong.
    if (length < 0) {
        return std::string();
    }
    // LB_GETTEXTLEN leaves out the terminator, hence the extra element. The zero fill keeps the
    // buffer a valid empty string if the second message fails.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(listBox, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer.data()));
    return plain::Utf8(buffer.data());
}

void INT_KT_AppendListItem(std::string& list, const std::string& item) {
    const std::string text = plain::Trim(item);
    if (text.empty()) {
        return;
    }
    // The separator goes in front of every item but the first, so the list has no leading or
    // trailing one. Adding "BTC" and then " ETH " gives BTC, code 30, ETH.
    if (!list.empty()) {
        list += kRecordSeparator;
    }
    list += text;
}
