/*
 * Checks the lower-level argument readers, which take a document handle and a full dotted path and
 * report through a status or a bool. The fixture parses one document with a member for each shape
 * of interest, and tables run the readers over it. The tests at the end build their own documents:
 * one holds a very large string, the others show how a synonym is copied into an empty query.
 * Handles here are plain numbers, so each test or the fixture must free its own.
 */
#include <gtest/gtest.h>

#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/tool_io_args.h"

namespace {

using iofix::Args;

const char kA[] = "params.arguments.";

// The readers under test want the whole path, while Args is given only the arguments object, so
// "s" has to become "params.arguments.s".
std::string P(const char* name) {
    return std::string(kA) + name;
}

class ToolIoArgs : public ::testing::Test {
  protected:
    void SetUp() override {
        // "missing" must never become a member: the tables use it for the absent case.
        doc_ = Args(
            L"{\"s\":\"  hi  \",\"blank\":\"   \",\"n\":42,\"half\":0.5,\"zero\":0,\"two\":2,\"t\":true,\"nul\":null,"
            L"\"arr\":[1,2],\"empty\":{},\"po\":{\"path\":\"C:\\\\x.txt\"},\"pabs\":{\"abs\":5,\"path\":\"p\"},"
            L"\"pobj\":{\"abs\":{}},\"mk\":{\"name\":\"key1\"},\"mn\":17,\"tv\":{\"value\":\"inner\"},"
            L"\"tvn\":{\"value\":null},\"to\":{\"a\":1},\"yes\":\" Yes \",\"off\":\"off\",\"maybe\":\"maybe\"}");
    }
    // doc_ is a bare handle with no owner object, so it is freed here, also after a failed check.
    void TearDown() override { W_JSON_FreeHandle(doc_); }
    int32_t doc_ = 0;
};

TEST_F(ToolIoArgs, TextReadersAndTheirStatuses) {
    struct Case {
        const char* reader;  // J string, P path, M memory key, A any value
        const char* name;
        int32_t allowEmpty;
        int32_t status;
        const char* text;
    };
    // Status 1 is read, 2 empty, 0 absent and -1 the wrong type; the any-value reader reports
    // absent as -2. Null stays at 2 in that reader even with allowEmpty set, also when it sits
    // inside "value" as in "tvn". An object without a "value" member, such as "to", comes back
    // whole as JSON text.
    const Case cases[] = {
        {"J", "s", 0, 1, "  hi  "},     {"J", "blank", 0, 2, ""},
        {"J", "blank", 1, 1, "   "},    {"J", "n", 0, -1, ""},
        {"J", "t", 0, -1, ""},          {"J", "nul", 0, -1, ""},
        {"J", "empty", 0, -1, ""},      {"J", "missing", 0, 0, ""},
        {"P", "po", 0, 1, "C:\\x.txt"},  // an object's "path" member
        {"P", "pabs", 0, -1, ""},        // "abs" is a number: stops before "path"
        {"P", "pobj", 0, -1, ""},       {"P", "empty", 0, -1, ""},
        {"P", "arr", 0, -1, ""},        {"P", "missing", 0, 0, ""},
        {"M", "mk", 0, 1, "key1"},      {"M", "mn", 0, 1, "17"},
        {"M", "arr", 0, 1, "[1,2]"},    {"M", "empty", 0, -1, ""},
        {"A", "tv", 0, 1, "inner"},     {"A", "to", 0, 1, "{\"a\":1}"},
        {"A", "nul", 1, 2, ""},         {"A", "tvn", 1, 2, ""},
        {"A", "t", 0, 1, "true"},       {"A", "arr", 0, 1, "[1,2]"},
        {"A", "missing", 0, -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " " + c.name);
        // Starting from "stale" shows that each reader clears the text when it refuses.
        std::string text = "stale";
        int32_t status = 99;
        switch (c.reader[0]) {
            case 'J':
                status = INT_IO_ReadJsonStringByPath(doc_, P(c.name), c.allowEmpty, text);
                break;
            case 'P':
                status = INT_IO_ReadPathArg(doc_, P(c.name), c.allowEmpty, text);
                break;
            case 'M':
                status = INT_IO_ReadMemoryKeyArg(doc_, P(c.name), c.allowEmpty, text);
                break;
            default:
                status = INT_IO_ReadJsonTextAnyByPath(doc_, P(c.name), c.allowEmpty, text);
                break;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(ToolIoArgs, BooleanReaders) {
    struct Case {
        const char* name;
        // 7 is no boolean result, so seeing it proves that the default was returned.
        int32_t byPath;  // INT_IO_ReadJsonBoolByPath with default 7
        bool strictOk;   // INT_IO_ReadJsonBoolStrict with default 1
        int32_t strictValue;
    };
    // The lenient reader takes a nonzero number as true, so 0.5 and 2 give 1; the strict one
    // refuses both. "missing" is accepted by the strict reader with its default, while "maybe" and
    // null are refused.
    const Case cases[] = {
        {"t", 1, true, 1},    {"zero", 0, true, 0},    {"half", 1, false, 1},  {"two", 1, false, 1},
        {"yes", 1, true, 1},  {"off", 0, true, 0},     {"maybe", 7, false, 1}, {"nul", 7, false, 1},
        {"arr", 7, false, 1}, {"missing", 7, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(INT_IO_ReadJsonBoolByPath(doc_, P(c.name), 7), c.byPath);
        int32_t value = -1;
        EXPECT_EQ(INT_IO_ReadJsonBoolStrict(doc_, P(c.name), 1, value), c.strictOk);
        // After a refusal the value still holds the default 1 and not the initial -1, so only the
        // returned bool tells the two cases apart.
        EXPECT_EQ(value, c.strictValue);
    }
}

TEST_F(ToolIoArgs, AsTextAndTolerantReaders) {
    std::string text;
    EXPECT_TRUE(INT_IO_ReadJsonAsText(doc_, P("n"), text, 0));
    EXPECT_EQ(text, "42");
    EXPECT_TRUE(INT_IO_ReadJsonAsText(doc_, P("t"), text, 0));
    EXPECT_EQ(text, "true");
    // The last argument decides whether null is accepted: 0 refuses it, 1 takes it.
    EXPECT_FALSE(INT_IO_ReadJsonAsText(doc_, P("nul"), text, 0));
    EXPECT_TRUE(INT_IO_ReadJsonAsText(doc_, P("nul"), text, 1));
    EXPECT_TRUE(INT_IO_ReadJsonAsText(doc_, P("to"), text, 0));
    EXPECT_EQ(text, "{\"a\":1}");

    std::string code;
    std::wstring message;
    EXPECT_TRUE(INT_IO_ReadJsonValueTolerant(doc_, P("n"), text, code, message));
    EXPECT_EQ(text, "");  // numbers have no string value here
    EXPECT_TRUE(INT_IO_ReadJsonValueTolerant(doc_, P("arr"), text, code, message));
    EXPECT_EQ(text, "[1,2]");
    // The failure names the full path, not just the last member, so the message shows where the
    // reader looked.
    EXPECT_FALSE(INT_IO_ReadJsonValueTolerant(doc_, P("missing"), text, code, message));
    EXPECT_EQ(code, "NOT_FOUND");
    EXPECT_EQ(message, L"Path not found: params.arguments.missing");
}

// A string the size of a large request reads whole; beyond 12,500,000 characters it once read as "".
TEST(ToolIoArgsLarge, StringOfThirteenMillionCharactersReadsWhole) {
    const int32_t doc = Args(L"{\"big\":\"" + std::wstring(13000000, L'x') + L"\"}");
    // Stops the test if parsing failed, since the size checks below would then say nothing about
    // the readers.
    ASSERT_GT(doc, 0);
    std::string text;
    EXPECT_EQ(INT_IO_ReadJsonStringByPath(doc, P("big"), 0, text), 1);
    EXPECT_EQ(text.size(), 13000000u);
    // The second reader gets the same string, so a length limit in either of them would show.
    int32_t status = -1;
    EXPECT_TRUE(INT_IO_ReadStringArg(doc, P("big"), text, status));
    EXPECT_EQ(text.size(), 13000000u);
    W_JSON_FreeHandle(doc);
}

TEST(ToolIoArgsQuery, PromotesTheFirstSynonymOnlyWhenQueryIsEmpty) {
    // The blank query counts as empty and so does "text", so the copy comes from "prompt". Its
    // outer blanks survive: the value is tested for blankness but not trimmed.
    int32_t doc = Args(L"{\"query\":\"  \",\"text\":\"\",\"prompt\":\" ask me \"}");
    EXPECT_TRUE(INT_IO_PromoteQueryAlias(doc));
    EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"params.arguments.query")), " ask me ");
    // doc is reused for the next case, so the old handle has to be freed before it is overwritten.
    W_JSON_FreeHandle(doc);
    doc = Args(L"{\"query\":\"keep\",\"prompt\":\"other\"}");
    EXPECT_FALSE(INT_IO_PromoteQueryAlias(doc));
    EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"params.arguments.query")), "keep");
    W_JSON_FreeHandle(doc);
    // Here "query" doesn't exist at all, so promoting has to create the member.
    doc = Args(L"{\"question\":\"q?\"}");
    EXPECT_TRUE(INT_IO_PromoteQueryAlias(doc));
    EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"params.arguments.query")), "q?");
    W_JSON_FreeHandle(doc);
}

}  // namespace
