// Detection of the five Office applications from the registry (HKEY_CLASSES_ROOT\<ProgID>) and the Office
// installation folders; never starts an application. Each answer is computed once and cached for the run.
//
// The caches are Office module state and are read and written on the Office work thread, except during start-up
// registration, which runs before any listener exists.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

int32_t INT_Office_RegKeyExists(HKEY root, const std::wstring& subkey);
int32_t INT_Office_IsProgIdRegistered(const std::wstring& progId);
int32_t INT_Office_FindExecutable(const std::wstring& fileName);

int32_t INT_Office_IsOutlookAvailable();
int32_t INT_Office_IsWordAvailable();
int32_t INT_Office_IsExcelAvailable();
int32_t INT_Office_IsPowerPointAvailable();
int32_t INT_Office_IsPublisherAvailable();
// Runs all five checks every time (no early stop); 1 when any is detected.
int32_t INT_Office_AnyAppAvailable();
// Sets every cache back to "not determined" and logs it; 1.
int32_t INT_Office_ClearDetectionCache();
// The same without the log line, for the module's state reset.
void INT_Office_ResetDetectionCaches();
// { "outlook": 0|1, "word": ..., "excel": ..., "powerpoint": ..., "publisher": ... }; 1.
int32_t INT_Office_GetStatusJson(std::wstring& out);

// --- outward wrappers (run on the Office thread)
int32_t Office_ClearDetectionCache();
int32_t Office_IsOutlookAvailable();
int32_t Office_IsWordAvailable();
int32_t Office_IsExcelAvailable();
int32_t Office_IsPowerPointAvailable();
int32_t Office_IsPublisherAvailable();
int32_t Office_IsAnyAvailable();
int32_t Office_GetStatusJson(std::wstring& out);
