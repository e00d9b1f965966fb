// Vision requests and the two vision tools, against the HTTP fakes of the OpenAI service, the OpenRouter service and
// the LM Studio server: which back-end a provider word and model text pick, what each request carries (the JPEG
// upload copy, model, key), the failure texts, and the locator's grid, verification and recovery requests.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "ai/local/lms_state.h"
#include "ai/providers/openai_fixture.h"
#include "ai/providers/openrouter/openrouter_fixture.h"
#include "config/config_file.h"
#include "net/base64.h"
#include "support/test_env.h"
#include "tests/tools/computer_use/cu_tools_fixture.h"
#include "tools/computer_use/cu_image.h"
#include "tools/computer_use/cu_vision.h"
#include "tools/system/memory_store.h"

namespace {

using cutest::Call;
using cutest::Failure;
using cutest::Result;

constexpr char kChat[] = "/v1/chat/completions";

std::wstring& ProgramFolderText() {
    static std::wstring folder;
    return folder;
}
std::wstring ProgramFolder() {
    return ProgramFolderText();
}

std::string Quoted(const std::string& text) {
    return "\"" + HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(text))) + "\"";
}

// A chat-completions answer whose assistant text is content.
std::string Answer(const std::string& content) {
    return R"({"id":"chatcmpl-9","object":"chat.completion","model":"m","choices":[{"index":0,"message":{"role":)"
           R"("assistant","content":)" +
           Quoted(content) + R"(},"finish_reason":"stop"}]})";
}

// A picture file of the given size, one colour.
bool WritePicture(const std::string& path, int32_t width, int32_t height) {
    const int32_t bitmap = CU_MemBitmapCreate(width, height);
    if (bitmap == 0) {
        return false;
    }
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(RGB(90, 140, 200));
    FillRect(CU_MemBitmapDC(bitmap), &all, brush);
    DeleteObject(brush);
    const bool saved = CU_SaveBitmapToFile(bitmap, path) == 1;
    CU_MemBitmapDestroy(bitmap);
    return saved;
}

// The MIME type and pixel size of the image a chat request carried as a data URL.
struct SentImage {
    std::string mime;
    int32_t width = 0;
    int32_t height = 0;
};

SentImage ImageOf(const std::string& body, const std::wstring& scratch) {
    SentImage out;
    const size_t data = body.find("data:");
    const size_t comma = body.find(";base64,", data);
    if (data == std::string::npos || comma == std::string::npos) {
        return out;
    }
    out.mime = body.substr(data + 5, comma - data - 5);
    const size_t start = comma + 8;
    const std::string bytes = HTP_Decode_Base64(body.substr(start, body.find('"', start) - start));
    const std::wstring file = scratch + (out.mime == "image/png" ? L"\\sent.png" : L"\\sent.jpg");
    EXPECT_TRUE(testenv::WriteBytes(file, bytes));
    CU_GetImageDimensions(HTP_WideToUtf8(file), out.width, out.height);
    DeleteFileW(file.c_str());
    return out;
}

// Files in the capture folder whose names begin with prefix.
int CaptureFiles(const std::wstring& folder, const std::wstring& prefix) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"Captures\\" + prefix + L"*").c_str(), &data);
    int n = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            ++n;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return n;
}

