// The tool table and the document commands of the editor (main thread only). The table lives from the first
// rebuild to the end of the run; every reload and every reset rebuilds it from the catalogue.
#include "editor/editor_config.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/config_verify.h"
#include "config/feature_flags.h"
#include "config/key_verify.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "editor/editor_aliases.h"
#include "editor/editor_catalog.h"
#include "editor/editor_categories.h"
#include "editor/editor_dialog.h"
#include "editor/editor_settings.h"
#include "editor/editor_tools.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

constexpr int32_t kProgressEvery = 50;       // stored states applied between two progress reports
constexpr size_t kVerifyMessageChars = 120;  // of a verifier's message in the post-save detail
constexpr wchar_t kConfigName[] = L"mcp_config.json";

struct ToolEntry {
    std::string name;
    int32_t state = 0;
    int32_t known = 0;
    bool applied = false;  // set by a line under the tool's own name during one rebuild or overlay
};

std::vector<ToolEntry> g_tools;  // entry i at g_tools[i - 1]

std::string INT_Key(const std::string& name) {
    return plain::Upper(plain::Trim(name));
}

// The canonical name of a catalogue or file name and whether the name was an alias of it.
std::string INT_Canonical(const std::string& name, bool& isAlias) {
    std::string canonical = Tool_ResolveAlias(name);
    if (canonical.empty()) {
        canonical = name;
    }
    isAlias = INT_Key(canonical) != plain::Upper(name);
    return canonical;
}

void INT_ClearApplied() {
    for (ToolEntry& t : g_tools) {
        t.applied = false;
    }
}

void INT_Status(HWND hDlg, const std::wstring& text) {
    UI_SetStatus(hDlg, text);
    UI_PumpStep(hDlg);
}

void INT_LoadProgress(HWND hDlg, int32_t done, int32_t count) {
    if (hDlg != nullptr) {
        INT_Status(hDlg, L"Loading tools: " + std::to_wstring(done) + L"/" + std::to_wstring(count));
    }
}

std::wstring INT_JsonError() {
    return W_JSON_GetLastErrorText();
}

// One provider's part of the post-save detail, empty when its key verified.
std::string INT_VerifyPart(int32_t doc, const std::string& key, const std::string& provider, const char* label) {
    int32_t verdict = 0;
    int32_t http = 0;
    std::string message;
    MCPV_LoadAndVerifyProviderKey(doc, key, key, provider, verdict, http, message);
    if (verdict == kCredentialValid) {
        return std::string();
    }
    std::string part = std::string(label) + "=" + INT_ConfigVerify_StateName(verdict) + "/" + std::to_string(http);
    const std::string trimmed = plain::Trim(message);
    if (!trimmed.empty()) {
        part += " (" + trimmed.substr(0, kVerifyMessageChars) + ")";
    }
    return part;
}

void INT_EndSave(HWND hDlg) {
    UI_SetBusy(hDlg, false);
    UI_SetSaveRunning(false);
}

}  // namespace

int32_t ToolState_Base(int32_t code) {
    const int32_t base = code & 3;
    return base == 3 ? 2 : base;
}

int32_t ToolState_IsEssential(int32_t code) {
    return (code >> 2) & 1;
}

int32_t ToolState_Compose(int32_t base, int32_t essential) {
    return ToolState_Base(base) + (essential != 0 ? 4 : 0);
}

int32_t ToolState_Normalize(int32_t code) {
    return ToolState_Compose(ToolState_Base(code), ToolState_IsEssential(code));
}

std::wstring ToolState_Name(int32_t code) {
    switch (ToolState_Base(code)) {
        case 1:
            return L"Enabled";
        case 2:
            return L"AskUser";
        default:
            return L"Disabled";
    }
}

double UI_NumericValue(const std::wstring& text) {
    const std::string t = HTP_WideToUtf8(plain::Trim(text));
    size_t end = 0;
    if (end < t.size() && (t[end] == '+' || t[end] == '-')) {
        ++end;
    }
    const size_t digitsFrom = end;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') {
        ++end;
    }
    if (end < t.size() && t[end] == '.') {
        ++end;
        while (end < t.size() && t[end] >= '0' && t[end] <= '9') {
            ++end;
        }
    }
    const std::string number = t.substr(0, end);
    if (end == digitsFrom || number == "+." || number == "-." || number == ".") {
        return 0.0;
    }
    return std::strtod(number.c_str(), nullptr);
}

