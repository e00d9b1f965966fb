// Model population, cloud state and slot option lists of the dialog arena.
//
// State: the model poll started flag (set once per program run, never cleared), the slot C key flag and the token
// limits of slots A and B, all read and written on the arena window's thread only, without a lock; the slot jobs
// read the limits and the key flag on that thread when a discussion starts.
//
// The population talks to the LM Studio client's configured server: it initialises the client only when nothing
// has yet, so that refreshing the arena never moves a client another part of the program pointed elsewhere. Its
// short time-outs are the window thread's own and are all put back when it ends, also after a failure.
#include "ui/arena/arena_models.h"

#include <algorithm>
#include <exception>

#include "ai/local/lms_models.h"
#include "ai/local/lms_state.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "net/http_request.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_reply.h"
#include "ui/arena/arena_slots.h"

namespace {

constexpr int32_t kCaptionA = 2003;
constexpr int32_t kCaptionB = 2004;
constexpr int32_t kModelStoreA = 2234;
constexpr int32_t kModelStoreB = 2235;
constexpr int32_t kUseA = 2020;
constexpr int32_t kUseB = 2021;
constexpr int32_t kUseC = 2022;
constexpr int32_t kHiddenModelStoreC = 2023;
constexpr int32_t kCloudLabel = 2036;
constexpr int32_t kStatus = 2111;
constexpr int32_t kMaxTokenLists[] = {2221, 2223};
// Slot C's row: shown always; all but the Use box and the labels follow the Use box.
constexpr int32_t kSlotCRow[] = {2022, 2036, 2075, 2074, 2045, 2039, 2026, 2048, 2051, 2054, 2059, 2062};
constexpr int32_t kSlotCUsed[] = {2074, 2045, 2026, 2048, 2051, 2054, 2059, 2062};

constexpr int32_t kConnectTimeoutMs = 350;
constexpr int32_t kReceiveTimeoutMs = 900;
constexpr UINT kPopulationDelayMs = 80;
constexpr UINT kModelPollMs = 5000;
constexpr int32_t kDefaultTokenLimit = 2048;
constexpr int32_t kTokenChoices[] = {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072};
const char* const kLegacyIqModes[] = {"direct",   "chainofthought", "selfcritique", "multivote",
                                      "validate", "crossresolve",   "ensemble",     "debate"};

constexpr char kNone[] = "<None>";
constexpr char kWaitingFirst[] = "LM Studio: waiting for model to finish loading... (models will appear when ready)";
constexpr char kWaitingPoll[] = "LM Studio: waiting for model to finish loading...";
constexpr char kRefreshed[] = "LM Studio: models refreshed.";
constexpr char kPollLoaded[] = "LM Studio: model loaded; models refreshed.";

bool g_modelPollStarted = false;
bool g_slotCKey = false;
int32_t g_tokenLimits[2] = {0, 0};

bool INT_SameId(const std::string& a, const std::string& b) {
    return plain::UpperUnicode(plain::Trim(plain::Wide(a))) == plain::UpperUnicode(plain::Trim(plain::Wide(b)));
}

bool INT_IsRealModel(const std::string& model) {
    return !DialogForm_IsNoModel(model);
}

bool INT_IsFreeId(const std::string& id) {
    const std::string lower = plain::Lower(plain::Trim(id));
    return lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ":free") == 0;
}

bool INT_SortsBefore(const std::string& a, const std::string& b) {
    const bool freeA = INT_IsFreeId(a);
    const bool freeB = INT_IsFreeId(b);
    if (freeA != freeB) {
        return freeA;
    }
    return plain::UpperUnicode(plain::Trim(plain::Wide(a))) < plain::UpperUnicode(plain::Trim(plain::Wide(b)));
}

void INT_SetStatus(HWND window, const std::string& text) {
    DialogForm_SetCtlText(window, kStatus, text);
}

// Pumps the window thread's messages; false when the window is gone afterwards (a command closed it).
bool INT_PumpKeepsWindow(HWND window) {
    DialogForm_PumpMessages();
    return IsWindow(window) != FALSE;
}

