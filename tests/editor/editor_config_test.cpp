// The editor's model of the configuration file: tool state codes, the tool table from the catalogue and the
// stored states, the status snapshot, and reload, reset and save against real files in a scratch folder.
#include "editor/editor_config.h"

#include <gtest/gtest.h>

#include "config/atomic_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "editor/editor_catalog.h"
#include "editor/editor_settings.h"
#include "tests/editor/editor_test_util.h"

namespace {

class EditorEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        W_JSON_Init();
        MCP_Log_Init();
        MCP_SetConsoleLogging(0);
    }
};
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new EditorEnvironment);

using edtest::Doc;
using edtest::EditorFolder;

constexpr char kNoKeysDetail[] =
    "OpenAI=UNKNOWN/0 (Missing or undecodable key.); OpenRouter=UNKNOWN/0 (Missing or undecodable key.)";

TEST(ToolStateCodes, BaseEssentialComposeNormalizeAndName) {
    struct Case {
        int32_t code, base, essential, normalized;
        const wchar_t* name;
    };
    const Case cases[] = {
        {0, 0, 0, 0, L"Disabled"}, {1, 1, 0, 1, L"Enabled"}, {2, 2, 0, 2, L"AskUser"},
        {3, 2, 0, 2, L"AskUser"},  {5, 1, 1, 5, L"Enabled"}, {7, 2, 1, 6, L"AskUser"},
        {8, 0, 0, 0, L"Disabled"}, {9, 1, 0, 1, L"Enabled"}, {13, 1, 1, 5, L"Enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ToolState_Base(c.code), c.base);
        EXPECT_EQ(ToolState_IsEssential(c.code), c.essential);
        EXPECT_EQ(ToolState_Normalize(c.code), c.normalized);
        EXPECT_EQ(ToolState_Name(c.code), c.name);
    }
    EXPECT_EQ(ToolState_Compose(3, 1), 6);
    EXPECT_EQ(ToolState_Compose(1, 0), 1);
}

TEST(ToolStateCodes, NumbersInTexts) {
    EXPECT_EQ(UI_NumericValue(L" 80.5abc"), 80.5);
    EXPECT_EQ(UI_NumericValue(L"-5"), -5.0);
    EXPECT_EQ(UI_NumericValue(L"abc"), 0.0);
    EXPECT_EQ(UI_NumericValue(L""), 0.0);
    EXPECT_EQ(UI_RoundHalfEven(1.5), 2);
    EXPECT_EQ(UI_RoundHalfEven(2.5), 2);
    EXPECT_EQ(UI_RoundHalfEven(-0.5), 0);
    EXPECT_EQ(UI_RoundHalfEven(1e20), 2147483647);
}

TEST(ToolTable, CatalogueDefaultsWithAliasLinesFolded) {
    Tool_ParseDefaults();
    ASSERT_GT(Tool_Count(), 200);
    EXPECT_EQ(Tool_TableUpperBound(), Tool_Count());
    EXPECT_EQ(Tool_State(Tool_FindIndex("ClipboardTools::Read")), 5);
    EXPECT_EQ(Tool_FindIndex("  clipboardtools::READ "), Tool_FindIndex("ClipboardTools::Read"));
    // "DataTools::Echo=0" is an alias line of DataTools::GetInfo, whose own line "=1" wins
    EXPECT_EQ(Tool_FindIndex("DataTools::Echo"), 0);
    EXPECT_EQ(Tool_State(Tool_FindIndex("DataTools::GetInfo")), 1);
    for (int32_t i = 1; i <= Tool_Count(); ++i) {
        EXPECT_EQ(Tool_Known(i), 1);
        EXPECT_LE(Tool_State(i), 6);
    }
    EXPECT_EQ(Tool_Name(0), "");
    EXPECT_EQ(Tool_Name(Tool_Count() + 1), "");
}

TEST(ToolTable, EditorHiddenNames) {
    for (const char* name :
         {"zol_server_assistant", " TASK_CHECK_RESULT ", "tasktools::Run", "UserTools::X", "run::x"}) {
        EXPECT_TRUE(Tool_IsEditorHidden(name)) << name;
    }
    for (const char* name : {"FileTools::ReadFile", "Runner::X", "task_check"}) {
        EXPECT_FALSE(Tool_IsEditorHidden(name)) << name;
    }
}

TEST(ToolTable, StoredStatesOverlayTheDefaults) {
    Tool_ParseDefaults();
    const int32_t count = Tool_Count();
    // the alias entry comes after the canonical one in one document and before it in the other
    for (const char* json :
         {R"({"featureFlags":{"DataTools::GetInfo":"2","DataTools::Echo":"0","FileTools::ReadFile":"3",
              "Unknown::Tool":"1","zol_server_assistant":"1","TaskTools::Run":"1","ClipboardTools::Read":"0"}})",
          R"({"featureFlags":{"DataTools::Echo":"0","DataTools::GetInfo":"2","FileTools::ReadFile":"3",
              "Unknown::Tool":"1","ClipboardTools::Read":"0"}})"}) {
        SCOPED_TRACE(json);
        Tool_ParseDefaults();
        const JsonDoc doc = Doc(json);
        ASSERT_TRUE(doc);
        Tool_LoadStatesFromConfig(nullptr, doc.get());
        EXPECT_EQ(Tool_State(Tool_FindIndex("DataTools::GetInfo")), 2) << "the canonical entry wins";
        EXPECT_EQ(Tool_State(Tool_FindIndex("FileTools::ReadFile")), 0) << "a stored 3 reads as Disabled";
        EXPECT_EQ(Tool_State(Tool_FindIndex("ClipboardTools::Read")), 0) << "the stored state replaces the mark";
        EXPECT_EQ(Tool_FindIndex("Unknown::Tool"), 0);
        EXPECT_EQ(Tool_Count(), count);
    }
}