int32_t UI_RoundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
    if (rounded >= 2147483647.0) {
        return 2147483647;
    }
    if (rounded <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(rounded);
}

int32_t Tool_Count() {
    return static_cast<int32_t>(g_tools.size());
}

int32_t Tool_TableUpperBound() {
    return Tool_Count();
}

std::string Tool_Name(int32_t index) {
    return index >= 1 && index <= Tool_Count() ? g_tools[index - 1].name : std::string();
}

int32_t Tool_State(int32_t index) {
    return index >= 1 && index <= Tool_Count() ? g_tools[index - 1].state : 0;
}

int32_t Tool_Known(int32_t index) {
    return index >= 1 && index <= Tool_Count() ? g_tools[index - 1].known : 0;
}

void Tool_SetState(int32_t index, int32_t code) {
    if (index >= 1 && index <= Tool_Count()) {
        g_tools[index - 1].state = code;
    }
}

int32_t Tool_FindIndex(const std::string& name) {
    const std::string wanted = INT_Key(name);
    for (int32_t i = 0; i < Tool_Count(); ++i) {
        if (INT_Key(g_tools[i].name) == wanted) {
            return i + 1;
        }
    }
    return 0;
}

void Tool_Append(const std::string& name, int32_t state, int32_t known) {
    g_tools.push_back(ToolEntry{name, state, known, false});
}

void Tool_ClearTable() {
    g_tools.clear();
}

bool Tool_IsEditorHidden(const std::string& name) {
    const std::string u = INT_Key(name);
    return u == "ZOL_SERVER_ASSISTANT" || u == "TASK_CHECK_RESULT" || plain::StartsWith(u, "TASKTOOLS::") ||
           plain::StartsWith(u, "USERTOOLS::") || plain::StartsWith(u, "RUN::");
}

void Tool_ParseDefaults() {
    const int32_t n = Tool_CatalogCount();
    if (n <= 0) {
        return;
    }
    Tool_ClearTable();
    for (int32_t i = 1; i <= n; ++i) {
        const std::string entry = Tool_CatalogEntry(i);
        if (entry.empty()) {
            continue;
        }
        const size_t eq = entry.rfind('=');
        const std::string name = plain::Trim(eq == std::string::npos ? entry : entry.substr(0, eq));
        const std::string value = eq == std::string::npos ? "0" : entry.substr(eq + 1);
        bool isAlias = false;
        const std::string canonical = INT_Canonical(name, isAlias);
        const int32_t code = ToolState_Normalize(UI_RoundHalfEven(UI_NumericValue(HTP_Utf8ToWide(value))));
        const int32_t index = Tool_FindIndex(canonical);
        if (index == 0) {
            Tool_Append(canonical, code, 1);
            g_tools.back().applied = !isAlias;
            continue;
        }
        ToolEntry& t = g_tools[index - 1];
        if (isAlias && t.applied) {
            continue;  // a line under the tool's own name beats every alias line
        }
        t.state = code;
        t.applied = t.applied || !isAlias;
    }
}

void Tool_LoadStatesFromConfig(HWND hDlg, int32_t doc) {
    std::vector<FeatureFlagEntry> flags;
    const int32_t count = MCP_Config_ReadFeatureFlagList(doc, flags);
    INT_LoadProgress(hDlg, 0, count);
    INT_ClearApplied();
    for (int32_t i = 1; i <= count; ++i) {
        const std::string key = plain::Trim(HTP_WideToUtf8(flags[i - 1].name));
        bool isAlias = false;
        const std::string canonical = INT_Canonical(key, isAlias);
        if (Tool_IsEditorHidden(canonical) || Tool_IsEditorHidden(key)) {
            continue;
        }
        int32_t index = Tool_FindIndex(canonical);
        if (index == 0 && INT_Key(canonical) != plain::Upper(key)) {
            index = Tool_FindIndex(key);
        }
        if (index < 1) {
            continue;  // no entry for tools outside the catalogue
        }
        ToolEntry& t = g_tools[index - 1];
        if (isAlias && t.applied) {
            continue;
        }
        t.state = ToolState_Normalize(flags[i - 1].state);
        t.applied = t.applied || !isAlias;
        if (i % kProgressEvery == 0 || i == count) {
            INT_LoadProgress(hDlg, i, count);
        }
    }
}

