// DataTools::TableToJson through the family dispatcher: pipe and fixed-width parsing, column naming, row selection,
// output routing and every error answer.
#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;
using datafix::ToolErr;

// Shared by the calls and the expected error texts, so both name the same tool.
constexpr char kTool[] = "DataTools::TableToJson";

// Adds no members; it gives these tests a suite name of their own on top of the shared fixture's
// files, memory and call helpers.
class TableToJsonTest : public datafix::DataTest {};

// Without a mode argument, a header containing bars selects pipe parsing and one without them
// selects fixed width. Each row compares the complete payload as text, so key order, spacing and
// escaping are pinned along with the values.
TEST_F(TableToJsonTest, ConvertsTablesToPayloads) {
    struct Case {
        const char* label;
        std::string table;
        std::string extraArgs;  // further members of "arguments", with a leading comma
        std::string payload;
    };
    // The colons of the alignment row still count as border characters, so the row vanishes by
    // default and turns up as data once border detection is off.
    const std::string markdown = "| Name | Age |\n|:-----|----:|\n| Ann  | 31  |\n| Bob  | 7 |\n";
    // Fixed-width columns start where the header shows a gap of two or more blanks, here at
    // offsets 0, 6 and 18. The last column ends with its header, so "12345" under "Id" is cut to
    // "12". Repeated names are compared without regard to case and numbered by occurrence, giving
    // a, a_2 and A_3, while an empty header takes its position, col3.
    const Case cases[] = {
        {"markdown table, separator skipped", markdown, "",
         R"({"meta":{"mode":"pipe","rows":2,"cols":2,"header_row":1,"first_data_row":2},"headers":["Name","Age"],)"
         R"("data":[{"Name":"Ann","Age":"31"},{"Name":"Bob","Age":"7"}]})"},
        {"separator becomes data without border detection", markdown, R"(,"detect_border":false,"max_rows":1)",
         R"({"meta":{"mode":"pipe","rows":1,"cols":2,"header_row":1,"first_data_row":2},"headers":["Name","Age"],)"
         R"("data":[{"Name":":-----","Age":"----:"}]})"},
        {"a line of blanks, bars and dashes is a border", "a|b\n| - | - |\n1|2\n", "",
         R"({"meta":{"mode":"pipe","rows":1,"cols":2,"header_row":1,"first_data_row":2},"headers":["a","b"],)"
         R"("data":[{"a":"1","b":"2"}]})"},
        {"fixed width, single blank stays inside a name, last column cut at header end",
         "Name  First Name  Id\nAnn   Lee         12345\n", "",
         R"({"meta":{"mode":"fixed","rows":1,"cols":3,"header_row":1,"first_data_row":2},)"
         R"("headers":["Name","First Name","Id"],"data":[{"Name":"Ann","First Name":"Lee","Id":"12"}]})"},
        {"duplicate and empty header cells", "a|a||A\n1|2|3|4\n", "",
         R"({"meta":{"mode":"pipe","rows":1,"cols":4,"header_row":1,"first_data_row":2},)"
         R"("headers":["a","a_2","col3","A_3"],"data":[{"a":"1","a_2":"2","col3":"3","A_3":"4"}]})"},
        {"header_row counts content lines only", "\n---\ntitle\n\nx|y\n1|2\n", R"(,"header_row":2)",
         R"({"meta":{"mode":"pipe","rows":1,"cols":2,"header_row":2,"first_data_row":3},"headers":["x","y"],)"
         R"("data":[{"x":"1","y":"2"}]})"},
        {"header_row below 1 is used as 1", "x|y\n1|2\n", R"(,"header_row":-4)",
         R"({"meta":{"mode":"pipe","rows":1,"cols":2,"header_row":1,"first_data_row":2},"headers":["x","y"],)"
         R"("data":[{"x":"1","y":"2"}]})"},
        {"first data row above the header makes the header a data row", "t\nx|y\n1|2\n",
         R"(,"header_row":2,"first_data_row":1,"mode":"pipe")",
         R"({"meta":{"mode":"pipe","rows":3,"cols":2,"header_row":2,"first_data_row":1},"headers":["x","y"],)"
         R"("data":[{"x":"t","y":""},{"x":"x","y":"y"},{"x":"1","y":"2"}]})"},
        {"max_rows stops the scan", "n\n1\n2\n3\n4\n5\n", R"(,"max_rows":2,"mode":"pipe")",
         R"({"meta":{"mode":"pipe","rows":2,"cols":1,"header_row":1,"first_data_row":2},"headers":["n"],)"
         R"("data":[{"n":"1"},{"n":"2"}]})"},
        {"extra cells ignored, missing cells empty, empty rows dropped", "a|b\n1|2|3\n4\n |  \n", "",
         R"({"meta":{"mode":"pipe","rows":2,"cols":2,"header_row":1,"first_data_row":2},"headers":["a","b"],)"
         R"("data":[{"a":"1","b":"2"},{"a":"4","b":""}]})"},
        {"empty rows kept on request, cells untrimmed", "a|b\n x | \n|\n",
         R"(,"trim_cells":"no","drop_empty_rows":"off")",
         R"({"meta":{"mode":"pipe","rows":2,"cols":2,"header_row":1,"first_data_row":2},"headers":["a","b"],)"
         R"("data":[{"a":"x ","b":""},{"a":"","b":""}]})"},
        {"an unknown mode parses fixed width", "a|b  c\n1|2  3\n", R"(,"mode":"csv")",
         R"({"meta":{"mode":"fixed","rows":1,"cols":2,"header_row":1,"first_data_row":2},"headers":["a|b","c"],)"
         R"("data":[{"a|b":"1|2","c":"3"}]})"},
        {"pipe mode on a header without bars: one column", "Alpha Beta\n  one two  \n", R"(,"mode":" PIPE ")",
         R"({"meta":{"mode":"pipe","rows":1,"cols":1,"header_row":1,"first_data_row":2},"headers":["Alpha Beta"],)"
         R"("data":[{"Alpha Beta":"one two"}]})"},
        {"quotes and non-ASCII letters are escaped", "k|v\r\n\"q\"|\xC3\xA9\r\n", "",
         R"({"meta":{"mode":"pipe","rows":1,"cols":2,"header_row":1,"first_data_row":2},"headers":["k","v"],)"
         R"("data":[{"k":"\"q\"","v":"\u00E9"}]})"},
        {"no data after the header", "a|b", "",
         R"({"meta":{"mode":"pipe","rows":0,"cols":2,"header_row":1,"first_data_row":2},"headers":["a","b"],)"
         R"("data":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The table is encoded as a JSON string because it holds newlines and quotes; the extra
        // arguments are already JSON and are spliced in unchanged.
        Answer a(Call(kTool, "{\"text\":" + J(c.table) + c.extraArgs + "}"));
        EXPECT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.text, c.payload);
        // Read from the response rather than the answer text, since the payload compared above has
        // no io member.
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");
    }
}

