// Linked lists: walking, stack and queue views, node operations, packed forms and their strict or lenient reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::Hex;

std::vector<int32_t> Forward(int32_t list) {
    std::vector<int32_t> out;
    for (int32_t n = LnLstFirst(list); n; n = LnLstNext(n)) {
        out.push_back(LnLstGet(n));
    }
    return out;
}

std::vector<int32_t> Backward(int32_t list) {
    std::vector<int32_t> out;
    for (int32_t n = LnLstLast(list); n; n = LnLstPrev(n)) {
        out.push_back(LnLstGet(n));
    }
    return out;
}

std::vector<std::string> SsItems(int32_t list) {
    std::vector<std::string> out;
    for (int32_t n = SsLstFirst(list); n; n = SsLstNext(n)) {
        out.push_back(SsLstGet(n));
    }
    return out;
}

TEST(LnLst, WalksBothWaysAndDeletesNodes) {
    const int32_t list = LnLstNew();
    LnLstIns(list, 1);
    LnLstAdd(list, 2);
    LnLstIns(list, 0);
    EXPECT_EQ(Forward(list), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Backward(list), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(LnLstCount(list), 3);

    // Replace in place, delete while walking (the next node is taken first).
    LnLstSet(LnLstNext(LnLstFirst(list)), 10);
    for (int32_t n = LnLstFirst(list); n;) {
        const int32_t next = LnLstNext(n);
        if (LnLstGet(n) != 10) {
            LnLstDel(list, n);
        }
        n = next;
    }
    EXPECT_EQ(Forward(list), std::vector<int32_t>{10});
    LnLstDel(list, LnLstFirst(list));
    EXPECT_EQ(LnLstCount(list), 0);
    EXPECT_EQ(LnLstFirst(list), 0);
    EXPECT_EQ(LnLstLast(list), 0);

    // A node of another list is refused and neither list changes.
    const int32_t other = LnLstNew();
    LnLstAdd(other, 5);
    LnLstAdd(list, 6);
    LnLstDel(list, LnLstFirst(other));
    EXPECT_EQ(LnLstCount(other), 1);
    EXPECT_EQ(LnLstCount(list), 1);
    EXPECT_EQ(Forward(other), std::vector<int32_t>{5});

    // After a clear the old node references are dead.
    const int32_t stale = LnLstFirst(list);
    LnLstClear(list);
    EXPECT_EQ(LnLstGet(stale), 0);
    EXPECT_EQ(LnLstNext(stale), 0);
    EXPECT_EQ(LnLstFree(list), 0);
    EXPECT_EQ(LnLstFree(other), 0);
}

TEST(LnLst, FreeAndPushOnBadHandles) {
    ContainerClearError();
    EXPECT_EQ(LnLstFree(0), 0);
    EXPECT_EQ(ContainerGetError(), 0);
    const int32_t vec = LnVecNew();
    EXPECT_EQ(LnLstFree(vec), vec);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(LnVecValidate(vec), 0x4D5E6F73u);
    ContainerClearError();
    LnLstAdd(0, 1);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    ContainerClearError();
    EXPECT_EQ(LnLstPopFirst(vec), 0);  // reads and pops answer quietly
    EXPECT_EQ(LnLstStore(vec), "");
    EXPECT_EQ(LnLstClone(vec), 0);
    EXPECT_EQ(ContainerGetError(), 0);
    LnVecFree(vec);
}

TEST(ListViews, StacksAndQueues) {
    const int32_t stack = LnLstNew();
    const int32_t queue = LnLstNew();
    for (int32_t v : {1, 2, 3}) {
        LnLstStkPush(stack, v);
        LnLstQuePush(queue, v);
    }
    EXPECT_EQ(LnLstStkPeek(stack), 3);
    EXPECT_EQ(LnLstQuePeek(queue), 1);
    std::vector<int32_t> popped;
    for (int i = 0; i < 4; ++i) {
        popped.push_back(LnLstStkPop(stack));
        popped.push_back(LnLstQuePop(queue));
    }
    EXPECT_EQ(popped, (std::vector<int32_t>{3, 1, 2, 2, 1, 3, 0, 0}));

    // The stack of an ExLst keeps its top at the front; the QdLst stack at the back.
    const int32_t ex = ExLstNew();
    const int32_t qd = QdLstNew();
    ExLstStkPush(ex, 1);
    ExLstStkPush(ex, 2);
    QdLstStkPush(qd, 1);
    QdLstStkPush(qd, 2);
    EXPECT_EQ(ExLstPeekFirst(ex), 2);
    EXPECT_EQ(QdLstPeekFirst(qd), 1);
    EXPECT_EQ(ExLstStkPop(ex), 2);
    EXPECT_EQ(ExLstStkPop(ex), 1);
    EXPECT_EQ(QdLstStkPop(qd), 2);
    EXPECT_EQ(QdLstStkPop(qd), 1);

    const int32_t ws = WsLstNew();
    WsLstQuePush(ws, L"a");
    WsLstQuePush(ws, L"b");
    EXPECT_EQ(WsLstQuePop(ws), L"a");
    EXPECT_EQ(WsLstStkPop(ws), L"b");
    EXPECT_EQ(WsLstPopLast(ws), L"");

    for (int32_t l : {stack, queue}) {
        LnLstFree(l);
    }
    ExLstFree(ex);
    QdLstFree(qd);
    WsLstFree(ws);
}

TEST(ListPacking, ExactForms) {
    const int32_t ln = LnLstNew();
    EXPECT_EQ(LnLstStore(ln), Hex("00000000"));
    LnLstAdd(ln, 1);
    LnLstAdd(ln, -1);
    EXPECT_EQ(LnLstStore(ln), Hex("02000000 01000000 FFFFFFFF"));

    const int32_t ws = WsLstNew();
    WsLstAdd(ws, L"Hi");
    EXPECT_EQ(WsLstStore(ws), Hex("01000000 02000000 48000000 69000000"));

    const int32_t ss = SsLstNew();
    SsLstAdd(ss, "ab");
    SsLstAdd(ss, "");
    EXPECT_EQ(SsLstStore(ss), Hex("02000000 02000000 6162 00000000"));

    const int32_t qd = QdLstNew();
    QdLstAdd(qd, -2);
    EXPECT_EQ(QdLstStore(qd), Hex("01000000 FEFFFFFFFFFFFFFF"));

    const int32_t ex = ExLstNew();
    ExLstAdd(ex, -2.0L);
    EXPECT_EQ(ExLstStore(ex), Hex("01000000 0000000000000080 00C0"));

    LnLstFree(ln);
    WsLstFree(ws);
    SsLstFree(ss);
    QdLstFree(qd);
    ExLstFree(ex);
}

TEST(ListPacking, RoundTripsKeepEveryByte) {
    const int32_t ss = SsLstNew();
    const std::string bytes("\0\r\n\xFF", 4);
    SsLstAdd(ss, bytes);
    SsLstAdd(ss, "");
    const int32_t ss2 = SsLstNew();
    SsLstRestore(ss2, SsLstStore(ss));
    EXPECT_EQ(SsItems(ss2), (std::vector<std::string>{bytes, ""}));

    const int32_t ws = WsLstNew();
    WsLstAdd(ws, std::wstring(L"\0\xFFFF\xD800", 3));
    const int32_t ws2 = WsLstClone(ws);
    WsLstRestore(ws2, WsLstStore(ws));
    EXPECT_EQ(WsLstPopFirst(ws2), std::wstring(L"\0\xFFFF\xD800", 3));

    const int32_t ln = LnLstNew();
    for (int32_t v : {5, INT32_MIN, INT32_MAX}) {
        LnLstAdd(ln, v);
    }
    const int32_t ln2 = LnLstClone(ln);
    EXPECT_EQ(Forward(ln2), Forward(ln));
    LnLstClear(ln2);
    LnLstRestore(ln2, LnLstStore(ln));
    EXPECT_EQ(Forward(ln2), (std::vector<int32_t>{5, INT32_MIN, INT32_MAX}));

    for (int32_t l : {ss, ss2}) {
        SsLstFree(l);
    }
    WsLstFree(ws);
    WsLstFree(ws2);
    LnLstFree(ln);
    LnLstFree(ln2);
}

TEST(ListPacking, LenientRestoreTakesWholeItems) {
    struct Case {
        const char* what;
        std::string packed;
        std::vector<int32_t> items;
    };
    const Case cases[] = {
        {"empty text", "", {}},
        {"three bytes", Hex("010000"), {}},
        {"count 5, two values", Hex("05000000 01000000 02000000"), {1, 2}},
        {"half a value at the end", Hex("03000000 01000000 02000000 0300"), {1, 2}},
        {"negative count", Hex("FFFFFFFF 01000000"), {}},
        {"bytes behind the values", Hex("01000000 07000000 08000000"), {7}},
    };
    const int32_t list = LnLstNew();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LnLstAdd(list, 99);
        ContainerClearError();
        LnLstRestore(list, c.packed);
        EXPECT_EQ(Forward(list), c.items);
        EXPECT_EQ(ContainerGetError(), 0);
    }
    LnLstFree(list);

    const int32_t ex = ExLstNew();
    ExLstRestore(ex, Hex("02000000") + std::string(15, '\0'));
    EXPECT_EQ(ExLstCount(ex), 1);
    ExLstRestore(ex, Hex("FFFFFFFF"));
    EXPECT_EQ(ExLstCount(ex), 0);
    ExLstFree(ex);
}

