// RegexSearch and RegexReplace through the family dispatcher: options and limits, pattern checks, sources, output
// routing, and patterns that would otherwise hold the server.
#include <chrono>

#include "data_fixture.h"

using namespace datafix;

namespace {

// Repeats a unit of several characters, which the std::string fill constructor cannot do. A count
// of zero or less gives an empty string.
std::string Repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += unit;
    return out;
}

// Both tools answer in JSON, but in different shapes. RegexSearch puts failures in a nested
// "error" object and returns a list of matches with the reason for stopping. RegexReplace uses
// flat "error_code" and "error_message" fields and returns the new text or writes it to a target.
// Failures have the status "ERROR", while running into a match, step or copy limit is still
// "COMPLETED" and is flagged in the payload.
class RegexToolsTest : public DataTest {
  protected:
    int32_t Search(const std::string& args) { return Call("DataTools::RegexSearch", args); }
    int32_t Replace(const std::string& args) { return Call("DataTools::RegexReplace", args); }
};

// --- RegexSearch

TEST_F(RegexToolsTest, SearchLimitsAndOptions) {
    // The text has 29 characters, with matches starting at characters 1, 4 and so on up to 28. The
    // start position counts from 1: starting at 25 still catches "a9", which begins there, and
    // then "a0", which makes two. Starting at 31 lies past the end and finds nothing, without an
    // error.
    const std::string ten = J(std::string("a1 a2 a3 a4 a5 a6 a7 a8 a9 a0"));
    // More characters than the default of 500 matches, so falling back to that default is visible
    // in the count.
    const std::string many600(600, 'a');
    // More than the cap of 5000 matches. That row raises max_steps as well, so that the step limit
    // does not end the search first.
    const std::string many6000(6000, 'a');
    struct Case {
        const char* label;
        std::string args;
        const char* count;
        const char* truncated;
        // The search stops as soon as the count reaches a limit, without looking for a further
        // match. Ten matches with a limit of ten are therefore reported as truncated although
        // nothing was left out. When both limits are reached together, max_matches is the one
        // named.
        const char* reason;
    } cases[] = {
        {"all matches", "{\"text\":" + ten + ",\"regex_pattern\":\"a[0-9]\"}", "10", "0", "none"},
        {"pattern trimmed", "{\"text\":" + ten + ",\"regex_pattern\":\"  a[0-9]  \"}", "10", "0", "none"},
        {"exactly max_matches", "{\"text\":" + ten + ",\"regex_pattern\":\"a[0-9]\",\"max_matches\":10}", "10", "1",
         "max_matches"},
        {"max_steps first", "{\"text\":" + ten + ",\"regex_pattern\":\"a[0-9]\",\"max_steps\":3}", "3", "1",
         "max_steps"},
        {"equal limits", "{\"text\":" + ten + ",\"regex_pattern\":\"a[0-9]\",\"max_steps\":3,\"max_matches\":3}", "3",
         "1", "max_matches"},
        {"max_matches 2.5 rounds to 2", "{\"text\":" + ten + ",\"regex_pattern\":\"a[0-9]\",\"max_matches\":2.5}", "2",
         "1", "max_matches"},
        {"max_matches text 'abc' keeps 500",
         "{\"text\":\"" + many600 + "\",\"regex_pattern\":\"a\",\"max_matches\":\"abc\"}", "500", "1", "max_matches"},
        {"max_matches 0 keeps 500", "{\"text\":\"" + many600 + "\",\"regex_pattern\":\"a\",\"max_matches\":0}", "500",
         "1", "max_matches"},
        {"max_matches -4 keeps 500", "{\"text\":\"" + many600 + "\",\"regex_pattern\":\"a\",\"max_matches\":-4}", "500",
         "1", "max_matches"},
        {"max_matches 9000 capped at 5000",
         "{\"text\":\"" + many6000 + "\",\"regex_pattern\":\"a\",\"max_matches\":9000,\"max_steps\":9000}", "5000", "1",
         "max_matches"},
        {"start_at beyond the text", "{\"text\":" + ten + ",\"regex_pattern\":\"a\",\"start_at\":31}", "0", "0",
         "none"},
        {"start_at skips early matches", "{\"text\":" + ten + ",\"regex_pattern\":\"a[0-9]\",\"start_at\":\"25\"}", "2",
         "0", "none"},
        {"^ matches at every restart", "{\"text\":\"aaa\",\"regex_pattern\":\"^a\"}", "3", "0", "none"},
        {"^ needs a line start", "{\"text\":\"baa\",\"regex_pattern\":\"^a\"}", "0", "0", "none"},
    };
    for (const Case& c : cases) {
        Answer a(Search(c.args));
        ASSERT_EQ("COMPLETED", a.status) << c.label << ": " << a.text;
        EXPECT_EQ(c.count, a.Get("count")) << c.label;
        EXPECT_EQ(c.truncated, a.Get("truncated")) << c.label;
        EXPECT_EQ(c.reason, a.Get("reason")) << c.label;
        // Compares the reported count with the real length of the list.
        EXPECT_EQ(c.count, std::to_string(W_JSON_ArrayGetLength(a.payload(), L"matches"))) << c.label;
    }
}

