// The Office core's own rules: state setters, the last error and its log line, argument reading, result texts,
// escaping, method keys and the open-document registry.
#include "tools/office/office_documents.h"
#include "tools/office/office_fixture.h"

#include "core/plain_text.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

class OfficeCoreTest : public OfficeTest {};

TEST_F(OfficeCoreTest, TimeoutIsClampedAndVisibleIsAFlag) {
    const std::pair<int32_t, int32_t> cases[] = {{1000, 5000}, {500000, 120000}, {60000, 60000}, {5000, 5000}};
    for (const auto& c : cases) {
        EXPECT_EQ(Office_SetTimeout(c.first), 1);
        EXPECT_EQ(Office_GetTimeout(), c.second) << c.first;
    }
    Office_SetVisible(7);
    EXPECT_EQ(Office_GetVisible(), 1);
    Office_Init();  // the reset wrapper brings every value back
    EXPECT_EQ(Office_GetTimeout(), 30000);
    EXPECT_EQ(Office_GetVisible(), 0);
}

TEST_F(OfficeCoreTest, LastErrorIsTrimmedAndLoggedOnce) {
    INT_Office_RunOnThread([] { INT_Office_SetLastError(L"   "); });
    EXPECT_EQ(Office_GetLastError(), L"");
    EXPECT_EQ(officefix::TakeLog().find("Office:"), std::string::npos);
    INT_Office_RunOnThread([] { INT_Office_SetLastError(L"  Word is not installed  "); });
    EXPECT_EQ(Office_GetLastError(), L"Word is not installed");
    const std::string log = officefix::TakeLog();
    EXPECT_EQ(officefix::CountOf(log, "[ERROR] Office: Word is not installed"), 1) << log;
}

TEST_F(OfficeCoreTest, ArgumentsAreReadFromEachPlaceAndTrimmed) {
    const int32_t req = W_JSON_ParseStringUtf8(
        R"({"file_path":" top.docx ","params":{"arguments":{"file_path":"inner.docx","n":null,"flag":true,)"
        R"("half":"2.5","half2":"3.5","neg":"-7.5x","word":"abc","obj":{"a":1},"blank":"   "},"direct":"p"},)"
        R"("arguments":{"second":"two"}})");
    ASSERT_GT(req, 0);
    struct TextCase {
        const wchar_t* name;
        const wchar_t* expected;
    };
    const TextCase texts[] = {
        {L"file_path", L"top.docx"},  // the top level wins over params.arguments
        {L"n", L"null"},
        {L"flag", L"true"},
        {L"second", L"two"},
        {L"direct", L"p"},
        {L"obj", L"dflt"},    // an object counts as empty
        {L"blank", L"dflt"},  // blanks only count as empty
        {L"absent", L"dflt"},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(INT_Office_GetArgText(req, c.name, L"dflt"), c.expected) << plain::Utf8(c.name);
    }
    struct IntCase {
        const wchar_t* name;
        int32_t expected;
    };
    const IntCase ints[] = {{L"flag", 0}, {L"half", 2}, {L"half2", 4}, {L"neg", -8}, {L"word", 0}, {L"absent", 9}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(INT_Office_GetArgInt(req, c.name, 9), c.expected) << plain::Utf8(c.name);
    }
    W_JSON_FreeHandle(req);
}

TEST_F(OfficeCoreTest, ResultTextsHaveTheFixedLayout) {
    EXPECT_EQ(INT_Office_JsonEscape(std::wstring(L"a\"b\\c\td") + wchar_t(1) + wchar_t(12) + L"\u00e9"),
              L"a\\\"b\\\\c\\td\\u0001\\u000C\u00e9");
    Result ok;
    ok.handle = INT_Office_SuccessResult(L"Office::Word_AddText", L"{ \"x\": 1 }");
    officefix::Fill(ok);
    EXPECT_EQ(ok.status, "COMPLETED");
    EXPECT_EQ(ok.text, R"({ "tool": "Office::Word_AddText", "status": "success", "data": { "x": 1 } })");
    Result err;
    err.handle = INT_Office_ErrorResult(L"Office::T", L"FAILED", L"bad \"path\" C:\\x");
    officefix::Fill(err);
    EXPECT_EQ(err.status, "COMPLETED");  // a handler's failure is still a completed call
    EXPECT_EQ(err.text,
              R"({ "tool": "Office::T", "status": "error", "code": "FAILED", "message": "bad \"path\" C:\\x" })");
}

