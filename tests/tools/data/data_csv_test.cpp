// DataTools::CsvToJson and DataTools::JsonToCsv through the family dispatcher: delimiter detection and choice,
// quoting, headers and column naming, row limits, sources, routing and the error answers.
#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;
using datafix::ToolErr;

// Both names double as the expected prefix in ToolErr, so each error check also proves which of
// the two tools answered.
constexpr char kCsv[] = "DataTools::CsvToJson";
constexpr char kJ2c[] = "DataTools::JsonToCsv";

class CsvTest : public datafix::DataTest {};

// Without a delimiter argument the converter picks one by counting candidates outside quotes. In
// "a;b\n\"x,y,z\";2\n" the quoted commas do not count, so semicolon wins. On a tie comma beats
// semicolon and tab beats pipe, and input without any candidate is read as comma with one field
// per record.
TEST_F(CsvTest, CsvToJsonConvertsRecords) {
    struct Case {
        const char* label;
        // Raw CSV with real control characters; J turns it into a JSON string when the call is
        // built.
        std::string csv;
        // Either empty or starting with a comma, because it is pasted between the text member and
        // the closing brace.
        std::string extraArgs;
        // The complete answer. In meta, rows and cols_max cover data records only: a lone header
        // gives 0 and 0, and a record of four fields under a two-column header gives cols_max 4. A
        // tab delimiter is reported as the word TAB.
        std::string result;
    };
    // A column without a usable header cell is named by its position, so the blank cell in "a,,c"
    // becomes col2. A name already taken gets a number: "a,a,A,a" gives a, a_2, A, a_3, as upper
    // and lower case count as different names. For the header "col3,,col2" the blank second cell
    // takes col2 first, and the real col2 after it becomes col2_2. Short records are filled with
    // empty strings, while extra fields appear only in the record that has them.
    const Case cases[] = {
        {"strings stay strings", "id,qty\n7,30\n", "",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":",","header":true},"data":[{"id":"7","qty":"30"}]})"},
        {"quoted commas are not counted: semicolon", "a;b\n\"x,y,z\";2\n", "",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":";","header":true},"data":[{"a":"x,y,z","b":"2"}]})"},
        {"comma wins a tie with semicolon", "a,b;c\n", R"(,"header":false)",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":",","header":false},"data":[{"col1":"a","col2":"b;c"}]})"},
        {"tab wins a tie with pipe", "a\tb|c\n", R"(,"header":"no")",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":"TAB","header":false},"data":[{"col1":"a","col2":"b|c"}]})"},
        {"no delimiter at all: one field per record", "x\ny\n", "",
         R"({"meta":{"rows":1,"cols_max":1,"delimiter":",","header":true},"data":[{"x":"y"}]})"},
        {"more and fewer fields than the header", "a,b\n1,2,3,4\n5\n", "",
         R"({"meta":{"rows":2,"cols_max":4,"delimiter":",","header":true},"data":[)"
         R"({"a":"1","b":"2","col3":"3","col4":"4"},{"a":"5","b":""}]})"},
        {"empty header cell", "a,,c\n1,2,3", "",
         R"({"meta":{"rows":1,"cols_max":3,"delimiter":",","header":true},"data":[{"a":"1","col2":"2","c":"3"}]})"},
        // Member names stay unique: repeated headers get a number, and so do generated names that meet a header.
        {"repeated header names", "a,a,A,a\n1,2,3,4", "",
         R"({"meta":{"rows":1,"cols_max":4,"delimiter":",","header":true},"data":[)"
         R"({"a":"1","a_2":"2","A":"3","a_3":"4"}]})"},
        {"generated names meet headers", "col3,,col2\n1,2,3,4\n5,6,7,8,9", "",
         R"({"meta":{"rows":2,"cols_max":5,"delimiter":",","header":true},"data":[)"
         R"({"col3":"1","col2":"2","col2_2":"3","col4":"4"},{"col3":"5","col2":"6","col2_2":"7","col4":"8","col5":"9"}]})"},
        {"extra field named like a header", "b,col3\n1,2,3", "",
         R"({"meta":{"rows":1,"cols_max":3,"delimiter":",","header":true},"data":[)"
         R"({"b":"1","col3":"2","col3_2":"3"}]})"},
        {"blank line kept on request", "a\n\nb\n", R"(,"header":false,"skip_empty_lines":false)",
         R"({"meta":{"rows":3,"cols_max":1,"delimiter":",","header":false},"data":[)"
         R"({"col1":"a"},{"col1":""},{"col1":"b"}]})"},
        {"comment lines of one field only", "h1,h2\n   # note\n# a,b\n", R"(,"comment_prefix":"#")",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":",","header":true},"data":[{"h1":"# a","h2":"b"}]})"},
        {"doubled quotes and a line break inside quotes", "v\r\n\"say \"\"hi\"\"\r\nnow\"\r\n", "",
         R"({"meta":{"rows":1,"cols_max":1,"delimiter":",","header":true},"data":[{"v":"say \"hi\"\nnow"}]})"},
        {"unterminated quote runs to the end", "v\n\"abc\ndef", "",
         R"({"meta":{"rows":1,"cols_max":1,"delimiter":",","header":true},"data":[{"v":"abc\ndef"}]})"},
        {"max_rows", "n\n1\n2\n3\n", R"(,"max_rows":2)",
         R"({"meta":{"rows":2,"cols_max":1,"delimiter":",","header":true},"data":[{"n":"1"},{"n":"2"}]})"},
        {"trim_fields and a named delimiter", "a | b\n 1 |2 \n", R"(,"trim_fields":true,"delimiter":"PIPE")",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":"|","header":true},"data":[{"a":"1","b":"2"}]})"},
        {"Semicolon by name", "a;b\n1;2\n", R"(,"delimiter":"Semicolon")",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":";","header":true},"data":[{"a":"1","b":"2"}]})"},
        {"literal delimiter", "axb\n1x2\n", R"(,"delimiter":"x")",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":"x","header":true},"data":[{"a":"1","b":"2"}]})"},
        {"blank delimiter means detection", "a;b\n1;2\n", R"(,"delimiter":" ")",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":";","header":true},"data":[{"a":"1","b":"2"}]})"},
        {"TAB by name", "a\tb\n1\t2\n", R"(,"delimiter":"TAB")",
         R"({"meta":{"rows":1,"cols_max":2,"delimiter":"TAB","header":true},"data":[{"a":"1","b":"2"}]})"},
        {"only a header", "a,b\n", "", R"({"meta":{"rows":0,"cols_max":0,"delimiter":",","header":true},"data":[]})"},
        {"non-ASCII escaped", "k\n\xC3\xA9\n", "",
         R"({"meta":{"rows":1,"cols_max":1,"delimiter":",","header":true},"data":[{"k":"\u00E9"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kCsv, "{\"text\":" + J(c.csv) + c.extraArgs + "}"));
        EXPECT_EQ(a.status, "COMPLETED") << a.text;
        // Comparing the text rather than parsed values also pins member order, the escaping of
        // non-ASCII characters and the line break inside quotes, which turns from CR LF into \n.
        EXPECT_EQ(a.text, c.result);
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");
    }
    {
        // A final line break changes nothing.
        Answer with(Call(kCsv, R"({"text":"a,b\n1,2\n"})"));
        Answer without(Call(kCsv, R"({"text":"a,b\n1,2"})"));
        EXPECT_EQ(with.text, without.text);
    }
}

