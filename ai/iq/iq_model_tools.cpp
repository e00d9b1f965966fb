// GetModel and SelectModel. State: the selected model key, guarded by g_selectedLock (held only to copy or
// replace it). Handlers run on connection threads and bridge callers' threads.
#include "ai/iq/iq_model_tools.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"

namespace {

// Answers client requests to list the loaded LM Studio models and to choose one, and keeps that
// choice for the IQ tools. Both handlers first make sure a model is loaded, then build their JSON
// by hand and return it as a completed or failed response. The choice is read in two ways:
// IQ_GetSelectedModel may ask LM Studio and fill an empty choice, while IQ_PeekSelectedModel only
// copies what is there, which suits error paths after LM Studio has failed to answer.
std::mutex g_selectedLock;
std::string g_selected;  // guarded by g_selectedLock

std::string Selected() {
    std::lock_guard<std::mutex> hold(g_selectedLock);
    return g_selected;
}

void SetSelected(const std::string& model) {
    std::lock_guard<std::mutex> hold(g_selectedLock);
    g_selected = model;
}

// A model key as JSON: a string, or null when empty.
std::string KeyJson(const std::string& key) {
    return key.empty() ? std::string("null") : IQ_JsonQuote(key);
}

int32_t Completed(const std::string& json) {
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(json));
}

// True when LM Studio has a loaded model, detecting once when the slots are empty.
bool HaveModels() {
    return LMS_GetLoadedModelCount() != 0 || LMS_DetectModels() != 0;
}

}  // namespace

std::string IQ_GetSelectedModel() {
    const std::string current = Selected();
    if (!current.empty()) {
        return current;
    }
    // Detection runs before the lock is taken, so a slow LM Studio call does not block threads
    // that only want to copy the choice.
    if (LMS_GetLoadedModelCount() != 0 || LMS_DetectModels() > 0) {
        std::lock_guard<std::mutex> hold(g_selectedLock);
        // Tested again under the lock because another thread may have selected a model since the
        // first look; that choice must not be overwritten by slot 1.
        if (g_selected.empty()) {
            g_selected = LMS_GetLoadedModel(1);
        }
        return g_selected;
    }
    return std::string();
}

std::string IQ_PeekSelectedModel() {
    return Selected();
}

void INT_IQ_ResetSelectedModel() {
    SetSelected(std::string());
}

int32_t FM_IQ_GetModel(int32_t doc) {
    const std::string text = plain::Trim(ToolArgs(doc).ValueText("index"));
    char* end = nullptr;
    const double number = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    // The whole trimmed text must parse as a number, otherwise the index falls back to 0: "2x"
    // stops at the x and lists all models. Fractions are rounded, so "1.4" gives 1 and "1.5" gives
    // 2.
    const long long index = (text.empty() || end == nullptr || *end != '\0') ? 0 : std::llround(number);
    if (!HaveModels()) {
        return MCP_IO_FailedResponse("IQTools::GetModel", "NO_MODELS",
                                     "No models loaded in LM Studio. Please load a model first.");
    }
    const std::string m1 = LMS_GetLoadedModel(1);
    const std::string m2 = LMS_GetLoadedModel(2);
    const int32_t n = LMS_GetLoadedModelCount();
    if (index == 0) {
        std::string models;
        if (n >= 1) {
            models = KeyJson(m1);
        }
        if (n >= 2) {
            models += "," + KeyJson(m2);
        }
        return Completed("{\"count\":" + std::to_string(n) + ",\"models\":[" + models + "],\"model_1\":" + KeyJson(m1) +
                         ",\"model_2\":" + KeyJson(m2) + "}");
    }
    if (index == 1 || index == 2) {
        const std::string& m = index == 1 ? m1 : m2;
        // An empty slot is still a completed response, with a null model and available false; only
        // an index outside 0 to 2 fails.
        return Completed("{\"index\":" + std::to_string(index) + ",\"model\":" + KeyJson(m) +
                         ",\"available\":" + (m.empty() ? "false" : "true") + "}");
    }
    return MCP_IO_FailedResponse("IQTools::GetModel", "INVALID_INDEX",
                                 "Invalid model index. Use 0 (count/all), 1 (first), or 2 (second).");
}

int32_t FM_IQ_SelectModel(int32_t doc) {
    if (!HaveModels()) {
        return MCP_IO_FailedResponse("IQTools::SelectModel", "NO_MODELS",
                                     "No models loaded in LM Studio. Please load a model in LM Studio GUI first.");
    }
    const std::string m1 = LMS_GetLoadedModel(1);
    const std::string m2 = LMS_GetLoadedModel(2);
    const int32_t n = LMS_GetLoadedModelCount();
    // Even a call that only views can settle the choice, since this fills an empty one with slot
    // 1.
    std::string selected = IQ_GetSelectedModel();
    const std::string requested = ToolArgs(doc).ValueText("model");
    std::string action = "view";
    if (!plain::Trim(requested).empty()) {
        const std::string wanted = plain::Lower(plain::Trim(requested));
        std::string match;
        // Trimmed, case-insensitive comparison, but the match keeps LM Studio's own spelling, and
        // that is what gets stored. Slot 1 is tried first.
        if (!m1.empty() && wanted == plain::Lower(m1)) {
            match = m1;
        } else if (!m2.empty() && wanted == plain::Lower(m2)) {
            match = m2;
        }
        if (match.empty()) {
            // Returns before SetSelected, so an unknown name leaves the current choice standing.
            return MCP_IO_FailedResponse(
                "IQTools::SelectModel", "INVALID_MODEL",
                "Model '" + requested + "' is not loaded. Available: " + m1 + (n >= 2 ? ", " + m2 : std::string()));
        }
        SetSelected(match);
        selected = match;
        IQ_StoreMemoryValue("IQ_SelectedModel", selected, 1);
        MCP_Log(kLogInfo, "IQ_SelectModel: Selected model '" + selected + "'");
        action = "selected";
    }
    return Completed("{\"status\":" + IQ_JsonQuote(action) + ",\"selected_model\":" + KeyJson(selected) +
                     ",\"available_models\":{\"count\":" + std::to_string(n) + ",\"model_1\":" + KeyJson(m1) +
                     ",\"model_2\":" + KeyJson(m2) +
                     "},\"note\":\"Models must be loaded in LM Studio GUI. This tool only selects which loaded "
                     "model IQTools will use.\"}");
}
