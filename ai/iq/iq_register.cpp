// The IQTools rows (the reasoning strategies, the task and model tools and SetTimer) and the registration of the four
// IQ families. Registration runs once on the thread that builds the registry, before any listener exists; the rows
// are read-only after static initialisation.
#include "ai/iq/iq_register.h"

#include <iterator>

#include "ai/iq/iq_debate.h"
#include "ai/iq/iq_ensemble.h"
#include "ai/iq/iq_model_tools.h"
#include "ai/iq/iq_research.h"
#include "ai/iq/iq_result_tools.h"
#include "ai/iq/iq_set_timer.h"
#include "ai/iq/iq_strategy_better_prompt.h"
#include "ai/iq/iq_strategy_chain_of_thought.h"
#include "ai/iq/iq_strategy_cross_resolve.h"
#include "ai/iq/iq_strategy_expert_panel.h"
#include "ai/iq/iq_strategy_hybrid.h"
#include "ai/iq/iq_strategy_iterate.h"
#include "ai/iq/iq_strategy_meta_reason.h"
#include "ai/iq/iq_strategy_multivote.h"
#include "ai/iq/iq_strategy_red_team.h"
#include "ai/iq/iq_strategy_self_critique.h"
#include "ai/iq/iq_strategy_socratic.h"
#include "ai/iq/iq_strategy_tree_of_thought.h"
#include "ai/iq/iq_strategy_validate.h"
#include "trading/intelligence/trading_tool_tables.h"

