// The server settings and credentials between the main dialog and a configuration document: loading them into
// the controls and the in-memory credentials, and applying them back, protected, into a document that the caller
// then writes. Neither operation opens or writes a file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- the in-memory credentials, one text per configuration key name (empty when none is held)
std::string UI_Cred_Get(const std::string& key);
void UI_Cred_Set(const std::string& key, const std::string& value);
// The values the Reset command gives: service keys empty, the IB gateway at localhost:5000, image tool off with
// "gpt-image-1", machine-bound protection; the mail, Microsoft 365 and Teams values are kept.
void UI_ResetCredentialDefaults();
void UI_M365_ResetFields();
void UI_Teams_ResetFields();
// 1 machine-bound protection of saved secrets, 0 portable.
int32_t UI_GetProtectKeysMachineBinding();
void UI_SetProtectKeysMachineBinding(int32_t binding);
// How the editor names the two kinds of protection to the user: portable values open on every computer, so they
// are obfuscation, not encryption.
std::wstring UI_ProtectionLabel(int32_t binding);

// --- settings parts kept by other windows (mail bundles, SFTP profiles); a null member does nothing.
struct EditorSettingParts {
    void (*loadSftp)(int32_t doc) = nullptr;
    int32_t (*applySftp)(int32_t doc) = nullptr;  // its outcome is not checked
    void (*resetSftp)() = nullptr;
    void (*loadMail)(int32_t doc) = nullptr;
    int32_t (*applyMail)(int32_t doc) = nullptr;  // 0 when a bundle could not be written: the save fails
};
void UI_SetSettingParts(const EditorSettingParts& parts);
void UI_ResetSettingParts();  // the SFTP profiles back to their defaults

// --- one secret
// The plain value, empty when absent, or the stored protected text when it does not decipher here.
std::string UI_ConfigKeyLoadPlain(int32_t doc, const std::string& key, const std::string& secret);
// The text to store for a secret: empty for an empty value, else a protected value (machine-bound or portable
// by the binding setting). A protected value that deciphers here is protected anew in the current form; one that
// does not is kept as it is. Empty with ok false when the value cannot be protected: nothing is ever plain.
std::string UI_ConfigKeyStoreValue(const std::string& secret, const std::string& value, bool& ok);

// --- the two lists of the dialog
void UI_FillRegistrationModeCombo(HWND hDlg);
void UI_SelectRegistrationMode(HWND hDlg, int32_t mode);
int32_t UI_GetRegistrationMode(HWND hDlg);  // 0 when nothing is selected
void UI_FillLogLevelCombo(HWND hDlg);
void UI_SelectLogLevel(HWND hDlg, int32_t level);
int32_t UI_GetLogLevel(HWND hDlg);  // 2 when nothing is selected

// The catalogue default of a tool (alias-resolved); found false for a tool the catalogue does not know.
int32_t UI_CatalogueDefaultState(const std::string& name, bool& found);

void UI_LoadSettings(HWND hDlg, int32_t doc);
// 1 when every write succeeded; 0 at the first failing write (the JSON library's error text says why).
int32_t ApplyChangesToDoc(HWND hDlg, int32_t doc);
