// NormalizeNewlines and NormalizeWhitespace through the family dispatcher.
#include <string>

#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;

constexpr const char* kNewlines = "DataTools::NormalizeNewlines";
constexpr const char* kSpaces = "DataTools::NormalizeWhitespace";

// The tests pass the tool name to Call themselves. Both tools answer with the resulting text
// itself rather than with JSON, so results are compared with the answer's text. They share the
// routing back to a memory source, but NormalizeNewlines reports an outcome on the response and
// NormalizeWhitespace does not.
class NormalizeTest : public datafix::DataTest {};

TEST_F(NormalizeTest, NewlineTargetsAndTrailingPolicies) {
    struct Case {
        const char* args;
        const char* result;
    };
    // A \r\n pair counts as one break, and a lone \r or \n as one each. "ensure" adds a break if
    // there is none at the end but keeps extra ones, so "x\n\n" becomes "x\r\n\r\n", while
    // "remove" drops them all. With both legacy flags set, removal wins: "a\n\n" becomes "a".
    const Case cases[] = {
        {R"({"text":"a\r\nb\rc\nd"})", "a\r\nb\r\nc\r\nd"},
        {R"({"text":"a\r\nb\rc\nd","newline":" lf "})", "a\nb\nc\nd"},
        {R"({"text":"a\nb","newline":"CRLF "})", "a\r\nb"},
        {R"({"text":"a\r\nb\n","newline":"cr"})", "a\rb\r"},
        {R"({"text":"","trailing_newline":"ensure"})", "\r\n"},
        {R"({"text":"x","trailing_newline":"Ensure"})", "x\r\n"},
        {R"({"text":"x\n\n","trailing_newline":"ensure"})", "x\r\n\r\n"},
        {R"({"text":"x\r\n\r\n\n","trailing_newline":"remove"})", "x"},
        // Legacy flags: inner endings untouched, trailing breaks replaced.
        {R"({"text":"a\nb\r\n\r\n","remove_trailing_newline":true,"newline":"LF"})", "a\nb"},
        {R"({"text":"a\r\nb\n","ensure_trailing_newline":"yes","newline":"LF"})", "a\r\nb\n"},
        {R"({"text":"a\nb","ensure_trailing_newline":true})", "a\nb\r\n"},
        {R"({"text":"a\n\n","ensure_trailing_newline":true,"remove_trailing_newline":true})", "a"},
        // An explicit policy (even preserve) silences the legacy flags and converts inner endings.
        {R"({"text":"a\nb\n","trailing_newline":"preserve","remove_trailing_newline":true})", "a\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        Answer a(Call(kNewlines, c.args));
        ASSERT_EQ("COMPLETED", a.status) << c.args << " " << a.text;
        EXPECT_EQ(c.result, a.text) << c.args;
        EXPECT_EQ("text", a.Resp("io.outcome.output.kind")) << c.args;
    }
}

TEST_F(NormalizeTest, NewlineFailures) {
    // The key exists, so the row with "memory_key" fails because that name is not accepted as a
    // source here, not because the entry is absent.
    Store("m", L"x");
    // A number is read as text and fails as an unknown option, while an array or object fails
    // earlier with the type error. An empty newline is an error as well and does not fall back to
    // CRLF.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "NO_INPUT_SOURCE: Provide one of: text | source_memory_key | file_path"},
        {R"({"memory_key":"m"})", "NO_INPUT_SOURCE: Provide one of: text | source_memory_key | file_path"},
        {R"({"text":"x","newline":"unix"})", "INVALID_NEWLINE_OPTION: newline must be CRLF|LF|CR"},
        {R"({"text":"x","newline":5})", "INVALID_NEWLINE_OPTION: newline must be CRLF|LF|CR"},
        {R"({"text":"x","newline":""})", "INVALID_NEWLINE_OPTION: newline must be CRLF|LF|CR"},
        {R"({"text":"x","newline":["LF"]})", "INVALID_NEWLINE_TYPE: newline must be a string"},
        {R"({"text":"x","trailing_newline":{"a":1}})",
         "INVALID_TRAILING_NEWLINE_TYPE: trailing_newline must be a string"},
        {R"({"text":"x","trailing_newline":"always"})",
         "INVALID_TRAILING_NEWLINE_OPTION: trailing_newline must be preserve|ensure|remove"},
        {R"({"text":"x","source_memory_key":"m"})",
         "MULTIPLE_SOURCES: Exactly one input source must be provided (file_path OR source_memory_key OR text)."},
        {R"({"source_memory_key":"nope"})", "MEMORY_KEY_NOT_FOUND: Memory key not found: 'nope'."},
    };
    for (const auto& [args, text] : cases) {
        Answer a(Call(kNewlines, args));
        EXPECT_EQ("FAILED", a.status) << args;
        EXPECT_EQ(text, a.text) << args;
    }
}

