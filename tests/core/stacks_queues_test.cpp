// Chunked stacks and FIFO queues: order across chunk boundaries, exact item round trips, empty reads and handles.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/containers.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::ExBytes;

// Drives the chunked stacks and queues through their integer handles and checks what comes back
// out. The tests make containers, push known items, read them back and free them; a chunk holds
// 500 items, so the long runs cross chunk ends. Reads through a handle of the wrong kind give a
// zero or empty item silently, while pushes and frees record an error code, which the tests clear
// where an older code could hide the result. CheckQueueKind takes twelve queue kinds through the
// same sequence, with a comparison suited to each item type.
TEST(Stacks, LastInFirstOutAcrossChunks) {
    const int32_t s = LnStkNew();
    ASSERT_NE(s, 0);
    EXPECT_EQ(LnStkValidate(s), 0x1A2B3C50u);
    for (int i = 1; i <= 1001; ++i) {
        LnStkPush(s, i);
    }
    EXPECT_EQ(LnStkCount(s), 1001);
    EXPECT_EQ(LnStkPeek(s), 1001);
    // Popping item 1001 releases the third chunk; the next items come from slot 500 of the second, and so on.
    for (int i = 1001; i >= 1; --i) {
        ASSERT_EQ(LnStkPop(s), i);
        ASSERT_EQ(LnStkCount(s), i - 1);
    }
    // Back and forth across a chunk boundary.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 501; ++i) {
            // Values 0 to 499 fill the first chunk and 500 opens the second. The two pops below
            // step back over that boundary, so Clear runs with 499 items left.
            LnStkPush(s, i);
        }
        EXPECT_EQ(LnStkPop(s), 500);
        EXPECT_EQ(LnStkPop(s), 499);
        LnStkClear(s);
        EXPECT_EQ(LnStkCount(s), 0);
    }
    // The evaluator's counter bump: pop, then push the value + 1.
    LnStkPush(s, 0);
    // The inner pop is an argument, so it has finished before the push starts: 0 comes off and 1
    // goes on, with no second item left behind.
    LnStkPush(s, LnStkPop(s) + 1);
    EXPECT_EQ(LnStkPeek(s), 1);
    EXPECT_EQ(LnStkFree(s), 0);
    // A freed handle no longer carries its kind's mark, so Validate gives 0.
    EXPECT_EQ(LnStkValidate(s), 0u);
}

TEST(Stacks, ItemsComeBackExactly) {
    const int32_t fs = FsStkNew();
    const std::string longText(300, 'x');
    FsStkPush(fs, longText);
    // A stack slot keeps 255 of the 300 characters, one fewer than the queue slots tested further
    // down.
    EXPECT_EQ(FsStkPop(fs), std::string(255, 'x'));
    // A short item in a slot that held a longer one comes back alone: the slot is zero-filled behind it.
    FsStkPush(fs, "0123456789");
    EXPECT_EQ(FsStkPop(fs), "0123456789");
    FsStkPush(fs, "(");
    EXPECT_EQ(FsStkPeek(fs), "(");
    // The explicit length 5 puts the zero byte inside the string. The slot reads back only as far
    // as that zero, so "cd" is lost.
    FsStkPush(fs, std::string("ab\0cd", 5));
    EXPECT_EQ(FsStkPop(fs), "ab");
    // The "(" was only peeked at, so it is the one item still counted, and the stack is freed with
    // it inside.
    EXPECT_EQ(FsStkCount(fs), 1);
    FsStkFree(fs);

    const int32_t ex = ExStkNew();
    const long double third = 1.0L / 3.0L;
    const long double values[] = {third, -0.0L, LDBL_MAX, LDBL_TRUE_MIN, INFINITY};
    for (long double v : values) {
        ExStkPush(ex, v);
    }
    for (int i = 4; i >= 0; --i) {
        // Compared through ExBytes because == would accept 0.0L where -0.0L was pushed. The index
        // runs down from 4, so INFINITY, pushed last, is expected first.
        EXPECT_EQ(ExBytes(ExStkPop(ex)), ExBytes(values[i])) << i;
    }
    ExStkFree(ex);

    const int32_t qd = QdStkNew();
    QdStkPush(qd, -1);
    // INT64_MIN has only its top bit set, so an item cut to 32 bits would come back as 0.
    QdStkPush(qd, INT64_MIN);
    EXPECT_EQ(QdStkPop(qd), INT64_MIN);
    EXPECT_EQ(QdStkPop(qd), -1);
    QdStkFree(qd);
}

