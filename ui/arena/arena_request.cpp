// The arena's model request executor. It keeps no state between calls besides the links set at start-up (the
// option-string readers and the executor seam, each an atomic pointer read by every worker): each call builds its
// working values and its IQ execution request from scratch on the calling thread and frees all it parsed.
#include "ui/arena/arena_request.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_exec_wait.h"
#include "ai/local/lms_state.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_lists.h"
#include "ui/arena/arena_reply.h"

using plain::Lower;
using plain::Trim;
using plain::TrimWhite;
using plain::Upper;

namespace {

// Carries one chat request from option text to reply. DialogForm_RunModelRequest screens the
// provider and route, turns the option text into a DialogIqValues, may wait for a busy LM Studio,
// fills the prompt and request records, calls the executor and splits its raw result into thinking
// and reply. The values must be settled before the records are built, because the records are
// plain copies of them. The three atomic pointers are the only shared state, and each has a
// fallback when it is null.
constexpr char kFn[] = "DialogForm_RunModelRequest: ";
constexpr int32_t kUnsetTokenLimit = 512;
constexpr int32_t kLocalDefaultTokens = 65536;
constexpr int32_t kCloudDefaultTokens = 2048;
constexpr int32_t kDefaultSoftSeconds = 240;
constexpr int32_t kBusyPollMs = 50;
constexpr char kPhase1[] = "phase1_stability";
constexpr char kLegacyGuard[] = "legacy_inproc";

std::atomic<decltype(DialogRequestHooks::optionValue)> g_optionValue{nullptr};  // set at start-up
std::atomic<decltype(DialogRequestHooks::modeWord)> g_modeWord{nullptr};        // set at start-up
std::atomic<DialogExecutorFn> g_executor{nullptr};                              // nullptr: MCP_IQExec_RunConfig

// What one request runs with; the defaults hold for every key the option string does not set.
struct DialogIqValues {
    std::string mode = "auto";
    int32_t direct = 1;
    int32_t tools = 0;
    // Tool names joined by commas; on the option-string path it ends up empty exactly when tools
    // is 0.
    std::string chain;
    int32_t cot = 8;
    int32_t self = 2;
    int32_t qual = 8;
    int32_t mv = 5;
    int32_t val = 3;
    int32_t cross = 1;
    int32_t ens = 3;
    int32_t deb = 3;
    std::string mvmode = "synthesize";
    std::string valtype = "all";
    std::string merge = "sequential";
    std::string result = "both";
    // Seconds; serves as the limit of the LM Studio wait and as both timeouts of the prompt
    // record.
    int32_t soft = kDefaultSoftSeconds;
    int32_t delay = 1;
    // Stays empty on the legacy path until INT_DialogWorkingValues picks a profile from direct and
    // chain.
    std::string guard;
};

// The member pointer lets one loop both offer the field's present value as the fallback and write
// the result back. A new numeric key needs a row in the table and a store in
// INT_DialogBuildRecords.
struct NumberKey {
    const char* key;
    int32_t DialogIqValues::*field;
};
const NumberKey kNumberKeys[] = {
    {"direct", &DialogIqValues::direct}, {"tools", &DialogIqValues::tools}, {"cot", &DialogIqValues::cot},
    {"self", &DialogIqValues::self},     {"qual", &DialogIqValues::qual},   {"mv", &DialogIqValues::mv},
    {"val", &DialogIqValues::val},       {"cross", &DialogIqValues::cross}, {"ens", &DialogIqValues::ens},
    {"deb", &DialogIqValues::deb},       {"soft", &DialogIqValues::soft},   {"delay", &DialogIqValues::delay},
};

struct WordKey {
    const char* key;
    std::string DialogIqValues::*field;
    // Applied to whatever the reader returns, so a default passes through it as well.
    std::string (*normalise)(const std::string&);
};
const WordKey kWordKeys[] = {
    {"mode", &DialogIqValues::mode, &INT_KT_NormalizeIqExecMode},
    {"chain", &DialogIqValues::chain, &INT_KT_NormalizeCsvList},
    {"mvmode", &DialogIqValues::mvmode, &INT_KT_NormalizeMultivoteMode},
    {"valtype", &DialogIqValues::valtype, &INT_KT_NormalizeValidateType},
    {"merge", &DialogIqValues::merge, &INT_KT_NormalizeEnsembleMerge},
    {"result", &DialogIqValues::result, &INT_KT_NormalizeDebateConclusion},
    {"guard", &DialogIqValues::guard, &IQGuard_NormalizeProfile},
};

// The legacy mode words that name one IQ tool.
const char* const kToolWords[] = {"chainofthought", "cot",          "selfcritique",     "multivote",
                                  "validate",       "crossresolve", "ensemble",         "debate",
                                  "betterprompt",   "scanner",      "tradingmultivote", "decisionmenu"};

// The decimal number at the start of the text, rounded to the nearest whole number (halves to even); 0 when the
// text does not begin with one.
int32_t INT_DialogLeadingNumber(const std::string& text) {
    // Text after the number is ignored: "12abc" gives 12, "2.5" gives 2 and "3.5" gives 4.
    // Infinity, NaN and a value too large for a double give 0.
    const std::string t = Trim(text);
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !std::isfinite(value))
        return 0;
    const double rounded = std::nearbyint(value);
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined;
    // 3e9 becomes INT32_MAX.
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    return rounded <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(rounded);
}

