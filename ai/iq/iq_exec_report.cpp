// The reading of a shared IQ executor reply into chain output and report. Pure functions of the reply besides the
// facade call of IQExec_RunReported.
#include "ai/iq/iq_exec_report.h"

#include <cstdlib>

#include "ai/iq/iq_result_text.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "json/load.h"

using plain::TrimWhite;

namespace {

// Runs a prompt through the executor facade and turns the four loose reply values into one
// IQExecReport with output, modes, counts and a readable text. IQExec_ReadReport extracts the
// output first, lets a JSON reply fill in the details, then applies the fallbacks and builds the
// text last, since the text prints the final field values. Success and log fields are derived from
// the finished report.
constexpr char kLineEnd[] = "\r\n";

// The number arrives as text. strtol stops at the first character that is no digit, so "3.0" gives
// 3; blank text gives 0.
int32_t INT_IQReportNumber(int32_t doc, const char* path) {
    const std::string text = TrimWhite(W_JSON_GetNumberByPathUtf8(doc, path));
    return text.empty() ? 0 : static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The members of an execution result document: modes, order, counts and, when nothing was extracted, final_text.
void INT_IQReportReadDocument(const std::string& raw, IQExecReport& r) {
    JsonDoc doc(W_JSON_ParseStringUtf8(raw));
    // The report keeps its earlier values here, and the caller's fallbacks fill the blanks.
    if (!doc)
        return;
    r.appliedMode = W_JSON_GetStringByPathUtf8(doc.get(), "iq_exec_mode_applied");
    r.order = W_JSON_GetStringByPathUtf8(doc.get(), "execution_order");
    r.flowNote = W_JSON_GetStringByPathUtf8(doc.get(), "iq_flow_note");
    // Text already extracted from the reply takes precedence over final_text.
    if (TrimWhite(r.output).empty())
        r.output = W_JSON_GetStringByPathUtf8(doc.get(), "final_text");
    r.executions = INT_IQReportNumber(doc.get(), "execution_count");
    r.successes = INT_IQReportNumber(doc.get(), "success_count");
}

// The first three lines are always present; the others appear only when they have something to
// show. A success count without executions is not printed.
std::string INT_IQReportText(const IQExecReport& r) {
    std::string t = std::string("Shared IQ executor: ON") + kLineEnd;
    t += "Requested IQ mode: " + r.requestedMode + kLineEnd;
    t += "Applied IQ mode: " + r.appliedMode + kLineEnd;
    if (!TrimWhite(r.order).empty())
        t += "Execution order: " + r.order + kLineEnd;
    if (r.executions > 0)
        t += "Executions: " + std::to_string(r.executions) + ", Success: " + std::to_string(r.successes) + kLineEnd;
    if (!r.flowNote.empty())
        t += "Flow note: " + r.flowNote + kLineEnd;
    if (!r.status.empty())
        t += "Result status: " + r.status + kLineEnd;
    if (!r.modelUsed.empty())
        t += "IQ model used: " + r.modelUsed + kLineEnd;
    if (!r.error.empty())
        t += "Shared IQ error: " + r.error + kLineEnd;
    return t;
}

}  // namespace

IQExecReport IQExec_ReadReport(int32_t executorOk,
                               const std::string& result,
                               const std::string& modelUsed,
                               const std::string& error,
                               const std::string& requestedMode) {
    IQExecReport r;
    r.executorOk = executorOk != 0 ? 1 : 0;
    r.modelUsed = modelUsed;
    r.error = error;
    r.requestedMode = TrimWhite(requestedMode).empty() ? "auto" : requestedMode;
    // A blank result makes the error text the source of output and status alike.
    const std::string raw = TrimWhite(result).empty() ? error : result;
    r.output = IQResult_ExtractText(raw);
    r.status = IQResult_NormalizeStatus(raw);
    if (IQResult_LooksLikeJson(raw))
        INT_IQReportReadDocument(raw, r);
    // Must follow the document reading, which overwrites appliedMode even with an empty value.
    if (TrimWhite(r.appliedMode).empty())
        r.appliedMode = r.requestedMode;
    if (TrimWhite(r.output).empty())
        r.output = raw;
    r.text = INT_IQReportText(r);
    return r;
}

IQExecReport IQExec_RunReported(const IQExecPrompt& prompt, const IQExecRequest& request) {
    std::string result, modelUsed, error;
    const int32_t rc = MCP_IQExec_RunConfig(prompt, request, result, modelUsed, error);
    return IQExec_ReadReport(rc, result, modelUsed, error, IQExec_Text(request.iq_exec_mode));
}

// Output alone proves nothing, as it may hold the error text after the fallbacks, so the
// executor's own flag must be set as well.
bool IQExec_ReportSucceeded(const IQExecReport& report) {
    return report.executorOk != 0 && !TrimWhite(report.output).empty();
}

// Unlike the report text, this keeps empty fields and zero counts, so the log entry has the same
// fields each time.
std::string IQExec_ReportLogFields(const IQExecReport& r) {
    return "req_mode=" + r.requestedMode + ", applied_mode=" + r.appliedMode + ", order=" + r.order +
           ", exec_count=" + std::to_string(r.executions) + ", success=" + std::to_string(r.successes);
}
