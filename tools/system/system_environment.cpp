#include "tools/system/system_environment.h"

#include <vector>

#include "config/file_utils.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/tool_args.h"
#include "tools/system/system_text.h"

using systext::Trim;

namespace {

// True when the variable's name says that its value is a secret (API keys, access tokens, passwords). Names are
// compared upper-cased; a word is a run of letters and digits.
bool IsSecretVariableName(const std::wstring& name) {
    std::string upper;
    for (wchar_t c : name)
        upper.push_back(c < 0x80 ? static_cast<char>(toupper(static_cast<int>(c))) : '_');
    for (const char* marker : {"SECRET", "TOKEN", "PASSWORD", "PASSWD", "PASSPHRASE", "CREDENTIAL"}) {
        if (upper.find(marker) != std::string::npos)
            return true;
    }
    size_t start = 0;
    while (start < upper.size()) {
        size_t end = start;
        while (end < upper.size() && isalnum(static_cast<unsigned char>(upper[end])))
            ++end;
        const std::string word = upper.substr(start, end - start);
        const bool keyWord = (word.size() >= 3 && word.compare(word.size() - 3, 3, "KEY") == 0) ||
                             (word.size() >= 4 && word.compare(word.size() - 4, 4, "KEYS") == 0);
        if (keyWord || word == "AUTH" || word == "PAT")
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int32_t INT_RegReadStringValue(HKEY root, const std::string& subkey, const std::string& valueName, std::string& text) {
    text.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, systext::ToAnsi(Trim(subkey)).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    char buffer[kRegStringBufferBytes + 1] = {};  // one spare byte keeps a value without its NUL terminated
    DWORD size = kRegStringBufferBytes;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(key, systext::ToAnsi(Trim(valueName)).c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return 0;
    }
    text = Trim(systext::FromAnsi(std::string(buffer)));
    return 1;
}

int32_t INT_FindInstallPath(const std::string& appName, std::string& installPath, std::string& source) {
    installPath.clear();
    source.clear();
    const std::string app = Trim(appName);
    if (app.empty()) {
        return 0;
    }
    struct Location {
        HKEY root;
        const char* rootName;
        const char* prefix;
        const char* value;
    };
    static const Location kLocations[] = {
        {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\", "InstallPath"},
        {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\", "InstallPath"},
        {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
         "InstallLocation"},
        {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
         "InstallLocation"},
        {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE",
         "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", "InstallLocation"},
    };
    for (const Location& loc : kLocations) {
        const std::string subkey = loc.prefix + app;
        std::string value;
        if (INT_RegReadStringValue(loc.root, subkey, loc.value, value) == 0 || Trim(value).empty()) {
            continue;
        }
        installPath = Trim(value);
        source = std::string(loc.rootName) + "\\" + subkey + "\\" + loc.value;
        return 1;
    }
    return 0;
}

int32_t FM_System_GetBaseDir(int32_t /*doc*/) {
    const std::string base = Trim(UTL_GetBaseDirClean());
    if (base.empty()) {
        return DEBUG_UTL_BuildClientResponse("FAILED", L"Could not resolve BaseDir.");
    }
    return DEBUG_UTL_BuildClientResponse("COMPLETED", systext::Wide(base));
}

int32_t FM_System_GetEnvironmentVariable(int32_t doc) {
    const ToolArgs args(doc);
    std::wstring name = args.WideText("variable_name");
    if (name.empty()) {
        name = args.WideText("name");
    }
    if (name.empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER",
                                     "The required 'variable_name' parameter was not provided or is invalid.");
    }
    std::wstring clean;
    for (wchar_t c : name) {
        if (c != L'\0') {
            clean.push_back(c);
        }
    }
    std::vector<wchar_t> buffer(kEnvValueChars, L'\0');
    SetLastError(0);
    // The size is asked first: a platform that cuts a longer value to the buffer would otherwise pass it off as
    // the whole value.
    const DWORD needed = GetEnvironmentVariableW(clean.c_str(), nullptr, 0);
    const DWORD n =
        needed > kEnvValueChars ? needed : GetEnvironmentVariableW(clean.c_str(), buffer.data(), kEnvValueChars);
    std::wstring value;
    if (n >= kEnvValueChars) {
        return MCP_BuildErrorPayload("VALUE_TOO_LARGE", "The environment variable value exceeds the supported limit.");
    }
    if (n > 0) {
        value.assign(buffer.data(), n);
    }
    // A model asked to read the environment must not learn keys and passwords through it: it learns that the
    // variable is set and how long its value is, and the user keeps the value to himself.
    if (!value.empty() && IsSecretVariableName(clean)) {
        return MCP_BuildErrorPayload("SECRET_WITHHELD", "The environment variable '" + systext::Utf8(clean) +
                                                            "' is set (" + std::to_string(value.size()) +
                                                            " characters), but its value is withheld because its "
                                                            "name marks it as a secret.");
    }
    const int32_t result = DEBUG_UTL_BuildClientResponse("COMPLETED", value);
    if (result <= 0) {
        return MCP_BuildErrorPayload("INTERNAL_ERROR", "Failed to build the JSON response.");
    }
    return result;
}

int32_t FM_System_GetInstallPath(int32_t doc) {
    const std::string app = ToolArgs(doc).Text("app_name");
    if (Trim(app).empty()) {
        MCP_Log(kLogError, "FM_System_GetInstallPath: Failed to extract required 'app_name' parameter");
        return DEBUG_UTL_BuildClientResponse("ERROR", L"Error: Required 'app_name' parameter is missing or invalid.");
    }
    std::string path, source;
    const int32_t found = INT_FindInstallPath(app, path, source);
    const ToolPayload out;
    if (!out) {
        MCP_Log(kLogError, "FM_System_GetInstallPath: Failed to create JSON document");
        return MCP_BuildErrorPayload("INTERNAL_ERROR", "Failed to create JSON response document.");
    }
    out.SetNumber(L"found", found != 0 ? 1 : 0);
    out.SetText(L"install_path", systext::Wide(path));
    out.SetText(L"source", systext::Wide(source));
    if (found != 0) {
        out.SetText(L"message", systext::Wide("Installation path found for '" + app + "'"));
        systext::Log(kLogInfo, "FM_System_GetInstallPath: Found path '" + path + "' from " + source);
    } else {
        out.SetText(L"message", systext::Wide("Installation path not found for '" + app + "'"));
    }
    return out.Respond();
}
