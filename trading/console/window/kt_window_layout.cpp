// The trade console's control table, its layout and its text colours. The control ids are read and written by the
// engine, the learning lab, the manual platform and the settings hub, so they never change.

#include "trading/console/window/kt_window_layout.h"

#include <algorithm>

#include "core/plain_text.h"

namespace {

using K = KT_ControlKind;
// Holds the console's control table, computes where the controls go for a client size, and picks
// text colours by control id. KT_ComputeConsoleLayout works from top to bottom: the two columns of
// stages 1 and 2 first, then stages 3 to 6, with a Placer appending id and rectangle pairs to the
// geometry's list. Only stages 5 and 6 move, down by one row when stage 4 wraps its whitelist, so
// stage 4 has to be laid out before their tops are known. StoreBands comes last because it derives
// the painted bands from the finished stage tops. The functions keep no state between calls.
constexpr DWORD kOneLine = ES_AUTOHSCROLL;
// Without ES_AUTOHSCROLL a multi-line edit wraps long lines at its width, so a vertical scroll bar
// is enough.
constexpr DWORD kMultiLine = ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
// CBS_DROPDOWN lets the user type a value that is not in the list; the CBS_DROPDOWNLIST style
// below accepts list entries only.
constexpr DWORD kPlainCombo = CBS_DROPDOWN | WS_VSCROLL;
constexpr DWORD kPickList = CBS_DROPDOWNLIST;

// Row order is creation order, and Windows moves the Tab key through sibling controls in that
// order, so moving a row changes keyboard navigation. A new row also needs a Put, Row, Combo or
// Split call in one of the layout functions, or the geometry holds no rectangle for its id.
const std::vector<KT_ControlSpec> kControls = {
    // stage headers
    {5321, K::kLabel, 0, false, L"[1] Broker + Venue"},
    {5322, K::kLabel, 0, false, L"[2] Provider + Model"},
    {5325, K::kLabel, 0, false, L"[3] Strategy + Intelligence"},
    {5323, K::kLabel, 0, false, L"[4] Execution Surface + Funding"},
    {5256, K::kLabel, 0, false, L"[5] Positions + Balance"},
    {5324, K::kLabel, 0, false, L"[6] Result Console"},
    // stage 1
    {5315, K::kLabel, 0, false, L"Trading Profile:"},
    {5230, K::kCombo, kPlainCombo, true, L""},
    {5231, K::kButton, 0, true, L"Save Profile"},
    {5232, K::kButton, 0, true, L"Load Profile"},
    {5301, K::kLabel, 0, false, L"Timer Name:"},
    {5201, K::kEdit, kOneLine, true, L"KrakenTrade"},
    {5302, K::kLabel, 0, false, L"Provider:"},
    {5202, K::kCombo, kPlainCombo, true, L""},
    {5226, K::kButton, 0, true, L"Update Models"},
    {5303, K::kLabel, 0, false, L"Model A:"},
    {5203, K::kCombo, kPlainCombo, true, L""},
    {5304, K::kLabel, 0, false, L"Model B:"},
    {5204, K::kCombo, kPlainCombo, true, L""},
    {5305, K::kLabel, 0, false, L"Trading Pair + TF:"},
    {5205, K::kCombo, kPlainCombo, true, L""},
    {5206, K::kCombo, kPlainCombo, true, L""},
    {5306, K::kLabel, 0, false, L"Interval (minutes):"},
    {5207, K::kEdit, kOneLine, true, L"10"},
    {5265, K::kLabel, 0, false, L"Next KI: idle"},
    // stage 2
    {5307, K::kLabel, 0, false, L"Strategy Preset:"},
    {5208, K::kCombo, kPlainCombo, true, L""},
    {5308, K::kLabel, 0, false, L"Money Mgmt Preset:"},
    {5209, K::kCombo, kPlainCombo, true, L""},
    {5309, K::kLabel, 0, false, L"Risk% / DD% / Leverage:"},
    {5210, K::kEdit, kOneLine, true, L"1.0"},
    {5211, K::kEdit, kOneLine, true, L"5.0"},
    {5212, K::kEdit, kOneLine, true, L"1"},
    {5310, K::kLabel, 0, false, L"Custom Strategy Prompt:"},
    {5213, K::kEdit, kMultiLine, true, L""},
    // stage 3
    {5314, K::kLabel, 0, false, L"Shared Modules:"},
    {5227, K::kButton, 0, true, L"AI + Schedule..."},
    {5229, K::kButton, 0, true, L"Provider + Model..."},
    {5241, K::kButton, 0, true, L"Strategy + Learning..."},
    {5235, K::kButton, 0, true, L"AI Lab + Learning..."},
    {5239, K::kButton, 0, true, L"Guardrails + Capital..."},
    {5240, K::kButton, 0, true, L"Paper Funding..."},
    {5262, K::kButton, 0, true, L"Manual + Ops..."},
    {5228, K::kButton, 0, true, L"Sync Now"},
    {5242, K::kEdit, kMultiLine | ES_READONLY, false, L""},
    {5243, K::kButton, 0, true, L"Details..."},
    // stage 4
    {5214, K::kCheck, 0, true, L"Use Tools"},
    {5215, K::kCheck, 0, true, L"BetterPrompt"},
    {5216, K::kCheck, 0, true, L"MultiVote"},
    {5247, K::kCheck, 0, true, L"Ask AI wake (min/hours)"},
    {5217, K::kCheck, 0, true, L"Execution Mode: Live"},
    {5248, K::kCheck, 0, true, L"Let AI Choose Symbol"},
    {5316, K::kLabel, 0, false, L"Override:"},
    {5249, K::kEdit, kOneLine, true, L""},
    {5317, K::kLabel, 0, false, L"Whitelist:"},
    {5250, K::kEdit, kOneLine, true, L""},
    {5710, K::kCheck, 0, true, L"Multi-Persona"},
    {5711, K::kRadio, 0, true, L"Judge"},
    {5712, K::kRadio, 0, true, L"Democracy"},
    {5717, K::kLabel, 0, false, L"Personas:"},
    {5713, K::kCombo, kPickList, true, L""},
    {5718, K::kLabel, 0, false, L"Min Agreement:"},
    {5715, K::kCombo, kPickList, true, L""},
    {5234, K::kLabel, 0, false, L"Ready check pending..."},
    {5244, K::kLabel, SS_CENTER | SS_CENTERIMAGE, false, L"[PAPER]"},
    {5245, K::kLabel, SS_CENTER | SS_CENTERIMAGE, false, L"[GUARD OK]"},
    {5246, K::kLabel, SS_CENTERIMAGE, false, L"[NEXT] pending"},
    {5255, K::kLabel, 0, false, L"Quick: stopped"},
    {5251, K::kButton, 0, true, L"Start Shared Paper"},
    {5252, K::kButton, 0, true, L"Stop Trading"},
    {5253, K::kButton, 0, true, L"Start Shared Live"},
    {5254, K::kButton, 0, true, L"Stop real trading"},
    {5264, K::kButton, 0, true, L"Stop ALL IQ"},
    {5218, K::kButton, 0, true, L"One Decision"},
    {5219, K::kButton, 0, true, L"Arm Automation"},
    {5220, K::kButton, 0, true, L"Stop Auto"},
    {5221, K::kButton, 0, true, L"Refresh"},
    {5233, K::kButton, 0, true, L"Balance"},
    // stage 5
    {5257, K::kLabel, 0, false, L"Balance:"},
    {5258, K::kEdit, ES_READONLY | ES_AUTOHSCROLL, false, L"n/a"},
    {5260, K::kButton, 0, true, L"Close All + Stop"},
    {5261, K::kButton, 0, true, L"Close Selected"},
    {5259, K::kList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER, false, L""},
    // stage 6
    {5222, K::kButton, 0, true, L"Copy"},
    {5223, K::kButton, 0, true, L"Clear"},
    {5225, K::kButton, 0, true, L"Close"},
    {5224, K::kEdit, kMultiLine | ES_READONLY, true, L""},
    {5263, K::kLabel, 0, false,
     L"Risk Notice: Trading involves substantial risk. Software is provided as-is. "
     L"You are solely responsible for all trading decisions and losses."},
};

constexpr int32_t kMargin = 12;
constexpr int32_t kRowHeight = 22;
constexpr int32_t kComboDrop = 240;  // room for the drop-down list below a combo's field
// The fixed tops have to clear the rows above them. The lowest edge in the columns is the interval
// field at 216 + 22 = 238, stage 3 ends at 254 + 84 + 60 = 398, and an unwrapped stage 4 ends at
// 412 + 230 + 24 = 666. Adding a row to a stage means moving the tops that follow.
constexpr int32_t kStage3Top = 254;
constexpr int32_t kStage4Top = 412;
constexpr int32_t kStage5Top = 680;
// Used twice, for the extra row inside stage 4 and for the top of stage 5; both have to move by
// the same amount or the stages overlap.
constexpr int32_t kWhitelistRowShift = 26;
// Stage 5 uses 54 pixels above its list and 84 for the list, which leaves 12 before stage 6.
constexpr int32_t kStage6AfterStage5 = 150;

// Turns position and size into the RECT form of the geometry and appends it. It keeps a reference
// to the caller's vector, so that vector has to outlive it. The entries follow the order of the
// layout calls, not that of kControls, so match the two by id and never by index.
class Placer {
  public:
    explicit Placer(std::vector<KT_ControlPlace>& places) : places_(places) {}
    void Put(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
        // A negative width or height becomes 0, so right never lies left of x and bottom never
        // above y.
        places_.push_back({id, RECT{x, y, x + std::max(w, 0), y + std::max(h, 0)}});
    }
    void Row(int32_t id, int32_t x, int32_t y, int32_t w) { Put(id, x, y, w, kRowHeight); }
    // Windows takes a combo's height as field plus open list. With a plain row height the list
    // would have no room to drop down.
    void Combo(int32_t id, int32_t x, int32_t y, int32_t w) { Put(id, x, y, w, kComboDrop); }
    // The ids side by side in equal parts of `width` with `gap` pixels between them.
    void Split(std::initializer_list<int32_t> ids, int32_t x, int32_t y, int32_t width, int32_t gap, int32_t h) {
        const int32_t n = static_cast<int32_t>(ids.size());
        // Integer division leaves up to n - 1 pixels unused at the right end: five buttons in 550
        // pixels with gaps of 6 get (550 - 24) / 5 = 105 each, and 1 pixel remains. The id list
        // must not be empty, since n is the divisor.
        const int32_t part = (width - gap * (n - 1)) / n;
        int32_t i = 0;
        for (const int32_t id : ids) {
            Put(id, x + i * (part + gap), y, part, h);
            ++i;
        }
    }

