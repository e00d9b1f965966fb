// Typed getters by path and node-level navigation. They never change a document.
#include "json/getters.h"

#include <cwchar>
#include <cwctype>

#include "core/plain_text.h"
#include "json/error.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "json/path.h"

namespace {

int32_t TypeOf(const JsonStore& s, int32_t id) {
    return (id >= 1 && id <= s.nodeCount) ? s.nodes[id].type : 0;
}

std::wstring TypeIdTail(int32_t type, int32_t id) {
    return L" (Type: " + INT_Pad(type) + L", ID: " + INT_Pad(id) + L").";
}

}  // namespace

int32_t W_JSON_GetObjectByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return 0;
    }
    const int32_t type = TypeOf(INT_JSON_Store(), node);
    if (type != 1) {
        INT_JSON_SetErrorW("W_JSON_GetObjectByPath", L"Node found at path is not an object" + TypeIdTail(type, node),
                           kJsonErrType);
        return 0;
    }
    return node;
}

std::wstring W_JSON_GetStringByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return std::wstring();
    }
    const JsonStore& s = INT_JSON_Store();
    const int32_t type = TypeOf(s, node);
    if (type != 3) {
        INT_JSON_SetErrorW("W_JSON_GetStringByPath", L"Node found at path is not a string" + TypeIdTail(type, node),
                           kJsonErrType);
        return std::wstring();
    }
    return std::wstring(INT_JSON_ValueOf(s.nodes[node]));
}

std::wstring W_JSON_GetNumberByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return L"0";
    }
    const JsonStore& s = INT_JSON_Store();
    const int32_t type = TypeOf(s, node);
    if (type == 4 || type == 3) {
        return std::wstring(INT_JSON_ValueOf(s.nodes[node]));
    }
    if (type == 5) {
        return plain::LowerUnicode(plain::Trim(std::wstring(INT_JSON_ValueOf(s.nodes[node])))) == L"true" ? L"1" : L"0";
    }
    INT_JSON_SetErrorW("W_JSON_GetNumberByPath", L"Node found at path is not a number" + TypeIdTail(type, node),
                       kJsonErrType);
    return L"0";
}

int32_t W_JSON_GetBooleanByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return 0;
    }
    const JsonStore& s = INT_JSON_Store();
    const int32_t type = TypeOf(s, node);
    switch (type) {
        case 5: {
            const std::wstring v = plain::LowerUnicode(plain::Trim(std::wstring(INT_JSON_ValueOf(s.nodes[node]))));
            return (v == L"true" || v == L"1") ? 1 : 0;
        }
        case 3: {
            const std::wstring v = plain::LowerUnicode(plain::Trim(std::wstring(INT_JSON_ValueOf(s.nodes[node]))));
            return (v == L"true" || v == L"1" || v == L"yes" || v == L"on") ? 1 : 0;
        }
        case 4:
            return wcstod(std::wstring(INT_JSON_ValueOf(s.nodes[node])).c_str(), nullptr) != 0.0 ? 1 : 0;
        default:
            INT_JSON_SetErrorW("W_JSON_GetBooleanByPath",
                               L"Node found at path is not a boolean" + TypeIdTail(type, node), kJsonErrType);
            return 0;
    }
}

int32_t W_JSON_IsNullByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    return (node != 0 && TypeOf(INT_JSON_Store(), node) == 6) ? 1 : 0;
}

std::wstring W_JSON_GetValueAsString(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node == 0) {
        return std::wstring();
    }
    const JsonStore& s = INT_JSON_Store();
    const int32_t type = TypeOf(s, node);
    switch (type) {
        case 3:
        case 4:
        case 5:
            return std::wstring(INT_JSON_ValueOf(s.nodes[node]));
        case 6:
            return L"null";
        case 1:
        case 2:
            INT_JSON_SetErrorW("W_JSON_GetValueAsString",
                               L"Cannot get simple string value for complex type (Object/Array) at Node ID: " +
                                   INT_Pad(node) + L", Type: " + INT_Pad(type),
                               kJsonErrType);
            return std::wstring();
        default:
            INT_JSON_SetErrorW("W_JSON_GetValueAsString",
                               L"Cannot get string value for unknown or invalid type " + INT_Pad(type) +
                                   L" at Node ID: " + INT_Pad(node),
                               kJsonErrType);
            return std::wstring();
    }
}

int32_t W_JSON_ArrayGetLength(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCount || s.docs[doc].inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_ArrayGetLength", L"Invalid document handle provided: " + INT_Pad(doc),
                           kJsonErrArgument);
        return -1;
    }
    const std::wstring trimmed = plain::Trim(path);
    int32_t node = 0;
    if (!trimmed.empty()) {
        node = W_JSON_FindNodeByPath(doc, trimmed);
        if (node == 0) {
            return -1;
        }
    } else {
        node = INT_JSON_GetRootNode(doc);
        if (node < 1) {
            INT_JSON_SetErrorW("W_JSON_ArrayGetLength", L"Path resolved to an invalid Node ID: " + INT_Pad(node),
                               kJsonErrInvalidNode);
            return -1;
        }
    }
    if (node < 1 || node > s.nodeCount) {
        INT_JSON_SetErrorW("W_JSON_ArrayGetLength", L"Path resolved to an invalid Node ID: " + INT_Pad(node),
                           kJsonErrInvalidNode);
        return -1;
    }
    const int32_t type = s.nodes[node].type;
    if (type == 0) {
        INT_JSON_SetErrorW("W_JSON_ArrayGetLength",
                           L"Target node (ID: " + INT_Pad(node) + L") appears to be freed or invalid.",
                           kJsonErrInvalidNode);
        return -1;
    }
    if (type != 2) {
        INT_JSON_SetErrorW("W_JSON_ArrayGetLength",
                           L"Target node (ID: " + INT_Pad(node) + L") is not an array (Type: " + INT_Pad(type) + L").",
                           kJsonErrType);
        return -1;
    }
    return INT_JSON_GetChildCount(node);
}

