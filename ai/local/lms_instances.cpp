// Model instances, instance selectors and model resolution of the LM Studio client.
//
// No state of its own. No lock is held across the native-API requests or the waits; slot reads go through the
// accessors of lms_models. All comparisons of names, keys and identifiers are made on trimmed texts without regard
// to ASCII case.
#include "ai/local/lms_instances.h"

#include <windows.h>

#include <vector>

#include "ai/local/lms_models.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Loaded instance identifiers of the model in the managed list; false when the list cannot be read.
bool ManagedInstancesOf(const std::string& key, std::vector<std::string>& ids) {
    ids.clear();
    std::vector<LMSManagedInstance> all;
    int32_t entries = 0;
    if (!INT_LMS_ReadManagedInstances(plain::Trim(LMS_GetManagedModelsJSON()), all, entries)) {
        return false;
    }
    for (const LMSManagedInstance& inst : all) {
        if (INT_LMS_SameText(inst.key, key)) {
            ids.push_back(inst.id);
        }
    }
    return true;
}

std::string OneLine(const std::string& text, size_t limit) {
    std::string out = plain::Trim(text).substr(0, limit);
    std::string flat;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            continue;  // the LF that follows becomes the blank
        }
        flat += out[i] == '\n' ? ' ' : out[i];
    }
    return flat;
}

struct SlotView {
    std::string instance[2];
    std::string key[2];
    void Read() {
        for (int32_t i = 0; i < 2; ++i) {
            instance[i] = LMS_GetLoadedModelInstance(i + 1);
            key[i] = LMS_StripInstanceSuffix(LMS_GetLoadedModelKey(i + 1));
        }
    }
};

std::string FirstNonEmpty(const std::string& a, const std::string& b) {
    return !a.empty() ? a : b;
}

std::string PrimaryForName(const std::string& name, const SlotView& s) {
    if (!s.instance[0].empty() && INT_LMS_SameText(s.instance[0], name)) {
        return s.instance[0];
    }
    if (!s.instance[1].empty() && INT_LMS_SameText(s.instance[1], name)) {
        return s.instance[1];
    }
    if (!s.key[0].empty() && INT_LMS_SameText(s.key[0], s.key[1]) && INT_LMS_SameText(s.key[0], name)) {
        const std::string picked = LMS_PickLoadedModel();
        return picked.empty() ? s.instance[0] : picked;
    }
    if (!s.key[0].empty() && INT_LMS_SameText(s.key[0], name)) {
        return s.instance[0];
    }
    if (!s.key[1].empty() && INT_LMS_SameText(s.key[1], name)) {
        return s.instance[1];
    }
    const std::string other = FirstNonEmpty(s.instance[0], s.instance[1]);
    if (!other.empty()) {
        INT_LMS_Log(
            4, "LMS_ResolveModelSelection: Requested model '" + name + "' not loaded, using '" + other + "' instead");
    }
    return other;
}

// The load request's body, or empty when the JSON store refuses it.
std::string LoadRequestBody(const std::string& key, int32_t contextLength) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    bool built = doc && W_JSON_SetStringByPathUtf8(doc.get(), "model", key) == 0;
    if (built && contextLength > 0) {
        built = W_JSON_SetNumberByPathLong(doc.get(), L"context_length", contextLength) == 0;
    }
    return built ? INT_LMS_ToUtf8(W_JSON_ToString(doc.get(), 0, 0)) : std::string();
}

}  // namespace

int32_t LMS_CountModelInstances(const std::string& modelKey) {
    const std::string key = plain::Trim(modelKey);
    if (key.empty()) {
        return 0;
    }
    std::vector<std::string> ids;
    if (ManagedInstancesOf(key, ids)) {
        return static_cast<int32_t>(ids.size());
    }
    int32_t count = 0;
    INT_LMS_SlotLock();
    for (int32_t slot = 1; slot <= 2; ++slot) {
        const std::string slotKey = LMS_GetLoadedModelKey(slot);
        count += !slotKey.empty() && INT_LMS_SameText(slotKey, key) ? 1 : 0;
    }
    INT_LMS_SlotUnlock();
    return count;
}

std::string LMS_ListModelInstanceIds(const std::string& modelKey, int32_t ordinal) {
    const std::string key = plain::Trim(modelKey);
    const int32_t wanted = ordinal < 1 ? 1 : ordinal;
    std::vector<std::string> ids;
    if (ManagedInstancesOf(key, ids)) {
        return wanted <= static_cast<int32_t>(ids.size()) ? ids[static_cast<size_t>(wanted - 1)] : std::string();
    }
    if (wanted > 2) {
        return std::string();
    }
    const std::string slotKey = LMS_GetLoadedModelKey(wanted);
    return !slotKey.empty() && INT_LMS_SameText(slotKey, key) ? LMS_GetLoadedModelInstance(wanted) : std::string();
}

