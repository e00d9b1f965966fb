// DPAPI protection of secrets. No state; callable from any thread. Failures are logged with the secret's name
// and the system error, never with any part of the secret.
#include "config/secret_protect.h"

#include <windows.h>

#include <wincrypt.h>

#include "config/hmac_base64.h"
#include "core/log.h"
#include "core/plain_text.h"

namespace {

constexpr size_t kMarkerChars = sizeof(kDpapiValueMarker) - 1;

// The entropy ties a blob to the secret it was made for: a value copied under another name does not open.
std::string INT_Entropy(const std::string& name) {
    return "VH-SECRET|" + plain::Upper(plain::Trim(name));
}

DATA_BLOB INT_Blob(const std::string& bytes) {
    DATA_BLOB blob{};
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

std::string INT_TakeBlob(DATA_BLOB& out) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

}  // namespace

bool MCP_Secret_IsDpapiValue(const std::string& value) {
    const std::string v = plain::Trim(value);
    return v.size() > kMarkerChars && plain::Lower(v.substr(0, kMarkerChars)) == kDpapiValueMarker;
}

bool MCP_Secret_DpapiProtect(const std::string& plain, const std::string& name, std::string& blob) {
    blob.clear();
    if (plain.empty())
        return false;
    const std::string entropyText = INT_Entropy(name);
    DATA_BLOB in = INT_Blob(plain);
    DATA_BLOB entropy = INT_Blob(entropyText);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE, &out)) {
        MCP_Log(kLogError, "MCP_Secret_DpapiProtect: CryptProtectData failed for '" + plain::Trim(name) + "', error " +
                               std::to_string(GetLastError()));
        return false;
    }
    blob = INT_TakeBlob(out);
    return !blob.empty();
}

bool MCP_Secret_DpapiUnprotect(const std::string& blob, const std::string& name, std::string& plain) {
    plain.clear();
    if (blob.empty())
        return false;
    const std::string entropyText = INT_Entropy(name);
    DATA_BLOB in = INT_Blob(blob);
    DATA_BLOB entropy = INT_Blob(entropyText);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        MCP_Log(kLogWarn, "MCP_Secret_DpapiUnprotect: the value of '" + plain::Trim(name) +
                              "' does not open on this computer, error " + std::to_string(GetLastError()));
        return false;
    }
    plain = INT_TakeBlob(out);
    return true;
}

std::string MCP_Secret_DpapiToConfigValue(const std::string& name, const std::string& plain) {
    const std::string p = plain::Trim(plain);
    std::string blob;
    if (p.empty() || !MCP_Secret_DpapiProtect(p, name, blob))
        return std::string();
    const std::string base64 = UTL_Base64Encode(blob);
    return base64.empty() ? std::string() : std::string(kDpapiValueMarker) + base64;
}

bool MCP_Secret_DpapiFromConfigValue(const std::string& name, const std::string& value, std::string& plain) {
    plain.clear();
    if (!MCP_Secret_IsDpapiValue(value))
        return false;
    std::string payload;
    for (char c : plain::Trim(value).substr(kMarkerChars)) {
        if (c == '\r' || c == '\n' || c == '\t')
            continue;
        payload.push_back(c == ' ' ? '+' : c);
    }
    const std::string blob = UTL_Base64Decode(payload);
    return !blob.empty() && MCP_Secret_DpapiUnprotect(blob, name, plain);
}
