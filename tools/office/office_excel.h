// Excel: the one Excel application instance the server drives, the workbook/sheet/range helpers, the twenty-one
// operations (workbooks and sheets; cells, ranges and formulas; formatting, search, sort, export, macros and
// row/column structure) with their tool handlers and outward entry points. Operations and handlers run on the
// Office work thread (office_core.h); the entry points move their call there themselves.
//
// Every operation returns 1 or 0 and writes a JSON object text into its last argument; on 0 the Office last
// error holds the message the handler reports.
#pragma once

#include <cstdint>
#include <string>

#include "tools/office/office_core.h"

// --- application and navigation
void INT_Excel_ReleaseApp();
int32_t INT_Excel_EnsureApp();
// The caller owns the returned reference and should let it go on the Office thread, where these
// objects are used.
OfficeRef INT_Excel_GetWorkbooks();
// Takes a number, while the operations below take a text workbookId; the two are not
// interchangeable.
OfficeRef INT_Excel_GetWorkbook(int32_t index);
// `workbook` is a plain pointer that carries no ownership, so the caller's OfficeRef must outlive
// the call. A temporary passed as INT_Excel_GetWorkbook(1).Get() does, since it lasts to the end
// of the full expression.
OfficeRef INT_Excel_GetWorksheet(IDispatch* workbook, const std::wstring& name);
// The same holds for `sheet`: keep its OfficeRef until the call returns.
OfficeRef INT_Excel_GetRange(IDispatch* sheet, const std::wstring& address);
std::wstring INT_Excel_JsonTextOrNull(const std::wstring& text);
// Takes no registry, unlike INT_DocReg_NewId: the document registry's owners are Word, PowerPoint
// and Publisher, not Excel.
std::wstring INT_Excel_NewWorkbookId();

// --- workbooks and sheets
int32_t INT_Excel_CreateWorkbook(std::wstring& out);
int32_t INT_Excel_OpenWorkbook(const std::wstring& path, std::wstring& out);
// `out` is written while the other texts are held by reference, so it should be a separate string
// and never the one passed as workbookId or path.
int32_t INT_Excel_SaveWorkbook(const std::wstring& workbookId, const std::wstring& path, std::wstring& out);
// saveChanges is an integer flag placed between the id and `out`, not a bool.
int32_t INT_Excel_CloseWorkbook(const std::wstring& workbookId, int32_t saveChanges, std::wstring& out);
int32_t INT_Excel_ListSheets(const std::wstring& workbookId, std::wstring& out);
int32_t INT_Excel_AddSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out);
int32_t INT_Excel_DeleteSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out);

// --- cells, ranges and formulas
int32_t INT_Excel_ReadCell(const std::wstring& workbookId,
                           const std::wstring& sheet,
                           const std::wstring& cell,
                           std::wstring& out);
// The value arrives as text with no type beside it, so a caller cannot state here whether "12" is
// meant as a number or as text.
int32_t INT_Excel_WriteCell(const std::wstring& workbookId,
                            const std::wstring& sheet,
                            const std::wstring& cell,
                            const std::wstring& value,
                            std::wstring& out);
int32_t INT_Excel_ReadRange(const std::wstring& workbookId,
                            const std::wstring& sheet,
                            const std::wstring& range,
                            std::wstring& out);
// Only a start cell is passed, with no end address; `data` is the one argument that can carry the
// extent of the block.
int32_t INT_Excel_WriteRange(const std::wstring& workbookId,
                             const std::wstring& sheet,
                             const std::wstring& startCell,
                             const std::wstring& data,
                             std::wstring& out);
// Has the same parameter types as INT_Excel_WriteCell, so calling one in place of the other
// compiles without complaint.
int32_t INT_Excel_WriteFormula(const std::wstring& workbookId,
                               const std::wstring& sheet,
                               const std::wstring& cell,
                               const std::wstring& formula,
                               std::wstring& out);
int32_t INT_Excel_ReadFormula(const std::wstring& workbookId,
                              const std::wstring& sheet,
                              const std::wstring& cell,
                              std::wstring& out);

// --- formatting, search, sort, export, macros and structure
int32_t INT_Excel_RunMacro(const std::wstring& workbookId,
                           const std::wstring& macro,
                           const std::wstring& arguments,
                           std::wstring& out);
