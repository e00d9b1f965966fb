// Rules, transcript paths and the setup summary of the dialog arena.
//
// State: the rules-change guard (set only while the arena writes the rules field itself) and the file-dialog seam,
// both used on the arena window's thread only.
//
// Rules files: a file is read without write access and shared with other readers, so a read-only file, one another
// program is reading, or a file on a read-only share loads, and loading never creates a file. The bytes are UTF-8
// when they are valid UTF-8 (a leading byte-order mark is dropped), else text in the ANSI code page, which is what
// older files are. Saving writes the ANSI bytes when the text fits the code page, so that such files stay as they
// were, and UTF-8 otherwise; the file is replaced atomically.
#include "ui/arena/arena_rules.h"

#include <commdlg.h>

#include <cstdio>
#include <vector>

#include "ai/local/provider_names.h"
#include "config/atomic_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_slots.h"

namespace {

// The ids from here to kSummary name the arena window's controls; the helpers below reach a
// control through the window and one of these numbers.
constexpr int32_t kEnableDialog = 2002;
constexpr int32_t kTopic = 2105;
constexpr int32_t kRules = 2041;
constexpr int32_t kTemplates = 2112;
constexpr int32_t kRulesChars = 2117;
constexpr int32_t kStatus = 2111;
constexpr int32_t kSummary = 2129;
// The id arrays below hold one entry per slot and are indexed with slot - 1, so a higher count
// needs a further id in each of them. Slot 2, for example, uses box 2021, name field 2044 and
// voice list 2061.
constexpr int32_t kSlotCount = 3;
constexpr int32_t kUseBoxes[] = {2020, 2021, 2022};
constexpr int32_t kNameFields[] = {2043, 2044, 2045};
constexpr int32_t kIqButtons[] = {2024, 2025, 2026};
constexpr int32_t kVoiceBoxes[] = {2057, 2058, 2059};
constexpr int32_t kVoiceLists[] = {2060, 2061, 2062};
constexpr int32_t kSeedBoxes[] = {2046, 2047, 2048};
constexpr int32_t kOutBoxes[] = {2049, 2050, 2051};
constexpr int32_t kInBoxes[] = {2052, 2053, 2054};

// With three slots in use the model part of a name is at most 3 * 16 characters plus two "_"
// between them, 50 in all.
constexpr int32_t kTokenChars = 16;          // per model in a transcript name
constexpr int64_t kMaxRulesBytes = 1048576;  // a rules file larger than this is not loaded
constexpr DWORD kPathChars = 1024;           // the file dialog's name buffer
constexpr char kRulesFileName[] = "dialog_rules.txt";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Cleared outright after a write, not put back to its earlier value, so guarded writes must not be
// nested: the inner one would lower the guard while the outer is still writing.
bool g_rulesGuard = false;
DialogForm_BrowseFn g_browse = nullptr;

// The name is both the list entry and the lookup key, compared without regard to case. The text
// goes into the rules field as it stands, hence the CR LF line breaks.
struct RulesTemplate {
    const char* name;
    const char* text;
};
// The order matters: DialogForm_DefaultRules returns the first entry, and the combo box is filled
// in this sequence.
const RulesTemplate kTemplatesList[] = {
    {"Default",
     "1) Stay on the topic and be concise.\r\n"
     "2) One contribution at a time, max 5 sentences.\r\n"
     "3) Reference the sender name when you reply.\r\n"
     "4) If you disagree, explain why and propose an alternative.\r\n"
     "5) Speak as yourself - a person with your own view. Use first-person (I think, My view, I believe). Never "
     "refer to yourself as the model or this AI.\r\n"
     "6) Treat the other model as a person too - address them by name and engage with their ideas as you would "
     "with a human colleague."},
    {"Strict debate",
     "1) Stay strictly on topic; no fluff.\r\n"
     "2) One contribution at a time, max 4 sentences.\r\n"
     "3) Separate facts vs opinions; state assumptions.\r\n"
     "4) If you disagree, give a concrete counterexample or alternative.\r\n"
     "5) No ad hominem; critique ideas, not people.\r\n"
     "6) Use first-person. Address the other participant by name."},
    {"Socratic",
     "1) Ask clarifying questions before asserting.\r\n"
     "2) One question or claim at a time (max 4 sentences).\r\n"
     "3) Summarize the other person's point before responding.\r\n"
     "4) When disagreeing, propose a test/example to decide.\r\n"
     "5) Use first-person; address the other by name."},
    {"Steelman then rebut",
     "1) Start by steelmanning the other person's argument (best version).\r\n"
     "2) Then rebut with one strong counterargument and one concrete example.\r\n"
     "3) Max 5 sentences per turn.\r\n"
     "4) Use first-person; address the other by name."},
    {"Brainstorm then critique",
     "1) First, generate 3 options quickly (short sentences).\r\n"
     "2) Then critique each option in 1 sentence.\r\n"
     "3) End with your recommended option and why.\r\n"
     "4) Max 6 sentences total. Use first-person."},
    {"Fact-check",
     "1) Treat claims as hypotheses; ask for support.\r\n"
     "2) Separate what you know vs what you infer.\r\n"
     "3) If uncertain, say so and propose how to verify.\r\n"
     "4) Max 5 sentences. Use first-person; address the other by name."},
    {"Custom", ""},
};

// Other spellings that select a template; any unknown name gives the Default text.
struct TemplateAlias {
    // Has to be written in upper case: the name looked up is upper-cased before the comparison,
    // this side is not.
    const char* upper;
    // Has to be the name of an entry in kTemplatesList, since the lookup calls itself with it and
    // then ends in its first loop.
    const char* name;
};
const TemplateAlias kAliases[] = {{"STEELMAN THEN REBUTTAL", "Steelman then rebut"}, {"FACT CHECK", "Fact-check"}};

// Writes the rules field as the arena's own edit, not the user's.
void INT_WriteRulesField(HWND window, const std::string& text) {
    // The guard stays up for the whole call, so that a change notification handled during the
    // write finds it set.
    g_rulesGuard = true;
    DialogForm_SetCtlText(window, kRules, text);
    g_rulesGuard = false;
}

// Counts UTF-16 units, not bytes or visible characters: an accented letter of two UTF-8 bytes
// counts 1, an emoji stored as a surrogate pair counts 2, and so does a CR LF line break.
size_t INT_Chars(const std::string& utf8) {
    return plain::Wide(utf8).size();
}

std::string INT_SystemBrowse(HWND window, int32_t mode, const std::string& title, const std::string& initialName) {
    // One buffer carries the suggested name in and the chosen path out. It starts zero-filled and
    // the name is cut to 1023 characters, so a terminating zero is left.
    std::vector<wchar_t> file(kPathChars, L'\0');
    const std::wstring initial = plain::Wide(initialName).substr(0, kPathChars - 1);
    std::copy(initial.begin(), initial.end(), file.begin());
    // The folder and the caption are kept in locals because the structure holds only pointers,
    // which must stay valid until the dialog returns.
    const std::wstring folder = plain::Wide(DialogForm_DesktopFolder());
    const std::wstring caption = plain::Wide(title);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = window;
    // Pairs of label and pattern, each ended by a zero; the list ends with an extra zero, which
    // the literal's own terminator supplies.
    ofn.lpstrFilter = L"Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kPathChars;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = caption.c_str();
    ofn.lpstrDefExt = L"txt";
    ofn.Flags =
        OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (mode == 0 ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    const BOOL chosen = mode == 0 ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    // The system functions return zero for a cancel and for an error alike, so to the callers a
    // dialog that failed looks like one that was cancelled.
    return chosen ? plain::Trim(plain::Utf8(file.data())) : std::string();
}

std::string INT_Environment(const wchar_t* name) {
    // Without a buffer the call returns the size including the terminating zero, with one the
    // length without it: for the value "C:" first 3, then 2.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), size);
    // A result of size or more means the value grew between the two calls and was not copied; the
    // text is then empty, not cut short.
    value.resize(got < size ? got : 0);
    return plain::Utf8(value);
}

bool INT_IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(plain::Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a path that does
    // not exist would pass as a folder without the first test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string INT_ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // result is known to be whole. Otherwise the buffer doubles, 260 to 520 and so on, and the
        // call is repeated.
        if (got < path.size()) {
            path.resize(got);
            break;
        }
        path.resize(path.size() * 2);
    }
    return plain::Utf8(path.substr(0, path.find_last_of(L"\\/") + 1));
}

std::string INT_WithBackslash(const std::string& folder) {
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

std::string INT_Line(const std::string& text) {
    return text + "\r\n";
}

// Reads the slot's controls afresh and gives its block of the summary, closed by a blank line. The
// slot number starts at 1; empty fields show a placeholder, so that each line has a value.
std::string INT_SlotLines(HWND window, int32_t slot) {
    const size_t i = static_cast<size_t>(slot - 1);
    const std::string name = plain::Trim(DialogForm_GetCtlText(window, kNameFields[i]));
    const std::string provider = LMChat_ProviderDisplayName(DialogForm_GetSlotProvider(window, slot));
    const std::string model = DialogForm_GetSlotModel(window, slot);
    const std::string mode = plain::Trim(DialogForm_GetCtlText(window, kIqButtons[i]));
    const std::string voice = plain::Trim(DialogForm_GetCtlText(window, kVoiceLists[i]));
    std::string log = "    Log: ";
    log += DialogForm_GetCheck(window, kSeedBoxes[i]) ? "Seed " : "";
    log += DialogForm_GetCheck(window, kOutBoxes[i]) ? "Out " : "";
    log += DialogForm_GetCheck(window, kInBoxes[i]) ? "In" : "";
    return INT_Line(DialogForm_SlotLetter(slot) + ": " + (DialogForm_GetCheck(window, kUseBoxes[i]) ? "ON  " : "OFF ") +
                    (name.empty() ? "(no name)" : name)) +
           INT_Line("    Provider: " + (provider.empty() ? "LM-Studio" : provider)) +
           INT_Line("    Model: " + (model.empty() ? "(none)" : model)) +
           INT_Line("    Mode: " + (mode.empty() ? "(default)" : mode)) +
           INT_Line("    Voice: " +
                    (DialogForm_GetCheck(window, kVoiceBoxes[i]) ? "ON (" + voice + ")" : std::string("OFF"))) +
           INT_Line(log) + INT_Line("");
}

// Only slots switched on are checked for a model and a key. The order is missing models, topic,
// rules, then missing keys; an empty result tells DialogForm_UpdateSummary to leave out the
// heading.
std::string INT_Warnings(HWND window, bool topicEmpty, size_t rulesChars) {
    std::string warnings;
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        if (DialogForm_GetCheck(window, kUseBoxes[slot - 1]) && DialogForm_GetSlotModel(window, slot).empty()) {
            warnings += INT_Line("- Missing model for " + DialogForm_SlotLetter(slot));
        }
    }
    if (topicEmpty) {
        warnings += INT_Line("- Topic is empty.");
    }
    // The count is taken from the untrimmed text, so rules made of blanks alone raise no warning,
    // while a topic of blanks does because the caller trims it.
    if (rulesChars == 0) {
        warnings += INT_Line("- Rules are empty.");
    }
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        const std::string provider = DialogForm_GetSlotProvider(window, slot);
        // The provider "local" is exempt from the key check.
        if (DialogForm_GetCheck(window, kUseBoxes[slot - 1]) && provider != "local" &&
            !DialogForm_HasProviderKey(provider)) {
            warnings += INT_Line("- Missing API key for " + DialogForm_SlotLetter(slot) + " (" +
                                 LMChat_ProviderDisplayName(provider) + ").");
        }
    }
    return warnings;
}

}  // namespace

