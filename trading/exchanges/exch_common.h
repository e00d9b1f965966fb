// Pieces every exchange client shares: the clock (with a seam), CNG hashing with the clients' error codes, the
// decimal masks of order amounts, JSON order bodies, the two per-thread status records (with and without a log),
// the steps their requests have in common, and the three plain HTTP send functions of the Bybit and Bitget clients.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "net/http_headers.h"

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
// The UTC time as YYYY-MM-DDThh:mm:ssZ, or YYYY-MM-DDThh:mm:ss.mmmZ with the milliseconds.
std::string INT_EXCH_IsoUtc(bool withMilliseconds);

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

// --- texts
// Byte by byte: letters, digits, "-", "_", "." and "~" stay, a blank becomes `blank`, every other byte "%" and two
// upper-case hexadecimal digits.
std::string INT_EXCH_PercentEncode(const std::string& text, const char* blank);
// A compact JSON object whose members are all strings, in the order given: {"name":"value",...}.
using ExchJsonMembers = std::vector<std::pair<std::string, std::string>>;
std::string INT_EXCH_JsonObject(const ExchJsonMembers& members);
// A client's public status setter (X_SetStatus) and a public request of the Binance, KuCoin and OKX clients
// (X_PublicRequest).
using ExchSetStatusFn = void (*)(const std::string& operation, const std::string& message, int32_t code);
using ExchPublicRequestFn = int32_t (*)(const std::string& endpoint, const std::string& query, std::string& response);
// The string at path of a public answer; empty when the request failed or the answer holds none. Only a time
// operation (timeOperation not null) records an unparsable answer, as parseCode "Failed to parse JSON".
std::string INT_EXCH_PublicString(ExchPublicRequestFn request,
                                  const std::string& endpoint,
                                  const std::string& query,
                                  const std::wstring& path,
                                  ExchSetStatusFn setStatus,
                                  const char* timeOperation,
                                  int32_t parseCode);
// The answer text of a request that returned a status (decoded as "application/json"), else empty.
std::wstring INT_EXCH_AnswerText(int32_t status, const std::string& body);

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

// --- per-thread status of the Bybit and Bitget clients: a code and one message, no log
struct ExchangePlainStatus {
    int32_t code = 0;
    std::wstring message;
};
// "[<tag>:<operation>]: OK." for code 0, else "[<tag>:<operation>] Error (<code>): <text>".
void INT_EXCH_SetPlainStatus(ExchangePlainStatus& status,
                             const char* tag,
                             const std::string& operation,
                             const std::string& text,
                             int32_t code);

// --- checks before a request
struct ExchCheck {
    bool failed;
    int32_t code;
    const char* message;
};
// Records the first failed check under the operation and returns its code; 0 when every check passed.
int32_t INT_EXCH_FirstFailure(ExchSetStatusFn setStatus,
                              const char* operation,
                              std::initializer_list<ExchCheck> checks);

// --- requests
void INT_EXCH_AddHeader(HTP_HeaderArray& headers, const std::string& name, const std::string& value);
// One request through the HTTP client with no option flags and the thread's default user-agent preset; a null body
// sends none. The status (200..299), else 0.
int32_t INT_EXCH_Send(const std::string& method,
                      const std::string& url,
                      const std::string* body,
                      const HTP_HeaderArray& headers,
                      std::string& response);
// By the upper-case verb: "GET" and "DELETE" without a body, "POST" with the body; any other verb sends nothing and
// gives 0.
int32_t INT_EXCH_SendVerb(const std::string& verb,
                          const std::string& url,
                          const std::string& body,
                          const HTP_HeaderArray& headers,
                          std::string& response);
// How the Binance, KuCoin and OKX clients record a failed request: their status setter and their own codes.
struct ExchRequestCodes {
    ExchSetStatusFn setStatus;
    int32_t baseUrlMissing;  // "Base URL not set"
    int32_t httpFailed;      // "HTTP request failed: " and the HTTP client's last error text
};
// The status as it is; a 0 is recorded as the client's HTTP failure under the operation.
int32_t INT_EXCH_Recorded(const ExchRequestCodes& codes, const char* operation, int32_t status);
// The unsigned GET of those clients: base URL and endpoint, "?" and the query when it is not empty, the one header
// "Content-Type: application/json". An empty base URL is recorded and sends nothing. The status or 0.
int32_t INT_EXCH_PublicGet(const ExchRequestCodes& codes,
                           const char* operation,
                           const std::string& baseUrl,
                           const std::string& endpoint,
                           const std::string& query,
                           std::string& response);
// The signed-request headers of the passphrase clients, in their order: "Content-Type: application/json", then
// <prefix>KEY, <prefix>SIGN, <prefix>TIMESTAMP and <prefix>PASSPHRASE.
HTP_HeaderArray INT_EXCH_PassphraseHeaders(const std::string& prefix,
                                           const std::string& key,
                                           const std::string& signature,
                                           const std::string& timestamp,
                                           const std::string& passphrase);

// --- header blocks and requests of the Bybit and Bitget clients
// "Name: value" CR LF for each pair, in order.
std::string INT_EXCH_HeaderBlock(const std::vector<std::pair<std::string, std::string>>& lines);
// Each "Name: value" line of a CR LF header block as one header (nothing for a blank block).
HTP_HeaderArray INT_EXCH_HeadersFromBlock(const std::string& block);
// The response body on an HTTP status of 200..299, else an empty text.
std::string EXCH_HttpGet(const std::string& url, const std::string& headerBlock);
std::string EXCH_HttpDelete(const std::string& url, const std::string& headerBlock);
std::string EXCH_HttpPost(const std::string& url, const std::string& body, const std::string& headerBlock);
// A private request by its lower-case verb: "get" with the payload as the query when it is not blank, "post" with
// the payload as the body, "delete" (when allowed) without it; any other verb a plain GET of the URL without
// payload and header block. The response body on a 2xx answer, else empty.
std::string INT_EXCH_SendByVerb(const std::string& verb,
                                const std::string& url,
                                const std::string& payload,
                                const std::string& headerBlock,
                                bool deleteAllowed);
// Their public request: the endpoint is required (104 "Endpoint is required"); base URL and endpoint, then "?" and
// the query when it is not blank; a GET without header block, ended as below. The status code.
int32_t INT_EXCH_PlainPublicGet(ExchSetStatusFn setStatus,
                                const char* operation,
                                const std::string& baseUrl,
                                const std::string& endpoint,
                                const std::string& query,
                                std::string& body);
// The end of their requests: a non-empty response becomes the body with status 0 ("OK"), an empty one status 105
// "HTTP request failed". The status code.
int32_t INT_EXCH_FinishRequest(ExchSetStatusFn setStatus,
                               const char* operation,
                               const std::string& response,
                               std::string& body);
// The wrappers' answer: the body as wide text for status 0, else the client's failure JSON.
std::wstring INT_EXCH_AnswerOr(int32_t code, const std::string& body, const std::string& failureJson);
