// "DataTools::Replace" through the family dispatcher: the replacement rules, the report, write-back to the source.
#include <string>

#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;

constexpr const char* kTool = "DataTools::Replace";

class ReplaceTest : public datafix::DataTest {};

TEST_F(ReplaceTest, ReplacementRules) {
    struct Case {
        const char* args;
        const char* result;
        const char* count;
        const char* changed;
    };
    const Case cases[] = {
        {R"({"text":"a-b-a","find":"a","replace_with":"x"})", "x-b-x", "2", "true"},
        {R"({"text":"Apple apple","find":"APPLE","replace_with":"pear"})", "pear pear", "2", "true"},
        {R"({"text":"Apple apple","find":"APPLE","replace_with":"pear","case_sensitive":true})", "Apple apple", "0",
         "false"},
        // Case folding keeps the source's casing outside the matches; non-ASCII letters fold too.
        {R"({"text":"Ärger ärger Ä","find":"ä","replace_with":"o","case_sensitive":"no"})", "orger orger o", "3",
         "true"},
        {R"({"text":"cat catalog cat_","find":"cat","replace_with":"dog","whole_word":"yes"})", "dog catalog cat_", "1",
         "true"},
        // A rejected candidate moves on by one code unit, so the next overlapping one is tried.
        {R"({"text":"xaa aa","find":"aa","replace_with":"b","whole_word":true})", "xaa b", "1", "true"},
        {R"({"text":"xa a a","find":"a a","replace_with":"b","whole_word":true})", "xa b", "1", "true"},
        {R"({"text":"aaa","find":"aa","replace_with":"b"})", "ba", "1", "true"},
        {R"({"text":"a a","find":" ","replace_with":"_"})", "a_a", "1", "true"},
        {R"({"text":"abc","find":"b","replace_with":"   "})", "ac", "1", "true"},  // blanks only: empty
        {R"({"text":"abab","find":"ab","replace_with":"ab"})", "abab", "2", "false"},
        {R"({"text":"line1\r\nline2","find":"1","replace_with":"X"})", "lineX\nline2", "1", "true"},
    };
    for (const Case& c : cases) {
        Answer a(Call(kTool, c.args));
        ASSERT_EQ("COMPLETED", a.status) << c.args << " " << a.text;
        EXPECT_EQ(c.result, a.Get("result_text")) << c.args;
        EXPECT_EQ(c.count, a.Get("replacements")) << c.args;
        EXPECT_EQ(c.count, a.Get("match_count")) << c.args;
        EXPECT_EQ(c.changed, a.Get("content_changed")) << c.args;
        EXPECT_EQ("text", a.Get("source_used")) << c.args;
        EXPECT_EQ("true", a.Get("replace_with_provided")) << c.args;
    }
}