TEST_F(OfficeCoreTest, MethodKeysNormaliseEveryNameForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"PPT_AddSlide", "ppt_addslide"},
        {"PowerPoint_AddSlide", "ppt_addslide"},
        {"Office.PPT_AddSlide", "ppt_addslide"},
        {"office_ppt_addslide", "ppt_addslide"},
        {"  ppt-addslide  ", "ppt_addslide"},
        {"Word_createDocument", "word_createdocument"},
        {"Office::PowerPoint_AddSlide", "powerpoint_addslide"},  // "office_" goes after the PowerPoint rule
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_Office_NormalizeMethod(c.first), c.second) << c.first;
    }
}

// A bare IDispatch for registry bookkeeping: counts its references.
class Counted : public fake::Object {
  public:
    Counted() : fake::Object(L"Counted") {}

  protected:
    HRESULT Member(const std::wstring&, WORD, const fake::Args&, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }
};

TEST_F(OfficeCoreTest, RegistryHoldsTenIdsAndPacksOnRemoval) {
    OfficeDocRegistry reg = INT_DocReg_Make(L"WORD_", 10, false);
    std::vector<Counted*> docs;
    std::vector<std::wstring> ids;
    for (int i = 0; i < 11; ++i) {
        docs.push_back(new Counted());
        ids.push_back(INT_DocReg_Add(reg, docs.back()));
    }
    EXPECT_EQ(ids[10], L"");  // the eleventh does not fit
    EXPECT_EQ(reg.count, 10);
    EXPECT_EQ(ids[0].rfind(L"WORD_", 0), 0u);
    EXPECT_EQ(ids[0].substr(ids[0].size() - 2), L"_2");  // count after adding, plus one
    EXPECT_EQ(ids[2].substr(ids[2].size() - 2), L"_4");

    EXPECT_EQ(INT_DocReg_Remove(reg, 1), 1);
    EXPECT_EQ(reg.count, 9);
    EXPECT_EQ(reg.ids[1], ids[1]);
    EXPECT_EQ(reg.ids[10], L"");
    EXPECT_EQ(INT_DocReg_Get(reg, ids[1]).Get(), docs[1]);
    EXPECT_EQ(INT_DocReg_Find(reg, L"  " + ids[2] + L" "), 2);
    EXPECT_EQ(INT_DocReg_Find(reg, plain::Lower(ids[2])), 0);
    EXPECT_EQ(INT_DocReg_Find(reg, ids[0]), 0);
    EXPECT_EQ(INT_DocReg_Find(reg, L""), 0);
    EXPECT_EQ(INT_DocReg_Remove(reg, 0), 0);
    EXPECT_EQ(INT_DocReg_Remove(reg, 10), 0);
    EXPECT_EQ(reg.count, 9);

    // The registry held one reference to each document it took; the removed one was let go.
    EXPECT_EQ(docs[0]->AddRef(), 2u);
    docs[0]->Release();
    reg = OfficeDocRegistry{};
    for (Counted* d : docs) {
        EXPECT_EQ(d->Release(), 0u);
    }
}

TEST_F(OfficeCoreTest, PublisherIdsAreComparedExactly) {
    OfficeDocRegistry reg = INT_DocReg_Make(L"PUB_", 100, true);
    Counted* doc = new Counted();
    EXPECT_EQ(INT_DocReg_AddWithId(reg, doc, L" PUB_1_1"), 1);
    EXPECT_EQ(INT_DocReg_Find(reg, L"PUB_1_1"), 0);
    EXPECT_EQ(INT_DocReg_Find(reg, L" PUB_1_1"), 1);
    reg = OfficeDocRegistry{};
    EXPECT_EQ(doc->Release(), 0u);
}

}  // namespace
