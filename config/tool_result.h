// Tool result documents ({"status", "content":[{"type":"text","text"}]}) and JSON-RPC error texts.
#pragma once

#include <cstdint>
#include <string>

// --- result documents (the caller owns and frees each with W_JSON_FreeHandle; 0 means none could be made)
int32_t UTL_BuildStatusResultDoc(const std::string& status);
int32_t DEBUG_UTL_BuildClientResponse(const std::string& status, const std::wstring& text);
int32_t UTL_BuildClientResponseUtf8(const std::string& status, const std::string& textUtf8);
int32_t UTL_BuildTextResultJson(const std::wstring& text);

// --- JSON-RPC error text (UTF-8, compact; "data" only when not empty)
void UTL_BuildJsonRpcErrorText(int32_t id,
                               std::string& outText,
                               int32_t code,
                               const std::string& messageUtf8,
                               const std::string& dataUtf8);
