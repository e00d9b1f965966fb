// Chat settings in the registry, their text forms, the composer's research fields and the autosave files. State:
// the settings record of the chat window (LMChat_Settings); the files are written whole and atomically.
#include "ui/chat/chat_settings.h"

#include <cmath>
#include <cstdlib>

#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_files.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_window.h"

namespace {

// Moves the chat settings between one shared record, the registry, the composer's research fields
// and the user's typed text, and keeps autosave copies of the conversation and the draft. Numbers
// are stored in the registry as decimal text and come back through the same parser that reads the
// text boxes. The research settings are normalized after loading and before saving, so
// out-of-range values are replaced or clamped at both ends. Autosaving and draft recovery both
// depend on the record's AutoSaveConversation switch.
constexpr DWORD kRegTextBytes = 4096;
const char* const kSection = "LMChat";

// Rounds halves away from zero, so 2.5 gives 3, and pins values beyond the 32-bit range to its
// ends. The checks must come before lround, whose result is unspecified when the value does not
// fit into a long.
int32_t INT_Round(double value) {
    if (!(value == value)) {  // NaN
        return 0;
    }
    if (value > 2147483647.0) {
        return 2147483647;
    }
    if (value < -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(std::lround(value));
}

// The number before the unit letter, times the unit, rounded to whole seconds.
int32_t INT_ParseDuration(const std::string& text, bool bareIsMinutes) {
    const std::string t = plain::Upper(plain::Trim(text));
    // The text must not be blank, since back() needs a character; both callers deal with blank
    // text first.
    const char last = t.back();
    const std::string head = t.substr(0, t.size() - 1);
    if (last == 'H') {
        // A fraction works as well: "1.5h" gives 1.5 * 3600 = 5400 seconds. A unit letter without
        // a number gives 0, which the callers' clamping turns into their fallback.
        return INT_Round(LMChat_LeadingNumber(head) * 3600.0);
    }
    if (last == 'M') {
        return INT_Round(LMChat_LeadingNumber(head) * 60.0);
    }
    if (last == 'S') {
        return INT_Round(LMChat_LeadingNumber(head));
    }
    // A bare number is minutes for the time budget and seconds for time-outs: "15" is 900 in the
    // first case and 15 in the second.
    return INT_Round(LMChat_LeadingNumber(t) * (bareIsMinutes ? 60.0 : 1.0));
}

std::string INT_TempFolder() {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"TEMP", buffer, MAX_PATH * 2);
    std::string folder;
    // The call returns 0 when the variable is not set and the needed size when the buffer is too
    // small; in both cases the folder stays empty and the current folder is used.
    if (n > 0 && n < MAX_PATH * 2) {
        folder = plain::Trim(plain::Utf8(std::wstring(buffer, n)));
    }
    if (folder.empty()) {
        return ".";  // the current folder
    }
    // The path builders add their own backslash, so a trailing one is removed here.
    if (folder.back() == '\\') {
        folder.pop_back();
    }
    return folder;
}

// A file that does not exist is no error; a failed deletion is only logged.
void INT_DeleteIfExists(const std::string& path) {
    if (LMChat_FileExists(path) && DeleteFileW(plain::Wide(path).c_str()) == FALSE) {
        MCP_Log(kLogWarn, "LMChat_DeleteAutosaveFiles: could not delete " + path);
    }
}

// Brings any non-zero value to 1, including the -1 that LMChat_SaveUISettings stores for "on".
int32_t INT_Switch(int32_t value) {
    return value != 0 ? 1 : 0;
}

}  // namespace

// --- registry

std::string LMChat_RegKeyPath(const std::string& section) {
    const std::string s = plain::Trim(section);
    const std::string upper = plain::Upper(s);
    return upper.empty() || upper == "LMCHAT" ? "Software\\MCP\\LMChat" : "Software\\MCP\\" + s;
}

