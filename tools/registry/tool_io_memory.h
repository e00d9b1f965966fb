// The memory store as the tool I/O layer and the function-key results see it.
//
// The store itself belongs to the memory tools. It is reached through a table of functions that the store
// installs when it starts (MCP_IO_SetMemoryStore); tests install a fake. Until a store is installed every
// operation answers as unavailable, so a memory source or target fails with MEMORY_UNAVAILABLE instead of
// pretending. The table is swapped under its own lock; calls run outside it.
#pragma once

#include <cstdint>
#include <string>

struct ToolIoMemoryOps {
    // Value of the key as UTF-8 ("" when not found). found 1/0; fromMemory 1 when the value came from the
    // in-memory entries, 0 when read from a permanent entry's file; type "PERMANENT"/"TEMPORARY" ("" when not found).
    std::string (*recallEx)(const std::string& key, int32_t& found, int32_t& fromMemory, std::string& type) = nullptr;
    // 1 when stored. persistent 1 keeps the entry in a file; ttlSeconds 0 and ownerPid 0 mean none.
    int32_t (*store)(const std::string& key,
                     const std::wstring& value,
                     int32_t persistent,
                     int32_t ttlSeconds,
                     int32_t ownerPid) = nullptr;
    // Deletes every entry whose key matches the pattern ("*" and "?" wildcards).
    void (*deletePattern)(const std::string& pattern) = nullptr;
};

// Installs the store's functions (a table of nullptr removes it). Returns the previous table.
ToolIoMemoryOps MCP_IO_SetMemoryStore(const ToolIoMemoryOps& ops);
bool INT_IO_MemoryAvailable();

constexpr char kMemoryUnavailableCode[] = "MEMORY_UNAVAILABLE";
constexpr wchar_t kMemoryUnavailableMessage[] = L"The memory store is not available in this build.";

// Wrappers over the installed table; without a store they answer not found / 0 / nothing.
std::string INT_IO_MemoryRecallEx(const std::string& key, int32_t& found, int32_t& fromMemory, std::string& type);
int32_t INT_IO_MemoryStore(const std::string& key, const std::wstring& value, int32_t persistent);
void INT_IO_MemoryDeletePattern(const std::string& pattern);
