// Base folder of the tools and folder-path helpers.
//
// The base folder is read afresh on every call; nothing here is cached, so the routines may run on any thread. The
// default base folder setting (blanks, tabs and line breaks trimmed) and the keeper are guarded by
// g_defaultBaseDirLock.
#include "config/file_utils.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "core/plain_text.h"
#include "config/string_table.h"
#include "core/base_files.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

std::mutex g_defaultBaseDirLock;
std::wstring g_defaultBaseDir;
BaseDirKeeper g_baseDirKeeper;

BaseDirKeeper INT_BaseDirKeeper() {
    std::lock_guard<std::mutex> lock(g_defaultBaseDirLock);
    return g_baseDirKeeper;
}

void INT_KeepBaseDir(const BaseDirKeeper& keeper, const std::string& folder) {
    if (keeper.keep != nullptr)
        keeper.keep(HTP_Utf8ToWide(folder));
}

std::string INT_RemoveCrLf(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n')
            out.push_back(c);
    }
    return out;
}

std::string INT_CollapseSeparators(const std::string& path);

bool INT_IsExistingFolder(const std::string& path) {
    const size_t prefix = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;  // the "?" of "\\?\" is no wildcard
    if (path.size() <= prefix || path.find_first_of("?*", prefix) != std::string::npos)
        return false;
    const DWORD attrs = GetFileAttributesW(HTP_Utf8ToWide(path).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int32_t UTL_IsAbsolutePath(const std::string& path) {
    const std::string t = plain::Trim(path);
    if (t.size() >= 3 && t[1] == ':' && t[2] == '\\')
        return 1;
    return t.rfind("\\\\", 0) == 0 ? 1 : 0;
}

std::string UTL_NormalizeDirPath(const std::string& path) {
    std::string p = INT_RemoveCrLf(plain::TrimControls(path));
    for (char& c : p) {
        if (c == '/')
            c = '\\';
    }
    if (p == "\\")
        return "";
    if (!p.empty() && p.back() != '\\')
        p.push_back('\\');
    return p;
}

// Creates every missing level of the folder; 1 when it exists afterwards. Doubled separators collapse to one,
// but a leading "\\" (a share) or "\\?\" (a long path) is kept, so network folders are created where asked.
int32_t UTL_MakeAllDirs(const std::string& path) {
    std::string p;
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 32)
            continue;
        p.push_back(c == '/' ? '\\' : c);
    }
    p = INT_CollapseSeparators(p);
    if (!INT_IsExistingFolder(p))
        BAS_MakeDirTreeW(HTP_Utf8ToWide(p));  // drive and share paths; failures show in the check below
    if (INT_IsExistingFolder(p)) {
        MCP_Log(kLogDebug, L"UTL_MakeAllDirs: Path verified as existing: " + HTP_Utf8ToWide(p));
        return 1;
    }
    MCP_Log(kLogError, L"UTL_MakeAllDirs: Could not ccreate Folder: " + HTP_Utf8ToWide(p) + L" .");
    return 0;
}

// The kept base folder when it names a folder that exists or can be created; otherwise the default base folder
// setting (relative to the program folder when it is not absolute), else the program folder itself, which is then
// kept. The result always ends in "\".
std::wstring UTL_GetBaseDir() {
    const std::string program = HTP_WideToUtf8(UTL_GetProgramFolder());
    const BaseDirKeeper keeper = INT_BaseDirKeeper();
    const std::wstring kept = keeper.recall != nullptr ? keeper.recall() : std::wstring();
    const std::string stored = UTL_NormalizeDirPath(HTP_WideToUtf8(kept));
    if (!stored.empty()) {
        if (INT_IsExistingFolder(stored))
            return HTP_Utf8ToWide(stored);
        UTL_MakeAllDirs(stored);
        if (INT_IsExistingFolder(stored)) {
            INT_KeepBaseDir(keeper, stored);
            return HTP_Utf8ToWide(stored);
        }
    }
    std::string folder = UTL_NormalizeDirPath(HTP_WideToUtf8(MCP_GetDefaultBaseDir()));
    if (folder.empty()) {
        folder = program;
    } else if (!UTL_IsAbsolutePath(folder)) {
        folder = UTL_NormalizeDirPath(UTL_JoinPath(program, folder));
    }
    UTL_MakeAllDirs(folder);
    INT_KeepBaseDir(keeper, folder);
    return HTP_Utf8ToWide(folder);
}

void UTL_SetBaseDirKeeper(const BaseDirKeeper& keeper) {
    std::lock_guard<std::mutex> lock(g_defaultBaseDirLock);
    g_baseDirKeeper = keeper;
}

void MCP_SetDefaultBaseDir(const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(g_defaultBaseDirLock);
    g_defaultBaseDir = plain::TrimWhite(folder);
}

