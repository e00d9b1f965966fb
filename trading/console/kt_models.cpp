// The provider model catalogue of the trading windows.
//
// One list builder serves two ways: the synchronous fill, which builds the list and fills the combos on the window
// thread, and the background fetch, which builds it on a worker thread and hands it over as record-separated text
// for the window thread to apply. The builder never changes a provider client's process-wide settings: the cloud
// lists are fetched in the clients' per-call settings (CloudModels), and the LM Studio client is never re-initialised
// (which would reset its address to the local default), so a worker cannot repoint a configured client under another
// thread's chat.
//
// State: the catalogue hooks (set once at start-up or by tests, read on the window thread); the cloud model cache
// is the IQ dialogs' (ui/iq/st_models).
#include "trading/console/kt_models.h"

#include <algorithm>

#include "ai/local/lms_client.h"
#include "ai/local/provider_names.h"
#include "ai/providers/openai_client.h"
#include "ai/providers/openrouter_client.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_provider_diag.h"
#include "trading/console/kt_result_console.h"
#include "trading/hub/controls/tw_controls.h"
#include "ui/iq/st_models.h"

namespace {

constexpr char kPopulate[] = "INT_KT_PopulateModelCombosEx: ";
constexpr size_t kErrorChars = 90;
constexpr int32_t kProviderPageComboId = 5501;

KT_ModelCatalogHooks g_hooks;  // window thread

// Model ids compare by their Unicode letters without case, blanks around them ignored.
std::wstring INT_ModelKey(const std::string& id) {
    return plain::UpperUnicode(plain::WideReplacing(plain::Trim(id)));
}

bool INT_SameModel(const std::string& a, const std::string& b) {
    return INT_ModelKey(a) == INT_ModelKey(b);
}

std::string INT_CanonicalProvider(const std::string& text) {
    const std::string provider = LMChat_NormalizeProvider(text);
    return provider.empty() ? "lm-studio" : provider;
}

// --- combos through their UTF-16 messages

HWND INT_Control(HWND window, int32_t id) {
    return window != nullptr && id != 0 ? GetDlgItem(window, id) : nullptr;
}

std::string INT_WindowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) {
        return std::string();
    }
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return plain::Utf8Replacing(buffer);
}

int32_t INT_ComboAdd(HWND combo, const std::string& text) {
    const std::wstring wide = plain::WideReplacing(text);
    return static_cast<int32_t>(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int32_t INT_ComboCount(HWND combo) {
    return combo != nullptr ? static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0)) : 0;
}

// The combos a fill writes: A always, B only when it is a control of its own.
struct ModelCombos {
    HWND a = nullptr;
    HWND b = nullptr;
};

ModelCombos INT_FindCombos(HWND window, int32_t modelAId, int32_t modelBId) {
    ModelCombos combos;
    combos.a = INT_Control(window, modelAId);
    const HWND b = INT_Control(window, modelBId);
    combos.b = combos.a != nullptr && b != combos.a ? b : nullptr;
    return combos;
}

// Where the current choices landed among the added items; a later equal item wins.
struct ComboFill {
    int32_t indexA = -1;
    int32_t indexB = -1;
    int32_t added = 0;
};

void INT_AddItem(const ModelCombos& combos,
                 const std::string& item,
                 const std::string& currentA,
                 const std::string& currentB,
                 ComboFill& fill) {
    const int32_t atA = INT_ComboAdd(combos.a, item);
    const int32_t atB = combos.b != nullptr ? INT_ComboAdd(combos.b, item) : -1;
    if (!currentA.empty() && INT_SameModel(item, currentA)) {
        fill.indexA = atA;
    }
    if (combos.b != nullptr && !currentB.empty() && INT_SameModel(item, currentB)) {
        fill.indexB = atB;
    }
    ++fill.added;
}

void INT_ResetCombos(const ModelCombos& combos) {
    SendMessageW(combos.a, CB_RESETCONTENT, 0, 0);
    if (combos.b != nullptr) {
        SendMessageW(combos.b, CB_RESETCONTENT, 0, 0);
    }
}