// The fallback is returned for a blank name, a missing key or value, a value that is not text, one
// longer than 4096 bytes, and one that is blank after trimming. A stored blank text therefore
// cannot be told from a missing one.
std::string LMChat_RegGetText(const std::string& section, const std::string& name, const std::string& fallback) {
    const std::string valueName = plain::Trim(name);
    if (valueName.empty()) {
        return fallback;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, plain::Wide(LMChat_RegKeyPath(section)).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return fallback;
    }
    // One character more than the query may fill. The size passed to the query is in bytes, the
    // buffer's in characters.
    std::wstring buffer(kRegTextBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD type = 0;
    DWORD bytes = kRegTextBytes;
    const LSTATUS status = RegQueryValueExW(key, plain::Wide(valueName).c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(&buffer[0]), &bytes);
    RegCloseKey(key);
    // A number stored as REG_DWORD is refused as well; the integers here are kept as text.
    // REG_EXPAND_SZ text is returned without expanding its variables.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return fallback;
    }
    // The query reports the bytes it stored, with the terminator if the value has one. Registry
    // text need not end in a null, so the text is cut at the first null if there is one and
    // otherwise taken whole.
    buffer.resize(bytes / sizeof(wchar_t));
    const size_t nul = buffer.find(L'\0');
    const std::string text = plain::Trim(plain::Utf8(nul == std::wstring::npos ? buffer : buffer.substr(0, nul)));
    return text.empty() ? fallback : text;
}

// Creates the key when it is missing. Failures are logged and not reported to the caller; a blank
// name is ignored.
void LMChat_RegSetText(const std::string& section, const std::string& name, const std::string& text) {
    const std::string valueName = plain::Trim(name);
    if (valueName.empty()) {
        return;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, plain::Wide(LMChat_RegKeyPath(section)).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        MCP_Log(kLogWarn, "LMChat_RegSetText: could not open the settings key for " + valueName);
        return;
    }
    const std::wstring wide = plain::Wide(text);
    // The byte count includes the terminating null, as REG_SZ data requires.
    if (RegSetValueExW(key, plain::Wide(valueName).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                       static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS) {
        MCP_Log(kLogWarn, "LMChat_RegSetText: could not write " + valueName);
    }
    RegCloseKey(key);
}

// The fallback goes through as text, so a missing value comes back as the fallback itself. Stored
// text that does not start with a number gives 0 instead, which the research settings' clamping
// then replaces with a default.
int32_t LMChat_RegGetInt(const std::string& section, const std::string& name, int32_t fallback) {
    const std::string text = LMChat_RegGetText(section, name, std::to_string(fallback));
    return INT_Round(LMChat_LeadingNumber(text));
}

void LMChat_RegSetInt(const std::string& section, const std::string& name, int32_t value) {
    LMChat_RegSetText(section, name, std::to_string(value));
}

// --- numbers as text

double LMChat_LeadingNumber(const std::string& text) {
    const std::string t = plain::Trim(text);
    if (t.empty()) {
        return 0;
    }
    const char* begin = t.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value)) {
        return 0;
    }
    // strtod also reads hexadecimal and "inf"; only a decimal number counts.
    for (const char* c = begin; c < end; ++c) {
        if (*c == 'x' || *c == 'X' || *c == 'n' || *c == 'N') {
            return 0;
        }
    }
    return value;
}

// Zero and negative values mean "not set" and take the fallback, which is then clamped as well.
// With a fallback of 900 and a range of 60 to 7200, 0 becomes 900, 30 becomes 60 and 9000 becomes
// 7200.
int32_t LMChat_ClampSetting(int32_t value, int32_t fallback, int32_t minimum, int32_t maximum) {
    if (value <= 0) {
        value = fallback;
    }
    return LMChat_ClampRange(value, minimum, maximum);
}

// Uses the largest unit that divides the time evenly: 7200 gives "2h", 5400 gives "90m" and 90
// gives "90s". The unit letter is always written, so LMChat_ParseTimeBudget does not take seconds
// for minutes when it reads the text back.
std::string LMChat_FormatTimeBudget(int32_t seconds) {
    const int32_t s = LMChat_ClampSetting(seconds, 60, 15, 7200);
    if (s % 3600 == 0) {
        return std::to_string(s / 3600) + "h";
    }
    if (s % 60 == 0) {
        return std::to_string(s / 60) + "m";
    }
    return std::to_string(s) + "s";
}

