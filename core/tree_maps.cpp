#include "core/tree_maps.h"

#include "core/tree_template.h"

// ---- WsLnTre ----
int32_t WsLnTreNew() {
    return ct::TreeKind<ct::WsLnTraits>::New();
}
int32_t WsLnTreFree(int32_t map) {
    return ct::TreeKind<ct::WsLnTraits>::Free(map);
}
uint32_t WsLnTreValidate(int32_t map) {
    return ct::TreeKind<ct::WsLnTraits>::Validate(map);
}
void WsLnTreSetCompare(int32_t map, int32_t caseInsensitive, const std::wstring& table) {
    ct::TreeKind<ct::WsLnTraits>::SetCompare(map, caseInsensitive, table);
}
void WsLnTreClear(int32_t map) {
    ct::TreeKind<ct::WsLnTraits>::Clear(map);
}
int32_t WsLnTreCount(int32_t map) {
    return ct::TreeKind<ct::WsLnTraits>::Count(map);
}
void WsLnTreSet(int32_t map, const std::wstring& key, int32_t value, int32_t keep) {
    ct::TreeKind<ct::WsLnTraits>::Set(map, key, value, keep);
}
int32_t WsLnTreGet(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsLnTraits>::Get(map, key);
}
int32_t WsLnTreGot(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsLnTraits>::Got(map, key);
}
void WsLnTreDel(int32_t map, const std::wstring& key) {
    ct::TreeKind<ct::WsLnTraits>::Del(map, key);
}
int32_t WsLnTreFirst(int32_t map) {
    return ct::TreeKind<ct::WsLnTraits>::First(map);
}
int32_t WsLnTreLast(int32_t map) {
    return ct::TreeKind<ct::WsLnTraits>::Last(map);
}
int32_t WsLnTreNext(int32_t node) {
    return ct::TreeKind<ct::WsLnTraits>::Next(node);
}
int32_t WsLnTrePrev(int32_t node) {
    return ct::TreeKind<ct::WsLnTraits>::Prev(node);
}
std::wstring WsLnTreKey(int32_t node) {
    return ct::TreeKind<ct::WsLnTraits>::Key(node);
}
int32_t WsLnTreVal(int32_t node) {
    return ct::TreeKind<ct::WsLnTraits>::Val(node);
}
void WsLnTreSetVal(int32_t node, int32_t value) {
    ct::TreeKind<ct::WsLnTraits>::SetVal(node, value);
}
int32_t WsLnTreClone(int32_t map) {
    return ct::TreeKind<ct::WsLnTraits>::Clone(map);
}
std::string WsLnTreStore(int32_t map) {
    return ct::TreeKind<ct::WsLnTraits>::Store(map);
}
void WsLnTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::WsLnTraits>::Restore(map, stored);
}
void WsLnTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::WsLnTraits>::FileStore(map, fileName);
}
void WsLnTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::WsLnTraits>::FileRestore(map, fileName);
}
void WsLnTrePut(int32_t map, const std::wstring& key, int32_t value) {
    ct::TreeKind<ct::WsLnTraits>::Put(map, key, value);
}
int32_t WsLnTreFetch(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsLnTraits>::Fetch(map, key);
}
int32_t WsLnTreHas(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsLnTraits>::Has(map, key);
}
void WsLnTreRemove(int32_t map, const std::wstring& key) {
    ct::TreeKind<ct::WsLnTraits>::Remove(map, key);
}

