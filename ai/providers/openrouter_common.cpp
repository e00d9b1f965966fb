// Request headers, body writing, answer decoding and cleaning, and the response diagnostics file of the OpenRouter
// module. The seams are process-wide and set by tests before they call the module.
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openrouter_internal.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
#include "core/plain_text.h"
#include "core/base_hash.h"
#include "json/json.h"
#include "net/http_internal.h"

namespace {

// At two digits and a blank per byte this gives at most 143 characters.
constexpr size_t kDiagHexBytes = 48;
constexpr size_t kDiagPreviewBytes = 400;
// Starts with a separator, which is why INT_AIO_DiagFilePath strips those at the end of the
// folder.
constexpr char kDiagRelativePath[] = "\\TestLogs\\OpenRouter_Response_Diag.txt";

// g_diagLock guards g_diagFolder and serialises appends to the diagnostics file.
std::mutex g_diagLock;
// Empty means that the current directory is used.
std::string g_diagFolder;

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < kDiagHexBytes; ++i) {
        // Without the cast a byte above 127 could be negative where char is signed, and the shift
        // below would index outside the digit table.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (i > 0) {
            out += ' ';
        }
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// A byte order mark, a NUL or white space may stand before the JSON without being part of it.
bool IsCleanSkip(wchar_t c) {
    return c == 0xFEFF || c == 0 || c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

}  // namespace

// Needs at least the two slots for the fixed headers; a smaller array is returned untouched. The
// other slots take the optional headers for as long as there is room.
void INT_AIO_BuildHeaders(HTP_HeaderArray& headers, const std::string& key) {
    if (headers.size() < 2) {
        return;
    }
    // Every slot is blanked first, so an array used before does not carry an old referer or title
    // into this request.
    for (HTP_HeaderEntry& e : headers) {
        INT_HTP_FillHeaderEntry(e, L"", L"");
    }
    INT_HTP_FillHeaderEntry(headers[0], L"Authorization", plain::WideReplacing("Bearer " + key));
    INT_HTP_FillHeaderEntry(headers[1], L"Content-Type", L"application/json");
    // Moves on only when a referer is written. Without one the title takes slot 2, so no gap is
    // left between the headers.
    size_t slot = 2;
    const std::string referer = AIO_GetHttpReferer();
    if (!referer.empty() && slot < headers.size()) {
        INT_HTP_FillHeaderEntry(headers[slot++], L"HTTP-Referer", plain::WideReplacing(referer));
    }
    const std::string title = AIO_GetXTitle();
    if (!title.empty() && slot < headers.size()) {
        INT_HTP_FillHeaderEntry(headers[slot], L"X-Title", plain::WideReplacing(title));
    }
}

// --- body writer
void AioBodyWriter::Check(int32_t rc) {
    // Nothing here sets the flag back. As the write methods test it before touching the document,
    // the JSON error of the first failure is still there for INT_AIO_FinishBody to report.
    if (rc != 0) {
        ok_ = false;
    }
}
void AioBodyWriter::Str(const std::wstring& path, const std::wstring& text) {
    if (ok_) {
        Check(W_JSON_SetStringByPath(doc_, path, text));
    }
}
void AioBodyWriter::Utf8(const std::wstring& path, const std::string& utf8) {
    Str(path, plain::WideReplacing(utf8));
}
void AioBodyWriter::Number(const std::wstring& path, const std::string& numericText) {
    if (ok_) {
        // strtod reads the number at the start of the text and gives 0 when there is none, so the
        // text has to be checked before it gets here if that matters.
        Check(W_JSON_ObjectSetNumberByPath(doc_, path, std::strtod(numericText.c_str(), nullptr)));
    }
}
void AioBodyWriter::Int(const std::wstring& path, int64_t n) {
    if (ok_) {
        // JSON numbers are stored as double, which holds whole numbers exactly up to 2^53.
        Check(W_JSON_ObjectSetNumberByPath(doc_, path, static_cast<double>(n)));
    }
}
void AioBodyWriter::True(const std::wstring& path) {
    if (ok_) {
        Check(W_JSON_SetBooleanByPath(doc_, path, 1));
    }
}
void AioBodyWriter::False(const std::wstring& path) {
    if (ok_) {
        Check(W_JSON_SetBooleanByPath(doc_, path, 0));
    }
}
void AioBodyWriter::EmptyArray(const std::wstring& path) {
    if (ok_) {
        Check(W_JSON_SetValueByPath(doc_, path, L"", kJsonTypeArray));
    }
}
void AioBodyWriter::Append(const std::wstring& path, const std::string& utf8) {
    if (ok_) {
        Check(W_JSON_ArrayAppendString(doc_, path, plain::WideReplacing(utf8)));
    }
}
// Unlike the other write methods it logs its own failure, because the caller's text names the
// setting that held bad JSON. INT_AIO_FinishBody then finds an error code and adds no second
// entry.
void AioBodyWriter::Raw(const std::wstring& path, const std::string& json, const char* failMessage) {
    if (!ok_) {
        return;
    }
    if (W_JSON_SetRawJsonByPath(doc_, path, plain::WideReplacing(json)) != 0) {
        ok_ = false;
        INT_AIO_Log(function_, failMessage + W_JSON_GetLastErrorTextUtf8(), kAioErrBuild);
    }
}

