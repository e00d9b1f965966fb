// Argument readers, path routines and the result envelope shared by the FTPTools handlers.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/test_env.h"
#include "tests/tools/sftp/ftp_test_util.h"
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_pool.h"
#include "tools/sftp/ftp_tools.h"

namespace {

using ftptest::Doc;

TEST(FtpArgs, TextReaderTakesTheFirstPathThatResolves) {
    struct Case {
        const char* json;
        const char* alternatives;
        const char* expected;
    };
    const Case cases[] = {
        // an empty value at the first path wins over a later one
        {R"({"params":{"arguments":{"remote_path":"","path":"/x"}}})",
         "params.arguments.remote_path|params.arguments.path", ""},
        {R"({"params":{"arguments":{"path":"  /x  "}}})", "params.arguments.remote_path|params.arguments.path", "/x"},
        {R"({"params":{"arguments":{"port":2222}}})", "params.arguments.port", "2222"},
        {R"({"params":{"arguments":{"flag":true}}})", "params.arguments.flag", "true"},
        {R"({"params":{"arguments":{"v":null}}})", "params.arguments.v|v", ""},
        {R"({"path":"bare"})", "||params.arguments.path||path|", "bare"},
        {R"({})", "params.arguments.path|path", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const int32_t doc = Doc(c.json);
        EXPECT_EQ(INT_FTP_ArgText(doc, c.alternatives, "<default>"), c.expected);
        W_JSON_FreeHandle(doc);
    }
}

TEST(FtpArgs, IntegerAndBooleanReaders) {
    struct IntCase {
        const char* json;
        int32_t expected;
    };
    const IntCase ints[] = {
        {R"({"a":"","b":7})", 7},       // empty text at the first path is skipped
        {R"({"a":"   ","b":"8"})", 8},  // so are blanks
        {R"({"a":12.6})", 13},         {R"({"a":"12abc"})", 12}, {R"({"a":"abc"})", 0}, {R"({})", 99},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.json);
        const int32_t doc = Doc(c.json);
        EXPECT_EQ(INT_FTP_ArgInt(doc, "a|b", 99), c.expected);
        W_JSON_FreeHandle(doc);
    }
    struct BoolCase {
        const char* json;
        int32_t defaultValue;
        int32_t expected;
    };
    const BoolCase bools[] = {
        {R"({"a":"no","b":true})", 1, 0},  // the first existing path decides
        {R"({"a":"maybe"})", 1, 1},        // an unknown word gives the default
        {R"({"a":"maybe"})", 0, 0},
        {R"({"a":" YES "})", 0, 1},
        {R"({"a":2})", 0, 1},
        {R"({"b":false})", 1, 0},
        {R"({})", 7, 1},  // a non-zero default reads as 1
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.json);
        const int32_t doc = Doc(c.json);
        EXPECT_EQ(INT_FTP_ArgBool(doc, "a|b", c.defaultValue), c.expected);
        W_JSON_FreeHandle(doc);
    }
}

TEST(FtpArgs, StrictStringReader) {
    const int32_t doc = Doc(R"({"n":5,"path":"/ok","s":"text","e":""})");
    std::wstring text;
    int32_t found = -1;
    EXPECT_EQ(INT_FTP_ReadStrictStringArg(doc, "n|path", text, found), 0);  // the first present one decides
    EXPECT_EQ(INT_FTP_ReadStrictStringArg(doc, "missing|s", text, found), 1);
    EXPECT_EQ(text, L"text");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(INT_FTP_ReadStrictStringArg(doc, "e", text, found), 1);
    EXPECT_EQ(text, L"");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(INT_FTP_ReadStrictStringArg(doc, "missing", text, found), 1);
    EXPECT_EQ(found, 0);
    W_JSON_FreeHandle(doc);
    std::string utf8;
    EXPECT_EQ(INT_FTP_TextToUtf8(std::wstring(L"a\xD800z"), utf8), 0);  // unpaired surrogate
    EXPECT_EQ(INT_FTP_TextToUtf8(L"\x00E9", utf8), 1);
    EXPECT_EQ(utf8, "\xC3\xA9");
}

TEST(FtpPaths, ParentsOfRemoteAndLocalPaths) {
    EXPECT_EQ(INT_FTP_RemoteParentDir("/a/b.txt"), "/a");
    EXPECT_EQ(INT_FTP_RemoteParentDir("/b.txt"), "/");
    EXPECT_EQ(INT_FTP_RemoteParentDir("b.txt"), "");
    EXPECT_EQ(INT_FTP_RemoteParentDir("a/b/c"), "a/b");
    EXPECT_EQ(INT_FTP_LocalParentDir("C:/data/x.txt"), "C:\\data");
    EXPECT_EQ(INT_FTP_LocalParentDir("\\x.txt"), "");
    EXPECT_EQ(INT_FTP_LocalParentDir("x.txt"), "");
}

