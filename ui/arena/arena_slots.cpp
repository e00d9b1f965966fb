// Slot provider, model and speaker names of the dialog arena.
//
// State: the auto-name memory (per slot, the model text the slot's name was last filled from automatically), the
// slot whose provider settings were opened last, the job-array maker and whether the per-slot arrays were made in
// this run. All of it is read and written on the arena window's thread only, without a lock. The model-text tests
// (no model, cloud id, short name, variant tag, noise token) are pure.
#include "ui/arena/arena_slots.h"

#include <array>
#include <initializer_list>

#include "ai/local/provider_names.h"
#include "config/credentials.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/hub/settings/settings_entry.h"
#include "ui/arena/arena_controls.h"

namespace {

constexpr int32_t kSlotCount = 3;
constexpr int32_t kCaptionChars = 120;
constexpr size_t kShortNameMax = 20;
constexpr size_t kShortNameFallback = 12;
constexpr size_t kVariantTagMax = 20;
constexpr size_t kVariantFieldsLast = 24;  // fields 2 to 24 of a model id may carry the variant

constexpr int32_t kModelStores[] = {2234, 2235, 2023};
constexpr int32_t kCaptions[] = {2003, 2004, 2074};
constexpr int32_t kProviderStores[] = {2231, 2232, 2233};
constexpr int32_t kNameFields[] = {2043, 2044, 2045};

std::array<std::string, kSlotCount> g_autoNames;  // the model each slot's name was last filled from
int32_t g_providerSettingsSlot = 0;
DialogForm_CreateJobArraysFn g_jobArraysMaker = nullptr;
bool g_slotArraysMade = false;

bool INT_ValidSlot(int32_t slot) {
    return slot >= 1 && slot <= kSlotCount;
}

int32_t INT_ById(const int32_t (&ids)[kSlotCount], int32_t slot) {
    return INT_ValidSlot(slot) ? ids[slot - 1] : 0;
}

// The store's provider word: "lm-studio" and anything that names no provider are the local server.
std::string INT_CanonicalProvider(const std::string& provider) {
    const std::string word = LMChat_NormalizeProvider(provider);
    return word.empty() || word == "lm-studio" ? "local" : word;
}

std::wstring INT_WideTrim(const std::string& text) {
    return plain::Trim(plain::Wide(text));
}

bool INT_SameName(const std::string& a, const std::string& b) {
    return plain::UpperUnicode(INT_WideTrim(a)) == plain::UpperUnicode(INT_WideTrim(b));
}

// What follows the first occurrence of the separator, trimmed; the whole text when it has none.
std::wstring INT_After(const std::wstring& text, wchar_t separator) {
    const size_t at = text.find(separator);
    return at == std::wstring::npos ? text : plain::Trim(text.substr(at + 1));
}

// At most `count` UTF-16 units, never half a surrogate pair.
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

std::wstring INT_CapitaliseFirst(std::wstring text) {
    if (!text.empty()) {
        text[0] = plain::UpperUnicode(text.substr(0, 1))[0];
    }
    return text;
}

bool INT_IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool INT_AllOf(const std::string& text, size_t from, const char* allowed) {
    return text.find_first_not_of(allowed, from) == std::string::npos;
}

std::string INT_NameField(HWND window, int32_t slot) {
    return plain::Trim(DialogForm_GetCtlText(window, INT_ById(kNameFields, slot)));
}

// A key the key store could not decipher is no key.
std::string INT_UsableKey(const std::string& key) {
    const std::string trimmed = plain::Trim(key);
    return plain::StartsWith(trimmed, "crypted-") ? std::string() : trimmed;
}

}  // namespace

// --- control ids by slot

int32_t DialogForm_ModelStoreId(int32_t slot) {
    return INT_ById(kModelStores, slot);
}

int32_t DialogForm_CaptionId(int32_t slot) {
    return INT_ById(kCaptions, slot);
}

int32_t DialogForm_ProviderStoreId(int32_t slot) {
    return INT_ById(kProviderStores, slot);
}

std::string DialogForm_SlotLetter(int32_t slot) {
    return INT_ValidSlot(slot) ? std::string(1, static_cast<char>('A' + slot - 1)) : std::to_string(slot);
}

