// Provider page diagnostics. Lines go through MCP_Log as UTF-16 text so that model names reach the log unchanged.
// State: the diagnostics switch, written once by the program main before the windows open and read afterwards.
#include "trading/console/kt_provider_diag.h"

#include <atomic>

#include "ai/local/provider_names.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_models.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

// Writes what the provider page's combos hold to the log and judges whether model A's list was
// filled. ProviderDialogDiag drives a full cycle: for each provider in its list it selects the
// entry, reads the selection back, fills the model combos, then logs state and verdict. All
// working state sits in the dialog's controls, so the order select, fill, log matters: each dump
// describes whatever the page shows at that moment. The cycle therefore ends by selecting the
// provider it found at the start and filling the page again.
constexpr int32_t kProviderCombo = 5501;
constexpr int32_t kModelACombo = 5503;
constexpr int32_t kModelBCombo = 5504;
constexpr int32_t kUseSecondModelBox = 5507;

// The functions below do not consult this switch; whoever calls them decides whether to log.
std::atomic<bool> g_diagOn{false};

void INT_Log(int32_t level, const std::string& utf8) {
    MCP_Log(level, plain::WideReplacing(utf8));
}

std::string INT_ControlText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) {
        return std::string();
    }
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    // The buffer has room for the terminator, and the resize keeps just the characters copied,
    // because the length reported beforehand may be larger than the text.
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return plain::Trim(plain::Utf8Replacing(buffer));
}

// A failed query gives CB_ERR (-1), which the callers treat like an empty list: no item is logged
// and the verdict is FAIL.
int32_t INT_Count(HWND combo) {
    return static_cast<int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
}

std::string INT_ProviderText(HWND window) {
    return INT_ControlText(GetDlgItem(window, kProviderCombo));
}

void INT_PopulatePage(HWND window) {
    INT_KT_PopulateModelCombosEx(window, kProviderCombo, kModelACombo, kModelBCombo, false);
}

}  // namespace

void INT_KT_SetProviderDiagFlag(bool on) {
    g_diagOn.store(on);
}

bool INT_KT_ProviderDiagFlag() {
    return g_diagOn.load();
}

void ProviderDialogDiag_LogCombo(HWND window, int32_t controlId, const std::string& tag, int32_t itemLimit) {
    if (window == nullptr) {
        return;
    }
    const std::string head = "ProviderDialogCombo[" + tag + "]";
    const HWND combo = GetDlgItem(window, controlId);
    if (combo == nullptr) {
        INT_Log(kLogWarn, head + ": control missing");
        return;
    }
    const int32_t count = INT_Count(combo);
    const int32_t selected = static_cast<int32_t>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    INT_Log(kLogInfo, head + ": count=" + std::to_string(count) + ", sel=" + std::to_string(selected) +
                          ", text=" + INT_ControlText(combo));
    // A limit of 0 or less means the whole list. With 20 items and a limit of 8, items 0 to 7 are
    // logged and the last line reports 12 more.
    const int32_t limit = itemLimit <= 0 || itemLimit > count ? count : itemLimit;
    for (int32_t i = 0; i < limit; ++i) {
        INT_Log(kLogInfo, head + "[" + std::to_string(i) + "]=" + INT_KT_ComboItemText(combo, i));
    }
    if (limit < count) {
        INT_Log(kLogInfo, head + ": truncated " + std::to_string(count - limit) + " more item(s)");
    }
}

void ProviderDialogDiag_LogState(HWND window, const std::string& tag) {
    if (window == nullptr) {
        return;
    }
    INT_Log(kLogInfo, "ProviderDialogState[" + tag + "]: provider=" + INT_ProviderText(window) +
                          ", use2nd=" + (KT_GetCheck(window, kUseSecondModelBox) ? "1" : "0"));
    ProviderDialogDiag_LogCombo(window, kProviderCombo, "provider", 8);
    ProviderDialogDiag_LogCombo(window, kModelACombo, "modelA", 16);
    ProviderDialogDiag_LogCombo(window, kModelBCombo, "modelB", 16);
}

void ProviderDialogDiag_LogVerdict(HWND window, const std::string& tag) {
    if (window == nullptr) {
        return;
    }
    const std::string head = "ProviderDialogVerdict[" + tag + "]: status=";
    const HWND combo = GetDlgItem(window, kModelACombo);
    if (combo == nullptr) {
        INT_Log(kLogWarn, head + "FAIL, reason=modelA-missing");
        return;
    }
    const int32_t count = INT_Count(combo);
    const std::string first = INT_KT_ComboItemText(combo, 0);
    const bool pass = count > 0 && !plain::StartsWith(first, "<");
    INT_Log(kLogInfo, head + (pass ? "PASS" : "FAIL") + ", count=" + std::to_string(count) + ", first=" + first);
}

void ProviderDialogDiag_CheckProvider(HWND window, const std::string& provider) {
    if (window == nullptr) {
        return;
    }
    const std::string display = LMChat_ProviderDisplayName(provider);
    // A provider without a display name is skipped, with no log line.
    if (display.empty()) {
        return;
    }
    KT_SelectComboText(window, kProviderCombo, display);
    // The selection is read back from the combo because the list may not offer this provider. Both
    // sides are normalised, since the combo shows a display name while the argument is an
    // identifier.
    const std::string selected = LMChat_NormalizeProvider(INT_ProviderText(window));
    if (selected != LMChat_NormalizeProvider(provider)) {
        INT_Log(kLogWarn, "ProviderDialogDiag: provider not selectable -> " + provider + ", selected=" + selected);
        // The model combos are not refilled on this path, so the dump shows them as the previous
        // provider left them.
        ProviderDialogDiag_LogState(window, "diag-missing-" + provider);
        INT_Log(kLogWarn, "ProviderDialogVerdict[" + provider + "]: status=NOT_VISIBLE");
        return;
    }
    INT_Log(kLogInfo, "ProviderDialogDiag: populating provider=" + provider);
    INT_PopulatePage(window);
    ProviderDialogDiag_LogState(window, "diag-" + provider);
    ProviderDialogDiag_LogVerdict(window, provider);
}

void ProviderDialogDiag(HWND window) {
    if (window == nullptr) {
        return;
    }
    const std::string before = INT_ProviderText(window);
    INT_Log(kLogInfo, "ProviderDialogDiag: START");
    ProviderDialogDiag_LogState(window, "before-cycle");
    for (const char* provider : {"lm-studio", "openai", "openrouter"}) {
        ProviderDialogDiag_CheckProvider(window, provider);
    }
    // With no provider text at the start there is nothing to go back to, and the page stays where
    // the cycle ended. Otherwise the refill is needed too, as the model lists still belong to the
    // last provider tried.
    if (!before.empty()) {
        KT_SelectComboText(window, kProviderCombo, before);
        INT_PopulatePage(window);
        ProviderDialogDiag_LogState(window, "restore");
    }
    INT_Log(kLogInfo, "ProviderDialogDiag: END");
}
