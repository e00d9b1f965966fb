// Transcript view, find, round counter and IQ progress panes of the dialog arena.
//
// State (g_texts): the transcript, the last entry, the last words of slots A and B and the thinking of the three
// slots, plus the find's message-box seam. All of it is read and written on the arena window's thread only, without
// a lock: the slot workers hand their results over through the job table, and the window thread appends them here.
//
// The transcript is held as UTF-16, the form of its edit control, so that its limits and every find position count
// the characters the control counts; a cut never leaves half of a surrogate pair behind.
#include "ui/arena/arena_transcript.h"

#include <vector>

#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "tools/system/memory_store.h"
#include "trading/intelligence/tiq_common.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_reply.h"
#include "ui/arena/arena_rules.h"

namespace {

constexpr int32_t kTranscript = 2006;
constexpr int32_t kParticipantPanes[] = {2007, 2064};
constexpr int32_t kThinkingPanes[] = {2080, 2081, 2082};
constexpr int32_t kNameFields[] = {2043, 2044, 2045};
constexpr int32_t kPauseScroll = 2106;
constexpr int32_t kAutoLog = 2032;
constexpr int32_t kLogPath = 2033;
constexpr int32_t kRoundLabel = 2073;
constexpr int32_t kFindBox = 2108;
constexpr int32_t kFindStatus = 2109;
constexpr int32_t kFindCounter = 2110;
constexpr int32_t kIqPanes[] = {2225, 2227};

constexpr size_t kTranscriptMaxChars = 1048576;  // past this the transcript is cut back
constexpr size_t kTranscriptKeepChars = 786432;  // what a cut keeps: the end of the transcript
constexpr size_t kIqPaneMaxChars = 10000;
constexpr int32_t kScrollLines = 32767;
constexpr wchar_t kSeparator[] = L"\r\n----------------------------------------\r\n";
constexpr wchar_t kSays[] = L" says:";
const wchar_t* const kDefaultNames[] = {L"Friend A", L"Friend B", L"Friend C"};

struct TranscriptTexts {
    std::wstring transcript;
    std::string lastEntry;
    std::string participant[2];
    std::string thinking[3];
};
TranscriptTexts g_texts;

// The first `count` characters; a high surrogate left without its partner is dropped.
std::wstring INT_Head(const std::wstring& text, size_t count) {
    if (text.size() <= count) {
        return text;
    }
    size_t end = count;
    if (end > 0 && IS_HIGH_SURROGATE(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

// The last `count` characters; a low surrogate left without its partner is dropped.
std::wstring INT_Tail(const std::wstring& text, size_t count) {
    if (text.size() <= count) {
        return text;
    }
    size_t start = text.size() - count;
    if (IS_LOW_SURROGATE(text[start])) {
        ++start;
    }
    return text.substr(start);
}

HWND INT_Control(HWND window, int32_t id) {
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

std::wstring INT_ControlText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

bool INT_StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() &&
           plain::UpperUnicode(text.substr(0, prefix.size())) == plain::UpperUnicode(prefix);
}

bool INT_ContainsNoCase(const std::wstring& text, const std::wstring& part) {
    return plain::UpperUnicode(text).find(plain::UpperUnicode(part)) != std::wstring::npos;
}

// The speaker names of the three slots: the name boxes, else the default names.
std::vector<std::wstring> INT_SpeakerNames(HWND window) {
    std::vector<std::wstring> names;
    for (int32_t i = 0; i < 3; ++i) {
        const std::wstring name = plain::Trim(plain::Wide(DialogForm_GetCtlText(window, kNameFields[i])));
        names.push_back(name.empty() ? kDefaultNames[i] : name);
    }
    return names;
}

// What the speaker said after the prefix, trimmed; the whole entry when nothing follows.
std::string INT_SpokenPart(const std::wstring& entry, size_t prefixLength) {
    const std::wstring rest = plain::Trim(entry.substr(prefixLength));
    return plain::Utf8(rest.empty() ? entry : rest);
}

// An entry that begins with "<name> says:": the slot's last words (slots A and B) and its thinking when the words
// hold any.
void INT_TakeSpeakerEntry(int32_t index, const std::wstring& entry, const std::wstring& name) {
    const std::wstring prefix = name + kSays;
    if (!INT_StartsWithNoCase(entry, prefix)) {
        return;
    }
    std::string rest = INT_SpokenPart(entry, prefix.size());
    const DialogThinkingSplit split = DialogForm_SplitThinking(rest);
    if (split.count > 0) {
        g_texts.thinking[index] = split.thinking;
        rest = split.clean;
    }
    if (index < 2) {
        g_texts.participant[index] = rest;
    }
}

// An entry of any speaker whose words hold thinking, made by neither A nor B, counts as slot C's thinking: slot C
// speaks under whatever name its model gives it.
void INT_TakeOtherSpeakerThinking(const std::wstring& entry, const std::vector<std::wstring>& names) {
    const size_t says = plain::UpperUnicode(entry).find(L" SAYS:");
    if (says == std::wstring::npos || says == 0) {
        return;
    }
    const DialogThinkingSplit split = DialogForm_SplitThinking(INT_SpokenPart(entry, says + 6));
    if (split.count > 0 && !INT_ContainsNoCase(entry, names[0] + kSays) &&
        !INT_ContainsNoCase(entry, names[1] + kSays)) {
        g_texts.thinking[2] = split.thinking;
    }
}

void INT_WritePanes(HWND window) {
    for (int32_t i = 0; i < 2; ++i) {
        DialogForm_SetCtlText(window, kParticipantPanes[i], g_texts.participant[i]);
    }
    for (int32_t i = 0; i < 3; ++i) {
        DialogForm_SetCtlText(window, kThinkingPanes[i], g_texts.thinking[i]);
    }
    DialogForm_RefreshIqProgress(window);
    if (!DialogForm_GetCheck(window, kPauseScroll)) {
        DialogForm_ScrollTranscriptToEnd(window);
    }
}

std::string INT_TwoDigits(int32_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// "MM-DD-YYYY HH:MM:SS | entry", local time.
std::string INT_LogLine(const std::string& entry) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return INT_TwoDigits(now.wMonth) + "-" + INT_TwoDigits(now.wDay) + "-" + std::to_string(now.wYear) + " " +
           INT_TwoDigits(now.wHour) + ":" + INT_TwoDigits(now.wMinute) + ":" + INT_TwoDigits(now.wSecond) + " | " +
           entry;
}

void INT_AutoLog(HWND window, const std::string& entry) {
    if (!DialogForm_GetCheck(window, kAutoLog)) {
        return;
    }
    std::string path = plain::Trim(DialogForm_GetCtlText(window, kLogPath));
    if (path.empty()) {
        path = DialogForm_TranscriptPath(window);
    }
    DialogForm_AppendLineToFile(path, INT_LogLine(entry));
}

// One IQ task row as its pane shows it; empty for a row without id and tool.
std::string INT_IqRowText(const std::string& id,
                          const std::string& tool,
                          int32_t status,
                          int32_t elapsedMs,
                          const std::string& progress,
                          const std::string& preview) {
    const std::string t = plain::Trim(tool);
    if (plain::Trim(id).empty() && t.empty()) {
        return std::string();
    }
    std::string line = "[" + DialogForm_IqStatusText(status) + "]";
    if (!t.empty()) {
        line += " " + t;
    }
    if (!plain::Trim(progress).empty()) {
        line += " | " + plain::Trim(progress);
    }
    if (elapsedMs > 0) {
        line += " | " + std::to_string(elapsedMs / 1000) + "s";
    }
    if (!plain::Trim(preview).empty()) {
        line += "\r\n" + plain::Trim(preview);
    }
    return line;
}

std::string INT_MemoryText(const char* key) {
    return MCP_MemoryKeyExists(key) != 0 ? plain::Trim(plain::Utf8(MCP_MemoryRecall(key))) : std::string();
}

// The find's information boxes go through the arena's one message-box seam.
int INT_ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    return DialogForm_MessageBox(owner, plain::Utf8(text), plain::Utf8(caption), style);
}

// 1-based position of the first occurrence at or after `from` (1-based); 0 when none.
size_t INT_FindFrom(const std::wstring& text, const std::wstring& pattern, size_t from) {
    if (from < 1 || from > text.size()) {
        return 0;
    }
    const size_t at = text.find(pattern, from - 1);
    return at == std::wstring::npos ? 0 : at + 1;
}

// 1-based position of the last occurrence that ends within the first `limit` characters; 0 when none.
size_t INT_FindLastWithin(const std::wstring& text, const std::wstring& pattern, size_t limit) {
    if (limit < pattern.size()) {
        return 0;
    }
    const size_t at = text.rfind(pattern, limit - pattern.size());
    return at == std::wstring::npos ? 0 : at + 1;
}

struct FindOutcome {
    size_t position = 0;  // 1-based
    bool wrapped = false;
};

FindOutcome INT_FindBackwards(const std::wstring& text, const std::wstring& pattern, size_t selectionStart) {
    const size_t limit = selectionStart < text.size() ? selectionStart : text.size();
    FindOutcome outcome;
    outcome.position = limit > 0 ? INT_FindLastWithin(text, pattern, limit) : 0;
    if (outcome.position == 0) {
        outcome.position = INT_FindLastWithin(text, pattern, text.size());
        outcome.wrapped = true;
    }
    return outcome;
}

FindOutcome INT_FindForwards(const std::wstring& text, const std::wstring& pattern, size_t selectionEnd) {
    const size_t start = selectionEnd + 1;
    FindOutcome outcome;
    outcome.position = INT_FindFrom(text, pattern, start);
    if (outcome.position == 0 && start > 1) {
        outcome.position = INT_FindFrom(text, pattern, 1);
        outcome.wrapped = true;
    }
    return outcome;
}

void INT_SelectMatch(HWND edit, size_t position, size_t length) {
    const WPARAM from = static_cast<WPARAM>(position - 1);
    SendMessageW(edit, EM_SETSEL, from, static_cast<LPARAM>(from + length));
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    SetFocus(edit);
}

}  // namespace

// --- the transcript texts

std::string DialogForm_TranscriptText() {
    return plain::Utf8(g_texts.transcript);
}

std::string DialogForm_LastEntry() {
    return g_texts.lastEntry;
}

std::string DialogForm_ParticipantText(int32_t slot) {
    return slot >= 1 && slot <= 2 ? g_texts.participant[slot - 1] : std::string();
}

void DialogForm_SetThinkingText(int32_t slot, const std::string& text) {
    if (slot >= 1 && slot <= 3) {
        g_texts.thinking[slot - 1] = text;
    }
}

std::string DialogForm_ThinkingText(int32_t slot) {
    return slot >= 1 && slot <= 3 ? g_texts.thinking[slot - 1] : std::string();
}

void DialogForm_ClearTranscriptTexts() {
    g_texts = TranscriptTexts();
}

void DialogForm_ClearConversationText() {
    g_texts.transcript.clear();
    g_texts.lastEntry.clear();
}

void DialogForm_ClearParticipantText(int32_t slot) {
    if (slot == 1 || slot == 2) {
        g_texts.participant[slot - 1].clear();
    }
}

// --- entries and panes

// Short transcripts grow by a selection replace in the control; only a cut rewrites the whole control.
void DialogForm_AppendTranscript(HWND window, const std::string& entryText) {
    const std::string entry = plain::Trim(entryText);
    if (entry.empty()) {
        return;
    }
    const std::wstring wide = plain::Wide(entry);
    std::wstring piece = wide;
    if (plain::Trim(g_texts.transcript).empty()) {
        g_texts.transcript = wide;
    } else {
        piece = kSeparator + wide;
        g_texts.transcript += piece;
    }
    if (g_texts.transcript.size() <= kTranscriptMaxChars) {
        DialogForm_AppendToEdit(window, kTranscript, plain::Utf8(piece));
    } else {
        g_texts.transcript = INT_Tail(g_texts.transcript, kTranscriptKeepChars);
        if (const HWND edit = INT_Control(window, kTranscript)) {
            SetWindowTextW(edit, g_texts.transcript.c_str());
        }
    }
    const std::vector<std::wstring> names = INT_SpeakerNames(window);
    for (int32_t i = 0; i < 3; ++i) {
        INT_TakeSpeakerEntry(i, wide, names[static_cast<size_t>(i)]);
    }
    INT_TakeOtherSpeakerThinking(wide, names);
    g_texts.lastEntry = entry;
    INT_WritePanes(window);
    INT_AutoLog(window, entry);
}

void DialogForm_RefreshTranscriptView(HWND window) {
    if (const HWND edit = INT_Control(window, kTranscript)) {
        SetWindowTextW(edit, g_texts.transcript.c_str());
    }
    INT_WritePanes(window);
}

// The reader's selection and view are put back after the replace: the find walks on from the selection, and
// "Pause Scroll" must keep the view still (the scroll to the end is the caller's step). The control's text limit
// is raised as needed: an edit control refuses a replace that would pass it.
void DialogForm_AppendToEdit(HWND window, int32_t id, const std::string& text) {
    const HWND edit = INT_Control(window, id);
    if (text.empty() || edit == nullptr) {
        return;
    }
    const std::wstring wide = plain::Wide(text);
    const int length = GetWindowTextLengthW(edit);
    const size_t needed = static_cast<size_t>(length) + wide.size();
    if (static_cast<size_t>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0)) < needed) {
        SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(needed + kTranscriptMaxChars), 0);
    }
    DWORD selStart = 0;
    DWORD selEnd = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    const LRESULT firstLine = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    SendMessageW(edit, EM_SETSEL, selStart, static_cast<LPARAM>(selEnd));
    const LRESULT moved = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0) - firstLine;
    if (moved != 0) {
        SendMessageW(edit, EM_LINESCROLL, 0, static_cast<LPARAM>(-moved));
    }
}

