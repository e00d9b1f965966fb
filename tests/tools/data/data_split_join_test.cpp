// Split and Join through the family dispatcher: delimiters and their decoding, item trimming and skipping, quoting,
// the sources, output routing on request, and the failure answers.
#include "data_fixture.h"

using namespace datafix;

namespace {

// Fixture for the Split and Join tests. Both helpers pass raw argument JSON to the dispatcher
// call, so argument decoding is exercised together with the tool, and Parts turns a Split payload
// into one comparable string.
class SplitJoinTest : public DataTest {
  protected:
    int32_t Split(const std::string& args) { return Call("DataTools::Split", args); }
    int32_t Join(const std::string& args) { return Call("DataTools::Join", args); }

    // The "parts" array of a Split payload as "[p1][p2]...".
    static std::string Parts(const Answer& a) {
        // The brackets keep empty items visible: a payload holding "a", "b", "" and "c" reads back
        // as "[a][b][][c]", where a plain concatenation would hide the third item.
        std::string out;
        const int32_t n = W_JSON_ArrayGetLength(a.payload(), L"parts");
        for (int32_t i = 0; i < n; ++i)
            out += "[" + a.Get("parts[" + std::to_string(i) + "]") + "]";
        return out;
    }
};

// The expected delimiter is the one the tool reports after decoding, not the argument as sent.
// Surrounding blanks are dropped from it, so ", " splits "a, b" on the bare comma into "[a][ b]",
// and an empty, blank or null delimiter falls back to a single space.
TEST_F(SplitJoinTest, SplitDelimitersAndItemOptions) {
    // Two levels of escaping meet in these rows. In a raw string, "x\ny" is a JSON escape for a
    // real newline, while "\\n" reaches the tool as a backslash and the letter n, which it then
    // decodes to a newline itself. Trimming runs before skipping: "a, ,b" with skip_empty alone
    // keeps the blank item, and adding trim_items empties that item so that it is dropped.
    struct Case {
        std::string args;
        const char* parts;
        const char* count;
        const char* delimiter;
    } cases[] = {
        {R"({"text":"a b  c"})", "[a][b][][c]", "4", " "},
        {R"({"text":"a b","delimiter":""})", "[a][b]", "2", " "},
        {R"({"text":"a b","delimiter":"   "})", "[a][b]", "2", " "},
        {R"({"text":"a, b","delimiter":", "})", "[a][ b]", "2", ","},
        {R"({"text":"x\ny","delimiter":"\\n"})", "[x][y]", "2", "\n"},
        {R"({"text":"a|b","delimiter":"\"|\""})", "[a][b]", "2", "|"},
        {R"({"text":"a,b,,","delimiter":","})", "[a][b][][]", "4", ","},
        {R"({"text":"a,b,,","delimiter":",","skip_empty":true})", "[a][b]", "2", ","},
        {R"({"text":"a\r\nb","delimiter":"\\n"})", "[a\r][b]", "2", "\n"},
        {R"({"text":"a\r\nb","delimiter":"\\n","trim_items":"yes"})", "[a][b]", "2", "\n"},
        {R"({"text":"a, ,b","delimiter":",","skip_empty":1})", "[a][ ][b]", "3", ","},
        {R"({"text":"a, ,b","delimiter":",","skip_empty":1,"trim_items":1})", "[a][b]", "2", ","},
        {R"({"text":"a5b","delimiter":5})", "[a][b]", "2", "5"},
        {R"({"text":"atrueb","delimiter":true})", "[a][b]", "2", "true"},
        {R"({"text":"a b","delimiter":null})", "[a][b]", "2", " "},
        {R"({"text":""})", "", "0", " "},
        {R"({"text":"  a b  "})", "[a][b]", "2", " "},
        {R"({"TEXT":"p q"})", "[p][q]", "2", " "},
        {R"({"text":"p q","TEXT":"x y z"})", "[p][q]", "2", " "},
    };
    for (const Case& c : cases) {
        // The argument text is appended to each check, because the rows share these assertions and
        // the row would otherwise be unknown on failure.
        Answer a(Split(c.args));
        // Must hold before the payload is read: the lookups below have no meaning on an error
        // text.
        ASSERT_EQ("COMPLETED", a.status) << c.args << ": " << a.text;
        EXPECT_EQ(c.parts, Parts(a)) << c.args;
        EXPECT_EQ(c.count, a.Get("count")) << c.args;
        EXPECT_EQ(c.delimiter, a.Get("delimiter")) << c.args;
        EXPECT_EQ("text", a.Get("source.kind")) << c.args;
        // With no output arguments the payload reports text output and nothing written, whatever
        // the delimiter or item options were.
        EXPECT_EQ("text", a.Get("io.outcome.output.kind")) << c.args;
        EXPECT_EQ("0", a.Get("io.outcome.status.written")) << c.args;
    }
}

