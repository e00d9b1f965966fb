// Credential tests of Bitpanda, IG and the IB Gateway.
#include "ui/cloud/cred_tests_brokers.h"

#include <algorithm>

#include "core/plain_text.h"
#include "json/text.h"

namespace {

// The URL is built from the user's text: only a plain host name or address and a port number may go into it.
bool INT_IsHostToken(const std::string& host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

bool INT_IsPort(const std::string& port) {
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(port);
    return value >= 1 && value <= 65535;
}

std::string INT_JsonString(const std::string& text) {
    return "\"" + W_JSON_EscapeStringUtf8(text) + "\"";
}

}  // namespace

MCPV_TestResult MCPV_TestBitpanda(const std::string& key, int32_t& httpStatus, std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    if (k.empty()) {
        message = "Bitpanda API key missing.";
        return 0;
    }
    const std::string base = INT_MCPV_ServiceBase("BITPANDA");
    const std::string headers = INT_MCPV_HeaderBlock({"Authorization: Bearer " + k, "Content-Type: application/json"});
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall("GET", base + "/v1/account/balances", headers, "", answer, error);
    if (httpStatus == 404)
        httpStatus = MCPV_HttpCall("GET", base + "/public/v1/account/balances", headers, "", answer, error);
    if (httpStatus == 200) {
        message = "Bitpanda API test OK (HTTP 200).";
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(plain::UpperAnsi(answer), {"INVALID", "UNAUTHORIZED", "API KEY", "TOKEN"})) {
        message = INT_MCPV_WithStatus("Bitpanda API test: key invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("Bitpanda", httpStatus, error, message);
}

MCPV_TestResult MCPV_TestIG(const std::string& apiKey,
                            const std::string& userName,
                            const std::string& password,
                            int32_t& httpStatus,
                            std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(apiKey);
    const std::string u = plain::Trim(userName);
    const std::string p = plain::Trim(password);
    if (k.empty() || u.empty() || p.empty()) {
        message = "IG API key/username/password missing.";
        return 0;
    }
    const std::string body = "{\"identifier\":" + INT_JsonString(u) + ",\"password\":" + INT_JsonString(p) + "}";
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCall(
        "POST", INT_MCPV_ServiceBase("IG") + "/gateway/deal/session",
        INT_MCPV_HeaderBlock({"X-IG-API-KEY: " + k, "Version: 2", "Accept: application/json; charset=UTF-8",
                              "Content-Type: application/json; charset=UTF-8"}),
        body, answer, error);
    const std::string upper = plain::UpperAnsi(answer);
    if ((httpStatus == 200 || httpStatus == 201) && INT_MCPV_AnyWord(upper, {"\"CLIENTID\"", "\"CURRENTACCOUNTID\""})) {
        message = INT_MCPV_WithStatus("IG API test OK", httpStatus);
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) || INT_MCPV_AnyWord(upper, {"INVALID", "UNAUTHORIZED", "ERRORCODE"})) {
        message = INT_MCPV_WithStatus("IG API test: credentials invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("IG", httpStatus, error, message);
}

MCPV_TestResult MCPV_TestIBGateway(const std::string& host,
                                   const std::string& port,
                                   const std::string& sessionToken,
                                   int32_t& httpStatus,
                                   std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string h = plain::Trim(host);
    const std::string p = plain::Trim(port);
    const std::string t = plain::Trim(sessionToken);
    if (h.empty() || p.empty() || t.empty()) {
        message = "IB Gateway host/port/session token missing.";
        return 0;
    }
    if (!INT_IsHostToken(h) || !INT_IsPort(p)) {
        message =
            "IB Gateway host/port invalid: the host takes letters, digits, '-' and '.', the port a number "
            "from 1 to 65535.";
        return 0;
    }
    std::string answer;
    std::string error;
    httpStatus = MCPV_HttpCallNoCertCheck(
        "GET", "https://" + h + ":" + p + "/v1/api/iserver/auth/status",
        INT_MCPV_HeaderBlock({"Authorization: Bearer " + t, "Content-Type: application/json"}), "", answer, error);
    const std::string upper = plain::UpperAnsi(answer);
    // A gateway can be connected to the broker while the session is not authenticated: only that member counts.
    if (httpStatus == 200 && upper.find("\"AUTHENTICATED\":TRUE") != std::string::npos) {
        message = "IB Gateway API test OK (HTTP 200, authenticated).";
        return 1;
    }
    if (INT_MCPV_Refused(httpStatus) ||
        INT_MCPV_AnyWord(upper, {"UNAUTHORIZED", "INVALID", "AUTH REQUIRED", "NOT AUTHENTICATED"})) {
        message = INT_MCPV_WithStatus("IB Gateway API test: session invalid", httpStatus);
        return -1;
    }
    return INT_MCPV_NoVerdict("IB Gateway", httpStatus, error, message);
}
