#include "tools/system/system_text.h"

#include <windows.h>

#include "core/plain_text.h"
#include "config/tool_result.h"
#include "config/error_text.h"
#include "json/json.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/system/system_dispatch.h"

namespace systext {

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == Lower(suffix);
}

std::string Hex(uint32_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[n & 0xF]);
        n >>= 4;
    } while (n != 0);
    return out;
}

std::string Win32Words(uint32_t code) {
    const std::string message = UTL_Win32Message(code);
    return message.empty() ? std::string() : " (" + message + ")";
}

std::string Utf8(const std::wstring& w) {
    return plain::Utf8Replacing(w);
}

std::wstring Wide(const std::string& utf8) {
    return plain::WideReplacing(utf8);
}

std::string ToAnsi(const std::string& utf8) {
    return plain::WideToCodePage(plain::WideReplacing(utf8), CP_ACP);
}

std::string FromAnsi(const std::string& ansi) {
    return plain::Utf8Replacing(plain::CodePageToWide(ansi, CP_ACP));
}

int32_t TextContentResult(const std::wstring& text,
                          const std::string& internalCode,
                          const std::string& internalMessage) {
    const JsonDoc textDoc(UTL_BuildTextResultJson(text));
    if (!textDoc) {
        return MCP_BuildErrorPayload(internalCode, internalMessage);
    }
    return MCP_WrapToolResultAsContentText(textDoc.get());
}

}  // namespace systext
