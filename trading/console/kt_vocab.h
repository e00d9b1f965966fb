// The trade console's fixed words: venue keys with their display names and trade-tool prefixes, the decision,
// execution, startup and session-state words, and session identifiers. Every normaliser trims blanks and lower-cases
// before it compares, and falls back to its fixed default. Any thread.
#pragma once

#include <initializer_list>
#include <string>

std::string INT_KT_NormalizeVenue(const std::string& text);  // one of the twelve keys; "kraken" for anything else
// The console's current venue key; the stored setting is normalised and written back first.
std::string INT_KT_CurrentVenue();
void INT_KT_SetCurrentVenue(const std::string& text);  // stores the text as the window gave it
std::string INT_KT_VenueDisplayName();
std::string INT_KT_VenueToolPrefix();

// The trimmed, lower-cased text when it is one of the words, else the first word (the default).
std::string INT_KT_OneOfWords(const std::string& text, std::initializer_list<const char*> words);

std::string INT_KT_NormalizeDecisionMode(const std::string& text);   // "advisor" or "auto"
std::string INT_KT_NormalizeExecutionMode(const std::string& text);  // "paper" or "live"
std::string INT_KT_NormalizeStartupMode(const std::string& text);    // "open_only", "run_once" or "arm_auto"
std::string INT_KT_NormalizeSessionState(const std::string& text);   // "idle" ... "failed"

// "KT_" + upper-cased prefix + "_" + mm-dd-yyyy + "_" + hhmmss + "_" + tick count modulo 1000000 (six digits).
// A blank prefix means the current venue. Not guaranteed unique within one second.
std::string INT_KT_MakeSessionId(const std::string& prefix);
