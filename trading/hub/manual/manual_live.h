// The manual trading platform's live orders: the platform's own fixed limits (a few cheap Kraken USD pairs, about
// two dollars of notional, the console on Kraken), then one Kraken order behind the live-trading gate. Window
// thread of the platform; the order request is synchronous.
#pragma once

#include <string>

// The platform's limits, then KT_Manual_KrakenLiveOrder; a result line starting "[OK] " or "[ERROR] ".
std::string KT_Manual_LiveOrder(const std::string& pair,
                                const std::string& side,
                                double qty,
                                double price,
                                const std::string& orderType,
                                double limitPrice);
// One Kraken order for the pair (trimmed, in capitals) with the stored credentials, sent only when the live-trading
// gate passes it immediately before; a result line starting "[OK] " or "[ERROR] ".
std::string KT_Manual_KrakenLiveOrder(const std::string& pair,
                                      const std::string& side,
                                      double qty,
                                      const std::string& orderType,
                                      double limitPrice);
