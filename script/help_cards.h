// Plain-text help cards of the server's tools, built from the tool registry and the user recipes.
#pragma once

#include <cstdint>
#include <string>

std::string INT_BuildToolHelpCard(const std::string& toolName);
std::string INT_ResolveToolHelpCard(const std::string& toolName);
std::string INT_BuildRegisteredToolCard(int32_t toolIndex);
std::string INT_GetToolHelpNotes(const std::string& toolName);
// The comparison form of a tool name (blanks removed, "/" and single ":" as "_", known families' "_" as "::").
std::string INT_NormalizeHelpToolName(const std::string& name);
