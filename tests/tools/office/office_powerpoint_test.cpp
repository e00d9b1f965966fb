// The PowerPoint tools end to end through the Office dispatcher, against the in-process PowerPoint model.
#include "tools/office/office_fixture.h"
#include "tools/office/office_powerpoint.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

// Unlike the Outlook session, the PowerPoint instance and the table of registered presentations
// stay alive between tool calls. Each test therefore ends by shutting them down on the Office
// thread, before the base fixture tears down the environment; otherwise the next test would start
// with used slots and an old instance.
class OfficePptTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        Install(L"PowerPoint.Application");
    }
    void TearDown() override {
        INT_Office_RunOnThread([] { INT_PPT_Shutdown(); });
        OfficeTest::TearDown();
    }

    // Returns the id that later calls pass back. It uses EXPECT because GoogleTest's ASSERT macros
    // cannot be used in a function that returns a value, so after a failure the test goes on with
    // whatever id was read.
    std::string Create() {
        Result r;
        Call(r, "Office::PPT_CreatePresentation");
        EXPECT_EQ(r.Get("status"), "success") << r.text;
        return r.Get("data.presentation_id");
    }
    static fake::PptApp* App() { return fake::TheApps().ppt; }
    static int Created() { return fake::TheWorld().created[L"PowerPoint.Application"]; }
    // Pastes the rest straight after the id, so it must be empty or start with a comma, and any
    // text in it must already be escaped for JSON.
    static std::string Args(const std::string& id, const std::string& rest) {
        return "{\"presentation_id\":\"" + id + "\"" + rest + "}";
    }
};

TEST_F(OfficePptTest, CreateRegistersUpToTenPresentationsOnOneInstance) {
    const std::string first = Create();
    EXPECT_EQ(first.rfind("PPT_", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 2), "_2");
    EXPECT_EQ(App()->visible, L"False");
    EXPECT_NE(officefix::TakeLog().find("PowerPoint: Application created successfully"), std::string::npos);
    // Nine more after the first fill all ten slots, still on one PowerPoint instance.
    for (int i = 0; i < 9; ++i) {
        Create();
    }
    EXPECT_EQ(Created(), 1);
    Result full;
    // The presentation is created before a free slot is looked for, so this failed call still
    // leaves one more open in PowerPoint: 11 open against 10 registered.
    Call(full, "Office::PPT_CreatePresentation");
    EXPECT_EQ(full.Get("status"), "error");
    EXPECT_EQ(full.Get("code"), "FAILED");
    EXPECT_EQ(full.Get("message"), "Presentation tracking array full");
    EXPECT_EQ(App()->presentations.size(), 11u);  // the eleventh stays open, unregistered
}

// A refused start must not be remembered: the second call has to try again and succeed without any
// reset in between.
TEST_F(OfficePptTest, CreateReportsARefusedServerAndTriesAgainNextTime) {
    fake::TheWorld().refuseCreate = true;
    Result refused;
    Call(refused, "Office::PPT_CreatePresentation");
    EXPECT_EQ(refused.Get("message"), "Failed to create PowerPoint.Application COM object");
    fake::TheWorld().refuseCreate = false;
    Result created;
    Call(created, "Office::PPT_CreatePresentation");
    EXPECT_EQ(created.Get("data.status"), "created");
    EXPECT_EQ(created.Get("data.slides"), "0");
}