// Blank text gives 900 seconds. Short times are raised to a minute, so "30s" becomes 60.
int32_t LMChat_ParseTimeBudget(const std::string& text) {
    if (plain::Trim(text).empty()) {
        return 900;
    }
    return LMChat_ClampSetting(INT_ParseDuration(text, true), 900, 60, 7200);
}

// Blank text returns the fallback as it is; a fallback used for a zero or negative number is
// clamped to 15 to 3600 seconds.
int32_t LMChat_ParseTimeoutText(const std::string& text, int32_t fallback) {
    if (plain::Trim(text).empty()) {
        return fallback;
    }
    return LMChat_ClampSetting(INT_ParseDuration(text, false), fallback, 15, 3600);
}

// Blank, zero and negative input keep the fallback, or 1 when that is not positive either; "500"
// is cut to 300.
int32_t LMChat_ParseResearchDepth(const std::string& text, int32_t fallback) {
    int32_t depth = INT_Round(LMChat_LeadingNumber(text));
    if (depth <= 0) {
        depth = fallback > 0 ? fallback : 1;
    }
    return depth > 300 ? 300 : depth;
}

// Rounds to the nearest power of two from 256 to 131072, with ties going down. For 5000 the
// neighbours are 4096 and 8192, at distances of 904 and 3192, so 4096 wins; 6144 lies halfway and
// also gives 4096. Zero and negative values give 4096.
int32_t LMChat_SnapMaxTokens(int32_t value) {
    const int32_t v = LMChat_ClampSetting(value, 4096, 256, 131072);
    int32_t lower = 256;
    while (lower * 2 <= v) {
        lower *= 2;
    }
    if (lower == v || lower == 131072) {
        return lower;
    }
    const int32_t upper = lower * 2;
    return v - lower <= upper - v ? lower : upper;
}

int32_t LMChat_ParseMaxTokens(const std::string& text) {
    return LMChat_SnapMaxTokens(INT_Round(LMChat_LeadingNumber(text)));
}

// Adds the ten powers of two from 256 to 131072 and selects the one nearest to `value`; 4096 is at
// index 4. The combo must be empty beforehand and keep the order of insertion, because the
// selection counts only the entries added here.
void LMChat_FillMaxTokensCombo(HWND dialog, int32_t id, int32_t value) {
    const int32_t snapped = LMChat_SnapMaxTokens(value);
    int32_t index = 0;
    int32_t selected = 0;
    for (int32_t tokens = 256; tokens <= 131072; tokens *= 2, ++index) {
        LMChat_ComboAddString(dialog, id, std::to_string(tokens));
        if (tokens == snapped) {
            selected = index;
        }
    }
    LMChat_ComboSetSel(dialog, id, selected);
}

// --- the record

void LMChat_NormalizeResearchSettings() {
    LMChat_SettingsRecord& s = LMChat_Settings();
    s.ResearchTimeBudgetSec = LMChat_ClampSetting(s.ResearchTimeBudgetSec, 900, 60, 7200);
    s.ResearchMaxDepth = s.ResearchMaxDepth <= 0 ? 6 : s.ResearchMaxDepth > 300 ? 300 : s.ResearchMaxDepth;
    s.ResearchIncludeSources = INT_Switch(s.ResearchIncludeSources);
    s.IQSoftTimeoutSec = LMChat_ClampSetting(s.IQSoftTimeoutSec, 120, 15, 3600);
    s.ResearchIQSoftTimeoutSec = LMChat_ClampSetting(s.ResearchIQSoftTimeoutSec, 360, 15, 7200);
    s.MaxTokens = LMChat_SnapMaxTokens(s.MaxTokens);
}

