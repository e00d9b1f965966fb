// The SMTP / IMAP, Gmail, Teams and Microsoft 365 dialogs: their form logic without a window (ports, modes,
// the password placeholder, the default tenant), then the SMTP dialog on the screen with the save runner, and a
// screenshot in each theme.
#include "editor/editor_mail_dialogs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "editor/editor_dialog.h"
#include "editor/editor_modal.h"
#include "editor/editor_test_util.h"
#include "shell/theme.h"
#include "support/window_shot.h"

namespace {

TEST(SmtpForm, PortsAndModesFallBackAndThePasswordFollowsThePlaceholder) {
    EditorCredentials c;
    c.SmtpTlsMode = "7";
    c.SmtpAuthMode = "-1";
    c.SmtpPassword = "stored";
    c.SmtpSecondAddress = "second@example";
    SmtpForm f = UI_SmtpForm_Open(c);
    EXPECT_EQ(f.tlsIndex, 1);
    EXPECT_EQ(f.authIndex, 2);
    EXPECT_EQ(f.password, "########");
    const std::pair<const char*, const char*> ports[] = {
        {"0", "587"}, {"70000", "587"}, {"", "587"}, {"word", "587"}, {" 465 ", "465"}};
    for (const auto& [typed, saved] : ports) {
        f.port = typed;
        f.imapPort = "0";
        UI_SmtpForm_Save(f, c);
        EXPECT_EQ(c.SmtpPort, saved) << typed;
        EXPECT_EQ(c.ImapPort, "993");
        EXPECT_EQ(c.SmtpPassword, "stored");
    }
    f.authIndex = 0;
    f.tlsIndex = -1;
    f.password = "";
    UI_SetCloudTestStatus(kSlotSmtp, 1);
    UI_SmtpForm_Save(f, c);
    EXPECT_EQ(c.SmtpAuthMode, "0");
    EXPECT_EQ(c.SmtpUseAuth, 0);
    EXPECT_EQ(c.SmtpTlsMode, "1");
    EXPECT_EQ(c.SmtpPassword, "");
    EXPECT_EQ(c.SmtpSecondAddress, "second@example");
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotSmtp), kCloudNotTested);
    f.authIndex = 1;
    UI_SmtpForm_Save(f, c);
    EXPECT_EQ(c.SmtpAuthMode, "1");
    EXPECT_EQ(c.SmtpUseAuth, 1);
}

TEST(OAuthForms, TenantDefaultsAndSecretsMerge) {
    EditorCredentials c;
    c.Teams_Primary_RefreshToken = "rt";
    EXPECT_EQ(UI_OAuthForm_Open(OAuthService::Teams, c), (std::vector<std::string>{"", "", "########", "", ""}));
    UI_OAuthForm_Save(OAuthService::Teams, {" id ", "", "########", "  ", " me@x "}, c);
    EXPECT_EQ(c.Teams_Primary_ClientId, "id");
    EXPECT_EQ(c.Teams_Primary_RefreshToken, "rt");
    EXPECT_EQ(c.Teams_Primary_TenantId, "common");
    EXPECT_EQ(c.Teams_Primary_UserEmail, "me@x");
    UI_OAuthForm_Save(OAuthService::M365, {"", "", "", " contoso ", ""}, c);
    EXPECT_EQ(c.M365_Primary_TenantId, "contoso");
    UI_OAuthForm_Save(OAuthService::Gmail, {"no-suffix", "s", "t", ""}, c);
    EXPECT_EQ(c.GmailClientId, "no-suffix");  // nothing is validated here
    EXPECT_EQ(c.GmailUserEmail, "");
}

int g_saves = 0;
void INT_CountSave(HWND) {
    ++g_saves;
}

class MailDialogs : public edtest::EditorFolder {
  protected:
    void SetUp() override {
        edtest::EditorFolder::SetUp();
        OpenDialog();  // after its first load, which fills the credentials from the scratch configuration
        owner_ = dialog_;
        ASSERT_NE(owner_, nullptr);
        UI_Creds() = EditorCredentials{};
        previousHook_ = Editor_SetModalHook(&edtest::DriveModal);
        previousSave_ = UI_SetSaveRunner(&INT_CountSave);
        g_saves = 0;
    }
    void TearDown() override {
        edtest::ModalDriver() = nullptr;
        Editor_SetModalHook(previousHook_);
        UI_SetSaveRunner(previousSave_);
        INT_ApplyThemeFromText(L"");
        edtest::EditorFolder::TearDown();
    }
    std::wstring Status() {
        wchar_t text[256] = {};
        GetDlgItemTextW(owner_, kEdStatus, text, 256);
        return text;
    }
    HWND owner_ = nullptr;
    EditorModalHook previousHook_ = nullptr;
    EditorSaveFn previousSave_ = nullptr;
};

