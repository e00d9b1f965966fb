// The BetterPrompt preset catalogue. State: the entries and the built flag, guarded by g_lock; the first build
// runs under it, so no reader sees a half-built catalogue. Read by the window thread and IQ strategy threads.
#include "ai/iq/iq_betterprompt_catalog.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

struct Fixed {
    const char* key;
    const char* title;
    const char* description;
};

const Fixed kFixed[] = {
    {"AUTO", "AUTO", "Let the model choose the best catalog prompt for the task."},
    {"MANUAL", "MANUAL", "Edit and persist your own enhancement prompt text."},
    {"TWO_PHASE", "Two-Phase Execution", "Plan first, then execute."},
    {"VERIFY_LOOP", "Verification Loop", "Solve, verify, and correct before final output."},
    {"CONSTRAINT_TREE", "Constraints Tree", "List constraints first and solve against them."},
    {"ALGO_FIRST", "Algorithm First", "Design algorithm before code."},
    {"SLOW_DOWN", "Slow Down", "Bias toward careful, stepwise accuracy."},
    {"COMBINED_CODING", "Combined Coding", "Full analyze-plan-implement-verify coding flow."},
    {"SCRATCHPAD", "Scratchpad", "Use explicit scratchpad reasoning before final output."},
    {"RECURSIVE_MIN", "Recursive Minimal", "Draft, critique, improve."},
    {"RECURSIVE_STRONG", "Recursive Strong", "Deeper recursive review and verification."},
    {"MULTIPASS_CODE", "Multi-Pass Code", "Draft, critique, improve, verify for code."},
    {"SCRATCHPAD_RECURSIVE", "Scratchpad + Recursive", "Scratchpad plus recursive refinement."},
    {"MULTI_AGENT_BASIC", "Multi-Agent Basic", "Architect, coder, reviewer sequence."},
    {"MULTI_AGENT_IMPROVER", "Multi-Agent Improver", "Multi-agent flow with explicit improver pass."},
    {"PROMPT_COMPILER", "Prompt Compiler", "Compile the task into a stronger final prompt."},
    {"PROMPT_COMPILER_ADV", "Prompt Compiler Advanced", "More structured prompt compiler variant."},
    {"HYBRID_ULTRA", "Hybrid Ultra", "Combine multiple strong prompting techniques."},
};

const std::pair<const char*, const char*> kHeadings[] = {
    {"TWO-PHASE EXECUTION PROMPT", "TWO_PHASE"},
    {"VERIFICATION LOOP PROMPT", "VERIFY_LOOP"},
    {"EXPLICIT CONSTRAINTS TREE PROMPT", "CONSTRAINT_TREE"},
    {"ALGORITHM FIRST PATTERN", "ALGO_FIRST"},
    {"SLOW DOWN INSTRUCTION PROMPT", "SLOW_DOWN"},
    {"COMBINED BEST PRACTICE", "COMBINED_CODING"},
    {"DELIBERATE SCRATCHPAD PROMPTING", "SCRATCHPAD"},
    {"MINIMAL RECURSIVE PROMPT", "RECURSIVE_MIN"},
    {"STRONGER RECURSIVE PATTERN", "RECURSIVE_STRONG"},
    {"FULL MULTI-PASS VERSION", "MULTIPASS_CODE"},
    {"COMBINED SCRATCHPAD + RECURSIVE REFINEMENT", "SCRATCHPAD_RECURSIVE"},
    {"MULTI-AGENT PROMPTING (BASIC)", "MULTI_AGENT_BASIC"},
    {"ULTRA-POWERFUL MULTI-AGENT", "MULTI_AGENT_IMPROVER"},
    {"ADVANCED PROMPT COMPILER", "PROMPT_COMPILER_ADV"},
    {"PROMPT COMPILER TECHNIQUE", "PROMPT_COMPILER"},
    {"ULTRA-POWERFUL HYBRID", "HYBRID_ULTRA"},
};

