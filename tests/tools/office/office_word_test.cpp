// The Word tools end to end through the Office dispatcher, against the in-process Word model.
#include "tools/office/office_fixture.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

// Each test runs with Word installed, sends JSON through Call and then checks two sides: the
// answer the client gets and the state of the fake Word behind it.
class OfficeWordTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        Install(L"Word.Application");
    }

    // Makes a document and returns its id for later calls. The EXPECT does not stop the caller, so
    // a failed create first shows here and then again in the checks that use the id.
    std::string Create() {
        Result r;
        Call(r, "Office::Word_CreateDocument");
        EXPECT_EQ(r.Get("status"), "success") << r.text;
        return r.Get("data.document_id");
    }
    // Looked up afresh on each use, because a quit followed by a new create puts another instance
    // behind it.
    static fake::WordApp* App() { return fake::TheApps().word; }
    // Number of Word instances started so far: unchanged means reuse or no start at all, one more
    // means a restart.
    static int Created() { return fake::TheWorld().created[L"Word.Application"]; }
};

// Ids start with "WORD_" and end in a number that grows by one per document, here 2 and then 3, so
// two documents in the same Word can be told apart.
TEST_F(OfficeWordTest, CreateHandsOutTrackedIdsAndReusesOneWord) {
    const std::string first = Create();
    EXPECT_EQ(first.rfind("WORD_", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 2), "_2");
    const std::string second = Create();
    EXPECT_EQ(second.substr(second.size() - 2), "_3");
    EXPECT_EQ(Created(), 1);  // the second call reuses the instance
    ASSERT_NE(App(), nullptr);
    EXPECT_EQ(App()->docs.size(), 2u);
    EXPECT_EQ(App()->visible, 0);  // hidden unless the visible setting is on
    EXPECT_NE(officefix::TakeLog().find("Word: Application created successfully"), std::string::npos);
}

// Ten documents can be tracked. The eleventh is created in Word before the full list is noticed,
// which is why the model holds 11 documents although the call reports an error.
TEST_F(OfficeWordTest, EleventhCreateFailsAndLeavesAnUntrackedDocument) {
    for (int i = 0; i < 10; ++i) {
        Create();
    }
    Result r;
    Call(r, "Office::Word_CreateDocument");
    // Two layers of status: the outer one says that the tool ran and gave an answer, the inner one
    // says how its work ended. Word's own errors show up in the inner one, the dispatcher's
    // refusals in the outer.
    EXPECT_EQ(r.status, "COMPLETED");
    EXPECT_EQ(r.Get("status"), "error");
    EXPECT_EQ(r.Get("code"), "FAILED");
    EXPECT_EQ(r.Get("message"), "Document tracking array full");
    EXPECT_EQ(App()->docs.size(), 11u);
}

