// TextTools handlers through the family dispatcher, on real files and the real memory store.
#include "tools/files/text_tools.h"

#include "files_fixture.h"
#include "text_tools_fixture.h"

namespace {

using filesfix::Answer;
using filesfix::J;
using filesfix::ToolErr;

constexpr const char* kDiff = "TextTools::ApplyDiff";
constexpr const char* kUnified = "TextTools::ApplyUnifiedDiff";
const std::string kPatchBtoB = J(std::string("@@ -1,2 +1,2 @@\n a\n-b\n+B\n"));

TEST_F(TextToolsTest, ApplyDiffRewritesFileInPlace) {
    Put(L"t.txt", "a\nb\nc\n");
    Answer a(Text(kDiff, "{\"file_path\":" + JP(L"t.txt") + ",\"patch_text\":" + kPatchBtoB + "}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("message"), "Edit applied successfully.");
    EXPECT_EQ(a.Get("info.changed"), "1");
    EXPECT_EQ(a.Get("info.source.kind"), "file");
    EXPECT_EQ(a.Get("info.patch.kind"), "text");
    EXPECT_EQ(a.Get("info.options.line_ending"), "LF");
    EXPECT_EQ(a.Get("info.options.strict_mode"), "0");
    EXPECT_NE(a.Get("io.outcome.output.kind"), "");
    EXPECT_EQ(Bytes(L"t.txt"), "a\nB\nc\n");
}

TEST_F(TextToolsTest, ApplyUnifiedDiffReturnsTextUnlessOutputNamed) {
    Put(L"t.txt", "a\r\nb\r\nc\r\n");
    Answer a(Text(kUnified, "{\"file_path\":" + JP(L"t.txt") + ",\"patch_text\":" + kPatchBtoB + "}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("message"), "Patch applied successfully.");
    EXPECT_EQ(a.Get("result_text"), "a\r\nB\r\nc\r\n");
    EXPECT_EQ(a.Get("info.options.line_ending"), "CRLF");
    EXPECT_EQ(a.Get("info.options.strict_mode"), "1");
    EXPECT_EQ(Bytes(L"t.txt"), "a\r\nb\r\nc\r\n");  // nothing written

    Answer b(Text(kUnified,
                  "{\"file_path\":" + JP(L"t.txt") + ",\"patch_text\":" + kPatchBtoB + ",\"output_kind\":\"same\"}"));
    ASSERT_EQ(b.status, "COMPLETED") << b.text;
    EXPECT_EQ(b.Get("result_text"), "");
    EXPECT_EQ(Bytes(L"t.txt"), "a\r\nB\r\nc\r\n");
}

// Every spelling of an output file the routing reads makes ApplyUnifiedDiff write there, not only answer the text.
TEST_F(TextToolsTest, ApplyUnifiedDiffWritesToAnyOutputFileSpelling) {
    Put(L"t.txt", "a\nb\nc\n");
    const std::wstring out = L"out.txt";
    const std::string spellings[] = {"\"target_file_path\":" + JP(out), "\"output\":{\"path\":" + JP(out) + "}",
                                     "\"output_kind\":\"file\",\"output_name\":" + JP(out)};
    for (const std::string& target : spellings) {
        SCOPED_TRACE(target);
        DeleteFileW(P(out).c_str());
        Answer a(
            Text(kUnified, "{\"file_path\":" + JP(L"t.txt") + ",\"patch_text\":" + kPatchBtoB + "," + target + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Get("result_text"), "");
        EXPECT_EQ(Bytes(out), "a\nB\nc\n");
    }
    EXPECT_EQ(Bytes(L"t.txt"), "a\nb\nc\n");
}

TEST_F(TextToolsTest, FailedPatchLeavesFileUntouched) {
    Put(L"t.txt", "a\nb\nc\n");
    const std::string patch = J(std::string("@@ -2 +2 @@\n-x\n+B\n"));
    for (const char* tool : {kUnified, kDiff}) {
        Answer a(Text(tool, "{\"file_path\":" + JP(L"t.txt") + ",\"strict_mode\":1,\"patch_text\":" + patch + "}"));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(a.text, ToolErr(tool, "PATCH_APPLY_FAILED",
                                  "Hunk 1 (@@ -2 +2 @@): Deletion mismatch at line 2. The patch was not applied."));
        EXPECT_EQ(Bytes(L"t.txt"), "a\nb\nc\n");
    }
}

// ApplyDiff's default tolerant mode once applied a hunk whose context is nowhere in the file (its addition went in
// at the cursor) and answered "Edit applied successfully."; the first hunk of the same patch was written too.
TEST_F(TextToolsTest, ApplyDiffRefusesHunkWhoseContextIsMissing) {
    Put(L"t.txt", "one\ntwo\nthree\n");
    const std::string patch = J(std::string("@@ -1 +1 @@\n-one\n+ONE\n@@ -7,2 +7,3 @@\n seven\n+new\n eight\n"));
    Answer a(Text(kDiff, "{\"file_path\":" + JP(L"t.txt") + ",\"patch_text\":" + patch + "}"));
    EXPECT_EQ(a.status, "FAILED");
    EXPECT_EQ(a.text, ToolErr(kDiff, "PATCH_APPLY_FAILED",
                              "Hunk 2 (@@ -7,2 +7,3 @@): Context line \"seven\" not found near line 4. The patch was "
                              "not applied."));
    EXPECT_EQ(Bytes(L"t.txt"), "one\ntwo\nthree\n");
}

// Hunks that do not start at line 1 apply where their headers say (strict mode once failed every one of them).
TEST_F(TextToolsTest, ApplyUnifiedDiffPlacesHunksByHeader) {
    Put(L"t.txt", "1\n2\n3\n4\n5\n6\n");
    const std::string patch =
        J(std::string("--- a/t.txt\n+++ b/t.txt\n@@ -2,2 +2,2 @@\n 2\n-3\n+three\n@@ -5,2 +5,3 @@\n 5\n+5a\n 6\n"));
    Answer a(Text(kUnified, "{\"file_path\":" + JP(L"t.txt") + ",\"patch_text\":" + patch + "}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("result_text"), "1\n2\nthree\n4\n5\n5a\n6\n");
}

TEST_F(TextToolsTest, StrictModeAndWindowReading) {
    const std::string needsResync = J(std::string("@@ -1,2 +1,2 @@\n a\n-c\n+C\n"));  // context lines apart
    struct Case {
        const char* tool;
        std::string extra;
        const char* status;
        const char* key;
        const char* want;
    };
    const Case cases[] = {
        {kDiff, ",\"strict_mode\":5", "COMPLETED", "info.options.strict_mode", "0"},
        {kUnified, ",\"strict_mode\":5", "FAILED", nullptr, nullptr},
        {kUnified, ",\"strict_mode\":0", "COMPLETED", "result_text", "a\nb\nC"},
        {kUnified, ",\"strict_mode\":0,\"resync_window\":0", "COMPLETED", "info.options.resync_window", "400"},
        {kUnified, ",\"strict_mode\":0,\"resync_window\":-3", "COMPLETED", "info.options.resync_window_requested",
         "400"},
        {kUnified, ",\"strict_mode\":0,\"resync_window\":1000000", "COMPLETED", "info.options.resync_window", "200000"},
        {kDiff, ",\"line_ending\":\"lf\"", "COMPLETED", "info.options.line_ending", "lf"},
        {kUnified, ",\"strict_mode\":0,\"line_ending\":\"lf\"", "COMPLETED", "info.options.line_ending", "LF"},
    };
    for (const auto& c : cases) {
        Answer a(Text(c.tool, "{\"text\":\"a\\nb\\nc\",\"patch_text\":" + needsResync + c.extra + "}"));
        EXPECT_EQ(a.status, c.status) << c.tool << c.extra << " " << a.text;
        if (c.key != nullptr) {
            EXPECT_EQ(a.Get(c.key), c.want) << c.tool << c.extra;
        }
    }
}

TEST_F(TextToolsTest, EscapedNewlinesInPatchText) {
    // the client escaped its newlines once more: "\\n" in JSON is backslash + n in the argument
    Answer a(Text(kUnified,
                  "{\"text\":\"x\\ny\\n\",\"line_ending\":\"LF\",\"patch_text\":\"@@\\\\n x\\\\n-y\\\\n+"
                  "c:\\\\\\\\new\\\\n\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("result_text"), "x\nc:\\\\new\n");  // the doubled backslash stays doubled and keeps its "n"
    EXPECT_EQ(INT_Text_UnescapeControls(L"a\\r\\nb\\tc\\\\n"), L"a\r\nb\tc\\\\n");
}

TEST_F(TextToolsTest, MixedLineEndings) {
    Put(L"m.txt", "a\r\nb\nc\r\n");
    const std::string patch = J(std::string("@@\n-a\n+A\n"));
    Answer d(Text(kDiff, "{\"file_path\":" + JP(L"m.txt") + ",\"patch_text\":" + patch + ",\"output_kind\":\"text\"}"));
    EXPECT_EQ(d.Get("info.options.line_ending"), "MIXED");
    Answer u(Text(kUnified, "{\"file_path\":" + JP(L"m.txt") + ",\"patch_text\":" + patch + "}"));
    EXPECT_EQ(u.Get("info.options.line_ending"), "CRLF");
    EXPECT_EQ(u.Get("result_text"), "A\r\nb\nc\r\n");  // split at CR LF: "b\nc" is one line
    EXPECT_EQ(Bytes(L"m.txt"), "a\r\nb\nc\r\n");
}

TEST_F(TextToolsTest, MemoryTargetAndPatchSources) {
    ASSERT_EQ(StoreMemory("tgt", "one\ntwo\n"), 1);
    ASSERT_EQ(StoreMemory("p1", "@@\n one\n-two\n+2\n"), 1);
    Put(L"empty.patch", "");
    Answer a(Text(
        kDiff, "{\"memory_key\":\"tgt\",\"patch_file_path\":" + JP(L"empty.patch") + ",\"patch_memory_key\":\"p1\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("info.patch.kind"), "memory");
    EXPECT_EQ(Memory("tgt"), "one\n2\n");

    Answer b(Text(kUnified, "{\"memory_key\":\"tgt\",\"patch_file_path\":" + JP(L"empty.patch") +
                                ",\"patch_memory_key\":\"p1\"}"));
    EXPECT_EQ(b.text, ToolErr(kUnified, "INVALID_PATCH", "Patch content is empty."));

    struct Case {
        const char* tool;
        std::string args;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {kDiff, "{\"text\":\"a\",\"patch_memory_key\":\"   \"}", "MISSING_PARAMETER", "patch_memory_key is empty."},
        {kUnified, "{\"text\":\"a\",\"patch_memory_key\":\"nokey\"}", "PATCH_MEMORY_NOT_FOUND",
         "Patch memory key not found."},
        {kDiff, "{\"target_type\":\"folder\",\"patch_text\":\"x\"}", "INVALID_PARAMETER",
         "Invalid target_type. Use: file|memory|clipboard."},
        {kDiff, "{\"patch_text\":\"x\"}", "MISSING_PARAMETER",
         "No input source specified (file_path|memory_key|text)."},
        {kDiff, "{\"text\":\"a\"}", "MISSING_PARAMETER",
         "Missing patch (patch_text|patch_content|patch_file_path|patch_memory_key)."},
        {kUnified, "{\"text\":\"a\"}", "MISSING_PARAMETER",
         "No patch specified (patch_text|patch_content|patch_file_path|patch_memory_key)."},
        {kUnified, "{\"text\":\"a\",\"patch_file_path\":" + JP(L"missing.patch") + "}", "PATCH_FILE_READ_FAILED",
         "Failed to read patch_file_path."},
        {kUnified, "{\"text\":\"a\",\"patch_text\":\"@@\\n nothing\"}", "INVALID_PATCH",
         "Patch does not contain any additive or deletive hunks."},
    };
    for (const auto& c : cases) {
        Answer r(Text(c.tool, c.args));
        EXPECT_EQ(r.status, "FAILED") << c.args;
        EXPECT_EQ(r.text, ToolErr(c.tool, c.code, c.message)) << c.args;
    }
    // "target_type" is ignored when a direct text is given
    Answer t(Text(kDiff, "{\"text\":\"a\\n\",\"target_type\":\"folder\",\"patch_text\":\"@@\\n-a\\n+b\"}"));
    EXPECT_EQ(t.Get("io.outcome.result_text"), "b\n");
}

TEST_F(TextToolsTest, UnknownFunctionAndDisabledFamily) {
    const int32_t resp = Text("TextTools::Apply", "{}");
    ASSERT_GT(resp, 0);
    const std::string text = HTP_WideToUtf8(W_JSON_ToString(resp, 0, 0));
    W_JSON_FreeHandle(resp);
    EXPECT_NE(text.find("UNKNOWN_FUNCTION"), std::string::npos) << text;
    EXPECT_NE(text.find("The function 'apply' is not a valid function in the 'TextTools' category. Did you mean"),
              std::string::npos)
        << text;

    int32_t count = 0;
    INT_InitToolRegistrationState(count);  // no TextTools registered
    Answer a(Text(kUnified, "{\"text\":\"a\",\"patch_text\":\"@@\\n-a\"}"));
    EXPECT_EQ(a.text, ToolErr(kUnified, "TOOL_DISABLED", "Tool is disabled by server configuration."));
}

}  // namespace
