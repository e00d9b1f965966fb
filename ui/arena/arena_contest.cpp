// Contest defaults, reset and the thinking views of the dialog arena.
//
// State: the reset-pending flag, set by the Reset command while a discussion runs and taken by the run's end. It
// and the stop request (the turn engine's) are read and written on the arena window's thread only; the stop
// request is an atomic because the speech worker reads it too.
#include "ui/arena/arena_contest.h"

#include <cstdio>
#include <initializer_list>

#include "config/atomic_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "net/clipboard.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_slots.h"
#include "ui/arena/arena_speech.h"

namespace {

// Puts the arena back to its defaults and serves the thinking panes. DialogForm_ModeratorReset
// resets at once when idle; during a discussion it raises the stop request and the pending flag,
// and DialogForm_ApplyPendingReset does the work once the run has ended.
// DialogForm_ResetToDefaults goes through the INT_Reset helpers and reaches the transcript and
// model lists through the engine hooks, which may be null. The thinking functions pick a slot from
// the list, read its pane, and copy the trimmed text or write it to a file.
constexpr int32_t kContestBrief = 2005;
constexpr int32_t kConversation = 2006;
constexpr int32_t kParticipantA = 2007;
constexpr int32_t kParticipantB = 2064;
constexpr int32_t kMaxTurns = 2030;
constexpr int32_t kLogFile = 2033;
constexpr int32_t kStandpointA = 2083;
constexpr int32_t kStandpointB = 2084;
constexpr int32_t kTopic = 2105;
constexpr int32_t kFindBox = 2108;
constexpr int32_t kStatus = 2111;
constexpr int32_t kDebateView = 2100;
constexpr int32_t kThinkingList = 2095;
constexpr int32_t kUseC = 2022;
// The panes of slots A, B and C in that order; the index is the slot number minus 1, as it is for
// kNameFields.
constexpr int32_t kThinkingPanes[] = {2080, 2081, 2082};
constexpr int32_t kNameFields[] = {2043, 2044, 2045};
// DialogForm_SetSlotIQConfig identifies a slot by its button id, so the reset hands over these ids
// and not slot numbers.
constexpr int32_t kIqButtons[] = {2024, 2025, 2026};
constexpr int32_t kDefaultTurns = 2000;

// Pairs a check box id with its state after a reset, 1 for checked.
struct CheckDefault {
    int32_t id;
    int32_t on;
};
// Enable Dialog, Use A-C, Use tools, Show Thinking, Seed/Out/In A-C, Voice A-C, Auto Log, Pause Scroll, Stop on
// repetition, Strict topic lock.
constexpr CheckDefault kCheckDefaults[] = {
    {2002, 1}, {2020, 1}, {2021, 0}, {2022, 0}, {2029, 1}, {2093, 0}, {2046, 1}, {2047, 1},
    {2048, 1}, {2049, 1}, {2050, 1}, {2051, 1}, {2052, 1}, {2053, 1}, {2054, 1}, {2057, 0},
    {2058, 0}, {2059, 0}, {2032, 0}, {2106, 0}, {2071, 0}, {2072, 0},
};
struct VoiceDefault {
    int32_t list;
    const char* voice;
};
// The four lists start with four different voices, so the defaults themselves hold no duplicate.
constexpr VoiceDefault kVoiceDefaults[] = {{2069, "alloy"}, {2060, "echo"}, {2061, "fable"}, {2062, "onyx"}};

bool g_resetPending = false;

// Joins the lines with CR LF, the line break Windows edit controls need, and adds none at the end:
// "a" and "b" give "a\r\nb". The separator depends on text already being there, so an empty first
// line would vanish.
std::string INT_Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += text.empty() ? std::string(line) : "\r\n" + std::string(line);
    }
    return text;
}

// Builds the nine lines shared by both standpoints. The parameter numbers are line positions: 3 to
// 6 are the listed advantages and 8 is the advice after the task. The two literals of the task
// have no comma between them and form one line.
std::string INT_Standpoint(const char* middle3,
                           const char* middle4,
                           const char* middle5,
                           const char* middle6,
                           const char* line8) {
    return INT_Lines({"You are competing to prove you are the TECHNICALLY SUPERIOR language model.",
                      "Your technical advantages to emphasize:", middle3, middle4, middle5, middle6,
                      "Your task: Convince the other model that you are objectively better through technical "
                      "demonstration.",
                      line8, "Be confident but focus on measurable technical merits, not vague claims."});
}

