// Pair codes, ticker price and the number rule of the trading windows. No state.
#include "trading/hub/pairs/pair_codes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/plain_text.h"
#include "trading/console/kt_live_keys.h"
#include "trading/intelligence/tiq_common.h"

namespace {

struct KrakenCodeRow {
    const char* code;
    const char* pairs[4];
};

// Pairs quoted in USDT trade on Kraken as the USD pair.
const KrakenCodeRow kKrakenCodes[] = {
    {"XXBTZUSD", {"BTC/USD", "BTC/USDT", "XBT/USD", "XBT/USDT"}},
    {"XETHZUSD", {"ETH/USD", "ETH/USDT"}},
    {"XETHXXBT", {"ETH/BTC", "ETH/XBT"}},
    {"XLTCZUSD", {"LTC/USD", "LTC/USDT"}},
    {"XXRPZUSD", {"XRP/USD", "XRP/USDT"}},
    {"ADAUSD", {"ADA/USD", "ADA/USDT"}},
    {"SOLUSD", {"SOL/USD", "SOL/USDT"}},
    {"DOTUSD", {"DOT/USD", "DOT/USDT"}},
    {"LINKUSD", {"LINK/USD", "LINK/USDT"}},
    {"MATICUSD", {"MATIC/USD", "MATIC/USDT"}},
};

// The three pair codes whose ticker member is read by path; any other member is found by the scan.
const char* const kTickerPaths[] = {"result.XXBTZUSD.c[0]", "result.XETHZUSD.c[0]", "result.XETHXXBT.c[0]"};

bool INT_EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The text of the first array element after `key`, "" when the key or either quote is missing.
std::string INT_FirstQuotedAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t open = text.find('"', at + key.size());
    const size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

// Length of the sign, digits and point that open the text (the exponent is not counted).
size_t INT_MantissaLength(const std::string& text) {
    size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    bool point = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
        point = point || text[i] == '.';
        ++i;
    }
    return i;
}

}  // namespace

// Unknown pairs are built by rule and sent as they are; Kraken's error answer then gives no price.
std::string KT_KrakenPairCode(const std::string& pair) {
    std::string p = plain::Upper(plain::Trim(pair));
    for (const KrakenCodeRow& row : kKrakenCodes) {
        for (const char* form : row.pairs) {
            if (form != nullptr && p == form) {
                return row.code;
            }
        }
    }
    if (p.find('/') == std::string::npos) {
        return p;  // a code typed by the user passes through
    }
    p.erase(std::remove(p.begin(), p.end(), '/'), p.end());
    if (INT_EndsWith(p, "USD")) {
        return p.substr(0, p.size() - 3) + "ZUSD";
    }
    if (INT_EndsWith(p, "USDT")) {
        return p.substr(0, p.size() - 4) + "ZUSD";
    }
    return p;
}

std::string KT_BinanceSymbol(const std::string& pair) {
    return INT_KT_BinanceSymbol(pair);
}

double KT_KrakenTickerPrice(const std::wstring& answer) {
    const std::string text = plain::Utf8(answer);
    const JsonDoc doc = TIQ_ParseDoc(text);
    if (!doc || !TIQ_Str(doc.get(), "error[0]").empty()) {
        return 0;
    }
    for (const char* path : kTickerPaths) {
        const std::string price = TIQ_Str(doc.get(), path);
        if (!price.empty()) {
            return KT_LeadingNumber(price);
        }
    }
    return KT_ScanTickerPrice(text);
}

// A text scan rather than a parse, so that any pair code's member is found. An empty last-trade array followed by
// another quoted member reads that member's name, which is no number: the answer is then 0, not the ask.
double KT_ScanTickerPrice(const std::string& utf8Answer) {
    for (const char* key : {"\"c\":[", "\"a\":["}) {
        const std::string element = INT_FirstQuotedAfter(utf8Answer, key);
        if (!element.empty()) {
            return KT_LeadingNumber(element);
        }
    }
    return 0;
}

double KT_LeadingNumber(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return 0;
    }
    std::string number = text.substr(start);
    const size_t exponent = INT_MantissaLength(number);
    if (exponent < number.size() && (number[exponent] == 'D' || number[exponent] == 'd')) {
        number[exponent] = 'E';  // the older exponent letter reads as "E"
    }
    return TIQ_LeadingNumber(number);
}

std::string KT_PriceText(double price) {
    return TIQ_Mask(price, 8);
}
