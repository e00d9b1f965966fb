// The result router: configuration, route matching, payloads, templates and the recorded outcomes. The sinks are
// in st_routes_sinks.cpp.
#include "ui/iq/st_routes.h"

#include <cmath>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/store.h"
#include "tools/system/memory_store.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_run.h"

namespace {

constexpr const char* kStatePrefix = "IQTools::Dispatch::";
constexpr int32_t kSinkDisabled = -3;

bool INT_RouteFlag(int32_t config, int32_t index, const std::string& member, bool defaultValue) {
    return INT_ST_JsonFlag(config, INT_ST_RoutePath(index, member), defaultValue);
}

bool INT_ListHas(const std::string& list, const std::string& value) {
    const std::string wrapped = "," + plain::Lower(plain::Trim(list)) + ",";
    return wrapped.find("," + plain::Lower(plain::Trim(value)) + ",") != std::string::npos;
}

void INT_StoreKept(const std::string& key, const std::string& value) {
    MCP_MemoryStore(key, HTP_Utf8ToWide(value), 1, 0, 0);
}

// Per-result keys live as long as the page's other per-result keys; a result id is never drawn twice.
void INT_StoreForAWhile(const std::string& key, const std::string& value) {
    MCP_MemoryStore(key, HTP_Utf8ToWide(value), 0, kStResultKeyTtlSeconds, 0);
}

// The canonical text given, else the envelope's canonical_result.
std::string INT_CanonicalOf(int32_t envelope, const std::string& canonicalText) {
    const std::string given = plain::Trim(canonicalText);
    return given.empty() ? INT_ST_JsonText(envelope, "canonical_result") : given;
}

// At most kStMaxChainDepth: stored depths stop there, so a higher limit would never be reached and a prompt route
// would start runs for ever (the configuration is any client's to write).
int32_t INT_MaxDepth(int32_t config) {
    if (W_JSON_GetTypeByPathUtf8(config, "max_chain_depth") != kJsonTypeNumber) {
        return kStDefaultMaxChainDepth;
    }
    const double value = std::nearbyint(INT_ST_LeadingNumber(W_JSON_GetNumberByPathUtf8(config, "max_chain_depth")));
    return value < 1 ? kStDefaultMaxChainDepth : static_cast<int32_t>(std::fmin(value, kStMaxChainDepth));
}

std::string INT_ResultIdOfText(const std::string& envelopeText) {
    int32_t handle = 0;
    if (INT_ST_TryParseJsonText(envelopeText, handle) == 0) {
        return "";
    }
    const JsonDoc doc(handle);
    return INT_ST_JsonText(doc.get(), "result_id");
}

int32_t INT_RunSink(HWND page,
                    int32_t config,
                    int32_t index,
                    const std::string& resultId,
                    int32_t depth,
                    int32_t envelope,
                    const std::string& payload,
                    const std::string& envelopeText,
                    const std::string& canonicalText,
                    std::string& detail) {
    const std::string sink = plain::Lower(INT_ST_RouteText(config, index, "sink_type"));
    if (sink == "memory") {
        return INT_ST_SinkMemory(config, index, payload, envelopeText, canonicalText, detail);
    }
    if (sink == "file") {
        return INT_ST_SinkFile(config, index, payload, detail);
    }
    if (sink == "command") {
        return INT_ST_SinkCommand(config, index, envelope, payload, envelopeText, canonicalText, detail);
    }
    if (sink == "iq_prompt") {
        return INT_ST_SinkIQPrompt(page, config, index, resultId, depth, envelope, payload, envelopeText, canonicalText,
                                   detail);
    }
    detail = "Unknown sink_type: " + sink;
    return 0;
}

}  // namespace

std::string INT_ST_JsonText(int32_t doc, const std::string& path) {
    return doc > 0 && W_JSON_GetTypeByPathUtf8(doc, path) == kJsonTypeString
               ? plain::Trim(W_JSON_GetStringByPathUtf8(doc, path))
               : std::string();
}

