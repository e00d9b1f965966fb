// Recovery of an AI provider key from sibling or archived copies of the configuration file.
#pragma once

#include <string>

// The plain key of the first fallback file whose key the provider accepts live; empty when none does.
// sourceFile names that file (else empty).
std::string ConfigRepair(const std::wstring& configPath,
                         const std::string& keyName,
                         const std::string& aliasName,
                         const std::string& serviceTag,
                         std::wstring& sourceFile);
