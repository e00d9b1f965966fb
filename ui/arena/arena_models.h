// Model population of the arena's slots A and B from the local LM Studio server (a loaded model first), the wait
// for a model that is still loading, the cloud slot's key state and the visibility of its row, the rule that at
// least one slot is in use, the slots' token-limit lists and their IQ controls. Texts are UTF-8. Window thread
// only; the model-name list operations are pure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// --- timers of the arena window used here
constexpr UINT_PTR kDialogTimerModelPopulation = 32001;  // once, 80 ms after the window is created
constexpr UINT_PTR kDialogTimerModelPoll = 32003;        // 5000 ms while LM Studio is loading a model

// --- model name lists (pure)
constexpr size_t kDialogModelListCapacity = 500;
struct DialogModelList {
    std::vector<std::string> names;  // distinct model ids, in the order they were added or sorted
    size_t capacity = kDialogModelListCapacity;
};
// True when the id (trimmed, unquoted, "\/" undone) was added; refused: no model, a duplicate, a full list.
bool DialogForm_AddModelName(DialogModelList& list, const std::string& id);
// Adds the string values of every "id" key of a text that did not read as the expected JSON, while the list holds
// fewer than `limit` names.
void DialogForm_ScanModelIds(DialogModelList& list, const std::string& rawJson, size_t limit);
// ":free" ids first, each group in ascending order without regard to case.
void DialogForm_SortModelNames(DialogModelList& list);

// --- population and cloud state
void PopLM(HWND window);
void PopOpenAI(HWND window);
void DialogForm_RefreshModelLists(HWND window);  // PopLM, PopOpenAI, the token-limit lists
void DialogForm_RefreshCloudState(HWND window);
bool DialogForm_SlotCKeyFlag();  // a discussion takes slot C in only while this is set

// --- what the window runs on its events (its own follow-up comes after these)
void DialogForm_ScheduleModelPopulation(HWND window);  // starts timer 32001
void DialogForm_RunModelPopulation(HWND window);       // timer 32001 (stopped here) and message 2025
void DialogForm_RefreshModelsAndCloud(HWND window);    // Refresh Models (2028) and the reset
// One tick of timer 32003: true when LM Studio answered, the timer was stopped and the slots were populated.
bool DialogForm_OnModelPollTimer(HWND window);

// --- slots in use
int32_t DialogForm_CountUsedSlots(HWND window);
void DialogForm_EnsureOneSlotUsed(HWND window, int32_t boxId);  // boxId: the Use box just clicked, or 0

// --- token limits of slots A and B (0 unset) and their lists
int32_t DialogForm_SlotTokenLimit(int32_t slot);  // 1 A, 2 B; 0 for any other slot
void DialogForm_SetSlotTokenLimit(int32_t slot, int32_t limit);
void DialogForm_FillMaxTokenLists(HWND window);
void DialogForm_OnMaxTokenListChanged(HWND window, int32_t listId);  // the list's selection becomes the limit

// --- IQ control of a slot: an IQ button gets the default option string, a drop-down list the legacy mode words
void AddIQ(HWND window, int32_t id);
