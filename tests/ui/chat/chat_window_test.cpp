// The chat window on the screen (Xvfb), driven by messages from the test's thread: opening in both themes with a
// screenshot checked by sampled colours and control places, typing non-Latin text, Ctrl+Enter, the generation
// status and its controls, closing while a task runs, reopening, card commands and Clear.
#include "ui/chat/chat_window.h"

#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "core/plain_text.h"
#include "net/clipboard.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "ui/chat/chat_commands.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_layout.h"

namespace {

using chatfix::g_rec;

// Reads the current theme at every call, so a palette fetched after INT_ApplyThemeFromText has the
// new colours. The pixel checks compare against the same back colour.
LMChat_Palette ThemePalette() {
    return {INT_Theme_WindowBackColor(), INT_Theme_LabelText()};
}

class ChatWindow : public chatfix::ChatTest {
  protected:
    // The base fixture is set up first, then the palette source and theme, so both are in place
    // before a test opens the window. The owner has a fixed place and size because the placement
    // test computes its numbers from them.
    void SetUp() override {
        ChatTest::SetUp();
        LMChat_SetPaletteSource(&ThemePalette);
        INT_ApplyThemeFromText(L"");
        // WS_POPUP makes 100 and 80 screen coordinates. Without WS_VISIBLE the owner stays hidden
        // and cannot cover the chat window in a screenshot.
        owner_ = CreateWindowExW(0, L"STATIC", L"chat owner", WS_POPUP, 100, 80, 700, 560, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        // A fatal failure here skips the test body, but gtest still runs TearDown.
        ASSERT_NE(owner_, nullptr);
    }
    // The base fixture is torn down first, and 20 ms of pumping lets leftover messages be handled
    // while the owner still exists. One test destroys the owner itself; the second DestroyWindow
    // then merely fails, and its result is ignored.
    void TearDown() override {
        ChatTest::TearDown();
        testenv::PumpMessagesFor(20);
        DestroyWindow(owner_);
        LMChat_SetPaletteSource(nullptr);
        INT_ApplyThemeFromText(L"");
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. A test that cannot
    // go on without the handle has to assert it itself.
    HWND Open() {
        LMChat_OpenWindow(owner_);
        EXPECT_EQ(LMChat_IsOpen(), 1);
        return LMChat_GetWindow();
    }
    // GetDlgItem gives null for an id with no control, and IsWindowEnabled then gives FALSE, so a
    // missing control reads as disabled.
    static bool Enabled(HWND window, int32_t id) { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }
    // Sends the notification straight to the parent, so it arrives even if the control is
    // disabled, and the handler has returned before the next line runs. Work that the handler
    // posts still needs pumping.
    static void Click(HWND window, int32_t id, int32_t notification = BN_CLICKED) {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, notification), 0);
    }
    // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points turns both
    // corners into client coordinates, the system that the layout plans and the screenshot samples
    // use.
    static RECT ClientRectOf(HWND window, int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(window, id), &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    HWND owner_ = nullptr;
};

TEST_F(ChatWindow, OpensInBothThemesWithItsControlsInPlace) {
    struct Theme {
        const wchar_t* commandLine;
        const wchar_t* file;
    };
    // The theme is applied before the window opens, and each pass destroys its window at the end.
    // Otherwise the second Open() would hand back the window made under the first theme.
    for (const Theme& theme : {Theme{L"", L"chat_window_standard.bmp"}, Theme{L"--lcars", L"chat_window_lcars.bmp"}}) {
        SCOPED_TRACE(plain::Utf8(theme.file));
        INT_ApplyThemeFromText(theme.commandLine);
        const HWND window = Open();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(LMChat_WindowText(window), kLMChatWindowTitle);
        RECT client{};
        GetClientRect(window, &client);
        // Every top-bar button and the composer's main controls sit where the plans put them.
        LMChat_Plan plan = LMChat_PlanTopBar(client.right);
        // The composer's top is the client height less its own height, so it ends at the bottom
        // edge. Its places are appended to the top bar's, and one loop checks both.
        const LMChat_Plan composer = LMChat_PlanComposer(client.right, client.bottom - kLMChatComposerHeight, false);
        plan.insert(plan.end(), composer.begin(), composer.end());
        for (const LMChat_Place& p : plan) {
            // Places the plan marks as hidden are not compared. For the others left, top and width
            // are checked, but not the height.
            if (!p.visible) {
                continue;
            }
            const RECT r = ClientRectOf(window, p.id);
            EXPECT_EQ(r.left, p.x) << p.id;
            EXPECT_EQ(r.top, p.y) << p.id;
            EXPECT_EQ(r.right - r.left, p.w) << p.id;
        }
        const testenv::ClientShot shot = testenv::CaptureClient(window);
        // Fatal, because colour samples from an empty capture would say nothing about the window.
        ASSERT_GT(shot.width, 0);
        const COLORREF back = INT_Theme_WindowBackColor();
        EXPECT_TRUE(shot.Near(4, 4, back));                  // margin of the top bar
        EXPECT_TRUE(shot.Near(client.right / 2, 90, back));  // between the IQ row and the list
        EXPECT_TRUE(shot.Near(client.right - 4, client.bottom - 160, back));
        const RECT input = ClientRectOf(window, kLMChatInput);
        // The middle of the input box is expected to be white in both themes, unlike the other
        // samples, which follow the theme's back colour.
        EXPECT_TRUE(shot.Near((input.left + input.right) / 2, (input.top + input.bottom) / 2, RGB(255, 255, 255)));
        const RECT status = ClientRectOf(window, kLMChatStatusLine);
        EXPECT_TRUE(shot.Near(status.right - 3, status.top + 2, back));  // the status line paints the theme too
        EXPECT_TRUE(shot.Save(theme.file));
        // DestroyWindow sends no WM_CLOSE, so this skips the waiting logic of a normal close, and
        // the module must report closed at once without pumping.
        DestroyWindow(window);
        EXPECT_EQ(LMChat_IsOpen(), 0);
    }
}

TEST_F(ChatWindow, OpensOverItsOwnerAndOnlyOnce) {
    const HWND window = Open();
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 0);  // 100 + (700 - 900) / 2 is negative: raised to 0
    // 80 + (560 - 700) / 2 = 10: the window is centred on its owner and, unlike the left edge,
    // needs no raising to 0.
    EXPECT_EQ(r.top, 80 + (560 - 700) / 2);
    EXPECT_EQ(r.right - r.left, kLMChatWindowWidth);
    LMChat_OpenWindow(nullptr);
    EXPECT_EQ(LMChat_GetWindow(), window);
    DestroyWindow(window);
    DestroyWindow(owner_);
    LMChat_OpenWindow(owner_);  // an owner that is no window is ignored for the place
    GetWindowRect(LMChat_GetWindow(), &r);
    // With no usable owner the window is centred on the screen. A screen 1280 wide gives (1280 -
    // 900) / 2 = 190; one 800 wide would give -50, which is raised to 0.
    EXPECT_EQ(r.left, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - kLMChatWindowWidth) / 2));
}

