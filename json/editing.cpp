// Editing of objects and arrays found by path, small documents from delimited text, and the array operations
// that report through the server log.
#include "json/editing.h"

#include "core/plain_text.h"
#include "json/error.h"
#include "json/getters.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/setters.h"
#include "json/store.h"
#include "json/text.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "json/json_doc.h"

namespace {

int32_t CodeOr(int32_t fallback) {
    const int32_t code = W_JSON_GetLastError();
    return code != 0 ? code : fallback;
}

// The path as it appears in log lines: UTF-8, blanks trimmed.
std::string LogPath(const std::wstring& path) {
    return HTP_WideToUtf8(plain::Trim(path));
}

std::string Num(int64_t n) {
    return std::to_string(n);
}

// Finds the array at `path` for an append; 0 with the code in `rc` when there is none.
int32_t FindArrayForAppend(const char* op, int32_t doc, const std::wstring& path, int32_t& rc) {
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        rc = CodeOr(kJsonErrNotFound);
        return 0;
    }
    if (INT_JSON_Store().nodes[node].type != 2) {
        INT_JSON_SetError(op, "Node found at path is not an array.", kJsonErrType);
        rc = kJsonErrType;
        return 0;
    }
    rc = 0;
    return node;
}

int32_t AppendScalar(const char* op, int32_t doc, const std::wstring& path, int32_t type, std::wstring&& value) {
    JsonStoreGuard lock;
    int32_t rc = 0;
    const int32_t array = FindArrayForAppend(op, doc, path, rc);
    if (array == 0) {
        return rc;
    }
    const int32_t node = INT_JSON_NodeCreate(type, array, std::wstring(), std::move(value));
    if (node == 0) {
        return CodeOr(kJsonErrAlloc);
    }
    rc = INT_JSON_NodeAddChild(array, node, std::wstring());
    if (rc != 0) {
        INT_FreeNodeRecursive(node);
    }
    return rc;
}

bool INT_SplitKeyValue(const std::wstring& item, std::wstring& key, std::wstring& value) {
    key.clear();
    value.clear();
    const std::wstring t = plain::Trim(item);
    if (t.empty()) {
        return false;
    }
    const size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) {
        key = t;
        return true;
    }
    if (eq == 0) {
        return false;
    }
    key = plain::Trim(t.substr(0, eq));
    value = plain::Trim(t.substr(eq + 1));
    return !key.empty();
}

// Finds the array at `path`, creating it when `ensure` is set; shared by the two logging lookups.
int32_t FindOrEnsureLoggedArray(const char* op, int32_t doc, const std::wstring& path, int32_t ensure) {
    int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node != 0) {
        return node;
    }
    if (ensure) {
        const int32_t rc = W_JSON_EnsureArrayByPath(doc, path);
        if (rc != 0) {
            INT_JSON_SetErrorCodeOnly(rc);
            return 0;
        }
        node = W_JSON_FindNodeByPath(doc, path);
        INT_JSON_Log(kLogDebug,
                     std::string(op) + ": Ensured ARRAY at '" + LogPath(path) + "' (node=" + Num(node) + ")");
        return node;
    }
    INT_JSON_SetErrorCodeOnly(kJsonErrNotFound);
    INT_JSON_Log(kLogWarn, std::string(op) + ": Path not found '" + LogPath(path) + "' (bEnsure=%FALSE)");
    return 0;
}

}  // namespace

int32_t W_JSON_ObjectRemoveKey(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return CodeOr(kJsonErrNotFound);
    }
    const JsonStore& s = INT_JSON_Store();
    const int32_t parent = s.nodes[node].parent;
    if (parent < 1 || parent > s.nodeCount) {
        INT_JSON_SetError("W_JSON_ObjectRemoveKey", "Node to remove has an invalid parent.", kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    if (s.nodes[parent].type != 1) {
        INT_JSON_SetError("W_JSON_ObjectRemoveKey", "Parent of the target node is not an object.", kJsonErrType);
        return kJsonErrType;
    }
    const std::wstring key(INT_JSON_KeyOf(s.nodes[node]));
    if (key.empty()) {
        INT_JSON_SetError("W_JSON_ObjectRemoveKey", "Target node does not have a key name (might be an array element).",
                          kJsonErrArgument);
        return kJsonErrArgument;
    }
    if (!INT_JSON_ObjCheck(parent)) {
        return W_JSON_GetLastError();
    }
    const int32_t rc = INT_JSON_ObjRemove(parent, key, nullptr);
    if (rc != 0) {
        return rc;
    }
    INT_FreeNodeRecursive(node);
    return 0;
}

std::wstring W_JSON_ObjectGetKeys(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    std::wstring text;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node != 0) {
        if (INT_JSON_Store().nodes[node].type != 1) {
            INT_JSON_SetError("W_JSON_ObjectGetKeys", "Node found at path is not an object.", kJsonErrType);
        } else if (INT_JSON_ObjCheck(node)) {
            std::vector<std::wstring> keys;
            std::vector<int32_t> ids;
            INT_JSON_ObjMembers(node, &keys, ids);
            const int32_t count = static_cast<int32_t>(keys.size());
            for (int32_t i = 0; i < count; ++i) {
                if (i > 0) {
                    text += L',';
                }
                text += keys[static_cast<size_t>(i)];
            }
        }
    }
    W_JSON_SetLastResult(text);
    return text;
}