TEST_F(OfficePptTest, OpenChecksThePathBeforeStartingPowerPoint) {
    Result blank;
    Call(blank, "Office::PPT_OpenPresentation", R"({"file_path":"   "})");
    EXPECT_EQ(blank.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(blank.Get("message"), "file_path is required");

    const std::string absent = plain::Utf8(scratch_) + "\\none.pptx";
    // The spaces around the path are removed before the file is looked for, as the message shows
    // by naming the trimmed path. Neither this nor the blank path may start PowerPoint.
    Result missing;
    Call(missing, "Office::PPT_OpenPresentation", "{\"file_path\":" + UTL_JsonQuote(" " + absent + " ") + "}");
    EXPECT_EQ(missing.Get("message"), "File not found: " + absent);
    EXPECT_EQ(Created(), 0);

    const std::wstring real = scratch_ + L"\\deck.pptx";
    ASSERT_TRUE(testenv::WriteBytes(real, "x"));
    Result opened;
    Call(opened, "Office::PPT_OpenPresentation", "{\"file_path\":" + UTL_JsonQuote(plain::Utf8(real)) + "}");
    EXPECT_EQ(opened.Get("data.status"), "opened") << opened.text;
    EXPECT_EQ(opened.Get("data.file"), plain::Utf8(real));
    EXPECT_EQ(opened.Get("data.slides"), "1");
    // In the log, T: marks a text argument and I: an integer. After the path come PowerPoint's
    // read-only, untitled and with-window arguments, in that order: off, off and on (-1 is
    // Office's true).
    EXPECT_EQ(fake::CallsOf(L"OPEN").back().args, (std::vector<std::wstring>{L"T:" + real, L"I:0", L"I:0", L"I:-1"}));
}

// The cases share one presentation and each adds a slide, so their order matters: `before` is also
// the row's place in the list, and a row moved or inserted needs new numbers from there on.
TEST_F(OfficePptTest, AddSlidePlacesTheSlideWherePositionSays) {
    const std::string id = Create();
    struct Case {
        const char* position;
        int layout;
        int index;  // with `before` slides already there
        int before;
        // A layout below 1 is sent as 1, and the answer reports the layout sent, not the one asked
        // for.
        int layoutSent;
    };
    // With n slides present, "end", an empty text, words, and numbers below 1 or past the end all
    // give n + 1: "0" with 4 slides gives 5. Otherwise the leading number is rounded and used:
    // "2.6" gives 3 and "3rd" gives 3, both placed among the existing slides.
    const Case cases[] = {
        {"end", 2, 1, 0, 2}, {"", 1, 2, 1, 1},    {"END", 0, 3, 2, 1}, {"1", 2, 1, 3, 2},    {"0", 2, 5, 4, 2},
        {"-2", 2, 6, 5, 2},  {"abc", 2, 7, 6, 2}, {"99", 2, 8, 7, 2},  {"2.6", -4, 3, 8, 1}, {"3rd", 2, 3, 9, 2},
    };
    for (const Case& c : cases) {
        Result r;
        Call(r, "Office::PPT_AddSlide",
             Args(id, std::string(",\"position\":\"") + c.position + "\",\"layout\":" + std::to_string(c.layout)));
        EXPECT_EQ(r.Get("data.status"), "slide_added") << c.position << r.text;
        EXPECT_EQ(r.Get("data.slide_index"), std::to_string(c.index)) << c.position;
        EXPECT_EQ(r.Get("data.layout"), std::to_string(c.layoutSent)) << c.position;
        EXPECT_EQ(r.Get("data.total_slides"), std::to_string(c.before + 1)) << c.position;
        EXPECT_EQ(fake::CallsOf(L"ADD").back().args,
                  (std::vector<std::wstring>{L"I:" + std::to_wstring(c.index), L"I:" + std::to_wstring(c.layoutSent)}));
    }
}

TEST_F(OfficePptTest, LookupFallsBackToTheActivePresentationOnlyForEmptyOrActive) {
    Result early;
    // The lookup must not start PowerPoint: with no instance there is no active presentation, so
    // the call fails and the creation count stays 0.
    Call(early, "Office::PPT_AddSlide", Args("active", ""));
    EXPECT_EQ(early.Get("message"), "Presentation not found: active");  // PowerPoint not started yet
    EXPECT_EQ(Created(), 0);

    Create();
    for (const char* id : {"", "active"}) {
        Result r;
        Call(r, "Office::PPT_AddSlide", Args(id, ""));
        EXPECT_EQ(r.Get("data.status"), "slide_added") << id;
    }
    EXPECT_EQ(App()->active->slides.size(), 2u);
    // "Active" differs only in case and is still treated as an ordinary id, and an id that merely
    // looks right is not swapped for the active presentation. Otherwise a stale id would change
    // the wrong document.
    for (const char* id : {"Active", "PPT_1.5_9"}) {
        Result r;
        Call(r, "Office::PPT_ExportPDF", Args(id, ",\"output_path\":\"x\""));
        EXPECT_EQ(r.Get("message"), std::string("Presentation not found: ") + id);
    }
}

TEST_F(OfficePptTest, AddTextFindsTheShapeByNameAliasOrFirstTextFrame) {
    const std::string id = Create();
    Result slide;
    Call(slide, "Office::PPT_AddSlide", Args(id, ",\"layout\":2"));
    fake::PptSlide* s = App()->active->slides[0];
    // Placed first so that the fallback has to pass over a shape that cannot hold text; picking
    // simply the first shape would fail.
    s->shapes.insert(s->shapes.begin(), new fake::PptShape(L"Picture 3", false));  // no text frame, first in order
    struct Case {
        const char* shape;
        fake::PptShape* target;
    };
    const Case cases[] = {
        {"content", s->Shape(L"Content Placeholder 2")},
        {"Title 1", s->Shape(L"Title 1")},
        {"", s->Shape(L"Title 1")},
        {"nothing like it", s->Shape(L"Title 1")},  // the first shape that has a text frame
    };
    for (const Case& c : cases) {
        // Three of the four cases write to Title 1, so its text is cleared first; otherwise the
        // text left by an earlier case would let a later one pass.
        c.target->text.clear();
        Result r;
        Call(r, "Office::PPT_AddText", Args(id, std::string(",\"shape\":\"") + c.shape + "\",\"text\":\"Héllo\""));
        EXPECT_EQ(r.Get("data.status"), "text_added") << c.shape << r.text;
        EXPECT_EQ(r.Get("data.shape"), *c.shape ? c.shape : "Title");
        // The length counts characters, not bytes: the accented letter takes two bytes in UTF-8,
        // so a byte count would give 6.
        EXPECT_EQ(r.Get("data.text_length"), "5");
        EXPECT_EQ(c.target->text, L"Héllo") << c.shape;
    }

    Result noSlide;
    Call(noSlide, "Office::PPT_AddText", Args(id, ",\"slide_index\":5,\"text\":\"x\""));
    EXPECT_EQ(noSlide.Get("message"), "Slide not found: 5");
    Result noText;
    Call(noText, "Office::PPT_AddText", Args(id, ",\"text\":\"  \""));
    EXPECT_EQ(noText.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(noText.Get("message"), "text is required");

    // The slide holds plain pointers, and shrinking the vector would not release them, so each
    // removed shape gives up its reference first.
    for (size_t i = 1; i < s->shapes.size(); ++i) {
        s->shapes[i]->Release();
    }
    s->shapes.resize(1);  // only the picture is left
    Result none;
    Call(none, "Office::PPT_AddText", Args(id, ",\"shape\":\"body\",\"text\":\"x\""));
    EXPECT_EQ(none.Get("message"), "Shape not found: body");
}

TEST_F(OfficePptTest, ExportNamesAPdfAndFallsBackToSaveAs) {
    const std::string id = Create();
    const std::string dir = plain::Utf8(scratch_);
    Result plainName;
    // A name without the extension gets ".pdf" added. The "deck.PDF" case below shows that the
    // ending is compared without regard to case, so it is not added twice.
    Call(plainName, "Office::PPT_ExportPDF", Args(id, ",\"output_path\":" + UTL_JsonQuote(dir + "\\out")));
    EXPECT_EQ(plainName.Get("data.file"), dir + "\\out.pdf") << plainName.text;
    EXPECT_EQ(fake::CallsOf(L"SAVEAS").size(), 0u);

    // With the normal export failing, the tool must turn to SaveAs with format 32, PowerPoint's
    // number for PDF. Failures are added one by one, so the last call finds both ways closed and
    // only then reports an error.
    fake::TheWorld().failMembers.insert(L"Presentation.EXPORTASFIXEDFORMAT");
    Result fallback;
    Call(fallback, "Office::PPT_ExportPDF", Args(id, ",\"output_path\":\"deck.PDF\""));
    EXPECT_EQ(fallback.Get("data.status"), "exported");
    EXPECT_EQ(fallback.Get("data.file"), "deck.PDF");
    EXPECT_EQ(fake::CallsOf(L"SAVEAS").back().args, (std::vector<std::wstring>{L"T:deck.PDF", L"I:32"}));

    fake::TheWorld().failMembers.insert(L"Presentation.SAVEAS");
    Result failed;
    Call(failed, "Office::PPT_ExportPDF", Args(id, ",\"output_path\":\"deck\""));
    EXPECT_EQ(failed.Get("message"), "Failed to export PDF");
    EXPECT_EQ(failed.Get("code"), "FAILED");
}

TEST_F(OfficePptTest, CloseSavesWhenAskedAndQuitsWithTheLastPresentation) {
    const std::string first = Create();
    const std::string second = Create();
    fake::PptPres* firstPres = App()->presentations[0];
    // Closing makes PowerPoint drop its reference, which could free the object. The extra one
    // keeps it alive until its save count has been read, and is given back right after.
    firstPres->AddRef();
    Result kept;
    Call(kept, "Office::PPT_ClosePresentation", Args(first, ""));  // save_changes defaults to 1
    EXPECT_EQ(kept.Get("data.status"), "closed") << kept.text;
    EXPECT_EQ(kept.Get("data.remaining"), "1");
    EXPECT_EQ(firstPres->saves, 1);
    firstPres->Release();

    // The first presentation has left the list, so index 0 is now the second one.
    fake::PptPres* secondPres = App()->presentations[0];
    fake::TheWorld().failMembers.insert(L"Presentation.SAVE");
    Result unsaved;
    Call(unsaved, "Office::PPT_ClosePresentation", Args(second, ""));
    EXPECT_EQ(unsaved.Get("message"), "Failed to save presentation: " + second);
    EXPECT_FALSE(secondPres->closed);  // the changes are not dropped

    Result dropped;
    // Saving is still set to fail, yet this succeeds because save_changes 0 skips it. It also
    // shows that the failed save left the presentation registered under its id. With no
    // presentation left, PowerPoint is quit.
    Call(dropped, "Office::PPT_ClosePresentation", Args(second, ",\"save_changes\":0"));
    EXPECT_EQ(dropped.Get("data.save_changes"), "0");
    EXPECT_EQ(App()->quits, 1);
    Create();
    EXPECT_EQ(Created(), 2);  // quitting let go of the instance
}

// A failed close and a failed save are handled differently: after a failed save the id stays valid
// for another try, but after a failed close the id is gone even though the presentation is still
// open.
TEST_F(OfficePptTest, CloseAllAndAFailedCloseStillFreeTheSlots) {
    const std::string id = Create();
    fake::TheWorld().failMembers.insert(L"Presentation.CLOSE");
    Result failed;
    Call(failed, "Office::PPT_ClosePresentation", Args(id, ",\"save_changes\":0"));
    EXPECT_EQ(failed.Get("message"), "Close failed");
    Result again;
    Call(again, "Office::PPT_ClosePresentation", Args(id, ",\"save_changes\":0"));
    EXPECT_EQ(again.Get("message"), "Presentation not found: " + id);  // its slot went with the failed close
    fake::TheWorld().failMembers.clear();

    Create();
    Create();
    Result all;
    // The word is accepted in any case here, unlike "active" in the lookup.
    Call(all, "Office::PPT_ClosePresentation", Args("All", ""));
    EXPECT_EQ(all.Get("data.status"), "all_closed");
    EXPECT_EQ(all.Get("data.count"), "0");
    // Two saves for three presentations: the two closed together were saved by default, while the
    // first was closed with save_changes 0.
    EXPECT_EQ(fake::CallsOf(L"SAVE").size(), 2u);
    EXPECT_EQ(App()->presentations.size(), 1u);  // the one whose close failed is still open in PowerPoint,
    EXPECT_EQ(App()->quits, 0);                  // so PowerPoint is not quit under it
}

// A presentation the user opened in the same PowerPoint is not ours to close: PowerPoint is quit only when it
// holds none.
TEST_F(OfficePptTest, PowerPointStaysWhileTheUserHasPresentationsOpen) {
    const std::string ours = Create();
    fake::PptApp* app = App();
    fake::PptPres* users = new fake::PptPres(app, L"C:\\user\\plan.pptx");  // the application's reference
    // Added directly to the application's list, so PowerPoint holds it but the tools have no slot
    // for it, as when a user opens a file by hand.
    app->presentations.push_back(users);

    Result closed;
    Call(closed, "Office::PPT_ClosePresentation", Args(ours, ",\"save_changes\":0"));
    EXPECT_EQ(closed.Get("data.remaining"), "0") << closed.text;
    Result all;
    // With nothing registered, "all" still succeeds and still decides whether to quit. It has to
    // count what PowerPoint holds, not the registered ones, or it would quit with the user's file
    // open.
    Call(all, "Office::PPT_ClosePresentation", Args("all", ",\"save_changes\":0"));
    EXPECT_EQ(all.Get("data.status"), "all_closed") << all.text;
    EXPECT_EQ(app->quits, 0);
    ASSERT_EQ(app->presentations.size(), 1u);
    EXPECT_FALSE(users->closed);
    Create();
    EXPECT_EQ(Created(), 1);  // the running instance is used again

    app->Remove(users);  // the user closes theirs
    Result last;
    // Nothing is left to close, but PowerPoint is now empty, so this same request quits it.
    Call(last, "Office::PPT_ClosePresentation", Args("all", ",\"save_changes\":0"));
    EXPECT_EQ(app->quits, 1);
}

}  // namespace
