// SFTP protocol layer over a scripted channel: the channel seam hands every sent packet to a fake server written
// per test (request type, id and payload in, reply bytes out), so replies carry the right request ids and the
// exact bytes of each request can be checked. The recorded error state lives on a real SSH session slot that
// never connects.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "tools/sftp/sftp_calls.h"
#include "tools/sftp/sftp_protocol.h"
#include "tools/sftp/sftp_transfer.h"
#include "tools/sftp/ssh_rsa.h"
#include "tools/sftp/ssh_transport.h"
#include "tools/sftp/ssh_wire.h"

namespace {

// --- wire builders for replies

std::string U32(uint32_t v) {
    // Integers go out big-endian as the SFTP wire format requires, so U32(3) is the bytes 00 00 00
    // 03.
    return SSH_EncodeUInt32(v);
}
std::string Str(const std::string& s) {
    return SSH_EncodeString(s);
}
std::string Packet(int type, const std::string& payload) {
    return SFTP_BuildPacket(type, payload);
}
// Builds the STATUS body without length and type byte, in the order id, code, message, language
// tag. SftpParseStatus feeds it straight to the parser, while StatusReply wraps it in a full
// packet for the fake server.
std::string StatusPayload(uint32_t id, uint32_t code, const std::string& msg = "", const std::string& lang = "") {
    return U32(id) + U32(code) + Str(msg) + Str(lang);
}
std::string StatusReply(uint32_t id, uint32_t code, const std::string& msg = "") {
    return Packet(101, StatusPayload(id, code, msg));
}
std::string HandleReply(uint32_t id, const std::string& handle) {
    return Packet(102, U32(id) + Str(handle));
}
std::string DataReply(uint32_t id, const std::string& data) {
    return Packet(103, U32(id) + Str(data));
}
// The leading 1 is the flags word with just the size bit set, so the eight size bytes follow it
// directly. The record is 12 bytes long, and the arithmetic in the split-packet test depends on
// that.
std::string SizeAttrs(int64_t size) {
    return U32(1) + SSH_EncodeUInt64(size);
}
std::string AttrsReply(uint32_t id, const std::string& attrs) {
    return Packet(105, U32(id) + attrs);
}

// --- the scripted server

struct Request {
    // SFTP message numbers are used bare throughout these tests: 1 INIT, 3 OPEN, 4 CLOSE, 5 READ,
    // 6 WRITE, 7 LSTAT, 9 SETSTAT, 10 FSETSTAT, 11 OPENDIR, 12 READDIR, 13 REMOVE, 17 STAT, 18
    // RENAME, 20 SYMLINK and 200 EXTENDED. Replies are 2 VERSION, 101 STATUS, 102 HANDLE, 103
    // DATA, 104 NAME and 105 ATTRS.
    int type = 0;
    uint32_t id = 0;
    std::string body;  // payload after the request id
};

std::function<std::string(const Request&)> g_Server;  // returns the channel bytes to deliver ("" = nothing)
std::deque<std::string> g_Pending;                    // channel-data messages not yet received
std::vector<Request> g_Requests;
int g_Sends = 0;

// Stands in for sending on the channel: it takes the packet apart, records it, and runs the
// scripted server at once. The reply is therefore already queued when the code under test starts
// to receive, and no second thread is needed.
int32_t FakeSend(uint32_t, const std::string& bytes) {
    ++g_Sends;
    // The SSH_Read functions use positions that start at 1 and move them past what they read,
    // while the std::string indexes below start at 0. Byte 5 of the packet is therefore position
    // 6.
    int32_t pos = 1;
    // The length field counts the type byte and payload but not its own four bytes, hence the 4
    // added in the check.
    const uint32_t len = SSH_ReadUInt32(bytes, pos);
    EXPECT_EQ(len + 4, bytes.size()) << "framing of a sent packet";
    Request r;
    r.type = static_cast<unsigned char>(bytes[4]);
    pos = 6;
    // INIT has no request id: its version number sits where other requests carry the id. It is
    // recorded with id 0, and its body starts at byte 5 instead of 9 so that the version stays in
    // the body.
    r.id = r.type == 1 ? 0 : SSH_ReadUInt32(bytes, pos);
    r.body = bytes.substr(r.type == 1 ? 5 : 9);
    g_Requests.push_back(r);
    if (g_Server) {
        const std::string reply = g_Server(r);
        if (!reply.empty()) {
            // Appended at the back, so a server function that has itself pushed earlier pieces
            // into g_Pending gets its return value delivered after them.
            g_Pending.push_back(reply);
        }
    }
    return 1;
}

// Delivers one queued message per call, whatever its relation to packet boundaries, so a test
// decides how the bytes are cut. An empty queue returns at once instead of waiting, which lets the
// tests with a silent server end without delay.
int32_t FakeReceive(uint32_t, std::string& data, uint32_t, uint32_t) {
    if (g_Pending.empty()) {
        data.clear();
        return 0;  // like a channel that closed: no error text of its own
    }
    data = g_Pending.front();
    g_Pending.pop_front();
    return 1;
}

int32_t FakeSubsystem(uint32_t, const std::string& name) {
    return name == "sftp" ? 1 : 0;
}
int32_t FakeClose(uint32_t) {
    return 1;
}

uint32_t g_Ticks = 0;
uint32_t g_TickStep = 0;
// Moves the clock on before returning it, so each look at the time costs g_TickStep milliseconds.
// With a step of 0 time stands still and no timeout can be reached.
uint32_t FakeTick() {
    g_Ticks += g_TickStep;
    return g_Ticks;
}

class SftpProtocolTest : public ::testing::Test {
  protected:
    // The seam must be in place before SFTP_Init, because the handshake already sends INIT through
    // it. The ssh session is real but is not connected, so its slot serves to hold the recorded
    // status and error text.
    void SetUp() override {
        ASSERT_EQ(SSH_Init(), 1);
        slot_ = SSH_Session_New();
        ASSERT_NE(slot_, 0);
        ssh_ = static_cast<uint32_t>(slot_);
        SFTP_SetChannelSeam(FakeSend, FakeReceive, FakeSubsystem, FakeClose);
        g_Pending.clear();
        g_Requests.clear();
        g_TickStep = 0;
        // Answers INIT with VERSION 3 and anything else with silence. Tests replace this function
        // once the session is ready.
        g_Server = [](const Request& r) { return r.type == 1 ? Packet(2, U32(3)) : std::string(); };
        ASSERT_EQ(SFTP_Init(ssh_), 0);
        // The handshake's INIT is dropped from the record, so g_Requests[0] is the first request a
        // test makes itself.
        g_Requests.clear();
        g_Sends = 0;
    }
    // The SFTP session is shut down first, while both its ssh slot and the fake channel functions
    // still exist. The seams are reset afterwards, so that later tests do not run against these
    // fakes.
    void TearDown() override {
        SFTP_Shutdown(ssh_);
        SSH_Session_Free(slot_);
        SFTP_SetChannelSeam(nullptr, nullptr, nullptr, nullptr);
        SFTP_SetTickSeam(nullptr);
        g_Server = nullptr;
        g_Pending.clear();
    }
    // Answers every request of `type` with `reply(id)`.
    void Answer(int type, std::function<std::string(uint32_t)> reply) {
        // Requests of another type get an empty string, which FakeSend does not queue, so the
        // caller finds nothing to receive.
        g_Server = [type, reply](const Request& r) { return r.type == type ? reply(r.id) : std::string(); };
    }
    std::string FxText() const { return SSH_GetSftpStatusText(slot_); }
    int32_t FxCode() const { return SSH_GetSftpStatusCode(slot_); }

