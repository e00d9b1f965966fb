// Folder-internal: lifecycle steps that the standard-input mode repeats.
#pragma once

#include <string>

// Builds the tools/list payload for the current registration mode and stores it as the cached text (dirty flag
// cleared, mode recorded). Logs `failureLine` at ERROR (when not empty) if no payload could be built, and then
// caches the empty text. Result: the cached text.
std::string INT_FillToolsListCache(const std::string& failureLine);
