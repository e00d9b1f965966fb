// The execution trace of the IQTools page: text builders that turn any IQ reply into the trace's prompt,
// thinking and output texts, the trace data (the latest reply seen and its source), and the "IQTools Trace View"
// window that shows the run in flight or, when none runs, the latest reply. Texts are UTF-8. Window thread of the
// page only; the run in flight is read from the page's run slot, the live tasks through the task snapshot.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kStTraceClipChars = 160000;  // each pane of the trace window holds at most this many characters
constexpr UINT_PTR kStTraceTimer = 1;
constexpr UINT kStTracePeriodMs = 1000;

// --- control ids of the trace window
constexpr int32_t IDC_ST_TRACE_HEADER = 6401;
constexpr int32_t IDC_ST_TRACE_THINKLABEL = 6402;
constexpr int32_t IDC_ST_TRACE_PROMPTLABEL = 6403;
constexpr int32_t IDC_ST_TRACE_OUTPUTLABEL = 6404;
constexpr int32_t IDC_ST_TRACE_THINKING = 6405;
constexpr int32_t IDC_ST_TRACE_PROMPT = 6406;
constexpr int32_t IDC_ST_TRACE_OUTPUT = 6407;

// --- text builders
std::string INT_ST_HeadText(const std::string& text, int32_t n);  // the first n characters, none cut in two
std::string INT_ST_ClipText(const std::string& text, int32_t limit);
std::string INT_ST_TaskStatusName(int32_t status);
std::string INT_ST_TraceRequestHeader(const std::string& request);
std::string INT_ST_TraceStepsText(int32_t doc);
std::string INT_ST_TraceStepsFromReply(const std::string& reply);
std::string INT_ST_TraceParamAudit(const std::string& reply);
std::string INT_ST_TraceFinalText(int32_t doc);
bool INT_ST_TraceNestedReply(int32_t doc, int32_t& nested);  // the caller frees `nested`
void INT_ST_TraceExecutions(int32_t doc,
                            std::string& prompt,
                            std::string& thinking,
                            std::string& output,
                            int32_t& count);
void INT_ST_BuildTraceTexts(const std::string& source,
                            const std::string& reply,
                            std::string& prompt,
                            std::string& thinking,
                            std::string& output);
void INT_ST_AppendLiveTasks(std::string& thinking);
void INT_ST_AppendLiveOutput(std::string& output);
void INT_ST_ComposeTrace(std::string& header, std::string& prompt, std::string& thinking, std::string& output);

// --- trace data (kept for the whole process)
void INT_ST_SetTraceData(const std::string& source, const std::string& reply);
void INT_ST_ClearTraceData();
void INT_ST_RefreshTimedTrace();
std::string INT_ST_TraceSource();
std::string INT_ST_TraceReply();

// --- the window
void INT_ST_ShowTraceDialog(HWND owner);
void INT_ST_RefreshTraceView();
HWND INT_ST_TraceWindow();  // null while no trace window is open
LRESULT CALLBACK INT_ST_TraceViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
