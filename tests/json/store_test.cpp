// Node store, documents and the object key index.
#include <map>
#include <vector>

#include "core/lists.h"
#include "json/internal.h"
#include "json_fixture.h"

namespace {

// Parent 0 leaves the node outside any document, so no handle releases it; a test that wants it
// gone must free it by id.
int32_t NewNull() {
    return W_JSON_Node_Create(kJsonTypeNull, 0, L"", L"");
}

// The guard lives until the function returns, so the whole recursive free runs under the store's
// lock. A document that still refers to the id is not told, which
// RootFreedByAnotherRouteIsReported relies on.
void FreeNode(int32_t id) {
    JsonStoreGuard lock;
    INT_FreeNodeRecursive(id);
}

}  // namespace

// The exact ids hold only if the store is empty when the test begins.
TEST_F(JsonTest, IdsAndHandlesStartAtOneAndReuseLastFreedFirst) {
    EXPECT_EQ(NewNull(), 1);
    for (int i = 2; i <= 10; ++i) {
        ASSERT_EQ(NewNull(), i);
    }
    FreeNode(7);
    EXPECT_EQ(NewNull(), 7);
    // Freed ids are reused like a stack: after freeing 7 and then 9, the next two nodes get 9 and
    // 7. Only when none are left does the store hand out a new one, 11.
    FreeNode(7);
    FreeNode(9);
    EXPECT_EQ(NewNull(), 9);
    EXPECT_EQ(NewNull(), 7);
    EXPECT_EQ(NewNull(), 11);

    // Handles are numbered separately from nodes, so the first document gets 1 although eleven
    // nodes already exist.
    const int32_t first = W_JSON_ParseString(L"[]");
    const int32_t second = W_JSON_ParseString(L"{}");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    W_JSON_FreeHandle(first);
    EXPECT_EQ(W_JSON_ParseString(L"1"), 1);
}

// Tables grow only when the next entry does not fit: node 5001 takes the node table from 5000 to
// 5500, and document 51 takes the document table from 50 to 60.
TEST_F(JsonTest, TablesGrowByFixedSteps) {
    for (int i = 1; i <= 5000; ++i) {
        ASSERT_EQ(NewNull(), i);
    }
    EXPECT_EQ(INT_JSON_Store().capacity, 5000);
    EXPECT_EQ(NewNull(), 5001);
    EXPECT_EQ(INT_JSON_Store().capacity, 5500);

    for (int i = 1; i <= 50; ++i) {
        ASSERT_EQ(W_JSON_ParseString(L"0"), i);
    }
    EXPECT_EQ(INT_JSON_Store().docCapacity, 50);
    EXPECT_EQ(W_JSON_ParseString(L"0"), 51);
    EXPECT_EQ(INT_JSON_Store().docCapacity, 60);
}

TEST_F(JsonTest, FreeHandleRefusesBadHandles) {
    const int32_t a = Doc(L"[1]");
    const int32_t b = Doc(L"[2]");
    const int32_t c = Doc(L"[3]");
    ASSERT_EQ(c, 3);
    W_JSON_FreeHandle(c);
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    // Freeing twice must be reported and must not put the handle on the free list again, or two
    // later documents could share it.
    W_JSON_FreeHandle(c);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Document handle  3 is not currently in use."));
    W_JSON_FreeHandle(0);
    EXPECT_TRUE(ErrorHas(L"Document handle  0 is out of valid range."));
    // The other documents are untouched.
    EXPECT_EQ(W_JSON_ToString(a), L"[1]");
    EXPECT_EQ(W_JSON_ToString(b), L"[2]");
}

// The document still holds the id of the freed root. The getter has to look at the node's type and
// return 0 instead of passing on a dead id.
TEST_F(JsonTest, RootFreedByAnotherRouteIsReported) {
    const int32_t doc = Doc(L"{\"a\":1}");
    FreeNode(W_JSON_Node_GetRootNode(doc));
    EXPECT_EQ(W_JSON_Node_GetRootNode(doc), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInvalidNode);
    EXPECT_TRUE(ErrorHas(L"(NodeType=0)"));
}