std::string LMS_LoadModelInstance(const std::string& modelKey, const std::string& desiredLabel, int32_t contextLength) {
    const std::string key = plain::Trim(modelKey);
    const std::string label = plain::Trim(desiredLabel);
    if (key.empty()) {
        return std::string();
    }
    const std::string body = LoadRequestBody(key, contextLength);
    if (body.empty()) {
        INT_LMS_SetError(kLmsErrBuildParse, "Failed to build LM Studio load request.");
        return std::string();
    }
    INT_LMS_Log(2, "LMS_LoadModelInstance: model='" + key + "' desired_instance='" + label + "'");
    std::string answer;
    const int32_t status = INT_LMS_JsonRequest("POST", INT_LMS_LoadUrl(), body, answer);
    if (status == 200 || status == 201) {
        std::string id;
        const JsonDoc reply(W_JSON_ParseStringUtf8(answer));
        if (reply) {
            id = INT_LMS_FirstStringAtPaths(reply.get(),
                                            "instance_id|id|loaded_instance.id|loaded_instance.instance_id|"
                                            "data.instance_id|data.id");
        }
        id = !id.empty() ? id : FirstNonEmpty(label, key);
        INT_LMS_ClearError();
        INT_LMS_Log(2, "LMS_LoadModelInstance: loaded instance='" + id + "'");
        return id;
    }
    INT_LMS_SetError(kLmsErrRequest, "LM Studio load request failed (" + std::to_string(status) + ")");
    std::string warning = "LMS_LoadModelInstance: HTTP status=" + std::to_string(status);
    if (!answer.empty()) {
        warning += ", response='" + OneLine(answer, 180) + "'";
    }
    INT_LMS_Log(4, warning);
    return std::string();
}

bool LMS_UnloadModelInstance(const std::string& instanceId) {
    const std::string id = plain::Trim(instanceId);
    if (id.empty()) {
        return false;
    }
    const std::string body = "{\"instance_id\":" + UTL_JsonQuote(id) + "}";
    std::string answer;
    const int32_t status = INT_LMS_JsonRequest("POST", INT_LMS_UnloadUrl(), body, answer);
    if (status == 200 || status == 204) {
        INT_LMS_ClearError();
        return true;
    }
    INT_LMS_SetError(kLmsErrRequest, "LM Studio unload request failed (" + std::to_string(status) + ")");
    return false;
}

int32_t LMS_EnsureModelInstanceCount(const std::string& modelKey,
                                     int32_t desiredCount,
                                     int32_t loadTimeoutMs,
                                     int32_t pollIntervalMs) {
    const std::string key = plain::Trim(modelKey);
    if (key.empty()) {
        return 0;
    }
    const int32_t desired = desiredCount <= 0 ? 1 : desiredCount;
    const uint64_t timeout = static_cast<uint64_t>(loadTimeoutMs <= 0 ? INT_LMS_LoadTimeoutMs() : loadTimeoutMs);
    const int32_t poll = pollIntervalMs <= 0 ? INT_LMS_PollIntervalMs() : pollIntervalMs;
    int32_t count = LMS_CountModelInstances(key);
    if (count >= desired) {
        return count;
    }
    // GetTickCount64 does not wrap within any realistic run.
    const uint64_t start = GetTickCount64();
    bool timedOut = false;
    while (count < desired && !timedOut) {
        if (LMS_LoadModelInstance(key, LMS_FormatModelInstance(key, count + 1), 0).empty()) {
            break;
        }
        do {
            Sleep(static_cast<DWORD>(poll < 100 ? 100 : poll));
            LMS_DetectModels();
            count = LMS_CountModelInstances(key);
            timedOut = GetTickCount64() - start >= timeout;
        } while (count < desired && !timedOut);
    }
    INT_LMS_Log(2, "LMS_EnsureModelInstanceCount: model='" + key + "' desired=" + std::to_string(desired) +
                       " current=" + std::to_string(count));
    return count;
}

bool LMS_ParseModelInstance(const std::string& text, std::string& baseModel, int32_t& number) {
    baseModel.clear();
    number = 0;
    std::string t = plain::Trim(text);
    if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
        t = t.substr(1, t.size() - 2);
    }
    const size_t colon = t.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= t.size()) {
        return false;
    }
    const std::string digits = t.substr(colon + 1);
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    const std::string base = plain::Trim(t.substr(0, colon));
    // More than nine digits cannot be a sane instance number; they would overflow the 32-bit result.
    if (digits.size() > 9 || base.empty()) {
        return false;
    }
    const int32_t value = static_cast<int32_t>(std::stol(digits));
    if (value <= 0) {
        return false;
    }
    baseModel = base;
    number = value;
    return true;
}

std::string LMS_FormatModelInstance(const std::string& modelKey, int32_t number) {
    const std::string key = plain::Trim(modelKey);
    if (key.empty() || number <= 1) {
        return key;
    }
    return key + ":" + std::to_string(number);
}

std::string LMS_StripInstanceSuffix(const std::string& text) {
    std::string base;
    int32_t number = 0;
    return LMS_ParseModelInstance(text, base, number) ? base : plain::Trim(text);
}

