// The socket library's file transfers: stream receive, file send and handshakes, the multipart upload receiver and
// file serving, over real loopback connections.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "json/error.h"
#include "net/http_transfer.h"
#include "net/sock_files.h"
#include "net/sock_io.h"
#include "net/sock_serve.h"
#include "net/sock_stream.h"
#include "net/sock_upload.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tests/net/loopback.h"
#include "tests/net/sock_pair.h"

namespace {

using nettest::LogCapture;
using nettest::NwPair;

// Each test gets a new fixture, and so a fresh folder and connection: bytes left unread or a
// closed end never reach the next test. The library is handed pair_.local, while the Remote calls
// play the peer.
class SocketFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"sockfiles");
        ASSERT_TRUE(pair_.ok());
    }
    void TearDown() override { testenv::RemoveTree(dir_); }
    std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }
    bool Exists(const std::wstring& name) const {
        return GetFileAttributesW(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::wstring dir_;
    NwPair pair_;
};

int64_t g_progressCalls = 0;
int64_t g_progressLast = 0;
void CountProgress(int64_t received, int64_t expected) {
    (void)expected;
    ++g_progressCalls;
    g_progressLast = received;
}

TEST_F(SocketFiles, StreamOfTheExpectedTotalReplacesTheFile) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"s.bin"), "old"));
    pair_.RemoteSend(std::string(5000, 'a') + "EXTRA");  // more than expected: only the expected part counts
    g_progressCalls = 0;
    EXPECT_EQ(NW_RecvStream(pair_.local, Path(L"s.bin"), 5000, 5, 0, 0, &CountProgress), 5000);
    EXPECT_EQ(testenv::ReadBytes(Path(L"s.bin")), std::string(5000, 'a'));
    EXPECT_FALSE(Exists(L"s.bin.tmp"));
    EXPECT_GE(g_progressCalls, 1);
    EXPECT_EQ(g_progressLast, 5000);
    // Mode 1 appends and counts only this receive's bytes; the stream ends with the close.
    pair_.RemoteSend("tail");
    pair_.RemoteClose();
    // An expected total of 0 means reading until the peer closes. The result 4 also shows that the
    // first receive took EXTRA off the socket; left there, it would make 9 here.
    EXPECT_EQ(NW_RecvStream(pair_.local, Path(L"s.bin"), 0, 5, 1), 4);
    EXPECT_EQ(testenv::ReadBytes(Path(L"s.bin")), std::string(5000, 'a') + "tail");
}

TEST_F(SocketFiles, FailedStreamIsAFailureAndLeavesTheOldFile) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"keep.bin"), "precious"));
    // A time-out after some bytes: -1, not the byte count, and no temporary file.
    pair_.RemoteSend("partial");
    LogCapture log;
    EXPECT_EQ(NW_RecvStream(pair_.local, Path(L"keep.bin"), 100, 1), -1);
    EXPECT_TRUE(log.Has("NW_RecvStream: Master timeout exceeded after receiving  7 bytes")) << log.Lines();
    EXPECT_EQ(testenv::ReadBytes(Path(L"keep.bin")), "precious");
    EXPECT_FALSE(Exists(L"keep.bin.tmp"));
    // A close before the expected total is a cut-off stream.
    pair_.RemoteSend("short");
    pair_.RemoteClose();
    EXPECT_EQ(NW_RecvStream(pair_.local, Path(L"keep.bin"), 100, 5), -1);
    EXPECT_EQ(testenv::ReadBytes(Path(L"keep.bin")), "precious");
    EXPECT_FALSE(Exists(L"keep.bin.tmp"));
    // The last argument is 2^30 + 1. With the peer closed and no expected total, an accepted call
    // would return 0 as in the next test, so -1 comes from the argument check.
    EXPECT_EQ(NW_RecvStream(pair_.local, Path(L"x"), 0, 1, 0, 1073741825), -1);
    EXPECT_TRUE(log.Has("NW_RecvStream: Validation failed: "));
}

TEST_F(SocketFiles, EmptyStreamUntilCloseAndTheTimeoutArithmetic) {
    pair_.RemoteClose();
    EXPECT_EQ(NW_RecvStream(pair_.local, Path(L"empty.bin"), 0, 5), 0);
    EXPECT_TRUE(Exists(L"empty.bin"));
    EXPECT_EQ(testenv::ReadBytes(Path(L"empty.bin")), "");
    std::string work;
    // Whole seconds, rounded down. The spare 999 ms keep the first result at 1 even if the clock
    // moves on before the function reads it: 1999 - 999 still leaves 1000 ms. With 999 ms no full
    // second is left.
    EXPECT_EQ(NW_RecvStream_CalculateTimeout(GetTickCount64() + 1999, work), 1);
    EXPECT_EQ(NW_RecvStream_CalculateTimeout(GetTickCount64() + 999, work), 0);
}

