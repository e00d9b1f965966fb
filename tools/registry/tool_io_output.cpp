/*
 * Chooses where a tool's result goes, stores it there, checks that it arrived and reports the
 * outcome as JSON. MCP_IO_SaveResultToResultNode runs the whole path: INT_IO_ReadOutputArgs picks
 * text, memory or file, MCP_IO_WriteResult stores and verifies, and MCP_IO_BuildOutcomeJson turns
 * the collected facts into an object under "io". The steps hand those facts on in string packs. A
 * file write holds the process's file transaction lock from the existence check to the last
 * comparison or rollback. The file operations go through a replaceable table, so a test can stand
 * in for the disk.
 */
#include "tools/registry/tool_io_output.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "json/json.h"
#include "tools/registry/outcome.h"
#include "core/plain_text.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_codec.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/registry/tool_io_source.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

// A line break that first appears after this point is not seen, and the style then stays "".
constexpr size_t kMetadataScanBytes = 65536;  // the line-ending analysis looks at this much of the written file

// --- file operations (seam); g_fileOpsLock guards g_fileOps, which is copied out before use.
std::mutex g_fileOpsLock;
// A null entry selects the matching Real function; FileOps fills it in on its copy.
ToolIoFileOps g_fileOps;

constexpr DWORD kCompareChunk = 1u << 20;  // bytes read per step when a file is compared with expected bytes

// Returns 1 for equal, 0 for different and -1 for unreadable. Callers need the last two apart:
// WriteFileOutput goes on when the old file merely differs, but gives up before writing when it
// cannot be read.
int32_t RealCompare(const std::wstring& path, const std::string& bytes) {
    // Sharing reads only makes the open fail while another handle has the file open for writing,
    // so a file that is still being written counts as unreadable.
    const HANDLE h = CreateFileW(UTL_ToLongPathW(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return -1;
    }
    LARGE_INTEGER size{};
    int32_t result = 1;
    if (!GetFileSizeEx(h, &size)) {
        result = -1;
    } else if (static_cast<uint64_t>(size.QuadPart) != bytes.size()) {
        result = 0;
    } else {
        // The buffer is never larger than the content: 5 bytes give a 5-byte chunk, and 3 MiB are
        // read in three passes of 1 MiB. With empty content the loop does not run, as equal sizes
        // already settle it.
        std::string chunk(std::min<size_t>(kCompareChunk, bytes.size()), '\0');
        size_t done = 0;
        while (result == 1 && done < bytes.size()) {
            const DWORD want = static_cast<DWORD>(std::min<size_t>(chunk.size(), bytes.size() - done));
            DWORD got = 0;
            // A short read would leave part of the chunk holding older data, so it counts as
            // unreadable and is not compared.
            if (!ReadFile(h, &chunk[0], want, &got, nullptr) || got != want) {
                result = -1;
            } else if (std::memcmp(chunk.data(), bytes.data() + done, want) != 0) {
                result = 0;
            }
            done += got;
        }
    }
    CloseHandle(h);
    return result;
}

constexpr DWORD kWriteChunk = 1u << 24;  // bytes per WriteFile call

// Replaces the target with `bytes` so that at every moment the target is either the old file or the new one:
// the bytes go to a hidden temporary sibling, are flushed and compared, and the sibling is renamed over the
// target in one step (MOVEFILE_REPLACE_EXISTING). The caller verifies the target afterwards. The target's
// attributes are kept; a folder, or an existing target with overwrite 0, is refused. 1 on success.
int32_t RealReplace(const std::wstring& path, const std::string& bytes, int32_t overwrite) {
    const std::wstring target = UTL_ToLongPathW(path);
    const DWORD attrs = GetFileAttributesW(target.c_str());
    const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    // Decided before a temporary file exists, so there is nothing to clean up on this return.
    if ((exists && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) || (exists && overwrite == 0)) {
        return 0;
    }
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails when the name is taken, so a clash leads to another id and never to writing
    // into a file that is already there. Other open failures use up the attempts in the same way.
    for (int32_t attempt = 0; attempt < kAtomicTempAttempts && h == INVALID_HANDLE_VALUE; ++attempt) {
        const std::wstring id = UTL_RandomHexId();
        if (id.empty()) {
            return 0;
        }
        // The sibling lies in the target's own folder and so on the same volume. The final
        // MoveFileExW has no MOVEFILE_COPY_ALLOWED and would fail across volumes.
        temp = target + L".mcp-tmp-" + id + L".tmp";
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(kWriteChunk, bytes.size() - done));
        DWORD wrote = 0;
        ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) != 0 && wrote == chunk;
        done += wrote;
    }
    // FlushFileBuffers stands before the && so that it runs even after a failed write. The handle
    // must be closed before the comparison below: it was opened with share mode 0, which would
    // block a second open.
    ok = FlushFileBuffers(h) != 0 && ok;
    CloseHandle(h);
    // The attributes are set before the move because the rename carries them to the target. This
    // also takes the hidden and temporary flags off, which a new file would otherwise keep.
    ok =
        ok && RealCompare(temp, bytes) == 1 && SetFileAttributesW(temp.c_str(), exists ? attrs : FILE_ATTRIBUTE_NORMAL);
    ok = ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        // The old target's attributes may include read-only, which makes DeleteFileW fail, so they
        // are reset before the temporary file is deleted.
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
        return 0;
    }
    return 1;
}

// TRUE makes CopyFileW fail when the backup name is taken, so a backup never overwrites another
// file.
int32_t RealBackup(const std::wstring& path, const std::wstring& backupPath) {
    return CopyFileW(UTL_ToLongPathW(path).c_str(), UTL_ToLongPathW(backupPath).c_str(), TRUE) != 0 ? 1 : 0;
}

