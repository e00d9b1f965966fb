// Deep copies of subtrees and documents, merging, searching, and one-call extractors over JSON texts.
#include "json/duplicate.h"

#include "core/plain_text.h"
#include "json/error.h"
#include "json/getters.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/serializer.h"
#include "json/store.h"
#include "json/text.h"

namespace {

int32_t CodeOr(int32_t fallback) {
    const int32_t code = W_JSON_GetLastError();
    return code != 0 ? code : fallback;
}

// Members of an object as (key, id) pairs in key order; taken before the walk so that changes made during the
// walk (a document merged into itself) cannot disturb it.
std::vector<std::pair<std::wstring, int32_t>> Members(int32_t object) {
    std::vector<std::wstring> keys;
    std::vector<int32_t> ids;
    INT_JSON_ObjMembers(object, &keys, ids);
    std::vector<std::pair<std::wstring, int32_t>> out;
    out.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        out.emplace_back(std::move(keys[i]), ids[i]);
    }
    return out;
}

int32_t Duplicate(int32_t source, int32_t parent);

bool DuplicateObjectChildren(int32_t source, int32_t copy) {
    if (!INT_JSON_ObjCheck(source)) {
        return false;
    }
    const JsonStore& s = INT_JSON_Store();
    for (const auto& [key, member] : Members(source)) {
        if (!INT_JSON_IsLive(s, member)) {
            continue;
        }
        const int32_t child = Duplicate(member, copy);
        if (child == 0) {
            return false;
        }
        if (INT_JSON_NodeAddChild(copy, child, key) != 0) {
            INT_FreeNodeRecursive(child);
            return false;
        }
    }
    return true;
}

bool DuplicateArrayChildren(int32_t source, int32_t copy) {
    const JsonStore& s = INT_JSON_Store();
    std::vector<int32_t> ids;
    if (INT_JSON_GetChildIDs(source, ids) < 0) {
        return false;
    }
    for (int32_t element : ids) {
        if (!INT_JSON_IsLive(s, element)) {
            continue;
        }
        const int32_t child = Duplicate(element, copy);
        if (child == 0) {
            return false;
        }
        if (INT_JSON_NodeAddChild(copy, child, std::wstring()) != 0) {
            INT_FreeNodeRecursive(child);
            return false;
        }
    }
    return true;
}

int32_t Duplicate(int32_t source, int32_t parent) {
    const JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, source)) {
        INT_JSON_SetErrorW("INT_Duplicate_CreateShell", L"Invalid or freed source Node ID provided: " + INT_Pad(source),
                           kJsonErrInvalidNode);
        return 0;
    }
    const int32_t type = s.nodes[source].type;
    // Texts do not move when the node table grows, so the source's views stay valid while the copy is made.
    const int32_t copy =
        INT_JSON_NodeCreate(type, parent, INT_JSON_KeyOf(s.nodes[source]), INT_JSON_ValueOf(s.nodes[source]));
    if (copy == 0) {
        return 0;
    }
    const bool ok = type == 1   ? DuplicateObjectChildren(source, copy)
                    : type == 2 ? DuplicateArrayChildren(source, copy)
                                : true;
    if (!ok) {
        INT_FreeNodeRecursive(copy);
        return 0;
    }
    return copy;
}

