// What the connection tools refuse before any network work: incomplete or untrusted settings, missing arguments,
// local refusals of the transfer tools, and the argument checks of Sync and EditFile.
#include <gtest/gtest.h>
#include <windows.h>

#include "config/file_utils.h"
#include "server/sessions.h"
#include "support/test_env.h"
#include "tests/tools/sftp/ftp_test_util.h"
#include "tools/sftp/ftp_pool.h"
#include "tools/sftp/ftp_tools.h"

namespace {

using ftptest::Call;
using ftptest::Invoke;
using ftptest::TestConfig;
using ftptest::Text;

const std::string kFp = "SHA256:" + std::string(43, 'A');

struct Refusal {
    const char* config;
    const char* args;
    const char* text;  // after "Error executing tool 'FTPTools::List' (Code: "
};

TEST(FtpConnectionSettings, RefusedInTheirOrderBeforeConnecting) {
    const std::string full =
        R"({"ftp_tools":{"profile2":{"host":"h","username":"u","expected_host_fingerprint":")" + kFp + R"("}}})";
    const Refusal cases[] = {
        {"{}", R"({"profile":"xyz-server-99"})",
         "INVALID_PROFILE): Unknown FTP profile 'xyz-server-99'. Available profiles: 1=Primary; 2=Profile 2; "
         "3=Profile 3; 4=Profile 4; 5=Profile 5."},
        {"{}", "{}",
         "NOT_CONFIGURED): Missing FTP/SFTP host. Configure ftp_tools.profile1.host or pass host in the "
         "request."},
        {"{}", R"({"host":"h","profile":"3"})",
         "NOT_CONFIGURED): Missing FTP/SFTP username. Configure ftp_tools.profile3.username or pass username in the "
         "request."},
        {"{}", R"({"host":"h","user":"u"})",
         "HOST_KEY_REQUIRED): A trusted expected_host_fingerprint is required. Configure SHA256:<43 unpadded base64 "
         "characters> for this FTP/SFTP profile."},
        {"{}", R"({"host":"h","user":"u","fingerprint":"   "})",
         "HOST_KEY_REQUIRED): A trusted expected_host_fingerprint is required. Configure SHA256:<43 unpadded base64 "
         "characters> for this FTP/SFTP profile."},
        // the key store entry of the requested slot is named; slot 1's legacy entry is not consulted for slot 2
        {full.c_str(), R"({"profile":"2"})",
         "NOT_CONFIGURED): Password authentication requires a password. Configure FTPTools_Profile2_Password or pass "
         "password in the request."},
        {full.c_str(), R"({"profile":"2","auth_mode":"keyfile"})",
         "NOT_CONFIGURED): Password authentication requires a password. Configure FTPTools_Profile2_Password or pass "
         "password in the request."},
        {full.c_str(), R"({"profile":"2","auth_mode":"PublicKey"})",
         "NOT_CONFIGURED): Public-key authentication requires private_key_path."},
        {full.c_str(), R"({"profile":"2","auth":"key"})",
         "NOT_CONFIGURED): Public-key authentication requires private_key_path."},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + c.args);
        TestConfig config(c.config);
        const int32_t resp = Invoke(FM_FTP_List, Call("List", c.args));
        EXPECT_EQ(ftptest::Status(resp), "FAILED");
        EXPECT_EQ(Text(resp), std::string("Error executing tool 'FTPTools::List' (Code: ") + c.text);
        W_JSON_FreeHandle(resp);
    }
}

TEST(FtpConnectionSettings, MalformedFingerprintsAreRefused) {
    TestConfig config("{}");
    const std::string bad[] = {
        "SHA256:" + std::string(42, 'A'),  // 49 characters
        "SHA256:" + std::string(44, 'A'),  // 51
        "sha256:" + std::string(43, 'A'),  // prefix case
        "SHA256:" + std::string(42, 'A') + "=", "SHA256:" + std::string(42, 'A') + "-",
    };
    for (const std::string& fp : bad) {
        SCOPED_TRACE(fp);
        const int32_t resp =
            Invoke(FM_FTP_List, Call("List", R"({"host":"h","user":"u","password":"p","fingerprint":")" + fp + "\"}"));
        EXPECT_EQ(Text(resp),
                  "Error executing tool 'FTPTools::List' (Code: INVALID_HOST_FINGERPRINT): "
                  "expected_host_fingerprint must use SHA256:<43 unpadded base64 characters>.");
        W_JSON_FreeHandle(resp);
    }
}

// A closed loopback port: the connect fails and nothing is pooled, even for a known session.
TEST(FtpConnectionSettings, FailedConnectIsReportedAndNotPooled) {
    TestConfig config("{}");
    MCP_Session_Clear();
    MCP_Session_Add("sess-c", 0, 1);
    const int32_t before = INT_FTP_PoolValidCount();
    const int32_t resp =
        Invoke(FM_FTP_List,
               Call("List", R"({"host":"127.0.0.1","port":1,"user":"u","password":"p","fingerprint":")" + kFp + "\"}",
                    "sess-c"));
    EXPECT_EQ(Text(resp).rfind("Error executing tool 'FTPTools::List' (Code: CONNECT_FAILED): ", 0), 0u) << Text(resp);
    EXPECT_EQ(INT_FTP_PoolValidCount(), before);
    W_JSON_FreeHandle(resp);
    MCP_Session_Clear();
}

