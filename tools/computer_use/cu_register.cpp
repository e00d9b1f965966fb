// DADover: the family's tool table and its registration. The table holds the 13 tools in their registration order;
// the family dispatcher (cu_dispatch.cpp) looks its words up in the same table.
//
// The table is built once, before main, and only read afterwards; registration runs once on the start-up thread.
#include "tools/computer_use/cu_register.h"

#include <string>

#include "tools/computer_use/cu_tools.h"
#include "tools/registry/outcome.h"

namespace {

constexpr const wchar_t* kProviderDesc = L"auto|lmstudio|openai|openrouter (default auto).";
constexpr const wchar_t* kModelDesc =
    L"Optional model id; also supports provider prefixes openai:model or openrouter:model.";
constexpr const wchar_t* kPersistenceDesc = L"temp|permanent for output_memory_key.";
constexpr const wchar_t* kVisibleOnlyDesc = L"true|false (default true).";

// The description quotes the template bounds the tool enforces, so both come from the same constants.
std::wstring PatternSearchDescription() {
    const std::wstring minSize = std::to_wstring(kCuPatternMinSize);
    const std::wstring maxSize = std::to_wstring(kCuPatternMaxSize);
    return L"Find a BMP or PNG template (lossless only) in desktop/window/rect; template size is enforced to " +
           minSize + L"x" + minSize + L" to " + maxSize + L"x" + maxSize +
           L" px (both dimensions). Returns coordinates and can optionally click the resolved point with left or "
           L"right mouse button.";
}

const std::wstring kPatternSearchDescription = PatternSearchDescription();  // initialised before kRows below

// LMStudioText stays listed while the stability guard holds its input sequence back; every call is refused.
int32_t LMStudioTextDisabled(int32_t /*doc*/) {
    return MCP_IO_FailedResponse("DADover::LMStudioText", "TEMP_DISABLED",
                                 "DADover::LMStudioText temporarily disabled by stability guard.");
}

const ToolRow kRows[] = {
    {L"DADover::AnalyzeScreenshot",
     L"Analyze Screenshot",
     L"Send a screenshot image to vision provider (LM Studio, OpenAI, or OpenRouter) and return analysis "
     L"text.",
     &FM_CU_AnalyzeScreenshot,
     {{L"prompt", L"string", 1, L"Required analysis prompt/question for the image."},
      {L"file_path", L"string", 0, L"Optional image file path. If omitted, tries memory_key metadata."},
      {L"memory_key", L"string", 0, L"Optional screenshot metadata memory key (default CU::LastScreenshot)."},
      {L"vision_provider", L"string", 0, kProviderDesc},
      {L"model", L"string", 0, kModelDesc},
      {L"temperature", L"number", 0, L"Optional temperature (default 0.2)."},
      {L"max_tokens", L"integer", 0, L"Optional max tokens (default 1600)."},
      {L"output_memory_key", L"string", 0, L"Optional key to store analysis JSON."},
      {L"persistence", L"string", 0, kPersistenceDesc}}},
    {L"DADover::GetWindowState",
     L"Get Window State",
     L"Return detailed state for a target window: visibility, enabled/iconic/zoomed, topmost, styles, "
     L"parent/owner, pid/thread, and rects.",
     &FM_CU_GetWindowState,
     {{L"hwnd", L"integer", 0, L"Optional target hwnd. Default: current topwindow, then foreground window."}}},
    {L"DADover::LocateChildWindow",
     L"Locate Child Window",
     L"Find a child window/control inside a top window by optional text/class wildcard and return child "
     L"handle + rect.",
     &FM_CU_LocateChildWindow,
     {{L"top_hwnd", L"integer", 0,
       L"Optional top window handle. Defaults to current topwindow, then foreground window."},
      {L"window_text", L"string", 0, L"Optional wildcard text pattern for child window caption."},
      {L"window_class", L"string", 0, L"Optional wildcard class pattern for child window class."},
      {L"visible_only", L"boolean", 0, kVisibleOnlyDesc}}},
    {L"DADover::LocateGUIElement",
     L"Locate GUI Element",
     L"Use iterative vision grid refinement on a screenshot to return robust x/y coordinates for a described GUI "
     L"element.",
     &FM_CU_LocateGUIElement,
     {{L"target", L"string", 1, L"Required text describing the UI element to locate."},
      {L"file_path", L"string", 0, L"Optional screenshot file path. If omitted uses memory_key."},
      {L"memory_key", L"string", 0, L"Optional screenshot memory key (default CU::LastScreenshot)."},
      {L"vision_provider", L"string", 0, kProviderDesc},
      {L"model", L"string", 0, kModelDesc},
      {L"grid_cols", L"integer", 0, L"Grid columns per iteration (default 4)."},
      {L"grid_rows", L"integer", 0, L"Grid rows per iteration (default 4)."},
      {L"iterations", L"integer", 0, L"Refinement iterations (default 3)."},
      {L"top_hwnd", L"integer", 0, L"Optional top window hwnd for mapping and client-area ROI."},
      {L"prefer_client_area", L"boolean", 0, L"true|false (default true) for window/full screenshots."},
      {L"try_child_lookup", L"boolean", 0, L"true|false (default true). Try child-control text matching first."},
      {L"verify_vision", L"boolean", 0, L"true|false (default true). Verify predicted point with local patch checks."},
      {L"verify_required", L"boolean", 0, L"true|false (default false). Fail tool if verification does not confirm."},
      {L"verify_passes", L"integer", 0, L"Number of patch verification passes (default 2)."},
      {L"verify_radius", L"integer", 0, L"Patch half-size in pixels (default 120)."},
      {L"recovery_quadrant_search", L"boolean", 0,
       L"true|false (default true). If unverified, do 2x2 quadrant recovery retries."},
      {L"recovery_passes", L"integer", 0, L"Max quadrant recovery passes (default 2)."},
      {L"temperature", L"number", 0, L"Vision temperature (default 0.1)."},
      {L"max_tokens", L"integer", 0, L"Vision max tokens per iteration (default 160)."},
      {L"output_memory_key", L"string", 0, L"Optional key to store locator result JSON."},
      {L"persistence", L"string", 0, kPersistenceDesc}}},
    {L"DADover::LocateAppWindow",
     L"Locate App Window",
     L"Locate and store current app window by optional hwnd/pid/exe/title/class and advanced "
     L"top-level/owner/minimized/foreground filters.",
     &FM_CU_LocateAppWindow,
     {{L"hwnd", L"integer", 0, L"Direct window handle (preferred when known)."},
      {L"pid", L"integer", 0, L"Optional process id filter."},
      {L"window_text", L"string", 0, L"Optional wildcard pattern for window text/title."},
      {L"window_class", L"string", 0, L"Optional wildcard pattern for class name."},
      {L"exe_pattern", L"string", 0, L"Optional wildcard pattern for executable name (e.g. chrome*)."},
      {L"visible_only", L"boolean", 0, kVisibleOnlyDesc},
      {L"top_level_only", L"boolean", 0, L"Require top-level windows only (default true)."},
      {L"ownerless_only", L"boolean", 0, L"Require ownerless windows only (default true)."},
      {L"include_minimized", L"boolean", 0, L"Allow minimized/iconic windows in matches (default true)."},
      {L"prefer_foreground", L"boolean", 0, L"Prefer current foreground window when multiple match (default true)."},
      {L"activate_window", L"boolean", 0, L"Bring found window to foreground (default false)."},
      {L"restore_if_minimized", L"boolean", 0, L"When activating, restore minimized window first (default false)."}}},
    {L"DADover::ListWindows",
     L"List Windows",
     L"List top-level windows with hwnd, pid, class, text, exe and coordinates; supports optional filters.",
     &FM_CU_ListWindows,
     {{L"pid", L"integer", 0, L"Optional process id filter."},
      {L"exe_pattern", L"string", 0, L"Optional wildcard executable pattern."},
      {L"window_text", L"string", 0, L"Optional wildcard window text pattern."},
      {L"window_class", L"string", 0, L"Optional wildcard class pattern."},
      {L"top_hwnd", L"integer", 0, L"Optional parent/top hwnd for scope=child."},
      {L"scope", L"string", 0, L"top|child (default top)."},
      {L"visible_only", L"boolean", 0, kVisibleOnlyDesc},
      {L"max_results", L"integer", 0, L"Optional max results (default 100)."}}},
    {L"DADover::LMStudioText",
     L"LM Studio Text Input",
     L"Click LM Studio message input area, optionally clear old input (triple-click + DELETE), paste clipboard "
     L"content, then submit.",
     &LMStudioTextDisabled,
     {{L"hwnd", L"integer", 0, L"Optional LM Studio window handle. Auto-locates if not provided."},
      {L"text", L"string", 0, L"Optional text to place in clipboard before Ctrl+V."},
      {L"clipboard_text", L"string", 0, L"Alias for text."},
      {L"window_text", L"string", 0, L"Optional LM Studio title pattern (default LM Studio*)."},
      {L"window_class", L"string", 0, L"Optional LM Studio class pattern (default Chrome_WidgetWin_1)."},
      {L"exe_pattern", L"string", 0, L"Optional executable pattern (default LM Studio.exe)."},
      {L"offset_from_bottom", L"integer", 0, L"Pixels from window bottom to click (default 80)."},
      {L"button", L"string", 0, L"Mouse button to click (default left)."},
      {L"click_count", L"integer", 0, L"Number of clicks (default 1)."},
      {L"clear_existing", L"boolean", 0, L"Clear existing input before paste via multi-click + DELETE (default true)."},
      {L"clear_click_count", L"integer", 0, L"Number of rapid pre-clear clicks (default 3)."},
      {L"clear_click_interval_ms", L"integer", 0, L"Interval between pre-clear clicks in ms (default 45)."},
      {L"use_sym", L"boolean", 0, L"Use Symbol Recognition (SYM) technology to find input field (default true)."},
      {L"invalidate_cache", L"boolean", 0, L"Force re-detection by invalidating coordinate cache (default false)."},
      {L"activate_window", L"boolean", 0, L"Bring window foreground before action (default true)."},
      {L"send_enter", L"boolean", 0, L"Send submit key combo after paste (default true)."},
      {L"submit_mode", L"string", 0, L"enter|shift_enter|ctrl_enter (default shift_enter)."},
      {L"enter_delay_ms", L"integer", 0, L"Delay before ENTER key in milliseconds (default 200)."},
      {L"submit_delay_ms", L"integer", 0,
       L"Delay before async submit in milliseconds (default 4000). Increase on slow machines."}}},
    {L"DADover::MouseClick",
     L"Mouse Click",
     L"Resolve scaled or relative coordinates and perform real mouse move/click on target window or desktop.",
     &FM_CU_MouseClick,
     {{L"x", L"integer", 1, L"X coordinate from model/system."},
      {L"y", L"integer", 1, L"Y coordinate from model/system."},
      {L"coord_space", L"string", 0, L"window_client|window_full|screen (default window_client)."},
      {L"reference_width", L"integer", 0, L"Reference width of coordinate space (e.g. 1280)."},
      {L"reference_height", L"integer", 0, L"Reference height of coordinate space (e.g. 1024)."},
      {L"hwnd", L"integer", 0, L"Optional target hwnd. Defaults to current located topwindow."},
      {L"button", L"string", 0, L"left|middle|right (default left)."},
      {L"double_click", L"boolean", 0, L"true|false convenience for click_count=2."},
      {L"click_count", L"integer", 0, L"Number of clicks (default 1)."},
      {L"interval_ms", L"integer", 0, L"Pause between clicks for double-click behavior."},
      {L"move_only", L"boolean", 0, L"Only move cursor without clicking."},
      {L"activate_window", L"boolean", 0, L"Bring target window foreground before action (default true)."}}},
    {L"DADover::PatternSearch",
     L"Pattern Search",
     kPatternSearchDescription.c_str(),
     &FM_CU_PatternSearch,
     {{L"pattern_file", L"string", 1, L"Required template image path. Allowed formats: .bmp, .png only."},
      {L"source", L"string", 0, L"desktop|window|rect (default desktop)."},
      {L"hwnd", L"integer", 0, L"Window handle for source=window. Defaults to current topwindow/foreground."},
      {L"mode", L"string", 0, L"For source=window: full|client (default full)."},
      {L"coords", L"string", 0, L"For source=rect: capture area as l,t,r,b."},
      {L"min_confidence", L"number", 0, L"Minimum match confidence 0..1 (default 0.8)."},
      {L"offset_x", L"integer", 0, L"Optional click X offset added to match result."},
      {L"offset_y", L"integer", 0, L"Optional click Y offset added to match result."},
      {L"perform_click", L"boolean", 0, L"Set true to click the resolved point (default false)."},
      {L"button", L"string", 0, L"left|right for click action (default left)."},
      {L"click_count", L"integer", 0, L"Mouse click count when perform_click=true."},
      {L"interval_ms", L"integer", 0, L"Pause between clicks when click_count > 1."},
      {L"move_only", L"boolean", 0, L"Move cursor to position only, no click."},
      {L"activate_window", L"boolean", 0, L"Bring target window to foreground before click (default true)."}}},
    {L"DADover::SetPosAndSize",
     L"Set Position and Size",
     L"Move and/or resize the located top window (or an explicit hwnd).",
     &FM_CU_SetPosAndSize,
     {{L"hwnd", L"integer", 0, L"Optional target hwnd. Defaults to current located topwindow."},
      {L"x", L"integer", 0, L"Optional new screen X for window left."},
      {L"y", L"integer", 0, L"Optional new screen Y for window top."},
      {L"width", L"integer", 0, L"Optional new width in pixels (>0)."},
      {L"height", L"integer", 0, L"Optional new height in pixels (>0)."},
      {L"restore_if_needed", L"boolean", 0,
       L"true|false (default true). Restores minimized/maximized windows before apply."},
      {L"activate_window", L"boolean", 0, L"true|false (default false). Bring window foreground after apply."}}},
    {L"DADover::SetWindowState",
     L"Set Window State",
     L"Set optional window state fields: visible, enabled, iconic, maximized, topmost, position/size, and "
     L"activation.",
     &FM_CU_SetWindowState,
     {{L"hwnd", L"integer", 0, L"Optional target hwnd. Defaults to current located topwindow."},
      {L"visible", L"boolean", 0, L"Optional true|false; show or hide window."},
      {L"enabled", L"boolean", 0, L"Optional true|false; enable or disable window."},
      {L"iconic", L"boolean", 0, L"Optional true|false; minimize when true, restore when false."},
      {L"maximized", L"boolean", 0, L"Optional true|false; maximize when true, restore when false."},
      {L"topmost", L"boolean", 0, L"Optional true|false; toggle always-on-top style."},
      {L"x", L"integer", 0, L"Optional screen X for window left."},
      {L"y", L"integer", 0, L"Optional screen Y for window top."},
      {L"width", L"integer", 0, L"Optional width in pixels (>0)."},
      {L"height", L"integer", 0, L"Optional height in pixels (>0)."},
      {L"activate_window", L"boolean", 0, L"Optional true|false; bring target window foreground at end."}}},
    {L"DADover::Screenshot",
     L"Screenshot",
     L"Capture desktop/window/rect with optional resize and output to file, clipboard, both, or memory "
     L"metadata.",
     &FM_CU_Screenshot,
     {{L"source", L"string", 0, L"desktop|window|rect (default desktop)."},
      {L"target", L"string", 0, L"file|clip|both|memory (default file)."},
      {L"file_path", L"string", 0, L"Output file path. Auto-generated .bmp if omitted."},
      {L"hwnd", L"integer", 0, L"Window handle (integer). For source=window defaults to foreground window."},
      {L"mode", L"string", 0, L"full|client for source=window."},
      {L"method", L"string", 0, L"bitblt|printwindow (window source only)."},
      {L"coords", L"string", 0, L"Rect capture coordinates {l,t,r,b}. Required for source=rect."},
      {L"resize", L"string", 0, L"Non-proportional resize {width,height}."},
      {L"resize_fit", L"string", 0, L"Proportional resize-fit {width,height}."},
      {L"output_memory_key", L"string", 0, L"When target=memory, store metadata under this key."},
      {L"persistence", L"string", 0, kPersistenceDesc},
      {L"to_clipboard", L"boolean", 0, L"When target=memory, also copy image to clipboard."}}},
    {L"DADover::SimKeyPress",
     L"Sim Key Press",
     L"Simulate real keypresses per key with token support or insert via input-buffer mode.",
     &FM_CU_SimKeyPress,
     {{L"sequence", L"string", 1,
       L"Required text/token sequence. Supports {RETURN}, {SHIFT}, {CTRL-DOWN}, {CTRL-UP}, ..."},
      {L"text", L"string", 0, L"Alias for sequence."},
      {L"mode", L"string", 0, L"direct|input_buffer (default direct)."},
      {L"key_delay_ms", L"integer", 0, L"Delay between key presses."},
      {L"hwnd", L"integer", 0, L"Optional target hwnd. Defaults to current located topwindow."},
      {L"activate_window", L"boolean", 0, L"Bring target window foreground before typing (default true)."}}},
};

const ToolTable kTable{"DADover", kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

void INT_RegisterTools_CU(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_CUToolTable() {
    return kTable;
}
