// Capture spec texts, region parsing, screen and window capture, scaling and grid cells of the last capture.
#include "tools/computer_use/cu_region.h"

#include <dwmapi.h>

#include <cmath>
#include <vector>

#include "core/base_hash.h"
#include "core/plain_text.h"
#include "tools/computer_use/cu_image.h"
#include "tools/computer_use/cu_image_internal.h"

namespace {

// The capture state: process-wide, no lock (one tool call runs at a time; see the header).
RECT g_lastRect = {0, 0, 0, 0};
double g_scaleX = 0.0;
double g_scaleY = 0.0;
int32_t g_lenientRegions = 0;
int32_t g_defaultWindowMethod = 0;

bool INT_Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A window handle given as a signed 32-bit decimal number, widened the way Windows widens handle values.
HWND INT_HandleFromNumber(const std::string& text) {
    const int32_t value = INT_CU_RoundToInt(INT_CU_LeadingNumber(text));
    return reinterpret_cast<HWND>(static_cast<intptr_t>(value));
}

// Trimmed, braces removed, split at ",".
std::vector<std::string> INT_RegionParts(const std::string& text) {
    std::string t;
    for (char c : plain::TrimWhite(text)) {
        if (c != '{' && c != '}')
            t += c;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = t.find(',', start);
        parts.push_back(
            plain::TrimWhite(t.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

// true with the rounded value when the part is a plain decimal number.
bool INT_RegionNumber(const std::string& part, int32_t& value) {
    std::string copy = part;
    if (!BAS_IsNumericText(copy))
        return false;
    value = INT_CU_RoundToInt(std::strtod(copy.c_str(), nullptr));
    return true;
}

// The numbers of a coordinate argument: bare or inside braces or brackets, separated by commas (or blanks when
// there is no comma), each optionally named ("l:10", "\"left\": 10", "t=20"). `names` lists the accepted names of
// each position; named numbers go to their position and must name every position once, unnamed ones keep their
// order; mixing both fails. false when a part is not a plain number or names an unknown or repeated position.
bool INT_CoordNumbers(const std::string& text,
                      const std::vector<std::vector<std::string>>& names,
                      std::vector<int32_t>& values) {
    std::string t;
    for (char c : plain::TrimWhite(text)) {
        if (c != '{' && c != '}' && c != '[' && c != ']' && c != '"' && c != '\'')
            t += c;
    }
    const char separator = t.find(',') != std::string::npos ? ',' : ' ';
    std::vector<std::string> parts;
    for (size_t start = 0; start <= t.size();) {
        size_t end = t.find(separator, start);
        if (end == std::string::npos)
            end = t.size();
        const std::string part = plain::TrimWhite(t.substr(start, end - start));
        if (!part.empty() || separator == ',')
            parts.push_back(part);
        start = end + 1;
    }
    values.assign(parts.size(), 0);
    size_t named = 0;
    std::vector<bool> taken(names.size(), false);
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t mark = parts[i].find_first_of(":=");
        size_t slot = i;
        if (mark != std::string::npos) {
            const std::string name = plain::Lower(plain::TrimWhite(parts[i].substr(0, mark)));
            slot = names.size();
            for (size_t k = 0; k < names.size(); ++k) {
                for (const std::string& accepted : names[k])
                    slot = accepted == name ? k : slot;
            }
            if (slot == names.size() || taken[slot])
                return false;
            taken[slot] = true;
            ++named;
        }
        int32_t value = 0;
        if (!INT_RegionNumber(mark == std::string::npos ? parts[i] : parts[i].substr(mark + 1), value))
            return false;
        if (slot < values.size())
            values[slot] = value;
    }
    if (named == 0)
        return true;
    return named == parts.size() && named == names.size();
}

RECT INT_VirtualScreen() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

RECT INT_FallbackRect(int32_t fallback) {
    if (fallback == 1) {
        RECT rect{0, 0, 0, 0};
        HWND foreground = GetForegroundWindow();
        if (foreground != nullptr && GetWindowRect(foreground, &rect))
            return rect;
        return RECT{0, 0, 0, 0};
    }
    return INT_VirtualScreen();
}

// The window's rectangle on the screen: its extended frame bounds, else its window rectangle; the client area in
// screen coordinates when whole is 0.
RECT INT_WindowCaptureRect(HWND hwnd, int32_t whole) {
    RECT rect{0, 0, 0, 0};
    if (FAILED(DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof(rect))) || IsRectEmpty(&rect)) {
        rect = RECT{0, 0, 0, 0};
        GetWindowRect(hwnd, &rect);
    }
    if (whole == 0) {
        RECT client{0, 0, 0, 0};
        GetClientRect(hwnd, &client);
        POINT topLeft{client.left, client.top};
        POINT bottomRight{client.right, client.bottom};
        ClientToScreen(hwnd, &topLeft);
        ClientToScreen(hwnd, &bottomRight);
        rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    return rect;
}

// Width and height of a rectangle whose corners are ordered, in 64 bits so that far-apart corners cannot wrap.
bool INT_UsableSize(const RECT& rect, int32_t& width, int32_t& height) {
    const int64_t w = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels)
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

}  // namespace

void CU_SetLenientRegionParse(int32_t mode) {
    if (mode == 0 || mode == 1)
        g_lenientRegions = mode;
}

void CU_SetDefaultWindowCaptureMethod(int32_t method) {
    if (method == 0 || method == 1)
        g_defaultWindowMethod = method;
}

void CU_ResetCaptureState() {
    g_lastRect = RECT{0, 0, 0, 0};
    g_scaleX = 1.0;
    g_scaleY = 1.0;
}

void CU_GetLastCaptureRect(RECT& rect) {
    rect = g_lastRect;
}

void CU_SetCaptureScale(double scaleX, double scaleY) {
    g_scaleX = scaleX;
    g_scaleY = scaleY;
}

void CU_GetCaptureScale(double& scaleX, double& scaleY) {
    scaleX = g_scaleX;
    scaleY = g_scaleY;
}

void CU_CaptureToScreenPoint(int32_t& x, int32_t& y) {
    if (g_scaleX != 0.0)
        x = INT_CU_RoundToInt(g_lastRect.left + x / g_scaleX);
    if (g_scaleY != 0.0)
        y = INT_CU_RoundToInt(g_lastRect.top + y / g_scaleY);
}

std::string CU_GetSpecValue(const std::string& spec, const std::string& key, const std::string& defaultValue) {
    const std::string k = plain::Lower(key) + "=";
    const size_t position = plain::Lower(spec).find(k);
    if (position == std::string::npos)
        return defaultValue;
    const size_t start = position + k.size();
    const size_t end = spec.find(';', start);
    return plain::TrimWhite(spec.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

void CU_ReplaceAllInPlace(std::string& text, const std::string& find, const std::string& replacement) {
    text = plain::ReplaceAll(std::move(text), find, replacement);
}

int32_t CU_ParseRegion(const std::string& text, RECT& rect) {
    if (g_lenientRegions == 1) {
        CU_ParseRegionLenient(text, rect, 0);
        return 1;
    }
    return CU_ParseRegionStrict(text, rect);
}

void CU_ParseRegionLenient(const std::string& text, RECT& rect, int32_t fallback) {
    const std::vector<std::string> parts = INT_RegionParts(text);
    std::vector<int32_t> values(parts.size(), 0);
    size_t count = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;  // checked as passing, read as 0
        if (!INT_RegionNumber(parts[i], values[i])) {
            count = 0;
            break;
        }
    }
    if (count == 4)
        rect = RECT{values[0], values[1], values[2], values[3]};
    else if (count == 2)
        rect = RECT{0, 0, values[0], values[1]};
    else
        rect = INT_FallbackRect(fallback);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        rect = INT_FallbackRect(fallback);
}

int32_t CU_ParseRegionStrict(const std::string& text, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    const std::vector<std::string> parts = INT_RegionParts(text);
    if (parts.size() != 4)
        return 0;
    int32_t values[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        if (parts[i].empty() || !INT_RegionNumber(parts[i], values[i]))
            return 0;
    }
    rect = RECT{values[0], values[1], values[2], values[3]};
    return 1;
}

int32_t CU_ParseRectArg(const std::string& text, RECT& rect) {
    std::vector<int32_t> v;
    if (!INT_CoordNumbers(text, {{"l", "left"}, {"t", "top"}, {"r", "right"}, {"b", "bottom"}}, v) || v.size() != 4)
        return 0;
    rect = RECT{v[0], v[1], v[2], v[3]};
    return 1;
}

int32_t CU_ParseSizeArg(const std::string& text, int32_t& width, int32_t& height) {
    std::vector<int32_t> v;
    if (!INT_CoordNumbers(text, {{"w", "width"}, {"h", "height"}}, v) || (v.size() != 2 && v.size() != 4))
        return 0;
    width = v[v.size() - 2];
    height = v[v.size() - 1];
    return width > 0 && height > 0 ? 1 : 0;
}

void CU_NormalizeRect(RECT& rect) {
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
}

HBITMAP CU_CaptureScreenRect(RECT& rect) {
    CU_NormalizeRect(rect);
    int32_t width = 0;
    int32_t height = 0;
    if (!INT_UsableSize(rect, width, height))
        return nullptr;
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (display == nullptr)
        return nullptr;
    HDC memory = CreateCompatibleDC(display);
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(display, width, height) : nullptr;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, display, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
        SelectObject(memory, previous);  // the bitmap leaves the DC so that the caller can use it
    }
    if (memory != nullptr)
        DeleteDC(memory);
    DeleteDC(display);
    return bitmap;
}

int32_t CU_CaptureRect(const RECT& rect, HWND hwnd) {
    RECT area = rect;
    if (hwnd != nullptr && IsWindow(hwnd)) {
        POINT topLeft{area.left, area.top};
        POINT bottomRight{area.right, area.bottom};
        ClientToScreen(hwnd, &topLeft);
        ClientToScreen(hwnd, &bottomRight);
        area = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    g_lastRect = area;  // corners as they stand
    RECT ordered = area;
    return CU_BitmapFromHBitmap(CU_CaptureScreenRect(ordered));
}

int32_t CU_CaptureVirtualScreen() {
    return CU_CaptureRect(INT_VirtualScreen(), nullptr);
}

int32_t CU_CaptureWindowScreenCopy(HWND hwnd, int32_t whole) {
    if (hwnd == nullptr || !IsWindow(hwnd))
        return 0;
    g_lastRect = INT_WindowCaptureRect(hwnd, whole);
    RECT ordered = g_lastRect;
    return CU_BitmapFromHBitmap(CU_CaptureScreenRect(ordered));
}

int32_t CU_CaptureWindowPrint(HWND hwnd, int32_t whole) {
    if (hwnd == nullptr || !IsWindow(hwnd))
        return 0;
    g_lastRect = INT_WindowCaptureRect(hwnd, whole);
    int32_t width = 0;
    int32_t height = 0;
    if (!INT_UsableSize(g_lastRect, width, height))
        return 0;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return 0;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The result is not checked; the caller gets whatever the window drew.
        PrintWindow(hwnd, memory, whole == 0 ? PW_CLIENTONLY : 0);
        SelectObject(memory, previous);
    }
    if (memory != nullptr)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return CU_BitmapFromHBitmap(bitmap);
}

int32_t CU_CaptureWindowDefault(HWND hwnd, int32_t whole) {
    return g_defaultWindowMethod == 1 ? CU_CaptureWindowPrint(hwnd, whole) : CU_CaptureWindowScreenCopy(hwnd, whole);
}

int32_t CU_ScaleBitmap(int32_t bitmap, int32_t width, int32_t height, int32_t perAxis) {
    int32_t w = 0;
    int32_t h = 0;
    int32_t result = 0;
    if (width > 0 && height > 0 && CU_MemBitmapGetSize(bitmap, w, h) && w > 0 && h > 0) {
        const double fx = static_cast<double>(width) / w;
        const double fy = static_cast<double>(height) / h;
        int32_t newW = width;
        int32_t newH = height;
        if (perAxis != 0) {
            g_scaleX = fx;
            g_scaleY = fy;
        } else {
            const double f = fx < fy ? fx : fy;
            g_scaleX = f;
            g_scaleY = f;
            newW = INT_CU_RoundToInt(w * f);
            newH = INT_CU_RoundToInt(h * f);
        }
        if (newW <= 0)
            newW = 1;
        if (newH <= 0)
            newH = 1;
        result = CU_MemBitmapCreate(newW, newH);
        HDC target = CU_MemBitmapDC(result);
        HDC source = CU_MemBitmapDC(bitmap);
        if (result != 0 && (target == nullptr || source == nullptr)) {
            CU_MemBitmapDestroy(result);
            result = 0;
        }
        if (result != 0) {
            SetStretchBltMode(target, HALFTONE);
            SetBrushOrgEx(target, 0, 0, nullptr);  // HALFTONE needs the brush origin reset after the mode change
            StretchBlt(target, 0, 0, newW, newH, source, 0, 0, w, h, SRCCOPY);
        }
    }
    CU_MemBitmapDestroy(bitmap);
    return result;
}

int32_t CU_WriteCaptureFile(int32_t bitmap, const std::string& path) {
    if (bitmap == 0 || path.empty())
        return 0;
    return CU_SaveBitmapToFile(bitmap, path);
}

int32_t CU_CaptureBySpec(const std::string& spec, HWND hwnd) {
    CU_ResetCaptureState();
    const std::string lowered = plain::Lower(spec);
    std::string source = plain::Lower(CU_GetSpecValue(spec, "source", ""));
    if (source.empty()) {
        if (INT_Contains(lowered, "desk"))
            source = "desktop";
        if (INT_Contains(lowered, "active") || INT_Contains(lowered, "window"))
            source = "window";
        if (INT_Contains(lowered, "rect"))
            source = "rect";
        if (INT_CU_LeadingNumber(spec) > 0)
            source = "rect";
    }

    int32_t bitmap = 0;
    if (source == "desktop" || source == "desk") {
        bitmap = CU_CaptureVirtualScreen();
    } else if (source == "window" || source == "active" || source == "win") {
        HWND window = hwnd;
        if (window == nullptr)
            window = INT_HandleFromNumber(CU_GetSpecValue(spec, "hwnd", "0"));
        if (window == nullptr)
            window = INT_HandleFromNumber(CU_GetSpecValue(spec, "handle", "0"));
        const bool client =
            plain::Lower(CU_GetSpecValue(spec, "mode", "full")) == "client" || INT_Contains(lowered, "client");
        const int32_t whole = client ? 0 : 1;
        const std::string method = plain::Lower(CU_GetSpecValue(spec, "method", ""));
        if (method == "printwindow" || method == "print" || method == "new")
            bitmap = CU_CaptureWindowPrint(window, whole);
        else if (method == "bitblt" || method == "legacy")
            bitmap = CU_CaptureWindowScreenCopy(window, whole);
        else
            bitmap = CU_CaptureWindowDefault(window, whole);
    } else if (source == "rect") {
        std::string coords = CU_GetSpecValue(spec, "coords", "");
        if (coords.empty())
            coords = spec;
        HWND window = hwnd;
        if (window == nullptr)
            window = INT_HandleFromNumber(CU_GetSpecValue(spec, "hwnd", "0"));
        RECT rect{0, 0, 0, 0};
        if (CU_ParseRegion(coords, rect))
            bitmap = CU_CaptureRect(rect, window);
    } else {
        return 0;
    }
    if (bitmap == 0)
        return 0;

    const std::string resize = CU_GetSpecValue(spec, "resize", "");
    const std::string fit = CU_GetSpecValue(spec, "resize_fit", "");
    if (!resize.empty() || !fit.empty()) {
        RECT size{0, 0, 0, 0};
        CU_ParseRegionStrict(resize.empty() ? fit : resize, size);
        bitmap = CU_ScaleBitmap(bitmap, size.right, size.bottom, resize.empty() ? 0 : 1);
        if (bitmap == 0)
            return 0;
    }

    std::string target = plain::Lower(CU_GetSpecValue(spec, "target", ""));
    if (target.empty()) {
        if (INT_Contains(lowered, "clip"))
            target = "clip";
        if (INT_Contains(lowered, "file"))
            target = "file";
    }
    int32_t result = 1;
    if (INT_Contains(target, "clip") || INT_Contains(target, "both")) {
        if (!CU_BitmapToClipboard(bitmap))
            result = 0;
    }
    if (INT_Contains(target, "file") || INT_Contains(target, "both") || INT_Contains(lowered, "file=")) {
        std::string path = CU_GetSpecValue(spec, "file", "");
        const size_t marker = lowered.find("file=");
        if (path.empty() && marker != std::string::npos)
            path = spec.substr(marker + 5);
        if (!path.empty() && !CU_WriteCaptureFile(bitmap, path))
            result = 0;
    }
    CU_MemBitmapDestroy(bitmap);
    return result;
}

void CU_RefineGridCell(const RECT& area, const std::string& cell, int32_t columns, int32_t rows, RECT& out) {
    const RECT rect = area;  // out may be the same record as area
    out = rect;
    if (columns <= 0 || rows <= 0)
        return;
    std::string name = plain::TrimWhite(cell);
    if (!name.empty())
        CharUpperBuffA(name.data(), static_cast<DWORD>(name.size()));
    int32_t column = 0;
    int32_t row = 0;
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        column = INT_CU_RoundToInt(INT_CU_LeadingNumber(name.substr(0, colon)));
        const size_t next = name.find(':', colon + 1);
        row = INT_CU_RoundToInt(
            INT_CU_LeadingNumber(name.substr(colon + 1, next == std::string::npos ? next : next - colon - 1)));
    } else {
        size_t digit = 0;
        while (digit < name.size() && !(name[digit] >= '0' && name[digit] <= '9'))
            ++digit;
        column = digit == 0 ? 0 : static_cast<unsigned char>(name[digit - 1]) - 'A' + 1;
        row = digit < name.size() ? INT_CU_RoundToInt(INT_CU_LeadingNumber(name.substr(digit))) : 0;
    }
    if (column <= 0 || row <= 0)
        return;
    const double cellW = (static_cast<double>(rect.right) - rect.left) / columns;
    const double cellH = (static_cast<double>(rect.bottom) - rect.top) / rows;
    const int32_t columnIndex = column - 1 < columns - 1 ? column - 1 : columns - 1;
    const int32_t rowIndex = row - 1 < rows - 1 ? row - 1 : rows - 1;
    out.left = INT_CU_RoundToInt(cellW * columnIndex + rect.left);
    out.top = INT_CU_RoundToInt(cellH * rowIndex + rect.top);
    out.right = INT_CU_RoundToInt(cellW + out.left);
    out.bottom = INT_CU_RoundToInt(cellH + out.top);
}

void CU_ResolveGridPath(const std::string& path, int32_t columns, int32_t rows, RECT& out) {
    RECT rect = g_lastRect;
    std::string cleaned;
    for (char c : path) {
        if (!INT_CU_IsBlank(c) && c != '{' && c != '}')
            cleaned += c;
    }
    size_t start = 0;
    while (start <= cleaned.size()) {
        const size_t comma = cleaned.find(',', start);
        const std::string part = cleaned.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!plain::TrimWhite(part).empty())
            CU_RefineGridCell(rect, part, columns, rows, rect);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    out = rect;
}

void CU_GridCellRect(const std::string& path, int32_t columns, int32_t rows, RECT& out) {
    CU_ResolveGridPath(path, columns, rows, out);
}

void CU_GridCellCenter(const std::string& path, int32_t columns, int32_t rows, POINT& center) {
    RECT rect{0, 0, 0, 0};
    CU_ResolveGridPath(path, columns, rows, rect);
    center.x = INT_CU_RoundToInt((static_cast<double>(rect.right) - rect.left) / 2 + rect.left);
    center.y = INT_CU_RoundToInt((static_cast<double>(rect.bottom) - rect.top) / 2 + rect.top);
}
