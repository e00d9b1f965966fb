// One-shot research: query cleaning, word normalising and the drift test, the synthesis prompt, the IQ settings of
// the two synthesis steps, the clamps of budget and depth, and the run's early ends (cancelled, first message of a
// conversation without a derivation call).
#include "ui/chat/chat_research.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_service.h"

namespace {

// A leading label is removed only in its exact spelling, so "query:" in lower case stays part of
// the text. Line breaks, tabs and repeated spaces become one space, and list marks left after the
// label go too. Quotes come off as a pair; a single quote mark alone is kept.
TEST(ChatResearchText, CleansDerivedQueries) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Research query: \"MCP transport guidance\"", "MCP transport guidance"},
        {"  Search query:   a\r\nb\tc  ", "a b c"},
        {"Query: - * x", "x"},
        {"\"", "\""},
        {"query: lower case stays", "query: lower case stays"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LMChat_CleanResearchQuery(c.in), c.out) << c.in;
    EXPECT_EQ(LMChat_CleanResearchQuery(std::string(2000, 'q')).size(), kLMChatResearchQueryChars);
}

// Underscore, equals sign and slash separate words just as spaces and punctuation do, so
// "foo_bar=baz/qux" gives four words. The empty word counts as a stop word and therefore never as
// a shared one.
TEST(ChatResearchText, NormalisesWordsAndTestsDrift) {
    EXPECT_EQ(LMChat_NormalizeWords(" Hello, (World)!\r\nfoo_bar=baz/qux "), "hello world foo bar baz qux");
    EXPECT_TRUE(LMChat_IsStopWord(""));
    EXPECT_TRUE(LMChat_IsStopWord("please"));
    EXPECT_FALSE(LMChat_IsStopWord("transport"));
    // A prompt with this many significant words needs two of them in the query: "transport" alone
    // is drift, "protocol transport" is enough, in any order. A prompt with a single significant
    // word is too thin to judge and accepts any query. The last case needs the two-byte letter to
    // pass the normalising unharmed.
    const std::string five = "Explain transport guidance for protocol servers running locally";
    EXPECT_FALSE(LMChat_QueryKeepsPromptWords(five, "transport options in general"));  // one shared word
    EXPECT_TRUE(LMChat_QueryKeepsPromptWords(five, "protocol transport"));
    EXPECT_TRUE(LMChat_QueryKeepsPromptWords("Explain it", "anything at all"));  // one significant word
    EXPECT_TRUE(LMChat_QueryKeepsPromptWords("Z\xC3\xBCrich weather", "z\xC3\xBCrich weather today"));
}

// Request and dossier are trimmed before they are put in, so the prompt ends in "D" and not in a
// space. The flag decides between asking for a Sources section and forbidding URLs.
TEST(ChatResearchText, SynthesisPromptAndClamps) {
    const std::string with = LMChat_BuildSynthesisPrompt(" Q ", " D ", true);
    EXPECT_EQ(with.rfind("Use the web research dossier below to produce one direct, evaluated answer for the user.\r\n"
                         "Do not behave like a search engine.\r\nAt the end, append a short Sources section",
                         0),
              0u)
        << with;
    EXPECT_NE(with.find("\r\n\r\nOriginal user request:\r\nQ\r\n\r\nWeb research dossier:\r\nD"), std::string::npos);
    EXPECT_EQ(with.substr(with.size() - 1), "D");
    EXPECT_NE(LMChat_BuildSynthesisPrompt("Q", "D", false).find("Do not output URLs"), std::string::npos);
    // The limit covers the whole prompt, instructions included: 20000 characters of dossier are
    // cut until the total is exactly the limit.
    EXPECT_EQ(LMChat_BuildSynthesisPrompt("Q", std::string(20000, 'd'), false).size(), kLMChatSynthesisPromptChars);
    // A budget that is too small is not raised to the minimum but replaced by the default: 59
    // becomes 900 while 60 stays 60. Depth works alike, with 0 and below giving 6. Values that are
    // too large are cut to the upper limit.
    const int32_t budgets[][2] = {{30, 900}, {59, 900}, {60, 60}, {10000, 7200}};
    for (const auto& b : budgets)
        EXPECT_EQ(LMChat_ClampResearchBudget(b[0]), b[1]);
    const int32_t depths[][2] = {{0, 6}, {-2, 6}, {1, 1}, {301, 300}};
    for (const auto& d : depths)
        EXPECT_EQ(LMChat_ClampResearchDepth(d[0]), d[1]);
}

