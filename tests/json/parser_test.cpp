// JSON text to documents.
#include <cstring>

#include "json/internal.h"
#include "json_fixture.h"

// Checks how JSON text becomes a document. Accepted texts are parsed and written back in compact
// form, refused ones are compared by code and message, and single parser steps are called directly
// at a position. W_JSON_ParseString returns a handle, or 0 with the reason in the last error, and
// a failed parse must give back the nodes it made. Called without a text, it falls back on the
// last HTTP reply, which a test can supply through a hook. Positions are 1-based throughout.
TEST_F(JsonTest, ParsesValidTexts) {
    struct Case {
        const wchar_t* text;
        const wchar_t* compact;  // the document written back
    };
    // Members are written in key order, so b,a comes back as a,b, and of two equal keys the later
    // value wins. Numbers keep their spelling (2.50 stays 2.50, 1E+5 stays 1E+5), which shows that
    // they are not passed through a floating-point type. Literals may use capitals after their
    // first letter: tRUE is accepted here, while True is among the refusals below.
    const Case cases[] = {
        {L"{}", L"{}"},
        {L"[]", L"[]"},
        {L"42", L"42"},
        {L"\"x\"", L"\"x\""},
        {L"{\"b\":1,\"a\":2}", L"{\"a\":2,\"b\":1}"},
        {L"{\"a\":1,\"a\":2}", L"{\"a\":2}"},
        {L"-0", L"-0"},
        {L"1E+5", L"1E+5"},
        {L"2.50", L"2.50"},
        {L"[-2.50E+3]", L"[-2.50E+3]"},
        {L"tRUE", L"true"},
        {L"[fAlSe,nULL]", L"[false,null]"},
        {L"{\"a\\\"b\":1}", L"{\"a\\\"b\":1}"},
        {L"\"\\u00e9\"", L"\"\\u00E9\""},
        {L"\"\\q\"", L"\"\\\\q\""},            // unknown escape kept with its backslash
        {L"{\" name \":1}", L"{\"name\":1}"},  // keys are trimmed
        {L"\"a\nb\"", L"\"a\\nb\""},           // raw line feed accepted
        {L"\"a\u00A0b\"", L"\"a b\""},         // no-break space becomes a blank
        {L"\xFEFF  [1]", L"[1]"},              // byte order mark and blanks removed
        {L" \t[ 1 , { \"k\" : [ ] } ]\r\n ", L"[1,{\"k\":[]}]"},
        {L"\"\\uD83D\\uDE00\"", L"\"\\uD83D\\uDE00\""},
    };
    for (const Case& c : cases) {
        const std::wstring text(c.text);
        SCOPED_TRACE(testing::PrintToString(text));
        const int32_t doc = W_JSON_ParseString(text);
        ASSERT_NE(doc, 0) << testing::PrintToString(W_JSON_GetLastErrorText());
        EXPECT_EQ(W_JSON_GetLastError(), 0);
        EXPECT_EQ(W_JSON_ToString(doc), c.compact);
        W_JSON_FreeHandle(doc);
    }
}

TEST_F(JsonTest, ParsesEmbeddedNulCharacter) {
    // The length is given because a wide literal taken by pointer would end at the NUL. The six
    // units are [ 1 NUL , 2 ], and the NUL is dropped without splitting or ending the number.
    const std::wstring text(L"[1\0,2]", 6);
    const int32_t doc = Doc(text);
    EXPECT_EQ(W_JSON_ToString(doc), L"[1,2]");
}

