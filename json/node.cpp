// Operations on node ids, replacement of the node at a path, and document validation.
#include "json/node.h"

#include "core/plain_text.h"
#include "json/error.h"
#include "json/getters.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "json/path.h"

namespace {

// The common id checks; false (with the record under `op`) for an id that is out of range or freed.
bool CheckNode(const char* op, int32_t nodeId) {
    // The caller holds the store lock. `nodeCount` never drops when a node is freed, so a freed id
    // passes the range test and is caught by its type 0. The range test has to come first, as it
    // protects the table access.
    const JsonStore& s = INT_JSON_Store();
    if (nodeId < 1 || nodeId > s.nodeCount) {
        INT_JSON_SetErrorW(op, L"Invalid node ID: " + INT_Plain(nodeId), kJsonErrInvalidNode);
        return false;
    }
    if (s.nodes[nodeId].type == 0) {
        INT_JSON_SetErrorW(op, L"Node ID " + INT_Plain(nodeId) + L" is not allocated", kJsonErrInvalidNode);
        return false;
    }
    return true;
}

// Swaps the element in its slot, so length and the other positions stay: with kids 4, 7, 9, index
// 1 and new node 12 the array becomes 4, 12, 9 and node 7 is freed. A bad index is refused before
// anything changes, and `newNode` then still belongs to the caller.
int32_t ReplaceInArray(int32_t array, int32_t index, int32_t newNode, int32_t oldNode) {
    JsonStore& s = INT_JSON_Store();
    std::vector<int32_t>& kids = s.nodes[array].kids;
    if (index < 0 || static_cast<size_t>(index) >= kids.size()) {
        INT_JSON_SetErrorW("INT_ReplaceNode_InArray", L"Could not find list item at index " + INT_Plain(index),
                           kJsonErrInternal);
        return kJsonErrInternal;
    }
    kids[static_cast<size_t>(index)] = newNode;
    s.nodes[newNode].parent = array;
    // Array elements have no key, so one left from earlier use as an object member is dropped.
    s.nodes[newNode].key.Clear();
    // Freed only once the slot names the new node, so the array never lists a freed id. The call
    // takes the store lock again, which works because the lock is recursive.
    INT_FreeNodeRecursive(oldNode);
    return 0;
}

// Replaces by removing the key and attaching the new node under it. Members are ordered by key, so
// the new one lands where the old one was. If the removal fails, `newNode` is untouched and still
// the caller's; a later failure frees it here.
int32_t ReplaceInObject(int32_t object, const std::wstring& key, int32_t newNode) {
    JsonStore& s = INT_JSON_Store();
    int32_t old = 0;
    const int32_t rc = INT_JSON_ObjRemove(object, key, &old);
    if (rc != 0) {
        return rc;
    }
    if (old > 0) {
        // An id that is no longer live must not be freed again. The mismatch is recorded, and the
        // replacement goes on.
        if (INT_JSON_IsLive(s, old)) {
            INT_FreeNodeRecursive(old);
        } else {
            INT_JSON_SetErrorW("INT_ReplaceNode_InObject",
                               L"Warning: Invalid node reference (ID: " + INT_Pad(old) +
                                   L") removed from tree for key '" + key + L"'.",
                               kJsonErrInternal);
        }
    }
    s.nodes[newNode].parent = object;
    try {
        // Must come before the attach: the inline form has no separate key list and sorts members
        // by this field.
        s.nodes[newNode].key.Set(key);
    } catch (const std::bad_alloc&) {
        INT_JSON_SetError("INT_ReplaceNode_InObject", "Out of memory for the member's key.", kJsonErrAlloc);
        INT_FreeNodeRecursive(newNode);
        return kJsonErrAlloc;
    }
    int32_t displaced = 0;  // none: the key was removed above
    // The key is passed as a view of the node's own text, which stays valid because nothing sets
    // that text again during the attach.
    const int32_t added = INT_JSON_ObjAttach(object, INT_JSON_KeyOf(s.nodes[newNode]), newNode, displaced);
    if (added != 0) {
        INT_FreeNodeRecursive(newNode);
        return added;
    }
    return 0;
}

}  // namespace

int32_t W_JSON_Node_GetType(int32_t nodeId) {
    JsonStoreGuard lock;
    if (!CheckNode("W_JSON_Node_GetType", nodeId)) {
        // Zero cannot be mistaken for a result, since no live node has type 0.
        return 0;
    }
    return INT_JSON_Store().nodes[nodeId].type;
}

