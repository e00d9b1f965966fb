// Message pumping, console debug output and the error box.
#pragma once

#include <cstdint>
#include <string>

// Handles at most one waiting message of the calling thread; a WM_QUIT is posted again, so it stays queued for the
// thread's own loop.
void BAS_PumpMessage();
// Removes and dispatches one waiting message of the calling thread; false when there was none or it was WM_QUIT,
// which is posted again so that the thread's outer loop still ends. For nested loops that must not lose a quit.
bool BAS_DispatchOneKeepingQuit();
// Waits about ms milliseconds while pumping the calling thread's messages; returns early, the WM_QUIT still queued,
// once a quit is pending.
void BAS_SleepPumping(int32_t ms);
// Writes message + CR LF to the "System Messages" console (opened on first use) when filter is empty or the
// message contains it (case-insensitive). The message "$CON:CLOSE" closes the console. Safe from any thread.
void BAS_ConsoleDebugPrint(const std::string& message, const std::string& filter = std::string());
// Appends text to the file (created when missing); 1 on success, else 0.
int32_t BAS_AppendToFile(const std::string& path, const std::string& text);
// Shows "An Error happened:" CR LF message in a task-modal box and returns when it is closed.
void BAS_ErrorBox(const std::string& message);

// Seams. The console sink receives every console action: open (title), write (line bytes) and close; the box sink
// receives the box text and caption. Passing nullptr restores the real console / MessageBoxW.
enum class BasConsoleAction { kOpen, kWrite, kClose };
using BasConsoleSink = void (*)(BasConsoleAction action, const std::string& bytes);
using BasErrorBoxSink = void (*)(const std::wstring& text, const std::wstring& caption);
void BAS_SetConsoleSink(BasConsoleSink sink);
void BAS_SetErrorBoxSink(BasErrorBoxSink sink);