// ---- WsWsTre ----
int32_t WsWsTreNew() {
    return ct::TreeKind<ct::WsWsTraits>::New();
}
int32_t WsWsTreFree(int32_t map) {
    return ct::TreeKind<ct::WsWsTraits>::Free(map);
}
uint32_t WsWsTreValidate(int32_t map) {
    return ct::TreeKind<ct::WsWsTraits>::Validate(map);
}
void WsWsTreSetCompare(int32_t map, int32_t caseInsensitive, const std::wstring& table) {
    ct::TreeKind<ct::WsWsTraits>::SetCompare(map, caseInsensitive, table);
}
void WsWsTreClear(int32_t map) {
    ct::TreeKind<ct::WsWsTraits>::Clear(map);
}
int32_t WsWsTreCount(int32_t map) {
    return ct::TreeKind<ct::WsWsTraits>::Count(map);
}
void WsWsTreSet(int32_t map, const std::wstring& key, const std::wstring& value, int32_t keep) {
    ct::TreeKind<ct::WsWsTraits>::Set(map, key, value, keep);
}
std::wstring WsWsTreGet(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsWsTraits>::Get(map, key);
}
int32_t WsWsTreGot(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsWsTraits>::Got(map, key);
}
void WsWsTreDel(int32_t map, const std::wstring& key) {
    ct::TreeKind<ct::WsWsTraits>::Del(map, key);
}
int32_t WsWsTreFirst(int32_t map) {
    return ct::TreeKind<ct::WsWsTraits>::First(map);
}
int32_t WsWsTreLast(int32_t map) {
    return ct::TreeKind<ct::WsWsTraits>::Last(map);
}
int32_t WsWsTreNext(int32_t node) {
    return ct::TreeKind<ct::WsWsTraits>::Next(node);
}
int32_t WsWsTrePrev(int32_t node) {
    return ct::TreeKind<ct::WsWsTraits>::Prev(node);
}
std::wstring WsWsTreKey(int32_t node) {
    return ct::TreeKind<ct::WsWsTraits>::Key(node);
}
std::wstring WsWsTreVal(int32_t node) {
    return ct::TreeKind<ct::WsWsTraits>::Val(node);
}
void WsWsTreSetVal(int32_t node, const std::wstring& value) {
    ct::TreeKind<ct::WsWsTraits>::SetVal(node, value);
}
int32_t WsWsTreClone(int32_t map) {
    return ct::TreeKind<ct::WsWsTraits>::Clone(map);
}
std::string WsWsTreStore(int32_t map) {
    return ct::TreeKind<ct::WsWsTraits>::Store(map);
}
void WsWsTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::WsWsTraits>::Restore(map, stored);
}
void WsWsTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::WsWsTraits>::FileStore(map, fileName);
}
void WsWsTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::WsWsTraits>::FileRestore(map, fileName);
}
void WsWsTrePut(int32_t map, const std::wstring& key, const std::wstring& value) {
    ct::TreeKind<ct::WsWsTraits>::Put(map, key, value);
}
std::wstring WsWsTreFetch(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsWsTraits>::Fetch(map, key);
}
int32_t WsWsTreHas(int32_t map, const std::wstring& key) {
    return ct::TreeKind<ct::WsWsTraits>::Has(map, key);
}
void WsWsTreRemove(int32_t map, const std::wstring& key) {
    ct::TreeKind<ct::WsWsTraits>::Remove(map, key);
}

