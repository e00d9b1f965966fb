/*
 * Gives the two numeric array types their flat, handle-based functions by forwarding every call to
 * a static method of ct::QdArrImpl or ct::ExArrImpl. The functions hold no state and check nothing
 * themselves: New or Clone yields a handle, the other calls take it, and Free ends it. The stack,
 * queue and deque names are no separate containers but further names for Add, Insert, PeekAt and
 * PopAt, so they can be mixed with the index functions on one array.
 */
#include "core/num_arrays.h"

#include "core/array_internal.h"

// ---- QdArr ----
int32_t QdArrNew() {
    return ct::QdArrImpl::New();
}
int32_t QdArrFree(int32_t arr) {
    return ct::QdArrImpl::Free(arr);
}
uint32_t QdArrValidate(int32_t arr) {
    return ct::QdArrImpl::Validate(arr);
}
void QdArrClear(int32_t arr) {
    ct::QdArrImpl::Clear(arr);
}
int32_t QdArrCount(int32_t arr) {
    return ct::QdArrImpl::Count(arr);
}
int32_t QdArrCapacity(int32_t arr) {
    return ct::QdArrImpl::Capacity(arr);
}
int32_t QdArrReserve(int32_t arr, int32_t n) {
    return ct::QdArrImpl::Reserve(arr, n);
}
// By the growth rule in the header the capacity runs 8, 14, 23, 36: the ninth item takes it from 8
// to 8 + 4 + 2 = 14. QdArrReserve beforehand saves these steps when the number of items is known.
void QdArrAdd(int32_t arr, int64_t value) {
    ct::QdArrImpl::Add(arr, value);
}
void QdArrSet(int32_t arr, int32_t index, int64_t value) {
    ct::QdArrImpl::Set(arr, index, value);
}
int64_t QdArrGet(int32_t arr, int32_t index) {
    return ct::QdArrImpl::Get(arr, index);
}
void QdArrInsert(int32_t arr, int32_t index, int64_t value) {
    ct::QdArrImpl::Insert(arr, index, value);
}
// Takes a 0-based index and hands back the removed value, while QdArrDelete takes a 1-based
// position and returns nothing: Remove(arr, 2) and Delete(arr, 3) name the same item.
int64_t QdArrRemove(int32_t arr, int32_t index) {
    return ct::QdArrImpl::Remove(arr, index);
}
int32_t QdArrFind(int32_t arr, int64_t value) {
    return ct::QdArrImpl::Find(arr, value);
}
void QdArrResize(int32_t arr, int32_t n) {
    ct::QdArrImpl::Resize(arr, n);
}
void QdArrPut(int32_t arr, int32_t position, int64_t value) {
    ct::QdArrImpl::Put(arr, position, value);
}
void QdArrDelete(int32_t arr, int32_t position) {
    ct::QdArrImpl::Delete(arr, position);
}
void QdArrInsertAt(int32_t arr, int32_t position, int64_t value) {
    ct::QdArrImpl::InsertAt(arr, position, value);
}
void QdArrReverse(int32_t arr) {
    ct::QdArrImpl::Reverse(arr);
}
void QdArrSort(int32_t arr) {
    ct::QdArrImpl::Sort(arr);
}
void QdArrUnique(int32_t arr) {
    ct::QdArrImpl::Unique(arr);
}
// The answer is a position, not an index: 1 stands for the item QdArrGet reads at index 0, and 0
// for not found, where QdArrFind says -1. A binary search relies on sorted items, so QdArrSort has
// to come first after unsorted adds.
int32_t QdArrBinSearch(int32_t arr, int64_t value) {
    return ct::QdArrImpl::BinSearch(arr, value);
}
void QdArrInsertSorted(int32_t arr, int64_t value) {
    ct::QdArrImpl::InsertSorted(arr, value);
}
int32_t QdArrClone(int32_t arr) {
    return ct::QdArrImpl::Clone(arr);
}
// Three items give 24 bytes. The string is binary and may contain zero bytes, so its size()
// counts, not a C string length.
std::string QdArrStore(int32_t arr) {
    return ct::QdArrImpl::Store(arr);
}
// With no header in the packed form only the length can reveal wrong input: 20 bytes fail with
// 163, being no multiple of 8, but 40 bytes packed from four ExArr items pass as five integers.
void QdArrRestore(int32_t arr, const std::string& packed) {
    ct::QdArrImpl::Restore(arr, packed);
}
void QdArrFileStore(int32_t arr, const std::string& fileName) {
    ct::QdArrImpl::FileStore(arr, fileName);
}
void QdArrFileRestore(int32_t arr, const std::string& fileName) {
    ct::QdArrImpl::FileRestore(arr, fileName);
}
// Stack and queue both push at the end; only the pop differs. After pushing 1, 2 and 3,
// QdArrStkPop yields 3 and QdArrQuePop yields 1.
void QdArrStkPush(int32_t arr, int64_t value) {
    ct::QdArrImpl::Add(arr, value);
}
void QdArrQuePush(int32_t arr, int64_t value) {
    ct::QdArrImpl::Add(arr, value);
}
void QdArrPushLast(int32_t arr, int64_t value) {
    ct::QdArrImpl::Add(arr, value);
}
// Index 0 is the end QdArrQuePop takes from, so a value pushed here comes out before those already
// waiting.
void QdArrPushFirst(int32_t arr, int64_t value) {
    ct::QdArrImpl::Insert(arr, 0, value);
}
// The flag picks the end: true the last item, false the first. A result of 0 can be a stored 0 or
// an empty array; QdArrCount tells them apart.
int64_t QdArrStkPeek(int32_t arr) {
    return ct::QdArrImpl::PeekAt(arr, true);
}
int64_t QdArrPeekLast(int32_t arr) {
    return ct::QdArrImpl::PeekAt(arr, true);
}
int64_t QdArrQuePeek(int32_t arr) {
    return ct::QdArrImpl::PeekAt(arr, false);
}
int64_t QdArrPeekFirst(int32_t arr) {
    return ct::QdArrImpl::PeekAt(arr, false);
}
int64_t QdArrStkPop(int32_t arr) {
    return ct::QdArrImpl::PopAt(arr, true);
}
int64_t QdArrPopLast(int32_t arr) {
    return ct::QdArrImpl::PopAt(arr, true);
}
int64_t QdArrQuePop(int32_t arr) {
    return ct::QdArrImpl::PopAt(arr, false);
}
int64_t QdArrPopFirst(int32_t arr) {
    return ct::QdArrImpl::PopAt(arr, false);
}

