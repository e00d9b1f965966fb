#include <gtest/gtest.h>

#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/io_args.h"
#include "tools/registry/outcome.h"

namespace {

TEST(OutcomePack, EncodingCodeReadsTheEncodingName) {
    // The pack the source reader fills: the name under "file_enc_mode", the number under "file_enc_id".
    EXPECT_EQ(UTL_EncodingCodeFromOutcome("file_enc_mode= UTF-16LE|file_enc_id=4"), 2);
    EXPECT_EQ(UTL_EncodingCodeFromOutcome("file_enc_mode=utf16be|file_enc_id=5"), 3);
    EXPECT_EQ(UTL_EncodingCodeFromOutcome("file_enc_mode=utf8bom|file_enc_id=2"), 1);
    EXPECT_EQ(UTL_EncodingCodeFromOutcome("file_enc_id=4"), 1);
}

TEST(OutcomePack, ValuesRoundTripThroughTheirEscapes) {
    const char* values[] = {"a|b=c%d", "%7C", "", "plain", "%25%3D|"};
    for (const char* v : values) {
        std::string pack;
        ASSERT_TRUE(INT_OutcomePack_Set(pack, "k", v));
        std::string back = "x";
        EXPECT_TRUE(INT_OutcomePack_Get(pack, "K", back)) << v;
        EXPECT_EQ(back, v);
    }
    std::string pack;
    INT_OutcomePack_Set(pack, "v", "a|b=c%d");
    EXPECT_EQ(pack, "v=a%7Cb%3Dc%25d");
    pack.clear();
    INT_OutcomePack_Set(pack, "v", "%7C");
    EXPECT_EQ(pack, "v=%257C");
}

TEST(OutcomePack, EachKeyOnceAtTheEnd) {
    std::string pack;
    INT_OutcomePack_Set(pack, "path_abs", "C:\\a");
    INT_OutcomePack_Set(pack, "  kind ", "text");
    INT_OutcomePack_Set(pack, "PATH_ABS", "C:\\b");
    EXPECT_EQ(pack, "kind=text|PATH_ABS=C:\\b");
    std::string v;
    EXPECT_TRUE(INT_OutcomePack_Get(pack, "path_abs", v));
    EXPECT_EQ(v, "C:\\b");
    EXPECT_FALSE(INT_OutcomePack_Set(pack, "  ", "x"));
    EXPECT_EQ(pack, "kind=text|PATH_ABS=C:\\b");
    INT_OutcomePack_Remove(pack, "Kind");
    EXPECT_EQ(pack, "PATH_ABS=C:\\b");
}

TEST(OutcomePack, LookupsThatFindNothing) {
    std::string v = "x";
    EXPECT_FALSE(INT_OutcomePack_Get(INT_IO_EmptyText(), "k", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(INT_OutcomePack_Get("k=1", " ", v));
    EXPECT_FALSE(INT_OutcomePack_Get("xk=1", "k", v));  // a key that merely ends with the name
    // An entry without "=" written by other code: never found, removed only by its whole text.
    std::string pack = "flag|k=1";
    EXPECT_FALSE(INT_OutcomePack_Get(pack, "flag", v));
    INT_OutcomePack_Remove(pack, "fla");
    EXPECT_EQ(pack, "flag|k=1");
    INT_OutcomePack_Remove(pack, "FLAG");
    EXPECT_EQ(pack, "k=1");
}

TEST(ResultPayloads, FailureTextHasOneShape) {
    regfix::Build({});
    struct Case {
        int32_t doc;
        const char* status;
        const char* text;
        bool isError;
    };
    const Case cases[] = {
        {MCP_IO_FailedResponse("T", "C", "M"), "FAILED", "Error executing tool 'T' (Code: C): M", true},
        {MCP_IO_ErrorResponse("T", "C", ""), "ERROR", "Error executing tool 'T' (Code: C): ", true},
        {MCP_IO_FailedResponse("Fil\xC3\xA9", "X", "\xE2\x82\xAC"), "FAILED",
         "Error executing tool 'Fil\xC3\xA9' (Code: X): \xE2\x82\xAC", true},
        {MCP_IO_CompletedResponseW(L"done \u20AC"), "COMPLETED", "done \xE2\x82\xAC", false},
        {MCP_IO_CompletedResponse("caf\xE9"), "COMPLETED", "caf\xC3\xA9", false},  // ANSI 1252 in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_GT(c.doc, 0);
        EXPECT_EQ(regfix::Str(c.doc, L"status"), c.status);
        EXPECT_EQ(regfix::Str(c.doc, L"content[0].type"), "text");
        EXPECT_EQ(regfix::Str(c.doc, L"content[0].text"), c.text);
        EXPECT_EQ(regfix::Raw(c.doc, L"isError") == "true", c.isError);
        W_JSON_FreeHandle(c.doc);
    }
}

TEST(InlineArguments, BridgeKeysAndPathLikeNamesAreLeftOut) {
    regfix::Build({});
    int32_t doc = regfix::Request(
        L"{\"params\":{\"arguments\":{\"tool_name\":\"X\",\"pattern\":\"*a*\",\"limit\":5,\"Arguments\":{},"
        L"\"obj\":{\"b\":[1,null]}}}}");
    EXPECT_EQ(MCP_IO_CollectInlineArgs(doc), "{\"limit\":5,\"obj\":{\"b\":[1,null]},\"pattern\":\"*a*\"}");
    W_JSON_FreeHandle(doc);
    doc = regfix::Request(L"{\"params\":{\"arguments\":{\"tool_name\":\"X\"}}}");
    EXPECT_EQ(MCP_IO_CollectInlineArgs(doc), "");
    W_JSON_FreeHandle(doc);
    doc = regfix::Request(L"{\"params\":{\"arguments\":[1]}}");
    EXPECT_EQ(MCP_IO_CollectInlineArgs(doc), "");
    EXPECT_EQ(INT_IO_ArgExists(doc, "params.arguments"), 1);
    EXPECT_FALSE(INT_IO_NodeExists(doc, ""));
    W_JSON_FreeHandle(doc);
}

}  // namespace
