// Small vocabularies the trading windows share: comma lists, pair lists, weekday check boxes, the five IQ option
// words, model texts with a provider prefix, venue capabilities, and the defaults of the console's settings.
// The word functions are pure and never fail; the window functions run on the window thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"
#include "trading/intelligence/tiq_micro.h"  // INT_KT_NormalizePairText: upper case, "-" and "_" as "/"

// Trimmed lower-case items joined by ",", no empty items.
std::string INT_KT_NormalizeCsvList(const std::string& list);
bool INT_KT_CsvListHas(const std::string& list, const std::string& item);
// The pair is pair-normalised, the list only comma-normalised; an empty list allows every pair, an empty pair none.
bool INT_KT_PairInList(const std::string& pair, const std::string& list);

// Weekday boxes of the schedule dialog (5405 Monday ... 5411 Sunday); an empty list checks Monday to Friday.
void INT_KT_SetWeekdayChecks(HWND window, const std::string& weekdays);
std::string INT_KT_GetWeekdayChecks(HWND window);

std::string INT_KT_NormalizeIqExecMode(const std::string& word);        // auto, fanout, pipeline
std::string INT_KT_NormalizeMultivoteMode(const std::string& word);     // vote, synthesize
std::string INT_KT_NormalizeValidateType(const std::string& word);      // all, factual, logic, code, complete
std::string INT_KT_NormalizeEnsembleMerge(const std::string& word);     // sequential, parallel
std::string INT_KT_NormalizeDebateConclusion(const std::string& word);  // both, winner, synthesis

// The model box's text, prefixed "openai:" or "openrouter:" after the console's provider box (5202) unless it
// already names a provider with a colon.
std::string INT_KT_ModelWithProviderPrefix(HWND window, int32_t controlId);

bool INT_KT_VenueSupportsLive(const std::string& venue);
bool INT_KT_VenueSupportsLiveBalance(const std::string& venue);
std::string INT_KT_VenueCapabilityText(const KT_FormState& form);  // "live-orders=yes, live-balance=no"

// Fills the empty and out-of-range console settings and normalises their words. Calling it again changes nothing
// that an earlier call set; after today's guard statistics have started, a guard limit of 0 is kept.
void INT_KT_EnsureStateDefaults();
