/*
 * Keeps growable arrays of wide strings behind integer handles and offers them as list, stack,
 * queue and sorted set. The public functions turn a handle into its block, raise an error under
 * their own or a delegate's name when that fails, and pass the work to internal helpers that own
 * the slot table. Each slot points to a separately allocated string, so sorting, inserting and
 * removing move pointers and not text. Sorting and searching share one comparison that follows the
 * array's mode, so binary search and sorted insertion need an array sorted under the mode now set.
 */
#include "core/wsarr.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/container_internal.h"
#include "core/handle_table.h"
#include "core/wsarr_internal.h"

namespace {

// Serves only as WsArrValidate's answer for a handle that resolves; the check itself is the handle
// lookup.
constexpr uint32_t kWsArrTag = 0x4D5E6F7C;
constexpr int32_t kMaxSlots = 0x0FFFFFFF;  // keeps the slot table's byte size within a 32-bit signed size

using Item = std::wstring;
using Arr = ct::WsArrBlock;

Arr* At(int32_t h) {
    return ct::HtGetAs<Arr>(h, ct::Kind::kWsArr);
}

// Raises under the calling function's name and still returns null, so callers must test the result
// before using it.
Arr* Checked(int32_t h, const char* op) {
    Arr* a = At(h);
    if (!a) {
        ct::Raise(op, kCtErrBadHandle);
    }
    return a;
}

// Two allocations can fail here: the string object, which nothrow new reports as null, and its
// text, which throws. Both end as a null return, with nothing leaked.
Item* NewItem(const std::wstring& text) {
    Item* item = new (std::nothrow) Item;
    if (!item) {
        return nullptr;
    }
    try {
        *item = text;
    } catch (const std::bad_alloc&) {
        delete item;
        return nullptr;
    }
    return item;
}

// A slot without an item reads as empty text. The static string lets the function return a
// reference that stays valid in that case too.
const std::wstring& TextOf(const Item* item) {
    static const std::wstring kEmpty;
    return item ? *item : kEmpty;
}

// Grows the slot table to at least n slots (at least 8, then c + c / 2 + 2); new slots hold no item.
bool Reserve(Arr* a, int32_t n, const char* op) {
    if (n < 0) {
        ct::Raise(op, kCtErrBadSize);
        return false;
    }
    // The table only grows here; a smaller request succeeds and leaves the capacity as it is.
    if (n <= a->capacity) {
        return true;
    }
    // 64-bit because the growth can step past the 32-bit range when n is near its limit. With no
    // table yet and n = 9, c goes from 8 to 8 + 4 + 2 = 14.
    int64_t c = a->capacity > 8 ? a->capacity : 8;
    while (c < n) {
        c = c + c / 2 + 2;
    }
    if (c > kMaxSlots) {
        ct::Raise(op, kCtErrNoMemory);
        return false;
    }
    void* block = MemReAlloc(a->slots, static_cast<int32_t>(c * static_cast<int64_t>(sizeof(Item*))));
    if (!block) {
        ct::Raise(op, kCtErrNoMemory);
        return false;
    }
    a->slots = static_cast<Item**>(block);
    // Slots from count up to capacity are kept null; RemoveItem and Resize restore this when they
    // shorten the array.
    for (int64_t i = a->capacity; i < c; ++i) {
        a->slots[i] = nullptr;
    }
    a->capacity = static_cast<int32_t>(c);
    return true;
}

// Order of two texts in the array's mode (sign only matters). Modes 0 and 2 stop at a zero code unit; past the end
// of both texts the walk ends as equal, also for a table whose entry 0 is not 0.
int32_t Compare(const Arr* a, const std::wstring& x, const std::wstring& y) {
    if (a->mode == 1) {
        return ct::CompareNoCase(x, y);
    }
    // The size test guarantees that any 16-bit unit is a valid index into the table; without a
    // full table the order falls back to ordinal.
    if (a->mode == 0 || !a->collation || a->collation->size() != 65536) {
        // Ordinal walk: the first differing unit decides, a zero unit met in both ends the walk as equal, and past
        // the end of the shorter text its units read as 0.
        const wchar_t* px = x.data();
        const wchar_t* py = y.data();
        const size_t common = x.size() < y.size() ? x.size() : y.size();
        for (size_t i = 0; i < common; ++i) {
            const int32_t ux = static_cast<uint16_t>(px[i]);
            const int32_t uy = static_cast<uint16_t>(py[i]);
            if (ux != uy) {
                return ux - uy;
            }
            if (ux == 0) {
                return 0;
            }
        }
        // Reached when the common part is equal and holds no zero unit. For "ab" against "abc",
        // common is 2, ux is 0 and uy is 99, so the result is -99 and the shorter text sorts
        // first.
        const int32_t ux = common < x.size() ? static_cast<uint16_t>(px[common]) : 0;
        const int32_t uy = common < y.size() ? static_cast<uint16_t>(py[common]) : 0;
        return ux - uy;
    }
    // Table walk; it ends after the longer text even when the table's entry for 0 is not 0.
    const size_t longest = x.size() > y.size() ? x.size() : y.size();
    for (size_t i = 0;; ++i) {
        if (i >= longest) {
            return 0;
        }
        // Units are compared by their table entries, so two different characters with the same
        // entry count as equal. Past its end a text contributes the entry for 0.
        const int32_t ux = static_cast<uint16_t>((*a->collation)[i < x.size() ? static_cast<uint16_t>(x[i]) : 0]);
        const int32_t uy = static_cast<uint16_t>((*a->collation)[i < y.size() ? static_cast<uint16_t>(y[i]) : 0]);
        if (ux != uy) {
            return ux - uy;
        }
        if (ux == 0) {
            return 0;
        }
    }
}

int32_t CompareSlots(const Arr* a, const Item* x, const Item* y) {
    return Compare(a, TextOf(x), TextOf(y));
}

void Swap(Arr* a, int32_t i, int32_t j) {
    if (i != j) {
        std::swap(a->slots[i], a->slots[j]);
    }
}

// Median-of-three quicksort that recurses only into the shorter part (depth about log2 of the count).
void QuickSort(Arr* a, int32_t lo, int32_t hi) {
    while (lo < hi) {
        // Written this way so that lo + hi cannot overflow. The three exchanges below leave the
        // median of the first, middle and last texts at mid.
        const int32_t mid = lo + (hi - lo) / 2;
        if (CompareSlots(a, a->slots[lo], a->slots[mid]) > 0) {
            Swap(a, lo, mid);
        }
        if (CompareSlots(a, a->slots[lo], a->slots[hi]) > 0) {
            Swap(a, lo, hi);
        }
        if (CompareSlots(a, a->slots[mid], a->slots[hi]) > 0) {
            Swap(a, mid, hi);
        }
        // Held as an item pointer, not an index: the swaps below may move the pivot to another
        // slot, but its text stays the same.
        const Item* pivot = a->slots[mid];
        int32_t i = lo;
        int32_t j = hi;
        while (j >= i) {
            // The scans stop on texts equal to the pivot and swap them, so the sort is not stable.
            // The bounds on i and j keep both inside lo..hi.
            while (CompareSlots(a, a->slots[i], pivot) < 0 && i < hi) {
                ++i;
            }
            while (CompareSlots(a, a->slots[j], pivot) > 0 && j > lo) {
                --j;
            }
            if (j >= i) {
                Swap(a, i, j);
                ++i;
                --j;
            }
        }
        // For lo = 0, hi = 9, j = 2 and i = 4, the part 0..2 is sorted by recursion and the loop
        // goes on with 4..9. Slots between j and i are already in place.
        if (j - lo < hi - i) {
            if (lo < j) {
                QuickSort(a, lo, j);
            }
            lo = i;
        } else {
            if (i < hi) {
                QuickSort(a, i, hi);
            }
            hi = j;
        }
    }
}

// Frees the items and the table but not the collation, so mode and table survive a clear. The
// capacity must drop to 0 with the table, or Reserve would take the freed slots as usable.
void ClearArr(Arr* a) {
    for (int32_t i = 0; i < a->count; ++i) {
        delete a->slots[i];
    }
    a->slots = static_cast<Item**>(MemFree(a->slots));
    a->count = 0;
    a->capacity = 0;
}

bool InsertItem(Arr* a, int32_t index, const std::wstring& text, const char* op) {
    if (index < 0 || index > a->count) {
        ct::Raise(op, kCtErrIndexRange);
        return false;
    }
    if (a->count == kMaxSlots) {
        ct::Raise(op, kCtErrNoMemory);
        return false;
    }
    if (!Reserve(a, a->count + 1, op)) {
        return false;
    }
    // The item is made before the slots shift, so a failed allocation leaves the existing order
    // and count untouched; at most the capacity has grown.
    Item* item = NewItem(text);
    if (!item) {
        ct::Raise(op, kCtErrNoMemory);
        return false;
    }
    std::memmove(a->slots + index + 1, a->slots + index, static_cast<size_t>(a->count - index) * sizeof(Item*));
    a->slots[index] = item;
    ++a->count;
    return true;
}

// The caller must have checked the index. The text is moved out before the item is deleted, and
// the later pointers close the gap, so removing at the front costs time proportional to the count.
std::wstring RemoveItem(Arr* a, int32_t index) {
    Item* item = a->slots[index];
    std::wstring text;
    if (item) {
        text = std::move(*item);
        delete item;
    }
    std::memmove(a->slots + index, a->slots + index + 1, static_cast<size_t>(a->count - index - 1) * sizeof(Item*));
    // After the shift the last pointer is present twice; clearing the spare copy prevents a second
    // delete of the same item.
    a->slots[a->count - 1] = nullptr;
    --a->count;
    return text;
}

bool Resize(Arr* a, int32_t n, const char* op) {
    if (n < 0) {
        ct::Raise(op, kCtErrBadSize);
        return false;
    }
    // Size 0 also gives up the slot table, whereas shrinking to a positive size keeps the capacity
    // for later growth.
    if (n == 0) {
        ClearArr(a);
        return true;
    }
    if (n < a->count) {
        for (int32_t i = n; i < a->count; ++i) {
            delete a->slots[i];
            a->slots[i] = nullptr;
        }
        a->count = n;
        return true;
    }
    if (n == a->count) {
        return true;
    }
    if (!Reserve(a, n, op)) {
        return false;
    }
    for (int32_t i = a->count; i < n; ++i) {
        a->slots[i] = NewItem(std::wstring());
        if (!a->slots[i]) {
            // Undoes the items made so far. The count has not been raised yet, so the array keeps
            // its former length and contents.
            for (int32_t k = a->count; k < i; ++k) {
                delete a->slots[k];
                a->slots[k] = nullptr;
            }
            ct::Raise(op, kCtErrNoMemory);
            return false;
        }
    }
    a->count = n;
    return true;
}

bool SetText(Arr* a, int32_t index, const std::wstring& text, const char* op) {
    if (index < 0 || index >= a->count) {
        ct::Raise(op, kCtErrIndexRange);
        return false;
    }
    if (!a->slots[index]) {
        a->slots[index] = NewItem(text);
        if (!a->slots[index]) {
            ct::Raise(op, kCtErrNoMemory);
            return false;
        }
        return true;
    }
    try {
        *a->slots[index] = text;  // on failure the item keeps its old text
    } catch (const std::bad_alloc&) {
        ct::Raise(op, kCtErrNoMemory);
        return false;
    }
    return true;
}

// Peeks and pops of the views answer a bad handle or an empty array with the empty text and raise nothing.
std::wstring PeekAt(int32_t arr, bool last) {
    Arr* a = At(arr);
    if (!a || a->count == 0) {
        return std::wstring();
    }
    return TextOf(a->slots[last ? a->count - 1 : 0]);
}

std::wstring PopAt(int32_t arr, bool last) {
    Arr* a = At(arr);
    if (!a || a->count == 0) {
        return std::wstring();
    }
    return RemoveItem(a, last ? a->count - 1 : 0);
}

}  // namespace

