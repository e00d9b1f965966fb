// Role profiles: the predefined table and its completion, applying profiles to the tool table, the custom
// profiles file (written atomically, failures reported), and the two profile commands of the main dialog with
// their boxes answered through the seam.
#include "editor/editor_roles.h"

#include <gtest/gtest.h>

#include "config/atomic_file.h"
#include "editor/editor_settings.h"
#include "tests/editor/editor_test_util.h"

namespace {

// The script for one test's boxes. A test queues `inputs`, presses a button or picks a profile,
// and afterwards reads `messages`. The two callbacks below are plain functions without a context
// argument, so they share this state through the global `g_answers`.
struct Answers {
    std::vector<std::wstring> inputs;  // returned in turn by the input box
    int32_t question = IDYES;
    std::vector<std::wstring> messages;  // every message box text
};
Answers g_answers;

// Records the text first, so a test can check a box whatever the reply was. The mask ignores icon
// bits: MB_YESNO | MB_ICONQUESTION still gets `question`, while MB_OK gets IDOK.
int32_t AnswerMessage(HWND, const std::wstring& text, const std::wstring&, UINT type) {
    g_answers.messages.push_back(text);
    return (type & MB_YESNO) == MB_YESNO ? g_answers.question : IDOK;
}

// Replies leave in the order they were queued. With nothing queued the reply is an empty string,
// which spares `front()` a call on an empty vector. The reply is copied before `erase`, which
// would invalidate a reference to it.
std::wstring AnswerInput(HWND, const std::wstring&, const std::wstring&, const std::wstring&) {
    if (g_answers.inputs.empty()) {
        return std::wstring();
    }
    const std::wstring answer = g_answers.inputs.front();
    g_answers.inputs.erase(g_answers.inputs.begin());
    return answer;
}

class Roles : public edtest::EditorFolder {
  protected:
    // The order matters: the base SetUp points the editor at the scratch folder before the dialog
    // loads from it, and it also resets the prompts, so the scripted ones have to be installed
    // after it. The base TearDown takes them out again.
    void SetUp() override {
        EditorFolder::SetUp();
        g_answers = Answers{};
        OpenDialog();
        UI_SetPrompts({&AnswerMessage, &AnswerInput});
    }
    std::wstring ProfilesFile() const { return dir_ + L"\\mcp_editor_profiles.json"; }
    // Profile indexes start at 1. The result is dereferenced unchecked, so the index must belong
    // to an existing profile.
    std::vector<std::string> Tools(int32_t index) { return Profiles_Get(index)->tools; }
    // CB_SETCURSEL does not make the combo box notify its parent, so the CBN_SELCHANGE that a
    // user's choice would cause is sent by hand.
    void Choose(int32_t item) {
        SendDlgItemMessageW(dialog_, kEdProfile, CB_SETCURSEL, item, 0);
        SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(kEdProfile, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog_, kEdProfile)));
    }
    int32_t ComboSelection() {
        return static_cast<int32_t>(SendDlgItemMessageW(dialog_, kEdProfile, CB_GETCURSEL, 0, 0));
    }
};

