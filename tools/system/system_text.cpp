#include "tools/system/system_text.h"

#include <windows.h>

#include "config/tool_result.h"
#include "config/error_text.h"
#include "json/json.h"
#include "server/log.h"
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

namespace {

std::wstring ToWide(const std::string& text, UINT codePage) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string FromWide(const std::wstring& text, UINT codePage) {
    if (text.empty()) {
        return std::string();
    }
    const int n =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return std::string();
    }
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Utf8(const std::wstring& w) {
    return FromWide(w, CP_UTF8);
}

std::wstring Wide(const std::string& utf8) {
    return ToWide(utf8, CP_UTF8);
}

std::string ToAnsi(const std::string& utf8) {
    return FromWide(ToWide(utf8, CP_UTF8), CP_ACP);
}

std::string FromAnsi(const std::string& ansi) {
    return FromWide(ToWide(ansi, CP_ACP), CP_UTF8);
}

std::wstring WideFromAnsi(const std::string& ansi) {
    return ToWide(ansi, CP_ACP);
}

int32_t TextContentResult(const std::wstring& text,
                          const std::string& internalCode,
                          const std::string& internalMessage) {
    const int32_t textDoc = UTL_BuildTextResultJson(text);
    if (textDoc <= 0) {
        return MCP_BuildErrorPayload(internalCode, internalMessage);
    }
    const int32_t result = MCP_WrapToolResultAsContentText(textDoc);
    W_JSON_FreeHandle(textDoc);
    return result;
}

}  // namespace systext
