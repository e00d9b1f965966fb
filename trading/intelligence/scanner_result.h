// Market scanner result payload (prefix DEVU_): the document of a scan that found opportunities, with its text
// menu for a model and its structured opportunities and selection template for programs. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "trading/intelligence/scanner_market.h"

// records[0..count-1]: ranked and cut to top_n, count 1 or more. 0 with the compact UTF-8 document in text; -1 with
// {"error":"Failed to create JSON document"} when no document can be created.
int32_t DEVU_BuildScanResultJson(const DEVU_PairMetrics* records, int32_t count, std::string& text);
