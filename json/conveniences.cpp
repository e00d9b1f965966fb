// Short compositions of the library's operations over documents and paths.
#include "json/conveniences.h"

#include <algorithm>

#include "json/editing.h"
#include "json/error.h"
#include "json/getters.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "json/parser.h"
#include "json/path.h"
#include "json/serializer.h"
#include "json/setters.h"
#include "json/store.h"
#include "core/text_encoding.h"
#include "json/json_doc.h"

std::wstring W_JSON_GetObjectAsString(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return std::wstring();
    }
    const int32_t type = INT_JSON_Store().nodes[node].type;
    if (type != 1 && type != 2) {
        INT_JSON_SetError("W_JSON_GetObjectAsString", "Node found at path is not an Object or Array.", kJsonErrType);
        return std::wstring();
    }
    std::wstring text = W_JSON_Node_ToString(node, 0, 0);
    INT_JSON_SetLastResultW(text);
    return text;
}

std::wstring W_JSON_GetFirstKeyByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t object = W_JSON_GetObjectByPath(doc, path);
    if (object == 0) {
        return std::wstring();
    }
    if (!INT_JSON_ObjCheck(object)) {
        return std::wstring();
    }
    std::vector<std::wstring> keys;
    std::vector<int32_t> ids;
    INT_JSON_ObjMembers(object, &keys, ids);
    return keys.empty() ? std::wstring() : keys.front();
}

std::wstring W_JSON_GetNextKeyByPath(int32_t doc, const std::wstring& path, const std::wstring& key) {
    JsonStoreGuard lock;
    const int32_t object = W_JSON_GetObjectByPath(doc, path);
    if (object == 0) {
        return std::wstring();
    }
    if (!INT_JSON_ObjCheck(object)) {
        return std::wstring();
    }
    std::vector<std::wstring> keys;
    std::vector<int32_t> ids;
    INT_JSON_ObjMembers(object, &keys, ids);
    const auto at = std::lower_bound(keys.begin(), keys.end(), key);
    if (at == keys.end() || *at != key || at + 1 == keys.end()) {
        return std::wstring();
    }
    return *(at + 1);
}

int32_t W_JSON_FindOrEnsureNodeByPath(int32_t doc, const std::wstring& path, int32_t create) {
    return create != 0 ? W_JSON_EnsurePath(doc, path) : W_JSON_FindNodeByPath(doc, path);
}

int32_t W_JSON_FindNodeByPathEx(int32_t doc, const std::wstring& path) {
    return W_JSON_FindNodeByPath(doc, path);
}

int32_t W_JSON_NewObjectDoc() {
    return W_JSON_ParseString(L"{}");
}

int32_t W_JSON_NewArrayFromStrings(const std::vector<std::string>& items) {
    JsonDoc doc(W_JSON_ParseString(L"[]"));
    if (!doc) {
        return 0;
    }
    for (const std::string& item : items) {
        if (W_JSON_ArrayAppendString(doc.get(), std::wstring(), HTP_Utf8ToWide(item)) != 0) {
            return 0;
        }
    }
    return doc.release();
}

// The setters refuse a blank path, so the root is named "/" here.
int32_t W_JSON_MakeRootArray(int32_t doc) {
    if (doc <= 0 || W_JSON_EnsureArrayByPath(doc, L"/") != 0) {
        return 0;
    }
    return W_JSON_FindOrEnsureNodeByPath(doc, std::wstring(), 0);
}

int32_t W_JSON_MakeRootObject(int32_t doc) {
    if (doc <= 0 || W_JSON_EnsureObjectByPath(doc, L"/") != 0) {
        return 0;
    }
    return W_JSON_FindOrEnsureNodeByPath(doc, std::wstring(), 0);
}

void W_JSON_FreeHandleIfValid(int32_t doc) {
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
}

int32_t W_JSON_SetNumberByPathLong(int32_t doc, const std::wstring& path, int32_t value) {
    return W_JSON_ObjectSetNumberByPath(doc, path, static_cast<double>(value));
}