void Tool_SetAllStates(int32_t state) {
    for (ToolEntry& t : g_tools) {
        t.state = ToolState_Compose(ToolState_Base(state), ToolState_IsEssential(t.state));
    }
}

std::wstring Tool_StateSnapshot(const std::wstring& label) {
    int32_t counts[3] = {0, 0, 0};
    int32_t essential = 0;
    for (const ToolEntry& t : g_tools) {
        ++counts[ToolState_Base(t.state)];
        essential += ToolState_IsEssential(t.state);
    }
    return label + L": " + CFG_ConfigPath() + L" | Disabled=" + std::to_wstring(counts[0]) + L"  Enabled=" +
           std::to_wstring(counts[1]) + L"  AskUser=" + std::to_wstring(counts[2]) + L"  Essential=" +
           std::to_wstring(essential);
}

namespace {

int32_t INT_LoadDoc(const std::wstring& path) {
    INT_JSON_SetError("", "", kJsonErrNone);
    const int32_t doc = MCP_ConfigIO_LoadFromFile(path, kConfigName);
    if (doc <= 0) {
        if (W_JSON_GetLastError() == kJsonErrNone) {
            INT_JSON_SetError("CFG_LoadDocAuto",
                              "cannot read " + HTP_WideToUtf8(path) + " (missing, empty or too large)",
                              kJsonErrInternal);
        }
        MCP_Log(kLogError, L"CFG_LoadDocAuto: " + INT_JsonError());
        return 0;
    }
    return doc;
}

}  // namespace

int32_t CFG_LoadDocAuto() {
    return INT_LoadDoc(CFG_ConfigPath());
}

bool CFG_ResetFeatureFlags(int32_t doc) {
    if (doc <= 0) {
        return false;
    }
    if (W_JSON_FindNodeByPath(doc, L"featureFlags") > 0 && W_JSON_ObjectRemoveKey(doc, L"featureFlags") != 0) {
        return false;
    }
    return W_JSON_EnsureObjectByPath(doc, L"featureFlags") == 0;
}

std::string CFG_PostSaveVerify(const std::wstring& path) {
    JsonDoc doc(MCP_ConfigIO_LoadFromFile(path, kConfigName));
    if (!doc) {
        return "cannot reload saved config file.";
    }
    std::string detail = INT_VerifyPart(doc.get(), "OpenAIAPIKey", "OPENAI", "OpenAI");
    const std::string router = INT_VerifyPart(doc.get(), "OpenRouterAPIKey", "OPENROUTER", "OpenRouter");
    if (!router.empty()) {
        detail += (plain::Trim(detail).empty() ? "" : "; ") + router;
    }
    return detail;
}

void UI_ReloadAll(HWND hDlg) {
    if (UI_IsReloadRunning()) {
        UI_SetStatus(hDlg, L"Reload already in progress...");
        return;
    }
    UI_SetReloadRunning(true);
    UI_SetBusy(hDlg, true);
    INT_Status(hDlg, L"Loading: opening config file...");
    JsonDoc doc(CFG_LoadDocAuto());
    if (doc) {
        INT_Status(hDlg, L"Loading: defaults...");
        Tool_ParseDefaults();
        INT_Status(hDlg, L"Loading: saved states...");
        Tool_LoadStatesFromConfig(hDlg, doc.get());
        INT_Status(hDlg, L"Loading: filling tool list...");
        UI_FillToolList(hDlg);
        INT_Status(hDlg, L"Loading: settings...");
        UI_LoadSettings(hDlg, doc.get());
        doc.reset();
        UI_UpdateCaption(hDlg);
        UI_SetStatus(hDlg, Tool_StateSnapshot(L"Loaded"));
    } else {
        const std::wstring reason = INT_JsonError();
        UI_LoadDefaults(hDlg);
        UI_SetStatus(hDlg, L"Load failed, using defaults: " + reason);
        UI_UpdateCaption(hDlg);
    }
    UI_SetBusy(hDlg, false);
    UI_SetReloadRunning(false);
}