int32_t ValidatePair(int32_t dest, int32_t source, int32_t type, const wchar_t* kind) {
    const JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, dest)) {
        INT_JSON_SetErrorW("W_JSON_MergeDocuments", L"Invalid or freed destination Node ID: " + INT_Pad(dest),
                           kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    if (s.nodes[dest].type != type) {
        INT_JSON_SetErrorW("W_JSON_MergeDocuments",
                           L"Destination node (ID: " + INT_Pad(dest) + L") is not " + kind + L".", kJsonErrType);
        return kJsonErrType;
    }
    if (!INT_JSON_IsLive(s, source)) {
        INT_JSON_SetErrorW("W_JSON_MergeDocuments", L"Invalid or freed source Node ID: " + INT_Pad(source),
                           kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    if (s.nodes[source].type != type) {
        INT_JSON_SetErrorW("W_JSON_MergeDocuments", L"Source node (ID: " + INT_Pad(source) + L") is not " + kind + L".",
                           kJsonErrType);
        return kJsonErrType;
    }
    return 0;
}

int32_t MergeArrays(int32_t dest, int32_t source) {
    if (ValidatePair(dest, source, 2, L"an array") != 0) {
        return W_JSON_GetLastError();
    }
    std::vector<int32_t> ids;
    if (INT_JSON_GetChildIDs(source, ids) < 0) {
        return W_JSON_GetLastError();
    }
    const JsonStore& s = INT_JSON_Store();
    for (int32_t child : ids) {
        if (!INT_JSON_IsLive(s, child)) {
            INT_JSON_SetErrorW("INT_MergeArr_ProcessChild",
                               L"Source array contains invalid child reference ID: " + INT_Pad(child),
                               kJsonErrInvalidNode);
            return kJsonErrInvalidNode;
        }
        const int32_t copy = Duplicate(child, dest);
        if (copy == 0) {
            return CodeOr(kJsonErrCopy);
        }
        const int32_t rc = INT_JSON_NodeAddChild(dest, copy, std::wstring());
        if (rc != 0) {
            INT_FreeNodeRecursive(copy);
            return rc;
        }
    }
    return 0;
}

int32_t ReplaceMember(const std::wstring& key, int32_t member, int32_t destObject) {
    // The copy is made before the destination loses its member, so that merging a document into itself copies
    // the member rather than a freed node.
    const int32_t copy = Duplicate(member, destObject);
    if (copy == 0) {
        return CodeOr(kJsonErrCopy);
    }
    int32_t old = 0;
    const int32_t rc = INT_JSON_ObjRemove(destObject, key, &old);
    if (rc == 0) {
        INT_FreeNodeRecursive(old);
    }
    if (rc != 0 && rc != kJsonErrNotFound) {
        INT_FreeNodeRecursive(copy);
        return rc;
    }
    INT_JSON_ClearError();
    const int32_t added = INT_JSON_NodeAddChild(destObject, copy, key);
    if (added != 0) {
        INT_FreeNodeRecursive(copy);
        return added;
    }
    return 0;
}

int32_t MergeObjects(int32_t dest, int32_t source) {
    if (ValidatePair(dest, source, 1, L"an object") != 0) {
        return W_JSON_GetLastError();
    }
    if (!INT_JSON_ObjCheck(dest) || !INT_JSON_ObjCheck(source)) {
        return W_JSON_GetLastError();
    }
    const JsonStore& s = INT_JSON_Store();
    for (const auto& [key, member] : Members(source)) {
        if (!INT_JSON_IsLive(s, member)) {
            continue;
        }
        const int32_t rc = ReplaceMember(key, member, dest);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Root of a merge side; 0 with the code in `rc` on failure.
int32_t MergeRoot(int32_t doc, const wchar_t* side, int32_t& rc) {
    const int32_t root = INT_JSON_GetRootNode(doc);
    const JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, root)) {
        if (W_JSON_GetLastError() == 0) {
            INT_JSON_SetErrorW(
                "W_JSON_MergeDocuments",
                std::wstring(side) + L" document handle " + INT_Pad(doc) + L" is empty or has invalid root.",
                kJsonErrArgument);
        }
        rc = W_JSON_GetLastError();
        return 0;
    }
    const int32_t type = s.nodes[root].type;
    if (type != 1 && type != 2) {
        INT_JSON_SetErrorW(
            "W_JSON_MergeDocuments",
            std::wstring(side) + L" document root node (ID: " + INT_Pad(root) + L") must be an Object or Array.",
            kJsonErrType);
        rc = kJsonErrType;
        return 0;
    }
    return root;
}

struct SearchState {
    std::wstring keyFilter;
    std::wstring valueFilter;
    std::wstring result;
};

bool Matches(const JsonNode& n, const SearchState& st) {
    if (!st.keyFilter.empty() && st.keyFilter != INT_JSON_KeyOf(n)) {
        return false;
    }
    switch (n.type) {
        case 3:
            return W_JSON_UnescapeString(std::wstring(INT_JSON_ValueOf(n))) == st.valueFilter;
        case 4:
        case 5:
            return INT_JSON_ValueOf(n) == st.valueFilter;
        case 6:
            return plain::LowerUnicode(st.valueFilter) == L"null";
        default:
            return false;
    }
}

void Visit(int32_t node, const std::wstring& path, SearchState& st) {
    const JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, node)) {
        return;
    }
    if (Matches(s.nodes[node], st)) {
        if (!st.result.empty()) {
            st.result += L',';
        }
        st.result += path;
    }
    const int32_t type = s.nodes[node].type;
    if (type == 1) {
        for (const auto& [key, member] : Members(node)) {
            Visit(member, path.empty() ? key : path + L"." + key, st);
        }
    } else if (type == 2) {
        std::vector<int32_t> ids;
        if (INT_JSON_GetChildIDs(node, ids) > 0) {
            for (size_t i = 0; i < ids.size(); ++i) {
                Visit(ids[i], path + L"[" + INT_Plain(static_cast<int64_t>(i)) + L"]", st);
            }
        }
    }
}

std::wstring ItemPath(const std::wstring& arrayPath, int32_t index, const std::wstring& field) {
    std::wstring path = arrayPath + L"[" + INT_Plain(index) + L"]";
    if (!field.empty()) {
        path += L"." + field;
    }
    return path;
}

}  // namespace