TEST_F(JsonTest, AddChildTrimsKeysAndRefusesBlankOnes) {
    const int32_t obj = W_JSON_Node_Create(kJsonTypeObject, 0, L"", L"");
    const int32_t child = NewNull();
    // A key that is blank after trimming is refused before anything is linked, so the child
    // remains usable and is attached under a proper key below.
    W_JSON_Node_AddChild(obj, child, L"  ");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Missing key for Object parent " + std::wstring(L" ") + std::to_wstring(obj) + L"."));
    EXPECT_EQ(W_JSON_Node_GetChildCount(obj), 0);

    // The trimmed key is used both for the lookup and as the node's own name; if the two differed,
    // finding and writing the member would disagree.
    W_JSON_Node_AddChild(obj, child, L" a ");
    EXPECT_EQ(W_JSON_Node_FindChildByName(obj, L"a"), child);
    EXPECT_EQ(W_JSON_Node_GetName(child), L"a");
    EXPECT_EQ(W_JSON_Node_ToString(obj), L"{\"a\":null}");
}

TEST_F(JsonTest, AddChildChecksParentAndChild) {
    const int32_t str = W_JSON_Node_Create(kJsonTypeString, 0, L"", L"s");
    const int32_t arr = W_JSON_Node_Create(kJsonTypeArray, 0, L"", L"");
    struct Case {
        int32_t parent;
        int32_t child;
        int32_t code;
        const wchar_t* text;
    };
    // The key is empty in all rows because it plays no part: the parent and child ids are what is
    // refused. In the second row both nodes exist, but a string cannot hold children.
    const Case cases[] = {
        {0, str, kJsonErrInvalidNode, L"Invalid parent ID:  0"},
        {str, arr, kJsonErrType, L" is not Object/Array."},
        {arr, 99, kJsonErrInvalidNode, L"Invalid child ID:  99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        W_JSON_Node_AddChild(c.parent, c.child, L"");
        EXPECT_EQ(W_JSON_GetLastError(), c.code);
        EXPECT_TRUE(ErrorHas(c.text));
    }
    // A freed id was valid once, so it gets its own message, separate from an id that was never
    // handed out. Both roles are tried, as child and as parent.
    FreeNode(str);
    W_JSON_Node_AddChild(arr, str, L"");
    EXPECT_TRUE(ErrorHas(L"Child node ID Freed: "));
    W_JSON_Node_AddChild(str, arr, L"");
    EXPECT_TRUE(ErrorHas(L"Parent node ID Freed: "));
    EXPECT_EQ(W_JSON_Node_GetChildCount(arr), 0);
}

// The later member wins, and replacing the earlier one is not an error. The displaced array has a
// child so that the test can tell a full subtree release from freeing the top node alone.
TEST_F(JsonTest, DuplicateKeyFreesTheDisplacedMember) {
    const int32_t obj = W_JSON_Node_Create(kJsonTypeObject, 0, L"", L"");
    const int32_t first = W_JSON_Node_Create(kJsonTypeArray, obj, L"", L"");
    const int32_t inner = NewNull();
    W_JSON_Node_AddChild(first, inner, L"");
    const int32_t second = W_JSON_Node_Create(kJsonTypeNumber, obj, L"", L"2");
    W_JSON_Node_AddChild(obj, first, L"k");
    W_JSON_Node_AddChild(obj, second, L"k");
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    EXPECT_EQ(W_JSON_Node_GetChildCount(obj), 1);
    EXPECT_EQ(W_JSON_Node_FindChildByName(obj, L"k"), second);
    // The displaced member and its subtree went back to the store at once.
    EXPECT_EQ(INT_JSON_Store().nodes[first].type, 0);
    EXPECT_EQ(INT_JSON_Store().nodes[inner].type, 0);
}

// Without reuse, the 2000 arrays would take 6000 ids, three for each array with its two numbers.
// With reuse, seven are enough: the root, the array in place and the one being parsed.
TEST_F(JsonTest, RepeatedDuplicateKeysDoNotGrowTheStore) {
    std::wstring text = L"{";
    for (int i = 0; i < 2000; ++i) {
        text += L"\"a\":[0,1],";
    }
    text += L"\"a\":0}";
    const int32_t doc = Doc(text);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":0}");
    // Only a handful of ids were ever handed out: every displaced member was reused.
    EXPECT_LT(W_JSON_GetNodeCount(), 10);
}

