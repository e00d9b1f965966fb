// The hidden self-test of the cloud settings window: the master OpenAI switch flipped through the window's own
// command path (a complete save) and back, with the state logged at each step and the configuration file kept.
#include <windows.h>

#include "config/config_file.h"
#include "core/log.h"
#include "ui/cloud/cloud_settings.h"

namespace {

// Flips the master switch and lets the window handle the click as it handles the user's.
void INT_CSet_ClickMaster(HWND hwnd, int32_t checked) {
    HWND box = GetDlgItem(hwnd, kCSetOpenAIMaster);
    CSet_SetCheck(hwnd, kCSetOpenAIMaster, checked);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kCSetOpenAIMaster, BN_CLICKED), reinterpret_cast<LPARAM>(box));
}

}  // namespace

void CSet_DiagSnapshot(HWND hwnd, const std::string& label) {
    if (hwnd == nullptr)
        return;
    HWND master = GetDlgItem(hwnd, kCSetOpenAIMaster);
    const bool enabled = master != nullptr && IsWindowEnabled(master);
    MCP_Log(kLogInfo, "CloudSettingsDiag[" + label + "]: has_key=" + std::to_string(CSet_HasOpenAIKey()) +
                          ", master_enabled=" + (enabled ? "1" : "0") +
                          ", master_checked=" + std::to_string(CSet_GetCheck(hwnd, kCSetOpenAIMaster)) +
                          ", chat=" + std::to_string(CSet_GetCheck(hwnd, kCSetOpenAIChat)) +
                          ", stt=" + std::to_string(CSet_GetCheck(hwnd, kCSetOpenAITranscribe)) +
                          ", tts=" + std::to_string(CSet_GetCheck(hwnd, kCSetOpenAITts)));
}

int32_t CloudSettingsDiag(HWND owner) {
    if (MCP_ConfigDoc <= 0) {
        MCP_Log(kLogWarn, "CloudSettingsDiag: config document not loaded.");
        return 0;
    }
    // Every save of the run updates the document and the running parts but writes no file.
    const std::wstring savedPath = MCP_ConfigFilePath;
    MCP_ConfigFilePath.clear();
    HWND hwnd = CSet_CreateWindow(owner, 0, L"Cloud/OpenAI Settings [Diag]");
    if (hwnd == nullptr) {
        MCP_Log(kLogWarn, "CloudSettingsDiag: hidden settings window could not be created.");
        MCP_ConfigFilePath = savedPath;
        return 0;
    }
    MCP_Log(kLogInfo, "CloudSettingsDiag: hidden settings window created. hwnd=" +
                          std::to_string(reinterpret_cast<uintptr_t>(hwnd)));
    CSet_DiagSnapshot(hwnd, "initial");
    HWND master = GetDlgItem(hwnd, kCSetOpenAIMaster);
    if (master != nullptr && IsWindowEnabled(master)) {
        const int32_t start = CSet_GetCheck(hwnd, kCSetOpenAIMaster);
        INT_CSet_ClickMaster(hwnd, start != 0 ? 0 : 1);
        CSet_DiagSnapshot(hwnd, "after_toggle");
        INT_CSet_ClickMaster(hwnd, start);
        CSet_DiagSnapshot(hwnd, "after_restore");
    } else {
        MCP_Log(kLogWarn, "CloudSettingsDiag: master checkbox is disabled or missing; toggle test skipped.");
    }
    DestroyWindow(hwnd);
    MCP_ConfigFilePath = savedPath;
    return 1;
}
