// BetterPrompt prompt building. Stateless; runs on the BetterPrompt strategy's thread and reads the catalogue
// only after it is built. AUTO mode blocks on one local model call.
#include "ai/iq/iq_betterprompt.h"

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_model.h"
#include "ai/local/lms_chat.h"
#include "core/plain_text.h"

namespace {

constexpr char kCrLf[] = "\r\n";

std::string JoinLines(std::initializer_list<std::string> lines) {
    std::string out;
    bool first = true;
    for (const std::string& line : lines) {
        if (!first) {
            out += kCrLf;
        }
        out += line;
        first = false;
    }
    return out;
}

}  // namespace

std::string IQBP_StripQuotes(const std::string& text) {
    std::string t = plain::Trim(text);
    if (t.size() > 1 && ((t.front() == '"' && t.back() == '"') || (t.front() == '\'' && t.back() == '\''))) {
        t = t.substr(1, t.size() - 2);
    }
    return plain::Trim(t);
}

std::string IQBP_ExtractPromptFromRequest(const std::string& request) {
    std::string t = plain::Trim(request);
    if (t.empty()) {
        return t;
    }
    const std::string lower = plain::Lower(t);
    size_t at = std::string::npos;
    for (const char* phrase : {"improve this prompt:", "improve this prompt -", "improve this prompt "}) {
        at = lower.find(phrase);
        if (at != std::string::npos) {
            break;
        }
    }
    if (at != std::string::npos) {
        t = t.substr(at + 19);
        const size_t first = t.find_first_not_of(' ');
        t = first == std::string::npos ? std::string() : t.substr(first);
        if (!t.empty() && (t[0] == ':' || t[0] == '-')) {
            t.erase(0, 1);
        }
    }
    return IQBP_StripQuotes(t);
}

int32_t IQBP_ReplaceIfPresent(std::string& text, const std::string& placeholder, const std::string& replacement) {
    if (placeholder.empty() || text.find(placeholder) == std::string::npos) {
        return 0;
    }
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + replacement.size())) {
        text.replace(at, placeholder.size(), replacement);
    }
    return 1;
}

std::string IQBP_FillTemplate(const std::string& templateText, const std::string& request) {
    std::string task = IQBP_ExtractPromptFromRequest(request);
    if (task.empty()) {
        task = plain::Trim(templateText);
    }
    std::string out = templateText;
    int32_t replaced = 0;
    for (const char* placeholder :
         {"[Insert your problem here]", "[Insert your task here]", "[Insert your coding task here]"}) {
        replaced += IQBP_ReplaceIfPresent(out, placeholder, task);
    }
    if (replaced == 0) {
        if (!plain::Trim(out).empty()) {
            out = plain::TrimRight(out) + kCrLf + kCrLf;
        }
        out += std::string("TASK:") + kCrLf + task;
    }
    return plain::TrimRight(out);
}

std::string IQBP_PickPresetFromReply(const std::string& reply) {
    IQBP_EnsureCatalog();
    const std::string upper = plain::Upper(plain::Trim(reply));
    const std::string key = IQBP_NormalizeKey(IQBP_StripQuotes(upper));
    if (IQBP_IsCatalogPreset(key) != 0) {
        return key;
    }
    const int32_t count = IQBP_CatalogCount();
    for (int32_t i = 1; i <= count; ++i) {
        IQBPPreset entry;
        if (IQBP_CatalogEntry(i, entry) && IQBP_IsCatalogPreset(entry.key) != 0 &&
            upper.find(entry.key) != std::string::npos) {
            return entry.key;
        }
    }
    return std::string();
}