TEST_F(SocketFiles, SendFileInChunks) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"empty"), ""));
    EXPECT_EQ(NW_SendFile(pair_.local, Path(L"empty"), 5), 0);
    std::string content(65537, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // The content is one byte longer than 64 KiB. Its pattern repeats every 253 bytes, which
        // shares no factor with a power of two, so a lost, doubled or swapped block of such a size
        // shows up as a difference.
        content[i] = static_cast<char>(i % 253);
    }
    ASSERT_TRUE(testenv::WriteBytes(Path(L"big"), content));
    // The peer must read while the library sends: a blocking send can stall once the socket
    // buffers are full, and nothing would empty them if the read came after it.
    std::thread reader([this, &content] { EXPECT_TRUE(pair_.RemoteRead(content.size()) == content); });
    EXPECT_EQ(NW_SendFile(pair_.local, Path(L"big"), 5), 65537);
    reader.join();
    EXPECT_EQ(NW_SendFile(pair_.local, Path(L"missing"), 5), -1);
    HANDLE file = CreateFileW(Path(L"big").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_END);
    std::string chunk;
    EXPECT_EQ(INT_SendFile_ReadChunk(file, chunk, 10), 0);  // at the end of the file
    EXPECT_EQ(W_JSON_GetLastError(), 1);
    CloseHandle(file);
    ASSERT_EQ(NW_CreateTestFile(Path(L"made"), 70000), 1);
    EXPECT_EQ(testenv::ReadBytes(Path(L"made")), std::string(70000, 'X'));
}

TEST_F(SocketFiles, Handshakes) {
    NwPair other;
    ASSERT_TRUE(other.ok());
    // Both ends run the library: one initiates, the other responds.
    std::thread responder([&] { EXPECT_EQ(NW_PerformGracefulShutdown(pair_.remote, 5, 2), 1); });
    // Both ends must run at once, since each waits for the other's message. The last argument is
    // the role: 1 starts, 2 waits for FIN, and 3 below is neither and gives 0.
    EXPECT_EQ(NW_PerformGracefulShutdown(pair_.local, 5, 1), 1);
    responder.join();
    EXPECT_EQ(NW_PerformGracefulShutdown(pair_.local, 5, 3), 0);
    LogCapture log;
    other.RemoteSend("HELLO");
    EXPECT_EQ(NW_PerformGracefulShutdown(other.local, 5, 2), 0);
    EXPECT_TRUE(log.Has("Protocol mismatch. Expected FIN, got: \"HELLO\"")) << log.Lines();
    other.RemoteSend("ACK\r\n");
    EXPECT_EQ(NW_ClientReadAck(other.local), 1);
    EXPECT_EQ(other.RemoteRead(5), "ACK\r\n");
}

TEST_F(SocketFiles, UploadReceiverReadsWhatTheWriterWrites) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"photo.png"), "PNGDATA\r\n"));  // a final CR LF is part of the file
    HTP_FormFieldArray fields(2);
    INT_HTP_FillFormField(fields[0], "purpose", "edit");
    INT_HTP_FillFormField(fields[1], "note", std::string(1024, 'n'));
    const std::string boundary = INT_GenerateBoundary();
    std::string body;
    ASSERT_TRUE(HTP_BuildMultipartBody_Full(boundary, HTP_WideToUtf8(Path(L"photo.png")), fields, body, "", ""));
    // A second file part whose name tries to leave the folder, one made only of forbidden characters.
    body.insert(body.size() - (boundary.size() + 8),
                "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"..\\..\\evil.txt\"" +
                    "\r\n\r\nEVIL\r\n--" + boundary +
                    "\r\nContent-Disposition: form-data; name=\"g\"; filename=\"<>:*\"\r\n\r\nX");
    const std::wstring saveDir = Path(L"in");
    ASSERT_TRUE(CreateDirectoryW(saveDir.c_str(), nullptr));
    pair_.RemoteSend("POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    std::vector<std::wstring> saved;
    HTP_FormFieldArray received;
    ASSERT_EQ(NW_ReceiveHttpUpload(pair_.local, saveDir, saved, received, 5), 1);
    // Three file parts were sent. The name made only of forbidden characters leaves nothing to
    // save under, so that part is dropped without failing the upload; the other keeps just
    // evil.txt and lands in saveDir.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], L"photo.png");
    EXPECT_EQ(saved[1], L"evil.txt");
    EXPECT_EQ(testenv::ReadBytes(saveDir + L"\\photo.png"), "PNGDATA\r\n");
    EXPECT_EQ(testenv::ReadBytes(saveDir + L"\\evil.txt"), "EVIL");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, "purpose");
    EXPECT_EQ(received[0].value, "edit");
    EXPECT_EQ(received[1].value, std::string(1024, 'n'));
}

