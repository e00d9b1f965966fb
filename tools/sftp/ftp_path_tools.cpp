// The four remote path tools of FTPTools (CreateDirectory, RemoveDirectory, DeleteFile, Move): check the path
// arguments, take a connection, make one remote call, release, answer. No state of their own.
#include "json/json_doc.h"
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_pool.h"
#include "tools/sftp/ftp_tools.h"
#include "tools/sftp/sftp_calls.h"

namespace {

const std::string kRemotePathArg =
    INT_FTP_ArgPaths({"remote_path", "path"}, "arguments.remote_path|params.remote_path|remote_path|path");
const std::string kCreateParentsArg = INT_FTP_ArgPaths({"create_parents"}, "arguments.create_parents|create_parents");
const std::string kSourceArg =
    INT_FTP_ArgPaths({"source_path", "old_path"}, "arguments.source_path|params.source_path|source_path|old_path");
const std::string kDestinationArg =
    INT_FTP_ArgPaths({"destination_path", "target_path", "new_path"},
                     "arguments.destination_path|params.destination_path|destination_path|target_path|new_path");
constexpr const char* kRemotePathMissing = "Required parameter 'remote_path' is missing.";
constexpr const char* kDocFailed = "Could not create response document.";

// Names and texts of one tool; RunPathCall makes its remote call on a resolved connection, and `fill` adds the
// tool's reply fields after "profile".
struct PathCall {
    const char* tool;
    const char* failCode;
    const char* fallback;
};

template <typename Remote, typename Fill>
int32_t RunPathCall(int32_t doc, const PathCall& call, Remote remote, Fill fill) {
    SftpClient client;
    std::string profile;
    const int32_t refused = INT_FTP_ResolveConnection(doc, call.tool, client, profile);
    if (refused != 0) {
        return refused;
    }
    if (remote(client) != 0) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(call.tool, call.failCode, INT_FTP_ClientErrorText(client, call.fallback));
    }
    JsonDoc out(INT_FTP_NewResultDoc(call.tool));
    if (!out) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(call.tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", profile);
    fill(out.get());
    INT_FTP_ReleaseConnection(client);
    return INT_FTP_CompleteDoc(out.release());
}

}  // namespace

int32_t FM_FTP_CreateDirectory(int32_t doc) {
    const PathCall call{"FTPTools::CreateDirectory", "CREATE_DIRECTORY_FAILED", "Remote directory creation failed."};
    const std::string path = INT_FTP_ArgText(doc, kRemotePathArg, "");
    if (path.empty()) {
        return INT_FTP_Fail(call.tool, "MISSING_PARAM", kRemotePathMissing);
    }
    const int32_t parents = INT_FTP_ArgBool(doc, kCreateParentsArg, 1);
    return RunPathCall(
        doc, call, [&](SftpClient& c) { return SFTP_ClientMakeDirectoryPath(c, path, parents); },
        [&](int32_t out) {
            INT_FTP_SetText(out, "remote_path", path);
            INT_FTP_SetNumber(out, "create_parents", parents);
        });
}

int32_t FM_FTP_RemoveDirectory(int32_t doc) {
    const PathCall call{"FTPTools::RemoveDirectory", "REMOVE_DIRECTORY_FAILED", "Remote directory removal failed."};
    const std::string path = INT_FTP_ArgText(doc, kRemotePathArg, "");
    if (path.empty()) {
        return INT_FTP_Fail(call.tool, "MISSING_PARAM", kRemotePathMissing);
    }
    return RunPathCall(
        doc, call, [&](SftpClient& c) { return SFTP_ClientRemoveDirectory(c, path); },
        [&](int32_t out) { INT_FTP_SetText(out, "remote_path", path); });
}

int32_t FM_FTP_DeleteFile(int32_t doc) {
    const PathCall call{"FTPTools::DeleteFile", "DELETE_FAILED", "Remote file deletion failed."};
    const std::string path = INT_FTP_ArgText(doc, kRemotePathArg, "");
    if (path.empty()) {
        return INT_FTP_Fail(call.tool, "MISSING_PARAM", kRemotePathMissing);
    }
    return RunPathCall(
        doc, call, [&](SftpClient& c) { return SFTP_ClientDeleteFile(c, path); },
        [&](int32_t out) { INT_FTP_SetText(out, "remote_path", path); });
}

int32_t FM_FTP_Move(int32_t doc) {
    const PathCall call{"FTPTools::Move", "MOVE_FAILED", "Remote move or rename failed."};
    const std::string source = INT_FTP_ArgText(doc, kSourceArg, "");
    const std::string destination = INT_FTP_ArgText(doc, kDestinationArg, "");
    if (source.empty()) {
        return INT_FTP_Fail(call.tool, "MISSING_PARAM", "Required parameter 'source_path' is missing.");
    }
    if (destination.empty()) {
        return INT_FTP_Fail(call.tool, "MISSING_PARAM", "Required parameter 'destination_path' is missing.");
    }
    return RunPathCall(
        doc, call, [&](SftpClient& c) { return SFTP_ClientMove(c, source, destination); },
        [&](int32_t out) {
            INT_FTP_SetText(out, "source_path", source);
            INT_FTP_SetText(out, "destination_path", destination);
        });
}