void DialogForm_ScrollTranscriptToEnd(HWND window) {
    const HWND edit = INT_Control(window, kTranscript);
    if (edit == nullptr) {
        return;
    }
    const int length = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    if (SendMessageW(edit, EM_GETLINECOUNT, 0, 0) > 1) {
        SendMessageW(edit, EM_LINESCROLL, 0, kScrollLines);
    }
}

bool DialogForm_AppendLineToFile(const std::string& path, const std::string& line) {
    const std::string trimmed = plain::Trim(path);
    return !trimmed.empty() && TIQ_AppendFile(trimmed, line + "\r\n");
}

// --- round label and IQ panes

void DialogForm_SetRoundLabel(HWND window, int32_t turn, int32_t maximum) {
    const int32_t t = turn < 0 ? 0 : turn;
    const int32_t m = maximum < 0 ? 0 : maximum;
    std::string label = "Round Nr. " + std::to_string(t);
    if (m > 0) {
        label += " / " + std::to_string(m);
    }
    DialogForm_SetCtlText(window, kRoundLabel, label);
}

// The first two live IQ tasks fill the left and right panes; during a discussion the memory keys that the IQ
// runtime leaves its intermediate output in stand in for a missing task.
void DialogForm_RefreshIqProgress(HWND window) {
    std::vector<std::string> ids, tools, progress, previews;
    std::vector<int32_t> statuses, elapsed;
    int32_t count = 0;
    IQAsync_Snapshot(ids, tools, statuses, elapsed, progress, previews, count);
    std::string panes[2];
    int32_t filled = 0;
    for (int32_t i = 1; i <= count && filled < 2; ++i) {
        const std::string row = INT_IqRowText(ids[i], tools[i], statuses[i], elapsed[i], progress[i], previews[i]);
        if (!row.empty()) {
            panes[filled++] = row;
        }
    }
    const bool running = DialogForm_IsRunning();
    if (running && panes[0].empty()) {
        panes[0] = INT_MemoryText("IQ_Progress");
    }
    if (running && panes[1].empty()) {
        panes[1] = INT_MemoryText("IQ_Result");
    }
    for (int32_t i = 0; i < 2; ++i) {
        std::string text = panes[i];
        if (text.empty() && running) {
            text = "(waiting for intermediate IQ output)";
        }
        DialogForm_SetCtlText(window, kIqPanes[i], plain::Utf8(INT_Head(plain::Wide(text), kIqPaneMaxChars)));
    }
}