TEST_F(JsonTest, NodeCreateRefusesNumberAndBooleanTextsThatAreNotJson) {
    struct Case {
        int32_t type;
        const wchar_t* value;
        bool ok;
    };
    // Number and boolean texts are held to JSON spelling, so "TRUE" fails although "true" passes.
    // Types 0 and 7 are refused whatever the text.
    const Case cases[] = {
        {kJsonTypeNumber, L"12", true},
        {kJsonTypeNumber, L"-2.5e3", true},
        {kJsonTypeNumber, L"12abc", false},
        {kJsonTypeNumber, L"", false},
        {kJsonTypeBoolean, L"true", true},
        {kJsonTypeBoolean, L"false", true},
        {kJsonTypeBoolean, L"yes", false},
        {kJsonTypeBoolean, L"TRUE", false},
        {0, L"", false},
        {7, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const int32_t id = W_JSON_Node_Create(c.type, 0, L"", c.value);
        EXPECT_EQ(id != 0, c.ok);
        if (!c.ok) {
            EXPECT_NE(W_JSON_GetLastError(), 0);
        }
    }
}

TEST_F(JsonTest, ChildListsAndRemoval) {
    const int32_t doc = Doc(L"{\"o\":{\"x\":1},\"a\":[10,20,30],\"e\":[]}");
    const int32_t obj = W_JSON_FindNodeByPath(doc, L"o");
    const int32_t arr = W_JSON_FindNodeByPath(doc, L"a");
    // The stale entry shows that the list is cleared even when the call fails. The result tells
    // the cases apart: -1 for a node that is not an array, 0 for an empty one.
    std::vector<int32_t> ids{42};

    EXPECT_EQ(W_JSON_Node_GetChildIDs(obj, ids), -1);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_TRUE(ErrorHas(L"Node " + std::to_wstring(obj) + L" is not an Array."));
    EXPECT_EQ(W_JSON_Node_GetChildIDs(W_JSON_FindNodeByPath(doc, L"e"), ids), 0);

    ASSERT_EQ(W_JSON_Node_GetChildIDs(arr, ids), 3);
    W_JSON_Node_RemoveChild(obj, ids[0]);
    EXPECT_TRUE(ErrorHas(L"Parent node is not an Array."));
    // Cleared here so that the next check proves that removing a node which is not an element
    // records no error.
    INT_JSON_ClearError();
    W_JSON_Node_RemoveChild(arr, obj);  // not an element: nothing happens
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    EXPECT_EQ(W_JSON_Node_GetChildCount(arr), 3);

    // Removal only cuts the link. The node stays allocated but is no longer reached from the
    // document, so freeing the handle will not release it.
    W_JSON_Node_RemoveChild(arr, ids[1]);
    EXPECT_EQ(W_JSON_Node_GetChildCount(arr), 2);
    EXPECT_EQ(W_JSON_Node_GetType(ids[1]), kJsonTypeNumber);  // unlinked, not freed
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":[10,30],\"e\":[],\"o\":{\"x\":1}}");

    // Counting records nothing, whatever it is given.
    for (int32_t id : {ids[0], 0, 99999}) {
        EXPECT_EQ(W_JSON_Node_GetChildCount(id), 0);
    }
    EXPECT_EQ(W_JSON_GetLastError(), 0);
}

// Ownership of the tree moves in steps: detaching takes it from the source document, so freeing
// that handle leaves the nodes alive, and adding it under the target's root makes the target
// responsible for freeing it. Between the two, no document owns the tree.
TEST_F(JsonTest, DetachedRootOutlivesItsHandle) {
    const int32_t target = Doc(L"{}");
    const int32_t source = Doc(L"[1,{\"k\":true}]");
    const int32_t root = W_JSON_Node_GetRootNode(source);
    W_JSON_DetachRootNode(source);
    // A detached document keeps its handle but has no root, so the getter returns 0.
    EXPECT_EQ(W_JSON_Node_GetRootNode(source), 0);
    W_JSON_FreeHandle(source);
    EXPECT_EQ(W_JSON_Node_GetType(root), kJsonTypeArray);
    W_JSON_Node_AddChild(W_JSON_Node_GetRootNode(target), root, L"moved");
    EXPECT_EQ(W_JSON_ToString(target), L"{\"moved\":[1,{\"k\":true}]}");
    W_JSON_FreeHandle(target);
    EXPECT_EQ(W_JSON_Node_GetType(root), 0);
}

