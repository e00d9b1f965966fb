#include "tools/system/memory_store.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <utility>
#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/file_utils.h"
#include "config/text_files.h"
#include "config/text_utils.h"
#include "core/base_files.h"
#include "core/tree_maps.h"
#include "net/clipboard.h"
#include "core/text_encoding.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "server/methods.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/system/clipboard_tools.h"
#include "tools/system/memory_internal.h"

namespace {

constexpr size_t kEntryHeaderUnits = 6;  // 4 bytes owner + 8 bytes expiry, as UTF-16 code units
constexpr int32_t kOwnerCachedPermanent = -1;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kMaxPermanentFileBytes = 0x7FFFFFFE;  // larger files cannot be held as one text

// Map handle; 0 without a map. Every use of the map it names happens under MCP_SharedLock(), and the handle is
// read again inside that lock, so a map freed by the server is never touched.
std::atomic<int32_t> g_mcpMemoryTree{0};
// The Memory folder with its trailing backslash; guarded by g_folderLock.
std::mutex g_folderLock;
std::wstring g_mcpMemoryFolder;
std::atomic<MemoryClockFn> g_clock{nullptr};

int64_t Now() {
    const MemoryClockFn fn = g_clock.load();
    return fn != nullptr ? fn() : UTL_NowFileTime();
}

std::wstring Wide(const std::string& utf8) {
    return HTP_Utf8ToWide(utf8);
}

std::string Utf8(const std::wstring& text) {
    return HTP_WideToUtf8(text);
}

std::wstring Folder() {
    std::lock_guard<std::mutex> lock(g_folderLock);
    return g_mcpMemoryFolder;
}

// The header of a map entry; the value follows it as UTF-16 code units.
struct Entry {
    int32_t owner = 0;   // 0 none, > 0 owning process, -1 cached permanent copy
    int64_t expiry = 0;  // local FILETIME; 0 never
};

std::wstring BuildEntry(int32_t owner, int64_t expiry, const std::wstring& value) {
    std::wstring raw;
    raw.reserve(kEntryHeaderUnits + value.size());
    const uint32_t o = static_cast<uint32_t>(owner);
    const uint64_t e = static_cast<uint64_t>(expiry);
    raw.push_back(static_cast<wchar_t>(o & 0xFFFF));
    raw.push_back(static_cast<wchar_t>(o >> 16));
    for (int shift = 0; shift < 64; shift += 16)
        raw.push_back(static_cast<wchar_t>((e >> shift) & 0xFFFF));
    raw += value;
    return raw;
}

// false for an entry shorter than its header.
bool ParseHeader(const std::wstring& raw, Entry& entry) {
    if (raw.size() < kEntryHeaderUnits)
        return false;
    const uint32_t o = static_cast<uint32_t>(static_cast<uint16_t>(raw[0])) |
                       (static_cast<uint32_t>(static_cast<uint16_t>(raw[1])) << 16);
    uint64_t e = 0;
    for (int i = 0; i < 4; ++i)
        e |= static_cast<uint64_t>(static_cast<uint16_t>(raw[2 + i])) << (16 * i);
    entry.owner = static_cast<int32_t>(o);
    entry.expiry = static_cast<int64_t>(e);
    return true;
}

bool IsExpired(const Entry& entry, int64_t now) {
    return entry.expiry > 0 && now > entry.expiry;
}

// --- locked map primitives (one lock per access)

bool MapGet(const std::string& key, std::wstring& raw) {
    std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
    const int32_t tree = g_mcpMemoryTree.load();
    if (tree == 0)
        return false;
    raw = WsWsTreGet(tree, Wide(key));
    return true;
}

bool MapHas(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
    const int32_t tree = g_mcpMemoryTree.load();
    return tree != 0 && WsWsTreGot(tree, Wide(key)) != 0;
}

bool MapSet(const std::string& key, const std::wstring& raw) {
    std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
    const int32_t tree = g_mcpMemoryTree.load();
    if (tree == 0)
        return false;
    WsWsTreSet(tree, Wide(key), raw, 0);
    return true;
}

// Device names (CON, NUL, COM1, ...) open a device instead of a file in any folder; such a key gets no file.
bool IsReservedDeviceName(const std::wstring& name) {
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (wchar_t& c : base)
        c = static_cast<wchar_t>(towupper(c));
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* n : kNames) {
        if (base == n)
            return true;
    }
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) && base[3] >= L'0' &&
        base[3] <= L'9') {
        return true;
    }
    return false;
}