std::string INT_ST_RouteText(int32_t config, int32_t index, const std::string& member) {
    return INT_ST_JsonText(config, INT_ST_RoutePath(index, member));
}

bool INT_ST_JsonFlag(int32_t doc, const std::string& path, bool defaultValue) {
    const int32_t type = doc > 0 ? W_JSON_GetTypeByPathUtf8(doc, path) : 0;
    if (type == kJsonTypeBoolean) {
        return W_JSON_GetBooleanByPathUtf8(doc, path) != 0;
    }
    if (type == kJsonTypeNumber) {
        return INT_ST_LeadingNumber(W_JSON_GetNumberByPathUtf8(doc, path)) != 0;
    }
    if (type == kJsonTypeString) {
        const std::string text = plain::Trim(W_JSON_GetStringByPathUtf8(doc, path));
        return text.empty() ? defaultValue : INT_ST_LeadingNumber(text) != 0;
    }
    return type == 0 ? defaultValue : false;
}

std::string INT_ST_RoutePath(int32_t index, const std::string& member) {
    return "routes[" + std::to_string(index) + "]." + plain::Trim(member);
}

bool INT_ST_LoadDispatchConfig(int32_t& doc) {
    doc = 0;
    const std::string text = plain::Trim(INT_ST_RecallUtf8(kStDispatchConfigKey));
    return !text.empty() && INT_ST_TryParseJsonText(text, doc) != 0;
}

bool INT_ST_MatchRoute(int32_t config, int32_t envelope, int32_t depth, int32_t& index, std::string& reason) {
    index = -1;
    reason = "no_route";
    if (config <= 0 || envelope <= 0) {
        return false;
    }
    if (depth >= INT_MaxDepth(config)) {
        reason = "blocked_depth";
        return false;
    }
    const bool canForward = INT_ST_JsonFlag(envelope, "can_forward", false);
    const bool requiresResume = INT_ST_JsonFlag(envelope, "requires_resume", false);
    const bool forwardable = canForward || !INT_ST_JsonText(envelope, "forward_payload").empty();
    const std::string kind = plain::Lower(INT_ST_JsonText(envelope, "kind"));
    const std::string status = plain::Lower(INT_ST_JsonText(envelope, "status"));
    const std::string contentType = plain::Lower(INT_ST_JsonText(envelope, "forward_content_type"));
    const int32_t count =
        W_JSON_GetTypeByPathUtf8(config, "routes") == kJsonTypeArray ? W_JSON_ArrayGetLengthEx(config, L"routes") : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!INT_RouteFlag(config, i, "enabled", true)) {
            continue;
        }
        if (INT_RouteFlag(config, i, "require_can_forward", false) && !canForward) {
            reason = requiresResume ? "blocked_requires_resume" : "blocked_unforwardable";
            continue;
        }
        if (!INT_RouteFlag(config, i, "allow_requires_resume", false) && requiresResume) {
            reason = "blocked_requires_resume";
            continue;
        }
        if (!INT_RouteFlag(config, i, "allow_unforwardable", false) && !forwardable) {
            reason = "blocked_unforwardable";
            continue;
        }
        const struct {
            const char* member;
            const std::string& value;
        } lists[] = {{"kind_csv", kind}, {"status_csv", status}, {"content_type_csv", contentType}};
        bool listed = true;
        for (const auto& list : lists) {
            const std::string csv = INT_ST_RouteText(config, i, list.member);
            listed = listed && (csv.empty() || INT_ListHas(csv, list.value));
        }
        if (listed) {
            index = i;
            return true;
        }
    }
    return false;
}

std::string INT_ST_SelectDispatchPayload(int32_t envelope,
                                         const std::string& canonicalText,
                                         const std::string& envelopeText,
                                         const std::string& source) {
    const std::string canonical = INT_CanonicalOf(envelope, canonicalText);
    if (source == "envelope") {
        return envelopeText;
    }
    if (source == "canonical") {
        return canonical;
    }
    if (source.empty() || source == "forward_payload") {
        return INT_ST_JsonText(envelope, "forward_payload");
    }
    if (source == "question") {
        const std::string question = INT_ST_JsonText(envelope, "question");
        return question.empty() ? INT_ST_JsonText(envelope, "forward_payload") : question;
    }
    if (source == "display_text" || source == "machine_json" || source == "machine_text") {
        int32_t handle = 0;
        if (canonical.empty() || INT_ST_TryParseJsonText(canonical, handle) == 0) {
            return "";
        }
        const JsonDoc record(handle);
        return INT_ST_JsonText(record.get(), source);
    }
    return "";
}

