// Text codec of the tool I/O layer: file bytes to UTF-16 text with strict validation (encoding, byte-order mark
// and line-ending style reported), and UTF-16 text back to bytes in a chosen encoding.
//
// Encoding names: "utf8", "utf8bom", "utf16le", "utf16be", "ansi" (the active ANSI code page); decoding also
// takes "auto" (the empty text means "auto"). Line-ending styles: "NONE", "MIXED", "CRLF", "LF", "CR".
// Every operation is stateless and thread-safe. Failures answer false with an upper-case code word and a UTF-16
// message; text and byte outs are then empty.
#pragma once

#include <cstdint>
#include <string>

// "utf16le", "utf16be", "utf8bom", "utf8" or "ansi" (empty bytes: "ansi").
std::string INT_IO_DetectEncoding(const std::string& bytes);
// `mode` is one of "utf8", "utf16le", "utf16be", "ansi"; `bomFlag` 1 when a byte-order mark was present (and
// skipped); `lineEnding` the style of the decoded text.
bool INT_IO_DecodeTextBytes(const std::string& bytes,
                            const std::string& requested,
                            std::wstring& text,
                            std::string& mode,
                            int32_t& bomFlag,
                            std::string& lineEnding,
                            std::string& code,
                            std::wstring& message);
// UTF-16 code units in `bytes` (little-endian, or big-endian when bigEndian != 0): even length, surrogates paired.
bool INT_IO_ValidateUtf16(const std::string& bytes, int32_t bigEndian, std::string& code, std::wstring& message);
// Strict UTF-8 (no overlong forms, no encoded surrogates, nothing above U+10FFFF); the empty text is valid.
bool INT_IO_DecodeUtf8Strict(const std::string& bytes, std::wstring& text);
std::string INT_IO_DetectLineEnding(const std::wstring& text);
// Encodes without converting line endings; `lineMode` is only validated ("", "NONE", "CRLF", "LF", "CR",
// "MIXED", "KEEP").
bool INT_IO_EncodeTextBytes(const std::wstring& text,
                            const std::string& encoding,
                            int32_t bomFlag,
                            const std::string& lineMode,
                            std::string& bytes,
                            std::string& code,
                            std::wstring& message);
// Converts line endings and encodes as the pack's "file_enc_mode", "file_line_ending", "file_bom_utf16le" and
// "file_bom_utf16be" say.
bool INT_IO_ApplyFileEncoding(const std::wstring& text,
                              const std::string& pack,
                              std::string& bytes,
                              std::string& code,
                              std::wstring& message);
// Fills the pack's missing file-encoding keys from the defaults (values already in the pack stay).
void INT_IO_NormalizeFileEncodingPack(const std::string& defaultEncoding,
                                      const std::string& defaultLineEnding,
                                      int32_t defaultBomUtf16le,
                                      std::string& pack);
// 1 when the new text differs from the source: for a file source with raw bytes, compared as encoded bytes.
int32_t INT_IO_OutputChanged(int32_t srcKind,
                             const std::wstring& srcText,
                             const std::string& rawBytes,
                             const std::wstring& newText,
                             const std::string& pack);

// --- conversions shared by the layer (exact, no replacement characters)
// UTF-8 of well-formed UTF-16; false (and `out` empty) for an unpaired surrogate.
bool INT_IO_Utf16ToUtf8(const std::wstring& text, std::string& out);
// Every CR LF and lone CR becomes `eol` (L"\n", L"\r\n" or L"\r"); returns true when the text changed.
bool INT_IO_ConvertLineEndings(std::wstring& text, const std::wstring& eol);