// ---- LnSsTre ----
int32_t LnSsTreNew() {
    return ct::TreeKind<ct::LnSsTraits>::New();
}
int32_t LnSsTreFree(int32_t map) {
    return ct::TreeKind<ct::LnSsTraits>::Free(map);
}
uint32_t LnSsTreValidate(int32_t map) {
    return ct::TreeKind<ct::LnSsTraits>::Validate(map);
}
void LnSsTreClear(int32_t map) {
    ct::TreeKind<ct::LnSsTraits>::Clear(map);
}
int32_t LnSsTreCount(int32_t map) {
    return ct::TreeKind<ct::LnSsTraits>::Count(map);
}
void LnSsTreSet(int32_t map, int32_t key, const std::string& value, int32_t keep) {
    ct::TreeKind<ct::LnSsTraits>::Set(map, key, value, keep);
}
std::string LnSsTreGet(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnSsTraits>::Get(map, key);
}
int32_t LnSsTreGot(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnSsTraits>::Got(map, key);
}
void LnSsTreDel(int32_t map, int32_t key) {
    ct::TreeKind<ct::LnSsTraits>::Del(map, key);
}
int32_t LnSsTreFirst(int32_t map) {
    return ct::TreeKind<ct::LnSsTraits>::First(map);
}
int32_t LnSsTreLast(int32_t map) {
    return ct::TreeKind<ct::LnSsTraits>::Last(map);
}
int32_t LnSsTreNext(int32_t node) {
    return ct::TreeKind<ct::LnSsTraits>::Next(node);
}
int32_t LnSsTrePrev(int32_t node) {
    return ct::TreeKind<ct::LnSsTraits>::Prev(node);
}
int32_t LnSsTreKey(int32_t node) {
    return ct::TreeKind<ct::LnSsTraits>::Key(node);
}
std::string LnSsTreVal(int32_t node) {
    return ct::TreeKind<ct::LnSsTraits>::Val(node);
}
void LnSsTreSetVal(int32_t node, const std::string& value) {
    ct::TreeKind<ct::LnSsTraits>::SetVal(node, value);
}
int32_t LnSsTreClone(int32_t map) {
    return ct::TreeKind<ct::LnSsTraits>::Clone(map);
}
std::string LnSsTreStore(int32_t map) {
    return ct::TreeKind<ct::LnSsTraits>::Store(map);
}
void LnSsTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::LnSsTraits>::Restore(map, stored);
}
void LnSsTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::LnSsTraits>::FileStore(map, fileName);
}
void LnSsTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::LnSsTraits>::FileRestore(map, fileName);
}
void LnSsTrePut(int32_t map, int32_t key, const std::string& value) {
    ct::TreeKind<ct::LnSsTraits>::Put(map, key, value);
}
std::string LnSsTreFetch(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnSsTraits>::Fetch(map, key);
}
int32_t LnSsTreHas(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnSsTraits>::Has(map, key);
}
void LnSsTreRemove(int32_t map, int32_t key) {
    ct::TreeKind<ct::LnSsTraits>::Remove(map, key);
}

// ---- LnWsTre ----
int32_t LnWsTreNew() {
    return ct::TreeKind<ct::LnWsTraits>::New();
}
int32_t LnWsTreFree(int32_t map) {
    return ct::TreeKind<ct::LnWsTraits>::Free(map);
}
uint32_t LnWsTreValidate(int32_t map) {
    return ct::TreeKind<ct::LnWsTraits>::Validate(map);
}
void LnWsTreClear(int32_t map) {
    ct::TreeKind<ct::LnWsTraits>::Clear(map);
}
int32_t LnWsTreCount(int32_t map) {
    return ct::TreeKind<ct::LnWsTraits>::Count(map);
}
void LnWsTreSet(int32_t map, int32_t key, const std::wstring& value, int32_t keep) {
    ct::TreeKind<ct::LnWsTraits>::Set(map, key, value, keep);
}
std::wstring LnWsTreGet(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnWsTraits>::Get(map, key);
}
int32_t LnWsTreGot(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnWsTraits>::Got(map, key);
}
void LnWsTreDel(int32_t map, int32_t key) {
    ct::TreeKind<ct::LnWsTraits>::Del(map, key);
}
int32_t LnWsTreFirst(int32_t map) {
    return ct::TreeKind<ct::LnWsTraits>::First(map);
}
int32_t LnWsTreLast(int32_t map) {
    return ct::TreeKind<ct::LnWsTraits>::Last(map);
}
int32_t LnWsTreNext(int32_t node) {
    return ct::TreeKind<ct::LnWsTraits>::Next(node);
}
int32_t LnWsTrePrev(int32_t node) {
    return ct::TreeKind<ct::LnWsTraits>::Prev(node);
}
int32_t LnWsTreKey(int32_t node) {
    return ct::TreeKind<ct::LnWsTraits>::Key(node);
}
std::wstring LnWsTreVal(int32_t node) {
    return ct::TreeKind<ct::LnWsTraits>::Val(node);
}
void LnWsTreSetVal(int32_t node, const std::wstring& value) {
    ct::TreeKind<ct::LnWsTraits>::SetVal(node, value);
}
int32_t LnWsTreClone(int32_t map) {
    return ct::TreeKind<ct::LnWsTraits>::Clone(map);
}
std::string LnWsTreStore(int32_t map) {
    return ct::TreeKind<ct::LnWsTraits>::Store(map);
}
void LnWsTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::LnWsTraits>::Restore(map, stored);
}
void LnWsTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::LnWsTraits>::FileStore(map, fileName);
}
void LnWsTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::LnWsTraits>::FileRestore(map, fileName);
}
void LnWsTrePut(int32_t map, int32_t key, const std::wstring& value) {
    ct::TreeKind<ct::LnWsTraits>::Put(map, key, value);
}
std::wstring LnWsTreFetch(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnWsTraits>::Fetch(map, key);
}
int32_t LnWsTreHas(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnWsTraits>::Has(map, key);
}
void LnWsTreRemove(int32_t map, int32_t key) {
    ct::TreeKind<ct::LnWsTraits>::Remove(map, key);
}

