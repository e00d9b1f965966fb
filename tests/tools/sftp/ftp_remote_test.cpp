// FTPTools against real SSH servers: the connection pool (reuse within one MCP session, fresh connections for
// inline settings, closing on failure and on a changed selection) and every remote tool end to end, checked on
// the local side of the server's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "config/key_store.h"
#include "server/sessions.h"
#include "tests/tools/sftp/ftp_test_util.h"
#include "tests/tools/sftp/ssh_peers.h"
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_pool.h"
#include "tools/sftp/ftp_profiles.h"
#include "tools/sftp/ftp_tools.h"
#include "tools/sftp/sftp_calls.h"
#include "tools/sftp/ssh_transport.h"

namespace {

using ftptest::Call;
using ftptest::Invoke;
using ftptest::Num;
using ftptest::Result;
using ftptest::Str;
using ftptest::Text;

std::string Slashes(const std::wstring& path) {
    std::string out = plain::Utf8(path);
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

// A profile object for the peer (public key for sshd, password otherwise), with `extra` members appended.
std::string ProfileJson(const sshpeers::SshPeerInfo& p, const std::string& extra = "") {
    std::string json = R"({"host":")" + p.host + R"(","port":)" + std::to_string(p.port) + R"(,"username":")" + p.user +
                       R"(","expected_host_fingerprint":")" + p.fingerprint + R"(","remote_root":")" + p.remoteRoot +
                       "\"";
    if (!p.keyFile.empty()) {
        json += R"(,"auth_mode":"publickey","private_key_path":")" + Slashes(p.keyFile) + "\"";
    }
    return json + extra + "}";
}

std::wstring Local(const sshpeers::SshPeerInfo& p, const std::string& relative) {
    std::wstring path = p.localRoot;
    for (char c : relative) {
        path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    }
    return path;
}

// One sshd for the suite; profiles 1 and 2 both point at it, and every call runs in the MCP session kSession.
class FtpSshd : public sshpeers::SshdTest {
  protected:
    void SetUp() override {
        sshpeers::SshdTest::SetUp();
        if (HasFatalFailure()) {
            return;  // no server: Peer() has nothing to give
        }
        MCP_Session_Clear();
        MCP_Session_Add(kSession, 0, 1);
        config_ = std::make_unique<ftptest::TestConfig>(R"({"ftp_tools":{"profile1":)" + ProfileJson(Peer()) +
                                                        R"(,"profile2":)" + ProfileJson(Peer()) + "}}");
    }
    void TearDown() override {
        INT_FTP_PoolCloseSession(kSession);
        config_.reset();
        MCP_Session_Clear();
    }
    // The reply of a tool call in the test's session.
    int32_t Reply(int32_t (*handler)(int32_t),
                  const std::string& tool,
                  const std::string& args,
                  const std::string& session = kSession) {
        return Invoke(handler, Call(tool, args, session));
    }
    // The result document of a call that must complete; 0 (and a failure) otherwise.
    int32_t Ok(int32_t (*handler)(int32_t),
               const std::string& tool,
               const std::string& args,
               const std::string& session = kSession) {
        const int32_t resp = Reply(handler, tool, args, session);
        const int32_t r = Result(resp);
        EXPECT_NE(r, 0) << tool << ": " << Text(resp);
        W_JSON_FreeHandle(resp);
        return r;
    }
    std::string Root(const std::string& relative) const { return Peer().remoteRoot + relative; }

    static constexpr const char* kSession = "sess-remote";
    std::unique_ptr<ftptest::TestConfig> config_;
};

