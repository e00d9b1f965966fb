// Settings Hub catalogues and derived names.
//
// State: the paper preset table and the recorded target, both on the hub's window thread.
#include "trading/hub/settings/hub_catalogues.h"

#include "core/plain_text.h"
#include "trading/console/kt_iq_options.h"

std::array<SettingsHub_PaperPreset, kSettingsHubPaperPresetCount + 1> SettingsHub_PaperPresets;
int32_t SettingsHub_PaperPresetCount = 0;

namespace {

constexpr size_t kTimerNameChars = 48;

HWND g_target = nullptr;

// The first `count` characters (code points) of a UTF-8 text, so that a cut never splits a character.
std::string INT_FirstChars(const std::string& text, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<unsigned char>(text[i]);
        if ((unit & 0xC0) != 0x80) {
            if (chars == count) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

}  // namespace

void SettingsHub_InitPaperPresets() {
    if (SettingsHub_PaperPresetCount != 0) {
        return;
    }
    SettingsHub_PaperPresets[1] = {"Conservative (Low Risk)", "10000", 10, 5, "10", 1, 1, 0, 0};
    SettingsHub_PaperPresets[2] = {"Moderate (Balanced)", "10000", 10, 5, "10", 1, 1, 1, 0};
    SettingsHub_PaperPresets[3] = {"Aggressive (High Risk)", "10000", 5, 3, "10", 1, 0, 0, 0};
    SettingsHub_PaperPresets[4] = {"Realistic (Match Account)", "10000", 10, 5, "10", 1, 1, 1, 1};
    SettingsHub_PaperPresetCount = kSettingsHubPaperPresetCount;
}

std::string SettingsHub_StrategyDisplayName(const std::string& key) {
    const std::string k = plain::Utf8Replacing(plain::LowerUnicode(plain::WideReplacing(plain::Trim(key))));
    if (k.empty() || k == "default" || k == "kraken_micro_swing_v1") {
        return "Pullback Continuation";
    }
    if (k == "trend_follow" || k == "trend_following") {
        return "Trend Following";
    }
    if (k == "mean_reversion") {
        return "Mean Reversion";
    }
    if (k == "user_defined" || k == "custom") {
        return "User-defined";
    }
    return plain::ReplaceAll(k, "_", " ");
}

std::string SettingsHub_TimerNameFromPrompt(const std::string& prompt) {
    std::string text = plain::ReplaceAll(prompt, "\r\n", " ");
    text = plain::ReplaceAll(text, "\r", " ");
    text = plain::ReplaceAll(text, "\n", " ");
    text = plain::Trim(text);
    while (text.find("  ") != std::string::npos) {
        text = plain::ReplaceAll(text, "  ", " ");
    }
    return text.empty() ? "" : "Timer - " + INT_FirstChars(text, kTimerNameChars);
}

HWND SettingsHub_CurrentTarget() {
    return g_target;
}

void SettingsHub_RecordTarget(HWND target) {
    g_target = target;
}

std::string SettingsHub_TargetName() {
    const HWND target = g_target;
    if (target == nullptr) {
        return "Main application";
    }
    if (INT_KT_IsSchedulerTimerWindow(target)) {
        return "Scheduler timer";
    }
    if (INT_KT_IsTradingConsoleWindow(target)) {
        return "Trading console";
    }
    if (INT_KT_IsChatWindow(target)) {
        return "LMChat";
    }
    if (INT_KT_IsDialogSlotWindow(target)) {
        return "Dialog slot";
    }
    return "Main application";
}