TEST(CuVisionResolve, ModelPrefixWinsAndUnknownWordsGoToLmStudio) {
    struct Case {
        const char* model;
        const char* word;
        const char* provider;
        const char* id;
    };
    const Case cases[] = {
        {"gpt-4o", " OpenAI ", "openai", "gpt-4o"},
        {"", "OPENROUTER", "openrouter", ""},
        {"x", "aio", "lmstudio", "x"},  // "aio" counts only as a model prefix
        {"x", "auto", "lmstudio", "x"},
        {"x", "", "lmstudio", "x"},
        {"x", "gemini", "lmstudio", "x"},
        {" openai:gpt-4o ", "openrouter", "openai", "gpt-4o"},
        {"OpenRouter:anthropic/claude", "lmstudio", "openrouter", "anthropic/claude"},
        {"aio:meta/llama", "", "openrouter", "meta/llama"},
        {"lmstudio:qwen", "openai", "lmstudio", "qwen"},
        {"qwen2.5-vl:7b", "openai", "openai", "qwen2.5-vl:7b"},  // unknown prefix stays in the id
        {":gpt-4o", "openai", "openai", ":gpt-4o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " / " + c.word);
        std::string provider = "stale";
        std::string model = "stale";
        EXPECT_EQ(CU_ResolveVisionProvider(c.model, c.word, provider, model), 1);
        EXPECT_EQ(provider, c.provider);
        EXPECT_EQ(model, c.id);
    }
}

TEST(CuVisionResolve, TemperatureTextKeepsOneToFourDecimals) {
    EXPECT_EQ(CU_FormatTemperature(0.0f), "0.0");
    EXPECT_EQ(CU_FormatTemperature(0.25f), "0.25");
    EXPECT_EQ(CU_FormatTemperature(0.1f), "0.1");
    EXPECT_EQ(CU_FormatTemperature(0.123456f), "0.1235");
    EXPECT_EQ(CU_FormatTemperature(2.0f), "2.0");
}

// A scratch program folder (so the capture folder is the test's own), a memory store, and the back-ends pointed at
// whichever fakes the test starts.
class CuVisionBase {
  protected:
    void Begin(const wchar_t* label) {
        cutest::InitJson();
        work_ = testenv::MakeScratchDir(label);
        ProgramFolderText() = work_ + L"\\";
        UTL_SetProgramFolderSource(&ProgramFolder);
        CreateDirectoryW((work_ + L"\\Captures").c_str(), nullptr);
        MCP_MemorySetFolder(work_ + L"\\Memory\\");
        MCP_MemoryInitTree();
    }
    void End() {
        CU_SetVisionEndpoints(CuVisionEndpoints{});
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(work_);
    }
    std::string File(const std::string& name) const { return HTP_WideToUtf8(work_) + "\\" + name; }
    std::string Picture(const std::string& name, int32_t width, int32_t height) const {
        const std::string path = File(name);
        EXPECT_TRUE(WritePicture(path, width, height)) << path;
        return path;
    }
    std::wstring folder() const { return work_ + L"\\"; }

    std::wstring work_;
};

class CuVisionOpenAI : public aiufix::FakeServiceTest, public CuVisionBase {
  protected:
    void SetUp() override {
        aiufix::FakeServiceTest::SetUp();
        Begin(L"cuvision");
        CU_SetVisionEndpoints(CuVisionEndpoints{fake().Url(kChat), "", ""});
    }
    void TearDown() override {
        End();
        aiufix::FakeServiceTest::TearDown();
    }
    // A capture record under key for a picture that shows the screen rectangle (left, top, right, bottom).
    void Record(const std::string& key, const std::string& path, const RECT& r) {
        const std::string json = "{\"file_path\":" + Quoted(path) +
                                 ",\"capture_id\":\"CU_1\",\"source\":\"desktop\",\"mode\":\"full\",\"hwnd\":0,"
                                 "\"rect\":{\"left\":" +
                                 std::to_string(r.left) + ",\"top\":" + std::to_string(r.top) +
                                 ",\"right\":" + std::to_string(r.right) + ",\"bottom\":" + std::to_string(r.bottom) +
                                 "}}";
        ASSERT_EQ(MCP_MemoryStore(key, HTP_Utf8ToWide(json), 0, 0, 0), 1);
    }
    void QueueAnswers(const std::vector<std::string>& answers) {
        for (const std::string& a : answers) {
            fake().Queue(kChat, 200, Answer(a));
        }
    }
};

TEST_F(CuVisionOpenAI, SendsAFittedJpegCopyWithTheDefaultModelAndRemovesIt) {
    const std::string shot = Picture("wide.png", 2000, 500);
    // What other users of the module (chat window, IQ tools, timers) have configured.
    AIU_SetModel("shared-model");
    AIU_SetMaxTokens(777);
    AIU_SetTemperature("1.5");
    const std::string sharedChat = AIU_GetChatEndpoint();
    std::string provider, model, error;
    const std::wstring answer =
        CU_VisionRequest("", "openai", L"what is shown?", shot, 0.0f, 300, provider, model, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(provider, "openai");
    EXPECT_EQ(model, "gpt-4.1-mini");
    EXPECT_TRUE(aiufix::Contains(answer, L"Saw image image/jpeg of ")) << HTP_WideToUtf8(answer);
    EXPECT_TRUE(aiufix::Contains(answer, L"for: what is shown?")) << HTP_WideToUtf8(answer);

    const auto sent = OnlyRequest();
    EXPECT_EQ(sent.path, kChat);
    EXPECT_EQ(sent.authorization, std::string("Bearer ") + aiufix::kKey);
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(sent.body, "model"), "gpt-4.1-mini");
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(sent.body, "max_tokens"), "300");
    const SentImage image = ImageOf(sent.body, work_);
    EXPECT_EQ(image.mime, "image/jpeg");
    EXPECT_EQ(image.width, 1280);
    EXPECT_EQ(image.height, 320);
    EXPECT_NE(sent.body.find("\"temperature\":0"), std::string::npos) << sent.body;
    // The request was configured for itself alone: the module's settings were once left at its values.
    EXPECT_EQ(AIU_GetModel(), "shared-model");
    EXPECT_EQ(AIU_GetMaxTokens(), 777);
    EXPECT_EQ(AIU_GetTemperature(), "1.5");
    EXPECT_EQ(AIU_GetChatEndpoint(), sharedChat);
    EXPECT_EQ(CaptureFiles(folder(), L"CU_OAI_"), 0);
}

