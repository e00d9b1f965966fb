// The arena's transcript, its speaker and thinking panes, the automatic log file, the round label, the IQ panes and
// the find box, on a small window holding the controls they read. IQ tasks are real tasks of the IQ runtime on its
// clock seam; the memory keys are temporary values of the real store.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>

#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "support/test_env.h"
#include "tests/ui/arena/arena_form_fixture.h"
#include "tools/system/memory_store.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_transcript.h"

namespace {

// Drives the transcript functions against a small form of real Win32 controls and checks each
// result twice where it matters: in the stored texts and in the control that shows them. The
// stored texts and the running flag belong to the process and not to a window, so the fixture
// clears them before and after each test. Message boxes go to a recorder, and the IQ tests add a
// clock that moves only when told to. The find tests place the caret first, because a search
// starts from the selection.
constexpr int32_t kTranscript = 2006;

// What RecordBox last saw. SetUp zeroes only the count, so the texts and the style mean something
// only after a test has checked that a call was made.
std::wstring g_boxText;
std::wstring g_boxCaption;
UINT g_boxStyle = 0;
int32_t g_boxCalls = 0;

// Takes the place of the modal box and answers IDOK at once, since a real box would wait for a
// user and block the run.
int RecordBox(HWND, const std::string& text, const std::string& caption, UINT style) {
    g_boxText = plain::Wide(text);
    g_boxCaption = plain::Wide(caption);
    g_boxStyle = style;
    ++g_boxCalls;
    return IDOK;
}

int32_t g_nowMs = 0;
// Time stands still between two changes of g_nowMs, so the ages shown in the IQ panes are exact
// numbers.
int32_t FakeClock() {
    return g_nowMs;
}

class TranscriptForm : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fresh form does not mean fresh texts: DialogForm_TranscriptText and its neighbours
        // take no window, so entries of an earlier test would still be there.
        DialogForm_ClearTranscriptTexts();
        DialogForm_SetRunning(false);
        // Multi-line without word wrap: wrapping a megabyte of text is very slow in this edit control.
        form_.Add(L"EDIT", kTranscript, ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL);
        // The panes: 2007 and 2064 show what slots 1 and 2 said last, 2080 and 2082 the thinking
        // of slots 1 and 3, 2225 and 2227 the left and right IQ row.
        for (int32_t id : {2007, 2064, 2080, 2081, 2082, 2225, 2227}) {
            form_.MultiEdit(id);
        }
        // Single-line boxes: 2043 holds the name of slot A, 2033 the path of the log file and 2108
        // the text to find.
        for (int32_t id : {2043, 2044, 2045, 2033, 2108}) {
            form_.Edit(id);
        }
        // 2106 pauses the scrolling and 2032 switches the automatic log on; both start unchecked.
        form_.Check(2106);
        form_.Check(2032);
        form_.Add(L"STATIC", 2073, 0, L"Round Nr. 0 / 2000");
        form_.Add(L"STATIC", 2109, 0, L"Find: ready");
        form_.Add(L"STATIC", 2110, 0, L"0/0");
        g_boxCalls = 0;
        DialogForm_SetMessageBox(&RecordBox);
    }
    void TearDown() override {
        // The hook outlives the fixture, so it is taken out before a test of another fixture runs.
        DialogForm_SetMessageBox(nullptr);
        DialogForm_ClearTranscriptTexts();
        DialogForm_SetRunning(false);
    }

    HWND hwnd() const { return form_.hwnd(); }
    std::string Text(int32_t id) const { return DialogForm_GetCtlText(hwnd(), id); }
    void SetText(int32_t id, const std::string& text) const { DialogForm_SetCtlText(hwnd(), id, text); }
    // Reads the control's UTF-16 directly, for tests that compare exact code units. The buffer has
    // one place more than the length for the terminator, and the final resize cuts it to the count
    // really copied.
    std::wstring ControlWide(int32_t id) const {
        const HWND control = GetDlgItem(hwnd(), id);
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        return text;
    }
    // Positions are zero-based UTF-16 units; with from equal to to only the caret is placed.
    void Select(DWORD from, DWORD to) const {
        SendDlgItemMessageW(hwnd(), kTranscript, EM_SETSEL, from, static_cast<LPARAM>(to));
    }
    // The positions come back through pointers because the message's return value packs them into
    // 16 bits each, too little for a long transcript.
    std::pair<DWORD, DWORD> Selection() const {
        DWORD from = 0, to = 0;
        SendDlgItemMessageW(hwnd(), kTranscript, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                            reinterpret_cast<LPARAM>(&to));
        return {from, to};
    }

    // Built before SetUp and destroyed after TearDown, so the window handle is valid in both.
    ArenaForm form_;
};

