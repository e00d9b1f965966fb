// Capture folder names and the image records kept in the memory store.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config/config_file.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tools/computer_use/cu_capture_files.h"
#include "tools/system/memory_store.h"

namespace {

void FixedTime(SYSTEMTIME& now) {
    now = SYSTEMTIME{};
    now.wYear = 2025;
    now.wMonth = 3;
    now.wDay = 4;
    now.wHour = 7;
    now.wMinute = 8;
    now.wSecond = 9;
}

class CuCaptureFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        scratch_ = testenv::MakeScratchDir(L"cufiles");
        Folder() = scratch_ + L"\\";
        UTL_SetProgramFolderSource(&ProgramFolder);
        CU_SetLocalTimeSource(&FixedTime);
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
    }
    void TearDown() override {
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        CU_SetLocalTimeSource(nullptr);
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(scratch_);
    }
    static std::wstring& Folder() {
        static std::wstring folder;
        return folder;
    }
    static std::wstring ProgramFolder() { return Folder(); }
    std::string Captures() const { return HTP_WideToUtf8(scratch_) + "\\Captures\\"; }
    std::string Value(const std::string& key, std::string& type) {
        int32_t found = 0, isTemp = 0;
        return MCP_MemoryRecallEx(key, found, isTemp, type);
    }

    std::wstring scratch_;
};

}  // namespace