// Step 5 of the request: every key of the option string, then the rules that keep direct, tools, chain and
// guard consistent.
void INT_DialogReadOptionString(const std::string& options, DialogIqValues& v) {
    // Loaded once, so the null test and all the calls below use the same pointer.
    const auto read = g_optionValue.load();
    if (read == nullptr) {
        MCP_Log(kLogWarn, std::string(kFn) + "no IQ option reader linked; the slot's IQ options keep their defaults.");
    } else {
        // The field's current value goes along as the fallback text, which is how the caller's
        // tools default survives a missing key. A key that is present but not numeric yields 0,
        // not the default.
        for (const NumberKey& k : kNumberKeys)
            v.*k.field = INT_DialogLeadingNumber(read(options, k.key, std::to_string(v.*k.field)));
        for (const WordKey& k : kWordKeys)
            v.*k.field = k.normalise(read(options, k.key, v.*k.field));
    }
    // Also covers the branch without a reader, where the word table has not run and the guard is
    // still empty.
    v.guard = IQGuard_NormalizeProfile(v.guard);  // an option string always names a guard
    if (v.tools != 0 && !Trim(v.chain).empty() && v.guard == kPhase1) {
        v.guard = kLegacyGuard;
        MCP_Log(kLogWarn, "DialogIQ guard upgraded: phase1_stability -> legacy_inproc for active IQ tool chain.");
    }
    // With both switches off the request would name no way to run, so direct mode is turned on.
    if (v.direct == 0 && v.tools == 0)
        v.direct = 1;
    // Keeps chain and tools in step: tools 0 with chain "debate" drops the chain, while tools 1
    // with no chain runs "betterprompt".
    if (v.tools == 0)
        v.chain.clear();
    else if (v.chain.empty())
        v.chain = "betterprompt";
}

// An exact, case-sensitive match against lower-case names, so the word has to be lower-cased
// beforehand.
bool INT_DialogIsToolWord(const std::string& word) {
    for (const char* tool : kToolWords) {
        if (word == tool)
            return true;
    }
    return false;
}

// Step 6: a legacy mode text; no key is read, so every other value keeps its default.
void INT_DialogReadLegacyWord(const std::string& options, int32_t toolsDefault, DialogIqValues& v) {
    const auto normalise = g_modeWord.load();
    if (normalise == nullptr)
        MCP_Log(kLogWarn, std::string(kFn) + "no IQ mode word reader linked; the mode text is taken as it stands.");
    const std::string word = normalise ? normalise(options) : Lower(TrimWhite(options));
    // The result for a word that names no tool: direct mode, the caller's tools default and an
    // empty chain.
    v.direct = 1;
    v.tools = toolsDefault;
    if (INT_DialogIsToolWord(word)) {
        v.direct = 0;
        v.tools = 1;
        // "cot" is the one alias and is spelled out; the other tool words go into the chain
        // unchanged.
        v.chain = word == "cot" ? "chainofthought" : word;
    } else if (word.find(',') != std::string::npos) {
        // A comma marks a list of tools, such as "validate,debate"; its entries are not checked
        // against kToolWords.
        v.direct = 0;
        v.tools = 1;
        v.chain = INT_KT_NormalizeCsvList(word);
    }
}

