// "Execute" and "Close Pos" of the manual trading platform: the ticket read from the platform's controls, validated,
// confirmed by the user in a message box, then handed to the paper fill or the live order gate. Window thread of
// the platform only.
#pragma once

#include <windows.h>

#include <string>

void KT_Manual_Execute(HWND platform);
void KT_Manual_ClosePosition(HWND platform);
// The result line as the status box shows it: one field per line, the tag as a word of its own line.
std::string KT_Manual_ResultForStatusBox(const std::string& result);

// --- hooks into the platform window (null: the step is skipped and logged)
struct KT_ManualExecHooks {
    HWND (*owner)() = nullptr;  // the trade console that opened the platform; null while it is closed
    void (*loadSnapshot)(HWND platform) = nullptr;   // KT_Manual_LoadSnapshot
    void (*updatePreview)(HWND platform) = nullptr;  // KT_Manual_UpdatePreview
};
void KT_Manual_SetExecHooks(const KT_ManualExecHooks& hooks);

// --- seam: the confirmation and refusal boxes (no owner); the default is MessageBoxW. Answers IDYES, IDNO, IDOK...
using KT_ManualBoxFn = int (*)(const std::string& text, const std::string& caption, UINT style);
void KT_Manual_SetMessageBox(KT_ManualBoxFn fn);
