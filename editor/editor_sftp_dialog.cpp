// The "SFTP Profiles" dialog over the in-memory profile table.
#include <windows.h>

#include "core/plain_text.h"
#include "editor/editor_cloud_creds.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_dialog.h"
#include "editor/editor_modal.h"
#include "editor/editor_sftp.h"

namespace {

constexpr DWORD kDropList = WS_TABSTOP | CBS_DROPDOWNLIST;  // 0x50010003 with child and visible

struct SftpDialogState {
    int32_t current = 1;
    HBRUSH brushes[4] = {};
};
SftpDialogState g_sftp;

int32_t INT_ValidSlot(int32_t n) {
    return n >= 1 && n <= kSftpSlots ? n : 1;
}

// The labels reach up to their field (wider than their text needs in small fonts) so that no label wraps.
std::vector<EdControl> INT_Controls() {
    std::vector<EdControl> c;
    c.push_back(Ed_Label(L"Profile Slot:", 10, 12, 70, 12));
    c.push_back(EdControl{kSftpSlotList, L"COMBOBOX", L"", 84, 10, 170, 160, kDropList, 0});
    c.push_back(Ed_Label(L"Default Profile:", 274, 12, 86, 12));
    c.push_back(EdControl{kSftpDefaultList, L"COMBOBOX", L"", 362, 10, 200, 160, kDropList, 0});
    c.push_back(Ed_Label(L"", 584, 10, 18, 18, kSftpLamp));
    c.push_back(Ed_Label(L"Display Name:", 10, 44, 90, 12));
    c.push_back(Ed_Field(kSftpName, 110, 40, 220, 20, false));
    c.push_back(Ed_Label(L"Host:", 10, 74, 70, 12));
    c.push_back(Ed_Field(kSftpHost, 110, 70, 220, 20, false));
    c.push_back(Ed_Label(L"Port:", 350, 74, 34, 12));
    c.push_back(Ed_Field(kSftpPort, 390, 70, 60, 20, false));
    c.push_back(Ed_Label(L"Username:", 10, 104, 70, 12));
    c.push_back(Ed_Field(kSftpUser, 110, 100, 220, 20, false));
    c.push_back(Ed_Label(L"Auth Mode:", 350, 104, 68, 12));
    c.push_back(EdControl{kSftpAuthList, L"COMBOBOX", L"", 420, 100, 120, 120, kDropList, 0});
    c.push_back(Ed_Label(L"Remote Root:", 10, 134, 98, 12));
    c.push_back(Ed_Field(kSftpRoot, 110, 130, 430, 20, false));
    c.push_back(Ed_Label(L"Private Key Path:", 10, 164, 98, 12));
    c.push_back(Ed_Field(kSftpKeyPath, 110, 160, 430, 20, false));
    c.push_back(Ed_Label(L"Host Fingerprint:", 10, 194, 98, 12));
    c.push_back(Ed_Field(kSftpFingerprint, 110, 190, 430, 20, false));
    c.push_back(Ed_Label(L"Password:", 10, 224, 70, 12));
    c.push_back(Ed_Field(kSftpPassword, 110, 220, 220, 20, true));
    c.push_back(Ed_Button(kSftpClearPassword, L"Clear", 338, 219, 56, 22));
    c.push_back(Ed_Label(L"Key Passphrase:", 10, 254, 98, 12));
    c.push_back(Ed_Field(kSftpPassphrase, 110, 250, 220, 20, true));
    c.push_back(Ed_Button(kSftpClearPassphrase, L"Clear", 338, 249, 56, 22));
    c.push_back(Ed_Button(kSftpTest, L"Test", 430, 248, 70, 24));
    c.push_back(Ed_Button(kSftpSave, L"Save", 510, 248, 56, 24));
    c.push_back(Ed_Button(kSftpCancel, L"Cancel", 574, 248, 56, 24));
    c.push_back(Ed_Label(L"Not tested.", 10, 286, 620, 30, kSftpStatusText));
    return c;
}

void INT_FillList(HWND dialog, int32_t id, const std::vector<std::string>& items) {
    HWND list = GetDlgItem(dialog, id);
    if (list == nullptr) {
        return;
    }
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(item).c_str()));
    }
}

