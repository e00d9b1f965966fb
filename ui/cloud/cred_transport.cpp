// Transport and helpers of the live credential tests.
//
// The tests go past the HTTP library's GET cache on purpose: a credential test asks whether the service accepts
// the credentials now, and an answer stored for an earlier test (another key, or a key revoked since) would be a
// false verdict.
#include "ui/cloud/cred_transport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "config/config_file.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "net/url.h"
#include "trading/exchanges/exch_common.h"

namespace {

constexpr size_t kHeaderValueChars = 1024;
constexpr size_t kErrorExcerptChars = 140;

std::mutex g_baseLock;  // guards g_bases
std::map<std::string, std::string> g_bases;

struct FixedHost {
    const char* service;
    const char* base;
};
const FixedHost kFixedHosts[] = {
    {"OPENAI", "https://api.openai.com"},
    {"OPENROUTER", "https://openrouter.ai"},
    {"AGNES", "https://apihub.agnes-ai.com"},
    {"SERPER", "https://google.serper.dev"},
    {"ALPHAVANTAGE", "https://www.alphavantage.co"},
    {"CRYPTOCOMPARE", "https://min-api.cryptocompare.com"},
    {"COINGECKO", "https://pro-api.coingecko.com"},
    {"POLYGON", "https://api.polygon.io"},
    {"BINANCE", "https://api.binance.com"},
    {"BINANCE-TEST", "https://testnet.binance.vision"},
    {"COINBASE", "https://api.coinbase.com"},
    {"COINBASE-SANDBOX", "https://api-public.sandbox.exchange.coinbase.com"},
    {"OKX", "https://www.okx.com"},
    {"KUCOIN", "https://api.kucoin.com"},
    {"BITGET", "https://api.bitget.com"},
    {"BYBIT", "https://api.bybit.com"},
    {"KRAKEN", "https://api.kraken.com"},
    {"BITPANDA", "https://api.bitpanda.com"},
    {"IG", "https://api.ig.com"},
};

std::wstring INT_Cut(const std::string& text, size_t units) {
    std::wstring wide = HTP_Utf8ToWide(text);
    if (wide.size() > units)
        wide.resize(units);
    return wide;
}

HTP_HeaderEntry INT_Entry(const std::string& name, const std::string& value) {
    HTP_HeaderEntry entry{};
    const std::wstring n = INT_Cut(name, kHtpHeaderNameUnits - 1);
    const std::wstring v = INT_Cut(value, kHeaderValueChars);
    std::copy(n.begin(), n.end(), entry.name);
    std::copy(v.begin(), v.end(), entry.value);
    return entry;
}

std::string INT_HostOf(const std::string& url) {
    std::string host;
    std::string path;
    int32_t port = 0;
    if (!INT_Htp_ParseUrlSimple(url, host, port, path))
        return std::string();
    return plain::Lower(host);
}

int32_t INT_Call(const std::string& method,
                 const std::string& url,
                 const std::string& headerBlock,
                 const std::string& body,
                 int32_t flags,
                 std::string& responseBody,
                 std::string& errorText) {
    responseBody.clear();
    errorText.clear();
    std::string verb = plain::Upper(plain::Trim(method));
    if (verb.empty())
        verb = "GET";
    const HTP_HeaderArray headers = INT_MCPV_HeaderList(headerBlock);
    int32_t status = HTP_RequestWithDefaults(verb, url, body.empty() ? nullptr : body.data(), body.size(), flags, -1,
                                             headers, responseBody);
    if (status == 0)
        status = HTP_GetLastStatusCode();
    if (status == 0)
        errorText = plain::Trim(HTP_GetLastErrorText());
    return status;
}

}  // namespace

HTP_HeaderArray INT_MCPV_HeaderList(const std::string& headerBlock) {
    HTP_HeaderArray headers;
    size_t start = 0;
    while (start <= headerBlock.size()) {
        size_t end = headerBlock.find("\r\n", start);
        if (end == std::string::npos)
            end = headerBlock.size();
        const std::string line = headerBlock.substr(start, end - start);
        start = end + 2;
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        // Only the leading blanks go: a value keeps its trailing spaces as the caller wrote them.
        const std::string piece = line.substr(first);
        const size_t colon = piece.find(':');
        if (colon == std::string::npos) {
            headers.push_back(INT_Entry(plain::Trim(piece), std::string()));
            continue;
        }
        const std::string name = plain::Trim(piece.substr(0, colon));
        if (name.empty())
            continue;
        const size_t valueStart = piece.find_first_not_of(' ', colon + 1);
        headers.push_back(INT_Entry(name, valueStart == std::string::npos ? std::string() : piece.substr(valueStart)));
    }
    return headers;
}

