// The IQ Progress Monitor: a small top-level window that shows, once a second, the asynchronous IQ tasks of the
// task table (status, tool, elapsed time, id, latest stage and answer preview), and opens by itself while a task
// is pending or running. It only reads the table: finished tasks stay until the runtime lets them expire, so a
// client can still fetch their results. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kIQProgressMaxListed = 8;
constexpr int32_t kIQProgressBodyMaxChars = 20000;
constexpr int32_t kIQProgressBodyMaxLines = 240;
constexpr UINT_PTR kIQProgressTimer = 1;
constexpr UINT kIQProgressPeriodMs = 1000;

constexpr int32_t IDC_IQPROGRESS_TITLE = 6201;
constexpr int32_t IDC_IQPROGRESS_LOG = 6202;
constexpr int32_t IDC_IQPROGRESS_FOOTER = 6203;

extern HWND g_hIQProgress;  // the open monitor, null when none

// One task as the monitor lists it.
struct IQProgress_Task {
    std::string taskId;
    std::string tool;
    int32_t status = 0;
    int32_t elapsedMs = 0;
    std::string stage;
    std::string preview;
    int32_t retentionSec = 0;  // how long the runtime still keeps a finished task: the larger, the newer
};

struct IQProgress_Texts {
    std::wstring body;
    std::wstring title;
    std::wstring footer;
    int32_t activeListed = 0;
};

void IQProgress_Open(HWND owner);
void IQProgress_AutoOpen(HWND owner);
void IQProgress_Cleanup();
LRESULT CALLBACK IQProgress_WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// --- texts
IQProgress_Texts IQProgress_BuildText();  // from the task table now
// The active tasks in the order given, then the finished ones newest first; at most kIQProgressMaxListed.
std::vector<IQProgress_Task> IQProgress_SelectTasks(const std::vector<IQProgress_Task>& tasks);
IQProgress_Texts IQProgress_TextsFor(const std::vector<IQProgress_Task>& tasks, int32_t maxRuntimeSec);
std::string IQProgress_StatusName(int32_t status);
std::string IQProgress_FormatDuration(int32_t ms);
std::string IQProgress_CleanText(const std::string& text);
std::wstring IQProgress_TrimBody(const std::wstring& body);
