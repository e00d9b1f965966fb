// WsArr whole-array operations: copies, packed form, files, line text and folder listings.
#include <new>
#include <utility>
#include <vector>

#include "core/container_internal.h"
#include "core/wsarr.h"
#include "core/wsarr_internal.h"

namespace {

constexpr wchar_t kLineEnd[] = L"\r\n";

ct::WsArrBlock* Checked(int32_t arr, const char* op) {
    ct::WsArrBlock* a = ct::WsArrAt(arr);
    if (!a) {
        ct::Raise(op, kCtErrBadHandle);
    }
    return a;
}

// Checks a packed form whole and gives each item's byte offset and byte length; false for any damage.
bool ParsePacked(const std::string& packed, std::vector<std::pair<size_t, size_t>>& items) {
    if (packed.size() < 4) {
        return false;
    }
    const int32_t n = static_cast<int32_t>(ct::GetU32(packed, 0));
    if (n < 0) {
        return false;
    }
    size_t pos = 4;
    for (int32_t i = 0; i < n; ++i) {
        if (packed.size() - pos < 4) {
            return false;
        }
        const int32_t len = static_cast<int32_t>(ct::GetU32(packed, pos));
        pos += 4;
        if (len < 0 || (len & 1) || packed.size() - pos < static_cast<size_t>(len)) {
            return false;
        }
        items.emplace_back(pos, static_cast<size_t>(len));
        pos += static_cast<size_t>(len);
    }
    return pos == packed.size();
}

std::wstring UnitsAt(const std::string& packed, size_t offset, size_t bytes) {
    std::wstring text(bytes / 2, L'\0');
    for (size_t k = 0; k < text.size(); ++k) {
        const auto lo = static_cast<unsigned char>(packed[offset + 2 * k]);
        const auto hi = static_cast<unsigned char>(packed[offset + 2 * k + 1]);
        text[k] = static_cast<wchar_t>(lo | (hi << 8));
    }
    return text;
}

std::wstring JoinItems(ct::WsArrBlock* a, const wchar_t* after) {
    std::wstring out;
    const std::wstring tail = after;
    size_t total = 0;
    for (int32_t i = 0; i < a->count; ++i) {
        total += (a->slots[i] ? a->slots[i]->size() : 0) + tail.size();
    }
    out.reserve(total);
    for (int32_t i = 0; i < a->count; ++i) {
        if (a->slots[i]) {
            out += *a->slots[i];
        }
        out += tail;
    }
    return out;
}

void Listing(int32_t arr, const std::string& folder, const std::string& pattern, bool paths, const char* op) {
    if (!Checked(arr, op)) {
        return;
    }
    WsArrClear(arr);
    if (!ct::IsExistingFolder(folder)) {
        return;
    }
    std::string base = folder;
    while (!base.empty() && base.back() == '\\') {
        base.pop_back();
    }
    base += "\\";
    try {
        std::vector<std::wstring> names;
        ct::ListVisibleFiles(plain::AnsiToWide(base + pattern), names);
        const std::wstring wideBase = plain::AnsiToWide(base);
        for (const std::wstring& name : names) {
            // Names pass through the ANSI code page, as every name of this interface does.
            const std::wstring viaAnsi = plain::AnsiToWide(plain::WideToAnsi(name));
            WsArrAdd(arr, paths ? wideBase + viaAnsi : viaAnsi);
        }
    } catch (const std::bad_alloc&) {
        ct::Raise(op, kCtErrNoMemory);
    }
}

}  // namespace

int32_t WsArrClone(int32_t arr) {
    ct::WsArrBlock* src = Checked(arr, "WsArrClone");
    if (!src) {
        return 0;
    }
    const int32_t copy = WsArrNew();
    ct::WsArrBlock* dst = ct::WsArrAt(copy);
    if (!dst) {
        return 0;
    }
    dst->mode = src->mode;
    if (src->collation) {
        dst->collation = new (std::nothrow) std::wstring;
        try {
            if (!dst->collation) {
                throw std::bad_alloc();
            }
            *dst->collation = *src->collation;
        } catch (const std::bad_alloc&) {
            ct::Raise("WsArrClone", kCtErrNoMemory);
            WsArrFree(copy);
            return 0;
        }
    }
    if (src->count > 0) {
        ContainerClearError();
        WsArrResize(copy, src->count);
        for (int32_t i = 0; i < src->count && !ct::ErrorPending(); ++i) {
            WsArrSet(copy, i, src->slots[i] ? *src->slots[i] : std::wstring());
        }
        if (ct::ErrorPending()) {
            WsArrFree(copy);
            return 0;
        }
    }
    return copy;
}