TEST_F(OfficeWordTest, OpenChecksThePathBeforeStartingWord) {
    Result missing;
    // Three blanks count as no path, so this ends as a missing parameter and not as a file that
    // cannot be found.
    Call(missing, "Office::Word_OpenDocument", R"({"file_path":"   "})");
    EXPECT_EQ(missing.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(missing.Get("message"), "file_path is required");

    const std::string absent = plain::Utf8(scratch_) + "\\nothing.docx";
    Result notFound;
    // The path contains backslashes, so it has to be quoted as JSON before it goes into the
    // arguments.
    Call(notFound, "Office::Word_OpenDocument", "{\"file_path\":" + UTL_JsonQuote(absent) + "}");
    EXPECT_EQ(notFound.Get("message"), "File not found: " + absent);
    // Checked after both refusals: neither the blank path nor the absent file cost a Word start.
    EXPECT_EQ(Created(), 0);

    const std::wstring real = scratch_ + L"\\report.docx";
    // The file has to exist on disk to pass the path check. Its content does not matter, as the
    // model only records the name.
    ASSERT_TRUE(testenv::WriteBytes(real, "x"));
    Result opened;
    Call(opened, "Office::Word_OpenDocument", "{\"file_path\":" + UTL_JsonQuote(plain::Utf8(real)) + "}");
    EXPECT_EQ(opened.Get("data.status"), "opened");
    EXPECT_EQ(opened.Get("data.file"), plain::Utf8(real));  // backslashes escaped in the text, intact when parsed
    EXPECT_EQ(App()->docs.back()->name, real);
}

// The four cases run on one document and build on each other: "end" gives "end\r", "top-" in front
// gives "top-end\r", "!" before the mark gives "top-end!\r". Reordering or removing a row changes
// the texts expected after it.
TEST_F(OfficeWordTest, AddTextGoesToTheNamedPlace) {
    const std::string id = Create();
    fake::WordDoc* doc = App()->docs.back();
    struct Case {
        const char* text;
        const char* position;
        const char* shown;
        const wchar_t* after;
    };
    const Case cases[] = {
        {"end", "", "end", L"end\r"},            // default: before the final paragraph mark
        {"top-", " TOP ", "top", L"top-end\r"},  // any case, blanks dropped
        {"!", "bottom", "bottom", L"top-end!\r"},
        {"<", "cursor", "cursor", L"top-end!<\r"},  // the named document's cursor
    };
    for (const Case& c : cases) {
        Result r;
        std::string args = "{\"document_id\":\"" + id + "\",\"text\":\"" + c.text + "\"";
        // An empty position leaves the member out altogether, so that row tests the default and
        // not an empty value.
        if (*c.position != 0) {
            args += ",\"position\":\"" + std::string(c.position) + "\"";
        }
        Call(r, "Office::Word_AddText", args + "}");
        EXPECT_EQ(r.Get("data.status"), "text_added") << r.text;
        EXPECT_EQ(r.Get("data.position"), c.shown);
        EXPECT_EQ(doc->text, c.after) << c.position;
    }
    Result blank;
    Call(blank, "Office::Word_AddText", "{\"document_id\":\"" + id + "\",\"text\":\"   \"}");
    EXPECT_EQ(blank.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(blank.Get("message"), "text is required");
}

// Each position writes through a different member of Word's objects, so each has its own way to
// fail. All three must end in the same error instead of claiming that text was added.
TEST_F(OfficeWordTest, AddTextWordRefusesFailsTheTool) {
    const std::string id = Create();
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"end", L"Range.TEXT"}, {"start", L"Range.START"}, {"cursor", L"Selection.TYPETEXT"}};
    for (const auto& [position, refused] : cases) {
        SCOPED_TRACE(position);
        // Assigning replaces the whole set, so only this round's member refuses and the former one
        // works again.
        fake::TheWorld().failMembers = {refused};
        Result r;
        Call(r, "Office::Word_AddText",
             "{\"document_id\":\"" + id + "\",\"text\":\"x\",\"position\":\"" + position + "\"}");
        EXPECT_EQ(r.Get("code"), "FAILED") << r.text;
        EXPECT_EQ(r.Get("message"), "Failed to add text: Object error");
    }
    // Only the paragraph mark of a new document is left: none of the three refused calls wrote
    // part of its text.
    EXPECT_EQ(App()->docs.back()->text, L"\r");
}

// Typing at a cursor would naturally go to the active document, here the second. The id names the
// first, so the tool has to address that document's own cursor.
TEST_F(OfficeWordTest, CursorTextLandsInTheNamedDocumentNotTheActiveOne) {
    const std::string first = Create();
    Create();  // now the active one
    Result r;
    Call(r, "Office::Word_AddText", "{\"document_id\":\"" + first + "\",\"text\":\"mine\",\"position\":\"cursor\"}");
    EXPECT_EQ(App()->docs[0]->text, L"mine\r");
    EXPECT_EQ(App()->docs[1]->text, L"\r");
}

// The count has three forms: -1 when all matches are replaced, 1 for a single replacement and 0
// when nothing matched.
TEST_F(OfficeWordTest, ReplaceWorksOnTheNamedDocument) {
    const std::string first = Create();
    const std::string second = Create();
    App()->docs[0]->text = L"a cat and a cat\r";
    App()->docs[1]->text = L"cat\r";
    Result all;
    Call(all, "Office::Word_ReplaceText", "{\"document_id\":\"" + first + "\",\"find\":\"cat\",\"replace\":\"dog\"}");
    // The text holds two matches, yet the answer is -1 and not 2: replacing all gives no number of
    // hits.
    EXPECT_EQ(all.Get("data.count"), "-1") << all.text;  // replace_all defaults to 1
    EXPECT_EQ(all.Get("data.replace_all"), "1");
    EXPECT_EQ(App()->docs[0]->text, L"a dog and a dog\r");
    EXPECT_EQ(App()->docs[1]->text, L"cat\r");  // the other open document is left alone

    // Fresh text with two matches, so that stopping after the first is visible: "x x" becomes "y
    // x".
    App()->docs[0]->text = L"x x\r";
    Result one;
    Call(one, "Office::Word_ReplaceText",
         "{\"document_id\":\"" + first + "\",\"find\":\"x\",\"replace\":\"y\",\"replace_all\":0}");
    EXPECT_EQ(one.Get("data.count"), "1");
    EXPECT_EQ(App()->docs[0]->text, L"y x\r");

    Result none;
    // The replace member is left out and nothing matches. This still counts as success, and only
    // the count of 0 tells the client that the text is unchanged.
    Call(none, "Office::Word_ReplaceText", "{\"document_id\":\"" + second + "\",\"find\":\"zzz\"}");
    EXPECT_EQ(none.Get("data.count"), "0");
    EXPECT_EQ(none.Get("data.status"), "replaced");
}

