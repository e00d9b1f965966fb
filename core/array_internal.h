// Folder-internal: the kinds QdArr, ExArr and FsArr over the shared fixed-width array implementation, for the
// operations that work on two arrays at once (companion sorts, copies between kinds).
#pragma once

#include <cmath>

#include "core/array_template.h"

namespace ct {

struct QdArrTraits {
    using Slot = PlainSlot<int64_t>;
    static constexpr Kind kKind = Kind::kQdArr;
    static constexpr uint32_t kTag = 0x4D5E6F75;
    static constexpr const char* kName = "QdArr";
    static constexpr bool kCountedForm = false;
    static constexpr bool kReserveBeforeSortedInsert = false;
    static int32_t Compare(const FixedArrBlock*, const unsigned char* x, const unsigned char* y) {
        const int64_t a = Slot::Get(x);
        const int64_t b = Slot::Get(y);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    static bool Equal(const FixedArrBlock*, const unsigned char* x, const unsigned char* y) {
        return Slot::Get(x) == Slot::Get(y);
    }
};

// Numbers compare as the processor compares them; NaNs sort after every number (and equal to each other), so
// that the sort and the binary search stay consistent. Find and Unique use numeric equality (a NaN equals nothing).
struct ExArrTraits {
    using Slot = ExSlot;
    static constexpr Kind kKind = Kind::kExArr;
    static constexpr uint32_t kTag = 0x4D5E6F7A;
    static constexpr const char* kName = "ExArr";
    static constexpr bool kCountedForm = false;
    static constexpr bool kReserveBeforeSortedInsert = false;
    static int32_t Compare(const FixedArrBlock*, const unsigned char* x, const unsigned char* y) {
        const long double a = Slot::Get(x);
        const long double b = Slot::Get(y);
        const bool na = std::isnan(a);
        const bool nb = std::isnan(b);
        if (na || nb) {
            return na == nb ? 0 : (na ? 1 : -1);
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    static bool Equal(const FixedArrBlock*, const unsigned char* x, const unsigned char* y) {
        return Slot::Get(x) == Slot::Get(y);
    }
};

// Order of two 256-byte text slots in a compare mode (sign only matters): bytes past a text's first zero read as 0;
// mode 1 folds a-z to upper case; mode 2 maps both bytes through the array's table; equal after 255 bytes.
int32_t FsArrCompare(const FixedArrBlock* a, const unsigned char* x, const unsigned char* y, int32_t mode);

struct FsArrTraits {
    using Slot = FixedTextSlot<255>;
    static constexpr Kind kKind = Kind::kFsArr;
    static constexpr uint32_t kTag = 0x4D5E6F7B;
    static constexpr const char* kName = "FsArr";
    static constexpr bool kCountedForm = true;
    static constexpr bool kReserveBeforeSortedInsert = true;
    static int32_t Compare(const FixedArrBlock* a, const unsigned char* x, const unsigned char* y) {
        return FsArrCompare(a, x, y, a->mode);
    }
    static bool Equal(const FixedArrBlock* a, const unsigned char* x, const unsigned char* y) {
        return Compare(a, x, y) == 0;
    }
};

using QdArrImpl = ArrayKind<QdArrTraits>;
using ExArrImpl = ArrayKind<ExArrTraits>;
using FsArrImpl = ArrayKind<FsArrTraits>;

}  // namespace ct