TEST(FtpPaths, EnsureLocalDirCreatesEveryMissingLevel) {
    const std::wstring scratch = testenv::MakeScratchDir(L"ftp-ensure");
    const std::string base = plain::Utf8(scratch);
    std::string slashed = base + "/x/y/";
    for (char& c : slashed) {
        if (c == '\\') {
            c = '/';
        }
    }
    INT_FTP_EnsureLocalDir(slashed);
    EXPECT_TRUE(INT_FTP_LocalDirExists(base + "\\x"));
    EXPECT_TRUE(INT_FTP_LocalDirExists(base + "\\x\\y"));

    // A relative first component of three characters or fewer is never created, so the deeper level fails.
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    SetCurrentDirectoryW(scratch.c_str());
    INT_FTP_EnsureLocalDir("a\\b");
    INT_FTP_EnsureLocalDir("long\\b");
    EXPECT_FALSE(INT_FTP_LocalDirExists(base + "\\a"));
    EXPECT_FALSE(INT_FTP_LocalDirExists(base + "\\a\\b"));
    EXPECT_TRUE(INT_FTP_LocalDirExists(base + "\\long\\b"));
    SetCurrentDirectoryW(cwd);
    testenv::RemoveTree(scratch);
}

TEST(FtpPaths, LocalFileTestSkipsHiddenFilesDirectoriesAndWildcards) {
    const std::wstring scratch = testenv::MakeScratchDir(L"ftp-local");
    const std::string base = plain::Utf8(scratch);
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\plain.txt", "x"));
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\hidden.txt", "x"));
    SetFileAttributesW((scratch + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(INT_FTP_LocalFileExists(base + "\\plain.txt"));
    EXPECT_FALSE(INT_FTP_LocalFileExists(base + "\\hidden.txt"));
    EXPECT_FALSE(INT_FTP_LocalFileExists(base));
    EXPECT_FALSE(INT_FTP_LocalFileExists(base + "\\*.txt"));  // would otherwise find plain.txt
    EXPECT_FALSE(INT_FTP_LocalFileExists(base + "\\missing.txt"));
    SetFileAttributesW((scratch + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    testenv::RemoveTree(scratch);
}

// Upload verification hashes the local file; a file over 16 MiB once gave no hash, so its verification always
// failed. Hidden and missing files still give none.
TEST(FtpDigest, FileHashCoversFilesOfAnySize) {
    const std::wstring scratch = testenv::MakeScratchDir(L"ftp-digest");
    const std::string base = plain::Utf8(scratch);
    std::string bytes(16 * 1024 * 1024 + 1, '\0');
    for (size_t i = 0; i < bytes.size(); i += 4093) {
        bytes[i] = static_cast<char>(i / 4093);
    }
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\big.bin", bytes));
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\empty.bin", ""));
    EXPECT_EQ(INT_FTP_Sha256HexOfFile(base + "\\big.bin"), INT_FTP_Sha256HexOfText(bytes));
    EXPECT_EQ(INT_FTP_Sha256HexOfFile(base + "\\empty.bin"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    SetFileAttributesW((scratch + L"\\empty.bin").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(INT_FTP_Sha256HexOfFile(base + "\\empty.bin"), "");
    EXPECT_EQ(INT_FTP_Sha256HexOfFile(base + "\\missing.bin"), "");
    SetFileAttributesW((scratch + L"\\empty.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    testenv::RemoveTree(scratch);
}

TEST(FtpEnvelope, ResultDocumentCarriesTheSixBaseFields) {
    const int32_t doc = INT_FTP_NewResultDoc("FTPTools::List");
    ASSERT_NE(doc, 0);
    const int32_t response = INT_FTP_CompleteDoc(doc);
    EXPECT_EQ(ftptest::Status(response), "COMPLETED");
    const int32_t result = ftptest::Result(response);
    EXPECT_EQ(ftptest::Str(result, "tool"), "FTPTools::List");
    EXPECT_EQ(ftptest::Str(result, "category"), "FTPTools");
    EXPECT_EQ(ftptest::Str(result, "status"), "ok");
    EXPECT_EQ(ftptest::Num(result, "ok"), 1);
    EXPECT_EQ(ftptest::Str(result, "error_code"), "");
    EXPECT_EQ(ftptest::Str(result, "error_message"), "");
    EXPECT_EQ(ftptest::Text(response).find('\n'), std::string::npos);  // compact
    W_JSON_FreeHandle(result);
    W_JSON_FreeHandle(response);
}

}  // namespace
