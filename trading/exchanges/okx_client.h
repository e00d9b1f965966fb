// OKX REST client, made like the Binance client: process-wide settings with a service switch, a per-thread
// status, unsigned public requests and signed private requests (Base64 HMAC-SHA256 of timestamp, method, request
// path and body), one operation per endpoint. Results are empty on failure; nothing is logged.
#pragma once

#include <cstdint>
#include <string>

void OKX_Init();
void OKX_SetApiKey(const std::string& key);
void OKX_SetApiSecret(const std::string& secret);
void OKX_SetPassphrase(const std::string& passphrase);
std::string OKX_GetApiKey();
std::string OKX_GetApiSecret();
std::string OKX_GetPassphrase();
void OKX_SetBaseUrl(const std::string& url);
std::string OKX_GetBaseUrl();
void OKX_SetDefaultSymbol(const std::string& symbol);
std::string OKX_GetDefaultSymbol();
void OKX_SetEnabled(int32_t on);
int32_t OKX_IsEnabled();
void OKX_ClearStatus(int32_t clearLog);
void OKX_SetStatus(const std::string& operation, const std::string& message, int32_t code);
int32_t OKX_GetLastErrorCode();
std::wstring OKX_GetLastMessage();
std::string OKX_GetLog();
// Seam for the production base URL (an outside host); an empty text restores the real host.
void INT_OKX_SetProductionUrl(const std::string& url);

int32_t OKX_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response);
int32_t OKX_PrivateRequestEx(const std::string& method,
                             const std::string& path,
                             const std::string& query,
                             const std::string& body,
                             std::string& response);
int32_t OKX_PrivateRequest(const std::string& method,
                           const std::string& path,
                           const std::string& body,
                           std::string& response);
int32_t OKX_SignRequest(const std::string& timestamp,
                        const std::string& method,
                        const std::string& requestPath,
                        const std::string& body,
                        std::string& signature);
std::string OKX_IsoTimestamp();                                    // YYYY-MM-DDThh:mm:ss.mmmZ (UTC)
int32_t OKX_Sha256(const std::string& data, std::string& digest);  // 1 or 0
int32_t OKX_HmacSha256(const std::string& key, const std::string& data, std::string& digest);  // 1 or 0
std::string OKX_Base64(const std::string& bytes);

std::string OKX_Time();
std::wstring OKX_Ticker(const std::string& instId);
std::string OKX_GetPrice(const std::string& instId);
std::wstring OKX_OrderBook(const std::string& instId, int32_t sz);
std::wstring OKX_Balance();
std::wstring OKX_PlaceOrder(const std::string& instId,
                            const std::string& side,
                            const std::string& ordType,
                            double sz,
                            double px);
std::wstring OKX_CancelOrder(const std::string& instId, const std::string& ordId);
std::wstring OKX_PendingOrders(const std::string& instId);
