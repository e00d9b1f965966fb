/*
 * Checks the helpers that read tool arguments from a JSON document, normalize option words, and
 * carry bytes through Base64 and files. Args makes the given object reachable under
 * params.arguments, and its handle must live until the last read, then be freed. The readers
 * return a status and put the value in an out parameter: 1 for a value read, 0 for an absent one,
 * a negative number for a refusal. The option and file helpers answer with a bool instead.
 */
#include <gtest/gtest.h>

#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/tool_io_echo.h"

namespace {

using iofix::Args;

TEST(ToolIoEcho, ListsAndJsonText) {
    const int32_t doc = Args(
        L"{\"mixed\":[1,\"a\",null],\"nums\":[1,2.5,-3],\"bad\":[1,\"2\"],\"one\":{\"x\":1},"
        L"\"empty\":[]}");
    std::vector<std::string> list;
    int32_t count = -1;
    // The text list gives the bare string a, the JSON list keeps its quotes; null becomes the word
    // null in both.
    EXPECT_EQ(INT_Echo_ReadTextList(doc, "params.arguments.mixed", list, count), 1);
    EXPECT_EQ(list, (std::vector<std::string>{"1", "a", "null"}));
    EXPECT_EQ(INT_Echo_ReadJsonList(doc, "params.arguments.mixed", list, count), 1);
    EXPECT_EQ(list, (std::vector<std::string>{"1", "\"a\"", "null"}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(INT_Echo_ReadJsonList(doc, "params.arguments.empty", list, count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(INT_Echo_ReadJsonList(doc, "params.arguments.one", list, count), -1);
    EXPECT_EQ(INT_Echo_ReadTextList(doc, "params.arguments.absent", list, count), 0);
    std::vector<double> numbers;
    EXPECT_EQ(INT_Echo_ReadNumbers(doc, "params.arguments.nums", numbers, count), 1);
    EXPECT_EQ(numbers, (std::vector<double>{1, 2.5, -3}));
    // The array is well formed but its second element is the string "2", which is not converted to
    // a number; the whole read is refused with -2.
    EXPECT_EQ(INT_Echo_ReadNumbers(doc, "params.arguments.bad", numbers, count), -2);
    std::string text;
    EXPECT_EQ(INT_Echo_ReadJsonText(doc, "params.arguments.one", text), 1);
    EXPECT_EQ(text, "{\"x\":1}");
    EXPECT_EQ(INT_Echo_ReadJsonText(doc, "params.arguments.absent", text), 0);
    W_JSON_FreeHandle(doc);
}

TEST(ToolIoEcho, TypedArgumentsWithRequiredFlags) {
    const int32_t doc = Args(
        L"{\"n\":42,\"word\":{\"a\":1},\"b\":\"false\",\"bb\":[true],"
        L"\"output\":{\"name\":\"  out.txt \"}}");
    int32_t value = 0;
    int32_t present = 0;
    std::string error;
    // The arguments after the path are the default (7), the required flag, then the lower and
    // upper bounds. The lower bound is written as a subtraction because 2147483648 does not fit in
    // an int.
    EXPECT_EQ(INT_Echo_ReadIntArg(doc, "params.arguments.n", 7, 1, -2147483647 - 1, 2147483647, value, present, error),
              1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(INT_Echo_ReadIntArg(doc, "params.arguments.word", 7, 0, 0, 100, value, present, error), -1);
    EXPECT_EQ(error, "Invalid integer argument: params.arguments.word");
    EXPECT_EQ(INT_Echo_ReadIntArg(doc, "params.arguments.none", 7, 1, 0, 100, value, present, error), -2);
    EXPECT_EQ(error, "Missing required argument: params.arguments.none");
    EXPECT_EQ(INT_Echo_ReadIntArg(doc, "params.arguments.none", 7, 0, 0, 100, value, present, error), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(INT_Echo_ReadBoolArg(doc, "params.arguments.b", 1, 0, value, present, error), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(INT_Echo_ReadBoolArg(doc, "params.arguments.bb", 1, 0, value, present, error), -1);
    EXPECT_EQ(error, "Invalid boolean argument: params.arguments.bb");
    EXPECT_EQ(INT_Echo_ReadBoolArg(doc, "params.arguments.none", 5, 1, value, present, error), -2);
    // A default of 5 comes back as 1, so callers get 0 or 1 whatever default they pass.
    EXPECT_EQ(INT_Echo_ReadBoolArg(doc, "params.arguments.none", 5, 0, value, present, error), 0);
    EXPECT_EQ(value, 1);
    std::string target;
    EXPECT_EQ(INT_Echo_ReadOutputTarget(doc, target), 1);
    EXPECT_EQ(target, "out.txt");
    W_JSON_FreeHandle(doc);
}

TEST(ToolIoEcho, OptionWordsBase64AndFiles) {
    // A refused word still sets the output to utf8. "Unicode" selects utf16le, yet the word
    // "utf16le" itself is refused here.
    const std::tuple<const char*, bool, const char*> encodings[] = {
        {"", true, "utf8"},           {"UTF-8", true, "utf8"},    {" ansi ", true, "ansi"},
        {"Unicode", true, "utf16le"}, {"utf16le", false, "utf8"}, {"latin1", false, "utf8"},
    };
    for (const auto& c : encodings) {
        std::string out;
        EXPECT_EQ(INT_Echo_NormalizeEncoding(std::get<0>(c), out), std::get<1>(c)) << std::get<0>(c);
        EXPECT_EQ(out, std::get<2>(c));
    }
    std::string nl;
    EXPECT_TRUE(INT_Echo_NormalizeNewline(" crlf ", nl));
    EXPECT_EQ(nl, "CRLF");
    EXPECT_FALSE(INT_Echo_NormalizeNewline("NEL", nl));
    EXPECT_EQ(nl, "LF");

    // The explicit length of 10 keeps the leading zero byte, at which a plain C string would end.
    const std::string bytes("\x00\xFF\x10 binary", 10);
    const std::string b64 = INT_Echo_EncodeBase64(bytes);
    EXPECT_EQ(b64.find_first_of(" \r\n\t"), std::string::npos);
    EXPECT_EQ(INT_Echo_DecodeBase64(b64), bytes);
    EXPECT_EQ(INT_Echo_DecodeBase64("data:application/octet-stream;base64," + b64), bytes);

    iofix::Scratch dir(L"echo");
    EXPECT_TRUE(INT_Echo_WriteFileBytes(dir.PathUtf8(L"b.bin"), bytes));
    std::string back;
    EXPECT_TRUE(INT_Echo_ReadFileBytes(dir.PathUtf8(L"b.bin"), back));
    EXPECT_EQ(back, bytes);
    // The parent folder does not exist, and the write fails rather than creating it.
    EXPECT_FALSE(INT_Echo_WriteFileBytes(dir.PathUtf8(L"missing\\dir\\b.bin"), bytes));
    EXPECT_FALSE(INT_Echo_WriteFileBytes(" ", bytes));
    EXPECT_FALSE(INT_Echo_ReadFileBytes("", back));
}

}  // namespace
