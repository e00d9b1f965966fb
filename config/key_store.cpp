// The key store: key derivation, "crypted-" configuration values and the binding mode.
//
// The binding mode is one atomic value (-1 while never set); everything else is derived afresh on every call
// from the machine identity and the portable-text setting, so the routines may run on any thread. Trace lines
// (names containing OPENAI or OPENROUTER only) carry names, stages and flags, never key material or plain text.
#include "config/key_store.h"

#include <windows.h>

#include <atomic>

#include "config/config_internal.h"
#include "config/hmac_base64.h"
#include "config/key_plausibility.h"
#include "config/key_store_internal.h"
#include "config/legacy_values.h"
#include "config/secret_protect.h"
#include "config/machine_identity.h"
#include "core/plain_text.h"
#include "core/base_hash.h"
#include "core/log.h"

namespace {

constexpr char kPortableDefault[] = "VH-PORTABLE-1";               // 13 characters
constexpr char kFingerprintFallback[] = "VH-NO-MACHINE-IDENTITY";  // 22 characters
constexpr char kLabelGuid[] = "MGU=";
constexpr char kLabelProduct[] = "PID=";
constexpr char kLabelVolume[] = "VOL=";
constexpr char kLabelComputer[] = "CN=";
constexpr char kSeparator[] = "|";
constexpr size_t kPrefixChars = 8;
constexpr size_t kPortableSettingMaxChars = 1024;

std::atomic<int32_t> g_bindingMode{-1};  // -1 never set, else 0 or 1

bool INT_Traced(const std::string& name) {
    return MCPV_IsOpenAIFamilyService(name) != 0;
}

const char* INT_KindWord(int32_t kind) {
    return kind == kKeyBindMobile ? "mobile" : "strict";
}

struct Stage {
    const char* name;
    int32_t kind;
    int32_t strategy;
    int32_t rounds;
};

// The first stage is the variant that MCP_KeyStore_PlainToConfigValue writes; the others read values written
// with the full fingerprint, with 16 rounds, or with the portable text.
constexpr Stage kStages[] = {
    {"strict_default", kKeyBindStrict, 0, 32},
    {"strict_alt_strategy", kKeyBindStrict, 1, 32},
    {"strict_alt_rounds", kKeyBindStrict, 0, 16},
    {"strict_alt_strategy_rounds", kKeyBindStrict, 1, 16},
    {"mobile_default", kKeyBindMobile, 0, 32},
    {"mobile_explicit_strategy", kKeyBindMobile, 0, 32},
    {"mobile_alt_strategy", kKeyBindMobile, 1, 32},
    {"mobile_alt_rounds", kKeyBindMobile, 0, 16},
    {"mobile_alt_strategy_rounds", kKeyBindMobile, 1, 16},
};

}  // namespace

std::string INT_KeyStore_PortableText() {
    char buffer[kPortableSettingMaxChars + 1] = {};
    const DWORD n = GetEnvironmentVariableA(kPortableKeyEnvVar, buffer, sizeof buffer);
    if (n == 0 || n > kPortableSettingMaxChars)
        return kPortableDefault;
    return std::string(buffer, n);
}

void MCP_KeyStore_SetMachineBinding(int32_t enabled) {
    g_bindingMode = enabled != 0 ? 1 : 0;
}

int32_t MCP_KeyStore_GetMachineBinding() {
    int32_t expected = -1;
    g_bindingMode.compare_exchange_strong(expected, 1);
    return g_bindingMode.load();
}

bool MCP_KeyStore_IsCryptedValue(const std::string& text) {
    return MCPV_IsCryptedValue(text) != 0;
}

std::string INT_KeyStore_BuildMachineFingerprint(int32_t strategy) {
    const MachineIdentity id = MCP_ReadMachineIdentity(strategy != 0);
    std::string fp;
    auto part = [&](const char* label, const std::string& value) {
        if (!value.empty())
            fp += std::string(label) + value + kSeparator;
    };
    if (strategy != 0) {
        part(kLabelGuid, id.machineGuid);
        part(kLabelProduct, id.productId);
        part(kLabelVolume, id.volumeSerial);
    }
    part(kLabelComputer, id.computerName);
    return fp.empty() ? std::string(kFingerprintFallback) : fp;
}

bool INT_KeyStore_DeriveKey(const std::string& name, int32_t bindingKind, int32_t strategy, std::string& key) {
    const std::string base =
        bindingKind == kKeyBindMobile ? INT_KeyStore_PortableText() : INT_KeyStore_BuildMachineFingerprint(strategy);
    std::string mixed = plain::Upper(plain::Trim(base));
    if (mixed.empty() || mixed.back() != kSeparator[0])
        mixed += kSeparator;
    mixed += plain::Upper(plain::Trim(name));
    const uint32_t words[4] = {BAS_HashElf(mixed), BAS_HashFnv1(mixed), BAS_HashElf(base), BAS_HashFnv1(name)};
    key.clear();
    for (uint32_t w : words) {
        for (int shift = 0; shift < 32; shift += 8)
            key.push_back(static_cast<char>((w >> shift) & 0xFF));
    }
    if (INT_Traced(name)) {
        MCP_Log(kLogInfo, "CMPTRACE[KEYSTORE_DERIVE|" + plain::Trim(name) + "]: bind=" + INT_KindWord(bindingKind) +
                              ", strategy=" + std::to_string(strategy));
    }
    return true;
}

bool INT_KeyStore_IsPlausibleText(const std::string& text) {
    if (text.empty())
        return false;
    size_t good = 0;
    for (unsigned char c : text) {
        if (c == 0)
            return false;
        if (c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126))
            ++good;
    }
    return good * 100 >= text.size() * 85;
}

