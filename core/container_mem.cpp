#include "core/container_mem.h"

#include <windows.h>

namespace {

// The calling thread's container error number; every thread starts at 0.
thread_local int32_t t_containerError = 0;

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
    t_containerError = errorNumber;
}

int32_t ContainerGetError() {
    return t_containerError;
}

void ContainerSetError(int32_t errorNumber) {
    t_containerError = errorNumber;
}

void ContainerClearError() {
    t_containerError = 0;
}
