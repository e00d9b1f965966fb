// The server's registration categories as the editor edits them: one text "Category=level, ..." in the main
// dialog, stored as numbers under "tool_registration_categories.<Category>" (0 off, 1 essential only, 2 all).
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kCategoryCount = 21;
const char* Cat_Name(int32_t position);  // the categories in their fixed order, 0-based; nullptr outside

std::string Cat_CanonicalName(const std::string& name);  // the canonical spelling, or empty when unknown
bool Cat_IsLegacy(const std::string& name);              // TaskTools and UserTools: always level 0
int32_t Cat_ClampLevel(int32_t level, bool legacy);
int32_t Cat_GetLevel(int32_t doc, const std::string& category, int32_t defaultLevel);
std::string Cat_JoinCsv(const std::string& list, const std::string& item);
std::string Cat_BuildCsv(int32_t doc);  // doc 0: every category at level 2
void Cat_WriteDefaults(int32_t doc);
void Cat_ApplyCsv(int32_t doc, const std::string& text);
