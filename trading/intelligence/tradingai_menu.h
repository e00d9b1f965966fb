// "TradingAI::DecisionMenu": a fixed, numbered menu of trading actions that a client drives one call at a time.
// One process-wide session (id, broker, multi-expert flag, action counter) is shared by every caller. Four keys act
// on the Kraken account through the Kraken client; the two that place and cancel orders pass the live-order gate
// first. The others only record the choice.
#pragma once

#include <cstdint>
#include <string>

// The client response (status "COMPLETED", the answer envelope as text); the caller frees it.
int32_t FM_TradingAI_Menu(int32_t doc);

std::string TAI_BuildMenuDocument(const std::string& sessionId, const std::string& broker, int32_t multivote);
std::string TAI_MenuKeyToAction(const std::string& key);  // "1".."12" to the action word, else "invalid"
// The session id an order choice named, and the id of the menu session running before the call: an order goes out
// only when the two are the same.
struct TaiMenuSessionIds {
    std::string named;
    std::string running;
};
// 1 when the exchange client gave an answer (UTF-8 in `answer`), else 0 with an error document as the answer
// (the live-order gate's refusals among them).
int32_t TAI_MenuPlaceOrder(const std::string& param, const TaiMenuSessionIds& ids, std::string& answer);
int32_t TAI_MenuCancelOrder(const std::string& txid, const TaiMenuSessionIds& ids, std::string& answer);
std::string TAI_MenuText(const std::string& text);
std::string TAI_JsonEscape(const std::string& text);

// The Kraken account services of the menu (stored credentials, the balance and open-orders requests with the
// credential swap): the trading cycle's TIQC_* functions unless replaced (tests do); while a member is unset, the
// menu answers as for missing credentials. Each returns 1 on success with its outputs set.
struct TaiKrakenAccountServices {
    int32_t (*loadCredentials)(std::string& key, std::string& secret) = nullptr;
    int32_t (*balanceJson)(std::string& answer) = nullptr;
    int32_t (*openOrdersJson)(std::string& answer) = nullptr;
};
void TAI_SetKrakenAccountServices(const TaiKrakenAccountServices& services);