int32_t MCPV_HttpCall(const std::string& method,
                      const std::string& url,
                      const std::string& headerBlock,
                      const std::string& body,
                      std::string& responseBody,
                      std::string& errorText) {
    return INT_Call(method, url, headerBlock, body, 0, responseBody, errorText);
}

int32_t MCPV_HttpCallNoCertCheck(const std::string& method,
                                 const std::string& url,
                                 const std::string& headerBlock,
                                 const std::string& body,
                                 std::string& responseBody,
                                 std::string& errorText) {
    const std::string accepted =
        plain::Lower(plain::Trim(HTP_WideToUtf8(W_JSON_GetStringByPath(MCP_ConfigDoc, L"IBGatewaySelfSignedHost"))));
    const std::string host = INT_HostOf(url);
    const int32_t flags = (!accepted.empty() && host == accepted) ? kHtpFlagIgnoreCertErrors : 0;
    return INT_Call(method, url, headerBlock, body, flags, responseBody, errorText);
}

std::string MCPV_UtcStampDigits() {
    return INT_EXCH_UtcStampDigits();
}

std::string MCPV_UtcStampIso() {
    return INT_EXCH_IsoUtc(true);
}

std::string INT_MCPV_UnixSeconds() {
    const double s = std::floor(EXCH_UnixTimeSeconds());
    return std::to_string(static_cast<int64_t>(s < 0 ? 0 : s));
}

std::string INT_MCPV_UnixMs() {
    return INT_EXCH_UnixMsText();
}

std::string MCPV_JsonDigitsAfterKey(const std::string& text, const std::string& key) {
    if (key.empty())
        return std::string();
    const size_t at = plain::UpperAnsi(text).find(plain::UpperAnsi(key));
    if (at == std::string::npos)
        return std::string();
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos)
        return std::string();
    const size_t first = text.find_first_of("0123456789", colon + 1);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_first_not_of("0123456789", first);
    return text.substr(first, last == std::string::npos ? std::string::npos : last - first);
}

std::string MCPV_JsonStringAfterKey(const std::string& text, const std::string& key) {
    const std::string trimmed = plain::Trim(key);
    if (trimmed.empty())
        return std::string();
    const size_t at = plain::UpperAnsi(text).find(plain::UpperAnsi("\"" + trimmed + "\""));
    if (at == std::string::npos)
        return std::string();
    const size_t colon = text.find(':', at + trimmed.size() + 2);
    if (colon == std::string::npos)
        return std::string();
    const size_t open = text.find('"', colon + 1);
    if (open == std::string::npos)
        return std::string();
    size_t close = open + 1;
    while (close < text.size() && !(text[close] == '"' && (close == open + 1 || text[close - 1] != '\\')))
        ++close;
    if (close >= text.size())
        return std::string();
    return plain::ReplaceAll(text.substr(open + 1, close - open - 1), "\\\"", "\"");
}

std::string INT_MCPV_ErrorExcerpt(const std::string& errorText) {
    return plain::Trim(errorText).substr(0, kErrorExcerptChars);
}

bool INT_MCPV_AnyWord(const std::string& upperAnswer, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return upperAnswer.find(w) != std::string::npos; });
}

bool INT_MCPV_Refused(int32_t status) {
    return status == 401 || status == 403;
}

MCPV_TestResult INT_MCPV_NoVerdict(const std::string& name,
                                   int32_t status,
                                   const std::string& error,
                                   std::string& message) {
    message = status != 0 ? INT_MCPV_WithStatus(name + " API test inconclusive", status)
                          : name + " API test failed (network/http). " + INT_MCPV_ErrorExcerpt(error);
    return 0;
}

std::string INT_MCPV_WithStatus(const std::string& prefix, int32_t status) {
    return prefix + " (HTTP " + std::to_string(status) + ").";
}

std::string INT_MCPV_HeaderBlock(std::initializer_list<std::string> lines) {
    std::string block;
    for (const std::string& line : lines) {
        if (!block.empty())
            block += "\r\n";
        block += line;
    }
    return block;
}

std::string INT_MCPV_ServiceBase(const std::string& service) {
    const std::string word = plain::Upper(plain::Trim(service));
    {
        std::lock_guard<std::mutex> hold(g_baseLock);
        const auto it = g_bases.find(word);
        if (it != g_bases.end())
            return it->second;
    }
    for (const FixedHost& h : kFixedHosts) {
        if (word == h.service)
            return h.base;
    }
    return std::string();
}

void MCPV_SetServiceBase(const std::string& service, const std::string& base) {
    const std::string word = plain::Upper(plain::Trim(service));
    std::lock_guard<std::mutex> hold(g_baseLock);
    if (plain::Trim(base).empty())
        g_bases.erase(word);
    else
        g_bases[word] = plain::Trim(base);
}