TEST_F(ReplaceTest, OmittedReplacementRemovesMatchesWithAWarning) {
    Answer a(Call(kTool, R"({"text":"a-b-a","find":"-"})"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("aba", a.Get("result_text"));
    EXPECT_EQ("false", a.Get("replace_with_provided"));
    EXPECT_EQ("0", a.Get("replace_with_len"));
    EXPECT_EQ("Argument 'replace_with' was omitted and defaulted to empty string.", a.Get("warning"));
}

TEST_F(ReplaceTest, ArgumentAndSourceErrorsAnswerTheErrorDocument) {
    struct Case {
        std::string args;
        const char* code;
        std::string message;
    };
    const Case cases[] = {
        {R"({"text":"a"})", "MISSING_PARAMETER", "Missing required argument: find"},
        {R"({"text":"a","find":""})", "INVALID_PARAMETER", "Argument 'find' must not be empty"},
        {R"({"text":"a","find":5})", "INVALID_PARAMETER", "Argument 'find' must be a string"},
        {R"({"text":"a","find":"a","replace_with":["x"]})", "INVALID_PARAMETER",
         "Argument 'replace_with' must be a string"},
        {"{\"text\":\"a\",\"file_path\":" + JP(L"f.txt") + ",\"find\":\"a\"}", "MULTIPLE_SOURCES",
         "Provide exactly one source: 'text' OR 'source_memory_key' OR 'file_path'."},
        {R"({"text":"a","key":"k","find":"a"})", "MULTIPLE_SOURCES",
         "Provide exactly one source: 'text' OR 'source_memory_key' OR 'file_path'."},
        {R"({"source_memory_key":"absent","find":"a"})", "MEMORY_KEY_NOT_FOUND", "Memory key not found: 'absent'."},
        {R"({"file_path":"..\\up.txt","find":"a"})", "PATH_TRAVERSAL",
         "Path traversal ('..') is not allowed in file_path."},
    };
    for (const Case& c : cases) {
        Answer a(Call(kTool, c.args));
        EXPECT_EQ("ERROR", a.status) << c.args;
        EXPECT_EQ(c.code, a.Get("error_code")) << c.args << " " << a.text;
        EXPECT_EQ(c.message, a.Get("error_message")) << c.args;
    }
}

TEST_F(ReplaceTest, MemorySourceIsUpdatedInPlaceAndUnchangedValueIsNotStoredAgain) {
    Store("doc", L"red green red");
    {
        Answer a(Call(kTool, R"({"source_memory_key":"doc","find":"red","replace_with":"blue"})"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("blue green blue", Memory("doc"));
        EXPECT_EQ("memory", a.Get("source.kind"));
        EXPECT_EQ("doc", a.Get("source.name"));
        EXPECT_EQ("", a.Get("result_text"));
        EXPECT_EQ("memory", a.Get("io.outcome.output.kind"));
        EXPECT_EQ("true", a.Get("io.outcome.status.written"));
    }
    {
        Answer a(Call(kTool, R"({"source_memory_key":"doc","find":"purple","replace_with":"x"})"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("false", a.Get("io.outcome.status.changed"));
        EXPECT_EQ("false", a.Get("io.outcome.status.written"));
        EXPECT_EQ("blue green blue", Memory("doc"));
    }
}

TEST_F(ReplaceTest, FileSourceKeepsItsEncodingBomAndLineEndings) {
    // UTF-16LE with BOM, CRLF: "one\r\ntwo\r\n".
    const std::wstring text = L"one\r\ntwo\r\n";
    std::string bytes("\xFF\xFE", 2);
    for (wchar_t ch : text) {
        bytes.push_back(static_cast<char>(ch & 0xFF));
        bytes.push_back(static_cast<char>(ch >> 8));
    }
    Put(L"u16.txt", bytes);
    Answer a(Call(kTool, "{\"file_path\":" + JP(L"u16.txt") + ",\"find\":\"two\",\"replace_with\":\"2\"}"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    std::string expected("\xFF\xFE", 2);
    for (wchar_t ch : std::wstring(L"one\r\n2\r\n")) {
        expected.push_back(static_cast<char>(ch & 0xFF));
        expected.push_back(static_cast<char>(ch >> 8));
    }
    EXPECT_EQ(expected, Bytes(L"u16.txt"));
    EXPECT_EQ("file", a.Get("io.outcome.output.kind"));
    EXPECT_EQ("true", a.Get("io.outcome.status.verified"));
}

TEST_F(ReplaceTest, MemoryKeyThatIsAPathIsReadFromTheFileButRewrittenOnlyOnRequest) {
    Put(L"viakey.txt", "alpha beta");
    {
        Answer a(
            Call(kTool, "{\"source_memory_key\":" + JP(L"viakey.txt") + ",\"find\":\"beta\",\"replace_with\":\"b\"}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("file", a.Get("source.kind"));
        EXPECT_EQ("alpha b", a.Get("result_text"));
        EXPECT_EQ("text", a.Get("io.outcome.output.kind"));
        EXPECT_EQ("alpha beta", Bytes(L"viakey.txt"));
    }
    {
        Answer a(Call(kTool, "{\"source_memory_key\":" + JP(L"viakey.txt") +
                                 ",\"find\":\"beta\",\"replace_with\":\"b\",\"output_kind\":\"same\"}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("file", a.Get("io.outcome.output.kind"));
        EXPECT_EQ("alpha b", Bytes(L"viakey.txt"));
    }
}

TEST_F(ReplaceTest, OutputRoutingFailureKeepsTheReportWithErrorStatus) {
    Store("src", L"abc");
    Put(L"taken.txt", "keep");
    Answer a(Call(kTool,
                  "{\"source_memory_key\":\"src\",\"find\":\"b\",\"replace_with\":\"x\","
                  "\"output_file_path\":" +
                      JP(L"taken.txt") + ",\"overwrite\":\"no\"}"));
    EXPECT_EQ("ERROR", a.status);
    EXPECT_EQ("false", a.Get("success"));
    EXPECT_EQ("TARGET_EXISTS", a.Get("error_code"));
    EXPECT_EQ("1", a.Get("replacements"));
    EXPECT_EQ("keep", Bytes(L"taken.txt"));
    EXPECT_EQ("abc", Memory("src"));
}

}  // namespace
