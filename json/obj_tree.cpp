// Object key index: the ordered map of each object node, wrapped with the library's error reporting.
#include "json/obj_tree.h"

#include <new>

#include "core/container_mem.h"
#include "core/tree_maps.h"
#include "json/error.h"
#include "json/internal.h"

namespace {

// The code is read when the message is built, not when the failure happened, so build the message
// before making further container calls.
std::wstring TreeError() {
    return L". Tree Lib Error: " + INT_Plain(ContainerGetError());
}

// The view owns no characters, so it is good only while the node keeps its key text; code that
// stores a key copies it into a std::wstring first. The id is used as an index unchecked.
std::wstring_view KeyOf(const JsonStore& s, int32_t id) {
    return INT_JSON_KeyOf(s.nodes[id]);
}

// First position in the inline members whose key is not below `key`.
size_t LowerBound(const JsonStore& s, const std::vector<int32_t>& kids, std::wstring_view key) {
    // Binary search over the half-open range [lo, hi): keys before `lo` are below `key`, keys from
    // `hi` on are not. With members a, c, e and key d: mid 1 (c) moves lo to 2, mid 2 (e) moves hi
    // to 2, and the result is 2. When all keys are below, the result is kids.size(), which is not
    // a valid index.
    size_t lo = 0;
    size_t hi = kids.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (KeyOf(s, kids[mid]).compare(key) < 0) {
            lo = mid + 1;
        } else {
            // `mid` stays in the range because it may itself be the first key not below `key`.
            hi = mid;
        }
    }
    return lo;
}

// Position of `key` among the inline members, -1 when missing.
ptrdiff_t FindInline(const JsonStore& s, const std::vector<int32_t>& kids, std::wstring_view key) {
    // Members are often looked up or added in key order: the last one is tried first.
    if (!kids.empty()) {
        // The list is sorted, so a last key below `key` proves the key is missing without a
        // search. Only a last key above it leaves the question open.
        const int c = KeyOf(s, kids.back()).compare(key);
        if (c == 0) {
            return static_cast<ptrdiff_t>(kids.size()) - 1;
        }
        if (c < 0) {
            return -1;
        }
    }
    const size_t at = LowerBound(s, kids, key);
    // An empty list gets here with `at` 0 and size 0, so the bound must be tested before the
    // element is read.
    return at < kids.size() && KeyOf(s, kids[at]) == key ? static_cast<ptrdiff_t>(at) : -1;
}

// Moves an object's inline members into a new WsLnTre key index. False (nothing changed) when the map cannot be
// made or filled.
bool MoveToTree(JsonNode& n) {
    const JsonStore& s = INT_JSON_Store();
    // The checks below read the container's error state, so a code left by an earlier call would
    // look like a failure of this move.
    ContainerClearError();
    const int32_t index = WsLnTreNew();
    if (index == 0 || ContainerGetError() != 0) {
        return false;
    }
    // Each member id becomes the value of its key. Errors are not looked at inside the loop; the
    // test after it covers all insertions.
    for (int32_t id : n.kids) {
        WsLnTreSet(index, std::wstring(KeyOf(s, id)), id, 0);
    }
    // Inline keys are unique, so the map must end with as many entries as there were members; a
    // smaller count means that an insertion was lost even if no error was set.
    if (ContainerGetError() != 0 || WsLnTreCount(index) != static_cast<int32_t>(n.kids.size())) {
        // Neither `keyIndex` nor `kids` has been touched yet, so after dropping the partly filled
        // map the object goes on with its inline members.
        WsLnTreFree(index);
        return false;
    }
    // From here on the object is in map form: a nonzero `keyIndex` makes the functions below
    // ignore `kids`.
    n.keyIndex = index;
    // Swapping with a temporary gives the vector's memory back; clear() would empty it but keep
    // its capacity.
    std::vector<int32_t>().swap(n.kids);
    return true;
}

}  // namespace

