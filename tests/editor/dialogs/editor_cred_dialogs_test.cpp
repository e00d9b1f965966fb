// The sixteen credential dialogs: the secret-field rules and each dialog's form logic without a window, then the
// dialogs on the screen driven through the modal hook (paste, clear, save, cancel, close box) and a screenshot
// in each theme checked by sampled colours.
#include "editor/editor_cred_dialogs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/plain_text.h"
#include "editor/editor_dialog.h"
#include "editor/editor_modal.h"
#include "editor/editor_test_util.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "tools/system/clipboard_tools.h"

namespace {

class CredDialogs : public edtest::EditorFolder {
  protected:
    void SetUp() override {
        edtest::EditorFolder::SetUp();
        OpenDialog();  // after its first load, which fills the credentials from the scratch configuration
        owner_ = dialog_;
        ASSERT_NE(owner_, nullptr);
        UI_Creds() = EditorCredentials{};
        UI_CloudTestStatus().fill(7);
        previous_ = Editor_SetModalHook(&edtest::DriveModal);
        UI_SetStatus(owner_, L"before");
    }
    void TearDown() override {
        edtest::ModalDriver() = nullptr;
        Editor_SetModalHook(previous_);
        INT_ApplyThemeFromText(L"");
        edtest::EditorFolder::TearDown();
    }
    std::wstring Status() {
        wchar_t text[512] = {};
        GetDlgItemTextW(owner_, kEdStatus, text, 512);
        return text;
    }
    HWND owner_ = nullptr;
    EditorModalHook previous_ = nullptr;
};

TEST(CredFields, MaskAndMergeFollowThePlaceholderRules) {
    EXPECT_EQ(UI_MaskSecret("  key "), "########");
    EXPECT_EQ(UI_MaskSecret("   "), "");
    struct Case {
        const char* field;
        const char* stored;
        const char* result;
    };
    const Case cases[] = {
        {"########", " stored ", " stored "},  // kept byte for byte, spaces included
        {"  ########  ", "stored", "stored"},  // the placeholder with spaces around it
        {"#########", "stored", "#########"},  // nine "#" are a new key
        {"", "stored", ""},                    // an empty field erases
        {"   ", "stored", ""},
        {"  new key ", "stored", "new key"},
        {"\tkey\t", "stored", "\tkey\t"},  // only spaces are trimmed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UI_MergeSecretInput(c.field, c.stored), c.result) << c.field;
    }
}

TEST(CredForms, EveryDialogOpensMaskedAndSavesIntoItsOwnFieldsAndSlot) {
    const CredService all[] = {
        CredService::Serper,    CredService::Kraken,   CredService::Binance,      CredService::OpenRouter,
        CredService::OKX,       CredService::KuCoin,   CredService::Bitget,       CredService::ByBit,
        CredService::Polygon,   CredService::Bitpanda, CredService::AlphaVantage, CredService::CryptoCompare,
        CredService::CoinGecko, CredService::IG};
    for (CredService s : all) {
        const CredDialogDef& def = UI_CredDialogDef(s);
        SCOPED_TRACE(plain::Utf8(def.caption));
        EditorCredentials creds;
        for (const CredRowDef& row : def.rows) {
            creds.*(row.field) = "stored";
        }
        const std::vector<std::string> open = UI_CredForm_OpenTexts(def, creds);
        ASSERT_EQ(open.size(), def.rows.size());
        for (const std::string& text : open) {
            EXPECT_EQ(text, "########");  // the IG user name too
        }
        std::vector<std::string> typed = open;
        typed.back() = " typed ";
        UI_CloudTestStatus().fill(7);
        UI_CredForm_Apply(def, UI_CredForm_SaveResults(def, typed, creds), creds);
        for (size_t i = 0; i + 1 < def.rows.size(); ++i) {
            EXPECT_EQ(creds.*(def.rows[i].field), "stored");
        }
        EXPECT_EQ(creds.*(def.rows.back().field), "typed");
        for (int32_t slot = 0; slot < kCloudSlotCount; ++slot) {
            EXPECT_EQ(UI_GetCloudTestStatus(slot), slot == def.slot ? kCloudNotTested : 7) << slot;
        }
    }
}

TEST(CredForms, IBGatewayKeepsHostPortAndAccountPlain) {
    const CredDialogDef& def = UI_CredDialogDef(CredService::IBGateway);
    EditorCredentials creds;
    creds.IBGatewayHost = " gw.local ";
    creds.IBGatewayPort = "5000";
    creds.IBSessionToken = "tok";
    creds.IBDefaultAccountID = "U123 ";
    EXPECT_EQ(UI_CredForm_OpenTexts(def, creds), (std::vector<std::string>{"gw.local", "5000", "########", "U123"}));
    UI_CredForm_Apply(def, UI_CredForm_SaveResults(def, {" host2 ", "", "########", "########"}, creds), creds);
    EXPECT_EQ(creds.IBGatewayHost, "host2");
    EXPECT_EQ(creds.IBGatewayPort, "");  // nothing is checked
    EXPECT_EQ(creds.IBSessionToken, "tok");
    EXPECT_EQ(creds.IBDefaultAccountID, "########");  // a plain field takes the text as it stands
    const std::vector<EdControl> controls = UI_CredDialogControls(def);
    bool account4Paste = false;
    for (const EdControl& c : controls) {
        account4Paste = account4Paste || (c.y == 153 && std::wstring(c.text) == L"Paste");
    }
    EXPECT_FALSE(account4Paste);
}

TEST(CredForms, OpenAIImageSettingsFollowTheKey) {
    EditorCredentials creds;
    OpenAIForm form = UI_OpenAIForm_Open(creds);
    EXPECT_EQ(form.keyText, "");
    EXPECT_FALSE(form.imageTools);
    EXPECT_EQ(form.modelText, "gpt-image-1");
    EXPECT_FALSE(UI_OpenAIImageAllowed("", creds));
    EXPECT_FALSE(UI_OpenAIImageAllowed("########", creds));  // a placeholder without a stored key
    EXPECT_TRUE(UI_OpenAIImageAllowed("sk-1", creds));

    form = {"sk-new", true, "  dall-e-9 "};
    UI_OpenAIForm_Apply(form, creds);
    EXPECT_EQ(creds.OpenAIAPIKey, "sk-new");
    EXPECT_EQ(creds.OpenAIImageToolEnabled, 1);
    EXPECT_EQ(creds.OpenAIImageModel, "dall-e-9");

    form = UI_OpenAIForm_Open(creds);
    EXPECT_EQ(form.keyText, "########");
    EXPECT_TRUE(form.imageTools);
    form.keyText = "";
    form.modelText = " ";
    UI_OpenAIForm_Apply(form, creds);  // the box still shows checked, but the key is gone
    EXPECT_EQ(creds.OpenAIAPIKey, "");
    EXPECT_EQ(creds.OpenAIImageToolEnabled, 0);
    EXPECT_EQ(creds.OpenAIImageModel, "gpt-image-1");
}

TEST_F(CredDialogs, SaveTakesTheFieldsPasteTrimsAndEmptiesTheClipboard) {
    UI_Creds().KrakenAPIKey = " old-key ";
    UI_Creds().KrakenAPISecret = "old-secret";
    std::wstring caption;
    bool secretStyle = false;
    edtest::ModalDriver() = [&](HWND d) {
        wchar_t text[128] = {};
        GetWindowTextW(d, text, 128);
        caption = text;
        POINT origin{0, 0};
        ClientToScreen(owner_, &origin);
        RECT frame{};
        GetWindowRect(d, &frame);
        EXPECT_EQ(frame.left - origin.x, 220);  // the offset from the owner's client origin
        EXPECT_EQ(frame.top - origin.y, 220);
        secretStyle = (GetWindowLongW(GetDlgItem(d, kCredField1), GWL_STYLE) & ES_PASSWORD) != 0;
        EXPECT_EQ(UI_GetItemText(d, kCredField1), "########");
        ASSERT_TRUE(INT_ClipboardSetText(L"  pasted-secret  "));
        edtest::ClickIn(d, kCredPaste2);
        EXPECT_EQ(UI_GetItemText(d, kCredField2), "pasted-secret");
        EXPECT_EQ(INT_ClipboardGetText(), L"");
        edtest::ClickIn(d, kCredPaste1);  // an empty clipboard changes nothing
        EXPECT_EQ(UI_GetItemText(d, kCredField1), "########");
        edtest::ClickIn(d, kCredSave);
    };
    EXPECT_EQ(UI_ShowKrakenCredentials(owner_), 1);
    EXPECT_EQ(caption, L"Kraken Credentials");
    EXPECT_TRUE(secretStyle);
    EXPECT_EQ(UI_Creds().KrakenAPIKey, " old-key ");
    EXPECT_EQ(UI_Creds().KrakenAPISecret, "pasted-secret");
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotKraken), kCloudNotTested);
    EXPECT_EQ(Status(), L"Kraken credentials updated in memory.");
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(CredDialogs, ClearThenCancelAndTheCloseBoxChangeNothing) {
    UI_Creds().SerperAPIKey = "serper";
    for (int closeBox = 0; closeBox < 2; ++closeBox) {
        edtest::ModalDriver() = [&](HWND d) {
            edtest::ClickIn(d, kCredClear1);
            EXPECT_EQ(UI_GetItemText(d, kCredField1), "");
            if (closeBox != 0) {
                SendMessageW(d, WM_CLOSE, 0, 0);
            } else {
                edtest::ClickIn(d, kCredCancel);
            }
        };
        EXPECT_EQ(UI_ShowSerperCredentials(owner_), 0);
        EXPECT_EQ(UI_Creds().SerperAPIKey, "serper");
        EXPECT_EQ(UI_GetCloudTestStatus(kSlotSerper), 7);
        EXPECT_EQ(Status(), L"before");
    }
    edtest::ModalDriver() = [&](HWND d) {
        edtest::ClickIn(d, kCredClear1);
        edtest::ClickIn(d, kCredSave);
    };
    EXPECT_EQ(UI_ShowSerperCredentials(owner_), 1);
    EXPECT_EQ(UI_Creds().SerperAPIKey, "");
    EXPECT_EQ(Status(), L"Serper API key updated in memory.");
}

