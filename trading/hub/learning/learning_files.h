// The learning lab's folder and settings: where its four files live, the program-wide settings and last-cycle
// records, and the small readers every learning routine shares (clamps, JSON readers with defaults, comma fields,
// strategy titles). The records are shared by the trading windows and the learning worker; KT_Learning_Lock guards
// them. Paths are UTF-8 texts.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "json/json_doc.h"

struct KT_LearningSettings {
    int32_t enabled = 0;          // gates the overlay, the risk limits and automatic runs
    std::string strategy;         // "aar_pdca", "walk_forward" or "proposer_critic_judge"
    int32_t lookback_trades = 0;  // 10..500
    int32_t rounds = 0;           // 1..5
    int32_t use_iq = 0;
    std::string iq_chain;  // comma list of IQ tool steps
    int32_t apply_to_prompt = 0;
    int32_t auto_after_run_once = 0;
};

struct KT_LearningLastCycle {
    int32_t sample_size = 0;  // 0 or less: no cycle yet
    double win_rate_pct = 0;
    double expectancy_usd = 0;
    double drawdown_pct = 0;
    std::string strategy;
    std::string updated_at;      // learning timestamp MM-DD-YYYY hh:mm:ss
    std::string policy_summary;  // at most kLearningSummaryMaxChars characters
};

constexpr size_t kLearningSummaryMaxChars = 2000;

// The learning lock: guards the settings, the last-cycle record and the learning run state. Never held across
// window calls, file access or model requests.
std::mutex& KT_Learning_Lock();

// --- records (copies taken and stored under the learning lock)
KT_LearningSettings KT_Learning_GetSettings();
void KT_Learning_SetSettings(const KT_LearningSettings& settings);  // stored as given; normalise afterwards
KT_LearningLastCycle KT_Learning_GetLastCycle();
void KT_Learning_SetLastCycle(const KT_LearningLastCycle& cycle);

// --- files of "PaperTrading\Learning\" beside the program; the folder exists afterwards
std::string KT_Learning_Folder();
std::string KT_Learning_SettingsPath();
std::string KT_Learning_PolicyPath();
std::string KT_Learning_AppendixPath();
std::string KT_Learning_NotesPath();
std::string KT_Learning_ReadTextFile(const std::string& path);  // "" when missing, empty or unreadable
bool KT_Learning_WriteTextFile(const std::string& path, const std::string& bytes);  // atomic whole-file replace

// --- settings
void KT_Learning_NormalizeSettings();
bool KT_Learning_LoadSettings();
bool KT_Learning_SaveSettings();

// --- shared readers
double KT_Learning_Clamp(double value, double low, double high);
int32_t KT_Learning_ClampInt(int32_t value, int32_t low, int32_t high);
double KT_Learning_JsonNumber(int32_t doc, const std::string& path, double fallback);
std::string KT_Learning_JsonText(int32_t doc, const std::string& path, const std::string& fallback);
std::string KT_Learning_CsvField(const std::string& line, int32_t index);
std::string KT_Learning_StrategyTitle(const std::string& key);

// --- folder-internal
enum class KT_LearningFileState { kAbsent, kRead, kUnreadable };
// The whole file; kAbsent only when the system says it is not there, kUnreadable for any other failure.
KT_LearningFileState INT_KT_LearningReadFile(const std::string& path, std::string& bytes);
// The document when the bytes are a JSON object (UTF-8, with or without signature); an empty owner otherwise.
JsonDoc INT_KT_LearningParseObject(const std::string& bytes);