bool INT_KeyStore_EncryptWithStrategy(const std::string& plain,
                                      const std::string& name,
                                      int32_t bindingKind,
                                      std::string& cipher) {
    std::string key;
    INT_KeyStore_DeriveKey(name, bindingKind, 0, key);
    cipher = plain;
    return MCPV_LegacyEncrypt(cipher, key, kLegacyDefaultRounds) != 0;
}

bool INT_KeyStore_DecryptWithRounds(const std::string& cipher,
                                    const std::string& name,
                                    int32_t bindingKind,
                                    int32_t strategy,
                                    int32_t rounds,
                                    std::string& plain) {
    std::string key;
    INT_KeyStore_DeriveKey(name, bindingKind, strategy, key);
    plain = cipher;
    return MCPV_LegacyDecrypt(plain, key, rounds) != 0;
}

bool INT_KeyStore_DecryptWithStrategy(const std::string& cipher,
                                      const std::string& name,
                                      int32_t bindingKind,
                                      int32_t strategy,
                                      std::string& plain) {
    return INT_KeyStore_DecryptWithRounds(cipher, name, bindingKind, strategy, kLegacyDefaultRounds, plain);
}

bool INT_KeyStore_DecryptWithBinding(const std::string& cipher,
                                     const std::string& name,
                                     int32_t bindingKind,
                                     std::string& plain) {
    return INT_KeyStore_DecryptWithRounds(cipher, name, bindingKind, 0, kLegacyDefaultRounds, plain);
}

// Machine-bound values are protected by the system (DPAPI); only when the system refuses does the older cipher
// stand in, so that a save still never writes the plain text.
std::string MCP_KeyStore_PlainToConfigValue(const std::string& name, const std::string& plain) {
    const std::string p = plain::Trim(plain);
    if (p.empty())
        return std::string();
    const std::string protectedValue = MCP_Secret_DpapiToConfigValue(name, p);
    if (!protectedValue.empty())
        return protectedValue;
    MCP_Log(kLogError, "MCP_KeyStore_PlainToConfigValue: system protection unavailable for '" + plain::Trim(name) +
                           "', the older machine-bound cipher is used");
    std::string cipher;
    if (!INT_KeyStore_EncryptWithStrategy(p, name, kKeyBindStrict, cipher))
        return std::string();  // never hand the plain text back as the value to store
    return "crypted-" + UTL_Base64Encode(cipher);
}

// A stage counts only when its text passes both the key store's text test and the credential shape checks
// under the secret's name: deciphering has no integrity check, and a wrong key yields bytes that must never be
// taken for the secret.
bool MCP_KeyStore_ConfigValueToPlain(const std::string& name, const std::string& value, std::string& plain) {
    plain.clear();
    const std::string v = plain::Trim(value);
    if (v.empty())
        return true;
    if (!MCP_KeyStore_IsCryptedValue(v)) {
        plain = v;
        return true;
    }
    if (MCP_Secret_IsDpapiValue(v)) {
        std::string candidate;
        if (MCP_Secret_DpapiFromConfigValue(name, v, candidate) && INT_KeyStore_IsPlausibleText(candidate)) {
            plain = candidate;
            return true;
        }
        return false;
    }
    std::string payload;
    for (char c : v.substr(kPrefixChars)) {
        if (c == '\r' || c == '\n' || c == '\t')
            continue;
        payload.push_back(c == ' ' ? '+' : c);
    }
    if (payload.empty())
        return false;
    const std::string cipher = UTL_Base64Decode(payload);
    if (cipher.empty())
        return false;
    const bool traced = INT_Traced(name);
    const std::string n = plain::Trim(name);
    if (traced) {
        MCP_Log(kLogInfo, "CMPTRACE[KEYSTORE_CFG|" + n + "]: raw_sig={" + MCPV_ValueSignature(v) + "}, mime_sig={" +
                              MCPV_ValueSignature(payload) + "}, enc_sig={" + MCPV_ValueSignature(cipher) +
                              "}, strategy=0, rounds=32");
    }
    for (const Stage& stage : kStages) {
        std::string candidate;
        const bool rc =
            INT_KeyStore_DecryptWithRounds(cipher, name, stage.kind, stage.strategy, stage.rounds, candidate);
        const bool likely = rc && INT_KeyStore_IsPlausibleText(candidate) &&
                            MCPV_IsPlausibleKeyForPath(plain::Trim(candidate), name, name) != 0;
        if (traced) {
            MCP_Log(kLogInfo,
                    "CMPTRACE[KEYSTORE_TRY|" + n + "]: stage=" + stage.name + ", bind=" + INT_KindWord(stage.kind) +
                        ", strategy=" + std::to_string(stage.strategy) + ", rounds=" + std::to_string(stage.rounds) +
                        ", rc=" + (rc ? "1" : "0") + ", likely=" + (likely ? "1" : "0"));
        }
        if (likely) {
            plain = candidate;
            return true;
        }
    }
    return false;
}

std::string MCP_KeyStore_ResolveConfigValue(const std::string& name, const std::string& value, int32_t rewrap) {
    const std::string v = plain::Trim(value);
    if (v.empty())
        return std::string();
    std::string plain;
    if (!MCP_KeyStore_ConfigValueToPlain(name, v, plain))
        return v;
    if (rewrap == 0)
        return plain;
    const std::string wrapped = MCP_KeyStore_PlainToConfigValue(name, plain);
    return wrapped.empty() ? v : wrapped;
}
