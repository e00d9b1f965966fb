// The manual trading platform's paper fill: an order of the platform filled against the trade console's paper
// wallet and written to its ledger. Window thread of the platform, like the wallet's other users.
#pragma once

#include <string>

// Fills, refuses or leaves pending one order and answers its result line: "[OK] PAPER BUY executed | ...",
// "[PENDING] PAPER ... LIMIT not filled | ...", "BUY FAILED: ..." / "SELL FAILED: ..." for refusals, or "[ERROR] ..."
// when the wallet cannot be read or saved. Only a fill changes the wallet and the ledger.
std::string KT_Manual_PaperFill(const std::string& pair,
                                const std::string& side,
                                double qty,
                                double price,
                                const std::string& orderType,
                                double limitPrice);
