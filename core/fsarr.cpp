#include "core/fsarr.h"

#include <new>
#include <vector>

#include "core/array_internal.h"

namespace {

using Impl = ct::FsArrImpl;
using ct::FixedArrBlock;

std::string TextAt(FixedArrBlock* a, int32_t i) {
    return ct::FixedTextSlot<255>::Get(Impl::SlotAt(a, i));
}

std::string Joined(int32_t arr, const char* after, const char* op) {
    FixedArrBlock* a = Impl::Checked(arr, op);
    if (!a) {
        return std::string();
    }
    try {
        std::string out;
        for (int32_t i = 0; i < a->count; ++i) {
            out += TextAt(a, i);
            out += after;
        }
        return out;
    } catch (const std::bad_alloc&) {
        Impl::Fail(op, kCtErrNoMemory);
        return std::string();
    }
}

// Appends one item per line: a line ends at CR LF, a lone CR or a lone LF; a final line end adds no empty item.
void AddLines(int32_t arr, const std::string& text, bool splitOnlyAtPairs) {
    size_t start = 0;
    ContainerClearError();
    try {
        while (start < text.size() && !ct::ErrorPending()) {
            size_t end;
            size_t next;
            if (splitOnlyAtPairs) {
                end = text.find("\r\n", start);
                next = end == std::string::npos ? end : end + 2;
            } else {
                end = text.find_first_of("\r\n", start);
                next = end == std::string::npos ? end : (text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
            }
            if (end == std::string::npos) {
                Impl::Add(arr, text.substr(start));
                break;
            }
            Impl::Add(arr, text.substr(start, end - start));
            start = next;
        }
    } catch (const std::bad_alloc&) {
        Impl::Fail("SplitLines", kCtErrNoMemory);
    }
}

void Listing(int32_t arr, const std::string& folder, const std::string& pattern, bool paths, const char* op) {
    FixedArrBlock* a = Impl::Checked(arr, op);
    if (!a) {
        return;
    }
    Impl::ClearBlock(a);
    std::string base = folder;
    while (!base.empty() && base.back() == '\\') {
        base.pop_back();
    }
    base += "\\";
    try {
        std::vector<std::wstring> names;
        ct::ListVisibleFiles(plain::AnsiToWide(base + pattern), names);
        for (const std::wstring& name : names) {
            const std::string ansi = plain::WideToAnsi(name);
            Impl::Add(arr, paths ? base + ansi : ansi);
        }
    } catch (const std::bad_alloc&) {
        Impl::Fail(op, kCtErrNoMemory);
    }
}

}  // namespace

int32_t ct::FsArrCompare(const FixedArrBlock* a, const unsigned char* x, const unsigned char* y, int32_t mode) {
    const bool mapped = mode == 2 && a->collation;
    bool xEnded = false;
    bool yEnded = false;
    for (int i = 0; i < 255; ++i) {
        int32_t cx = xEnded ? 0 : x[i];
        int32_t cy = yEnded ? 0 : y[i];
        xEnded = cx == 0;
        yEnded = cy == 0;
        if (mode == 1) {
            cx = (cx >= 'a' && cx <= 'z') ? cx - 32 : cx;
            cy = (cy >= 'a' && cy <= 'z') ? cy - 32 : cy;
        } else if (mapped) {
            cx = a->collation[cx];
            cy = a->collation[cy];
        }
        if (cx != cy) {
            return cx - cy;
        }
        if (cx == 0) {
            return 0;
        }
    }
    return 0;
}

void FsArrSetCompare(int32_t arr, int32_t caseInsensitive, const std::string& table) {
    FixedArrBlock* a = Impl::Checked(arr, "SetCompare");
    if (!a) {
        return;
    }
    a->mode = 0;
    if (table.empty()) {
        a->mode = caseInsensitive != 0 ? 1 : 0;
        return;
    }
    if (table.size() != 256) {
        Impl::Fail("SetCompare", kCtErrBadData);
        return;
    }
    if (!a->collation) {
        a->collation = static_cast<unsigned char*>(MemAlloc(256));
        if (!a->collation) {
            Impl::Fail("SetCompare", kCtErrNoMemory);
            return;
        }
    }
    std::memcpy(a->collation, table.data(), 256);
    a->mode = 2;
}

std::string FsArrConcat(int32_t arr) {
    return Joined(arr, "", "Concat");
}

std::string FsArrJoinLines(int32_t arr) {
    return Joined(arr, "\r\n", "JoinLines");
}

void FsArrSplitLines(int32_t arr, const std::string& text) {
    FixedArrBlock* a = Impl::Checked(arr, "SplitLines");
    if (!a) {
        return;
    }
    Impl::ClearBlock(a);
    AddLines(arr, text, true);
}

void FsArrLoadTextFile(int32_t arr, const std::string& fileName) {
    FixedArrBlock* a = Impl::Checked(arr, "LoadTextFile");
    if (!a) {
        return;
    }
    Impl::ClearBlock(a);
    std::string text;
    if (!ct::IsExistingFile(fileName) || !ct::ReadExistingFile(fileName, text)) {
        Impl::Fail("LoadTextFile", kCtErrFile);
        return;
    }
    AddLines(arr, text, false);
}

void FsArrSaveTextFile(int32_t arr, const std::string& fileName) {
    if (!Impl::Checked(arr, "SaveTextFile")) {
        return;
    }
    ContainerClearError();
    const std::string text = FsArrJoinLines(arr);
    if (ct::ErrorPending()) {
        return;
    }
    if (!ct::StoreFileBytes(fileName, text)) {
        Impl::Fail("SaveTextFile", kCtErrFile);
    }
}

void FsArrListFileNames(int32_t arr, const std::string& folder, const std::string& pattern) {
    Listing(arr, folder, pattern, false, "ListFileNames");
}

void FsArrListFilePaths(int32_t arr, const std::string& folder, const std::string& pattern) {
    Listing(arr, folder, pattern, true, "ListFilePaths");
}

void FsArrIndexSort(int32_t arr, int32_t positions) {
    FixedArrBlock* a = Impl::Checked(arr, "IndexSort");
    FixedArrBlock* p = ct::QdArrImpl::At(positions);
    if (!a) {
        return;
    }
    if (!p) {
        Impl::Fail("IndexSort", kCtErrBadHandle);
        return;
    }
    const int32_t n = a->count;
    if (p->count != n) {
        if (!ct::QdArrImpl::ResizeBlock(p, n, "IndexSort")) {
            return;
        }
        for (int32_t k = 0; k < n; ++k) {
            ct::PlainSlot<int64_t>::Put(ct::QdArrImpl::SlotAt(p, k), k + 1);
        }
    }
    if (n > 1) {
        Impl::QuickSort(a, 0, n - 1, [p](int32_t i, int32_t j) { ct::QdArrImpl::SwapSlots(p, i, j); });
    }
}

// ---- FsArr ----
int32_t FsArrNew() {
    return ct::FsArrImpl::New();
}
int32_t FsArrFree(int32_t arr) {
    return ct::FsArrImpl::Free(arr);
}
uint32_t FsArrValidate(int32_t arr) {
    return ct::FsArrImpl::Validate(arr);
}
void FsArrClear(int32_t arr) {
    ct::FsArrImpl::Clear(arr);
}
int32_t FsArrCount(int32_t arr) {
    return ct::FsArrImpl::Count(arr);
}
int32_t FsArrCapacity(int32_t arr) {
    return ct::FsArrImpl::Capacity(arr);
}
int32_t FsArrReserve(int32_t arr, int32_t n) {
    return ct::FsArrImpl::Reserve(arr, n);
}
void FsArrAdd(int32_t arr, const std::string& value) {
    ct::FsArrImpl::Add(arr, value);
}
void FsArrSet(int32_t arr, int32_t index, const std::string& value) {
    ct::FsArrImpl::Set(arr, index, value);
}
std::string FsArrGet(int32_t arr, int32_t index) {
    return ct::FsArrImpl::Get(arr, index);
}
void FsArrInsert(int32_t arr, int32_t index, const std::string& value) {
    ct::FsArrImpl::Insert(arr, index, value);
}
std::string FsArrRemove(int32_t arr, int32_t index) {
    return ct::FsArrImpl::Remove(arr, index);
}
int32_t FsArrFind(int32_t arr, const std::string& value) {
    return ct::FsArrImpl::Find(arr, value);
}
void FsArrResize(int32_t arr, int32_t n) {
    ct::FsArrImpl::Resize(arr, n);
}
void FsArrPut(int32_t arr, int32_t position, const std::string& value) {
    ct::FsArrImpl::Put(arr, position, value);
}
void FsArrDelete(int32_t arr, int32_t position) {
    ct::FsArrImpl::Delete(arr, position);
}
void FsArrInsertAt(int32_t arr, int32_t position, const std::string& value) {
    ct::FsArrImpl::InsertAt(arr, position, value);
}
void FsArrReverse(int32_t arr) {
    ct::FsArrImpl::Reverse(arr);
}
void FsArrSort(int32_t arr) {
    ct::FsArrImpl::Sort(arr);
}
void FsArrUnique(int32_t arr) {
    ct::FsArrImpl::Unique(arr);
}
int32_t FsArrBinSearch(int32_t arr, const std::string& value) {
    return ct::FsArrImpl::BinSearch(arr, value);
}
void FsArrInsertSorted(int32_t arr, const std::string& value) {
    ct::FsArrImpl::InsertSorted(arr, value);
}
int32_t FsArrClone(int32_t arr) {
    return ct::FsArrImpl::Clone(arr);
}
std::string FsArrStore(int32_t arr) {
    return ct::FsArrImpl::Store(arr);
}
void FsArrRestore(int32_t arr, const std::string& packed) {
    ct::FsArrImpl::Restore(arr, packed);
}
void FsArrFileStore(int32_t arr, const std::string& fileName) {
    ct::FsArrImpl::FileStore(arr, fileName);
}
void FsArrFileRestore(int32_t arr, const std::string& fileName) {
    ct::FsArrImpl::FileRestore(arr, fileName);
}
void FsArrStkPush(int32_t arr, const std::string& value) {
    ct::FsArrImpl::Add(arr, value);
}
void FsArrQuePush(int32_t arr, const std::string& value) {
    ct::FsArrImpl::Add(arr, value);
}
void FsArrPushLast(int32_t arr, const std::string& value) {
    ct::FsArrImpl::Add(arr, value);
}
void FsArrPushFirst(int32_t arr, const std::string& value) {
    ct::FsArrImpl::Insert(arr, 0, value);
}
std::string FsArrStkPeek(int32_t arr) {
    return ct::FsArrImpl::PeekAt(arr, true);
}
std::string FsArrPeekLast(int32_t arr) {
    return ct::FsArrImpl::PeekAt(arr, true);
}
std::string FsArrQuePeek(int32_t arr) {
    return ct::FsArrImpl::PeekAt(arr, false);
}
std::string FsArrPeekFirst(int32_t arr) {
    return ct::FsArrImpl::PeekAt(arr, false);
}
std::string FsArrStkPop(int32_t arr) {
    return ct::FsArrImpl::PopAt(arr, true);
}
std::string FsArrPopLast(int32_t arr) {
    return ct::FsArrImpl::PopAt(arr, true);
}
std::string FsArrQuePop(int32_t arr) {
    return ct::FsArrImpl::PopAt(arr, false);
}
std::string FsArrPopFirst(int32_t arr) {
    return ct::FsArrImpl::PopAt(arr, false);
}