TEST(Stacks, EmptyReadsAndBadHandles) {
    const int32_t ln = LnStkNew();
    const int32_t fs = FsStkNew();
    const int32_t ex = ExStkNew();
    const int32_t qd = QdStkNew();
    ContainerClearError();
    EXPECT_EQ(LnStkPop(ln), 0);
    EXPECT_EQ(LnStkPeek(ln), 0);
    EXPECT_EQ(FsStkPop(fs), "");
    EXPECT_EQ(ExStkPeek(ex), 0.0L);
    EXPECT_EQ(QdStkPop(qd), 0);
    EXPECT_EQ(LnStkPop(fs), 0);  // a stack of another kind reads as empty, silently
    EXPECT_EQ(ContainerGetError(), 0);
    EXPECT_EQ(LnStkCount(ln), 0);

    // Unlike the reads above, a push on a stack of another kind reports an error, and the count
    // check shows that it stored nothing.
    LnStkPush(fs, 1);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(FsStkCount(fs), 0);
    EXPECT_EQ(LnStkFree(0), 0);
    // The refused push left this same error code, so without the clear the check after
    // LnStkFree(qd) could pass on the old one.
    ContainerClearError();
    EXPECT_EQ(LnStkFree(qd), qd);  // another kind: 155 and the handle comes back, nothing freed
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    // The kind's mark is still there, which proves the refused free left the stack alive for its
    // own QdStkFree below.
    EXPECT_EQ(QdStkValidate(qd), 0x1A2B3C52u);
    LnStkFree(ln);
    FsStkFree(fs);
    ExStkFree(ex);
    QdStkFree(qd);
}

TEST(Queues, FirstInFirstOutAcrossChunks) {
    const int32_t q = LnQueNew();
    LnQuePush(q, 1);
    LnQuePush(q, 2);
    LnQuePush(q, 3);
    EXPECT_EQ(LnQueCount(q), 3);
    EXPECT_EQ(LnQuePop(q), 1);
    EXPECT_EQ(LnQueCount(q), 2);
    LnQuePush(q, 4);
    EXPECT_EQ(LnQueCount(q), 3);
    std::vector<int32_t> counts;
    for (int expected = 2; expected <= 4; ++expected) {
        // Peek must return the same item that the next Pop removes, so it may not move the head.
        EXPECT_EQ(LnQuePeek(q), expected);
        EXPECT_EQ(LnQuePop(q), expected);
        counts.push_back(LnQueCount(q));
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 0}));

    // 501 items span two chunks; after 500 pops the next item is slot 1 of the second chunk.
    for (int i = 0; i < 1200; ++i) {
        // 1200 items fill two chunks and 200 slots of a third.
        LnQuePush(q, i);
    }
    for (int i = 0; i < 1200; ++i) {
        ASSERT_EQ(LnQuePop(q), i);
    }
    EXPECT_EQ(LnQuePop(q), 0);
    EXPECT_EQ(LnQueCount(q), 0);
    // Alternating push and pop: every push takes a fresh chunk after the last one drained.
    for (int i = 0; i < 2000; ++i) {
        LnQuePush(q, i);
        ASSERT_EQ(LnQueCount(q), 1);
        ASSERT_EQ(LnQuePop(q), i);
    }
    // Interleaving that keeps a partly read head chunk while the tail moves on.
    for (int i = 0; i < 700; ++i) {
        // 700 items end 200 slots into the second chunk, and the 300 pops stop inside the first.
        // The next 700 pushes fill the second chunk and put 400 items in a third while the first
        // still holds unread items.
        LnQuePush(q, i);
    }
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(LnQuePop(q), i);
    }
    for (int i = 700; i < 1400; ++i) {
        LnQuePush(q, i);
    }
    for (int i = 300; i < 1400; ++i) {
        // Get takes the item off just as Pop does, or the second pass of this loop would see 300
        // again.
        ASSERT_EQ(LnQueGet(q), i);
    }
    EXPECT_EQ(LnQueFree(q), 0);
}

