// Start-up hand-over of the configuration's mail accounts to the SMTP, Gmail, Teams and Microsoft 365 clients.
//
// Runs on the main thread inside the configuration load, before any listener or worker exists; no state of its
// own, no lock.
#include "tools/mail/mail_config.h"

#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/hmac_base64.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "core/log.h"
#include "tools/mail/gmail_client.h"
#include "tools/mail/m365_client.h"
#include "tools/mail/smtp_bundle.h"
#include "tools/mail/smtp_settings.h"
#include "tools/mail/teams_client.h"

namespace {

// The greeting name the mail client gives in EHLO: a fixed name in the local zone, never the computer's own name.
constexpr char kSmtpGreetingName[] = "varnholt.local";

// The mail account bundle: its secret form when it deciphers, else the raw text; loaded with its password.
void INT_ApplySmtpBundle(int32_t doc) {
    const std::string raw = MCP_Config_ReadText(doc, "SMTPConfigBundle");
    const std::string plain = MCP_Config_ReadSecret(doc, "SMTPConfigBundle");
    MCP_Config_Log(kLogInfo, "Config: SMTP bundle lengths raw=" + std::to_string(raw.size()) +
                                 ", plain=" + std::to_string(plain.size()));
    const std::string bundle = plain.empty() ? raw : plain;
    if (bundle.empty()) {
        MCP_Log(kLogInfo, L"Config: SMTP bundle missing/empty.");
        return;
    }
    SMTP_ResetSettings();
    if (SMTP_LoadConfigBundle(bundle, 1) != 0) {
        SMTP_SetHeloName(kSmtpGreetingName);
        MCP_Log(kLogInfo, L"Config: SMTP bundle loaded.");
    } else {
        MCP_Config_Log(kLogWarn, "Config: SMTP bundle present but load failed. " + SMTP_GetLastError());
    }
}

// A secret of the OAuth family: a value that stays protected is treated as missing, without a log line.
std::string INT_OAuthSecret(int32_t doc, const std::string& key) {
    const std::string value = MCP_Config_ReadSecret(doc, key);
    return MCPV_IsCryptedValue(value) ? std::string() : value;
}

struct OAuthCredentials {
    std::string id;
    std::string secret;
    std::string refresh;
    bool AllEmpty() const { return id.empty() && secret.empty() && refresh.empty(); }
};

OAuthCredentials INT_OAuthCredentials(int32_t doc, const std::string& profile) {
    return {INT_OAuthSecret(doc, profile + "_ClientId"), INT_OAuthSecret(doc, profile + "_ClientSecret"),
            INT_OAuthSecret(doc, profile + "_RefreshToken")};
}

// The Gmail settings bundle "GMAILCFG1": Base64 of a packed array whose elements 2-4 are the client id, secret and
// refresh token and element 5, when present, the account's address. False when the bundle is not one.
bool INT_ReadGmailBundle(int32_t doc, OAuthCredentials& credentials, std::string& mail) {
    const std::string bundle = INT_OAuthSecret(doc, "GmailConfigBundle");
    if (bundle.empty()) {
        return false;
    }
    std::vector<std::string> e;
    const std::string packed = UTL_Base64Decode(bundle);
    if (packed.empty() || !INT_SMTP_UnpackArray(packed, e) || e.size() < 4 ||
        plain::Upper(plain::Trim(e[0])) != "GMAILCFG1") {
        return false;
    }
    credentials = {plain::Trim(e[1]), plain::Trim(e[2]), plain::Trim(e[3])};
    mail = e.size() >= 5 ? plain::Trim(e[4]) : std::string();
    return true;
}

void INT_ApplyGmailCredentials(int32_t doc) {
    OAuthCredentials c = INT_OAuthCredentials(doc, "Gmail_Primary");
    std::string mail;
    bool fromBundle = false;
    if (c.AllEmpty()) {
        fromBundle = INT_ReadGmailBundle(doc, c, mail);
    }
    MCP_Config_Log(kLogInfo, "Config: Gmail credential lengths id=" + std::to_string(c.id.size()) + ", secret=" +
                                 std::to_string(c.secret.size()) + ", refresh=" + std::to_string(c.refresh.size()) +
                                 ", source=" + (fromBundle ? "bundle" : "legacy"));
    if (c.AllEmpty()) {
        MCP_Log(kLogInfo, L"Config: Gmail OAuth credentials not configured.");
        return;
    }
    GMAIL_ResetSettings();
    GMAIL_SetProfile("Gmail_Primary");
    if (c.id.empty() || c.secret.empty() || c.refresh.empty()) {
        MCP_Log(kLogWarn, L"Config: Gmail OAuth credentials incomplete (missing one or more values).");
    } else if (GMAIL_ConfigureCredentials(c.id, c.secret, c.refresh, "Gmail_Primary")) {
        if (!mail.empty()) {
            GMAIL_SetUserEmail(mail);
        }
        MCP_Log(kLogInfo, L"Config: Gmail OAuth credentials loaded for Gmail_Primary.");
    } else {
        MCP_Config_Log(kLogWarn, "Config: Gmail OAuth credentials present but load failed. " + GMAIL_GetLastError());
    }
}

void INT_ApplyTeamsCredentials(int32_t doc) {
    const OAuthCredentials c = INT_OAuthCredentials(doc, "Teams_Primary");
    if (c.AllEmpty()) {
        MCP_Log(kLogInfo, L"Config: Teams OAuth credentials not configured.");
        return;
    }
    TEAMS_ResetSettings();
    TEAMS_SetProfile("Teams_Primary");
    if (c.id.empty() || c.refresh.empty()) {
        MCP_Log(kLogWarn, L"Config: Teams OAuth credentials incomplete (ClientId and RefreshToken are required).");
        return;
    }
    if (!TEAMS_ConfigureCredentials(c.id, c.secret, c.refresh, "Teams_Primary")) {
        MCP_Config_Log(kLogWarn, "Config: Teams OAuth credentials present but load failed. " + TEAMS_GetLastError());
        return;
    }
    const std::string tenant = MCP_Config_ReadText(doc, "Teams_Primary_TenantId");
    const std::string mail = MCP_Config_ReadText(doc, "Teams_Primary_UserEmail");
    if (!tenant.empty()) {
        TEAMS_SetTenantId(tenant);
    }
    if (!mail.empty()) {
        TEAMS_SetUserEmail(mail);
    }
    MCP_Log(kLogInfo, L"Config: Teams OAuth credentials loaded for Teams_Primary.");
}

void INT_ApplyM365Credentials(int32_t doc) {
    const OAuthCredentials c = INT_OAuthCredentials(doc, "M365_Primary");
    if (c.AllEmpty()) {
        MCP_Log(kLogInfo, L"Config: Microsoft 365 credentials not configured.");
        return;
    }
    if (c.id.empty() || c.refresh.empty()) {
        MCP_Log(kLogWarn, L"Config: Microsoft 365 credentials incomplete (ClientId and RefreshToken are required).");
        return;
    }
    if (!M365_ConfigureCredentials(c.id, c.secret, c.refresh, "M365_Primary")) {
        MCP_Config_Log(kLogWarn, "Config: Microsoft 365 credentials present but load failed. " + M365_GetLastError());
        return;
    }
    const std::string tenant = MCP_Config_ReadText(doc, "M365_Primary_TenantId");
    const std::string mail = MCP_Config_ReadText(doc, "M365_Primary_UserEmail");
    if (!tenant.empty()) {
        M365_SetTenantId(tenant);
    }
    if (!mail.empty()) {
        M365_SetUserEmail(mail);
    }
    MCP_Log(kLogInfo, L"Config: Microsoft 365 OAuth credentials loaded for M365_Primary.");
}

}  // namespace

void MAIL_ApplyConfig(int32_t doc) {
    INT_ApplySmtpBundle(doc);
    INT_ApplyGmailCredentials(doc);
    INT_ApplyTeamsCredentials(doc);
    INT_ApplyM365Credentials(doc);
}
