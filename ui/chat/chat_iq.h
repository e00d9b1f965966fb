// The chat IQ settings record (which chain of IQ tools a chat turn runs, with its parameters), its reset to
// direct answering, the IQ status line of the chat window, the settings log line and the exchange with the trade
// console's shared IQ options. Window thread only; the record is copied whole into nodes and jobs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct IQExecRequest;

// Texts are held whole but cut to these byte lengths when stored (never inside a UTF-8 character).
constexpr size_t kLMChatAuxTextBytes = 16;
constexpr size_t kLMChatChainBytes = 256;
constexpr size_t kLMChatExecModeBytes = 24;
constexpr size_t kLMChatGuardBytes = 32;
constexpr size_t kLMChatModeWordBytes = 16;
constexpr size_t kLMChatPresetBytes = 32;
constexpr size_t kLMChatTemplateBytes = 4096;

struct LMChat_IQSettings {
    int32_t useCoT = 0, useMultiVote = 0, useValidate = 0, useWeb = 0, useScanner = 0, useTradingVote = 0;
    int32_t useMarket = 0, useTA = 0, useRisk = 0, usePaper = 0, useLearn = 0, useMemory = 0, useFile = 0;
    int32_t useDecisionMenu = 0, useBetterPrompt = 0;
    int32_t cotSteps = 0, mvVotes = 0, mvAux = 0, validateAux = 0, webAux = 0, scanAux = 0;
    std::string auxText;
    int32_t tradeAux = 0;
    std::string chainCsv;
    int32_t useDirect = 0, useTools = 0;
    int32_t selfIters = 0, selfQuality = 0, valAttempts = 0, crossRounds = 0, ensAspects = 0, debRounds = 0;
    std::string execMode, guardProfile, mvMode, valType, ensMerge, debConclusion;
    int32_t softTimeoutSec = 0;
    int32_t delayUntilFree = 0;
    int32_t failFastFallback = 0;
    std::string betterPromptPreset;
    std::string betterPromptTemplate;
};

// --- the current record (blank until reset or loaded)
LMChat_IQSettings& LMChat_CurrentIQ();
void LMChat_CopyIQSettings(HWND window, LMChat_IQSettings& destination);
void LMChat_SetChainFlags(LMChat_IQSettings& s, const std::string& chain);  // the flags of the chain items

// --- derived judgements
bool LMChat_IQSettingsBlank(const LMChat_IQSettings& s);
std::string LMChat_ChainFromFlags(const LMChat_IQSettings& s);
std::string LMChat_EffectiveChain(const LMChat_IQSettings& s);
int32_t LMChat_IQUsesDirect(const LMChat_IQSettings& s);
int32_t LMChat_IQUsesTools(const LMChat_IQSettings& s);

// --- operations
void ApplyPreset(HWND window);
void LMChat_ConfigureIQTools(HWND window);
void LoadShared();
void ApplyShared(HWND window);
void LMChat_UpdateIQStatus(HWND window);
void LMChat_IQ_LogSettings(const std::string& tag, const LMChat_IQSettings& s);
std::string LMChat_IQ_SettingsLine(const std::string& tag, const LMChat_IQSettings& s);
// The status text for a record; useTools is the "Use Tools" box (-1: judge from the record).
std::string LMChat_IQStatusText(const LMChat_IQSettings& s, int32_t useToolsBox, bool primaryLocal, bool image);
void LMChat_IQSettingsToRequest(const LMChat_IQSettings& s, IQExecRequest& request);

// --- text helpers
bool LMChat_CsvContains(const std::string& list, const std::string& item);
std::string LMChat_FixedText(const std::string& text);  // up to the first NUL, blanks trimmed at both ends
std::string LMChat_CutText(const std::string& text, size_t maxBytes);  // at a UTF-8 character boundary