TEST_F(FtpSshd, PoolReusesOneConnectionPerSessionAndSettings) {
    const int32_t sshBefore = SSH_SessionsInUse();
    int32_t r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"}");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);
    EXPECT_EQ(INT_FTP_PoolInUseCount(), 0);
    EXPECT_EQ(SSH_SessionsInUse(), sshBefore + 1);  // kept open for the next call

    r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"}");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);  // the same entry again: no second connection
    EXPECT_EQ(SSH_SessionsInUse(), sshBefore + 1);

    // inline settings: a fresh connection, closed at release; the pooled one stays idle
    r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + R"(","port":)" + std::to_string(Peer().port) + "}");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);
    EXPECT_EQ(SSH_SessionsInUse(), sshBefore + 1);

    // no session, or a session the server does not know: the pool is not touched
    r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"}", "");
    W_JSON_FreeHandle(r);
    r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"}", "sess-unknown");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);
    EXPECT_EQ(SSH_SessionsInUse(), sshBefore + 1);

    // a failed operation closes its pooled connection; the next call connects anew
    const int32_t resp = Reply(FM_FTP_DeleteFile, "DeleteFile", R"({"remote_path":")" + Root("/missing.txt") + "\"}");
    EXPECT_EQ(Text(resp).rfind("Error executing tool 'FTPTools::DeleteFile' (Code: DELETE_FAILED): ", 0), 0u)
        << Text(resp);
    W_JSON_FreeHandle(resp);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 0);
    EXPECT_EQ(SSH_SessionsInUse(), sshBefore);

    r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"}");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);

    // a changed selection (none -> profile1) closes the session's connections; the same selection again keeps
    // them; another one closes them
    r = Ok(FM_FTP_SelectProfile, "SelectProfile", R"({"profile":"1"})");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 0);
    r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"}");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);
    r = Ok(FM_FTP_SelectProfile, "SelectProfile", R"({"profile":"primary"})");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);
    r = Ok(FM_FTP_SelectProfile, "SelectProfile", R"({"profile":"2"})");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 0);
    EXPECT_EQ(SSH_SessionsInUse(), sshBefore);
}

// A selection changed while a call of the session holds its connection: the connection is closed at release
// instead of going back to the pool.
TEST_F(FtpSshd, SelectionChangedDuringACallClosesItsConnectionAtRelease) {
    const int32_t sshBefore = SSH_SessionsInUse();
    const int32_t request = Call("List", "{}", kSession);
    SftpClient client;
    std::string slot;
    ASSERT_EQ(INT_FTP_ResolveConnection(request, "FTPTools::List", client, slot), 0);
    W_JSON_FreeHandle(request);
    EXPECT_EQ(slot, "profile1");
    EXPECT_EQ(INT_FTP_PoolInUseCount(), 1);
    ASSERT_TRUE(INT_FTP_SetSessionProfile(kSession, "profile2"));
    EXPECT_EQ(INT_FTP_PoolValidCount(), 1);  // still in use
    INT_FTP_ReleaseConnection(client);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 0);
    EXPECT_EQ(client.session, 0u);
    EXPECT_EQ(SSH_SessionsInUse(), sshBefore);
}

// Idle pooled connections (for example of sessions that have since expired) may hold every SSH session slot;
// a new session must still get its connection.
TEST_F(FtpSshd, IdleConnectionsNeverBlockANewOne) {
    const int32_t freeSlots = kFtpMaxLiveConnections - SSH_SessionsInUse();
    ASSERT_GT(freeSlots, 1);
    std::vector<std::string> sessions;
    for (int32_t i = 0; i <= freeSlots; ++i) {
        sessions.push_back("sess-fill-" + std::to_string(i));
        MCP_Session_Add(sessions.back(), 0, 1);
        const int32_t r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"}", sessions.back());
        W_JSON_FreeHandle(r);
        if (r == 0) {
            break;
        }
    }
    EXPECT_EQ(SSH_SessionsInUse(), kFtpMaxLiveConnections);
    EXPECT_EQ(INT_FTP_PoolValidCount(), freeSlots);
    for (const std::string& id : sessions) {
        INT_FTP_PoolCloseSession(id);
    }
    EXPECT_EQ(INT_FTP_PoolValidCount(), 0);
}

TEST_F(FtpSshd, ChangedHostKeyIsRefused) {
    const std::string wrong = "SHA256:" + std::string(43, 'A');
    const int32_t resp = Reply(FM_FTP_List, "List",
                               R"({"remote_path":"/","expected_host_fingerprint":")" + wrong +
                                   R"(","private_key_path":")" + Slashes(Peer().keyFile) + "\"}");
    EXPECT_EQ(
        Text(resp).rfind("Error executing tool 'FTPTools::List' (Code: CONNECT_FAILED): ECDH key exchange failed", 0),
        0u)
        << Text(resp);
    W_JSON_FreeHandle(resp);
    EXPECT_EQ(INT_FTP_PoolValidCount(), 0);
}

