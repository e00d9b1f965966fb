// The input tools: MouseClick, PatternSearch and SimKeyPress.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "tools/computer_use/recognition/sym_capture.h"
#include "tools/computer_use/recognition/sym_match.h"
#include "tools/computer_use/cu_image.h"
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

constexpr uint32_t kActivateSettleMs = 80;  // after SetForegroundWindow, before the input
constexpr int32_t kDefaultKeyDelayMs = 35;
constexpr double kDefaultConfidence = 0.8;

constexpr const char* kMouseClick = "DADover::MouseClick";
constexpr const char* kPatternSearch = "DADover::PatternSearch";
constexpr const char* kSimKeyPress = "DADover::SimKeyPress";
constexpr const char* kNotWindowText = "Provided hwnd is not a valid window.";

void Activate(int32_t hwnd) {
    SetForegroundWindow(CU_HwndFromValue(hwnd));
    CU_Sleep(kActivateSettleMs);
}

// The screen-recognition module's last error on this thread, or "No details.".
std::string INT_CU_SymErrorDetail() {
    const std::string detail = plain::Trim(SYM_GetLastError());
    return detail.empty() ? std::string("No details.") : SYM_GetLastError();
}

// Threshold of a min_confidence argument: 0 or less the default, up to 1 as it is, up to 100 a percentage,
// above that 1.0 (only exact matches).
double ConfidenceThreshold(float value) {
    const double v = static_cast<double>(value);
    if (v <= 0.0) {
        return kDefaultConfidence;
    }
    if (v <= 1.0) {
        return v;
    }
    if (v <= 100.0) {
        return v / 100.0;
    }
    return 1.0;
}

// The two pictures of one search; both pixel buffers are released whatever path the handler leaves by.
struct SearchCaptures {
    SymCapture templ;
    SymCapture frame;
    ~SearchCaptures() {
        SYM_FreeCapture(templ);
        SYM_FreeCapture(frame);
    }
};

// Number of characters of a UTF-8 text (continuation bytes not counted).
int32_t Utf8Length(const std::string& s) {
    int32_t n = 0;
    for (const unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// The arguments of one pattern search, read up front (reading has no effects; the checks keep their order).
struct PatternSearchRequest {
    std::string patternFile;
    int32_t patternW = 0;
    int32_t patternH = 0;
    std::string source;
    int32_t hwnd = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    double threshold = kDefaultConfidence;
    std::string mode;
    int32_t performClick = 0;
    int32_t clickCount = 1;
    int32_t intervalMs = 0;
    int32_t moveOnly = 0;
    int32_t activate = 1;
    std::string button;
};

// Where the searched frame lies on the screen, the window it shows and the rectangle text it was cut by.
struct SearchFrame {
    int32_t window = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    std::string coords;
};

// "pattern_file" (or "pattern"): a lossless picture within the size bounds. 0 when usable, else the FAILED
// response.
int32_t ReadPattern(const ToolArgs& args, PatternSearchRequest& r) {
    r.patternFile = Text(args, "pattern_file", "");
    if (r.patternFile.empty()) {
        r.patternFile = Text(args, "pattern", "");
    }
    if (r.patternFile.empty()) {
        return MCP_IO_FailedResponse(kPatternSearch, "MISSING_PARAM", "Required parameter 'pattern_file' is missing.");
    }
    const std::string ext = plain::LowerExtension(r.patternFile);
    if (ext != ".bmp" && ext != ".png") {
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_FORMAT",
                                     "pattern_file must be a lossless BMP or PNG image.");
    }
    if (CU_GetImageDimensions(r.patternFile, r.patternW, r.patternH) == 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_PATTERN", "Could not read pattern_file dimensions.");
    }
    if (r.patternW < kCuPatternMinSize || r.patternW > kCuPatternMaxSize || r.patternH < kCuPatternMinSize ||
        r.patternH > kCuPatternMaxSize) {
        const std::string lo = std::to_string(kCuPatternMinSize);
        const std::string hi = std::to_string(kCuPatternMaxSize);
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_SIZE",
                                     "Pattern size must be " + lo + "x" + lo + " to " + hi + "x" + hi + " pixels.");
    }
    return 0;
}

void ReadSearchOptions(const ToolArgs& args, PatternSearchRequest& r) {
    r.source = plain::Lower(Text(args, "source", "desktop"));
    r.hwnd = Int(args, "hwnd", 0);
    r.offsetX = Int(args, "offset_x", 0);
    r.offsetY = Int(args, "offset_y", 0);
    r.threshold = ConfidenceThreshold(cutool::Float(args, "min_confidence", 0.8f));
    r.mode = plain::Lower(Text(args, "mode", "full")) == "client" ? "client" : "full";
    r.performClick = args.Flag("perform_click", false) ? 1 : 0;
    r.clickCount = std::max(Int(args, "click_count", 1), 1);
    r.intervalMs = Int(args, "interval_ms", 0);
    r.moveOnly = args.Flag("move_only", false) ? 1 : 0;
    r.activate = args.Flag("activate_window", true) ? 1 : 0;
    r.button = plain::Lower(Text(args, "button", "left")) == "right" ? "right" : "left";
}

