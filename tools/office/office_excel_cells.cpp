// Excel cells, ranges and formulas. No state of its own: everything goes through the Excel application holder
// (office_excel_app.cpp) on the Office work thread.
#include <vector>

#include "core/base_hash.h"
#include "core/plain_text.h"
#include "json/getters.h"
#include "json/json_doc.h"
#include "json/parser.h"
#include "json/store.h"
#include "tools/office/office_excel.h"
#include "tools/office/office_excel_internal.h"

namespace {

// The common frame of the cell operations: application, sheet and address defaults, workbook, worksheet and
// range. `sheet` and `address` receive the names used. Empty with `out` set on failure.
struct CellTarget {
    // The trimmed name, or Sheet1 when the argument was blank; answers echo this instead of the
    // raw argument.
    std::wstring sheet;
    // The trimmed address, or A1 when the argument was blank.
    std::wstring address;
    // Owns its reference, so the workbook and worksheet references used to reach it can be dropped
    // when OpenTarget returns.
    OfficeRef range;
};

// On false, out already holds the JSON error and the caller just returns 0. sheet and address may
// be filled in even then, but range is empty.
bool OpenTarget(const std::wstring& workbookId,
                const std::wstring& sheetArg,
                const std::wstring& addressArg,
                bool sheetMember,
                CellTarget& target,
                std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return false;  // EnsureApp is cheap once the instance exists, so callers may have run it already
    }
    // The defaults are settled before the lookup, so errors and answers name the sheet and cell
    // really used: a sheet argument of blanks looks up Sheet1.
    target.sheet = INT_Excel_TrimOr(sheetArg, L"Sheet1");
    target.address = INT_Excel_TrimOr(addressArg, L"A1");
    // Covers two lookups, the workbook by id and the sheet by name; either one may have written
    // the error.
    OfficeRef worksheet = INT_Excel_SheetFor(workbookId, target.sheet, sheetMember, out);
    if (!worksheet) {
        return false;
    }
    target.range = INT_Excel_RangeFor(worksheet.Get(), target.address, out);
    return static_cast<bool>(target.range);
}

// The block's values as JSON rows. A single cell gives one row of one element; a block of several cells, which
// Excel hands back as a two-dimensional array, gives every cell in row order.
std::wstring RangeData(IDispatch* range) {
    OfficeOp op;
    VARIANT value;
    INT_Office_GetVariant(op, range, L"VALUE", &value);
    std::wstring data;
    // The order of the tests matters: parray is a union member that is meaningful only when
    // VT_ARRAY is set. The element type must be VT_VARIANT because each element is copied into a
    // VARIANT below.
    if ((value.vt & VT_ARRAY) != 0 && value.parray != nullptr && SafeArrayGetDim(value.parray) == 2 &&
        (value.vt & VT_TYPEMASK) == VT_VARIANT) {
        // The starting bounds describe an empty block, so a bound that cannot be read leaves a
        // loop with nothing to do.
        LONG rowLow = 0, rowHigh = -1, colLow = 0, colHigh = -1;
        // Dimension 1 holds the rows and dimension 2 the columns. The bounds are asked for because
        // Excel's arrays start at 1, not 0: B2:C4 gives rows 1 to 3 and columns 1 to 2.
        SafeArrayGetLBound(value.parray, 1, &rowLow);
        SafeArrayGetUBound(value.parray, 1, &rowHigh);
        SafeArrayGetLBound(value.parray, 2, &colLow);
        SafeArrayGetUBound(value.parray, 2, &colHigh);
        data = L"[";
        for (LONG r = rowLow; r <= rowHigh; ++r) {
            data += r > rowLow ? L", [" : L"[";
            for (LONG c = colLow; c <= colHigh; ++c) {
                // In the order of the dimensions, row first; swapping the two would transpose the
                // block or run out of bounds.
                LONG index[2] = {r, c};
                VARIANT cell;
                // VariantClear below runs even when the element could not be fetched, so the cell
                // needs a valid empty state first.
                VariantInit(&cell);
                std::wstring text;
                if (SUCCEEDED(SafeArrayGetElement(value.parray, index, &cell))) {
                    text = INT_Office_VariantText(cell);
                }
                // SafeArrayGetElement hands over a copy, including any string, so each cell has to
                // be freed in its own round of the loop.
                VariantClear(&cell);
                // An element that could not be fetched or is blank becomes null, which keeps the
                // columns aligned. A 2 by 2 block with a and nothing, then 3 and x, gives [["a",
                // null], ["3", "x"]].
                data += (c > colLow ? L", " : L"") + INT_Excel_JsonTextOrNull(text);
            }
            data += L"]";
        }
        data += L"]";
    } else {
        // Keeps the two-level shape for a single cell, so clients can parse both cases alike: 42
        // gives [["42"]] and an empty cell [[null]].
        data = L"[[" + INT_Excel_JsonTextOrNull(INT_Office_VariantText(value)) + L"]]";
    }
    // Frees the whole array, or the single value, after both branches; the text in data is already
    // a copy.
    VariantClear(&value);
    return data;
}

