// Tool-argument readers.
#include "json_fixture.h"

namespace {
const wchar_t kArgs[] =
    L"{\"params\":{\"arguments\":{\"t1\":\"true\",\"t2\":\" TRUE \",\"t3\":\"1\",\"f1\":\"false\",\"f2\":\"0\","
    L"\"yes\":\"yes\",\"bt\":true,\"bf\":false,\"n0\":0.0,\"n2\":2,\"nul\":null,\"obj\":{\"k\":1},\"arr\":[3,4],"
    L"\"big\":3e9,\"neg\":-5,\"half\":2.5,\"txt\":\"42\",\"mix\":[\"a\",\"\",3,null,true],\"q\":\"\\\"quoted\\\"\","
    L"\"esc\":\"a\\\\nb\",\"list\":\"[A, \\\"b\\\" ,c]\",\"pad\":\"  hi  \",\"sub\":{\"x.y\":7}}}}";
}

TEST_F(JsonTest, ReadArgBoolean) {
    const int32_t doc = Doc(kArgs);
    struct Case {
        const char* arg;
        int32_t strict;
        int32_t def;
        int32_t value;
        int32_t status;
        int32_t result;
    };
    const Case cases[] = {
        {"t1", 0, 0, 1, 0, 1},      {"t2", 0, 0, 1, 0, 1},  {"t3", 0, 0, 1, 0, 1},  {"f1", 0, 1, 0, 0, 1},
        {"f2", 0, 1, 0, 0, 1},      {"yes", 0, 1, 1, 4, 0}, {"yes", 0, 0, 0, 4, 0}, {"t1", 1, 0, 0, 4, 0},
        {"n0", 0, 1, 0, 0, 1},      {"n2", 0, 0, 1, 0, 1},  {"n2", 1, 0, 0, 4, 0},  {"nul", 0, 1, 0, 0, 1},
        {"obj", 0, 0, 0, 4, 0},     {"arr", 0, 0, 0, 4, 0}, {"bt", 1, 0, 1, 0, 1},  {"missing", 0, 1, 1, 1, 0},
        {"missing", 0, 5, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        int32_t value = 9;
        int32_t status = 9;
        const int32_t result = JSON_ReadArgBoolean(doc, std::string("params.arguments.") + c.arg, value, 0, 0, 0,
                                                   c.strict, c.def, &status);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(result, c.result);
    }
    int32_t value = 0;
    int32_t status = 0;
    EXPECT_EQ(JSON_ReadArgBoolean(doc, "params.arguments.bf", value, 0, 1, 0, 0, 0, &status), 0);
    EXPECT_EQ(status, 1);  // must be true
    EXPECT_EQ(JSON_ReadArgBoolean(0, "params.arguments.bt", value, 0, 0, 0, 0, 0, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(JSON_ReadArgBoolean(doc, "params.arguments.bt", value), 1);  // no status output
    EXPECT_EQ(value, 1);
}

TEST_F(JsonTest, ReadArgNumber) {
    const int32_t doc = Doc(kArgs);
    struct Case {
        const char* arg;
        int32_t minimum;
        int32_t maximum;
        int32_t allowArray;
        int32_t sumArray;
        int32_t value;
        int32_t status;
        int32_t result;
    };
    const int32_t kDefault = 77;
    const Case cases[] = {
        {"big", 1, 100, 0, 0, 100, 0, 1},
        {"n0", 1, 100, 0, 0, 1, 0, 1},
        {"txt", 1, 100, 0, 0, 42, 0, 1},
        {"half", 1, 100, 0, 0, 2, 0, 1},
        {"nul", 1, 100, 0, 0, 1, 0, 1},
        {"obj", 1, 100, 0, 0, kDefault, 4, 0},
        {"arr", 1, 100, 0, 0, kDefault, 5, 0},
        {"arr", 1, 100, 1, 0, 3, 0, 1},
        {"arr", 1, 100, 1, 1, 7, 0, 1},
        {"neg", 0, 0, 0, 0, 0, 0, 1},
        {"neg", -2147483647, 0, 0, 0, -5, 0, 1},
        {"big", 0, 0, 0, 0, 2147483647, 0, 1},
        {"bt", 0, 0, 0, 0, 1, 0, 1},
        {"yes", 0, 0, 0, 0, 0, 0, 1},
        {"missing", 0, 0, 0, 0, kDefault, 1, 0},
        {"arr[1]", 0, 0, 0, 0, 4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        int32_t value = 9;
        int32_t status = 9;
        const int32_t result = JSON_ReadArgNumber(doc, std::string("params.arguments.") + c.arg, value, 0, c.minimum,
                                                  c.maximum, 0, c.allowArray, c.sumArray, 0, kDefault, &status);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(result, c.result);
    }
    int32_t value = 0;
    EXPECT_EQ(JSON_ReadArgNumber(doc, "params.arguments.n2", value), 1);
    EXPECT_EQ(value, 2);
}

TEST_F(JsonTest, ReadArgString) {
    const int32_t doc = Doc(kArgs);
    struct Case {
        const char* arg;
        int32_t required;
        int32_t allowArray;
        int32_t allowObject;
        int32_t unescape;
        const char* delimiter;
        const char* text;
        int32_t status;
        int32_t result;
    };
    const Case cases[] = {
        {"half", 0, 0, 0, 0, "", "2.5", 0, 1},     {"bt", 0, 0, 0, 0, "", "true", 0, 1},
        {"nul", 0, 0, 0, 0, "", "", 0, 1},         {"nul", 1, 0, 0, 0, "", "", 1, 0},
        {"mix", 0, 1, 0, 0, "", "a,3,true", 0, 1}, {"mix", 0, 1, 0, 0, " | ", "a | 3 | true", 0, 1},
        {"mix", 0, 0, 0, 0, "", "", 4, 0},         {"obj", 0, 0, 1, 0, "", "{\"k\":1}", 0, 1},
        {"obj", 0, 0, 0, 0, "", "", 4, 0},         {"q", 0, 0, 0, 0, "", "quoted", 0, 1},
        {"pad", 0, 0, 0, 0, "", "hi", 0, 1},       {"esc", 0, 0, 0, 0, "", "a\\nb", 0, 1},
        {"esc", 0, 0, 0, 1, "", "a\nb", 0, 1},     {"missing", 0, 0, 0, 0, "", "", 1, 0},
        {"sub.x.y", 0, 0, 0, 0, "", "", 1, 0},  // the dot form cannot name a key with a dot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        std::string text = "stale";
        int32_t status = 9;
        const int32_t result = JSON_ReadArgString(doc, std::string("params.arguments.") + c.arg, text, 0, c.required,
                                                  c.allowArray, c.allowObject, c.unescape, 0, c.delimiter, &status);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(result, c.result);
    }
    std::string text;
    EXPECT_EQ(JSON_ReadArgString(doc, "params.arguments.txt", text), 1);
    EXPECT_EQ(text, "42");
}

TEST_F(JsonTest, ReadArgDouble) {
    const int32_t doc = Doc(kArgs);
    struct Case {
        const char* path;
        int32_t expectedType;
        int32_t required;
        int32_t allowNull;
        int32_t checkType;
        int32_t checkBounds;
        double value;
        int32_t status;
        int32_t result;
    };
    const Case cases[] = {
        {"params.arguments.half", 0, 0, 0, 0, 0, 2.5, 0, 1},
        {"/params/arguments/half", 0, 0, 0, 0, 0, 2.5, 0, 1},
        {"params.arguments.big", 0, 0, 0, 0, 1, 3e9, 4, 0},
        {"params.arguments.missing", 0, 0, 0, 0, 0, -1.5, 0, 1},
        {"params.arguments.missing", 0, 1, 0, 0, 0, -1.5, 2, 0},
        {"params.arguments.nul", 0, 0, 1, 0, 0, 0.0, 0, 1},
        {"params.arguments.nul", 0, 0, 0, 0, 0, -1.5, 5, 0},
        {"params.arguments.yes", 0, 0, 0, 0, 0, -1.5, 5, 0},
        {"params.arguments.bt", 0, 0, 0, 0, 0, -1.5, 5, 0},
        {"params.arguments.txt", 0, 0, 0, 0, 0, 42.0, 0, 1},
        {"params.arguments.txt", 4, 0, 0, 1, 0, -1.5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        double value = 99;
        int32_t status = 9;
        const int32_t result = JSON_ReadArgDouble(doc, c.path, value, c.expectedType, 0.0, 5.0, c.required, c.allowNull,
                                                  c.checkType, c.checkBounds, -1.5, &status);
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(JsonTest, PathToPointerAndHelpers) {
    struct Case {
        const char* path;
        const wchar_t* pointer;
    };
    const Case cases[] = {
        {"params.arguments.items[2].name", L"/params/arguments/items/2/name"},
        {"a.b/c", L"/a/b~1c"},
        {"a~b", L"/a~0b"},
        {" a . b ", L"/a/b"},
        {"a[ 0 ]", L"/a/0"},
        {"caf\xC3\xA9", L"/caf\u00E9"},
        {"a[01]", L""},
        {"a..[x]", L""},
        {"a[1.0]", L""},
        {"a[-1]", L""},
        {"a[", L""},
        {"a. .b", L""},
        {"   ", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JSON_PathToPointer(c.path), c.pointer) << c.path;
    }

    int32_t value = 250;
    int32_t clamped = 0;
    EXPECT_EQ(JSON_ValidateBoundsAndClamp(value, 1, 100, 0, clamped), 6);
    EXPECT_EQ(value, 250);
    EXPECT_EQ(JSON_ValidateBoundsAndClamp(value, 1, 100, 1, clamped), 0);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(clamped, 1);
    int32_t status = 0;
    value = 5;
    JSON_ValidateAndLog(value, "  ", 0, 1, 1, 0, nullptr, &status);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(value, 5);
    JSON_ValidateAndLog(value, "p", 0, 0, 0, 0, &clamped, &status);  // maximum 0 means no upper bound
    EXPECT_EQ(status, 0);
    EXPECT_EQ(clamped, 0);

    const int32_t doc = Doc(kArgs);
    EXPECT_EQ(JSON_ArgListContains(doc, L"params.arguments.list", "a"), 1);
    EXPECT_EQ(JSON_ArgListContains(doc, L"params.arguments.list", "B"), 1);
    EXPECT_EQ(JSON_ArgListContains(doc, L"params.arguments.list", "d"), 0);
    EXPECT_EQ(JSON_ArgListContains(doc, L"params.arguments.missing", "a"), 0);
    EXPECT_EQ(W_JSON_ArrayGetLengthEx(doc, L"params.arguments.mix"), 5);
}
