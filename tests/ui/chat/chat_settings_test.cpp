// The chat settings: the text forms of durations, depths and token limits, the registry values read back and
// normalised, the settings dialog driven on the screen, the composer's research fields, and the autosave files
// written, read back, deleted and the draft recovered when the window opens again.
#include "ui/chat/chat_settings.h"

#include <gtest/gtest.h>

#include "chat_core_fixture.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_transcript.h"

namespace {

// Checks the chat settings from text parsing up to the live window. Plain tables cover the parsers
// and formatters, and the fixture tests then follow a value through the registry, the settings
// record, the composer fields and the settings dialog. The dialog is modal, so a thread timer set
// beforehand finds it, fills it and presses a button, leaving its findings in the shared g_script.
// The last tests look at the autosave files, which depend on a switch in that dialog and on when
// the window closes.
TEST(ChatSettingsText, DurationsDepthsAndTokenLimits) {
    // A number without a unit counts as minutes, so "10" gives 600. Results are held between 60
    // and 7200 seconds: "59s" rises to 60 and "9h" falls to 7200. Empty, zero, negative or
    // unreadable text gives 900.
    const std::pair<const char*, int32_t> budgets[] = {
        {"", 900},    {"0", 900},     {"10", 600},    {"59s", 60},  {"9h", 7200},
        {"5m", 300},  {"1.5h", 5400}, {"300s", 300},  {"20", 1200}, {"30s", 60},
        {"3h", 7200}, {"45", 2700},   {" 2 m ", 120}, {"abc", 900}, {"-5m", 900},
    };
    for (const auto& c : budgets) {
        EXPECT_EQ(LMChat_ParseTimeBudget(c.first), c.second) << c.first;
    }
    // Here a number without a unit counts as seconds, unlike the budgets above: "45" stays 45. The
    // range is 15 to 3600, so "5" becomes 15 and "2h" becomes 3600. Empty text takes the default
    // passed in, 120.
    const std::pair<const char*, int32_t> timeouts[] = {{"45", 45}, {"", 120},   {"2h", 3600},
                                                        {"5", 15},  {"2m", 120}, {"0.5m", 30}};
    for (const auto& c : timeouts) {
        EXPECT_EQ(LMChat_ParseTimeoutText(c.first, 120), c.second) << c.first;
    }
    // The largest unit that divides evenly is used: 3600 is "1h", 120 is "2m", but 90 stays "90s".
    // Zero becomes "1m", whereas 5 is raised to 15 seconds and 9000 is cut to two hours.
    const std::pair<int32_t, const char*> formats[] = {{900, "15m"}, {3600, "1h"}, {7200, "2h"}, {90, "90s"},
                                                       {120, "2m"},  {0, "1m"},    {5, "15s"},   {9000, "2h"}};
    for (const auto& c : formats) {
        EXPECT_EQ(LMChat_FormatTimeBudget(c.first), c.second) << c.first;
    }
    // The second argument is the current depth, used when the text gives no usable number. The
    // ceiling is 300, a fraction is rounded (7.6 gives 8), and a current depth of 0 is itself
    // raised to 1.
    EXPECT_EQ(LMChat_ParseResearchDepth("400", 6), 300);
    EXPECT_EQ(LMChat_ParseResearchDepth("-5", 6), 6);
    EXPECT_EQ(LMChat_ParseResearchDepth("x", 0), 1);
    EXPECT_EQ(LMChat_ParseResearchDepth(" 7.6 ", 6), 8);
    // Limits snap to the nearest power of two from 256 to 131072, and a tie goes down. 6144 lies
    // midway between 4096 and 8192 and gives 4096; one more gives 8192. Zero and negative numbers
    // give 4096.
    const std::pair<int32_t, int32_t> tokens[] = {{384, 256},   {3000, 2048},     {3072, 2048}, {6144, 4096},
                                                  {6145, 8192}, {100000, 131072}, {0, 4096},    {-3, 4096},
                                                  {10, 256},    {999999, 131072}, {4096, 4096}};
    for (const auto& c : tokens) {
        EXPECT_EQ(LMChat_SnapMaxTokens(c.first), c.second) << c.first;
    }
    EXPECT_EQ(LMChat_ParseMaxTokens(" 6145 tokens"), 8192);
}

class ChatSettings : public chatcore::CoreTest {};

TEST_F(ChatSettings, RegistryValuesAreReadBackNormalised) {
    // Blanks around the application name are dropped, and "lmchat" comes back in its fixed
    // spelling while another name keeps its own.
    EXPECT_EQ(LMChat_RegKeyPath(" lmchat "), "Software\\MCP\\LMChat");
    EXPECT_EQ(LMChat_RegKeyPath("Other "), "Software\\MCP\\Other");
    EXPECT_EQ(LMChat_RegGetText("LMChat", "Missing", "def"), "def");
    LMChat_RegSetText("LMChat", "Name", " \xC3\xA4 ");
    EXPECT_EQ(LMChat_RegGetText("LMChat", "Name", "def"), "\xC3\xA4");
    // A value of blanks counts as missing, and so does a blank value name, so both return the
    // default.
    LMChat_RegSetText("LMChat", "Blank", "   ");
    EXPECT_EQ(LMChat_RegGetText("LMChat", "Blank", "def"), "def");
    EXPECT_EQ(LMChat_RegGetText("LMChat", "  ", "def"), "def");
    // The leading number is read with its exponent, 12.6e1 being 126, and the letters after it are
    // ignored. A value with no number at all gives 0 and not the default 5, which is kept for
    // missing values.
    LMChat_RegSetText("LMChat", "Num", " 12.6e1xyz");
    EXPECT_EQ(LMChat_RegGetInt("LMChat", "Num", 5), 126);
    LMChat_RegSetText("LMChat", "Num", "word");
    EXPECT_EQ(LMChat_RegGetInt("LMChat", "Num", 5), 0);

    // Stored values out of range come back limited; switches of any non-zero number are on.
    LMChat_RegSetText("LMChat", "ResearchTimeBudgetSec", "10");
    LMChat_RegSetText("LMChat", "ResearchMaxDepth", "999");
    LMChat_RegSetText("LMChat", "ResearchIncludeSources", "7");
    LMChat_RegSetText("LMChat", "IQSoftTimeoutSec", "-1");
    LMChat_RegSetText("LMChat", "ResearchIQSoftTimeoutSec", "7000");
    // 5000 is 904 away from 4096 and 3192 away from 8192, so it loads as 4096.
    LMChat_RegSetText("LMChat", "MaxTokens", "5000");
    LMChat_RegSetText("LMChat", "AutoSaveConversation", "0");
    LMChat_RegSetText("LMChat", "ConfirmDestructive", "-1");
    LMChat_RegSetText("LMChat", "UIFontPointSize", "30");
    // Writing to the registry does not touch the record in memory; the two loads bring the values
    // in and limit them.
    LMChat_LoadResearchSettings();
    LMChat_LoadUISettings();
    const LMChat_SettingsRecord& s = LMChat_Settings();
    EXPECT_EQ(s.ResearchTimeBudgetSec, 60);
    EXPECT_EQ(s.ResearchMaxDepth, 300);
    EXPECT_EQ(s.ResearchIncludeSources, 1);
    EXPECT_EQ(s.IQSoftTimeoutSec, 120);
    EXPECT_EQ(s.ResearchIQSoftTimeoutSec, 7000);  // up to 7200 stays until the dialog saves
    EXPECT_EQ(s.MaxTokens, 4096);
    EXPECT_EQ(s.AutoSaveConversation, 0);
    EXPECT_EQ(s.ConfirmDestructive, 1);
    EXPECT_EQ(s.UIFontPointSize, 16);
    EXPECT_EQ(LMChat_ConfirmDestructive(), 1);
}

TEST_F(ChatSettings, ComposerResearchFieldsShowNormalisedValues) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatTimeBox), "15m");
    // A bare 45 means minutes: it is stored as 2700 seconds and written back to the box as "45m".
    LMChat_SetCtlText(window, kLMChatTimeBox, "45");
    LMChat_SetCtlText(window, kLMChatDepthBox, "-5");
    LMChat_SetCheck(window, kLMChatIncludeSources, 1);
    // The negative depth typed above is unusable, so the current depth has to win; 9 makes that
    // fallback recognisable in the record and in the box.
    LMChat_Settings().ResearchMaxDepth = 9;
    LMChat_ReadResearchControls(window);
    EXPECT_EQ(LMChat_Settings().ResearchTimeBudgetSec, 2700);
    EXPECT_EQ(LMChat_Settings().ResearchMaxDepth, 9);  // the current depth
    EXPECT_EQ(LMChat_Settings().ResearchIncludeSources, 1);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatTimeBox), "45m");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatDepthBox), "9");
    // The default comes back because reading the composer's fields changes only the settings in
    // memory, not the registry.
    EXPECT_EQ(LMChat_RegGetText("LMChat", "ResearchTimeBudgetSec", "unsaved"), "unsaved");
    // The command line's research options land in the same fields.
    LMChat_Hooks().applyCommandLineResearch(window, "5m", 12, 1);
    EXPECT_EQ(LMChat_Settings().ResearchTimeBudgetSec, 300);
    EXPECT_EQ(LMChat_Settings().ResearchMaxDepth, 12);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatTimeBox), "5m");
}

