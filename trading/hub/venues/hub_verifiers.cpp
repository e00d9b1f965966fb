// Venue table, credential checks and the live credential tests of the Trading Hub. Eleven venues are tested by the
// cloud settings' credential tests; Alpaca's paper-trading account test lives here.
//
// Every test request bypasses the HTTP client's GET cache: a repeated test (a retest after the user fixed a key)
// must reach the service, never be answered from the previous attempt.
#include "trading/hub/venues/hub_verifiers.h"

#include <array>
#include <mutex>
#include <system_error>

#include "ai/providers/ai_frame.h"
#include "config/credentials.h"
#include "config/key_verify.h"
#include "core/plain_text.h"
#include "net/http_front_door.h"
#include "net/http_state.h"

namespace {

// Turns a venue id into a fixed table entry, checks that its credentials are there, and runs one
// live request to judge them. TradingHub_TestVenue drives this: it stops early when credentials
// are absent, lets INT_RunVerifier choose between the Alpaca request and the shared service-key
// check, and has TradingHub_MapTestResult turn the code and message into a status. That status
// goes back through the out parameter. The stored lights in g_status change only through
// TradingHub_SetVenueStatus, so a test can run on another thread without touching them.
struct Venue {
    const char* key;
    const char* displayName;
    // Slots left out of an initialiser become nullptr, which ends the loop in
    // TradingHub_HasCredentials.
    const char* credentials[3];
};

// The position is the venue id, counted from one: kraken is 1 and polygon is 12. Moving a row
// changes the id that windows and tests use for it.
const Venue kVenues[] = {
    {"kraken", "Kraken", {"KrakenAPIKey", "KrakenAPISecret"}},
    {"binance", "Binance", {"BinanceAPIKey", "BinanceAPISecret"}},
    {"coinbase", "Coinbase", {"CoinbaseAPIKey", "CoinbaseAPISecret", "CoinbaseAPIPassphrase"}},
    {"okx", "OKX", {"OKXAPIKey", "OKXAPISecret", "OKXAPIPassphrase"}},
    {"kucoin", "KuCoin", {"KuCoinAPIKey", "KuCoinAPISecret", "KuCoinAPIPassphrase"}},
    {"bitget", "Bitget", {"BitgetAPIKey", "BitgetAPISecret", "BitgetAPIPassphrase"}},
    {"bybit", "ByBit", {"ByBitAPIKey", "ByBitAPISecret"}},
    {"bitpanda", "Bitpanda", {"BitpandaAPIKey"}},
    {"alpaca", "Alpaca", {"AlpacaAPIKey", "AlpacaAPISecret"}},
    {"ig", "IG", {"IGAPIKey", "IGUsername", "IGPassword"}},
    // The gateway's host and port have defaults, so only the session token decides.
    {"ib", "Interactive Brokers", {"IBSessionToken"}},
    {"polygon", "Polygon", {"PolygonAPIKey"}},
};
constexpr int32_t kVenueTotal = static_cast<int32_t>(sizeof(kVenues) / sizeof(kVenues[0]));
constexpr char kAlpacaDefaultUrl[] = "https://paper-api.alpaca.markets";

// Zero-initialised, so a venue reads kVenueMissing until a status is set.
std::array<int32_t, kVenueTotal> g_status{};  // owned by the hub window's thread

std::mutex g_alpacaLock;  // guards g_alpacaUrl
std::string g_alpacaUrl = kAlpacaDefaultUrl;

// Id 4 gives kVenues[3], the okx row; an id outside the table gives nullptr, which callers check.
const Venue* INT_Venue(int32_t id) {
    return TradingHub_IsValidVenue(id) ? &kVenues[id - 1] : nullptr;
}

// Only the text is raised to upper case, so the word passed in must already be upper case.
bool INT_ContainsUpper(const std::string& text, const char* upperWord) {
    return plain::Upper(text).find(upperWord) != std::string::npos;
}

// A 200 wins before the body is looked at. After that the body can reject on its own: a 400 whose
// body says "Invalid key" gives -1, while a 500 with neither word gives 0. The message carries the
// status number and not the body.
int32_t INT_AlpacaVerdict(int32_t httpStatus, const std::string& body, std::string& message) {
    const std::string shown = std::to_string(httpStatus);
    if (httpStatus == 200) {
        message = "Alpaca API test OK (HTTP 200).";
        return 1;
    }
    if (httpStatus == 401 || httpStatus == 403 || INT_ContainsUpper(body, "UNAUTHORIZED") ||
        INT_ContainsUpper(body, "INVALID")) {
        message = "Alpaca API test: credentials invalid (HTTP " + shown + ").";
        return -1;
    }
    message = "Alpaca API test inconclusive (HTTP " + shown + ").";
    return 0;
}

int32_t INT_RunVerifier(const std::string& key, std::string& message) {
    if (key == "alpaca") {
        return TradingHub_TestAlpaca(message);
    }
    // The verifier needs somewhere to put the HTTP status; the verdict here rests on its return
    // code and message.
    int32_t unusedHttpStatus = 0;
    return MCPV_VerifyServiceKey(MCP_Config_GetActiveDoc(), key, unusedHttpStatus, message);
}

}  // namespace