// --- file names of keys
//
// A key's file is named by an escaped form of the key that no other key shares, even where the file system
// compares names without regard to case: lower-case letters, digits, "-" and "_" stand as they are, an upper-case
// letter is written behind a "^", any other ASCII character as "%" and two hexadecimal digits, and characters
// beyond ASCII stay as they are (behind a "^" when they are upper-case letters). The name ends in ".mem", which
// tells these names apart from the names of earlier versions, where the key passed through the file-name sanitiser
// (characters dropped, so that "a:b" and "ab" shared the file "ab"). Files under such a sanitised name are still
// read, and move to the escaped name when they are read or written.

constexpr wchar_t kEscapedNameSuffix[] = L".mem";
constexpr size_t kMaxEscapedNameUnits = 240;  // a longer escaped name falls back to the sanitised name

bool IsPlainNameChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_';
}

bool IsUpperLetter(wchar_t c) {
    return c >= 0x80 ? IsCharUpperW(c) != 0 : (c >= L'A' && c <= L'Z');
}

// The escaped name of a key (without checking its length or device names).
std::wstring EscapeKey(const std::wstring& key) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring name;
    for (wchar_t c : key) {
        if (IsPlainNameChar(c)) {
            name.push_back(c);
        } else if (IsUpperLetter(c)) {
            name.push_back(L'^');
            name.push_back(c);
        } else if (c < 0x80) {
            name.push_back(L'%');
            name.push_back(kHex[(c >> 4) & 0xF]);
            name.push_back(kHex[c & 0xF]);
        } else {
            name.push_back(c);
        }
    }
    // "con.mem" would open the console device: its first letter is escaped instead.
    if (IsReservedDeviceName(name + kEscapedNameSuffix))
        name.replace(0, 1, std::wstring(L"%") + kHex[(name[0] >> 4) & 0xF] + kHex[name[0] & 0xF]);
    return name + kEscapedNameSuffix;
}

int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The key an escaped name stands for; false for any other name (a sanitised name of an earlier version).
bool UnescapeFileName(const std::wstring& name, std::wstring& key) {
    key.clear();
    const size_t suffix = wcslen(kEscapedNameSuffix);
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kEscapedNameSuffix) != 0)
        return false;
    for (size_t i = 0; i + suffix < name.size(); ++i) {
        const wchar_t c = name[i];
        if (c == L'^' && i + 1 + suffix < name.size()) {
            key.push_back(name[++i]);
        } else if (c == L'%' && i + 2 + suffix < name.size() && HexDigitValue(name[i + 1]) >= 0 &&
                   HexDigitValue(name[i + 2]) >= 0) {
            key.push_back(static_cast<wchar_t>(HexDigitValue(name[i + 1]) * 16 + HexDigitValue(name[i + 2])));
            i += 2;
        } else {
            key.push_back(c);
        }
    }
    // Only the one spelling that escaping produces counts, so no name stands for two keys.
    return !key.empty() && EscapeKey(key) == name;
}

// The name an earlier version gave the key's file; "" when that is the key's file name anyway, when it is empty or
// a device, or when it reads as the escaped name of another key.
std::wstring LegacyFileNameOfKey(const std::string& key) {
    const std::wstring legacy = Wide(UTL_SanitizeFileName(key));
    std::wstring other;
    if (legacy.empty() || IsReservedDeviceName(legacy) || legacy == INT_Memory_FileNameOfKey(key) ||
        UnescapeFileName(legacy, other)) {
        return std::wstring();
    }
    return legacy;
}

