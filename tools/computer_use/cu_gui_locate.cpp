// Readers of a vision model's short answers and the rectangle cuts of the GUI-element locator.
#include "tools/computer_use/cu_gui_locate.h"

#include <windows.h>

#include <climits>
#include <cmath>

#include "core/plain_text.h"

namespace {

bool INT_IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool INT_Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool INT_StartsWith(const std::string& text, const char* part) {
    return text.rfind(part, 0) == 0;
}

// Reads up to `wanted` integers from the text into values; returns how many were read. A digit run that does not
// fit 32 bits saturates at the nearest 32-bit limit rather than wrapping into an unrelated number.
int32_t INT_ReadInts(const std::string& text, int32_t wanted, int32_t* values) {
    int32_t found = 0;
    size_t i = 0;
    while (i < text.size() && found < wanted) {
        bool negative = false;
        if (text[i] == '-' && i + 1 < text.size() && INT_IsDigit(text[i + 1])) {
            negative = true;
            ++i;
        } else if (!INT_IsDigit(text[i])) {
            ++i;
            continue;
        }
        int64_t magnitude = 0;
        while (i < text.size() && INT_IsDigit(text[i])) {
            if (magnitude <= static_cast<int64_t>(INT_MAX) + 1)
                magnitude = magnitude * 10 + (text[i] - '0');
            ++i;
        }
        int64_t value = negative ? -magnitude : magnitude;
        if (value > INT_MAX)
            value = INT_MAX;
        if (value < INT_MIN)
            value = INT_MIN;
        values[found++] = static_cast<int32_t>(value);
    }
    return found;
}

bool INT_AnchorIs(const std::string& anchor, const char* a, const char* b, const char* c) {
    return anchor == a || anchor == b || anchor == c;
}

}  // namespace

int32_t CU_ParseTwoInts(const std::string& text, int32_t& first, int32_t& second) {
    first = 0;
    second = 0;
    int32_t values[2] = {0, 0};
    const int32_t found = INT_ReadInts(text, 2, values);
    if (found >= 1)
        first = values[0];
    if (found < 2)
        return 0;
    second = values[1];
    return 1;
}

int32_t CU_ParseVerifyAnswer(const std::string& answer, int32_t& presence, std::string& quadrant) {
    presence = -1;
    quadrant = "unknown";
    const std::string a = plain::UpperAnsi(plain::TrimWhite(answer));
    if (a.empty())
        return 0;

    int32_t number = 0;
    if (INT_ReadInts(a, 1, &number) == 1 && (number == 0 || number == 1))
        presence = number;
    if (presence == -1) {
        if (INT_Contains(a, "YES") || INT_Contains(a, "TRUE"))
            presence = 1;
        if (INT_Contains(a, " NO") || INT_StartsWith(a, "NO") || INT_Contains(a, "FALSE"))
            presence = 0;
        if (INT_Contains(a, "PRESENT=1") || INT_Contains(a, "PRESENT:1"))
            presence = 1;
        if (INT_Contains(a, "PRESENT=0") || INT_Contains(a, "PRESENT:0"))
            presence = 0;
    }

    // The two-letter codes match anywhere, so "TRUE" also reads as "TR"; later hits override earlier ones.
    if (INT_Contains(a, "TOP_LEFT") || INT_Contains(a, "UPPER_LEFT") || INT_Contains(a, "TL"))
        quadrant = "top_left";
    if (INT_Contains(a, "TOP_RIGHT") || INT_Contains(a, "UPPER_RIGHT") || INT_Contains(a, "TR"))
        quadrant = "top_right";
    if (INT_Contains(a, "BOTTOM_LEFT") || INT_Contains(a, "LOWER_LEFT") || INT_Contains(a, "BL"))
        quadrant = "bottom_left";
    if (INT_Contains(a, "BOTTOM_RIGHT") || INT_Contains(a, "LOWER_RIGHT") || INT_Contains(a, "BR"))
        quadrant = "bottom_right";
    if (INT_Contains(a, "CENTER") || INT_Contains(a, "CENTRE") || INT_Contains(a, "MIDDLE"))
        quadrant = "center";

    if (quadrant == "unknown") {
        if (INT_Contains(a, " LEFT") || INT_StartsWith(a, "LEFT "))
            quadrant = "left";
        if (INT_Contains(a, " RIGHT") || INT_StartsWith(a, "RIGHT "))
            quadrant = "right";
        if (INT_Contains(a, " TOP") || INT_StartsWith(a, "TOP "))
            quadrant = "top";
        if (INT_Contains(a, " BOTTOM") || INT_StartsWith(a, "BOTTOM "))
            quadrant = "bottom";
    }
    if (presence == -1)
        presence = 0;
    return 1;
}

