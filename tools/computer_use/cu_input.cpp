#include "tools/computer_use/cu_input.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/plain_text.h"
#include "json/json.h"
#include "net/clipboard.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_windows.h"
#include "tools/registry/tool_io_args.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

// Fixed pauses of the input routines (milliseconds).
constexpr uint32_t kApproachStepMs = 7;
constexpr uint32_t kCircleStepMs = 8;
constexpr uint32_t kButtonHoldMs = 10;
constexpr uint32_t kKeyHoldMs = 10;
constexpr uint32_t kMoveFirstSettleMs = 20;
constexpr int32_t kFallbackClickIntervalMs = 120;
constexpr int32_t kApproachDistance = 16;  // pixels before the target where the approach ends
constexpr int32_t kApproachSteps = 6;
constexpr int32_t kVkV = 86;
constexpr int32_t kMaxPauseMs = 600000;  // a {PAUSE:n} token waits at most ten minutes

// The points around the target that the cursor circles through before it settles on it.
constexpr POINT kCircle[] = {{6, 0}, {4, 4}, {0, 6}, {-4, 4}, {-6, 0}, {-4, -4}, {0, -6}, {4, -4}, {0, 0}};

void RealSleep(uint32_t ms) {
    Sleep(ms);
}

void RealKeyEvent(int32_t vk, int32_t keyUp) {
    const BYTE scan = static_cast<BYTE>(MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    keybd_event(static_cast<BYTE>(vk), scan, keyUp != 0 ? KEYEVENTF_KEYUP : 0, 0);
}

// Seams; written only by tests, before the routines run.
CuSleepFn g_Sleep = &RealSleep;
CuKeyEventFn g_KeyEvent = &RealKeyEvent;

// Nearest integer, halves to the even neighbour (the default rounding mode).
int32_t RoundEven(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// The leading decimal number of a text (blanks skipped, optional sign, digits, fraction, exponent); 0 when the
// text does not begin with one.
double LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
                ++j;
            }
            i = j;
        }
    }
    const std::string number = text.substr(start, i - start);
    const double v = std::strtod(number.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

int32_t ClampToInt(double v) {
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return RoundEven(v);
}

bool VirtualScreen(RECT& r) {
    r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return true;
}

// The reference rectangle of a space word (already trimmed and lower-cased) and whether points without a reference
// size are taken as absolute screen coordinates.
void ReferenceRect(const std::string& space, int32_t hwnd, RECT& r, bool& absolute) {
    absolute = false;
    const HWND h = CU_HwndFromValue(hwnd);
    const bool isWindow = hwnd != 0 && IsWindow(h);
    if (space == "window_client" || space == "client") {
        RECT c{};
        if (isWindow && GetClientRect(h, &c)) {
            POINT tl{c.left, c.top};
            POINT br{c.right, c.bottom};
            ClientToScreen(h, &tl);
            ClientToScreen(h, &br);
            r = RECT{tl.x, tl.y, br.x, br.y};
            return;
        }
        VirtualScreen(r);
        return;
    }
    if (space == "window_full" || space == "window" || space == "full") {
        if (isWindow && GetWindowRect(h, &r)) {
            return;
        }
        VirtualScreen(r);
        return;
    }
    absolute = space == "screen" || space == "desktop";
    VirtualScreen(r);
}

}  // namespace

CuSleepFn CU_SetSleepFunction(CuSleepFn fn) {
    CuSleepFn old = g_Sleep;
    g_Sleep = fn != nullptr ? fn : &RealSleep;
    return old;
}

CuKeyEventFn CU_SetKeyEventFunction(CuKeyEventFn fn) {
    CuKeyEventFn old = g_KeyEvent;
    g_KeyEvent = fn != nullptr ? fn : &RealKeyEvent;
    return old;
}

void CU_Sleep(uint32_t ms) {
    g_Sleep(ms);
}

// --- mouse

int32_t CU_MouseDownFlag(const std::string& button) {
    const std::string b = Lower(Trim(button));
    if (b.empty() || b == "left") {
        return MOUSEEVENTF_LEFTDOWN;
    }
    if (b == "right") {
        return MOUSEEVENTF_RIGHTDOWN;
    }
    if (b == "middle") {
        return MOUSEEVENTF_MIDDLEDOWN;
    }
    return 0;
}

int32_t CU_MouseUpFlag(const std::string& button) {
    const std::string b = Lower(Trim(button));
    if (b.empty() || b == "left") {
        return MOUSEEVENTF_LEFTUP;
    }
    if (b == "right") {
        return MOUSEEVENTF_RIGHTUP;
    }
    if (b == "middle") {
        return MOUSEEVENTF_MIDDLEUP;
    }
    return 0;
}

