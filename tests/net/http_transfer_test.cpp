// Downloads to files and multipart uploads on the real WinHTTP against the local Python server; the server echoes
// the exact request bytes, so the multipart body is checked byte for byte.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "net/base64.h"
#include "net/http_headers.h"
#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "net/http_transfer.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tests/net/http_peer.h"

namespace {

// Runs downloads and multipart uploads through WinHTTP against one local peer that the whole suite
// shares, while each test gets a fresh scratch folder, a cleared error record and short time-outs.
// The peer's /echo route answers with JSON that holds the request headers and the Base64 of its
// body. The helpers cut the body and the boundary out of that text by plain search, so a test can
// rebuild the expected multipart body and compare it exactly. Download tests compare the saved
// file with a pattern computed here by the peer's own formula, and count files to show that
// nothing extra stays behind.
std::string EchoedBody(const std::string& echo) {
    // The blank after the colon is how Python's json.dumps writes a member; the search would miss
    // the body without it.
    const std::string marker = "\"body\": \"";
    const size_t at = echo.find(marker);
    if (at == std::string::npos) {
        // A visible text instead of an empty one, so that an answer that is not an echo cannot
        // pass for an empty body.
        return "<no body member>";
    }
    // Base64 contains no quotes or escapes, so the next quote is the end of the value.
    const size_t end = echo.find('"', at + marker.size());
    return HTP_Decode_Base64(echo.substr(at + marker.size(), end - at - marker.size()));
}

// The boundary that the upload announced in its Content-Type header.
std::string EchoedBoundary(const std::string& echo) {
    const std::string marker = "multipart/form-data; boundary=";
    const size_t at = echo.find(marker);
    // Cuts the fixed length of 22 prefix characters and 16 varying ones. Without a marker the
    // result is empty, which the callers catch by checking for a size of 38.
    return at == std::string::npos ? std::string() : echo.substr(at + marker.size(), 38);
}

// Must stay the same formula as the peer's /bytes route: byte i is i * 7 mod 251, so byte 36 is
// 252 mod 251 = 1.
std::string Bytes(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>((i * 7) % 251);
    }
    return out;
}

// Hands names and values over as given, blanks included, so that trimming and dropping are left to
// the code under test.
HTP_FormFieldArray Fields(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    HTP_FormFieldArray out;
    for (const auto& p : pairs) {
        HTP_FormField field;
        INT_HTP_FillFormField(field, p.first, p.second);
        out.push_back(field);
    }
    return out;
}

// Counts plain files only; the entries "." and ".." carry the directory attribute and drop out
// with the subfolders. A folder that cannot be searched counts as 0.
size_t FilesIn(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    size_t count = 0;
    if (find != INVALID_HANDLE_VALUE) {
        // FindFirstFileW has already delivered the first entry, so it is examined before the next
        // one is fetched.
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ++count;
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return count;
}

class Transfer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        HTP_Initialize();
        peer_ = std::make_unique<nettest::HttpPeer>();
        ASSERT_GT(peer_->port(), 0);
    }
    static void TearDownTestSuite() { peer_.reset(); }
    void SetUp() override {
        // Repeated for each test, so that a peer that did not start ends the test here and not in
        // requests to port 0.
        ASSERT_TRUE(peer_ && peer_->port() > 0);
        HTP_ClearErrors(1);
        // Far below the 720000 ms receive time-out of the set-up, so a silent peer costs a test
        // seconds, not minutes.
        HTP_SetTimeouts(5000, 5000, 5000, 10000);
        dir_ = testenv::MakeScratchDir(L"transfer");
    }
    void TearDown() override { testenv::RemoveTree(dir_); }
    static std::string Url(const std::string& path) { return peer_->Url(path); }
    // The same file as Path gives, but in UTF-8 for the functions under test; the test helpers
    // take the wide form.
    std::string PathU8(const std::wstring& name) const { return HTP_WideToUtf8(dir_ + L"\\" + name); }
    std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }

    static std::unique_ptr<nettest::HttpPeer> peer_;
    std::wstring dir_;
};

std::unique_ptr<nettest::HttpPeer> Transfer::peer_;

