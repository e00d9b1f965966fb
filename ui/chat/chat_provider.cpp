// Provider classes, selectors and the automatic model choice. State: the model sources (seams, set before any
// window exists); the four slot texts belong to the model slots.
#include "ui/chat/chat_provider.h"

#include "ai/local/lms_history.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/providers/deepseek_client.h"
#include "ai/providers/groq_settings.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_slots.h"
#include "ui/chat/chat_window.h"

namespace {

// Turns provider and model texts into selectors such as "openai:gpt-4o", and finds a usable model
// when the primary slot has none. The automatic choice tries the stored selection, then local
// models, then the slot's own cloud provider, then the cloud table in order; a cloud provider
// counts only if it has a key. A new choice fills slot 1 and clears the secondary slot, while a
// kept one leaves the model as it was. Provider texts are free-form, so LMChat_ProviderClass first
// reduces them to one lower-case word. Lookups go through g_sources, where a null member means the
// built-in client is asked.
LMChat_ModelSources g_sources;

// The word is the lower-case form used in selectors and key lookups; displayName is what the slot
// stores. LMChat_ProviderClass must map each displayName back to its word, as "Agnes-AI" gives
// "agnes", or a chosen provider would not be recognized later.
struct CloudProvider {
    const char* word;
    const char* displayName;
};
// In the order the automatic choice tries them.
const CloudProvider kCloud[] = {
    {"openrouter", "OpenRouter"}, {"openai", "OpenAI"}, {"deepseek", "DeepSeek"}, {"grok", "Grok"},
    {"agnes", "Agnes-AI"},
};

const CloudProvider* INT_Cloud(const std::string& word) {
    // Only the argument is normalized, so the words in the table must stay lower case.
    const std::string w = plain::Lower(plain::Trim(word));
    for (const CloudProvider& p : kCloud) {
        if (w == p.word) {
            return &p;
        }
    }
    return nullptr;
}

bool INT_Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void INT_Refresh(HWND window) {
    // A null window is allowed: the choice still changes the slots and only the display update is
    // skipped.
    if (window != nullptr) {
        LMChat_RefreshModelUIImpl(window);
        LMChat_RefreshModelUI(window);
    }
}

void INT_EmptyPrimaryModel() {
    LMChat_Slots().primaryModel.clear();
}

// Steps 1 to 3 of the choice: true when the stored primary selection can be used as it stands. Clears the model
// when it names a provider that cannot be used.
bool INT_KeepStoredSelection(HWND window) {
    LMChat_ModelSlots& slots = LMChat_Slots();
    const std::string model = plain::Trim(slots.primaryModel);
    if (model.empty()) {
        return false;
    }
    std::string word;
    std::string rest;
    // A model text that names its own provider is judged by that name, not by the provider slot.
    if (LMS_ParseProviderModel(model, word, rest)) {
        word = plain::Lower(plain::Trim(word));
        // A prefix with nothing behind it, such as "openai:", names no model.
        if (plain::Trim(rest).empty()) {
            INT_EmptyPrimaryModel();
            return false;
        }
        if (word == "local") {
            if (LMChat_DetectLocalModels() > 0) {
                // A provider text already present is kept; only a blank one is filled, so that the
                // slot reads as local.
                if (plain::Trim(slots.primaryProvider).empty()) {
                    slots.primaryProvider = "LM-Studio";
                }
                INT_Refresh(window);
                return true;
            }
            // Only the model is emptied. The provider text stays, and the automatic choice reads
            // it later to try that provider first.
            INT_EmptyPrimaryModel();
            return false;
        }
        if (INT_Cloud(word) != nullptr) {
            if (LMChat_ProviderHasKey(word)) {
                INT_Refresh(window);
                return true;
            }
            INT_EmptyPrimaryModel();
            return false;
        }
        INT_Refresh(window);  // another named route (an endpoint profile) is kept unchecked
        return true;
    }
    // A bare model name relies on the provider slot. Only a cloud provider with a key keeps it;
    // for a local or unknown provider the answer is false with the model left in place, and the
    // automatic choice goes on to look for local models.
    const std::string cls = LMChat_ProviderClass(slots.primaryProvider);
    if (INT_Cloud(cls) != nullptr) {
        if (LMChat_ProviderHasKey(cls)) {
            INT_Refresh(window);
            return true;
        }
        INT_EmptyPrimaryModel();
    }
    return false;
}

}  // namespace

void LMChat_SetModelSources(const LMChat_ModelSources& sources) {
    g_sources = sources;
}

int32_t LMChat_DetectLocalModels() {
    // Each source is optional by itself, so one can be replaced while the others keep using the
    // client.
    if (g_sources.detectLocalModels != nullptr) {
        return g_sources.detectLocalModels();
    }
    // Only a client that was never set up gets the default local address: an LM Studio server that the
    // configuration named stays the one every caller of the client talks to.
    INT_LMS_EnsureInit();
    return LMS_DetectModels();
}