TEST_F(RegexToolsTest, SearchFailures) {
    struct Case {
        const char* label;
        std::string args;
        const char* code;
        // Searched for inside the message, so a row may give just the telling part, as the one for
        // two sources does.
        const char* messagePart;
    } cases[] = {
        {"no pattern", "{\"text\":\"abc\"}", "MISSING_PARAM", "Missing required parameter: regex_pattern"},
        {"blank pattern", "{\"text\":\"abc\",\"regex_pattern\":\"   \"}", "INVALID_PARAM",
         "regex_pattern must not be empty."},
        {"lone ]", "{\"text\":\"abc\",\"regex_pattern\":\"a]\"}", "INVALID_PATTERN",
         "Unbalanced ']' in regex pattern."},
        {"dangling escape", "{\"text\":\"abc\",\"regex_pattern\":\"a\\\\\"}", "INVALID_PATTERN",
         "Dangling escape '\\' at end of pattern."},
        {"open class", "{\"text\":\"abc\",\"regex_pattern\":\"[a\"}", "INVALID_PATTERN",
         "Unbalanced '[' in regex pattern."},
        {"open group", "{\"text\":\"abc\",\"regex_pattern\":\"(a\"}", "INVALID_PATTERN",
         "Unbalanced '(' in regex pattern."},
        {"close group", "{\"text\":\"abc\",\"regex_pattern\":\"a)\"}", "INVALID_PATTERN",
         "Unbalanced ')' in regex pattern."},
        {"too long", "{\"text\":\"abc\",\"regex_pattern\":\"" + std::string(1025, 'a') + "\"}", "INVALID_PATTERN",
         "Regex pattern too long (>1024 chars)."},
        {"two sources", "{\"text\":\"abc\",\"file_path\":\"x.txt\",\"regex_pattern\":\"a\"}", "MULTIPLE_SOURCES",
         "Exactly one input source must be provided"},
        {"missing key", "{\"source_memory_key\":\"nope\",\"regex_pattern\":\"a\"}", "MEMORY_KEY_NOT_FOUND",
         "Memory key not found: 'nope'."},
    };
    // The bracket and escape rows fail with INVALID_PATTERN before any search. The long pattern
    // has 1025 characters, one over the limit.
    for (const Case& c : cases) {
        Answer a(Search(c.args));
        EXPECT_EQ("ERROR", a.status) << c.label;
        EXPECT_EQ(c.code, a.Get("error.code")) << c.label << ": " << a.text;
        EXPECT_NE(std::string::npos, a.Get("error.message").find(c.messagePart)) << c.label << ": " << a.text;
        EXPECT_EQ("DataTools::RegexSearch", a.Get("error.tool")) << c.label;
    }
    // The pre-check lets an escaped parenthesis through.
    Answer ok(Search("{\"text\":\"f(x)\",\"regex_pattern\":\"\\\\(x\\\\)\"}"));
    EXPECT_EQ("COMPLETED", ok.status) << ok.text;
    // The backslashes are halved twice, by C++ and by JSON, so the pattern that arrives is \(x\)
    // and matches the parentheses literally.
    EXPECT_EQ("(x)", ok.Get("matches[0]"));
}

