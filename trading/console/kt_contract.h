// The trade contract: the JSON form of a trade console form state, carried as "ui_state_snapshot" by structured
// trading requests and timer requests and read back from a timer's answer. Pure functions; any thread.
#pragma once

#include <string>

#include "trading/console/kt_settings.h"

// Compact JSON (UTF-8); "" only when no document could be created.
std::string INT_KT_BuildTradeContractJson(const KT_FormState& form);
// Reads a UTF-8 contract into the record's contract fields; false, with the record untouched, for a blank or
// unparsable text.
bool INT_KT_ReadTradeContract(const std::string& contractText, KT_FormState& form);
