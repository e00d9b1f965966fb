// Folder-internal: the one implementation behind the fixed-width arrays QdArr, ExArr and FsArr. Items lie back to
// back in one MemAlloc block (item i at byte i x width). A kind is a traits struct: its slot codec, handle kind,
// tag, name, how two slots compare (sign only) and whether they are equal, and whether its packed form is the raw
// items block or the counted text form.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/container_internal.h"
#include "core/handle_table.h"
#include "core/slot_codecs.h"

namespace ct {

// The block of a fixed-width array. mode and collation are used only by kinds that compare texts.
struct FixedArrBlock {
    int32_t count = 0;
    int32_t capacity = 0;                // 0 or at least 8
    unsigned char* items = nullptr;      // capacity slots; null while capacity is 0
    int32_t mode = 0;                    // 0 exact, 1 ASCII case-insensitive, 2 collation table
    unsigned char* collation = nullptr;  // 256-byte table, kept once made
};

template <class Tr>
class ArrayKind {
  public:
    using Traits = Tr;
    using S = typename Tr::Slot;
    using T = typename S::Item;
    using Arg = ArgOf<T>;
    static constexpr size_t W = S::kWidth;
    static constexpr int32_t kMaxItems = static_cast<int32_t>(0x7FFFFFFF / W);

    struct Slot {
        unsigned char bytes[W];
    };

    static FixedArrBlock* At(int32_t h) { return HtGetAs<FixedArrBlock>(h, Tr::kKind); }

    static FixedArrBlock* Checked(int32_t h, const char* op) {
        FixedArrBlock* a = At(h);
        if (!a) {
            Fail(op, kCtErrBadHandle);
        }
        return a;
    }

    static void Fail(const char* op, int32_t number) { Raise((std::string(Tr::kName) + op).c_str(), number); }

    static unsigned char* SlotAt(FixedArrBlock* a, int32_t i) { return a->items + static_cast<size_t>(i) * W; }

    static Slot Encode(Arg v) {
        Slot s;
        S::Put(s.bytes, v);
        return s;
    }

    // ---- lifetime ----

    static int32_t New() {
        FixedArrBlock* a = new (std::nothrow) FixedArrBlock;
        const int32_t h = a ? HtAlloc(Tr::kKind, a) : 0;
        if (!h) {
            delete a;
            Fail("New", kCtErrNoMemory);
        }
        return h;
    }

    static int32_t Free(int32_t h) {
        if (h == 0) {
            return 0;
        }
        if (FixedArrBlock* a = Checked(h, "Free")) {
            a->items = static_cast<unsigned char*>(MemFree(a->items));
            a->collation = static_cast<unsigned char*>(MemFree(a->collation));
            HtFree(h);
            delete a;
        }
        return 0;
    }

    static uint32_t Validate(int32_t h) { return At(h) ? Tr::kTag : 0; }

    static void ClearBlock(FixedArrBlock* a) {
        a->items = static_cast<unsigned char*>(MemFree(a->items));
        a->count = 0;
        a->capacity = 0;
    }

    static void Clear(int32_t h) {
        if (FixedArrBlock* a = Checked(h, "Clear")) {
            ClearBlock(a);
        }
    }

    static int32_t Count(int32_t h) {
        FixedArrBlock* a = Checked(h, "Count");
        return a ? a->count : 0;
    }

    static int32_t Capacity(int32_t h) {
        FixedArrBlock* a = Checked(h, "Capacity");
        return a ? a->capacity : 0;
    }

    // ---- growth ----

    // The capacity that the growth rule reaches for n items from the given capacity: at least 8, then c + c/2 + 2.
    static int64_t GrownCapacity(int64_t capacity, int64_t n) {
        int64_t c = capacity > 8 ? capacity : 8;
        while (c < n) {
            c = c + c / 2 + 2;
        }
        return c;
    }

