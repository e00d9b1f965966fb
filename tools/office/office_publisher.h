// Publisher publications: the Publisher application object, its open-publication registry (ids "PUB_...", up to
// 100), the nine operations and their tool handlers. Everything here runs on the Office work thread
// (office_core.h); the outward wrappers at the end move their call there themselves.
//
// Every operation returns 1 or 0 and writes a JSON object text into its last argument; on 0 the Office last error
// holds the message the handler reports. Unlike the other applications, a Publisher operation ends at the first
// automation call that fails, with its own error text followed by the failure's description.
#pragma once

#include <cstdint>
#include <string>

#include "tools/office/office_core.h"

// --- application
int32_t INT_Publisher_EnsureApp();
// Publisher's active document: 1 with it in `document`, 0 when Publisher is not started or has none.
int32_t INT_Publisher_GetActiveDocument(OfficeRef& document);
// Lets go of the application object and every registered publication without closing or quitting anything.
void INT_Publisher_ReleaseApp();

// --- operations
int32_t INT_Publisher_CreatePublication(std::wstring& out);
int32_t INT_Publisher_OpenPublication(const std::wstring& path, std::wstring& out);
int32_t INT_Publisher_AddPage(const std::wstring& id, int32_t pageType, std::wstring& out);
int32_t INT_Publisher_AddTextFrame(const std::wstring& id,
                                   int32_t page,
                                   const std::wstring& text,
                                   int32_t left,
                                   int32_t top,
                                   int32_t width,
                                   int32_t height,
                                   std::wstring& out);
int32_t INT_Publisher_AddShape(const std::wstring& id,
                               int32_t page,
                               const std::wstring& shapeType,
                               int32_t left,
                               int32_t top,
                               int32_t width,
                               int32_t height,
                               std::wstring& out);
int32_t INT_Publisher_InsertImage(const std::wstring& id,
                                  int32_t page,
                                  const std::wstring& imagePath,
                                  int32_t left,
                                  int32_t top,
                                  std::wstring& out);
int32_t INT_Publisher_ExportPDF(const std::wstring& id, const std::wstring& path, int32_t quality, std::wstring& out);
int32_t INT_Publisher_SavePublication(const std::wstring& id, const std::wstring& path, std::wstring& out);
int32_t INT_Publisher_ClosePublication(const std::wstring& id, int32_t saveChanges, std::wstring& out);

// --- tool handlers (request document in, ClientResponse out)
int32_t FM_Office_Publisher_CreatePublication(int32_t request);
int32_t FM_Office_Publisher_OpenPublication(int32_t request);
int32_t FM_Office_Publisher_AddPage(int32_t request);
int32_t FM_Office_Publisher_AddTextFrame(int32_t request);
int32_t FM_Office_Publisher_AddShape(int32_t request);
int32_t FM_Office_Publisher_InsertImage(int32_t request);
int32_t FM_Office_Publisher_ExportPDF(int32_t request);
int32_t FM_Office_Publisher_SavePublication(int32_t request);
int32_t FM_Office_Publisher_ClosePublication(int32_t request);

// --- outward wrappers
int32_t Publisher_CreatePublication(std::wstring& out);
int32_t Publisher_OpenPublication(const std::wstring& path, std::wstring& out);
int32_t Publisher_AddPage(const std::wstring& id, int32_t pageType, std::wstring& out);
int32_t Publisher_AddTextFrame(const std::wstring& id,
                               int32_t page,
                               const std::wstring& text,
                               int32_t left,
                               int32_t top,
                               int32_t width,
                               int32_t height,
                               std::wstring& out);
int32_t Publisher_AddShape(const std::wstring& id,
                           int32_t page,
                           const std::wstring& shapeType,
                           int32_t left,
                           int32_t top,
                           int32_t width,
                           int32_t height,
                           std::wstring& out);
int32_t Publisher_InsertImage(const std::wstring& id,
                              int32_t page,
                              const std::wstring& imagePath,
                              int32_t left,
                              int32_t top,
                              std::wstring& out);
int32_t Publisher_ExportPDF(const std::wstring& id, const std::wstring& path, int32_t quality, std::wstring& out);
int32_t Publisher_SavePublication(const std::wstring& id, const std::wstring& path, std::wstring& out);
int32_t Publisher_ClosePublication(const std::wstring& id, int32_t saveChanges, std::wstring& out);
