// Credential tests of the crypto exchanges. The digests and encodings are the shared ones of the configuration
// layer, Kraken's signature that of its exchange client; every request goes through MCPV_HttpCall.
#include "ui/cloud/cred_tests_exchanges.h"

#include <exception>

#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "net/base64.h"
#include "trading/exchanges/kraken_client.h"

namespace {

constexpr char kRecvWindow[] = "5000";

bool INT_Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Base64 of HMAC-SHA-256; empty when the digest could not be made.
std::string INT_SignB64(const std::string& key, const std::string& message) {
    const std::string digest = UTL_HmacSha256(key, message);
    return digest.empty() ? std::string() : UTL_Base64Encode(digest);
}

// The server time of the exchanges that fall back to the local clock: the first key that yields digits.
std::string INT_ServerTimeOr(const std::string& answer, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const std::string digits = MCPV_JsonDigitsAfterKey(answer, k);
        if (!digits.empty())
            return digits;
    }
    return INT_MCPV_UnixMs();
}

std::string INT_ByBitTime(const std::string& answer) {
    std::string t = MCPV_JsonDigitsAfterKey(answer, "\"timeNano\"");
    if (t.size() > 13)
        t.resize(13);
    if (t.empty()) {
        t = MCPV_JsonDigitsAfterKey(answer, "\"timeSecond\"");
        if (t.size() == 10)
            t += "000";
    }
    return t.empty() ? INT_MCPV_UnixMs() : t;
}

// A GET whose only purpose is the answer's time; its status is not the test's.
std::string INT_TimeAnswer(const std::string& url) {
    std::string answer;
    std::string error;
    MCPV_HttpCall("GET", url, "", "", answer, error);
    return answer;
}

// ", code=<code>" when there is a code, then the closing text, then " msg=<excerpt>" when there is a message.
std::string INT_BitgetTail(const std::string& code, const std::string& closing, const std::string& excerpt) {
    return (code.empty() ? std::string() : ", code=" + code) + closing + (excerpt.empty() ? "" : " msg=" + excerpt);
}

}  // namespace

