#include "tools/system/system_registry.h"

#include <cstdint>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/base_files.h"
#include "json/json.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/tool_args.h"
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
    present = ToolArgs(doc).ReadText(name, text) != ArgStatus::kMissing;
    return text;
}

std::string OptionalArg(int32_t doc, const char* name, const char* fallback) {
    bool present = false;
    const std::string text = OptionalArg(doc, name, present);
    return present ? text : std::string(fallback);
}

// A text that must not be blank; `status` is the reader's (1 missing or blank, 4 an array or an object).
bool RequiredArg(int32_t doc, const char* name, std::string& text, int32_t& status) {
    const ArgStatus read = ToolArgs(doc).ReadText(name, text);
    status = read == ArgStatus::kRead && text.empty() ? static_cast<int32_t>(ArgStatus::kMissing)
                                                      : static_cast<int32_t>(read);
    return read == ArgStatus::kRead && !text.empty();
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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads a whole number written in decimal (optional sign) or in hexadecimal after "0x" or "&H". Anything else
// (a fraction, an exponent, trailing text, more digits than 64 bits hold) is refused. `negative` tells whether a
// minus sign stood before the digits; `magnitude` holds their value.
bool ParseWholeNumber(const std::string& text, bool& negative, uint64_t& magnitude) {
    const std::string t = Trim(text);
    size_t i = 0;
    negative = false;
    magnitude = 0;
    unsigned base = 10;
    if (t.size() > 2 &&
        ((t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) || (t[0] == '&' && (t[1] == 'H' || t[1] == 'h')))) {
        base = 16;
        i = 2;
    } else if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) {
        return false;
    }
    for (; i < t.size(); ++i) {
        const int d = HexDigit(t[i]);
        if (d < 0 || static_cast<unsigned>(d) >= base) {
            return false;
        }
        if (magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / base) {
            return false;
        }
        magnitude = magnitude * base + static_cast<uint64_t>(d);
    }
    return true;
}

// The low `bits` (32 or 64) of the number in `text`, which must fit that width as an unsigned or a signed value
// (-1 gives all bits set). False when the text is no whole number or does not fit.
bool ParseSizedNumber(const std::string& text, int bits, uint64_t& value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseWholeNumber(text, negative, magnitude)) {
        return false;
    }
    const uint64_t unsignedMax = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
    const uint64_t negativeMax = uint64_t{1} << (bits - 1);  // magnitude of the most negative signed value
    if (negative ? magnitude > negativeMax : magnitude > unsignedMax) {
        return false;
    }
    value = (negative ? 0 - magnitude : magnitude) & unsignedMax;
    return true;
}

// Pairs of hexadecimal digits, one byte each; blanks, tabs and line breaks between them are ignored. False for any
// other character or an odd count of digits.
bool ParseBinary(const std::string& data, std::string& out) {
    std::string digits;
    for (char c : data) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (HexDigit(c) < 0) {
            return false;
        }
        digits.push_back(c);
    }
    if (digits.empty() || digits.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<char>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1])));
    }
    return true;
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

std::string LittleEndian(uint64_t v, int bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int b = 0; b < bytes; ++b) {
        out[static_cast<size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return out;
}

// The UTF-16LE bytes of `text` with its terminating zero (what RegSetValueExW stores for a string type).
std::string WideBytes(const std::wstring& text) {
    const std::wstring withZero = text + L'\0';
    return std::string(reinterpret_cast<const char*>(withZero.data()), withZero.size() * sizeof(wchar_t));
}

// Turns the data text (UTF-8) into the bytes stored for `type`. Strings are stored as UTF-16, so every character
// survives; REG_MULTI_SZ takes one string per CR LF separated line. Numbers and binary data must be written exactly:
// on refusal `bytes` is untouched and `why` says what the data must look like.
bool DataBytes(DWORD type, const std::string& dataUtf8, std::string& bytes, std::string& why) {
    uint64_t number = 0;
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_LINK:
            bytes = WideBytes(systext::Wide(dataUtf8));
            return true;
        case REG_MULTI_SZ: {
            std::wstring text = systext::Wide(dataUtf8);
            for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at + 1)) {
                text.replace(at, 2, 1, L'\0');
            }
            bytes = WideBytes(text + L'\0');
            return true;
        }
        case REG_BINARY:
            if (ParseBinary(dataUtf8, bytes)) {
                return true;
            }
            why = "REG_BINARY data must be pairs of hexadecimal digits (an even count, e.g. '0AFF01')";
            return false;
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
            if (!ParseSizedNumber(dataUtf8, 32, number)) {
                why =
                    "REG_DWORD data must be a whole number in decimal or 0x hexadecimal that fits 32 bits "
                    "(-2147483648 to 4294967295)";
                return false;
            }
            if (type == REG_DWORD_BIG_ENDIAN) {
                number = ((number & 0xFF) << 24) | ((number & 0xFF00) << 8) | ((number >> 8) & 0xFF00) |
                         ((number >> 24) & 0xFF);
            }
            bytes = LittleEndian(number, 4);
            return true;
        default:  // REG_QWORD
            if (!ParseSizedNumber(dataUtf8, 64, number)) {
                why = "REG_QWORD data must be a whole number in decimal or 0x hexadecimal that fits 64 bits";
                return false;
            }
            bytes = LittleEndian(number, 8);
            return true;
    }
}