// The source is replaced only by output_kind "same". Neither reading from a file or memory nor
// passing overwrite counts as a request to write.
TEST_F(TableToJsonTest, SourcesAreReplacedByTheJsonOnlyOnRequest) {
    const std::string table = "| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n";
    const std::string json =
        R"({"meta":{"mode":"pipe","rows":1,"cols":2,"header_row":1,"first_data_row":2},"headers":["a","b"],)"
        R"("data":[{"a":"1","b":"2"}]})";
    struct Case {
        const char* label;
        // Selects which of the two stored copies serves as the source and is inspected afterwards.
        bool fromFile;
        std::string extraArgs;
        bool replaced;
    };
    const Case cases[] = {
        {"file, no output argument", true, "", false},
        {"file, overwrite alone asks for nothing", true, R"(,"overwrite":true)", false},
        {"memory, no output argument", false, "", false},
        {"file, output_kind same", true, R"(,"output_kind":"same")", true},
        {"memory, output_kind same", false, R"(,"output_kind":"same")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both copies are written again in each round, because a row with output_kind "same"
        // leaves JSON in place of the table and a later row would otherwise read that.
        Put(L"t.md", table);
        Store("tbl", HTP_Utf8ToWide(table));
        const std::string source = c.fromFile ? "\"file_path\":" + JP(L"t.md") : R"("source_memory_key":"tbl")";
        Answer a(Call(kTool, "{" + source + c.extraArgs + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.text, json);
        // Only the copy used as the source is read back. It must equal either the new JSON or the
        // original table byte for byte, including the CRLF line endings.
        const std::string now = c.fromFile ? Bytes(L"t.md") : Memory("tbl");
        EXPECT_EQ(now, c.replaced ? json : table);
        // An unreplaced source still reports text output, even when the input came from a file or
        // memory.
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), c.replaced ? (c.fromFile ? "file" : "memory") : "text");
        EXPECT_EQ(a.Resp("io.outcome.status.written"), c.replaced ? "true" : "false");
    }
}