int32_t INT_Excel_AutoFit(const std::wstring& workbookId,
                          const std::wstring& sheet,
                          const std::wstring& range,
                          std::wstring& out);
// Four texts follow the workbook id's type and three integers follow them, so swapped arguments
// still compile. The integers run size, bold, colour: 12, 1, 255 passes size 12, bold 1 and colour
// 255.
int32_t INT_Excel_SetCellFormat(const std::wstring& workbookId,
                                const std::wstring& sheet,
                                const std::wstring& cell,
                                const std::wstring& numberFormat,
                                const std::wstring& fontName,
                                int32_t fontSize,
                                int32_t bold,
                                int32_t backgroundColor,
                                std::wstring& out);
// The three integers run searchOrder, matchCase, wholeCell; 1, 0, 1 passes order 1, matchCase 0
// and wholeCell 1. The compiler cannot catch a mix-up.
int32_t INT_Excel_Find(const std::wstring& workbookId,
                       const std::wstring& sheet,
                       const std::wstring& text,
                       int32_t searchOrder,
                       int32_t matchCase,
                       int32_t wholeCell,
                       std::wstring& out);
// `order` comes before `header`, both integers. The key column is a text of its own beside the
// range.
int32_t INT_Excel_Sort(const std::wstring& workbookId,
                       const std::wstring& sheet,
                       const std::wstring& range,
                       const std::wstring& keyColumn,
                       int32_t order,
                       int32_t header,
                       std::wstring& out);
// Here the second text is the output path and the sheet comes third, unlike the cell and range
// operations, where the sheet follows the workbook id.
int32_t INT_Excel_ExportPDF(const std::wstring& workbookId,
                            const std::wstring& outputPath,
                            const std::wstring& sheet,
                            std::wstring& out);
// One operation serves both rows and columns, told apart by `type`; `position` comes first and
// both are texts.
int32_t INT_Excel_InsertRowColumn(const std::wstring& workbookId,
                                  const std::wstring& sheet,
                                  const std::wstring& position,
                                  const std::wstring& type,
                                  std::wstring& out);
// Mirrors the insert operation argument for argument, so the two signatures should change
// together.
int32_t INT_Excel_DeleteRowColumn(const std::wstring& workbookId,
                                  const std::wstring& sheet,
                                  const std::wstring& position,
                                  const std::wstring& type,
                                  std::wstring& out);

// --- tool handlers (request document in, ClientResponse out)
int32_t FM_Office_Excel_CreateWorkbook(int32_t request);
// Handlers share the one-request signature that the dispatcher calls through a tool row. It does
// so on the Office thread, after the check that Excel is detected, and returns the handler's
// result unchanged.
int32_t FM_Office_Excel_OpenWorkbook(int32_t request);
int32_t FM_Office_Excel_SaveWorkbook(int32_t request);
int32_t FM_Office_Excel_CloseWorkbook(int32_t request);
int32_t FM_Office_Excel_ListSheets(int32_t request);
int32_t FM_Office_Excel_AddSheet(int32_t request);
int32_t FM_Office_Excel_DeleteSheet(int32_t request);
int32_t FM_Office_Excel_ReadCell(int32_t request);
int32_t FM_Office_Excel_WriteCell(int32_t request);
int32_t FM_Office_Excel_ReadRange(int32_t request);
int32_t FM_Office_Excel_WriteRange(int32_t request);
int32_t FM_Office_Excel_WriteFormula(int32_t request);
int32_t FM_Office_Excel_ReadFormula(int32_t request);
int32_t FM_Office_Excel_RunMacro(int32_t request);
int32_t FM_Office_Excel_AutoFit(int32_t request);
int32_t FM_Office_Excel_SetCellFormat(int32_t request);
int32_t FM_Office_Excel_Find(int32_t request);
int32_t FM_Office_Excel_Sort(int32_t request);
int32_t FM_Office_Excel_ExportPDF(int32_t request);
// The tool name is shorter than its operation's: this is the insert side of the row and column
// pair.
int32_t FM_Office_Excel_Insert(int32_t request);
int32_t FM_Office_Excel_Delete(int32_t request);

