// Rules templates, rules files, transcript paths and the setup summary on a window holding the arena's setup
// controls. Files live in a temporary folder with a non-Latin name; the file dialog goes through its seam.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "ai/providers/openai_settings.h"
#include "config/atomic_file.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "tests/ui/arena/arena_form_fixture.h"
#include "tests/ui/arena/arena_temp_folder.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_slots.h"

namespace {

// Returns the bytes undecoded, because the tests check which encoding a file was saved in, not
// just its text.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    UTL_ReadFileBytesW(plain::Wide(path), bytes);
    return bytes;
}

// The writer reports success as 1; turning that into a bool lets a test stop with ASSERT_TRUE when
// its input file could not be prepared.
bool WriteBytes(const std::string& path, const std::string& bytes) {
    return UTL_AtomicWriteFileW(plain::Wide(path), bytes) == 1;
}

// The setup tab as far as rules and summary go.
class RulesForm : public ::testing::Test {
  protected:
    // The controls must exist before the templates are filled in and before any rules function
    // runs, since these find them by number: 2041 holds the rules, 2112 the template list, 2111
    // the status line, 2117 the character count, 2105 the topic and 2129 the summary.
    void SetUp() override {
        form_.Check(2002);
        form_.Edit(2105);
        form_.MultiEdit(2041);
        form_.Combo(2112, {});
        form_.Add(L"STATIC", 2117);
        form_.Add(L"STATIC", 2111, 0, L"Ready.");
        form_.MultiEdit(2129);
        form_.Slots();
        DialogForm_FillRulesTemplates(form_.hwnd());
        // The chosen path is a static member and outlives the test object, so a path from an
        // earlier test is cleared. Left empty, it acts as a cancelled dialog.
        g_chosen.clear();
        DialogForm_SetBrowseFn(&Choose);
    }
    // The seam is process-wide and would otherwise keep pointing at this fixture's function after
    // the test.
    void TearDown() override { DialogForm_SetBrowseFn(nullptr); }

    std::string Text(int32_t id) const { return DialogForm_GetCtlText(form_.hwnd(), id); }
    void SetRules(const std::string& text) const { DialogForm_SetCtlText(form_.hwnd(), 2041, text); }

    // Takes the place of the file dialog: it records how it was asked and returns the path the
    // test has put in g_chosen. It is static because the seam takes a plain function, which is
    // also why the members it uses are static.
    static std::string Choose(HWND, int32_t mode, const std::string& title, const std::string& initial) {
        g_mode = mode;
        g_title = title;
        g_initial = initial;
        return g_chosen;
    }
    static inline std::string g_chosen;
    // Starts at -1 because 0 stands for loading and 1 for saving. It is not reset between tests,
    // so it means something only after a load or save in the same test.
    static inline int32_t g_mode = -1;
    static inline std::string g_title, g_initial;

    ArenaForm form_;
    TempFolder folder_;
};

TEST_F(RulesForm, TemplatesByNameAndSpelling) {
    const std::string socratic = DialogForm_RulesTemplateText("Socratic");
    struct Case {
        const char* name;
        std::string text;
    };
    // Names are matched without regard to case, outer blanks or a hyphen, and a longer spelling
    // such as "rebuttal" finds its template. A blank name and "custom" give no text, while an
    // unknown name gives the default rules.
    const Case cases[] = {
        {"", ""},
        {" custom ", ""},
        {"DEFAULT", DialogForm_DefaultRules()},
        {"  socratic", socratic},
        {"Steelman then rebuttal", DialogForm_RulesTemplateText("Steelman then rebut")},
        {"fact check", DialogForm_RulesTemplateText("Fact-check")},
        {"Something else", DialogForm_DefaultRules()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogForm_RulesTemplateText(c.name), c.text);
    }
    const std::string rules = DialogForm_DefaultRules();
    // The first rule has 36 characters, the line break 2 and the start of the second rule 2, which
    // makes 40. The check thus also fixes the kind of line break.
    EXPECT_EQ(rules.substr(0, 40), "1) Stay on the topic and be concise.\r\n2)");
    EXPECT_NE(rules.back(), '\n');
    EXPECT_EQ(std::count(socratic.begin(), socratic.end(), '\n'), 4);  // five lines, no break after the last
    EXPECT_EQ(socratic.substr(socratic.size() - 47), "5) Use first-person; address the other by name.");
    // An unknown name falls back to the default rules without complaint, so the row that compares
    // two spellings of this template would also pass if neither were known. This check rules that
    // out.
    EXPECT_NE(DialogForm_RulesTemplateText("Fact-check"), DialogForm_DefaultRules());
}