// Tells whether an id names a live object, and records the reason when it does not. The
// INT_JSON_Obj functions further down index the store without such a test, so their callers must
// pass an id that is already known to be an object.
bool INT_JSON_ObjCheck(int32_t nodeId) {
    const JsonStore& s = INT_JSON_Store();
    // Ids run from 1 to nodeCount; this test must come before the node is read from the array.
    if (nodeId < 1 || nodeId > s.nodeCount) {
        INT_JSON_SetErrorW("JSON_ObjTree_GetHandle",
                           L"Invalid node ID range: " + INT_Pad(nodeId) + L". Max is " + INT_Pad(s.nodeCount) + L".",
                           kJsonErrInvalidNode);
        return false;
    }
    const JsonNode& n = s.nodes[nodeId];
    // A freed node is tested before the object test so that it is reported as an invalid node and
    // not as a wrong type.
    if (n.type == 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_GetHandle",
                           L"Node ID " + INT_Pad(nodeId) + L" is freed or invalid (NodeType=0).", kJsonErrInvalidNode);
        return false;
    }
    if (n.type != 1) {
        INT_JSON_SetErrorW("JSON_ObjTree_GetHandle",
                           L"Node ID " + INT_Pad(nodeId) + L" is not a JSON Object (Type=" + INT_Pad(n.type) + L").",
                           kJsonErrType);
        return false;
    }
    return true;
}

// More than a getter: an object that still holds its members inline is moved into a map on the
// first call, because the other JSON_ObjTree functions work on a map handle. An empty object gets
// an empty map. Nothing in these functions moves the members back.
int32_t JSON_ObjTree_GetHandle(int32_t nodeId) {
    JsonStoreGuard lock;
    if (!INT_JSON_ObjCheck(nodeId)) {
        return 0;
    }
    JsonNode& n = INT_JSON_Store().nodes[nodeId];
    if (n.keyIndex == 0 && !MoveToTree(n)) {
        INT_JSON_SetErrorW("JSON_ObjTree_GetHandle",
                           L"Node ID " + INT_Pad(nodeId) + L" is an Object but its tree handle is missing (0).",
                           kJsonErrInternal);
        return 0;
    }
    return n.keyIndex;
}

// Writes, reads back and compares, so success means that the map really names `memberId` for the
// key. The id that the key named before is lost here; INT_JSON_ObjTreeAttach is the form that
// hands it out.
int32_t JSON_ObjTree_AddOrUpdate(int32_t keyIndex, const std::wstring& key, int32_t memberId) {
    JsonStoreGuard lock;
    ContainerClearError();
    // The last argument 0 lets the new id replace an existing one; INT_JSON_ObjTreeAttach passes 1
    // to leave an existing entry alone.
    WsLnTreSet(keyIndex, key, memberId, 0);
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_AddOrUpdate",
                           L"WsLnTreSet failed for key '" + key + L"', NodeID " + INT_Plain(memberId) + TreeError(),
                           kJsonErrKeyIndex);
        return kJsonErrKeyIndex;
    }
    const int32_t readBack = WsLnTreGet(keyIndex, key);
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_AddOrUpdate",
                           L"WsLnTreGet verification failed for key '" + key + L"'" + TreeError(), kJsonErrKeyIndex);
        return kJsonErrKeyIndex;
    }
    if (readBack != memberId) {
        INT_JSON_SetErrorW("JSON_ObjTree_AddOrUpdate",
                           L"Verification failed: Key '" + key + L"' found, but retrieved NodeID (" +
                               INT_Plain(readBack) + L") does not match intended NodeID (" + INT_Plain(memberId) +
                               L").",
                           kJsonErrKeyIndex);
        return kJsonErrKeyIndex;
    }
    return 0;
}

// Adds a member to an object in map form and tells the caller which node lost its place. With 20
// entries, a new key makes 21 and returns at once. If the key was there with id 57, the count
// stays 20, 57 is read back into `displaced`, and the entry is then overwritten. The displaced
// node is not freed here.
int32_t INT_JSON_ObjTreeAttach(int32_t keyIndex, const std::wstring& key, int32_t memberId, int32_t& displaced) {
    displaced = 0;
    // Most keys are new: inserting without replacing adds the key in one lookup, and a count grown by one proves
    // that the new entry holds the member. Otherwise the key was there: the value read back names the member it
    // held before.
    const int32_t countBefore = WsLnTreCount(keyIndex);
    ContainerClearError();
    WsLnTreSet(keyIndex, key, memberId, 1);
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_AddOrUpdate",
                           L"WsLnTreSet failed for key '" + key + L"', NodeID " + INT_Plain(memberId) + TreeError(),
                           kJsonErrKeyIndex);
        return kJsonErrKeyIndex;
    }
    if (WsLnTreCount(keyIndex) == countBefore + 1) {
        return 0;
    }
    const int32_t readBack = WsLnTreGet(keyIndex, key);
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_AddOrUpdate",
                           L"WsLnTreGet verification failed for key '" + key + L"'" + TreeError(), kJsonErrKeyIndex);
        return kJsonErrKeyIndex;
    }
    // The key already names this very member. `displaced` stays 0, so the caller does not take the
    // node it has just attached for a replaced one.
    if (readBack == memberId) {
        return 0;
    }
    // Set before the overwrite, so it is also filled when the overwrite fails; test the return
    // code first.
    displaced = readBack;
    return JSON_ObjTree_AddOrUpdate(keyIndex, key, memberId);
}