void INT_AddPlaceholder(const ModelCombos& combos, const std::string& text) {
    INT_ComboAdd(combos.a, text);
    if (combos.b != nullptr) {
        INT_ComboAdd(combos.b, text);
    }
}

// Selects both combos and returns the log tail "countA=..., countB=..., selA=..., selB=...".
std::string INT_SelectAndDescribe(const ModelCombos& combos,
                                  const ComboFill& fill,
                                  const std::string& currentA,
                                  const std::string& currentB) {
    const int32_t selA = fill.indexA >= 0 ? fill.indexA : 0;
    int32_t selB = -1;
    if (combos.b != nullptr) {
        selB = fill.indexB >= 0 ? fill.indexB : 0;
        if (fill.indexB < 0 && !currentB.empty() && INT_SameModel(currentB, currentA)) {
            selB = selA;
        }
        SendMessageW(combos.b, CB_SETCURSEL, static_cast<WPARAM>(selB), 0);
    }
    SendMessageW(combos.a, CB_SETCURSEL, static_cast<WPARAM>(selA), 0);
    return "countA=" + std::to_string(INT_ComboCount(combos.a)) +
           ", countB=" + std::to_string(INT_ComboCount(combos.b)) + ", selA=" + std::to_string(selA) +
           ", selB=" + std::to_string(selB);
}

// --- the list builder

using Cleaner = std::string (*)(const std::string&);

// How one build runs: the synchronous way fills empty current choices from the loaded slots, puts the other
// slot's local model first and logs the cloud fetches; the background way does none of that.
struct ListBuild {
    std::string provider;  // canonical
    bool synchronous = false;
    Cleaner clean = nullptr;
    bool force = false;
};

std::vector<std::string> INT_CloudList(const ListBuild& how) {
    const bool openai = how.provider == "openai";
    if (how.synchronous) {
        MCP_Log(kLogInfo, std::string(kPopulate) + "Fetching " + (openai ? "OpenAI" : "OpenRouter") + " model catalog");
    }
    const std::string json = plain::Trim(CloudModels(how.provider, how.force));
    if (how.synchronous) {
        MCP_Log(kLogInfo, std::string(kPopulate) + (openai ? "" : "OpenRouter ") +
                              "JSON response len=" + std::to_string(json.size()));
        if (openai && json.empty()) {
            MCP_Log(kLogWarn, std::string(kPopulate) + "Empty JSON response from OpenAI catalog");
        }
    }
    std::vector<std::string> list;
    if (!json.empty()) {
        INT_ST_CollectModelIds(list, json);
        if (openai) {
            INT_KT_KeepOpenAIChatModels(list);
        }
    }
    return list;
}

// The other slot's model as base and instance-2 form ("" for each when there is none).
void INT_OtherSlotForms(const ListBuild& how, std::string& base, std::string& instance) {
    base.clear();
    instance.clear();
    const std::string other = how.clean(INT_KT_OtherSlotLocalModel());
    if (other.empty()) {
        return;
    }
    std::string parsed;
    int32_t number = 0;
    base = plain::Trim(LMS_ParseModelInstance(other, parsed, number) ? parsed : other);
    if (!base.empty()) {
        instance = LMS_FormatModelInstance(base, 2);
    }
}

