// Bitget spot REST client (API version 2), made like the Bybit client: a per-thread status, an unsigned public
// request, a signed private request (Base64 HMAC-SHA256 of timestamp, method, request path and body, with the
// passphrase header) and endpoint wrappers that answer the exchange's text or {"code":"99999","msg":...}.
#pragma once

#include <cstdint>
#include <string>

void BITGET_Init();
void BITGET_SetApiKey(const std::string& key);
std::string BITGET_GetApiKey();
void BITGET_SetApiSecret(const std::string& secret);
std::string BITGET_GetApiSecret();
void BITGET_SetPassphrase(const std::string& passphrase);
std::string BITGET_GetPassphrase();
void BITGET_SetBaseUrl(const std::string& url);  // empty restores the production URL
std::string BITGET_GetBaseUrl();
void BITGET_SetDefaultSymbol(const std::string& symbol);
std::string BITGET_GetDefaultSymbol();
void BITGET_ClearStatus();
int32_t BITGET_GetLastErrorCode();
std::wstring BITGET_GetLastMessage();
void BITGET_SetStatus(const std::string& operation, const std::string& text, int32_t code);

// Status code, 0 on success (104 endpoint empty, 101 key, 102 secret, 103 passphrase, 105 no 2xx answer or empty
// body, 108 no signature).
int32_t BITGET_PublicRequest(const std::string& endpoint, const std::string& query, std::string& body);
int32_t BITGET_PrivateRequest(const std::string& method,
                              const std::string& endpoint,
                              const std::string& payload,
                              std::string& body);
std::string BITGET_SignRequest(const std::string& timestamp,
                               const std::string& method,
                               const std::string& endpoint,
                               const std::string& payload);
std::string BITGET_IsoTimestamp();  // YYYY-MM-DDThh:mm:ssZ (UTC)
int32_t BITGET_HmacSha256(const std::string& key, const std::string& message, std::string& digest);  // 0, -201..-206
std::string BITGET_Base64(const std::string& bytes);

std::wstring BITGET_Ticker(const std::string& symbol);
std::wstring BITGET_OrderBook(const std::string& symbol, int32_t limit);
std::wstring BITGET_Assets();
std::wstring BITGET_PlaceOrder(const std::string& symbol,
                               const std::string& side,
                               const std::string& orderType,
                               double size,
                               double price);
std::wstring BITGET_CancelOrder(const std::string& symbol, const std::string& orderId);
std::wstring BITGET_OpenOrders(const std::string& symbol);
std::wstring BITGET_OrderHistory(const std::string& symbol, int32_t limit);
std::wstring BITGET_ServerTime();
// Seam for the production base URL (an outside host); an empty text restores the real host.
void INT_BITGET_SetProductionUrl(const std::string& url);
