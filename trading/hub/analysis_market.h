// The analysis module's synthetic market: deterministic close, high, low and volume series of a pair for the current
// local minute of the day, built from FNV-1a hashes of short texts. The same pair in the same minute gives the same
// numbers in every thread and run. Stateless; any thread. The clock is the exchange clients' (EXCH_SetClockSource).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using AI_Series = std::vector<double>;  // index 0 is the oldest point

int32_t AI_Fnv1aHash(const std::string& text);
int32_t AI_SimMinuteOfDay();  // 0..1440, rounded to the nearest minute (halves to even)
double AI_SimBasePrice(const std::string& pair);
// Counts: <= 0 gives 140, below 30 gives 30, above 600 gives 600.
void AI_SimCloses(const std::string& pair, AI_Series& closes, int32_t count);
void AI_SimHighLow(const std::string& pair, AI_Series& highs, AI_Series& lows, AI_Series& closes, int32_t count);
void AI_SimVolumes(const std::string& pair, AI_Series& volumes, int32_t count);
double AI_GetPrice(const std::string& pair);  // the newest close of a 120-point series