int32_t CaptureFailed(const char* what, int32_t code) {
    return MCP_IO_FailedResponse(
        kPatternSearch, "CAPTURE_FAILED",
        std::string("Failed to capture ") + what + ": [" + std::to_string(code) + "] " + INT_CU_SymErrorDetail());
}

// source=window: the given window, else the current top window, else the foreground window; the frame's origin is
// its client area's or its whole rectangle's corner by "mode".
int32_t CaptureWindowFrame(const PatternSearchRequest& r, SymCapture& frame, SearchFrame& where) {
    where.window = r.hwnd;
    if (where.window == 0) {
        where.window = CU_GetCurrentTopWindow();
    }
    if (where.window == 0) {
        where.window = CU_HwndValue(GetForegroundWindow());
    }
    if (where.window == 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "WINDOW_NOT_FOUND", "No valid hwnd found for source=window.");
    }
    const HWND h = CU_HwndFromValue(where.window);
    if (const int32_t rc = SYM_CaptureChildWindow(h, r.mode == "client" ? 1 : 0, frame); rc != 0) {
        return CaptureFailed("window", rc);
    }
    if (r.mode == "client") {
        POINT p{0, 0};
        if (!ClientToScreen(h, &p)) {
            return MCP_IO_FailedResponse(kPatternSearch, "COORDS_FAILED",
                                         "Failed to resolve client-screen offset for window source.");
        }
        where.originX = p.x;
        where.originY = p.y;
        return 0;
    }
    RECT wr{};
    if (!GetWindowRect(h, &wr)) {
        return MCP_IO_FailedResponse(kPatternSearch, "COORDS_FAILED",
                                     "Could not read window rectangle for source=window.");
    }
    where.originX = wr.left;
    where.originY = wr.top;
    return 0;
}

// source=rect: the "coords" rectangle of the screen.
int32_t CaptureRectFrame(const ToolArgs& args, SymCapture& frame, SearchFrame& where) {
    where.coords = Text(args, "coords", "");
    if (where.coords.empty()) {
        return MCP_IO_FailedResponse(kPatternSearch, "MISSING_PARAM", "source=rect requires coords in l,t,r,b format.");
    }
    RECT rc{};
    if (CU_ParseRectLTRB(where.coords, rc) == 0 || rc.right <= rc.left || rc.bottom <= rc.top) {
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_PARAM",
                                     "coords must be in l,t,r,b format with positive width/height.");
    }
    if (const int32_t code = SYM_CaptureScreenInternal(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, frame);
        code != 0) {
        return CaptureFailed("rect", code);
    }
    where.originX = rc.left;
    where.originY = rc.top;
    return 0;
}

// The frame to search, by "source"; 0 when captured, else the FAILED response.
int32_t CaptureSearchFrame(const ToolArgs& args, const PatternSearchRequest& r, SymCapture& frame, SearchFrame& where) {
    where.window = r.hwnd;
    if (r.source == "window") {
        return CaptureWindowFrame(r, frame, where);
    }
    if (r.source == "rect") {
        return CaptureRectFrame(args, frame, where);
    }
    if (const int32_t rc = SYM_CaptureVirtualScreen(frame); rc != 0) {
        return CaptureFailed("desktop", rc);
    }
    where.originX = GetSystemMetrics(SM_XVIRTUALSCREEN);
    where.originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return 0;
}

// The index of the best-scoring match (the first of equals).
int32_t BestMatch(const SymMatchList& list) {
    int32_t best = 0;
    for (int32_t i = 1; i < list.count && i < kSymMaxMatches; ++i) {
        if (list.matches[i].score > list.matches[best].score) {
            best = i;
        }
    }
    return best;
}

// "perform_click": clicks (or moves to) the resolved point; `target` becomes where the cursor went. 0 when done or
// not asked for, else the FAILED response.
int32_t ClickMatch(const PatternSearchRequest& r, int32_t window, POINT resolved, POINT& target) {
    target = resolved;
    if (r.performClick == 0) {
        return 0;
    }
    if (r.activate != 0 && window != 0) {
        Activate(window);
    }
    int32_t sx = 0;
    int32_t sy = 0;
    if (CU_MouseAction(resolved.x, resolved.y, "screen", 0, 0, 0, r.button, r.clickCount, r.intervalMs, r.moveOnly, sx,
                       sy) == 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "CLICK_FAILED", "Could not click computed match position.");
    }
    target = POINT{sx, sy};
    return 0;
}

