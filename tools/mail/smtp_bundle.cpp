// The SMTPCFG1 bundle writer and readers (see smtp_bundle.h for the layers).
//
// Applying a bundle goes through the settings setters, so a refused value keeps the old setting; the password is
// stored in the key store under the bundle's key-store name. No state of its own; no lock.
#include "tools/mail/smtp_bundle.h"

#include <cmath>
#include <cstdlib>

#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "tools/mail/smtp_settings.h"

namespace {

constexpr char kMagic[] = "SMTPCFG1";
constexpr size_t kMagicLen = 8;
constexpr int32_t kMinElements = 10;
constexpr int32_t kMaxElements = 64;
constexpr uint32_t kLongLengthMark = 0xFFFF;

// Reads the element starting at pos; false when the text ends inside its length or data.
bool ReadElement(const std::string& text, size_t& pos, std::string* element) {
    if (text.size() - pos < 2) {
        return false;
    }
    uint64_t len = static_cast<unsigned char>(text[pos]) | (static_cast<unsigned char>(text[pos + 1]) << 8);
    pos += 2;
    if (len == kLongLengthMark) {
        if (text.size() - pos < 4) {
            return false;
        }
        len = 0;
        for (int i = 3; i >= 0; --i) {
            len = (len << 8) | static_cast<unsigned char>(text[pos + i]);
        }
        pos += 4;
    }
    if (len > text.size() - pos) {
        return false;
    }
    if (element != nullptr) {
        element->assign(text, pos, static_cast<size_t>(len));
    }
    pos += static_cast<size_t>(len);
    return true;
}

// The numeric value of the element's leading decimal number (optionally signed, with a fraction), rounded; 0 when
// there is none.
int32_t ElementNumber(const std::string& text) {
    const std::string t = plain::Trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    const size_t digitsStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
    }
    if (i == digitsStart) {
        return 0;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
    }
    const double value = std::strtod(t.substr(0, i).c_str(), nullptr);
    if (!(value > -2147483648.0 && value < 2147483647.0)) {
        return 0;
    }
    return static_cast<int32_t>(std::lround(value));
}

bool EqualsIgnoreCase(const std::string& a, size_t offset, const char* b, size_t len) {
    if (a.size() < offset + len) {
        return false;
    }
    for (size_t i = 0; i < len; ++i) {
        char c = a[offset + i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
        if (c != b[i]) {
            return false;
        }
    }
    return true;
}

int32_t Fail(const char* message) {
    SMTP_SetLastError(message);
    return 0;
}

// Applies elements (1-based; element[0] unused) through the setters; refusals keep the old values.
void ApplyElements(const std::vector<std::string>& e, int32_t count, std::string& password) {
    auto at = [&](int32_t n) -> const std::string& { return e[static_cast<size_t>(n)]; };
    if (!plain::Trim(at(2)).empty()) {
        SMTP_SetHost(at(2));
    }
    if (ElementNumber(at(3)) > 0) {
        SMTP_SetPort(ElementNumber(at(3)));
    }
    SMTP_SetTlsMode(ElementNumber(at(4)));
    SMTP_SetAuthMode(ElementNumber(at(5)));
    SMTP_SetUser(at(6));
    SMTP_SetFromAddress(at(7));
    SMTP_SetToAddress(at(9));
    if (count <= 12) {
        SMTP_SetAltFromAddress("");
        password = at(8);
        SMTP_SetImapHost(at(10));
        if (count >= 11 && ElementNumber(at(11)) > 0) {
            SMTP_SetImapPort(ElementNumber(at(11)));
        }
        if (count >= 12) {
            SMTP_SetAuthEnabled(ElementNumber(at(12)));
        }
        return;
    }
    SMTP_SetAltFromAddress(at(8));
    password = at(10);
    SMTP_SetImapHost(at(11));
    if (ElementNumber(at(12)) > 0) {
        SMTP_SetImapPort(ElementNumber(at(12)));
    }
    SMTP_SetAuthEnabled(ElementNumber(at(13)));
    if (count >= 14 && !plain::Trim(at(14)).empty()) {
        SMTP_SetKeyStoreName(at(14));
    }
    if (count >= 15 && ElementNumber(at(15)) > 0) {
        SMTP_SetTimeoutMs(ElementNumber(at(15)));
    }
}

}  // namespace

std::string INT_SMTP_PackArray(const std::vector<std::string>& elements) {
    std::string out;
    for (const std::string& el : elements) {
        const uint64_t len = el.size();
        if (len < kLongLengthMark) {
            out.push_back(static_cast<char>(len & 0xFF));
            out.push_back(static_cast<char>((len >> 8) & 0xFF));
        } else {
            out.append("\xFF\xFF", 2);
            for (int i = 0; i < 4; ++i) {
                out.push_back(static_cast<char>((len >> (8 * i)) & 0xFF));
            }
        }
        out += el;
    }
    return out;
}