// --- appending entries

TEST_F(TranscriptForm, FirstEntryStandsAloneAndLaterOnesFollowASeparatorLine) {
    DialogForm_AppendTranscript(hwnd(), "   ");  // blank: nothing changes
    EXPECT_EQ(Text(kTranscript), "");
    DialogForm_AppendTranscript(hwnd(), "  Topic: tea \xC3\xA4 \xD0\x9C\xD0\xB8\xD1\x80 \xE8\x8C\xB6  ");
    DialogForm_AppendTranscript(hwnd(), "Friend A says: green");
    // The blanks around the first entry are gone, and the separator of 40 dashes stands on its own
    // line between two entries, not after the last one.
    const std::string expected = "Topic: tea \xC3\xA4 \xD0\x9C\xD0\xB8\xD1\x80 \xE8\x8C\xB6\r\n" +
                                 std::string(40, '-') + "\r\nFriend A says: green";
    EXPECT_EQ(DialogForm_TranscriptText(), expected);
    EXPECT_EQ(Text(kTranscript), expected);  // the control got the same pieces
    EXPECT_EQ(DialogForm_LastEntry(), "Friend A says: green");
}

// Which pane an entry feeds depends on the names in the name boxes (or the default names when they are empty).
TEST_F(TranscriptForm, EntriesFeedTheSpeakersPanesByName) {
    // One entry and what it must leave behind. An empty string means that the text must stay
    // empty, not that it goes unchecked.
    struct Case {
        const char* nameA;
        const char* entry;
        const char* participantA;
        const char* participantB;
        const char* thinkingInA;
        const char* thinkingInC;
    };
    // The third row has a capital Cyrillic letter in the name box and a small one in the entry, so
    // ignoring case must work outside ASCII too. In the rows with a think block the block goes to
    // the thinking text and only the rest counts as said.
    const Case cases[] = {
        {"", "Friend A says: hello", "hello", "", "", ""},
        {"Ada", "Friend A says: hello", "", "", "", ""},  // another name in box A: neither text changes
        {"\xD0\x90\xD0\xBD\xD1\x8F", "\xD0\xB0\xD0\xBD\xD1\x8F SAYS: \xD0\xB4\xD0\xB0", "\xD0\xB4\xD0\xB0", "", "", ""},
        {"", "friend b says:   yes  ", "", "yes", "", ""},
        {"", "Friend A says:", "Friend A says:", "", "", ""},  // nothing after the prefix: the whole entry
        {"", "Friend A says: <think>plan A</think> Final A", "Final A", "", "plan A", ""},
        {"", "Friend C says: <think>plan C</think> Final C", "", "", "", "plan C"},
        {"", "Moderator says: <think>plan M</think> Next", "", "", "", "plan M"},  // a speaker of none of the names
        {"", "Note: Friend A says: <think>x</think> y", "", "", "", ""},           // names A: not slot C's thinking
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Without this the text of the row before would remain, and the rows that expect nothing
        // would fail.
        DialogForm_ClearTranscriptTexts();
        SetText(2043, c.nameA);
        DialogForm_AppendTranscript(hwnd(), c.entry);
        EXPECT_EQ(DialogForm_ParticipantText(1), c.participantA);
        EXPECT_EQ(DialogForm_ParticipantText(2), c.participantB);
        EXPECT_EQ(Text(2007), c.participantA);
        // The thinking text only has to contain the words. Searching for an empty string succeeds
        // in any text, so the comparison of emptiness that follows is what tests the rows without
        // thinking.
        EXPECT_EQ(DialogForm_ThinkingText(1).find(c.thinkingInA) != std::string::npos, true);
        EXPECT_EQ(DialogForm_ThinkingText(1).empty(), std::string(c.thinkingInA).empty());
        EXPECT_EQ(DialogForm_ThinkingText(3).empty(), std::string(c.thinkingInC).empty());
        EXPECT_NE(DialogForm_ThinkingText(3).find(c.thinkingInC), std::string::npos);
        EXPECT_EQ(Text(2082), DialogForm_ThinkingText(3));
    }
}