std::vector<std::string> INT_Labels() {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= kSftpSlots; ++n) {
        out.push_back(UI_SFTP_ProfileLabel(n));
    }
    return out;
}

int32_t INT_SelectedSlot(HWND dialog, int32_t id) {
    return INT_ValidSlot(static_cast<int32_t>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)) + 1);
}

HBRUSH INT_LampBrush(COLORREF colour) {
    for (int32_t i = 0; i < 4; ++i) {
        if (g_sftp.brushes[i] == nullptr) {
            g_sftp.brushes[i] = CreateSolidBrush(UI_CloudLampColor(i));
        }
    }
    for (int32_t i = 1; i < 4; ++i) {
        if (colour == UI_CloudLampColor(i)) {
            return g_sftp.brushes[i];
        }
    }
    return g_sftp.brushes[0];
}

void INT_DeleteBrushes() {
    for (HBRUSH& b : g_sftp.brushes) {
        if (b != nullptr) {
            DeleteObject(b);
            b = nullptr;
        }
    }
}

void INT_OnInit(HWND dialog) {
    INT_FillList(dialog, kSftpSlotList, INT_Labels());
    INT_FillList(dialog, kSftpDefaultList, INT_Labels());
    INT_FillList(dialog, kSftpAuthList, {"password", "publickey"});
    g_sftp.current = INT_ValidSlot(UI_SFTP_DefaultSlot());
    SendDlgItemMessageW(dialog, kSftpSlotList, CB_SETCURSEL, static_cast<WPARAM>(g_sftp.current - 1), 0);
    UI_SFTP_ShowFields(dialog, g_sftp.current);
}

void INT_OnTest(HWND dialog) {
    UI_SFTP_ReadFields(dialog, g_sftp.current);
    std::string message;
    const int32_t result = UI_SFTP_TestProfile(g_sftp.current, message);
    SftpProfile& s = UI_SFTP_Table().slots[static_cast<size_t>(g_sftp.current - 1)];
    s.testStatus = result;
    s.statusText = message;
    UI_SFTP_ShowFields(dialog, g_sftp.current);
}

void INT_OnCommand(HWND dialog, int32_t id, int32_t code) {
    if (id == kSftpSlotList && code == CBN_SELCHANGE) {
        UI_SFTP_ReadFields(dialog, g_sftp.current);
        g_sftp.current = INT_SelectedSlot(dialog, kSftpSlotList);
        UI_SFTP_ShowFields(dialog, g_sftp.current);
        return;
    }
    if (id == kSftpDefaultList && code == CBN_SELCHANGE) {
        UI_SFTP_Table().defaultProfile = "profile" + std::to_string(INT_SelectedSlot(dialog, kSftpDefaultList));
        UI_SFTP_ShowFields(dialog, g_sftp.current);
        return;
    }
    if (code != BN_CLICKED) {
        return;
    }
    switch (id) {
        case kSftpTest:
            INT_OnTest(dialog);
            break;
        case kSftpSave:
            UI_SFTP_ReadFields(dialog, g_sftp.current);
            Editor_EndDialog(dialog, 1);
            break;
        case kSftpCancel:
            UI_SFTP_RestoreProfiles();
            Editor_EndDialog(dialog, 0);
            break;
        case kSftpClearPassword:
            UI_ClearField(dialog, kSftpPassword);
            break;
        case kSftpClearPassphrase:
            UI_ClearField(dialog, kSftpPassphrase);
            break;
    }
}

}  // namespace