std::string DialogForm_IqStatusText(int32_t status) {
    switch (status) {
        case kIQQueued:
            return "pending";
        case kIQRunning:
            return "running";
        case kIQCompleted:
            return "completed";
        case kIQFailed:
            return "failed";
        default:
            return "unknown";
    }
}

// --- find

// Each search starts from the control's current selection, so repeated searches walk through the matches; the
// comparison ignores case and keeps the positions of the text.
bool DialogForm_FindInTranscript(HWND window, bool backwards) {
    const HWND edit = INT_Control(window, kTranscript);
    if (edit == nullptr) {
        return false;
    }
    const std::string word = backwards ? "prev" : "next";
    const std::wstring pattern = plain::Trim(plain::Wide(DialogForm_GetCtlText(window, kFindBox)));
    if (pattern.empty()) {
        DialogForm_SetFindStatus(window, "Find: enter text");
        DialogForm_SetFindCounter(window, 0, 0);
        INT_ShowMessageBox(window, L"Enter text in the find box first.", L"Find", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const std::wstring text = INT_ControlText(edit);
    if (text.empty()) {
        DialogForm_SetFindStatus(window, "Find: transcript empty");
        DialogForm_SetFindCounter(window, 0, 0);
        return false;
    }
    const std::wstring upperText = plain::UpperUnicode(text);
    const std::wstring upperPattern = plain::UpperUnicode(pattern);
    const int32_t total = DialogForm_CountMatches(upperText, upperPattern);
    if (total == 0) {
        DialogForm_SetFindStatus(window, "Find " + word + ": no match");
        DialogForm_SetFindCounter(window, 0, 0);
        return false;
    }
    DWORD selStart = 0;
    DWORD selEnd = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    const FindOutcome found = backwards ? INT_FindBackwards(upperText, upperPattern, selStart)
                                        : INT_FindForwards(upperText, upperPattern, selEnd);
    INT_SelectMatch(edit, found.position, pattern.size());
    std::string status = "Find " + word + " @" + std::to_string(found.position);
    if (found.wrapped) {
        status += backwards ? " (wrapped bottom)" : " (wrapped top)";
    }
    DialogForm_SetFindStatus(window, status);
    const int32_t ordinal = DialogForm_MatchOrdinal(upperText, upperPattern, static_cast<int32_t>(found.position));
    DialogForm_SetFindCounter(window, ordinal == 0 ? 1 : ordinal, total);
    return true;
}

void DialogForm_SetFindStatus(HWND window, const std::string& text) {
    if (plain::Trim(text).empty()) {
        DialogForm_SetCtlText(window, kFindStatus, "Find: ready");
        DialogForm_SetFindCounter(window, 0, 0);
        return;
    }
    DialogForm_SetCtlText(window, kFindStatus, text);
}

void DialogForm_SetFindCounter(HWND window, int32_t ordinal, int32_t total) {
    std::string counter = "0/0";
    if (total > 0) {
        const int32_t shown = ordinal < 0 ? 0 : (ordinal > total ? total : ordinal);
        counter = std::to_string(shown) + "/" + std::to_string(total);
    }
    DialogForm_SetCtlText(window, kFindCounter, counter);
}

int32_t DialogForm_CountMatches(const std::wstring& text, const std::wstring& pattern) {
    if (pattern.empty()) {
        return 0;
    }
    int32_t count = 0;
    for (size_t at = text.find(pattern); at != std::wstring::npos; at = text.find(pattern, at + pattern.size())) {
        ++count;
    }
    return count;
}

int32_t DialogForm_MatchOrdinal(const std::wstring& text, const std::wstring& pattern, int32_t position) {
    if (position <= 0 || pattern.empty()) {
        return 0;
    }
    const size_t wanted = static_cast<size_t>(position - 1);
    int32_t ordinal = 0;
    for (size_t at = text.find(pattern); at != std::wstring::npos && at <= wanted;
         at = text.find(pattern, at + pattern.size())) {
        ++ordinal;
        if (at == wanted) {
            return ordinal;
        }
    }
    return 0;
}
