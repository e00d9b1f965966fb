// Provider, model and vision combos of the IQTools page.
//
// The page carries the Agnes provider through: its entry reads as "agnes", lists the Agnes models and sends
// "agnes:" selectors, rather than silently running on LM Studio under an Agnes label. The LM Studio client is
// initialised only when nothing has initialised it yet, so a configured server address is never reset to the
// local default by a list fill.
//
// State: INT_ST_OpenRouterModelCap (window thread). The saved choices live in the memory store.
#include "ui/iq/st_combos.h"

#include <algorithm>

#include "ai/local/lms_client.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "ui/iq/st_models.h"
#include "ui/iq/st_page.h"

int32_t INT_ST_OpenRouterModelCap = 120;

namespace {

constexpr int32_t kVisionModelCap = 120;
constexpr char kNoOpenAIModels[] = "<no OpenAI models - check key OR API/network>";
constexpr char kNoOpenRouterModels[] = "<no OpenRouter models - check OpenRouter API key>";
constexpr char kAuto[] = "<auto>";
constexpr char kNoVisionModels[] = "<no vision models discovered>";

std::string INT_Word(const std::string& text) {
    return plain::Lower(plain::Trim(text));
}

bool INT_IsLocalWord(const std::string& provider) {
    return provider == "local" || provider == "coingecko";
}

bool INT_SameId(const std::string& a, const std::string& b) {
    return plain::UpperUnicode(plain::WideReplacing(plain::Trim(a))) ==
           plain::UpperUnicode(plain::WideReplacing(plain::Trim(b)));
}

// The trimmed model text of a combo; "" for "<auto>" and the other placeholder items.
std::string INT_ModelChoice(HWND page, int32_t id) {
    const std::string text = plain::Trim(INT_ST_GetCtlText(page, id));
    return plain::Upper(text) == "<AUTO>" || plain::StartsWith(text, "<") ? std::string() : text;
}

int32_t INT_ComboAdd(HWND combo, const std::string& text) {
    const std::wstring wide = INT_ST_ToDisplayText(text);
    return static_cast<int32_t>(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int32_t INT_ComboCount(HWND combo) {
    return static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
}

// The chat models of the OpenAI list ("data[i].id", lower case), or the vision models when `vision` is set.
void INT_AddOpenAIModels(ST_ModelList& list, bool vision) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(CloudModels("openai", false)));
    if (!doc) {
        return;
    }
    const int32_t count = W_JSON_ArrayGetLength(doc.get(), L"data");
    if (count <= 0 || W_JSON_GetLastError() != 0) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const std::string id =
            plain::Lower(plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), "data[" + std::to_string(i) + "].id")));
        if (vision ? INT_ST_IsOpenAIVisionModel(id) : INT_ST_IsOpenAIChatModel(id)) {
            INT_ST_AddUniqueModel(list, id);
        }
    }
}

// What LM Studio offers, with the models loaded in its two slots when `detect` refreshes them.
struct LocalModels {
    ST_ModelList list;
    std::string loaded1;
    std::string loaded2;
};

LocalModels INT_LocalModels(bool detect) {
    LocalModels local;
    int32_t resolveMs = 0;
    int32_t connectMs = 0;
    int32_t sendMs = 0;
    int32_t receiveMs = 0;
    INT_ST_UseShortTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    INT_LMS_EnsureInit();
    if (detect) {
        LMS_DetectModels();
        local.loaded1 = plain::Trim(LMS_GetLoadedModel(1));
        local.loaded2 = plain::Trim(LMS_GetLoadedModel(2));
    }
    const std::string json = LMS_GetModelsJSON();
    INT_ST_RestoreTimeouts(resolveMs, connectMs, sendMs, receiveMs);
    INT_ST_CollectModelIds(local.list, json);
    return local;
}

ST_ModelList INT_CloudIds(const std::string& provider) {
    ST_ModelList list;
    INT_ST_CollectModelIds(list, CloudModels(provider, false));
    return list;
}

