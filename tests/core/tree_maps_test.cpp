// Ordered maps: balancing, keep flag, compare modes, walking, removal, stored forms and files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/containers.h"
#include "core/tree_template.h"
#include "support/test_env.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::Hex;
using WsLn = ct::TreeKind<ct::WsLnTraits>;

// Tests ordered maps held as height-balanced binary trees. Changes go in through integer handles,
// and results come back by lookup, by walking from First through Next until 0, or by looking
// straight at the nodes through WsLn::At. WsLnKeys collects the walked order and CheckSubtree
// verifies the links and heights beneath it, with a std::map as the reference where the changes
// are random or shuffled. Compare modes are set on a map before its first key. Stored forms are
// checked byte for byte, and a refused restore must leave the old entries in place.
std::vector<std::wstring> WsLnKeys(int32_t map) {
    std::vector<std::wstring> keys;
    for (int32_t n = WsLnTreFirst(map); n; n = WsLnTreNext(n)) {
        keys.push_back(WsLnTreKey(n));
    }
    return keys;
}

// Checks order, parent links, stored heights and the balance rule of every node; returns the subtree height.
template <class Kind>
int CheckSubtree(const typename Kind::Node* n, const typename Kind::Node* parent, int* count) {
    // A missing child counts as height 0, which ends the recursion and gives a leaf the stored
    // heights 0 and 0.
    if (!n) {
        return 0;
    }
    EXPECT_EQ(n->parent, parent);
    ++*count;
    const int lh = CheckSubtree<Kind>(n->left, n, count);
    const int rh = CheckSubtree<Kind>(n->right, n, count);
    // The heights kept in the node are compared with freshly counted ones. A stale value would
    // mislead later balancing even while the tree still looks level.
    EXPECT_EQ(n->lh, lh);
    EXPECT_EQ(n->rh, rh);
    EXPECT_LE(std::abs(lh - rh), 1);
    // This uses the key's own ordering, not the map's compare mode, so call the helper only on
    // maps in the default mode. It looks at direct children; the order of the whole tree shows in
    // a walk.
    if (n->left) {
        EXPECT_LT(n->left->key, n->key);
    }
    if (n->right) {
        EXPECT_GT(n->right->key, n->key);
    }
    return 1 + std::max(lh, rh);
}

TEST(WsLnTre, AscendingKeysGiveAPerfectTree) {
    const int32_t map = WsLnTreNew();
    // Without rotations, ascending keys would form a chain of height 7. Here 2 becomes the root
    // after key 3, and 4 takes over after key 6, ending with 2 and 6 below 4 and a height of 3.
    for (int i = 1; i <= 7; ++i) {
        WsLnTreSet(map, std::to_wstring(i), i, 0);
    }
    // At turns the handle into the map object, so the test can read the nodes that the handle
    // functions hide.
    const auto* m = WsLn::At(map);
    ASSERT_NE(m->root, nullptr);
    EXPECT_EQ(m->root->key, L"4");
    EXPECT_EQ(WsLn::Height(m->root), 3);
    int count = 0;
    CheckSubtree<WsLn>(m->root, nullptr, &count);
    EXPECT_EQ(count, 7);
    WsLnTreFree(map);
}

// Random inserts and removals against std::map, with the tree's invariants checked as it changes.
TEST(WsLnTre, StaysBalancedAndOrderedUnderRandomChanges) {
    const int32_t map = WsLnTreNew();
    std::map<std::wstring, int32_t> model;
    // The fixed seed makes each run take the same steps, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int step = 0; step < 4000; ++step) {
        // 4000 steps over only 500 keys make repeats certain, so the run includes sets on keys
        // that are already there as well as new ones.
        const std::wstring key = L"k" + std::to_wstring(rng() % 500);
        if (rng() % 3 == 0) {
            WsLnTreDel(map, key);
            model.erase(key);
        } else {
            const int32_t v = static_cast<int32_t>(rng());
            WsLnTreSet(map, key, v, 0);
            model[key] = v;
        }
        // The check visits every node, so it runs on 40 of the 4000 steps: 0, 100 and so on up to
        // 3900.
        if (step % 100 == 0) {
            int count = 0;
            CheckSubtree<WsLn>(WsLn::At(map)->root, nullptr, &count);
            ASSERT_EQ(count, static_cast<int>(model.size()));
        }
    }
    ASSERT_EQ(WsLnTreCount(map), static_cast<int32_t>(model.size()));
    auto it = model.begin();
    for (int32_t n = WsLnTreFirst(map); n; n = WsLnTreNext(n), ++it) {
        // This must stop the test, because the next lines read through the iterator. Keys sort as
        // text in both maps, so k10 comes before k2.
        ASSERT_NE(it, model.end());
        EXPECT_EQ(WsLnTreKey(n), it->first);
        EXPECT_EQ(WsLnTreVal(n), it->second);
    }
    // The walk must also use up the model; otherwise a map that lost its last entries would pass.
    EXPECT_EQ(it, model.end());
    auto rit = model.rbegin();
    // Walking backward follows the left and parent links in ways that the forward walk does not
    // test.
    for (int32_t n = WsLnTreLast(map); n; n = WsLnTrePrev(n), ++rit) {
        EXPECT_EQ(WsLnTreKey(n), rit->first);
    }
    WsLnTreFree(map);
}