int32_t CU_ResolveScreenPoint(int32_t x,
                              int32_t y,
                              const std::string& space,
                              int32_t refW,
                              int32_t refH,
                              int32_t hwnd,
                              int32_t& sx,
                              int32_t& sy) {
    std::string word = Lower(Trim(space));
    if (word.empty()) {
        word = "window_client";
    }
    RECT r{};
    bool absolute = false;
    ReferenceRect(word, hwnd, r, absolute);
    const int64_t width = static_cast<int64_t>(r.right) - r.left;
    const int64_t height = static_cast<int64_t>(r.bottom) - r.top;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    int64_t px;
    int64_t py;
    if (refW > 0 && refH > 0) {
        px = RoundEven(static_cast<double>(x) * static_cast<double>(width) / refW) + static_cast<int64_t>(r.left);
        py = RoundEven(static_cast<double>(y) * static_cast<double>(height) / refH) + static_cast<int64_t>(r.top);
    } else if (absolute) {
        px = x;
        py = y;
    } else {
        px = static_cast<int64_t>(x) + r.left;
        py = static_cast<int64_t>(y) + r.top;
    }
    px = std::min<int64_t>(std::max<int64_t>(px, r.left), static_cast<int64_t>(r.right) - 1);
    py = std::min<int64_t>(std::max<int64_t>(py, r.top), static_cast<int64_t>(r.bottom) - 1);
    sx = static_cast<int32_t>(px);
    sy = static_cast<int32_t>(py);
    return 1;
}

int32_t CU_SetCursor(int32_t x, int32_t y) {
    return SetCursorPos(x, y) ? 1 : 0;
}

int32_t CU_MoveCursorSmooth(int32_t x, int32_t y) {
    POINT cur{};
    if (!GetCursorPos(&cur)) {
        return CU_SetCursor(x, y);
    }
    const int64_t dx = static_cast<int64_t>(x) - cur.x;
    const int64_t dy = static_cast<int64_t>(y) - cur.y;
    const int64_t d = std::max(std::llabs(dx), std::llabs(dy));
    if (d == 0) {
        return 1;
    }
    const double ax = x - RoundEven(static_cast<double>(dx) * kApproachDistance / static_cast<double>(d));
    const double ay = y - RoundEven(static_cast<double>(dy) * kApproachDistance / static_cast<double>(d));
    for (int32_t i = 1; i <= kApproachSteps; ++i) {
        SetCursorPos(cur.x + RoundEven(i * (ax - cur.x) / kApproachSteps),
                     cur.y + RoundEven(i * (ay - cur.y) / kApproachSteps));
        g_Sleep(kApproachStepMs);
    }
    for (const POINT& o : kCircle) {
        SetCursorPos(x + o.x, y + o.y);
        g_Sleep(kCircleStepMs);
    }
    return 1;
}

int32_t CU_ClickButton(int32_t x,
                       int32_t y,
                       const std::string& button,
                       int32_t count,
                       int32_t intervalMs,
                       int32_t moveFirst) {
    const int32_t down = CU_MouseDownFlag(button);
    const int32_t up = CU_MouseUpFlag(button);
    if (down == 0 || up == 0) {
        return 0;
    }
    if (count < 1) {
        count = 1;
    }
    if (intervalMs < 1) {
        intervalMs = static_cast<int32_t>(GetDoubleClickTime() / 2);
        if (intervalMs < 1) {
            intervalMs = kFallbackClickIntervalMs;
        }
    }
    if (moveFirst != 0) {
        if (CU_SetCursor(x, y) == 0) {
            return 0;
        }
        g_Sleep(kMoveFirstSettleMs);
    }
    for (int32_t i = 1; i <= count; ++i) {
        mouse_event(static_cast<DWORD>(down), 0, 0, 0, 0);
        g_Sleep(kButtonHoldMs);
        mouse_event(static_cast<DWORD>(up), 0, 0, 0, 0);
        if (i < count) {
            g_Sleep(static_cast<uint32_t>(intervalMs));
        }
    }
    return 1;
}