  private:
    std::vector<KT_ControlPlace>& places_;
};

void LayOutLeftColumn(Placer& p, int32_t width) {
    constexpr int32_t kLabel = 102;
    const int32_t fx = kMargin + kLabel + 8;
    // For a client width of 1024 the column is 493 wide, so the fields start at x = 122 and are
    // 493 - 110 = 383 wide.
    const int32_t fw = std::max(width - kLabel - 8, 220);
    const int32_t row[] = {36, 66, 96, 126, 156, 186, 216};
    const int32_t labels[] = {5315, 5301, 5302, 5303, 5304, 5305, 5306};
    for (int32_t i = 0; i < 7; ++i) {
        // Labels sit 3 pixels lower than their fields so that the text lines up with the text
        // inside the field.
        p.Row(labels[i], kMargin, row[i] + 3, kLabel);
    }
    // Each 96 stands for a 90 pixel button and its 6 pixel gap. With fw = 383 the combo gets 191,
    // and Split divides the remaining 186 into two buttons of 90. In a narrow column the combo
    // stops at 120 and the buttons shrink instead.
    const int32_t profileW = std::max(fw - 2 * 96, 120);
    p.Combo(5230, fx, row[0], profileW);
    p.Split({5231, 5232}, fx + profileW + 6, row[0], fw - profileW - 6, 6, kRowHeight);
    p.Row(5201, fx, row[1], fw);
    p.Combo(5202, fx, row[2], fw - 112);
    p.Row(5226, fx + fw - 106, row[2], 106);
    p.Combo(5203, fx, row[3], fw);
    p.Combo(5204, fx, row[4], fw);
    // The pair gets three fifths and the timeframe the rest including the rounding loss, so both
    // together end at the column's right edge: 226 + 6 + 151 = 383.
    const int32_t pairW = (fw - 6) * 3 / 5;
    p.Combo(5205, fx, row[5], pairW);
    p.Combo(5206, fx + pairW + 6, row[5], fw - pairW - 6);
    p.Row(5207, fx, row[6], 80);
    p.Row(5265, fx + 88, row[6] + 3, fw - 88);
}

void LayOutRightColumn(Placer& p, int32_t x, int32_t width) {
    constexpr int32_t kLabel = 136;
    const int32_t fx = x + kLabel + 8;
    const int32_t fw = std::max(width - kLabel - 8, 220);
    const int32_t labels[] = {5307, 5308, 5309, 5310};
    for (int32_t i = 0; i < 4; ++i) {
        // The rows are 30 pixels apart from 36, the same grid as the left column, so fields in
        // both columns stay level.
        p.Row(labels[i], x, 36 + 30 * i + 3, kLabel);
    }
    p.Combo(5208, fx, 36, fw);
    p.Combo(5209, fx, 66, fw);
    p.Split({5210, 5211, 5212}, fx, 96, fw, 6, kRowHeight);
    // The prompt starts on the fourth row and ends at 126 + 86 = 212, still above stage 3 at 254.
    p.Put(5213, fx, 126, fw, 86);
}

void LayOutStage3(Placer& p, int32_t top, int32_t content) {
    p.Row(5314, kMargin, top + 27, 150);
    p.Split({5227, 5229, 5241, 5235}, 170, top + 24, content, 6, 24);
    p.Split({5239, 5240, 5262, 5228}, 170, top + 54, content, 6, 24);
    // The 102 pixels left free hold the 96 pixel details button and a gap of 6; the button's right
    // edge meets that of the rows above.
    p.Put(5242, 170, top + 84, content - 102, 60);
    p.Put(5243, 170 + content - 96, top + 84, 96, 24);
}

// Returns true when the whitelist went to a row of its own.
bool LayOutStage4(Placer& p, int32_t top, int32_t width, int32_t content) {
    int32_t y = top + 24;
    p.Split({5214, 5215, 5216, 5247}, kMargin, y, width, 6, kRowHeight);
    y += 30;
    p.Row(5217, kMargin, y, 220);
    p.Row(5248, kMargin + 226, y, 220);
    y += 30;
    p.Row(5316, kMargin, y + 3, 150);
    p.Row(5249, 170, y, 330);
    // Content below 550 means a client width below 732, since content is the client width less
    // 182.
    const bool wrapped = content < 550;  // the whitelist field would keep less than 120 pixels
    if (wrapped) {
        y += kWhitelistRowShift;
        p.Row(5317, kMargin, y + 3, 150);
        p.Row(5250, 170, y, content);
    } else {
        p.Row(5317, 508, y + 3, 86);
        // The field starts 430 pixels right of the content's left edge at 170, so this width ends
        // it at 170 + content, level with the button rows below. At content = 550 it is exactly
        // 120 wide.
        p.Row(5250, 600, y, content - 430);
    }
    y += 30;
    // The persona row has fixed positions and does not stretch with the window; its last combo
    // ends at x = 720.
    p.Row(5710, kMargin, y, 150);
    p.Row(5711, 170, y, 84);
    p.Row(5712, 260, y, 104);
    p.Row(5717, 370, y + 3, 76);
    p.Put(5713, 450, y, 70, kComboDrop);
    p.Row(5718, 526, y + 3, 106);
    p.Put(5715, 636, y, 84, kComboDrop);
    y += 30;
    p.Row(5234, kMargin, y, width);
    y += 26;
    p.Row(5255, kMargin, y, 150);
    // The three badges share the line with the quick status label, which fills the space left of x
    // = 170.
    p.Split({5244, 5245, 5246}, 170, y, content, 6, kRowHeight);
    y += 30;
    p.Split({5251, 5252, 5253, 5254, 5264}, 170, y, content, 6, 24);
    y += 30;
    p.Split({5218, 5219, 5220, 5221, 5233}, 170, y, content, 6, 24);
    return wrapped;
}

void LayOutStage5(Placer& p, int32_t top, int32_t content) {
    p.Row(5257, kMargin, top + 27, 150);
    // Two buttons of 130 and the gap between them. The balance field gives up this width and 6
    // more, so at the smallest content of 420 it is 420 - 266 - 6 = 148 wide.
    const int32_t buttons = 2 * 130 + 6;
    p.Row(5258, 170, top + 24, content - buttons - 6);
    p.Split({5260, 5261}, 170 + content - buttons, top + 24, buttons, 6, 24);
    p.Put(5259, 170, top + 54, content, 84);
}

void LayOutStage6(Placer& p, int32_t top, int32_t width, int32_t height) {
    p.Split({5222, 5223, 5225}, kMargin, top + 24, width, 6, 24);
    const int32_t consoleTop = top + 54;
    // The 38 pixels reserve a gap of 6, the notice's 20 and a bottom margin of 12. With stage 6 at
    // 830 the console starts at 884, so a client height of 1100 gives it 178 and puts the notice
    // at 1068.
    int32_t consoleH = std::max(height - consoleTop - 38, 120);
    int32_t noticeTop = consoleTop + consoleH + 6;
    // True only when the minimum of 120 took effect, because the notice otherwise ends exactly at
    // height - 12. The notice is then fixed to the bottom and the console takes what is left, but
    // at least 80: a height of 1020 gives 988 - 6 - 884 = 98.
    if (noticeTop + 20 > height - 12) {
        noticeTop = height - 32;
        consoleH = std::max(noticeTop - 6 - consoleTop, 80);
    }
    p.Put(5224, kMargin, consoleTop, width, consoleH);
    p.Put(5263, kMargin, noticeTop, width, 20);
}

void StoreBands(KT_ConsoleGeometry& g, int32_t clientWidth, int32_t clientHeight) {
    // Five bands for six stages, because stages 1 and 2 stand side by side and share the first.
    // Reads stageTop, so all four tops must be set before this runs.
    const int32_t tops[5] = {12, g.stageTop[0], g.stageTop[1], g.stageTop[2], g.stageTop[3]};
    for (int32_t i = 0; i < 5; ++i) {
        // A band reaches down to the next one's top, the last to the client's bottom edge. In a
        // window shorter than the last top that height would be negative, hence the clamp.
        const int32_t bottom = i < 4 ? tops[i + 1] : clientHeight;
        g.bandTop[i] = tops[i];
        g.bandHeight[i] = std::max(bottom - tops[i], 0);
    }
    for (int32_t i = 0; i < 4; ++i) {
        g.dividerRow[i] = std::max(g.stageTop[i] - 6, 0);
    }
    // The real client width, not the 640 minimum of the controls, so the bands match the visible
    // area.
    g.bandWidth = clientWidth;
}

}  // namespace

