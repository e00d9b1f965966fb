// The capture folder, capture time stamps and file names, and the image records of the memory store.
#include "tools/computer_use/cu_capture_files.h"

#include <cmath>
#include <cstdio>

#include "config/config_file.h"
#include "config/text_files.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_image_internal.h"
#include "tools/system/memory_store.h"

namespace {

CuLocalTimeFn g_localTime = nullptr;  // set only by tests, before the tools run

void INT_Now(SYSTEMTIME& now) {
    if (g_localTime != nullptr)
        g_localTime(now);
    else
        GetLocalTime(&now);
}

// The capture folder, created (one level) when it is missing; a failure shows later when a file is written.
std::string INT_EnsureCaptureFolder() {
    const std::string folder = CU_CaptureFolder();
    const std::wstring wide = HTP_Utf8ToWide(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        CreateDirectoryW(wide.c_str(), nullptr);
    return folder;
}

std::string INT_StringMember(int32_t doc, const wchar_t* path) {
    return plain::TrimWhite(HTP_WideToUtf8(W_JSON_GetStringByPath(doc, path)));
}

// Steps shared by the three readers: the trimmed value of the key, or "" (blank key, missing or blank entry).
std::wstring INT_RecallValue(const std::string& key) {
    const std::string k = plain::TrimWhite(key);
    if (k.empty())
        return std::wstring();
    const std::wstring value = MCP_MemoryRecall(k);
    return plain::TrimWhite(HTP_WideToUtf8(value)).empty() ? std::wstring() : value;
}

// fileMembers: the members tried in order for the file path; the first present and non-blank one counts.
int32_t INT_RecallRef(const std::string& key,
                      std::string& filePath,
                      std::string& captureId,
                      const wchar_t* const* fileMembers,
                      size_t memberCount) {
    filePath.clear();
    captureId.clear();
    const std::wstring value = INT_RecallValue(key);
    if (value.empty())
        return 0;
    const JsonDoc doc(W_JSON_ParseString(value));
    if (!doc) {
        filePath = plain::TrimWhite(HTP_WideToUtf8(value));
    } else {
        for (size_t i = 0; i < memberCount && filePath.empty(); ++i)
            filePath = INT_StringMember(doc.get(), fileMembers[i]);
        captureId = INT_StringMember(doc.get(), L"capture_id");
    }
    return filePath.empty() ? 0 : 1;
}

}  // namespace

void CU_SetLocalTimeSource(CuLocalTimeFn fn) {
    g_localTime = fn;
}

std::string CU_CaptureFolder() {
    return HTP_WideToUtf8(UTL_GetProgramFolder()) + "Captures\\";
}

std::string CU_CaptureTimeStamp() {
    SYSTEMTIME now{};
    INT_Now(now);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%04u%02u%02u_%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return buffer;
}

std::string CU_ClaimCapturePath(const std::string& prefix, const std::string& extension) {
    const std::string first = CU_CaptureFolder() + prefix + CU_CaptureTimeStamp();
    for (int32_t n = 1; n <= kMaxCaptureNameTries; ++n) {
        const std::string path = n == 1 ? first + extension : first + "_" + std::to_string(n) + extension;
        HANDLE file = CreateFileW(HTP_Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return path;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
            break;  // no folder, or no right to write there: the writer will report it
    }
    return first + extension;
}

std::string CU_NewCaptureFilePath() {
    INT_EnsureCaptureFolder();
    return CU_ClaimCapturePath("CU_", ".bmp");
}

std::string CU_NewCaptureTempPath(const std::string& extension) {
    const std::string folder = INT_EnsureCaptureFolder();
    std::string ext = plain::TrimWhite(extension);
    if (ext.empty())
        ext = ".png";
    if (ext[0] != '.')
        ext.insert(0, ".");
    const std::string fallback = folder + "CU_IMG_" + CU_CaptureTimeStamp() + ".tmp";
    std::string name = UTL_MakeUniqueTempName(fallback);
    if (name.empty())
        name = fallback;
    if (name.size() >= 4 && plain::Lower(name.substr(name.size() - 4)) == ".tmp")
        name.erase(name.size() - 4);
    return name + ext;
}

int32_t CU_IsPermanentWord(const std::string& word) {
    const std::string w = plain::Lower(plain::TrimWhite(word));
    return w == "permanent" || w == "1" || w == "true" ? 1 : 0;
}

std::string CU_NormalizePathSlashes(const std::string& path) {
    std::string p = plain::TrimWhite(path);
    for (char& c : p) {
        if (c == '/')
            c = '\\';
    }
    return p;
}

int32_t CU_StoreImageRecord(const std::string& key,
                            const std::string& filePath,
                            int32_t permanent,
                            const std::string& tool,
                            const std::string& operation,
                            const std::string& format,
                            int32_t width,
                            int32_t height,
                            std::string& imageId) {
    if (plain::TrimWhite(key).empty() || plain::TrimWhite(filePath).empty())
        return 0;
    if (plain::TrimWhite(imageId).empty())
        imageId = "CU_IMG_" + CU_CaptureTimeStamp();

    SYSTEMTIME now{};
    INT_Now(now);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%02u-%02u-%04u %02u:%02u:%02u", now.wMonth, now.wDay, now.wYear, now.wHour,
                  now.wMinute, now.wSecond);

    const JsonDoc owned(W_JSON_NewObjectDoc());
    if (!owned)
        return 0;
    const int32_t doc = owned.get();
    bool ok = W_JSON_SetStringByPath(doc, L"image_id", HTP_Utf8ToWide(imageId)) == 0;
    ok = ok && W_JSON_SetStringByPath(doc, L"tool", HTP_Utf8ToWide(tool)) == 0;
    ok = ok && W_JSON_SetStringByPath(doc, L"operation", HTP_Utf8ToWide(operation)) == 0;
    ok = ok && W_JSON_SetStringByPath(doc, L"timestamp", HTP_Utf8ToWide(stamp)) == 0;
    ok = ok && W_JSON_SetStringByPath(doc, L"file_path", HTP_Utf8ToWide(filePath)) == 0;
    ok = ok && W_JSON_SetStringByPath(doc, L"format", HTP_Utf8ToWide(plain::Lower(format))) == 0;
    if (ok && width > 0)
        ok = W_JSON_ObjectSetNumberByPath(doc, L"width", width) == 0;
    if (ok && height > 0)
        ok = W_JSON_ObjectSetNumberByPath(doc, L"height", height) == 0;
    ok = ok && W_JSON_SetStringByPath(doc, L"persistence", permanent != 0 ? L"permanent" : L"temp") == 0;
    const std::wstring text = ok ? W_JSON_ToString(doc, 0, 0) : std::wstring();
    if (text.empty())
        return 0;
    return MCP_MemoryStore(key, text, permanent != 0 ? 1 : 0, 0, 0) == 1 ? 1 : 0;
}

int32_t CU_RecallImageRef(const std::string& key, std::string& filePath, std::string& captureId) {
    static const wchar_t* const kMembers[] = {L"file_path"};
    return INT_RecallRef(key, filePath, captureId, kMembers, 1);
}

int32_t CU_RecallImageFileRef(const std::string& key, std::string& filePath, std::string& captureId) {
    static const wchar_t* const kMembers[] = {L"file_path", L"path", L"source_file", L"target_file"};
    return INT_RecallRef(key, filePath, captureId, kMembers, 4);
}

int32_t CU_RecallCaptureRecord(const std::string& key,
                               std::string& filePath,
                               std::string& captureId,
                               int32_t& hwnd,
                               std::string& source,
                               std::string& mode,
                               RECT& rect) {
    filePath.clear();
    captureId.clear();
    source.clear();
    mode.clear();
    hwnd = 0;
    rect = RECT{0, 0, 0, 0};
    const std::wstring value = INT_RecallValue(key);
    if (value.empty())
        return 0;
    const JsonDoc owned(W_JSON_ParseString(value));
    if (!owned) {
        filePath = plain::TrimWhite(HTP_WideToUtf8(value));
        return filePath.empty() ? 0 : 1;
    }
    const int32_t doc = owned.get();
    filePath = INT_StringMember(doc, L"file_path");
    captureId = INT_StringMember(doc, L"capture_id");
    source = plain::Lower(INT_StringMember(doc, L"source"));
    mode = plain::Lower(INT_StringMember(doc, L"mode"));
    hwnd = CU_JsonIntAt(doc, "hwnd", 0);
    const int32_t left = CU_JsonIntAt(doc, "rect.left", 0);
    const int32_t top = CU_JsonIntAt(doc, "rect.top", 0);
    const int32_t right = CU_JsonIntAt(doc, "rect.right", 0);
    const int32_t bottom = CU_JsonIntAt(doc, "rect.bottom", 0);
    if (left < right && top < bottom)
        rect = RECT{left, top, right, bottom};
    return filePath.empty() ? 0 : 1;
}

int32_t CU_JsonIntAt(int32_t doc, const std::string& path, int32_t defaultValue) {
    const std::wstring number = W_JSON_GetNumberByPath(doc, HTP_Utf8ToWide(path));
    if (W_JSON_GetLastError() != 0)
        return defaultValue;
    const double value = std::nearbyint(INT_CU_LeadingNumber(HTP_WideToUtf8(number)));  // halves to even
    if (!(value > -2147483648.0))
        return INT32_MIN;
    if (value > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

std::string CU_GetOpenAIImageModel() {
    if (MCP_ConfigDoc > 0) {
        const std::string model =
            plain::TrimWhite(HTP_WideToUtf8(W_JSON_GetValueAsString(MCP_ConfigDoc, L"OpenAIImageModel")));
        if (!model.empty())
            return model;
    }
    return "gpt-image-1";
}