namespace {

// Holds the client-facing catalogue of the IQTools family and adds it, together with the trading
// families, to the registry its caller passes in. Each row ties a tool name and its texts to the
// address of a handler, such as FM_IQ_GetModel. The rows are wrapped in one table, which
// INT_IQToolTable lends out read-only and INT_RegisterTools_IQ hands to the shared registration
// helpers. The order of the calls in that function matters, and one trading table is used in two
// places to keep it. The code here only describes and enrols tools; it calls none of their
// handlers.
const wchar_t kAlias[] = L"Alias for task_id.";
// Shared by GetResult and CancelTask, so both describe the same id in the same words and an edit
// here changes both. The alias text above is shared in the same way by taskId in both tools and by
// id, which GetResult alone lists.
const wchar_t kTaskIdText[] = L"The task ID returned by the async IQTool when it was started.";

// A row gives the tool name, title, description, handler and then the parameters with their names,
// types and texts. Ranges and defaults appear here only as words for the client, so the handler
// has to apply them itself: the GetModel text offers 0, 1 or 2 with default 0, and FM_IQ_GetModel
// turns a missing index into 0 and refuses 3 with INVALID_INDEX. A parameter name must be spelled
// as the handler reads it, as "model" is in FM_IQ_SelectModel. Changing a limit or a name
// therefore means changing the row and the handler together.
const ToolRow kRows[] = {
    {L"IQTools::ChainOfThought",
     L"Chain of Thought Reasoning",
     L"Multi-step reasoning tool with auto-timeout. Stores result in MemoryTools if processing takes too long.",
     &FM_IQ_ChainOfThought,
     {{L"query", L"string", 0, L"The problem/query requiring step-by-step reasoning."},
      {L"max_steps", L"integer", 0, L"Maximum number of reasoning steps (3-12). Default: 8."}}},
    {L"IQTools::SelfCritique",
     L"Self-Critique Improvement",
     L"Generates response, critiques it, and iteratively improves. Best for writing, code, and detailed analysis.",
     &FM_IQ_SelfCritique,
     {{L"query", L"string", 0, L"The writing/coding/analysis task."},
      {L"iterations", L"integer", 0, L"Max improvement rounds (1-5). Default: 2."},
      {L"focus", L"string", 0, L"Critique focus: 'all', 'facts', 'logic', 'style'. Default: all."},
      {L"quality_threshold", L"integer", 0, L"Stop when quality >= threshold (1-10). Default: 8."}}},
    {L"IQTools::MultiVote",
     L"Multi-Vote Consensus",
     L"Queries AI multiple times and uses voting or synthesis to select the best answer.",
     &FM_IQ_MultiVote,
     {{L"query", L"string", 0, L"The query/prompt to send to the AI."},
      {L"vote_count", L"integer", 0, L"Number of parallel queries (3-8). Default: 5."},
      {L"mode", L"string", 0, L"Consensus mode: 'vote' or 'synthesize'. Default: synthesize."},
      {L"temperature", L"number", 0, L"Sampling temperature 0.0-2.0. Default: 0.7. Higher = more diverse responses."},
      {L"model", L"string", 0,
       L"Primary model override. If set, MultiVote stays on this model instead of auto model selection."},
      {L"model_secondary", L"string", 0, L"Secondary model used only when use_multiple_models=true. Alias: model2."},
      {L"use_multiple_models", L"boolean", 0,
       L"If true and multiple models are loaded, distribute queries across models for diverse perspectives. "
       L"Default: false."}}},
    {L"IQTools::Validate",
     L"Generate and Validate",
     L"Generates answer, validates it, and auto-fixes issues if found. Best for factual accuracy and code "
     L"correctness.",
     &FM_IQ_Validate,
     {{L"query", L"string", 0, L"The query or task requiring validation."},
      {L"validation_type", L"string", 0, L"Type: 'factual', 'logic', 'code', 'complete', 'all'. Default: all."},
      {L"max_attempts", L"integer", 0, L"Max fix iterations (1-5). Default: 3."}}},
    {L"IQTools::CrossResolve",
     L"Cross-Evaluation Resolver",
     L"Queries AI twice, then has each AI evaluate and improve the other's response through iterative rounds. "
     L"Returns the best synthesized answer.",
     &FM_IQ_CrossResolve,
     {{L"query", L"string", 0, L"The query/prompt to send to the AI models."},
      {L"max_rounds", L"integer", 0,
       L"Maximum improvement rounds (1-3). Default: 1. Higher values increase quality but risk timeout (6-14 LLM "
       L"calls)."},
      {L"temperature", L"number", 0, L"Sampling temperature 0.0-2.0. Default: 0.7"},
      {L"model1", L"string", 0, L"First model to use (auto-detected if not specified)"},
      {L"model2", L"string", 0, L"Second model to use (same as model1 if not specified)"}}},
    {L"IQTools::BetterPrompt",
     L"Better Prompt Enhancer",
     L"Improves your prompt for better results, then executes it. With auto-timeout support.",
     &FM_IQ_BetterPrompt,
     {{L"query", L"string", 0, L"Your original prompt/query that needs improvement."},
      {L"prompt", L"string", 0, L"Alias for query."},
      {L"text", L"string", 0, L"Alias for query."},
      {L"message", L"string", 0, L"Alias for query."},
      {L"input", L"string", 0, L"Alias for query."},
      {L"style", L"string", 0,
       L"Enhancement style: detailed, concise, creative, technical, academic. Default: detailed."},
      {L"preset", L"string", 0, L"Optional BetterPrompt preset key. Supports AUTO, MANUAL, and imported catalog keys."},
      {L"manual_template", L"string", 0, L"Optional manual BetterPrompt template text. Used when preset=MANUAL."}}},
    {L"IQTools::GetResult",
     L"Get Async IQTool Result",
     L"Retrieves the result of an async IQTool task. Poll this tool periodically until status is 'completed', "
     L"'failed', or 'cancelled'.",
     &FM_IQ_GetResult,
     {{L"task_id", L"string", 0, kTaskIdText},
      {L"taskId", L"string", 0, kAlias},
      {L"id", L"string", 0, kAlias},
      {L"content_only", L"boolean", 0, L"When true (default), returns clean final text for completed results."},
      {L"response_mode", L"string", 0, L"Output mode: 'content'/'text' (default) or 'json'."}}},
    {L"IQTools::CancelTask",
     L"Cancel Async IQTool Task",
     L"Cancels a pending or running async IQTool task. The operation is task-ID scoped and safe to retry.",
     &FM_IQ_CancelTask,
     {{L"task_id", L"string", 0, kTaskIdText},
      {L"taskId", L"string", 0, kAlias},
      {L"reason", L"string", 0, L"Optional cancellation reason recorded with the task result."}}},
    {L"IQTools::GetModel",
     L"Get Loaded Model",
     L"Returns information about currently loaded models in LM Studio. Use index=0 to get count, index=1 or 2 to "
     L"get specific model names.",
     &FM_IQ_GetModel,
     {{L"index", L"integer", 0,
       L"Model index: 0=get count only, 1=get first model, 2=get second model. Default: 0 (returns count and all "
       L"models)."}}},
    {L"IQTools::SelectModel",
     L"Select Preferred Model",
     L"Selects which loaded model to use for IQTools. Stores preference in MemoryTools. Call without parameters "
     L"to see available models and current selection.",
     &FM_IQ_SelectModel,
     {{L"model", L"string", 0,
       L"Model ID to select (e.g., 'qwen3-14b@q4_k_s'). Call GetModel first to see available models. Omit to "
       L"just view current selection."}}},
    {L"IQTools::SetTimer",
     L"Set IQ Timer",
     L"Create or update a scheduled IQ task (once, interval, daily, weekly, hourly window) persisted in Memory.",
     &FM_IQ_SetTimer,
     {{L"query", L"string", 0, L"Prompt to send to LM Studio when timer fires."},
      {L"schedule_type", L"string", 0, L"once|interval|daily|weekly|hourly_window (default: once)."},
      {L"run_at", L"string", 0, L"For once: target date/time (e.g. 2026-02-09 14:30)."},
      {L"every_minutes", L"integer", 0, L"For interval/hourly_window: run cadence in minutes."},
      {L"daily_time", L"string", 0, L"For daily/weekly: time in HH:MM."},
      {L"weekdays", L"string", 0, L"For weekly: comma list e.g. mon,wed,fri."},
      {L"hour_start", L"integer", 0, L"For hourly_window: start hour 0-23."},
      {L"hour_end", L"integer", 0, L"For hourly_window: end hour 0-23."},
      {L"timer_name", L"string", 0, L"Human readable timer name."},
      {L"model", L"string", 0, L"Optional LM Studio model override."},
      {L"enabled", L"boolean", 0, L"Enable timer immediately (default: true)."},
      {L"persistence", L"string", 0, L"permanent|temp (default: permanent)."}}},
    {L"IQTools::Research",
     L"Deep Research",
     L"Runs the shared deep research pipeline through the IQTools surface. "
     L"Same input contract and result shape as WebTools::Research.",
     &FM_IQ_Research,
     {{L"query", L"string", 0, L"Research query or topic. Required."},
      {L"time_budget", L"string", 0,
       L"Time limit for research. Format: '120', '5m', '30m', '1h', '2h'. Default: '10m'."},
      {L"max_depth", L"number", 0, L"Maximum research iterations/depth. Default: 3."},
      {L"include_sources", L"boolean", 0, L"Include source URLs in output. Default: true."},
      {L"provider", L"string", 0, L"Search provider. 'ddg' (default) or 'serper'."}}},
    {L"IQTools::Ensemble",
     L"Ensemble Synthesis",
     L"Generates multiple specialized partial answers and merges them into one comprehensive response. Supports "
     L"multi-model parallel execution.",
     &FM_IQ_Ensemble,
     {{L"query", L"string", 0, L"The complex query requiring multi-aspect coverage."},
      {L"aspect_count", L"integer", 0, L"Number of partial answers to generate (2-6). Default: 3."},
      {L"merge_strategy", L"string", 0, L"Merge method: 'sequential', 'parallel'. Default: sequential."},
      {L"use_multiple_models", L"boolean", 0,
       L"Enable multi-model mode: 'true' or 'false'. Default: 'false'. When enabled and 2+ models loaded, "
       L"distributes aspect queries across models."},
      {L"model", L"string", 0, L"Primary model override. Used for decomposition, merge, and odd-indexed aspect calls."},
      {L"model_secondary", L"string", 0, L"Secondary model when use_multiple_models=true. Alias: model2."},
      {L"model2", L"string", 0, L"Alias for model_secondary."},
      {L"temperature", L"number", 0, L"LLM creativity (0.0-2.0). Default: 0.7."}}},
    {L"IQTools::Debate",
     L"AI Debate with Judge (Async)",
     L"Two AI personas debate opposing views while a third judges. Runs asynchronously - use GetResult to "
     L"retrieve final result. Supports multi-model mode when 2+ models loaded.",
     &FM_IQ_Debate,
     {{L"topic", L"string", 0, L"The topic or question to debate."},
      {L"stance_a", L"string", 0, L"Position for debater A. Auto-generated if not specified."},
      {L"stance_b", L"string", 0, L"Position for debater B (opposite of A)."},
      {L"rounds", L"integer", 0, L"Debate rounds (1-5). Default: 3."},
      {L"persona_a", L"string", 0,
       L"Persona for debater A (e.g., 'conservative economist'). Default: 'expert debater'."},
      {L"persona_b", L"string", 0, L"Persona for debater B. Default: 'expert debater'."},
      {L"conclusion_type", L"string", 0, L"Output type: 'winner', 'synthesis', or 'both'. Default: both."},
      {L"use_multiple_models", L"boolean", 0,
       L"Enable two-model debate when available. Default: auto (enabled if two models are available)."},
      {L"model", L"string", 0, L"Primary/base model override. Alias used for model_a when model_a is omitted."},
      {L"model_a", L"string", 0, L"Explicit model for debater A."},
      {L"model_b", L"string", 0, L"Explicit model for debater B. Alias: model_secondary/model2."}}},
    {L"IQTools::Iterate",
     L"Iterative Refinement",
     L"Repeatedly refines an answer through multiple improvement cycles. Best for polishing and perfecting "
     L"responses.",
     &FM_IQ_Iterate,
     {{L"query", L"string", 0, L"The writing or content task."},
      {L"max_iterations", L"integer", 0, L"Maximum refinement rounds (1-10). Default: 3."},
      {L"improvement_focus", L"string", 0, L"Focus: 'clarity', 'detail', 'structure', 'style', 'all'. Default: all."}}},
    {L"IQTools::TreeOfThought",
     L"Tree of Thought Exploration",
     L"Explores multiple reasoning paths as a search tree, evaluates branches, and selects the best solution path.",
     &FM_IQ_TreeOfThought,
     {{L"query", L"string", 0, L"The problem or task to solve."},
      {L"max_branches", L"integer", 0, L"Branches per level (2-5). Default: 3."},
      {L"max_depth", L"integer", 0, L"Tree depth (2-8). Default: 4."},
      {L"beam_width", L"integer", 0, L"Branches to keep after pruning (1-3). Default: 2."}}},
    {L"IQTools::ExpertPanel",
     L"Expert Panel Synthesis",
     L"Creates virtual experts from different domains and synthesizes their "
     L"perspectives. Best for multi-disciplinary questions.",
     &FM_IQ_ExpertPanel,
     {{L"query", L"string", 0, L"The question or problem for the expert panel."},
      {L"expert_domains", L"string", 0, L"List of domains or 'auto'. Default: auto."},
      {L"max_experts", L"integer", 0, L"Number of experts (2-8). Default: 4."},
      {L"panel_format", L"string", 0, L"Format: 'roundtable', 'sequential', 'debate'. Default: roundtable."}}},
    {L"IQTools::RedTeam",
     L"Adversarial Testing",
     L"Red team AI attacks the answer to find weaknesses, then fixes them. Best for critical or high-stakes "
     L"responses.",
     &FM_IQ_RedTeam,
     {{L"query", L"string", 0, L"The query or content to adversarially test."},
      {L"red_team_focus", L"string", 0,
       L"Focus: 'all', 'factual', 'logical', 'bias', 'security', 'edge_cases'. Default: all."},
      {L"defense_mode", L"string", 0, L"Mode: 'fix', 'explain', 'acknowledge'. Default: fix."},
      {L"max_attack_rounds", L"integer", 0, L"Attack rounds (1-5). Default: 2."}}},
    {L"IQTools::MetaReason",
     L"Metacognitive Reasoning",
     L"Analyzes its own reasoning for biases and blind spots, then re-reasons with awareness of limitations.",
     &FM_IQ_MetaReason,
     {{L"query", L"string", 0, L"The question requiring metacognitive analysis."},
      {L"meta_depth", L"integer", 0, L"Analysis levels (1-3). Default: 2."},
      {L"focus_areas", L"string", 0, L"Specific bias types to check (comma-separated). Default: all standard."}}},
    {L"IQTools::Socratic",
     L"Socratic Questioning",
     L"Uses the Socratic method to guide discovery through carefully crafted questions rather than direct answers.",
     &FM_IQ_Socratic,
     {{L"query", L"string", 0, L"The topic or question to explore Socratically."},
      {L"socratic_mode", L"string", 0, L"Mode: 'guide_user', 'self_explore', 'dialogue'. Default: guide_user."},
      {L"exploration_depth", L"string", 0, L"Depth: 'shallow', 'medium', 'deep'. Default: medium."},
      {L"max_questions", L"integer", 0, L"Number of questions (3-15). Default: 7."}}},
    {L"IQTools::Hybrid",
     L"Hybrid Intelligence",
     L"Combines local LM reasoning with web search and MCP tools for comprehensive answers with current data.",
     &FM_IQ_Hybrid,
     {{L"query", L"string", 0, L"The query requiring combined intelligence sources."},
      {L"web_search_enabled", L"string", 0, L"Enable web search. Default: true."},
      {L"max_web_results", L"integer", 0, L"Max web results to fetch (1-10). Default: 3."}}},
};

// std::size takes the row count from the array type, 21 at present, so adding or removing a row
// needs no second edit here. It compiles only while kRows is a real array; a plain pointer would
// be rejected. The definition has to stay below kRows, whose name it uses. The family name is
// narrow text without the "::", while the rows carry wide names with the prefix written out, so a
// new row should spell out "IQTools::" like its neighbours.
const ToolTable kTable{"IQTools", kRows, std::size(kRows)};

}  // namespace

