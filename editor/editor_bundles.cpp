// SMTPCFG1 and GMAILCFG1 as the editor writes and reads them.
#include "editor/editor_bundles.h"

#include "config/credentials.h"
#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_settings.h"
#include "editor/editor_cred_store.h"
#include "json/getters.h"
#include "tools/mail/smtp_bundle.h"

namespace {

constexpr char kSmtpMagic[] = "SMTPCFG1";
constexpr char kGmailMagic[] = "GMAILCFG1";
constexpr char kSmtpKey[] = "SMTPConfigBundle";
constexpr char kGmailKey[] = "GmailConfigBundle";
constexpr size_t kSmtpMinElements = 10;
constexpr size_t kSmtpEditorElements = 13;
constexpr size_t kGmailMinElements = 4;

// A stored bundle the last load could not read, and whether the dialog was saved since.
struct KeptBundle {
    std::string stored;
    bool edited = false;
};
KeptBundle g_smtpKept;
KeptBundle g_gmailKept;

bool INT_MagicIs(const std::string& element, const char* magic) {
    return plain::UpperAnsi(plain::Trim(element)) == magic;
}

bool INT_BoolWord(const std::string& text, bool defaultValue) {
    return INT_Config_ParseBoolWord(plain::Wide(text), defaultValue);
}

void INT_DefaultIfBlank(std::string& field, const char* fallback) {
    if (plain::Trim(field).empty()) {
        field = fallback;
    }
}

std::string INT_KeptOr(const KeptBundle& kept, const std::string& built) {
    return !kept.stored.empty() && !kept.edited ? kept.stored : built;
}

}  // namespace

std::string UI_PackTextList(const std::vector<std::string>& elements) {
    return INT_SMTP_PackArray(elements);
}

bool UI_UnpackTextList(const std::string& packed, std::vector<std::string>& elements) {
    return INT_SMTP_UnpackArray(packed, elements);
}

void UI_SMTP_ResetFields() {
    EditorCredentials& c = UI_Creds();
    c.SmtpPort = "587";
    c.SmtpTlsMode = "1";
    c.SmtpAuthMode = "2";
    c.ImapPort = "993";
    c.SmtpUseAuth = 1;
    c.SmtpHost.clear();
    c.SmtpUser.clear();
    c.SmtpFrom.clear();
    c.SmtpSecondAddress.clear();
    c.SmtpPassword.clear();
    c.SmtpDefaultTo.clear();
    c.ImapHost.clear();
}

std::string UI_SMTP_PackBundle() {
    const EditorCredentials& c = UI_Creds();
    std::string second = plain::Trim(c.SmtpSecondAddress);
    if (second.empty()) {
        second = plain::Trim(c.SmtpFrom);
    }
    return UI_PackTextList({kSmtpMagic, plain::Trim(c.SmtpHost), plain::Trim(c.SmtpPort), plain::Trim(c.SmtpTlsMode),
                            plain::Trim(c.SmtpAuthMode), plain::Trim(c.SmtpUser), plain::Trim(c.SmtpFrom), second,
                            plain::Trim(c.SmtpDefaultTo), c.SmtpPassword, plain::Trim(c.ImapHost),
                            plain::Trim(c.ImapPort), c.SmtpUseAuth != 0 ? "1" : "0"});
}

std::string UI_SMTP_RepairBundleHeader(const std::string& text) {
    const std::string head = std::string("\x08\x00", 2);
    const bool hasLength =
        text.size() >= 10 && text.compare(0, 2, head) == 0 && plain::UpperAnsi(text.substr(2, 8)) == kSmtpMagic;
    if (hasLength || text.size() < 8 || plain::UpperAnsi(text.substr(0, 8)) != kSmtpMagic) {
        return text;
    }
    return head + text;
}

int32_t UI_SMTP_UnpackBundle(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    std::vector<std::string> e;
    if (!UI_UnpackTextList(UI_SMTP_RepairBundleHeader(text), e) || e.size() < kSmtpMinElements ||
        !INT_MagicIs(e[0], kSmtpMagic)) {
        return 0;
    }
    EditorCredentials& c = UI_Creds();
    c.SmtpHost = e[1];
    c.SmtpPort = e[2];
    c.SmtpTlsMode = e[3];
    c.SmtpAuthMode = e[4];
    c.SmtpUser = e[5];
    c.SmtpFrom = e[6];
    if (e.size() >= kSmtpEditorElements) {
        c.SmtpSecondAddress = e[7];
        c.SmtpDefaultTo = e[8];
        c.SmtpPassword = e[9];
        c.ImapHost = e[10];
        c.ImapPort = e[11];
        c.SmtpUseAuth = INT_BoolWord(e[12], true) ? 1 : 0;
    } else {
        c.SmtpPassword = e[7];
        c.SmtpDefaultTo = e[8];
        c.ImapHost = e[9];
        if (e.size() > 10) {
            c.ImapPort = e[10];
        }
        if (e.size() > 11) {
            c.SmtpUseAuth = INT_BoolWord(e[11], true) ? 1 : 0;
        }
        c.SmtpSecondAddress.clear();
    }
    INT_DefaultIfBlank(c.SmtpPort, "587");
    INT_DefaultIfBlank(c.SmtpTlsMode, "1");
    INT_DefaultIfBlank(c.SmtpAuthMode, "2");
    INT_DefaultIfBlank(c.ImapPort, "993");
    return 1;
}