TEST_F(TableToJsonTest, MemorySourceRoutesToAnotherKey) {
    Store("tbl", L"x|y\n1|2\n");
    // Here output_memory_key is enough to route the result without an output_kind, unlike in
    // Split, where that argument alone stores nothing.
    Answer a(Call(kTool, R"({"source_memory_key":"tbl","output_memory_key":"out"})"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(Memory("out"), a.text);
    // Routing to another key must leave the table under the source key as it was.
    EXPECT_EQ(Memory("tbl"), "x|y\n1|2\n");
    EXPECT_EQ(a.Resp("io.outcome.output.kind"), "memory");
    EXPECT_EQ(a.Resp("io.outcome.output.name"), "out");
}

// Failures carry the status "ERROR", and the code tells which stage stopped: choosing the source,
// reading it, finding the header or saving the result.
TEST_F(TableToJsonTest, AnswersEveryFailureAsAnErrorText) {
    struct Case {
        const char* label;
        std::string args;
        std::string code;
        std::string message;
    };
    // In the header row case only "a|b" is a content line, because the blank line and "---" do not
    // count; asking for the second one therefore finds nothing.
    const Case cases[] = {
        {"two direct-text arguments", R"({"text":"a|b","input_text":"c"})", "SOURCE_SELECT_FAILED",
         "Multiple direct-text parameters provided. Use only the standard parameter 'text'."},
        {"missing memory key", R"({"source_memory_key":"nope"})", "SOURCE_READ_FAILED",
         "Memory key not found: 'nope'."},
        {"no source at all", "{}", "EMPTY_INPUT", "Input text is empty."},
        {"only blank lines before the wanted header", R"({"text":"a|b\n\n---\n","header_row":2})", "HEADER_NOT_FOUND",
         "Header row not found."},
        {"two output targets", R"({"text":"a|b","output_memory_key":"k","output_file_path":"f.json"})",
         "OUTPUT_SAVE_FAILED", "Specify only one output target: output_memory_key OR output_file_path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kTool, c.args));
        EXPECT_EQ(a.status, "ERROR");
        EXPECT_EQ(a.text, ToolErr(kTool, c.code, c.message));
        // A failed conversion must not report an output outcome, not even for the save failure,
        // where the table itself was valid.
        EXPECT_FALSE(a.Has("io"));
    }
}

TEST_F(TableToJsonTest, RefusesATableAboveTheInputCap) {
    // One character above 2 MiB, 2,097,153 in total. The letter takes one byte in UTF-8, so the
    // size is the same counted in characters or bytes.
    Store("big", std::wstring(2 * 1024 * 1024 + 1, L'a'));
    Answer a(Call(kTool, R"({"source_memory_key":"big","output_kind":"text"})"));
    EXPECT_EQ(a.status, "ERROR");
    // Only the code is matched, which leaves the rest of the message free to change.
    EXPECT_NE(a.text.find("(Code: INPUT_TOO_LARGE)"), std::string::npos) << a.text;
}

}  // namespace
