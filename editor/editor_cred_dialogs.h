// The credential dialogs of sixteen outside services: one small modal dialog each in which the user pastes,
// clears or types the service's credentials. They change only the in-memory EditorCredentials, and only after
// "Save"; the configuration file is written by the main SAVE. Stored secrets are never shown: a stored value
// appears as the placeholder, which saved unchanged keeps the value.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_cred_fields.h"
#include "editor/editor_modal.h"

enum class CredService : int32_t {
    Serper,
    OpenAI,
    Kraken,
    Binance,
    OpenRouter,
    OKX,
    KuCoin,
    Bitget,
    IBGateway,
    ByBit,
    Polygon,
    Bitpanda,
    AlphaVantage,
    CryptoCompare,
    CoinGecko,
    IG,
};

// Control ids shared by the family.
enum CredDialogId : int32_t {
    kCredField1 = 7201,
    kCredField2 = 7202,
    kCredField3 = 7203,
    kCredSave = 7204,
    kCredCancel = 7205,
    kCredPaste1 = 7206,
    kCredPaste2 = 7207,
    kCredPaste3 = 7208,
    kCredClear1 = 7209,
    kCredClear2 = 7210,
    kCredClear3 = 7211,
    kCredField4 = 7212,
    kCredClear4 = 7213,
    kCredImageTools = 129,
    kCredImageModel = 130,
};

struct CredRowDef {
    const wchar_t* label;
    int labelWidth;
    std::string EditorCredentials::*field;
    bool plain;  // shown and saved as plain text (IB Gateway host, port, account)
};

struct CredDialogDef {
    CredService service;
    const wchar_t* caption;
    int x, y, clientWidth, clientHeight;
    int saveX, saveY;
    int32_t slot;
    const char* message;  // status line after Save
    std::vector<CredRowDef> rows;
};

const CredDialogDef& UI_CredDialogDef(CredService service);
// The controls of a dialog in creation (tab) order.
std::vector<EdControl> UI_CredDialogControls(const CredDialogDef& def);

// --- form logic (no window)
// The texts the fields open with.
std::vector<std::string> UI_CredForm_OpenTexts(const CredDialogDef& def, const EditorCredentials& creds);
// The values accepted on Save (CredentialResult), one per row.
std::vector<std::string> UI_CredForm_SaveResults(const CredDialogDef& def,
                                                 const std::vector<std::string>& fieldTexts,
                                                 const EditorCredentials& creds);
// Copies the accepted values into the credentials and marks the service's slot as not tested.
void UI_CredForm_Apply(const CredDialogDef& def, const std::vector<std::string>& results, EditorCredentials& creds);

// The OpenAI dialog's extra state.
struct OpenAIForm {
    std::string keyText;
    bool imageTools = false;
    std::string modelText;
};
OpenAIForm UI_OpenAIForm_Open(const EditorCredentials& creds);
bool UI_OpenAIImageAllowed(const std::string& fieldText, const EditorCredentials& creds);
// Applies a Save of the OpenAI dialog to the credentials.
void UI_OpenAIForm_Apply(const OpenAIForm& form, EditorCredentials& creds);
std::vector<std::wstring> UI_ImageModelList();  // "dall-e-2", "dall-e-3", "gpt-image-1"

// --- the dialogs: 1 when ended with Save (the credentials changed and the status line says so), else 0
int32_t UI_ShowCredDialog(HWND owner, CredService service);
int32_t UI_ShowSerperCredentials(HWND owner);
int32_t UI_ShowOpenAICredentials(HWND owner);
int32_t UI_ShowKrakenCredentials(HWND owner);
int32_t UI_ShowBinanceCredentials(HWND owner);
int32_t UI_ShowOpenRouterCredentials(HWND owner);
int32_t UI_ShowOKXCredentials(HWND owner);
int32_t UI_ShowKuCoinCredentials(HWND owner);
int32_t UI_ShowBitgetCredentials(HWND owner);
int32_t UI_ShowIBGatewayCredentials(HWND owner);
int32_t UI_ShowByBitCredentials(HWND owner);
int32_t UI_ShowPolygonCredentials(HWND owner);
int32_t UI_ShowBitpandaCredentials(HWND owner);
int32_t UI_ShowAlphaVantageCredentials(HWND owner);
int32_t UI_ShowCryptoCompareCredentials(HWND owner);
int32_t UI_ShowCoinGeckoCredentials(HWND owner);
int32_t UI_ShowIGCredentials(HWND owner);
