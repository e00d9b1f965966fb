// The echo tools through the family dispatcher.
#include <regex>
#include <string>

#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;
using datafix::ToolErr;

// The tool behind most tests here; the plain Echo tool is named in full where it is called.
constexpr const char* kTool = "DataTools::EchoTemplatePerfect";

class EchoTest : public datafix::DataTest {};

TEST_F(EchoTest, EchoesTextWithPrefixAndNothingForNoSource) {
    {
        Answer a(Call("DataTools::Echo", R"({"text":"hi"})"));
        EXPECT_EQ("COMPLETED", a.status);
        EXPECT_EQ("hi", a.text);
        // No output argument: the outcome of the answer itself.
        EXPECT_EQ("same", a.Resp("io.outcome.output.kind"));
        EXPECT_EQ("false", a.Resp("io.outcome.status.changed"));
        EXPECT_EQ("false", a.Resp("io.outcome.status.written"));
    }
    {
        Answer a(Call("DataTools::Echo", R"({"text":"hi","echo_prefix":">> "})"));
        EXPECT_EQ(">> hi", a.text);
    }
    {
        // A call without a source is not an error: the answer is completed and empty.
        Answer a(Call("DataTools::Echo", "{}"));
        EXPECT_EQ("COMPLETED", a.status);
        EXPECT_EQ("", a.text);
    }
}

// A missing include_timestamp means no stamp, as the plain echo test shows. Once the argument is
// present its preset is true, so only a recognised false value such as false or "0" turns the
// stamp off, and "no" does not.
TEST_F(EchoTest, TimestampFollowsThePresetTrueReader) {
    // Checks the shape only, two digits, two digits and four digits and then the time, because the
    // clock value differs on each run.
    const std::string stamp = R"(\d{2}-\d{2}-\d{4} \d{2}:\d{2}:\d{2})";
    struct Case {
        const char* args;
        const char* pattern;
    };
    // The @ marks where the stamp pattern goes. The kind " Date_Time " is accepted with blanks and
    // mixed case and adds "timestamp=" in front of the stamp.
    const Case cases[] = {
        {R"({"text":"hi","include_timestamp":true})", "hi\r\n@"},
        {R"({"text":"hi","include_timestamp":"no"})", "hi\r\n@"},  // unknown word keeps the preset
        {R"({"text":"hi","include_timestamp":"1","timestamp_kind":" Date_Time "})", "hi\r\ntimestamp=@"},
        {R"({"include_timestamp":true})", "@"},  // nothing before it: no line break
        {R"({"text":"hi","include_timestamp":false})", "hi"},
        {R"({"text":"hi","include_timestamp":"0"})", "hi"},
    };
    for (const Case& c : cases) {
        std::string pattern = c.pattern;
        const size_t at = pattern.find('@');
        if (at != std::string::npos)
            pattern.replace(at, 1, stamp);
        Answer a(Call("DataTools::Echo", c.args));
        // regex_match has to cover the whole answer, so a stamp after "hi" fails the patterns that
        // have no @.
        EXPECT_TRUE(std::regex_match(a.text, std::regex(pattern))) << c.args << " -> " << a.text;
    }
}

