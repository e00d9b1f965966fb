// Text helpers of the configuration folder: trimming, ASCII case and the lenient number reading that the
// configuration readers share.
#include "config/config_internal.h"

#include <cmath>
#include <cstdlib>

#include "core/plain_text.h"

namespace {

bool INT_IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

}  // namespace

// Accepts an optional sign, digits with an optional fraction and an optional exponent; anything after that is
// ignored ("12.5abc" reads as 12.5). Hex forms, "inf" and "nan" are not numbers here.
int32_t INT_CfgLeadingNumber(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && INT_IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == L'.') {
        ++i;
        while (i < text.size() && INT_IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-'))
            ++j;
        if (j < text.size() && INT_IsDigit(text[j])) {
            while (j < text.size() && INT_IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::wstring number = text.substr(start, i - start);
    const double value = std::wcstod(number.c_str(), nullptr);
    if (!std::isfinite(value))
        return value < 0 ? INT32_MIN : INT32_MAX;
    const double rounded = std::nearbyint(value);  // default rounding mode: ties go to the even neighbour
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

std::wstring INT_CfgSigned(int64_t value) {
    return value < 0 ? std::to_wstring(value) : L" " + std::to_wstring(value);
}
