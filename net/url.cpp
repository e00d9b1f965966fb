// Percent-encoding of URL components and URL parsing for the WinHTTP request pipeline. No shared state; failures go
// to the calling thread's HTTP error record.
#include "net/url.h"

#include <string>

#include "core/plain_text.h"
#include "net/http_internal.h"
#include "net/http_state.h"
#include "core/text_encoding.h"

namespace {

constexpr int32_t kHtpDefaultHttpPort = 80;
constexpr int32_t kHtpDefaultHttpsPort = 443;
constexpr int32_t kHtpMaxPort = 65535;

int INT_HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A port text that is all digits and fits a port gives its value; anything else gives 0.
int32_t INT_PortValue(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
        if (value > kHtpMaxPort) {
            return 0;
        }
    }
    return value;
}

// Copies text into a fixed field of `units` characters plus NUL, cutting what does not fit; returns the length.
DWORD INT_CopyCut(const std::wstring& text, wchar_t* field, size_t units) {
    const size_t len = text.size() < units ? text.size() : units;
    text.copy(field, len);
    field[len] = L'\0';
    return static_cast<DWORD>(len);
}

void INT_FillParts(HTP_UrlParts& parts,
                   INTERNET_SCHEME scheme,
                   const std::wstring& host,
                   int32_t port,
                   const std::wstring& path) {
    URL_COMPONENTS& uc = parts.components;
    uc = URL_COMPONENTS{};
    uc.dwStructSize = sizeof(URL_COMPONENTS);
    uc.nScheme = scheme;
    uc.lpszHostName = parts.host;
    uc.dwHostNameLength = INT_CopyCut(host, parts.host, kHtpMaxUrlHostUnits);
    uc.nPort = static_cast<INTERNET_PORT>(port);
    uc.lpszUrlPath = parts.path;
    uc.dwUrlPathLength = INT_CopyCut(path, parts.path, kHtpMaxUrlPathUnits);
}

bool INT_CrackWithPlatform(const std::string& url, HTP_UrlParts& parts) {
    const std::wstring wideUrl = HTP_Utf8ToWide(url);
    std::wstring extra(kHtpMaxUrlPathUnits + 1, L'\0');
    URL_COMPONENTS uc{};
    uc.dwStructSize = sizeof(uc);
    uc.lpszHostName = parts.host;
    uc.dwHostNameLength = static_cast<DWORD>(kHtpMaxUrlHostUnits + 1);
    uc.lpszUrlPath = parts.path;
    uc.dwUrlPathLength = static_cast<DWORD>(kHtpMaxUrlPathUnits + 1);
    uc.lpszExtraInfo = extra.data();
    uc.dwExtraInfoLength = static_cast<DWORD>(extra.size());
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &uc)) {
        const DWORD err = GetLastError();
        INT_HTP_RecordError("WinHttpCrackUrl", err, url, "");
        return false;
    }
    if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS) {
        INT_HTP_RecordError("INT_ParseURL", ERROR_WINHTTP_UNRECOGNIZED_SCHEME,
                            "Unsupported scheme parsed by WinHttpCrackUrl: " + std::to_string(uc.nScheme), "");
        return false;
    }
    const std::wstring host(parts.host, uc.dwHostNameLength);
    const std::wstring path = std::wstring(parts.path, uc.dwUrlPathLength) + extra.substr(0, uc.dwExtraInfoLength);
    INT_FillParts(parts, uc.nScheme, host, uc.nPort, path);
    return true;
}

}  // namespace

