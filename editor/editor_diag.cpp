// Diagnostics log and configuration report. Each line opens the file, appends and closes it again, so a report
// that stops half-way keeps every line written so far. Lines that cannot be written are lost without a message:
// the log is the editor's only report channel in this mode.
#include "editor/editor_diag.h"

#include <windows.h>

#include "config/config_file.h"
#include "config/config_verify.h"
#include "config/key_plausibility.h"
#include "config/key_store.h"
#include "config/key_verify.h"
#include "config/legacy_values.h"
#include "config/secret_lookup.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "editor/editor_config.h"
#include "editor/editor_dialog.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

constexpr char kMissingKey[] = "Missing or undecodable key.";

void INT_WriteRaw(const std::string& bytes, DWORD disposition) {
    HANDLE file = CreateFileW(Diag_LogPath().c_str(), FILE_APPEND_DATA | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    if (disposition == OPEN_ALWAYS) {
        SetFilePointer(file, 0, nullptr, FILE_END);
    }
    DWORD written = 0;
    if (!bytes.empty()) {
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    CloseHandle(file);
}

std::string INT_Two(unsigned value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

std::string INT_Stamp() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return INT_Two(t.wMonth) + "-" + INT_Two(t.wDay) + "-" + INT_Two(t.wYear / 100) + INT_Two(t.wYear) + " " +
           INT_Two(t.wHour) + ":" + INT_Two(t.wMinute) + ":" + INT_Two(t.wSecond);
}

std::string INT_VerifyLine(int32_t doc, const char* key, const char* provider, const char* label) {
    int32_t verdict = 0;
    int32_t http = 0;
    std::string detail;
    const std::string plainKey =
        plain::Trim(MCPV_LoadAndVerifyProviderKey(doc, key, key, provider, verdict, http, detail));
    return std::string("DIAGCFG: ") + label + " verify state=" + INT_ConfigVerify_StateName(verdict) +
           ", http=" + std::to_string(http) + ", key_len=" + std::to_string(plainKey.size()) +
           ", key_shape=" + Diag_KeyShape(plainKey) + ", detail=" + Diag_OneLine(detail);
}

// A value still protected after the lookup did not decipher here: it is never sent to the service.
std::string INT_KrakenLine(int32_t doc) {
    const std::string key = plain::Trim(MCPV_LoadSecret(doc, "KrakenAPIKey", "KrakenAPIKey"));
    const std::string secret = plain::Trim(MCPV_LoadSecret(doc, "KrakenAPISecret", "KrakenAPISecret"));
    int32_t verdict = kCredentialUnknown;
    int32_t http = 0;
    std::string detail = kMissingKey;
    const bool usable =
        !key.empty() && !secret.empty() && MCPV_IsCryptedValue(key) == 0 && MCPV_IsCryptedValue(secret) == 0;
    if (usable) {
        detail.clear();
        verdict = MCPV_RunCredentialTest("KRAKEN", {key, secret}, http, detail);
    }
    return "DIAGCFG: Kraken verify state=" + INT_ConfigVerify_StateName(verdict) + ", http=" + std::to_string(http) +
           ", key_len=" + std::to_string(key.size()) + ", secret_len=" + std::to_string(secret.size()) +
           ", secret_shape=" + Diag_KeyShape(secret) + ", detail=" + Diag_OneLine(detail);
}

}  // namespace

std::wstring Diag_LogPath() {
    return UTL_GetProgramFolder() + kDiagLogName;
}

void Diag_ResetLog() {
    INT_WriteRaw(std::string(), CREATE_ALWAYS);
}

void Diag_Log(const std::string& text) {
    INT_WriteRaw(INT_Stamp() + " | " + text + "\r\n", OPEN_ALWAYS);
}

std::string Diag_OneLine(const std::string& text) {
    std::string s = plain::Trim(text);
    for (char& c : s) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    while (s.find("  ") != std::string::npos) {
        s = plain::ReplaceAll(s, "  ", " ");
    }
    return plain::Trim(s);
}

std::string Diag_KeyShape(const std::string& value) {
    const std::string v = plain::Trim(value);
    if (v.empty()) {
        return "empty";
    }
    if (MCPV_IsCryptedValue(v) != 0) {
        return "crypted-*";
    }
    const std::string upper = plain::Upper(v);
    if (upper.rfind("SK-OR-", 0) == 0) {
        return "sk-or-*";
    }
    if (upper.rfind("SK-", 0) == 0) {
        return "sk-*";
    }
    return MCPV_IsPrintableAscii(v) != 0 ? "printable" : "nonprintable";
}

void Diag_KeyLine(const std::string& label, int32_t doc, const std::string& path, const std::string& service) {
    const std::string raw = HTP_WideToUtf8(W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(path)));
    int32_t ksOk = 0;
    int32_t legOk = 0;
    std::string ks;
    std::string leg;
    if (!raw.empty()) {
        ksOk = MCP_KeyStore_ConfigValueToPlain(service, raw, ks) ? 1 : 0;
        if (ksOk == 0) {
            ks.clear();
        }
        leg = MCPV_DecryptLegacyValue(service, raw, legOk);
    }
    const std::string final = plain::Trim(MCPV_LoadSecret(doc, path, service));
    Diag_Log(label + ": raw_len=" + std::to_string(raw.size()) + ", raw_shape=" + Diag_KeyShape(raw) +
             ", ks_ok=" + std::to_string(ksOk) + ", ks_len=" + std::to_string(plain::Trim(ks).size()) +
             ", ks_shape=" + Diag_KeyShape(ks) + ", leg_ok=" + std::to_string(legOk) +
             ", leg_len=" + std::to_string(plain::Trim(leg).size()) + ", leg_shape=" + Diag_KeyShape(leg) +
             ", final_len=" + std::to_string(final.size()) + ", final_shape=" + Diag_KeyShape(final));
}