TEST_F(JsonTest, FreeAllHandlesAndResetReleaseEverything) {
    Doc(L"[1]");
    Doc(L"{\"a\":{}}");
    W_JSON_FreeAllHandles();
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    // Handle 1 was in use before, so reading it now shows that the documents are really gone.
    EXPECT_EQ(W_JSON_ToString(1), L"");
    W_JSON_Reset();
    EXPECT_EQ(INT_JSON_Store().capacity, 10);
    // The array and its twelve numbers need 13 nodes against a capacity of 10, so the table has to
    // grow in the middle of the parse. The handle is 1 again because the reset also restarts the
    // numbering.
    EXPECT_EQ(W_JSON_ParseString(L"[1,2,3,4,5,6,7,8,9,10,11,12]"), 1);  // grows past the small tables
    EXPECT_EQ(W_JSON_ToString(1), L"[1,2,3,4,5,6,7,8,9,10,11,12]");
}

TEST_F(JsonTest, KeyIndexKeepsOrdinalKeyOrder) {
    const int32_t doc = Doc(L"{\"b\":1,\"a\":2,\"c\":3,\"B\":4}");
    const int32_t index = JSON_ObjTree_GetHandle(W_JSON_Node_GetRootNode(doc));
    std::vector<std::wstring> walked;
    // Entries are chained from First through Next, and 0 ends the walk. Order goes by character
    // code, so "B" (0x42) comes before "a" (0x61).
    for (int32_t e = JSON_ObjTree_First(index); e != 0; e = JSON_ObjTree_Next(e)) {
        walked.push_back(JSON_ObjTree_GetKey(e));
    }
    EXPECT_EQ(walked, (std::vector<std::wstring>{L"B", L"a", L"b", L"c"}));
    EXPECT_EQ(JSON_ObjTree_GetKey(JSON_ObjTree_Last(index)), L"c");
    EXPECT_EQ(JSON_ObjTree_GetCount(index), 4);
}

TEST_F(JsonTest, KeyIndexLookupsAndRemoval) {
    const int32_t doc = Doc(L"{\"a\":1,\"b\":2}");
    const int32_t root = W_JSON_Node_GetRootNode(doc);
    const int32_t index = JSON_ObjTree_GetHandle(root);
    const int32_t a = JSON_ObjTree_FindNodeID(index, L"a");
    EXPECT_NE(a, 0);

    EXPECT_EQ(JSON_ObjTree_FindNodeID(index, L"zz"), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);
    EXPECT_TRUE(ErrorHas(L"Key 'zz' not found in the object's tree."));
    EXPECT_EQ(JSON_ObjTree_FindNodeID(index, L"a"), a);
    EXPECT_EQ(W_JSON_GetLastError(), 0);  // a found key clears a "not found" record
    W_JSON_FreeHandle(999);
    EXPECT_EQ(JSON_ObjTree_FindNodeID(index, L"a"), a);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);  // ...but no other record

    // Preset to a value that is not 0, so the check after the failed removal proves the output is
    // written on a miss too.
    int32_t removed = 77;
    EXPECT_EQ(JSON_ObjTree_Remove(index, L"zz", &removed), kJsonErrNotFound);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(JSON_ObjTree_Remove(index, L"a", &removed), 0);
    EXPECT_EQ(removed, a);
    EXPECT_EQ(JSON_ObjTree_GetCount(index), 1);

    const int32_t b = JSON_ObjTree_FindNodeID(index, L"b");
    // The index still holds one entry, but it now points to a's node. The old node of b is no
    // longer under any object, so freeing the document cannot reach it and the test frees it by
    // hand at the end.
    EXPECT_EQ(JSON_ObjTree_AddOrUpdate(index, L"b", a), 0);
    EXPECT_EQ(JSON_ObjTree_FindNodeID(index, L"b"), a);
    EXPECT_EQ(JSON_ObjTree_GetCount(index), 1);
    FreeNode(b);
}