std::wstring FilePathOfKey(const std::string& key) {
    const std::wstring name = INT_Memory_FileNameOfKey(key);
    return name.empty() ? std::wstring() : Folder() + name;
}

std::wstring LegacyFilePathOfKey(const std::string& key) {
    const std::wstring name = LegacyFileNameOfKey(key);
    return name.empty() ? std::wstring() : Folder() + name;
}

void EnsureFolder() {
    const std::wstring folder = Folder();
    if (!folder.empty())
        UTL_MakeAllDirs(Utf8(folder));
}

enum class ReadResult { kMissing, kRead, kFailed };

// The file's UTF-16LE content: size / 2 code units, one leading U+FEFF dropped.
ReadResult ReadPermanentFile(const std::wstring& path, std::wstring& text) {
    text.clear();
    if (path.empty() || !UTL_FileExistsW(path))
        return ReadResult::kMissing;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ReadResult::kFailed;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kMaxPermanentFileBytes) {
        CloseHandle(file);
        return ReadResult::kFailed;
    }
    const size_t units = static_cast<size_t>(size.QuadPart / 2);
    text.resize(units);
    size_t done = 0;
    bool ok = true;
    while (done < units * 2) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(units * 2 - done, 1u << 24));
        if (!ReadFile(file, reinterpret_cast<char*>(text.data()) + done, want, &got, nullptr) || got == 0) {
            ok = false;
            break;
        }
        done += got;
    }
    CloseHandle(file);
    if (!ok) {
        text.clear();
        return ReadResult::kFailed;
    }
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    return ReadResult::kRead;
}

// Reads the key's file. A file still under the name an earlier version gave it is read there and moved to the
// key's escaped name, so that deleting the key afterwards leaves nothing behind; it stays where it is when the move
// fails. path receives the file that was read (or the key's file when there is none).
ReadResult ReadKeyFile(const std::string& key, std::wstring& path, std::wstring& text) {
    path = FilePathOfKey(key);
    const ReadResult read = ReadPermanentFile(path, text);
    const std::wstring legacy = LegacyFilePathOfKey(key);
    if (read != ReadResult::kMissing || legacy.empty())
        return read;
    const ReadResult old = ReadPermanentFile(legacy, text);
    if (old == ReadResult::kMissing)
        return old;
    if (old == ReadResult::kRead && !path.empty() && UTL_AtomicWriteWideText(path, text) != 0)
        DeleteFileW(legacy.c_str());
    else
        path = legacy;
    return old;
}

// 1 when the key has a file under its own name or the name an earlier version gave it.
bool KeyFileExists(const std::string& key) {
    const std::wstring path = FilePathOfKey(key);
    const std::wstring legacy = LegacyFilePathOfKey(key);
    return (!path.empty() && UTL_FileExistsW(path)) || (!legacy.empty() && UTL_FileExistsW(legacy));
}

bool FilterMatches(const std::string& name, const std::string& filter) {
    return filter.empty() || ISLIKE(name, filter) != 0;
}

// The folder mask of a deletion pattern: wildcards kept, every other byte filtered on its own.
std::string DeletionMask(const std::string& pattern) {
    if (pattern.find_first_of("*?") == std::string::npos)
        return UTL_SanitizeFileName(pattern);
    std::string mask;
    for (char c : pattern) {
        if (c == '*' || c == '?')
            mask.push_back(c);
        else
            mask += UTL_SanitizeFileName(std::string(1, c));
    }
    return mask;
}

