// "Execute" and "Close Pos" of the manual trading platform: the ticket read from the platform's controls, validated,
// confirmed by the user in a message box, then handed to the paper fill or the live order gate. Window thread of
// the platform only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

void KT_Manual_Execute(HWND platform);
void KT_Manual_ClosePosition(HWND platform);
// The result line as the status box shows it: one field per line, the tag as a word of its own line.
std::string KT_Manual_ResultForStatusBox(const std::string& result);

// --- hooks into the platform window, named after the platform's routines. A null step hook skips the step with a
// log line; without KT_Manual_IsLive the platform trades on paper, without KT_Manual_Owner the console is closed,
// and without the number hooks the boxes' texts are read and written as they stand.
struct KT_ManualExecHooks {
    HWND (*owner)() = nullptr;                       // KT_Manual_Owner: the trade console, null while closed
    bool (*isLive)() = nullptr;                      // KT_Manual_IsLive: read afresh for every order
    void (*loadSnapshot)(HWND platform) = nullptr;   // KT_Manual_LoadSnapshot
    void (*updatePreview)(HWND platform) = nullptr;  // KT_Manual_UpdatePreview
    // KT_Manual_ReadNumber: the full-precision number behind a box's shown text, else the box's leading number
    double (*readNumber)(HWND platform, int32_t id) = nullptr;
    // KT_Manual_ShowNumber: writes the text and remembers the number it stands for
    void (*showNumber)(HWND platform, int32_t id, double value, const std::string& text) = nullptr;
};
void KT_Manual_SetExecHooks(const KT_ManualExecHooks& hooks);

// --- seam: the confirmation and refusal boxes (no owner); the default is MessageBoxW. Answers IDYES, IDNO, IDOK...
using KT_ManualBoxFn = int (*)(const std::string& text, const std::string& caption, UINT style);
void KT_Manual_SetMessageBox(KT_ManualBoxFn fn);