// The profile's key path (its stored secret here) goes only to the server the profile names. "localhost" reaches
// the same sshd under another name, which is enough to withhold it; the request may bring its own.
TEST_F(FtpSshd, StoredSecretsStayWithTheProfilesServer) {
    const std::string key = R"(,"private_key_path":")" + Slashes(Peer().keyFile) + "\"";
    const std::string otherKey = "SHA256:" + std::string(43, 'B');
    struct Case {
        std::string args;
        const char* status;
        const char* text;
    };
    const Case cases[] = {
        {R"("host":"localhost")", "FAILED",
         "(Code: NOT_CONFIGURED): Public-key authentication requires "
         "private_key_path. The stored credentials of profile1 are used only"},
        {R"("port":1)", "FAILED", "(Code: NOT_CONFIGURED): "},
        {R"("expected_host_fingerprint":")" + otherKey + "\"", "FAILED", "(Code: NOT_CONFIGURED): "},
        {R"("host":"localhost")" + key, "COMPLETED", ""},
        {R"("host":"127.0.0.1","port":)" + std::to_string(Peer().port) + R"(,"expected_host_fingerprint":")" +
             Peer().fingerprint + "\"",
         "COMPLETED", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const int32_t resp = Reply(FM_FTP_List, "List", R"({"remote_path":")" + Root("") + "\"," + c.args + "}");
        EXPECT_EQ(ftptest::Status(resp), c.status) << Text(resp);
        EXPECT_NE(Text(resp).find(c.text), std::string::npos) << Text(resp);
        W_JSON_FreeHandle(resp);
    }
}

