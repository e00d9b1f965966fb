// FsArr: growable array of short byte strings in fixed 256-byte slots, named by a 32-bit handle. An item keeps the
// first 255 bytes of the string it was given, up to its first zero byte. Operations, index bases, growth, views and
// errors are those of the numeric arrays (core/num_arrays.h), the empty value being the empty string.
//
// Compare mode (sort, unique, find, binary search, sorted insert): 0 byte order (new arrays), 1 ASCII
// case-insensitive (only a-z fold), 2 a collation table of exactly 256 bytes. Packed form: 4-byte count, then per
// item a 4-byte length and its bytes; an empty array packs to zero bytes; restore is all or nothing (163).
#pragma once

#include <cstdint>
#include <string>

int32_t FsArrNew();
int32_t FsArrFree(int32_t arr);  // always 0
uint32_t FsArrValidate(int32_t arr);
void FsArrClear(int32_t arr);  // compare mode and table stay
int32_t FsArrCount(int32_t arr);
int32_t FsArrCapacity(int32_t arr);
int32_t FsArrReserve(int32_t arr, int32_t n);
void FsArrAdd(int32_t arr, const std::string& text);
void FsArrSet(int32_t arr, int32_t index, const std::string& text);
std::string FsArrGet(int32_t arr, int32_t index);
void FsArrInsert(int32_t arr, int32_t index, const std::string& text);
std::string FsArrRemove(int32_t arr, int32_t index);
int32_t FsArrFind(int32_t arr, const std::string& text);  // index or -1, in the compare mode
void FsArrResize(int32_t arr, int32_t n);
void FsArrPut(int32_t arr, int32_t position, const std::string& text);
void FsArrDelete(int32_t arr, int32_t position);
void FsArrInsertAt(int32_t arr, int32_t position, const std::string& text);
void FsArrReverse(int32_t arr);
void FsArrSort(int32_t arr);
void FsArrUnique(int32_t arr);
int32_t FsArrBinSearch(int32_t arr, const std::string& text);
void FsArrInsertSorted(int32_t arr, const std::string& text);
int32_t FsArrClone(int32_t arr);
std::string FsArrStore(int32_t arr);
void FsArrRestore(int32_t arr, const std::string& packed);
void FsArrFileStore(int32_t arr, const std::string& fileName);
void FsArrFileRestore(int32_t arr, const std::string& fileName);
void FsArrStkPush(int32_t arr, const std::string& text);
void FsArrQuePush(int32_t arr, const std::string& text);
void FsArrPushLast(int32_t arr, const std::string& text);
void FsArrPushFirst(int32_t arr, const std::string& text);
std::string FsArrStkPeek(int32_t arr);
std::string FsArrPeekLast(int32_t arr);
std::string FsArrQuePeek(int32_t arr);
std::string FsArrPeekFirst(int32_t arr);
std::string FsArrStkPop(int32_t arr);
std::string FsArrPopLast(int32_t arr);
std::string FsArrQuePop(int32_t arr);
std::string FsArrPopFirst(int32_t arr);

// Mode 0 first; an empty table with a non-zero flag gives mode 1; a 256-byte table gives mode 2; any other table
// length raises 163 and leaves mode 0.
void FsArrSetCompare(int32_t arr, int32_t caseInsensitive, const std::string& table);
std::string FsArrConcat(int32_t arr);
std::string FsArrJoinLines(int32_t arr);  // every item followed by CR LF
void FsArrSplitLines(int32_t arr, const std::string& text);
// Text files: every item followed by CR LF. Loading ends a line at CR LF, a lone CR or a lone LF; 154 on failure.
void FsArrLoadTextFile(int32_t arr, const std::string& fileName);
void FsArrSaveTextFile(int32_t arr, const std::string& fileName);
void FsArrListFileNames(int32_t arr, const std::string& folder, const std::string& pattern);
void FsArrListFilePaths(int32_t arr, const std::string& folder, const std::string& pattern);
// Sorts the array in its compare mode and applies every move to the QdArr positions; positions of another count
// are first set to 1 ... n, so that afterwards they give each item's position before the sort.
void FsArrIndexSort(int32_t arr, int32_t positions);
