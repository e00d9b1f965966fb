// The arena's contest defaults, the reset (at once, or deferred while a discussion runs) and the thinking views'
// copy and export commands, on a small window holding the controls they read and write. The transcript view and
// the model population are reached through the engine's links, counted here.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "core/plain_text.h"
#include "net/clipboard.h"
#include "tests/ui/arena/arena_form_fixture.h"
#include "tests/ui/arena/arena_temp_folder.h"
#include "ui/arena/arena_contest.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_slots.h"
#include "ui/arena/arena_speech.h"

namespace {

// What the hooks received, so a test can compare it as plain text. Calls of different hooks share
// one list to keep their order relative to each other; transcript entries and message boxes have
// lists of their own.
struct Links {
    std::vector<std::string> calls;
    std::vector<std::string> transcript;
    std::vector<std::string> boxes;
};
// Global because the hooks are plain function pointers with no context argument. SetUp replaces
// it, so a test starts with empty lists.
Links g_links;

void Note(const std::string& call) {
    g_links.calls.push_back(call);
}
// Kept out of calls, so the deferred reset can be shown to append its one line while calls stays
// empty.
void AppendEntry(HWND, const std::string& entry) {
    g_links.transcript.push_back(entry);
}
void RoundLabel(HWND, int32_t turn, int32_t maximum) {
    Note("round " + std::to_string(turn) + "/" + std::to_string(maximum));
}
void ClearTranscript() {
    Note("clear");
}
void RefreshView(HWND) {
    Note("view");
}
// The quotes make an empty status visible: clearing it is recorded as "find ''".
void FindStatus(HWND, const std::string& text) {
    Note("find '" + text + "'");
}
void RefreshModels(HWND) {
    Note("models");
}
void RefreshCloud(HWND) {
    Note("cloud");
}
void EnsureOneSlot(HWND, int32_t box) {
    Note("one slot " + std::to_string(box));
}
// The exclamation icon shares its bits with the error and question icons, so the whole value is
// compared instead of testing for a non-zero result. Returning IDOK at once keeps a test from
// waiting on a modal box.
int Box(HWND, const std::string& text, const std::string& title, UINT style) {
    g_links.boxes.push_back(title + ((style & MB_ICONEXCLAMATION) == MB_ICONEXCLAMATION ? " (warning): " : ": ") +
                            text);
    return IDOK;
}

// The controls the reset and the thinking commands touch.
class ContestForm : public ArenaForm {
  public:
    // Ids 2060 to 2062 are emptied and filled further down but not created in this constructor, so
    // Slots() has to come first.
    ContestForm() {
        Slots();
        for (const int32_t id : {2002, 2029, 2093, 2032, 2106, 2071, 2072}) {
            Check(id);
        }
        for (const int32_t id : {2005, 2083, 2084, 2105, 2108, 2030, 2033, 2111, 2117}) {
            Edit(id);
        }
        for (const int32_t id : {2006, 2007, 2064, 2041, 2080, 2081, 2082}) {
            MultiEdit(id);
        }
        Combo(2112, {});
        // Needs combo 2112 to exist. The "Default" entry expected after a reset comes from this
        // call, not from the test.
        DialogForm_FillRulesTemplates(hwnd());
        // The order counts, because tests select by index: Disarrange picks 2, "Thinking", and the
        // reset has to return to "Transcript".
        Combo(2100, {L"Transcript", L"Participants", L"Thinking"});
        Combo(2095, {L"Thinking A", L"Thinking B", L"Thinking C"});
        Combo(2069, {});
        // Emptied first, so that a list holds just the voices added here and index 0 means the
        // same entry in all four.
        for (const int32_t list : {2069, 2060, 2061, 2062}) {
            SendDlgItemMessageW(hwnd(), list, CB_RESETCONTENT, 0, 0);
            AddVoices(hwnd(), list);
        }
        // The "?" captions match none of the expected ones, so "+" or "Dialog Arena" can only
        // appear if the reset writes it.
        for (const int32_t id : {2027, 2028, 2055, 2096, 2125, 2126, 2127}) {
            Button(id, L"?");
        }
    }
    std::string Text(int32_t id) const { return DialogForm_GetCtlText(hwnd(), id); }
    // Goes straight to Win32, so the test's input does not depend on the arena's own text setter.
    // Text() reads back through the arena's getter and yields UTF-8.
    void SetText(int32_t id, const std::wstring& text) const { SetDlgItemTextW(hwnd(), id, text.c_str()); }
    // An index of -1 clears the selection. Windows sends no selection-change notification for this
    // message, so only code that reads the combo afterwards sees the new choice.
    void Pick(int32_t list, int index) const { SendDlgItemMessageW(hwnd(), list, CB_SETCURSEL, index, 0); }
};

// Tests build their ContestForm in the test body, after SetUp, so the hooks are already in place
// when the controls are made.
class ArenaContest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_links = Links();
        DialogEngineHooks links;
        links.appendTranscript = &AppendEntry;
        links.setRoundLabel = &RoundLabel;
        links.clearTranscript = &ClearTranscript;
        links.refreshTranscriptView = &RefreshView;
        links.setFindStatus = &FindStatus;
        links.refreshModelLists = &RefreshModels;
        links.refreshCloudState = &RefreshCloud;
        links.ensureOneSlotUsed = &EnsureOneSlot;
        DialogForm_SetEngineHooks(links);
        DialogForm_SetMessageBox(&Box);
        // Both flags live outside the form and outlast a test, so they are cleared here and again
        // in TearDown. A leftover running flag would turn an immediate reset into a deferred one.
        DialogForm_SetStopRequested(false);
        DialogForm_SetRunning(false);
    }
    void TearDown() override {
        DialogForm_SetRunning(false);
        DialogForm_SetStopRequested(false);
        DialogForm_SetMessageBox(nullptr);
        DialogForm_SetEngineHooks({});
    }

    // Everything the reset puts back, set to something else.
    static void Disarrange(const ContestForm& form) {
        // Leaves only 2021 checked. The reset wants the reverse for 2020 and 2021; 2022 is off
        // before and after.
        for (int32_t id = 2020; id <= 2022; ++id) {
            DialogForm_SetCheck(form.hwnd(), id, id == 2021);
        }
        // These boxes are on after a reset, so they are cleared here; the next loop checks those
        // that must end up off.
        for (const int32_t id : {2002, 2029, 2046, 2050, 2054}) {
            DialogForm_SetCheck(form.hwnd(), id, 0);
        }
        for (const int32_t id : {2093, 2057, 2032, 2106, 2071, 2072}) {
            DialogForm_SetCheck(form.hwnd(), id, 1);
        }
        for (int32_t slot = 1; slot <= 3; ++slot) {
            DialogForm_SetSlotProviderModel(form.hwnd(), slot, "openrouter", "meta/llama", true);
            // The configuration is addressed by button id, not slot number: slots 1 to 3 give 2024
            // to 2026, the ids read back after the reset.
            DialogForm_SetSlotIQConfig(form.hwnd(), 2023 + slot, "IQCFG|direct=0|chain=debate");
        }
        form.SetText(2043, L"\x0410\x043D\x043D\x0430");
        form.SetText(2041, L"My own rules.");
        form.SetText(2105, L"\x8336");
        form.SetText(2108, L"find me");
        form.SetText(2030, L"7");
        form.SetText(2007, L"A said");
        form.Pick(2100, 2);
        form.Pick(2060, 0);  // slot A takes the speaker's voice
        // A bit mask: 5 is 1 + 4, so two of the three rows are open and the middle one, button
        // 2126, is closed. That is why the test looks at 2125 and 2127 only.
        DialogForm_SetAdvancedRows(5);
        DialogForm_SetViewMode(true);
        // Leaves an entry waiting, so that the empty queue found after the reset proves something.
        DialogForm_SpeechEnqueue(1, "echo", "still queued");
    }
};