// ---- LnLnTre ----
int32_t LnLnTreNew() {
    return ct::TreeKind<ct::LnLnTraits>::New();
}
int32_t LnLnTreFree(int32_t map) {
    return ct::TreeKind<ct::LnLnTraits>::Free(map);
}
uint32_t LnLnTreValidate(int32_t map) {
    return ct::TreeKind<ct::LnLnTraits>::Validate(map);
}
void LnLnTreClear(int32_t map) {
    ct::TreeKind<ct::LnLnTraits>::Clear(map);
}
int32_t LnLnTreCount(int32_t map) {
    return ct::TreeKind<ct::LnLnTraits>::Count(map);
}
void LnLnTreSet(int32_t map, int32_t key, int32_t value, int32_t keep) {
    ct::TreeKind<ct::LnLnTraits>::Set(map, key, value, keep);
}
int32_t LnLnTreGet(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnLnTraits>::Get(map, key);
}
int32_t LnLnTreGot(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnLnTraits>::Got(map, key);
}
void LnLnTreDel(int32_t map, int32_t key) {
    ct::TreeKind<ct::LnLnTraits>::Del(map, key);
}
int32_t LnLnTreFirst(int32_t map) {
    return ct::TreeKind<ct::LnLnTraits>::First(map);
}
int32_t LnLnTreLast(int32_t map) {
    return ct::TreeKind<ct::LnLnTraits>::Last(map);
}
int32_t LnLnTreNext(int32_t node) {
    return ct::TreeKind<ct::LnLnTraits>::Next(node);
}
int32_t LnLnTrePrev(int32_t node) {
    return ct::TreeKind<ct::LnLnTraits>::Prev(node);
}
int32_t LnLnTreKey(int32_t node) {
    return ct::TreeKind<ct::LnLnTraits>::Key(node);
}
int32_t LnLnTreVal(int32_t node) {
    return ct::TreeKind<ct::LnLnTraits>::Val(node);
}
void LnLnTreSetVal(int32_t node, int32_t value) {
    ct::TreeKind<ct::LnLnTraits>::SetVal(node, value);
}
int32_t LnLnTreClone(int32_t map) {
    return ct::TreeKind<ct::LnLnTraits>::Clone(map);
}
std::string LnLnTreStore(int32_t map) {
    return ct::TreeKind<ct::LnLnTraits>::Store(map);
}
void LnLnTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::LnLnTraits>::Restore(map, stored);
}
void LnLnTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::LnLnTraits>::FileStore(map, fileName);
}
void LnLnTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::LnLnTraits>::FileRestore(map, fileName);
}
void LnLnTrePut(int32_t map, int32_t key, int32_t value) {
    ct::TreeKind<ct::LnLnTraits>::Put(map, key, value);
}
int32_t LnLnTreFetch(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnLnTraits>::Fetch(map, key);
}
int32_t LnLnTreHas(int32_t map, int32_t key) {
    return ct::TreeKind<ct::LnLnTraits>::Has(map, key);
}
void LnLnTreRemove(int32_t map, int32_t key) {
    ct::TreeKind<ct::LnLnTraits>::Remove(map, key);
}

