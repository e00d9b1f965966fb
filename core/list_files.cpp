#include "core/list_files.h"

#include <new>
#include <vector>

#include "core/container_internal.h"
#include "core/lists.h"

namespace {

constexpr char kEndOfText = 0x1A;

// Builds "folder\mask" with every trailing backslash of the folder dropped; an empty mask matches every file.
std::string SearchBase(const std::string& folder) {
    std::string base = folder;
    while (!base.empty() && base.back() == '\\') {
        base.pop_back();
    }
    return base + "\\";
}

void FolderListing(int32_t list, const std::string& folder, const std::string& mask, bool paths) {
    if (!SsLstValidate(list)) {
        return;
    }
    SsLstClear(list);
    if (!ct::IsExistingFolder(folder)) {
        return;
    }
    const std::string base = SearchBase(folder);
    try {
        std::vector<std::wstring> names;
        ct::ListVisibleFiles(plain::AnsiToWide(base + (mask.empty() ? std::string("*") : mask)), names);
        for (const std::wstring& name : names) {
            const std::string ansi = plain::WideToAnsi(name);
            SsLstPushLast(list, paths ? base + ansi : ansi);
        }
    } catch (const std::bad_alloc&) {
        ct::Raise("SsLstFolderNames", kCtErrNoMemory);
    }
}

void FileStore(const std::string& packed, const std::string& path) {
    ct::StoreFileBytes(path, packed);  // failures are not reported; the list is unchanged either way
}

// Reads the whole content of an existing file for a restore; false leaves the list alone.
bool FileContent(const std::string& path, std::string& bytes) {
    return ct::IsExistingFile(path) && ct::ReadExistingFile(path, bytes);
}

std::string Joined(int32_t list, const char* separator, size_t separatorLength) {
    if (!SsLstValidate(list)) {
        return std::string();
    }
    try {
        size_t total = 0;
        for (int32_t n = SsLstFirst(list); n; n = SsLstNext(n)) {
            total += SsLstGet(n).size() + separatorLength;  // one separator too many: a spare byte or two
        }
        std::string out;
        out.reserve(total);
        bool first = true;
        for (int32_t n = SsLstFirst(list); n; n = SsLstNext(n)) {
            if (!first) {
                out.append(separator, separatorLength);
            }
            first = false;
            out += SsLstGet(n);
        }
        return out;
    } catch (const std::bad_alloc&) {
        ct::Raise("SsLstJoinLines", kCtErrNoMemory);
        return std::string();
    }
}

}  // namespace

void SsLstFileStore(int32_t list, const std::string& path) {
    if (SsLstValidate(list)) {
        FileStore(SsLstStore(list), path);
    }
}

void SsLstFileRestore(int32_t list, const std::string& path) {
    std::string bytes;
    if (SsLstValidate(list) && FileContent(path, bytes)) {
        SsLstRestore(list, bytes);
    }
}

void ExLstFileStore(int32_t list, const std::string& path) {
    if (ExLstValidate(list) && !path.empty()) {
        FileStore(ExLstStore(list), path);
    }
}

void ExLstFileRestore(int32_t list, const std::string& path) {
    std::string bytes;
    if (ExLstValidate(list) && !path.empty() && FileContent(path, bytes)) {
        ExLstRestore(list, bytes);
    }
}

void QdLstFileStore(int32_t list, const std::string& path) {
    if (QdLstValidate(list)) {
        FileStore(QdLstStore(list), path);
    }
}

void QdLstFileRestore(int32_t list, const std::string& path) {
    std::string bytes;
    if (QdLstValidate(list) && FileContent(path, bytes)) {
        QdLstRestore(list, bytes);
    }
}

void SsLstLoadLines(int32_t list, const std::string& path) {
    if (!SsLstValidate(list)) {
        return;
    }
    SsLstClear(list);
    std::string text;
    if (!FileContent(path, text)) {
        return;
    }
    const size_t end = text.find(kEndOfText);
    if (end != std::string::npos) {
        text.erase(end);
    }
    size_t start = 0;
    try {
        while (start < text.size()) {
            const size_t cr = text.find('\r', start);
            if (cr == std::string::npos) {
                SsLstPushLast(list, text.substr(start));
                break;
            }
            SsLstPushLast(list, text.substr(start, cr - start));
            start = cr + 1;
            if (start < text.size() && text[start] == '\n') {
                ++start;
            }
        }
    } catch (const std::bad_alloc&) {
        ct::Raise("SsLstLoadLines", kCtErrNoMemory);
    }
}

void SsLstSaveLines(int32_t list, const std::string& path) {
    if (!SsLstValidate(list)) {
        return;
    }
    std::string text;
    try {
        for (int32_t n = SsLstFirst(list); n; n = SsLstNext(n)) {
            text += SsLstGet(n);
            text += "\r\n";
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    ct::StoreFileBytes(path, text);
}

void SsLstFolderNames(int32_t list, const std::string& folder, const std::string& mask) {
    FolderListing(list, folder, mask, false);
}

void SsLstFolderPaths(int32_t list, const std::string& folder, const std::string& mask) {
    FolderListing(list, folder, mask, true);
}

std::string SsLstJoinLines(int32_t list) {
    return Joined(list, "\r\n", 2);
}

std::string SsLstConcat(int32_t list) {
    return Joined(list, "", 0);
}

void SsLstSplitLines(int32_t list, const std::string& text) {
    if (!SsLstValidate(list)) {
        ct::Raise("SsLstSplitLines", kCtErrBadHandle);
        return;
    }
    SsLstClear(list);
    size_t start = 0;
    ContainerClearError();
    try {
        while (start < text.size()) {
            const size_t pair = text.find("\r\n", start);
            SsLstPushLast(list, pair == std::string::npos ? text.substr(start) : text.substr(start, pair - start));
            if (pair == std::string::npos || ct::ErrorPending()) {
                break;
            }
            start = pair + 2;
        }
    } catch (const std::bad_alloc&) {
        ct::Raise("SsLstSplitLines", kCtErrNoMemory);
    }
}
