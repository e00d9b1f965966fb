// The result console's cleaning, appending and size limit, the trade-result search through nested answers, and
// the pair selection guarded by the whitelist.
#include <gtest/gtest.h>

#include <string>

#include "kt_fixture.h"
#include "trading/console/kt_result_console.h"

namespace {

using ktfix::ConsoleTest;

// The doubled backslashes in the inputs put a literal backslash and letter into the text, which
// cleaning turns into a real break, tab or quote. Breaks come out as CR LF, a run of them shrinks
// to one empty line, an escaped tab becomes four blanks and a control character one blank. JSON
// without an answer field stays as it is, as the fenced {"a":1} shows.
TEST(KtConsoleText, CleaningUnwrapsEscapesFencesAndBlankRuns) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"  ", ""},
        {"line one\\nline two", "line one\r\nline two"},
        {"```json\n{\"a\":1}\n```", "{\"a\":1}"},
        {"a\r\n\r\n\r\n\r\n\r\nb", "a\r\n\r\nb"},
        {"a\n\n\n\nb", "a\r\n\r\nb"},
        {"tab\\there \\\"q\\\"", "tab    here \"q\""},
        {"bell\x07here", "bell here"},
        {"<|channel|>final<|message|>done", "done"},
        {"{\"response_text\":\"from the answer field\"}", "from the answer field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(INT_KT_CleanConsoleText(c.input), c.expected);
    }
}

// Blank text adds nothing, not even a line break. The break goes in front of a new entry only when
// the console already holds text, so the first entry starts at the very top.
TEST(KtConsoleText, AppendAddsLinesAndTrimsALongConsole) {
    ktfix::ConsoleWindow console;
    INT_KT_AppendResult(console.hwnd(), "   ");
    EXPECT_EQ(console.Text(5224), "");
    INT_KT_AppendResult(console.hwnd(), "[Run once] first");
    INT_KT_AppendResult(console.hwnd(), "[Run once] second");
    EXPECT_EQ(console.Text(5224), "[Run once] first\r\n[Run once] second");

    // 200001 characters: lines of 99 characters and CR LF, plus one
    std::string big;
    // 1981 lines of 101 characters give 200081, and the resize cuts that to 200001, so the text
    // ends in a partial line of 21 characters.
    while (big.size() < 200001) {
        big += std::string(99, 'x') + "\r\n";
    }
    big.resize(200001);
    console.SetText(5224, big);
    INT_KT_TrimConsoleEdit(GetDlgItem(console.hwnd(), 5224));
    const std::string cut = console.Text(5224);
    const std::string note = "[... older result lines trimmed for responsiveness ...]\r\n";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    ASSERT_EQ(cut.rfind(note, 0), 0u);
    // Keeping 120000 characters would cut at 80001, nine characters into a line. Moving on to the
    // next line start at 80093 leaves 119908, hence the upper bound instead of an exact size.
    EXPECT_LE(cut.size(), 120000 + note.size());
    EXPECT_EQ(cut.substr(note.size(), 99), std::string(99, 'x'));  // starts at a line start

    INT_KT_AppendResult(nullptr, "no window");  // no crash, nothing to write to
    // Replaces the whole trimmed console and cleans the text first: the escaped line break at the
    // end leaves nothing behind.
    INT_KT_SetResultText(console.hwnd(), "replaced\\n");
    EXPECT_EQ(console.Text(5224), "replaced");
}

