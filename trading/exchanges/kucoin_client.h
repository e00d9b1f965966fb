// KuCoin spot REST client, made like the Binance client: process-wide settings, a per-thread status, unsigned
// public requests and signed private requests (the Base64 text of HMAC-SHA256 over timestamp, method, endpoint and
// body), one operation per endpoint. Results are empty on failure; nothing is logged.
#pragma once

#include <cstdint>
#include <string>

void KUCOIN_Init();
void KUCOIN_SetApiKey(const std::string& key);
void KUCOIN_SetApiSecret(const std::string& secret);
void KUCOIN_SetPassphrase(const std::string& passphrase);
std::string KUCOIN_GetApiKey();
std::string KUCOIN_GetApiSecret();
std::string KUCOIN_GetPassphrase();
void KUCOIN_SetBaseUrl(const std::string& url);
std::string KUCOIN_GetBaseUrl();
void KUCOIN_SetDefaultSymbol(const std::string& symbol);
std::string KUCOIN_GetDefaultSymbol();
void KUCOIN_ClearStatus(int32_t clearLog);
void KUCOIN_SetStatus(const std::string& operation, const std::string& message, int32_t code);
int32_t KUCOIN_GetLastErrorCode();
std::wstring KUCOIN_GetLastMessage();
std::string KUCOIN_GetLog();
// Seam for the production base URL (an outside host); an empty text restores the real host.
void INT_KUCOIN_SetProductionUrl(const std::string& url);

int32_t KUCOIN_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response);
int32_t KUCOIN_PrivateRequest(const std::string& method,
                              const std::string& endpoint,
                              const std::string& body,
                              std::string& response);
int32_t KUCOIN_SignRequest(const std::string& timestamp,
                           const std::string& method,
                           const std::string& endpoint,
                           const std::string& body,
                           std::string& signature);
std::string KUCOIN_TimestampMs();
int32_t KUCOIN_Sha256(const std::string& data, std::string& digest);                              // 1 or 0
int32_t KUCOIN_HmacSha256(const std::string& key, const std::string& data, std::string& digest);  // 1 or 0
std::string KUCOIN_HexLower(const std::string& bytes);

std::string KUCOIN_Time();
std::wstring KUCOIN_Ticker(const std::string& symbol);
std::string KUCOIN_GetPrice(const std::string& symbol);
std::wstring KUCOIN_OrderBook(const std::string& symbol, int32_t size);
std::wstring KUCOIN_Accounts();
std::wstring KUCOIN_PlaceOrder(const std::string& symbol,
                               const std::string& side,
                               const std::string& type,
                               double size,
                               double price);
std::wstring KUCOIN_CancelOrder(const std::string& orderId);
std::wstring KUCOIN_OpenOrders(const std::string& symbol);