ct::WsArrBlock* ct::WsArrAt(int32_t handle) {
    return At(handle);
}

int32_t WsArrNew() {
    Arr* a = new (std::nothrow) Arr;
    const int32_t h = a ? ct::HtAlloc(ct::Kind::kWsArr, a) : 0;
    // Covers a failed block as well as a failed handle; deleting a null pointer does nothing. The
    // caller gets 0.
    if (!h) {
        delete a;
        ct::Raise("WsArrNew", kCtErrNoMemory);
    }
    return h;
}

int32_t WsArrFree(int32_t arr) {
    // Handle 0 is accepted silently, while another handle that does not resolve raises an error.
    // The result is 0 either way, so a caller can assign it back to its handle variable.
    if (arr == 0) {
        return 0;
    }
    if (Arr* a = Checked(arr, "WsArrFree")) {
        ClearArr(a);
        delete a->collation;
        ct::HtFree(arr);
        delete a;
    }
    return 0;
}

uint32_t WsArrValidate(int32_t arr) {
    return At(arr) ? kWsArrTag : 0;
}

void WsArrClear(int32_t arr) {
    if (Arr* a = Checked(arr, "WsArrClear")) {
        ClearArr(a);
    }
}

int32_t WsArrCount(int32_t arr) {
    Arr* a = Checked(arr, "WsArrCount");
    return a ? a->count : 0;
}

