// Value boxes: one byte string (SsBox) or one wide string (WsBox) named by a container handle, and the three
// compare modes (ordinal, case-insensitive, collation table) that decide the order of string-keyed maps.
#pragma once

#include <cstdint>
#include <string>

int32_t SsBoxNew(const std::string& text);  // 0 after error 158
int32_t SsBoxNewEmpty();
void SsBoxSet(int32_t box, const std::string& text);
std::string SsBoxGet(int32_t box);
void SsBoxClear(int32_t box);
int32_t SsBoxFree(int32_t box);  // always 0
// Sign of a minus b: -1, 0 or 1 (Compare, CompareNoCase; the table is ignored) or any sign (CompareTable, which
// needs a table box of at least 256 bytes: else 163 and 0).
int32_t SsBoxCompare(int32_t a, int32_t b, int32_t table);
int32_t SsBoxCompareNoCase(int32_t a, int32_t b, int32_t table);
int32_t SsBoxCompareTable(int32_t a, int32_t b, int32_t table);

int32_t WsBoxNew(const std::wstring& text);
int32_t WsBoxNewEmpty();
void WsBoxSet(int32_t box, const std::wstring& text);
std::wstring WsBoxGet(int32_t box);
void WsBoxClear(int32_t box);
int32_t WsBoxFree(int32_t box);
int32_t WsBoxCompare(int32_t a, int32_t b, int32_t table);
int32_t WsBoxCompareNoCase(int32_t a, int32_t b, int32_t table);
int32_t WsBoxCompareTable(int32_t a, int32_t b, int32_t table);  // table box of at least 65536 code units
