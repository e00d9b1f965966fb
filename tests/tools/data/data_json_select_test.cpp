// DataTools::JsonSelect through the family dispatcher: path forms, value rendering, sources and error answers.
#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;
using datafix::ToolErr;

// Checks how one value is picked out of a JSON document and how the answer describes it. The tests
// send a document and a selector through Call and compare the whole answer text, so member order
// and spacing count as well as values. Later tests change the source, the output target and the
// layout, then go through selectors that find nothing and requests that are refused. Memory keys
// and files are created before the calls that read them.
constexpr char kTool[] = "DataTools::JsonSelect";

class JsonSelectTest : public datafix::DataTest {};

// The odd keys separate the path forms: a blank needs brackets, a slash needs escaping in a slash
// path, "1" is a name that looks like an index, and "$" is a real member.
const char kDoc[] =
    R"({"a":{"b":[{"c":42}],"x y":"sp","a/b":"slash","k":{"1":"one"},"e":"","n":null,"s":"caf\u00e9"},"$":"dollar"})";

TEST_F(JsonSelectTest, SelectsByEveryPathForm) {
    struct Case {
        // Inserted without further quoting, so a string selector carries its own quotes.
        std::string selector;  // JSON text of the "path" argument
        std::string payload;
    };
    // path_used shows the selector after rewriting: a leading "$." is dropped and quoted brackets
    // become dots, while slash paths stay as given, with ~1 meaning a slash inside a key. After
    // ['k'], [1] is looked up as the member "1". A lone "$" picks the member of that name, not the
    // root. value_text is missing for arrays and for an empty string, but null has one.
    const Case cases[] = {
        {R"("a.b[0].c")", R"({"found":true,"path_used":"a.b[0].c","type":"number","value":42,"value_text":"42"})"},
        {R"("/a/b/0/c")", R"({"found":true,"path_used":"/a/b/0/c","type":"number","value":42,"value_text":"42"})"},
        {R"("$.a.b[0].c")", R"({"found":true,"path_used":"a.b[0].c","type":"number","value":42,"value_text":"42"})"},
        {R"("a['x y']")", R"({"found":true,"path_used":"a.x y","type":"string","value":"sp","value_text":"sp"})"},
        {R"("a[\"x y\"]")", R"({"found":true,"path_used":"a.x y","type":"string","value":"sp","value_text":"sp"})"},
        {R"("/a/a~1b")",
         R"({"found":true,"path_used":"/a/a~1b","type":"string","value":"slash","value_text":"slash"})"},
        {R"("a['k'][1]")", R"({"found":true,"path_used":"a.k.1","type":"string","value":"one","value_text":"one"})"},
        {R"("$")", R"({"found":true,"path_used":"$","type":"string","value":"dollar","value_text":"dollar"})"},
        {R"("a.e")", R"({"found":true,"path_used":"a.e","type":"string","value":""})"},
        {R"("a.n")", R"({"found":true,"path_used":"a.n","type":"null","value":null,"value_text":"null"})"},
        {R"("a.s")",
         R"({"found":true,"path_used":"a.s","type":"string","value":"caf\u00E9","value_text":"caf\u00E9"})"},
        {R"("a.b")", R"({"found":true,"path_used":"a.b","type":"array","value":[{"c":42}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // The document travels as a JSON string, so J escapes it a second time.
        Answer a(Call(kTool, std::string("{\"text\":") + J(std::string(kDoc)) + ",\"path\":" + c.selector + "}"));
        EXPECT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.text, c.payload);
        EXPECT_EQ(a.Resp("io.outcome.result_text"), c.payload);
    }
}

TEST_F(JsonSelectTest, RootSelectorsNumbersAndPrettyOutput) {
    {
        Answer a(Call(kTool, R"({"text":"[1,2]","path":"/"})"));
        EXPECT_EQ(a.text, R"({"found":true,"path_used":"/","type":"array","value":[1,2]})");
    }
    {
        // A number as selector is turned into text and finds the member "5".
        Answer a(Call(kTool, R"({"text":"{\"5\":true}","path":5})"));
        EXPECT_EQ(a.text, R"({"found":true,"path_used":"5","type":"boolean","value":true,"value_text":"true"})");
    }
    struct Indent {
        const char* arg;
        std::string spaces;
    };
    // The indent is capped at 16, so 20 gives 16 blanks; 0 and negative values fall back to 2, and
    // 4 is kept.
    for (const Indent& c :
         {Indent{"20", std::string(16, ' ')}, Indent{"-3", "  "}, Indent{"0", "  "}, Indent{"4", "    "}}) {
        SCOPED_TRACE(c.arg);
        Answer a(
            Call(kTool, std::string(R"({"text":{"o":{"k":1}},"path":"o","pretty":"yes","indent":)") + c.arg + "}"));
        EXPECT_EQ(a.Get("value.k"), "1") << a.text;
        // The value is laid out as if it stood alone: its closing brace is at the line start, not
        // indented to its place in the answer.
        EXPECT_NE(a.text.find("{\r\n" + c.spaces + "\"k\": 1\r\n}"), std::string::npos) << a.text;
    }
}

TEST_F(JsonSelectTest, ReadsMemoryAndFileSourcesBesideItsPathArgument) {
    Store("doc", L"{\"v\":\"mem\"}");
    Put(L"d.json", "{\"v\":\"file\"}");
    {
        Answer a(Call(kTool, R"({"source_memory_key":"doc","path":"v"})"));
        EXPECT_EQ(a.Get("value"), "mem") << a.text;
    }
    {
        // Here "path" is the selector and does not count as a second file source, as it would in
        // FindText.
        Answer a(Call(kTool, "{\"file_path\":" + JP(L"d.json") + ",\"path\":\"v\",\"output_memory_key\":\"sel\"}"));
        EXPECT_EQ(a.Get("value"), "file") << a.text;
        // Memory receives the complete answer, including found and path_used, not just the
        // selected value.
        EXPECT_EQ(Memory("sel"), a.text);
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "memory");
    }
    {
        // The selector alone names no file: an empty source.
        Answer a(Call(kTool, "{\"path\":" + JP(L"d.json") + "}"));
        EXPECT_EQ(a.status, "ERROR");
        EXPECT_NE(a.text.find("(Code: JSON_PARSE_FAILED)"), std::string::npos) << a.text;
    }
}

TEST_F(JsonSelectTest, MissingPathsAndErrors) {
    {
        // allow_missing turns the failed lookup into a completed answer with found false; the
        // first case below sends the same selector without it and gets an error.
        Answer a(Call(kTool, R"({"text":"{}","path":"$.","allow_missing":true})"));
        EXPECT_EQ(a.status, "COMPLETED");
        EXPECT_EQ(a.text, R"({"found":false,"path_used":"$.","type":"null","value":null})");
    }
    struct Case {
        const char* label;
        std::string args;
        std::string code;
        std::string message;  // empty: only the code is checked
    };
    // The array case is the reverse of a['k'][1] above: since [1] is taken as a member name there,
    // it does not reach element 1 of an array. With two sources and no text, the message names the
    // text argument.
    const Case cases[] = {
        {"dollar dot alone", R"({"text":"{}","path":"$."})", "PATH_NOT_FOUND", "Path not found: $."},
        {"array under k", R"({"text":"{\"a\":{\"k\":[0,1]}}","path":"a['k'][1]"})", "PATH_NOT_FOUND",
         "Path not found: a['k'][1]"},
        {"null selector", R"({"text":"{}","path":null})", "MISSING_PATH", "params.arguments.path is required."},
        {"object selector", R"({"text":"{}","path":{"a":1}})", "MISSING_PATH", "params.arguments.path is required."},
        {"blank selector", R"({"text":"{}","path":"  "})", "MISSING_PATH", "params.arguments.path is required."},
        {"bad JSON", R"({"text":"{\"a\":","path":"a"})", "JSON_PARSE_FAILED", ""},
        {"missing key", R"({"source_memory_key":"nope","path":"a"})", "SOURCE_READ_FAILED",
         "Memory key not found: 'nope'."},
        {"two sources and no text", R"({"source_memory_key":"m","file_path":"f.json","path":"a"})",
         "SOURCE_SELECT_FAILED", "Path not found: params.arguments.text"},
        {"two targets", R"({"text":"{\"a\":1}","path":"a","output_memory_key":"k","output_file_path":"f"})",
         "OUTPUT_SAVE_FAILED", "Specify only one output target: output_memory_key OR output_file_path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kTool, c.args));
        EXPECT_EQ(a.status, "ERROR");
        // With an empty message ToolErr ends right after the code, and rfind from position 0 tests
        // whether the answer starts with that. The parser's own wording is left open.
        if (c.message.empty())
            EXPECT_EQ(a.text.rfind(ToolErr(kTool, c.code, ""), 0), 0u) << a.text;
        else
            EXPECT_EQ(a.text, ToolErr(kTool, c.code, c.message));
    }
    {
        // Two sources, but a usable text argument decides.
        Answer a(Call(kTool, R"({"text":"{\"a\":7}","source_memory_key":"m","path":"a"})"));
        // The key "m" was not stored in this test, so the 7 can only come from the text.
        EXPECT_EQ(a.Get("value"), "7") << a.text;
    }
}

}  // namespace