TEST_F(Transfer, DownloadReplacesOrAppends) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"out.bin"), "old content"));
    EXPECT_EQ(HTP_DownloadFile(Url("/bytes/150000"), PathU8(L"out.bin"), nullptr, 0, -1, 0), 200)
        << HTP_GetLastErrorText();
    EXPECT_EQ(testenv::ReadBytes(Path(L"out.bin")), Bytes(150000));
    // The last argument 1 appends. The second answer starts its pattern again at byte 0, so the
    // expected content is two runs and not Bytes(150010).
    EXPECT_EQ(HTP_DownloadFile(Url("/bytes/10"), PathU8(L"out.bin"), nullptr, 0, -1, 1), 200);
    EXPECT_EQ(testenv::ReadBytes(Path(L"out.bin")), Bytes(150000) + Bytes(10));
    EXPECT_EQ(FilesIn(dir_), 1u);  // no temporary file left behind
    // The HEAD-only flag is cleared: the body is still fetched.
    EXPECT_EQ(
        HTP_RequestAndSaveToFile("GET", Url("/bytes/5"), PathU8(L"head.bin"), "", nullptr, kHtpFlagHeadOnly, 0, 0),
        200);
    EXPECT_EQ(testenv::ReadBytes(Path(L"head.bin")), Bytes(5));
    // A POST body goes out with the request.
    EXPECT_EQ(HTP_RequestAndSaveToFile("POST", Url("/echo"), PathU8(L"post.json"), "payload", nullptr, 0, 0, 0), 200);
    // The saved file holds the peer's JSON answer, so the payload has to be decoded out of it.
    EXPECT_EQ(EchoedBody(testenv::ReadBytes(Path(L"post.json"))), "payload");
}

TEST_F(Transfer, FailedDownloadLeavesTheOldFile) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"keep.txt"), "precious"));
    // A status error: the status comes back, the decoded body is in the error, the file is untouched.
    EXPECT_EQ(HTP_DownloadFile(Url("/status/404?body=gone%20away"), PathU8(L"keep.txt"), nullptr, 0, -1, 0), 404);
    EXPECT_NE(HTP_GetLastErrorText().find("(Type: GET Status Error: gone away)"), std::string::npos)
        << HTP_GetLastErrorText();
    EXPECT_EQ(testenv::ReadBytes(Path(L"keep.txt")), "precious");
    // A body cut short by the server: the download fails and the old file is still whole, in both modes.
    for (int32_t append : {0, 1}) {
        SCOPED_TRACE(append);
        HTP_ClearErrors(1);
        // The peer promises 1000 bytes, sends 10 and closes. The result is 0 although the status
        // line said 200, so a non-zero result also tells that the body arrived whole.
        EXPECT_EQ(HTP_DownloadFile(Url("/short"), PathU8(L"keep.txt"), nullptr, 0, -1, append), 0);
        EXPECT_NE(HTP_GetLastErrorCode(), 0);
        EXPECT_EQ(testenv::ReadBytes(Path(L"keep.txt")), "precious");
        // Only keep.txt remains: the partial download is gone as well.
        EXPECT_EQ(FilesIn(dir_), 1u);
    }
    struct Case {
        const char* method;
        std::string url;
        std::string path;
        int32_t code;
    };
    // A blank URL, a blank path, a method that downloads do not take, and a port where no server
    // is expected to listen. The four codes differ, so a code left over from the case before
    // cannot satisfy the next check.
    const Case cases[] = {
        {"GET", " ", PathU8(L"x"), 12005},
        {"GET", Url("/bytes/1"), "  ", 87},
        {"OPTIONS", Url("/bytes/1"), PathU8(L"x"), 12006},
        {"GET", "http://127.0.0.1:1/", PathU8(L"x"), 12029},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HTP_RequestAndSaveToFile(c.method, c.url, c.path, "", nullptr, 0, 0, 0), 0);
        EXPECT_EQ(HTP_GetLastErrorCode(), c.code);
    }
    EXPECT_EQ(FilesIn(dir_), 1u);
}

TEST_F(Transfer, StreamedUploadSendsTheExactMultipartBody) {
    const std::string content = Bytes(65537);  // two pieces: 65,536 and 1
    ASSERT_TRUE(testenv::WriteBytes(Path(L"photo.JPG"), content));
    std::string response;
    // Names and values are trimmed, a field with a blank name is left out, and a field with an
    // empty value is still sent as a part.
    HTP_FormFieldArray fields = Fields({{" purpose ", "  vision  "}, {"   ", "left out"}, {"empty", ""}});
    ASSERT_EQ(HTP_UploadFile("POST", Url("/echo/up"), PathU8(L"photo.JPG"), fields, nullptr, 0, 0, &response), 200)
        << HTP_GetLastErrorText();
    const std::string b = EchoedBoundary(response);
    // The expected text below is built from b, so a wrong boundary has to stop the test here.
    ASSERT_EQ(b.size(), 38u) << response;
    EXPECT_EQ(b.substr(0, 22), "----WebKitFormBoundary");
    // The fields come before the file part. The boundary begins with four dashes of its own, so
    // the delimiter lines start with six, and the last one also ends in two. The file name goes
    // out without its folder, and its type is found despite the upper-case extension.
    const std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"purpose\"\r\n\r\nvision\r\n" +
                                 "--" + b + "\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n" + "--" +
                                 b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.JPG\"\r\n" +
                                 "Content-Type: image/jpeg\r\n\r\n" + content + "\r\n--" + b + "--\r\n";
    // EXPECT_TRUE keeps a mismatch from printing 65 KB of binary data.
    EXPECT_TRUE(EchoedBody(response) == expected) << "multipart body differs";
    EXPECT_NE(response.find("[\"Expect\", \"100-continue\"]"), std::string::npos) << response.substr(0, 600);
}