// Indexes count from 0, as in the JSON data: row 1, column 2 gives [1][2], the third element of
// the second row.
std::wstring CellPath(int32_t row, int32_t col) {
    return L"[" + std::to_wstring(row) + L"][" + std::to_wstring(col) + L"]";
}

}  // namespace

// The type is judged from the cell's text, not from Excel's own value type, so a text cell holding
// 123 is reported as a number.
int32_t INT_Excel_ReadCell(const std::wstring& workbookId,
                           const std::wstring& sheet,
                           const std::wstring& cell,
                           std::wstring& out) {
    CellTarget target;
    if (!OpenTarget(workbookId, sheet, cell, true, target, out)) {
        return 0;
    }
    OfficeOp op;
    std::wstring value = plain::Trim(INT_Office_GetText(op, target.range.Get(), L"VALUE"));
    std::wstring type;
    std::string probe = plain::Utf8(value);  // the number test trims its own copy
    // Tested first, so a cell with nothing but blanks is empty and does not reach the number test.
    if (value.empty()) {
        type = L"empty";
    } else if (BAS_IsNumericText(probe) != 0) {
        type = L"number";
    } else if (plain::Upper(value) == L"TRUE" || plain::Upper(value) == L"FALSE") {
        type = L"boolean";
        // Lowered to the JSON spelling: TRUE becomes true. Ordinary strings keep their case.
        value = plain::Lower(value);
    } else {
        type = L"string";
    }
    // The value is quoted whatever its type, so a client needs the type member to read it: 42
    // arrives as "42" with type number.
    out = L"{ \"sheet\": " + INT_Excel_Quote(target.sheet) + L", \"cell\": " + INT_Excel_Quote(target.address) +
          L", \"value\": " + INT_Excel_Quote(value) + L", \"type\": " + INT_Excel_Quote(type) + L" }";
    return 1;
}

// The value is neither trimmed nor required: empty text is written like any other.
int32_t INT_Excel_WriteCell(const std::wstring& workbookId,
                            const std::wstring& sheet,
                            const std::wstring& cell,
                            const std::wstring& value,
                            std::wstring& out) {
    CellTarget target;
    if (!OpenTarget(workbookId, sheet, cell, false, target, out)) {
        return 0;
    }
    OfficeOp op;
    INT_Office_Put(op, target.range.Get(), L"VALUE", OfficeArg::Text(value));
    if (INT_Excel_Refused(op, L"Failed to write cell " + target.address, out)) {
        return 0;
    }
    // Echoes the value that was passed in; the cell is not read back, so a format or conversion
    // applied by Excel does not show here.
    out = L"{ \"status\": \"written\", \"sheet\": " + INT_Excel_Quote(target.sheet) + L", \"cell\": " +
          INT_Excel_Quote(target.address) + L", \"value\": " + INT_Excel_Quote(value) + L" }";
    return 1;
}

// A blank range argument falls back to A1 through OpenTarget, and data then has one row with one
// element.
int32_t INT_Excel_ReadRange(const std::wstring& workbookId,
                            const std::wstring& sheet,
                            const std::wstring& range,
                            std::wstring& out) {
    CellTarget target;
    if (!OpenTarget(workbookId, sheet, range, false, target, out)) {
        return 0;
    }
    out = L"{ \"sheet\": " + INT_Excel_Quote(target.sheet) + L", \"range\": " + INT_Excel_Quote(target.address) +
          L", \"data\": " + RangeData(target.range.Get()) + L" }";
    return 1;
}

