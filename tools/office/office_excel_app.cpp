// Excel application and workbooks. The application reference, its ready flag, the creation count and the table
// of handed-out workbook ids are module state used only on the Office work thread (no lock).
//
// Workbook ids: the tools address "the first open workbook" unless the client passes an id that CreateWorkbook or
// OpenWorkbook handed out; such an id is recorded with its workbook so that a call never writes into, saves or
// closes a workbook other than the one the client named.
#include "tools/office/office_excel.h"

#include <vector>

#include "core/plain_text.h"
#include "json/text.h"
#include "tools/office/office_detect.h"
#include "tools/office/office_excel_internal.h"

namespace {

// Runs Excel workbook and sheet operations over COM: it starts an instance on demand, remembers
// the workbooks it handed out, and answers with JSON text. A tool handler reads its arguments and
// calls an INT_ function; an outward entry point reaches the same function through
// INT_Office_Sync. Operations on an existing workbook call INT_Excel_Start, then
// INT_Excel_WorkbookFor, and act on the reference they get. On failure they return 0, with the
// JSON error in out and a separate last-error text. Letting go of the instance also empties the
// workbook table, so ids do not outlive it.
struct ExcelHolder {
    OfficeRef app;
    // 1 once EnsureApp has created and set up the instance, 0 after ReleaseApp. It is tested
    // together with app, so neither alone counts as a usable instance.
    int32_t ready = 0;
    int32_t creations = 0;  // instances created in this process; part of every workbook id
};
ExcelHolder g_Excel;

struct RecordedWorkbook {
    // Compared exactly, including case; the caller's id is trimmed before the comparison.
    std::wstring id;
    // A shared reference of its own, held until the entry is erased or the table is cleared.
    OfficeRef workbook;
};
std::vector<RecordedWorkbook> g_Workbooks;  // ids handed out by the current instance, in the order made
// Bounds how many workbook references are held at once, since a workbook that is not closed
// through CloseWorkbook keeps its entry.
constexpr size_t kMaxRecordedWorkbooks = 256;

// A workbook id not yet handed out. Ids made within the same millisecond would be equal, so wait one out.
std::wstring UniqueWorkbookId() {
    // The creation count does not change inside this loop, so a taken id can only give way to one
    // with a later time text. The loop has no other exit than a free id.
    for (;;) {
        const std::wstring id = INT_Excel_NewWorkbookId();
        // Only ids still in the table are compared; forgotten or evicted ones no longer count as
        // taken.
        bool taken = false;
        for (const RecordedWorkbook& w : g_Workbooks) {
            taken = taken || w.id == id;
        }
        if (!taken) {
            return id;
        }
        Sleep(1);
    }
}

// Expects an id from UniqueWorkbookId, as no duplicate check is made here. Share gives the table
// its own reference, so the caller's may go out of scope afterwards.
void RecordWorkbook(const std::wstring& id, const OfficeRef& workbook) {
    // Makes room before adding: with 256 entries the erase leaves 255 and the push brings it back
    // to 256. Eviction drops the table entry without calling CLOSE on the workbook.
    if (g_Workbooks.size() >= kMaxRecordedWorkbooks) {
        g_Workbooks.erase(g_Workbooks.begin());  // the oldest id then falls back to "not found"
    }
    g_Workbooks.push_back(RecordedWorkbook{id, workbook.Share()});
}

// COM identity: two interface pointers name one object when their IUnknown pointers are equal.
IUnknown* Identity(IDispatch* object) {
    // Stays null when the object is null or refuses the query, and the caller then gets null as
    // the identity.
    IUnknown* unknown = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
        return nullptr;
    }
    unknown->Release();  // only the address is compared; the caller's reference keeps the object alive
    // The result is a borrowed address for comparison; a caller must neither call through it nor
    // release it.
    return unknown;
}

// Searches by object and not by id, because the closed workbook may have been reached as the
// default first one, with no id in the request. A workbook that was never recorded leaves the
// table unchanged.
void ForgetWorkbook(IDispatch* workbook) {
    IUnknown* target = Identity(workbook);
    for (auto it = g_Workbooks.begin(); it != g_Workbooks.end(); ++it) {
        if (Identity(it->workbook.Get()) == target) {
            // The erase invalidates the iterator, so the function has to leave the loop at once.
            g_Workbooks.erase(it);
            return;
        }
    }
}