TEST(ListPacking, StrictRestoreKeepsOldItemsOnDamage) {
    const std::string valid = Hex("01000000 02000000 6162");
    struct Case {
        const char* what;
        std::string packed;
    };
    const Case cases[] = {
        {"three bytes", Hex("010000")},
        {"one byte extra", valid + "x"},
        {"negative count", Hex("FFFFFFFF")},
        {"length beyond the text", Hex("01000000 05000000 6162")},
        {"negative length", Hex("01000000 FFFFFFFF")},
        {"count above the items", Hex("02000000 02000000 6162")},
    };
    const int32_t ss = SsLstNew();
    SsLstAdd(ss, "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerClearError();
        SsLstRestore(ss, c.packed);
        EXPECT_EQ(ContainerGetError(), kCtErrBadData);
        EXPECT_EQ(SsItems(ss), std::vector<std::string>{"old"});
    }
    SsLstRestore(ss, valid);
    EXPECT_EQ(SsItems(ss), std::vector<std::string>{"ab"});
    ContainerClearError();
    SsLstRestore(ss, "");
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(SsLstCount(ss), 0);

    const int32_t ws = WsLstNew();
    WsLstAdd(ws, L"old");
    WsLstRestore(ws, Hex("01000000 01000000 00000100"));  // code unit 65536
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    WsLstRestore(ws, Hex("01000000 01000000 41000000 00"));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(WsLstPeekFirst(ws), L"old");

    const int32_t qd = QdLstNew();
    QdLstAdd(qd, 9);
    QdLstRestore(qd, Hex("02000000") + std::string(12, '\0'));
    EXPECT_EQ(ContainerGetError(), kCtErrBadData);
    EXPECT_EQ(QdLstPeekFirst(qd), 9);

    SsLstFree(ss);
    WsLstFree(ws);
    QdLstFree(qd);
}

