// Market snapshot of the manual trading platform. The platform shows prices, balances and quantities through
// display masks; the numbers it wrote are remembered here, per control, so that the preview, the smart assist and
// the orders compute on the number and never on a rounded text read back (0.0823 must not become 0.08). A text the
// user typed is read as typed. The remembered numbers belong to the one platform window and its thread.
#include "trading/hub/manual/manual_snapshot.h"

#include <map>
#include <vector>

#include "ai/providers/ai_frame.h"
#include "core/plain_text.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/manual/manual_assist.h"
#include "trading/hub/manual/manual_view.h"
#include "trading/hub/pairs/pair_codes.h"
#include "trading/hub/pairs/pair_lists.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr int32_t kConsolePairBox = 5205;

struct ShownNumber {
    std::wstring text;  // as written into the control
    double value = 0;
};
std::map<int32_t, ShownNumber> g_shown;  // by control id; window thread

std::wstring INT_ControlText(HWND control) {
    const int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buffer;
}

// A programmatic write is no user edit: the console's capture switch is on while the control hears of it.
void INT_WriteText(HWND control, const std::wstring& text) {
    int32_t& suppressed = KT_Settings().capture_suppressed;
    const int32_t saved = suppressed;
    suppressed = 1;
    SetWindowTextW(control, text.c_str());
    suppressed = saved;
}

