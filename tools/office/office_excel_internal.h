// Shared steps of the Excel files (folder-internal): JSON texts of the Excel answers, the workbook a call means,
// and the common frame (application, workbook, worksheet, range) of the cell and format operations.
#pragma once

#include <string>

#include "tools/office/office_core.h"

// A JSON string of the text, escaped by the JSON library (non-ASCII as \u escapes).
std::wstring INT_Excel_Quote(const std::wstring& text);
// { "error": "<message>" }
std::wstring INT_Excel_ErrorJson(const std::wstring& message);

// The workbook the client means: the recorded workbook of an id that CreateWorkbook or OpenWorkbook handed out,
// or for an empty id the first open workbook. Empty, with the last error and `out` set, when there is none.
OfficeRef INT_Excel_WorkbookFor(const std::wstring& workbookId, std::wstring& out);

// The common start of every operation: EnsureApp, or { "error": "Excel not available" } and false.
bool INT_Excel_Start(std::wstring& out);

// Workbook, then the named worksheet (the workbook released). Empty with the last error and `out` set on failure;
// `sheetMember` adds "sheet" to the not-found JSON.
OfficeRef INT_Excel_SheetFor(const std::wstring& workbookId,
                             const std::wstring& sheet,
                             bool sheetMember,
                             std::wstring& out);
// The range of the address on the sheet, or empty with "Failed to get range: <address>" set.
OfficeRef INT_Excel_RangeFor(IDispatch* sheet, const std::wstring& address, std::wstring& out);

// The held application object (not a new reference), nullptr before EnsureApp succeeded.
IDispatch* INT_Excel_Application();

// The trimmed text, or the fallback when that is empty.
std::wstring INT_Excel_TrimOr(const std::wstring& text, const std::wstring& fallback);

// True when `op` holds a failed automation call (Excel refused the save, write, sort ...): the last error is set to
// `step` followed by ": " and the failure's description, and `out` to { "error": "<step>" }. False, with nothing
// touched, while `op` is clear.
bool INT_Excel_Refused(const OfficeOp& op, const std::wstring& step, std::wstring& out);
