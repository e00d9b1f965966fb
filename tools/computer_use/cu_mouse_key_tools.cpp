// The input tools: MouseClick, PatternSearch and SimKeyPress.
#include <windows.h>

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

using cutool::Bool;
using cutool::Int;
using cutool::Present;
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

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t sep = path.find_last_of("\\/");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) {
        return std::string();
    }
    return plain::Lower(path.substr(dot));
}

// Number of characters of a UTF-8 text (continuation bytes not counted).
int32_t Utf8Length(const std::string& s) {
    int32_t n = 0;
    for (const unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

}  // namespace

int32_t FM_CU_MouseClick(int32_t doc) {
    if (!Present(doc, "x") || !Present(doc, "y")) {
        return MCP_IO_FailedResponse(kMouseClick, "MISSING_PARAM", "Required parameters 'x' and 'y' are missing.");
    }
    const int32_t x = Int(doc, "x", 0);
    const int32_t y = Int(doc, "y", 0);
    const std::string space = plain::Lower(Text(doc, "coord_space", "window_client"));
    const int32_t refW = Int(doc, "reference_width", 0);
    const int32_t refH = Int(doc, "reference_height", 0);
    int32_t hwnd = Int(doc, "hwnd", 0);
    const std::string button = plain::Lower(Text(doc, "button", "left"));
    int32_t clickCount = Int(doc, "click_count", 1);
    if (Bool(doc, "double_click", 0) != 0 && clickCount < 2) {
        clickCount = 2;
    }
    const int32_t intervalMs = Int(doc, "interval_ms", 0);
    const int32_t moveOnly = Bool(doc, "move_only", 0);
    const int32_t activate = Bool(doc, "activate_window", 1);
    if (hwnd == 0) {
        hwnd = CU_GetCurrentTopWindow();
    }
    if (hwnd != 0 && !IsWindow(CU_HwndFromValue(hwnd))) {
        return MCP_IO_FailedResponse(kMouseClick, "INVALID_PARAM", kNotWindowText);
    }
    if (activate != 0 && hwnd != 0) {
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
    const int32_t result = cutool::NewResult(kMouseClick);
    if (result == 0) {
        return cutool::NoDocument(kMouseClick);
    }
    cutool::SetUtf8(result, "button", button);
    cutool::SetUtf8(result, "coord_space", space);
    SetNum(result, "x_input", x);
    SetNum(result, "y_input", y);
    SetNum(result, "reference_width", refW);
    SetNum(result, "reference_height", refH);
    SetNum(result, "resolved_x", sx);
    SetNum(result, "resolved_y", sy);
    SetNum(result, "click_count", moveOnly != 0 ? 0 : clickCount);
    SetNum(result, "move_only", moveOnly);
    SetNum(result, "target_hwnd", hwnd);
    return cutool::Finish(result);
}

int32_t FM_CU_PatternSearch(int32_t doc) {
    std::string patternFile = Text(doc, "pattern_file", "");
    if (patternFile.empty()) {
        patternFile = Text(doc, "pattern", "");
    }
    if (patternFile.empty()) {
        return MCP_IO_FailedResponse(kPatternSearch, "MISSING_PARAM", "Required parameter 'pattern_file' is missing.");
    }
    const std::string ext = LowerExtension(patternFile);
    if (ext != ".bmp" && ext != ".png") {
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_FORMAT",
                                     "pattern_file must be a lossless BMP or PNG image.");
    }
    int32_t patternW = 0;
    int32_t patternH = 0;
    if (CU_GetImageDimensions(patternFile, patternW, patternH) == 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_PATTERN", "Could not read pattern_file dimensions.");
    }
    if (patternW < kCuPatternMinSize || patternW > kCuPatternMaxSize || patternH < kCuPatternMinSize ||
        patternH > kCuPatternMaxSize) {
        const std::string lo = std::to_string(kCuPatternMinSize);
        const std::string hi = std::to_string(kCuPatternMaxSize);
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_SIZE",
                                     "Pattern size must be " + lo + "x" + lo + " to " + hi + "x" + hi + " pixels.");
    }
    // Heap-held: the match list is about 10 KB.
    auto captures = std::make_unique<SearchCaptures>();
    if (CU_LoadImageFileToSymCapture(patternFile, captures->templ) == 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "PATTERN_LOAD_FAILED",
                                     "Could not load template image into capture buffer.");
    }
    const std::string source = plain::Lower(Text(doc, "source", "desktop"));
    if (source != "desktop" && source != "window" && source != "rect") {
        return MCP_IO_FailedResponse(kPatternSearch, "INVALID_PARAM", "source must be one of desktop, window, rect.");
    }
    const int32_t hwndArg = Int(doc, "hwnd", 0);
    const int32_t offsetX = Int(doc, "offset_x", 0);
    const int32_t offsetY = Int(doc, "offset_y", 0);
    const double threshold = ConfidenceThreshold(CU_ArgFloat(doc, cutool::ArgPath("min_confidence"), 0.8f));
    const std::string mode = plain::Lower(Text(doc, "mode", "full")) == "client" ? "client" : "full";
    std::string coords;

    int32_t windowVar = hwndArg;
    int32_t originX = 0;
    int32_t originY = 0;
    if (source == "desktop") {
        const int32_t rc = SYM_CaptureVirtualScreen(captures->frame);
        if (rc != 0) {
            return MCP_IO_FailedResponse(
                kPatternSearch, "CAPTURE_FAILED",
                "Failed to capture desktop: [" + std::to_string(rc) + "] " + INT_CU_SymErrorDetail());
        }
        originX = GetSystemMetrics(SM_XVIRTUALSCREEN);
        originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    } else if (source == "window") {
        if (windowVar == 0) {
            windowVar = CU_GetCurrentTopWindow();
        }
        if (windowVar == 0) {
            windowVar = CU_HwndValue(GetForegroundWindow());
        }
        if (windowVar == 0) {
            return MCP_IO_FailedResponse(kPatternSearch, "WINDOW_NOT_FOUND", "No valid hwnd found for source=window.");
        }
        const HWND h = CU_HwndFromValue(windowVar);
        const int32_t rc = SYM_CaptureChildWindow(h, mode == "client" ? 1 : 0, captures->frame);
        if (rc != 0) {
            return MCP_IO_FailedResponse(
                kPatternSearch, "CAPTURE_FAILED",
                "Failed to capture window: [" + std::to_string(rc) + "] " + INT_CU_SymErrorDetail());
        }
        if (mode == "client") {
            POINT p{0, 0};
            if (!ClientToScreen(h, &p)) {
                return MCP_IO_FailedResponse(kPatternSearch, "COORDS_FAILED",
                                             "Failed to resolve client-screen offset for window source.");
            }
            originX = p.x;
            originY = p.y;
        } else {
            RECT wr{};
            if (!GetWindowRect(h, &wr)) {
                return MCP_IO_FailedResponse(kPatternSearch, "COORDS_FAILED",
                                             "Could not read window rectangle for source=window.");
            }
            originX = wr.left;
            originY = wr.top;
        }
    } else {
        coords = Text(doc, "coords", "");
        if (coords.empty()) {
            return MCP_IO_FailedResponse(kPatternSearch, "MISSING_PARAM",
                                         "source=rect requires coords in l,t,r,b format.");
        }
        RECT rc{};
        if (CU_ParseRectLTRB(coords, rc) == 0 || rc.right <= rc.left || rc.bottom <= rc.top) {
            return MCP_IO_FailedResponse(kPatternSearch, "INVALID_PARAM",
                                         "coords must be in l,t,r,b format with positive width/height.");
        }
        const int32_t code =
            SYM_CaptureScreenInternal(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, captures->frame);
        if (code != 0) {
            return MCP_IO_FailedResponse(
                kPatternSearch, "CAPTURE_FAILED",
                "Failed to capture rect: [" + std::to_string(code) + "] " + INT_CU_SymErrorDetail());
        }
        originX = rc.left;
        originY = rc.top;
    }
    const SymCapture& frame = captures->frame;
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "CAPTURE_FAILED", "No valid capture frame for matching.");
    }
    auto list = std::make_unique<SymMatchList>();
    const int32_t matchCode = SYM_TemplateMatch(frame, captures->templ, threshold, *list);
    if (matchCode != 0) {
        return MCP_IO_FailedResponse(
            kPatternSearch, "MATCH_FAILED",
            "Template matching failed: [" + std::to_string(matchCode) + "] " + INT_CU_SymErrorDetail());
    }
    if (list->count <= 0) {
        return MCP_IO_FailedResponse(kPatternSearch, "PATTERN_NOT_FOUND",
                                     "No match found with current confidence threshold.");
    }
    int32_t best = 0;
    for (int32_t i = 1; i < list->count && i < kSymMaxMatches; ++i) {
        if (list->matches[i].score > list->matches[best].score) {
            best = i;
        }
    }
    const SymMatch& m = list->matches[best];
    const int32_t screenX = m.x + originX;
    const int32_t screenY = m.y + originY;
    const int32_t resolvedX = screenX + offsetX;
    const int32_t resolvedY = screenY + offsetY;
    int32_t targetX = resolvedX;
    int32_t targetY = resolvedY;

    const int32_t performClick = Bool(doc, "perform_click", 0);
    int32_t clickCount = Int(doc, "click_count", 1);
    if (clickCount < 1) {
        clickCount = 1;
    }
    const int32_t intervalMs = Int(doc, "interval_ms", 0);
    const int32_t moveOnly = Bool(doc, "move_only", 0);
    const int32_t activate = Bool(doc, "activate_window", 1);
    const std::string button = plain::Lower(Text(doc, "button", "left")) == "right" ? "right" : "left";
    if (performClick != 0) {
        if (activate != 0 && windowVar != 0) {
            Activate(windowVar);
        }
        int32_t sx = 0;
        int32_t sy = 0;
        if (CU_MouseAction(resolvedX, resolvedY, "screen", 0, 0, 0, button, clickCount, intervalMs, moveOnly, sx, sy) ==
            0) {
            return MCP_IO_FailedResponse(kPatternSearch, "CLICK_FAILED", "Could not click computed match position.");
        }
        targetX = sx;
        targetY = sy;
    }
    RECT capture{originX, originY, originX + frame.width, originY + frame.height};
    if (source == "window" && mode == "full") {
        RECT wr{};
        if (GetWindowRect(CU_HwndFromValue(windowVar), &wr)) {
            capture = wr;
        }
    }

    const int32_t result = cutool::NewResult(kPatternSearch);
    if (result == 0) {
        return cutool::NoDocument(kPatternSearch);
    }
    cutool::SetUtf8(result, "pattern_file", patternFile);
    SetNum(result, "pattern_width", patternW);
    SetNum(result, "pattern_height", patternH);
    SetNum(result, "search_source_width", frame.width);
    SetNum(result, "search_source_height", frame.height);
    cutool::SetUtf8(result, "source", source);
    SetNum(result, "source_hwnd", windowVar);
    cutool::SetUtf8(result, "source_mode", mode);
    cutool::SetUtf8(result, "coords", coords);
    cutool::SetRect(result, "capture", capture);
    SetNum(result, "match.raw_x", m.x);
    SetNum(result, "match.raw_y", m.y);
    SetNum(result, "match.screen_x", screenX);
    SetNum(result, "match.screen_y", screenY);
    SetNum(result, "match.width", m.width);
    SetNum(result, "match.height", m.height);
    SetNum(result, "match.confidence", m.score);
    SetNum(result, "match.count", list->count);
    SetNum(result, "match.rank", best + 1);
    SetNum(result, "offset_x", offsetX);
    SetNum(result, "offset_y", offsetY);
    SetNum(result, "min_confidence", threshold);
    SetNum(result, "resolved_x", resolvedX);
    SetNum(result, "resolved_y", resolvedY);
    SetNum(result, "target_x", targetX);
    SetNum(result, "target_y", targetY);
    cutool::SetUtf8(result, "perform_click", performClick != 0 ? "true" : "false");
    cutool::SetUtf8(result, "move_only", moveOnly != 0 ? "true" : "false");
    cutool::SetUtf8(result, "button", button);
    cutool::SetUtf8(result, "click_count", performClick != 0 ? std::to_string(clickCount) : "0");
    return cutool::Finish(result);
}

