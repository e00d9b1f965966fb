// The editor's five SFTP profiles in memory (SftpProfileTable): loaded with the settings, written back on the
// main SAVE (secrets protected), edited in the "SFTP Profiles" dialog and tested with a real SFTP connection.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

constexpr int32_t kSftpSlots = 5;

struct SftpProfile {
    std::string name, host, port, username, authMode, remoteRoot, privateKeyPath, fingerprint, password, passphrase;
    int32_t testStatus = 2;  // 2 not tested, 1 passed, -1 incomplete or refused login, 0 other failure
    std::string statusText;
};

struct SftpProfileTable {
    std::array<SftpProfile, kSftpSlots> slots;
    std::string defaultProfile = "profile1";
};

SftpProfileTable& UI_SFTP_Table();
void UI_SFTP_ResetProfiles();
void UI_SFTP_SnapshotProfiles();
void UI_SFTP_RestoreProfiles();
void UI_SFTP_LoadFromConfigDoc(int32_t doc);
void UI_SFTP_ApplyToDoc(int32_t doc);

std::string UI_SFTP_ProfileKey(int32_t slot, const std::string& field);
std::string UI_SFTP_SecretName(int32_t slot, const std::string& field);
std::string UI_SFTP_ProfileLabel(int32_t slot);
int32_t UI_SFTP_SlotOfName(const std::string& text);
int32_t UI_SFTP_DefaultSlot();
std::string UI_SFTP_NormalizeAuthMode(const std::string& text);
bool UI_SFTP_ProfileComplete(int32_t slot);
// Connects with the slot's settings and lists its remote root when one is set: 1, 0 or -1 with a message.
int32_t UI_SFTP_TestProfile(int32_t slot, std::string& message);

// The dialog: 1 when it ended with "Save", else 0 (Cancel and the close box both restore the snapshot).
int32_t UI_SFTP_ShowProfilesDialog(HWND mainDialog);
INT_PTR CALLBACK UI_SFTP_DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void UI_SFTP_ShowFields(HWND dialog, int32_t slot);
void UI_SFTP_ReadFields(HWND dialog, int32_t slot);

enum SftpDialogId : int32_t {
    kSftpSlotList = 7600,
    kSftpDefaultList = 7601,
    kSftpName = 7602,
    kSftpHost = 7603,
    kSftpPort = 7604,
    kSftpUser = 7605,
    kSftpAuthList = 7606,
    kSftpRoot = 7607,
    kSftpKeyPath = 7608,
    kSftpFingerprint = 7609,
    kSftpPassword = 7610,
    kSftpPassphrase = 7611,
    kSftpTest = 7612,
    kSftpLamp = 7613,
    kSftpStatusText = 7614,
    kSftpSave = 7615,
    kSftpCancel = 7616,
    kSftpClearPassword = 7617,
    kSftpClearPassphrase = 7618,
};