std::wstring MCP_GetDefaultBaseDir() {
    std::lock_guard<std::mutex> lock(g_defaultBaseDirLock);
    return g_defaultBaseDir;
}

std::string UTL_GetBaseDirClean() {
    return INT_RemoveCrLf(plain::TrimControls(HTP_WideToUtf8(UTL_GetBaseDir())));
}

// --- file names and file contents

namespace {

// The leading part of a path that separator clean-up must keep: "\\?\" or "\\" (a long path or a share).
size_t INT_ProtectedPrefix(const std::string& p) {
    if (p.rfind("\\\\?\\", 0) == 0)
        return 4;
    if (p.rfind("\\\\", 0) == 0)
        return 2;
    return 0;
}

// Doubled separators collapse to one, except in a leading "\\" or "\\?\".
std::string INT_CollapseSeparators(const std::string& path) {
    const size_t keep = INT_ProtectedPrefix(path);
    std::string out = path.substr(0, keep);
    for (size_t i = keep; i < path.size(); ++i) {
        if (path[i] == '\\' && !out.empty() && out.back() == '\\' && out.size() > keep)
            continue;
        if (path[i] == '\\' && out.size() == keep && keep > 0)
            continue;  // "\\\server" keeps only the prefix's two separators
        out.push_back(path[i]);
    }
    return out;
}

std::string INT_UnifyLineBreaks(const std::string& text) {
    std::string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lf.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lf.push_back(text[i]);
        }
    }
    std::string out;
    out.reserve(lf.size() + lf.size() / 8);
    for (char c : lf) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

// Reads lines from an open file in chunks of kLineReadChunkBytes. Breaks are CR LF, CR or LF (as bytes, or as
// UTF-16LE units when wide); a last line without a break counts when it is not empty.
class LineReader {
  public:
    LineReader(HANDLE file, bool wide) : file_(file), wide_(wide) {}

    bool Next(std::string& line) {
        line.clear();
        const size_t unit = wide_ ? 2 : 1;
        while (true) {
            if (pos_ + unit > buffer_.size() && !Fill())
                return !line.empty();
            while (pos_ + unit <= buffer_.size()) {
                const bool cr = Is(pos_, '\r');
                if (cr || Is(pos_, '\n')) {
                    pos_ += unit;
                    if (cr && (pos_ + unit <= buffer_.size() || Fill()) && Is(pos_, '\n'))
                        pos_ += unit;
                    return true;
                }
                line.append(buffer_, pos_, unit);
                pos_ += unit;
            }
        }
    }

  private:
    bool Is(size_t at, char c) const {
        if (!wide_)
            return buffer_[at] == c;
        return buffer_[at] == c && buffer_[at + 1] == '\0';
    }
    // Appends the next chunk (keeping unread bytes); false at the end of the file or on a read failure.
    bool Fill() {
        buffer_.erase(0, pos_);
        pos_ = 0;
        std::string chunk(kLineReadChunkBytes, '\0');
        DWORD got = 0;
        if (!ReadFile(file_, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) || got == 0)
            return false;
        buffer_.append(chunk, 0, got);
        return true;
    }
    HANDLE file_;
    bool wide_;
    std::string buffer_;
    size_t pos_ = 0;
};

}  // namespace