// The screen rectangle the frame shows: a whole window's own rectangle, else the frame at its origin.
RECT CapturedRect(const PatternSearchRequest& r, const SearchFrame& where, const SymCapture& frame) {
    RECT capture{where.originX, where.originY, where.originX + frame.width, where.originY + frame.height};
    if (r.source == "window" && r.mode == "full") {
        RECT wr{};
        if (GetWindowRect(CU_HwndFromValue(where.window), &wr)) {
            capture = wr;
        }
    }
    return capture;
}

int32_t AnswerPatternSearch(const PatternSearchRequest& r,
                            const SearchFrame& where,
                            const SymCapture& frame,
                            const SymMatchList& list,
                            int32_t best,
                            POINT resolved,
                            POINT target) {
    const ToolPayload result = cutool::NewResult(kPatternSearch);
    if (!result) {
        return cutool::NoDocument(kPatternSearch);
    }
    const int32_t out = result.doc();
    const SymMatch& m = list.matches[best];
    cutool::SetUtf8(out, "pattern_file", r.patternFile);
    SetNum(out, "pattern_width", r.patternW);
    SetNum(out, "pattern_height", r.patternH);
    SetNum(out, "search_source_width", frame.width);
    SetNum(out, "search_source_height", frame.height);
    cutool::SetUtf8(out, "source", r.source);
    SetNum(out, "source_hwnd", where.window);
    cutool::SetUtf8(out, "source_mode", r.mode);
    cutool::SetUtf8(out, "coords", where.coords);
    cutool::SetRect(out, "capture", CapturedRect(r, where, frame));
    SetNum(out, "match.raw_x", m.x);
    SetNum(out, "match.raw_y", m.y);
    SetNum(out, "match.screen_x", m.x + where.originX);
    SetNum(out, "match.screen_y", m.y + where.originY);
    SetNum(out, "match.width", m.width);
    SetNum(out, "match.height", m.height);
    SetNum(out, "match.confidence", m.score);
    SetNum(out, "match.count", list.count);
    SetNum(out, "match.rank", best + 1);
    SetNum(out, "offset_x", r.offsetX);
    SetNum(out, "offset_y", r.offsetY);
    SetNum(out, "min_confidence", r.threshold);
    SetNum(out, "resolved_x", resolved.x);
    SetNum(out, "resolved_y", resolved.y);
    SetNum(out, "target_x", target.x);
    SetNum(out, "target_y", target.y);
    cutool::SetUtf8(out, "perform_click", r.performClick != 0 ? "true" : "false");
    cutool::SetUtf8(out, "move_only", r.moveOnly != 0 ? "true" : "false");
    cutool::SetUtf8(out, "button", r.button);
    cutool::SetUtf8(out, "click_count", r.performClick != 0 ? std::to_string(r.clickCount) : "0");
    return cutool::Finish(result);
}

}  // namespace

int32_t FM_CU_MouseClick(int32_t doc) {
    const ToolArgs args(doc);
    if (!args.Has("x") || !args.Has("y")) {
        return MCP_IO_FailedResponse(kMouseClick, "MISSING_PARAM", "Required parameters 'x' and 'y' are missing.");
    }
    const int32_t x = Int(args, "x", 0);
    const int32_t y = Int(args, "y", 0);
    const std::string space = plain::Lower(Text(args, "coord_space", "window_client"));
    const int32_t refW = Int(args, "reference_width", 0);
    const int32_t refH = Int(args, "reference_height", 0);
    int32_t hwnd = Int(args, "hwnd", 0);
    const std::string button = plain::Lower(Text(args, "button", "left"));
    int32_t clickCount = Int(args, "click_count", 1);
    if (args.Flag("double_click", false) && clickCount < 2) {
        clickCount = 2;
    }
    const int32_t intervalMs = Int(args, "interval_ms", 0);
    const int32_t moveOnly = args.Flag("move_only", false) ? 1 : 0;
    const bool activate = args.Flag("activate_window", true);
    if (hwnd == 0) {
        hwnd = CU_GetCurrentTopWindow();
    }
    if (hwnd != 0 && !IsWindow(CU_HwndFromValue(hwnd))) {
        return MCP_IO_FailedResponse(kMouseClick, "INVALID_PARAM", kNotWindowText);
    }
    if (activate && hwnd != 0) {
        Activate(hwnd);
    }
    int32_t sx = 0;
    int32_t sy = 0;
    if (CU_MouseAction(x, y, space, refW, refH, hwnd, button, clickCount, intervalMs, moveOnly, sx, sy) == 0) {
        return MCP_IO_FailedResponse(kMouseClick, "CLICK_FAILED",
                                     "Failed to resolve coordinates or perform mouse action.");
    }
    if (hwnd != 0) {
        CU_SetCurrentTopWindow(hwnd);
    }
    const ToolPayload result = cutool::NewResult(kMouseClick);
    if (!result) {
        return cutool::NoDocument(kMouseClick);
    }
    cutool::SetUtf8(result.doc(), "button", button);
    cutool::SetUtf8(result.doc(), "coord_space", space);
    SetNum(result.doc(), "x_input", x);
    SetNum(result.doc(), "y_input", y);
    SetNum(result.doc(), "reference_width", refW);
    SetNum(result.doc(), "reference_height", refH);
    SetNum(result.doc(), "resolved_x", sx);
    SetNum(result.doc(), "resolved_y", sy);
    SetNum(result.doc(), "click_count", moveOnly != 0 ? 0 : clickCount);
    SetNum(result.doc(), "move_only", moveOnly);
    SetNum(result.doc(), "target_hwnd", hwnd);
    return cutool::Finish(result);
}