std::string INT_ST_ExpandDispatchTemplate(const std::string& templ,
                                          int32_t envelope,
                                          const std::string& canonicalText,
                                          const std::string& envelopeText,
                                          const std::string& payload,
                                          const std::string& tempFile) {
    const std::string canonical = INT_CanonicalOf(envelope, canonicalText);
    static const char* const kMembers[] = {"result_id", "parent_result_id", "request_id",  "status",
                                           "kind",      "question",         "resume_token"};
    std::string values[7];
    int32_t handle = 0;
    const bool parsed = !canonical.empty() && INT_ST_TryParseJsonText(canonical, handle) != 0;
    const JsonDoc record(parsed ? handle : 0);
    for (int32_t i = 0; i < 7; ++i) {
        values[i] = INT_ST_JsonText(envelope, kMembers[i]);
        if (values[i].empty() && parsed) {
            values[i] = INT_ST_JsonText(record.get(), kMembers[i]);
        }
    }
    const std::string forwardPayload = INT_ST_JsonText(envelope, "forward_payload");
    const std::string contentType = INT_ST_JsonText(envelope, "forward_content_type");
    // One pass over the template: a value is inserted as it stands, so result text that holds placeholders is never
    // expanded again, and the text grows only by the placeholders the template itself names.
    return plain::ReplaceEach(templ, {{"{{payload}}", payload},
                                      {"{{forward_payload}}", forwardPayload},
                                      {"{{envelope}}", envelopeText},
                                      {"{{canonical}}", canonical},
                                      {"{{result_id}}", values[0]},
                                      {"{{parent_result_id}}", values[1]},
                                      {"{{request_id}}", values[2]},
                                      {"{{status}}", values[3]},
                                      {"{{kind}}", values[4]},
                                      {"{{question}}", values[5]},
                                      {"{{resume_token}}", values[6]},
                                      {"{{content_type}}", contentType},
                                      {"{{temp_file}}", tempFile}});
}

// The "Last..." keys are kept for good, the per-result ones for a while. Only "sent" marks a route processed: a sink
// that failed is tried again with the next dispatch of the result.
void INT_ST_RecordDispatchOutcome(const std::string& resultId,
                                  const std::string& routeName,
                                  const std::string& state,
                                  const std::string& detail) {
    const std::string id = plain::Trim(resultId);
    const std::string route = plain::Trim(routeName);
    const std::string st = plain::Lower(plain::Trim(state));
    const std::string text = plain::Trim(detail);
    const std::string prefix = kStatePrefix;
    INT_StoreKept(prefix + "LastResultID", id);
    INT_StoreKept(prefix + "LastRoute", route);
    INT_StoreKept(prefix + "LastState", st);
    INT_StoreKept(prefix + "LastDetail", text);
    if (id.empty()) {
        return;
    }
    INT_StoreForAWhile(prefix + id + "::Route", route);
    INT_StoreForAWhile(prefix + id + "::State", st);
    INT_StoreForAWhile(prefix + id + "::Detail", text);
    if (!route.empty() && st == "sent") {
        INT_StoreForAWhile(prefix + id + "::" + route + "::Processed", "1");
    }
}

bool INT_ST_IsRouteProcessed(const std::string& resultId, const std::string& routeName) {
    const std::string id = plain::Trim(resultId);
    const std::string route = plain::Trim(routeName);
    if (id.empty() || route.empty()) {
        return false;
    }
    const std::string value = plain::Trim(INT_ST_RecallUtf8(kStatePrefix + id + "::" + route + "::Processed"));
    return !value.empty() && value != "0";
}

