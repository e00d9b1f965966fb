// The window tools: LocateAppWindow, ListWindows, LocateChildWindow, GetWindowState, SetPosAndSize and
// SetWindowState.
#include <windows.h>

#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "tools/computer_use/cu_input.h"
#include "tools/computer_use/cu_tool_common.h"
#include "tools/computer_use/cu_tools.h"
#include "tools/computer_use/cu_windows.h"
#include "tools/registry/outcome.h"

using cutool::Bool;
using cutool::Int;
using cutool::Present;
using cutool::SetNum;
using cutool::Text;

namespace {

constexpr uint32_t kRestoreSettleMs = 120;      // after a restore before activation (LocateAppWindow)
constexpr int32_t kForegroundRounds = 20;       // further foreground attempts
constexpr uint32_t kForegroundRoundMs = 25;     // between two attempts
constexpr uint32_t kApplyRestoreSettleMs = 80;  // after a restore before a move or resize
constexpr uint32_t kActivateSettleMs = 40;      // after SetForegroundWindow in the setters
constexpr uint32_t kShowSettleMs = 40;          // after showing or hiding
constexpr uint32_t kStateSettleMs = 60;         // after minimising, maximising or restoring
constexpr int32_t kListDefaultMax = 100;
constexpr int32_t kListMaxResults = 500;

constexpr const char* kLocateApp = "DADover::LocateAppWindow";
constexpr const char* kList = "DADover::ListWindows";
constexpr const char* kLocateChild = "DADover::LocateChildWindow";
constexpr const char* kGetState = "DADover::GetWindowState";
constexpr const char* kSetPos = "DADover::SetPosAndSize";
constexpr const char* kSetState = "DADover::SetWindowState";

constexpr const char* kNoTargetText = "No target window. Provide hwnd or locate a top window first.";
constexpr const char* kNotWindowText = "Provided hwnd is not a valid window.";

bool IsLive(int32_t hwnd) {
    return hwnd != 0 && IsWindow(CU_HwndFromValue(hwnd));
}

int32_t Foreground() {
    return CU_HwndValue(GetForegroundWindow());
}

// The target of a setter: the argument, else the current top window (no foreground fallback). 0 with a failure
// response in `failure` when there is none or it is not a window.
int32_t SetterTarget(int32_t doc, const char* tool, int32_t& failure) {
    int32_t target = Int(doc, "hwnd", 0);
    if (target == 0) {
        target = CU_GetCurrentTopWindow();
    }
    if (target == 0) {
        failure = MCP_IO_FailedResponse(tool, "MISSING_TARGET", kNoTargetText);
        return 0;
    }
    if (!IsWindow(CU_HwndFromValue(target))) {
        failure = MCP_IO_FailedResponse(tool, "INVALID_PARAM", kNotWindowText);
        return 0;
    }
    return target;
}

// One element of "windows"; the top handle only for children.
void INT_CU_AddWindowListEntry(int32_t doc,
                               int32_t index,
                               int32_t hwnd,
                               uint32_t pid,
                               const std::string& exeName,
                               const std::string& windowText,
                               const std::string& className,
                               const RECT& rect,
                               int32_t isChild,
                               int32_t topHwnd) {
    const std::string p = "windows[" + std::to_string(index) + "].";
    const HWND h = CU_HwndFromValue(hwnd);
    SetNum(doc, p + "hwnd", hwnd);
    SetNum(doc, p + "pid", pid);
    cutool::SetAnsi(doc, p + "exe_name", exeName);
    cutool::SetAnsi(doc, p + "window_text", windowText);
    cutool::SetAnsi(doc, p + "window_class", className);
    SetNum(doc, p + "is_visible", IsWindowVisible(h) ? 1 : 0);
    SetNum(doc, p + "is_enabled", IsWindowEnabled(h) ? 1 : 0);
    SetNum(doc, p + "is_child", isChild != 0 ? 1 : 0);
    if (isChild != 0) {
        SetNum(doc, p + "top_hwnd", topHwnd);
    }
    cutool::SetRect(doc, p + "rect", rect);
}

struct ListFilter {
    int32_t pid;
    std::string exePattern;
    std::string textPattern;
    std::string classPattern;
    int32_t visibleOnly;
    int32_t maxResults;
};

// Walks `first` and its GW_HWNDNEXT siblings, appending every window that passes the filter. The cheap tests come
// first; the executable name is looked up only for windows that passed all others.
void ListSiblings(HWND first, const ListFilter& f, int32_t doc, int32_t& count, int32_t isChild, int32_t topHwnd) {
    HWND w = first;
    for (int32_t visited = 0; w != nullptr && visited < kCuMaxWindowWalk && count < f.maxResults; ++visited) {
        const int32_t h = CU_HwndValue(w);
        const uint32_t pid = CU_GetWindowPid(h);
        bool take = f.visibleOnly == 0 || IsWindowVisible(w);
        take = take && (f.pid == 0 || static_cast<uint32_t>(f.pid) == pid);
        std::string text;
        std::string cls;
        if (take) {
            text = CU_GetWindowTextSafe(h);
            take = CU_MatchPattern(text, f.textPattern) != 0;
        }
        if (take) {
            cls = CU_GetWindowClassSafe(h);
            take = CU_MatchPattern(cls, f.classPattern) != 0;
        }
        std::string exe;
        if (take) {
            exe = CU_ExeNameForPid(pid);
            take = CU_MatchPattern(exe, f.exePattern) != 0;
        }
        if (take) {
            RECT r{};
            GetWindowRect(w, &r);
            INT_CU_AddWindowListEntry(doc, count, h, pid, exe, text, cls, r, isChild, topHwnd);
            ++count;
        }
        const HWND next = GetWindow(w, GW_HWNDNEXT);
        w = next != w ? next : nullptr;
    }
}

void INT_CU_ListChildWindows(int32_t parent, const ListFilter& f, int32_t doc, int32_t& count, int32_t topHwnd) {
    ListSiblings(GetWindow(CU_HwndFromValue(parent), GW_CHILD), f, doc, count, 1, topHwnd);
}

}  // namespace