// This is a move, so on success the backup no longer exists under its own name.
// MOVEFILE_WRITE_THROUGH holds the call until the move has reached the disk.
int32_t RealRestore(const std::wstring& backupPath, const std::wstring& path) {
    return MoveFileExW(UTL_ToLongPathW(backupPath).c_str(), UTL_ToLongPathW(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? 1
               : 0;
}

int32_t RealRemove(const std::wstring& path) {
    return DeleteFileW(UTL_ToLongPathW(path).c_str()) != 0 ? 1 : 0;
}

// Nulls are replaced entry by entry, so a table that sets only compare still gets the real
// replace, backup, restore and remove. A write takes one copy and uses it to the end, so a swap
// cannot mix two tables within one write.
ToolIoFileOps FileOps() {
    ToolIoFileOps ops;
    {
        std::lock_guard<std::mutex> lock(g_fileOpsLock);
        ops = g_fileOps;
    }
    if (ops.replace == nullptr) {
        ops.replace = &RealReplace;
    }
    if (ops.compare == nullptr) {
        ops.compare = &RealCompare;
    }
    if (ops.backup == nullptr) {
        ops.backup = &RealBackup;
    }
    if (ops.restore == nullptr) {
        ops.restore = &RealRestore;
    }
    if (ops.remove == nullptr) {
        ops.remove = &RealRemove;
    }
    return ops;
}

// A name beside the target for its backup copy; a random part keeps concurrent writers apart.
std::wstring BackupName(const std::wstring& target) {
    static std::atomic<uint32_t> counter{0};
    std::wstring id = UTL_RandomHexId();
    if (id.empty()) {
        // Without a random id, the process id and a counter make the name: the first two such
        // calls in process 4120 give "4120-0" and "4120-1".
        id = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    }
    return target + L".mcp-bak-" + id + L".tmp";
}

// The result is always false, so a failing caller can fill both outputs and return in one
// statement.
bool Err(std::string& code, std::wstring& message, const std::string& c, const std::wstring& m) {
    code = c;
    message = m;
    return false;
}

// Callers take an empty result to mean "not recorded", so they need no separate test for a missing
// key.
std::string PackValue(const std::string& pack, const char* key) {
    std::string v;
    INT_OutcomePack_Get(pack, key, v);
    return v;
}

// Text that the strict decoder refuses goes through the library's converter instead, so callers
// have no failure to handle.
std::wstring Utf16Of(const std::string& utf8) {
    std::wstring w;
    if (!INT_IO_DecodeUtf8Strict(utf8, w)) {
        w = W_JSON_Utf8ToWString(utf8);
    }
    return w;
}

// Same two steps in the other direction. WriteMemory depends on it to compare values, since the
// result is UTF-16 and the store's recall returns UTF-8.
std::string Utf8Of(const std::wstring& text) {
    std::string s;
    if (!INT_IO_Utf16ToUtf8(text, s)) {
        s = Utf8(text);
    }
    return s;
}

// std::stod reads a leading number and ignores what follows: "2.6" gives 3 and "5 x" gives 5.
// Blank or non-numeric text throws, and the fallback is returned.
int64_t RoundedNumber(const std::string& text, int64_t fallback) {
    try {
        return static_cast<int64_t>(std::llround(std::stod(Trim(text))));
    } catch (...) {
        return fallback;
    }
}

// The groups of kOutputTargetArgs, in its order: kind, name, memory key, file path.
constexpr std::span<const char* const> kOutputKindArgs = std::span(kOutputTargetArgs).subspan(0, 2);
constexpr std::span<const char* const> kOutputNameArgs = std::span(kOutputTargetArgs).subspan(2, 2);
constexpr std::span<const char* const> kOutputMemoryKeyArgs = std::span(kOutputTargetArgs).subspan(4, 4);
constexpr std::span<const char* const> kOutputFilePathArgs = std::span(kOutputTargetArgs).subspan(8, 4);
// The groups of kOutputFlagArgs, in its order: overwrite, the persistence word, the persistence flags.
constexpr std::span<const char* const> kOverwriteArgs = std::span(kOutputFlagArgs).subspan(0, 3);
constexpr const char* kPersistModeArg = kOutputFlagArgs[3];
constexpr std::span<const char* const> kPersistFlagArgs = std::span(kOutputFlagArgs).subspan(4);
// Only the lengths are checked: 2 + 2 + 4 + 4 = 12 names, and 3 + 1 + 7 = 11 flags. Reordering
// names inside a shared list still compiles but moves arguments into another group, so the offsets
// above must be changed together with the lists.
static_assert(std::size(kOutputTargetArgs) == 12 && std::size(kOutputFlagArgs) == 11,
              "the output argument groups above follow the layout of the shared lists");

// One output argument group: the text of its first present argument ("" when that argument holds an array, an
// object or a blank value).
std::string GroupText(const ToolArgs& args, std::span<const char* const> names) {
    for (const char* name : names) {
        if (args.Has(name)) {
            return Trim(args.Text(name));
        }
    }
    return std::string();
}

// Sets all three flags at once, so a caller that wants to keep an earlier value has to pass it in
// again.
void RecordState(std::string& pack, int32_t written, int32_t verified, int32_t restored) {
    INT_OutcomePack_Set(pack, "written", written != 0 ? "1" : "0");
    INT_OutcomePack_Set(pack, "verified", verified != 0 ? "1" : "0");
    INT_OutcomePack_Set(pack, "restored", restored != 0 ? "1" : "0");
}

// What a reader of the written file can tell from its bytes: the encoding number by byte-order mark (2 UTF-8,
// 3 UTF-16LE, 6 UTF-16BE, 5 none), the mark flag, and the line-ending style of the first 64 KB ("CRLF" when a
// CR LF occurs, else "LF", else "CR", else "").
struct FileLook {
    int32_t encId = 5;
    int32_t bom = 0;
    std::string style;
};

FileLook LookAt(const std::string& bytes) {
    FileLook look;
    // The cast is needed because plain char may be signed; byte 0xFF would then compare as -1 and
    // no mark would be found.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    int32_t unit = 1;
    int32_t lowFirst = 1;
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        look.encId = 3;
        look.bom = 1;
        unit = 2;
    } else if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        look.encId = 6;
        look.bom = 1;
        unit = 2;
        lowFirst = 0;
    } else if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        look.encId = 2;
        look.bom = 1;
    }
    const size_t end = std::min(bytes.size(), kMetadataScanBytes);
    bool crlf = false;
    bool lf = false;
    bool cr = false;
    // Builds one code unit: bytes 0D 00 give 13 with the low byte first, and 00 0D give 13 with
    // the high byte first.
    const auto codeAt = [&](size_t i) -> int32_t {
        if (unit == 1) {
            return b(i);
        }
        return lowFirst ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1));
    };
    // Starts behind the mark, 2 bytes for UTF-16 and 3 for UTF-8, and stops when a whole unit no
    // longer fits, so an odd byte at the end is not read as half a unit.
    for (size_t i = static_cast<size_t>(look.bom != 0 ? (unit == 2 ? 2 : 3) : 0); i + unit <= end; i += unit) {
        const int32_t c = codeAt(i);
        if (c == 13) {
            // The LF of a pair is not skipped, so lf is set on the next step as well; that is why
            // crlf is tested first when the style is chosen. A CR in the last scanned unit counts
            // as a lone CR, whatever follows the limit.
            if (i + 2 * unit <= end && codeAt(i + unit) == 10) {
                crlf = true;
            } else {
                cr = true;
            }
        } else if (c == 10) {
            lf = true;
        }
    }
    look.style = crlf ? "CRLF" : (lf ? "LF" : (cr ? "CR" : ""));
    return look;
}