HWND INT_Control(HWND window, int32_t id) {
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

// Status line writes are shown before the slow request that follows them.
void INT_StatusNow(HWND window, const std::string& text) {
    KT_Manual_SetText(window, kMpStatus, text);
    if (window != nullptr) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

void INT_AddPair(HWND combo, const std::string& item) {
    const std::string pair = plain::Upper(plain::Trim(item));
    if (!pair.empty()) {
        const std::wstring wide = plain::WideReplacing(pair);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

int32_t INT_ItemCount(HWND combo) {
    return static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
}

void INT_AddOwnerPairs(HWND combo) {
    const HWND source = INT_Control(KT_Manual_Owner(), kConsolePairBox);
    if (source == nullptr) {
        return;
    }
    const int32_t count = INT_ItemCount(source);
    for (int32_t i = 0; i < count; ++i) {
        INT_AddPair(combo, KT_Manual_ComboItemText(source, i));
    }
}

void INT_AddVenuePairs(HWND combo) {
    std::string list = KT_VenuePairList();
    if (plain::Trim(list).empty()) {
        list = KT_DefaultPairList();
    }
    for (const std::string& field : aitext::Split(list, ',')) {
        INT_AddPair(combo, field);
    }
}

std::string INT_ShownPair(HWND combo, const std::string& pair) {
    std::string shown = plain::Upper(plain::Trim(pair));
    if (shown.empty()) {
        shown = plain::Upper(plain::Trim(INT_KT_CurrentPair()));
    }
    if (shown.empty() && INT_ItemCount(combo) > 0) {
        shown = plain::Upper(KT_Manual_ComboItemText(combo, 0));
    }
    return shown;
}

void INT_ShowBalances(HWND window, double cash, double qty, double avgEntry) {
    KT_Manual_ShowNumber(window, kMpAvailable, cash, KT_Manual_MoneyText(cash));
    KT_Manual_ShowNumber(window, kMpQty, qty, KT_Manual_QtyText(qty));
    if (avgEntry > 0) {
        KT_Manual_ShowNumber(window, kMpAvgEntry, avgEntry, KT_Manual_PriceText(avgEntry));
    } else {
        KT_Manual_ShowNumber(window, kMpAvgEntry, 0, "--");
    }
}

}  // namespace

std::string KT_Manual_Text(HWND window, int32_t id) {
    return plain::Trim(plain::Utf8Replacing(INT_ControlText(INT_Control(window, id))));
}

void KT_Manual_SetText(HWND window, int32_t id, const std::string& text) {
    const HWND control = INT_Control(window, id);
    if (control != nullptr) {
        INT_WriteText(control, plain::WideReplacing(text));
    }
}

// The number is remembered before the text is written: the control's change notification already reads it.
void KT_Manual_ShowNumber(HWND window, int32_t id, double value, const std::string& text) {
    const HWND control = INT_Control(window, id);
    if (control == nullptr) {
        return;
    }
    const std::wstring wide = plain::WideReplacing(text);
    g_shown[id] = ShownNumber{wide, value};
    INT_WriteText(control, wide);
}

double KT_Manual_ReadNumber(HWND window, int32_t id) {
    const std::wstring text = INT_ControlText(INT_Control(window, id));
    const auto shown = g_shown.find(id);
    if (shown != g_shown.end() && shown->second.text == text) {
        return shown->second.value;
    }
    return KT_LeadingNumber(plain::ReplaceAll(plain::Utf8Replacing(text), ",", ""));
}

void KT_Manual_ForgetNumbers() {
    g_shown.clear();
}

std::string KT_Manual_MoneyText(double value) {
    const std::string fixed = TIQ_Fixed(value, 2);
    const size_t first = fixed[0] == '-' ? 1 : 0;
    const size_t point = fixed.find('.');
    std::string text = fixed.substr(0, first);
    for (size_t i = first; i < point; ++i) {
        if (i > first && (point - i) % 3 == 0) {
            text += ',';
        }
        text += fixed[i];
    }
    return text + fixed.substr(point);
}

// KT_PriceText keeps every decimal up to the eighth; money-like prices keep their two decimals ("98.50").
std::string KT_Manual_PriceText(double value) {
    std::string text = KT_PriceText(value);
    const size_t point = text.find('.');
    if (point == std::string::npos) {
        return text + ".00";
    }
    return text.size() - point < 3 ? text + "0" : text;
}

std::string KT_Manual_QtyText(double value) {
    return TIQ_Fixed(value, 8);
}

std::string KT_Manual_ComboItemText(HWND combo, int32_t index) {
    return INT_KT_ComboItemText(combo, index);
}

void KT_Manual_LoadPairs(HWND window, const std::string& pair) {
    const HWND combo = INT_Control(window, kMpPair);
    if (combo == nullptr) {
        return;
    }
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    INT_AddOwnerPairs(combo);
    if (INT_ItemCount(combo) == 0) {
        INT_AddVenuePairs(combo);
    }
    const std::string shown = INT_ShownPair(combo, pair);
    if (!shown.empty()) {
        KT_Manual_SetText(window, kMpPair, shown);
    }
}

// A failed fetch leaves the price box as it was; a fetched price is shown and kept at full precision.
void KT_Manual_FetchPrice(HWND window) {
    const std::string pair = KT_Manual_Text(window, kMpPair);
    if (pair.empty()) {
        return;
    }
    INT_StatusNow(window, "Fetching price for " + pair + "...");
    const double price = KT_GetLivePrice(pair);
    if (price <= 0) {
        KT_Manual_SetText(window, kMpStatus, "Failed to fetch price for " + pair + " (" + INT_KT_CurrentVenue() + ")");
        return;
    }
    KT_Manual_ShowNumber(window, kMpPrice, price, KT_Manual_PriceText(price));
    KT_Manual_SetText(window, kMpStatus, "Price updated: " + KT_Manual_PriceText(price));
    KT_Manual_UpdatePreview(window);
}

void KT_Manual_LoadSnapshot(HWND window) {
    INT_StatusNow(window, "Loading market snapshot...");
    const bool live = KT_Manual_IsLive();
    const std::string consolePair = KT_Manual_Text(KT_Manual_Owner(), kConsolePairBox);
    KT_Manual_LoadPairs(window, consolePair.empty() ? INT_KT_CurrentPair() : consolePair);
    if (live) {
        double cash = INT_KT_BrokerCashBalance();
        if (cash <= 0) {
            cash = INT_KT_VenueCashBalance("");  // a venue without a balance request: the last positive cash seen
        }
        INT_ShowBalances(window, cash, 0, 0);
    } else {
        PaperWalletState wallet;
        INT_KT_PaperLoadState(wallet);
        INT_ShowBalances(window, wallet.cash_balance, wallet.asset_qty, wallet.avg_entry);
    }
    KT_Manual_FetchPrice(window);
    KT_Manual_SetText(window, kMpStatus, std::string("Ready - ") + (live ? "LIVE" : "PAPER") + " mode active");
}

double KT_Manual_OrderPrice(HWND window) {
    if (SendMessageW(INT_Control(window, kMpLimit), BM_GETCHECK, 0, 0) == BST_CHECKED) {
        const double limit = KT_Manual_ReadNumber(window, kMpLimitPrice);
        if (limit > 0) {
            return limit;
        }
    }
    return KT_Manual_ReadNumber(window, kMpPrice);
}
