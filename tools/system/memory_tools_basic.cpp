// MemoryTools::Store, Recall, Delete and ListKeys.
#include <string>
#include <vector>

#include "json/json.h"
#include "core/plain_text.h"
#include "tools/registry/io_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"
#include "tools/system/memory_internal.h"
#include "tools/system/memory_store.h"
#include "tools/system/memory_tools.h"
#include "tools/system/memory_tools_internal.h"
#include "core/base_files.h"

namespace {

constexpr char kStoreTool[] = "MemoryTools::Store";
constexpr char kRecallTool[] = "MemoryTools::Recall";
constexpr char kDeleteTool[] = "MemoryTools::Delete";
constexpr char kListKeysTool[] = "MemoryTools::ListKeys";
constexpr int32_t kTargetTemp = 0;
constexpr int32_t kTargetPermanent = 1;
constexpr int32_t kTargetBoth = 2;

std::string P(const std::string& name) {
    return INT_Memory_ArgPath(name);
}

bool ReadBool(int32_t doc, const std::string& name, int32_t defaultValue) {
    return INT_IO_ReadJsonBoolByPath(doc, P(name), defaultValue) != 0;
}

// A present integer argument read with the standard number reader (minimum 0); false for objects and arrays.
bool ReadCount(int32_t doc, const std::string& name, int32_t& value) {
    value = 0;
    if (JSON_ReadArgNumber(doc, P(name), value, 0, 0, 0, 0) != 1) {
        value = 0;
        return false;
    }
    if (value < 0)
        value = 0;
    return true;
}

// A string argument's text (status 1 of the tool I/O reader), empty allowed.
bool ReadStringValue(int32_t doc, const std::string& name, std::string& text) {
    const int32_t status = INT_IO_ReadJsonStringByPath(doc, P(name), 1, text);
    return status == 1 || status == 2;
}

// "temp"/"temporary" 0, "permanent"/"persistent" 1, "both"/"all" 2; anything else keeps `target`.
int32_t ApplyPersistenceFilter(int32_t doc, int32_t target) {
    if (!INT_Memory_Present(doc, "persistence_filter"))
        return target;
    std::string word;
    if (!ReadStringValue(doc, "persistence_filter", word))
        return target;
    word = plain::Lower(plain::Trim(word));
    if (word == "temp" || word == "temporary")
        return kTargetTemp;
    if (word == "permanent" || word == "persistent")
        return kTargetPermanent;
    if (word == "both" || word == "all")
        return kTargetBoth;
    return target;
}

const wchar_t* TargetName(int32_t target) {
    return target == kTargetTemp ? L"temp" : target == kTargetPermanent ? L"permanent" : L"both";
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    size_t start = 0;
    while (true) {
        const size_t pos = text.find("\r\n", start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 2;
    }
    return parts;
}

struct Source {
    int32_t kind = 0;
    std::wstring name;
    std::wstring text;
};

// Selects Store's input source; 0 on success, else an ERROR response.
int32_t SelectStoreSource(int32_t doc, Source& src) {
    static const char* const kFile[] = {"file_path", "path", "source_file"};
    static const char* const kMemory[] = {"source_memory_key", "memory_key", "source_key"};
    static const char* const kText[] = {"text", "input_text", "value"};
    int32_t nFile = 0;
    int32_t nMemory = 0;
    int32_t nText = 0;
    for (const char* n : kFile)
        nFile += INT_Memory_Present(doc, n) ? 1 : 0;
    for (const char* n : kMemory)
        nMemory += INT_Memory_Present(doc, n) ? 1 : 0;
    for (const char* n : kText)
        nText += INT_Memory_Present(doc, n) ? 1 : 0;
    const bool legacy = INT_IO_ArgExists(doc, P("source_type")) != 0 || INT_IO_ArgExists(doc, P("source_name")) != 0;
    const int32_t groups = (nFile > 0) + (nMemory > 0) + (nText > 0);
    if (legacy && groups > 0) {
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER",
                                "Do not mix legacy source_type/source_name with text/file_path/source_memory_key.");
    }
    if (legacy) {
        std::string code;
        std::wstring message;
        if (!MCP_IO_SelectSource(doc, "text", src.kind, src.name, src.text, code, message)) {
            return INT_Memory_ErrorW(kStoreTool, code.empty() ? "MISSING_PARAMETER" : code,
                                     message.empty() ? L"No input source provided." : message);
        }
        return 0;
    }
    if (nFile > 1) {
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER",
                                "Multiple file parameters provided. Use only the standard parameter 'file_path'.");
    }
    if (nMemory > 1) {
        return INT_Memory_Error(
            kStoreTool, "INVALID_PARAMETER",
            "Multiple memory parameters provided. Use only the standard parameter 'source_memory_key'.");
    }
    if (nText > 1) {
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER",
                                "Multiple direct-text parameters provided. Use only the standard parameter 'text'.");
    }
    if (groups == 0) {
        return INT_Memory_Error(
            kStoreTool, "MISSING_PARAMETER",
            "No input source provided. Specify exactly one of: text, file_path, source_memory_key.");
    }
    if (groups > 1) {
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER",
                                "Provide exactly ONE input source among: text/file_path/source_memory_key.");
    }
    if (nFile > 0 || nMemory > 0) {
        const bool file = nFile > 0;
        const std::string name = file ? INT_Memory_FirstPresent(doc, {"file_path", "path", "source_file"})
                                      : INT_Memory_FirstPresent(doc, {"source_memory_key", "memory_key", "source_key"});
        std::string text;
        if (INT_IO_ReadJsonStringByPath(doc, P(name), 0, text) != 1 || plain::Trim(text).empty()) {
            return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER",
                                    "Parameter '" + name + "' must be a non-empty string.");
        }
        src.kind = file ? kIoSourceFile : kIoSourceMemory;
        src.name = INT_Memory_Wide(plain::Trim(text));
        return 0;
    }
    const std::string name = INT_Memory_FirstPresent(doc, {"text", "input_text", "value"});
    std::string text;
    if (!INT_IO_ReadJsonAsText(doc, P(name), text, 1))
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER", "Parameter '" + name + "' could not be extracted.");
    src.kind = kIoSourceText;
    src.name = INT_Memory_Wide(name);
    src.text = INT_Memory_Wide(text);
    return 0;
}