int32_t W_JSON_Node_DuplicateSubtree(int32_t sourceId, int32_t parentId) {
    JsonStoreGuard lock;
    return Duplicate(sourceId, parentId);
}

int32_t W_JSON_DuplicateHandle(int32_t doc) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCapacity || s.docs[doc].inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_DuplicateHandle",
                           L"Invalid or inactive source document handle provided: " + INT_Pad(doc), kJsonErrArgument);
        return 0;
    }
    const int32_t root = s.docs[doc].root;
    if (!INT_JSON_IsLive(s, root)) {
        INT_JSON_SetErrorW("W_JSON_DuplicateHandle",
                           L"Source handle " + INT_Pad(doc) + L" references an invalid or freed root node ID (" +
                               INT_Pad(root) + L").",
                           kJsonErrInvalidNode);
        return 0;
    }
    const int32_t copy = Duplicate(root, -1);
    if (copy == 0) {
        return 0;
    }
    return INT_JSON_NewDocHandle(copy);
}

int32_t W_JSON_CloneNode(int32_t sourceId, int32_t parentId) {
    JsonStoreGuard lock;
    JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, sourceId)) {
        INT_JSON_SetErrorW("W_JSON_CloneNode", L"Invalid or freed source Node ID provided: " + INT_Pad(sourceId),
                           kJsonErrInvalidNode);
        return 0;
    }
    if (!W_JSON_EnsureCapacity(s.nodeCount + 1, s.docCount)) {
        return 0;
    }
    const int32_t type = s.nodes[sourceId].type;
    const int32_t id = ++s.nodeCount;
    JsonNode& n = s.nodes[id];
    n.type = type;
    n.parent = parentId;
    try {
        n.key.Set(INT_JSON_KeyOf(s.nodes[sourceId]));
        n.value.Set(INT_JSON_ValueOf(s.nodes[sourceId]));
    } catch (const std::bad_alloc&) {
        INT_JSON_NodeDropTexts(n);
        n.type = 0;
        --s.nodeCount;
        INT_JSON_SetError("W_JSON_CloneNode", "Out of memory for the node's texts.", kJsonErrAlloc);
        return 0;
    }
    n.keyIndex = 0;
    n.kids.clear();
    INT_JSON_SetError("W_JSON_CloneNode (DEPRECATED)",
                      "Shallow copy performed. Use W_JSON_Node_DuplicateSubtree for deep copy.", kJsonErrInternal);
    return id;
}

int32_t W_JSON_MergeDocuments(int32_t destDoc, int32_t sourceDoc) {
    JsonStoreGuard lock;
    int32_t rc = 0;
    const int32_t dest = MergeRoot(destDoc, L"Destination", rc);
    if (dest == 0) {
        return rc;
    }
    const int32_t source = MergeRoot(sourceDoc, L"Source", rc);
    if (source == 0) {
        return rc;
    }
    const JsonStore& s = INT_JSON_Store();
    const int32_t destType = s.nodes[dest].type;
    const int32_t sourceType = s.nodes[source].type;
    if (destType != sourceType) {
        INT_JSON_SetErrorW("W_JSON_MergeDocuments",
                           L"Root node types of destination (" + INT_Pad(destType) + L") and source (" +
                               INT_Pad(sourceType) + L") documents do not match.",
                           kJsonErrType);
        return kJsonErrType;
    }
    return destType == 2 ? MergeArrays(dest, source) : MergeObjects(dest, source);
}

std::wstring W_JSON_Search(int32_t doc, const std::wstring& keyFilter, const std::wstring& valueFilter) {
    JsonStoreGuard lock;
    SearchState st{keyFilter, valueFilter, std::wstring()};
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCount || s.docs[doc].inUse == 0) {
        INT_JSON_SetError("W_JSON_Search", "Invalid document handle provided.", kJsonErrArgument);
    } else {
        const int32_t root = INT_JSON_GetRootNode(doc);
        if (!INT_JSON_IsLive(s, root)) {
            if (W_JSON_GetLastError() == 0) {
                INT_JSON_SetError("W_JSON_Search", "Document has invalid root node.", kJsonErrInvalidNode);
            }
        } else {
            Visit(root, std::wstring(), st);
        }
    }
    W_JSON_SetLastResult(st.result);
    return st.result;
}