// Drives the open settings dialog from a timer of the test's thread (the dialog's modal loop dispatches it).
struct DialogScript {
    // Chooses the button that ends the dialog: 7076 when true, 7077 when false.
    bool ok = true;
    // A plain function pointer, so a script can pass only a lambda without captures.
    void (*fill)(HWND dialog) = nullptr;
    // Stays false when the timer never reached the dialog; tests assert it before they rely on the
    // other results.
    bool seen = false;
    std::string shownBudget, shownIQTimeout;
    bool shot = false;                     // capture the dialog and check its colours
    // Starts non-empty so that a picture never taken fails the comparison with an empty string.
    std::string shotFaults = "not taken";  // the sampled colours that were wrong
};
// A timer callback has no parameter for user data, so script and results live here. RunDialog
// copies the script in, which is why tests read results from g_script and not from their own
// variable.
DialogScript g_script;

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    // #32770 is the window class Windows gives to dialog boxes; the title singles out this one.
    const HWND dialog = FindWindowW(L"#32770", L"LM Chat Settings");
    if (dialog == nullptr || IsWindowVisible(dialog) == FALSE) {
        return;  // not shown yet: the next tick
    }
    // Stopped before the work below, since a further tick while messages are dispatched would run
    // the script again. The id comes from the callback because a timer without a window gets its
    // id from Windows.
    KillTimer(nullptr, timer);
    g_script.seen = true;
    g_script.shownBudget = LMChat_GetCtlText(dialog, 7079);
    g_script.shownIQTimeout = LMChat_GetCtlText(dialog, 7082);
    if (g_script.shot) {
        const testenv::ClientShot shot = testenv::CaptureClient(dialog, 700);
        RECT box{};
        GetWindowRect(GetDlgItem(dialog, 7079), &box);
        // Turns the screen rectangle into the dialog's client coordinates, which the picture uses;
        // a RECT is passed as its two corner points.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        g_script.shotFaults.clear();
        if (shot.width <= 0) {
            g_script.shotFaults = "no picture";
        } else {
            if (!shot.Near(3, 3, GetSysColor(COLOR_BTNFACE))) {
                g_script.shotFaults += "face ";
            }
            // Sampled near the right edge at half height, away from the short text at the left of
            // the box.
            if (!shot.Near(box.right - 4, (box.top + box.bottom) / 2, GetSysColor(COLOR_WINDOW))) {
                g_script.shotFaults += "text box ";
            }
            if (!shot.Save(L"chat_settings_dialog.bmp")) {
                g_script.shotFaults += "save";
            }
        }
    }
    if (g_script.fill != nullptr) {
        g_script.fill(dialog);
    }
    // Sent after the fill step, so OK takes the values just entered and Cancel has something to
    // throw away.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(g_script.ok ? 7076 : 7077, 0), 0);
}

