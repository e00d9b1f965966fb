// DADover::Screenshot: captures the desktop, a window or a rectangle, scales it on request, and sends it to a file,
// the clipboard or both; with target "memory" the file's capture record goes into the memory store.
//
// The capture runs through the same steps as a capture spec text (cu_region.h), but from the arguments directly: a
// spec text built from client values would let a file path that happens to contain "client" or "file=" change
// what is captured or where it goes.
#include <windows.h>

#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_capture_files.h"
#include "tools/computer_use/cu_image.h"
#include "tools/computer_use/cu_region.h"
#include "tools/computer_use/cu_tool_common.h"
#include "tools/computer_use/cu_tools.h"
#include "tools/computer_use/cu_windows.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_source.h"
#include "tools/system/memory_store.h"

using cutool::Int;
using cutool::SetNum;
using cutool::SetUtf8;
using cutool::Text;

namespace {

constexpr const char* kScreenshot = "DADover::Screenshot";
constexpr const char* kDefaultRecordKey = "CU::LastScreenshot";

enum class Source { kDesktop, kWindow, kRect, kUnknown };

Source SourceFromWord(const std::string& word) {
    if (word == "desktop" || word == "desk") {
        return Source::kDesktop;
    }
    if (word == "window" || word == "active" || word == "win") {
        return Source::kWindow;
    }
    return word == "rect" ? Source::kRect : Source::kUnknown;
}

const char* SourceName(Source source) {
    switch (source) {
        case Source::kDesktop:
            return "desktop";
        case Source::kWindow:
            return "window";
        default:
            return "rect";
    }
}

struct ShotRequest {
    Source source = Source::kDesktop;
    std::string target;  // file, clip, both or memory
    int32_t hwnd = 0;
    int32_t whole = 1;
    std::string method;
    std::string coords;
    RECT rect{};             // source rect: the coords as read
    int32_t scaleWidth = 0;  // 0: no scaling
    int32_t scaleHeight = 0;
    int32_t perAxis = 0;  // 1 for "resize" (stretch), 0 for "resize_fit" (keep proportions)
    std::string filePath;
    std::string memoryKey;
    int32_t permanent = 0;
    int32_t toClipboard = 0;
};

bool WantsFile(const ShotRequest& r) {
    return r.target == "file" || r.target == "both" || r.target == "memory";
}

bool WantsClipboard(const ShotRequest& r) {
    return r.target == "clip" || r.target == "both" || (r.target == "memory" && r.toClipboard != 0);
}

// Reads and checks the arguments; 0 when they are usable, else the FAILED response.
// Reads "resize", or else "resize_fit"; 0 when they are usable, else the FAILED response. A size that cannot be
// read is refused rather than passed on to fail the capture.
int32_t ReadScale(const ToolArgs& args, ShotRequest& r) {
    const std::string resize = Text(args, "resize", "");
    const std::string& name = resize.empty() ? "resize_fit" : "resize";
    const std::string size = resize.empty() ? Text(args, "resize_fit", "") : resize;
    if (size.empty()) {
        return 0;
    }
    r.perAxis = resize.empty() ? 0 : 1;
    if (CU_ParseSizeArg(size, r.scaleWidth, r.scaleHeight) == 0) {
        return MCP_IO_FailedResponse(kScreenshot, "INVALID_PARAM",
                                     name + " must be {width,height} with two numbers above 0, not '" + size + "'.");
    }
    return 0;
}

int32_t ReadRequest(const ToolArgs& args, ShotRequest& r) {
    r.coords = Text(args, "coords", "");
    // Coordinates name a rectangle: without a source they ask for one rather than for the whole desktop.
    const std::string sourceWord = plain::Lower(Text(args, "source", r.coords.empty() ? "desktop" : "rect"));
    r.source = SourceFromWord(sourceWord);
    if (r.source == Source::kUnknown) {
        return MCP_IO_FailedResponse(kScreenshot, "INVALID_PARAM", "source must be desktop, window or rect.");
    }
    r.target = plain::Lower(Text(args, "target", "file"));
    if (r.target != "file" && r.target != "clip" && r.target != "both" && r.target != "memory") {
        return MCP_IO_FailedResponse(kScreenshot, "INVALID_PARAM", "target must be file, clip, both or memory.");
    }
    r.hwnd = Int(args, "hwnd", 0);
    if (r.hwnd != 0 && !IsWindow(CU_HwndFromValue(r.hwnd))) {
        return MCP_IO_FailedResponse(kScreenshot, "INVALID_PARAM", "Provided hwnd is not a valid window.");
    }
    const std::string mode = plain::Lower(Text(args, "mode", "full"));
    if (mode != "full" && mode != "client") {
        return MCP_IO_FailedResponse(kScreenshot, "INVALID_PARAM", "mode must be full or client.");
    }
    r.whole = mode == "client" ? 0 : 1;
    r.method = plain::Lower(Text(args, "method", ""));
    if (r.source == Source::kRect && r.coords.empty()) {
        return MCP_IO_FailedResponse(kScreenshot, "MISSING_PARAM", "coords is required for source=rect.");
    }
    if (r.source == Source::kRect &&
        (CU_ParseRectArg(r.coords, r.rect) == 0 || r.rect.left == r.rect.right || r.rect.top == r.rect.bottom)) {
        return MCP_IO_FailedResponse(
            kScreenshot, "INVALID_PARAM",
            "coords must be {l,t,r,b}: four numbers enclosing an area, not '" + r.coords + "'.");
    }
    if (const int32_t refused = ReadScale(args, r); refused != 0) {
        return refused;
    }
    r.filePath = Text(args, "file_path", "");
    if (INT_IO_PathHasTraversal(r.filePath)) {
        return MCP_IO_FailedResponse(kScreenshot, "INVALID_PATH", "file_path must not contain '..' segments.");
    }
    r.memoryKey = Text(args, "output_memory_key", "");
    r.permanent = CU_IsPermanentWord(plain::Lower(Text(args, "persistence", "temp")));
    r.toClipboard = args.Flag("to_clipboard", false) ? 1 : 0;
    return 0;
}

// The picture of the request's source as a memory bitmap (0 on failure); the last capture rectangle is set.
int32_t Capture(const ShotRequest& r) {
    switch (r.source) {
        case Source::kDesktop:
            return CU_CaptureVirtualScreen();
        case Source::kWindow: {
            const HWND window = r.hwnd != 0 ? CU_HwndFromValue(r.hwnd) : GetForegroundWindow();
            if (r.method == "printwindow" || r.method == "print" || r.method == "new") {
                return CU_CaptureWindowPrint(window, r.whole);
            }
            if (r.method == "bitblt" || r.method == "legacy") {
                return CU_CaptureWindowScreenCopy(window, r.whole);
            }
            return CU_CaptureWindowDefault(window, r.whole);
        }
        default:
            return CU_CaptureRect(r.rect, CU_HwndFromValue(r.hwnd));
    }
}

// Applies the requested scaling, if any; the source bitmap is consumed.
int32_t Scale(const ShotRequest& r, int32_t bitmap) {
    if (r.scaleWidth == 0) {
        return bitmap;
    }
    return CU_ScaleBitmap(bitmap, r.scaleWidth, r.scaleHeight, r.perAxis);
}

// The capture record that later tools read back by key (file, id, source, mode, window, screen rectangle).
std::wstring CaptureRecordText(const ShotRequest& r, const std::string& filePath, const std::string& captureId) {
    const ToolPayload record;
    if (!record) {
        return std::wstring();
    }
    RECT rect{};
    CU_GetLastCaptureRect(rect);
    record.SetText(L"file_path", HTP_Utf8ToWide(filePath));
    record.SetText(L"capture_id", HTP_Utf8ToWide(captureId));
    record.SetText(L"source", plain::Wide(SourceName(r.source)));
    record.SetText(L"mode", r.whole != 0 ? L"full" : L"client");
    record.SetNumber(L"hwnd", r.hwnd);
    record.SetNumber(L"rect.left", rect.left);
    record.SetNumber(L"rect.top", rect.top);
    record.SetNumber(L"rect.right", rect.right);
    record.SetNumber(L"rect.bottom", rect.bottom);
    record.SetText(L"persistence", r.permanent != 0 ? L"permanent" : L"temp");
    return record.Serialize();
}

int32_t Respond(const ShotRequest& r,
                int32_t width,
                int32_t height,
                const std::string& filePath,
                const std::string& captureId,
                const std::string& recordKey) {
    const ToolPayload result = cutool::NewResult(kScreenshot);
    if (!result) {
        return cutool::NoDocument(kScreenshot);
    }
    const int32_t out = result.doc();
    RECT rect{};
    CU_GetLastCaptureRect(rect);
    SetUtf8(out, "source", SourceName(r.source));
    SetUtf8(out, "target", r.target);
    SetUtf8(out, "capture_id", captureId);
    SetNum(out, "width", width);
    SetNum(out, "height", height);
    cutool::SetRect(out, "rect", rect);
    SetNum(out, "clipboard", WantsClipboard(r) ? 1 : 0);
    if (!filePath.empty()) {
        SetUtf8(out, "file_path", filePath);
    }
    if (!recordKey.empty()) {
        SetUtf8(out, "memory_key", recordKey);
    }
    return cutool::Finish(result);
}

}  // namespace