constexpr char kWriteWho[] = "FM_System_WriteRegistryValue: ";

// WriteRegistryValue's request: the texts as given, then what they resolve to.
struct RegistryWrite {
    std::string root, subkey, valueName, data, dataType, view;
    HKEY rootKey = nullptr;
    std::string viewUpper;
    DWORD type = REG_NONE;
    std::string bytes;
};

// WriteRegistryValue's answer, logged as it goes out.
int32_t WriteAnswer(bool ok, const std::string& text) {
    systext::Log(ok ? kLogInfo : kLogError, std::string(kWriteWho) + text);
    return Response(ok ? "COMPLETED" : "ERROR", text);
}

// The four required texts and the two optional ones; 0 when all required ones are given, else an ERROR response.
int32_t ReadRegistryWrite(int32_t doc, RegistryWrite& w) {
    std::string* const targets[4] = {&w.root, &w.subkey, &w.valueName, &w.data};
    const char* const names[4] = {"root_key", "subkey_path", "value_name", "data"};
    for (int i = 0; i < 4; ++i) {
        int32_t status = 0;
        if (!RequiredArg(doc, names[i], *targets[i], status)) {
            systext::Log(kLogError,
                         std::string(kWriteWho) + "Failed to read '" + names[i] + "', status" + NumB(status));
            return Response("ERROR",
                            std::string("Error: Required '") + names[i] + "' parameter is missing or invalid.");
        }
    }
    w.dataType = Trim(OptionalArg(doc, "data_type", "REG_SZ"));
    w.view = Trim(OptionalArg(doc, "view", "DEFAULT"));
    return 0;
}

// The root key, the view, the value type and the data's bytes, checked before the key is created so that a
// refused write leaves the registry as it was. False with the error text in `why`.
bool ResolveRegistryWrite(RegistryWrite& w, std::string& why) {
    for (const RootRow& r : kWriteRoots) {
        if (Upper(Trim(w.root)) == r.longName || Upper(Trim(w.root)) == r.shortName) {
            w.rootKey = r.key;
            break;
        }
    }
    if (w.rootKey == nullptr) {
        why = "Error: Invalid root key '" + Trim(w.root) +
              "'. Valid options: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), "
              "HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU), HKEY_CURRENT_CONFIG (HKCC).";
        return false;
    }
    w.viewUpper = Upper(w.view);
    if (w.viewUpper != "DEFAULT" && w.viewUpper != "32BIT" && w.viewUpper != "64BIT") {
        why = "Error: Invalid view '" + w.view + "'. Valid options: DEFAULT, 32BIT, 64BIT.";
        return false;
    }
    bool typeKnown = false;
    for (const DataTypeRow& r : kDataTypes) {
        if (Upper(w.dataType) == r.name) {
            w.type = r.type;
            typeKnown = true;
            break;
        }
    }
    if (!typeKnown) {
        why = "Error: Invalid data type '" + w.dataType +
              "'. Valid options: REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, "
              "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_LINK, REG_MULTI_SZ, REG_QWORD, "
              "REG_QWORD_LITTLE_ENDIAN.";
        return false;
    }
    std::string dataWhy;
    if (!DataBytes(w.type, w.data, w.bytes, dataWhy)) {
        why = "Error: Invalid data '" + w.data + "' for " + Upper(w.dataType) + ": " + dataWhy + ".";
        return false;
    }
    return true;
}