// On failure both error texts are already set, so the caller needs only to test the reference and
// return 0. On success out is left alone.
OfficeRef WorkbooksOrFail(std::wstring& out) {
    OfficeRef books = INT_Excel_GetWorkbooks();
    if (!books) {
        INT_Office_SetLastError(L"Failed to get Workbooks collection");
        out = INT_Excel_ErrorJson(L"Failed to get Workbooks");
    }
    return books;
}

// Takes the caller's op, so that the fetch and the caller's later calls share one failure record.
// An empty result means both error texts are set.
OfficeRef WorksheetsOrFail(OfficeOp& op, IDispatch* workbook, std::wstring& out) {
    OfficeRef sheets = INT_Office_GetObject(op, workbook, L"WORKSHEETS");
    if (!sheets) {
        INT_Office_SetLastError(L"Failed to get Worksheets collection");
        out = INT_Excel_ErrorJson(L"Failed to get worksheets");
    }
    return sheets;
}

}  // namespace

// --- shared steps of the Excel files

std::wstring INT_Excel_Quote(const std::wstring& text) {
    // The escaper works on UTF-8, hence the conversion there and back. The surrounding quotes are
    // part of the result, so callers splice it in directly: a"b becomes "a\"b".
    return L"\"" + plain::Wide(W_JSON_EscapeStringUtf8(plain::Utf8(text))) + L"\"";
}

// Gives a complete JSON object and leaves the last-error text to the caller. The message is
// escaped, so it may contain quotes or backslashes.
std::wstring INT_Excel_ErrorJson(const std::wstring& message) {
    return L"{ \"error\": " + INT_Excel_Quote(message) + L" }";
}

// Text made of blanks counts as missing: "  " with the fallback Sheet1 gives Sheet1, while " Data
// " gives Data.
std::wstring INT_Excel_TrimOr(const std::wstring& text, const std::wstring& fallback) {
    const std::wstring trimmed = plain::Trim(text);
    return trimmed.empty() ? fallback : trimmed;
}

// Borrowed from the holder: the caller must not release it or keep it past INT_Excel_ReleaseApp.
// It is null while no instance is held.
IDispatch* INT_Excel_Application() {
    return g_Excel.app.Get();
}

// The gate the operations pass before touching Excel. EnsureApp has already set the last-error
// text for its own reason, so only the JSON answer is added here.
bool INT_Excel_Start(std::wstring& out) {
    if (INT_Excel_EnsureApp() == 0) {
        out = INT_Excel_ErrorJson(L"Excel not available");
        return false;
    }
    return true;
}

// A non-empty id must be in the table; there is no fallback to the first workbook, so a stale or
// mistyped id cannot redirect a write or a close. Only an id that is empty after trimming selects
// the default.
OfficeRef INT_Excel_WorkbookFor(const std::wstring& workbookId, std::wstring& out) {
    const std::wstring id = plain::Trim(workbookId);
    if (!id.empty()) {
        for (const RecordedWorkbook& w : g_Workbooks) {
            if (w.id == id) {
                // The caller gets a reference of its own, so CloseWorkbook can erase the table
                // entry while still using the workbook.
                return w.workbook.Share();
            }
        }
        INT_Office_SetLastError(L"Workbook not found: " + id);
        out = INT_Excel_ErrorJson(L"Workbook not found");
        return OfficeRef();
    }
    // Excel collections count from 1. Which workbook comes first is read from the live collection
    // on each call, so it can change as workbooks open and close.
    OfficeRef workbook = INT_Excel_GetWorkbook(1);
    if (!workbook) {
        INT_Office_SetLastError(L"No workbook available");
        out = INT_Excel_ErrorJson(L"No workbook available");
    }
    return workbook;
}

