// SMTP / IMAP, Gmail, Teams and Microsoft 365 dialogs.
#include "editor/editor_mail_dialogs.h"

#include <windows.h>

#include "core/log.h"
#include "core/plain_text.h"
#include "editor/editor_bundles.h"
#include "editor/editor_cred_store.h"
#include "editor/editor_dialog.h"
#include "editor/editor_modal.h"

namespace {

using EC = EditorCredentials;
EditorSaveFn g_save = nullptr;

// --- SMTP / IMAP
struct SmtpFieldDef {
    int32_t field, paste;
    const wchar_t* label;
    int x, y, labelWidth;
    bool secret;
};
constexpr SmtpFieldDef kSmtpFields[] = {
    {kSmtpHostField, 7328, L"SMTP Host:", 10, 0, 150, false},
    {kSmtpPortField, 7329, L"SMTP Port:", 320, 0, 120, false},
    {kSmtpUserField, 7332, L"Login User:", 10, 100, 150, false},
    {kSmtpFromField, 7333, L"Mail Address (From):", 320, 100, 150, false},
    {kSmtpPasswordField, 7334, L"Password:", 10, 150, 150, true},
    {kSmtpToField, 7335, L"To Address (default):", 320, 150, 150, false},
    {kSmtpImapHostField, 7336, L"IMAP Host:", 10, 200, 150, false},
    {kSmtpImapPortField, 7337, L"IMAP Port:", 320, 200, 150, false},
};

void INT_AddSmtpField(std::vector<EdControl>& out, const SmtpFieldDef& f) {
    out.push_back(Ed_Label(f.label, f.x, 12 + f.y, f.labelWidth, 12));
    out.push_back(Ed_Field(f.field, f.x, 28 + f.y, 219, 20, f.secret));
    out.push_back(Ed_Button(f.paste, L"Paste", f.x + 225, 27 + f.y, 50, 22));
}

EdControl INT_ModeList(int32_t id, int x) {
    return EdControl{id, L"COMBOBOX", L"", x, 78, 279, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT, 0};
}

std::vector<EdControl> INT_SmtpControls() {
    std::vector<EdControl> out;
    INT_AddSmtpField(out, kSmtpFields[0]);
    INT_AddSmtpField(out, kSmtpFields[1]);
    out.push_back(Ed_Label(L"TLS:", 10, 62, 150, 12));
    out.push_back(INT_ModeList(kSmtpTlsList, 10));
    out.push_back(Ed_Label(L"Auth:", 320, 62, 150, 12));
    out.push_back(INT_ModeList(kSmtpAuthList, 320));
    for (size_t i = 2; i < std::size(kSmtpFields); ++i) {
        INT_AddSmtpField(out, kSmtpFields[i]);
    }
    out.push_back(
        Ed_Label(L"Modes: TLS 0=none,1=STARTTLS,2=implicit TLS | Auth 0=none,1=plain,2=login", 10, 264, 590, 12));
    out.push_back(Ed_Button(kMailSave, L"Save", 417, 346, 86, 24));
    out.push_back(Ed_Button(kMailCancel, L"Cancel", 509, 346, 86, 24));
    return out;
}

int32_t INT_ModeIndex(const std::string& stored, int32_t fallback) {
    const int32_t n = UI_LeadingInt(stored);
    return n < 0 || n > 2 ? fallback : n;
}

std::string INT_PortOr(const std::string& text, const char* fallback) {
    const std::string t = plain::Trim(text);
    const int32_t n = UI_LeadingInt(t);
    return n < 1 || n > 65535 ? std::string(fallback) : t;
}

void INT_FillList(HWND dialog, int32_t id, std::initializer_list<const wchar_t*> entries, int32_t selected) {
    HWND list = GetDlgItem(dialog, id);
    if (list == nullptr) {
        return;
    }
    for (const wchar_t* e : entries) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int32_t INT_Selected(HWND dialog, int32_t id) {
    return static_cast<int32_t>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void INT_SmtpInit(HWND dialog) {
    const SmtpForm f = UI_SmtpForm_Open(UI_Creds());
    UI_SetItemText(dialog, kSmtpHostField, f.host);
    UI_SetItemText(dialog, kSmtpPortField, f.port);
    UI_SetItemText(dialog, kSmtpUserField, f.user);
    UI_SetItemText(dialog, kSmtpFromField, f.from);
    UI_SetItemText(dialog, kSmtpPasswordField, f.password);
    UI_SetItemText(dialog, kSmtpToField, f.defaultTo);
    UI_SetItemText(dialog, kSmtpImapHostField, f.imapHost);
    UI_SetItemText(dialog, kSmtpImapPortField, f.imapPort);
    INT_FillList(dialog, kSmtpTlsList, {L"0 = none", L"1 = STARTTLS", L"2 = implicit TLS"}, f.tlsIndex);
    INT_FillList(dialog, kSmtpAuthList, {L"0 = none", L"1 = plain", L"2 = login"}, f.authIndex);
}

SmtpForm INT_SmtpRead(HWND dialog) {
    SmtpForm f;
    f.host = UI_GetItemText(dialog, kSmtpHostField);
    f.port = UI_GetItemText(dialog, kSmtpPortField);
    f.user = UI_GetItemText(dialog, kSmtpUserField);
    f.from = UI_GetItemText(dialog, kSmtpFromField);
    f.password = UI_GetItemText(dialog, kSmtpPasswordField);
    f.defaultTo = UI_GetItemText(dialog, kSmtpToField);
    f.imapHost = UI_GetItemText(dialog, kSmtpImapHostField);
    f.imapPort = UI_GetItemText(dialog, kSmtpImapPortField);
    f.tlsIndex = INT_Selected(dialog, kSmtpTlsList);
    f.authIndex = INT_Selected(dialog, kSmtpAuthList);
    return f;
}

// --- OAuth dialogs
struct OAuthRowDef {
    const wchar_t* label;
    int labelWidth;
    std::string EditorCredentials::*field;
    bool secret;
};
struct OAuthDef {
    OAuthService service;
    const wchar_t* caption;
    int x, y, clientWidth, clientHeight;
    int32_t firstField;
    int32_t slot;
    const char* message;
    std::vector<OAuthRowDef> rows;
    const wchar_t* note;
};

const OAuthDef& INT_OAuthDef(OAuthService s) {
    static const OAuthDef defs[] = {
        {OAuthService::Gmail,
         L"Gmail OAuth Credentials",
         190,
         140,
         560,
         280,
         7320,
         kSlotGmail,
         "Gmail OAuth credentials saved.",
         {{L"Client ID:", 150, &EC::GmailClientId, false},
          {L"Client Secret:", 150, &EC::GmailClientSecret, true},
          {L"Refresh Token:", 150, &EC::GmailRefreshToken, true},
          {L"User Email (optional):", 150, &EC::GmailUserEmail, false}},
         L"Note: Obtain these from Google Cloud Console > APIs & Services > Credentials"},
        {OAuthService::Teams,
         L"Microsoft Teams OAuth Credentials",
         170,
         120,
         620,
         340,
         7338,
         kSlotTeams,
         "Teams OAuth credentials saved.",
         {{L"Client ID:", 150, &EC::Teams_Primary_ClientId, false},
          {L"Client Secret (optional):", 180, &EC::Teams_Primary_ClientSecret, true},
          {L"Refresh Token:", 160, &EC::Teams_Primary_RefreshToken, true},
          {L"Tenant ID (optional, default: common):", 250, &EC::Teams_Primary_TenantId, false},
          {L"User Email (optional):", 180, &EC::Teams_Primary_UserEmail, false}},
         L"Save stores Teams_Primary_* keys. Test OAuth validates token refresh."},
        {OAuthService::M365,
         L"Microsoft 365 OAuth Credentials",
         170,
         120,
         620,
         340,
         7348,
         kSlotM365,
         "M365 OAuth credentials saved.",
         {{L"Client ID:", 150, &EC::M365_Primary_ClientId, false},
          {L"Client Secret:", 180, &EC::M365_Primary_ClientSecret, true},
          {L"Refresh Token:", 160, &EC::M365_Primary_RefreshToken, true},
          {L"Tenant ID (optional, default: common):", 250, &EC::M365_Primary_TenantId, false},
          {L"User Email (optional):", 180, &EC::M365_Primary_UserEmail, false}},
         L"Save stores M365_Primary_* keys. Test OAuth validates token refresh."},
    };
    return defs[static_cast<int32_t>(s)];
}

int32_t INT_PasteId(const OAuthDef& def, size_t row) {
    return def.firstField + static_cast<int32_t>(def.rows.size() + row);
}

std::vector<EdControl> INT_OAuthControls(const OAuthDef& def) {
    std::vector<EdControl> out;
    const bool gmail = def.service == OAuthService::Gmail;
    for (size_t i = 0; i < def.rows.size(); ++i) {
        const OAuthRowDef& row = def.rows[i];
        const int32_t field = def.firstField + static_cast<int32_t>(i);
        if (gmail) {
            constexpr int kY[] = {12, 72, 118, 164};
            const int y = kY[i];
            out.push_back(Ed_Label(row.label, 10, y, row.labelWidth, 12));
            out.push_back(Ed_Field(field, 10, y + 16, 458, 20, row.secret));
            out.push_back(Ed_Button(INT_PasteId(def, i), L"Paste", 474, y + 15, 66, 22));
            if (i == 0) {
                out.push_back(Ed_Label(L"(e.g., xxxx.apps.googleusercontent.com)", 10, 48, 300, 12));
            }
            continue;
        }
        const int dy = 46 * static_cast<int>(i);
        out.push_back(Ed_Label(row.label, 10, 12 + dy, row.labelWidth, 12));
        out.push_back(Ed_Field(field, 10, 28 + dy, 518, 20, row.secret));
        out.push_back(Ed_Button(INT_PasteId(def, i), L"Paste", 534, 27 + dy, 66, 22));
    }
    if (gmail) {
        out.push_back(Ed_Label(def.note, 10, 212, 540, 12));
        out.push_back(Ed_Button(kMailSave, L"Save", 364, 240, 86, 24));
        out.push_back(Ed_Button(kMailCancel, L"Cancel", 456, 240, 86, 24));
    } else {
        out.push_back(Ed_Label(def.note, 10, 244, 590, 12));
        out.push_back(Ed_Button(kMailSave, L"Save", 424, 288, 86, 24));
        out.push_back(Ed_Button(kMailCancel, L"Cancel", 516, 288, 86, 24));
    }
    return out;
}

// One run of a mail dialog: SMTP when def is null.
struct MailRun {
    const OAuthDef* def = nullptr;
};

bool INT_OnPaste(HWND dialog, const MailRun& run, int32_t id) {
    if (run.def == nullptr) {
        for (const SmtpFieldDef& f : kSmtpFields) {
            if (f.paste == id) {
                UI_PasteToField(dialog, f.field);
                return true;
            }
        }
        return false;
    }
    for (size_t i = 0; i < run.def->rows.size(); ++i) {
        if (INT_PasteId(*run.def, i) == id) {
            UI_PasteToField(dialog, run.def->firstField + static_cast<int32_t>(i));
            return true;
        }
    }
    return false;
}

void INT_OnInit(HWND dialog, const MailRun& run) {
    if (run.def == nullptr) {
        INT_SmtpInit(dialog);
        return;
    }
    const std::vector<std::string> texts = UI_OAuthForm_Open(run.def->service, UI_Creds());
    for (size_t i = 0; i < texts.size(); ++i) {
        UI_SetItemText(dialog, run.def->firstField + static_cast<int32_t>(i), texts[i]);
    }
}

void INT_OnSave(HWND dialog, const MailRun& run) {
    if (run.def == nullptr) {
        UI_SmtpForm_Save(INT_SmtpRead(dialog), UI_Creds());
    } else {
        std::vector<std::string> texts;
        for (size_t i = 0; i < run.def->rows.size(); ++i) {
            texts.push_back(UI_GetItemText(dialog, run.def->firstField + static_cast<int32_t>(i)));
        }
        UI_OAuthForm_Save(run.def->service, texts, UI_Creds());
    }
    Editor_EndDialog(dialog, 1);
}

INT_PTR CALLBACK INT_MailDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
            if (lParam != 0) {
                INT_OnInit(dialog, *reinterpret_cast<MailRun*>(lParam));
            }
            return FALSE;
        case WM_ERASEBKGND:
            return Editor_ThemeErase(dialog, reinterpret_cast<HDC>(wParam)) ? TRUE : FALSE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
            return Editor_ThemeColour(message, reinterpret_cast<HDC>(wParam));
        case WM_COMMAND: {
            auto* run = reinterpret_cast<MailRun*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
            const int32_t id = LOWORD(wParam);
            if (run == nullptr || HIWORD(wParam) != BN_CLICKED) {
                return FALSE;
            }
            if (id == kMailSave) {
                INT_OnSave(dialog, *run);
            } else if (id == kMailCancel) {
                Editor_EndDialog(dialog, 0);
            } else {
                INT_OnPaste(dialog, *run, id);
            }
            return TRUE;
        }
    }
    return FALSE;
}

// Saves the configuration after a dialog's Save and reports the dialog's message.
void INT_AfterSave(HWND owner, const char* message) {
    if (g_save == nullptr) {
        plain::Log(kLogWarn, std::string("Mail dialog: no configuration save is wired; kept in memory: ") + message);
        UI_SetStatus(owner, plain::Wide(std::string(message) + " (in memory only: use SAVE)"));
        return;
    }
    g_save(owner);
    UI_SetStatus(owner, plain::Wide(message));
}

int32_t INT_ShowMail(HWND owner, const OAuthDef* def) {
    MailRun run;
    run.def = def;
    const EdDialogLayout layout =
        def == nullptr ? EdDialogLayout{L"SMTP / IMAP Credentials", 190, 140, 620, 400}
                       : EdDialogLayout{def->caption, def->x, def->y, def->clientWidth, def->clientHeight};
    const std::vector<EdControl> controls = def == nullptr ? INT_SmtpControls() : INT_OAuthControls(*def);
    if (Editor_RunDialog(owner, layout, controls, &INT_MailDlgProc, reinterpret_cast<LPARAM>(&run)) != 1) {
        return 0;
    }
    INT_AfterSave(owner, def == nullptr ? "SMTP/IMAP credentials saved." : def->message);
    return 1;
}

}  // namespace

