// FileTools::Delete: one file, the files a pattern matches in one folder, or one folder; by default into the
// recycle bin. Refuses rather than guesses: explicit target type, protected folders, confirmation and a limit for
// several matches, an explicit recursive flag, and a simulation mode.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "config/error_text.h"
#include "config/path_resolve.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/com_apartment.h"
#include "core/base_files.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/system/memory_store.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::Delete";
constexpr int32_t kDefaultLimit = 10;
constexpr const char* kProtectedMessage = "Path is in protected list. Use FileTools::ConfigureProtection to modify.";

int32_t INT_Delete_ErrorResponse(const std::string& code, const std::string& message) {
    return ToolError(kTool, code, message);
}

bool INT_Delete_HasNonAscii(const std::string& path) {
    for (unsigned char c : path) {
        if (c >= 128)
            return true;
    }
    return false;
}

size_t CountBackslashes(const std::wstring& text) {
    size_t n = 0;
    for (wchar_t c : text)
        n += c == L'\\' ? 1 : 0;
    return n;
}

// true when the shell moved the item to the recycle bin; otherwise `err` holds the shell's code (ERROR_CANCELLED
// when it aborted the operation).
bool INT_Delete_ToRecycleBin(const std::wstring& path, DWORD& err) {
    // The shell operation takes a double-NUL-terminated list; paths reaching here are ASCII (see the Unicode check).
    std::string list = Utf8(path);
    list.push_back('\0');
    list.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
    COM_EnsureThreadApartment();  // the shell's file operations run on COM
    const int rc = SHFileOperationA(&op);
    err = rc != 0 ? static_cast<DWORD>(rc) : (op.fAnyOperationsAborted ? ERROR_CANCELLED : 0);
    return err == 0;
}

// Deletes one file; false with the system's error code in `err` when it stays.
bool INT_Delete_OneFile(const std::wstring& path, bool toTrash, DWORD& err) {
    err = 0;
    if (toTrash)
        return INT_Delete_ToRecycleBin(path, err);
    if (DeleteFileW(path.c_str()))
        return true;
    err = GetLastError();
    return false;
}

// Deletes one folder (with its content when recursive or to the recycle bin); false with an error code in `err`.
bool INT_Delete_Folder(const std::wstring& path, bool recursive, bool toTrash, DWORD& err) {
    err = 0;
    if (toTrash)
        return INT_Delete_ToRecycleBin(path, err);
    if (recursive) {
        if (BAS_DeleteDirTree(Utf8(path), 1) == 0)
            return true;
        // The tree walk keeps no code of its own: a folder still standing could not be emptied.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return true;
        err = ERROR_DIR_NOT_EMPTY;
        return false;
    }
    if (RemoveDirectoryW(path.c_str()))
        return true;
    err = GetLastError();
    return false;
}