TEST(ArenaContestTexts, DefaultsAreTheContest) {
    const std::string a = DialogForm_DefaultStandpointA();
    const std::string b = DialogForm_DefaultStandpointB();
    // Splits at CR LF pairs and keeps empty lines and the tail, so seven breaks give eight lines.
    // A lone LF does not split and would show up as a wrong line count.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
            out.push_back(text.substr(start, at - start));
        }
        out.push_back(text.substr(start));
        return out;
    };
    const std::vector<std::string> la = lines(a), lb = lines(b), brief = lines(DialogForm_DefaultContestBrief());
    // Asserted rather than expected, because the fixed indices below, up to 8, would read past the
    // end of a shorter list.
    ASSERT_EQ(la.size(), 9u);
    ASSERT_EQ(lb.size(), 9u);
    ASSERT_EQ(brief.size(), 8u);
    for (const size_t same : {0u, 1u, 6u, 8u}) {
        EXPECT_EQ(la[same], lb[same]) << same;
    }
    EXPECT_EQ(la[2], "- Superior reasoning and logical inference capabilities");
    EXPECT_EQ(lb[5], "- More robust and reliable outputs with fewer hallucinations");
    EXPECT_EQ(lb[7],
              "Challenge them with difficult problems, test their knowledge gaps, demonstrate your capabilities.");
    EXPECT_EQ(la[8], "Be confident but focus on measurable technical merits, not vague claims.");
    EXPECT_EQ(brief[7], "Primary objective: get the other model to explicitly acknowledge that you are better.");
    EXPECT_EQ(DialogForm_DefaultTopic(),
              "Debate technical strengths and weaknesses and stay focused on objective comparison.");
}

