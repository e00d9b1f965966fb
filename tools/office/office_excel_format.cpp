// Excel formatting, search, sort, PDF export, macros and row/column structure. No state of its own: everything
// goes through the Excel application holder (office_excel_app.cpp) on the Office work thread.
#include "tools/office/office_excel.h"
#include "tools/office/office_excel_internal.h"

#include "core/plain_text.h"

namespace {

// Published constants of Excel's object model.
constexpr int32_t kXlWhole = 1;
constexpr int32_t kXlPart = 2;
constexpr int32_t kXlByRows = 1;
constexpr int32_t kXlByColumns = 2;
constexpr int32_t kXlNext = 1;
constexpr int32_t kXlYes = 1;
constexpr int32_t kXlNo = 2;
constexpr int32_t kXlTypePDF = 0;
constexpr int32_t kXlQualityStandard = 0;
const wchar_t* const kXlValues = L"-4163";  // passed as text, as Excel accepts it

// Application, sheet (default "Sheet1") and the range of the address (already defaulted by the caller).
OfficeRef FrameRange(const std::wstring& workbookId,
                     const std::wstring& sheet,
                     const std::wstring& address,
                     OfficeRef* worksheetOut,
                     std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return OfficeRef();
    }
    OfficeRef worksheet = INT_Excel_SheetFor(workbookId, sheet, false, out);
    if (!worksheet) {
        return OfficeRef();
    }
    OfficeRef range = INT_Excel_RangeFor(worksheet.Get(), address, out);
    if (worksheetOut != nullptr) {
        *worksheetOut = std::move(worksheet);
    }
    return range;
}

// Insert or delete whole rows or columns through the range of the position. `verb` is "INSERT" or "DELETE".
int32_t ChangeStructure(const std::wstring& workbookId,
                        const std::wstring& sheetArg,
                        const std::wstring& positionArg,
                        const std::wstring& typeArg,
                        const wchar_t* verb,
                        const wchar_t* status,
                        const std::wstring& failure,
                        std::wstring& out) {
    const std::wstring sheet = INT_Excel_TrimOr(sheetArg, L"Sheet1");
    const std::wstring position = INT_Excel_TrimOr(positionArg, L"A1");
    OfficeRef range = FrameRange(workbookId, sheet, position, nullptr, out);
    if (!range) {
        return 0;
    }
    std::wstring type = plain::Lower(plain::Trim(typeArg));
    if (type != L"row" && type != L"column") {
        type = L"row";
    }
    OfficeOp op;
    OfficeRef whole = INT_Office_GetObject(op, range.Get(), type == L"row" ? L"ENTIREROW" : L"ENTIRECOLUMN");
    if (whole) {
        INT_Office_Call(op, whole.Get(), verb);
    }
    if (INT_Excel_Refused(op, failure + type, out)) {
        return 0;
    }
    out = L"{ \"status\": \"" + std::wstring(status) + L"\", \"type\": " + INT_Excel_Quote(type) + L", \"position\": " +
          INT_Excel_Quote(position) + L" }";
    return 1;
}

}  // namespace

int32_t INT_Excel_RunMacro(const std::wstring&,
                           const std::wstring& macroArg,
                           const std::wstring& argumentsArg,
                           std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    const std::wstring macro = plain::Trim(macroArg);
    if (macro.empty()) {
        INT_Office_SetLastError(L"Macro name is required");
        out = INT_Excel_ErrorJson(L"Missing macro_name");
        return 0;
    }
    const std::wstring arguments = plain::Trim(argumentsArg);
    OfficeOp op;
    std::vector<OfficeArg> args = {OfficeArg::Text(macro)};
    if (!arguments.empty()) {
        args.push_back(OfficeArg::Text(arguments));  // one text, not split at its commas
    }
    INT_Office_Call(op, INT_Excel_Application(), L"RUN", args);
    if (op.failed) {
        INT_Office_SetLastError(L"Failed to run macro: " + macro);
        out = L"{ \"error\": \"Failed to run macro\", \"macro\": " + INT_Excel_Quote(macro) + L" }";
        return 0;
    }
    out = L"{ \"status\": \"executed\", \"macro\": " + INT_Excel_Quote(macro) + L", \"result\": \"Macro executed\" }";
    return 1;
}