// ---- ExArr ----
int32_t ExArrNew() {
    return ct::ExArrImpl::New();
}
int32_t ExArrFree(int32_t arr) {
    return ct::ExArrImpl::Free(arr);
}
uint32_t ExArrValidate(int32_t arr) {
    return ct::ExArrImpl::Validate(arr);
}
void ExArrClear(int32_t arr) {
    ct::ExArrImpl::Clear(arr);
}
int32_t ExArrCount(int32_t arr) {
    return ct::ExArrImpl::Count(arr);
}
int32_t ExArrCapacity(int32_t arr) {
    return ct::ExArrImpl::Capacity(arr);
}
int32_t ExArrReserve(int32_t arr, int32_t n) {
    return ct::ExArrImpl::Reserve(arr, n);
}
void ExArrAdd(int32_t arr, long double value) {
    ct::ExArrImpl::Add(arr, value);
}
void ExArrSet(int32_t arr, int32_t index, long double value) {
    ct::ExArrImpl::Set(arr, index, value);
}
long double ExArrGet(int32_t arr, int32_t index) {
    return ct::ExArrImpl::Get(arr, index);
}
void ExArrInsert(int32_t arr, int32_t index, long double value) {
    ct::ExArrImpl::Insert(arr, index, value);
}
long double ExArrRemove(int32_t arr, int32_t index) {
    return ct::ExArrImpl::Remove(arr, index);
}
int32_t ExArrFind(int32_t arr, long double value) {
    return ct::ExArrImpl::Find(arr, value);
}
void ExArrResize(int32_t arr, int32_t n) {
    ct::ExArrImpl::Resize(arr, n);
}
void ExArrPut(int32_t arr, int32_t position, long double value) {
    ct::ExArrImpl::Put(arr, position, value);
}
void ExArrDelete(int32_t arr, int32_t position) {
    ct::ExArrImpl::Delete(arr, position);
}
void ExArrInsertAt(int32_t arr, int32_t position, long double value) {
    ct::ExArrImpl::InsertAt(arr, position, value);
}
void ExArrReverse(int32_t arr) {
    ct::ExArrImpl::Reverse(arr);
}
void ExArrSort(int32_t arr) {
    ct::ExArrImpl::Sort(arr);
}
void ExArrUnique(int32_t arr) {
    ct::ExArrImpl::Unique(arr);
}
int32_t ExArrBinSearch(int32_t arr, long double value) {
    return ct::ExArrImpl::BinSearch(arr, value);
}
void ExArrInsertSorted(int32_t arr, long double value) {
    ct::ExArrImpl::InsertSorted(arr, value);
}
int32_t ExArrClone(int32_t arr) {
    return ct::ExArrImpl::Clone(arr);
}
// Ten bytes per item, so three items give 30, without the padding that sizeof(long double)
// includes for an 80-bit type.
std::string ExArrStore(int32_t arr) {
    return ct::ExArrImpl::Store(arr);
}
void ExArrRestore(int32_t arr, const std::string& packed) {
    ct::ExArrImpl::Restore(arr, packed);
}
void ExArrFileStore(int32_t arr, const std::string& fileName) {
    ct::ExArrImpl::FileStore(arr, fileName);
}
void ExArrFileRestore(int32_t arr, const std::string& fileName) {
    ct::ExArrImpl::FileRestore(arr, fileName);
}
void ExArrStkPush(int32_t arr, long double value) {
    ct::ExArrImpl::Add(arr, value);
}
void ExArrQuePush(int32_t arr, long double value) {
    ct::ExArrImpl::Add(arr, value);
}
void ExArrPushLast(int32_t arr, long double value) {
    ct::ExArrImpl::Add(arr, value);
}
void ExArrPushFirst(int32_t arr, long double value) {
    ct::ExArrImpl::Insert(arr, 0, value);
}
long double ExArrStkPeek(int32_t arr) {
    return ct::ExArrImpl::PeekAt(arr, true);
}
long double ExArrPeekLast(int32_t arr) {
    return ct::ExArrImpl::PeekAt(arr, true);
}
long double ExArrQuePeek(int32_t arr) {
    return ct::ExArrImpl::PeekAt(arr, false);
}
long double ExArrPeekFirst(int32_t arr) {
    return ct::ExArrImpl::PeekAt(arr, false);
}
long double ExArrStkPop(int32_t arr) {
    return ct::ExArrImpl::PopAt(arr, true);
}
long double ExArrPopLast(int32_t arr) {
    return ct::ExArrImpl::PopAt(arr, true);
}
long double ExArrQuePop(int32_t arr) {
    return ct::ExArrImpl::PopAt(arr, false);
}
long double ExArrPopFirst(int32_t arr) {
    return ct::ExArrImpl::PopAt(arr, false);
}