void UI_LoadDefaults(HWND hDlg) {
    UI_SetStatus(hDlg, L"");
    Tool_ParseDefaults();
    UI_FillToolList(hDlg);
    UI_ResetCredentialDefaults();
    UI_ResetSettingParts();
    if (hDlg != nullptr) {
        CheckDlgButton(hDlg, kEdLocalOnly, BST_CHECKED);
        UI_FillLogLevelCombo(hDlg);
        SetDlgItemTextW(hDlg, kEdPort, L"5555");
        SetDlgItemTextW(hDlg, kEdSession, L"300");
        SetDlgItemTextW(hDlg, kEdIqTimeout, L"90");
        SetDlgItemTextW(hDlg, kEdIqMax, L"360");
        UI_FillRegistrationModeCombo(hDlg);
        UI_SelectRegistrationMode(hDlg, 0);
        SetDlgItemTextW(hDlg, kEdCategories, HTP_Utf8ToWide(Cat_BuildCsv(0)).c_str());
    }
    UI_SetStatus(hDlg, Tool_StateSnapshot(L"Defaults loaded (not saved)"));
}

// A file that exists but does not load is never replaced: the user's file may only be damaged in part, and a
// save from "{}" would drop every key the editor does not manage. Only a missing file starts from "{}".
namespace {

// Applies the window's state to a fresh copy of the document in `source` and writes it to the current
// configuration file, so that the keys the editor does not manage go along unchanged.
void INT_SaveFrom(HWND hDlg, const std::wstring& source) {
    if (UI_IsSaveRunning()) {
        UI_SetStatus(hDlg, L"Save already in progress...");
        return;
    }
    UI_SetSaveRunning(true);
    UI_SetBusy(hDlg, true);
    INT_Status(hDlg, L"Saving: opening config file...");
    const std::wstring path = CFG_ConfigPath();
    JsonDoc doc(INT_LoadDoc(source));
    if (doc && W_JSON_Node_GetType(W_JSON_GetStartingNode(doc.get())) != kJsonTypeObject) {
        doc.reset();
        INT_JSON_SetError("UI_Save", "the file holds no JSON object", kJsonErrType);
    }
    if (!doc) {
        const std::wstring reason = INT_JsonError();
        if (UTL_FileExistsW(source) != 0) {
            MCP_Log(kLogError, L"UI_Save: refused to save over " + source + L", which does not load, into " + path);
            UI_SetStatus(hDlg,
                         L"Save failed: the existing file does not load and was left unchanged (" + reason + L")");
            INT_EndSave(hDlg);
            return;
        }
        doc.reset(W_JSON_ParseString(std::wstring(L"{}")));
        if (!doc) {
            UI_SetStatus(hDlg, L"Create new config failed: " + INT_JsonError());
            INT_EndSave(hDlg);
            return;
        }
        UI_SetStatus(hDlg, L"No config found. Creating new mcp_config.json...");
    }
    INT_Status(hDlg, L"Saving: applying changes...");
    if (ApplyChangesToDoc(hDlg, doc.get()) == 0) {
        MCP_Log(kLogError, L"UI_Save: applying the window's state failed: " + INT_JsonError());
        UI_SetStatus(hDlg, L"Apply failed: " + INT_JsonError());
        INT_EndSave(hDlg);
        return;
    }
    INT_Status(hDlg, L"Saving: writing file...");
    const int32_t err = MCP_ConfigIO_SaveToFile(doc.get(), path, kConfigName, 1, 2, 1);
    if (err != 0) {
        MCP_Log(kLogError, L"UI_Save: writing " + path + L" failed with code " + std::to_wstring(err));
        std::wstring reason = INT_JsonError();
        if (reason.empty()) {
            reason = L"cannot write " + path;
        }
        UI_SetStatus(hDlg, L"Save failed: " + reason);
        INT_EndSave(hDlg);
        return;
    }
    const std::string verify = CFG_PostSaveVerify(path);
    UI_UpdateCaption(hDlg);
    UI_SetStatus(hDlg, plain::Trim(verify).empty() ? Tool_StateSnapshot(L"Saved")
                                                   : L"Saved, but post-save verify failed: " + HTP_Utf8ToWide(verify));
    INT_EndSave(hDlg);
}

}  // namespace

void UI_Save(HWND hDlg) {
    INT_SaveFrom(hDlg, CFG_ConfigPath());
}

void UI_SaveAs(HWND hDlg, const std::wstring& path) {
    const std::wstring source = CFG_ConfigPath();
    UI_SetCurrentConfigPath(path);
    UI_UpdateCaption(hDlg);
    INT_SaveFrom(hDlg, source);
}
