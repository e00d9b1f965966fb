// The learning lab's files and settings records.
//
// g_settings and g_lastCycle are shared by the window thread (trade console, Learning Lab, profile loader) and the
// learning worker, which saves them after each cycle; KT_Learning_Lock guards both. Files are read, parsed,
// serialised and written outside the lock, on copies.
//
// The settings file is never replaced by values that did not come from it when it exists but could not be taken
// in: a load that found it unreadable (locked, damaged, not an object) holds later saves back until a load
// succeeds, and a save refuses to replace a file that it cannot read or parse at that moment.
#include "trading/hub/learning/learning_files.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/node.h"
#include "tools/files/path_routines.h"
#include "trading/console/kt_lists.h"
#include "trading/intelligence/ti_text.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr char kDefaultStrategy[] = "aar_pdca";
constexpr char kDefaultIqChain[] = "betterprompt,multivote";
constexpr int32_t kDefaultLookback = 80;
constexpr int32_t kMinLookback = 10;
constexpr int32_t kMaxLookback = 500;
constexpr int32_t kDefaultRounds = 2;
constexpr int32_t kMaxRounds = 5;

KT_LearningSettings g_settings;    // guarded by KT_Learning_Lock
KT_LearningLastCycle g_lastCycle;  // guarded by KT_Learning_Lock
// Set while the settings file exists but its content has not reached the records (see the file comment).
std::atomic<bool> g_settingsHeldBack{false};

using LearningFile = KT_LearningFileState;

// kAbsent only when the system says the file is not there; any other failure (sharing violation, a folder of that
// name, a read error) is kUnreadable, so that the caller keeps its hands off the file.
LearningFile ReadLearningFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const std::wstring wide = plain::Wide(path);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            return LearningFile::kAbsent;
        }
        return LearningFile::kUnreadable;
    }
    return UTL_ReadFileBytesW(wide, bytes) != 0 ? LearningFile::kRead : LearningFile::kUnreadable;
}

int32_t SwitchValue(const std::string& text) {
    return INT_TI_LeadingNumber(text) != 0 ? 1 : 0;
}

int32_t WholeValue(const std::string& text) {
    return INT_TI_RoundToInt(INT_TI_LeadingNumber(text));
}

std::string FlagText(int32_t flag) {
    return flag != 0 ? "1" : "0";
}

// One key of "learning_settings.json": how its string value enters the records and how the records write it.
struct SettingsKey {
    const char* path;
    void (*read)(KT_LearningSettings& s, KT_LearningLastCycle& c, const std::string& text);
    std::string (*write)(const KT_LearningSettings& s, const KT_LearningLastCycle& c);
};

