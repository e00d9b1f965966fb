// Readers of tool arguments: a value at a dot-and-bracket path with a default, bounds and a status code.
#include "json/args.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/plain_text.h"
#include "json/conveniences.h"
#include "json/getters.h"
#include "json/internal.h"
#include "json/path.h"
#include "json/text.h"
#include "core/text_encoding.h"

namespace {

void SetStatus(int32_t* status, int32_t value) {
    if (status) {
        *status = value;
    }
}

// Leading decimal number of the text (blanks skipped; sign, digits, point and exponent as far as they form a
// number), rounded half to even and clamped to the 32-bit range; 0 when the text starts with no number.
int32_t INT_ArgTextToLong(const std::wstring& text) {
    const std::string s = HTP_WideToUtf8(text);
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        size_t fraction = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            ++j;
            ++fraction;
        }
        if (digits > 0 || fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
                ++j;
            }
            i = j;
        }
    }
    const double v = std::nearbyint(strtod(s.substr(start, i - start).c_str(), nullptr));
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

int32_t INT_ArgArrayNumber(int32_t doc, const std::wstring& slashPath, int32_t sum) {
    const int32_t count = W_JSON_ArrayGetLength(doc, slashPath);
    if (count <= 0) {
        return 0;
    }
    if (!sum) {
        return INT_ArgTextToLong(W_JSON_GetNumberByPath(doc, slashPath + L"/0"));
    }
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const std::wstring text = W_JSON_GetNumberByPath(doc, slashPath + L"/" + INT_Plain(i));
        if (!text.empty()) {
            total += INT_ArgTextToLong(text);
        }
    }
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int32_t INT_ArgNumberFromNode(int32_t doc,
                              const std::wstring& slashPath,
                              int32_t type,
                              int32_t allowArray,
                              int32_t sumArray,
                              int32_t& status) {
    switch (type) {
        case 4:
            return INT_ArgTextToLong(W_JSON_GetNumberByPath(doc, slashPath));
        case 3:
            return INT_ArgTextToLong(W_JSON_GetStringByPath(doc, slashPath));
        case 5:
            return W_JSON_GetBooleanByPath(doc, slashPath) ? 1 : 0;
        case 6:
            return 0;
        case 2:
            if (!allowArray) {
                status = 5;
                return 0;
            }
            return INT_ArgArrayNumber(doc, slashPath, sumArray);
        default:
            status = 4;
            return 0;
    }
}

std::wstring INT_ArgArrayJoin(int32_t doc, const std::wstring& slashPath, const std::string& delimiter) {
    const int32_t count = W_JSON_ArrayGetLength(doc, slashPath);
    const std::wstring delim = HTP_Utf8ToWide(delimiter);
    std::wstring out;
    for (int32_t i = 0; i < count; ++i) {
        const std::wstring item = slashPath + L"/" + INT_Plain(i);
        std::wstring chunk;
        switch (W_JSON_GetTypeByPath(doc, item)) {
            case 3:
                chunk = W_JSON_GetStringByPath(doc, item);
                break;
            case 4:
                chunk = W_JSON_GetNumberByPath(doc, item);
                break;
            case 5:
                chunk = W_JSON_GetBooleanByPath(doc, item) ? L"true" : L"false";
                break;
            default:
                break;
        }
        if (chunk.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += delim;
        }
        out += chunk;
    }
    return out;
}

std::wstring INT_ArgValueAsText(int32_t doc,
                                const std::wstring& slashPath,
                                int32_t type,
                                int32_t allowArray,
                                int32_t allowObject,
                                const std::string& delimiter,
                                int32_t& status) {
    switch (type) {
        case 3:
            return W_JSON_GetStringByPath(doc, slashPath);
        case 4:
            return W_JSON_GetNumberByPath(doc, slashPath);
        case 5:
            return W_JSON_GetBooleanByPath(doc, slashPath) ? L"true" : L"false";
        case 6:
            return std::wstring();
        case 1:
            if (!allowObject) {
                status = 4;
                return std::wstring();
            }
            return W_JSON_GetObjectAsString(doc, slashPath);
        case 2:
            if (!allowArray) {
                status = 4;
                return std::wstring();
            }
            return INT_ArgArrayJoin(doc, slashPath, delimiter);
        default:
            status = 4;
            return std::wstring();
    }
}

std::wstring INT_ArgCleanText(const std::wstring& text, int32_t unescape) {
    std::wstring t = plain::Trim(text);
    if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"') {
        t = plain::Trim(t.substr(1, t.size() - 2));
    }
    if (unescape) {
        t = W_JSON_UnescapeString(t);
    }
    return t;
}