// The loaded models first, the rest in the provider's order.
ST_ModelList INT_LoadedFirst(const ST_ModelList& list, const LocalModels& local, const std::string& provider) {
    ST_ModelList front;
    INT_ST_AddUniqueModel(front, local.loaded1);
    INT_ST_AddUniqueModel(front, local.loaded2);
    ST_ModelList rest;
    for (const std::string& id : list) {
        if (!std::any_of(front.begin(), front.end(), [&](const std::string& f) { return INT_SameId(f, id); })) {
            rest.push_back(id);
        }
    }
    INT_ST_SortModelsForProvider(rest, provider);
    front.insert(front.end(), rest.begin(), rest.end());
    return front;
}

struct ModelChoices {
    std::string a;
    std::string b;
};

void INT_DefaultChoices(const std::string& provider,
                        const ST_ModelList& list,
                        const LocalModels& local,
                        ModelChoices& sel) {
    if (INT_IsLocalWord(provider)) {
        if (!local.loaded1.empty()) {
            sel.a = local.loaded1;
        } else if (sel.a.empty() && !list.empty()) {
            sel.a = list.front();
        }
        if (!local.loaded2.empty()) {
            sel.b = local.loaded2;
        }
    } else if (sel.b.empty()) {
        const auto other =
            std::find_if(list.begin(), list.end(), [&](const std::string& id) { return !INT_SameId(id, sel.a); });
        sel.b = other != list.end() ? *other : std::string();
    }
    if (sel.b.empty()) {
        sel.b = sel.a;
    }
}

// Fills one combo with the list, or with its placeholder, and selects its choice (item 0 when it is not listed).
void INT_FillModelCombo(HWND page,
                        int32_t id,
                        const ST_ModelList& list,
                        const std::string& provider,
                        const std::string& choice) {
    const HWND combo = GetDlgItem(page, id);
    if (combo == nullptr) {
        return;
    }
    int32_t selected = -1;
    for (const std::string& item : list) {
        const int32_t at = INT_ComboAdd(combo, item);
        if (!choice.empty() && INT_SameId(item, choice)) {
            selected = at;
        }
    }
    if (INT_ComboCount(combo) == 0) {
        const std::string placeholder = provider == "openai"       ? kNoOpenAIModels
                                        : provider == "openrouter" ? kNoOpenRouterModels
                                        : choice.empty()           ? kAuto
                                                                   : choice;
        selected = INT_ComboAdd(combo, placeholder);
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected >= 0 ? selected : 0), 0);
    INT_ST_EnsureComboSelection(page, id);
}

void INT_SelectProviderEntry(HWND page, int32_t id, const std::string& entry) {
    INT_ST_SelectComboText(page, id, entry);
    INT_ST_EnsureComboSelection(page, id);
}

}  // namespace

// --- reading the choices

std::string INT_ST_GetProvider(HWND page) {
    const std::string word = INT_Word(INT_ST_GetCtlText(page, IDC_ST_PROVIDER));
    if (word == "openai" || word == "openrouter" || word == "coingecko") {
        return word;
    }
    return word == "agnes-ai" || word == "agnes" ? "agnes" : "local";
}

std::string INT_ST_GetPrimaryModel(HWND page) {
    return INT_ModelChoice(page, IDC_ST_MODEL);
}

std::string INT_ST_GetSecondaryModel(HWND page) {
    return INT_ModelChoice(page, IDC_ST_MODEL2);
}

std::string INT_ST_GetVisionProviderChoice(HWND page) {
    const std::string word = INT_Word(INT_ST_GetCtlText(page, IDC_ST_VISION_PROVIDER));
    return word == "openai" || word == "openrouter" ? word : "lmstudio";
}

// Without the override the page's own cloud provider serves the vision calls when it has a vision entry.
std::string INT_ST_GetVisionProvider(HWND page) {
    if (INT_ST_GetCheck(page, IDC_ST_VISION_OPENAI) != 0) {
        return INT_ST_GetVisionProviderChoice(page);
    }
    const std::string provider = INT_ST_GetProvider(page);
    return provider == "openai" || provider == "openrouter" ? provider : "lmstudio";
}

int32_t INT_ST_ToolsActive(HWND page) {
    return INT_IsLocalWord(INT_ST_GetProvider(page)) ? INT_ST_GetCheck(page, IDC_ST_USE_TOOLS) : 0;
}

