// The research dossier over research payloads shaped as the research tool returns them: the outcome under
// "result.research" and the findings document as a JSON text in "result_text".
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "json/json_doc.h"
#include "support/fake_service.h"
#include "ui/chat/chat_dossier.h"

namespace {

// Checks how a research payload becomes the text shown in the chat. The builder turns findings
// into a dossier of summary, key findings or concepts, and falls back to one sentence chosen by
// status when there is nothing to show. If sources are wanted their list ends the dossier, where
// another function finds it again; if not, source lines and URLs are stripped. The remaining tests
// cover the helpers around this: whether a prompt asks for sources, the note with the research
// figures, and the rule that adds sources to an answer.
constexpr char kPrompt[] = "best lightweight laptop for travel 2026";

// A payload with the given status; result_text is set only when findings is not null.
JsonDoc Payload(const char* status, const char* findings) {
    // Tests that build their payload here need no JSON setup of their own.
    // SourcesListFromAFindingsDocument parses its documents directly and therefore makes this call
    // itself.
    testenv::InitJson();
    JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    // The document starts as an empty object, so setting this path also creates the "result" and
    // "research" levels above it.
    W_JSON_SetStringByPathUtf8(doc.get(), "result.research.status", status);
    W_JSON_SetNumberByPathUtf8(doc.get(), "result.research.iterations", "3");
    W_JSON_SetNumberByPathUtf8(doc.get(), "result.research.min_depth", "2");
    W_JSON_SetNumberByPathUtf8(doc.get(), "result.research.elapsed_seconds", "41");
    if (findings != nullptr) {
        W_JSON_SetStringByPathUtf8(doc.get(), "result_text", findings);
    }
    return doc;
}

// Findings of a finished laptop search, with URLs in the text and five sources (the last without a title).
constexpr char kLaptopFindings[] = R"json({
  "summary": "KNOWLEDGE REPOSITORY: 14 pages indexed",
  "knowledge_items": [
    {"name": "Weight", "description": "Most 14-inch models weigh 1.1 to 1.4 kg (see https://www.notebookcheck.net/)"
},
    {"name": "Battery", "description": "Search result for query: laptop battery life travel"},
    {"name": "", "description": "ARM models last about 18 h in video playback www.example-review.com"},
    {"name": "", "description": "search result for query: ignored placeholder"},
    {"name": "Never read", "description": "after the list ended"}
  ],
  "buzzwords": ["ultrabook", "battery"],
  "sources": [
    {"title": "Notebookcheck: Best travel laptops", "url": "https://www.notebookcheck.net/travel.html"},
    {"title": "The Verge review", "url": "https://www.theverge.com/laptops"},
    {"title": "Wirecutter", "url": "https://www.nytimes.com/wirecutter/reviews/best-laptops/"},
    {"title": "Reddit thread", "url": "https://www.reddit.com/r/laptops/comments/abc"},
    {"title": "", "url": "https://www.rtings.com/laptop"}
  ]
})json";

