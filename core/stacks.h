// Chunked last-in first-out stacks named by 32-bit handles: LnStk (Longs), FsStk (byte strings of up to 255 bytes),
// ExStk (80-bit floats) and QdStk (64-bit integers). Items live in chunks of 500, so a push never moves stored items.
//
// Push of a bad handle raises 155, a chunk that cannot be had 158 (the stack unchanged). Peek and Pop of an empty
// stack or a bad handle give 0 (FsStk: the empty string) and raise nothing; test Count first where 0 is a valid
// item. Free returns 0, or the handle unchanged after 155 for a handle of another kind. FsStk keeps the first 255
// bytes of a pushed string and gives back the bytes before the first zero byte.
#pragma once

#include <cstdint>
#include <string>

int32_t LnStkNew();
int32_t LnStkFree(int32_t stack);
uint32_t LnStkValidate(int32_t stack);
void LnStkClear(int32_t stack);
int32_t LnStkCount(int32_t stack);
void LnStkPush(int32_t stack, int32_t value);
int32_t LnStkPeek(int32_t stack);
int32_t LnStkPop(int32_t stack);

int32_t FsStkNew();
int32_t FsStkFree(int32_t stack);
uint32_t FsStkValidate(int32_t stack);
void FsStkClear(int32_t stack);
int32_t FsStkCount(int32_t stack);
void FsStkPush(int32_t stack, const std::string& value);
std::string FsStkPeek(int32_t stack);
std::string FsStkPop(int32_t stack);

int32_t ExStkNew();
int32_t ExStkFree(int32_t stack);
uint32_t ExStkValidate(int32_t stack);
void ExStkClear(int32_t stack);
int32_t ExStkCount(int32_t stack);
void ExStkPush(int32_t stack, long double value);
long double ExStkPeek(int32_t stack);
long double ExStkPop(int32_t stack);

int32_t QdStkNew();
int32_t QdStkFree(int32_t stack);
uint32_t QdStkValidate(int32_t stack);
void QdStkClear(int32_t stack);
int32_t QdStkCount(int32_t stack);
void QdStkPush(int32_t stack, int64_t value);
int64_t QdStkPeek(int32_t stack);
int64_t QdStkPop(int32_t stack);
