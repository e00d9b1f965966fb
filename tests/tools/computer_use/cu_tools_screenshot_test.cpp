// DADover::Screenshot: the test window captured by each source into files, the clipboard and the memory store.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "config/config_file.h"
#include "support/test_env.h"
#include "tests/tools/computer_use/cu_tools_fixture.h"
#include "tools/computer_use/cu_capture_files.h"
#include "tools/computer_use/cu_image.h"
#include "tools/computer_use/cu_region.h"
#include "tools/system/memory_store.h"

namespace {

using cutest::Call;
using cutest::Failure;
using cutest::Result;

// A path as a JSON string literal.
std::string Quoted(const std::string& path) {
    return "\"" + HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(path))) + "\"";
}

class CuScreenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        cutest::InitJson();
        scratch_ = testenv::MakeScratchDir(L"cushot");
        Folder() = scratch_ + L"\\";
        UTL_SetProgramFolderSource(&ProgramFolder);
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
    }
    void TearDown() override {
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(scratch_);
    }
    static std::wstring& Folder() {
        static std::wstring folder;
        return folder;
    }
    static std::wstring ProgramFolder() { return Folder(); }
    std::string File(const std::string& name) const { return HTP_WideToUtf8(scratch_) + "\\" + name; }

    // The JSON record stored under key, parsed; the caller frees it.
    static int32_t Record(const std::string& key) {
        const std::wstring text = MCP_MemoryRecall(key);
        return text.empty() ? 0 : W_JSON_ParseString(text);
    }

    std::wstring scratch_;
};

