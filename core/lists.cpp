#include "core/lists.h"

#include "core/list_template.h"

// ---- LnLst ----
int32_t LnLstNew() {
    return ct::ListKind<ct::LnLstTraits>::New();
}
int32_t LnLstFree(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::Free(list);
}
uint32_t LnLstValidate(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::Validate(list);
}
void LnLstClear(int32_t list) {
    ct::ListKind<ct::LnLstTraits>::Clear(list);
}
int32_t LnLstCount(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::Count(list);
}
void LnLstPushFirst(int32_t list, int32_t value) {
    ct::ListKind<ct::LnLstTraits>::PushFirst(list, value);
}
void LnLstPushLast(int32_t list, int32_t value) {
    ct::ListKind<ct::LnLstTraits>::PushLast(list, value);
}
void LnLstAdd(int32_t list, int32_t value) {
    ct::ListKind<ct::LnLstTraits>::PushLast(list, value);
}
void LnLstIns(int32_t list, int32_t value) {
    ct::ListKind<ct::LnLstTraits>::PushFirst(list, value);
}
void LnLstStkPush(int32_t list, int32_t value) {
    ct::ListKind<ct::LnLstTraits>::StkPush(list, value);
}
void LnLstQuePush(int32_t list, int32_t value) {
    ct::ListKind<ct::LnLstTraits>::PushLast(list, value);
}
int32_t LnLstPeekFirst(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::PeekFirst(list);
}
int32_t LnLstPeekLast(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::PeekLast(list);
}
int32_t LnLstPopFirst(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::PopFirst(list);
}
int32_t LnLstPopLast(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::PopLast(list);
}
int32_t LnLstStkPeek(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::StkPeek(list);
}
int32_t LnLstStkPop(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::StkPop(list);
}
int32_t LnLstQuePeek(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::PeekFirst(list);
}
int32_t LnLstQuePop(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::PopFirst(list);
}
int32_t LnLstFirst(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::First(list);
}
int32_t LnLstLast(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::Last(list);
}
int32_t LnLstNext(int32_t node) {
    return ct::ListKind<ct::LnLstTraits>::Next(node);
}
int32_t LnLstPrev(int32_t node) {
    return ct::ListKind<ct::LnLstTraits>::Prev(node);
}
int32_t LnLstGet(int32_t node) {
    return ct::ListKind<ct::LnLstTraits>::Get(node);
}
void LnLstSet(int32_t node, int32_t value) {
    ct::ListKind<ct::LnLstTraits>::Set(node, value);
}
void LnLstDel(int32_t list, int32_t node) {
    ct::ListKind<ct::LnLstTraits>::Del(list, node);
}
int32_t LnLstClone(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::Clone(list);
}
std::string LnLstStore(int32_t list) {
    return ct::ListKind<ct::LnLstTraits>::Store(list);
}
void LnLstRestore(int32_t list, const std::string& packed) {
    ct::ListKind<ct::LnLstTraits>::Restore(list, packed);
}

// ---- WsLst ----
int32_t WsLstNew() {
    return ct::ListKind<ct::WsLstTraits>::New();
}
int32_t WsLstFree(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::Free(list);
}
uint32_t WsLstValidate(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::Validate(list);
}
void WsLstClear(int32_t list) {
    ct::ListKind<ct::WsLstTraits>::Clear(list);
}
int32_t WsLstCount(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::Count(list);
}
void WsLstPushFirst(int32_t list, const std::wstring& value) {
    ct::ListKind<ct::WsLstTraits>::PushFirst(list, value);
}
void WsLstPushLast(int32_t list, const std::wstring& value) {
    ct::ListKind<ct::WsLstTraits>::PushLast(list, value);
}
void WsLstAdd(int32_t list, const std::wstring& value) {
    ct::ListKind<ct::WsLstTraits>::PushLast(list, value);
}
void WsLstIns(int32_t list, const std::wstring& value) {
    ct::ListKind<ct::WsLstTraits>::PushFirst(list, value);
}
void WsLstStkPush(int32_t list, const std::wstring& value) {
    ct::ListKind<ct::WsLstTraits>::StkPush(list, value);
}
void WsLstQuePush(int32_t list, const std::wstring& value) {
    ct::ListKind<ct::WsLstTraits>::PushLast(list, value);
}
std::wstring WsLstPeekFirst(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::PeekFirst(list);
}
std::wstring WsLstPeekLast(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::PeekLast(list);
}
std::wstring WsLstPopFirst(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::PopFirst(list);
}
std::wstring WsLstPopLast(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::PopLast(list);
}
std::wstring WsLstStkPeek(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::StkPeek(list);
}
std::wstring WsLstStkPop(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::StkPop(list);
}
std::wstring WsLstQuePeek(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::PeekFirst(list);
}
std::wstring WsLstQuePop(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::PopFirst(list);
}
int32_t WsLstClone(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::Clone(list);
}
std::string WsLstStore(int32_t list) {
    return ct::ListKind<ct::WsLstTraits>::Store(list);
}
void WsLstRestore(int32_t list, const std::string& packed) {
    ct::ListKind<ct::WsLstTraits>::Restore(list, packed);
}

