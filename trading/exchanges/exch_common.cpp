// Shared pieces of the exchange clients. Stateless apart from the clock seam (an atomic pointer that tests
// replace); every function may be called from any thread.
#include "trading/exchanges/exch_common.h"

#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "json/json_doc.h"

namespace {

// Either pointer may be null, and a reading is then skipped. NowUtc and NowLocal each ask for just
// one of the two, so a replacement clock must accept a null pointer in the same way.
void INT_RealClock(SYSTEMTIME* utc, SYSTEMTIME* local) {
    if (utc != nullptr) {
        GetSystemTime(utc);
    }
    if (local != nullptr) {
        GetLocalTime(local);
    }
}

// Atomic, so swapping the clock while other threads read it is no data race. A reader sees either
// the old function or the new one.
std::atomic<ExchClockFn> g_clock{&INT_RealClock};  // replaced only by tests

// Pads on the left with zeros and never shortens: 7 at width 2 gives "07", 123 at width 2 stays
// "123". Meant for the non-negative SYSTEMTIME fields; a minus sign would end up behind the zeros.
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
        // The hash goes before the provider it was created from. A null handle means that step was
        // never reached or failed, so there is nothing to release.
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
        if (alg != nullptr) {
            BCryptCloseAlgorithmProvider(alg, 0);
        }
    }
};

// CNG takes its input as a non-const PUCHAR although it only reads it, hence the const_cast. The
// pointer leads into s and holds only while s lives unchanged.
PUCHAR INT_Bytes(const std::string& s) {
    // CNG wants a non-null pointer even for an empty buffer.
    static UCHAR empty = 0;
    return s.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(s.data()));
}

// Reduces status and body to one text for the EXCH_Http functions. A 2xx answer with an empty body
// therefore looks the same to their callers as a failed request, and INT_EXCH_FinishRequest
// reports both as 105.
std::string INT_Send(const char* method, const std::string& url, const std::string* body, const std::string& block) {
    std::string response;
    const int32_t status = INT_EXCH_Send(method, url, body, INT_EXCH_HeadersFromBlock(block), response);
    return status >= 200 && status <= 299 ? response : std::string();
}

// The string at path of a JSON answer; false when the answer is not JSON. value is empty when nothing or no
// string stands there.
bool INT_JsonStringAt(const std::string& body, const std::wstring& path, std::string& value) {
    value.clear();
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(body)));
    if (!doc) {
        return false;
    }
    // The type is checked before the read, so a number is not turned into text: for {"t":5} the
    // path to t leaves value empty, yet the result is true because the answer did parse.
    if (W_JSON_GetTypeByPath(doc.get(), path) == kJsonTypeString) {
        value = plain::Utf8(W_JSON_GetStringByPath(doc.get(), path));
    }
    return true;
}

}  // namespace

// --- clock

void EXCH_SetClockSource(ExchClockFn fn) {
    g_clock.store(fn != nullptr ? fn : &INT_RealClock);
}

// The fields start zeroed, so whatever a replacement clock leaves unset reads as 0. Each call is a
// new reading; take one value and format it several times when the parts must belong together.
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
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined.
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Ten million ticks make a second, and 11644473600 seconds lie between 1601 and 1970. At
    // 1970-01-01 the tick count is 116444736000000000, which divides to 11644473600 and so gives
    // 0.
    return static_cast<double>(ticks) / 10000000.0 - 11644473600.0;
}

std::string INT_EXCH_DateText(const SYSTEMTIME& t) {
    return INT_DateText(t);
}

std::string INT_EXCH_TimeText(const SYSTEMTIME& t) {
    return INT_TimeText(t);
}

// Reads the clock on its own, as INT_EXCH_LocalTimeText does. Around midnight the two can fall on
// different days, so a combined stamp should format one INT_EXCH_NowLocal value, as
// INT_EXCH_SetStatus does.
std::string INT_EXCH_LocalDateText() {
    return INT_DateText(INT_EXCH_NowLocal());
}

std::string INT_EXCH_LocalTimeText() {
    return INT_TimeText(INT_EXCH_NowLocal());
}

// All fields come from one reading, so no carry can slip in between them. The fixed widths keep
// the digits in place: 7 milliseconds are written as "007".
std::string INT_EXCH_UtcStampDigits() {
    const SYSTEMTIME t = INT_EXCH_NowUtc();
    return INT_Pad(t.wYear, 4) + INT_Pad(t.wMonth, 2) + INT_Pad(t.wDay, 2) + INT_Pad(t.wHour, 2) +
           INT_Pad(t.wMinute, 2) + INT_Pad(t.wSecond, 2) + INT_Pad(t.wMilliseconds, 3);
}

