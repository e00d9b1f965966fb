// Input side of the tool I/O layer: which source a tool call names (direct text, memory key or file path), and
// loading that source as UTF-16 text with its encoding facts recorded in an OutcomePack.
//
// Source kinds: 0 none, 1 text, 2 memory, 3 file. Failures answer false with an upper-case code word and a
// UTF-16 message (INVALID_PARAMETER, MISSING_PARAMETER, MIXED_SOURCE_STYLES, MULTIPLE_SOURCES, the loading
// codes below and those of the codec). Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kIoSourceNone = 0;
constexpr int32_t kIoSourceText = 1;
constexpr int32_t kIoSourceMemory = 2;
constexpr int32_t kIoSourceFile = 3;

// Normalisation flags of the strict selector.
constexpr int32_t kIoNormEolToLf = 1;
constexpr int32_t kIoNormRemoveNul = 2;
constexpr int32_t kIoNormFinalLf = 4;

// Standard selection. `textArgName` names the tool's direct-text argument ("text" when empty). With no source
// argument at all the result is kind 1 with the empty text.
bool MCP_IO_SelectSource(int32_t doc,
                         const std::string& textArgName,
                         int32_t& kind,
                         std::wstring& name,
                         std::wstring& text,
                         std::string& code,
                         std::wstring& message);
// Strict selection over fixed argument groups; loads the source at once (automatic decoding) and applies the
// normalisation flags. Argument strings are taken as the JSON parser decoded them (no second unescaping).
bool MCP_IO_SelectSourceStrict(int32_t doc,
                               const std::wstring& fallbackText,
                               int32_t flags,
                               int32_t& kind,
                               std::wstring& name,
                               std::wstring& text,
                               std::string& pack,
                               std::string& rawBytes,
                               std::string& code,
                               std::wstring& message);
// Always succeeds; records "norm_flags" and what was changed.
bool INT_IO_ApplyTextNormalization(int32_t flags,
                                   std::wstring& text,
                                   std::string& pack,
                                   std::string& code,
                                   std::wstring& message);
void INT_IO_SetError(std::string& code,
                     std::wstring& message,
                     const std::string& newCode,
                     const std::wstring& newMessage);

// Loads a source. All outs are reset first; on failure the pack keeps what was recorded up to the failure.
// `decoding` "" means "auto"; normalizeEol != 0 turns CR LF and CR into LF.
bool MCP_IO_ReadSourceTextW(int32_t kind,
                            const std::wstring& name,
                            const std::wstring& directText,
                            std::wstring& text,
                            std::string& pack,
                            std::string& rawBytes,
                            std::string& code,
                            std::wstring& message,
                            const std::string& decoding = std::string(),
                            int32_t normalizeEol = 0);
// True when the path (UTF-8) climbs out with a ".." segment.
bool INT_IO_PathHasTraversal(const std::string& path);
std::string INT_IO_SourceKindName(int32_t kind);  // "none", "text", "memory", "file"
