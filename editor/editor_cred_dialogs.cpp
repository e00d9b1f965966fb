// The sixteen credential dialogs: one table of their captions, places and rows, one dialog procedure.
#include "editor/editor_cred_dialogs.h"

#include <windows.h>

#include "config/credentials.h"
#include "core/plain_text.h"
#include "editor/editor_dialog.h"

namespace {

using EC = EditorCredentials;
constexpr int32_t kFieldIds[4] = {kCredField1, kCredField2, kCredField3, kCredField4};
constexpr int32_t kPasteIds[4] = {kCredPaste1, kCredPaste2, kCredPaste3, 0};
constexpr int32_t kClearIds[4] = {kCredClear1, kCredClear2, kCredClear3, kCredClear4};
constexpr char kDefaultImageModel[] = "gpt-image-1";

const std::vector<CredDialogDef>& INT_Defs() {
    static const std::vector<CredDialogDef> defs = {
        {CredService::Serper,
         L"Serper Credentials",
         200,
         200,
         470,
         130,
         278,
         70,
         kSlotSerper,
         "Serper API key updated in memory.",
         {{L"Serper API Key:", 120, &EC::SerperAPIKey, false}}},
        {CredService::OpenAI,
         L"OpenAI Credentials",
         200,
         200,
         520,
         210,
         328,
         160,
         kSlotOpenAI,
         "OpenAI API/image settings updated in memory.",
         {{L"OpenAI API Key:", 120, &EC::OpenAIAPIKey, false}}},
        {CredService::Kraken,
         L"Kraken Credentials",
         220,
         220,
         500,
         170,
         278,
         108,
         kSlotKraken,
         "Kraken credentials updated in memory.",
         {{L"Kraken API Key:", 120, &EC::KrakenAPIKey, false},
          {L"Kraken API Secret:", 130, &EC::KrakenAPISecret, false}}},
        {CredService::Binance,
         L"Binance Credentials",
         220,
         220,
         500,
         170,
         278,
         108,
         kSlotBinance,
         "Binance credentials updated in memory.",
         {{L"Binance API Key:", 120, &EC::BinanceAPIKey, false},
          {L"Binance API Secret:", 130, &EC::BinanceAPISecret, false}}},
        {CredService::OpenRouter,
         L"OpenRouter Credentials",
         200,
         200,
         470,
         130,
         278,
         70,
         kSlotOpenRouter,
         "OpenRouter API key updated in memory.",
         {{L"OpenRouter API Key:", 120, &EC::OpenRouterAPIKey, false}}},
        {CredService::OKX,
         L"OKX Credentials",
         220,
         220,
         520,
         220,
         298,
         160,
         kSlotOKX,
         "OKX credentials updated in memory.",
         {{L"OKX API Key:", 120, &EC::OKXAPIKey, false},
          {L"OKX API Secret:", 130, &EC::OKXAPISecret, false},
          {L"OKX Passphrase:", 130, &EC::OKXAPIPassphrase, false}}},
        {CredService::KuCoin,
         L"KuCoin Credentials",
         220,
         220,
         520,
         220,
         298,
         160,
         kSlotKuCoin,
         "KuCoin credentials updated in memory.",
         {{L"KuCoin API Key:", 130, &EC::KuCoinAPIKey, false},
          {L"KuCoin API Secret:", 130, &EC::KuCoinAPISecret, false},
          {L"KuCoin Passphrase:", 130, &EC::KuCoinAPIPassphrase, false}}},
        {CredService::Bitget,
         L"Bitget Credentials",
         220,
         220,
         520,
         220,
         298,
         160,
         kSlotBitget,
         "Bitget credentials updated in memory.",
         {{L"Bitget API Key:", 130, &EC::BitgetAPIKey, false},
          {L"Bitget API Secret:", 130, &EC::BitgetAPISecret, false},
          {L"Bitget Passphrase:", 130, &EC::BitgetAPIPassphrase, false}}},
        {CredService::IBGateway,
         L"IB Gateway Credentials",
         220,
         220,
         560,
         262,
         328,
         206,
         kSlotIBGateway,
         "IB Gateway credentials updated in memory.",
         {{L"Gateway Host:", 130, &EC::IBGatewayHost, true},
          {L"Gateway Port:", 130, &EC::IBGatewayPort, true},
          {L"Session Token:", 130, &EC::IBSessionToken, false},
          {L"Default Account (optional):", 170, &EC::IBDefaultAccountID, true}}},
        {CredService::ByBit,
         L"ByBit Credentials",
         220,
         220,
         500,
         170,
         278,
         108,
         kSlotByBit,
         "ByBit credentials updated in memory.",
         {{L"ByBit API Key:", 120, &EC::ByBitAPIKey, false}, {L"ByBit API Secret:", 130, &EC::ByBitAPISecret, false}}},
        {CredService::Polygon,
         L"Polygon Credentials",
         220,
         220,
         470,
         130,
         278,
         70,
         kSlotPolygon,
         "Polygon API key updated in memory.",
         {{L"Polygon API Key:", 120, &EC::PolygonAPIKey, false}}},
        {CredService::Bitpanda,
         L"Bitpanda Credentials",
         220,
         220,
         470,
         130,
         278,
         70,
         kSlotBitpanda,
         "Bitpanda API key updated in memory.",
         {{L"Bitpanda API Key:", 120, &EC::BitpandaAPIKey, false}}},
        {CredService::AlphaVantage,
         L"AlphaVantage Credentials",
         220,
         220,
         500,
         130,
         298,
         70,
         kSlotAlphaVantage,
         "AlphaVantage API key updated in memory.",
         {{L"AlphaVantage API Key:", 140, &EC::AlphaVantageAPIKey, false}}},
        {CredService::CryptoCompare,
         L"CryptoCompare Credentials",
         220,
         220,
         500,
         130,
         298,
         70,
         kSlotCryptoCompare,
         "CryptoCompare API key updated in memory.",
         {{L"CryptoCompare API Key:", 140, &EC::CryptoCompareAPIKey, false}}},
        {CredService::CoinGecko,
         L"CoinGecko Credentials",
         220,
         220,
         500,
         130,
         298,
         70,
         kSlotCoinGecko,
         "CoinGecko API key updated in memory.",
         {{L"CoinGecko API Key:", 140, &EC::CoinGeckoAPIKey, false}}},
        {CredService::IG,
         L"IG Credentials",
         220,
         220,
         500,
         170,
         278,
         140,
         kSlotIG,
         "IG credentials updated in memory.",
         {{L"IG API Key:", 120, &EC::IGAPIKey, false},
          {L"IG Username:", 120, &EC::IGUsername, false},
          {L"IG Password:", 120, &EC::IGPassword, false}}},
    };
    return defs;
}

bool INT_IsWide(CredService s) {
    return s == CredService::AlphaVantage || s == CredService::CryptoCompare || s == CredService::CoinGecko;
}

// One run of a dialog: its table entry and the values accepted on Save.
struct CredRun {
    const CredDialogDef* def = nullptr;
    std::vector<std::string> results;
    OpenAIForm openAI;
};

CredRun* INT_Run(HWND dialog) {
    return reinterpret_cast<CredRun*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

void INT_OpenAIControlsUpdate(HWND dialog) {
    const bool allowed = UI_OpenAIImageAllowed(UI_GetItemText(dialog, kCredField1), UI_Creds());
    HWND box = GetDlgItem(dialog, kCredImageTools);
    HWND combo = GetDlgItem(dialog, kCredImageModel);
    if (box != nullptr && !allowed) {
        SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    if (box != nullptr) {
        EnableWindow(box, allowed ? TRUE : FALSE);
    }
    if (combo != nullptr) {
        EnableWindow(combo, allowed ? TRUE : FALSE);
    }
}

void INT_OnInit(HWND dialog, CredRun& run) {
    const std::vector<std::string> texts = UI_CredForm_OpenTexts(*run.def, UI_Creds());
    for (size_t i = 0; i < texts.size() && i < 4; ++i) {
        UI_SetItemText(dialog, kFieldIds[i], texts[i]);
    }
    if (run.def->service != CredService::OpenAI) {
        return;
    }
    const OpenAIForm form = UI_OpenAIForm_Open(UI_Creds());
    HWND combo = GetDlgItem(dialog, kCredImageModel);
    if (combo != nullptr) {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (const std::wstring& model : UI_ImageModelList()) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(model.c_str()));
        }
    }
    CheckDlgButton(dialog, kCredImageTools, form.imageTools ? BST_CHECKED : BST_UNCHECKED);
    UI_SetItemText(dialog, kCredImageModel, form.modelText);
    INT_OpenAIControlsUpdate(dialog);
}

void INT_OnSave(HWND dialog, CredRun& run) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < run.def->rows.size() && i < 4; ++i) {
        texts.push_back(UI_GetItemText(dialog, kFieldIds[i]));
    }
    run.results = UI_CredForm_SaveResults(*run.def, texts, UI_Creds());
    if (run.def->service == CredService::OpenAI) {
        run.openAI.keyText = texts.empty() ? std::string() : texts[0];
        run.openAI.imageTools = IsDlgButtonChecked(dialog, kCredImageTools) == BST_CHECKED;
        run.openAI.modelText = UI_GetItemText(dialog, kCredImageModel);
    }
    Editor_EndDialog(dialog, 1);
}