TEST_F(RegexToolsTest, SearchTooLargeSourceFailsBeforeThePatternIsRead) {
    // The pattern is left out on purpose: if it were read first, the answer would be MISSING_PARAM
    // instead.
    Answer a(Search("{\"text\":\"" + std::string(2000001, 'x') + "\"}"));
    EXPECT_EQ("ERROR", a.status);
    EXPECT_EQ("INPUT_TOO_LARGE", a.Get("error.code"));
    EXPECT_EQ("Source text too large (>2000000 characters).", a.Get("error.message"));
}

TEST_F(RegexToolsTest, SearchObjectsCountUtf8BytesAndReportTheSource) {
    // "é" is two bytes in UTF-8: "pos" and "len" count bytes, while "." matches the whole character.
    Store("src", L"x\u00e9y caf\u00e9");
    // The return word has spaces and a capital, and the answer shows it trimmed and lower-cased.
    Answer a(Search("{\"source_memory_key\":\"src\",\"regex_pattern\":\"caf.\",\"return\":\" Objects \"}"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("objects", a.Get("return"));
    EXPECT_EQ("memory", a.Get("source_kind"));
    EXPECT_EQ("src", a.Get("source_name"));
    EXPECT_EQ("caf\xc3\xa9", a.Get("matches[0].text"));
    // Positions start at 1. The x takes byte 1, the é bytes 2 and 3, the y byte 4 and the space
    // byte 5, so "café" starts at byte 6. Counted in characters it would be 5.
    EXPECT_EQ("6", a.Get("matches[0].pos"));
    // Three one-byte letters plus the two bytes of é.
    EXPECT_EQ("5", a.Get("matches[0].len"));
    EXPECT_EQ("result", a.Get("io.outcome.output.kind"));
    EXPECT_EQ("false", a.Get("io.outcome.status.written"));

    // "." once matched a single byte of a character, and the match showed U+FFFD for the cut bytes.
    Answer whole(
        Search("{\"text\":\"x\\u00e9y \\u65e5\\u672c gr\\u00fc\\u00dfe\",\"regex_pattern\":\"(x.)|([^ "
               "]\\u672c)|(gr.\\u00dfe)\",\"return\":\"list\"}"));
    ASSERT_EQ("COMPLETED", whole.status) << whole.text;
    // "list" is accepted as another word for "strings", which is also the name reported back.
    EXPECT_EQ("strings", whole.Get("return"));
    EXPECT_EQ("3", whole.Get("count"));
    EXPECT_EQ("x\xc3\xa9", whole.Get("matches[0]"));
    EXPECT_EQ("\xe6\x97\xa5\xe6\x9c\xac", whole.Get("matches[1]"));
    // Split before the "e" because it is a hex digit and would otherwise be read as part of the
    // \x9f escape.
    EXPECT_EQ(
        "gr\xc3\xbc\xc3\x9f"
        "e",
        whole.Get("matches[2]"));
    EXPECT_EQ("text", whole.Get("source_kind"));
}

TEST_F(RegexToolsTest, SearchWithACostlyPatternEndsAtTheStepBudget) {
    // Every start position rescans the rest of the line: quadratic work without the request's step budget.
    const auto t0 = std::chrono::steady_clock::now();
    // The text has no x, so each attempt runs to the end and fails. Over 200000 start positions
    // that adds up to about 20 billion character visits.
    Answer a(Search("{\"text\":\"" + std::string(200000, 'a') + "\",\"regex_pattern\":\"[a-z]*x\"}"));
    // Taken before the checks, from a clock that does not jump when the system time is changed.
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ("COMPLETED", a.status) << a.text.substr(0, 200);
    EXPECT_EQ("0", a.Get("count"));
    EXPECT_EQ("1", a.Get("truncated"));
    // The same reason is given for the max_steps argument, so with a count of 0 it tells the
    // caller that the search gave up, not that the text holds no match.
    EXPECT_EQ("max_steps", a.Get("reason"));
    // A wide margin: it tells a bounded search from a runaway one and does not measure speed.
    EXPECT_LT(seconds, 20.0);
}

// --- RegexReplace

TEST_F(RegexToolsTest, ReplaceCases) {
    // Unlike the search, the replacement uses the pattern untrimmed, and an invalid pattern
    // completes with the text unchanged. Without a replacement the matches are deleted, and
    // "replacement" steps in when "replace_with" is empty. Inserted text is not searched again, so
    // a replacement that itself matches cannot loop.
    struct Case {
        const char* label;
        // Follows the text in the request, so it needs no leading comma.
        std::string args;  // without the source
        std::string text;
        const char* result;
        const char* count;
        const char* changed;
        const char* limitHit;
        // The limit really applied, not the one asked for: 20000 by default, 1 for a zero or
        // unreadable value and at most 200000.
        const char* max;
    } cases[] = {
        {"deletion", R"("regex_pattern":"a")", "aab", "b", "2", "true", "false", "20000"},
        {"inserted text not searched", R"("regex_pattern":"o","replace_with":"0")", "foo", "f00", "2", "true", "false",
         "20000"},
        {"case-insensitive", R"("regex_pattern":"A","replace_with":"o")", "banana", "bonono", "3", "true", "false",
         "20000"},
        {"\\c makes it case-sensitive", R"("regex_pattern":"\\cA","replace_with":"o")", "banana", "banana", "0",
         "false", "false", "20000"},
        {"invalid pattern is no error", R"j("regex_pattern":"(\\w+)","replace_with":"x")j", "abc", "abc", "0", "false",
         "false", "20000"},
        {"limit", R"("regex_pattern":"a","replace_with":"b","max_replacements":2)", "aaaa", "bbaa", "2", "true", "true",
         "2"},
        {"limit 0 counts as 1", R"("regex_pattern":"a","replace_with":"b","max_replacements":0)", "aaaa", "baaa", "1",
         "true", "true", "1"},
        {"limit x counts as 1", R"("regex_pattern":"a","replace_with":"b","max_replacements":"x")", "aaaa", "baaa", "1",
         "true", "true", "1"},
        {"limit capped", R"("regex_pattern":"a","replace_with":"b","max_replacements":999999)", "aa", "bb", "2", "true",
         "false", "200000"},
        {"replacement alias", R"("regex_pattern":"a","replace_with":"","replacement":"X")", "ab", "Xb", "1", "true",
         "false", "20000"},
        {"^ restarts after each replacement", R"("regex_pattern":"^a","replace_with":"b")", "aaa", "bbb", "3", "true",
         "false", "20000"},
        {"group tags", R"j("regex_pattern":"(a)(b)","replace_with":"\\02\\01")j", "xab", "xba", "1", "true", "false",
         "20000"},
        {"lone trailing backslash dropped", R"("regex_pattern":"a","replace_with":"x\\")", "ab", "xb", "1", "true",
         "false", "20000"},
        {"pattern used untrimmed", R"("regex_pattern":" b","replace_with":"")", "a b c", "a c", "1", "true", "false",
         "20000"},
        {"blank replacement kept", R"("regex_pattern":",","replace_with":" ")", "a,b", "a b", "1", "true", "false",
         "20000"},
        // Decoded twice: "\\\\b" reaches the dialect as \b (word boundary), "\\b" as a backspace byte.
        {"word boundary needs two backslashes", R"("regex_pattern":"\\\\bcat","replace_with":"dog")", "cat concat",
         "dog concat", "1", "true", "false", "20000"},
        {"one backslash b is a backspace", R"("regex_pattern":"\\bcat","replace_with":"dog")", "cat concat",
         "cat concat", "0", "false", "false", "20000"},
    };
    for (const Case& c : cases) {
        Answer a(Replace("{\"text\":" + J(c.text) + "," + c.args + "}"));
        ASSERT_EQ("COMPLETED", a.status) << c.label << ": " << a.text;
        // Group tags have two digits. With (a)(b) on "xab", the replacement \02\01 puts the second
        // group before the first and gives "xba".
        EXPECT_EQ(c.result, a.Get("result_text")) << c.label;
        EXPECT_EQ(c.count, a.Get("replacements")) << c.label;
        EXPECT_EQ(c.changed, a.Get("changed")) << c.label;
        // True when the limit stopped the work: "aaaa" with a limit of 2 becomes "bbaa". In "limit
        // capped" the two matches stay far below 200000, so it is false.
        EXPECT_EQ(c.limitHit, a.Get("limit_hit")) << c.label;
        EXPECT_EQ(c.max, a.Get("max_replacements")) << c.label;
        EXPECT_EQ("text", a.Get("source.kind")) << c.label;
    }
}

// The source groups exclude each other under their other names too: "key" counts as a memory
// source beside "text". Two output targets are refused as well, so no result is written to just
// one of them.
TEST_F(RegexToolsTest, ReplaceFailures) {
    struct Case {
        const char* label;
        std::string args;
        const char* code;
        const char* message;
    } cases[] = {
        {"no pattern", R"({"text":"abc"})", "MISSING_PARAMETER",
         "Parameter 'regex_pattern' is required and must not be empty."},
        {"empty pattern", R"({"text":"abc","regex_pattern":""})", "MISSING_PARAMETER",
         "Parameter 'regex_pattern' is required and must not be empty."},
        {"no source", R"({"regex_pattern":"a"})", "MISSING_PARAMETER",
         "No input source specified (file_path/source_memory_key/text)."},
        {"mixed sources", R"({"regex_pattern":"a","text":"x","key":"k"})", "INVALID_PARAMETER",
         "Mixed input sources. Provide exactly ONE source group (file OR memory OR text)."},
        {"missing key", R"({"regex_pattern":"a","source_memory_key":"none"})", "MEMORY_KEY_NOT_FOUND",
         "Memory key not found: 'none'."},
        {"two output targets", R"({"regex_pattern":"a","text":"a","output_memory_key":"m","output_file_path":"f"})",
         "INVALID_PARAMETER", "Specify only one output target: output_memory_key OR output_file_path."},
    };
    for (const Case& c : cases) {
        Answer a(Replace(c.args));
        EXPECT_EQ("ERROR", a.status) << c.label;
        EXPECT_EQ(c.code, a.Get("error_code")) << c.label << ": " << a.text;
        EXPECT_EQ(c.message, a.Get("error_message")) << c.label;
    }
}

TEST_F(RegexToolsTest, ReplaceWritesBackToTheSourceKey) {
    // No output target is named below, so the result replaces the source entry.
    Store("doc", L"one two");
    Answer a(Replace(R"({"source_memory_key":"doc","regex_pattern":"o","replace_with":"0"})"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("0ne tw0", Memory("doc"));
    // The new text went to the key, so the answer does not repeat it.
    EXPECT_EQ(0, a.GetType("result_text"));
    EXPECT_EQ("memory", a.Get("io.outcome.output.kind"));
    EXPECT_EQ("doc", a.Get("io.outcome.output.name"));
    EXPECT_EQ("true", a.Get("io.outcome.status.written"));
    EXPECT_EQ("memory", a.Get("source.kind"));
}

TEST_F(RegexToolsTest, ReplaceRoutesAFileSourceToAnotherFileKeepingItsFacts) {
    // This literal needs no split after the byte order mark, because "r" is not a hex digit. The
    // expected output does, since "b" is one.
    Put(L"in.txt", "\xef\xbb\xbfred\r\nrose\r\n");
    Answer a(Replace("{\"file_path\":" + JP(L"in.txt") + ",\"regex_pattern\":\"r\",\"replace_with\":\"b\"," +
                     "\"output_file_path\":" + JP(L"out.txt") + "}"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    // The byte order mark and the CRLF endings of the source are carried over to the new file.
    EXPECT_EQ(
        "\xef\xbb\xbf"
        "bed\r\nbose\r\n",
        Bytes(L"out.txt"));
    EXPECT_EQ("\xef\xbb\xbfred\r\nrose\r\n", Bytes(L"in.txt"));
    EXPECT_EQ("file", a.Get("io.outcome.output.kind"));
    EXPECT_EQ("true", a.Get("io.outcome.status.verified"));
    EXPECT_EQ("file", a.Get("source.kind"));

    // An existing target with overwrite off: the failure is the answer, and the file keeps its bytes.
    Answer refused(Replace("{\"file_path\":" + JP(L"in.txt") + ",\"regex_pattern\":\"r\",\"replace_with\":\"c\"," +
                           "\"output_file_path\":" + JP(L"out.txt") + ",\"overwrite\":false}"));
    EXPECT_EQ("ERROR", refused.status);
    EXPECT_EQ("TARGET_EXISTS", refused.Get("error_code")) << refused.text;
    // This request would have written "ced" and "cose", so finding the earlier bytes shows that
    // the target was not touched.
    EXPECT_EQ(
        "\xef\xbb\xbf"
        "bed\r\nbose\r\n",
        Bytes(L"out.txt"));
}

// The first three rows are one unit over their limits. In the last row the replacement is 16001
// tags of three bytes, 48003 in all, and so passes the 65536-byte check. Expanded, it comes to
// 16001 times 500, or 8000500 bytes, so the result limit is what stops it.
TEST_F(RegexToolsTest, ReplaceLimits) {
    struct Case {
        const char* label;
        std::string args;
        const char* code;
        const char* message;
    } cases[] = {
        {"source too large", "{\"text\":\"" + std::string(2000001, 'a') + "\",\"regex_pattern\":\"a\"}",
         "INPUT_TOO_LARGE", "Source text too large (>2000000 characters)."},
        {"pattern too long", "{\"text\":\"a\",\"regex_pattern\":\"" + std::string(65537, 'a') + "\"}",
         "INVALID_PARAMETER", "Parameter 'regex_pattern' exceeds 65536 bytes."},
        {"replacement too long",
         "{\"text\":\"a\",\"regex_pattern\":\"a\",\"replace_with\":\"" + std::string(65537, 'b') + "\"}",
         "INVALID_PARAMETER", "Parameter 'replace_with' exceeds 65536 bytes."},
        // 16001 whole-match tags over a 500-byte match: one expansion of just over 8,000,000 bytes.
        {"result too large",
         "{\"text\":\"" + std::string(500, 'a') + "\",\"regex_pattern\":\"a+\",\"replace_with\":\"" +
             Repeat("\\\\00", 16001) + "\"}",
         "REGEX_FAILED", "Result text exceeds the limit of 8000000 bytes."},
    };
    for (const Case& c : cases) {
        Answer a(Replace(c.args));
        EXPECT_EQ("ERROR", a.status) << c.label;
        EXPECT_EQ(c.code, a.Get("error_code")) << c.label;
        EXPECT_EQ(c.message, a.Get("error_message")) << c.label;
    }
}

TEST_F(RegexToolsTest, ReplaceStopsAtTheCopyBudget) {
    // Every replacement copies the whole text: a large text with a match per byte stops at the copy budget.
    const auto t0 = std::chrono::steady_clock::now();
    // The highest allowed limit is requested so that max_replacements cannot be what stops the
    // run.
    Answer a(Replace("{\"text\":\"" + std::string(1000000, 'a') +
                     "\",\"regex_pattern\":\"a\",\"replace_with\":\"b\",\"max_replacements\":200000}"));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ("COMPLETED", a.status) << a.text.substr(0, 200);
    EXPECT_EQ("true", a.Get("limit_hit"));
    // A thousand copies of a million bytes make a billion bytes, and the run stops there. The
    // exact count is pinned, so changing the copy budget changes this number.
    EXPECT_EQ("1000", a.Get("replacements"));
    EXPECT_LT(seconds, 30.0);
}

// Same text and pattern as in the costly search. There is no reason field here, so limit_hit is
// what separates giving up from a text without matches, even though no replacement was made.
TEST_F(RegexToolsTest, ReplaceWithACostlyPatternStopsAndSaysSo) {
    const auto t0 = std::chrono::steady_clock::now();
    Answer a(Replace("{\"text\":\"" + std::string(200000, 'a') + "\",\"regex_pattern\":\"[a-z]*x\"}"));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ("COMPLETED", a.status) << a.text.substr(0, 200);
    EXPECT_EQ("0", a.Get("replacements"));
    EXPECT_EQ("true", a.Get("limit_hit"));
    EXPECT_LT(seconds, 20.0);
}

}  // namespace
