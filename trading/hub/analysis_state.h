// The technical-analysis module's control surface: the process-wide module record (enabled flag, state, mode,
// strategy choice, indicator preset, capital, reserve and the market override), the names of modes, states,
// strategies and presets, the preset parameter table, the calling thread's last status, and the pair, clamp and JSON
// helpers that every file of the module shares. Each field is read and written atomically on its own; any thread.
#pragma once

#include <cstdint>
#include <string>

// --- codes
constexpr int32_t kAiSignalBuy = 1;
constexpr int32_t kAiSignalSell = 2;
constexpr int32_t kAiSignalHold = 3;
constexpr int32_t kAiSignalStrongBuy = 4;
constexpr int32_t kAiSignalStrongSell = 5;

constexpr int32_t kAiStateIdle = 0;
constexpr int32_t kAiStateAnalyzing = 1;

// --- life cycle
void AI_EnsureInit();
void AI_InitDefaults();  // every field to its default, the override cleared, the calling thread's status cleared

// --- setters and getters
void AI_SetEnabled(int32_t flag);
int32_t AI_IsEnabled();
void AI_SetMode(int32_t mode);
int32_t AI_GetMode();
void AI_SetActiveStrategy(int32_t id);
int32_t AI_GetActiveStrategy();
void AI_SetAutoStrategy(int32_t flag);
int32_t AI_GetAutoStrategy();
void AI_SetIndicatorPreset(int32_t id);
int32_t AI_GetIndicatorPreset();
std::string AI_GetIndicatorPresetName();
void AI_SetCapital(double amount);
void AI_SetReserve(double amount);
double AI_GetCapital();
double AI_GetReserve();
void AI_SetMarketOverride(const std::string& pair,
                          double rsi,
                          double trend,
                          double volatility,
                          const std::string& stamp);
void AI_ClearMarketOverride();
int32_t AI_HasMarketOverride();
void AI_Start(int32_t mode);
void AI_Stop();
std::string AI_GetStateJson();
int32_t AI_GetLastErrorCode();
std::wstring AI_GetLastStatusText();

// --- names and validity
std::string AI_StrategyName(int32_t id);
std::string AI_ModeName(int32_t mode);
std::string AI_StateName(int32_t state);
std::string AI_PresetName(int32_t id);
bool AI_IsValidStrategy(int32_t id);
bool AI_IsValidMode(int32_t mode);

// --- preset parameters (an id outside 1..11 gives the default column)
int32_t AI_PresetRsiPeriod(int32_t id);
int32_t AI_PresetRsiOversold(int32_t id);
int32_t AI_PresetRsiOverbought(int32_t id);
int32_t AI_PresetRsiDeepOversold(int32_t id);
int32_t AI_PresetRsiDeepOverbought(int32_t id);
int32_t AI_PresetMacdFast(int32_t id);
int32_t AI_PresetMacdSlow(int32_t id);
int32_t AI_PresetMacdSignal(int32_t id);
int32_t AI_PresetMaFast(int32_t id);
int32_t AI_PresetMaSlow(int32_t id);
int32_t AI_PresetMaType(int32_t id);
int32_t AI_PresetAtrPeriod(int32_t id);
int32_t AI_PresetBollingerPeriod(int32_t id);
double AI_PresetBollingerK(int32_t id);
int32_t AI_PresetStochPeriod(int32_t id);
int32_t AI_PresetStochSmooth(int32_t id);
int32_t AI_PresetStochOversold(int32_t id);
int32_t AI_PresetStochOverbought(int32_t id);
double AI_PresetSignalBand(int32_t id);
double AI_PresetAtrMultiplier(int32_t id);

// --- shared helpers
std::string AI_NormalizePair(const std::string& pair);
std::string AI_PairKey(const std::string& pair);
std::string AI_JsonEscape(const std::string& text);
double AI_Clamp(double x, double low, double high);

// --- module-internal (the other files of the module)
void AI_SetStatus(const std::string& operation, const std::string& message, int32_t code);
// The override values when the override is present and its pair equals `normalizedPair`; false otherwise.
bool INT_AI_OverrideFor(const std::string& normalizedPair, double& rsi, double& trend, double& volatility);
void INT_AI_SetState(int32_t state);
int32_t INT_AI_GetState();
double INT_AI_MinConfidence();
int32_t INT_AI_ModeState(int32_t mode);  // the state a mode implies
