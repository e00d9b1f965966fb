// Forward envelopes, the result history of the IQTools page and its follow-up context.
//
// The history keeps the last 24 canonical records in the order they were first stored; a record whose id is
// already kept overwrites its row in place. Each row also keeps the chain depth the result was stored with: the
// result routes bound automatic chains by it, and a depth counted again from the rows would start anew once a
// busy chain had pushed its first results out, letting the chain run for ever.
//
// The "Last..." and follow-context memory keys are permanent (clients and later runs of the program read them);
// the per-result keys are temporary entries with a retention, so that a page that runs for months does not leave
// a file for every result it ever showed.
//
// State: the rows, their count and the follow-up context, on the page's window thread only.
#include "ui/iq/st_history.h"

#include <algorithm>
#include <array>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "tools/system/memory_store.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"

namespace {

struct HistoryRow {
    std::string resultId, parentId, source, status, kind, displayText, machineText, machineJson, question;
    std::string resumeToken, selectedPath, requestId, canonical, rawPayload;
    int32_t chainDepth = 0;
};

std::array<HistoryRow, kStHistoryRows> g_rows;  // row r is g_rows[r - 1]
int32_t g_count = 0;

struct FollowContext {
    std::string resultId, answer, resumeToken, runParentId;
    int32_t runChainDepth = 0;
};
FollowContext g_follow;

constexpr char kFollowIdKey[] = "IQTools::FollowContextResultID";
constexpr char kFollowCanonicalKey[] = "IQTools::FollowContextCanonicalResult";

std::string INT_Str(int32_t doc, const char* member) {
    return plain::Trim(W_JSON_GetStringByPathUtf8(doc, member));
}

void INT_SetIfAny(int32_t doc, const char* member, const std::string& value) {
    if (!value.empty()) {
        W_JSON_SetStringByPathUtf8(doc, member, value);
    }
}

void INT_StoreKept(const std::string& key, const std::string& value) {
    MCP_MemoryStore(key, HTP_Utf8ToWide(value), 1, 0, 0);
}

void INT_StoreForAWhile(const std::string& key, const std::string& value) {
    MCP_MemoryStore(key, HTP_Utf8ToWide(value), 0, kStResultKeyTtlSeconds, 0);
}

HistoryRow* INT_Row(const std::string& resultId) {
    const int32_t row = INT_ST_FindHistorySlot(resultId);
    return row > 0 ? &g_rows[row - 1] : nullptr;
}

int32_t INT_Bounded(int32_t depth) {
    return std::clamp(depth, 0, kStMaxChainDepth);
}

// The depth a result is stored with when its run carried none: one more than its parent's, or 1 for a parent
// that is no longer kept.
int32_t INT_DepthFromParent(const std::string& parentId) {
    if (parentId.empty()) {
        return 0;
    }
    const HistoryRow* parent = INT_Row(parentId);
    return INT_Bounded(parent != nullptr ? parent->chainDepth + 1 : 1);
}

void INT_FillRow(HistoryRow& row, int32_t record, const std::string& resultId, const std::string& canonical) {
    row.resultId = resultId;
    row.parentId = INT_Str(record, "parent_result_id");
    row.source = INT_Str(record, "source");
    row.status = plain::Lower(INT_Str(record, "status"));
    row.kind = plain::Lower(INT_Str(record, "kind"));
    row.displayText = INT_Str(record, "display_text");
    row.machineText = INT_Str(record, "machine_text");
    row.machineJson = INT_Str(record, "machine_json");
    row.question = INT_Str(record, "question");
    row.resumeToken = INT_Str(record, "resume_token");
    row.selectedPath = INT_Str(record, "selected_path");
    row.requestId = INT_Str(record, "request_id");
    row.canonical = plain::Trim(canonical);
    row.rawPayload = INT_Str(record, "raw_payload");
}

// The forward decision on the record's texts: what is passed on, as what, or that the user must answer first.
struct Forward {
    int32_t canForward = 0;
    int32_t requiresResume = 0;
    std::string contentType, payload;
};

Forward INT_Decide(int32_t record) {
    const std::string status = plain::Lower(INT_Str(record, "status"));
    const std::string kind = plain::Lower(INT_Str(record, "kind"));
    const std::string machineJson = INT_Str(record, "machine_json");
    const std::string machineText = INT_Str(record, "machine_text");
    const std::string display = INT_Str(record, "display_text");
    if (kind == "question" || kind == "action_required" || status == "action_required" || status == "requires_input" ||
        !INT_Str(record, "resume_token").empty()) {
        return {0, 1, "question", INT_Str(record, "question")};
    }
    if (!machineJson.empty()) {
        return {1, 0, "application/json", machineJson};
    }
    if (!machineText.empty()) {
        return {1, 0, "text/plain", machineText};
    }
    if (!display.empty() && kind != "error") {
        return {1, 0, "text/plain", display};
    }
    return {};
}

}  // namespace