std::string LMChat_LoadedLocalModel(int32_t slot) {
    if (g_sources.loadedLocalModel != nullptr) {
        return plain::Trim(g_sources.loadedLocalModel(slot));
    }
    // The model key is preferred; the loaded model's name is used only when the key is blank.
    const std::string key = plain::Trim(LMS_GetLoadedModelKey(slot));
    return key.empty() ? plain::Trim(LMS_GetLoadedModel(slot)) : key;
}

bool LMChat_ProviderHasKey(const std::string& word) {
    const std::string key =
        plain::Trim(g_sources.providerKey != nullptr ? g_sources.providerKey(word) : LMS_GetProviderAPIKey(word));
    // A key that still begins with this eight-character mark counts as no key, so "crypted-ab"
    // gives false. A shorter key cannot match the mark and passes.
    return !key.empty() && key.compare(0, 8, "crypted-") != 0;
}

std::string LMChat_ProviderClass(const std::string& provider) {
    // Substring tests run in order and the first hit wins: "OpenRouter (OpenAI)" is openrouter,
    // and "xAI" is grok. The local words come last, so a text that also names a cloud provider is
    // not taken for local.
    const std::string p = plain::Lower(plain::Trim(provider));
    if (p.empty()) {
        return "";
    }
    if (INT_Contains(p, "openrouter")) {
        return "openrouter";
    }
    if (INT_Contains(p, "openai")) {
        return "openai";
    }
    if (INT_Contains(p, "deepseek")) {
        return "deepseek";
    }
    if (INT_Contains(p, "grok") || INT_Contains(p, "xai")) {
        return "grok";
    }
    if (INT_Contains(p, "agnes")) {
        return "agnes";
    }
    if (INT_Contains(p, "anthropic")) {
        // This class is not in kCloud, so the automatic choice never tries it and no prefix is
        // built from it.
        return "anthropic";
    }
    if (INT_Contains(p, "lm studio") || INT_Contains(p, "lm-studio") || INT_Contains(p, "local")) {
        return "local";
    }
    // An unknown provider gives the same empty class as a blank one; callers cannot tell them
    // apart.
    return "";
}

bool LMChat_IsLocalProvider(const std::string& provider) {
    return LMChat_ProviderClass(provider) == "local";
}

bool LMChat_PrimaryIsLocal() {
    return LMChat_IsLocalProvider(LMChat_Slots().primaryProvider);
}

std::string LMChat_GetSlotProvider(int32_t slot) {
    // Any slot number other than 2 means the primary slot.
    return plain::Trim(slot == 2 ? LMChat_Slots().secondaryProvider : LMChat_Slots().primaryProvider);
}

std::string LMChat_GetSlotModel(int32_t slot) {
    return plain::Trim(slot == 2 ? LMChat_Slots().secondaryModel : LMChat_Slots().primaryModel);
}

void LMChat_ClearSecondary() {
    LMChat_Slots().secondaryProvider.clear();
    LMChat_Slots().secondaryModel.clear();
}

// A chat goes to the provider the user chose. Under a cloud provider a "vendor/model" name stays with that
// provider: OpenRouter's own ids look like "openai/gpt-4o", and a vendor prefix that names the chosen provider
// itself is only dropped. Under LM Studio the name is a local model key. Only with no provider chosen does the
// vendor prefix pick the provider.
std::string LMChat_NormalizeModelSelector(const std::string& provider, const std::string& model) {
    const std::string m = plain::Trim(model);
    if (m.empty()) {
        return m;
    }
    const size_t colon = m.find(':');
    // A colon after the first character is taken as an existing prefix, and the text is returned
    // unchanged. A colon in first place has no word before it and does not count.
    if (colon != std::string::npos && colon >= 1) {
        return m;
    }
    const std::string cls = LMChat_ProviderClass(provider);
    const bool cloud = INT_Cloud(cls) != nullptr;
    const size_t slash = m.find('/');
    if (slash != std::string::npos && slash >= 1) {
        std::string prefix = plain::Lower(plain::Trim(m.substr(0, slash)));
        // Maps the vendor name to the provider word, so that "xai/m" under Grok becomes "grok:m".
        if (prefix == "xai") {
            prefix = "grok";
        }
        const std::string rest = m.substr(slash + 1);
        if (cls == "openrouter") {
            return "openrouter:" + m;
        }
        if (cloud) {
            // Under OpenAI, "openai/gpt-4o" becomes "openai:gpt-4o", while "meta/m" keeps its
            // vendor and becomes "openai:meta/m".
            return cls + ":" + (prefix == cls ? rest : m);
        }
        // With no recognized provider, "deepseek/deepseek-chat" becomes "deepseek:deepseek-chat".
        // Under a local provider this is skipped and the name stays whole.
        if (cls.empty() && INT_Cloud(prefix) != nullptr) {
            return prefix + ":" + rest;
        }
    }
    return cloud ? cls + ":" + m : m;
}