TEST(WsLnTre, SetGetKeepFlagAndMissingKeys) {
    const int32_t map = WsLnTreNew();
    WsLnTreSet(map, L"a", 1, 0);
    WsLnTreSet(map, L"zero", 0, 0);
    // The last argument 1 keeps a value that is already there: "a" stays 1, while the same call
    // with 0 further down replaces it.
    WsLnTreSet(map, L"a", 2, 1);
    EXPECT_EQ(WsLnTreGet(map, L"a"), 1);
    WsLnTreSet(map, L"a", 3, 0);
    EXPECT_EQ(WsLnTreGet(map, L"a"), 3);
    EXPECT_EQ(WsLnTreCount(map), 2);

    EXPECT_EQ(WsLnTreGet(map, L"missing"), 0);
    // A stored 0 and a missing key look the same through Get. Got and Has tell them apart, with a
    // node reference or 1 for a key that exists and 0 for one that does not.
    EXPECT_EQ(WsLnTreGet(map, L"zero"), 0);
    EXPECT_EQ(WsLnTreGot(map, L"missing"), 0);
    EXPECT_NE(WsLnTreGot(map, L"zero"), 0);
    EXPECT_EQ(WsLnTreHas(map, L"zero"), 1);
    EXPECT_EQ(WsLnTreHas(map, L"missing"), 0);

    WsLnTrePut(map, L"b", 5);
    EXPECT_EQ(WsLnTreFetch(map, L"b"), 5);
    // SetVal writes through a node reference from Got, so the key is not searched for again.
    WsLnTreSetVal(WsLnTreGot(map, L"b"), 6);
    EXPECT_EQ(WsLnTreGet(map, L"b"), 6);
    WsLnTreRemove(map, L"b");
    EXPECT_EQ(WsLnTreHas(map, L"b"), 0);

    // Stepping past either end gives 0, the value that ends the walking loops.
    EXPECT_EQ(WsLnTreNext(WsLnTreLast(map)), 0);
    EXPECT_EQ(WsLnTrePrev(WsLnTreFirst(map)), 0);
    ContainerClearError();
    // Stepping on from 0 is no error, so a walk may run past its end without leaving a code
    // behind.
    EXPECT_EQ(WsLnTreNext(0), 0);
    EXPECT_EQ(ContainerGetError(), 0);
    WsLnTreFree(map);
}