TEST_F(Roles, PredefinedProfilesAreCompletedToTenTools) {
    ASSERT_EQ(Profiles_Count(), 24);
    EXPECT_EQ(Profiles_Get(1)->id, L"junior_dev");
    EXPECT_EQ(Tools(1).size(), 10u);
    // Slots 8 and 9 are the tenth-tool completion at work: they bring the list up to the minimum.
    // Profile 11 below shows that ten is a floor and not a cap, since it keeps 20 tools.
    EXPECT_EQ(Tools(1)[8], "IQTools::Validate");
    EXPECT_EQ(Tools(1)[9], "WebTools::FetchText");
    EXPECT_EQ(Tools(1)[2], "DataTools::Echo") << "stored as written";
    EXPECT_EQ(Tools(2).back(), "ClipboardTools::Read");
    EXPECT_EQ(Tools(14).back(), "DataTools::GetInfo");
    EXPECT_EQ(Tools(11).size(), 20u);
    for (int32_t i = 1; i <= 24; ++i) {
        EXPECT_GE(Tools(i).size(), 10u);
        EXPECT_EQ(Profiles_Get(i)->isCustom, 0);
    }
    // The lookup ignores outer spaces and letter case, and returns the profile's index.
    EXPECT_EQ(Profiles_FindByName(L"  junior ENTWICKLER "), 1);
    EXPECT_TRUE(Profiles_HasTool(1, "DataTools::GetInfo")) << "through DataTools::Echo";
    EXPECT_FALSE(Profiles_HasTool(25, "DataTools::GetInfo"));
    // 24 profiles plus a first item that stands for no profile, so an item's position in the box
    // equals the profile index.
    EXPECT_EQ(SendDlgItemMessageW(dialog_, kEdProfile, CB_GETCOUNT, 0, 0), 25);
    EXPECT_EQ(ComboSelection(), 0);
}

TEST_F(Roles, ApplyingEnablesProfileAndBaselineOnly) {
    // Starting every row at 2 makes a row that the apply step skipped show up in the loop below.
    Tool_SetAllStates(2);
    ASSERT_TRUE(Profiles_Apply(dialog_, 1));
    EXPECT_EQ(ToolState_Base(StateOf("DataTools::GetInfo")), 1);
    EXPECT_EQ(ToolState_Base(StateOf("MemoryTools::Recall")), 1) << "a baseline tool";
    EXPECT_EQ(ToolState_Base(StateOf("IQTools::Validate")), 1);
    for (int32_t i = 1; i <= Tool_Count(); ++i) {
        EXPECT_NE(ToolState_Base(Tool_State(i)), 2) << Tool_Name(i);
    }
    // A state is a base value plus 4 when the tool is marked: 5 is base 1 with the mark, 4 is base
    // 0 with it. Applying a profile changes the base and leaves the mark, as the step from 5 to 4
    // after the second profile shows.
    EXPECT_EQ(StateOf("ClipboardTools::Read"), 5) << "the profile's own tool keeps its mark";
    ASSERT_TRUE(Profiles_Apply(dialog_, 20));  // cicd: FileTools::Copy stands for FileTools::List here
    EXPECT_EQ(ToolState_Base(StateOf("FileTools::List")), 1);
    EXPECT_EQ(ToolState_Base(StateOf("FileTools::Copy")), 0);
    EXPECT_EQ(StateOf("ClipboardTools::Read"), 4) << "an essential tool outside the profile: Disabled, marked";
    // Both ends of the index range are refused: 0 is the box's first item and 25 is one past the
    // last predefined profile.
    EXPECT_FALSE(Profiles_Apply(dialog_, 0));
    EXPECT_FALSE(Profiles_Apply(dialog_, 25));
    EXPECT_FALSE(Profiles_Apply(nullptr, 1));
}

TEST_F(Roles, ChoosingAProfileAsksFirst) {
    const int32_t zipBefore = StateOf("FileTools::Zip");
    g_answers.question = IDNO;
    Choose(1);
    // After a No the box falls back to its first item, so it does not show a profile that was not
    // applied.
    EXPECT_EQ(ComboSelection(), 0);
    ASSERT_EQ(g_answers.messages.size(), 1u);
    EXPECT_EQ(g_answers.messages[0],
              L"Profil 'Junior Entwickler' anwenden?\r\n\r\nLernfokus, Code-Erklaerungen, einfache Dateioperationen");
    EXPECT_EQ(StateOf("FileTools::Zip"), zipBefore) << "No changes nothing";
    g_answers.question = IDYES;
    Choose(3);
    EXPECT_EQ(ComboSelection(), 3);
    EXPECT_EQ(Status(), L"Profil angewendet: DevOps Engineer");
    EXPECT_EQ(ToolState_Base(StateOf("FileTools::Zip")), 1);
    EXPECT_EQ(ToolState_Base(StateOf("DataTools::GetInfo")), 0);
    Choose(0);
    // The two texts are the questions for profiles 1 and 3. Success is reported in the status line
    // and adds no box.
    EXPECT_EQ(g_answers.messages.size(), 2u) << "the first item applies nothing";
}