// --- rules templates

std::string DialogForm_DefaultRules() {
    return kTemplatesList[0].text;
}

// Tries the template names first, then the aliases, ignoring case and outer blanks: " fact check "
// becomes "FACT CHECK", matches no template, and the alias leads to the "Fact-check" text. An
// empty name gives an empty text, unlike an unknown one.
std::string DialogForm_RulesTemplateText(const std::string& name) {
    const std::string upper = plain::Upper(plain::Trim(name));
    if (upper.empty()) {
        return std::string();
    }
    for (const RulesTemplate& entry : kTemplatesList) {
        if (upper == plain::Upper(entry.name)) {
            return entry.text;
        }
    }
    for (const TemplateAlias& alias : kAliases) {
        if (upper == alias.upper) {
            return DialogForm_RulesTemplateText(alias.name);
        }
    }
    return DialogForm_DefaultRules();
}

void DialogForm_FillRulesTemplates(HWND window) {
    const HWND list = window != nullptr ? GetDlgItem(window, kTemplates) : nullptr;
    if (list == nullptr) {
        return;
    }
    // Emptied first, so that filling the list again does not double its entries.
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const RulesTemplate& entry : kTemplatesList) {
        DialogForm_AddComboItem(window, kTemplates, entry.name);
    }
    DialogForm_SelectComboText(window, kTemplates, "Default");
}