TEST_F(CuVisionOpenAI, FailuresCarryTheModuleTextOrTheFixedOne) {
    const std::string shot = Picture("shot.png", 64, 48);
    std::string provider, model, error;

    // An OpenAI key in the environment does not stand in for a loaded one.
    AIU_SetAPI_Key("");
    SetEnvironmentVariableA("OPENAI_API_KEY", aiufix::kKey);
    EXPECT_EQ(CU_VisionRequest("", "openai", L"p", shot, 0.2f, 100, provider, model, error), L"");
    SetEnvironmentVariableA("OPENAI_API_KEY", nullptr);
    EXPECT_EQ(error, "OpenAI vision requested but no API key is loaded.");
    EXPECT_EQ(model, "");
    EXPECT_TRUE(fake().TakeLog().empty());
    AIU_SetAPI_Key(aiufix::kKey);

    fake().Queue(kChat, 500, R"({"error":{"message":"upstream broke","type":"server_error"}})");
    EXPECT_EQ(CU_VisionRequest("openai:gpt-4o", "", L"p", shot, 0.2f, 100, provider, model, error), L"");
    EXPECT_EQ(model, "gpt-4o");
    EXPECT_NE(error, "");
    EXPECT_EQ(error, plain::Trim(error));
    EXPECT_EQ(error, HTP_WideToUtf8(AIU_GetLastError()).substr(0, error.size()));

    // A blank answer is a failure even when the module reports none.
    fake().Queue(kChat, 200, Answer("   "));
    EXPECT_EQ(CU_VisionRequest("", "openai", L"p", shot, 0.2f, 100, provider, model, error), L"");
    EXPECT_EQ(error, "OpenAI vision returned empty response.");
    EXPECT_EQ(CaptureFiles(folder(), L"CU_OAI_"), 0);
}

TEST_F(CuVisionOpenAI, AnalyzeScreenshotAsksAboutTheRecordedPictureAndStoresTheAnswer) {
    const std::string shot = Picture("last.png", 320, 200);
    Record("CU::LastScreenshot", shot, RECT{0, 0, 320, 200});
    Result r(Call("AnalyzeScreenshot", R"({"prompt":"Which dialog is open?","vision_provider":"openai",)"
                                       R"("output_memory_key":"analysis","persistence":"temp"})"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Get("vision_provider"), "openai");
    EXPECT_EQ(r.Get("model"), "gpt-4.1-mini");
    EXPECT_EQ(r.Get("file_path"), shot);
    EXPECT_EQ(r.Get("memory_key"), "CU::LastScreenshot");
    EXPECT_EQ(r.Get("capture_id"), "CU_1");
    EXPECT_TRUE(r.Get("analysis").find("for: Which dialog is open?") != std::string::npos) << r.Get("analysis");
    const std::string sent = OnlyRequest().body;
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(sent, "max_tokens"), "1600");
    EXPECT_NE(sent.find("\"temperature\":0.2"), std::string::npos) << sent;

    const std::string stored = HTP_WideToUtf8(MCP_MemoryRecall("analysis"));
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(stored, "analysis"), r.Get("analysis"));
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(stored, "output_memory_key"), "analysis");
}