// Writes a JSON array of rows as a block from the start cell, or text that does not parse as one
// single value. The lookup is done step by step and not through OpenTarget, because the data is
// checked before the sheet and the start cell has an error text of its own.
int32_t INT_Excel_WriteRange(const std::wstring& workbookId,
                             const std::wstring& sheetArg,
                             const std::wstring& startArg,
                             const std::wstring& dataArg,
                             std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    const std::wstring sheet = INT_Excel_TrimOr(sheetArg, L"Sheet1");
    const std::wstring start = INT_Excel_TrimOr(startArg, L"A1");
    const std::wstring data = plain::Trim(dataArg);
    if (data.empty()) {
        INT_Office_SetLastError(L"Data is required");
        out = INT_Excel_ErrorJson(L"Missing data");
        return 0;
    }
    OfficeRef worksheet = INT_Excel_SheetFor(workbookId, sheet, false, out);
    if (!worksheet) {
        return 0;
    }
    OfficeOp op;
    // Holds the parsed document for the rest of the function; doc below is just its handle, so
    // parsed must stay in scope until the last cell is read.
    const JsonDoc parsed(W_JSON_ParseString(data));
    if (!parsed) {
        // Not JSON at all: the text is one value for the start cell.
        OfficeRef cell = INT_Excel_GetRange(worksheet.Get(), start);
        if (!cell) {
            INT_Office_SetLastError(L"Failed to get start cell: " + start);
            out = INT_Excel_ErrorJson(L"Failed to get start cell");
            return 0;
        }
        INT_Office_Put(op, cell.Get(), L"VALUE", OfficeArg::Text(data));
        if (INT_Excel_Refused(op, L"Failed to write cell " + start, out)) {
            return 0;
        }
        out = L"{ \"status\": \"written\", \"sheet\": " + INT_Excel_Quote(sheet) + L", \"start_cell\": " +
              INT_Excel_Quote(start) + L", \"rows\": 1, \"cols\": 1 }";
        return 1;
    }
    const int32_t doc = parsed.get();
    const int32_t rows = W_JSON_ArrayGetLength(doc, L"");
    // An empty array is a success that writes nothing, and it returns before the start cell is
    // looked up. The sheet has already been found by then, so a wrong sheet name still fails.
    if (rows == 0) {
        out = L"{ \"status\": \"written\", \"sheet\": " + INT_Excel_Quote(sheet) + L", \"rows\": 0 }";
        return 1;
    }
    // The block is a rectangle of that width. [[1,2],[3]] makes 2 by 2 and puts empty text in the
    // last cell; [[1],[2,3]] makes 2 by 1 and the 3 is not written.
    int32_t cols = W_JSON_ArrayGetLength(doc, L"[0]");  // the first row alone decides the width
    // An empty first row still needs a block at least one cell wide, so [[]] writes one empty
    // cell.
    if (cols == 0) {
        cols = 1;
    }
    OfficeRef startRange = INT_Excel_GetRange(worksheet.Get(), start);
    if (!startRange) {
        INT_Office_SetLastError(L"Failed to get start cell: " + start);
        out = INT_Excel_ErrorJson(L"Failed to get start cell");
        return 0;
    }
    // A root that is not an array, or a first element that is not one, has no block shape (count -1).
    OfficeRef block;
    // A flat list such as [1,2] has 2 rows but a width of -1, so no block is made and the call
    // ends with the resize error below.
    if (rows > 0 && cols > 0) {
        // RESIZE keeps the top left cell: 2 rows and 3 columns from B2 give B2:D3.
        block = INT_Office_CallObject(op, startRange.Get(), L"RESIZE", {OfficeArg::Int(rows), OfficeArg::Int(cols)});
    }
    startRange.Reset();
    if (!block) {
        INT_Office_SetLastError(L"Failed to resize range");
        out = INT_Excel_ErrorJson(L"Failed to resize range");
        return 0;
    }
    // Both loops test op.failed; with the test in the inner loop alone, the outer one would go on
    // to the next row.
    for (int32_t r = 0; r < rows && !op.failed; ++r) {
        for (int32_t c = 0; c < cols && !op.failed; ++c) {
            // A missing element, or a nested array or object, reads as empty text.
            const std::wstring text = W_JSON_GetValueAsString(doc, CellPath(r, c));
            // CELLS counts from 1 and relative to the block, hence the added ones: with start cell
            // C5, r = 1 and c = 0 ask for (2, 1), which is C6.
            OfficeRef cell =
                INT_Office_CallObject(op, block.Get(), L"CELLS", {OfficeArg::Int(r + 1), OfficeArg::Int(c + 1)});
            if (cell) {
                INT_Office_Put(op, cell.Get(), L"VALUE", OfficeArg::Text(text));
            }
        }
    }
    // The first refused cell ends the writing; the cells before it keep what was written.
    if (INT_Excel_Refused(op, L"Failed to write range", out)) {
        return 0;
    }
    // rows and cols give the size of the block, including cells filled with empty text for missing
    // elements.
    out = L"{ \"status\": \"written\", \"sheet\": " + INT_Excel_Quote(sheet) + L", \"start_cell\": " +
          INT_Excel_Quote(start) + L", \"rows\": " + std::to_wstring(rows) + L", \"cols\": " + std::to_wstring(cols) +
          L" }";
    return 1;
}