int32_t TradingHub_VenueCount() {
    return kVenueTotal;
}

std::string TradingHub_VenueKey(int32_t id) {
    const Venue* v = INT_Venue(id);
    return v ? v->key : "";
}

std::string TradingHub_VenueDisplayName(int32_t id) {
    const Venue* v = INT_Venue(id);
    return v ? v->displayName : "";
}

int32_t TradingHub_IsValidVenue(int32_t id) {
    return (id >= 1 && id <= kVenueTotal) ? 1 : 0;
}

std::string TradingHub_ReadCredential(const std::string& configKey) {
    // Trimming makes a value of blanks only count as absent in the checks that follow.
    return plain::Trim(LoadRuntimeKeyPlain(configKey, configKey));
}

int32_t TradingHub_HasCredentials(int32_t id) {
    const Venue* v = INT_Venue(id);
    if (!v) {
        return 0;
    }
    for (const char* name : v->credentials) {
        if (!name) {
            break;
        }
        const std::string value = TradingHub_ReadCredential(name);
        // One unusable credential is enough to fail the venue, whatever the others hold.
        if (value.empty() || plain::StartsWith(value, "crypted-")) {
            return 0;
        }
    }
    return 1;
}

int32_t TradingHub_GetVenueStatus(int32_t id) {
    return TradingHub_IsValidVenue(id) ? g_status[static_cast<size_t>(id - 1)] : kVenueUnknown;
}

void TradingHub_SetVenueStatus(int32_t id, int32_t status) {
    if (TradingHub_IsValidVenue(id)) {
        g_status[static_cast<size_t>(id - 1)] = status;
    }
}

void TradingHub_MapTestResult(int32_t code, const std::string& message, int32_t& status) {
    if (code == 1) {
        status = kVenueOk;
    } else if (code == -1) {
        status = kVenueInvalid;
    } else {
        // Only a code without a verdict is examined for the word: code 0 with "Alpaca key/secret
        // missing." gives kVenueMissing, but code -1 stays kVenueInvalid whatever its message
        // says.
        status = INT_ContainsUpper(message, "MISSING") ? kVenueMissing : kVenueUnknown;
    }
}

void TradingHub_SetAlpacaBaseUrl(const std::string& url) {
    std::string u = plain::Trim(url);
    while (!u.empty() && u.back() == '/') {
        u.pop_back();
    }
    std::lock_guard<std::mutex> hold(g_alpacaLock);
    g_alpacaUrl = u.empty() ? kAlpacaDefaultUrl : u;
}

std::string TradingHub_GetAlpacaBaseUrl() {
    std::lock_guard<std::mutex> hold(g_alpacaLock);
    // The copy is made while the lock is held, so a concurrent change cannot alter the text being
    // returned.
    return g_alpacaUrl;
}

int32_t TradingHub_TestAlpaca(std::string& message) {
    message.clear();
    const std::string key = TradingHub_ReadCredential("AlpacaAPIKey");
    const std::string secret = TradingHub_ReadCredential("AlpacaAPISecret");
    if (key.empty() || secret.empty()) {
        // The word "missing" matters: TradingHub_MapTestResult looks for it to choose the red
        // light.
        message = "Alpaca key/secret missing.";
        return 0;
    }
    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "APCA-API-KEY-ID", key);
    INT_AI_AddHeader(headers, "APCA-API-SECRET-KEY", secret);
    INT_AI_AddHeader(headers, "Content-Type", "application/json");
    std::string body;
    // Past the GET cache: an answer fetched moments ago with other keys must never stand for this test.
    HTP_RequestWithDefaults("GET", TradingHub_GetAlpacaBaseUrl() + "/v2/account", nullptr, 0, 0,
                            HTP_GetUserAgentPreset(), headers, body);
    // The verdict uses the client's last status code, so it must be read before another request is
    // made here.
    return INT_AlpacaVerdict(HTP_GetLastStatusCode(), body, message);
}

int32_t TradingHub_TestVenue(int32_t id, int32_t& status, std::string& message) {
    status = kVenueUnknown;
    message = "Not tested.";
    // An id outside the table has no credentials either, so it also ends here as missing and not
    // as an error.
    if (!TradingHub_HasCredentials(id)) {
        status = kVenueMissing;
        message = "Credentials missing.";
        return 1;
    }
    try {
        std::string detail;
        const int32_t code = INT_RunVerifier(TradingHub_VenueKey(id), detail);
        message = detail;
        TradingHub_MapTestResult(code, message, status);
    } catch (const std::system_error& e) {
        status = kVenueUnknown;
        message = e.code().value() != 0 ? "Runtime error during API test (" + std::to_string(e.code().value()) + ")."
                                        : "Runtime error during API test.";
    } catch (...) {
        status = kVenueUnknown;
        message = "Runtime error during API test.";
    }
    return 1;
}
