// HuggingFace inference: the JSON request body of the current task kind, the POST to the model's endpoint with
// retries, and the analysis of the answer into the calling thread's result fields.
#pragma once

#include <cstdint>
#include <string>

// Clipboard mode of the inferences and the analysis: 0 never copies, 1 always, anything else follows the module's
// clipboard switch.
// Text input (task kinds 1 to 6); the main result, or empty after any failure (the thread's last error says why).
std::wstring AIH_Inference(const std::wstring& input, int32_t clipboardMode);
// The bytes of an image file (task kinds 7 and 8), sent with the media type of the file's extension.
std::wstring AIH_InferenceImage(const std::string& imagePath, int32_t clipboardMode);

// The compact JSON body (UTF-8) for the current task kind, or empty after a report.
std::string AIH_CreateInferenceJSONPayload(const std::wstring& input);
// Up to four POST attempts; response gets the body of a 2xx answer, else stays empty. option not 0 adds request
// flag 32.
void AIH_CallInferenceAPI(const std::string& body,
                          const std::string& contentType,
                          int32_t option,
                          std::string& response);
// Fills the thread's result fields from a decoded answer. It does not clear the thread's last error first.
void AnalyzeInferenceResponse(const std::wstring& decoded, int32_t clipboardMode);

// Seam for the waits between attempts; nullptr restores Sleep.
using AihSleepFn = void (*)(uint32_t milliseconds);
void INT_AIH_SetSleepFunction(AihSleepFn fn);