constexpr char kCrLf[] = "\r\n";

std::recursive_mutex g_lock;
std::vector<IQBPPreset> g_entries;  // guarded by g_lock
bool g_built = false;               // guarded by g_lock
std::wstring g_programFolder;       // test seam; empty: the real folder
std::wstring g_currentFolder;       // test seam; empty: the real folder

using Hold = std::lock_guard<std::recursive_mutex>;

std::wstring ProgramFolder() {
    if (!g_programFolder.empty()) {
        return g_programFolder;
    }
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring full(path, n);
    const size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
}

std::wstring CurrentFolder() {
    if (!g_currentFolder.empty()) {
        return g_currentFolder;
    }
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, path);
    return std::wstring(path, n);
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The whole file as bytes; false when it cannot be opened or read.
bool ReadAllBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    char buffer[8192];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != 0) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return ok;
}

bool IsCatalogKey(const std::string& normalised) {
    return !normalised.empty() && normalised != "AUTO" && normalised != "MANUAL";
}

}  // namespace

std::string IQBP_NormalizeKey(const std::string& key) {
    std::string k = plain::Upper(plain::Trim(key));
    for (const char* c : {"-", " ", "/", "\\"}) {
        k = plain::ReplaceAll(std::move(k), c, "_");
    }
    while (k.find("__") != std::string::npos) {
        k = plain::ReplaceAll(std::move(k), "__", "_");
    }
    if (!k.empty() && k.front() == '_') {
        k.erase(0, 1);
    }
    if (!k.empty() && k.back() == '_') {
        k.pop_back();
    }
    return plain::Trim(k);
}

std::string IQBP_PresetTitle(const std::string& key) {
    const std::string k = IQBP_NormalizeKey(key);
    for (const Fixed& f : kFixed) {
        if (k == f.key) {
            return f.title;
        }
    }
    return k;
}

std::string IQBP_PresetDescription(const std::string& key) {
    const std::string k = IQBP_NormalizeKey(key);
    for (const Fixed& f : kFixed) {
        if (k == f.key) {
            return f.description;
        }
    }
    return std::string();
}

std::string IQBP_HeadingKey(const std::string& line) {
    const std::string upper = plain::Upper(plain::Trim(line));
    for (const auto& heading : kHeadings) {
        if (upper.find(heading.first) != std::string::npos) {
            return heading.second;
        }
    }
    return std::string();
}

std::string IQBP_FallbackPresetText() {
    return std::string("PHASE 1: ANALYSIS") + kCrLf + "Analyze the task carefully and outline the plan." + kCrLf +
           kCrLf + "TASK:" + kCrLf + "[Insert your task here]" + kCrLf + kCrLf + "PHASE 2: FINAL ANSWER" + kCrLf +
           "Follow the plan and return only the final result.";
}

