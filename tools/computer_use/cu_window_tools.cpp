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
#include "tools/registry/tool_args.h"

using cutool::Int;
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
int32_t SetterTarget(const ToolArgs& args, const char* tool, int32_t& failure) {
    int32_t target = Int(args, "hwnd", 0);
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

// The selectors and filters of LocateAppWindow.
struct AppQuery {
    int32_t hint = 0;
    int32_t pid = 0;
    std::string textPattern;
    std::string classPattern;
    std::string exePattern;
    bool visibleOnly = true;
    bool topLevelOnly = true;
    bool ownerlessOnly = true;
    bool includeMinimized = true;
    bool preferForeground = true;
    bool activate = false;
    bool restoreIfMinimized = false;
};

AppQuery ReadAppQuery(const ToolArgs& args) {
    AppQuery q;
    q.hint = Int(args, "hwnd", 0);
    q.pid = Int(args, "pid", 0);
    q.textPattern = plain::WideToAnsi(plain::WideReplacing(Text(args, "window_text", "")));
    q.classPattern = plain::WideToAnsi(plain::WideReplacing(Text(args, "window_class", "")));
    q.exePattern = plain::WideToAnsi(plain::WideReplacing(Text(args, "exe_pattern", "")));
    q.visibleOnly = args.Flag("visible_only", true);
    q.topLevelOnly = args.Flag("top_level_only", true);
    q.ownerlessOnly = args.Flag("ownerless_only", true);
    q.includeMinimized = args.Flag("include_minimized", true);
    q.preferForeground = args.Flag("prefer_foreground", true);
    q.activate = args.Flag("activate_window", false);
    q.restoreIfMinimized = args.Flag("restore_if_minimized", false);
    return q;
}

// Shows the window, restored first when asked and minimised, and brings it to the foreground, trying a few more
// rounds while another window keeps it; 1 when it ended in the foreground.
int32_t ActivateFound(HWND h, bool restore) {
    if (restore) {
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
    return GetForegroundWindow() == h ? 1 : 0;
}

// The window LocateAppWindow chose; parent, owner and the minimised state as they were before any activation.
struct LocatedApp {
    int32_t hwnd = 0;
    int32_t score = 0;
    int32_t wasIconic = 0;
    int32_t parent = 0;
    int32_t owner = 0;
    int32_t activated = 0;
};

int32_t AnswerLocatedApp(const AppQuery& q, const LocatedApp& a) {
    const ToolPayload result = cutool::NewResult(kLocateApp);
    if (!result) {
        return cutool::NoDocument(kLocateApp);
    }
    const int32_t out = result.doc();
    const int32_t found = a.hwnd;
    const HWND h = CU_HwndFromValue(found);
    const uint32_t windowPid = CU_GetWindowPid(found);
    RECT r{};
    GetWindowRect(h, &r);
    SetNum(out, "hwnd", found);
    SetNum(out, "pid", windowPid);
    cutool::SetAnsi(out, "window_text", CU_GetWindowTextSafe(found));
    cutool::SetAnsi(out, "window_class", CU_GetWindowClassSafe(found));
    cutool::SetAnsi(out, "exe_name", CU_ExeNameForPid(windowPid));
    SetNum(out, "is_visible", IsWindowVisible(h) ? 1 : 0);
    SetNum(out, "is_iconic", a.wasIconic);
    SetNum(out, "is_foreground", GetForegroundWindow() == h ? 1 : 0);
    SetNum(out, "parent_hwnd", a.parent);
    SetNum(out, "owner_hwnd", a.owner);
    SetNum(out, "activated", a.activated);
    cutool::SetRect(out, "rect", r);
    SetNum(out, "match_score", a.score);
    SetNum(out, "filters.visible_only", q.visibleOnly);
    SetNum(out, "filters.top_level_only", q.topLevelOnly);
    SetNum(out, "filters.ownerless_only", q.ownerlessOnly);
    SetNum(out, "filters.include_minimized", q.includeMinimized);
    SetNum(out, "filters.prefer_foreground", q.preferForeground);
    SetNum(out, "filters.activate_window", q.activate);
    SetNum(out, "filters.restore_if_minimized", q.restoreIfMinimized);
    return cutool::Finish(result);
}

// Which of x, y, width and height a setter was given.
struct Placement {
    bool hasX = false;
    bool hasY = false;
    bool hasW = false;
    bool hasH = false;
    bool any() const { return hasX || hasY || hasW || hasH; }
};

Placement ReadPlacement(const ToolArgs& args) {
    return Placement{args.Has("x"), args.Has("y"), args.Has("width"), args.Has("height")};
}

// Left, top, width and height of a window's new place.
struct Box {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The new place from the given values, each absent one kept from `current`. 0 when usable, else the
// INVALID_PARAM response of `tool` for a given size below 1.
int32_t ReadBox(const ToolArgs& args, const Placement& p, const RECT& current, const char* tool, Box& box) {
    const int32_t x = Int(args, "x", current.left);
    const int32_t y = Int(args, "y", current.top);
    const int32_t w = Int(args, "width", current.right - current.left);
    const int32_t h = Int(args, "height", current.bottom - current.top);
    if (p.hasW && w < 1) {
        return MCP_IO_FailedResponse(tool, "INVALID_PARAM", "width must be > 0.");
    }
    if (p.hasH && h < 1) {
        return MCP_IO_FailedResponse(tool, "INVALID_PARAM", "height must be > 0.");
    }
    box = Box{p.hasX ? x : current.left, p.hasY ? y : current.top, p.hasW ? w : current.right - current.left,
              p.hasH ? h : current.bottom - current.top};
    return 0;
}

bool MoveTo(HWND h, const Box& box) {
    return MoveWindow(h, box.x, box.y, box.width, box.height, TRUE) != FALSE;
}

// The state fields SetWindowState was given.
struct StateRequest {
    bool hasVisible = false;
    bool hasEnabled = false;
    bool hasIconic = false;
    bool hasMaximized = false;
    bool hasTopmost = false;
    bool hasActivate = false;
    Placement place;
    bool iconic = false;
    bool maximized = false;
};

// 0 when the request is usable, else the FAILED response.
int32_t ReadStateRequest(const ToolArgs& args, StateRequest& r) {
    r.hasVisible = args.Has("visible");
    r.hasEnabled = args.Has("enabled");
    r.hasIconic = args.Has("iconic");
    r.hasMaximized = args.Has("maximized");
    r.hasTopmost = args.Has("topmost");
    r.hasActivate = args.Has("activate_window");
    r.place = ReadPlacement(args);
    if (!r.hasVisible && !r.hasEnabled && !r.hasIconic && !r.hasMaximized && !r.hasTopmost && !r.hasActivate &&
        !r.place.any()) {
        return MCP_IO_FailedResponse(kSetState, "MISSING_PARAM", "Provide at least one state field to update.");
    }
    r.iconic = args.Flag("iconic", false);
    r.maximized = args.Flag("maximized", false);
    if (r.hasIconic && r.hasMaximized && r.iconic && r.maximized) {
        return MCP_IO_FailedResponse(kSetState, "INVALID_PARAM",
                                     "iconic=true and maximized=true cannot be requested at the same time.");
    }
    return 0;
}

// Applies the given fields in a fixed order: enabled, visible, topmost, place, minimised or maximised state,
// activation. 0 when done, else the FAILED response; `activated` is 1 when the window was brought forward.
int32_t ApplyState(const ToolArgs& args, const StateRequest& r, HWND h, const Box& box, int32_t& activated) {
    if (r.hasEnabled) {
        EnableWindow(h, args.Flag("enabled", true));
    }
    if (r.hasVisible) {
        ShowWindow(h, args.Flag("visible", true) ? SW_SHOW : SW_HIDE);
        CU_Sleep(kShowSettleMs);
    }
    if (r.hasTopmost) {
        SetWindowPos(h, args.Flag("topmost", false) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
    }
    if (r.place.any()) {
        if (IsIconic(h) || IsZoomed(h)) {
            ShowWindow(h, SW_RESTORE);
            CU_Sleep(kApplyRestoreSettleMs);
        }
        if (!MoveTo(h, box)) {
            return MCP_IO_FailedResponse(kSetState, "APPLY_FAILED", "MoveWindow failed for target window.");
        }
    }
    if (r.hasIconic || r.hasMaximized) {
        if (r.hasIconic && r.iconic) {
            ShowWindow(h, SW_MINIMIZE);
        } else if (r.hasMaximized && r.maximized) {
            ShowWindow(h, SW_SHOWMAXIMIZED);
        } else if (IsIconic(h) || IsZoomed(h)) {
            ShowWindow(h, SW_RESTORE);
        }
        CU_Sleep(kStateSettleMs);
    }
    activated = r.hasActivate && args.Flag("activate_window", false) ? 1 : 0;
    if (activated != 0) {
        SetForegroundWindow(h);
        CU_Sleep(kActivateSettleMs);
    }
    return 0;
}

}  // namespace

int32_t FM_CU_LocateAppWindow(int32_t doc) {
    const AppQuery q = ReadAppQuery(ToolArgs(doc));
    if (q.hint == 0 && q.pid == 0 && q.textPattern.empty() && q.classPattern.empty() && q.exePattern.empty()) {
        return MCP_IO_FailedResponse(
            kLocateApp, "MISSING_SELECTOR",
            "Provide at least one selector: hwnd, pid, window_text, window_class, or exe_pattern.");
    }
    LocatedApp a;
    a.score = kCuScoreRejected;
    a.hwnd = CU_FindBestTopWindow(q.hint, q.pid, q.textPattern, q.classPattern, q.exePattern, q.visibleOnly,
                                  q.topLevelOnly, q.ownerlessOnly, q.includeMinimized, q.preferForeground, a.score);
    if (a.hwnd == 0) {
        return MCP_IO_FailedResponse(kLocateApp, "NOT_FOUND", "No matching top-level window found.");
    }
    const HWND h = CU_HwndFromValue(a.hwnd);
    a.wasIconic = IsIconic(h) ? 1 : 0;
    a.parent = CU_HwndValue(GetParent(h));
    a.owner = CU_HwndValue(GetWindow(h, GW_OWNER));
    a.activated = q.activate ? ActivateFound(h, q.restoreIfMinimized && a.wasIconic != 0) : 0;
    CU_SetCurrentTopWindow(a.hwnd);
    return AnswerLocatedApp(q, a);
}

int32_t FM_CU_ListWindows(int32_t doc) {
    const ToolArgs args(doc);
    ListFilter f;
    f.pid = Int(args, "pid", 0);
    f.exePattern = plain::WideToAnsi(plain::WideReplacing(Text(args, "exe_pattern", "")));
    f.textPattern = plain::WideToAnsi(plain::WideReplacing(Text(args, "window_text", "")));
    f.classPattern = plain::WideToAnsi(plain::WideReplacing(Text(args, "window_class", "")));
    const int32_t topHwnd = Int(args, "top_hwnd", 0);
    const std::string scope = plain::Lower(Text(args, "scope", "top"));
    f.visibleOnly = args.Flag("visible_only", true) ? 1 : 0;
    f.maxResults = Int(args, "max_results", kListDefaultMax);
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
    const ToolPayload result = cutool::NewResult(kList);
    if (!result) {
        return cutool::NoDocument(kList);
    }
    W_JSON_EnsureArrayByPath(result.doc(), L"windows");
    int32_t count = 0;
    if (childScope) {
        INT_CU_ListChildWindows(parent, f, result.doc(), count, parent);
    } else {
        ListSiblings(GetWindow(GetDesktopWindow(), GW_CHILD), f, result.doc(), count, 0, 0);
    }
    SetNum(result.doc(), "count", count);
    SetNum(result.doc(), "max_results", f.maxResults);
    result.SetText(L"scope", childScope ? L"child" : L"top");
    if (childScope) {
        SetNum(result.doc(), "top_hwnd", parent);
    }
    return cutool::Finish(result);
}

int32_t FM_CU_LocateChildWindow(int32_t doc) {
    const ToolArgs args(doc);
    int32_t top = Int(args, "top_hwnd", 0);
    if (top == 0) {
        top = Int(args, "hwnd", 0);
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
    std::string textPattern = Text(args, "window_text", "");
    if (textPattern.empty()) {
        textPattern = Text(args, "control_text", "");
    }
    std::string classPattern = Text(args, "window_class", "");
    if (classPattern.empty()) {
        classPattern = Text(args, "control_class", "");
    }
    const int32_t visibleOnly = args.Flag("visible_only", true) ? 1 : 0;
    if (textPattern.empty() && classPattern.empty()) {
        return MCP_IO_FailedResponse(kLocateChild, "MISSING_PARAM",
                                     "Provide at least one filter: window_text or window_class.");
    }
    int32_t score = kCuScoreRejected;
    RECT r{};
    const int32_t child =
        CU_FindBestChildWindow(top, plain::WideToAnsi(plain::WideReplacing(textPattern)),
                               plain::WideToAnsi(plain::WideReplacing(classPattern)), visibleOnly, score, r);
    if (child == 0) {
        return MCP_IO_FailedResponse(kLocateChild, "NOT_FOUND", "No matching child window found.");
    }
    const ToolPayload result = cutool::NewResult(kLocateChild);
    if (!result) {
        return cutool::NoDocument(kLocateChild);
    }
    const HWND h = CU_HwndFromValue(child);
    const uint32_t pid = CU_GetWindowPid(child);
    SetNum(result.doc(), "top_hwnd", top);
    SetNum(result.doc(), "child_hwnd", child);
    SetNum(result.doc(), "pid", pid);
    cutool::SetAnsi(result.doc(), "exe_name", CU_ExeNameForPid(pid));
    cutool::SetAnsi(result.doc(), "window_text", CU_GetWindowTextSafe(child));
    cutool::SetAnsi(result.doc(), "window_class", CU_GetWindowClassSafe(child));
    SetNum(result.doc(), "is_visible", IsWindowVisible(h) ? 1 : 0);
    SetNum(result.doc(), "is_enabled", IsWindowEnabled(h) ? 1 : 0);
    cutool::SetRect(result.doc(), "rect", r);
    SetNum(result.doc(), "match_score", score);
    return cutool::Finish(result);
}

int32_t FM_CU_GetWindowState(int32_t doc) {
    const ToolArgs args(doc);
    int32_t target = Int(args, "hwnd", 0);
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
    const ToolPayload result = cutool::NewResult(kGetState);
    if (!result) {
        return cutool::NoDocument(kGetState);
    }
    CU_SetCurrentTopWindow(target);
    CU_WriteWindowInfo(result.doc(), "window", target);
    return cutool::Finish(result);
}

int32_t FM_CU_SetPosAndSize(int32_t doc) {
    const ToolArgs args(doc);
    int32_t failure = 0;
    const int32_t target = SetterTarget(args, kSetPos, failure);
    if (target == 0) {
        return failure;
    }
    const HWND h = CU_HwndFromValue(target);
    const Placement place = ReadPlacement(args);
    if (!place.any()) {
        return MCP_IO_FailedResponse(kSetPos, "MISSING_PARAM", "Provide at least one of x, y, width, height.");
    }
    if (args.Flag("restore_if_needed", true) && (IsIconic(h) || IsZoomed(h))) {
        ShowWindow(h, SW_RESTORE);
        CU_Sleep(kApplyRestoreSettleMs);
    }
    RECT before{};
    GetWindowRect(h, &before);
    Box box;
    if (const int32_t refused = ReadBox(args, place, before, kSetPos, box); refused != 0) {
        return refused;
    }
    if (!MoveTo(h, box)) {
        return MCP_IO_FailedResponse(kSetPos, "APPLY_FAILED", "MoveWindow failed for target window.");
    }
    if (args.Flag("activate_window", false)) {
        SetForegroundWindow(h);
        CU_Sleep(kActivateSettleMs);
    }
    RECT after{};
    GetWindowRect(h, &after);
    CU_SetCurrentTopWindow(target);

    const ToolPayload result = cutool::NewResult(kSetPos);
    if (!result) {
        return cutool::NoDocument(kSetPos);
    }
    SetNum(result.doc(), "target_hwnd", target);
    SetNum(result.doc(), "changed_position", (place.hasX || place.hasY) ? 1 : 0);
    SetNum(result.doc(), "changed_size", (place.hasW || place.hasH) ? 1 : 0);
    for (const auto& [name, r] : {std::pair<std::string, RECT>{"before", before}, {"after", after}}) {
        cutool::SetRect(result.doc(), name, r);
        SetNum(result.doc(), name + ".width", static_cast<double>(r.right) - r.left);
        SetNum(result.doc(), name + ".height", static_cast<double>(r.bottom) - r.top);
    }
    return cutool::Finish(result);
}

int32_t FM_CU_SetWindowState(int32_t doc) {
    const ToolArgs args(doc);
    int32_t failure = 0;
    const int32_t target = SetterTarget(args, kSetState, failure);
    if (target == 0) {
        return failure;
    }
    const HWND h = CU_HwndFromValue(target);
    StateRequest request;
    if (const int32_t refused = ReadStateRequest(args, request); refused != 0) {
        return refused;
    }
    const ToolPayload result = cutool::NewResult(kSetState);
    if (!result) {
        return cutool::NoDocument(kSetState);
    }
    CU_WriteWindowInfo(result.doc(), "before", target);
    RECT r{};
    GetWindowRect(h, &r);
    Box box;
    if (const int32_t refused = ReadBox(args, request.place, r, kSetState, box); refused != 0) {
        return refused;
    }
    int32_t activated = 0;
    if (const int32_t refused = ApplyState(args, request, h, box, activated); refused != 0) {
        return refused;
    }
    CU_SetCurrentTopWindow(target);
    const int32_t out = result.doc();
    SetNum(out, "target_hwnd", target);
    SetNum(out, "changed_position_or_size", request.place.any() ? 1 : 0);
    SetNum(out, "changed_visibility", request.hasVisible ? 1 : 0);
    SetNum(out, "changed_enabled", request.hasEnabled ? 1 : 0);
    SetNum(out, "changed_iconic", request.hasIconic ? 1 : 0);
    SetNum(out, "changed_maximized", request.hasMaximized ? 1 : 0);
    SetNum(out, "changed_topmost", request.hasTopmost ? 1 : 0);
    SetNum(out, "activate_window", activated);
    CU_WriteWindowInfo(out, "after", target);
    return cutool::Finish(result);
}
