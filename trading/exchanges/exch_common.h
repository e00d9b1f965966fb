// Pieces every exchange client shares: the clock (with a seam), CNG hashing with the clients' error codes, the
// decimal masks of order amounts, the per-thread status record with its capped log, request headers, and the
// three plain HTTP send functions of the Bybit and Bitget clients.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "net/http_headers.h"

// --- per-operation exclusion
// Holds an operation's exclusion flag for one scope: taken with an atomic exchange, a caller that finds it taken
// yields its time slice (a zero-length sleep) and tries again.
class INT_EXCH_Exclusion {
  public:
    explicit INT_EXCH_Exclusion(std::atomic<bool>& flag) : flag_(flag) {
        while (flag_.exchange(true, std::memory_order_acquire)) {
            Sleep(0);
        }
    }
    ~INT_EXCH_Exclusion() { flag_.store(false, std::memory_order_release); }
    INT_EXCH_Exclusion(const INT_EXCH_Exclusion&) = delete;
    INT_EXCH_Exclusion& operator=(const INT_EXCH_Exclusion&) = delete;

  private:
    std::atomic<bool>& flag_;
};

// --- clock
// The current UTC time in seconds since 1970-01-01 00:00:00 UTC, with the fraction of the system clock.
double EXCH_UnixTimeSeconds();
// Seam for the clock: fills the UTC and the local time. nullptr restores GetSystemTime / GetLocalTime.
using ExchClockFn = void (*)(SYSTEMTIME* utc, SYSTEMTIME* local);
void EXCH_SetClockSource(ExchClockFn fn);
SYSTEMTIME INT_EXCH_NowUtc();
SYSTEMTIME INT_EXCH_NowLocal();
std::string INT_EXCH_DateText(const SYSTEMTIME& t);  // MM-DD-YYYY
std::string INT_EXCH_TimeText(const SYSTEMTIME& t);  // hh:mm:ss
std::string INT_EXCH_LocalDateText();                // MM-DD-YYYY
std::string INT_EXCH_LocalTimeText();                // hh:mm:ss, 24-hour clock
std::string INT_EXCH_UtcStampDigits();               // YYYYMMDDhhmmssmmm (17 digits)
std::string INT_EXCH_UnixMsText();                   // whole milliseconds since 1970 as decimal digits

// --- hashing (byte strings in and out)
// HMAC over CNG with algorithm `alg` (BCRYPT_SHA256_ALGORITHM, BCRYPT_SHA512_ALGORITHM). 0 with the digest, or
// -201 provider not opened, -202 object length unreadable or 0, -203 digest length unreadable or 0, -204 hash not
// created, -205 hashing failed, -206 finishing failed (digest then empty).
int32_t INT_EXCH_Hmac(const wchar_t* alg, const std::string& key, const std::string& message, std::string& digest);
// SHA-256 over CNG. 0 with the 32 bytes, or -1 provider not opened, -2 hash not created, -3 hashing failed,
// -4 value not read.
int32_t INT_EXCH_Sha256(const std::string& data, std::string& digest);
std::string INT_EXCH_Hex(const std::string& bytes, bool upper);

// --- numbers
// The value with at least one integer digit, the decimal point always written, and at most maxDecimals fraction
// digits (rounded, trailing zeros dropped): 2 gives "2.", 0.5 gives "0.5".
std::string INT_EXCH_FormatMask(double value, int32_t maxDecimals);

// --- per-thread status of a client (each client keeps its own thread_local instance)
struct ExchangeStatus {
    int32_t code = 0;
    std::wstring message;
    std::string log;  // status lines, oldest first, joined by CR LF
};
constexpr int32_t kExchLogMaxLines = 50;
constexpr size_t kExchLogMaxChars = 16384;
constexpr size_t kExchLogKeepChars = 8192;
// "[MM-DD-YYYY hh:mm:ss] [<tag>:<operation>] Error (<code>): <message>" becomes the last message and joins the
// log, which keeps its last 50 lines and, when still longer than 16384 characters, its last 8192.
void INT_EXCH_SetStatus(ExchangeStatus& status,
                        const char* tag,
                        const std::string& operation,
                        const std::string& message,
                        int32_t code);
void INT_EXCH_ClearStatus(ExchangeStatus& status, int32_t clearLog);

// --- requests
void INT_EXCH_AddHeader(HTP_HeaderArray& headers, const std::string& name, const std::string& value);
// Each "Name: value" line of a CR LF header block as one header (nothing for a blank block).
HTP_HeaderArray INT_EXCH_HeadersFromBlock(const std::string& block);
// The response body on an HTTP status of 200..299, else an empty text.
std::string EXCH_HttpGet(const std::string& url, const std::string& headerBlock);
std::string EXCH_HttpDelete(const std::string& url, const std::string& headerBlock);
std::string EXCH_HttpPost(const std::string& url, const std::string& body, const std::string& headerBlock);
