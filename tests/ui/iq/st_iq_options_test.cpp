// IQ options of the timer form: the execution choice, the checks of every option with their messages and defaults,
// the summary lines, and timer names suggested against a real timer store.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "st_fixture.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"

namespace {

// A hidden timer form with every control the IQ options read, a fresh memory store under the timer store, and
// a valid form to start from: LM Studio, Direct LM on, IQ Flow "auto".
class StIqOptions : public stfix::MemoryTest {
  protected:
    // The form is built in a function of its own so that a test can replace it in the middle of a
    // run.
    void SetUp() override {
        stfix::MemoryTest::SetUp();
        MakeForm();
    }
    // Overwrites form_ without destroying the window it held, so a caller that rebuilds the form
    // must call DestroyWindow first.
    void MakeForm() {
        form_ = CreateWindowExW(0, L"STATIC", L"form", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        for (int id : {IDC_ST_PROVIDER, IDC_ST_MODEL, IDC_ST_MODEL2, IDC_ST_STT_MODEL, IDC_ST_VISION_PROVIDER,
                       IDC_ST_VISION_MODEL, IDC_ST_IQGUARD, IDC_ST_IQFLOW, 2163, 2169, 2170, 2171}) {
            Add(L"COMBOBOX", id, CBS_DROPDOWNLIST);
        }
        for (int id : {IDC_ST_DIRECT_LM, IDC_ST_USE_TOOLS, IDC_ST_VISION_OPENAI, 2206, 2131, 2133, 2132, 2135, 2136,
                       2137, 2134}) {
            Add(L"BUTTON", id, BS_AUTOCHECKBOX);
        }
        // These fields start empty, which lets the tests see defaults being filled in. The chain
        // field IDC_ST_IQ_CHAIN is not created, so the chain comes from the tool boxes unless a
        // test adds it.
        for (int id :
             {IDC_ST_TIMER_NAME, IDC_ST_PROMPT, IDC_ST_SOFT_TIMEOUT, 2160, 2161, 2168, 2162, 2164, 2165, 2166, 2167}) {
            Add(L"EDIT", id, ES_AUTOHSCROLL);
        }
        Select(IDC_ST_PROVIDER, "LM-Studio");
        Select(IDC_ST_IQFLOW, "auto");
        // With Direct LM on, the form passes the execution check even though no tool is chosen.
        INT_ST_SetCheck(form_, IDC_ST_DIRECT_LM, 1);
    }
    void TearDown() override {
        DestroyWindow(form_);
        stfix::MemoryTest::TearDown();
    }
    void Add(const wchar_t* cls, int id, DWORD style) {
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 200, 300, form_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    void Select(int id, const std::string& text) { INT_ST_SelectComboText(form_, id, text); }
    void Set(int id, const std::string& text) { INT_ST_SetCtlText(form_, id, text); }
    std::string Text(int id) const { return INT_ST_GetCtlText(form_, id); }
    // Expects the check to fail and hands back its message. If the form passes after all, the test
    // is marked as failed but runs on.
    std::string Problem() {
        std::string message;
        EXPECT_FALSE(INT_ST_ValidateIQOptions(form_, message));
        return message;
    }
    // Stores a record under its job key as it stands and lists its id in the timer index.
    static void Seed(const std::string& id, const std::string& json) {
        // Writes straight to the store, past any check made when a timer is saved, so broken
        // records can be planted too. Each byte becomes one wide character, which is right for
        // ASCII only.
        MCP_MemoryStore(TT_JobKey(id), std::wstring(json.begin(), json.end()), 1, 0, 0);
        TT_AddToIndex(id);
    }
    // A complete one-time timer with prompt and start time. The id and name go in unescaped, so
    // they must be free of quotes and backslashes.
    static std::string Record(const std::string& id, const std::string& name) {
        return R"({"id":")" + id + R"(","timer_name":")" + name +
               R"(","prompt":"p","schedule_type":"once","next_run":"2030-01-01 10:00"})";
    }
    // Returns the ids in their stored order, so a comparison notices a moved entry as well as a
    // missing one.
    static TimerIdList Index() {
        TimerIdList ids;
        TT_LoadTimerIndex(ids);
        return ids;
    }
    HWND form_ = nullptr;
};

