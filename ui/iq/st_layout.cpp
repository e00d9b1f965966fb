// Layout of the IQTools page. The field column starts at x = 152 and is at least 700 wide; the models area sits to
// the right of the provider combo. Each control keeps its own top and height unless a row says otherwise; a
// control the host window lacks is left out of its row.
#include "ui/iq/st_layout.h"

#include <algorithm>

#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"

// The baseline from which INT_ApplyHeightChange computes the next change; a value below 1 means
// that no layout has set it yet.
int32_t INT_ST_LastClientHeight = 0;

namespace {

constexpr int32_t kFieldX = 152;
constexpr int32_t kLeftX = 14;
constexpr int32_t kLeftButtonWidth = 128;
// 334, which puts the models area 182 to the right of the field column; INT_ST_LayoutPage
// subtracts the same 182 from the field width to get the area's width.
constexpr int32_t kModelsX = kFieldX + 12 + 170;
constexpr int32_t kMinConsoleHeight = 90;
constexpr int32_t kListButtonWidth = 108;

constexpr int32_t kHeaderFirst = 2301;
constexpr int32_t kHeaderLast = 2305;
constexpr int32_t kRunAt = 2104;
constexpr int32_t kEveryMinutes = 2105;
constexpr int32_t kEveryLabel = 2141;
constexpr int32_t kModelALabel = 2186;
constexpr int32_t kModelBLabel = 2187;
constexpr int32_t kProviderLabel = 2189;
constexpr int32_t kSttLabel = 2197;
constexpr int32_t kVisionLabel = 2207;
constexpr int32_t kVisionModelLabel = 2195;
constexpr int32_t kDelayUntilFree = 2199;
constexpr int32_t kSummaryLines[] = {2211, 2212, 2213};

// The numbers may be used as a position only when `ok` is set; for a missing control they do not
// describe anything on the page.
struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool ok = false;
};

Rect INT_RectOf(HWND window, int32_t id) {
    Rect r;
    r.ok = INT_ST_GetCtlRect(window, id, r.x, r.y, r.w, r.h) != 0;
    return r;
}

void INT_Place(HWND window, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    const HWND ctl = GetDlgItem(window, id);
    if (ctl != nullptr) {
        MoveWindow(ctl, x, y, w, h, TRUE);
    }
}

// Rows keep a control's own width when asked for it: x only.
void INT_SetX(HWND window, int32_t id, int32_t x) {
    const Rect r = INT_RectOf(window, id);
    if (r.ok) {
        INT_Place(window, id, x, r.y, r.w, r.h);
    }
}

// The console takes the height change (never below its minimum); the follow-up edit and all below move by what
// the console actually took.
void INT_ApplyHeightChange(HWND page, int32_t height) {
    // The first layout makes the current height the baseline, so the change is zero and the
    // controls keep the tops they were created with.
    if (INT_ST_LastClientHeight < 1) {
        INT_ST_LastClientHeight = height;
    }
    const int32_t dy = height - INT_ST_LastClientHeight;
    if (dy == 0) {
        return;
    }
    // Without a console to take up the change, everything from the follow-up edit down moves by
    // the full amount.
    int32_t applied = dy;
    const Rect console = INT_RectOf(page, IDC_ST_RESULT);
    if (console.ok) {
        // A console 100 high meeting a change of -30 stops at 90, so `applied` becomes -10.
        // Shifting the controls below by the full -30 would push them over the console.
        const int32_t newHeight = std::max(kMinConsoleHeight, console.h + dy);
        applied = newHeight - console.h;
        INT_Place(page, IDC_ST_RESULT, console.x, console.y, console.w, newHeight);
    }
    // The edit's own top is the limit, so it moves together with all that lies at its height or
    // lower, while the console above stays in place.
    const Rect follow = INT_RectOf(page, IDC_ST_FOLLOWEDIT);
    if (follow.ok) {
        INT_ST_ShiftControlsBelow(page, follow.y, applied);
    }
    INT_ST_LastClientHeight = height;
}

