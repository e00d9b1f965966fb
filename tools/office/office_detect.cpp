// Office application detection. The five caches (-1 not determined, 0 not detected, 1 detected) are module state
// of the Office core; see office_detect.h for the threads that touch them.
#include "tools/office/office_detect.h"

#include "core/plain_text.h"
#include "core/log.h"
#include "tools/office/office_core.h"

namespace {

// Decides which of the five Office programs are present and remembers each answer. The App value
// indexes kApps, g_Cache and the kKeys of the status text, so all of them keep this order and
// kAppCount stays last. Detect fills one cache entry, trying the registry before the installation
// folders, and later calls reuse it until the caches are reset; a program installed in between is
// not noticed before that. The INT_ functions work on the calling thread, while the Office_
// wrappers move the call to the Office thread, which is what keeps the unlocked caches to one user
// at a time.
enum App { kOutlook, kWord, kExcel, kPowerPoint, kPublisher, kAppCount };

struct AppInfo {
    const wchar_t* progId;
    // A bare file name: it is appended to folder texts that already end in a backslash.
    const wchar_t* exe;
    const wchar_t* word;  // the word of the log lines
};

const AppInfo kApps[kAppCount] = {
    {L"Outlook.Application", L"OUTLOOK.EXE", L"Outlook"},   {L"Word.Application", L"WINWORD.EXE", L"Word"},
    {L"Excel.Application", L"EXCEL.EXE", L"Excel"},         {L"PowerPoint.Application", L"POWERPNT.EXE", L"PowerPoint"},
    {L"Publisher.Application", L"MSPUB.EXE", L"Publisher"},
};

// One -1 per application must be written out. A missing initialiser would be zero, which Detect
// takes as a finished "not detected".
int32_t g_Cache[kAppCount] = {-1, -1, -1, -1, -1};

std::wstring EnvText(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(sizeof(buf) / sizeof(buf[0])));
    // A return of 0 covers unset and empty variables. When the buffer is too small the call
    // returns the size it needs, terminator included, so a result of 520 or more means buf holds
    // no usable text.
    if (n == 0 || n >= sizeof(buf) / sizeof(buf[0])) {
        return std::wstring();
    }
    return std::wstring(buf, n);
}

int32_t Detect(App app) {
    // Comes before the cache is read, because the module's state reset sets the caches back to -1.
    INT_Office_EnsureInit();
    if (g_Cache[app] == 0 || g_Cache[app] == 1) {
        return g_Cache[app];
    }
    // A registered ProgID settles the answer; the folders are searched only when the key cannot be
    // opened.
    int32_t found = INT_Office_IsProgIdRegistered(kApps[app].progId);
    if (found == 0) {
        found = INT_Office_FindExecutable(kApps[app].exe);
    }
    // Stored strictly as 0 or 1, since the test above accepts nothing else as a cached answer.
    g_Cache[app] = found != 0 ? 1 : 0;
    MCP_Log(kLogInfo, std::wstring(L"Office: ") + kApps[app].word + (found != 0 ? L" detected" : L" not detected"));
    return g_Cache[app];
}

}  // namespace