int32_t FM_CU_LocateAppWindow(int32_t doc) {
    const int32_t hint = Int(doc, "hwnd", 0);
    const int32_t pid = Int(doc, "pid", 0);
    const std::string textPattern = cutool::ToAnsi(Text(doc, "window_text", ""));
    const std::string classPattern = cutool::ToAnsi(Text(doc, "window_class", ""));
    const std::string exePattern = cutool::ToAnsi(Text(doc, "exe_pattern", ""));
    const int32_t visibleOnly = Bool(doc, "visible_only", 1);
    const int32_t topLevelOnly = Bool(doc, "top_level_only", 1);
    const int32_t ownerlessOnly = Bool(doc, "ownerless_only", 1);
    const int32_t includeMinimized = Bool(doc, "include_minimized", 1);
    const int32_t preferForeground = Bool(doc, "prefer_foreground", 1);
    const int32_t activate = Bool(doc, "activate_window", 0);
    const int32_t restoreIfMinimized = Bool(doc, "restore_if_minimized", 0);

    if (hint == 0 && pid == 0 && textPattern.empty() && classPattern.empty() && exePattern.empty()) {
        return MCP_IO_FailedResponse(
            kLocateApp, "MISSING_SELECTOR",
            "Provide at least one selector: hwnd, pid, window_text, window_class, or exe_pattern.");
    }
    int32_t score = kCuScoreRejected;
    const int32_t found = CU_FindBestTopWindow(hint, pid, textPattern, classPattern, exePattern, visibleOnly,
                                               topLevelOnly, ownerlessOnly, includeMinimized, preferForeground, score);
    if (found == 0) {
        return MCP_IO_FailedResponse(kLocateApp, "NOT_FOUND", "No matching top-level window found.");
    }
    const HWND h = CU_HwndFromValue(found);
    const int32_t wasIconic = IsIconic(h) ? 1 : 0;
    const int32_t parent = CU_HwndValue(GetParent(h));
    const int32_t owner = CU_HwndValue(GetWindow(h, GW_OWNER));
    int32_t activated = 0;
    if (activate != 0) {
        if (restoreIfMinimized != 0 && wasIconic != 0) {
            ShowWindow(h, SW_RESTORE);
            CU_Sleep(kRestoreSettleMs);
        }
        ShowWindow(h, SW_SHOW);
        BringWindowToTop(h);
        SetForegroundWindow(h);
        for (int32_t round = 0; round < kForegroundRounds; ++round) {
            if (GetForegroundWindow() == h) {
                break;
            }
            SetForegroundWindow(h);
            CU_Sleep(kForegroundRoundMs);
        }
        activated = GetForegroundWindow() == h ? 1 : 0;
    }
    CU_SetCurrentTopWindow(found);

    const int32_t result = cutool::NewResult(kLocateApp);
    if (result == 0) {
        return cutool::NoDocument(kLocateApp);
    }
    const uint32_t windowPid = CU_GetWindowPid(found);
    RECT r{};
    GetWindowRect(h, &r);
    SetNum(result, "hwnd", found);
    SetNum(result, "pid", windowPid);
    cutool::SetAnsi(result, "window_text", CU_GetWindowTextSafe(found));
    cutool::SetAnsi(result, "window_class", CU_GetWindowClassSafe(found));
    cutool::SetAnsi(result, "exe_name", CU_ExeNameForPid(windowPid));
    SetNum(result, "is_visible", IsWindowVisible(h) ? 1 : 0);
    SetNum(result, "is_iconic", wasIconic);
    SetNum(result, "is_foreground", GetForegroundWindow() == h ? 1 : 0);
    SetNum(result, "parent_hwnd", parent);
    SetNum(result, "owner_hwnd", owner);
    SetNum(result, "activated", activated);
    cutool::SetRect(result, "rect", r);
    SetNum(result, "match_score", score);
    SetNum(result, "filters.visible_only", visibleOnly);
    SetNum(result, "filters.top_level_only", topLevelOnly);
    SetNum(result, "filters.ownerless_only", ownerlessOnly);
    SetNum(result, "filters.include_minimized", includeMinimized);
    SetNum(result, "filters.prefer_foreground", preferForeground);
    SetNum(result, "filters.activate_window", activate);
    SetNum(result, "filters.restore_if_minimized", restoreIfMinimized);
    return cutool::Finish(result);
}

