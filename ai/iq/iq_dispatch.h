// FM_IQ_Dispatcher: the one entry point of the "IQTools", "TradingIQ", "TradingAI" and "TradingKraken" families.
#pragma once

#include <cstdint>

// Fills the query alias, picks the handler by the tool name in "params.name" and returns its document unchanged
// (0 for a tool whose handler is not part of this build); PARSE_ERROR or UNKNOWN_FUNCTION error documents
// otherwise. The caller frees the result; the request stays the caller's.
int32_t FM_IQ_Dispatcher(int32_t doc);