TEST(ChatDossier, CondensesFindingsOrFallsBackToAStatusSentence) {
    struct Case {
        const char* name;
        const char* status;
        const char* findings;  // null: no result_text
        std::string dossier;
    };
    const std::string p = kPrompt;
    // The first five rows fall back to a sentence, because result_text is missing, no JSON, an
    // empty object or blank; the status then picks the wording. The others have usable findings. A
    // summary starting with "knowledge repository" in any letter case is dropped, and a heading
    // with the prompt takes its place. Concepts are listed when there are neither summary nor
    // findings.
    const Case cases[] = {
        {"no result_text", "completed", nullptr, "Research completed for: " + p},
        {"status compared lower-cased", "NO_RESULTS", nullptr, "No research results were found for: " + p},
        {"result_text that is no JSON", "search_failed", "Search provider timed out",
         "Research could not be completed for: " + p},
        {"empty findings", "time_budget_exceeded", "{}",
         "Research reached its time budget before a full answer could be prepared for: " + p},
        {"blank result_text", "done", "   ", "Research completed for: " + p},
        {"summary kept, findings after a blank line", "completed",
         R"({"summary":"Three models stand out.","knowledge_items":[{"name":"Weight","description":"1.2 kg"}]})",
         "Three models stand out.\r\n\r\nKey findings:\r\n- Weight: 1.2 kg"},
        {"repository summary dropped, the dossier names the prompt", "completed",
         R"({"summary":"knowledge repository: 9 pages","knowledge_items":[{"name":"A","description":"one"},)"
         R"({"name":"B","description":"two"}]})",
         "Research dossier for: " + p + "\r\n\r\nKey findings:\r\n- A: one\r\n- B: two"},
        {"concepts only without summary and findings", "completed", R"({"buzzwords":["OLED","ARM","USB4"]})",
         "Key concepts: OLED, ARM, USB4"},
        {"concepts stop at the first empty word", "completed", R"({"buzzwords":["OLED","","ARM"]})",
         "Key concepts: OLED"},
        {"non-Latin text survives", "completed",
         "{\"summary\":\"Gr\xC3\xBC\xC3\x9F"
         "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
         "\xE4\xBD\xA0\xE5\xA5\xBD\"}",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xBD\xA0\xE5\xA5\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonDoc payload = Payload(c.status, c.findings);
        // Sources wanted but none in the findings: the dossier keeps its layout (URL stripping would join its
        // paragraphs, see below).
        EXPECT_EQ(LMChat_BuildResearchDossier(payload.get(), kPrompt, true), c.dossier);
    }
}

TEST(ChatDossier, FindingsWithPlaceholdersAndMissingNames) {
    const JsonDoc payload = Payload("completed", kLaptopFindings);
    // URLs are stripped (no sources wanted), the placeholder description leaves the name alone, a nameless finding
    // is numbered, and a nameless placeholder ends the list.
    EXPECT_EQ(LMChat_BuildResearchDossier(payload.get(), kPrompt, false),
              std::string("Research dossier for: ") + kPrompt +
                  "\r\nKey findings:\r\n- Weight: Most 14-inch models weigh 1.1 to 1.4 kg (see\r\n- Battery\r\n"
                  "- Finding 3: ARM models last about 18 h in video playback");
}

TEST(ChatDossier, ListsAtMostEightFindingsAndTenConcepts) {
    std::string items;
    std::string words;
    // Twelve entries exceed both limits. The findings have a name and no description, so each line
    // is just "- F" and its number.
    for (int i = 1; i <= 12; ++i) {
        items += (i > 1 ? "," : "") + std::string(R"({"name":"F)") + std::to_string(i) + R"("})";
        words += (i > 1 ? "," : "") + std::string("\"w") + std::to_string(i) + "\"";
    }
    const std::string withItems = "{\"knowledge_items\":[" + items + "]}";
    // The temporary payload lives until the end of the whole expression, so the handle from get()
    // stays valid during the call.
    const std::string dossier = LMChat_BuildResearchDossier(Payload("completed", withItems.c_str()).get(), "q", false);
    EXPECT_NE(dossier.find("- F8"), std::string::npos) << dossier;
    EXPECT_EQ(dossier.find("- F9"), std::string::npos) << dossier;

    const std::string withWords = "{\"buzzwords\":[" + words + "]}";
    // Compared in full, so nothing may hint at the two words left out, neither a trailing comma
    // nor an ellipsis.
    EXPECT_EQ(LMChat_BuildResearchDossier(Payload("completed", withWords.c_str()).get(), "q", false),
              "Key concepts: w1, w2, w3, w4, w5, w6, w7, w8, w9, w10");
}

TEST(ChatDossier, WantedSourcesEndTheDossierAndAreFoundAgain) {
    const JsonDoc payload = Payload("completed", kLaptopFindings);
    const std::string dossier = LMChat_BuildResearchDossier(payload.get(), kPrompt, true);
    const std::string list =
        "Sources:\r\n"
        "- Notebookcheck: Best travel laptops - https://www.notebookcheck.net/travel.html\r\n"
        "- The Verge review - https://www.theverge.com/laptops\r\n"
        "- Wirecutter - https://www.nytimes.com/wirecutter/reviews/best-laptops/\r\n"
        "- Reddit thread - https://www.reddit.com/r/laptops/comments/abc\r\n"
        "- https://www.rtings.com/laptop";
    // Without this check a dossier shorter than the list would make the unsigned subtraction below
    // wrap around to a huge offset.
    ASSERT_GE(dossier.size(), list.size());
    EXPECT_EQ(dossier.substr(dossier.size() - list.size()), list);
    EXPECT_NE(dossier.find("(see https://www.notebookcheck.net/)"), std::string::npos) << "URLs stay when wanted";
    // A blank line separates the list from the last finding. LMChat_SourcesSection prefers a
    // heading placed like that.
    EXPECT_NE(dossier.find("playback www.example-review.com\r\n\r\nSources:"), std::string::npos) << dossier;
    // The section has to come back exactly as it was written, without the final line break that
    // LMChat_FormatSourcesList leaves at its end.
    EXPECT_EQ(LMChat_SourcesSection(dossier), list);
}

TEST(ChatDossier, SourcesListFromAFindingsDocument) {
    testenv::InitJson();
    // A handle of 0 stands for no document and gives an empty text, as does an empty sources
    // array: the heading never appears without entries.
    EXPECT_EQ(LMChat_FormatSourcesList(0), "");
    const JsonDoc none(W_JSON_ParseStringUtf8(R"({"sources":[]})"));
    EXPECT_EQ(LMChat_FormatSourcesList(none.get()), "");
    // An entry with neither title nor url ends the list; the list keeps its final CR LF.
    const JsonDoc some(W_JSON_ParseStringUtf8(
        R"({"sources":[{"title":"Only a title"},{"url":" https://a.example/x "},{},{"title":"never"}]})"));
    EXPECT_EQ(LMChat_FormatSourcesList(some.get()), "Sources:\r\n- Only a title\r\n- https://a.example/x\r\n");
}

TEST(ChatDossier, SourcesSectionFindsTheHeadingInAnyCase) {
    struct Case {
        std::string text;
        std::string section;
    };
    // The section runs from the heading to the end of the text and keeps the heading's own
    // spelling. A line break has to follow the heading directly, so "Sources: inline" does not
    // count.
    const Case cases[] = {
        {"Answer.\r\n\r\nSOURCES:\r\n- a\r\n- b", "SOURCES:\r\n- a\r\n- b"},
        {"Answer.\r\nsources:\r\n- a", "sources:\r\n- a"},
        // The heading after a blank line wins over an earlier one without.
        {"Open sources:\r\nnot a list\r\n\r\nSources:\r\n- x", "Sources:\r\n- x"},
        {"Sources: inline, no line break", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LMChat_SourcesSection(c.text), c.section);
    }
}

TEST(ChatDossier, RecognisesRequestsForSources) {
    struct Case {
        const char* text;
        bool wanted;
    };
    // Letter case does not matter, and punctuation may follow the word, as in "citation?". The
    // word has to stand on its own: "resources" contains "sources" and is still no request. At the
    // start "url" needs more text after it, so "url of the vendor" counts and "url" alone does
    // not, although "show the url" does.
    const Case cases[] = {
        {"give me sources for laptops", true},
        {"Which laptop is lightest? Add LINKS please", true},
        {"compare them, with references", true},
        {"any citation?", true},
        {"list the websites", true},
        {"show the url", true},
        {"url of the vendor", true},
        {"URLS for each model", true},
        {"Sources of lithium for batteries", false},  // a word at the start counts only for url and urls
        {"sources", false},
        {"url", false},
        {"best laptop under 1000 euros", false},
        {"resources for learning C++", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LMChat_WantsSources(c.text), c.wanted);
    }
}

TEST(ChatDossier, StripsSourceLinesAndUrls) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    // A line starting with "source:" or "sources:" goes entirely, while "Source list goes on"
    // stays because no colon follows the word. Removed URLs leave a single blank between the words
    // around them, and blanks at both ends of a line are trimmed. CR, LF and CR LF all become CR
    // LF, and empty lines disappear, so "a\rb\n\nc\r\n" turns into three lines without a final
    // break.
    const Case cases[] = {
        {"Intro line\r\nSOURCES: a, b\r\nsource: c\r\nSources:\r\nSource list goes on",
         "Intro line\r\nSource list goes on"},
        {"  See https://a.example/x and HTTP://B.example or www.c.example now  ", "See and or now"},
        {"a\rb\n\nc\r\n", "a\r\nb\r\nc"},
        {"https://only.example/url\r\nkept   words", "kept words"},  // a line left without words is dropped
        {"\xC3\xA4rger www.x.de \xE4\xBD\xA0\xE5\xA5\xBD", "\xC3\xA4rger \xE4\xBD\xA0\xE5\xA5\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LMChat_StripUrls(c.text), c.stripped);
    }
}

TEST(ChatDossier, ThinkingHeaderNamesWhatThePayloadGives) {
    const JsonDoc full = Payload("completed", nullptr);
    EXPECT_EQ(LMChat_ResearchNote(full.get()),
              std::string(kLMChatResearchMarker) +
                  "\r\nStatus: completed\r\nIterations: 3\r\nRequested dive depth: 2\r\nElapsed seconds: 41");

    // Without iterations and depth their lines are left out instead of showing a zero. The status
    // keeps its spelling, unlike in the dossier where it is compared in lower case, and the
    // fraction in 2.5 survives.
    JsonDoc partial(W_JSON_ParseStringUtf8(R"({"result":{"research":{"status":"No_Results","elapsed_seconds":2.5}}})"));
    EXPECT_EQ(LMChat_ResearchNote(partial.get()),
              std::string(kLMChatResearchMarker) + "\r\nStatus: No_Results\r\nElapsed seconds: 2.5");
    // Without a payload the marker still appears, alone and with no line break after it.
    EXPECT_EQ(LMChat_ResearchNote(0), kLMChatResearchMarker);
}

TEST(ChatDossier, AnswersThatAskForSourcesGetThem) {
    const std::string sources = "Sources:\r\n- A - https://a.example";
    struct Case {
        const char* name;
        std::string answer;
        bool wanted;
        std::string result;
    };
    // Line breaks at the end of the answer are dropped before the blank line is added, so the
    // first row does not end up with two. One URL in the answer, in any letter case, is enough to
    // leave the answer unchanged.
    const Case cases[] = {
        {"appended after a blank line", "The X1 is lightest.\r\n\r\n", true, "The X1 is lightest.\r\n\r\n" + sources},
        {"an answer that cites a URL stays", "See HTTPS://x.example for specs.", true,
         "See HTTPS://x.example for specs."},
        {"not wanted", "The X1 is lightest.", false, "The X1 is lightest."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LMChat_ApplySourcesRule(c.answer, sources, c.wanted), c.result);
    }
    // Sources made only of white space count as none, so the answer gets no trailing blank line
    // either.
    EXPECT_EQ(LMChat_ApplySourcesRule("Answer", "  \r\n", true), "Answer") << "no sources to add";
}

}  // namespace
