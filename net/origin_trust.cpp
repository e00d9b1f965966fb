// Loopback-only trust of a request's Host and Origin headers. The server answers only requests whose Host names
// this machine's loopback address and whose Origin, when present, is a loopback web origin; this refuses pages of
// other sites that a local browser might point at the endpoint. The accepted Origin lives in the calling thread's
// request state (no lock).
#include "net/origin_trust.h"

#include <string>

#include "core/plain_text.h"
#include "net/server_io.h"

namespace {

constexpr size_t kHtpMaxPortDigits = 5;
constexpr int32_t kHtpMaxPort = 65535;

bool INT_StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && plain::Lower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

// A decimal port 1 to 65535 of at most five digits; leading zeros allowed.
bool INT_HTP_IsValidPort(const std::string& port) {
    const std::string text = plain::Trim(port);
    if (text.empty() || text.size() > kHtpMaxPortDigits) {
        return false;
    }
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kHtpMaxPort;
}

// "localhost", "127.0.0.1" or "[::1]", each optionally with ":" and a valid port.
bool INT_HTP_IsLoopbackHost(const std::string& authority) {
    const std::string text = plain::Lower(plain::Trim(authority));
    if (text.empty() || text.find_first_of(std::string(" \t@\\/,\0", 8)) != std::string::npos) {
        return false;
    }
    if (text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos || text.substr(0, close + 1) != "[::1]") {
            return false;
        }
        if (close + 1 == text.size()) {
            return true;
        }
        return text[close + 1] == ':' && INT_HTP_IsValidPort(text.substr(close + 2));
    }
    std::string host = text;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        if (text.find(':', colon + 1) != std::string::npos) {
            return false;
        }
        host = text.substr(0, colon);
        if (!INT_HTP_IsValidPort(text.substr(colon + 1))) {
            return false;
        }
    }
    return host == "localhost" || host == "127.0.0.1";
}

// True when the request may be served. Clears the accepted Origin first and sets it only for an accepted Origin.
bool INT_HTP_IsTrustedOriginAndHost(const HTP_HeaderList& names, const HTP_HeaderList& values) {
    HTP_RequestState& st = INT_HTP_RequestState();
    st.acceptedOrigin.clear();
    const std::string origin = plain::Trim(INT_HTP_GetHeaderValue(names, values, "ORIGIN"));
    const std::string host = plain::Trim(INT_HTP_GetHeaderValue(names, values, "HOST"));
    if (!INT_HTP_IsLoopbackHost(host)) {
        return false;
    }
    if (origin.empty()) {
        return true;
    }
    if (origin.find_first_of(std::string("\\,@\0", 4)) != std::string::npos) {
        return false;
    }
    size_t schemeLen = 0;
    if (INT_StartsWithNoCase(origin, "http://")) {
        schemeLen = 7;
    } else if (INT_StartsWithNoCase(origin, "https://")) {
        schemeLen = 8;
    } else {
        return false;
    }
    const std::string rest = origin.substr(schemeLen);
    if (rest.find_first_of("/?#") != std::string::npos || !INT_HTP_IsLoopbackHost(rest)) {
        return false;
    }
    st.acceptedOrigin = origin;
    return true;
}

std::string INT_HTP_CorsOriginLines() {
    const std::string& origin = INT_HTP_RequestState().acceptedOrigin;
    if (origin.empty()) {
        return std::string();
    }
    return "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
}
