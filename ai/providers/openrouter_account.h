// Read-only GET requests of the OpenRouter module: the model list, the statistics of one generation and the limits
// of the API key. Each returns the decoded JSON text of the answer unchanged, or empty. None of them clears the
// call state first; each logs only its own failures.
#pragma once

#include <string>

std::wstring AIO_ListModelsJSON();
// Model ids joined by "," without duplicates (compared without letter case), in list order; with a filter only
// the models whose "id|modality" text contains it (any case).
std::wstring AIO_ListModelIdsCSV(const std::string& filter);
std::wstring AIO_GetGenerationStats(const std::string& generationId);
std::wstring AIO_GetKeyLimits();
