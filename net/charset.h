// Decoding of response bodies by the charset of their Content-Type (UTF-8 when none or an unknown one is named),
// the Content-Type parser, and readers of the Content-Type of a live WinHTTP request.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>

// Empty for an empty body or when decoding fails (recorded on the calling thread). A successful decode leaves the
// thread's last error as the request left it.
std::wstring HTP_DecodeBody(const std::string& body, const std::string& contentType);
void INT_ParseContentType(const std::string& contentType, std::string& mediaType, std::string& charset);
int32_t INT_HTP_CharsetCodePage(const std::string& charset);

// Decodes body by the Content-Type of the live request; error texts in double quotes take the body's place.
std::wstring HTP_HandleContentTypeConversion(HINTERNET request, const std::string& body);
std::string INT_HTP_CharsetFromContentType(const std::wstring& contentType);
bool INT_HTP_IsUtf8Response(HINTERNET request);