TEST_F(OfficeWordTest, SaveAndExportPassWhatWordExpects) {
    const std::string id = Create();
    Result saveAs;
    // Backslashes are escaped twice: four in the C++ literal are two in the JSON and one in the
    // path.
    Call(saveAs, "Office::Word_SaveDocument", "{\"document_id\":\"" + id + "\",\"file_path\":\"C:\\\\out\\\\a.docx\"}");
    EXPECT_EQ(saveAs.Get("data.path"), "C:\\out\\a.docx");
    // Looks at the raw answer because Get returns parsed values and would not show whether the
    // path was escaped.
    EXPECT_NE(saveAs.text.find(R"("data": {"status":"saved","path":"C:\\out\\a.docx"})"), std::string::npos)
        << saveAs.text;
    Result active;
    Call(active, "Office::Word_SaveDocument");  // no id: Word's active document
    EXPECT_EQ(active.Get("data.status"), "saved");
    // One and not two: saving under a given path is a different operation in the model from the
    // plain save without a path.
    EXPECT_EQ(App()->docs[0]->saves, 1);

    // The extension is compared without regard to case, so "x.PDF" stays as it is. Another
    // extension is kept and ".pdf" goes behind it: "x.docx" becomes "x.docx.pdf".
    const std::pair<const char*, const char*> exports[] = {
        {"C:\\\\r\\\\x.PDF", "C:\\r\\x.PDF"},
        {"C:\\\\r\\\\x.docx", "C:\\r\\x.docx.pdf"},
    };
    for (const auto& e : exports) {
        Result r;
        Call(r, "Office::Word_ExportPDF",
             "{\"document_id\":\"" + id + "\",\"output_path\":\"" + std::string(e.first) + "\"}");
        EXPECT_EQ(r.Get("data.file"), e.second) << r.text;
        EXPECT_EQ(r.Get("data.format"), "PDF");
    }
    const std::vector<fake::Call> calls = fake::CallsOf(L"EXPORTASFIXEDFORMAT");
    ASSERT_EQ(calls.size(), 2u);
    // Word takes these by position, so the whole list of 14 is compared: a missing, added or
    // swapped argument would change the meaning of those after it. The path is that of the second
    // export, hence its added ending.
    const std::vector<std::wstring> expected = {L"T:C:\\r\\x.docx.pdf",
                                                L"I:17",
                                                L"I:0",
                                                L"I:0",
                                                L"I:0",
                                                L"I:1",
                                                L"I:1",
                                                L"I:0",
                                                L"I:1",
                                                L"I:0",
                                                L"I:1",
                                                L"I:1",
                                                L"I:1",
                                                L"I:0"};
    EXPECT_EQ(calls[1].args, expected);

    // Added after the calls above were collected, so the two good exports are not affected.
    fake::TheWorld().failMembers.insert(L"Document.EXPORTASFIXEDFORMAT");
    Result failed;
    Call(failed, "Office::Word_ExportPDF", "{\"document_id\":\"" + id + "\",\"output_path\":\"x\"}");
    EXPECT_EQ(failed.Get("message"), "Failed to export PDF");
}

TEST_F(OfficeWordTest, UnknownIdsAndAStoppedWordFindNothing) {
    Result beforeWord;
    Call(beforeWord, "Office::Word_SaveDocument");
    EXPECT_EQ(beforeWord.Get("message"), "Document not found:");  // the last error is stored trimmed
    EXPECT_EQ(Created(), 0);                                      // save never starts Word
    Create();
    Result r;
    // The id has the right form but belongs to no document. A close that finds nothing must not be
    // taken for the close of the last document, so Word has not quit.
    Call(r, "Office::Word_CloseDocument", R"({"document_id":"WORD_1_9"})");
    EXPECT_EQ(r.Get("message"), "Document not found: WORD_1_9");
    EXPECT_EQ(App()->quits, 0);
}