int32_t INT_Excel_AutoFit(const std::wstring& workbookId,
                          const std::wstring& sheetArg,
                          const std::wstring& rangeArg,
                          std::wstring& out) {
    const std::wstring sheet = INT_Excel_TrimOr(sheetArg, L"Sheet1");
    const std::wstring address = INT_Excel_TrimOr(rangeArg, L"A:Z");
    OfficeRef range = FrameRange(workbookId, sheet, address, nullptr, out);
    if (!range) {
        return 0;
    }
    OfficeOp op;
    OfficeRef columns = INT_Office_GetObject(op, range.Get(), L"ENTIRECOLUMN");
    if (columns) {
        INT_Office_Call(op, columns.Get(), L"AUTOFIT");
    }
    if (INT_Excel_Refused(op, L"Failed to autofit " + address, out)) {
        return 0;
    }
    out = L"{ \"status\": \"autofit\", \"range\": " + INT_Excel_Quote(address) + L" }";
    return 1;
}

int32_t INT_Excel_SetCellFormat(const std::wstring& workbookId,
                                const std::wstring& sheetArg,
                                const std::wstring& cellArg,
                                const std::wstring& numberFormatArg,
                                const std::wstring& fontNameArg,
                                int32_t fontSize,
                                int32_t bold,
                                int32_t backgroundColor,
                                std::wstring& out) {
    const std::wstring sheet = INT_Excel_TrimOr(sheetArg, L"Sheet1");
    const std::wstring cell = INT_Excel_TrimOr(cellArg, L"A1");
    OfficeRef range = FrameRange(workbookId, sheet, cell, nullptr, out);
    if (!range) {
        return 0;
    }
    const std::wstring numberFormat = plain::Trim(numberFormatArg);
    const std::wstring fontName = plain::Trim(fontNameArg);
    OfficeOp op;
    if (!numberFormat.empty()) {
        INT_Office_Put(op, range.Get(), L"NUMBERFORMAT", OfficeArg::Text(numberFormat));
    }
    if (!fontName.empty() || fontSize > 0 || bold >= 0) {
        OfficeRef font = INT_Office_GetObject(op, range.Get(), L"FONT");
        if (font) {
            if (!fontName.empty()) {
                INT_Office_Put(op, font.Get(), L"NAME", OfficeArg::Text(fontName));
            }
            if (fontSize > 0) {
                INT_Office_Put(op, font.Get(), L"SIZE", OfficeArg::Int(fontSize));
            }
            if (bold >= 0) {
                INT_Office_Put(op, font.Get(), L"BOLD", OfficeArg::Int(bold != 0 ? -1 : 0));
            }
        }
    }
    if (backgroundColor >= 0) {
        OfficeRef interior = INT_Office_GetObject(op, range.Get(), L"INTERIOR");
        if (interior) {
            INT_Office_Put(op, interior.Get(), L"COLOR", OfficeArg::Int(backgroundColor));
        }
    }
    if (INT_Excel_Refused(op, L"Failed to format " + cell, out)) {
        return 0;
    }
    out = L"{ \"status\": \"formatted\", \"cell\": " + INT_Excel_Quote(cell) + L", \"number_format\": " +
          INT_Excel_Quote(numberFormat) + L" }";
    return 1;
}

