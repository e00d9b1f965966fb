/*
 * Checks the JSON documents and error texts with which tool calls and JSON-RPC requests are
 * answered. The builders return document handles, which the tests read by path or as serialised
 * text and must free themselves. Error texts pass through UTL_StripLogLineHeads on their way into
 * a failed answer, while the text of a completed one is left alone. The Windows error helpers are
 * checked apart from these documents.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "config/error_text.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tests/config/config_test_util.h"

namespace {

TEST(ToolResult, StatusDocument) {
    const int32_t doc = UTL_BuildStatusResultDoc("");
    // The whole text is compared, so the order of the members and the default status are fixed as
    // well.
    EXPECT_EQ(cfgtest::Json(doc), L"{\"content\":[],\"status\":\"COMPLETED\"}");
    W_JSON_FreeHandle(doc);
    const int32_t blanks = UTL_BuildStatusResultDoc("  ");
    EXPECT_EQ(W_JSON_GetStringByPath(blanks, L"status"), L"  ");  // used unchanged
    W_JSON_FreeHandle(blanks);
}

TEST(ToolResult, TextSurvivesSerialisationUnchanged) {
    const std::wstring texts[] = {
        L"",
        L"plain",
        L"quote \" backslash \\ newline \n tab \t bell \x07 end",
        L"emoji \xD83D\xDE00 and \u00fc\u4e2d",
        std::wstring(13000000, L'x'),  // past 12,500,000 characters the text once came back empty
    };
    for (const std::wstring& text : texts) {
        // Only the length is traced, since printing the text itself would put 13 million
        // characters in the output.
        SCOPED_TRACE(testing::Message() << "text length " << text.size());
        const int32_t doc = DEBUG_UTL_BuildClientResponse("FAILED", text);
        ASSERT_GT(doc, 0);
        // The document is written out and parsed again, so an error in escaping or in length shows
        // up as a difference from the original text.
        const int32_t back = W_JSON_ParseString(cfgtest::Json(doc));
        ASSERT_GT(back, 0);
        EXPECT_EQ(W_JSON_GetStringByPath(back, L"status"), L"FAILED");
        EXPECT_EQ(W_JSON_GetStringByPath(back, L"content[0].type"), L"text");
        // For the empty text, comparing strings alone could miss a node that is absent or null, so
        // the type is checked too.
        EXPECT_EQ(W_JSON_GetTypeByPath(back, L"content[0].text"), kJsonTypeString);
        EXPECT_EQ(W_JSON_GetStringByPath(back, L"content[0].text"), text);
        EXPECT_EQ(W_JSON_ArrayGetLength(back, L"content"), 1);
        W_JSON_FreeHandle(back);
        W_JSON_FreeHandle(doc);
    }
}

TEST(ToolResult, Utf8FrontAndDetailsDocument) {
    const int32_t doc = UTL_BuildClientResponseUtf8("COMPLETED", "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"content[0].text"), L"gr\u00fc\u00df");
    W_JSON_FreeHandle(doc);
    const int32_t details = UTL_BuildTextResultJson(L"note");
    EXPECT_EQ(cfgtest::Json(details), L"{\"text\":\"note\"}");
    W_JSON_FreeHandle(details);
}

TEST(JsonRpcErrorText, Shapes) {
    // The old content shows that the call replaces the output; text added behind it would not
    // parse as JSON.
    std::string out = "stale";
    UTL_BuildJsonRpcErrorText(7, out, -32601, "Method not found", "");
    const int32_t plain = W_JSON_ParseStringUtf8(out);
    ASSERT_GT(plain, 0) << out;
    EXPECT_EQ(W_JSON_GetValueAsString(plain, L"id"), L"7");
    EXPECT_EQ(W_JSON_GetValueAsString(plain, L"error.code"), L"-32601");
    EXPECT_EQ(W_JSON_GetStringByPath(plain, L"error.message"), L"Method not found");
    // Without details the "data" member is left out altogether, not written as an empty string.
    EXPECT_EQ(W_JSON_FindNodeByPath(plain, L"error.data"), 0);
    // This works as a test for compact output because none of the values passed in contains a
    // colon followed by a blank.
    EXPECT_EQ(out.find(": "), std::string::npos) << "compact text";
    W_JSON_FreeHandle(plain);
    UTL_BuildJsonRpcErrorText(0, out, -32700, "Parse error", "at \"x\"");
    const int32_t doc = W_JSON_ParseStringUtf8(out);
    ASSERT_GT(doc, 0);
    // An id of 0 is a real id: it has to appear as a number, neither dropped nor written as null.
    EXPECT_EQ(W_JSON_GetTypeByPath(doc, L"id"), kJsonTypeNumber);
    EXPECT_EQ(W_JSON_GetValueAsString(doc, L"id"), L"0");
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"error.data"), L"at \"x\"");
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"jsonrpc"), L"2.0");
    W_JSON_FreeHandle(doc);
}

// Library error lines once reached clients whole, log time stamp and internal function name included.
TEST(ToolResult, FailureTextsKeepTheReasonOfLibraryErrorLines) {
    struct Case {
        const wchar_t* text;
        const wchar_t* failed;  // what a FAILED or ERROR answer carries
    };
    // A time stamp goes wherever it stands, and a bracketed source goes together with an "Error"
    // and its number, negative ones included. In the fourth case "(x)" is no number, so just the
    // time stamp is removed; in the last the source has no brackets, so its name and error number
    // stay.
    const Case cases[] = {
        {L"[12-17-2026 21:23:56] [JSON:DT_RS_ValidatePattern] Error (1): Unbalanced parenthesis.",
         L"Unbalanced parenthesis."},
        {L"{\"message\":\"[01-02-2026 03:04:05] [JSON:W_JSON_ParseString] Error (8): Unexpected end\"}",
         L"{\"message\":\"Unexpected end\"}"},
        {L"Failed: [AI:Analyse] Error (-3): no reply", L"Failed: no reply"},
        {L"[ERROR] [x] [A:b] Error (x): kept [list] [12-17-2026 21:23:56] plain",
         L"[ERROR] [x] [A:b] Error (x): kept [list] plain"},
        {L"HTTP request failed: [12-18-2026 03:23:12] HTP_Request (URL: http://h/x): Error ( 401): HTTP status code "
         L"401",
         L"HTTP request failed: HTP_Request (URL: http://h/x): Error ( 401): HTTP status code 401"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        EXPECT_EQ(UTL_StripLogLineHeads(c.text), c.failed);
        // The lower-case "error" shows that the status is compared without regard to case.
        for (const char* status : {"FAILED", "error"}) {
            const int32_t doc = DEBUG_UTL_BuildClientResponse(status, c.text);
            EXPECT_EQ(W_JSON_GetStringByPath(doc, L"content[0].text"), c.failed);
            W_JSON_FreeHandle(doc);
        }
        const int32_t done = DEBUG_UTL_BuildClientResponse("COMPLETED", c.text);  // a result is never edited
        EXPECT_EQ(W_JSON_GetStringByPath(done, L"content[0].text"), c.text);
        W_JSON_FreeHandle(done);
        // The message is stripped before it is put in the sentence, so the tool name and code in
        // front are untouched.
        EXPECT_EQ(UTL_FormatToolError("T::X", "CODE", HTP_WideToUtf8(c.text)),
                  std::wstring(L"Error executing tool 'T::X' (Code: CODE): ") + c.failed);
    }
}

TEST(ToolResult, WindowsErrorsInWords) {
    const std::string denied = UTL_Win32ErrorText(ERROR_ACCESS_DENIED);
    EXPECT_EQ(denied, UTL_Win32Message(ERROR_ACCESS_DENIED) + " (5)");
    // The wording depends on the language of the system, so only its presence is checked, not the
    // text.
    EXPECT_GT(UTL_Win32Message(ERROR_ACCESS_DENIED).size(), 3u);
    // System messages normally end in a line break, which would split a log line or an answer.
    EXPECT_EQ(UTL_Win32Message(ERROR_ACCESS_DENIED).find_first_of("\r\n"), std::string::npos);
    // No message exists for this code, so the short form is empty and the full one falls back to
    // the number in decimal: 0x2FFFFFFF is 805306367.
    EXPECT_EQ(UTL_Win32Message(0x2FFFFFFF), "");
    EXPECT_EQ(UTL_Win32ErrorText(0x2FFFFFFF), "Windows error 805306367");
}

}  // namespace