const SettingsKey kSettingsKeys[] = {
    {"enabled", [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) { s.enabled = SwitchValue(t); },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return FlagText(s.enabled); }},
    {"strategy",
     [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) { s.strategy = plain::Lower(t); },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return s.strategy; }},
    {"lookback_trades",
     [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) { s.lookback_trades = WholeValue(t); },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return std::to_string(s.lookback_trades); }},
    {"rounds", [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) { s.rounds = WholeValue(t); },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return std::to_string(s.rounds); }},
    {"use_iq", [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) { s.use_iq = SwitchValue(t); },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return FlagText(s.use_iq); }},
    {"iq_chain",
     [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) {
         s.iq_chain = INT_KT_NormalizeCsvList(t);
     },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return s.iq_chain; }},
    {"apply_prompt",
     [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) { s.apply_to_prompt = SwitchValue(t); },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return FlagText(s.apply_to_prompt); }},
    {"auto_after_run_once",
     [](KT_LearningSettings& s, KT_LearningLastCycle&, const std::string& t) {
         s.auto_after_run_once = SwitchValue(t);
     },
     [](const KT_LearningSettings& s, const KT_LearningLastCycle&) { return FlagText(s.auto_after_run_once); }},
    {"last_cycle.sample_size",
     [](KT_LearningSettings&, KT_LearningLastCycle& c, const std::string& t) { c.sample_size = WholeValue(t); },
     [](const KT_LearningSettings&, const KT_LearningLastCycle& c) { return std::to_string(c.sample_size); }},
    {"last_cycle.win_rate_pct",
     [](KT_LearningSettings&, KT_LearningLastCycle& c, const std::string& t) {
         c.win_rate_pct = INT_TI_LeadingNumber(t);
     },
     [](const KT_LearningSettings&, const KT_LearningLastCycle& c) { return TIQ_Fixed(c.win_rate_pct, 2); }},
    {"last_cycle.expectancy_usd",
     [](KT_LearningSettings&, KT_LearningLastCycle& c, const std::string& t) {
         c.expectancy_usd = INT_TI_LeadingNumber(t);
     },
     [](const KT_LearningSettings&, const KT_LearningLastCycle& c) { return TIQ_Fixed(c.expectancy_usd, 4); }},
    {"last_cycle.drawdown_pct",
     [](KT_LearningSettings&, KT_LearningLastCycle& c, const std::string& t) {
         c.drawdown_pct = INT_TI_LeadingNumber(t);
     },
     [](const KT_LearningSettings&, const KT_LearningLastCycle& c) { return TIQ_Fixed(c.drawdown_pct, 2); }},
    {"last_cycle.strategy",
     [](KT_LearningSettings&, KT_LearningLastCycle& c, const std::string& t) { c.strategy = plain::Lower(t); },
     [](const KT_LearningSettings&, const KT_LearningLastCycle& c) { return c.strategy; }},
    {"last_cycle.updated_at",
     [](KT_LearningSettings&, KT_LearningLastCycle& c, const std::string& t) { c.updated_at = t; },
     [](const KT_LearningSettings&, const KT_LearningLastCycle& c) { return c.updated_at; }},
    {"last_cycle.policy_summary",
     [](KT_LearningSettings&, KT_LearningLastCycle& c, const std::string& t) {
         c.policy_summary = TIQ_Head(t, kLearningSummaryMaxChars);
     },
     [](const KT_LearningSettings&, const KT_LearningLastCycle& c) { return c.policy_summary; }},
};

bool IsKnownStrategy(const std::string& key) {
    return key == "aar_pdca" || key == "walk_forward" || key == "proposer_critic_judge";
}

// Caller holds KT_Learning_Lock.
void NormalizeLocked(KT_LearningSettings& s, KT_LearningLastCycle& c) {
    s.strategy = plain::Lower(plain::Trim(s.strategy));
    if (!IsKnownStrategy(s.strategy)) {
        s.strategy = kDefaultStrategy;
    }
    if (s.lookback_trades <= 0) {
        s.lookback_trades = kDefaultLookback;
    }
    s.lookback_trades = KT_Learning_ClampInt(s.lookback_trades, kMinLookback, kMaxLookback);
    if (s.rounds <= 0) {
        s.rounds = kDefaultRounds;
    }
    s.rounds = KT_Learning_ClampInt(s.rounds, 1, kMaxRounds);
    // Cleaned before the default is applied, so that a list of commas alone also gets the default.
    s.iq_chain = INT_KT_NormalizeCsvList(s.iq_chain);
    if (s.iq_chain.empty()) {
        s.iq_chain = kDefaultIqChain;
    }
    for (int32_t* flag : {&s.enabled, &s.use_iq, &s.apply_to_prompt, &s.auto_after_run_once}) {
        *flag = *flag != 0 ? 1 : 0;
    }
    if (plain::Trim(c.strategy).empty()) {
        c.strategy = s.strategy;
    }
}

struct StoredValue {
    const SettingsKey* key;
    std::string text;
};

// The non-empty string values of the settings keys; a key that is missing or not a string is left out.
std::vector<StoredValue> StoredValues(int32_t doc) {
    std::vector<StoredValue> values;
    for (const SettingsKey& key : kSettingsKeys) {
        std::string text = TIQ_Str(doc, key.path);
        if (!plain::Trim(text).empty()) {
            values.push_back({&key, std::move(text)});
        }
    }
    return values;
}