// Compares the written bytes with the source file's description, on the points the reader above can see: the
// byte-order mark always; the line-ending style only for a uniform source style, a file in which the reader
// found a break, and encodings it scans correctly (single bytes, or UTF-16 with a mark). True when consistent.
bool MetadataConsistent(const std::string& written, const std::string& srcPack) {
    const FileLook look = LookAt(written);
    const int64_t encId = RoundedNumber(PackValue(srcPack, "file_enc_id"), 0);
    const int64_t bomFlag = RoundedNumber(PackValue(srcPack, "file_bom_flag"), 0);
    int32_t expectedId = 5;
    int32_t expectedBom = 0;
    // Ids 2 and 3 are expected to show a mark whatever the flag says, while 6 needs file_bom_flag.
    // Every other id should look like 5, no mark: a source with id 1 matches a written file that
    // LookAt reports as 5.
    if (encId == 2 || encId == 3 || (encId == 6 && bomFlag != 0)) {
        expectedId = static_cast<int32_t>(encId);
        expectedBom = 1;
    }
    if (look.encId != expectedId || look.bom != expectedBom) {
        return false;
    }
    const std::string style = Upper(Trim(PackValue(srcPack, "file_line_ending")));
    const bool uniform = style == "CRLF" || style == "LF" || style == "CR";
    const bool readable = encId == 1 || encId == 2 || encId == 5 || encId == 3 || (encId == 6 && bomFlag != 0);
    // Example: for a CRLF source, output with only lone LFs looks like "LF" and is refused. Output
    // with one CR LF among lone LFs still looks like "CRLF" and passes, and output without a break
    // has an empty style and passes too.
    if (uniform && readable && !look.style.empty() && look.style != style) {
        return false;
    }
    return true;
}

// Nothing is stored for a text result, so written stays 0 and verified is 1 at once. The text
// travels back in outcomeText, which MCP_IO_SaveResultToResultNode passes on to become
// "result_text". A changedHint other than 0 or 1 is recorded as "unknown".
bool WriteText(int32_t changedHint, const std::wstring& resultText, std::string& outPack, std::wstring& outcomeText) {
    outcomeText = resultText;
    INT_OutcomePack_Set(outPack, "changed", changedHint == 0 ? "0" : (changedHint == 1 ? "1" : "unknown"));
    RecordState(outPack, 0, 1, 0);
    return true;
}

// Recalls, stores, then recalls again: the first recall shows whether the key exists and already
// holds the value, the last one proves that the new value can be read back.
bool WriteMemory(const std::wstring& outName,
                 int32_t overwrite,
                 const std::wstring& resultText,
                 int32_t persist,
                 std::string& outPack,
                 std::string& code,
                 std::wstring& message) {
    const std::string key = Trim(Utf8Of(outName));
    if (key.empty()) {
        return Err(code, message, "INVALID_PARAMETER", L"Output memory key is empty.");
    }
    if (!INT_IO_MemoryAvailable()) {
        return Err(code, message, kMemoryUnavailableCode, kMemoryUnavailableMessage);
    }
    const std::wstring key16 = Utf16Of(key);
    int32_t found = 0;
    int32_t fromMemory = 0;
    std::string type;
    const std::string newValue = Utf8Of(resultText);
    const std::string old = INT_IO_MemoryRecallEx(key, found, fromMemory, type);
    if (found != 0) {
        // This rule comes before the equality test, so with overwrite 0 an existing key fails even
        // when it already holds the same value.
        if (overwrite == 0) {
            return Err(code, message, "TARGET_EXISTS",
                       L"Memory key already exists and overwrite is false: '" + key16 + L"'.");
        }
        // An equal value is not stored again. mem_persist_flag is then not recorded, so the
        // outcome has no "memory" object.
        if (old == newValue) {
            INT_OutcomePack_Set(outPack, "changed", "0");
            RecordState(outPack, 0, 1, 0);
            return true;
        }
    }
    if (INT_IO_MemoryStore(key, resultText, persist) == 0) {
        return Err(code, message, "MEMORY_STORE_FAILED", L"Failed to store updated value into key: '" + key16 + L"'.");
    }
    const std::string back = INT_IO_MemoryRecallEx(key, found, fromMemory, type);
    if (found == 0 || back != newValue) {
        // The store has accepted the value by now, so written is recorded before failing.
        // MCP_IO_WriteResult reads this entry back and keeps it when it records the final flags of
        // a failure.
        INT_OutcomePack_Set(outPack, "written", "1");
        return Err(code, message, "MEMORY_VERIFY_FAILED",
                   L"Stored value could not be verified in key: '" + key16 + L"'.");
    }
    INT_OutcomePack_Set(outPack, "changed", "1");
    RecordState(outPack, 1, 1, 0);
    INT_OutcomePack_Set(outPack, "mem_persist_flag", persist != 0 ? "1" : "0");
    return true;
}

