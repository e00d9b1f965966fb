// MemoryTools::Store, Recall, Delete and ListKeys.
#include <string>
#include <vector>

#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/plain_text.h"
#include "tools/registry/io_args.h"
#include "tools/registry/tool_args.h"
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
// The spellings of Store's direct text source.
constexpr const char* kStoreTextArgs[] = {"text", "input_text", "value"};

bool ReadBool(int32_t doc, const std::string& name, bool fallback) {
    return ToolArgs(doc).Flag(name, fallback);
}

// A present integer argument read with the standard number reader (minimum 0); false for objects and arrays.
bool ReadCount(int32_t doc, const std::string& name, int32_t& value) {
    return ToolArgs(doc).ReadInt(name, 0, 0, value);
}

// A string argument's text (status 1 of the tool I/O reader), empty allowed.
bool ReadStringValue(int32_t doc, const std::string& name, std::string& text) {
    const int32_t status = ToolArgs(doc).ReadIoText(name, true, text);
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
    const ToolArgs args(doc);
    int32_t nFile = 0;
    int32_t nMemory = 0;
    int32_t nText = 0;
    for (const char* n : kSourceFileArgs)
        nFile += args.Has(n) ? 1 : 0;
    for (const char* n : kSourceMemoryArgs)
        nMemory += args.Has(n) ? 1 : 0;
    for (const char* n : kStoreTextArgs)
        nText += args.Has(n) ? 1 : 0;
    const bool legacy = args.HasAny(kSourceLegacyArgs);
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
        const std::string name =
            INT_Memory_FirstPresent(doc, file ? std::span(kSourceFileArgs) : std::span(kSourceMemoryArgs));
        std::string text;
        if (args.ReadIoText(name, false, text) != 1 || plain::Trim(text).empty()) {
            return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER",
                                    "Parameter '" + name + "' must be a non-empty string.");
        }
        src.kind = file ? kIoSourceFile : kIoSourceMemory;
        src.name = INT_Memory_Wide(plain::Trim(text));
        return 0;
    }
    const std::string name = INT_Memory_FirstPresent(doc, kStoreTextArgs);
    std::string text;
    if (!INT_IO_ReadJsonAsText(doc, ToolArgs::Path(name), text, 1))
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER", "Parameter '" + name + "' could not be extracted.");
    src.kind = kIoSourceText;
    src.name = INT_Memory_Wide(name);
    src.text = INT_Memory_Wide(text);
    return 0;
}

struct DeleteRequest {
    std::string pattern;  // trimmed, not empty
    int32_t target = kTargetBoth;
    bool dryRun = false;
    int32_t listMax = 0;  // how many matched names the report lists; 0 lists none
    bool wildcard = false;
};

struct DeleteTally {
    int32_t matchedTemp = 0;
    int32_t deletedTemp = 0;
    int32_t matchedPerm = 0;
    int32_t deletedPerm = 0;
    int32_t failedPerm = 0;
    std::vector<std::string> listed;
    bool listTruncated = false;

    // Lists `name` while the list has room; false when nothing is listed or the list is full.
    bool Offer(const std::string& name, int32_t listMax) {
        if (listMax <= 0)
            return false;
        if (static_cast<int32_t>(listed.size()) < listMax) {
            listed.push_back(name);
            return true;
        }
        listTruncated = true;
        return false;
    }
};

