// The transfer tools of FTPTools: List, UploadFile (one file or a batch of up to 100, optionally verified by
// reading the upload back and comparing SHA-256 hashes) and DownloadFile. Local paths are resolved as the file
// tools resolve theirs and handed to the SFTP layer in the ANSI code page. No state of their own.
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tools_list.h"
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_pool.h"
#include "tools/sftp/ftp_profiles.h"
#include "tools/sftp/ftp_tools.h"
#include "tools/sftp/sftp_calls.h"

using plain::Trim;
using plain::Wide;

namespace {

constexpr int32_t kMaxBatchItems = 100;
constexpr const char* kDocFailed = "Could not create response document.";
const std::string kListPathArg =
    INT_FTP_ArgPaths({"remote_path", "path"},
                     "arguments.remote_path|arguments.path|params.remote_path|remote_path|path");
const std::string kIncludeFilesArg = INT_FTP_ArgPaths({"include_files"}, "arguments.include_files|include_files");
const std::string kIncludeDirsArg = INT_FTP_ArgPaths({"include_dirs"}, "arguments.include_dirs|include_dirs");
const std::string kIncludeHiddenArg = INT_FTP_ArgPaths({"include_hidden"}, "arguments.include_hidden|include_hidden");
const std::string kLocalPathArg = INT_FTP_ArgPaths({"local_path"}, "arguments.local_path|params.local_path|local_path");
const std::string kRemotePathArg =
    INT_FTP_ArgPaths({"remote_path", "path"}, "arguments.remote_path|params.remote_path|remote_path|path");
const std::string kCreateDirsArg = INT_FTP_ArgPaths({"create_dirs"}, "arguments.create_dirs|create_dirs");
const std::string kOverwriteArg = INT_FTP_ArgPaths({"overwrite"}, "arguments.overwrite|overwrite");
const std::string kVerifyArg = INT_FTP_ArgPaths({"verify_hash"}, "arguments.verify_hash|verify_hash");
const std::string kBatchPaths[] = {ToolArgs::Path("batch"), "arguments.batch", "params.batch", "batch"};

std::string Hex(uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// The client-supplied local path resolved, in UTF-8 and in ANSI; false when it cannot name a local file.
bool LocalPaths(const std::string& given, std::string& abs, std::string& ansi) {
    return !given.empty() && INT_FTP_ResolveLocalPath(given, abs) && INT_FTP_ToAnsiPath(abs, ansi);
}

struct UploadOutcome {
    std::string code, message, localHash;
    int32_t verified = 0;
};

// True when a read-back copy of the upload has the local file's SHA-256. The private copy is always removed.
bool INT_FTP_VerifyUploadHash(SftpClient& client,
                              const std::string& localPath,
                              const std::string& remotePath,
                              std::string& localHash,
                              std::string& message) {
    localHash = INT_FTP_Sha256HexOfFile(localPath);
    if (localHash.size() != 64) {
        message = "Could not calculate local SHA-256.";
        return false;
    }
    const std::string temp = SFTP_NewLocalTempPath("upload-verify");
    if (temp.empty()) {
        message = "Could not allocate a local verification path.";
        return false;
    }
    const std::string tempUtf8 = HTP_AnsiToUtf8(temp);
    bool same = false;
    if (SFTP_ClientDownload(client, remotePath, temp) != 0) {
        message = INT_FTP_ClientErrorText(client, "Uploaded file could not be read back for hash verification.");
    } else {
        const std::string copyHash = INT_FTP_Sha256HexOfFile(tempUtf8);
        if (copyHash.size() != 64) {
            message = "Could not calculate SHA-256 for the downloaded verification copy.";
        } else if (copyHash != localHash) {
            message = "SHA-256 mismatch between the local file and the remote read-back copy.";
        } else {
            same = true;
        }
    }
    if (INT_FTP_LocalFileExists(tempUtf8)) {
        SFTP_DeleteLocalFile(temp);
    }
    return same;
}

// 1 on success; else 0 with the outcome's code and message. `localPath` is already resolved (UTF-8).
int32_t INT_FTP_UploadOne(SftpClient& client,
                          const std::string& localPath,
                          const std::string& remotePath,
                          int32_t createDirs,
                          int32_t overwrite,
                          int32_t verify,
                          std::string& code,
                          std::string& message,
                          std::string& localHash,
                          int32_t& verified) {
    code.clear();
    message.clear();
    localHash.clear();
    verified = 0;
    std::string ansi;
    if (localPath.empty() || !INT_FTP_LocalFileExists(localPath) || !INT_FTP_ToAnsiPath(localPath, ansi)) {
        code = "LOCAL_NOT_FOUND";
        message = "Local file is missing or not found.";
        return 0;
    }
    if (remotePath.empty()) {
        code = "REMOTE_PATH_REQUIRED";
        message = "Remote destination path is required.";
        return 0;
    }
    const std::string parent = INT_FTP_RemoteParentDir(remotePath);
    if (createDirs != 0 && !parent.empty() && SFTP_ClientMakeDirectoryPath(client, parent, 1) != 0) {
        code = "MKDIR_FAILED";
        message = INT_FTP_ClientErrorText(client, "Could not create the remote parent directory.");
        return 0;
    }
    if (overwrite == 0 && SFTP_ClientFileExists(client, remotePath) != 0) {
        code = "ALREADY_EXISTS";
        message = "Remote destination already exists and overwrite=false.";
        return 0;
    }
    if (SFTP_ClientUpload(client, ansi, remotePath) != 0) {
        code = "UPLOAD_FAILED";
        message = INT_FTP_ClientErrorText(client, "Remote upload failed.");
        return 0;
    }
    if (verify != 0) {
        if (!INT_FTP_VerifyUploadHash(client, localPath, remotePath, localHash, message)) {
            code = "HASH_VERIFY_FAILED";
            return 0;
        }
        verified = 1;
    }
    return 1;
}

void INT_FTP_AppendBatchItem(int32_t out,
                             int32_t index,
                             const std::string& localPath,
                             const std::string& remotePath,
                             const std::string& status,
                             const std::string& code,
                             const std::string& message,
                             const std::string& localHash,
                             int32_t verified) {
    const std::string at = "items[" + std::to_string(index) + "].";
    INT_FTP_SetNumber(out, at + "index", index);
    INT_FTP_SetText(out, at + "local_path", localPath);
    INT_FTP_SetText(out, at + "remote_path", remotePath);
    INT_FTP_SetText(out, at + "status", status);
    INT_FTP_SetText(out, at + "error_code", code);
    INT_FTP_SetText(out, at + "error_message", message);
    INT_FTP_SetText(out, at + "local_sha256", localHash);
    INT_FTP_SetNumber(out, at + "hash_verified", verified);
}

}  // namespace

int32_t FM_FTP_List(int32_t doc) {
    const std::string tool = "FTPTools::List";
    SftpClient client;
    std::string profile;
    const int32_t refused = INT_FTP_ResolveConnection(doc, tool, client, profile);
    if (refused != 0) {
        return refused;
    }
    const std::string path = INT_FTP_ArgText(doc, kListPathArg, ".");
    const int32_t files = INT_FTP_ArgBool(doc, kIncludeFilesArg, 1);
    const int32_t dirs = INT_FTP_ArgBool(doc, kIncludeDirsArg, 1);
    const int32_t hidden = INT_FTP_ArgBool(doc, kIncludeHiddenArg, 0);
    std::vector<SftpDirEntry> entries;
    if (SFTP_ClientListDirectory(client, path, entries) < 0) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "LIST_FAILED", INT_FTP_ClientErrorText(client, "Remote directory listing failed."));
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", profile);
    INT_FTP_SetText(out.get(), "remote_path", path);
    int32_t count = 0;
    for (const SftpDirEntry& e : entries) {
        if (e.name.empty() || e.name == "." || e.name == ".." || (hidden == 0 && e.name[0] == '.')) {
            continue;
        }
        if (e.isDirectory != 0 ? dirs == 0 : files == 0) {
            continue;
        }
        const std::string at = "entries[" + std::to_string(count) + "].";
        INT_FTP_SetText(out.get(), at + "name", e.name);
        INT_FTP_SetNumber(out.get(), at + "is_directory", e.isDirectory != 0 ? 1 : 0);
        INT_FTP_SetText(out.get(), at + "size", std::to_string(e.size));
        INT_FTP_SetText(out.get(), at + "permissions", Hex(e.permissions));
        INT_FTP_SetNumber(out.get(), at + "modify_time", static_cast<double>(e.mtime));
        ++count;
    }
    INT_FTP_SetNumber(out.get(), "count", count);
    INT_FTP_ReleaseConnection(client);
    return INT_FTP_CompleteDoc(out.release());
}