// Lends the table without registering anything, so a caller can look at the rows with no registry
// at hand. The reference is to an object with static storage duration: it outlives any ordinary
// caller, who neither frees nor changes it. Code that runs during another source file's static
// initialisation should not rely on it, since the language does not fix which file's objects are
// set up first.
const ToolTable& INT_IQToolTable() {
    return kTable;
}

// The IQTools rows, then the trading families in their fixed order, in which TradingIQ::Settings follows the
// TradingAI tools.
void INT_RegisterTools_IQ(ToolFullDefArray& tools, int32_t& count) {
    // Both tools and count are references handed on to each registration call below, so the
    // helpers work on the caller's own array and running count, and nothing is returned. This
    // function neither clears the array nor resets the count; the starting state is the caller's
    // business. There is no guard against repetition either: a second call would hand over the
    // same rows again. The IQTools table can go in whole because none of its rows has to wait for
    // another family.
    MCP_RegisterToolRows(tools, count, kTable);
    // Fetched once and used twice, for the four rows in the loop and for the Settings row further
    // down, so both places draw on the same table.
    const ToolTable& tradingIQ = INT_TradingIQToolTable();
    // The rows are named one by one because handing over the whole TradingIQ table would bring in
    // Settings too early, ahead of the TradingAI tools. In return, a row newly added to that table
    // is not registered from here until its name joins this list or gets a call of its own. The
    // list is walked from left to right, so the sequence of names is the sequence of registration:
    // MultiVote first, Scanner last.
    for (const wchar_t* name :
         {L"TradingIQ::MultiVote", L"TradingIQ::Consensus", L"TradingIQ::Learning", L"TradingIQ::Scanner"}) {
        // The row is asked for by its full name, prefix included. The last part alone would be
        // ambiguous to a reader, since IQTools::MultiVote above is a different tool from
        // TradingIQ::MultiVote. Because the name is written both in this list and in the trading
        // table, renaming a row there means renaming it here as well.
        MCP_RegisterToolRow(tools, count, tradingIQ, name);
    }
    // This family goes in whole, between the two uses of tradingIQ. Moving the call above the loop
    // would put its tools before TradingIQ::MultiVote, and moving it below the next call would put
    // them after Settings. Rows added to the TradingAI table need no edit here, unlike those of
    // TradingIQ.
    MCP_RegisterToolRows(tools, count, INT_TradingAIToolTable());
    // Adds the row the loop left out. Its name must stay out of the loop's list, or the same row
    // would be handed over twice, the first time ahead of the TradingAI tools.
    MCP_RegisterToolRow(tools, count, tradingIQ, L"TradingIQ::Settings");
    // Comes last, so the full sequence is IQTools, four TradingIQ rows, TradingAI,
    // TradingIQ::Settings and TradingKraken. A further family added after this call leaves that
    // sequence untouched, whereas one inserted higher up comes before everything below it.
    MCP_RegisterToolRows(tools, count, INT_TradingKrakenToolTable());
}