TEST_F(CuCaptureFiles, StampAndFileNames) {
    EXPECT_EQ(CU_CaptureTimeStamp(), "20250304_070809");
    EXPECT_EQ(CU_CaptureFolder(), Captures());
    EXPECT_EQ(GetFileAttributesW(HTP_Utf8ToWide(Captures()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CU_NewCaptureFilePath(), Captures() + "CU_20250304_070809.bmp");
    const DWORD attributes = GetFileAttributesW(HTP_Utf8ToWide(Captures()).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);  // created on the way
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Captures within one second once shared one file; each name is now claimed by an empty file.
    EXPECT_EQ(CU_NewCaptureFilePath(), Captures() + "CU_20250304_070809_2.bmp");
    EXPECT_EQ(CU_NewCaptureFilePath(), Captures() + "CU_20250304_070809_3.bmp");
    EXPECT_EQ(CU_ClaimCapturePath("CU_OAI_", ".jpg"), Captures() + "CU_OAI_20250304_070809.jpg");
    EXPECT_NE(GetFileAttributesW(HTP_Utf8ToWide(Captures() + "CU_20250304_070809_2.bmp").c_str()),
              INVALID_FILE_ATTRIBUTES);

    struct Case {
        const char* extension;
        const char* ending;
    };
    const Case cases[] = {{"png", ".png"}, {"", ".png"}, {".jpg", ".jpg"}, {" tif ", ".tif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string path = CU_NewCaptureTempPath(c.extension);
        EXPECT_EQ(path.rfind(Captures() + "~", 0), 0u) << path;  // a "~" name, not "CU_IMG_..."
        EXPECT_EQ(path.substr(path.size() - std::string(c.ending).size()), c.ending);
        EXPECT_EQ(path.find(".tmp"), std::string::npos);
        EXPECT_EQ(GetFileAttributesW(HTP_Utf8ToWide(path).c_str()), INVALID_FILE_ATTRIBUTES);  // not created
    }
}

TEST(CuCaptureWords, PermanentWordsAndSlashes) {
    struct Case {
        const char* word;
        int32_t permanent;
    };
    const Case cases[] = {{" Permanent ", 1}, {"TRUE", 1}, {"1", 1}, {"yes", 0}, {"", 0},
                          {"temp", 0},        {"perm", 0}, {"10", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(CU_IsPermanentWord(c.word), c.permanent);
    }
    EXPECT_EQ(CU_NormalizePathSlashes("  C:/a/b\\c.png "), "C:\\a\\b\\c.png");
    EXPECT_EQ(CU_NormalizePathSlashes("   "), "");
}

TEST_F(CuCaptureFiles, StoresImageRecords) {
    std::string id;
    ASSERT_EQ(CU_StoreImageRecord("CU::LastPicture", "C:\\pics\\a.png", 0, "Picturetools::GenerateImage", "generate",
                                  "PNG", 0, 0, id),
              1);
    EXPECT_EQ(id, "CU_IMG_20250304_070809");
    std::string type;
    EXPECT_EQ(Value("CU::LastPicture", type),
              "{\"file_path\":\"C:\\\\pics\\\\a.png\",\"format\":\"png\",\"image_id\":\"CU_IMG_20250304_070809\","
              "\"operation\":\"generate\",\"persistence\":\"temp\",\"timestamp\":\"03-04-2025 07:08:09\","
              "\"tool\":\"Picturetools::GenerateImage\"}");
    EXPECT_EQ(type, "TEMPORARY");

    id = "  given  ";  // only the blank test trims
    ASSERT_EQ(CU_StoreImageRecord("shot", "C:\\b.jpg", 1, "DADover::Screenshot", "capture", "jpg", 640, 480, id), 1);
    EXPECT_EQ(id, "  given  ");
    const std::string value = Value("shot", type);
    EXPECT_EQ(type, "PERMANENT");
    EXPECT_NE(value.find("\"height\":480,"), std::string::npos) << value;
    EXPECT_NE(value.find("\"width\":640}"), std::string::npos) << value;
    EXPECT_NE(value.find("\"image_id\":\"  given  \""), std::string::npos) << value;
    EXPECT_NE(value.find("\"persistence\":\"permanent\""), std::string::npos) << value;

    // Blank key or path: nothing stored, the id untouched.
    id = "";
    EXPECT_EQ(CU_StoreImageRecord("  ", "C:\\a.png", 0, "t", "o", "png", 1, 1, id), 0);
    EXPECT_EQ(CU_StoreImageRecord("k", " ", 0, "t", "o", "png", 1, 1, id), 0);
    EXPECT_EQ(id, "");
    EXPECT_EQ(MCP_MemoryKeyExists("k"), 0);

    // A stored record is read back by the readers.
    std::string path, captureId;
    EXPECT_EQ(CU_RecallImageRef("CU::LastPicture", path, captureId), 1);
    EXPECT_EQ(path, "C:\\pics\\a.png");
    EXPECT_EQ(captureId, "");
}

TEST_F(CuCaptureFiles, ReadersTakeRecordsAndBarePaths) {
    const struct {
        const char* key;
        const wchar_t* value;
    } entries[] = {
        {"bare", L"  C:\\shots\\plain.png  "},
        {"full",
         L"{\"file_path\":\" C:\\\\f.png \",\"capture_id\":\"CAP1\",\"source\":\" Window \",\"mode\":"
         L"\"CLIENT\",\"hwnd\":-123456,\"rect\":{\"left\":10,\"top\":20,\"right\":110.5,\"bottom\":220}}"},
        {"reversed", L"{\"file_path\":\"C:\\\\r.png\",\"rect\":{\"left\":100,\"top\":0,\"right\":50,\"bottom\":9}}"},
        {"wide", L"{\"file_path\":\"  \",\"path\":\"C:\\\\p.png\",\"source_file\":\"C:\\\\s.png\"}"},
        {"sources", L"{\"target_file\":\"C:\\\\t.png\",\"source_file\":\"C:\\\\s.png\"}"},
        {"nopath", L"{\"capture_id\":\"X\",\"file_path\":5}"},
        {"blank", L"   "},
    };
    for (const auto& e : entries)
        ASSERT_EQ(MCP_MemoryStore(e.key, e.value, 0, 0, 0), 1) << e.key;

    struct Case {
        const char* key;
        int32_t imageRef;  // CU_RecallImageRef
        const char* imagePath;
        int32_t fileRef;  // CU_RecallImageFileRef
        const char* filePath;
        const char* captureId;
    };
    const Case cases[] = {
        {"bare", 1, "C:\\shots\\plain.png", 1, "C:\\shots\\plain.png", ""},
        {"full", 1, "C:\\f.png", 1, "C:\\f.png", "CAP1"},
        {"wide", 0, "", 1, "C:\\p.png", ""},  // an empty file_path gives way to path
        {"sources", 0, "", 1, "C:\\s.png", ""},
        {"nopath", 0, "", 0, "", "X"},
        {"blank", 0, "", 0, "", ""},
        {"missing", 0, "", 0, "", ""},
        {"  ", 0, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string path = "stale", id = "stale";
        EXPECT_EQ(CU_RecallImageRef(c.key, path, id), c.imageRef);
        EXPECT_EQ(path, c.imagePath);
        EXPECT_EQ(CU_RecallImageFileRef(c.key, path, id), c.fileRef);
        EXPECT_EQ(path, c.filePath);
        EXPECT_EQ(id, c.captureId);
    }

    std::string path, id, source, mode;
    int32_t hwnd = 5;
    RECT rect{1, 1, 1, 1};
    ASSERT_EQ(CU_RecallCaptureRecord("full", path, id, hwnd, source, mode, rect), 1);
    EXPECT_EQ(path, "C:\\f.png");
    EXPECT_EQ(id, "CAP1");
    EXPECT_EQ(source, "window");
    EXPECT_EQ(mode, "client");
    EXPECT_EQ(hwnd, -123456);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 110);  // 110.5 rounds to the even 110
    EXPECT_EQ(rect.bottom, 220);

    ASSERT_EQ(CU_RecallCaptureRecord("reversed", path, id, hwnd, source, mode, rect), 1);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(hwnd, 0);
    EXPECT_EQ(source, "");

    ASSERT_EQ(CU_RecallCaptureRecord("bare", path, id, hwnd, source, mode, rect), 1);
    EXPECT_EQ(path, "C:\\shots\\plain.png");
    EXPECT_EQ(hwnd, 0);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_EQ(CU_RecallCaptureRecord("missing", path, id, hwnd, source, mode, rect), 0);
    EXPECT_EQ(path, "");
}

TEST_F(CuCaptureFiles, JsonIntAtAndTheImageModelSetting) {
    const int32_t doc =
        W_JSON_ParseString(L"{\"a\":2.5,\"b\":3.5,\"c\":\"12abc\",\"d\":[1],\"e\":\"x\",\"f\":-7.5,\"g\":12345678901}");
    ASSERT_NE(doc, 0);
    struct Case {
        const char* path;
        int32_t value;
    };
    const Case cases[] = {{"a", 2}, {"b", 4},  {"c", 12},         {"d", 99},  // an array is no number
                          {"e", 0}, {"f", -8}, {"g", 2147483647}, {"missing", 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CU_JsonIntAt(doc, c.path, 99), c.value);
    }
    W_JSON_FreeHandle(doc);

    const int32_t saved = MCP_ConfigDoc;
    MCP_ConfigDoc = 0;
    EXPECT_EQ(CU_GetOpenAIImageModel(), "gpt-image-1");
    const wchar_t* const configs[] = {L"{\"OpenAIImageModel\":\"   \"}", L"{}", L"{\"OpenAIImageModel\":\" img-2 \"}"};
    const char* const models[] = {"gpt-image-1", "gpt-image-1", "img-2"};
    for (int i = 0; i < 3; ++i) {
        MCP_ConfigDoc = W_JSON_ParseString(configs[i]);
        EXPECT_EQ(CU_GetOpenAIImageModel(), models[i]);
        W_JSON_FreeHandle(MCP_ConfigDoc);
    }
    MCP_ConfigDoc = saved;
}