void RunDialog(HWND parent, const DialogScript& script) {
    g_script = script;
    // The timer must be set first: the next call blocks in the dialog's own message loop until the
    // script ends it.
    SetTimer(nullptr, 0, 100, &DriveDialog);
    LMChat_Settings(parent);
}

TEST_F(ChatSettings, DialogShowsStoredValuesAndSavesTheConfirmedOnes) {
    const HWND window = Open();
    DialogScript script;
    script.shot = true;
    // The entries need normalising on purpose: depth 400 has to come out as 300 and a timeout of
    // two hours as 3600 seconds.
    script.fill = [](HWND dialog) {
        LMChat_SetCtlText(dialog, 7079, "1.5h");
        LMChat_SetCtlText(dialog, 7080, "400");
        LMChat_SetCtlText(dialog, 7082, "45");
        LMChat_SetCtlText(dialog, 7083, "2h");
        LMChat_ComboSetSel(dialog, 7075, 4);  // 12 points
        LMChat_ComboSetSel(dialog, 7084, 6);  // 16384
        LMChat_SetCheck(dialog, 7072, 0);
        LMChat_SetCheck(dialog, 7073, 1);
    };
    RunDialog(window, script);
    ASSERT_TRUE(g_script.seen);
    EXPECT_EQ(g_script.shotFaults, "");
    EXPECT_EQ(g_script.shownBudget, "15m");
    EXPECT_EQ(g_script.shownIQTimeout, "2m");
    const LMChat_SettingsRecord& s = LMChat_Settings();
    EXPECT_EQ(s.ResearchTimeBudgetSec, 5400);
    EXPECT_EQ(s.ResearchMaxDepth, 300);
    EXPECT_EQ(s.IQSoftTimeoutSec, 45);
    EXPECT_EQ(s.ResearchIQSoftTimeoutSec, 3600);
    EXPECT_EQ(s.UIFontPointSize, 12);
    EXPECT_EQ(s.MaxTokens, 16384);
    EXPECT_EQ(LMChat_RegGetText("LMChat", "ResearchIQSoftTimeoutSec", ""), "3600");
    EXPECT_EQ(LMChat_RegGetText("LMChat", "ConfirmDestructive", ""), "0");
    // A ticked box is stored as -1, which the loader accepts as on, like any number but zero.
    EXPECT_EQ(LMChat_RegGetText("LMChat", "ShowThinkingDefault", ""), "-1");
    EXPECT_EQ(LMChat_RegGetText("LMChat", "MaxTokens", ""), "16384");
    // 5400 seconds is no whole number of hours, so the text typed as "1.5h" comes back in minutes.
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatTimeBox), "90m");  // the composer shows the new default

    // Cancel changes nothing.
    script.fill = [](HWND dialog) { LMChat_SetCtlText(dialog, 7079, "5m"); };
    script.ok = false;
    script.shot = false;
    RunDialog(window, script);
    ASSERT_TRUE(g_script.seen);
    // The dialog opened with the value confirmed in the first run, and the "5m" typed before
    // Cancel was dropped.
    EXPECT_EQ(g_script.shownBudget, "90m");
    EXPECT_EQ(LMChat_Settings().ResearchTimeBudgetSec, 5400);
}