// Delete's pattern, target and options; 0 when they are valid, else an ERROR response.
int32_t ReadDeleteRequest(int32_t doc, DeleteRequest& req) {
    std::string pattern;
    bool have = INT_Memory_ReadText(doc, "key", pattern, 0);
    if (!have) {
        have = INT_Memory_ReadText(doc, "pattern", pattern, 0) && !pattern.empty();
    }
    if (!have)
        return INT_Memory_Error(kDeleteTool, "MISSING_PARAMETER", "Missing required parameter: key.");
    req.pattern = plain::Trim(pattern);
    if (req.pattern.empty())
        return INT_Memory_Error(kDeleteTool, "INVALID_PARAMETER", "Parameter 'key' must not be empty.");

    if (INT_Memory_Present(doc, "persistent"))
        req.target = ReadBool(doc, "persistent", false) ? kTargetPermanent : kTargetTemp;
    req.target = ApplyPersistenceFilter(doc, req.target);
    req.dryRun = ReadBool(doc, "dry_run", false);
    if (INT_Memory_Present(doc, "list_max"))
        ReadCount(doc, "list_max", req.listMax);
    req.wildcard = req.pattern.find_first_of("*?") != std::string::npos;

    if (req.target != kTargetTemp) {
        if (req.pattern.find_first_of("\\/:") != std::string::npos) {
            return INT_Memory_Error(kDeleteTool, "INVALID_PARAMETER",
                                    "Permanent deletion pattern must not contain path separators.");
        }
        if (req.pattern.find("..") != std::string::npos)
            return INT_Memory_Error(kDeleteTool, "INVALID_PARAMETER",
                                    "Permanent deletion pattern must not contain '..'.");
    }
    return 0;
}

void DeletePermanentKeys(const DeleteRequest& req, DeleteTally& tally) {
    const std::vector<MemoryFile> files = req.wildcard
                                              ? INT_Memory_MatchKeyFiles(req.pattern, INT_Memory_Wide(req.pattern))
                                              : INT_Memory_FilesOfKey(req.pattern);
    for (const MemoryFile& file : files) {
        ++tally.matchedPerm;
        tally.Offer(file.listed, req.listMax);
        if (!req.dryRun) {
            if (INT_Memory_DeleteFolderFile(file.name))
                ++tally.deletedPerm;
            else
                ++tally.failedPerm;
        }
    }
}

void DeleteTemporaryKeys(const DeleteRequest& req, DeleteTally& tally) {
    const std::vector<std::string> keys = INT_Memory_CollectMapKeys(
        [&](const std::string& key) { return req.wildcard ? ISLIKE(key, req.pattern) != 0 : key == req.pattern; });
    tally.matchedTemp = static_cast<int32_t>(keys.size());
    for (const std::string& key : keys) {
        if (!tally.Offer(key, req.listMax))
            break;
    }
    if (req.dryRun)
        return;
    for (const std::string& key : keys) {
        INT_Memory_RemoveMapKey(key);
        ++tally.deletedTemp;
    }
}

