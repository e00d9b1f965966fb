// Choice lists of the trading windows and the live price of one pair.
//
// The exchange requests switch only the calling thread's HTTP time-outs; the Binance client's production reset goes
// through the client's own settings lock.
#include "trading/hub/pairs/pair_lists.h"

#include <utility>
#include <vector>

#include "ai/local/provider_names.h"
#include "ai/providers/ai_frame.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/getters.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/hub/controls/model_access.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/pairs/pair_codes.h"
#include "trading/hub/presets/strategy_presets.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr char kBinanceDefaultPairs[] = "BTC/USDT,ETH/USDT,SOL/USDT,XRP/USDT,BNB/USDT,DOGE/USDT,ADA/USDT";
constexpr char kOtherDefaultPairs[] = "BTC/USD,ETH/USD,SOL/USD,XRP/USD,DOGE/USD,ADA/USD,LINK/USD";
const char* const kTimeframes[] = {"1m", "5m", "15m", "1h", "4h", "1d"};
constexpr int32_t kDefaultTimeframeIndex = 2;  // "15m"
const char* const kPersonaCounts[] = {"3", "4", "5", "6", "7"};
constexpr int32_t kDefaultPersonaIndex = 2;  // 5
const char* const kAgreements[] = {"50%", "60%", "70%", "80%"};
constexpr int32_t kDefaultAgreementIndex = 1;  // 60%

bool INT_IsAcceptedQuote(const std::string& quote) {
    return quote == "USD" || quote == "USDT" || quote == "EUR" || quote == "USDC";
}

// The control emptied, or null when the dialog lacks it.
HWND INT_EmptiedCombo(HWND dialog, int32_t id) {
    const HWND combo = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    if (combo != nullptr) {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    }
    return combo;
}