std::string INT_ST_BuildForwardEnvelope(const std::string& canonicalText) {
    int32_t handle = 0;
    if (INT_ST_TryParseJsonText(canonicalText, handle) == 0) {
        return "";
    }
    const JsonDoc record(handle);
    const JsonDoc envelope(W_JSON_ParseStringUtf8("{}"));
    if (!envelope) {
        return "";
    }
    const int32_t r = record.get();
    const int32_t e = envelope.get();
    const Forward f = INT_Decide(r);
    W_JSON_SetStringByPathUtf8(e, "schema", "iqtools.forward.v1");
    for (const char* member : {"result_id", "parent_result_id", "request_id", "selected_path"}) {
        INT_SetIfAny(e, member, INT_Str(r, member));
    }
    INT_SetIfAny(e, "status", plain::Lower(INT_Str(r, "status")));
    INT_SetIfAny(e, "kind", plain::Lower(INT_Str(r, "kind")));
    W_JSON_ObjectSetNumberByPath(e, L"can_forward", f.canForward);
    W_JSON_ObjectSetNumberByPath(e, L"requires_resume", f.requiresResume);
    INT_SetIfAny(e, "forward_content_type", f.contentType);
    INT_SetIfAny(e, "forward_payload", f.payload);
    INT_SetIfAny(e, "question", INT_Str(r, "question"));
    INT_SetIfAny(e, "resume_token", INT_Str(r, "resume_token"));
    W_JSON_SetStringByPathUtf8(e, "canonical_result", canonicalText);
    return HTP_WideToUtf8(W_JSON_ToString(e, 0, 0));
}

std::string INT_ST_ForwardEnvelopeOf(const std::string& resultId) {
    const std::string canonical = INT_ST_HistoryCanonical(resultId);
    return canonical.empty() ? "" : INT_ST_BuildForwardEnvelope(canonical);
}

std::string INT_ST_RememberResult(const std::string& canonicalText, int32_t carriedDepth) {
    std::string text = plain::Trim(canonicalText);
    int32_t handle = 0;
    if (text.empty() || INT_ST_TryParseJsonText(text, handle) == 0) {
        return "";
    }
    const JsonDoc record(handle);
    std::string resultId = INT_Str(record.get(), "result_id");
    if (resultId.empty()) {
        resultId = INT_ST_NewResultId();
        W_JSON_SetStringByPathUtf8(record.get(), "result_id", resultId);
        text = HTP_WideToUtf8(W_JSON_ToString(record.get(), 0, 0));
    }
    // Fixed before a new row is taken: taking it may push the parent's row out.
    const int32_t depth =
        carriedDepth >= 0 ? INT_Bounded(carriedDepth) : INT_DepthFromParent(INT_Str(record.get(), "parent_result_id"));
    int32_t row = INT_ST_FindHistorySlot(resultId);
    if (row == 0) {
        row = INT_ST_NewHistorySlot();
    }
    INT_FillRow(g_rows[row - 1], record.get(), resultId, text);
    g_rows[row - 1].chainDepth = depth;
    return resultId;
}

int32_t INT_ST_FindHistorySlot(const std::string& resultId) {
    const std::string wanted = plain::Upper(plain::Trim(resultId));
    if (wanted.empty()) {
        return 0;
    }
    for (int32_t row = 1; row <= g_count; ++row) {
        if (plain::Upper(g_rows[row - 1].resultId) == wanted) {
            return row;
        }
    }
    return 0;
}

// Below 24 rows the count grows; at 24 the oldest row goes and every other moves up one.
int32_t INT_ST_NewHistorySlot() {
    if (g_count < kStHistoryRows) {
        return ++g_count;
    }
    std::move(g_rows.begin() + 1, g_rows.end(), g_rows.begin());
    g_rows[kStHistoryRows - 1] = HistoryRow();
    return kStHistoryRows;
}