void DialogForm_ApplyRulesTemplate(HWND window, const std::string& name) {
    const std::string trimmed = plain::Trim(name);
    // "Custom" stands for rules the user wrote or loaded, so choosing it leaves the field as it
    // is.
    if (trimmed.empty() || plain::Upper(trimmed) == "CUSTOM") {
        return;
    }
    const std::string text = DialogForm_RulesTemplateText(trimmed);
    if (text.empty()) {
        return;
    }
    // Covers the selection as well as the text, since both are changed here by the arena. The
    // count and the summary come afterwards because they read the field back.
    g_rulesGuard = true;
    DialogForm_SelectComboText(window, kTemplates, trimmed);
    DialogForm_SetCtlText(window, kRules, text);
    g_rulesGuard = false;
    DialogForm_UpdateRulesChars(window);
    DialogForm_UpdateSummary(window);
    DialogForm_SetCtlText(window, kStatus, "Rules template: " + trimmed);
}

void DialogForm_UpdateRulesChars(HWND window) {
    // The token figure assumes four characters per token, rounded up: 10 characters give (10 + 3)
    // / 4 = 3, and an empty field gives 0.
    const size_t n = INT_Chars(DialogForm_GetCtlText(window, kRules));
    DialogForm_SetCtlText(window, kRulesChars,
                          "Chars: " + std::to_string(n) + "  (~" + std::to_string((n + 3) / 4) + " tok)");
}

