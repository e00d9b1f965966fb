// The chat's request to the shared IQ executor: the chat IQ settings record turned into an IQ execution request
// (the direct model call left out: the chat makes its own call with the chain output), run through the facade
// and read back with the executor report shared with the built-in chat API.
#include "ui/chat/chat_iq_exec.h"

#include "ai/iq/iq_exec_report.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_lists.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_window.h"

namespace {

// Runs one prompt through the record's IQ chain and hands back the output and a report text.
// LMChat_RunSharedIQExecutors works out the effective chain, has INT_LMChatBuildRecords fill a
// prompt and a request, and passes both to the executor. The request begins as a plain copy of the
// settings, and the fields that must differ for this run are then overwritten, so that order has
// to stay.
constexpr int32_t kDefaultSoftSeconds = 90;
constexpr int32_t kDefaultQuality = 75;
constexpr char kSystemPrompt[] = "You are a helpful assistant.";
constexpr char kLegacyGuard[] = "legacy_inproc";

void INT_LMChatBuildRecords(const std::string& prompt,
                            const std::string& primary,
                            const std::string& secondary,
                            const LMChat_IQSettings& s,
                            const std::string& chain,
                            const std::string& mode,
                            IQExecPrompt& p,
                            IQExecRequest& r) {
    IQExec_ClearPrompt(p);
    IQExec_ClearRequest(r);
    IQExec_Store(p.source, "LMChat");
    IQExec_Store(p.prompt, prompt);
    IQExec_Store(p.model, primary);
    IQExec_Store(p.model_secondary, secondary);
    IQExec_Store(p.system_prompt, kSystemPrompt);
    p.wait_sync = 1;
    // One figure serves both waits: 8 gives 8 and 8, while 0 or less gives 90 and 90.
    const int32_t soft = s.softTimeoutSec < 1 ? kDefaultSoftSeconds : s.softTimeoutSec;
    p.wait_timeout_seconds = soft;
    p.soft_timeout_seconds = soft;
    p.max_tokens = LMChat_SnapMaxTokens(LMChat_Settings().MaxTokens);
    // Copies the raw chain, switches and quality, so it must precede the stores below or it would
    // undo them.
    LMChat_IQSettingsToRequest(s, r);
    IQExec_Store(r.iq_chain, chain);
    r.use_direct_lm = 0;
    // The caller has already ruled out an empty chain, so tools are on even if the record's switch
    // is off.
    r.use_tools = 1;
    r.self_quality_threshold = LMChat_QualityToScale(s.selfQuality);
    IQExec_Store(r.iq_exec_mode, mode);
    const std::string guard = LMChat_FixedText(s.guardProfile);
    IQExec_Store(r.iq_guard_profile, guard.empty() ? std::string(kLegacyGuard) : guard);
    IQExec_Store(r.preset, LMChat_FixedText(s.betterPromptPreset));
    // Replaces the untrimmed template copied above with the trimmed one.
    IQExec_Store(r.manual_template, LMChat_FixedText(s.betterPromptTemplate));
}

}  // namespace

// Percentages round up to the next tenth: 75 gives 84 / 10 = 8, 85 gives 9 and 11 gives 2, while
// 10 is already a scale value and stays 10.
int32_t LMChat_QualityToScale(int32_t quality) {
    if (quality <= 0)
        quality = kDefaultQuality;
    if (quality > 10)
        quality = (quality + 9) / 10;
    // The upper bound catches percentages above 100: 200 becomes 20, then 10.
    return quality < 1 ? 1 : (quality > 10 ? 10 : quality);
}

std::string LMChat_RequestedExecMode(const LMChat_IQSettings& s) {
    const std::string mode = plain::Trim(INT_KT_NormalizeIqExecMode(LMChat_FixedText(s.execMode)));
    return mode.empty() ? std::string("auto") : mode;
}

// Tests the normalised word without the "auto" fallback of LMChat_RequestedExecMode, so an empty
// result is not shared.
bool LMChat_IsSharedExecMode(const LMChat_IQSettings& s) {
    const std::string mode = INT_KT_NormalizeIqExecMode(LMChat_FixedText(s.execMode));
    return mode == "auto" || mode == "fanout";
}

bool LMChat_RunSharedIQExecutors(const std::string& prompt,
                                 const std::string& primarySelector,
                                 const std::string& secondarySelector,
                                 const LMChat_IQSettings& settings,
                                 std::string& chainOutput,
                                 std::string& report) {
    // Cleared before the prompt is read, so neither output may be the same string as the prompt.
    chainOutput.clear();
    report.clear();
    const std::string chain = LMChat_EffectiveChain(settings);
    if (chain.empty())
        return false;
    IQExecPrompt p;
    IQExecRequest r;
    INT_LMChatBuildRecords(prompt, primarySelector, secondarySelector, settings, chain,
                           LMChat_RequestedExecMode(settings), p, r);
    const IQExecReport result = IQExec_RunReported(p, r);
    // Both texts are filled on failure too; only the return value tells success.
    chainOutput = result.output;
    report = result.text;
    MCP_Log(kLogInfo, "LMChat_RunSharedIQExecutors: " + IQExec_ReportLogFields(result));
    return IQExec_ReportSucceeded(result);
}