TEST_F(OfficeWordTest, ClosingTheLastDocumentQuitsWord) {
    const std::string id = Create();
    fake::WordApp* first = App();
    // Holds a reference of the test's own, because the tools drop theirs when Word quits and the
    // quit counter is read after that. The Release at the end pairs with it.
    first->AddRef();
    Result r;
    Call(r, "Office::Word_CloseDocument", "{\"document_id\":\"" + id + "\",\"save_changes\":0}");
    EXPECT_EQ(r.Get("data.status"), "closed") << r.text;
    EXPECT_EQ(r.Get("data.remaining"), "0");
    EXPECT_EQ(r.Get("data.save_changes"), "0");
    // The 0 from the client reaches Word as an explicit False, so Word is told to drop the changes
    // and is not left to decide.
    EXPECT_EQ(fake::CallsOf(L"CLOSE").back().args, std::vector<std::wstring>{L"T:False"});
    EXPECT_EQ(first->quits, 1);
    Create();
    EXPECT_EQ(Created(), 2);  // a new instance after the quit
    first->Release();
}

TEST_F(OfficeWordTest, CloseAllHonoursTheSaveFlag) {
    Create();
    Create();
    Result r;
    Call(r, "Office::Word_CloseDocument", R"({"document_id":"all","save_changes":1})");
    EXPECT_EQ(r.Get("data.status"), "all_closed") << r.text;
    // Two documents were closed and the count is still 0, so a client cannot read it as the number
    // of documents closed.
    EXPECT_EQ(r.Get("data.count"), "0");
    const std::vector<fake::Call> closes = fake::CallsOf(L"CLOSE");
    ASSERT_EQ(closes.size(), 2u);
    for (const fake::Call& c : closes) {
        EXPECT_EQ(c.args, std::vector<std::wstring>{L"T:True"});  // the changes the client asked to keep are kept
    }
    // One quit for the whole operation, not one for each document.
    EXPECT_EQ(fake::CallsOf(L"QUIT").size(), 1u);
}

TEST_F(OfficeWordTest, CloseAllReportsDocumentsWordWouldNotClose) {
    const std::string first = Create();
    const std::string second = Create();
    fake::TheWorld().failMembers = {L"Document.CLOSE"};  // a save refused on close looks the same
    Result refused;
    Call(refused, "Office::Word_CloseDocument", R"({"document_id":"ALL","save_changes":1})");
    EXPECT_EQ(refused.Get("code"), "FAILED") << refused.text;
    // The message gives the number and the ids in order of creation, so a client knows which
    // documents still need attention.
    EXPECT_EQ(refused.Get("message"), "Failed to close 2 document(s): " + first + ", " + second);
    EXPECT_EQ(App()->docs.size(), 2u);
    EXPECT_EQ(App()->quits, 0);  // Word stays with the documents whose changes were not kept

    // The second attempt succeeds only because the refused documents and their Word were kept.
    // With nothing left to refuse, this close also brings the quit that was held back.
    fake::TheWorld().failMembers.clear();
    Result again;
    Call(again, "Office::Word_CloseDocument", R"({"document_id":"all","save_changes":1})");
    EXPECT_EQ(again.Get("data.status"), "all_closed") << again.text;
    EXPECT_EQ(App()->quits, 1);
}

// Calls the exported functions directly, without the dispatcher, so the results are a return value
// and a JSON string.
TEST_F(OfficeWordTest, WrappersRunOnTheOfficeThread) {
    std::wstring out;
    // Set before the first document, since Word is started by the create that follows. The -1 seen
    // below is Automation's value for true.
    Office_SetVisible(1);
    EXPECT_EQ(Word_CreateDocument(out), 1);
    EXPECT_NE(out.find(L"\"status\": \"created\""), std::wstring::npos);
    EXPECT_EQ(App()->visible, -1);
    fake::TheWorld().refuseCreate = true;
    // Word is shut down first because a running instance would be reused and the refused creation
    // never tried. It runs on the Office thread, where the wrappers do their Word work.
    INT_Office_RunOnThread([] { INT_Word_Shutdown(); });
    EXPECT_EQ(Word_CreateDocument(out), 0);
    EXPECT_EQ(out, L"{ \"error\": \"Word not available\" }");
    // The last error is more exact than the JSON text: Word is installed here but could not be
    // started.
    EXPECT_EQ(Office_GetLastError(), L"Failed to create Word.Application COM object");
}

}  // namespace
