// The SFTP profile table: load and apply against configuration documents (defaults, the older single profile,
// protected secrets), the live test against the real asyncssh peer of the SFTP tests, and the dialog on the
// screen (placeholder, Clear, Save, Cancel and the close box, the status square) in both themes.
#include "editor/editor_sftp.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "config/key_store.h"
#include "core/plain_text.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_dialog.h"
#include "editor/editor_modal.h"
#include "editor/editor_settings.h"
#include "editor/editor_test_util.h"
#include "json/json.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "tools/sftp/ssh_peers.h"

namespace {

void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// Owns a parsed document.
class Doc {
  public:
    explicit Doc(const std::string& json) {
        InitJson();
        h_ = W_JSON_ParseStringUtf8(json);
    }
    ~Doc() { W_JSON_FreeHandle(h_); }
    int32_t h() const { return h_; }
    std::string Str(const std::string& path) const { return W_JSON_GetStringByPathUtf8(h_, path); }
    std::string Value(const std::string& path) const {
        return plain::Utf8(W_JSON_GetValueAsString(h_, plain::Wide(path)));
    }

  private:
    int32_t h_ = 0;
};

SftpProfile& Slot(int32_t n) {
    return UI_SFTP_Table().slots[static_cast<size_t>(n - 1)];
}

TEST(SftpTable, EmptyConfigurationLoadsDefaultsAndSavesEverySlot) {
    Doc doc("{}");
    UI_SFTP_LoadFromConfigDoc(doc.h());
    for (int32_t n = 1; n <= kSftpSlots; ++n) {
        EXPECT_EQ(Slot(n).port, "22");
        EXPECT_EQ(Slot(n).authMode, "password");
        EXPECT_EQ(Slot(n).statusText, "Not tested.");
    }
    EXPECT_EQ(UI_SFTP_Table().defaultProfile, "profile1");
    EXPECT_EQ(UI_SFTP_ProfileLabel(2), "2 - Profile 2");
    UI_SFTP_ApplyToDoc(doc.h());
    EXPECT_EQ(doc.Str("ftp_tools.default_profile"), "profile1");
    EXPECT_EQ(doc.Value("ftp_tools.profile5.port"), "22");
    EXPECT_EQ(doc.Str("ftp_tools.primary.auth_mode"), "password");
    EXPECT_EQ(doc.Str("FTPTools_Primary_Password"), "");
}

TEST(SftpTable, NamesModesAndPortsAreNormalised) {
    const std::pair<const char*, int32_t> names[] = {{"Profile3", 3}, {"3", 3}, {"primary", 1}, {"", 1},
                                                     {"profile5", 5}, {"9", 1}, {"other", 1}};
    for (const auto& [text, slot] : names) {
        EXPECT_EQ(UI_SFTP_SlotOfName(text), slot) << text;
    }
    for (const char* key : {"key", "PrivateKey", " publickey "}) {
        EXPECT_EQ(UI_SFTP_NormalizeAuthMode(key), "publickey") << key;
    }
    EXPECT_EQ(UI_SFTP_NormalizeAuthMode("kerberos"), "password");
    Doc doc(R"({"ftp_tools":{"default_profile":"Profile3","profile2":{"auth_mode":"privatekey","port":"x"}}})");
    UI_SFTP_LoadFromConfigDoc(doc.h());
    EXPECT_EQ(UI_SFTP_Table().defaultProfile, "profile3");
    EXPECT_EQ(Slot(2).authMode, "publickey");
    const std::pair<const char*, const char*> ports[] = {{"0", "22"}, {"70000", "22"}, {"x", "22"}, {"2222", "2222"}};
    for (const auto& [port, saved] : ports) {
        Slot(1).port = port;
        UI_SFTP_ApplyToDoc(doc.h());
        EXPECT_EQ(doc.Value("ftp_tools.profile1.port"), saved) << port;
    }
}

TEST(SftpTable, OlderProfileMigratesAndSecretsAreStoredProtected) {
    UI_SetProtectKeysMachineBinding(1);
    Doc doc(R"({"ftp_tools":{"primary":{"host":"old.example","port":2022,"username":"u","auth_mode":"key"}},
               "FTPTools_Primary_Password":"pw-old"})");
    UI_SFTP_LoadFromConfigDoc(doc.h());
    EXPECT_EQ(Slot(1).host, "old.example");
    EXPECT_EQ(Slot(1).port, "2022");
    EXPECT_EQ(Slot(1).authMode, "publickey");
    EXPECT_EQ(Slot(1).password, "pw-old");
    EXPECT_EQ(Slot(1).name, "Primary");
    EXPECT_EQ(UI_SFTP_ProfileLabel(1), "1 - Primary");
    UI_SFTP_ApplyToDoc(doc.h());
    EXPECT_EQ(doc.Str("ftp_tools.primary.host"), "");
    EXPECT_EQ(doc.Str("ftp_tools.primary.auth_mode"), "password");
    EXPECT_EQ(doc.Value("ftp_tools.primary.port"), "2022");  // left as it was
    const std::string stored = doc.Str("FTPTools_Profile1_Password");
    EXPECT_TRUE(MCP_KeyStore_IsCryptedValue(stored)) << stored;
    UI_SFTP_ResetProfiles();
    UI_SFTP_LoadFromConfigDoc(doc.h());
    EXPECT_EQ(Slot(1).password, "pw-old");
    EXPECT_EQ(Slot(1).host, "old.example");
}

