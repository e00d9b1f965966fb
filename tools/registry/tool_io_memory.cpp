/*
 * Forwards memory-store calls to a table of function pointers that may be empty. Each wrapper
 * takes its own copy of the table, checks the pointer it needs and calls through that copy, so a
 * swap made meanwhile affects the next call and not one in progress.
 */
#include "tools/registry/tool_io_memory.h"

#include <mutex>

namespace {

// g_opsLock guards g_ops (the table is copied out before a call, so a store call never runs under the lock).
std::mutex g_opsLock;
ToolIoMemoryOps g_ops;

ToolIoMemoryOps CurrentOps() {
    std::lock_guard<std::mutex> lock(g_opsLock);
    return g_ops;
}

}  // namespace

// Reading the old table and setting the new one under one lock keeps another swap from slipping in
// between.
ToolIoMemoryOps MCP_IO_SetMemoryStore(const ToolIoMemoryOps& ops) {
    std::lock_guard<std::mutex> lock(g_opsLock);
    const ToolIoMemoryOps old = g_ops;
    g_ops = ops;
    return old;
}

// deletePattern is not needed to count as available.
bool INT_IO_MemoryAvailable() {
    const ToolIoMemoryOps ops = CurrentOps();
    return ops.recallEx != nullptr && ops.store != nullptr;
}

std::string INT_IO_MemoryRecallEx(const std::string& key, int32_t& found, int32_t& fromMemory, std::string& type) {
    found = 0;
    fromMemory = 0;
    type.clear();
    const ToolIoMemoryOps ops = CurrentOps();
    if (ops.recallEx == nullptr) {
        return std::string();
    }
    std::string value = ops.recallEx(key, found, fromMemory, type);
    if (found == 0) {
        value.clear();
        type.clear();
    }
    return value;
}

int32_t INT_IO_MemoryStore(const std::string& key, const std::wstring& value, int32_t persistent) {
    const ToolIoMemoryOps ops = CurrentOps();
    if (ops.store == nullptr) {
        return 0;
    }
    return ops.store(key, value, persistent != 0 ? 1 : 0, 0, 0) != 0 ? 1 : 0;
}

void INT_IO_MemoryDeletePattern(const std::string& pattern) {
    const ToolIoMemoryOps ops = CurrentOps();
    if (ops.deletePattern != nullptr) {
        ops.deletePattern(pattern);
    }
}
