#include "core/array_companion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/array_internal.h"

namespace {

using ct::FixedArrBlock;
using ct::Kind;

// Item access of the three kinds, used where the other array's kind is known only at run time.
struct KindOps {
    Kind kind;
    unsigned char* (*slotAt)(FixedArrBlock*, int32_t);
    void (*swap)(FixedArrBlock*, int32_t, int32_t);
    bool (*resize)(FixedArrBlock*, int32_t, const char*);
};

template <class Impl>
constexpr KindOps OpsOf(Kind kind) {
    return KindOps{kind, &Impl::SlotAt, &Impl::SwapSlots, &Impl::ResizeBlock};
}

constexpr KindOps kQdOps = OpsOf<ct::QdArrImpl>(Kind::kQdArr);
constexpr KindOps kExOps = OpsOf<ct::ExArrImpl>(Kind::kExArr);
constexpr KindOps kFsOps = OpsOf<ct::FsArrImpl>(Kind::kFsArr);

const KindOps* OpsFor(Kind kind) {
    switch (kind) {
        case Kind::kQdArr:
            return &kQdOps;
        case Kind::kExArr:
            return &kExOps;
        case Kind::kFsArr:
            return &kFsOps;
        default:
            return nullptr;
    }
}

FixedArrBlock* BlockOf(int32_t handle, Kind kind) {
    return ct::HtGetAs<FixedArrBlock>(handle, kind);
}

// ---- conversions -----------------------------------------------------------------------------------------------

constexpr long double kInt64Limit = 9223372036854775808.0L;  // 2^63

// Decimal text with at most 15 significant digits, one space before a value that is not negative.
std::string NumberText(long double v) {
    char buf[64] = {};
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15L) {
        std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(v));
    } else {
        std::snprintf(buf, sizeof(buf), "%.15G", static_cast<double>(v));
    }
    return (std::signbit(v) && v != 0 ? std::string() : std::string(" ")) + buf;
}

std::string NumberText(int64_t v) {
    if (v > -1000000000000000LL && v < 1000000000000000LL) {
        char buf[32] = {};
        std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(v));
        return (v < 0 ? std::string() : std::string(" ")) + buf;
    }
    return NumberText(static_cast<long double>(v));
}

// The number that a text begins with (blanks skipped; sign, digits, point, exponent), 0 when it begins with none.
long double LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    const size_t start = i;
    auto digits = [&](size_t& k) {
        const size_t from = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
            ++k;
        }
        return k - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t mantissa = digits(i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits(i);
    }
    if (mantissa == 0) {
        return 0;
    }
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
            ++k;
        }
        if (digits(k) > 0) {
            end = k;
        }
    }
    const std::string number = text.substr(start, end - start);
    return std::strtold(number.c_str(), nullptr);
}

// Nearest 64-bit integer, halves to the even one; out-of-range values stop at the limits, NaN gives 0.
int64_t RoundHalfEven(long double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const long double r = std::nearbyintl(v);
    if (r >= kInt64Limit) {
        return INT64_MAX;
    }
    if (r < -kInt64Limit) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(r);
}

long double ReadNumber(Kind kind, const unsigned char* slot) {
    switch (kind) {
        case Kind::kQdArr:
            return static_cast<long double>(ct::PlainSlot<int64_t>::Get(slot));
        case Kind::kExArr:
            return ct::ExSlot::Get(slot);
        default:
            return LeadingNumber(ct::FixedTextSlot<255>::Get(slot));
    }
}

// Writes source item (of kind from) into destination slot (of kind to), converted.
void ConvertInto(Kind from, const unsigned char* src, Kind to, unsigned char* dst) {
    if (from == to) {
        std::memcpy(dst, src, to == Kind::kQdArr ? 8 : (to == Kind::kExArr ? 10 : 256));
        return;
    }
    switch (to) {
        case Kind::kQdArr:
            ct::PlainSlot<int64_t>::Put(dst, RoundHalfEven(ReadNumber(from, src)));
            break;
        case Kind::kExArr:
            ct::ExSlot::Put(dst, ReadNumber(from, src));
            break;
        default:
            ct::FixedTextSlot<255>::Put(dst, from == Kind::kQdArr ? NumberText(ct::PlainSlot<int64_t>::Get(src))
                                                                  : NumberText(ct::ExSlot::Get(src)));
            break;
    }
}

// The position k + 1 in the companion's own kind.
void PutPosition(Kind kind, unsigned char* slot, int32_t position) {
    switch (kind) {
        case Kind::kQdArr:
            ct::PlainSlot<int64_t>::Put(slot, position);
            break;
        case Kind::kExArr:
            ct::ExSlot::Put(slot, position);
            break;
        default:
            ct::FixedTextSlot<255>::Put(slot, NumberText(static_cast<int64_t>(position)));
            break;
    }
}

// ---- range-stack sort ------------------------------------------------------------------------------------------

