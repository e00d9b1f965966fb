#include <gtest/gtest.h>

#include <string>

#include "tools/sftp/ssh_wire.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST(SshWire, EncodersGiveTheWireForm) {
    struct Case {
        const char* name;
        std::string encoded;
        std::string expected;
    };
    const Case cases[] = {
        {"uint32", SSH_EncodeUInt32(0x01020304u), Bytes({1, 2, 3, 4})},
        {"uint32 -1", SSH_EncodeUInt32(static_cast<uint32_t>(-1)), Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"uint64 2^32", SSH_EncodeUInt64(4294967296LL), Bytes({0, 0, 0, 1, 0, 0, 0, 0})},
        {"uint64 large", SSH_EncodeUInt64(0x0102030405060708LL), Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"string", SSH_EncodeString(std::string("a\0b", 3)), Bytes({0, 0, 0, 3, 'a', 0, 'b'})},
        {"empty string", SSH_EncodeString(""), Bytes({0, 0, 0, 0})},
        {"mpint sign guard", SSH_EncodeMpint(Bytes({0, 0, 0x80})), Bytes({0, 0, 0, 2, 0, 0x80})},
        {"mpint small", SSH_EncodeMpint(Bytes({0x7F})), Bytes({0, 0, 0, 1, 0x7F})},
        {"mpint empty", SSH_EncodeMpint(""), Bytes({0, 0, 0, 0})},
        {"mpint all zero", SSH_EncodeMpint(Bytes({0, 0, 0})), Bytes({0, 0, 0, 0})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.encoded, c.expected) << c.name;
    EXPECT_EQ(SSH_HostToNet32(0x01020304u), 0x04030201u);

    std::string buffer = "x";
    EXPECT_EQ(SSH_AppendString(buffer, "abc"), 7);
    EXPECT_EQ(SSH_AppendMpint(buffer, Bytes({0x80})), 6);
    EXPECT_EQ(buffer, "x" + Bytes({0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 2, 0, 0x80}));
}

TEST(SshWire, ReadersRoundTripAPayload) {
    std::string payload = std::string(1, '\x14') + SSH_EncodeUInt32(0xDEADBEEFu) + SSH_EncodeUInt64(1LL << 40) +
                          SSH_EncodeString("hello") + SSH_EncodeString("") + SSH_EncodeMpint(Bytes({0x80, 1}));
    int32_t pos = 2;
    EXPECT_EQ(SSH_ReadUInt32(payload, pos), 0xDEADBEEFu);
    EXPECT_EQ(SSH_ReadUInt64(payload, pos), 1LL << 40);
    EXPECT_EQ(SSH_ReadString(payload, pos), "hello");
    int32_t beforeEmpty = pos;
    EXPECT_EQ(SSH_ReadString(payload, pos), "");
    EXPECT_EQ(pos, beforeEmpty + 4);  // a zero-length string advances by exactly its length field
    EXPECT_EQ(SSH_ReadMpint(payload, pos), Bytes({0x80, 1}));
    EXPECT_EQ(pos, static_cast<int32_t>(payload.size()) + 1);
}

TEST(SshWire, ShortInputEndsThePayload) {
    struct Case {
        const char* name;
        std::string payload;
        int32_t start;
        int which;  // 0 uint32, 1 uint64, 2 string
    };
    const std::string threeLeft = Bytes({9, 1, 2, 3});
    const Case cases[] = {
        {"uint32 at position 0", Bytes({0, 0, 0, 1, 0}), 0, 0},
        {"uint32 at negative position", Bytes({0, 0, 0, 1}), -5, 0},
        {"uint32 with three bytes left", threeLeft, 2, 0},
        {"uint64 with seven bytes left", Bytes({0, 0, 0, 0, 0, 0, 1}), 1, 1},
        {"string longer than the rest", Bytes({0, 0, 0, 5, 'a', 'b'}), 1, 2},
        {"string length near 2^32", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), 1, 2},
        {"string length field cut", Bytes({0, 0, 1}), 1, 2},
        {"position past the end", Bytes({0, 0, 0, 1, 'a'}), 99, 2},
        {"position near INT32_MAX", Bytes({0, 0, 0, 1, 'a'}), 2147483646, 0},
    };
    for (const Case& c : cases) {
        int32_t pos = c.start;
        if (c.which == 0)
            EXPECT_EQ(SSH_ReadUInt32(c.payload, pos), 0u) << c.name;
        if (c.which == 1)
            EXPECT_EQ(SSH_ReadUInt64(c.payload, pos), 0) << c.name;
        if (c.which == 2)
            EXPECT_EQ(SSH_ReadString(c.payload, pos), "") << c.name;
        EXPECT_EQ(pos, static_cast<int32_t>(c.payload.size()) + 1) << c.name;
        // Every later read on the same payload fails as well.
        EXPECT_EQ(SSH_ReadString(c.payload, pos), "") << c.name;
        EXPECT_EQ(pos, static_cast<int32_t>(c.payload.size()) + 1) << c.name;
    }
}

TEST(SshWire, MpintReadDropsOnlyTheSignGuard) {
    struct Case {
        std::string wire;
        std::string magnitude;
    };
    const Case cases[] = {
        {Bytes({0, 0, 0, 2, 0, 0x80}), Bytes({0x80})},
        {Bytes({0, 0, 0, 2, 0, 0x7F}), Bytes({0, 0x7F})},
        {Bytes({0, 0, 0, 1, 0}), Bytes({0})},
        {Bytes({0, 0, 0, 0}), ""},
    };
    for (const Case& c : cases) {
        int32_t pos = 1;
        EXPECT_EQ(SSH_ReadMpint(c.wire, pos), c.magnitude);
    }
}

}  // namespace