TEST(WsLnTre, CompareModes) {
    const int32_t sensitive = WsLnTreNew();
    WsLnTreSet(sensitive, L"Key", 1, 0);
    WsLnTreSet(sensitive, L"KEY", 2, 0);
    EXPECT_EQ(WsLnTreCount(sensitive), 2);

    const int32_t noCase = WsLnTreNew();
    // Flag 1 makes the map ignore case. It is set while the map is still without keys, so every
    // entry is placed under the same ordering.
    WsLnTreSetCompare(noCase, 1, L"");
    WsLnTreSet(noCase, L"Key", 1, 0);
    WsLnTreSet(noCase, L"KEY", 2, 0);
    EXPECT_EQ(WsLnTreCount(noCase), 1);
    EXPECT_EQ(WsLnTreKey(WsLnTreFirst(noCase)), L"Key");  // the spelling stored first stays
    EXPECT_EQ(WsLnTreGet(noCase, L"key"), 2);
    // "_" sorts after the letters when both sides are upper-cased, between upper and lower case otherwise.
    for (int32_t m : {noCase, sensitive}) {
        WsLnTreSet(m, L"_", 3, 0);
        WsLnTreSet(m, L"abc", 4, 0);
    }
    EXPECT_EQ(WsLnKeys(noCase), (std::vector<std::wstring>{L"abc", L"Key", L"_"}));
    // Ordinal order follows the character codes: E (45 hex) puts KEY before Key, and "_" (5F) lies
    // between K (4B) and a (61).
    EXPECT_EQ(WsLnKeys(sensitive), (std::vector<std::wstring>{L"KEY", L"Key", L"_", L"abc"}));

    // A table of the wrong length is refused and the case flag is then ignored.
    const int32_t refused = WsLnTreNew();
    // The table needs one entry for each of the 65536 code units, and this one is a single unit
    // short.
    WsLnTreSetCompare(refused, 1, std::wstring(65535, L'a'));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    WsLnTreSet(refused, L"a", 1, 0);
    WsLnTreSet(refused, L"A", 1, 0);
    EXPECT_EQ(WsLnTreCount(refused), 2);

    // A table with a set case flag gives the table mode: here every code unit maps to itself but "a" maps to "b".
    std::wstring table(65536, L'\0');
    for (int i = 0; i < 65536; ++i) {
        table[i] = static_cast<wchar_t>(i);
    }
    table[L'a'] = L'b';
    const int32_t tabled = WsLnTreNew();
    WsLnTreSetCompare(tabled, 1, table);
    EXPECT_EQ(ContainerGetError(), 0);
    WsLnTreSet(tabled, L"a", 1, 0);
    WsLnTreSet(tabled, L"b", 2, 0);
    WsLnTreSet(tabled, L"A", 3, 0);
    EXPECT_EQ(WsLnTreCount(tabled), 2);  // a and b are one key; A stays apart
    // The later set of "b" landed on the entry stored as "a", so looking up "a" finds the value 2.
    EXPECT_EQ(WsLnTreGet(tabled, L"a"), 2);

    // Clones take over the mode.
    const int32_t copy = WsLnTreClone(noCase);
    // In a case-sensitive copy "kEy" would be a new, fourth key. The equal counts show that it met
    // the "Key" entry copied from the source.
    WsLnTreSet(copy, L"kEy", 9, 0);
    EXPECT_EQ(WsLnTreCount(copy), WsLnTreCount(noCase));
    const int32_t tableCopy = WsLnTreClone(tabled);
    EXPECT_EQ(WsLnTreGet(tableCopy, L"a"), 2);

    for (int32_t m : {sensitive, noCase, refused, tabled, copy, tableCopy}) {
        EXPECT_EQ(WsLnTreFree(m), 0);
    }
}

// Searches decide most steps on a packed prefix of the first units; keys that tie or differ only there, or only
// after it, must still land in ordinal order (units unsigned, a proper prefix first), also after removals that move
// entries between nodes.
TEST(WsLnTre, KeysThatShareOrEndInsideTheSearchPrefixKeepOrdinalOrder) {
    // Several keys agree in their first four units and part only later, such as abcd, abcde and
    // abcdf. Others, such as "a" and "a" plus a zero unit, differ only in length, so zero padding
    // alone cannot order them. The keys with inner zeros need an explicit length, because a plain
    // literal would end at the first zero.
    const std::vector<std::wstring> keys = {
        L"",
        std::wstring(L"\0", 1),
        std::wstring(L"\0\0\0\0\0", 5),
        L"a",
        std::wstring(L"a\0", 2),
        std::wstring(L"a\0b", 3),
        L"ab",
        L"abc",
        L"abcd",
        L"abcd\x0001",
        L"abcde",
        L"abcdf",
        L"abce",
        L"abcz",
        L"\x7FFF",
        L"\x8000",
        L"\xFFFF",
        L"\xFFFF\xFFFF\xFFFF\xFFFFz",
        L"\xFFFF\xFFFF\xFFFF\xFFFF",
        L"Z",
        L"z",
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::wstring> order = keys;
        // Each round inserts the same 21 keys in a new order, which builds differently shaped
        // trees that must all walk alike.
        std::shuffle(order.begin(), order.end(), rng);
        const int32_t map = WsLnTreNew();
        std::map<std::wstring, int32_t> model;
        for (size_t i = 0; i < order.size(); ++i) {
            WsLnTreSet(map, order[i], static_cast<int32_t>(i), 0);
            model[order[i]] = static_cast<int32_t>(i);
        }
        // Every third key of the shuffled order goes, positions 0 to 18, so 7 keys are removed and
        // 14 stay.
        for (size_t i = 0; i < order.size(); i += 3) {
            WsLnTreDel(map, order[i]);
            model.erase(order[i]);
        }
        std::vector<std::wstring> expected;
        // std::map orders wide strings by unsigned 16-bit units on Windows, the same ordinal order
        // that the map must keep.
        for (const auto& [k, v] : model) {
            expected.push_back(k);
            EXPECT_EQ(WsLnTreGet(map, k), v);
        }
        EXPECT_EQ(WsLnKeys(map), expected);
        // Removed keys are looked up again, since moving entries between nodes could leave an old
        // key or its packed prefix reachable.
        for (size_t i = 0; i < order.size(); i += 3) {
            EXPECT_EQ(WsLnTreHas(map, order[i]), 0);
        }
        int count = 0;
        CheckSubtree<WsLn>(WsLn::At(map)->root, nullptr, &count);
        EXPECT_EQ(count, static_cast<int>(model.size()));
        WsLnTreFree(map);
    }
    // Byte keys pack eight units; bytes above 0x7F sort after the others.
    const std::vector<std::string> bytes = {"",         std::string("\0", 1),
                                            "abcdefgh", "abcdefghi",
                                            "abcdefgi", "abcdefg",
                                            "\x80",     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
                                            "\x7F"};
    const int32_t ss = SsLnTreNew();
    std::map<std::string, int32_t> model;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Keys go in from the end of the list, so "\x7F" comes first with value 0. Text keys such
        // as abcdefgh and abcdefghi share their first eight bytes and can be told apart only by
        // what follows.
        SsLnTreSet(ss, bytes[bytes.size() - 1 - i], static_cast<int32_t>(i), 0);
        model[bytes[bytes.size() - 1 - i]] = static_cast<int32_t>(i);
    }
    std::vector<std::string> walked;
    for (int32_t n = SsLnTreFirst(ss); n; n = SsLnTreNext(n)) {
        walked.push_back(SsLnTreKey(n));
    }
    std::vector<std::string> expected;
    for (const auto& [k, v] : model) {
        expected.push_back(k);
        EXPECT_EQ(SsLnTreGet(ss, k), v);
    }
    EXPECT_EQ(walked, expected);
    SsLnTreFree(ss);
}