TEST_F(FtpSshd, DirectoriesFilesAndListing) {
    // parents are created on request, and an existing directory counts as created
    int32_t r = Ok(FM_FTP_CreateDirectory, "CreateDirectory", R"({"remote_path":")" + Root("/a/b/c") + "\"}");
    EXPECT_EQ(Num(r, "create_parents"), 1);
    W_JSON_FreeHandle(r);
    EXPECT_TRUE(INT_FTP_LocalDirExists(plain::Utf8(Local(Peer(), "/a/b/c"))));
    r = Ok(FM_FTP_CreateDirectory, "CreateDirectory",
           R"({"remote_path":")" + Root("/a/b/c") + R"(","create_parents":"0"})");
    W_JSON_FreeHandle(r);
    int32_t resp = Reply(FM_FTP_CreateDirectory, "CreateDirectory",
                         R"({"remote_path":")" + Root("/x/y") + R"(","create_parents":false})");
    EXPECT_EQ(Text(resp).rfind("Error executing tool 'FTPTools::CreateDirectory' (Code: CREATE_DIRECTORY_FAILED): ", 0),
              0u)
        << Text(resp);
    W_JSON_FreeHandle(resp);

    ASSERT_TRUE(testenv::WriteBytes(Local(Peer(), "/a/file.txt"), "12345"));
    ASSERT_TRUE(testenv::WriteBytes(Local(Peer(), "/a/.hidden"), "h"));
    r = Ok(FM_FTP_List, "List", R"({"path":")" + Root("/a") + "\"}");
    ASSERT_NE(r, 0);
    EXPECT_EQ(Str(r, "remote_path"), Root("/a"));
    ASSERT_EQ(Num(r, "count"), 2);  // b and file.txt; never "." or "..", .hidden only on request
    for (int i = 0; i < 2; ++i) {
        const std::string at = "entries[" + std::to_string(i) + "].";
        if (Str(r, at + "name") == "file.txt") {
            EXPECT_EQ(Num(r, at + "is_directory"), 0);
            EXPECT_EQ(Str(r, at + "size"), "5");
            EXPECT_EQ(Str(r, at + "permissions").substr(0, 2), "81");  // regular file, as hex text
            EXPECT_GT(Num(r, at + "modify_time"), 1.6e9);
        } else {
            EXPECT_EQ(Str(r, at + "name"), "b");
            EXPECT_EQ(Num(r, at + "is_directory"), 1);
        }
    }
    W_JSON_FreeHandle(r);
    struct Filter {
        const char* flags;
        double count;
    };
    const Filter filters[] = {
        {R"("include_hidden":true)", 3},
        {R"("include_files":"no")", 1},
        {R"("include_dirs":0)", 1},
        {R"("include_files":false,"include_dirs":false)", 0},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.flags);
        r = Ok(FM_FTP_List, "List", R"({"remote_path":")" + Root("/a") + "\"," + f.flags + "}");
        EXPECT_EQ(Num(r, "count"), f.count);
        EXPECT_EQ(W_JSON_GetTypeByPath(r, L"entries"), f.count == 0 ? 0 : 2);
        W_JSON_FreeHandle(r);
    }

    // a directory that still holds files is not removed; the recursive delete empties it
    resp = Reply(FM_FTP_RemoveDirectory, "RemoveDirectory", R"({"remote_path":")" + Root("/a") + "\"}");
    EXPECT_EQ(Text(resp).rfind("Error executing tool 'FTPTools::RemoveDirectory' (Code: REMOVE_DIRECTORY_FAILED): ", 0),
              0u)
        << Text(resp);
    W_JSON_FreeHandle(resp);
    r = Ok(FM_FTP_RemoveDirectory, "RemoveDirectory", R"({"remote_path":")" + Root("/a/b/c") + "\"}");
    W_JSON_FreeHandle(r);
    EXPECT_FALSE(INT_FTP_LocalDirExists(plain::Utf8(Local(Peer(), "/a/b/c"))));

    r = Ok(FM_FTP_Move, "Move",
           R"({"old_path":")" + Root("/a/file.txt") + R"(","new_path":")" + Root("/moved.txt") + "\"}");
    EXPECT_EQ(Str(r, "source_path"), Root("/a/file.txt"));
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/moved.txt")), "12345");
    r = Ok(FM_FTP_DeleteFile, "DeleteFile", R"({"remote_path":")" + Root("/moved.txt") + "\"}");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(GetFileAttributesW(Local(Peer(), "/moved.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    r = Ok(FM_FTP_DeleteDirectoryRecursive, "DeleteDirectoryRecursive", R"({"remote_path":")" + Root("/a") + "\"}");
    W_JSON_FreeHandle(r);
    EXPECT_FALSE(INT_FTP_LocalDirExists(plain::Utf8(Local(Peer(), "/a"))));
    // a tree that does not exist counts as gone
    r = Ok(FM_FTP_DeleteDirectoryRecursive, "rmrf", R"({"remote_path":")" + Root("/never") + "\"}");
    W_JSON_FreeHandle(r);
}

TEST_F(FtpSshd, UploadDownloadAndVerify) {
    const std::wstring scratch = testenv::MakeScratchDir(L"ftp-transfer");
    const std::string local = Slashes(scratch);
    std::string content(70000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7 + 3);
    }
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\src.bin", content));

    int32_t r = Ok(FM_FTP_UploadFile, "UploadFile",
                   R"({"local_path":")" + local + R"(/src.bin","remote_path":")" + Root("/up/deep/src.bin") +
                       R"(","verify_hash":"true"})");
    ASSERT_NE(r, 0);
    EXPECT_EQ(Str(r, "operation"), "upload");
    EXPECT_EQ(Num(r, "hash_verified"), 1);
    EXPECT_EQ(Str(r, "local_sha256").size(), 64u);
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/up/deep/src.bin")), content);

    int32_t resp = Reply(FM_FTP_UploadFile, "UploadFile",
                         R"({"local_path":")" + local + R"(/src.bin","remote_path":")" + Root("/up/deep/src.bin") +
                             R"(","overwrite":"false"})");
    EXPECT_EQ(Text(resp),
              "Error executing tool 'FTPTools::UploadFile' (Code: ALREADY_EXISTS): Remote destination "
              "already exists and overwrite=false.");
    W_JSON_FreeHandle(resp);

    r = Ok(FM_FTP_DownloadFile, "DownloadFile",
           R"({"remote_path":")" + Root("/up/deep/src.bin") + R"(","local_path":")" + local + R"(/new/sub/copy.bin"})");
    EXPECT_EQ(Str(r, "operation"), "download");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(scratch + L"\\new\\sub\\copy.bin"), content);

    // a failed download still leaves the created parents, and no target file
    resp = Reply(FM_FTP_DownloadFile, "DownloadFile",
                 R"({"remote_path":")" + Root("/nope.bin") + R"(","local_path":")" + local + R"(/other/dir/x.bin"})");
    EXPECT_EQ(Text(resp).rfind("Error executing tool 'FTPTools::DownloadFile' (Code: DOWNLOAD_FAILED): ", 0), 0u)
        << Text(resp);
    W_JSON_FreeHandle(resp);
    EXPECT_TRUE(INT_FTP_LocalDirExists(local + "/other/dir"));
    EXPECT_EQ(GetFileAttributesW((scratch + L"\\other\\dir\\x.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    testenv::RemoveTree(scratch);
}

// Item 1 is refused (already there), item 2 has no local file; neither stops the batch. Item 3 cannot be written
// (its remote parent is a file), which stops the rest.
TEST_F(FtpSshd, BatchUploadReportsEveryItem) {
    const std::wstring scratch = testenv::MakeScratchDir(L"ftp-batch");
    const std::string local = Slashes(scratch);
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\one.txt", "one"));
    ASSERT_TRUE(testenv::WriteBytes(Local(Peer(), "/exists.txt"), "old"));
    ASSERT_TRUE(testenv::WriteBytes(Local(Peer(), "/blocker"), "a file, not a folder"));
    const std::string item = R"({"local_path":")" + local + R"(/one.txt","remote_path":")";
    const std::string batch = "[" + item + Root("/b/one.txt") + "\"}," + item + Root("/exists.txt") + "\"}," +
                              R"({"local_path":")" + local + R"(/missing.txt","remote_path":")" + Root("/m.txt") +
                              "\"}," + item + Root("/blocker/x.txt") + "\"}," + item + Root("/after.txt") + "\"}]";
    const int32_t r =
        Ok(FM_FTP_UploadFile, "UploadFile", R"({"overwrite":"no","local_path":"ignored","batch":)" + batch + "}");
    ASSERT_NE(r, 0);
    const char* statuses[] = {"uploaded", "failed", "failed", "failed", "not_started"};
    const char* codes[] = {"", "ALREADY_EXISTS", "LOCAL_NOT_FOUND", "MKDIR_FAILED", "BATCH_ABORTED"};
    for (int i = 0; i < 5; ++i) {
        const std::string at = "items[" + std::to_string(i) + "].";
        SCOPED_TRACE(at + Str(r, at + "error_message"));
        EXPECT_EQ(Num(r, at + "index"), i);
        EXPECT_EQ(Str(r, at + "status"), statuses[i]);
        EXPECT_EQ(Str(r, at + "error_code"), codes[i]);
    }
    EXPECT_EQ(Str(r, "status"), "partial");
    EXPECT_EQ(Num(r, "ok"), 0);
    EXPECT_EQ(Str(r, "per_item_status"), "partial");
    EXPECT_EQ(Num(r, "item_count"), 5);
    EXPECT_EQ(Num(r, "uploaded_count"), 1);
    EXPECT_EQ(Num(r, "failed_count"), 3);
    EXPECT_EQ(Num(r, "not_started_count"), 1);
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/b/one.txt")), "one");
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/exists.txt")), "old");
    EXPECT_EQ(GetFileAttributesW(Local(Peer(), "/after.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    testenv::RemoveTree(scratch);
}

TEST_F(FtpSshd, SyncBothWaysAndEdit) {
    const std::wstring scratch = testenv::MakeScratchDir(L"ftp-sync");
    const std::string local = Slashes(scratch);
    CreateDirectoryW((scratch + L"\\up").c_str(), nullptr);
    CreateDirectoryW((scratch + L"\\up\\inner").c_str(), nullptr);
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\up\\a.txt", "alpha\r\nbeta\r\nalpha\r\n"));
    ASSERT_TRUE(testenv::WriteBytes(scratch + L"\\up\\inner\\b.txt", "bee"));
    int32_t r =
        Ok(FM_FTP_Sync, "Sync", R"({"local_path":")" + local + R"(/up","remote_path":")" + Root("/synced") + "\"}");
    ASSERT_NE(r, 0);
    EXPECT_EQ(Str(r, "direction"), "upload");
    EXPECT_EQ(Str(r, "safety_policy"), "non_destructive");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/synced/inner/b.txt")), "bee");

    r = Ok(FM_FTP_EditFile, "EditFile",
           R"({"remote_path":")" + Root("/synced/a.txt") + R"(","find_text":"alpha","replace_text":"gamma"})");
    ASSERT_NE(r, 0);
    EXPECT_EQ(Str(r, "mode"), "find_replace");
    EXPECT_EQ(Num(r, "changed"), 1);
    EXPECT_EQ(Num(r, "replacement_count"), 2);
    EXPECT_EQ(Str(r, "line_ending"), "CRLF");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/synced/a.txt")), "gamma\r\nbeta\r\ngamma\r\n");

    // no replace_text: the matches are removed; a second run finds nothing and changes nothing
    r = Ok(FM_FTP_EditFile, "edit", R"({"remote_path":")" + Root("/synced/a.txt") + R"(","find_text":"gamma\r\n"})");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/synced/a.txt")), "beta\r\n");
    r = Ok(FM_FTP_EditFile, "edit", R"({"remote_path":")" + Root("/synced/a.txt") + R"(","find_text":"gamma"})");
    EXPECT_EQ(Num(r, "changed"), 0);
    EXPECT_EQ(Num(r, "replacement_count"), 0);
    EXPECT_EQ(Str(r, "outcome"), "NO_CHANGE");
    W_JSON_FreeHandle(r);

    r = Ok(FM_FTP_Sync, "Sync",
           R"({"local_path":")" + local + R"(/down/here","remote_path":")" + Root("/synced") +
               R"(","direction":"Download"})");
    W_JSON_FreeHandle(r);
    EXPECT_EQ(testenv::ReadBytes(scratch + L"\\down\\here\\a.txt"), "beta\r\n");
    EXPECT_EQ(testenv::ReadBytes(scratch + L"\\down\\here\\inner\\b.txt"), "bee");
    testenv::RemoveTree(scratch);
}

