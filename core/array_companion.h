// Operations over two arrays of the kinds QdArr, ExArr and FsArr: sorting keys together with a companion array,
// copying between kinds with conversion, and swapping two items by 1-based position. The companion's or
// destination's kind is read from its handle.
#pragma once

#include <cstdint>

// Sort keys ascending and apply every move to the companion (QdArr, ExArr or FsArr). A companion whose count
// differs from the key count is first resized and set to the positions 1 ... n (FsArr: " 1", " 2", ...). Fewer
// than two keys: nothing. Keys of another kind or a null companion: 155; a companion of another kind: 151.
void QdArrSortWith(int32_t keys, int32_t companion);
void ExArrSortWith(int32_t keys, int32_t companion);
void FsArrSortWith(int32_t keys, int32_t companion);
// As QdArrSortWith, but the companion (QdArr or FsArr) is only grown, with empty items, when it is shorter.
void QdArrCoSort(int32_t keys, int32_t companion);
// Destination := the source's items converted: numbers to text with at most 15 significant digits and a space
// before a value that is not negative; texts to the number they begin with (0 when none); to QdArr rounded half to
// even. A bad source or destination makes the call do nothing.
void QdArrCopyTo(int32_t source, int32_t destination);
void ExArrCopyTo(int32_t source, int32_t destination);
void FsArrCopyTo(int32_t source, int32_t destination);
// Exchanges items a and b (1-based). 155 null handle, 152 a position out of range, 151 an array of another kind.
void ArrSwapPos(int32_t arr, int32_t a, int32_t b);