// Every refusal: the code, the operation and the whole message, positions included (1-based UTF-16 units of the
// cleaned text, written with a blank before them). The clock is fixed so that whole lines can be compared, also
// where a message quotes the line of the step that failed inside it.
TEST_F(JsonTest, RefusalsGiveExactCodesTextsAndPositions) {
    // `operation` is the name of the step that reports the error, so a case also pins down which
    // parser function notices the fault.
    struct Case {
        std::wstring text;
        int32_t code;
        const char* operation;
        std::wstring message;
    };
    // The stamp puts the month before the day, as the clock values set further down show.
    const std::wstring stamp = L"[03-05-2025 14:07:09] ";
    // Builds the whole line as the library writes it: the stamp, then [JSON:W_JSON_ParseArray]
    // Error (8): and the message, for that operation and code. Operation names are plain ASCII, so
    // widening them char by char is enough.
    auto line = [&](const char* op, int32_t code, const std::wstring& message) {
        return stamp + L"[JSON:" + std::wstring(op, op + strlen(op)) + L"] Error (" + std::to_wstring(code) + L"): " +
               message;
    };
    // Blanks are trimmed before parsing but tabs are not: a blank text is refused as empty, two
    // tabs only by the start check, and the x after two tabs is at position 3. In {"a":1,} the key
    // takes 2 to 4, the colon 5, the 1 6 and the comma 7, so the brace is at 8. A bad number is
    // reported where it starts: 5 for the 1e in [0, 1e]. The missing-key messages quote the
    // parent's node id, 1 for a root object and 2 for one inside an array, which holds only while
    // earlier refusals give their nodes back.
    const Case cases[] = {
        {L"", 8, "W_JSON_ParseString", L"Input JSON text is empty after trimming and BOM removal."},
        {L"   ", 8, "W_JSON_ParseString", L"Input JSON text is empty after trimming and BOM removal."},
        {L"\xFEFF  ", 8, "W_JSON_ParseString", L"Input JSON text is empty after trimming and BOM removal."},
        {L"\t\t", 8, "W_JSON_CheckForValidStart", L"Unexpected EOF after skipping whitespace."},
        {L".5", 8, "W_JSON_CheckForValidStart", L"Invalid JSON start character '.' found at position  1"},
        {L"+1", 8, "W_JSON_CheckForValidStart", L"Invalid JSON start character '+' found at position  1"},
        {L"True", 8, "W_JSON_CheckForValidStart", L"Invalid JSON start character 'T' found at position  1"},
        {L"\t\tx", 8, "W_JSON_CheckForValidStart", L"Invalid JSON start character 'x' found at position  3"},
        {L"[1] x", 8, "INT_ParseJsonRoot",
         L"Unexpected trailing characters found after JSON value starting near position  5"},
        {L"truex", 8, "INT_ParseJsonRoot",
         L"Unexpected trailing characters found after JSON value starting near position  5"},
        {L"{\"a\":1,}", 8, "INT_JSON_HandleObjectEnd",
         L"Invalid syntax: Unexpected '}' found near position  8 (likely after a comma)."},
        {L"{,}", 8, "INT_JSON_HandleObjectComma", L"Unexpected comma ',' found near position  2"},
        {L"{\"a\":1,,}", 8, "INT_JSON_HandleObjectComma", L"Unexpected comma ',' found near position  8"},
        {L"{\"a\":1 \"b\":2}", 8, "W_JSON_ParseObject", L"Unexpected token '\"' found inside object near position  8"},
        {L"{\"a\":1", 8, "W_JSON_ParseObject", L"Unterminated object literal starting near position  1"},
        {L"[ {", 8, "W_JSON_ParseObject", L"Unterminated object literal starting near position  3"},
        {L"{\"a\" 1}", 8, "INT_JSON_ParseObjectPair", L"Missing colon ':' after key \"a\" near position  6"},
        {L"{\"a\"", 8, "INT_JSON_ParseObjectPair", L"Unexpected EOF after key \"a\" (expected ':')."},
        {L"{\"a\":", 8, "INT_JSON_ParseObjectPair", L"Unexpected EOF after colon for key \"a\" (expected value)."},
        {L"{a:1}", 8, "INT_JSON_ParseObjectPair", L"Expected double quote '\"' for object key near position  2"},
        {L"{\"\":1}", 1, "INT_AddChildToObject", L"Missing key for Object parent  1."},
        {L"[{\"  \":1}]", 1, "INT_AddChildToObject", L"Missing key for Object parent  2."},
        {L"[1,]", 8, "W_JSON_ParseArray", L"Unexpected ']' found after comma near position  4. Value expected."},
        {L"[1 2]", 8, "W_JSON_ParseArray",
         L"Unexpected token '2' found inside array near position  4. Expected comma or ']'."},
        {L"[,1]", 8, "W_JSON_ParseArray", L"Unexpected comma ',' found when value was expected near position  2"},
        {L"[1,2", 8, "W_JSON_ParseArray", L"Unterminated array literal starting near position  1"},
        {L"{\"a\":}", 8, "W_JSON_ParseValue",
         L"Unexpected character '}' found when expecting start of value at position  6"},
        {L"[{\"a\":[1,}]]", 8, "W_JSON_ParseValue",
         L"Unexpected character '}' found when expecting start of value at position  10"},
        {L"01", 8, "W_JSON_ParseNumber", L"Invalid JSON number format near position  1"},
        {L"-", 8, "W_JSON_ParseNumber", L"Invalid JSON number format near position  1"},
        {L"[1.]", 8, "W_JSON_ParseNumber", L"Invalid JSON number format near position  2"},
        {L"[0, 1e]", 8, "W_JSON_ParseNumber", L"Invalid JSON number format near position  5"},
        {L"[1e+]", 8, "W_JSON_ParseNumber", L"Invalid JSON number format near position  2"},
        {L"[-x]", 8, "W_JSON_ParseNumber", L"Invalid JSON number format near position  2"},
        {L"[nul]", 8, "W_JSON_ParseNull", L"Expected 'null' literal near position  2"},
        {L"[tru]", 8, "W_JSON_ParseBoolean", L"Expected 'true' or 'false' literal near position  2"},
        {L"[fals", 8, "W_JSON_ParseBoolean", L"Expected 'true' or 'false' literal near position  2"},
        {std::wstring(129, L'[') + std::wstring(129, L']'), 8, "W_JSON_ParseValue",
         L"Maximum JSON nesting depth exceeded at position  129"},
        // Positions count UTF-16 units of the cleaned text: the mark and blanks before it are gone, U+0000 is
        // removed, a supplementary character counts twice.
        {L"\xFEFF  [1,]", 8, "W_JSON_ParseArray",
         L"Unexpected ']' found after comma near position  4. Value expected."},
        {std::wstring(L"[1\0,]", 5), 8, "W_JSON_ParseArray",
         L"Unexpected ']' found after comma near position  4. Value expected."},
        {L"[\"\U0001F600\" x]", 8, "W_JSON_ParseArray",
         L"Unexpected token 'x' found inside array near position  7. Expected comma or ']'."},
    };
    // The structure is cleared first so that the fields not set here, such as the milliseconds,
    // have a defined value.
    INT_JSON_SetClock([](SYSTEMTIME* now) {
        *now = SYSTEMTIME{};
        now->wYear = 2025;
        now->wMonth = 3;
        now->wDay = 5;
        now->wHour = 14;
        now->wMinute = 7;
        now->wSecond = 9;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(W_JSON_ParseString(c.text), 0);
        EXPECT_EQ(W_JSON_GetLastError(), c.code);
        EXPECT_EQ(W_JSON_GetLastErrorText(), line(c.operation, c.code, c.message));
    }
    // A string or key that does not end is reported by the raw reader, and its whole line is quoted.
    const std::wstring rawUnterminated1 =
        line("W_JSON_ParseStringRaw", 8, L"Unterminated string literal starting near position  1");
    // The number is the position of the opening quote, not of the end of the text: 2 for {"abc.
    const std::wstring rawUnterminated2 =
        line("W_JSON_ParseStringRaw", 8, L"Unterminated string literal starting near position  2");
    // In {"k":"abc the brace, the quoted key and the colon take positions 1 to 5, so the value's
    // opening quote is at 6.
    const std::wstring rawUnterminated6 =
        line("W_JSON_ParseStringRaw", 8, L"Unterminated string literal starting near position  6");
    // The outer step writes a line of its own and puts the raw reader's complete line, stamp
    // included, inside its message. Both stamps match only because the clock is fixed. In the
    // second case the text ends in a backslash with nothing after it to escape, which counts as a
    // string that does not end.
    const struct {
        const wchar_t* text;
        std::wstring expected;
    } quoting[] = {
        {L"\"abc", line("W_JSON_ParseText", 8, L"Failed during raw string parsing: " + rawUnterminated1)},
        {L"\"abc\\", line("W_JSON_ParseText", 8, L"Failed during raw string parsing: " + rawUnterminated1)},
        {L"{\"k\":\"abc", line("W_JSON_ParseText", 8, L"Failed during raw string parsing: " + rawUnterminated6)},
        {L"{\"abc", line("W_JSON_ParseKey", 8, L"Failed to parse object key: " + rawUnterminated2)},
    };
    for (const auto& q : quoting) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(q.text)));
        EXPECT_EQ(W_JSON_ParseString(q.text), 0);
        EXPECT_EQ(W_JSON_GetLastError(), 8);
        EXPECT_EQ(W_JSON_GetLastErrorText(), q.expected);
    }
    // The fixed clock must not outlive this test, or it could stamp the messages of later ones.
    // The checks above are all EXPECT, which do not leave the function, so a mismatch still gets
    // here.
    INT_JSON_SetClock(nullptr);
}

