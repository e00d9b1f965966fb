#include "tools/system/system_registry.h"

#include <cfenv>
#include <cmath>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/base_files.h"
#include "json/json.h"
#include "server/log.h"
#include "server/tools_call.h"
#include "tools/system/system_text.h"

using systext::Hex;
using systext::NumB;
using systext::Trim;
using systext::Upper;

namespace {

struct RootRow {
    const char* longName;
    const char* shortName;
    HKEY key;
};

// Exact, case-sensitive table of the listing, create and delete tools.
const RootRow kExactRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
};

// WriteRegistryValue's table, compared after stripping and upper-casing.
const RootRow kWriteRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},   {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},     {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

HKEY ExactRoot(const std::string& text) {
    for (const RootRow& r : kExactRoots) {
        if (text == r.longName || text == r.shortName) {
            return r.key;
        }
    }
    return nullptr;
}

REGSAM ViewFlags(const std::string& viewUpper) {
    if (viewUpper == "32BIT") {
        return KEY_WOW64_32KEY;
    }
    if (viewUpper == "64BIT") {
        return KEY_WOW64_64KEY;
    }
    return 0;
}

// Reads an optional text argument: `present` is false only when the path is absent (a refused kind reads as "").
std::string OptionalArg(int32_t doc, const char* name, bool& present) {
    std::string text;
    int32_t status = 0;
    JSON_ReadArgString(doc, std::string("params.arguments.") + name, text, 0, 0, 0, 0, 0, 1, ",", &status);
    present = !(status == 1);
    return text;
}

std::string OptionalArg(int32_t doc, const char* name, const char* fallback) {
    bool present = false;
    const std::string text = OptionalArg(doc, name, present);
    return present ? text : std::string(fallback);
}

bool RequiredArg(int32_t doc, const char* name, std::string& text, int32_t& status) {
    status = 0;
    return JSON_ReadArgString(doc, std::string("params.arguments.") + name, text, 0, 1, 0, 0, 0, 1, ",", &status) !=
               0 &&
           !text.empty();
}

int32_t Response(const std::string& status, const std::string& text) {
    return DEBUG_UTL_BuildClientResponse(status, systext::Wide(text));
}

int32_t Fail(const char* who, const std::string& code, const std::string& message, int32_t level = kLogError) {
    systext::Log(level, std::string(who) + ": " + message);
    return MCP_BuildErrorPayload(code, message);
}

int32_t ListHandler(int32_t doc, int32_t listSubkeys) {
    const char* who = listSubkeys != 0 ? "FM_System_ListRegistryKeys" : "FM_System_ListRegistryValues";
    const std::string root = OptionalArg(doc, "root_key", "HKEY_LOCAL_MACHINE");
    const std::string subkey = OptionalArg(doc, "subkey_path", "");
    const std::string filter = OptionalArg(doc, "filter", "*");
    const std::string view = Upper(OptionalArg(doc, "view", "DEFAULT"));
    const HKEY key = ExactRoot(root);
    if (key == nullptr) {
        systext::Log(kLogError, std::string(who) + ": Invalid root key: " + root);
        return Response("ERROR", "Invalid root key: " + root);
    }
    SysItemList list;
    const int32_t n = INT_Make_Registry_List(list, key, subkey, filter, listSubkeys, ViewFlags(view));
    std::wstring text;
    if (n > 0) {
        text = MCP_FormatItemList(list, listSubkeys != 0 ? L"Registry Subkey List:" : L"Registry Value List:");
    } else {
        text =
            listSubkeys != 0 ? L"No subkeys found matching the criteria." : L"No values found matching the criteria.";
    }
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
}

// The number at the start of `text`: "&H" and hexadecimal digits, or a decimal number with an optional fraction
// and exponent (E or D); 0 when the text does not begin with a number.
double ReadNumber(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) {
        return 0.0;
    }
    if (text.size() >= i + 2 && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
        double v = 0.0;
        for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            const char c = text[i];
            v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    }
    std::string num;
    if (text[i] == '+' || text[i] == '-') {
        num.push_back(text[i++]);
    }
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        num.push_back(text[i++]);
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        num.push_back(text[i++]);
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            num.push_back(text[i++]);
            digits = true;
        }
    }
    if (!digits) {
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::string exp = "e";
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exp.push_back(text[j++]);
        }
        bool expDigits = false;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            exp.push_back(text[j++]);
            expDigits = true;
        }
        if (expDigits) {
            num += exp;
        }
    }
    return std::strtod(num.c_str(), nullptr);
}