int32_t UI_SMTP_LoadFromBase64(const std::string& text) {
    const std::string decoded = UTL_Base64Decode(plain::Trim(text));
    return decoded.empty() ? 0 : UI_SMTP_UnpackBundle(decoded);
}

int32_t UI_SMTP_LoadFromConfigDoc(int32_t doc) {
    UI_SMTP_ResetFields();
    g_smtpKept = KeptBundle{};
    if (doc <= 0) {
        return 0;
    }
    const std::string stored = plain::Trim(plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(kSmtpKey))));
    if (stored.empty()) {
        return 0;
    }
    std::string plainText;
    if (MCP_KeyStore_ConfigValueToPlain(kSmtpKey, stored, plainText) && !plain::Trim(plainText).empty() &&
        UI_SMTP_LoadFromBase64(plainText) == 1) {
        return 1;
    }
    int32_t ok = 0;
    plainText = MCPV_DecryptLegacyValue(kSmtpKey, stored, ok);
    if (ok != 0 && !plain::Trim(plainText).empty() && UI_SMTP_LoadFromBase64(plainText) == 1) {
        return 1;
    }
    if (UI_SMTP_LoadFromBase64(stored) == 1) {
        return 1;
    }
    UI_SMTP_ResetFields();
    g_smtpKept.stored = stored;
    plain::Log(kLogWarn, "UI_SMTP_LoadFromConfigDoc: stored SMTP bundle cannot be read here; kept unless edited");
    return 0;
}

std::string UI_SMTP_BuildConfigValue() {
    const std::string encoded = UTL_Base64Encode(UI_SMTP_PackBundle());
    bool ok = true;
    const std::string built = encoded.empty() ? std::string() : UI_ConfigKeyStoreValue(kSmtpKey, encoded, ok);
    if (!ok) {
        MCP_Log(kLogError, "UI_SMTP_BuildConfigValue: the SMTP bundle could not be protected");
    }
    return INT_KeptOr(g_smtpKept, built);
}

void UI_SMTP_MarkEdited() {
    g_smtpKept.edited = true;
}

void UI_GMAIL_ResetFields() {
    EditorCredentials& c = UI_Creds();
    c.GmailClientId.clear();
    c.GmailClientSecret.clear();
    c.GmailRefreshToken.clear();
    c.GmailUserEmail.clear();
}

std::string UI_GMAIL_PackBundle() {
    const EditorCredentials& c = UI_Creds();
    return UI_PackTextList({kGmailMagic, plain::Trim(c.GmailClientId), plain::Trim(c.GmailClientSecret),
                            plain::Trim(c.GmailRefreshToken), plain::Trim(c.GmailUserEmail)});
}

int32_t UI_GMAIL_UnpackBundle(const std::string& text) {
    std::vector<std::string> e;
    if (text.empty() || !UI_UnpackTextList(text, e) || e.size() < kGmailMinElements ||
        !INT_MagicIs(e[0], kGmailMagic)) {
        return 0;
    }
    EditorCredentials& c = UI_Creds();
    c.GmailClientId = e[1];
    c.GmailClientSecret = e[2];
    c.GmailRefreshToken = e[3];
    if (e.size() > kGmailMinElements) {
        c.GmailUserEmail = e[4];
    }
    return 1;
}

int32_t UI_GMAIL_LoadFromConfigDoc(int32_t doc) {
    UI_GMAIL_ResetFields();
    g_gmailKept = KeptBundle{};
    if (doc <= 0) {
        return 0;
    }
    const std::string value = plain::Trim(UI_ConfigKeyLoadPlain(doc, kGmailKey, kGmailKey));
    if (value.empty()) {
        return 0;
    }
    const std::string decoded = UI_IsUndecipheredSecret(value) ? std::string() : UTL_Base64Decode(value);
    if (!decoded.empty() && UI_GMAIL_UnpackBundle(decoded) == 1) {
        return 1;
    }
    UI_GMAIL_ResetFields();
    g_gmailKept.stored = plain::Trim(plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(kGmailKey))));
    if (g_gmailKept.stored.empty()) {
        g_gmailKept.stored = value;
    }
    plain::Log(kLogWarn, "UI_GMAIL_LoadFromConfigDoc: stored Gmail bundle cannot be read here; kept unless edited");
    return 0;
}

std::string UI_GMAIL_BuildConfigValue() {
    const std::string encoded = UTL_Base64Encode(UI_GMAIL_PackBundle());
    const std::string built = encoded.empty() ? std::string() : MCP_KeyStore_PlainToConfigValue(kGmailKey, encoded);
    return INT_KeptOr(g_gmailKept, built);
}

void UI_GMAIL_MarkEdited() {
    g_gmailKept.edited = true;
}
