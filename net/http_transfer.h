// Downloads to a file and multipart/form-data uploads of one file through WinHTTP. Paths are UTF-8 byte strings.
// Everything runs on the calling thread with its time-outs, proxy and error record; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/http_headers.h"

// What the upload receiver keeps of a received text field: a longer name or value is cut. The upload writer sends
// its fields whole (a long image-edit prompt must reach the service as given).
constexpr size_t kHtpFormFieldNameBytes = 256;
constexpr size_t kHtpFormFieldValueBytes = 1024;
constexpr size_t kHtpTransferPieceBytes = 65536;
constexpr size_t kHtpUploadErrorBodyBytes = 500;

// One text field of a multipart upload (byte texts; the writer drops blanks at both ends of each).
struct HTP_FormField {
    std::string name;
    std::string value;
};
using HTP_FormFieldArray = std::vector<HTP_FormField>;

// Stores name and value, whole, into a field entry.
void INT_HTP_FillFormField(HTP_FormField& field, const std::string& name, const std::string& value);

// --- download: the 2xx body goes to outputPath, which is replaced only by a complete download (or, with append 1,
// by its old content followed by the complete new body); a failed or non-2xx download leaves it as it was.
// Returns the status (also a non-2xx one, which is recorded), 0 on failure.
int32_t HTP_RequestAndSaveToFile(const std::string& method,
                                 const std::string& url,
                                 const std::string& outputPath,
                                 const std::string& body,
                                 const HTP_HeaderArray* headers,
                                 int32_t flags,
                                 int32_t userAgentPreset,
                                 int32_t append);
int32_t HTP_DownloadFile(const std::string& url,
                         const std::string& outputPath,
                         const HTP_HeaderArray* headers,
                         int32_t flags,
                         int32_t userAgentPreset,
                         int32_t append);

// --- uploads
// Streams the file from disk (field name "file"); the status when it is 2xx, else 0.
int32_t HTP_UploadFile(const std::string& method,
                       const std::string& url,
                       const std::string& filePath,
                       const HTP_FormFieldArray& fields,
                       const HTP_HeaderArray* extraHeaders,
                       int32_t flags,
                       int32_t userAgentPreset,
                       std::string* responseBody);
// Sends the whole body built in memory; the status (also when not 2xx), 0 when none was obtained.
int32_t HTP_UploadMultipartForm(const std::string& method,
                                const std::string& url,
                                const std::string& filePath,
                                const std::string& fileFieldName,
                                const HTP_FormFieldArray& fields,
                                std::string& responseBody,
                                const HTP_HeaderArray* extraHeaders,
                                int32_t flags,
                                int32_t userAgentPreset);

// --- multipart body texts
bool HTP_BuildMultipartBody_Streamed(const std::string& boundary,
                                     const std::string& filePath,
                                     const HTP_FormFieldArray& fields,
                                     std::string& preamble,
                                     std::string& fileHeader,
                                     const std::string& fileFieldName,
                                     const std::string& contentType);
bool HTP_BuildMultipartBody_Full(const std::string& boundary,
                                 const std::string& filePath,
                                 const HTP_FormFieldArray& fields,
                                 std::string& body,
                                 const std::string& fileFieldName,
                                 const std::string& contentType);
// "----WebKitFormBoundary" followed by 16 random letters and digits.
std::string INT_GenerateBoundary();
// The content type of a file part chosen by the file's extension (the multipart writer's own small table).
std::string INT_HTP_UploadContentType(const std::string& filePath);