TEST_F(CuVisionOpenAI, VisionToolsRefuseMissingPicturesAndFailedRequests) {
    const std::string missing = File("gone.png");
    ASSERT_EQ(MCP_MemoryStore("plain", HTP_Utf8ToWide(missing), 0, 0, 0), 1);  // a bare path entry
    AIU_SetAPI_Key("");
    const std::string shot = Picture("p.png", 40, 40);
    struct Case {
        const char* tool;
        std::string args;
        std::string text;
    };
    const Case cases[] = {
        {"AnalyzeScreenshot", R"({"prompt":"x","memory_key":"nothing"})",
         Failure("AnalyzeScreenshot", "NO_IMAGE",
                 "No image: file_path is empty and memory key 'nothing' holds no file path (take a "
                 "DADover::Screenshot first).")},
        {"AnalyzeScreenshot", R"({"prompt":"x","memory_key":"plain"})",
         Failure("AnalyzeScreenshot", "FILE_NOT_FOUND", "Image file not found: " + missing)},
        {"LocateGUIElement", R"({"target":"x","file_path":)" + Quoted(missing) + "}",
         Failure("LocateGUIElement", "FILE_NOT_FOUND", "Image file not found: " + missing)},
        {"AnalyzeScreenshot", R"({"prompt":"x","model":"openai:gpt-4o","file_path":)" + Quoted(shot) + "}",
         Failure("AnalyzeScreenshot", "VISION_FAILED",
                 "Vision request to openai failed: OpenAI vision requested but no API key is loaded.")},
        {"LocateGUIElement", R"({"target":"x","vision_provider":"openai","file_path":)" + Quoted(shot) + "}",
         Failure("LocateGUIElement", "VISION_FAILED",
                 "Vision request failed: OpenAI vision requested but no API key is loaded.")},
        {"LocateGUIElement", R"({"target":"x","top_hwnd":12345679,"file_path":)" + Quoted(shot) + "}",
         Failure("LocateGUIElement", "INVALID_PARAM", "Provided top_hwnd is not a valid window.")},
    };
    for (const Case& c : cases) {
        Result r(Call(c.tool, c.args));
        EXPECT_EQ(r.status, "FAILED") << c.args;
        EXPECT_EQ(r.text, c.text) << c.args;
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

// A 400 x 400 picture of the screen rectangle (100, 50)-(500, 450): two grid answers narrow it to one 25-pixel
// cell, and the model confirms the point in a patch around it.
TEST_F(CuVisionOpenAI, LocatorNarrowsByGridCellsAndVerifiesThePoint) {
    Record("CU::LastScreenshot", Picture("screen.png", 400, 400), RECT{100, 50, 500, 450});
    QueueAnswers({"3,2", "col 2, row 4", "1,center"});
    Result r(Call("LocateGUIElement", R"({"target":"Save button","vision_provider":"openai","iterations":2,)"
                                      R"("output_memory_key":"where"})"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Get("method"), "vision_grid");
    EXPECT_EQ(r.Num("image_x"), 237);  // cell (225,175)-(250,200)
    EXPECT_EQ(r.Num("image_y"), 187);
    EXPECT_EQ(r.Num("x"), 337);
    EXPECT_EQ(r.Num("y"), 237);
    EXPECT_EQ(r.Get("mapping"), "capture_rect");
    EXPECT_EQ(r.Num("verified"), 1);
    EXPECT_EQ(r.Get("verification"), "confirmed");
    EXPECT_EQ(r.Num("iterations_run"), 2);
    EXPECT_EQ(r.Num("vision_requests"), 3);

    const auto log = fake().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    struct Shown {
        int32_t width;
        int32_t height;
        const char* asks;
    };
    const Shown shown[] = {{400, 400, "Return ONLY: col,row (1-based)."},
                           {100, 100, "Return ONLY: col,row (1-based)."},
                           {240, 240, "Return ONLY: present,quadrant"}};  // radius 120 around (237, 187)
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        const SentImage image = ImageOf(log[i].body, work_);
        EXPECT_EQ(image.width, shown[i].width);
        EXPECT_EQ(image.height, shown[i].height);
        EXPECT_TRUE(aiufix::Contains(log[i].body, shown[i].asks));
        EXPECT_TRUE(aiufix::Contains(log[i].body, "Save button"));
    }
    for (const wchar_t* prefix : {L"CU_LOC_", L"CU_VER_", L"CU_OAI_"}) {
        EXPECT_EQ(CaptureFiles(folder(), prefix), 0) << HTP_WideToUtf8(prefix);
    }
    const std::string stored = HTP_WideToUtf8(MCP_MemoryRecall("where"));
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(stored, "x"), "337");
}

// The model denies the first point; a quadrant answer moves the search to the lower right, where the new point is
// confirmed.
TEST_F(CuVisionOpenAI, LocatorRecoversThroughAQuadrantAfterADeniedPoint) {
    Record("CU::LastScreenshot", Picture("screen.png", 400, 400), RECT{0, 0, 400, 400});
    QueueAnswers({"1,1", "0", "4", "4,4", "yes"});
    Result r(Call("LocateGUIElement", R"({"target":"Close","vision_provider":"openai","iterations":1,)"
                                      R"("verify_passes":1,"recovery_passes":1})"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Get("method"), "vision_recovery");
    EXPECT_EQ(r.Num("image_x"), 375);  // quadrant (200,200)-(400,400), cell (350,350)-(400,400)
    EXPECT_EQ(r.Num("image_y"), 375);
    EXPECT_EQ(r.Num("verified"), 1);
    EXPECT_EQ(r.Num("recovery_passes_run"), 1);
    const auto log = fake().TakeLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_TRUE(aiufix::Contains(log[2].body, "Return ONLY one integer 1..4"));
    EXPECT_EQ(ImageOf(log[3].body, work_).width, 200);  // the grid runs inside the chosen quadrant
    for (const wchar_t* prefix : {L"CU_REC_", L"CU_RECL_", L"CU_RVER_"}) {
        EXPECT_EQ(CaptureFiles(folder(), prefix), 0) << HTP_WideToUtf8(prefix);
    }
}

TEST_F(CuVisionOpenAI, LocatorReportsUnreadableAndUnconfirmedAnswers) {
    const std::string shot = Picture("screen.png", 200, 200);
    const std::string file = R"("vision_provider":"openai","file_path":)" + Quoted(shot);

    QueueAnswers({"I cannot tell"});
    Result unreadable(Call("LocateGUIElement", R"({"target":"Menu",)" + file + "}"));
    EXPECT_EQ(unreadable.text, Failure("LocateGUIElement", "INVALID_VISION_ANSWER",
                                       "The vision model's grid answer could not be read: I cannot tell"));

    QueueAnswers({"2,2", "0,top_left"});
    Result required(Call("LocateGUIElement", R"({"target":"Menu","iterations":1,"verify_passes":1,)"
                                             R"("recovery_quadrant_search":false,"verify_required":true,)" +
                                                 file + "}"));
    EXPECT_EQ(required.text, Failure("LocateGUIElement", "NOT_VERIFIED",
                                     "The element could not be confirmed at the predicted point and verify_required "
                                     "is set."));

    // Without verification the point stands as found; no mapping is known for a bare file.
    QueueAnswers({"2,2"});
    Result plainPoint(
        Call("LocateGUIElement", R"({"target":"Menu","iterations":1,"verify_vision":false,)" + file + "}"));
    ASSERT_TRUE(plainPoint.ok()) << plainPoint.text;
    EXPECT_EQ(plainPoint.Num("x"), 75);
    EXPECT_EQ(plainPoint.Get("mapping"), "none");
    EXPECT_EQ(plainPoint.Get("verification"), "skipped");
    EXPECT_EQ(fake().TakeLog().size(), 4u);
}

// A child control whose text matches the target answers without any vision request.
TEST_F(CuVisionOpenAI, LocatorFindsAMatchingChildControlFirst) {
    cutest::TestWindow& window = cutest::Window();
    const std::string shot = Picture("window.png", 100, 100);
    Result r(Call("LocateGUIElement", R"({"target":"OK","top_hwnd":)" + cutest::Num(window.value()) +
                                          R"(,"file_path":)" + Quoted(shot) + "}"));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Get("method"), "child_lookup");
    EXPECT_EQ(r.Num("child_hwnd"), CU_HwndValue(window.ok()));
    RECT ok{};
    GetWindowRect(window.ok(), &ok);
    EXPECT_EQ(r.Num("x"), (ok.left + ok.right) / 2);
    EXPECT_EQ(r.Num("y"), (ok.top + ok.bottom) / 2);
    EXPECT_EQ(r.Num("current_topwindow"), window.value());
    EXPECT_TRUE(fake().TakeLog().empty());
}

class CuVisionOpenRouter : public aiofix::FakeServiceTest, public CuVisionBase {
  protected:
    void SetUp() override {
        aiofix::FakeServiceTest::SetUp();
        Begin(L"cuvision_or");
        CU_SetVisionEndpoints(CuVisionEndpoints{"", fake().Url("/api/v1/chat/completions"), ""});
    }
    void TearDown() override {
        SetEnvironmentVariableA("OPENROUTER_API_KEY", nullptr);
        End();
        aiofix::FakeServiceTest::TearDown();
    }
};

TEST_F(CuVisionOpenRouter, TakesTheKeyFromTheEnvironmentAndKeepsIt) {
    const std::string shot = Picture("shot.bmp", 300, 200);
    AIO_SetModel("shared/model");
    AIO_SetHttpReferer("https://shared.example");
    const std::string sharedChat = AIO_GetChatEndpoint();
    std::string provider, model, error;
    AIO_SetAPI_Key("");
    EXPECT_EQ(CU_VisionRequest("", "openrouter", L"p", shot, 0.5f, 100, provider, model, error), L"");
    EXPECT_EQ(error, "OpenRouter vision requested but no API key is loaded.");
    EXPECT_TRUE(fake().TakeLog().empty());

    SetEnvironmentVariableA("OPENROUTER_API_KEY", aiofix::kKey);
    const std::wstring answer = CU_VisionRequest("", "openrouter", L"p", shot, 0.5f, 100, provider, model, error);
    EXPECT_EQ(error, "");
    EXPECT_NE(answer, L"");
    EXPECT_EQ(model, "openai/gpt-4o");
    EXPECT_EQ(AIO_GetAPI_Key(), aiofix::kKey);
    const auto sent = OnlyRequest();
    EXPECT_EQ(sent.authorization, std::string("Bearer ") + aiofix::kKey);
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(sent.body, "model"), "openai/gpt-4o");
    EXPECT_EQ(ImageOf(sent.body, work_).mime, "image/jpeg");
    EXPECT_EQ(CaptureFiles(folder(), L"CU_OR_"), 0);
    // The module's defaults and the request's values held for this request only.
    EXPECT_EQ(AIO_GetModel(), "shared/model");
    EXPECT_EQ(AIO_GetHttpReferer(), "https://shared.example");
    EXPECT_EQ(AIO_GetChatEndpoint(), sharedChat);
}

