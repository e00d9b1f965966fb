// Key files of the OpenRouter module. The secret name under which the key store protects the key is the one the
// configuration uses for the same key, so a value can move between the two.
#include "ai/providers/openrouter_keyfile.h"

#include <windows.h>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openrouter_state.h"
#include "config/key_store.h"

namespace {

constexpr char kSecretName[] = "OpenRouterAPIKey";
constexpr char kCryptMarker[] = "[CRYPT]";
constexpr char kProtectedPrefix[] = "crypted-";
constexpr char kSave[] = "AIO_SaveKeyToFile";
constexpr char kLoad[] = "AIO_LoadKeyFromFile";
constexpr char kFallback[] = "AIO_LoadKeyWithFallback";
// A key line is short; reading stops here so that a wrong file (an image, a log) is never read whole.
constexpr DWORD kMaxLineBytes = 65536;

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(plain::WideReplacing(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FirstLine(const std::string& bytes) {
    const size_t end = bytes.find_first_of("\r\n");
    return end == std::string::npos ? bytes : bytes.substr(0, end);
}

}  // namespace

int32_t AIO_SaveKeyToFile(const std::string& key, const std::string& path, int32_t mode) {
    const std::string plain = plain::Trim(key);
    if (plain.size() < kAioMinKeyChars) {
        INT_AIO_Log(kSave, "Key too short (min 5 chars)", kAioErrInput);
        return 0;
    }
    if (plain::Trim(path).empty()) {
        INT_AIO_Log(kSave, "File path is empty", kAioErrInput);
        return 0;
    }
    // The key store hands the plain text back when it cannot encipher, which must not reach the file; and it
    // deciphers only values that look like a key of this service, so a key it would not give back is refused here
    // rather than written into a file that can never be loaded.
    const std::string protectedKey = MCP_KeyStore_PlainToConfigValue(kSecretName, plain);
    std::string check;
    if (protectedKey.rfind(kProtectedPrefix, 0) != 0 ||
        !MCP_KeyStore_ConfigValueToPlain(kSecretName, protectedKey, check) || check != plain) {
        INT_AIO_Log(kSave, "Failed to protect the key; nothing was written.", kAioErrFile);
        return 0;
    }
    const std::string line = (mode == 1 ? std::string(kCryptMarker) : std::string()) + protectedKey + "\r\n";
    HANDLE file = CreateFileW(plain::WideReplacing(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        INT_AIO_Log(kSave, "Failed to write file: " + std::to_string(err), kAioErrFile);
        return 0;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    const DWORD err = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (!ok || written != line.size()) {
        DeleteFileW(plain::WideReplacing(path).c_str());  // a cut line would load as a wrong key
        INT_AIO_Log(kSave, "Failed to write file: " + std::to_string(err), kAioErrFile);
        return 0;
    }
    INT_AIO_Log(kSave, "", 0);
    return 1;
}

std::string AIO_LoadKeyFromFile(const std::string& path, int32_t /*mode*/) {
    if (plain::Trim(path).empty()) {
        INT_AIO_Log(kLoad, "File path is empty", kAioErrInput);
        return std::string();
    }
    if (!FileExists(path)) {
        INT_AIO_Log(kLoad, "File not found: " + path, kAioErrInput);
        return std::string();
    }
    HANDLE file = CreateFileW(plain::WideReplacing(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        INT_AIO_Log(kLoad, "Failed to read file: " + std::to_string(err), kAioErrFile);
        return std::string();
    }
    std::string bytes(kMaxLineBytes, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), kMaxLineBytes, &read, nullptr);
    const DWORD err = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (!ok) {
        INT_AIO_Log(kLoad, "Failed to read file: " + std::to_string(err), kAioErrFile);
        return std::string();
    }
    bytes.resize(read);
    std::string line = plain::Trim(FirstLine(bytes));
    if (line.rfind(kCryptMarker, 0) == 0) {
        line.erase(0, sizeof(kCryptMarker) - 1);
    }
    std::string plain;
    MCP_KeyStore_ConfigValueToPlain(kSecretName, line, plain);
    plain = plain::Trim(plain);
    if (plain.size() < kAioMinKeyChars) {
        INT_AIO_Log(kLoad, "Key too short after loading", kAioErrInput);
        return std::string();
    }
    INT_AIO_Log(kLoad, "", 0);
    return plain;
}

std::string AIO_LoadKeyWithFallback(const std::string& cryptPath, const std::string& textPath) {
    const struct {
        const std::string& path;
        int32_t mode;
    } tries[] = {{cryptPath, 1}, {textPath, 2}};
    for (const auto& t : tries) {
        if (FileExists(t.path)) {
            const std::string key = AIO_LoadKeyFromFile(t.path, t.mode);
            if (!key.empty()) {
                INT_AIO_Log(kFallback, "", 0);
                return key;
            }
        }
    }
    INT_AIO_Log(kFallback, "No key file found (tried crypt and text)", kAioErrInput);
    return std::string();
}