EditorSaveFn UI_SetSaveRunner(EditorSaveFn fn) {
    EditorSaveFn previous = g_save;
    g_save = fn;
    return previous;
}

SmtpForm UI_SmtpForm_Open(const EditorCredentials& c) {
    SmtpForm f;
    f.host = c.SmtpHost;
    f.port = c.SmtpPort;
    f.user = c.SmtpUser;
    f.from = c.SmtpFrom;
    f.password = UI_MaskSecret(c.SmtpPassword);
    f.defaultTo = c.SmtpDefaultTo;
    f.imapHost = c.ImapHost;
    f.imapPort = c.ImapPort;
    f.tlsIndex = INT_ModeIndex(c.SmtpTlsMode, 1);
    f.authIndex = INT_ModeIndex(c.SmtpAuthMode, 2);
    return f;
}

void UI_SmtpForm_Save(const SmtpForm& f, EditorCredentials& c) {
    c.SmtpHost = plain::Trim(f.host);
    c.SmtpPort = INT_PortOr(f.port, "587");
    c.SmtpTlsMode = f.tlsIndex >= 0 && f.tlsIndex <= 2 ? std::to_string(f.tlsIndex) : "1";
    c.SmtpAuthMode = f.authIndex >= 0 && f.authIndex <= 2 ? std::to_string(f.authIndex) : "2";
    c.SmtpUser = plain::Trim(f.user);
    c.SmtpFrom = plain::Trim(f.from);
    c.SmtpPassword = UI_MergeSecretInput(f.password, c.SmtpPassword);
    c.SmtpDefaultTo = plain::Trim(f.defaultTo);
    c.ImapHost = plain::Trim(f.imapHost);
    c.ImapPort = INT_PortOr(f.imapPort, "993");
    c.SmtpUseAuth = UI_LeadingInt(c.SmtpAuthMode) != 0 ? 1 : 0;
    UI_SetCloudTestStatus(kSlotSmtp, kCloudNotTested);
    UI_SMTP_MarkEdited();
}