int32_t FM_FTP_DownloadFile(int32_t doc) {
    const std::string tool = "FTPTools::DownloadFile";
    const std::string remote = INT_FTP_ArgText(doc, kRemotePathArg, "");
    const std::string local = INT_FTP_ArgText(doc, kLocalPathArg, "");
    if (remote.empty()) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", "Required parameter 'remote_path' is missing.");
    }
    if (local.empty()) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", "Required parameter 'local_path' is missing.");
    }
    std::string abs, ansi;
    if (!LocalPaths(local, abs, ansi)) {
        return INT_FTP_Fail(tool, "PATH_RESOLVE_FAILED", "Failed to resolve local path.");
    }
    const int32_t createDirs = INT_FTP_ArgBool(doc, kCreateDirsArg, 1);
    const int32_t overwrite = INT_FTP_ArgBool(doc, kOverwriteArg, 1);
    if (overwrite == 0 && INT_FTP_LocalFileExists(abs)) {
        return INT_FTP_Fail(tool, "ALREADY_EXISTS", "Local destination already exists and overwrite=false.");
    }
    if (createDirs != 0) {
        const std::string parent = INT_FTP_LocalParentDir(abs);
        if (!parent.empty()) {
            INT_FTP_EnsureLocalDir(parent);
        }
    }
    SftpClient client;
    std::string profile;
    const int32_t refused = INT_FTP_ResolveConnection(doc, tool, client, profile);
    if (refused != 0) {
        return refused;
    }
    if (SFTP_ClientDownload(client, remote, ansi) != 0) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "DOWNLOAD_FAILED", INT_FTP_ClientErrorText(client, "Remote download failed."));
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", profile);
    INT_FTP_SetText(out.get(), "remote_path", remote);
    INT_FTP_SetText(out.get(), "local_path", abs);
    INT_FTP_SetText(out.get(), "operation", "download");
    INT_FTP_ReleaseConnection(client);
    return INT_FTP_CompleteDoc(out.release());
}