int32_t INT_ST_DispatchResultById(HWND page, const std::string& resultId, int32_t automatic) {
    const std::string id = plain::Trim(resultId);
    if (id.empty()) {
        return 0;
    }
    const std::string canonical = INT_ST_HistoryCanonical(id);
    std::string envelope = INT_ST_ForwardEnvelopeOf(id);
    if (envelope.empty() && !canonical.empty()) {
        envelope = INT_ST_BuildForwardEnvelope(canonical);
    }
    if (envelope.empty()) {
        INT_ST_RecordDispatchOutcome(id, "", "error", "Missing forward envelope for result.");
        return 0;
    }
    return INT_ST_DispatchResult(page, envelope, canonical, automatic);
}

int32_t INT_ST_DispatchResult(HWND page,
                              const std::string& envelopeText,
                              const std::string& canonicalText,
                              int32_t automatic) {
    const std::string envelopeTrimmed = plain::Trim(envelopeText);
    if (envelopeTrimmed.empty()) {
        return 0;
    }
    int32_t configHandle = 0;
    if (!INT_ST_LoadDispatchConfig(configHandle)) {
        INT_ST_RecordDispatchOutcome(INT_ResultIdOfText(envelopeTrimmed), "", "no_config",
                                     "IQTools::DispatchConfig is missing or invalid.");
        return 0;
    }
    const JsonDoc config(configHandle);
    int32_t envelopeHandle = 0;
    if (INT_ST_TryParseJsonText(envelopeTrimmed, envelopeHandle) == 0) {
        INT_ST_RecordDispatchOutcome("", "", "error", "Forward envelope JSON is invalid.");
        return 0;
    }
    const JsonDoc envelope(envelopeHandle);
    const std::string id = INT_ST_JsonText(envelope.get(), "result_id");
    const std::string canonical = INT_CanonicalOf(envelope.get(), canonicalText);
    if (!INT_ST_JsonFlag(config.get(), "enabled", true)) {
        INT_ST_RecordDispatchOutcome(id, "", "disabled", "Dispatcher is disabled.");
        return 0;
    }
    if (automatic != 0 && !INT_ST_JsonFlag(config.get(), "auto_dispatch_on_append", true)) {
        INT_ST_RecordDispatchOutcome(id, "", "disabled", "auto_dispatch_on_append=0");
        return 0;
    }
    const int32_t depth = INT_ST_ResultChainDepth(id);
    int32_t index = -1;
    std::string reason;
    if (!INT_ST_MatchRoute(config.get(), envelope.get(), depth, index, reason)) {
        INT_ST_RecordDispatchOutcome(id, "", reason, "No matching route.");
        return 0;
    }
    std::string name = INT_ST_RouteText(config.get(), index, "name");
    if (name.empty()) {
        name = "route_" + std::to_string(index + 1);
    }
    if (INT_ST_IsRouteProcessed(id, name)) {
        INT_ST_RecordDispatchOutcome(id, name, "duplicate_skip", "Route already processed for this result.");
        return 0;
    }
    const std::string source = plain::Lower(INT_ST_RouteText(config.get(), index, "payload_source"));
    const std::string payload = INT_ST_SelectDispatchPayload(envelope.get(), canonical, envelopeTrimmed,
                                                             source.empty() ? "forward_payload" : source);
    std::string detail;
    const int32_t result =
        INT_RunSink(page, config.get(), index, id, depth, envelope.get(), payload, envelopeTrimmed, canonical, detail);
    if (result == 1) {
        INT_ST_RecordDispatchOutcome(id, name, "sent", "");
        return 1;
    }
    if (result == -1) {
        INT_ST_RecordDispatchOutcome(id, name, "busy", "Model runner is already busy.");
    } else if (result == -2) {
        INT_ST_RecordDispatchOutcome(id, name, "no_window", "Target window is not available.");
    } else if (result == kSinkDisabled) {
        INT_ST_RecordDispatchOutcome(id, name, "sink_disabled", detail);
    } else {
        INT_ST_RecordDispatchOutcome(id, name, "error", detail);
    }
    return 0;
}
