// Guard profiles of IQ tool chains and the comma-list routines the prompt executors inspect and clean chains with.
// Pure text functions without state.
#pragma once

#include <string>
#include <vector>

// --- profiles: "legacy_inproc", "phase1_stability" or "phase2_canary"
std::string IQGuard_NormalizeProfile(const std::string& word);
std::string IQGuard_TransportLabel(const std::string& word);  // "legacy_inproc", "phase1_stability_guard", ...

// --- tool names
std::string IQGuard_CanonicalToolName(const std::string& word);  // "ChainOfThought", "TradingIQ::Scanner", or ""
std::string IQGuard_QualifyToolName(const std::string& name);    // "IQTools::" in front of a name without "::"
std::string IQGuard_DefaultChain();
bool IQGuard_IsCanaryTool(const std::string& name);
// "" when the tool (in canonical form) may run under the profile, else the refusal text.
std::string IQGuard_CheckTool(const std::string& name, const std::string& profile);

// --- chains: comma lists; at most the first 32 items are looked at, and an empty item ends the list
std::vector<std::string> IQChain_Items(const std::string& chain);
bool IQChain_ListHas(const std::string& list, const std::string& item);
bool IQChain_Contains(const std::string& chain, const std::string& canonicalName);
std::string IQChain_Dedupe(const std::string& chain);
