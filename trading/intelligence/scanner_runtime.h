// Market scanner runtime services (prefix DEVU_): the runtime record in the memory store, the heartbeat and
// finalize markers of background scans, request tracking with its outside cancel switch, the cancellation
// checkpoint, and the small outcome documents a scan answers with instead of its full result. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

constexpr char kScannerToolName[] = "TradingIQ::Scanner";

// --- runtime record ("DEVU_Runtime_<field>", temporary memory-store entries)
std::string DEVU_RuntimeKey(const std::string& field);
void DEVU_RuntimeStartup();
void DEVU_RuntimeMark(int32_t clean, const std::string& taskId, int32_t requestId, const std::string& stage);
void DEVU_Heartbeat(const std::string& taskId, int32_t requestId, const std::string& stage);
void DEVU_MarkFinalize(const std::string& taskId, int32_t finalizing, const std::string& stage);

// --- request tracking ("DEVU_Request_<id>_...", nothing for an id of 0 or less)
std::string DEVU_RequestCancelKey(int32_t requestId);
std::string DEVU_RequestTaskKey(int32_t requestId);
std::string DEVU_RequestStampKey(int32_t requestId);
std::string DEVU_RequestCancelValue(int32_t requestId);
void DEVU_TrackRequest(int32_t requestId, const std::string& taskId);
void DEVU_ClearRequestTracking(int32_t requestId);
// 1 when the scan must stop (reason set), else 0. Slot 0: not a background task.
int32_t DEVU_CheckCancel(int32_t requestId,
                         int32_t slot,
                         const std::string& taskId,
                         const std::string& stage,
                         std::string& reason);

// --- outcome documents
std::string DEVU_BuildStageJson(const std::string& status,
                                const std::string& message,
                                const std::string& stage,
                                int32_t pairsConsidered,
                                int32_t opportunitiesFound);
// Rejection counts in screen order: volume, spread, volatility, RSI, trending, stablecoin.
std::string DEVU_BuildNoResultsJson(int32_t pairsConsidered,
                                    int32_t opportunitiesFound,
                                    int32_t successful,
                                    int32_t failed,
                                    int32_t allowed,
                                    const std::string& whitelistMode,
                                    const int32_t rejected[6]);
std::string DEVU_JsonEscapeUtf8(const std::string& text);

// --- shared helpers of the scanner files
std::string DEVU_Stamp();                               // local "MM-DD-YYYY HH:MM:SS"
void DEVU_Log(int32_t level, const std::string& text);  // prefixes "DEVU: "

// Forgets that the startup body ran, so that the next call runs it again (tests).
void INT_DEVU_ResetRuntimeForTests();