bool Diag_RunReport() {
    Diag_ResetLog();
    Diag_Log("DIAGCFG: START");
    Diag_Log("DIAGCFG: exe_path=" + HTP_WideToUtf8(UTL_GetProgramFolder()));
    Diag_Log("DIAGCFG: cfg_path=" + HTP_WideToUtf8(CFG_ConfigPath()));
    JsonDoc doc(CFG_LoadDocAuto());
    bool pass = false;
    if (doc) {
        const int32_t d = doc.get();
        Diag_Log("DIAGCFG: load OK doc=" + std::to_string(d));
        Diag_Log("DIAGCFG: ProtectKeysMachineBinding raw='" +
                 HTP_WideToUtf8(W_JSON_GetValueAsString(d, L"ProtectKeysMachineBinding")) +
                 "' bool=" + (W_JSON_GetBooleanByPath(d, L"ProtectKeysMachineBinding") != 0 ? "1" : "0"));
        for (const char* key : {"OpenAIAPIKey", "OpenRouterAPIKey", "KrakenAPIKey", "KrakenAPISecret"}) {
            Diag_KeyLine(std::string("DIAGCFG: ") + key, d, key, key);
        }
        Diag_Log(INT_VerifyLine(d, "OpenAIAPIKey", "OPENAI", "OpenAI"));
        Diag_Log(INT_VerifyLine(d, "OpenRouterAPIKey", "OPENROUTER", "OpenRouter"));
        Diag_Log(INT_KrakenLine(d));
        const std::string check = plain::Trim(CFG_PostSaveVerify(CFG_ConfigPath()));
        Diag_Log(check.empty() ? std::string("DIAGCFG: shared_postsave_verify=OK")
                               : "DIAGCFG: shared_postsave_verify=FAIL detail=" + Diag_OneLine(check));
        pass = true;
    } else {
        Diag_Log("DIAGCFG: load FAIL: " + Diag_OneLine(W_JSON_GetLastErrorTextUtf8()));
    }
    doc.reset();
    Diag_Log(std::string("DIAGCFG: END result=") + (pass ? "PASS" : "FAIL"));
    return pass;
}

int32_t Diag_RunReportForMain() {
    return Diag_RunReport() ? 1 : 0;
}