TEST(WsLnTre, RemovalMovesEntriesBetweenNodes) {
    const int32_t map = WsLnTreNew();
    // Removing a map's one node must leave no root behind, so First gives 0.
    WsLnTreSet(map, L"only", 1, 0);
    WsLnTreDel(map, L"only");
    EXPECT_EQ(WsLnTreCount(map), 0);
    EXPECT_EQ(WsLnTreFirst(map), 0);
    // Deleting a key that is absent changes nothing.
    WsLnTreDel(map, L"missing");
    EXPECT_EQ(WsLnTreCount(map), 0);

    for (int i = 1; i <= 7; ++i) {
        WsLnTreSet(map, std::to_wstring(i), i, 0);
    }
    // "4" sits at the root with two children: its entry goes, a neighbour's entry moves into its node.
    const int32_t rootNode = WsLnTreGot(map, L"4");
    // The removal takes the nearest smaller entry, "3", into the root's node. A reference taken
    // before a removal can therefore name a different entry afterwards, as rootNode does here: it
    // still works but now reads as "3".
    WsLnTreDel(map, L"4");
    EXPECT_EQ(WsLnTreCount(map), 6);
    EXPECT_EQ(WsLnTreHas(map, L"4"), 0);
    EXPECT_EQ(WsLnTreKey(rootNode), L"3");
    EXPECT_EQ(WsLnTreVal(rootNode), 3);
    EXPECT_EQ(WsLnKeys(map), (std::vector<std::wstring>{L"1", L"2", L"3", L"5", L"6", L"7"}));
    int count = 0;
    // The place where "3" used to be is gone, so the stored heights above it must have been
    // updated: node 2 now has only its left child 1.
    CheckSubtree<WsLn>(WsLn::At(map)->root, nullptr, &count);
    WsLnTreClear(map);
    EXPECT_EQ(WsLnTreCount(map), 0);
    // Clearing the code first makes sure that the bad-handle error comes from reading the dead
    // reference.
    ContainerClearError();
    EXPECT_EQ(WsLnTreKey(rootNode), L"");  // cleared: the reference is dead
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    WsLnTreFree(map);
}