// ---- SsLnTre ----
int32_t SsLnTreNew() {
    return ct::TreeKind<ct::SsLnTraits>::New();
}
int32_t SsLnTreFree(int32_t map) {
    return ct::TreeKind<ct::SsLnTraits>::Free(map);
}
uint32_t SsLnTreValidate(int32_t map) {
    return ct::TreeKind<ct::SsLnTraits>::Validate(map);
}
void SsLnTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table) {
    ct::TreeKind<ct::SsLnTraits>::SetCompare(map, caseInsensitive, table);
}
void SsLnTreClear(int32_t map) {
    ct::TreeKind<ct::SsLnTraits>::Clear(map);
}
int32_t SsLnTreCount(int32_t map) {
    return ct::TreeKind<ct::SsLnTraits>::Count(map);
}
void SsLnTreSet(int32_t map, const std::string& key, int32_t value, int32_t keep) {
    ct::TreeKind<ct::SsLnTraits>::Set(map, key, value, keep);
}
int32_t SsLnTreGet(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsLnTraits>::Get(map, key);
}
int32_t SsLnTreGot(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsLnTraits>::Got(map, key);
}
void SsLnTreDel(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsLnTraits>::Del(map, key);
}
int32_t SsLnTreFirst(int32_t map) {
    return ct::TreeKind<ct::SsLnTraits>::First(map);
}
int32_t SsLnTreLast(int32_t map) {
    return ct::TreeKind<ct::SsLnTraits>::Last(map);
}
int32_t SsLnTreNext(int32_t node) {
    return ct::TreeKind<ct::SsLnTraits>::Next(node);
}
int32_t SsLnTrePrev(int32_t node) {
    return ct::TreeKind<ct::SsLnTraits>::Prev(node);
}
std::string SsLnTreKey(int32_t node) {
    return ct::TreeKind<ct::SsLnTraits>::Key(node);
}
int32_t SsLnTreVal(int32_t node) {
    return ct::TreeKind<ct::SsLnTraits>::Val(node);
}
void SsLnTreSetVal(int32_t node, int32_t value) {
    ct::TreeKind<ct::SsLnTraits>::SetVal(node, value);
}
int32_t SsLnTreClone(int32_t map) {
    return ct::TreeKind<ct::SsLnTraits>::Clone(map);
}
std::string SsLnTreStore(int32_t map) {
    return ct::TreeKind<ct::SsLnTraits>::Store(map);
}
void SsLnTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::SsLnTraits>::Restore(map, stored);
}
void SsLnTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsLnTraits>::FileStore(map, fileName);
}
void SsLnTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsLnTraits>::FileRestore(map, fileName);
}
void SsLnTrePut(int32_t map, const std::string& key, int32_t value) {
    ct::TreeKind<ct::SsLnTraits>::Put(map, key, value);
}
int32_t SsLnTreFetch(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsLnTraits>::Fetch(map, key);
}
int32_t SsLnTreHas(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsLnTraits>::Has(map, key);
}
void SsLnTreRemove(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsLnTraits>::Remove(map, key);
}