// Calls take(document, "data[i]") for every entry of the answer's "data" array, pumping at every tenth entry. An
// answer that is not JSON or has no such array calls nothing.
template <typename Take>
void INT_ForEachDataEntry(const std::string& answer, Take take) {
    if (!DialogForm_LooksLikeJson(answer)) {
        return;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    if (!doc) {
        return;
    }
    const int32_t n = W_JSON_ArrayGetLengthEx(doc.get(), L"data");
    if (W_JSON_GetLastError() != 0 || n < 1) {
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        take(doc.get(), "data[" + std::to_string(i) + "]");
        if (i % 10 == 0) {
            DialogForm_PumpMessages();
        }
    }
}

std::string INT_Field(int32_t doc, const std::string& entry, const char* name) {
    return plain::Trim(W_JSON_GetStringByPathUtf8(doc, entry + "." + name));
}

// The first two distinct ids of the loaded models.
struct LoadedIds {
    std::string first;
    std::string second;
};

// Loaded chat models of LM Studio's own list into the list; the raw id scan when the answer gave none.
void INT_ReadLoadedModels(const std::string& answer, DialogModelList& list, LoadedIds& loaded) {
    const size_t before = list.names.size();
    INT_ForEachDataEntry(answer, [&](int32_t doc, const std::string& entry) {
        const std::string state = plain::Lower(INT_Field(doc, entry, "state"));
        const std::string type = plain::Lower(INT_Field(doc, entry, "type"));
        const std::string id = INT_Field(doc, entry, "id");
        if ((!state.empty() && state != "loaded") || type == "embeddings" || id.empty()) {
            return;
        }
        if (loaded.first.empty()) {
            loaded.first = id;
        } else if (loaded.second.empty() && !INT_SameId(id, loaded.first)) {
            loaded.second = id;
        }
        DialogForm_AddModelName(list, id);
    });
    if (list.names.size() == before) {
        DialogForm_ScanModelIds(list, answer, kDialogModelListCapacity);
    }
}

// Every chat model of the OpenAI-compatible list into the list; the raw id scan when the answer gave none.
void INT_ReadAllModels(const std::string& answer, DialogModelList& list) {
    const size_t before = list.names.size();
    INT_ForEachDataEntry(answer, [&](int32_t doc, const std::string& entry) {
        const std::string id = INT_Field(doc, entry, "id");
        if (!id.empty() && plain::Lower(INT_Field(doc, entry, "type")) != "embeddings") {
            DialogForm_AddModelName(list, id);
        }
    });
    if (list.names.size() == before) {
        DialogForm_ScanModelIds(list, answer, kDialogModelListCapacity);
    }
}

// The loaded models first (in their order), the others sorted after them; with no real loaded model, all sorted.
void INT_OrderModels(DialogModelList& list, const LoadedIds& loaded) {
    if (list.names.empty()) {
        return;
    }
    if (loaded.first.empty() || !INT_IsRealModel(loaded.first)) {
        DialogForm_SortModelNames(list);
        return;
    }
    DialogModelList rest;
    for (const std::string& name : list.names) {
        if (!INT_SameId(name, loaded.first) && !INT_SameId(name, loaded.second)) {
            rest.names.push_back(name);
        }
    }
    DialogForm_SortModelNames(rest);
    list.names.clear();
    DialogForm_AddModelName(list, loaded.first);
    if (!loaded.second.empty()) {
        DialogForm_AddModelName(list, loaded.second);
    }
    for (const std::string& name : rest.names) {
        DialogForm_AddModelName(list, name);
    }
}

struct SlotChoice {
    std::string provider;
    std::string model;  // the slot's current model, trimmed
};

std::string INT_TargetA(const SlotChoice& a, const DialogModelList& list, const LoadedIds& loaded) {
    if (a.provider != "local") {
        return a.model;
    }
    if (INT_IsRealModel(loaded.first)) {
        return loaded.first;
    }
    if (INT_IsRealModel(a.model)) {
        return a.model;
    }
    return list.names.empty() ? std::string() : list.names.front();
}

// Slot B takes the second loaded model, else its own, else another known model than A's, so that the two slots
// talk to different models wherever LM Studio offers two.
std::string INT_TargetB(HWND window,
                        const SlotChoice& b,
                        const DialogModelList& list,
                        const LoadedIds& loaded,
                        const std::string& targetA) {
    if (b.provider != "local") {
        return b.model;
    }
    if (!DialogForm_GetCheck(window, kUseB)) {
        return INT_IsRealModel(b.model) ? b.model : std::string();
    }
    std::string target;
    if (INT_IsRealModel(loaded.second)) {
        target = loaded.second;
    } else if (INT_IsRealModel(b.model)) {
        target = b.model;
    } else {
        for (const std::string& name : list.names) {
            if (!INT_SameId(name, targetA)) {
                target = name;
                break;
            }
        }
        if (target.empty() && !list.names.empty()) {
            target = targetA;
        }
    }
    if (INT_SameId(target, targetA) && !loaded.second.empty() && !INT_SameId(loaded.second, targetA)) {
        target = loaded.second;
    }
    return target;
}

SlotChoice INT_ReadSlot(HWND window, int32_t slot, bool exists) {
    SlotChoice choice;
    choice.provider = DialogForm_GetSlotProvider(window, slot);
    if (exists) {
        choice.model = plain::Trim(DialogForm_GetSlotModel(window, slot));
    }
    return choice;
}

void INT_StoreTargets(HWND window, bool hasA, bool hasB, const std::string& targetA, const std::string& targetB) {
    if (hasA) {
        DialogForm_SetCtlText(window, kModelStoreA, INT_IsRealModel(targetA) ? targetA : kNone);
    }
    if (hasB) {
        DialogForm_SetCtlText(window, kModelStoreB, targetB.empty() ? kNone : targetB);
    }
    for (int32_t slot = 1; slot <= 2; ++slot) {
        DialogForm_AutoNameSlot(window, slot);
    }
    for (int32_t slot = 1; slot <= 2; ++slot) {
        DialogForm_SetSlotCaption(window, slot, DialogForm_GetSlotProvider(window, slot),
                                  DialogForm_GetSlotModel(window, slot));
    }
}

// Steps of PopLM after the time-outs are set; may throw, which leaves the rest undone.
void INT_PopulateFromLmStudio(HWND window, bool hasA, bool hasB) {
    const SlotChoice a = INT_ReadSlot(window, 1, hasA);
    const SlotChoice b = INT_ReadSlot(window, 2, hasB);
    INT_LMS_EnsureInit();
    if (!INT_PumpKeepsWindow(window)) {
        return;
    }
    const bool running = LMS_IsServerRunning();
    const std::string loadedAnswer = plain::Trim(LMS_GetRuntimeModelsJSON());
    bool waiting = false;
    if (running && loadedAnswer.empty() && !g_modelPollStarted) {
        g_modelPollStarted = true;
        KillTimer(window, kDialogTimerModelPoll);
        SetTimer(window, kDialogTimerModelPoll, kModelPollMs, nullptr);
        INT_SetStatus(window, kWaitingFirst);
        waiting = true;
    }
    DialogModelList list;
    LoadedIds loaded;
    if (!loadedAnswer.empty()) {
        INT_ReadLoadedModels(loadedAnswer, list, loaded);
    }
    if (!INT_PumpKeepsWindow(window)) {
        return;
    }
    const std::string allAnswer = plain::Trim(LMS_GetModelsJSON());
    if (!allAnswer.empty()) {
        INT_ReadAllModels(allAnswer, list);
    }
    INT_OrderModels(list, loaded);
    const std::string targetA = INT_TargetA(a, list, loaded);
    const std::string targetB = INT_TargetB(window, b, list, loaded, targetA);
    INT_StoreTargets(window, hasA, hasB, targetA, targetB);
    if (waiting) {
        return;  // the waiting message stays until the poll sees a loaded model
    }
    const bool reachable = running || !loadedAnswer.empty() || !allAnswer.empty();
    INT_SetStatus(window, reachable ? kRefreshed : "LM Studio: not reachable at " + INT_LMS_BaseUrl() + ".");
}

int32_t INT_TokenIndex(int32_t slot) {
    return slot == 1 || slot == 2 ? slot - 1 : -1;
}

bool INT_IsDropDownList(HWND control) {
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    return plain::Upper(std::wstring(className)) == L"COMBOBOX" && (style & 3) == CBS_DROPDOWNLIST;
}

void INT_FillCombo(HWND combo, const std::vector<std::string>& items) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(item).c_str()));
    }
}

}  // namespace