int32_t FM_CU_ListWindows(int32_t doc) {
    ListFilter f;
    f.pid = Int(doc, "pid", 0);
    f.exePattern = cutool::ToAnsi(Text(doc, "exe_pattern", ""));
    f.textPattern = cutool::ToAnsi(Text(doc, "window_text", ""));
    f.classPattern = cutool::ToAnsi(Text(doc, "window_class", ""));
    const int32_t topHwnd = Int(doc, "top_hwnd", 0);
    const std::string scope = plain::Lower(Text(doc, "scope", "top"));
    f.visibleOnly = Bool(doc, "visible_only", 1);
    f.maxResults = Int(doc, "max_results", kListDefaultMax);
    if (f.maxResults < 1) {
        f.maxResults = kListDefaultMax;
    } else if (f.maxResults > kListMaxResults) {
        f.maxResults = kListMaxResults;
    }

    const bool childScope = scope == "child" || topHwnd > 0;
    int32_t parent = 0;
    if (childScope) {
        parent = topHwnd != 0 ? topHwnd : CU_GetCurrentTopWindow();
        if (parent == 0) {
            parent = Foreground();
        }
        if (!IsLive(parent)) {
            return MCP_IO_FailedResponse(kList, "MISSING_TARGET",
                                         "scope=child requires valid top_hwnd or a current/foreground top window.");
        }
    }
    const int32_t result = cutool::NewResult(kList);
    if (result == 0) {
        return cutool::NoDocument(kList);
    }
    W_JSON_EnsureArrayByPath(result, L"windows");
    int32_t count = 0;
    if (childScope) {
        INT_CU_ListChildWindows(parent, f, result, count, parent);
    } else {
        ListSiblings(GetWindow(GetDesktopWindow(), GW_CHILD), f, result, count, 0, 0);
    }
    SetNum(result, "count", count);
    SetNum(result, "max_results", f.maxResults);
    W_JSON_SetStringByPath(result, L"scope", childScope ? L"child" : L"top");
    if (childScope) {
        SetNum(result, "top_hwnd", parent);
    }
    return cutool::Finish(result);
}