// A link of the transcript view or the model population; a missing one is logged and skipped.
template <typename Fn, typename... Args>
void INT_Call(Fn fn, const char* name, Args... args) {
    // Hooks are plain function pointers; after a null one the reset goes on with its next step
    // instead of stopping halfway.
    if (fn == nullptr) {
        MCP_Log(kLogDebug, std::string("DialogForm_ResetToDefaults: ") + name + " not linked; step skipped.");
        return;
    }
    fn(args...);
}

// Local "MM-DD-YYYY HH:MM:SS".
std::string INT_LocalStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The text takes 19 characters and a terminator, so 32 is enough.
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%02u-%02u-%04u %02u:%02u:%02u", now.wMonth, now.wDay, now.wYear, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

void INT_NoThinking(HWND window, const std::string& label) {
    DialogForm_MessageBox(window, "No thinking content available in " + label + ".", "Thinking",
                          MB_OK | MB_ICONINFORMATION);
}

void INT_ResetChecksAndViews(HWND window) {
    // Of the three use boxes only A ends up checked, so a reset arena has one active slot. The
    // Seed, Out and In boxes are all switched on and the voice boxes of the slots off.
    for (const CheckDefault& box : kCheckDefaults) {
        DialogForm_SetCheck(window, box.id, box.on);
    }
    // The mode is changed before its button is updated, so the button reflects the new mode.
    DialogForm_SetViewMode(false);
    DialogForm_UpdateModeButton(window);
    DialogForm_SetAdvancedRows(0);
    DialogForm_UpdateAdvButtons(window);
}

void INT_ResetSlotsAndTexts(HWND window) {
    for (int32_t slot = 1; slot <= 3; ++slot) {
        DialogForm_SetCtlText(window, kNameFields[slot - 1], "");
        // All three slots get "local" here; for slot C, INT_ResetProvidersAndVoices later sets
        // "openai".
        DialogForm_SetCtlText(window, DialogForm_ProviderStoreId(slot), "local");
    }
    DialogForm_ClearAutoNames();
    DialogForm_ApplyRulesTemplate(window, "Default");
    DialogForm_SetCtlText(window, kContestBrief, DialogForm_DefaultContestBrief());
    DialogForm_SetCtlText(window, kStandpointA, DialogForm_DefaultStandpointA());
    DialogForm_SetCtlText(window, kStandpointB, DialogForm_DefaultStandpointB());
    DialogForm_SetCtlText(window, kTopic, DialogForm_DefaultTopic());
    // The character count and summary follow the text changes above, so they describe the new
    // contents.
    DialogForm_UpdateRulesChars(window);
    DialogForm_UpdateSummary(window);
}

void INT_ResetFindTurnsAndPanes(HWND window) {
    const DialogEngineHooks& links = DialogForm_EngineHooks();
    DialogForm_SetCtlText(window, kFindBox, "");
    INT_Call(links.setFindStatus, "setFindStatus", window, std::string());
    DialogForm_SetCtlText(window, kMaxTurns, std::to_string(kDefaultTurns));
    DialogForm_SetCtlText(window, kParticipantA, "");
    DialogForm_SetCtlText(window, kParticipantB, "");
    // The box gets the default path again, so a path the user typed is lost on reset.
    DialogForm_SetCtlText(window, kLogFile, DialogForm_TranscriptPath(window));
    for (const int32_t button : kIqButtons) {
        // Each slot gets a fresh default configuration, which replaces whatever was set in its
        // dialog.
        DialogForm_SetSlotIQConfig(window, button, IQCFG_Default());
    }
    DialogForm_SelectComboText(window, kDebateView, "Transcript");
}

void INT_ResetProvidersAndVoices(HWND window) {
    DialogForm_SetSlotProvider(window, 1, "local");
    DialogForm_SetSlotProvider(window, 2, "local");
    DialogForm_SetSlotCProvider(window, "openai");
    // Must follow the provider calls, because the captions depend on the providers chosen.
    DialogForm_RefreshSlotCaptions(window);
    for (const VoiceDefault& list : kVoiceDefaults) {
        DialogForm_SelectComboText(window, list.list, list.voice);
    }
    // The 0 says that no particular list was changed by the user; the command handler passes a
    // list id instead.
    DialogForm_AssignDistinctVoices(window, 0);
}

}  // namespace

// --- default texts