std::string INT_EXCH_UnixMsText() {
    // Rounded rather than truncated because the seconds are a double and most millisecond
    // fractions have no exact form: a time ending in .123 may be held as slightly less and would
    // lose a millisecond. Times before 1970 are reported as 0 in the next line.
    const double ms = std::round(EXCH_UnixTimeSeconds() * 1000.0);
    return std::to_string(static_cast<int64_t>(ms < 0 ? 0 : ms));
}

std::string INT_EXCH_IsoUtc(bool withMilliseconds) {
    const SYSTEMTIME t = INT_EXCH_NowUtc();
    std::string text = INT_Pad(t.wYear, 4) + "-" + INT_Pad(t.wMonth, 2) + "-" + INT_Pad(t.wDay, 2) + "T" +
                       INT_Pad(t.wHour, 2) + ":" + INT_Pad(t.wMinute, 2) + ":" + INT_Pad(t.wSecond, 2);
    if (withMilliseconds) {
        text += "." + INT_Pad(t.wMilliseconds, 3);
    }
    return text + "Z";
}

// --- hashing

int32_t INT_EXCH_Hmac(const wchar_t* alg, const std::string& key, const std::string& message, std::string& digest) {
    digest.clear();
    INT_CngScope scope;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&scope.alg, alg, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        // Reset after a failed open so that the scope's destructor does not close a handle that
        // was never opened. The hash handle below is treated the same way.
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
    // The caller's string is filled only once every step has succeeded, so a failure code never
    // comes with a partial digest.
    digest = out;
    return 0;
}

// The digest is emptied first, so it must be a different string from data; hashing a string into
// itself would hash the empty text.
int32_t INT_EXCH_Sha256(const std::string& data, std::string& digest) {
    digest.clear();
    INT_CngScope scope;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&scope.alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        scope.alg = nullptr;
        return -1;
    }
    // With no buffer and length 0 CNG allocates the hash object itself, so no object length has to
    // be queried here. The digest size needs no query either, since SHA-256 always yields 32
    // bytes.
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
    // The bytes are taken as unsigned char so that values from 0x80 up give a valid index: 0xAF
    // splits into 10 and 15 and becomes "af" or "AF".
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
    // With maxDecimals 0 there is no point in the text. It is added without stripping, as the
    // zeros there belong to the integer part: 10 becomes "10.", not "1.".
    if (point == std::string::npos) {
        text += ".";
    } else {
        // Stops right behind the point, so the point itself stays: at two decimals 0.5 goes from
        // "0.50" to "0.5", and 2 from "2.00" to "2.".
        while (text.size() > point + 1 && text.back() == '0') {
            text.pop_back();
        }
    }
    // A small negative value can round to zero and keep its sign: -0.001 at two decimals prints
    // "-0.00", is stripped to "-0." and has to lose the minus.
    if (text == "-0.") {
        text = "0.";
    }
    return text;
}

// --- texts

std::string INT_EXCH_PercentEncode(const std::string& text, const char* blank) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out += blank;
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Values are escaped, names are not, so a name must need no JSON escaping. Numbers passed as
// values come out quoted like any other text.
std::string INT_EXCH_JsonObject(const ExchJsonMembers& members) {
    std::string json = "{";
    for (const auto& m : members) {
        // A length above 1 means that a member already follows the opening brace, so a comma is
        // due.
        if (json.size() > 1) {
            json += ",";
        }
        json += "\"" + m.first + "\":\"" + W_JSON_EscapeStringUtf8(m.second) + "\"";
    }
    return json + "}";
}

std::string INT_EXCH_PublicString(ExchPublicRequestFn request,
                                  const std::string& endpoint,
                                  const std::string& query,
                                  const std::wstring& path,
                                  ExchSetStatusFn setStatus,
                                  const char* timeOperation,
                                  int32_t parseCode) {
    std::string body;
    if (request(endpoint, query, body) == 0) {
        return std::string();
    }
    std::string value;
    // The parse stands first in the condition because it also fills value; with the operands
    // swapped, a null timeOperation would skip it and the result would stay empty. A valid answer
    // without a string at path records nothing.
    if (!INT_JsonStringAt(body, path, value) && timeOperation != nullptr) {
        setStatus(timeOperation, "Failed to parse JSON", parseCode);
    }
    return value;
}