int32_t FM_CU_LocateChildWindow(int32_t doc) {
    int32_t top = Int(doc, "top_hwnd", 0);
    if (top == 0) {
        top = Int(doc, "hwnd", 0);
    }
    if (top == 0) {
        top = CU_GetCurrentTopWindow();
    }
    if (top == 0) {
        top = Foreground();
    }
    if (!IsLive(top)) {
        return MCP_IO_FailedResponse(kLocateChild, "MISSING_TARGET",
                                     "No valid top window. Provide top_hwnd or locate a top window first.");
    }
    std::string textPattern = Text(doc, "window_text", "");
    if (textPattern.empty()) {
        textPattern = Text(doc, "control_text", "");
    }
    std::string classPattern = Text(doc, "window_class", "");
    if (classPattern.empty()) {
        classPattern = Text(doc, "control_class", "");
    }
    const int32_t visibleOnly = Bool(doc, "visible_only", 1);
    if (textPattern.empty() && classPattern.empty()) {
        return MCP_IO_FailedResponse(kLocateChild, "MISSING_PARAM",
                                     "Provide at least one filter: window_text or window_class.");
    }
    int32_t score = kCuScoreRejected;
    RECT r{};
    const int32_t child =
        CU_FindBestChildWindow(top, cutool::ToAnsi(textPattern), cutool::ToAnsi(classPattern), visibleOnly, score, r);
    if (child == 0) {
        return MCP_IO_FailedResponse(kLocateChild, "NOT_FOUND", "No matching child window found.");
    }
    const int32_t result = cutool::NewResult(kLocateChild);
    if (result == 0) {
        return cutool::NoDocument(kLocateChild);
    }
    const HWND h = CU_HwndFromValue(child);
    const uint32_t pid = CU_GetWindowPid(child);
    SetNum(result, "top_hwnd", top);
    SetNum(result, "child_hwnd", child);
    SetNum(result, "pid", pid);
    cutool::SetAnsi(result, "exe_name", CU_ExeNameForPid(pid));
    cutool::SetAnsi(result, "window_text", CU_GetWindowTextSafe(child));
    cutool::SetAnsi(result, "window_class", CU_GetWindowClassSafe(child));
    SetNum(result, "is_visible", IsWindowVisible(h) ? 1 : 0);
    SetNum(result, "is_enabled", IsWindowEnabled(h) ? 1 : 0);
    cutool::SetRect(result, "rect", r);
    SetNum(result, "match_score", score);
    return cutool::Finish(result);
}

int32_t FM_CU_GetWindowState(int32_t doc) {
    int32_t target = Int(doc, "hwnd", 0);
    if (target == 0) {
        target = CU_GetCurrentTopWindow();
    }
    if (target == 0) {
        target = Foreground();
    }
    if (target == 0) {
        return MCP_IO_FailedResponse(kGetState, "MISSING_TARGET", kNoTargetText);
    }
    if (!IsWindow(CU_HwndFromValue(target))) {
        return MCP_IO_FailedResponse(kGetState, "INVALID_PARAM", kNotWindowText);
    }
    const int32_t result = cutool::NewResult(kGetState);
    if (result == 0) {
        return cutool::NoDocument(kGetState);
    }
    CU_SetCurrentTopWindow(target);
    CU_WriteWindowInfo(result, "window", target);
    return cutool::Finish(result);
}