TEST(WsLnTre, StoredFormIsExactAndRoundTrips) {
    const int32_t map = WsLnTreNew();
    EXPECT_EQ(WsLnTreStore(map), "");
    WsLnTreSet(map, L"a", 5, 0);
    // The outer list states 2 items, each led by its length in bytes. The key item has 12 bytes:
    // key count 1, key length 1 and the unit for "a" widened to four bytes. The value item has 8
    // bytes: value count 1 and the value 5.
    EXPECT_EQ(WsLnTreStore(map), Hex("02000000 0C000000 01000000 01000000 61000000 08000000 01000000 05000000"));

    WsLnTreSet(map, L"b\xFFFF", -1, 0);
    // The key begins with a zero unit. It survives because the stored form gives each key's length
    // and does not end it at a zero.
    WsLnTreSet(map, std::wstring(L"\0z", 2), 7, 0);
    const std::string stored = WsLnTreStore(map);
    const int32_t other = WsLnTreNew();
    // This key must be gone afterwards: Restore replaces the contents and does not merge into
    // them.
    WsLnTreSet(other, L"old", 1, 0);
    WsLnTreRestore(other, stored);
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(WsLnKeys(other), WsLnKeys(map));
    EXPECT_EQ(WsLnTreGet(other, L"b\xFFFF"), -1);
    // Storing the restored map again must give identical bytes, which also covers the values not
    // looked up one by one.
    EXPECT_EQ(WsLnTreStore(other), stored);

    WsLnTreRestore(other, "");
    EXPECT_EQ(WsLnTreCount(other), 0);
    WsLnTreFree(map);
    WsLnTreFree(other);
}

TEST(WsLnTre, DamagedStoredFormsLeaveTheMapUnchanged) {
    // The parts are well formed by themselves, so a case built from them fails only for the reason
    // it names.
    const std::string keysAB = Hex("02000000 01000000 61000000 01000000 62000000");
    const std::string oneValue = Hex("01000000 05000000");
    const std::string twoValues = Hex("02000000 05000000 06000000");
    const auto outer = coretest::OuterPack;
    struct Case {
        const char* what;
        std::string stored;
        int32_t error;
    };
    // Two codes are expected: bad data when the outer list itself cannot be read, and a structure
    // error when the number of items or the match of keys and values is wrong.
    const Case cases[] = {
        {"outer list does not parse", Hex("020000"), kCtErrBadData},
        {"outer list has a trailing byte", outer({keysAB, twoValues}) + "x", kCtErrBadData},
        {"three items", outer({keysAB, twoValues, twoValues}), kCtErrStructure},
        {"one item", outer({keysAB}), kCtErrStructure},
        {"key and value counts differ", outer({keysAB, oneValue}), kCtErrStructure},
        {"key item does not parse", outer({Hex("010000"), oneValue}), kCtErrStructure},
        {"key item does not parse, value item empty", outer({Hex("010000"), ""}), kCtErrBadData},
        {"key unit above 65535", outer({Hex("01000000 01000000 00000100"), oneValue}), kCtErrStructure},
    };
    const int32_t map = WsLnTreNew();
    // One map serves all cases, so an entry changed by any refused restore would show in the
    // checks after it.
    WsLnTreSet(map, L"keep", 42, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WsLnTreRestore(map, c.stored);
        EXPECT_EQ(ContainerGetError(), c.error);
        EXPECT_EQ(WsLnTreCount(map), 1);
        EXPECT_EQ(WsLnTreGet(map, L"keep"), 42);
    }
    // The same two items, well formed, restore; a key twice keeps its later value.
    WsLnTreRestore(map, outer({Hex("02000000 01000000 61000000 01000000 61000000"), twoValues}));
    // The last refused case left an error, and the test does not clear it; a good restore has to
    // end with 0.
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(WsLnTreCount(map), 1);
    // Both stored keys are "a" with the values 5 and 6. They are applied in order, so one entry
    // remains and holds 6.
    EXPECT_EQ(WsLnTreGet(map, L"a"), 6);
    WsLnTreFree(map);
}

