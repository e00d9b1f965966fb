// Recursive remote work over the one-call layer: directory with parents, tree delete, tree download and upload.
//
// State: one progress record, the cancel flag and the notification setting, shared by all tree transfers (one
// runs at a time, on the calling thread). g_ProgressLock guards the progress record so that another thread may
// copy it while a walk runs; the cancel flag and the setting are atomics. The walks never log.
#include "tools/sftp/sftp_tree.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "tools/sftp/sftp_calls.h"

namespace {

constexpr size_t kMaxCurrentFileChars = 256;
constexpr uint32_t kFileTypeMask = 0xF000;
constexpr uint32_t kFileTypeLink = 0xA000;

SftpTransferProgress g_Progress;
std::mutex g_ProgressLock;  // guards g_Progress
std::atomic<int32_t> g_Cancel{0};
std::atomic<int32_t> g_ProgressNotify{0};

bool INT_IsDotEntry(const std::string& name) {
    return name == "." || name == "..";
}

std::string INT_RemoteChild(const std::string& parent, const std::string& name) {
    return (!parent.empty() && parent.back() == '/') ? parent + name : parent + "/" + name;
}

std::string INT_LocalChild(const std::string& folder, const std::string& name) {
    return (!folder.empty() && folder.back() == '\\') ? folder + name : folder + "\\" + name;
}

void INT_ResetProgress() {
    std::lock_guard<std::mutex> lock(g_ProgressLock);
    g_Progress.totalFiles = 0;
    g_Progress.filesDone = 0;
    g_Progress.filesFailed = 0;
    g_Progress.foldersFailed = 0;
    g_Progress.totalBytes = 0;
    g_Progress.bytesDone = 0;
    g_Progress.state = kSftpProgressRunning;
}

template <typename Change>
void INT_UpdateProgress(Change change) {
    std::lock_guard<std::mutex> lock(g_ProgressLock);
    change(g_Progress);
}

void INT_SetCurrentFile(const std::string& path) {
    INT_UpdateProgress([&](SftpTransferProgress& p) { p.currentFile = path.substr(0, kMaxCurrentFileChars); });
}

// The notification point: reads the setting; no action is attached to it.
void SFTP_NotifyProgress() {
    (void)g_ProgressNotify.load();
}

bool INT_CancelNoticed() {
    if (g_Cancel.load() == 0) {
        return false;
    }
    INT_UpdateProgress([](SftpTransferProgress& p) { p.state = kSftpProgressCancelled; });
    return true;
}

void INT_EnsureLocalFolder(const std::string& folder) {
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        CreateDirectoryA(folder.c_str(), nullptr);
    }
}

struct LocalEntry {
    std::string name;
    bool isFolder = false;
};