// The stored value (UTF-16) of a key, with found, isTemp and typeText as MCP_MemoryRecallEx reports them. An
// expired or corrupt map entry is removed on the way.
std::wstring RecallValue(const std::string& key, int32_t& found, int32_t& isTemp, std::string& typeText) {
    found = 0;
    isTemp = 0;
    typeText.clear();
    std::wstring raw;
    if (!key.empty() && MapGet(key, raw) && !raw.empty()) {
        Entry entry;
        if (!ParseHeader(raw, entry)) {
            MCP_Log(kLogError, L"MCP_MemoryRecallEx: TEMP entry corrupt (len<12). Deleting key: '" + Wide(key) + L"'");
            INT_Memory_RemoveMapKey(key);
        } else if (IsExpired(entry, Now())) {
            INT_Memory_RemoveMapKey(key);
        } else {
            found = 1;
            isTemp = 1;
            typeText = entry.owner == kOwnerCachedPermanent ? "PERMANENT" : "TEMPORARY";
            return raw.substr(kEntryHeaderUnits);
        }
    }
    std::wstring path;
    std::wstring text;
    const ReadResult read = key.empty() ? ReadResult::kMissing : ReadKeyFile(key, path, text);
    if (read == ReadResult::kMissing) {
        MCP_Log(kLogDebug, L"MCP_MemoryRecallEx: Key not found: '" + Wide(key) + L"'");
        return std::wstring();
    }
    if (read == ReadResult::kFailed) {
        MCP_Log(kLogError,
                L"MCP_MemoryRecallEx: Failed to read file for key '" + Wide(key) + L"' path='" + path + L"'");
        return std::wstring();
    }
    found = 1;
    isTemp = 0;
    typeText = "PERMANENT";
    MapSet(key, BuildEntry(kOwnerCachedPermanent, 0, text));
    return text;
}

void StoreDeleteForIo(const std::string& pattern) {
    MCP_MemoryDeletePattern(pattern);
}

}  // namespace

// --- internals shared with the MemoryTools handlers

std::wstring INT_Memory_FileNameOfKey(const std::string& key) {
    const std::wstring wide = Wide(key);
    if (wide.empty())
        return std::wstring();
    const std::wstring escaped = EscapeKey(wide);
    if (escaped.size() <= kMaxEscapedNameUnits)
        return escaped;
    const std::wstring name = Wide(UTL_SanitizeFileName(key));
    if (name.empty() || IsReservedDeviceName(name))
        return std::wstring();
    return name;
}

std::string INT_Memory_KeyOfFileName(const std::wstring& name) {
    std::wstring key;
    return UnescapeFileName(name, key) ? Utf8(key) : Utf8(name);
}

std::vector<std::string> INT_Memory_CollectMapKeys(const std::function<bool(const std::string&)>& match) {
    std::vector<std::string> keys;
    std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
    const int32_t tree = g_mcpMemoryTree.load();
    if (tree == 0)
        return keys;
    for (int32_t node = WsWsTreFirst(tree); node != 0; node = WsWsTreNext(node)) {
        std::string key = Utf8(WsWsTreKey(node));
        if (match(key))
            keys.push_back(std::move(key));
    }
    return keys;
}

int32_t INT_Memory_RemoveMapKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
    const int32_t tree = g_mcpMemoryTree.load();
    if (tree == 0)
        return 0;
    WsWsTreDel(tree, Wide(key));
    return 1;
}

std::vector<std::wstring> INT_Memory_ListFolderFiles(const std::wstring& mask) {
    std::vector<std::wstring> names;
    const std::wstring folder = Folder();
    if (folder.empty() || mask.empty())
        return names;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder + mask).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool INT_Memory_DeleteFolderFile(const std::wstring& name) {
    const std::wstring folder = Folder();
    if (folder.empty() || name.empty())
        return false;
    if (DeleteFileW((folder + name).c_str()))
        return true;
    const DWORD err = GetLastError();
    MCP_Log(kLogWarn,
            L"INT_Memory_DeleteFolderFile: could not delete '" + folder + name + L"', code " + std::to_wstring(err));
    return false;
}

