// The arena's tab visibility and layout as pure functions of the view state, the client size and the DPI, and the
// small pure pieces of the window, the run and the commands: placement, turn limit, pane choice and the export.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "core/plain_text.h"
#include "tests/ui/arena/arena_temp_folder.h"
#include "ui/arena/arena_commands.h"
#include "ui/arena/arena_ids.h"
#include "ui/arena/arena_layout.h"
#include "ui/arena/arena_run.h"
#include "ui/arena/arena_window.h"

namespace {

DialogPlacement Find(const std::vector<DialogPlacement>& all, int32_t id) {
    for (const DialogPlacement& p : all) {
        if (p.id == id) {
            return p;
        }
    }
    ADD_FAILURE() << "control " << id << " not placed";
    return {};
}

bool Shows(const DialogViewState& s, int32_t id) {
    const std::vector<int32_t> ids = DialogForm_VisibleControls(s);
    return std::binary_search(ids.begin(), ids.end(), id);
}

TEST(ArenaLayout, ModelColumnNarrowsTheModeColumnInNarrowWindows) {
    struct Case {
        int32_t clientWidth, modelWidth, modeWidth;
    };
    // C0 = W - 20: 1204 keeps the mode width 295 (C0 - 821); 988 narrows it to 250 (C0 - 776).
    for (const Case c : {Case{1224, 383, 295}, Case{1008, 212, 250}}) {
        const auto all = DialogForm_ComputeLayout(DialogViewState{}, c.clientWidth, 800, 96);
        EXPECT_EQ(Find(all, IDC_DA_MODEL_A).width, c.modelWidth) << c.clientWidth;
        EXPECT_EQ(Find(all, IDC_DA_IQ_C).width, c.modeWidth) << c.clientWidth;
        EXPECT_EQ(Find(all, IDC_DA_ADV_B).x, 10 + (c.clientWidth - 20) - 34);
    }
    // Below 600 the content width stays 600 and the rows run past the right edge.
    const auto narrow = DialogForm_ComputeLayout(DialogViewState{}, 500, 800, 96);
    EXPECT_GT(Find(narrow, IDC_DA_ADV_A).x + Find(narrow, IDC_DA_ADV_A).width, 500);
}

TEST(ArenaLayout, SharedRowsAndTheFindCounterAtHighDpi) {
    DialogViewState logs;
    logs.tab = 2;
    const auto at96 = DialogForm_ComputeLayout(logs, 1224, 820, 96);
    EXPECT_EQ(Find(at96, IDC_DA_CLOSE).x, 1224 - 128);
    EXPECT_EQ(Find(at96, IDC_DA_CLOSE).y, 820 - 34);
    EXPECT_EQ(Find(at96, IDC_DA_TAB_DEBATE).width, (1224 - 38) / 4);
    EXPECT_EQ(Find(at96, IDC_DA_TAB_DEBATE).x, 10 + (1224 - 38) / 4 + 6);
    EXPECT_EQ(Find(at96, IDC_DA_FIND_STATUS).width, 72);
    EXPECT_EQ(Find(at96, IDC_DA_FIND_COUNT).width, 42);
    // The counter's 4 pixels are not scaled: at 144 DPI 177 - 108 - 4.
    const auto at144 = DialogForm_ComputeLayout(logs, 1800, 1200, 144);
    EXPECT_EQ(Find(at144, IDC_DA_FIND_STATUS).width, 108);
    EXPECT_EQ(Find(at144, IDC_DA_FIND_COUNT).width, 65);
}

TEST(ArenaLayout, TranscriptKeepsItsMinimumHeightInShortWindows) {
    DialogViewState s;
    s.tab = 2;
    EXPECT_EQ(Find(DialogForm_ComputeLayout(s, 1100, 300, 96), IDC_DA_CONV).height, 220);
    s.tab = 1;
    EXPECT_EQ(Find(DialogForm_ComputeLayout(s, 1100, 300, 96), IDC_DA_CONV).height, 140);
    // A tall window gives the transcript the room down to the log row.
    const auto tall = DialogForm_ComputeLayout(s, 1100, 1400, 96);
    EXPECT_EQ(Find(tall, IDC_DA_CONV).y + Find(tall, IDC_DA_CONV).height, 1400 - 64 - 6);
}

TEST(ArenaLayout, RulesAndSummaryEndOnOneLine) {
    const auto all = DialogForm_ComputeLayout(DialogViewState{}, 1224, 820, 96);
    const DialogPlacement group = Find(all, IDC_DA_SUMMARY_GROUP), rules = Find(all, IDC_DA_RULES);
    EXPECT_EQ(group.y + group.height, rules.y + rules.height);
    EXPECT_EQ(group.width, 380);
    EXPECT_GE(group.height, 96);
}

TEST(ArenaVisibility, TabsViewsAndPaneChoices) {
    DialogViewState s;
    EXPECT_TRUE(Shows(s, IDC_DA_RULES));
    EXPECT_FALSE(Shows(s, IDC_DA_START));
    EXPECT_FALSE(Shows(s, IDC_DA_RESET));  // Reset and the arena view toggle belong to the Debate tab
    s.tab = 1;
    EXPECT_TRUE(Shows(s, IDC_DA_START));
    EXPECT_TRUE(Shows(s, IDC_DA_CONV));
    EXPECT_FALSE(Shows(s, IDC_DA_PARTICIPANT_A));
    EXPECT_FALSE(Shows(s, IDC_DA_THINK_A));
    s.showThinking = true;  // counts only in the arena view
    EXPECT_FALSE(Shows(s, IDC_DA_THINK_A));
    s.arenaView = true;
    EXPECT_TRUE(Shows(s, IDC_DA_THINK_A));
    EXPECT_FALSE(Shows(s, IDC_DA_THINK_C));  // slot C unused
    s.debateView = 1;
    EXPECT_TRUE(Shows(s, IDC_DA_PARTICIPANT_B));
    EXPECT_FALSE(Shows(s, IDC_DA_CONV));

    DialogViewState thinking;
    thinking.tab = 3;
    thinking.leftPane = 3;  // slot C while "Use C" is clear shows slot A
    thinking.rightPane = 3;
    EXPECT_TRUE(Shows(thinking, IDC_DA_THINK_A));
    EXPECT_FALSE(Shows(thinking, IDC_DA_THINK_C));
    EXPECT_TRUE(Shows(thinking, IDC_DA_RTHINK_A));
    thinking.slotCUsed = true;
    EXPECT_TRUE(Shows(thinking, IDC_DA_THINK_C));
    EXPECT_FALSE(Shows(thinking, IDC_DA_THINK_A));
    EXPECT_TRUE(Shows(thinking, IDC_DA_RTHINK_C));
}

TEST(ArenaVisibility, KeptHiddenControlsShowOnNoTab) {
    const int32_t never[] = {
        IDC_DA_MODELS,   IDC_DA_REFRESH_MODELS, IDC_DA_HDR_PROVIDER, IDC_DA_MODEL_STORE_C, IDC_DA_LM_A_LABEL,
        IDC_DA_ME_INPUT, IDC_DA_CLEAR_INPUT,    IDC_DA_SEED_A,       IDC_DA_OUT_B,         IDC_DA_IN_C};
    for (int32_t tab = 0; tab < 4; ++tab) {
        for (const bool arena : {false, true}) {
            DialogViewState s;
            s.tab = tab;
            s.arenaView = arena;
            s.showThinking = true;
            s.slotCUsed = true;
            for (const int32_t id : never) {
                EXPECT_FALSE(Shows(s, id)) << "tab " << tab << " id " << id;
            }
            EXPECT_TRUE(Shows(s, IDC_DA_STOP));
            EXPECT_TRUE(Shows(s, IDC_DA_TAB_THINKING));
        }
    }
}

TEST(ArenaWindowPieces, PlacementTurnLimitAndPaneChoice) {
    const RECT owner = {100, -300, 900, 300};
    const POINT over = DialogForm_PlaceOver(&owner, 1240, 860, 1920, 1080);
    EXPECT_EQ(over.x, 100 + (800 - 1240) / 2);  // x keeps its value, even negative
    EXPECT_EQ(over.y, 0);                       // raised to the top of the screen
    const POINT alone = DialogForm_PlaceOver(nullptr, 1240, 860, 1024, 768);
    EXPECT_EQ(alone.x, 0);
    EXPECT_EQ(alone.y, 0);

    struct Turns {
        const char* text;
        int32_t limit;
    };
    for (const Turns t : {Turns{"0", 1}, Turns{"", 1}, Turns{"abc", 1}, Turns{" 12 ", 12}, Turns{"5000", 2000},
                          Turns{"99999999", 2000}}) {
        EXPECT_EQ(DialogForm_ParseMaxTurns(t.text), t.limit) << t.text;
    }
    EXPECT_EQ(DialogForm_OtherPane(0), 1);
    EXPECT_EQ(DialogForm_OtherPane(2), 0);  // the third wraps to the first
}

TEST(ArenaExport, EachSaveAppendsADatedBlock) {
    TempFolder folder;
    const std::string path = folder.File(L"export \x00E9.txt");
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 4;
    ASSERT_TRUE(DialogForm_ExportDiscussion(path, "A says: hi", t));
    ASSERT_TRUE(DialogForm_ExportDiscussion(path, "B says: ho", t));
    const std::string expected = std::string(64, '-') + "\r\n03-07-2026 09:05:04 - Dialog export\r\nA says: hi\r\n" +
                                 std::string(64, '-') + "\r\n03-07-2026 09:05:04 - Dialog export\r\nB says: ho\r\n";
    std::string read;
    if (FILE* f = _wfopen(plain::Wide(path).c_str(), L"rb")) {
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) {
            read.append(buffer, n);
        }
        fclose(f);
    }
    EXPECT_EQ(read, expected);
}

}  // namespace
