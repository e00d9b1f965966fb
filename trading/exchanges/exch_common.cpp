// Shared pieces of the exchange clients. Stateless apart from the clock seam (an atomic pointer that tests
// replace); every function may be called from any thread.
#include "trading/exchanges/exch_common.h"

#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "config/plain_text.h"
#include "net/http_front_door.h"
#include "net/http_state.h"

namespace {

void INT_RealClock(SYSTEMTIME* utc, SYSTEMTIME* local) {
    if (utc != nullptr) {
        GetSystemTime(utc);
    }
    if (local != nullptr) {
        GetLocalTime(local);
    }
}

std::atomic<ExchClockFn> g_clock{&INT_RealClock};  // replaced only by tests

std::string INT_Pad(int32_t value, int32_t width) {
    std::string text = std::to_string(value);
    if (static_cast<int32_t>(text.size()) < width) {
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    }
    return text;
}

std::string INT_DateText(const SYSTEMTIME& t) {
    return INT_Pad(t.wMonth, 2) + "-" + INT_Pad(t.wDay, 2) + "-" + INT_Pad(t.wYear, 4);
}

std::string INT_TimeText(const SYSTEMTIME& t) {
    return INT_Pad(t.wHour, 2) + ":" + INT_Pad(t.wMinute, 2) + ":" + INT_Pad(t.wSecond, 2);
}

// Closes a CNG provider and hash on every path of the hashing functions.
struct INT_CngScope {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~INT_CngScope() {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
        if (alg != nullptr) {
            BCryptCloseAlgorithmProvider(alg, 0);
        }
    }
};

PUCHAR INT_Bytes(const std::string& s) {
    // CNG wants a non-null pointer even for an empty buffer.
    static UCHAR empty = 0;
    return s.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(s.data()));
}

std::string INT_Send(const char* method, const std::string& url, const std::string* body, const std::string& block) {
    const HTP_HeaderArray headers = INT_EXCH_HeadersFromBlock(block);
    std::string response;
    const int32_t status =
        HTP_RequestWithCache(method, url, body != nullptr ? body->data() : nullptr, body != nullptr ? body->size() : 0,
                             0, HTP_GetUserAgentPreset(), headers, response);
    return status >= 200 && status <= 299 ? response : std::string();
}

}  // namespace

// --- clock

void EXCH_SetClockSource(ExchClockFn fn) {
    g_clock.store(fn != nullptr ? fn : &INT_RealClock);
}

SYSTEMTIME INT_EXCH_NowUtc() {
    SYSTEMTIME t{};
    g_clock.load()(&t, nullptr);
    return t;
}

SYSTEMTIME INT_EXCH_NowLocal() {
    SYSTEMTIME t{};
    g_clock.load()(nullptr, &t);
    return t;
}

double EXCH_UnixTimeSeconds() {
    const SYSTEMTIME utc = INT_EXCH_NowUtc();
    FILETIME ft{};
    if (!SystemTimeToFileTime(&utc, &ft)) {
        return 0.0;
    }
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<double>(ticks) / 10000000.0 - 11644473600.0;
}

std::string INT_EXCH_DateText(const SYSTEMTIME& t) {
    return INT_DateText(t);
}

std::string INT_EXCH_TimeText(const SYSTEMTIME& t) {
    return INT_TimeText(t);
}

std::string INT_EXCH_LocalDateText() {
    return INT_DateText(INT_EXCH_NowLocal());
}

std::string INT_EXCH_LocalTimeText() {
    return INT_TimeText(INT_EXCH_NowLocal());
}

std::string INT_EXCH_UtcStampDigits() {
    const SYSTEMTIME t = INT_EXCH_NowUtc();
    return INT_Pad(t.wYear, 4) + INT_Pad(t.wMonth, 2) + INT_Pad(t.wDay, 2) + INT_Pad(t.wHour, 2) +
           INT_Pad(t.wMinute, 2) + INT_Pad(t.wSecond, 2) + INT_Pad(t.wMilliseconds, 3);
}

std::string INT_EXCH_UnixMsText() {
    const double ms = std::round(EXCH_UnixTimeSeconds() * 1000.0);
    return std::to_string(static_cast<int64_t>(ms < 0 ? 0 : ms));
}

// --- hashing

int32_t INT_EXCH_Hmac(const wchar_t* alg, const std::string& key, const std::string& message, std::string& digest) {
    digest.clear();
    INT_CngScope scope;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&scope.alg, alg, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        scope.alg = nullptr;
        return -201;
    }
    DWORD objectLength = 0;
    DWORD digestLength = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(scope.alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                          sizeof(objectLength), &got, 0)) ||
        objectLength == 0) {
        return -202;
    }
    if (!BCRYPT_SUCCESS(BCryptGetProperty(scope.alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength),
                                          sizeof(digestLength), &got, 0)) ||
        digestLength == 0) {
        return -203;
    }
    std::vector<UCHAR> object(objectLength);
    std::string out(digestLength, '\0');
    if (!BCRYPT_SUCCESS(BCryptCreateHash(scope.alg, &scope.hash, object.data(), objectLength, INT_Bytes(key),
                                         static_cast<ULONG>(key.size()), 0))) {
        scope.hash = nullptr;
        return -204;
    }
    if (!BCRYPT_SUCCESS(BCryptHashData(scope.hash, INT_Bytes(message), static_cast<ULONG>(message.size()), 0))) {
        return -205;
    }
    if (!BCRYPT_SUCCESS(BCryptFinishHash(scope.hash, reinterpret_cast<PUCHAR>(out.data()), digestLength, 0))) {
        return -206;
    }
    digest = out;
    return 0;
}