TEST_F(Roles, SavingTheCurrentSelection) {
    Tool_SetAllStates(0);
    Tool_SetState(Tool_FindIndex("FileTools::ReadFile"), 1);
    // State 5 has base 1, so a marked tool counts as enabled when the selection is saved.
    Tool_SetState(Tool_FindIndex("DataTools::GetInfo"), 5);
    Tool_SetState(Tool_FindIndex("WebTools::FetchText"), 2);  // AskUser is never part of a profile
    // The name is asked for first, then the description.
    g_answers.inputs = {L"Mein Profil \u00e4", L"Zwei Werkzeuge"};
    Click(kEdProfileSave);
    EXPECT_EQ(Status(), L"Profil gespeichert: Mein Profil \u00e4");
    ASSERT_EQ(Profiles_Count(), 25);
    const EditorProfile* p = Profiles_Get(25);
    EXPECT_EQ(p->id, L"custom_25");
    EXPECT_EQ(p->isCustom, 1);
    // The tools come out in table order, not in the order in which the states were set above.
    EXPECT_EQ(p->tools, (std::vector<std::string>{"DataTools::GetInfo", "FileTools::ReadFile"}));
    EXPECT_EQ(ComboSelection(), 25);
    // The file holds the custom profile without the predefined ones. The umlaut is written as a
    // six-character JSON escape, and the text ends with CR LF.
    EXPECT_EQ(testenv::ReadBytes(ProfilesFile()),
              "{\"profiles\":[{\"id\":\"custom_25\",\"name\":\"Mein Profil \\u00E4\",\"description\":"
              "\"Zwei Werkzeuge\",\"tools\":[\"DataTools::GetInfo\",\"FileTools::ReadFile\"]}]}\r\n");

    // the same name again overwrites in place; a predefined name is refused
    Tool_SetAllStates(1);
    // The name matches the stored one after trimming and without regard to case, umlaut included,
    // so profile 25 is replaced and the count stays at 25.
    g_answers.inputs = {L"  mein profil \u00c4 ", L""};
    Click(kEdProfileSave);
    ASSERT_EQ(Profiles_Count(), 25);
    ASSERT_EQ(Profiles_Get(25)->tools.size(), 60u) << "the first 60 enabled tools";
    EXPECT_EQ(Profiles_Get(25)->tools[0], Tool_Name(1));
    g_answers.inputs = {L" JUNIOR entwickler", L"x"};
    Click(kEdProfileSave);
    EXPECT_EQ(Status(), L"Fehler beim Speichern des Profils.");
    EXPECT_EQ(g_answers.messages.back(),
              L"Dieser Name ist ein vordefiniertes Profil und kann nicht ueberschrieben werden.");
    // A name of spaces counts as cancelling, which gives a status of its own instead of the
    // failure text.
    g_answers.inputs = {L"   "};
    Click(kEdProfileSave);
    EXPECT_EQ(Status(), L"Profil speichern abgebrochen.");
}

TEST_F(Roles, AFailedWriteIsReportedAndTheOldFileKept) {
    ASSERT_TRUE(testenv::WriteBytes(ProfilesFile(), "{\"profiles\":[]}\r\n"));
    AtomicFileCalls failing;
    // Replace and move both report failure, so neither way of putting the new file in place can
    // succeed.
    failing.replace = [](const wchar_t*, const wchar_t*) -> int32_t { return 0; };
    failing.move = failing.replace;
    UTL_SetAtomicFileCalls(failing);
    g_answers.inputs = {L"Neu", L""};
    Click(kEdProfileSave);
    // The real calls are restored before the first ASSERT, which would leave the test on failure
    // and let the failing ones reach later tests.
    UTL_SetAtomicFileCalls({});
    EXPECT_EQ(Status(), L"Fehler beim Speichern des Profils.");
    ASSERT_FALSE(g_answers.messages.empty());
    EXPECT_EQ(g_answers.messages.back(), L"Fehler beim Speichern des Profils.");
    EXPECT_EQ(testenv::ReadBytes(ProfilesFile()), "{\"profiles\":[]}\r\n");
}