// The command line can open the chat window while the main window, whose creation sets the module up, is still
// being made on another thread: that later set-up must not forget the open window or the conversation.
TEST_F(ChatWindow, ALaterSetUpKeepsTheOpenWindow) {
    const HWND window = Open();
    LMChat_AddMessage("q", "a", "", 0, "", 1);
    EXPECT_EQ(LMChat_InitModule(), 1);
    EXPECT_EQ(LMChat_IsOpen(), 1);
    EXPECT_EQ(LMChat_GetWindow(), window);
    // Node ids start at 1, so this is the message added before the second set-up.
    EXPECT_TRUE(LMChat_NodeExists(1));
}

TEST_F(ChatWindow, TypedNonLatinTextReadsBackAsUtf8) {
    const HWND window = Open();
    const HWND input = GetDlgItem(window, kLMChatInput);
    const std::wstring typed = L"\u00e4 \u041f\u0440\u0438\u0432\u0435\u0442 \u4e2d\u6587";
    // Each of these characters fits in one UTF-16 unit, so one WM_CHAR carries a whole character.
    // The 11 units read back as 22 bytes: two for each umlaut or Cyrillic letter, three for each
    // CJK character and one for each space.
    for (wchar_t unit : typed) {
        SendMessageW(input, WM_CHAR, unit, 0);
    }
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput),
              "\xC3\xA4 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(ChatWindow, InsertAtCaret) {
    const HWND window = Open();
    const HWND input = GetDlgItem(window, kLMChatInput);
    // The caret is expected at start plus the number of inserted characters. Selecting 1 to 4 in
    // "abcde" and inserting "XYZ" replaces "bcd", giving "aXYZe" with the caret at 1 + 3 = 4. The
    // literal with the umlaut is split because the letters after it are hex digits and would be
    // read as part of the escape.
    struct Case {
        int start, end;
        const char* inserted;
        const char* result;
        int caret;
    } cases[] = {{2, 2, "XYZ", "abXYZcde", 5},
                 {5, 5, "XYZ", "abcdeXYZ", 8},
                 {0, 0, "XYZ", "XYZabcde", 3},
                 {1, 4, "XYZ", "aXYZe", 4},
                 {1, 1, "\xC3\xA4",
                  "a\xC3\xA4"
                  "bcde",
                  2}};  // positions count characters, not bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        LMChat_SetCtlText(window, kLMChatInput, "abcde");
        SendMessageW(input, EM_SETSEL, c.start, c.end);
        LMChat_InsertAtCaret(window, c.inserted);
        EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), c.result);
        DWORD s = 0;
        DWORD e = 0;
        SendMessageW(input, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        // Start and end must be equal: the insertion leaves a bare caret, not a selection over the
        // new text.
        EXPECT_EQ(static_cast<int>(s), c.caret);
        EXPECT_EQ(static_cast<int>(e), c.caret);
    }
}

