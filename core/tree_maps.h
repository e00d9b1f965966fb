// Ordered maps (height-balanced search trees) named by 32-bit handles.
//
// Kinds: WsLnTre, WsWsTre, LnSsTre, LnWsTre, LnLnTre, SsLnTre, SsSsTre, SsQdTre, SsExTre (key kind, value kind).
// Every kind has the same members; a node reference (from Got, First, Last, Next, Prev) is a 32-bit handle that
// stays valid until the next removal, Clear, Restore or Free of its map. Failures set the thread's container error
// number (core/container_mem.h) and return the neutral result: 0, the empty string, or no change.
//   New             new empty map (case-sensitive); 0 after 158
//   Free            releases the map and everything it owns; always 0; a bad handle raises 155
//   Validate        the kind's block tag when the handle names a live map of the kind, else 0; never raises
//   SetCompare      case flag / collation table (exactly 256 bytes or 65536 code units); choose while empty
//   Clear, Count    Count of a bad handle is 0 without an error
//   Set             insert, or replace the value of a present key unless keep is not 0
//   Get/Got/Del     value (miss: neutral) / node reference or 0 / removal
//   First/Last/Next/Prev, Key/Val/SetVal on a node reference
//   Clone, Store/Restore (packed byte form), FileStore/FileRestore (file name: ANSI byte string)
//   Put/Fetch/Has/Remove short forms of Set(keep 0)/Get/Got != 0/Del
#pragma once

#include <cstdint>
#include <string>

// WsLnTre: wide-string key -> Long.
int32_t WsLnTreNew();
int32_t WsLnTreFree(int32_t map);
uint32_t WsLnTreValidate(int32_t map);
void WsLnTreSetCompare(int32_t map, int32_t caseInsensitive, const std::wstring& table);
void WsLnTreClear(int32_t map);
int32_t WsLnTreCount(int32_t map);
void WsLnTreSet(int32_t map, const std::wstring& key, int32_t value, int32_t keep);
int32_t WsLnTreGet(int32_t map, const std::wstring& key);
int32_t WsLnTreGot(int32_t map, const std::wstring& key);
void WsLnTreDel(int32_t map, const std::wstring& key);
int32_t WsLnTreFirst(int32_t map);
int32_t WsLnTreLast(int32_t map);
int32_t WsLnTreNext(int32_t node);
int32_t WsLnTrePrev(int32_t node);
std::wstring WsLnTreKey(int32_t node);
int32_t WsLnTreVal(int32_t node);
void WsLnTreSetVal(int32_t node, int32_t value);
int32_t WsLnTreClone(int32_t map);
std::string WsLnTreStore(int32_t map);
void WsLnTreRestore(int32_t map, const std::string& stored);
void WsLnTreFileStore(int32_t map, const std::string& fileName);
void WsLnTreFileRestore(int32_t map, const std::string& fileName);
void WsLnTrePut(int32_t map, const std::wstring& key, int32_t value);
int32_t WsLnTreFetch(int32_t map, const std::wstring& key);
int32_t WsLnTreHas(int32_t map, const std::wstring& key);
void WsLnTreRemove(int32_t map, const std::wstring& key);

