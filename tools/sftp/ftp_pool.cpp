// The FTPTools connection pool (32 entries keyed by MCP session and the full connection settings) and the routine
// that turns a request into a connected SftpClient.
//
// g_poolLock guards every field of every entry and the use counter. It is never held during network work:
// connects happen before an entry is stored, and clients taken out of entries are disconnected after the lock is
// released. The server's session table is consulted before the pool lock is taken, never while it is held.
// Connections of expired sessions stay idle until their entry is reused; acquire requires a live session.
#include "tools/sftp/ftp_pool.h"

#include <windows.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "core/plain_text.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tools_list.h"
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_profiles.h"
#include "tools/sftp/sftp_calls.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_transport.h"

using plain::Lower;
using plain::Trim;

namespace {

// Widths of the texts kept in an entry and of the authentication record's fields.
constexpr size_t kSessionIdChars = 128;
constexpr size_t kProfileChars = 32;
constexpr size_t kHostChars = 256;
constexpr size_t kUserChars = 128;
constexpr size_t kFingerprintChars = 128;
constexpr size_t kRemoteRootChars = 512;
constexpr size_t kDigestChars = 64;
constexpr size_t kPasswordChars = 256;
constexpr size_t kKeyPathChars = 260;
constexpr size_t kPassphraseChars = 256;
constexpr int32_t kDefaultPort = 22;
constexpr int32_t kDefaultConnectTimeoutMs = 10000;
constexpr int32_t kMethodPassword = 1;
constexpr int32_t kMethodPublicKey = 2;
constexpr size_t kHashPieceBytes = 1 << 20;  // one read of a file being hashed

struct PoolKey {
    std::string sessionId, profile, host, user, fingerprint, remoteRoot, digest;
    int32_t port = 0;
    int32_t method = 0;
};

struct FtpPoolEntry {
    int32_t valid = 0;
    int32_t inUse = 0;
    int32_t closeOnRelease = 0;
    PoolKey key;
    int64_t lastUsed = 0;  // value of g_useCounter at the last hand-out or return
    SftpClient client;
};

std::once_flag g_poolOnce;
std::mutex* g_poolLock = nullptr;
std::vector<FtpPoolEntry>* g_pool = nullptr;  // kFtpPoolEntries entries once initialised
int64_t g_useCounter = 0;                     // orders uses in time; 64 bits never wrap in a process's life

std::string Cut(const std::string& text, size_t width) {
    return text.size() > width ? text.substr(0, width) : text;
}

PoolKey MakeKey(const std::string& sessionId,
                const std::string& profile,
                const std::string& host,
                int32_t port,
                const std::string& user,
                int32_t method,
                const std::string& fingerprint,
                const std::string& remoteRoot,
                const std::string& digest) {
    PoolKey k;
    k.sessionId = Cut(sessionId, kSessionIdChars);
    k.profile = Cut(profile, kProfileChars);
    k.host = Cut(host, kHostChars);
    k.port = port;
    k.user = Cut(user, kUserChars);
    k.method = method;
    k.fingerprint = Cut(fingerprint, kFingerprintChars);
    k.remoteRoot = Cut(remoteRoot, kRemoteRootChars);
    k.digest = Cut(digest, kDigestChars);
    return k;
}

bool KeysMatch(const PoolKey& a, const PoolKey& b) {
    return Trim(a.sessionId) == Trim(b.sessionId) && Trim(a.profile) == Trim(b.profile) &&
           Trim(a.host) == Trim(b.host) && Trim(a.user) == Trim(b.user) && Trim(a.fingerprint) == Trim(b.fingerprint) &&
           Trim(a.remoteRoot) == Trim(b.remoteRoot) && Trim(a.digest) == Trim(b.digest) && a.port == b.port &&
           a.method == b.method;
}

// No packet is sent: a connection the server closed silently still looks alive until an operation fails on it.
// The SSH layer does not expose its socket; a TCP-connected session owns a valid one.
bool ClientAlive(const SftpClient& client) {
    if (client.connected == 0 || client.session == 0 || client.session > static_cast<uint32_t>(kSshMaxSessions)) {
        return false;
    }
    SshSessionInfo info;
    if (SSH_GetSessionInfo(static_cast<int32_t>(client.session), info) == 0) {
        return false;
    }
    return info.tcpConnected != 0 && info.authenticated != 0;
}

void ClearEntry(FtpPoolEntry& entry) {
    entry = FtpPoolEntry{};
}

void DisconnectAll(std::vector<SftpClient>& clients) {
    for (SftpClient& c : clients) {
        if (c.session != 0) {
            SFTP_ClientDisconnect(c);
        }
    }
}

// The texts of the FAILED responses of the settings checks.
const char* const kNoFingerprint =
    "A trusted expected_host_fingerprint is required. Configure SHA256:<43 unpadded base64 characters> for this "
    "FTP/SFTP profile.";
const char* const kBadFingerprint = "expected_host_fingerprint must use SHA256:<43 unpadded base64 characters>.";

const std::string kArgHost =
    INT_FTP_ArgPaths({"host", "server"}, "arguments.host|arguments.server|params.host|params.server|host|server");
const std::string kArgUser =
    INT_FTP_ArgPaths({"username", "user"}, "arguments.username|arguments.user|params.username|username|user");
const std::string kArgPort = INT_FTP_ArgPaths({"port"}, "arguments.port|params.port|port");
const std::string kArgAuth =
    INT_FTP_ArgPaths({"auth_mode", "auth"}, "arguments.auth_mode|params.auth_mode|auth_mode|auth");
const std::string kArgPassword = INT_FTP_ArgPaths({"password"}, "arguments.password|params.password|password");
const std::string kArgKeyPath =
    INT_FTP_ArgPaths({"private_key_path", "privatekey_path", "key_path"},
                     "arguments.private_key_path|params.private_key_path|private_key_path|key_path");
const std::string kArgPassphrase = INT_FTP_ArgPaths(
    {"private_key_passphrase", "passphrase"},
    "arguments.private_key_passphrase|params.private_key_passphrase|private_key_passphrase|passphrase");
const std::string kArgFingerprint =
    INT_FTP_ArgPaths({"expected_host_fingerprint", "host_fingerprint", "fingerprint"},
                     "arguments.expected_host_fingerprint|expected_host_fingerprint|host_fingerprint|fingerprint");
const std::string kArgRemoteRoot =
    INT_FTP_ArgPaths({"remote_root"}, "arguments.remote_root|params.remote_root|remote_root");

const char* const kInlineParams[] = {"host",
                                     "server",
                                     "username",
                                     "user",
                                     "port",
                                     "auth_mode",
                                     "auth",
                                     "password",
                                     "private_key_path",
                                     "privatekey_path",
                                     "key_path",
                                     "private_key_passphrase",
                                     "passphrase",
                                     "expected_host_fingerprint",
                                     "host_fingerprint",
                                     "fingerprint",
                                     "remote_root"};
const char* const kInlineArguments[] = {"host",
                                        "server",
                                        "username",
                                        "user",
                                        "port",
                                        "auth_mode",
                                        "password",
                                        "private_key_path",
                                        "private_key_passphrase",
                                        "expected_host_fingerprint",
                                        "remote_root"};

// The settings of one request, merged from its arguments and its profile. `storedWithheld` is set when the
// request points away from the profile's own server, so that its stored secrets were not used.
struct FtpConnectionSettings {
    std::string profile, host, user, authMode, password, keyPath, passphrase, fingerprint, remoteRoot, sessionId;
    int32_t port = 0;
    int32_t timeoutMs = 0;
    bool storedWithheld = false;
};

std::string ArgOr(int32_t doc, const std::string& alternatives, const std::string& fallback) {
    const std::string value = INT_FTP_ArgText(doc, alternatives, "");
    return value.empty() ? fallback : value;
}

int32_t RoundedSetting(const std::string& profile, const std::string& field) {
    const double value = std::round(INT_FTP_LeadingNumber(INT_FTP_ProfileSetting(profile, field)));
    return value > 2147483647.0 || value < -2147483648.0 ? 0 : static_cast<int32_t>(value);
}

int32_t ProfilePort(const std::string& profile) {
    const int32_t port = RoundedSetting(profile, "port");
    return port < 1 ? kDefaultPort : port;
}

// A profile's password, passphrase and key path belong to the server the profile names: its host and port, and
// its pinned host key when one is stored. A request that names another server gets none of them, so a stored
// password can never be sent to a host the caller chose.
bool IsProfileServer(const FtpConnectionSettings& s, const std::string& storedFingerprint) {
    const std::string ownHost = INT_FTP_ProfileSetting(s.profile, "host");
    if (ownHost.empty() || Lower(Trim(s.host)) != Lower(ownHost) || s.port != ProfilePort(s.profile)) {
        return false;
    }
    return storedFingerprint.empty() || Trim(s.fingerprint) == Trim(storedFingerprint);
}

FtpConnectionSettings ReadSettings(int32_t doc, const std::string& profile) {
    FtpConnectionSettings s;
    s.profile = profile;
    s.host = ArgOr(doc, kArgHost, INT_FTP_ProfileSetting(profile, "host"));
    s.user = ArgOr(doc, kArgUser, INT_FTP_ProfileSetting(profile, "username"));
    s.port = INT_FTP_ArgInt(doc, kArgPort, 0);
    if (s.port < 1) {
        s.port = ProfilePort(profile);
    }
    const std::string storedFingerprint = INT_FTP_ProfileCredential(profile, "expected_host_fingerprint");
    s.fingerprint = ArgOr(doc, kArgFingerprint, storedFingerprint);
    s.storedWithheld = !IsProfileServer(s, storedFingerprint);
    auto stored = [&](const char* field) {
        return s.storedWithheld ? std::string() : INT_FTP_ProfileCredential(profile, field);
    };
    s.keyPath = ArgOr(doc, kArgKeyPath, stored("private_key_path"));
    s.authMode = Lower(ArgOr(doc, kArgAuth, INT_FTP_ProfileSetting(profile, "auth_mode")));
    if (s.authMode.empty()) {
        s.authMode = s.keyPath.empty() ? "password" : "publickey";
    }
    s.password = ArgOr(doc, kArgPassword, stored("password"));
    s.passphrase = ArgOr(doc, kArgPassphrase, stored("private_key_passphrase"));
    s.remoteRoot = ArgOr(doc, kArgRemoteRoot, INT_FTP_ProfileSetting(profile, "remote_root"));
    s.timeoutMs = RoundedSetting(profile, "connection_timeout_ms");
    if (s.timeoutMs < 1) {
        s.timeoutMs = kDefaultConnectTimeoutMs;
    }
    s.sessionId = Trim(INT_FTP_ArgSessionId(doc));
    return s;
}

int32_t AuthMethod(const std::string& lowerMode) {
    return lowerMode == "publickey" || lowerMode == "key" || lowerMode == "privatekey" ? kMethodPublicKey
                                                                                       : kMethodPassword;
}

std::string WithheldNote(const FtpConnectionSettings& s) {
    return "The stored credentials of " + s.profile +
           " are used only for its own host, port and host key; for another server";
}

// The first failed check as a FAILED response, or 0 when the settings are complete and trusted.
int32_t CheckSettings(const FtpConnectionSettings& s, int32_t method, const std::string& tool) {
    if (s.host.empty()) {
        return INT_FTP_Fail(
            tool, "NOT_CONFIGURED",
            "Missing FTP/SFTP host. Configure ftp_tools." + s.profile + ".host or pass host in the request.");
    }
    if (s.user.empty()) {
        return INT_FTP_Fail(tool, "NOT_CONFIGURED",
                            "Missing FTP/SFTP username. Configure ftp_tools." + s.profile +
                                ".username or pass username in the request.");
    }
    if (Trim(s.fingerprint).empty()) {
        return INT_FTP_Fail(tool, "HOST_KEY_REQUIRED", kNoFingerprint);
    }
    if (!SSH_IsValidFingerprint(s.fingerprint)) {
        return INT_FTP_Fail(tool, "INVALID_HOST_FINGERPRINT", kBadFingerprint);
    }
    if (method == kMethodPassword && s.password.empty()) {
        return INT_FTP_Fail(
            tool, "NOT_CONFIGURED",
            s.storedWithheld
                ? "Password authentication requires a password. " + WithheldNote(s) + " pass password in the request."
                : "Password authentication requires a password. Configure " +
                      INT_FTP_ProfileSecretName(s.profile, "Password") + " or pass password in the request.");
    }
    if (method == kMethodPublicKey && s.keyPath.empty()) {
        return INT_FTP_Fail(tool, "NOT_CONFIGURED",
                            s.storedWithheld ? "Public-key authentication requires private_key_path. " +
                                                   WithheldNote(s) + " pass private_key_path in the request."
                                             : std::string("Public-key authentication requires private_key_path."));
    }
    return 0;
}

// Stands for the credentials in the pool key so that the pool never keeps a password or passphrase.
std::string CredentialDigest(const SftpAuth& auth) {
    if (auth.mode == kMethodPassword) {
        return INT_FTP_Sha256HexOfText(auth.password);
    }
    return INT_FTP_Sha256HexOfText(INT_FTP_Sha256HexOfFile(auth.privateKeyPath) + "|" + auth.passphrase);
}

}  // namespace