int32_t WsArrCapacity(int32_t arr) {
    Arr* a = Checked(arr, "WsArrCapacity");
    return a ? a->capacity : 0;
}

// Changes the capacity only; the count and the texts stay as they are.
int32_t WsArrReserve(int32_t arr, int32_t n) {
    Arr* a = Checked(arr, "WsArrReserve");
    return (a && Reserve(a, n, "WsArrReserve")) ? 1 : 0;
}

void WsArrAdd(int32_t arr, const std::wstring& text) {
    if (Arr* a = Checked(arr, "WsArrAdd")) {
        InsertItem(a, a->count, text, "WsArrAdd");
    }
}

void WsArrSet(int32_t arr, int32_t index, const std::wstring& text) {
    if (Arr* a = Checked(arr, "WsArrSet")) {
        SetText(a, index, text, "WsArrSet");
    }
}

std::wstring WsArrGet(int32_t arr, int32_t index) {
    Arr* a = Checked(arr, "WsArrGet");
    if (!a) {
        return std::wstring();
    }
    if (index < 0 || index >= a->count) {
        ct::Raise("WsArrGet", kCtErrIndexRange);
        return std::wstring();
    }
    return TextOf(a->slots[index]);
}

void WsArrInsert(int32_t arr, int32_t index, const std::wstring& text) {
    if (Arr* a = Checked(arr, "WsArrInsert")) {
        InsertItem(a, index, text, "WsArrInsert");
    }
}

