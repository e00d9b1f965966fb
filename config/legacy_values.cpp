// The older "crypted-" scheme and the two-pass cipher shared with the key store.
//
// Only state: the random generator of the outer round count, seeded once from the clock and guarded by
// g_randomLock. Trace lines carry lengths, flags and signatures of stored (cipher) texts; of a plain text they
// carry the length alone, since even a short hash of a key helps whoever guesses it.
#include "config/legacy_values.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

#include "config/config_internal.h"
#include "config/hmac_base64.h"
#include "config/key_plausibility.h"
#include "config/machine_identity.h"
#include "core/plain_text.h"
#include "core/base_hash.h"
#include "core/log.h"

namespace {

constexpr char kMaterialMarker[] = "LK:";              // three characters in front of the machine name
constexpr char kMaterialFallback[] = "VH-LEGACY-KEY";  // 13 characters, used when the name is unknown
constexpr char kMaterialSeparator[] = "|";
constexpr int32_t kOuterRoundsLow = 65;
constexpr int32_t kOuterRoundsHigh = 90;
constexpr size_t kCryptedPrefixChars = 8;
constexpr size_t kMaxPadCount = 7;  // block size 8: the count byte says 0 to 7 zero bytes follow

std::mutex g_randomLock;  // guards g_random and g_seeded
std::mt19937 g_random;
bool g_seeded = false;

int32_t INT_OuterRounds() {
    std::lock_guard<std::mutex> hold(g_randomLock);
    if (!g_seeded) {
        g_random.seed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
        g_seeded = true;
    }
    const double fraction = std::generate_canonical<double, 32>(g_random);
    int32_t r = kOuterRoundsLow + static_cast<int32_t>(26.0 * fraction);
    return r < kOuterRoundsLow ? kOuterRoundsLow : (r > kOuterRoundsHigh ? kOuterRoundsHigh : r);
}

std::string INT_PlainShape(const std::string& text) {
    return "len=" + std::to_string(text.size());
}

void INT_Trace(const std::string& text) {
    MCP_Log(kLogInfo, text);
}

}  // namespace

std::string MCPV_NormalizeKey16(const std::string& key) {
    std::string k = key.substr(0, 16);
    k.resize(16, '\0');
    return k;
}

int32_t MCPV_LegacyEncrypt(std::string& value, const std::string& key, int32_t rounds) {
    const int32_t inner = rounds == 0 ? kLegacyDefaultRounds : rounds;
    const std::string key16 = MCPV_NormalizeKey16(key);
    std::string work = value;
    BAS_PadBlocks(work, 8);
    if (!BAS_XteaEncipher(work.data(), key16.data(), inner, static_cast<int32_t>(work.size())))
        return 0;
    const int32_t outer = INT_OuterRounds();
    if (!BAS_XteaEncipher(work.data(), key16.data(), outer, static_cast<int32_t>(work.size())))
        return 0;
    work.push_back(static_cast<char>(outer));
    value.swap(work);
    return 1;
}

// The padding is the one check a wrong key can fail: every enciphered text starts with a count of 0 to 7 and
// that many zero bytes. Deciphered bytes without it come from another key (another computer, another name, the
// other scheme) and give 0, with the value unchanged, instead of bytes that could pass for a short secret.
int32_t MCPV_LegacyDecrypt(std::string& value, const std::string& key, int32_t rounds) {
    const int32_t inner = rounds == 0 ? kLegacyDefaultRounds : rounds;
    const std::string key16 = MCPV_NormalizeKey16(key);
    std::string work = value;
    const size_t n = work.size();
    const int32_t last = n > 0 ? static_cast<unsigned char>(work[n - 1]) : 0;
    if (n > 8 && last >= kOuterRoundsLow && last <= kOuterRoundsHigh && (n - 1) >= 8 && (n - 1) % 8 == 0) {
        work.pop_back();
        BAS_XteaDecipher(work.data(), key16.data(), last, static_cast<int32_t>(work.size()));
        BAS_XteaDecipher(work.data(), key16.data(), inner, static_cast<int32_t>(work.size()));
    } else if (!BAS_XteaDecipher(work.data(), key16.data(), inner, static_cast<int32_t>(work.size()))) {
        return 0;
    }
    const size_t pad = static_cast<unsigned char>(work[0]);
    if (pad > kMaxPadCount || pad + 1 > work.size())
        return 0;
    for (size_t i = 1; i <= pad; ++i) {
        if (work[i] != '\0')
            return 0;
    }
    value = work.substr(pad + 1);
    return 1;
}

std::string MCPV_MachineKeyMaterial() {
    std::string name = MCP_ReadMachineIdentity(false).computerName;
    name = plain::Trim(name);
    if (name.empty())
        name = kMaterialFallback;
    return std::string(kMaterialMarker) + name + kMaterialSeparator;
}

std::string MCPV_DeriveLegacyKey(const std::string& name) {
    const std::string material = MCPV_MachineKeyMaterial();
    const std::string mixed =
        plain::Upper(plain::Trim(material)) + kMaterialSeparator + plain::Upper(plain::Trim(name));
    const uint32_t words[4] = {BAS_HashElf(mixed), BAS_HashFnv1(mixed), BAS_HashElf(material), BAS_HashFnv1(name)};
    std::string key;
    for (uint32_t w : words) {
        for (int shift = 0; shift < 32; shift += 8)
            key.push_back(static_cast<char>((w >> shift) & 0xFF));
    }
    return key;
}

