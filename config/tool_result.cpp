// Builders of the documents that tool handlers return and of JSON-RPC error texts. No state, no locks: each
// call makes its own new document in the JSON store.
#include "config/tool_result.h"

#include "config/error_text.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

constexpr size_t kDebugPreviewChars = 100;

}  // namespace

// Handle of a new {"status": status, "content": []}; "COMPLETED" for an empty status; 0 on failure.
int32_t UTL_BuildStatusResultDoc(const std::string& status) {
    const std::string word = status.empty() ? std::string("COMPLETED") : status;
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0)
        return 0;
    W_JSON_SetStringByPath(doc, L"status", HTP_Utf8ToWide(word));
    W_JSON_EnsureArrayByPath(doc, L"content");
    return doc;
}

// Handle of a new ClientResponse holding one text item; 0 when no document could be made. A text too large to
// convert to UTF-8 gives an ERROR response that says so, never a result with an empty text.
int32_t DEBUG_UTL_BuildClientResponse(const std::string& status, const std::wstring& rawText) {
    // A failure's text often quotes a library's last error line; the client gets its reason only.
    const std::string upper = plain::Upper(status);
    const std::wstring text = upper == "ERROR" || upper == "FAILED" ? UTL_StripLogLineHeads(rawText) : rawText;
    std::wstring preview = text.substr(0, kDebugPreviewChars);
    if (text.size() > kDebugPreviewChars)
        preview += L"...";
    MCP_Log(kLogDebug, L"DEBUG_UTL_BuildClientResponse: Raw input for 'text' field: '" + preview + L"' (Length:  " +
                           std::to_wstring(text.size()) + L")");
    const std::string utf8 = HTP_WideToUtf8(text);
    if (utf8.empty() && !text.empty()) {
        const std::string reason =
            "The result text of " + std::to_string(text.size()) + " characters could not be converted to UTF-8.";
        MCP_Log(kLogError, "DEBUG_UTL_BuildClientResponse: " + reason);
        return DEBUG_UTL_BuildClientResponse("ERROR", HTP_Utf8ToWide(reason));
    }
    const int32_t doc = UTL_BuildStatusResultDoc(status);
    if (doc == 0)
        return 0;
    const std::string escaped = W_JSON_EscapeStringUtf8(utf8);
    const std::wstring raw = L"[{\"type\":\"text\",\"text\":\"" + HTP_Utf8ToWide(escaped) + L"\"}]";
    if (W_JSON_SetRawJsonByPath(doc, L"content", raw) != 0) {
        W_JSON_EnsureArrayByPath(doc, L"content");
        W_JSON_SetStringByPath(doc, L"content[0].type", L"text");
        W_JSON_SetStringByPath(doc, L"content[0].text", text);
    }
    return doc;
}

int32_t UTL_BuildClientResponseUtf8(const std::string& status, const std::string& textUtf8) {
    return DEBUG_UTL_BuildClientResponse(status, HTP_Utf8ToWide(textUtf8));
}

// Handle of a new {"text": text}; 0 or less on failure.
int32_t UTL_BuildTextResultJson(const std::wstring& text) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc > 0) {
        W_JSON_SetStringByPath(doc, L"text", text);
        MCP_Log(kLogDebug, "UTL_BuildTextResultJson: Set 'text' field in details JSON.");
    } else {
        MCP_Log(kLogDebug, "UTL_BuildTextResultJson: Failed to create details JSON object.");
    }
    return doc;
}

int32_t UTL_BuildCodeMessageResponse(const std::string& status, const std::string& code, const std::wstring& message) {
    return DEBUG_UTL_BuildClientResponse(status, HTP_Utf8ToWide(code + ": ") + message);
}

// A new empty object; false (and every setter a no-op on handle 0) when the JSON store refuses.
ToolPayload::ToolPayload() : doc_(W_JSON_ParseString(L"{}")) {}

int32_t ToolPayload::root() const {
    return doc_ ? W_JSON_Node_GetRootNode(doc_.get()) : 0;
}

void ToolPayload::SetText(const std::wstring& path, const std::wstring& value) const {
    W_JSON_SetStringByPath(doc_.get(), path, value);
}

void ToolPayload::SetNumber(const std::wstring& path, double value) const {
    W_JSON_ObjectSetNumberByPath(doc_.get(), path, value);
}

void ToolPayload::SetFlag(const std::wstring& path, bool value) const {
    W_JSON_SetBooleanByPath(doc_.get(), path, value ? 1 : 0);
}

// Compact text, or indented by 2 when `pretty`; "" when there is no document.
std::wstring ToolPayload::Serialize(bool pretty) const {
    return doc_ ? W_JSON_ToString(doc_.get(), pretty ? 1 : 0, pretty ? 2 : 0) : std::wstring();
}

// A new ClientResponse whose one text item is Serialize(pretty); the payload stays this object's.
int32_t ToolPayload::Respond(const std::string& status, bool pretty) const {
    return DEBUG_UTL_BuildClientResponse(status, Serialize(pretty));
}

// Always produces a text: through a document while the JSON library works, written by hand otherwise.
void UTL_BuildJsonRpcErrorText(int32_t id,
                               std::string& outText,
                               int32_t code,
                               const std::string& messageUtf8,
                               const std::string& dataUtf8) {
    outText.clear();
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (doc) {
        W_JSON_SetStringByPath(doc.get(), L"jsonrpc", L"2.0");
        W_JSON_ObjectSetNumberByPath(doc.get(), L"id", id);
        W_JSON_EnsureObjectByPath(doc.get(), L"error");
        W_JSON_ObjectSetNumberByPath(doc.get(), L"error.code", code);
        W_JSON_SetStringByPath(doc.get(), L"error.message", HTP_Utf8ToWide(messageUtf8));
        if (!dataUtf8.empty())
            W_JSON_SetStringByPath(doc.get(), L"error.data", HTP_Utf8ToWide(dataUtf8));
        outText = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    }
    if (!outText.empty())
        return;
    outText = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"error\":{\"code\":" + std::to_string(code) +
              ",\"message\":\"" + W_JSON_EscapeStringUtf8(messageUtf8) + "\"";
    if (!dataUtf8.empty())
        outText += ",\"data\":\"" + W_JSON_EscapeStringUtf8(dataUtf8) + "\"";
    outText += "}}";
}