TEST_F(ChatWindow, ControlUtilities) {
    const HWND window = Open();
    // A ticked box reads as -1, not 1, and an unticked one as 0. An id without a control also
    // reads as 0, and its text as an empty string.
    EXPECT_EQ(LMChat_GetCheck(window, kLMChatUseTools), -1);  // ticked at creation
    LMChat_SetCheck(window, kLMChatUseTools, 0);
    EXPECT_EQ(LMChat_GetCheck(window, kLMChatUseTools), 0);
    EXPECT_EQ(LMChat_GetCheck(window, 9999), 0);
    EXPECT_EQ(LMChat_GetCtlText(window, 9999), "");
    EXPECT_EQ(LMChat_GetCtlText(nullptr, kLMChatInput), "");
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatTimeBox), "15m");
}

TEST_F(ChatWindow, CtrlEnterSendsAndEnterBreaksTheLine) {
    const HWND window = Open();
    const HWND input = GetDlgItem(window, kLMChatInput);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks a key as down. SetKeyboardState changes only the calling thread's key
    // table, which works here because the window belongs to this thread. The entry is cleared
    // after the send so that later characters are not taken for Ctrl combinations.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    // Ctrl+Enter arrives as character 10 and plain Enter as 13. The box must stay empty
    // afterwards, which shows that the line feed was consumed and not inserted.
    SendMessageW(input, WM_CHAR, 10, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(g_rec.Called("send"));
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "");
    g_rec.calls.clear();
    SendMessageW(input, WM_CHAR, 'a', 0);
    SendMessageW(input, WM_CHAR, 13, 0);
    SendMessageW(input, WM_CHAR, 'b', 0);
    EXPECT_FALSE(g_rec.Called("send"));
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "a\r\nb");
}

TEST_F(ChatWindow, GenerationStatusEnablesTheControls) {
    const HWND window = Open();
    // While generating, and after a stop request, the action button stays usable as "Queue" but
    // settings are locked. Busy and failed leave Stop enabled and lock the action, settings and
    // copy. Attach follows the settings column, while Close and the input box stay enabled in all
    // five states.
    struct Case {
        int32_t status;
        bool action, stop, settings, copy;
        const char* caption;
    } cases[] = {{kLMChatIdle, true, false, true, true, "Send"},
                 {kLMChatGenerating, true, true, false, true, "Queue"},
                 {kLMChatBusy, false, true, false, false, "Send"},
                 {kLMChatStopRequested, true, true, false, true, "Queue"},
                 {kLMChatFailed, false, true, false, false, "Send"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LMChat_SetGenerationStatus(window, c.status);
        EXPECT_EQ(Enabled(window, kLMChatAction), c.action);
        EXPECT_EQ(Enabled(window, kLMChatStop), c.stop);
        EXPECT_EQ(Enabled(window, kLMChatSettings), c.settings);
        EXPECT_EQ(Enabled(window, kLMChatAttach), c.settings);
        EXPECT_EQ(Enabled(window, kLMChatCopy), c.copy);
        EXPECT_TRUE(Enabled(window, kLMChatClose));
        EXPECT_TRUE(Enabled(window, kLMChatInput));
        EXPECT_EQ(LMChat_GetCtlText(window, kLMChatAction), c.caption);
    }
    LMChat_SetGenerationStatus(window, kLMChatGenerating);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine), "Generating...");
    LMChat_RequestStop(window);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine), "Stop requested...");
    // A stop request clears the running flag and raises the cancel flag at once, before any return
    // to idle.
    EXPECT_EQ(LMChat_State().running, 0);
    EXPECT_EQ(LMChat_State().cancelRequested, 1);
    LMChat_SetGenerationStatus(window, kLMChatIdle);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine), "LM-Studio tools enabled");  // the IQ status line
    // The compose mode is changed directly in the shared edit state, so the caption has to be
    // refreshed by hand.
    LMChat_Edit().mode = kLMChatComposeInsert;
    LMChat_UpdateSendCaption(window, kLMChatIdle);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatAction), "Insert");
}