// Rounded to the nearest integer, halves to the even neighbour; saturated at the ends of the 64-bit range.
int64_t RoundHalfEven(double v) {
    const double r = std::nearbyint(v);
    if (!(r > -9223372036854775808.0)) {
        return INT64_MIN;
    }
    if (r >= 9223372036854775808.0) {
        return INT64_MAX;
    }
    return static_cast<int64_t>(r);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string BinaryBytes(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 2) {
        const std::string pair = data.substr(i, 2);
        int value = 0;
        for (char c : pair) {
            const int d = HexDigit(c);
            if (d < 0) {
                break;
            }
            value = value * 16 + d;
        }
        out.push_back(static_cast<char>(value & 0xFF));
    }
    return out;
}

struct DataTypeRow {
    const char* name;
    DWORD type;
};

const DataTypeRow kDataTypes[] = {
    {"REG_SZ", REG_SZ},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY},
    {"REG_DWORD", REG_DWORD},
    {"REG_DWORD_LITTLE_ENDIAN", REG_DWORD},
    {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
    {"REG_LINK", REG_LINK},
    {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_QWORD", REG_QWORD},
    {"REG_QWORD_LITTLE_ENDIAN", REG_QWORD},
};

std::string DataBytes(DWORD type, const std::string& dataUtf8) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_LINK:
            return systext::ToAnsi(dataUtf8) + std::string(1, '\0');
        case REG_MULTI_SZ: {
            std::string ansi = systext::ToAnsi(dataUtf8);
            std::string out;
            for (size_t i = 0; i < ansi.size(); ++i) {
                if (ansi[i] == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') {
                    out.push_back('\0');
                    ++i;
                } else {
                    out.push_back(ansi[i]);
                }
            }
            return out + std::string(2, '\0');
        }
        case REG_BINARY:
            return BinaryBytes(dataUtf8);
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            const uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(RoundHalfEven(ReadNumber(dataUtf8))));
            std::string out(4, '\0');
            for (int b = 0; b < 4; ++b) {
                const int shift = type == REG_DWORD ? 8 * b : 8 * (3 - b);
                out[b] = static_cast<char>((v >> shift) & 0xFF);
            }
            return out;
        }
        default: {  // REG_QWORD
            const uint64_t v = static_cast<uint64_t>(RoundHalfEven(ReadNumber(dataUtf8)));
            std::string out(8, '\0');
            for (int b = 0; b < 8; ++b) {
                out[b] = static_cast<char>((v >> (8 * b)) & 0xFF);
            }
            return out;
        }
    }
}

}  // namespace

std::string INT_RegistryTypeName(uint32_t type) {
    static const char* const kNames[] = {nullptr,
                                         "REG_SZ",
                                         "REG_EXPAND_SZ",
                                         "REG_BINARY",
                                         "REG_DWORD",
                                         "REG_DWORD_BIG_ENDIAN",
                                         "REG_LINK",
                                         "REG_MULTI_SZ",
                                         "REG_RESOURCE_LIST",
                                         "REG_FULL_RESOURCE_DESCRIPTOR",
                                         "REG_RESOURCE_REQUIREMENTS_LIST",
                                         "REG_QWORD"};
    if (type >= 1 && type <= 11) {
        return kNames[type];
    }
    return "REG_" + Hex(type);
}

