// Recovery of an AI provider key from fallback copies of the configuration. Runs on the main thread during the
// start-up load; keeps no state. A key counts only when the provider accepts it in a live test.
#include "config/config_repair.h"

#include <windows.h>

#include "config/config_file.h"
#include "config/config_internal.h"
#include "config/config_verify.h"
#include "config/key_verify.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "json/json_doc.h"

namespace {

const wchar_t* const kCandidates[] = {
    L"MCP-Config\\mcp_config.json",
    L"MCP-Config\\mcp_config.json.bak",
    L"..\\Archive\\mcp_config.json.bak",
    L"..\\Archive\\mcp_config_full_backup.json",
    L"..\\Archive\\mcp_config_small_run.json",
};

}  // namespace

std::string ConfigRepair(const std::wstring& configPath,
                         const std::string& keyName,
                         const std::string& aliasName,
                         const std::string& serviceTag,
                         std::wstring& sourceFile) {
    sourceFile.clear();
    const size_t cut = configPath.find_last_of(L"\\:");
    std::wstring base = cut == std::wstring::npos ? std::wstring() : configPath.substr(0, cut + 1);
    if (base.empty())
        base = UTL_GetProgramFolder();
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/' || base.back() == L' '))
        base.pop_back();
    base.push_back(L'\\');
    const std::string head = "ConfigRepair[" + serviceTag + "]: ";
    for (const wchar_t* relative : kCandidates) {
        const std::wstring candidate = plain::Trim(base + relative);
        if (candidate.empty() || GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        MCP_Log(kLogInfo, HTP_Utf8ToWide(head) + L"probing fallback file: " + candidate);
        const JsonDoc doc(MCP_ConfigIO_LoadFromFile(candidate, L"mcp_config.json"));
        if (!doc) {
            MCP_Log(kLogWarn, head + "failed to parse fallback file.");
            continue;
        }
        int32_t state = 0;
        int32_t status = 0;
        std::string detail;
        const std::string key = plain::Trim(
            MCPV_LoadAndVerifyProviderKey(doc.get(), keyName, aliasName, serviceTag, state, status, detail));
        MCP_Log(kLogInfo, head + "candidate state=" + INT_ConfigVerify_StateName(state) + ", http=" +
                              std::to_string(status) + ", detail=" + plain::Trim(detail.substr(0, kVerifyDetailChars)));
        if (!key.empty()) {
            sourceFile = candidate;
            return key;
        }
    }
    return std::string();
}
