// Text conversions between byte strings (UTF-8, ANSI, other code pages) and UTF-16, through the platform's
// MultiByteToWideChar / WideCharToMultiByte with flags 0: invalid input becomes replacement characters, not failure.
// No shared state except the mojibake table, built once per process (the ANSI code page does not change), and the
// error sink, set once at start-up and read atomically.
#include "core/text_encoding.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "core/utf8_wide.h"

namespace {

// A wide string longer than this is refused: the platform counts the UTF-8 bytes in an int, and one UTF-16 unit
// needs at most three of them. Anything a 25,000,000-byte request can carry is far below it.
constexpr size_t kHtpMaxWideToUtf8Units = INT_MAX / 3;
constexpr size_t kHtpUtf8ToWideDetailBytes = 50;
constexpr size_t kHtpConvertDetailBytes = 80;

// Characters repaired by HTP_RepairMojibake, in the order they are replaced.
const wchar_t* const kMojibakeCharacters[] = {
    L"\u00E4",     L"\u00C4",       L"\u00F6",       L"\u00D6",     L"\u00FC",     L"\u00DC",     L"\u00DF",
    L"\U0001F600", L"\U0001F602",   L"\U0001F62D",   L"\U0001F913", L"\U0001F44D", L"\U0001F494", L"\U0001F525",
    L"\U0001F60D", L"\U0001F64F",   L"\U0001F622",   L"\U0001F440", L"\U0001F689", L"\U0001F4AA", L"\U0001F633",
    L"\U0001F31F", L"\U0001F6A0",   L"\U0001F308",   L"\U0001F365", L"\U0001F6B5", L"\U0001F33B", L"\U0001F32B\uFE0F",
    L"\U0001F6B6", L"\u2642\uFE0F", L"\u2640\uFE0F", L"\U0001F4AD", L"\u2728",     L"\U0001F6B2", L"\U0001F4F8",
    L"\U0001F4AC", L"\U0001F44F",   L"\U0001F608",   L"\U0001F30D", L"\U0001F681", L"\U0001F3B1", L"\U0001F3B6",
    L"\U0001F31A", L"\U0001F3E6",   L"\U0001F6A4",   L"\U0001F480", L"\U0001F47D", L"\U0001F311", L"\U0001F3C3",
    L"\U0001F4A8", L"\U0001F4A1",   L"\U0001F6AB",
};

struct MojibakeEntry {
    std::wstring pattern;
    std::wstring replacement;
};

// UTF-8 bytes of one character string, with the leading F0 of every four-byte sequence written as C3 B0.
std::string INT_MojibakeBytes(const std::wstring& characters) {
    std::string utf8 = HTP_WideToUtf8(characters);
    std::string bytes;
    for (unsigned char b : utf8) {
        if (b == 0xF0) {
            bytes += "\xC3\xB0";
        } else {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

// Each byte read on its own as one character of the ANSI code page.
std::wstring INT_BytesAsAnsiCharacters(const std::string& bytes) {
    std::wstring text;
    for (char b : bytes) {
        wchar_t ch = 0;
        if (MultiByteToWideChar(CP_ACP, 0, &b, 1, &ch, 1) == 1) {
            text += ch;
        }
    }
    return text;
}

const std::vector<MojibakeEntry>& INT_MojibakeTable() {
    static const std::vector<MojibakeEntry> table = [] {
        std::vector<MojibakeEntry> entries;
        for (const wchar_t* characters : kMojibakeCharacters) {
            std::wstring replacement = characters;
            entries.push_back({INT_BytesAsAnsiCharacters(INT_MojibakeBytes(replacement)), replacement});
        }
        return entries;
    }();
    return table;
}

std::atomic<TextErrorSink> g_errorSink{nullptr};

void INT_RecordError(const std::string& functionTag, uint32_t code, const std::string& detail) {
    if (const TextErrorSink sink = g_errorSink.load())
        sink(functionTag, code, detail);
}

}  // namespace

void HTP_SetTextErrorSink(TextErrorSink sink) {
    g_errorSink.store(sink);
}

// UTF-16 of UTF-8 bytes; empty for empty input or on failure, which is recorded with the platform's code.
std::wstring HTP_Utf8ToWide(const std::string& utf8) {
    std::wstring text;
    int32_t errorCode = 0;
    if (const char* step = HTP_Utf8ToWideStep(utf8, text, errorCode)) {
        INT_RecordError(std::string("HTP_Utf8ToWide (") + step + ")", static_cast<DWORD>(errorCode),
                        "Input: " + utf8.substr(0, kHtpUtf8ToWideDetailBytes));
    }
    return text;
}

// UTF-8 of a wide string; empty for empty input, for input over kHtpMaxWideToUtf8Units units, or on failure. The
// last two are recorded: an empty result must not pass for the conversion of an empty text.
std::string HTP_WideToUtf8(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    if (text.size() > kHtpMaxWideToUtf8Units) {
        INT_RecordError("HTP_WideToUtf8", ERROR_INVALID_PARAMETER,
                        "Input of " + std::to_string(text.size()) + " UTF-16 units exceeds the limit of " +
                            std::to_string(kHtpMaxWideToUtf8Units) + ".");
        return std::string();
    }
    const int inLen = static_cast<int>(text.size());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), inLen, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        INT_RecordError("HTP_WideToUtf8 (Size)", GetLastError(), "");
        return std::string();
    }
    try {
        std::string utf8(static_cast<size_t>(bytes), '\0');
        int done = WideCharToMultiByte(CP_UTF8, 0, text.data(), inLen, utf8.data(), bytes, nullptr, nullptr);
        if (done <= 0) {
            INT_RecordError("HTP_WideToUtf8 (Convert)", GetLastError(), "");
            return std::string();
        }
        utf8.resize(static_cast<size_t>(done));
        return utf8;
    } catch (const std::bad_alloc&) {
        INT_RecordError("HTP_WideToUtf8 (Convert)", ERROR_OUTOFMEMORY, "");
        return std::string();
    }
}

// As HTP_Utf8ToWide, with the failure's code handed to the caller (0 on success).
std::wstring HTP_ConvertUtf8ToWString(const std::string& utf8, int32_t& errorCode) {
    std::wstring text;
    const char* step = HTP_Utf8ToWideStep(utf8, text, errorCode);
    if (step == nullptr) {
        return text;
    }
    if (errorCode == ERROR_OUTOFMEMORY) {
        INT_RecordError("HTP_ConvertUtf8ToWString", ERROR_OUTOFMEMORY,
                        "Failed to allocate or get pointer for output WSTRING.");
    } else {
        INT_RecordError(std::string("HTP_ConvertUtf8ToWString (") + step + ")", static_cast<DWORD>(errorCode),
                        "Input Preview: " + utf8.substr(0, kHtpConvertDetailBytes));
    }
    return text;
}

// The bytes re-encoded from one code page into another. Input that the source page cannot read (or empty input)
// comes back unchanged; an allocation failure gives an empty result.
std::string HTP_ConvertCodePage(const std::string& bytes, int32_t sourceCodePage, int32_t targetCodePage) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
        return bytes;
    }
    const UINT source = static_cast<UINT>(sourceCodePage);
    const UINT target = static_cast<UINT>(targetCodePage);
    const int inLen = static_cast<int>(bytes.size());
    int units = MultiByteToWideChar(source, 0, bytes.data(), inLen, nullptr, 0);
    if (units <= 0) {
        return bytes;
    }
    try {
        std::wstring wide(static_cast<size_t>(units), L'\0');
        units = MultiByteToWideChar(source, 0, bytes.data(), inLen, wide.data(), units);
        if (units <= 0) {
            return std::string();
        }
        int outLen = WideCharToMultiByte(target, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
        if (outLen <= 0) {
            return std::string();
        }
        std::string out(static_cast<size_t>(outLen), '\0');
        outLen = WideCharToMultiByte(target, 0, wide.data(), units, out.data(), outLen, nullptr, nullptr);
        out.resize(outLen > 0 ? static_cast<size_t>(outLen) : 0);
        return out;
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

std::string HTP_AnsiToUtf8(const std::string& ansi) {
    return HTP_ConvertCodePage(ansi, CP_ACP, CP_UTF8);
}

std::string HTP_Cp1252ToUtf8(const std::string& cp1252) {
    return HTP_ConvertCodePage(cp1252, 1252, CP_UTF8);
}

std::string HTP_Utf8ToCp1252(const std::string& utf8) {
    return HTP_ConvertCodePage(utf8, CP_UTF8, 1252);
}

// Replaces, in table order, every pattern of UTF-8 bytes that were read one by one as ANSI characters with the
// character they were meant to be. The patterns follow the system's ANSI code page.
void HTP_RepairMojibake(std::wstring& text) {
    if (text.empty()) {
        return;
    }
    for (const MojibakeEntry& entry : INT_MojibakeTable()) {
        text = plain::ReplaceAll(std::move(text), entry.pattern, entry.replacement);
    }
}