TEST_F(MailDialogs, SmtpSaveWritesTheFieldsAndSavesTheConfiguration) {
    UI_Creds().SmtpPassword = "stored";
    edtest::ModalDriver() = [](HWND d) {
        EXPECT_EQ(UI_GetItemText(d, kSmtpPasswordField), "########");
        EXPECT_TRUE(GetWindowLongW(GetDlgItem(d, kSmtpPasswordField), GWL_STYLE) & ES_PASSWORD);
        SetDlgItemTextW(d, kSmtpHostField, L" smtp.example ");
        SetDlgItemTextW(d, kSmtpPortField, L"70000");
        SendDlgItemMessageW(d, kSmtpAuthList, CB_SETCURSEL, 1, 0);
        edtest::ClickIn(d, kMailSave);
    };
    EXPECT_EQ(UI_ShowSmtpCredentials(owner_), 1);
    EXPECT_EQ(UI_Creds().SmtpHost, "smtp.example");
    EXPECT_EQ(UI_Creds().SmtpPort, "587");
    EXPECT_EQ(UI_Creds().SmtpAuthMode, "1");
    EXPECT_EQ(UI_Creds().SmtpPassword, "stored");
    EXPECT_EQ(g_saves, 1);
    EXPECT_EQ(Status(), L"SMTP/IMAP credentials saved.");
    edtest::ModalDriver() = [](HWND d) { SendMessageW(d, WM_CLOSE, 0, 0); };
    EXPECT_EQ(UI_ShowTeamsOAuth(owner_), 0);
    EXPECT_EQ(g_saves, 1);
}

TEST_F(MailDialogs, OAuthDialogsOpenMaskedAndFitTheirControls) {
    UI_Creds().M365_Primary_ClientSecret = "sec";
    const std::tuple<int32_t (*)(HWND), const wchar_t*, int32_t, int> dialogs[] = {
        {&UI_ShowGmailOAuth, L"Gmail OAuth Credentials", kGmailFirstField, 560},
        {&UI_ShowTeamsOAuth, L"Microsoft Teams OAuth Credentials", kTeamsFirstField, 620},
        {&UI_ShowM365OAuth, L"Microsoft 365 OAuth Credentials", kM365FirstField, 620},
    };
    for (const auto& [show, caption, firstField, width] : dialogs) {
        SCOPED_TRACE(caption);
        edtest::ModalDriver() = [&](HWND d) {
            wchar_t text[128] = {};
            GetWindowTextW(d, text, 128);
            EXPECT_EQ(std::wstring(text), caption);
            RECT client{};
            GetClientRect(d, &client);
            EXPECT_EQ(client.right, width);
            for (HWND c = GetWindow(d, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
                RECT r{};
                GetWindowRect(c, &r);
                MapWindowPoints(HWND_DESKTOP, d, reinterpret_cast<POINT*>(&r), 2);
                EXPECT_LE(r.right, client.right) << GetDlgCtrlID(c);
                EXPECT_LE(r.bottom, client.bottom) << GetDlgCtrlID(c);
            }
            EXPECT_TRUE(GetWindowLongW(GetDlgItem(d, firstField + 1), GWL_STYLE) & ES_PASSWORD);
            EXPECT_FALSE(GetWindowLongW(GetDlgItem(d, firstField), GWL_STYLE) & ES_PASSWORD);
            if (firstField == kM365FirstField) {
                EXPECT_EQ(UI_GetItemText(d, firstField + 1), "########");
            }
            edtest::ClickIn(d, kMailCancel);
        };
        EXPECT_EQ(show(owner_), 0);
    }
}

TEST_F(MailDialogs, ScreenshotsInBothThemes) {
    const std::tuple<const wchar_t*, const wchar_t*, COLORREF> cases[] = {
        {L"", L"editor_smtp_standard.bmp", GetSysColor(COLOR_BTNFACE)},
        {L"--lcars", L"editor_smtp_lcars.bmp", RGB(0, 0, 0)},
    };
    for (const auto& [arguments, file, background] : cases) {
        INT_ApplyThemeFromText(arguments);
        edtest::ModalDriver() = [&](HWND d) {
            const testenv::ClientShot shot = testenv::CaptureClient(d);
            ASSERT_EQ(shot.width, 620);
            EXPECT_TRUE(shot.Save(file));
            EXPECT_TRUE(shot.Near(610, 300, background)) << "right of the legend";
            EXPECT_TRUE(shot.Near(420, 349, GetSysColor(COLOR_BTNFACE), 12)) << "the Save button";
            edtest::ClickIn(d, kMailCancel);
        };
        EXPECT_EQ(UI_ShowSmtpCredentials(owner_), 0);
    }
}

}  // namespace
