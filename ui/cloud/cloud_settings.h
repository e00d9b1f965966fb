// The Cloud and Endpoint Settings window of the server: the OpenAI service switches and image endpoints, the
// CloudTools category, key binding, the IQ task run time, registration mode and clock, the LM Studio upstream, the
// built-in chat API listener and the research defaults. Every change saves at once: the controls are validated,
// written into the configuration document and file, and pushed into the running subsystems.
//
// The window and its module state belong to the thread that opened it; nothing here is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- the window
void CSet_ShowCloudSettings(HWND owner);  // shows the open window, or creates and records a visible one
HWND CSet_CreateWindow(HWND owner, int32_t visible, const std::wstring& title);  // a hidden one is not recorded
HWND CSet_WindowHandle();                                                        // the recorded window, or null
int32_t CSet_RegisterClass();
LRESULT CALLBACK CSet_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void CSet_UpdateEnabledStates(HWND hwnd);
void CSet_UpdateOpenAIGate(HWND hwnd);
void CSet_RefreshUrlDisplays(HWND hwnd);
void CSet_ApplyEndpointModeDefaults(HWND hwnd);

// Control accessors; a missing control reads empty or unchecked and ignores writes.
std::wstring CSet_GetText(HWND hwnd, int32_t id);
void CSet_SetText(HWND hwnd, int32_t id, const std::wstring& text);
int32_t CSet_GetCheck(HWND hwnd, int32_t id);
void CSet_SetCheck(HWND hwnd, int32_t id, int32_t checked);
std::wstring CSet_GetListText(HWND hwnd, int32_t id);
void CSet_SelectListText(HWND hwnd, int32_t id, const std::wstring& text);  // unknown or empty: the first entry

// --- load and save
void CSet_LoadSettings(HWND hwnd);
int32_t CSet_SaveSettings(HWND hwnd);  // 1 when validated and committed
void CSet_ClearBusyFlags();            // the loading and saving guards, cleared when the window goes

int32_t CSet_HasOpenAIKey();
int32_t CSet_HasSerperKey();
// The plain key by name; empty when unknown or only an undeciphered "crypted-" value is stored.
std::string CSet_ResolveKeyPlain(const std::string& name, const std::string& alias);
int32_t CSet_CanBindBuiltinApi(const std::string& address, int32_t port);
int32_t CSet_AddressesOverlap(const std::string& a, const std::string& b);

// Text rules of the settings (each trims its text first).
bool CSet_ParseBool(const std::string& text, bool defaultValue);
std::string CSet_NormalizeResearchProvider(const std::string& text);
std::string CSet_NormalizeTimeBudget(const std::string& text);
int32_t CSet_ParseDepth(const std::string& text, int32_t defaultValue);
std::string CSet_NormalizeBindHost(const std::string& text);
bool CSet_IsValidHostToken(const std::string& text);

// --- the hidden self-test (command line): flips the master switch through the window's own save and back, with
// the configuration file left untouched. 1 when the run finished, 0 without a document or a window.
int32_t CloudSettingsDiag(HWND owner);
void CSet_DiagSnapshot(HWND hwnd, const std::string& label);

// --- seams and the shell's part
// A check failure's box (caption "Settings", warning icon); tests replace it. Null restores MessageBoxW.
using CSetMessageBoxFn = int (*)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
void CSet_SetMessageBox(CSetMessageBoxFn fn);
// The main window's clock and registration labels, refreshed after a save; the shell installs them.
struct CSetShellHooks {
    void (*updateClockLabel)() = nullptr;
    void (*updateRegPayloadLabel)() = nullptr;
};
void CSet_SetShellHooks(const CSetShellHooks& hooks);

// Control ids other code (the self-test, tests) drives.
enum CSetControlId : int32_t {
    kCSetOpenAIMaster = 6101,
    kCSetOpenAIChat = 6102,
    kCSetOpenAITranscribe = 6103,
    kCSetOpenAITts = 6104,
    kCSetCloudTools = 6105,
    kCSetKrakenTrading = 6106,
    kCSetSave = 6107,
    kCSetClose = 6108,
    kCSetImageGenerate = 6110,
    kCSetImageEdit = 6112,
    kCSetProtectKeys = 6113,
    kCSetAsyncRuntime = 6117,
    kCSetShortRegistration = 6118,
    kCSetShowUtc = 6119,
    kCSetApiEnabled = 6120,
    kCSetBindAddress = 6122,
    kCSetBindPort = 6124,
    kCSetResetDefault = 6125,
    kCSetCopyAddress = 6126,
    kCSetPasteAddress = 6127,
    kCSetResearchProvider = 6130,
    kCSetTimeBudget = 6132,
    kCSetDepth = 6134,
    kCSetIncludeSources = 6135,
    kCSetLmEnabled = 6138,
    kCSetLmProtocol = 6140,
    kCSetLmHost = 6142,
    kCSetLmPort = 6144,
    kCSetLmMode = 6146,
    kCSetLmBasePath = 6148,
    kCSetLmChatPath = 6150,
    kCSetLmModelsPath = 6152,
    kCSetLmChatUrl = 6154,
    kCSetLmModelsUrl = 6156,
    kCSetOpenAICompat = 6158,
    kCSetOpenAIBasePath = 6160,
    kCSetOpenAIChatPath = 6162,
    kCSetOpenAIModelsPath = 6164,
    kCSetOpenAIChatUrl = 6166,
    kCSetOpenAIModelsUrl = 6168,
    kCSetAnthropicCompat = 6169,
    kCSetAnthropicBasePath = 6171,
    kCSetAnthropicMessagesPath = 6173,
    kCSetAnthropicMessagesUrl = 6175,
    kCSetLmToken = 6180,
};
