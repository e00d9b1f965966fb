// The Cloud API Credentials window.
#include "editor/editor_settings.h"
#include "editor/editor_cloud_creds.h"

#include <windows.h>

#include "config/key_store.h"
#include "core/plain_text.h"
#include "editor/editor_cred_dialogs.h"
#include "editor/editor_cred_tests.h"
#include "editor/editor_dialog.h"
#include "editor/editor_mail_dialogs.h"
#include "editor/editor_modal.h"

namespace {

using EC = EditorCredentials;
using SummaryFn = std::string (*)(const EC&);
using CompleteFn = bool (*)(const EC&);
using SetupFn = int32_t (*)(HWND);
using TestFn = void (*)(HWND);

constexpr size_t kMaxStatusChars = 30000;
constexpr wchar_t kStatusIntro[] = L"Test status and errors will appear here.";

std::string P(const std::string& v) {
    return UI_CredPresenceText(v);
}
std::string T(const std::string& v) {
    return plain::Trim(v);
}
std::string N(const std::string& v) {
    const std::string t = T(v);
    return t.empty() ? "<none>" : t;
}
bool Set(const std::string& v) {
    return !T(v).empty();
}
std::string OrDefault(const std::string& v, const char* fallback) {
    const std::string t = T(v);
    return t.empty() ? fallback : t;
}
std::string KeySecret(const std::string& key, const std::string& secret) {
    return "key " + P(key) + ", secret " + P(secret);
}
std::string KeySecretPass(const std::string& key, const std::string& secret, const std::string& pass) {
    return KeySecret(key, secret) + ", passphrase " + P(pass);
}
std::string Tenant(const std::string& id,
                   const std::string& secret,
                   const std::string& token,
                   const std::string& tenant,
                   const std::string& email) {
    return "client_id=" + P(id) + ", secret=" + P(secret) + ", token=" + P(token) +
           ", tenant=" + OrDefault(tenant, "common") + ", email=" + N(email);
}

struct CloudRow {
    const char* name;
    int32_t slot;
    int32_t summaryId, setupId;
    const wchar_t* setupText;
    int32_t lampId, testId;
    const wchar_t* testText;
    SummaryFn summary;  // the line between the name and "; test="
    CompleteFn complete;
    SetupFn setup;
    TestFn test;
};

const CloudRow kRows[kCloudRowCount] = {
    {"Serper", kSlotSerper, 7100, 7110, L"Serper...", 7130, 7117, L"Test API",
     [](const EC& c) { return P(c.SerperAPIKey); }, [](const EC& c) { return Set(c.SerperAPIKey); },
     &UI_ShowSerperCredentials, &UI_CloudTestSerper},
    {"OpenAI", kSlotOpenAI, 7101, 7111, L"OpenAI...", 7131, 7115, L"Test API",
     [](const EC& c) { return P(c.OpenAIAPIKey); }, [](const EC& c) { return Set(c.OpenAIAPIKey); },
     &UI_ShowOpenAICredentials, &UI_CloudTestOpenAI},
    {"Kraken", kSlotKraken, 7102, 7112, L"Kraken...", 7132, 7172, L"Test API",
     [](const EC& c) { return KeySecret(c.KrakenAPIKey, c.KrakenAPISecret); },
     [](const EC& c) { return Set(c.KrakenAPIKey) && Set(c.KrakenAPISecret); }, &UI_ShowKrakenCredentials,
     &UI_CloudTestKraken},
    {"Binance", kSlotBinance, 7103, 7113, L"Binance...", 7133, 7116, L"Test API",
     [](const EC& c) { return KeySecret(c.BinanceAPIKey, c.BinanceAPISecret); },
     [](const EC& c) { return Set(c.BinanceAPIKey) && Set(c.BinanceAPISecret); }, &UI_ShowBinanceCredentials,
     &UI_CloudTestBinance},
    {"OpenRouter", kSlotOpenRouter, 7104, 7114, L"OpenRouter...", 7134, 7118, L"Test API",
     [](const EC& c) { return P(c.OpenRouterAPIKey); }, [](const EC& c) { return Set(c.OpenRouterAPIKey); },
     &UI_ShowOpenRouterCredentials, &UI_CloudTestOpenRouter},
    {"OKX", kSlotOKX, 7105, 7119, L"OKX...", 7135, 7123, L"Test API",
     [](const EC& c) { return KeySecretPass(c.OKXAPIKey, c.OKXAPISecret, c.OKXAPIPassphrase); },
     [](const EC& c) { return Set(c.OKXAPIKey) && Set(c.OKXAPISecret) && Set(c.OKXAPIPassphrase); },
     &UI_ShowOKXCredentials, &UI_CloudTestOKX},
    {"KuCoin", kSlotKuCoin, 7106, 7124, L"KuCoin...", 7136, 7125, L"Test API",
     [](const EC& c) { return KeySecretPass(c.KuCoinAPIKey, c.KuCoinAPISecret, c.KuCoinAPIPassphrase); },
     [](const EC& c) { return Set(c.KuCoinAPIKey) && Set(c.KuCoinAPISecret) && Set(c.KuCoinAPIPassphrase); },
     &UI_ShowKuCoinCredentials, &UI_CloudTestKuCoin},
    {"Bitget", kSlotBitget, 7107, 7126, L"Bitget...", 7137, 7127, L"Test API",
     [](const EC& c) { return KeySecretPass(c.BitgetAPIKey, c.BitgetAPISecret, c.BitgetAPIPassphrase); },
     [](const EC& c) { return Set(c.BitgetAPIKey) && Set(c.BitgetAPISecret) && Set(c.BitgetAPIPassphrase); },
     &UI_ShowBitgetCredentials, &UI_CloudTestBitget},
    {"IB Gateway", kSlotIBGateway, 7108, 7128, L"IB Gateway...", 7138, 7129, L"Test API",
     [](const EC& c) {
         return "host=" + T(c.IBGatewayHost) + ", port=" + T(c.IBGatewayPort) + ", token " + P(c.IBSessionToken) +
                ", account=" + N(c.IBDefaultAccountID);
     },
     [](const EC& c) { return Set(c.IBGatewayHost) && Set(c.IBGatewayPort) && Set(c.IBSessionToken); },
     &UI_ShowIBGatewayCredentials, &UI_CloudTestIBGateway},
    {"ByBit", kSlotByBit, 7152, 7140, L"ByBit...", 7148, 7141, L"Test API",
     [](const EC& c) { return KeySecret(c.ByBitAPIKey, c.ByBitAPISecret); },
     [](const EC& c) { return Set(c.ByBitAPIKey) && Set(c.ByBitAPISecret); }, &UI_ShowByBitCredentials,
     &UI_CloudTestByBit},
    {"Polygon", kSlotPolygon, 7153, 7142, L"Polygon...", 7149, 7143, L"Test API",
     [](const EC& c) { return P(c.PolygonAPIKey); }, [](const EC& c) { return Set(c.PolygonAPIKey); },
     &UI_ShowPolygonCredentials, &UI_CloudTestPolygon},
    {"Bitpanda", kSlotBitpanda, 7154, 7144, L"Bitpanda...", 7150, 7145, L"Test API",
     [](const EC& c) { return P(c.BitpandaAPIKey); }, [](const EC& c) { return Set(c.BitpandaAPIKey); },
     &UI_ShowBitpandaCredentials, &UI_CloudTestBitpanda},
    {"AlphaVantage", kSlotAlphaVantage, 7155, 7160, L"AlphaVantage...", 7164, 7161, L"Test API",
     [](const EC& c) { return P(c.AlphaVantageAPIKey); }, [](const EC& c) { return Set(c.AlphaVantageAPIKey); },
     &UI_ShowAlphaVantageCredentials, &UI_CloudTestAlphaVantage},
    {"CryptoCompare", kSlotCryptoCompare, 7156, 7162, L"CryptoCompare...", 7165, 7163, L"Test API",
     [](const EC& c) { return P(c.CryptoCompareAPIKey); }, [](const EC& c) { return Set(c.CryptoCompareAPIKey); },
     &UI_ShowCryptoCompareCredentials, &UI_CloudTestCryptoCompare},
    {"CoinGecko", kSlotCoinGecko, 7157, 7166, L"CoinGecko...", 7168, 7167, L"Test API",
     [](const EC& c) { return P(c.CoinGeckoAPIKey); }, [](const EC& c) { return Set(c.CoinGeckoAPIKey); },
     &UI_ShowCoinGeckoCredentials, &UI_CloudTestCoinGecko},
    {"IG", kSlotIG, 7158, 7169, L"IG...", 7171, 7170, L"Test API",
     [](const EC& c) { return "key " + P(c.IGAPIKey) + ", user " + P(c.IGUsername) + ", pass " + P(c.IGPassword); },
     [](const EC& c) { return Set(c.IGAPIKey) && Set(c.IGUsername) && Set(c.IGPassword); }, &UI_ShowIGCredentials,
     &UI_CloudTestIG},
    {"SMTP", kSlotSmtp, 7173, 7174, L"SMTP...", 7175, 7176, L"Test Login",
     [](const EC& c) {
         return "host=" + N(c.SmtpHost) + ", port=" + N(c.SmtpPort) + ", tls=" + N(c.SmtpTlsMode) +
                ", auth=" + N(c.SmtpAuthMode) + ", user " + P(c.SmtpUser) + ", mail " + P(c.SmtpFrom) + ", pass " +
                P(c.SmtpPassword) + ", imap=" + N(c.ImapHost) + ":" + N(c.ImapPort);
     },
     [](const EC& c) { return Set(c.SmtpHost) && Set(c.SmtpUser) && Set(c.SmtpFrom) && Set(c.SmtpPassword); },
     &UI_ShowSmtpCredentials, &UI_CloudTestSMTP},
    {"Gmail", kSlotGmail, 7177, 7178, L"Gmail...", 7180, 7179, L"Test OAuth",
     [](const EC& c) {
         const std::string id = T(c.GmailClientId);
         const std::string shown = id.empty() ? "<none>" : "***" + (id.size() > 10 ? id.substr(id.size() - 10) : id);
         return "client_id=" + shown + ", secret=" + P(c.GmailClientSecret) + ", token=" + P(c.GmailRefreshToken) +
                ", email=" + N(c.GmailUserEmail);
     },
     [](const EC& c) { return Set(c.GmailClientId) && Set(c.GmailClientSecret) && Set(c.GmailRefreshToken); },
     &UI_ShowGmailOAuth, &UI_CloudTestGMail},
    {"M365", kSlotM365, 7187, 7188, L"M365...", 7190, 7189, L"Test OAuth",
     [](const EC& c) {
         return Tenant(c.M365_Primary_ClientId, c.M365_Primary_ClientSecret, c.M365_Primary_RefreshToken,
                       c.M365_Primary_TenantId, c.M365_Primary_UserEmail);
     },
     [](const EC& c) {
         return Set(c.M365_Primary_ClientId) && Set(c.M365_Primary_ClientSecret) && Set(c.M365_Primary_RefreshToken);
     },
     &UI_ShowM365OAuth, &UI_CloudTestM365},
    {"Teams", kSlotTeams, 7182, 7183, L"Teams...", 7186, 7184, L"Test OAuth",
     [](const EC& c) {
         return Tenant(c.Teams_Primary_ClientId, c.Teams_Primary_ClientSecret, c.Teams_Primary_RefreshToken,
                       c.Teams_Primary_TenantId, c.Teams_Primary_UserEmail);
     },
     [](const EC& c) { return Set(c.Teams_Primary_ClientId) && Set(c.Teams_Primary_RefreshToken); }, &UI_ShowTeamsOAuth,
     &UI_CloudTestTeams},
};

struct CloudWindowState {
    HWND owner = nullptr;   // kept after the window closes
    HWND window = nullptr;  // non-zero while the window exists
    int32_t lamps[kCloudRowCount] = {};
    HBRUSH brushes[4] = {};
    bool statusInitDone = false;
    std::string lastMessage;
};
CloudWindowState g_cloud;

constexpr COLORREF kLampColours[4] = {RGB(250, 88, 220), RGB(0, 200, 0), RGB(255, 165, 0), RGB(180, 255, 179)};

int32_t INT_RowOfLamp(int32_t id) {
    for (int32_t i = 0; i < kCloudRowCount; ++i) {
        if (kRows[i].lampId == id) {
            return i;
        }
    }
    return -1;
}

HBRUSH INT_LampBrush(COLORREF colour) {
    for (int32_t i = 0; i < 4; ++i) {
        if (g_cloud.brushes[i] == nullptr) {
            g_cloud.brushes[i] = CreateSolidBrush(kLampColours[i]);
        }
    }
    for (int32_t i = 1; i < 4; ++i) {
        if (colour == kLampColours[i]) {
            return g_cloud.brushes[i];
        }
    }
    return g_cloud.brushes[0];
}

std::vector<EdControl> INT_Controls() {
    std::vector<EdControl> out;
    out.push_back(Ed_Label(L"Manage provider credentials. Use main SAVE to persist.", 10, 10, 500, 12));
    for (int32_t i = 0; i < kCloudRowCount; ++i) {
        const CloudRow& r = kRows[i];
        const int y = 40 + 44 * i;
        out.push_back(Ed_Label(L"", 136, y + 20, 14, 14, r.lampId));
        out.push_back(Ed_Label(L"", 32, y, 500, 12, r.summaryId));
        out.push_back(Ed_Button(r.setupId, r.setupText, 10, y + 16, 120, 24));
        out.push_back(Ed_Button(r.testId, r.testText, 156, y + 16, 90, 24));
    }
    out.push_back(Ed_Label(L"Test output:", 10, 926, 120, 12));
    out.push_back(EdControl{kCloudStatusArea, L"EDIT", L"", 10, 942, 538, 70,
                            WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0});
    out.push_back(EdControl{kCloudBindingBox, L"BUTTON", L"Protect keys (bind to this machine)", 10, 1020, 230, 16,
                            WS_TABSTOP | BS_AUTOCHECKBOX, 0});
    out.push_back(
        Ed_Label(L"If enabled, copied key files will not work on another machine. If not, keys are only "
                 L"obfuscated.",
                 28, 1038, 472, 12, kCloudBindingNote));
    out.push_back(Ed_Button(kCloudClose, L"Close", 458, 1056, 90, 24));
    return out;
}

void INT_OnCommand(HWND window, int32_t id) {
    for (const CloudRow& r : kRows) {
        if (id == r.setupId) {
            r.setup(g_cloud.owner);
            UI_CloudSummaryRefresh(window);
            return;
        }
        if (id == r.testId) {
            r.test(window);
            UI_CloudSummaryRefresh(window);
            return;
        }
    }
    if (id == kCloudBindingBox) {
        UI_SetProtectKeysMachineBinding(IsDlgButtonChecked(window, kCloudBindingBox) == BST_CHECKED ? 1 : 0);
    } else if (id == kCloudClose) {
        Editor_EndDialog(window, 0);
    }
}

void INT_OnDestroy() {
    g_cloud.window = nullptr;
    for (HBRUSH& b : g_cloud.brushes) {
        if (b != nullptr) {
            DeleteObject(b);
            b = nullptr;
        }
    }
}

std::wstring INT_TimeStamp() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    wchar_t text[16] = {};
    swprintf(text, 16, L"%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    return text;
}

}  // namespace