// Finds the workbook first, then the sheet, and leaves the error of whichever step failed. The
// sheet name is used as given; trimming and the default name are the caller's part.
OfficeRef INT_Excel_SheetFor(const std::wstring& workbookId,
                             const std::wstring& sheet,
                             bool sheetMember,
                             std::wstring& out) {
    OfficeRef workbook = INT_Excel_WorkbookFor(workbookId, out);
    if (!workbook) {
        return OfficeRef();
    }
    OfficeRef worksheet = INT_Excel_GetWorksheet(workbook.Get(), sheet);
    if (!worksheet) {
        INT_Office_SetLastError(L"Sheet not found: " + sheet);
        // sheetMember picks the shape of the JSON error. For a missing sheet Q3, true gives {
        // "error": "Sheet not found", "sheet": "Q3" } and false gives the error member alone; the
        // last-error text names the sheet either way.
        out = sheetMember ? L"{ \"error\": \"Sheet not found\", \"sheet\": " + INT_Excel_Quote(sheet) + L" }"
                          : INT_Excel_ErrorJson(L"Sheet not found");
    }
    return worksheet;
}

// Turns a failure recorded in op into the two error texts; true means the caller must stop and
// return 0. The failure description goes to the last-error text, while the client's JSON carries
// just the step.
bool INT_Excel_Refused(const OfficeOp& op, const std::wstring& step, std::wstring& out) {
    if (!op.failed) {
        return false;
    }
    INT_Office_SetLastError(step + L": " + INT_Office_FailureDescription(op));
    out = INT_Excel_ErrorJson(step);
    return true;
}

// The reporting form of INT_Excel_GetRange: the address that failed appears in the last-error text
// but not in the JSON.
OfficeRef INT_Excel_RangeFor(IDispatch* sheet, const std::wstring& address, std::wstring& out) {
    OfficeRef range = INT_Excel_GetRange(sheet, address);
    if (!range) {
        INT_Office_SetLastError(L"Failed to get range: " + address);
        out = INT_Excel_ErrorJson(L"Failed to get range");
    }
    return range;
}

// --- application and navigation

void INT_Excel_ReleaseApp() {
    g_Workbooks.clear();  // their ids belong to the instance being let go
    g_Excel.app.Reset();
    // creations is left as it is. An id made by the first instance ends in _1 and one made by the
    // next in _2, so an old id cannot match a workbook of the new instance.
    g_Excel.ready = 0;
}

// Can be called before each operation: with a usable instance it returns 1 without creating
// anything. Both paths that return 0 set the last-error text, which INT_Excel_Start relies on.
int32_t INT_Excel_EnsureApp() {
    INT_Office_EnsureInit();
    if (INT_Office_IsExcelAvailable() == 0) {
        INT_Office_SetLastError(L"Excel is not installed");
        return 0;
    }
    // Tested after the availability check, so a held instance is not reused when Excel is reported
    // as unavailable.
    if (g_Excel.ready == 1 && g_Excel.app) {
        return 1;
    }
    // Clears what is left of an earlier instance, including its workbook ids, before a new one
    // takes its place.
    INT_Excel_ReleaseApp();
    g_Excel.app = OfficeRef(INT_Office_CreateAppObject(L"Excel.Application"));
    if (!g_Excel.app) {
        INT_Office_SetLastError(L"Failed to create Excel.Application COM object");
        return 0;
    }
    // Visibility is read once, at creation; an instance already held is returned above without
    // reading the setting again.
    OfficeOp op;
    INT_Office_Put(op, g_Excel.app.Get(), L"VISIBLE",
                   OfficeArg::Text(INT_Office_GetVisible() != 0 ? L"True" : L"False"));
    // No dialogs during automation (deleting a sheet, overwriting a file): nobody is there to answer them.
    INT_Office_Put(op, g_Excel.app.Get(), L"DISPLAYALERTS", OfficeArg::Text(L"False"));
    g_Excel.ready = 1;
    // Counted only after a successful creation and before any id is made, so ids of the first
    // instance end in _1.
    ++g_Excel.creations;
    return 1;
}

