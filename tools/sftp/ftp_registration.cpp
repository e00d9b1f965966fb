// FTPTools table (13 tools in their fixed registration order) and the family dispatcher with its older words.
// The table is constant; the dispatcher keeps no state.
#include <string>

#include "core/plain_text.h"
#include "config/text_utils.h"
#include "tools/registry/tool_table.h"
#include "tools/sftp/ftp_tools.h"

namespace {

// Closes the parameter list of every tool that works on a connection.
constexpr ToolParamSpec kProfileParam = {L"profile", L"string", 0,
                                         L"Optional profile slot, id, or display name. Default: selected profile, "
                                         L"then config default."};
constexpr const wchar_t* kRemoteDirRequired = L"Required remote directory path.";
constexpr const wchar_t* kRemoteFileRequired = L"Required remote file path.";

const ToolRow kRows[] = {
    {L"FTPTools::ListProfiles",
     L"List configured FTP profiles",
     L"Lists the five configured SFTP profiles, including display names, defaults, and configuration status.",
     &FM_FTP_ListProfiles,
     {}},
    {L"FTPTools::GetSelectedProfile",
     L"Get active FTP profile",
     L"Returns the currently active FTP profile. This is the session-selected profile when set, otherwise the config "
     L"default profile.",
     &FM_FTP_GetSelectedProfile,
     {}},
    {L"FTPTools::SelectProfile",
     L"Select active FTP profile",
     L"Selects the active FTP profile for subsequent FTPTools calls. Accepts slot number, profile id, or fuzzy-matched "
     L"display name. Use 'default' to fall back to the config default profile.",
     &FM_FTP_SelectProfile,
     {{L"profile", L"string", 0,
       L"Profile slot number, profile id, display name, or 'default'. Empty/default clears the session "
       L"selection."}}},
    {L"FTPTools::List",
     L"List remote directory",
     L"Lists files and directories from a remote SFTP path using request or configured connection settings.",
     &FM_FTP_List,
     {{L"remote_path", L"string", 0, L"Remote directory path. Default: current/root."},
      {L"include_files", L"string", 0, L"Include files in the result. Default: true."},
      {L"include_dirs", L"string", 0, L"Include directories in the result. Default: true."},
      {L"include_hidden", L"string", 0, L"Include entries starting with dot. Default: false."},
      kProfileParam}},
    {L"FTPTools::UploadFile",
     L"Upload local file",
     L"Uploads one local file or a batch array of {local_path, remote_path} objects. Batch calls return per-item "
     L"status.",
     &FM_FTP_UploadFile,
     {{L"local_path", L"string", 0, L"Local file path. Required when batch is omitted."},
      {L"remote_path", L"string", 0, L"Remote destination path. Required when batch is omitted."},
      {L"create_dirs", L"string", 0, L"Create missing remote parent directories. Default: true."},
      {L"overwrite", L"string", 0, L"Overwrite existing remote file. Default: true."},
      {L"batch", L"array<object>", 0,
       L"Optional array of objects using the same local_path and remote_path fields. Maximum 100 items."},
      {L"verify_hash", L"string", 0,
       L"When true, calculate local SHA-256, read the uploaded file back, and compare both hashes."},
      kProfileParam}},
    {L"FTPTools::DownloadFile",
     L"Download remote file",
     L"Downloads a remote SFTP file to a local destination path. Supports local parent directory creation and "
     L"overwrite control.",
     &FM_FTP_DownloadFile,
     {{L"remote_path", L"string", 1, kRemoteFileRequired},
      {L"local_path", L"string", 1, L"Required local target path."},
      {L"create_dirs", L"string", 0, L"Create missing local parent directories. Default: true."},
      {L"overwrite", L"string", 0, L"Overwrite existing local file. Default: true."},
      kProfileParam}},
    {L"FTPTools::CreateDirectory",
     L"Create remote directory",
     L"Creates a remote SFTP directory and optionally all parent directories.",
     &FM_FTP_CreateDirectory,
     {{L"remote_path", L"string", 1, kRemoteDirRequired},
      {L"create_parents", L"string", 0, L"Create missing parent directories. Default: true."},
      kProfileParam}},
    {L"FTPTools::RemoveDirectory",
     L"Remove remote directory",
     L"Removes an empty remote SFTP directory.",
     &FM_FTP_RemoveDirectory,
     {{L"remote_path", L"string", 1, kRemoteDirRequired}, kProfileParam}},
    {L"FTPTools::DeleteFile",
     L"Delete remote file",
     L"Deletes a remote file on the SFTP server.",
     &FM_FTP_DeleteFile,
     {{L"remote_path", L"string", 1, kRemoteFileRequired}, kProfileParam}},
    {L"FTPTools::Move",
     L"Move or rename remote path",
     L"Moves or renames a remote file or directory on the SFTP server.",
     &FM_FTP_Move,
     {{L"source_path", L"string", 1, L"Required source path."},
      {L"destination_path", L"string", 1, L"Required destination path."},
      kProfileParam}},
    {L"FTPTools::DeleteDirectoryRecursive",
     L"Delete remote directory tree",
     L"Deletes a remote directory and all contained files and subdirectories.",
     &FM_FTP_DeleteDirectoryRecursive,
     {{L"remote_path", L"string", 1, kRemoteDirRequired}, kProfileParam}},
    {L"FTPTools::Sync",
     L"Sync local and remote directory",
     L"Synchronizes a local directory with a remote SFTP directory in upload or download direction.",
     &FM_FTP_Sync,
     {{L"local_path", L"string", 1, L"Required local directory path."},
      {L"remote_path", L"string", 1, kRemoteDirRequired},
      {L"direction", L"string", 0, L"Sync direction: upload or download. Default: upload."},
      {L"dry_run", L"string", 0,
       L"When true, validate and return a no-change plan without opening an SFTP connection. Default: false."},
      {L"include", L"string", 0,
       L"Optional include rule. Rules require a future recursive planner and are rejected rather than silently "
       L"ignored."},
      {L"exclude", L"string", 0,
       L"Optional exclude rule. Rules require a future recursive planner and are rejected rather than silently "
       L"ignored."},
      {L"preserve", L"string", 0,
       L"Optional preserve rule. Rules require a future recursive planner and are rejected rather than silently "
       L"ignored."},
      {L"delete_extraneous", L"string", 0,
       L"Deletion is disabled by this implementation; passing true is rejected fail-closed."},
      kProfileParam}},
    {L"FTPTools::EditFile",
     L"Edit remote text file",
     L"Edits a remote UTF-8, UTF-16, or ANSI text file while preserving encoding, BOM, and line endings. Supports "
     L"full replacement or find/replace.",
     &FM_FTP_EditFile,
     {{L"remote_path", L"string", 1, kRemoteFileRequired},
      {L"replacement_text", L"string", 0, L"Optional full file replacement text."},
      {L"find_text", L"string", 0, L"Text to find for replace mode."},
      {L"replace_text", L"string", 0, L"Replacement text for replace mode."},
      {L"replace_all", L"string", 0, L"Replace all matches. Default: true."},
      {L"encoding", L"string", 0, L"Source encoding: auto, utf8, utf8bom, utf16le, utf16be, or ansi. Default: auto."},
      kProfileParam}},
};

const ToolTable kTable{"FTPTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

// Shorter or older words clients send, each with the function word of the row it stands for.
struct Alias {
    const char* word;
    const char* rowWord;
};

const Alias kAliases[] = {
    {"profiles", "listprofiles"},
    {"currentprofile", "getselectedprofile"},
    {"activeprofile", "getselectedprofile"},
    {"useprofile", "selectprofile"},
    {"setprofile", "selectprofile"},
    {"getdirectorylisting", "list"},
    {"dirlist", "list"},
    {"upload", "uploadfile"},
    {"download", "downloadfile"},
    {"mkdir", "createdirectory"},
    {"rmdir", "removedirectory"},
    {"delete", "deletefile"},
    {"rename", "move"},
    {"deletepath", "deletedirectoryrecursive"},
    {"rmrf", "deletedirectoryrecursive"},
    {"syncdirectory", "sync"},
    {"edit", "editfile"},
};

// The function word a row is looked up by: an alias resolved to its row's word, any other word unchanged.
std::string RowWord(const std::string& word) {
    for (const Alias& alias : kAliases) {
        if (word == alias.word) {
            return alias.rowWord;
        }
    }
    return word;
}

}  // namespace

void INT_RegisterTools_FTP(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_FTPToolTable() {
    return kTable;
}

// The word is the lower-cased field between the first and second "::", untrimmed; a word that names no row
// (directly or as an alias) gets the table's UNKNOWN_FUNCTION answer with the closest names as a hint.
int32_t FM_FTP_Dispatcher(int32_t doc) {
    const std::string word = MCP_ToolFunctionWord(plain::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.name", L"")));
    const ToolRow* row = MCP_FindToolRow(kTable, RowWord(word));
    return row != nullptr ? row->handler(doc) : MCP_DispatchToolRow(kTable, doc);
}