TEST(ToolTable, SetAllStatesKeepsEssentialMarksAndSnapshotCounts) {
    Tool_ParseDefaults();
    Tool_SetAllStates(2);
    int32_t essential = 0;
    for (int32_t i = 1; i <= Tool_Count(); ++i) {
        EXPECT_EQ(ToolState_Base(Tool_State(i)), 2);
        essential += ToolState_IsEssential(Tool_State(i));
    }
    EXPECT_GT(essential, 0);
    Tool_SetAllStates(4);  // only the base of the given code counts
    EXPECT_EQ(Tool_State(Tool_FindIndex("FileTools::ReadFile")), 0);
    EXPECT_EQ(Tool_State(Tool_FindIndex("ClipboardTools::Read")), 4);
    EXPECT_EQ(Tool_StateSnapshot(L"Editing"), L"Editing: " + CFG_ConfigPath() + L" | Disabled=" +
                                                  std::to_wstring(Tool_Count()) +
                                                  L"  Enabled=0  AskUser=0  Essential=" + std::to_wstring(essential));
}

class DocumentCommands : public EditorFolder {};

// Save applies the window to a fresh copy of the file: unmanaged keys stay, the old file is kept as ".bak", and
// "featureFlags" holds only the tools that differ from the catalogue.
TEST_F(DocumentCommands, SaveKeepsUnmanagedKeysAndMakesABackup) {
    const std::string original =
        R"({"custom":{"keep":[1,2,3]},"port":6000,"featureFlags":{"FileTools::ReadFile":"0","Gone::Tool":"1"}})";
    WriteConfig(original);
    OpenDialog();
    EXPECT_EQ(Status().rfind(L"Loaded: " + ConfigPath() + L" | Disabled=", 0), 0u) << Status();
    EXPECT_EQ(StateOf("FileTools::ReadFile"), 0);
    EXPECT_EQ(Text(kEdPort), L"6000");
    Tool_SetState(Tool_FindIndex("FileTools::GetInfo"), 2);  // its default is Enabled
    Click(kEdSave);
    EXPECT_EQ(Status(), L"Saved, but post-save verify failed: " + HTP_Utf8ToWide(kNoKeysDetail));
    EXPECT_EQ(testenv::ReadBytes(ConfigPath() + L".bak"), original);
    const JsonDoc saved(MCP_ConfigIO_LoadFromFile(ConfigPath(), L""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(W_JSON_Node_ToString(W_JSON_FindNodeByPath(saved.get(), L"custom.keep")), L"[1,2,3]");
    EXPECT_EQ(edtest::Get(saved.get(), "port"), "6000");
    EXPECT_EQ(edtest::Get(saved.get(), "featureFlags.FileTools::ReadFile"), "0");
    EXPECT_EQ(edtest::Get(saved.get(), "featureFlags.FileTools::GetInfo"), "2");
    EXPECT_EQ(W_JSON_FindNodeByPath(saved.get(), L"featureFlags.Gone::Tool"), 0) << "unknown tools are dropped";
    EXPECT_EQ(W_JSON_FindNodeByPath(saved.get(), L"featureFlags.ClipboardTools::Read"), 0) << "default not written";
    EXPECT_EQ(HTP_WideToUtf8(W_JSON_GetStringByPath(saved.get(), L"OpenAIAPIKey")), "") << "no key, no value";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, kEdSave)) == FALSE) << "the busy state ends";
}