TEST_F(ChatWindow, CloseWaitsForTheRunningTaskThenClosesByItself) {
    HWND window = Open();
    ASSERT_NE(LMChat_AddMessage("kept", "answer", "", 0, "", 1), 0);
    LMChat_SetGenerationStatus(window, kLMChatGenerating);
    // The recording fixture now reports a running job, which is what makes the close wait.
    g_rec.jobActive = true;
    Click(window, kLMChatClose);
    testenv::PumpMessagesFor(50);
    ASSERT_EQ(LMChat_IsOpen(), 1);
    EXPECT_EQ(LMChat_GetGenerationStatus(), kLMChatBusy);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine), "Closing after current task finishes...");
    // Waiting to close is stricter than plain busy, in which Stop, Close and the input box stay
    // enabled.
    for (int32_t id : {kLMChatInput, kLMChatAction, kLMChatStop, kLMChatClose, kLMChatSettings}) {
        EXPECT_FALSE(Enabled(window, id)) << id;
    }
    EXPECT_EQ(LMChat_State().cancelRequested, 1);
    SendMessageW(window, WM_CLOSE, 0, 0);  // asked again: still waiting
    testenv::PumpMessagesFor(50);
    EXPECT_EQ(LMChat_IsOpen(), 1);
    // The worker's completion is handled: the return to idle closes the window without another click.
    g_rec.jobActive = false;
    // The job flag was cleared first, so that the close set off by going idle no longer meets a
    // running task.
    LMChat_SetGenerationStatus(window, kLMChatIdle);
    testenv::PumpMessagesFor(50);
    EXPECT_EQ(LMChat_IsOpen(), 0);
    EXPECT_EQ(LMChat_State().normalFont, nullptr);

    window = Open();  // the conversation survives; the fonts are made anew
    EXPECT_TRUE(LMChat_NodeExists(1));
    EXPECT_NE(LMChat_State().normalFont, nullptr);
    // The disabled state set while waiting to close must not carry over to the new window.
    EXPECT_TRUE(Enabled(window, kLMChatInput));
    Click(window, kLMChatClose);  // idle: closes at once
    testenv::PumpMessagesFor(50);
    EXPECT_EQ(LMChat_IsOpen(), 0);
}

TEST_F(ChatWindow, WheelAndScrollButtonsMoveOneCard) {
    const HWND window = Open();
    // Only the sign of the wheel delta counts. 360, three notches, gives a single step of -120;
    // -1, stored as 65535 in the high word and read back as signed, gives a full step of 120; 0
    // gives none. With the button's step that makes three scrolls from four inputs.
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 360), 0);
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1)), 0);
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 0);
    Click(window, kLMChatScrollDown);
    EXPECT_EQ(g_rec.calls.size() >= 3, true);
    std::vector<std::string> scrolls;
    for (const std::string& c : g_rec.calls) {
        // Other recorded calls may lie between the scrolls, so only these entries are compared, in
        // order.
        if (c.rfind("scrollBy:", 0) == 0) {
            scrolls.push_back(c);
        }
    }
    EXPECT_EQ(scrolls, std::vector<std::string>({"scrollBy:-120", "scrollBy:120", "scrollBy:120"}));
}

