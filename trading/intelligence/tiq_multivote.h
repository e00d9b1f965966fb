// "TradingIQ::MultiVote": several trading experts asked the same question on threads of their own, their answers
// tallied into one consensus recommendation, run as an asynchronous IQ task. Also the pair detection and the
// market context block that the trading cycle uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kTiqmvPositions = 7;
constexpr int32_t kTiqmvSlots = 20;

int32_t FM_TradingIQ_MultiVote(int32_t request);

int32_t TradingIQ_MultiVote(int32_t token);  // the task body, on the task's thread
int32_t TIQMV_Thread_Query(int32_t token, int32_t position);
void TIQMV_ParseExpertAnswer(const std::string& answer, std::string& recommendation, double& confidence);
std::string TIQMV_BuildConsensus(const std::string& query,
                                 const std::string& pair,
                                 const std::string& mode,
                                 const std::vector<std::string>& names,
                                 const std::vector<std::string>& answers,
                                 const std::vector<std::string>& recommendations,
                                 const std::vector<double>& confidences,
                                 int32_t count);
int32_t TIQMV_ReadVoteCount(int32_t payload);
int32_t TIQMV_ClampVoteCount(int32_t n);
int32_t TIQMV_SlotIndex(int32_t taskSlot, int32_t position);  // 1..140, 0 for no record
void TIQMV_InitSlotTable();
void TIQMV_ResetSlot(int32_t taskSlot);
std::string TIQMV_DetectKrakenPair(const std::string& text);
std::string TIQMV_BuildMarketContext(const std::string& pair);