TEST(WsLnTre, FileStoreAndRestore) {
    const std::wstring dir = testenv::MakeScratchDir(L"wslntre");
    // The file functions take a narrow path while the test helpers take a wide one, so the same
    // file is named in both forms here.
    const std::string file = coretest::Narrow(dir) + "\\map.bin";
    const int32_t map = WsLnTreNew();
    WsLnTreSet(map, L"x", 1, 0);
    WsLnTreSet(map, L"y", 2, 0);
    WsLnTreFileStore(map, file);
    EXPECT_EQ(ContainerGetError(), 0);
    // The file holds the stored form and nothing else, with no header of its own.
    EXPECT_EQ(testenv::ReadBytes(dir + L"\\map.bin"), WsLnTreStore(map));

    // A shorter content replaces a longer one completely.
    const int32_t small = WsLnTreNew();
    WsLnTreSet(small, L"x", 1, 0);
    WsLnTreFileStore(small, file);
    // Bytes left over from the two-key content would make the file longer than the stored form and
    // fail here.
    EXPECT_EQ(testenv::ReadBytes(dir + L"\\map.bin"), WsLnTreStore(small));

    WsLnTreFileRestore(map, file);
    EXPECT_EQ(ContainerGetError(), 0);
    // "y" is no longer in the file, so it must leave the map as well.
    EXPECT_EQ(WsLnKeys(map), std::vector<std::wstring>{L"x"});

    // A missing file is created empty and clears the map.
    WsLnTreFileRestore(map, coretest::Narrow(dir) + "\\new.bin");
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(WsLnTreCount(map), 0);
    EXPECT_EQ(GetFileAttributesW((dir + L"\\new.bin").c_str()) != INVALID_FILE_ATTRIBUTES, true);

    // Damaged content and unreachable files give 154 with the map unchanged.
    testenv::WriteBytes(dir + L"\\bad.bin", "xyz");
    // Content that cannot be read reports the file error here, while restoring from a string
    // reports bad data or a structure error.
    WsLnTreFileRestore(small, coretest::Narrow(dir) + "\\bad.bin");
    EXPECT_EQ(ContainerGetError(), kCtErrFile);
    // Only a missing file is created; a missing directory is not, so this path fails.
    WsLnTreFileRestore(small, coretest::Narrow(dir) + "\\no\\such\\dir\\m.bin");
    EXPECT_EQ(ContainerGetError(), kCtErrFile);
    WsLnTreFileStore(small, coretest::Narrow(dir) + "\\no\\such\\dir\\m.bin");
    EXPECT_EQ(ContainerGetError(), kCtErrFile);
    // Two failed restores and a failed store later, the map still has its one entry.
    EXPECT_EQ(WsLnTreCount(small), 1);

    WsLnTreFree(map);
    WsLnTreFree(small);
    testenv::RemoveTree(dir);
}

TEST(WsWsTre, ValuesAndStoredForm) {
    const int32_t map = WsWsTreNew();
    EXPECT_EQ(WsWsTreStore(map), "");
    WsWsTreSet(map, L"a", L"b", 0);
    EXPECT_EQ(WsWsTreStore(map),
              Hex("02000000 0C000000 01000000 01000000 61000000 0C000000 01000000 01000000 62000000"));

    EXPECT_EQ(WsWsTreGet(map, L"absent"), L"");
    ContainerClearError();
    // Reading a value through reference 0 does set an error, unlike stepping on from 0 with Next.
    EXPECT_EQ(WsWsTreVal(0), L"");
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);

    WsWsTreSet(map, L"a", L"kept", 1);
    EXPECT_EQ(WsWsTreGet(map, L"a"), L"b");
    WsWsTreSet(map, L"a", L"replaced", 0);
    EXPECT_EQ(WsWsTreGet(map, L"a"), L"replaced");

    WsWsTreClear(map);
    // Keys are added out of order, so the sorted walk below comes from the tree and not from the
    // order of insertion.
    WsWsTreSet(map, L"b", L"2", 0);
    WsWsTreSet(map, L"a", std::wstring(L"1\0\xFFFF", 3), 0);
    WsWsTreSet(map, L"c", L"3", 0);
    const std::string stored = WsWsTreStore(map);
    const int32_t copy = WsWsTreNew();
    WsWsTreRestore(copy, stored);
    std::vector<std::wstring> walked;
    for (int32_t n = WsWsTreFirst(copy); n; n = WsWsTreNext(n)) {
        walked.push_back(WsWsTreKey(n) + L"=" + WsWsTreVal(n));
    }
    // The length 5 counts a, =, 1, the zero unit and the unit FFFF, so the value passed through
    // the stored form without being cut at its zero.
    EXPECT_EQ(walked, (std::vector<std::wstring>{std::wstring(L"a=1\0\xFFFF", 5), L"b=2", L"c=3"}));

    // Three keys with two values: 164 and no change.
    const std::string keys3 = Hex("03000000 01000000 61000000 01000000 62000000 01000000 63000000");
    const std::string vals2 = Hex("02000000 01000000 61000000 01000000 62000000");
    WsWsTreRestore(copy, coretest::OuterPack({keys3, vals2}));
    EXPECT_EQ(ContainerGetError(), kCtErrStructure);
    EXPECT_EQ(WsWsTreCount(copy), 3);
    WsWsTreRestore(copy, "");
    EXPECT_EQ(WsWsTreCount(copy), 0);

    const int32_t noCase = WsWsTreNew();
    WsWsTreSetCompare(noCase, 1, L"");
    WsWsTreSet(noCase, L"Name", L"1", 0);
    WsWsTreSet(noCase, L"NAME", L"2", 0);
    EXPECT_EQ(WsWsTreKey(WsWsTreFirst(noCase)), L"Name");
    // The second set found the entry under its other spelling: the value changed to 2, while the
    // key kept its first spelling.
    EXPECT_EQ(WsWsTreVal(WsWsTreFirst(noCase)), L"2");

    WsWsTreFree(map);
    WsWsTreFree(copy);
    WsWsTreFree(noCase);
}

