// Request header arrays of the HTTP client, file-to-Base64 encoders, media types by extension, GUID texts and
// method names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kHtpHeaderNameUnits = 256;  // field size, NUL included
// Field size, NUL included: room for the bearer tokens of identity services, which run to several thousand
// characters (a field of 1024 cut them, and the service refused the request).
constexpr size_t kHtpHeaderValueUnits = 8192;

// One outgoing request header; a text longer than its field is cut, the rest of the field is zero.
struct HTP_HeaderEntry {
    wchar_t name[kHtpHeaderNameUnits];
    wchar_t value[kHtpHeaderValueUnits];
};

// A header array: header k is element k - 1; an empty vector means no headers.
using HTP_HeaderArray = std::vector<HTP_HeaderEntry>;

// --- header arrays
void HTP_BuildJsonAuthHeaders(HTP_HeaderArray& out, const std::string& key, const std::string& contentType);
bool INT_ParseKeyValuePairs(const std::string& pairs, HTP_HeaderArray& out);
void HTP_MergeHeaderArrays(const HTP_HeaderArray& base, const HTP_HeaderArray* extra, HTP_HeaderArray& out);
void INT_HTP_CopyHeaderArray(const HTP_HeaderArray& source, HTP_HeaderArray& out);

// --- files as Base64 (paths are UTF-8)
constexpr int64_t kHtpMaxBase64FileBytes = 50000000;
constexpr size_t kHtpBase64FileChunkBytes = 1048576;
std::string HTP_FileToBase64Encode(const std::string& path);
std::string HTP_FileToBase64(const std::string& path);
bool HTP_FileToBase64File(const std::string& inputPath, const std::string& outputPath);

// --- small helpers
std::string HTP_GetMimeType(const std::string& fileName);
std::string HTP_NewGuidText();
std::string HTP_Get_Request_Type(const std::string& method);
int64_t HTP_HexToInt(const std::string& text);
