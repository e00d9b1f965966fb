// Tab visibility and layout of the Dialog Arena. Lengths are in 1/96 inch and scaled to the window's DPI one by
// one; the only unscaled length is the 4 pixels in the width of the find counter.
#include "ui/arena/arena_layout.h"

#include <algorithm>

#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_ids.h"

namespace {

// Collects placements in the order they are put; Layout moves the controls in that same order.
// Nothing checks for an id put twice, so a tab's function must place a control once per pass.
struct Builder {
    int32_t dpi;
    std::vector<DialogPlacement> out;
    // Each length is rounded by itself, so a sum of scaled parts can differ from the scaled sum:
    // at 120 dpi S(10) + S(118) is 13 + 148 = 161, while S(128) is 160. Add parts the same way
    // wherever edges must line up.
    int32_t S(int32_t n) const { return DialogForm_ScaleBy(dpi, n); }
    void Put(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) { out.push_back({id, x, y, w, h}); }
};

// The rows every tab shares.
void TopAndBottom(Builder& b, int32_t W, int32_t H) {
    // Left edge of the 118 wide column at the right margin. The other functions work it out with
    // the same terms, which keeps their right-hand buttons in line with Stop and Close.
    const int32_t bx = W - b.S(10) - b.S(118);
    b.Put(IDC_DA_ENABLE, b.S(10), b.S(10), b.S(210), b.S(22));
    int32_t x = bx;
    const int32_t y = b.S(9), h = b.S(24);
    b.Put(IDC_DA_STOP, x, y, b.S(118), h);
    // Listed from right to left, since each one is put 6 to the left of the one before. For W =
    // 1000 at 96 dpi bx is 872 and the four land at 766, 688, 578 and 454.
    const std::pair<int32_t, int32_t> leftward[] = {
        {IDC_DA_ACTIONS, 100}, {IDC_DA_RESET, 72}, {IDC_DA_ARENA_VIEW, 104}, {IDC_DA_MODELS, 118}};
    for (const auto& [id, width] : leftward) {
        x -= b.S(6) + b.S(width);
        b.Put(id, x, y, b.S(width), h);
    }
    // 38 is two margins of 10 and three gaps of 6. The division drops up to 3 pixels, which stay
    // free at the right: W = 1000 gives 962 / 4 = 240.
    const int32_t tw = (W - b.S(38)) / 4;
    const int32_t tabIds[] = {IDC_DA_TAB_SETUP, IDC_DA_TAB_DEBATE, IDC_DA_TAB_LOGS, IDC_DA_TAB_THINKING};
    for (int32_t i = 0; i < 4; ++i) {
        b.Put(tabIds[i], b.S(10) + i * (tw + b.S(6)), b.S(40), tw, b.S(28));
    }
    const int32_t yB = H - b.S(34);
    // 144 is the left margin, a gap of 6, the Close button and the right margin, so the status
    // text ends just before Close; in a narrow window it keeps 80.
    b.Put(IDC_DA_STATUS, b.S(10), yB + b.S(3), std::max(W - b.S(144), b.S(80)), b.S(24));
    b.Put(IDC_DA_CLOSE, bx, yB, b.S(118), b.S(24));
}

// Sits 64 above the bottom edge, one row of 30 over the status line. The file box takes the width
// left between its label and Clear Path, but at least 120.
void LogRow(Builder& b, int32_t W, int32_t H) {
    const int32_t bx = W - b.S(10) - b.S(118), cw = W - b.S(20), yL = H - b.S(64), h = b.S(24);
    b.Put(IDC_DA_AUTO_LOG, b.S(10), yL + b.S(2), b.S(112), b.S(20));
    b.Put(IDC_DA_LOG_FILE_LABEL, b.S(126), yL + b.S(3), b.S(42), b.S(20));
    b.Put(IDC_DA_LOG_FILE, b.S(170), yL, std::max(cw - b.S(362), b.S(120)), h);
    b.Put(IDC_DA_CLEAR_PATH, bx - b.S(78), yL, b.S(72), h);
    b.Put(IDC_DA_SAVE, bx, yL, b.S(118), h);
}

// yT and yE are pixels that are already scaled, while minHeight is still in 1/96 inch and is
// scaled here. Passing a scaled minimum would scale it twice.
void Conversation(Builder& b, int32_t W, int32_t yT, int32_t yE, int32_t minHeight) {
    const int32_t bx = W - b.S(10) - b.S(118), cw = W - b.S(20), h = b.S(24);
    b.Put(IDC_DA_CONV_LABEL, b.S(10), yT + b.S(3), b.S(220), b.S(20));
    b.Put(IDC_DA_COPY_CONV, bx, yT - b.S(1), b.S(118), h);
    b.Put(IDC_DA_CLEAR_CONV, bx - b.S(124), yT - b.S(1), b.S(118), h);
    b.Put(IDC_DA_PAUSE_SCROLL, bx - b.S(250), yT + b.S(2), b.S(120), b.S(20));
    const int32_t yF = yT + b.S(30);
    // The find row is built from the right edge: counter, status, button, then the text box with
    // the rest. At 96 dpi the status gets 118 - 42 - 4 = 72 and the counter 118 - 72 - 4 = 42, so
    // both together fill the width of the Copy button above them.
    const int32_t fs = std::max(b.S(118) - b.S(42) - b.S(4), b.S(46));
    const int32_t fc = b.S(118) - fs - 4;
    b.Put(IDC_DA_FIND_COUNT, W - b.S(10) - fc, yF + b.S(3), fc, b.S(20));
    const int32_t xS = W - b.S(10) - fc - b.S(4) - fs;
    b.Put(IDC_DA_FIND_STATUS, xS, yF + b.S(3), fs, b.S(20));
    const int32_t xFind = xS - b.S(102);
    b.Put(IDC_DA_FIND, xFind, yF, b.S(96), h);
    b.Put(IDC_DA_FIND_TEXT, b.S(10), yF, xFind - b.S(6) - b.S(10), h);
    const int32_t yC = yF + b.S(30);
    // The text reaches down to yE, but its minimum height wins when the window is too low for
    // that.
    b.Put(IDC_DA_CONV, b.S(10), yC, cw, std::max(yE - yC, b.S(minHeight)));
}

// The controls of one participant row. An id of 0 means the row has no such control; layout and
// visibility both test maxList for it and then leave out maxLabel too, so the two must be set or
// left 0 together.
struct SlotRowIds {
    int32_t use, name, model, maxLabel, maxList, voiceOn, voice, iq, adv;
};
// Index 0 to 2 is also the row's position from the top. A control added here needs a Put in
// SetupTab and an entry in DialogForm_VisibleControls as well.
constexpr SlotRowIds kSlotRows[3] = {
    {IDC_DA_USE_A, IDC_DA_NAME_A, IDC_DA_MODEL_A, IDC_DA_MAXTOK_A_LABEL, IDC_DA_MAXTOK_A, IDC_DA_VOICE_ON_A,
     IDC_DA_VOICE_A, IDC_DA_IQ_A, IDC_DA_ADV_A},
    {IDC_DA_USE_B, IDC_DA_NAME_B, IDC_DA_MODEL_B, IDC_DA_MAXTOK_B_LABEL, IDC_DA_MAXTOK_B, IDC_DA_VOICE_ON_B,
     IDC_DA_VOICE_B, IDC_DA_IQ_B, IDC_DA_ADV_B},
    {IDC_DA_USE_C, IDC_DA_NAME_C, IDC_DA_MODEL_C, 0, 0, IDC_DA_VOICE_ON_C, IDC_DA_VOICE_C, IDC_DA_IQ_C, IDC_DA_ADV_C},
};

// Left edges of the setup columns in pixels, with mw as the width of the mode column and P as the
// width left over for the model list.
struct SetupColumns {
    int32_t xA, xM, mw, xV, xC, xT, P;
};

// Works from the right edge to the left, so the model list takes up whatever the fixed columns
// leave. c0 is already in pixels, mw is still in 1/96 inch.
SetupColumns Columns(const Builder& b, int32_t c0, int32_t mw) {
    SetupColumns c;
    c.mw = b.S(mw);
    c.xA = b.S(10) + c0 - b.S(34);
    c.xM = c.xA - b.S(8) - c.mw;
    c.xV = c.xM - b.S(8) - b.S(92);
    c.xC = c.xV - b.S(4) - b.S(58);
    c.xT = c.xC - b.S(8) - b.S(70);
    // Takes off the gap of 4 and the MaxTok label of 42, a gap of 14, and the 194 at which the
    // model list starts. With c0 = 980 at 96 dpi, xT is 413 for a mode column of 295 and P becomes
    // 159.
    c.P = c.xT - b.S(4) - b.S(42) - b.S(14) - b.S(194);
    return c;
}

// Fills the space right of the summary group, whose width is ws. It is at least 420 wide, even if
// that goes past the content width c0.
void SetupRules(Builder& b, int32_t c0, int32_t ys, int32_t hs, int32_t ws) {
    const int32_t wr = std::max(c0 - b.S(12) - ws, b.S(420));
    const int32_t xR = ws + b.S(22), h = b.S(24), gap = b.S(6);
    b.Put(IDC_DA_TEMPLATE_LABEL, xR, ys + b.S(3), b.S(58), b.S(20));
    const int32_t xLoad = xR + wr - b.S(84);
    b.Put(IDC_DA_TEMPLATE_LOAD, xLoad, ys, b.S(84), h);
    // The width left for the size text once the label, the load button, the gaps and a list of 112
    // have theirs: 64 + 112 + 6 + 6 + 84 = 272.
    const int32_t spare = wr - b.S(272);
    int32_t wz = std::max(std::min(b.S(160), spare), b.S(120));
    const int32_t xList = xR + b.S(64);
    int32_t xz = xLoad - gap - wz;
    int32_t wl = xz - gap - xList;
    // Rounding part by part can leave the list short of its minimum. At 120 dpi with wr = 525,
    // spare is 185 and the list comes to 139 where S(112) is 140; it is then set to 140 and the
    // size text is moved to follow it.
    if (wl < b.S(112)) {
        if (spare < b.S(120)) {
            wz = b.S(120);
            xz = xLoad - gap - wz;
            wl = xz - gap - xList;
        } else {
            wl = b.S(112);
            wz = spare;
            xz = xList + wl + gap;
        }
    }
    b.Put(IDC_DA_TEMPLATE, xList, ys, wl, b.S(220));
    b.Put(IDC_DA_RULES_SIZE, xz, ys + b.S(3), wz, b.S(20));
    // Three equal buttons with two gaps of 6 between them; the rest of the division stays free at
    // the right.
    const int32_t third = (wr - b.S(12)) / 3;
    b.Put(IDC_DA_TEMPLATE_RESET, xR, ys + b.S(28), third, h);
    b.Put(IDC_DA_TEMPLATE_SAVE, xR + third + gap, ys + b.S(28), third, h);
    b.Put(IDC_DA_CLEAR_RULES, xR + 2 * (third + gap), ys + b.S(28), third, h);
    b.Put(IDC_DA_RULES, xR, ys + b.S(58), wr, std::max(hs - b.S(58), b.S(110)));
}

void SetupTab(Builder& b, int32_t W, int32_t H) {
    // Below this content width the columns stop shrinking with the window, and the right-hand
    // controls run past its edge instead.
    const int32_t c0 = std::max(W - b.S(20), b.S(600));
    const int32_t y0 = b.S(76), y1 = y0 + b.S(30), h = b.S(24);
    b.Put(IDC_DA_TOPIC_LABEL, b.S(10), y0 + b.S(3), b.S(50), b.S(20));
    b.Put(IDC_DA_TOPIC, b.S(64), y0, std::max(c0 - b.S(54), b.S(200)), h);
    SetupColumns c = Columns(b, c0, 295);
    // A narrower mode column gives the model list 45 more. With W = 1000 at 96 dpi the first try
    // yields 159, the second 204; only if that is still under 160 is the width forced.
    if (c.P < b.S(180)) {
        c = Columns(b, c0, 250);
        c.P = std::max(c.P, b.S(160));
    }
    const int32_t hy = y1 + b.S(3), hh = b.S(18);
    b.Put(IDC_DA_HDR_USE, b.S(10), hy, b.S(58), hh);
    b.Put(IDC_DA_HDR_NAME, b.S(68), hy, b.S(120), hh);
    b.Put(IDC_DA_HDR_MODEL, b.S(194), hy, c.P, hh);
    b.Put(IDC_DA_HDR_VOICE, c.xC, hy, b.S(154), hh);
    b.Put(IDC_DA_HDR_MODE, c.xM, hy, c.mw, hh);
    b.Put(IDC_DA_HDR_ADV, c.xA, hy, b.S(34), hh);
    const int32_t yA = y1 + b.S(22);
    for (int32_t i = 0; i < 3; ++i) {
        const SlotRowIds& r = kSlotRows[i];
        const int32_t y = yA + i * b.S(30);
        b.Put(r.use, b.S(10), y + b.S(2), b.S(58), b.S(20));
        b.Put(r.name, b.S(68), y, b.S(120), h);
        b.Put(r.model, b.S(194), y, c.P, h);
        // The third row has no MaxTok controls; its place in the column stays empty so that the
        // voice, mode and Adv columns still line up.
        if (r.maxList != 0) {
            b.Put(r.maxLabel, c.xT - b.S(46), y + b.S(3), b.S(42), b.S(20));
            b.Put(r.maxList, c.xT, y, b.S(70), b.S(220));
        }
        b.Put(r.voiceOn, c.xC, y + b.S(2), b.S(58), b.S(20));
        b.Put(r.voice, c.xV, y, b.S(92), b.S(220));
        b.Put(r.iq, c.xM, y, c.mw, h);
        b.Put(r.adv, c.xA, y, b.S(34), h);
        // One pixel wide, inside the gap of 14 right of the model list. DialogForm_VisibleControls
        // does not list this id for any tab.
        if (i == 2) {
            b.Put(IDC_DA_MODEL_STORE_C, b.S(194) + c.P + b.S(6), y, 1, h);
        }
    }
    // Three rows of 30 end here, so a further row in kSlotRows needs this offset and the loop
    // bound changed too.
    const int32_t ys = yA + b.S(90);
    int32_t ws = b.S(380);
    // The summary gives way first so that the rules keep 420: at 96 dpi c0 = 800 leaves 408 beside
    // a summary of 380, which therefore shrinks to 368. It never goes under 340.
    if (c0 - b.S(12) - ws < b.S(420)) {
        ws = c0 - b.S(12) - b.S(420);
    }
    ws = std::max(ws, b.S(340));
    const int32_t hs = std::max(H - b.S(44) - ys, b.S(96));
    b.Put(IDC_DA_SUMMARY_GROUP, b.S(10), ys, ws, hs);
    b.Put(IDC_DA_SUMMARY, b.S(20), ys + b.S(18), ws - b.S(20), hs - b.S(22));
    SetupRules(b, c0, ys, hs, ws);
}

// Stacks its blocks from top to bottom: yn and ym hold the next free y, and each optional block
// moves them on by its own height and gap. The conditions must agree with
// DialogForm_VisibleControls, or controls show up at places from an earlier layout.
void DebateTab(Builder& b, const DialogViewState& s, int32_t W, int32_t H) {
    const int32_t bx = W - b.S(10) - b.S(118), cw = W - b.S(20), h = b.S(24);
    const int32_t y0 = b.S(76), y1 = y0 + b.S(30);
    b.Put(IDC_DA_USE_TOOLS, b.S(10), y0 + b.S(2), b.S(168), b.S(20));
    b.Put(IDC_DA_MAX_TURNS_LABEL, b.S(186), y0 + b.S(3), b.S(90), b.S(20));
    b.Put(IDC_DA_MAX_TURNS, b.S(278), y0, b.S(58), h);
    b.Put(IDC_DA_ROUND, b.S(344), y0 + b.S(3), b.S(148), b.S(20));
    b.Put(IDC_DA_TRANSCRIBE, bx, y0 - b.S(1), b.S(118), h);
    b.Put(IDC_DA_TALK_C, bx - b.S(30), y0, h, h);
    b.Put(IDC_DA_TALK_B, bx - b.S(58), y0, h, h);
    b.Put(IDC_DA_TALK_A, bx - b.S(86), y0, h, h);
    b.Put(IDC_DA_TALK_LABEL, bx - b.S(126), y0 + b.S(3), b.S(34), b.S(20));
    const int32_t yt = y1 + b.S(2);
    b.Put(IDC_DA_TOPIC_LABEL, b.S(10), yt + b.S(3), b.S(50), b.S(20));
    b.Put(IDC_DA_TOPIC, b.S(64), yt, std::max(cw - b.S(54), b.S(200)), h);
    int32_t yn = yt + b.S(30);
    if (s.arenaView) {
        b.Put(IDC_DA_ADV_GROUP, b.S(10), yn, cw, b.S(48));
        const int32_t yg = yn + b.S(16);
        b.Put(IDC_DA_SPEAKER_LABEL, b.S(22), yg + b.S(1), b.S(60), b.S(20));
        int32_t wv = b.S(108);
        // Compared with the right end of the voice list, 90 + wv, so the list narrows from 108
        // once W falls under 528 at 96 dpi, and stops at 70.
        const int32_t room = W - b.S(10) - b.S(320);
        if (room < b.S(90) + wv) {
            wv = std::max(room - b.S(90), b.S(70));
        }
        b.Put(IDC_DA_SPEAKER_VOICE, b.S(90), yg - b.S(2), wv, b.S(220));
        const int32_t xRep = b.S(90) + wv + b.S(8);
        b.Put(IDC_DA_STOP_ON_REPEAT, xRep, yg + b.S(1), b.S(148), b.S(20));
        const int32_t xLock = xRep + b.S(148) + b.S(8);
        b.Put(IDC_DA_TOPIC_LOCK, xLock, yg + b.S(1), b.S(138), b.S(20));
        // Wants to sit at W - 162, moves right if the topic lock box needs the room, and stops at
        // W - 150 so its 140 end 10 before the edge. At 96 dpi W = 660 gives max(498, 508), capped
        // at 510, so 508.
        const int32_t xShow = std::min(std::max(W - b.S(162), xLock + b.S(146)), W - b.S(150));
        b.Put(IDC_DA_SHOW_THINKING, xShow, yg + b.S(1), b.S(140), b.S(20));
        yn += b.S(54);
    }
    // Two equal halves with a gap of 6; xB is margin plus half plus gap. W = 1000 at 96 dpi gives
    // hw = 487 and xB = 503.
    const int32_t hw = (cw - b.S(6)) / 2, xB = hw + b.S(16);
    struct Column {
        int32_t label, edit, paste, clear, x;
    };
    const Column columns[] = {
        {IDC_DA_STANDPOINT_A_LABEL, IDC_DA_STANDPOINT_A, IDC_DA_PASTE_A, IDC_DA_CLEAR_STANDPOINT_A, b.S(10)},
        {IDC_DA_STANDPOINT_B_LABEL, IDC_DA_STANDPOINT_B, IDC_DA_PASTE_B, IDC_DA_CLEAR_STANDPOINT_B, xB}};
    for (const Column& col : columns) {
        // The button positions below are written for the left column; the shift carries them over
        // to the right one and is 0 for the left.
        const int32_t shift = col.x - b.S(10);
        b.Put(col.label, col.x, yn + b.S(3), b.S(228), b.S(20));
        b.Put(col.edit, col.x, yn + b.S(24), hw - b.S(72), b.S(86));
        b.Put(col.paste, hw - b.S(58) + shift, yn + b.S(26), b.S(64), h);
        b.Put(col.clear, hw - b.S(58) + shift, yn + b.S(58), b.S(64), h);
    }
    const int32_t xStart = (W - b.S(206)) / 2;
    b.Put(IDC_DA_START, xStart, yn + b.S(114), b.S(100), h);
    b.Put(IDC_DA_SWAP, xStart + b.S(100) + b.S(6), yn + b.S(114), b.S(100), h);
    const int32_t yv = yn + b.S(146);
    b.Put(IDC_DA_VIEW_LABEL, b.S(10), yv + b.S(3), b.S(78), b.S(20));
    // For a drop-down combo box the height includes the opened list, which is why 220 fits in a
    // row step of 30.
    b.Put(IDC_DA_VIEW, b.S(94), yv, b.S(176), b.S(220));
    int32_t ym = yv + b.S(30);
    if (s.debateView == 1) {
        b.Put(IDC_DA_PARTICIPANT_A_LABEL, b.S(10), ym + b.S(3), b.S(120), b.S(20));
        b.Put(IDC_DA_PARTICIPANT_B_LABEL, xB, ym + b.S(3), b.S(120), b.S(20));
        b.Put(IDC_DA_PARTICIPANT_A, b.S(10), ym + b.S(24), hw - b.S(80), b.S(92));
        b.Put(IDC_DA_PARTICIPANT_B, xB, ym + b.S(24), hw - b.S(80), b.S(92));
        b.Put(IDC_DA_CLEAR_A, b.S(10) + hw - b.S(80) + b.S(6), ym + b.S(30), b.S(72), h);
        b.Put(IDC_DA_CLEAR_B, xB + hw - b.S(80) + b.S(6), ym + b.S(30), b.S(72), h);
        ym += b.S(122);
    } else {
        ym += b.S(6);
    }
    // The thinking check box counts only while the arena view is on, because the box itself is
    // shown only there.
    if (s.arenaView && s.showThinking) {
        b.Put(IDC_DA_THINK_A_LABEL, b.S(10), ym + b.S(3), b.S(120), b.S(20));
        b.Put(IDC_DA_THINK_B_LABEL, xB, ym + b.S(3), b.S(120), b.S(20));
        b.Put(IDC_DA_THINK_A, b.S(10), ym + b.S(24), hw, b.S(66));
        b.Put(IDC_DA_THINK_B, xB, ym + b.S(24), hw, b.S(66));
        ym += b.S(96);
        if (s.slotCUsed) {
            b.Put(IDC_DA_THINK_C_LABEL, b.S(10), ym + b.S(3), b.S(120), b.S(20));
            b.Put(IDC_DA_THINK_C, b.S(10), ym + b.S(24), cw, b.S(54));
            ym += b.S(84);
        }
    }
    // Placed in both debate views, although view 1 hides the conversation and the log row. The
    // conversation gets what is left down to 6 above the log row, and at least 140.
    Conversation(b, W, ym, H - b.S(64) - b.S(6), 140);
    LogRow(b, W, H);
}

// Two halves side by side, each with a thinking pane above and a second text below. Each side
// picks its participant through its own list.
void ThinkingTab(Builder& b, int32_t W, int32_t H) {
    const int32_t bx = W - b.S(10) - b.S(118), cw = W - b.S(20), h = b.S(24);
    const int32_t y0 = b.S(76), y1 = y0 + b.S(30);
    const int32_t pw = (cw - b.S(12)) / 2, xQ = b.S(22) + pw;
    b.Put(IDC_DA_LEFT_LABEL, b.S(10), y0 + b.S(3), b.S(40), b.S(20));
    b.Put(IDC_DA_LEFT_VIEW, b.S(54), y0, b.S(180), b.S(220));
    b.Put(IDC_DA_RIGHT_LABEL, xQ, y0 + b.S(3), b.S(45), b.S(20));
    b.Put(IDC_DA_RIGHT_VIEW, xQ + b.S(50), y0, b.S(180), b.S(220));
    b.Put(IDC_DA_EXPORT_THINKING, bx, y0, b.S(118), h);
    b.Put(IDC_DA_COPY_THINKING, bx - b.S(124), y0, b.S(118), h);
    const int32_t ft = std::max(H - b.S(40) - y1, b.S(188));
    // Two label strips of 24 and a gap of 6 make the 54; the rest is halved and the lower pane
    // takes the odd pixel. At 96 dpi H = 801 gives ft = 655, hu = 300 and hl = 301, ending at H -
    // 40.
    const int32_t hu = std::max((ft - b.S(54)) / 2, b.S(70));
    const int32_t hl = std::max(ft - b.S(54) - hu, b.S(70));
    const int32_t leftLabels[] = {IDC_DA_THINK_A_LABEL, IDC_DA_THINK_B_LABEL, IDC_DA_THINK_C_LABEL};
    const int32_t leftPanes[] = {IDC_DA_THINK_A, IDC_DA_THINK_B, IDC_DA_THINK_C};
    const int32_t rightLabels[] = {IDC_DA_RTHINK_A_LABEL, IDC_DA_RTHINK_B_LABEL, IDC_DA_RTHINK_C_LABEL};
    const int32_t rightPanes[] = {IDC_DA_RTHINK_A, IDC_DA_RTHINK_B, IDC_DA_RTHINK_C};
    // All three panes of a side get the same rectangle. Only one per side is listed as visible, so
    // changing the choice needs no new positions.
    for (int32_t i = 0; i < 3; ++i) {
        b.Put(leftLabels[i], b.S(10), y1 + b.S(3), b.S(220), b.S(20));
        b.Put(leftPanes[i], b.S(10), y1 + b.S(24), pw, hu);
        b.Put(rightLabels[i], xQ, y1 + b.S(3), b.S(220), b.S(20));
        b.Put(rightPanes[i], xQ, y1 + b.S(24), pw, hu);
    }
    const int32_t yi = y1 + b.S(30) + hu;
    b.Put(IDC_DA_INTER_LEFT_LABEL, b.S(10), yi + b.S(3), b.S(220), b.S(20));
    b.Put(IDC_DA_INTER_LEFT, b.S(10), yi + b.S(24), pw, hl);
    b.Put(IDC_DA_INTER_RIGHT_LABEL, xQ, yi + b.S(3), b.S(220), b.S(20));
    b.Put(IDC_DA_INTER_RIGHT, xQ, yi + b.S(24), pw, hl);
}

void AddAll(std::vector<int32_t>& ids, std::initializer_list<int32_t> more) {
    ids.insert(ids.end(), more);
}

// Turns the list's selection 0..2 into pane 1..3. With nothing selected CB_GETCURSEL gives -1,
// which becomes 0 and so the fallback, as does a missing list.
int32_t PaneChoice(HWND window, int32_t id, int32_t fallback) {
    const HWND list = GetDlgItem(window, id);
    if (list == nullptr) {
        return fallback;
    }
    const int32_t v = static_cast<int32_t>(SendMessageW(list, CB_GETCURSEL, 0, 0)) + 1;
    return v >= 1 && v <= 3 ? v : fallback;
}

}  // namespace