TEST_F(JsonTest, KeyIndexHandleChecks) {
    const int32_t doc = Doc(L"{\"l\":[1]}");
    const int32_t arr = W_JSON_FindNodeByPath(doc, L"l");
    EXPECT_EQ(JSON_ObjTree_GetHandle(arr), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_TRUE(ErrorHas(L"(Type= 2)."));
    EXPECT_EQ(JSON_ObjTree_GetHandle(0), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInvalidNode);

    INT_JSON_ClearError();
    // Handle 0 counts as an empty index and records nothing, whereas a handle of the wrong kind
    // gives -1 and an error. Callers must tell the two results apart.
    EXPECT_EQ(JSON_ObjTree_GetCount(0), 0);
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    const int32_t list = LnLstNew();
    EXPECT_EQ(JSON_ObjTree_GetCount(list), -1);  // a list, not a map
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInvalidNode);
    LnLstFree(list);
}

TEST_F(JsonTest, KeyIndexListsAllKeysInOrder) {
    std::wstring text = L"{";
    // Keys are fed in descending order so that sorted output cannot come from insertion order. The
    // leading zero matters: compared by character, "k10" would sort before "k2".
    for (int i = 24; i >= 0; --i) {
        text += L"\"k" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i) + L"\":" + std::to_wstring(i) +
                (i > 0 ? L"," : L"}");
    }
    const int32_t doc = Doc(text);
    std::vector<std::wstring> keys;
    std::vector<int32_t> ids;
    int32_t count = -1;
    JSON_ObjTree_GetAllKeysValues(JSON_ObjTree_GetHandle(W_JSON_Node_GetRootNode(doc)), keys, ids, count);
    ASSERT_EQ(count, 25);
    ASSERT_EQ(ids.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(keys[i], L"k" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i));
        EXPECT_EQ(JSON_Node_GetValue(ids[i]), std::to_wstring(i));
    }
    const int32_t empty = Doc(L"{}");
    // The outputs still hold the 25 entries of the previous call, so this also proves that they
    // are cleared for an empty object.
    JSON_ObjTree_GetAllKeysValues(JSON_ObjTree_GetHandle(W_JSON_Node_GetRootNode(empty)), keys, ids, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(keys.empty());
}

// Small objects keep their members in the node and large ones in a key index map: both must give the same
// order, lookups, replacement of a repeated key and removal, and free every node they held.
TEST_F(JsonTest, ObjectsOfEverySizeKeepKeyOrderLookupsAndRemoval) {
    for (const int members : {1, 40, 255, 256, 257, 700}) {
        SCOPED_TRACE(members);
        // The map sorts wide strings by character value, the order the document must write, so it
        // serves as the model for both order and content.
        std::map<std::wstring, int> expected;
        std::wstring text = L"{";
        for (int i = 0; i < members; ++i) {
            // 7919 is prime and divides none of the sizes, so the products run through every k
            // from 0 to members - 1 exactly once. With 40 members, 7919 % 40 is 39 and the keys
            // come as 0, 39, 38 and so on.
            const int k = (i * 7919) % members;  // scrambled, and "k1" is a prefix of "k10" and "k1x"
            const std::wstring key = L"k" + std::to_wstring(k) + (k % 3 == 0 ? L"x" : L"");
            text += L"\"" + key + L"\":" + std::to_wstring(i) + L",";
            expected[key] = i;
        }
        text += L"\"k0x\":-1}";  // a repeated key: the later member replaces the earlier one
        // "k0x" is already present in every size, since i = 0 gives k = 0 and 0 is divisible by 3.
        // The repeat therefore replaces a member and does not change the count.
        expected[L"k0x"] = -1;

        const int32_t doc = Doc(text);
        std::wstring written = L"{";
        for (const auto& [key, value] : expected) {
            written += (written.size() > 1 ? L",\"" : L"\"") + key + L"\":" + std::to_wstring(value);
        }
        written += L"}";
        EXPECT_EQ(W_JSON_ToString(doc), written);
        const int32_t root = W_JSON_Node_GetRootNode(doc);
        EXPECT_EQ(W_JSON_Node_GetChildCount(root), static_cast<int32_t>(expected.size()));
        for (const auto& [key, value] : expected) {
            EXPECT_EQ(JSON_Node_GetValue(W_JSON_FindNodeByPath(doc, key)), std::to_wstring(value)) << key;
        }
        // Shares its first two characters with "k1" but is never generated, so a lookup that
        // stopped at a matching prefix would wrongly succeed.
        EXPECT_EQ(W_JSON_FindNodeByPath(doc, L"k1y"), 0);
        EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);
        EXPECT_TRUE(ErrorHas(L"Key 'k1y' not found in the object's tree."));

        // Removes the key that was repeated. If the displaced member had stayed behind, the lookup
        // that follows would find it.
        EXPECT_EQ(W_JSON_ObjectRemoveKey(doc, L"k0x"), 0);
        EXPECT_EQ(W_JSON_FindNodeByPath(doc, L"k0x"), 0);
        EXPECT_EQ(W_JSON_Node_GetChildCount(root), static_cast<int32_t>(expected.size()) - 1);

        // Everything the document held, the replaced member included, goes back to the free list.
        W_JSON_FreeHandle(doc);
        // The count is the highest id handed out and does not fall on freeing. Parsing the same
        // text again must fit into the freed ids; a leaked node would push the count up.
        const int32_t highest = W_JSON_GetNodeCount();
        W_JSON_FreeHandle(Doc(text));
        EXPECT_EQ(W_JSON_GetNodeCount(), highest);
    }
}

