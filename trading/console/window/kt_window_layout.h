// The trade console's controls as a table (id, kind, styles, initial text), their arrangement for a client size,
// and the text colours by control. Pure: no window is touched, so the arrangement and the colours can be checked
// without one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum class KT_ControlKind : int32_t { kLabel, kEdit, kCombo, kButton, kCheck, kRadio, kList };

struct KT_ControlSpec {
    int32_t id;
    KT_ControlKind kind;
    DWORD style;  // added to WS_CHILD | WS_VISIBLE and the kind's own styles
    bool tabStop;
    const wchar_t* text;
};

// The 88 controls in creation order.
const std::vector<KT_ControlSpec>& KT_ConsoleControls();

struct KT_ControlPlace {
    int32_t id;
    RECT rect;  // client coordinates; a combo's rectangle includes its drop-down list
};

// The tops of stages 3 to 6 and everything the window needs to paint its bands.
struct KT_ConsoleGeometry {
    int32_t stageTop[4] = {};  // stages 3, 4, 5, 6
    bool whitelistWrapped = false;
    int32_t bandTop[5] = {};
    int32_t bandHeight[5] = {};  // never below 0
    int32_t dividerRow[4] = {};  // never below 0
    int32_t bandWidth = 0;
    std::vector<KT_ControlPlace> places;
};

KT_ConsoleGeometry KT_ComputeConsoleLayout(int32_t clientWidth, int32_t clientHeight);

// Text colour of a label, check box, radio button or read-only edit; `text` is the control's text (the badges
// change colour with it) and `ready` the outcome of the last readiness check.
COLORREF KT_StaticTextColour(int32_t id, const std::string& text, bool ready);
COLORREF KT_ButtonTextColour(int32_t id);
constexpr int32_t kKtCustomPromptId = 5213;