std::wstring INT_EXCH_AnswerText(int32_t status, const std::string& body) {
    return status != 0 ? HTP_DecodeBody(body, "application/json") : std::wstring();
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
    // N lines hold N-1 separators. With 51 lines there are 50, so drop is 1 and the cut lands just
    // behind the first CR LF. A CR LF inside a message counts as a line end too.
    if (separators + 1 > static_cast<size_t>(kExchLogMaxLines)) {
        size_t drop = separators + 1 - kExchLogMaxLines;
        size_t cut = 0;
        while (drop-- > 0) {
            cut = status.log.find("\r\n", cut) + 2;
        }
        status.log.erase(0, cut);
    }
    // Few but long lines can still exceed the size limit. Cutting well below it, from 16385 to
    // 8192, avoids trimming again at every new entry; the oldest line left may then start in the
    // middle.
    if (status.log.size() > kExchLogMaxChars) {
        status.log.erase(0, status.log.size() - kExchLogKeepChars);
    }
}

void INT_EXCH_ClearStatus(ExchangeStatus& status, int32_t clearLog) {
    status.code = 0;
    status.message.clear();
    // Only the value 1 empties the log; any other value, including other non-zero ones, keeps it.
    if (clearLog == 1) {
        status.log.clear();
    }
}

void INT_EXCH_SetPlainStatus(ExchangePlainStatus& status,
                             const char* tag,
                             const std::string& operation,
                             const std::string& text,
                             int32_t code) {
    const std::string head = std::string("[") + tag + ":" + operation + "]";
    status.code = code;
    status.message = plain::Wide(code == 0 ? head + ": OK." : head + " Error (" + std::to_string(code) + "): " + text);
}

// The list is built before the call, so every condition is evaluated even when an earlier one has
// failed; none may depend on another having passed. The order decides which failure is reported.
// When all pass, the status is left as it was.
int32_t INT_EXCH_FirstFailure(ExchSetStatusFn setStatus,
                              const char* operation,
                              std::initializer_list<ExchCheck> checks) {
    for (const ExchCheck& check : checks) {
        if (check.failed) {
            setStatus(operation, check.message, check.code);
            return check.code;
        }
    }
    return 0;
}

// --- requests

void INT_EXCH_AddHeader(HTP_HeaderArray& headers, const std::string& name, const std::string& value) {
    // The entry starts zeroed and at most one unit less than each field's size is copied, so a
    // terminating zero always remains, as wstring::copy writes none. Longer names or values are
    // cut to fit.
    HTP_HeaderEntry e{};
    const std::wstring n = plain::Wide(name);
    const std::wstring v = plain::Wide(value);
    n.copy(e.name, std::min(n.size(), kHtpHeaderNameUnits - 1));
    v.copy(e.value, std::min(v.size(), kHtpHeaderValueUnits - 1));
    headers.push_back(e);
}

int32_t INT_EXCH_Send(const std::string& method,
                      const std::string& url,
                      const std::string* body,
                      const HTP_HeaderArray& headers,
                      std::string& response) {
    return HTP_RequestWithCache(method, url, body != nullptr ? body->data() : nullptr,
                                body != nullptr ? body->size() : 0, 0, HTP_GetUserAgentPreset(), headers, response);
}

int32_t INT_EXCH_SendVerb(const std::string& verb,
                          const std::string& url,
                          const std::string& body,
                          const HTP_HeaderArray& headers,
                          std::string& response) {
    if (verb == "GET" || verb == "DELETE") {
        return INT_EXCH_Send(verb, url, nullptr, headers, response);
    }
    if (verb == "POST") {
        return INT_EXCH_Send(verb, url, &body, headers, response);
    }
    return 0;
}

// Reads the HTTP client's last error text, so it belongs directly behind the request it reports
// on, before another one is sent.
int32_t INT_EXCH_Recorded(const ExchRequestCodes& codes, const char* operation, int32_t status) {
    if (status == 0) {
        codes.setStatus(operation, "HTTP request failed: " + HTP_GetLastErrorText(), codes.httpFailed);
    }
    return status;
}