// Gives 0 for every failure to open, so a key without read access counts as absent.
int32_t INT_Office_RegKeyExists(HKEY root, const std::wstring& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, plain::Trim(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    RegCloseKey(key);
    return 1;
}

int32_t INT_Office_IsProgIdRegistered(const std::wstring& progId) {
    // Needed because opening an empty subkey succeeds on the root itself, which would report a
    // blank ProgID as registered.
    if (plain::Trim(progId).empty()) {
        return 0;
    }
    return INT_Office_RegKeyExists(HKEY_CLASSES_ROOT, progId);
}

int32_t INT_Office_FindExecutable(const std::wstring& fileName) {
    if (fileName.empty()) {
        return 0;
    }
    std::wstring base = EnvText(L"ProgramFiles");
    if (base.empty()) {
        base = L"C:\\Program Files";
    }
    // Has no default, unlike base: without this variable only the three folders under base are
    // tried.
    const std::wstring base86 = EnvText(L"ProgramFiles(x86)");
    // Room for exactly three folders under each of the two bases; another folder needs a larger
    // array.
    std::wstring candidates[6];
    int n = 0;
    candidates[n++] = base + L"\\Microsoft Office\\root\\Office16\\";
    candidates[n++] = base + L"\\Microsoft Office\\Office16\\";
    if (!base86.empty()) {
        candidates[n++] = base86 + L"\\Microsoft Office\\root\\Office16\\";
        candidates[n++] = base86 + L"\\Microsoft Office\\Office16\\";
    }
    candidates[n++] = base + L"\\Microsoft Office\\Office15\\";
    if (!base86.empty()) {
        candidates[n++] = base86 + L"\\Microsoft Office\\Office15\\";
    }
    // The order affects only how soon the search ends. For WINWORD.EXE with the default base, the
    // first path tried is C:\Program Files\Microsoft Office\root\Office16\WINWORD.EXE.
    for (int i = 0; i < n; ++i) {
        if (INT_Office_FileExists(candidates[i] + fileName)) {
            return 1;
        }
    }
    return 0;
}

int32_t INT_Office_IsOutlookAvailable() {
    return Detect(kOutlook);
}
int32_t INT_Office_IsWordAvailable() {
    return Detect(kWord);
}
int32_t INT_Office_IsExcelAvailable() {
    return Detect(kExcel);
}
int32_t INT_Office_IsPowerPointAvailable() {
    return Detect(kPowerPoint);
}
int32_t INT_Office_IsPublisherAvailable() {
    return Detect(kPublisher);
}

int32_t INT_Office_AnyAppAvailable() {
    int32_t any = 0;
    for (int app = 0; app < kAppCount; ++app) {
        // The |= evaluates Detect for each application, where || would stop at the first hit. All
        // caches are therefore filled when the dispatcher goes on to ask about a single
        // application.
        any |= Detect(static_cast<App>(app));
    }
    return any;
}

void INT_Office_ResetDetectionCaches() {
    // By reference, so the entries themselves change and not copies.
    for (int32_t& cache : g_Cache) {
        cache = -1;
    }
}

int32_t INT_Office_ClearDetectionCache() {
    INT_Office_EnsureInit();
    INT_Office_ResetDetectionCaches();
    MCP_Log(kLogDebug, L"Office: Detection cache cleared");
    return 1;
}

// Replaces whatever `out` held. Entries not yet cached are detected on the way, so the first call
// can search the registry and disk.
int32_t INT_Office_GetStatusJson(std::wstring& out) {
    static const wchar_t* const kKeys[kAppCount] = {L"outlook", L"word", L"excel", L"powerpoint", L"publisher"};
    out = L"{ ";
    for (int app = 0; app < kAppCount; ++app) {
        if (app > 0) {
            out += L", ";
        }
        out += std::wstring(L"\"") + kKeys[app] + L"\": " + std::to_wstring(Detect(static_cast<App>(app)));
    }
    out += L" }";
    return 1;
}

// --- outward wrappers

namespace {
// Serves functions without arguments. Capturing fn by reference is fine because the call waits for
// the result.
int32_t OnOfficeThread(int32_t (*fn)()) {
    return INT_Office_Sync([&] { return fn(); });
}
}  // namespace

int32_t Office_ClearDetectionCache() {
    return OnOfficeThread(&INT_Office_ClearDetectionCache);
}
int32_t Office_IsOutlookAvailable() {
    return OnOfficeThread(&INT_Office_IsOutlookAvailable);
}
int32_t Office_IsWordAvailable() {
    return OnOfficeThread(&INT_Office_IsWordAvailable);
}
int32_t Office_IsExcelAvailable() {
    return OnOfficeThread(&INT_Office_IsExcelAvailable);
}
int32_t Office_IsPowerPointAvailable() {
    return OnOfficeThread(&INT_Office_IsPowerPointAvailable);
}
int32_t Office_IsPublisherAvailable() {
    return OnOfficeThread(&INT_Office_IsPublisherAvailable);
}
int32_t Office_IsAnyAvailable() {
    return OnOfficeThread(&INT_Office_AnyAppAvailable);
}
int32_t Office_GetStatusJson(std::wstring& out) {
    // Needs its own lambda because of the argument; `out` is written on the Office thread while
    // the caller waits, so the reference stays valid.
    return INT_Office_Sync([&] { return INT_Office_GetStatusJson(out); });
}