TEST_F(JsonTest, NestingLimitIs128Containers) {
    const std::wstring ok = std::wstring(128, L'[') + std::wstring(128, L']');
    const int32_t doc = Doc(ok);
    EXPECT_EQ(W_JSON_ToString(doc), ok);
    const std::wstring deep = std::wstring(129, L'[') + std::wstring(129, L']');
    EXPECT_EQ(W_JSON_ParseString(deep), 0);
    EXPECT_TRUE(ErrorHas(L"Maximum JSON nesting depth exceeded at position  129"));
    // 64 arrays, one object and 64 more arrays make 129 containers, so arrays and objects count
    // towards one limit. The text is also unterminated, but the depth error comes first because it
    // is raised on the way in.
    const std::wstring mixed = std::wstring(64, L'[') + L"{\"a\":" + std::wstring(64, L'[');
    EXPECT_EQ(W_JSON_ParseString(mixed), 0);
    EXPECT_TRUE(ErrorHas(L"Maximum JSON nesting depth exceeded"));
}

TEST_F(JsonTest, FailedParseLeavesNothingInTheStore) {
    // Each text fails after part of the tree is complete: at the end of input behind a finished
    // object, at an empty key behind a nested member, and at a bad third element. The finished
    // parts must be released as well as the container still open.
    for (const wchar_t* text : {L"[1,{\"a\":[2,3]},", L"{\"a\":{\"b\":[1,2]},\"\":3}", L"[[1],[2],x]"}) {
        EXPECT_EQ(W_JSON_ParseString(text), 0);
    }
    // Every node made on the way went back: the next document reuses the same few ids.
    const JsonStore& s = INT_JSON_Store();
    // Ids start at 1, and a freed slot stays within nodeCount with type 0, so going through the
    // whole range finds any node that was left behind.
    for (int32_t id = 1; id <= s.nodeCount; ++id) {
        EXPECT_EQ(s.nodes[id].type, 0) << "node " << id << " still allocated";
    }
}

