// Bybit spot REST client (API version 5): module-level settings, a per-thread status, an unsigned public request,
// a signed private request (lower-case hexadecimal HMAC-SHA256 of timestamp, key, receive window and payload) and
// endpoint wrappers that answer the exchange's text or the failure object {"retCode":9999,"retMsg":...}.
#pragma once

#include <cstdint>
#include <string>

void BYBIT_Init();
void BYBIT_SetApiKey(const std::string& key);
std::string BYBIT_GetApiKey();
void BYBIT_SetApiSecret(const std::string& secret);
std::string BYBIT_GetApiSecret();
void BYBIT_SetBaseUrl(const std::string& url);  // empty restores the production URL
std::string BYBIT_GetBaseUrl();
void BYBIT_SetDefaultSymbol(const std::string& symbol);
std::string BYBIT_GetDefaultSymbol();
void BYBIT_SetRecvWindow(int32_t ms);  // 0 or below gives 5000
int32_t BYBIT_GetRecvWindow();
void BYBIT_ClearStatus();
int32_t BYBIT_GetLastErrorCode();
std::wstring BYBIT_GetLastMessage();
void BYBIT_SetStatus(const std::string& operation, const std::string& text, int32_t code);

// Status code, 0 on success (104 endpoint empty, 101 key, 102 secret, 105 no 2xx answer or empty body, 108 no
// signature).
int32_t BYBIT_PublicRequest(const std::string& endpoint, const std::string& query, std::string& body);
int32_t BYBIT_PrivateRequest(const std::string& method,
                             const std::string& endpoint,
                             const std::string& payload,
                             std::string& body);
std::string BYBIT_SignRequest(const std::string& timestamp,
                              const std::string& apiKey,
                              const std::string& recvWindow,
                              const std::string& payload);
int32_t BYBIT_HmacSha256(const std::string& key, const std::string& message, std::string& digest);  // 0, -201..-206
std::string BYBIT_HexLower(const std::string& bytes);

std::wstring BYBIT_Ticker(const std::string& symbol);
std::wstring BYBIT_OrderBook(const std::string& symbol, int32_t limit);
std::wstring BYBIT_WalletBalance();
std::wstring BYBIT_PlaceOrder(const std::string& symbol,
                              const std::string& side,
                              const std::string& orderType,
                              double qty,
                              double price);
std::wstring BYBIT_CancelOrder(const std::string& symbol, const std::string& orderId);
std::wstring BYBIT_OpenOrders(const std::string& symbol);
std::wstring BYBIT_OrderHistory(const std::string& symbol, int32_t limit);
std::wstring BYBIT_ServerTime();
// Seam for the production base URL (an outside host); an empty text restores the real host.
void INT_BYBIT_SetProductionUrl(const std::string& url);
