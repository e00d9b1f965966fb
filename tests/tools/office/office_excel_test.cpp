// The Excel tools end to end through the Office dispatcher, against the in-process Excel model.
#include <atomic>
#include <thread>

#include "tools/office/office_fixture.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

class OfficeExcelTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        Install(L"Excel.Application");
    }
    std::string Create() {
        Result r;
        Call(r, "Office::Excel_CreateWorkbook");
        EXPECT_EQ(r.Get("data.status"), "created") << r.text;
        return r.Get("data.workbook_id");
    }
    static fake::ExcelApp* App() { return fake::TheApps().excel; }
    static fake::ExcelSheet* Sheet1() { return App()->books.front()->sheets.front(); }
    static std::string Json(const std::string& text) { return UTL_JsonQuote(text); }
};

TEST_F(OfficeExcelTest, CreateStartsHiddenExcelWithoutAlerts) {
    const std::string id = Create();
    EXPECT_EQ(id.rfind("EXCEL_", 0), 0u);
    EXPECT_EQ(App()->visible, L"False");
    EXPECT_EQ(App()->displayAlerts, L"False");
    Result r;
    Call(r, "Office::Excel_ListSheets");
    EXPECT_NE(r.text.find(R"("data": { "sheets": ["Sheet1"], "count": 1 })"), std::string::npos) << r.text;
}

// The number after the last "_" of a workbook id.
int InstanceNumber(const std::string& id) {
    return std::stoi(id.substr(id.rfind('_') + 1));
}

TEST_F(OfficeExcelTest, WorkbookIdsNameTheInstanceThatMadeThem) {
    const int first = InstanceNumber(Create());
    EXPECT_EQ(InstanceNumber(Create()), first);  // the same instance
    ResetOffice();                               // the instance is let go; the count of instances made stays
    fake::TheWorld().refuseCreate = true;
    Result refused;
    Call(refused, "Office::Excel_CreateWorkbook");
    EXPECT_EQ(refused.Get("message"), "Failed to create Excel.Application COM object");
    fake::TheWorld().refuseCreate = false;
    EXPECT_EQ(InstanceNumber(Create()), first + 1);  // a failed creation does not count
    ResetOffice();
    Office_SetVisible(1);
    Create();
    EXPECT_EQ(App()->visible, L"True");
}

TEST_F(OfficeExcelTest, ToolsWithoutAWorkbookSayWhy) {
    Result r;
    Call(r, "Office::Excel_ReadCell");
    EXPECT_EQ(r.Get("status"), "error");
    EXPECT_EQ(r.Get("message"), "No workbook available");
    fake::TheWorld().refuseCreate = true;
    ResetOffice();
    std::wstring out;
    EXPECT_EQ(Excel_ListSheets(L"", out), 0);
    EXPECT_EQ(out, L"{ \"error\": \"Excel not available\" }");
    EXPECT_EQ(Office_GetLastError(), L"Failed to create Excel.Application COM object");
}