TEST(ListNodes, InsertAndDeleteByNeighbour) {
    const int32_t ss = SsLstNew();
    SsLstAdd(ss, "b");
    SsLstInsBefore(ss, SsLstFirst(ss), "a");
    SsLstInsAfter(ss, SsLstLast(ss), "c");
    SsLstInsAfter(ss, SsLstFirst(ss), "a2");
    EXPECT_EQ(SsItems(ss), (std::vector<std::string>{"a", "a2", "b", "c"}));

    SsLstDelPrev(ss, SsLstFirst(ss));  // nothing before the first node
    EXPECT_EQ(SsLstCount(ss), 4);
    const int32_t second = SsLstNext(SsLstFirst(ss));
    SsLstDelPrev(ss, second);
    EXPECT_EQ(SsLstFirst(ss), second);
    SsLstDelNext(ss, SsLstLast(ss));
    SsLstDelNext(ss, SsLstFirst(ss));
    EXPECT_EQ(SsItems(ss), (std::vector<std::string>{"a2", "c"}));

    ContainerClearError();
    SsLstInsBefore(ss, 0, "x");
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(SsLstCount(ss), 2);
    const int32_t empty = SsLstNew();
    EXPECT_EQ(SsLstPeekFirst(empty), "");
    SsLstFree(empty);
    EXPECT_EQ(SsLstGet(0), "");

    const int32_t qd = QdLstNew();
    ContainerClearError();
    QdLstInsBefore(qd, 0, 1);
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(QdLstCount(qd), 0);
    QdLstAdd(qd, 2);
    QdLstInsBefore(qd, QdLstFirst(qd), 1);
    EXPECT_EQ(QdLstGet(QdLstFirst(qd)), 1);
    EXPECT_EQ(QdLstGet(QdLstLast(qd)), 2);

    SsLstFree(ss);
    QdLstFree(qd);
}

}  // namespace
