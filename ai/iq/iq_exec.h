// The IQ execution request: the two fixed-size records with which every caller (the timer runner, TimerTools::
// TestPrompt, the chat window, the dialog arena, the IQ bridge) describes one prompt run, the reader that fills them
// from a loose execution-arguments JSON, and the facade MCP_IQExec_RunConfig that cleans them once more and hands
// the run to the prompt executors on the caller's thread. Texts are UTF-8. No state: any thread may call in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --- records
// Text fields have a fixed width in bytes: IQExec_Store cuts a text to the width (never inside a UTF-8 character)
// and pads it with spaces; a field never written holds NUL bytes. Read a field with IQExec_Text.
struct IQExecPrompt {
    char source[32];  // caller tag: "timer_schedule", "timer_test", "lmchat", "sll"
    char prompt[8192];
    char model[256];  // "provider:model" route or a bare model name
    char model_secondary[256];
    char system_prompt[2048];  // empty: the source tag chooses it
    int32_t wait_sync;
    int32_t wait_timeout_seconds;
    int32_t soft_timeout_seconds;
    int32_t max_tokens;  // output-token limit of this run's model calls; 0 keeps the runtime's setting
};

struct IQExecRequest {
    int32_t cot_max_steps;
    int32_t mv_vote_count;
    char iq_chain[256];  // comma list of IQ tool words
    int32_t use_direct_lm;
    int32_t use_tools;
    int32_t self_iterations;
    int32_t self_quality_threshold;
    int32_t val_max_attempts;
    int32_t cross_max_rounds;
    int32_t ens_aspect_count;
    int32_t deb_rounds;
    char iq_exec_mode[24];  // "auto", "fanout", "pipeline"
    char iq_guard_profile[32];
    char mv_mode[16];
    char val_validation_type[16];
    char ens_merge_strategy[16];
    char deb_conclusion_type[16];
    char preset[32];
    char manual_template[4096];
};

std::string IQExec_CleanText(const std::string& text);  // NULs removed, then trailing spaces
void IQExec_ClearPrompt(IQExecPrompt& prompt);          // every byte 0
void IQExec_ClearRequest(IQExecRequest& request);       // every byte 0
void IQExec_DefaultRequest(IQExecRequest& request);     // the defaults the JSON reader starts from (use flags 0)
void IQExec_StoreField(char* field, size_t width, const std::string& text);
std::string IQExec_FieldText(const char* field, size_t width);  // all `width` bytes, NULs and padding included
template <size_t N>
void IQExec_Store(char (&field)[N], const std::string& text) {
    IQExec_StoreField(field, N, text);
}
template <size_t N>
std::string IQExec_Text(const char (&field)[N]) {  // cleaned: NULs and trailing spaces removed
    return IQExec_CleanText(IQExec_FieldText(field, N));
}

// --- text helpers
std::string IQExec_DefaultSystemPrompt(const std::string& sourceTag);
std::string IQExec_NormalizeProvider(const std::string& word);  // "lm studio" -> "local", "xai" -> "grok"
std::string IQExec_BuildModelRoute(const std::string& provider, const std::string& model);
std::string IQExec_ReadAliasedArg(int32_t doc, const std::string& keys);  // first non-empty string of the list
int32_t IQExec_ParseBoolWord(const std::string& text, int32_t defaultValue);
std::string IQExec_NormalizeChain(const std::string& chain);  // lower-case comma list without spaces
void IQExec_NormalizeRequest(IQExecPrompt& prompt, IQExecRequest& request);
int32_t IQExec_EffectiveWaitSeconds(const IQExecPrompt& prompt);

// --- running
// One run's arguments as the facade hands them to the prompt executors, in the executors' order. Texts are taken as
// given; the executors bound the options and normalise the words themselves.
struct PromptExecArgs {
    std::string prompt;
    std::string model;            // primary route: "provider:model" or a bare model name
    std::string model_secondary;  // secondary route
    std::string system_prompt;    // of the direct and fallback calls
    int32_t use_direct_lm = 0;
    int32_t use_tools = 0;
    std::string iq_chain;  // comma list of IQ tool words
    std::string iq_exec_mode;
    int32_t cot_max_steps = 0;
    int32_t self_iterations = 0;
    int32_t self_quality_threshold = 0;
    int32_t mv_vote_count = 0;
    std::string mv_mode;
    int32_t val_max_attempts = 0;
    std::string val_validation_type;
    int32_t cross_max_rounds = 0;
    int32_t ens_aspect_count = 0;
    std::string ens_merge_strategy;
    int32_t deb_rounds = 0;
    std::string deb_conclusion_type;
    int32_t wait_sync = 0;
    int32_t wait_timeout_seconds = 0;
    std::string iq_guard_profile;
    std::string preset;
    std::string manual_template;
    int32_t max_tokens = 0;  // of the direct and fallback calls; below 1 gives 4096
};

// The prompt executors the facade hands a run to (TT_RunPromptExecutors, linked by start-up); their result code and
// the three texts. Without a link the facade refuses every run with "IQ executor is not available.".
using IQExecutorsFn = int32_t (*)(const PromptExecArgs& args,
                                  std::string& result,
                                  std::string& modelUsed,
                                  std::string& error);
IQExecutorsFn IQExec_SetExecutors(IQExecutorsFn fn);  // returns the previous one

// Fills both records from the execution-arguments JSON and runs them; the facade's result code. Matches the IQ
// bridge's facade link (MCP_IQ_SetExecFacade).
int32_t IQExec_ParseRequestJson(const std::string& sourceTag,
                                const std::string& argumentsJson,
                                const std::string& defaultChain,
                                int32_t useDirectLm,
                                int32_t useTools,
                                int32_t waitSync,
                                std::string& result,
                                std::string& modelUsed,
                                std::string& error);
// Runs one prompt through the prompt executors on the caller's thread. 1 when a stage answered or the run stopped
// to ask the user a question, else 0 with the error text. `result` is the execution result document as JSON text
// (or a direct reply as it came), `modelUsed` the route that answered. The run's max_tokens holds for this run's
// model calls only (its own and those of the IQ tasks it starts), never for other runs of the process.
int32_t MCP_IQExec_RunConfig(const IQExecPrompt& prompt,
                             const IQExecRequest& request,
                             std::string& result,
                             std::string& modelUsed,
                             std::string& error);
