/*
 * Checks the readers that fetch a typed value from a JSON document by path and return the caller's
 * default when there is no usable value. The fixture parses one document for each test and frees
 * it afterwards. The defaults 99, 7 and "d" match nothing in the document, so a fallback cannot be
 * mistaken for a value.
 */
#include <gtest/gtest.h>

#include "config/text_utils.h"
#include "json/json.h"

namespace {

class JsonReaders : public testing::Test {
  protected:
    void SetUp() override {
        doc_ = W_JSON_ParseString(
            L"{\"n\":42,\"neg\":-7.5,\"s125\":\"12.5\",\"s135\":\"13.5\",\"word\":\"abc\",\"t\":true,\"f\":false,"
            L"\"nul\":null,\"obj\":{\"a\":1},\"arr\":[1],\"yes\":\"Yes\",\"two\":2,\"zero\":0,\"empty\":\"\","
            L"\"lead\":\"  8 apples\"}");
        ASSERT_GT(doc_, 0);
    }
    void TearDown() override { W_JSON_FreeHandle(doc_); }
    int32_t doc_ = 0;
};

TEST_F(JsonReaders, Long) {
    struct Case {
        const wchar_t* path;
        int32_t expected;
    };
    // Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -7.5 gives -8. Text is
    // read up to its leading number, and "abc" gives 0, not the default.
    const Case cases[] = {
        {L"missing", 99}, {L"n", 42},   {L"neg", -8}, {L"s125", 12}, {L"s135", 14},  {L"word", 0}, {L"t", 1},
        {L"f", 0},        {L"nul", 99}, {L"obj", 99}, {L"arr", 99},  {L"empty", 99}, {L"lead", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        EXPECT_EQ(UTL_JsonGetLongByPath(doc_, c.path, 99), c.expected);
    }
    EXPECT_EQ(UTL_JsonGetLongByPath(0, L"n", 5), 5);
}

TEST_F(JsonReaders, Bool) {
    struct Case {
        const wchar_t* path;
        int32_t expected;
    };
    // The default comes back as given, 7 and not 1. Any number other than zero is true.
    const Case cases[] = {
        {L"missing", 7}, {L"t", 1},    {L"f", 0},   {L"yes", 1}, {L"two", 1},
        {L"zero", 0},    {L"word", 0}, {L"obj", 7}, {L"arr", 7}, {L"nul", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        EXPECT_EQ(UTL_JsonGetBoolByPath(doc_, c.path, 7), c.expected);
    }
}

TEST_F(JsonReaders, StringOrDefault) {
    EXPECT_EQ(UTL_JsonGetStringOrDefault(doc_, L"word", L"d"), L"abc");
    EXPECT_EQ(UTL_JsonGetStringOrDefault(doc_, L"empty", L"d"), L"");
    // Numbers and booleans are not turned into text.
    EXPECT_EQ(UTL_JsonGetStringOrDefault(doc_, L"n", L"d"), L"d");
    EXPECT_EQ(UTL_JsonGetStringOrDefault(doc_, L"t", L"d"), L"d");
    EXPECT_EQ(UTL_JsonGetStringOrDefault(doc_, L"missing", L"d"), L"d");
    EXPECT_EQ(UTL_JsonGetStringOrDefault(0, L"word", L"d"), L"d");
}

}  // namespace