// Like WriteCell, but sets FORMULA, which takes A1 addresses and English function names whatever
// the user's language.
int32_t INT_Excel_WriteFormula(const std::wstring& workbookId,
                               const std::wstring& sheetArg,
                               const std::wstring& cellArg,
                               const std::wstring& formulaArg,
                               std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    const std::wstring formula = plain::Trim(formulaArg);
    // Checked before the target is opened, so a missing formula is reported even if the workbook
    // or sheet is wrong too.
    if (formula.empty()) {
        INT_Office_SetLastError(L"Formula is required");
        out = INT_Excel_ErrorJson(L"Missing formula");
        return 0;
    }
    CellTarget target;
    if (!OpenTarget(workbookId, sheetArg, cellArg, false, target, out)) {
        return 0;
    }
    OfficeOp op;
    // The trimmed text is passed as it stands; no leading equals sign is added, so the caller
    // supplies it, as in =SUM(A1:A3).
    INT_Office_Put(op, target.range.Get(), L"FORMULA", OfficeArg::Text(formula));
    if (INT_Excel_Refused(op, L"Failed to write formula to " + target.address, out)) {
        return 0;
    }
    out = L"{ \"status\": \"formula_set\", \"sheet\": " + INT_Excel_Quote(target.sheet) + L", \"cell\": " +
          INT_Excel_Quote(target.address) + L", \"formula\": " + INT_Excel_Quote(formula) + L" }";
    return 1;
}

int32_t INT_Excel_ReadFormula(const std::wstring& workbookId,
                              const std::wstring& sheet,
                              const std::wstring& cell,
                              std::wstring& out) {
    CellTarget target;
    if (!OpenTarget(workbookId, sheet, cell, false, target, out)) {
        return 0;
    }
    OfficeOp op;
    // For a cell without a formula, Excel's FORMULA property returns the constant, so formula
    // being non-empty does not prove that there is one.
    const std::wstring formula = INT_Office_GetText(op, target.range.Get(), L"FORMULA");
    // The calculated result: with 2 in A1 and 3 in A2, a cell holding =A1+A2 gives formula =A1+A2
    // and value 5.
    const std::wstring value = INT_Office_GetText(op, target.range.Get(), L"VALUE");
    out = L"{ \"sheet\": " + INT_Excel_Quote(target.sheet) + L", \"cell\": " + INT_Excel_Quote(target.address) +
          L", \"formula\": " + INT_Excel_Quote(formula) + L", \"value\": " + INT_Excel_Quote(value) + L" }";
    return 1;
}

// --- tool handlers

int32_t FM_Office_Excel_ReadCell(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    // These defaults serve a request that lacks the argument; one that is present but blank gets
    // the same default later, in OpenTarget.
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring cell = INT_Office_GetArgText(request, L"cell", L"A1");
    std::wstring out;
    const int32_t ok = INT_Excel_ReadCell(id, sheet, cell, out);
    return INT_Office_Answer(L"Office::Excel_ReadCell", ok, out);
}

int32_t FM_Office_Excel_WriteCell(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring cell = INT_Office_GetArgText(request, L"cell", L"A1");
    // A missing value is not an error here, unlike data and formula below: it writes empty text
    // into the cell.
    const std::wstring value = INT_Office_GetArgText(request, L"value", L"");
    std::wstring out;
    const int32_t ok = INT_Excel_WriteCell(id, sheet, cell, value, out);
    return INT_Office_Answer(L"Office::Excel_WriteCell", ok, out);
}