TEST_F(NormalizeTest, NewlinesRewriteAFileInPlaceUnlessTextOutputIsAsked) {
    // The first two blocks share this file and depend on their order: the first must leave its
    // bytes alone so that the second still has mixed endings to rewrite.
    Put(L"mixed.txt", "a\r\nb\nc\rd");
    {
        Answer a(
            Call(kNewlines, "{\"file_path\":" + JP(L"mixed.txt") + ",\"output_kind\":\"text\",\"newline\":\"LF\"}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("a\nb\nc\nd", a.text);
        EXPECT_EQ("a\r\nb\nc\rd", Bytes(L"mixed.txt"));
    }
    {
        // With no output argument the result goes back to its source, and the response says that a
        // file was written.
        Answer a(Call(kNewlines, "{\"file_path\":" + JP(L"mixed.txt") + ",\"newline\":\"LF\"}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("a\nb\nc\nd", Bytes(L"mixed.txt"));
        EXPECT_EQ("file", a.Resp("io.outcome.output.kind"));
        EXPECT_EQ("true", a.Resp("io.outcome.status.written"));
    }
    {
        // Removing the only break leaves a file without line endings.
        Put(L"one.txt", "x\r\n");
        Answer a(Call(kNewlines, "{\"file_path\":" + JP(L"one.txt") + ",\"trailing_newline\":\"remove\"}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("x", Bytes(L"one.txt"));
    }
    {
        // A memory source is rewritten in the same way, here with the default CRLF.
        Store("mem", L"p\nq");
        Answer a(Call(kNewlines, R"({"source_memory_key":"mem"})"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("p\r\nq", Memory("mem"));
    }
}

TEST_F(NormalizeTest, WhitespacePerLineKeepsEveryBreak) {
    struct Case {
        const char* args;
        const char* result;
    };
    // Trimming by itself takes spaces but leaves the tab in front of "c". With collapsing also on,
    // that tab goes too. Form feeds and vertical tabs count as whitespace, but a lone \r is a line
    // break and stays.
    const Case cases[] = {
        {R"({"text":"  a \t b  \r\n\tc\n\n"})", "a b\r\nc\n\n"},
        {R"({"text":"  a \t b  \r\n\tc\n\n","collapse_whitespace":false,"trim_lines":true})", "a \t b\r\n\tc\n\n"},
        {R"({"text":"  a \t b  \r\n\tc\n\n","collapse_whitespace":"no","trim_lines":"off"})", "  a \t b  \r\n\tc\n\n"},
        {R"({"text":" \t  \t"})", ""},
        {R"({"text":"\f\u000b\f\rx"})", "\rx"},
        {R"({"text":"a  b","collapse_whitespace":"maybe"})", "a b"},  // an invalid flag reads as its default
        {"{}", ""},
    };
    for (const Case& c : cases) {
        Answer a(Call(kSpaces, c.args));
        // Even "{}" has to complete, with an empty result: a missing source is no error here,
        // unlike in NormalizeNewlines.
        ASSERT_EQ("COMPLETED", a.status) << c.args << " " << a.text;
        EXPECT_EQ(c.result, a.text) << c.args;
        EXPECT_FALSE(a.Has("io")) << c.args;
    }
}

TEST_F(NormalizeTest, WhitespaceRoutesWithoutAnOutcomeAndReportsFailures) {
    Store("ws", L"  x   y ");
    {
        Answer a(Call(kSpaces, R"({"source_memory_key":"ws"})"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        // The answer still carries the text although the result also went back to the key.
        EXPECT_EQ("x y", a.text);
        EXPECT_EQ("x y", Memory("ws"));
        EXPECT_FALSE(a.Has("io"));
    }
    {
        Answer a(Call(kSpaces, "{\"text\":\" a \",\"output_file_path\":" + JP(L"ws.txt") + "}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("a", Bytes(L"ws.txt"));
        EXPECT_FALSE(a.Has("io"));
    }
    {
        Put(L"keep.txt", "old");
        Answer a(Call(kSpaces, "{\"text\":\" a \",\"output_file_path\":" + JP(L"keep.txt") + ",\"overwrite\":false}"));
        EXPECT_EQ("FAILED", a.status);
        // The message ends with the target's full path, so the expected text is built from the
        // test's own path, converted to UTF-8.
        EXPECT_EQ("TARGET_EXISTS: Output file already exists and overwrite is false: " + HTP_WideToUtf8(P(L"keep.txt")),
                  a.text);
        EXPECT_EQ("old", Bytes(L"keep.txt"));
    }
    {
        // Two direct-text parameters are refused even though one is an older-style name, so
        // neither silently takes precedence.
        Answer a(Call(kSpaces, R"({"text":"a","input_text":"b"})"));
        EXPECT_EQ("FAILED", a.status);
        EXPECT_EQ(
            "INVALID_PARAMETER: Multiple direct-text parameters provided. Use only the standard parameter 'text'.",
            a.text);
    }
}

}  // namespace
