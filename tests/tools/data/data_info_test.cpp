// GetInfo, FindText and GetLines through the family dispatcher.
#include <string>
#include <vector>

#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;
using datafix::ToolErr;

// Sends real request documents to three text tools and compares the JSON answers field by field.
// Call returns a response handle; Answer takes it over, parses its text and frees both handles
// when it goes out of scope. The text becomes a payload only when it begins with { or [, and for a
// plain error message Get returns an empty string, so the status is asserted before payload fields
// are read. Store and Put fill the memory store and the scratch folder, which has to happen before
// the call that reads them. Utf16le makes the file bytes for the encoding test.
std::string Utf16le(const std::wstring& text, bool bom) {
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (wchar_t ch : text) {
        // Low byte first: L'a' (0x0061) becomes 61 00. A wchar_t has 16 bits on Windows, so two
        // bytes hold one unit and a surrogate pair goes out as two units.
        bytes.push_back(static_cast<char>(ch & 0xFF));
        bytes.push_back(static_cast<char>(ch >> 8));
    }
    return bytes;
}

// Adds no members; it gives these tests a suite name of their own. SetUp and TearDown run around
// each test, so keys and files made in one are gone in the next.
class InfoTest : public datafix::DataTest {};

// ------------------------------------------------------------------ GetInfo

TEST_F(InfoTest, GetInfoCountsLengthsLinesAndBreaks) {
    // Expected numbers are kept as text because Answer::Get returns values as text.
    struct Case {
        const char* args;
        const char* len;
        const char* bytes;
        const char* lines;
        const char* crlf;
        const char* cr;
        const char* lf;
    };
    // The raw strings hold JSON escapes, which the parser turns into real breaks. "a\r\nb\nc" is 6
    // characters with one CRLF and one lone LF, so 3 lines; the LF inside a pair is not counted
    // again as lf. A trailing break opens one more, empty line ("x\n" has 2), but empty or missing
    // text has 0 lines. The accented letter shows that text_len counts characters (1) and
    // utf8_bytes counts encoded bytes (2).
    const Case cases[] = {
        {R"({"text":"a\r\nb\nc"})", "6", "6", "3", "1", "0", "1"},
        {R"({"text":""})", "0", "0", "0", "0", "0", "0"},
        {"{}", "0", "0", "0", "0", "0", "0"},
        {R"({"text":"x\n"})", "2", "2", "2", "0", "0", "1"},
        {R"({"text":"\u00e9"})", "1", "2", "1", "0", "0", "0"},
        {R"({"text":"a\rb\r\n"})", "5", "5", "3", "1", "1", "0"},
    };
    for (const Case& c : cases) {
        Answer a(Call("DataTools::GetInfo", c.args));
        ASSERT_EQ("COMPLETED", a.status) << c.args << " " << a.text;
        EXPECT_EQ(c.len, a.Get("info.stats.text_len")) << c.args;
        EXPECT_EQ(c.bytes, a.Get("info.stats.utf8_bytes")) << c.args;
        EXPECT_EQ(c.lines, a.Get("info.stats.lines")) << c.args;
        EXPECT_EQ(c.crlf, a.Get("info.stats.crlf")) << c.args;
        // The CRLF count is reported under two names, which must agree.
        EXPECT_EQ(c.crlf, a.Get("info.stats.crlf_count")) << c.args;
        EXPECT_EQ(c.cr, a.Get("info.stats.cr")) << c.args;
        EXPECT_EQ(c.lf, a.Get("info.stats.lf")) << c.args;
        // The total adds the three separate kinds: for "a\rb\r\n" that is 1 + 1 + 0 = 2, one less
        // than its 3 lines.
        EXPECT_EQ(std::to_string(std::stoi(c.crlf) + std::stoi(c.cr) + std::stoi(c.lf)),
                  a.Get("info.stats.newlines_total"))
            << c.args;
        EXPECT_EQ("text", a.Get("info.source.kind")) << c.args;
    }
    // Indented answer; without output arguments the outcome says the info went inline.
    Answer a(Call("DataTools::GetInfo", R"({"text":"ab","overwrite":false})"));
    // The answer uses CRLF breaks and two blanks of indent, so the search is for the exact layout
    // and not just the key.
    EXPECT_NE(std::string::npos, a.text.find("\r\n  \"info\": {"));
    // GetInfo puts the outcome inside the answer text, hence Get; FindText and JsonSelect carry it
    // in the response document, where Resp reads it.
    EXPECT_EQ("text", a.Get("io.outcome.output.kind"));
    EXPECT_EQ("false", a.Get("io.outcome.output.overwrite"));
    EXPECT_EQ("unknown", a.Get("io.outcome.status.changed"));
    EXPECT_EQ("true", a.Get("io.outcome.status.verified"));
    // result_text is itself JSON held in a string. Get undoes the escaping, so plain quotes can be
    // searched for.
    EXPECT_NE(std::string::npos, a.Get("io.outcome.result_text").find("\"text_len\": 2"));
}

