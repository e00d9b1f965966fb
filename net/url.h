// Percent-encoding of URL components and the splitting of a URL into the parts that WinHTTP needs.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>

// --- percent-encoding
std::string HTP_UrlEncode(const std::wstring& text);
std::wstring HTP_UrlDecode(const std::string& encoded);

// --- URL parsing
constexpr size_t kHtpMaxUrlBytes = 8192;  // a URL of this many bytes or more is refused
constexpr size_t kHtpMaxUrlHostUnits = 1024;
constexpr size_t kHtpMaxUrlPathUnits = 7168;

// The parts of one URL. The texts that `components` names live in this record, so it is neither copied nor moved;
// it belongs to the request that parsed it.
struct HTP_UrlParts {
    URL_COMPONENTS components{};
    wchar_t host[kHtpMaxUrlHostUnits + 1]{};
    wchar_t path[kHtpMaxUrlPathUnits + 1]{};

    HTP_UrlParts() = default;
    HTP_UrlParts(const HTP_UrlParts&) = delete;
    HTP_UrlParts& operator=(const HTP_UrlParts&) = delete;
};

bool INT_ParseURL(const std::string& url, HTP_UrlParts& parts);
bool INT_Htp_ParseUrlSimple(const std::string& url, std::string& host, int32_t& port, std::string& path);
std::string HTP_StripQuery(const std::string& url);
