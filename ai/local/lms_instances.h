// Model instances of the LM Studio client: counting, listing, loading and unloading instances through the native
// API, instance selectors ("key:N", optionally in brackets), comparison of model selections, and the resolution of
// a request to a primary loaded instance and a fallback instance. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

int32_t LMS_CountModelInstances(const std::string& modelKey);
std::string LMS_ListModelInstanceIds(const std::string& modelKey, int32_t ordinal);
// The new instance's identifier (the label or the key when the answer names none); "" on failure (code 703/704).
std::string LMS_LoadModelInstance(const std::string& modelKey, const std::string& desiredLabel, int32_t contextLength);
bool LMS_UnloadModelInstance(const std::string& instanceId);
// Loads instances until desiredCount are loaded, the time-out passes or a load fails; the count reached.
int32_t LMS_EnsureModelInstanceCount(const std::string& modelKey,
                                     int32_t desiredCount,
                                     int32_t loadTimeoutMs,
                                     int32_t pollIntervalMs);

bool LMS_ParseModelInstance(const std::string& text, std::string& baseModel, int32_t& number);
std::string LMS_FormatModelInstance(const std::string& modelKey, int32_t number);
std::string LMS_DisplayModelName(const std::string& text);
std::string LMS_StripInstanceSuffix(const std::string& text);
bool LMS_SameModelSelection(const std::string& a, const std::string& b);
bool LMS_IsModelLoaded(const std::string& selection);

// Both outputs are cleared first; an empty primary means no model is loaded.
void LMS_ResolveModelSelection(const std::string& request,
                               int32_t wantFallback,
                               std::string& primary,
                               std::string& fallback);