MCPV_TestResult MCPV_TestBinance(const std::string& key,
                                 const std::string& secret,
                                 int32_t testNetwork,
                                 int32_t& httpStatus,
                                 std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    const std::string s = plain::Trim(secret);
    if (k.empty() || s.empty()) {
        message = "Binance key/secret missing.";
        return 0;
    }
    const std::string base = INT_MCPV_ServiceBase(testNetwork != 0 ? "BINANCE-TEST" : "BINANCE");
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall("GET", base + "/api/v3/time", "", "", answer, error);
    if (httpStatus != 200) {
        message = INT_MCPV_WithStatus("Binance API test failed: cannot fetch server time", httpStatus);
        return 0;
    }
    const std::string time = MCPV_JsonDigitsAfterKey(answer, "serverTime");
    if (time.empty()) {
        message = "Binance API test failed: server time parse error.";
        return 0;
    }
    const std::string query = std::string("recvWindow=") + kRecvWindow + "&timestamp=" + time;
    const std::string signature = plain::Lower(plain::Trim(UTL_HmacSha256Hex(s, query)));
    if (signature.empty()) {
        message = "Binance API test failed: signature generation failed.";
        return 0;
    }
    // The account query is a signed USER_DATA request: only a key and secret that the exchange accepts get a 200
    // (the ping would answer 200 to any key).
    httpStatus = MCPV_HttpCall("GET", base + "/api/v3/account?" + query + "&signature=" + signature,
                               "X-MBX-APIKEY: " + k, "", answer, error);
    if (httpStatus == 200) {
        message = "Binance API test OK (HTTP 200).";
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) || INT_Has(answer, "-2014") || INT_Has(answer, "-2015") ||
        INT_Has(answer, "-1022")) {
        message = INT_MCPV_WithStatus("Binance API test: key/secret invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("Binance", httpStatus, error, message);
}

MCPV_TestResult MCPV_TestCoinbase(const std::string& key,
                                  const std::string& secret,
                                  const std::string& passphrase,
                                  int32_t sandbox,
                                  int32_t& httpStatus,
                                  std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    const std::string s = plain::Trim(secret);
    const std::string p = plain::Trim(passphrase);
    if (k.empty() || s.empty() || p.empty()) {
        message = "Coinbase key/secret/passphrase missing.";
        return 0;
    }
    const std::string base = INT_MCPV_ServiceBase(sandbox != 0 ? "COINBASE-SANDBOX" : "COINBASE");
    const std::string path = "/v2/accounts";
    const std::string time = INT_MCPV_UnixSeconds();
    const std::string hmacKey = UTL_Base64Decode(s);
    if (hmacKey.empty()) {
        message = "Coinbase API test failed: secret base64 decode failed.";
        return 0;
    }
    const std::string signature = INT_SignB64(hmacKey, time + "GET" + path);
    if (signature.empty()) {
        message = "Coinbase API test failed: signature generation failed.";
        return 0;
    }
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall("GET", base + path,
                               INT_MCPV_HeaderBlock({"CB-ACCESS-KEY: " + k, "CB-ACCESS-SIGN: " + signature,
                                                     "CB-ACCESS-TIMESTAMP: " + time, "CB-ACCESS-PASSPHRASE: " + p,
                                                     "CB-VERSION: 2021-03-16", "Content-Type: application/json"}),
                               "", answer, error);
    if (httpStatus == 200) {
        message = "Coinbase API test OK (HTTP 200).";
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(plain::UpperAnsi(answer), {"INVALID", "UNAUTHORIZED", "SIGNATURE", "PASSPHRASE"})) {
        message = INT_MCPV_WithStatus("Coinbase API test: credentials invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("Coinbase", httpStatus, error, message);
}

MCPV_TestResult MCPV_TestOKX(const std::string& key,
                             const std::string& secret,
                             const std::string& passphrase,
                             int32_t& httpStatus,
                             std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    const std::string s = plain::Trim(secret);
    const std::string p = plain::Trim(passphrase);
    if (k.empty() || s.empty() || p.empty()) {
        message = "OKX key/secret/passphrase missing.";
        return 0;
    }
    const std::string path = "/api/v5/account/balance";
    const std::string time = MCPV_UtcStampIso();
    const std::string signature = INT_SignB64(s, time + "GET" + path);
    if (signature.empty()) {
        message = "OKX API test failed: signature generation failed.";
        return 0;
    }
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall(
        "GET", INT_MCPV_ServiceBase("OKX") + path,
        INT_MCPV_HeaderBlock({"OK-ACCESS-KEY: " + k, "OK-ACCESS-SIGN: " + signature, "OK-ACCESS-TIMESTAMP: " + time,
                              "OK-ACCESS-PASSPHRASE: " + p, "Content-Type: application/json"}),
        "", answer, error);
    if (httpStatus == 200 && (INT_Has(answer, "\"code\":\"0\"") || INT_Has(answer, "\"code\":0"))) {
        message = "OKX API test OK (HTTP 200, code=0).";
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(plain::UpperAnsi(answer),
                         {"INVALID", "UNAUTHORIZED", "PASSPHRASE", "APIKEY", "API KEY", "SIGN"}) ||
        INT_MCPV_AnyWord(answer, {"\"code\":\"50113\"", "\"code\":\"50114\"", "\"code\":\"50115\""})) {
        message = INT_MCPV_WithStatus("OKX API test: credentials invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("OKX", httpStatus, error, message);
}

MCPV_TestResult MCPV_TestKuCoin(const std::string& key,
                                const std::string& secret,
                                const std::string& passphrase,
                                int32_t& httpStatus,
                                std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    const std::string s = plain::Trim(secret);
    const std::string p = plain::Trim(passphrase);
    if (k.empty() || s.empty() || p.empty()) {
        message = "KuCoin key/secret/passphrase missing.";
        return 0;
    }
    const std::string base = INT_MCPV_ServiceBase("KUCOIN");
    const std::string path = "/api/v1/accounts";
    const std::string time = INT_ServerTimeOr(INT_TimeAnswer(base + "/api/v1/timestamp"), {"\"data\""});
    const std::string signature = INT_SignB64(s, time + "GET" + path);
    if (signature.empty()) {
        message = "KuCoin API test failed: signature generation failed.";
        return 0;
    }
    // Key version 2: the passphrase travels signed with the secret.
    const std::string signedPassphrase = INT_SignB64(s, p);
    if (signedPassphrase.empty()) {
        message = "KuCoin API test failed: passphrase signature generation failed.";
        return 0;
    }
    std::string answer;
    std::string error;
    httpStatus =
        MCPV_HttpCall("GET", base + path,
                      INT_MCPV_HeaderBlock({"KC-API-KEY: " + k, "KC-API-SIGN: " + signature,
                                            "KC-API-TIMESTAMP: " + time, "KC-API-PASSPHRASE: " + signedPassphrase,
                                            "KC-API-KEY-VERSION: 2", "Content-Type: application/json"}),
                      "", answer, error);
    if (httpStatus == 200 && INT_Has(answer, "\"code\":\"200000\"")) {
        message = "KuCoin API test OK (HTTP 200, code=200000).";
        return 1;
    }
    if (httpStatus == 400 || INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(plain::UpperAnsi(answer),
                         {"INVALID", "UNAUTHORIZED", "PASSPHRASE", "API KEY", "APIKEY", "SIGN"}) ||
        INT_MCPV_AnyWord(answer, {"\"code\":\"400001\"", "\"code\":\"400002\"", "\"code\":\"400003\"",
                                  "\"code\":\"400004\"", "\"code\":\"400005\""})) {
        message = INT_MCPV_WithStatus("KuCoin API test: credentials invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("KuCoin", httpStatus, error, message);
}

MCPV_TestResult MCPV_TestBitget(const std::string& key,
                                const std::string& secret,
                                const std::string& passphrase,
                                int32_t& httpStatus,
                                std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    const std::string s = plain::Trim(secret);
    const std::string p = plain::Trim(passphrase);
    if (k.empty() || s.empty() || p.empty()) {
        message = "Bitget key/secret/passphrase missing.";
        return 0;
    }
    const std::string base = INT_MCPV_ServiceBase("BITGET");
    const std::string path = "/api/v2/spot/account/assets";
    const std::string time =
        INT_ServerTimeOr(INT_TimeAnswer(base + "/api/v2/public/time"), {"\"requestTime\"", "\"serverTime\""});
    const std::string signature = INT_SignB64(s, time + "GET" + path);
    if (signature.empty()) {
        message = "Bitget API test failed: signature generation failed.";
        return 0;
    }
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall(
        "GET", base + path,
        INT_MCPV_HeaderBlock({"ACCESS-KEY: " + k, "ACCESS-SIGN: " + signature, "ACCESS-TIMESTAMP: " + time,
                              "ACCESS-PASSPHRASE: " + p, "Content-Type: application/json", "locale: en-US"}),
        "", answer, error);
    const std::string code = MCPV_JsonDigitsAfterKey(answer, "\"code\"");
    const std::string exchangeMessage = plain::Trim(MCPV_JsonStringAfterKey(answer, "msg"));
    const std::string excerpt = exchangeMessage.substr(0, 140);
    const std::string http = " (HTTP " + std::to_string(httpStatus);
    if (httpStatus == 200 && (INT_Has(answer, "\"code\":\"00000\"") || INT_Has(answer, "\"code\":\"0\""))) {
        message = "Bitget API test OK (HTTP 200, code=00000).";
        return 1;
    }
    if (httpStatus == 400 || INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(plain::UpperAnsi(answer),
                         {"INVALID", "UNAUTHORIZED", "PASSPHRASE", "API KEY", "APIKEY", "SIGN"}) ||
        INT_MCPV_AnyWord(answer, {"\"code\":\"40001\"", "\"code\":\"40006\"", "\"code\":\"40009\""})) {
        const bool permission = code == "40014" || INT_Has(plain::UpperAnsi(exchangeMessage), "INCORRECT PERMISSIONS");
        message = permission ? "Bitget API test: key accepted but permission missing" + http +
                                   INT_BitgetTail(code, "). Enable spot order read/write permission.", excerpt)
                             : "Bitget API test: credentials invalid" + http + INT_BitgetTail(code, ").", excerpt);
        return -1;
    }
    if (httpStatus != 0) {
        message = "Bitget API test inconclusive" + http + INT_BitgetTail(code, ").", excerpt);
        return 0;
    }
    return INT_MCPV_NoVerdict("Bitget", httpStatus, error, message);
}

MCPV_TestResult MCPV_TestByBit(const std::string& key,
                               const std::string& secret,
                               int32_t& httpStatus,
                               std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    const std::string s = plain::Trim(secret);
    if (k.empty() || s.empty()) {
        message = "ByBit key/secret missing.";
        return 0;
    }
    const std::string base = INT_MCPV_ServiceBase("BYBIT");
    const std::string query = "accountType=UNIFIED";
    const std::string time = INT_ByBitTime(INT_TimeAnswer(base + "/v5/market/time"));
    const std::string signature = plain::Lower(plain::Trim(UTL_HmacSha256Hex(s, time + k + kRecvWindow + query)));
    if (signature.empty()) {
        message = "ByBit API test failed: signature generation failed.";
        return 0;
    }
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall("GET", base + "/v5/account/wallet-balance?" + query,
                               INT_MCPV_HeaderBlock({"X-BAPI-API-KEY: " + k, "X-BAPI-TIMESTAMP: " + time,
                                                     std::string("X-BAPI-RECV-WINDOW: ") + kRecvWindow,
                                                     "X-BAPI-SIGN: " + signature, "Content-Type: application/json"}),
                               "", answer, error);
    if (httpStatus == 200 && (INT_Has(answer, "\"retCode\":0") || INT_Has(answer, "\"retCode\":\"0\""))) {
        message = "ByBit API test OK (HTTP 200, retCode=0).";
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(plain::UpperAnsi(answer), {"INVALID", "UNAUTHORIZED", "API KEY", "APIKEY", "SIGN"}) ||
        INT_MCPV_AnyWord(answer, {"\"retCode\":10003", "\"retCode\":10004", "\"retCode\":10005"})) {
        message = INT_MCPV_WithStatus("ByBit API test: credentials invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("ByBit", httpStatus, error, message);
}

namespace {

MCPV_TestResult INT_KrakenTest(const std::string& key,
                               const std::string& secret,
                               int32_t& httpStatus,
                               std::string& message) {
    const std::string k = plain::Trim(key);
    const std::string s = MCPV_NormalizeBase64(plain::Trim(secret));
    if (k.empty() || s.empty()) {
        message = "Kraken key/secret missing.";
        return 0;
    }
    const std::string path = "/0/private/Balance";
    const std::string nonce = MCPV_UtcStampDigits();
    const std::string body = "nonce=" + nonce;
    std::string signature;
    const int32_t signedCode = KRAKEN_SignRequest(path, nonce, body, s, signature);
    if (signedCode == -304) {
        message = "Kraken API test failed: secret decode failed.";
        return 0;
    }
    if (signedCode != 0 || signature.empty()) {
        message = "Kraken API test failed: signature generation failed.";
        return 0;
    }
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall("POST", INT_MCPV_ServiceBase("KRAKEN") + path,
                               INT_MCPV_HeaderBlock({"Content-Type: application/x-www-form-urlencoded", "API-Key: " + k,
                                                     "API-Sign: " + signature}),
                               body, answer, error);
    const std::string upper = plain::UpperAnsi(answer);
    if (httpStatus == 200 && (INT_Has(upper, "\"ERROR\":[]") || INT_Has(upper, "\"ERROR\": []"))) {
        message = "Kraken API test OK (HTTP 200).";
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(upper, {"EAPI:INVALID KEY", "EAPI:INVALID SIGNATURE", "EGENERAL:PERMISSION DENIED", "INVALID",
                                 "UNAUTHORIZED"})) {
        message = INT_MCPV_WithStatus("Kraken API test: credentials invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("Kraken", httpStatus, error, message);
}

}  // namespace

MCPV_TestResult MCPV_TestKraken(const std::string& key,
                                const std::string& secret,
                                int32_t& httpStatus,
                                std::string& message) {
    httpStatus = 0;
    message.clear();
    // A failed allocation inside the test ends it as a runtime error rather than leaving this function.
    try {
        return INT_KrakenTest(key, secret, httpStatus, message);
    } catch (const std::exception&) {
        httpStatus = 0;
        message = "Kraken API test failed: runtime error.";
        return 0;
    }
}