int32_t W_JSON_ObjectFromPairs(const std::wstring& text) {
    INT_JSON_ClearError();
    JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return 0;
    }
    std::vector<std::wstring> chunks;
    W_JSON_SplitWString(text, L";", chunks);
    for (const std::wstring& chunk : chunks) {
        std::wstring key;
        std::wstring value;
        if (!INT_SplitKeyValue(chunk, key, value)) {
            continue;
        }
        if (W_JSON_SetStringByPath(doc.get(), key, value) != 0) {
            return 0;
        }
    }
    return doc.release();
}

int32_t W_JSON_ArrayAppendString(int32_t doc, const std::wstring& path, const std::wstring& text) {
    std::wstring copy = text;
    return AppendScalar("W_JSON_ArrayAppendString", doc, path, 3, std::move(copy));
}

int32_t W_JSON_ArrayAppendNumber(int32_t doc, const std::wstring& path, double number) {
    std::wstring text = INT_JSON_FormatNumber15(number);
    if (!W_JSON_IsValidNumber(text)) {
        INT_JSON_SetErrorW("W_JSON_ArrayAppendNumber",
                           L"Internal conversion resulted in an invalid number format: '" + text + L"'",
                           kJsonErrArgument);
        return kJsonErrArgument;
    }
    return AppendScalar("W_JSON_ArrayAppendNumber", doc, path, 4, std::move(text));
}

int32_t W_JSON_ArrayAppendBoolean(int32_t doc, const std::wstring& path, int32_t flag) {
    return AppendScalar("W_JSON_ArrayAppendBoolean", doc, path, 5, flag != 0 ? L"true" : L"false");
}

int32_t W_JSON_ArrayAppendNull(int32_t doc, const std::wstring& path) {
    return AppendScalar("W_JSON_ArrayAppendNull", doc, path, 6, std::wstring());
}

int32_t W_JSON_ArrayAppendRaw(int32_t doc, const std::wstring& path, const std::wstring& jsonText) {
    JsonStoreGuard lock;
    const char* op = "W_JSON_ArrayAppendRaw";
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCount) {
        INT_JSON_SetError(op, "Invalid document handle", kJsonErrArgument);
        return kJsonErrInternal;
    }
    if (s.docs[doc].inUse == 0) {
        INT_JSON_SetError(op, "Document handle not in use", kJsonErrArgument);
        return kJsonErrInternal;
    }
    if (jsonText.empty()) {
        INT_JSON_SetError(op, "Raw JSON cannot be empty", kJsonErrArgument);
        return kJsonErrInternal;
    }
    const int32_t array = W_JSON_FindNodeByPath(doc, path);
    if (array == 0) {
        INT_JSON_SetError(op, "Path not found", kJsonErrNotFound);
        return kJsonErrInternal;
    }
    if (s.nodes[array].type != 2) {
        INT_JSON_SetError(op, "Node is not an array", kJsonErrType);
        return kJsonErrInternal;
    }
    const int32_t parsed = W_JSON_ParseString(jsonText);
    if (parsed == 0) {
        INT_JSON_SetError(op, "Failed to parse raw JSON", kJsonErrParse);
        return kJsonErrInternal;
    }
    const int32_t root = W_JSON_Node_GetRootNode(parsed);
    if (root == 0) {
        W_JSON_FreeHandle(parsed);
        INT_JSON_SetError(op, "Parsed JSON has no root", kJsonErrParse);
        return kJsonErrInternal;
    }
    W_JSON_DetachRootNode(parsed);
    W_JSON_FreeHandle(parsed);
    if (INT_JSON_NodeAddChild(array, root, std::wstring()) != 0) {
        INT_FreeNodeRecursive(root);
        return kJsonErrInternal;
    }
    return 0;
}