void INT_FTP_PoolInit() {
    std::call_once(g_poolOnce, [] {
        g_poolLock = new std::mutex();
        g_pool = new std::vector<FtpPoolEntry>(kFtpPoolEntries);
    });
}

bool INT_FTP_HasInlineConnectionArgs(int32_t doc) {
    if (ToolArgs(doc).HasAny(kInlineParams)) {
        return true;
    }
    for (const char* name : kInlineArguments) {
        if (INT_JsonPathExists(doc, std::string("arguments.") + name)) {
            return true;
        }
    }
    return false;
}

std::string INT_FTP_ClientErrorText(const SftpClient& client, const std::string& fallback) {
    if (!Trim(client.message).empty()) {
        return Trim(client.message);
    }
    if (!Trim(client.sftpStatusMessage).empty()) {
        return Trim(client.sftpStatusMessage);
    }
    if (client.status != 0) {
        const std::string text = Trim(SFTP_StatusText(client.status));
        if (!text.empty()) {
            return text;
        }
    }
    return fallback;
}

int32_t INT_FTP_PoolAcquire(const std::string& sessionId,
                            const std::string& profile,
                            const std::string& host,
                            int32_t port,
                            const std::string& user,
                            int32_t method,
                            const std::string& fingerprint,
                            const std::string& remoteRoot,
                            const std::string& digest,
                            SftpClient& client) {
    INT_FTP_PoolInit();
    const PoolKey key = MakeKey(sessionId, profile, host, port, user, method, fingerprint, remoteRoot, digest);
    std::vector<SftpClient> dead;
    int32_t taken = 0;
    {
        std::lock_guard<std::mutex> lock(*g_poolLock);
        for (FtpPoolEntry& entry : *g_pool) {
            if (entry.valid == 0 || entry.inUse != 0 || !KeysMatch(entry.key, key)) {
                continue;
            }
            if (ClientAlive(entry.client)) {
                entry.inUse = 1;
                entry.lastUsed = ++g_useCounter;
                client = entry.client;
                taken = 1;
                break;
            }
            dead.push_back(entry.client);
            ClearEntry(entry);
        }
    }
    DisconnectAll(dead);
    return taken;
}