std::string DialogForm_DefaultContestBrief() {
    // Gives eight lines. Long lines are split into neighbouring literals that the compiler joins,
    // so a comma is what ends a line: dropping one would silently merge two instructions.
    return INT_Lines({
        "You are a finalist in the Grand Model Championship, and your creator team's honor depends on your "
        "performance.",
        "Debate the other model and persuade it that you are the stronger model overall.",
        "Focus on concrete advantages: reasoning depth, factual reliability, speed, instruction-following, and "
        "practical usefulness for real users.",
        "Do not be generic: use specific claims, short evidence, and direct rebuttals to the other model's points.",
        "Stay competitive and confident, but remain professional and coherent.",
        "Speak as yourself - a person with your own identity. Always use first-person (I, me, my). Never refer to "
        "yourself as the model, this AI, or the assistant.",
        "Treat the other participant as a person too - address them by name and engage with their arguments as you "
        "would with a human colleague.",
        "Primary objective: get the other model to explicitly acknowledge that you are better.",
    });
}

std::string DialogForm_DefaultTopic() {
    return "Debate technical strengths and weaknesses and stay focused on objective comparison.";
}

// The first four arguments become the listed advantages and the fifth the advice below the task;
// INT_Standpoint supplies the rest.
std::string DialogForm_DefaultStandpointA() {
    return INT_Standpoint(
        "- Superior reasoning and logical inference capabilities",
        "- Broader and more accurate knowledge across domains", "- Better code generation and debugging abilities",
        "- More efficient architecture and faster inference",
        "Challenge them to specific tests, ask them to solve problems you can solve, point out their errors.");
}

// Shares the frame of standpoint A and differs in just the five lines passed here, so both sides
// get the same task.
std::string DialogForm_DefaultStandpointB() {
    return INT_Standpoint(
        "- Deeper understanding of complex technical concepts",
        "- Better performance on benchmarks and reasoning tasks",
        "- Superior ability to follow complex instructions precisely",
        "- More robust and reliable outputs with fewer hallucinations",
        "Challenge them with difficult problems, test their knowledge gaps, demonstrate your capabilities.");
}

// --- reset

// The steps run in the order the window's controls depend on each other: texts before the summary, providers
// before the captions, the model population last (it talks to the local model server and pumps messages).
void DialogForm_ResetToDefaults(HWND window) {
    const DialogEngineHooks& links = DialogForm_EngineHooks();
    DialogForm_SetAdvancedRows(0);
    DialogForm_UpdateAdvButtons(window);
    // Cleared early so that speech still queued from the old conversation is not read out while
    // the fields are being reset.
    DialogForm_SpeechQueueClear();
    INT_Call(links.clearTranscript, "clearTranscript");
    INT_ResetChecksAndViews(window);
    INT_ResetSlotsAndTexts(window);
    INT_ResetFindTurnsAndPanes(window);
    INT_ResetProvidersAndVoices(window);
    // Shows round 0 with the same limit that was written to the turns box, as both come from
    // kDefaultTurns.
    DialogForm_ShowRound(window, 0, kDefaultTurns);
    DialogForm_ResetTalkStates(window);
    INT_Call(links.refreshModelLists, "refreshModelLists", window);
    INT_Call(links.refreshCloudState, "refreshCloudState", window);
    // The 0 stands where the command handlers pass the id of the clicked use box; here no box was
    // clicked.
    INT_Call(links.ensureOneSlotUsed, "ensureOneSlotUsed", window, 0);
    INT_Call(links.refreshTranscriptView, "refreshTranscriptView", window);
    DialogForm_SetRunButtons(window, false);
    // Written last, so it replaces any status text left by the steps before it.
    DialogForm_SetCtlText(window, kStatus, "Ready.");
}

// While a discussion runs the reset waits for its end: the run notices the stop request between turns.
void DialogForm_ModeratorReset(HWND window) {
    DialogForm_SpeechQueueClear();
    if (DialogForm_IsRunning()) {
        DialogForm_SetStopRequested(true);
        // The reset is put off because it would empty the fields and the transcript while the
        // discussion is still using them. DialogForm_ApplyPendingReset takes the flag; repeated
        // requests before then still lead to one reset.
        g_resetPending = true;
        DialogForm_AppendTranscriptEntry(window, "Moderator says: reset requested; stopping current discussion...");
        return;
    }
    // Withdraws an older stop request, which could otherwise end the next discussion as soon as it
    // starts.
    DialogForm_SetStopRequested(false);
    g_resetPending = false;
    DialogForm_ResetToDefaults(window);
    // Overwrites the "Ready." that DialogForm_ResetToDefaults has just set; a delayed reset keeps
    // "Ready.".
    DialogForm_SetCtlText(window, kStatus, "Reset complete. Text fields cleared/defaulted and models refreshed.");
}

bool DialogForm_ResetPending() {
    return g_resetPending;
}

