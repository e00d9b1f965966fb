// Field access and validators of the Settings Hub.
//
// The hub's controls are Unicode windows: every text goes in and out through the UTF-16 calls, so names in any
// script survive a round trip. Texts are compared without regard to letter case by the system's case tables.
//
// State: SettingsHub_ValidationMessage, written and read on the hub's window thread only. The programmatic-write
// guard flips the trade console's capture switch, which belongs to the same window thread.
#include "trading/hub/settings/hub_fields.h"

#include <charconv>
#include <cmath>

#include "core/plain_text.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_settings.h"
#include "trading/intelligence/tiq_common.h"

std::string SettingsHub_ValidationMessage;

namespace {

constexpr char kCatalogSeparator = '\x1e';

HWND INT_Control(HWND hub, int32_t id) {
    return hub != nullptr ? GetDlgItem(hub, id) : nullptr;
}

// The trimmed text in a form two texts can be compared in without regard to letter case.
std::wstring INT_Folded(const std::string& text) {
    return plain::LowerUnicode(plain::WideReplacing(plain::Trim(text)));
}

// "0.##": at most two decimals, no trailing zeros and no trailing point (10 shows as "10").
std::string INT_Bound(double value) {
    return TIQ_Mask(value, 2);
}

bool INT_Fail(const std::string& message) {
    SettingsHub_ValidationMessage = message;
    return false;
}

}  // namespace

void SettingsHub_SetText(HWND hub, int32_t id, const std::string& text) {
    const HWND ctl = INT_Control(hub, id);
    if (ctl == nullptr) {
        return;
    }
    const KT_ProgrammaticWrites own;
    SetWindowTextW(ctl, plain::WideReplacing(text).c_str());
}

void SettingsHub_SetTextIfChanged(HWND hub, int32_t id, const std::string& text) {
    const HWND ctl = INT_Control(hub, id);
    if (ctl == nullptr) {
        return;
    }
    const int length = GetWindowTextLengthW(ctl);
    std::wstring current(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = GetWindowTextW(ctl, current.data(), length + 1);
    current.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (current != plain::WideReplacing(text)) {
        SettingsHub_SetText(hub, id, text);
    }
}

std::string SettingsHub_GetText(HWND hub, int32_t id) {
    const HWND ctl = INT_Control(hub, id);
    if (ctl == nullptr) {
        return "";
    }
    const int length = GetWindowTextLengthW(ctl);
    if (length <= 0) {
        return "";
    }
    std::wstring buffer(static_cast<size_t>(length) + 2, L'\0');
    const int got = GetWindowTextW(ctl, buffer.data(), length + 1);
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return plain::Utf8Replacing(plain::Trim(buffer));
}

void SettingsHub_ShowCtl(HWND hub, int32_t id, int32_t show) {
    const HWND ctl = INT_Control(hub, id);
    if (ctl != nullptr) {
        ShowWindow(ctl, show != 0 ? SW_SHOW : SW_HIDE);
    }
}

void SettingsHub_EnableCtl(HWND hub, int32_t id, int32_t enable) {
    const HWND ctl = INT_Control(hub, id);
    if (ctl != nullptr) {
        EnableWindow(ctl, enable != 0 ? TRUE : FALSE);
    }
}

void SettingsHub_ComboAdd(HWND hub, int32_t id, const std::string& text) {
    const HWND ctl = INT_Control(hub, id);
    if (ctl == nullptr) {
        return;
    }
    const KT_ProgrammaticWrites own;
    SendMessageW(ctl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::WideReplacing(text).c_str()));
}

// The item whose trimmed text equals the trimmed text, ignoring letter case; failing that, a non-blank text is
// appended as given and selected, and a blank one selects the first item. The appended item is selected where
// the combo put it, so that a sorted list selects it too.
void SettingsHub_ComboSelectText(HWND hub, int32_t id, const std::string& text) {
    const HWND ctl = INT_Control(hub, id);
    if (ctl == nullptr) {
        return;
    }
    const KT_ProgrammaticWrites own;
    const std::wstring wanted = INT_Folded(text);
    const LRESULT count = SendMessageW(ctl, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (INT_Folded(INT_KT_ComboItemText(ctl, static_cast<int32_t>(i))) == wanted) {
            SendMessageW(ctl, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
    if (!wanted.empty()) {
        const LRESULT added =
            SendMessageW(ctl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::WideReplacing(text).c_str()));
        if (added >= 0) {
            SendMessageW(ctl, CB_SETCURSEL, static_cast<WPARAM>(added), 0);
        }
    } else if (count > 0) {
        SendMessageW(ctl, CB_SETCURSEL, 0, 0);
    }
}

// Digits with at most one point anywhere and an optional leading minus, blanks around them ignored.
bool SettingsHub_IsNumericText(const std::string& text) {
    const std::string t = plain::Trim(text);
    bool digit = false;
    bool point = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if (!(c == '-' && i == 0)) {
            return false;
        }
    }
    return digit;
}

// A number too large for a double counts as outside the bounds.
bool SettingsHub_ValidateNumber(const std::string& text,
                                const std::string& label,
                                double minimum,
                                double maximum,
                                double& value) {
    if (!SettingsHub_IsNumericText(text)) {
        return INT_Fail(label + " must be a number.");
    }
    const std::string t = plain::Trim(text);
    double number = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
    const bool inRange = ec == std::errc() && end == t.data() + t.size() && number >= minimum && number <= maximum;
    if (!inRange) {
        return INT_Fail(label + " must be between " + INT_Bound(minimum) + " and " + INT_Bound(maximum) + ".");
    }
    value = number;
    return true;
}

bool SettingsHub_ReadNumber(HWND hub,
                            int32_t id,
                            const std::string& label,
                            double minimum,
                            double maximum,
                            double& value) {
    return SettingsHub_ValidateNumber(SettingsHub_GetText(hub, id), label, minimum, maximum, value);
}

// A number with a fraction is refused rather than cut to its whole part; "12.0" is twelve.
bool SettingsHub_ReadWholeNumber(HWND hub,
                                 int32_t id,
                                 const std::string& label,
                                 int32_t minimum,
                                 int32_t maximum,
                                 int32_t& value) {
    double number = 0;
    if (!SettingsHub_ReadNumber(hub, id, label, minimum, maximum, number)) {
        return false;
    }
    if (number != std::trunc(number)) {
        return INT_Fail(label + " must be a whole number.");
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Only a whole entry matches: the name between two separators, the catalogue's ends counting as separators.
bool SettingsHub_CatalogHasModel(const std::string& catalogue, const std::string& model) {
    const std::wstring name = plain::UpperUnicode(plain::WideReplacing(plain::Trim(model)));
    const std::wstring list = plain::UpperUnicode(plain::WideReplacing(catalogue));
    if (name.empty() || list.empty()) {
        return false;
    }
    const std::wstring sep(1, static_cast<wchar_t>(kCatalogSeparator));
    return (sep + list + sep).find(sep + name + sep) != std::wstring::npos;
}