std::wstring WsArrRemove(int32_t arr, int32_t index) {
    Arr* a = Checked(arr, "WsArrRemove");
    if (!a) {
        return std::wstring();
    }
    if (index < 0 || index >= a->count) {
        ct::Raise("WsArrRemove", kCtErrIndexRange);
        return std::wstring();
    }
    return RemoveItem(a, index);
}

void WsArrResize(int32_t arr, int32_t n) {
    if (Arr* a = Checked(arr, "WsArrResize")) {
        Resize(a, n, "WsArrResize");
    }
}

// Positions count from 1 here and the array grows on demand. With 2 items and position 5, Resize
// adds empty texts at positions 3 to 5, then index 4 receives the text.
void WsArrPut(int32_t arr, int32_t position, const std::wstring& text) {
    Arr* a = Checked(arr, "WsArrPut");
    if (!a) {
        return;
    }
    if (position < 1) {
        ct::Raise("WsArrPut", kCtErrIndexRange);
        return;
    }
    if (a->count < position && !Resize(a, position, "WsArrPut")) {
        return;
    }
    SetText(a, position - 1, text, "WsArrPut");
}

// The 1-based counterpart of WsArrRemove, which counts from 0; the removed text is dropped.
void WsArrDelete(int32_t arr, int32_t position) {
    Arr* a = Checked(arr, "WsArrDelete");
    if (!a) {
        return;
    }
    if (position < 1 || position > a->count) {
        ct::Raise("WsArrDelete", kCtErrIndexRange);
        return;
    }
    RemoveItem(a, position - 1);
}

void WsArrInsertAt(int32_t arr, int32_t position, const std::wstring& text) {
    Arr* a = Checked(arr, "WsArrInsertAt");
    if (!a) {
        return;
    }
    // Position count + 1 is allowed and appends.
    if (position < 1 || position > a->count + 1) {
        ct::Raise("WsArrInsertAt", kCtErrIndexRange);
        return;
    }
    InsertItem(a, position - 1, text, "WsArrInsertAt");
}

void WsArrReverse(int32_t arr) {
    if (Arr* a = Checked(arr, "WsArrReverse")) {
        for (int32_t i = 0, j = a->count - 1; i < j; ++i, --j) {
            Swap(a, i, j);
        }
    }
}

// The end of the array is the top of the stack and the back of the queue. These pushes go through
// WsArrAdd, so errors carry that name.
void WsArrStkPush(int32_t arr, const std::wstring& text) {
    WsArrAdd(arr, text);
}
void WsArrQuePush(int32_t arr, const std::wstring& text) {
    WsArrAdd(arr, text);
}
void WsArrPushLast(int32_t arr, const std::wstring& text) {
    WsArrAdd(arr, text);
}
// Shifts all existing pointers by one slot, unlike a push at the end.
void WsArrPushFirst(int32_t arr, const std::wstring& text) {
    WsArrInsert(arr, 0, text);
}
std::wstring WsArrStkPeek(int32_t arr) {
    return PeekAt(arr, true);
}
std::wstring WsArrPeekLast(int32_t arr) {
    return PeekAt(arr, true);
}
std::wstring WsArrQuePeek(int32_t arr) {
    return PeekAt(arr, false);
}
std::wstring WsArrPeekFirst(int32_t arr) {
    return PeekAt(arr, false);
}
std::wstring WsArrStkPop(int32_t arr) {
    return PopAt(arr, true);
}
std::wstring WsArrPopLast(int32_t arr) {
    return PopAt(arr, true);
}
std::wstring WsArrQuePop(int32_t arr) {
    return PopAt(arr, false);
}
std::wstring WsArrPopFirst(int32_t arr) {
    return PopAt(arr, false);
}