TEST_F(ChatSettings, AutosaveWritesBothFilesAndTheDialogSwitchesItOff) {
    const HWND window = Open();
    const std::string conversation = LMChat_AutosaveConversationPath();
    const std::string draft = LMChat_AutosaveDraftPath();
    EXPECT_EQ(conversation, TempFile(L"LMChat_Autosave_Conversation.txt"));
    LMChat_AddMessage("\xC3\xA4 question", "answer", "", 0, "", 1);
    // The outer blanks show whether the draft is stored without trimming.
    LMChat_SetCtlText(window, kLMChatInput, " typed \xE4\xB8\xAD ");
    LMChat_MarkChanged(window);
    std::string text;
    ASSERT_TRUE(LMChat_ReadTextFile(conversation, text));
    EXPECT_EQ(text, LMChat_BuildTranscript());
    ASSERT_TRUE(LMChat_ReadTextFile(draft, text));
    EXPECT_EQ(text, " typed \xE4\xB8\xAD ");  // exactly as typed

    DialogScript off;
    off.fill = [](HWND dialog) { LMChat_SetCheck(dialog, 7071, 0); };
    RunDialog(window, off);
    // Switching autosave off removes the files already written; the next MarkChanged must not
    // bring the conversation back.
    EXPECT_FALSE(LMChat_FileExists(conversation));
    EXPECT_FALSE(LMChat_FileExists(draft));
    LMChat_MarkChanged(window);
    EXPECT_FALSE(LMChat_FileExists(conversation));

    DialogScript on;
    on.fill = [](HWND dialog) { LMChat_SetCheck(dialog, 7071, 1); };
    // No MarkChanged follows, so confirming the dialog has to write both files by itself.
    RunDialog(window, on);
    EXPECT_TRUE(LMChat_FileExists(conversation));
    EXPECT_TRUE(LMChat_FileExists(draft));
}

TEST_F(ChatSettings, UnsentDraftComesBackWhenTheWindowOpensAgain) {
    HWND window = Open();
    LMChat_SetCtlText(window, kLMChatInput, "\xD0\xA7\xD0\xB5\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD0\xBA\r\nline");
    DestroyWindow(window);  // closing writes the autosave
    window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput),
              "\xD0\xA7\xD0\xB5\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB8\xD0\xBA\r\nline");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine), "Recovered unsent draft from autosave.");
    // A blank draft file recovers nothing.
    DestroyWindow(window);
    // Written after the window is gone, because closing it would replace the file with its own
    // draft.
    ASSERT_TRUE(LMChat_WriteTextFile(LMChat_AutosaveDraftPath(), "    "));
    window = Open();
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "");
    EXPECT_NE(LMChat_GetCtlText(window, kLMChatStatusLine), "Recovered unsent draft from autosave.");
}

}  // namespace