TEST(SftpTable, IncompleteSlotsFailBeforeAnyConnection) {
    UI_SFTP_ResetProfiles();
    std::string message;
    EXPECT_EQ(UI_SFTP_TestProfile(6, message), -1);
    EXPECT_EQ(message, "Invalid profile slot.");
    EXPECT_EQ(UI_SFTP_TestProfile(1, message), -1);
    EXPECT_EQ(message, "Host and username are required.");
    Slot(1).host = "127.0.0.1";
    Slot(1).username = "u";
    Slot(1).authMode = "publickey";
    EXPECT_EQ(UI_SFTP_TestProfile(1, message), -1);
    EXPECT_EQ(message, "Public-key authentication requires a private key path.");
    EXPECT_FALSE(UI_SFTP_ProfileComplete(1));
    Slot(1).authMode = "password";
    EXPECT_EQ(UI_SFTP_TestProfile(1, message), -1);
    EXPECT_EQ(message, "Password authentication requires a password.");
}

class SftpLiveTest : public sshpeers::PasswordPeerTest {
  protected:
    void SetUp() override {
        sshpeers::PasswordPeerTest::SetUp();
        UI_SFTP_ResetProfiles();
        SftpProfile& s = Slot(2);
        s.name = "Lab";
        s.host = Peer().host;
        s.port = std::to_string(Peer().port);
        s.username = Peer().user;
        s.password = Peer().password;
        s.fingerprint = Peer().fingerprint;
        s.remoteRoot = Peer().remoteRoot;
    }
};

TEST_F(SftpLiveTest, LoginSucceedsAndEachFailureHasItsVerdict) {
    std::string message;
    EXPECT_EQ(UI_SFTP_TestProfile(2, message), 1) << message;
    EXPECT_EQ(message, "SFTP login succeeded for 2 - Lab.");

    Slot(2).remoteRoot = Peer().remoteRoot + "/missing";
    EXPECT_EQ(UI_SFTP_TestProfile(2, message), 0) << message;
    Slot(2).remoteRoot = Peer().remoteRoot;

    Slot(2).password = "wrong";
    EXPECT_EQ(UI_SFTP_TestProfile(2, message), -1) << message;
    EXPECT_NE(plain::UpperAnsi(message).find("AUTH"), std::string::npos) << message;
    Slot(2).password = Peer().password;

    Slot(2).fingerprint = "SHA256:short";  // refused before any connection; no word of authentication
    EXPECT_EQ(UI_SFTP_TestProfile(2, message), 0) << message;
    Slot(2).fingerprint = Peer().fingerprint;

    Slot(2).port = "1";  // nothing listens there
    EXPECT_EQ(UI_SFTP_TestProfile(2, message), 0) << message;
    EXPECT_EQ(message.rfind("Connection failed: ", 0), 0u) << message;
}