std::wstring W_JSON_Node_GetName(int32_t nodeId) {
    JsonStoreGuard lock;
    if (!CheckNode("W_JSON_Node_GetName", nodeId)) {
        return std::wstring();
    }
    const JsonNode& n = INT_JSON_Store().nodes[nodeId];
    // An array gives an empty name whatever its key field holds. Empty also comes back for a bad
    // id or a node without a key; only the bad id makes a record.
    return n.type == 2 ? std::wstring() : std::wstring(INT_JSON_KeyOf(n));
}

int32_t W_JSON_ArrayGetLengthByNode(int32_t nodeId) {
    JsonStoreGuard lock;
    if (!CheckNode("W_JSON_ArrayGetLengthByNode", nodeId)) {
        // Failures give -1 because 0 is the length of an empty array.
        return -1;
    }
    const int32_t type = INT_JSON_Store().nodes[nodeId].type;
    if (type != 2) {
        INT_JSON_SetErrorW("W_JSON_ArrayGetLengthByNode",
                           L"Node ID " + INT_Plain(nodeId) + L" is not an array (type=" + INT_Plain(type) + L")",
                           kJsonErrType);
        return -1;
    }
    const int32_t count = INT_JSON_GetChildCount(nodeId);
    if (count < 0) {
        INT_JSON_SetErrorW("W_JSON_ArrayGetLengthByNode",
                           L"Failed to get child count for array node " + INT_Plain(nodeId), kJsonErrInternal);
        return -1;
    }
    return count;
}

std::wstring W_JSON_GetStringByNode(int32_t nodeId) {
    JsonStoreGuard lock;
    if (!CheckNode("W_JSON_GetStringByNode", nodeId)) {
        return std::wstring();
    }
    const JsonNode& n = INT_JSON_Store().nodes[nodeId];
    // Only type 3 is accepted, so a number's text is refused here with kJsonErrType;
    // JSON_Node_GetValue returns the text of any type.
    if (n.type != 3) {
        INT_JSON_SetErrorW("W_JSON_GetStringByNode",
                           L"Node ID " + INT_Plain(nodeId) + L" is not a string (type=" + INT_Plain(n.type) + L")",
                           kJsonErrType);
        return std::wstring();
    }
    // Copied while the lock is held, since the view is good only until the node's text is set
    // again or the node is freed.
    return std::wstring(INT_JSON_ValueOf(n));
}

std::wstring JSON_Node_GetValue(int32_t nodeId) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    // Only the range is checked. A freed id is not refused: its texts were emptied when it was
    // freed, so it gives an empty string and no record.
    if (nodeId < 1 || nodeId > s.nodeCount) {
        INT_JSON_SetError("JSON_Node_GetValue", "Invalid node ID", kJsonErrArgument);
        return std::wstring();
    }
    return std::wstring(INT_JSON_ValueOf(s.nodes[nodeId]));
}