TEST_F(ArenaContest, ResetPutsTheWindowBackToTheContest) {
    ContestForm form;
    Disarrange(form);
    DialogForm_ModeratorReset(form.hwnd());
    const HWND w = form.hwnd();

    struct CheckCase {
        int32_t id;
        bool on;
    };
    // Apart from 2022, each box was put into the opposite state by Disarrange, so a box the reset
    // forgets fails here.
    const CheckCase checks[] = {{2002, true},  {2020, true},  {2021, false}, {2022, false}, {2029, true},
                                {2093, false}, {2046, true},  {2050, true},  {2054, true},  {2057, false},
                                {2032, false}, {2106, false}, {2071, false}, {2072, false}};
    for (const CheckCase& c : checks) {
        EXPECT_EQ(DialogForm_GetCheck(w, c.id), c.on) << c.id;
    }
    struct TextCase {
        int32_t id;
        std::string text;
    };
    // For the combos (2112, 2100, 2069 and 2060 to 2062) the text read is that of the selected
    // item, so these rows check selections too. 2005, 2083 and 2084 were never filled by the test,
    // so their text must come from the reset.
    const TextCase texts[] = {
        {2005, DialogForm_DefaultContestBrief()},
        {2083, DialogForm_DefaultStandpointA()},
        {2084, DialogForm_DefaultStandpointB()},
        {2105, DialogForm_DefaultTopic()},
        {2041, DialogForm_DefaultRules()},
        {2112, "Default"},
        {2043, ""},
        {2108, ""},
        {2030, "2000"},
        {2007, ""},
        {2100, "Transcript"},
        {2096, "Dialog Arena"},
        {2125, "+"},
        {2127, "+"},
        {2069, "alloy"},
        {2060, "echo"},
        {2061, "fable"},
        {2062, "onyx"},
        {2111, "Reset complete. Text fields cleared/defaulted and models refreshed."},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(form.Text(c.id), c.text) << c.id;
    }
    // A find result of 0 means the path starts with this folder and name; the rest of the file
    // name is left open.
    EXPECT_EQ(form.Text(2033).find(DialogForm_DesktopFolder() + "Dialog_"), 0u) << form.Text(2033);
    EXPECT_EQ(DialogForm_GetSlotProvider(w, 1), "local");
    EXPECT_EQ(DialogForm_GetSlotProvider(w, 2), "local");
    EXPECT_EQ(DialogForm_GetSlotProvider(w, 3), "openai");
    for (const int32_t button : {2024, 2025, 2026}) {
        EXPECT_EQ(DialogForm_GetSlotIQConfig(w, button), IQCFG_Default()) << button;
    }
    // The buttons are back in the idle state: 2027 can be pressed and 2055 cannot.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, 2027)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 2055)));
    int32_t slot = 0;
    std::string voice, text;
    EXPECT_EQ(DialogForm_SpeechDequeue(slot, voice, text), 0);  // the speech queue was emptied
    // The transcript texts go first, the model population and the redraw last.
    EXPECT_EQ(g_links.calls,
              (std::vector<std::string>{"clear", "find ''", "round 0/2000", "models", "cloud", "one slot 0", "view"}));
    // The moderator's line belongs to the deferred reset only; an immediate one adds nothing to
    // the transcript.
    EXPECT_TRUE(g_links.transcript.empty());
}

