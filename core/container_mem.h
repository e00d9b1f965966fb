// Container memory routines and the per-thread container error number.
//
// Every container operation reports a failure by returning its neutral result (0, an empty string, no change)
// and by setting the calling thread's container error number. A caller that wants to know whether a call failed
// clears the number right before the call (ContainerClearError) and reads it right after (ContainerGetError).
#pragma once

#include <cstdint>
#include <string>

// Container error numbers.
constexpr int32_t kCtErrBadSize = 151;     // a negative size or capacity
constexpr int32_t kCtErrIndexRange = 152;  // index or position out of range
constexpr int32_t kCtErrFile = 154;        // file cannot be opened, read or written
constexpr int32_t kCtErrBadHandle = 155;   // null, stale or foreign handle / node reference
constexpr int32_t kCtErrNoMemory = 158;    // memory cannot be allocated
constexpr int32_t kCtErrBadNode = 161;     // bad tree node on removal
constexpr int32_t kCtErrBadData = 163;     // collation table of wrong length, stored form that does not parse
constexpr int32_t kCtErrStructure = 164;   // tree structure mismatch, stored map with mismatched parts

// Zero-filled blocks from the process heap. MemAlloc(0) gives null; MemReAlloc(null, n) gives a new block (also
// for n = 0); a failed MemReAlloc gives null and leaves the old block valid. MemFree(null) is ignored; always null.
void* MemAlloc(int32_t bytes);
void* MemReAlloc(void* block, int32_t bytes);
void* MemFree(void* block);

// The same over the global heap (GlobalAlloc with GMEM_ZEROINIT; GMemReAlloc may move the block).
void* GMemAlloc(int32_t bytes);
void* GMemReAlloc(void* block, int32_t bytes);
void* GMemFree(void* block);

// Sets the calling thread's container error number; writes, shows and logs nothing.
void ContainerRaiseError(const std::string& operation, int32_t errorNumber);

// Accessors of the calling thread's container error number (0 = no error pending).
int32_t ContainerGetError();
void ContainerSetError(int32_t errorNumber);
void ContainerClearError();