// Looks the entry up before deleting, which separates a missing key (code 2) from a map failure
// and gives access to the stored id. The member node itself is not freed.
int32_t JSON_ObjTree_Remove(int32_t keyIndex, const std::wstring& key, int32_t* memberId) {
    JsonStoreGuard lock;
    // Cleared first, so a missing key or a failed search leaves 0 in it.
    if (memberId) {
        *memberId = 0;
    }
    ContainerClearError();
    const int32_t entry = WsLnTreGot(keyIndex, key);
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_Remove",
                           L"WsLnTreGot failed while searching for key '" + key + L"'" + TreeError(), kJsonErrKeyIndex);
        return kJsonErrKeyIndex;
    }
    if (entry == 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_Remove", L"Key '" + key + L"' not found in the object's tree.",
                           kJsonErrNotFound);
        return kJsonErrNotFound;
    }
    // The id must be read before the deletion, since an entry reference may not be used after it.
    if (memberId) {
        *memberId = WsLnTreVal(entry);
    }
    WsLnTreDel(keyIndex, key);
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_Remove", L"WsLnTreDel failed while removing key '" + key + L"'" + TreeError(),
                           kJsonErrKeyIndex);
        return kJsonErrKeyIndex;
    }
    return 0;
}

int32_t JSON_ObjTree_FindNodeID(int32_t keyIndex, const std::wstring& key) {
    JsonStoreGuard lock;
    ContainerClearError();
    const int32_t value = WsLnTreGet(keyIndex, key);
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_FindNodeID", L"WsLnTreGet failed for key '" + key + L"'" + TreeError(),
                           kJsonErrKeyIndex);
        return 0;
    }
    // A result of 0 is ambiguous: the key may be missing or may map to 0. The second lookup asks
    // for the entry itself, and only a missing entry is recorded as not found.
    if (value == 0) {
        const int32_t entry = WsLnTreGot(keyIndex, key);
        if (ContainerGetError() != 0) {
            INT_JSON_SetErrorW("JSON_ObjTree_FindNodeID",
                               L"WsLnTreGot check failed for key '" + key + L"' after Get returned 0" + TreeError(),
                               kJsonErrKeyIndex);
            return 0;
        }
        if (entry == 0) {
            INT_JSON_SetErrorW("JSON_ObjTree_FindNodeID", L"Key '" + key + L"' not found in the object's tree.",
                               kJsonErrNotFound);
        }
        return 0;
    }
    // A hit wipes a "not found" left by an earlier lookup, but any other recorded error stays for
    // the caller to see.
    if (W_JSON_GetLastError() == kJsonErrNotFound) {
        INT_JSON_ClearError();
    }
    return value;
}

int32_t JSON_ObjTree_GetCount(int32_t keyIndex) {
    JsonStoreGuard lock;
    if (keyIndex == 0) {
        return 0;
    }
    if (WsLnTreValidate(keyIndex) == 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_GetCount", L"Invalid WsLnTre handle provided: " + INT_Pad(keyIndex),
                           kJsonErrInvalidNode);
        return -1;
    }
    ContainerClearError();
    const int32_t count = WsLnTreCount(keyIndex);
    // A failed count gives 0, like an empty map; only the error state tells the two apart.
    if (ContainerGetError() != 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_GetCount",
                           L"WsLnTreCount failed for handle " + INT_Pad(keyIndex) + TreeError(), kJsonErrKeyIndex);
        return 0;
    }
    return count < 0 ? 0 : count;
}

// Starts a forward walk: go on with JSON_ObjTree_Next until it gives 0. Each of these calls locks
// only for its own duration, so a walk that must see one unchanging state needs the lock held
// around it.
int32_t JSON_ObjTree_First(int32_t keyIndex) {
    JsonStoreGuard lock;
    return WsLnTreFirst(keyIndex);
}

