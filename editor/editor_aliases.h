// Legacy tool names of the configuration editor: the general table (catalogue, configuration keys) and the
// profile table (role-profile tool lists). Both answer the trimmed name, or the name the legacy one stands for.
#pragma once

#include <string>

std::string Tool_ResolveAlias(const std::string& name);
std::string Profiles_ResolveAlias(const std::string& name);
