// The editor's credential tests.
#include "editor/editor_cred_tests.h"

#include "config/config_verify.h"
#include "config/key_store.h"
#include "core/plain_text.h"
#include "editor/editor_cloud_creds.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_diag.h"
#include "editor/editor_settings.h"
#include "editor/editor_cred_store.h"
#include "tools/mail/smtp_client.h"
#include "tools/mail/smtp_settings.h"
#include "ui/cloud/cred_tests_ai.h"
#include "ui/cloud/cred_tests_brokers.h"
#include "ui/cloud/cred_tests_exchanges.h"
#include "ui/cloud/cred_transport.h"

namespace {

constexpr char kGoogleHost[] = "https://accounts.google.com";
constexpr char kMicrosoftHost[] = "https://login.microsoftonline.com";
constexpr char kGraph[] = "https://graph.microsoft.com/";
constexpr char kGoogleClientSuffix[] = ".apps.googleusercontent.com";
constexpr int32_t kSmtpTestTimeoutMs = 20000;
constexpr size_t kErrorExcerptChars = 140;

std::string g_googleBase;
std::string g_microsoftBase;

using EC = EditorCredentials;

// "<trimmed length>, shape=<shape class>": all that the diagnostics log ever says about a key.
std::string INT_LenShape(const std::string& value) {
    return std::to_string(plain::Trim(value).size()) + ", shape=" + Diag_KeyShape(value);
}

std::string INT_VerdictLine(const char* fn, MCPV_TestResult verdict, int32_t http, const std::string& message) {
    return std::string(fn) + ": status=" + INT_ConfigVerify_StateName(verdict) + ", http=" + std::to_string(http) +
           ", detail=" + Diag_OneLine(message);
}

bool INT_Contains(const std::string& upperText, const char* word) {
    return upperText.find(word) != std::string::npos;
}

// Ends a test whose inputs hold a value this computer could not decipher: nothing is sent.
bool INT_RefuseUndeciphered(int32_t slot, const char* name, std::initializer_list<const std::string*> inputs) {
    for (const std::string* v : inputs) {
        if (UI_IsUndecipheredSecret(*v)) {
            UI_SetCloudTestStatus(slot, 0);
            UI_CloudStatusAppend(std::string(name) +
                                 " API test not run: a stored credential cannot be deciphered on this computer; "
                                 "enter it again.");
            return true;
        }
    }
    return false;
}

void INT_Report(int32_t slot, MCPV_TestResult verdict, std::string message, const char* name) {
    UI_SetCloudTestStatus(slot, verdict);
    if (plain::Trim(message).empty()) {
        message = std::string(name) + " API test finished.";
    }
    UI_CloudStatusAppend(message);
}

using KeyTest = MCPV_TestResult (*)(const std::string&, int32_t&, std::string&);

void INT_KeyService(int32_t slot, const char* name, KeyTest test, const std::string& key) {
    if (INT_RefuseUndeciphered(slot, name, {&key})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    const MCPV_TestResult verdict = test(key, http, message);
    INT_Report(slot, verdict, message, name);
}

// OpenAI and OpenRouter write their input and verdict to the diagnostics log.
void INT_TracedKeyService(int32_t slot, const char* name, const char* fn, KeyTest test, const std::string& key) {
    if (INT_RefuseUndeciphered(slot, name, {&key})) {
        return;
    }
    Diag_Log(std::string(fn) + ": input_len=" + INT_LenShape(key));
    int32_t http = 0;
    std::string message;
    const MCPV_TestResult verdict = test(key, http, message);
    UI_SetCloudTestStatus(slot, verdict);
    Diag_Log(INT_VerdictLine(fn, verdict, http, message));
    INT_Report(slot, verdict, message, name);
}

// --- SMTP
struct SmtpAttempt {
    int32_t ok = 0;
    std::string text;
};

SmtpAttempt INT_Login() {
    SmtpAttempt a;
    a.ok = SMTP_TestLogin(a.text);
    return a;
}

std::string INT_Upper(const std::string& s) {
    return plain::UpperAnsi(s);
}

// Steps of a failed login's retries: the texts remembered and the note of a retry that worked.
struct SmtpRetries {
    std::string first, altAuth, mailOrig, mailAlt, tls587, tls465;
    std::string authNote, mailNote, tlsNote;
};

SmtpAttempt INT_Retry(int32_t port, int32_t tls, int32_t auth, const std::string& user, bool setPortTls) {
    if (setPortTls) {
        SMTP_SetPort(port);
        SMTP_SetTlsMode(tls);
    }
    SMTP_SetAuthMode(auth);
    SMTP_SetUser(user);
    return INT_Login();
}

SmtpAttempt INT_SmtpRetries(SmtpAttempt last,
                            int32_t a,
                            int32_t p,
                            int32_t t,
                            const std::string& host,
                            const std::string& user,
                            const std::string& mail,
                            SmtpRetries& r) {
    const bool ionos = INT_Contains(INT_Upper(host), "IONOS");
    if (last.ok == 0 && a != 0 && INT_Contains(last.text, "535")) {
        const int32_t b = a == 2 ? 1 : 2;
        const bool differs = !mail.empty() && INT_Upper(plain::Trim(user)) != INT_Upper(plain::Trim(mail));
        last = INT_Retry(p, t, b, user, false);
        (last.ok != 0 ? r.authNote : r.altAuth) =
            last.ok != 0 ? "Retry success with Auth=" + std::to_string(b) + "." : last.text;
        if (last.ok == 0 && differs) {
            last = INT_Retry(p, t, a, mail, false);
            (last.ok != 0 ? r.mailNote : r.mailOrig) =
                last.ok != 0 ? "Retry success using Mail Address as Login User (Auth=" + std::to_string(a) + ")."
                             : last.text;
        }
        if (last.ok == 0 && differs) {
            last = INT_Retry(p, t, b, mail, false);
            (last.ok != 0 ? r.mailNote : r.mailAlt) =
                last.ok != 0 ? "Retry success using Mail Address as Login User (Auth=" + std::to_string(b) + ")."
                             : last.text;
        }
    }
    if (last.ok == 0 && ionos && (p != 587 || t != 1)) {
        last = INT_Retry(587, 1, a, user, true);
        (last.ok != 0 ? r.tlsNote : r.tls587) = last.ok != 0 ? "Retry success with TLS=STARTTLS, Port=587." : last.text;
    }
    if (last.ok == 0 && ionos && (p != 465 || t != 2)) {
        last = INT_Retry(465, 2, a, user, true);
        (last.ok != 0 ? r.tlsNote : r.tls465) = last.ok != 0 ? "Retry success with TLS=implicit, Port=465." : last.text;
    }
    return last;
}

std::string INT_SmtpFailure(const std::string& lastText, const std::string& host, const SmtpRetries& r) {
    const EC& c = UI_Creds();
    std::string message = lastText;
    if (plain::Trim(message).empty()) {
        message = SMTP_GetLastError();
    }
    if (plain::Trim(message).empty()) {
        message = "SMTP login failed.";
    }
    if (!INT_Contains(message, "535")) {
        return message;
    }
    const bool ionos = INT_Contains(INT_Upper(host), "IONOS");
    std::string hint = "SMTP auth rejected (535): verify Login User + Password.";
    if (ionos) {
        hint += " For IONOS use full mailbox address as Login User.";
    }
    if (UI_LeadingInt(c.SmtpAuthMode) == 2) {
        hint += " If still failing, try Auth=1 (plain).";
    }
    const std::string u = plain::Trim(c.SmtpUser);
    const std::string f = plain::Trim(c.SmtpFrom);
    if (!u.empty() && !f.empty() && INT_Upper(u) != INT_Upper(f)) {
        hint += " Login User currently differs from Mail Address.";
    }
    const std::pair<const char*, const std::string*> attempts[] = {
        {" | First attempt: ", &r.first},
        {" | Alt auth attempt: ", &r.altAuth},
        {" | Mail-as-user (orig auth): ", &r.mailOrig},
        {" | Mail-as-user (alt auth): ", &r.mailAlt},
        {" | TLS 587/STARTTLS: ", &r.tls587},
        {" | TLS 465/implicit: ", &r.tls465},
    };
    for (const auto& [label, text] : attempts) {
        if (!plain::Trim(*text).empty() && message.find(*text) == std::string::npos) {
            message += label + *text;
        }
    }
    if (ionos) {
        hint += " Check TLS/Port: 587+STARTTLS or 465+implicit TLS.";
    }
    return message + " | " + hint;
}

// Stores the password under "INT_SMTP" and reads it back; an empty result when it holds, else the failure.
// The stored entry is replaced only by a successful save: nothing is deleted first.
std::string INT_StorePassword(const std::string& password) {
    if (SMTP_SavePassword(password, UI_GetProtectKeysMachineBinding() == 0 ? 1 : 0) == 0) {
        const std::string e = SMTP_GetLastError();
        return plain::Trim(e).empty() ? "SMTP test failed: could not store password." : e;
    }
    std::string loaded;
    if (SMTP_LoadPassword(loaded) == 0 || loaded.empty()) {
        const std::string e = SMTP_GetLastError();
        return plain::Trim(e).empty() ? "SMTP test failed: password read-back failed after save." : e;
    }
    if (loaded != password) {
        return "SMTP test failed: password read-back mismatch after save (input len=" +
               std::to_string(password.size()) + ", loaded len=" + std::to_string(loaded.size()) + ").";
    }
    return std::string();
}

// The configured modes: -1 marks a missing input (message set).
struct SmtpSetup {
    int32_t p = 587, t = 1, a = 2;
    std::string user, mail;
};

SmtpSetup INT_ConfigureSmtp(const EC& c, const std::string& host) {
    SmtpSetup s;
    SMTP_ResetSettings();
    SMTP_SetHost(host);
    s.p = UI_LeadingInt(c.SmtpPort);
    s.p = s.p < 1 || s.p > 65535 ? 587 : s.p;
    SMTP_SetPort(s.p);
    s.t = UI_LeadingInt(c.SmtpTlsMode);
    s.t = s.t < 0 || s.t > 2 ? 1 : s.t;
    SMTP_SetTlsMode(s.t);
    SMTP_SetTlsMinVersion(12);
    SMTP_SetTlsMaxVersion(13);
    SMTP_SetTimeoutMs(kSmtpTestTimeoutMs);
    s.a = UI_LeadingInt(c.SmtpAuthMode);
    s.a = s.a < 0 || s.a > 2 ? 2 : s.a;
    SMTP_SetAuthMode(s.a);
    SMTP_SetAuthEnabled(s.a != 0 ? 1 : 0);
    s.user = plain::Trim(c.SmtpUser);
    s.mail = plain::Trim(c.SmtpFrom);
    if (s.user.empty()) {
        s.user = s.mail;
    }
    if (s.mail.empty()) {
        s.mail = s.user;
    }
    SMTP_SetUser(s.user);
    SMTP_SetFromAddress(s.mail);
    SMTP_SetHeloName(kSmtpTestHeloName);
    SMTP_SetKeyStoreName(kSmtpDefaultKeyStoreName);
    MCP_KeyStore_SetMachineBinding(UI_GetProtectKeysMachineBinding());
    return s;
}

// Runs the login and its retries; the verdict and the message.
std::pair<int32_t, std::string> INT_SmtpLogin(const EC& c, const std::string& host) {
    const SmtpSetup s = INT_ConfigureSmtp(c, host);
    if (s.a != 0) {
        if (c.SmtpPassword.empty()) {
            return {-1, "SMTP test failed: password is missing."};
        }
        if (UI_IsUndecipheredSecret(c.SmtpPassword)) {
            return {0, "SMTP test not run: the stored password cannot be deciphered on this computer; enter it again."};
        }
        const std::string failure = INT_StorePassword(c.SmtpPassword);
        if (!failure.empty()) {
            return {0, failure};
        }
    }
    SmtpRetries r;
    SmtpAttempt last = INT_Login();
    if (last.ok == 0) {
        r.first = last.text;
        last = INT_SmtpRetries(last, s.a, s.p, s.t, host, s.user, s.mail, r);
    }
    SMTP_SetAuthMode(s.a);
    SMTP_SetPort(s.p);
    SMTP_SetTlsMode(s.t);
    SMTP_SetUser(s.user);
    if (last.ok == 0) {
        return {-1, INT_SmtpFailure(last.text, host, r)};
    }
    std::string message = plain::Trim(last.text).empty() ? "SMTP login successful." : last.text;
    for (const std::string* note : {&r.authNote, &r.mailNote, &r.tlsNote}) {
        if (!note->empty()) {
            message += " | " + *note;
        }
    }
    return {1, message};
}

// --- OAuth
struct OAuthCase {
    const char* name;  // "Gmail", "Teams", "M365"
    int32_t slot;
    std::string url, clientId, secret, token, scope, okMessage;
    bool gmail;
};

void INT_OAuthFinish(const OAuthCase& o, int32_t verdict, const std::string& message) {
    UI_SetCloudTestStatus(o.slot, verdict);
    UI_CloudStatusAppend(message);
}

void INT_OAuthRun(const OAuthCase& o) {
    const std::string name = o.name;
    if (INT_RefuseUndeciphered(o.slot, o.name, {&o.clientId, &o.secret, &o.token})) {
        return;
    }
    std::string body = "grant_type=refresh_token&client_id=" + UI_FormUrlEncode(o.clientId);
    if (!o.secret.empty()) {
        body += "&client_secret=" + UI_FormUrlEncode(o.secret);
    }
    body += "&refresh_token=" + UI_FormUrlEncode(o.token);
    if (!o.scope.empty()) {
        body += "&scope=" + UI_FormUrlEncode(o.scope);
    }
    std::string answer;
    std::string error;
    const int32_t status =
        MCPV_HttpCall("POST", o.url, "Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json",
                      body, answer, error);
    const std::string up = INT_Upper(answer);
    const std::string n = std::to_string(status);
    if (status == 0) {
        INT_OAuthFinish(o, 0, name + " OAuth test failed (network/http). " + INT_MCPV_ErrorExcerpt(error));
    } else if (status == 200) {
        const bool token = INT_Contains(up, "\"ACCESS_TOKEN\"");
        INT_OAuthFinish(o, token ? 1 : 0,
                        token ? o.okMessage : name + " OAuth response missing access token (HTTP 200).");
    } else if (status == 400 || status == 401 || status == 403) {
        std::string message = name + " OAuth failed (HTTP " + n + ").";
        if (INT_Contains(up, "INVALID_GRANT")) {
            message = name + " OAuth failed: refresh token rejected (HTTP " + n + ").";
        } else if (INT_Contains(up, "INVALID_CLIENT") || (o.gmail && INT_Contains(up, "UNAUTHORIZED_CLIENT"))) {
            message = o.gmail ? name + " OAuth failed: client id/secret rejected (HTTP " + n + ")."
                              : name + " OAuth failed: client credentials rejected (HTTP " + n + ").";
        } else if (!o.gmail && INT_Contains(up, "INVALID_REQUEST")) {
            message = name + " OAuth failed: request invalid (tenant/scope mismatch).";
        }
        INT_OAuthFinish(o, -1, message);
    } else {
        INT_OAuthFinish(o, 0, name + " OAuth test inconclusive (HTTP " + n + ").");
    }
}

std::string INT_Scopes(std::initializer_list<const char*> graphPermissions, const char* extra) {
    std::string out;
    for (const char* p : graphPermissions) {
        out += (out.empty() ? "" : " ") + std::string(kGraph) + p;
    }
    if (extra != nullptr) {
        out += std::string(" ") + extra;
    }
    return out;
}

void INT_MicrosoftTest(bool teams) {
    const EC& c = UI_Creds();
    const char* name = teams ? "Teams" : "M365";
    const int32_t slot = teams ? kSlotTeams : kSlotM365;
    const std::string id = plain::Trim(teams ? c.Teams_Primary_ClientId : c.M365_Primary_ClientId);
    const std::string secret = plain::Trim(teams ? c.Teams_Primary_ClientSecret : c.M365_Primary_ClientSecret);
    const std::string token = plain::Trim(teams ? c.Teams_Primary_RefreshToken : c.M365_Primary_RefreshToken);
    std::string tenant = plain::Trim(teams ? c.Teams_Primary_TenantId : c.M365_Primary_TenantId);
    tenant = tenant.empty() ? "common" : tenant;
    const std::string email = plain::Trim(teams ? c.Teams_Primary_UserEmail : c.M365_Primary_UserEmail);
    UI_SetCloudTestStatus(slot, 0);
    const std::string prefix = std::string(name) + " validation failed: ";
    const char* missing = id.empty()                 ? "Client ID is empty."
                          : !teams && secret.empty() ? "Client Secret is empty."
                          : token.empty()            ? "Refresh Token is empty."
                                                     : nullptr;
    if (missing != nullptr) {
        INT_OAuthFinish(OAuthCase{name, slot, "", "", "", "", "", "", false}, -1, prefix + missing);
        return;
    }
    OAuthCase o{name, slot, "", id, secret, token, "", "", false};
    const std::string base = g_microsoftBase.empty() ? kMicrosoftHost : g_microsoftBase;
    o.url = base + "/" + UI_FormUrlEncode(tenant) + "/oauth2/v2.0/token";
    o.scope = teams ? INT_Scopes({"Chat.ReadWrite", "Team.ReadBasic.All", "ChannelSettings.Read.All",
                                  "OnlineMeetings.ReadWrite", "Contacts.ReadWrite", "People.Read"},
                                 nullptr)
                    : INT_Scopes({"Mail.Read", "Mail.Send", "User.Read"}, "offline_access");
    o.okMessage = std::string(name) + " OAuth test OK (HTTP 200, tenant=" + tenant + ")." +
                  (email.empty() ? "" : " User=" + email);
    INT_OAuthRun(o);
}

}  // namespace

void UI_SetOAuthBase(const std::string& google, const std::string& microsoft) {
    g_googleBase = google;
    g_microsoftBase = microsoft;
}

std::string UI_FormUrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void UI_CloudTestSerper(HWND) {
    INT_KeyService(kSlotSerper, "Serper", &MCPV_TestSerper, UI_Creds().SerperAPIKey);
}

void UI_CloudTestOpenAI(HWND) {
    INT_TracedKeyService(kSlotOpenAI, "OpenAI", "UI_CloudTestOpenAI", &MCPV_TestOpenAIIfSet, UI_Creds().OpenAIAPIKey);
}

void UI_CloudTestOpenRouter(HWND) {
    INT_TracedKeyService(kSlotOpenRouter, "OpenRouter", "UI_CloudTestOpenRouter", &MCPV_TestOpenRouter,
                         UI_Creds().OpenRouterAPIKey);
}

void UI_CloudTestPolygon(HWND) {
    INT_KeyService(kSlotPolygon, "Polygon", &MCPV_TestPolygon, UI_Creds().PolygonAPIKey);
}

void UI_CloudTestBitpanda(HWND) {
    INT_KeyService(kSlotBitpanda, "Bitpanda", &MCPV_TestBitpanda, UI_Creds().BitpandaAPIKey);
}

void UI_CloudTestAlphaVantage(HWND) {
    INT_KeyService(kSlotAlphaVantage, "AlphaVantage", &MCPV_TestAlphaVantage, UI_Creds().AlphaVantageAPIKey);
}

void UI_CloudTestCryptoCompare(HWND) {
    INT_KeyService(kSlotCryptoCompare, "CryptoCompare", &MCPV_TestCryptoCompare, UI_Creds().CryptoCompareAPIKey);
}

void UI_CloudTestCoinGecko(HWND) {
    INT_KeyService(kSlotCoinGecko, "CoinGecko", &MCPV_TestCoinGecko, UI_Creds().CoinGeckoAPIKey);
}

namespace {

// The Kraken test body; UI_CloudTestKraken keeps anything thrown inside it from leaving the test.
void INT_KrakenTest() {
    const EC& c = UI_Creds();
    if (INT_RefuseUndeciphered(kSlotKraken, "Kraken", {&c.KrakenAPIKey, &c.KrakenAPISecret})) {
        return;
    }
    Diag_Log("UI_CloudTestKraken: key_len=" + std::to_string(plain::Trim(c.KrakenAPIKey).size()) + ", key_shape=" +
             Diag_KeyShape(c.KrakenAPIKey) + "; secret_len=" + std::to_string(plain::Trim(c.KrakenAPISecret).size()) +
             ", secret_shape=" + Diag_KeyShape(c.KrakenAPISecret));
    int32_t http = 0;
    std::string message;
    const MCPV_TestResult verdict = MCPV_TestKraken(c.KrakenAPIKey, c.KrakenAPISecret, http, message);
    UI_SetCloudTestStatus(kSlotKraken, verdict);
    if (plain::Trim(message).empty()) {
        message = "Kraken API test finished.";
    }
    Diag_Log(INT_VerdictLine("UI_CloudTestKraken", verdict, http, message));
    UI_CloudStatusAppend(message);
}

}  // namespace

void UI_CloudTestKraken(HWND) {
    try {
        INT_KrakenTest();
    } catch (...) {
        // A C++ failure carries no error number; the text of what was thrown stays out of the log, since it may
        // quote a value the test worked on.
        UI_SetCloudTestStatus(kSlotKraken, 0);
        const std::string message = "Kraken API test failed: runtime error.";
        Diag_Log("UI_CloudTestKraken: fail err=0, detail=" + message);
        UI_CloudStatusAppend(message);
    }
}

void UI_CloudTestBinance(HWND) {
    const EC& c = UI_Creds();
    if (INT_RefuseUndeciphered(kSlotBinance, "Binance", {&c.BinanceAPIKey, &c.BinanceAPISecret})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    INT_Report(kSlotBinance, MCPV_TestBinance(c.BinanceAPIKey, c.BinanceAPISecret, 0, http, message), message,
               "Binance");
}

void UI_CloudTestOKX(HWND) {
    const EC& c = UI_Creds();
    if (INT_RefuseUndeciphered(kSlotOKX, "OKX", {&c.OKXAPIKey, &c.OKXAPISecret, &c.OKXAPIPassphrase})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    INT_Report(kSlotOKX, MCPV_TestOKX(c.OKXAPIKey, c.OKXAPISecret, c.OKXAPIPassphrase, http, message), message, "OKX");
}

void UI_CloudTestKuCoin(HWND) {
    const EC& c = UI_Creds();
    if (INT_RefuseUndeciphered(kSlotKuCoin, "KuCoin", {&c.KuCoinAPIKey, &c.KuCoinAPISecret, &c.KuCoinAPIPassphrase})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    INT_Report(kSlotKuCoin, MCPV_TestKuCoin(c.KuCoinAPIKey, c.KuCoinAPISecret, c.KuCoinAPIPassphrase, http, message),
               message, "KuCoin");
}

void UI_CloudTestBitget(HWND) {
    const EC& c = UI_Creds();
    UI_SetCloudTestStatus(kSlotBitget, 0);
    if (INT_RefuseUndeciphered(kSlotBitget, "Bitget", {&c.BitgetAPIKey, &c.BitgetAPISecret, &c.BitgetAPIPassphrase})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    MCPV_TestResult verdict = MCPV_TestBitget(c.BitgetAPIKey, c.BitgetAPISecret, c.BitgetAPIPassphrase, http, message);
    const std::string up = INT_Upper(message);
    if (INT_Contains(up, "FAILED") || INT_Contains(up, "INVALID") || INT_Contains(up, "UNAUTHORIZED")) {
        if (verdict == 1 || http == 0) {
            verdict = 0;
        }
    }
    INT_Report(kSlotBitget, verdict, message, "Bitget");
}

void UI_CloudTestIBGateway(HWND) {
    const EC& c = UI_Creds();
    if (INT_RefuseUndeciphered(kSlotIBGateway, "IB Gateway", {&c.IBSessionToken})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    INT_Report(kSlotIBGateway, MCPV_TestIBGateway(c.IBGatewayHost, c.IBGatewayPort, c.IBSessionToken, http, message),
               message, "IB Gateway");
}

void UI_CloudTestByBit(HWND) {
    const EC& c = UI_Creds();
    if (INT_RefuseUndeciphered(kSlotByBit, "ByBit", {&c.ByBitAPIKey, &c.ByBitAPISecret})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    INT_Report(kSlotByBit, MCPV_TestByBit(c.ByBitAPIKey, c.ByBitAPISecret, http, message), message, "ByBit");
}

void UI_CloudTestIG(HWND) {
    const EC& c = UI_Creds();
    if (INT_RefuseUndeciphered(kSlotIG, "IG", {&c.IGAPIKey, &c.IGUsername, &c.IGPassword})) {
        return;
    }
    int32_t http = 0;
    std::string message;
    INT_Report(kSlotIG, MCPV_TestIG(c.IGAPIKey, c.IGUsername, c.IGPassword, http, message), message, "IG");
}

void UI_CloudTestSMTP(HWND) {
    const EC& c = UI_Creds();
    UI_SetCloudTestStatus(kSlotSmtp, 0);
    const std::string host = plain::Trim(c.SmtpHost);
    if (host.empty()) {
        UI_SetCloudTestStatus(kSlotSmtp, -1);
        UI_CloudStatusAppend("SMTP test failed: SMTP host is empty.");
        return;
    }
    if (plain::Trim(c.SmtpUser).empty() && plain::Trim(c.SmtpFrom).empty()) {
        UI_SetCloudTestStatus(kSlotSmtp, -1);
        UI_CloudStatusAppend("SMTP test failed: user/mail address missing.");
        return;
    }
    const auto [verdict, message] = INT_SmtpLogin(c, host);
    UI_SetCloudTestStatus(kSlotSmtp, verdict);
    UI_CloudStatusAppend(message);
}

void UI_CloudTestGMail(HWND) {
    const EC& c = UI_Creds();
    UI_SetCloudTestStatus(kSlotGmail, 0);
    const std::string id = plain::Trim(c.GmailClientId);
    const std::string secret = plain::Trim(c.GmailClientSecret);
    const std::string token = plain::Trim(c.GmailRefreshToken);
    const std::string prefix = "Gmail validation failed: ";
    std::string missing;
    if (id.empty()) {
        missing = "Client ID is empty.";
    } else if (id.find(kGoogleClientSuffix) == std::string::npos && !UI_IsUndecipheredSecret(id)) {
        missing = std::string("Client ID format invalid (expected: xxx") + kGoogleClientSuffix + ").";
    } else if (secret.empty()) {
        missing = "Client Secret is empty.";
    } else if (token.empty()) {
        missing = "Refresh Token is empty.";
    }
    if (!missing.empty()) {
        UI_SetCloudTestStatus(kSlotGmail, -1);
        UI_CloudStatusAppend(prefix + missing);
        return;
    }
    OAuthCase o{"Gmail", kSlotGmail, "", id, secret, token, "", "Gmail OAuth test OK (HTTP 200).", true};
    o.url = (g_googleBase.empty() ? kGoogleHost : g_googleBase) + std::string("/o/oauth2/token");
    INT_OAuthRun(o);
}

void UI_CloudTestM365(HWND) {
    INT_MicrosoftTest(false);
}

void UI_CloudTestTeams(HWND) {
    INT_MicrosoftTest(true);
}