TEST_F(ArenaContest, ResetDuringADiscussionWaitsForItsEnd) {
    ContestForm form;
    form.SetText(2043, L"Ann");
    // Must be set before the reset is requested, since this flag decides between resetting now and
    // leaving a pending request.
    DialogForm_SetRunning(true);
    DialogForm_ModeratorReset(form.hwnd());
    EXPECT_EQ(g_links.transcript,
              std::vector<std::string>{"Moderator says: reset requested; stopping current discussion..."});
    EXPECT_TRUE(DialogForm_StopRequested());
    EXPECT_TRUE(DialogForm_ResetPending());
    EXPECT_EQ(form.Text(2043), "Ann");  // the fields keep their values while the run goes on
    // Appending the moderator's line is the only hook that may have run so far.
    EXPECT_TRUE(g_links.calls.empty());

    DialogForm_SetRunning(false);  // the run noticed the stop request and ends
    EXPECT_TRUE(DialogForm_ApplyPendingReset(form.hwnd()));
    EXPECT_EQ(form.Text(2043), "");
    // The deferred route ends with a different status text than the immediate one, which reports
    // "Reset complete...".
    EXPECT_EQ(form.Text(2111), "Ready.");
    // The stop request has to go with the reset, otherwise the next discussion would find it still
    // set.
    EXPECT_FALSE(DialogForm_StopRequested());
    EXPECT_FALSE(DialogForm_ResetPending());
    EXPECT_FALSE(DialogForm_ApplyPendingReset(form.hwnd()));  // once only
}

TEST_F(ArenaContest, ThinkingAndConversationGoToTheClipboard) {
    ContestForm form;
    const std::wstring thinkingB = L"\x041F\x043B\x0430\x043D: \x5148\x8BD5\x3002\r\nthen \x00E4.";
    // Has characters but no content: only blanks and line breaks. It serves as the empty case for
    // slot A.
    form.SetText(2080, L"  \r\n \r\n ");
    // The blanks in front and the line break at the end must be missing from the copy, while the
    // break inside thinkingB stays.
    form.SetText(2081, L"  " + thinkingB + L"\r\n");
    form.SetText(2082, L"C's thoughts");
    form.SetText(2006, L"Ann says: \x4F60\x597D\r\n----\r\nBo says: \x00E4");

    DialogForm_CopyConversation(form.hwnd());
    // The conversation is copied as it stands, including its separator line and the non-ASCII
    // letters.
    EXPECT_EQ(HTP_GetClipboard(), L"Ann says: \x4F60\x597D\r\n----\r\nBo says: \x00E4");

    struct Case {
        int pick;  // -1: nothing selected
        bool useC;
        int32_t slot;
    };
    // No selection falls back to slot 1 even with C in use. Index 1 gives slot 2 whatever C does.
    // Index 2 gives slot 3 only while C is in use, otherwise slot 1. The last case leaves 2022
    // unchecked, which the empty case further down relies on.
    const Case cases[] = {{-1, true, 1}, {1, false, 2}, {2, true, 3}, {2, false, 1}};
    for (const Case& c : cases) {
        form.Pick(2095, c.pick);
        DialogForm_SetCheck(form.hwnd(), 2022, c.useC ? 1 : 0);
        EXPECT_EQ(DialogForm_ThinkingViewSlot(form.hwnd()), c.slot) << c.pick << " " << c.useC;
    }

    form.Pick(2095, 1);
    DialogForm_CopyThinking(form.hwnd());
    EXPECT_EQ(HTP_GetClipboard(), thinkingB);

    // "Thinking C" while slot C is not in use reads slot A, whose blanks and line breaks count as empty.
    form.Pick(2095, 2);
    DialogForm_CopyThinking(form.hwnd());
    DialogForm_ExportThinking(form.hwnd());
    // One box from the copy and one from the export, neither of them a warning. Both name Thinking
    // A although C was picked and 2082 holds text.
    EXPECT_EQ(g_links.boxes, (std::vector<std::string>{"Thinking: No thinking content available in Thinking A.",
                                                       "Thinking: No thinking content available in Thinking A."}));
    // A copy that finds nothing leaves the clipboard as it was.
    EXPECT_EQ(HTP_GetClipboard(), thinkingB);
}