std::vector<MemoryFile> INT_Memory_MatchKeyFiles(const std::string& pattern, const std::wstring& legacyMask) {
    std::vector<MemoryFile> files;
    for (const std::wstring& name : INT_Memory_ListFolderFiles(L"*")) {
        std::wstring key;
        if (UnescapeFileName(name, key)) {
            const std::string utf8 = Utf8(key);
            if (utf8 == pattern || ISLIKE(utf8, pattern) != 0)
                files.push_back({name, utf8});
        }
    }
    for (const std::wstring& name : INT_Memory_ListFolderFiles(legacyMask)) {
        std::wstring key;
        if (!UnescapeFileName(name, key))
            files.push_back({name, Utf8(name)});
    }
    return files;
}

std::vector<MemoryFile> INT_Memory_FilesOfKey(const std::string& key) {
    std::vector<MemoryFile> files;
    for (const std::wstring& name : {INT_Memory_FileNameOfKey(key), LegacyFileNameOfKey(key)}) {
        if (!name.empty() && !INT_Memory_ListFolderFiles(name).empty())
            files.push_back({name, INT_Memory_KeyOfFileName(name)});
    }
    return files;
}

// --- lifecycle

void MCP_MemoryInitTree() {
    std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
    const int32_t old = g_mcpMemoryTree.exchange(0);
    if (old != 0)
        WsWsTreFree(old);
    g_mcpMemoryTree.store(WsWsTreNew());
}

void MCP_MemoryFreeTree() {
    std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
    const int32_t old = g_mcpMemoryTree.exchange(0);
    if (old != 0)
        WsWsTreFree(old);
}

int32_t MCP_MemoryTreeReady() {
    return g_mcpMemoryTree.load() != 0 ? 1 : 0;
}

void MCP_MemorySetFolder(const std::wstring& folder) {
    std::wstring f = folder;
    if (!f.empty() && f.back() != L'\\')
        f += L'\\';
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        g_mcpMemoryFolder = f;
    }
    if (!f.empty())
        UTL_MakeAllDirs(Utf8(f));
}

std::wstring MCP_MemoryGetFolder() {
    return Folder();
}

namespace {

// The base folder kept for UTL_GetBaseDir, after re-establishing an unset memory folder.
std::wstring INT_RecallBaseDir() {
    std::wstring memory = MCP_MemoryGetFolder();
    const size_t lead = memory.find_first_not_of(L' ');
    if (lead == std::wstring::npos || memory[lead] == L'\\') {
        memory = UTL_GetProgramFolder() + L"Memory\\";
        MCP_MemorySetFolder(memory);  // also creates it
    } else {
        UTL_MakeAllDirs(HTP_WideToUtf8(memory));
    }
    return MCP_MemoryRecall("BaseDir");
}

void INT_KeepBaseDir(const std::wstring& folder) {
    MCP_MemoryStore("BaseDir", folder, 1, 0, 0);
}

}  // namespace

void MCP_MemoryInstallHooks() {
    ToolIoMemoryOps ops;
    ops.recallEx = &MCP_MemoryRecallEx;
    ops.store = &MCP_MemoryStore;
    ops.deletePattern = &StoreDeleteForIo;
    MCP_IO_SetMemoryStore(ops);
    MCP_SetMemoryKeyLister(&MCP_MemoryListKeys);
    BaseDirKeeper keeper;
    keeper.recall = &INT_RecallBaseDir;
    keeper.keep = &INT_KeepBaseDir;
    UTL_SetBaseDirKeeper(keeper);
}

void MCP_MemorySetClock(MemoryClockFn fn) {
    g_clock.store(fn);
}

// --- operations

