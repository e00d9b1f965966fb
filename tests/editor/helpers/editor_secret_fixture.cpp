// Adds secrets in the formats written before the system protection to a configuration file, the way older
// builds of both programs stored them: the key store's older machine-bound cipher (OpenAIAPIKey), the older
// scheme's cipher (OpenRouterAPIKey) and the portable cipher (PolygonAPIKey).
// Usage: editor_secret_fixture <config path>; exit code 0 when the file was written.
#include <windows.h>

#include <shellapi.h>

#include "config/config_file.h"
#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/legacy_values.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

std::wstring KeyStoreValue(const std::string& name, const std::string& plain, int32_t binding) {
    std::string cipher;
    if (!INT_KeyStore_EncryptWithStrategy(plain, name, binding, cipher)) {
        return std::wstring();
    }
    const std::string value = "crypted-" + UTL_Base64Encode(cipher);
    return std::wstring(value.begin(), value.end());
}

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) {
        return 2;
    }
    W_JSON_Init();
    JsonDoc doc(MCP_ConfigIO_LoadFromFile(argv[1], L""));
    if (!doc) {
        return 3;
    }
    const std::wstring openai = KeyStoreValue("OpenAIAPIKey", "sk-fixture-openai-0123456789", kKeyBindStrict);
    const std::wstring router = Wide(MCPV_EncryptLegacyValue("OpenRouterAPIKey", "sk-or-v1-fixture0123456789abcd"));
    const std::wstring polygon = KeyStoreValue("PolygonAPIKey", "polygon-fixture-key-1234", kKeyBindMobile);
    if (openai.empty() || router.empty() || polygon.empty() ||
        W_JSON_SetStringByPath(doc.get(), L"OpenAIAPIKey", openai) != 0 ||
        W_JSON_SetStringByPath(doc.get(), L"OpenRouterAPIKey", router) != 0 ||
        W_JSON_SetStringByPath(doc.get(), L"PolygonAPIKey", polygon) != 0) {
        return 4;
    }
    return MCP_ConfigIO_SaveToFile(doc.get(), argv[1], L"", 1, 2, 0) == 0 ? 0 : 5;
}
