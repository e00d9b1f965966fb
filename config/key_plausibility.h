// Shape checks that a deciphered or configured credential must pass before it is used.
#pragma once

#include <cstdint>
#include <string>

// 1 when the text is not empty and every byte is 32..126 (not trimmed).
int32_t MCPV_IsPrintableAscii(const std::string& text);
// The trimmed value is printable ASCII and, when service or path names OpenRouter, begins "SK-OR-" (any case),
// else when either names OpenAI, begins "SK-"; otherwise printable suffices.
int32_t MCPV_IsPlausibleKeyForPath(const std::string& value, const std::string& service, const std::string& path);
// The same for an exact provider name ("OPENAI", "OPENROUTER"; any other provider: printable suffices).
int32_t MCPV_IsPlausibleServiceKey(const std::string& value, const std::string& provider);