// --- model name lists

bool DialogForm_AddModelName(DialogModelList& list, const std::string& id) {
    std::string name = plain::Trim(id);
    if (name.size() > 1 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
    }
    name = plain::Trim(plain::ReplaceAll(plain::ReplaceAll(name, "\\/", "/"), "\\u002F", "/"));
    const std::string upper = plain::Upper(name);
    if (name.empty() || upper == "NONE" || upper == "NULL" || upper == "N/A" || name.front() == '<') {
        return false;
    }
    for (const std::string& known : list.names) {
        if (INT_SameId(known, name)) {
            return false;
        }
    }
    if (list.names.size() >= list.capacity) {
        return false;
    }
    list.names.push_back(name);
    return true;
}

// Escaped quotes inside a value are not recognised: the value ends at the next quote.
void DialogForm_ScanModelIds(DialogModelList& list, const std::string& rawJson, size_t limit) {
    const std::string text = plain::Trim(rawJson);
    const std::string lower = plain::Lower(text);
    size_t from = 0;
    while (list.names.size() < limit) {
        const size_t key = lower.find("\"id\"", from);
        const size_t colon = key == std::string::npos ? key : lower.find(':', key + 4);
        if (colon == std::string::npos) {
            return;
        }
        const size_t value = text.find_first_not_of(" \t\r\n", colon + 1);
        if (value == std::string::npos) {
            return;
        }
        if (text[value] != '"') {
            from = value + 1;
            continue;
        }
        const size_t close = text.find('"', value + 1);
        if (close == std::string::npos) {
            return;
        }
        if (close > value + 1) {
            DialogForm_AddModelName(list, text.substr(value + 1, close - value - 1));
            if (list.names.size() % 10 == 0) {
                DialogForm_PumpMessages();
            }
        }
        from = close + 1;
    }
}