// Pushes values through Add, reads them back through Peek, Get and Pop, and checks the order and every bit.
template <class T, class AddArg, class Eq>
void CheckQueueKind(const char* kind,
                    int32_t (*make)(),
                    void (*add)(int32_t, AddArg),
                    T (*peek)(int32_t),
                    T (*get)(int32_t),
                    T (*pop)(int32_t),
                    int32_t (*count)(int32_t),
                    int32_t (*freeQ)(int32_t),
                    const std::vector<T>& values,
                    Eq same) {
    SCOPED_TRACE(kind);
    const int32_t q = make();
    // A failed ASSERT leaves only this helper, so the calling test goes on with the next queue
    // kind.
    ASSERT_NE(q, 0);
    for (const T& v : values) {
        add(q, v);
    }
    EXPECT_EQ(count(q), static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(same(peek(q), values[i])) << i;
        // Even positions use Pop and odd ones Get, so both removal calls work on the same queue.
        // This needs at least two values in each list.
        EXPECT_TRUE(same(i % 2 ? get(q) : pop(q), values[i])) << i;
    }
    // One read more than was added: a drained queue gives the zero value of the item type.
    EXPECT_TRUE(same(pop(q), T{}));
    EXPECT_EQ(freeQ(q), 0);
}

// Plain equality is enough for the integer kinds, where different bits mean different values.
template <class T>
bool Equal(const T& a, const T& b) {
    return a == b;
}
// A long double can have padding bytes that are not part of its value, so the comparison goes
// through ExBytes and not through memcmp over the whole object.
bool SameBits(long double a, long double b) {
    return ExBytes(a) == ExBytes(b);
}
// Comparing the bytes tells -0.0f from 0.0f, which == treats as equal.
bool SameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Queues, EveryKindKeepsItsItems) {
    CheckQueueKind("BtQue", BtQueNew, BtQueAdd, BtQuePeek, BtQueGet, BtQuePop, BtQueCount, BtQueFree, {0, 1, 255, 128},
                   Equal<uint8_t>);
    CheckQueueKind("InQue", InQueNew, InQueAdd, InQuePeek, InQueGet, InQuePop, InQueCount, InQueFree,
                   {-1, SHRT_MIN, SHRT_MAX, 7}, Equal<int16_t>);
    // 65535 and 32768 have the top bit set and would turn negative if they passed through a signed
    // 16-bit item.
    CheckQueueKind("WdQue", WdQueNew, WdQueAdd, WdQuePeek, WdQueGet, WdQuePop, WdQueCount, WdQueFree, {65535, 0, 32768},
                   Equal<uint16_t>);
    CheckQueueKind("LnQue", LnQueNew, LnQueAdd, LnQuePeek, LnQueGet, LnQuePop, LnQueCount, LnQueFree,
                   {INT_MIN, -1, INT_MAX}, Equal<int32_t>);
    CheckQueueKind("DwQue", DwQueNew, DwQueAdd, DwQuePeek, DwQueGet, DwQuePop, DwQueCount, DwQueFree,
                   {0xFFFFFFFFu, 0x80000000u, 1}, Equal<uint32_t>);
    CheckQueueKind("QdQue", QdQueNew, QdQueAdd, QdQuePeek, QdQueGet, QdQuePop, QdQueCount, QdQueFree,
                   {-1, INT64_MIN, INT64_MAX}, Equal<int64_t>);
    // FLT_TRUE_MIN is the smallest denormal; arithmetic that flushes denormals to zero would lose
    // it.
    CheckQueueKind("SnQue", SnQueNew, SnQueAdd, SnQuePeek, SnQueGet, SnQuePop, SnQueCount, SnQueFree,
                   {1.5f, -0.0f, FLT_TRUE_MIN, INFINITY}, SameFloat);
    // 0.1 has no exact binary form, so a detour through float would change its bits.
    CheckQueueKind("DbQue", DbQueNew, DbQueAdd, DbQuePeek, DbQueGet, DbQuePop, DbQueCount, DbQueFree,
                   {0.1, -DBL_MAX, DBL_TRUE_MIN}, SameDouble);
    // Currency amounts travel as their fixed-point counts: 1.2345 is 12345 ten-thousandths, 12.34 is 1234 cents.
    CheckQueueKind("CuQue", CuQueNew, CuQueAdd, CuQuePeek, CuQueGet, CuQuePop, CuQueCount, CuQueFree,
                   {12345, -922337203685477LL * 10000 - 5807, INT64_MAX}, Equal<int64_t>);
    CheckQueueKind("CxQue", CxQueNew, CxQueAdd, CxQuePeek, CxQueGet, CxQuePop, CxQueCount, CxQueFree, {1234, -1},
                   Equal<int64_t>);
    CheckQueueKind("ExQue", ExQueNew, ExQueAdd, ExQuePeek, ExQueGet, ExQuePop, ExQueCount, ExQueFree,
                   {1.0L / 3.0L, -LDBL_MAX, LDBL_TRUE_MIN}, SameBits);
    // 256 characters fill the slot exactly, so this text must come back uncut.
    CheckQueueKind("FsQue", FsQueNew, FsQueAdd, FsQuePeek, FsQueGet, FsQuePop, FsQueCount, FsQueFree,
                   {std::string(256, 'q'), "(", "", "sin"},
                   [](const std::string& a, const std::string& b) { return a == b; });
}

