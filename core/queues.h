// Chunked first-in first-out queues named by 32-bit handles, thirteen item kinds. Items live in chunks of 500 slots;
// a chunk is freed once all its items are taken, and the slots of the head chunk are never reused.
//
// Push (and the Add entries, which are the same) of a bad handle raises 155, a chunk that cannot be had 158 (the
// queue unchanged). Peek, Pop (and the Get entries) of an empty queue or a bad handle give 0 or the empty text and
// raise nothing; test Count first where 0 is a valid item. Free returns 0, or the handle unchanged after 155 for a
// handle of another kind. The currency kinds store their fixed-point count unchanged (CuQue: 1/10000 units, CxQue:
// 1/100 units). FsQue keeps the first 256 bytes of a string and gives back the bytes before the first zero byte.
// WsQue converts a text to the ANSI code page, keeps its first 512 bytes and converts them back when read.
#pragma once

#include <cstdint>
#include <string>
// BtQue: 8-bit unsigned.
int32_t BtQueNew();
int32_t BtQueFree(int32_t queue);
uint32_t BtQueValidate(int32_t queue);
void BtQueClear(int32_t queue);
int32_t BtQueCount(int32_t queue);
void BtQuePush(int32_t queue, uint8_t value);
uint8_t BtQuePeek(int32_t queue);
uint8_t BtQuePop(int32_t queue);
void BtQueAdd(int32_t queue, uint8_t value);
uint8_t BtQueGet(int32_t queue);

// InQue: 16-bit signed.
int32_t InQueNew();
int32_t InQueFree(int32_t queue);
uint32_t InQueValidate(int32_t queue);
void InQueClear(int32_t queue);
int32_t InQueCount(int32_t queue);
void InQuePush(int32_t queue, int16_t value);
int16_t InQuePeek(int32_t queue);
int16_t InQuePop(int32_t queue);
void InQueAdd(int32_t queue, int16_t value);
int16_t InQueGet(int32_t queue);

// WdQue: 16-bit unsigned.
int32_t WdQueNew();
int32_t WdQueFree(int32_t queue);
uint32_t WdQueValidate(int32_t queue);
void WdQueClear(int32_t queue);
int32_t WdQueCount(int32_t queue);
void WdQuePush(int32_t queue, uint16_t value);
uint16_t WdQuePeek(int32_t queue);
uint16_t WdQuePop(int32_t queue);
void WdQueAdd(int32_t queue, uint16_t value);
uint16_t WdQueGet(int32_t queue);

// LnQue: 32-bit signed.
int32_t LnQueNew();
int32_t LnQueFree(int32_t queue);
uint32_t LnQueValidate(int32_t queue);
void LnQueClear(int32_t queue);
int32_t LnQueCount(int32_t queue);
void LnQuePush(int32_t queue, int32_t value);
int32_t LnQuePeek(int32_t queue);
int32_t LnQuePop(int32_t queue);
void LnQueAdd(int32_t queue, int32_t value);
int32_t LnQueGet(int32_t queue);

// DwQue: 32-bit unsigned.
int32_t DwQueNew();
int32_t DwQueFree(int32_t queue);
uint32_t DwQueValidate(int32_t queue);
void DwQueClear(int32_t queue);
int32_t DwQueCount(int32_t queue);
void DwQuePush(int32_t queue, uint32_t value);
uint32_t DwQuePeek(int32_t queue);
uint32_t DwQuePop(int32_t queue);
void DwQueAdd(int32_t queue, uint32_t value);
uint32_t DwQueGet(int32_t queue);

// QdQue: 64-bit signed.
int32_t QdQueNew();
int32_t QdQueFree(int32_t queue);
uint32_t QdQueValidate(int32_t queue);
void QdQueClear(int32_t queue);
int32_t QdQueCount(int32_t queue);
void QdQuePush(int32_t queue, int64_t value);
int64_t QdQuePeek(int32_t queue);
int64_t QdQuePop(int32_t queue);
void QdQueAdd(int32_t queue, int64_t value);
int64_t QdQueGet(int32_t queue);

// SnQue: 32-bit float.
int32_t SnQueNew();
int32_t SnQueFree(int32_t queue);
uint32_t SnQueValidate(int32_t queue);
void SnQueClear(int32_t queue);
int32_t SnQueCount(int32_t queue);
void SnQuePush(int32_t queue, float value);
float SnQuePeek(int32_t queue);
float SnQuePop(int32_t queue);
void SnQueAdd(int32_t queue, float value);
float SnQueGet(int32_t queue);

// DbQue: 64-bit float.
int32_t DbQueNew();
int32_t DbQueFree(int32_t queue);
uint32_t DbQueValidate(int32_t queue);
void DbQueClear(int32_t queue);
int32_t DbQueCount(int32_t queue);
void DbQuePush(int32_t queue, double value);
double DbQuePeek(int32_t queue);
double DbQuePop(int32_t queue);
void DbQueAdd(int32_t queue, double value);
double DbQueGet(int32_t queue);

// CuQue: currency, count of 1/10000 units.
int32_t CuQueNew();
int32_t CuQueFree(int32_t queue);
uint32_t CuQueValidate(int32_t queue);
void CuQueClear(int32_t queue);
int32_t CuQueCount(int32_t queue);
void CuQuePush(int32_t queue, int64_t value);
int64_t CuQuePeek(int32_t queue);
int64_t CuQuePop(int32_t queue);
void CuQueAdd(int32_t queue, int64_t value);
int64_t CuQueGet(int32_t queue);

// CxQue: currency, count of 1/100 units.
int32_t CxQueNew();
int32_t CxQueFree(int32_t queue);
uint32_t CxQueValidate(int32_t queue);
void CxQueClear(int32_t queue);
int32_t CxQueCount(int32_t queue);
void CxQuePush(int32_t queue, int64_t value);
int64_t CxQuePeek(int32_t queue);
int64_t CxQuePop(int32_t queue);
void CxQueAdd(int32_t queue, int64_t value);
int64_t CxQueGet(int32_t queue);

// ExQue: 80-bit float.
int32_t ExQueNew();
int32_t ExQueFree(int32_t queue);
uint32_t ExQueValidate(int32_t queue);
void ExQueClear(int32_t queue);
int32_t ExQueCount(int32_t queue);
void ExQuePush(int32_t queue, long double value);
long double ExQuePeek(int32_t queue);
long double ExQuePop(int32_t queue);
void ExQueAdd(int32_t queue, long double value);
long double ExQueGet(int32_t queue);

// FsQue: byte string of up to 256 bytes.
int32_t FsQueNew();
int32_t FsQueFree(int32_t queue);
uint32_t FsQueValidate(int32_t queue);
void FsQueClear(int32_t queue);
int32_t FsQueCount(int32_t queue);
void FsQuePush(int32_t queue, const std::string& value);
std::string FsQuePeek(int32_t queue);
std::string FsQuePop(int32_t queue);
void FsQueAdd(int32_t queue, const std::string& value);
std::string FsQueGet(int32_t queue);

// WsQue: wide string, held as up to 512 ANSI bytes.
int32_t WsQueNew();
int32_t WsQueFree(int32_t queue);
uint32_t WsQueValidate(int32_t queue);
void WsQueClear(int32_t queue);
int32_t WsQueCount(int32_t queue);
void WsQuePush(int32_t queue, const std::wstring& value);
std::wstring WsQuePeek(int32_t queue);
std::wstring WsQuePop(int32_t queue);
void WsQueAdd(int32_t queue, const std::wstring& value);
std::wstring WsQueGet(int32_t queue);
