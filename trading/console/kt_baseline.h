// Micro baseline reports: JSON files "TestLogs\KrakenMicroBaseline_*.json" beside the program, written by an
// evaluation outside this program and only read here. Stateless; any thread.
#pragma once

#include <string>

struct KT_MicroBaseline {
    std::string status;          // evaluation.status
    std::string winning_preset;  // evaluation.winning_mm_preset
    double realized_pnl = 0;
    double expectancy = 0;
    double turnover = 0;
    double median_hold_hours = 0;
    double random_avg_pnl = 0;
    double buy_hold_pnl = 0;
    double strategy_vs_random = 0;
    std::string path;  // the newest report's path, filled even when the file proves unreadable
};

// True when the newest report was read and its status or winning preset is not empty; every output is reset
// first, so missing fields read as "" and 0.
bool INT_KT_ReadMicroBaseline(KT_MicroBaseline& out);
std::string INT_KT_NewestMicroBaselinePath();              // the name that sorts last byte-wise; "" when none
std::string INT_KT_ReadTextFile(const std::string& path);  // the whole file trimmed; "" when missing or empty
