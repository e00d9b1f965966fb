// Key derivation and the cipher stages of the key store, shared by the files of config/ (key files).
#pragma once

#include <cstdint>
#include <string>

std::string INT_KeyStore_BuildMachineFingerprint(int32_t strategy);
// Always true; key receives 16 bytes: ELF(M), FNV-1(M), ELF(base), FNV-1(name), little-endian words.
bool INT_KeyStore_DeriveKey(const std::string& name, int32_t bindingKind, int32_t strategy, std::string& key);
// Text test of a deciphered value: not empty, no zero byte, at least 85% tab/LF/CR/32..126.
bool INT_KeyStore_IsPlausibleText(const std::string& text);
// The portable key base: the setting's value or the built-in default.
std::string INT_KeyStore_PortableText();

// Each returns the cipher routine's success flag; on failure the out text holds the input unchanged.
bool INT_KeyStore_EncryptWithStrategy(const std::string& plain,
                                      const std::string& name,
                                      int32_t bindingKind,
                                      std::string& cipher);
bool INT_KeyStore_DecryptWithBinding(const std::string& cipher,
                                     const std::string& name,
                                     int32_t bindingKind,
                                     std::string& plain);
bool INT_KeyStore_DecryptWithStrategy(const std::string& cipher,
                                      const std::string& name,
                                      int32_t bindingKind,
                                      int32_t strategy,
                                      std::string& plain);
bool INT_KeyStore_DecryptWithRounds(const std::string& cipher,
                                    const std::string& name,
                                    int32_t bindingKind,
                                    int32_t strategy,
                                    int32_t rounds,
                                    std::string& plain);