// WsWsTre: wide-string key -> wide string.
int32_t WsWsTreNew();
int32_t WsWsTreFree(int32_t map);
uint32_t WsWsTreValidate(int32_t map);
void WsWsTreSetCompare(int32_t map, int32_t caseInsensitive, const std::wstring& table);
void WsWsTreClear(int32_t map);
int32_t WsWsTreCount(int32_t map);
void WsWsTreSet(int32_t map, const std::wstring& key, const std::wstring& value, int32_t keep);
std::wstring WsWsTreGet(int32_t map, const std::wstring& key);
int32_t WsWsTreGot(int32_t map, const std::wstring& key);
void WsWsTreDel(int32_t map, const std::wstring& key);
int32_t WsWsTreFirst(int32_t map);
int32_t WsWsTreLast(int32_t map);
int32_t WsWsTreNext(int32_t node);
int32_t WsWsTrePrev(int32_t node);
std::wstring WsWsTreKey(int32_t node);
std::wstring WsWsTreVal(int32_t node);
void WsWsTreSetVal(int32_t node, const std::wstring& value);
int32_t WsWsTreClone(int32_t map);
std::string WsWsTreStore(int32_t map);
void WsWsTreRestore(int32_t map, const std::string& stored);
void WsWsTreFileStore(int32_t map, const std::string& fileName);
void WsWsTreFileRestore(int32_t map, const std::string& fileName);
void WsWsTrePut(int32_t map, const std::wstring& key, const std::wstring& value);
std::wstring WsWsTreFetch(int32_t map, const std::wstring& key);
int32_t WsWsTreHas(int32_t map, const std::wstring& key);
void WsWsTreRemove(int32_t map, const std::wstring& key);

// LnSsTre: Long key -> byte string.
int32_t LnSsTreNew();
int32_t LnSsTreFree(int32_t map);
uint32_t LnSsTreValidate(int32_t map);
void LnSsTreClear(int32_t map);
int32_t LnSsTreCount(int32_t map);
void LnSsTreSet(int32_t map, int32_t key, const std::string& value, int32_t keep);
std::string LnSsTreGet(int32_t map, int32_t key);
int32_t LnSsTreGot(int32_t map, int32_t key);
void LnSsTreDel(int32_t map, int32_t key);
int32_t LnSsTreFirst(int32_t map);
int32_t LnSsTreLast(int32_t map);
int32_t LnSsTreNext(int32_t node);
int32_t LnSsTrePrev(int32_t node);
int32_t LnSsTreKey(int32_t node);
std::string LnSsTreVal(int32_t node);
void LnSsTreSetVal(int32_t node, const std::string& value);
int32_t LnSsTreClone(int32_t map);
std::string LnSsTreStore(int32_t map);
void LnSsTreRestore(int32_t map, const std::string& stored);
void LnSsTreFileStore(int32_t map, const std::string& fileName);
void LnSsTreFileRestore(int32_t map, const std::string& fileName);
void LnSsTrePut(int32_t map, int32_t key, const std::string& value);
std::string LnSsTreFetch(int32_t map, int32_t key);
int32_t LnSsTreHas(int32_t map, int32_t key);
void LnSsTreRemove(int32_t map, int32_t key);

// LnWsTre: Long key -> wide string.
int32_t LnWsTreNew();
int32_t LnWsTreFree(int32_t map);
uint32_t LnWsTreValidate(int32_t map);
void LnWsTreClear(int32_t map);
int32_t LnWsTreCount(int32_t map);
void LnWsTreSet(int32_t map, int32_t key, const std::wstring& value, int32_t keep);
std::wstring LnWsTreGet(int32_t map, int32_t key);
int32_t LnWsTreGot(int32_t map, int32_t key);
void LnWsTreDel(int32_t map, int32_t key);
int32_t LnWsTreFirst(int32_t map);
int32_t LnWsTreLast(int32_t map);
int32_t LnWsTreNext(int32_t node);
int32_t LnWsTrePrev(int32_t node);
int32_t LnWsTreKey(int32_t node);
std::wstring LnWsTreVal(int32_t node);
void LnWsTreSetVal(int32_t node, const std::wstring& value);
int32_t LnWsTreClone(int32_t map);
std::string LnWsTreStore(int32_t map);
void LnWsTreRestore(int32_t map, const std::string& stored);
void LnWsTreFileStore(int32_t map, const std::string& fileName);
void LnWsTreFileRestore(int32_t map, const std::string& fileName);
void LnWsTrePut(int32_t map, int32_t key, const std::wstring& value);
std::wstring LnWsTreFetch(int32_t map, int32_t key);
int32_t LnWsTreHas(int32_t map, int32_t key);
void LnWsTreRemove(int32_t map, int32_t key);

