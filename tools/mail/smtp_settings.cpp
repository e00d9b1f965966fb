// The mail client's settings record and password glue.
//
// Owns SmtpSettings, the one process-wide settings record, created on first use with its defaults. The password
// is never a field: it lives enciphered in the key store under the key-store name and is loaded when needed.
// No lock: callers run one mail operation at a time (see smtp_settings.h).
#include "tools/mail/smtp_settings.h"

#include "config/key_files.h"
#include "config/key_store.h"
#include "core/plain_text.h"

namespace {

struct SmtpSettings {
    std::string host;
    int32_t port = 587;
    int32_t timeoutMs = 60000;
    int32_t tlsMode = 1;
    int32_t tlsMinVersion = 12;
    int32_t tlsMaxVersion = 13;
    int32_t authMode = 2;
    int32_t authEnabled = 1;
    std::string user;
    std::string fromAddress;
    std::string altFromAddress;
    std::string imapHost;
    int32_t imapPort = 993;
    std::string toAddress;
    std::string subject;
    std::string body;
    std::string attachments;
    std::string heloName = "localhost";
    std::string keyStoreName = kSmtpDefaultKeyStoreName;
    int32_t dotStuffing = 1;
    std::string lastError;
    int32_t initialised = 0;
};

SmtpSettings g_Smtp;

SmtpSettings& S() {
    if (g_Smtp.initialised == 0) {
        SMTP_ResetSettings();
    }
    return g_Smtp;
}

int32_t Fail(const char* message) {
    g_Smtp.lastError = message;
    return 0;
}

bool IsTlsVersion(int32_t v) {
    return v == 0 || v == 12 || v == 13;
}

std::string KeyName() {
    const std::string name = plain::Trim(S().keyStoreName);
    return name.empty() ? kSmtpDefaultKeyStoreName : name;
}

}  // namespace

// Applies every default and marks the record initialised. Always 1.
int32_t SMTP_ResetSettings() {
    g_Smtp = SmtpSettings{};
    g_Smtp.initialised = 1;
    return 1;
}

// Stores the trimmed host even when it is empty (the empty host is then reported as the failure).
int32_t SMTP_SetHost(std::string host) {
    S().host = plain::Trim(host);
    return g_Smtp.host.empty() ? Fail("SMTP host is empty") : 1;
}
std::string SMTP_GetHost() {
    return S().host;
}

int32_t SMTP_SetPort(int32_t port) {
    if (port < 1 || port > 65535) {
        S();
        return Fail("SMTP port out of range");
    }
    S().port = port;
    return 1;
}
int32_t SMTP_GetPort() {
    return S().port;
}

// The stored port, or the usual port of the TLS mode when none is stored.
int32_t SMTP_GetEffectivePort() {
    const SmtpSettings& s = S();
    if (s.port > 0) {
        return s.port;
    }
    return s.tlsMode == 2 ? 465 : (s.tlsMode == 1 ? 587 : 25);
}

int32_t SMTP_SetTimeoutMs(int32_t ms) {
    S();
    if (ms < 1000 || ms > 600000) {
        return Fail("SMTP timeout out of range");
    }
    g_Smtp.timeoutMs = ms;
    return 1;
}
int32_t SMTP_GetTimeoutMs() {
    return S().timeoutMs;
}

int32_t SMTP_SetTlsMode(int32_t mode) {
    S();
    if (mode < 0 || mode > 2) {
        return Fail("SMTP TLS mode is invalid");
    }
    g_Smtp.tlsMode = mode;
    return 1;
}
int32_t SMTP_GetTlsMode() {
    return S().tlsMode;
}

// A minimum above a non-zero maximum raises the maximum; 0 never moves the other side.
int32_t SMTP_SetTlsMinVersion(int32_t version) {
    S();
    if (!IsTlsVersion(version)) {
        return Fail("SMTP TLS min version is invalid");
    }
    g_Smtp.tlsMinVersion = version;
    if (g_Smtp.tlsMaxVersion != 0 && g_Smtp.tlsMaxVersion < version) {
        g_Smtp.tlsMaxVersion = version;
    }
    return 1;
}
int32_t SMTP_GetTlsMinVersion() {
    return S().tlsMinVersion;
}

// A non-zero maximum below the minimum lowers the minimum.
int32_t SMTP_SetTlsMaxVersion(int32_t version) {
    S();
    if (!IsTlsVersion(version)) {
        return Fail("SMTP TLS max version is invalid");
    }
    g_Smtp.tlsMaxVersion = version;
    if (version != 0 && version < g_Smtp.tlsMinVersion) {
        g_Smtp.tlsMinVersion = version;
    }
    return 1;
}
int32_t SMTP_GetTlsMaxVersion() {
    return S().tlsMaxVersion;
}

int32_t SMTP_SetAuthMode(int32_t mode) {
    S();
    if (mode < 0 || mode > 2) {
        return Fail("SMTP auth mode is invalid");
    }
    g_Smtp.authMode = mode;
    return 1;
}
int32_t SMTP_GetAuthMode() {
    return S().authMode;
}

int32_t SMTP_SetAuthEnabled(int32_t flag) {
    S().authEnabled = flag != 0 ? 1 : 0;
    return 1;
}
int32_t SMTP_GetAuthEnabled() {
    return S().authEnabled;
}

int32_t SMTP_SetUser(std::string user) {
    S().user = plain::Trim(user);
    return 1;
}
std::string SMTP_GetUser() {
    return S().user;
}

int32_t SMTP_SetFromAddress(std::string address) {
    S().fromAddress = plain::Trim(address);
    return 1;
}
std::string SMTP_GetFromAddress() {
    return S().fromAddress;
}