namespace {

int32_t UploadSingle(int32_t doc, const std::string& tool) {
    const std::string local = INT_FTP_ArgText(doc, kLocalPathArg, "");
    const std::string remote = INT_FTP_ArgText(doc, kRemotePathArg, "");
    std::string abs, ansi;
    if (!LocalPaths(local, abs, ansi) || !INT_FTP_LocalFileExists(abs)) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", "Required parameter 'local_path' is missing or not found.");
    }
    if (remote.empty()) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", "Required parameter 'remote_path' is missing.");
    }
    const int32_t createDirs = INT_FTP_ArgBool(doc, kCreateDirsArg, 1);
    const int32_t overwrite = INT_FTP_ArgBool(doc, kOverwriteArg, 1);
    const int32_t verify = INT_FTP_ArgBool(doc, kVerifyArg, 0);
    SftpClient client;
    std::string profile;
    const int32_t refused = INT_FTP_ResolveConnection(doc, tool, client, profile);
    if (refused != 0) {
        return refused;
    }
    UploadOutcome o;
    if (INT_FTP_UploadOne(client, abs, remote, createDirs, overwrite, verify, o.code, o.message, o.localHash,
                          o.verified) == 0) {
        INT_FTP_ReleaseConnection(client);
        if (o.code == "HASH_VERIFY_FAILED") {
            o.message = "Upload completed, but verification failed: " + o.message;
        }
        return INT_FTP_Fail(tool, o.code, o.message);
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", profile);
    INT_FTP_SetText(out.get(), "local_path", abs);
    INT_FTP_SetText(out.get(), "remote_path", remote);
    INT_FTP_SetText(out.get(), "operation", "upload");
    INT_FTP_SetText(out.get(), "local_sha256", o.verified != 0 ? o.localHash : std::string());
    INT_FTP_SetNumber(out.get(), "hash_verified", o.verified);
    INT_FTP_ReleaseConnection(client);
    return INT_FTP_CompleteDoc(out.release());
}

