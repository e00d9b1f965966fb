#include "core/container_mem.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

// The calling thread's container error number lives in a TLS slot as the slot's value (every thread starts at 0).
// Containers clear and read it around every operation; a thread_local int would go through the toolchain's
// emulated TLS, which takes a lock per access.
DWORD ErrorSlot() {
    static const DWORD slot = TlsAlloc();
    return slot;
}

// Without a TLS slot (none left in the process) the number is shared by all threads.
std::atomic<int32_t> g_sharedError{0};

void Store(int32_t errorNumber) {
    const DWORD slot = ErrorSlot();
    if (slot == TLS_OUT_OF_INDEXES) {
        g_sharedError.store(errorNumber, std::memory_order_relaxed);
        return;
    }
    TlsSetValue(slot, reinterpret_cast<void*>(static_cast<intptr_t>(errorNumber)));
}

}  // namespace

void* MemAlloc(int32_t bytes) {
    if (bytes <= 0) {
        return nullptr;
    }
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(bytes));
}

void* MemReAlloc(void* block, int32_t bytes) {
    if (bytes < 0) {
        return nullptr;
    }
    if (!block) {
        return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(bytes));
    }
    return HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, static_cast<SIZE_T>(bytes));
}

void* MemFree(void* block) {
    if (block) {
        HeapFree(GetProcessHeap(), 0, block);
    }
    return nullptr;
}

void* GMemAlloc(int32_t bytes) {
    if (bytes <= 0) {
        return nullptr;
    }
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
}

void* GMemReAlloc(void* block, int32_t bytes) {
    if (bytes < 0) {
        return nullptr;
    }
    if (!block) {
        // A zero-byte fixed block still has to be a valid block, so ask for at least one byte.
        return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes > 0 ? bytes : 1));
    }
    return GlobalReAlloc(block, static_cast<SIZE_T>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
}

void* GMemFree(void* block) {
    if (block) {
        GlobalFree(block);
    }
    return nullptr;
}

void ContainerRaiseError(const std::string& /*operation*/, int32_t errorNumber) {
    Store(errorNumber);
}

int32_t ContainerGetError() {
    const DWORD slot = ErrorSlot();
    if (slot == TLS_OUT_OF_INDEXES) {
        return g_sharedError.load(std::memory_order_relaxed);
    }
    // TlsGetValue sets the thread's last-error code to 0; a container call must leave it as the caller's last
    // Windows call set it.
    const DWORD lastError = GetLastError();
    const intptr_t value = reinterpret_cast<intptr_t>(TlsGetValue(slot));
    SetLastError(lastError);
    return static_cast<int32_t>(value);
}

void ContainerSetError(int32_t errorNumber) {
    Store(errorNumber);
}

void ContainerClearError() {
    Store(0);
}
