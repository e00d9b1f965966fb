#include "tools/computer_use/cu_windows.h"

#include <algorithm>

#include "core/plain_text.h"
#include "core/base_files.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/system/system_processes.h"

namespace {

constexpr int32_t kWindowTextBytes = 2048;  // WM_GETTEXT buffer: at most 2047 bytes of text
constexpr int32_t kClassNameBytes = 512;
constexpr UINT kTextTimeoutMs = 120;

// The window that tools fall back on when a request names none. A plain value: the handlers that read and write it
// run one request at a time under the server's request-serialisation lock.
int32_t g_CurrentTopWindow = 0;

std::string RemoveChar(std::string s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

bool IsLiveWindow(int32_t hwnd) {
    return hwnd != 0 && IsWindow(CU_HwndFromValue(hwnd));
}

std::wstring AnsiToWide(const std::string& ansi) {
    return HTP_Utf8ToWide(HTP_AnsiToUtf8(ansi));
}

void SetNum(int32_t doc, const std::string& path, double v) {
    W_JSON_ObjectSetNumberByPath(doc, plain::Wide(path), v);
}

// Scores the direct children of `parent`; a child replaces the best one only with a strictly greater score.
void CU_ScanChildWindows(int32_t parent,
                         const std::string& textPattern,
                         const std::string& classPattern,
                         int32_t visibleOnly,
                         int32_t& best,
                         int32_t& bestScore,
                         RECT& rect) {
    HWND child = GetWindow(CU_HwndFromValue(parent), GW_CHILD);
    for (int32_t visited = 0; child != nullptr && visited < kCuMaxWindowWalk; ++visited) {
        const int32_t h = CU_HwndValue(child);
        if (visibleOnly == 0 || IsWindowVisible(child)) {
            const int32_t textScore = CU_ScorePatternMatch(CU_GetWindowTextSafe(h), textPattern);
            const int32_t classScore = CU_ScorePatternMatch(CU_GetWindowClassSafe(h), classPattern);
            if (textScore != kCuScoreRejected && classScore != kCuScoreRejected) {
                int32_t score = textScore + classScore;
                score += IsWindowEnabled(child) ? 2 : 0;
                score += IsWindowVisible(child) ? 1 : 0;
                if (score > bestScore) {
                    best = h;
                    bestScore = score;
                    GetWindowRect(child, &rect);
                }
            }
        }
        const HWND next = GetWindow(child, GW_HWNDNEXT);
        child = next != child ? next : nullptr;
    }
}

}  // namespace

HWND CU_HwndFromValue(int32_t value) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(value));
}

int32_t CU_HwndValue(HWND hwnd) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(hwnd));
}

int32_t CU_GetCurrentTopWindow() {
    return g_CurrentTopWindow;
}

void CU_SetCurrentTopWindow(int32_t hwnd) {
    g_CurrentTopWindow = hwnd;
}

std::string CU_GetWindowTextSafe(int32_t hwnd) {
    if (!IsLiveWindow(hwnd)) {
        return std::string();
    }
    const HWND h = CU_HwndFromValue(hwnd);
    if (IsHungAppWindow(h)) {
        return std::string();
    }
    char buf[kWindowTextBytes] = {};
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutA(h, WM_GETTEXT, kWindowTextBytes, reinterpret_cast<LPARAM>(buf),
                            SMTO_BLOCK | SMTO_ABORTIFHUNG, kTextTimeoutMs, &copied) == 0) {
        return std::string();
    }
    buf[kWindowTextBytes - 1] = '\0';
    return std::string(buf);
}