// LnLnTre: Long key -> Long.
int32_t LnLnTreNew();
int32_t LnLnTreFree(int32_t map);
uint32_t LnLnTreValidate(int32_t map);
void LnLnTreClear(int32_t map);
int32_t LnLnTreCount(int32_t map);
void LnLnTreSet(int32_t map, int32_t key, int32_t value, int32_t keep);
int32_t LnLnTreGet(int32_t map, int32_t key);
int32_t LnLnTreGot(int32_t map, int32_t key);
void LnLnTreDel(int32_t map, int32_t key);
int32_t LnLnTreFirst(int32_t map);
int32_t LnLnTreLast(int32_t map);
int32_t LnLnTreNext(int32_t node);
int32_t LnLnTrePrev(int32_t node);
int32_t LnLnTreKey(int32_t node);
int32_t LnLnTreVal(int32_t node);
void LnLnTreSetVal(int32_t node, int32_t value);
int32_t LnLnTreClone(int32_t map);
std::string LnLnTreStore(int32_t map);
void LnLnTreRestore(int32_t map, const std::string& stored);
void LnLnTreFileStore(int32_t map, const std::string& fileName);
void LnLnTreFileRestore(int32_t map, const std::string& fileName);
void LnLnTrePut(int32_t map, int32_t key, int32_t value);
int32_t LnLnTreFetch(int32_t map, int32_t key);
int32_t LnLnTreHas(int32_t map, int32_t key);
void LnLnTreRemove(int32_t map, int32_t key);

// SsLnTre: byte-string key -> Long.
int32_t SsLnTreNew();
int32_t SsLnTreFree(int32_t map);
uint32_t SsLnTreValidate(int32_t map);
void SsLnTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table);
void SsLnTreClear(int32_t map);
int32_t SsLnTreCount(int32_t map);
void SsLnTreSet(int32_t map, const std::string& key, int32_t value, int32_t keep);
int32_t SsLnTreGet(int32_t map, const std::string& key);
int32_t SsLnTreGot(int32_t map, const std::string& key);
void SsLnTreDel(int32_t map, const std::string& key);
int32_t SsLnTreFirst(int32_t map);
int32_t SsLnTreLast(int32_t map);
int32_t SsLnTreNext(int32_t node);
int32_t SsLnTrePrev(int32_t node);
std::string SsLnTreKey(int32_t node);
int32_t SsLnTreVal(int32_t node);
void SsLnTreSetVal(int32_t node, int32_t value);
int32_t SsLnTreClone(int32_t map);
std::string SsLnTreStore(int32_t map);
void SsLnTreRestore(int32_t map, const std::string& stored);
void SsLnTreFileStore(int32_t map, const std::string& fileName);
void SsLnTreFileRestore(int32_t map, const std::string& fileName);
void SsLnTrePut(int32_t map, const std::string& key, int32_t value);
int32_t SsLnTreFetch(int32_t map, const std::string& key);
int32_t SsLnTreHas(int32_t map, const std::string& key);
void SsLnTreRemove(int32_t map, const std::string& key);

