// One-shot image question of the OpenAI-compatible chat client: a prompt and one Base64 image in an
// OpenAI-style multi-part user message, the answer text back.
#pragma once

#include <string>

// The vision request body; empty on failure (the error in the call state).
std::string AIX_CreateGrokVisionPayload(const std::wstring& prompt,
                                        const std::string& imageBase64,
                                        const std::string& mimeType);
// The answer text; empty on any failure.
std::wstring AIX_VisionCompletion(const std::wstring& prompt,
                                  const std::string& imageBase64,
                                  const std::string& mimeType);