void DialogForm_SortModelNames(DialogModelList& list) {
    std::stable_sort(list.names.begin(), list.names.end(), INT_SortsBefore);
}

// --- population and cloud state

// Slot A gets the first loaded model, slot B the second (when it is in use), each else its own real model or a
// known one; slots whose provider is not the local server keep their models.
void PopLM(HWND window) {
    if (window == nullptr) {
        return;
    }
    const bool hasA = GetDlgItem(window, kCaptionA) != nullptr;
    const bool hasB = GetDlgItem(window, kCaptionB) != nullptr;
    if (!hasA && !hasB) {
        return;
    }
    const HTP_TimeoutScope timeouts(0);  // puts all four back, "no limit" included, on every path
    HTP_SetConnectTimeout(kConnectTimeoutMs);
    HTP_SetReceiveTimeout(kReceiveTimeoutMs);
    try {
        INT_PopulateFromLmStudio(window, hasA, hasB);
    } catch (const std::exception& e) {
        MCP_Log(kLogError, std::string("PopLM: population stopped: ") + e.what());
    }
}

void PopOpenAI(HWND window) {
    g_slotCKey = DialogForm_HasProviderKey(DialogForm_GetSlotProvider(window, 3));
}

void DialogForm_RefreshModelLists(HWND window) {
    PopLM(window);
    PopOpenAI(window);
    DialogForm_FillMaxTokenLists(window);
}

void DialogForm_RefreshCloudState(HWND window) {
    g_slotCKey = DialogForm_HasProviderKey(DialogForm_GetSlotCProvider(window));
    DialogForm_SetCtlText(window, kCloudLabel, "Cloud:");
    for (int32_t id : kSlotCRow) {
        DialogForm_ShowCtl(window, id, 1);
    }
    DialogForm_ShowCtl(window, kHiddenModelStoreC, 0);
    DialogForm_EnableCtl(window, kCaptionA, DialogForm_GetCheck(window, kUseA) ? 1 : 0);
    DialogForm_EnableCtl(window, kCaptionB, DialogForm_GetCheck(window, kUseB) ? 1 : 0);
    DialogForm_EnableCtl(window, kUseC, 1);
    DialogForm_EnableCtl(window, kHiddenModelStoreC, 0);
    const int32_t usedC = DialogForm_GetCheck(window, kUseC) ? 1 : 0;
    for (int32_t id : kSlotCUsed) {
        DialogForm_EnableCtl(window, id, usedC);
    }
    DialogForm_SetSlotProvider(window, 1, DialogForm_GetSlotProvider(window, 1));
    DialogForm_SetSlotProvider(window, 2, DialogForm_GetSlotProvider(window, 2));
    DialogForm_SetSlotCProvider(window, DialogForm_GetSlotCProvider(window));
    DialogForm_RefreshSlotCaptions(window);
}

bool DialogForm_SlotCKeyFlag() {
    return g_slotCKey;
}

// --- events

void DialogForm_ScheduleModelPopulation(HWND window) {
    if (window != nullptr) {
        SetTimer(window, kDialogTimerModelPopulation, kPopulationDelayMs, nullptr);
    }
}

