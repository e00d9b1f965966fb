// Atomic file replacement: new content goes to a hidden temporary file beside the target, is flushed and read
// back, then takes the target's place in one swap. All such writes of the process share one re-entrant lock.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kFileTxnWaitMs = 30000;    // longest wait for the transaction lock
constexpr int32_t kAtomicTempAttempts = 128;  // temporary names tried before giving up
constexpr int64_t kMaxReadFileBytes = 2147483647;

int32_t UTL_FileExistsW(const std::wstring& path);                         // 1: existing file, not a folder
int32_t UTL_ReadFileBytesW(const std::wstring& path, std::string& bytes);  // 1 with the whole content
// Takes the per-process transaction lock; 1 with lockHandle set, 0 (lockHandle 0) on time-out or failure.
int32_t UTL_FileTxn_Lock(intptr_t& lockHandle);
void UTL_FileTxn_Unlock(intptr_t lockHandle);
// Holds the transaction lock from a successful Take() until it goes out of scope.
class UTL_FileTxnHold {
  public:
    UTL_FileTxnHold() = default;
    ~UTL_FileTxnHold() {
        if (handle_ != 0)
            UTL_FileTxn_Unlock(handle_);
    }
    UTL_FileTxnHold(const UTL_FileTxnHold&) = delete;
    UTL_FileTxnHold& operator=(const UTL_FileTxnHold&) = delete;
    bool Take() { return UTL_FileTxn_Lock(handle_) != 0 && handle_ != 0; }

  private:
    intptr_t handle_ = 0;
};
std::wstring UTL_RandomHexId();  // 32 upper-case hex digits; empty when the random source fails

// 1 when the target holds exactly data afterwards, else 0 (the target is then untouched unless the final
// read-back failed). overwrite 0 refuses an existing target; a folder is always refused.
int32_t UTL_AtomicReplaceFile(const std::wstring& path, const std::string& data, int32_t overwrite);
int32_t UTL_AtomicWriteFileW(const std::wstring& path, const std::string& data);
int32_t UTL_AtomicWriteFile(const std::string& ansiPath, const std::string& data);
int32_t UTL_AtomicWriteWideText(const std::wstring& path, const std::wstring& text);

// Seam for the random source (tests make it fail); nullptr restores BCryptGenRandom. Returns true on success.
using RandomBytesFn = bool (*)(unsigned char* buffer, uint32_t count);
void UTL_SetRandomSource(RandomBytesFn fn);

// Seam for the file-system calls that write the temporary file and swap it in (tests make them fail, or write
// part of the data and fail, to stand for a crash or a full disk). A null member uses the real call; each
// returns 1 on success. UTL_SetAtomicFileCalls({}) restores every real call.
struct AtomicFileCalls {
    int32_t (*write)(void* file, const void* data, uint32_t size) = nullptr;   // WriteFile of the whole data
    int32_t (*replace)(const wchar_t* target, const wchar_t* temp) = nullptr;  // ReplaceFileW (target exists)
    int32_t (*move)(const wchar_t* temp, const wchar_t* target) = nullptr;     // MoveFileExW (new target)
};
void UTL_SetAtomicFileCalls(const AtomicFileCalls& calls);