std::string UI_CloudStatusWord(int32_t status) {
    switch (status) {
        case 1:
            return "OK";
        case -1:
            return "invalid";
        case 0:
            return "unknown";
    }
    return "not tested";
}

std::string UI_CredPresenceText(const std::string& value) {
    const std::string t = plain::Trim(value);
    return t.empty() ? "not set" : "set (" + std::to_string(t.size()) + " chars)";
}

int32_t UI_CloudLampState(bool complete, int32_t status) {
    if (!complete) {
        return 0;
    }
    return status == 1 ? 1 : status == -1 ? 2 : 3;
}

COLORREF UI_CloudLampColor(int32_t state) {
    return state >= 1 && state <= 3 ? kLampColours[state] : kLampColours[0];
}

void UI_CloudTestStatusInit() {
    if (!g_cloud.statusInitDone) {
        UI_CloudTestStatus().fill(kCloudNotTested);
        g_cloud.statusInitDone = true;
    }
}

std::string UI_CloudSummaryLine(int32_t row, const EditorCredentials& creds) {
    if (row < 0 || row >= kCloudRowCount) {
        return std::string();
    }
    const CloudRow& r = kRows[row];
    std::string line =
        std::string(r.name) + ": " + r.summary(creds) + "; test=" + UI_CloudStatusWord(UI_GetCloudTestStatus(r.slot));
    if (r.slot == kSlotOpenAI) {
        line += std::string("; image_tools=") + (creds.OpenAIImageToolEnabled != 0 ? "on" : "off") +
                "; model=" + OrDefault(creds.OpenAIImageModel, "gpt-image-1");
    }
    return line;
}