// A name or index of a path segment, escaped for the slash form.
std::string EscapeSegment(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 2);
    for (char c : s) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::wstring JSON_PathToPointer(const std::string& path) {
    const std::string p = plain::Trim(path);
    if (p.empty()) {
        return std::wstring();
    }
    std::string out;
    out.reserve(p.size() + 8);
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '.') {
            ++i;
            continue;
        }
        if (c == '[') {
            const size_t close = p.find(']', i + 1);
            if (close == std::string::npos) {
                return std::wstring();
            }
            const std::string index = plain::Trim(p.substr(i + 1, close - i - 1));
            bool plain = !index.empty() && (index.size() == 1 || index[0] != '0');
            for (char d : index) {
                plain = plain && d >= '0' && d <= '9';
            }
            if (!plain) {
                return std::wstring();
            }
            out += '/';
            out += index;
            i = close + 1;
            continue;
        }
        size_t end = i;
        while (end < p.size() && p[end] != '.' && p[end] != '[') {
            ++end;
        }
        const std::string name = plain::Trim(p.substr(i, end - i));
        if (name.empty()) {
            return std::wstring();
        }
        out += '/';
        out += EscapeSegment(name);
        i = end;
    }
    return HTP_Utf8ToWide(out);
}

int32_t JSON_ReadArgBoolean(int32_t doc,
                            const std::string& path,
                            int32_t& value,
                            int32_t /*kind*/,
                            int32_t mustBeTrue,
                            int32_t /*allowText*/,
                            int32_t strict,
                            int32_t defaultValue,
                            int32_t* status) {
    value = 0;
    SetStatus(status, 0);
    if (doc <= 0 || plain::Trim(path).empty()) {
        SetStatus(status, 1);
        return 0;
    }
    if (defaultValue != 0) {
        value = defaultValue;
    }
    const std::wstring pointer = JSON_PathToPointer(path);
    int32_t result = 0;
    int32_t st = 0;
    if (pointer.empty()) {
        st = 1;
    } else {
        const int32_t type = W_JSON_GetTypeByPath(doc, pointer);
        switch (type) {
            case 0:
                st = 1;
                value = defaultValue;
                break;
            case 5:
                value = W_JSON_GetBooleanByPath(doc, pointer);
                break;
            case 3: {
                if (strict) {
                    st = 4;
                    break;
                }
                const std::string text =
                    plain::Upper(plain::Trim(HTP_WideToUtf8(W_JSON_GetStringByPath(doc, pointer))));
                if (text == "TRUE" || text == "1") {
                    value = 1;
                } else if (text == "FALSE" || text == "0") {
                    value = 0;
                } else {
                    st = 4;
                }
                break;
            }
            case 4:
                if (strict) {
                    st = 4;
                    break;
                }
                value = strtod(HTP_WideToUtf8(W_JSON_GetNumberByPath(doc, pointer)).c_str(), nullptr) != 0.0 ? 1 : 0;
                break;
            case 6:
                value = 0;
                break;
            default:
                st = 4;
                break;
        }
        if (st == 0) {
            if (mustBeTrue && value == 0) {
                st = 1;
            } else {
                result = 1;
            }
        }
    }
    value = value != 0 ? 1 : 0;
    SetStatus(status, st);
    return result;
}

int32_t JSON_ReadArgNumber(int32_t doc,
                           const std::string& path,
                           int32_t& value,
                           int32_t /*kind*/,
                           int32_t minimum,
                           int32_t maximum,
                           int32_t /*required*/,
                           int32_t allowArray,
                           int32_t sumArray,
                           int32_t /*allowText*/,
                           int32_t defaultValue,
                           int32_t* status) {
    value = 0;
    SetStatus(status, 0);
    if (doc <= 0 || plain::Trim(path).empty()) {
        SetStatus(status, 1);
        return 0;
    }
    if (maximum == 0) {
        maximum = INT32_MAX;
    }
    const std::wstring pointer = JSON_PathToPointer(path);
    if (pointer.empty()) {
        SetStatus(status, 1);
        return 0;
    }
    const int32_t type = W_JSON_GetTypeByPath(doc, pointer);
    if (type == 0) {
        value = defaultValue;
        SetStatus(status, 1);
        return 0;
    }
    int32_t st = 0;
    int32_t number = INT_ArgNumberFromNode(doc, pointer, type, allowArray, sumArray, st);
    if (st != 0) {
        value = defaultValue;
        SetStatus(status, st);
        return 0;
    }
    JSON_ValidateAndLog(number, path, minimum, maximum, 1, 0, nullptr, &st);
    value = number;
    SetStatus(status, st);
    return 1;
}