// The reference stays valid until the process ends. The table is built during static
// initialisation, so an initialiser in another source file must not rely on it.
const std::vector<KT_ControlSpec>& KT_ConsoleControls() {
    return kControls;
}

// Integer arithmetic throughout; the stage tops and the band geometry follow fixed rules, the rows inside a stage
// are this layout's own.
KT_ConsoleGeometry KT_ComputeConsoleLayout(int32_t clientWidth, int32_t clientHeight) {
    KT_ConsoleGeometry g;
    // The placer writes straight into g.places, so g has to exist first and everything is placed
    // before g is returned.
    Placer p(g.places);
    // Below a client width of 664 the arrangement stops shrinking and the right part runs out of
    // the window.
    const int32_t upper = std::max(clientWidth - 24, 640);
    // Two columns with 14 pixels between them; an odd pixel goes to the right one, so upper = 641
    // gives 313 and 314.
    const int32_t left = (upper - 14) / 2;
    const int32_t rightX = kMargin + left + 14;
    const int32_t rightW = upper - left - 14;
    const int32_t full = std::max(clientWidth - 24, 640);
    const int32_t content = std::max(clientWidth - 182, 420);

    p.Put(5321, kMargin, 12, left, 18);
    p.Put(5322, rightX, 12, rightW, 18);
    LayOutLeftColumn(p, left);
    LayOutRightColumn(p, rightX, rightW);

    g.stageTop[0] = kStage3Top;
    p.Put(5325, kMargin, kStage3Top, full, 18);
    LayOutStage3(p, kStage3Top, content);

    g.stageTop[1] = kStage4Top;
    p.Put(5323, kMargin, kStage4Top, full, 18);
    g.whitelistWrapped = LayOutStage4(p, kStage4Top, full, content);

    // The stage 5 top is 680, or 706 with the whitelist on its own row, and stage 6 follows at 830
    // or 856.
    g.stageTop[2] = kStage5Top + (g.whitelistWrapped ? kWhitelistRowShift : 0);
    p.Put(5256, kMargin, g.stageTop[2], full, 18);
    LayOutStage5(p, g.stageTop[2], content);

    g.stageTop[3] = g.stageTop[2] + kStage6AfterStage5;
    p.Put(5324, kMargin, g.stageTop[3], full, 18);
    LayOutStage6(p, g.stageTop[3], full, clientHeight);

    StoreBands(g, clientWidth, clientHeight);
    return g;
}