int32_t MCPV_IsCryptedValue(const std::string& value) {
    const std::string v = plain::Trim(value);
    return v.size() >= kCryptedPrefixChars && plain::Upper(v.substr(0, kCryptedPrefixChars)) == "CRYPTED-" ? 1 : 0;
}

std::string MCPV_EncryptLegacyValue(const std::string& name, const std::string& value) {
    std::string work = plain::Trim(value);
    if (work.empty())
        return std::string();
    if (!MCPV_LegacyEncrypt(work, MCPV_DeriveLegacyKey(name), kLegacyDefaultRounds))
        return std::string();
    return "crypted-" + UTL_Base64Encode(work);
}

std::string MCPV_DecryptLegacyValue(const std::string& name, const std::string& value, int32_t& ok) {
    ok = 1;
    const bool trace = MCPV_IsOpenAIFamilyService(name) != 0;
    const std::string n = plain::Trim(name);
    const std::string v = plain::Trim(value);
    if (trace) {
        // a plain value is the secret itself: its length only
        const bool crypted = MCPV_IsCryptedValue(v) != 0;
        INT_Trace("CMPTRACE[LEGACY_CFG|" + n + "]: raw_sig={" + (crypted ? MCPV_ValueSignature(v) : INT_PlainShape(v)) +
                  "}, encrypted=" + (crypted ? "1" : "0"));
    }
    if (v.empty())
        return std::string();
    if (!MCPV_IsCryptedValue(v)) {
        if (trace)
            INT_Trace("CMPTRACE[LEGACY_RESULT|" + n + "]: ok=1, mode=plain, plain_" + INT_PlainShape(v));
        return v;
    }
    std::string payload = v.substr(kCryptedPrefixChars);
    if (payload.empty()) {
        ok = 0;
        return std::string();
    }
    std::string cleaned;
    for (char c : payload) {
        if (c == '\r' || c == '\n' || c == '\t')
            continue;
        cleaned.push_back(c == ' ' ? '+' : c);
    }
    const std::string cipher = UTL_Base64Decode(cleaned);
    if (cipher.empty()) {
        ok = 0;
        return std::string();
    }
    if (trace) {
        INT_Trace("CMPTRACE[LEGACY_CFG|" + n + "]: b64_sig={" + MCPV_ValueSignature(cleaned) + "}, enc_sig={" +
                  MCPV_ValueSignature(cipher) + "}");
    }
    std::string plain = cipher;
    const int32_t rc = MCPV_LegacyDecrypt(plain, MCPV_DeriveLegacyKey(name), kLegacyDefaultRounds);
    if (trace) {
        INT_Trace("CMPTRACE[LEGACY_TRY|" + n + "]: rounds=32, rc=" + std::to_string(rc) + ", plain_" +
                  INT_PlainShape(plain) + ", printable=" + std::to_string(MCPV_IsPrintableAscii(plain)) +
                  ", plaus=" + std::to_string(MCPV_IsPlausibleKeyForPath(plain::Trim(plain), name, name)));
    }
    // No integrity check exists: a wrong key (another computer, another name, a key-store value) deciphers to
    // bytes that would otherwise be taken, and sent, as the secret. Such a text counts as undecipherable.
    if (rc == 1 && !MCPV_IsPlausibleKeyForPath(plain::Trim(plain), name, name)) {
        MCP_Log(kLogWarn, "MCPV_DecryptLegacyValue[" + n +
                              "]: deciphered text failed plausibility checks; treated as "
                              "undecipherable.");
        ok = 0;
        return std::string();
    }
    if (rc == 1) {
        if (trace)
            INT_Trace("CMPTRACE[LEGACY_RESULT|" + n + "]: ok=1, mode=default_rounds, plain_" + INT_PlainShape(plain));
        return plain;
    }
    if (trace)
        INT_Trace("CMPTRACE[LEGACY_RESULT|" + n + "]: ok=0");
    ok = 0;
    return std::string();
}

std::string MCPV_MigrateLegacyValue(const std::string& name, const std::string& value, int32_t rewrap) {
    const std::string v = plain::Trim(value);
    if (v.empty())
        return std::string();
    int32_t ok = 0;
    const std::string plain = MCPV_DecryptLegacyValue(name, v, ok);
    if (!ok)
        return v;
    if (rewrap == 0)
        return plain;
    const std::string wrapped = MCPV_EncryptLegacyValue(name, plain);
    return wrapped.empty() ? v : wrapped;
}

std::string MCPV_ValueSignature(const std::string& text) {
    char hashes[40];
    std::snprintf(hashes, sizeof hashes, ",elf=%08X,fnv=%08X", static_cast<unsigned>(BAS_HashElf(text)),
                  static_cast<unsigned>(BAS_HashFnv1(text)));
    return "len=" + std::to_string(text.size()) + hashes;
}

int32_t MCPV_IsOpenAIFamilyService(const std::string& name) {
    const std::string u = plain::Upper(plain::Trim(name));
    return (u.find("OPENAI") != std::string::npos || u.find("OPENROUTER") != std::string::npos) ? 1 : 0;
}