TEST_F(CredDialogs, OpenAIImageControlsFollowTheTypedKey) {
    edtest::ModalDriver() = [&](HWND d) {
        HWND box = GetDlgItem(d, kCredImageTools);
        HWND combo = GetDlgItem(d, kCredImageModel);
        EXPECT_FALSE(IsWindowEnabled(box));
        EXPECT_FALSE(IsWindowEnabled(combo));
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(UI_GetItemText(d, kCredImageModel), "gpt-image-1");
        SetDlgItemTextW(d, kCredField1, L"sk-typed");  // EN_CHANGE reaches the procedure
        EXPECT_TRUE(IsWindowEnabled(box));
        EXPECT_TRUE(IsWindowEnabled(combo));
        CheckDlgButton(d, kCredImageTools, BST_CHECKED);
        edtest::ClickIn(d, kCredSave);
    };
    EXPECT_EQ(UI_ShowOpenAICredentials(owner_), 1);
    EXPECT_EQ(UI_Creds().OpenAIAPIKey, "sk-typed");
    EXPECT_EQ(UI_Creds().OpenAIImageToolEnabled, 1);
    EXPECT_EQ(Status(), L"OpenAI API/image settings updated in memory.");
}

TEST_F(CredDialogs, ScreenshotsInBothThemes) {
    struct Case {
        const wchar_t* arguments;
        const wchar_t* file;
        COLORREF background, field;
    };
    const Case cases[] = {
        {L"", L"editor_cred_okx_standard.bmp", GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW)},
        {L"--lcars", L"editor_cred_okx_lcars.bmp", RGB(0, 0, 0), RGB(24, 24, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file);
        INT_ApplyThemeFromText(c.arguments);
        edtest::ModalDriver() = [&](HWND d) {
            RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            const testenv::ClientShot shot = testenv::CaptureClient(d);
            ASSERT_EQ(shot.width, 520);
            EXPECT_TRUE(shot.Save(c.file));
            EXPECT_TRUE(shot.Near(4, 4, c.background)) << "corner";
            EXPECT_TRUE(shot.Near(250, 118, c.field)) << "inside the empty passphrase field";
            EXPECT_TRUE(shot.Near(303, 164, GetSysColor(COLOR_BTNFACE), 12)) << "the Save button";
            edtest::ClickIn(d, kCredCancel);
        };
        EXPECT_EQ(UI_ShowOKXCredentials(owner_), 0);
    }
}

}  // namespace