// False when the settings file holds something that the records do not: it cannot be read or parsed now, or the
// last load could not take it in (heldBack). A missing or blank file may always be replaced.
bool SettingsFileReplaceable(const std::string& path, bool heldBack) {
    std::string bytes;
    const LearningFile state = ReadLearningFile(path, bytes);
    if (state == LearningFile::kAbsent) {
        return true;
    }
    if (state == LearningFile::kUnreadable) {
        return false;
    }
    if (plain::TrimWhite(bytes).empty()) {
        return true;
    }
    return !heldBack && static_cast<bool>(INT_KT_LearningParseObject(bytes));
}

}  // namespace

std::mutex& KT_Learning_Lock() {
    static std::mutex lock;
    return lock;
}

KT_LearningSettings KT_Learning_GetSettings() {
    const std::lock_guard<std::mutex> hold(KT_Learning_Lock());
    return g_settings;
}

void KT_Learning_SetSettings(const KT_LearningSettings& settings) {
    const std::lock_guard<std::mutex> hold(KT_Learning_Lock());
    g_settings = settings;
}

KT_LearningLastCycle KT_Learning_GetLastCycle() {
    const std::lock_guard<std::mutex> hold(KT_Learning_Lock());
    return g_lastCycle;
}

void KT_Learning_SetLastCycle(const KT_LearningLastCycle& cycle) {
    const std::lock_guard<std::mutex> hold(KT_Learning_Lock());
    g_lastCycle = cycle;
    g_lastCycle.policy_summary = TIQ_Head(cycle.policy_summary, kLearningSummaryMaxChars);
}

// --- files

// The program folder followed by "PaperTrading\Learning\", created with every missing level. The folder is made
// through its UTF-16 name: the program folder may hold letters that the ANSI code page cannot name.
std::string KT_Learning_Folder() {
    std::wstring folder = UTL_GetProgramFolder();
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    folder += L"PaperTrading\\Learning\\";
    int32_t error = 0;
    int32_t created = 0;
    if (!INT_File_EnsureDirTree(folder, error, created)) {
        plain::Log(1, "KT_Learning_Folder: cannot create " + plain::Utf8(folder) + ", code " + std::to_string(error));
    }
    return plain::Utf8(folder);
}

std::string KT_Learning_SettingsPath() {
    return KT_Learning_Folder() + "learning_settings.json";
}

std::string KT_Learning_PolicyPath() {
    return KT_Learning_Folder() + "learning_policy.json";
}

std::string KT_Learning_AppendixPath() {
    return KT_Learning_Folder() + "learning_prompt_appendix.txt";
}

std::string KT_Learning_NotesPath() {
    return KT_Learning_Folder() + "learning_notes.md";
}

// The whole file as bytes; "" when it is missing, empty or cannot be read (callers treat all three as "nothing
// stored").
std::string KT_Learning_ReadTextFile(const std::string& path) {
    std::string bytes;
    return ReadLearningFile(path, bytes) == LearningFile::kRead ? bytes : std::string();
}

// Replaces the file in one atomic swap. False when it could not be written; an earlier file is then untouched.
bool KT_Learning_WriteTextFile(const std::string& path, const std::string& bytes) {
    if (UTL_AtomicWriteFileW(plain::Wide(path), bytes) == 0) {
        plain::Log(1, "KT_Learning_WriteTextFile: cannot write " + path);
        return false;
    }
    return true;
}

// --- settings

void KT_Learning_NormalizeSettings() {
    const std::lock_guard<std::mutex> hold(KT_Learning_Lock());
    NormalizeLocked(g_settings, g_lastCycle);
}

// Normalises the records, then overlays the non-empty string values of "learning_settings.json". True when the
// file is missing, empty or was taken in; false (logged, records only normalised, later saves held back) when it
// exists but cannot be read or is not a JSON object.
bool KT_Learning_LoadSettings() {
    KT_Learning_NormalizeSettings();
    const std::string path = KT_Learning_SettingsPath();
    std::string bytes;
    const LearningFile state = ReadLearningFile(path, bytes);
    if (state == LearningFile::kAbsent || (state == LearningFile::kRead && plain::TrimWhite(bytes).empty())) {
        g_settingsHeldBack = false;
        return true;
    }
    const JsonDoc doc = state == LearningFile::kRead ? INT_KT_LearningParseObject(bytes) : JsonDoc();
    if (!doc) {
        g_settingsHeldBack = true;
        plain::Log(1, "KT_Learning_LoadSettings: cannot read " + path + "; it is kept and not saved over");
        return false;
    }
    const std::vector<StoredValue> values = StoredValues(doc.get());
    {
        const std::lock_guard<std::mutex> hold(KT_Learning_Lock());
        for (const StoredValue& value : values) {
            value.key->read(g_settings, g_lastCycle, value.text);
        }
        NormalizeLocked(g_settings, g_lastCycle);
    }
    g_settingsHeldBack = false;
    return true;
}

