// Tool pattern rules and tool states.
//
// Three byte-string lists of entries "*" + pattern + "*" + "|" say which tools are enabled, need confirmation or
// are disabled. At start-up the registry applies the enabled and disabled lists by specificity (the longest
// matching entry decides); afterwards the lists answer state questions. The server's pattern-list lock keeps
// each read and write of the lists whole; the setters that touch tools' enabled flags hold the registration-state lock.
#pragma once

#include <cstdint>
#include <string>

// Replaces the three lists by the built-in defaults (37 enabled, 22 confirm, 0 disabled entries).
void MCP_GetDefaultToolPatternList();
// Applies the enabled and disabled lists to tools 1..count by specificity.
void INT_ApplyToolPatternRules(int32_t count);

// "Enabled", "Confirm", "Disabled" or "Unknown" (case-sensitive substring test of "*" + name + "*").
std::string MCP_GetToolStateText(const std::string& name);
// Moves "*" + name + "*" into the list of the state word ("ENABLED", "CONFIRM", "DISABLED"; other words: none).
void MCP_SetToolState(const std::string& name, const std::string& state);
// The list of a state word without its first and last character, asterisks turned into commas.
std::string MCP_GetToolStateList(const std::string& state);
// 1 when an enabled registered tool of that category exists.
int32_t MCP_GetCapability(const std::string& category);
// Switches a category ("ALL" for every tool but the assistant) on (sw != 0) or off; ("SECURITY", -1) resets the
// pattern lists.
void SetFeature(const std::string& category, int32_t sw);
// Sets the enabled flag of every tool matching the wildcard pattern (the assistant excepted); 1 when any matched.
int32_t MCP_Tool_SetState(const std::string& pattern, int32_t sw);
// The enabled flag of the tool of that exact name (case-insensitive), -1 when none.
int32_t MCP_Tool_GetState(const std::string& name);
// "name= flag" lines (CR LF joined) of the tools matching the pattern.
std::string MCP_Tool_ListStates(const std::string& pattern);

// The lists as stored, for the configuration's feature-flag application, which rebuilds them from the tools'
// final states. kind: 0 enabled, 1 confirm, 2 disabled.
std::string MCP_GetToolPatternList(int32_t kind);
void MCP_SetToolPatternLists(const std::string& enabled, const std::string& confirm, const std::string& disabled);