int32_t FM_CU_Screenshot(int32_t doc) {
    ShotRequest request;
    if (const int32_t failure = ReadRequest(ToolArgs(doc), request); failure != 0) {
        return failure;
    }
    CU_ResetCaptureState();
    const int32_t bitmap = Scale(request, Capture(request));
    if (bitmap == 0) {
        return MCP_IO_FailedResponse(kScreenshot, "CAPTURE_FAILED",
                                     "The screen area could not be captured or scaled (check hwnd, coords and the "
                                     "resize sizes).");
    }
    int32_t width = 0;
    int32_t height = 0;
    CU_MemBitmapGetSize(bitmap, width, height);

    std::string filePath;
    int32_t failure = 0;
    if (WantsFile(request)) {
        filePath = request.filePath.empty() ? CU_NewCaptureFilePath() : request.filePath;
        if (CU_SaveBitmapToFile(bitmap, filePath) == 0) {
            failure = MCP_IO_FailedResponse(kScreenshot, "WRITE_FAILED", "Could not write the picture to " + filePath);
            if (request.filePath.empty())
                DeleteFileW(HTP_Utf8ToWide(filePath).c_str());  // the empty file that claimed the name
        }
    }
    if (failure == 0 && WantsClipboard(request) && CU_BitmapToClipboard(bitmap) == 0) {
        failure = MCP_IO_FailedResponse(kScreenshot, "CLIPBOARD_FAILED", "Could not put the picture on the clipboard.");
    }
    CU_MemBitmapDestroy(bitmap);
    if (failure != 0) {
        return failure;
    }

    const std::string captureId = "CU_" + CU_CaptureTimeStamp();
    std::string recordKey;
    if (!filePath.empty()) {
        recordKey = request.memoryKey.empty() ? std::string(kDefaultRecordKey) : request.memoryKey;
        const std::wstring record = CaptureRecordText(request, filePath, captureId);
        if (record.empty() || MCP_MemoryStore(recordKey, record, request.permanent, 0, 0) != 1) {
            return MCP_IO_FailedResponse(kScreenshot, "STORE_FAILED",
                                         "The picture was written to " + filePath +
                                             " but its capture record could not be stored under " + recordKey + ".");
        }
    }
    return Respond(request, width, height, filePath, captureId, recordKey);
}