TEST_F(ChatWindow, CardCommandsRouteByRangeAndNotification) {
    const HWND window = Open();
    LMChat_AddMessage("q1", "  \xD0\x9E\xD1\x82\xD0\xB2\xD0\xB5\xD1\x82 ", "", 0, "", 1);
    LMChat_AddMessage("q2", "a2", "", 0, "", 1);
    // A card command's id is its range base plus the node id, so base + 1 addresses the first
    // message.
    Click(window, kLMChatCardThink + 1, BN_DOUBLECLICKED);  // its own id, another notification: nothing
    EXPECT_FALSE(g_rec.Called("thinking:1"));
    Click(window, kLMChatCardThink + 1);
    EXPECT_TRUE(g_rec.Called("thinking:1"));
    Click(window, kLMChatCardDelete);  // the base itself names node 0
    EXPECT_TRUE(g_rec.boxCaptions.empty());
    Click(window, kLMChatCardCopyAnswer + 1);
    // The stored answer has two spaces before it and one after; the copy drops them.
    EXPECT_EQ(HTP_GetClipboard(), L"\u041e\u0442\u0432\u0435\u0442");
    Click(window, kLMChatCardDelete + 2);
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Delete Message"}));
    EXPECT_FALSE(LMChat_NodeExists(2));
    // Edit on a node that the composer already edits is its Save: the send action.
    LMChat_Edit().mode = kLMChatComposeEdit;
    LMChat_Edit().targetId = 1;
    Click(window, kLMChatCardEdit + 1);
    EXPECT_TRUE(g_rec.Called("send"));
    // This function takes the notification before the id, the reverse of the order in MAKEWPARAM.
    EXPECT_EQ(LMChat_OnCommand(window, BN_CLICKED, 12345), 1);  // nobody's id
}

TEST_F(ChatWindow, ClearAsksUnlessConfirmationIsOff) {
    const HWND window = Open();
    LMChat_AddMessage("q1", "a1", "", 0, "", 1);
    LMChat_SetCtlText(window, kLMChatInput, "draft");
    // Answering No must leave both the conversation and the unsent draft as they were.
    g_rec.boxAnswer = IDNO;
    Click(window, kLMChatClear);
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Confirm Clear"}));
    EXPECT_TRUE(LMChat_NodeExists(1));
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "draft");
    LMChat_Settings().ConfirmDestructive = 0;
    Click(window, kLMChatClear);
    // The count is still 1 from the first click, so the second click cleared without asking.
    EXPECT_EQ(g_rec.boxCaptions.size(), 1u);
    EXPECT_EQ(LMChat_ConversationState().count, 0);
    // Clearing restarts the numbering, so an id from before the clear can later name a different
    // message.
    EXPECT_EQ(LMChat_ConversationState().nextNewId, 1);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "");
    EXPECT_TRUE(g_rec.Called("deleteAutosave"));
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatStatusLine), "Conversation cleared.");
}

TEST_F(ChatWindow, WordWrapChangeKeepsTextSelectionAndFocus) {
    const HWND window = Open();
    LMChat_SetCtlText(window, kLMChatInput, "\xE4\xB8\xAD\xE6\x96\x87 text");
    SetFocus(GetDlgItem(window, kLMChatInput));
    // Positions count characters: 1 to 3 covers the second CJK character and the space after it.
    SendMessageW(GetDlgItem(window, kLMChatInput), EM_SETSEL, 1, 3);
    LMChat_Settings().WordWrapEnabled = 0;
    LMChat_ApplyUISettings(window);
    // An edit control's horizontal scroll style is fixed at creation, so changing the wrap setting
    // replaces the box. The handle must be fetched again, and text, selection and focus are
    // checked on the new one.
    const HWND input = GetDlgItem(window, kLMChatInput);
    EXPECT_NE(GetWindowLongPtrW(input, GWL_STYLE) & ES_AUTOHSCROLL, 0);
    EXPECT_EQ(LMChat_GetCtlText(window, kLMChatInput), "\xE4\xB8\xAD\xE6\x96\x87 text");
    DWORD s = 0;
    DWORD e = 0;
    SendMessageW(input, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(e, 3u);
    EXPECT_EQ(GetFocus(), input);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(input, WM_CHAR, 10, 0);  // the new box sends on Ctrl+Enter too
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(g_rec.Called("send"));
}

}  // namespace