std::string UTL_FileNameFromPath(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::wstring UTL_NormalizePathW(const std::wstring& path) {
    std::wstring p = path;
    while (!p.empty() && p.front() == L' ')
        p.erase(0, 1);
    while (!p.empty() && p.back() == L' ')
        p.pop_back();
    if (p.empty())
        return std::wstring();
    for (wchar_t& c : p) {
        if (c == L'/')
            c = L'\\';
    }
    std::wstring driveRoot;
    std::wstring shareRoot;
    auto shareUpTo = [&](size_t from) {
        const size_t first = p.find(L'\\', from);
        const size_t second = first == std::wstring::npos ? std::wstring::npos : p.find(L'\\', first + 1);
        return second == std::wstring::npos ? p : p.substr(0, second);
    };
    if (p.rfind(L"\\\\?\\", 0) == 0) {
        if (p.rfind(L"\\\\?\\UNC\\", 0) == 0 || p.rfind(L"\\\\?\\unc\\", 0) == 0)
            shareRoot = shareUpTo(8);
        else if (p.size() >= 7 && p[5] == L':')
            driveRoot = p.substr(0, 7);
    } else if (p.rfind(L"\\\\", 0) == 0) {
        shareRoot = shareUpTo(2);
    } else if (p.size() >= 3 && p[1] == L':') {
        driveRoot = p.substr(0, 3);
    }
    auto isRoot = [&](const std::wstring& r) {
        return (!driveRoot.empty() && r == driveRoot) ||
               (!shareRoot.empty() && (r == shareRoot || r == shareRoot + L"\\"));
    };
    std::wstring r = p;
    while (!r.empty() && r.back() != L'\\' && !isRoot(r))
        r.pop_back();
    if (r.empty() || isRoot(r))
        return std::wstring();
    r.pop_back();
    if (!r.empty() && r.back() == L':')
        r.push_back(L'\\');
    if (isRoot(r))
        return std::wstring();
    return r;
}

std::string UTL_ReadTextFileNoBom(const std::string& path) {
    std::string bytes;
    const std::wstring p = HTP_Utf8ToWide(path);
    if (!UTL_FileExistsW(p) || !UTL_ReadFileBytesW(p, bytes))
        return std::string();
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return bytes;
}

bool UTL_WriteFile_Text(const std::string& path, const std::string& text, bool append) {
    const std::string body = INT_UnifyLineBreaks(text);
    MCP_Log(kLogDebug, HTP_Utf8ToWide("UTL_WriteFile_Text: Attempting to write to path: '" + path +
                                      "', Mode: " + (append ? "APPEND" : "OVERWRITE")));
    const std::string p = INT_CollapseSeparators(path);
    const std::wstring wide = HTP_Utf8ToWide(p);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    if (ok && append)
        ok = SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
    DWORD written = 0;
    if (ok && !body.empty())
        ok = WriteFile(h, body.data(), static_cast<DWORD>(body.size()), &written, nullptr) && written == body.size();
    const DWORD error = ok ? 0 : GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (!ok) {
        MCP_Log(kLogError, HTP_Utf8ToWide("UTL_WriteFile_Text: Write operation failed for path: '" + p +
                                          "'. OS Error Code: " + std::to_string(error)));
        return false;
    }
    if (!UTL_FileExistsW(wide)) {
        MCP_Log(kLogError, HTP_Utf8ToWide("UTL_WriteFile_Text:" + p +
                                          "\r\n Verification failed. File does not exist at "
                                          "path: '" +
                                          p + "' after write attempt."));
        return false;
    }
    MCP_Log(kLogDebug, HTP_Utf8ToWide("UTL_WriteFile_Text:" + p +
                                      "\r\n File exists after write attempt. Verifying "
                                      "content..."));
    std::string back;
    if (!UTL_ReadFileBytesW(wide, back)) {
        MCP_Log(kLogError, HTP_Utf8ToWide("UTL_WriteFile_Text: Verification failed. Could not read back file '" + p +
                                          "' after write. OS Error Code: " + std::to_string(GetLastError())));
        return false;
    }
    const bool matches = append ? back.find(body) != std::string::npos : back == body;
    if (matches) {
        MCP_Log(kLogDebug, HTP_Utf8ToWide("UTL_WriteFile_Text: " + p +
                                          "\r\n Verification successful. File exists and "
                                          "content matches expected."));
        return true;
    }
    MCP_Log(kLogError, HTP_Utf8ToWide("UTL_WriteFile_Text: " + p +
                                      "\r\n Verification failed. File exists but content "
                                      "does not match expectation."));
    return false;
}

int32_t UTL_WriteFileBytes(const std::string& path, const std::string& data) {
    if (plain::Trim(path).empty())
        return 0;
    HANDLE h = CreateFileW(HTP_Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    bool ok = data.empty() ||
              (WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size());
    ok = ok && SetEndOfFile(h);
    CloseHandle(h);
    return ok ? 1 : 0;
}

bool UTL_AnalyzeFile(const std::string& path, int32_t& encoding, int32_t& lines) {
    encoding = 0;
    lines = 0;
    const std::wstring wide = HTP_Utf8ToWide(path);
    if (!UTL_FileExistsW(wide))
        return false;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    auto fail = [&](const char* what) {
        const DWORD error = GetLastError();
        MCP_Log(kLogDebug, HTP_Utf8ToWide("UTL_AnalyzeFile Error: " + std::to_string(error) + " - " + what +
                                          " for path: " + path));
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        return false;
    };
    if (h == INVALID_HANDLE_VALUE)
        return fail("open failed");
    std::string head(512, '\0');
    DWORD got = 0;
    if (!ReadFile(h, head.data(), static_cast<DWORD>(head.size()), &got, nullptr))
        return fail("read failed");
    head.resize(got);
    auto at = [&](size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
    DWORD start = 0;
    if (head.size() < 2) {
        encoding = 5;
    } else if (at(0) == 0xFF && at(1) == 0xFE) {
        encoding = 3, start = 2;
    } else if (head.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        encoding = 2, start = 3;
    } else {
        bool wide16 = head.size() % 2 == 0;
        for (size_t i = 1; wide16 && i < head.size(); i += 2)
            wide16 = head[i] == '\0';
        encoding = wide16 ? 4 : 5;
    }
    if (SetFilePointer(h, static_cast<LONG>(start), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return fail("seek failed");
    LineReader reader(h, encoding == 3 || encoding == 4);
    std::string line;
    while (reader.Next(line))
        ++lines;
    CloseHandle(h);
    return true;
}