std::string INT_ST_GetGuardProfile(HWND page) {
    return INT_ST_NormalizeGuardProfile(INT_ST_GetCtlText(page, IDC_ST_IQGUARD));
}

// --- selectors

void INT_ST_SplitProviderModel(const std::string& text, std::string& provider, std::string& model) {
    const std::string trimmed = plain::Trim(text);
    provider = "local";
    model = trimmed;
    const size_t colon = trimmed.find(':');
    if (colon == std::string::npos || colon == 0) {
        return;
    }
    const std::string prefix = INT_Word(trimmed.substr(0, colon));
    std::string known;
    if (prefix == "openai" || prefix == "openrouter") {
        known = prefix;
    } else if (prefix == "agnes" || prefix == "agnes-ai" || prefix == "agnesai") {
        known = "agnes";
    } else if (prefix == "coingecko" || prefix == "cg") {
        known = "coingecko";
    } else if (prefix == "local" || prefix == "lm" || prefix == "lms" || prefix == "lmstudio") {
        known = "local";
    }
    if (!known.empty()) {
        provider = known;
        model = plain::Trim(trimmed.substr(colon + 1));
    }
}

// For two slots of one local model the second slot names the model's second loaded instance, so that the two
// slots run side by side.
std::string INT_ST_BuildModelSelector(HWND page, const std::string& modelText, int32_t slot) {
    std::string model = plain::Trim(modelText);
    if (model.empty()) {
        return std::string();
    }
    std::string provider;
    std::string part;
    INT_ST_SplitProviderModel(model, provider, part);
    if (!part.empty()) {
        model = part;
    }
    const std::string pageProvider = INT_ST_GetProvider(page);
    if (pageProvider == "openai" || pageProvider == "openrouter" || pageProvider == "agnes") {
        return pageProvider + ":" + model;
    }
    if (slot != 2) {
        return model;
    }
    const std::string primary = INT_ST_GetPrimaryModel(page);
    std::string base;
    int32_t number = 0;
    if (primary.empty() || LMS_ParseModelInstance(model, base, number) || !INT_SameId(model, primary)) {
        return model;
    }
    return LMS_FormatModelInstance(model, 2);
}

std::string INT_ST_NormalizeGuardProfile(const std::string& text) {
    const std::string word = INT_Word(text);
    if (word == "phase2_canary" || word == "phase2" || word == "canary") {
        return "phase2_canary";
    }
    if (word == "phase1_stability" || word == "phase1" || word == "stability" || word == "safe") {
        return "phase1_stability";
    }
    return "legacy_inproc";
}

// --- filling the combos

void INT_ST_FillProviderCombo(HWND page, const std::string& provider) {
    const HWND combo = GetDlgItem(page, IDC_ST_PROVIDER);
    if (combo == nullptr) {
        return;
    }
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const bool openai = INT_ST_HasOpenAIKey();
    const bool openrouter = INT_ST_HasOpenRouterKey();
    const bool agnes = INT_ST_HasAgnesKey();
    INT_ComboAdd(combo, "LM-Studio");
    if (openai) {
        INT_ComboAdd(combo, "OpenAI");
    }
    if (openrouter) {
        INT_ComboAdd(combo, "OpenRouter");
    }
    if (agnes) {
        INT_ComboAdd(combo, "Agnes-AI");
    }
    INT_ComboAdd(combo, "CoinGecko");
    const std::string word = INT_Word(provider);
    const char* entry = word == "openai" && openai                         ? "OpenAI"
                        : word == "openrouter" && openrouter               ? "OpenRouter"
                        : (word == "agnes" || word == "agnes-ai") && agnes ? "Agnes-AI"
                        : word == "coingecko"                              ? "CoinGecko"
                                                                           : "LM-Studio";
    INT_SelectProviderEntry(page, IDC_ST_PROVIDER, entry);
}

