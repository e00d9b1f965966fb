// The console's settings and guard state: one instance each for the process, owned by the console window's thread.
#include "trading/console/kt_settings.h"

namespace {

// Both accessors return a reference to the same object on each call, so a change made through one
// caller is seen by the next without any copy or lock. The two flag routines touch neither object:
// they work only on the integers and the text passed in.
KT_ConsoleSettings g_settings;
KT_GuardState g_guard;

}  // namespace

KT_ConsoleSettings& KT_Settings() {
    return g_settings;
}

KT_GuardState& KT_Guard() {
    return g_guard;
}

void INT_KT_ClearTouchedFlags(int32_t& strategyPreset,
                              int32_t& mmPreset,
                              int32_t& risk,
                              int32_t& drawdown,
                              int32_t& leverage,
                              int32_t& customPrompt) {
    strategyPreset = mmPreset = risk = drawdown = leverage = customPrompt = 0;
}

void INT_KT_ParseTouchedFlags(const std::string& text,
                              int32_t& strategyPreset,
                              int32_t& mmPreset,
                              int32_t& risk,
                              int32_t& drawdown,
                              int32_t& leverage,
                              int32_t& customPrompt) {
    INT_KT_ClearTouchedFlags(strategyPreset, mmPreset, risk, drawdown, leverage, customPrompt);
    const auto marked = [&text](const char* name) {
        // The quotes around the name keep a short name from matching inside a longer one. A text
        // holding "risk_touched":1 sets the flag to 1, while "risk_touched":0 or a missing name
        // leaves it 0.
        return text.find("\"" + std::string(name) + "\":1") != std::string::npos ? 1 : 0;
    };
    strategyPreset = marked("strategy_preset_touched");
    mmPreset = marked("mm_preset_touched");
    risk = marked("risk_touched");
    drawdown = marked("max_drawdown_touched");
    leverage = marked("leverage_touched");
    customPrompt = marked("custom_prompt_touched");
}
