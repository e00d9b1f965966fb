// The conversation's text forms (transcript, request messages, error texts) without a window, the whole-file
// helpers on real files, and import, export, attachments and the thinking viewer in the window with the file
// dialog and the viewer answered by the test.
#include "ui/chat/chat_transcript.h"

#include <gtest/gtest.h>

#include "chat_core_fixture.h"
#include "config/atomic_file.h"
#include "net/clipboard.h"
#include "ui/arena/arena_rules.h"
#include "ui/chat/chat_commands.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_dialog_template.h"
#include "ui/chat/chat_files.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_layout.h"

namespace {

using chatfix::g_rec;

// Covers how a conversation is turned into text and moved in and out of files. The first tests
// call the builders, the error formatter and the file helpers directly; the later ones press the
// window's buttons. There the file dialog and the thinking viewer are replaced by functions that
// answer from and record into globals, which the second fixture resets for each test. The last
// test puts the real viewer back and drives its modal dialog from a timer that must be set before
// the dialog opens.
class ChatTranscript : public chatcore::CoreTest {};

TEST_F(ChatTranscript, EmptyConversation) {
    EXPECT_EQ(LMChat_BuildTranscript(), "");
    // With the flag false the text argument is ignored, so "x" does not appear in the array.
    EXPECT_EQ(LMChat_BuildMessagesJson(false, "x"),
              L"[{\"role\":\"system\",\"content\":\"You are a helpful assistant.\"}]");
    EXPECT_EQ(LMChat_BuildMessagesJson(true, "  more "),
              L"[{\"role\":\"system\",\"content\":\"You are a helpful assistant.\"},{\"role\":\"user\",\"content\":"
              L"\"more\"}]");
    // Text of blanks adds no user turn, unlike the single-turn form below, which keeps an empty
    // content and has no system message.
    EXPECT_EQ(LMChat_BuildMessagesJson(true, "   "),
              L"[{\"role\":\"system\",\"content\":\"You are a helpful assistant.\"}]");
    EXPECT_EQ(LMChat_BuildSingleTurnJson(""), L"[{\"role\":\"user\",\"content\":\"\"}]");
}

TEST_F(ChatTranscript, TurnsInListOrderNumberedByPosition) {
    // Ids count up from 1 in the order of creation. The fourth argument is the id to insert after,
    // and 0 appends at the end.
    const int32_t first = LMChat_AddMessage("hi", "hello", "", 0, "", 1);
    LMChat_AddMessage("   ", "only an answer", "", 0, " resp-1 ", 3);
    LMChat_AddMessage("after first", "", "thought\nabout it", first, "", 0);  // id 3, second in the list
    // The numbers follow the position in the list, not the id: the message with id 2 stands last
    // and is headed #3. Blank parts get no heading, so #2 has no assistant block and #3 no user
    // block.
    EXPECT_EQ(LMChat_BuildTranscript(),
              "User #1:\r\nhi\r\n\r\nAssistant #1:\r\nhello\r\n\r\n"
              "User #2:\r\nafter first\r\n\r\nThinking #2:\r\nthought\nabout it\r\n\r\n"
              "Assistant #3:\r\nonly an answer\r\n\r\n");
    // The thinking text is left out of the request; only user and assistant texts go in, in list
    // order, with the new text last.
    EXPECT_EQ(LMChat_BuildMessagesJson(true, "more"),
              L"[{\"role\":\"system\",\"content\":\"You are a helpful assistant.\"},"
              L"{\"role\":\"user\",\"content\":\"hi\"},{\"role\":\"assistant\",\"content\":\"hello\"},"
              L"{\"role\":\"user\",\"content\":\"after first\"},"
              L"{\"role\":\"assistant\",\"content\":\"only an answer\"},{\"role\":\"user\",\"content\":\"more\"}]");
    // Looked up by id, not by position, and returned without the outer blanks; an unknown id gives
    // an empty string.
    EXPECT_EQ(LMChat_GetResponseId(2), "resp-1");
    EXPECT_EQ(LMChat_GetResponseId(9), "");
}

TEST_F(ChatTranscript, EscapingKeepsTheArrayAscii) {
    LMChat_AddMessage("say \"a\\b\"\nc/d \xC3\xA4 \xE4\xB8\xAD", "", "", 0, "", 0);
    EXPECT_EQ(LMChat_BuildSingleTurnJson("\xD0\x9F"), L"[{\"role\":\"user\",\"content\":\"\\u041F\"}]");
    const std::wstring json = LMChat_BuildMessagesJson(false, "");
    EXPECT_NE(json.find(L"\"say \\\"a\\\\b\\\"\\nc/d \\u00E4 \\u4E2D\""), std::wstring::npos) << plain::Utf8(json);
    for (wchar_t c : json) {
        ASSERT_LT(c, 0x80);
    }
}

TEST(ChatRequestError, ReadableTexts) {
    // The cases show how a line is chosen. With status 400 a sentence is built from the
    // parameter's name, followed by the line holding the status. Otherwise a provider's line wins
    // over the pipeline line before it, and a long line is cut to 177 characters plus three dots,
    // 180 in all. Lines of JSON, model lines and message fields are passed over; when nothing else
    // is left, the raw text is returned.
    struct Case {
        const char* name;
        std::string raw;
        std::string text;
    } cases[] = {
        {"blank", "   ", "The request failed and no additional error details were returned."},
        {"400 with unsupported max_tokens",
         "Direct LM: failed\r\nERROR (400) from provider\n{\"error\":{\"code\":\"unknown_parameter\","
         "\"param\":\"max_tokens\"}}",
         "The provider rejected the request (HTTP 400).\r\n\r\nThe request included an unsupported parameter.\r\n"
         "Parameter: max_tokens\r\n\r\nDetails:\r\nERROR (400) from provider"},
        {"400 with store", "HTTP status code 400\r\nInvalid type for 'store': expected boolean",
         "The provider rejected the request (HTTP 400).\r\n\r\nThe request sent an invalid value for 'store'.\r\n"
         "Expected: boolean\r\n\r\nDetails:\r\nHTTP status code 400"},
        {"provider line", "IQ pipeline: x\nOpenAI call failed: timeout", "OpenAI call failed: timeout"},
        {"long line", std::string(200, 'x'), std::string(177, 'x') + "..."},
        {"every line skipped", "\n{\"a\":1}\n[1]\nModel A: none\n  \"message\": \"bad\"",
         "\n{\"a\":1}\n[1]\nModel A: none\n  \"message\": \"bad\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LMChat_FriendlyRequestError(c.raw), c.text) << c.name;
    }
    // The raw text used as a last resort has its own limit of 280 characters and gets no dots: the
    // brace plus 279 letters.
    EXPECT_EQ(LMChat_FriendlyRequestError("{" + std::string(400, 'y')), "{" + std::string(279, 'y'));
}

TEST_F(ChatTranscript, FilesAreReadWholeAndReplacedAtomically) {
    // The name holds a letter beyond ASCII, so the UTF-8 path has to be converted correctly to
    // reach the file.
    const std::string path = TempFile(L"\u00e4 notes.txt");
    std::string text;
    EXPECT_FALSE(LMChat_ReadTextFile(path, text));
    EXPECT_FALSE(LMChat_WriteTextFile("  ", "x"));
    EXPECT_EQ(LMChat_FileSize(path), 0);
    ASSERT_TRUE(LMChat_WriteTextFile(path, "one\r\n\xC3\xA4"));
    ASSERT_TRUE(LMChat_ReadTextFile(path, text));
    EXPECT_EQ(text, "one\r\n\xC3\xA4");
    // Three letters, two line-end bytes and two bytes for the last character: the text is stored
    // byte for byte, with no line-end conversion.
    EXPECT_EQ(LMChat_FileSize(path), 7);
    ASSERT_TRUE(LMChat_WriteTextFile(path, ""));
    // Reading an empty file succeeds and clears the old text; only a missing file counts as a
    // failure.
    ASSERT_TRUE(LMChat_ReadTextFile(path, text));
    EXPECT_EQ(text, "");
    // A write that cannot take the file's place (a full disk, a crash) leaves the old content whole.
    ASSERT_TRUE(LMChat_WriteTextFile(path, "old text"));
    AtomicFileCalls failing;
    // Returning 0 reports a failed write; only this one call is replaced in the set.
    failing.write = [](void*, const void*, uint32_t) { return 0; };
    UTL_SetAtomicFileCalls(failing);
    const bool written = LMChat_WriteTextFile(path, "new text");
    // Put back before the checks, so a failed assertion cannot leave the failing call installed
    // for later tests.
    UTL_SetAtomicFileCalls(AtomicFileCalls{});
    EXPECT_FALSE(written);
    ASSERT_TRUE(LMChat_ReadTextFile(path, text));
    EXPECT_EQ(text, "old text");
    // A folder in the way: the write fails and leaves the folder.
    const std::wstring folder = temp_ + L"\\taken";
    CreateDirectoryW(folder.c_str(), nullptr);
    EXPECT_FALSE(LMChat_WriteTextFile(plain::Utf8(folder), "x"));
    EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// --- in the window

std::string g_browsePath;
// Keeps the titles asked for, so a test can tell which command opened the file dialog.
std::vector<std::string> g_browseTitles;
// Answers at once with the path the test has set; an empty path means the user cancelled.
std::string BrowseAnswer(HWND, int32_t, const std::string& title, const std::string&) {
    g_browseTitles.push_back(title);
    return g_browsePath;
}

std::vector<std::pair<std::string, std::string>> g_viewed;
// Takes the place of the modal viewer, which would otherwise block the test until someone closed
// it.
void RecordViewer(HWND, const std::string& title, const std::string& text) {
    g_viewed.emplace_back(title, text);
}

class ChatFiles : public chatcore::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // These globals outlive a single test, so old answers and records are dropped before the
        // window opens.
        g_browsePath.clear();
        g_browseTitles.clear();
        g_viewed.clear();
        DialogForm_SetBrowseFn(&BrowseAnswer);
        LMChat_SetThinkingViewer(&RecordViewer);
        window_ = Open();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // The current attachment is read without naming a window, so one left behind could show up
        // in the next test.
        LMChat_ClearAttachment(window_);
        DialogForm_SetBrowseFn(nullptr);
        LMChat_SetThinkingViewer(nullptr);
        CoreTest::TearDown();
    }
    HWND window_ = nullptr;
};

TEST_F(ChatFiles, ImportPutsTheFirst8192BytesIntoTheInputBox) {
    g_browsePath = TempFile(L"in.txt");
    // The two-byte character in front shows that the limit counts bytes: 8192 bytes hold this
    // character and 8190 letters.
    std::string content = "\xD0\x9F";  // two bytes, then plain letters
    content += std::string(20000 - 2, 'a');
    ASSERT_TRUE(LMChat_WriteTextFile(g_browsePath, content));
    Click(window_, kLMChatImport);
    EXPECT_EQ(g_browseTitles, std::vector<std::string>({"Import Text"}));
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatInput), content.substr(0, 8192));
    // A file that went away: an error box, the input box unchanged.
    g_browsePath = TempFile(L"gone.txt");
    Click(window_, kLMChatImport);
    // Exactly one box in the list also proves that the successful import before it raised none.
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Chat-Window"}));
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatInput).size(), 8192u);
}

