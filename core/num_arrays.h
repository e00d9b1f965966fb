// Numeric arrays named by 32-bit handles: QdArr (64-bit integers) and ExArr (80-bit floats, held in the 10-byte x87
// layout). Set, Get, Insert, Remove and Find take 0-based indexes; Put, Delete and InsertAt 1-based positions;
// BinSearch answers a 1-based position or 0. Capacity grows to 8, then by c + c / 2 + 2.
//
// Every operation checks its handle (bad: 155) except the view reads (peeks and pops), which answer a bad handle or
// an empty array with 0 silently. Other errors: 151 negative size, 152 index out of range, 154 file failure,
// 158 memory, 163 a packed form whose length is not a multiple of the item width. A failing operation leaves the
// array as it was. Packed form: the items back to back (8 or 10 bytes each, little-endian), no header.
#pragma once

#include <cstdint>
#include <string>

int32_t QdArrNew();
int32_t QdArrFree(int32_t arr);  // always 0
uint32_t QdArrValidate(int32_t arr);
void QdArrClear(int32_t arr);
int32_t QdArrCount(int32_t arr);
int32_t QdArrCapacity(int32_t arr);
int32_t QdArrReserve(int32_t arr, int32_t n);  // 1 when the capacity holds n items afterwards
void QdArrAdd(int32_t arr, int64_t value);
void QdArrSet(int32_t arr, int32_t index, int64_t value);
int64_t QdArrGet(int32_t arr, int32_t index);
void QdArrInsert(int32_t arr, int32_t index, int64_t value);
int64_t QdArrRemove(int32_t arr, int32_t index);
int32_t QdArrFind(int32_t arr, int64_t value);  // index or -1
void QdArrResize(int32_t arr, int32_t n);
void QdArrPut(int32_t arr, int32_t position, int64_t value);
void QdArrDelete(int32_t arr, int32_t position);
void QdArrInsertAt(int32_t arr, int32_t position, int64_t value);
void QdArrReverse(int32_t arr);
void QdArrSort(int32_t arr);
void QdArrUnique(int32_t arr);
int32_t QdArrBinSearch(int32_t arr, int64_t value);
void QdArrInsertSorted(int32_t arr, int64_t value);
int32_t QdArrClone(int32_t arr);
std::string QdArrStore(int32_t arr);
void QdArrRestore(int32_t arr, const std::string& packed);
void QdArrFileStore(int32_t arr, const std::string& fileName);
void QdArrFileRestore(int32_t arr, const std::string& fileName);  // a missing file is created empty
void QdArrStkPush(int32_t arr, int64_t value);
void QdArrQuePush(int32_t arr, int64_t value);
void QdArrPushLast(int32_t arr, int64_t value);
void QdArrPushFirst(int32_t arr, int64_t value);
int64_t QdArrStkPeek(int32_t arr);
int64_t QdArrPeekLast(int32_t arr);
int64_t QdArrQuePeek(int32_t arr);
int64_t QdArrPeekFirst(int32_t arr);
int64_t QdArrStkPop(int32_t arr);
int64_t QdArrPopLast(int32_t arr);
int64_t QdArrQuePop(int32_t arr);
int64_t QdArrPopFirst(int32_t arr);

int32_t ExArrNew();
int32_t ExArrFree(int32_t arr);
uint32_t ExArrValidate(int32_t arr);
void ExArrClear(int32_t arr);
int32_t ExArrCount(int32_t arr);
int32_t ExArrCapacity(int32_t arr);
int32_t ExArrReserve(int32_t arr, int32_t n);
void ExArrAdd(int32_t arr, long double value);
void ExArrSet(int32_t arr, int32_t index, long double value);
long double ExArrGet(int32_t arr, int32_t index);
void ExArrInsert(int32_t arr, int32_t index, long double value);
long double ExArrRemove(int32_t arr, int32_t index);
int32_t ExArrFind(int32_t arr, long double value);
void ExArrResize(int32_t arr, int32_t n);
void ExArrPut(int32_t arr, int32_t position, long double value);
void ExArrDelete(int32_t arr, int32_t position);
void ExArrInsertAt(int32_t arr, int32_t position, long double value);
void ExArrReverse(int32_t arr);
void ExArrSort(int32_t arr);
void ExArrUnique(int32_t arr);
int32_t ExArrBinSearch(int32_t arr, long double value);
void ExArrInsertSorted(int32_t arr, long double value);
int32_t ExArrClone(int32_t arr);
std::string ExArrStore(int32_t arr);
void ExArrRestore(int32_t arr, const std::string& packed);
void ExArrFileStore(int32_t arr, const std::string& fileName);
void ExArrFileRestore(int32_t arr, const std::string& fileName);
void ExArrStkPush(int32_t arr, long double value);
void ExArrQuePush(int32_t arr, long double value);
void ExArrPushLast(int32_t arr, long double value);
void ExArrPushFirst(int32_t arr, long double value);
long double ExArrStkPeek(int32_t arr);
long double ExArrPeekLast(int32_t arr);
long double ExArrQuePeek(int32_t arr);
long double ExArrPeekFirst(int32_t arr);
long double ExArrStkPop(int32_t arr);
long double ExArrPopLast(int32_t arr);
long double ExArrQuePop(int32_t arr);
long double ExArrPopFirst(int32_t arr);