int32_t INT_Excel_Find(const std::wstring& workbookId,
                       const std::wstring& sheetArg,
                       const std::wstring& textArg,
                       int32_t searchOrder,
                       int32_t matchCase,
                       int32_t wholeCell,
                       std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    const std::wstring sheet = INT_Excel_TrimOr(sheetArg, L"Sheet1");
    const std::wstring text = plain::Trim(textArg);
    if (text.empty()) {
        INT_Office_SetLastError(L"Missing search text");
        out = INT_Excel_ErrorJson(L"Missing search text");
        return 0;
    }
    OfficeRef worksheet = INT_Excel_SheetFor(workbookId, sheet, false, out);
    if (!worksheet) {
        return 0;
    }
    OfficeOp op;
    OfficeRef cells = INT_Office_GetObject(op, worksheet.Get(), L"CELLS");
    if (!cells) {
        INT_Office_SetLastError(L"Failed to get Cells");
        out = INT_Excel_ErrorJson(L"Failed to get Cells");
        return 0;
    }
    // What, After, LookIn, LookAt, SearchOrder, SearchDirection, MatchCase, MatchByte, SearchFormat.
    OfficeRef found =
        INT_Office_CallObject(op, cells.Get(), L"FIND",
                              {OfficeArg::Text(text), OfficeArg::Object(nullptr), OfficeArg::Text(kXlValues),
                               OfficeArg::Int(wholeCell != 0 ? kXlWhole : kXlPart),
                               OfficeArg::Int(searchOrder == 2 ? kXlByColumns : kXlByRows), OfficeArg::Int(kXlNext),
                               OfficeArg::Int(matchCase), OfficeArg::Int(0), OfficeArg::Int(0)});
    if (!found) {
        out = L"{ \"found\": false, \"search_text\": " + INT_Excel_Quote(text) + L" }";
        return 1;
    }
    const std::wstring address = INT_Office_GetText(op, found.Get(), L"ADDRESS");
    const std::wstring value = INT_Office_GetText(op, found.Get(), L"VALUE");
    out =
        L"{ \"found\": true, \"cell\": " + INT_Excel_Quote(address) + L", \"value\": " + INT_Excel_Quote(value) + L" }";
    return 1;
}

int32_t INT_Excel_Sort(const std::wstring& workbookId,
                       const std::wstring& sheetArg,
                       const std::wstring& rangeArg,
                       const std::wstring& keyArg,
                       int32_t order,
                       int32_t header,
                       std::wstring& out) {
    const std::wstring sheet = INT_Excel_TrimOr(sheetArg, L"Sheet1");
    const std::wstring address = INT_Excel_TrimOr(rangeArg, L"A1");
    OfficeRef worksheet;
    OfficeRef range = FrameRange(workbookId, sheet, address, &worksheet, out);
    if (!range) {
        return 0;
    }
    const std::wstring key = INT_Excel_TrimOr(keyArg, L"A");
    const std::wstring keyCell = key + L"1";  // row 1 of the sheet names the key column
    OfficeRef keyRange = INT_Excel_GetRange(worksheet.Get(), keyCell);
    worksheet.Reset();
    if (!keyRange) {
        INT_Office_SetLastError(L"Failed to get key range: " + keyCell);
        out = INT_Excel_ErrorJson(L"Failed to get key range");
        return 0;
    }
    // Key1, Order1, Key2, Type, Order2, Key3, Order3, Header.
    OfficeOp op;
    INT_Office_Call(op, range.Get(), L"SORT",
                    {OfficeArg::Object(keyRange.Get()), OfficeArg::Int(order), OfficeArg::Omitted(),
                     OfficeArg::Omitted(), OfficeArg::Omitted(), OfficeArg::Omitted(), OfficeArg::Omitted(),
                     OfficeArg::Int(header != 0 ? kXlYes : kXlNo)});
    if (INT_Excel_Refused(op, L"Failed to sort " + address, out)) {
        return 0;
    }
    out = L"{ \"status\": \"sorted\", \"range\": " + INT_Excel_Quote(address) + L", \"key\": " + INT_Excel_Quote(key) +
          L", \"order\": \"" + (order == 1 ? L"ascending" : L"descending") + L"\" }";
    return 1;
}