int32_t JSON_ObjTree_Last(int32_t keyIndex) {
    JsonStoreGuard lock;
    return WsLnTreLast(keyIndex);
}

int32_t JSON_ObjTree_Next(int32_t entry) {
    JsonStoreGuard lock;
    return WsLnTreNext(entry);
}

int32_t JSON_ObjTree_Prev(int32_t entry) {
    JsonStoreGuard lock;
    return WsLnTrePrev(entry);
}

// The key is returned by value and stays usable after the entry is gone.
std::wstring JSON_ObjTree_GetKey(int32_t entry) {
    JsonStoreGuard lock;
    return WsLnTreKey(entry);
}

int32_t JSON_ObjTree_GetValue(int32_t entry) {
    JsonStoreGuard lock;
    return WsLnTreVal(entry);
}

// Takes the whole snapshot under one lock, so keys and ids belong to the same state of the map,
// and keys[i] goes with ids[i].
void JSON_ObjTree_GetAllKeysValues(int32_t keyIndex,
                                   std::vector<std::wstring>& keys,
                                   std::vector<int32_t>& ids,
                                   int32_t& count) {
    JsonStoreGuard lock;
    count = 0;
    keys.clear();
    ids.clear();
    const int32_t total = WsLnTreCount(keyIndex);
    if (total <= 0) {
        return;
    }
    try {
        keys.reserve(static_cast<size_t>(total));
        ids.reserve(static_cast<size_t>(total));
        for (int32_t it = WsLnTreFirst(keyIndex); it != 0; it = WsLnTreNext(it)) {
            keys.push_back(WsLnTreKey(it));
            ids.push_back(WsLnTreVal(it));
        }
    } catch (const std::bad_alloc&) {
        // Both vectors are emptied so that no partial list gets out; `count` is still 0 from the
        // start.
        keys.clear();
        ids.clear();
        INT_JSON_SetError("JSON_ObjTree_GetAllKeysValues", "REDIM PRESERVE failed for output arrays. Error: 7",
                          kJsonErrAlloc);
        return;
    }
    count = static_cast<int32_t>(keys.size());
}

// ---------------------------------------------------------------------------------------------------------------
// Members by node id

int32_t INT_JSON_ObjFindQuiet(int32_t nodeId, const std::wstring& key) {
    // Unlike INT_JSON_ObjFind this records no error and marks a missing key with -1, so the caller
    // can tell it from a stored 0.
    const JsonStore& s = INT_JSON_Store();
    const JsonNode& n = s.nodes[nodeId];
    if (n.keyIndex != 0) {
        const int32_t entry = WsLnTreGot(n.keyIndex, key);
        return entry == 0 ? -1 : WsLnTreVal(entry);
    }
    const ptrdiff_t at = FindInline(s, n.kids, key);
    return at < 0 ? -1 : n.kids[static_cast<size_t>(at)];
}

// Gives the same results and error texts for both storage forms, so callers need not know whether
// the object has a map.
int32_t INT_JSON_ObjFind(int32_t nodeId, const std::wstring& key) {
    const JsonNode& n = INT_JSON_Store().nodes[nodeId];
    if (n.keyIndex != 0) {
        return JSON_ObjTree_FindNodeID(n.keyIndex, key);
    }
    const int32_t value = INT_JSON_ObjFindQuiet(nodeId, key);
    if (value < 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_FindNodeID", L"Key '" + key + L"' not found in the object's tree.",
                           kJsonErrNotFound);
        return 0;
    }
    if (value != 0 && W_JSON_GetLastError() == kJsonErrNotFound) {
        INT_JSON_ClearError();
    }
    return value;
}