TEST(FtpInlineArgs, AnyConnectionSettingInTheRequestCounts) {
    struct Case {
        const char* json;
        bool inline_;
    };
    const Case cases[] = {
        {R"({"params":{"arguments":{"port":""}}})", true},
        {R"({"params":{"arguments":{"fingerprint":null}}})", true},
        {R"({"arguments":{"remote_root":"/"}})", true},
        {R"({"arguments":{"auth":"key"}})", false},  // not among the "arguments." names
        {R"({"params":{"arguments":{"remote_path":"/x","profile":"2"}}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const int32_t doc = ftptest::Doc(c.json);
        EXPECT_EQ(INT_FTP_HasInlineConnectionArgs(doc), c.inline_);
        W_JSON_FreeHandle(doc);
    }
}

// Every case fails before a connection is attempted: the profile is not configured at all.
TEST(FtpHandlerArgs, MissingOrInvalidArgumentsComeFirst) {
    TestConfig config("{}");
    const std::wstring scratch = testenv::MakeScratchDir(L"ftp-args");
    const std::string dir = plain::Utf8(scratch);
    for (char& c : const_cast<std::string&>(dir)) {
        if (c == '\\') {
            c = '/';
        }
    }
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\exists.txt", "x"));
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\hidden.txt", "x"));
    SetFileAttributesW((scratch + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    std::string batch101 = "[";
    for (int i = 0; i < 101; ++i) {
        batch101 += std::string(i ? "," : "") + R"({"local_path":"a","remote_path":"b"})";
    }
    batch101 += "]";
    struct Case {
        int32_t (*handler)(int32_t);
        const char* tool;
        std::string args;
        const char* text;
    };
    const Case cases[] = {
        {FM_FTP_Move, "Move", R"({"source_path":"/a"})",
         "MISSING_PARAM): Required parameter 'destination_path' is missing."},
        {FM_FTP_Move, "Move", R"({"new_path":"/b"})", "MISSING_PARAM): Required parameter 'source_path' is missing."},
        {FM_FTP_CreateDirectory, "CreateDirectory", "{}",
         "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_RemoveDirectory, "RemoveDirectory", R"({"remote_path":"  "})",
         "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_DeleteFile, "DeleteFile", "{}", "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_DeleteDirectoryRecursive, "DeleteDirectoryRecursive", "{}",
         "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_DownloadFile, "DownloadFile", R"({"local_path":"x"})",
         "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_DownloadFile, "DownloadFile", R"({"remote_path":"/x"})",
         "MISSING_PARAM): Required parameter 'local_path' is missing."},
        {FM_FTP_DownloadFile, "DownloadFile",
         R"({"remote_path":"/x","overwrite":"false","local_path":")" + dir + R"(/exists.txt"})",
         "ALREADY_EXISTS): Local destination already exists and overwrite=false."},
        {FM_FTP_UploadFile, "UploadFile", R"({"remote_path":"/x","local_path":")" + dir + R"(/hidden.txt"})",
         "MISSING_PARAM): Required parameter 'local_path' is missing or not found."},
        {FM_FTP_UploadFile, "UploadFile", R"({"local_path":")" + dir + R"(/exists.txt"})",
         "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_UploadFile, "UploadFile", R"({"batch":"not an array","local_path":"x"})",
         "BATCH_EMPTY): batch must be a non-empty array of {local_path, remote_path} objects."},
        {FM_FTP_UploadFile, "UploadFile", R"({"batch":[]})",
         "BATCH_EMPTY): batch must be a non-empty array of {local_path, remote_path} objects."},
        {FM_FTP_UploadFile, "UploadFile", R"({"batch":)" + batch101 + "}",
         "BATCH_TOO_LARGE): batch is limited to 100 items."},
        {FM_FTP_UploadFile, "UploadFile", R"({"batch":[{}],"profile":"xyz-server-99"})",
         "INVALID_PROFILE): Unknown FTP profile 'xyz-server-99'. Available profiles: 1=Primary; 2=Profile 2; "
         "3=Profile 3; 4=Profile 4; 5=Profile 5."},
        {FM_FTP_Sync, "Sync", R"({"remote_path":"/r"})", "MISSING_PARAM): Required parameter 'local_path' is missing."},
        {FM_FTP_Sync, "Sync", R"({"local_path":"x"})", "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_Sync, "Sync", R"({"local_path":"x","remote_path":"/r","direction":"both"})",
         "INVALID_DIRECTION): direction must be 'upload' or 'download'."},
        {FM_FTP_Sync, "Sync", R"({"local_path":")" + dir + R"(/nope","remote_path":"/r","dry_run":true})",
         "LOCAL_NOT_FOUND): Upload sync requires an existing local directory."},
        {FM_FTP_Sync, "Sync",
         R"({"local_path":")" + dir + R"(","remote_path":"/r","dry_run":true,"delete_extraneous":"true"})",
         "DELETE_NOT_ENABLED): delete_extraneous is not enabled. This sync implementation never deletes paths."},
        {FM_FTP_Sync, "Sync", R"({"local_path":")" + dir + R"(","remote_path":"/r","include":5})",
         "RULES_NOT_ENABLED): include, exclude, and preserve rules are not applied until the recursive sync planner "
         "is available; the request was rejected to avoid an unsafe partial sync."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":5,"path":"/x","replacement_text":"a"})",
         "INVALID_PARAM): remote_path must be a string."},
        {FM_FTP_EditFile, "EditFile", R"({"replacement_text":"a"})",
         "MISSING_PARAM): Required parameter 'remote_path' is missing."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/a\u0000b","replacement_text":"a"})",
         "INVALID_PARAM): remote_path contains a NUL character."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/x","find_text":["a"]})",
         "INVALID_PARAM): find_text must be a string."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/x","replacement_text":"","find_text":"a"})",
         "INVALID_PARAM): Pass either replacement_text or find_text, not both."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/x","replace_text":"a"})",
         "MISSING_PARAM): Pass replacement_text for full overwrite or find_text for replace mode."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/x","find_text":""})",
         "INVALID_PARAM): find_text must not be empty."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/x","find_text":"a","encoding":"latin1"})",
         "UNSUPPORTED_ENCODING): encoding must be auto, utf8, utf8bom, utf16le, utf16be, or ansi."},
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/x","replacement_text":"a\ud800"})",
         "INVALID_PARAM): replacement_text is not valid Unicode text."},
        // accepted arguments reach the connection, which the empty configuration refuses
        {FM_FTP_EditFile, "EditFile", R"({"remote_path":"/x","find_text":"a","encoding":"  UTF8 "})",
         "NOT_CONFIGURED): Missing FTP/SFTP host. Configure ftp_tools.profile1.host or pass host in the request."},
        {FM_FTP_Sync, "Sync", R"({"local_path":")" + dir + R"(","remote_path":"/r","include":"","exclude":"*.tmp"})",
         "NOT_CONFIGURED): Missing FTP/SFTP host. Configure ftp_tools.profile1.host or pass host in the request."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const int32_t resp = Invoke(c.handler, Call(c.tool, c.args));
        EXPECT_EQ(Text(resp), std::string("Error executing tool 'FTPTools::") + c.tool + "' (Code: " + c.text);
        W_JSON_FreeHandle(resp);
    }
    SetFileAttributesW((scratch + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    testenv::RemoveTree(scratch);
}

// Relative local paths resolve against the tools' base folder, as the file tools resolve theirs, not against the
// process's current folder.
TEST(FtpHandlerArgs, RelativeLocalPathsResolveAgainstTheBaseFolder) {
    TestConfig config("{}");
    const std::string name = "ftp-relative-" + std::to_string(GetCurrentProcessId()) + ".txt";
    const std::wstring inBase = UTL_GetBaseDir() + plain::Wide(name);
    ASSERT_TRUE(testenv::WriteBytes(inBase, "x"));
    const std::wstring elsewhere = testenv::MakeScratchDir(L"ftp-cwd");
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    SetCurrentDirectoryW(elsewhere.c_str());
    const int32_t resp =
        Invoke(FM_FTP_DownloadFile,
               Call("DownloadFile", R"({"remote_path":"/x","overwrite":false,"local_path":")" + name + "\"}"));
    SetCurrentDirectoryW(cwd);
    EXPECT_EQ(Text(resp),
              "Error executing tool 'FTPTools::DownloadFile' (Code: ALREADY_EXISTS): Local destination "
              "already exists and overwrite=false.");
    W_JSON_FreeHandle(resp);
    DeleteFileW(inBase.c_str());
    testenv::RemoveTree(elsewhere);
}

TEST(FtpHandlerArgs, SyncDryRunOpensNothing) {
    TestConfig config("{}");
    const int32_t resp =
        Invoke(FM_FTP_Sync, Call("Sync", R"({"local_path":"Z:/nowhere/x","remote_path":"/r","direction":"DOWNLOAD",
            "dry_run":"yes"})"));
    const int32_t r = ftptest::Result(resp);
    ASSERT_NE(r, 0) << Text(resp);
    EXPECT_EQ(ftptest::Str(r, "direction"), "download");
    EXPECT_EQ(ftptest::Num(r, "dry_run"), 1);
    EXPECT_EQ(ftptest::Num(r, "delete_extraneous"), 0);
    EXPECT_EQ(ftptest::Num(r, "rules_applied"), 0);
    EXPECT_EQ(ftptest::Str(r, "safety_policy"), "non_destructive");
    EXPECT_EQ(ftptest::Str(r, "plan"), "No SFTP connection opened; no files changed.");
    EXPECT_EQ(ftptest::Str(r, "profile"), "<not a string>");  // no profile resolved
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(resp);
}

}  // namespace
