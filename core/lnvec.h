// LnVec: growable vector of 32-bit values with 1-based positions, named by a 32-bit handle.
// The vector never frees what its values refer to. Get, Set and Remove treat position 0 as 1; Insert treats every
// position up to 1 as the front. Reads and Remove of a bad handle or position give 0 without an error.
#pragma once

#include <cstdint>

int32_t LnVecNew();                   // 0 after 158
int32_t LnVecFree(int32_t vec);       // 0; the handle unchanged after 155 for a handle of another kind
uint32_t LnVecValidate(int32_t vec);  // the kind's tag or 0; never raises
void LnVecClear(int32_t vec);
int32_t LnVecCount(int32_t vec);
int32_t LnVecCapacity(int32_t vec);
int32_t LnVecReserve(int32_t vec, int32_t n);  // 1 when capacity >= n afterwards
void LnVecAdd(int32_t vec, int32_t value);
void LnVecSet(int32_t vec, int32_t position, int32_t value);
int32_t LnVecGet(int32_t vec, int32_t position);
void LnVecInsert(int32_t vec, int32_t position, int32_t value);
int32_t LnVecRemove(int32_t vec, int32_t position);
int32_t LnVecFind(int32_t vec, int32_t value);  // 0-based slot index of the first equal value, -1 when none

void LnVecPush(int32_t vec, int32_t value);                   // LnVecAdd
void LnVecIns(int32_t vec, int32_t position, int32_t value);  // LnVecInsert
int32_t LnVecDel(int32_t vec, int32_t position);              // LnVecRemove
void LnVecPushFirst(int32_t vec, int32_t value);              // insert at position 1
int32_t LnVecFirst(int32_t vec);                              // value at position 1
int32_t LnVecLast(int32_t vec);                               // value at position LnVecCount
int32_t LnVecPopFirst(int32_t vec);                           // remove position 1
int32_t LnVecPop(int32_t vec);                                // remove position LnVecCount