TEST(Queues, FixedTextSlotsCutAndZeroFill) {
    const int32_t fs = FsQueNew();
    FsQueAdd(fs, std::string(300, 'a'));
    FsQueAdd(fs, "b");
    FsQueAdd(fs, std::string("c\0d", 3));
    EXPECT_EQ(FsQueGet(fs), std::string(256, 'a'));
    EXPECT_EQ(FsQueGet(fs), "b");
    EXPECT_EQ(FsQueGet(fs), "c");
    FsQueFree(fs);

    // Wide texts pass through the ANSI code page (1252 here) and keep at most 512 bytes.
    const int32_t ws = WsQueNew();
    WsQuePush(ws, L"caf\u00E9");
    WsQuePush(ws, L"\u4E2D");  // not in the code page: its replacement character
    // Each z takes one byte in the code page, so the 512-byte limit keeps 512 of the 600
    // characters.
    WsQuePush(ws, std::wstring(600, L'z'));
    WsQuePush(ws, L"");
    EXPECT_EQ(WsQueCount(ws), 4);
    EXPECT_EQ(WsQuePeek(ws), L"caf\u00E9");
    EXPECT_EQ(WsQueGet(ws), L"caf\u00E9");
    EXPECT_EQ(WsQuePop(ws), L"?");
    EXPECT_EQ(WsQuePop(ws), std::wstring(512, L'z'));
    EXPECT_EQ(WsQuePop(ws), L"");
    EXPECT_EQ(WsQueCount(ws), 0);
    WsQueFree(ws);
}

TEST(Queues, EmptyReadsAndBadHandles) {
    const int32_t ln = LnQueNew();
    const int32_t ws = WsQueNew();
    ContainerClearError();
    EXPECT_EQ(LnQuePop(ln), 0);
    EXPECT_EQ(LnQueGet(ws), 0);
    EXPECT_EQ(WsQuePeek(ws), L"");
    EXPECT_EQ(FsQueGet(ln), "");
    EXPECT_EQ(ContainerGetError(), 0);

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*call)(int32_t);
    };
    const Case pushes[] = {
        {"BtQueAdd", [](int32_t h) { BtQueAdd(h, 1); }},   {"InQuePush", [](int32_t h) { InQuePush(h, 1); }},
        {"WdQueAdd", [](int32_t h) { WdQueAdd(h, 1); }},   {"LnQueAdd", [](int32_t h) { LnQueAdd(h, 1); }},
        {"DwQuePush", [](int32_t h) { DwQuePush(h, 1); }}, {"QdQueAdd", [](int32_t h) { QdQueAdd(h, 1); }},
        {"SnQueAdd", [](int32_t h) { SnQueAdd(h, 1); }},   {"DbQueAdd", [](int32_t h) { DbQueAdd(h, 1); }},
        {"CuQueAdd", [](int32_t h) { CuQueAdd(h, 1); }},   {"CxQueAdd", [](int32_t h) { CxQueAdd(h, 1); }},
        {"ExQueAdd", [](int32_t h) { ExQueAdd(h, 1); }},   {"FsQueAdd", [](int32_t h) { FsQueAdd(h, "x"); }},
    };
    for (const Case& c : pushes) {
        SCOPED_TRACE(c.what);
        // Two sorts of bad handle: 0, and a live queue whose kind matches none of the calls in the
        // table.
        for (int32_t bad : {0, ws}) {
            // Every call is expected to leave the same code, so it is cleared each time to show
            // that this call set it.
            ContainerClearError();
            c.call(bad);
            EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
        }
    }
    ContainerClearError();
    // For the wide-text push ws would be a valid handle, so the roles swap and ln serves as the
    // wrong kind.
    WsQueAdd(ln, L"x");
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    EXPECT_EQ(WsQueCount(ws), 0);
    EXPECT_EQ(LnQueCount(ln), 0);

    EXPECT_EQ(LnQueFree(0), 0);
    ContainerClearError();
    EXPECT_EQ(LnQueFree(ws), ws);
    EXPECT_EQ(ContainerGetError(), kCtErrBadHandle);
    // The refused free returned the handle unchanged, and the mark shows that the queue behind it
    // still exists.
    EXPECT_EQ(WsQueValidate(ws), 0x2B3C4D6Au);
    LnQueFree(ln);
    WsQueFree(ws);
}

}  // namespace
