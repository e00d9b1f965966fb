// The IQ model layer (prefix IQAPI_): the one process-wide model key that IQ strategy calls pass to
// LMS_SimpleChat, the default answer length, and the readiness check the workers run before their first call.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kIQMinTokens = 256;
constexpr int32_t kIQMaxTokens = 131072;
constexpr int32_t kIQDefaultTokens = 2048;

// Detects LM Studio's loaded models and picks the IQ model (the selected model when loaded, else loaded slot 1).
// The number of loaded models; 0 when none or the server is not reachable (last error then set).
int32_t IQAPI_Init();
int32_t IQAPI_EnsureReady();  // 1 when a model is set (without contacting the server), else IQAPI_Init() != 0
void IQAPI_SetModel(const std::string& model);
std::string IQAPI_GetModel();
void IQAPI_SetMaxTokens(int32_t n);  // n <= 0 ignored; else kept within 256..131072
int32_t IQAPI_GetMaxTokens();
int32_t IQAPI_ResolveMaxTokens(int32_t requested);  // requested <= 0 takes the stored value; within 256..131072
int32_t IQAPI_EffectiveMaxTokens(int32_t requested);
std::string IQAPI_GetLastError();