int32_t FM_CU_SimKeyPress(int32_t doc) {
    std::string sequence = cutool::RawText(doc, "sequence");
    if (plain::Trim(sequence).empty()) {
        sequence = cutool::RawText(doc, "text");
    }
    if (plain::Trim(sequence).empty()) {
        return MCP_IO_FailedResponse(kSimKeyPress, "MISSING_PARAM",
                                     "Required parameter 'sequence' or 'text' is missing.");
    }
    const std::string mode = plain::Lower(Text(doc, "mode", "direct"));
    int32_t delay = Int(doc, "key_delay_ms", kDefaultKeyDelayMs);
    if (delay < 0) {
        delay = 0;
    }
    int32_t hwnd = Int(doc, "hwnd", 0);
    if (hwnd == 0) {
        hwnd = CU_GetCurrentTopWindow();
    }
    if (hwnd != 0 && !IsWindow(CU_HwndFromValue(hwnd))) {
        return MCP_IO_FailedResponse(kSimKeyPress, "INVALID_PARAM", kNotWindowText);
    }
    if (Bool(doc, "activate_window", 1) != 0 && hwnd != 0) {
        Activate(hwnd);
    }
    if (CU_SendText(sequence, mode, delay) == 0) {
        return MCP_IO_FailedResponse(kSimKeyPress, "PASTE_FAILED", "Could not place the text on the clipboard.");
    }
    if (hwnd != 0) {
        CU_SetCurrentTopWindow(hwnd);
    }
    const int32_t result = cutool::NewResult(kSimKeyPress);
    if (result == 0) {
        return cutool::NoDocument(kSimKeyPress);
    }
    cutool::SetUtf8(result, "mode", mode);
    SetNum(result, "key_delay_ms", delay);
    SetNum(result, "target_hwnd", hwnd);
    SetNum(result, "sequence_length", Utf8Length(sequence));
    return cutool::Finish(result);
}