// Does not start Excel: without a prior successful EnsureApp it returns an empty reference. It
// sets no error text; WorkbooksOrFail adds that.
OfficeRef INT_Excel_GetWorkbooks() {
    if (g_Excel.ready != 1 || !g_Excel.app) {
        return OfficeRef();
    }
    OfficeOp op;
    return INT_Office_GetObject(op, g_Excel.app.Get(), L"WORKBOOKS");
}

// The index counts from 1. An empty result covers both a missing collection and a failed ITEM
// call, without telling them apart.
OfficeRef INT_Excel_GetWorkbook(int32_t index) {
    OfficeRef books = INT_Excel_GetWorkbooks();
    if (!books) {
        return OfficeRef();
    }
    OfficeOp op;
    return INT_Office_CallObject(op, books.Get(), L"ITEM", {OfficeArg::Int(index)});
}

OfficeRef INT_Excel_GetWorksheet(IDispatch* workbook, const std::wstring& name) {
    if (workbook == nullptr) {
        return OfficeRef();
    }
    // This op is local, so the caller learns of a failure only through the empty reference.
    OfficeOp op;
    OfficeRef sheets = INT_Office_GetObject(op, workbook, L"WORKSHEETS");
    return INT_Office_CallObject(op, sheets.Get(), L"ITEM", {OfficeArg::Text(name)});
}

// The address may name a single cell such as B2 or a block such as B2:D5; the result is one range
// object in both cases.
OfficeRef INT_Excel_GetRange(IDispatch* sheet, const std::wstring& address) {
    if (sheet == nullptr) {
        return OfficeRef();
    }
    OfficeOp op;
    return INT_Office_CallObject(op, sheet, L"RANGE", {OfficeArg::Text(address)});
}

// Blank text becomes a bare null; other text is quoted untrimmed, so its outer spaces survive.
// Numbers come out as strings too: 42 gives "42".
std::wstring INT_Excel_JsonTextOrNull(const std::wstring& text) {
    return plain::Trim(text).empty() ? L"null" : INT_Excel_Quote(text);
}

// Builds the time text and the creation count into an id, but checks nothing. New workbooks must
// get theirs through UniqueWorkbookId, which compares it with the table.
std::wstring INT_Excel_NewWorkbookId() {
    return L"EXCEL_" + INT_Office_SecondsOfDayText() + L"_" + std::to_wstring(g_Excel.creations);
}

// --- workbooks and sheets

int32_t INT_Excel_CreateWorkbook(std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    OfficeRef books = WorkbooksOrFail(out);
    if (!books) {
        return 0;
    }
    OfficeOp op;
    OfficeRef workbook = INT_Office_CallObject(op, books.Get(), L"ADD");
    // The collection is no longer needed once ADD has returned, so its reference is let go before
    // the workbook is used.
    books.Reset();
    if (!workbook) {
        INT_Office_SetLastError(L"Failed to create new workbook");
        out = INT_Excel_ErrorJson(L"Failed to create workbook");
        return 0;
    }
    OfficeRef first = INT_Office_CallObject(op, workbook.Get(), L"WORKSHEETS", {OfficeArg::Int(1)});
    std::wstring firstName = first ? INT_Office_GetText(op, first.Get(), L"NAME") : std::wstring();
    // The workbook already exists here, so a first sheet that cannot be fetched is reported as
    // Sheet1 instead of failing the creation.
    if (!first) {
        firstName = L"Sheet1";
    }
    // The id is made only after the creation has succeeded, so a failed call leaves no entry in
    // the table.
    const std::wstring id = UniqueWorkbookId();
    RecordWorkbook(id, workbook);
    out = L"{ \"workbook_id\": " + INT_Excel_Quote(id) + L", \"status\": \"created\", \"sheets\": [" +
          INT_Excel_Quote(firstName) + L"] }";
    return 1;
}

