// The chat execution: route resolution, the LM Studio readiness checks and the three roads (image analysis, IQ
// chain through the shared IQ executor, plain chat over the conversation), each with the secondary model as
// fallback, and the execution trace. No state between calls besides the sleep seam; the provider clients are
// configured per call (their shared settings stay untouched) and the LM Studio client guards its own state.
#include "ui/chat/chat_exec.h"

#include <atomic>

#include "ai/local/lms_history.h"
#include "ai/local/lms_instances.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/local/lms_tools.h"
#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "ai/providers/openai_vision.h"
#include "ai/providers/openrouter_media.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "ui/chat/chat_files.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq_exec.h"
#include "ui/chat/chat_provider.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_window.h"

using plain::Lower;
using plain::Trim;
using plain::TrimWhite;

namespace {

constexpr char kFn[] = "LMChat_ExecuteWithIQTools: ";
constexpr char kCrLf[] = "\r\n";
constexpr float kTemperature = 0.7f;
constexpr int32_t kChatAttempts = 2;
constexpr int32_t kDefaultSoftSeconds = 120;
constexpr size_t kLoadedModelsShown = 3;

// Atomic because the function can be replaced while a run on another thread is about to sleep;
// null stands for the real Sleep.
std::atomic<LMChat_ExecSleepFn> g_sleep{nullptr};

// The prefix is added here, so lines logged by the helpers below also appear under the name of the
// entry point. Pass only the text after the prefix.
void INT_ExecLog(int32_t level, const std::string& text) {
    MCP_Log(level, kFn + text);
}

// Ignores case but not surrounding blanks, so callers that care about blanks trim first, as the
// comparison of chain output and prompt does.
bool INT_SameText(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// Expects the lower-case class name and compares it exactly. ResolveRoute uses it to decide which
// bare model names get a "class:" prefix and leave the local road; a class not listed here keeps
// the local default.
bool INT_IsCloudClass(const std::string& c) {
    return c == "openai" || c == "openrouter" || c == "deepseek" || c == "grok";
}

// A null flag counts as running, so a caller without a cancel flag can still execute. The flag is
// read through the pointer at each call, which lets a change made during the run be seen.
bool INT_Running(const LMChat_ExecInputs& in) {
    return in.running == nullptr || *in.running != 0;
}

std::string INT_Selector(const std::string& provider, const std::string& model) {
    return LMChat_BuildModelSelector(provider, model);
}

std::string INT_Class(const std::string& provider) {
    return LMChat_ProviderClass(provider);
}

// The blank test comes first, so an empty selector is a plain "no" and never reaches the parser.
// Use provider and model only when this returns true.
bool INT_Parse(const std::string& selector, std::string& provider, std::string& model) {
    return !Trim(selector).empty() && LMS_ParseProviderModel(selector, provider, model);
}

// Falls back to the whole selector when it does not parse, so a bare model name passes through
// unchanged.
std::string INT_ModelPart(const std::string& selector) {
    std::string p, m;
    return INT_Parse(selector, p, m) ? m : selector;
}

// Returns whether the selector could be parsed, not whether it is local. On false, local keeps its
// earlier value; ResolveRoute relies on this by setting its default before the call.
bool INT_ParsedLocal(const std::string& selector, bool& local) {
    std::string p, m;
    if (!INT_Parse(selector, p, m))
        return false;
    local = p == "local";
    return true;
}

// The seam is loaded once into a local variable, so a reset to null between the test and the call
// cannot lead to a call through null.
void INT_Sleep(int32_t ms) {
    const LMChat_ExecSleepFn fn = g_sleep.load();
    if (fn != nullptr)
        fn(ms);
    else
        Sleep(static_cast<DWORD>(ms));
}

// --- LM Studio readiness

bool INT_Fail(std::string& trace, const std::string& text) {
    // Replaces the trace instead of appending to it. It therefore suits only the checks that run
    // before the trace header is written; the roads append their errors so that the header
    // survives.
    trace = text;
    return false;
}

// Polls until a model appears, the time is used up or the run is cancelled. Only cancelling
// returns false: a timeout returns true with count still below 1, and the caller must test count.
// Elapsed time is the sum of the sleeps, without the time detection takes. With a limit of 3000 ms
// and a step of 1000 ms, detection would run at 0, 1000 and 2000, and the third sleep would end
// the wait without another look.
bool INT_WaitForModels(const LMChat_ExecInputs& in, int32_t& count, std::string& trace) {
    INT_ExecLog(kLogInfo, "Waiting for LM Studio models (up to " + std::to_string(kLMChatModelWaitMs / 1000) + "s)");
    int32_t waited = 0;
    for (;;) {
        count = LMS_DetectModels();
        if (count >= 1)
            return true;
        INT_ExecLog(kLogInfo, "No models loaded yet, waiting... (" + std::to_string(waited / 1000) + "s elapsed)");
        INT_Sleep(kLMChatModelWaitStepMs);
        waited += kLMChatModelWaitStepMs;
        if (waited >= kLMChatModelWaitMs)
            return true;
        // Tested after the sleep and after the time limit, so a cancel is noticed at the end of
        // the current step at the earliest, and one made during the last step is reported as a
        // timeout.
        if (!INT_Running(in))
            return INT_Fail(trace, "Cancelled while waiting for models to load.");
    }
}

// Takes an exact match first, then compares base names with the instance suffix removed from both
// sides, so a request for one instance is met by another loaded instance of the same model. Both
// arguments must already be trimmed and in lower case, because the exact comparison does no
// folding.
bool INT_LocalModelLoaded(const std::string& request, const std::vector<std::string>& loaded) {
    for (const std::string& m : loaded) {
        if (request == m)
            return true;
    }
    std::string base;
    int32_t number = 0;
    if (!LMS_ParseModelInstance(request, base, number))
        return false;
    base = Lower(Trim(base));
    for (const std::string& m : loaded) {
        if (base == Lower(Trim(LMS_StripInstanceSuffix(m)))) {
            INT_ExecLog(kLogInfo, "Accepted local instance request [" + request + "] via base model [" + base + "]");
            return true;
        }
    }
    return false;
}

// Checks in the order server, model count, selection, requested model, and writes the trace only
// when it fails. It may change route.primary, so the route has to be logged and used after this
// call. It also runs for a cloud primary whose secondary is local; such a run then needs the
// server and at least one detected model too.
bool INT_EnsureLocalReady(const LMChat_ExecInputs& in, LMChat_ExecRoute& route, std::string& trace) {
    if (!LMS_IsServerRunning())
        return INT_Fail(trace, "LM Studio server is not running on localhost:1234.");
    int32_t count = 0;
    if (!INT_WaitForModels(in, count, trace))
        return false;
    INT_ExecLog(kLogInfo, "Model detection complete, count=" + std::to_string(count));
    // This is where a wait that timed out becomes an error, since INT_WaitForModels returns true
    // in that case.
    if (count <= 0)
        return INT_Fail(trace, "No models loaded in LM Studio. Please load a model first.");
    std::vector<std::string> loaded;
    // Slots are numbered from 1, and empty ones are skipped. When slot 1 is empty and slot 2 is
    // filled, the first entry of loaded is therefore the model of slot 2.
    for (int32_t slot = 1; slot <= 2; ++slot) {
        const std::string model = LMS_GetLoadedModel(slot);
        if (model.empty())
            continue;
        INT_ExecLog(kLogInfo, "Detected model " + std::to_string(slot) + ": " + model);
        loaded.push_back(model);
    }
    INT_ExecLog(kLogInfo, "Auto-selection check - S_ModelReq=" + route.primary + ", T_PrimaryIsLocal=" +
                              (route.primaryLocal ? "1" : "0") + ", T_ModelCount=" + std::to_string(count));
    // Fills in a model only when none was chosen and the route is local. An explicit choice is
    // never replaced, even if it is not loaded; that case ends in the error further down.
    if (route.primary.empty() && route.primaryLocal && !loaded.empty()) {
        route.primary = "local:" + loaded.front();
        INT_ExecLog(kLogInfo, "Auto-selected first model: " + route.primary);
    } else {
        INT_ExecLog(kLogInfo, "Auto-selection skipped - conditions not met");
    }
    // A cloud primary needs no loaded-model match, so the name check below applies to local
    // primaries only. An empty cloud primary also passes here and is caught by the caller.
    if (!route.primaryLocal)
        return true;
    // Reached when detection counted a model but neither slot gave a name, so there was nothing to
    // select.
    if (route.primary.empty()) {
        INT_ExecLog(kLogError, "S_ModelReq is empty after auto-selection should have run");
        return INT_Fail(trace, "No model selected. Please select a model or load one in LM Studio.");
    }
    // The request and the loaded names are folded alike for the comparison, while loaded keeps the
    // original spelling for the error message.
    const std::string request = Lower(Trim(INT_ModelPart(route.primary)));
    std::vector<std::string> lowered;
    for (const std::string& m : loaded)
        lowered.push_back(Lower(Trim(m)));
    if (INT_LocalModelLoaded(request, lowered))
        return true;
    INT_ExecLog(kLogWarn, "Requested model [" + request + "] not found in loaded models");
    std::string names;
    for (size_t i = 0; i < loaded.size() && i < kLoadedModelsShown; ++i)
        names += (i == 0 ? "" : ", ") + loaded[i];
    return INT_Fail(trace, "Model [" + request + "] is not loaded in LM Studio. Loaded models: " + names +
                               ". Please load the model or select a different one.");
}

// --- road 1: image analysis

struct VisionTexts {
    // The three "failed" texts are used only when the client gives no error text of its own; the
    // two "missing" texts are reported directly when the key is blank. Passing a set of them lets
    // one call function serve both the primary and the secondary attempt.
    const char* localFailed;
    const char* openaiMissing;
    const char* openaiFailed;
    const char* openrouterMissing;
    const char* openrouterFailed;
};
// Both tables are filled by position, so a change in the order of the struct's members must be
// made in each of them as well.
const VisionTexts kPrimaryVision = {"LM Studio vision call failed.", "OpenAI API key missing.",
                                    "OpenAI vision call failed.", "OpenRouter API key missing.",
                                    "OpenRouter vision call failed."};
const VisionTexts kSecondaryVision = {
    "Secondary LM Studio vision call failed.", "OpenAI API key missing for secondary vision route.",
    "Secondary OpenAI vision call failed.", "OpenRouter API key missing for secondary vision route.",
    "Secondary OpenRouter vision call failed."};

// Only the test trims; a text that is not blank comes back with its white space intact.
std::string INT_OrElse(const std::string& text, const char* fallback) {
    return Trim(text).empty() ? std::string(fallback) : text;
}

// One vision call, the provider's client configured for this call only.
std::string INT_VisionCall(const std::string& provider,
                           const std::string& model,
                           const std::string& prompt,
                           const std::string& image,
                           int32_t maxTokens,
                           const VisionTexts& texts,
                           std::string& failure) {
    // A blank answer is the sign of failure, and failure is written only then, so the caller must
    // judge by the answer. An unsupported provider also ends with an empty answer and its own
    // reason.
    std::string answer;
    if (provider == "local") {
        answer = LMS_VisionChatFromFile(model, prompt, image, kTemperature, maxTokens);
        if (Trim(answer).empty())
            failure = INT_OrElse(LMS_GetLastError(), texts.localFailed);
    } else if (provider == "openai" || provider == "openrouter") {
        const bool openai = provider == "openai";
        // The key is checked before the client's settings are touched, so a missing key returns
        // without opening a settings scope.
        const std::string key = LMS_GetProviderAPIKey(provider);
        if (Trim(key).empty()) {
            failure = openai ? texts.openaiMissing : texts.openrouterMissing;
            return std::string();
        }
        if (openai) {
            // Must be created before the setters below, which then act within this call's
            // settings. The last error is also read before the scope closes at the end of the
            // block.
            AICallSettingsScope<&AIU_BeginCallSettings, &AIU_EndCallSettings> scope;
            AIU_SetAPI_Key(key);
            // A blank model is not passed on; the client then works with the model it already has.
            if (!Trim(model).empty())
                AIU_SetModel(model);
            AIU_SetMaxTokens(maxTokens);
            answer = HTP_WideToUtf8(AIU_VisionFromFile(HTP_Utf8ToWide(prompt), HTP_Utf8ToWide(image), ""));
            if (Trim(answer).empty())
                failure = INT_OrElse(HTP_WideToUtf8(AIU_GetLastError()), texts.openaiFailed);
        } else {
            AICallSettingsScope<&AIO_BeginCallSettings, &AIO_EndCallSettings> scope;
            AIO_Initialize();
            AIO_SetAPI_Key(key);
            if (!Trim(model).empty())
                AIO_SetModel(model);
            AIO_SetMaxTokens(maxTokens);
            answer = HTP_WideToUtf8(AIO_VisionFromFile(HTP_Utf8ToWide(prompt), image, ""));
            if (Trim(answer).empty())
                failure = INT_OrElse(HTP_WideToUtf8(AIO_GetLastError()), texts.openrouterFailed);
        }
    } else {
        failure = "Vision route is not supported for provider '" + provider + "'.";
    }
    return answer;
}

// When the selector names no provider, the fallback provider is taken and the whole selector
// becomes the model name. The provider is put in lower case because INT_VisionCall compares it
// exactly.
void INT_VisionTarget(const std::string& selector,
                      const std::string& fallbackProvider,
                      std::string& provider,
                      std::string& model) {
    std::string p, m;
    if (INT_Parse(selector, p, m)) {
        provider = Lower(p);
        model = m;
        return;
    }
    provider = Lower(fallbackProvider);
    model = selector;
}

bool INT_RunVision(const std::string& userText,
                   const LMChat_ExecInputs& in,
                   const LMChat_ExecRoute& route,
                   int32_t maxTokens,
                   std::string& answer,
                   std::string& trace) {
    // Tries the primary, then a secondary that differs from it in provider or model. The answer is
    // assigned only on success, and each failure adds its reason to the trace, so the caller can
    // return at once.
    const LMChat_ExecAttachment& a = in.attachment;
    // The PNG path is preferred; the attachment's own path serves when there is none.
    const std::string image = Trim(a.pngPath).empty() ? a.path : a.pngPath;
    trace += "Vision: Analyzing image " + a.name + kCrLf;
    // The provider's class matters only if the primary selector does not parse. A local route
    // without a known class falls back to "local", so the call still has a provider to go to.
    std::string primaryClass = INT_Class(route.primaryProvider);
    if (primaryClass.empty() && route.primaryLocal)
        primaryClass = "local";
    std::string provider, model;
    INT_VisionTarget(route.primary, primaryClass, provider, model);
    std::string failure;
    std::string text = INT_VisionCall(provider, model, userText, image, maxTokens, kPrimaryVision, failure);
    if (Trim(text).empty() && !route.secondary.empty()) {
        std::string provider2, model2;
        // A secondary without a provider of its own goes to "local" when the route marked it so,
        // otherwise to the provider just used for the primary.
        INT_VisionTarget(route.secondary, route.secondaryLocal ? std::string("local") : provider, provider2, model2);
        if (!INT_SameText(provider2, provider) || !INT_SameText(model2, model)) {
            trace += std::string("Vision note: primary failed, trying secondary model.") + kCrLf;
            if (provider2 == "local" || provider2 == "openai" || provider2 == "openrouter") {
                // Clearing drops the primary's reason, so the error reported below belongs to the
                // last call made. With a secondary provider that has no vision road, no call is
                // made and the primary's reason stays.
                failure.clear();
                text = INT_VisionCall(provider2, model2, userText, image, maxTokens, kSecondaryVision, failure);
            }
        }
    }
    if (Trim(text).empty()) {
        const std::string reason = INT_OrElse(failure, "Image analysis failed for the selected provider/model route.");
        trace += "Vision error: " + reason + kCrLf;
        INT_ExecLog(kLogError, "Vision failed: " + reason);
        return false;
    }
    answer = text;
    return true;
}

// --- roads 2 and 3

std::string INT_RouteWithFallback(const std::string& primary,
                                  const std::string& secondary,
                                  const std::string& messages,
                                  int32_t maxTokens) {
    // Blank means failed here, and the secondary's answer replaces the primary's even if it is
    // blank too. Nothing is traced; the caller's empty-answer check reports the error.
    std::string note;
    std::string answer = LMChat_ChatRoute(primary, messages, maxTokens, note);
    if (TrimWhite(answer).empty() && !secondary.empty())
        answer = LMChat_ChatRoute(secondary, messages, maxTokens, note);
    return answer;
}

// Road 2. Returns false when the call must end (its trace written); answer is set when the road produced one.
bool INT_RunChain(const std::string& userText,
                  const LMChat_IQSettings& s,
                  const LMChat_ExecInputs& in,
                  const LMChat_ExecRoute& route,
                  bool direct,
                  int32_t maxTokens,
                  const std::string& chain,
                  std::string& answer,
                  std::string& trace) {
    // Runs the executor, then either sends its output to the chat (direct on) or returns it as the
    // answer (direct off). A failed chain ends the call when direct is off or fail-fast is set;
    // otherwise the user's text goes to the plain chat. A true result does not promise an answer:
    // both models may have stayed silent.
    INT_ExecLog(kLogInfo, "Executing IQ Chain (async): " + chain);
    const std::string mode = LMChat_RequestedExecMode(s);
    if (!LMChat_IsSharedExecMode(s))
        INT_ExecLog(kLogInfo, "pipeline mode rerouted from legacy chain runner to shared IQ executor.");
    INT_ExecLog(kLogInfo, "Using shared IQ executor, mode=" + mode);
    std::string output, report;
    bool ok = LMChat_RunSharedIQExecutors(userText, route.primary, route.secondary, s, output, report);
    // An output equal to the prompt, apart from case and outer white space, means the chain added
    // nothing. With direct on it is treated as a failure, so the fail-fast setting below can still
    // end the call; with direct off it is kept, because no chat would follow to answer instead.
    if (ok && INT_SameText(TrimWhite(output), TrimWhite(userText))) {
        if (direct) {
            INT_ExecLog(kLogWarn, "Chain returned unchanged prompt, forcing standard chat fallback");
            trace += std::string("IQ chain returned unchanged prompt; using standard chat fallback.") + kCrLf;
            ok = false;
        } else {
            trace += std::string(
                         "IQ chain result matches the original prompt; returning pipeline output because "
                         "direct LM is OFF.") +
                     kCrLf;
        }
    }
    // The output must also hold text: an executor that reports success with a blank output takes
    // the failure path below.
    if (ok && !TrimWhite(output).empty()) {
        trace += report;
        if (direct) {
            INT_ExecLog(kLogInfo, "Async chain execution successful; invoking chat with chain output");
            // The chain's output, not the user's text, becomes the new turn after the history.
            answer = INT_RouteWithFallback(route.primary, route.secondary,
                                           LMChat_MessagesWithTurn(in.historyJson, output), maxTokens);
        } else {
            INT_ExecLog(kLogInfo, "Async chain execution successful; returning chain output because direct LM is OFF");
            trace += std::string("Direct LM disabled; returning IQ pipeline result.") + kCrLf;
            answer = output;
        }
        return true;
    }
    const std::string failure = report.empty() ? std::string("Chain execution failed") : report;
    // Tested before fail-fast, so with direct off the trace always names that as the reason,
    // whatever the fail-fast setting is.
    if (!direct) {
        trace += failure + " - direct LM disabled" + kCrLf;
        INT_ExecLog(kLogWarn, "Chain failed and direct LM is disabled");
        return false;
    }
    if (s.failFastFallback != 0) {
        trace += failure + " - fail-fast research fallback active" + kCrLf;
        INT_ExecLog(kLogWarn, "Chain failed and fail-fast fallback is active");
        return false;
    }
    trace += failure + " - falling back to standard chat" + kCrLf;
    INT_ExecLog(kLogWarn, "Chain failed, falling back to standard chat");
    // The fallback starts again from the user's own text; whatever the failed chain produced is
    // not sent.
    const std::string messages = LMChat_MessagesWithTurn(in.historyJson, userText);
    INT_ExecLog(kLogInfo, "Using conversation history, messages JSON length=" + std::to_string(messages.size()));
    std::string note;
    answer = LMChat_ChatRoute(route.primary, messages, maxTokens, note);
    if (TrimWhite(answer).empty() && !route.secondary.empty()) {
        INT_ExecLog(kLogInfo, "Chain fallback - primary failed, trying secondary=" + route.secondary);
        answer = LMChat_ChatRoute(route.secondary, messages, maxTokens, note);
    }
    return true;
}

bool INT_RunPlainChat(const std::string& userText,
                      const LMChat_ExecInputs& in,
                      const LMChat_ExecRoute& route,
                      bool direct,
                      int32_t maxTokens,
                      std::string& answer,
                      std::string& trace) {
    // The only case that returns false. Blank answers from both models still return true, and the
    // caller turns them into the provider's error.
    if (!direct) {
        trace += std::string("Direct LM is disabled and no IQ pipeline result is available.") + kCrLf;
        INT_ExecLog(kLogWarn, "No direct LM path available");
        return false;
    }
    INT_ExecLog(kLogInfo, "Using conversation history with model=" + route.primary);
    const std::string messages = LMChat_MessagesWithTurn(in.historyJson, userText);
    INT_ExecLog(kLogInfo, "Messages JSON length=" + std::to_string(messages.size()));
    std::string note;
    answer = LMChat_ChatRoute(route.primary, messages, maxTokens, note);
    INT_ExecLog(kLogInfo, "LMS_ChatWithHistory returned, ResponseLen=" + std::to_string(TrimWhite(answer).size()));
    if (TrimWhite(answer).empty() && !route.secondary.empty()) {
        INT_ExecLog(kLogInfo, "Primary failed, trying secondary model=" + route.secondary);
        // This line stays in the trace even if the secondary then answers, so the reader can tell
        // that the answer did not come from Model A.
        trace += std::string("Primary model failed, trying secondary...") + kCrLf;
        answer = LMChat_ChatRoute(route.secondary, messages, maxTokens, note);
        INT_ExecLog(kLogInfo, "Secondary returned, ResponseLen=" + std::to_string(TrimWhite(answer).size()));
        if (!TrimWhite(answer).empty())
            trace += std::string("Secondary model succeeded") + kCrLf;
    }
    return true;
}

std::string INT_TraceHeader(const LMChat_IQSettings& s,
                            const LMChat_ExecRoute& route,
                            const std::string& chain,
                            bool direct,
                            bool pipeline) {
    // Built after readiness and route resolution, so "Model A" shows a model that was
    // auto-selected or moved up from the secondary. Lines for chain, mode and Model B appear only
    // when they have a value; the switches are shown in every case.
    std::string t;
    if (!chain.empty())
        t += "IQ Chain: " + chain + kCrLf;
    const std::string mode = Lower(LMChat_FixedText(s.execMode));
    if (!mode.empty())
        t += "IQ Mode: " + mode + kCrLf;
    t += std::string("Direct LM: ") + (direct ? "ON" : "OFF") + kCrLf;
    t += std::string("IQ pipeline: ") + (pipeline ? "ON" : "OFF") + kCrLf;
    t += std::string("LM tools: OFF") + kCrLf;
    t += "Model A: " + route.primary + kCrLf;
    if (!route.secondary.empty())
        t += "Model B: " + route.secondary + kCrLf;
    return t;
}

}  // namespace

// Applies to the whole process and to waits already under way from their next step on; null brings
// back the real Sleep.
void LMChat_SetExecSleep(LMChat_ExecSleepFn fn) {
    g_sleep.store(fn);
}

// Gathers what a run needs from the window's state in one place, so the execution can work from
// the returned inputs. Without the currentModels hook, the providers and models keep their initial
// values and the skipped hook is noted.
LMChat_ExecInputs LMChat_CaptureExecInputs(HWND window) {
    (void)window;
    LMChat_ExecInputs in;
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    if (hooks.currentModels != nullptr) {
        const LMChat_CurrentModels m = hooks.currentModels();
        in.providerA = m.providerA;
        in.providerB = m.providerB;
        in.modelA = m.modelA;
        in.modelB = m.modelB;
    } else {
        LMChat_HookSkipped("LMChat_CaptureExecInputs", "currentModels");
    }
    const LMChat_Attachment& a = LMChat_CurrentAttachment();
    in.attachment = {a.active != 0, a.isImage != 0, a.filePath, a.pngPath, a.fileName};
    in.iqSoftTimeoutSec = LMChat_Settings().IQSoftTimeoutSec;
    in.maxTokens = LMChat_NormalizeMaxTokens();
    in.historyJson = HTP_WideToUtf8(LMChat_BuildMessagesJson(false, ""));
    // A pointer to the live flag, not a copy: clearing the flag later must reach a run that
    // already holds these inputs.
    in.running = &LMChat_State().running;
    return in;
}

// Builds the selectors first, then settles for each whether it is local, and last moves a lone
// secondary up. The order matters: the duplicate test compares the selectors before any class
// prefix is added, and the move needs the final local flags.
LMChat_ExecRoute LMChat_ResolveRoute(const LMChat_ExecInputs& in) {
    LMChat_ExecRoute r;
    r.primaryProvider = Lower(Trim(in.providerA));
    INT_ExecLog(kLogInfo, "Provider=" + r.primaryProvider + ", Model=" + Trim(in.modelA));
    r.primary = INT_Selector(r.primaryProvider, in.modelA);
    const std::string modelB = Trim(in.modelB);
    const std::string providerB = Lower(Trim(in.providerB));
    const std::string secondaryProvider = providerB.empty() ? r.primaryProvider : providerB;
    if (!modelB.empty()) {
        // A provider inside modelB wins over the separate providerB; without one, providerB
        // applies, and if that is blank too, the primary's provider.
        std::string p, m;
        r.secondary =
            LMS_ParseProviderModel(modelB, p, m) ? p + ":" + Trim(m) : INT_Selector(secondaryProvider, modelB);
        // A secondary equal to the primary would only repeat the call that had just failed.
        if (INT_SameText(r.secondary, r.primary)) {
            INT_ExecLog(kLogInfo, "Secondary model same as primary, clearing");
            r.secondary.clear();
        }
    }
    INT_ExecLog(kLogInfo, "Primary=" + r.primary + ", Secondary=" + (r.secondary.empty() ? "(none)" : r.secondary));
    r.primaryLocal = true;
    // Local is the default, and it stands when the selector is empty or does not parse and the
    // provider is no cloud class. For class "openai", a bare primary "m1" becomes "openai:m1" and
    // is no longer local; an empty primary stays empty but still leaves the local road, which
    // rules out auto-selection.
    if (r.primary.empty() || !INT_ParsedLocal(r.primary, r.primaryLocal)) {
        const std::string c = INT_Class(r.primaryProvider);
        if (c == "anthropic") {
            r.anthropic = true;
        } else if (INT_IsCloudClass(c)) {
            r.primaryLocal = false;
            if (!r.primary.empty())
                r.primary = c + ":" + r.primary;
        }
    }
    // A selector without a readable provider is built once more with the secondary's provider. If
    // it still does not parse, it is taken to be wherever the primary is.
    if (!r.secondary.empty() && !INT_ParsedLocal(r.secondary, r.secondaryLocal)) {
        r.secondary = INT_Selector(secondaryProvider, r.secondary);
        if (!INT_ParsedLocal(r.secondary, r.secondaryLocal))
            r.secondaryLocal = r.primaryLocal;
    }
    // With no primary, the secondary takes its place and its own slot is emptied, so the same
    // model is not tried twice. An Anthropic route is left alone because the caller refuses it
    // anyway.
    if (r.primary.empty() && !r.secondary.empty() && !r.anthropic) {
        r.primary = r.secondary;
        r.primaryLocal = r.secondaryLocal;
        r.secondary.clear();
        r.secondaryLocal = false;
    }
    return r;
}

// Joins two JSON arrays as text: history "[A]" and single turn "[B]" give "[A" + "," + "B]", that
// is "[A,B]". An empty history is built afresh from the current conversation. A blank turn, or a
// history that does not end in "]", returns the history unchanged.
std::string LMChat_MessagesWithTurn(const std::string& historyJson, const std::string& newTurn) {
    const std::string history = historyJson.empty() ? HTP_WideToUtf8(LMChat_BuildMessagesJson(false, "")) : historyJson;
    if (Trim(newTurn).empty() || history.size() < 2 || history.back() != ']')
        return history;
    const std::string single = HTP_WideToUtf8(LMChat_BuildSingleTurnJson(newTurn));  // [{...}]
    return history.substr(0, history.size() - 1) + "," + single.substr(1);
}

std::string LMChat_ChatRoute(const std::string& selector,
                             const std::string& messagesJson,
                             int32_t maxTokens,
                             std::string& note) {
    // Cleared on entry, so no note from an earlier attempt is left when the same string is passed
    // for the secondary.
    note.clear();
    return LMS_ChatWithHistory(selector, messagesJson, kTemperature, maxTokens, kChatAttempts, 1, 0);
}

bool LMChat_ExecuteWithIQTools(const std::string& userText,
                               LMChat_IQSettings& settings,
                               const LMChat_ExecInputs& in,
                               std::string& answer,
                               std::string& trace) {
    // Both outputs are cleared first, so an early return leaves no text of an earlier call. On
    // false the answer is empty and the trace, where one was written, holds the reason.
    answer.clear();
    trace.clear();
    // Changes the caller's settings: the larger of the two timeouts wins, and 120 seconds applies
    // when neither is positive. For example 30 and 90 give 90, 300 and 90 give 300, 0 and 0 give
    // 120.
    if (settings.softTimeoutSec < in.iqSoftTimeoutSec)
        settings.softTimeoutSec = in.iqSoftTimeoutSec;
    if (settings.softTimeoutSec <= 0)
        settings.softTimeoutSec = kDefaultSoftSeconds;
    LMChat_IQ_LogSettings("ExecuteCore", settings);
    const bool running = INT_Running(in);
    INT_ExecLog(kLogInfo, std::string("Entered, IsGenerating=") + (running ? "1" : "0"));
    if (!running) {
        INT_ExecLog(kLogWarn, "Early exit - IsGenerating=0");
        return false;
    }
    LMChat_ExecRoute route = LMChat_ResolveRoute(in);
    if (route.anthropic)
        return INT_Fail(trace,
                        "Provider 'Anthropic' is currently not wired in Chat-Window. Use "
                        "OpenRouter/OpenAI/DeepSeek/Grok or LM Studio local.");
    INT_LMS_EnsureInit();
    // Must come before the empty-primary check below, since it may fill in the primary with a
    // loaded model.
    if ((route.primaryLocal || route.secondaryLocal) && !INT_EnsureLocalReady(in, route, trace))
        return false;
    if (route.primary.empty()) {
        INT_ExecLog(kLogError, "No model selected");
        return INT_Fail(trace, "No model selected.");
    }
    INT_ExecLog(kLogInfo, "ModelReq=" + route.primary);
    const bool direct = LMChat_IQUsesDirect(settings) != 0;
    const bool pipeline = LMChat_IQUsesTools(settings) != 0;
    const std::string chain = LMChat_EffectiveChain(settings);
    const int32_t maxTokens = LMChat_SnapMaxTokens(in.maxTokens);
    INT_ExecLog(kLogInfo, "Chain=" + chain + ", UseTools=0");
    // Assigned, not appended: from here on the trace starts with the header, and the roads add
    // their lines after it.
    trace = INT_TraceHeader(settings, route, chain, direct, pipeline);
    // An active image wins over the chain, even when a chain is set and the pipeline is on. The
    // chain road needs both of these; with either missing, the plain chat runs.
    if (in.attachment.active && in.attachment.isImage) {
        if (!INT_RunVision(userText, in, route, maxTokens, answer, trace))
            return false;
    } else if (!chain.empty() && pipeline) {
        if (!INT_RunChain(userText, settings, in, route, direct, maxTokens, chain, answer, trace))
            return false;
    } else if (!INT_RunPlainChat(userText, in, route, direct, maxTokens, answer, trace)) {
        return false;
    }
    // The chain and chat roads can return true without any text, and this is the one place that
    // turns such a result into an error, using the client's last error when there is one.
    if (TrimWhite(answer).empty()) {
        answer.clear();
        const std::string error =
            INT_OrElse(Trim(LMS_GetLastError()), "No response returned by the provider/model route.");
        trace += "Error: " + error;
        INT_ExecLog(kLogError, "Empty response, LastErr=" + error);
        return false;
    }
    // Cut only after the empty check, so the length logged below is that of the text the caller
    // receives.
    answer = LMChat_CutText(answer, kLMChatExecAnswerBytes);
    INT_ExecLog(kLogInfo, "Success, ResponseLen=" + std::to_string(answer.size()));
    return true;
}