// UTF-8 bytes with everything but letters, digits and "-._~" written as %XX (a space is %20).
std::string HTP_UrlEncode(const std::wstring& text) {
    const std::string utf8 = HTP_WideToUtf8(text);
    if (!text.empty() && utf8.empty() && HTP_GetLastErrorCode() != 0) {
        INT_HTP_RecordError("HTP_UrlEncode", static_cast<uint32_t>(HTP_GetLastErrorCode()),
                            "Failed convert WSTRING to UTF-8.", "");
        return std::string();
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (unsigned char c : utf8) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// %XX sequences become bytes ("+" stays "+", a "%" without two hex digits stays), then UTF-8 to UTF-16.
std::wstring HTP_UrlDecode(const std::string& encoded) {
    std::string bytes;
    bytes.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            const int hi = INT_HexValue(encoded[i + 1]);
            const int lo = INT_HexValue(encoded[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        bytes += encoded[i];
    }
    std::wstring text = HTP_Utf8ToWide(bytes);
    if (!bytes.empty() && text.empty() && HTP_GetLastErrorCode() != 0) {
        INT_HTP_RecordError("HTP_UrlDecode", static_cast<uint32_t>(HTP_GetLastErrorCode()),
                            "Failed convert decoded bytes back to WSTRING.", "");
        return std::wstring();
    }
    return text;
}

// Splits an http or https URL into the parts WinHTTP needs; the query stays part of the path.
bool INT_ParseURL(const std::string& url, HTP_UrlParts& parts) {
    if (plain::Trim(url).empty()) {
        INT_HTP_RecordError("INT_ParseURL", ERROR_WINHTTP_INVALID_URL, "URL is empty", "");
        return false;
    }
    if (url.size() >= kHtpMaxUrlBytes) {
        INT_HTP_RecordError("INT_ParseURL", ERROR_INSUFFICIENT_BUFFER, "URL too long", "");
        return false;
    }
    const size_t mark = url.find("://");
    if (mark == std::string::npos) {
        return INT_CrackWithPlatform(url, parts);
    }
    const std::string scheme = plain::Lower(url.substr(0, mark));
    INTERNET_SCHEME code = INTERNET_SCHEME_HTTP;
    if (scheme == "https") {
        code = INTERNET_SCHEME_HTTPS;
    } else if (scheme != "http") {
        INT_HTP_RecordError("INT_ParseURL", ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "Unsupported scheme: " + scheme, "");
        return false;
    }
    const std::string rest = url.substr(mark + 3);
    const size_t slash = rest.find('/');
    const size_t query = rest.find('?');
    std::string authority;
    std::string path;
    // The authority ends at the first "/" or "?"; a "/" inside the query belongs to the query.
    if (slash == std::string::npos && query == std::string::npos) {
        authority = rest;
        path = "/";
    } else if (slash == std::string::npos || query < slash) {
        authority = rest.substr(0, query);
        path = "/" + rest.substr(query);
    } else {
        authority = rest.substr(0, slash);
        path = rest.substr(slash);
    }
    std::string host = authority;
    int32_t port = code == INTERNET_SCHEME_HTTPS ? kHtpDefaultHttpsPort : kHtpDefaultHttpPort;
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = INT_PortValue(authority.substr(colon + 1));
    }
    INT_FillParts(parts, code, HTP_Utf8ToWide(host), port, HTP_Utf8ToWide(path));
    return true;
}

bool INT_Htp_ParseUrlSimple(const std::string& url, std::string& host, int32_t& port, std::string& path) {
    const std::string lower = plain::Lower(url);
    std::string rest;
    if (lower.rfind("http://", 0) == 0) {
        port = kHtpDefaultHttpPort;
        rest = url.substr(7);
    } else if (lower.rfind("https://", 0) == 0) {
        port = kHtpDefaultHttpsPort;
        rest = url.substr(8);
    } else {
        INT_HTP_RecordError("INT_Htp_ParseUrlSimple", 0, "Invalid or unsupported URL scheme.", "");
        return false;
    }
    const size_t slash = rest.find('/');
    host = slash == std::string::npos ? rest : rest.substr(0, slash);
    path = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        port = INT_PortValue(host.substr(colon + 1));
        host = host.substr(0, colon);
    }
    if (host.empty() || port == 0) {
        INT_HTP_RecordError("INT_Htp_ParseUrlSimple", 0, "Failed to extract valid host and port from URL.", "");
        return false;
    }
    return true;
}

std::string HTP_StripQuery(const std::string& url) {
    return url.substr(0, url.find('?'));
}