std::vector<std::string> UI_OAuthForm_Open(OAuthService service, const EditorCredentials& creds) {
    std::vector<std::string> out;
    for (const OAuthRowDef& row : INT_OAuthDef(service).rows) {
        const std::string& v = creds.*(row.field);
        out.push_back(row.secret ? UI_MaskSecret(v) : v);
    }
    return out;
}

void UI_OAuthForm_Save(OAuthService service, const std::vector<std::string>& texts, EditorCredentials& creds) {
    const OAuthDef& def = INT_OAuthDef(service);
    for (size_t i = 0; i < def.rows.size(); ++i) {
        const std::string text = i < texts.size() ? texts[i] : std::string();
        std::string& field = creds.*(def.rows[i].field);
        field = def.rows[i].secret ? UI_MergeSecretInput(text, field) : plain::Trim(text);
    }
    if (service != OAuthService::Gmail && plain::Trim(creds.*(def.rows[3].field)).empty()) {
        creds.*(def.rows[3].field) = "common";
    }
    if (service == OAuthService::Gmail) {
        UI_GMAIL_MarkEdited();
    }
    UI_SetCloudTestStatus(def.slot, kCloudNotTested);
}

int32_t UI_ShowSmtpCredentials(HWND owner) {
    return INT_ShowMail(owner, nullptr);
}

int32_t UI_ShowGmailOAuth(HWND owner) {
    return INT_ShowMail(owner, &INT_OAuthDef(OAuthService::Gmail));
}

int32_t UI_ShowTeamsOAuth(HWND owner) {
    return INT_ShowMail(owner, &INT_OAuthDef(OAuthService::Teams));
}

int32_t UI_ShowM365OAuth(HWND owner) {
    return INT_ShowMail(owner, &INT_OAuthDef(OAuthService::M365));
}
