// The tree and edit tools of FTPTools: DeleteDirectoryRecursive, Sync (a whole-tree copy in one direction that
// never deletes) and EditFile (an in-place remote text edit that keeps encoding, BOM and line endings). No state
// of their own.
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "tools/sftp/ftp_common.h"
#include "tools/sftp/ftp_pool.h"
#include "tools/sftp/ftp_tools.h"
#include "tools/sftp/sftp_calls.h"

using plain::Lower;
using plain::Trim;

namespace {

constexpr const char* kDocFailed = "Could not create response document.";
constexpr const char* kRemotePathMissing = "Required parameter 'remote_path' is missing.";
const std::string kRemotePathArg =
    INT_FTP_ArgPaths({"remote_path", "path"}, "arguments.remote_path|params.remote_path|remote_path|path");
const std::string kLocalPathArg = INT_FTP_ArgPaths({"local_path"}, "arguments.local_path|params.local_path|local_path");
const std::string kDirectionArg = INT_FTP_ArgPaths({"direction"}, "arguments.direction|direction");
const std::string kDryRunArg = INT_FTP_ArgPaths({"dry_run"}, "arguments.dry_run|dry_run");
const std::string kDeleteExtraneousArg =
    INT_FTP_ArgPaths({"delete_extraneous"}, "arguments.delete_extraneous|delete_extraneous");
// Any of the three rule lists, each in all of its places before the next.
const std::string kRulesArg = INT_FTP_ArgPaths({"include"}, "arguments.include|include|") +
                              INT_FTP_ArgPaths({"exclude"}, "arguments.exclude|exclude|") +
                              INT_FTP_ArgPaths({"preserve"}, "arguments.preserve|preserve");
const std::string kReplacementArg =
    INT_FTP_ArgPaths({"replacement_text"}, "arguments.replacement_text|params.replacement_text|replacement_text");
const std::string kFindArg = INT_FTP_ArgPaths({"find_text"}, "arguments.find_text|find_text");
const std::string kReplaceArg = INT_FTP_ArgPaths({"replace_text"}, "arguments.replace_text|replace_text");
const std::string kEncodingArg = INT_FTP_ArgPaths({"encoding"}, "arguments.encoding|params.encoding|encoding");
const std::string kReplaceAllArg = INT_FTP_ArgPaths({"replace_all"}, "arguments.replace_all|replace_all");

void SetSyncPolicy(int32_t out) {
    INT_FTP_SetNumber(out, "delete_extraneous", 0);
    INT_FTP_SetNumber(out, "rules_applied", 0);
    INT_FTP_SetText(out, "safety_policy", "non_destructive");
}

}  // namespace

int32_t FM_FTP_DeleteDirectoryRecursive(int32_t doc) {
    const std::string tool = "FTPTools::DeleteDirectoryRecursive";
    const std::string path = INT_FTP_ArgText(doc, kRemotePathArg, "");
    if (path.empty()) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", kRemotePathMissing);
    }
    SftpClient client;
    std::string profile;
    const int32_t refused = INT_FTP_ResolveConnection(doc, tool, client, profile);
    if (refused != 0) {
        return refused;
    }
    if (SFTP_ClientDeleteTree(client, path) != 0) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "DELETE_TREE_FAILED",
                            INT_FTP_ClientErrorText(client, "Recursive remote delete failed."));
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", profile);
    INT_FTP_SetText(out.get(), "remote_path", path);
    INT_FTP_ReleaseConnection(client);
    return INT_FTP_CompleteDoc(out.release());
}

