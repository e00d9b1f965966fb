// The chat window opened from the command line: its message box, model slots, research settings, IQ settings and
// the boxes beside the message box filled from the options, and its Send pressed when the command line asks for it.
// Runs on the program main's thread, which owns the chat window it fills. The record's texts are UTF-8, as the
// chat's are.
#include "shell/cmdline_lmchat.h"

#include <utility>

#include "ai/local/lms_selector.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "shell/cmdline.h"
#include "shell/ready_wait.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_slots.h"
#include "ui/chat/chat_window.h"

namespace {

constexpr int32_t kChatReadyWaitMs = 1800;
constexpr int32_t kChatTriggerDelayMs = 150;

bool INT_Given(const std::string& text) {
    return !plain::Trim(text).empty();
}

// The chat's name for a selector's provider word; empty for a word the chat has no name for.
std::string INT_ChatProviderName(const std::string& word) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"local", "LM-Studio"}, {"openrouter", "OpenRouter"}, {"openai", "OpenAI"}, {"deepseek", "DeepSeek"},
        {"grok", "Grok"},       {"agnes", "Agnes-AI"},
    };
    for (const auto& [id, name] : kNames) {
        if (word == id) {
            return name;
        }
    }
    return std::string();
}

// The model a MODELA / MODELB selector names: the model part of "provider:model" (empty when that part is blank),
// else the whole text. `provider` is the chat's name for the selector's provider, empty when it names none the
// chat knows.
std::string INT_SelectorModel(const std::string& selector, std::string& provider) {
    std::string word, part;
    if (!LMS_ParseProviderModel(selector, word, part)) {
        provider.clear();
        return plain::Trim(selector);
    }
    provider = INT_ChatProviderName(word);
    return plain::Trim(part);
}

// An empty provider or model leaves the slot's own.
void INT_ApplyModels(HWND window, const CmdLineOptions& o) {
    LMChat_ModelSlots& slots = LMChat_Slots();
    std::string provider;
    if (INT_Given(o.ModelA)) {
        const std::string model = INT_SelectorModel(o.ModelA, provider);
        if (!provider.empty()) {
            slots.primaryProvider = LMChat_CutText(provider, kLMChatSlotProviderBytes);
        }
        if (!model.empty()) {
            slots.primaryModel = LMChat_CutText(model, kLMChatSlotModelBytes);
        }
    }
    if (INT_Given(o.ModelB)) {
        const std::string model = INT_SelectorModel(o.ModelB, provider);
        if (!model.empty()) {
            slots.secondaryModel = LMChat_CutText(model, kLMChatSlotModelBytes);
        }
    }
    if (!LMChat_GetPrimaryModel().empty() || !LMChat_GetSecondaryModel().empty()) {
        LMChat_RefreshModelUIImpl(window);
        LMChat_RefreshModelUI(window);
    }
}

bool INT_HasChatIqOptions(const CmdLineOptions& o) {
    for (const std::string* text : {&o.TimerIQTools, &o.TimerIQFlow, &o.MvMode, &o.ValValidationType,
                                    &o.EnsMergeStrategy, &o.DebConclusionType}) {
        if (INT_Given(*text)) {
            return true;
        }
    }
    for (const int32_t number :
         {o.CotMaxSteps, o.SelfIterations, o.SelfQualityThreshold, o.MvVoteCount, o.ValMaxAttempts, o.CrossMaxRounds,
          o.EnsAspectCount, o.DebRounds, o.TimerSoftTimeoutSeconds, o.TimerDelayUntilFree, o.TimerUseDirectLM}) {
        if (number >= 0) {
            return true;
        }
    }
    return false;
}

// The chain of the IQTOOLS list and the flags of its items; the BetterPrompt step without a preset of its own
// takes the automatic one.
void INT_ApplyChain(LMChat_IQSettings& s, const std::string& tools) {
    std::string list;
    for (const char c : plain::Lower(plain::Trim(tools))) {
        if (c != ' ') {
            list += c;
        }
    }
    s.useTools = 1;
    s.chainCsv = LMChat_CutText(list, kLMChatChainBytes);
    LMChat_SetChainFlags(s, list);
    if (s.useBetterPrompt != 0 && plain::Trim(s.betterPromptPreset).empty()) {
        s.betterPromptPreset = "AUTO";
    }
}