int32_t NewPayload(const wchar_t* shape) {
    return W_JSON_ParseString(shape);
}

}  // namespace

int32_t FM_Memory_Store(int32_t doc) {
    std::string key;
    if (!INT_Memory_ReadText(doc, "key", key, 1) || plain::Trim(key).empty())
        return INT_Memory_Error(kStoreTool, "MISSING_PARAMETER", "Missing required parameter: key.");
    key = plain::Trim(key);

    int32_t persist = 0;
    INT_IO_ReadPersistFlag(doc, persist);
    if (INT_Memory_Present(doc, "persistence")) {
        std::string word;
        if (ReadStringValue(doc, "persistence", word)) {
            word = plain::Lower(plain::Trim(word));
            if (word == "permanent" || word == "persistent" || word == "perm" || word == "file")
                persist = 1;
            else if (word == "temp" || word == "temporary" || word == "tmp" || word == "memory")
                persist = 0;
        }
    }
    if (INT_Memory_Present(doc, "persistent"))
        persist = ReadBool(doc, "persistent", persist) ? 1 : 0;

    int32_t ttl = 0;
    if (INT_Memory_Present(doc, "ttl_seconds") && !ReadCount(doc, "ttl_seconds", ttl))
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER", "Parameter 'ttl_seconds' must be an integer.");
    const bool overwrite = ReadBool(doc, "overwrite", 1);
    const bool append = ReadBool(doc, "append", 0);
    std::wstring delimiter = L"\r\n";
    if (INT_Memory_Present(doc, "append_delimiter")) {
        std::string text;
        if (INT_Memory_ReadText(doc, "append_delimiter", text, 0))
            delimiter = INT_Memory_Wide(text);
    }

    Source src;
    if (const int32_t refused = SelectStoreSource(doc, src))
        return refused;
    std::wstring loaded;
    std::string pack;
    std::string raw;
    std::string code;
    std::wstring message;
    if (!MCP_IO_ReadSourceTextW(src.kind, src.name, src.text, loaded, pack, raw, code, message)) {
        return INT_Memory_ErrorW(kStoreTool, code.empty() ? "LOAD_FAILED" : code,
                                 message.empty() ? L"Failed to load input source." : message);
    }

    std::wstring old;
    if (MCP_MemoryKeyExists(key)) {
        if (append)
            old = MCP_MemoryRecall(key);
        else if (!overwrite)
            return INT_Memory_Error(kStoreTool, "ALREADY_EXISTS", "Key already exists and overwrite=FALSE.");
    }
    std::wstring value = loaded;
    if (append && !old.empty())
        value = loaded.empty() ? old : old + delimiter + loaded;
    if (MCP_MemoryStore(key, value, persist, ttl, 0) == 0)
        return INT_Memory_Error(kStoreTool, "STORE_FAILED", "Failed to store value. Check logs and permissions.");

    const int32_t payload = NewPayload(L"{}");
    if (payload <= 0)
        return INT_Memory_Error(kStoreTool, "INTERNAL_ERROR", "Failed to build payload document.");
    W_JSON_ObjectSetNumberByPath(payload, L"ok", 1);
    W_JSON_SetStringByPath(payload, L"key", INT_Memory_Wide(key));
    W_JSON_SetStringByPath(payload, L"persistence", persist ? L"PERMANENT" : L"TEMP");
    W_JSON_ObjectSetNumberByPath(payload, L"ttl_seconds", ttl);
    W_JSON_ObjectSetNumberByPath(payload, L"append", append ? 1 : 0);
    W_JSON_ObjectSetNumberByPath(payload, L"overwrite", overwrite ? 1 : 0);
    W_JSON_ObjectSetNumberByPath(payload, L"text.len_chars", static_cast<double>(value.size()));
    W_JSON_ObjectSetNumberByPath(payload, L"source.kind", src.kind);
    W_JSON_SetStringByPath(payload, L"source.name", src.name);
    W_JSON_ObjectSetNumberByPath(payload, L"source.meta_pack_len", static_cast<double>(pack.size()));
    W_JSON_ObjectSetNumberByPath(payload, L"source.orig_bytes_len", static_cast<double>(raw.size()));
    const std::wstring text = W_JSON_ToString(payload, 1, 2);
    W_JSON_FreeHandle(payload);
    const int32_t response = INT_Memory_Completed(text);
    if (!INT_Memory_HasExplicitOutput(doc))
        return response;
    return INT_Memory_RouteOutput(kStoreTool, doc, response, kIoSourceMemory, INT_Memory_Wide(key), loaded, 1);
}

