// The SMTPCFG1 configuration bundle: the mail settings and password packed into one array text (2-byte or
// 0xFFFF + 4-byte little-endian lengths before each element), Base64 of that, and normally a "crypted-" key-store
// value under the secret name "SMTPConfigBundle". Readers also take the older 10..12-element layout, the legacy
// cipher scheme and plain Base64. No lock (see smtp_settings.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr char kSmtpBundleSecretName[] = "SMTPConfigBundle";

std::string SMTP_PackConfig();
std::string SMTP_PackConfigBase64();
std::string SMTP_BuildConfigBundle();
int32_t SMTP_UnpackConfig(std::string packed, int32_t storePassword);
int32_t SMTP_UnpackConfigBase64(std::string base64, int32_t storePassword);
int32_t SMTP_LoadConfigBundle(std::string value, int32_t storePassword);

// The packed array text of the elements, and its element count (-1 for a malformed text, 0 for an empty one).
std::string INT_SMTP_PackArray(const std::vector<std::string>& elements);
int32_t INT_SMTP_PackedCount(const std::string& packed);
// The elements of a packed array text in order; false (and none) for a malformed text. The Gmail settings bundle
// uses the same layout.
bool INT_SMTP_UnpackArray(const std::string& packed, std::vector<std::string>& elements);