COLORREF KT_StaticTextColour(int32_t id, const std::string& text, bool ready) {
    // Upper case makes the badge checks below independent of how the window spells its text.
    const std::string upper = plain::Upper(text);
    switch (id) {
        case 5321:
            return RGB(255, 212, 96);
        case 5322:
            return RGB(132, 242, 255);
        case 5325:
            return RGB(214, 236, 255);
        case 5323:
            return RGB(196, 234, 255);
        case 5256:
            return RGB(180, 255, 210);
        case 5324:
            return RGB(144, 255, 166);
        case 5244:
            // Anything without "[LIVE]", including an empty text, gets the paper colour.
            return upper.find("[LIVE]") != std::string::npos ? RGB(255, 204, 140) : RGB(152, 255, 164);
        case 5245:
            // Tested before "WARN", so a badge that contains both words shows the more severe
            // colour.
            if (upper.find("BLOCKED") != std::string::npos) {
                return RGB(255, 142, 124);
            }
            return upper.find("WARN") != std::string::npos ? RGB(255, 232, 146) : RGB(152, 255, 164);
        case 5246:
            return RGB(176, 240, 255);
        case 5265:
            return RGB(255, 230, 120);
        case 5234:
            // The only control whose colour depends on `ready`; the badges follow their own text.
            return ready ? RGB(152, 255, 164) : RGB(255, 166, 132);
        case 5263:
            return RGB(255, 196, 132);
        default:
            return RGB(186, 255, 172);
    }
}

// Buttons without a case share the default colour of the static texts, so a new button needs an
// entry only when it should stand out.
COLORREF KT_ButtonTextColour(int32_t id) {
    switch (id) {
        case 5241:
            return RGB(152, 240, 255);
        case 5239:
            return RGB(255, 232, 146);
        case 5240:
        case 5233:
            return RGB(164, 236, 255);
        case 5235:
            return RGB(222, 196, 255);
        case 5220:
        case 5225:
        case 5260:
        case 5261:
        case 5264:
            return RGB(255, 210, 150);
        case 5223:
            return RGB(255, 226, 150);
        default:
            return RGB(186, 255, 172);
    }
}