// The input can come from text, csv_text, a file or a memory key, and the result goes back inline
// unless an output argument is given.
TEST_F(CsvTest, CsvToJsonSourcesAndRouting) {
    {
        Answer a(Call(kCsv, R"({"csv_text":"a\n1"})"));
        EXPECT_EQ(a.Get("data[0].a"), "1") << a.text;
    }
    {
        // An empty text argument does not block csv_text; the converter moves on to the next one.
        Answer a(Call(kCsv, R"({"text":"","csv_text":"a\n2"})"));
        EXPECT_EQ(a.Get("data[0].a"), "2") << a.text;
    }
    {
        Put(L"in.csv", "a,b\r\n1,2\r\n");
        Answer a(Call(kCsv, "{\"file_path\":" + JP(L"in.csv") + "}"));
        EXPECT_EQ(a.status, "COMPLETED");
        EXPECT_EQ(Bytes(L"in.csv"), "a,b\r\n1,2\r\n");  // read-only without output arguments
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");
        // This call must follow the read-only checks, because output_kind same replaces the
        // content of in.csv with the JSON.
        Answer same(Call(kCsv, "{\"file_path\":" + JP(L"in.csv") + ",\"output_kind\":\"same\"}"));
        EXPECT_EQ(same.status, "COMPLETED") << same.text;
        // The source file now holds exactly the answer text.
        EXPECT_EQ(Bytes(L"in.csv"), same.text);
        EXPECT_EQ(same.Resp("io.outcome.output.kind"), "file");
    }
    {
        Store("csv", L"x\n1\n");
        // persist is passed along with the memory target and comes back in the outcome as "1".
        Answer a(Call(kCsv, R"({"source_memory_key":"csv","output_memory_key":"json","persist":true})"));
        EXPECT_EQ(Memory("json"), a.text);
        EXPECT_EQ(a.Resp("io.outcome.memory.persist_flag"), "1");
    }
    struct Case {
        const char* label;
        std::string args;
        std::string code;
        std::string message;
    };
    // Source, reading and saving errors all answer FAILED with a code for the stage that stopped.
    // Here text together with file_path is a conflict, unlike in JsonToCsv, where a usable text
    // wins.
    const Case cases[] = {
        {"two sources", R"({"text":"a","file_path":"x.csv"})", "SOURCE_SELECT_FAILED",
         "Exactly one input source must be provided (file_path OR source_memory_key OR text)."},
        {"nothing", "{}", "NO_INPUT_SOURCE", "No input source provided (text or csv_text)"},
        {"missing key", R"({"source_memory_key":"none"})", "SOURCE_READ_FAILED", "Memory key not found: 'none'."},
        {"routing", R"({"text":"a","output_kind":"bogus"})", "OUTPUT_SAVE_FAILED",
         "Invalid output_kind. Use: same|text|memory|file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kCsv, c.args));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(a.text, ToolErr(kCsv, c.code, c.message));
    }
}

// The writer first collects the columns from the object rows and then writes one line per row.
// Lines are joined by the newline, so there is no break after the last one.
TEST_F(CsvTest, JsonToCsvWritesRows) {
    struct Case {
        const char* label;
        // The whole argument object. text may be a real JSON array or a string holding JSON; the
        // string form keeps numbers as written, such as 1.50.
        std::string args;
        // The exact CSV text. Missing members and JSON nulls are both written as null_as, which is
        // the word null by default and nothing when it is blank or a JSON null.
        std::string csv;
    };
    // Columns need not follow the order written in the object: n, t, o comes out as n,o,t.
    // scan_rows limits only the search for columns: with 1, the z of the second row has no column
    // and is left out, yet the row itself is written. Rows that are not objects put their JSON in
    // the first column and leave the others empty, so 5 becomes "5,". Fields are quoted for a
    // delimiter, a quote or a line break, but not for outer blanks. A delimiter word that is not
    // known counts by its first letter.
    const Case cases[] = {
        {"union of keys in first-seen order", R"({"text":[{"b":1,"a":2},{"c":3,"b":4}]})", "a,b,c\n2,1,null\nnull,4,3"},
        {"case-insensitive columns", R"({"text":[{"Name":"x"},{"name":"y"}]})", "Name\nx\ny"},
        // The JSON library matches member names trimmed, so the padded member fills its trimmed column.
        {"blank-padded member name", R"({"text":[{" k ":"v"}]})", "k\nv"},
        {"null and missing members, null_as blank", R"({"text":[{"a":null,"b":1},{"b":2}],"null_as":"  "})",
         "a,b\n,1\n,2"},
        {"null_as as JSON null", R"({"text":[{"a":null}],"null_as":null})", "a\n"},
        {"quoting", R"({"text":[{"v":"x,y"},{"v":"say \"hi\""},{"v":"l1\nl2"},{"v":" pad "}]})",
         "v\n\"x,y\"\n\"say \"\"hi\"\"\"\n\"l1\nl2\"\n pad "},
        {"quote off", R"({"text":[{"v":"x,y"}],"quote":"false"})", "v\nx,y"},
        {"numbers as written, nested JSON quoted", R"({"text":"[{\"n\":1.50,\"t\":true,\"o\":{\"k\":[1]}}]"})",
         "n,o,t\n1.50,\"{\"\"k\"\":[1]}\",true"},
        {"non-object rows", R"({"text":[{"a":1,"b":2},5,"s",[1,2],null]})",
         "a,b\n1,2\n5,\n\"\"\"s\"\"\",\n\"[1,2]\",\nnull,"},
        {"no object rows at all", R"({"text":[1,2]})", "\n"},
        {"data member", R"({"text":{"Data":[{"a":1}]}})", "a\n1"},
        {"tab, tsv and backslash-t", R"({"text":[{"a":1,"b":2}],"delimiter":"TSV"})", "a\tb\n1\t2"},
        {"backslash-t", R"({"text":[{"a":1,"b":2}],"delimiter":"\\t"})", "a\tb\n1\t2"},
        {"comma by name is the letter c", R"({"text":[{"a":1,"b":2}],"delimiter":"comma"})", "acb\n1c2"},
        {"auto is comma", R"({"text":[{"a":1,"b":2}],"delimiter":"auto"})", "a,b\n1,2"},
        {"CRLF", R"({"text":[{"a":1},{"a":2}],"newline":"CRLF"})", "a\r\n1\r\n2"},
        {"output_newline wins", R"({"text":[{"a":1}],"newline":"CRLF","output_newline":"CR"})", "a\r1"},
        {"max_rows 2 of 5", R"({"text":[{"a":1},{"a":2},{"a":3},{"a":4},{"a":5}],"max_rows":2})", "a\n1\n2"},
        {"max_rows beyond the rows", R"({"text":[{"a":1},{"a":2}],"max_rows":7})", "a\n1\n2"},
        {"no header", R"({"text":[{"a":1}],"header":false})", "1"},
        {"include_header wins", R"({"text":[{"a":1}],"header":false,"include_header":"TRUE"})", "a\n1"},
        {"empty array", R"({"text":[]})", ""},
        {"late member outside scan_rows", R"({"text":[{"a":1},{"a":2,"z":3}],"scan_rows":1})", "a\n1\n2"},
        {"member found within scan_rows", R"({"text":[{"a":1},{"a":2,"z":3}],"scan_rows":2})", "a,z\n1,null\n2,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kJ2c, c.args));
        EXPECT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.text, c.csv);
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");
    }
    {
        // An array passed directly and the same array passed as a string must give the same CSV.
        Answer asArray(Call(kJ2c, R"({"text":[{"a":1}]})"));
        Answer asString(Call(kJ2c, R"({"text":"[{\"a\":1}]"})"));
        EXPECT_EQ(asArray.text, asString.text);
    }
}

// The blocks build on each other: rows.json is read first and overwritten next, and the memory key
// rows stored further down serves the later conflict cases.
TEST_F(CsvTest, JsonToCsvSourcesRoutingAndErrors) {
    // The only line break in this file is the CR LF at its end, and that is enough for the newline
    // choice tested next.
    Put(L"rows.json", "[{\"a\":1},{\"a\":2}]\r\n");
    {
        // "auto" follows a CRLF source file; the file stays as it was without output arguments.
        Answer a(Call(kJ2c, "{\"file_path\":" + JP(L"rows.json") + "}"));
        EXPECT_EQ(a.text, "a\r\n1\r\n2");
        EXPECT_EQ(Bytes(L"rows.json"), "[{\"a\":1},{\"a\":2}]\r\n");
    }
    {
        // Runs after the read-only check, since it replaces the JSON in rows.json with CSV.
        Answer a(Call(kJ2c, "{\"file_path\":" + JP(L"rows.json") + ",\"output_kind\":\"same\"}"));
        EXPECT_EQ(a.status, "COMPLETED") << a.text;
        // The file keeps the CR LF style of the JSON it replaced.
        EXPECT_EQ(Bytes(L"rows.json"), "a\r\n1\r\n2");
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "file");
    }
    {
        Store("rows", L"[{\"a\":1}]");
        // A generic output_name needs output_kind to say whether it means a memory key or a file.
        Answer a(Call(kJ2c, R"({"source_memory_key":"rows","output_name":"csv","output_kind":"memory"})"));
        EXPECT_EQ(a.text, "a\n1");
        EXPECT_EQ(Memory("csv"), "a\n1");
        // Writing to another key leaves the source key alone.
        EXPECT_EQ(Memory("rows"), "[{\"a\":1}]");
    }
    {
        // A usable text argument wins over a conflicting source.
        Answer a(Call(kJ2c, R"({"text":[{"q":1}],"source_memory_key":"rows"})"));
        EXPECT_EQ(a.text, "q\n1");
    }
    struct Case {
        const char* label;
        std::string args;
        std::string code;
        std::string message;  // empty: only the code is checked
    };
    // When two sources conflict and text is absent, the code names the source selection but the
    // message is about the missing text argument. An object is accepted only through its data
    // array, so an array under rows is not found.
    const Case cases[] = {
        {"conflict without text", R"({"source_memory_key":"rows","file_path":"x.json"})", "SOURCE_SELECT_FAILED",
         "Path not found: params.arguments.text"},
        {"nothing", "{}", "NO_INPUT_SOURCE", "Missing required text parameter. Must be stringified JSON."},
        {"missing key", R"({"source_memory_key":"none"})", "SOURCE_READ_FAILED", "Memory key not found: 'none'."},
        {"not JSON", R"({"text":"[1,"})", "JSON_PARSE_FAILED", ""},
        {"object without array", R"({"text":{"rows":[1]}})", "EXPECTED_ARRAY",
         "Input JSON must be an array or an object with data:[]."},
        {"routing", R"({"text":[{"a":1}],"output_memory_key":"m","output_file_path":"f.csv"})", "OUTPUT_SAVE_FAILED",
         "Specify only one output target: output_memory_key OR output_file_path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kJ2c, c.args));
        EXPECT_EQ(a.status, "FAILED");
        // The wording of a parse error is left open. rfind with position 0 is a prefix test, so
        // the answer must start with the tool name and code that ToolErr builds.
        if (c.message.empty())
            EXPECT_EQ(a.text.rfind(ToolErr(kJ2c, c.code, ""), 0), 0u) << a.text;
        else
            EXPECT_EQ(a.text, ToolErr(kJ2c, c.code, c.message));
    }
    // The routing case names both a memory key and a file; it must be refused before the key is
    // written.
    EXPECT_EQ(Memory("m"), "<missing>");
}

}  // namespace