// Creates the key when needed and sets the value.
int32_t StoreRegistryValue(const RegistryWrite& w) {
    HKEY key = nullptr;
    const LONG openRc =
        RegCreateKeyExW(w.rootKey, systext::Wide(Trim(w.subkey)).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE | ViewFlags(w.viewUpper), nullptr, &key, nullptr);
    if (openRc != ERROR_SUCCESS) {
        return WriteAnswer(false, "Error: Failed to open/create key for writing. Win32 Error: " + NumB(openRc) +
                                      systext::Win32Words(static_cast<uint32_t>(openRc)));
    }
    if (w.type == REG_LINK) {
        MCP_Log(kLogError,
                "FM_System_WriteRegistryValue: Writing REG_LINK type may require specific handling. Attempting with "
                "RegSetValueExW.");
    }
    const LONG rc = RegSetValueExW(key, systext::Wide(Trim(w.valueName)).c_str(), 0, w.type,
                                   reinterpret_cast<const BYTE*>(w.bytes.data()), static_cast<DWORD>(w.bytes.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        return WriteAnswer(false, "Failed to write registry value. Win32 Error: " + NumB(rc) +
                                      systext::Win32Words(static_cast<uint32_t>(rc)));
    }
    return WriteAnswer(true, "Registry value '" + w.valueName + "' written successfully to key: " + w.subkey);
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
                    "Failed to create/open registry key. Path: " + subkey + ", Win32 Error: " + NumB(rc) +
                        systext::Win32Words(static_cast<uint32_t>(rc)));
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
        return Fail(who, "REGISTRY_ERROR",
                    "Failed to open parent key for deletion. Parent Path: " + parent +
                        ", Win32 Error: " + NumB(openRc) + systext::Win32Words(static_cast<uint32_t>(openRc)));
    }
    const LONG rc = RegDeleteTreeA(parentKey, systext::ToAnsi(leaf).c_str());
    RegCloseKey(parentKey);
    if (rc == ERROR_FILE_NOT_FOUND) {
        return Fail(who, "REGISTRY_ERROR", "Registry key not found for deletion: " + subkey, kLogWarn);
    }
    if (rc != ERROR_SUCCESS) {
        return Fail(who, "REGISTRY_ERROR",
                    "Failed to delete registry key. Path: " + subkey + ", Win32 Error: " + NumB(rc) +
                        systext::Win32Words(static_cast<uint32_t>(rc)));
    }
    const std::string text = "Registry key and sub-tree deleted successfully: " + subkey;
    systext::Log(kLogInfo, std::string(who) + ": " + text);
    return Response("COMPLETED", text);
}

int32_t FM_System_DeleteRegistryValue(int32_t doc) {
    const char* who = "FM_System_DeleteRegistryValue";
    const ToolArgs args(doc);
    const std::string root = systext::Utf8(args.WideText("root_key"));
    const std::string subkey = systext::Utf8(args.WideText("subkey_path"));
    const std::string value = systext::Utf8(args.WideText("value_name"));
    const std::string view = Upper(systext::Utf8(args.WideText("view", L"DEFAULT")));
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
                    "Failed to open registry key for deletion. Path: " + subkey + ", Win32 Error: " + NumB(openRc) +
                        systext::Win32Words(static_cast<uint32_t>(openRc)));
    }
    const LONG rc = RegDeleteValueA(key, systext::ToAnsi(Trim(value)).c_str());
    RegCloseKey(key);
    if (rc == ERROR_FILE_NOT_FOUND) {
        return Fail(who, "REGISTRY_ERROR", "Registry value '" + value + "' not found in key: " + subkey, kLogWarn);
    }
    if (rc != ERROR_SUCCESS) {
        return Fail(who, "REGISTRY_ERROR",
                    "Failed to delete registry value. Name: " + value + ", Path: " + subkey +
                        ", Win32 Error: " + NumB(rc) + systext::Win32Words(static_cast<uint32_t>(rc)));
    }
    const std::string text = "Registry value '" + value + "' deleted successfully from key: " + subkey;
    systext::Log(kLogInfo, std::string(who) + ": " + text);
    return Response("COMPLETED", text);
}

int32_t FM_System_WriteRegistryValue(int32_t doc) {
    RegistryWrite w;
    if (const int32_t refused = ReadRegistryWrite(doc, w)) {
        return refused;
    }
    std::string why;
    if (!ResolveRegistryWrite(w, why)) {
        return WriteAnswer(false, why);
    }
    return StoreRegistryValue(w);
}
