// Model routing and typed arguments of the IQ strategies. Called on handler (connection) threads and on task
// threads at the same time; the only state is the arena probe pointer, set once by whoever owns the Dialog Arena.
// IQ_ApplyRoutedModel sets the model of the calling thread's run, so one task's routing leaves other tasks alone.
#include "ai/iq/iq_strategy_routing.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_model_tools.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_instances.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/log.h"

namespace {

// Turns the loosely named text arguments of a request into a model choice and into typed values.
// The model readers try several keys in order, and their result goes either to the calling
// thread's run or into a task payload. A second group decides whether a model text means a local
// provider and, with the arena probe, whether a local secondary model is dropped. The value
// readers come in two kinds: strict ones that report failure, and lenient ones built on the number
// a text begins with. The probe is atomic because it can be set while other threads read it.
std::atomic<IQArenaSlotBProbe> g_arenaProbe{nullptr};

// The order of the keys is their precedence. A blank value counts as absent, so "model" = "  "
// with "model1" = "x" yields "x".
std::string FirstArg(int32_t doc, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const std::string value = plain::Trim(IQ_GetArgText(doc, key));
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

// An empty provider word counts as local, just like the two names.
bool IsLocalProviderWord(const std::string& provider) {
    const std::string p = plain::Lower(plain::Trim(provider));
    return p.empty() || p == "local" || p == "lm-studio";
}

// The value of a JSON number text within the bounds; false for anything that is not a JSON number.
bool ParseJsonNumber(const std::string& text, double bound, double& value) {
    value = 0.0;
    const std::string t = plain::Trim(text);
    // The grammar test has to come before strtod, which would read "12abc" as 12 and also accept
    // hex and "inf".
    if (t.empty() || !W_JSON_IsValidNumber(plain::Wide(t))) {
        return false;
    }
    const double v = std::strtod(t.c_str(), nullptr);
    // A valid number text can still be too large: 1e999 becomes infinity in strtod and is refused
    // here, with value left at 0. The bound itself is allowed on both sides.
    if (!std::isfinite(v) || v < -bound || v > bound) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

std::string IQ_GetPrimaryModelArg(int32_t doc) {
    return FirstArg(doc, {"model", "model_primary", "model1", "model_a"});
}

std::string IQ_GetSecondaryModelArg(int32_t doc) {
    return FirstArg(doc, {"model_secondary", "model2", "model_b"});
}

// A "provider:model" text is stored unchanged; the model layer routes it on every call.
void IQ_ApplyRoutedModel(int32_t doc) {
    const std::string model = IQ_GetPrimaryModelArg(doc);
    // Without a model argument the current model stays in place instead of being replaced by an
    // empty name.
    if (model.empty()) {
        return;
    }
    IQAPI_SetModel(model);
    MCP_Log(kLogDebug, "IQTools routed model -> " + IQ_Utf8Prefix(model, 160));
}

// All members are top-level strings; a value given as "model_primary" reaches the payload as "model".
void IQ_CopyModelArgsToPayload(int32_t requestDoc, int32_t payloadDoc) {
    if (payloadDoc <= 0) {
        return;
    }
    const std::string primary = IQ_GetPrimaryModelArg(requestDoc);
    if (!primary.empty()) {
        W_JSON_SetStringByPathUtf8(payloadDoc, "model", primary);
        // These two aliases also keep their own text. With "model" = "a" and "model1" = "b" the
        // payload holds both, and a later primary lookup still finds "a" first.
        for (const char* key : {"model1", "model_a"}) {
            const std::string value = plain::Trim(IQ_GetArgText(requestDoc, key));
            if (!value.empty()) {
                W_JSON_SetStringByPathUtf8(payloadDoc, key, value);
            }
        }
    }
    const std::string secondary = IQ_GetSecondaryModelArg(requestDoc);
    if (!secondary.empty()) {
        W_JSON_SetStringByPathUtf8(payloadDoc, "model_secondary", secondary);
        // Both names receive the winning value, so a differing "model2" in the request is
        // overridden by "model_secondary"; only "model_b" keeps its own text.
        W_JSON_SetStringByPathUtf8(payloadDoc, "model2", secondary);
        const std::string modelB = plain::Trim(IQ_GetArgText(requestDoc, "model_b"));
        if (!modelB.empty()) {
            W_JSON_SetStringByPathUtf8(payloadDoc, "model_b", modelB);
        }
    }
}

bool IQ_IsLocalModelSpec(const std::string& model) {
    const std::string t = plain::Trim(model);
    if (t.empty()) {
        return true;
    }
    std::string provider;
    std::string name;
    // A text from which no provider can be split is taken as a bare model name, and that counts as
    // local.
    if (!LMS_ParseProviderModel(t, provider, name)) {
        return true;
    }
    return IsLocalProviderWord(provider);
}

void IQ_SetArenaSlotBProbe(IQArenaSlotBProbe probe) {
    g_arenaProbe.store(probe);
}

bool IQ_ArenaSlotBLocalEnabled() {
    // The pointer is loaded once, so the null test and the call use the same probe even if another
    // thread replaces it in between.
    const IQArenaSlotBProbe probe = g_arenaProbe.load();
    return probe != nullptr && probe();
}

void IQ_BlockLocalSecondaryModel(std::string& secondaryModel, bool& multiModel, const std::string& toolWord) {
    if (!multiModel) {
        return;
    }
    // An empty secondary text counts as local as well, so it also ends multi-model mode while slot
    // B is off. Flag and name are reset together, which leaves the caller with a consistent
    // single-model setup.
    if (!IQ_IsLocalModelSpec(secondaryModel) || IQ_ArenaSlotBLocalEnabled()) {
        return;
    }
    multiModel = false;
    secondaryModel.clear();
    MCP_Log(kLogWarn, toolWord + ": blocked local secondary model because slot B is not explicitly enabled.");
}

std::string IQ_ResolveStrategyModel(const std::string& requested) {
    const std::string r = plain::Trim(requested);
    // A requested model is returned without testing whether it is loaded; only the fallbacks below
    // look at the loaded models.
    if (!r.empty()) {
        return r;
    }
    INT_LMS_EnsureInit();
    // Detection runs only when no loaded model is known yet, so the two fallbacks have a list to
    // consult.
    if (LMS_GetLoadedModelCount() == 0) {
        LMS_DetectModels();
    }
    const std::string selected = plain::Trim(IQ_GetSelectedModel());
    if (!selected.empty() && LMS_IsModelLoaded(selected)) {
        return selected;
    }
    return plain::Trim(LMS_GetLoadedModel(1));
}

bool IQ_TryParseWholeNumber(const std::string& text, int32_t& value) {
    value = 0;
    double v = 0.0;
    // The bound is symmetric, so -2147483648 is refused although it would fit. "5.0" and "1e3"
    // pass as 5 and 1000, while "2.5" fails the floor test.
    if (!ParseJsonNumber(text, 2147483647.0, v) || v != std::floor(v)) {
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

bool IQ_TryParseNumber(const std::string& text, float& value) {
    value = 0.0f;
    double v = 0.0;
    // The bound lies just under the largest float, so the cast below cannot overflow.
    if (!ParseJsonNumber(text, 3.402823E+38, v)) {
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

bool IQ_ParseBoolArg(const std::string& text, bool defaultValue) {
    const std::string t = plain::Lower(plain::Trim(text));
    if (t.empty()) {
        return defaultValue;
    }
    for (const char* yes : {"1", "true", "yes", "on", "y", "t"}) {
        if (t == yes) {
            return true;
        }
    }
    for (const char* no : {"0", "false", "no", "off", "n", "f"}) {
        if (t == no) {
            return false;
        }
    }
    // Other texts are true when they begin with a nonzero number, such as "2" or "-1". A word like
    // "maybe" has no leading number and gives the default.
    return IQ_LeadingNumber(t) != 0.0 ? true : defaultValue;
}

bool IQ_IsMetaAnswer(const std::string& text) {
    const std::string c = plain::Lower(plain::Trim(IQ_CleanFinalAnswer(text)));
    if (c.empty()) {
        return false;
    }
    // The tests run on cleaned, lower-case text. "issues:" counts only below 512 bytes, because a
    // long real answer may well contain it, and the strengths and weaknesses headings count only
    // together.
    const auto has = [&c](const char* part) { return c.find(part) != std::string::npos; };
    return has("thinking process") || plain::StartsWith(c, "valid:") || (has("issues:") && c.size() < 512) ||
           (has("strengths:") && has("weaknesses:"));
}

double IQ_LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const size_t digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    // At least one digit is required on either side of the point: "-.5x" gives -0.5, while "-" and
    // "." give 0.
    bool digits = i > digitsFrom;
    if (i < text.size() && text[i] == '.') {
        const size_t fractionFrom = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        digits = digits || i > fractionFrom;
    }
    // strtod alone would also read hex, exponents, "inf" and "nan", which the argument rule does not know.
    return digits ? std::strtod(text.substr(start, i - start).c_str(), nullptr) : 0.0;
}

int32_t IQ_NumericArg(const std::string& text) {
    const double rounded = std::nearbyint(IQ_LeadingNumber(text));  // default rounding mode: halves to even
    // Clamping comes before the cast because converting an out-of-range double to int32 is
    // undefined; "3000000000" ends as 2147483647.
    if (rounded >= 2147483647.0) {
        return 2147483647;
    }
    if (rounded <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(rounded);
}