// ---- SsSsTre ----
int32_t SsSsTreNew() {
    return ct::TreeKind<ct::SsSsTraits>::New();
}
int32_t SsSsTreFree(int32_t map) {
    return ct::TreeKind<ct::SsSsTraits>::Free(map);
}
uint32_t SsSsTreValidate(int32_t map) {
    return ct::TreeKind<ct::SsSsTraits>::Validate(map);
}
void SsSsTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table) {
    ct::TreeKind<ct::SsSsTraits>::SetCompare(map, caseInsensitive, table);
}
void SsSsTreClear(int32_t map) {
    ct::TreeKind<ct::SsSsTraits>::Clear(map);
}
int32_t SsSsTreCount(int32_t map) {
    return ct::TreeKind<ct::SsSsTraits>::Count(map);
}
void SsSsTreSet(int32_t map, const std::string& key, const std::string& value, int32_t keep) {
    ct::TreeKind<ct::SsSsTraits>::Set(map, key, value, keep);
}
std::string SsSsTreGet(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsSsTraits>::Get(map, key);
}
int32_t SsSsTreGot(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsSsTraits>::Got(map, key);
}
void SsSsTreDel(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsSsTraits>::Del(map, key);
}
int32_t SsSsTreFirst(int32_t map) {
    return ct::TreeKind<ct::SsSsTraits>::First(map);
}
int32_t SsSsTreLast(int32_t map) {
    return ct::TreeKind<ct::SsSsTraits>::Last(map);
}
int32_t SsSsTreNext(int32_t node) {
    return ct::TreeKind<ct::SsSsTraits>::Next(node);
}
int32_t SsSsTrePrev(int32_t node) {
    return ct::TreeKind<ct::SsSsTraits>::Prev(node);
}
std::string SsSsTreKey(int32_t node) {
    return ct::TreeKind<ct::SsSsTraits>::Key(node);
}
std::string SsSsTreVal(int32_t node) {
    return ct::TreeKind<ct::SsSsTraits>::Val(node);
}
void SsSsTreSetVal(int32_t node, const std::string& value) {
    ct::TreeKind<ct::SsSsTraits>::SetVal(node, value);
}
int32_t SsSsTreClone(int32_t map) {
    return ct::TreeKind<ct::SsSsTraits>::Clone(map);
}
std::string SsSsTreStore(int32_t map) {
    return ct::TreeKind<ct::SsSsTraits>::Store(map);
}
void SsSsTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::SsSsTraits>::Restore(map, stored);
}
void SsSsTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsSsTraits>::FileStore(map, fileName);
}
void SsSsTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsSsTraits>::FileRestore(map, fileName);
}
void SsSsTrePut(int32_t map, const std::string& key, const std::string& value) {
    ct::TreeKind<ct::SsSsTraits>::Put(map, key, value);
}
std::string SsSsTreFetch(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsSsTraits>::Fetch(map, key);
}
int32_t SsSsTreHas(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsSsTraits>::Has(map, key);
}
void SsSsTreRemove(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsSsTraits>::Remove(map, key);
}

// ---- SsQdTre ----
int32_t SsQdTreNew() {
    return ct::TreeKind<ct::SsQdTraits>::New();
}
int32_t SsQdTreFree(int32_t map) {
    return ct::TreeKind<ct::SsQdTraits>::Free(map);
}
uint32_t SsQdTreValidate(int32_t map) {
    return ct::TreeKind<ct::SsQdTraits>::Validate(map);
}
void SsQdTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table) {
    ct::TreeKind<ct::SsQdTraits>::SetCompare(map, caseInsensitive, table);
}
void SsQdTreClear(int32_t map) {
    ct::TreeKind<ct::SsQdTraits>::Clear(map);
}
int32_t SsQdTreCount(int32_t map) {
    return ct::TreeKind<ct::SsQdTraits>::Count(map);
}
void SsQdTreSet(int32_t map, const std::string& key, int64_t value, int32_t keep) {
    ct::TreeKind<ct::SsQdTraits>::Set(map, key, value, keep);
}
int64_t SsQdTreGet(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsQdTraits>::Get(map, key);
}
int32_t SsQdTreGot(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsQdTraits>::Got(map, key);
}
void SsQdTreDel(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsQdTraits>::Del(map, key);
}
int32_t SsQdTreFirst(int32_t map) {
    return ct::TreeKind<ct::SsQdTraits>::First(map);
}
int32_t SsQdTreLast(int32_t map) {
    return ct::TreeKind<ct::SsQdTraits>::Last(map);
}
int32_t SsQdTreNext(int32_t node) {
    return ct::TreeKind<ct::SsQdTraits>::Next(node);
}
int32_t SsQdTrePrev(int32_t node) {
    return ct::TreeKind<ct::SsQdTraits>::Prev(node);
}
std::string SsQdTreKey(int32_t node) {
    return ct::TreeKind<ct::SsQdTraits>::Key(node);
}
int64_t SsQdTreVal(int32_t node) {
    return ct::TreeKind<ct::SsQdTraits>::Val(node);
}
void SsQdTreSetVal(int32_t node, int64_t value) {
    ct::TreeKind<ct::SsQdTraits>::SetVal(node, value);
}
int32_t SsQdTreClone(int32_t map) {
    return ct::TreeKind<ct::SsQdTraits>::Clone(map);
}
std::string SsQdTreStore(int32_t map) {
    return ct::TreeKind<ct::SsQdTraits>::Store(map);
}
void SsQdTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::SsQdTraits>::Restore(map, stored);
}
void SsQdTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsQdTraits>::FileStore(map, fileName);
}
void SsQdTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsQdTraits>::FileRestore(map, fileName);
}
void SsQdTrePut(int32_t map, const std::string& key, int64_t value) {
    ct::TreeKind<ct::SsQdTraits>::Put(map, key, value);
}
int64_t SsQdTreFetch(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsQdTraits>::Fetch(map, key);
}
int32_t SsQdTreHas(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsQdTraits>::Has(map, key);
}
void SsQdTreRemove(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsQdTraits>::Remove(map, key);
}