int32_t W_JSON_Node_FindChildByName(int32_t objectId, const std::wstring& key) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    const std::wstring trimmed = plain::Trim(key);
    if (!INT_JSON_IsLive(s, objectId)) {
        INT_JSON_SetErrorW("W_JSON_Node_FindChildByName",
                           L"Invalid or freed parent Node ID provided: " + INT_Pad(objectId), kJsonErrInvalidNode);
        return 0;
    }
    const int32_t type = s.nodes[objectId].type;
    if (type != 1) {
        INT_JSON_SetErrorW(
            "W_JSON_Node_FindChildByName",
            L"Parent node (ID: " + INT_Pad(objectId) + L") is not an object (Type: " + INT_Pad(type) + L").",
            kJsonErrType);
        return 0;
    }
    if (trimmed.empty()) {
        INT_JSON_SetError("W_JSON_Node_FindChildByName", "Child key name cannot be empty.", kJsonErrArgument);
        return 0;
    }
    return INT_JSON_ObjCheck(objectId) ? INT_JSON_ObjFind(objectId, trimmed) : 0;
}

int32_t W_JSON_Node_GetChildByIndex(int32_t arrayId, int32_t position) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, arrayId)) {
        INT_JSON_SetErrorW("W_JSON_Node_GetChildByIndex",
                           L"Invalid or freed parent Node ID provided: " + INT_Pad(arrayId), kJsonErrInvalidNode);
        return 0;
    }
    const int32_t type = s.nodes[arrayId].type;
    if (type != 2) {
        INT_JSON_SetErrorW(
            "W_JSON_Node_GetChildByIndex",
            L"Parent node (ID: " + INT_Pad(arrayId) + L") is not an array (Type: " + INT_Pad(type) + L").",
            kJsonErrType);
        return 0;
    }
    std::vector<int32_t> ids;
    const int32_t count = INT_JSON_GetChildIDs(arrayId, ids);
    if (count < 0) {
        return 0;
    }
    if (count == 0 || position < 1 || position > count) {
        INT_JSON_SetErrorW("W_JSON_Node_GetChildByIndex",
                           L"Target index " + INT_Pad(position) + L" is out of the valid range [1.." + INT_Pad(count) +
                               L"] for parent node ID: " + INT_Pad(arrayId),
                           kJsonErrIndex);
        return 0;
    }
    if (position > static_cast<int32_t>(ids.size())) {
        INT_JSON_SetErrorW("W_JSON_Node_GetChildByIndex",
                           L"Internal Error: Index " + INT_Pad(position) +
                               L" exceeds bounds of retrieved child ID array (" +
                               INT_Pad(static_cast<int32_t>(ids.size())) + L").",
                           kJsonErrInternal);
        return 0;
    }
    const int32_t child = ids[static_cast<size_t>(position - 1)];
    if (!INT_JSON_IsLive(s, child)) {
        INT_JSON_SetErrorW("W_JSON_Node_GetChildByIndex",
                           L"Index " + INT_Pad(position) + L" for parent " + INT_Pad(arrayId) +
                               L" resolved to an invalid or freed child Node ID (" + INT_Pad(child) + L").",
                           kJsonErrInvalidNode);
        return 0;
    }
    return child;
}

int32_t W_JSON_Node_GetNextSibling(int32_t nodeId) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, nodeId)) {
        INT_JSON_SetErrorW("W_JSON_Node_GetNextSibling",
                           L"Invalid or freed current Node ID provided: " + INT_Pad(nodeId), kJsonErrInvalidNode);
        return 0;
    }
    const int32_t parent = s.nodes[nodeId].parent;
    if (parent <= 0) {
        return 0;
    }
    if (!INT_JSON_IsLive(s, parent)) {
        INT_JSON_SetErrorW("W_JSON_Node_GetNextSibling",
                           L"Node " + INT_Pad(nodeId) + L" has invalid or freed parent Node ID: " + INT_Pad(parent),
                           kJsonErrInvalidNode);
        return 0;
    }
    const int32_t parentType = s.nodes[parent].type;
    if (parentType == 1) {
        INT_JSON_SetError("W_JSON_Node_GetNextSibling",
                          "GetNextSibling is not reliably applicable to children of Object nodes due to undefined key "
                          "order.",
                          kJsonErrType);
        return 0;
    }
    if (parentType != 2) {
        INT_JSON_SetErrorW("W_JSON_Node_GetNextSibling",
                           L"Parent node (ID: " + INT_Pad(parent) + L") is not an Array or Object.", kJsonErrType);
        return 0;
    }
    std::vector<int32_t> ids;
    if (INT_JSON_GetChildIDs(parent, ids) < 0) {
        return 0;
    }
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
        if (ids[i] == nodeId) {
            return INT_JSON_IsLive(s, ids[i + 1]) ? ids[i + 1] : 0;
        }
    }
    return 0;
}

int32_t W_JSON_Node_GetParentID(int32_t nodeId) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (!INT_JSON_IsLive(s, nodeId)) {
        return 0;
    }
    const int32_t parent = s.nodes[nodeId].parent;
    return parent < 0 ? 0 : parent;
}