TEST_F(StIqOptions, ExecutionChoiceNeedsDirectLmOrAnActiveChain) {
    INT_ST_SetCheck(form_, IDC_ST_DIRECT_LM, 0);
    // Use tools alone is not enough: with no tool ticked the chain is empty and there is nothing
    // to run.
    INT_ST_SetCheck(form_, IDC_ST_USE_TOOLS, 1);
    EXPECT_EQ(Problem(), "Select Direct LM or choose at least one IQ tool.");
    INT_ST_SetCheck(form_, 2133, 1);
    INT_ST_SetCheck(form_, 2206, 1);
    // The chain has a fixed order of its own: MultiVote (2133) was ticked first but comes second.
    EXPECT_EQ(INT_ST_GetIQToolChain(form_), "betterprompt,multivote");
    Select(IDC_ST_PROVIDER, "OpenAI");  // cloud providers run no tools
    EXPECT_EQ(INT_ST_GetIQToolChain(form_), "");
    EXPECT_EQ(Problem(), "Select Direct LM or choose at least one IQ tool.");
}

TEST_F(StIqOptions, HiddenChainFieldIsTheChain) {
    // Once this field exists its text is the chain, trimmed and in lower case, though no tool box
    // is ticked. It still counts only while Use tools is on.
    Add(L"EDIT", IDC_ST_IQ_CHAIN, 0);
    Set(IDC_ST_IQ_CHAIN, " Debate,Validate ");
    EXPECT_EQ(INT_ST_GetIQToolChain(form_), "");
    INT_ST_SetCheck(form_, IDC_ST_USE_TOOLS, 1);
    EXPECT_EQ(INT_ST_GetIQToolChain(form_), "debate,validate");
}