// An sshd whose sessions run as "nobody", so that file permissions apply to them (the tests run as root), with a
// folder and a file they cannot read, and a file-size limit that makes any write beyond 64 KiB fail part-way.
constexpr char kRestrictedSshd[] =
    "LOGIN_USER = 'nobody'\n"
    "LOCKED_DIRS = ['tree/locked']\n"
    "LOCKED_FILES = ['tree/sub/secret.txt']\n"
    "FILE_SIZE_LIMIT = 65536\n";

class FtpRestrictedSshd : public sshpeers::SshPeerSuite<sshpeers::PeerKind::Sshd, kRestrictedSshd> {
  protected:
    void SetUp() override {
        SshPeerSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        config_ = std::make_unique<ftptest::TestConfig>(R"({"ftp_tools":{"profile1":)" + ProfileJson(Peer()) + "}}");
        scratch_ = testenv::MakeScratchDir(L"ftp-restricted");
    }
    void TearDown() override {
        config_.reset();
        testenv::RemoveTree(scratch_);
    }
    int32_t Reply(int32_t (*handler)(int32_t), const std::string& tool, const std::string& args) {
        return Invoke(handler, Call(tool, args));
    }
    std::string Root(const std::string& relative) const { return Peer().remoteRoot + relative; }
    std::string Scratch(const std::string& relative) const { return Slashes(scratch_) + relative; }
    // Names in the server's work folder that contain `part`.
    int CountRemote(const std::string& part) const {
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW((Peer().localRoot + L"\\*").c_str(), &d);
        int n = 0;
        if (h != INVALID_HANDLE_VALUE) {
            do {
                n += plain::Utf8(d.cFileName).find(part) != std::string::npos ? 1 : 0;
            } while (FindNextFileW(h, &d));
            FindClose(h);
        }
        return n;
    }

