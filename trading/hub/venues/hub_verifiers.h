// The trading venues of the Trading Hub, the check for configured credentials, the venue statuses that the hub's
// lights show, and the live credential test of each venue.
//
// The venue table and the tests are safe on any thread; the statuses belong to the hub window's thread (the
// verifier thread only reads credentials and makes its request).
#pragma once

#include <cstdint>
#include <string>

// Venue statuses, shown as the venue's light.
constexpr int32_t kVenueMissing = 0;  // red: credentials missing
constexpr int32_t kVenueOk = 1;       // green: the service accepted them
constexpr int32_t kVenueInvalid = 2;  // orange: the service rejected them
constexpr int32_t kVenueTesting = 3;  // yellow: queued for or under test
constexpr int32_t kVenueUnknown = 4;  // grey (and any other value): not tested or no verdict

int32_t TradingHub_VenueCount();
// Lower-case key and display name of a venue id 1..12; empty for any other id.
std::string TradingHub_VenueKey(int32_t id);
std::string TradingHub_VenueDisplayName(int32_t id);
int32_t TradingHub_IsValidVenue(int32_t id);

// The trimmed plain value of a configuration key, or "".
std::string TradingHub_ReadCredential(const std::string& configKey);
// 1 when every credential of the venue is present: a plain value that is not empty and not still enciphered.
int32_t TradingHub_HasCredentials(int32_t id);

// Status of an id outside 1..12 reads 4; setting one does nothing.
int32_t TradingHub_GetVenueStatus(int32_t id);
void TradingHub_SetVenueStatus(int32_t id, int32_t status);

// Verifier code (1 accepted, -1 rejected, else no verdict) to a venue status; a message that names something
// missing gives the red light.
void TradingHub_MapTestResult(int32_t code, const std::string& message, int32_t& status);

// The Alpaca paper-trading account test: 1 accepted, -1 rejected, 0 otherwise; the message never holds a secret.
int32_t TradingHub_TestAlpaca(std::string& message);
// Base URL of the Alpaca paper-trading service (scheme and host, no trailing slash); empty restores the default.
void TradingHub_SetAlpacaBaseUrl(const std::string& url);
std::string TradingHub_GetAlpacaBaseUrl();

// One live credential test of the venue; always answers 1 with the verdict in status.
int32_t TradingHub_TestVenue(int32_t id, int32_t& status, std::string& message);
