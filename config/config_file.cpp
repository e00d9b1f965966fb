// The configuration file "mcp_config.json": location, decoding on load, and atomic saving.
//
// MCP_ConfigDoc and MCP_ConfigFilePath are written once by the start-up load on the main thread, before any
// other thread exists, and only read afterwards. Saves take no lock of their own beyond the process-wide file
// transaction lock of the atomic write; writers must not run two saves of the document at the same time.
#include "config/config_file.h"

#include <windows.h>

#include <atomic>

#include "config/atomic_file.h"
#include "config/config_internal.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "json/json_doc.h"

int32_t MCP_ConfigDoc = 0;
std::wstring MCP_ConfigFilePath;

namespace {

constexpr wchar_t kDefaultConfigName[] = L"mcp_config.json";

// Replaced only by tests.
std::atomic<ProgramFolderFn> g_programFolderSource{nullptr};

std::wstring INT_ExecutableFolder() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return L".\\";
    buffer.resize(n);
    const size_t cut = buffer.find_last_of(L"\\/");
    return cut == std::wstring::npos ? L".\\" : buffer.substr(0, cut + 1);
}

std::wstring INT_DecodeConfigBytes(const std::string& bytes) {
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    auto utf16 = [&](size_t start, bool bigEndian) {
        std::wstring text;
        text.reserve((bytes.size() - start) / 2);
        for (size_t i = start; i + 1 < bytes.size(); i += 2) {
            const unsigned lo = bigEndian ? byteAt(i + 1) : byteAt(i);
            const unsigned hi = bigEndian ? byteAt(i) : byteAt(i + 1);
            text.push_back(static_cast<wchar_t>(lo | (hi << 8)));
        }
        return text;
    };
    if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        const bool doubled = bytes.size() >= 4 && byteAt(2) == 0xFF && byteAt(3) == 0xFE;
        return utf16(doubled ? 4 : 2, false);
    }
    if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF)
        return utf16(2, true);
    if (bytes.size() > 2 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        return HTP_Utf8ToWide(bytes.substr(3));
    }
    return HTP_Utf8ToWide(bytes);
}

bool INT_IsLoadableConfigFile(const std::wstring& path) {
    return static_cast<bool>(JsonDoc(MCP_ConfigIO_LoadFromFile(path, L"")));
}

// Keeps the file's present content as "<path>.bak". An empty or unreadable file is not kept: it would replace a
// backup that still holds a configuration. A ".bak" that is no configuration (a corrupt file that the start-up
// load moved aside) is moved on to a free ".bak.N" name first; when that fails no backup is written, so a save
// never destroys it. Failures here never stop the save.
void INT_KeepPreviousAsBackup(const std::wstring& path) {
    std::string old;
    if (!UTL_ReadFileBytesW(path, old) || old.empty())
        return;
    const std::wstring backup = path + L".bak";
    if (GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && !INT_IsLoadableConfigFile(backup) &&
        INT_Config_MoveToFreeBackupName(backup, path, 1).empty()) {
        return;
    }
    UTL_AtomicWriteFileW(backup, old);
}

}  // namespace

std::wstring INT_Config_MoveToFreeBackupName(const std::wstring& from, const std::wstring& path, int32_t firstSlot) {
    for (int32_t slot = firstSlot < 0 ? 0 : firstSlot; slot < kConfigBackupSlots; ++slot) {
        const std::wstring target = path + L".bak" + (slot == 0 ? std::wstring() : L"." + std::to_wstring(slot));
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return target;
        const DWORD err = GetLastError();
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS)
            return L"";
    }
    return L"";
}

std::wstring UTL_GetProgramFolder() {
    ProgramFolderFn source = g_programFolderSource.load();
    return source ? source() : INT_ExecutableFolder();
}

void UTL_SetProgramFolderSource(ProgramFolderFn fn) {
    g_programFolderSource.store(fn);
}

// A given path is used as it is when absolute ("X:..." with more behind it, or beginning "\"), else below the
// program folder. Without a path the default name lies in the program folder, or in the folder above it when
// the program sits in a folder named "MCP-Config" (so the editor placed there edits the server's own file).
std::wstring MCP_ConfigIO_ResolvePath(const std::wstring& path, const std::wstring& defaultName) {
    std::wstring name = plain::Trim(defaultName);
    if (name.empty())
        name = kDefaultConfigName;
    const std::wstring given = plain::Trim(path);
    const std::wstring program = UTL_GetProgramFolder();
    if (!given.empty()) {
        const bool absolute = (given.size() > 2 && given[1] == L':') || given[0] == L'\\';
        return absolute ? given : program + given;
    }
    std::wstring folder = program;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    const size_t cut = folder.find_last_of(L"\\/");
    const std::wstring last = cut == std::wstring::npos ? folder : folder.substr(cut + 1);
    if (plain::Upper(last) == L"MCP-CONFIG") {
        return (cut == std::wstring::npos ? std::wstring(L".\\") : folder.substr(0, cut + 1)) + name;
    }
    return program + name;
}

// New document, or 0 when the file is missing, empty, larger than kConfigMaxFileBytes or not JSON.
int32_t MCP_ConfigIO_LoadFromFile(const std::wstring& path, const std::wstring& defaultName) {
    const std::wstring resolved = MCP_ConfigIO_ResolvePath(path, defaultName);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(resolved.c_str(), GetFileExInfoStandard, &info))
        return 0;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    const int64_t size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size <= 0 || size > kConfigMaxFileBytes)
        return 0;
    std::string bytes;
    if (!UTL_ReadFileBytesW(resolved, bytes) || bytes.empty() ||
        static_cast<int64_t>(bytes.size()) > kConfigMaxFileBytes) {
        return 0;
    }
    const std::wstring text = INT_DecodeConfigBytes(bytes);
    if (text.empty())
        return 0;
    return W_JSON_ParseString(text);
}

// The file is replaced atomically: a crash or a full disk leaves the old file or the new one, never a torn
// mixture and never no file. With makeBackup the old content is first kept in "<path>.bak" (replacing an older
// backup, see INT_KeepPreviousAsBackup); a missing old file does not stop the save. The backup and the
// replacement run under one hold of the file transaction lock, so no other writer of this process comes between.
int32_t MCP_ConfigIO_SaveToFile(int32_t doc,
                                const std::wstring& path,
                                const std::wstring& defaultName,
                                int32_t pretty,
                                int32_t indent,
                                int32_t makeBackup) {
    const std::wstring resolved = MCP_ConfigIO_ResolvePath(path, defaultName);
    if (resolved.empty())
        return -1;
    const std::wstring text = W_JSON_ToString(doc, pretty != 0 ? 1 : 0, indent);
    if (text.empty()) {
        const int32_t code = W_JSON_GetLastError();
        return code != 0 ? code : kJsonErrArgument;
    }
    UTL_FileTxnHold hold;
    if (!hold.Take())
        return kConfigSaveIoError;
    if (makeBackup != 0)
        INT_KeepPreviousAsBackup(resolved);
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return UTL_AtomicWriteFileW(resolved, bytes) ? 0 : kConfigSaveIoError;
}