void AioBodyWriter::SamplingOptions(bool chat) {
    // The default limit is not sent, which leaves the choice to the service.
    if (AIO_GetMaxTokens() != kAioDefaultMaxTokens) {
        Int(L"max_tokens", AIO_GetMaxTokens());
    }
    // Kept as text so that unset and zero differ: "0" is a real temperature and is sent, an empty
    // setting is not.
    const struct {
        const wchar_t* key;
        std::string value;
    } numbers[] = {{L"temperature", AIO_GetTemperature()}, {L"top_p", AIO_GetTopP()}};
    for (const auto& n : numbers) {
        if (!n.value.empty()) {
            Number(n.key, n.value);
        }
    }
    if (AIO_GetTopK() > 0) {
        Int(L"top_k", AIO_GetTopK());
    }
    const struct {
        const wchar_t* key;
        std::string value;
    } more[] = {{L"min_p", AIO_GetMinP()},
                {L"top_a", AIO_GetTopA()},
                {L"presence_penalty", AIO_GetPresencePenalty()},
                {L"frequency_penalty", AIO_GetFrequencyPenalty()}};
    for (const auto& n : more) {
        if (!n.value.empty()) {
            Number(n.key, n.value);
        }
    }
    if (chat && !AIO_GetLogitBias().empty()) {
        Raw(L"logit_bias", AIO_GetLogitBias(), "Failed set raw 'logit_bias'. ");
    }
    std::string seed = AIO_GetSeed();
    // The flag is tested here as well, so a remark about the seed does not cover the error of a
    // write that failed earlier.
    if (ok_ && !seed.empty()) {
        // A lone sign passes the plain-number test but is no seed.
        if (BAS_IsNumericText(seed) != 0 && seed.find_first_of("0123456789") != std::string::npos) {
            Number(L"seed", seed);
        } else {
            INT_AIO_Log(function_, "Seed value is not numeric. Ignoring.", kAioErrInput);
        }
    }
    if (chat && AIO_GetTopLogprobs() > 0) {
        // The service gives top log probabilities only together with "logprobs", so both are
        // written.
        True(L"logprobs");
        Int(L"top_logprobs", AIO_GetTopLogprobs());
    }
    const std::string stop = AIO_GetStop();
    if (!stop.empty()) {
        // The array is created first so that Append has something to add to.
        EmptyArray(L"stop");
        const std::vector<std::string> pieces = aitext::Split(stop, ',');
        // The limit of four counts pieces before blank ones are dropped. "a, ,b,c,d" yields a, b
        // and c, because the blank piece uses up a place.
        for (size_t i = 0; i < pieces.size() && i < 4; ++i) {
            const std::string p = plain::Trim(pieces[i]);
            if (!p.empty()) {
                Append(L"stop", p);
            }
        }
    }
    // The chat body writes this member itself in AIO_CreateJSONPayload; here it is added for the
    // other request kinds.
    if (!chat && !AIO_GetUser().empty()) {
        Utf8(L"user", AIO_GetUser());
    }
}

// Ends a build in one of two ways: it serialises the document if no write failed, or makes sure
// that the failure is logged. Empty text tells the caller that there is no body to send.
std::string INT_AIO_FinishBody(int32_t doc,
                               const AioBodyWriter& w,
                               const char* function,
                               const char* serialiseMessage,
                               const char* addMessage) {
    std::string body;
    if (w.ok()) {
        const std::wstring text = W_JSON_ToString(doc, 0, 0);
        if (text.empty() || W_JSON_GetLastError() != 0) {
            INT_AIO_Log(function, serialiseMessage + W_JSON_GetLastErrorTextUtf8(), kAioErrBuild);
        } else {
            body = plain::Utf8Replacing(text);
        }
    } else if (AIO_GetLastErrorCode() == 0) {
        // Reached when a write failed without logging, as the plain write methods do. The
        // library's error text is still that of the first failure.
        const std::string jsonError = W_JSON_GetLastErrorTextUtf8();
        INT_AIO_Log(function,
                    jsonError.empty() ? std::string(addMessage) + " (Unknown JSW Error)."
                                      : std::string(addMessage) + ". JSW: " + jsonError,
                    kAioErrBuild);
    }
    return body;
}

