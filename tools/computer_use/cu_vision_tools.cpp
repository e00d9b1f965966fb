// The vision tools: AnalyzeScreenshot (one question about a picture) and LocateGUIElement (screen coordinates of a
// described element, found by asking a vision model for grid cells of ever smaller regions of a screenshot).
//
// Both take their picture from "file_path" or from the record that DADover::Screenshot stored under a memory key.
// The locator writes each region it shows the model as a PNG into the capture folder and deletes it right after
// the request. Nothing else is kept; the current top window is set when the locator used a live top window.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_capture_files.h"
#include "tools/computer_use/cu_gui_locate.h"
#include "tools/computer_use/cu_image.h"
#include "tools/computer_use/cu_input.h"
#include "tools/computer_use/cu_region.h"
#include "tools/computer_use/cu_tool_common.h"
#include "tools/computer_use/cu_tools.h"
#include "tools/computer_use/cu_vision.h"
#include "tools/computer_use/cu_windows.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/system/memory_store.h"

using cutool::Int;
using cutool::SetNum;
using cutool::SetUtf8;
using cutool::Text;

namespace {

constexpr const char* kAnalyze = "DADover::AnalyzeScreenshot";
constexpr const char* kLocate = "DADover::LocateGUIElement";
constexpr const char* kDefaultPictureKey = "CU::LastScreenshot";

// Bounds of the locator's numeric arguments: enough for any sensible search, few enough requests per call.
constexpr int32_t kMaxGridSide = 12;
constexpr int32_t kMaxIterations = 8;
constexpr int32_t kMaxVerifyPasses = 6;
constexpr int32_t kMinVerifyRadius = 8;
constexpr int32_t kMaxVerifyRadius = 2000;
constexpr int32_t kMaxRecoveryPasses = 4;
constexpr int32_t kMinCellPixels = 4;  // refinement stops before a grid cell would be smaller than this

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(HTP_Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Stores the result object's compact JSON under key; 0 when the store refuses it.
int32_t StoreResult(const ToolPayload& result, const std::string& key, int32_t permanent) {
    return MCP_MemoryStore(key, result.Serialize(), permanent, 0, 0) == 1 ? 1 : 0;
}

// The picture a vision tool works on, with what the screenshot tool recorded about it.
struct Picture {
    std::string path;
    std::string captureId;
    std::string memoryKey;  // the key it came from; "" for file_path
    std::string source;
    std::string mode;
    int32_t hwnd = 0;
    RECT screen{};  // captured screen rectangle; empty when unknown
    int32_t width = 0;
    int32_t height = 0;
};

// Reads "file_path", else the record under "memory_key"; 0 when found, else the FAILED response.
int32_t FindPicture(const ToolArgs& args, const char* tool, bool captureRecord, Picture& p) {
    p.path = Text(args, "file_path", "");
    if (p.path.empty()) {
        p.memoryKey = Text(args, "memory_key", "");
        if (p.memoryKey.empty()) {
            p.memoryKey = kDefaultPictureKey;
        }
        const int32_t found =
            captureRecord ? CU_RecallCaptureRecord(p.memoryKey, p.path, p.captureId, p.hwnd, p.source, p.mode, p.screen)
                          : CU_RecallImageFileRef(p.memoryKey, p.path, p.captureId);
        if (found == 0) {
            return MCP_IO_FailedResponse(tool, "NO_IMAGE",
                                         "No image: file_path is empty and memory key '" + p.memoryKey +
                                             "' holds no file path (take a DADover::Screenshot first).");
        }
    }
    if (!FileExists(p.path)) {
        return MCP_IO_FailedResponse(tool, "FILE_NOT_FOUND", "Image file not found: " + p.path);
    }
    return 0;
}

// The picture, when it came from a record, and where it came from.
void SetPictureMembers(int32_t result, const Picture& p) {
    SetUtf8(result, "file_path", p.path);
    if (!p.captureId.empty()) {
        SetUtf8(result, "capture_id", p.captureId);
    }
    if (!p.memoryKey.empty()) {
        SetUtf8(result, "memory_key", p.memoryKey);
    }
}

// "output_memory_key" and "persistence": records the key in the result and stores the result under it. 0 when
// done or not asked for, else the FAILED response.
int32_t StoreIfAsked(const ToolArgs& args, const ToolPayload& result, const char* tool) {
    const std::string key = Text(args, "output_memory_key", "");
    if (key.empty()) {
        return 0;
    }
    const int32_t permanent = CU_IsPermanentWord(Text(args, "persistence", "temp"));
    SetUtf8(result.doc(), "output_memory_key", key);
    SetUtf8(result.doc(), "persistence", permanent != 0 ? "permanent" : "temp");
    if (StoreResult(result, key, permanent) == 0) {
        return MCP_IO_FailedResponse(tool, "STORE_FAILED", "The result could not be stored under " + key + ".");
    }
    return 0;
}

// --- the locator

struct LocateArgs {
    std::string target;
    std::string providerWord;
    std::string modelText;
    float temperature = 0.1f;
    int32_t maxTokens = 160;
    int32_t cols = 4;
    int32_t rows = 4;
    int32_t iterations = 3;
    int32_t topHwnd = 0;
    int32_t preferClient = 1;
    int32_t tryChild = 1;
    int32_t verify = 1;
    int32_t verifyRequired = 0;
    int32_t verifyPasses = 2;
    int32_t verifyRadius = 120;
    int32_t recovery = 1;
    int32_t recoveryPasses = 2;
};

void ReadLocateArgs(const ToolArgs& args, LocateArgs& a) {
    a.target = Text(args, "target", "");
    a.providerWord = Text(args, "vision_provider", "auto");
    a.modelText = Text(args, "model", "");
    a.temperature = cutool::Float(args, "temperature", 0.1f);
    a.maxTokens = Int(args, "max_tokens", 160);
    a.cols = std::clamp(Int(args, "grid_cols", 4), 1, kMaxGridSide);
    a.rows = std::clamp(Int(args, "grid_rows", 4), 1, kMaxGridSide);
    a.iterations = std::clamp(Int(args, "iterations", 3), 1, kMaxIterations);
    a.topHwnd = Int(args, "top_hwnd", 0);
    a.preferClient = args.Flag("prefer_client_area", true) ? 1 : 0;
    a.tryChild = args.Flag("try_child_lookup", true) ? 1 : 0;
    a.verify = args.Flag("verify_vision", true) ? 1 : 0;
    a.verifyRequired = args.Flag("verify_required", false) ? 1 : 0;
    a.verifyPasses = std::clamp(Int(args, "verify_passes", 2), 1, kMaxVerifyPasses);
    a.verifyRadius = std::clamp(Int(args, "verify_radius", 120), kMinVerifyRadius, kMaxVerifyRadius);
    a.recovery = args.Flag("recovery_quadrant_search", true) ? 1 : 0;
    a.recoveryPasses = std::clamp(Int(args, "recovery_passes", 2), 0, kMaxRecoveryPasses);
}

// How picture pixels relate to the screen: the captured rectangle of the record, else the given window's client
// area (client captures) or whole rectangle, else none (picture coordinates are reported as they are).
struct Mapping {
    const char* kind = "none";
    RECT screen{};
    int32_t width = 1;
    int32_t height = 1;

    bool known() const { return screen.right > screen.left && screen.bottom > screen.top; }
    POINT ToScreen(int32_t x, int32_t y) const {
        if (!known()) {
            return POINT{x, y};
        }
        const double sx = static_cast<double>(screen.right - screen.left) / width;
        const double sy = static_cast<double>(screen.bottom - screen.top) / height;
        return POINT{screen.left + static_cast<LONG>(std::nearbyint(x * sx)),
                     screen.top + static_cast<LONG>(std::nearbyint(y * sy))};
    }
    POINT ToPicture(int32_t x, int32_t y) const {
        if (!known()) {
            return POINT{x, y};
        }
        const double sx = static_cast<double>(width) / (screen.right - screen.left);
        const double sy = static_cast<double>(height) / (screen.bottom - screen.top);
        return POINT{static_cast<LONG>(std::nearbyint((x - screen.left) * sx)),
                     static_cast<LONG>(std::nearbyint((y - screen.top) * sy))};
    }
};

RECT ClientScreenRect(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT a{client.left, client.top};
    POINT b{client.right, client.bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

Mapping MakeMapping(const Picture& p, int32_t topHwnd) {
    Mapping m;
    m.width = p.width;
    m.height = p.height;
    if (p.screen.right > p.screen.left && p.screen.bottom > p.screen.top) {
        m.kind = "capture_rect";
        m.screen = p.screen;
    } else if (topHwnd != 0) {
        const HWND window = CU_HwndFromValue(topHwnd);
        if (p.mode == "client") {
            m.kind = "client_rect";
            m.screen = ClientScreenRect(window);
        } else {
            m.kind = "window_rect";
            GetWindowRect(window, &m.screen);
        }
    }
    return m;
}

// The part of the picture that shows the window's client area, when the picture shows more than that; else the
// whole picture.
RECT StartRegion(const Picture& p, const Mapping& m, int32_t topHwnd, int32_t preferClient) {
    RECT whole{0, 0, p.width, p.height};
    if (preferClient == 0 || topHwnd == 0 || p.mode == "client" || !m.known()) {
        return whole;
    }
    const RECT client = ClientScreenRect(CU_HwndFromValue(topHwnd));
    const POINT a = m.ToPicture(client.left, client.top);
    const POINT b = m.ToPicture(client.right, client.bottom);
    RECT region{std::max<LONG>(a.x, 0), std::max<LONG>(a.y, 0), std::min<LONG>(b.x, p.width),
                std::min<LONG>(b.y, p.height)};
    return region.right - region.left >= 2 && region.bottom - region.top >= 2 ? region : whole;
}

// Asks the vision model about one region of the picture, shown as a PNG crop in the capture folder that is deleted
// after the request. Counts requests and keeps the resolved provider, model and the last error.
class Asker {
  public:
    Asker(const LocateArgs& args, const Picture& picture) : a_(args), p_(picture) {}

    std::string Ask(const RECT& region, const std::string& prefix, const std::string& prompt) {
        const std::string crop =
            CU_CaptureFolder() + prefix + CU_CaptureTimeStamp() + "_" + std::to_string(++requests_) + ".png";
        CreateDirectoryW(HTP_Utf8ToWide(CU_CaptureFolder()).c_str(), nullptr);
        if (CU_CropImageFile(p_.path, crop, region.left, region.top, region.right - region.left,
                             region.bottom - region.top) == 0) {
            DeleteFileW(HTP_Utf8ToWide(crop).c_str());
            error_ = "Could not write the picture region to " + crop + ".";
            return std::string();
        }
        const std::wstring answer = CU_VisionRequest(a_.modelText, a_.providerWord, HTP_Utf8ToWide(prompt), crop,
                                                     a_.temperature, a_.maxTokens, provider_, model_, error_);
        DeleteFileW(HTP_Utf8ToWide(crop).c_str());
        return plain::Trim(HTP_WideToUtf8(answer));
    }

    int32_t requests() const { return requests_; }
    const std::string& provider() const { return provider_; }
    const std::string& model() const { return model_; }
    const std::string& error() const { return error_; }

  private:
    const LocateArgs& a_;
    const Picture& p_;
    int32_t requests_ = 0;
    std::string provider_;
    std::string model_;
    std::string error_;
};

std::string GridPrompt(const LocateArgs& a) {
    const std::string c = std::to_string(a.cols);
    const std::string r = std::to_string(a.rows);
    return "Locate this GUI element in the image: " + a.target + ". The image is divided into a grid of " + c +
           " equal columns and " + r + " equal rows; columns are numbered 1.." + c + " from left to right, rows 1.." +
           r + " from top to bottom. Which cell holds the center of the element? Return ONLY: col,row (1-based).";
}

std::string VerifyPrompt(const LocateArgs& a) {
    return "Is this GUI element visible in the image: " + a.target +
           "? present is 1 when it is visible, else 0; quadrant is where its center lies: center, top_left, "
           "top_right, bottom_left, bottom_right, left, right, top or bottom. Return ONLY: present,quadrant";
}

std::string QuadrantPrompt(const LocateArgs& a) {
    return "Locate this GUI element in the image: " + a.target +
           ". Quadrants: 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right. Return ONLY one integer 1..4 for "
           "the quadrant most likely containing the target center.";
}

struct GridOutcome {
    RECT cell{};
    int32_t iterations = 0;  // answers that narrowed the region
    std::string failure;     // why the first iteration gave nothing; "" otherwise
    std::string code;
};

// Narrows `region` cell by cell. A later iteration that fails keeps the cell found so far.
GridOutcome RefineByGrid(Asker& asker, const LocateArgs& a, RECT region, const std::string& prefix) {
    GridOutcome out;
    out.cell = region;
    for (int32_t i = 0; i < a.iterations; ++i) {
        if ((out.cell.right - out.cell.left) / a.cols < kMinCellPixels ||
            (out.cell.bottom - out.cell.top) / a.rows < kMinCellPixels) {
            break;
        }
        const std::string answer = asker.Ask(out.cell, prefix, GridPrompt(a));
        int32_t col = 0;
        int32_t row = 0;
        if (answer.empty() || CU_ParseTwoInts(answer, col, row) == 0 || col < 1 || row < 1) {
            if (i == 0) {
                out.code = answer.empty() ? "VISION_FAILED" : "INVALID_VISION_ANSWER";
                out.failure = answer.empty() ? "Vision request failed: " + asker.error()
                                             : "The vision model's grid answer could not be read: " + answer;
            }
            break;
        }
        RECT next{};
        CU_RefineGridCell(out.cell, std::to_string(col) + ":" + std::to_string(row), a.cols, a.rows, next);
        out.cell = next;
        ++out.iterations;
    }
    return out;
}

POINT Center(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct VerifyOutcome {
    int32_t verified = 0;
    int32_t passes = 0;
    std::string lastAnswer;
};

// Shows the model a patch around the point; a present element off the patch's centre moves the point half a
// radius that way and the next pass looks again. Only a present element at the centre confirms the point.
VerifyOutcome VerifyPoint(Asker& asker,
                          const LocateArgs& a,
                          const Picture& p,
                          POINT& point,
                          const std::string& prefix) {
    VerifyOutcome out;
    for (int32_t pass = 0; pass < a.verifyPasses; ++pass) {
        const RECT patch{std::max<LONG>(point.x - a.verifyRadius, 0), std::max<LONG>(point.y - a.verifyRadius, 0),
                         std::min<LONG>(point.x + a.verifyRadius, p.width),
                         std::min<LONG>(point.y + a.verifyRadius, p.height)};
        ++out.passes;
        out.lastAnswer = asker.Ask(patch, prefix, VerifyPrompt(a));
        int32_t presence = 0;
        std::string quadrant;
        if (out.lastAnswer.empty() || CU_ParseVerifyAnswer(out.lastAnswer, presence, quadrant) == 0 || presence != 1) {
            return out;
        }
        int32_t dx = 0;
        int32_t dy = 0;
        if (CU_QuadrantDirection(quadrant, dx, dy) == 0 || (dx == 0 && dy == 0)) {
            out.verified = 1;
            return out;
        }
        point.x = std::clamp<LONG>(point.x + dx * a.verifyRadius / 2, 0, p.width - 1);
        point.y = std::clamp<LONG>(point.y + dy * a.verifyRadius / 2, 0, p.height - 1);
    }
    return out;
}

struct RecoveryOutcome {
    int32_t passes = 0;
    int32_t verified = 0;
    POINT point{};
    RECT cell{};
    std::string lastAnswer;
};

// After an unconfirmed point: halves the search region by the quadrant the model names, locates again inside it
// and verifies, until a point is confirmed or the passes are used up.
RecoveryOutcome Recover(Asker& asker, const LocateArgs& a, const Picture& p, RECT region) {
    RecoveryOutcome out;
    for (int32_t pass = 0; pass < a.recoveryPasses; ++pass) {
        const std::string answer = asker.Ask(region, "CU_REC_", QuadrantPrompt(a));
        const int32_t quadrant = CU_ParseQuadrantNumber(answer);
        int32_t l = 0, t = 0, w = 0, h = 0;
        if (quadrant == 0 || CU_QuadrantRect(region.left, region.top, region.right - region.left,
                                             region.bottom - region.top, quadrant, l, t, w, h) == 0) {
            break;
        }
        ++out.passes;
        region = RECT{l, t, l + w, t + h};
        const GridOutcome grid = RefineByGrid(asker, a, region, "CU_RECL_");
        if (!grid.code.empty()) {
            break;
        }
        POINT point = Center(grid.cell);
        const VerifyOutcome check = VerifyPoint(asker, a, p, point, "CU_RVER_");
        out.lastAnswer = check.lastAnswer;
        if (check.verified != 0) {
            out.verified = 1;
            out.point = point;
            out.cell = grid.cell;
            break;
        }
    }
    return out;
}

// The top window the locator may use: "top_hwnd", else the window the screenshot captured; 0 when none is live.
int32_t LiveTopWindow(const LocateArgs& a, const Picture& p) {
    const int32_t candidate = a.topHwnd != 0 ? a.topHwnd : (p.source == "window" ? p.hwnd : 0);
    return candidate != 0 && IsWindow(CU_HwndFromValue(candidate)) ? candidate : 0;
}

ToolPayload NewLocateResult(const LocateArgs& a, const Picture& p, const Mapping& m, int32_t top, const char* method) {
    ToolPayload result = cutool::NewResult(kLocate);
    if (!result) {
        return result;
    }
    SetUtf8(result.doc(), "target", a.target);
    SetUtf8(result.doc(), "method", method);
    SetPictureMembers(result.doc(), p);
    SetNum(result.doc(), "image_width", p.width);
    SetNum(result.doc(), "image_height", p.height);
    SetUtf8(result.doc(), "mapping", m.kind);
    SetNum(result.doc(), "top_hwnd", top);
    return result;
}

// The screen point, and the picture point when it is known.
void SetPoint(int32_t result, POINT screenPoint, const POINT* picturePoint) {
    SetNum(result, "x", screenPoint.x);
    SetNum(result, "y", screenPoint.y);
    if (picturePoint != nullptr) {
        SetNum(result, "image_x", picturePoint->x);
        SetNum(result, "image_y", picturePoint->y);
    }
}

// Ends a located call: "verify_required" refusal, the optional store, the current top window.
int32_t FinishLocate(const ToolArgs& args,
                     const ToolPayload& result,
                     const LocateArgs& a,
                     int32_t top,
                     int32_t verified) {
    SetNum(result.doc(), "verified", verified);
    if (a.verifyRequired != 0 && verified == 0) {
        return MCP_IO_FailedResponse(kLocate, "NOT_VERIFIED",
                                     "The element could not be confirmed at the predicted point and verify_required "
                                     "is set.");
    }
    if (const int32_t failure = StoreIfAsked(args, result, kLocate); failure != 0) {
        return failure;
    }
    if (top != 0) {
        CU_SetCurrentTopWindow(top);
    }
    return cutool::Finish(result);
}

// A direct child of the top window whose text matches the target, answered without any vision request.
int32_t TryChildLookup(const ToolArgs& args, const LocateArgs& a, const Picture& p, const Mapping& m, int32_t top) {
    int32_t score = kCuScoreRejected;
    RECT rect{};
    const int32_t child =
        CU_FindBestChildWindow(top, plain::WideToAnsi(plain::WideReplacing(a.target)), "", 1, score, rect);
    if (child == 0 || score <= 0) {
        return 0;
    }
    const ToolPayload result = NewLocateResult(a, p, m, top, "child_lookup");
    if (!result) {
        return cutool::NoDocument(kLocate);
    }
    const POINT screenPoint = Center(rect);
    const POINT picturePoint = m.ToPicture(screenPoint.x, screenPoint.y);
    SetPoint(result.doc(), screenPoint, m.known() ? &picturePoint : nullptr);
    SetNum(result.doc(), "child_hwnd", child);
    SetNum(result.doc(), "match_score", score);
    cutool::SetRect(result.doc(), "child_rect", rect);
    SetUtf8(result.doc(), "verification", "child_text");
    SetNum(result.doc(), "vision_requests", 0);
    return FinishLocate(args, result, a, top, 1);
}

}  // namespace

int32_t FM_CU_AnalyzeScreenshot(int32_t doc) {
    const ToolArgs args(doc);
    const std::string prompt = Text(args, "prompt", "");
    if (prompt.empty()) {
        return MCP_IO_FailedResponse(kAnalyze, "MISSING_PARAM", "Required parameter 'prompt' is missing.");
    }
    Picture picture;
    if (const int32_t failure = FindPicture(args, kAnalyze, false, picture); failure != 0) {
        return failure;
    }
    std::string provider;
    std::string model;
    std::string error;
    const std::wstring answer = CU_VisionRequest(
        Text(args, "model", ""), Text(args, "vision_provider", "auto"), HTP_Utf8ToWide(prompt), picture.path,
        cutool::Float(args, "temperature", 0.2f), Int(args, "max_tokens", 1600), provider, model, error);
    if (!error.empty()) {
        return MCP_IO_FailedResponse(kAnalyze, "VISION_FAILED", "Vision request to " + provider + " failed: " + error);
    }
    const ToolPayload result = cutool::NewResult(kAnalyze);
    if (!result) {
        return cutool::NoDocument(kAnalyze);
    }
    SetUtf8(result.doc(), "vision_provider", provider);
    SetUtf8(result.doc(), "model", model);
    SetPictureMembers(result.doc(), picture);
    SetUtf8(result.doc(), "prompt", prompt);
    cutool::SetText(result.doc(), "analysis", answer);
    if (const int32_t failure = StoreIfAsked(args, result, kAnalyze); failure != 0) {
        return failure;
    }
    return cutool::Finish(result);
}

int32_t FM_CU_LocateGUIElement(int32_t doc) {
    const ToolArgs args(doc);
    LocateArgs a;
    ReadLocateArgs(args, a);
    if (a.target.empty()) {
        return MCP_IO_FailedResponse(kLocate, "MISSING_PARAM", "Required parameter 'target' is missing.");
    }
    if (a.topHwnd != 0 && !IsWindow(CU_HwndFromValue(a.topHwnd))) {
        return MCP_IO_FailedResponse(kLocate, "INVALID_PARAM", "Provided top_hwnd is not a valid window.");
    }
    Picture p;
    if (const int32_t failure = FindPicture(args, kLocate, true, p); failure != 0) {
        return failure;
    }
    if (CU_GetImageDimensions(p.path, p.width, p.height) == 0) {
        return MCP_IO_FailedResponse(kLocate, "INVALID_IMAGE", "Could not read the image dimensions of " + p.path);
    }
    const int32_t top = LiveTopWindow(a, p);
    const Mapping m = MakeMapping(p, top);
    if (a.tryChild != 0 && top != 0) {
        if (const int32_t located = TryChildLookup(args, a, p, m, top); located != 0) {
            return located;
        }
    }

    Asker asker(a, p);
    const RECT start = StartRegion(p, m, top, a.preferClient);
    const GridOutcome grid = RefineByGrid(asker, a, start, "CU_LOC_");
    if (!grid.code.empty()) {
        return MCP_IO_FailedResponse(kLocate, grid.code, grid.failure);
    }
    POINT point = Center(grid.cell);
    RECT cell = grid.cell;
    const char* method = "vision_grid";
    const char* verification = "skipped";
    int32_t verified = 0;
    VerifyOutcome check;
    RecoveryOutcome recovery;
    if (a.verify != 0) {
        check = VerifyPoint(asker, a, p, point, "CU_VER_");
        verified = check.verified;
        if (verified == 0 && a.recovery != 0) {
            recovery = Recover(asker, a, p, start);
            if (recovery.verified != 0) {
                verified = 1;
                point = recovery.point;
                cell = recovery.cell;
                method = "vision_recovery";
            }
        }
        verification = verified != 0 ? "confirmed" : "unconfirmed";
    }

    const ToolPayload result = NewLocateResult(a, p, m, top, method);
    if (!result) {
        return cutool::NoDocument(kLocate);
    }
    SetPoint(result.doc(), m.ToScreen(point.x, point.y), &point);
    cutool::SetRect(result.doc(), "cell", cell);
    SetUtf8(result.doc(), "vision_provider", asker.provider());
    SetUtf8(result.doc(), "model", asker.model());
    SetNum(result.doc(), "iterations_run", grid.iterations);
    SetNum(result.doc(), "verify_passes_run", check.passes);
    SetNum(result.doc(), "recovery_passes_run", recovery.passes);
    SetNum(result.doc(), "vision_requests", asker.requests());
    SetUtf8(result.doc(), "verification", verification);
    const std::string& lastVerify = recovery.lastAnswer.empty() ? check.lastAnswer : recovery.lastAnswer;
    if (!lastVerify.empty()) {
        SetUtf8(result.doc(), "verify_answer", lastVerify);
    }
    return FinishLocate(args, result, a, top, verified);
}
