// Binance spot REST client: unsigned public requests for market data and HMAC-SHA256-signed private requests for
// the account and orders, one operation per endpoint. Results are the answer text (or one value of it) and empty
// on failure; every failure is recorded in the calling thread's status (BINANCE_GetLastMessage) and never logged.
#pragma once

#include <cstdint>
#include <string>

// --- settings (process-wide) and status (per thread)
void BINANCE_Init();
void BINANCE_SetApiKey(const std::string& key);
void BINANCE_SetApiSecret(const std::string& secret);
std::string BINANCE_GetApiKey();
std::string BINANCE_GetApiSecret();
void BINANCE_SetBaseUrl(const std::string& url);
std::string BINANCE_GetBaseUrl();
void BINANCE_SetTestnet(int32_t on);
int32_t BINANCE_IsTestnet();
void BINANCE_SetDefaultSymbol(const std::string& symbol);
std::string BINANCE_GetDefaultSymbol();
void BINANCE_SetRecvWindow(const std::string& text);
std::string BINANCE_GetRecvWindow();
void BINANCE_ClearStatus(int32_t clearLog);
void BINANCE_SetStatus(const std::string& operation, const std::string& message, int32_t code);
int32_t BINANCE_GetLastErrorCode();
std::wstring BINANCE_GetLastMessage();
std::string BINANCE_GetLog();

// Key and secret for the calling thread's requests only, in place of the process-wide pair; an empty key or secret
// leaves that half to the process-wide setting. BINANCE_ClearRequestCredentials drops both.
void BINANCE_SetRequestCredentials(const std::string& key, const std::string& secret);
void BINANCE_ClearRequestCredentials();
// The thread's request credentials for one scope.
struct BinanceCallCredentials {
    BinanceCallCredentials(const std::string& key, const std::string& secret) {
        BINANCE_SetRequestCredentials(key, secret);
    }
    ~BinanceCallCredentials() { BINANCE_ClearRequestCredentials(); }
    BinanceCallCredentials(const BinanceCallCredentials&) = delete;
    BinanceCallCredentials& operator=(const BinanceCallCredentials&) = delete;
};
// Seam for the production and test-network base URLs (an outside host); empty texts restore the real hosts.
void INT_BINANCE_SetHostUrls(const std::string& production, const std::string& testnet);

// --- requests and signing
// The HTTP status (200..299), or 0 on any failure (recorded in the thread's status).
int32_t BINANCE_PublicRequest(const std::string& endpoint, const std::string& query, std::string& response);
int32_t BINANCE_PrivateRequest(const std::string& method,
                               const std::string& endpoint,
                               const std::string& params,
                               std::string& response);
int32_t BINANCE_SignRequest(const std::string& query, std::string& signature);  // 1, or 0 with an empty signature
std::string BINANCE_TimestampMs();
int32_t BINANCE_HmacSha256(const std::string& key, const std::string& data, std::string& digest);  // 1 or 0
int32_t BINANCE_Sha256(const std::string& data, std::string& digest);                              // 1 or 0
std::string BINANCE_HexUpper(const std::string& bytes);
std::string BINANCE_UrlEncode(const std::string& text);

// --- endpoint operations (empty on failure)
std::string BINANCE_Time();
std::wstring BINANCE_ExchangeInfo(const std::string& symbol);
std::wstring BINANCE_Ticker24h(const std::string& symbol);
std::string BINANCE_GetPrice(const std::string& symbol);
std::wstring BINANCE_OrderBook(const std::string& symbol, int32_t limit);
std::wstring BINANCE_Klines(const std::string& symbol,
                            const std::string& interval,
                            int32_t limit,
                            const std::string& startTime,
                            const std::string& endTime);
std::wstring BINANCE_Account();
std::wstring BINANCE_Balances();
std::string BINANCE_GetFreeBalance(const std::string& asset);
std::wstring BINANCE_OpenOrders(const std::string& symbol);
std::wstring BINANCE_AllOrders(const std::string& symbol, int32_t limit);
std::wstring BINANCE_PlaceOrder(const std::string& symbol,
                                const std::string& side,
                                const std::string& type,
                                double quantity,
                                double price,
                                double stopPrice,
                                const std::string& timeInForce);
std::wstring BINANCE_CancelOrder(const std::string& symbol, const std::string& orderId);
std::wstring BINANCE_OrderStatus(const std::string& symbol, const std::string& orderId);
std::wstring BINANCE_MarketBuy(const std::string& symbol, double quantity);
std::wstring BINANCE_MarketSell(const std::string& symbol, double quantity);
std::wstring BINANCE_LimitBuy(const std::string& symbol, double quantity, double price, const std::string& timeInForce);
std::wstring BINANCE_LimitSell(const std::string& symbol,
                               double quantity,
                               double price,
                               const std::string& timeInForce);
