// Atomic file replacement and whole-file reads.
//
// Every atomic write of the process runs under one named Windows mutex ("Local\Kestrane_FileTxn_<pid>"), which
// is re-entrant for the thread that holds it, so the file tools can hold it across a read-modify-write and
// still call UTL_AtomicReplaceFile. Other processes do not share the lock; CREATE_NEW on a random temporary
// name keeps their temporary files apart and the final swap is atomic in the file system.
#include "config/atomic_file.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <vector>

#include "config/path_resolve.h"
#include "json/text.h"

namespace {

// Replaced only by tests; read by every writer.
std::atomic<RandomBytesFn> g_randomSource{nullptr};

int32_t INT_RealWrite(void* file, const void* data, uint32_t size) {
    DWORD written = 0;
    return WriteFile(static_cast<HANDLE>(file), data, size, &written, nullptr) && written == size ? 1 : 0;
}

// A rename over the target: ReplaceFileW copies and deletes in steps on some platforms, so a process ended in the
// middle of it can leave no target at all; a same-folder rename leaves either the old or the new file.
int32_t INT_RealReplace(const wchar_t* target, const wchar_t* temp) {
    return MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

int32_t INT_RealMove(const wchar_t* temp, const wchar_t* target) {
    return MoveFileExW(temp, target, MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

// The calls in use; replaced only by tests (before the writers they test run).
std::atomic<decltype(AtomicFileCalls::write)> g_write{&INT_RealWrite};
std::atomic<decltype(AtomicFileCalls::replace)> g_replace{&INT_RealReplace};
std::atomic<decltype(AtomicFileCalls::move)> g_move{&INT_RealMove};

bool INT_SystemRandom(unsigned char* buffer, uint32_t count) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, buffer, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// Closes the handle when the scope ends (the one release path of every early return).
struct INT_ScopedFile {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~INT_ScopedFile() { Close(); }
    void Close() {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// Creates the hidden temporary sibling of target; empty name when no free name could be made.
std::wstring INT_CreateTempSibling(const std::wstring& target, INT_ScopedFile& file) {
    for (int32_t attempt = 0; attempt < kAtomicTempAttempts; ++attempt) {
        const std::wstring suffix = L".mcp-tmp-" + UTL_RandomHexId() + L".tmp";
        if (suffix.size() <= 13)
            return L"";  // the random source failed
        const std::wstring temp = target + suffix;
        file.h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file.h != INVALID_HANDLE_VALUE)
            return temp;
    }
    return L"";
}

// Writes data, flushes, rewinds and reads it back; true when the file holds exactly data.
bool INT_WriteAndVerify(HANDLE h, const std::string& data) {
    const DWORD size = static_cast<DWORD>(data.size());
    if (size > 0 && !g_write.load()(h, data.data(), size))
        return false;
    if (!FlushFileBuffers(h))
        return false;
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        return false;
    }
    if (size == 0)
        return true;
    std::string back(size, '\0');
    DWORD read = 0;
    if (!ReadFile(h, back.data(), size, &read, nullptr) || read != size)
        return false;
    return back == data;
}

int32_t INT_ReplaceLocked(const std::wstring& path, const std::string& data, int32_t overwrite) {
    const std::wstring target = UTL_ToLongPathW(path);
    const DWORD attrs = GetFileAttributesW(target.c_str());
    const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    if (exists && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    if (exists && overwrite == 0)
        return 0;
    if (data.size() > static_cast<size_t>(kMaxReadFileBytes))
        return 0;

    INT_ScopedFile file;
    const std::wstring temp = INT_CreateTempSibling(target, file);
    if (temp.empty())
        return 0;
    const bool written = INT_WriteAndVerify(file.h, data);
    file.Close();
    bool swapped = false;
    if (written && SetFileAttributesW(temp.c_str(), exists ? attrs : FILE_ATTRIBUTE_NORMAL)) {
        swapped = exists ? g_replace.load()(target.c_str(), temp.c_str()) != 0
                         : g_move.load()(temp.c_str(), target.c_str()) != 0;
    }
    if (!swapped) {
        DeleteFileW(temp.c_str());
        return 0;
    }
    std::string back;
    return (UTL_ReadFileBytesW(path, back) && back == data) ? 1 : 0;
}

}  // namespace

int32_t UTL_FileExistsW(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(UTL_ToLongPathW(path).c_str());
    return (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) ? 1 : 0;
}

// 1 with the whole content (empty for an empty file); 0 with bytes empty when the file cannot be opened or
// read, or is larger than kMaxReadFileBytes.
int32_t UTL_ReadFileBytesW(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    INT_ScopedFile file;
    file.h = CreateFileW(UTL_ToLongPathW(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size))
        return 0;
    if (size.QuadPart < 0 || size.QuadPart > kMaxReadFileBytes)
        return 0;
    if (size.QuadPart == 0)
        return 1;
    std::string buffer(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!ReadFile(file.h, buffer.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
        read != static_cast<DWORD>(size.QuadPart)) {
        return 0;
    }
    bytes.swap(buffer);
    return 1;
}

int32_t UTL_FileTxn_Lock(intptr_t& lockHandle) {
    lockHandle = 0;
    const std::wstring name = L"Local\\Kestrane_FileTxn_" + std::to_wstring(GetCurrentProcessId());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
        return 0;
    const DWORD wait = WaitForSingleObject(mutex, kFileTxnWaitMs);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return 0;
    }
    lockHandle = reinterpret_cast<intptr_t>(mutex);
    return 1;
}

void UTL_FileTxn_Unlock(intptr_t lockHandle) {
    if (lockHandle == 0)
        return;
    HANDLE mutex = reinterpret_cast<HANDLE>(lockHandle);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

std::wstring UTL_RandomHexId() {
    unsigned char bytes[16];
    RandomBytesFn source = g_randomSource.load();
    if (!(source ? source(bytes, sizeof bytes) : INT_SystemRandom(bytes, sizeof bytes)))
        return L"";
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring id;
    id.reserve(32);
    for (unsigned char b : bytes) {
        id.push_back(kHex[b >> 4]);
        id.push_back(kHex[b & 15]);
    }
    return id;
}

void UTL_SetRandomSource(RandomBytesFn fn) {
    g_randomSource.store(fn);
}

void UTL_SetAtomicFileCalls(const AtomicFileCalls& calls) {
    g_write.store(calls.write ? calls.write : &INT_RealWrite);
    g_replace.store(calls.replace ? calls.replace : &INT_RealReplace);
    g_move.store(calls.move ? calls.move : &INT_RealMove);
}

// Whatever fails, the target is either untouched or already fully replaced (only the final read-back can
// fail after the swap), no temporary file is left behind, and the lock is released.
int32_t UTL_AtomicReplaceFile(const std::wstring& path, const std::string& data, int32_t overwrite) {
    if (path.empty())
        return 0;
    intptr_t lock = 0;
    if (!UTL_FileTxn_Lock(lock))
        return 0;
    const int32_t result = INT_ReplaceLocked(path, data, overwrite);
    UTL_FileTxn_Unlock(lock);
    return result;
}

int32_t UTL_AtomicWriteFileW(const std::wstring& path, const std::string& data) {
    return UTL_AtomicReplaceFile(path, data, 1);
}

int32_t UTL_AtomicWriteFile(const std::string& ansiPath, const std::string& data) {
    return UTL_AtomicWriteFileW(W_JSON_AcpToWString(ansiPath), data);
}

int32_t UTL_AtomicWriteWideText(const std::wstring& path, const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return UTL_AtomicWriteFileW(path, bytes);
}