TEST(OtherMapKinds, StoredFormsAreExact) {
    // Byte keys use one byte for each character, so the key item has 9 bytes, 4 for the count, 4
    // for the length and 1 for the letter, where a wide key needs 12.
    const std::string keyA = Hex("02000000 09000000 01000000 01000000 61");
    const int32_t ln = SsLnTreNew();
    SsLnTreSet(ln, "a", 5, 0);
    EXPECT_EQ(SsLnTreStore(ln), keyA + Hex("08000000 01000000 05000000"));
    const int32_t ss = SsSsTreNew();
    SsSsTreSet(ss, "a", "b", 0);
    EXPECT_EQ(SsSsTreStore(ss), keyA + Hex("09000000 01000000 01000000 62"));
    const int32_t qd = SsQdTreNew();
    SsQdTreSet(qd, "a", 5, 0);
    // A 64-bit value makes the value item 12 bytes: a 4-byte count and 8 bytes of value.
    EXPECT_EQ(SsQdTreStore(qd), keyA + Hex("0C000000 01000000 05000000 00000000"));
    const int32_t ex = SsExTreNew();
    SsExTreSet(ex, "a", 1.0L, 0);
    // A long double is stored in ten bytes whatever its size in memory, so the value item has 4 +
    // 10 = 14 bytes.
    EXPECT_EQ(SsExTreStore(ex), keyA + Hex("0E000000 01000000 0000000000000080 FF3F"));

    const int32_t lnln = LnLnTreNew();
    for (int i = 0; i < 5; ++i) {
        LnLnTreSet(lnln, i * 10, i, 0);
    }
    // Fixed-size keys carry no length of their own. The total is 4 for the item count plus twice 4
    // + 4 + 5 * 4, which is 4 + 28 + 28 = 60.
    EXPECT_EQ(LnLnTreStore(lnln).size(), 60u);
    const int32_t lnss = LnSsTreNew();
    LnSsTreSet(lnss, -1, "x", 0);
    EXPECT_EQ(LnSsTreStore(lnss), Hex("02000000 08000000 01000000 FFFFFFFF 09000000 01000000 01000000 78"));

    SsLnTreFree(ln);
    SsSsTreFree(ss);
    SsQdTreFree(qd);
    SsExTreFree(ex);
    LnLnTreFree(lnln);
    LnSsTreFree(lnss);
}

TEST(OtherMapKinds, ByteKeysOrderAndCompareModes) {
    const int32_t map = SsLnTreNew();
    for (const char* k : {"ac", "B", "ab", "a", "\xE9t"}) {
        SsLnTreSet(map, k, 1, 0);
    }
    std::vector<std::string> keys;
    for (int32_t n = SsLnTreFirst(map); n; n = SsLnTreNext(n)) {
        keys.push_back(SsLnTreKey(n));
    }
    // Bytes compare as unsigned, so E9 sorts last and not first, and the capital B comes before
    // the small letters.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "ac", "\xE9t"}));

    const int32_t noCase = SsLnTreNew();
    SsLnTreSetCompare(noCase, 1, "");
    SsLnTreSet(noCase, "Key", 1, 0);
    SsLnTreSet(noCase, "KEY", 2, 0);
    EXPECT_EQ(SsLnTreCount(noCase), 1);
    EXPECT_EQ(SsLnTreKey(SsLnTreFirst(noCase)), "Key");
    EXPECT_EQ(SsLnTreGet(noCase, "key"), 2);

    const int32_t tabled = SsLnTreNew();
    // The table is one byte short of 256 and is refused. The map keeps comparing plain bytes, so
    // ab and AB become two keys below.
    SsLnTreSetCompare(tabled, 0, std::string(255, 'x'));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    SsLnTreSet(tabled, "ab", 1, 0);
    SsLnTreSet(tabled, "AB", 2, 0);
    EXPECT_EQ(SsLnTreCount(tabled), 2);
    std::string table(256, '\0');
    for (int i = 0; i < 256; ++i) {
        // The table maps a to z onto the capitals 32 places lower and every other byte onto
        // itself.
        table[i] = static_cast<char>(i >= 'a' && i <= 'z' ? i - 32 : i);
    }
    const int32_t upper = SsLnTreNew();
    // For byte keys a full table takes effect even with the case flag at 0, as the single entry
    // below shows.
    SsLnTreSetCompare(upper, 0, table);
    SsLnTreSet(upper, "ab", 1, 0);
    SsLnTreSet(upper, "AB", 2, 0);
    EXPECT_EQ(SsLnTreCount(upper), 1);

    for (int32_t m : {map, noCase, tabled, upper}) {
        SsLnTreFree(m);
    }
}