bool DialogForm_RulesChangeGuard() {
    return g_rulesGuard;
}

// --- rules file

// False (rules untouched) when the file is missing, unreadable or larger than kMaxRulesBytes.
bool DialogForm_ReadRulesFile(const std::string& path, std::string& rules) {
    const std::wstring widePath = plain::Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    // Checked before reading, so that an oversized file is not brought into memory. The high half
    // of the size must be zero because the low half alone misleads: a file of 4 GiB plus 10 bytes
    // has a low half of 10. Exactly 1048576 bytes still pass.
    if (!GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow > kMaxRulesBytes) {
        return false;
    }
    std::string bytes;
    if (UTL_ReadFileBytesW(widePath, bytes) != 1) {
        return false;
    }
    // The mark goes before the conversion, so a file holding nothing else counts as empty.
    if (plain::StartsWith(bytes, kUtf8Bom)) {
        bytes.erase(0, 3);
    }
    const std::wstring utf8 = plain::CodePageToWideStrict(bytes, CP_UTF8);
    // An empty conversion of bytes that are not empty is the sign that they are not UTF-8, and
    // they are then read as ANSI. An empty file is told apart by its own test and loads as empty
    // rules.
    rules = plain::Utf8(bytes.empty() || !utf8.empty() ? utf8 : plain::AnsiToWide(bytes));
    return true;
}