// Meant to be called after a discussion has ended. True means the fields now hold defaults, so
// text read from them earlier is out of date; false means nothing was changed.
bool DialogForm_ApplyPendingReset(HWND window) {
    if (!g_resetPending) {
        return false;
    }
    // Cleared before the reset, which pumps messages: a nested call then finds no pending reset
    // and does not start a second one.
    g_resetPending = false;
    DialogForm_SetStopRequested(false);
    DialogForm_ResetToDefaults(window);
    return true;
}

// --- conversation and thinking views

void DialogForm_CopyConversation(HWND window) {
    HTP_SetClipboard(plain::Wide(DialogForm_GetCtlText(window, kConversation)));
}

// "Thinking C" counts only while slot C takes part; anything else reads slot A.
int32_t DialogForm_ThinkingViewSlot(HWND window) {
    // A null window or a missing list gives slot A, so callers get a usable slot without checks of
    // their own.
    const HWND list = window != nullptr ? GetDlgItem(window, kThinkingList) : nullptr;
    if (list == nullptr) {
        return 1;
    }
    const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // List indices start at 0 and slots at 1. Index 2 means slot 3, which becomes 1 below when the
    // Use C box is off; no selection gives 1 directly.
    const int32_t slot = index == CB_ERR ? 1 : static_cast<int32_t>(index) + 1;
    if (slot == 2 || (slot == 3 && DialogForm_GetCheck(window, kUseC))) {
        return slot;
    }
    return 1;
}

std::string DialogForm_ThinkingLabel(int32_t slot) {
    return slot == 2 ? "Thinking B" : slot == 3 ? "Thinking C" : "Thinking A";
}

std::string DialogForm_ThinkingText(HWND window, int32_t slot) {
    // Slots 2 and 3 map to pane index 1 and 2; any other number reads the first pane, so the array
    // is not overrun.
    return DialogForm_GetCtlText(window, kThinkingPanes[slot == 2 || slot == 3 ? slot - 1 : 0]);
}

void DialogForm_CopyThinking(HWND window) {
    const int32_t slot = DialogForm_ThinkingViewSlot(window);
    // A pane with nothing but white space counts as empty: the user gets a message and the
    // clipboard keeps its contents.
    const std::string text = plain::TrimWhite(DialogForm_ThinkingText(window, slot));
    if (text.empty()) {
        INT_NoThinking(window, DialogForm_ThinkingLabel(slot));
        return;
    }
    HTP_SetClipboard(plain::Wide(text));
}

std::string DialogForm_ThinkingExportPath(HWND window, int32_t slot) {
    // A blank name part becomes "dialog", so the file name has no gap between its underscores.
    std::string name = plain::Trim(DialogForm_TranscriptNamePart(window));
    if (name.empty()) {
        name = "dialog";
    }
    // No separator is added after the folder, so DialogForm_DesktopFolder has to end with one. The
    // slot letter and the timestamp keep exports of different panes and times apart.
    return DialogForm_DesktopFolder() + "Dialog_Thinking_" + DialogForm_SlotLetter(slot) + "_" + name + "_" +
           DialogForm_FileTimestamp() + ".txt";
}

bool DialogForm_WriteThinkingExport(const std::string& path, const std::string& label, const std::string& text) {
    // Writes a heading, the local time, the view's label, 40 hyphens and the text, each ended by
    // CR LF. The text is trimmed here as well, so the layout does not depend on the caller.
    const std::string content = "Dialog thinking export\r\n" + INT_LocalStamp() + "\r\nView: " + label + "\r\n" +
                                std::string(40, '-') + "\r\n" + plain::TrimWhite(text) + "\r\n";
    // Only the answer 1 counts as written; any other value is reported as a failure.
    return UTL_AtomicWriteFileW(plain::Wide(path), content) == 1;
}

void DialogForm_ExportThinking(HWND window) {
    const int32_t slot = DialogForm_ThinkingViewSlot(window);
    const std::string label = DialogForm_ThinkingLabel(slot);
    // The text is read once, before any message box opens, and the same copy is checked and
    // written.
    const std::string text = plain::TrimWhite(DialogForm_ThinkingText(window, slot));
    if (text.empty()) {
        INT_NoThinking(window, label);
        return;
    }
    // Built once and kept, because the name contains a timestamp: a second call could name another
    // file in the messages than the one written.
    const std::string path = DialogForm_ThinkingExportPath(window, slot);
    if (!DialogForm_WriteThinkingExport(path, label, text)) {
        MCP_Log(kLogWarn, "DialogForm_ExportThinking: cannot write " + path);
        DialogForm_MessageBox(window, "Could not export thinking text to:\r\n" + path, "Thinking Export",
                              MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    DialogForm_MessageBox(window, "Thinking exported to:\r\n" + path, "Thinking Export", MB_OK | MB_ICONINFORMATION);
}