template <size_t N>
void INT_FillFixedCombo(HWND dialog, int32_t id, const char* const (&items)[N], int32_t selected) {
    const HWND combo = INT_EmptiedCombo(dialog, id);
    if (combo == nullptr) {
        return;
    }
    for (const char* item : items) {
        KT_ComboAdd(combo, item);
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// One "wsname" value of an asset-pairs answer, BTC for XBT, when it names a pair in an accepted quote.
std::string INT_KrakenListedPair(const std::string& wsname) {
    const std::string value = plain::ReplaceAll(plain::Upper(plain::Trim(wsname)), "XBT/", "BTC/");
    const size_t slash = value.find('/');
    if (slash == std::string::npos || slash == 0 || value.find_first_of(".:") != std::string::npos) {
        return std::string();
    }
    const size_t end = value.find('/', slash + 1);
    const std::string quote = plain::Upper(plain::Trim(value.substr(slash + 1, end - (slash + 1))));
    return INT_IsAcceptedQuote(quote) ? value : std::string();
}

// The answer is scanned as text: only the "wsname" members matter, and the full document is large.
std::string INT_KrakenPairsFromAnswer(const std::string& answer) {
    static const std::string kKey = "\"wsname\"";
    std::string list;
    size_t from = 0;
    for (;;) {
        const size_t key = answer.find(kKey, from);
        const size_t colon = key == std::string::npos ? key : answer.find(':', key + kKey.size());
        const size_t open = colon == std::string::npos ? colon : answer.find('"', colon + 1);
        const size_t close = open == std::string::npos ? open : answer.find('"', open + 1);
        if (close == std::string::npos) {
            return list;
        }
        INT_KT_CsvAddUnique(list, INT_KrakenListedPair(answer.substr(open + 1, close - open - 1)));
        from = close + 1;
    }
}

std::string INT_BinancePairsFromAnswer(const std::string& answer) {
    const JsonDoc doc = TIQ_ParseDoc(answer);
    const int32_t count = doc ? W_JSON_ArrayGetLength(doc.get(), L"symbols") : 0;
    std::string list;
    int32_t taken = 0;
    for (int32_t j = 0; j < count && taken < kKtMaxBinancePairs; ++j) {
        const std::string at = "symbols[" + std::to_string(j) + "].";
        const std::string status = plain::Upper(TIQ_Str(doc.get(), at + "status"));
        const std::string base = plain::Upper(TIQ_Str(doc.get(), at + "baseAsset"));
        const std::string quote = plain::Upper(TIQ_Str(doc.get(), at + "quoteAsset"));
        if ((!status.empty() && status != "TRADING") || base.empty() || !INT_IsAcceptedQuote(quote)) {
            continue;  // a symbol without a status is taken
        }
        INT_KT_CsvAddUnique(list, base + "/" + quote);
        ++taken;  // a pair already listed still counts
    }
    return list;
}

// The request under the quick time-outs of the calling thread, which are put back afterwards.
template <typename Request>
std::string INT_QuickRequest(Request request) {
    int32_t resolveMs = -1;
    int32_t connectMs = -1;
    int32_t sendMs = -1;
    int32_t receiveMs = -1;
    KT_UseQuickHttpTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    const std::wstring answer = request();
    KT_RestoreHttpTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    return plain::Utf8(answer);
}

}  // namespace

// LM-Studio is always offered; the cloud providers only while a key for them is available.
void KT_FillProviderCombo(HWND dialog) {
    const HWND combo = INT_EmptiedCombo(dialog, kKtProviderComboId);
    if (combo == nullptr) {
        return;
    }
    KT_ComboAdd(combo, LMChat_ProviderDisplayName("lm-studio"));
    for (const char* provider : {"openai", "openrouter"}) {
        if (KT_ProviderIsUsable(provider)) {
            KT_ComboAdd(combo, LMChat_ProviderDisplayName(provider));
        }
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void INT_KT_CsvAddUnique(std::string& list, const std::string& item) {
    const std::string value = plain::Upper(plain::Trim(item));
    if (value.empty() || ("," + list + ",").find("," + value + ",") != std::string::npos) {
        return;
    }
    list += list.empty() ? value : "," + value;
}

std::string KT_DefaultPairList() {
    return INT_KT_CurrentVenue() == "binance" ? kBinanceDefaultPairs : kOtherDefaultPairs;
}

std::string KT_KrakenPairList() {
    return INT_KrakenPairsFromAnswer(INT_QuickRequest([] { return KRAKEN_AssetPairs(std::string()); }));
}

std::string KT_BinancePairList() {
    const std::string answer = INT_QuickRequest([] { return BINANCE_ExchangeInfo(std::string()); });
    return answer.empty() ? std::string() : INT_BinancePairsFromAnswer(answer);
}

std::string KT_VenuePairList() {
    return INT_KT_CurrentVenue() == "binance" ? KT_BinancePairList() : KT_KrakenPairList();
}

// The price as the exchange wrote it, never rounded to a display mask.
double KT_GetLivePrice(const std::string& pair) {
    const std::string p = plain::Upper(plain::Trim(pair));
    if (p.empty()) {
        return 0;
    }
    const std::string venue = INT_KT_CurrentVenue();
    double price = 0;
    if (venue == "kraken") {
        price = KT_KrakenTickerPrice(KRAKEN_Ticker(KT_KrakenPairCode(p)));
    } else if (venue == "binance") {
        BINANCE_Init();  // production settings, under the client's own lock; a host the user chose stays
        price = KT_LeadingNumber(plain::Trim(BINANCE_GetPrice(KT_BinanceSymbol(p))));
    }
    return price < 0 ? 0 : price;
}

void KT_LoadPairCombo(HWND dialog) {
    const HWND combo = INT_EmptiedCombo(dialog, kKtPairComboId);
    if (combo == nullptr) {
        return;
    }
    std::string list = KT_VenuePairList();
    if (plain::Trim(list).empty()) {
        list = KT_DefaultPairList();
    }
    const std::vector<std::string> fields = aitext::Split(list, ',');  // empty fields count too
    for (const std::string& field : fields) {
        const std::string pair = plain::Upper(plain::Trim(field));
        if (!pair.empty()) {
            KT_ComboAdd(combo, pair);
        }
    }
    MCP_Log(kLogInfo, "[TradeUI] Pair dropdown loaded " + std::to_string(fields.size()) + " pairs for " +
                          plain::Upper(INT_KT_CurrentVenue()));
    std::string pair = plain::Trim(INT_KT_CurrentPair());
    if (pair.empty()) {
        pair = plain::Trim(fields.front());
    }
    if (!pair.empty()) {
        const KT_ProgrammaticWrites quiet;
        KT_SetCtlText(dialog, kKtPairComboId, plain::Upper(pair));
    }
}

void KT_FillTimeframeCombo(HWND dialog) {
    KT_LoadPairCombo(dialog);
    INT_FillFixedCombo(dialog, kKtTimeframeComboId, kTimeframes, kDefaultTimeframeIndex);
    const std::pair<int32_t, void (*)(HWND)> presetLists[] = {{kKtStrategyPresetComboId, &KT_FillStrategyPresetCombo},
                                                              {kKtMoneyMgmtComboId, &KT_FillMoneyMgmtCombo}};
    for (const auto& [id, fill] : presetLists) {
        const HWND combo = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
        if (combo != nullptr) {
            fill(combo);
        }
    }
}

// The console reads both choices back by their numeric value.
void KT_FillVoteCombos(HWND dialog) {
    INT_FillFixedCombo(dialog, kKtPersonasComboId, kPersonaCounts, kDefaultPersonaIndex);
    INT_FillFixedCombo(dialog, kKtMinAgreementComboId, kAgreements, kDefaultAgreementIndex);
}