// Each row breaks one field of a fresh form and expects the message of the first check that fails,
// so the table also pins the order of the checks.
TEST_F(StIqOptions, OptionChecksInOrder) {
    struct Case {
        const char* what;
        int tool;  // box to check, 0 for none
        int field;
        const char* value;
        const char* message;
    };
    // With MultiVote ticked the mode is empty in both of its rows. A count of 2 is reported first,
    // and only a valid 5 lets the check get as far as the mode. A sign makes -1 a non-integer,
    // while the 20-digit number is all digits and too large for 64 bits, yet must be reported as
    // out of range, not wrap around.
    const Case cases[] = {
        {"no IQ Flow", 0, IDC_ST_IQFLOW, "", "IQ Flow must be one of: auto, fanout, pipeline."},
        {"timeout too long", 0, IDC_ST_SOFT_TIMEOUT, "86401", "Soft timeout seconds must be in range 0..86400."},
        {"signed timeout", 0, IDC_ST_SOFT_TIMEOUT, "-1", "Soft timeout seconds must be an integer."},
        {"huge timeout", 0, IDC_ST_SOFT_TIMEOUT, "99999999999999999999",
         "Soft timeout seconds must be in range 0..86400."},
        {"count before mode", 2133, 2162, "2", "MultiVote vote_count must be in range 3..8."},
        {"mode", 2133, 2162, "5", "MultiVote mode must be 'vote' or 'synthesize'."},
        {"decimal steps", 2131, 2160, "4.5", "ChainOfThought max_steps must be an integer."},
        {"quality", 2132, 2168, "11", "SelfCritique quality threshold must be in range 1..10."},
        {"aspects", 2136, 2166, "7", "Ensemble aspect_count must be in range 2..6."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each row keeps the ticks, values and filled-in defaults of the row before
        // from deciding which message appears.
        DestroyWindow(form_);
        MakeForm();
        // Stays on for the rows without a tool as well. Their chain is empty, and Direct LM from
        // MakeForm carries them past the execution check.
        INT_ST_SetCheck(form_, IDC_ST_USE_TOOLS, 1);
        if (c.tool != 0) {
            INT_ST_SetCheck(form_, c.tool, 1);
        }
        if (c.field == IDC_ST_IQFLOW) {
            // Selecting index -1 clears the combo box. The row's value is not used here.
            SendDlgItemMessageW(form_, IDC_ST_IQFLOW, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        } else {
            Set(c.field, c.value);
        }
        EXPECT_EQ(Problem(), c.message);
    }
}

TEST_F(StIqOptions, EmptyFieldsTakeTheirDefaultsAndValidFormsPass) {
    // Starts with text in it to show that a successful check empties the message instead of
    // leaving an old one standing.
    std::string message = "untouched";
    EXPECT_TRUE(INT_ST_ValidateIQOptions(form_, message));
    EXPECT_EQ(message, "");
    // The check writes to the form: an empty timeout is replaced by its default, so code that
    // reads the field afterwards finds a number.
    EXPECT_EQ(Text(IDC_ST_SOFT_TIMEOUT), "0");

    INT_ST_SetCheck(form_, IDC_ST_USE_TOOLS, 1);
    INT_ST_SetCheck(form_, 2137, 1);
    // The mixed case is deliberate, as choices are compared without regard to letter case.
    Select(2171, "Winner");
    EXPECT_TRUE(INT_ST_ValidateIQOptions(form_, message)) << message;
    EXPECT_EQ(Text(2167), "3");
    EXPECT_EQ(Text(2162), "");  // MultiVote is not checked: its fields are left alone

    Select(IDC_ST_PROVIDER, "OpenRouter");  // tools inactive: their fields are not looked at
    Set(2167, "99");
    EXPECT_TRUE(INT_ST_ValidateIQOptions(form_, message)) << message;

    // The IQ options just passed on this same form, so the missing prompt is the only reason to
    // fail.
    EXPECT_FALSE(INT_ST_ValidatePromptAndIQ(form_, message));
    EXPECT_EQ(message, "Prompt is required.");
    Set(IDC_ST_PROMPT, "Sag Grüß Gott");
    EXPECT_TRUE(INT_ST_ValidatePromptAndIQ(form_, message));
}

// A list entry must match as a whole after trimming, so "vo" does not pass for "vote", and an
// empty text matches nothing. Digits may have blanks around them and leading zeros, but no sign
// and no blank inside.
TEST_F(StIqOptions, ListAndDigitTests) {
    EXPECT_TRUE(INT_ST_ListHas(" Vote ", "vote,synthesize"));
    EXPECT_FALSE(INT_ST_ListHas("", "vote,synthesize"));
    EXPECT_FALSE(INT_ST_ListHas("vo", "vote,synthesize"));
    EXPECT_TRUE(INT_ST_IsDigits(" 042 "));
    EXPECT_FALSE(INT_ST_IsDigits("4 2"));
    EXPECT_FALSE(INT_ST_IsDigits("+4"));
    EXPECT_FALSE(INT_ST_IsDigits(""));
}

TEST_F(StIqOptions, SummaryLines) {
    INT_ST_SetCheck(form_, IDC_ST_USE_TOOLS, 1);
    // The summary shows the guard's internal name, phase2_canary, for the choice "Canary".
    Select(IDC_ST_IQGUARD, "Canary");
    // Tools read as off although the box is ticked, with the reason in brackets, because no tool
    // has been chosen yet.
    EXPECT_EQ(INT_ST_IQSummary(form_),
              "IQ: mode=auto, guard=phase2_canary, direct=on, tools=off(no chain), chain=<none>");
    INT_ST_SetCheck(form_, 2131, 1);
    EXPECT_EQ(INT_ST_IQSummary(form_), "IQ: mode=auto, guard=phase2_canary, direct=on, tools=on, chain=chainofthought");

    Select(IDC_ST_MODEL, "qwen");
    Select(IDC_ST_STT_MODEL, "whisper-1");
    // A model that is not chosen leaves its place empty after the equals sign, so the line keeps
    // its shape.
    EXPECT_EQ(INT_ST_ModelsSummary(form_), "Models: LM-Studio | A=qwen | B= | STT=whisper-1 | Vision=off");
    // Ticking the vision box turns "off" into provider and model, joined by a colon.
    INT_ST_SetCheck(form_, IDC_ST_VISION_OPENAI, 1);
    Select(IDC_ST_VISION_PROVIDER, "OpenAI");
    Select(IDC_ST_VISION_MODEL, "gpt-4o");
    EXPECT_EQ(INT_ST_ModelsSummary(form_), "Models: LM-Studio | A=qwen | B= | STT=whisper-1 | Vision=OpenAI:gpt-4o");
}

// Local models appear without a provider, and the "lms:" prefix is dropped. A cloud provider is
// put in front in lower case. "<auto>" counts as no choice, so the second model and its slash
// disappear.
TEST_F(StIqOptions, ModelSelectionText) {
    EXPECT_EQ(INT_ST_ModelSelectionText(form_), "");
    Select(IDC_ST_MODEL, "qwen");
    Select(IDC_ST_MODEL2, "lms:llama");
    EXPECT_EQ(INT_ST_ModelSelectionText(form_), "qwen / llama");
    Select(IDC_ST_PROVIDER, "OpenAI");
    Select(IDC_ST_MODEL, "gpt-4o");
    Select(IDC_ST_MODEL2, "<auto>");
    EXPECT_EQ(INT_ST_ModelSelectionText(form_), "openai:gpt-4o");
}

TEST_F(StIqOptions, SuggestedNamesSkipStoredNamesButTheEditedTimers) {
    Select(IDC_ST_MODEL, "qwen");
    // A name already in the field is replaced by the suggestion.
    Set(IDC_ST_TIMER_NAME, "kept");
    INT_ST_AutoNameTimer(form_, "");
    EXPECT_EQ(Text(IDC_ST_TIMER_NAME), "qwen");  // an empty store

    Seed("T1", Record("T1", "qwen"));
    Seed("T2", Record("T2", "QWEN (2)"));
    // "qwen" is taken by T1 and "qwen (2)" by T2, whose capitals make no difference, so the count
    // goes on to 3.
    EXPECT_EQ(INT_ST_SuggestTimerName(form_, ""), "qwen (3)");
    // While T2 itself is being edited its own name counts as free. The id is matched trimmed and
    // without regard to letter case.
    EXPECT_EQ(INT_ST_SuggestTimerName(form_, " t2 "), "qwen (2)");

    Select(IDC_ST_MODEL, "<auto>");
    INT_ST_AutoNameTimer(form_, "");
    EXPECT_EQ(Text(IDC_ST_TIMER_NAME), "qwen");  // no model chosen: the field is left alone
}

// Broken store entries are the user's to delete from the timer list; a name suggestion must not remove them.
TEST_F(StIqOptions, NameSuggestionLeavesBrokenTimersInTheStore) {
    Select(IDC_ST_MODEL, "qwen");
    // Two kinds of broken entry: an id in the index with no record behind it, and below it a
    // record without a prompt.
    TT_AddToIndex("GONE");
    Seed("NOPROMPT", R"({"id":"NOPROMPT","timer_name":"qwen","schedule_type":"once"})");
    Seed("T1", Record("T1", "qwen"));
    EXPECT_EQ(INT_ST_SuggestTimerName(form_, ""), "qwen (2)");
    // The index must come back with the same ids in the same order, including the one that has no
    // record.
    EXPECT_EQ(Index(), (TimerIdList{"GONE", "NOPROMPT", "T1"}));
    // The index alone would not show a deleted record, so the record itself is looked up too.
    EXPECT_EQ(TT_TimerExists("NOPROMPT"), 1);
}

}  // namespace