void UI_SFTP_ShowFields(HWND dialog, int32_t slot) {
    if (dialog == nullptr) {
        return;
    }
    const int32_t n = INT_ValidSlot(slot);
    const SftpProfile& s = UI_SFTP_Table().slots[static_cast<size_t>(n - 1)];
    UI_SetItemText(dialog, kSftpName, s.name);
    UI_SetItemText(dialog, kSftpHost, s.host);
    UI_SetItemText(dialog, kSftpPort, s.port);
    UI_SetItemText(dialog, kSftpUser, s.username);
    UI_SetItemText(dialog, kSftpRoot, s.remoteRoot);
    UI_SetItemText(dialog, kSftpKeyPath, s.privateKeyPath);
    UI_SetItemText(dialog, kSftpFingerprint, s.fingerprint);
    UI_SetItemText(dialog, kSftpPassword, UI_MaskSecret(s.password));
    UI_SetItemText(dialog, kSftpPassphrase, UI_MaskSecret(s.passphrase));
    const bool key = UI_SFTP_NormalizeAuthMode(s.authMode) == "publickey";
    SendDlgItemMessageW(dialog, kSftpAuthList, CB_SETCURSEL, key ? 1 : 0, 0);
    SendDlgItemMessageW(dialog, kSftpDefaultList, CB_SETCURSEL, static_cast<WPARAM>(UI_SFTP_DefaultSlot() - 1), 0);
    UI_SetItemText(dialog, kSftpStatusText, s.statusText);
    UI_SetItemText(dialog, kSftpLamp, "");
    HWND lamp = GetDlgItem(dialog, kSftpLamp);
    if (lamp != nullptr) {
        InvalidateRect(lamp, nullptr, TRUE);
    }
}

void UI_SFTP_ReadFields(HWND dialog, int32_t slot) {
    if (dialog == nullptr || slot < 1 || slot > kSftpSlots) {
        return;
    }
    SftpProfile& s = UI_SFTP_Table().slots[static_cast<size_t>(slot - 1)];
    s.name = plain::Trim(UI_GetItemText(dialog, kSftpName));
    s.host = plain::Trim(UI_GetItemText(dialog, kSftpHost));
    s.port = plain::Trim(UI_GetItemText(dialog, kSftpPort));
    s.username = plain::Trim(UI_GetItemText(dialog, kSftpUser));
    s.remoteRoot = plain::Trim(UI_GetItemText(dialog, kSftpRoot));
    s.privateKeyPath = plain::Trim(UI_GetItemText(dialog, kSftpKeyPath));
    s.fingerprint = plain::Trim(UI_GetItemText(dialog, kSftpFingerprint));
    const int32_t mode = static_cast<int32_t>(SendDlgItemMessageW(dialog, kSftpAuthList, CB_GETCURSEL, 0, 0));
    s.authMode = mode == 1 ? "publickey" : "password";
    s.password = UI_MergeSecretInput(UI_GetItemText(dialog, kSftpPassword), s.password);
    s.passphrase = UI_MergeSecretInput(UI_GetItemText(dialog, kSftpPassphrase), s.passphrase);
}

INT_PTR CALLBACK UI_SFTP_DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            INT_OnInit(dialog);
            return FALSE;
        case WM_ERASEBKGND:
            return Editor_ThemeErase(dialog, reinterpret_cast<HDC>(wParam)) ? TRUE : FALSE;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != kSftpLamp) {
                return Editor_ThemeColour(message, dc);
            }
            const SftpProfile& s = UI_SFTP_Table().slots[static_cast<size_t>(INT_ValidSlot(g_sftp.current) - 1)];
            const COLORREF colour =
                UI_CloudLampColor(UI_CloudLampState(UI_SFTP_ProfileComplete(g_sftp.current), s.testStatus));
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, colour);
            SetTextColor(dc, colour);
            return reinterpret_cast<INT_PTR>(INT_LampBrush(colour));
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
            return Editor_ThemeColour(message, reinterpret_cast<HDC>(wParam));
        case WM_COMMAND:
            INT_OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            UI_SFTP_RestoreProfiles();  // the close box cancels like "Cancel"
            return FALSE;
        case WM_DESTROY:
            INT_DeleteBrushes();
            return FALSE;
    }
    return FALSE;
}

int32_t UI_SFTP_ShowProfilesDialog(HWND mainDialog) {
    UI_SFTP_SnapshotProfiles();
    const int32_t result = Editor_RunDialog(mainDialog, EdDialogLayout{L"SFTP Profiles", 190, 160, 640, 330},
                                            INT_Controls(), &UI_SFTP_DialogProc, 0);
    if (result == 1) {
        UI_SetStatus(mainDialog, L"SFTP profiles updated in memory.");
        return 1;
    }
    UI_SetStatus(mainDialog, L"SFTP profile dialog canceled.");
    return 0;
}