// Normalises the records and writes them to "learning_settings.json" in one atomic swap. False (logged, file
// untouched) when the write fails, and when the existing file was not taken in by the last load or cannot be read
// or parsed now: its content would otherwise be lost to values that never came from it.
bool KT_Learning_SaveSettings() {
    KT_LearningSettings settings;
    KT_LearningLastCycle cycle;
    {
        const std::lock_guard<std::mutex> hold(KT_Learning_Lock());
        NormalizeLocked(g_settings, g_lastCycle);
        settings = g_settings;
        cycle = g_lastCycle;
    }
    const std::string path = KT_Learning_SettingsPath();
    if (!SettingsFileReplaceable(path, g_settingsHeldBack)) {
        plain::Log(1, "KT_Learning_SaveSettings: " + path + " exists but was not read; it is not replaced");
        return false;
    }
    const JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return false;
    }
    for (const SettingsKey& key : kSettingsKeys) {
        TIQ_SetStr(doc.get(), key.path, key.write(settings, cycle));
    }
    const std::string text = TIQ_DocText(doc.get());
    return !text.empty() && KT_Learning_WriteTextFile(path, text);
}

KT_LearningFileState INT_KT_LearningReadFile(const std::string& path, std::string& bytes) {
    return ReadLearningFile(path, bytes);
}

JsonDoc INT_KT_LearningParseObject(const std::string& bytes) {
    JsonDoc doc(JSON_ParseStringAuto(bytes));
    if (doc && W_JSON_Node_GetType(W_JSON_Node_GetRootNode(doc.get())) != kJsonTypeObject) {
        doc.reset();
    }
    return doc;
}

// --- shared readers

// A value that is not a number (NaN) counts as below every range and becomes low.
double KT_Learning_Clamp(double value, double low, double high) {
    if (!(value >= low)) {
        value = low;
    }
    return value > high ? high : value;
}

int32_t KT_Learning_ClampInt(int32_t value, int32_t low, int32_t high) {
    if (value < low) {
        value = low;
    }
    return value > high ? high : value;
}

// The number at the path, written as a JSON number or as a numeric string; the default when the document is 0 or
// less or the path holds no such text. A non-numeric text reads as 0.
double KT_Learning_JsonNumber(int32_t doc, const std::string& path, double fallback) {
    if (doc <= 0) {
        return fallback;
    }
    bool found = false;
    const std::string text = plain::Trim(TIQ_NumText(doc, path, found));
    return text.empty() ? fallback : INT_TI_LeadingNumber(text);
}

std::string KT_Learning_JsonText(int32_t doc, const std::string& path, const std::string& fallback) {
    if (doc <= 0) {
        return fallback;
    }
    const std::string text = plain::Trim(TIQ_Str(doc, path));
    return text.empty() ? fallback : text;
}

// The index-th comma-separated field (1-based), trimmed; "" when there is no such field. No quoting.
std::string KT_Learning_CsvField(const std::string& line, int32_t index) {
    if (index < 1) {
        return std::string();
    }
    size_t from = 0;
    for (int32_t field = 1; field < index; ++field) {
        const size_t comma = line.find(',', from);
        if (comma == std::string::npos) {
            return std::string();
        }
        from = comma + 1;
    }
    const size_t end = line.find(',', from);
    return plain::Trim(line.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

std::string KT_Learning_StrategyTitle(const std::string& key) {
    const std::string k = plain::Lower(plain::Trim(key));
    if (k == "walk_forward") {
        return "Walk-Forward Validation";
    }
    if (k == "proposer_critic_judge") {
        return "Proposer-Critic-Judge";
    }
    return "AAR-PDCA Reflective Journal";
}
