// The editor's secret reads and writes over the key store.
#include "editor/editor_cred_store.h"

#include <cmath>
#include <cstdlib>

#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/secret_lookup.h"
#include "core/plain_text.h"
#include "editor/editor_cred_fields.h"

std::string UI_ConfigKeyLoadPlain(int32_t doc, const std::string& keyName, const std::string& secretName) {
    if (doc <= 0) {
        return std::string();
    }
    return MCPV_LoadSecret(doc, keyName, secretName);
}

std::string UI_ConfigKeyStoreValue(const std::string& secretName, const std::string& value) {
    const std::string v = plain::Trim(value);
    if (v.empty()) {
        return std::string();
    }
    std::string plainText = v;
    if (MCP_KeyStore_IsCryptedValue(v)) {
        std::string deciphered;
        if (!MCP_KeyStore_ConfigValueToPlain(secretName, v, deciphered) || deciphered.empty()) {
            return v;  // another computer's value: kept as it stands
        }
        plainText = deciphered;
    }
    if (UI_ProtectKeysMachineBinding() != 0) {
        return MCP_KeyStore_PlainToConfigValue(secretName, plainText);
    }
    std::string cipher;
    if (!INT_KeyStore_EncryptWithStrategy(plainText, secretName, kKeyBindMobile, cipher)) {
        return MCP_KeyStore_PlainToConfigValue(secretName, plainText);  // never in plain
    }
    return "crypted-" + UTL_Base64Encode(cipher);
}

bool UI_IsUndecipheredSecret(const std::string& value) {
    return MCP_KeyStore_IsCryptedValue(value);
}

double UI_LeadingNumber(const std::string& text) {
    const std::string t = plain::Trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    const size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
    }
    if (i == digits || (i == digits + 1 && t[digits] == '.')) {
        return 0.0;
    }
    return std::strtod(t.substr(0, i).c_str(), nullptr);
}

int32_t UI_LeadingInt(const std::string& text) {
    const double v = std::nearbyint(UI_LeadingNumber(text));  // the default rounding mode: half to even
    if (!(v > -2147483648.0 && v < 2147483647.0)) {
        return 0;
    }
    return static_cast<int32_t>(v);
}
