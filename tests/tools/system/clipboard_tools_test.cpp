// Tests on the real clipboard of the test desktop.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "net/clipboard.h"
#include "core/text_encoding.h"
#include "tests/tools/system/memory_fixture.h"
#include "tools/registry/registry.h"
#include "tools/system/clipboard_tools.h"
#include "tools/system/memory_tools.h"

namespace {

using memfix::Doc;
using memfix::Request;

void EmptyTheClipboard() {
    for (int i = 0; i < 20; ++i) {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
            return;
        }
        Sleep(25);
    }
    ADD_FAILURE() << "clipboard could not be opened";
}

// Keeps the clipboard open from another thread's window while it lives, so that every write fails.
class ClipboardHolder {
  public:
    ClipboardHolder() : thread_([this] { Hold(); }) {
        while (!holding_ && !failed_)
            Sleep(5);
    }
    ~ClipboardHolder() {
        release_ = true;
        thread_.join();
    }
    bool holding() const { return holding_; }

  private:
    void Hold() {
        HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (OpenClipboard(window)) {
            holding_ = true;
            while (!release_)
                Sleep(10);
            CloseClipboard();
        } else {
            failed_ = true;
        }
        DestroyWindow(window);
    }
    std::atomic<bool> holding_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

class ClipboardTest : public memfix::StoreTest {
  protected:
    void SetUp() override {
        memfix::StoreTest::SetUp();
        static bool registry = false;
        if (!registry) {
            MCP_InitToolRegistry();  // the tools answer "disabled" unless their category is registered
            registry = true;
        }
        EmptyTheClipboard();
    }
    Doc Clip(const std::string& tool, const std::string& args = "{}") {
        const int32_t req = Request(tool, args);
        const int32_t result = FM_Clipboard_Dispatcher(req);
        W_JSON_FreeHandle(req);
        return Doc(result);
    }
    Doc Mem(const std::string& tool, const std::string& args) {
        const int32_t req = Request(tool, args);
        const int32_t result = FM_Memory_Dispatcher(req);
        W_JSON_FreeHandle(req);
        return Doc(result);
    }
};

TEST_F(ClipboardTest, WriteReadClearRoundTrip) {
    {
        Doc w = Clip("ClipboardTools::Write", "{\"text\":\"caf\\u00e9 \\u2603\"}");
        EXPECT_EQ(w.Status(), "COMPLETED");
        EXPECT_EQ(w.Text(), "Clipboard content updated successfully.");
    }
    EXPECT_EQ(INT_ClipboardGetText(), L"caf\u00e9 \u2603");
    EXPECT_EQ(Clip("ClipboardTools::Read").Text(), "caf\xC3\xA9 \xE2\x98\x83");

    Doc empty = Clip("ClipboardTools::Write", "{\"text\":\"\"}");
    EXPECT_EQ(empty.Status(), "COMPLETED");
    EXPECT_EQ(INT_ClipboardGetText(), L"caf\u00e9 \u2603");  // an empty text leaves the clipboard as it was

    Doc number = Clip("ClipboardTools::Write", "{\"text\":5}");
    EXPECT_EQ(number.Status(), "FAILED");
    EXPECT_EQ(number.Text(), "Error: Missing required 'text' or 'content' argument for ClipboardTools::Write.");
    Clip("ClipboardTools::Write", "{\"content\":\"legacy\"}");
    EXPECT_EQ(INT_ClipboardGetText(), L"legacy");

    Doc cleared = Clip("ClipboardTools::Clear");
    EXPECT_EQ(cleared.Status(), "COMPLETED");
    EXPECT_EQ(cleared.Text(), "{}");
    Doc read = Clip("ClipboardTools::Read");
    EXPECT_EQ(read.Status(), "COMPLETED");
    EXPECT_EQ(read.Text(), "");
}

// A write that did not reach the clipboard once answered success.
TEST_F(ClipboardTest, FailedWritesAreReportedAsFailures) {
    HTP_SetClipboard(L"before");
    ASSERT_EQ(MCP_MemoryStore("k", L"value", 0, 0, 0), 1);
    {
        ClipboardHolder holder;
        ASSERT_TRUE(holder.holding());
        Doc write = Clip("ClipboardTools::Write", "{\"text\":\"lost\"}");
        EXPECT_EQ(write.Status(), "FAILED");
        EXPECT_EQ(write.Text(), "Error: The clipboard could not be written (another program holds it open).");
        Doc copy = Mem("MemoryTools::ToClipboard", "{\"key\":\"k\"}");
        EXPECT_EQ(copy.Status(), "ERROR");
        EXPECT_NE(copy.Text().find("(Code: ERR_CLIPBOARD_FAILED): The clipboard could not be written."),
                  std::string::npos)
            << copy.Text();
        EXPECT_EQ(MCP_MemoryToClipboard("k"), 0);
    }
    EXPECT_EQ(INT_ClipboardGetText(), L"before");
}

TEST_F(ClipboardTest, GetFormatsNamesEveryFormat) {
    Doc none = Clip("ClipboardTools::GetFormats");
    EXPECT_EQ(none.Status(), "COMPLETED");
    {
        Doc payload(memfix::Payload(none.Text()));
        EXPECT_EQ(W_JSON_GetTypeByPath(payload.get(), L"formats"), kJsonTypeArray);
        EXPECT_EQ(W_JSON_ArrayGetLength(payload.get(), L"formats"), 0);
    }
    const UINT custom = RegisterClipboardFormatW(L"Varnholt.Test.Format");
    ASSERT_NE(custom, 0u);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
    SetClipboardData(custom, mem);
    HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
    SetClipboardData(CF_BITMAP, bmp);
    CloseClipboard();

    const std::string text = Clip("ClipboardTools::GetFormats").Text();
    EXPECT_NE(text.find("\"FORMAT_" + std::to_string(custom) + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"CF_BITMAP\""), std::string::npos) << text;
    EXPECT_EQ(Clip("ClipboardTools::Read").Text(), "");  // a picture is no text
    EXPECT_EQ(INT_ClipboardFormatName(142), "CF_DSPENHMETAFILE");
    EXPECT_EQ(INT_ClipboardFormatName(13), "CF_UNICODETEXT");
}

TEST_F(ClipboardTest, UnknownFunctionsGetAnErrorPayload) {
    for (const char* name : {"ClipboardTools::Paste", "ClipboardTools.Read"}) {
        Doc d = Clip(name);
        EXPECT_EQ(d.Str(L"error_code"), "UNKNOWN_FUNCTION") << name;
        EXPECT_NE(d.Str(L"error_message").find("is not a valid function in the 'ClipboardTools' category."),
                  std::string::npos);
    }
    EXPECT_EQ(Clip("CLIPBOARDTOOLS::READ::extra").Status(), "COMPLETED");
}

TEST_F(ClipboardTest, MemoryToClipboard) {
    HTP_SetClipboard(L"before");
    Doc missing = Mem("MemoryTools::ToClipboard", "{\"key\":\"gone\"}");
    EXPECT_EQ(missing.Status(), "ERROR");
    EXPECT_NE(missing.Text().find("(Code: ERR_KEY_NOT_FOUND): Memory key not found: gone"), std::string::npos);
    EXPECT_EQ(INT_ClipboardGetText(), L"before");

    ASSERT_EQ(MCP_MemoryStore("perm", L"stored \u00e9", 1, 0, 0), 1);
    Doc ok = Mem("MemoryTools::clipcopy", "{\"source_key\":\"perm\"}");
    EXPECT_EQ(ok.Text(), "Copied memory key 'perm' (PERMANENT) to clipboard. LenW=8.");
    EXPECT_EQ(INT_ClipboardGetText(), L"stored \u00e9");

    EXPECT_EQ(MCP_MemoryToClipboard("gone"), 0);
    ASSERT_EQ(MCP_MemoryStore("t", L"from store", 0, 0, 0), 1);
    EXPECT_EQ(MCP_MemoryToClipboard("t"), 1);
    EXPECT_EQ(INT_ClipboardGetText(), L"from store");
}

TEST_F(ClipboardTest, MemoryFromClipboard) {
    Doc empty = Mem("MemoryTools::FromClipboard", "{\"key\":\"k\"}");
    EXPECT_NE(empty.Text().find("ERR_CLIPBOARD_EMPTY"), std::string::npos);
    EXPECT_EQ(MCP_MemoryFromClipboard("k"), 0);

    HTP_SetClipboard(L"clip");
    EXPECT_EQ(Mem("MemoryTools::clippaste", "{\"output\":{\"key\":\"viaOutput\"}}").Status(), "COMPLETED");
    EXPECT_EQ(MCP_MemoryRecall("viaOutput"), L"clip");
    EXPECT_EQ(
        Mem("MemoryTools::FromClipboard", "{\"key\":\" \",\"destination_key\":\"dk\",\"ttl_seconds\":\"30s\"}").Text(),
        "Stored clipboard text into memory key 'dk'. LenW=4, Persist=TEMPORARY, TTL=30.");
    EXPECT_EQ(Mem("MemoryTools::FromClipboard", "{\"key\":\"w\",\"ttl\":\"soon\",\"persist_mode\":\"\"}").Text(),
              "Stored clipboard text into memory key 'w'. LenW=4, Persist=TEMPORARY, TTL=0.");

    ASSERT_EQ(MCP_MemoryStore("perm", L"old", 1, 0, 0), 1);
    EXPECT_EQ(Mem("MemoryTools::FromClipboard", "{\"key\":\"perm\",\"ttl_seconds\":50}").Text(),
              "Stored clipboard text into memory key 'perm'. LenW=4, Persist=PERMANENT, TTL=0.");
    EXPECT_EQ(testenv::ReadBytes(File("perm")), std::string("c\0l\0i\0p\0", 8));
    EXPECT_NE(Mem("MemoryTools::FromClipboard", "{\"key\":\"p2\",\"persist_mode\":\"PERM\"}").Text().find("PERMANENT"),
              std::string::npos);

    struct Case {
        const char* args;
        const char* code;
    };
    const Case cases[] = {
        {"{}", "ERR_MISSING_KEY"},
        {"{\"key\":\"perm\",\"persist_mode\":\"forever\"}", "ERR_BAD_PERSIST"},
        {"{\"key\":\"perm\",\"overwrite\":\"maybe\"}", "ERR_BAD_OVERWRITE"},
        {"{\"key\":\"perm\",\"overwrite\":\"n\"}", "ERR_TARGET_EXISTS"},
        {"{\"key\":\"perm\",\"replace\":\"off\"}", "ERR_TARGET_EXISTS"},
    };
    for (const Case& c : cases) {
        const std::string text = Mem("MemoryTools::FromClipboard", c.args).Text();
        EXPECT_NE(text.find(std::string("(Code: ") + c.code + ")"), std::string::npos) << c.args << " -> " << text;
    }
    EXPECT_EQ(Mem("MemoryTools::FromClipboard", "{\"key\":\"perm\",\"overwrite\":\"y\"}").Status(), "COMPLETED");

    // An expired key is not found, so overwrite=false does not stop the store.
    ASSERT_EQ(MCP_MemoryStore("old", L"x", 0, 1, 0), 1);
    memfix::FakeNow() += 2 * memfix::kSecond;
    EXPECT_EQ(Mem("MemoryTools::FromClipboard", "{\"key\":\"old\",\"overwrite\":false}").Status(), "COMPLETED");
    EXPECT_EQ(MCP_MemoryFromClipboard("direct"), 1);
    EXPECT_EQ(MCP_MemoryRecall("direct"), L"clip");
}

}  // namespace