// Paste or Clear of a row; true when the id was one of them.
bool INT_OnRowButton(HWND dialog, int32_t id) {
    for (int i = 0; i < 4; ++i) {
        if (kPasteIds[i] != 0 && id == kPasteIds[i]) {
            UI_PasteToField(dialog, kFieldIds[i]);
            return true;
        }
        if (id == kClearIds[i]) {
            UI_ClearField(dialog, kFieldIds[i]);
            return true;
        }
    }
    return false;
}

INT_PTR CALLBACK INT_CredDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
            CredRun* run = reinterpret_cast<CredRun*>(lParam);
            if (run != nullptr) {
                INT_OnInit(dialog, *run);
            }
            return FALSE;
        }
        case WM_ERASEBKGND:
            return Editor_ThemeErase(dialog, reinterpret_cast<HDC>(wParam)) ? TRUE : FALSE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
            return Editor_ThemeColour(message, reinterpret_cast<HDC>(wParam));
        case WM_COMMAND: {
            CredRun* run = INT_Run(dialog);
            const int32_t id = LOWORD(wParam);
            const int32_t code = HIWORD(wParam);
            if (run == nullptr) {
                return FALSE;
            }
            const bool openAI = run->def->service == CredService::OpenAI;
            if (openAI && id == kCredField1 && code == EN_CHANGE) {
                INT_OpenAIControlsUpdate(dialog);
                return TRUE;
            }
            if (code != BN_CLICKED) {
                return FALSE;
            }
            if (id == kCredSave) {
                INT_OnSave(dialog, *run);
            } else if (id == kCredCancel) {
                Editor_EndDialog(dialog, 0);
            } else if (INT_OnRowButton(dialog, id) && openAI) {
                INT_OpenAIControlsUpdate(dialog);
            }
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

const CredDialogDef& UI_CredDialogDef(CredService service) {
    for (const CredDialogDef& def : INT_Defs()) {
        if (def.service == service) {
            return def;
        }
    }
    return INT_Defs().front();
}

std::vector<EdControl> UI_CredDialogControls(const CredDialogDef& def) {
    std::vector<EdControl> out;
    const bool wide = INT_IsWide(def.service);
    for (size_t i = 0; i < def.rows.size() && i < 4; ++i) {
        const CredRowDef& row = def.rows[i];
        const int dy = 42 * static_cast<int>(i);
        int fieldWidth = wide ? 320 : 300;
        int pasteX = wide ? 338 : 318;
        int clearX = wide ? 410 : 390;
        if (def.service == CredService::IBGateway && i == 1) {
            fieldWidth = 140;
            pasteX = 158;
            clearX = 230;
        }
        out.push_back(Ed_Label(row.label, 10, 12 + dy, row.labelWidth, 12));
        out.push_back(Ed_Field(kFieldIds[i], 10, 28 + dy, fieldWidth, 20, !row.plain));
        if (kPasteIds[i] != 0) {
            out.push_back(Ed_Button(kPasteIds[i], L"Paste", pasteX, 27 + dy, 66, 22));
        }
        out.push_back(Ed_Button(kClearIds[i], L"Clear", clearX, 27 + dy, 66, 22));
    }
    if (def.service == CredService::OpenAI) {
        out.push_back(EdControl{kCredImageTools, L"BUTTON", L"Enable OpenAI image tools", 10, 62, 190, 16,
                                WS_TABSTOP | BS_AUTOCHECKBOX, 0});
        out.push_back(Ed_Label(L"OpenAI image model:", 10, 84, 140, 12));
        out.push_back(EdControl{kCredImageModel, L"COMBOBOX", L"", 10, 98, 240, 140,
                                WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0});
    }
    out.push_back(Ed_Button(kCredSave, L"Save", def.saveX, def.saveY, 86, 24));
    out.push_back(Ed_Button(kCredCancel, L"Cancel", def.saveX + 92, def.saveY, 86, 24));
    return out;
}

std::vector<std::string> UI_CredForm_OpenTexts(const CredDialogDef& def, const EditorCredentials& creds) {
    std::vector<std::string> out;
    for (const CredRowDef& row : def.rows) {
        const std::string& value = creds.*(row.field);
        out.push_back(row.plain ? plain::Trim(value) : UI_MaskSecret(value));
    }
    return out;
}

std::vector<std::string> UI_CredForm_SaveResults(const CredDialogDef& def,
                                                 const std::vector<std::string>& fieldTexts,
                                                 const EditorCredentials& creds) {
    std::vector<std::string> out;
    for (size_t i = 0; i < def.rows.size(); ++i) {
        const std::string text = i < fieldTexts.size() ? fieldTexts[i] : std::string();
        const CredRowDef& row = def.rows[i];
        out.push_back(row.plain ? plain::Trim(text) : UI_MergeSecretInput(text, creds.*(row.field)));
    }
    return out;
}

void UI_CredForm_Apply(const CredDialogDef& def, const std::vector<std::string>& results, EditorCredentials& creds) {
    for (size_t i = 0; i < def.rows.size() && i < results.size(); ++i) {
        creds.*(def.rows[i].field) = results[i];
    }
    UI_SetCloudTestStatus(def.slot, kCloudNotTested);
}

std::vector<std::wstring> UI_ImageModelList() {
    return {L"dall-e-2", L"dall-e-3", L"gpt-image-1"};
}

OpenAIForm UI_OpenAIForm_Open(const EditorCredentials& creds) {
    OpenAIForm form;
    form.keyText = UI_MaskSecret(creds.OpenAIAPIKey);
    form.imageTools = creds.OpenAIImageToolEnabled != 0;
    form.modelText = plain::Trim(creds.OpenAIImageModel);
    if (form.modelText.empty()) {
        form.modelText = kDefaultImageModel;
    }
    if (!UI_OpenAIImageAllowed(form.keyText, creds)) {
        form.imageTools = false;
    }
    return form;
}

bool UI_OpenAIImageAllowed(const std::string& fieldText, const EditorCredentials& creds) {
    if (plain::Trim(fieldText).empty()) {
        return false;
    }
    if (UI_IsMaskPlaceholder(fieldText)) {
        return !plain::Trim(creds.OpenAIAPIKey).empty();
    }
    return true;
}

void UI_OpenAIForm_Apply(const OpenAIForm& form, EditorCredentials& creds) {
    const std::string key = UI_MergeSecretInput(form.keyText, creds.OpenAIAPIKey);
    std::string model = plain::Trim(form.modelText);
    const std::string flag = plain::Trim(key).empty() ? "0" : (form.imageTools ? "1" : "0");
    creds.OpenAIAPIKey = key;
    creds.OpenAIImageModel = model.empty() ? std::string(kDefaultImageModel) : model;
    creds.OpenAIImageToolEnabled =
        INT_Config_ParseBoolWord(plain::Wide(flag), creds.OpenAIImageToolEnabled != 0) ? 1 : 0;
    UI_SetCloudTestStatus(kSlotOpenAI, kCloudNotTested);
}

int32_t UI_ShowCredDialog(HWND owner, CredService service) {
    const CredDialogDef& def = UI_CredDialogDef(service);
    CredRun run;
    run.def = &def;
    const EdDialogLayout layout{def.caption, def.x, def.y, def.clientWidth, def.clientHeight};
    const int32_t result =
        Editor_RunDialog(owner, layout, UI_CredDialogControls(def), &INT_CredDlgProc, reinterpret_cast<LPARAM>(&run));
    if (result != 1) {
        return 0;
    }
    if (service == CredService::OpenAI) {
        UI_OpenAIForm_Apply(run.openAI, UI_Creds());
    } else {
        UI_CredForm_Apply(def, run.results, UI_Creds());
    }
    UI_SetStatus(owner, plain::Wide(def.message));
    return 1;
}

int32_t UI_ShowSerperCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::Serper);
}
int32_t UI_ShowOpenAICredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::OpenAI);
}
int32_t UI_ShowKrakenCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::Kraken);
}
int32_t UI_ShowBinanceCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::Binance);
}
int32_t UI_ShowOpenRouterCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::OpenRouter);
}
int32_t UI_ShowOKXCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::OKX);
}
int32_t UI_ShowKuCoinCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::KuCoin);
}
int32_t UI_ShowBitgetCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::Bitget);
}
int32_t UI_ShowIBGatewayCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::IBGateway);
}
int32_t UI_ShowByBitCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::ByBit);
}
int32_t UI_ShowPolygonCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::Polygon);
}
int32_t UI_ShowBitpandaCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::Bitpanda);
}
int32_t UI_ShowAlphaVantageCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::AlphaVantage);
}
int32_t UI_ShowCryptoCompareCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::CryptoCompare);
}
int32_t UI_ShowCoinGeckoCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::CoinGecko);
}
int32_t UI_ShowIGCredentials(HWND owner) {
    return UI_ShowCredDialog(owner, CredService::IG);
}