    std::unique_ptr<ftptest::TestConfig> config_;
    std::wstring scratch_;
};

// The server refuses the write after 64 KiB. The file being replaced stays whole, and no partial upload is left.
TEST_F(FtpRestrictedSshd, UploadThatFailsPartWayLeavesTheOldFileWhole) {
    ASSERT_TRUE(testenv::WriteBytes(scratch_ + L"\\old.txt", "old content"));
    ASSERT_TRUE(testenv::WriteBytes(scratch_ + L"\\big.bin", std::string(200000, 'n')));
    ASSERT_TRUE(testenv::WriteBytes(scratch_ + L"\\new.txt", "new content"));
    const std::string target = R"(","remote_path":")" + Root("/target.txt") + "\"}";

    int32_t resp = Reply(FM_FTP_UploadFile, "UploadFile", R"({"local_path":")" + Scratch("/old.txt") + target);
    ASSERT_EQ(ftptest::Status(resp), "COMPLETED") << Text(resp);
    W_JSON_FreeHandle(resp);

    resp = Reply(FM_FTP_UploadFile, "UploadFile", R"({"local_path":")" + Scratch("/big.bin") + target);
    EXPECT_EQ(Text(resp).rfind("Error executing tool 'FTPTools::UploadFile' (Code: UPLOAD_FAILED): ", 0), 0u)
        << Text(resp);
    W_JSON_FreeHandle(resp);
    const std::string after = testenv::ReadBytes(Local(Peer(), "/target.txt"));
    EXPECT_EQ(after.substr(0, 32), "old content") << after.size() << " bytes";
    EXPECT_EQ(CountRemote(".sftp-"), 0) << "the partial upload was left behind";

    // a whole upload replaces the file
    resp = Reply(FM_FTP_UploadFile, "UploadFile", R"({"local_path":")" + Scratch("/new.txt") + target);
    EXPECT_EQ(ftptest::Status(resp), "COMPLETED") << Text(resp);
    W_JSON_FreeHandle(resp);
    EXPECT_EQ(testenv::ReadBytes(Local(Peer(), "/target.txt")), "new content");
    EXPECT_EQ(CountRemote(".sftp-"), 0);
}

