// The archive back-end's operations: stage names, the extraction with its commit over the destination, and the
// archive creation with its one-rename publication.
#include "tools/files/archive.h"

#include <windows.h>
#include <bcrypt.h>

#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "tools/files/archive_scripts.h"

namespace {

// Limits in milliseconds, used when the caller passes a timeout of 0: two minutes for extraction
// and, on the next line, four for creation.
constexpr uint32_t kUnzipDefaultTimeoutMs = 120000;
constexpr uint32_t kZipDefaultTimeoutMs = 240000;
// Caps how much of the script's error output goes into a result message, counted in wide
// characters after conversion.
constexpr size_t kQuotedErrorChars = 200;

// A blank path counts as absent without asking the system. The trimmed copy serves only that test;
// the lookup uses the path as given. Files and folders both count.
bool INT_Archive_PathExists(const std::wstring& path) {
    if (plain::Trim(path).empty())
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

// Gives INVALID_FILE_ATTRIBUTES for an empty path as well as for a failed lookup, so callers need
// to test only one value.
DWORD INT_Archive_Attributes(const std::wstring& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

// A junction or directory symlink also carries the directory bit and passes here, which is why
// callers that must not follow links test INT_Archive_IsReparsePoint as well.
bool INT_Archive_IsDirectory(const std::wstring& path) {
    const DWORD attrs = INT_Archive_Attributes(path);
    return INT_Archive_PathExists(path) && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The attributes are those of the link itself, not of its target, so a link is recognised even
// when its target is gone. A path that cannot be read gives false.
bool INT_Archive_IsReparsePoint(const std::wstring& path) {
    const DWORD attrs = INT_Archive_Attributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Gives -1 when the path cannot be read, so the caller's test for "<= 0" catches a missing and an
// empty stage file alike.
int64_t INT_Archive_FileSize64(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // Joins the two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301. The cast
    // comes first so that the product is computed in 64 bits.
    return static_cast<int64_t>(data.nFileSizeHigh) * 4294967296LL + data.nFileSizeLow;
}

// 32 lower-case hexadecimal digits from the system's random generator; empty when it fails.
std::wstring INT_Archive_RandomHex32() {
    unsigned char bytes[16];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return std::wstring();
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring hex;
    for (unsigned char b : bytes) {
        // Each byte gives two digits, high half first, so 0xA3 becomes "a3" and 16 bytes make 32
        // digits.
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

// Trailing separators go while the path is longer than a drive root.
std::wstring INT_Archive_StripTrailingSeparators(std::wstring path) {
    // "C:\data\" becomes "C:\data", while "C:\" has exactly three characters and keeps its
    // separator, without which it would no longer name the root.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// Removes the folders a failed extraction left empty above its destination, up to (not including) `stop`.
void INT_Archive_RemoveEmptyParents(std::wstring folder, const std::wstring& stop) {
    // Both sides are upper-cased before comparing, since Windows paths normally ignore case and a
    // difference in spelling must not carry the removal past the stop folder.
    const std::wstring stopKey = plain::UpperUnicode(stop);
    while (!folder.empty()) {
        // RemoveDirectoryW refuses a folder that still has content, so the climb ends at the first
        // one in use and never deletes files.
        if (plain::UpperUnicode(folder) == stopKey || !RemoveDirectoryW(folder.c_str()))
            return;
        const std::wstring parent = INT_Archive_ParentDir(folder);
        if (parent.empty() || parent == folder)
            return;
        folder = parent;
    }
}

// Builds for example "ExitCode=1: some error"; with no error text the colon is left out too.
std::wstring INT_Archive_ExitText(uint32_t exitCode, const std::string& errorText) {
    std::wstring text = L"ExitCode=" + std::to_wstring(exitCode);
    if (!errorText.empty())
        text += L": " + plain::WideReplacing(errorText).substr(0, kQuotedErrorChars);
    return text;
}

// The deepest existing folder at or above `folder`.
std::wstring INT_Archive_ExistingAnchor(std::wstring folder) {
    // With only C:\a present, C:\a\b\c steps up to C:\a\b and then to C:\a. If nothing on the way
    // exists, the topmost path reached is returned, so the result is not proof of an existing
    // folder.
    while (!INT_Archive_IsDirectory(folder)) {
        const std::wstring parent = INT_Archive_ParentDir(folder);
        if (parent.empty() || parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

// Shared by the file and folder entry points. The script writes the archive to a stage file, and
// only a stage that passes the checks is renamed to the final name. The result is the return
// value; the message explains a failure.
bool INT_Archive_Zip(const std::wstring& source,
                     const std::wstring& zipPath,
                     bool overwrite,
                     bool includeTopFolder,
                     uint32_t timeoutMs,
                     const std::wstring& levelText,
                     std::wstring& message) {
    message.clear();
    if (plain::Trim(source).empty()) {
        message = L"Empty source path.";
        return false;
    }
    if (plain::Trim(zipPath).empty()) {
        message = L"Empty zip path.";
        return false;
    }
    if (!INT_Archive_PathExists(source) && !INT_Archive_IsDirectory(source)) {
        message = L"Source not found.";
        return false;
    }
    // Case and surrounding blanks do not matter: " fastest " is accepted as FASTEST, and a blank
    // level means OPTIMAL.
    std::wstring level = plain::Upper(plain::Trim(levelText));
    if (level.empty())
        level = L"OPTIMAL";
    if (level != L"OPTIMAL" && level != L"FASTEST" && level != L"NOCOMPRESSION") {
        message = L"Invalid compression level.";
        return false;
    }
    // An early refusal that saves running the script. The destination is looked at again
    // afterwards, because it may appear while the script runs.
    if (INT_Archive_PathExists(zipPath) && !overwrite) {
        message = L"Destination archive already exists and overwrite is false.";
        return false;
    }
    const uint32_t timeout = timeoutMs == 0 ? kZipDefaultTimeoutMs : timeoutMs;
    const std::wstring random = INT_Archive_RandomHex32();
    if (random.empty()) {
        message = L"Could not generate a secure stage name.";
        return false;
    }
    // The stage sits beside the final archive, so publishing it is a rename within one folder and
    // needs no copy of the data. The random part keeps parallel runs apart.
    const std::wstring stage = zipPath + L".mcp-zip-stage-" + random + L".zip";

    uint32_t exitCode = 0;
    std::string output, errorText;
    const std::wstring script = INT_Archive_CreateScript(source, zipPath, stage, overwrite, includeTopFolder, level);
    bool ok = false;
    // The order of this chain matters: exit code and size mean something only once the process has
    // run, and the destination is examined only after the stage has proved to be a non-empty
    // regular file.
    if (!INT_Archive_RunPowerShell(script, timeout, exitCode, output, errorText)) {
        message = L"PowerShell archive process failed to start.";
    } else if (exitCode != 0 || INT_Archive_FileSize64(stage) <= 0) {
        message = L"Safe archive creation failed. " + INT_Archive_ExitText(exitCode, errorText);
    } else if (INT_Archive_IsDirectory(stage) || INT_Archive_IsReparsePoint(stage)) {
        message = L"Staged archive is missing or is a reparse point.";
    } else if (!INT_Archive_PathExists(zipPath)) {
        // Without the replace flag the rename fails if another archive has taken the name since
        // the check just above, so that archive is not overwritten.
        ok = MoveFileExW(stage.c_str(), zipPath.c_str(), 0) != 0;
        if (!ok)
            message = L"Atomic archive publication failed.";
    } else if (!overwrite) {
        message = L"Destination archive appeared while overwrite was false.";
    } else if (INT_Archive_IsDirectory(zipPath) || INT_Archive_IsReparsePoint(zipPath)) {
        message = L"Destination archive is not a safe regular file.";
    } else {
        // One rename over the old archive: a same-folder MoveFileEx replaces it whole (ReplaceFile is not atomic
        // everywhere), so a reader sees the old archive or the new one, never a mix.
        ok = MoveFileExW(stage.c_str(), zipPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!ok)
            message = L"Atomic archive replacement failed; prior archive was preserved.";
    }
    // After a successful rename the stage name no longer exists, so this concerns failures only.
    // If the leftover cannot be deleted, its path is added to the message for manual removal.
    if (!ok && INT_Archive_PathExists(stage) && !DeleteFileW(stage.c_str()))
        message += (message.empty() ? L"" : L" ") + std::wstring(L"Staged archive retained at: ") + stage;
    return ok;
}

}  // namespace

// Turns any text into a PowerShell expression that yields it again. Base64 contains no quotes,
// dollar signs or line breaks, so no character of a path can end the literal or be read as script.
// The bytes are UTF-16LE, as Encoding.Unicode expects: "A" is 41 00 and encodes to "QQA=".
std::wstring INT_Archive_PsTextLiteral(const std::wstring& text) {
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    const std::string encoded = UTL_Base64Encode(bytes);
    return L"[Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('" +
           std::wstring(encoded.begin(), encoded.end()) + L"'))";
}

// Trailing separators are dropped first, so "C:\a\b\" gives "C:\a". A name without a separator
// gives an empty string, and a drive root gives itself; loops that climb must stop on both.
std::wstring INT_Archive_ParentDir(const std::wstring& path) {
    const std::wstring p = INT_Archive_StripTrailingSeparators(path);
    size_t sep = p.rfind(L'\\');
    if (sep == std::wstring::npos)
        sep = p.rfind(L'/');
    if (sep == std::wstring::npos)
        return std::wstring();
    // In "C:\a" the last separator is at index 2, and cutting there would leave "C:", which means
    // the drive's current folder. Keeping three characters gives the root "C:\".
    if (sep == 2 && p[1] == L':')
        return p.substr(0, 3);
    return p.substr(0, sep);
}

// Deletes depth first and stops at the first failure, which can leave the tree partly removed. A
// path whose attributes cannot be read counts as already gone, and a plain file is refused.
bool INT_Archive_DeleteTree(const std::wstring& folder) {
    const DWORD attrs = INT_Archive_Attributes(folder);
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return true;
    // A link is removed as a link and its target is not entered; otherwise the deletion would
    // reach files outside the tree.
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(folder.c_str()) != 0
                                                  : DeleteFileW(folder.c_str()) != 0;
    }
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    WIN32_FIND_DATAW item;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &item);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        const std::wstring name = item.cFileName;
        // In a do-while loop, continue jumps to the condition, so the search still moves on to the
        // next entry.
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = folder + L"\\" + name;
        const bool isDir = (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isDir && !(item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            ok = INT_Archive_DeleteTree(child);
        } else {
            // A read-only attribute would make the delete call fail, so it is cleared first.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            ok = isDir ? RemoveDirectoryW(child.c_str()) != 0 : DeleteFileW(child.c_str()) != 0;
        }
    } while (ok && FindNextFileW(find, &item));
    // The search handle must be closed before the folder is removed, because an open handle on it
    // gets in the way of the removal.
    FindClose(find);
    if (!ok)
        return false;
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryW(folder.c_str()) != 0;
}

// Swaps the stage in by renames: the old destination moves to the backup name, the stage takes its
// place, then the backup is deleted. The paths must be on one volume, since MoveFileExW without
// the copy flag cannot move a folder across volumes.
bool INT_Archive_CommitStage(const std::wstring& stage,
                             const std::wstring& destination,
                             const std::wstring& backup,
                             std::wstring& message) {
    if (!INT_Archive_IsDirectory(stage) || INT_Archive_IsReparsePoint(stage)) {
        message = L"Staged directory is missing or is a reparse point.";
        return false;
    }
    if (!INT_Archive_IsDirectory(destination)) {
        if (MoveFileExW(stage.c_str(), destination.c_str(), 0))
            return true;
        message = L"Could not publish the staged extraction.";
        return false;
    }
    // MoveFileExW cannot replace an existing folder, so the old one has to step aside first. If
    // this fails, nothing has changed yet.
    if (!MoveFileExW(destination.c_str(), backup.c_str(), 0)) {
        message = L"Could not reserve the existing destination for commit.";
        return false;
    }
    if (MoveFileExW(stage.c_str(), destination.c_str(), 0)) {
        // The new content is already in place, so a backup that cannot be deleted does not turn
        // the result into a failure. Callers must therefore go by the return value: the message
        // can be non-empty on success.
        if (!INT_Archive_DeleteTree(backup))
            message = L"CLEANUP_WARNING: extraction committed; retained backup path=" + backup;
        return true;
    }
    // The stage could not be moved in, so the old folder is renamed back. If that fails too,
    // nothing stands at the destination and the message gives the paths needed to restore it by
    // hand.
    if (MoveFileExW(backup.c_str(), destination.c_str(), 0))
        message = L"Commit failed; original destination was restored.";
    else
        message = L"RECOVERY_REQUIRED: destination=" + destination + L"; backup=" + backup + L"; stage=" + stage;
    return false;
}

// The script unpacks into a stage folder next to the destination, and INT_Archive_CommitStage then
// swaps that in. The destination itself is not renamed until extraction has succeeded.
bool INT_Archive_Unzip(const std::wstring& zipPath,
                       const std::wstring& destFolder,
                       bool overwrite,
                       uint32_t timeoutMs,
                       uint32_t /*stableMs*/,
                       std::wstring& message) {
    message.clear();
    if (plain::Trim(zipPath).empty()) {
        message = L"Empty zip path.";
        return false;
    }
    if (plain::Trim(destFolder).empty()) {
        message = L"Empty destination folder.";
        return false;
    }
    if (!INT_Archive_PathExists(zipPath)) {
        message = L"Zip file not found.";
        return false;
    }
    const uint32_t timeout = timeoutMs == 0 ? kUnzipDefaultTimeoutMs : timeoutMs;
    // Without this, "D:\out\" plus the suffix would name an item inside the destination; stripped,
    // it gives the sibling "D:\out.mcp-unzip-stage-...".
    const std::wstring dest = INT_Archive_StripTrailingSeparators(destFolder);
    const std::wstring parent = INT_Archive_ParentDir(dest);
    if (parent.empty()) {
        message = L"Destination parent could not be determined.";
        return false;
    }
    // Taken before the script runs, so that the cleanup can tell folders that were already there
    // from those created on the way and leaves the former alone.
    const std::wstring anchor = INT_Archive_ExistingAnchor(parent);
    const std::wstring random = INT_Archive_RandomHex32();
    if (random.empty()) {
        message = L"Could not generate a secure stage name.";
        return false;
    }
    const std::wstring stage = dest + L".mcp-unzip-stage-" + random;
    const std::wstring backup = dest + L".mcp-unzip-backup-" + random;
    // Remembered so that a destination that appears or vanishes during the run is noticed before
    // the commit.
    const bool destExisted = INT_Archive_IsDirectory(dest);

    uint32_t exitCode = 0;
    std::string output, errorText;
    const std::wstring script = INT_Archive_ExtractScript(zipPath, dest, stage, overwrite);
    bool ok = false;
    if (!INT_Archive_RunPowerShell(script, timeout, exitCode, output, errorText))
        message = L"PowerShell archive process failed to start.";
    else if (exitCode != 0 || !INT_Archive_IsDirectory(stage))
        message = L"Safe extraction failed. " + INT_Archive_ExitText(exitCode, errorText);
    else if (INT_Archive_IsDirectory(dest) != destExisted)
        message = L"Destination presence changed during extraction; staged data was discarded.";
    else
        ok = INT_Archive_CommitStage(stage, dest, backup, message);
    if (!ok) {
        // The stage goes first, because while it exists its parent folder is not empty and could
        // not be removed in the next step.
        if (INT_Archive_IsDirectory(stage) && !INT_Archive_DeleteTree(stage))
            message += L" Staged data retained at: " + stage;
        INT_Archive_RemoveEmptyParents(parent, anchor);
    }
    return ok;
}

bool INT_Archive_ZipFile(const std::wstring& sourceFile,
                         const std::wstring& zipPath,
                         bool overwrite,
                         uint32_t timeoutMs,
                         uint32_t /*stableMs*/,
                         const std::wstring& level,
                         std::wstring& message) {
    // There is no top folder to include for a single file, hence the fixed false.
    return INT_Archive_Zip(sourceFile, zipPath, overwrite, false, timeoutMs, level, message);
}

bool INT_Archive_ZipFolder(const std::wstring& sourceFolder,
                           const std::wstring& zipPath,
                           bool overwrite,
                           bool includeTopFolder,
                           uint32_t timeoutMs,
                           uint32_t /*stableMs*/,
                           const std::wstring& level,
                           std::wstring& message) {
    // INT_Archive_Zip accepts a file as well as a folder, so the folder requirement has to be
    // enforced here.
    if (!INT_Archive_IsDirectory(sourceFolder)) {
        message = L"Source folder not found.";
        return false;
    }
    return INT_Archive_Zip(sourceFolder, zipPath, overwrite, includeTopFolder, timeoutMs, level, message);
}
