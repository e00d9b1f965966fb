// The consensus trading tools of the IQ family: "TradingIQ::Consensus" (one trading cycle), "TradingIQ::Learning"
// (paper-trading statistics and the graduation report) and "TradingIQ::Settings" (the runtime trading settings
// file). Their rows are in trading_tool_tables.cpp; handlers run on the connection thread of their tool call and
// return a new client response owned by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// --- consensus
int32_t FM_TradingIQ_Consensus(int32_t request);

// --- learning
struct LearningTrade {
    std::string tradeId, timestamp, pair, action, status, exitReason, marketCondition, strategyType;
    double entryPrice = 0, exitPrice = 0, volume = 0, confidence = 0, pnl = 0, pnlPercent = 0;
    int32_t wasProfitable = 0;
};
struct LearningStats {
    int32_t total = 0;
    int32_t winning = 0;
    int32_t losing = 0;
    int32_t winRate = 0;       // hundredths of a percent
    int32_t profitFactor = 0;  // hundredths
    double totalPnl = 0;
    double averageWin = 0;
    double averageLoss = 0;
    int32_t maxDrawdown = 0;  // hundredths
    int32_t ready = 0;
    int32_t score = 0;
};
std::string TIQL_PairFileStem(const std::string& pair);
std::string TIQL_LearningFolder();
std::string TIQL_TradesFilePath(const std::string& pair);
int32_t TIQL_LoadTrades(const std::string& pair, std::vector<LearningTrade>& trades);
int32_t TIQL_ComputeStats(const std::vector<LearningTrade>& trades, LearningStats& stats);
std::string TIQL_GraduationReport(const std::string& pair);
int32_t FM_TradingIQ_Learning(int32_t request);

// --- settings
std::string TradingSettings_DefaultText();
std::string TradingSettings_Path();
int32_t TradingSettings_Load();  // a document handle the caller frees
int32_t TradingSettings_Save(int32_t doc);
std::string TradingSettings_GetText(const std::string& key, const std::string& defaultValue);
int32_t TradingSettings_SetText(const std::string& key, const std::string& text);
int32_t TradingSettings_SetNumber(const std::string& key, double value);
int32_t TradingSettings_SetBool(const std::string& key, int32_t value);
std::string TradingSettings_ListJson();
std::string TradingSettings_ArgText(int32_t request, const std::string& name);
int32_t INT_Tool_TradingIQ_Settings(int32_t request);