DialogIqValues INT_DialogWorkingValues(const std::string& options, int32_t toolsDefault) {
    DialogIqValues v;
    v.tools = toolsDefault;
    // The prefix is matched in any case and after leading blanks. Everything else, an empty text
    // included, takes the legacy path.
    if (plain::StartsWith(Upper(TrimWhite(options)), "IQCFG|"))
        INT_DialogReadOptionString(options, v);
    else
        INT_DialogReadLegacyWord(options, toolsDefault, v);
    // In practice this settles the legacy path: a plain mode word gives direct 1 with no chain and
    // so phase1_stability, while "debate" gives direct 0 with a chain and so legacy_inproc.
    if (Trim(v.guard).empty())
        v.guard = v.direct != 0 && v.chain.empty() ? kPhase1 : kLegacyGuard;
    return v;
}

void INT_DialogBuildRecords(const std::string& route,
                            const std::string& query,
                            int32_t maxTokens,
                            const DialogIqValues& v,
                            IQExecPrompt& p,
                            IQExecRequest& r) {
    // Both records are cleared before the first store, so a field not set below keeps its cleared
    // value.
    IQExec_ClearPrompt(p);
    IQExec_ClearRequest(r);
    IQExec_Store(p.source, "dialog");
    IQExec_Store(p.prompt, query);
    IQExec_Store(p.model, route);
    IQExec_Store(p.system_prompt, "You are a helpful and concise assistant.");
    p.wait_sync = 1;
    p.wait_timeout_seconds = v.soft;
    p.soft_timeout_seconds = v.soft;
    p.max_tokens = maxTokens;
    r.use_direct_lm = v.direct;
    r.use_tools = v.tools;
    IQExec_Store(r.iq_chain, v.chain);
    r.cot_max_steps = v.cot;
    r.self_iterations = v.self;
    r.self_quality_threshold = v.qual;
    r.mv_vote_count = v.mv;
    r.val_max_attempts = v.val;
    r.cross_max_rounds = v.cross;
    r.ens_aspect_count = v.ens;
    r.deb_rounds = v.deb;
    IQExec_Store(r.iq_exec_mode, v.mode);
    IQExec_Store(r.iq_guard_profile, v.guard);
    IQExec_Store(r.mv_mode, v.mvmode);
    IQExec_Store(r.val_validation_type, v.valtype);
    IQExec_Store(r.ens_merge_strategy, v.merge);
    IQExec_Store(r.deb_conclusion_type, v.result);
}

// The caller's error keeps the full text, while the returned reply goes through
// DialogForm_ErrorDetail, which may shorten it.
std::string INT_DialogFailed(std::string& error, const std::string& text) {
    error = text;
    MCP_Log(kLogWarn, kFn + text);
    return "[failed] " + DialogForm_ErrorDetail(text);
}

}  // namespace

void DialogForm_SetRequestHooks(const DialogRequestHooks& hooks) {
    // The two pointers are stored one after the other, so a request running meanwhile could see
    // one new and one old; install them before the workers start.
    g_optionValue.store(hooks.optionValue);
    g_modeWord.store(hooks.modeWord);
}

void DialogForm_SetExecutor(DialogExecutorFn fn) {
    // Null brings back MCP_IQExec_RunConfig.
    g_executor.store(fn);
}

int32_t DialogForm_ReplyCharBudget(int32_t tokenLimit) {
    // Half the token limit, at least 64: 2048 gives 1024, 100 gives 64, and zero or a negative
    // limit counts as 2048.
    const int32_t budget = (tokenLimit <= 0 ? kCloudDefaultTokens : tokenLimit) / 2;
    return budget < 64 ? 64 : budget;
}