// The two synthesis steps start from the same snapshot and differ: the first keeps the chosen
// helpers as a chain and turns tools on, the direct one clears both. Web use is off in the first
// although the snapshot asks for it.
TEST(ChatResearchText, SynthesisSettings) {
    LMChat_IQSettings snap;
    snap.useWeb = 1;
    snap.useBetterPrompt = 1;
    snap.useValidate = 1;
    snap.softTimeoutSec = 30;
    LMChat_IQSettings a;
    std::string chain;
    ASSERT_TRUE(LMChat_PrepareResearchIQ(snap, 360, a, chain));
    EXPECT_EQ(chain, "betterprompt,validate");
    EXPECT_EQ(a.chainCsv, chain);
    EXPECT_EQ(a.useTools, 1);
    EXPECT_EQ(a.useWeb, 0);
    EXPECT_EQ(a.failFastFallback, 1);
    // The given time is a lower bound: 30 is raised to 360 here, while the 900 further down stays.
    EXPECT_EQ(a.softTimeoutSec, 360);
    EXPECT_EQ(a.betterPromptPreset, "AUTO");

    LMChat_IQSettings none;
    // Without any helper chosen there is no chain to run. The call says so with false and must
    // also empty the chain text left from the call above.
    EXPECT_FALSE(LMChat_PrepareResearchIQ(none, 360, a, chain));
    EXPECT_EQ(chain, "");
    LMChat_IQSettings b;
    snap.softTimeoutSec = 900;
    LMChat_PrepareDirectSynthesis(snap, 360, b);
    EXPECT_EQ(b.useDirect, 1);
    EXPECT_EQ(b.useTools, 0);
    EXPECT_EQ(b.chainCsv, "");
    EXPECT_EQ(b.failFastFallback, 0);
    EXPECT_EQ(b.softTimeoutSec, 900);
}

// Both parts end before any model or search call, so no fake server is needed. A false result from
// the derivation is no failure: the query is still filled with the trimmed prompt, and the note
// says why it was used.
TEST(ChatResearchRun, CancelledBeforeStartAndFirstMessageNeedsNoDerivation) {
    testenv::InitJson();
    const LONG cancelled = 1;
    LMChat_ResearchContext ctx;
    ctx.cancel = &cancelled;
    // The answer starts with a text so that the check below can show it was cleared.
    std::string answer = "x", thinking;
    EXPECT_FALSE(LMChatResearchExec(nullptr, "Q", answer, thinking, 900, 6, 0, LMChat_IQSettings{}, ctx));
    EXPECT_EQ(thinking, "Research cancelled.");
    EXPECT_EQ(answer, "");

    LMChat_ResearchContext first;
    first.exec.modelA = "qwen";
    std::string query, note;
    EXPECT_FALSE(LMChatResearchDerive(nullptr, "  my question ", first, query, note));
    EXPECT_EQ(query, "my question");
    EXPECT_EQ(note, "No prior conversation. Using current message directly for research.");
    // Now there is a conversation but no model to ask, which again falls back to the user's own
    // message with a different note.
    first.conversationCount = 2;
    first.exec.modelA = "";
    EXPECT_FALSE(LMChatResearchDerive(nullptr, "q", first, query, note));
    EXPECT_EQ(note, "No AI model available for conversation topic extraction. Using current message directly.");
}

}  // namespace