// Starts at zero and is raised step by step, so a failure reports how far the write had come.
struct WriteState {
    int32_t written = 0;
    int32_t verified = 0;
    int32_t restored = 0;
};

// Puts the target back as it was before the write: the backup moved over it, or no file at all when there was
// none. Adds a sentence about the outcome to the message.
// The backup is used up either way (moved over the target, or left in place and named in the message).
void Restore(const ToolIoFileOps& ops,
             const std::wstring& path,
             std::wstring& backup,
             WriteState& state,
             std::wstring& message) {
    if (!backup.empty()) {
        if (ops.restore(backup, path) != 0) {
            state.restored = 1;
            message += L" The previous content was restored.";
        } else {
            message += L" Restoring the previous content failed; it is kept in " + backup + L".";
        }
        // Cleared whether or not the move worked. After a failed restore the backup is the only
        // copy of the old content, and the caller's dropBackup would delete it if the name were
        // still set.
        backup.clear();
        return;
    }
    // No backup means there was no file before, so undoing the write means removing the target. A
    // target that is already gone counts as restored.
    if (UTL_FileExistsW(path) == 0 || ops.remove(path) != 0) {
        state.restored = 1;
        message += L" The new file was removed.";
    } else {
        message += L" Removing the new file failed.";
    }
}

bool WriteFileOutput(const std::wstring& outName,
                     int32_t overwrite,
                     const std::wstring& resultText,
                     const std::string& srcPack,
                     std::string& outPack,
                     std::string& code,
                     std::wstring& message) {
    WriteState state;
    std::wstring backup;  // the previous content while the write is not yet verified
    const ToolIoFileOps ops = FileOps();
    // Captures state by reference, so a failure raised after Restore reports the restored flag
    // that Restore has just set.
    const auto fail = [&](const std::string& c, const std::wstring& m) {
        Err(code, message, c, m);
        RecordState(outPack, state.written, state.verified, state.restored);
        return false;
    };
    const std::string path = Trim(Utf8Of(outName));
    if (path.empty()) {
        return fail("INVALID_PARAMETER", L"Output file path is empty.");
    }
    // Tested on the path as it was sent, because a resolved path may no longer show its ".."
    // parts.
    if (INT_IO_PathHasTraversal(path)) {
        return fail("PATH_TRAVERSAL", L"Path traversal ('..') is not allowed in output_name.");
    }
    const std::string resolved = UTL_ResolvePath(path);
    // UTL_ResolvePath can report a failure inside its result, as text that starts with "ERR::", so
    // an empty string is not the only sign of one.
    if (resolved.empty() || resolved.compare(0, 5, "ERR::") == 0) {
        return fail("BAD_PATH", L"Output file path could not be resolved.");
    }
    const std::wstring target = Utf16Of(resolved);
    // The whole sequence (compare, backup, replace, verify, restore) runs under the process's file transaction
    // lock that every atomic file writer of this process takes (UTL_AtomicReplaceFile among them), so none of
    // them changes the target in between.
    intptr_t txn = 0;
    if (UTL_FileTxn_Lock(txn) == 0) {
        return fail("FILE_WRITE_FAILED", L"Failed to write output file: " + target + L" (file transaction lock busy).");
    }
    // Releases the lock on each return below. It is created only after the lock was obtained, so
    // it never unlocks one that is not held.
    struct TxnRelease {
        intptr_t handle;
        ~TxnRelease() { UTL_FileTxn_Unlock(handle); }
    } release{txn};
    // Asked only once the lock is held; an earlier answer could be out of date because of another
    // writer that uses the same lock.
    const bool existed = UTL_FileExistsW(target) != 0;
    if (existed && overwrite == 0) {
        return fail("TARGET_EXISTS", L"Output file already exists and overwrite is false: " + target);
    }
    std::string bytes;
    // Encoding comes before any change on disk, so text that cannot be encoded fails with the
    // target untouched and no backup to remove.
    if (!INT_IO_ApplyFileEncoding(resultText, srcPack, bytes, code, message)) {
        if (code.empty()) {
            code = "ENCODE_FAILED";
        }
        if (message.empty()) {
            message = L"Failed to encode output for file write.";
        }
        RecordState(outPack, 0, 0, 0);
        return false;
    }
    // AddFileObject looks for these two entries to decide whether the outcome gets a "file"
    // object.
    INT_OutcomePack_Set(outPack, "path_abs", resolved);
    INT_OutcomePack_Set(outPack, "bytes_expected", std::to_string(bytes.size()));
    if (existed) {
        // "Unchanged" is judged by the target's own bytes; a target that changes is first copied aside so that
        // a failed write can be rolled back.
        const int32_t same = ops.compare(target, bytes);
        if (same == 1) {
            // Nothing is written, so written is 0, yet verified is 1 because the comparison has
            // just proved the content.
            INT_OutcomePack_Set(outPack, "changed", "0");
            RecordState(outPack, 0, 1, 0);
            return true;
        }
        backup = BackupName(target);
        // When the target could not be read (-1), the || skips the copy and the call fails before
        // anything has changed.
        if (same < 0 || ops.backup(target, backup) == 0) {
            // A failed copy may have left part of a backup behind. When there is none the delete
            // fails, and its result is ignored.
            ops.remove(backup);
            return fail("FILE_READ_ERROR", L"Could not read existing output file for rollback: " + target);
        }
    }
    // backup is empty for a new target and after Restore has dealt with it; there is nothing to
    // delete then.
    const auto dropBackup = [&]() {
        if (!backup.empty()) {
            ops.remove(backup);
        }
    };
    if (ops.replace(target, bytes, overwrite) == 0) {
        // A replacement that failed late may have put the new bytes in place: make sure the old state stands.
        std::wstring note;
        const bool existsNow = UTL_FileExistsW(target) != 0;
        // Rolls back when the file has appeared or vanished, or when it already holds the new
        // bytes. Otherwise the old state still stands and the backup is simply deleted.
        if (existsNow != existed || (existsNow && ops.compare(target, bytes) == 1)) {
            Restore(ops, target, backup, state, note);
        }
        dropBackup();
        return fail("FILE_WRITE_FAILED", L"Failed to write output file: " + target + note);
    }
    state.written = 1;
    // Checks the target itself; RealReplace compares only its temporary file, before the move.
    const int32_t verified = ops.compare(target, bytes);
    if (verified != 1) {
        std::wstring m = verified < 0 ? L"Could not read back output file for verification: " + target
                                      : L"Written file bytes do not match expected content.";
        Restore(ops, target, backup, state, m);
        dropBackup();
        return fail("FILE_VERIFY_FAILED", m);
    }
    state.verified = 1;
    // The file now holds exactly `bytes`, so its metadata is read from them.
    if (RoundedNumber(PackValue(srcPack, "file_analyze_ok"), 0) != 0 &&
        Upper(PackValue(srcPack, "path_abs")) == Upper(resolved) && !MetadataConsistent(bytes, srcPack)) {
        // Reached only when the target is the file the source was read from, with paths compared
        // without regard to case; another target has no earlier encoding to keep. written and
        // verified stay 1 in the report, and restored tells whether the old content is back.
        std::wstring m = L"File encoding/BOM/line-ending changed unexpectedly.";
        Restore(ops, target, backup, state, m);
        dropBackup();
        return fail("FILE_METADATA_CHANGED", m);
    }
    // The backup is given up only here, after the last check that could still need it.
    dropBackup();
    INT_OutcomePack_Set(outPack, "changed", "1");
    RecordState(outPack, 1, 1, 0);
    return true;
}