TEST_F(ChatFiles, ExportWritesTheTranscriptOrTheInputBox) {
    g_browsePath = TempFile(L"out.txt");
    Click(window_, kLMChatExport);  // empty conversation, empty input: an empty file, no error
    // A text that could not come from the file, so the empty result must have been read.
    std::string text = "unread";
    ASSERT_TRUE(LMChat_ReadTextFile(g_browsePath, text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(g_rec.boxCaptions.empty());
    // Without messages the export falls back to the input box and trims it.
    LMChat_SetCtlText(window_, kLMChatInput, "  \xE4\xB8\xAD draft ");
    Click(window_, kLMChatExport);
    ASSERT_TRUE(LMChat_ReadTextFile(g_browsePath, text));
    EXPECT_EQ(text, "\xE4\xB8\xAD draft");
    LMChat_AddMessage("q", "a", "", 0, "", 1);
    // The draft is still in the input box, but once there is a message the transcript takes
    // precedence.
    Click(window_, kLMChatExport);
    ASSERT_TRUE(LMChat_ReadTextFile(g_browsePath, text));
    EXPECT_EQ(text, LMChat_BuildTranscript());
    // The folder does not exist, so the write fails and the one recorded box belongs to this
    // export.
    g_browsePath = plain::Utf8(temp_) + "\\no such folder\\out.txt";
    Click(window_, kLMChatExport);
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Chat-Window"}));
}

TEST_F(ChatFiles, AttachingAnImageAndThenAFile) {
    // A 2x2 24-bit BMP: an image that is sent to a vision model as a temporary PNG.
    const std::string bmp = TempFile(L"pic.bmp");
    // The lengths are given because the pieces contain zero bytes, at which a plain C string would
    // end. Together they make 2 + 16 + 20 + 16 + 16 = 70 bytes, the size compared below.
    std::string bytes = std::string("BM") + std::string("\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 16) +
                        std::string("\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0", 20) + std::string(16, '\0') +
                        std::string(16, '\xff');
    ASSERT_TRUE(LMChat_WriteTextFile(bmp, bytes));
    g_browsePath = bmp;
    LMChat_SetCtlText(window_, kLMChatInput, "look");
    Click(window_, kLMChatAttach);
    // A reference to the one current attachment, so after the second attach the same name shows
    // the new file's data.
    const LMChat_Attachment& a = LMChat_CurrentAttachment();
    ASSERT_EQ(a.active, 1);
    EXPECT_EQ(a.isImage, 1);
    EXPECT_EQ(a.fileName, "pic.bmp");
    EXPECT_EQ(a.fileSize, static_cast<int64_t>(bytes.size()));
    ASSERT_FALSE(a.pngPath.empty());
    // Copied, because attaching the next file changes the path behind the reference and the old
    // file still has to be looked up.
    const std::string png = a.pngPath;
    EXPECT_TRUE(LMChat_FileExists(png));
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatAttachLabel), "IMG: pic.bmp");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window_, kLMChatAttachLabel)));
    // An image leaves the typed text alone, whereas a plain file puts a marker into it, as the
    // second half shows.
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatInput), "look");

    const std::string txt = TempFile(L"\u00fcber.txt");
    ASSERT_TRUE(LMChat_WriteTextFile(txt, "notes"));
    g_browsePath = txt;
    // The marker goes in at the caret, so moving the caret to the start puts it before "look".
    SendMessageW(GetDlgItem(window_, kLMChatInput), EM_SETSEL, 0, 0);
    Click(window_, kLMChatAttach);
    EXPECT_FALSE(LMChat_FileExists(png));  // the old temporary PNG is gone
    EXPECT_TRUE(LMChat_FileExists(bmp));   // the chosen picture itself stays
    EXPECT_EQ(a.isImage, 0);
    // The literal is split because the "b" of the name is a hex digit and would be read as part of
    // the escape.
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatAttachLabel),
              "FILE: \xC3\xBC"
              "ber.txt");
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatInput),
              "[Attachment: \xC3\xBC"
              "ber.txt] look");
    EXPECT_TRUE(LMChat_AttachmentActive());
    EXPECT_FALSE(LMChat_ImageAttached());
}