std::wstring W_JSON_TextGetString(const std::wstring& jsonText, const std::wstring& path) {
    std::wstring out;
    const int32_t doc = W_JSON_ParseString(jsonText);
    if (doc != 0) {
        out = W_JSON_GetStringByPath(doc, path);
        INT_JSON_FreeHandleKeepError(doc);
    }
    W_JSON_SetLastResult(out);
    return out;
}

std::wstring W_JSON_TextGetNumber(const std::wstring& jsonText, const std::wstring& path) {
    std::wstring out = L"0";
    const int32_t doc = W_JSON_ParseString(jsonText);
    if (doc != 0) {
        const std::wstring number = W_JSON_GetNumberByPath(doc, path);
        if (W_JSON_GetLastError() == 0) {
            out = number;
        }
        INT_JSON_FreeHandleKeepError(doc);
    }
    W_JSON_SetLastResult(out);
    return out;
}

int32_t W_JSON_TextGetBoolean(const std::wstring& jsonText, const std::wstring& path) {
    const int32_t doc = W_JSON_ParseString(jsonText);
    if (doc == 0) {
        return -1;
    }
    const int32_t value = W_JSON_GetBooleanByPath(doc, path);
    const int32_t result = W_JSON_GetLastError() == 0 ? value : -1;
    INT_JSON_FreeHandleKeepError(doc);
    return result;
}

int32_t W_JSON_TextArrayLength(const std::wstring& jsonText, const std::wstring& path) {
    const int32_t doc = W_JSON_ParseString(jsonText);
    if (doc == 0) {
        return -1;
    }
    const int32_t length = W_JSON_ArrayGetLength(doc, path);
    INT_JSON_FreeHandleKeepError(doc);
    return length;
}

int32_t W_JSON_ExtractArrayAllStrings(const std::wstring& jsonText,
                                      const std::wstring& arrayPath,
                                      const std::wstring& field,
                                      std::vector<std::wstring>& out) {
    out.clear();
    const int32_t doc = W_JSON_ParseString(jsonText);
    if (doc == 0) {
        return -1;
    }
    int32_t result = W_JSON_ArrayGetLength(doc, arrayPath);
    if (result > 0) {
        out.reserve(static_cast<size_t>(result));
        for (int32_t i = 0; i < result; ++i) {
            std::wstring value = W_JSON_GetStringByPath(doc, ItemPath(arrayPath, i, field));
            if (W_JSON_GetLastError() != 0) {
                out.clear();
                result = -1;
                break;
            }
            out.push_back(std::move(value));
        }
    } else if (result < 0) {
        result = -1;
    }
    INT_JSON_FreeHandleKeepError(doc);
    return result;
}

std::wstring W_JSON_ExtractArrayObject(const std::wstring& jsonText, const std::wstring& arrayPath, int32_t index) {
    const int32_t doc = W_JSON_ParseString(jsonText);
    if (doc == 0) {
        return std::wstring();
    }
    std::wstring out;
    {
        JsonStoreGuard lock;
        const int32_t node = W_JSON_FindNodeByPath(doc, ItemPath(arrayPath, index, std::wstring()));
        const JsonStore& s = INT_JSON_Store();
        if (node != 0) {
            if (node > s.nodeCount) {
                INT_JSON_SetError("W_JSON_ExtractArrayObject", "Invalid Node ID found at specified path/index.",
                                  kJsonErrInvalidNode);
            } else if (s.nodes[node].type != 1 && s.nodes[node].type != 2) {
                INT_JSON_SetError("W_JSON_ExtractArrayObject", "Element at index is not an Object or Array.",
                                  kJsonErrType);
            } else {
                out = W_JSON_Node_ToString(node, 0, 0);
            }
        }
    }
    INT_JSON_FreeHandleKeepError(doc);
    W_JSON_SetLastResult(out);
    return out;
}

std::wstring W_JSON_TextArrayItemField(const std::wstring& jsonText,
                                       const std::wstring& arrayPath,
                                       int32_t index,
                                       const std::wstring& field) {
    std::wstring out;
    const int32_t doc = W_JSON_ParseString(jsonText);
    if (doc != 0) {
        out = W_JSON_GetStringByPath(doc, ItemPath(arrayPath, index, field));
        INT_JSON_FreeHandleKeepError(doc);
    }
    W_JSON_SetLastResult(out);
    return out;
}