TEST_F(RulesForm, ApplyingATemplateWritesRulesCountAndStatus) {
    SetRules("my own rules");
    DialogForm_SelectComboText(form_.hwnd(), 2112, "Custom");
    DialogForm_ApplyRulesTemplate(form_.hwnd(), "Custom");
    EXPECT_EQ(Text(2041), "my own rules");  // "Custom" leaves the text alone

    // The status line repeats the name as it was given, trimmed only, while the list shows the
    // item's own spelling.
    DialogForm_ApplyRulesTemplate(form_.hwnd(), " strict DEBATE ");
    EXPECT_EQ(Text(2041), DialogForm_RulesTemplateText("Strict debate"));
    EXPECT_EQ(Text(2112), "Strict debate");
    EXPECT_EQ(Text(2111), "Rules template: strict DEBATE");

    DialogForm_ApplyRulesTemplate(form_.hwnd(), "Unheard of");
    EXPECT_EQ(Text(2041), DialogForm_DefaultRules());
    EXPECT_EQ(Text(2112), "Strict debate");  // no such item: the selection stays
    EXPECT_EQ(Text(2111), "Rules template: Unheard of");
    // The guard must be down again once a template has been applied.
    EXPECT_FALSE(DialogForm_RulesChangeGuard());

    SetRules(std::string(121, 'x'));
    DialogForm_UpdateRulesChars(form_.hwnd());
    // The estimate is one token for four characters, rounded up: 121 / 4 is 30.25 and gives 31.
    // Two characters give 1 further down, where counting the four bytes would show "Chars: 4".
    EXPECT_EQ(Text(2117), "Chars: 121  (~31 tok)");
    SetRules("\xD0\x96\xD0\x96");  // characters, not bytes
    DialogForm_UpdateRulesChars(form_.hwnd());
    EXPECT_EQ(Text(2117), "Chars: 2  (~1 tok)");
}