TEST_F(SocketFiles, UploadReceiverRefusalsAndEarlyClose) {
    LogCapture log;
    std::vector<std::wstring> saved;
    HTP_FormFieldArray fields;
    pair_.RemoteSend("POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n\r\n");  // no length
    EXPECT_EQ(NW_ReceiveHttpUpload(pair_.local, dir_, saved, fields, 2), 0);
    EXPECT_TRUE(log.Has("NW_ReceiveHttpUpload: Failed to read multipart headers")) << log.Lines();
    NwPair other;
    ASSERT_TRUE(other.ok());
    // Part a is followed by a delimiter and is complete. Part c breaks off with no delimiter, far
    // short of the announced 100000 bytes, so only a is kept.
    const std::string part1 = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n" + std::string(2000, 'v') +
                              "\r\n--b\r\nContent-Disposition: form-data; name=\"c\"\r\n\r\npartial";
    other.RemoteSend(
        "POST / HTTP/1.1\r\nContent-Length: 100000\r\nContent-Type: multipart/form-data; boundary=b\r\n\r\n" + part1);
    other.RemoteClose();
    EXPECT_EQ(NW_ReceiveHttpUpload(other.local, dir_, saved, fields, 5), 1);  // the complete part was kept
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].value, std::string(1024, 'v'));  // the receiver's cap
    // Both kinds of slash separate folders, so only the piece after the last one remains; its
    // question mark and outer blank are then removed.
    EXPECT_EQ(NW_Internal_SafeUploadFileName(L" a/b\\c?.txt "), L"c.txt");
}

// SYSTEMTIME puts the day of the week third: 0 is Sunday, then comes the 6th. This matches the
// date expected in the head below.
SYSTEMTIME g_fixedNow{1994, 11, 0, 6, 8, 49, 37, 0};
void FixedClock(SYSTEMTIME& now) {
    now = g_fixedNow;
}

TEST_F(SocketFiles, ServeFile) {
    std::string content(70000, 'z');
    ASSERT_TRUE(testenv::WriteBytes(Path(L"page.bin"), content));
    // The clock is set for no particular connection, so it is undone below after the response;
    // otherwise the fixed date could reach later heads.
    INT_NW_SetUtcClock(&FixedClock);
    std::string head;
    std::thread reader([this, &head, &content] {
        // The head is 165 bytes, so a read of up to 400 can also take the first 235 bytes of
        // content. They are split off and put before the remaining 69765 for the comparison.
        head = pair_.RemoteRead(400, 3000);
        const size_t end = head.find("\r\n\r\n");
        const std::string rest = head.substr(end + 4);
        head.resize(end + 4);
        EXPECT_EQ(rest + pair_.RemoteRead(content.size() - rest.size()), content);
    });
    // A blank content type falls back to application/octet-stream. The final 0 yields Connection:
    // close in the head, yet the socket itself stays open: the cases below go on using it.
    EXPECT_TRUE(NW_ServeFile(pair_.local, Path(L"page.bin"), "  ", 5, 0));
    reader.join();
    INT_NW_SetUtcClock(nullptr);
    EXPECT_EQ(head,
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 70000\r\n"
              "Server: Tallowmere-NW/1.0\r\nConnection: close\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    int64_t sent = 0;
    int64_t total = 0;
    INT_NW_GetTransferProgress(sent, total);
    EXPECT_EQ(sent, 70000);
    EXPECT_EQ(total, 70000);

    ASSERT_TRUE(testenv::WriteBytes(Path(L"a..b.txt"), "x"));
    ASSERT_TRUE(testenv::WriteBytes(Path(L"empty.txt"), ""));
    struct Case {
        std::wstring path;
        bool ok;
        const char* start;
    };
    // Two dots are judged after the path is resolved: the one through sub becomes empty.txt and is
    // served although no folder sub was made, while a..b.txt still holds them and is refused
    // although the file exists.
    const Case cases[] = {
        {Path(L"a..b.txt"), false, "HTTP/1.1 400 Bad Request\r\nContent-Length: 18\r\n\r\nInvalid file path."},
        {Path(L"missing.txt"), false, "HTTP/1.1 404 Not Found\r\nContent-Length: 15\r\n\r\nFile not found."},
        {dir_, false, "HTTP/1.1 404 Not Found"},  // a folder counts as missing
        {Path(L"sub\\..\\empty.txt"), true, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HTP_WideToUtf8(c.path));
        EXPECT_EQ(NW_ServeFile(pair_.local, c.path, "text/plain", 5, 1), c.ok);
        const std::string got = pair_.RemoteRead(std::string(c.start).size());
        EXPECT_EQ(got, c.start);
        // The cases share one connection, so what is left of this response must be read off first,
        // or the next comparison would start with it.
        pair_.RemoteRead(400, 100);  // the rest of the head
    }
    LogCapture log;
    // An empty file is an error here, whereas NW_SendFile returns 0 for it and NW_ServeFile sends
    // a head with length 0.
    EXPECT_EQ(NW_SendFileSimple(pair_.local, Path(L"empty.txt"), 5), -1);
    EXPECT_TRUE(log.Has("NW_SendFileSimple: Empty file: ")) << log.Lines();
    std::thread simpleReader([this] {
        const std::string got = pair_.RemoteRead(70400, 3000);
        EXPECT_NE(got.find("Connection: keep-alive\r\n"), std::string::npos);
        EXPECT_EQ(got.size() - got.find("\r\n\r\n") - 4, 70000u);
    });
    EXPECT_EQ(NW_SendFileSimple(pair_.local, Path(L"page.bin"), 5), 70000);
    simpleReader.join();
}

}  // namespace