TEST_F(Transfer, BufferedUploadWithFieldNameAndCallerHeaders) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"empty.wav"), ""));
    HTP_HeaderArray extra(1, HTP_HeaderEntry{});
    // The name matches "Expect" despite its case, and the empty value removes the header from the
    // request altogether, as the last check shows.
    INT_HTP_FillHeaderEntry(extra[0], L"expect", L"");  // a caller header overrides the fixed one by name
    std::string response;
    // " audio " is trimmed and takes the place of the field name "file" that the streamed upload
    // uses.
    ASSERT_EQ(
        HTP_UploadMultipartForm("PUT", Url("/echo/form"), PathU8(L"empty.wav"), " audio ", {}, response, &extra, 0, 0),
        200)
        << HTP_GetLastErrorText();
    const std::string b = EchoedBoundary(response);
    ASSERT_EQ(b.size(), 38u);
    // No fields: the body starts with the file part; an empty file is followed directly by the closing line.
    EXPECT_EQ(EchoedBody(response), "--" + b +
                                        "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"empty.wav\"\r\n"
                                        "Content-Type: audio/wav\r\n\r\n\r\n--" +
                                        b + "--\r\n");
    EXPECT_EQ(response.find("100-continue"), std::string::npos);
}

TEST_F(Transfer, UploadFailures) {
    ASSERT_TRUE(testenv::WriteBytes(Path(L"a.txt"), "abc"));
    std::string response;
    // A 400 answer: the buffered form returns it and records the body; the streamed form returns 0.
    EXPECT_EQ(HTP_UploadMultipartForm("POST", Url("/status/400?body=bad%20image"), PathU8(L"a.txt"), "", {}, response,
                                      nullptr, 0, 0),
              400);
    EXPECT_EQ(response, "bad image");
    EXPECT_NE(HTP_GetLastErrorText().find("HTTP Status Error. Response Body: bad image"), std::string::npos)
        << HTP_GetLastErrorText();
    // The same status gives 0 here, so a caller of the streamed form has to read the status from
    // HTP_GetLastStatusCode.
    EXPECT_EQ(HTP_UploadFile("POST", Url("/status/400"), PathU8(L"a.txt"), {}, nullptr, 0, 0, &response), 0);
    EXPECT_EQ(HTP_GetLastStatusCode(), 400);
    EXPECT_EQ(HTP_GetLastErrorCode(), 400);
    // Missing files, folders and wildcard names are "not found" (53) before anything is sent.
    for (const std::string& path : {PathU8(L"missing.txt"), HTP_WideToUtf8(dir_), PathU8(L"a.*")}) {
        SCOPED_TRACE(path);
        // The folder exists and "a.*" would match a.txt in a directory search, so finding some
        // entry is not enough: the path must name one plain file. The response pointer may be
        // null.
        EXPECT_EQ(HTP_UploadFile("POST", Url("/echo"), path, {}, nullptr, 0, 0, nullptr), 0);
        EXPECT_EQ(HTP_GetLastErrorCode(), 53);
        EXPECT_EQ(HTP_UploadMultipartForm("POST", Url("/echo"), path, "", {}, response, nullptr, 0, 0), 0);
        EXPECT_EQ(HTP_GetLastErrorCode(), 53);
    }
}

TEST(Multipart, ContentTypesAndFileNames) {
    struct Case {
        const char* path;
        const char* type;
    };
    // Uploads use a mapping of their own: archive.tar.gz is application/octet-stream here, while
    // HTP_GetMimeType gives application/gzip.
    const Case cases[] = {
        {"photo.JPG", "image/jpeg"},
        {"x.jpe", "image/jpeg"},
        {"archive.tar.gz", "application/octet-stream"},
        {"noext", "application/octet-stream"},
        {"C:\\data\\a.b\\file", "application/octet-stream"},  // the dot is in a folder name
        {"clip.m4a", "audio/mp4"},
        {"x.dib", "image/bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(INT_HTP_UploadContentType(c.path), c.type);
    }
    const std::string b = INT_GenerateBoundary();
    EXPECT_EQ(b.size(), 38u);
    // The 16 characters after the prefix are letters or digits only, so the boundary can stand
    // unquoted in the Content-Type header.
    for (char c : b.substr(22)) {
        // The cast matters because isalnum is undefined for a negative char.
        EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << b;
    }
    EXPECT_NE(INT_GenerateBoundary(), b);
}

}  // namespace