// Adds one member to an object node; false when the library refused it.
bool AddMember(int32_t parent, const std::wstring& key, int32_t type, const std::wstring& value, int32_t* created) {
    W_JSON_Repair();
    const int32_t node = W_JSON_Node_Create(type, parent, key, value);
    if (node <= 0) {
        return false;
    }
    // Success is judged by the library's last-error value, read straight after the call, so no
    // other library call may come between the two.
    W_JSON_Node_AddChild(parent, node, key);
    if (W_JSON_GetLastError() != kJsonErrNone) {
        return false;
    }
    if (created != nullptr) {
        *created = node;
    }
    return true;
}

// A blank or non-numeric value reads as false, since the fallback is 0.
std::wstring BoolText(const std::string& v) {
    return RoundedNumber(v, 0) != 0 ? L"true" : L"false";
}

}  // namespace

// A table of nulls brings the real functions back. The returned table can be installed again later
// to undo the change.
ToolIoFileOps MCP_IO_SetFileOps(const ToolIoFileOps& ops) {
    std::lock_guard<std::mutex> lock(g_fileOpsLock);
    const ToolIoFileOps old = g_fileOps;
    g_fileOps = ops;
    return old;
}

// Flags count as well: a call that sends only an overwrite argument already has an explicit
// output.
bool INT_IO_HasExplicitOutput(int32_t doc) {
    const ToolArgs args(doc);
    return args.HasAny(kOutputTargetArgs) || args.HasAny(kOutputFlagArgs);
}

// Returns 0 when no kind was sent, 1 with kindWord set, and -1 with error set. A kind that is
// present but blank is an error here, whereas ResolveOutputKind treats a blank kind as not given.
int32_t INT_IO_ReadOutputKind(int32_t doc, std::string& kindWord, std::string& error) {
    kindWord.clear();
    error.clear();
    const ToolArgs args(doc);
    if (!args.HasAny(kOutputKindArgs)) {
        return 0;
    }
    const std::string text = Lower(GroupText(args, kOutputKindArgs));
    if (text.empty()) {
        error = "output_kind is empty";
        return -1;
    }
    if (text != "same" && text != "text" && text != "memory" && text != "file") {
        error = "output_kind must be one of: same|text|memory|file";
        return -1;
    }
    kindWord = text;
    return 1;
}

// Returns true on each path: a setting that cannot be read leaves persist at 0 and does not fail
// the call. A recognised word decides before the flags are looked at; an unrecognised one falls
// through to them.
bool INT_IO_ReadPersistFlag(int32_t doc, int32_t& persist) {
    persist = 0;
    const ToolArgs args(doc);
    if (args.Has(kPersistModeArg)) {
        const std::string text = Lower(Trim(args.Text(kPersistModeArg)));
        if (text == "persistent" || text == "persist" || text == "perm") {
            persist = 1;
            return true;
        }
        if (text == "temp" || text == "temporary" || text == "tmp") {
            return true;
        }
    }
    for (const char* name : kPersistFlagArgs) {
        if (!args.Has(name)) {
            continue;
        }
        // The first flag that reads as a boolean decides; ToolArgs::Boolean cannot tell a refused value from the
        // fallback, so the reader's own status is used.
        int32_t value = 0;
        if (JSON_ReadArgBoolean(doc, ToolArgs::Path(name), value) != 0) {
            persist = value != 0 ? 1 : 0;
            return true;
        }
    }
    return true;
}