void INT_ST_FillVisionProviderCombo(HWND page, const std::string& provider) {
    const HWND combo = GetDlgItem(page, IDC_ST_VISION_PROVIDER);
    if (combo == nullptr) {
        return;
    }
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const bool openai = INT_ST_HasOpenAIKey();
    const bool openrouter = INT_ST_HasOpenRouterKey();
    INT_ComboAdd(combo, "LM-Studio");
    if (openai) {
        INT_ComboAdd(combo, "OpenAI");
    }
    if (openrouter) {
        INT_ComboAdd(combo, "OpenRouter");
    }
    const std::string word = INT_Word(provider);
    const char* entry = word == "openai" && openai           ? "OpenAI"
                        : word == "openrouter" && openrouter ? "OpenRouter"
                                                             : "LM-Studio";
    INT_SelectProviderEntry(page, IDC_ST_VISION_PROVIDER, entry);
}

void INT_ST_SelectVisionProvider(HWND page, const std::string& provider) {
    const std::string word = INT_Word(provider);
    INT_ST_SelectComboText(page, IDC_ST_VISION_PROVIDER,
                           word == "openai"       ? "OpenAI"
                           : word == "openrouter" ? "OpenRouter"
                                                  : "LM-Studio");
}

void PopulateModelCombo(HWND page) {
    const HWND comboA = GetDlgItem(page, IDC_ST_MODEL);
    const HWND comboB = GetDlgItem(page, IDC_ST_MODEL2);
    if (comboA == nullptr && comboB == nullptr) {
        return;
    }
    for (HWND combo : {comboA, comboB}) {
        if (combo != nullptr) {
            SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        }
    }
    ModelChoices sel{INT_ST_RecallUtf8("IQ_SelectedModel"), INT_ST_RecallUtf8("IQ_SelectedModel2")};
    sel.a = plain::Trim(sel.a);
    sel.b = plain::Trim(sel.b);
    const std::string provider = INT_ST_GetProvider(page);

    ST_ModelList list;
    LocalModels local;
    if (provider == "openai") {
        INT_AddOpenAIModels(list, false);
    } else if (provider == "openrouter" || provider == "agnes") {
        list = INT_CloudIds(provider);
    } else {
        local = INT_LocalModels(true);
        list = local.list;
        INT_ST_AddUniqueModel(list, local.loaded1);
        INT_ST_AddUniqueModel(list, local.loaded2);
    }
    INT_DefaultChoices(provider, list, local, sel);
    if (local.loaded1.empty()) {
        INT_ST_SortModelsForProvider(list, provider);
    } else {
        list = INT_LoadedFirst(list, local, provider);
    }
    if (provider == "openrouter") {
        if (INT_ST_OpenRouterModelCap < 1) {
            INT_ST_OpenRouterModelCap = 120;
        }
        INT_ST_TruncateModelList(list, INT_ST_OpenRouterModelCap);
    }
    INT_FillModelCombo(page, IDC_ST_MODEL, list, provider, sel.a);
    INT_FillModelCombo(page, IDC_ST_MODEL2, list, provider, sel.b);
    INT_ST_FitModelComboWidths(page);
}

void PopulateVisionModelCombo(HWND page) {
    const HWND combo = GetDlgItem(page, IDC_ST_VISION_MODEL);
    if (combo == nullptr) {
        return;
    }
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const std::string provider = INT_ST_GetVisionProvider(page);
    ST_ModelList list;
    if (provider == "openai") {
        INT_AddOpenAIModels(list, true);
    } else if (provider == "openrouter") {
        list = INT_CloudIds(provider);
    } else {
        list = INT_LocalModels(false).list;
    }
    const std::string saved = plain::Lower(plain::Trim(INT_ST_RecallUtf8("CU_Vision_Model")));
    INT_ST_AddUniqueModel(list, saved);
    if (list.empty()) {
        INT_ComboAdd(combo, kNoVisionModels);
    } else {
        INT_ST_SortModelsForProvider(list, provider);
        if (provider == "openrouter") {
            INT_ST_TruncateModelList(list, kVisionModelCap);
        }
        for (const std::string& id : list) {
            INT_ComboAdd(combo, id);
        }
    }
    if (!saved.empty()) {
        INT_ST_SelectComboText(page, IDC_ST_VISION_MODEL, saved);
    } else if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR) {
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
    INT_ST_EnsureComboSelection(page, IDC_ST_VISION_MODEL);
    INT_ST_FitModelComboWidths(page);
}