int32_t FM_Memory_Recall(int32_t doc) {
    std::string key;
    bool haveKey = false;
    for (const char* name : {"key", "source_key", "source_memory_key", "memory_key"}) {
        std::string text;
        if (!INT_Memory_ReadText(doc, name, text, 0))
            continue;
        if (std::string(name) == "memory_key" && text.empty())
            continue;
        key = text;
        haveKey = true;
        break;
    }
    if (!haveKey)
        return INT_Memory_Error(kRecallTool, "MISSING_PARAMETER", "Missing required parameter: key.");
    key = plain::Trim(key);
    if (key.empty())
        return INT_Memory_Error(kRecallTool, "INVALID_PARAMETER", "Parameter 'key' must not be empty.");

    bool haveDefault = false;
    std::wstring defaultValue;
    if (INT_Memory_Present(doc, "default_value")) {
        std::string text;
        if (INT_IO_ReadJsonAsText(doc, P("default_value"), text, 1)) {
            haveDefault = true;
            defaultValue = INT_Memory_Wide(text);
        }
    }
    const bool raw = ReadBool(doc, "raw", 0);
    int32_t maxChars = 0;
    if (INT_Memory_Present(doc, "max_chars"))
        ReadCount(doc, "max_chars", maxChars);

    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    const std::string stored = MCP_MemoryRecallEx(key, found, isTemp, type);
    std::wstring value;
    bool usedDefault = false;
    std::string persistence = "none";
    if (found) {
        value = INT_Memory_Wide(stored);
        persistence = plain::Lower(type);
    } else {
        isTemp = 0;
        if (haveDefault) {
            value = defaultValue;
            usedDefault = true;
        }
    }
    const size_t total = value.size();
    const bool truncated = maxChars > 0 && static_cast<size_t>(maxChars) < total;
    const std::wstring returned = truncated ? value.substr(0, static_cast<size_t>(maxChars)) : value;

    int32_t response = 0;
    if (raw) {
        response = INT_Memory_Completed(returned);
    } else {
        const int32_t payload = NewPayload(L"{}");
        if (payload <= 0)
            return INT_Memory_Error(kRecallTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
        W_JSON_SetStringByPath(payload, L"key", INT_Memory_Wide(key));
        W_JSON_ObjectSetNumberByPath(payload, L"found", found ? 1 : 0);
        W_JSON_ObjectSetNumberByPath(payload, L"is_temp", isTemp ? 1 : 0);
        W_JSON_SetStringByPath(payload, L"persistence", INT_Memory_Wide(persistence));
        W_JSON_ObjectSetNumberByPath(payload, L"used_default", usedDefault ? 1 : 0);
        W_JSON_ObjectSetNumberByPath(payload, L"value.total_chars", static_cast<double>(total));
        W_JSON_ObjectSetNumberByPath(payload, L"value.returned_chars", static_cast<double>(returned.size()));
        W_JSON_ObjectSetNumberByPath(payload, L"value.truncated", truncated ? 1 : 0);
        W_JSON_SetStringByPath(payload, L"value.text", returned);
        const std::wstring text = W_JSON_ToString(payload, 1, 2);
        W_JSON_FreeHandle(payload);
        response = INT_Memory_Completed(text);
    }
    if (!INT_Memory_HasExplicitOutput(doc))
        return response;
    return INT_Memory_RouteOutput(kRecallTool, doc, response, kIoSourceText, L"memory_value", returned, 0);
}

int32_t FM_Memory_Delete(int32_t doc) {
    std::string pattern;
    bool have = INT_Memory_ReadText(doc, "key", pattern, 0);
    if (!have) {
        have = INT_Memory_ReadText(doc, "pattern", pattern, 0) && !pattern.empty();
    }
    if (!have)
        return INT_Memory_Error(kDeleteTool, "MISSING_PARAMETER", "Missing required parameter: key.");
    pattern = plain::Trim(pattern);
    if (pattern.empty())
        return INT_Memory_Error(kDeleteTool, "INVALID_PARAMETER", "Parameter 'key' must not be empty.");

    int32_t target = kTargetBoth;
    if (INT_Memory_Present(doc, "persistent"))
        target = ReadBool(doc, "persistent", 0) ? kTargetPermanent : kTargetTemp;
    target = ApplyPersistenceFilter(doc, target);
    const bool dryRun = ReadBool(doc, "dry_run", 0);
    int32_t listMax = 0;
    if (INT_Memory_Present(doc, "list_max"))
        ReadCount(doc, "list_max", listMax);
    const bool wildcard = pattern.find_first_of("*?") != std::string::npos;

    if (target != kTargetTemp) {
        if (pattern.find_first_of("\\/:") != std::string::npos) {
            return INT_Memory_Error(kDeleteTool, "INVALID_PARAMETER",
                                    "Permanent deletion pattern must not contain path separators.");
        }
        if (pattern.find("..") != std::string::npos)
            return INT_Memory_Error(kDeleteTool, "INVALID_PARAMETER",
                                    "Permanent deletion pattern must not contain '..'.");
    }

    std::vector<std::string> listed;
    bool listTruncated = false;
    auto offer = [&](const std::string& name) {
        if (listMax <= 0)
            return false;
        if (static_cast<int32_t>(listed.size()) < listMax) {
            listed.push_back(name);
            return true;
        }
        listTruncated = true;
        return false;
    };

    int32_t matchedPerm = 0;
    int32_t deletedPerm = 0;
    int32_t failedPerm = 0;
    if (target != kTargetTemp) {
        const std::vector<MemoryFile> files =
            wildcard ? INT_Memory_MatchKeyFiles(pattern, INT_Memory_Wide(pattern)) : INT_Memory_FilesOfKey(pattern);
        for (const MemoryFile& file : files) {
            ++matchedPerm;
            offer(file.listed);
            if (!dryRun) {
                if (INT_Memory_DeleteFolderFile(file.name))
                    ++deletedPerm;
                else
                    ++failedPerm;
            }
        }
    }

    int32_t matchedTemp = 0;
    int32_t deletedTemp = 0;
    if (target != kTargetPermanent && MCP_MemoryTreeReady()) {
        const std::vector<std::string> keys = INT_Memory_CollectMapKeys(
            [&](const std::string& key) { return wildcard ? ISLIKE(key, pattern) != 0 : key == pattern; });
        matchedTemp = static_cast<int32_t>(keys.size());
        for (const std::string& key : keys) {
            if (!offer(key))
                break;
        }
        if (!dryRun) {
            for (const std::string& key : keys) {
                INT_Memory_RemoveMapKey(key);
                ++deletedTemp;
            }
        }
    }

    const int32_t payload = NewPayload(L"{}");
    if (payload <= 0) {
        return INT_Memory_Error(kDeleteTool, "JSON_BUILD_FAILED",
                                "Failed to create payload doc: " + W_JSON_GetLastErrorTextUtf8());
    }
    W_JSON_SetStringByPath(payload, L"pattern", INT_Memory_Wide(pattern));
    W_JSON_SetStringByPath(payload, L"match_mode", wildcard ? L"wildcard" : L"exact");
    W_JSON_SetStringByPath(payload, L"target", TargetName(target));
    W_JSON_ObjectSetNumberByPath(payload, L"dry_run", dryRun ? 1 : 0);
    W_JSON_ObjectSetNumberByPath(payload, L"matched.temp", matchedTemp);
    W_JSON_ObjectSetNumberByPath(payload, L"matched.permanent", matchedPerm);
    W_JSON_ObjectSetNumberByPath(payload, L"deleted.temp", deletedTemp);
    W_JSON_ObjectSetNumberByPath(payload, L"deleted.permanent", deletedPerm);
    W_JSON_ObjectSetNumberByPath(payload, L"deleted.total", deletedTemp + deletedPerm);
    W_JSON_ObjectSetNumberByPath(payload, L"failed.permanent", failedPerm);
    W_JSON_ObjectSetNumberByPath(payload, L"list.max", listMax);
    W_JSON_ObjectSetNumberByPath(payload, L"list.count", static_cast<double>(listed.size()));
    W_JSON_ObjectSetNumberByPath(payload, L"list.truncated", listTruncated ? 1 : 0);
    if (listMax > 0 && !listed.empty()) {
        W_JSON_EnsureArrayByPath(payload, L"deleted_keys");
        for (const std::string& name : listed)
            W_JSON_ArrayAppendString(payload, L"deleted_keys", INT_Memory_Wide(name));
    }
    const std::wstring text = W_JSON_ToString(payload, 1, 2);
    W_JSON_FreeHandle(payload);
    const int32_t response = INT_Memory_Completed(text);
    if (!INT_Memory_HasExplicitOutputReading(doc))
        return response;
    return INT_Memory_RouteOutput(kDeleteTool, doc, response, kIoSourceText, L"", text, -1);
}

int32_t FM_Memory_ListKeys(int32_t doc) {
    std::string word;
    if (INT_Memory_Present(doc, "persistence"))
        ReadStringValue(doc, "persistence", word);
    word = plain::Upper(plain::Trim(word));
    int32_t target = kTargetBoth;
    if (word == "PERMANENT")
        target = kTargetPermanent;
    else if (word == "TEMPORARY" || word == "TEMP")
        target = kTargetTemp;
    target = ApplyPersistenceFilter(doc, target);

    std::string filter = INT_Memory_FirstText(doc, {"key", "pattern"});
    const bool raw = ReadBool(doc, "raw", 0);
    const bool withMeta = ReadBool(doc, "with_meta", 0);
    const std::string list = MCP_MemoryListKeys(target, filter);
    const std::vector<std::string> names = SplitCrLf(list);

    std::wstring routed;
    int32_t response = 0;
    if (raw) {
        routed = INT_Memory_Wide(list);
        response = INT_Memory_Completed(routed);
    } else {
        const int32_t array = NewPayload(L"[]");
        if (array <= 0)
            return INT_Memory_Error(kListKeysTool, "JSON_BUILD_FAILED",
                                    "Failed to create result document for key list.");
        for (const std::string& name : names)
            W_JSON_ArrayAppendString(array, L"", INT_Memory_Wide(name));
        const std::wstring arrayText = W_JSON_ToString(array, 0, 0);
        W_JSON_FreeHandle(array);
        routed = arrayText;
        if (withMeta) {
            const int32_t count = static_cast<int32_t>(names.size());
            int32_t countTemp = 0;
            int32_t countPerm = 0;
            if (target == kTargetBoth) {
                countTemp = static_cast<int32_t>(SplitCrLf(MCP_MemoryListKeys(kTargetTemp, filter)).size());
                countPerm = static_cast<int32_t>(SplitCrLf(MCP_MemoryListKeys(kTargetPermanent, filter)).size());
            } else if (target == kTargetTemp) {
                countTemp = count;
            } else {
                countPerm = count;
            }
            routed = L"{\"keys\":" + arrayText + L",\"meta\":{\"count\":" + std::to_wstring(count) +
                     L",\"count_temp\":" + std::to_wstring(countTemp) + L",\"count_permanent\":" +
                     std::to_wstring(countPerm) + L",\"target\":\"" + TargetName(target) + L"\"}}";
        }
        response = INT_Memory_Completed(routed);
    }
    if (!INT_Memory_HasExplicitOutput(doc))
        return response;
    return INT_Memory_RouteOutput(kListKeysTool, doc, response, kIoSourceText, L"memory_keys", routed, 0);
}
