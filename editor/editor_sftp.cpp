// SFTP profile table: load, apply, labels and the live test.
#include "editor/editor_sftp.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_config.h"
#include "editor/editor_settings.h"
#include "editor/editor_cred_store.h"
#include "json/getters.h"
#include "json/setters.h"
#include "tools/sftp/ftp_profiles.h"
#include "tools/sftp/sftp_client.h"

namespace {

constexpr char kNotTested[] = "Not tested.";
SftpProfileTable g_table;
SftpProfileTable g_snapshot;

SftpProfile& INT_Slot(int32_t n) {
    return g_table.slots[static_cast<size_t>(n >= 1 && n <= kSftpSlots ? n - 1 : 0)];
}

std::string INT_Str(int32_t doc, const std::string& path) {
    return plain::Trim(plain::Utf8(W_JSON_GetStringByPath(doc, plain::Wide(path))));
}

std::string INT_Value(int32_t doc, const std::string& path) {
    return plain::Trim(plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(path))));
}

void INT_SetStr(int32_t doc, const std::string& path, const std::string& value) {
    W_JSON_SetStringByPath(doc, plain::Wide(path), plain::Wide(value));
}

// A secret as its protected value; one that cannot be protected is not written (the stored value stays).
void INT_SetSecret(int32_t doc, const std::string& name, const std::string& value) {
    bool ok = true;
    const std::string stored = UI_ConfigKeyStoreValue(name, value, ok);
    if (!ok) {
        MCP_Log(kLogError, "UI_SFTP_ApplyToDoc: " + name + " could not be protected; the stored value is kept");
        return;
    }
    INT_SetStr(doc, name, stored);
}

int32_t INT_PortNumber(const std::string& text) {
    const int32_t p = UI_LeadingInt(text);
    return p < 1 || p > 65535 ? 22 : p;
}

void INT_FillIfEmpty(std::string& field, const std::string& value) {
    if (plain::Trim(field).empty()) {
        field = value;
    }
}

void INT_MigratePrimary(int32_t doc) {
    SftpProfile& s = INT_Slot(1);
    if (!plain::Trim(s.host).empty()) {
        return;
    }
    s.name = plain::Trim(s.name);
    s.host = INT_Str(doc, "ftp_tools.primary.host");
    s.username = INT_Str(doc, "ftp_tools.primary.username");
    s.remoteRoot = INT_Str(doc, "ftp_tools.primary.remote_root");
    s.port = INT_Value(doc, "ftp_tools.primary.port");
    if (s.port.empty()) {
        s.port = "22";
    }
    s.authMode = UI_SFTP_NormalizeAuthMode(INT_Str(doc, "ftp_tools.primary.auth_mode"));
    INT_FillIfEmpty(s.privateKeyPath, INT_Str(doc, "ftp_tools.primary.private_key_path"));
    INT_FillIfEmpty(s.fingerprint, INT_Str(doc, "ftp_tools.primary.expected_host_fingerprint"));
    INT_FillIfEmpty(s.password, UI_ConfigKeyLoadPlain(doc, "FTPTools_Primary_Password", "FTPTools_Primary_Password"));
    INT_FillIfEmpty(s.passphrase, UI_ConfigKeyLoadPlain(doc, "FTPTools_Primary_PrivateKeyPassphrase",
                                                        "FTPTools_Primary_PrivateKeyPassphrase"));
    if (s.name.empty()) {
        s.name = "Primary";
    }
}

// Builds the connection's authentication; an empty result when the slot is complete enough to try.
std::string INT_BuildAuth(const SftpProfile& s, SftpAuth& auth) {
    if (UI_SFTP_NormalizeAuthMode(s.authMode) == "publickey") {
        auth.mode = 2;
        auth.privateKeyPath = plain::Trim(s.privateKeyPath).substr(0, 259);
        auth.passphrase = plain::Trim(s.passphrase).substr(0, 255);
        if (auth.privateKeyPath.empty()) {
            return "Public-key authentication requires a private key path.";
        }
    } else {
        auth.mode = 1;
        auth.password = plain::Trim(s.password).substr(0, 255);
        if (auth.password.empty()) {
            return "Password authentication requires a password.";
        }
    }
    auth.expectedHostFingerprint = plain::Trim(s.fingerprint).substr(0, 127);
    auth.initialRemoteDirectory = plain::Trim(s.remoteRoot).substr(0, 511);
    return std::string();
}