bool DialogForm_WriteRulesFile(const std::string& path, const std::string& rules) {
    const std::wstring text = plain::Wide(rules);
    const std::string ansi = plain::WideToAnsi(text);
    // Converts to ANSI and back: a character the code page lacks returns changed or replaced, the
    // texts differ, and the UTF-8 bytes are written instead.
    const bool fitsAnsi = plain::AnsiToWide(ansi) == text;
    return UTL_AtomicWriteFileW(plain::Wide(path), fitsAnsi ? ansi : rules) == 1;
}

void DialogForm_LoadRules(HWND window) {
    const std::string path = DialogForm_BrowseTextFile(window, 0, "Load Rules", kRulesFileName);
    if (path.empty()) {
        return;
    }
    std::string rules;
    if (!DialogForm_ReadRulesFile(path, rules)) {
        MCP_Log(kLogWarn, "DialogForm_LoadRules: cannot read " + path);
        DialogForm_SetCtlText(window, kStatus, "Rules load failed.");
        return;
    }
    INT_WriteRulesField(window, rules);
    // The loaded text belongs to no template, so the selection moves to "Custom"; the count and
    // the summary are then rebuilt from the new field text.
    DialogForm_SelectComboText(window, kTemplates, "Custom");
    DialogForm_UpdateRulesChars(window);
    DialogForm_UpdateSummary(window);
    DialogForm_SetCtlText(window, kStatus, "Rules loaded: " + path);
}

void DialogForm_SaveRules(HWND window) {
    const std::string path = DialogForm_BrowseTextFile(window, 1, "Save Rules", kRulesFileName);
    if (path.empty()) {
        return;
    }
    // The field's text is saved untrimmed, and the template selection stays as it is.
    if (!DialogForm_WriteRulesFile(path, DialogForm_GetCtlText(window, kRules))) {
        MCP_Log(kLogWarn, "DialogForm_SaveRules: cannot write " + path);
        DialogForm_SetCtlText(window, kStatus, "Rules save failed.");
        return;
    }
    DialogForm_SetCtlText(window, kStatus, "Rules saved: " + path);
}

// --- file dialogs

std::string DialogForm_BrowseTextFile(HWND window,
                                      int32_t mode,
                                      const std::string& title,
                                      const std::string& initialName) {
    // Chosen at each call, so a change of the seam takes effect with the next dialog.
    const DialogForm_BrowseFn browse = g_browse != nullptr ? g_browse : &INT_SystemBrowse;
    return browse(window, mode, title, initialName);
}

void DialogForm_SetBrowseFn(DialogForm_BrowseFn fn) {
    g_browse = fn;
}

// --- transcript paths

// The user's Desktop when it exists, else the program's folder.
std::string DialogForm_DesktopFolder() {
    std::string home = INT_Environment(L"USERPROFILE");
    if (home.empty()) {
        // The two parts join without a separator because the path part begins with its own
        // backslash, as in "D:" and "\Home". If neither is set the result is empty and the Desktop
        // is not tried.
        home = INT_Environment(L"HOMEDRIVE") + INT_Environment(L"HOMEPATH");
    }
    if (!home.empty()) {
        const std::string desktop = INT_WithBackslash(home) + "Desktop\\";
        if (INT_IsFolder(desktop)) {
            return desktop;
        }
    }
    return INT_WithBackslash(INT_ProgramFolder());
}