// --- provider and model of a slot

std::string DialogForm_GetSlotProvider(HWND window, int32_t slot) {
    return INT_CanonicalProvider(DialogForm_GetCtlText(window, DialogForm_ProviderStoreId(slot)));
}

std::string DialogForm_GetSlotModel(HWND window, int32_t slot) {
    const int32_t store = DialogForm_ModelStoreId(slot);
    return store != 0 ? plain::Trim(DialogForm_GetCtlText(window, store)) : std::string();
}

// The caption buttons of slots A and B show a caption; their model is in the hidden store.
std::string DialogForm_GetModelText(HWND window, int32_t id) {
    for (int32_t slot = 1; slot <= 2; ++slot) {
        if (id == DialogForm_CaptionId(slot)) {
            return DialogForm_GetSlotModel(window, slot);
        }
    }
    return plain::Trim(DialogForm_GetCtlText(window, id));
}

void DialogForm_SetSlotCaption(HWND window, int32_t slot, const std::string& provider, const std::string& model) {
    const int32_t caption = DialogForm_CaptionId(slot);
    if (window == nullptr || GetDlgItem(window, caption) == nullptr) {
        return;
    }
    std::string word = LMChat_NormalizeProvider(provider);
    if (word.empty()) {
        word = "lm-studio";
    }
    std::string display = LMChat_ProviderDisplayName(word);
    if (display.empty()) {
        display = "LM-Studio";
    }
    const std::string trimmed = plain::Trim(model);
    const std::string text =
        DialogForm_IsNoModel(trimmed) ? display : LMChat_ProviderModelCaption(word, trimmed, kCaptionChars);
    DialogForm_SetCtlText(window, caption, text);
}

void DialogForm_SetSlotProvider(HWND window, int32_t slot, const std::string& provider) {
    if (window == nullptr || !INT_ValidSlot(slot)) {
        return;
    }
    const std::string canonical = INT_CanonicalProvider(provider);
    DialogForm_SetCtlText(window, DialogForm_ProviderStoreId(slot), canonical);
    DialogForm_SetSlotCaption(window, slot, canonical, DialogForm_GetSlotModel(window, slot));
}

// With setName, a name the user did not choose follows the model (DialogForm_AutoNameSlot); an empty name field
// takes the model's short name.
void DialogForm_SetSlotProviderModel(HWND window,
                                     int32_t slot,
                                     const std::string& provider,
                                     const std::string& model,
                                     bool setName) {
    const int32_t store = DialogForm_ModelStoreId(slot);
    if (window == nullptr || GetDlgItem(window, store) == nullptr) {
        return;
    }
    const std::string canonical = INT_CanonicalProvider(provider);
    const std::string trimmed = plain::Trim(model);
    DialogForm_SetCtlText(window, store, trimmed);
    DialogForm_SetCtlText(window, DialogForm_ProviderStoreId(slot), canonical);
    DialogForm_SetSlotCaption(window, slot, canonical, trimmed);
    if (!setName || DialogForm_IsNoModel(trimmed)) {
        return;
    }
    DialogForm_AutoNameSlot(window, slot);
    if (INT_NameField(window, slot).empty()) {
        DialogForm_SetCtlText(window, INT_ById(kNameFields, slot), DialogForm_ModelShortName(trimmed));
        g_autoNames[static_cast<size_t>(slot - 1)] = trimmed;
    }
}

void DialogForm_RefreshSlotCaptions(HWND window) {
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        DialogForm_SetSlotCaption(window, slot, DialogForm_GetSlotProvider(window, slot),
                                  DialogForm_GetSlotModel(window, slot));
    }
}

std::string DialogForm_GetSlotCProvider(HWND window) {
    return DialogForm_GetSlotProvider(window, 3);
}

void DialogForm_SetSlotCProvider(HWND window, const std::string& provider) {
    DialogForm_SetSlotProvider(window, 3, provider);
}

void DialogForm_SetSlotCProviderModel(HWND window,
                                      const std::string& provider,
                                      const std::string& model,
                                      bool setName) {
    DialogForm_SetSlotProviderModel(window, 3, provider, model, setName);
}

