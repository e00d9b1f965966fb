// Computer-use input primitives: mouse buttons and clicks, coordinate spaces mapped to the screen, a cursor
// movement in small steps, key names and virtual keys, typing text key by key (with brace tokens) or pasting it
// through the clipboard; and the argument readers that every computer-use and picture tool shares.
//
// No state survives a call. The operations act on the shared desktop input queue and clipboard on the calling
// thread; the server runs one tool call at a time, so two input sequences of this server never interleave. They
// report failure only through their results (0) and write no log lines.
//
// Window handles are passed as 32-bit values (the handle's bits read as a signed integer, 0 for none). Texts are
// UTF-8 unless said otherwise.
#pragma once

#include <cstdint>
#include <string>

// mouse_event flags of a button word (trimmed, lower-cased; "" and "left", "right", "middle"); 0 for any other.
int32_t CU_MouseDownFlag(const std::string& button);
int32_t CU_MouseUpFlag(const std::string& button);

// Maps (x, y) in a coordinate space ("window_client"/"client", "window_full"/"window"/"full", "screen"/"desktop";
// empty means "window_client") to a screen point, scaled when refW and refH are both above 0, clamped into the
// reference rectangle. 1, or 0 for an empty reference rectangle (sx, sy are then not meaningful).
int32_t CU_ResolveScreenPoint(int32_t x,
                              int32_t y,
                              const std::string& space,
                              int32_t refW,
                              int32_t refH,
                              int32_t hwnd,
                              int32_t& sx,
                              int32_t& sy);
int32_t CU_SetCursor(int32_t x, int32_t y);         // 1 when SetCursorPos succeeded
int32_t CU_MoveCursorSmooth(int32_t x, int32_t y);  // about 0.1 s of small steps ending on the target; 1 / 0
// Clicks where the cursor is (after a jump to (x, y) when moveFirst is not 0). 0 for an unknown button.
int32_t CU_ClickButton(int32_t x,
                       int32_t y,
                       const std::string& button,
                       int32_t count,
                       int32_t intervalMs,
                       int32_t moveFirst);
// Resolve, move (a jump with moveOnly, else the smooth movement) and click. 1 with the final screen position.
int32_t CU_MouseAction(int32_t x,
                       int32_t y,
                       const std::string& space,
                       int32_t refW,
                       int32_t refH,
                       int32_t hwnd,
                       const std::string& button,
                       int32_t count,
                       int32_t intervalMs,
                       int32_t moveOnly,
                       int32_t& sx,
                       int32_t& sy);

// --- keys
void CU_KeyDown(int32_t vk);
void CU_KeyUp(int32_t vk);
void CU_KeyTap(int32_t vk, int32_t delayMs);            // down, 10 ms, up, then delayMs when above 0
int32_t CU_VirtualKeyForName(const std::string& name);  // RETURN, TAB, ESC, ... (trimmed, any case); 0 unknown
// Types the first byte of `text` (ANSI code page) with the modifiers the layout needs. 0 for an empty text or a
// character the layout cannot produce.
int32_t CU_TypeChar(const std::string& text, int32_t delayMs);
// Handles one brace token ("SHIFT", "CTRL-UP", "PAUSE:500", "ENTER", ...) with the held-modifier flags of the
// running sequence. 1 handled, 0 unknown (nothing done).
int32_t CU_ApplyKeyToken(const std::string& token, int32_t delayMs, int32_t& shift, int32_t& ctrl, int32_t& alt);
// Puts the text on the clipboard and presses Ctrl+V. 1 when pasted (or nothing to paste); 0 without any key when
// the clipboard could not be filled.
int32_t CU_PasteText(const std::string& utf8, int32_t delayMs);
// Types an ANSI text key by key with brace tokens; releases every modifier still held at the end; always 1.
int32_t CU_TypeSequence(const std::string& text, int32_t delayMs);
// "buffer", "input_buffer" and "insert" paste (CU_PasteText's result); every other mode types the UTF-8 text key by
// key (1).
int32_t CU_SendText(const std::string& text, const std::string& mode, int32_t delayMs);

// --- argument readers over full paths of the request (ToolArgs::Path("hwnd")); they never fail, absent or unusable
// gives the default
std::string CU_ArgText(int32_t doc, const std::string& path, const std::string& defaultText);
std::string CU_ArgTextOrNumber(int32_t doc, const std::string& path, const std::string& defaultText);
int32_t CU_ArgInt(int32_t doc, const std::string& path, int32_t defaultValue);
float CU_ArgFloat(int32_t doc, const std::string& path, float defaultValue);

// Seams for tests (nullptr restores the real call); each returns the previous function.
// The wait behind every fixed pause of the input routines (default Sleep).
using CuSleepFn = void (*)(uint32_t ms);
CuSleepFn CU_SetSleepFunction(CuSleepFn fn);
void CU_Sleep(uint32_t ms);
// The key event behind CU_KeyDown and CU_KeyUp (default keybd_event with the key's scan code; keyUp 0 or 1).
using CuKeyEventFn = void (*)(int32_t vk, int32_t keyUp);
CuKeyEventFn CU_SetKeyEventFunction(CuKeyEventFn fn);
