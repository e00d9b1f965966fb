// Doubly linked lists named by 32-bit handles: LnLst, WsLst, SsLst, ExLst, QdLst.
//
// Node references (First, Last, Next, Prev) are 32-bit handles valid until their node leaves the list; a stale or
// foreign node reference gives the neutral result. Free returns 0, or the handle unchanged after 155 for a handle of
// another kind. Add = PushLast, Ins = PushFirst; StkPush/StkPeek/StkPop work at the back (at the front in ExLst),
// QuePush at the back and QuePeek/QuePop at the front. Store gives the packed little-endian form: a 4-byte count,
// then the items (Ln: 4 bytes; Qd: 8 bytes; Ex: 10-byte x87 layout; Ss: 4-byte length + bytes; Ws: 4-byte length +
// one 4-byte word per UTF-16 code unit). LnLstRestore and ExLstRestore read leniently (whole items only, no error);
// the others read strictly (163 and the old content kept for any damaged form).
#pragma once

#include <cstdint>
#include <string>

// LnLst: Longs.
int32_t LnLstNew();
int32_t LnLstFree(int32_t list);
uint32_t LnLstValidate(int32_t list);
void LnLstClear(int32_t list);
int32_t LnLstCount(int32_t list);
void LnLstPushFirst(int32_t list, int32_t value);
void LnLstPushLast(int32_t list, int32_t value);
void LnLstAdd(int32_t list, int32_t value);
void LnLstIns(int32_t list, int32_t value);
void LnLstStkPush(int32_t list, int32_t value);
void LnLstQuePush(int32_t list, int32_t value);
int32_t LnLstPeekFirst(int32_t list);
int32_t LnLstPeekLast(int32_t list);
int32_t LnLstPopFirst(int32_t list);
int32_t LnLstPopLast(int32_t list);
int32_t LnLstStkPeek(int32_t list);
int32_t LnLstStkPop(int32_t list);
int32_t LnLstQuePeek(int32_t list);
int32_t LnLstQuePop(int32_t list);
int32_t LnLstFirst(int32_t list);
int32_t LnLstLast(int32_t list);
int32_t LnLstNext(int32_t node);
int32_t LnLstPrev(int32_t node);
int32_t LnLstGet(int32_t node);
void LnLstSet(int32_t node, int32_t value);
void LnLstDel(int32_t list, int32_t node);
int32_t LnLstClone(int32_t list);
std::string LnLstStore(int32_t list);
void LnLstRestore(int32_t list, const std::string& packed);

// WsLst: wide strings.
int32_t WsLstNew();
int32_t WsLstFree(int32_t list);
uint32_t WsLstValidate(int32_t list);
void WsLstClear(int32_t list);
int32_t WsLstCount(int32_t list);
void WsLstPushFirst(int32_t list, const std::wstring& value);
void WsLstPushLast(int32_t list, const std::wstring& value);
void WsLstAdd(int32_t list, const std::wstring& value);
void WsLstIns(int32_t list, const std::wstring& value);
void WsLstStkPush(int32_t list, const std::wstring& value);
void WsLstQuePush(int32_t list, const std::wstring& value);
std::wstring WsLstPeekFirst(int32_t list);
std::wstring WsLstPeekLast(int32_t list);
std::wstring WsLstPopFirst(int32_t list);
std::wstring WsLstPopLast(int32_t list);
std::wstring WsLstStkPeek(int32_t list);
std::wstring WsLstStkPop(int32_t list);
std::wstring WsLstQuePeek(int32_t list);
std::wstring WsLstQuePop(int32_t list);
int32_t WsLstClone(int32_t list);
std::string WsLstStore(int32_t list);
void WsLstRestore(int32_t list, const std::string& packed);

