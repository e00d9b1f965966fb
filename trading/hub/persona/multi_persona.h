// Multi-persona analysis: a panel of trading experts ("TradingIQ::MultiVote") judges a pair in Judge or Democracy
// mode before a trade decision; the verdict fills the caller's record and becomes the last result that the console
// summarises. The settings are written on the console's thread, the analysis runs on the engine's worker thread.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kIqmpModeJudge = 1;
constexpr int32_t kIqmpModeDemocracy = 2;
constexpr size_t kIqmpDecisionChars = 8;
constexpr size_t kIqmpAnalysisChars = 512;

struct IQ_MP_Settings {
    int32_t enabled = 0;       // 0: IQ_MP_RunAnalysis does nothing and answers 0
    int32_t mode = 0;          // 1 Judge, 2 Democracy, any other value: no analysis
    int32_t personaCount = 0;  // largest panel size counted from a vote; the console offers 3 to 7
    int32_t minAgreement = 0;  // per cent, carried with the console's form state
};

// The caller's vote record. The text fields are fixed width, blank-padded when written (readers trim); they hold
// a verdict only when the analysis answered 1.
struct IQ_MP_Result {
    std::string decision;    // "BUY", "SELL" or "HOLD", padded to 8 characters
    int32_t confidence = 0;  // 0..100
    std::string reason;      // the analysis, padded to 512 characters
    int32_t valid = 0;       // 1 once a vote was parsed
};
using IQ_MP_VoteRecord = IQ_MP_Result;

struct IQ_MP_LastResultRec {
    int32_t valid = 0;
    std::string decision;  // padded to 8 characters
    int32_t confidence = 0;
    int32_t agreement = 0;  // per cent
};

// --- settings and last result
IQ_MP_Settings IQ_MP_GetSettings();
void IQ_MP_SetSettings(const IQ_MP_Settings& settings);
IQ_MP_LastResultRec IQ_MP_LastResult();  // a consistent copy
std::string IQ_MP_LastSummary();

// --- analysis
int32_t IQ_MP_RunAnalysis(const std::string& pair,
                          const std::string& timeframe,
                          const std::string& context,
                          IQ_MP_Result& record);
int32_t IQ_MP_RunJudge(const std::string& pair,
                       const std::string& timeframe,
                       const std::string& context,
                       IQ_MP_Result& record);
int32_t IQ_MP_RunDemocracy(const std::string& pair,
                           const std::string& timeframe,
                           const std::string& context,
                           IQ_MP_Result& record);

// --- steps
std::string IQ_MP_BuildPrompt(const std::string& pair,
                              const std::string& timeframe,
                              const std::string& context,
                              const std::string& mode);
int32_t IQ_MP_CallMultiVote(const std::string& query,
                            const std::string& pair,
                            const std::string& mode,
                            std::string& voteJson);
std::string IQ_MP_ExtractVoteJson(const std::string& answer);
int32_t IQ_MP_ParseVoteResult(const std::string& voteJson,
                              IQ_MP_Result& record,
                              int32_t& buy,
                              int32_t& sell,
                              int32_t& hold);
int32_t IQ_MP_PanelSize(const std::string& voteJson, int32_t personaCount);
std::string IQ_MP_NormalizeDecision(const std::string& text);

// --- seams
// The in-process tool bridge (MCP_IQ_InvokeToolJson's signature); nullptr restores the real bridge.
using IQ_MP_ToolFn = std::string (*)(const std::string& tool, const std::string& argumentsJson);
void IQ_MP_SetToolInvoker(IQ_MP_ToolFn fn);
void INT_IQ_MP_ResetForTests();  // the last result back to "none yet"
