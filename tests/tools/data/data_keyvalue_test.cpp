// ParseKeyValue through the family dispatcher: how one line becomes an entry in each mode, sections, comments,
// counters, the entry limit, output routing and failures.
#include "data_fixture.h"

using namespace datafix;

namespace {

// Each test builds a JSON argument string, sends it through Parse to the tool and wraps the
// int32_t result in an Answer. Get then reads the tool's own JSON by dotted path, Resp reads the
// response around it, and Memory reads back what was stored. The parser is not called directly, so
// argument reading, parsing and output routing are checked together.
class KeyValueTest : public DataTest {
  protected:
    int32_t Parse(const std::string& args) { return Call("DataTools::ParseKeyValue", args); }
};

// Auto splits "a: b = c" at the colon, which comes first, while ini, dotenv and kv split it at "="
// and get the key "a: b". For "host:port", which has no "=", kv falls back to the colon but ini
// and dotenv skip the line. A leading "export" is dropped in auto and dotenv and stays part of the
// key in ini and kv.
TEST_F(KeyValueTest, OneLineInEachMode) {
    struct Case {
        const char* mode;
        std::string line;
        // Pasted straight behind the mode value, so a non-empty one has to begin with a comma to
        // keep the JSON valid.
        const char* extra;  // more arguments, or ""
        bool entry;         // false: the line is skipped
        // The value has its quotes removed and escapes decoded, while raw keeps both as written. A
        // "#" or ";" opens a comment at the start of the value or after a space, but not inside
        // quotes or in the middle of a word: "color=#fff" has an empty value and the comment
        // "#fff", "color=a#fff" has the value "a#fff" and no comment.
        std::string key, value, raw, delimiter, comment;
    } cases[] = {
        {"auto", "key = value # note", "", true, "key", "value", "value", "=", "# note"},
        {"auto", "color=#fff", "", true, "color", "", "", "=", "#fff"},
        {"auto", "color=a#fff", "", true, "color", "a#fff", "a#fff", "=", ""},
        {"auto", "v=\"a # b\" # c", "", true, "v", "a # b", "\"a # b\"", "=", "# c"},
        {"auto", "v='x ; y' ;z", "", true, "v", "x ; y", "'x ; y'", "=", ";z"},
        {"auto", "export FOO=bar", "", true, "FOO", "bar", "bar", "=", ""},
        {"dotenv", "EXPORT FOO=bar", "", true, "FOO", "bar", "bar", "=", ""},
        {"ini", "export FOO=bar", "", true, "export FOO", "bar", "bar", "=", ""},
        {"kv", "export FOO=bar", "", true, "export FOO", "bar", "bar", "=", ""},
        {"auto", "a: b = c", "", true, "a", "b = c", "b = c", ":", ""},
        {"ini", "a: b = c", "", true, "a: b", "c", "c", "=", ""},
        {"dotenv", "a: b = c", "", true, "a: b", "c", "c", "=", ""},
        {"kv", "a: b = c", "", true, "a: b", "c", "c", "=", ""},
        {"ini", "host:port", "", false, "", "", "", "", ""},
        {"dotenv", "host:port", "", false, "", "", "", "", ""},
        {"auto", "host:port", "", true, "host", "port", "port", ":", ""},
        {"kv", "host:port", "", true, "host", "port", "port", ":", ""},
        {"auto", "\tk=v", "", true, "\tk", "v", "v", "=", ""},
        {"auto", "[db]", ",\"allow_sections\":false", false, "", "", "", "", ""},
        {"auto", "[a=b]", ",\"allow_sections\":\"no\"", true, "[a", "b]", "b]", "=", ""},
        {"auto", "p=\"x\\\\n\"", "", true, "p", "x\\\n", "\"x\\\\n\"", "=", ""},
        {"auto", "q=\"say \\\"hi\\\"\\t!\"", "", true, "q", "say \"hi\"\t!", "\"say \\\"hi\\\"\\t!\"", "=", ""},
        {"auto", "=value", "", false, "", "", "", "", ""},
        {"auto", "key=", "", true, "key", "", "", "=", ""},
        {"auto", "just words", "", false, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.mode) + " [" + c.line + "]";
        Answer a(Parse("{\"text\":" + J(c.line) + ",\"mode\":\"" + c.mode + "\"" + c.extra + "}"));
        ASSERT_EQ("COMPLETED", a.status) << label << ": " << a.text;
        EXPECT_EQ(c.entry ? "1" : "0", a.Get("stats.entries")) << label;
        // A skipped line is still scanned, so this is 1 whether or not an entry comes out.
        EXPECT_EQ("1", a.Get("stats.lines_scanned")) << label;
        // A skipped line has no entries[0] to compare. With sections off, "[db]" is skipped for
        // want of a delimiter, but "[a=b]" is split like any other line and gets the key "[a".
        if (!c.entry)
            continue;
        EXPECT_EQ(c.key, a.Get("entries[0].key")) << label;
        EXPECT_EQ(c.value, a.Get("entries[0].value")) << label;
        EXPECT_EQ(c.raw, a.Get("entries[0].raw_value")) << label;
        EXPECT_EQ(c.delimiter, a.Get("entries[0].delimiter")) << label;
        EXPECT_EQ(c.comment, a.Get("entries[0].comment")) << label;
        EXPECT_EQ("1", a.Get("entries[0].line")) << label;
    }
}

TEST_F(KeyValueTest, SectionsCommentsAndCounters) {
    Answer a(Parse(R"({"text":"; top\r\n[db]\r\nhost=h # c\r\n\r\n[ web ]\nport=1\n"})"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("db", a.Get("entries[0].section"));
    EXPECT_EQ("3", a.Get("entries[0].line"));
    EXPECT_EQ("web", a.Get("entries[1].section"));
    EXPECT_EQ("6", a.Get("entries[1].line"));
    EXPECT_EQ("; top", a.Get("comments[0].text"));
    EXPECT_EQ("", a.Get("comments[0].section"));
    EXPECT_EQ("1", a.Get("comments[0].line"));
    EXPECT_EQ("# c", a.Get("comments[1].text"));
    // Inline comments join the same list as whole-line ones and carry the section in force at
    // their line. The first comment stands before any header, so its section is empty.
    EXPECT_EQ("db", a.Get("comments[1].section"));
    EXPECT_EQ("2", a.Get("stats.entries"));
    EXPECT_EQ("2", a.Get("stats.comments"));
    EXPECT_EQ("2", a.Get("stats.section_headers"));
    EXPECT_EQ("6", a.Get("stats.lines_scanned"));
    EXPECT_EQ("text", a.Get("source.kind"));
    EXPECT_EQ("auto", a.Get("options.mode"));
    EXPECT_EQ("1", a.Get("options.keep_comments"));

    Answer quiet(Parse(R"({"text":"; top\nk=v # c","keep_comments":"off"})"));
    ASSERT_EQ("COMPLETED", quiet.status) << quiet.text;
    // Turning comments off empties the list and its counter, but the entry keeps its own inline
    // comment.
    EXPECT_EQ("0", quiet.Get("stats.comments"));
    EXPECT_EQ("# c", quiet.Get("entries[0].comment"));
    EXPECT_EQ("0", quiet.Get("options.keep_comments"));
}

// A final line break ends the last line and does not start another: "a=1\n" is one line, "a=1\n\n"
// is two and empty text is none. The mode word is trimmed and lower-cased, and an unknown one such
// as "toml" falls back to auto without an error.
TEST_F(KeyValueTest, LineCountingModeWordsAndEntryLimit) {
    struct Case {
        std::string args;
        const char* lines;
        const char* mode;
    } cases[] = {
        {R"({"text":"a=1\n"})", "1", "auto"},
        {R"({"text":"a=1\n\n"})", "2", "auto"},
        {R"({"text":""})", "0", "auto"},
        {R"({"text":"a=1\r\nb=2\r","mode":" DotEnv "})", "2", "dotenv"},
        {R"({"text":"a=1","mode":"toml"})", "1", "auto"},
    };
    for (const Case& c : cases) {
        Answer a(Parse(c.args));
        ASSERT_EQ("COMPLETED", a.status) << c.args << ": " << a.text;
        EXPECT_EQ(c.lines, a.Get("stats.lines_scanned")) << c.args;
        EXPECT_EQ(c.mode, a.Get("options.mode")) << c.args;
    }

    // Lines beyond the limit are still parsed: their inline comments are all kept.
    Answer limited(Parse(R"({"text":"a=1 #1\nb=2 #2\nc=3 #3\nd=4 #4\ne=5 #5","max_entries":2})"));
    ASSERT_EQ("COMPLETED", limited.status) << limited.text;
    EXPECT_EQ("2", limited.Get("stats.entries"));
    // Counts the array itself, so a counter that disagreed with the entries really returned would
    // show.
    EXPECT_EQ(2, W_JSON_ArrayGetLength(limited.payload(), L"entries"));
    EXPECT_EQ("5", limited.Get("stats.comments"));
    EXPECT_EQ("#5", limited.Get("comments[4].text"));
    EXPECT_EQ("2", limited.Get("options.max_entries"));
    Answer defaulted(Parse(R"({"text":"a=1","max_entries":-3})"));
    EXPECT_EQ("50000", defaulted.Get("options.max_entries"));
}

TEST_F(KeyValueTest, SourcesAndOutputRouting) {
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow: "\xbfe" would swallow the "e" of export.
    Put(L"app.env",
        "\xef\xbb\xbf"
        "export A=1\r\n");
    Answer file(Parse("{\"file_path\":" + JP(L"app.env") + "}"));
    ASSERT_EQ("COMPLETED", file.status) << file.text;
    // Getting "A" shows that the mark was removed before parsing, since "export" is recognised at
    // the start of the line.
    EXPECT_EQ("A", file.Get("entries[0].key"));
    EXPECT_EQ("file", file.Get("source.kind"));
    EXPECT_NE(std::string::npos, file.Get("source.meta_raw").find("file_enc_mode=utf8bom"));
    // The answer is routed as direct text: the outcome rides on the response, beside status and content.
    EXPECT_EQ("text", file.Resp("io.outcome.output.kind"));

    Answer stored(Parse(R"({"text":"k=v","output_memory_key":"kv.json"})"));
    ASSERT_EQ("COMPLETED", stored.status) << stored.text;
    // Storing the result does not shorten the answer: the caller gets the same JSON that lands
    // under the key.
    EXPECT_EQ(stored.text, Memory("kv.json"));
    EXPECT_EQ("memory", stored.Resp("io.outcome.output.kind"));
    EXPECT_EQ("kv.json", stored.Resp("io.outcome.output.name"));
}

TEST_F(KeyValueTest, Failures) {
    struct Case {
        std::string args;
        const char* text;
    } cases[] = {
        {R"({"text":"a=1","source_memory_key":"k"})",
         "MULTIPLE_SOURCES: Exactly one input source must be provided (file_path OR source_memory_key OR text)."},
        {R"({"source_memory_key":"absent"})", "MEMORY_KEY_NOT_FOUND: Memory key not found: 'absent'."},
        {R"({"text":"a=1","output_kind":"memory"})",
         "MISSING_PARAMETER: Output target name required for output_kind memory/file (output_name or output_*)."},
        {R"({"text":"a=1","output_kind":"disk"})",
         "INVALID_PARAMETER: Invalid output_kind. Use: same|text|memory|file."},
    };
    for (const Case& c : cases) {
        Answer a(Parse(c.args));
        EXPECT_EQ("FAILED", a.status) << c.args;
        EXPECT_EQ(c.text, a.text) << c.args;
    }
    Answer big(Parse("{\"text\":\"" + std::string(2000001, 'k') + "\"}"));
    EXPECT_EQ("FAILED", big.status);
    // Position 0 means the text starts with the code. The message is cut to 80 characters so that
    // a failure cannot print the huge input.
    EXPECT_EQ(0u, big.text.find("INPUT_TOO_LARGE: ")) << big.text.substr(0, 80);
}

}  // namespace