// SsLst: byte strings (any byte values).
int32_t SsLstNew();
int32_t SsLstFree(int32_t list);
uint32_t SsLstValidate(int32_t list);
void SsLstClear(int32_t list);
int32_t SsLstCount(int32_t list);
void SsLstPushFirst(int32_t list, const std::string& value);
void SsLstPushLast(int32_t list, const std::string& value);
void SsLstAdd(int32_t list, const std::string& value);
void SsLstIns(int32_t list, const std::string& value);
void SsLstStkPush(int32_t list, const std::string& value);
void SsLstQuePush(int32_t list, const std::string& value);
std::string SsLstPeekFirst(int32_t list);
std::string SsLstPeekLast(int32_t list);
std::string SsLstPopFirst(int32_t list);
std::string SsLstPopLast(int32_t list);
std::string SsLstStkPeek(int32_t list);
std::string SsLstStkPop(int32_t list);
std::string SsLstQuePeek(int32_t list);
std::string SsLstQuePop(int32_t list);
int32_t SsLstFirst(int32_t list);
int32_t SsLstLast(int32_t list);
int32_t SsLstNext(int32_t node);
int32_t SsLstPrev(int32_t node);
std::string SsLstGet(int32_t node);
void SsLstSet(int32_t node, const std::string& value);
void SsLstDel(int32_t list, int32_t node);
void SsLstInsBefore(int32_t list, int32_t node, const std::string& value);
void SsLstInsAfter(int32_t list, int32_t node, const std::string& value);
void SsLstDelPrev(int32_t list, int32_t node);
void SsLstDelNext(int32_t list, int32_t node);
int32_t SsLstClone(int32_t list);
std::string SsLstStore(int32_t list);
void SsLstRestore(int32_t list, const std::string& packed);

// ExLst: 80-bit extended floats.
int32_t ExLstNew();
int32_t ExLstFree(int32_t list);
uint32_t ExLstValidate(int32_t list);
void ExLstClear(int32_t list);
int32_t ExLstCount(int32_t list);
void ExLstPushFirst(int32_t list, long double value);
void ExLstPushLast(int32_t list, long double value);
void ExLstAdd(int32_t list, long double value);
void ExLstIns(int32_t list, long double value);
void ExLstStkPush(int32_t list, long double value);
void ExLstQuePush(int32_t list, long double value);
long double ExLstPeekFirst(int32_t list);
long double ExLstPeekLast(int32_t list);
long double ExLstPopFirst(int32_t list);
long double ExLstPopLast(int32_t list);
long double ExLstStkPeek(int32_t list);
long double ExLstStkPop(int32_t list);
long double ExLstQuePeek(int32_t list);
long double ExLstQuePop(int32_t list);
int32_t ExLstFirst(int32_t list);
int32_t ExLstLast(int32_t list);
int32_t ExLstNext(int32_t node);
int32_t ExLstPrev(int32_t node);
long double ExLstGet(int32_t node);
void ExLstSet(int32_t node, long double value);
void ExLstDel(int32_t list, int32_t node);
void ExLstInsBefore(int32_t list, int32_t node, long double value);
void ExLstInsAfter(int32_t list, int32_t node, long double value);
void ExLstDelPrev(int32_t list, int32_t node);
void ExLstDelNext(int32_t list, int32_t node);
int32_t ExLstClone(int32_t list);
std::string ExLstStore(int32_t list);
void ExLstRestore(int32_t list, const std::string& packed);

// QdLst: 64-bit signed integers.
int32_t QdLstNew();
int32_t QdLstFree(int32_t list);
uint32_t QdLstValidate(int32_t list);
void QdLstClear(int32_t list);
int32_t QdLstCount(int32_t list);
void QdLstPushFirst(int32_t list, int64_t value);
void QdLstPushLast(int32_t list, int64_t value);
void QdLstAdd(int32_t list, int64_t value);
void QdLstIns(int32_t list, int64_t value);
void QdLstStkPush(int32_t list, int64_t value);
void QdLstQuePush(int32_t list, int64_t value);
int64_t QdLstPeekFirst(int32_t list);
int64_t QdLstPeekLast(int32_t list);
int64_t QdLstPopFirst(int32_t list);
int64_t QdLstPopLast(int32_t list);
int64_t QdLstStkPeek(int32_t list);
int64_t QdLstStkPop(int32_t list);
int64_t QdLstQuePeek(int32_t list);
int64_t QdLstQuePop(int32_t list);
int32_t QdLstFirst(int32_t list);
int32_t QdLstLast(int32_t list);
int32_t QdLstNext(int32_t node);
int32_t QdLstPrev(int32_t node);
int64_t QdLstGet(int32_t node);
void QdLstSet(int32_t node, int64_t value);
void QdLstDel(int32_t list, int32_t node);
void QdLstInsBefore(int32_t list, int32_t node, int64_t value);
void QdLstInsAfter(int32_t list, int32_t node, int64_t value);
void QdLstDelPrev(int32_t list, int32_t node);
void QdLstDelNext(int32_t list, int32_t node);
int32_t QdLstClone(int32_t list);
std::string QdLstStore(int32_t list);
void QdLstRestore(int32_t list, const std::string& packed);