class SftpDialog : public edtest::EditorFolder {
  protected:
    void SetUp() override {
        edtest::EditorFolder::SetUp();
        OpenDialog();  // after its first load, which fills the credentials from the scratch configuration
        owner_ = dialog_;
        ASSERT_NE(owner_, nullptr);
        UI_SFTP_ResetProfiles();
        Slot(1).host = "h1";
        Slot(1).username = "u1";
        Slot(1).password = "secret";
        previous_ = Editor_SetModalHook(&edtest::DriveModal);
    }
    void TearDown() override {
        edtest::ModalDriver() = nullptr;
        Editor_SetModalHook(previous_);
        INT_ApplyThemeFromText(L"");
        edtest::EditorFolder::TearDown();
    }
    std::wstring Status() {
        wchar_t text[256] = {};
        GetDlgItemTextW(owner_, kEdStatus, text, 256);
        return text;
    }
    HWND owner_ = nullptr;
    EditorModalHook previous_ = nullptr;
};

TEST_F(SftpDialog, PlaceholderKeepsClearErasesAndCancellingRestores) {
    edtest::ModalDriver() = [](HWND d) {
        EXPECT_EQ(UI_GetItemText(d, kSftpPassword), "########");
        SetDlgItemTextW(d, kSftpName, L"Renamed");
        edtest::ClickIn(d, kSftpSave);
    };
    EXPECT_EQ(UI_SFTP_ShowProfilesDialog(owner_), 1);
    EXPECT_EQ(Slot(1).password, "secret");
    EXPECT_EQ(Slot(1).name, "Renamed");
    EXPECT_EQ(Status(), L"SFTP profiles updated in memory.");

    for (bool closeBox : {false, true}) {
        edtest::ModalDriver() = [closeBox](HWND d) {
            edtest::ClickIn(d, kSftpClearPassword);
            SendDlgItemMessageW(d, kSftpSlotList, CB_SETCURSEL, 2, 0);  // to slot 3: slot 1 is taken in
            SendMessageW(d, WM_COMMAND, MAKEWPARAM(kSftpSlotList, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(d, kSftpSlotList)));
            EXPECT_EQ(Slot(1).password, "");
            if (closeBox) {
                SendMessageW(d, WM_CLOSE, 0, 0);
            } else {
                edtest::ClickIn(d, kSftpCancel);
            }
        };
        EXPECT_EQ(UI_SFTP_ShowProfilesDialog(owner_), 0);
        EXPECT_EQ(Slot(1).password, "secret") << closeBox;
        EXPECT_EQ(Status(), L"SFTP profile dialog canceled.");
    }

    edtest::ModalDriver() = [](HWND d) {
        edtest::ClickIn(d, kSftpClearPassword);
        edtest::ClickIn(d, kSftpSave);
    };
    EXPECT_EQ(UI_SFTP_ShowProfilesDialog(owner_), 1);
    EXPECT_EQ(Slot(1).password, "");
}

TEST_F(SftpDialog, ScreenshotsInBothThemesWithTheStatusSquare) {
    const std::tuple<const wchar_t*, const wchar_t*, COLORREF> cases[] = {
        {L"", L"editor_sftp_standard.bmp", GetSysColor(COLOR_BTNFACE)},
        {L"--lcars", L"editor_sftp_lcars.bmp", RGB(0, 0, 0)},
    };
    for (const auto& [arguments, file, background] : cases) {
        INT_ApplyThemeFromText(arguments);
        edtest::ModalDriver() = [&](HWND d) {
            const testenv::ClientShot complete = testenv::CaptureClient(d);
            ASSERT_EQ(complete.width, 640);
            EXPECT_TRUE(complete.Save(file));
            EXPECT_TRUE(complete.Near(620, 60, background)) << "right of the fields";
            EXPECT_TRUE(complete.Near(593, 19, RGB(180, 255, 179))) << "complete, not tested";
            edtest::ClickIn(
                d, kSftpTest);  // a refused connection keeps the light green; clearing the password makes it pink
            edtest::ClickIn(d, kSftpClearPassword);
            edtest::ClickIn(d, kSftpTest);
            const testenv::ClientShot incomplete = testenv::CaptureClient(d, 300);
            EXPECT_TRUE(incomplete.Near(593, 19, RGB(250, 88, 220))) << "incomplete";
            EXPECT_EQ(UI_GetItemText(d, kSftpStatusText), "Password authentication requires a password.");
            edtest::ClickIn(d, kSftpCancel);
        };
        Slot(1).host = "127.0.0.1";
        Slot(1).port = "1";
        Slot(1).fingerprint = "SHA256:short";
        EXPECT_EQ(UI_SFTP_ShowProfilesDialog(owner_), 0);
    }
}

}  // namespace