std::vector<std::string> INT_LocalList(const ListBuild& how, std::string& currentA, std::string& currentB) {
    LMS_DetectModels();  // initialises the client only when nothing has yet
    const std::string loaded1 = plain::Trim(LMS_GetLoadedModel(1));
    const std::string loaded2 = plain::Trim(LMS_GetLoadedModel(2));
    if (how.synchronous) {
        if (currentA.empty()) {
            currentA = loaded1;
        }
        if (currentB.empty()) {
            currentB = loaded2.empty() ? loaded1 : loaded2;
        }
    }
    std::vector<std::string> list;
    const std::string json = plain::Trim(LMS_GetModelsJSON());
    if (!json.empty()) {
        INT_ST_CollectModelIds(list, json);
    }
    for (const std::string& loaded : {loaded1, loaded2}) {
        if (!loaded.empty()) {
            INT_ST_AddUniqueModel(list, loaded);
        }
    }
    std::string base;
    std::string instance;
    if (how.synchronous) {
        INT_OtherSlotForms(how, base, instance);
    }
    if (!base.empty()) {
        INT_ST_AddUniqueModel(list, base);
        INT_ST_AddUniqueModel(list, instance);
    }
    if (list.empty() || loaded1.empty()) {
        INT_KT_SortModelsForProvider(list, how.provider);
        return list;
    }
    // The other slot's instance, its base and the loaded models lead; the rest follows in sorted order.
    std::vector<std::string> front;
    for (const std::string& lead : {instance, base, loaded1, loaded2}) {
        if (!lead.empty()) {
            INT_ST_AddUniqueModel(front, lead);
        }
    }
    std::vector<std::string> rest;
    for (const std::string& item : list) {
        const std::string cleaned = how.clean(item);
        const bool isLead = std::any_of(front.begin(), front.end(),
                                        [&](const std::string& lead) { return INT_SameModel(cleaned, lead); });
        if (!cleaned.empty() && !isLead) {
            rest.push_back(cleaned);
        }
    }
    INT_ST_SortModelList(rest);
    front.insert(front.end(), rest.begin(), rest.end());
    return front;
}

std::vector<std::string> INT_BuildModelList(const ListBuild& how, std::string& currentA, std::string& currentB) {
    int32_t resolveMs = 0;
    int32_t connectMs = 0;
    int32_t sendMs = 0;
    int32_t receiveMs = 0;
    KT_UseQuickHttpTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    std::vector<std::string> list;
    if (how.provider == "openai" || how.provider == "openrouter") {
        list = INT_CloudList(how);
        KT_RestoreHttpTimeouts(resolveMs, connectMs, sendMs, receiveMs);
        INT_KT_SortModelsForProvider(list, how.provider);
        return list;
    }
    list = INT_LocalList(how, currentA, currentB);
    KT_RestoreHttpTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    return list;
}

// "<no ... models>" with " | " and the first 90 characters of the provider client's last error.
std::string INT_NoModelsText(const std::string& provider) {
    std::wstring error;
    std::string placeholder;
    if (provider == "openai") {
        placeholder = "<no OpenAI models>";
        error = AIU_GetLastError();
    } else if (provider == "openrouter") {
        placeholder = "<no OpenRouter models>";
        error = AIO_GetLastError();
    } else {
        placeholder = "<no LM-Studio models>";
        error = plain::WideReplacing(LMS_GetLastError());
    }
    error = plain::Trim(error);
    if (error.empty()) {
        return placeholder;
    }
    if (error.size() > kErrorChars) {
        error.resize(IS_HIGH_SURROGATE(error[kErrorChars - 1]) ? kErrorChars - 1 : kErrorChars);
    }
    return placeholder + " | " + plain::Utf8Replacing(error);
}

// --- the other slot

bool INT_IsLocalProvider(const std::string& provider) {
    const std::string p = plain::Lower(plain::Trim(provider));
    return p.empty() || p == "local" || LMChat_NormalizeProvider(p) == "lm-studio";
}

std::string INT_LocalModelOrEmpty(const std::string& provider, const std::string& model) {
    return INT_IsLocalProvider(provider) ? plain::Trim(model) : std::string();
}

}  // namespace

std::string ProviderDialog_CleanModelText(const std::string& text) {
    const std::string trimmed = plain::Trim(text);
    const std::string upper = plain::Upper(trimmed);
    if (upper == "NONE" || upper == "<AUTO>" || INT_KT_IsLoadingMarker(trimmed) != 0) {
        return std::string();
    }
    return trimmed;
}

// --- background texts

int32_t INT_KT_IsLoadingMarker(const std::string& text) {
    const std::string upper = plain::Upper(plain::Trim(text));
    return upper == "LOADING MODELS..." || upper == "LOADING..." || plain::StartsWith(upper, "<") ? 1 : 0;
}

