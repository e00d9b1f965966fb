#include "core/lnvec.h"

#include <cstring>
#include <new>

#include "core/container_internal.h"
#include "core/handle_table.h"

namespace {

constexpr uint32_t kLnVecTag = 0x4D5E6F73;
constexpr int32_t kMaxSlots = 0x1FFFFFFF;  // c * 4 bytes must stay within a 32-bit signed size

struct Vec {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* items = nullptr;  // MemAlloc block of capacity slots; null while capacity is 0
};

Vec* At(int32_t h) {
    return ct::HtGetAs<Vec>(h, ct::Kind::kLnVec);
}

// Grows the slot block to at least n slots (8, then doubling); false leaves the vector unchanged.
bool Grow(Vec* v, int32_t n) {
    if (v->capacity >= n) {
        return true;
    }
    int64_t c = v->capacity > 0 ? v->capacity : 8;
    while (c < n) {
        c *= 2;
    }
    if (c > kMaxSlots) {
        return false;
    }
    void* block = MemReAlloc(v->items, static_cast<int32_t>(c * 4));
    if (!block) {
        return false;
    }
    v->items = static_cast<int32_t*>(block);
    v->capacity = static_cast<int32_t>(c);
    return true;
}

// Slot index of a reading position: position 0 counts as 1; -1 when out of range.
int32_t SlotOf(const Vec* v, int32_t position) {
    const int32_t k = position == 0 ? 0 : position - 1;
    return (k < 0 || k >= v->count) ? -1 : k;
}

}  // namespace

int32_t LnVecNew() {
    Vec* v = new (std::nothrow) Vec;
    const int32_t h = v ? ct::HtAlloc(ct::Kind::kLnVec, v) : 0;
    if (!h) {
        delete v;
        ct::Raise("LnVecNew", kCtErrNoMemory);
    }
    return h;
}

int32_t LnVecFree(int32_t vec) {
    if (vec == 0) {
        return 0;
    }
    Vec* v = At(vec);
    if (!v) {
        ct::Raise("LnVecFree", kCtErrBadHandle);
        return vec;
    }
    MemFree(v->items);
    ct::HtFree(vec);
    delete v;
    return 0;
}

uint32_t LnVecValidate(int32_t vec) {
    return At(vec) ? kLnVecTag : 0;
}

void LnVecClear(int32_t vec) {
    if (Vec* v = At(vec)) {
        v->items = static_cast<int32_t*>(MemFree(v->items));
        v->count = 0;
        v->capacity = 0;
    }
}

int32_t LnVecCount(int32_t vec) {
    Vec* v = At(vec);
    return v ? v->count : 0;
}

int32_t LnVecCapacity(int32_t vec) {
    Vec* v = At(vec);
    return v ? v->capacity : 0;
}

int32_t LnVecReserve(int32_t vec, int32_t n) {
    Vec* v = At(vec);
    return (v && Grow(v, n)) ? 1 : 0;
}

void LnVecAdd(int32_t vec, int32_t value) {
    Vec* v = At(vec);
    if (!v) {
        ct::Raise("LnVecAdd", kCtErrBadHandle);
        return;
    }
    if (v->count == kMaxSlots || !Grow(v, v->count + 1)) {
        ct::Raise("LnVecAdd", kCtErrNoMemory);
        return;
    }
    v->items[v->count++] = value;
}

void LnVecSet(int32_t vec, int32_t position, int32_t value) {
    Vec* v = At(vec);
    if (!v) {
        ct::Raise("LnVecSet", kCtErrBadHandle);
        return;
    }
    const int32_t k = SlotOf(v, position);
    if (k < 0) {
        ct::Raise("LnVecSet", kCtErrIndexRange);
        return;
    }
    v->items[k] = value;
}

int32_t LnVecGet(int32_t vec, int32_t position) {
    Vec* v = At(vec);
    const int32_t k = v ? SlotOf(v, position) : -1;
    return k < 0 ? 0 : v->items[k];
}

void LnVecInsert(int32_t vec, int32_t position, int32_t value) {
    Vec* v = At(vec);
    if (!v) {
        ct::Raise("LnVecInsert", kCtErrBadHandle);
        return;
    }
    const int32_t k = position > 1 ? position - 1 : 0;
    if (k > v->count) {
        ct::Raise("LnVecInsert", kCtErrIndexRange);
        return;
    }
    if (v->count == kMaxSlots || !Grow(v, v->count + 1)) {
        ct::Raise("LnVecInsert", kCtErrNoMemory);
        return;
    }
    std::memmove(v->items + k + 1, v->items + k, static_cast<size_t>(v->count - k) * sizeof(int32_t));
    v->items[k] = value;
    ++v->count;
}

int32_t LnVecRemove(int32_t vec, int32_t position) {
    Vec* v = At(vec);
    const int32_t k = v ? SlotOf(v, position) : -1;
    if (k < 0) {
        return 0;
    }
    const int32_t value = v->items[k];
    std::memmove(v->items + k, v->items + k + 1, static_cast<size_t>(v->count - k - 1) * sizeof(int32_t));
    --v->count;
    return value;
}

int32_t LnVecFind(int32_t vec, int32_t value) {
    Vec* v = At(vec);
    if (!v) {
        return -1;
    }
    for (int32_t i = 0; i < v->count; ++i) {
        if (v->items[i] == value) {
            return i;
        }
    }
    return -1;
}

void LnVecPush(int32_t vec, int32_t value) {
    LnVecAdd(vec, value);
}
void LnVecIns(int32_t vec, int32_t position, int32_t value) {
    LnVecInsert(vec, position, value);
}
int32_t LnVecDel(int32_t vec, int32_t position) {
    return LnVecRemove(vec, position);
}
void LnVecPushFirst(int32_t vec, int32_t value) {
    LnVecInsert(vec, 1, value);
}
int32_t LnVecFirst(int32_t vec) {
    return LnVecGet(vec, 1);
}
int32_t LnVecLast(int32_t vec) {
    return LnVecGet(vec, LnVecCount(vec));
}
int32_t LnVecPopFirst(int32_t vec) {
    return LnVecRemove(vec, 1);
}
int32_t LnVecPop(int32_t vec) {
    return LnVecRemove(vec, LnVecCount(vec));
}
