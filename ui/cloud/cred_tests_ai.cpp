// Credential tests of the services that take a single API key. Every test runs the same steps (missing key, one
// request, OK, invalid, inconclusive, no answer); what differs per service is held in a KeyService record.
#include "ui/cloud/cred_tests_ai.h"

#include "core/plain_text.h"

namespace {

struct KeyService {
    const char* name;     // as the messages write it
    const char* missing;  // message for an empty key
    const char* base;     // service word of the base URL
    const char* method;
    std::string (*pathFor)(const std::string& key);
    std::string (*headersFor)(const std::string& key);
    const char* body;
    bool (*ok)(int32_t status, const std::string& upper);
    bool (*invalid)(int32_t status, const std::string& upper);
    bool rateLimitNote;  // a 200 answer with a quoted NOTE is the service's rate-limit notice
};

bool INT_Is200(int32_t status, const std::string&) {
    return status == 200;
}
bool INT_QuotedError(const std::string& upper) {
    return upper.find("\"ERROR\"") != std::string::npos;
}

std::string INT_Bearer(const std::string& key) {
    return INT_MCPV_HeaderBlock({"Authorization: Bearer " + key, "Content-Type: application/json"});
}

MCPV_TestResult INT_Run(const KeyService& s, const std::string& rawKey, int32_t& httpStatus, std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string key = plain::Trim(rawKey);
    if (key.empty()) {
        message = s.missing;
        return 0;
    }
    const std::string name = s.name;
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall(s.method, INT_MCPV_ServiceBase(s.base) + s.pathFor(key), s.headersFor(key), s.body,
                               answer, error);
    const std::string upper = plain::UpperAnsi(answer);
    if (s.ok(httpStatus, upper)) {
        message = name + " API test OK (HTTP 200).";
        return 1;
    }
    if (s.invalid(httpStatus, upper)) {
        message = INT_MCPV_WithStatus(name + " API test: key invalid", httpStatus);
        return -1;
    }
    if (s.rateLimitNote && httpStatus == 200 && upper.find("\"NOTE\"") != std::string::npos) {
        message = "AlphaVantage API test inconclusive: rate limit/note returned.";
        return 0;
    }
    return INT_MCPV_NoVerdict(name, httpStatus, error, message);
}

const KeyService kOpenAI = {
    "OpenAI",
    "OpenAI key missing.",
    "OPENAI",
    "GET",
    [](const std::string&) { return std::string("/v1/models"); },
    &INT_Bearer,
    "",
    &INT_Is200,
    [](int32_t st, const std::string& u) {
        return INT_MCPV_Refused(st) || INT_MCPV_AnyWord(u, {"INVALID_API_KEY", "INCORRECT API KEY", "UNAUTHORIZED"});
    },
    false,
};

const KeyService kOpenRouter = {
    "OpenRouter",
    "OpenRouter key missing.",
    "OPENROUTER",
    "GET",
    [](const std::string&) { return std::string("/api/v1/models"); },
    [](const std::string& key) {
        return INT_MCPV_HeaderBlock(
            {"Authorization: Bearer " + key, "Content-Type: application/json", "HTTP-Referer: https://localhost"});
    },
    "",
    &INT_Is200,
    [](int32_t st, const std::string& u) {
        return INT_MCPV_Refused(st) || INT_MCPV_AnyWord(u, {"INVALID_API_KEY", "UNAUTHORIZED"});
    },
    false,
};

const KeyService kAgnes = {
    "Agnes-AI",
    "Agnes-AI key missing.",
    "AGNES",
    "GET",
    [](const std::string&) { return std::string("/v1/models"); },
    &INT_Bearer,
    "",
    &INT_Is200,
    [](int32_t st, const std::string& u) {
        return INT_MCPV_Refused(st) || INT_MCPV_AnyWord(u, {"INVALID_API_KEY", "UNAUTHORIZED"});
    },
    false,
};

const KeyService kSerper = {
    "Serper",
    "Serper key missing.",
    "SERPER",
    "POST",
    [](const std::string&) { return std::string("/search"); },
    [](const std::string& key) {
        return INT_MCPV_HeaderBlock({"X-API-KEY: " + key, "Content-Type: application/json"});
    },
    "{\"q\":\"test\"}",
    [](int32_t st, const std::string& u) { return st == 200 && !INT_QuotedError(u); },
    [](int32_t st, const std::string& u) {
        return INT_MCPV_Refused(st) || INT_MCPV_AnyWord(u, {"INVALID", "UNAUTHORIZED"});
    },
    false,
};

const KeyService kAlphaVantage = {
    "AlphaVantage",
    "AlphaVantage key missing.",
    "ALPHAVANTAGE",
    "GET",
    [](const std::string& key) {
        return "/query?function=TIME_SERIES_DAILY&symbol=IBM&outputsize=compact&apikey=" + key;
    },
    [](const std::string&) { return std::string("Content-Type: application/json"); },
    "",
    [](int32_t st, const std::string& u) {
        return st == 200 && INT_MCPV_AnyWord(u, {"\"META DATA\"", "\"TIME SERIES\"", "\"GLOBAL QUOTE\""});
    },
    [](int32_t st, const std::string& u) {
        const bool keyAndInvalid = u.find("API KEY") != std::string::npos && u.find("INVALID") != std::string::npos;
        return INT_MCPV_Refused(st) || keyAndInvalid || INT_MCPV_AnyWord(u, {"INVALID API KEY", "ERROR MESSAGE"});
    },
    true,
};

const KeyService kCryptoCompare = {
    "CryptoCompare",
    "CryptoCompare API key missing.",
    "CRYPTOCOMPARE",
    "GET",
    [](const std::string&) { return std::string("/data/pricemulti?fsyms=BTC&tsyms=USD"); },
    [](const std::string& key) {
        return INT_MCPV_HeaderBlock({"authorization: Apikey " + key, "Content-Type: application/json"});
    },
    "",
    [](int32_t st, const std::string& u) {
        return st == 200 && u.find("\"BTC\"") != std::string::npos && u.find("INVALID") == std::string::npos;
    },
    [](int32_t st, const std::string& u) {
        return INT_MCPV_Refused(st) || INT_MCPV_AnyWord(u, {"INVALID API KEY", "API KEY IS INVALID", "UNAUTHORIZED"});
    },
    false,
};

const KeyService kCoinGecko = {
    "CoinGecko",
    "CoinGecko API key missing.",
    "COINGECKO",
    "GET",
    [](const std::string&) { return std::string("/api/v3/key"); },
    [](const std::string& key) { return "x-cg-pro-api-key: " + key; },
    "",
    [](int32_t st, const std::string& u) {
        return st == 200 && INT_MCPV_AnyWord(u, {"\"PLAN\"", "\"USAGE\"", "\"ACCOUNT\""});
    },
    [](int32_t st, const std::string& u) {
        return INT_MCPV_Refused(st) || INT_MCPV_AnyWord(u, {"INVALID", "UNAUTHORIZED", "FORBIDDEN"});
    },
    false,
};

const KeyService kPolygon = {
    "Polygon",
    "Polygon API key missing.",
    "POLYGON",
    "GET",
    [](const std::string& key) { return "/v3/reference/tickers?limit=1&apiKey=" + key; },
    [](const std::string& key) {
        return INT_MCPV_HeaderBlock({"X-Polygon-API-Key: " + key, "Content-Type: application/json"});
    },
    "",
    [](int32_t st, const std::string& u) { return st == 200 && !INT_QuotedError(u); },
    [](int32_t st, const std::string& u) {
        return INT_MCPV_Refused(st) ||
               INT_MCPV_AnyWord(u, {"INVALID", "UNAUTHORIZED", "API KEY", "APIKEY", "NOT AUTHORIZED"});
    },
    false,
};

}  // namespace

MCPV_TestResult MCPV_TestOpenAI(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kOpenAI, key, httpStatus, message);
}

MCPV_TestResult MCPV_TestOpenAIIfSet(const std::string& key, int32_t& httpStatus, std::string& message) {
    return MCPV_TestOpenAI(key, httpStatus, message);
}

MCPV_TestResult MCPV_TestOpenRouter(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kOpenRouter, key, httpStatus, message);
}

MCPV_TestResult MCPV_TestAgnes(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kAgnes, key, httpStatus, message);
}

MCPV_TestResult MCPV_TestSerper(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kSerper, key, httpStatus, message);
}

MCPV_TestResult MCPV_TestAlphaVantage(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kAlphaVantage, key, httpStatus, message);
}

MCPV_TestResult MCPV_TestCryptoCompare(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kCryptoCompare, key, httpStatus, message);
}

MCPV_TestResult MCPV_TestCoinGecko(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kCoinGecko, key, httpStatus, message);
}

MCPV_TestResult MCPV_TestPolygon(const std::string& key, int32_t& httpStatus, std::string& message) {
    return INT_Run(kPolygon, key, httpStatus, message);
}