// tree/a.txt and tree/sub/b.txt can be read; tree/locked cannot be listed and tree/sub/secret.txt cannot be read.
TEST_F(FtpRestrictedSshd, SyncDownloadReportsWhatItCouldNotFetch) {
    CreateDirectoryW(Local(Peer(), "/tree/sub").c_str(), nullptr);
    ASSERT_TRUE(testenv::WriteBytes(Local(Peer(), "/tree/a.txt"), "alpha"));
    ASSERT_TRUE(testenv::WriteBytes(Local(Peer(), "/tree/sub/b.txt"), "bee"));

    int32_t resp = Reply(FM_FTP_Sync, "Sync",
                         R"({"direction":"download","local_path":")" + Scratch("/copy") + R"(","remote_path":")" +
                             Root("/tree") + "\"}");
    const std::string text = Text(resp);
    W_JSON_FreeHandle(resp);
    EXPECT_EQ(text.rfind("Error executing tool 'FTPTools::Sync' (Code: SYNC_FAILED): Download incomplete: 1 of 3 "
                         "file(s) failed and 1 folder(s) could not be listed; first failure: ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    // what could be read arrived
    EXPECT_EQ(testenv::ReadBytes(scratch_ + L"\\copy\\a.txt"), "alpha");
    EXPECT_EQ(testenv::ReadBytes(scratch_ + L"\\copy\\sub\\b.txt"), "bee");

    // a remote folder that does not exist is a failure too, not an empty success
    resp = Reply(FM_FTP_Sync, "Sync",
                 R"({"direction":"download","local_path":")" + Scratch("/none") + R"(","remote_path":")" +
                     Root("/missing") + "\"}");
    EXPECT_EQ(Text(resp).rfind("Error executing tool 'FTPTools::Sync' (Code: SYNC_FAILED): " + Root("/missing"), 0), 0u)
        << Text(resp);
    W_JSON_FreeHandle(resp);
}

