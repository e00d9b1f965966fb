// The Publisher tools end to end through the Office dispatcher, against the in-process Publisher model.
#include "tools/office/office_fixture.h"
#include "tools/office/office_publisher.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

// Publisher and its table of publications also live on between calls, so they are released on the
// Office thread before and after every test. Starting clean matters here because tests check exact
// tracking numbers, such as 1 for the first publication.
class OfficePublisherTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        Install(L"Publisher.Application");
        INT_Office_RunOnThread([] { INT_Publisher_ReleaseApp(); });
    }
    void TearDown() override {
        INT_Office_RunOnThread([] { INT_Publisher_ReleaseApp(); });
        OfficeTest::TearDown();
    }

    std::string Create() {
        Result r;
        Call(r, "Office::Publisher_CreatePublication");
        EXPECT_EQ(r.Get("status"), "success") << r.text;
        return r.Get("data.publication_id");
    }
    static fake::PubApp* App() { return fake::TheApps().pub; }
    static fake::PubPage* Page(size_t i) { return App()->active->pages[i]; }
    static int Created() { return fake::TheWorld().created[L"Publisher.Application"]; }
    // As the id and the rest are joined as they are, the rest must be empty or begin with a comma.
    static std::string Args(const std::string& id, const std::string& rest) {
        return "{\"publication_id\":\"" + id + "\"" + rest + "}";
    }
};