// Names (not paths) of the files a pattern matches: every attribute, folders excluded.
std::vector<std::wstring> MatchFiles(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

int32_t INT_Delete_CountMatches(const std::wstring& pattern) {
    return static_cast<int32_t>(MatchFiles(pattern).size());
}

bool FolderHasEntries(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    do {
        const std::wstring name = fd.cFileName;
        if (name != L"." && name != L"..") {
            any = true;
            break;
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return any;
}

// What one call did: counts, what a simulation would delete, and the message (the failure text when any failed).
struct Outcome {
    int32_t deleted = 0;
    int32_t failed = 0;
    std::vector<std::wstring> wouldDelete;
    std::string message;
};

// The failures of a pattern delete named in its message; the rest are counted only.
constexpr size_t kMaxNamedFailures = 10;

// One file, or one folder (`isDir`), deleted or, when simulating, only reported.
Outcome DeleteOne(const std::wstring& path, bool isDir, bool recursive, bool toTrash, bool simulate) {
    Outcome o;
    const std::string what = isDir ? "directory" : "file";
    if (simulate) {
        o.wouldDelete.push_back(path);
        o.message = "Simulation: " + what + " would be deleted" + (isDir && recursive ? " with its contents" : "") +
                    "; nothing was deleted";
        return o;
    }
    DWORD err = 0;
    const bool ok = isDir ? INT_Delete_Folder(path, recursive, toTrash, err) : INT_Delete_OneFile(path, toTrash, err);
    if (!ok) {
        o.failed = 1;
        o.message = "Failed to delete " + what + " '" + Utf8(path) + "': " + UTL_Win32ErrorText(err);
        return o;
    }
    o.deleted = 1;
    o.message = isDir ? (recursive ? "Directory deleted recursively" : "Directory deleted") : "File deleted";
    return o;
}

// The matches of a pattern (names inside `folder`), deleted one by one or, when simulating, only reported.
Outcome DeleteMatches(const std::wstring& folder, const std::vector<std::wstring>& names, bool toTrash, bool simulate) {
    Outcome o;
    if (simulate) {
        for (const std::wstring& name : names)
            o.wouldDelete.push_back(folder + L"\\" + name);
        o.message = "Simulation: " + std::to_string(names.size()) + " file(s) would be deleted; nothing was deleted";
        return o;
    }
    std::string failures;
    for (const std::wstring& name : names) {
        DWORD err = 0;
        if (INT_Delete_OneFile(folder + L"\\" + name, toTrash, err)) {
            ++o.deleted;
            continue;
        }
        if (static_cast<size_t>(o.failed) < kMaxNamedFailures)
            failures += (failures.empty() ? "" : "; ") + Utf8(name) + " (" + UTL_Win32ErrorText(err) + ")";
        ++o.failed;
    }
    o.message = "Wildcard delete: " + std::to_string(o.deleted) + " deleted, " + std::to_string(o.failed) + " failed";
    if (o.failed > 0)
        o.message += ". Not deleted: " + failures + (static_cast<size_t>(o.failed) > kMaxNamedFailures ? "; ..." : "");
    return o;
}

}  // namespace

namespace {

std::wstring WithTrailingSlash(std::wstring p) {
    p = plain::LowerUnicode(p);
    for (wchar_t& c : p) {
        if (c == L'/')
            c = L'\\';
    }
    if (p.empty() || p.back() != L'\\')
        p += L'\\';
    return p;
}

// The user's entries (folders or files) as protection keys, followed by the built-in system folders, which stay
// protected whatever the user's list says. An entry stored before entries were kept canonical is made canonical
// here; one that cannot be (a device path) protects nothing and is left out.
std::vector<std::wstring> ProtectedFolders() {
    std::vector<std::wstring> items;
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    const std::string list = MCP_MemoryRecallEx("Delete_ProtectedPaths", found, isTemp, type);
    if (found != 0) {
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find('|', start);
            if (end == std::string::npos)
                end = list.size();
            const std::string item = list.substr(start, end - start);
            start = end + 1;
            const std::wstring key = item.empty() ? std::wstring() : INT_Delete_ProtectionKey(Wide(item));
            if (!key.empty())
                items.push_back(key);
        }
    }
    for (const wchar_t* builtIn :
         {L"c:\\windows\\", L"c:\\program files\\", L"c:\\program files (x86)\\", L"c:\\programdata\\"}) {
        items.emplace_back(builtIn);
    }
    return items;
}

// `key` is a protection key: it lies in (or is) a protected entry, or is a user profile folder or their root.
bool IsProtectedKey(const std::vector<std::wstring>& items, const std::wstring& key) {
    for (const std::wstring& item : items) {
        if (key.compare(0, item.size(), item) == 0)
            return true;
    }
    const std::wstring users = L"c:\\users\\";
    return key.compare(0, users.size(), users) == 0 && CountBackslashes(key) <= 3;
}

// A folder whose removal would take a protected entry (or a user profile) with it.
bool INT_Delete_HoldsProtected(const std::wstring& folder) {
    const std::wstring p = INT_Delete_ProtectionKey(folder);
    for (const std::wstring& item : ProtectedFolders()) {
        if (item.compare(0, p.size(), p) == 0)
            return true;
    }
    const std::wstring users = L"c:\\users\\";
    return users.compare(0, p.size(), p) == 0;
}

// A pattern delete stops when any file it matches is protected, so an entry naming a file holds against a
// pattern in its folder as it does against its own path.
bool INT_Delete_MatchesProtected(const std::wstring& folder, const std::vector<std::wstring>& names) {
    const std::vector<std::wstring> items = ProtectedFolders();
    for (const std::wstring& name : names) {
        const std::wstring key = INT_Delete_ProtectionKey(folder + L"\\" + name);
        if (key.empty() || IsProtectedKey(items, key))
            return true;
    }
    return false;
}

}  // namespace

// The form in which locations are compared: canonical (every prefix and share spelling of one place alike, full,
// long names), lower-cased, ending in a backslash. Empty when the path has no drive or share form.
std::wstring INT_Delete_ProtectionKey(const std::wstring& path) {
    const std::wstring canonical = UTL_CanonicalPathW(path);
    return canonical.empty() ? canonical : WithTrailingSlash(canonical);
}

// A path that has no drive or share form cannot be checked against the list and counts as protected.
bool INT_Delete_IsProtected(const std::wstring& path) {
    const std::wstring key = INT_Delete_ProtectionKey(path);
    return key.empty() || IsProtectedKey(ProtectedFolders(), key);
}

namespace {

struct DeleteRequest {
    std::string pathIn;
    std::string targetType;  // "file" or "dir"
    bool isDirTarget = false;
    bool simulate = false;
    bool toTrash = true;
    bool confirmMultiple = false;
    bool recursive = false;
    int32_t limit = kDefaultLimit;  // 0: no limit
    std::wstring abs;               // full, long, backslashed
    std::string absUtf8;
    bool pattern = false;
};

// The path, the target type and the options; the error response, or 0.
int32_t ReadDeleteRequest(int32_t doc, DeleteRequest& r) {
    const ToolArgs args(doc);
    if (!ReadRequired(args, "path", r.pathIn))
        return INT_Delete_ErrorResponse("MISSING_PATH", "Missing 'path' parameter");
    if (!ReadRequired(args, "target_type", r.targetType))
        return INT_Delete_ErrorResponse("MISSING_TARGET_TYPE",
                                        "Missing 'target_type' parameter. Must be 'File' or 'Dir'");
    r.targetType = Lower(Trim(r.targetType));
    if (r.targetType != "file" && r.targetType != "dir")
        return INT_Delete_ErrorResponse("INVALID_TARGET_TYPE", "target_type must be 'File' or 'Dir'");
    r.isDirTarget = r.targetType == "dir";
    r.simulate = args.Flag("simulate", false);
    r.toTrash = args.Flag("to_trash", true);
    r.confirmMultiple = args.Flag("confirm_multiple", false);
    r.recursive = args.Flag("recursive", false);
    r.limit = std::max(args.LeadingInt("override_limit_to", kDefaultLimit), 0);
    return 0;
}

// The full path of the target, refused when protected or of a form the delete cannot take; the error response, or 0.
int32_t ResolveDeleteTarget(DeleteRequest& r) {
    std::string absUtf8;
    if (!Resolve(r.pathIn, absUtf8))
        return INT_Delete_ErrorResponse("PATH_RESOLVE_FAILED", "Failed to resolve path");
    std::wstring abs = Wide(absUtf8);
    for (wchar_t& c : abs) {
        if (c == L'/')
            c = L'\\';
    }
    r.abs = UTL_FullLongPathW(abs);
    r.absUtf8 = Utf8(r.abs);
    if (UTL_CanonicalPathW(r.abs).empty())
        return INT_Delete_ErrorResponse("PATH_PROTECTED",
                                        "Device and volume paths cannot be checked against the protected list. Use "
                                        "a drive or share path.");
    if (INT_Delete_IsProtected(r.abs) || (r.isDirTarget && INT_Delete_HoldsProtected(r.abs)))
        return INT_Delete_ErrorResponse("PATH_PROTECTED", kProtectedMessage);
    r.pattern = r.abs.find_first_of(L"*?") != std::wstring::npos;
    if (INT_Delete_HasNonAscii(r.absUtf8) && (r.pattern || r.toTrash || (r.isDirTarget && r.recursive))) {
        return INT_Delete_ErrorResponse("UNICODE_MODE_UNAVAILABLE",
                                        "Unicode delete paths require permanent single-file or non-recursive "
                                        "empty-directory mode.");
    }
    if (r.isDirTarget && r.pattern)
        return INT_Delete_ErrorResponse("INVALID_TARGET_TYPE",
                                        "Directory deletion does not support wildcard patterns.");
    if (r.pattern)
        return 0;
    const DWORD attrs = GetFileAttributesW(r.abs.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return INT_Delete_ErrorResponse("NOT_FOUND", "Path does not exist: " + r.absUtf8);
    const bool isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!r.isDirTarget && isDir)
        return INT_Delete_ErrorResponse("TYPE_MISMATCH", "Expected file but found directory. Use target_type='Dir'");
    if (r.isDirTarget && !isDir)
        return INT_Delete_ErrorResponse("TYPE_MISMATCH", "Expected directory but found file. Use target_type='File'");
    return 0;
}

// A pattern delete, once its matches pass the protection, limit and confirmation checks; the error response, or 0.
int32_t DeletePattern(const DeleteRequest& r, Outcome& outcome) {
    const std::wstring folder = r.abs.substr(0, r.abs.find_last_of(L'\\'));
    const int32_t n = INT_Delete_CountMatches(r.abs);
    if (n == 0)
        return INT_Delete_ErrorResponse("NO_MATCHES", "No files match pattern: " + r.absUtf8);
    if (INT_Delete_MatchesProtected(folder, MatchFiles(r.abs)))
        return INT_Delete_ErrorResponse("PATH_PROTECTED", kProtectedMessage);
    if (r.limit > 0 && r.limit < n) {
        return INT_Delete_ErrorResponse("LIMIT_EXCEEDED", "Pattern matches " + std::to_string(n) +
                                                              " files. Max allowed: " + std::to_string(r.limit) +
                                                              ". Set override_limit_to=0 for unlimited.");
    }
    if (n >= 2 && !r.confirmMultiple) {
        return INT_Delete_ErrorResponse("CONFIRM_REQUIRED", "Pattern matches " + std::to_string(n) +
                                                                " files. Set confirm_multiple=true to proceed.");
    }
    outcome = DeleteMatches(folder, MatchFiles(r.abs), r.toTrash, r.simulate);
    return 0;
}

// Deletes (or simulates deleting) what the request names; the error response, or 0 with `outcome` filled.
int32_t DeleteTarget(const DeleteRequest& r, Outcome& outcome) {
    if (!r.isDirTarget && r.pattern)
        return DeletePattern(r, outcome);
    if (!r.isDirTarget) {
        outcome = DeleteOne(r.abs, false, false, r.toTrash, r.simulate);
        return 0;
    }
    if (!r.recursive && FolderHasEntries(r.abs))
        return INT_Delete_ErrorResponse("DIR_NOT_EMPTY", "Directory not empty. Use recursive=true to delete contents.");
    outcome = DeleteOne(r.abs, true, r.recursive, r.toTrash, r.simulate);
    return 0;
}

int32_t AnswerDelete(const DeleteRequest& r, const Outcome& outcome) {
    const ToolPayload payload;
    if (!payload)
        return INT_Delete_ErrorResponse("JSON_BUILD_FAILED", "Failed to create payload doc.");
    const int32_t d = payload.doc();
    SetStr(d, "path.input", r.pathIn);
    SetStr(d, "path.abs", r.absUtf8);
    SetStr(d, "target_type", r.targetType);
    SetNum(d, "simulate", r.simulate ? 1 : 0);
    SetNum(d, "to_trash", r.toTrash ? 1 : 0);
    SetNum(d, "deleted_count", outcome.deleted);
    SetNum(d, "failed_count", 0);
    SetStr(d, "message", outcome.message);
    if (r.simulate) {
        SetNum(d, "would_delete_count", static_cast<double>(outcome.wouldDelete.size()));
        W_JSON_EnsureArrayByPath(d, L"would_delete");
        for (const std::wstring& item : outcome.wouldDelete)
            W_JSON_ArrayAppendString(d, L"would_delete", item);
    }
    return Completed(payload.Serialize());
}

}  // namespace

int32_t FM_File_Delete(int32_t doc) {
    DeleteRequest r;
    if (const int32_t failed = ReadDeleteRequest(doc, r))
        return failed;
    if (const int32_t failed = ResolveDeleteTarget(r))
        return failed;
    Outcome outcome;
    if (const int32_t failed = DeleteTarget(r, outcome))
        return failed;
    if (outcome.failed > 0)
        return INT_Delete_ErrorResponse("DELETE_FAILED", outcome.message);
    return AnswerDelete(r, outcome);
}