std::string BatchField(int32_t doc, const std::string& batchPath, int32_t index, const char* field) {
    const std::wstring path = Wide(batchPath + "[" + std::to_string(index) + "]." + field);
    return W_JSON_GetTypeByPath(doc, path) == 3 ? Trim(plain::Utf8(W_JSON_GetStringByPath(doc, path))) : std::string();
}

// Options and progress of one batch upload. The connection is opened lazily, at the first item that passes the
// local checks, and released once at the end.
struct BatchRun {
    int32_t createDirs = 1;
    int32_t overwrite = 1;
    int32_t verify = 0;
    SftpClient client;
    bool connected = false;
    bool aborted = false;  // set by a failure that stops the remaining items
    int32_t uploaded = 0;
    int32_t failed = 0;
    int32_t notStarted = 0;
};

// True when the batch's connection is open (opened now if it was not); otherwise the batch is aborted.
bool ConnectBatch(int32_t doc, const std::string& tool, BatchRun& run, UploadOutcome& o) {
    if (run.connected) {
        return true;
    }
    std::string slot;
    const JsonDoc refused(INT_FTP_ResolveConnection(doc, tool, run.client, slot));
    if (refused) {
        run.aborted = true;
        o.code = "CONNECT_FAILED";
        o.message = "The SFTP session could not be opened; this and all remaining items were not started.";
        return false;
    }
    run.connected = true;
    return true;
}

// Uploads one item and gives its status word; `abs` is its resolved local path once that resolves. Upload, mkdir
// and verification failures stop the remaining items; per-item refusals do not.
std::string UploadBatchItem(int32_t doc,
                            const std::string& tool,
                            BatchRun& run,
                            const std::string& local,
                            const std::string& remote,
                            std::string& abs,
                            UploadOutcome& o) {
    std::string ansi;
    if (run.aborted) {
        o.code = "BATCH_ABORTED";
        o.message = "A prior transfer or verification failure stopped the remaining batch.";
        return "not_started";
    }
    if (!LocalPaths(local, abs, ansi) || !INT_FTP_LocalFileExists(abs)) {
        o.code = "LOCAL_NOT_FOUND";
        o.message = "Local file is missing or not found.";
        return "failed";
    }
    if (remote.empty()) {
        o.code = "REMOTE_PATH_REQUIRED";
        o.message = "Remote destination path is required.";
        return "failed";
    }
    if (!ConnectBatch(doc, tool, run, o)) {
        return "not_started";
    }
    if (INT_FTP_UploadOne(run.client, abs, remote, run.createDirs, run.overwrite, run.verify, o.code, o.message,
                          o.localHash, o.verified) != 0) {
        return o.verified != 0 ? "uploaded_verified" : "uploaded";
    }
    run.aborted = o.code == "UPLOAD_FAILED" || o.code == "MKDIR_FAILED" || o.code == "HASH_VERIFY_FAILED";
    return o.code == "HASH_VERIFY_FAILED" ? "uploaded_unverified" : "failed";
}