TEST_F(OfficePublisherTest, CreateAndOpenTrackUpToAHundredPublications) {
    Result created;
    Call(created, "Office::Publisher_CreatePublication");
    const std::string id = created.Get("data.publication_id");
    EXPECT_EQ(id.rfind("PUB_", 0), 0u);
    EXPECT_EQ(id.substr(id.size() - 2), "_1");
    EXPECT_EQ(created.Get("data.tracking_index"), "1");
    EXPECT_EQ(App()->visible, L"False");

    Result blank;
    Call(blank, "Office::Publisher_OpenPublication", R"({"file_path":" "})");
    EXPECT_EQ(blank.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(blank.Get("message"), "file_path is required");
    Result opened;
    // The test writes no such file: the tool leaves it to Publisher to open the path and does not
    // check for the file first, unlike the PowerPoint tool.
    Call(opened, "Office::Publisher_OpenPublication", R"({"file_path":"C:\\pubs\\flyer.pub"})");
    EXPECT_EQ(opened.Get("data.status"), "opened") << opened.text;
    EXPECT_EQ(opened.Get("data.file"), "C:\\pubs\\flyer.pub");
    EXPECT_EQ(opened.Get("data.tracking_index"), "2");

    // The loop starts at 2 because one created and one opened publication already take two of the
    // hundred slots; 98 more fill the table.
    for (int i = 2; i < 100; ++i) {
        Create();
    }
    EXPECT_EQ(Created(), 1);
    // The publication is made before it is tracked, so the refused call still adds a document: 101
    // open against 100 tracked.
    Result full;
    Call(full, "Office::Publisher_CreatePublication");
    EXPECT_EQ(full.Get("message"), "Failed to track publication");
    EXPECT_EQ(App()->docs.size(), 101u);  // stays open in Publisher
}

TEST_F(OfficePublisherTest, CreateReportsAMissingServer) {
    fake::TheWorld().refuseCreate = true;
    Result r;
    Call(r, "Office::Publisher_CreatePublication");
    EXPECT_EQ(r.Get("message"), "Failed to create Publisher.Application");
}

TEST_F(OfficePublisherTest, OnlyAnEmptyIdOrActiveStandsForTheActivePublication) {
    Result early;
    // An empty id means the active publication, but looking for it must not start Publisher, so
    // the call fails with the count still 0.
    Call(early, "Office::Publisher_AddPage", Args("", ""));
    EXPECT_EQ(early.Get("message"), "Publication not found");  // Publisher not started yet
    EXPECT_EQ(Created(), 0);

    const std::string id = Create();
    for (const std::string& given : {std::string(""), std::string("active"), id}) {
        Result r;
        // A page type of 0 is replaced by 1, and the answer reports the type used.
        Call(r, "Office::Publisher_AddPage", Args(given, ",\"page_type\":0"));
        EXPECT_EQ(r.Get("data.status"), "page_added") << given << r.text;
        EXPECT_EQ(r.Get("data.type"), "1");
    }
    // The new publication begins with one page and each of the three accepted ids adds one, so all
    // of them reached the same document.
    EXPECT_EQ(App()->active->pages.size(), 4u);

    // A stale or mistyped id fails instead of touching whatever Publisher has active.
    std::string lower = id;
    for (char& c : lower) {
        c = static_cast<char>(tolower(c));
    }
    // The lower-case id differs in its prefix, so this shows that ids are compared with regard to
    // case; the other has the right form but was never given out.
    for (const std::string& given : {lower, std::string("PUB_1.5_7")}) {
        Result r;
        Call(r, "Office::Publisher_ClosePublication", Args(given, ""));
        EXPECT_EQ(r.Get("message"), "Publication not found") << given;
    }
    std::wstring out;
    // Called directly so that the leading space reaches the comparison as it is. The two checks
    // below confirm that none of the refused ids closed or saved the active publication.
    EXPECT_EQ(Publisher_SavePublication(plain::Wide(" " + id), L"", out), 0);  // ids are compared as given
    EXPECT_FALSE(App()->active->closed);
    EXPECT_EQ(App()->active->saves, 0);
}

// A value left out and a value out of range get different defaults. For a text frame, no width
// gives 200, but a width of 0 gives 288. For a shape, a width of 0 gives 144 and a missing height
// gives 100. Changing one default must not disturb the other.
TEST_F(OfficePublisherTest, TextFramesAndShapesUseDefaultsForOutOfRangeValues) {
    const std::string id = Create();
    Result frame;
    Call(frame, "Office::Publisher_AddTextFrame",
         Args(id, R"(,"page_number":0,"left":-5,"width":0,"height":-1,"text":"  Big sale  ")"));
    EXPECT_EQ(frame.Get("data.status"), "text_frame_added") << frame.text;
    EXPECT_EQ(frame.Get("data.page"), "0");
    EXPECT_EQ(frame.Get("data.left"), "72");
    EXPECT_EQ(frame.Get("data.top"), "0");
    EXPECT_EQ(frame.Get("data.width"), "288");
    EXPECT_EQ(frame.Get("data.height"), "144");
    ASSERT_EQ(Page(0)->shapes.size(), 1u);
    // The box is left, top, width, height. Here -5 became 72, the missing top 0, the width of 0
    // became 288 and the height of -1 became 144, and Publisher received the same numbers that the
    // answer reports.
    EXPECT_EQ(Page(0)->shapes[0]->box, (std::vector<int>{72, 0, 288, 144}));
    EXPECT_EQ(Page(0)->shapes[0]->text, L"Big sale");

    Result empty;
    Call(empty, "Office::Publisher_AddTextFrame", Args(id, R"(,"text":"   ")"));
    EXPECT_EQ(empty.Get("data.width"), "200");
    EXPECT_EQ(fake::CallsOf(L"TEXT").size(), 1u);  // a blank text is not written

    struct Case {
        const char* given;
        const char* kind;
        int code;
    };
    // The name is trimmed and put in lower case for both the lookup and the answer. An unknown
    // name is not an error: "blob" is reported back as given but drawn with code 1, the rectangle.
    const Case cases[] = {{" CIRCLE ", "circle", 9},
                          {"star", "star", 59},
                          {"RoundedRectangle", "roundedrectangle", 5},
                          {"blob", "blob", 1},
                          {"", "rectangle", 1}};
    for (const Case& c : cases) {
        Result r;
        Call(r, "Office::Publisher_AddShape", Args(id, std::string(",\"shape_type\":\"") + c.given + "\",\"width\":0"));
        EXPECT_EQ(r.Get("data.type"), c.kind) << r.text;
        EXPECT_EQ(r.Get("data.shape_type_code"), std::to_string(c.code));
        EXPECT_EQ(Page(0)->shapes.back()->code, c.code);
        EXPECT_EQ(Page(0)->shapes.back()->box, (std::vector<int>{0, 0, 144, 100}));
    }
}

TEST_F(OfficePublisherTest, InsertImagePassesThePictureAsEmbedded) {
    const std::string id = Create();
    Result missing;
    Call(missing, "Office::Publisher_InsertImage", Args(id, R"(,"image_path":" ")"));
    EXPECT_EQ(missing.Get("message"), "image_path is required");
    Result r;
    Call(r, "Office::Publisher_InsertImage", Args(id, R"(,"image_path":"C:\\img\\a.png","left":-1,"top":30)"));
    EXPECT_EQ(r.Get("data.image"), "C:\\img\\a.png") << r.text;
    EXPECT_EQ(r.Get("data.left"), "72");
    // After the path, 0 and -1 are Publisher's link-to-file and save-with-document arguments, so
    // the picture is stored in the publication and does not depend on the file later. The left of
    // -1 became 72, while the valid top of 30 was kept.
    EXPECT_EQ(fake::CallsOf(L"ADDPICTURE").back().args,
              (std::vector<std::wstring>{L"T:C:\\img\\a.png", L"I:0", L"I:-1", L"I:72", L"I:30"}));
}

// Each row makes one step of an operation fail and expects the same error text behind the
// operation's own prefix. The close comes last, after the rows that need the publication open.
TEST_F(OfficePublisherTest, AFailedCallEndsTheOperationWithItsErrorText) {
    const std::string id = Create();
    struct Case {
        const wchar_t* failing;
        const char* tool;
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {L"", "Office::Publisher_AddTextFrame", R"(,"page_number":3)", "Error adding text frame: Object error"},
        {L"PubDocument.PAGES", "Office::Publisher_AddPage", "", "Error adding page: Object error"},
        {L"PubTextRange.TEXT", "Office::Publisher_AddTextFrame", R"(,"text":"x")",
         "Error adding text frame: Object error"},
        {L"PubShapes.ADDSHAPE", "Office::Publisher_AddShape", "", "Error adding shape: Object error"},
        {L"PubDocument.EXPORTASFIXEDFORMAT", "Office::Publisher_ExportPDF", R"(,"output_path":"a")",
         "Error exporting PDF: Object error"},
        {L"PubDocument.SAVE", "Office::Publisher_SavePublication", "", "Error saving publication: Object error"},
        {L"PubDocument.CLOSE", "Office::Publisher_ClosePublication", "", "Error closing publication: Object error"},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that only that row's member fails and an earlier failure cannot
        // stop the call first.
        fake::TheWorld().failMembers = {};
        if (*c.failing != 0) {
            fake::TheWorld().failMembers.insert(c.failing);
        }
        Result r;
        Call(r, c.tool, Args(id, c.args));
        EXPECT_EQ(r.Get("code"), "FAILED") << c.tool;
        EXPECT_EQ(r.Get("message"), c.message) << c.tool;
    }
    // Only the row with the failing text got as far as adding a frame; the missing page and the
    // refused shape added nothing. What was done before a failure is not undone.
    EXPECT_EQ(Page(0)->shapes.size(), 1u);  // the frame whose text failed stays on the page
    fake::TheWorld().failMembers = {};
    Result stillThere;
    Call(stillThere, "Office::Publisher_SavePublication", Args(id, ""));
    EXPECT_EQ(stillThere.Get("data.status"), "saved");  // the failed close kept the registration
}

TEST_F(OfficePublisherTest, ExportReportsQualityAndKeepsThePathAsGiven) {
    const std::string id = Create();
    // Only 1 means standard; every other number tried, 0 and 7 included, counts as high. Quality 1
    // is kept last because the check after the loop reads the most recent export call.
    const std::pair<int, const char*> cases[] = {{0, "high"}, {2, "high"}, {7, "high"}, {1, "standard"}};
    for (const auto& [quality, word] : cases) {
        Result r;
        Call(r, "Office::Publisher_ExportPDF",
             Args(id, ",\"output_path\":\"out\\\\flyer\",\"quality\":" + std::to_string(quality)));
        EXPECT_EQ(r.Get("data.quality"), word) << quality;
        EXPECT_EQ(r.Get("data.file"), "out\\flyer");
    }
    // The path is passed on without an added ".pdf", unlike in the PowerPoint export.
    EXPECT_EQ(fake::CallsOf(L"EXPORTASFIXEDFORMAT").back().args,
              (std::vector<std::wstring>{L"I:3", L"T:out\\flyer", L"I:2"}));
}

TEST_F(OfficePublisherTest, SaveAndCloseFollowTheirArguments) {
    const std::string first = Create();
    const std::string second = Create();
    Result inPlace;
    Call(inPlace, "Office::Publisher_SavePublication", Args(first, ""));
    EXPECT_EQ(inPlace.Get("data.status"), "saved");
    Result as;
    // With a path the tool uses save-as instead of a plain save, so the save count below stays at
    // 1 from the first call.
    Call(as, "Office::Publisher_SavePublication", Args(first, R"(,"file_path":"C:\\p\\x.pub")"));
    EXPECT_EQ(as.Get("data.status"), "saved_as");
    EXPECT_EQ(App()->docs[0]->saves, 1);
    EXPECT_EQ(App()->docs[0]->savedAs, L"C:\\p\\x.pub");

    Result closed;
    // Another publication is still tracked, so the status is "closed" and Publisher keeps running.
    // The 0 reaches Publisher's Close as 0, while leaving save_changes out, as in the next close,
    // sends -1.
    Call(closed, "Office::Publisher_ClosePublication", Args(first, R"(,"save_changes":0)"));
    EXPECT_EQ(closed.Get("data.status"), "closed") << closed.text;
    EXPECT_EQ(closed.Get("data.publication_id"), first);
    EXPECT_EQ(closed.Get("data.save_changes"), "false");
    EXPECT_EQ(fake::CallsOf(L"CLOSE").back().args, std::vector<std::wstring>{L"I:0"});

    Result last;
    // Closing the last tracked publication also quits Publisher, and the status says so.
    Call(last, "Office::Publisher_ClosePublication", Args(second, ""));
    EXPECT_EQ(last.Get("data.status"), "closed_and_quit") << last.text;
    EXPECT_EQ(fake::CallsOf(L"CLOSE").back().args, std::vector<std::wstring>{L"I:-1"});
    EXPECT_EQ(App()->quits, 1);

    Result again;
    Call(again, "Office::Publisher_CreatePublication");
    // After the quit, the next create starts a second instance and numbering begins at 1 again,
    // which shows that the table was emptied together with the application.
    EXPECT_EQ(again.Get("data.tracking_index"), "1");
    EXPECT_EQ(Created(), 2);
}

}  // namespace
