// FTPTools registration (13 tools with their schemas, in their fixed order) and the family dispatcher with its
// alias table. Registration runs once on the start-up thread; the dispatcher keeps no state.
#include <string>

#include "config/plain_text.h"
#include "config/text_utils.h"
#include "server/log.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"
#include "tools/sftp/ftp_tools.h"

namespace {

// Closes the parameter list of every tool that works on a connection.
constexpr ToolParamSpec kProfileParam = {L"profile", L"string", 0,
                                         L"Optional profile slot, id, or display name. Default: selected profile, "
                                         L"then config default."};
constexpr const wchar_t* kRemoteDirRequired = L"Required remote directory path.";
constexpr const wchar_t* kRemoteFileRequired = L"Required remote file path.";
constexpr const wchar_t* kRulesDesc =
    L"Rules require a future recursive planner and are rejected rather than silently ignored.";

std::wstring RuleDesc(const wchar_t* kind) {
    return std::wstring(L"Optional ") + kind + L" rule. " + kRulesDesc;
}

struct AliasRow {
    const char* word;
    int32_t (*handler)(int32_t doc);
};

// Compared in this order; the first exact hit wins.
const AliasRow kAliases[] = {
    {"listprofiles", &FM_FTP_ListProfiles},
    {"profiles", &FM_FTP_ListProfiles},
    {"getselectedprofile", &FM_FTP_GetSelectedProfile},
    {"currentprofile", &FM_FTP_GetSelectedProfile},
    {"activeprofile", &FM_FTP_GetSelectedProfile},
    {"selectprofile", &FM_FTP_SelectProfile},
    {"useprofile", &FM_FTP_SelectProfile},
    {"setprofile", &FM_FTP_SelectProfile},
    {"list", &FM_FTP_List},
    {"getdirectorylisting", &FM_FTP_List},
    {"dirlist", &FM_FTP_List},
    {"upload", &FM_FTP_UploadFile},
    {"uploadfile", &FM_FTP_UploadFile},
    {"download", &FM_FTP_DownloadFile},
    {"downloadfile", &FM_FTP_DownloadFile},
    {"createdirectory", &FM_FTP_CreateDirectory},
    {"mkdir", &FM_FTP_CreateDirectory},
    {"removedirectory", &FM_FTP_RemoveDirectory},
    {"rmdir", &FM_FTP_RemoveDirectory},
    {"deletefile", &FM_FTP_DeleteFile},
    {"delete", &FM_FTP_DeleteFile},
    {"move", &FM_FTP_Move},
    {"rename", &FM_FTP_Move},
    {"deletedirectoryrecursive", &FM_FTP_DeleteDirectoryRecursive},
    {"deletepath", &FM_FTP_DeleteDirectoryRecursive},
    {"rmrf", &FM_FTP_DeleteDirectoryRecursive},
    {"sync", &FM_FTP_Sync},
    {"syncdirectory", &FM_FTP_Sync},
    {"editfile", &FM_FTP_EditFile},
    {"edit", &FM_FTP_EditFile},
};

}  // namespace

void INT_FTP_DescribeListProfiles(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::ListProfiles", L"List configured FTP profiles",
        L"Lists the five configured SFTP profiles, including display names, defaults, and configuration status.", {});
}

void INT_FTP_DescribeGetSelectedProfile(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(t, c, L"FTPTools::GetSelectedProfile", L"Get active FTP profile",
                                   L"Returns the currently active FTP profile. This is the session-selected profile "
                                   L"when set, otherwise the config default profile.",
                                   {});
}

void INT_FTP_DescribeSelectProfile(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::SelectProfile", L"Select active FTP profile",
        L"Selects the active FTP profile for subsequent FTPTools calls. Accepts slot number, profile id, or "
        L"fuzzy-matched display name. Use 'default' to fall back to the config default profile.",
        {{L"profile", L"string", 0,
          L"Profile slot number, profile id, display name, or 'default'. Empty/default clears the session "
          L"selection."}});
}

void INT_FTP_DescribeList(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::List", L"List remote directory",
        L"Lists files and directories from a remote SFTP path using request or configured connection settings.",
        {{L"remote_path", L"string", 0, L"Remote directory path. Default: current/root."},
         {L"include_files", L"string", 0, L"Include files in the result. Default: true."},
         {L"include_dirs", L"string", 0, L"Include directories in the result. Default: true."},
         {L"include_hidden", L"string", 0, L"Include entries starting with dot. Default: false."},
         kProfileParam});
}

void INT_FTP_DescribeUploadFile(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::UploadFile", L"Upload local file",
        L"Uploads one local file or a batch array of {local_path, remote_path} objects. Batch calls return per-item "
        L"status.",
        {{L"local_path", L"string", 0, L"Local file path. Required when batch is omitted."},
         {L"remote_path", L"string", 0, L"Remote destination path. Required when batch is omitted."},
         {L"create_dirs", L"string", 0, L"Create missing remote parent directories. Default: true."},
         {L"overwrite", L"string", 0, L"Overwrite existing remote file. Default: true."},
         {L"batch", L"array<object>", 0,
          L"Optional array of objects using the same local_path and remote_path fields. Maximum 100 items."},
         {L"verify_hash", L"string", 0,
          L"When true, calculate local SHA-256, read the uploaded file back, and compare both hashes."},
         kProfileParam});
}

