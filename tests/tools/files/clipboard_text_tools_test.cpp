// TextTools::ApplyDiff on the system clipboard (uses the desktop's shared clipboard).
#include "net/clipboard.h"
#include "text_tools_fixture.h"
#include "tools/system/clipboard_tools.h"

namespace {

using filesfix::Answer;

TEST_F(TextToolsTest, ClipboardTargetWritesBackToClipboard) {
    INT_ClipboardSetText(L"one\r\ntwo\r\n");
    Answer a(
        Text("TextTools::ApplyDiff", "{\"target_type\":\" clipboard \",\"patch_text\":\"@@\\n one\\n-two\\n+2\\n\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("message"), "Edit applied to clipboard.");
    EXPECT_EQ(a.Get("info.source.kind"), "clipboard");
    EXPECT_EQ(a.Get("result_text"), "one\r\n2\r\n");
    EXPECT_EQ(HTP_GetClipboard(), L"one\r\n2\r\n");

    // an explicit text output goes through the I/O layer and leaves the clipboard alone
    Answer b(Text("TextTools::ApplyDiff",
                  "{\"target_type\":\"clipboard\",\"output_kind\":\"text\",\"patch_text\":\"@@\\n-one\\n+1\\n\"}"));
    ASSERT_EQ(b.status, "COMPLETED") << b.text;
    EXPECT_EQ(b.Get("message"), "Edit applied successfully.");
    EXPECT_EQ(b.Get("io.outcome.result_text"), "1\r\n2\r\n");
    EXPECT_EQ(HTP_GetClipboard(), L"one\r\n2\r\n");
}

}  // namespace
