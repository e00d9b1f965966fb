// Tool result documents ({"status", "content":[{"type":"text","text"}]}) and JSON-RPC error texts.
#pragma once

#include <cstdint>
#include <string>

#include "json/json_doc.h"

// --- result documents (the caller owns and frees each with W_JSON_FreeHandle; 0 means none could be made)
int32_t UTL_BuildStatusResultDoc(const std::string& status);
int32_t DEBUG_UTL_BuildClientResponse(const std::string& status, const std::wstring& text);
int32_t UTL_BuildClientResponseUtf8(const std::string& status, const std::string& textUtf8);
int32_t UTL_BuildTextResultJson(const std::wstring& text);
// ClientResponse "<code>: <message>" with `status`.
int32_t UTL_BuildCodeMessageResponse(const std::string& status, const std::string& code, const std::wstring& message);

// A result payload object that a handler fills, then answers with as one ClientResponse text item.
class ToolPayload {
  public:
    ToolPayload();
    explicit operator bool() const { return static_cast<bool>(doc_); }
    int32_t doc() const { return doc_.get(); }
    int32_t root() const;

    void SetText(const std::wstring& path, const std::wstring& value) const;
    void SetNumber(const std::wstring& path, double value) const;
    void SetFlag(const std::wstring& path, bool value) const;

    std::wstring Serialize(bool pretty = false) const;
    int32_t Respond(const std::string& status = "COMPLETED", bool pretty = false) const;

  private:
    JsonDoc doc_;
};

// --- JSON-RPC error text (UTF-8, compact; "data" only when not empty)
void UTL_BuildJsonRpcErrorText(int32_t id,
                               std::string& outText,
                               int32_t code,
                               const std::string& messageUtf8,
                               const std::string& dataUtf8);
