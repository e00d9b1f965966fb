// The result console and the timed result refresh.
//
// State: the page texts of st_page (console text, last result id and envelope, last timed key) and the one result
// whose routing is still to be retried; all on the page's window thread. A timer result is published once per new
// "Timer::LastResultKey". The routing of a timed result or of a page run's reply is retried on later refreshes (the
// page's tick) while its route reports a failed sink, a busy model run or no page window, so that a route whose
// store failed gets the result once it works again.
#include "ui/iq/st_console.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/load.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_routes.h"
#include "ui/iq/st_trace.h"

namespace {

constexpr char kDispatchStatePrefix[] = "IQTools::Dispatch::";

struct PendingDispatch {
    std::string resultId;
    int32_t tries = 0;
};
PendingDispatch g_pending;

std::string INT_Member(int32_t record, const char* path) {
    return plain::Trim(W_JSON_GetStringByPathUtf8(record, path));
}

// Whether the recorded outcome of a result's routing leaves its route open for another try: its sink failed, or
// the model run it wanted was busy or had no page window. Every other outcome is final.
bool INT_RoutingWantsRetry(const std::string& resultId) {
    const std::string prefix = kDispatchStatePrefix + resultId;
    const std::string state = plain::Lower(plain::Trim(INT_ST_RecallUtf8(prefix + "::State")));
    const std::string route = plain::Trim(INT_ST_RecallUtf8(prefix + "::Route"));
    return !route.empty() && (state == "error" || state == "busy" || state == "no_window");
}

// Routes a result; one that should be tried again becomes the pending one (replacing an older one).
void INT_RouteWithTries(HWND page, const std::string& resultId, int32_t tries) {
    if (INT_ST_DispatchResultById(page, resultId, 1) == 1 || !INT_RoutingWantsRetry(resultId)) {
        g_pending = PendingDispatch{};
        return;
    }
    const std::string detail = plain::Trim(INT_ST_RecallUtf8(kDispatchStatePrefix + resultId + "::Detail"));
    if (tries >= kStDispatchTries) {
        MCP_Log(kLogWarn, "INT_ST_RouteResult: routing of " + resultId + " given up after " + std::to_string(tries) +
                              " tries: " + detail);
        g_pending = PendingDispatch{};
        return;
    }
    MCP_Log(kLogWarn, "INT_ST_RouteResult: routing of " + resultId + " will be tried again: " + detail);
    g_pending = PendingDispatch{resultId, tries};
}

void INT_RetryPendingDispatch(HWND page) {
    if (!g_pending.resultId.empty()) {
        INT_RouteWithTries(page, g_pending.resultId, g_pending.tries + 1);
    }
}

void INT_ShowConsole(HWND page) {
    INT_ST_SetCtlText(page, IDC_ST_RESULT, INT_ST_LastResultText);
    const HWND console = GetDlgItem(page, IDC_ST_RESULT);
    if (console != nullptr) {
        SendMessageW(console, EM_SETSEL, static_cast<WPARAM>(-1), -1);
        SendMessageW(console, EM_SCROLLCARET, 0, 0);
    }
}

}  // namespace

std::string INT_ST_ConsoleBlock(int32_t record) {
    std::string text;
    for (const char* member : {"display_text", "machine_json", "machine_text", "error_text"}) {
        text = INT_Member(record, member);
        if (!text.empty()) {
            break;
        }
    }
    if (text.empty()) {
        text = "No final result payload was returned.";
    }
    const std::string kind = plain::Lower(INT_Member(record, "kind"));
    if (kind == "question" || kind == "action_required") {
        return "Action required:\r\n" + text;
    }
    return kind == "error" ? "Error:\r\n" + text : text;
}

void INT_ST_PublishResult(HWND page,
                          const std::string& source,
                          const std::string& reply,
                          int32_t follow,
                          const std::string& parentId,
                          int32_t carriedDepth) {
    INT_ST_LastResultId.clear();
    INT_ST_LastEnvelope.clear();
    if (!plain::Trim(reply).empty()) {
        INT_ST_SetTraceData(source, reply);
    }
    int32_t record = 0;
    if (INT_ST_CanonicalizeResult(source, reply, parentId, record) == 0 || record <= 0) {
        MCP_Log(kLogError, "INT_ST_PublishResult: no record could be made for the reply of " + source);
        return;
    }
    const std::string block = INT_ST_ConsoleBlock(record);
    const std::string canonical = plain::Trim(HTP_WideToUtf8(W_JSON_ToString(record, 0, 0)));
    W_JSON_FreeHandle(record);
    if (plain::Trim(INT_ST_LastResultText).empty()) {
        INT_ST_LastResultText = block;
    } else {
        INT_ST_LastResultText += "\r\n\r\n" + block;
    }
    INT_ShowConsole(page);
    const std::string resultId = INT_ST_RememberResult(canonical, carriedDepth);
    INT_ST_SaveLastCanonical(resultId, canonical);
    const std::string envelope = INT_ST_BuildForwardEnvelope(canonical);
    INT_ST_SaveLastForwardEnvelope(resultId, envelope);
    INT_ST_LastResultId = resultId;
    INT_ST_LastEnvelope = envelope;
    if (follow != 0) {
        INT_ST_SetFollowContext(resultId);
    }
}

int32_t INT_ST_RefreshTimedResult(HWND page, int32_t force) {
    INT_RetryPendingDispatch(page);
    const std::string key = plain::Trim(INT_ST_RecallUtf8("Timer::LastResultKey"));
    if (key.empty() || (force == 0 && plain::Upper(key) == plain::Upper(plain::Trim(INT_ST_LastTimedKey)))) {
        return 0;
    }
    std::string reply = plain::Trim(INT_ST_RecallUtf8("Timer::LastResult"));
    if (reply.empty()) {
        reply = plain::Trim(INT_ST_RecallUtf8(key));
    }
    if (reply.empty()) {
        return 0;
    }
    int32_t doc = 0;
    if (INT_ST_ParseResultJson(reply, doc) == 1 && doc > 0) {
        const std::string source = plain::Lower(INT_Member(doc, "source"));
        W_JSON_FreeHandle(doc);
        if (source == "manual_test") {
            return 0;  // a prompt test of TimerTools, not a timer's run
        }
    }
    INT_ST_LastTimedKey = key;
    INT_ST_PublishResult(page, "Timed run", reply, 0, "");
    INT_ST_RouteResult(page, INT_ST_LastResultId);
    return 1;
}

void INT_ST_RouteResult(HWND page, const std::string& resultId) {
    const std::string id = plain::Trim(resultId);
    if (!id.empty()) {
        INT_RouteWithTries(page, id, 1);
    }
}