std::string WsArrStore(int32_t arr) {
    ct::WsArrBlock* a = Checked(arr, "WsArrStore");
    if (!a || a->count == 0) {
        return std::string();
    }
    try {
        std::string out;
        ct::PutU32(out, static_cast<uint32_t>(a->count));
        for (int32_t i = 0; i < a->count; ++i) {
            const std::wstring& text = a->slots[i] ? *a->slots[i] : std::wstring();
            ct::PutU32(out, static_cast<uint32_t>(text.size() * 2));
            for (wchar_t c : text) {
                out.push_back(static_cast<char>(c & 0xFF));
                out.push_back(static_cast<char>((c >> 8) & 0xFF));
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        ct::Raise("WsArrStore", kCtErrNoMemory);
        return std::string();
    }
}

void WsArrRestore(int32_t arr, const std::string& packed) {
    ct::WsArrBlock* a = Checked(arr, "WsArrRestore");
    if (!a) {
        return;
    }
    if (packed.empty()) {
        WsArrClear(arr);
        return;
    }
    std::vector<std::pair<size_t, size_t>> items;
    try {
        if (!ParsePacked(packed, items)) {
            ct::Raise("WsArrRestore", kCtErrBadData);
            return;
        }
    } catch (const std::bad_alloc&) {
        ct::Raise("WsArrRestore", kCtErrNoMemory);
        return;
    }
    // Build the new content apart, so that a failure leaves the array as it was.
    ContainerClearError();
    const int32_t temp = WsArrNew();
    ct::WsArrBlock* t = ct::WsArrAt(temp);
    if (!t) {
        return;
    }
    if (!items.empty()) {
        WsArrResize(temp, static_cast<int32_t>(items.size()));
    }
    try {
        for (size_t j = 0; j < items.size() && !ct::ErrorPending(); ++j) {
            WsArrSet(temp, static_cast<int32_t>(j), UnitsAt(packed, items[j].first, items[j].second));
        }
    } catch (const std::bad_alloc&) {
        ct::Raise("WsArrRestore", kCtErrNoMemory);
    }
    if (ct::ErrorPending()) {
        WsArrFree(temp);
        return;
    }
    WsArrClear(arr);
    std::swap(a->count, t->count);
    std::swap(a->capacity, t->capacity);
    std::swap(a->slots, t->slots);
    WsArrFree(temp);
}

void WsArrFileStore(int32_t arr, const std::string& fileName) {
    if (!Checked(arr, "WsArrFileStore")) {
        return;
    }
    ContainerClearError();
    const std::string packed = WsArrStore(arr);
    if (ct::ErrorPending()) {
        return;
    }
    if (!ct::StoreFileBytes(fileName, packed)) {
        ct::Raise("WsArrFileStore", kCtErrFile);
    }
}

void WsArrFileRestore(int32_t arr, const std::string& fileName) {
    if (!Checked(arr, "WsArrFileRestore")) {
        return;
    }
    std::string bytes;
    if (!ct::LoadFileBytes(fileName, bytes)) {
        ct::Raise("WsArrFileRestore", kCtErrFile);
        return;
    }
    WsArrRestore(arr, bytes);
}

std::wstring WsArrConcatItems(int32_t arr) {
    ct::WsArrBlock* a = Checked(arr, "WsArrConcat");
    if (!a) {
        return std::wstring();
    }
    try {
        return JoinItems(a, L"");
    } catch (const std::bad_alloc&) {
        ct::Raise("WsArrConcat", kCtErrNoMemory);
        return std::wstring();
    }
}

std::wstring WsArrConcat(int32_t arr) {
    return WsArrConcatItems(arr);
}

std::wstring WsArrJoinLines(int32_t arr) {
    ct::WsArrBlock* a = Checked(arr, "WsArrJoinLines");
    if (!a) {
        return std::wstring();
    }
    try {
        return JoinItems(a, kLineEnd);
    } catch (const std::bad_alloc&) {
        ct::Raise("WsArrJoinLines", kCtErrNoMemory);
        return std::wstring();
    }
}

void WsArrSplitLines(int32_t arr, const std::wstring& text) {
    if (!Checked(arr, "WsArrSplitLines")) {
        return;
    }
    WsArrClear(arr);
    size_t p = 0;
    ContainerClearError();
    try {
        while (!ct::ErrorPending()) {
            const size_t c = text.find(kLineEnd, p);
            if (c == std::wstring::npos) {
                if (p < text.size()) {
                    WsArrAdd(arr, text.substr(p));
                }
                break;
            }
            WsArrAdd(arr, text.substr(p, c - p));
            p = c + 2;
        }
    } catch (const std::bad_alloc&) {
        ct::Raise("WsArrSplitLines", kCtErrNoMemory);
    }
}

void WsArrSaveTextFile(int32_t arr, const std::string& fileName) {
    if (!Checked(arr, "WsArrSaveTextFile")) {
        return;
    }
    ContainerClearError();
    const std::wstring text = WsArrJoinLines(arr);
    if (ct::ErrorPending()) {
        return;
    }
    try {
        std::string bytes("\xFF\xFE", 2);
        bytes.reserve(2 + text.size() * 2);
        for (wchar_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
        }
        if (!ct::StoreFileBytes(fileName, bytes)) {
            ct::Raise("WsArrSaveTextFile", kCtErrFile);
        }
    } catch (const std::bad_alloc&) {
        ct::Raise("WsArrSaveTextFile", kCtErrNoMemory);
    }
}

void WsArrLoadTextFile(int32_t arr, const std::string& fileName) {
    if (!Checked(arr, "WsArrLoadTextFile")) {
        return;
    }
    WsArrClear(arr);
    std::string bytes;
    if (!ct::LoadFileBytes(fileName, bytes)) {
        ct::Raise("WsArrLoadTextFile", kCtErrFile);
        return;
    }
    size_t start = 0;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        start = 2;
    }
    if ((bytes.size() - start) % 2 != 0) {
        ct::Raise("WsArrLoadTextFile", kCtErrBadData);
        return;
    }
    if (bytes.size() > start) {
        try {
            WsArrSplitLines(arr, UnitsAt(bytes, start, bytes.size() - start));
        } catch (const std::bad_alloc&) {
            ct::Raise("WsArrLoadTextFile", kCtErrNoMemory);
        }
    }
}

void WsArrListFileNames(int32_t arr, const std::string& folder, const std::string& pattern) {
    Listing(arr, folder, pattern, false, "WsArrListFileNames");
}

void WsArrListFilePaths(int32_t arr, const std::string& folder, const std::string& pattern) {
    Listing(arr, folder, pattern, true, "WsArrListFilePaths");
}