int32_t SMTP_SetAltFromAddress(std::string address) {
    S().altFromAddress = plain::Trim(address);
    return 1;
}
std::string SMTP_GetAltFromAddress() {
    return S().altFromAddress;
}

int32_t SMTP_SetImapHost(std::string host) {
    S().imapHost = plain::Trim(host);
    return 1;
}
std::string SMTP_GetImapHost() {
    return S().imapHost;
}

int32_t SMTP_SetImapPort(int32_t port) {
    S();
    if (port < 1 || port > 65535) {
        return Fail("IMAP port out of range");
    }
    g_Smtp.imapPort = port;
    return 1;
}
int32_t SMTP_GetImapPort() {
    return S().imapPort;
}

int32_t SMTP_SetToAddress(std::string address) {
    S().toAddress = plain::Trim(address);
    return 1;
}
std::string SMTP_GetToAddress() {
    return S().toAddress;
}

int32_t SMTP_SetSubject(std::string subject) {
    S().subject = plain::Trim(subject);
    return 1;
}
std::string SMTP_GetSubject() {
    return S().subject;
}

// The body is kept exactly as given.
int32_t SMTP_SetBody(std::string body) {
    S().body = std::move(body);
    return 1;
}
std::string SMTP_GetBody() {
    return S().body;
}

// Stores the list trimmed of blanks and of leading and trailing separators; inner entries stay. Always 1.
int32_t SMTP_SetAttachments(std::string list) {
    std::string text = plain::Trim(list);
    const size_t first = text.find_first_not_of('|');
    if (first == std::string::npos) {
        text.clear();
    } else {
        text = text.substr(first, text.find_last_not_of('|') - first + 1);
    }
    S().attachments = text;
    return 1;
}

int32_t SMTP_AddAttachment(std::string path) {
    const std::string p = plain::Trim(path);
    SmtpSettings& s = S();
    if (p.empty()) {
        return Fail("Attachment path is empty");
    }
    s.attachments = s.attachments.empty() ? p : s.attachments + "|" + p;
    return 1;
}

int32_t SMTP_ClearAttachments() {
    S().attachments.clear();
    return 1;
}
std::string SMTP_GetAttachments() {
    return S().attachments;
}

// Entries of the list, empty ones included; 0 for an empty list.
int32_t SMTP_GetAttachmentCount() {
    const std::string list = plain::Trim(S().attachments);
    if (list.empty()) {
        return 0;
    }
    int32_t count = 1;
    for (char c : list) {
        count += c == '|' ? 1 : 0;
    }
    return count;
}

int32_t SMTP_SetHeloName(std::string name) {
    const std::string n = plain::Trim(name);
    S().heloName = n.empty() ? "localhost" : n;
    return 1;
}
std::string SMTP_GetHeloName() {
    return S().heloName;
}

int32_t SMTP_SetKeyStoreName(std::string name) {
    const std::string n = plain::Trim(name);
    S().keyStoreName = n.empty() ? kSmtpDefaultKeyStoreName : n;
    return 1;
}
std::string SMTP_GetKeyStoreName() {
    return S().keyStoreName;
}

int32_t SMTP_SetDotStuffing(int32_t flag) {
    S().dotStuffing = flag != 0 ? 1 : 0;
    return 1;
}
int32_t SMTP_GetDotStuffing() {
    return S().dotStuffing;
}

void SMTP_SetLastError(std::string text) {
    S().lastError = plain::Trim(text);
}
std::string SMTP_GetLastError() {
    return S().lastError;
}

// --- password glue (the key store enciphers; nothing here holds the password beyond the call)

// Stores the untrimmed password; portable 1 writes a portable key file, 0 a machine-bound one.
int32_t SMTP_SavePassword(std::string password, int32_t portable) {
    const std::string name = KeyName();
    if (plain::Trim(password).empty()) {
        return Fail("SMTP password is empty");
    }
    if (!MCP_KeyStore_Save(name, password, portable != 0 ? 1 : 0)) {
        return Fail("MCP_KeyStore_Save failed");
    }
    g_Smtp.lastError.clear();
    return 1;
}

int32_t SMTP_SavePasswordAuto(std::string password) {
    return SMTP_SavePassword(std::move(password), MCP_KeyStore_GetMachineBinding() != 0 ? 0 : 1);
}

// Empties the output; fills it from the key store under the store's own binding setting.
int32_t SMTP_LoadPassword(std::string& password) {
    password.clear();
    const std::string name = KeyName();
    if (!MCP_KeyStore_Load(name, password)) {
        password.clear();
        return Fail("MCP_KeyStore_Load failed");
    }
    g_Smtp.lastError.clear();
    return 1;
}

int32_t SMTP_DeletePassword() {
    if (!MCP_KeyStore_Delete(KeyName())) {
        return Fail("MCP_KeyStore_Delete failed");
    }
    g_Smtp.lastError.clear();
    return 1;
}

int32_t SMTP_HasPassword() {
    std::string password;
    return SMTP_LoadPassword(password) != 0 && !password.empty() ? 1 : 0;
}

std::string SMTP_PasswordToConfigValue(std::string password) {
    return MCP_KeyStore_PlainToConfigValue(KeyName(), password);
}

int32_t SMTP_ConfigValueToPassword(std::string value, std::string& password) {
    password.clear();
    if (!MCP_KeyStore_ConfigValueToPlain(KeyName(), value, password)) {
        password.clear();
        return Fail("MCP_KeyStore_ConfigValueToPlain failed");
    }
    g_Smtp.lastError.clear();
    return 1;
}