int32_t INT_EXCH_Sha256(const std::string& data, std::string& digest) {
    digest.clear();
    INT_CngScope scope;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&scope.alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        scope.alg = nullptr;
        return -1;
    }
    if (!BCRYPT_SUCCESS(BCryptCreateHash(scope.alg, &scope.hash, nullptr, 0, nullptr, 0, 0))) {
        scope.hash = nullptr;
        return -2;
    }
    if (!BCRYPT_SUCCESS(BCryptHashData(scope.hash, INT_Bytes(data), static_cast<ULONG>(data.size()), 0))) {
        return -3;
    }
    std::string out(32, '\0');
    if (!BCRYPT_SUCCESS(BCryptFinishHash(scope.hash, reinterpret_cast<PUCHAR>(out.data()), 32, 0))) {
        return -4;
    }
    digest = out;
    return 0;
}

std::string INT_EXCH_Hex(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// --- numbers

std::string INT_EXCH_FormatMask(double value, int32_t maxDecimals) {
    if (!std::isfinite(value)) {
        return "0.";
    }
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof(buffer), "%.*f", static_cast<int>(maxDecimals), value);
    if (n <= 0 || n >= static_cast<int>(sizeof(buffer))) {
        return "0.";
    }
    std::string text(buffer, static_cast<size_t>(n));
    const size_t point = text.find('.');
    if (point == std::string::npos) {
        text += ".";
    } else {
        while (text.size() > point + 1 && text.back() == '0') {
            text.pop_back();
        }
    }
    if (text == "-0.") {
        text = "0.";
    }
    return text;
}

// --- status

void INT_EXCH_SetStatus(ExchangeStatus& status,
                        const char* tag,
                        const std::string& operation,
                        const std::string& message,
                        int32_t code) {
    const SYSTEMTIME now = INT_EXCH_NowLocal();
    const std::string line = "[" + INT_DateText(now) + " " + INT_TimeText(now) + "] [" + tag + ":" + operation +
                             "] Error (" + std::to_string(code) + "): " + message;
    status.code = code;
    status.message = plain::Wide(line);
    status.log = status.log.empty() ? line : status.log + "\r\n" + line;
    size_t separators = 0;
    for (size_t at = status.log.find("\r\n"); at != std::string::npos; at = status.log.find("\r\n", at + 2)) {
        ++separators;
    }
    if (separators + 1 > static_cast<size_t>(kExchLogMaxLines)) {
        size_t drop = separators + 1 - kExchLogMaxLines;
        size_t cut = 0;
        while (drop-- > 0) {
            cut = status.log.find("\r\n", cut) + 2;
        }
        status.log.erase(0, cut);
    }
    if (status.log.size() > kExchLogMaxChars) {
        status.log.erase(0, status.log.size() - kExchLogKeepChars);
    }
}

void INT_EXCH_ClearStatus(ExchangeStatus& status, int32_t clearLog) {
    status.code = 0;
    status.message.clear();
    if (clearLog == 1) {
        status.log.clear();
    }
}

// --- requests

void INT_EXCH_AddHeader(HTP_HeaderArray& headers, const std::string& name, const std::string& value) {
    HTP_HeaderEntry e{};
    const std::wstring n = plain::Wide(name);
    const std::wstring v = plain::Wide(value);
    n.copy(e.name, std::min(n.size(), kHtpHeaderNameUnits - 1));
    v.copy(e.value, std::min(v.size(), kHtpHeaderValueUnits - 1));
    headers.push_back(e);
}

HTP_HeaderArray INT_EXCH_HeadersFromBlock(const std::string& block) {
    HTP_HeaderArray headers;
    if (plain::Trim(block).empty()) {
        return headers;
    }
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos) {
            end = block.size();
        }
        const std::string line = block.substr(start, end - start);
        const size_t sep = line.find(": ");
        if (sep != std::string::npos && sep > 0) {
            INT_EXCH_AddHeader(headers, line.substr(0, sep), line.substr(sep + 2));
        }
        start = end + 2;
    }
    return headers;
}

std::string EXCH_HttpGet(const std::string& url, const std::string& headerBlock) {
    return INT_Send("GET", url, nullptr, headerBlock);
}

std::string EXCH_HttpDelete(const std::string& url, const std::string& headerBlock) {
    return INT_Send("DELETE", url, nullptr, headerBlock);
}

std::string EXCH_HttpPost(const std::string& url, const std::string& body, const std::string& headerBlock) {
    return INT_Send("POST", url, &body, headerBlock);
}