bool INT_NamesAuth(const std::string& message) {
    const std::string up = plain::UpperAnsi(message);
    return up.find("AUTH") != std::string::npos || up.find("PASSWORD") != std::string::npos ||
           up.find("DENIED") != std::string::npos;
}

}  // namespace

SftpProfileTable& UI_SFTP_Table() {
    return g_table;
}

void UI_SFTP_ResetProfiles() {
    for (SftpProfile& s : g_table.slots) {
        s = SftpProfile{};
        s.port = "22";
        s.authMode = "password";
        s.statusText = kNotTested;
    }
    g_table.defaultProfile = "profile1";
}

void UI_SFTP_SnapshotProfiles() {
    g_snapshot = g_table;
}

void UI_SFTP_RestoreProfiles() {
    g_table = g_snapshot;
}

std::string UI_SFTP_ProfileKey(int32_t slot, const std::string& field) {
    return "ftp_tools." + INT_FTP_ProfileSlotName(slot) + "." + field;
}

std::string UI_SFTP_SecretName(int32_t slot, const std::string& field) {
    return "FTPTools_Profile" + std::to_string(slot) + "_" + field;
}

std::string UI_SFTP_ProfileLabel(int32_t slot) {
    const std::string name = plain::Trim(INT_Slot(slot).name);
    return std::to_string(slot) + " - " + (name.empty() ? "Profile " + std::to_string(slot) : name);
}

int32_t UI_SFTP_SlotOfName(const std::string& text) {
    const std::string t = plain::LowerAnsi(plain::Trim(text));
    if (t.empty() || t == "primary") {
        return 1;
    }
    const double n = UI_NumericValue(plain::Wide(t));
    if (n >= 1 && n <= 5) {
        return UI_LeadingInt(t);
    }
    for (int32_t i = 1; i <= kSftpSlots; ++i) {
        if (t == "profile" + std::to_string(i)) {
            return i;
        }
    }
    return 1;
}

int32_t UI_SFTP_DefaultSlot() {
    return UI_SFTP_SlotOfName(g_table.defaultProfile);
}

std::string UI_SFTP_NormalizeAuthMode(const std::string& text) {
    const std::string t = plain::LowerAnsi(plain::Trim(text));
    return t == "key" || t == "privatekey" || t == "publickey" ? "publickey" : "password";
}

bool UI_SFTP_ProfileComplete(int32_t slot) {
    const SftpProfile& s = INT_Slot(slot);
    if (plain::Trim(s.host).empty() || plain::Trim(s.username).empty()) {
        return false;
    }
    const std::string& needed = UI_SFTP_NormalizeAuthMode(s.authMode) == "publickey" ? s.privateKeyPath : s.password;
    return !plain::Trim(needed).empty();
}

void UI_SFTP_LoadFromConfigDoc(int32_t doc) {
    UI_SFTP_ResetProfiles();
    if (doc <= 0) {
        return;
    }
    const std::string def = INT_Str(doc, "ftp_tools.default_profile");
    g_table.defaultProfile = INT_FTP_ProfileSlotName(UI_SFTP_SlotOfName(def.empty() ? "profile1" : def));
    for (int32_t n = 1; n <= kSftpSlots; ++n) {
        SftpProfile& s = INT_Slot(n);
        s.name = INT_Str(doc, UI_SFTP_ProfileKey(n, "name"));
        s.host = INT_Str(doc, UI_SFTP_ProfileKey(n, "host"));
        s.username = INT_Str(doc, UI_SFTP_ProfileKey(n, "username"));
        s.remoteRoot = INT_Str(doc, UI_SFTP_ProfileKey(n, "remote_root"));
        s.privateKeyPath = INT_Str(doc, UI_SFTP_ProfileKey(n, "private_key_path"));
        s.fingerprint = INT_Str(doc, UI_SFTP_ProfileKey(n, "expected_host_fingerprint"));
        s.port = INT_Value(doc, UI_SFTP_ProfileKey(n, "port"));
        if (s.port.empty()) {
            s.port = "22";
        }
        s.authMode = UI_SFTP_NormalizeAuthMode(INT_Str(doc, UI_SFTP_ProfileKey(n, "auth_mode")));
        const std::string pw = UI_SFTP_SecretName(n, "Password");
        const std::string pp = UI_SFTP_SecretName(n, "PrivateKeyPassphrase");
        s.password = UI_ConfigKeyLoadPlain(doc, pw, pw);
        s.passphrase = UI_ConfigKeyLoadPlain(doc, pp, pp);
        s.testStatus = 2;
        s.statusText = kNotTested;
    }
    INT_MigratePrimary(doc);
}