int32_t INT_Excel_OpenWorkbook(const std::wstring& pathArg, std::wstring& out) {
    const std::wstring path = plain::Trim(pathArg);
    // Checked before INT_Excel_Start, so a missing path does not launch Excel. A path of blanks
    // passes the handler's own test and is caught here.
    if (path.empty()) {
        INT_Office_SetLastError(L"File path is required");
        out = INT_Excel_ErrorJson(L"Missing file_path");
        return 0;
    }
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    OfficeRef books = WorkbooksOrFail(out);
    if (!books) {
        return 0;
    }
    OfficeOp op;
    OfficeRef workbook = INT_Office_CallObject(op, books.Get(), L"OPEN", {OfficeArg::Text(path)});
    books.Reset();
    if (!workbook) {
        INT_Office_SetLastError(L"Failed to open workbook: " + path);
        out = L"{ \"error\": \"Failed to open workbook\", \"file\": " + INT_Excel_Quote(path) + L" }";
        return 0;
    }
    OfficeRef active = INT_Office_GetObject(op, workbook.Get(), L"ACTIVESHEET");
    const std::wstring activeName = active ? INT_Office_GetText(op, active.Get(), L"NAME") : L"Sheet1";
    // Each successful open records a new id, and that id is what ties later calls to this workbook
    // instead of to the first one.
    const std::wstring id = UniqueWorkbookId();
    RecordWorkbook(id, workbook);
    out = L"{ \"workbook_id\": " + INT_Excel_Quote(id) + L", \"file\": " + INT_Excel_Quote(path) +
          L", \"status\": \"opened\", \"active_sheet\": " + INT_Excel_Quote(activeName) + L" }";
    return 1;
}

int32_t INT_Excel_SaveWorkbook(const std::wstring& workbookId, const std::wstring& pathArg, std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    OfficeRef workbook = INT_Excel_WorkbookFor(workbookId, out);
    if (!workbook) {
        return 0;
    }
    const std::wstring path = plain::Trim(pathArg);
    OfficeOp op;
    // Both choices hang on the same test and must stay in step: SAVE goes out with no argument,
    // SAVEAS with the trimmed path as its one argument. SAVEAS onto an existing file raises no
    // question because EnsureApp turned alerts off.
    INT_Office_Call(op, workbook.Get(), path.empty() ? L"SAVE" : L"SAVEAS",
                    path.empty() ? std::vector<OfficeArg>{} : std::vector<OfficeArg>{OfficeArg::Text(path)});
    if (INT_Excel_Refused(op, L"Failed to save workbook", out)) {
        return 0;
    }
    out = path.empty() ? L"{ \"status\": \"saved\" }"
                       : L"{ \"status\": \"saved\", \"file\": " + INT_Excel_Quote(path) + L" }";
    return 1;
}

int32_t INT_Excel_CloseWorkbook(const std::wstring& workbookId, int32_t saveChanges, std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    OfficeRef workbook = INT_Excel_WorkbookFor(workbookId, out);
    if (!workbook) {
        return 0;
    }
    OfficeOp op;
    // Any non-zero saveChanges is sent as True. The answer is passed explicitly, so Excel has no
    // need to ask whether to save.
    INT_Office_Call(op, workbook.Get(), L"CLOSE", {OfficeArg::Text(saveChanges != 0 ? L"True" : L"False")});
    if (INT_Excel_Refused(op, L"Failed to close workbook", out)) {
        return 0;  // still open, so its id stays valid
    }
    // Runs after the close has succeeded. The local reference still holds the object, so its
    // identity can be compared with the recorded ones.
    ForgetWorkbook(workbook.Get());
    out =
        std::wstring(L"{ \"status\": \"closed\", \"save_changes\": ") + (saveChanges != 0 ? L"true" : L"false") + L" }";
    return 1;
}

int32_t INT_Excel_ListSheets(const std::wstring& workbookId, std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    OfficeRef workbook = INT_Excel_WorkbookFor(workbookId, out);
    if (!workbook) {
        return 0;
    }
    OfficeOp op;
    OfficeRef sheets = WorksheetsOrFail(op, workbook.Get(), out);
    if (!sheets) {
        return 0;
    }
    // Taken once, before the loop; sheets are then fetched by position from 1 to count. A count of
    // 0 gives an empty list.
    const int32_t count = INT_Office_GetInt(op, sheets.Get(), L"COUNT");
    std::wstring list;
    for (int32_t i = 1; i <= count; ++i) {
        OfficeRef sheet = INT_Office_CallObject(op, sheets.Get(), L"ITEM", {OfficeArg::Int(i)});
        if (!sheet) {
            continue;
        }
        // The separator depends on the text so far, not on i: if sheet 1 is skipped, sheet 2 still
        // starts the list without a leading comma. A quoted name is never empty, since it has at
        // least its two quotes.
        if (!list.empty()) {
            list += L", ";
        }
        list += INT_Excel_Quote(INT_Office_GetText(op, sheet.Get(), L"NAME"));
    }
    out = L"{ \"sheets\": [" + list + L"], \"count\": " + std::to_wstring(count) + L" }";
    return 1;
}