namespace {

// The first overwrite argument sent decides (default 1); it must be a boolean, 0/1 or a flag word.
bool ReadOverwrite(const ToolArgs& args, int32_t& overwrite, std::string& code, std::wstring& message) {
    for (const char* name : kOverwriteArgs) {
        if (!args.Has(name)) {
            continue;
        }
        if (!args.ReadStrictFlag(name, true, overwrite)) {
            // Puts the default back, whatever the refused read left in it.
            overwrite = 1;
            return Err(code, message, "INVALID_PARAMETER", L"overwrite must be a boolean or documented boolean value.");
        }
        // Once one spelling has been sent the later ones are not read, even if they disagree with
        // it.
        break;
    }
    return true;
}

// The output arguments of a call, each group read as its first present spelling.
struct OutputTargetArgs {
    std::string kind;  // lower case
    std::string name;
    std::string memoryKey;
    std::string filePath;

    // Also true when arguments were sent but were all blank; such a call is handled like one that
    // named no output.
    bool Empty() const { return kind.empty() && name.empty() && memoryKey.empty() && filePath.empty(); }
};

OutputTargetArgs ReadOutputTargetArgs(const ToolArgs& args) {
    OutputTargetArgs t;
    t.kind = Lower(GroupText(args, kOutputKindArgs));
    t.name = GroupText(args, kOutputNameArgs);
    t.memoryKey = GroupText(args, kOutputMemoryKeyArgs);
    t.filePath = GroupText(args, kOutputFilePathArgs);
    return t;
}

// The output kind and name the arguments ask for; `same` when they leave the output to the source. An explicit
// memory key or file path must agree with output_kind.
bool ResolveOutputKind(const OutputTargetArgs& t,
                       int32_t& outKind,
                       std::wstring& outName,
                       bool& same,
                       std::string& code,
                       std::wstring& message) {
    same = false;
    if (t.Empty()) {
        same = true;
        return true;
    }
    // Tested before the kind, so sending both targets is refused whatever output_kind says.
    if (!t.memoryKey.empty() && !t.filePath.empty()) {
        return Err(code, message, "INVALID_PARAMETER",
                   L"Specify only one output target: output_memory_key OR output_file_path.");
    }
    // At most one of the two is set by now, so one kind and one name can stand for it. With
    // neither set, the kind is 0 and the name is the empty file path.
    const int32_t explicitKind = !t.memoryKey.empty() ? kIoSourceMemory : !t.filePath.empty() ? kIoSourceFile : 0;
    const std::string& explicitName = !t.memoryKey.empty() ? t.memoryKey : t.filePath;
    if (t.kind.empty()) {
        // Without a kind or an explicit target, only a plain name can have been sent, because the
        // empty case returned above. The output then follows the source, and that name is not
        // used.
        same = explicitKind == 0;
        if (!same) {
            outKind = explicitKind;
            outName = Utf16Of(explicitName);
        }
    } else if (t.kind == "same" || t.kind == "text") {
        if (explicitKind != 0) {
            return Err(code, message, "INVALID_PARAMETER",
                       L"output_kind='" + Wide(t.kind) + L"' conflicts with explicit output target (memory/file).");
        }
        // For "same", outKind stays 0 here; INT_IO_ReadOutputArgs replaces it with the kind of the
        // source.
        same = t.kind == "same";
        outKind = t.kind == "text" ? kIoSourceText : 0;
    } else if (t.kind == "memory") {
        if (explicitKind == kIoSourceFile) {
            return Err(code, message, "INVALID_PARAMETER",
                       L"output_kind='memory' conflicts with explicit output_file_path.");
        }
        outKind = kIoSourceMemory;
        // This may be empty, since output_kind alone is accepted; FillOutputName then looks for a
        // name elsewhere.
        outName = Utf16Of(explicitName);
    } else if (t.kind == "file") {
        if (explicitKind == kIoSourceMemory) {
            return Err(code, message, "INVALID_PARAMETER",
                       L"output_kind='file' conflicts with explicit output_memory_key.");
        }
        outKind = kIoSourceFile;
        outName = Utf16Of(explicitName);
    } else {
        return Err(code, message, "INVALID_PARAMETER", L"Invalid output_kind. Use: same|text|memory|file.");
    }
    return true;
}

// A memory or file output needs a name: the explicit target, else output_name, else the source's own name when
// the output goes where the source came from.
bool FillOutputName(const OutputTargetArgs& t,
                    int32_t srcKind,
                    const std::wstring& srcName,
                    int32_t& outKind,
                    std::wstring& outName,
                    std::string& code,
                    std::wstring& message) {
    // By this point other kinds mean a text output, which has no name.
    if (outKind != kIoSourceMemory && outKind != kIoSourceFile) {
        outName.clear();
        return true;
    }
    if (Trim(Utf8Of(outName)).empty()) {
        outName = Utf16Of(t.name);
    }
    // Example: a file source notes.txt with output_kind "file" and no name writes back to
    // notes.txt. With output_kind "memory" the kinds differ, the file's name is not taken for a
    // key, and the call fails with MISSING_PARAMETER.
    if (Trim(Utf8Of(outName)).empty() && outKind == srcKind && !srcName.empty()) {
        outName = srcName;
    }
    if (Trim(Utf8Of(outName)).empty()) {
        // Both outputs are reset so that a failed choice cannot pass for a usable one.
        outKind = 0;
        outName.clear();
        return Err(code, message, "MISSING_PARAMETER",
                   L"Output target name required for output_kind memory/file (output_name or output_*).");
    }
    return true;
}

}  // namespace