int32_t MCP_MemoryStore(const std::string& key,
                        const std::wstring& value,
                        int32_t persistent,
                        int32_t ttlSeconds,
                        int32_t pid) {
    if (ttlSeconds < 0)
        ttlSeconds = 0;
    if (key.empty()) {
        MCP_Log(kLogError, std::string("MCP_MemoryStore: Key is empty. Aborting."));
        return 0;
    }
    const std::wstring fileName = INT_Memory_FileNameOfKey(key);
    if (persistent != 0) {
        if (fileName.empty()) {
            MCP_Log(kLogError, std::string("MCP_MemoryStore: Sanitized key empty. Aborting."));
            return 0;
        }
        const std::wstring folder = Folder();
        if (folder.empty()) {
            MCP_Log(kLogDebug, std::string("MCP_MemoryStore: Memory folder not set."));
            return 0;
        }
        EnsureFolder();
        if (UTL_AtomicWriteWideText(folder + fileName, value) == 0) {
            MCP_Log(kLogDebug, L"MCP_MemoryStore: Write failed for key '" + Wide(key) + L"'");
            return 0;
        }
        // The value under the name an earlier version used is superseded (that version would have overwritten it).
        const std::wstring legacy = LegacyFilePathOfKey(key);
        if (!legacy.empty())
            DeleteFileW(legacy.c_str());
        MapSet(key, BuildEntry(kOwnerCachedPermanent, 0, value));
        return 1;
    }
    if (g_mcpMemoryTree.load() == 0) {
        MCP_Log(kLogError, std::string("MCP_MemoryStore: g_mcpMemoryTree is 0 (not initialized)."));
        return 0;
    }
    const int64_t expiry = ttlSeconds > 0 ? Now() + static_cast<int64_t>(ttlSeconds) * kTicksPerSecond : 0;
    if (!MapSet(key, BuildEntry(pid, expiry, value))) {
        MCP_Log(kLogError, std::string("MCP_MemoryStore: g_mcpMemoryTree is 0 (not initialized)."));
        return 0;
    }
    return 1;
}

std::string MCP_MemoryRecallEx(const std::string& key, int32_t& found, int32_t& isTemp, std::string& typeText) {
    const std::wstring value = RecallValue(key, found, isTemp, typeText);
    std::string utf8 = Utf8(value);
    if (utf8.empty() && !value.empty()) {
        // Never a found value with an empty text: the caller would take it for the stored value.
        MCP_Log(kLogError, L"MCP_MemoryRecallEx: The value of key '" + Wide(key) + L"' (" +
                               std::to_wstring(value.size()) + L" characters) cannot be converted to UTF-8.");
        found = 0;
        isTemp = 0;
        typeText.clear();
    }
    return utf8;
}

std::wstring MCP_MemoryRecall(const std::string& key) {
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    return RecallValue(key, found, isTemp, type);
}

int32_t MCP_MemoryKeyExists(const std::string& key) {
    if (key.empty())
        return 0;
    if (KeyFileExists(key))
        return 1;
    return MapHas(key) ? 1 : 0;
}

int32_t MCP_MemoryKeyStatus(const std::string& key, int32_t& isPermanent, int32_t& exists) {
    isPermanent = 0;
    exists = 0;
    if (key.empty())
        return 1;
    std::wstring raw;
    if (MapGet(key, raw) && !raw.empty()) {
        Entry entry;  // a short entry counts as live with owner 0
        const bool whole = ParseHeader(raw, entry);
        if (!whole || !IsExpired(entry, Now())) {
            exists = 1;
            isPermanent = entry.owner == kOwnerCachedPermanent ? 1 : 0;
            return 1;
        }
        INT_Memory_RemoveMapKey(key);
    }
    if (KeyFileExists(key)) {
        exists = 1;
        isPermanent = 1;
    }
    return 1;
}

int32_t MCP_MemoryDeletePattern(const std::string& pattern) {
    int32_t count = 0;
    for (const MemoryFile& file : INT_Memory_MatchKeyFiles(pattern, Wide(DeletionMask(pattern)))) {
        if (INT_Memory_DeleteFolderFile(file.name))
            ++count;
    }
    const std::vector<std::string> keys =
        INT_Memory_CollectMapKeys([&pattern](const std::string& key) { return ISLIKE(key, pattern) != 0; });
    for (const std::string& key : keys) {
        INT_Memory_RemoveMapKey(key);
        ++count;
    }
    return count;
}