int32_t INT_Excel_AddSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    std::wstring name = plain::Trim(sheetName);
    OfficeRef workbook = INT_Excel_WorkbookFor(workbookId, out);
    if (!workbook) {
        return 0;
    }
    OfficeOp op;
    OfficeRef sheets = WorksheetsOrFail(op, workbook.Get(), out);
    if (!sheets) {
        return 0;
    }
    OfficeRef sheet = INT_Office_CallObject(op, sheets.Get(), L"ADD");
    if (!sheet) {
        INT_Office_SetLastError(L"Failed to add worksheet");
        out = INT_Excel_ErrorJson(L"Failed to add worksheet");
        return 0;
    }
    // Excel names the new sheet itself, so a requested name needs this second step, and the sheet
    // already exists if the rename is refused, for example because the name is in use.
    if (!name.empty()) {
        INT_Office_Put(op, sheet.Get(), L"NAME", OfficeArg::Text(name));
        if (op.failed) {
            // The sheet exists under the name Excel gave it; say which, so the client can find or remove it.
            OfficeOp readOp;
            // Read through a separate op so that op still holds the rename failure, which the
            // description below is built from.
            const std::wstring given = INT_Office_GetText(readOp, sheet.Get(), L"NAME");
            INT_Office_SetLastError(L"Failed to rename sheet to " + name + L": " + INT_Office_FailureDescription(op) +
                                    L" (the new sheet is named " + given + L")");
            out = L"{ \"error\": \"Failed to rename sheet\", \"sheet_name\": " + INT_Excel_Quote(given) + L" }";
            return 0;
        }
    } else {
        // With no name requested, the answer reports the one Excel chose.
        name = INT_Office_GetText(op, sheet.Get(), L"NAME");
    }
    out = L"{ \"status\": \"created\", \"sheet_name\": " + INT_Excel_Quote(name) + L" }";
    return 1;
}

int32_t INT_Excel_DeleteSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out) {
    if (!INT_Excel_Start(out)) {
        return 0;
    }
    const std::wstring name = plain::Trim(sheetName);
    // Deletion has no default sheet: a blank name is refused, unlike the cell operations, which
    // fall back to Sheet1.
    if (name.empty()) {
        INT_Office_SetLastError(L"Sheet name is required");
        out = INT_Excel_ErrorJson(L"Missing sheet name");
        return 0;
    }
    OfficeRef workbook = INT_Excel_WorkbookFor(workbookId, out);
    if (!workbook) {
        return 0;
    }
    OfficeOp op;
    OfficeRef sheets = WorksheetsOrFail(op, workbook.Get(), out);
    if (!sheets) {
        return 0;
    }
    OfficeRef sheet = INT_Office_CallObject(op, sheets.Get(), L"ITEM", {OfficeArg::Text(name)});
    if (!sheet) {
        INT_Office_SetLastError(L"Sheet not found: " + name);
        out = L"{ \"error\": \"Sheet not found\", \"sheet\": " + INT_Excel_Quote(name) + L" }";
        return 0;
    }
    // Works without a confirmation box because EnsureApp switched alerts off. Excel refuses to
    // delete the last visible sheet of a workbook, and that refusal is reported below.
    INT_Office_Call(op, sheet.Get(), L"DELETE");
    if (INT_Excel_Refused(op, L"Failed to delete sheet", out)) {
        return 0;
    }
    out = L"{ \"status\": \"deleted\", \"sheet\": " + INT_Excel_Quote(name) + L" }";
    return 1;
}

// --- tool handlers