    static bool Grow(FixedArrBlock* a, int32_t n, const char* op) {
        if (n < 0) {
            Fail(op, kCtErrBadSize);
            return false;
        }
        if (n <= a->capacity) {
            return true;
        }
        int64_t c = GrownCapacity(a->capacity, n);
        if (c > kMaxItems) {
            c = kMaxItems;
        }
        if (c < n) {
            Fail(op, kCtErrNoMemory);
            return false;
        }
        void* block = MemReAlloc(a->items, static_cast<int32_t>(c * static_cast<int64_t>(W)));
        if (!block) {
            Fail(op, kCtErrNoMemory);
            return false;
        }
        a->items = static_cast<unsigned char*>(block);  // MemReAlloc zero-fills the added slots
        a->capacity = static_cast<int32_t>(c);
        return true;
    }

    static int32_t Reserve(int32_t h, int32_t n) {
        FixedArrBlock* a = Checked(h, "Reserve");
        return a && Grow(a, n, "Reserve") ? 1 : 0;
    }

    // ---- items ----

    static bool InsertSlot(FixedArrBlock* a, int32_t index, const Slot& s, const char* op) {
        if (index < 0 || index > a->count) {
            Fail(op, kCtErrIndexRange);
            return false;
        }
        if (a->count == kMaxItems) {
            Fail(op, kCtErrNoMemory);
            return false;
        }
        if (!Grow(a, a->count + 1, op)) {
            return false;
        }
        std::memmove(SlotAt(a, index + 1), SlotAt(a, index), static_cast<size_t>(a->count - index) * W);
        std::memcpy(SlotAt(a, index), s.bytes, W);
        ++a->count;
        return true;
    }

    static T RemoveSlot(FixedArrBlock* a, int32_t index) {
        T v = S::Get(SlotAt(a, index));
        std::memmove(SlotAt(a, index), SlotAt(a, index + 1), static_cast<size_t>(a->count - index - 1) * W);
        std::memset(SlotAt(a, a->count - 1), 0, W);
        --a->count;
        return v;
    }

    static bool ResizeBlock(FixedArrBlock* a, int32_t n, const char* op) {
        if (n < 0) {
            Fail(op, kCtErrBadSize);
            return false;
        }
        if (n == 0) {
            ClearBlock(a);
            return true;
        }
        if (n > a->count) {
            if (!Grow(a, n, op)) {
                return false;
            }
            std::memset(SlotAt(a, a->count), 0, static_cast<size_t>(n - a->count) * W);
        }
        a->count = n;
        return true;
    }

    static void Add(int32_t h, Arg v) {
        if (FixedArrBlock* a = Checked(h, "Add")) {
            InsertSlot(a, a->count, Encode(v), "Add");
        }
    }

    static void Set(int32_t h, int32_t index, Arg v) {
        FixedArrBlock* a = Checked(h, "Set");
        if (!a) {
            return;
        }
        if (index < 0 || index >= a->count) {
            Fail("Set", kCtErrIndexRange);
            return;
        }
        S::Put(SlotAt(a, index), v);
    }

    static T Get(int32_t h, int32_t index) {
        FixedArrBlock* a = Checked(h, "Get");
        if (!a) {
            return T{};
        }
        if (index < 0 || index >= a->count) {
            Fail("Get", kCtErrIndexRange);
            return T{};
        }
        return S::Get(SlotAt(a, index));
    }

    static void Insert(int32_t h, int32_t index, Arg v) {
        if (FixedArrBlock* a = Checked(h, "Insert")) {
            InsertSlot(a, index, Encode(v), "Insert");
        }
    }

    static T Remove(int32_t h, int32_t index) {
        FixedArrBlock* a = Checked(h, "Remove");
        if (!a) {
            return T{};
        }
        if (index < 0 || index >= a->count) {
            Fail("Remove", kCtErrIndexRange);
            return T{};
        }
        return RemoveSlot(a, index);
    }

