// Program main of the configuration editor: the command line chooses the diagnostics report or the main dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// True when the switch, trimmed and upper-cased, stands as a blank-separated word of the command line.
bool CmdLine_HasSwitch(const std::wstring& commandLine, const std::wstring& switchText);
// True when the arguments ask for the diagnostics report ("/DIAGCFG" or "-DIAGCFG", any letter case).
bool Editor_IsReportMode(const std::wstring& arguments);
void UI_InitCommonControls();

// The diagnostics report of report mode; its result is only logged by the report itself.
using EditorReportFn = int32_t (*)();
// Replaces the report runner (nullptr: report mode writes nothing); returns the previous one.
EditorReportFn Editor_SetReportRunner(EditorReportFn fn);

// Runs the program for its argument text (without the program name); the exit code is always 0.
int32_t Editor_Main(HINSTANCE instance, const std::wstring& arguments);