void FillDeleteReport(const ToolPayload& payload, const DeleteRequest& req, const DeleteTally& tally) {
    payload.SetText(L"pattern", INT_Memory_Wide(req.pattern));
    payload.SetText(L"match_mode", req.wildcard ? L"wildcard" : L"exact");
    payload.SetText(L"target", TargetName(req.target));
    payload.SetNumber(L"dry_run", req.dryRun ? 1 : 0);
    payload.SetNumber(L"matched.temp", tally.matchedTemp);
    payload.SetNumber(L"matched.permanent", tally.matchedPerm);
    payload.SetNumber(L"deleted.temp", tally.deletedTemp);
    payload.SetNumber(L"deleted.permanent", tally.deletedPerm);
    payload.SetNumber(L"deleted.total", tally.deletedTemp + tally.deletedPerm);
    payload.SetNumber(L"failed.permanent", tally.failedPerm);
    payload.SetNumber(L"list.max", req.listMax);
    payload.SetNumber(L"list.count", static_cast<double>(tally.listed.size()));
    payload.SetNumber(L"list.truncated", tally.listTruncated ? 1 : 0);
    if (req.listMax > 0 && !tally.listed.empty()) {
        W_JSON_EnsureArrayByPath(payload.doc(), L"deleted_keys");
        for (const std::string& name : tally.listed)
            W_JSON_ArrayAppendString(payload.doc(), L"deleted_keys", INT_Memory_Wide(name));
    }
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
        persist = ReadBool(doc, "persistent", persist != 0) ? 1 : 0;

    int32_t ttl = 0;
    if (INT_Memory_Present(doc, "ttl_seconds") && !ReadCount(doc, "ttl_seconds", ttl))
        return INT_Memory_Error(kStoreTool, "INVALID_PARAMETER", "Parameter 'ttl_seconds' must be an integer.");
    const bool overwrite = ReadBool(doc, "overwrite", true);
    const bool append = ReadBool(doc, "append", false);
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

    const ToolPayload payload;
    if (!payload)
        return INT_Memory_Error(kStoreTool, "INTERNAL_ERROR", "Failed to build payload document.");
    payload.SetNumber(L"ok", 1);
    payload.SetText(L"key", INT_Memory_Wide(key));
    payload.SetText(L"persistence", persist ? L"PERMANENT" : L"TEMP");
    payload.SetNumber(L"ttl_seconds", ttl);
    payload.SetNumber(L"append", append ? 1 : 0);
    payload.SetNumber(L"overwrite", overwrite ? 1 : 0);
    payload.SetNumber(L"text.len_chars", static_cast<double>(value.size()));
    payload.SetNumber(L"source.kind", src.kind);
    payload.SetText(L"source.name", src.name);
    payload.SetNumber(L"source.meta_pack_len", static_cast<double>(pack.size()));
    payload.SetNumber(L"source.orig_bytes_len", static_cast<double>(raw.size()));
    const int32_t response = payload.Respond("COMPLETED", true);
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
        if (INT_IO_ReadJsonAsText(doc, ToolArgs::Path("default_value"), text, 1)) {
            haveDefault = true;
            defaultValue = INT_Memory_Wide(text);
        }
    }
    const bool raw = ReadBool(doc, "raw", false);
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
        const ToolPayload payload;
        if (!payload)
            return INT_Memory_Error(kRecallTool, "JSON_BUILD_FAILED", "Failed to create payload doc.");
        payload.SetText(L"key", INT_Memory_Wide(key));
        payload.SetNumber(L"found", found ? 1 : 0);
        payload.SetNumber(L"is_temp", isTemp ? 1 : 0);
        payload.SetText(L"persistence", INT_Memory_Wide(persistence));
        payload.SetNumber(L"used_default", usedDefault ? 1 : 0);
        payload.SetNumber(L"value.total_chars", static_cast<double>(total));
        payload.SetNumber(L"value.returned_chars", static_cast<double>(returned.size()));
        payload.SetNumber(L"value.truncated", truncated ? 1 : 0);
        payload.SetText(L"value.text", returned);
        response = payload.Respond("COMPLETED", true);
    }
    if (!INT_Memory_HasExplicitOutput(doc))
        return response;
    return INT_Memory_RouteOutput(kRecallTool, doc, response, kIoSourceText, L"memory_value", returned, 0);
}

int32_t FM_Memory_Delete(int32_t doc) {
    DeleteRequest req;
    if (const int32_t refused = ReadDeleteRequest(doc, req))
        return refused;
    DeleteTally tally;
    if (req.target != kTargetTemp)
        DeletePermanentKeys(req, tally);
    if (req.target != kTargetPermanent && MCP_MemoryTreeReady())
        DeleteTemporaryKeys(req, tally);

    const ToolPayload payload;
    if (!payload) {
        return INT_Memory_Error(kDeleteTool, "JSON_BUILD_FAILED",
                                "Failed to create payload doc: " + W_JSON_GetLastErrorTextUtf8());
    }
    FillDeleteReport(payload, req, tally);
    const std::wstring text = payload.Serialize(true);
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
    const bool raw = ReadBool(doc, "raw", false);
    const bool withMeta = ReadBool(doc, "with_meta", false);
    const std::string list = MCP_MemoryListKeys(target, filter);
    const std::vector<std::string> names = SplitCrLf(list);

    std::wstring routed;
    int32_t response = 0;
    if (raw) {
        routed = INT_Memory_Wide(list);
        response = INT_Memory_Completed(routed);
    } else {
        const JsonDoc array(W_JSON_ParseString(L"[]"));
        if (!array)
            return INT_Memory_Error(kListKeysTool, "JSON_BUILD_FAILED",
                                    "Failed to create result document for key list.");
        for (const std::string& name : names)
            W_JSON_ArrayAppendString(array.get(), L"", INT_Memory_Wide(name));
        const std::wstring arrayText = W_JSON_ToString(array.get(), 0, 0);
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