TEST_F(TranscriptForm, AnEntryOfNoKnownSpeakerKeepsThePanes) {
    // Fills both panes of slot B, so that the next entry has something it could wrongly wipe.
    DialogForm_AppendTranscript(hwnd(), "Friend B says: <think>why</think> because");
    DialogForm_AppendTranscript(hwnd(), "System: round 2");
    EXPECT_EQ(DialogForm_ParticipantText(2), "because");
    EXPECT_NE(DialogForm_ThinkingText(2).find("why"), std::string::npos);
    EXPECT_EQ(Text(2064), "because");
}

// Past 1048576 characters the transcript keeps its last 786432 and the control is rewritten with them; the cut
// lands inside a surrogate pair here, whose lone half is dropped.
TEST_F(TranscriptForm, ALongTranscriptIsCutToItsEnd) {
    std::wstring line;
    // 39 pairs are 78 units; with the line break a line has 80, which keeps the place of the cut
    // easy to work out.
    for (int i = 0; i < 39; ++i) {
        line += L"\xD83D\xDE00";
    }
    line += L"\r\n";  // 80 characters
    std::wstring pairs;
    for (int i = 0; i < 10000; ++i) {
        pairs += line;
    }
    DialogForm_AppendTranscript(hwnd(), std::string(300000, 'a'));
    // The closing z keeps the last line break from being trimmed as a blank and moves the cut by
    // one unit, from the first half of a pair to the second.
    DialogForm_AppendTranscript(hwnd(), plain::Utf8(pairs + L"z"));
    const std::wstring kept = plain::Wide(DialogForm_TranscriptText());
    ASSERT_EQ(kept.size(), 786431u);
    EXPECT_FALSE(IS_LOW_SURROGATE(kept.front()));
    EXPECT_EQ(kept.back(), L'z');
    EXPECT_EQ(ControlWide(kTranscript), kept);
    // The text is now 786431 + 44 + 13 = 786488 characters long, well below the limit, so no
    // second cut happens and control and text must still agree.
    DialogForm_AppendTranscript(hwnd(), "after the cut");  // appended again by a replace
    EXPECT_EQ(ControlWide(kTranscript), plain::Wide(DialogForm_TranscriptText()));
}