// --- answers
std::wstring INT_AIO_CleanResponseText(const std::wstring& text) {
    // Cuts away what stands before the JSON. A byte order mark followed by "data: {...}" gives
    // "{...}". Text without a brace is returned from its first visible character, so that the
    // caller can show it in an error.
    size_t b = 0;
    while (b < text.size() && IsCleanSkip(text[b])) {
        ++b;
    }
    if (b == text.size()) {
        return std::wstring();
    }
    // An array has to be kept whole here; the search for a brace below would cut it down to start
    // at its first object.
    if (text[b] == L'{' || text[b] == L'[') {
        return text.substr(b);
    }
    const size_t brace = text.find(L'{', b);
    return brace == std::wstring::npos ? text.substr(b) : text.substr(brace);
}

int32_t INT_AIO_ReadCount(int32_t doc, const std::wstring& path, int32_t missingValue) {
    const int32_t type = W_JSON_GetTypeByPath(doc, path);
    // An absent count is normal, so the error from looking it up is not left for later checks to
    // find.
    INT_AIO_ClearJsonError();
    if (type == 0) {
        return missingValue;
    }
    const std::string text = plain::Utf8Replacing(W_JSON_GetNumberByPath(doc, path));
    INT_AIO_ClearJsonError();
    const double v = std::strtod(text.c_str(), nullptr);
    // The range is checked before the conversion, because casting a double that does not fit into
    // the integer type is undefined. Values outside it count as not given.
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) {
        return missingValue;
    }
    // Rounds to the nearest whole number, so 12.6 becomes 13 and not 12.
    return static_cast<int32_t>(std::llround(v));
}

void INT_AIO_ClearJsonError() {
    // Writes an error with code 0 and no text, so the next check of the JSON error sees none.
    INT_JSON_SetError("", "", 0);
}

// --- diagnostics
void INT_AIO_SetDiagFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_diagLock);
    g_diagFolder = folder;
}

std::string INT_AIO_DiagFilePath() {
    std::string folder;
    {
        // The lock is held just for the copy; the directory query below works on the local string.
        std::lock_guard<std::mutex> lock(g_diagLock);
        folder = g_diagFolder;
    }
    if (folder.empty()) {
        wchar_t cwd[MAX_PATH * 2];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, cwd);
        // The call gives 0 on failure and the needed size when the buffer is too small. In both
        // cases the buffer is not usable and "." takes its place.
        folder = n > 0 && n < MAX_PATH * 2 ? plain::Utf8Replacing(std::wstring(cwd, n)) : std::string(".");
    }
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder + kDiagRelativePath;
}

// Appends one record to the diagnostics file. The previews and the hex dump are cut short, while
// raw-len gives the full length, so a shortened body can be recognised.
void INT_AIO_WriteResponseDiag(const std::string& stage, const std::string& raw, const std::wstring& decoded) {
    const std::string text = std::string(60, '=') + "\r\n" + INT_AI_Stamp() + " stage=" + stage +
                             " model=" + AIO_GetModel() + "\r\n" + "raw-len=" + std::to_string(raw.size()) + "\r\n" +
                             "raw-hex=" + Hex(raw) + "\r\n" + "raw-preview=" + raw.substr(0, kDiagPreviewBytes) +
                             "\r\n" + "decoded-preview=" + plain::Utf8Replacing(decoded).substr(0, kDiagPreviewBytes) +
                             "\r\n";
    // The path is fetched before the lock is taken, because INT_AIO_DiagFilePath locks the same
    // mutex and a second lock by the same thread would not be allowed.
    const std::wstring path = plain::WideReplacing(INT_AIO_DiagFilePath());
    std::lock_guard<std::mutex> lock(g_diagLock);
    // Append access puts the record at the end of the file, and others may read it meanwhile but
    // not write. The file is created when absent, but its folder is not.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;  // no folder for diagnostics: they are simply not kept
    }
    DWORD written = 0;
    // The record goes out in a single write, and its result is not examined: a lost diagnostics
    // entry must not change the outcome of the request.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}
