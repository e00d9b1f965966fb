// Receiving one multipart/form-data upload over a connected socket of the socket library: file parts are saved into a
// folder under safe names, text fields are collected. Nothing is sent back; answering is the caller's task.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/http_transfer.h"

constexpr int64_t kNwUploadReceiveBytes = 1048576;       // asked for per receive
constexpr int64_t kNwMaxUploadPendingBytes = 268435456;  // a part (with what follows it) may hold at most this much
constexpr int32_t kNwMaxUploadHeaderLines = 100;

// 1 when at least one part was stored, 0 when none was, -1 when the library cannot be started.
int32_t NW_ReceiveHttpUpload(SOCKET s,
                             const std::wstring& saveDir,
                             std::vector<std::wstring>& savedFiles,
                             HTP_FormFieldArray& fields,
                             int32_t timeoutSec);
bool NW_Internal_ReadUploadHeaders(SOCKET s, int32_t timeoutSec, int64_t& contentLength, std::string& marker);
bool NW_Internal_ProcessUploadPart(const std::string& part,
                                   const std::wstring& saveDir,
                                   std::vector<std::wstring>& savedFiles,
                                   HTP_FormFieldArray& fields);
bool NW_Internal_ParsePartHeaders(const std::string& block, std::string& fieldName, std::wstring& fileName);
std::wstring NW_Internal_SafeUploadFileName(const std::wstring& fileName);
bool NW_Internal_SaveUploadedFile(const std::wstring& saveDir,
                                  const std::wstring& fileName,
                                  const std::string& content,
                                  std::vector<std::wstring>& savedFiles);
bool NW_Internal_AddUploadField(const std::string& name, const std::string& value, HTP_FormFieldArray& fields);