int32_t CU_MouseAction(int32_t x,
                       int32_t y,
                       const std::string& space,
                       int32_t refW,
                       int32_t refH,
                       int32_t hwnd,
                       const std::string& button,
                       int32_t count,
                       int32_t intervalMs,
                       int32_t moveOnly,
                       int32_t& sx,
                       int32_t& sy) {
    if (CU_ResolveScreenPoint(x, y, space, refW, refH, hwnd, sx, sy) == 0) {
        return 0;
    }
    if (moveOnly != 0) {
        return CU_SetCursor(sx, sy);
    }
    if (CU_MoveCursorSmooth(sx, sy) == 0 && CU_SetCursor(sx, sy) == 0) {
        return 0;
    }
    return CU_ClickButton(sx, sy, button, count, intervalMs, 0);
}

// --- keys

void CU_KeyDown(int32_t vk) {
    g_KeyEvent(vk, 0);
}

void CU_KeyUp(int32_t vk) {
    g_KeyEvent(vk, 1);
}

void CU_KeyTap(int32_t vk, int32_t delayMs) {
    CU_KeyDown(vk);
    g_Sleep(kKeyHoldMs);
    CU_KeyUp(vk);
    if (delayMs > 0) {
        g_Sleep(static_cast<uint32_t>(delayMs));
    }
}

int32_t CU_VirtualKeyForName(const std::string& name) {
    struct KeyName {
        const char* name;
        int32_t vk;
    };
    static const KeyName kKeys[] = {
        {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"TAB", VK_TAB},        {"ESC", VK_ESCAPE},
        {"ESCAPE", VK_ESCAPE}, {"SPACE", VK_SPACE},  {"BACKSPACE", VK_BACK}, {"DELETE", VK_DELETE},
        {"DEL", VK_DELETE},    {"LEFT", VK_LEFT},    {"RIGHT", VK_RIGHT},    {"UP", VK_UP},
        {"DOWN", VK_DOWN},     {"HOME", VK_HOME},    {"END", VK_END},        {"PGUP", VK_PRIOR},
        {"PAGEUP", VK_PRIOR},  {"PGDN", VK_NEXT},    {"PAGEDOWN", VK_NEXT},
    };
    const std::string n = Upper(Trim(name));
    for (const KeyName& k : kKeys) {
        if (n == k.name) {
            return k.vk;
        }
    }
    return 0;
}

int32_t CU_TypeChar(const std::string& text, int32_t delayMs) {
    if (text.empty()) {
        return 0;
    }
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c == 13) {
        CU_KeyTap(VK_RETURN, delayMs);
        return 1;
    }
    if (c == 9) {
        CU_KeyTap(VK_TAB, delayMs);
        return 1;
    }
    const SHORT r = VkKeyScanA(static_cast<CHAR>(c));
    if (r == -1) {
        return 0;
    }
    const int32_t state = (static_cast<uint16_t>(r) >> 8) & 0xFF;
    const bool ctrl = (state & 2) != 0;
    const bool alt = (state & 4) != 0;
    const bool shift = (state & 1) != 0;
    if (ctrl) {
        CU_KeyDown(VK_CONTROL);
    }
    if (alt) {
        CU_KeyDown(VK_MENU);
    }
    if (shift) {
        CU_KeyDown(VK_SHIFT);
    }
    CU_KeyTap(r & 0xFF, 0);
    if (shift) {
        CU_KeyUp(VK_SHIFT);
    }
    if (alt) {
        CU_KeyUp(VK_MENU);
    }
    if (ctrl) {
        CU_KeyUp(VK_CONTROL);
    }
    if (delayMs > 0) {
        g_Sleep(static_cast<uint32_t>(delayMs));
    }
    return 1;
}

int32_t CU_ApplyKeyToken(const std::string& token, int32_t delayMs, int32_t& shift, int32_t& ctrl, int32_t& alt) {
    const std::string t = Upper(Trim(token));
    auto hold = [](int32_t vk, int32_t& flag) {
        if (flag == 0) {
            CU_KeyDown(vk);
            flag = 1;
        }
        return 1;
    };
    auto release = [](int32_t vk, int32_t& flag) {
        if (flag == 1) {
            CU_KeyUp(vk);
            flag = 0;
        }
        return 1;
    };
    if (t == "SHIFT" || t == "SHIFT-DOWN") {
        return hold(VK_SHIFT, shift);
    }
    if (t == "SHIFT-UP") {
        return release(VK_SHIFT, shift);
    }
    if (t == "CTRL" || t == "CONTROL" || t == "CTRL-DOWN" || t == "CONTROL-DOWN") {
        return hold(VK_CONTROL, ctrl);
    }
    if (t == "CTRL-UP" || t == "CONTROL-UP") {
        return release(VK_CONTROL, ctrl);
    }
    if (t == "ALT" || t == "ALT-DOWN") {
        return hold(VK_MENU, alt);
    }
    if (t == "ALT-UP") {
        return release(VK_MENU, alt);
    }
    if (t.compare(0, 6, "PAUSE:") == 0) {
        const double ms = LeadingNumber(t.substr(6));
        if (ms > 0) {
            const int32_t wait = ms >= kMaxPauseMs ? kMaxPauseMs : RoundEven(ms);
            if (wait > 0) {
                g_Sleep(static_cast<uint32_t>(wait));
            }
        }
        return 1;
    }
    const int32_t vk = CU_VirtualKeyForName(t);
    if (vk == 0) {
        return 0;
    }
    CU_KeyTap(vk, delayMs);
    return 1;
}