// Sorts keys ascending with an explicit stack of pending ranges (pivot: the middle key, no median of three) and
// applies every exchange to the companion as well.
template <class Impl>
void RangeSort(FixedArrBlock* keys, FixedArrBlock* companion, const KindOps& ops, const char* op) {
    const int32_t n = keys->count;
    std::vector<int32_t> stack;
    try {
        stack.reserve(static_cast<size_t>(n) * 2);
    } catch (const std::bad_alloc&) {
        Impl::Fail(op, kCtErrNoMemory);
        return;
    }
    stack.push_back(0);
    stack.push_back(n - 1);
    typename Impl::Slot pivot;
    while (!stack.empty()) {
        const int32_t hi = stack.back();
        stack.pop_back();
        const int32_t lo = stack.back();
        stack.pop_back();
        const int32_t mid = lo + (hi - lo) / 2;
        std::memcpy(pivot.bytes, Impl::SlotAt(keys, mid), Impl::W);
        int32_t i = lo;
        int32_t j = hi;
        while (j >= i) {
            while (i < hi && Impl::Traits::Compare(keys, Impl::SlotAt(keys, i), pivot.bytes) < 0) {
                ++i;
            }
            while (j > lo && Impl::Traits::Compare(keys, Impl::SlotAt(keys, j), pivot.bytes) > 0) {
                --j;
            }
            if (j >= i) {
                if (i != j) {
                    Impl::SwapSlots(keys, i, j);
                    ops.swap(companion, i, j);
                }
                ++i;
                --j;
            }
        }
        if (lo < j) {
            stack.push_back(lo);
            stack.push_back(j);
        }
        if (i < hi) {
            stack.push_back(i);
            stack.push_back(hi);
        }
    }
}

template <class Impl>
void SortWith(int32_t keysHandle, int32_t companionHandle, const char* op) {
    FixedArrBlock* keys = Impl::At(keysHandle);
    if (!keys || companionHandle == 0) {
        Impl::Fail(op, kCtErrBadHandle);
        return;
    }
    const Kind companionKind = ct::HtKind(companionHandle);
    const KindOps* ops = OpsFor(companionKind);
    if (!ops) {
        // A live container of another kind is a wrong kind; a handle that names nothing is a bad handle.
        Impl::Fail(op, companionKind == Kind::kNone ? kCtErrBadHandle : kCtErrBadSize);
        return;
    }
    FixedArrBlock* companion = BlockOf(companionHandle, companionKind);
    const int32_t n = keys->count;
    if (n < 2) {
        return;
    }
    if (companion->count != n) {
        if (!ops->resize(companion, n, op)) {
            return;
        }
        for (int32_t k = 0; k < n; ++k) {
            PutPosition(companionKind, ops->slotAt(companion, k), k + 1);
        }
    }
    RangeSort<Impl>(keys, companion, *ops, op);
}

template <class Impl>
void CopyTo(int32_t sourceHandle, int32_t destinationHandle) {
    FixedArrBlock* src = Impl::At(sourceHandle);
    if (!src || destinationHandle == 0) {
        return;
    }
    const Kind to = ct::HtKind(destinationHandle);
    const KindOps* ops = OpsFor(to);
    if (!ops) {
        return;
    }
    FixedArrBlock* dst = BlockOf(destinationHandle, to);
    const int32_t n = src->count;
    if (!ops->resize(dst, n, "CopyTo")) {
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        ConvertInto(Impl::Traits::kKind, Impl::SlotAt(src, k), to, ops->slotAt(dst, k));
    }
}

}  // namespace

void QdArrSortWith(int32_t keys, int32_t companion) {
    SortWith<ct::QdArrImpl>(keys, companion, "SortWith");
}

void ExArrSortWith(int32_t keys, int32_t companion) {
    SortWith<ct::ExArrImpl>(keys, companion, "SortWith");
}

void FsArrSortWith(int32_t keys, int32_t companion) {
    SortWith<ct::FsArrImpl>(keys, companion, "SortWith");
}

void QdArrCoSort(int32_t keysHandle, int32_t companionHandle) {
    using Impl = ct::QdArrImpl;
    if (keysHandle == 0 || companionHandle == 0) {
        Impl::Fail("CoSort", kCtErrBadHandle);
        return;
    }
    const Kind keysKind = ct::HtKind(keysHandle);
    const Kind companionKind = ct::HtKind(companionHandle);
    if (keysKind == Kind::kNone || companionKind == Kind::kNone) {
        Impl::Fail("CoSort", kCtErrBadHandle);
        return;
    }
    if (keysKind != Kind::kQdArr || (companionKind != Kind::kQdArr && companionKind != Kind::kFsArr)) {
        Impl::Fail("CoSort", kCtErrBadSize);
        return;
    }
    FixedArrBlock* keys = Impl::At(keysHandle);
    FixedArrBlock* companion = BlockOf(companionHandle, companionKind);
    const KindOps& ops = *OpsFor(companionKind);
    const int32_t n = keys->count;
    if (n < 2) {
        return;
    }
    if (companion->count < n && !ops.resize(companion, n, "CoSort")) {
        return;
    }
    RangeSort<Impl>(keys, companion, ops, "CoSort");
}

void QdArrCopyTo(int32_t source, int32_t destination) {
    CopyTo<ct::QdArrImpl>(source, destination);
}

void ExArrCopyTo(int32_t source, int32_t destination) {
    CopyTo<ct::ExArrImpl>(source, destination);
}

void FsArrCopyTo(int32_t source, int32_t destination) {
    CopyTo<ct::FsArrImpl>(source, destination);
}

void ArrSwapPos(int32_t arr, int32_t a, int32_t b) {
    if (arr == 0) {
        ct::Raise("ArrSwapPos", kCtErrBadHandle);
        return;
    }
    if (a <= 0 || b <= 0) {
        ct::Raise("ArrSwapPos", kCtErrIndexRange);
        return;
    }
    if (a == b) {
        return;
    }
    const Kind kind = ct::HtKind(arr);
    const KindOps* ops = OpsFor(kind);
    if (!ops) {
        ct::Raise("ArrSwapPos", kind == Kind::kNone ? kCtErrBadHandle : kCtErrBadSize);
        return;
    }
    FixedArrBlock* block = BlockOf(arr, kind);
    if (a > block->count || b > block->count) {
        ct::Raise("ArrSwapPos", kCtErrIndexRange);
        return;
    }
    ops->swap(block, a - 1, b - 1);
}