int32_t JSON_ReadArgString(int32_t doc,
                           const std::string& path,
                           std::string& text,
                           int32_t /*kind*/,
                           int32_t required,
                           int32_t allowArray,
                           int32_t allowObject,
                           int32_t unescape,
                           int32_t /*trim*/,
                           const std::string& delimiter,
                           int32_t* status) {
    text.clear();
    SetStatus(status, 0);
    if (doc <= 0 || plain::Trim(path).empty()) {
        SetStatus(status, 1);
        return 0;
    }
    const std::wstring pointer = JSON_PathToPointer(path);
    if (pointer.empty()) {
        SetStatus(status, 1);
        return 0;
    }
    const std::string delim = delimiter.empty() ? std::string(",") : delimiter;
    const int32_t type = W_JSON_GetTypeByPath(doc, pointer);
    if (type == 0) {
        SetStatus(status, 1);
        return 0;
    }
    int32_t st = 0;
    const std::wstring raw = INT_ArgValueAsText(doc, pointer, type, allowArray, allowObject, delim, st);
    if (st != 0) {
        SetStatus(status, st);
        return 0;
    }
    const std::wstring cleaned = INT_ArgCleanText(raw, unescape);
    if (required && cleaned.empty()) {
        SetStatus(status, 1);
        return 0;
    }
    text = HTP_WideToUtf8(cleaned);
    return 1;
}

int32_t JSON_ReadArgDouble(int32_t doc,
                           const std::string& path,
                           double& value,
                           int32_t expectedType,
                           double minimum,
                           double maximum,
                           int32_t required,
                           int32_t allowNull,
                           int32_t checkType,
                           int32_t checkBounds,
                           double defaultValue,
                           int32_t* status) {
    const std::wstring wpath = HTP_Utf8ToWide(path);
    value = defaultValue;
    SetStatus(status, 0);
    const int32_t node = W_JSON_FindNodeByPath(doc, wpath);
    if (node == 0) {
        if (required) {
            SetStatus(status, 2);
            return 0;
        }
        return 1;
    }
    const int32_t type = W_JSON_GetTypeByPath(doc, wpath);
    if (type == 6) {
        if (allowNull) {
            value = 0.0;
            return 1;
        }
        SetStatus(status, 5);
        return 0;
    }
    if (checkType && expectedType != 0 && expectedType != type) {
        SetStatus(status, 5);
        return 0;
    }
    const std::wstring text = W_JSON_GetValueAsString(doc, wpath);
    if (!W_JSON_IsValidNumber(text)) {
        SetStatus(status, 5);
        return 0;
    }
    value = strtod(HTP_WideToUtf8(text).c_str(), nullptr);
    if (checkBounds && (value < minimum || value > maximum)) {
        SetStatus(status, 4);
        return 0;
    }
    return 1;
}

int32_t JSON_ValidateBoundsAndClamp(int32_t& value, int32_t minimum, int32_t maximum, int32_t clamp, int32_t& clamped) {
    clamped = 0;
    if (value >= minimum && value <= maximum) {
        return 0;
    }
    if (!clamp) {
        return 6;
    }
    value = value < minimum ? minimum : maximum;
    clamped = 1;
    return 0;
}

void JSON_ValidateAndLog(int32_t& value,
                         const std::string& path,
                         int32_t minimum,
                         int32_t maximum,
                         int32_t clamp,
                         int32_t /*required*/,
                         int32_t* clamped,
                         int32_t* status) {
    SetStatus(status, 0);
    if (clamped) {
        *clamped = 0;
    }
    if (maximum == 0) {
        maximum = INT32_MAX;
    }
    if (plain::Trim(path).empty()) {
        SetStatus(status, 6);
        return;
    }
    int32_t wasClamped = 0;
    const int32_t st = JSON_ValidateBoundsAndClamp(value, minimum, maximum, clamp, wasClamped);
    if (clamped) {
        *clamped = wasClamped;
    }
    SetStatus(status, st);
}

int32_t JSON_ArgListContains(int32_t doc, const std::wstring& path, const std::string& item) {
    std::string text = plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, path)));
    if (text.empty()) {
        return 0;
    }
    if (text.front() == '[') {
        text.erase(0, 1);
    }
    if (!text.empty() && text.back() == ']') {
        text.pop_back();
    }
    text = plain::Trim(text);
    if (text.empty()) {
        return 0;
    }
    const std::string want = plain::Upper(item);
    const std::string quoted = "\"" + want + "\"";
    std::vector<std::string> parts;
    W_JSON_SplitString(text, ",", parts);
    for (const std::string& part : parts) {
        const std::string p = plain::Upper(plain::Trim(part));
        if (p == want || p == quoted) {
            return 1;
        }
    }
    return 0;
}

int32_t W_JSON_ArrayGetLengthEx(int32_t doc, const std::wstring& path) {
    return W_JSON_ArrayGetLength(doc, path);
}