void INT_LayoutTopRows(HWND page, int32_t fieldWidth, int32_t right) {
    // The save button is 110 wide and ends at `right`. The name field starts at 152 and is
    // nameRight - 162 wide, leaving a gap of 10: for a right edge of 852 the field spans 152 to
    // 732 and the button 742 to 852.
    const int32_t nameRight = std::max(372, right - 110);
    INT_ST_SetCtlHorz(page, IDC_ST_TIMER_NAME, kFieldX, nameRight - 162);
    const Rect name = INT_RectOf(page, IDC_ST_TIMER_NAME);
    if (name.ok) {
        INT_Place(page, IDC_ST_SAVE, nameRight, name.y, 110, name.h);
    }
    for (int32_t id : {IDC_ST_PROMPT, IDC_ST_STATUS, IDC_ST_RESULT}) {
        INT_ST_SetCtlHorz(page, id, kFieldX, fieldWidth);
    }
    // The three buttons hang off the prompt's top at steps of 34, each 28 high, in the column left
    // of the field. Without a prompt they stay where they are.
    const Rect prompt = INT_RectOf(page, IDC_ST_PROMPT);
    if (prompt.ok) {
        INT_Place(page, IDC_ST_TRANSCRIBE, kLeftX, prompt.y + 30, kLeftButtonWidth, 28);
        INT_Place(page, IDC_ST_CLEARPROMPT, kLeftX, prompt.y + 64, kLeftButtonWidth, 28);
        INT_Place(page, IDC_ST_TESTNOW, kLeftX, prompt.y + 98, kLeftButtonWidth, 28);
    }
}

void INT_LayoutModelRow(HWND page, int32_t area) {
    INT_ST_SetCtlHorz(page, kProviderLabel, kModelsX, 60);
    INT_ST_SetCtlHorz(page, IDC_ST_PROVIDER, kModelsX + 66, 104);
    // 318 is what labels and gaps take, and the two model boxes share the rest. An area of 1018
    // gives 350 to each; an odd remainder goes to the second box. Below an area of 718 the minimum
    // of 200 applies to both.
    const int32_t m = std::max(200, (area - 318) / 2);
    INT_ST_SetCtlHorz(page, kModelALabel, kModelsX + 184, 58);
    INT_ST_SetCtlHorz(page, IDC_ST_MODEL, kModelsX + 248, m);
    INT_ST_SetCtlHorz(page, kModelBLabel, kModelsX + 254 + m, 58);
    INT_ST_SetCtlHorz(page, IDC_ST_MODEL2, kModelsX + 318 + m, std::max(200, area - m - 318));
}

void INT_LayoutSummaryRows(HWND page, int32_t fieldWidth, int32_t right) {
    INT_ST_SetCtlHorz(page, IDC_ST_REFRESH_MODELS, right - 240, 116);
    const Rect models = INT_RectOf(page, IDC_ST_REFRESH_MODELS);
    // The refresh button's top and height anchor the shared button and the summary lines, so none
    // of them is placed without it.
    if (!models.ok) {
        return;
    }
    INT_Place(page, IDC_ST_SHARED_SCHEDIQ, right - 116, models.y, 116, models.h);
    int32_t top = models.y + models.h + 4;
    for (int32_t id : kSummaryLines) {
        const Rect line = INT_RectOf(page, id);
        if (line.ok) {
            INT_Place(page, id, kFieldX, top, fieldWidth, line.h);
        }
        // Added for a missing line too, so each of the other lines keeps its fixed place.
        top += 22;
    }
}

void INT_LayoutScheduleRow(HWND page, int32_t fieldWidth, int32_t right) {
    // With the page's field width of at least 700 this comes out as 320, which puts the label at
    // 484 and the minutes field at 578.
    const int32_t n = std::clamp(fieldWidth - 180, 180, 320);
    INT_ST_SetCtlHorz(page, kRunAt, kFieldX, n);
    INT_SetX(page, kEveryLabel, n + 164);
    INT_ST_SetCtlHorz(page, kEveryMinutes, n + 258, 72);
    const Rect persist = INT_RectOf(page, IDC_ST_PERSIST);
    // Keeps its own left edge and stretches to the right edge of the field column, but not below a
    // width of 120.
    if (persist.ok) {
        INT_ST_SetCtlHorz(page, IDC_ST_PERSIST, persist.x, std::max(120, right - persist.x));
    }
    const Rect timeout = INT_RectOf(page, IDC_ST_SOFT_TIMEOUT);
    // Sits left of the time-out field: 180 wide from 190 before it, which leaves a gap of 10.
    if (timeout.ok && GetDlgItem(page, kDelayUntilFree) != nullptr) {
        INT_Place(page, kDelayUntilFree, timeout.x - 190, timeout.y + 2, 180, 20);
    }
}