// Normal files and sub-folders of a local folder; hidden and system entries are left out.
std::vector<LocalEntry> INT_ListLocal(const std::string& folder) {
    std::vector<LocalEntry> out;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((INT_LocalChild(folder, "*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return out;
    }
    do {
        const std::string name = data.cFileName;
        if (INT_IsDotEntry(name) || (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
            continue;
        }
        out.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return out;
}

// A name the server may send but that must never become a path step: separators and drive colons.
bool INT_IsUnsafeName(const std::string& name) {
    return name.find_first_of("/\\:") != std::string::npos;
}

// True when the remote path is itself a symbolic link (LSTAT does not follow it).
bool INT_IsRemoteLink(SftpClient& client, const std::string& path) {
    SftpAttrs attrs;
    return SFTP_FxpLStat(client.session, path, attrs) == kSftpReqOk && (attrs.flags & kSftpAttrPermissions) != 0 &&
           (attrs.permissions & kFileTypeMask) == kFileTypeLink;
}

int32_t INT_DeleteTree(SftpClient& client, const std::string& dir, int32_t depth);

// One round of a tree delete: deletes the listed children; false when the directory could not be listed.
bool INT_DeleteChildren(SftpClient& client, const std::string& dir, int32_t depth, bool& hadContent) {
    std::vector<SftpDirEntry> entries;
    if (SFTP_ListDirectory(client, dir, entries) < 0) {
        return false;
    }
    for (const SftpDirEntry& e : entries) {
        const std::string& name = e.name;
        if (INT_IsDotEntry(name)) {
            continue;
        }
        hadContent = true;
        if (INT_IsUnsafeName(name)) {
            continue;  // a name with a separator would point outside this directory
        }
        const std::string child = INT_RemoteChild(dir, name);
        // A directory reached through a link is removed as a link, never walked: the walk stays inside the tree.
        if (e.isDirectory && depth < kSftpMaxTreeDepth && !INT_IsRemoteLink(client, child)) {
            INT_DeleteTree(client, child, depth + 1);
        } else {
            SFTP_Delete(client, child);
        }
    }
    return true;
}

int32_t INT_DeleteTree(SftpClient& client, const std::string& dir, int32_t depth) {
    int32_t status = kSftpOk;
    for (int32_t round = 1; round <= kSftpDeleteTreeRounds; ++round) {
        bool hadContent = false;
        if (!INT_DeleteChildren(client, dir, depth, hadContent)) {
            // Gone counts as deleted; a path that still exists but cannot be listed is a failure.
            const int32_t listStatus = client.status;
            SftpAttrs attrs;
            if (SFTP_FxpLStat(client.session, dir, attrs) == kSftpReqNoSuchFile) {
                return kSftpOk;
            }
            client.status = listStatus;
            return listStatus == kSftpOk ? kSftpUnknownError : listStatus;
        }
        status = SFTP_RemoveDirectory(client, dir);
        if (status == kSftpOk || !hadContent) {
            return status;
        }
    }
    return status;
}

void INT_CountRemoteTree(SftpClient& client, const std::string& dir, int32_t depth) {
    std::vector<SftpDirEntry> entries;
    if (SFTP_ListDirectory(client, dir, entries) <= 0) {
        return;
    }
    for (const SftpDirEntry& e : entries) {
        const std::string& name = e.name;
        if (INT_IsDotEntry(name)) {
            continue;
        }
        if (e.isDirectory) {
            if (depth < kSftpMaxTreeDepth && !INT_IsUnsafeName(name)) {
                INT_CountRemoteTree(client, INT_RemoteChild(dir, name), depth + 1);
            }
        } else {
            INT_UpdateProgress([&](SftpTransferProgress& p) {
                p.totalFiles += 1;
                p.totalBytes += e.size;
            });
        }
    }
}

// What a download walk could not fetch, beyond the counters of the progress record: the first failure with
// its path, for the summary the caller reports.
struct DownloadFailures {
    std::string first;
};

void INT_NoteFailure(DownloadFailures& failures, const std::string& path, const SftpClient& client) {
    if (failures.first.empty()) {
        const std::string reason = client.message.empty() ? SFTP_StatusText(client.status) : client.message;
        failures.first = path + ": " + reason;
    }
}

// Lists one remote level into the local folder; every file and sub-folder that fails is counted and the walk goes
// on. 0, 99 when cancelled, or the listing's status when this level itself cannot be listed.
int32_t INT_DownloadTreeLevel(SftpClient& client,
                              const std::string& remoteDir,
                              const std::string& localDir,
                              int32_t depth,
                              DownloadFailures& failures) {
    if (INT_CancelNoticed()) {
        return kSftpTreeCancelled;
    }
    INT_EnsureLocalFolder(localDir);
    std::vector<SftpDirEntry> entries;
    if (SFTP_ListDirectory(client, remoteDir, entries) < 0) {
        return client.status;
    }
    for (const SftpDirEntry& e : entries) {
        const std::string& name = e.name;
        if (INT_IsDotEntry(name) || INT_IsUnsafeName(name)) {
            continue;
        }
        const std::string remoteChild = INT_RemoteChild(remoteDir, name);
        const std::string localChild = INT_LocalChild(localDir, name);
        INT_SetCurrentFile(remoteChild);
        SFTP_NotifyProgress();
        if (e.isDirectory) {
            const int32_t level = depth < kSftpMaxTreeDepth
                                      ? INT_DownloadTreeLevel(client, remoteChild, localChild, depth + 1, failures)
                                      : kSftpOk;
            if (level == kSftpTreeCancelled) {
                return level;
            }
            if (level != kSftpOk) {
                INT_UpdateProgress([](SftpTransferProgress& p) { p.foldersFailed += 1; });
                INT_NoteFailure(failures, remoteChild, client);
            }
        } else if (SFTP_Download(client, remoteChild, localChild) == kSftpOk) {
            INT_UpdateProgress([&](SftpTransferProgress& p) {
                p.filesDone += 1;
                p.bytesDone += e.size;
            });
        } else {
            INT_UpdateProgress([](SftpTransferProgress& p) { p.filesFailed += 1; });
            INT_NoteFailure(failures, remoteChild, client);
        }
        if (INT_CancelNoticed()) {
            return kSftpTreeCancelled;
        }
    }
    return kSftpOk;
}

// After a walk that left files or folders behind: status 8 with the counts and the first failure as the
// client's message.
int32_t INT_ReportIncompleteDownload(SftpClient& client, const DownloadFailures& failures) {
    SftpTransferProgress p;
    SFTP_ClientGetProgress(p);
    if (p.filesFailed == 0 && p.foldersFailed == 0) {
        return kSftpOk;
    }
    const std::string text = "Download incomplete: " + std::to_string(p.filesFailed) + " of " +
                             std::to_string(p.filesDone + p.filesFailed) + " file(s) failed and " +
                             std::to_string(p.foldersFailed) +
                             " folder(s) could not be listed; first failure: " + failures.first;
    client.status = kSftpTransferFailed;
    client.message = text.substr(0, kSftpMaxMessageChars);
    return kSftpTransferFailed;
}

void INT_CountLocalTree(const std::string& folder, int32_t depth) {
    for (const LocalEntry& e : INT_ListLocal(folder)) {
        if (e.isFolder) {
            if (depth < kSftpMaxTreeDepth) {
                INT_CountLocalTree(folder + "\\" + e.name, depth + 1);
            }
        } else {
            INT_UpdateProgress([](SftpTransferProgress& p) { p.totalFiles += 1; });
        }
    }
}

int32_t INT_UploadTreeLevel(SftpClient& client,
                            const std::string& localDir,
                            const std::string& remoteDir,
                            int32_t depth) {
    if (INT_CancelNoticed()) {
        return kSftpTreeCancelled;
    }
    const int32_t made = SFTP_ClientMakeDirectoryPath(client, remoteDir, 0);
    if (made != kSftpOk) {
        return made;
    }
    for (const LocalEntry& e : INT_ListLocal(localDir)) {
        const std::string localChild = localDir + "\\" + e.name;
        INT_SetCurrentFile(localChild);
        SFTP_NotifyProgress();
        if (!e.isFolder) {
            const int32_t status = SFTP_Upload(client, localChild, INT_RemoteChild(remoteDir, e.name));
            if (status != kSftpOk) {
                INT_UpdateProgress([](SftpTransferProgress& p) { p.filesFailed += 1; });
                return status;
            }
            INT_UpdateProgress([](SftpTransferProgress& p) { p.filesDone += 1; });
        }
        if (INT_CancelNoticed()) {
            return kSftpTreeCancelled;
        }
    }
    for (const LocalEntry& e : INT_ListLocal(localDir)) {
        if (!e.isFolder) {
            continue;
        }
        if (depth < kSftpMaxTreeDepth) {
            const int32_t status =
                INT_UploadTreeLevel(client, localDir + "\\" + e.name, INT_RemoteChild(remoteDir, e.name), depth + 1);
            if (status != kSftpOk) {
                return status;
            }
        }
        if (INT_CancelNoticed()) {
            return kSftpTreeCancelled;
        }
    }
    return kSftpOk;
}

void INT_FinishWalk() {
    INT_UpdateProgress([](SftpTransferProgress& p) { p.state = kSftpProgressFinished; });
    SFTP_NotifyProgress();
}

}  // namespace

// 0 when the directory was created or already exists as a listable directory; otherwise the mkdir's status.
// With parents, each missing ancestor is created first (their results are not checked).
int32_t SFTP_ClientMakeDirectoryPath(SftpClient& client, const std::string& remotePath, int32_t withParents) {
    if (withParents != 0) {
        std::string path = remotePath;
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash >= 1) {
            const std::string parent = path.substr(0, slash);
            if (!parent.empty()) {
                SFTP_ClientMakeDirectoryPath(client, parent, 1);
            }
        }
    }
    const int32_t status = SFTP_CreateDirectory(client, remotePath);
    if (status == kSftpOk) {
        return kSftpOk;
    }
    return SFTP_ClientDirectoryExists(client, remotePath) ? kSftpOk : status;
}

// 0 when the directory is gone (also when it never existed); else the final rmdir's status, or the listing's
// status for a path that exists but cannot be listed. Links inside the tree are removed, never followed.
int32_t SFTP_ClientDeleteTree(SftpClient& client, const std::string& remoteDir) {
    return INT_DeleteTree(client, remoteDir, 0);
}

// 0 when every file arrived; 99 when cancelled; the listing's status when the remote folder itself cannot be
// listed (missing, refused); 8 when files failed or sub-folders could not be listed, with the counts and the
// first failure in the client's message (the progress record holds the counts too). The walk fetches what it can.
int32_t SFTP_ClientDownloadTree(SftpClient& client, const std::string& remoteDir, const std::string& localDir) {
    INT_ResetProgress();
    INT_EnsureLocalFolder(localDir);
    INT_CountRemoteTree(client, remoteDir, 0);
    DownloadFailures failures;
    int32_t result = INT_DownloadTreeLevel(client, remoteDir, localDir, 0, failures);
    if (result == kSftpOk) {
        result = INT_ReportIncompleteDownload(client, failures);
    } else if (result != kSftpTreeCancelled) {
        INT_NoteFailure(failures, remoteDir, client);
        client.message = failures.first.substr(0, kSftpMaxMessageChars);
    }
    INT_FinishWalk();
    return result;
}

// 0, 99 when cancelled, or the status of the first file or directory that failed (the walk stops there).
int32_t SFTP_ClientUploadTree(SftpClient& client, const std::string& localDir, const std::string& remoteDir) {
    INT_ResetProgress();
    INT_CountLocalTree(localDir, 0);
    const int32_t made = SFTP_ClientMakeDirectoryPath(client, remoteDir, 0);
    if (made != kSftpOk) {
        return made;
    }
    const int32_t result = INT_UploadTreeLevel(client, localDir, remoteDir, 0);
    INT_FinishWalk();
    return result;
}

int32_t SFTP_ClientSyncTree(SftpClient& client,
                            const std::string& localDir,
                            const std::string& remoteDir,
                            int32_t download) {
    return download != 0 ? SFTP_ClientDownloadTree(client, remoteDir, localDir)
                         : SFTP_ClientUploadTree(client, localDir, remoteDir);
}

int32_t SFTP_ClientGetProgress(SftpTransferProgress& progress) {
    std::lock_guard<std::mutex> lock(g_ProgressLock);
    progress = g_Progress;
    return 0;
}

void SFTP_ClientCancelTransfer() {
    g_Cancel.store(1);
}

void SFTP_ClientResetCancel() {
    g_Cancel.store(0);
}

void SFTP_ClientSetProgressNotify(int32_t value) {
    g_ProgressNotify.store(value);
}