void INT_FTP_DescribeDownloadFile(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::DownloadFile", L"Download remote file",
        L"Downloads a remote SFTP file to a local destination path. Supports local parent directory creation and "
        L"overwrite control.",
        {{L"remote_path", L"string", 1, kRemoteFileRequired},
         {L"local_path", L"string", 1, L"Required local target path."},
         {L"create_dirs", L"string", 0, L"Create missing local parent directories. Default: true."},
         {L"overwrite", L"string", 0, L"Overwrite existing local file. Default: true."},
         kProfileParam});
}

void INT_FTP_DescribeCreateDirectory(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::CreateDirectory", L"Create remote directory",
        L"Creates a remote SFTP directory and optionally all parent directories.",
        {{L"remote_path", L"string", 1, kRemoteDirRequired},
         {L"create_parents", L"string", 0, L"Create missing parent directories. Default: true."},
         kProfileParam});
}

void INT_FTP_DescribeRemoveDirectory(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(t, c, L"FTPTools::RemoveDirectory", L"Remove remote directory",
                                   L"Removes an empty remote SFTP directory.",
                                   {{L"remote_path", L"string", 1, kRemoteDirRequired}, kProfileParam});
}

void INT_FTP_DescribeDeleteFile(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(t, c, L"FTPTools::DeleteFile", L"Delete remote file",
                                   L"Deletes a remote file on the SFTP server.",
                                   {{L"remote_path", L"string", 1, kRemoteFileRequired}, kProfileParam});
}

void INT_FTP_DescribeMove(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(t, c, L"FTPTools::Move", L"Move or rename remote path",
                                   L"Moves or renames a remote file or directory on the SFTP server.",
                                   {{L"source_path", L"string", 1, L"Required source path."},
                                    {L"destination_path", L"string", 1, L"Required destination path."},
                                    kProfileParam});
}

void INT_FTP_DescribeDeleteDirectoryRecursive(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(t, c, L"FTPTools::DeleteDirectoryRecursive", L"Delete remote directory tree",
                                   L"Deletes a remote directory and all contained files and subdirectories.",
                                   {{L"remote_path", L"string", 1, kRemoteDirRequired}, kProfileParam});
}

void INT_FTP_DescribeSync(ToolFullDefArray& t, int32_t& c) {
    const std::wstring include = RuleDesc(L"include");
    const std::wstring exclude = RuleDesc(L"exclude");
    const std::wstring preserve = RuleDesc(L"preserve");
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::Sync", L"Sync local and remote directory",
        L"Synchronizes a local directory with a remote SFTP directory in upload or download direction.",
        {{L"local_path", L"string", 1, L"Required local directory path."},
         {L"remote_path", L"string", 1, kRemoteDirRequired},
         {L"direction", L"string", 0, L"Sync direction: upload or download. Default: upload."},
         {L"dry_run", L"string", 0,
          L"When true, validate and return a no-change plan without opening an SFTP connection. Default: false."},
         {L"include", L"string", 0, include.c_str()},
         {L"exclude", L"string", 0, exclude.c_str()},
         {L"preserve", L"string", 0, preserve.c_str()},
         {L"delete_extraneous", L"string", 0,
          L"Deletion is disabled by this implementation; passing true is rejected fail-closed."},
         kProfileParam});
}

void INT_FTP_DescribeEditFile(ToolFullDefArray& t, int32_t& c) {
    MCP_Registry_AddToolWithParams(
        t, c, L"FTPTools::EditFile", L"Edit remote text file",
        L"Edits a remote UTF-8, UTF-16, or ANSI text file while preserving encoding, BOM, and line endings. Supports "
        L"full replacement or find/replace.",
        {{L"remote_path", L"string", 1, kRemoteFileRequired},
         {L"replacement_text", L"string", 0, L"Optional full file replacement text."},
         {L"find_text", L"string", 0, L"Text to find for replace mode."},
         {L"replace_text", L"string", 0, L"Replacement text for replace mode."},
         {L"replace_all", L"string", 0, L"Replace all matches. Default: true."},
         {L"encoding", L"string", 0,
          L"Source encoding: auto, utf8, utf8bom, utf16le, utf16be, or ansi. Default: auto."},
         kProfileParam});
}

void INT_RegisterTools_FTP(ToolFullDefArray& tools, int32_t& count) {
    INT_FTP_DescribeListProfiles(tools, count);
    INT_FTP_DescribeGetSelectedProfile(tools, count);
    INT_FTP_DescribeSelectProfile(tools, count);
    INT_FTP_DescribeList(tools, count);
    INT_FTP_DescribeUploadFile(tools, count);
    INT_FTP_DescribeDownloadFile(tools, count);
    INT_FTP_DescribeCreateDirectory(tools, count);
    INT_FTP_DescribeRemoveDirectory(tools, count);
    INT_FTP_DescribeDeleteFile(tools, count);
    INT_FTP_DescribeMove(tools, count);
    INT_FTP_DescribeDeleteDirectoryRecursive(tools, count);
    INT_FTP_DescribeSync(tools, count);
    INT_FTP_DescribeEditFile(tools, count);
}

// The word between the first and second "::" of the lower-cased name, untrimmed; empty without "::".
int32_t FM_FTP_Dispatcher(int32_t doc) {
    const std::string name = plain::Lower(plain::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.name", L"")));
    std::string word;
    const size_t sep = name.find("::");
    if (sep != std::string::npos) {
        const size_t start = sep + 2;
        const size_t end = name.find("::", start);
        word = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    for (const AliasRow& row : kAliases) {
        if (word == row.word) {
            return row.handler(doc);
        }
    }
    return MCP_BuildErrorPayload("UNKNOWN_FUNCTION", "The function '" + word +
                                                         "' is not a valid function in the 'FTPTools' category." +
                                                         INT_FindClosestToolInCategory("FTPTools", word));
}