// --- provider settings for a slot

// The settings hand their result to the slot remembered here (DialogForm_ProviderSettingsSlot).
void DialogForm_OpenProviderDialog(HWND window, int32_t slot) {
    if (window == nullptr) {
        return;
    }
    g_providerSettingsSlot = slot;
    INT_KT_ShowProviderDialog(window);
}

void DialogForm_OpenSlotCProviderDialog(HWND window) {
    DialogForm_OpenProviderDialog(window, 3);
}

int32_t DialogForm_ProviderSettingsSlot() {
    return g_providerSettingsSlot;
}

// --- model texts

bool DialogForm_IsNoModel(const std::string& model) {
    const std::string word = plain::Lower(plain::Trim(model));
    return word.empty() || word == "none" || word[0] == '<';
}

bool DialogForm_IsCloudModelName(const std::string& model) {
    const std::string word = plain::Lower(plain::Trim(model));
    for (const char* provider : {"openai", "openrouter", "anthropic", "deepseek", "google", "xai", "grok", "cohere"}) {
        if (plain::StartsWith(word, std::string(provider) + "/") ||
            plain::StartsWith(word, std::string(provider) + ":")) {
            return true;
        }
    }
    return false;
}

// The family part of the id: after a provider's "/", before the first "-", without a trailing size ("8b").
std::string DialogForm_ModelShortName(const std::string& model) {
    const std::wstring trimmed = INT_WideTrim(model);
    if (trimmed.empty()) {
        return "Model";
    }
    const std::wstring base = trimmed.find(L'/') != std::wstring::npos ? INT_After(trimmed, L'/') : trimmed;
    std::wstring candidate = base.substr(0, base.find(L'-'));
    const size_t n = candidate.size();
    if (n > 2 && (candidate[n - 1] == L'b' || candidate[n - 1] == L'B') && INT_IsDigit(candidate[n - 2])) {
        size_t start = n - 1;
        while (start > 0 && INT_IsDigit(candidate[start - 1])) {
            --start;
        }
        candidate.erase(start);
    }
    candidate = INT_CapitaliseFirst(candidate);
    if (candidate.empty() || candidate.size() > kShortNameMax) {
        candidate = INT_Head(base, kShortNameFallback);
    }
    return candidate.empty() ? "Model" : plain::Utf8(candidate);
}

// The last field after the family that is not a size, quantisation or format word ("Coder"); empty when none.
std::string DialogForm_ModelVariantTag(const std::string& model) {
    std::wstring text = INT_WideTrim(model);
    if (text.empty()) {
        return std::string();
    }
    text = INT_After(INT_After(text, L'/'), L':');
    text = plain::ReplaceAll(text, L"_", L"-");
    std::wstring candidate;
    size_t field = 1;
    size_t from = 0;
    for (size_t dash = text.find(L'-'); dash != std::wstring::npos && field < kVariantFieldsLast; ++field) {
        from = dash + 1;
        dash = text.find(L'-', from);
        const std::wstring item = plain::Trim(text.substr(from, dash == std::wstring::npos ? dash : dash - from));
        if (item.empty()) {
            break;
        }
        if (!DialogForm_IsModelNoiseToken(plain::Utf8(item))) {
            candidate = item;
        }
    }
    return candidate.empty() ? std::string() : plain::Utf8(INT_CapitaliseFirst(INT_Head(candidate, kVariantTagMax)));
}

bool DialogForm_IsModelNoiseToken(const std::string& token) {
    const std::string word = plain::Lower(plain::Trim(token));
    if (word.empty()) {
        return true;
    }
    for (const char* noise :
         {"gguf", "fp16", "fp8", "int8", "int4", "instruct", "chat", "base", "preview", "latest", "mlx"}) {
        if (word == noise) {
            return true;
        }
    }
    const char first = word[0];
    if (first == 'q' && word.size() <= 4) {
        return true;  // quantisation tags
    }
    if ((first == 'r' || first == 'i' || first == 'v') && word.size() <= 4) {
        return INT_AllOf(word, 1, "0123456789");  // revisions and versions
    }
    return word.back() == 'b' && INT_AllOf(word.substr(0, word.size() - 1), 0, "0123456789.x");  // sizes
}

