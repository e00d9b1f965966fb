// The common ground of the live credential tests: their one request function (a header block of text in, status,
// body and error text out, never answered from the GET cache), the time stamps and small JSON readers they share,
// the base URLs of the services they reach, and the verdict convention every test follows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "net/http_headers.h"

// Verdict of a credential test: 1 the service accepted the credentials, -1 it rejected them, 0 no verdict.
using MCPV_TestResult = int32_t;

// Sends one request and returns the HTTP status (also for a 4xx or 5xx answer, whose body is then in
// responseBody), 0 when no answer came; errorText is then the HTTP library's trimmed error text, else empty.
// headerBlock holds "Name: value" lines joined by CR LF. Every call reaches the service: an answer fetched a
// moment ago for another credential test is never taken for this one.
int32_t MCPV_HttpCall(const std::string& method,
                      const std::string& url,
                      const std::string& headerBlock,
                      const std::string& body,
                      std::string& responseBody,
                      std::string& errorText);
// The same for a gateway on the user's own machine: certificate errors (unknown authority, dates, host name,
// usage) are ignored only when the URL's host is the one the user named as self-signed in the settings
// ("IBGatewaySelfSignedHost" of the running configuration, compared without regard to letter case); for any
// other host the certificate is checked as always.
int32_t MCPV_HttpCallNoCertCheck(const std::string& method,
                                 const std::string& url,
                                 const std::string& headerBlock,
                                 const std::string& body,
                                 std::string& responseBody,
                                 std::string& errorText);

// The header list of a block: lines split at CR LF, each trimmed; blank lines and lines with nothing before their
// colon are dropped; a line without a colon is a name with an empty value. Names are cut to what their field holds
// (255 units), values to 1024 units; a value keeps its trailing spaces.
HTP_HeaderArray INT_MCPV_HeaderList(const std::string& headerBlock);

std::string MCPV_UtcStampDigits();  // YYYYMMDDhhmmssmmm, UTC
std::string MCPV_UtcStampIso();     // YYYY-MM-DDThh:mm:ss.mmmZ, UTC

// The first run of digits after the key (searched without regard to letter case, quotes as the caller gives them)
// and its colon; empty when the key, the colon or the digits are missing.
std::string MCPV_JsonDigitsAfterKey(const std::string& text, const std::string& key);
// The string value after the quoted key, with each backslash-quote turned into a quote (other escapes stay);
// empty when the key, the colon or a closed value is missing.
std::string MCPV_JsonStringAfterKey(const std::string& text, const std::string& key);

// --- helpers of the tests
// The first 140 characters of a trimmed error text, as the tests' failure messages carry it.
std::string INT_MCPV_ErrorExcerpt(const std::string& errorText);
// True when the upper-cased answer contains any of the words.
bool INT_MCPV_AnyWord(const std::string& upperAnswer, std::initializer_list<const char*> words);
// HTTP 401 or 403: the service refused the credentials.
bool INT_MCPV_Refused(int32_t status);
// The last steps every test shares, result 0: "<name> API test inconclusive (HTTP <status>)." when an answer came,
// else "<name> API test failed (network/http). " and the error excerpt.
MCPV_TestResult INT_MCPV_NoVerdict(const std::string& name,
                                   int32_t status,
                                   const std::string& error,
                                   std::string& message);
// "<prefix> (HTTP <status>)."
std::string INT_MCPV_WithStatus(const std::string& prefix, int32_t status);
// Lines joined by CR LF with none after the last.
std::string INT_MCPV_HeaderBlock(std::initializer_list<std::string> lines);
// Whole seconds / milliseconds since 1970-01-01 00:00:00 UTC, in decimal digits.
std::string INT_MCPV_UnixSeconds();
std::string INT_MCPV_UnixMs();

// --- the services' base URLs ("https://" and the host)
// The base of a service word ("OPENAI", "BINANCE", "BINANCE-TEST", "COINBASE-SANDBOX", ...): the one set with
// MCPV_SetServiceBase, else the service's fixed API host. Empty for a word no test uses.
std::string INT_MCPV_ServiceBase(const std::string& service);
// Points a service at another base (a local fake, a proxy); an empty base restores the fixed host.
void MCPV_SetServiceBase(const std::string& service, const std::string& base);
