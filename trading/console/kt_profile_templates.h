// The built-in trading profiles written into the venue's profile folder, the choice of the pair the console
// trades (AI pair selection among the whitelist, or the venue's default) and the venue's system prompt.
// Reads the console settings, so it runs where they may be read (the console's window thread).
#pragma once

#include <cstdint>
#include <string>

std::string INT_KT_CurrentPair();                   // the AI-selected pair in AI pair mode, else the venue default
std::string INT_KT_AiSelectPair();                  // the override, else the best-scored whitelist pair; may be empty
int32_t INT_KT_PairScore(const std::string& pair);  // 0..100
std::string INT_KT_VenueDefaultPair();
std::string INT_KT_VenueSystemPrompt();

// Writes every built-in profile whose file is missing; an existing file, even one that cannot be read, is kept.
void INT_KT_EnsureBuiltInProfiles();
// 1 when the template's file was written now; 0 when it already existed or could not be written.
int32_t INT_KT_WriteFlatProfileTemplate(const std::string& name,
                                        const std::string& pair,
                                        const std::string& timeframe,
                                        const std::string& interval,
                                        const std::string& strategyPreset,
                                        const std::string& mmPreset,
                                        const std::string& riskPct,
                                        const std::string& maxDrawdownPct,
                                        const std::string& leverage,
                                        const std::string& iqChain,
                                        bool live);
int32_t INT_KT_WriteMicroSwingTemplate();

// --- seams
// The current price of a pair on the console's venue, 0 when unknown; nullptr restores the live price request.
using KT_PairPriceFn = double (*)(const std::string& pair);
void INT_KT_SetPairPriceSource(KT_PairPriceFn fn);
// The trade log line of the pair choice (level 3 INFO or 2 WARN, category 6 SYSTEM); nullptr restores the
// program log.
using KT_PairLogFn = void (*)(int32_t level, int32_t category, const std::string& text);
void INT_KT_SetPairLog(KT_PairLogFn fn);
