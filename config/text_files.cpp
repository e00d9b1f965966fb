// File probes, whole-file reads and file-name helpers. Re-entrant; no state.
#include "config/text_files.h"

#include <windows.h>

#include <random>

#include "config/atomic_file.h"
#include "core/text_encoding.h"

namespace {

std::wstring W(const std::string& path) {
    return HTP_Utf8ToWide(path);
}

bool INT_Has(const std::string& sample, const std::string& sequence) {
    return sample.find(sequence) != std::string::npos;
}

}  // namespace

void UTL_DetectLineEndingStyle(const std::wstring& path,
                               int32_t& encoding,
                               std::string& style,
                               int32_t& bom,
                               int32_t& success) {
    encoding = 0;
    style.clear();
    bom = 0;
    success = 0;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return;
    }
    if (size.QuadPart == 0) {
        CloseHandle(h);
        encoding = kEncNoBom;
        success = 1;
        return;
    }
    const DWORD want =
        static_cast<DWORD>(size.QuadPart < kLineEndingSampleBytes ? size.QuadPart : kLineEndingSampleBytes);
    std::string sample(want, '\0');
    DWORD got = 0;
    const bool read = ReadFile(h, sample.data(), want, &got, nullptr) != 0;
    CloseHandle(h);
    if (!read)
        return;
    sample.resize(got);
    auto at = [&](size_t i) { return i < sample.size() ? static_cast<unsigned char>(sample[i]) : 0x100u; };
    if (at(0) == 0xFF && at(1) == 0xFE) {
        encoding = kEncUtf16LeBom;
    } else if (at(0) == 0xFE && at(1) == 0xFF) {
        encoding = kEncUtf16BeBom;
    } else if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        encoding = kEncUtf8Bom;
    } else {
        encoding = kEncNoBom;
    }
    bom = encoding == kEncNoBom ? 0 : 1;
    std::string crlf = "\r\n", lf = "\n", cr = "\r";
    if (encoding == kEncUtf16LeBom) {
        crlf = std::string("\r\0\n\0", 4), lf = std::string("\n\0", 2), cr = std::string("\r\0", 2);
    } else if (encoding == kEncUtf16BeBom) {
        crlf = std::string("\0\r\0\n", 4), lf = std::string("\0\n", 2), cr = std::string("\0\r", 2);
    }
    if (INT_Has(sample, crlf))
        style = "CRLF";
    else if (INT_Has(sample, lf))
        style = "LF";
    else if (INT_Has(sample, cr))
        style = "CR";
    success = 1;
}

int32_t UTL_ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    const std::wstring p = W(path);
    if (!UTL_FileExistsW(p))
        return 0;
    return UTL_ReadFileBytesW(p, bytes);
}

int32_t UTL_ReadUtf8TextFile(const std::string& path, std::string& text) {
    text.clear();
    std::string bytes;
    if (!UTL_ReadFileBytes(path, bytes))
        return 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    const std::wstring wide = HTP_Utf8ToWide(bytes);
    if (wide.empty())
        return 1;
    const int n =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return 1;
    text.resize(n);
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return 1;
}

int32_t UTL_ReadFirstWideChar(const std::string& path, std::wstring& text) {
    text.clear();
    std::string bytes;
    if (!UTL_ReadFileBytes(path, bytes) || bytes.size() < 2)
        return 0;
    text.push_back(
        static_cast<wchar_t>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8)));
    return 1;
}

std::string UTL_SanitizeFileName(const std::string& name) {
    std::string kept;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 31 || std::string("\\/:*?\"<>|").find(c) != std::string::npos)
            continue;
        kept.push_back(c);
    }
    kept = kept.substr(0, kSanitizedNameChars);
    const size_t first = kept.find_first_not_of(" .");
    if (first == std::string::npos)
        return std::string();
    return kept.substr(first, kept.find_last_not_of(" .") - first + 1);
}

std::string UTL_MakeUniqueTempName(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos)
        return std::string();
    const std::string folder = path.substr(0, cut + 1);
    static thread_local std::mt19937 random(static_cast<uint32_t>(GetTickCount64() ^ GetCurrentThreadId()));
    std::uniform_int_distribution<int> pick(1000, 9999);
    for (int32_t attempt = 0; attempt < kUniqueTempAttempts; ++attempt) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        std::string seconds = std::to_string(now.wHour * 3600 + now.wMinute * 60 + now.wSecond);
        if (now.wMilliseconds != 0) {
            std::string ms = std::to_string(1000 + now.wMilliseconds).substr(1);
            while (!ms.empty() && ms.back() == '0')
                ms.pop_back();
            seconds += "." + ms;
        }
        const std::string candidate = folder + "~" + seconds + std::to_string(pick(random)) + ".tmp";
        if (GetFileAttributesW(W(candidate).c_str()) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
    return std::string();
}