TEST_F(InfoTest, GetInfoReportsFileFactsFromTheFileBytes) {
    // Four characters become 8 bytes after the 2-byte mark. The text_len of 4 below shows that the
    // mark is not counted as text.
    Put(L"u16.txt", Utf16le(L"a\r\nb", true));
    Answer a(Call("DataTools::GetInfo", "{\"file_path\":" + JP(L"u16.txt") + "}"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("file", a.Get("info.source.kind"));
    EXPECT_EQ("4", a.Get("info.stats.text_len"));
    EXPECT_EQ("1", a.Get("info.stats.crlf"));
    EXPECT_EQ("0", a.Get("info.stats.cr"));
    EXPECT_EQ("0", a.Get("info.stats.lf"));
    EXPECT_EQ("3", a.Get("info.file.enc_id"));
    EXPECT_EQ("1", a.Get("info.file.bom_flag"));
    EXPECT_EQ("CRLF", a.Get("info.file.line_ending"));
    // The path comes back in full, and as UTF-8, so the wide test path is converted before
    // comparing.
    EXPECT_EQ(HTP_WideToUtf8(P(L"u16.txt")), a.Get("info.file.path_abs"));
}

TEST_F(InfoTest, GetInfoRoutesTheInfoObjectAndReportsFailures) {
    {
        Answer a(Call("DataTools::GetInfo", R"({"text":"a\nb","output_memory_key":"stats"})"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("memory", a.Get("io.outcome.output.kind"));
        // The memory key receives the bare info object: it starts with "source", with no enclosing
        // "info" member and no outcome. Finding the text at position 0 proves this.
        const std::string stored = Memory("stats");
        EXPECT_EQ(0u, stored.find("{\r\n  \"source\": {")) << stored;
        EXPECT_NE(std::string::npos, stored.find("\"lines\": 2"));
    }
    {
        // GetInfo reports failure with the status FAILED and "CODE: message", unlike FindText,
        // which uses ERROR and the longer ToolErr form.
        Answer a(Call("DataTools::GetInfo", R"({"source_memory_key":"nope"})"));
        EXPECT_EQ("FAILED", a.status);
        EXPECT_EQ("MEMORY_KEY_NOT_FOUND: Memory key not found: 'nope'.", a.text);
    }
    {
        // The JSON escape yields ..\x.txt. The message speaks of output_name although the argument
        // is output_file_path, so the expected text must keep that word.
        Answer a(Call("DataTools::GetInfo", R"({"text":"a","output_file_path":"..\\x.txt"})"));
        EXPECT_EQ("FAILED", a.status);
        EXPECT_EQ("PATH_TRAVERSAL: Path traversal ('..') is not allowed in output_name.", a.text);
    }
}

// ------------------------------------------------------------------ FindText

constexpr const char* kFind = "DataTools::FindText";

struct FindCase {
    const char* label;
    // Pasted between quotes into the request, so it must already be escaped for JSON: \\n in the
    // source is \n in the request and a real break after parsing.
    std::string text;
    std::string extra;  // further arguments, each with a leading comma
    // Not the number of returned entries: asking for occurrence 3 gives 3 here with one entry, and
    // asking for occurrence 5 of four gives 0.
    const char* found;
    std::vector<std::pair<int, int>> matches;  // (occurrence, line)
};

TEST_F(InfoTest, FindTextLineTests) {
    const std::string lines = "a\\nerror one\\nb\\nERROR two\\nc\\nd\\ne\\nf\\nerror three\\ng\\nerror four";
    const FindCase cases[] = {
        {"crlf, lf and trailing break", "a\\r\\nb\\n", R"(,"text_to_find":"b")", "1", {{1, 2}}},
        {"default is the first match, any case", lines, R"(,"text_to_find":"error")", "1", {{1, 2}}},
        {"case sensitive", lines, R"(,"text_to_find":"ERROR","case_sensitive":true)", "1", {{1, 4}}},
        {"nth", lines, R"(,"text_to_find":"error","occurrence":3)", "3", {{3, 9}}},
        {"nth beyond", lines, R"(,"text_to_find":"error","occurrence":5)", "0", {}},
        {"all", lines, R"(,"text_to_find":"error","occurrence":0)", "4", {{1, 2}, {2, 4}, {3, 9}, {4, 11}}},
        {"negative is all",
         lines,
         R"(,"text_to_find":"error","occurrence":-2,"start_line":3,"end_line":9)",
         "2",
         {{1, 4}, {2, 9}}},
        {"trimmed and unquoted pattern", "x Abc y", R"(,"text_to_find":" \" Abc\" ")", "1", {{1, 1}}},
        {"wildcard whole line", "Error: disk\\nFatal error", R"(,"text_to_find":"err*","occurrence":0)", "1", {{1, 1}}},
        {"wildcard both",
         "Error: disk\\nFatal error",
         R"(,"text_to_find":"*err*","occurrence":0)",
         "2",
         {{1, 1}, {2, 2}}},
        {"digit", "line 7\\nline x\\nline 10", R"(,"text_to_find":"line #","occurrence":0)", "1", {{1, 1}}},
        {"one char", "abc", R"(,"text_to_find":"a?c")", "1", {{1, 1}}},
        {"hash makes it wildcard", "see issue #12 here", R"(,"text_to_find":"issue #12")", "0", {}},
        {"empty line never matches", "a\\n\\nb", R"(,"text_to_find":"*","occurrence":0)", "2", {{1, 1}, {2, 3}}},
        {"last line only", "1\\n2\\n3", R"(,"text_to_find":"3","start_line":3)", "1", {{1, 3}}},
    };
    for (const FindCase& c : cases) {
        Answer a(Call(kFind, "{\"text\":\"" + c.text + "\"" + c.extra + "}"));
        ASSERT_EQ("COMPLETED", a.status) << c.label << " " << a.text;
        EXPECT_EQ(c.found, a.Get("stats.matches_found")) << c.label;
        // The loop below reads just the expected entries, so this length check is what catches
        // surplus ones. Comparing as text avoids mixing signed and unsigned numbers.
        EXPECT_EQ(std::to_string(c.matches.size()), std::to_string(W_JSON_ArrayGetLengthEx(a.payload(), L"matches")))
            << c.label;
        for (size_t i = 0; i < c.matches.size(); ++i) {
            const std::string at = "matches[" + std::to_string(i) + "].";
            EXPECT_EQ(std::to_string(c.matches[i].first), a.Get(at + "occurrence")) << c.label;
            EXPECT_EQ(std::to_string(c.matches[i].second), a.Get(at + "line")) << c.label;
        }
    }
}

TEST_F(InfoTest, FindTextPayloadDescribesTheQuery) {
    Answer a(Call(kFind, R"({"text":"q\"\\\u00e9\u0001\nfoo","text_to_find":"Q","end_line":100,"occurrence":0})"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("text", a.Get("source.kind"));
    EXPECT_EQ("Q", a.Get("query.pattern"));
    EXPECT_EQ("all", a.Get("query.mode"));
    // The asked end line of 100 is cut to the 2 lines present, and even the "requested" field
    // shows the cut value.
    EXPECT_EQ("2", a.Get("query.end_line_requested"));
    EXPECT_EQ("2", a.Get("query.end_line_effective"));
    EXPECT_EQ("0", a.Get("query.wildcard"));
    EXPECT_EQ("2", a.Get("stats.total_lines"));
    EXPECT_EQ("Matches found: 1", a.Get("message"));
    // The line comes back intact through the quoted match text.
    EXPECT_EQ("q\"\\\xC3\xA9\x01", a.Get("matches[0].text"));
    EXPECT_EQ("text", a.Resp("io.outcome.output.kind"));

    // These line numbers would be refused for a text with lines, since 5 is past the end and 2
    // lies before 5. An empty text is answered before such range checks matter.
    Answer empty(Call(kFind, R"({"text":"","text_to_find":"x","start_line":5,"end_line":2})"));
    ASSERT_EQ("COMPLETED", empty.status) << empty.text;
    EXPECT_EQ("0", empty.Get("stats.total_lines"));
    EXPECT_EQ("0", empty.Get("query.end_line_effective"));
    EXPECT_EQ("Empty input. No matches.", empty.Get("message"));
}

TEST_F(InfoTest, FindTextUnwrapsJsonContentOfMemoryAndFiles) {
    // The stored value contains the two characters \n, not a break. Searched as it stands it would
    // be one line; only after the "text" member is taken out and decoded are there two.
    Store("obj", L"{\"id\": 3, \"text\": \"first\\nsecond hit\"}");
    // A bare JSON string is unwrapped too, even with blanks around it.
    Store("lit", L"  \"one\\ntwo hit\"  ");
    Put(L"wrapped.json", "{\"content\":\"x\\nhit here\"}");
    const std::pair<std::string, std::string> cases[] = {
        {R"("source_memory_key":"obj")", "2"},
        {R"("source_memory_key":"lit")", "2"},
        {"\"file_path\":" + JP(L"wrapped.json"), "2"},
    };
    for (const auto& [source, line] : cases) {
        Answer a(Call(kFind, "{" + source + ",\"text_to_find\":\"hit\"}"));
        ASSERT_EQ("COMPLETED", a.status) << source << " " << a.text;
        // Two lines in total is the proof of unwrapping, because none of the three wrapped forms
        // contains a real line break.
        EXPECT_EQ("2", a.Get("stats.total_lines")) << source;
        EXPECT_EQ(line, a.Get("matches[0].line")) << source;
    }
}

TEST_F(InfoTest, FindTextTakesARelativeFileFromTheCurrentFolder) {
    Put(L"rel.txt", "one\r\ntwo");
    wchar_t saved[MAX_PATH * 2];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH * 2, saved), 0u);
    // The current folder belongs to the whole process, so the old one is saved first and put back
    // after the call.
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
    Answer a(Call(kFind, R"({"file_path":"rel.txt","text_to_find":"two"})"));
    // Restored before the assertions: a failing ASSERT leaves the test at once, and Windows will
    // not remove a folder that is still the current one, which would hinder TearDown.
    SetCurrentDirectoryW(saved);
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("file", a.Get("source.kind"));
    EXPECT_EQ(HTP_WideToUtf8(P(L"rel.txt")), a.Get("source.name"));
    EXPECT_EQ("2", a.Get("matches[0].line"));
    EXPECT_NE(std::string::npos, a.Get("source.meta_raw").find("src_kind=file"));
}

TEST_F(InfoTest, FindTextErrors) {
    // No source and too many sources share this message; only the code tells them apart.
    const std::string sourceMsg = "Provide exactly one source: 'text' OR 'source_memory_key' OR 'file_path'.";
    // A source counts by being present, not by its content: an empty text next to a path is
    // already two. That file does not exist, yet the answer is about the number of sources. A
    // blank pattern and one that is not a string are both treated as missing.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"text_to_find":"a"})", ToolErr(kFind, "MISSING_SOURCE", sourceMsg)},
        {"{\"text\":\"\",\"path\":" + JP(L"a.txt") + ",\"text_to_find\":\"a\"}",
         ToolErr(kFind, "MULTIPLE_SOURCES", sourceMsg)},
        {R"({"text":"a","text_to_find":"  "})", ToolErr(kFind, "MISSING_PARAMETER", "Missing 'text_to_find'.")},
        {R"({"text":"a","text_to_find":["a"]})", ToolErr(kFind, "MISSING_PARAMETER", "Missing 'text_to_find'.")},
        {R"({"text":"1\n2","text_to_find":"a","start_line":3})",
         ToolErr(kFind, "START_LINE_OUT_OF_RANGE", "Start line 3 is beyond total lines (2).")},
        {R"({"text":"1\n2","text_to_find":"a","start_line":2,"end_line":1})",
         ToolErr(kFind, "END_LINE_BEFORE_START", "End line 1 must be >= start line 2.")},
        {R"({"source_memory_key":"none","text_to_find":"a"})",
         ToolErr(kFind, "MEMORY_KEY_NOT_FOUND", "Memory key not found: 'none'.")},
        {R"({"text":"a","text_to_find":"a","output_kind":"memory"})",
         ToolErr(kFind, "MISSING_PARAMETER",
                 "Output target name required for output_kind memory/file (output_name or output_*).")},
    };
    for (const auto& [args, text] : cases) {
        Answer a(Call(kFind, args));
        EXPECT_EQ("ERROR", a.status) << args;
        EXPECT_EQ(text, a.text) << args;
    }
}

// ------------------------------------------------------------------ GetLines

constexpr const char* kLines = "DataTools::GetLines";

TEST_F(InfoTest, GetLinesRangesAndHints) {
    struct Case {
        const char* args;
        // Expected lines without their breaks; empty when the range selects nothing.
        std::vector<std::string> lines;
        const char* total;
        // The last line really returned, not the one asked for, and "0" when no line is returned.
        const char* end;
        std::vector<std::string> hints;
    };
    const std::string lcHint = "line_count missing/invalid -> defaulted to 1";
    const Case cases[] = {
        {R"({"text":"a\nb\nc","start_line":2})", {"b"}, "3", "2", {lcHint}},
        {R"({"text":"a\nb\nc","start_line":2,"line_count":5})", {"b", "c"}, "3", "3", {}},
        {R"({"text":"a\nb\nc","start_line":4,"line_count":1})", {}, "3", "0", {}},
        {R"({"text":"a\nb\nc","start_line":1,"end_line":3,"line_count":1})",
         {"a", "b", "c"},
         "3",
         "3",
         {"end_line overrides line_count"}},
        {R"({"text":"a\nb\nc","start_line":1,"end_line":0,"line_count":1})",
         {"a"},
         "3",
         "1",
         {"end_line overrides line_count"}},
        {R"({"text":"a\r\nb","start_line":"0","line_count":2147483647})", {"a", "b"}, "2", "2", {}},
        {R"({"start_line":1,"line_count":1})", {}, "0", "0", {"no source specified -> default empty text"}},
        {R"({"text":42,"start_line":1,"line_count":1})", {"42"}, "1", "1", {"text was non-string JSON -> stringified"}},
        {R"({"text":{"b":1},"start_line":1,"line_count":1})",
         {"{\"b\":1}"},
         "1",
         "1",
         {"text was non-string JSON -> stringified"}},
        {R"({"value":"v","start_line":1,"line_count":1})", {"v"}, "1", "1", {"text missing -> used fallback path"}},
        {R"({"text":"t","source_type":"memory","start_line":1,"line_count":1})",
         {"t"},
         "1",
         "1",
         {"legacy source_type/source_name ignored (preferred source present)"}},
        {R"({"text":"a\n","start_line":1,"line_count":2})", {"a", ""}, "2", "2", {}},
        {R"({"source_type":"weird","source_name":"x","start_line":1,"line_count":1})",
         {},
         "0",
         "0",
         {"legacy source_type unsupported -> default empty text"}},
        {R"({"source_memory_key":"  ","start_line":1,"line_count":1})",
         {},
         "0",
         "0",
         {"memory key missing/invalid -> default empty text"}},
    };
    for (const Case& c : cases) {
        Answer a(Call(kLines, c.args));
        ASSERT_EQ("COMPLETED", a.status) << c.args << " " << a.text;
        EXPECT_EQ(c.total, a.Get("total_lines")) << c.args;
        EXPECT_EQ(c.end, a.Get("end_line")) << c.args;
        // Get also returns "" for a missing element, so the final empty line of "a\n" is proved by
        // this length and not by the loop.
        ASSERT_EQ(static_cast<int32_t>(c.lines.size()), W_JSON_ArrayGetLengthEx(a.payload(), L"lines")) << c.args;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(c.lines[i], a.Get("lines[" + std::to_string(i) + "]")) << c.args;
        // Without corrections the hints member is left out altogether, not sent as an empty array;
        // type 0 means that the path is absent.
        if (c.hints.empty()) {
            EXPECT_EQ(0, a.GetType("hints")) << c.args;
        } else {
            ASSERT_EQ(static_cast<int32_t>(c.hints.size()), W_JSON_ArrayGetLengthEx(a.payload(), L"hints")) << c.args;
            for (size_t i = 0; i < c.hints.size(); ++i)
                EXPECT_EQ(c.hints[i], a.Get("hints[" + std::to_string(i) + "]")) << c.args;
        }
    }
}

TEST_F(InfoTest, GetLinesSourcesAndErrors) {
    Store("notes", L"n1\nn2");
    Store("literal", L" \"x\\ny\\r\\nz\" ");
    Put(L"f.txt", "f1\r\nf2");
    // A source_name without a type can find a memory key or a file. The file path may also be
    // wrapped in an object, and "key" works as another name for the memory key.
    const std::pair<std::string, std::string> sources[] = {
        {R"("source_type":"memory","source_name":"notes")", "n2"},
        {R"("source_name":"notes")", "n2"},
        {"\"source_name\":" + JP(L"f.txt"), "f2"},
        {"\"file_path\":{\"path\":" + JP(L"f.txt") + "}", "f2"},
        {R"("key":"literal")", "y"},
    };
    for (const auto& [source, second] : sources) {
        Answer a(Call(kLines, "{" + source + ",\"start_line\":2,\"line_count\":1}"));
        ASSERT_EQ("COMPLETED", a.status) << source << " " << a.text;
        EXPECT_EQ(second, a.Get("lines[0]")) << source;
    }
    // These answers are bare messages with no tool name or code, so ToolErr does not fit. An
    // end_line of 0 is refused with start 2, although it is accepted with start 1.
    const std::pair<std::string, std::string> errors[] = {
        {"{\"text\":\"a\",\"file_path\":" + JP(L"f.txt") + ",\"start_line\":1}",
         "Multiple sources provided. Provide only one of text, source_memory_key, file_path."},
        {R"({"text":"a"})", "Missing required start_line."},
        {R"({"text":"a\nb","start_line":2,"end_line":1})", "Invalid end_line: end_line < start_line."},
        {R"({"text":"a\nb","start_line":2,"end_line":0})", "Invalid end_line: end_line < start_line."},
        {R"({"source_memory_key":"gone","start_line":1})", "Memory key not found: 'gone'."},
    };
    for (const auto& [args, message] : errors) {
        Answer a(Call(kLines, args));
        EXPECT_EQ("ERROR", a.status) << args;
        EXPECT_EQ(message, a.text) << args;
    }
}

TEST_F(InfoTest, GetLinesReportsEveryCorrectionInOrder) {
    // One request that needs five corrections. A start_line of the wrong type falls back to 1,
    // whereas leaving it out is an error. The line_count hint appears although end_line then
    // decides the range.
    Answer a(Call(kLines, R"({"value":{"x":1},"source_type":"file","start_line":[1],"end_line":5,"line_count":{}})"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    // The order is part of the check: source hints first, then start_line, line_count and
    // end_line.
    ASSERT_EQ(5, W_JSON_ArrayGetLengthEx(a.payload(), L"hints"));
    EXPECT_EQ("legacy source_type/source_name ignored (preferred source present)", a.Get("hints[0]"));
    EXPECT_EQ("fallback was non-string JSON -> stringified", a.Get("hints[1]"));
    EXPECT_EQ("start_line missing/invalid -> defaulted to 1", a.Get("hints[2]"));
    EXPECT_EQ("line_count missing/invalid -> defaulted to 1", a.Get("hints[3]"));
    EXPECT_EQ("end_line overrides line_count", a.Get("hints[4]"));
}

}  // namespace