int32_t W_JSON_ArrayRemoveElement(int32_t doc, const std::wstring& path, int32_t index) {
    JsonStoreGuard lock;
    const char* op = "W_JSON_ArrayRemoveElement";
    const int32_t array = W_JSON_FindNodeByPath(doc, path);
    if (array == 0) {
        return CodeOr(kJsonErrNotFound);
    }
    JsonStore& s = INT_JSON_Store();
    if (s.nodes[array].type != 2) {
        INT_JSON_SetError(op, "Node found at path is not an array.", kJsonErrType);
        return kJsonErrType;
    }
    const int32_t count = static_cast<int32_t>(s.nodes[array].kids.size());
    if (index < 0 || index >= count) {
        INT_JSON_SetErrorW(op, L"Index " + INT_Plain(index) + L" is out of range [0.." + INT_Plain(count - 1) + L"].",
                           kJsonErrIndex);
        return kJsonErrIndex;
    }
    std::vector<int32_t>& kids = s.nodes[array].kids;
    const int32_t element = kids[static_cast<size_t>(index)];
    kids.erase(kids.begin() + index);
    INT_FreeNodeRecursive(element);
    return 0;
}

int32_t W_JSON_ArrayFromDelimitedText(const std::wstring& text, const std::wstring& delimiter) {
    const std::wstring delim = delimiter.empty() ? std::wstring(L";") : delimiter;
    JsonDoc doc(W_JSON_ParseString(L"[]"));
    if (!doc) {
        return 0;
    }
    if (!plain::Trim(text).empty()) {
        std::vector<std::wstring> chunks;
        W_JSON_SplitWString(text, delim, chunks);
        for (const std::wstring& chunk : chunks) {
            if (W_JSON_ArrayAppendString(doc.get(), std::wstring(), plain::Trim(chunk)) != 0) {
                return 0;
            }
        }
    }
    return doc.release();
}

int32_t W_JSON_ArrayCount(int32_t nodeId, const std::wstring& path, int32_t ensure) {
    JsonStoreGuard lock;
    try {
        if (nodeId < 1) {
            if (plain::Trim(path).empty()) {
                INT_JSON_SetErrorCodeOnly(kJsonErrEmptyPath);
                INT_JSON_Log(kLogWarn, "W_JSON_ArrayCount: Empty path.");
                return -1;
            }
            // A node id below 1 names no document, so the path cannot be looked up in one.
            if (ensure) {
                INT_JSON_SetErrorCodeOnly(kJsonErrArgument);
                return -1;
            }
            INT_JSON_SetErrorCodeOnly(kJsonErrNotFound);
            INT_JSON_Log(kLogWarn, "W_JSON_ArrayCount: Path not found '" + LogPath(path) + "' (bEnsure=%FALSE)");
            return 0;
        }
        const JsonStore& s = INT_JSON_Store();
        if (nodeId > s.nodeCount || s.nodes[nodeId].type == 0) {
            INT_JSON_SetErrorCodeOnly(kJsonErrInvalidNode);
            INT_JSON_Log(kLogWarn, "W_JSON_ArrayCount: Invalid nodeID=" + Num(nodeId));
            return -1;
        }
        const int32_t type = s.nodes[nodeId].type;
        if (type != 2) {
            INT_JSON_SetErrorCodeOnly(kJsonErrType);
            INT_JSON_Log(kLogWarn,
                         "W_JSON_ArrayCount: Node=" + Num(nodeId) + " is Type=" + Num(type) + ", expected ARRAY=2");
            return 0;
        }
        const int32_t count = INT_JSON_GetChildCount(nodeId);
        if (count > kJsonMaxArrayNodes) {
            INT_JSON_SetErrorCodeOnly(kJsonErrArrayTooLarge);
            INT_JSON_Log(kLogWarn, "W_JSON_ArrayCount: ARRAY exceeds Max_Nodes=" + Num(kJsonMaxArrayNodes) +
                                       " (len=" + Num(count) + ")");
            return -1;
        }
        INT_JSON_Log(kLogDebug,
                     "W_JSON_ArrayCount: Retrieved ARRAY Count=" + Num(count) + " at path/node=" + Num(nodeId));
        return count;
    } catch (const std::exception&) {
        INT_JSON_SetErrorCodeOnly(kJsonErrInternal);
        INT_JSON_Log(kLogError, "W_JSON_ArrayCount: Runtime Error 7 at path='" + LogPath(path) +
                                    "' (doc/node=" + Num(nodeId) + ")");
        return -1;
    }
}

