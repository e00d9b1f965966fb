// "TradingAI::CalculateIndicator" and "TradingAI::CalculateIndicator_Live": one technical indicator per call over
// live exchange candles, answered as a small JSON document. Registered by the IQ families' registration and reached
// through FM_IQ_Dispatcher; every failure is answered inside a completed result.
#pragma once

#include <cstdint>
#include <string>

// The client response (status "COMPLETED") of either tool; the caller frees it.
int32_t FM_TradingAI_CalculateIndicator_Live(int32_t doc);
// Runs "PAIR|TF|INDICATOR|PARAMS": 0 with the indicator's answer, -1 with an error answer (UTF-8 JSON text).
int32_t TAI_CalculateIndicator(const std::string& request, std::string& answer);