std::string LMS_DisplayModelName(const std::string& text) {
    return LMS_StripInstanceSuffix(text);
}

bool LMS_SameModelSelection(const std::string& a, const std::string& b) {
    if (plain::Trim(a).empty() || plain::Trim(b).empty()) {
        return false;
    }
    std::string provider[2];
    std::string model[2];
    const std::string* sides[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        if (!LMS_ParseProviderModel(*sides[i], provider[i], model[i])) {
            provider[i] = "local";
            model[i] = plain::Trim(*sides[i]);
        }
    }
    if (!INT_LMS_SameText(provider[0], provider[1])) {
        return false;
    }
    if (provider[0] != "local") {
        return INT_LMS_SameText(model[0], model[1]);
    }
    std::string base[2];
    int32_t number[2] = {1, 1};
    for (int i = 0; i < 2; ++i) {
        if (!LMS_ParseModelInstance(model[i], base[i], number[i])) {
            base[i] = plain::Trim(model[i]);
            number[i] = 1;
        }
    }
    return INT_LMS_SameText(base[0], base[1]) && number[0] == number[1];
}

bool LMS_IsModelLoaded(const std::string& selection) {
    std::string name = plain::Trim(selection);
    if (name.empty()) {
        return false;
    }
    std::string provider;
    std::string model;
    if (LMS_ParseProviderModel(name, provider, model)) {
        if (provider != "local") {
            return false;
        }
        name = model;
    }
    for (int32_t slot = 1; slot <= 2; ++slot) {
        const std::string key = LMS_GetLoadedModelKey(slot);
        const std::string instance = plain::Trim(INT_LMS_SlotInstance(slot));
        if ((!key.empty() && INT_LMS_SameText(key, name)) || (!instance.empty() && INT_LMS_SameText(instance, name))) {
            return true;
        }
    }
    std::string base;
    int32_t number = 0;
    return LMS_ParseModelInstance(name, base, number) && LMS_CountModelInstances(base) >= number;
}

void LMS_ResolveModelSelection(const std::string& request,
                               int32_t wantFallback,
                               std::string& primary,
                               std::string& fallback) {
    primary.clear();
    fallback.clear();
    const std::string trimmed = plain::Trim(request);
    INT_LMS_EnsureInit();
    std::string requested = trimmed;
    std::string provider;
    std::string model;
    if (LMS_ParseProviderModel(trimmed, provider, model)) {
        if (provider != "local") {
            primary = trimmed;
            return;
        }
        requested = model;
    }
    LMS_DetectModels();
    SlotView s;
    s.Read();
    std::string baseName;
    std::string selectorBase;
    int32_t number = 0;
    if (requested.empty()) {
        const bool both = !s.instance[0].empty() && !s.instance[1].empty();
        if (!both) {
            primary = FirstNonEmpty(s.instance[0], s.instance[1]);
        } else {
            primary = LMS_PickLoadedModel();
            primary = primary.empty() ? s.instance[0] : primary;
        }
    } else if (LMS_ParseModelInstance(requested, selectorBase, number)) {
        baseName = selectorBase;
        if (number > 1 && LMS_GetAutoLoadEnabled() != 0) {
            const int32_t count = LMS_CountModelInstances(selectorBase);
            if (count < number) {
                INT_LMS_Log(2, "LMS_ResolveModelSelection: auto-load request '" + requested +
                                   "' current=" + std::to_string(count));
                LMS_EnsureModelInstanceCount(selectorBase, number, 0, 0);
                LMS_DetectModels();
                s.Read();
            }
        }
        primary = plain::Trim(LMS_ListModelInstanceIds(selectorBase, number));
        if (primary.empty()) {
            if (!s.key[0].empty() && INT_LMS_SameText(s.key[0], selectorBase)) {
                primary = s.instance[0];
            } else if (!s.key[1].empty() && INT_LMS_SameText(s.key[1], selectorBase)) {
                primary = s.instance[1];
            } else {
                primary = FirstNonEmpty(s.instance[0], s.instance[1]);
            }
        }
    } else {
        baseName = requested;
        if (!LMS_IsModelLoaded(requested)) {
            INT_LMS_Log(2, "LMS_ResolveModelSelection: requested model '" + requested +
                               "' is not loaded; attempting on-demand load");
            if (!LMS_LoadModelInstance(requested, "", 0).empty()) {
                LMS_DetectModels();
                s.Read();
            }
        }
        primary = PrimaryForName(requested, s);
    }
    if (wantFallback != 0 && !primary.empty() && !baseName.empty()) {
        for (int32_t i = 0; i < 2 && fallback.empty(); ++i) {
            if (!s.instance[i].empty() && !INT_LMS_SameText(s.instance[i], primary) &&
                INT_LMS_SameText(s.key[i], baseName)) {
                fallback = s.instance[i];
            }
        }
    }
    INT_LMS_Log(2, "LMS_ResolveModelSelection: request='" + trimmed + "' primary='" + primary + "' fallback='" +
                       fallback + "'");
}