int32_t FM_CU_SetPosAndSize(int32_t doc) {
    int32_t failure = 0;
    const int32_t target = SetterTarget(doc, kSetPos, failure);
    if (target == 0) {
        return failure;
    }
    const HWND h = CU_HwndFromValue(target);
    const bool hasX = Present(doc, "x");
    const bool hasY = Present(doc, "y");
    const bool hasW = Present(doc, "width");
    const bool hasH = Present(doc, "height");
    if (!hasX && !hasY && !hasW && !hasH) {
        return MCP_IO_FailedResponse(kSetPos, "MISSING_PARAM", "Provide at least one of x, y, width, height.");
    }
    if (Bool(doc, "restore_if_needed", 1) != 0 && (IsIconic(h) || IsZoomed(h))) {
        ShowWindow(h, SW_RESTORE);
        CU_Sleep(kApplyRestoreSettleMs);
    }
    RECT before{};
    GetWindowRect(h, &before);
    const int32_t x = Int(doc, "x", before.left);
    const int32_t y = Int(doc, "y", before.top);
    const int32_t w = Int(doc, "width", before.right - before.left);
    const int32_t ht = Int(doc, "height", before.bottom - before.top);
    if (hasW && w < 1) {
        return MCP_IO_FailedResponse(kSetPos, "INVALID_PARAM", "width must be > 0.");
    }
    if (hasH && ht < 1) {
        return MCP_IO_FailedResponse(kSetPos, "INVALID_PARAM", "height must be > 0.");
    }
    if (!MoveWindow(h, hasX ? x : before.left, hasY ? y : before.top, hasW ? w : before.right - before.left,
                    hasH ? ht : before.bottom - before.top, TRUE)) {
        return MCP_IO_FailedResponse(kSetPos, "APPLY_FAILED", "MoveWindow failed for target window.");
    }
    if (Bool(doc, "activate_window", 0) != 0) {
        SetForegroundWindow(h);
        CU_Sleep(kActivateSettleMs);
    }
    RECT after{};
    GetWindowRect(h, &after);
    CU_SetCurrentTopWindow(target);

    const int32_t result = cutool::NewResult(kSetPos);
    if (result == 0) {
        return cutool::NoDocument(kSetPos);
    }
    SetNum(result, "target_hwnd", target);
    SetNum(result, "changed_position", (hasX || hasY) ? 1 : 0);
    SetNum(result, "changed_size", (hasW || hasH) ? 1 : 0);
    for (const auto& [name, r] : {std::pair<std::string, RECT>{"before", before}, {"after", after}}) {
        cutool::SetRect(result, name, r);
        SetNum(result, name + ".width", static_cast<double>(r.right) - r.left);
        SetNum(result, name + ".height", static_cast<double>(r.bottom) - r.top);
    }
    return cutool::Finish(result);
}

