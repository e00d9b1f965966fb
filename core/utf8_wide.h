// UTF-8 to UTF-16 in one pass, the conversion under HTP_Utf8ToWide and W_JSON_Utf8ToWString (request bodies,
// files, arguments). Invalid input becomes replacement characters, as with the platform's conversion with flags 0.
#pragma once

#include <cstdint>
#include <string>

// UTF-16 of `utf8` in `out`; nullptr on success, else the failing step ("Size": over INT_MAX bytes, "Convert": no
// memory or the platform refused) with the Win32 code in `errorCode`; `out` is then empty. Records nothing.
const char* HTP_Utf8ToWideStep(const std::string& utf8, std::wstring& out, int32_t& errorCode);
// The same for callers that only need to know whether it worked.
bool HTP_Utf8ToWideInto(const std::string& utf8, std::wstring& out);