void INT_LayoutResultRows(HWND page, int32_t fieldWidth, int32_t right) {
    // The four buttons keep their widths and stand 116 apart, counted back from the right edge.
    INT_SetX(page, IDC_ST_STOP_ALL_IQ, right - 456);
    INT_SetX(page, IDC_ST_REFRESHTIMED, right - 340);
    INT_SetX(page, IDC_ST_COPYRESULT, right - 224);
    INT_SetX(page, IDC_ST_CLEARRESULT, right - 108);
    // Leaves room for the send button, which starts 10 past the end of the edit: a field width of
    // 700 gives an edit of 540 and a button at 702.
    const int32_t g = std::max(240, fieldWidth - 160);
    INT_ST_SetCtlHorz(page, IDC_ST_FOLLOWEDIT, kFieldX, g);
    INT_SetX(page, IDC_ST_SENDFOLLOW, g + 162);
}

int32_t INT_HeightOr24(const Rect& r) {
    return r.ok && r.h > 0 ? r.h : 24;
}

// The speech-to-text row, and the vision row 32 below it when both exist.
void INT_LayoutSttAndVision(HWND page, int32_t area) {
    const Rect stt = INT_RectOf(page, kSttLabel);
    const Rect vision = INT_RectOf(page, IDC_ST_VISION_OPENAI);
    int32_t sttTop = stt.ok ? stt.y : -1;
    int32_t visionTop = vision.ok ? vision.y : -1;
    // The higher of the two tops anchors both rows. With both present a repeated layout gives the
    // same result, since the check box set 34 below the anchor does not become the upper one.
    if (stt.ok && vision.ok) {
        sttTop = std::min(stt.y, vision.y);
        visionTop = sttTop + 32;
    }
    if (stt.ok) {
        const int32_t h = INT_HeightOr24(stt);
        INT_Place(page, kSttLabel, kModelsX, sttTop, 74, h);
        const Rect combo = INT_RectOf(page, IDC_ST_STT_MODEL);
        if (combo.ok) {
            INT_Place(page, IDC_ST_STT_MODEL, kModelsX + 82, sttTop, std::clamp(area - 82, 140, 520), combo.h);
        }
    }
    if (!vision.ok) {
        return;
    }
    const int32_t h = INT_HeightOr24(vision);
    INT_Place(page, IDC_ST_VISION_OPENAI, kModelsX, visionTop + 2, 146, 20);
    INT_Place(page, kVisionLabel, kModelsX + 150, visionTop, 62, h);
    const Rect provider = INT_RectOf(page, IDC_ST_VISION_PROVIDER);
    if (provider.ok) {
        INT_Place(page, IDC_ST_VISION_PROVIDER, kModelsX + 216, visionTop, 116, provider.h);
    }
    INT_Place(page, kVisionModelLabel, kModelsX + 340, visionTop, 84, h);
    const Rect model = INT_RectOf(page, IDC_ST_VISION_MODEL);
    if (model.ok) {
        INT_Place(page, IDC_ST_VISION_MODEL, kModelsX + 430, visionTop, std::max(130, area - 430), model.h);
    }
}