int32_t INT_Excel_ExportPDF(const std::wstring& workbookId,
                            const std::wstring& outputPath,
                            const std::wstring& sheetArg,
                            std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    const std::wstring path = INT_Excel_TrimOr(outputPath, L"workbook.pdf");
    const std::wstring sheet = plain::Trim(sheetArg);
    OfficeRef workbook = INT_Excel_WorkbookFor(workbookId, out);
    if (!workbook) {
        return 0;
    }
    OfficeOp op;
    if (!sheet.empty()) {
        OfficeRef worksheet = INT_Office_CallObject(op, workbook.Get(), L"WORKSHEETS", {OfficeArg::Text(sheet)});
        if (worksheet) {
            INT_Office_Call(op, worksheet.Get(), L"SELECT");
        }
    }
    // A sheet that could not be selected fails the export before anything is written, rather than exporting the
    // whole workbook and then reporting a failure.
    if (!op.failed) {
        // Type, Filename, Quality, IncludeDocProperties, IgnorePrintAreas.
        INT_Office_Call(op, workbook.Get(), L"EXPORTASFIXEDFORMAT",
                        {OfficeArg::Int(kXlTypePDF), OfficeArg::Text(path), OfficeArg::Int(kXlQualityStandard),
                         OfficeArg::Text(L"True"), OfficeArg::Text(L"False")});
    }
    if (op.failed) {
        INT_Office_SetLastError(L"Failed to export PDF");
        out = INT_Excel_ErrorJson(L"Failed to export PDF");
        return 0;
    }
    out = L"{ \"status\": \"exported\", \"file\": " + INT_Excel_Quote(path) + L" }";
    return 1;
}

int32_t INT_Excel_InsertRowColumn(const std::wstring& workbookId,
                                  const std::wstring& sheet,
                                  const std::wstring& position,
                                  const std::wstring& type,
                                  std::wstring& out) {
    return ChangeStructure(workbookId, sheet, position, type, L"INSERT", L"inserted", L"Failed to insert ", out);
}

int32_t INT_Excel_DeleteRowColumn(const std::wstring& workbookId,
                                  const std::wstring& sheet,
                                  const std::wstring& position,
                                  const std::wstring& type,
                                  std::wstring& out) {
    return ChangeStructure(workbookId, sheet, position, type, L"DELETE", L"deleted", L"Failed to delete ", out);
}

// --- tool handlers

int32_t FM_Office_Excel_RunMacro(int32_t request) {
    const wchar_t* tool = L"Office::Excel_RunMacro";
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring macro = INT_Office_GetArgText(request, L"macro_name", L"");
    if (macro.empty()) {
        return INT_Office_MissingParam(tool, L"macro_name");
    }
    const std::wstring arguments = INT_Office_GetArgText(request, L"arguments", L"");
    std::wstring out;
    const int32_t ok = INT_Excel_RunMacro(id, macro, arguments, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Excel_AutoFit(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring range = INT_Office_GetArgText(request, L"range", L"A:Z");
    std::wstring out;
    const int32_t ok = INT_Excel_AutoFit(id, sheet, range, out);
    return INT_Office_Answer(L"Office::Excel_AutoFit", ok, out);
}

int32_t FM_Office_Excel_SetCellFormat(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring cell = INT_Office_GetArgText(request, L"cell", L"A1");
    const std::wstring numberFormat = INT_Office_GetArgText(request, L"number_format", L"");
    const std::wstring fontName = INT_Office_GetArgText(request, L"font_name", L"");
    const int32_t fontSize = INT_Office_GetArgInt(request, L"font_size", 0);
    const int32_t bold = INT_Office_GetArgInt(request, L"bold", 0);
    const int32_t color = INT_Office_GetArgInt(request, L"background_color", -1);
    std::wstring out;
    const int32_t ok = INT_Excel_SetCellFormat(id, sheet, cell, numberFormat, fontName, fontSize, bold, color, out);
    return INT_Office_Answer(L"Office::Excel_SetCellFormat", ok, out);
}

int32_t FM_Office_Excel_Find(int32_t request) {
    const wchar_t* tool = L"Office::Excel_Find";
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring text = INT_Office_GetArgText(request, L"search_text", L"");
    if (text.empty()) {
        return INT_Office_MissingParam(tool, L"search_text");
    }
    const int32_t matchCase = INT_Office_GetArgInt(request, L"match_case", 0);
    std::wstring out;
    const int32_t ok = INT_Excel_Find(id, sheet, text, kXlByRows, matchCase, 0, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Excel_Sort(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring range = INT_Office_GetArgText(request, L"range", L"A1");
    const std::wstring key = INT_Office_GetArgText(request, L"sort_key", L"A");
    const int32_t order = INT_Office_GetArgInt(request, L"sort_order", 1);
    const int32_t header = INT_Office_GetArgInt(request, L"has_header", 0);
    std::wstring out;
    const int32_t ok = INT_Excel_Sort(id, sheet, range, key, order, header, out);
    return INT_Office_Answer(L"Office::Excel_Sort", ok, out);
}

int32_t FM_Office_Excel_ExportPDF(int32_t request) {
    const wchar_t* tool = L"Office::Excel_ExportPDF";
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring path = INT_Office_GetArgText(request, L"output_path", L"");
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"output_path");
    }
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"");
    std::wstring out;
    const int32_t ok = INT_Excel_ExportPDF(id, path, sheet, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Excel_Insert(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring position = INT_Office_GetArgText(request, L"position", L"A1");
    const std::wstring type = INT_Office_GetArgText(request, L"insert_type", L"row");
    std::wstring out;
    const int32_t ok = INT_Excel_InsertRowColumn(id, sheet, position, type, out);
    return INT_Office_Answer(L"Office::Excel_Insert", ok, out);
}

int32_t FM_Office_Excel_Delete(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring position = INT_Office_GetArgText(request, L"position", L"A1");
    const std::wstring type = INT_Office_GetArgText(request, L"delete_type", L"row");
    std::wstring out;
    const int32_t ok = INT_Excel_DeleteRowColumn(id, sheet, position, type, out);
    return INT_Office_Answer(L"Office::Excel_Delete", ok, out);
}

// --- outward entry points

int32_t Excel_RunMacro(const std::wstring& workbookId,
                       const std::wstring& macro,
                       const std::wstring& arguments,
                       std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_RunMacro(workbookId, macro, arguments, out); });
}

int32_t Excel_AutoFit(const std::wstring& workbookId,
                      const std::wstring& sheet,
                      const std::wstring& range,
                      std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_AutoFit(workbookId, sheet, range, out); });
}