// --- speaker names

std::string DialogForm_UniqueModelName(HWND window, int32_t slot, const std::string& model) {
    const std::string base = DialogForm_ModelShortName(model);
    if (window == nullptr) {
        return base;
    }
    bool collision = false;
    for (int32_t other = 1; other <= kSlotCount && !collision; ++other) {
        const std::string otherModel = other != slot ? DialogForm_GetSlotModel(window, other) : std::string();
        collision = !DialogForm_IsNoModel(otherModel) && INT_SameName(DialogForm_ModelShortName(otherModel), base);
    }
    if (!collision) {
        return base;
    }
    std::string result = base;
    const std::string tag = DialogForm_ModelVariantTag(model);
    if (!tag.empty() && !INT_SameName(tag, base)) {
        result = base + " " + tag;
    }
    for (int32_t other = 1; other <= kSlotCount; ++other) {
        if (other == slot) {
            continue;
        }
        std::string name = INT_NameField(window, other);
        const std::string otherModel = DialogForm_GetSlotModel(window, other);
        if (name.empty() && !DialogForm_IsNoModel(otherModel)) {
            name = DialogForm_ModelShortName(otherModel);
        }
        if (INT_SameName(name, result)) {
            result = base + " " + DialogForm_SlotLetter(slot);
            break;
        }
    }
    return plain::Trim(result);
}

// A name still counts as automatic when it is a default name or the name the previous model gave; a name the user
// typed stays.
void DialogForm_AutoNameSlot(HWND window, int32_t slot) {
    if (window == nullptr || !INT_ValidSlot(slot)) {
        return;
    }
    const std::string model = DialogForm_GetSlotModel(window, slot);
    if (DialogForm_IsNoModel(model)) {
        return;
    }
    std::string& memory = g_autoNames[static_cast<size_t>(slot - 1)];
    const std::string current = INT_NameField(window, slot);
    const std::string previous = plain::Trim(memory);
    const std::string previousName =
        previous.empty() ? std::string() : DialogForm_UniqueModelName(window, slot, previous);
    const bool automatic =
        DialogForm_IsDefaultName(current) || (!previousName.empty() && INT_SameName(previousName, current));
    const std::string name = DialogForm_UniqueModelName(window, slot, model);
    if (automatic) {
        if (!name.empty()) {
            DialogForm_SetCtlText(window, INT_ById(kNameFields, slot), name);
            memory = model;
        }
    } else if (INT_SameName(current, name)) {
        memory = model;
    }
}

bool DialogForm_IsDefaultName(const std::string& name) {
    const std::string trimmed = plain::Trim(name);
    return trimmed.empty() || trimmed == "Friend A" || trimmed == "Friend B" || trimmed == "Friend C" ||
           trimmed == "Model";
}

void DialogForm_ClearAutoNames() {
    g_autoNames = {};
}

// --- keys

// The local server needs none. A text that names no provider is asked of the OpenAI key.
bool DialogForm_HasProviderKey(const std::string& provider) {
    const std::string word = LMChat_NormalizeProvider(provider);
    if (word == "lm-studio") {
        return true;
    }
    if (word.empty()) {
        return !INT_UsableKey(LoadRuntimeKeyPlain("OpenAIAPIKey", "OpenAIAPIKey")).empty();
    }
    return !LMChat_ProviderApiKey(word).empty();
}

// The OpenAI client's own key, the configuration's, then the provider lookup; undeciphered values skipped.
std::string DialogForm_GetSpeechKey() {
    return LMChat_ProviderApiKey("openai");
}

// --- per-slot arrays

void DialogForm_SetJobArraysMaker(DialogForm_CreateJobArraysFn maker) {
    g_jobArraysMaker = maker;
}

void DialogForm_InitSlotArrays() {
    if (g_slotArraysMade) {
        return;
    }
    g_slotArraysMade = true;
    if (g_jobArraysMaker != nullptr) {
        g_jobArraysMaker();
    } else {
        MCP_Log(kLogDebug, "DialogForm_InitSlotArrays: job arrays skipped (no slot workers installed)");
    }
    DialogForm_ClearAutoNames();
}
