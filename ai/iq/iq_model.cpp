// The IQ model layer. State: the process defaults (the IQ model key and the max-token setting) and the last error,
// guarded by g_lock (held only to copy or replace a value, never across an LM Studio call), written by any thread
// that initialises or sets the layer outside a run; and each thread's run, which only that thread touches. A task
// thread works inside a run, so the model its task routes to never reaches another task's calls.
#include "ai/iq/iq_model.h"

#include <atomic>
#include <mutex>

#include "ai/iq/iq_model_tools.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "core/log.h"

namespace {

std::mutex g_lock;
std::string g_model;      // guarded by g_lock
std::string g_lastError;  // guarded by g_lock
std::atomic<int32_t> g_maxTokens{0};
ThreadSlot<IQRunSettings> g_run;  // the calling thread's run; its own thread only

void SetTexts(const std::string& model, const std::string& error) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_model = model;
    g_lastError = error;
}

int32_t Clamp(int32_t n) {
    if (n < kIQMinTokens) {
        return kIQMinTokens;
    }
    return n > kIQMaxTokens ? kIQMaxTokens : n;
}

// The model part of a failure text: the IQ selection when there is one. Read without asking LM Studio, which has
// just failed to answer.
std::string ModelNote() {
    const std::string selected = plain::Trim(IQ_PeekSelectedModel());
    return selected.empty() ? std::string(" (no IQ model selected)") : " (IQ model '" + selected + "')";
}

}  // namespace

int32_t IQAPI_Init() {
    // The client keeps the address the configuration gave it; only a client that was never initialised falls back
    // to LM Studio's default local address.
    INT_LMS_EnsureInit();
    SetTexts(std::string(), std::string());
    if (g_maxTokens.load() < 1) {
        g_maxTokens.store(kIQDefaultTokens);
    }
    if (!LMS_IsServerRunning()) {
        SetTexts(std::string(), "LM Studio server not reachable at " + INT_LMS_BaseUrl() + ModelNote() + ".");
        return 0;
    }
    const int32_t count = LMS_DetectModels();
    if (count <= 0) {
        SetTexts(std::string(), "No model loaded in LM Studio at " + INT_LMS_BaseUrl() + ModelNote() + ".");
        return count;
    }
    const std::string selected = plain::Trim(IQ_GetSelectedModel());
    const std::string first = LMS_GetLoadedModel(1);
    std::string model;
    if (selected.empty()) {
        model = first;
        MCP_Log(kLogDebug, "IQAPI_Init: No selection, using first model '" + model + "'");
    } else if (INT_LMS_SameText(selected, first) || INT_LMS_SameText(selected, LMS_GetLoadedModel(2))) {
        model = selected;
        MCP_Log(kLogDebug, "IQAPI_Init: Using selected model '" + model + "'");
    } else {
        model = first;
        MCP_Log(kLogDebug, "IQAPI_Init: Selected model unavailable, using '" + model + "'");
    }
    SetTexts(model, std::string());
    return count;
}

int32_t IQAPI_EnsureReady() {
    if (!IQAPI_GetModel().empty()) {
        return 1;
    }
    return IQAPI_Init() != 0 ? 1 : 0;
}

void IQAPI_SetModel(const std::string& model) {
    IQRunSettings& run = g_run.Get();
    if (run.active) {
        run.model = plain::Trim(model);
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_model = plain::Trim(model);
}

std::string IQAPI_GetModel() {
    const IQRunSettings& run = g_run.Get();
    if (run.active && !run.model.empty()) {
        return run.model;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    return g_model;
}

void IQAPI_SetMaxTokens(int32_t n) {
    if (n <= 0) {
        return;
    }
    IQRunSettings& run = g_run.Get();
    if (run.active) {
        run.maxTokens = Clamp(n);
        return;
    }
    g_maxTokens.store(Clamp(n));
}

int32_t IQAPI_GetMaxTokens() {
    const IQRunSettings& run = g_run.Get();
    if (run.active && run.maxTokens > 0) {
        return run.maxTokens;
    }
    int32_t n = g_maxTokens.load();
    if (n < kIQMinTokens) {
        n = kIQDefaultTokens;
    } else if (n > kIQMaxTokens) {
        n = kIQMaxTokens;
    }
    g_maxTokens.store(n);
    return n;
}

int32_t IQAPI_ResolveMaxTokens(int32_t requested) {
    return Clamp(requested <= 0 ? IQAPI_GetMaxTokens() : requested);
}

int32_t IQAPI_EffectiveMaxTokens(int32_t requested) {
    return IQAPI_ResolveMaxTokens(requested);
}

std::string IQAPI_GetLastError() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lastError;
}

IQRunSettings IQAPI_CurrentRun() {
    return g_run.Get();
}

IQRunScope::IQRunScope(const IQRunSettings& run) : replaced_(g_run.Get()) {
    IQRunSettings& current = g_run.Get();
    current = run;
    current.active = true;
}

IQRunScope::~IQRunScope() {
    g_run.Get() = replaced_;
}

std::string IQAPI_InitFailureText() {
    const std::string reason = plain::Trim(IQAPI_GetLastError());
    return "Failed to initialize IQAPI. " + (reason.empty() ? std::string() : reason + " ") +
           "Ensure LM Studio is running with a model loaded.";
}