std::string INT_KT_CleanCatalogText(const std::string& text) {
    return INT_KT_IsLoadingMarker(text) != 0 ? std::string() : plain::Trim(text);
}

// --- ordering

int32_t INT_KT_IsSmallOpenAIModel(const std::string& id) {
    return INT_ST_IsFavouredOpenAIModel(id) ? 1 : 0;
}

int32_t INT_KT_IsFreeModel(const std::string& id) {
    return INT_ST_IsFreeModel(id) ? 1 : 0;
}

void INT_KT_SortModelsForProvider(std::vector<std::string>& list, const std::string& provider) {
    INT_ST_SortModelsForProvider(list, LMChat_NormalizeProvider(provider));
}

void INT_KT_KeepOpenAIChatModels(std::vector<std::string>& list) {
    std::vector<std::string> kept;
    for (const std::string& item : list) {
        const std::string id = ProviderDialog_CleanModelText(item);
        if (!id.empty() && INT_ST_IsOpenAIChatModel(id)) {
            INT_ST_AddUniqueModel(kept, id);
        }
    }
    list.swap(kept);
}

// --- the other slot

void INT_KT_SetModelCatalogHooks(const KT_ModelCatalogHooks& hooks) {
    g_hooks = hooks;
}

const KT_ModelCatalogHooks& INT_KT_ModelCatalogHooks() {
    return g_hooks;
}

// The model of the opener's other slot when that slot runs on LM Studio; "" otherwise.
std::string INT_KT_OtherSlotLocalModel() {
    HWND opener = nullptr;
    int32_t slot = 0;
    if (g_hooks.providerDialogOpener == nullptr || !g_hooks.providerDialogOpener(opener, slot) || opener == nullptr) {
        return std::string();
    }
    if (g_hooks.isDialogSlotWindow != nullptr && g_hooks.isDialogSlotWindow(opener)) {
        const int32_t other = slot == 1 ? 2 : slot == 2 ? 1 : 0;
        if (other == 0 || g_hooks.dialogSlotProvider == nullptr || g_hooks.dialogSlotModel == nullptr) {
            return std::string();
        }
        return INT_LocalModelOrEmpty(g_hooks.dialogSlotProvider(opener, other), g_hooks.dialogSlotModel(opener, other));
    }
    if (g_hooks.isChatWindow != nullptr && g_hooks.isChatWindow(opener)) {
        if ((slot != 1 && slot != 2) || g_hooks.chatProvider == nullptr || g_hooks.chatModel == nullptr) {
            return std::string();
        }
        const bool primary = slot == 2;  // slot 1 edits the primary choice, so the other one is the secondary
        return INT_LocalModelOrEmpty(g_hooks.chatProvider(primary), g_hooks.chatModel(primary));
    }
    return std::string();
}

// --- combos

std::string INT_KT_ComboItemText(HWND combo, int32_t index) {
    if (combo == nullptr || index < 0) {
        return std::string();
    }
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length <= 0) {
        return std::string();
    }
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return plain::Trim(plain::Utf8Replacing(buffer));
}