TEST_F(ChatFiles, AttachFailuresLeaveNothingAttached) {
    // Begins with a good attachment, so the failure that follows has to clear it and not merely
    // add nothing.
    const std::string txt = TempFile(L"a.txt");
    ASSERT_TRUE(LMChat_WriteTextFile(txt, "x"));
    g_browsePath = txt;
    Click(window_, kLMChatAttach);
    ASSERT_TRUE(LMChat_AttachmentActive());
    g_browsePath = TempFile(L"deleted.png");
    Click(window_, kLMChatAttach);
    EXPECT_FALSE(LMChat_AttachmentActive());
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Attach Error"}));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window_, kLMChatAttachLabel)));
    const std::string broken = TempFile(L"broken.gif");
    // The extension says image but the content cannot be decoded, so this fails later than the
    // missing file does.
    ASSERT_TRUE(LMChat_WriteTextFile(broken, "not a picture"));
    g_browsePath = broken;
    Click(window_, kLMChatAttach);
    EXPECT_FALSE(LMChat_AttachmentActive());
    EXPECT_EQ(g_rec.boxCaptions.size(), 2u);
    g_browsePath.clear();  // cancelled
    Click(window_, kLMChatAttach);
    // Cancelling the file dialog is no error, so the count of boxes stays at two.
    EXPECT_EQ(g_rec.boxCaptions.size(), 2u);
    // The extension is compared without regard to case, and a dot in a folder name does not count:
    // "dir.png\file" is no image.
    struct Case {
        const char* path;
        bool image;
    } cases[] = {{"a.PNG", true},  {"b.Jpeg", true},         {"c.tif", true}, {"d.webp", true},
                 {"e.txt", false}, {"dir.png\\file", false}, {"noext", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(LMChat_IsImageFile(c.path), c.image) << c.path;
    }
}

TEST_F(ChatFiles, ThinkButtonShowsTheNodesThinkingByItsId) {
    for (int i = 0; i < 6; ++i) {
        LMChat_AddMessage("q", "a", "", 0, "", 1);
    }
    // Six messages have taken ids 1 to 6, so this one gets 7. Inserted after id 2, it stands
    // third, which makes the id in the viewer's title distinguishable from its position.
    const int32_t seven = LMChat_AddMessage("q7", "a7", "  steps \xE2\x86\x92 done ", 2, "", 1);  // third card
    ASSERT_EQ(LMChat_NodePosition(seven), 3);
    LMChat_ShowThinking(window_, seven);
    ASSERT_EQ(g_viewed.size(), 1u);
    EXPECT_EQ(g_viewed[0].first, "Thinking - Message #7");
    EXPECT_EQ(g_viewed[0].second, "steps \xE2\x86\x92 done");
    // This message has no thinking text, so a box appears and nothing is added to the viewer's
    // records.
    LMChat_ShowThinking(window_, 1);
    EXPECT_EQ(g_rec.boxCaptions, std::vector<std::wstring>({L"Chat-Window"}));
    // Shown by default after a new answer only when the setting is on.
    LMChat_MaybeShowThinking(window_, seven);
    EXPECT_EQ(g_viewed.size(), 1u);
    LMChat_Settings().ShowThinkingDefault = 1;
    LMChat_MaybeShowThinking(window_, seven);
    EXPECT_EQ(g_viewed.size(), 2u);
}

// The real viewer on the screen: a modal dialog whose Copy puts its Unicode text on the clipboard and whose Close
// ends it.
TEST_F(ChatFiles, ViewerCopiesItsTextAndCloses) {
    LMChat_SetThinkingViewer(nullptr);
    // Static because the timer callback cannot capture locals; both are reset below in case the
    // test runs more than once in a process.
    static std::string s_seen;
    static bool s_shot;
    s_seen.clear();
    s_shot = false;
    // Set before the viewer opens, since its modal loop is what dispatches the ticks.
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR timer, DWORD) {
        const HWND dialog = FindWindowW(L"#32770", L"Thinking - Message #1");
        if (dialog == nullptr || IsWindowVisible(dialog) == FALSE) {
            return;
        }
        KillTimer(nullptr, timer);
        s_seen = LMChat_WindowText(GetDlgItem(dialog, kLMChatThinkingText));
        const testenv::ClientShot shot = testenv::CaptureClient(dialog, 700);
        RECT text{};
        GetWindowRect(GetDlgItem(dialog, kLMChatThinkingText), &text);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&text), 2);
        // The read-only text paints the face colour too; the text, selected when the box takes the focus, shows
        // in the highlight colour.
        bool marked = false;
        // Searches a small patch and not a single pixel, because a chosen point could fall on a
        // letter, which is drawn in another colour.
        for (int x = text.left + 2; x < text.left + 40 && !marked; ++x) {
            for (int y = text.top + 2; y < text.top + 14 && !marked; ++y) {
                marked = shot.Near(x, y, GetSysColor(COLOR_HIGHLIGHT), 24);
            }
        }
        s_shot = shot.Save(L"chat_thinking_viewer.bmp") && shot.Near(2, shot.height - 2, GetSysColor(COLOR_BTNFACE)) &&
                 marked;
        // Copy goes first, while the dialog and its text still exist; Close then lets the blocked
        // call below return.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kLMChatThinkingCopy, 0), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kLMChatThinkingClose, 0), 0);
    });
    LMChat_ShowThinkingViewer(window_, "Thinking - Message #1", "\xD0\xB4\xD0\xB0\nnext");
    // The lone line feed was turned into the CR LF pair that an edit control needs to break a
    // line, and the clipboard gets that form too.
    EXPECT_EQ(s_seen, "\xD0\xB4\xD0\xB0\r\nnext");
    EXPECT_TRUE(s_shot);
    EXPECT_EQ(HTP_GetClipboard(), L"\u0434\u0430\r\nnext");
}

}  // namespace