TEST(OtherMapKinds, ValuesKeepTheirWholeRange) {
    const int32_t qd = SsQdTreNew();
    SsQdTreSet(qd, "min", INT64_MIN, 0);
    SsQdTreSet(qd, "max", INT64_MAX, 0);
    const int32_t qd2 = SsQdTreNew();
    // Both ends of the 64-bit range go through the stored form, so a value narrowed on the way out
    // or back would show.
    SsQdTreRestore(qd2, SsQdTreStore(qd));
    EXPECT_EQ(SsQdTreGet(qd2, "min"), INT64_MIN);
    EXPECT_EQ(SsQdTreGet(qd2, "max"), INT64_MAX);
    EXPECT_EQ(SsQdTreGet(qd2, "none"), 0);

    const long double third = 1.0L / 3.0L;
    const int32_t ex = SsExTreNew();
    SsExTreSet(ex, "third", third, 0);
    // Exact equality is meant: one third is rounded at long double precision, so a stop in a
    // double would change it.
    EXPECT_EQ(SsExTreGet(ex, "third"), third);
    const int32_t ex2 = SsExTreNew();
    SsExTreRestore(ex2, SsExTreStore(ex));
    EXPECT_EQ(SsExTreGet(ex2, "third"), third);

    // A value pack that states three values but holds two: fewer values than keys.
    const std::string keys3 = Hex("03000000 01000000 61 01000000 62 01000000 63");
    // The count says three, but 20 bytes hold only two values of ten bytes each.
    const std::string vals = Hex("03000000") + std::string(20, '\0');
    SsExTreRestore(ex2, coretest::OuterPack({keys3, vals}));
    EXPECT_EQ(ContainerGetError(), kCtErrStructure);
    EXPECT_EQ(SsExTreGet(ex2, "third"), third);

    const int32_t ss = SsSsTreNew();
    SsSsTreSet(ss, "z", std::string("\0\x01", 2), 0);
    EXPECT_EQ(SsSsTreGet(ss, "z"), std::string("\0\x01", 2));
    EXPECT_EQ(SsSsTreGet(ss, "absent"), "");

    const int32_t lnws = LnWsTreNew();
    for (int32_t k : {1, -1, 0}) {
        LnWsTreSet(lnws, k, L"v" + std::to_wstring(k), 0);
    }
    std::vector<int32_t> keys;
    for (int32_t n = LnWsTreFirst(lnws); n; n = LnWsTreNext(n)) {
        keys.push_back(LnWsTreKey(n));
    }
    // Integer keys sort as signed numbers; compared as unsigned, -1 would come last.
    EXPECT_EQ(keys, (std::vector<int32_t>{-1, 0, 1}));
    const int32_t node = LnWsTreGot(lnws, 0);
    LnWsTreSet(lnws, 0, L"new", 0);
    // Setting an existing key writes into its node, so a reference taken earlier stays good and
    // reads the new value.
    EXPECT_EQ(LnWsTreGot(lnws, 0), node);
    EXPECT_EQ(LnWsTreVal(node), L"new");
    const int32_t lnws2 = LnWsTreClone(lnws);
    // Equal stored forms show in one comparison that the clone has the same keys, values and
    // order.
    EXPECT_EQ(LnWsTreStore(lnws2), LnWsTreStore(lnws));

    SsQdTreFree(qd);
    SsQdTreFree(qd2);
    SsExTreFree(ex);
    SsExTreFree(ex2);
    SsSsTreFree(ss);
    LnWsTreFree(lnws);
    LnWsTreFree(lnws2);
}

}  // namespace
