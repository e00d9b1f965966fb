// Venue and mode vocabularies of the trade console. The current venue is the only state: one text setting shared
// by the window thread and the console's worker threads, read and replaced under g_venueLock so that no reader
// sees a half-written text.
#include "trading/console/kt_vocab.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

#include "core/plain_text.h"

namespace {

// Keys must be written in lower case, because VenueOf lower-cases the text before comparing; a key
// with a capital letter would never match.
struct Venue {
    const char* key;
    const char* display;
    const char* toolPrefix;
};

// The first row is the fallback for any text that names no venue.
const Venue kVenues[] = {
    {"kraken", "Kraken", "KrakenTrade"},       {"binance", "Binance", "BinanceTrade"},
    {"coinbase", "Coinbase", "CoinbaseTrade"}, {"okx", "OKX", "OKXTrade"},
    {"kucoin", "KuCoin", "KuCoinTrade"},       {"bitget", "Bitget", "BitgetTrade"},
    {"bybit", "ByBit", "ByBitTrade"},          {"bitpanda", "Bitpanda", "BitpandaTrade"},
    {"alpaca", "Alpaca", "AlpacaTrade"},       {"ig", "IG", "IGTrade"},
    {"ib", "Interactive Brokers", "IBTrade"},  {"polygon", "Polygon", "PolygonTrade"},
};

// The mutex is not recursive. VenueOf takes no lock and may run while it is held, but
// INT_KT_CurrentVenue must not be called by a holder.
std::mutex g_venueLock;
std::string g_venue;  // guarded by g_venueLock

// The reference points into the constant table, so it stays valid after the call and after a
// change of venue.
const Venue& VenueOf(const std::string& text) {
    const std::string key = plain::Lower(plain::Trim(text));
    for (const Venue& v : kVenues) {
        if (key == v.key) {
            return v;
        }
    }
    return kVenues[0];
}

}  // namespace

// The list must hold at least one word, since the first is returned without a check, and its words
// must be lower case to match.
std::string INT_KT_OneOfWords(const std::string& text, std::initializer_list<const char*> words) {
    const std::string word = plain::Lower(plain::Trim(text));
    for (const char* w : words) {
        if (word == w) {
            return word;
        }
    }
    return *words.begin();
}

std::string INT_KT_NormalizeVenue(const std::string& text) {
    return VenueOf(text).key;
}

std::string INT_KT_CurrentVenue() {
    std::lock_guard<std::mutex> hold(g_venueLock);
    g_venue = VenueOf(g_venue).key;
    return g_venue;
}

// The raw text stays until the next INT_KT_CurrentVenue call: " Binance " is stored as given and
// then read back as "binance".
void INT_KT_SetCurrentVenue(const std::string& text) {
    std::lock_guard<std::mutex> hold(g_venueLock);
    g_venue = text;
}

std::string INT_KT_VenueDisplayName() {
    return VenueOf(INT_KT_CurrentVenue()).display;
}

std::string INT_KT_VenueToolPrefix() {
    return VenueOf(INT_KT_CurrentVenue()).toolPrefix;
}

// "full-auto" is mapped first because it is not in the word list. Blank or unknown text also gives
// "auto", not "advisor".
std::string INT_KT_NormalizeDecisionMode(const std::string& text) {
    if (plain::Lower(plain::Trim(text)) == "full-auto") {
        return "auto";
    }
    return INT_KT_OneOfWords(text, {"auto", "advisor"});
}

// "paper" stands first so that blank or misspelt text never selects live trading.
std::string INT_KT_NormalizeExecutionMode(const std::string& text) {
    return INT_KT_OneOfWords(text, {"paper", "live"});
}

std::string INT_KT_NormalizeStartupMode(const std::string& text) {
    return INT_KT_OneOfWords(text, {"open_only", "run_once", "arm_auto"});
}

std::string INT_KT_NormalizeSessionState(const std::string& text) {
    return INT_KT_OneOfWords(text, {"idle", "arming", "scheduled", "queued", "running_decision", "applying_paper",
                                    "applying_live", "stopping", "stopped", "failed"});
}

// The prefix is not checked against the venue table, so any non-blank text is used. A tick count
// of 7000042 gives the ending "000042".
std::string INT_KT_MakeSessionId(const std::string& prefix) {
    std::string name = plain::Lower(plain::Trim(prefix));
    if (name.empty()) {
        name = INT_KT_CurrentVenue();
    }
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "_%02u-%02u-%04u_%02u%02u%02u_%06lu", t.wMonth, t.wDay, t.wYear, t.wHour,
                  t.wMinute, t.wSecond, static_cast<unsigned long>(GetTickCount() % 1000000UL));
    return "KT_" + plain::Upper(name) + stamp;
}