void LMChat_LoadResearchSettings() {
    // The record's current values serve as fallbacks, so a name missing from the registry leaves
    // its setting alone. Normalizing has to wait until all the values are read.
    LMChat_SettingsRecord& s = LMChat_Settings();
    s.ResearchTimeBudgetSec = LMChat_RegGetInt(kSection, "ResearchTimeBudgetSec", s.ResearchTimeBudgetSec);
    s.ResearchMaxDepth = LMChat_RegGetInt(kSection, "ResearchMaxDepth", s.ResearchMaxDepth);
    s.ResearchIncludeSources = LMChat_RegGetInt(kSection, "ResearchIncludeSources", s.ResearchIncludeSources);
    s.IQSoftTimeoutSec = LMChat_RegGetInt(kSection, "IQSoftTimeoutSec", s.IQSoftTimeoutSec);
    s.ResearchIQSoftTimeoutSec = LMChat_RegGetInt(kSection, "ResearchIQSoftTimeoutSec", s.ResearchIQSoftTimeoutSec);
    s.MaxTokens = LMChat_RegGetInt(kSection, "MaxTokens", s.MaxTokens);
    LMChat_NormalizeResearchSettings();
}

void LMChat_SaveResearchSettings() {
    // Corrects the live record itself, so the registry and the running window hold the same values
    // afterwards.
    LMChat_NormalizeResearchSettings();
    const LMChat_SettingsRecord& s = LMChat_Settings();
    LMChat_RegSetInt(kSection, "ResearchTimeBudgetSec", s.ResearchTimeBudgetSec);
    LMChat_RegSetInt(kSection, "ResearchMaxDepth", s.ResearchMaxDepth);
    LMChat_RegSetInt(kSection, "ResearchIncludeSources", s.ResearchIncludeSources);
    LMChat_RegSetInt(kSection, "IQSoftTimeoutSec", s.IQSoftTimeoutSec);
    LMChat_RegSetInt(kSection, "ResearchIQSoftTimeoutSec", s.ResearchIQSoftTimeoutSec);
    LMChat_RegSetInt(kSection, "MaxTokens", s.MaxTokens);
}

void LMChat_LoadUISettings() {
    LMChat_SettingsRecord& s = LMChat_Settings();
    // The stored -1 becomes 1 in the record. Text without a number reads as 0 and so turns the
    // switch off.
    s.AutoSaveConversation = INT_Switch(LMChat_RegGetInt(kSection, "AutoSaveConversation", s.AutoSaveConversation));
    s.ConfirmDestructive = INT_Switch(LMChat_RegGetInt(kSection, "ConfirmDestructive", s.ConfirmDestructive));
    s.ShowThinkingDefault = INT_Switch(LMChat_RegGetInt(kSection, "ShowThinkingDefault", s.ShowThinkingDefault));
    s.WordWrapEnabled = INT_Switch(LMChat_RegGetInt(kSection, "WordWrapEnabled", s.WordWrapEnabled));
    s.UIFontPointSize = LMChat_ClampFontPoints(LMChat_RegGetInt(kSection, "UIFontPointSize", s.UIFontPointSize));
}

// Switches are stored as "-1" (on) and "0" (off), as the dialog's check boxes read them.
void LMChat_SaveUISettings() {
    const LMChat_SettingsRecord& s = LMChat_Settings();
    const auto flag = [](int32_t v) { return v != 0 ? -1 : 0; };
    LMChat_RegSetInt(kSection, "AutoSaveConversation", flag(s.AutoSaveConversation));
    LMChat_RegSetInt(kSection, "ConfirmDestructive", flag(s.ConfirmDestructive));
    LMChat_RegSetInt(kSection, "ShowThinkingDefault", flag(s.ShowThinkingDefault));
    LMChat_RegSetInt(kSection, "WordWrapEnabled", flag(s.WordWrapEnabled));
    LMChat_RegSetInt(kSection, "UIFontPointSize", s.UIFontPointSize);
}

int32_t LMChat_NormalizeMaxTokens() {
    LMChat_Settings().MaxTokens = LMChat_SnapMaxTokens(LMChat_Settings().MaxTokens);
    return LMChat_Settings().MaxTokens;
}