// The find walks on from the selection, so an append keeps it; only the scroll to the end (not paused) moves it.
TEST_F(TranscriptForm, PauseScrollKeepsTheReadersPlace) {
    // Twenty entries and their separators make 39 lines, more than the control shows at once, so
    // that the first visible line can tell scrolled from unscrolled.
    for (int i = 0; i < 20; ++i) {
        DialogForm_AppendTranscript(hwnd(), "line " + std::to_string(i));
    }
    const HWND edit = GetDlgItem(hwnd(), kTranscript);
    Select(5, 7);
    // Scrolls up by far more lines than there are; the control stops at its first line, which the
    // assertion confirms before the real check.
    SendMessageW(edit, EM_LINESCROLL, 0, -100000);
    ASSERT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    DialogForm_SetCheck(hwnd(), 2106, 1);
    DialogForm_AppendTranscript(hwnd(), "line paused");
    EXPECT_EQ(Selection(), std::make_pair(DWORD{5}, DWORD{7}));
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    DialogForm_SetCheck(hwnd(), 2106, 0);
    DialogForm_AppendTranscript(hwnd(), "line scrolled");
    // After scrolling, both ends of the selection lie behind the last character, so they equal the
    // length of the text.
    const DWORD end = static_cast<DWORD>(GetWindowTextLengthW(edit));
    EXPECT_EQ(Selection(), std::make_pair(end, end));
    EXPECT_GT(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(TranscriptForm, RefreshWritesEveryPaneFromTheTexts) {
    DialogForm_AppendTranscript(hwnd(), "Friend A says: <think>t</think> first");
    DialogForm_AppendTranscript(hwnd(), "Friend B says: second");
    // SetText changes only the controls. The stored texts stay as they were, so a pane that still
    // says stale was not rewritten from them.
    for (int32_t id : {kTranscript, 2007, 2064, 2080}) {
        SetText(id, "stale");
    }
    DialogForm_RefreshTranscriptView(hwnd());
    EXPECT_EQ(Text(kTranscript), DialogForm_TranscriptText());
    EXPECT_EQ(Text(2007), "first");
    EXPECT_EQ(Text(2064), "second");
    EXPECT_EQ(Text(2080), DialogForm_ThinkingText(1));
}

// --- automatic log file

TEST_F(TranscriptForm, AutoLogAppendsDatedUtf8LinesToAUnicodePath) {
    // Folder and file name mix Cyrillic and CJK letters, which no single ANSI code page need
    // cover, so the path has to stay Unicode until the file is opened.
    const std::wstring dir = testenv::MakeScratchDir(L"arena_log_\x0416\x8A18");
    const std::wstring file = dir + L"\\\x0416\x0443\x0440\x043D\x0430\x043B_\x65E5\x5FD7.txt";
    SetText(2033, "  " + plain::Utf8(file) + "  ");
    DialogForm_AppendTranscript(hwnd(), "not logged");  // Auto Log unchecked
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    DialogForm_SetCheck(hwnd(), 2032, 1);
    DialogForm_AppendTranscript(hwnd(), "Friend A says: gr\xC3\xBC\xC3\x9F \xE4\xBD\xA0\xE5\xA5\xBD");
    DialogForm_AppendTranscript(hwnd(), "Friend B says: ok");
    const std::string bytes = testenv::ReadBytes(file);
    // regex_match must cover the whole file, so it also rules out a byte order mark, a separator
    // line or the entry made before logging was on. The date is checked by its form only, as it
    // comes from the real clock.
    const std::regex lines(
        "\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d \\| Friend A says: gr\xC3\xBC\xC3\x9F \xE4\xBD\xA0\xE5\xA5\xBD\r\n"
        "\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d \\| Friend B says: ok\r\n");
    EXPECT_TRUE(std::regex_match(bytes, lines)) << bytes;
    testenv::RemoveTree(dir);
}

TEST_F(TranscriptForm, AnUnwritableLogLosesOnlyTheLogLine) {
    DialogForm_SetCheck(hwnd(), 2032, 1);
    // The parent folders do not exist, so the file cannot be created; the entry must reach the
    // transcript all the same.
    SetText(2033, plain::Utf8(testenv::MakeScratchDir(L"arena_log_gone")) + "\\missing\\folder\\log.txt");
    DialogForm_AppendTranscript(hwnd(), "kept");
    EXPECT_EQ(DialogForm_TranscriptText(), "kept");
    EXPECT_FALSE(DialogForm_AppendLineToFile("   ", "x"));
}

// --- round label

TEST_F(TranscriptForm, RoundLabel) {
    struct Case {
        int32_t turn, maximum;
        const char* label;
    };
    // A maximum of zero or less drops the part after the slash, and a negative turn is shown as 0,
    // so -3 of -1 gives just "Round Nr. 0".
    const Case cases[] = {
        {5, 0, "Round Nr. 5"}, {5, 20, "Round Nr. 5 / 20"}, {-3, -1, "Round Nr. 0"}, {0, 7, "Round Nr. 0 / 7"}};
    for (const Case& c : cases) {
        DialogForm_SetRoundLabel(hwnd(), c.turn, c.maximum);
        EXPECT_EQ(Text(2073), c.label);
    }
}

// --- IQ panes

class IqPanes : public TranscriptForm {
  protected:
    void SetUp() override {
        TranscriptForm::SetUp();
        g_nowMs = 36000000;
        // The clock is set before any task exists, so that creation times and later ages come from
        // the same source.
        IQAsync_SetClock(&FakeClock);
        IQAsync_ReleaseAll();
        MCP_MemoryInitTree();
    }
    void TearDown() override {
        IQAsync_ReleaseAll();
        IQAsync_SetClock(nullptr);
        // Works on the real store and takes every key beginning with IQ_, so that neither key can
        // fill a pane in a later test.
        MCP_MemoryDeletePattern("IQ_*");
        TranscriptForm::TearDown();
    }
};

TEST_F(IqPanes, WithNothingToShowThePanesWaitOnlyDuringADiscussion) {
    DialogForm_RefreshIqProgress(hwnd());
    EXPECT_EQ(Text(2225), "");
    EXPECT_EQ(Text(2227), "");
    DialogForm_SetRunning(true);
    DialogForm_RefreshIqProgress(hwnd());
    EXPECT_EQ(Text(2225), "(waiting for intermediate IQ output)");
    EXPECT_EQ(Text(2227), "(waiting for intermediate IQ output)");
}

// The runtime writes its own progress line ("Task queued", "Completed") and a preview of the result.
TEST_F(IqPanes, TaskRowsFillLeftThenRight) {
    // The order of creation decides the pane: the first task goes left, the second right.
    const std::string first = IQAsync_CreateTask("MultiVote", "{}");
    const std::string second = IQAsync_CreateTask("  Debate ", "{}");
    IQAsync_CreateTask("Ensemble", "{}");  // a third row is not shown
    ASSERT_FALSE(first.empty());
    // 12345 ms are shown as whole seconds, rounded down to 12s.
    g_nowMs += 12345;
    IQAsync_SetCompleted(IQAsync_FindSlot(first), first, "done");
    IQAsync_SetProgressText(second, "  round 2 of 3 ");
    DialogForm_RefreshIqProgress(hwnd());
    EXPECT_EQ(Text(2225), "[completed] MultiVote | Completed | 12s\r\ndone");
    EXPECT_EQ(Text(2227), "[pending] Debate | round 2 of 3 | 12s");
    EXPECT_EQ(DialogForm_IqStatusText(4), "unknown");
}

TEST_F(IqPanes, MemoryKeysStandInForMissingTasksDuringADiscussion) {
    MCP_MemoryStore("IQ_Progress", L"  step 3 \x0448\x0430\x0433  ", 0, 0, 0);
    // 12000 characters, of which the pane keeps 10000: all 6000 Cyrillic ones and 4000 of the r. A
    // limit counted in UTF-8 bytes would end after 5000 Cyrillic letters and show no r.
    MCP_MemoryStore("IQ_Result", std::wstring(6000, L'\x0436') + std::wstring(6000, L'r'), 0, 0, 0);
    DialogForm_RefreshIqProgress(hwnd());
    EXPECT_EQ(Text(2225), "");  // not running: the keys are not read
    DialogForm_SetRunning(true);
    // One task fills the left pane, so only the right one falls back to a key, here IQ_Result. A
    // task of age zero shows no seconds.
    const std::string task = IQAsync_CreateTask("Validate", "{}");
    DialogForm_RefreshIqProgress(hwnd());
    EXPECT_EQ(Text(2225), "[pending] Validate | Task queued");
    EXPECT_EQ(ControlWide(2227), std::wstring(6000, L'\x0436') + std::wstring(4000, L'r'));  // cut to 10000
    // With the task gone the left pane falls back as well, to IQ_Progress without its outer
    // blanks.
    IQAsync_ReleaseAll();
    DialogForm_RefreshIqProgress(hwnd());
    EXPECT_EQ(Text(2225), "step 3 \xD1\x88\xD0\xB0\xD0\xB3");
}

// --- find

TEST(TranscriptMatches, CountAndOrdinalWalkNonOverlappingMatches) {
    // Positions count from 1. The ordinal is the number of the match that starts exactly at the
    // position, and 0 when none does.
    struct Case {
        const wchar_t* text;
        const wchar_t* pattern;
        int32_t count;
        int32_t position;
        int32_t ordinal;
    };
    const Case cases[] = {
        {L"aaa", L"aa", 1, 1, 1},     {L"aaa", L"aa", 1, 2, 0},  // inside the first match, not a start of the sequence
        {L"abcabc", L"abc", 2, 4, 2}, {L"abcabc", L"abc", 2, 0, 0}, {L"abcabc", L"", 0, 1, 0}, {L"abc", L"x", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << plain::Utf8(c.text) << " / " << plain::Utf8(c.pattern) << " @"
                                        << c.position);
        EXPECT_EQ(DialogForm_CountMatches(c.text, c.pattern), c.count);
        EXPECT_EQ(DialogForm_MatchOrdinal(c.text, c.pattern, c.position), c.ordinal);
    }
}

TEST_F(TranscriptForm, FindSelectsMatchesAndWraps) {
    struct Case {
        const char* text;
        const char* pattern;
        DWORD caret;
        bool backwards;
        DWORD selectedFrom;
        const char* status;
        const char* counter;
    };
    // "two" starts at 4 and 12. From caret 12 a backward search gives 4, as the match at the caret
    // itself does not count; from caret 0 it finds nothing before and wraps to 12. The status
    // counts from 1, so 12 reads @13. The last row finds Cyrillic text in the other case.
    const Case cases[] = {
        {"one two one two", "TWO", 0, true, 12, "Find prev @13 (wrapped bottom)", "2/2"},
        {"one two one two", "two", 15, false, 4, "Find next @5 (wrapped top)", "1/2"},
        {"one two one two", "two", 7, false, 12, "Find next @13", "2/2"},
        {"one two one two", "two", 12, true, 4, "Find prev @5", "1/2"},
        {"abc abc", "abc", 0, false, 0, "Find next @1", "1/2"},  // a match at position 1: no wrap
        {"aaa", "aa", 3, true, 1, "Find prev @2", "1/1"},        // not in the sequence: ordinal 1
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2"
         "\xD0\xB5\xD1\x82",
         "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", 1, false, 11, "Find next @12", "2/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.pattern << " caret " << c.caret);
        SetText(kTranscript, c.text);
        SetText(2108, std::string("  ") + c.pattern + " ");
        Select(c.caret, c.caret);
        EXPECT_TRUE(DialogForm_FindInTranscript(hwnd(), c.backwards));
        // Counted in UTF-16 units as the control does: the Cyrillic pattern has 6, though 12 bytes
        // in UTF-8.
        const DWORD length = static_cast<DWORD>(plain::Wide(c.pattern).size());
        EXPECT_EQ(Selection(), std::make_pair(c.selectedFrom, c.selectedFrom + length));
        EXPECT_EQ(Text(2109), c.status);
        EXPECT_EQ(Text(2110), c.counter);
    }
    EXPECT_EQ(g_boxCalls, 0);
}

TEST_F(TranscriptForm, RepeatedFindsWalkThroughTheMatches) {
    SetText(kTranscript, "x1 x2 x3");
    SetText(2108, "x");
    Select(0, 0);
    // The matches start at 0, 3 and 6. Each find leaves its match selected and the next one goes
    // on behind it; otherwise the first match would be found again and again.
    const char* expected[] = {"1/3", "2/3", "3/3", "1/3"};
    for (const char* counter : expected) {
        EXPECT_TRUE(DialogForm_FindInTranscript(hwnd(), false));
        EXPECT_EQ(Text(2110), counter);
    }
    EXPECT_EQ(Text(2109), "Find next @1 (wrapped top)");
}

TEST_F(TranscriptForm, FindRefusals) {
    SetText(kTranscript, "some text");
    // A leftover counter, so that its reset to 0/0 can be seen.
    SetText(2110, "3/4");
    SetText(2108, "   ");
    EXPECT_FALSE(DialogForm_FindInTranscript(hwnd(), false));
    EXPECT_EQ(Text(2109), "Find: enter text");
    EXPECT_EQ(Text(2110), "0/0");
    EXPECT_EQ(g_boxCalls, 1);
    EXPECT_EQ(g_boxText, L"Enter text in the find box first.");
    EXPECT_EQ(g_boxCaption, L"Find");
    EXPECT_EQ(g_boxStyle & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));

    SetText(2108, "absent");
    EXPECT_FALSE(DialogForm_FindInTranscript(hwnd(), true));
    EXPECT_EQ(Text(2109), "Find prev: no match");

    SetText(kTranscript, "");
    EXPECT_FALSE(DialogForm_FindInTranscript(hwnd(), false));
    EXPECT_EQ(Text(2109), "Find: transcript empty");
    // Still the one box for the blank pattern: a missing match and an empty transcript are told in
    // the status label alone.
    EXPECT_EQ(g_boxCalls, 1);

    ArenaForm bare;  // no transcript control: nothing happens
    EXPECT_FALSE(DialogForm_FindInTranscript(bare.hwnd(), false));
}

TEST_F(TranscriptForm, FindStatusAndCounter) {
    // The ordinal is held between 0 and the total, so 9 of 4 becomes 4/4 and -2 becomes 0/4.
    DialogForm_SetFindCounter(hwnd(), 9, 4);
    EXPECT_EQ(Text(2110), "4/4");
    DialogForm_SetFindCounter(hwnd(), -2, 4);
    EXPECT_EQ(Text(2110), "0/4");
    DialogForm_SetFindCounter(hwnd(), 2, 0);
    EXPECT_EQ(Text(2110), "0/0");
    DialogForm_SetFindCounter(hwnd(), 2, 3);
    // A blank status does two things: it puts the ready text back and resets the counter, here
    // from 2/3.
    DialogForm_SetFindStatus(hwnd(), "  ");
    EXPECT_EQ(Text(2109), "Find: ready");
    EXPECT_EQ(Text(2110), "0/0");
}

}  // namespace