// A provider prefix goes; characters a file name cannot hold become "-", blanks "_".
std::string DialogForm_FileToken(const std::string& text, int32_t maxLength) {
    std::wstring token = plain::Trim(plain::Wide(text));
    if (token.empty()) {
        return "none";
    }
    // Only the first colon counts as the end of a prefix; later ones become "-". So "x:org/model
    // v1.5" loses "x:" and ends as "org-model_v1-5".
    const size_t colon = token.find(L':');
    if (colon != std::wstring::npos) {
        token = plain::Trim(token.substr(colon + 1));
    }
    for (wchar_t& c : token) {
        // The dot is replaced too, although file names may hold it, so that a version number in a
        // model name does not look like a file extension.
        if (wcschr(L"\\/:*?\"<>|.", c) != nullptr) {
            c = L'-';
        } else if (c == L' ') {
            c = L'_';
        }
    }
    token = plain::Trim(plain::ReplaceAll(plain::ReplaceAll(token, L"__", L"_"), L"--", L"-"));
    // Tested again because a text such as "x:" has nothing left once its prefix is gone.
    if (token.empty()) {
        return "none";
    }
    if (maxLength > 0 && token.size() > static_cast<size_t>(maxLength)) {
        size_t end = static_cast<size_t>(maxLength);
        // A cut after the first half of a surrogate pair would leave half a character, which has
        // no valid UTF-8 form, so the token becomes one unit shorter.
        if (IS_HIGH_SURROGATE(token[end - 1])) {
            --end;
        }
        token.resize(end);
    }
    return plain::Utf8(token);
}

void DialogForm_AppendToken(std::string& accumulated, const std::string& token) {
    const std::string trimmed = plain::Trim(token);
    if (!trimmed.empty()) {
        // The "_" goes only between tokens: "a" and then "b" give "a_b", and a blank token adds
        // nothing.
        accumulated = accumulated.empty() ? trimmed : accumulated + "_" + trimmed;
    }
}

std::string DialogForm_TranscriptNamePart(HWND window) {
    std::string name;
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        const std::string model = DialogForm_GetSlotModel(window, slot);
        // Slots that are off or have no model are passed over, so the name shows the participating
        // models in slot order.
        if (DialogForm_GetCheck(window, kUseBoxes[slot - 1]) && !DialogForm_IsNoModel(model)) {
            DialogForm_AppendToken(name, DialogForm_FileToken(model, kTokenChars));
        }
    }
    return name.empty() ? "dialog" : name;
}

std::string DialogForm_FileTimestamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32] = {};
    // Dashes stand between the time parts because a Windows file name cannot hold a colon. The
    // text has 19 characters, well within the buffer.
    std::snprintf(text, sizeof(text), "%02u-%02u-%04u_%02u-%02u-%02u", now.wMonth, now.wDay, now.wYear, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

std::string DialogForm_TranscriptPath(HWND window) {
    // Works without a window as well: the name is then "dialog" and the path ends in
    // "Dialog_dialog_", the time and ".txt".
    std::string name = window != nullptr ? plain::Trim(DialogForm_TranscriptNamePart(window)) : std::string();
    if (name.empty()) {
        name = "dialog";
    }
    return DialogForm_DesktopFolder() + "Dialog_" + name + "_" + DialogForm_FileTimestamp() + ".txt";
}

// --- setup summary

void DialogForm_UpdateSummary(HWND window) {
    // The whole text is rebuilt from the controls at each call and nothing is remembered between
    // calls, so whoever changes a control shown here has to call this again.
    if (window == nullptr) {
        return;
    }
    const std::string topic = plain::Trim(DialogForm_GetCtlText(window, kTopic));
    const size_t rulesChars = INT_Chars(DialogForm_GetCtlText(window, kRules));
    std::string text =
        INT_Line(std::string("Dialog Feature: ") + (DialogForm_GetCheck(window, kEnableDialog) ? "ON" : "OFF"));
    text += INT_Line("Topic: " + (topic.empty() ? "(empty)" : topic));
    text += INT_Line("Rules: " + std::to_string(rulesChars) + " chars") + INT_Line("");
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        text += INT_SlotLines(window, slot);
    }
    const std::string warnings = INT_Warnings(window, topic.empty(), rulesChars);
    if (!warnings.empty()) {
        text += INT_Line("Warnings:") + warnings;
    }
    DialogForm_SetCtlText(window, kSummary, text);
}