    static int32_t Find(int32_t h, Arg v) {
        FixedArrBlock* a = Checked(h, "Find");
        if (!a) {
            return -1;
        }
        const Slot s = Encode(v);
        for (int32_t i = 0; i < a->count; ++i) {
            if (Tr::Equal(a, SlotAt(a, i), s.bytes)) {
                return i;
            }
        }
        return -1;
    }

    static void Resize(int32_t h, int32_t n) {
        if (FixedArrBlock* a = Checked(h, "Resize")) {
            ResizeBlock(a, n, "Resize");
        }
    }

    static void Put(int32_t h, int32_t position, Arg v) {
        FixedArrBlock* a = Checked(h, "Put");
        if (!a) {
            return;
        }
        if (position <= 0) {
            Fail("Put", kCtErrIndexRange);
            return;
        }
        if (position > a->count && !ResizeBlock(a, position, "Put")) {
            return;
        }
        S::Put(SlotAt(a, position - 1), v);
    }

    static void Delete(int32_t h, int32_t position) {
        FixedArrBlock* a = Checked(h, "Delete");
        if (!a) {
            return;
        }
        if (position < 1 || position > a->count) {
            Fail("Delete", kCtErrIndexRange);
            return;
        }
        RemoveSlot(a, position - 1);
    }

    static void InsertAt(int32_t h, int32_t position, Arg v) {
        FixedArrBlock* a = Checked(h, "InsertAt");
        if (!a) {
            return;
        }
        if (position < 1 || position > a->count + 1) {
            Fail("InsertAt", kCtErrIndexRange);
            return;
        }
        InsertSlot(a, position - 1, Encode(v), "InsertAt");
    }

    static void SwapSlots(FixedArrBlock* a, int32_t i, int32_t j) {
        if (i == j) {
            return;
        }
        Slot t;
        std::memcpy(t.bytes, SlotAt(a, i), W);
        std::memcpy(SlotAt(a, i), SlotAt(a, j), W);
        std::memcpy(SlotAt(a, j), t.bytes, W);
    }

    static void Reverse(int32_t h) {
        if (FixedArrBlock* a = Checked(h, "Reverse")) {
            for (int32_t i = 0, j = a->count - 1; i < j; ++i, --j) {
                SwapSlots(a, i, j);
            }
        }
    }

    // ---- views ----

    static T PeekAt(int32_t h, bool last) {
        FixedArrBlock* a = At(h);
        if (!a || a->count == 0) {
            return T{};
        }
        return S::Get(SlotAt(a, last ? a->count - 1 : 0));
    }

    static T PopAt(int32_t h, bool last) {
        FixedArrBlock* a = At(h);
        if (!a || a->count == 0) {
            return T{};
        }
        return RemoveSlot(a, last ? a->count - 1 : 0);
    }

    // ---- sort and search ----

    static int32_t CompareAt(FixedArrBlock* a, int32_t i, int32_t j) {
        return Tr::Compare(a, SlotAt(a, i), SlotAt(a, j));
    }

    // Median-of-three quicksort that recurses only into the smaller side. onSwap(i, j) sees every exchange.
    template <class OnSwap>
    static void QuickSort(FixedArrBlock* a, int32_t lo, int32_t hi, OnSwap onSwap) {
        auto swap = [&](int32_t i, int32_t j) {
            if (i != j) {
                SwapSlots(a, i, j);
                onSwap(i, j);
            }
        };
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (CompareAt(a, lo, mid) > 0) {
                swap(lo, mid);
            }
            if (CompareAt(a, lo, hi) > 0) {
                swap(lo, hi);
            }
            if (CompareAt(a, mid, hi) > 0) {
                swap(mid, hi);
            }
            Slot pivot;
            std::memcpy(pivot.bytes, SlotAt(a, mid), W);
            int32_t i = lo;
            int32_t j = hi;
            while (j >= i) {
                while (Tr::Compare(a, SlotAt(a, i), pivot.bytes) < 0 && i < hi) {
                    ++i;
                }
                while (Tr::Compare(a, SlotAt(a, j), pivot.bytes) > 0 && j > lo) {
                    --j;
                }
                if (j >= i) {
                    swap(i, j);
                    ++i;
                    --j;
                }
            }
            if (j - lo < hi - i) {
                if (lo < j) {
                    QuickSort(a, lo, j, onSwap);
                }
                lo = i;
            } else {
                if (i < hi) {
                    QuickSort(a, i, hi, onSwap);
                }
                hi = j;
            }
        }
    }

