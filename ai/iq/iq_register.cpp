// IQ tool registration: runs once on the thread that builds the registry, before any listener exists.
//
// The steps follow the family's fixed order. A step whose definition function is not part of this build declares
// nothing (its log lines are still written), so the tools that are built keep their relative order.
#include "ai/iq/iq_register.h"

#include <string>

#include "ai/iq/iq_debate.h"
#include "ai/iq/iq_ensemble.h"
#include "ai/iq/iq_set_timer.h"
#include "ai/iq/iq_strategy_better_prompt.h"
#include "ai/iq/iq_strategy_chain_of_thought.h"
#include "ai/iq/iq_strategy_cross_resolve.h"
#include "ai/iq/iq_strategy_expert_panel.h"
#include "ai/iq/iq_strategy_iterate.h"
#include "ai/iq/iq_strategy_meta_reason.h"
#include "ai/iq/iq_strategy_multivote.h"
#include "ai/iq/iq_strategy_red_team.h"
#include "ai/iq/iq_strategy_self_critique.h"
#include "ai/iq/iq_strategy_socratic.h"
#include "ai/iq/iq_strategy_tree_of_thought.h"
#include "ai/iq/iq_strategy_validate.h"

#include "config/plain_text.h"
#include "server/log.h"
#include "trading/intelligence/indicator_tools.h"
#include "trading/intelligence/scanner_tool.h"
#include "trading/intelligence/tiq_multivote.h"
#include "trading/intelligence/tiq_tools.h"
#include "trading/intelligence/tradingai_menu.h"
#include "trading/intelligence/tradingkraken_tools.h"

namespace {

using DefineFn = void (*)(ToolFullDefArray& tools, int32_t& count);

struct Step {
    const char* before;  // "Registering X..." or nullptr
    DefineFn define;     // nullptr: the definition is not part of this build
    const char* after;   // "X registered. Count=" or nullptr
};

const Step kSteps[] = {
    {"Registering ChainOfThought...", &INT_ToolDef_IQ_ChainOfThought, "ChainOfThought registered. Count="},
    {"Registering SelfCritique...", &INT_ToolDef_IQ_SelfCritique, nullptr},
    {"Registering MultiVote...", &INT_ToolDef_IQ_MultiVote, nullptr},
    {"Registering Validate...", &INT_ToolDef_IQ_Validate, nullptr},
    {"Registering CrossResolve...", &INT_ToolDef_IQ_CrossResolve, "Phase 2 tools registered. Count="},
    {"Registering BetterPrompt...", &INT_ToolDef_IQ_BetterPrompt, "BetterPrompt registered. Count="},
    {"Registering GetResult...", &INT_ToolDef_IQ_GetResult, "GetResult registered. Count="},
    {"Registering CancelTask...", &INT_ToolDef_IQ_CancelTask, "CancelTask registered. Count="},
    {"Registering GetModel...", &INT_ToolDef_IQ_GetModel, "GetModel registered. Count="},
    {"Registering SelectModel...", &INT_ToolDef_IQ_SelectModel, "SelectModel registered. Count="},
    {"Registering SetTimer...", &INT_ToolDef_IQ_SetTimer, "SetTimer registered. Count="},
    {"Registering Research...", nullptr, "Research registered. Count="},
    {"Registering Ensemble...", &INT_ToolDef_IQ_Ensemble, "Ensemble registered. Count="},
    {"Registering Debate...", &INT_ToolDef_IQ_Debate, "Debate registered. Count="},
    {"Registering Iterate...", &INT_ToolDef_IQ_Iterate, nullptr},
    {"Registering TreeOfThought...", &INT_ToolDef_IQ_TreeOfThought, nullptr},
    {"Registering ExpertPanel...", &INT_ToolDef_IQ_ExpertPanel, nullptr},
    {"Registering RedTeam...", &INT_ToolDef_IQ_RedTeam, nullptr},
    {"Registering MetaReason...", &INT_ToolDef_IQ_MetaReason, nullptr},
    {"Registering Socratic...", &INT_ToolDef_IQ_Socratic, nullptr},
    {"Registering Hybrid...", nullptr, nullptr},
    {"Registering TradingIQ tools...", &INT_ToolDef_TradingIQ_MultiVote, nullptr},  // TradingIQ::MultiVote
    {nullptr, &INT_ToolDef_TradingIQ_Consensus, nullptr},                           // TradingIQ::Consensus
    {nullptr, &INT_ToolDef_TradingIQ_Learning, nullptr},                            // TradingIQ::Learning
    {nullptr, &INT_ToolDef_TradingIQ_Scanner, nullptr},                             // TradingIQ::Scanner
    {nullptr, &INT_ToolDef_TradingAI_DecisionMenu, nullptr},                        // TradingAI::DecisionMenu
    {nullptr, &INT_ToolDef_TradingAI_CalculateIndicator, nullptr},  // TradingAI::CalculateIndicator and _Live
    {nullptr, &INT_ToolDef_TradingIQ_Settings, nullptr},            // TradingIQ::Settings
    {nullptr, &INT_RegisterTools_TradingKraken,
     "TradingIQ tools registered. Count="},  // the twelve TradingKraken tools
};

void Log(const std::string& text) {
    MCP_Log(kLogInfo, "INT_RegisterTools_IQ: " + text);
}

const wchar_t kAlias[] = L"Alias for task_id.";
const wchar_t kTaskIdText[] = L"The task ID returned by the async IQTool when it was started.";

}  // namespace

