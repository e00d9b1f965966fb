// Key files: one enciphered secret per ".mcpkey" file in the "Keys" folder beside the program.
//
// No lock of its own: writes go through the atomic file replacement (so a crash never leaves a torn key file),
// and two threads saving the same name leave one of the two contents. Nothing here logs; callers report.
#include "config/key_files.h"

#include <windows.h>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/config_internal.h"
#include "config/hmac_base64.h"
#include "config/key_plausibility.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/secret_protect.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"

namespace {

constexpr char kHeaderPortable[] = "MCPK0";
constexpr char kHeaderBound[] = "MCPK1";

// true for machine-bound. 0 asks for machine-bound, 1 for portable, anything else follows the binding mode.
bool INT_WantsBound(int32_t wish) {
    if (wish == 0)
        return true;
    if (wish == 1)
        return false;
    return MCP_KeyStore_GetMachineBinding() == 1;
}

std::string INT_SanitizeKeyName(const std::string& name) {
    std::string s = plain::Trim(name);
    for (char& c : s) {
        if (c == ':' || c == '\\' || c == '/' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|')
            c = '_';
    }
    return s;
}

bool INT_IsFolder(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The file's lines joined without their breaks, so a final line break or a Base64 text broken over lines reads
// like one line.
bool INT_ReadJoinedLines(const std::wstring& path, std::string& text) {
    text.clear();
    std::string bytes;
    if (!UTL_FileExistsW(path) || !UTL_ReadFileBytesW(path, bytes))
        return false;
    for (char c : bytes) {
        if (c != '\r' && c != '\n')
            text.push_back(c);
    }
    return true;
}

}  // namespace

bool INT_KeyStore_KeyFilePath(const std::string& name, std::wstring& path) {
    path.clear();
    if (plain::Trim(name).empty())
        return false;
    std::wstring folder = UTL_GetProgramFolder();
    if (folder.empty() || folder.back() != L'\\')
        folder.push_back(L'\\');
    folder += L"Keys";
    if (!INT_IsFolder(folder)) {
        CreateDirectoryW(folder.c_str(), nullptr);
        if (!INT_IsFolder(folder))
            return false;
    }
    path = folder + L"\\" + HTP_Utf8ToWide(INT_SanitizeKeyName(name)) + L".mcpkey";
    return true;
}

bool MCP_KeyStore_Save(const std::string& name, const std::string& plain, int32_t bindingWish) {
    const bool bound = INT_WantsBound(bindingWish);
    if (plain::Trim(name).empty() || plain.empty())
        return false;
    std::string cipher;
    const char* header = bound ? kDpapiKeyFileHeader : kHeaderPortable;
    if (!bound || !MCP_Secret_DpapiProtect(plain, name, cipher)) {
        header = bound ? kHeaderBound : kHeaderPortable;  // the older cipher stands in only when the system refuses
        if (!INT_KeyStore_EncryptWithStrategy(plain, name, bound ? kKeyBindStrict : kKeyBindMobile, cipher))
            return false;
    }
    const std::string base64 = UTL_Base64Encode(cipher);
    if (base64.empty())
        return false;
    std::wstring path;
    if (!INT_KeyStore_KeyFilePath(name, path))
        return false;
    const std::string content = std::string(header) + ":" + base64;
    return UTL_AtomicWriteFileW(path, content) != 0;
}

// A deciphered text must pass the key store's text test and the credential shape checks under its name: a file
// copied from another computer, or written before the computer was renamed, deciphers to bytes that must never
// be handed out as the secret.
bool MCP_KeyStore_Load(const std::string& name, std::string& plain, int32_t bindingWish) {
    plain.clear();
    const bool wantBound = INT_WantsBound(bindingWish);
    std::wstring path;
    if (plain::Trim(name).empty() || !INT_KeyStore_KeyFilePath(name, path))
        return false;
    std::string content;
    if (!INT_ReadJoinedLines(path, content) || content.empty())
        return false;
    std::string payload = content;
    bool system = false;
    const size_t colon = content.find(':');
    if (colon != std::string::npos && colon > 0) {
        const std::string header = content.substr(0, colon);
        system = header == kDpapiKeyFileHeader;
        const bool known = system || header == kHeaderBound || header == kHeaderPortable;
        if (known) {
            if ((header != kHeaderPortable) != wantBound)
                return false;
            payload = content.substr(colon + 1);
        }
    }
    const std::string cipher = UTL_Base64Decode(payload);
    if (cipher.empty())
        return false;
    std::string text;
    if (system) {
        if (!MCP_Secret_DpapiUnprotect(cipher, name, text))
            return false;
    } else if (!INT_KeyStore_DecryptWithBinding(cipher, name, wantBound ? kKeyBindStrict : kKeyBindMobile, text)) {
        return false;
    }
    if (!INT_KeyStore_IsPlausibleText(text) || !MCPV_IsPlausibleKeyForPath(plain::Trim(text), name, name))
        return false;
    plain = text;
    return true;
}

bool MCP_KeyStore_Delete(const std::string& name) {
    std::wstring path;
    if (plain::Trim(name).empty() || !INT_KeyStore_KeyFilePath(name, path))
        return false;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    return DeleteFileW(path.c_str()) != 0;
}

bool MCP_KeyStore_Exists(const std::string& name) {
    std::wstring path;
    if (plain::Trim(name).empty() || !INT_KeyStore_KeyFilePath(name, path))
        return false;
    return UTL_FileExistsW(path) != 0;
}