namespace {

// The checked arguments of a sync; the local folder resolved, in UTF-8 and in ANSI.
struct SyncArgs {
    std::string remote, direction, abs, ansi;
    int32_t dryRun = 0;
};

// 0 when the arguments are usable (s filled); otherwise the FAILED response of the first refusal.
int32_t ReadSyncArgs(int32_t doc, const std::string& tool, SyncArgs& s) {
    const std::string local = INT_FTP_ArgText(doc, kLocalPathArg, "");
    s.remote = INT_FTP_ArgText(doc, kRemotePathArg, "");
    s.direction = Lower(INT_FTP_ArgText(doc, kDirectionArg, "upload"));
    if (local.empty()) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", "Required parameter 'local_path' is missing.");
    }
    if (s.remote.empty()) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", kRemotePathMissing);
    }
    if (s.direction != "upload" && s.direction != "download") {
        return INT_FTP_Fail(tool, "INVALID_DIRECTION", "direction must be 'upload' or 'download'.");
    }
    if (!INT_FTP_ResolveLocalPath(local, s.abs) || !INT_FTP_ToAnsiPath(s.abs, s.ansi)) {
        return INT_FTP_Fail(tool, "PATH_RESOLVE_FAILED", "Failed to resolve local path.");
    }
    if (s.direction == "upload" && !SFTP_LocalIsDirectory(s.ansi)) {
        return INT_FTP_Fail(tool, "LOCAL_NOT_FOUND", "Upload sync requires an existing local directory.");
    }
    s.dryRun = INT_FTP_ArgBool(doc, kDryRunArg, 0);
    if (INT_FTP_ArgBool(doc, kDeleteExtraneousArg, 0) != 0) {
        return INT_FTP_Fail(tool, "DELETE_NOT_ENABLED",
                            "delete_extraneous is not enabled. This sync implementation never deletes paths.");
    }
    if (!INT_FTP_ArgText(doc, kRulesArg, "").empty()) {
        return INT_FTP_Fail(tool, "RULES_NOT_ENABLED",
                            "include, exclude, and preserve rules are not applied until the recursive sync planner is "
                            "available; the request was rejected to avoid an unsafe partial sync.");
    }
    return 0;
}

int32_t AnswerSyncPlan(const std::string& tool, const SyncArgs& s) {
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "local_path", s.abs);
    INT_FTP_SetText(out.get(), "remote_path", s.remote);
    INT_FTP_SetText(out.get(), "direction", s.direction);
    INT_FTP_SetNumber(out.get(), "dry_run", 1);
    SetSyncPolicy(out.get());
    INT_FTP_SetText(out.get(), "plan", "No SFTP connection opened; no files changed.");
    return INT_FTP_CompleteDoc(out.release());
}

}  // namespace

// Refusals come before the dry run, and the dry run opens no connection and resolves no profile.
int32_t FM_FTP_Sync(int32_t doc) {
    const std::string tool = "FTPTools::Sync";
    SyncArgs s;
    const int32_t refusal = ReadSyncArgs(doc, tool, s);
    if (refusal != 0) {
        return refusal;
    }
    if (s.dryRun != 0) {
        return AnswerSyncPlan(tool, s);
    }
    const int32_t download = s.direction == "download" ? 1 : 0;
    if (download != 0) {
        INT_FTP_EnsureLocalDir(s.abs);
    }
    SftpClient client;
    std::string profile;
    const int32_t refused = INT_FTP_ResolveConnection(doc, tool, client, profile);
    if (refused != 0) {
        return refused;
    }
    if (SFTP_ClientSyncTree(client, s.ansi, s.remote, download) != 0) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "SYNC_FAILED", INT_FTP_ClientErrorText(client, "Directory sync failed."));
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", profile);
    INT_FTP_SetText(out.get(), "local_path", s.abs);
    INT_FTP_SetText(out.get(), "remote_path", s.remote);
    INT_FTP_SetText(out.get(), "direction", s.direction);
    SetSyncPolicy(out.get());
    INT_FTP_ReleaseConnection(client);
    return INT_FTP_CompleteDoc(out.release());
}