namespace {

// The temporary keys of the map that match the filter, in key order. A map entry that only caches a permanent file
// belongs to the permanent keys and an expired entry to no key at all: neither is listed. An entry marked as a cached
// copy whose file is gone is all that is left of the value and is listed here.
std::vector<std::string> TemporaryKeys(const std::string& filter) {
    std::vector<std::pair<std::string, bool>> live;  // key, marked as a cached permanent copy
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
        const int32_t tree = g_mcpMemoryTree.load();
        const int64_t now = Now();
        for (int32_t node = tree != 0 ? WsWsTreFirst(tree) : 0; node != 0; node = WsWsTreNext(node)) {
            std::string key = Utf8(WsWsTreKey(node));
            if (!FilterMatches(key, filter))
                continue;
            Entry entry;  // a short entry counts as live with owner 0
            const bool whole = ParseHeader(WsWsTreVal(node), entry);
            if (whole && IsExpired(entry, now))
                continue;
            live.emplace_back(std::move(key), entry.owner == kOwnerCachedPermanent);
        }
    }
    std::vector<std::string> keys;
    for (auto& [key, cached] : live) {
        if (!cached || !KeyFileExists(key))  // files are looked at outside the lock
            keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace

std::string MCP_MemoryListKeys(int32_t scope, const std::string& filter) {
    std::vector<std::string> names;
    if (scope > 0) {
        for (const std::wstring& name : INT_Memory_ListFolderFiles(L"*.*")) {
            const std::string utf8 = INT_Memory_KeyOfFileName(name);
            if (FilterMatches(utf8, filter))
                names.push_back(utf8);
        }
    }
    if (scope == 0 || scope == 2) {
        for (std::string& key : TemporaryKeys(filter))
            names.push_back(std::move(key));
    }
    std::sort(names.begin(), names.end());
    // A temporary value that shadows a permanent one under the same key is still one key.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string text;
    for (const std::string& name : names)
        text += name + "\r\n";
    size_t b = text.find_first_not_of("\r\n");
    if (b == std::string::npos)
        return std::string();
    const size_t e = text.find_last_not_of("\r\n");
    return text.substr(b, e - b + 1);
}

void MemoryMaintenance() {
    if (g_mcpMemoryTree.load() == 0)
        return;
    const int64_t now = Now();
    std::vector<std::string> stale;
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_SharedLock());
        const int32_t tree = g_mcpMemoryTree.load();
        if (tree == 0)
            return;
        for (int32_t node = WsWsTreFirst(tree); node != 0; node = WsWsTreNext(node)) {
            Entry entry;
            if (!ParseHeader(WsWsTreVal(node), entry))
                continue;
            const bool ownerGone = entry.owner > 0 && BAS_ProcessExists(static_cast<uint32_t>(entry.owner)) == 0;
            const bool expired = entry.expiry > 0 && entry.expiry <= now;
            if (ownerGone || expired)
                stale.push_back(Utf8(WsWsTreKey(node)));
        }
    }
    // Only the map entries go: a stale entry is temporary (or a temporary value stored with owner -1 and a
    // time-to-live), and a permanent file under the same file name holds a value of its own, which a recall
    // brings back once the shadowing entry is gone. Deleting that file here would lose permanent data.
    for (const std::string& key : stale)
        INT_Memory_RemoveMapKey(key);
}

int32_t MCP_MemoryToClipboard(const std::string& key) {
    const std::wstring value = MCP_MemoryRecall(key);
    if (value.empty())
        return 0;
    return HTP_SetClipboard(value) ? 1 : 0;
}

int32_t MCP_MemoryFromClipboard(const std::string& key) {
    const std::wstring text = INT_ClipboardGetText();
    if (text.empty())
        return 0;
    return MCP_MemoryStore(key, text, 0, 0, 0);
}
