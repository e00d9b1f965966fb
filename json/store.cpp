// The process-wide JSON node store, the document table and their free lists.
#include "json/store.h"

#include <algorithm>
#include <climits>
#include <new>

#include "core/plain_text.h"
#include "core/tree_maps.h"
#include "json/error.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "json/text.h"

namespace {

constexpr int32_t kInitialNodeCapacity = 5000;
constexpr int32_t kInitialDocCapacity = 50;
constexpr int32_t kInitialFreeIdCapacity = 100;
constexpr int32_t kInitialFreeHandleCapacity = 20;
constexpr int32_t kResetNodeCapacity = 10;
constexpr int32_t kResetDocCapacity = 5;
constexpr int32_t kResetFreeHandleCapacity = 5;
constexpr int32_t kResetFreeIdCapacity = 10;
constexpr int32_t kNodeGrowth = 500;
constexpr int32_t kDocGrowth = 10;
// Parent id of a node whose subtree is being freed; no real parent id is negative but -1.
constexpr int32_t kBeingFreed = INT32_MIN;

struct StoreLockHolder {
    CRITICAL_SECTION cs;
    StoreLockHolder() { InitializeCriticalSectionAndSpinCount(&cs, 4000); }
};

// All fields guarded by the store lock.
JsonStore gStore;

// Storage a freed id keeps for the next node that takes it: child tables up to this many ids. Larger ones are
// released, so that freed ids do not keep big tables alive. (Small owned texts are kept the same way, see
// INT_JSON_NodeDropTexts; parsed texts live in their document's arena.)
constexpr size_t kKeptChildIds = 64;
// Entries of the free walk's stack kept between walks.
constexpr size_t kKeptWalkEntries = 64 * 1024;
// The free walk's stack storage between walks (guarded by the store lock).
std::vector<std::pair<int32_t, bool>> gFreeWalkStack;
// How many node creations ahead a reused entry is loaded.
constexpr size_t kPrefetchDistance = 4;

// Sets a table to `size` entries (index 0 unused) keeping its content; growth is geometric underneath so that
// the fixed logical steps stay cheap on large documents.
template <typename T>
void ResizeTable(std::vector<T>& table, int32_t size) {
    const size_t want = static_cast<size_t>(size) + 1;
    if (want > table.capacity()) {
        table.reserve(std::max(want, table.capacity() + table.capacity() / 2));
    }
    table.resize(want);
}

// Releases every container of the live nodes (Init and Reset start over).
void ReleaseAllContainers() {
    for (int32_t id = 1; id <= gStore.nodeCount && id < static_cast<int32_t>(gStore.nodes.size()); ++id) {
        JsonNode& n = gStore.nodes[id];
        if (n.keyIndex != 0) {
            WsLnTreFree(n.keyIndex);
        }
    }
}

void Rebuild(int32_t nodeCapacity, int32_t docCapacity, int32_t freeIdCapacity, int32_t freeHandleCapacity) {
    ReleaseAllContainers();
    gStore.nodes.clear();
    INT_JSON_ArenaResetAll();
    gStore.nodes.shrink_to_fit();
    ResizeTable(gStore.nodes, nodeCapacity);
    gStore.capacity = nodeCapacity;
    gStore.nodeCount = 0;
    gStore.docs.assign(static_cast<size_t>(docCapacity) + 1, JsonDocSlot{});
    gStore.docCapacity = docCapacity;
    gStore.docCount = 0;
    gStore.freeIds.clear();
    gStore.freeIds.reserve(static_cast<size_t>(freeIdCapacity));
    gStore.freeHandles.clear();
    gStore.freeHandles.reserve(static_cast<size_t>(freeHandleCapacity));
    INT_JSON_ResetThreadState();
    INT_JSON_ResetPathCache();
}

void PushFreeId(int32_t id) {
    try {
        gStore.freeIds.push_back(id);
    } catch (const std::bad_alloc&) {
        // The id is lost to reuse; the store stays consistent.
    }
}

// Clears one node's entries and puts its id on the free list; its children are already freed.
void ReleaseNode(int32_t id) {
    JsonNode& n = gStore.nodes[id];
    if (n.keyIndex != 0) {
        WsLnTreFree(n.keyIndex);
    }
    n.type = 0;
    n.parent = 0;
    n.keyIndex = 0;
    if (n.kids.capacity() > kKeptChildIds) {
        std::vector<int32_t>().swap(n.kids);
    } else {
        n.kids.clear();
    }
    INT_JSON_NodeDropTexts(n);
    PushFreeId(id);
}

// Pushes the children of `id` (in reverse, so that they are visited in order) for a post-order walk.
void PushChildren(int32_t id, std::vector<std::pair<int32_t, bool>>& stack) {
    const JsonNode& n = gStore.nodes[id];
    const size_t mark = stack.size();
    if ((n.type == 2 || n.type == 1) && !n.kids.empty()) {
        for (int32_t child : n.kids) {
            if (child > 0) {
                stack.emplace_back(child, false);
                // The walk reaches the child soon: its entry starts loading now, beside its siblings', instead of
                // one cache miss after the other.
                if (child <= gStore.capacity) {
                    __builtin_prefetch(&gStore.nodes[child]);
                }
            }
        }
    } else if (n.type == 1 && n.keyIndex != 0) {
        for (int32_t it = WsLnTreFirst(n.keyIndex); it != 0; it = WsLnTreNext(it)) {
            const int32_t child = WsLnTreVal(it);
            if (child > 0) {
                stack.emplace_back(child, false);
            }
        }
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
}

}  // namespace

CRITICAL_SECTION& INT_JSON_StoreLock() {
    static StoreLockHolder holder;
    return holder.cs;
}

JsonStore& INT_JSON_Store() {
    return gStore;
}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle

void W_JSON_Init() {
    JsonStoreGuard lock;
    Rebuild(kInitialNodeCapacity, kInitialDocCapacity, kInitialFreeIdCapacity, kInitialFreeHandleCapacity);
}

void W_JSON_Reset() {
    JsonStoreGuard lock;
    Rebuild(kResetNodeCapacity, kResetDocCapacity, kResetFreeIdCapacity, kResetFreeHandleCapacity);
}

bool W_JSON_EnsureCapacity(int32_t nodesNeeded, int32_t handlesNeeded) {
    JsonStoreGuard lock;
    bool ok = true;
    if (gStore.capacity < nodesNeeded) {
        const int32_t newCapacity = std::max(nodesNeeded, gStore.capacity + kNodeGrowth);
        try {
            ResizeTable(gStore.nodes, newCapacity);
            gStore.capacity = newCapacity;
        } catch (const std::exception&) {
            INT_JSON_SetError("W_JSON_EnsureCapacity", "REDIM PRESERVE failed. Error: 7 (out of memory)",
                              kJsonErrAlloc);
            return false;
        }
        if (static_cast<int32_t>(gStore.nodes.size()) - 1 != newCapacity) {
            INT_JSON_SetError("W_JSON_EnsureCapacity", "Node array resize verification failed.", kJsonErrAlloc);
            return false;
        }
    }
    if (gStore.docCapacity < handlesNeeded) {
        const int32_t newCapacity = std::max(handlesNeeded, gStore.docCapacity + kDocGrowth);
        try {
            ResizeTable(gStore.docs, newCapacity);
            gStore.docCapacity = newCapacity;
        } catch (const std::exception&) {
            INT_JSON_SetError("W_JSON_EnsureCapacity", "REDIM PRESERVE failed. Error: 7 (out of memory)",
                              kJsonErrAlloc);
            return false;
        }
        if (static_cast<int32_t>(gStore.docs.size()) - 1 != newCapacity) {
            INT_JSON_SetError("W_JSON_EnsureCapacity", "Doc array resize failed.", kJsonErrAlloc);
            ok = false;
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Nodes

namespace {

// Takes an id and gives the node its type and parent (its texts are empty and its child table cleared, keeping its
// storage). 0 on failure (recorded).
int32_t TakeNode(int32_t type, int32_t parentId) {
    int32_t id = 0;
    if (!gStore.freeIds.empty()) {
        id = gStore.freeIds.back();
        gStore.freeIds.pop_back();
        // A freed entry is cold when its id comes back: start loading both cache lines of the entry that a node a
        // few creations from now takes, so that the load is done by the time it is written.
        const size_t waiting = gStore.freeIds.size();
        if (waiting >= kPrefetchDistance) {
            const int32_t ahead = gStore.freeIds[waiting - kPrefetchDistance];
            if (ahead <= gStore.capacity) {
                const char* entry = reinterpret_cast<const char*>(&gStore.nodes[ahead]);
                __builtin_prefetch(entry, 1);
                __builtin_prefetch(entry + 64, 1);
            }
        }
    } else {
        if (gStore.capacity < gStore.nodeCount + 1 && !W_JSON_EnsureCapacity(gStore.nodeCount + 100, gStore.docCount)) {
            return 0;
        }
        id = ++gStore.nodeCount;
    }
    if (id < 1 || id > gStore.capacity) {
        INT_JSON_SetErrorW("W_JSON_Node_Create",
                           L"Internal Error: New node index (" + INT_Plain(id) + L") is out of bounds (1 TO " +
                               INT_Plain(gStore.capacity) + L").",
                           kJsonErrInternal);
        return 0;
    }
    // Members and elements are held in the node (`kids`, empty already), so no container is made here.
    JsonNode& n = gStore.nodes[id];
    n.type = type;
    n.parent = parentId;
    n.keyIndex = 0;
    return id;
}

}  // namespace

int32_t INT_JSON_NodeCreate(int32_t type, int32_t parentId, std::wstring_view key, std::wstring_view value) {
    const int32_t id = TakeNode(type, parentId);
    if (id == 0) {
        return 0;
    }
    JsonNode& n = gStore.nodes[id];
    try {
        n.key.Set(key);
        n.value.Set(value);
    } catch (const std::bad_alloc&) {
        ReleaseNode(id);
        INT_JSON_SetError("W_JSON_Node_Create", "Out of memory for the node's texts.", kJsonErrAlloc);
        return 0;
    }
    return id;
}

int32_t INT_JSON_NodeCreateText(int32_t type,
                                int32_t parentId,
                                int32_t arena,
                                const wchar_t* value,
                                size_t valueLength) {
    const int32_t id = TakeNode(type, parentId);
    if (id == 0) {
        return 0;
    }
    if (valueLength != 0) {
        INT_JSON_NodeBorrow(id, arena, false, value, valueLength);
    }
    return id;
}

int32_t W_JSON_Node_Create(int32_t type, int32_t parentId, const std::wstring& key, const std::wstring& value) {
    JsonStoreGuard lock;
    if (type < 1 || type > 6) {
        INT_JSON_SetErrorW("W_JSON_Node_Create", L"Invalid node type: " + INT_Plain(type), kJsonErrType);
        return 0;
    }
    // Number and boolean texts are written out unchanged, so they must already be valid JSON.
    if (type == 4 && !W_JSON_IsValidNumber(value)) {
        INT_JSON_SetErrorW("W_JSON_Node_Create", L"Invalid number format provided: '" + value + L"'.",
                           kJsonErrArgument);
        return 0;
    }
    if (type == 5 && value != L"true" && value != L"false") {
        INT_JSON_SetErrorW("W_JSON_Node_Create", L"Invalid boolean value provided: '" + value + L"'.",
                           kJsonErrArgument);
        return 0;
    }
    return INT_JSON_NodeCreate(type, parentId, key, value);
}

int32_t INT_AddChildToObject(int32_t objectId, int32_t childId, std::wstring_view key) {
    // Keys rarely carry blanks at their ends: only those are copied to be trimmed.
    const bool padded = !key.empty() && (key.front() == L' ' || key.back() == L' ');
    const std::wstring trimmedCopy = padded ? plain::Trim(std::wstring(key)) : std::wstring();
    const std::wstring_view trimmed = padded ? std::wstring_view(trimmedCopy) : key;
    if (trimmed.empty()) {
        INT_JSON_SetErrorW("INT_AddChildToObject", L"Missing key for Object parent " + INT_Pad(objectId) + L".",
                           kJsonErrArgument);
        return kJsonErrArgument;
    }
    if (!INT_JSON_ObjCheck(objectId)) {
        return W_JSON_GetLastError();
    }
    JsonNode& child = gStore.nodes[childId];
    // The parser has put the key into the member already (borrowed from its arena): it is not copied again.
    if (INT_JSON_KeyOf(child) != trimmed) {
        try {
            child.key.Set(trimmed);
        } catch (const std::bad_alloc&) {
            INT_JSON_SetError("INT_AddChildToObject", "Out of memory for the member's key.", kJsonErrAlloc);
            return kJsonErrAlloc;
        }
    }
    int32_t displaced = 0;
    const int32_t rc = INT_JSON_ObjAttach(objectId, INT_JSON_KeyOf(child), childId, displaced);
    if (rc != 0) {
        return rc;
    }
    // The member that the key named before is released now that the key points to the new child.
    if (displaced > 0 && displaced != childId && INT_JSON_IsLive(gStore, displaced)) {
        INT_FreeNodeRecursive(displaced);
    }
    return 0;
}

int32_t INT_AddChildToArray(int32_t arrayId, int32_t childId) {
    JsonNode& a = gStore.nodes[arrayId];
    gStore.nodes[childId].key.Clear();
    try {
        if (a.kids.capacity() == 0) {
            a.kids.reserve(kJsonFirstChildIds);
        }
        a.kids.push_back(childId);
    } catch (const std::bad_alloc&) {
        INT_JSON_SetErrorW(
            "INT_AddChildToArray",
            L"LnLstAdd failed for ChildID=" + INT_Pad(childId) + L" to Parent Array ID=" + INT_Pad(arrayId),
            kJsonErrInternal);
        return kJsonErrInternal;
    }
    return 0;
}

int32_t INT_JSON_NodeAddChild(int32_t parentId, int32_t childId, std::wstring_view key) {
    if (parentId < 1 || parentId > gStore.nodeCount) {
        INT_JSON_SetErrorW("W_JSON_Node_AddChild", L"Invalid parent ID: " + INT_Pad(parentId), kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    const int32_t parentType = gStore.nodes[parentId].type;
    if (parentType == 0) {
        INT_JSON_SetErrorW("W_JSON_Node_AddChild", L"Parent node ID Freed: " + INT_Pad(parentId), kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    if (parentType != 1 && parentType != 2) {
        INT_JSON_SetErrorW("W_JSON_Node_AddChild", L"Parent node " + INT_Pad(parentId) + L" is not Object/Array.",
                           kJsonErrType);
        return kJsonErrType;
    }
    if (childId < 1 || childId > gStore.nodeCount) {
        INT_JSON_SetErrorW("W_JSON_Node_AddChild", L"Invalid child ID: " + INT_Pad(childId), kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    if (gStore.nodes[childId].type == 0) {
        INT_JSON_SetErrorW("W_JSON_Node_AddChild", L"Child node ID Freed: " + INT_Pad(childId), kJsonErrInvalidNode);
        return kJsonErrInvalidNode;
    }
    return parentType == 1 ? INT_AddChildToObject(parentId, childId, key) : INT_AddChildToArray(parentId, childId);
}

void W_JSON_Node_AddChild(int32_t parentId, int32_t childId, const std::wstring& key) {
    JsonStoreGuard lock;
    INT_JSON_NodeAddChild(parentId, childId, key);
}

void W_JSON_Node_RemoveChild(int32_t arrayId, int32_t childId) {
    JsonStoreGuard lock;
    if (arrayId < 1 || arrayId > gStore.nodeCount) {
        return;
    }
    JsonNode& a = gStore.nodes[arrayId];
    if (a.type != 2) {
        INT_JSON_SetError("W_JSON_Node_RemoveChild", "Parent node is not an Array.", kJsonErrType);
        return;
    }
    if (childId <= 0) {
        return;
    }
    const auto it = std::find(a.kids.begin(), a.kids.end(), childId);
    if (it != a.kids.end()) {
        a.kids.erase(it);
    }
}

void INT_FreeNodeRecursive(int32_t nodeId) {
    JsonStoreGuard lock;  // also called from outside the library to free a node that no document owns
    if (nodeId < 1 || nodeId > gStore.capacity || gStore.nodes[nodeId].type == 0) {
        return;
    }
    // Post-order without recursion: children in order, then the node itself, so that the free list receives the
    // ids in the same order as a recursive walk would give them and deep trees cannot exhaust the stack. The walk
    // keeps its stack's storage for the next one (nothing here frees a node through this function again).
    std::vector<std::pair<int32_t, bool>> stack;
    stack.swap(gFreeWalkStack);
    stack.clear();
    stack.emplace_back(nodeId, false);
    while (!stack.empty()) {
        auto [id, expanded] = stack.back();
        if (expanded) {
            stack.pop_back();
            if (gStore.nodes[id].type != 0) {
                ReleaseNode(id);
            }
            continue;
        }
        if (id < 1 || id > gStore.capacity || gStore.nodes[id].type == 0 || gStore.nodes[id].parent == kBeingFreed) {
            // Free already, or met a second time inside this walk (a node attached twice, or a cycle).
            stack.pop_back();
            continue;
        }
        stack.back().second = true;
        gStore.nodes[id].parent = kBeingFreed;
        const size_t self = stack.size() - 1;
        PushChildren(id, stack);
        // The entry below this node's is the sibling walked after this subtree. Its node entry was requested when
        // it was pushed and has arrived by now: its child table starts loading too, while this subtree is walked.
        if (self > 0 && !stack[self - 1].second) {
            const int32_t next = stack[self - 1].first;
            if (next >= 1 && next <= gStore.capacity && !gStore.nodes[next].kids.empty()) {
                __builtin_prefetch(gStore.nodes[next].kids.data());
            }
        }
    }
    if (stack.capacity() <= kKeptWalkEntries) {
        stack.swap(gFreeWalkStack);
    }
}

int32_t INT_JSON_GetChildCount(int32_t nodeId) {
    if (nodeId < 1 || nodeId > gStore.capacity) {
        return 0;
    }
    const JsonNode& n = gStore.nodes[nodeId];
    int32_t count = 0;
    if (n.type == 1) {
        count = n.keyIndex != 0 ? WsLnTreCount(n.keyIndex) : static_cast<int32_t>(n.kids.size());
    } else if (n.type == 2) {
        count = static_cast<int32_t>(n.kids.size());
    }
    return count < 0 ? 0 : count;
}

int32_t W_JSON_Node_GetChildCount(int32_t nodeId) {
    JsonStoreGuard lock;
    return INT_JSON_GetChildCount(nodeId);
}

int32_t INT_JSON_GetChildIDs(int32_t nodeId, std::vector<int32_t>& ids) {
    ids.clear();
    if (nodeId < 1 || nodeId > gStore.nodeCount || gStore.nodes[nodeId].type == 0) {
        INT_JSON_SetErrorW("W_JSON_Node_GetChildIDs", L"Invalid or freed node ID: " + INT_Pad(nodeId),
                           kJsonErrInvalidNode);
        return -1;
    }
    const JsonNode& n = gStore.nodes[nodeId];
    if (n.type != 2) {
        INT_JSON_SetErrorW("W_JSON_Node_GetChildIDs", L"Node " + INT_Plain(nodeId) + L" is not an Array.",
                           kJsonErrType);
        return -1;
    }
    try {
        ids = n.kids;
    } catch (const std::bad_alloc&) {
        INT_JSON_SetError("W_JSON_Node_GetChildIDs", "Failed to REDIM output array.", kJsonErrAlloc);
        return -1;
    }
    return static_cast<int32_t>(ids.size());
}

int32_t W_JSON_Node_GetChildIDs(int32_t nodeId, std::vector<int32_t>& ids) {
    JsonStoreGuard lock;
    return INT_JSON_GetChildIDs(nodeId, ids);
}

int32_t W_JSON_GetNodeCount() {
    JsonStoreGuard lock;
    return gStore.nodeCount;
}

// ---------------------------------------------------------------------------------------------------------------
// Documents

int32_t INT_JSON_NewDocHandle(int32_t rootNodeId) {
    int32_t handle = 0;
    if (!gStore.freeHandles.empty()) {
        handle = gStore.freeHandles.back();
        gStore.freeHandles.pop_back();
    } else {
        handle = ++gStore.docCount;
        if (!W_JSON_EnsureCapacity(gStore.nodeCount, handle)) {
            --gStore.docCount;
            if (rootNodeId > 0) {
                INT_FreeNodeRecursive(rootNodeId);
            }
            return 0;
        }
    }
    gStore.docs[handle].root = rootNodeId;
    gStore.docs[handle].inUse = 1;
    return handle;
}

void W_JSON_FreeHandle(int32_t handle) {
    JsonStoreGuard lock;
    if (handle < 1 || handle > gStore.docCapacity) {
        INT_JSON_SetErrorW("W_JSON_FreeHandle", L"Document handle " + INT_Pad(handle) + L" is out of valid range.",
                           kJsonErrArgument);
        return;
    }
    JsonDocSlot& d = gStore.docs[handle];
    if (d.inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_FreeHandle", L"Document handle " + INT_Pad(handle) + L" is not currently in use.",
                           kJsonErrArgument);
        return;
    }
    INT_JSON_ClearError();
    const int32_t root = d.root;
    d.inUse = 0;
    d.root = 0;
    if (root >= 1 && root <= gStore.nodeCount && gStore.nodes[root].type != 0) {
        INT_FreeNodeRecursive(root);
    }
    try {
        gStore.freeHandles.push_back(handle);
    } catch (const std::bad_alloc&) {
        // The handle is lost to reuse.
    }
}

void INT_JSON_FreeHandleKeepError(int32_t handle) {
    const int32_t code = W_JSON_GetLastError();
    const std::wstring line = W_JSON_GetLastErrorText();
    W_JSON_FreeHandle(handle);
    INT_JSON_RestoreError(code, line);
}

void W_JSON_FreeAllHandles() {
    JsonStoreGuard lock;
    for (int32_t h = 1; h <= gStore.docCount; ++h) {
        if (gStore.docs[h].inUse == 1) {
            W_JSON_FreeHandle(h);
        }
    }
    INT_JSON_ClearError();
}

int32_t INT_JSON_GetRootNode(int32_t handle) {
    if (handle < 1 || handle > gStore.docCapacity) {
        INT_JSON_SetErrorW("W_JSON_Node_GetRootNode",
                           L"Invalid document handle range: " + INT_Pad(handle) + L". Max handle is " +
                               INT_Pad(gStore.docCapacity) + L".",
                           kJsonErrArgument);
        return 0;
    }
    const JsonDocSlot& d = gStore.docs[handle];
    if (d.inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_Node_GetRootNode",
                           L"Document handle " + INT_Pad(handle) + L" is not currently in use.", kJsonErrArgument);
        return 0;
    }
    if (d.root < 1) {
        INT_JSON_SetErrorW(
            "W_JSON_Node_GetRootNode",
            L"Document handle " + INT_Pad(handle) + L" contains an invalid root node ID (" + INT_Pad(d.root) + L").",
            kJsonErrInvalidNode);
        return 0;
    }
    if (d.root > gStore.nodeCount) {
        INT_JSON_SetErrorW("W_JSON_Node_GetRootNode",
                           L"Document handle " + INT_Pad(handle) + L" points to a root node ID (" + INT_Pad(d.root) +
                               L") greater than current gNodeCount (" + INT_Pad(gStore.nodeCount) + L").",
                           kJsonErrInvalidNode);
        return 0;
    }
    if (gStore.nodes[d.root].type == 0) {
        INT_JSON_SetErrorW("W_JSON_Node_GetRootNode",
                           L"Document handle " + INT_Pad(handle) + L" points to a root node ID (" + INT_Pad(d.root) +
                               L") which appears to be freed (NodeType=0).",
                           kJsonErrInvalidNode);
        return 0;
    }
    return d.root;
}

int32_t W_JSON_Node_GetRootNode(int32_t handle) {
    JsonStoreGuard lock;
    return INT_JSON_GetRootNode(handle);
}

void W_JSON_DetachRootNode(int32_t handle) {
    JsonStoreGuard lock;
    if (handle < 1 || handle > gStore.docCapacity) {
        INT_JSON_SetErrorW("W_JSON_DetachRootNode", L"Document handle out of range: " + INT_Pad(handle),
                           kJsonErrArgument);
        return;
    }
    if (gStore.docs[handle].inUse == 0) {
        INT_JSON_SetErrorW("W_JSON_DetachRootNode", L"Document handle not in use: " + INT_Pad(handle),
                           kJsonErrArgument);
        return;
    }
    gStore.docs[handle].root = 0;
    INT_JSON_ClearError();
}