std::string IQBP_AutoSelectPreset(const std::string& request, std::string& trace, const std::string& model) {
    IQBP_EnsureCatalog();
    trace.clear();
    const std::string prompt =
        JoinLines({"Choose the single best BetterPrompt preset key for the user request below.",
                   "Return only one preset key from the provided list.", "Do not explain your choice.", "",
                   "User request:", "---", IQBP_ExtractPromptFromRequest(request), "---", "",
                   "Available preset keys:"}) +
        IQBP_PresetListText();
    const std::string answer =
        LMS_SimpleChat(plain::Trim(model), "Return only one preset key.", prompt, 0.2f, IQAPI_ResolveMaxTokens(128));
    std::string key = IQBP_PickPresetFromReply(answer);
    if (key.empty()) {
        key = IQBP_DefaultPresetKey();
    }
    trace = "auto:" + key;
    return key;
}

std::string IQBP_BuildEnhancedPrompt(const std::string& request,
                                     const std::string& presetKey,
                                     const std::string& fallbackKey,
                                     const std::string& manualText,
                                     std::string& selectedKey,
                                     std::string& trace,
                                     int32_t& legacy,
                                     const std::string& model) {
    IQBP_EnsureCatalog();
    legacy = 0;
    selectedKey.clear();
    trace.clear();
    std::string choice = IQBP_NormalizeKey(presetKey);
    if (choice.empty()) {
        choice = IQBP_NormalizeKey(fallbackKey);
    }
    if (choice.empty() && !plain::Trim(manualText).empty()) {
        choice = "MANUAL";
    }
    if (choice.empty()) {
        legacy = 1;
        return std::string();
    }
    std::string templateText;
    if (choice == "AUTO") {
        selectedKey = IQBP_AutoSelectPreset(request, trace, model);
        if (selectedKey.empty()) {
            selectedKey = IQBP_DefaultPresetKey();
        }
        templateText = IQBP_PresetText(selectedKey);
    } else if (choice == "MANUAL") {
        selectedKey = "MANUAL";
        templateText = IQBP_ResolvePromptText("", manualText, "");
    } else {
        selectedKey = IQBP_IsCatalogPreset(choice) != 0 ? choice : IQBP_DefaultPresetKey();
        templateText = IQBP_PresetText(selectedKey);
    }
    if (plain::Trim(templateText).empty()) {
        selectedKey = IQBP_DefaultPresetKey();
        templateText = IQBP_PresetText(selectedKey);
    }
    return IQBP_FillTemplate(templateText, request);
}

std::string IQBP_BuildPresetPrompt(const std::string& request,
                                   const std::string& presetKey,
                                   const std::string& fallbackKey,
                                   const std::string& manualText,
                                   const std::string& model,
                                   std::string& appliedPreset,
                                   std::string& reason,
                                   int32_t& defaultMode) {
    return IQBP_BuildEnhancedPrompt(request, presetKey, fallbackKey, manualText, appliedPreset, reason, defaultMode,
                                    model);
}

std::string IQBP_BuildLegacyImprovePrompt(const std::string& request, const std::string& style) {
    const std::string s = plain::Trim(style).empty() ? std::string("detailed") : style;
    return JoinLines({"You are a Prompt Engineering Expert.",
                      "Your job: produce one improved prompt.",
                      "",
                      "IMPORTANT INPUT HANDLING:",
                      "The raw text below might already be the real prompt.",
                      "But it may also be a wrapper instruction that contains the prompt, e.g.:",
                      "Use IQTools::Betterprompt to improve this Prompt: Shokoladen-Kekserezzept",
                      "or",
                      "Use IQTools::Betterprompt to improve this Prompt: \"Shokoladen-Kekserezzept\"",
                      "Quotes may be missing.",
                      "First extract the intended user prompt text.",
                      "If no wrapper is present, use the raw text as-is.",
                      "",
                      "Preferred style: " + s,
                      "",
                      "Raw input text:",
                      "---",
                      request,
                      "---",
                      "",
                      "Improve the extracted prompt so it is more specific, clear, and effective.",
                      "Return ONLY the improved prompt text. No explanation. No markdown."});
}

std::string IQBP_DefaultEnhancePrompt(const std::string& request, const std::string& style) {
    return IQBP_BuildLegacyImprovePrompt(request, style);
}
