// Folder-internal: the process-wide table that turns 32-bit container handles into objects.
//
// A handle is (generation << 25) | slot index, always positive and never 0. Looking a handle up never faults: a
// handle of another kind, a freed handle and a handle from a reused slot (the generation moved on) all give nullptr.
// Freed slots are reused only after kReuseDistance other frees, so a stale handle is caught for a long while.
#pragma once

#include <cstdint>

namespace ct {

// One code per container kind and per node kind; distinct even where two kinds share a block tag value.
enum class Kind : uint16_t {
    kNone = 0,
    kSsBox,
    kWsBox,
    kWsLnTre,
    kWsLnTreNode,
    kWsWsTre,
    kWsWsTreNode,
    kLnSsTre,
    kLnSsTreNode,
    kLnWsTre,
    kLnWsTreNode,
    kLnLnTre,
    kLnLnTreNode,
    kSsLnTre,
    kSsLnTreNode,
    kSsSsTre,
    kSsSsTreNode,
    kSsQdTre,
    kSsQdTreNode,
    kSsExTre,
    kSsExTreNode,
    kLnLst,
    kLnLstNode,
    kWsLst,
    kWsLstNode,
    kSsLst,
    kSsLstNode,
    kExLst,
    kExLstNode,
    kQdLst,
    kQdLstNode,
    kLnVec,
    kWsArr,
    kLnStk,
    kFsStk,
    kExStk,
    kQdStk,
    kBtQue,
    kInQue,
    kWdQue,
    kLnQue,
    kDwQue,
    kQdQue,
    kSnQue,
    kDbQue,
    kCuQue,
    kCxQue,
    kExQue,
    kFsQue,
    kWsQue,
    kQdArr,
    kExArr,
    kFsArr,
};

// Registers an object under a new handle; 0 when the table is full or cannot grow (the caller raises 158).
int32_t HtAlloc(Kind kind, void* object);
// The object of a live handle of the given kind, else nullptr.
void* HtGet(int32_t handle, Kind kind);
// The kind of a live handle, kNone for anything else.
Kind HtKind(int32_t handle);
// Retires a live handle; later lookups of it fail.
void HtFree(int32_t handle);

template <class T>
T* HtGetAs(int32_t handle, Kind kind) {
    return static_cast<T*>(HtGet(handle, kind));
}

}  // namespace ct