// A key index handed out as a map handle and the library's own operations on the object stay in step.
TEST_F(JsonTest, KeyIndexHandleAndObjectOperationsAgree) {
    const int32_t doc = Doc(L"{\"b\":1,\"a\":2}");
    const int32_t root = W_JSON_Node_GetRootNode(doc);
    const int32_t index = JSON_ObjTree_GetHandle(root);
    ASSERT_NE(index, 0);
    EXPECT_EQ(JSON_ObjTree_GetHandle(root), index);  // the same map on every call

    const int32_t c = W_JSON_Node_Create(kJsonTypeNumber, root, L"", L"3");
    // The index handle was obtained before this change, so the new member must show up through it
    // without fetching it again. The entry for d below tests the opposite direction.
    W_JSON_Node_AddChild(root, c, L"c");
    EXPECT_EQ(JSON_ObjTree_GetCount(index), 3);
    EXPECT_EQ(JSON_ObjTree_FindNodeID(index, L"c"), c);

    const int32_t d = W_JSON_Node_Create(kJsonTypeNumber, root, L"d", L"4");
    EXPECT_EQ(JSON_ObjTree_AddOrUpdate(index, L"d", d), 0);
    EXPECT_EQ(W_JSON_FindNodeByPath(doc, L"d"), d);
    EXPECT_EQ(W_JSON_ObjectRemoveKey(doc, L"a"), 0);
    // Two members at the start, plus c and d, minus a.
    EXPECT_EQ(JSON_ObjTree_GetCount(index), 3);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"b\":1,\"c\":3,\"d\":4}");
}

TEST_F(JsonTest, NodeAttachedInsideItsOwnSubtreeCannotHangFreeingOrWriting) {
    // Callers must not do this; if one does, freeing and serialising still end.
    const int32_t doc = Doc(L"{\"a\":{\"b\":[]}}");
    const int32_t a = W_JSON_FindNodeByPath(doc, L"a");
    // Closes a loop: a holds b, and b now holds a. Writing must give up with an error and an empty
    // text instead of following it forever.
    W_JSON_Node_AddChild(W_JSON_FindNodeByPath(doc, L"a.b"), a, L"");
    EXPECT_EQ(W_JSON_ToString(doc), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInternal);
    W_JSON_FreeHandle(doc);
    const JsonStore& s = INT_JSON_Store();
    for (int32_t id = 1; id <= s.nodeCount; ++id) {
        EXPECT_EQ(s.nodes[id].type, 0) << "node " << id;
    }
    // With all slots empty, the free list must be exactly as long as the number of ids handed out.
    // An id pushed twice while the loop was being freed would make it longer, and two later nodes
    // could then share a slot.
    EXPECT_EQ(s.freeIds.size(), static_cast<size_t>(s.nodeCount));  // each id freed once
}