std::string LMChat_BuildModelSelector(const std::string& provider, const std::string& model) {
    const std::string m = plain::Trim(model);
    if (m.empty()) {
        return m;
    }
    std::string word;
    std::string rest;
    // A provider already named in the model text wins over the provider argument.
    if (LMS_ParseProviderModel(m, word, rest)) {
        return word + ":" + plain::Trim(rest);
    }
    const std::string normalized = LMChat_NormalizeModelSelector(provider, m);
    if (LMS_ParseProviderModel(normalized, word, rest)) {
        return word + ":" + plain::Trim(rest);
    }
    // Reached when the normalized text still names no provider. A local key gets its prefix here,
    // because normalizing adds prefixes for cloud providers only.
    return LMChat_IsLocalProvider(provider) ? "local:" + normalized : normalized;
}

std::string LMChat_DefaultCloudModel(const std::string& providerWord) {
    const std::string word = plain::Lower(plain::Trim(providerWord));
    std::string model;
    const char* builtIn = nullptr;
    if (word == "openrouter") {
        model = AIO_GetModel();
        builtIn = "openai/gpt-4o";
    } else if (word == "openai") {
        model = AIU_GetModel();
        builtIn = "gpt-4.1-nano";
    } else if (word == "deepseek") {
        model = AID_GetModel();
        builtIn = "deepseek-chat";
    } else if (word == "grok") {
        model = AIX_GetModel();
        builtIn = "llama3-8b-8192";
    } else if (word == "agnes") {
        // There is no configured model to read here, so the built-in name is always used.
        builtIn = "agnes-2.5-flash";
    } else {
        return "";
    }
    model = plain::Trim(model);
    // The configured model wins over the built-in one, and either is cut to what a model slot may
    // hold.
    return LMChat_CutText(model.empty() ? builtIn : model, kLMChatSlotModelBytes);
}

bool LMChat_TryCloudProvider(HWND window, const std::string& providerWord) {
    const CloudProvider* p = INT_Cloud(providerWord);
    // Every refusal comes before the first slot is written, so a false result leaves both slots as
    // they were.
    if (p == nullptr || !LMChat_ProviderHasKey(p->word)) {
        return false;
    }
    const std::string model = LMChat_DefaultCloudModel(p->word);
    if (model.empty()) {
        return false;
    }
    LMChat_SetSlot(1, p->displayName, model);
    LMChat_ClearSecondary();
    INT_Refresh(window);
    MCP_Log(kLogInfo, std::string("LMChat_AutoSelectModelIfNeeded: Auto-selected cloud provider ") + p->displayName +
                          " model=" + LMChat_Slots().primaryModel);
    return true;
}

bool LMChat_AutoSelectModelIfNeeded(HWND window) {
    if (INT_KeepStoredSelection(window)) {
        return true;
    }
    if (LMChat_DetectLocalModels() > 0) {
        // The loaded model's name may be empty and the result is still true, so callers that need
        // a name must check the slot.
        LMChat_SetSlot(1, "LM-Studio", LMChat_LoadedLocalModel(1));
        LMChat_ClearSecondary();
        INT_Refresh(window);
        MCP_Log(kLogInfo, "LMChat_AutoSelectModelIfNeeded: Auto-selected local model=" + LMChat_Slots().primaryModel);
        return true;
    }
    // The provider the user had chosen goes ahead of the table order. If it fails here, the loop
    // below merely meets it again and moves on.
    const std::string cls = LMChat_ProviderClass(LMChat_Slots().primaryProvider);
    if (INT_Cloud(cls) != nullptr && LMChat_TryCloudProvider(window, cls)) {
        return true;
    }
    for (const CloudProvider& p : kCloud) {
        if (LMChat_TryCloudProvider(window, p.word)) {
            return true;
        }
    }
    return false;
}

void LMChat_RefreshUseToolsBox(HWND window) {
    const HWND box = window != nullptr ? GetDlgItem(window, kLMChatUseTools) : nullptr;
    if (box == nullptr) {
        return;
    }
    const bool local = LMChat_PrimaryIsLocal();
    if (!local) {
        // The tick is removed for a provider that is not local. With a local one, a running
        // generation only disables the box and keeps its tick.
        LMChat_SetCheck(window, kLMChatUseTools, 0);
    }
    EnableWindow(box, local && LMChat_GetGenerationStatus() == kLMChatIdle ? TRUE : FALSE);
}