TEST_F(SplitJoinTest, SplitKeepsMemoryTextAsStoredAndRoutesOnlyOnRequest) {
    // Text from memory is split with its outer blanks intact, unlike direct text, where "  a b  "
    // gives only "[a][b]". Splitting the stored value on single spaces gives two empty parts, "a",
    // "b" and two more empty parts.
    Store("words", L"  a b  ");
    Answer kept(Split(R"({"source_memory_key":"words","output_memory_key":"never"})"));
    ASSERT_EQ("COMPLETED", kept.status) << kept.text;
    EXPECT_EQ("[][][a][b][][]", Parts(kept));
    EXPECT_EQ("memory", kept.Get("source.kind"));
    EXPECT_EQ("words", kept.Get("source.name"));
    EXPECT_EQ("<missing>", Memory("never"));  // output_memory_key alone routes nothing

    // Naming an output kind and a target is what triggers routing; the memory entry then holds the
    // same payload text as the answer.
    Answer routed(Split(R"({"text":"a b","output_kind":"memory","output_name":"parts.json"})"));
    ASSERT_EQ("COMPLETED", routed.status) << routed.text;
    EXPECT_EQ(routed.text, Memory("parts.json"));
    // The returned text keeps the fixed outcome; the routing's own record is not serialised into it.
    EXPECT_EQ("text", routed.Get("io.outcome.output.kind"));

    // The line ending belongs to the file's content and is not a delimiter here, so it stays
    // attached to the last part as "y\r\n".
    Put(L"list.txt", "x;y\r\n");
    Answer file(Split("{\"file_path\":" + JP(L"list.txt") + ",\"delimiter\":\";\",\"output_kind\":\"file\"," +
                      "\"output_name\":" + JP(L"parts.json") + "}"));
    ASSERT_EQ("COMPLETED", file.status) << file.text;
    EXPECT_EQ("[x][y\r\n]", Parts(file));
    EXPECT_EQ("file", file.Get("source.kind"));
    // The file is compared byte for byte with the UTF-8 form of the answer, so an added byte order
    // mark or a changed line ending would fail here.
    EXPECT_EQ(HTP_WideToUtf8(file.textW), Bytes(L"parts.json"));
}

// The complete error text is compared, which makes both code and wording part of the contract.
// Arrays and objects are refused as delimiters, although numbers and booleans are accepted and
// turned into text.
TEST_F(SplitJoinTest, SplitFailures) {
    struct Case {
        std::string args;
        const char* code;
        const char* message;
    } cases[] = {
        {R"({"delimiter":","})", "MISSING_PARAMETER", "No input source specified (file_path/source_memory_key/text)."},
        {R"({"text":"a","input":"b"})", "INVALID_PARAMETER", "Provide only ONE of: text / input."},
        {R"({"text":"a","key":"k"})", "INVALID_PARAMETER",
         "Mixed input sources. Provide exactly ONE source group (file OR memory OR text)."},
        {R"({"key":"absent"})", "MEMORY_KEY_NOT_FOUND", "Memory key not found: 'absent'."},
        {R"({"text":"a","delimiter":[","]})", "INVALID_PARAMETER", "Invalid delimiter."},
        {R"({"text":"a","delimiter":{"d":1}})", "INVALID_PARAMETER", "Invalid delimiter."},
        {R"({"text":"a","output_kind":"memory"})", "MISSING_PARAMETER",
         "Output target name required for output_kind memory/file (output_name or output_*)."},
    };
    for (const Case& c : cases) {
        Answer a(Split(c.args));
        EXPECT_EQ("FAILED", a.status) << c.args;
        EXPECT_EQ(ToolErr("DataTools::Split", c.code, c.message), a.text) << c.args;
    }
}