int32_t W_JSON_GetArrayByPath(int32_t doc, const std::wstring& path, int32_t ensure) {
    JsonStoreGuard lock;
    const char* op = "W_JSON_GetArrayByPath";
    try {
        if (doc == 0) {
            INT_JSON_SetErrorCodeOnly(kJsonErrArgument);
            INT_JSON_Log(kLogWarn, "W_JSON_GetArrayByPath: Invalid docHandle=0 for path '" +
                                       W_JSON_WStringToAnsi(plain::Trim(path)) + "'");
            return 0;
        }
        const int32_t node = FindOrEnsureLoggedArray(op, doc, path, ensure);
        if (node == 0) {
            return 0;
        }
        const int32_t type = W_JSON_GetTypeByPath(doc, path);
        if (type == 2) {
            const int32_t count = W_JSON_ArrayCount(node, std::wstring(), 0);
            INT_JSON_Log(kLogDebug, "W_JSON_GetArrayByPath: Retrieved ARRAY at '" + LogPath(path) +
                                        "' (node=" + Num(node) + ", size=" + Num(count) + ")");
            return node;
        }
        if (type == 0) {
            INT_JSON_SetErrorCodeOnly(kJsonErrInvalidNode);
            return 0;
        }
        INT_JSON_SetErrorCodeOnly(kJsonErrType);
        INT_JSON_Log(kLogWarn, "W_JSON_GetArrayByPath: Node at '" + LogPath(path) + "' is Type=" + Num(type) +
                                   ", expected ARRAY=2");
        return 0;
    } catch (const std::exception&) {
        INT_JSON_SetErrorCodeOnly(kJsonErrInternal);
        INT_JSON_Log(kLogError,
                     "W_JSON_GetArrayByPath: Runtime Error 7 at path '" + LogPath(path) + "' (doc=" + Num(doc) + ")");
        return 0;
    }
}

int32_t W_JSON_ArrayGetItem(int32_t doc, const std::wstring& path, int32_t position, int32_t ensure) {
    JsonStoreGuard lock;
    const char* op = "W_JSON_ArrayGetItem";
    try {
        if (doc == 0) {
            INT_JSON_SetErrorCodeOnly(kJsonErrArgument);
            INT_JSON_Log(kLogWarn, "W_JSON_ArrayGetItem: Invalid docHandle=0 for path '" +
                                       W_JSON_WStringToAnsi(plain::Trim(path)) + "'");
            return 0;
        }
        if (position < 0) {
            position = 1;
        }
        const int32_t node = FindOrEnsureLoggedArray(op, doc, path, ensure);
        if (node == 0) {
            return 0;
        }
        const int32_t type = INT_JSON_Store().nodes[node].type;
        if (type != 2) {
            // A node of another kind is reported, not converted: reading an item never changes the document.
            INT_JSON_SetErrorCodeOnly(kJsonErrType);
            INT_JSON_Log(kLogWarn, "W_JSON_ArrayGetItem: Node at '" + LogPath(path) + "' is Type=" + Num(type) +
                                       ", expected ARRAY=2");
            return 0;
        }
        const int32_t count = W_JSON_ArrayCount(node, path, 0);
        if (count < 1 || count < position) {
            INT_JSON_SetErrorCodeOnly(kJsonErrIndex);
            INT_JSON_Log(kLogWarn, "W_JSON_ArrayGetItem: Index " + Num(position) +
                                       " out of bounds (length=" + Num(count) + ") at '" + LogPath(path) + "'");
            return 0;
        }
        const int32_t element = W_JSON_Node_GetChildByIndex(node, position);
        if (element != 0) {
            INT_JSON_Log(kLogDebug, "W_JSON_ArrayGetItem: Retrieved ARRAY Item=" + Num(position) + " at '" +
                                        LogPath(path) + "' (child-node=" + Num(element) + ", length=" + Num(count) +
                                        ")");
            return element;
        }
        INT_JSON_SetErrorCodeOnly(kJsonErrNotFound);
        INT_JSON_Log(kLogWarn, "W_JSON_ArrayGetItem: Item at index " + Num(position) + " not found in ARRAY at '" +
                                   LogPath(path) + "' (node=" + Num(node) + ")");
        return 0;
    } catch (const std::exception&) {
        INT_JSON_SetErrorCodeOnly(kJsonErrInternal);
        INT_JSON_Log(kLogError, "W_JSON_ArrayGetItem: Runtime Error 7 at path '" + LogPath(path) +
                                    "' (doc=" + Num(doc) + ", index=" + Num(position) + ")");
        return 0;
    }
}