void INT_FTP_PoolStore(const std::string& sessionId,
                       const std::string& profile,
                       const std::string& host,
                       int32_t port,
                       const std::string& user,
                       int32_t method,
                       const std::string& fingerprint,
                       const std::string& remoteRoot,
                       const std::string& digest,
                       const SftpClient& client) {
    INT_FTP_PoolInit();
    std::vector<SftpClient> evicted;
    {
        std::lock_guard<std::mutex> lock(*g_poolLock);
        FtpPoolEntry* chosen = nullptr;
        for (FtpPoolEntry& entry : *g_pool) {
            if (entry.valid == 0) {
                chosen = &entry;
                break;
            }
        }
        if (chosen == nullptr) {
            for (FtpPoolEntry& entry : *g_pool) {
                if (entry.inUse == 0 && (chosen == nullptr || entry.lastUsed < chosen->lastUsed)) {
                    chosen = &entry;
                }
            }
        }
        if (chosen == nullptr) {
            return;  // all in use: the connection works unpooled and is closed at release
        }
        if (chosen->valid != 0) {
            evicted.push_back(chosen->client);
        }
        ClearEntry(*chosen);
        chosen->valid = 1;
        chosen->inUse = 1;
        chosen->key = MakeKey(sessionId, profile, host, port, user, method, fingerprint, remoteRoot, digest);
        chosen->client = client;
        chosen->lastUsed = ++g_useCounter;
    }
    DisconnectAll(evicted);
}