int32_t INT_EXCH_PublicGet(const ExchRequestCodes& codes,
                           const char* operation,
                           const std::string& baseUrl,
                           const std::string& endpoint,
                           const std::string& query,
                           std::string& response) {
    if (baseUrl.empty()) {
        codes.setStatus(operation, "Base URL not set", codes.baseUrlMissing);
        return 0;
    }
    // The parts are joined as given: the slash between base URL and endpoint has to be in one of
    // them, and the query must already be encoded and come without its "?".
    std::string url = baseUrl + endpoint;
    if (!query.empty()) {
        url += "?" + query;
    }
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "Content-Type", "application/json");
    return INT_EXCH_Recorded(codes, operation, INT_EXCH_Send("GET", url, nullptr, headers, response));
}

// The prefix carries its own separator: "X-" gives "X-KEY", "X-SIGN" and so on.
HTP_HeaderArray INT_EXCH_PassphraseHeaders(const std::string& prefix,
                                           const std::string& key,
                                           const std::string& signature,
                                           const std::string& timestamp,
                                           const std::string& passphrase) {
    HTP_HeaderArray headers;
    INT_EXCH_AddHeader(headers, "Content-Type", "application/json");
    INT_EXCH_AddHeader(headers, prefix + "KEY", key);
    INT_EXCH_AddHeader(headers, prefix + "SIGN", signature);
    INT_EXCH_AddHeader(headers, prefix + "TIMESTAMP", timestamp);
    INT_EXCH_AddHeader(headers, prefix + "PASSPHRASE", passphrase);
    return headers;
}

// The counterpart of INT_EXCH_HeadersFromBlock, which splits at CR LF and at the first ": ". Names
// must not contain ": ", and neither part may contain CR LF, or the pairs do not come back as they
// went in.
std::string INT_EXCH_HeaderBlock(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string block;
    for (const auto& line : lines) {
        block += line.first + ": " + line.second + "\r\n";
    }
    return block;
}

HTP_HeaderArray INT_EXCH_HeadersFromBlock(const std::string& block) {
    HTP_HeaderArray headers;
    if (plain::Trim(block).empty()) {
        return headers;
    }
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        // The last line may lack its CR LF. Its end is then the end of the block, and start moves
        // past the size, which ends the loop.
        if (end == std::string::npos) {
            end = block.size();
        }
        const std::string line = block.substr(start, end - start);
        const size_t sep = line.find(": ");
        // Splits at the first ": " only, so "B: x: y" gives the name B and the value "x: y". Lines
        // without that separator, such as "B:x", and lines with an empty name are skipped.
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

// Verbs are compared exactly, so they must arrive in lower case, unlike in INT_EXCH_SendVerb,
// which expects upper case.
std::string INT_EXCH_SendByVerb(const std::string& verb,
                                const std::string& url,
                                const std::string& payload,
                                const std::string& headerBlock,
                                bool deleteAllowed) {
    if (verb == "get") {
        return EXCH_HttpGet(plain::Trim(payload).empty() ? url : url + "?" + payload, headerBlock);
    }
    if (verb == "post") {
        return EXCH_HttpPost(url, payload, headerBlock);
    }
    if (verb == "delete" && deleteAllowed) {
        return EXCH_HttpDelete(url, headerBlock);
    }
    return EXCH_HttpGet(url, "");
}

// On failure body keeps what it held before, so callers have to go by the returned code. Success
// is recorded as well, which replaces an error left by an earlier request.
int32_t INT_EXCH_FinishRequest(ExchSetStatusFn setStatus,
                               const char* operation,
                               const std::string& response,
                               std::string& body) {
    if (response.empty()) {
        setStatus(operation, "HTTP request failed", 105);
        return 105;
    }
    body = response;
    setStatus(operation, "", 0);
    return 0;
}

int32_t INT_EXCH_PlainPublicGet(ExchSetStatusFn setStatus,
                                const char* operation,
                                const std::string& baseUrl,
                                const std::string& endpoint,
                                const std::string& query,
                                std::string& body) {
    if (plain::Trim(endpoint).empty()) {
        setStatus(operation, "Endpoint is required", 104);
        return 104;
    }
    std::string url = baseUrl + endpoint;
    if (!plain::Trim(query).empty()) {
        url += "?" + query;
    }
    // The request runs while the arguments are evaluated, so its status is recorded only after the
    // answer is in.
    return INT_EXCH_FinishRequest(setStatus, operation, EXCH_HttpGet(url, ""), body);
}

// The body is decoded as UTF-8 and read only for code 0, so leftovers in it from an earlier call
// do no harm.
std::wstring INT_EXCH_AnswerOr(int32_t code, const std::string& body, const std::string& failureJson) {
    return code == 0 ? HTP_Utf8ToWide(body) : plain::Wide(failureJson);
}
