// The editor's credential record, its test slots and the shared secret-field operations.
#include "editor/editor_cred_fields.h"

#include <windows.h>

#include <map>

#include "core/plain_text.h"
#include "tools/system/clipboard_tools.h"

namespace {

EditorCredentials g_creds;
std::array<int32_t, kCloudSlotCount> g_status = {};
std::map<std::string, std::string> g_otherKeys;

using EC = EditorCredentials;
struct KeyField {
    const char* key;
    std::string EditorCredentials::*field;
};
// The fields that the configuration holds under a key of the same name.
constexpr KeyField kKeyFields[] = {
    {"SerperAPIKey", &EC::SerperAPIKey},
    {"OpenAIAPIKey", &EC::OpenAIAPIKey},
    {"OpenAIImageModel", &EC::OpenAIImageModel},
    {"KrakenAPIKey", &EC::KrakenAPIKey},
    {"KrakenAPISecret", &EC::KrakenAPISecret},
    {"BinanceAPIKey", &EC::BinanceAPIKey},
    {"BinanceAPISecret", &EC::BinanceAPISecret},
    {"OKXAPIKey", &EC::OKXAPIKey},
    {"OKXAPISecret", &EC::OKXAPISecret},
    {"OKXAPIPassphrase", &EC::OKXAPIPassphrase},
    {"KuCoinAPIKey", &EC::KuCoinAPIKey},
    {"KuCoinAPISecret", &EC::KuCoinAPISecret},
    {"KuCoinAPIPassphrase", &EC::KuCoinAPIPassphrase},
    {"BitgetAPIKey", &EC::BitgetAPIKey},
    {"BitgetAPISecret", &EC::BitgetAPISecret},
    {"BitgetAPIPassphrase", &EC::BitgetAPIPassphrase},
    {"IBGatewayHost", &EC::IBGatewayHost},
    {"IBGatewayPort", &EC::IBGatewayPort},
    {"IBSessionToken", &EC::IBSessionToken},
    {"IBDefaultAccountID", &EC::IBDefaultAccountID},
    {"ByBitAPIKey", &EC::ByBitAPIKey},
    {"ByBitAPISecret", &EC::ByBitAPISecret},
    {"PolygonAPIKey", &EC::PolygonAPIKey},
    {"BitpandaAPIKey", &EC::BitpandaAPIKey},
    {"AlphaVantageAPIKey", &EC::AlphaVantageAPIKey},
    {"CryptoCompareAPIKey", &EC::CryptoCompareAPIKey},
    {"CoinGeckoAPIKey", &EC::CoinGeckoAPIKey},
    {"IGAPIKey", &EC::IGAPIKey},
    {"IGUsername", &EC::IGUsername},
    {"IGPassword", &EC::IGPassword},
    {"M365_Primary_ClientId", &EC::M365_Primary_ClientId},
    {"M365_Primary_ClientSecret", &EC::M365_Primary_ClientSecret},
    {"M365_Primary_RefreshToken", &EC::M365_Primary_RefreshToken},
    {"M365_Primary_TenantId", &EC::M365_Primary_TenantId},
    {"M365_Primary_UserEmail", &EC::M365_Primary_UserEmail},
    {"Teams_Primary_ClientId", &EC::Teams_Primary_ClientId},
    {"Teams_Primary_ClientSecret", &EC::Teams_Primary_ClientSecret},
    {"Teams_Primary_RefreshToken", &EC::Teams_Primary_RefreshToken},
    {"Teams_Primary_TenantId", &EC::Teams_Primary_TenantId},
    {"Teams_Primary_UserEmail", &EC::Teams_Primary_UserEmail},
    {"AmazonSPClientId", &EC::AmazonSPClientId},
    {"AmazonSPClientSecret", &EC::AmazonSPClientSecret},
    {"AmazonSPRefreshToken", &EC::AmazonSPRefreshToken},
    {"OpenRouterAPIKey", &EC::OpenRouterAPIKey},
};

std::string* INT_FieldOfKey(const std::string& key) {
    for (const KeyField& k : kKeyFields) {
        if (key == k.key) {
            return &(g_creds.*(k.field));
        }
    }
    return nullptr;
}
constexpr int32_t kMaxFieldChars = 32768;  // longest text read back from a field

}  // namespace

EditorCredentials& UI_Creds() {
    return g_creds;
}

std::array<int32_t, kCloudSlotCount>& UI_CloudTestStatus() {
    return g_status;
}

void UI_SetCloudTestStatus(int32_t slot, int32_t value) {
    if (slot >= 0 && slot < kCloudSlotCount) {
        g_status[static_cast<size_t>(slot)] = value;
    }
}

int32_t UI_GetCloudTestStatus(int32_t slot) {
    return slot >= 0 && slot < kCloudSlotCount ? g_status[static_cast<size_t>(slot)] : 0;
}

std::string UI_CredText(const std::string& key) {
    if (key == "OpenAIImageToolEnabled") {
        return g_creds.OpenAIImageToolEnabled != 0 ? "1" : "0";
    }
    std::string* field = INT_FieldOfKey(key);
    if (field != nullptr) {
        return *field;
    }
    const auto at = g_otherKeys.find(key);
    return at == g_otherKeys.end() ? std::string() : at->second;
}

void UI_SetCredText(const std::string& key, const std::string& value) {
    if (key == "OpenAIImageToolEnabled") {
        g_creds.OpenAIImageToolEnabled = value == "1" ? 1 : 0;
        return;
    }
    std::string* field = INT_FieldOfKey(key);
    if (field != nullptr) {
        *field = value;
    } else {
        g_otherKeys[key] = value;
    }
}

std::string UI_MaskSecret(const std::string& value) {
    return plain::Trim(value).empty() ? std::string() : std::string(kMaskPlaceholder);
}

bool UI_IsMaskPlaceholder(const std::string& text) {
    return plain::Trim(text) == kMaskPlaceholder;  // "#" has no case
}

std::string UI_MergeSecretInput(const std::string& fieldText, const std::string& storedValue) {
    const std::string typed = plain::Trim(fieldText);
    if (typed.empty()) {
        return std::string();
    }
    return UI_IsMaskPlaceholder(typed) ? storedValue : typed;
}

std::string UI_ClipboardTextTrimmed() {
    return plain::Trim(plain::Utf8(INT_ClipboardGetText()));
}

void UI_ClipboardReset() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

void UI_PasteToField(HWND dialog, int32_t fieldId) {
    const std::string text = UI_ClipboardTextTrimmed();
    if (text.empty()) {
        return;
    }
    UI_SetItemText(dialog, fieldId, text);
    UI_ClipboardReset();
}

void UI_ClearField(HWND dialog, int32_t fieldId) {
    UI_SetItemText(dialog, fieldId, std::string());
}

std::string UI_GetItemText(HWND dialog, int32_t id) {
    HWND control = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    if (control == nullptr) {
        return std::string();
    }
    std::wstring buffer(static_cast<size_t>(kMaxFieldChars), L'\0');
    const int n = GetWindowTextW(control, buffer.data(), kMaxFieldChars);
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
    return plain::Utf8(buffer);
}

void UI_SetItemText(HWND dialog, int32_t id, const std::string& utf8) {
    HWND control = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    if (control != nullptr) {
        SetWindowTextW(control, plain::Wide(utf8).c_str());
    }
}