bool UI_CloudRowComplete(int32_t row, const EditorCredentials& creds) {
    return row >= 0 && row < kCloudRowCount && kRows[row].complete(creds);
}

int32_t UI_CloudRowSlot(int32_t row) {
    return row >= 0 && row < kCloudRowCount ? kRows[row].slot : -1;
}
int32_t UI_CloudRowLampId(int32_t row) {
    return row >= 0 && row < kCloudRowCount ? kRows[row].lampId : 0;
}
int32_t UI_CloudRowSetupId(int32_t row) {
    return row >= 0 && row < kCloudRowCount ? kRows[row].setupId : 0;
}
int32_t UI_CloudRowTestId(int32_t row) {
    return row >= 0 && row < kCloudRowCount ? kRows[row].testId : 0;
}
int32_t UI_CloudRowSummaryId(int32_t row) {
    return row >= 0 && row < kCloudRowCount ? kRows[row].summaryId : 0;
}
int32_t UI_CloudLampStateOfRow(int32_t row) {
    return row >= 0 && row < kCloudRowCount ? g_cloud.lamps[row] : 0;
}

std::string UI_CloudLastMessage() {
    return g_cloud.lastMessage;
}

HWND UI_CloudWindow() {
    return g_cloud.window;
}

void UI_CloudSummaryRefresh(HWND window) {
    const EditorCredentials& creds = UI_Creds();
    for (int32_t i = 0; i < kCloudRowCount; ++i) {
        UI_SetItemText(window, kRows[i].summaryId, UI_CloudSummaryLine(i, creds));
    }
    if (window != nullptr) {
        CheckDlgButton(window, kCloudBindingBox, UI_GetProtectKeysMachineBinding() != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    for (int32_t i = 0; i < kCloudRowCount; ++i) {
        g_cloud.lamps[i] = UI_CloudLampState(kRows[i].complete(creds), UI_GetCloudTestStatus(kRows[i].slot));
    }
    for (const CloudRow& r : kRows) {
        HWND lamp = window != nullptr ? GetDlgItem(window, r.lampId) : nullptr;
        if (lamp != nullptr) {
            SetWindowTextW(lamp, L"");
            InvalidateRect(lamp, nullptr, TRUE);
        }
    }
}

std::wstring UI_CloudStatusJoin(const std::wstring& current, const std::wstring& stamp, const std::wstring& message) {
    std::wstring text = current.empty() ? stamp + L"  " + message : current + L"\r\n" + stamp + L"  " + message;
    if (text.size() > kMaxStatusChars) {
        text.erase(0, text.size() - kMaxStatusChars);
    }
    return text;
}

void UI_CloudStatusAppend(const std::string& message) {
    if (plain::Trim(message).empty()) {
        return;
    }
    g_cloud.lastMessage = message;
    if (g_cloud.owner != nullptr) {
        UI_SetStatus(g_cloud.owner, plain::Wide(message));
    }
    HWND area = g_cloud.window != nullptr ? GetDlgItem(g_cloud.window, kCloudStatusArea) : nullptr;
    if (area == nullptr) {
        return;
    }
    const std::wstring current = plain::Wide(UI_GetItemText(g_cloud.window, kCloudStatusArea));
    SetWindowTextW(area, UI_CloudStatusJoin(current, INT_TimeStamp(), plain::Wide(message)).c_str());
    SendMessageW(area, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    SendMessageW(area, EM_SCROLLCARET, 0, 0);
}

INT_PTR CALLBACK CloudDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            g_cloud.window = window;
            MCP_KeyStore_SetMachineBinding(UI_GetProtectKeysMachineBinding());
            SetDlgItemTextW(window, kCloudStatusArea, kStatusIntro);
            UI_CloudSummaryRefresh(window);
            return FALSE;
        case WM_ERASEBKGND:
            return Editor_ThemeErase(window, reinterpret_cast<HDC>(wParam)) ? TRUE : FALSE;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            const int32_t row = INT_RowOfLamp(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
            if (row < 0) {
                return Editor_ThemeColour(message, dc);
            }
            const COLORREF colour = UI_CloudLampColor(g_cloud.lamps[row]);
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, colour);
            SetTextColor(dc, colour);
            return reinterpret_cast<INT_PTR>(INT_LampBrush(colour));
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            return Editor_ThemeColour(message, reinterpret_cast<HDC>(wParam));
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                INT_OnCommand(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            INT_OnDestroy();
            return FALSE;
    }
    return FALSE;
}

void UI_ShowCloudCredentials(HWND owner) {
    UI_CloudTestStatusInit();
    g_cloud.owner = owner;
    Editor_RunDialog(owner, EdDialogLayout{L"Cloud API Credentials", 180, 140, 560, 1094}, INT_Controls(), &CloudDlg,
                     0);
}
