// The Cloud API Credentials window: its summary lines, completeness, lamps and status area without a window,
// then the window itself driven through the modal hook, with a screenshot in each theme.
#include "editor/editor_cloud_creds.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "config/key_store.h"
#include "core/plain_text.h"
#include "editor/editor_cred_dialogs.h"
#include "editor/editor_dialog.h"
#include "editor/editor_modal.h"
#include "editor/editor_settings.h"
#include "editor/editor_test_util.h"
#include "shell/theme.h"
#include "support/window_shot.h"

namespace {

constexpr int32_t kRowSerper = 0, kRowOpenAI = 1, kRowIB = 8, kRowSmtp = 16, kRowGmail = 17, kRowM365 = 18,
                  kRowTeams = 19;

TEST(CloudRows, EmptyCredentialsReadNotSetAndNotTested) {
    UI_CloudTestStatusInit();
    UI_CloudTestStatus().fill(kCloudNotTested);
    const EditorCredentials none;
    for (int32_t row = 0; row < kCloudRowCount; ++row) {
        const std::string line = UI_CloudSummaryLine(row, none);
        EXPECT_NE(line.find("; test=not tested"), std::string::npos) << line;
        EXPECT_EQ(line.find("set ("), std::string::npos) << line;
        EXPECT_FALSE(UI_CloudRowComplete(row, none)) << row;
    }
    EXPECT_EQ(UI_CloudSummaryLine(kRowOpenAI, none),
              "OpenAI: not set; test=not tested; image_tools=off; model=gpt-image-1");
    EXPECT_EQ(UI_CloudSummaryLine(kRowM365, none),
              "M365: client_id=not set, secret=not set, token=not set, tenant=common, email=<none>; test=not tested");
}

TEST(CloudRows, SummariesShowLengthsNeverValues) {
    EditorCredentials c;
    c.SerperAPIKey = "  abcd  ";
    c.IBGatewayHost = "gw";
    c.IBGatewayPort = "5000";
    c.IBSessionToken = "tok";
    c.GmailClientId = "short";
    c.SmtpHost = "smtp.example";
    c.SmtpUser = "   ";
    UI_SetCloudTestStatus(kSlotSerper, 1);
    UI_SetCloudTestStatus(kSlotIBGateway, -1);
    UI_SetCloudTestStatus(kSlotGmail, 0);
    EXPECT_EQ(UI_CloudSummaryLine(kRowSerper, c), "Serper: set (4 chars); test=OK");
    EXPECT_EQ(UI_CloudSummaryLine(kRowIB, c),
              "IB Gateway: host=gw, port=5000, token set (3 chars), account=<none>; test=invalid");
    EXPECT_EQ(UI_CloudSummaryLine(kRowGmail, c),
              "Gmail: client_id=***short, secret=not set, token=not set, email=<none>; test=unknown");
    c.GmailClientId = "123456789-abcdef.apps.googleusercontent.com";
    EXPECT_EQ(UI_CloudSummaryLine(kRowGmail, c).substr(0, 30), "Gmail: client_id=***ontent.com");
    EXPECT_EQ(UI_CloudSummaryLine(kRowSmtp, c).substr(0, 72),
              "SMTP: host=smtp.example, port=<none>, tls=<none>, auth=<none>, user not ");
}

TEST(CloudRows, CompletenessAndLampStates) {
    EditorCredentials c;
    c.Teams_Primary_ClientId = "id";
    c.Teams_Primary_RefreshToken = "rt";
    EXPECT_TRUE(UI_CloudRowComplete(kRowTeams, c));  // the secret is optional
    c.SmtpHost = "h";
    c.SmtpFrom = "f";
    c.SmtpPassword = "p";
    EXPECT_FALSE(UI_CloudRowComplete(kRowSmtp, c));  // the login user is required here
    c.SmtpUser = "u";
    EXPECT_TRUE(UI_CloudRowComplete(kRowSmtp, c));
    const std::tuple<bool, int32_t, int32_t, COLORREF> lamps[] = {
        {false, 1, 0, RGB(250, 88, 220)}, {true, 1, 1, RGB(0, 200, 0)},     {true, -1, 2, RGB(255, 165, 0)},
        {true, 0, 3, RGB(180, 255, 179)}, {true, 2, 3, RGB(180, 255, 179)},
    };
    for (const auto& [complete, status, state, colour] : lamps) {
        EXPECT_EQ(UI_CloudLampState(complete, status), state);
        EXPECT_EQ(UI_CloudLampColor(state), colour);
    }
    EXPECT_EQ(UI_CloudLampColor(9), RGB(250, 88, 220));
}

TEST(CloudStatus, JoinStampsLinesAndKeepsTheNewestThirtyThousand) {
    EXPECT_EQ(UI_CloudStatusJoin(L"", L"10:11:12", L"first"), L"10:11:12  first");
    EXPECT_EQ(UI_CloudStatusJoin(L"intro", L"10:11:12", L"m"), L"intro\r\n10:11:12  m");
    const std::wstring full(30000, L'a');
    const std::wstring joined = UI_CloudStatusJoin(full, L"01:02:03", L"newest");
    EXPECT_EQ(joined.size(), 30000u);
    EXPECT_EQ(joined.substr(joined.size() - 16), L"01:02:03  newest");
}

class CloudWindow : public edtest::EditorFolder {
  protected:
    void SetUp() override {
        edtest::EditorFolder::SetUp();
        OpenDialog();  // after its first load, which fills the credentials from the scratch configuration
        owner_ = dialog_;
        ASSERT_NE(owner_, nullptr);
        UI_Creds() = EditorCredentials{};
        previous_ = Editor_SetModalHook(&edtest::DriveModal);
    }
    void TearDown() override {
        edtest::ModalDriver() = nullptr;
        Editor_SetModalHook(previous_);
        INT_ApplyThemeFromText(L"");
        UI_SetProtectKeysMachineBinding(1);
        MCP_KeyStore_SetMachineBinding(1);
        edtest::EditorFolder::TearDown();
    }
    HWND owner_ = nullptr;
    EditorModalHook previous_ = nullptr;
};

TEST_F(CloudWindow, TestButtonReportsSetupButtonEditsAndBindingSwitches) {
    std::string area;
    std::string serperLine;
    int32_t bindingAfter = -1;
    edtest::ModalDriver() = [&](HWND w) {
        EXPECT_EQ(UI_CloudWindow(), w);
        RECT frame{};
        GetWindowRect(w, &frame);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_EQ(frame.top, work.top);  // taller than the screen: it starts at the top instead of below it
        EXPECT_EQ(UI_GetItemText(w, kCloudStatusArea), "Test status and errors will appear here.");
        // portable protection is named for what it is
        EXPECT_NE(UI_GetItemText(w, kCloudBindingNote).find("only obfuscated"), std::string::npos);
        edtest::ClickIn(w, UI_CloudRowTestId(kRowSerper));  // no key: the live test refuses, no verdict
        area = UI_GetItemText(w, kCloudStatusArea);
        edtest::ModalDriver() = [](HWND d) {  // the Serper dialog opened by the setup button
            SetDlgItemTextW(d, kCredField1, L"new-serper-key");
            edtest::ClickIn(d, kCredSave);
        };
        edtest::ClickIn(w, UI_CloudRowSetupId(kRowSerper));
        edtest::ModalDriver() = nullptr;
        serperLine = UI_GetItemText(w, UI_CloudRowSummaryId(kRowSerper));
        CheckDlgButton(w, kCloudBindingBox, BST_UNCHECKED);
        edtest::ClickIn(w, kCloudBindingBox);
        bindingAfter = MCP_KeyStore_GetMachineBinding();
        edtest::ClickIn(w, kCloudClose);
    };
    UI_ShowCloudCredentials(owner_);
    EXPECT_EQ(UI_CloudWindow(), nullptr);
    EXPECT_NE(area.find("Test status and errors will appear here.\r\n"), std::string::npos) << area;
    EXPECT_NE(area.find("  Serper key missing."), std::string::npos) << area;
    EXPECT_EQ(serperLine, "Serper: set (14 chars); test=not tested");
    EXPECT_EQ(UI_Creds().SerperAPIKey, "new-serper-key");
    EXPECT_EQ(bindingAfter, 0);
    EXPECT_EQ(UI_GetProtectKeysMachineBinding(), 0);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(CloudWindow, ScreenshotsInBothThemesWithLamps) {
    UI_Creds().SerperAPIKey = "k";
    UI_Creds().OpenAIAPIKey = "k";
    struct Case {
        const wchar_t* arguments;
        const wchar_t* file;
        COLORREF background;
    };
    const Case cases[] = {
        {L"", L"editor_cloud_creds_standard.bmp", GetSysColor(COLOR_BTNFACE)},
        {L"--lcars", L"editor_cloud_creds_lcars.bmp", RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file);
        INT_ApplyThemeFromText(c.arguments);
        edtest::ModalDriver() = [&](HWND w) {
            UI_SetCloudTestStatus(kSlotSerper, 1);
            UI_SetCloudTestStatus(kSlotOpenAI, -1);
            UI_CloudSummaryRefresh(w);
            // The window is taller than the test screen (1024 pixels): its upper part is shown for the picture.
            RECT frame{};
            GetWindowRect(w, &frame);
            SetWindowPos(w, nullptr, 0, 0, frame.right - frame.left, 1000, SWP_NOZORDER);
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            const testenv::ClientShot shot = testenv::CaptureClient(w);
            ASSERT_EQ(shot.width, 560);
            EXPECT_TRUE(shot.Save(c.file));
            EXPECT_TRUE(shot.Near(548, 30, c.background)) << "right of the first line";
            EXPECT_TRUE(shot.Near(143, 67, RGB(0, 200, 0))) << "Serper lamp: passed";
            EXPECT_TRUE(shot.Near(143, 111, RGB(255, 165, 0))) << "OpenAI lamp: rejected";
            EXPECT_TRUE(shot.Near(143, 155, RGB(250, 88, 220))) << "Kraken lamp: incomplete";
            edtest::ClickIn(w, kCloudClose);
        };
        UI_ShowCloudCredentials(owner_);
    }
}

}  // namespace