std::string CU_GetWindowClassSafe(int32_t hwnd) {
    if (!IsLiveWindow(hwnd)) {
        return std::string();
    }
    const HWND h = CU_HwndFromValue(hwnd);
    if (IsHungAppWindow(h)) {
        return std::string();
    }
    char buf[kClassNameBytes] = {};
    const int n = GetClassNameA(h, buf, kClassNameBytes);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

uint32_t CU_GetWindowPid(int32_t hwnd) {
    if (hwnd == 0) {
        return 0;
    }
    DWORD pid = 0;
    if (GetWindowThreadProcessId(CU_HwndFromValue(hwnd), &pid) == 0) {
        return 0;
    }
    return pid;
}

std::string CU_ExeNameForPid(uint32_t pid) {
    std::string name;
    if (pid == 0 || INT_GetProcessNameByPID_ToolHelp(pid, name) == 0) {
        return std::string();
    }
    return name;
}

void CU_WriteWindowInfo(int32_t doc, const std::string& prefix, int32_t hwnd) {
    std::string p = prefix;
    const std::string trimmed = plain::Trim(prefix);
    if (!trimmed.empty() && trimmed.back() != '.') {
        p += ".";
    }
    const HWND h = CU_HwndFromValue(hwnd);
    const bool valid = hwnd != 0 && IsWindow(h);
    SetNum(doc, p + "hwnd", hwnd);
    SetNum(doc, p + "is_window", valid ? 1 : 0);
    if (!valid) {
        return;
    }
    W_JSON_SetStringByPath(doc, plain::Wide(p + "window_text"), AnsiToWide(CU_GetWindowTextSafe(hwnd)));
    W_JSON_SetStringByPath(doc, plain::Wide(p + "window_class"), AnsiToWide(CU_GetWindowClassSafe(hwnd)));
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(h, &pid);
    W_JSON_SetStringByPath(doc, plain::Wide(p + "exe_name"), AnsiToWide(CU_ExeNameForPid(pid)));
    SetNum(doc, p + "pid", pid);
    SetNum(doc, p + "thread_id", tid);
    SetNum(doc, p + "parent_hwnd", CU_HwndValue(GetParent(h)));
    SetNum(doc, p + "owner_hwnd", CU_HwndValue(GetWindow(h, GW_OWNER)));
    SetNum(doc, p + "is_visible", IsWindowVisible(h) ? 1 : 0);
    SetNum(doc, p + "is_enabled", IsWindowEnabled(h) ? 1 : 0);
    SetNum(doc, p + "is_iconic", IsIconic(h) ? 1 : 0);
    SetNum(doc, p + "is_zoomed", IsZoomed(h) ? 1 : 0);
    SetNum(doc, p + "is_foreground", GetForegroundWindow() == h ? 1 : 0);
    const LONG style = GetWindowLongA(h, GWL_STYLE);
    const LONG exstyle = GetWindowLongA(h, GWL_EXSTYLE);
    SetNum(doc, p + "is_topmost", (exstyle & WS_EX_TOPMOST) != 0 ? 1 : 0);
    SetNum(doc, p + "style", static_cast<int32_t>(style));
    SetNum(doc, p + "exstyle", static_cast<int32_t>(exstyle));
    RECT r{};
    GetWindowRect(h, &r);
    SetNum(doc, p + "rect.left", r.left);
    SetNum(doc, p + "rect.top", r.top);
    SetNum(doc, p + "rect.right", r.right);
    SetNum(doc, p + "rect.bottom", r.bottom);
    SetNum(doc, p + "rect.width", static_cast<double>(r.right) - r.left);
    SetNum(doc, p + "rect.height", static_cast<double>(r.bottom) - r.top);
    RECT c{};
    GetClientRect(h, &c);
    SetNum(doc, p + "client_rect.left", c.left);
    SetNum(doc, p + "client_rect.top", c.top);
    SetNum(doc, p + "client_rect.right", c.right);
    SetNum(doc, p + "client_rect.bottom", c.bottom);
    SetNum(doc, p + "client_rect.width", static_cast<double>(c.right) - c.left);
    SetNum(doc, p + "client_rect.height", static_cast<double>(c.bottom) - c.top);
}

int32_t CU_MatchPattern(const std::string& text, const std::string& pattern) {
    const std::string pat = plain::Trim(pattern);
    if (pat.empty()) {
        return 1;
    }
    const std::string upperText = plain::UpperAnsi(text);
    const std::string upperPat = plain::UpperAnsi(pat);
    if (ISLIKE(upperText, upperPat) != 0) {
        return 1;
    }
    const std::string rest = RemoveChar(upperPat, '*');
    if (rest.empty()) {
        return 1;
    }
    return upperText.find(rest) != std::string::npos ? 1 : 0;
}

int32_t CU_ScorePatternMatch(const std::string& text, const std::string& pattern) {
    const std::string pat = plain::UpperAnsi(plain::Trim(pattern));
    if (pat.empty()) {
        return 0;
    }
    const std::string upperText = plain::UpperAnsi(text);
    if (ISLIKE(upperText, pat) != 0) {
        return static_cast<int32_t>(pat.size()) + 100;
    }
    const std::string rest = RemoveChar(RemoveChar(pat, '*'), '?');
    if (rest.empty()) {
        return 1;
    }
    if (upperText.find(rest) != std::string::npos) {
        return static_cast<int32_t>(rest.size()) + 60;
    }
    return kCuScoreRejected;
}

int32_t CU_ScoreTopWindow(int32_t hwnd,
                          int32_t pid,
                          const std::string& textPattern,
                          const std::string& classPattern,
                          const std::string& exePattern,
                          int32_t visibleOnly,
                          int32_t topLevelOnly,
                          int32_t ownerlessOnly,
                          int32_t includeMinimized,
                          int32_t preferForeground) {
    if (!IsLiveWindow(hwnd)) {
        return kCuScoreRejected;
    }
    const HWND h = CU_HwndFromValue(hwnd);
    const bool visible = IsWindowVisible(h) != FALSE;
    const bool iconic = IsIconic(h) != FALSE;
    const bool hasParent = GetParent(h) != nullptr;
    const bool hasOwner = GetWindow(h, GW_OWNER) != nullptr;
    if ((visibleOnly != 0 && !visible) || (includeMinimized == 0 && iconic) || (topLevelOnly != 0 && hasParent) ||
        (ownerlessOnly != 0 && hasOwner)) {
        return kCuScoreRejected;
    }
    if (pid > 0 && static_cast<uint32_t>(pid) != CU_GetWindowPid(hwnd)) {
        return kCuScoreRejected;
    }
    if (CU_MatchPattern(CU_GetWindowTextSafe(hwnd), textPattern) == 0 ||
        CU_MatchPattern(CU_GetWindowClassSafe(hwnd), classPattern) == 0) {
        return kCuScoreRejected;
    }
    const bool exeGiven = !plain::Trim(exePattern).empty();
    if (exeGiven && CU_MatchPattern(CU_ExeNameForPid(CU_GetWindowPid(hwnd)), exePattern) == 0) {
        return kCuScoreRejected;
    }
    int32_t score = 0;
    score += plain::Trim(textPattern).empty() ? 0 : 4;
    score += plain::Trim(classPattern).empty() ? 0 : 3;
    score += pid > 0 ? 2 : 0;
    score += exeGiven ? 2 : 0;
    score += visible ? 1 : 0;
    score += iconic ? 0 : 2;
    score += hasParent ? 0 : 1;
    score += hasOwner ? 0 : 1;
    score += (preferForeground != 0 && GetForegroundWindow() == h) ? 8 : 0;
    return score;
}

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
                             int32_t& score) {
    score = kCuScoreRejected;
    if (hint > 0) {
        const int32_t s = CU_ScoreTopWindow(hint, pid, textPattern, classPattern, exePattern, visibleOnly, topLevelOnly,
                                            ownerlessOnly, includeMinimized, preferForeground);
        if (s != kCuScoreRejected) {
            score = s + 10;
            return hint;
        }
    }
    int32_t best = 0;
    HWND w = GetWindow(GetDesktopWindow(), GW_CHILD);
    for (int32_t visited = 0; w != nullptr && visited < kCuMaxWindowWalk; ++visited) {
        const int32_t h = CU_HwndValue(w);
        const int32_t s = CU_ScoreTopWindow(h, pid, textPattern, classPattern, exePattern, visibleOnly, topLevelOnly,
                                            ownerlessOnly, includeMinimized, preferForeground);
        if (s > score) {
            score = s;
            best = h;
        }
        const HWND next = GetWindow(w, GW_HWNDNEXT);
        w = next != w ? next : nullptr;
    }
    return best;
}

int32_t CU_FindBestChildWindow(int32_t parent,
                               const std::string& textPattern,
                               const std::string& classPattern,
                               int32_t visibleOnly,
                               int32_t& score,
                               RECT& rect) {
    score = kCuScoreRejected;
    SetRect(&rect, 0, 0, 0, 0);
    if (!IsLiveWindow(parent)) {
        return 0;
    }
    int32_t best = 0;
    CU_ScanChildWindows(parent, textPattern, classPattern, visibleOnly, best, score, rect);
    return score > kCuScoreRejected ? best : 0;
}