namespace {

// Every control of every dialog lies inside its client area, under the dialog's caption.
TEST_F(CredDialogs, EveryDialogShowsItsCaptionWithAllControlsInside) {
    for (int32_t s = 0; s <= static_cast<int32_t>(CredService::IG); ++s) {
        const CredDialogDef& def = UI_CredDialogDef(static_cast<CredService>(s));
        SCOPED_TRACE(plain::Utf8(def.caption));
        edtest::ModalDriver() = [&](HWND d) {
            wchar_t caption[128] = {};
            GetWindowTextW(d, caption, 128);
            EXPECT_EQ(std::wstring(caption), def.caption);
            RECT client{};
            GetClientRect(d, &client);
            EXPECT_EQ(client.right, def.clientWidth);
            EXPECT_EQ(client.bottom, def.clientHeight);
            for (HWND c = GetWindow(d, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
                RECT r{};
                GetWindowRect(c, &r);
                MapWindowPoints(HWND_DESKTOP, d, reinterpret_cast<POINT*>(&r), 2);
                if (GetDlgCtrlID(c) != kCredImageModel) {  // a drop-down's height counts its list
                    EXPECT_LE(r.bottom, client.bottom) << GetDlgCtrlID(c);
                }
                EXPECT_LE(r.right, client.right) << GetDlgCtrlID(c);
            }
            edtest::ClickIn(d, kCredCancel);
        };
        EXPECT_EQ(UI_ShowCredDialog(owner_, def.service), 0);
    }
}

}  // namespace