// ---- SsLst ----
int32_t SsLstNew() {
    return ct::ListKind<ct::SsLstTraits>::New();
}
int32_t SsLstFree(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::Free(list);
}
uint32_t SsLstValidate(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::Validate(list);
}
void SsLstClear(int32_t list) {
    ct::ListKind<ct::SsLstTraits>::Clear(list);
}
int32_t SsLstCount(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::Count(list);
}
void SsLstPushFirst(int32_t list, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::PushFirst(list, value);
}
void SsLstPushLast(int32_t list, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::PushLast(list, value);
}
void SsLstAdd(int32_t list, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::PushLast(list, value);
}
void SsLstIns(int32_t list, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::PushFirst(list, value);
}
void SsLstStkPush(int32_t list, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::StkPush(list, value);
}
void SsLstQuePush(int32_t list, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::PushLast(list, value);
}
std::string SsLstPeekFirst(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::PeekFirst(list);
}
std::string SsLstPeekLast(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::PeekLast(list);
}
std::string SsLstPopFirst(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::PopFirst(list);
}
std::string SsLstPopLast(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::PopLast(list);
}
std::string SsLstStkPeek(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::StkPeek(list);
}
std::string SsLstStkPop(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::StkPop(list);
}
std::string SsLstQuePeek(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::PeekFirst(list);
}
std::string SsLstQuePop(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::PopFirst(list);
}
int32_t SsLstFirst(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::First(list);
}
int32_t SsLstLast(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::Last(list);
}
int32_t SsLstNext(int32_t node) {
    return ct::ListKind<ct::SsLstTraits>::Next(node);
}
int32_t SsLstPrev(int32_t node) {
    return ct::ListKind<ct::SsLstTraits>::Prev(node);
}
std::string SsLstGet(int32_t node) {
    return ct::ListKind<ct::SsLstTraits>::Get(node);
}
void SsLstSet(int32_t node, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::Set(node, value);
}
void SsLstDel(int32_t list, int32_t node) {
    ct::ListKind<ct::SsLstTraits>::Del(list, node);
}
void SsLstInsBefore(int32_t list, int32_t node, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::InsBefore(list, node, value);
}
void SsLstInsAfter(int32_t list, int32_t node, const std::string& value) {
    ct::ListKind<ct::SsLstTraits>::InsAfter(list, node, value);
}
void SsLstDelPrev(int32_t list, int32_t node) {
    ct::ListKind<ct::SsLstTraits>::DelPrev(list, node);
}
void SsLstDelNext(int32_t list, int32_t node) {
    ct::ListKind<ct::SsLstTraits>::DelNext(list, node);
}
int32_t SsLstClone(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::Clone(list);
}
std::string SsLstStore(int32_t list) {
    return ct::ListKind<ct::SsLstTraits>::Store(list);
}
void SsLstRestore(int32_t list, const std::string& packed) {
    ct::ListKind<ct::SsLstTraits>::Restore(list, packed);
}