int32_t Excel_SetCellFormat(const std::wstring& workbookId,
                            const std::wstring& sheet,
                            const std::wstring& cell,
                            const std::wstring& numberFormat,
                            const std::wstring& fontName,
                            int32_t fontSize,
                            int32_t bold,
                            int32_t backgroundColor,
                            std::wstring& out) {
    return INT_Office_Sync([&] {
        return INT_Excel_SetCellFormat(workbookId, sheet, cell, numberFormat, fontName, fontSize, bold, backgroundColor,
                                       out);
    });
}

int32_t Excel_Find(const std::wstring& workbookId,
                   const std::wstring& sheet,
                   const std::wstring& text,
                   int32_t searchOrder,
                   int32_t matchCase,
                   int32_t wholeCell,
                   std::wstring& out) {
    return INT_Office_Sync(
        [&] { return INT_Excel_Find(workbookId, sheet, text, searchOrder, matchCase, wholeCell, out); });
}

int32_t Excel_Sort(const std::wstring& workbookId,
                   const std::wstring& sheet,
                   const std::wstring& range,
                   const std::wstring& keyColumn,
                   int32_t order,
                   int32_t header,
                   std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_Sort(workbookId, sheet, range, keyColumn, order, header, out); });
}

int32_t Excel_ExportPDF(const std::wstring& workbookId,
                        const std::wstring& outputPath,
                        const std::wstring& sheet,
                        std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_ExportPDF(workbookId, outputPath, sheet, out); });
}

int32_t Excel_InsertRowColumn(const std::wstring& workbookId,
                              const std::wstring& sheet,
                              const std::wstring& position,
                              const std::wstring& type,
                              std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_InsertRowColumn(workbookId, sheet, position, type, out); });
}

int32_t Excel_DeleteRowColumn(const std::wstring& workbookId,
                              const std::wstring& sheet,
                              const std::wstring& position,
                              const std::wstring& type,
                              std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_DeleteRowColumn(workbookId, sheet, position, type, out); });
}
