// The editor's in-memory credentials of the outside services, their test-status slots, the key-store binding
// setting, and the field operations every credential dialog shares (masking, merging, paste, clear). Texts are
// UTF-8 byte strings; every trim here removes spaces (code 32) only. Main thread only.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

// Every outside-service credential the editor edits, one member per configuration key.
struct EditorCredentials {
    std::string SerperAPIKey;
    std::string OpenAIAPIKey;
    int32_t OpenAIImageToolEnabled = 0;
    std::string OpenAIImageModel;
    std::string KrakenAPIKey, KrakenAPISecret;
    std::string BinanceAPIKey, BinanceAPISecret;
    std::string OKXAPIKey, OKXAPISecret, OKXAPIPassphrase;
    std::string KuCoinAPIKey, KuCoinAPISecret, KuCoinAPIPassphrase;
    std::string BitgetAPIKey, BitgetAPISecret, BitgetAPIPassphrase;
    std::string IBGatewayHost, IBGatewayPort, IBSessionToken, IBDefaultAccountID;
    std::string ByBitAPIKey, ByBitAPISecret;
    std::string PolygonAPIKey;
    std::string BitpandaAPIKey;
    std::string AlphaVantageAPIKey;
    std::string CryptoCompareAPIKey;
    std::string CoinGeckoAPIKey;
    std::string IGAPIKey, IGUsername, IGPassword;
    std::string SmtpHost, SmtpPort, SmtpTlsMode, SmtpAuthMode, SmtpUser, SmtpFrom, SmtpSecondAddress, SmtpPassword,
        SmtpDefaultTo, ImapHost, ImapPort;
    int32_t SmtpUseAuth = 1;
    std::string GmailClientId, GmailClientSecret, GmailRefreshToken, GmailUserEmail;
    std::string M365_Primary_ClientId, M365_Primary_ClientSecret, M365_Primary_RefreshToken, M365_Primary_TenantId,
        M365_Primary_UserEmail;
    std::string Teams_Primary_ClientId, Teams_Primary_ClientSecret, Teams_Primary_RefreshToken, Teams_Primary_TenantId,
        Teams_Primary_UserEmail;
    std::string AmazonSPClientId, AmazonSPClientSecret, AmazonSPRefreshToken;
    std::string OpenRouterAPIKey;
};

// Test-status slots of the tested services.
enum CloudSlot : int32_t {
    kSlotSerper = 0,
    kSlotOpenAI = 1,
    kSlotKraken = 2,
    kSlotBinance = 3,
    kSlotOpenRouter = 4,
    kSlotOKX = 5,
    kSlotKuCoin = 6,
    kSlotBitget = 7,
    kSlotIBGateway = 8,
    kSlotByBit = 9,
    kSlotPolygon = 10,
    kSlotBitpanda = 11,
    kSlotAlphaVantage = 12,
    kSlotCryptoCompare = 13,
    kSlotCoinGecko = 14,
    kSlotGmail = 15,
    kSlotM365 = 16,
    kSlotTeams = 17,
    kSlotIG = 18,
    kSlotSmtp = 19,
};
constexpr int32_t kCloudSlotCount = 20;
constexpr int32_t kCloudNotTested = 2;  // besides 1 OK, -1 invalid, 0 unknown

EditorCredentials& UI_Creds();
std::array<int32_t, kCloudSlotCount>& UI_CloudTestStatus();
// Sets one slot; a slot outside the array is ignored.
void UI_SetCloudTestStatus(int32_t slot, int32_t value);
int32_t UI_GetCloudTestStatus(int32_t slot);  // 0 outside the array

// The credentials by configuration key name (the settings load and apply use these): the integer fields as "1" or
// "0"; a key that is no field of EditorCredentials is kept beside it.
std::string UI_CredText(const std::string& key);
void UI_SetCredText(const std::string& key, const std::string& value);

constexpr char kMaskPlaceholder[] = "########";

// The placeholder when the trimmed value is not empty, else the empty text.
std::string UI_MaskSecret(const std::string& value);
bool UI_IsMaskPlaceholder(const std::string& text);
// The new stored value of a secret field: empty field erases, the placeholder keeps storedValue byte for byte,
// any other text replaces it (trimmed).
std::string UI_MergeSecretInput(const std::string& fieldText, const std::string& storedValue);

// Clipboard text (UTF-8) trimmed of spaces; empty when the clipboard holds no text.
std::string UI_ClipboardTextTrimmed();
void UI_ClipboardReset();
// Puts the trimmed clipboard text into the field and empties the clipboard; an empty clipboard changes nothing.
void UI_PasteToField(HWND dialog, int32_t fieldId);
void UI_ClearField(HWND dialog, int32_t fieldId);

// Text of a control as UTF-8 / set from UTF-8; nothing for a missing control.
std::string UI_GetItemText(HWND dialog, int32_t id);
void UI_SetItemText(HWND dialog, int32_t id, const std::string& utf8);