int32_t INT_SMTP_PackedCount(const std::string& packed) {
    int32_t count = 0;
    size_t pos = 0;
    while (pos < packed.size()) {
        if (!ReadElement(packed, pos, nullptr)) {
            return -1;
        }
        ++count;
    }
    return count;
}

bool INT_SMTP_UnpackArray(const std::string& packed, std::vector<std::string>& elements) {
    elements.clear();
    size_t pos = 0;
    while (pos < packed.size()) {
        elements.emplace_back();
        if (!ReadElement(packed, pos, &elements.back())) {
            elements.clear();
            return false;
        }
    }
    return true;
}

// The 15-element packed text of the settings and the stored password (empty password element when none loads;
// the last error then says why). The result holds the password in the clear: callers encode and encipher it.
std::string SMTP_PackConfig() {
    std::string password;
    SMTP_LoadPassword(password);
    return INT_SMTP_PackArray(
        {kMagic, SMTP_GetHost(), std::to_string(SMTP_GetPort()), std::to_string(SMTP_GetTlsMode()),
         std::to_string(SMTP_GetAuthMode()), SMTP_GetUser(), SMTP_GetFromAddress(), SMTP_GetAltFromAddress(),
         SMTP_GetToAddress(), password, SMTP_GetImapHost(), std::to_string(SMTP_GetImapPort()),
         std::to_string(SMTP_GetAuthEnabled()), SMTP_GetKeyStoreName(), std::to_string(SMTP_GetTimeoutMs())});
}

std::string SMTP_PackConfigBase64() {
    const std::string packed = SMTP_PackConfig();
    return packed.empty() ? std::string() : UTL_Base64Encode(packed);
}

// The "crypted-" value of the Base64 bundle under "SMTPConfigBundle"; empty when nothing could be built.
std::string SMTP_BuildConfigBundle() {
    const std::string b64 = SMTP_PackConfigBase64();
    return b64.empty() ? std::string() : MCP_KeyStore_PlainToConfigValue(kSmtpBundleSecretName, b64);
}

// Checks and applies a packed text. 1 on success (last error emptied); 0 with the reason. Fields applied before
// a failing password save stay applied.
int32_t SMTP_UnpackConfig(std::string packed, int32_t storePassword) {
    std::string text = plain::Trim(packed);
    if (text.empty()) {
        return Fail("SMTP packed config is empty");
    }
    if (text.size() >= 2 + kMagicLen && text[0] == 8 && text[1] == 0 && EqualsIgnoreCase(text, 2, kMagic, kMagicLen)) {
        // prefixed magic: taken as it is
    } else if (EqualsIgnoreCase(text, 0, kMagic, kMagicLen)) {
        text.insert(0, std::string("\x08\x00", 2));
    } else {
        return Fail("SMTP packed config has invalid magic header");
    }
    const int32_t count = INT_SMTP_PackedCount(text);
    if (count < kMinElements || count > kMaxElements) {
        return Fail("SMTP packed config has invalid field count");
    }
    std::vector<std::string> elements(1);
    size_t pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        elements.emplace_back();
        ReadElement(text, pos, &elements.back());
    }
    std::string password;
    ApplyElements(elements, count, password);
    if (storePassword != 0 && !plain::Trim(password).empty()) {
        if (SMTP_SavePasswordAuto(password) == 0) {
            return Fail("SMTP password save failed while loading packed config");
        }
    }
    SMTP_SetLastError("");
    return 1;
}

int32_t SMTP_UnpackConfigBase64(std::string base64, int32_t storePassword) {
    const std::string text = plain::Trim(base64);
    if (text.empty()) {
        return Fail("SMTP base64 config is empty");
    }
    const std::string decoded = UTL_Base64Decode(text);
    if (decoded.empty()) {
        return Fail("SMTP base64 decode failed");
    }
    return SMTP_UnpackConfig(decoded, storePassword);
}

// Tries the key-store form, the legacy form and plain Base64 in turn; 1 at the first that applies.
int32_t SMTP_LoadConfigBundle(std::string value, int32_t storePassword) {
    if (plain::Trim(value).empty()) {
        return Fail("SMTP config entry is empty");
    }
    std::string plain;
    if (MCP_KeyStore_ConfigValueToPlain(kSmtpBundleSecretName, value, plain) && !plain.empty() &&
        SMTP_UnpackConfigBase64(plain, storePassword) == 1) {
        return 1;
    }
    int32_t ok = 0;
    const std::string legacy = MCPV_DecryptLegacyValue(kSmtpBundleSecretName, value, ok);
    if (ok == 1 && !legacy.empty() && SMTP_UnpackConfigBase64(legacy, storePassword) == 1) {
        return 1;
    }
    if (SMTP_UnpackConfigBase64(value, storePassword) == 1) {
        return 1;
    }
    return Fail("SMTP config entry is not a supported SMTP bundle format");
}