TEST_F(Roles, CustomProfilesFromTheFile) {
    std::string tools;
    // Builds "T1","T2" and so on up to "T70", ten more than a profile keeps.
    for (int i = 1; i <= 70; ++i) {
        tools += (i > 1 ? ",\"T" : "\"T") + std::to_string(i) + "\"";
    }
    ASSERT_TRUE(testenv::WriteBytes(
        ProfilesFile(), "{\"profiles\":[{\"id\":\"x\",\"name\":\"Many\",\"tools\":[" + tools +
                            "]},{\"name\":\"Bare\",\"description\":5},{\"name\":\"Mixed\",\"tools\":[1,true,null,{}]},"
                            "{\"name\":\"Bare\"}]}"));
    // The four entries follow the 24 predefined profiles as 25 to 28. A description that is not a
    // string reads as empty, a missing tool list as no tools, and in a tool list numbers, booleans
    // and null become their text while an object becomes an empty name.
    UI_LoadProfiles(dialog_);
    ASSERT_EQ(Profiles_Count(), 28);
    EXPECT_EQ(Profiles_Get(25)->tools.size(), 60u);
    EXPECT_EQ(Profiles_Get(25)->tools[59], "T60");
    EXPECT_EQ(Profiles_Get(26)->description, L"");
    EXPECT_TRUE(Profiles_Get(26)->tools.empty());
    EXPECT_EQ(Profiles_Get(27)->tools, (std::vector<std::string>{"1", "true", "null", ""}));
    EXPECT_EQ(Profiles_FindByName(L"Bare"), 26) << "names may repeat; the first one is found";
    ASSERT_TRUE(Profiles_Apply(dialog_, 26));
    int32_t enabled = 0;
    for (int32_t i = 1; i <= Tool_Count(); ++i) {
        enabled += ToolState_Base(Tool_State(i)) == 1 ? 1 : 0;
    }
    EXPECT_EQ(enabled, 7) << "the baseline tools only (one of the eight has no row)";

    // A file that holds no profile list loads none, and a save leaves it whole rather than lose what it holds.
    for (const char* broken : {"not json", "{\"profiles\":{}}", "{\"profiles\":[{\"name\":\"Cut\""}) {
        ASSERT_TRUE(testenv::WriteBytes(ProfilesFile(), broken));
        // Loading replaces the custom profiles held in memory: the four from above are gone and
        // the count is back at 24.
        UI_LoadProfiles(dialog_);
        EXPECT_EQ(Profiles_Count(), 24) << broken;
        g_answers.inputs = {L"Neu", L""};
        Click(kEdProfileSave);
        EXPECT_EQ(Status(), L"Fehler beim Speichern des Profils.") << broken;
        EXPECT_EQ(g_answers.messages.back(), L"Fehler beim Speichern des Profils.") << broken;
        EXPECT_EQ(testenv::ReadBytes(ProfilesFile()), broken);
    }
    // An empty file is treated differently from a broken one: it holds nothing to lose, so the
    // save goes through and writes an empty profile list.
    ASSERT_TRUE(testenv::WriteBytes(ProfilesFile(), ""));
    UI_LoadProfiles(dialog_);
    EXPECT_EQ(Profiles_Count(), 24);
    ASSERT_TRUE(Profiles_SaveCustom(ProfilesFile()));
    EXPECT_EQ(testenv::ReadBytes(ProfilesFile()), "{\"profiles\":[]}\r\n");
}

}  // namespace