std::string DialogForm_AppendLengthHint(const std::string& prompt, int32_t tokenLimit) {
    std::string text = TrimWhite(prompt);
    // An empty prompt yields the hint alone, without blank lines before it.
    if (!text.empty())
        text += "\r\n\r\n";
    return text + "Keep your reply below " + std::to_string(DialogForm_ReplyCharBudget(tokenLimit)) + " characters.";
}

bool DialogForm_WaitLmStudioFree(bool enabled, int32_t seconds) {
    if (!enabled)
        return true;
    const DWORD limitMs = static_cast<DWORD>(seconds > 0 ? seconds : kDefaultSoftSeconds) * 1000u;
    const DWORD start = GetTickCount();
    while (LMS_IsChatInFlight()) {
        // The unsigned difference stays right when the tick count wraps past zero. A free LM
        // Studio never gets here, so the call then returns at once.
        if (GetTickCount() - start > limitMs)
            return false;
        IQ_WaitPumping(kBusyPollMs);
    }
    return true;
}

std::string DialogForm_RunModelRequest(const std::string& model,
                                       const std::string& provider,
                                       const std::string& iqOptions,
                                       bool toolsAllowed,
                                       const std::string& prompt,
                                       int32_t tokenLimit,
                                       std::string& error,
                                       std::string& thinking) {
    // Cleared first, so that no text from the caller's previous request survives an early return.
    error.clear();
    thinking.clear();
    const std::string providerWord = IQExec_NormalizeProvider(provider);
    if (providerWord == "coingecko") {
        error = "CoinGecko is a market-data provider and does not support chat execution in Dialog.";
        MCP_Log(kLogWarn, kFn + error);
        return "[failed] " + error;
    }
    const std::string route = IQExec_BuildModelRoute(provider, model);
    if (Trim(route).empty()) {
        error = "No model selected.";
        MCP_Log(kLogWarn, kFn + error);
        // The reply is empty here and only error tells why; DialogForm_CleanReply builds its
        // display text from error in that case.
        return std::string();
    }
    const bool local = providerWord == "local";
    // Only a starting value for tools: the option string or a legacy tool word can still override
    // it.
    const DialogIqValues v = INT_DialogWorkingValues(iqOptions, local && toolsAllowed ? 1 : 0);
    if (local && v.delay != 0 && !DialogForm_WaitLmStudioFree(true, v.soft))
        return INT_DialogFailed(error, "LM Studio stayed busy too long before Dialog execution started.");
    // A limit of 512 or less counts as unset: 512 becomes 65536 for the local provider and 2048
    // for others, while 513 is kept.
    const int32_t maxTokens =
        tokenLimit > kUnsetTokenLimit ? tokenLimit : (local ? kLocalDefaultTokens : kCloudDefaultTokens);
    IQExecPrompt p;
    IQExecRequest r;
    // The hint is worked out from the resolved limit, so an unset local limit asks for less than
    // 32768 characters.
    INT_DialogBuildRecords(route, DialogForm_AppendLengthHint(prompt, maxTokens), maxTokens, v, p, r);
    const DialogExecutorFn executor = g_executor.load();
    std::string raw, modelUsed;
    const int32_t rc = (executor ? executor : &MCP_IQExec_RunConfig)(p, r, raw, modelUsed, error);
    // A return code of 0 means failure; an error text from the executor is kept, and the raw
    // result is still read below.
    if (TrimWhite(error).empty() && rc == 0)
        error = "Request failed.";
    // Taken from the raw result, because DialogForm_ExtractReplyText strips think blocks and the
    // reasoning would be lost.
    const DialogThinkingSplit split = DialogForm_SplitThinking(raw);
    if (split.count > 0 && !split.thinking.empty())
        thinking = split.thinking;
    const std::string reply = DialogForm_ExtractReplyText(raw);
    // The extracted reply can be empty when the answer held nothing but a think block; a
    // diagnostic then stands in, so the caller gets some text.
    return TrimWhite(reply).empty() ? "[failed] " + DialogForm_ErrorDetail(raw) : reply;
}