// A folder that exists but may not be read is reported as refused, a missing one as missing.
TEST_F(FtpRestrictedSshd, ListingFailuresSayWhy) {
    struct Case {
        const char* path;
        int32_t status;
    };
    const Case cases[] = {{"/tree/locked", kSftpPermissionDenied}, {"/nowhere", kSftpFileNotFound}};
    const int32_t request = Call("List", "{}");
    SftpClient client;
    std::string slot;
    ASSERT_EQ(INT_FTP_ResolveConnection(request, "FTPTools::List", client, slot), 0);
    W_JSON_FreeHandle(request);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<SftpDirEntry> entries;
        EXPECT_EQ(SFTP_ClientListDirectory(client, Root(c.path), entries), -1);
        EXPECT_EQ(client.status, c.status) << client.message;
    }
    INT_FTP_ReleaseConnection(client);
}

// Password logins take the password from the key store entry of the slot; it never appears in a reply.
class FtpPasswordPeer : public sshpeers::PasswordPeerTest {};

TEST_F(FtpPasswordPeer, PasswordFromTheKeyStore) {
    const sshpeers::SshPeerInfo& p = Peer();
    const std::string stored = MCP_KeyStore_PlainToConfigValue("FTPTools_Profile3_Password", p.password);
    ftptest::TestConfig config(R"({"credentials":{"FTPTools_Profile3_Password":")" + stored +
                               R"("},"ftp_tools":{"profile3":)" + ProfileJson(p) + "}}");
    const int32_t resp =
        Invoke(FM_FTP_List, Call("List", R"({"profile":"Profile 3","remote_path":")" + p.remoteRoot + "\"}"));
    EXPECT_EQ(ftptest::Status(resp), "COMPLETED") << Text(resp);
    EXPECT_EQ(Text(resp).find(p.password), std::string::npos);
    W_JSON_FreeHandle(resp);

    // a changed password gives another credential digest: the pooled connection is not reused for it
    MCP_Session_Clear();
    MCP_Session_Add("sess-pw", 0, 1);
    const std::string listArgs = R"({"profile":"3","remote_path":")" + p.remoteRoot + "\"}";
    {
        ftptest::TestConfig first(R"({"ftp_tools":{"profile3":)" +
                                  ProfileJson(p, R"(,"password":")" + p.password + "\"") + "}}");
        W_JSON_FreeHandle(Invoke(FM_FTP_List, Call("List", listArgs, "sess-pw")));
        W_JSON_FreeHandle(Invoke(FM_FTP_List, Call("List", listArgs, "sess-pw")));
        EXPECT_EQ(INT_FTP_PoolValidCount(), 1);
    }
    {
        ftptest::TestConfig changed(R"({"ftp_tools":{"profile3":)" + ProfileJson(p, R"(,"password":"changed")") + "}}");
        const int32_t failed = Invoke(FM_FTP_List, Call("List", listArgs, "sess-pw"));
        EXPECT_EQ(ftptest::Status(failed), "FAILED");  // a new login with the new password, which the server refuses
        W_JSON_FreeHandle(failed);
        EXPECT_EQ(INT_FTP_PoolValidCount(), 1);
    }
    INT_FTP_PoolCloseSession("sess-pw");
    MCP_Session_Clear();

    ftptest::TestConfig wrong(R"({"ftp_tools":{"profile3":)" + ProfileJson(p, R"(,"password":"not-it")") + "}}");
    const int32_t refused = Invoke(FM_FTP_List, Call("List", R"({"profile":"3","remote_path":"/"})"));
    EXPECT_EQ(
        Text(refused).rfind("Error executing tool 'FTPTools::List' (Code: CONNECT_FAILED): Authentication failed", 0),
        0u)
        << Text(refused);
    W_JSON_FreeHandle(refused);
}

}  // namespace
