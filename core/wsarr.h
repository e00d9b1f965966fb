// WsArr: dynamic array of UTF-16 texts with 0-based indexes, named by a 32-bit handle.
// Put, Delete, InsertAt and BinSearch take or give 1-based positions. Every operation checks the handle (bad: 155)
// except the peeks and pops of the views, which answer a bad handle or an empty array with the empty text silently.
// Compare modes: 0 case-sensitive (new arrays), 1 case-insensitive, 2 collation table of exactly 65536 code units.
#pragma once

#include <cstdint>
#include <string>

int32_t WsArrNew();                   // 0 after 158
int32_t WsArrFree(int32_t arr);       // always 0
uint32_t WsArrValidate(int32_t arr);  // the kind's tag or 0; never raises
void WsArrClear(int32_t arr);
int32_t WsArrCount(int32_t arr);
int32_t WsArrCapacity(int32_t arr);
int32_t WsArrReserve(int32_t arr, int32_t n);  // 1 when capacity >= n afterwards
void WsArrAdd(int32_t arr, const std::wstring& text);
void WsArrSet(int32_t arr, int32_t index, const std::wstring& text);
std::wstring WsArrGet(int32_t arr, int32_t index);
void WsArrInsert(int32_t arr, int32_t index, const std::wstring& text);
std::wstring WsArrRemove(int32_t arr, int32_t index);
void WsArrResize(int32_t arr, int32_t n);  // grows with empty items
void WsArrPut(int32_t arr, int32_t position, const std::wstring& text);
void WsArrDelete(int32_t arr, int32_t position);
void WsArrInsertAt(int32_t arr, int32_t position, const std::wstring& text);
void WsArrReverse(int32_t arr);

void WsArrStkPush(int32_t arr, const std::wstring& text);
void WsArrQuePush(int32_t arr, const std::wstring& text);
void WsArrPushLast(int32_t arr, const std::wstring& text);
void WsArrPushFirst(int32_t arr, const std::wstring& text);
std::wstring WsArrStkPeek(int32_t arr);
std::wstring WsArrPeekLast(int32_t arr);
std::wstring WsArrQuePeek(int32_t arr);
std::wstring WsArrPeekFirst(int32_t arr);
std::wstring WsArrStkPop(int32_t arr);
std::wstring WsArrPopLast(int32_t arr);
std::wstring WsArrQuePop(int32_t arr);
std::wstring WsArrPopFirst(int32_t arr);

void WsArrSetCompare(int32_t arr, int32_t caseInsensitive, const std::wstring& table);
int32_t WsArrFind(int32_t arr, const std::wstring& text);  // index or -1
void WsArrSort(int32_t arr);
void WsArrUnique(int32_t arr);
int32_t WsArrBinSearch(int32_t arr, const std::wstring& text);  // 1-based position or 0
void WsArrInsertSorted(int32_t arr, const std::wstring& text);

// Whole-array operations. File names are ANSI byte strings; file failures raise 154.
// Packed form: 4-byte count, then per item its byte length (2 x code units) and its UTF-16LE code units; an empty
// array packs to zero bytes. Restore is all or nothing (163 for a malformed form, the array unchanged).
int32_t WsArrClone(int32_t arr);  // same compare mode, table and items; 0 on failure
std::string WsArrStore(int32_t arr);
void WsArrRestore(int32_t arr, const std::string& packed);
void WsArrFileStore(int32_t arr, const std::string& fileName);
void WsArrFileRestore(int32_t arr, const std::string& fileName);  // a missing file is created empty
std::wstring WsArrConcat(int32_t arr);
std::wstring WsArrConcatItems(int32_t arr);
std::wstring WsArrJoinLines(int32_t arr);  // every item followed by CR LF
void WsArrSplitLines(int32_t arr, const std::wstring& text);
// UTF-16LE text file: FF FE, then every item followed by CR LF. Loading accepts files with or without FF FE; an odd
// byte count raises 163.
void WsArrSaveTextFile(int32_t arr, const std::string& fileName);
void WsArrLoadTextFile(int32_t arr, const std::string& fileName);
// Names (or folder\name paths) of the visible ordinary files of an existing folder that match pattern.
void WsArrListFileNames(int32_t arr, const std::string& folder, const std::string& pattern);
void WsArrListFilePaths(int32_t arr, const std::string& folder, const std::string& pattern);