// Settles overwrite first, then the target. srcKind and srcName are needed because a call without
// output arguments sends its result back to where the source came from.
bool INT_IO_ReadOutputArgs(int32_t doc,
                           int32_t srcKind,
                           const std::wstring& srcName,
                           int32_t& outKind,
                           std::wstring& outName,
                           int32_t& overwrite,
                           std::string& code,
                           std::wstring& message) {
    outKind = 0;
    outName.clear();
    overwrite = 1;
    code.clear();
    message.clear();
    const ToolArgs args(doc);
    if (!ReadOverwrite(args, overwrite, code, message)) {
        return false;
    }
    const OutputTargetArgs target = ReadOutputTargetArgs(args);
    bool same = false;
    if (!ResolveOutputKind(target, outKind, outName, same, code, message)) {
        return false;
    }
    if (same) {
        // A source that is neither a file nor a memory key has no place to write back to, so its
        // result is returned as text.
        const bool toSource = srcKind == kIoSourceFile || srcKind == kIoSourceMemory;
        outKind = toSource ? srcKind : kIoSourceText;
        outName = toSource ? srcName : std::wstring();
        return true;
    }
    return FillOutputName(target, srcKind, srcName, outKind, outName, code, message);
}

// Resets its outputs first, so outPack describes this write alone. Kind, name and overwrite are
// recorded before anything is stored, so they are present when storing fails, too.
bool MCP_IO_WriteResult(int32_t outKind,
                        const std::wstring& outName,
                        int32_t overwrite,
                        const std::wstring& resultText,
                        const std::string& srcPack,
                        const std::string& /*srcRawBytes*/,
                        int32_t persist,
                        int32_t changedHint,
                        std::string& outPack,
                        std::wstring& outcomeText,
                        std::string& code,
                        std::wstring& message) {
    outPack.clear();
    outcomeText.clear();
    code.clear();
    message.clear();
    if (outKind != kIoSourceText && outKind != kIoSourceMemory && outKind != kIoSourceFile) {
        RecordState(outPack, 0, 0, 0);
        return Err(code, message, "INTERNAL_ERROR", L"MCP_IO_WriteResult: Unsupported OutKind.");
    }
    INT_OutcomePack_Set(outPack, "out_kind", INT_IO_SourceKindName(outKind));
    INT_OutcomePack_Set(outPack, "out_name", Utf8Of(outName));
    INT_OutcomePack_Set(outPack, "overwrite", overwrite != 0 ? "1" : "0");
    if (outKind == kIoSourceText) {
        return WriteText(changedHint, resultText, outPack, outcomeText);
    }
    if (outKind == kIoSourceMemory) {
        if (!WriteMemory(outName, overwrite, resultText, persist, outPack, code, message)) {
            std::string written;
            INT_OutcomePack_Get(outPack, "written", written);
            RecordState(outPack, written == "1" ? 1 : 0, 0, 0);
            return false;
        }
        return true;
    }
    return WriteFileOutput(outName, overwrite, resultText, srcPack, outPack, code, message);
}

namespace {

bool AddTextMember(int32_t parent, const wchar_t* key, const std::string& value) {
    return AddMember(parent, key, kJsonTypeString, Utf16Of(value), nullptr);
}

// A number member from a pack value; a value that is no JSON number is written as 0.
bool AddNumberMember(int32_t parent, const wchar_t* key, const std::string& value) {
    const std::wstring w = Wide(Trim(value));
    return AddMember(parent, key, kJsonTypeNumber, W_JSON_IsValidNumber(w) ? w : L"0", nullptr);
}

// "output": {kind, name[, overwrite]}.
bool AddOutputObject(int32_t outcome, const std::string& outPack) {
    int32_t output = 0;
    // The chain stops at the first refusal, so kind and name are added only once output holds a
    // real node id.
    if (!AddMember(outcome, L"output", kJsonTypeObject, L"", &output) ||
        !AddTextMember(output, L"kind", PackValue(outPack, "out_kind")) ||
        !AddTextMember(output, L"name", PackValue(outPack, "out_name"))) {
        return false;
    }
    const std::string overwrite = PackValue(outPack, "overwrite");
    // A pack without an overwrite entry is no failure; the member is just left out.
    return overwrite.empty() || AddMember(output, L"overwrite", kJsonTypeBoolean, BoolText(overwrite), nullptr);
}

// "status": changed (a boolean for 0/1, else its word), written, verified, restored.
bool AddStatusObject(int32_t outcome, const std::string& outPack) {
    int32_t status = 0;
    if (!AddMember(outcome, L"status", kJsonTypeObject, L"", &status)) {
        return false;
    }
    // A failed write may have recorded no changed entry at all; the member is then left out.
    const std::string changed = PackValue(outPack, "changed");
    if (changed == "0" || changed == "1") {
        if (!AddMember(status, L"changed", kJsonTypeBoolean, changed == "1" ? L"true" : L"false", nullptr)) {
            return false;
        }
    } else if (!changed.empty() && !AddTextMember(status, L"changed", changed)) {
        return false;
    }
    for (const char* key : {"written", "verified", "restored"}) {
        const std::string value = PackValue(outPack, key);
        if (!value.empty() && !AddMember(status, Wide(key), kJsonTypeBoolean, BoolText(value), nullptr)) {
            return false;
        }
    }
    return true;
}

// "file": what was written and what the source file was, only for a file output.
bool AddFileObject(int32_t outcome, const std::string& srcPack, const std::string& outPack) {
    const auto out = [&](const char* key) { return PackValue(outPack, key); };
    const auto src = [&](const char* key) { return PackValue(srcPack, key); };
    // Only WriteFileOutput records these two, so when both are missing the output was text or
    // memory, and leaving the object out counts as success.
    if (out("path_abs").empty() && out("bytes_expected").empty()) {
        return true;
    }
    int32_t file = 0;
    // Members are added in this order until one is refused. Each empty() test makes a missing
    // value count as success and moves on to the next. enc_id, bom_flag and line_ending come from
    // srcPack, so they do not describe the file just written.
    return AddMember(outcome, L"file", kJsonTypeObject, L"", &file) &&
           (out("path_abs").empty() || AddTextMember(file, L"path_abs", out("path_abs"))) &&
           (out("bytes_expected").empty() || AddNumberMember(file, L"bytes_expected", out("bytes_expected"))) &&
           (src("file_enc_id").empty() || AddNumberMember(file, L"enc_id", src("file_enc_id"))) &&
           (src("file_bom_flag").empty() || AddNumberMember(file, L"bom_flag", src("file_bom_flag"))) &&
           (src("file_line_ending").empty() || AddTextMember(file, L"line_ending", src("file_line_ending")));
}

// The "memory" object appears only after a real store, because WriteMemory records
// mem_persist_flag on that path alone. An empty result text adds no "result_text" member.
bool AddOutcomeMembers(int32_t outcome,
                       const std::string& srcPack,
                       const std::string& outPack,
                       const std::wstring& resultText) {
    if (!AddOutputObject(outcome, outPack) || !AddStatusObject(outcome, outPack) ||
        !AddFileObject(outcome, srcPack, outPack)) {
        return false;
    }
    const std::string persistFlag = PackValue(outPack, "mem_persist_flag");
    if (!persistFlag.empty()) {
        int32_t memory = 0;
        if (!AddMember(outcome, L"memory", kJsonTypeObject, L"", &memory) ||
            !AddNumberMember(memory, L"persist_flag", persistFlag)) {
            return false;
        }
    }
    return resultText.empty() || AddMember(outcome, L"result_text", kJsonTypeString, resultText, nullptr);
}

}  // namespace