int32_t CU_QuadrantDirection(const std::string& quadrant, int32_t& dx, int32_t& dy) {
    struct Row {
        const char* word;
        int32_t dx;
        int32_t dy;
    };
    static const Row kRows[] = {
        {"center", 0, 0}, {"top_left", -1, -1}, {"top_right", 1, -1}, {"bottom_left", -1, 1}, {"bottom_right", 1, 1},
        {"left", -1, 0},  {"right", 1, 0},      {"top", 0, -1},       {"bottom", 0, 1},
    };
    dx = 0;
    dy = 0;
    const std::string word = plain::LowerAnsi(plain::TrimWhite(quadrant));
    for (const Row& row : kRows) {
        if (word == row.word) {
            dx = row.dx;
            dy = row.dy;
            return 1;
        }
    }
    return 0;
}

int32_t CU_ParseQuadrantNumber(const std::string& answer) {
    const std::string a = plain::UpperAnsi(plain::TrimWhite(answer));
    if (a.empty())
        return 0;
    for (char c : a) {
        if (c >= '1' && c <= '4')
            return c - '0';
    }
    if (INT_Contains(a, "TOP_LEFT") || INT_Contains(a, "UPPER_LEFT"))
        return 1;
    if (INT_Contains(a, "TOP_RIGHT") || INT_Contains(a, "UPPER_RIGHT"))
        return 2;
    if (INT_Contains(a, "BOTTOM_LEFT") || INT_Contains(a, "LOWER_LEFT"))
        return 3;
    if (INT_Contains(a, "BOTTOM_RIGHT") || INT_Contains(a, "LOWER_RIGHT"))
        return 4;
    return 0;
}

int32_t CU_QuadrantRect(int32_t left,
                        int32_t top,
                        int32_t width,
                        int32_t height,
                        int32_t quadrant,
                        int32_t& outLeft,
                        int32_t& outTop,
                        int32_t& outWidth,
                        int32_t& outHeight) {
    outLeft = left;
    outTop = top;
    outWidth = width;
    outHeight = height;
    if (width < 2 || height < 2 || quadrant < 1 || quadrant > 4)
        return 0;
    // 64-bit sums: a rectangle near the 32-bit limits must not wrap while its halves are computed.
    const int64_t l = left, t = top, w = width, h = height;
    const int64_t midX = l + w / 2;
    const int64_t midY = t + h / 2;
    int64_t ql = l, qt = t, qw = midX - l, qh = midY - t;
    if (quadrant == 2 || quadrant == 4) {
        ql = midX;
        qw = l + w - midX;
    }
    if (quadrant == 3 || quadrant == 4) {
        qt = midY;
        qh = t + h - midY;
    }
    outLeft = static_cast<int32_t>(ql);
    outTop = static_cast<int32_t>(qt);
    outWidth = static_cast<int32_t>(qw < 1 ? 1 : qw);
    outHeight = static_cast<int32_t>(qh < 1 ? 1 : qh);
    return 1;
}

int32_t CU_ApplyAspectRatio(int32_t left,
                            int32_t top,
                            int32_t width,
                            int32_t height,
                            float ratio,
                            const std::string& anchor,
                            int32_t& outLeft,
                            int32_t& outTop,
                            int32_t& outWidth,
                            int32_t& outHeight) {
    outLeft = left;
    outTop = top;
    outWidth = width;
    outHeight = height;
    if (width < 1 || height < 1 || !(ratio > 0.0f))
        return 0;
    std::string a = plain::LowerAnsi(plain::TrimWhite(anchor));
    if (a.empty())
        a = "center";
    const float current = static_cast<float>(width) / static_cast<float>(height);
    if (std::fabs(current - ratio) < 0.0005f)
        return 1;

    if (ratio < current) {
        // nearbyint rounds halves to the even neighbour in the default rounding mode.
        double wanted = std::nearbyint(static_cast<double>(ratio) * height);
        if (wanted < 1)
            wanted = 1;
        if (wanted > width)
            wanted = width;
        const int32_t newWidth = static_cast<int32_t>(wanted);
        const int32_t spare = width - newWidth;
        if (INT_AnchorIs(a, "left", "top_left", "bottom_left"))
            outLeft = left;
        else if (INT_AnchorIs(a, "right", "top_right", "bottom_right"))
            outLeft = left + spare;
        else
            outLeft = left + spare / 2;
        outWidth = newWidth;
    } else {
        double wanted = std::nearbyint(static_cast<double>(width) / ratio);
        if (wanted < 1)
            wanted = 1;
        if (wanted > height)
            wanted = height;
        const int32_t newHeight = static_cast<int32_t>(wanted);
        const int32_t spare = height - newHeight;
        if (INT_AnchorIs(a, "top", "top_left", "top_right"))
            outTop = top;
        else if (INT_AnchorIs(a, "bottom", "bottom_left", "bottom_right"))
            outTop = top + spare;
        else
            outTop = top + spare / 2;
        outHeight = newHeight;
    }
    if (outWidth < 1)
        outWidth = 1;
    if (outHeight < 1)
        outHeight = 1;
    return 1;
}