int32_t CU_PasteText(const std::string& utf8, int32_t delayMs) {
    // Ctrl+V is pressed only when the clipboard now holds this text: pasting whatever it held before (perhaps a
    // secret copied by the user) into the target window would be both wrong and harmful.
    if (utf8.empty()) {
        return 1;
    }
    if (!HTP_SetClipboardUtf8(utf8)) {
        return 0;
    }
    CU_KeyDown(VK_CONTROL);
    CU_KeyTap(kVkV, delayMs);
    CU_KeyUp(VK_CONTROL);
    return 1;
}

int32_t CU_TypeSequence(const std::string& text, int32_t delayMs) {
    int32_t shift = 0;
    int32_t ctrl = 0;
    int32_t alt = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t close = text[i] == '{' ? text.find('}', i + 1) : std::string::npos;
        if (close != std::string::npos) {
            const std::string token = text.substr(i + 1, close - i - 1);
            if (CU_ApplyKeyToken(token, delayMs, shift, ctrl, alt) == 0) {
                for (size_t k = i; k <= close; ++k) {
                    CU_TypeChar(text.substr(k, 1), delayMs);
                }
            }
            i = close + 1;
            continue;
        }
        CU_TypeChar(text.substr(i, 1), delayMs);
        ++i;
    }
    if (shift != 0) {
        CU_KeyUp(VK_SHIFT);
    }
    if (ctrl != 0) {
        CU_KeyUp(VK_CONTROL);
    }
    if (alt != 0) {
        CU_KeyUp(VK_MENU);
    }
    return 1;
}

int32_t CU_SendText(const std::string& text, const std::string& mode, int32_t delayMs) {
    const std::string m = Lower(Trim(mode));
    if (delayMs < 0) {
        delayMs = 0;
    }
    if (m == "buffer" || m == "input_buffer" || m == "insert") {
        return CU_PasteText(text, delayMs);
    }
    // Keys are typed byte by byte through the ANSI layout tables, so a UTF-8 text is first brought into the ANSI
    // code page; typing its UTF-8 bytes one by one would produce other characters than the client sent.
    std::string ansi = plain::WideToAnsi(plain::WideReplacing(text));
    if (ansi.empty()) {
        ansi = text;
    }
    return CU_TypeSequence(ansi, delayMs);
}

// --- argument readers

std::string CU_ArgText(int32_t doc, const std::string& path, const std::string& defaultText) {
    std::string text;
    if (INT_IO_ReadJsonAsText(doc, path, text, 1)) {
        return text;
    }
    return defaultText;
}

std::string CU_ArgTextOrNumber(int32_t doc, const std::string& path, const std::string& defaultText) {
    std::string text;
    if (INT_IO_ReadJsonAsText(doc, path, text, 1)) {
        text = Trim(text);
        if (!text.empty()) {
            return text;
        }
    }
    const std::string number = Trim(plain::Utf8(W_JSON_GetNumberByPath(doc, plain::Wide(path))));
    if (W_JSON_GetLastError() == 0 && !number.empty()) {
        return number;
    }
    return defaultText;
}

int32_t CU_ArgInt(int32_t doc, const std::string& path, int32_t defaultValue) {
    return ClampToInt(LeadingNumber(CU_ArgTextOrNumber(doc, path, std::to_string(defaultValue))));
}

float CU_ArgFloat(int32_t doc, const std::string& path, float defaultValue) {
    // The default travels as text with one to four decimals, as a number the client could have sent.
    char buf[64];
    std::string def = "0.0";
    const auto res =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(defaultValue), std::chars_format::fixed, 4);
    if (res.ec == std::errc()) {
        def.assign(buf, res.ptr);
        while (def.size() > 1 && def.back() == '0' && def[def.size() - 2] != '.') {
            def.pop_back();
        }
    }
    return static_cast<float>(LeadingNumber(CU_ArgTextOrNumber(doc, path, def)));
}