int32_t FM_CU_SetWindowState(int32_t doc) {
    int32_t failure = 0;
    const int32_t target = SetterTarget(doc, kSetState, failure);
    if (target == 0) {
        return failure;
    }
    const HWND h = CU_HwndFromValue(target);
    const bool hasVisible = Present(doc, "visible");
    const bool hasEnabled = Present(doc, "enabled");
    const bool hasIconic = Present(doc, "iconic");
    const bool hasMaximized = Present(doc, "maximized");
    const bool hasTopmost = Present(doc, "topmost");
    const bool hasActivate = Present(doc, "activate_window");
    const bool hasX = Present(doc, "x");
    const bool hasY = Present(doc, "y");
    const bool hasW = Present(doc, "width");
    const bool hasH = Present(doc, "height");
    const bool hasGeometry = hasX || hasY || hasW || hasH;
    if (!hasVisible && !hasEnabled && !hasIconic && !hasMaximized && !hasTopmost && !hasActivate && !hasGeometry) {
        return MCP_IO_FailedResponse(kSetState, "MISSING_PARAM", "Provide at least one state field to update.");
    }
    const int32_t iconic = Bool(doc, "iconic", 0);
    const int32_t maximized = Bool(doc, "maximized", 0);
    if (hasIconic && hasMaximized && iconic != 0 && maximized != 0) {
        return MCP_IO_FailedResponse(kSetState, "INVALID_PARAM",
                                     "iconic=true and maximized=true cannot be requested at the same time.");
    }
    const int32_t result = cutool::NewResult(kSetState);
    if (result == 0) {
        return cutool::NoDocument(kSetState);
    }
    CU_WriteWindowInfo(result, "before", target);
    RECT r{};
    GetWindowRect(h, &r);
    const int32_t x = Int(doc, "x", r.left);
    const int32_t y = Int(doc, "y", r.top);
    const int32_t w = Int(doc, "width", r.right - r.left);
    const int32_t ht = Int(doc, "height", r.bottom - r.top);
    if ((hasW && w < 1) || (hasH && ht < 1)) {
        W_JSON_FreeHandle(result);
        return MCP_IO_FailedResponse(kSetState, "INVALID_PARAM",
                                     hasW && w < 1 ? "width must be > 0." : "height must be > 0.");
    }
    if (hasEnabled) {
        EnableWindow(h, Bool(doc, "enabled", 1) != 0);
    }
    if (hasVisible) {
        ShowWindow(h, Bool(doc, "visible", 1) != 0 ? SW_SHOW : SW_HIDE);
        CU_Sleep(kShowSettleMs);
    }
    if (hasTopmost) {
        SetWindowPos(h, Bool(doc, "topmost", 0) != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
    }
    if (hasGeometry) {
        if (IsIconic(h) || IsZoomed(h)) {
            ShowWindow(h, SW_RESTORE);
            CU_Sleep(kApplyRestoreSettleMs);
        }
        if (!MoveWindow(h, hasX ? x : r.left, hasY ? y : r.top, hasW ? w : r.right - r.left,
                        hasH ? ht : r.bottom - r.top, TRUE)) {
            W_JSON_FreeHandle(result);
            return MCP_IO_FailedResponse(kSetState, "APPLY_FAILED", "MoveWindow failed for target window.");
        }
    }
    if (hasIconic || hasMaximized) {
        if (hasIconic && iconic != 0) {
            ShowWindow(h, SW_MINIMIZE);
        } else if (hasMaximized && maximized != 0) {
            ShowWindow(h, SW_SHOWMAXIMIZED);
        } else if (IsIconic(h) || IsZoomed(h)) {
            ShowWindow(h, SW_RESTORE);
        }
        CU_Sleep(kStateSettleMs);
    }
    const int32_t activate = hasActivate && Bool(doc, "activate_window", 0) != 0 ? 1 : 0;
    if (activate != 0) {
        SetForegroundWindow(h);
        CU_Sleep(kActivateSettleMs);
    }
    CU_SetCurrentTopWindow(target);
    SetNum(result, "target_hwnd", target);
    SetNum(result, "changed_position_or_size", hasGeometry ? 1 : 0);
    SetNum(result, "changed_visibility", hasVisible ? 1 : 0);
    SetNum(result, "changed_enabled", hasEnabled ? 1 : 0);
    SetNum(result, "changed_iconic", hasIconic ? 1 : 0);
    SetNum(result, "changed_maximized", hasMaximized ? 1 : 0);
    SetNum(result, "changed_topmost", hasTopmost ? 1 : 0);
    SetNum(result, "activate_window", activate);
    CU_WriteWindowInfo(result, "after", target);
    return cutool::Finish(result);
}
