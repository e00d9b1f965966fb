// Word documents: the Word application object, its open-document registry (ids "WORD_..."), the seven operations
// and their tool handlers. Everything here runs on the Office work thread (office_core.h); the outward wrappers
// at the end move their call there themselves.
#pragma once

#include <cstdint>
#include <string>

// --- operations: 1 on success, 0 on failure with the Office last error set; `out` receives the JSON text
int32_t INT_Word_EnsureApp();
void INT_Word_Shutdown();
int32_t INT_Word_CreateDocument(std::wstring& out);
int32_t INT_Word_OpenDocument(const std::wstring& path, std::wstring& out);
int32_t INT_Word_SaveDocument(const std::wstring& id, const std::wstring& path, std::wstring& out);
int32_t INT_Word_AddText(const std::wstring& id,
                         const std::wstring& text,
                         const std::wstring& position,
                         std::wstring& out);
int32_t INT_Word_ReplaceText(const std::wstring& id,
                             const std::wstring& find,
                             const std::wstring& replacement,
                             int32_t replaceAll,
                             std::wstring& out);
int32_t INT_Word_ExportPDF(const std::wstring& id, const std::wstring& path, std::wstring& out);
int32_t INT_Word_CloseDocument(const std::wstring& id, int32_t saveChanges, std::wstring& out);

// --- tool handlers (request document in, ClientResponse out)
int32_t FM_Office_Word_CreateDocument(int32_t request);
int32_t FM_Office_Word_OpenDocument(int32_t request);
int32_t FM_Office_Word_SaveDocument(int32_t request);
int32_t FM_Office_Word_AddText(int32_t request);
int32_t FM_Office_Word_ReplaceText(int32_t request);
int32_t FM_Office_Word_ExportPDF(int32_t request);
int32_t FM_Office_Word_CloseDocument(int32_t request);

// --- outward wrappers
int32_t Word_CreateDocument(std::wstring& out);
int32_t Word_OpenDocument(const std::wstring& path, std::wstring& out);
int32_t Word_SaveDocument(const std::wstring& id, const std::wstring& path, std::wstring& out);
int32_t Word_AddText(const std::wstring& id, const std::wstring& text, const std::wstring& position, std::wstring& out);
int32_t Word_ReplaceText(const std::wstring& id,
                         const std::wstring& find,
                         const std::wstring& replacement,
                         int32_t replaceAll,
                         std::wstring& out);
int32_t Word_ExportPDF(const std::wstring& id, const std::wstring& path, std::wstring& out);
int32_t Word_CloseDocument(const std::wstring& id, int32_t saveChanges, std::wstring& out);
