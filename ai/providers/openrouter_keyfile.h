// The OpenRouter module's own key file: one line holding the key as the key store protects it ("crypted-" +
// Base64), with "[CRYPT]" in front for a crypt file (mode 1). The functions hand the key back; storing it in the
// module is the caller's step (AIO_SetAPI_Key). Paths are UTF-8; each call ends with a report in the call state.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t kAioMinKeyChars = 5;

// Non-zero when the file was written. The key never reaches the file in the clear: when the key store cannot
// protect it nothing is written (709).
int32_t AIO_SaveKeyToFile(const std::string& key, const std::string& path, int32_t mode);
// The key of the file's first line (protected or, in a file written by hand, plain), or empty.
std::string AIO_LoadKeyFromFile(const std::string& path, int32_t mode);
// The crypt file's key, else the text file's key, else empty.
std::string AIO_LoadKeyWithFallback(const std::string& cryptPath, const std::string& textPath);