void INT_KT_PopulateModelCombosEx(HWND window, int32_t providerId, int32_t modelAId, int32_t modelBId, bool force) {
    MCP_Log(kLogInfo, std::string(kPopulate) + "START");
    const ModelCombos combos = INT_FindCombos(window, modelAId, modelBId);
    if (combos.a == nullptr) {
        MCP_Log(kLogError, std::string(kPopulate) + "Invalid combo handles");
        return;
    }
    std::string currentA = ProviderDialog_CleanModelText(INT_WindowText(combos.a));
    std::string currentB = combos.b != nullptr ? ProviderDialog_CleanModelText(INT_WindowText(combos.b)) : "";
    INT_ResetCombos(combos);
    ListBuild how;
    how.provider = INT_CanonicalProvider(INT_WindowText(INT_Control(window, providerId)));
    how.synchronous = true;
    how.clean = &ProviderDialog_CleanModelText;
    how.force = force;
    MCP_Log(kLogInfo, std::string(kPopulate) + "Provider=" + how.provider + ", force_refresh=" + (force ? "1" : "0"));

    const std::vector<std::string> list = INT_BuildModelList(how, currentA, currentB);
    ComboFill fill;
    for (const std::string& item : list) {
        const std::string cleaned = ProviderDialog_CleanModelText(item);
        if (!cleaned.empty()) {
            INT_AddItem(combos, cleaned, currentA, currentB, fill);
        }
    }
    if (fill.added == 0) {
        const std::string placeholder = INT_NoModelsText(how.provider);
        MCP_Log(kLogWarn, plain::WideReplacing(std::string(kPopulate) + "No models - " + placeholder));
        INT_AddPlaceholder(combos, placeholder);
    } else {
        MCP_Log(kLogInfo, std::string(kPopulate) + "Models loaded successfully");
    }
    MCP_Log(kLogInfo, std::string(kPopulate) + "Final " + INT_SelectAndDescribe(combos, fill, currentA, currentB));
    if (INT_KT_ProviderDiagFlag() && providerId == kProviderPageComboId) {
        ProviderDialogDiag_LogState(window, "populate-" + how.provider);
    }
    MCP_Log(kLogInfo, std::string(kPopulate) + "END");
}

void INT_KT_PopulateModelCombos(HWND window, bool force) {
    INT_KT_PopulateModelCombosEx(window, kKtProviderComboId, kKtModelAComboId, kKtModelBComboId, force);
}

// The background way leaves the current choices alone (the window applies them with the catalogue) and does not
// read the other slot, which lives in another window's controls that a worker must not touch.
int32_t INT_KT_FetchModelCatalog(const std::string& provider,
                                 const std::string& /*currentA*/,
                                 const std::string& /*currentB*/,
                                 bool force,
                                 std::string& catalogue,
                                 std::string& errorText) {
    catalogue.clear();
    errorText.clear();
    ListBuild how;
    how.provider = INT_CanonicalProvider(provider);
    how.clean = &INT_KT_CleanCatalogText;
    how.force = force;
    std::string unusedA;
    std::string unusedB;
    for (const std::string& item : INT_BuildModelList(how, unusedA, unusedB)) {
        const std::string cleaned = INT_KT_CleanCatalogText(item);
        if (!cleaned.empty()) {
            catalogue += (catalogue.empty() ? "" : std::string(1, kKtRecordSeparator)) + cleaned;
        }
    }
    if (!catalogue.empty()) {
        return 1;
    }
    errorText = INT_NoModelsText(how.provider);
    return 0;
}

void INT_KT_ApplyProviderModelCatalogToCombos(HWND window,
                                              int32_t modelAId,
                                              int32_t modelBId,
                                              const std::string& currentA,
                                              const std::string& currentB,
                                              const std::string& catalogue,
                                              const std::string& errorText) {
    const ModelCombos combos = INT_FindCombos(window, modelAId, modelBId);
    if (combos.a == nullptr) {
        return;
    }
    INT_ResetCombos(combos);
    const std::string cleanA = INT_KT_CleanCatalogText(currentA);
    const std::string cleanB = INT_KT_CleanCatalogText(currentB);
    const std::string items = INT_KT_ToRecordSeparated(catalogue);
    ComboFill fill;
    size_t start = 0;
    while (start <= items.size()) {
        const size_t end = std::min(items.find(kKtRecordSeparator, start), items.size());
        const std::string cleaned = INT_KT_CleanCatalogText(items.substr(start, end - start));
        if (!cleaned.empty()) {
            INT_AddItem(combos, cleaned, cleanA, cleanB, fill);
        }
        start = end + 1;
    }
    if (INT_ComboCount(combos.a) == 0) {
        INT_AddPlaceholder(combos, plain::Trim(errorText).empty() ? std::string("<no models>") : errorText);
    }
    MCP_Log(kLogInfo,
            "INT_KT_ApplyProviderModelCatalogToCombos: " + INT_SelectAndDescribe(combos, fill, cleanA, cleanB));
}