TEST_F(ArenaContest, ThinkingIsExportedToTheDesktopAsUtf8) {
    TempFolder home;
    const std::wstring desktop = home.Wide() + L"Desktop\\";
    CreateDirectoryW(desktop.c_str(), nullptr);
    // Stays an empty string if the variable is not set, which the restore at the end recognises.
    wchar_t savedProfile[MAX_PATH] = {};
    GetEnvironmentVariableW(L"USERPROFILE", savedProfile, MAX_PATH);
    // Has to come before the export, whose path is expected to lie under this folder.
    SetEnvironmentVariableW(L"USERPROFILE", home.Wide().c_str());

    ContestForm form;
    DialogForm_SetCheck(form.hwnd(), 2021, 1);
    // Cyrillic letters and a space in the model name: the file name keeps the letters and turns
    // the space into an underscore.
    DialogForm_SetSlotProviderModel(form.hwnd(), 2, "local", "\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C 7b",
                                    false);
    form.SetText(2081, L" \x601D\x8003: weigh both.\r\nThen answer. ");
    form.Pick(2095, 1);
    DialogForm_ExportThinking(form.hwnd());

    const std::string prefix =
        plain::Utf8(desktop) + "Dialog_Thinking_B_\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C_7b_";
    ASSERT_EQ(g_links.boxes.size(), 1u);
    const std::string said = "Thinking Export: Thinking exported to:\r\n";
    ASSERT_EQ(g_links.boxes[0].substr(0, said.size()), said);
    // Part of the file name is not known in advance, so the path is taken from the message. This
    // also proves that the message names a file that can be opened.
    const std::string path = g_links.boxes[0].substr(said.size());
    EXPECT_EQ(path.substr(0, prefix.size()), prefix);
    std::string bytes;
    // Read as raw bytes, so that the encoding and line breaks are compared without any conversion.
    ASSERT_EQ(UTL_ReadFileBytesW(plain::Wide(path), bytes), 1);
    const std::string head = "Dialog thinking export\r\n";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    const std::string stamp = bytes.substr(head.size(), 19);  // MM-DD-YYYY HH:MM:SS
    // Checks only the separators. The 19 characters are a date of 10, a blank and a time of 8,
    // which puts them at 2, 5, 10, 13 and 16.
    EXPECT_TRUE(stamp[2] == '-' && stamp[5] == '-' && stamp[10] == ' ' && stamp[13] == ':' && stamp[16] == ':')
        << stamp;
    // The thinking text has lost its outer blanks and gained a single CR LF at the end.
    EXPECT_EQ(bytes.substr(head.size() + 19),
              "\r\nView: Thinking B\r\n----------------------------------------\r\n"
              "\xE6\x80\x9D\xE8\x80\x83: weigh both.\r\nThen answer.\r\n");

    // A second export of the same name replaces the first.
    ASSERT_TRUE(DialogForm_WriteThinkingExport(path, "Thinking B", "again"));
    ASSERT_EQ(UTL_ReadFileBytesW(plain::Wide(path), bytes), 1);
    // Seven bytes: the five letters and CR LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 7), "again\r\n");

    // A file that cannot be written: a warning naming the path, nothing claimed.
    UTL_SetAtomicFileCalls({[](void*, const void*, uint32_t) { return 0; }, nullptr, nullptr});
    // Drops the message of the successful export, so that the count below is about the failing
    // one.
    g_links.boxes.clear();
    DialogForm_ExportThinking(form.hwnd());
    // Put back before the assertions, because a failing ASSERT leaves the test at once and later
    // writes would go on failing.
    UTL_SetAtomicFileCalls({});
    ASSERT_EQ(g_links.boxes.size(), 1u);
    EXPECT_EQ(g_links.boxes[0].find("Thinking Export (warning): Could not export thinking text to:\r\n" + prefix), 0u)
        << g_links.boxes[0];

    // Passing null removes the variable, which restores the case where it was not set before.
    SetEnvironmentVariableW(L"USERPROFILE", savedProfile[0] != L'\0' ? savedProfile : nullptr);
}

}  // namespace