// ---- SsExTre ----
int32_t SsExTreNew() {
    return ct::TreeKind<ct::SsExTraits>::New();
}
int32_t SsExTreFree(int32_t map) {
    return ct::TreeKind<ct::SsExTraits>::Free(map);
}
uint32_t SsExTreValidate(int32_t map) {
    return ct::TreeKind<ct::SsExTraits>::Validate(map);
}
void SsExTreSetCompare(int32_t map, int32_t caseInsensitive, const std::string& table) {
    ct::TreeKind<ct::SsExTraits>::SetCompare(map, caseInsensitive, table);
}
void SsExTreClear(int32_t map) {
    ct::TreeKind<ct::SsExTraits>::Clear(map);
}
int32_t SsExTreCount(int32_t map) {
    return ct::TreeKind<ct::SsExTraits>::Count(map);
}
void SsExTreSet(int32_t map, const std::string& key, long double value, int32_t keep) {
    ct::TreeKind<ct::SsExTraits>::Set(map, key, value, keep);
}
long double SsExTreGet(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsExTraits>::Get(map, key);
}
int32_t SsExTreGot(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsExTraits>::Got(map, key);
}
void SsExTreDel(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsExTraits>::Del(map, key);
}
int32_t SsExTreFirst(int32_t map) {
    return ct::TreeKind<ct::SsExTraits>::First(map);
}
int32_t SsExTreLast(int32_t map) {
    return ct::TreeKind<ct::SsExTraits>::Last(map);
}
int32_t SsExTreNext(int32_t node) {
    return ct::TreeKind<ct::SsExTraits>::Next(node);
}
int32_t SsExTrePrev(int32_t node) {
    return ct::TreeKind<ct::SsExTraits>::Prev(node);
}
std::string SsExTreKey(int32_t node) {
    return ct::TreeKind<ct::SsExTraits>::Key(node);
}
long double SsExTreVal(int32_t node) {
    return ct::TreeKind<ct::SsExTraits>::Val(node);
}
void SsExTreSetVal(int32_t node, long double value) {
    ct::TreeKind<ct::SsExTraits>::SetVal(node, value);
}
int32_t SsExTreClone(int32_t map) {
    return ct::TreeKind<ct::SsExTraits>::Clone(map);
}
std::string SsExTreStore(int32_t map) {
    return ct::TreeKind<ct::SsExTraits>::Store(map);
}
void SsExTreRestore(int32_t map, const std::string& stored) {
    ct::TreeKind<ct::SsExTraits>::Restore(map, stored);
}
void SsExTreFileStore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsExTraits>::FileStore(map, fileName);
}
void SsExTreFileRestore(int32_t map, const std::string& fileName) {
    ct::TreeKind<ct::SsExTraits>::FileRestore(map, fileName);
}
void SsExTrePut(int32_t map, const std::string& key, long double value) {
    ct::TreeKind<ct::SsExTraits>::Put(map, key, value);
}
long double SsExTreFetch(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsExTraits>::Fetch(map, key);
}
int32_t SsExTreHas(int32_t map, const std::string& key) {
    return ct::TreeKind<ct::SsExTraits>::Has(map, key);
}
void SsExTreRemove(int32_t map, const std::string& key) {
    ct::TreeKind<ct::SsExTraits>::Remove(map, key);
}