// Numbers above 0 and texts that are given replace the preset's values.
void INT_ApplyIqValues(LMChat_IQSettings& s, const CmdLineOptions& o) {
    const std::pair<int32_t, int32_t LMChat_IQSettings::*> numbers[] = {
        {o.CotMaxSteps, &LMChat_IQSettings::cotSteps},
        {o.SelfIterations, &LMChat_IQSettings::selfIters},
        {o.SelfQualityThreshold, &LMChat_IQSettings::selfQuality},
        {o.MvVoteCount, &LMChat_IQSettings::mvVotes},
        {o.ValMaxAttempts, &LMChat_IQSettings::valAttempts},
        {o.CrossMaxRounds, &LMChat_IQSettings::crossRounds},
        {o.EnsAspectCount, &LMChat_IQSettings::ensAspects},
        {o.DebRounds, &LMChat_IQSettings::debRounds},
        {o.TimerSoftTimeoutSeconds, &LMChat_IQSettings::softTimeoutSec},
    };
    for (const auto& [value, field] : numbers) {
        if (value > 0) {
            s.*field = value;
        }
    }
    const std::pair<const std::string*, std::string LMChat_IQSettings::*> words[] = {
        {&o.MvMode, &LMChat_IQSettings::mvMode},
        {&o.ValValidationType, &LMChat_IQSettings::valType},
        {&o.EnsMergeStrategy, &LMChat_IQSettings::ensMerge},
        {&o.DebConclusionType, &LMChat_IQSettings::debConclusion},
    };
    for (const auto& [text, field] : words) {
        if (INT_Given(*text)) {
            s.*field = LMChat_CutText(*text, kLMChatModeWordBytes);
        }
    }
}

// The chat's IQ settings record reset to direct answering, then set from the IQ options given.
void INT_ApplyChatIq(HWND window, const CmdLineOptions& o) {
    ApplyPreset(window);
    LMChat_IQSettings& s = LMChat_CurrentIQ();
    if (INT_Given(o.TimerIQTools)) {
        INT_ApplyChain(s, o.TimerIQTools);
    }
    if (o.TimerUseDirectLM >= 0) {
        s.useDirect = o.TimerUseDirectLM != 0 ? 1 : 0;
    }
    if (INT_Given(o.TimerIQFlow)) {
        s.execMode = LMChat_CutText(o.TimerIQFlow, kLMChatExecModeBytes);
    }
    INT_ApplyIqValues(s, o);
    if (o.TimerDelayUntilFree >= 0) {
        s.delayUntilFree = o.TimerDelayUntilFree != 0 ? 1 : 0;
    }
    LMChat_IQ_LogSettings("CmdLineApply", s);
    LMChat_UpdateIQStatus(window);
}

}  // namespace

void INT_CmdLine_ApplyLMChat(HWND window) {
    if (window == nullptr) {
        return;
    }
    const CmdLineOptions& o = INT_CmdLine_Record();
    if (INT_Given(o.Prompt)) {
        LMChat_SetCtlText(window, kLMChatInputBoxId, o.Prompt);
    }
    LMCHAT_CALL_HOOK("INT_CmdLine_ApplyLMChat", applyCommandLineResearch, window, o.ResearchTime, o.ResearchDepth,
                     o.ResearchIncludeSources);
    INT_ApplyModels(window, o);
    if (INT_HasChatIqOptions(o)) {
        INT_ApplyChatIq(window, o);
    }
    if (o.UseTools != 0) {
        LMChat_SetCheck(window, kLMChatUseTools, 1);
    }
    LMChat_SetCheck(window, kLMChatResearchOnce, o.ResearchX1 != 0 ? 1 : 0);
    LMChat_ShowResearchSettings(window);
    LMChat_SetCtlText(window, kLMChatStatusLine, "LMChat populated from command-line parameters.");
}

void INT_CmdLine_TriggerLMChatSend(HWND window) {
    if (window == nullptr) {
        return;
    }
    if (plain::Trim(LMChat_GetCtlText(window, kLMChatInputBoxId)).empty()) {
        MCP_Log(kLogWarn, "Cannot auto-trigger LMChat: prompt is empty");
        return;
    }
    MCP_Log(kLogInfo, "Auto-triggering LMChat send from command-line...");
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kLMChatAction, BN_CLICKED), 0);
}

void INT_CmdLine_OpenLMChat(const CmdLineOptions& o, HWND owner) {
    MCP_Log(kLogInfo, "Auto-opening LMChat window...");
    LMChat_OpenWindow(owner);
    if (LMChat_IsOpen() == 0) {
        MCP_Log(kLogWarn, "LMChat window did not open (window handle is zero).");
        return;
    }
    MCP_Log(kLogInfo, "LMChat window opened successfully.");
    INT_WaitUntilReady(kChatReadyWaitMs, [] { return LMChat_GetWindow() != nullptr; });
    const HWND window = LMChat_GetWindow();
    if (window == nullptr) {
        return;
    }
    if (INT_Given(o.Prompt) || o.ResearchX1 != 0) {
        MCP_Log(kLogInfo, "Applying command-line parameters to LMChat...");
        INT_CmdLine_ApplyLMChat(window);
    }
    if (o.AutoStart != 0 && INT_Given(o.Prompt)) {
        INT_PumpFor(kChatTriggerDelayMs);
        INT_CmdLine_TriggerLMChatSend(LMChat_GetWindow());
    }
}
