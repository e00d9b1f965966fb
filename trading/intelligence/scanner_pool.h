// Market scanner worker pool (prefix DEVU_): 20 process-wide job slots, one per running pool scan, each with four
// worker slots, and the short-lived worker threads that fetch and screen one pair each.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/intelligence/scanner_market.h"
#include "trading/intelligence/scanner_screen.h"

constexpr int32_t kScannerPoolJobs = 20;
constexpr int32_t kScannerPoolWorkersPerJob = 4;

struct DEVU_PoolJob {
    int32_t in_use;
    int32_t request_id;
    int32_t async_slot;  // 0 for a synchronous scan
    char task_id[96];    // "" for a synchronous scan
    char timeframe[8];
    DEVU_ScanParams params;
};

int32_t DEVU_WorkerIndex(int32_t job, int32_t worker);  // 4 x job + worker - 4
void DEVU_PoolInit();
int32_t DEVU_PoolClaimJob();  // 1..20, or 0 when all are in use
void DEVU_PoolSetJob(int32_t job,
                     const DEVU_ScanParams& params,
                     const std::string& timeframe,
                     int32_t requestId,
                     int32_t asyncSlot,
                     const std::string& taskId);
void DEVU_PoolReleaseJob(int32_t job);
void DEVU_PoolAssignPair(int32_t job, int32_t worker, int32_t pairNumber, const std::string& pair);
// 1 with a copy of the job, the pair, its number and the assignment's ticket; 0 (outputs unchanged) otherwise.
int32_t DEVU_PoolTakeAssignment(int32_t job,
                                int32_t worker,
                                DEVU_PoolJob& jobCopy,
                                std::string& pair,
                                int32_t& pairNumber,
                                uint32_t& ticket);
// Stored only while the ticket's assignment is still in the slot, so that a worker of a released job cannot
// report into the scan that claimed the slot next. 1 stored, 0 dropped.
int32_t DEVU_PoolStoreResult(int32_t job,
                             int32_t worker,
                             int32_t status,
                             int32_t code,
                             const DEVU_PairMetrics& record,
                             uint32_t ticket);
// 1 when the worker slot was done (outputs filled, slot cleared), 0 otherwise (nothing changes).
int32_t DEVU_PoolCollectResult(int32_t job,
                               int32_t worker,
                               int32_t& status,
                               int32_t& code,
                               int32_t& pairNumber,
                               std::string& pair,
                               DEVU_PairMetrics& record);
int32_t DEVU_WorkerRun(int32_t job, int32_t worker);
// The thread procedure of worker 1..4 (argument: the job number); nullptr outside 1..4.
LPTHREAD_START_ROUTINE DEVU_WorkerThread(int32_t worker);