void DialogForm_RunModelPopulation(HWND window) {
    if (window == nullptr) {
        return;
    }
    KillTimer(window, kDialogTimerModelPopulation);
    PopLM(window);
    PopOpenAI(window);
    DialogForm_FillMaxTokenLists(window);
    DialogForm_RefreshCloudState(window);
    DialogForm_EnsureOneSlotUsed(window, 0);
}

void DialogForm_RefreshModelsAndCloud(HWND window) {
    DialogForm_RefreshModelLists(window);
    DialogForm_RefreshCloudState(window);
    DialogForm_EnsureOneSlotUsed(window, 0);
}

// The tick asks with the same short time-outs as the population, so a server that stopped answering never holds
// up the window for longer than a second.
bool DialogForm_OnModelPollTimer(HWND window) {
    if (window == nullptr) {
        return false;
    }
    std::string answer;
    {
        const HTP_TimeoutScope timeouts(0);
        HTP_SetConnectTimeout(kConnectTimeoutMs);
        HTP_SetReceiveTimeout(kReceiveTimeoutMs);
        INT_LMS_EnsureInit();
        answer = plain::Trim(LMS_GetRuntimeModelsJSON());
    }
    if (answer.empty()) {
        INT_SetStatus(window, kWaitingPoll);
        return false;
    }
    KillTimer(window, kDialogTimerModelPoll);
    PopLM(window);
    PopOpenAI(window);
    DialogForm_RefreshCloudState(window);
    DialogForm_EnsureOneSlotUsed(window, 0);
    INT_SetStatus(window, kPollLoaded);
    return true;
}

// --- slots in use

int32_t DialogForm_CountUsedSlots(HWND window) {
    int32_t used = 0;
    for (int32_t id : {kUseA, kUseB, kUseC}) {
        used += DialogForm_GetCheck(window, id) ? 1 : 0;
    }
    return used;
}

void DialogForm_EnsureOneSlotUsed(HWND window, int32_t boxId) {
    if (DialogForm_CountUsedSlots(window) > 0) {
        return;
    }
    if (boxId >= kUseA && boxId <= kUseC) {
        DialogForm_SetCheck(window, boxId, 1);
    }
    if (DialogForm_CountUsedSlots(window) == 0) {
        DialogForm_SetCheck(window, kUseA, 1);
    }
}

// --- token limits

int32_t DialogForm_SlotTokenLimit(int32_t slot) {
    const int32_t index = INT_TokenIndex(slot);
    return index < 0 ? 0 : g_tokenLimits[index];
}

void DialogForm_SetSlotTokenLimit(int32_t slot, int32_t limit) {
    const int32_t index = INT_TokenIndex(slot);
    if (index >= 0) {
        g_tokenLimits[index] = limit < 0 ? 0 : limit;
    }
}

void DialogForm_FillMaxTokenLists(HWND window) {
    std::vector<std::string> choices;
    for (int32_t value : kTokenChoices) {
        choices.push_back(std::to_string(value));
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (g_tokenLimits[i] == 0) {
            g_tokenLimits[i] = kDefaultTokenLimit;
        }
        const HWND list = window != nullptr ? GetDlgItem(window, kMaxTokenLists[i]) : nullptr;
        if (list == nullptr) {
            continue;
        }
        INT_FillCombo(list, choices);
        const auto at = std::find(std::begin(kTokenChoices), std::end(kTokenChoices), g_tokenLimits[i]);
        const WPARAM index = at == std::end(kTokenChoices) ? 0 : static_cast<WPARAM>(at - std::begin(kTokenChoices));
        SendMessageW(list, CB_SETCURSEL, index, 0);
    }
}

void DialogForm_OnMaxTokenListChanged(HWND window, int32_t listId) {
    for (int32_t i = 0; i < 2; ++i) {
        if (listId != kMaxTokenLists[i]) {
            continue;
        }
        const int64_t value = plain::LeadingInt(plain::Trim(DialogForm_GetCtlText(window, listId)));
        if (value > 0 && value <= INT32_MAX) {
            g_tokenLimits[i] = static_cast<int32_t>(value);
        }
    }
}

// --- IQ control of a slot

void AddIQ(HWND window, int32_t id) {
    const HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (control == nullptr) {
        return;
    }
    if (!INT_IsDropDownList(control)) {
        DialogForm_SetSlotIQConfig(window, id, IQCFG_Default());
        return;
    }
    INT_FillCombo(control, std::vector<std::string>(std::begin(kLegacyIqModes), std::end(kLegacyIqModes)));
    SendMessageW(control, CB_SETCURSEL, 0, 0);
}