int32_t FM_CU_PatternSearch(int32_t doc) {
    const ToolArgs args(doc);
    PatternSearchRequest r;
    if (const int32_t failure = ReadPattern(args, r); failure != 0) {
        return failure;
    }
    // Heap-held: the match list is about 10 KB.
    auto captures = std::make_unique<SearchCaptures>();
    if (CU_LoadImageFileToSymCapture(r.patternFile, captures->templ) == 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "PATTERN_LOAD_FAILED",
                                     "Could not load template image into capture buffer.");
    }
    ReadSearchOptions(args, r);
    if (r.source != "desktop" && r.source != "window" && r.source != "rect") {
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_PARAM", "source must be one of desktop, window, rect.");
    }
    SearchFrame where;
    if (const int32_t failure = CaptureSearchFrame(args, r, captures->frame, where); failure != 0) {
        return failure;
    }
    const SymCapture& frame = captures->frame;
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "CAPTURE_FAILED", "No valid capture frame for matching.");
    }
    auto list = std::make_unique<SymMatchList>();
    if (const int32_t matchCode = SYM_TemplateMatch(frame, captures->templ, r.threshold, *list); matchCode != 0) {
        return MCP_IO_FailedResponse(
            kPatternSearch, "MATCH_FAILED",
            "Template matching failed: [" + std::to_string(matchCode) + "] " + INT_CU_SymErrorDetail());
    }
    if (list->count <= 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "PATTERN_NOT_FOUND",
                                     "No match found with current confidence threshold.");
    }
    const int32_t best = BestMatch(*list);
    const SymMatch& m = list->matches[best];
    const POINT resolved{m.x + where.originX + r.offsetX, m.y + where.originY + r.offsetY};
    POINT target{};
    if (const int32_t failure = ClickMatch(r, where.window, resolved, target); failure != 0) {
        return failure;
    }
    return AnswerPatternSearch(r, where, frame, *list, best, resolved, target);
}

int32_t FM_CU_SimKeyPress(int32_t doc) {
    const ToolArgs args(doc);
    std::string sequence = cutool::RawText(args, "sequence");
    if (plain::Trim(sequence).empty()) {
        sequence = cutool::RawText(args, "text");
    }
    if (plain::Trim(sequence).empty()) {
        return MCP_IO_FailedResponse(kSimKeyPress, "MISSING_PARAM",
                                     "Required parameter 'sequence' or 'text' is missing.");
    }
    const std::string mode = plain::Lower(Text(args, "mode", "direct"));
    int32_t delay = Int(args, "key_delay_ms", kDefaultKeyDelayMs);
    if (delay < 0) {
        delay = 0;
    }
    int32_t hwnd = Int(args, "hwnd", 0);
    if (hwnd == 0) {
        hwnd = CU_GetCurrentTopWindow();
    }
    if (hwnd != 0 && !IsWindow(CU_HwndFromValue(hwnd))) {
        return MCP_IO_FailedResponse(kSimKeyPress, "INVALID_PARAM", kNotWindowText);
    }
    if (args.Flag("activate_window", true) && hwnd != 0) {
        Activate(hwnd);
    }
    if (CU_SendText(sequence, mode, delay) == 0) {
        return MCP_IO_FailedResponse(kSimKeyPress, "PASTE_FAILED", "Could not place the text on the clipboard.");
    }
    if (hwnd != 0) {
        CU_SetCurrentTopWindow(hwnd);
    }
    const ToolPayload result = cutool::NewResult(kSimKeyPress);
    if (!result) {
        return cutool::NoDocument(kSimKeyPress);
    }
    cutool::SetUtf8(result.doc(), "mode", mode);
    SetNum(result.doc(), "key_delay_ms", delay);
    SetNum(result.doc(), "target_hwnd", hwnd);
    SetNum(result.doc(), "sequence_length", Utf8Length(sequence));
    return cutool::Finish(result);
}