// With no line start to move to, the cut stays at the character, 120000 from the end, and the note
// goes in front of that tail.
TEST(KtConsoleText, TrimmingALongLineKeepsItsTail) {
    const std::wstring note = L"[... older result lines trimmed for responsiveness ...]\r\n";
    std::wstring oneLine(200001, L'x');
    // The different ending tells the tail from the head; with x throughout, keeping the wrong end
    // would look the same.
    oneLine.replace(oneLine.size() - 3, 3, L"end");
    // The cut falls between the two halves of U+1F600: the orphaned low half goes too.
    std::wstring split(200010, L'y');
    // The cut is at 200010 - 120000 = 80010, right on the low half, with its high half at 80009.
    // The kept text therefore starts at 80011 and has 119999 units.
    split[200010 - 120000 - 1] = 0xD83D;
    split[200010 - 120000] = 0xDE00;
    // The tail's only line break is its last character pair: nothing would be left after it.
    std::wstring lastBreak(200001, L'z');
    lastBreak.replace(lastBreak.size() - 2, 2, L"\r\n");
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring kept;
    };
    const Case cases[] = {
        {"one long line", oneLine, oneLine.substr(200001 - 120000)},
        {"surrogate pair at the cut", split, split.substr(200010 - 120000 + 1)},
        {"line break at the very end", lastBreak, lastBreak.substr(200001 - 120000)},
    };
    // Without word wrap: Wine's edit control takes minutes to wrap a line of 200000 characters with no blank.
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 0, 0, 600,
                                400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowTextW(edit, c.text.c_str());
        INT_KT_TrimConsoleEdit(edit);
        // The extra element holds the terminating null that GetWindowTextW writes; the count it
        // returns leaves the null out, so the resize drops it.
        std::wstring shown(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        shown.resize(static_cast<size_t>(GetWindowTextW(edit, shown.data(), static_cast<int>(shown.size()))));
        EXPECT_EQ(shown.size(), note.size() + c.kept.size());
        // A plain bool keeps two texts of about 120000 characters out of a failure message.
        EXPECT_TRUE(shown == note + c.kept);
    }
    DestroyWindow(edit);
}

// Whatever the place, a hit comes back in one shape, an object with trade_result at its top, and a
// miss as an empty string. A bare decision gets wrapped, and keys come out sorted: side, qty turns
// into qty, side.
TEST(KtTradeResult, FoundAtEveryPlaceAnAnswerCanHoldIt) {
    const std::string top = R"({"trade_result":{"decision":"BUY","pair":"BTC/USD"}})";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // In the final_text and response_raw rows the JSON sits inside a JSON string, so the inner
    // text has to be parsed again, in the first case after finding it amid prose.
    const Case cases[] = {
        {"top level", top, top},
        {"bare decision", R"({"decision":"SELL"})", R"({"trade_result":{"decision":"SELL"}})"},
        {"under result", R"({"status":"ok","result":{"trade_result":{"side":"buy","qty":1}}})",
         R"({"trade_result":{"qty":1,"side":"buy"}})"},
        {"prose in final_text",
         R"({"result":{"final_text":"I suggest this: {\"trade_result\":{\"decision\":\"HOLD\"}} as my call."}})",
         R"({"trade_result":{"decision":"HOLD"}})"},
        {"escaped in an execution", R"({"executions":[{"response_raw":"{\"intent\":\"BUY\"}"}]})",
         R"({"trade_result":{"intent":"BUY"}})"},
        {"channel markers", "<|channel|>final<|message|>" + top, top},
        {"no decision", R"({"result":{"final_text":"nothing to do today"}})", ""},
        {"not json", "plain words {broken", ""},
        {"empty", "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(INT_KT_ExtractTradeResult(c.input), c.expected);
    }
    // The same text is found at 6 and gives nothing at 7, a bound that ends any search raising
    // this number with each nested level.
    EXPECT_EQ(INT_KT_ExtractTradeResultAt(top, 6), top);
    EXPECT_EQ(INT_KT_ExtractTradeResultAt(top, 7), "");
}