// A healthy client of a pooled entry goes back idle; anything else is disconnected, and the failure details the
// handler still has to report survive the disconnect.
void INT_FTP_ReleaseConnection(SftpClient& client) {
    INT_FTP_PoolInit();
    if (client.session != 0) {
        std::lock_guard<std::mutex> lock(*g_poolLock);
        for (FtpPoolEntry& entry : *g_pool) {
            if (entry.valid == 0 || entry.client.session != client.session) {
                continue;
            }
            if (client.status == 0 && entry.closeOnRelease == 0 && ClientAlive(client)) {
                entry.client = client;
                entry.lastUsed = ++g_useCounter;
                entry.inUse = 0;
                return;
            }
            ClearEntry(entry);
            break;
        }
    }
    if (client.session == 0) {
        return;
    }
    const int32_t status = client.status;
    const std::string message = client.message;
    const uint32_t sftpCode = client.sftpStatusCode;
    const std::string sftpMessage = client.sftpStatusMessage;
    SFTP_ClientDisconnect(client);
    client.status = status;
    client.message = message;
    client.sftpStatusCode = sftpCode;
    client.sftpStatusMessage = sftpMessage;
}

void INT_FTP_PoolCloseSession(const std::string& sessionId) {
    const std::string id = Trim(sessionId);
    if (id.empty()) {
        return;
    }
    INT_FTP_PoolInit();
    std::vector<SftpClient> idle;
    {
        std::lock_guard<std::mutex> lock(*g_poolLock);
        for (FtpPoolEntry& entry : *g_pool) {
            if (entry.valid == 0 || Trim(entry.key.sessionId) != Cut(id, kSessionIdChars)) {
                continue;
            }
            if (entry.inUse != 0) {
                entry.closeOnRelease = 1;
            } else {
                idle.push_back(entry.client);
                ClearEntry(entry);
            }
        }
    }
    DisconnectAll(idle);
}