int32_t INT_Make_Registry_List(SysItemList& list,
                               HKEY root,
                               const std::string& subkeyPath,
                               const std::string& filter,
                               int32_t listSubkeys,
                               REGSAM viewFlags) {
    std::string pattern = Upper(Trim(filter));
    if (pattern.empty()) {
        pattern = "*";
    }
    const std::string path = Trim(subkeyPath);
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, systext::ToAnsi(path).c_str(), 0, KEY_READ | viewFlags, &key) != ERROR_SUCCESS) {
        systext::Log(kLogError, "INT_Make_Registry_List: Failed to open key '" + path + "' with view flags &H" +
                                    Hex(static_cast<uint32_t>(viewFlags)));
        return 0;
    }
    list.assign(1, std::string());
    for (DWORD index = 0;; ++index) {
        char name[kRegNameChars] = {};
        DWORD nameLen = kRegNameChars;
        std::string item;
        if (listSubkeys != 0) {
            if (RegEnumKeyExA(key, index, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            item.assign(name, nameLen);
        } else {
            DWORD type = 0;
            if (RegEnumValueA(key, index, name, &nameLen, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            item = "Name: " + std::string(name, nameLen) + ", Type: " + INT_RegistryTypeName(type);
        }
        if (pattern == "*" || ISLIKE(Upper(item), pattern) != 0) {
            list.push_back(item);
        }
    }
    RegCloseKey(key);
    return static_cast<int32_t>(list.size() - 1);
}

int32_t FM_System_ListRegistryKeys(int32_t doc) {
    return ListHandler(doc, 1);
}

int32_t FM_System_ListRegistryValues(int32_t doc) {
    return ListHandler(doc, 0);
}

int32_t FM_System_CreateRegistryKey(int32_t doc) {
    const char* who = "FM_System_CreateRegistryKey";
    std::string root, subkey;
    int32_t status = 0;
    if (!RequiredArg(doc, "root_key", root, status)) {
        return Fail(who, "INVALID_PARAMETER", "Invalid or missing 'root_key' parameter: " + root);
    }
    if (!RequiredArg(doc, "subkey_path", subkey, status)) {
        return Fail(who, "MISSING_PARAMETER", "The 'subkey_path' parameter is required.");
    }
    const REGSAM view = ViewFlags(Upper(OptionalArg(doc, "view", "DEFAULT")));
    const HKEY rootKey = ExactRoot(root);
    if (rootKey == nullptr) {
        return Fail(who, "INVALID_PARAMETER", "Invalid root key: " + root);
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG rc = RegCreateKeyExA(rootKey, systext::ToAnsi(Trim(subkey)).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_WRITE | view, nullptr, &key, &disposition);
    if (rc != ERROR_SUCCESS) {
        return Fail(who, "REGISTRY_ERROR",
                    "Failed to create/open registry key. Path: " + subkey + ", Win32 Error: " + NumB(rc));
    }
    RegCloseKey(key);
    std::string text;
    if (disposition == REG_CREATED_NEW_KEY) {
        text = "Registry key created successfully: " + subkey;
        systext::Log(kLogInfo, std::string(who) + ": " + text);
    } else if (disposition == REG_OPENED_EXISTING_KEY) {
        text = "Registry key already existed, opened: " + subkey;
    } else {
        text = "Registry key opened: " + subkey + ". Unknown disposition: " + NumB(disposition);
        systext::Log(kLogWarn, std::string(who) + ": " + text);
    }
    return Response("COMPLETED", text);
}

int32_t FM_System_DeleteRegistryKey(int32_t doc) {
    const char* who = "FM_System_DeleteRegistryKey";
    std::string root, subkey;
    int32_t status = 0;
    if (!RequiredArg(doc, "root_key", root, status)) {
        return Fail(who, "INVALID_PARAMETER", "Invalid or missing 'root_key' parameter.");
    }
    if (!RequiredArg(doc, "subkey_path", subkey, status)) {
        return Fail(who, "MISSING_PARAMETER", "The 'subkey_path' parameter is required.");
    }
    const std::string view = Upper(OptionalArg(doc, "view", "DEFAULT"));
    if (view == "32BIT" || view == "64BIT") {
        MCP_Log(kLogWarn, "FM_System_DeleteRegistryKey: '" + view +
                              "' view specified. Direct control via RegDeleteTreeA might not be possible with base "
                              "HKEY. Behavior depends on OS default for hRootKey.");
    }
    const HKEY rootKey = ExactRoot(root);
    if (rootKey == nullptr) {
        return Fail(who, "INVALID_PARAMETER", "Invalid root key: " + root);
    }
    const size_t slash = subkey.rfind('\\');
    const std::string parent = slash == std::string::npos ? std::string() : subkey.substr(0, slash);
    const std::string leaf = Trim(slash == std::string::npos ? subkey : subkey.substr(slash + 1));
    // An empty leaf would make the tree deletion empty the parent itself (every subkey and value of it).
    if (leaf.empty()) {
        return Fail(who, "INVALID_PARAMETER", "The 'subkey_path' must end in the name of the key to delete: " + subkey);
    }
    HKEY parentKey = nullptr;
    const LONG openRc = RegOpenKeyExA(rootKey, systext::ToAnsi(Trim(parent)).c_str(), 0, KEY_WRITE, &parentKey);
    if (openRc != ERROR_SUCCESS) {
        return Fail(
            who, "REGISTRY_ERROR",
            "Failed to open parent key for deletion. Parent Path: " + parent + ", Win32 Error: " + NumB(openRc));
    }
    const LONG rc = RegDeleteTreeA(parentKey, systext::ToAnsi(leaf).c_str());
    RegCloseKey(parentKey);
    if (rc == ERROR_FILE_NOT_FOUND) {
        return Fail(who, "REGISTRY_ERROR", "Registry key not found for deletion: " + subkey, kLogWarn);
    }
    if (rc != ERROR_SUCCESS) {
        return Fail(who, "REGISTRY_ERROR",
                    "Failed to delete registry key. Path: " + subkey + ", Win32 Error: " + NumB(rc));
    }
    const std::string text = "Registry key and sub-tree deleted successfully: " + subkey;
    systext::Log(kLogInfo, std::string(who) + ": " + text);
    return Response("COMPLETED", text);
}

int32_t FM_System_DeleteRegistryValue(int32_t doc) {
    const char* who = "FM_System_DeleteRegistryValue";
    const std::string root = systext::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.arguments.root_key", L""));
    const std::string subkey = systext::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.arguments.subkey_path", L""));
    const std::string value = systext::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.arguments.value_name", L""));
    const std::string view =
        Upper(systext::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.arguments.view", L"DEFAULT")));
    const HKEY rootKey = ExactRoot(root);
    if (rootKey == nullptr) {
        return Fail(who, "INVALID_PARAMETER", "Invalid root key: " + root);
    }
    if (Trim(subkey).empty() || Trim(value).empty()) {
        return Fail(who, "MISSING_PARAMETER", "Both 'subkey_path' and 'value_name' parameters are required.");
    }
    HKEY key = nullptr;
    const LONG openRc =
        RegOpenKeyExA(rootKey, systext::ToAnsi(Trim(subkey)).c_str(), 0, KEY_SET_VALUE | ViewFlags(view), &key);
    if (openRc != ERROR_SUCCESS) {
        return Fail(who, "REGISTRY_ERROR",
                    "Failed to open registry key for deletion. Path: " + subkey + ", Win32 Error: " + NumB(openRc));
    }
    const LONG rc = RegDeleteValueA(key, systext::ToAnsi(Trim(value)).c_str());
    RegCloseKey(key);
    if (rc == ERROR_FILE_NOT_FOUND) {
        return Fail(who, "REGISTRY_ERROR", "Registry value '" + value + "' not found in key: " + subkey, kLogWarn);
    }
    if (rc != ERROR_SUCCESS) {
        return Fail(
            who, "REGISTRY_ERROR",
            "Failed to delete registry value. Name: " + value + ", Path: " + subkey + ", Win32 Error: " + NumB(rc));
    }
    const std::string text = "Registry value '" + value + "' deleted successfully from key: " + subkey;
    systext::Log(kLogInfo, std::string(who) + ": " + text);
    return Response("COMPLETED", text);
}

int32_t FM_System_WriteRegistryValue(int32_t doc) {
    const char* who = "FM_System_WriteRegistryValue: ";
    std::string args[4];
    const char* const names[4] = {"root_key", "subkey_path", "value_name", "data"};
    for (int i = 0; i < 4; ++i) {
        int32_t status = 0;
        if (!RequiredArg(doc, names[i], args[i], status)) {
            systext::Log(kLogError, std::string(who) + "Failed to read '" + names[i] + "', status" + NumB(status));
            return Response("ERROR",
                            std::string("Error: Required '") + names[i] + "' parameter is missing or invalid.");
        }
    }
    const std::string& root = args[0];
    const std::string& subkey = args[1];
    const std::string& valueName = args[2];
    const std::string& data = args[3];
    const std::string dataType = Trim(OptionalArg(doc, "data_type", "REG_SZ"));
    const std::string view = Trim(OptionalArg(doc, "view", "DEFAULT"));

    auto finish = [&](bool ok, const std::string& text) {
        systext::Log(ok ? kLogInfo : kLogError, std::string(who) + text);
        return Response(ok ? "COMPLETED" : "ERROR", text);
    };
    HKEY rootKey = nullptr;
    for (const RootRow& r : kWriteRoots) {
        if (Upper(Trim(root)) == r.longName || Upper(Trim(root)) == r.shortName) {
            rootKey = r.key;
            break;
        }
    }
    if (rootKey == nullptr) {
        return finish(false, "Error: Invalid root key '" + Trim(root) +
                                 "'. Valid options: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), "
                                 "HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU), HKEY_CURRENT_CONFIG (HKCC).");
    }
    const std::string viewUpper = Upper(view);
    if (viewUpper != "DEFAULT" && viewUpper != "32BIT" && viewUpper != "64BIT") {
        return finish(false, "Error: Invalid view '" + view + "'. Valid options: DEFAULT, 32BIT, 64BIT.");
    }
    DWORD type = REG_NONE;
    bool typeKnown = false;
    for (const DataTypeRow& r : kDataTypes) {
        if (Upper(dataType) == r.name) {
            type = r.type;
            typeKnown = true;
            break;
        }
    }
    if (!typeKnown) {
        return finish(false, "Error: Invalid data type '" + dataType +
                                 "'. Valid options: REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, "
                                 "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_LINK, REG_MULTI_SZ, REG_QWORD, "
                                 "REG_QWORD_LITTLE_ENDIAN.");
    }
    HKEY key = nullptr;
    const LONG openRc =
        RegCreateKeyExA(rootKey, systext::ToAnsi(Trim(subkey)).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE | ViewFlags(viewUpper), nullptr, &key, nullptr);
    if (openRc != ERROR_SUCCESS) {
        return finish(false, "Error: Failed to open/create key for writing. Win32 Error: " + NumB(openRc));
    }
    if (type == REG_LINK) {
        MCP_Log(kLogError,
                "FM_System_WriteRegistryValue: Writing REG_LINK type may require specific handling. Attempting with "
                "RegSetValueExA.");
    }
    const std::string bytes = DataBytes(type, data);
    const LONG rc = RegSetValueExA(key, systext::ToAnsi(Trim(valueName)).c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        return finish(false, "Failed to write registry value. Win32 Error: " + NumB(rc));
    }
    return finish(true, "Registry value '" + valueName + "' written successfully to key: " + subkey);
}