TEST_F(CuScreenshot, ClientAreaOfAWindowGoesToTheNamedFileAndItsRecord) {
    cutest::TestWindow& window = cutest::Window();
    const std::string path = File("client.png");
    Result r(Call("Screenshot", "{\"source\":\"window\",\"hwnd\":" + cutest::Num(window.value()) +
                                    ",\"mode\":\"client\",\"file_path\":" + Quoted(path) + "}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Num("width"), cutest::kClientW);
    EXPECT_EQ(r.Num("height"), cutest::kClientH);
    const POINT origin = window.ClientOrigin();
    EXPECT_EQ(r.Num("rect.left"), origin.x);
    EXPECT_EQ(r.Num("rect.top"), origin.y);
    EXPECT_EQ(r.Get("file_path"), path);
    EXPECT_EQ(r.Get("memory_key"), "CU::LastScreenshot");

    int32_t w = 0, h = 0;
    ASSERT_EQ(CU_GetImageDimensions(path, w, h), 1);
    EXPECT_EQ(w, cutest::kClientW);
    EXPECT_EQ(h, cutest::kClientH);
    // The picture is the window's: the painted pattern sits where the window paints it.
    const int32_t picture = CU_LoadImageFile(path, 32767, 32767, 0);
    ASSERT_NE(picture, 0);
    for (int q = 0; q < 4; ++q) {
        const int x = cutest::kPatternX + (q % 2) * 8 + 3;
        const int y = cutest::kPatternY + (q / 2) * 8 + 3;
        EXPECT_EQ(GetPixel(CU_MemBitmapDC(picture), x, y), cutest::kQuadrants[q]) << q;
    }
    CU_MemBitmapDestroy(picture);

    // The record is what the reader of capture records expects.
    std::string file, id, source, mode;
    int32_t hwnd = 0;
    RECT rect{};
    ASSERT_EQ(CU_RecallCaptureRecord("CU::LastScreenshot", file, id, hwnd, source, mode, rect), 1);
    EXPECT_EQ(file, path);
    EXPECT_EQ(id, r.Get("capture_id"));
    EXPECT_EQ(hwnd, window.value());
    EXPECT_EQ(source, "window");
    EXPECT_EQ(mode, "client");
    EXPECT_EQ(rect.left, origin.x);
    EXPECT_EQ(rect.right, origin.x + cutest::kClientW);
}

TEST_F(CuScreenshot, FullWindowKeepsItsModeWhateverTheFileIsCalled) {
    cutest::TestWindow& window = cutest::Window();
    RECT frame{};
    GetWindowRect(window.hwnd(), &frame);
    // A folder called "client" must not turn a whole-window capture into a client-area one.
    CreateDirectoryW((scratch_ + L"\\client").c_str(), nullptr);
    const std::string path = File("client\\file=x.bmp");
    Result r(Call("Screenshot", "{\"source\":\"window\",\"hwnd\":" + cutest::Num(window.value()) +
                                    ",\"file_path\":" + Quoted(path) + "}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Num("width"), frame.right - frame.left);
    EXPECT_EQ(r.Num("height"), frame.bottom - frame.top);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES, true) << path;
}

TEST_F(CuScreenshot, RectWithResizeFitToMemoryAndClipboard) {
    cutest::Window();
    Result r(Call("Screenshot",
                  "{\"source\":\"rect\",\"coords\":\"{100,50,300,250}\",\"resize_fit\":\"{0,0,50,80}\","
                  "\"target\":\"memory\",\"output_memory_key\":\"shots:one\",\"to_clipboard\":true}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Num("width"), 50);
    EXPECT_EQ(r.Num("height"), 50);
    EXPECT_EQ(r.Num("clipboard"), 1);
    EXPECT_EQ(r.Get("memory_key"), "shots:one");
    // With no file named, the picture goes to the capture folder beside the program.
    const std::string file = r.Get("file_path");
    EXPECT_EQ(file.rfind(HTP_WideToUtf8(scratch_) + "\\Captures\\CU_", 0), 0u) << file;
    int32_t w = 0, h = 0;
    ASSERT_EQ(CU_GetImageDimensions(file, w, h), 1);
    EXPECT_EQ(w, 50);

    cutest::Doc record(Record("shots:one"));
    ASSERT_GT(record.get(), 0);
    EXPECT_EQ(W_JSON_GetStringByPath(record.get(), L"source"), L"rect");
    EXPECT_EQ(W_JSON_GetStringByPath(record.get(), L"persistence"), L"temp");
    EXPECT_EQ(W_JSON_GetValueAsString(record.get(), L"rect.right"), L"300");

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
}

TEST_F(CuScreenshot, RefusesBadArguments) {
    const struct {
        const char* args;
        const char* code;
        const char* message;
    } cases[] = {
        {"{\"source\":\"printer\"}", "INVALID_PARAM", "source must be desktop, window or rect."},
        {"{\"target\":\"cloud\"}", "INVALID_PARAM", "target must be file, clip, both or memory."},
        {"{\"source\":\"rect\"}", "MISSING_PARAM", "coords is required for source=rect."},
        {"{\"source\":\"window\",\"hwnd\":987654}", "INVALID_PARAM", "Provided hwnd is not a valid window."},
        {"{\"mode\":\"half\"}", "INVALID_PARAM", "mode must be full or client."},
        {"{\"file_path\":\"C:\\\\a\\\\..\\\\b.bmp\"}", "INVALID_PATH", "file_path must not contain '..' segments."},
    };
    for (const auto& c : cases) {
        Result r(Call("Screenshot", c.args));
        EXPECT_EQ(r.status, "FAILED") << c.args;
        EXPECT_EQ(r.text, Failure("Screenshot", c.code, c.message)) << c.args;
    }
    EXPECT_EQ(MCP_MemoryRecall("CU::LastScreenshot"), L"");
}

// Coordinates written as the schema shows them were once ignored (the whole desktop was captured and answered ok),
// and the documented {width,height} sizes failed the capture. Read as the server reads region texts: leniently.
TEST_F(CuScreenshot, CoordsAndSizesAreReadAsTheSchemaWritesThem) {
    cutest::Window();
    CU_SetLenientRegionParse(1);
    const struct {
        const char* args;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"\"coords\":\"{100,50,300,250}\"", 200, 200},  // coords alone ask for a rectangle
        {"\"source\":\"rect\",\"coords\":\"{\\\"l\\\":100,\\\"t\\\":50,\\\"r\\\":300,\\\"b\\\":250}\","
         "\"resize\":\"{80,60}\"",
         80, 60},
        {"\"source\":\"rect\",\"coords\":\"[0, 0, 200, 100]\",\"resize_fit\":\"{50,50}\"", 50, 25},
        {"\"source\":\"rect\",\"coords\":\"{left: 10, top: 20, right: 30, bottom: 60}\","
         "\"resize_fit\":\"{width: 40, height: 40}\"",
         20, 40},
        {"\"source\":\"rect\",\"coords\":\"0 0 20 10\",\"resize\":\"{0,0,40,40}\"", 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r(Call("Screenshot", std::string("{") + c.args + ",\"file_path\":" + Quoted(File("r.bmp")) + "}"));
        ASSERT_TRUE(r.ok()) << r.text;
        EXPECT_EQ(r.Get("source"), "rect");
        EXPECT_EQ(r.Num("width"), c.width);
        EXPECT_EQ(r.Num("height"), c.height);
    }
    const struct {
        const char* args;
        const char* message;
    } refusals[] = {
        {"{\"source\":\"rect\",\"coords\":\"{l,t,r,b}\"}",
         "coords must be {l,t,r,b}: four numbers enclosing an area, not '{l,t,r,b}'."},
        {"{\"coords\":\"{10,20,110}\"}",
         "coords must be {l,t,r,b}: four numbers enclosing an area, not '{10,20,110}'."},
        {"{\"coords\":\"{10,20,10,220}\"}",
         "coords must be {l,t,r,b}: four numbers enclosing an area, not '{10,20,10,220}'."},
        {"{\"coords\":\"{l:1,l:2,r:3,b:4}\"}",
         "coords must be {l,t,r,b}: four numbers enclosing an area, not '{l:1,l:2,r:3,b:4}'."},
        {"{\"coords\":\"{0,0,20,20}\",\"resize\":\"{800}\"}",
         "resize must be {width,height} with two numbers above 0, not '{800}'."},
        {"{\"coords\":\"{0,0,20,20}\",\"resize_fit\":\"{0,600}\"}",
         "resize_fit must be {width,height} with two numbers above 0, not '{0,600}'."},
    };
    for (const auto& c : refusals) {
        Result r(Call("Screenshot", c.args));
        EXPECT_EQ(r.status, "FAILED") << c.args;
        EXPECT_EQ(r.text, Failure("Screenshot", "INVALID_PARAM", c.message)) << c.args;
    }
}

TEST_F(CuScreenshot, UnwritableFileIsAFailureAndStoresNoRecord) {
    cutest::Window();
    Result r(Call("Screenshot", "{\"source\":\"rect\",\"coords\":\"{0,0,20,20}\",\"file_path\":" +
                                    Quoted(File("no such folder\\x.bmp")) + "}"));
    EXPECT_EQ(r.status, "FAILED");
    EXPECT_NE(r.text.find("(Code: WRITE_FAILED)"), std::string::npos) << r.text;
    EXPECT_EQ(MCP_MemoryRecall("CU::LastScreenshot"), L"");
}

}  // namespace