// Bytes mode is chosen by the presence of input_bytes_base64, not by its content: an empty string
// still reports has_bytes true with length 0.
TEST_F(EchoTest, BytesModeEchoesBase64AndExcludesOtherSources) {
    {
        // Blanks around the Base64 text are trimmed. aGk= decodes to the two bytes of "hi", but
        // the echo gives back the Base64 text and not the decoded bytes. return_format is read
        // without regard to case.
        Answer a(Call(kTool, R"({"input_bytes_base64":" aGk= ","return_format":"JSON"})"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("true", a.Get("echo.has_bytes"));
        EXPECT_EQ("2", a.Get("echo.bytes_len"));
        EXPECT_EQ("aGk=", a.Get("echo.bytes_base64"));
        // The bytes do not count as a text, file or memory source, so the source kind is none.
        EXPECT_EQ("none", a.Get("source.kind"));
        EXPECT_EQ("aGk=", a.Get("echo.output_text"));
    }
    {
        Answer a(Call(kTool, R"({"input_bytes_base64":"","return_format":"json"})"));
        EXPECT_EQ("COMPLETED", a.status);
        EXPECT_EQ("true", a.Get("echo.has_bytes"));
        EXPECT_EQ("0", a.Get("echo.bytes_len"));
    }
    // A file read as binary: its bytes, not its text.
    Put(L"bin.txt", "AB\r\n");
    {
        Answer a(Call(kTool, "{\"file_path\":" + JP(L"bin.txt") + ",\"treat_file_as_binary\":true}"));
        // The Base64 form of the four bytes 41 42 0D 0A; a newline conversion on reading would
        // change it.
        EXPECT_EQ("QUINCg==", a.text);
    }
}

// Arguments are converted to their declared type before they are echoed, so values sent as strings
// and values sent natively both have to work.
TEST_F(EchoTest, JsonFormatEchoesTypedArgumentsAndLists) {
    // The line breaks inside the raw string fall between members, where JSON allows white space.
    Answer a(Call(kTool, R"({"text":"abc","return_format":"json","demo_long":"42","demo_bool":"true",
        "demo_string":"\"s\"","demo_any":{"a":1},"demo_list_any":[1,{"a":2}],"list_strings":["x",3,true],
        "list_numbers":[1,2.5,-0.125]})"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ(kTool, a.Get("tool.name"));
    EXPECT_EQ("text", a.Get("source.kind"));
    EXPECT_EQ("3", a.Get("echo.input_len"));
    EXPECT_EQ("abc", a.Get("echo.input_text"));
    EXPECT_EQ("42", a.Get("args.demo_long"));
    // The string "true" is read as a boolean and echoed as 1.
    EXPECT_EQ("1", a.Get("args.demo_bool"));
    // The argument arrives as "s" including its quotes, and the echo drops them.
    EXPECT_EQ("s", a.Get("args.demo_string"));
    EXPECT_EQ("{\"a\":1}", a.Get("args.demo_any"));
    EXPECT_EQ(3, a.GetType("args.demo_any"));          // a string holding the raw JSON
    EXPECT_EQ(4, a.GetType("args.demo_list_any[0]"));  // parsed items
    EXPECT_EQ("2", a.Get("args.demo_list_any[1].a"));
    // Items that are not strings are turned into their text: 3 becomes "3" and true becomes
    // "true".
    EXPECT_EQ("3", a.Get("args.list_strings[1]"));
    EXPECT_EQ("true", a.Get("args.list_strings[2]"));
    EXPECT_EQ("1", a.Get("args.list_numbers[0]"));
    EXPECT_EQ("2.5", a.Get("args.list_numbers[1]"));
    EXPECT_EQ("-0.125", a.Get("args.list_numbers[2]"));
    // The numbers come back as JSON strings, unlike the items of demo_list_any, which keep their
    // own type.
    EXPECT_EQ(3, a.GetType("args.list_numbers[0]"));
}

// The table walks through the stages of a call: choosing and reading the source, checking the
// arguments, then choosing and writing the target. Each case must stop with its own code.
TEST_F(EchoTest, EveryFailureNamesItsCodeAndStatus) {
    Store("present", L"v");
    // The existing target for the overwrite=false case; its old content is checked after the loop.
    Put(L"exists.bin", "old");
    struct Case {
        std::string args;
        // Rejected argument values answer FAILED. Failures while selecting or reading a text, file
        // or memory source, or while writing the result, answer ERROR.
        const char* status;
        const char* code;
        std::string message;
    };
    // The list check is stricter than the one for single numbers: list_numbers refuses the string
    // "2", while demo_long accepts "42". A blank output_kind is an error of its own and is not
    // treated as absent.
    const Case cases[] = {
        {R"({"input_bytes_base64":"%%%%"})", "FAILED", "INVALID_BASE64", "input_bytes_base64 is invalid"},
        {R"({"input_bytes_base64":"aGk=","text":"x"})", "FAILED", "MULTIPLE_INPUT_SOURCES",
         "Specify exactly one input source"},
        {R"({"text":"a","input_text":"b"})", "ERROR", "SOURCE_SELECT_FAILED",
         "Multiple direct-text parameters provided. Use only the standard parameter 'text'."},
        {R"({"source_memory_key":"absent"})", "ERROR", "SOURCE_READ_FAILED", "Memory key not found: 'absent'."},
        {R"({"return_format":"xml"})", "FAILED", "INVALID_RETURN_FORMAT", "return_format must be json|text"},
        {R"({"timestamp_kind":"utc"})", "FAILED", "INVALID_TIMESTAMP_KIND", "timestamp_kind must be local|date_time"},
        {R"({"output_encoding":"UTF-16"})", "FAILED", "INVALID_OUTPUT_ENCODING",
         "output_encoding must be utf8|ansi|unicode"},
        {R"({"output_newline":"NL"})", "FAILED", "INVALID_OUTPUT_NEWLINE", "output_newline must be LF|CRLF|CR"},
        {R"({"demo_long":{"a":1}})", "FAILED", "INVALID_ARGUMENTS",
         "Invalid integer argument: params.arguments.demo_long"},
        {R"({"demo_bool":"maybe"})", "FAILED", "INVALID_ARGUMENTS",
         "Invalid boolean argument: params.arguments.demo_bool"},
        {R"({"list_numbers":[1,"2"]})", "FAILED", "INVALID_LIST_NUMBERS", "list_numbers must be array of numbers"},
        {R"({"list_numbers":"1"})", "FAILED", "INVALID_LIST_NUMBERS", "list_numbers must be array of numbers"},
        {R"({"text":"x","output_kind":" "})", "FAILED", "INVALID_OUTPUT_KIND", "output_kind is empty"},
        {R"({"text":"x","output_kind":"disk"})", "FAILED", "INVALID_OUTPUT_KIND",
         "output_kind must be one of: same|text|memory|file"},
        {R"({"text":"x","output_kind":"memory"})", "FAILED", "MISSING_OUTPUT_NAME", "output_name missing"},
        {"{\"input_bytes_base64\":\"aGk=\",\"output_kind\":\"file\",\"output_file_path\":" + JP(L"exists.bin") +
             ",\"overwrite\":false}",
         "ERROR", "TARGET_EXISTS",
         "Output file already exists and overwrite is false: " + HTP_WideToUtf8(P(L"exists.bin"))},
        // A folder cannot take the bytes.
        {"{\"input_bytes_base64\":\"aGk=\",\"output_kind\":\"file\",\"output_file_path\":" + J(dir_) + "}", "ERROR",
         "OUTPUT_BYTES_WRITE_FAILED", "write failed"},
        {"{\"text\":\"x\",\"output_memory_key\":\"k\",\"output_file_path\":" + JP(L"o.txt") + "}", "ERROR",
         "OUTPUT_SAVE_FAILED", "Specify only one output target: output_memory_key OR output_file_path."},
    };
    for (const Case& c : cases) {
        Answer a(Call(kTool, c.args));
        EXPECT_EQ(c.status, a.status) << c.args;
        // The whole error text must match, so the tool name and message are checked together with
        // the code.
        EXPECT_EQ(ToolErr(kTool, c.code, c.message), a.text) << c.args;
    }
    // Refused calls must leave nothing behind: the old file content stays and the memory key is
    // not created.
    EXPECT_EQ("old", Bytes(L"exists.bin"));
    EXPECT_EQ("<missing>", Memory("k"));
}

// The answer and the stored output are two separate things: a target receives the plain output
// even when the answer is a JSON payload.
TEST_F(EchoTest, OutputRoutingToMemoryAndFile) {
    {
        // output_kind is matched without regard to case, here together with the specific key
        // argument instead of output_name.
        Answer a(Call(kTool, R"({"text":"hello","output_kind":"Memory","output_memory_key":"dest"})"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        EXPECT_EQ("memory", a.Resp("io.outcome.output.kind"));
        EXPECT_EQ("dest", a.Resp("io.outcome.output.name"));
        EXPECT_EQ("true", a.Resp("io.outcome.status.written"));
        EXPECT_EQ("hello", Memory("dest"));
    }
    {
        // The JSON payload is the answer; the file gets the plain output text, in UTF-16LE with CRLF.
        Answer a(Call(kTool,
                      "{\"text\":\"a\\nb\",\"return_format\":\"json\",\"output_encoding\":\"unicode\","
                      "\"output_newline\":\"crlf\",\"output_file_path\":" +
                          JP(L"out.txt") + "}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        // The newline and encoding options apply to the file only; the payload still shows the
        // single \n.
        EXPECT_EQ("a\nb", a.Get("echo.output_text"));
        EXPECT_EQ("file", a.Resp("io.outcome.output.kind"));
        EXPECT_EQ("true", a.Resp("io.outcome.status.verified"));
        const std::string bytes = Bytes(L"out.txt");
        // The explicit length 8 is needed because the literal contains zero bytes and would
        // otherwise end after "a". The four characters a, CR, LF and b take two bytes each, low
        // byte first.
        const std::string expected("a\0\r\0\n\0b\0", 8);
        // The content passes with or without the byte order mark FF FE in front.
        EXPECT_TRUE(bytes == expected || bytes == std::string("\xFF\xFE", 2) + expected)
            << "got " << bytes.size() << " bytes";
    }
    {
        // Raw bytes to a file, replaced atomically.
        Put(L"raw.bin", "previous");
        // AAEC decodes to the bytes 0, 1 and 2, so a zero comes first and any handling as a C
        // string would write an empty file.
        Answer a(Call(kTool, "{\"input_bytes_base64\":\"AAEC\",\"output_kind\":\"file\",\"output_file_path\":" +
                                 JP(L"raw.bin") + "}"));
        ASSERT_EQ("COMPLETED", a.status) << a.text;
        // The old content was longer than three bytes, so equality also shows that none of it is
        // left at the end.
        EXPECT_EQ(std::string("\0\1\2", 3), Bytes(L"raw.bin"));
        EXPECT_EQ("file", a.Resp("io.outcome.output.kind"));
        EXPECT_EQ("true", a.Resp("io.outcome.status.written"));
    }
}

}  // namespace
