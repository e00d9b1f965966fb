// Number test, string hashes, block padding and the XTEA block cipher.
#pragma once

#include <cstdint>
#include <string>

// Trims spaces (code 32) at both ends and after the first sign, in the caller's variable; 1 when the result is a
// plain decimal number (digits, at most one ".", a sign only at the front, not ending in "."), else 0.
int32_t BAS_IsNumericText(std::string& text);
uint32_t BAS_HashElf(const std::string& text);   // ELF (PJW) hash; 0 for the empty text
uint32_t BAS_HashFnv1(const std::string& text);  // 32-bit FNV-1 (multiply, then XOR); 0 for the empty text
// Bytes needed to bring length up to the next multiple of blockSize (0 when it is one).
int32_t BAS_PadCount(int32_t length, int32_t blockSize);
// text := count byte n, n zero bytes, text; the whole a multiple of blockSize (1 ... 256).
void BAS_PadBlocks(std::string& text, int32_t blockSize);
// Removes the count byte and the n bytes after it; a text shorter than that stays unchanged.
void BAS_UnpadBlocks(std::string& text);
// XTEA over 8-byte blocks in place, each block on its own; key: 16 bytes (four little-endian words).
// 0 and the buffer untouched when length is below 8 or not a multiple of 8, else 1.
int32_t BAS_XteaEncipher(void* data, const void* key, int32_t cycles, int32_t length);
int32_t BAS_XteaDecipher(void* data, const void* key, int32_t cycles, int32_t length);