int32_t IQBP_FindPreset(const std::string& key) {
    const std::string k = IQBP_NormalizeKey(key);
    if (k.empty()) {
        return 0;
    }
    Hold hold(g_lock);
    for (size_t i = 0; i < g_entries.size(); ++i) {
        if (IQBP_NormalizeKey(g_entries[i].key) == k) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

void IQBP_AddOrUpdatePreset(const std::string& key,
                            const std::string& title,
                            const std::string& description,
                            const std::string& text) {
    const std::string k = IQBP_NormalizeKey(key);
    if (k.empty()) {
        return;
    }
    Hold hold(g_lock);
    const int32_t at = IQBP_FindPreset(k);
    if (at == 0) {
        g_entries.push_back(IQBPPreset{k, title, description, text});
        return;
    }
    IQBPPreset& e = g_entries[at - 1];
    if (!plain::Trim(title).empty()) {
        e.title = title;
    }
    if (!plain::Trim(description).empty()) {
        e.description = description;
    }
    if (!plain::Trim(text).empty()) {
        e.text = text;
    }
}

std::wstring IQBP_FindCatalogFile() {
    const std::wstring program = ProgramFolder();
    const std::wstring current = CurrentFolder();
    const std::wstring candidates[] = {
        program + L"MCP_Components\\IQTools\\Prompt-Enhancements.txt",
        program + L"..\\MCP_Components\\IQTools\\Prompt-Enhancements.txt",
        current + L"\\MCP_Components\\IQTools\\Prompt-Enhancements.txt",
        current + L"\\Prompt-Enhancements.txt",
    };
    for (const std::wstring& path : candidates) {
        if (FileExists(path)) {
            return path;
        }
    }
    return std::wstring();
}

int32_t IQBP_ImportCatalogFile() {
    const std::wstring path = IQBP_FindCatalogFile();
    if (path.empty()) {
        MCP_Log(kLogWarn, "IQBP: Prompt-Enhancements.txt not found. Using fallback preset only.");
        return 0;
    }
    std::string bytes;
    if (!ReadAllBytes(path, bytes)) {
        MCP_Log(kLogWarn,
                "IQBP: no prompt presets imported from " + HTP_WideToUtf8(path) + ". Using fallback preset only.");
        return 0;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string clean;
        for (char c : line) {
            if (c != '\0') {
                clean += c;
            }
        }
        // The file is in the system code page; the catalogue keeps UTF-8.
        lines.push_back(HTP_WideToUtf8(W_JSON_AcpToWString(clean)));
        if (end == bytes.size()) {
            break;
        }
        start = end + 1;
    }
    int32_t stored = 0;
    std::string key;
    std::string text;
    bool started = false;
    const auto close = [&]() {
        if (key.empty()) {
            return;
        }
        IQBP_AddOrUpdatePreset(key, IQBP_PresetTitle(key), IQBP_PresetDescription(key), plain::TrimRight(text));
        ++stored;
    };
    for (const std::string& line : lines) {
        const std::string upper = plain::Upper(plain::Trim(line));
        if (upper.find("QUICK REFERENCE GUIDE") != std::string::npos) {
            break;
        }
        const std::string heading = IQBP_HeadingKey(line);
        if (!heading.empty()) {
            close();
            key = heading;
            text.clear();
            started = false;
            continue;
        }
        if (key.empty() || upper == "COPY") {
            continue;
        }
        if (!started && plain::Trim(line).empty()) {
            continue;
        }
        text += started ? kCrLf + line : line;
        started = true;
    }
    close();
    const std::string where = HTP_WideToUtf8(path);
    if (stored == 0) {
        MCP_Log(kLogWarn, "IQBP: no prompt presets imported from " + where + ". Using fallback preset only.");
    } else {
        MCP_Log(kLogInfo, "IQBP: imported " + std::to_string(stored) + " prompt presets from " + where);
    }
    return stored;
}

void IQBP_EnsureCatalog() {
    Hold hold(g_lock);
    if (g_built) {
        return;
    }
    g_built = true;
    g_entries.clear();
    IQBP_AddOrUpdatePreset("AUTO", IQBP_PresetTitle("AUTO"), IQBP_PresetDescription("AUTO"), "");
    IQBP_AddOrUpdatePreset("MANUAL", IQBP_PresetTitle("MANUAL"), IQBP_PresetDescription("MANUAL"), "");
    if (IQBP_ImportCatalogFile() == 0) {
        IQBP_AddOrUpdatePreset("TWO_PHASE", "Two-Phase Execution",
                               "Fallback preset when catalog file is not available.", IQBP_FallbackPresetText());
    }
}

void INT_IQBP_ResetCatalog() {
    Hold hold(g_lock);
    g_entries.clear();
    g_built = false;
}

void IQBP_SetSearchFolders(const std::wstring& programFolder, const std::wstring& currentFolder) {
    Hold hold(g_lock);
    g_programFolder = programFolder;
    g_currentFolder = currentFolder;
}

int32_t IQBP_CatalogCount() {
    Hold hold(g_lock);
    return static_cast<int32_t>(g_entries.size());
}

bool IQBP_CatalogEntry(int32_t position, IQBPPreset& out) {
    Hold hold(g_lock);
    if (position < 1 || position > static_cast<int32_t>(g_entries.size())) {
        return false;
    }
    out = g_entries[position - 1];
    return true;
}

int32_t IQBP_IsCatalogPreset(const std::string& key) {
    const std::string k = IQBP_NormalizeKey(key);
    return IsCatalogKey(k) && IQBP_FindPreset(k) != 0 ? 1 : 0;
}

std::string IQBP_PresetText(const std::string& key) {
    IQBP_EnsureCatalog();
    Hold hold(g_lock);
    const int32_t at = IQBP_FindPreset(key);
    return at == 0 ? std::string() : g_entries[at - 1].text;
}

std::string IQBP_DefaultPresetKey() {
    IQBP_EnsureCatalog();
    if (IQBP_IsCatalogPreset("TWO_PHASE") != 0) {
        return "TWO_PHASE";
    }
    Hold hold(g_lock);
    for (const IQBPPreset& e : g_entries) {
        if (IQBP_IsCatalogPreset(e.key) != 0) {
            return IQBP_NormalizeKey(e.key);
        }
    }
    return "TWO_PHASE";
}

std::string IQBP_ModeWord(const std::string& key) {
    const std::string k = IQBP_NormalizeKey(key);
    if (k.empty()) {
        return "legacy";
    }
    if (k == "AUTO") {
        return "auto";
    }
    return k == "MANUAL" ? "manual" : plain::Lower(k);
}

std::string IQBP_ResolveSelection(const std::string& key) {
    IQBP_EnsureCatalog();
    const std::string k = IQBP_NormalizeKey(key);
    return !k.empty() && IQBP_FindPreset(k) != 0 ? k : std::string("AUTO");
}

std::string IQBP_ResolvePromptText(const std::string& key,
                                   const std::string& manualText,
                                   const std::string& fallbackKey) {
    if (!plain::Trim(manualText).empty()) {
        return manualText;
    }
    std::string k = IQBP_NormalizeKey(key);
    if (IQBP_IsCatalogPreset(k) == 0) {
        k = IQBP_NormalizeKey(fallbackKey);
        if (IQBP_IsCatalogPreset(k) == 0) {
            k = IQBP_DefaultPresetKey();
        }
    }
    return IQBP_PresetText(k);
}

std::string IQBP_DescribeSelection(const std::string& key, const std::string& manualText) {
    const std::string k = IQBP_ResolveSelection(key);
    std::string text;
    if (k == "AUTO") {
        text = "AUTO mode chooses the best catalog prompt for the request, then executes that preset.";
    } else if (k == "MANUAL") {
        text = IQBP_ResolvePromptText("", manualText, "");
    } else {
        text = IQBP_PresetText(k);
    }
    if (plain::Trim(text).empty()) {
        text = IQBP_PresetText(IQBP_DefaultPresetKey());
    }
    return text;
}

std::string IQBP_FormatPresetCaption(const std::string& key, const std::string& title, const std::string& description) {
    const std::string k = IQBP_NormalizeKey(key);
    std::string caption = plain::Trim(title).empty() ? k : plain::Trim(title);
    if (!k.empty() && plain::Upper(caption) != k) {
        caption += " [" + k + "]";
    }
    std::string d = plain::Trim(description);
    if (d.size() > 96) {
        d = d.substr(0, 93) + "...";
    }
    if (!d.empty()) {
        caption += " - " + d;
    }
    return plain::Trim(caption);
}

std::string IQBP_PresetListText() {
    IQBP_EnsureCatalog();
    Hold hold(g_lock);
    std::string out;
    for (const IQBPPreset& e : g_entries) {
        if (IQBP_IsCatalogPreset(e.key) == 0) {
            continue;
        }
        if (!out.empty()) {
            out += kCrLf;
        }
        out += e.key + " - " + e.description;
    }
    return out;
}
