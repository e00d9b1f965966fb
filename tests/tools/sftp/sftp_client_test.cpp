// The SFTP client end to end against OpenSSH's sshd (public-key login) and the asyncssh peer (password login):
// connect and its refusals, transfers of awkward sizes compared byte for byte, remote path operations, tree walks
// and the remote text edit. The peer's working folder is also visible to this program, so the tests check and
// change remote files directly.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/tools/sftp/ssh_peers.h"
#include "tools/sftp/sftp_calls.h"
#include "tools/sftp/ssh_transport.h"

namespace {

using sshpeers::PasswordPeerTest;
using sshpeers::SshdTest;

// Keeps the low byte of each wide character, which is exact only for ASCII. Any other character
// would silently become a different path.
std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) {
        out.push_back(static_cast<char>(c));  // test paths are ASCII
    }
    return out;
}

// Fills n bytes from a xorshift generator with a fixed seed, so the same length gives the same
// bytes on every call, and a shorter pattern is a prefix of a longer one. Tests can therefore call
// it again for the expected content instead of keeping the buffer. The seed must not be zero,
// because xorshift would then produce only zeros.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

// Gives each test a client that is already logged in with the peer's key, plus a local scratch
// folder. The same server folder is reachable in two ways: through SFTP under remote_ and through
// the Windows file system under local_. A test can thus check what the client did without relying
// on the client.
class SftpSshdTest : public SshdTest {
  protected:
    void SetUp() override {
        SshdTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would run with no usable peer.
        if (HasFatalFailure()) {
            return;
        }
        SftpAuth auth;
        auth.mode = 2;
        auth.privateKeyPath = Narrow(Peer().keyFile);
        auth.expectedHostFingerprint = Peer().fingerprint;
        ASSERT_EQ(SFTP_ClientConnect(Peer().host, Peer().port, Peer().user, auth, client_), 0) << client_.message;
        remote_ = Peer().remoteRoot;
        local_ = Narrow(Peer().localRoot);
        // Created only after the connect succeeded; a failed assertion above leaves scratch_
        // empty, which TearDown has to allow for.
        scratch_ = testenv::MakeScratchDir(L"sftp_client");
        scratchA_ = Narrow(scratch_);
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so the scratch folder may not
    // exist yet and is removed only when its path was set.
    void TearDown() override {
        SFTP_ClientDisconnect(client_);
        if (!scratch_.empty()) {
            testenv::RemoveTree(scratch_);
        }
    }
    // The remote file's bytes as the server's folder holds them.
    std::string RemoteBytes(const std::string& name) { return SFTP_ReadLocalFileText(local_ + "\\" + name); }
    // Writes straight into the server's folder without going through the client. The name is
    // joined to a Windows path, so sub-folders need backslashes, as in "dir\\a.txt". A failed
    // write ends only this helper with a fatal failure; the calling test continues.
    void PutRemote(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(SFTP_WriteLocalFile(local_ + "\\" + name, bytes));
    }

    // The session shared by all steps of a test; its message and status keep the result of earlier
    // calls, so check them right after the call concerned.
    SftpClient client_;
    // Remote paths are built from this with forward slashes, local_ paths with backslashes.
    std::string remote_;
    std::string local_;
    // The wide form is kept for RemoveTree; scratchA_ is the same path for the narrow string
    // calls.
    std::wstring scratch_;
    std::string scratchA_;
};

TEST_F(SftpSshdTest, ConnectFillsTheDiagnostics) {
    EXPECT_EQ(client_.connected, 1);
    EXPECT_NE(client_.session, 0u);
    // After a successful connect the message still holds this progress text, so a message that is
    // not empty does not mean failure; the return value decides.
    EXPECT_EQ(client_.message, "Session created, calling SSH_Connect...");
    EXPECT_EQ(client_.serverHostFingerprint, Peer().fingerprint);
    EXPECT_EQ(client_.kexAlgorithm, "ecdh-sha2-nistp256");
    EXPECT_EQ(client_.cipherClientToServer, "aes128-ctr");
    EXPECT_EQ(client_.authMode, 2);
}

// Each case changes one thing from a login that would work, so the status can be tied to it.
// Status 1 covers failures up to the key exchange and 2 covers authentication, including a mode
// the client does not know.
TEST_F(SftpSshdTest, ConnectRefusals) {
    struct Case {
        const char* label;
        std::string fingerprint;
        std::wstring key;
        int32_t mode;
        int32_t port;
        int32_t status;
        std::string messageStart;
    };
    std::string otherPrint = Peer().fingerprint;
    // Swaps one character for a different one whatever it was: 'A' becomes 'B', anything else
    // becomes 'A'. The length stays the same, so only the value is wrong.
    otherPrint[10] = otherPrint[10] == 'A' ? 'B' : 'A';
    const Case cases[] = {
        {"other host key", otherPrint, Peer().keyFile, 2, Peer().port, 1, "ECDH key exchange failed: "},
        {"key not authorised", Peer().fingerprint, Peer().otherKeyFile, 2, Peer().port, 2, "Authentication failed: "},
        {"unknown mode", Peer().fingerprint, Peer().keyFile, 3, Peer().port, 2, "Unsupported authentication mode"},
        {"nothing listening", Peer().fingerprint, Peer().keyFile, 2, 1, 1, "Connection failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SftpAuth auth;
        auth.mode = c.mode;
        auth.privateKeyPath = Narrow(c.key);
        auth.expectedHostFingerprint = c.fingerprint;
        // A fresh client for each case, so that the zero checks below cannot be upset by an
        // earlier attempt or by the fixture's live session.
        SftpClient other;
        EXPECT_EQ(SFTP_ClientConnect(Peer().host, c.port, Peer().user, auth, other), c.status);
        // rfind with position 0 tests for a prefix only; the rest of the message may vary with the
        // cause.
        EXPECT_EQ(other.message.rfind(c.messageStart, 0), 0u) << other.message;
        EXPECT_EQ(other.connected, 0);
        EXPECT_EQ(other.session, 0u);
    }
    // A failed connect never keeps an SSH session slot.
    EXPECT_EQ(SSH_SessionsInUse(), 1);
}

TEST_F(SftpSshdTest, InitialRemoteDirectoryIsCanonicalOrKeptAsGiven) {
    // Each pair holds the requested directory and the one expected in remoteDirectory. The server
    // resolves "/./" away, while a directory that does not exist is kept as typed and does not
    // make the connect fail.
    const std::string cases[][2] = {
        {remote_ + "/./", remote_},
        {"/no/such/dir", "/no/such/dir"},
    };
    for (const auto& c : cases) {
        SftpAuth auth;
        auth.mode = 2;
        auth.privateKeyPath = Narrow(Peer().keyFile);
        // The added blanks show that the expected fingerprint is trimmed before it is compared;
        // otherwise this connect would be refused as a wrong host key.
        auth.expectedHostFingerprint = "  " + Peer().fingerprint + " ";
        auth.initialRemoteDirectory = c[0];
        SftpClient other;
        ASSERT_EQ(SFTP_ClientConnectEx(Peer().host, Peer().port, Peer().user, auth, 5000, other), 0);
        EXPECT_EQ(other.remoteDirectory, c[1]);
        // Every pass opens a second session beside client_, so it has to be closed before the next
        // one starts.
        SFTP_ClientDisconnect(other);
    }
}

// Upload, remote bytes, size query and download for sizes around the 32 KiB chunk and a few MB.
TEST_F(SftpSshdTest, TransfersKeepEveryByte) {
    // The sizes cover an empty file, one byte, and one byte below, at and above a full chunk. The
    // last is 3145735 bytes, which is 96 full chunks of 32768 plus 7, so it ends in a short chunk.
    const size_t sizes[] = {0, 1, 32767, 32768, 32769, 3 * 1024 * 1024 + 7};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        const std::string name = "f" + std::to_string(size) + ".bin";
        const std::string localIn = scratchA_ + "\\in_" + name;
        const std::string localOut = scratchA_ + "\\out_" + name;
        ASSERT_TRUE(SFTP_WriteLocalFile(localIn, bytes));
        ASSERT_EQ(SFTP_ClientUpload(client_, localIn, remote_ + "/" + name), 0) << client_.message;
        // Compared as a bool on purpose: EXPECT_EQ would print megabytes of binary data on a
        // mismatch.
        EXPECT_TRUE(RemoteBytes(name) == bytes);
        EXPECT_EQ(SFTP_ClientGetFileSize(client_, remote_ + "/" + name), static_cast<int64_t>(size));
        ASSERT_EQ(SFTP_ClientDownload(client_, remote_ + "/" + name, localOut), 0) << client_.message;
        EXPECT_TRUE(SFTP_ReadLocalFileText(localOut) == bytes);
    }
    // Downloading over an existing file replaces it.
    const std::string target = scratchA_ + "\\out_f1.bin";
    // The old content has 23 bytes and the remote file only one, so a download that overwrote
    // without truncating would leave a visible tail.
    ASSERT_TRUE(SFTP_WriteLocalFile(target, "much longer old content"));
    ASSERT_EQ(SFTP_ClientDownload(client_, remote_ + "/f1.bin", target), 0);
    EXPECT_EQ(SFTP_ReadLocalFileText(target), Pattern(1));
}

TEST_F(SftpSshdTest, FailedDownloadsReportAndLeaveNothingBehind) {
    PutRemote("src.txt", "payload");
    struct Case {
        const char* label;
        std::string remote;
        std::string local;
        int32_t status;
    };
    const Case cases[] = {
        {"missing remote", remote_ + "/none.txt", scratchA_ + "\\a.txt", kSftpFileNotFound},
        {"local folder missing", remote_ + "/src.txt", scratchA_ + "\\no\\such\\a.txt", kSftpPermissionDenied},
        {"target is a folder", remote_ + "/src.txt", scratchA_, kSftpPermissionDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The status tells a missing remote file from a local target that cannot be written; both
        // local cases use a remote file that does exist.
        EXPECT_EQ(SFTP_ClientDownload(client_, c.remote, c.local), c.status);
        EXPECT_FALSE(client_.message.empty());
        WIN32_FIND_DATAA d;
        // Looks for temporary files in the top level of the scratch folder. FindFirstFileA returns
        // INVALID_HANDLE_VALUE when nothing matches, which is the wanted result here; the handle
        // is closed only if something was found.
        HANDLE h = FindFirstFileA((scratchA_ + "\\*.sftp-part-*").c_str(), &d);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "temporary file left: " << d.cFileName;
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
        }
    }
    // a.txt was the target of the missing remote case, so the failed download must not have
    // created even an empty file.
    EXPECT_EQ(GetFileAttributesA((scratchA_ + "\\a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // An upload of a missing local file.
    EXPECT_EQ(SFTP_ClientUpload(client_, scratchA_ + "\\none.bin", remote_ + "/x.bin"), kSftpFileNotFound);
}

TEST_F(SftpSshdTest, PathOperationsAndTheirErrors) {
    const std::string d = remote_ + "/dir";
    // The last argument is 0, so no parents are created; remote_ itself already exists.
    ASSERT_EQ(SFTP_ClientMakeDirectoryPath(client_, d, 0), 0);
    EXPECT_EQ(SFTP_ClientMakeDirectoryPath(client_, d, 0), 0) << "an existing directory is fine";
    PutRemote("dir\\a.txt", "abc");
    std::vector<SftpDirEntry> entries;
    // The return value is the entry count, and it includes the two dot entries. The loop below
    // searches by name because the order of a listing is not fixed.
    ASSERT_EQ(SFTP_ClientListDirectory(client_, d, entries), 3);  // ".", "..", "a.txt"
    bool found = false;
    for (const SftpDirEntry& e : entries) {
        if (e.name == "a.txt") {
            found = true;
            EXPECT_EQ(e.size, 3);
            EXPECT_EQ(e.isDirectory, 0);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(SFTP_ClientDirectoryExists(client_, d), 1);
    // The file test answers 0 for a folder that exists, and the size query answers -1, so neither
    // can be used to ask whether a path is free.
    EXPECT_EQ(SFTP_ClientFileExists(client_, d), 0);
    EXPECT_EQ(SFTP_ClientGetFileSize(client_, d), -1);
    EXPECT_EQ(SFTP_ClientFileExists(client_, d + "/a.txt"), 1);

    EXPECT_EQ(SFTP_ClientRename(client_, d + "/a.txt", d + "/b.txt"), 0);
    SftpAttrs attrs;
    EXPECT_EQ(SFTP_ClientStat(client_, d + "/b.txt", attrs), 0);
    EXPECT_EQ(attrs.size, 3);
    EXPECT_EQ(SFTP_ClientStat(client_, d + "/a.txt", attrs), kSftpFileNotFound);
    // The folder still holds b.txt, so the removal is refused with the general error code. The
    // same call succeeds below once the file is deleted.
    EXPECT_EQ(SFTP_ClientRemoveDirectory(client_, d), kSftpUnknownError) << "not empty";
    EXPECT_FALSE(client_.message.empty());
    EXPECT_EQ(SFTP_ClientDeleteFile(client_, d + "/b.txt"), 0);
    EXPECT_EQ(SFTP_ClientDeleteFile(client_, d + "/b.txt"), kSftpFileNotFound);
    EXPECT_EQ(SFTP_ClientRemoveDirectory(client_, d), 0);
    EXPECT_EQ(SFTP_ClientDirectoryExists(client_, d), 0);
    // The folder test answers a plain 0 for the missing path, and the status in the context gives
    // the reason.
    EXPECT_EQ(client_.status, kSftpFileNotFound);

    // The file test and size query never touch the context's status.
    client_.status = 42;
    EXPECT_EQ(SFTP_ClientFileExists(client_, d + "/none"), 0);
    EXPECT_EQ(client_.status, 42);
}

TEST_F(SftpSshdTest, TreesUploadDownloadAndDelete) {
    // Local tree: two files at the top, three sub-folders (one nested), and a hidden file that stays behind.
    const std::string src = scratchA_ + "\\src";
    // Parents come before children, since CreateDirectoryA makes only one level. The empty entry
    // creates src itself.
    for (const char* dir : {"", "\\s1", "\\s2", "\\s2\\deep", "\\s3"}) {
        CreateDirectoryA((src + dir).c_str(), nullptr);
    }
    const std::pair<const char*, size_t> files[] = {{"\\top1.txt", 10},
                                                    {"\\top2.bin", 40000},
                                                    {"\\s1\\one.txt", 1},
                                                    {"\\s2\\deep\\d.bin", 70000},
                                                    {"\\s3\\three.txt", 0}};
    for (const auto& f : files) {
        ASSERT_TRUE(SFTP_WriteLocalFile(src + f.first, Pattern(f.second)));
    }
    ASSERT_TRUE(SFTP_WriteLocalFile(src + "\\hidden.txt", "h"));
    SetFileAttributesA((src + "\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);

    const std::string tree = remote_ + "/up/tree";
    // Only "up" is made here; the upload has to create "tree" and its sub-folders itself.
    ASSERT_EQ(SFTP_ClientMakeDirectoryPath(client_, remote_ + "/up", 0), 0);
    ASSERT_EQ(SFTP_ClientUploadTree(client_, src, tree), 0) << client_.message;
    SftpTransferProgress p;
    // Progress is read without naming a client, so it is shared state describing the latest walk
    // and must be read before another one starts. Five of the six local files are counted; the
    // hidden one is neither counted nor sent.
    SFTP_ClientGetProgress(p);
    EXPECT_EQ(p.totalFiles, 5);
    EXPECT_EQ(p.filesDone, 5);
    EXPECT_EQ(p.state, kSftpProgressFinished);
    EXPECT_EQ(SFTP_ClientFileExists(client_, tree + "/hidden.txt"), 0);

    const std::string back = scratchA_ + "\\back";
    ASSERT_EQ(SFTP_ClientDownloadTree(client_, tree, back), 0);
    SFTP_ClientGetProgress(p);
    EXPECT_EQ(p.totalFiles, 5);
    EXPECT_EQ(p.filesDone, 5);
    EXPECT_EQ(p.filesFailed, 0);
    // The sum is 110011 bytes; the fifth file is empty and adds to the file count only.
    EXPECT_EQ(p.totalBytes, 10 + 40000 + 1 + 70000);
    EXPECT_EQ(p.bytesDone, p.totalBytes);
    for (const auto& f : files) {
        EXPECT_TRUE(SFTP_ReadLocalFileText(back + f.first) == Pattern(f.second)) << f.first;
    }

    // Cancelled walks reset and count, transfer nothing, and end with state 1.
    SFTP_ClientCancelTransfer();
    EXPECT_EQ(SFTP_ClientSyncTree(client_, scratchA_ + "\\never", tree, 1), kSftpTreeCancelled);
    SFTP_ClientGetProgress(p);
    EXPECT_EQ(p.state, kSftpProgressFinished);
    // The download above left this at 5, so 0 shows that the cancelled walk reset the counters.
    EXPECT_EQ(p.filesDone, 0);
    EXPECT_EQ(SFTP_ClientSyncTree(client_, src, remote_ + "/up/other", 0), kSftpTreeCancelled);
    SFTP_ClientResetCancel();

    // A link inside the tree that points at a folder outside it: the delete removes the link, not its target.
    PutRemote("keep.txt", "outside");
    CreateDirectoryA((local_ + "\\outside").c_str(), nullptr);
    PutRemote("outside\\inner.txt", "keep me");
    // The server takes the link path first and the target second.
    ASSERT_EQ(SFTP_ClientSymLink(client_, tree + "/s1/link", remote_ + "/outside"), 0) << client_.message;
    EXPECT_EQ(SFTP_ClientReadLink(client_, tree + "/s1/link"), remote_ + "/outside");
    EXPECT_EQ(SFTP_ClientDeleteTree(client_, remote_ + "/up"), 0) << client_.message;
    EXPECT_EQ(SFTP_ClientDirectoryExists(client_, remote_ + "/up"), 0);
    EXPECT_EQ(RemoteBytes("outside\\inner.txt"), "keep me");
    EXPECT_EQ(RemoteBytes("keep.txt"), "outside");
    // Deleting a tree that does not exist counts as success, so a repeated delete is harmless.
    EXPECT_EQ(SFTP_ClientDeleteTree(client_, remote_ + "/never-was"), 0);
    // A path that exists but is no directory is not reported as deleted.
    EXPECT_NE(SFTP_ClientDeleteTree(client_, remote_ + "/keep.txt"), 0);
    EXPECT_EQ(RemoteBytes("keep.txt"), "outside");
}

TEST_F(SftpSshdTest, MakeDirectoryPathCreatesParents) {
    // A trailing slash is accepted, and the flag 1 creates the missing "a" and "a/b" on the way to
    // "c".
    ASSERT_EQ(SFTP_ClientMakeDirectoryPath(client_, remote_ + "/a/b/c/", 1), 0);
    EXPECT_EQ(SFTP_ClientDirectoryExists(client_, remote_ + "/a/b/c"), 1);
    EXPECT_EQ(SFTP_ClientMakeDirectoryPath(client_, remote_ + "/x/y", 0), kSftpUnknownError) << "no parent, no flag";
}

// The edit end to end in the file's own encoding, BOM and line breaks.
TEST_F(SftpSshdTest, EditKeepsEncodingBomAndLineBreaks) {
    // UTF-16LE with a BOM and CRLF; the replacement text uses LF.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("a\0\r\0\n\0b\0", 8);
    PutRemote("u16.txt", utf16);
    SftpEditResult r;
    // Mode 1 replaces the whole text. Both LF breaks become CRLF as in the old file, giving six
    // UTF-16 units, or 12 bytes, after the BOM.
    ASSERT_EQ(SFTP_EditRemoteText(client_, remote_ + "/u16.txt", 1, "x\ny\n", "", 1, "auto", r), 0) << client_.message;
    EXPECT_EQ(r.outcome, "EDITED");
    EXPECT_EQ(r.encoding, "utf16le");
    EXPECT_EQ(r.lineEnding, "CRLF");
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(RemoteBytes("u16.txt"), std::string("\xFF\xFE", 2) + std::string("x\0\r\0\n\0y\0\r\0\n\0", 12));
    EXPECT_EQ(r.cleanupWarning, "");

    // UTF-8 with a BOM asked for as "utf8bom"; find/replace over CRLF with an LF find text.
    PutRemote("bom.txt", "\xEF\xBB\xBFone\r\ntwo\r\none\r\n");
    // Mode 2 is find and replace. The LF in both texts is turned into the file's CRLF first, so
    // "one\n" matches lines one and three.
    ASSERT_EQ(SFTP_EditRemoteText(client_, remote_ + "/bom.txt", 2, "one\n", "1\n", 1, "utf8bom", r), 0);
    EXPECT_EQ(r.outcome, "EDITED");
    EXPECT_EQ(r.encoding, "utf8");
    EXPECT_EQ(r.replacements, 2);
    // The expected literal is split after the BOM because "\xBF1" would be read as one hex escape.
    EXPECT_EQ(RemoteBytes("bom.txt"),
              "\xEF\xBB\xBF"
              "1\r\ntwo\r\n1\r\n");

    // No match, and a full replacement with the same text: nothing uploaded.
    const std::string before = RemoteBytes("bom.txt");
    ASSERT_EQ(SFTP_ClientFindReplaceText(client_, remote_ + "/bom.txt", "zzz", "y", 1), 0);
    // The LF text equals the file once its breaks become CRLF, and the BOM is not part of the
    // compared text, so this counts as no change.
    ASSERT_EQ(SFTP_EditRemoteText(client_, remote_ + "/bom.txt", 1, "1\ntwo\n1\n", "", 1, "", r), 0);
    EXPECT_EQ(r.outcome, "NO_CHANGE");
    EXPECT_EQ(r.replacements, 0);
    EXPECT_EQ(RemoteBytes("bom.txt"), before);

    // Refusals before anything is written.
    EXPECT_EQ(SFTP_EditRemoteText(client_, "", 1, "x", "", 1, "auto", r), 7);
    EXPECT_EQ(r.outcome, "MISSING_REMOTE_PATH");
    EXPECT_EQ(SFTP_EditRemoteText(client_, remote_ + "/bom.txt", 1, "x", "", 1, "latin9", r), 8);
    EXPECT_EQ(r.outcome, "UNSUPPORTED_ENCODING");
    EXPECT_EQ(SFTP_EditRemoteText(client_, remote_ + "/none.txt", 1, "x", "", 1, "auto", r), kSftpFileNotFound);
    EXPECT_EQ(r.outcome, "EDIT_DOWNLOAD_FAILED");
    EXPECT_EQ(SFTP_EditRemoteText(client_, remote_ + "/bom.txt", 1, std::string("a\0b", 3), "", 1, "auto", r), 8);
    EXPECT_EQ(r.outcome, "INVALID_REPLACEMENT_TEXT");
    EXPECT_EQ(client_.message, "NUL bytes are not accepted as UTF-8 text.");
    EXPECT_EQ(RemoteBytes("bom.txt"), before);
}

// The same client over a password login to the asyncssh peer.
TEST_F(PasswordPeerTest, PasswordLoginListsAndTransfers) {
    SftpAuth auth;
    auth.mode = 0;  // counts as password
    auth.password = Peer().password;
    auth.expectedHostFingerprint = Peer().fingerprint;
    SftpClient client;
    ASSERT_EQ(SFTP_ClientConnect(Peer().host, Peer().port, Peer().user, auth, client), 0) << client.message;
    // The mode actually used is reported, so a request with 0 comes back as 1.
    EXPECT_EQ(client.authMode, 1);
    const std::wstring scratch = testenv::MakeScratchDir(L"sftp_password");
    const std::string local = Narrow(scratch) + "\\p.bin";
    // 70000 bytes is two full 32 KiB chunks and a remainder of 4464.
    ASSERT_TRUE(SFTP_WriteLocalFile(local, Pattern(70000)));
    const std::string remote = Peer().remoteRoot + "/p.bin";
    EXPECT_EQ(SFTP_ClientUpload(client, local, remote), 0) << client.message;
    EXPECT_EQ(SFTP_ClientDownload(client, remote, local + ".back"), 0) << client.message;
    EXPECT_TRUE(SFTP_ReadLocalFileText(local + ".back") == Pattern(70000));
    std::vector<SftpDirEntry> entries;
    EXPECT_GE(SFTP_ClientListDirectory(client, Peer().remoteRoot, entries), 1);
    // Closed before the same client object is used for the next connect.
    SFTP_ClientDisconnect(client);

    // The fingerprint stays correct, so the host key check passes and the refusal comes from the
    // password alone.
    auth.password = "wrong";
    EXPECT_EQ(SFTP_ClientConnect(Peer().host, Peer().port, Peer().user, auth, client), kSftpAuthFailed);
    EXPECT_EQ(client.message.rfind("Authentication failed: ", 0), 0u) << client.message;
    testenv::RemoveTree(scratch);
}

}  // namespace