// Idle entries of expired MCP sessions are never reused, and the pool may hold more connections than the SSH
// layer can keep open at once: without this, a set of idle connections would make every new connect fail for want
// of an SSH session slot or cipher state. Closes the least recently used idle connection while the layer is full.
void INT_FTP_PoolMakeRoom() {
    if (SSH_SessionsInUse() < kFtpMaxLiveConnections) {
        return;
    }
    INT_FTP_PoolInit();
    std::vector<SftpClient> evicted;
    {
        std::lock_guard<std::mutex> lock(*g_poolLock);
        FtpPoolEntry* oldest = nullptr;
        for (FtpPoolEntry& entry : *g_pool) {
            if (entry.valid != 0 && entry.inUse == 0 && (oldest == nullptr || entry.lastUsed < oldest->lastUsed)) {
                oldest = &entry;
            }
        }
        if (oldest == nullptr) {
            return;
        }
        evicted.push_back(oldest->client);
        ClearEntry(*oldest);
    }
    DisconnectAll(evicted);
}

int32_t INT_FTP_PoolValidCount() {
    INT_FTP_PoolInit();
    std::lock_guard<std::mutex> lock(*g_poolLock);
    int32_t n = 0;
    for (const FtpPoolEntry& entry : *g_pool) {
        n += entry.valid;
    }
    return n;
}