int32_t INT_JSON_Node_IndexInParent(int32_t nodeId) {
    JsonStoreGuard lock;
    const int32_t parent = W_JSON_Node_GetParentID(nodeId);
    const JsonStore& s = INT_JSON_Store();
    // A parent of 0 is not live, so a node without a parent ends here, as does a member of an
    // object, which has no position.
    if (!INT_JSON_IsLive(s, parent) || s.nodes[parent].type != 2) {
        return -1;
    }
    std::vector<int32_t> ids;
    if (INT_JSON_GetChildIDs(parent, ids) < 0) {
        return -1;
    }
    // Linear search through a copy of the element ids: with ids 5, 8, 3, node 3 is at position 2.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == nodeId) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Returns 0 or an error code. The lock is held throughout, so the ids found stay valid up to the
// swap. All checks here come before the first change, so a node refused by one of them still
// belongs to the caller.
int32_t W_JSON_ReplaceNode(int32_t doc, const std::wstring& path, int32_t newNodeId) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCount || s.docs[doc].inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_ReplaceNode", L"Invalid document handle provided: " + INT_Pad(doc),
                           kJsonErrArgument);
        return kJsonErrArgument;
    }
    if (!INT_JSON_IsLive(s, newNodeId)) {
        INT_JSON_SetErrorW("W_JSON_ReplaceNode", L"Invalid or freed new Node ID provided: " + INT_Pad(newNodeId),
                           kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    const std::wstring trimmed = plain::Trim(path);
    // Catches the plain spellings of the root before any parsing; the untrimmed path is what gets
    // parsed below.
    if (trimmed.empty() || trimmed == L"/") {
        INT_JSON_SetError("W_JSON_ReplaceNode", "Cannot replace the root node using this function.", kJsonErrArgument);
        return kJsonErrArgument;
    }
    const JsonPathSegments* cached = INT_JSON_CachedSegments(path);
    if (cached == nullptr) {
        const int32_t code = W_JSON_GetLastError();
        // The fallback code keeps a failure without a record from returning 0, which means
        // success.
        return code != 0 ? code : kJsonErrEmptyPath;
    }
    // A path can pass the text test above and still parse to no segments, which again means the
    // root. The reads of the last segment below need at least one.
    if (cached->count == 0) {
        INT_JSON_SetError("W_JSON_ReplaceNode", "Cannot replace the root node using this function.", kJsonErrArgument);
        return kJsonErrArgument;
    }
    // The last segment is copied: resolving the path below goes through the same cache.
    const int32_t lastKind = cached->kinds.back();
    const std::wstring lastKey = cached->names.back();
    const int32_t lastIndex = cached->indexes.back();
    const int32_t old = W_JSON_FindNodeByPath(doc, path);
    if (old == 0) {
        const int32_t code = W_JSON_GetLastError();
        return code != 0 ? code : kJsonErrNotFound;
    }
    if (old > s.nodeCount || s.nodes[old].type == 0) {
        INT_JSON_SetErrorW("W_JSON_ReplaceNode",
                           L"Node to be replaced (ID: " + INT_Pad(old) + L") is invalid or freed.",
                           kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    // The parent comes from the node's own record, not from resolving the path a second time. A
    // node with parent 0 is refused by the live check.
    const int32_t parent = s.nodes[old].parent;
    if (!INT_JSON_IsLive(s, parent)) {
        INT_JSON_SetErrorW("W_JSON_ReplaceNode",
                           L"Parent node derived from path is invalid or freed (ID: " + INT_Pad(parent) + L").",
                           kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    const int32_t parentType = s.nodes[parent].type;
    // Segment kind and container type must agree: an index (1) needs an array (type 2), a key (0)
    // an object (type 1). A key segment whose parent is an array falls through to the type error
    // at the end.
    if (lastKind == 1 && parentType == 2) {
        return ReplaceInArray(parent, lastIndex, newNodeId, old);
    }
    if (lastKind == 0 && parentType == 1) {
        // ReplaceInObject uses member functions that expect an object which has passed this check.
        if (!INT_JSON_ObjCheck(parent)) {
            return W_JSON_GetLastError();
        }
        return ReplaceInObject(parent, lastKey, newNodeId);
    }
    INT_JSON_SetErrorW(
        "W_JSON_ReplaceNode",
        L"Parent node type mismatch (expected Object or Array based on path segment) at Node ID: " + INT_Pad(parent),
        kJsonErrType);
    return kJsonErrType;
}

// Checks the handle and the root only; nodes below the root are not visited. The result is 1 for
// valid and 0 for invalid.
int32_t W_JSON_Validate(int32_t doc) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCount) {
        INT_JSON_SetError("W_JSON_Validate", "Document handle is out of range.", kJsonErrArgument);
        return 0;
    }
    if (s.docs[doc].inUse == 0) {
        INT_JSON_SetError("W_JSON_Validate", "Document handle is inactive.", kJsonErrArgument);
        return 0;
    }
    const int32_t root = s.docs[doc].root;
    if (root < 1 || root > s.nodeCount) {
        INT_JSON_SetError("W_JSON_Validate", "Document references an invalid root node.", kJsonErrInvalidNode);
        return 0;
    }
    const int32_t type = s.nodes[root].type;
    // Only an object or array root passes, so a document whose root is a bare string or number
    // fails, as does a freed root (type 0). Success also writes the error record, with code 0,
    // replacing an earlier failure.
    if (type == 1 || type == 2) {
        INT_JSON_SetError("W_JSON_Validate", "Validation passed.", 0);
        return 1;
    }
    INT_JSON_SetError("W_JSON_Validate", "Document root has invalid node type.", kJsonErrType);
    return 0;
}

int32_t W_JSON_Repair(int32_t /*flag*/, int32_t /*value*/) {
    INT_JSON_SetError("W_JSON_Repair", std::string(), 0);
    return 0;
}