// A parentNode below 1 means the document's root. node is set only when all members are in place;
// after a failure it stays 0, though a partly filled object may already be attached to the parent.
bool MCP_IO_BuildOutcomeJson(int32_t doc,
                             int32_t parentNode,
                             const std::wstring& memberName,
                             const std::string& srcPack,
                             const std::string& outPack,
                             const std::wstring& resultText,
                             int32_t& node,
                             std::string& code,
                             std::wstring& message) {
    node = 0;
    code.clear();
    message.clear();
    if (outPack.empty()) {
        return Err(code, message, "INTERNAL_ERROR", L"MCP_IO_BuildOutcomeJson: OutcomePack is empty.");
    }
    int32_t parent = parentNode;
    if (parent < 1) {
        parent = W_JSON_Node_GetRootNode(doc);
    }
    int32_t outcome = 0;
    if (parent < 1 || !AddMember(parent, memberName, kJsonTypeObject, L"", &outcome)) {
        return Err(code, message, "JSON_BUILD_FAILED",
                   L"Failed to create outcome object: " + W_JSON_GetLastErrorText());
    }
    if (!AddOutcomeMembers(outcome, srcPack, outPack, resultText)) {
        return Err(code, message, "JSON_BUILD_FAILED", L"Failed to build outcome JSON: " + W_JSON_GetLastErrorText());
    }
    node = outcome;
    return true;
}

// Failing to choose or store the output fails the call, while failing to describe it does not. The
// io object is touched only after storing has succeeded, so a failed call adds nothing to the
// result node.
bool MCP_IO_SaveResultToResultNode(int32_t doc,
                                   int32_t resultNode,
                                   int32_t srcKind,
                                   const std::wstring& srcName,
                                   const std::wstring& resultText,
                                   const std::string& srcPack,
                                   const std::string& srcRawBytes,
                                   const std::string& defaultEncoding,
                                   const std::string& defaultLineEnding,
                                   int32_t defaultBomUtf16le,
                                   int32_t changedHint,
                                   int32_t& outKind,
                                   std::wstring& outName,
                                   std::string& outPack,
                                   int32_t& outcomeNode,
                                   std::string& code,
                                   std::wstring& message) {
    outKind = 0;
    outName.clear();
    outPack.clear();
    outcomeNode = 0;
    code.clear();
    message.clear();
    if (resultNode < 1) {
        return Err(code, message, "INTERNAL_ERROR", L"MCP_IO_SaveResultToResultNode: invalid result node.");
    }
    int32_t overwrite = 1;
    if (!INT_IO_ReadOutputArgs(doc, srcKind, srcName, outKind, outName, overwrite, code, message)) {
        // A false result should always carry a code and a message, so blanks left by the steps
        // below are filled here and after the write.
        if (code.empty()) {
            code = "OUTPUT_SELECT_FAILED";
        }
        if (message.empty()) {
            message = L"Failed to select output channel.";
        }
        return false;
    }
    int32_t persist = 0;
    INT_IO_ReadPersistFlag(doc, persist);
    // The defaults go into a copy, which is used for encoding the file; srcPack is still needed as
    // it was read.
    std::string pack = srcPack;
    if (outKind == kIoSourceFile) {
        INT_IO_NormalizeFileEncodingPack(defaultEncoding, defaultLineEnding, defaultBomUtf16le, pack);
    }
    std::wstring outcomeText;
    if (!MCP_IO_WriteResult(outKind, outName, overwrite, resultText, pack, srcRawBytes, persist, changedHint, outPack,
                            outcomeText, code, message)) {
        if (code.empty()) {
            code = "STORE_FAILED";
        }
        if (message.empty()) {
            message = L"Failed to store output.";
        }
        return false;
    }
    int32_t io = W_JSON_Node_FindChildByName(resultNode, L"io");
    // An existing "io" object is reused so that its other members stay; a member of another type
    // cannot take children by name, so a new object is created.
    if (io <= 0 || W_JSON_Node_GetType(io) != kJsonTypeObject) {
        io = 0;
        // The return value can be ignored: io stays 0 unless the member was added, and that is
        // tested below.
        AddMember(resultNode, L"io", kJsonTypeObject, L"", &io);
    }
    // Separate variables keep a failed description out of code and message. The result is already
    // stored at this point, so the call still returns true, with outcomeNode 0.
    std::string c;
    std::wstring m;
    // The outcome describes the source file as it was read; the defaults filled in for a new file are not facts
    // about any source.
    if (io <= 0 || !MCP_IO_BuildOutcomeJson(doc, io, L"outcome", srcPack, outPack, outcomeText, outcomeNode, c, m)) {
        outcomeNode = 0;
    }
    return true;
}