// SsSsTre: byte-string key -> byte string.
int32_t SsSsTreNew();
int32_t SsSsTreFree(int32_t map);
uint32_t SsSsTreValidate(int32_t map);
void SsSsTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table);
void SsSsTreClear(int32_t map);
int32_t SsSsTreCount(int32_t map);
void SsSsTreSet(int32_t map, const std::string& key, const std::string& value, int32_t keep);
std::string SsSsTreGet(int32_t map, const std::string& key);
int32_t SsSsTreGot(int32_t map, const std::string& key);
void SsSsTreDel(int32_t map, const std::string& key);
int32_t SsSsTreFirst(int32_t map);
int32_t SsSsTreLast(int32_t map);
int32_t SsSsTreNext(int32_t node);
int32_t SsSsTrePrev(int32_t node);
std::string SsSsTreKey(int32_t node);
std::string SsSsTreVal(int32_t node);
void SsSsTreSetVal(int32_t node, const std::string& value);
int32_t SsSsTreClone(int32_t map);
std::string SsSsTreStore(int32_t map);
void SsSsTreRestore(int32_t map, const std::string& stored);
void SsSsTreFileStore(int32_t map, const std::string& fileName);
void SsSsTreFileRestore(int32_t map, const std::string& fileName);
void SsSsTrePut(int32_t map, const std::string& key, const std::string& value);
std::string SsSsTreFetch(int32_t map, const std::string& key);
int32_t SsSsTreHas(int32_t map, const std::string& key);
void SsSsTreRemove(int32_t map, const std::string& key);

// SsQdTre: byte-string key -> 64-bit integer.
int32_t SsQdTreNew();
int32_t SsQdTreFree(int32_t map);
uint32_t SsQdTreValidate(int32_t map);
void SsQdTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table);
void SsQdTreClear(int32_t map);
int32_t SsQdTreCount(int32_t map);
void SsQdTreSet(int32_t map, const std::string& key, int64_t value, int32_t keep);
int64_t SsQdTreGet(int32_t map, const std::string& key);
int32_t SsQdTreGot(int32_t map, const std::string& key);
void SsQdTreDel(int32_t map, const std::string& key);
int32_t SsQdTreFirst(int32_t map);
int32_t SsQdTreLast(int32_t map);
int32_t SsQdTreNext(int32_t node);
int32_t SsQdTrePrev(int32_t node);
std::string SsQdTreKey(int32_t node);
int64_t SsQdTreVal(int32_t node);
void SsQdTreSetVal(int32_t node, int64_t value);
int32_t SsQdTreClone(int32_t map);
std::string SsQdTreStore(int32_t map);
void SsQdTreRestore(int32_t map, const std::string& stored);
void SsQdTreFileStore(int32_t map, const std::string& fileName);
void SsQdTreFileRestore(int32_t map, const std::string& fileName);
void SsQdTrePut(int32_t map, const std::string& key, int64_t value);
int64_t SsQdTreFetch(int32_t map, const std::string& key);
int32_t SsQdTreHas(int32_t map, const std::string& key);
void SsQdTreRemove(int32_t map, const std::string& key);

// SsExTre: byte-string key -> 80-bit float.
int32_t SsExTreNew();
int32_t SsExTreFree(int32_t map);
uint32_t SsExTreValidate(int32_t map);
void SsExTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table);
void SsExTreClear(int32_t map);
int32_t SsExTreCount(int32_t map);
void SsExTreSet(int32_t map, const std::string& key, long double value, int32_t keep);
long double SsExTreGet(int32_t map, const std::string& key);
int32_t SsExTreGot(int32_t map, const std::string& key);
void SsExTreDel(int32_t map, const std::string& key);
int32_t SsExTreFirst(int32_t map);
int32_t SsExTreLast(int32_t map);
int32_t SsExTreNext(int32_t node);
int32_t SsExTrePrev(int32_t node);
std::string SsExTreKey(int32_t node);
long double SsExTreVal(int32_t node);
void SsExTreSetVal(int32_t node, long double value);
int32_t SsExTreClone(int32_t map);
std::string SsExTreStore(int32_t map);
void SsExTreRestore(int32_t map, const std::string& stored);
void SsExTreFileStore(int32_t map, const std::string& fileName);
void SsExTreFileRestore(int32_t map, const std::string& fileName);
void SsExTrePut(int32_t map, const std::string& key, long double value);
long double SsExTreFetch(int32_t map, const std::string& key);
int32_t SsExTreHas(int32_t map, const std::string& key);
void SsExTreRemove(int32_t map, const std::string& key);