// A "parts" array wins over text and file_path, which are then ignored even when present. The
// input count covers the items as received and the output count those left after skipping.
TEST_F(SplitJoinTest, JoinItemsAndOptions) {
    // An item that is not a string becomes an empty one but still counts: [1,"a"] joined with ","
    // gives ",a", and with skip_empty only "a" with counts 2 and 1. Trimming removes blanks but
    // not tabs, so " a\t " becomes "a\t". A numeric delimiter is treated as empty here, whereas
    // Split uses its digits.
    struct Case {
        std::string args;
        // A null pointer marks the row that must be refused; an empty string is a real expected
        // result, as for an empty array.
        const char* text;
        const char* countIn;
        const char* countOut;
    } cases[] = {
        {R"({"parts":["a","b"],"delimiter":"-","text":"ignored","file_path":"ignored.txt"})", "a-b", "2", "2"},
        {R"({"PARTS":["a","b"]})", "ab", "2", "2"},
        {R"({"parts":[]})", "", "0", "0"},
        {R"({"text":""})", "", "0", "0"},
        {R"({"text":"[\"x\",\"y\"]","delimiter":"+"})", "x+y", "2", "2"},
        {R"({"parts":[1,"a"],"delimiter":","})", ",a", "2", "2"},
        {R"({"parts":[1,"a"],"delimiter":",","skip_empty":"true"})", "a", "2", "1"},
        {R"({"parts":[" a\t ","  "],"delimiter":"|","trim_items":true})", "a\t|", "2", "2"},
        {R"({"parts":[" a ","  "],"delimiter":"|","trim_items":true,"skip_empty":1})", "a", "2", "1"},
        {R"({"parts":["a","b"],"delimiter":"\n"})", "a\nb", "2", "2"},
        {R"({"parts":["a","b"],"delimiter":"\\t"})", "a\tb", "2", "2"},
        {R"({"parts":["a","b"],"delimiter":5})", "ab", "2", "2"},
        {R"({"parts":["a","b"],"delimiter":" , "})", "a , b", "2", "2"},
        {R"({"parts":["a\"b\\c"],"quote_items":true})", "\"a\\\"b\\\\c\"", "1", "1"},
        {R"({"parts":["it's"],"quote_items":"1","quote_char":"'","escape_char":"'"})", nullptr, "", ""},
        {R"({"parts":["x"],"quote_char":"''"})", "x", "1", "1"},
        {R"({"parts":["x"],"quote_items":false,"quote_char":"''"})", "x", "1", "1"},
        {R"({"parts":["a'b"],"quote_items":true,"quote_char":"'","escape_char":"^"})", "'a^'b'", "1", "1"},
    };
    // Quote settings are checked only when quoting is on, so a two-character quote_char passes
    // while quote_items is absent or false. With quoting on, the escape character precedes an
    // inner quote: a'b with ' and ^ becomes 'a^'b'.
    for (const Case& c : cases) {
        Answer a(Join(c.args));
        if (c.text == nullptr) {  // refused: quote and escape characters must differ
            EXPECT_EQ(ToolErr("DataTools::Join", "INVALID_PARAMETER",
                              "quote_char and escape_char must be different characters"),
                      a.text)
                << c.args;
            // A refused row has no payload fields to compare.
            continue;
        }
        ASSERT_EQ("COMPLETED", a.status) << c.args << ": " << a.text;
        EXPECT_EQ(c.text, a.Get("text")) << c.args;
        EXPECT_EQ(c.countIn, a.Get("count_in")) << c.args;
        EXPECT_EQ(c.countOut, a.Get("count_out")) << c.args;
        // The changed flag is expected as 1 in each accepted row, including the ones whose joined
        // text is empty.
        EXPECT_EQ("1", a.Get("io.outcome.status.changed")) << c.args;
    }
}

TEST_F(SplitJoinTest, JoinSourcesRoutingAndFailures) {
    // The stored value is the JSON array itself, with its inner quotes escaped. Join must decode
    // the items first, so the result contains plain quotes around hi.
    Store("list", L"[\"say \\\"hi\\\"\",\"b\"]");
    Answer mem(Join(R"({"source_memory_key":"list","delimiter":" ","output_kind":"memory","output_name":"joined"})"));
    ASSERT_EQ("COMPLETED", mem.status) << mem.text;
    EXPECT_EQ("say \"hi\" b", mem.Get("text"));
    EXPECT_EQ("say \"hi\" b", Memory("joined"));  // the joined text, not the payload

    // An array wrapped in a string is refused under "parts", while the same JSON is accepted as
    // the content of a text or memory source. There the root must be an array, so invalid JSON and
    // an object get separate messages.
    struct Case {
        std::string args;
        const char* code;
        const char* message;
    } cases[] = {
        {R"({"parts":"[\"a\"]"})", "INVALID_PARAMETER", "Parameter 'parts' must be a JSON array."},
        {R"({"delimiter":","})", "MISSING_PARAMETER", "No input source specified (file_path/source_memory_key/text)."},
        {R"({"text":"not json"})", "INVALID_PARAMETER", "Input source must contain valid JSON."},
        {R"({"text":"{\"a\":1}"})", "INVALID_PARAMETER", "Root element must be a JSON array."},
        {R"({"parts":["a"],"quote_items":true,"quote_char":" "})", "INVALID_PARAMETER",
         "quote_char must be exactly one character"},
        {R"({"parts":["a"],"quote_items":true,"escape_char":"ab"})", "INVALID_PARAMETER",
         "escape_char must be exactly one character"},
        {R"({"parts":["a"],"output_kind":"file"})", "MISSING_PARAMETER",
         "Output target name required for output_kind memory/file (output_name or output_*)."},
    };
    for (const Case& c : cases) {
        Answer a(Join(c.args));
        EXPECT_EQ("FAILED", a.status) << c.args;
        EXPECT_EQ(ToolErr("DataTools::Join", c.code, c.message), a.text) << c.args;
    }

    // A separator as long as the request allows, repeated between many parts, is refused instead of built.
    std::string many = "[";
    // Empty items leave the separators as the only content: 200 items need 199 separators of 50000
    // characters, 9,950,000 in total, from a request of little more than 50000.
    for (int i = 0; i < 200; ++i)
        many += i == 0 ? "\"\"" : ",\"\"";
    many += "]";
    Answer big(Join("{\"parts\":" + many + ",\"delimiter\":\"" + std::string(50000, '-') + "\"}"));
    EXPECT_EQ("FAILED", big.status);
    // Only the code is searched for, and the failure message prints just the first 120 characters,
    // because an unexpected success could return millions.
    EXPECT_NE(std::string::npos, big.text.find("(Code: OUTPUT_TOO_LARGE)")) << big.text.substr(0, 120);
}

}  // namespace