int32_t FM_Office_Excel_CreateWorkbook(int32_t) {
    // Handlers call the INT_ function directly, without INT_Office_Sync, so they must already be
    // on the Office work thread.
    std::wstring out;
    const int32_t ok = INT_Excel_CreateWorkbook(out);
    return INT_Office_Answer(L"Office::Excel_CreateWorkbook", ok, out);
}

int32_t FM_Office_Excel_OpenWorkbook(int32_t request) {
    const wchar_t* tool = L"Office::Excel_OpenWorkbook";
    const std::wstring path = INT_Office_GetArgText(request, L"file_path", L"");
    // Answers a missing parameter before Excel is involved.
    if (path.empty()) {
        return INT_Office_MissingParam(tool, L"file_path");
    }
    std::wstring out;
    const int32_t ok = INT_Excel_OpenWorkbook(path, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Excel_SaveWorkbook(int32_t request) {
    // Both arguments are optional: no workbook_id means the first open workbook, no file_path
    // means saving in place.
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring path = INT_Office_GetArgText(request, L"file_path", L"");
    std::wstring out;
    const int32_t ok = INT_Excel_SaveWorkbook(id, path, out);
    return INT_Office_Answer(L"Office::Excel_SaveWorkbook", ok, out);
}

int32_t FM_Office_Excel_CloseWorkbook(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    // Changes are saved unless the client passes 0.
    const int32_t save = INT_Office_GetArgInt(request, L"save_changes", 1);
    std::wstring out;
    const int32_t ok = INT_Excel_CloseWorkbook(id, save, out);
    return INT_Office_Answer(L"Office::Excel_CloseWorkbook", ok, out);
}

int32_t FM_Office_Excel_ListSheets(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    std::wstring out;
    const int32_t ok = INT_Excel_ListSheets(id, out);
    return INT_Office_Answer(L"Office::Excel_ListSheets", ok, out);
}

int32_t FM_Office_Excel_AddSheet(int32_t request) {
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    // An absent sheet_name reaches AddSheet as empty text, which keeps the name Excel gives.
    const std::wstring name = INT_Office_GetArgText(request, L"sheet_name", L"");
    std::wstring out;
    const int32_t ok = INT_Excel_AddSheet(id, name, out);
    return INT_Office_Answer(L"Office::Excel_AddSheet", ok, out);
}

int32_t FM_Office_Excel_DeleteSheet(int32_t request) {
    const wchar_t* tool = L"Office::Excel_DeleteSheet";
    const std::wstring id = INT_Office_GetArgText(request, L"workbook_id", L"");
    const std::wstring sheet = INT_Office_GetArgText(request, L"sheet", L"");
    if (sheet.empty()) {
        return INT_Office_MissingParam(tool, L"sheet");
    }
    std::wstring out;
    const int32_t ok = INT_Excel_DeleteSheet(id, sheet, out);
    return INT_Office_Answer(tool, ok, out);
}

// --- outward entry points

int32_t Excel_CreateWorkbook(std::wstring& out) {
    // For callers on other threads. The lambda captures out by reference, so it must have finished
    // before this function returns.
    return INT_Office_Sync([&] { return INT_Excel_CreateWorkbook(out); });
}

int32_t Excel_OpenWorkbook(const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_OpenWorkbook(path, out); });
}

int32_t Excel_SaveWorkbook(const std::wstring& workbookId, const std::wstring& path, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_SaveWorkbook(workbookId, path, out); });
}

int32_t Excel_CloseWorkbook(const std::wstring& workbookId, int32_t saveChanges, std::wstring& out) {
    // Arguments are passed on unchecked, so the defaults for an empty id and the error texts are
    // those of the INT_ function.
    return INT_Office_Sync([&] { return INT_Excel_CloseWorkbook(workbookId, saveChanges, out); });
}

int32_t Excel_ListSheets(const std::wstring& workbookId, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_ListSheets(workbookId, out); });
}

int32_t Excel_AddSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_AddSheet(workbookId, sheetName, out); });
}

int32_t Excel_DeleteSheet(const std::wstring& workbookId, const std::wstring& sheetName, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Excel_DeleteSheet(workbookId, sheetName, out); });
}