// ---- ExLst ----
int32_t ExLstNew() {
    return ct::ListKind<ct::ExLstTraits>::New();
}
int32_t ExLstFree(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::Free(list);
}
uint32_t ExLstValidate(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::Validate(list);
}
void ExLstClear(int32_t list) {
    ct::ListKind<ct::ExLstTraits>::Clear(list);
}
int32_t ExLstCount(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::Count(list);
}
void ExLstPushFirst(int32_t list, long double value) {
    ct::ListKind<ct::ExLstTraits>::PushFirst(list, value);
}
void ExLstPushLast(int32_t list, long double value) {
    ct::ListKind<ct::ExLstTraits>::PushLast(list, value);
}
void ExLstAdd(int32_t list, long double value) {
    ct::ListKind<ct::ExLstTraits>::PushLast(list, value);
}
void ExLstIns(int32_t list, long double value) {
    ct::ListKind<ct::ExLstTraits>::PushFirst(list, value);
}
void ExLstStkPush(int32_t list, long double value) {
    ct::ListKind<ct::ExLstTraits>::StkPush(list, value);
}
void ExLstQuePush(int32_t list, long double value) {
    ct::ListKind<ct::ExLstTraits>::PushLast(list, value);
}
long double ExLstPeekFirst(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::PeekFirst(list);
}
long double ExLstPeekLast(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::PeekLast(list);
}
long double ExLstPopFirst(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::PopFirst(list);
}
long double ExLstPopLast(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::PopLast(list);
}
long double ExLstStkPeek(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::StkPeek(list);
}
long double ExLstStkPop(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::StkPop(list);
}
long double ExLstQuePeek(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::PeekFirst(list);
}
long double ExLstQuePop(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::PopFirst(list);
}
int32_t ExLstFirst(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::First(list);
}
int32_t ExLstLast(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::Last(list);
}
int32_t ExLstNext(int32_t node) {
    return ct::ListKind<ct::ExLstTraits>::Next(node);
}
int32_t ExLstPrev(int32_t node) {
    return ct::ListKind<ct::ExLstTraits>::Prev(node);
}
long double ExLstGet(int32_t node) {
    return ct::ListKind<ct::ExLstTraits>::Get(node);
}
void ExLstSet(int32_t node, long double value) {
    ct::ListKind<ct::ExLstTraits>::Set(node, value);
}
void ExLstDel(int32_t list, int32_t node) {
    ct::ListKind<ct::ExLstTraits>::Del(list, node);
}
void ExLstInsBefore(int32_t list, int32_t node, long double value) {
    ct::ListKind<ct::ExLstTraits>::InsBefore(list, node, value);
}
void ExLstInsAfter(int32_t list, int32_t node, long double value) {
    ct::ListKind<ct::ExLstTraits>::InsAfter(list, node, value);
}
void ExLstDelPrev(int32_t list, int32_t node) {
    ct::ListKind<ct::ExLstTraits>::DelPrev(list, node);
}
void ExLstDelNext(int32_t list, int32_t node) {
    ct::ListKind<ct::ExLstTraits>::DelNext(list, node);
}
int32_t ExLstClone(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::Clone(list);
}
std::string ExLstStore(int32_t list) {
    return ct::ListKind<ct::ExLstTraits>::Store(list);
}
void ExLstRestore(int32_t list, const std::string& packed) {
    ct::ListKind<ct::ExLstTraits>::Restore(list, packed);
}

// ---- QdLst ----
int32_t QdLstNew() {
    return ct::ListKind<ct::QdLstTraits>::New();
}
int32_t QdLstFree(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::Free(list);
}
uint32_t QdLstValidate(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::Validate(list);
}
void QdLstClear(int32_t list) {
    ct::ListKind<ct::QdLstTraits>::Clear(list);
}
int32_t QdLstCount(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::Count(list);
}
void QdLstPushFirst(int32_t list, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::PushFirst(list, value);
}
void QdLstPushLast(int32_t list, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::PushLast(list, value);
}
void QdLstAdd(int32_t list, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::PushLast(list, value);
}
void QdLstIns(int32_t list, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::PushFirst(list, value);
}
void QdLstStkPush(int32_t list, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::StkPush(list, value);
}
void QdLstQuePush(int32_t list, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::PushLast(list, value);
}
int64_t QdLstPeekFirst(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::PeekFirst(list);
}
int64_t QdLstPeekLast(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::PeekLast(list);
}
int64_t QdLstPopFirst(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::PopFirst(list);
}
int64_t QdLstPopLast(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::PopLast(list);
}
int64_t QdLstStkPeek(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::StkPeek(list);
}
int64_t QdLstStkPop(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::StkPop(list);
}
int64_t QdLstQuePeek(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::PeekFirst(list);
}
int64_t QdLstQuePop(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::PopFirst(list);
}
int32_t QdLstFirst(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::First(list);
}
int32_t QdLstLast(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::Last(list);
}
int32_t QdLstNext(int32_t node) {
    return ct::ListKind<ct::QdLstTraits>::Next(node);
}
int32_t QdLstPrev(int32_t node) {
    return ct::ListKind<ct::QdLstTraits>::Prev(node);
}
int64_t QdLstGet(int32_t node) {
    return ct::ListKind<ct::QdLstTraits>::Get(node);
}
void QdLstSet(int32_t node, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::Set(node, value);
}
void QdLstDel(int32_t list, int32_t node) {
    ct::ListKind<ct::QdLstTraits>::Del(list, node);
}
void QdLstInsBefore(int32_t list, int32_t node, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::InsBefore(list, node, value);
}
void QdLstInsAfter(int32_t list, int32_t node, int64_t value) {
    ct::ListKind<ct::QdLstTraits>::InsAfter(list, node, value);
}
void QdLstDelPrev(int32_t list, int32_t node) {
    ct::ListKind<ct::QdLstTraits>::DelPrev(list, node);
}
void QdLstDelNext(int32_t list, int32_t node) {
    ct::ListKind<ct::QdLstTraits>::DelNext(list, node);
}
int32_t QdLstClone(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::Clone(list);
}
std::string QdLstStore(int32_t list) {
    return ct::ListKind<ct::QdLstTraits>::Store(list);
}
void QdLstRestore(int32_t list, const std::string& packed) {
    ct::ListKind<ct::QdLstTraits>::Restore(list, packed);
}
