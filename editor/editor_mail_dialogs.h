// The mail and OAuth credential dialogs: SMTP / IMAP, Gmail, Microsoft Teams and Microsoft 365. They write
// EditorCredentials on "Save" and then save the whole configuration through the editor's save runner.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_cred_fields.h"

enum MailDialogId : int32_t {
    kSmtpHostField = 7310,
    kSmtpPortField = 7311,
    kSmtpTlsList = 7312,
    kSmtpAuthList = 7313,
    kSmtpUserField = 7314,
    kSmtpFromField = 7315,
    kSmtpPasswordField = 7316,
    kSmtpImapHostField = 7317,
    kSmtpImapPortField = 7318,
    kSmtpToField = 7319,
    kGmailFirstField = 7320,  // 7320..7323, their "Paste" buttons 7324..7327
    kTeamsFirstField = 7338,  // 7338..7342, "Paste" 7343..7347
    kM365FirstField = 7348,   // 7348..7352, "Paste" 7353..7357
    kMailSave = 7204,
    kMailCancel = 7205,
};

// The editor's whole-configuration save (the main SAVE); the mail dialogs call it after a Save.
using EditorSaveFn = void (*)(HWND owner);
EditorSaveFn UI_SetSaveRunner(EditorSaveFn fn);  // returns the previous one

// --- SMTP / IMAP form logic (no window)
struct SmtpForm {
    std::string host, port, user, from, password, defaultTo, imapHost, imapPort;
    int32_t tlsIndex = 1;   // selected list entry, -1 none
    int32_t authIndex = 2;  // selected list entry, -1 none
};
SmtpForm UI_SmtpForm_Open(const EditorCredentials& creds);
void UI_SmtpForm_Save(const SmtpForm& form, EditorCredentials& creds);

// --- OAuth form logic: the fields in row order (Gmail 4, Teams and M365 5)
enum class OAuthService : int32_t { Gmail, Teams, M365 };
std::vector<std::string> UI_OAuthForm_Open(OAuthService service, const EditorCredentials& creds);
void UI_OAuthForm_Save(OAuthService service, const std::vector<std::string>& texts, EditorCredentials& creds);

int32_t UI_ShowSmtpCredentials(HWND owner);
int32_t UI_ShowGmailOAuth(HWND owner);
int32_t UI_ShowTeamsOAuth(HWND owner);
int32_t UI_ShowM365OAuth(HWND owner);