namespace {

// The validated arguments of an edit, texts already in UTF-8.
struct EditArgs {
    std::string remotePath, first, second, encoding;
    int32_t mode = 0;  // 1 full replacement, 2 find/replace
    int32_t replaceAll = 1;
};

// 0 when the arguments are usable (args filled); otherwise the FAILED response.
int32_t ReadEditArgs(int32_t doc, const std::string& tool, EditArgs& a) {
    auto invalid = [&](const char* message) { return INT_FTP_Fail(tool, "INVALID_PARAM", message); };
    std::wstring path, replacement, find, replace, encoding;
    int32_t found = 0, hasReplacement = 0, hasFind = 0, hasReplace = 0;
    if (INT_FTP_ReadStrictStringArg(doc, kRemotePathArg, path, found) == 0) {
        return invalid("remote_path must be a string.");
    }
    path = Trim(path);
    if (found == 0 || path.empty()) {
        return INT_FTP_Fail(tool, "MISSING_PARAM", kRemotePathMissing);
    }
    if (path.find(L'\0') != std::wstring::npos) {
        return invalid("remote_path contains a NUL character.");
    }
    if (INT_FTP_ReadStrictStringArg(doc, kReplacementArg, replacement, hasReplacement) == 0) {
        return invalid("replacement_text must be a string.");
    }
    if (INT_FTP_ReadStrictStringArg(doc, kFindArg, find, hasFind) == 0) {
        return invalid("find_text must be a string.");
    }
    if (INT_FTP_ReadStrictStringArg(doc, kReplaceArg, replace, hasReplace) == 0) {
        return invalid("replace_text must be a string.");
    }
    if (hasReplacement != 0 && hasFind != 0) {
        return invalid("Pass either replacement_text or find_text, not both.");
    }
    if (hasReplacement == 0 && hasFind == 0) {
        return INT_FTP_Fail(tool, "MISSING_PARAM",
                            "Pass replacement_text for full overwrite or find_text for replace mode.");
    }
    if (hasFind != 0 && find.empty()) {
        return invalid("find_text must not be empty.");
    }
    if (INT_FTP_ReadStrictStringArg(doc, kEncodingArg, encoding, found) == 0) {
        return invalid("encoding must be a string.");
    }
    a.encoding = Lower(plain::Utf8(Trim(encoding)));
    if (a.encoding.empty()) {
        a.encoding = "auto";
    }
    static const char* const kEncodings[] = {"auto", "utf8", "utf8bom", "utf16le", "utf16be", "ansi"};
    bool known = false;
    for (const char* e : kEncodings) {
        known = known || a.encoding == e;
    }
    if (!known) {
        return INT_FTP_Fail(tool, "UNSUPPORTED_ENCODING",
                            "encoding must be auto, utf8, utf8bom, utf16le, utf16be, or ansi.");
    }
    if (INT_FTP_TextToUtf8(path, a.remotePath) == 0 || a.remotePath.empty()) {
        return invalid("remote_path is not valid Unicode text.");
    }
    a.mode = hasReplacement != 0 ? 1 : 2;
    if (a.mode == 1 && INT_FTP_TextToUtf8(replacement, a.first) == 0) {
        return invalid("replacement_text is not valid Unicode text.");
    }
    if (a.mode == 2 && INT_FTP_TextToUtf8(find, a.first) == 0) {
        return invalid("find_text is not valid Unicode text.");
    }
    if (a.mode == 2 && hasReplace != 0 && INT_FTP_TextToUtf8(replace, a.second) == 0) {
        return invalid("replace_text is not valid Unicode text.");
    }
    a.replaceAll = INT_FTP_ArgBool(doc, kReplaceAllArg, 1);
    return 0;
}

}  // namespace

int32_t FM_FTP_EditFile(int32_t doc) {
    const std::string tool = "FTPTools::EditFile";
    EditArgs a;
    const int32_t refused = ReadEditArgs(doc, tool, a);
    if (refused != 0) {
        return refused;
    }
    SftpClient client;
    std::string profile;
    const int32_t notConnected = INT_FTP_ResolveConnection(doc, tool, client, profile);
    if (notConnected != 0) {
        return notConnected;
    }
    SftpEditResult r;
    if (SFTP_EditRemoteText(client, a.remotePath, a.mode, a.first, a.second, a.replaceAll, a.encoding, r) != 0) {
        const std::string message = INT_FTP_ClientErrorText(client, "Remote file edit failed.");
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, r.outcome.empty() ? "EDIT_FAILED" : r.outcome, message);
    }
    JsonDoc out(INT_FTP_NewResultDoc(tool));
    if (!out) {
        INT_FTP_ReleaseConnection(client);
        return INT_FTP_Fail(tool, "JSON_BUILD_FAILED", kDocFailed);
    }
    INT_FTP_SetText(out.get(), "profile", profile);
    INT_FTP_SetText(out.get(), "remote_path", a.remotePath);
    INT_FTP_SetText(out.get(), "mode", a.mode == 1 ? "replace_text" : "find_replace");
    INT_FTP_SetNumber(out.get(), "replace_all", a.replaceAll);
    INT_FTP_SetNumber(out.get(), "changed", r.changed);
    INT_FTP_SetNumber(out.get(), "replacement_count", r.replacements);
    INT_FTP_SetText(out.get(), "encoding", r.encoding);
    INT_FTP_SetText(out.get(), "line_ending", r.lineEnding);
    INT_FTP_SetText(out.get(), "outcome", r.outcome);
    if (!r.cleanupWarning.empty()) {
        INT_FTP_SetText(out.get(), "cleanup_warning", r.cleanupWarning);
    }
    if (!r.retainedBackup.empty()) {
        INT_FTP_SetText(out.get(), "retained_local_backup", r.retainedBackup);
    }
    INT_FTP_ReleaseConnection(client);
    return INT_FTP_CompleteDoc(out.release());
}
