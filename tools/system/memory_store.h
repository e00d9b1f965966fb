// The memory store: the process-wide key/value store for text.
//
// A value lives either in the ordered in-memory map (temporary: optional expiry and owner process) or in a file of
// its own in the Memory folder (permanent) with a cached copy in the map. Keys are UTF-8 byte text; in the map they
// are held as their UTF-16 decoding, case-sensitive. A key's file name is an escaped form of the key that no other
// key shares (see memory_store.cpp); files named by earlier versions (the key with characters dropped) are still read.
//
// Locking: every access to the map takes MCP_SharedLock() (server/lifecycle.h) for that one access or walk; files
// are touched outside the lock. All functions may be called from any thread once the server has created the map.
#pragma once

#include <cstdint>
#include <string>

// --- lifecycle (server start-up and shut-down)
// Frees a map that may exist and creates a new empty one.
void MCP_MemoryInitTree();
// Frees the map; permanent files stay. Temporary storing fails afterwards.
void MCP_MemoryFreeTree();
// 1 while the map exists.
int32_t MCP_MemoryTreeReady();
// Sets the Memory folder (a trailing backslash is added when missing) and creates it with every missing parent.
void MCP_MemorySetFolder(const std::wstring& folder);
// The Memory folder with its trailing backslash; "" while unset.
std::wstring MCP_MemoryGetFolder();
// Installs the store into the tool I/O layer, the server's resource listing and the base folder (UTL_SetBaseDirKeeper).
void MCP_MemoryInstallHooks();

// --- operations
// persistent non-zero: permanent (file + cached copy); 0: temporary. ttlSeconds <= 0 means no expiry; ttlSeconds and
// pid apply to temporary values only. Result 1 stored, 0 failed.
int32_t MCP_MemoryStore(const std::string& key,
                        const std::wstring& value,
                        int32_t persistent,
                        int32_t ttlSeconds,
                        int32_t pid);
// The value as UTF-8 ("" when not found). found 1/0; isTemp 1 when it came from the map; typeText "PERMANENT",
// "TEMPORARY" or "" when not found.
std::string MCP_MemoryRecallEx(const std::string& key, int32_t& found, int32_t& isTemp, std::string& typeText);
// The value as UTF-16 ("" when not found or empty).
std::wstring MCP_MemoryRecall(const std::string& key);
// 1 when the key has a permanent file or a map entry (expiry not examined).
int32_t MCP_MemoryKeyExists(const std::string& key);
// Always 1; exists 1 for a live map entry or a permanent file; isPermanent 1 for a cached copy or a file.
// Removes an expired map entry it meets.
int32_t MCP_MemoryKeyStatus(const std::string& key, int32_t& isPermanent, int32_t& exists);
// Deletes matching files of the Memory folder and matching map keys (case-insensitive, * ? #). Result: the number of
// files deleted and map keys removed; a file that could not be deleted is not counted (its failure is logged).
int32_t MCP_MemoryDeletePattern(const std::string& pattern);
// scope 0 temporary keys (live map entries; not the cached copies of permanent files), 1 permanent keys (the
// folder), 2 both, each key once (other positive values as 1, negative nothing); filter "" matches all.
// Names sorted by byte order, separated by CR LF; "" when nothing matched.
std::string MCP_MemoryListKeys(int32_t scope, const std::string& filter);
// Removes map entries whose owner process has ended or whose expiry has passed; permanent files stay.
void MemoryMaintenance();
// 1 when a non-empty value was put on the clipboard.
int32_t MCP_MemoryToClipboard(const std::string& key);
// Stores the clipboard's text as a temporary value; 0 when the clipboard holds no text.
int32_t MCP_MemoryFromClipboard(const std::string& key);

// --- seams for tests
// The clock: local wall-clock time as a FILETIME value. nullptr restores the real clock.
using MemoryClockFn = int64_t (*)();
void MCP_MemorySetClock(MemoryClockFn fn);