void INT_LayoutTimerList(HWND page, int32_t fieldWidth, int32_t right) {
    const Rect refresh = INT_RectOf(page, IDC_ST_TIMER_REFRESH);
    const int32_t h = INT_HeightOr24(refresh);
    // The refresh button's top anchors both button rows. Without it the other buttons keep their
    // own tops, because row1 and row2 are then meaningless.
    const bool hasRow = refresh.ok;
    const int32_t row1 = refresh.y;
    const int32_t row2 = row1 + h + 6;
    const struct {
        int32_t id, x, top;
    } buttons[] = {{IDC_ST_TIMER_REFRESH, right - 336, row1},
                   {IDC_ST_TIMER_LOAD, right - 222, row1},
                   {IDC_ST_TIMER_TOGGLE, right - 108, row1},
                   {IDC_ST_TIMER_DELETE, right - 222, row2},
                   {IDC_ST_TIMER_DELETE_ALL, right - 108, row2}};
    for (const auto& b : buttons) {
        const Rect own = INT_RectOf(page, b.id);
        if (own.ok) {
            INT_Place(page, b.id, b.x, hasRow ? b.top : own.y, kListButtonWidth, h);
        }
    }
    const Rect list = INT_RectOf(page, IDC_ST_TIMERLIST);
    if (!list.ok) {
        return;
    }
    // The list is pushed down just far enough to clear the second row. With the refresh button at
    // 600 and 24 high, that row is at 630 and the list starts at 662 or, if it already lies lower,
    // where it is.
    const int32_t top = hasRow ? std::max(list.y, row2 + h + 8) : list.y;
    INT_Place(page, IDC_ST_TIMERLIST, kFieldX, top, fieldWidth, std::max(1, list.h));
    const Rect cancel = INT_RectOf(page, IDC_ST_CANCEL);
    if (cancel.ok) {
        INT_Place(page, IDC_ST_CANCEL, kLeftX, top, kLeftButtonWidth, cancel.h < 1 ? 30 : cancel.h);
    }
}

}  // namespace

void INT_ST_SetCtlHorz(HWND window, int32_t id, int32_t x, int32_t width) {
    const Rect r = INT_RectOf(window, id);
    if (r.ok) {
        INT_Place(window, id, x, r.y, width, r.h);
    }
}

void INT_ST_ShiftControlsBelow(HWND window, int32_t y0, int32_t dy) {
    if (dy == 0 || window == nullptr) {
        return;
    }
    // Walks the direct children in Z order. MoveWindow leaves that order alone, so each child is
    // met once and moved at most once.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect = {};
        if (!GetWindowRect(child, &rect)) {
            continue;
        }
        // GetWindowRect answers in screen coordinates, while MoveWindow wants a child's position
        // in its parent's client area, and y0 is in those terms too.
        POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
        ScreenToClient(window, &corners[0]);
        ScreenToClient(window, &corners[1]);
        if (corners[0].y >= y0) {
            MoveWindow(child, corners[0].x, corners[0].y + dy, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                       TRUE);
        }
    }
}

void INT_ST_LayoutPage(HWND page) {
    RECT client = {};
    if (page == nullptr || !GetClientRect(page, &client)) {
        return;
    }
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top;
    // Returning before the height step matters: a zero height would otherwise be taken as a real
    // shrink and squeeze the console to its minimum.
    if (width <= 0 || height <= 0) {
        return;
    }
    // Must run before the rows are laid out, since they read back the tops that this step moves.
    INT_ApplyHeightChange(page, height);
    // 166 is the field column's start of 152 plus a right margin of 14, so the minimum of 700
    // applies to clients narrower than 866.
    const int32_t fieldWidth = std::max(700, width - 166);
    const int32_t right = fieldWidth + kFieldX;
    const int32_t area = std::max(220, fieldWidth - 182);
    for (int32_t id = kHeaderFirst; id <= kHeaderLast; ++id) {
        INT_ST_SetCtlHorz(page, id, kLeftX, std::max(320, width - 28));
    }
    INT_LayoutTopRows(page, fieldWidth, right);
    INT_LayoutModelRow(page, area);
    INT_LayoutSummaryRows(page, fieldWidth, right);
    INT_LayoutScheduleRow(page, fieldWidth, right);
    INT_LayoutResultRows(page, fieldWidth, right);
    INT_LayoutSttAndVision(page, area);
    INT_LayoutTimerList(page, fieldWidth, right);
    InvalidateRect(page, nullptr, FALSE);
}