// Puts a member under its key and keeps the inline list sorted, which the binary search depends
// on. An object starts inline and changes to a map once a new key no longer fits. As in the map
// form, a replaced node comes back in `displaced` and is not freed.
int32_t INT_JSON_ObjAttach(int32_t nodeId, std::wstring_view key, int32_t memberId, int32_t& displaced) {
    displaced = 0;
    JsonStore& s = INT_JSON_Store();
    JsonNode& n = s.nodes[nodeId];
    if (n.keyIndex == 0) {
        std::vector<int32_t>& kids = n.kids;
        // Members mostly arrive in key order (a document written by this library): the end is tried first.
        size_t at = kids.size();
        // With members a and c, key d is above the last one and keeps `at` at 2, an append. Key b
        // is not, so the search finds position 1, between them.
        if (!kids.empty() && KeyOf(s, kids.back()).compare(key) >= 0) {
            at = LowerBound(s, kids, key);
        }
        // Replacing needs no room, so it is handled before the size limit: a full inline object
        // stays inline when an existing key is written again.
        if (at < kids.size() && KeyOf(s, kids[at]) == key) {
            displaced = kids[at] == memberId ? 0 : kids[at];
            kids[at] = memberId;
            return 0;
        }
        if (kids.size() < kJsonInlineMembers) {
            try {
                // The first member reserves several places at once, which saves the small
                // reallocations of a growing vector.
                if (kids.capacity() == 0) {
                    kids.reserve(kJsonFirstChildIds);
                }
                kids.insert(kids.begin() + static_cast<ptrdiff_t>(at), memberId);
            } catch (const std::bad_alloc&) {
                // Worded like a map failure, so callers meet the same error code whichever form
                // the object is in.
                INT_JSON_SetErrorW("JSON_ObjTree_AddOrUpdate",
                                   L"WsLnTreSet failed for key '" + std::wstring(key) + L"', NodeID " +
                                       INT_Plain(memberId) + L". Tree Lib Error: 7",
                                   kJsonErrKeyIndex);
                return kJsonErrKeyIndex;
            }
            return 0;
        }
        // A large object keeps its members in the map, where an insertion does not move the others.
        if (!MoveToTree(n)) {
            INT_JSON_SetErrorW(
                "JSON_ObjTree_AddOrUpdate",
                L"WsLnTreSet failed for key '" + std::wstring(key) + L"', NodeID " + INT_Plain(memberId) + TreeError(),
                kJsonErrKeyIndex);
            return kJsonErrKeyIndex;
        }
    }
    // Reached by objects that were in map form already and by those moved just above; `n` still
    // refers to the same node, now with its new handle.
    return INT_JSON_ObjTreeAttach(n.keyIndex, std::wstring(key), memberId, displaced);
}

// Only unlinks the member; the node stays in the store and becomes the caller's to free or attach
// elsewhere.
int32_t INT_JSON_ObjRemove(int32_t nodeId, const std::wstring& key, int32_t* memberId) {
    JsonStore& s = INT_JSON_Store();
    JsonNode& n = s.nodes[nodeId];
    if (n.keyIndex != 0) {
        return JSON_ObjTree_Remove(n.keyIndex, key, memberId);
    }
    if (memberId) {
        *memberId = 0;
    }
    const ptrdiff_t at = FindInline(s, n.kids, key);
    if (at < 0) {
        INT_JSON_SetErrorW("JSON_ObjTree_Remove", L"Key '" + key + L"' not found in the object's tree.",
                           kJsonErrNotFound);
        return kJsonErrNotFound;
    }
    if (memberId) {
        *memberId = n.kids[static_cast<size_t>(at)];
    }
    // Erasing closes the gap and leaves the remaining members in key order.
    n.kids.erase(n.kids.begin() + at);
    return 0;
}

int32_t INT_JSON_ObjCount(int32_t nodeId) {
    const JsonNode& n = INT_JSON_Store().nodes[nodeId];
    if (n.keyIndex != 0) {
        return JSON_ObjTree_GetCount(n.keyIndex);
    }
    return static_cast<int32_t>(n.kids.size());
}

// Lists the members in key order for either form, with (*keys)[i] belonging to ids[i]. Pass null
// for `keys` when only the ids matter, which saves copying the key texts.
void INT_JSON_ObjMembers(int32_t nodeId, std::vector<std::wstring>* keys, std::vector<int32_t>& ids) {
    const JsonStore& s = INT_JSON_Store();
    const JsonNode& n = s.nodes[nodeId];
    ids.clear();
    if (keys) {
        keys->clear();
    }
    if (n.keyIndex != 0) {
        for (int32_t it = WsLnTreFirst(n.keyIndex); it != 0; it = WsLnTreNext(it)) {
            ids.push_back(WsLnTreVal(it));
            if (keys) {
                keys->push_back(WsLnTreKey(it));
            }
        }
        return;
    }
    // The inline list is already sorted by key, so a plain copy has the same order as the map
    // walk.
    ids = n.kids;
    if (keys) {
        keys->reserve(ids.size());
        for (int32_t id : ids) {
            keys->emplace_back(KeyOf(s, id));
        }
    }
}