void INT_ST_ClearHistorySlot(int32_t row) {
    if (row >= 1 && row <= kStHistoryRows) {
        g_rows[row - 1] = HistoryRow();
    }
}

int32_t INT_ST_HistoryCount() {
    return g_count;
}

std::string INT_ST_HistoryCanonical(const std::string& resultId) {
    const HistoryRow* row = INT_Row(resultId);
    return row != nullptr ? row->canonical : "";
}

std::string INT_ST_HistoryResumeToken(const std::string& resultId) {
    const HistoryRow* row = INT_Row(resultId);
    return row != nullptr ? row->resumeToken : "";
}

std::string INT_ST_HistoryBestText(const std::string& resultId) {
    const HistoryRow* row = INT_Row(resultId);
    if (row == nullptr) {
        return "";
    }
    for (const std::string* text : {&row->machineJson, &row->machineText, &row->displayText, &row->question}) {
        if (!text->empty()) {
            return *text;
        }
    }
    return "";
}

int32_t INT_ST_ResultChainDepth(const std::string& resultId) {
    const HistoryRow* row = INT_Row(resultId);
    return row != nullptr ? row->chainDepth : 0;
}

void INT_ST_ClearFollowContext() {
    for (int32_t row = 1; row <= kStHistoryRows; ++row) {
        INT_ST_ClearHistorySlot(row);
    }
    g_count = 0;
    g_follow = FollowContext();
    INT_ST_LastResultId.clear();
    INT_ST_LastEnvelope.clear();
    INT_StoreKept(kFollowIdKey, "");
    INT_StoreKept(kFollowCanonicalKey, "");
}

void INT_ST_SetFollowContext(const std::string& resultId) {
    g_follow.resultId = plain::Trim(resultId);
    INT_ST_RefreshFollowContext();
    INT_StoreKept(kFollowIdKey, g_follow.resultId);
    INT_StoreKept(kFollowCanonicalKey, g_follow.resultId.empty() ? "" : INT_ST_HistoryCanonical(g_follow.resultId));
}

void INT_ST_RefreshFollowContext() {
    g_follow.answer.clear();
    g_follow.resumeToken.clear();
    if (const HistoryRow* row = INT_Row(g_follow.resultId); row != nullptr) {
        g_follow.answer = INT_ST_HistoryBestText(g_follow.resultId);
        g_follow.resumeToken = row->resumeToken;
    }
}

std::string INT_ST_FollowResultId() {
    return g_follow.resultId;
}

std::string INT_ST_FollowAnswer() {
    return g_follow.answer;
}

std::string INT_ST_FollowResumeToken() {
    return g_follow.resumeToken;
}

void INT_ST_SetRunParent(const std::string& parentId, int32_t chainDepth) {
    g_follow.runParentId = plain::Trim(parentId);
    g_follow.runChainDepth = INT_Bounded(chainDepth);
}

void INT_ST_ClearRunParent() {
    g_follow.runParentId.clear();
    g_follow.runChainDepth = 0;
}

std::string INT_ST_RunParentId() {
    return g_follow.runParentId;
}

int32_t INT_ST_RunChainDepth() {
    return g_follow.runChainDepth;
}

void INT_ST_SaveLastCanonical(const std::string& resultId, const std::string& canonicalText) {
    if (plain::Trim(canonicalText).empty()) {
        return;
    }
    INT_StoreKept("IQTools::LastCanonicalResult", canonicalText);
    if (!plain::Trim(resultId).empty()) {
        INT_StoreKept("IQTools::LastCanonicalResultID", resultId);
        INT_StoreForAWhile("IQTools::Result::" + resultId + "::Canonical", canonicalText);
    }
}

void INT_ST_SaveLastForwardEnvelope(const std::string& resultId, const std::string& envelope) {
    if (plain::Trim(envelope).empty()) {
        return;
    }
    INT_StoreKept("IQTools::LastForwardEnvelope", envelope);
    if (!plain::Trim(resultId).empty()) {
        INT_StoreForAWhile("IQTools::Result::" + resultId + "::ForwardEnvelope", envelope);
    }
}