// --- outward entry points: the operation on the Office thread, its flag and JSON text unchanged
int32_t Excel_CreateWorkbook(std::wstring& out);
// These entry points repeat the parameter order of their INT_ operations, so a change to one
// signature has to be made in both places.
int32_t Excel_OpenWorkbook(const std::wstring& path, std::wstring& out);
// Each entry point is a separate turn on the Office thread. Between a write and a following save,
// a call from another connection can run, so steps that must stay together belong in one piece of
// work given to INT_Office_RunOnThread.
int32_t Excel_SaveWorkbook(const std::wstring& workbookId, const std::wstring& path, std::wstring& out);
int32_t Excel_CloseWorkbook(const std::wstring& workbookId, int32_t saveChanges, std::wstring& out);
int32_t Excel_ListSheets(const std::wstring& workbookId, std::wstring& out);
int32_t Excel_AddSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out);
int32_t Excel_DeleteSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out);
int32_t Excel_ReadCell(const std::wstring& workbookId,
                       const std::wstring& sheet,
                       const std::wstring& cell,
                       std::wstring& out);
// The calling thread is held until the Office thread has served this and any calls ahead of it.
// Called from the Office thread itself, it runs at once and does not wait on itself.
int32_t Excel_WriteCell(const std::wstring& workbookId,
                        const std::wstring& sheet,
                        const std::wstring& cell,
                        const std::wstring& value,
                        std::wstring& out);
int32_t Excel_ReadRange(const std::wstring& workbookId,
                        const std::wstring& sheet,
                        const std::wstring& range,
                        std::wstring& out);
int32_t Excel_WriteRange(const std::wstring& workbookId,
                         const std::wstring& sheet,
                         const std::wstring& startCell,
                         const std::wstring& data,
                         std::wstring& out);
int32_t Excel_WriteFormula(const std::wstring& workbookId,
                           const std::wstring& sheet,
                           const std::wstring& cell,
                           const std::wstring& formula,
                           std::wstring& out);
int32_t Excel_ReadFormula(const std::wstring& workbookId,
                          const std::wstring& sheet,
                          const std::wstring& cell,
                          std::wstring& out);
// Takes no sheet argument: the macro name follows the workbook id directly, and all macro
// arguments travel in a single text.
int32_t Excel_RunMacro(const std::wstring& workbookId,
                       const std::wstring& macro,
                       const std::wstring& arguments,
                       std::wstring& out);
int32_t Excel_AutoFit(const std::wstring& workbookId,
                      const std::wstring& sheet,
                      const std::wstring& range,
                      std::wstring& out);
// The integers keep the order size, bold, colour, as in the operation.
int32_t Excel_SetCellFormat(const std::wstring& workbookId,
                            const std::wstring& sheet,
                            const std::wstring& cell,
                            const std::wstring& numberFormat,
                            const std::wstring& fontName,
                            int32_t fontSize,
                            int32_t bold,
                            int32_t backgroundColor,
                            std::wstring& out);
int32_t Excel_Find(const std::wstring& workbookId,
                   const std::wstring& sheet,
                   const std::wstring& text,
                   int32_t searchOrder,
                   int32_t matchCase,
                   int32_t wholeCell,
                   std::wstring& out);
int32_t Excel_Sort(const std::wstring& workbookId,
                   const std::wstring& sheet,
                   const std::wstring& range,
                   const std::wstring& keyColumn,
                   int32_t order,
                   int32_t header,
                   std::wstring& out);
// The output path precedes the sheet here too.
int32_t Excel_ExportPDF(const std::wstring& workbookId,
                        const std::wstring& outputPath,
                        const std::wstring& sheet,
                        std::wstring& out);
int32_t Excel_InsertRowColumn(const std::wstring& workbookId,
                              const std::wstring& sheet,
                              const std::wstring& position,
                              const std::wstring& type,
                              std::wstring& out);
// Same parameter types as the insert entry point, so only the function name separates inserting
// from deleting.
int32_t Excel_DeleteRowColumn(const std::wstring& workbookId,
                              const std::wstring& sheet,
                              const std::wstring& position,
                              const std::wstring& type,
                              std::wstring& out);