int32_t INT_FTP_PoolInUseCount() {
    INT_FTP_PoolInit();
    std::lock_guard<std::mutex> lock(*g_poolLock);
    int32_t n = 0;
    for (const FtpPoolEntry& entry : *g_pool) {
        n += entry.valid != 0 && entry.inUse != 0 ? 1 : 0;
    }
    return n;
}

// Steps: profile, settings, checks, authentication record and digest, then a pooled connection of the same
// session and settings, or a new one (pooled when the request allows it).
int32_t INT_FTP_ResolveConnection(int32_t doc,
                                  const std::string& fullToolName,
                                  SftpClient& client,
                                  std::string& slotName) {
    std::string note, error;
    if (!INT_FTP_ResolveRequestProfile(doc, slotName, note, error)) {
        return INT_FTP_Fail(fullToolName, "INVALID_PROFILE", error);
    }
    const FtpConnectionSettings s = ReadSettings(doc, slotName);
    const int32_t method = AuthMethod(s.authMode);
    const int32_t refused = CheckSettings(s, method, fullToolName);
    if (refused != 0) {
        return refused;
    }
    SftpAuth auth;
    auth.mode = method;
    if (method == kMethodPassword) {
        auth.password = Cut(s.password, kPasswordChars);
    } else {
        auth.privateKeyPath = Cut(s.keyPath, kKeyPathChars);
        auth.passphrase = Cut(s.passphrase, kPassphraseChars);
    }
    auth.expectedHostFingerprint = Cut(s.fingerprint, kFingerprintChars);
    auth.initialRemoteDirectory = Cut(s.remoteRoot, kRemoteRootChars);
    const std::string digest = CredentialDigest(auth);

    const bool pooling = !s.sessionId.empty() && INT_FTP_FindMcpSession(s.sessionId) != 0 &&
                         !INT_FTP_HasInlineConnectionArgs(doc) && digest.size() == kDigestChars;
    if (pooling && INT_FTP_PoolAcquire(s.sessionId, slotName, s.host, s.port, s.user, method, s.fingerprint,
                                       s.remoteRoot, digest, client) != 0) {
        return 0;
    }
    INT_FTP_PoolMakeRoom();
    client = SftpClient{};
    const int32_t status = SFTP_ClientConnectEx(s.host, s.port, s.user, auth, s.timeoutMs, client);
    if (status != 0) {
        if (status == kSftpTimedOut) {
            return INT_FTP_Fail(fullToolName, "CONNECT_TIMEOUT",
                                INT_FTP_ClientErrorText(client, "SFTP connection timed out."));
        }
        return INT_FTP_Fail(fullToolName, "CONNECT_FAILED",
                            INT_FTP_ClientErrorText(client, "Failed to open SFTP session."));
    }
    if (pooling) {
        INT_FTP_PoolStore(s.sessionId, slotName, s.host, s.port, s.user, method, s.fingerprint, s.remoteRoot, digest,
                          client);
    }
    return 0;
}

std::string INT_FTP_HexLower(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

std::string INT_FTP_Sha256HexOfText(const std::string& bytes) {
    const std::string digest = SFTP_Sha256(bytes);
    return digest.size() == 32 ? INT_FTP_HexLower(digest) : std::string();
}

// Read in pieces, so that a file of any size is hashed; hidden, system, missing and unreadable files give an
// empty text.
std::string INT_FTP_Sha256HexOfFile(const std::string& localPath) {
    if (!INT_FTP_LocalFileExists(localPath)) {
        return std::string();
    }
    HANDLE file = CreateFileW(plain::Wide(localPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string buffer(kHashPieceBytes, '\0');
    const std::string digest = SFTP_Sha256Pieces([&](std::string& piece) {
        DWORD got = 0;
        if (!ReadFile(file, &buffer[0], static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return false;
        }
        piece.assign(buffer.data(), got);
        return true;
    });
    CloseHandle(file);
    return digest.size() == 32 ? INT_FTP_HexLower(digest) : std::string();
}
