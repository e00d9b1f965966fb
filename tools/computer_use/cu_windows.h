// Window operations of the computer-use tools: the process-wide current top window, safe reads of a window's
// text, class and process id, the window record written into result documents, the client's filter patterns and
// the searches for the best top-level window of a selector and the best direct child of a top window.
//
// The current top window is one plain process-wide value without a lock: the tool handlers that use it run one
// request at a time under the server's request-serialisation lock. Everything else reads the live window tree on
// each call. Nothing here reports an error or logs: an invalid handle gives an empty text, 0 or the score -9999.
//
// Window handles travel as 32-bit values (the handle's bits read as a signed integer, 0 for none). Texts are byte
// strings in the system ANSI code page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kCuScoreRejected = -9999;
constexpr int32_t kCuMaxWindowWalk = 20000;  // windows visited by one walk of top-level windows or children

// Conversions between HWND and its 32-bit value (sign-extended, as the platform hands them out).
HWND CU_HwndFromValue(int32_t value);
int32_t CU_HwndValue(HWND hwnd);

int32_t CU_GetCurrentTopWindow();           // 0 until set
void CU_SetCurrentTopWindow(int32_t hwnd);  // stores any value unchecked

// WM_GETTEXT through SendMessageTimeoutA (abort-if-hung, 120 ms, at most 2047 bytes); "" for 0, an invalid or hung
// window or a request that fails or times out.
std::string CU_GetWindowTextSafe(int32_t hwnd);
std::string CU_GetWindowClassSafe(int32_t hwnd);  // at most 511 characters; "" as above
uint32_t CU_GetWindowPid(int32_t hwnd);           // 0 for handle 0 or a handle the platform rejects

// Writes the window record of `hwnd` under `prefix` ("window" gives window.hwnd, window.rect.left; "" the root;
// a "." is appended unless the trimmed prefix is empty or already ends with one). An invalid handle writes only
// "hwnd" and "is_window" 0.
void CU_WriteWindowInfo(int32_t doc, const std::string& prefix, int32_t hwnd);

// Filter patterns: spaces around the pattern ignored, case-insensitive, ISLIKE wildcards, with a plain substring
// test of the star-free pattern as the fallback. An empty pattern accepts everything.
int32_t CU_MatchPattern(const std::string& text, const std::string& pattern);
int32_t CU_ScorePatternMatch(const std::string& text, const std::string& pattern);  // 0 empty, > 0 hit, -9999

// Score of one top-level candidate for a selector, or -9999. pid <= 0: no process filter; flags non-zero = set.
int32_t CU_ScoreTopWindow(int32_t hwnd,
                          int32_t pid,
                          const std::string& textPattern,
                          const std::string& classPattern,
                          const std::string& exePattern,
                          int32_t visibleOnly,
                          int32_t topLevelOnly,
                          int32_t ownerlessOnly,
                          int32_t includeMinimized,
                          int32_t preferForeground);
// A hint that passes the selector is returned at once with its score + 10; otherwise the highest-scoring
// top-level window in Z order (the first of equal scores). 0 with score -9999 when nothing passes.
int32_t CU_FindBestTopWindow(int32_t hint,
                             int32_t pid,
                             const std::string& textPattern,
                             const std::string& classPattern,
                             const std::string& exePattern,
                             int32_t visibleOnly,
                             int32_t topLevelOnly,
                             int32_t ownerlessOnly,
                             int32_t includeMinimized,
                             int32_t preferForeground,
                             int32_t& score);
// The best-scoring direct child of `parent` (grandchildren are never visited), with its score and its window
// rectangle in screen coordinates; 0 with score -9999 and an empty rectangle when none passes.
int32_t CU_FindBestChildWindow(int32_t parent,
                               const std::string& textPattern,
                               const std::string& classPattern,
                               int32_t visibleOnly,
                               int32_t& score,
                               RECT& rect);

// The executable file name of a process (ANSI), "" for pid 0 or a process that is not found.
std::string CU_ExeNameForPid(uint32_t pid);