void CountBatchItem(BatchRun& run, const std::string& status) {
    if (status == "uploaded" || status == "uploaded_verified") {
        ++run.uploaded;
    } else if (status == "not_started") {
        ++run.notStarted;
    } else {
        ++run.failed;
    }
}

// Appends one entry to "items" per batch element, in order.
void UploadBatchItems(int32_t doc,
                      const std::string& tool,
                      const std::string& batchPath,
                      int32_t items,
                      BatchRun& run,
                      int32_t out) {
    for (int32_t i = 0; i < items; ++i) {
        const std::string local = BatchField(doc, batchPath, i, "local_path");
        const std::string remote = BatchField(doc, batchPath, i, "remote_path");
        std::string abs;
        UploadOutcome o;
        const std::string status = UploadBatchItem(doc, tool, run, local, remote, abs, o);
        CountBatchItem(run, status);
        INT_FTP_AppendBatchItem(out, i, abs.empty() ? local : abs, remote, status, o.code, o.message, o.localHash,
                                o.verified);
    }
}

void FillBatchSummary(int32_t out, const BatchRun& run, const std::string& profile, int32_t items) {
    const bool complete = run.failed == 0 && run.notStarted == 0;
    INT_FTP_SetText(out, "profile", profile);
    INT_FTP_SetText(out, "operation", "batch_upload");
    INT_FTP_SetText(out, "per_item_status", complete ? "complete" : "partial");
    INT_FTP_SetNumber(out, "item_count", items);
    INT_FTP_SetNumber(out, "uploaded_count", run.uploaded);
    INT_FTP_SetNumber(out, "failed_count", run.failed);
    INT_FTP_SetNumber(out, "not_started_count", run.notStarted);
    INT_FTP_SetNumber(out, "verify_hash", run.verify);
    if (!complete) {
        INT_FTP_SetText(out, "status", "partial");
        INT_FTP_SetNumber(out, "ok", 0);
    }
}

int32_t UploadBatch(int32_t doc, const std::string& tool, const std::string& batchPath) {
    const int32_t items = W_JSON_ArrayGetLengthEx(doc, Wide(batchPath));
    if (items <= 0) {
        return INT_FTP_Fail(tool, "BATCH_EMPTY",
                            "batch must be a non-empty array of {local_path, remote_path} objects.");
    }
    if (items > kMaxBatchItems) {
        return INT_FTP_Fail(tool, "BATCH_TOO_LARGE", "batch is limited to 100 items.");
    }
    BatchRun run;
    run.createDirs = INT_FTP_ArgBool(doc, kCreateDirsArg, 1);
    run.overwrite = INT_FTP_ArgBool(doc, kOverwriteArg, 1);
    run.verify = INT_FTP_ArgBool(doc, kVerifyArg, 0);
    std::string profile, note, error;
    if (!INT_FTP_ResolveRequestProfile(doc, profile, note, error)) {
        return INT_FTP_Fail(tool, "INVALID_PROFILE", error);
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", "Could not create batch response document.");
    }
    W_JSON_EnsureArrayByPath(out.get(), L"items");
    UploadBatchItems(doc, tool, batchPath, items, run, out.get());
    if (run.connected) {
        INT_FTP_ReleaseConnection(run.client);
    }
    FillBatchSummary(out.get(), run, profile, items);
    return INT_FTP_CompleteDoc(out.release());
}

}  // namespace

// A batch path that exists decides: the batch is uploaded and "local_path" is ignored.
int32_t FM_FTP_UploadFile(int32_t doc) {
    const std::string tool = "FTPTools::UploadFile";
    for (const std::string& path : kBatchPaths) {
        if (INT_JsonPathExists(doc, path)) {
            return UploadBatch(doc, tool, path);
        }
    }
    return UploadSingle(doc, tool);
}