void UI_SFTP_ApplyToDoc(int32_t doc) {
    if (doc <= 0) {
        return;
    }
    W_JSON_EnsureObjectByPath(doc, L"ftp_tools");
    INT_SetStr(doc, "ftp_tools.default_profile", INT_FTP_ProfileSlotName(UI_SFTP_DefaultSlot()));
    for (int32_t n = 1; n <= kSftpSlots; ++n) {
        const SftpProfile& s = INT_Slot(n);
        W_JSON_EnsureObjectByPath(doc, plain::Wide("ftp_tools." + INT_FTP_ProfileSlotName(n)));
        INT_SetStr(doc, UI_SFTP_ProfileKey(n, "name"), plain::Trim(s.name));
        INT_SetStr(doc, UI_SFTP_ProfileKey(n, "host"), plain::Trim(s.host));
        INT_SetStr(doc, UI_SFTP_ProfileKey(n, "username"), plain::Trim(s.username));
        INT_SetStr(doc, UI_SFTP_ProfileKey(n, "remote_root"), plain::Trim(s.remoteRoot));
        INT_SetStr(doc, UI_SFTP_ProfileKey(n, "private_key_path"), plain::Trim(s.privateKeyPath));
        INT_SetStr(doc, UI_SFTP_ProfileKey(n, "expected_host_fingerprint"), plain::Trim(s.fingerprint));
        INT_SetStr(doc, UI_SFTP_ProfileKey(n, "auth_mode"), UI_SFTP_NormalizeAuthMode(s.authMode));
        W_JSON_ObjectSetNumberByPath(doc, plain::Wide(UI_SFTP_ProfileKey(n, "port")), INT_PortNumber(s.port));
        const std::string pw = UI_SFTP_SecretName(n, "Password");
        const std::string pp = UI_SFTP_SecretName(n, "PrivateKeyPassphrase");
        INT_SetSecret(doc, pw, s.password);
        INT_SetSecret(doc, pp, s.passphrase);
    }
    for (const char* key : {"ftp_tools.primary.host", "ftp_tools.primary.username", "ftp_tools.primary.remote_root",
                            "ftp_tools.primary.private_key_path", "ftp_tools.primary.expected_host_fingerprint",
                            "FTPTools_Primary_Password", "FTPTools_Primary_PrivateKeyPassphrase"}) {
        INT_SetStr(doc, key, "");
    }
    INT_SetStr(doc, "ftp_tools.primary.auth_mode", "password");
}

int32_t UI_SFTP_TestProfile(int32_t slot, std::string& message) {
    message.clear();
    if (slot < 1 || slot > kSftpSlots) {
        message = "Invalid profile slot.";
        return -1;
    }
    const SftpProfile& s = INT_Slot(slot);
    const int32_t port = INT_PortNumber(s.port);
    const std::string host = plain::Trim(s.host);
    const std::string user = plain::Trim(s.username);
    if (host.empty() || user.empty()) {
        message = "Host and username are required.";
        return -1;
    }
    SftpAuth auth;
    message = INT_BuildAuth(s, auth);
    if (!message.empty()) {
        return -1;
    }
    if (UI_IsUndecipheredSecret(auth.password) || UI_IsUndecipheredSecret(auth.passphrase)) {
        message = "The stored secret cannot be deciphered on this computer; enter it again.";
        return -1;
    }
    SftpClient client;
    if (SFTP_ConnectDefaultTimeout(host, port, user, auth, client) != 0) {
        message = plain::Trim(client.message);
        if (message.empty()) {
            message = plain::Trim(SFTP_StatusText(client.status));
        }
        if (message.empty()) {
            message = "SFTP connection failed.";
        }
        return INT_NamesAuth(message) ? -1 : 0;
    }
    const std::string root = plain::Trim(s.remoteRoot);
    if (!root.empty()) {
        std::vector<SftpDirEntry> entries;
        if (SFTP_ListDirectory(client, root, entries) < 0) {
            message = plain::Trim(client.message);
            if (message.empty()) {
                message = "Connected, but remote root check failed.";
            }
            SFTP_Disconnect(client);
            return 0;
        }
    }
    SFTP_Disconnect(client);
    message = "SFTP login succeeded for " + UI_SFTP_ProfileLabel(slot) + ".";
    return 1;
}