int32_t FM_Office_Excel_ReadRange(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    // Without a range the handler reads just A1, not the used area of the sheet.
    const std::wstring range = INT_Office_GetArgText(request, L"range", L"A1");
    std::wstring out;
    const int32_t ok = INT_Excel_ReadRange(id, sheet, range, out);
    return INT_Office_Answer(L"Office::Excel_ReadRange", ok, out);
}

int32_t FM_Office_Excel_WriteRange(int32_t request) {
    const wchar_t* tool = L"Office::Excel_WriteRange";
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring start = INT_Office_GetArgText(request, L"start_cell", L"A1");
    const std::wstring data = INT_Office_GetArgText(request, L"data", L"");
    // Catches absent or empty data; text of blanks passes this test and is refused in
    // INT_Excel_WriteRange after trimming.
    if (data.empty()) {
        return INT_Office_MissingParam(tool, L"data");
    }
    std::wstring out;
    const int32_t ok = INT_Excel_WriteRange(id, sheet, start, data, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Excel_WriteFormula(int32_t request) {
    const wchar_t* tool = L"Office::Excel_WriteFormula";
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring cell = INT_Office_GetArgText(request, L"cell", L"A1");
    const std::wstring formula = INT_Office_GetArgText(request, L"formula", L"");
    // Answered before Excel is started; a formula of blanks gets as far as INT_Excel_WriteFormula
    // and is refused there.
    if (formula.empty()) {
        return INT_Office_MissingParam(tool, L"formula");
    }
    std::wstring out;
    const int32_t ok = INT_Excel_WriteFormula(id, sheet, cell, formula, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Excel_ReadFormula(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"Sheet1");
    const std::wstring cell = INT_Office_GetArgText(request, L"cell", L"A1");
    std::wstring out;
    const int32_t ok = INT_Excel_ReadFormula(id, sheet, cell, out);
    return INT_Office_Answer(L"Office::Excel_ReadFormula", ok, out);
}

// --- outward entry points

int32_t Excel_ReadCell(const std::wstring& workbookId,
                       const std::wstring& sheet,
                       const std::wstring& cell,
                       std::wstring& out) {
    // Moves the call to the Office work thread, where the application holder may be used. The
    // arguments are captured by reference and must stay valid until the call is done.
    return INT_Office_Sync([&] { return INT_Excel_ReadCell(workbookId, sheet, cell, out); });
}

int32_t Excel_WriteCell(const std::wstring& workbookId,
                        const std::wstring& sheet,
                        const std::wstring& cell,
                        const std::wstring& value,
                        std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_WriteCell(workbookId, sheet, cell, value, out); });
}

int32_t Excel_ReadRange(const std::wstring& workbookId,
                        const std::wstring& sheet,
                        const std::wstring& range,
                        std::wstring& out) {
    // Blank sheet or range arguments are allowed here too, since the defaults are applied inside
    // the INT_ function.
    return INT_Office_Sync([&] { return INT_Excel_ReadRange(workbookId, sheet, range, out); });
}

int32_t Excel_WriteRange(const std::wstring& workbookId,
                         const std::wstring& sheet,
                         const std::wstring& startCell,
                         const std::wstring& data,
                         std::wstring& out) {
    // data is the raw JSON or plain text; parsing it is part of the work done inside the
    // synchronous call.
    return INT_Office_Sync([&] { return INT_Excel_WriteRange(workbookId, sheet, startCell, data, out); });
}

int32_t Excel_WriteFormula(const std::wstring& workbookId,
                           const std::wstring& sheet,
                           const std::wstring& cell,
                           const std::wstring& formula,
                           std::wstring& out) {
    // Unlike the tool handler, this path has no check of its own, so an empty formula is refused
    // by INT_Excel_WriteFormula.
    return INT_Office_Sync([&] { return INT_Excel_WriteFormula(workbookId, sheet, cell, formula, out); });
}

int32_t Excel_ReadFormula(const std::wstring& workbookId,
                          const std::wstring& sheet,
                          const std::wstring& cell,
                          std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_ReadFormula(workbookId, sheet, cell, out); });
}