class CuVisionLmStudio : public lmsfix::LmsTest, public CuVisionBase {
  protected:
    void SetUp() override {
        lmsfix::LmsTest::SetUp();
        Begin(L"cuvision_lms");
        CU_SetVisionEndpoints(CuVisionEndpoints{"", "", fake().ApiBase()});
    }
    void TearDown() override {
        End();
        lmsfix::LmsTest::TearDown();
    }
};

// "auto" goes to the local server with the given file as it is (no upload copy).
TEST_F(CuVisionLmStudio, AutoSendsTheFileItselfToTheLocalServer) {
    const std::string shot = Picture("shot.png", 30, 20);
    std::string provider, model, error;
    const std::wstring answer = CU_VisionRequest("qwen", "auto", L"describe", shot, 0.3f, 90, provider, model, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(provider, "lmstudio");
    EXPECT_EQ(model, "qwen");
    EXPECT_TRUE(lmsfix::Contains(HTP_WideToUtf8(answer), "Echo: describe [image image/png ")) << HTP_WideToUtf8(answer);
    const auto chats = fake().Take("POST", kChat);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(lmsfix::JsonAt(chats[0].body, "model"), "qwen");
    EXPECT_EQ(lmsfix::JsonAt(chats[0].body, "max_tokens"), "90");
}

// The vision request once moved the client to the default local address, away from the configured server.
TEST_F(CuVisionLmStudio, KeepsTheConfiguredServer) {
    CU_SetVisionEndpoints(CuVisionEndpoints{});
    const std::string shot = Picture("shot.png", 30, 20);
    std::string provider, model, error;
    const std::wstring answer = CU_VisionRequest("qwen", "", L"describe", shot, 0.3f, 90, provider, model, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(lmsfix::Contains(HTP_WideToUtf8(answer), "Echo: describe")) << HTP_WideToUtf8(answer);
    EXPECT_EQ(INT_LMS_BaseUrl(), fake().ApiBase());
}

}  // namespace