void WsArrSetCompare(int32_t arr, int32_t caseInsensitive, const std::wstring& table) {
    Arr* a = Checked(arr, "WsArrSetCompare");
    if (!a) {
        return;
    }
    // Set first, so a rejected table or a failed copy leaves the array in ordinal mode. Items are
    // not reordered by a mode change, so sort again before a binary search or sorted insertion.
    a->mode = 0;
    // A non-empty table takes precedence over caseInsensitive. The stored table is kept when a
    // later call selects another mode.
    if (!table.empty()) {
        if (table.size() != 65536) {
            ct::Raise("WsArrSetCompare", kCtErrBadData);
            return;
        }
        if (!a->collation) {
            a->collation = NewItem(std::wstring());
        }
        try {
            // Thrown on purpose so that a missing string object and a failed copy share one
            // handler.
            if (!a->collation) {
                throw std::bad_alloc();
            }
            *a->collation = table;
        } catch (const std::bad_alloc&) {
            ct::Raise("WsArrSetCompare", kCtErrNoMemory);
            return;
        }
        a->mode = 2;
    } else if (caseInsensitive != 0) {
        a->mode = 1;
    }
}

// Linear search that needs no sorted order. The result is a 0-based index, with -1 for no match or
// a bad handle.
int32_t WsArrFind(int32_t arr, const std::wstring& text) {
    Arr* a = Checked(arr, "WsArrFind");
    if (!a) {
        return -1;
    }
    for (int32_t i = 0; i < a->count; ++i) {
        if (Compare(a, TextOf(a->slots[i]), text) == 0) {
            return i;
        }
    }
    return -1;
}

void WsArrSort(int32_t arr) {
    Arr* a = Checked(arr, "WsArrSort");
    if (a && a->count >= 2) {
        QuickSort(a, 0, a->count - 1);
    }
}

void WsArrUnique(int32_t arr) {
    Arr* a = Checked(arr, "WsArrUnique");
    if (!a) {
        return;
    }
    if (a->count >= 2) {
        QuickSort(a, 0, a->count - 1);
    }
    // Walks from the back so that a removal shifts only slots already checked. For a, a, b: n = 1
    // finds a difference, n = 0 finds a match and removes index 1, leaving a, b. Which of several
    // equal-comparing spellings survives depends on the sort.
    for (int32_t n = a->count - 2; n >= 0; --n) {
        if (CompareSlots(a, a->slots[n], a->slots[n + 1]) == 0) {
            RemoveItem(a, n + 1);
        }
    }
}

// Returns a 1-based position, leaving 0 for not found. In a, c, e a search for e tries index 1,
// then index 2, and returns 3. Among duplicates it returns the one it meets first, not necessarily
// the lowest.
int32_t WsArrBinSearch(int32_t arr, const std::wstring& text) {
    Arr* a = Checked(arr, "WsArrBinSearch");
    if (!a) {
        return 0;
    }
    int32_t lo = 0;
    int32_t hi = a->count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t r = Compare(a, text, TextOf(a->slots[mid]));
        if (r > 0) {
            lo = mid + 1;
        } else if (r < 0) {
            hi = mid - 1;
        } else {
            return mid + 1;
        }
    }
    return 0;
}

void WsArrInsertSorted(int32_t arr, const std::wstring& text) {
    Arr* a = Checked(arr, "WsArrInsertSorted");
    if (!a) {
        return;
    }
    int32_t lo = 0;
    int32_t hi = a->count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t r = Compare(a, text, TextOf(a->slots[mid]));
        if (r > 0) {
            lo = mid + 1;
        } else if (r < 0) {
            hi = mid - 1;
        } else {
            // An equal text is found, so the new one goes directly before it, which keeps the
            // order.
            lo = mid;
            break;
        }
    }
    // Without a match, lo is the first index whose text sorts after the new one. Inserting d into
    // a, c, e ends with lo = 2 and hi = 1, so d lands before e; an empty array gives 0.
    InsertItem(a, lo, text, "WsArrInsertSorted");
}