TEST_F(JsonTest, StoredValuesAreUnescapedAndExact) {
    const int32_t doc = Doc(L"{\"a\\\"b\":\"\\u00e9\\q\",\"n\":-2.50E+3}");
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"/a\"b"), L"\u00E9\\q");
    // The getter returns the number as it was spelled, so the trailing zero and the capital E
    // survive.
    EXPECT_EQ(W_JSON_GetNumberByPath(doc, L"n"), L"-2.50E+3");
    EXPECT_EQ(W_JSON_Node_GetParentID(W_JSON_Node_GetRootNode(doc)), 0);
}

TEST_F(JsonTest, ParseWithoutTextUsesTheLastHttpResponse) {
    // No request was made on this thread, so there is no response to parse.
    EXPECT_EQ(W_JSON_ParseString(), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Fallback function (HTP_GetWResult) returned an empty string."));
}

// The hook is a function without parameters, so the reply it should give is passed to it through
// this global.
std::wstring g_reply;
std::wstring CannedReply() {
    return g_reply;
}

TEST_F(JsonTest, ParseWithoutTextReadsTheReplyThroughItsHook) {
    JsonOutsideOps ops;
    ops.lastHttpReply = &CannedReply;
    W_JSON_SetOutsideOps(ops);
    // The blanks around the reply are trimmed, just as for a text passed in directly.
    g_reply = L" {\"a\":[1]} ";
    const int32_t doc = W_JSON_ParseString();
    ASSERT_NE(doc, 0) << W_JSON_GetLastErrorText();
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":[1]}");
    W_JSON_FreeHandle(doc);
    // The quotes belong to the reply, so it would be a valid JSON string; it has to be recognised
    // as an error message and refused instead of becoming a document.
    g_reply = L"\"Error: timed out\"";
    EXPECT_EQ(W_JSON_ParseString(), 0);
    EXPECT_TRUE(ErrorHas(L"returned an error message string."));
    // Default operations carry no hook, so CannedReply is no longer called even though g_reply
    // still holds text.
    W_JSON_SetOutsideOps(JsonOutsideOps());
    EXPECT_EQ(W_JSON_ParseString(), 0);  // nothing wired: no text to fall back on
    EXPECT_TRUE(ErrorHas(L"returned an empty string."));
}

TEST_F(JsonTest, StepFunctionsReadAtAPosition) {
    // In [ "a\"b" ] the opening quote is at 3 and the closing one at 8. The reader must not stop
    // at the escaped quote at 6, returns the content with its escapes unresolved, and leaves `pos`
    // just behind the closing quote, at 9.
    int32_t pos = 3;
    EXPECT_EQ(W_JSON_ParseStringRaw(L"[ \"a\\\"b\" ]", pos), L"a\\\"b");
    EXPECT_EQ(pos, 9);
    pos = 2;
    EXPECT_EQ(W_JSON_ParseKey(L"{\"k\\u0041\":1}", pos), L"kA");
    pos = 1;
    EXPECT_TRUE(W_JSON_CheckForValidStart(L"  [", pos));
    // The check moves `pos` over the two blanks to the bracket, so the next step can start there.
    EXPECT_EQ(pos, 3);
    pos = 1;
    const int32_t num = W_JSON_ParseNumber(L"12x", pos, 0);
    EXPECT_EQ(JSON_Node_GetValue(num), L"12");
    EXPECT_EQ(pos, 3);  // what follows is left to the caller
    pos = 1;
    // The literal step reads four characters and does not look at the x. Refusing it is left to
    // INT_ParseJsonRoot, which reports truex as having trailing characters at position 5.
    const int32_t t = W_JSON_ParseBoolean(L"truex", pos, 0);
    EXPECT_EQ(JSON_Node_GetValue(t), L"true");
    EXPECT_EQ(pos, 5);
}
