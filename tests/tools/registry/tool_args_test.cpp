/*
 * Checks how tool arguments are read out of a parsed request. One shared JSON document mixes
 * strings, numbers, flags, null, an array and an object, and the tests wrap its handle in a
 * ToolArgs and read the same members through different readers, so the differences between those
 * readers show side by side. Most checks walk a table of member name and expected result. Output
 * variables often start with a stale value, so a reader that leaves them alone on refusal fails.
 * Some tests parse a further document for shapes the shared one lacks.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "json/json_doc.h"
#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/tool_args.h"

namespace {

// GoogleTest builds a new fixture for each test, so each one parses its own document. ToolArgs is
// made from the bare handle that doc_.get() returns, so doc_ must not be reset while a test still
// reads through it.
class ToolArgsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tables below share these members, so changing a value here changes several tests.
        // "absent" must stay out of the document: it stands for the missing argument throughout.
        doc_.reset(iofix::Args(
            L"{\"s\":\"  hi  \",\"q\":\" \\\"quoted\\\" \",\"blank\":\"   \",\"n\":42,\"neg\":-7,\"frac\":2.9,"
            L"\"big\":99999,\"ntext\":\" 12 \",\"word\":\"abc\",\"t\":true,\"f\":false,\"nul\":null,\"arr\":[1,2],"
            L"\"obj\":{\"a\":1},\"yes\":\" Yes \",\"one\":\"1\",\"off\":\"OFF\",\"maybe\":\"maybe\",\"two\":2,"
            L"\"dtext\":\"2.5\",\"output.kind\":\"x\"}"));
    }
    JsonDoc doc_;
};

TEST_F(ToolArgsTest, TextIsTrimmedAndTakesScalarsButNotContainers) {
    struct Case {
        const char* name;
        ArgStatus status;
        const char* text;
    };
    // For "q" the blanks go first and then the quotes: ` "quoted" ` becomes `"quoted"` and then
    // `quoted`. "blank" trims down to nothing but still counts as read.
    const Case cases[] = {
        {"s", ArgStatus::kRead, "hi"},      {"q", ArgStatus::kRead, "quoted"},  // one pair of quotes goes
        {"blank", ArgStatus::kRead, ""},    {"n", ArgStatus::kRead, "42"},      {"t", ArgStatus::kRead, "true"},
        {"arr", ArgStatus::kWrongType, ""}, {"obj", ArgStatus::kWrongType, ""}, {"absent", ArgStatus::kMissing, ""},
    };
    const ToolArgs args(doc_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "stale";
        EXPECT_EQ(args.ReadText(c.name, text), c.status);
        EXPECT_EQ(text, c.text);
        // Missing and wrong type both give the fallback, but a blank argument gives "" and not
        // "fb", because its status is kRead.
        EXPECT_EQ(args.Text(c.name, "fb"), c.status == ArgStatus::kRead ? std::string(c.text) : "fb");
    }
}

TEST_F(ToolArgsTest, ExactTextKeepsBlanksAndRefusesOtherTypes) {
    struct Case {
        const char* name;
        int32_t status;
        const wchar_t* text;
    };
    // Status 1 means a string was read, -1 that the member exists with another type, and 0 that it
    // is absent. Null counts as another type, not as absent.
    const Case cases[] = {
        {"s", 1, L"  hi  "}, {"blank", 1, L"   "}, {"n", -1, L""}, {"nul", -1, L""}, {"absent", 0, L""},
    };
    const ToolArgs args(doc_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text = L"stale";
        EXPECT_EQ(args.ReadExact(c.name, text), c.status);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(args.WideText(c.name, L"fb"), c.status == 1 ? std::wstring(c.text) : L"fb");
    }
    // String follows ReadExact: the blanks stay, and the number 42 gives the fallback where Text
    // would give "42".
    EXPECT_EQ(args.String("s", "fb"), "  hi  ");
    EXPECT_EQ(args.String("n", "fb"), "fb");
}

TEST_F(ToolArgsTest, ValueTextGivesScalarsUntouchedAndNothingForNullOrContainers) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"s", "  hi  "}, {"q", " \"quoted\" "},  // neither trimmed nor unquoted
        {"n", "42"},     {"frac", "2.9"},       {"t", "true"}, {"f", "false"},
        {"nul", ""},     {"arr", ""},           {"obj", ""},   {"absent", ""},
    };
    // ValueText reports no status, so a caller can't tell null, a container or an absent member
    // from an empty string.
    const ToolArgs args(doc_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(args.ValueText(c.name), c.text);
    }
}

TEST_F(ToolArgsTest, IntClampsAcceptsNumericTextAndFallsBackOnlyWhenUnreadable) {
    struct Case {
        const char* name;
        int32_t minimum;
        int32_t maximum;
        int32_t expected;
        bool read;
    };
    const Case cases[] = {
        {"n", 0, 100, 42, true},     {"big", 0, 1000, 1000, true},  // clamped, not refused
        {"neg", 1, 10, 1, true},     {"frac", 0, 10, 3, true},      // rounded to the nearest
        {"ntext", 0, 100, 12, true}, {"t", 0, 5, 1, true},         {"nul", 3, 9, 3, true},
        {"word", 5, 9, 5, true},     // null and words read as 0, then clamp
        {"big", 0, 0, 99999, true},  // maximum 0 means no upper bound
        {"arr", 0, 100, -1, false},  {"obj", 0, 100, -1, false},   {"absent", 0, 100, -1, false},
    };
    const ToolArgs args(doc_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback -1 lies below each minimum in the table, so getting it back shows that the
        // fallback itself is not clamped.
        EXPECT_EQ(args.Int(c.name, c.minimum, c.maximum, -1), c.expected);
        int32_t value = 77;
        EXPECT_EQ(args.ReadInt(c.name, c.minimum, c.maximum, value), c.read);
        // ReadInt takes no fallback: on refusal it overwrites the 77 with 0, so callers must test
        // the result before they use the value.
        EXPECT_EQ(value, c.read ? c.expected : 0);
    }
}

TEST_F(ToolArgsTest, LeadingIntTakesATextsLeadingNumberAndFallsBackOnNullAndEmpty) {
    // These values probe rounding and range. 12.5 and -3.5 are ties and go to the even neighbours
    // 12 and -4, where cutting off would give -3 and rounding away from zero would give 13. 5e12
    // doesn't fit 32 bits and stops at INT32_MAX.
    const JsonDoc lead(iofix::Args(L"{\"px\":\"12.5px\",\"huge\":5e12,\"half\":\" -3.5 \",\"empty\":\"\"}"));
    struct Case {
        int32_t doc;
        const char* name;
        int32_t expected;
    };
    // Blank and empty text differ here: "   " has no leading number and gives 0, while "" gives
    // the fallback -1.
    const Case cases[] = {
        {doc_.get(), "n", 42},
        {doc_.get(), "frac", 3},
        {doc_.get(), "ntext", 12},
        {doc_.get(), "t", 1},
        {doc_.get(), "f", 0},
        {doc_.get(), "word", 0},     // no leading number
        {doc_.get(), "big", 99999},  // no clamp
        {doc_.get(), "nul", -1},
        {doc_.get(), "blank", 0},
        {doc_.get(), "arr", -1},
        {doc_.get(), "obj", -1},
        {doc_.get(), "absent", -1},
        {lead.get(), "px", 12},
        {lead.get(), "huge", INT32_MAX},
        {lead.get(), "empty", -1},
        {lead.get(), "half", -4},  // halves to even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolArgs(c.doc).LeadingInt(c.name, -1), c.expected);
    }
}

TEST_F(ToolArgsTest, NumberReadsNumbersAndNumericTextElseTheFallback) {
    const ToolArgs args(doc_.get());
    EXPECT_DOUBLE_EQ(args.Number("frac", -1.0), 2.9);
    EXPECT_DOUBLE_EQ(args.Number("dtext", -1.0), 2.5);
    // Words and null give the fallback here, whereas Int reads both as 0 and then clamps.
    EXPECT_DOUBLE_EQ(args.Number("word", -1.0), -1.0);
    EXPECT_DOUBLE_EQ(args.Number("nul", -1.0), -1.0);
    EXPECT_DOUBLE_EQ(args.Number("absent", -1.0), -1.0);
}

TEST_F(ToolArgsTest, TheThreeFlagReadersDifferOnWordsAndNumbers) {
    struct Case {
        const char* name;
        bool flag;     // tolerant, fallback true
        bool boolean;  // narrow, fallback true
        int strict;    // -1 refused, else the value (fallback true)
    };
    // Null splits the readers: Flag keeps the fallback, Boolean gives false and ReadStrictFlag
    // refuses. The strict reader uses its fallback only for an absent member; one that is present
    // but unclear, such as 2 or "maybe", is refused.
    const Case cases[] = {
        {"t", true, true, 1},      {"f", false, false, 0},  {"yes", true, true, 1},  // only the tolerant
        {"one", true, true, 1},    {"off", false, true, 0},                          // readers know YES/OFF
        {"maybe", true, true, -1}, {"two", true, true, -1}, {"n", true, true, -1},
        {"nul", true, false, -1},  {"arr", true, true, -1}, {"absent", true, true, 1},
    };
    const ToolArgs args(doc_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(args.Flag(c.name, true), c.flag);
        EXPECT_EQ(args.Boolean(c.name, true), c.boolean);
        int32_t value = 9;
        const bool ok = args.ReadStrictFlag(c.name, true, value);
        EXPECT_EQ(ok, c.strict >= 0);
        if (ok) {
            EXPECT_EQ(value, c.strict);
        }
    }
    // With fallback true, the table can't show whether "maybe" was read as true or fell back.
    // Fallback false settles it: the word has no value of its own.
    EXPECT_FALSE(args.Flag("maybe", false));
    EXPECT_FALSE(args.Boolean("absent", false));
}

TEST_F(ToolArgsTest, ToolIoReadersKeepTheirStatusesUnderBareNames) {
    const ToolArgs args(doc_.get());
    std::string text;
    EXPECT_EQ(args.ReadIoText("s", false, text), 1);
    EXPECT_EQ(text, "  hi  ");  // not trimmed, unlike ReadText
    // Status 2 marks blank text where empty is not allowed. With the flag set, the same member
    // gives 1.
    EXPECT_EQ(args.ReadIoText("blank", false, text), 2);
    EXPECT_EQ(args.ReadIoText("blank", true, text), 1);
    EXPECT_EQ(args.ReadIoText("n", true, text), -1);
    EXPECT_EQ(args.ReadIoText("absent", true, text), 0);

    const JsonDoc named(iofix::Args(L"{\"p\":{\"path\":\"C:\\\\x.txt\"},\"k\":17}"));
    const ToolArgs io(named.get());
    EXPECT_EQ(io.ReadIoPath("p", text), 1);
    EXPECT_EQ(text, "C:\\x.txt");
    EXPECT_EQ(io.ReadIoMemoryKey("k", text), 1);
    EXPECT_EQ(text, "17");
    std::string code;
    std::wstring message;
    EXPECT_TRUE(io.ReadIoTolerant("k", text, code, message));
    EXPECT_FALSE(io.ReadIoTolerant("absent", text, code, message));
    EXPECT_FALSE(code.empty());
}

TEST_F(ToolArgsTest, PresenceCountsNullAndDottedNamesAreNested) {
    const ToolArgs args(doc_.get());
    EXPECT_TRUE(args.Has("nul"));
    EXPECT_FALSE(args.Has("absent"));
    // "output.kind" names a member "kind" of "output", not a member with a dot in its name.
    EXPECT_FALSE(args.Has("output.kind"));
    // The shared document has a member literally called "output.kind", yet no output target is
    // found. The nested "output" object below does count.
    EXPECT_FALSE(args.HasAny(kOutputTargetArgs));
    const JsonDoc nested(iofix::Args(L"{\"output\":{\"path\":\"C:\\\\o.txt\"}}"));
    EXPECT_TRUE(ToolArgs(nested.get()).HasAny(kOutputTargetArgs));
    EXPECT_EQ(ToolArgs::Path("output.kind"), "params.arguments.output.kind");
    // Handle 0 stands for no document: members read as absent and Int gives its fallback.
    EXPECT_FALSE(ToolArgs(0).Has("s"));
    EXPECT_EQ(ToolArgs(0).Int("n", 0, 10, 4), 4);
}

}  // namespace
