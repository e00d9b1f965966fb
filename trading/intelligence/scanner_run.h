// One market scan from its parameters to a result, no-results or outcome document (prefix DEVU_).
#pragma once

#include <cstdint>
#include <string>

#include "trading/intelligence/scanner_screen.h"

constexpr int32_t kScannerRuntimeCap = 1;  // pool workers per scan
constexpr int32_t kScannerWorkerHint = 4;  // workers a job slot has room for
constexpr uint32_t kScannerThreadStack = 1u << 20;

// 0 done (result or no-results document), 1 cancelled, -1 failed (outcome document). A synchronous scan passes
// slot 0 and an empty task id. paramsJson: an object of string members (see DEVU_ReadScanParams).
int32_t DEVU_RunScan(const std::string& whitelist,
                     const std::string& paramsJson,
                     std::string& resultText,
                     int32_t requestId,
                     int32_t asyncSlot,
                     const std::string& taskId);
// Reads "min_volume_24h", "max_spread_pct", "top_n", "rsi_filter", "trending_only", "sort_by", "timeframe" and
// "use_cache" over the defaults, with their bounds; use_cache 0 empties the scanner cache. 0, or -1 when the text
// is not JSON (params then hold the defaults).
int32_t DEVU_ReadScanParams(const std::string& paramsJson, DEVU_ScanParams& params);