void LMChat_ShowResearchSettings(HWND window) {
    // The time box stands for the whole group of research fields: without it nothing is shown.
    if (window == nullptr || GetDlgItem(window, kLMChatTimeBox) == nullptr) {
        return;
    }
    const LMChat_SettingsRecord& s = LMChat_Settings();
    LMChat_SetCtlText(window, kLMChatTimeBox, LMChat_FormatTimeBudget(s.ResearchTimeBudgetSec));
    LMChat_SetCtlText(window, kLMChatDepthBox, std::to_string(s.ResearchMaxDepth));
    LMChat_SetCheck(window, kLMChatIncludeSources, s.ResearchIncludeSources);
}

// Takes the composer's fields into the record and then shows the result again, so the user sees
// what was understood: "15" in the time box becomes 900 seconds and reappears as "15m". A blank
// depth keeps the previous one.
void LMChat_ReadResearchControls(HWND window) {
    if (window == nullptr || GetDlgItem(window, kLMChatTimeBox) == nullptr) {
        return;
    }
    LMChat_SettingsRecord& s = LMChat_Settings();
    s.ResearchTimeBudgetSec = LMChat_ParseTimeBudget(LMChat_GetCtlText(window, kLMChatTimeBox));
    s.ResearchMaxDepth = LMChat_ParseResearchDepth(LMChat_GetCtlText(window, kLMChatDepthBox), s.ResearchMaxDepth);
    s.ResearchIncludeSources = LMChat_GetCheck(window, kLMChatIncludeSources) != 0 ? 1 : 0;
    LMChat_ShowResearchSettings(window);
}

// --- autosave

std::string LMChat_AutosaveConversationPath() {
    return INT_TempFolder() + "\\LMChat_Autosave_Conversation.txt";
}

std::string LMChat_AutosaveDraftPath() {
    return INT_TempFolder() + "\\LMChat_Autosave_Draft.txt";
}

// Rewrites both files on each call while autosaving is on. Without a window the draft is written
// empty, which replaces an earlier draft.
void LMChat_Autosave(HWND window) {
    if (LMChat_Settings().AutoSaveConversation == 0) {
        return;
    }
    LMChat_WriteTextFile(LMChat_AutosaveConversationPath(), LMChat_BuildTranscript());
    LMChat_WriteTextFile(LMChat_AutosaveDraftPath(), window != nullptr ? LMChat_GetCtlText(window, kLMChatInput) : "");
}

void LMChat_MarkChanged(HWND window) {
    LMChat_Autosave(window);
}

void LMChat_DeleteAutosaveFiles() {
    INT_DeleteIfExists(LMChat_AutosaveConversationPath());
    INT_DeleteIfExists(LMChat_AutosaveDraftPath());
}

void LMChat_RecoverDraft(HWND window) {
    // Text already in the input box wins over the saved draft, so recovery does not overwrite what
    // the user has typed.
    if (window == nullptr || LMChat_Settings().AutoSaveConversation == 0 ||
        !plain::Trim(LMChat_GetCtlText(window, kLMChatInput)).empty()) {
        return;
    }
    std::string draft;
    if (!LMChat_ReadTextFile(LMChat_AutosaveDraftPath(), draft) || plain::Trim(draft).empty()) {
        return;
    }
    // The file may hold more than a message can take, so the draft is cut to the limit for user
    // text.
    LMChat_SetCtlText(window, kLMChatInput, LMChat_CutText(draft, kLMChatUserTextBytes));
    LMChat_SetCtlText(window, kLMChatStatusLine, "Recovered unsent draft from autosave.");
}

// Does nothing when the setting is off, the id has no node or the thinking text is blank, so
// callers need not check first.
void LMChat_MaybeShowThinking(HWND window, int32_t nodeId) {
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    if (LMChat_Settings().ShowThinkingDefault != 0 && node != nullptr && !plain::Trim(node->thinking).empty()) {
        LMChat_ShowThinking(window, nodeId);
    }
}