// Save As writes the loaded file with the window applied to the new path, which the editor works on from then on;
// the file it came from stays as it was.
TEST_F(DocumentCommands, SaveAsCarriesUnmanagedKeysToTheNewFile) {
    const std::string original =
        R"({"custom":{"keep":[1,2,3]},"port":6000,"featureFlags":{"FileTools::ReadFile":"0"}})";
    WriteConfig(original);
    OpenDialog();
    SetDlgItemTextW(dialog_, kEdPort, L"7001");
    Tool_SetState(Tool_FindIndex("FileTools::GetInfo"), 2);
    const std::wstring copy = dir_ + L"\\kopie \u00e4.json";
    UI_SaveAs(dialog_, copy);
    EXPECT_EQ(Status(), L"Saved, but post-save verify failed: " + HTP_Utf8ToWide(kNoKeysDetail));
    EXPECT_EQ(CFG_ConfigPath(), copy);
    EXPECT_EQ(testenv::ReadBytes(ConfigPath()), original);
    const JsonDoc saved(MCP_ConfigIO_LoadFromFile(copy, L""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(W_JSON_Node_ToString(W_JSON_FindNodeByPath(saved.get(), L"custom.keep")), L"[1,2,3]");
    EXPECT_EQ(edtest::Get(saved.get(), "port"), "7001");
    EXPECT_EQ(edtest::Get(saved.get(), "featureFlags.FileTools::ReadFile"), "0");
    EXPECT_EQ(edtest::Get(saved.get(), "featureFlags.FileTools::GetInfo"), "2");

    // the next Save As starts from the file now worked on
    ASSERT_TRUE(testenv::WriteBytes(copy, R"({"other":"x"})"));
    const std::wstring second = dir_ + L"\\second.json";
    UI_SaveAs(dialog_, second);
    const JsonDoc again(MCP_ConfigIO_LoadFromFile(second, L""));
    ASSERT_TRUE(again);
    EXPECT_EQ(edtest::Get(again.get(), "other"), "x");
    EXPECT_EQ(W_JSON_FindNodeByPath(again.get(), L"custom"), 0);
    EXPECT_EQ(edtest::Get(again.get(), "port"), "7001");
}

// A file that exists but does not load is never replaced, whatever the window holds.
TEST_F(DocumentCommands, ACorruptFileIsRefusedAndLeftWhole) {
    const std::string corrupt = "{\"port\": 6000, \"featureFlags\": {\"FileTools::ReadFile\": \"0\"";
    WriteConfig(corrupt);
    OpenDialog();
    EXPECT_EQ(Status().rfind(L"Load failed, using defaults: ", 0), 0u) << Status();
    EXPECT_EQ(Text(kEdPort), L"5555");
    Click(kEdSave);
    EXPECT_EQ(Status().rfind(L"Save failed: ", 0), 0u) << Status();
    EXPECT_NE(Status().find(L"left unchanged"), std::wstring::npos);
    EXPECT_EQ(testenv::ReadBytes(ConfigPath()), corrupt);
    EXPECT_EQ(GetFileAttributesW((ConfigPath() + L".bak").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(UI_IsBusy());
}

TEST_F(DocumentCommands, AMissingFileIsCreatedFromTheWindow) {
    OpenDialog();
    EXPECT_EQ(Status().rfind(L"Load failed, using defaults: ", 0), 0u) << Status();
    SetDlgItemTextW(dialog_, kEdPort, L"7777");
    Click(kEdSave);
    EXPECT_EQ(Status(), L"Saved, but post-save verify failed: " + HTP_Utf8ToWide(kNoKeysDetail));
    const JsonDoc saved(MCP_ConfigIO_LoadFromFile(ConfigPath(), L""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(edtest::Get(saved.get(), "port"), "7777");
    EXPECT_EQ(edtest::Get(saved.get(), "local_only"), "true");
    EXPECT_EQ(edtest::Get(saved.get(), "tool_registration_categories.FileTools"), "2");
}

TEST_F(DocumentCommands, ResetWritesNothingAndReloadBringsTheFileBack) {
    WriteConfig(R"({"port":6001,"featureFlags":{"FileTools::ReadFile":"2"}})");
    OpenDialog();
    ASSERT_EQ(StateOf("FileTools::ReadFile"), 2);
    Click(kEdReset);
    EXPECT_EQ(Status().rfind(L"Defaults loaded (not saved): ", 0), 0u) << Status();
    EXPECT_EQ(Text(kEdPort), L"5555");
    EXPECT_EQ(Text(kEdIqMax), L"360");
    EXPECT_EQ(StateOf("FileTools::ReadFile"), 1);
    EXPECT_EQ(testenv::ReadBytes(ConfigPath()), R"({"port":6001,"featureFlags":{"FileTools::ReadFile":"2"}})");
    Click(kEdReload);
    EXPECT_EQ(StateOf("FileTools::ReadFile"), 2);
    EXPECT_EQ(Text(kEdPort), L"6001");
}

TEST_F(DocumentCommands, ReentrantCommandsRefuseThemselves) {
    OpenDialog();
    UI_SetReloadRunning(true);
    UI_ReloadAll(dialog_);
    EXPECT_EQ(Status(), L"Reload already in progress...");
    UI_SetReloadRunning(false);
    UI_SetSaveRunning(true);
    UI_Save(dialog_);
    EXPECT_EQ(Status(), L"Save already in progress...");
    UI_SetSaveRunning(false);
    EXPECT_EQ(GetFileAttributesW(ConfigPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// A write that fails leaves the file as it was and says so.
TEST_F(DocumentCommands, AFailedWriteIsReported) {
    WriteConfig(R"({"port":6002})");
    OpenDialog();
    AtomicFileCalls failing;
    failing.move = [](const wchar_t*, const wchar_t*) -> int32_t { return 0; };
    failing.replace = failing.move;
    UTL_SetAtomicFileCalls(failing);
    Click(kEdSave);
    UTL_SetAtomicFileCalls({});
    EXPECT_EQ(Status().rfind(L"Save failed: ", 0), 0u) << Status();
    EXPECT_EQ(testenv::ReadBytes(ConfigPath()), R"({"port":6002})");
}

// A file whose JSON is no object is no configuration: it is refused like one that does not parse.
TEST_F(DocumentCommands, AFileThatIsNoObjectIsRefused) {
    WriteConfig("[1,2]");
    OpenDialog();
    Click(kEdSave);
    EXPECT_EQ(Status().rfind(L"Save failed: ", 0), 0u) << Status();
    EXPECT_EQ(testenv::ReadBytes(ConfigPath()), "[1,2]");
}

TEST_F(DocumentCommands, PostSaveVerifyNamesAFileThatDoesNotReload) {
    EXPECT_EQ(CFG_PostSaveVerify(ConfigPath()), "cannot reload saved config file.");
    WriteConfig("{}");
    EXPECT_EQ(CFG_PostSaveVerify(ConfigPath()), kNoKeysDetail);
}

}  // namespace