    static void SortBlock(FixedArrBlock* a) {
        if (a->count > 1) {
            QuickSort(a, 0, a->count - 1, [](int32_t, int32_t) {});
        }
    }

    static void Sort(int32_t h) {
        if (FixedArrBlock* a = Checked(h, "Sort")) {
            SortBlock(a);
        }
    }

    static void Unique(int32_t h) {
        FixedArrBlock* a = Checked(h, "Unique");
        if (!a) {
            return;
        }
        SortBlock(a);
        for (int32_t i = a->count - 2; i >= 0; --i) {
            if (Tr::Equal(a, SlotAt(a, i), SlotAt(a, i + 1))) {
                RemoveSlot(a, i + 1);
            }
        }
    }

    // 1-based position of an equal item, or (found = false) the 1-based position that keeps the order.
    static int32_t SortedPos(FixedArrBlock* a, const Slot& s, bool& found) {
        int32_t lo = 0;
        int32_t hi = a->count - 1;
        found = false;
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t r = Tr::Compare(a, s.bytes, SlotAt(a, mid));
            if (r > 0) {
                lo = mid + 1;
            } else if (r < 0) {
                hi = mid - 1;
            } else {
                found = true;
                return mid + 1;
            }
        }
        return lo + 1;
    }

    static int32_t BinSearch(int32_t h, Arg v) {
        FixedArrBlock* a = Checked(h, "BinSearch");
        if (!a) {
            return 0;
        }
        bool found = false;
        const int32_t pos = SortedPos(a, Encode(v), found);
        return found ? pos : 0;
    }

    static void InsertSorted(int32_t h, Arg v) {
        FixedArrBlock* a = Checked(h, "InsertSorted");
        if (!a) {
            return;
        }
        if (Tr::kReserveBeforeSortedInsert && a->count < kMaxItems && !Grow(a, a->count + 1, "InsertSorted")) {
            return;
        }
        const Slot s = Encode(v);
        bool found = false;
        const int32_t pos = SortedPos(a, s, found);
        InsertSlot(a, pos - 1, s, "InsertSorted");
    }

    // ---- copies, packed form, files ----

    static int32_t Clone(int32_t h) {
        FixedArrBlock* src = Checked(h, "Clone");
        if (!src) {
            return 0;
        }
        const int32_t copy = New();
        FixedArrBlock* dst = At(copy);
        if (!dst) {
            return 0;
        }
        dst->mode = src->mode;
        if (src->collation) {
            dst->collation = static_cast<unsigned char*>(MemAlloc(256));
            if (!dst->collation) {
                Fail("Clone", kCtErrNoMemory);
                Free(copy);
                return 0;
            }
            std::memcpy(dst->collation, src->collation, 256);
        }
        if (src->count > 0) {
            if (!Grow(dst, src->count, "Clone")) {
                Free(copy);
                return 0;
            }
            std::memcpy(dst->items, src->items, static_cast<size_t>(src->count) * W);
            dst->count = src->count;
        }
        return copy;
    }

    static std::string Store(int32_t h) {
        FixedArrBlock* a = Checked(h, "Store");
        if (!a || a->count == 0) {
            return std::string();
        }
        try {
            if (!Tr::kCountedForm) {
                return std::string(reinterpret_cast<const char*>(a->items), static_cast<size_t>(a->count) * W);
            }
            std::string out;
            PutU32(out, static_cast<uint32_t>(a->count));
            for (int32_t i = 0; i < a->count; ++i) {
                const std::string text = FixedTextSlot<255>::Get(SlotAt(a, i));
                PutU32(out, static_cast<uint32_t>(text.size()));
                out += text;
            }
            return out;
        } catch (const std::bad_alloc&) {
            Fail("Store", kCtErrNoMemory);
            return std::string();
        }
    }

    // Replaces count, capacity and items in one step with a block built for the packed form; all or nothing.
    static void Restore(int32_t h, const std::string& packed) {
        FixedArrBlock* a = Checked(h, "Restore");
        if (!a) {
            return;
        }
        if (packed.empty()) {
            ClearBlock(a);
            return;
        }
        std::vector<std::pair<size_t, size_t>> texts;  // counted form: offset and length of each item
        int64_t n = 0;
        if (!Tr::kCountedForm) {
            if (packed.size() % W != 0 || packed.size() / W > static_cast<size_t>(kMaxItems)) {
                Fail("Restore", kCtErrBadData);
                return;
            }
            n = static_cast<int64_t>(packed.size() / W);
        } else {
            try {
                if (!ParseCounted(packed, texts)) {
                    Fail("Restore", kCtErrBadData);
                    return;
                }
            } catch (const std::bad_alloc&) {
                Fail("Restore", kCtErrNoMemory);
                return;
            }
            n = static_cast<int64_t>(texts.size());
        }
        if (n == 0) {
            ClearBlock(a);
            return;
        }
        const int64_t c = GrownCapacity(0, n);
        if (c > kMaxItems) {
            Fail("Restore", kCtErrNoMemory);
            return;
        }
        auto* block = static_cast<unsigned char*>(MemAlloc(static_cast<int32_t>(c * static_cast<int64_t>(W))));
        if (!block) {
            Fail("Restore", kCtErrNoMemory);
            return;
        }
        if (!Tr::kCountedForm) {
            std::memcpy(block, packed.data(), packed.size());
        } else {
            for (size_t i = 0; i < texts.size(); ++i) {
                const size_t keep = texts[i].second < 255 ? texts[i].second : 255;
                std::memcpy(block + i * W, packed.data() + texts[i].first, keep);
            }
        }
        MemFree(a->items);
        a->items = block;
        a->count = static_cast<int32_t>(n);
        a->capacity = static_cast<int32_t>(c);
    }

    static void FileStore(int32_t h, const std::string& fileName) {
        if (!Checked(h, "FileStore")) {
            return;
        }
        ContainerClearError();
        const std::string packed = Store(h);
        if (ErrorPending()) {
            return;
        }
        if (!StoreFileBytes(fileName, packed)) {
            Fail("FileStore", kCtErrFile);
        }
    }

    static void FileRestore(int32_t h, const std::string& fileName) {
        if (!Checked(h, "FileRestore")) {
            return;
        }
        std::string bytes;
        if (!LoadFileBytes(fileName, bytes)) {
            Fail("FileRestore", kCtErrFile);
            return;
        }
        Restore(h, bytes);
    }

  private:
    // Counted text form: count, then per item a length and its bytes; the walk must end exactly at the end.
    static bool ParseCounted(const std::string& packed, std::vector<std::pair<size_t, size_t>>& texts) {
        if (packed.size() < 4) {
            return false;
        }
        const int32_t n = static_cast<int32_t>(GetU32(packed, 0));
        if (n < 0 || n > kMaxItems) {
            return false;
        }
        size_t pos = 4;
        for (int32_t i = 0; i < n; ++i) {
            if (packed.size() - pos < 4) {
                return false;
            }
            const int32_t len = static_cast<int32_t>(GetU32(packed, pos));
            pos += 4;
            if (len < 0 || packed.size() - pos < static_cast<size_t>(len)) {
                return false;
            }
            texts.emplace_back(pos, static_cast<size_t>(len));
            pos += static_cast<size_t>(len);
        }
        return pos == packed.size();
    }
};

}  // namespace ct