// The result text wins over the answer, and selected_pair over pair; an empty result falls back to
// the answer. Pairs come out in upper case with a slash, whether written with a hyphen or an
// underscore.
TEST(KtTradeResult, PairPrefersTheResultTextAndItsSelectedPair) {
    const std::string answer = R"({"trade_result":{"decision":"BUY","pair":"eth-usd"}})";
    const std::string result = R"({"trade_result":{"decision":"BUY","selected_pair":"sol_usd","pair":"x"}})";
    EXPECT_EQ(INT_KT_TradeResultPair(answer, result), "SOL/USD");
    EXPECT_EQ(INT_KT_TradeResultPair(answer, ""), "ETH/USD");
    EXPECT_EQ(INT_KT_TradeResultPair("no decision", ""), "");
}

// The steps build on each other: the pair box 5205 and the console 5224 carry over from one call
// to the next.
TEST_F(ConsoleTest, PairSelectionRespectsOverrideAndWhitelist) {
    ktfix::ConsoleWindow console;
    const std::string answer = R"({"trade_result":{"decision":"BUY","pair":"eth-usd"}})";
    // A reference, so each assignment below changes the settings that the next call reads.
    KT_ConsoleSettings& s = KT_Settings();
    console.SetText(5205, "BTC/USD");

    // The override is normalised before the check, so the note names DOGE/USD. A rejected override
    // leaves the pair box alone.
    s.pair_override = "doge-usd";
    s.pair_whitelist = "BTC/USD";
    INT_KT_ApplyPairSelection(console.hwnd(), answer, "");
    EXPECT_EQ(console.Text(5205), "BTC/USD");
    EXPECT_EQ(console.Text(5224), "[Pair] Override ignored (not in whitelist): DOGE/USD");

    // An empty whitelist lets any pair through.
    s.pair_whitelist = "";
    INT_KT_ApplyPairSelection(console.hwnd(), answer, "");
    EXPECT_EQ(console.Text(5205), "DOGE/USD");

    // With the override empty the mode decides. ETH/USD from the answer is not listed, so the box
    // keeps DOGE/USD from the step before.
    s.pair_override = "";
    s.pair_mode = "ai";
    s.pair_whitelist = "btc/usd";
    INT_KT_ApplyPairSelection(console.hwnd(), answer, "");
    EXPECT_EQ(console.Text(5205), "DOGE/USD");
    // Lower-case entries match ETH/USD, so the whitelist ignores case.
    s.pair_whitelist = "btc/usd,eth/usd";
    INT_KT_ApplyPairSelection(console.hwnd(), answer, "");
    EXPECT_EQ(console.Text(5205), "ETH/USD");
    // Three lines for four calls: the override that was accepted wrote none.
    EXPECT_EQ(console.Text(5224),
              "[Pair] Override ignored (not in whitelist): DOGE/USD\r\n"
              "[Pair] AI pair rejected by whitelist: ETH/USD\r\n[Pair] AI selected: ETH/USD");

    // In manual mode the answer's pair is not applied, although the whitelist would allow it.
    s.pair_mode = "manual";
    console.SetText(5205, "BTC/USD");
    INT_KT_ApplyPairSelection(console.hwnd(), answer, "");
    EXPECT_EQ(console.Text(5205), "BTC/USD");
}

// The dots count towards the limit: 5 leaves two letters and three dots, while 3 leaves no room
// for both and cuts plainly. Outer blanks go first, so " abc " fits into 3.
TEST(KtConsoleText, SmallTexts) {
    EXPECT_EQ(INT_KT_Ellipsize("abcdef", 5), "ab...");
    EXPECT_EQ(INT_KT_Ellipsize("abcdef", 3), "abc");
    EXPECT_EQ(INT_KT_Ellipsize(" abc ", 3), "abc");
    EXPECT_EQ(INT_KT_Ellipsize("abc", 0), "");
    // Positions count from 1, so the slash at index 3 gives 4 and 0 is free to mean not found.
    EXPECT_EQ(INT_KT_LastCharPos("a/b/c", "/"), 4);
    EXPECT_EQ(INT_KT_LastCharPos("abc", "/"), 0);
    EXPECT_EQ(INT_KT_LastCharPos("", "/"), 0);
}

}  // namespace