// Adding 48, half of 96, rounds to the nearest pixel for lengths from 0 up: 118 at 120 dpi is
// 14208 / 96 = 148. At 96 dpi a length stays as it is.
int32_t DialogForm_ScaleBy(int32_t dpi, int32_t n) {
    return n == 0 ? 0 : (n * dpi + 48) / 96;
}

// Works from the state alone and touches no window. The result is sorted because
// DialogForm_ApplyTabVisibility looks ids up by binary search. An arena control missing here gets
// hidden, apart from the stores skipped there.
std::vector<int32_t> DialogForm_VisibleControls(const DialogViewState& s) {
    // An unknown tab counts as set-up, matching the default branch of DialogForm_ComputeLayout.
    const int32_t tab = s.tab >= 0 && s.tab <= 3 ? s.tab : 0;
    const bool setup = tab == 0, debate = tab == 1, logs = tab == 2, thinking = tab == 3;
    const bool arena = debate && s.arenaView;
    const bool showThinking = arena && s.showThinking;
    const int32_t view = s.debateView == 1 ? 1 : 0;
    // Pane C can stay selected in the list after participant C was switched off; both sides then
    // fall back to pane A rather than staying empty.
    const int32_t left = s.leftPane == 3 && !s.slotCUsed ? 1 : s.leftPane;
    const int32_t right = s.rightPane == 3 && !s.slotCUsed ? 1 : s.rightPane;
    std::vector<int32_t> ids = {IDC_DA_TAB_SETUP,    IDC_DA_TAB_DEBATE, IDC_DA_TAB_LOGS,
                                IDC_DA_TAB_THINKING, IDC_DA_STATUS,     IDC_DA_ENABLE,
                                IDC_DA_ACTIONS,      IDC_DA_STOP,       IDC_DA_CLOSE};
    if (debate) {
        AddAll(ids, {IDC_DA_RESET,
                     IDC_DA_ARENA_VIEW,
                     IDC_DA_USE_TOOLS,
                     IDC_DA_MAX_TURNS_LABEL,
                     IDC_DA_MAX_TURNS,
                     IDC_DA_ROUND,
                     IDC_DA_TALK_LABEL,
                     IDC_DA_TALK_A,
                     IDC_DA_TALK_B,
                     IDC_DA_TALK_C,
                     IDC_DA_TRANSCRIBE,
                     IDC_DA_VIEW_LABEL,
                     IDC_DA_VIEW,
                     IDC_DA_STANDPOINT_A_LABEL,
                     IDC_DA_STANDPOINT_A,
                     IDC_DA_PASTE_A,
                     IDC_DA_CLEAR_STANDPOINT_A,
                     IDC_DA_STANDPOINT_B_LABEL,
                     IDC_DA_STANDPOINT_B,
                     IDC_DA_PASTE_B,
                     IDC_DA_CLEAR_STANDPOINT_B,
                     IDC_DA_START,
                     IDC_DA_SWAP});
    }
    // The topic box is one control used by two tabs, and each tab's layout gives it its own place.
    if (setup || debate) {
        AddAll(ids, {IDC_DA_TOPIC_LABEL, IDC_DA_TOPIC});
    }
    if (setup) {
        AddAll(ids, {IDC_DA_TEMPLATE_LABEL, IDC_DA_TEMPLATE, IDC_DA_RULES_SIZE, IDC_DA_TEMPLATE_RESET,
                     IDC_DA_TEMPLATE_LOAD, IDC_DA_TEMPLATE_SAVE, IDC_DA_RULES, IDC_DA_CLEAR_RULES, IDC_DA_HDR_USE,
                     IDC_DA_HDR_NAME, IDC_DA_HDR_MODEL, IDC_DA_HDR_VOICE, IDC_DA_HDR_MODE, IDC_DA_HDR_ADV,
                     IDC_DA_SUMMARY_GROUP, IDC_DA_SUMMARY});
        for (const SlotRowIds& r : kSlotRows) {
            AddAll(ids, {r.use, r.name, r.model, r.voiceOn, r.voice, r.iq, r.adv});
            if (r.maxList != 0) {
                AddAll(ids, {r.maxLabel, r.maxList});
            }
        }
    }
    if (arena) {
        AddAll(ids, {IDC_DA_ADV_GROUP, IDC_DA_SPEAKER_LABEL, IDC_DA_SPEAKER_VOICE, IDC_DA_STOP_ON_REPEAT,
                     IDC_DA_TOPIC_LOCK, IDC_DA_SHOW_THINKING});
    }
    if (debate && view == 1) {
        AddAll(ids, {IDC_DA_PARTICIPANT_A_LABEL, IDC_DA_PARTICIPANT_A, IDC_DA_CLEAR_A, IDC_DA_PARTICIPANT_B_LABEL,
                     IDC_DA_PARTICIPANT_B, IDC_DA_CLEAR_B});
    }
    if (logs || (debate && view == 0)) {
        AddAll(ids, {IDC_DA_CONV_LABEL, IDC_DA_CONV, IDC_DA_CLEAR_CONV, IDC_DA_COPY_CONV, IDC_DA_PAUSE_SCROLL,
                     IDC_DA_FIND_TEXT, IDC_DA_FIND, IDC_DA_FIND_STATUS, IDC_DA_FIND_COUNT, IDC_DA_AUTO_LOG,
                     IDC_DA_LOG_FILE_LABEL, IDC_DA_LOG_FILE, IDC_DA_CLEAR_PATH, IDC_DA_SAVE});
    }
    if (thinking) {
        AddAll(ids, {IDC_DA_LEFT_LABEL, IDC_DA_LEFT_VIEW, IDC_DA_RIGHT_LABEL, IDC_DA_RIGHT_VIEW, IDC_DA_COPY_THINKING,
                     IDC_DA_EXPORT_THINKING, IDC_DA_INTER_LEFT_LABEL, IDC_DA_INTER_LEFT, IDC_DA_INTER_RIGHT_LABEL,
                     IDC_DA_INTER_RIGHT});
    }
    // The left panes serve two tabs: the debate tab shows A and B together, the thinking tab only
    // the chosen one. The right panes belong to the thinking tab alone.
    if (showThinking || (thinking && left == 1)) {
        AddAll(ids, {IDC_DA_THINK_A_LABEL, IDC_DA_THINK_A});
    }
    if (showThinking || (thinking && left == 2)) {
        AddAll(ids, {IDC_DA_THINK_B_LABEL, IDC_DA_THINK_B});
    }
    // The check on participant C is needed for the debate tab, where the choice of left pane plays
    // no part.
    if (s.slotCUsed && (showThinking || (thinking && left == 3))) {
        AddAll(ids, {IDC_DA_THINK_C_LABEL, IDC_DA_THINK_C});
    }
    if (thinking && right == 1) {
        AddAll(ids, {IDC_DA_RTHINK_A_LABEL, IDC_DA_RTHINK_A});
    }
    if (thinking && right == 2) {
        AddAll(ids, {IDC_DA_RTHINK_B_LABEL, IDC_DA_RTHINK_B});
    }
    if (thinking && right == 3 && s.slotCUsed) {
        AddAll(ids, {IDC_DA_RTHINK_C_LABEL, IDC_DA_RTHINK_C});
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Takes the client size in pixels and returns positions without moving anything. It lays out the
// given tab only; controls of other tabs get no entry and keep their old place.
std::vector<DialogPlacement> DialogForm_ComputeLayout(const DialogViewState& state,
                                                      int32_t width,
                                                      int32_t height,
                                                      int32_t dpi) {
    Builder b{dpi, {}};
    TopAndBottom(b, width, height);
    switch (state.tab) {
        case 1:
            DebateTab(b, state, width, height);
            break;
        case 2:
            // The Logs tab reuses the conversation block from right under the tab row, with a
            // larger minimum height of 220.
            Conversation(b, width, b.S(76), height - b.S(64) - b.S(6), 220);
            LogRow(b, width, height);
            break;
        case 3:
            ThinkingTab(b, width, height);
            break;
        default:
            SetupTab(b, width, height);
            break;
    }
    return b.out;
}

DialogViewState DialogForm_ReadViewState(HWND window) {
    DialogViewState s;
    s.tab = DialogForm_CurrentTab();
    s.arenaView = DialogForm_ViewMode();
    s.showThinking = DialogForm_GetCheck(window, IDC_DA_SHOW_THINKING);
    const HWND view = GetDlgItem(window, IDC_DA_VIEW);
    const int32_t selected = view != nullptr ? static_cast<int32_t>(SendMessageW(view, CB_GETCURSEL, 0, 0)) : -1;
    // Without the list the stored view counts; with a list but no selection, -1 leads to view 0.
    s.debateView = view == nullptr ? DialogForm_DebateView() : (selected == 1 ? 1 : 0);
    s.slotCUsed = DialogForm_GetCheck(window, IDC_DA_USE_C);
    s.leftPane = PaneChoice(window, IDC_DA_LEFT_VIEW, 1);
    s.rightPane = PaneChoice(window, IDC_DA_RIGHT_VIEW, 2);
    return s;
}

// Can be called alone when only the choice of controls changed. It shows or hides just those whose
// state differs.
void DialogForm_ApplyTabVisibility(HWND window) {
    if (window == nullptr) {
        return;
    }
    const std::vector<int32_t> shown = DialogForm_VisibleControls(DialogForm_ReadViewState(window));
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const int32_t id = GetDlgCtrlID(child);
        // Relies on the numbering in arena_ids.h: a control with an id outside
        // IDC_DA_CLOSE..IDC_DA_TALK_C is never shown or hidden here, and one given an id inside
        // the store range is passed over as well.
        if (id < IDC_DA_CLOSE || id > IDC_DA_TALK_C || (id >= IDC_DA_IQCFG_STORE_A && id <= IDC_DA_MODEL_STORE_B)) {
            continue;  // the hidden stores stay as they are; other children are not the arena's
        }
        const bool show = std::binary_search(shown.begin(), shown.end(), id);
        // The style bit, not IsWindowVisible: Layout turns the window's own redrawing (and visibility) off meanwhile.
        const bool visible = (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0;
        if (show != visible) {
            DialogForm_ShowCtl(window, id, show ? 1 : 0);
        }
    }
}

void Layout(HWND window) {
    if (window == nullptr) {
        return;
    }
    RECT client = {};
    GetClientRect(window, &client);
    DialogViewState state = DialogForm_ReadViewState(window);
    state.debateView = DialogForm_DebateView();  // the layout follows the stored view, the visibility the list
    // Keeps the many single moves from being painted one by one. Every path from here on must
    // reach the WM_SETREDRAW with TRUE below, or the window stays unpainted.
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    for (const DialogPlacement& p :
         DialogForm_ComputeLayout(state, client.right, client.bottom, DialogForm_GetDpi(window))) {
        const HWND control = GetDlgItem(window, p.id);
        if (control != nullptr) {
            // SWP_NOZORDER makes the null second argument ignored, so the stacking stays as it
            // was, and SWP_NOACTIVATE keeps a resize from activating anything.
            SetWindowPos(control, nullptr, p.x, p.y, p.width, p.height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Runs after the moves, so a control that appears now is already at its place for this tab.
    DialogForm_ApplyTabVisibility(window);
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    // Turning redrawing on again does not repaint by itself what changed meanwhile, so the whole
    // client area is marked, background included.
    InvalidateRect(window, nullptr, TRUE);
}