    int32_t slot_ = 0;
    uint32_t ssh_ = 0;
};

TEST_F(SftpProtocolTest, RequestsCarryExactBytesAndIdsStartAtOne) {
    // The length is 4, one type byte and three payload bytes, which makes 8 bytes in all. The
    // explicit 8 is needed because a string built from the literal alone would stop at the first
    // zero byte.
    EXPECT_EQ(SFTP_BuildPacket(3, "abc"), std::string("\0\0\0\x04\x03"
                                                      "abc",
                                                      8));
    Answer(3, [](uint32_t id) { return HandleReply(id, "H1"); });
    EXPECT_EQ(SFTP_FxpOpen(ssh_, "/x", 0xFF), "H1");
    ASSERT_EQ(g_Requests.size(), 1u);
    EXPECT_EQ(g_Requests[0].id, 1u);
    // pflags are cut to the low five bits (no EXCL), followed by an empty attribute record.
    EXPECT_EQ(g_Requests[0].body, Str("/x") + U32(0x1F) + U32(0));

    Answer(20, [](uint32_t id) { return StatusReply(id, 0); });
    EXPECT_EQ(SFTP_FxpSymLink(ssh_, "first", "second"), 0);
    // The id is counted per session and not per request type, so the second request gets 2
    // although it is the first of its kind.
    EXPECT_EQ(g_Requests[1].id, 2u);
    EXPECT_EQ(g_Requests[1].body, Str("second") + Str("first"));  // sent in reverse order

    // Empty data is a successful WRITE that sends nothing.
    const int sendsBefore = g_Sends;
    EXPECT_EQ(SFTP_FxpWrite(ssh_, "H1", 0, ""), 0);
    EXPECT_EQ(g_Sends, sendsBefore);
}

TEST_F(SftpProtocolTest, ReceiveAssemblesSplitAndJoinedPackets) {
    // The reply is 21 bytes: 4 length, 1 type, 4 id and 12 attributes. It arrives as pieces of 3,
    // 5 and 13 bytes, the first two pushed here and the last queued by FakeSend after this
    // function returns.
    Answer(17, [](uint32_t id) {
        const std::string whole = AttrsReply(id, SizeAttrs(7));
        g_Pending.push_back(whole.substr(0, 3));  // the length field itself split
        g_Pending.push_back(whole.substr(3, 5));
        return whole.substr(8);
    });
    SftpAttrs attrs;
    ASSERT_EQ(SFTP_FxpStat(ssh_, "/f", attrs), 0);
    EXPECT_EQ(attrs.size, 7);

    // Two replies in one channel message: the second stays buffered and answers the next receive.
    g_Server = nullptr;
    // The payloads are too short to hold a request id, which does not matter here:
    // SFTP_ReceivePacket splits packets and leaves the meaning of the payload to its callers.
    g_Pending.push_back(Packet(101, "a") + Packet(102, "bc"));
    int32_t type = 0;
    EXPECT_EQ(SFTP_ReceivePacket(ssh_, type), "a");
    EXPECT_EQ(type, 101);
    EXPECT_EQ(SFTP_ReceivePacket(ssh_, type), "bc");
    EXPECT_EQ(type, 102);
}

// Accepted lengths run from 1 to 262144 (256 KiB). The length includes the type byte, so the
// longest payload is 262143 bytes.
TEST_F(SftpProtocolTest, InvalidPacketLengthEmptiesTheBuffer) {
    struct Case {
        uint32_t length;
        bool accepted;
    };
    // The accepted length comes last and both refused ones empty the buffer, so each case starts
    // on a packet boundary although all share one session.
    const Case cases[] = {{0, false}, {262145, false}, {262144, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        g_Pending.clear();
        std::string bytes = U32(c.length);
        bytes.push_back('\x65');
        if (c.accepted) {
            bytes += std::string(c.length - 1, 'z');
        }
        // A good packet follows in the same message. After a valid length it must be found at the
        // exact byte where the first one ends; after a bad length there is no way to tell where a
        // packet starts, so it has to be discarded too.
        g_Pending.push_back(bytes + Packet(101, "next"));
        int32_t type = 0;
        const std::string payload = SFTP_ReceivePacket(ssh_, type);
        if (c.accepted) {
            EXPECT_EQ(payload.size(), c.length - 1);
            EXPECT_EQ(SFTP_ReceivePacket(ssh_, type), "next");
        } else {
            EXPECT_EQ(payload, "");
            EXPECT_EQ(type, 0);
            EXPECT_EQ(SSH_GetLastErrorCode(slot_), SSH_ERR_PROTOCOL);
            EXPECT_EQ(SSH_GetLastErrorText(slot_), "Invalid SFTP packet length");
            // The bytes behind the bad length went with it.
            EXPECT_EQ(SFTP_ReceivePacket(ssh_, type), "");
        }
    }
}

TEST_F(SftpProtocolTest, IncompleteReplyTimesOutAndKeepsItsBytes) {
    SFTP_SetTickSeam(FakeTick);
    g_TickStep = 16000;  // the second look at the clock is past 30000 ms
    const std::string whole = Packet(101, "abcdef");
    // Six bytes are the length, the type and the first payload byte. The length field promises
    // seven bytes after itself and two are there, so the packet stays incomplete.
    g_Pending.push_back(whole.substr(0, 6));
    int32_t type = 0;
    EXPECT_EQ(SFTP_ReceivePacket(ssh_, type), "");
    EXPECT_EQ(SSH_GetLastErrorCode(slot_), SSH_ERR_TIMEOUT);
    EXPECT_EQ(SSH_GetLastErrorText(slot_), "Timed out assembling SFTP response packet");
    // With the clock stopped, the second call can finish only by joining the new bytes to the six
    // it kept. Had the timeout dropped them, "bcdef" would be read as a new length field.
    g_TickStep = 0;
    g_Pending.push_back(whole.substr(6));
    EXPECT_EQ(SFTP_ReceivePacket(ssh_, type), "abcdef");
}

// Code 5 stands both for a reply that cannot be trusted and for a server that itself reports 5. A
// wrong id or layout therefore turns even a status of 0 into a failure, and the message tells the
// cases apart.
TEST(SftpParseStatus, AcceptsOnlyTheExactForm) {
    struct Case {
        const char* label;
        std::string payload;
        uint32_t expectedId;
        uint32_t code;
        std::string message;
    };
    // The smallest valid body is 16 bytes: id, code and two empty strings of four bytes each, so
    // 15 bytes are one short. The length 0xFFFFFFF0 is chosen because adding 16 in 32 bits wraps
    // to 0, which would slip past a bounds check made on such a sum.
    const Case cases[] = {
        {"plain", StatusPayload(6, 2, "gone"), 6, 2, "gone"},
        {"empty message", StatusPayload(6, 4), 6, 4, "SFTP status 4"},
        {"other id", StatusPayload(7, 0, "ok"), 6, 5, "Unexpected request id 7 (expected 6)"},
        {"byte after tag", StatusPayload(6, 0) + "x", 6, 5, "Malformed STATUS response"},
        {"short", std::string(15, '\0'), 6, 5, "Malformed STATUS response"},
        {"message past end", U32(6) + U32(0) + U32(100) + U32(0), 6, 5, "Malformed STATUS response"},
        {"huge message length", U32(6) + U32(0) + U32(0xFFFFFFF0u) + U32(0), 6, 5, "Malformed STATUS response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string message;
        EXPECT_EQ(SFTP_ParseStatus(c.payload, c.expectedId, message), c.code);
        EXPECT_EQ(message, c.message);
    }
}

TEST(SftpAttrsCodec, DecodesEachGroupAndRefusesShortOnes) {
    struct Case {
        const char* label;
        std::string bytes;
        int32_t result;
        SftpAttrs expect;
    };
    SftpAttrs all;
    // All four groups of version 3: 1 size, 2 uid and gid, 4 permissions, 8 access and
    // modification time.
    all.flags = 0xF;
    // One bit in each 32-bit half, so a decoder that lost the high half would return 1 and fail
    // the comparison.
    all.size = 0x100000001LL;
    all.uid = 5;
    all.gid = 6;
    all.permissions = 0100644;
    all.atime = 7;
    all.mtime = 8;
    SftpAttrs ext;
    ext.flags = 0x80000004u;
    ext.permissions = 0040755;
    // A result of 1 means the record ends too early. The record with extended data announces two
    // pairs, so four strings must be skipped before the end is reached. Rows that expect failure
    // carry an empty SftpAttrs that is not compared.
    const Case cases[] = {
        {"none", U32(0), 0, SftpAttrs()},
        {"all groups", U32(0xF) + SSH_EncodeUInt64(0x100000001LL) + U32(5) + U32(6) + U32(0100644) + U32(7) + U32(8), 0,
         all},
        {"extended pairs skipped", U32(0x80000004u) + U32(0040755) + U32(2) + Str("a") + Str("b") + Str("c") + Str(""),
         0, ext},
        {"size with 4 bytes left", U32(1) + U32(9), 1, SftpAttrs()},
        {"no flags word", std::string("\0\0", 2), 1, SftpAttrs()},
        {"extended value past end", U32(0x80000000u) + U32(1) + Str("a") + U32(9) + "xy", 1, SftpAttrs()},
        {"extended count missing", U32(0x80000000u), 1, SftpAttrs()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int32_t pos = 1;
        SftpAttrs got;
        ASSERT_EQ(SFTP_DecodeAttrs(c.bytes, pos, got), c.result);
        if (c.result == 0) {
            // The position must end one past the last byte, as positions start at 1. A NAME reply
            // packs records back to back, so a decoder that stopped early would read the next
            // entry from the wrong place.
            EXPECT_EQ(pos, static_cast<int32_t>(c.bytes.size()) + 1);
            EXPECT_EQ(got.flags, c.expect.flags);
            EXPECT_EQ(got.size, c.expect.size);
            EXPECT_EQ(got.uid, c.expect.uid);
            EXPECT_EQ(got.gid, c.expect.gid);
            EXPECT_EQ(got.permissions, c.expect.permissions);
            EXPECT_EQ(got.atime, c.expect.atime);
            EXPECT_EQ(got.mtime, c.expect.mtime);
        }
    }
    // Encoding adds the bit of every non-zero group; a zero size is sent only when its bit is set by the caller.
    SftpAttrs zero;
    EXPECT_EQ(SFTP_EncodeAttrs(zero), U32(0));
    zero.flags = kSftpAttrSize;
    EXPECT_EQ(SFTP_EncodeAttrs(zero), U32(1) + SSH_EncodeUInt64(0));
    SftpAttrs some;
    some.mtime = 9;
    some.uid = 1;
    some.flags = 0x80000000u;  // EXTENDED never goes out
    // The uid sets bit 2 and the mtime bit 8, together 0xA. Both fields of a group go out once one
    // of them is set, so gid and atime appear as zeros in the order uid, gid, atime, mtime.
    EXPECT_EQ(SFTP_EncodeAttrs(some), U32(0xA) + U32(1) + U32(0) + U32(0) + U32(9));
}

// Each request against each kind of reply: the result, the recorded SFTP status and the SSH error text.
TEST_F(SftpProtocolTest, RepliesMapToResultsAndRecordedErrors) {
    using Call = std::function<int32_t(uint32_t)>;
    // The wrappers bring requests with different signatures to one shape, so that a single table
    // can run them all. Each takes the ssh session and returns a result code.
    auto stat = [](uint32_t s) {
        SftpAttrs a;
        return SFTP_FxpStat(s, "/p", a);
    };
    auto lstat = [](uint32_t s) {
        SftpAttrs a;
        return SFTP_FxpLStat(s, "/p", a);
    };
    auto fstat = [](uint32_t s) {
        SftpAttrs a;
        return SFTP_FxpFStat(s, "h", a);
    };
    auto setstat = [](uint32_t s) { return SFTP_FxpSetStat(s, "/p", SftpAttrs()); };
    auto remove = [](uint32_t s) { return SFTP_FxpRemove(s, "/p"); };
    auto mkdir = [](uint32_t s) { return SFTP_FxpMkDir(s, "/p"); };
    auto close = [](uint32_t s) { return SFTP_FxpClose(s, "h"); };
    auto write = [](uint32_t s) { return SFTP_FxpWrite(s, "h", 0, "data"); };
    // OPEN and READ return a string, and an empty one means failure. The 5 is made up here to fit
    // the table; what went wrong shows in the recorded code and texts.
    auto open = [](uint32_t s) { return SFTP_FxpOpen(s, "/p", 1).empty() ? 5 : 0; };
    auto read = [](uint32_t s) { return SFTP_FxpRead(s, "h", 0, 10).empty() ? 5 : 0; };
    struct Case {
        const char* label;
        Call call;
        std::function<std::string(uint32_t)> reply;
        int32_t result;
        int32_t fxCode;
        std::string fxText;
        std::string sshText;
    };
    // Results are 1 invalid handle, 2 not found, 3 denied, 4 no answer to a write and 5 anything
    // else. An ordinary refusal is recorded as SFTP status alone, while a reply that breaks the
    // protocol also sets the SSH error text. REMOVE and MKDIR differ: their refusals leave both
    // records empty. Ids in the texts follow from the fresh session, so id + 6 reads as 7 with 1
    // expected.
    const Case cases[] = {
        {"remove missing", remove, [](uint32_t id) { return StatusReply(id, 2, "No such file"); }, 2, 0, "", ""},
        {"remove failure", remove, [](uint32_t id) { return StatusReply(id, 4, "Failure"); }, 5, 0, "", ""},
        {"mkdir no such file", mkdir, [](uint32_t id) { return StatusReply(id, 2); }, 5, 0, "", ""},
        {"mkdir other id", mkdir, [](uint32_t id) { return StatusReply(id + 1, 0); }, 5, 0, "", ""},
        {"lstat no such path", lstat, [](uint32_t id) { return StatusReply(id, 10, "np"); }, 2, 10, "np", ""},
        {"fstat invalid handle", fstat, [](uint32_t id) { return StatusReply(id, 9); }, 1, 9, "SFTP status 9", ""},
        {"stat denied", stat, [](uint32_t id) { return StatusReply(id, 3, "Permission denied"); }, 3, 3,
         "Permission denied", ""},
        {"stat ok status", stat, [](uint32_t id) { return StatusReply(id, 0); }, 5, 0, "SFTP status 0", ""},
        {"stat wrong id", stat, [](uint32_t id) { return AttrsReply(id + 1, SizeAttrs(1)); }, 5, 5,
         "Malformed or mismatched SFTP ATTRS response", "Malformed or mismatched SFTP ATTRS response"},
        {"stat short attrs", stat, [](uint32_t id) { return AttrsReply(id, U32(1) + U32(0)); }, 5, 5,
         "Malformed or mismatched SFTP ATTRS response", "Malformed or mismatched SFTP ATTRS response"},
        {"stat handle reply", stat, [](uint32_t id) { return HandleReply(id, "x"); }, 5, 5,
         "Unexpected SFTP STAT response type 102", "Unexpected SFTP STAT response type 102"},
        {"setstat data reply", setstat, [](uint32_t id) { return DataReply(id, "x"); }, 5, 5,
         "Unexpected SFTP SETSTAT response type 103", "Unexpected SFTP SETSTAT response type 103"},
        {"close nothing", close, [](uint32_t) { return std::string(); }, 5, 5, "Unexpected SFTP CLOSE response type 0",
         "Unexpected SFTP CLOSE response type 0"},
        {"close bad message", close, [](uint32_t id) { return StatusReply(id, 5, "bad"); }, 5, 5, "bad", "bad"},
        {"write denied", write, [](uint32_t id) { return StatusReply(id, 3, "ro"); }, 3, 3, "ro", ""},
        {"write nothing", write, [](uint32_t) { return std::string(); }, 4, 5, "Missing SFTP WRITE response",
         "Missing SFTP WRITE response"},
        {"write short status", write, [](uint32_t id) { return Packet(101, U32(id)); }, 5, 5,
         "Malformed SFTP WRITE STATUS response", "Malformed SFTP WRITE STATUS response"},
        {"write other id", write, [](uint32_t id) { return StatusReply(id + 6, 0); }, 5, 5,
         "Unexpected request id 7 (expected 1)", "Unexpected request id 7 (expected 1)"},
        {"open wrong id", open, [](uint32_t id) { return HandleReply(id + 1, "h"); }, 5, 5,
         "Unexpected SFTP HANDLE request id", "Unexpected SFTP HANDLE request id"},
        {"open empty handle", open, [](uint32_t id) { return HandleReply(id, ""); }, 5, 5,
         "Malformed empty SFTP HANDLE response", "Malformed empty SFTP HANDLE response"},
        {"open data reply", open, [](uint32_t id) { return DataReply(id, "x"); }, 5, 5,
         "Unexpected SFTP OPEN response type 103", "Unexpected SFTP OPEN response type 103"},
        {"read eof", read, [](uint32_t id) { return StatusReply(id, 1, "EOF"); }, 5, 1, "EOF", ""},
        {"read wrong id", read, [](uint32_t id) { return DataReply(id + 2, "x"); }, 5, 5,
         "Unexpected SFTP DATA request id 3 (expected 1)", "Unexpected SFTP DATA request id 3 (expected 1)"},
        {"read empty data", read, [](uint32_t id) { return DataReply(id, ""); }, 5, 5,
         "Malformed or empty SFTP DATA response", "Malformed or empty SFTP DATA response"},
        {"read nothing", read, [](uint32_t) { return std::string(); }, 5, 5, "Missing SFTP READ response",
         "Missing SFTP READ response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case on a fresh session, so that request ids start at 1.
        SFTP_Shutdown(ssh_);
        // Replies left over from the previous case would otherwise be taken for the answer to the
        // new INIT.
        g_Pending.clear();
        g_Server = [](const Request& r) { return r.type == 1 ? Packet(2, U32(3)) : std::string(); };
        ASSERT_EQ(SFTP_Init(ssh_), 0);
        // The recorded status lives on the ssh slot, which all cases share. Rows such as the
        // denied write expect an empty SSH text right after a row that set one, so nothing may
        // carry over.
        SFTP_ClearStatus(ssh_);
        // Copied so that g_Server owns its reply function and does not refer to the table, which
        // is gone when the test body ends.
        auto reply = c.reply;
        g_Server = [reply](const Request& r) { return reply(r.id); };
        EXPECT_EQ(c.call(ssh_), c.result);
        EXPECT_EQ(FxCode(), c.fxCode);
        EXPECT_EQ(FxText(), c.fxText);
        EXPECT_EQ(SSH_GetLastErrorText(slot_), c.sshText);
    }
}

TEST_F(SftpProtocolTest, HandshakeTakesTheLowerVersionAndRefusesStatus) {
    SFTP_Shutdown(ssh_);
    // The server offers version 6 with an extension pair. The client has asked for 3 in its INIT
    // and the handshake succeeds, so neither the higher number nor the extra strings after it are
    // an error.
    g_Server = [](const Request& r) { return r.type == 1 ? Packet(2, U32(6) + Str("ext") + Str("1")) : ""; };
    ASSERT_EQ(SFTP_Init(ssh_), 0);
    ASSERT_EQ(g_Requests.back().type, 1);
    EXPECT_EQ(g_Requests.back().body, U32(3));
    // INIT carries no id, so the handshake must not use one up.
    EXPECT_EQ(SFTP_NextRequestId(ssh_), 1);
    SFTP_Shutdown(ssh_);

    // A STATUS in place of VERSION fails the handshake with 5, whatever code it holds.
    g_Server = [](const Request& r) { return r.type == 1 ? StatusReply(0, 8) : ""; };
    EXPECT_EQ(SFTP_Init(ssh_), 5);
    EXPECT_EQ(SFTP_FindSession(ssh_), 0) << "the slot is freed after a failed handshake";
    // Requests without a ready session are refused before anything is sent.
    SftpAttrs attrs;
    // Counting sends shows that the refusal comes from the missing session and not from a server
    // that stays silent.
    const int sends = g_Sends;
    EXPECT_EQ(SFTP_FxpStat(ssh_, "/", attrs), 1);
    EXPECT_EQ(SFTP_FxpOpen(ssh_, "/", 1), "");
    EXPECT_EQ(g_Sends, sends);
}

// A NAME batch with awkward names through the listing of the client layer; a truncated entry ends the batch but
// keeps what came before it.
TEST_F(SftpProtocolTest, ListingKeepsNamesWithSeparatorsAndStopsAtTruncatedEntries) {
    // Flags 0xC are permissions (4) and times (8), so the record holds the mode, atime and mtime.
    // The file's flags 0xD add the size bit, which puts the eight size bytes ahead of the mode.
    const std::string dirAttrs = U32(0xC) + U32(040755) + U32(0) + U32(1700000000);
    const std::string fileAttrs = U32(0xD) + SSH_EncodeUInt64(12) + U32(0100644) + U32(0) + U32(1700000001);
    int readdirs = 0;
    g_Server = [&](const Request& r) -> std::string {
        switch (r.type) {
            case 11:
                return HandleReply(r.id, "D");
            case 12:
                // The batch announces four entries, but the last one, "cut", sets the size bit and
                // then ends. Three entries come out of it. The second READDIR answers end of file,
                // which is how a listing finishes normally.
                if (++readdirs == 1) {
                    return Packet(104, U32(r.id) + U32(4) + Str(".") + Str("drwxr-xr-x") + dirAttrs + Str("a|b;c") +
                                           Str("-rw-r--r-- a|b;c") + fileAttrs + Str("sub") + Str("drwx") + dirAttrs +
                                           Str("cut") + Str("x") + U32(1));
                }
                return StatusReply(r.id, 1, "EOF");
            case 4:
                return StatusReply(r.id, 0);
        }
        return std::string();
    };
    // The client is put together by hand on the fixture's session, as a real connect would need a
    // network and a host key.
    SftpClient client;
    client.session = ssh_;
    client.connected = 1;
    std::vector<SftpDirEntry> entries;
    ASSERT_EQ(SFTP_ListDirectory(client, "/d", entries), 3);
    // The entry for the directory itself is passed on at this level, so callers that walk a tree
    // have to skip it themselves.
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[1].name, "a|b;c");
    EXPECT_EQ(entries[1].isDirectory, 0);
    EXPECT_EQ(entries[1].size, 12);
    EXPECT_EQ(entries[1].permissions, 0100644u);
    EXPECT_EQ(entries[1].mtime, 1700000001u);
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_EQ(entries[2].isDirectory, 1);
    EXPECT_EQ(client.status, 0);
    EXPECT_EQ(g_Requests.back().type, 4) << "the directory handle is closed";
}

// A folder that cannot be opened reports the server's reason, and one that fails while it is read fails the whole
// listing instead of passing for a shorter folder.
TEST_F(SftpProtocolTest, ListingFailuresKeepTheServersReason) {
    struct Case {
        const char* label;
        std::function<std::string(const Request&, int)> reply;  // the request and its number of READDIRs so far
        int32_t status;
        std::string message;
    };
    // In the row that fails after a batch, "a.txt" has already been received, yet the result is
    // still -1 with an empty list. A caller that took the partial list for the whole folder could
    // delete or synchronise wrongly.
    const Case cases[] = {
        {"missing", [](const Request& r, int) { return StatusReply(r.id, 2, "No such file"); }, kSftpFileNotFound,
         "No such file"},
        {"refused", [](const Request& r, int) { return StatusReply(r.id, 3, "Permission denied"); },
         kSftpPermissionDenied, "Permission denied"},
        {"no answer to open", [](const Request&, int) { return std::string(); }, kSftpUnknownError,
         "Directory open failed"},
        {"read fails after a batch",
         [](const Request& r, int readdirs) {
             if (r.type == 11) {
                 return HandleReply(r.id, "D");
             }
             return readdirs == 1
                        ? Packet(104, U32(r.id) + U32(1) + Str("a.txt") + Str("-rw") + U32(0x4) + U32(0100644))
                        : StatusReply(r.id, 4, "Failure");
         },
         kSftpUnknownError, "Failure"},
        {"read refused",
         [](const Request& r, int) { return r.type == 11 ? HandleReply(r.id, "D") : StatusReply(r.id, 3, "denied"); },
         kSftpPermissionDenied, "denied"},
        {"read answered with nothing",
         [](const Request& r, int) { return r.type == 11 ? HandleReply(r.id, "D") : std::string(); }, kSftpUnknownError,
         "Missing SFTP READDIR response"},
    };
    SftpClient client;
    client.session = ssh_;
    client.connected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Held by pointer because the server function is called as a const object and could not
        // change a counter stored in it. A new one per case restarts the count, so "the first
        // READDIR" means the first of that case.
        auto readdirs = std::make_shared<int>(0);
        auto reply = c.reply;
        g_Server = [reply, readdirs](const Request& r) -> std::string {
            // CLOSE succeeds in each case, so the reported status and message can come only from
            // the failed open or read, and a later successful CLOSE must not overwrite them.
            if (r.type == 4) {
                return StatusReply(r.id, 0);
            }
            if (r.type == 12) {
                ++*readdirs;
            }
            return reply(r, *readdirs);
        };
        std::vector<SftpDirEntry> entries;
        EXPECT_EQ(SFTP_ListDirectory(client, "/d", entries), -1);
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(client.status, c.status);
        EXPECT_EQ(client.message, c.message);
    }
}

// Names are kept exactly: blanks at either end and any length are part of a file's name.
TEST(SftpDirEntryRecord, ParsesEveryFieldCount) {
    const std::string n = SFTP_Base64Encode("  name  ");
    const std::string l = SFTP_Base64Encode("drwx");
    struct Case {
        std::string record;
        bool named;
        int32_t isDir;
        uint32_t perms;
        int64_t size;
        uint32_t mtime;
    };
    // Missing fields at the end count as 0, and blanks around a number are ignored. 33188 is octal
    // 0100644, a regular file, and 16877 is 040755, a directory. When the permissions are 0, the
    // "d" at the start of the long name decides. A record without a name is refused, but its
    // numbers are still filled in.
    const Case cases[] = {
        {n, true, 0, 0, 0, 0},
        {n + "|" + SFTP_Base64Encode("-rw") + "|" + "33188| 42 |7", true, 0, 33188, 42, 7},
        {n + "|" + l + "|0", true, 1, 0, 0, 0},  // a long name beginning with "d"
        {n + "|x|16877|5", true, 1, 16877, 5, 0},
        {"|x|1|2|3", false, 0, 1, 2, 3},
        {"   ", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        SftpDirEntry e;
        EXPECT_EQ(SFTP_ParseDirEntry(c.record, e), c.named);
        if (c.named) {
            EXPECT_EQ(e.name, "  name  ");
        }
        EXPECT_EQ(e.isDirectory, c.isDir);
        EXPECT_EQ(e.permissions, c.perms);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.mtime, c.mtime);
    }
    // 300 characters exceed MAX_PATH (260), so a fixed buffer of that size would cut the name.
    const std::string longName(300, 'x');
    SftpDirEntry e;
    ASSERT_TRUE(SFTP_ParseDirEntry(SFTP_Base64Encode(longName) + "|x|33188", e));
    EXPECT_EQ(e.name, longName);
}

// --- transfers against scripted replies

class SftpTransferFakeTest : public SftpProtocolTest {
  protected:
    void SetUp() override {
        SftpProtocolTest::SetUp();
        dir_ = testenv::MakeScratchDir(L"sftp_transfer_fake");
        // The transfer functions and the file search below take narrow paths, so the wide folder
        // name is converted once to the ANSI code page.
        char buf[MAX_PATH];
        WideCharToMultiByte(CP_ACP, 0, dir_.c_str(), -1, buf, MAX_PATH, nullptr, nullptr);
        dirA_ = buf;
    }
    void TearDown() override {
        testenv::RemoveTree(dir_);
        SftpProtocolTest::TearDown();
    }
    // Files in the scratch folder whose names contain the text.
    int CountFiles(const std::string& part) {
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((dirA_ + "\\*").c_str(), &d);
        int n = 0;
        if (h != INVALID_HANDLE_VALUE) {
            do {
                n += std::string(d.cFileName).find(part) != std::string::npos ? 1 : 0;
            } while (FindNextFileA(h, &d));
            FindClose(h);
        }
        return n;
    }
    // A server with one remote file: STAT reports `sizes` in turn, READs return `chunks` in turn.
    void ServeFile(std::vector<int64_t> sizes, std::vector<std::string> chunks) {
        auto statIndex = std::make_shared<size_t>(0);
        auto readIndex = std::make_shared<size_t>(0);
        g_Server = [=](const Request& r) -> std::string {
            switch (r.type) {
                case 17: {
                    // The last size repeats once the list is used up: {3, 4} gives 3 to the first
                    // STAT and 4 to all later ones. The list must not be empty, because size() - 1
                    // would then wrap around.
                    const int64_t size = sizes[std::min(*statIndex, sizes.size() - 1)];
                    ++*statIndex;
                    return AttrsReply(r.id, SizeAttrs(size));
                }
                case 3:
                    return HandleReply(r.id, "F");
                case 5:
                    // Chunks are handed out in turn without regard to the offset or length asked
                    // for. That allows replies that are too short or too long, and it is why a
                    // test that cares about offsets has to read them from g_Requests.
                    return *readIndex < chunks.size() ? DataReply(r.id, chunks[(*readIndex)++])
                                                      : StatusReply(r.id, 1, "EOF");
                case 4:
                    return StatusReply(r.id, 0);
            }
            return std::string();
        };
    }
    std::wstring dir_;
    std::string dirA_;
};

TEST_F(SftpTransferFakeTest, ShortReadsContinueFromTheNewOffset) {
    ServeFile({5}, {"abc", "de"});
    const std::string target = dirA_ + "\\out.bin";
    ASSERT_EQ(SFTP_DownloadFile(ssh_, "/r", target), 0);
    std::string got;
    ASSERT_TRUE(SFTP_ReadLocalFile(target, got));
    EXPECT_EQ(got, "abcde");
    std::vector<int64_t> offsets;
    for (const Request& r : g_Requests) {
        if (r.type == 5) {
            // A READ body is the handle string followed by the 64-bit offset, so the handle is
            // read first just to move the position past it.
            int32_t pos = 1;
            SSH_ReadString(r.body, pos);
            offsets.push_back(SSH_ReadUInt64(r.body, pos));
        }
    }
    // The first READ returned three of the five bytes, so the second must ask from 3. Going on by
    // the requested length instead would leave a gap in the file.
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(CountFiles(".sftp-part-"), 0);
}

// Each failing download leaves an existing target as it was and no temporary file behind.
TEST_F(SftpTransferFakeTest, FailedDownloadsLeaveTheTargetUntouched) {
    struct Case {
        const char* label;
        std::vector<int64_t> sizes;
        std::vector<std::string> chunks;
        int32_t result;
    };
    // The size from the first STAT is binding. Four bytes where three are expected, an end of file
    // at 3 of 5, and a second STAT that differs after all bytes have arrived each fail with 5.
    const Case cases[] = {
        {"overlong reply", {3}, {"abcd"}, 5},
        {"eof before the size", {5}, {"abc"}, 5},
        {"grew while read", {3, 4}, {"abc"}, 5},
        {"shrank while read", {3, 2}, {"abc"}, 5},
    };
    const std::string target = dirA_ + "\\keep.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written anew for each case, so damage done by one case cannot show up as a failure of
        // the next.
        ASSERT_TRUE(SFTP_WriteLocalFile(target, "old content"));
        ServeFile(c.sizes, c.chunks);
        EXPECT_EQ(SFTP_DownloadFile(ssh_, "/r", target), c.result);
        EXPECT_EQ(SFTP_ReadLocalFileText(target), "old content");
        EXPECT_EQ(CountFiles(".sftp-part-"), 0);
    }
    // A remote STAT without a size is refused before anything is opened.
    Answer(17, [](uint32_t id) { return AttrsReply(id, U32(0)); });
    EXPECT_EQ(SFTP_DownloadFile(ssh_, "/r", target), 5);
    EXPECT_EQ(FxText(), "Remote file size is missing or invalid");
}

// A server that keeps files by path for the upload tests: handles are "H:" + path; RENAME refuses an existing
// target as servers of version 3 may, posix-rename@openssh.com replaces it unless switched off; WRITE fails
// beyond `failWritesAfter` bytes of a file, and FSETSTAT can be switched off.
struct PathServer {
    std::map<std::string, std::string> files;
    std::map<std::string, uint32_t> modes;
    bool posixRename = true;
    bool fsetstat = true;
    // A negative value means no limit.
    int64_t failWritesAfter = -1;

    static std::string PathOf(const std::string& handle) { return handle.substr(2); }
    // Flags 0x5 are size and permissions, and a file without a recorded mode reports 0100644.
    // files.at throws for an unknown path, so callers check that the file exists first.
    std::string Attrs(const std::string& path) const {
        const auto mode = modes.find(path);
        return U32(0x5) + SSH_EncodeUInt64(static_cast<int64_t>(files.at(path).size())) +
               U32(mode == modes.end() ? 0100644 : mode->second);
    }
    // Applies just the groups whose bits are set, as a server would. It returns void because the
    // ASSERT macros need that, so a record that cannot be decoded fails the test but the request
    // is still answered with success.
    void SetAttrs(const std::string& path, const std::string& attrsBytes) {
        int32_t pos = 1;
        SftpAttrs a;
        ASSERT_EQ(SFTP_DecodeAttrs(attrsBytes, pos, a), 0);
        if (a.flags & kSftpAttrSize) {
            files[path].resize(static_cast<size_t>(a.size));
        }
        if (a.flags & kSftpAttrPermissions) {
            // The request may carry the permission bits alone, so the regular-file type is added
            // to keep later STAT replies complete.
            modes[path] = 0100000 | a.permissions;
        }
    }
    // The moved file brings its own mode along and the target's old mode is dropped. Permissions
    // therefore survive a replacement only if the upload has set them on the temporary file before
    // the rename.
    bool Move(const std::string& from, const std::string& to) {
        if (!files.count(from)) {
            return false;
        }
        files[to] = files[from];
        modes.erase(to);
        if (modes.count(from)) {
            modes[to] = modes[from];
        }
        files.erase(from);
        modes.erase(from);
        return true;
    }
    std::string Serve(const Request& r) {
        int32_t pos = 1;
        // Each request type handled here starts with a string: a path, a handle or, for type 200,
        // the extension name. The position then stands at whatever follows it.
        const std::string first = SSH_ReadString(r.body, pos);
        switch (r.type) {
            case 17:
            case 7:
                return files.count(first) ? AttrsReply(r.id, Attrs(first)) : StatusReply(r.id, 2, "No such file");
            case 3:
                // Any OPEN creates or empties the file, whatever flags it carries. An upload that
                // opened the target itself would thus destroy the old content at once, and the
                // tests would notice.
                files[first].clear();
                return HandleReply(r.id, "H:" + first);
            case 6: {
                const int64_t offset = SSH_ReadUInt64(r.body, pos);
                const std::string data = SSH_ReadString(r.body, pos);
                std::string& f = files[PathOf(first)];
                // The limit is compared with the end of the write and nothing of a refused request
                // is stored. With a limit of 40000, a 32768-byte block at offset 0 fits, while the
                // next one, ending at 65536, is refused.
                if (failWritesAfter >= 0 && offset + static_cast<int64_t>(data.size()) > failWritesAfter) {
                    return StatusReply(r.id, 4, "File too large");
                }
                // Grows the file if the write ends beyond it but does not shorten it, so blocks
                // may arrive in any order. A gap before the offset is filled with zero bytes.
                f.resize(std::max(f.size(), static_cast<size_t>(offset) + data.size()));
                f.replace(static_cast<size_t>(offset), data.size(), data);
                return StatusReply(r.id, 0);
            }
            case 10:
                if (!fsetstat) {
                    return StatusReply(r.id, 8, "unsupported");
                }
                // The attribute record follows the handle. The position starts at 1, so one is
                // taken off to get the string index.
                SetAttrs(PathOf(first), r.body.substr(static_cast<size_t>(pos - 1)));
                return StatusReply(r.id, 0);
            case 9:
                SetAttrs(first, r.body.substr(static_cast<size_t>(pos - 1)));
                return StatusReply(r.id, 0);
            case 4:
                return StatusReply(r.id, 0);
            case 13:
                return StatusReply(r.id, files.erase(first) ? 0 : 2);
            case 18: {
                const std::string to = SSH_ReadString(r.body, pos);
                // An existing target is refused before Move is called, so a failed RENAME changes
                // nothing. The text "Failure" is also sent along with code 0, where it has no
                // effect on the outcome.
                return StatusReply(r.id, files.count(to) == 0 && Move(first, to) ? 0 : 4, "Failure");
            }
            // The extended request holds the extension name, the old path and the new path. Any
            // other extension gets status 8, just as this one does when posixRename is off.
            case 200: {
                if (!posixRename || first != "posix-rename@openssh.com") {
                    return StatusReply(r.id, 8, "unsupported");
                }
                const std::string from = SSH_ReadString(r.body, pos);
                const std::string to = SSH_ReadString(r.body, pos);
                return StatusReply(r.id, Move(from, to) ? 0 : 2);
            }
        }
        return StatusReply(r.id, 8, "unsupported");
    }
    // Paths other than the given ones (temporary files left behind).
    std::vector<std::string> Others(std::initializer_list<std::string> expected) const {
        std::vector<std::string> out;
        for (const auto& f : files) {
            if (std::find(expected.begin(), expected.end(), f.first) == expected.end()) {
                out.push_back(f.first);
            }
        }
        return out;
    }
};

// The upload goes to a temporary file beside the target, which takes the target's place only once it is complete:
// a failed upload leaves the old file as it was and no temporary file behind.
TEST_F(SftpTransferFakeTest, UploadReplacesTheTargetOnlyWhenComplete) {
    const std::string local = dirA_ + "\\up.bin";
    // At 32768 bytes per WRITE, 70000 bytes take three requests. The limit of 40000 in the failing
    // rows therefore strikes at the second, when part of the data is already on the server.
    const std::string content(70000, 'q');
    ASSERT_TRUE(SFTP_WriteLocalFile(local, content));
    struct Case {
        const char* label;
        bool existing;
        bool posixRename;
        int64_t failWritesAfter;
        int32_t result;
        std::string after;
    };
    // Without posix-rename an existing target makes the plain RENAME fail, so the upload has to
    // clear the path first and still end with the new content. In the rows where a write fails,
    // the target must remain "old" with either kind of server.
    const Case cases[] = {
        {"replaced in one step", true, true, -1, 0, content},
        {"server without posix-rename", true, false, -1, 0, content},
        {"new file, plain rename", false, false, -1, 0, content},
        {"write fails part-way", true, true, 40000, 5, "old"},
        {"write fails part-way, no posix-rename", true, false, 40000, 5, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PathServer server;
        server.posixRename = c.posixRename;
        server.failWritesAfter = c.failWritesAfter;
        if (c.existing) {
            server.files["/d/t.bin"] = "old";
            server.modes["/d/t.bin"] = 0100600;
        }
        g_Server = [&server](const Request& r) { return server.Serve(r); };
        g_Requests.clear();
        EXPECT_EQ(SFTP_UploadFile(ssh_, local, "/d/t.bin"), c.result);
        EXPECT_EQ(server.files["/d/t.bin"], c.after);
        // Looked at on success and failure alike: anything besides the target is a temporary or a
        // set-aside copy that was not cleaned up.
        EXPECT_EQ(server.Others({"/d/t.bin"}), std::vector<std::string>()) << "temporary files left behind";
        for (const Request& r : g_Requests) {
            if (r.type == 3) {
                int32_t pos = 1;
                // The search at position 0 checks the start of the path. The temporary must be in
                // the target's own folder, since a rename across folders may cross file systems
                // and fail.
                EXPECT_EQ(SSH_ReadString(r.body, pos).rfind("/d/.sftp-part-", 0), 0u) << "opened beside the target";
            }
        }
        if (c.existing) {
            // On success this holds only if the mode 0100600 was copied to the temporary file,
            // because Move discards the target's old mode.
            EXPECT_EQ(server.modes["/d/t.bin"], 0100600u) << "the replaced file keeps its permissions";
        }
    }
}

TEST_F(SftpTransferFakeTest, UploadFallsBackToSetStatWhenFSetStatIsUnsupported) {
    const std::string local = dirA_ + "\\up.bin";
    // One byte more than a single WRITE carries, so the upload needs a second request with one
    // byte in it.
    ASSERT_TRUE(SFTP_WriteLocalFile(local, std::string(32769, 'q')));
    PathServer server;
    server.fsetstat = false;
    g_Server = [&server](const Request& r) { return server.Serve(r); };
    ASSERT_EQ(SFTP_UploadFile(ssh_, local, "/remote"), 0);
    std::vector<int> types;
    for (const Request& r : g_Requests) {
        types.push_back(r.type);
    }
    // STAT of the target (none), OPEN, two WRITEs (32768 + 1), FSETSTAT refused, SETSTAT by path, CLOSE, STAT,
    // posix-rename.
    EXPECT_EQ(types, (std::vector<int>{17, 3, 6, 6, 10, 9, 4, 17, 200}));
    EXPECT_EQ(server.files["/remote"].size(), 32769u);

    // A server that acknowledges but ends up with another size is not a success, and the target is not replaced.
    g_Requests.clear();
    // Each STAT reports one byte, for the target and the temporary alike, while 32769 were sent.
    // The upload must compare the size after CLOSE instead of relying on the acknowledged writes.
    g_Server = [](const Request& r) -> std::string {
        switch (r.type) {
            case 3:
                return HandleReply(r.id, "W");
            case 17:
                return AttrsReply(r.id, SizeAttrs(1));
            default:
                return StatusReply(r.id, 0);
        }
    };
    EXPECT_EQ(SFTP_UploadFile(ssh_, local, "/remote"), 5);
    EXPECT_EQ(g_Requests.back().type, 13) << "the temporary file is removed";
    // A missing local file gives 2, the same result as a missing remote one.
    EXPECT_EQ(SFTP_UploadFile(ssh_, dirA_ + "\\missing.bin", "/remote"), 2);
}

// --- the remote edit against an in-memory server holding one file (and the upload's temporary files beside it)

struct MemoryFile {
    std::string content;
    std::map<std::string, std::string> temps;  // upload temporaries by path ("/.sftp-" in the name)
    int readOpens = 0;
    int stats = 0;                    // STATs of the file itself
    // Lets a test change the file at an exact point of the edit, as another writer would. The
    // count leaves out the upload's temporary files, so the numbers do not depend on how the
    // upload works.
    std::function<void(int)> onStat;  // called with the count of STATs so far, before the reply
    // Fails the open with this number and all later ones. An edit opens the file for reading up to
    // three times: for the backup, for the precheck and for the verification.
    int failReadOpensFrom = 0;        // 0: never
    // Writes are acknowledged but not stored, so the temporary file stays empty after its OPEN.
    bool dropWrites = false;
};
MemoryFile g_File;

bool IsTemp(const std::string& path) {
    return path.find("/.sftp-") != std::string::npos;
}

// The bytes behind a path or a handle ("R", "W" for the file itself, "T:" + path for a temporary).
std::string& StoreOf(const std::string& pathOrHandle) {
    // A temporary can be named by its path or by its handle, which is "T:" plus that path, and
    // both reach the same map entry. The entry is created empty on first use.
    if (pathOrHandle.rfind("T:", 0) == 0) {
        return g_File.temps[pathOrHandle.substr(2)];
    }
    return IsTemp(pathOrHandle) ? g_File.temps[pathOrHandle] : g_File.content;
}

std::string ServeMemoryFile(const Request& r) {
    int32_t pos = 1;
    const std::string first = SSH_ReadString(r.body, pos);
    switch (r.type) {
        case 17:
            if (!IsTemp(first)) {
                ++g_File.stats;
                if (g_File.onStat) {
                    // Called before the size is taken below, so a change made by the hook already
                    // shows in this very reply.
                    g_File.onStat(g_File.stats);
                }
            }
            return AttrsReply(r.id, SizeAttrs(static_cast<int64_t>(StoreOf(first).size())));
        case 3: {
            const uint32_t pflags = SSH_ReadUInt32(r.body, pos);
            if (pflags & kSftpOpenRead) {
                ++g_File.readOpens;
                if (g_File.failReadOpensFrom != 0 && g_File.readOpens >= g_File.failReadOpensFrom) {
                    return StatusReply(r.id, 4, "Failure");
                }
                return HandleReply(r.id, "R");
            }
            // An open without the read flag empties the file at once. Writing directly to the
            // edited file would therefore lose its content, which an edit avoids by going through
            // a temporary.
            StoreOf(first).clear();
            return HandleReply(r.id, IsTemp(first) ? "T:" + first : "W");
        }
        case 5: {
            const int64_t offset = SSH_ReadUInt64(r.body, pos);
            const uint32_t length = SSH_ReadUInt32(r.body, pos);
            if (offset >= static_cast<int64_t>(g_File.content.size())) {
                return StatusReply(r.id, 1, "EOF");
            }
            // substr returns what is left when the length runs past the end, which gives the short
            // last read a real server would send.
            return DataReply(r.id, g_File.content.substr(static_cast<size_t>(offset), length));
        }
        case 6: {
            const int64_t offset = SSH_ReadUInt64(r.body, pos);
            const std::string data = SSH_ReadString(r.body, pos);
            std::string& target = StoreOf(first);
            if (!g_File.dropWrites) {
                if (target.size() < offset + data.size()) {
                    target.resize(static_cast<size_t>(offset) + data.size());
                }
                target.replace(static_cast<size_t>(offset), data.size(), data);
            }
            return StatusReply(r.id, 0);
        }
        case 13:
            g_File.temps.erase(first);
            return StatusReply(r.id, 0);
        case 200: {
            // Position is already past the extension name, so this is the source path. The target
            // path behind it is not read, as there is just one file to replace.
            const std::string from = SSH_ReadString(r.body, pos);
            g_File.content = g_File.temps[from];
            g_File.temps.erase(from);
            return StatusReply(r.id, 0);
        }
        case 4:
        case 10:
            return StatusReply(r.id, 0);
    }
    return StatusReply(r.id, 8, "unsupported");
}

class SftpEditFakeTest : public SftpProtocolTest {
  protected:
    void SetUp() override {
        SftpProtocolTest::SetUp();
        g_File = MemoryFile();
        // Installed after the base set-up, because this server does not know INIT and would answer
        // it with a STATUS that fails the handshake.
        g_Server = ServeMemoryFile;
        client_.session = ssh_;
        client_.connected = 1;
        char temp[MAX_PATH];
        ASSERT_GT(GetEnvironmentVariableA("TEMP", temp, MAX_PATH), 0u);
        temp_ = temp;
        // The folder is the user's real TEMP and may already hold such files, so the tests compare
        // with this count and not with zero.
        leftBefore_ = EditFilesInTemp();
    }
    void TearDown() override {
        // One test removes the variable. It belongs to the whole process, so it has to be put back
        // for the tests that follow.
        SetEnvironmentVariableA("TEMP", temp_.c_str());
        SftpProtocolTest::TearDown();
    }
    // Searches the folder remembered in temp_, so the count also works while TEMP is unset.
    int EditFilesInTemp() {
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((temp_ + "\\Kestrane_FTP_Edit_*").c_str(), &d);
        int n = 0;
        if (h != INVALID_HANDLE_VALUE) {
            do {
                ++n;
            } while (FindNextFileA(h, &d));
            FindClose(h);
        }
        return n;
    }
    bool WroteAnything() const {
        for (const Request& r : g_Requests) {
            // 26 is write (2), create (8) and truncate (16), the flags of an open for upload. They
            // follow the path in the body, so the bytes are searched for instead of read at a
            // fixed place.
            if (r.type == 6 || (r.type == 3 && r.body.find(U32(26)) != std::string::npos)) {
                return true;
            }
        }
        return false;
    }
    SftpClient client_;
    std::string temp_;
    int leftBefore_ = 0;
};

TEST_F(SftpEditFakeTest, EveryEndStateIsNamed) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::string outcome;
        int32_t status;
        std::string remoteAfter;
        bool wrote;
    };
    // The outcome depends on when things go wrong. Until the upload has taken effect the original
    // is intact and the backup can go. Once the verification finds something unexpected, the
    // backup may be the last copy of the old text and is kept. Failing from the second read open
    // hits the precheck, as the first one served the backup.
    const Case cases[] = {
        {"edited", [] {}, "EDITED", 0, "new text", true},
        {"changed before upload",
         // STATs: 1 the edit's own, 2-3 the backup download, 4-5 the precheck, 6 the upload, 7-8 the verify.
         [] {
             g_File.onStat = [](int n) {
                 if (n == 4)
                     g_File.content = "other writer";
             };
         },
         "CONCURRENT_MODIFICATION", 8, "other writer", false},
        {"precheck read fails", [] { g_File.failReadOpensFrom = 2; }, "EDIT_PRECHECK_FAILED", 8, "old text", false},
        {"upload silently dropped", [] { g_File.dropWrites = true; }, "EDIT_FAILED_ORIGINAL_INTACT", 8, "old text",
         true},
        {"changed again after upload",
         [] {
             g_File.onStat = [](int n) {
                 if (n == 7)
                     g_File.content = "third";
             };
         },
         "RECOVERY_REQUIRED", 8, "third", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Reset before arrange runs, because arrange sets its hooks on this object and the STAT
        // and open counts must start from zero.
        g_File = MemoryFile();
        g_File.content = "old text";
        g_Requests.clear();
        c.arrange();
        SftpEditResult r;
        // Edit mode 1 takes the text as the complete new content; mode 2, used further down,
        // replaces one piece of text by another.
        EXPECT_EQ(SFTP_EditRemoteText(client_, "/f.txt", 1, "new text", "", 1, "auto", r), c.status);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(client_.status, c.status);
        EXPECT_EQ(g_File.content, c.remoteAfter);
        EXPECT_EQ(WroteAnything(), c.wrote);
        if (c.outcome == "RECOVERY_REQUIRED") {
            EXPECT_FALSE(r.retainedBackup.empty());
            EXPECT_EQ(client_.message,
                      "Remote edit could not be verified. Private local backup retained at: " + r.retainedBackup);
            // The backup holds the text from before the edit, neither the uploaded text nor the
            // other writer's. It is deleted here so that the count of leftover files below is the
            // same for all cases.
            EXPECT_EQ(SFTP_ReadLocalFileText(r.retainedBackup), "old text");
            DeleteFileA(r.retainedBackup.c_str());
        } else {
            EXPECT_EQ(r.retainedBackup, "");
        }
        EXPECT_EQ(EditFilesInTemp(), leftBefore_) << "private edit files left behind";
    }
}

TEST_F(SftpEditFakeTest, VerifyReadFailureKeepsTheBackup) {
    g_File.content = "old text";
    // Opens one and two, for the backup and the precheck, succeed; the third, for the
    // verification, fails. The upload did work, as the content shows, but the edit cannot confirm
    // it and so must not report success.
    g_File.failReadOpensFrom = 3;
    SftpEditResult r;
    EXPECT_EQ(SFTP_EditRemoteText(client_, "/f.txt", 2, "old", "new", 1, "auto", r), 8);
    EXPECT_EQ(r.outcome, "RECOVERY_REQUIRED");
    EXPECT_EQ(g_File.content, "new text");
    EXPECT_EQ(SFTP_ReadLocalFileText(r.retainedBackup), "old text");
    // Just the backup remains. The other private files of the edit must be gone even on this path.
    EXPECT_EQ(EditFilesInTemp(), leftBefore_ + 1);
    DeleteFileA(r.retainedBackup.c_str());
}

TEST_F(SftpEditFakeTest, SizeLimitAndTempFolderAreCheckedBeforeAnyDownload) {
    // One byte more than 16 * 1024 * 1024. The size comes from STAT, so the file is refused
    // without being opened for reading.
    g_File.content.assign(16777217, 'a');
    SftpEditResult r;
    EXPECT_EQ(SFTP_EditRemoteText(client_, "/big.txt", 2, "a", "b", 0, "auto", r), 8);
    EXPECT_EQ(r.outcome, "EDIT_FILE_TOO_LARGE");
    EXPECT_EQ(client_.message, "Remote text edit is limited to 16 MiB.");
    EXPECT_EQ(g_File.readOpens, 0);

    g_File.content.resize(16777216);  // exactly the limit is edited
    ASSERT_EQ(SFTP_EditRemoteText(client_, "/big.txt", 2, "a", "b", 0, "auto", r), 0) << client_.message;
    EXPECT_EQ(r.outcome, "EDITED");
    EXPECT_EQ(g_File.content.size(), 16777216u);
    // With 0 as the sixth argument only the first match is replaced, so the second "a" stays. The
    // same call also shows that a file of exactly the limit passes the download, the upload and
    // the verification.
    EXPECT_EQ(g_File.content[0], 'b');
    EXPECT_EQ(g_File.content[1], 'a');

    g_File.readOpens = 0;
    // A null value deletes the variable. The file is still exactly at the limit, so the size check
    // passes and the missing folder is what stops the edit, before any content has been fetched.
    SetEnvironmentVariableA("TEMP", nullptr);
    EXPECT_EQ(SFTP_EditRemoteText(client_, "/big.txt", 1, "x", "", 1, "auto", r), 8);
    EXPECT_EQ(r.outcome, "LOCAL_TEMP_FAILED");
    EXPECT_EQ(client_.message, "Could not allocate private local edit files.");
    EXPECT_EQ(g_File.readOpens, 0);
}

// A server whose listing reports a link with its target's directory attributes, and a name with separators:
// the tree delete removes the link itself and never turns the odd name into a path.
TEST_F(SftpProtocolTest, TreeDeleteNeverFollowsLinksOrSeparators) {
    auto readdirs = std::make_shared<int>(0);
    g_Server = [readdirs](const Request& r) -> std::string {
        int32_t pos = 1;
        const std::string path = SSH_ReadString(r.body, pos);
        const std::string dirAttrs = U32(4) + U32(040755);
        switch (r.type) {
            case 11:
                // The handle is the path itself, so a READDIR shows which directory is being read.
                return HandleReply(r.id, path);
            case 12:
                // The counter moves only for "/t", since the path is compared first. Any other
                // directory would look empty, so walking into the link would still show up as an
                // OPENDIR.
                if (path == "/t" && ++*readdirs == 1) {
                    return Packet(104, U32(r.id) + U32(2) + Str("link") + Str("drwxr-xr-x") + dirAttrs +
                                           Str("../escape") + Str("drwxr-xr-x") + dirAttrs);
                }
                return StatusReply(r.id, 1, "EOF");
            case 7:
                // 0120777 is a symbolic link, where the listing claimed 040755. The delete has to
                // ask with LSTAT and go by this answer, or it would empty the folder the link
                // points to.
                return AttrsReply(r.id, U32(4) + U32(0120777));
            default:
                return StatusReply(r.id, 0);
        }
    };
    SftpClient client;
    client.session = ssh_;
    client.connected = 1;
    EXPECT_EQ(SFTP_ClientDeleteTree(client, "/t"), 0);
    bool removedLink = false;
    for (const Request& r : g_Requests) {
        int32_t pos = 1;
        const std::string path = SSH_ReadString(r.body, pos);
        // Checked in each request, as any of them could carry the odd name. Joined to "/t" it
        // would give "/t/../escape", a path outside the tree.
        EXPECT_EQ(path.find("escape"), std::string::npos) << "request type " << r.type;
        EXPECT_FALSE(r.type == 11 && path == "/t/link") << "the link was walked into";
        removedLink = removedLink || (r.type == 13 && path == "/t/link");
    }
    EXPECT_TRUE(removedLink);
}

// --- client status mapping

TEST(SftpClientStatus, TextsAndFxMapping) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // Codes outside 0 to 8 share the text of 7, so the text alone does not tell which code was
    // set.
    const Case texts[] = {{0, "Success"},        {1, "Connection failed"}, {2, "Authentication failed"},
                          {3, "File not found"}, {4, "Permission denied"}, {5, "Operation timed out"},
                          {6, "Not connected"},  {7, "Unknown error"},     {8, "Transfer failed"},
                          {99, "Unknown error"}, {-1, "Unknown error"},    {9, "Unknown error"}};
    for (const Case& c : texts) {
        EXPECT_EQ(SFTP_StatusText(c.code), c.text) << c.code;
    }
    // 2 and 10 mean a missing file or path, 3 and 12 a refusal, and 9 an invalid handle. Codes
    // without a mapping give 99, including 0 and 1, which are not errors in themselves.
    const std::pair<uint32_t, int32_t> fx[] = {{2, 3}, {10, 3}, {3, 4}, {12, 4}, {9, 7}, {0, 99}, {1, 99}, {4, 99}};
    for (const auto& m : fx) {
        EXPECT_EQ(SFTP_MapFxStatus(m.first), m.second) << m.first;
    }
}

TEST_F(SftpProtocolTest, ResultToStatusPrefersServerTextThenSshTextThenDefault) {
    struct Case {
        const char* label;
        int32_t result;
        int32_t fxCode;
        std::string fxText;
        std::string sshText;
        int32_t status;
        std::string message;
    };
    // Results 1 to 4 decide the status directly, while 5 goes through the mapping of the SFTP
    // code, so 12 gives 4. Server text is used only with a non-zero code and loses its outer
    // blanks. For a request that was not sent, the SSH text comes first, as it names the real
    // cause. The default remains when both are empty.
    const Case cases[] = {
        {"no session", 1, 0, "", "", 7, "Default"},
        {"not found with server text", 2, 2, " No such file ", "", 3, "No such file"},
        {"denied", 3, 3, "", "", 4, "Default"},
        {"not sent prefers ssh text", 4, 5, "proto", "Socket send failed", 8, "Socket send failed"},
        {"other by fx code", 5, 12, "", "", 4, "Default"},
        {"other with invalid handle", 5, 9, "", "", 7, "Default"},
        {"other without code", 5, 0, "ignored", "ssh detail", 99, "ssh detail"},
        {"failure status", 5, 4, "Failure", "", 99, "Failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The state is written directly to the ssh slot, so no request or reply is needed to reach
        // each combination.
        SSH_SetSftpStatus(slot_, c.fxCode, c.fxText);
        SSH_SetLastError(slot_, c.sshText.empty() ? 0 : 25, c.sshText);
        std::string message;
        EXPECT_EQ(SFTP_ResultToStatus(ssh_, c.result, "Default", message), c.status);
        EXPECT_EQ(message, c.message);
    }
}

TEST(SftpClientOffline, RefusesBeforeAnyNetworkTraffic) {
    SftpClient client;
    // Operations on a context that never connected.
    EXPECT_EQ(SFTP_Delete(client, "/x"), kSftpNotConnected);
    EXPECT_EQ(SFTP_StatusText(client.status), "Not connected");
    std::vector<SftpDirEntry> entries;
    EXPECT_EQ(SFTP_ListDirectory(client, "/", entries), -1);
    EXPECT_EQ(SFTP_ClientFileExists(client, "/x"), 0);
    EXPECT_EQ(SFTP_ClientGetFileSize(client, "/x"), -1);
    EXPECT_EQ(SFTP_ReadLink(client, "/x"), "");
    client.message = "before";
    // Disconnecting a client that was not connected succeeds and leaves the message alone, so an
    // earlier error can still be shown.
    EXPECT_EQ(SFTP_Disconnect(client), 0);
    EXPECT_EQ(client.message, "before");

    // Fingerprint checks: port 1 on loopback is never reached because these fail first.
    struct Case {
        std::string fingerprint;
        std::string message;
    };
    // A SHA-256 digest has 256 bits, and base64 carries 6 per character, so 43 characters are
    // needed without padding. The rows below use no text, one character too few, and a prefix in
    // lower case before a correct length.
    const std::string good43(43, 'A');
    const Case cases[] = {
        {"", "Expected host fingerprint is required (SHA256:<43 unpadded base64 characters>)"},
        {"SHA256:" + std::string(42, 'A'),
         "Expected host fingerprint format is invalid; use SHA256:<43 unpadded base64 characters>"},
        {"sha256:" + good43, "Expected host fingerprint format is invalid; use SHA256:<43 unpadded base64 characters>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fingerprint);
        SftpAuth auth;
        auth.expectedHostFingerprint = c.fingerprint;
        SftpClient out;
        EXPECT_EQ(SFTP_ClientConnect("127.0.0.1", 1, "u", auth, out), kSftpConnectionFailed);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.connected, 0);
    }
    SftpClient out;
    // This form has no parameter for a fingerprint, so it fails like the empty one in the first
    // row instead of connecting to an unverified host.
    EXPECT_EQ(SFTP_ClientConnectPassword("127.0.0.1", 1, "u", "pw", out), kSftpConnectionFailed);
    EXPECT_EQ(out.message, cases[0].message);
}

}  // namespace