TEST_F(OfficeExcelTest, OpenReportsTheFileAndItsFailures) {
    Result blank;
    Call(blank, "Office::Excel_OpenWorkbook", R"({"file_path":"  "})");
    EXPECT_EQ(blank.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(blank.Get("message"), "file_path is required");
    Result missing;
    Call(missing, "Office::Excel_OpenWorkbook", R"({"file_path":"  C:\\no\\such.xlsx "})");
    EXPECT_EQ(missing.Get("message"), "Failed to open workbook: C:\\no\\such.xlsx");
    App()->openable.insert(L"C:\\data\\q1.xlsx");
    Result opened;
    Call(opened, "Office::Excel_OpenWorkbook", R"({"file_path":"C:\\data\\q1.xlsx"})");
    EXPECT_NE(opened.text.find(R"("file": "C:\\data\\q1.xlsx", "status": "opened", "active_sheet": "Sheet1")"),
              std::string::npos)
        << opened.text;
}

TEST_F(OfficeExcelTest, WorkbookIdsChooseTheWorkbook) {
    const std::string first = Create();
    const std::string second = Create();
    ASSERT_NE(first, second);
    Result w;
    Call(w, "Office::Excel_WriteCell", "{\"workbook_id\":\"" + second + "\",\"cell\":\"B2\",\"value\":\"two\"}");
    EXPECT_EQ(w.Get("data.status"), "written") << w.text;
    EXPECT_EQ(App()->books[1]->sheets[0]->Get(2, 2).text, L"two");
    EXPECT_EQ(App()->books[0]->sheets[0]->Get(2, 2).kind, fake::Cell::kEmpty);

    Result unknown;
    Call(unknown, "Office::Excel_CloseWorkbook", R"({"workbook_id":"EXCEL_1_7"})");
    EXPECT_EQ(unknown.Get("message"), "Workbook not found: EXCEL_1_7");
    EXPECT_EQ(App()->books.size(), 2u);  // nothing else was closed instead

    Result closed;
    Call(closed, "Office::Excel_CloseWorkbook", "{\"workbook_id\":\"" + second + "\"}");
    EXPECT_NE(closed.text.find(R"({ "status": "closed", "save_changes": true })"), std::string::npos) << closed.text;
    EXPECT_EQ(fake::CallsOf(L"CLOSE").back().args, std::vector<std::wstring>{L"T:True"});
    ASSERT_EQ(App()->books.size(), 1u);
    Result again;
    Call(again, "Office::Excel_ReadCell", "{\"workbook_id\":\"" + second + "\"}");
    EXPECT_EQ(again.Get("message"), "Workbook not found: " + second);
}

TEST_F(OfficeExcelTest, SheetsAreAddedListedAndDeleted) {
    Create();
    Result named;
    Call(named, "Office::Excel_AddSheet", R"({"sheet_name":"Data"})");
    EXPECT_EQ(named.Get("data.sheet_name"), "Data");
    Result unnamed;
    Call(unnamed, "Office::Excel_AddSheet");
    EXPECT_EQ(unnamed.Get("data.sheet_name"), "Sheet3");  // the name Excel chose
    Result list;
    Call(list, "Office::Excel_ListSheets");
    EXPECT_EQ(list.Get("data.count"), "3");
    EXPECT_NE(list.text.find(R"("sheets": ["Sheet3", "Data", "Sheet1"])"), std::string::npos) << list.text;

    Result noName;
    Call(noName, "Office::Excel_DeleteSheet");
    EXPECT_EQ(noName.Get("message"), "sheet is required");
    Result absent;
    Call(absent, "Office::Excel_DeleteSheet", R"({"sheet":"Nope"})");
    EXPECT_EQ(absent.Get("message"), "Sheet not found: Nope");
    Result gone;
    Call(gone, "Office::Excel_DeleteSheet", R"({"sheet":"Data"})");
    EXPECT_EQ(gone.Get("data.status"), "deleted");
    EXPECT_EQ(App()->books[0]->sheets.size(), 2u);
}

TEST_F(OfficeExcelTest, ReadCellReportsValueAndType) {
    Create();
    fake::ExcelSheet* s = Sheet1();
    s->Assign(1, 1, L"42");
    s->At(1, 2) = fake::TextCell(L" 42 ");
    s->Assign(1, 3, L"TRUE");
    s->At(1, 4) = fake::TextCell(L"True");
    s->At(1, 5) = fake::TextCell(L"- 5");
    s->At(1, 6) = fake::TextCell(L"say \"hi\" \\ there");
    s->At(1, 7).kind = fake::Cell::kError;
    struct Case {
        const char* cell;
        const char* value;
        const char* type;
    };
    const Case cases[] = {
        {"A1", "42", "number"},
        {"B1", "42", "number"},
        {"C1", "true", "boolean"},
        {"D1", "true", "boolean"},
        {"E1", "- 5", "number"},  // the number test drops the blank on its own copy
        {"F1", "say \"hi\" \\ there", "string"},
        {"G1", "", "empty"},  // an error value has no text form
        {"H9", "", "empty"},
    };
    for (const Case& c : cases) {
        Result r;
        Call(r, "Office::Excel_ReadCell", "{\"cell\":\"" + std::string(c.cell) + "\"}");
        EXPECT_EQ(r.Get("data.value"), c.value) << c.cell << " " << r.text;
        EXPECT_EQ(r.Get("data.type"), c.type) << c.cell;
        EXPECT_EQ(r.Get("data.sheet"), "Sheet1");
    }
    Result bad;
    Call(bad, "Office::Excel_ReadCell", R"({"sheet":"Other"})");
    EXPECT_EQ(bad.Get("message"), "Sheet not found: Other");
    Result badRange;
    Call(badRange, "Office::Excel_ReadCell", R"({"cell":"not a cell"})");
    EXPECT_EQ(badRange.Get("message"), "Failed to get range: not a cell");
}

TEST_F(OfficeExcelTest, WriteRangeWritesABlockFromTheFirstRowsWidth) {
    Create();
    struct Case {
        const char* data;
        const char* start;
        const char* answer;  // inside "data"
    };
    const Case cases[] = {
        {R"([["a","b"],["c","d"]])", "B2",
         R"({ "status": "written", "sheet": "Sheet1", "start_cell": "B2", "rows": 2, "cols": 2 })"},
        {"[]", "A1", R"({ "status": "written", "sheet": "Sheet1", "rows": 0 })"},
        {R"([["x","y"],["z"]])", "D1",
         R"({ "status": "written", "sheet": "Sheet1", "start_cell": "D1", "rows": 2, "cols": 2 })"},
        {"hello", "F1", R"({ "status": "written", "sheet": "Sheet1", "start_cell": "F1", "rows": 1, "cols": 1 })"},
        {"[[null, 7, true]]", "A9", R"("rows": 1, "cols": 3 })"},
    };
    for (const Case& c : cases) {
        Result r;
        Call(r, "Office::Excel_WriteRange",
             "{\"data\":" + Json(c.data) + ",\"start_cell\":\"" + std::string(c.start) + "\"}");
        EXPECT_NE(r.text.find(c.answer), std::string::npos) << c.data << " -> " << r.text;
    }
    fake::ExcelSheet* s = Sheet1();
    EXPECT_EQ(s->Get(2, 2).text, L"a");
    EXPECT_EQ(s->Get(3, 3).text, L"d");
    EXPECT_EQ(s->Get(2, 5).kind, fake::Cell::kEmpty);  // the short row's missing cell is written empty
    EXPECT_EQ(s->Get(1, 6).text, L"hello");
    EXPECT_EQ(s->Get(9, 1).text, L"null");
    EXPECT_EQ(s->Get(9, 2).number, 7);

    for (const char* shapeless : {"[1, 2, 3]", R"({"a": 1})"}) {
        Result r;
        Call(r, "Office::Excel_WriteRange", "{\"data\":" + Json(shapeless) + "}");
        EXPECT_EQ(r.Get("message"), "Failed to resize range") << shapeless;
    }
    Result none;
    Call(none, "Office::Excel_WriteRange", "{}");
    EXPECT_EQ(none.Get("message"), "data is required");
}

TEST_F(OfficeExcelTest, ReadRangeGivesEveryCellOfTheBlock) {
    Create();
    Sheet1()->Assign(1, 1, L"x");
    Sheet1()->Assign(2, 2, L"3");
    const std::pair<const char*, const char*> cases[] = {
        {"A1", R"("data": [["x"]])"},
        {"C3", R"("data": [[null]])"},
        {"A1:B2", R"("data": [["x", null], [null, "3"]])"},
    };
    for (const auto& c : cases) {
        Result r;
        Call(r, "Office::Excel_ReadRange", "{\"range\":\"" + std::string(c.first) + "\"}");
        EXPECT_NE(r.text.find(c.second), std::string::npos) << c.first << " -> " << r.text;
    }
}

TEST_F(OfficeExcelTest, FormulasAreWrittenAndReadBack) {
    Create();
    Result write;
    Call(write, "Office::Excel_WriteRange", R"({"data":"[[\"1\"],[\"2\"],[\"3\"]]"})");
    Result formula;
    Call(formula, "Office::Excel_WriteFormula", R"({"cell":"A4","formula":" =SUM(A1:A3) "})");
    EXPECT_EQ(formula.Get("data.formula"), "=SUM(A1:A3)");
    Result read;
    Call(read, "Office::Excel_ReadFormula", R"({"cell":"A4"})");
    EXPECT_EQ(read.Get("data.formula"), "=SUM(A1:A3)");
    EXPECT_EQ(read.Get("data.value"), "6");
    Result missing;
    Call(missing, "Office::Excel_WriteFormula", R"({"cell":"A4"})");
    EXPECT_EQ(missing.Get("message"), "formula is required");
    Result empty;
    Call(empty, "Office::Excel_WriteCell", R"({"cell":"C1"})");
    EXPECT_NE(empty.text.find(R"("cell": "C1", "value": "" })"), std::string::npos) << empty.text;
}

TEST_F(OfficeExcelTest, FindReportsTheFirstHitByCaseRule) {
    Create();
    Sheet1()->Assign(7, 2, L"ABC");
    Sheet1()->Assign(9, 1, L"xabcx");
    struct Case {
        const char* args;
        const char* inData;
    };
    const Case cases[] = {
        {R"({"search_text":"abc"})", R"({ "found": true, "cell": "$B$7", "value": "ABC" })"},
        {R"({"search_text":"abc","match_case":1})", R"({ "found": true, "cell": "$A$9", "value": "xabcx" })"},
        {R"({"search_text":"nothing"})", R"({ "found": false, "search_text": "nothing" })"},
    };
    for (const Case& c : cases) {
        Result r;
        Call(r, "Office::Excel_Find", c.args);
        EXPECT_NE(r.text.find(c.inData), std::string::npos) << c.args << " -> " << r.text;
    }
    const fake::Call find = fake::CallsOf(L"FIND").front();
    const std::vector<std::wstring> expected = {L"T:abc", L"O:null", L"T:-4163", L"I:2", L"I:1",
                                                L"I:1",   L"I:0",    L"I:0",     L"I:0"};
    EXPECT_EQ(find.args, expected);
    Result none;
    Call(none, "Office::Excel_Find", "{}");
    EXPECT_EQ(none.Get("message"), "search_text is required");
}

TEST_F(OfficeExcelTest, SortUsesRowOneOfTheKeyColumn) {
    Create();
    fake::ExcelSheet* s = Sheet1();
    s->Assign(1, 2, L"score");
    const int scores[] = {5, 9, 1};
    for (int i = 0; i < 3; ++i) {
        s->Assign(2 + i, 1, L"n" + std::to_wstring(i));
        s->Assign(2 + i, 2, std::to_wstring(scores[i]));
    }
    Result r;
    Call(r, "Office::Excel_Sort", R"({"range":"A1:C4","sort_key":"B","sort_order":2,"has_header":1})");
    EXPECT_NE(r.text.find(R"({ "status": "sorted", "range": "A1:C4", "key": "B", "order": "descending" })"),
              std::string::npos)
        << r.text;
    EXPECT_EQ(s->Get(1, 2).text, L"score");
    EXPECT_EQ(s->Get(2, 2).number, 9);
    EXPECT_EQ(s->Get(4, 2).number, 1);
    EXPECT_EQ(s->Get(2, 1).text, L"n1");
    const std::vector<std::wstring> expected = {L"O:set", L"I:2", L"-", L"-", L"-", L"-", L"-", L"I:1"};
    EXPECT_EQ(fake::CallsOf(L"SORT").front().args, expected);
    Result asc;
    Call(asc, "Office::Excel_Sort", R"({"range":"A2:C4","sort_key":"B"})");
    EXPECT_EQ(asc.Get("data.order"), "ascending");
    EXPECT_EQ(s->Get(2, 2).number, 1);
}

TEST_F(OfficeExcelTest, FormatTouchesOnlyWhatWasAsked) {
    Create();
    Sheet1()->At(1, 1).bold = -1;
    Result onlyFormat;
    Call(onlyFormat, "Office::Excel_SetCellFormat", R"({"number_format":"0.00"})");
    EXPECT_NE(onlyFormat.text.find(R"({ "status": "formatted", "cell": "A1", "number_format": "0.00" })"),
              std::string::npos)
        << onlyFormat.text;
    const fake::Cell a1 = Sheet1()->Get(1, 1);
    EXPECT_EQ(a1.numberFormat, L"0.00");
    EXPECT_EQ(a1.bold, 0);    // bold defaults to 0: set off
    EXPECT_EQ(a1.color, -1);  // background untouched
    EXPECT_EQ(a1.fontSize, 0);
    Result full;
    Call(full, "Office::Excel_SetCellFormat",
         R"({"cell":"B2:B3","font_name":"Arial","font_size":14,"bold":1,"background_color":255})");
    const fake::Cell b3 = Sheet1()->Get(3, 2);
    EXPECT_EQ(b3.fontName, L"Arial");
    EXPECT_EQ(b3.fontSize, 14);
    EXPECT_EQ(b3.bold, -1);
    EXPECT_EQ(b3.color, 255);
    Result keep;
    Call(keep, "Office::Excel_SetCellFormat", R"({"cell":"B2","bold":-1})");
    EXPECT_EQ(Sheet1()->Get(2, 2).bold, -1);
}

TEST_F(OfficeExcelTest, RowsAndColumnsAreInsertedAndDeleted) {
    Create();
    fake::ExcelSheet* s = Sheet1();
    s->Assign(5, 1, L"five");
    s->Assign(6, 1, L"six");
    s->Assign(1, 2, L"bee");
    Result del;
    Call(del, "Office::Excel_Delete", R"({"position":"5:5","delete_type":"row"})");
    EXPECT_NE(del.text.find(R"({ "status": "deleted", "type": "row", "position": "5:5" })"), std::string::npos);
    EXPECT_EQ(s->Get(5, 1).text, L"six");
    Result col;
    Call(col, "Office::Excel_Insert", R"({"position":"B1","insert_type":"COLUMN"})");
    EXPECT_EQ(col.Get("data.type"), "column");
    EXPECT_EQ(s->Get(1, 3).text, L"bee");
    Result cell;
    Call(cell, "Office::Excel_Insert", R"({"position":"A1","insert_type":"cell"})");
    EXPECT_EQ(cell.Get("data.type"), "row");  // anything else is a row
    EXPECT_EQ(s->Get(6, 1).text, L"six");
    Result fit;
    Call(fit, "Office::Excel_AutoFit");
    EXPECT_EQ(fit.Get("data.range"), "A:Z");
    EXPECT_EQ(s->autofits, 1);
}

TEST_F(OfficeExcelTest, ExportAndMacrosReportWhatExcelRefused) {
    Create();
    Result noPath;
    Call(noPath, "Office::Excel_ExportPDF");
    EXPECT_EQ(noPath.Get("message"), "output_path is required");
    Result ok;
    Call(ok, "Office::Excel_ExportPDF", R"({"output_path":"C:\\r\\b.pdf","sheet":"Sheet1"})");
    EXPECT_EQ(ok.Get("data.file"), "C:\\r\\b.pdf");
    const std::vector<std::wstring> expected = {L"I:0", L"T:C:\\r\\b.pdf", L"I:0", L"T:True", L"T:False"};
    EXPECT_EQ(fake::CallsOf(L"EXPORTASFIXEDFORMAT").front().args, expected);
    EXPECT_TRUE(Sheet1()->selected);
    Result badSheet;
    Call(badSheet, "Office::Excel_ExportPDF", R"({"output_path":"C:\\r\\c.pdf","sheet":"Nope"})");
    EXPECT_EQ(badSheet.Get("message"), "Failed to export PDF");
    EXPECT_EQ(fake::CallsOf(L"EXPORTASFIXEDFORMAT").size(), 1u);  // nothing written for a sheet that is not there

    fake::TheWorld().macros.insert(L"Book1!Report");
    Result run;
    Call(run, "Office::Excel_RunMacro", R"({"macro_name":"Book1!Report","arguments":"1,2"})");
    EXPECT_EQ(run.Get("data.status"), "executed") << run.text;
    EXPECT_EQ(fake::CallsOf(L"RUN").back().args, (std::vector<std::wstring>{L"T:Book1!Report", L"T:1,2"}));
    Result missing;
    Call(missing, "Office::Excel_RunMacro", R"({"macro_name":"Nope"})");
    EXPECT_EQ(missing.Get("message"), "Failed to run macro: Nope");
    EXPECT_EQ(fake::CallsOf(L"RUN").back().args, std::vector<std::wstring>{L"T:Nope"});
}

// Each tool's main automation call refused by Excel: the tool fails and names the step, never "success".
TEST_F(OfficeExcelTest, ARefusedCallFailsTheTool) {
    struct Case {
        const char* tool;
        const char* args;
        const wchar_t* refused;  // "Class.MEMBER" that Excel refuses
        const char* message;
    };
    const Case cases[] = {
        {"Excel_SaveWorkbook", "{}", L"Workbook.SAVE", "Failed to save workbook: Object error"},
        {"Excel_SaveWorkbook", R"({"file_path":"C:\\r\\a.xlsx"})", L"Workbook.SAVEAS",
         "Failed to save workbook: Object error"},
        {"Excel_CloseWorkbook", "{}", L"Workbook.CLOSE", "Failed to close workbook: Object error"},
        {"Excel_WriteCell", R"({"cell":"B2","value":"x"})", L"Range.VALUE", "Failed to write cell B2: Object error"},
        {"Excel_WriteRange", R"({"data":"plain"})", L"Range.VALUE", "Failed to write cell A1: Object error"},
        {"Excel_WriteRange", R"({"data":"[[\"a\",\"b\"]]"})", L"Range.VALUE", "Failed to write range: Object error"},
        {"Excel_WriteFormula", R"({"cell":"A4","formula":"=1+1"})", L"Range.FORMULA",
         "Failed to write formula to A4: Object error"},
        {"Excel_Insert", R"({"position":"B1","insert_type":"column"})", L"Range.INSERT",
         "Failed to insert column: Object error"},
        {"Excel_Delete", R"({"position":"5:5"})", L"Range.DELETE", "Failed to delete row: Object error"},
        {"Excel_AutoFit", "{}", L"Range.AUTOFIT", "Failed to autofit A:Z: Object error"},
        {"Excel_SetCellFormat", R"({"bold":1})", L"Font.BOLD", "Failed to format A1: Object error"},
        {"Excel_Sort", R"({"range":"A1:B4"})", L"Range.SORT", "Failed to sort A1:B4: Object error"},
    };
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        fake::TheWorld().failMembers = {c.refused};
        Result r;
        Call(r, std::string("Office::") + c.tool, c.args);
        EXPECT_EQ(r.Get("status"), "error") << r.text;
        EXPECT_EQ(r.Get("code"), "FAILED");
        EXPECT_EQ(r.Get("message"), c.message);
    }
    fake::TheWorld().failMembers.clear();
    EXPECT_EQ(App()->books.size(), 1u);  // the refused close left the workbook open
}

// Excel's own refusals, without any forced failure: a name already in use, and the only sheet of a workbook.
TEST_F(OfficeExcelTest, SheetChangesExcelRefusesAreReported) {
    Create();
    Result renamed;
    Call(renamed, "Office::Excel_AddSheet", R"({"sheet_name":"Sheet1"})");
    EXPECT_EQ(renamed.Get("code"), "FAILED") << renamed.text;
    EXPECT_EQ(renamed.Get("message"), "Failed to rename sheet to Sheet1: Object error (the new sheet is named Sheet2)");
    Result gone;
    Call(gone, "Office::Excel_DeleteSheet", R"({"sheet":"Sheet2"})");
    EXPECT_EQ(gone.Get("data.status"), "deleted");
    Result last;
    Call(last, "Office::Excel_DeleteSheet", R"({"sheet":"Sheet1"})");
    EXPECT_EQ(last.Get("message"), "Failed to delete sheet: Object error");
    EXPECT_EQ(Sheet1()->name, L"Sheet1");
}

TEST_F(OfficeExcelTest, CallsFromManyThreadsRunOneAtATimeOnOneThread) {
    Create();
    std::vector<std::thread> callers;
    std::atomic<int> written{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([t, &written] {
            for (int i = 1; i <= 10; ++i) {
                Result r;
                const std::string cell = std::string(1, static_cast<char>('A' + t)) + std::to_string(i);
                Call(r, "Office::Excel_WriteCell", "{\"cell\":\"" + cell + "\",\"value\":\"v\"}");
                written += r.Get("data.status") == "written" ? 1 : 0;
            }
        });
    }
    for (std::thread& c : callers) {
        c.join();
    }
    EXPECT_EQ(written.load(), 40);
    EXPECT_EQ(fake::TheWorld().overlaps, 0);
    EXPECT_EQ(fake::TheWorld().threads.size(), 1u);  // the one apartment the application lives in
    EXPECT_EQ(fake::TheWorld().threads.count(GetCurrentThreadId()), 0u);
    EXPECT_EQ(Sheet1()->cells.size(), 40u);
}

TEST_F(OfficeExcelTest, NonAsciiTextIsEscapedInTheAnswer) {
    Create();
    Result r;
    Call(r, "Office::Excel_WriteCell", "{\"cell\":\"A1\",\"value\":\"caf\xc3\xa9\"}");
    EXPECT_NE(r.text.find("\"value\": \"caf\\u00E9\""), std::string::npos) << r.text;
    EXPECT_EQ(Sheet1()->Get(1, 1).text, L"caf\u00e9");
}

}  // namespace