// Rules files are read without write access: a file that another program holds open for reading and a missing
// file (which must not be created) are what an open for writing gets wrong. A read-only file is one more on Windows;
// tests run as root, which Wine lets open it for writing, so that case passes either way here.
TEST_F(RulesForm, LoadingReadsWithoutWriteAccess) {
    const std::string readOnly = folder_.File(L"read_only.txt");
    ASSERT_TRUE(WriteBytes(readOnly, "1) Be brief."));
    SetFileAttributesW(plain::Wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
    g_chosen = readOnly;
    DialogForm_LoadRules(form_.hwnd());
    EXPECT_EQ(Text(2041), "1) Be brief.");
    EXPECT_EQ(Text(2111), "Rules loaded: " + readOnly);
    // Loaded text belongs to no template, so the list moves to "Custom".
    EXPECT_EQ(Text(2112), "Custom");
    EXPECT_EQ(g_mode, 0);
    EXPECT_EQ(g_title, "Load Rules");
    EXPECT_EQ(g_initial, "dialog_rules.txt");

    const std::string held = folder_.File(L"held.txt");
    ASSERT_TRUE(WriteBytes(held, "2) Be kind."));
    // Sharing only reading makes Windows refuse every other open that asks for write access while
    // this handle is held. The load succeeds only if it asks for reading alone.
    const HANDLE reader = CreateFileW(plain::Wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    g_chosen = held;
    DialogForm_LoadRules(form_.hwnd());
    // The handle must stay open until the load is done, or the sharing rule would not be tested.
    CloseHandle(reader);
    EXPECT_EQ(Text(2041), "2) Be kind.");

    const std::string missing = folder_.File(L"missing.txt");
    g_chosen = missing;
    DialogForm_LoadRules(form_.hwnd());
    EXPECT_EQ(Text(2111), "Rules load failed.");
    EXPECT_EQ(Text(2041), "2) Be kind.");  // kept
    // The lookup must find no file: a load that opened the path with permission to create it would
    // have left an empty one behind.
    EXPECT_EQ(GetFileAttributesW(plain::Wide(missing).c_str()), INVALID_FILE_ATTRIBUTES);

    g_chosen.clear();  // cancelled: nothing happens
    // The failed load left its message in the status line. Setting a known text first is what lets
    // the check see that a cancelled dialog writes nothing.
    DialogForm_SetCtlText(form_.hwnd(), 2111, "Ready.");
    DialogForm_LoadRules(form_.hwnd());
    EXPECT_EQ(Text(2111), "Ready.");
}

TEST_F(RulesForm, RulesRoundTripThroughFilesInAnsiOrUtf8) {
    struct Case {
        const char* rules;
        const char* bytes;  // what the file holds
    };
    // The first row is plain ASCII and reads the same in either encoding. The second expects one
    // byte for each special character, E9 and 80 as in code page 1252, where UTF-8 would take two
    // and three.
    const Case cases[] = {
        {"1) Plain.\r\n2) Text.", "1) Plain.\r\n2) Text."},
        {"1) Caf\xC3\xA9 \xE2\x82\xAC", "1) Caf\xE9 \x80"},  // fits the ANSI code page: written as older files are
        {"1) \xD0\x93\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x80\xD0\xB8 \xE4\xBD\xA0\xE5\xA5\xBD",
         "1) \xD0\x93\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x80\xD0\xB8 \xE4\xBD\xA0\xE5\xA5\xBD"},  // does not: UTF-8
    };
    // The file name is non-Latin too, so the path has to stay in Unicode on its way to the file
    // system.
    const std::string path = folder_.File(L"\x898F\x5247.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        SetRules(c.rules);
        g_chosen = path;
        DialogForm_SaveRules(form_.hwnd());
        EXPECT_EQ(Text(2111), "Rules saved: " + path);
        EXPECT_EQ(ReadBytes(path), c.bytes);
        // The rules are emptied between saving and loading; otherwise the text still in the
        // control would pass the check even if the load did nothing.
        SetRules("");
        DialogForm_LoadRules(form_.hwnd());
        EXPECT_EQ(Text(2041), c.rules);
    }
    EXPECT_EQ(g_title, "Load Rules");

    // The mark has to be recognised and dropped: the rules must start with "1)" and not with an
    // invisible character.
    ASSERT_TRUE(WriteBytes(path,
                           "\xEF\xBB\xBF"
                           "1) \xC3\xA4"));  // UTF-8 with a byte-order mark
    DialogForm_LoadRules(form_.hwnd());
    EXPECT_EQ(Text(2041), "1) \xC3\xA4");
}

TEST_F(RulesForm, SavingOverALongerFileLeavesExactlyTheRules) {
    const std::string path = folder_.File(L"dialog_rules.txt");
    // The old content is far longer than the 9 characters saved over it, so a writer that does not
    // shorten the file would leave a tail of z.
    ASSERT_TRUE(WriteBytes(path, std::string(5000, 'z')));
    SetRules("1) Short.");
    g_chosen = path;
    DialogForm_SaveRules(form_.hwnd());
    EXPECT_EQ(ReadBytes(path), "1) Short.");
    EXPECT_EQ(g_mode, 1);
    EXPECT_EQ(g_title, "Save Rules");

    // The parent folder does not exist, so the write must fail and the status line must say so.
    g_chosen = folder_.File(L"no_such_folder\\rules.txt");
    DialogForm_SaveRules(form_.hwnd());
    EXPECT_EQ(Text(2111), "Rules save failed.");
}

TEST_F(RulesForm, AnEmptyFileEmptiesTheRulesAndTheSummaryWarns) {
    const std::string path = folder_.File(L"empty.txt");
    ASSERT_TRUE(WriteBytes(path, ""));
    SetRules("old");
    // The topic is filled in so that its own warning stays away and the rules warning comes
    // directly after the heading, as the search text below requires.
    DialogForm_SetCtlText(form_.hwnd(), 2105, "Tabs or spaces");
    g_chosen = path;
    DialogForm_LoadRules(form_.hwnd());
    // An empty file is a valid load and clears the rules, unlike a missing file, which leaves them
    // as they were.
    EXPECT_EQ(Text(2041), "");
    EXPECT_EQ(Text(2112), "Custom");
    // No summary update is called before this check, so loading must have refreshed the summary
    // itself.
    EXPECT_NE(Text(2129).find("Warnings:\r\n- Rules are empty.\r\n"), std::string::npos);

    SetRules("   ");  // blanks only still count as rules
    DialogForm_UpdateSummary(form_.hwnd());
    EXPECT_EQ(Text(2129).find("Rules are empty"), std::string::npos);
}

TEST_F(RulesForm, SummaryListsTheSlotsAndWarnsInOrder) {
    // The key warning appears only if no key is found, so the stored key, the provider keys and
    // the environment variable are all emptied. The stored key is kept here and put back once the
    // summary has been built.
    const std::string saved = AIU_GetAPI_Key();
    AIU_SetAPI_Key("");
    MCP_Config_ClearProviderKeys();
    _wputenv(L"OPENAI_API_KEY=");
    const HWND window = form_.hwnd();
    DialogForm_SetCheck(window, 2002, 1);
    SetRules("1) R");
    DialogForm_SetCheck(window, 2020, 1);
    DialogForm_SetCtlText(window, 2043, "Ada");
    DialogForm_SetSlotProviderModel(window, 1, "local", "qwen2.5-7b", false);
    DialogForm_SetCheck(window, 2057, 1);
    DialogForm_SetCheck(window, 2049, 0);
    DialogForm_SetCheck(window, 2021, 1);
    DialogForm_SetSlotProvider(window, 2, "openai");
    // Only the provider was set for the second slot; emptying its model field is what brings up
    // the missing-model warning.
    DialogForm_SetCtlText(window, 2025, "");
    DialogForm_SetCheck(window, 2047, 1);
    DialogForm_SetCheck(window, 2053, 1);
    DialogForm_SetCheck(window, 2022, 1);
    DialogForm_SetSlotProviderModel(window, 3, "local", "<None>", false);  // a placeholder is not "missing"
    DialogForm_UpdateSummary(window);
    AIU_SetAPI_Key(saved);

    // The whole text is compared, so spacing and order count as well. Warnings come as missing
    // models, then the topic, then missing keys. The two local slots need no key and get no such
    // warning, and "1) R" is counted as 4 characters.
    const std::string expected =
        "Dialog Feature: ON\r\n"
        "Topic: (empty)\r\n"
        "Rules: 4 chars\r\n"
        "\r\n"
        "A: ON  Ada\r\n"
        "    Provider: LM-Studio\r\n"
        "    Model: qwen2.5-7b\r\n"
        "    Mode: direct\r\n"
        "    Voice: ON (alloy)\r\n"
        "    Log: \r\n"
        "\r\n"
        "B: ON  (no name)\r\n"
        "    Provider: OpenAI\r\n"
        "    Model: (none)\r\n"
        "    Mode: (default)\r\n"
        "    Voice: OFF\r\n"
        "    Log: Seed In\r\n"
        "\r\n"
        "C: ON  (no name)\r\n"
        "    Provider: LM-Studio\r\n"
        "    Model: <None>\r\n"
        "    Mode: direct\r\n"
        "    Voice: OFF\r\n"
        "    Log: \r\n"
        "\r\n"
        "Warnings:\r\n"
        "- Missing model for B\r\n"
        "- Topic is empty.\r\n"
        "- Missing API key for B (OpenAI).\r\n";
    EXPECT_EQ(Text(2129), expected);
}

TEST(ArenaTranscripts, FileTokensFitFileNames) {
    struct Case {
        const char* text;
        // A max of 0 means no cut. Otherwise it counts characters, not bytes: the last row keeps
        // three Cyrillic letters, which are six bytes.
        int32_t max;
        const char* token;
    };
    // The part up to the colon is dropped, a run of blanks becomes one underscore, and dots become
    // dashes. If nothing is left, the token is "none", so a file name never gets an empty part.
    const Case cases[] = {
        {"openai: gpt 4o", 0, "gpt_4o"},                              // provider prefix and blank
        {"a*b?c<d>e|f\"g/h\\i", 0, "a-b-c-d-e-f-g-h-i"},              // characters a file name cannot hold
        {"qwen2.5-7b-instruct-q4_k_m-gguf", 16, "qwen2-5-7b-instr"},  // 30 characters cut to 16
        {"....", 0, "--"},                                            // dashes, then one "--" pass
        {"a  b", 0, "a_b"},
        {"   ", 0, "none"},
        {"provider:", 0, "none"},
        {"\xD0\x9C\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C", 3, "\xD0\x9C\xD0\xBE\xD0\xB4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DialogForm_FileToken(c.text, c.max), c.token);
    }
    std::string joined;
    // A blank token adds nothing, not even a separator, so the underscore appears only between two
    // tokens that have text.
    DialogForm_AppendToken(joined, "  ");
    DialogForm_AppendToken(joined, " a ");
    DialogForm_AppendToken(joined, "b");
    EXPECT_EQ(joined, "a_b");
}

// Each 0 in the shape stands for any digit and the other characters must match exactly. Comparing
// the lengths first keeps text[i] in range. Only the form is checked, not whether the date exists.
bool IsTimestamp(const std::string& text) {
    const std::string shape = "00-00-0000_00-00-00";
    if (text.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

TEST(ArenaTranscripts, PathsNameTheUsedModelsInTheDesktopFolder) {
    TempFolder home;
    const std::wstring desktop = home.Wide() + L"Desktop\\";
    // The buffer starts empty and stays so if the variable is not set; the last line of the test
    // relies on that to tell the two cases apart.
    wchar_t savedProfile[MAX_PATH] = {};
    GetEnvironmentVariableW(L"USERPROFILE", savedProfile, MAX_PATH);
    // The Desktop folder is looked up below this variable, so pointing it at the temporary folder
    // keeps the test away from the user's real desktop.
    SetEnvironmentVariableW(L"USERPROFILE", home.Wide().c_str());

    // No Desktop folder yet: the program's folder.
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring programFolder = program;
    // Erasing from one past the last backslash keeps the backslash itself, since the folder is
    // expected to end in one.
    programFolder.erase(programFolder.find_last_of(L'\\') + 1);
    EXPECT_EQ(DialogForm_DesktopFolder(), plain::Utf8(programFolder));

    // The second lookup must notice the new folder, so the first answer may not be remembered.
    CreateDirectoryW(desktop.c_str(), nullptr);
    EXPECT_EQ(DialogForm_DesktopFolder(), plain::Utf8(desktop));

    ArenaForm form;
    form.Slots();
    EXPECT_EQ(DialogForm_TranscriptNamePart(form.hwnd()), "dialog");  // no slot in use
    // Slots 1 and 3 are in use and slot 2 is not, so its model must be missing from the name
    // although it is set.
    DialogForm_SetCheck(form.hwnd(), 2020, 1);
    DialogForm_SetCheck(form.hwnd(), 2022, 1);
    DialogForm_SetSlotProviderModel(form.hwnd(), 1, "openrouter", "openrouter:meta llama 3", false);
    DialogForm_SetSlotProviderModel(form.hwnd(), 2, "local", "phi-3", false);  // not in use
    DialogForm_SetSlotProviderModel(form.hwnd(), 3, "local", "qwen2.5", false);
    // The provider prefix is dropped, blanks turn into underscores and the dot into a dash, and
    // the two tokens are joined in slot order.
    EXPECT_EQ(DialogForm_TranscriptNamePart(form.hwnd()), "meta_llama_3_qwen2-5");

    const std::string path = DialogForm_TranscriptPath(form.hwnd());
    const std::string prefix = plain::Utf8(desktop) + "Dialog_meta_llama_3_qwen2-5_";
    // Both of these are ASSERTs because the next line cuts the timestamp out by position, between
    // the prefix and the four characters of ".txt".
    ASSERT_EQ(path.substr(0, prefix.size()), prefix);
    ASSERT_EQ(path.substr(path.size() - 4), ".txt");
    EXPECT_TRUE(IsTimestamp(path.substr(prefix.size(), path.size() - prefix.size() - 4))) << path;
    EXPECT_TRUE(IsTimestamp(DialogForm_FileTimestamp()));
    // Without a window there are no slots to read and the name falls back to "dialog". The 14 is
    // the length of "Dialog_dialog_".
    EXPECT_EQ(DialogForm_TranscriptPath(nullptr).substr(0, plain::Utf8(desktop).size() + 14),
              plain::Utf8(desktop) + "Dialog_dialog_");

    // Passing null deletes the variable, which restores the state in which it was not set before
    // the test.
    SetEnvironmentVariableW(L"USERPROFILE", savedProfile[0] != L'\0' ? savedProfile : nullptr);
}

}  // namespace