void INT_ToolDef_IQ_GetResult(ToolFullDefArray& tools, int32_t& count) {
    MCP_Registry_AddToolWithParams(
        tools, count, L"IQTools::GetResult", L"Get Async IQTool Result",
        L"Retrieves the result of an async IQTool task. Poll this tool periodically until status is 'completed', "
        L"'failed', or 'cancelled'.",
        {{L"task_id", L"string", 0, kTaskIdText},
         {L"taskId", L"string", 0, kAlias},
         {L"id", L"string", 0, kAlias},
         {L"content_only", L"boolean", 0, L"When true (default), returns clean final text for completed results."},
         {L"response_mode", L"string", 0, L"Output mode: 'content'/'text' (default) or 'json'."}});
}

void INT_ToolDef_IQ_CancelTask(ToolFullDefArray& tools, int32_t& count) {
    MCP_Registry_AddToolWithParams(
        tools, count, L"IQTools::CancelTask", L"Cancel Async IQTool Task",
        L"Cancels a pending or running async IQTool task. The operation is task-ID scoped and safe to retry.",
        {{L"task_id", L"string", 0, kTaskIdText},
         {L"taskId", L"string", 0, kAlias},
         {L"reason", L"string", 0, L"Optional cancellation reason recorded with the task result."}});
}

void INT_ToolDef_IQ_GetModel(ToolFullDefArray& tools, int32_t& count) {
    MCP_Registry_AddToolWithParams(
        tools, count, L"IQTools::GetModel", L"Get Loaded Model",
        L"Returns information about currently loaded models in LM Studio. Use index=0 to get count, index=1 or 2 to "
        L"get specific model names.",
        {{L"index", L"integer", 0,
          L"Model index: 0=get count only, 1=get first model, 2=get second model. Default: 0 (returns count and all "
          L"models)."}});
}

void INT_ToolDef_IQ_SelectModel(ToolFullDefArray& tools, int32_t& count) {
    MCP_Registry_AddToolWithParams(
        tools, count, L"IQTools::SelectModel", L"Select Preferred Model",
        L"Selects which loaded model to use for IQTools. Stores preference in MemoryTools. Call without parameters "
        L"to see available models and current selection.",
        {{L"model", L"string", 0,
          L"Model ID to select (e.g., 'qwen3-14b@q4_k_s'). Call GetModel first to see available models. Omit to "
          L"just view current selection."}});
}

void INT_RegisterTools_IQ(ToolFullDefArray& tools, int32_t& count) {
    Log("ENTER");
    for (const Step& step : kSteps) {
        if (step.before != nullptr) {
            Log(step.before);
        }
        if (step.define != nullptr) {
            step.define(tools, count);
        }
        if (step.after != nullptr) {
            Log(step.after + plain::NumB(count));
        }
    }
    Log("EXIT. Count=" + plain::NumB(count));
}
