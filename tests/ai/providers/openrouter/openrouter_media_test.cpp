// Vision, embeddings and image generation of the OpenRouter module against the fake service.
#include <gtest/gtest.h>

#include <string>

#include "ai/providers/openrouter_client.h"
#include "tests/ai/providers/openrouter/openrouter_fixture.h"

namespace {

using aiofix::Canon;
using aiofix::Contains;
using aiofix::Request;

// Runs the vision, embeddings and image calls against the fake service and checks both ends: the
// text returned to the caller and the request that the fake logged. Reading the log also empties
// it, so OnlyRequest sees just the latest call, and an empty log after a refusal proves that
// nothing was sent. Queue supplies a canned answer for the next call on a path, for replies that
// the fake would not give by itself. The embedding answer checks skip the network and hand JSON
// straight to the analyzer.
constexpr char kImagesPath[] = "/api/v1/images/generations";

class AioMedia : public aiofix::FakeServiceTest {
  protected:
    // Puts the file in the scratch folder, which TearDown removes, and returns the UTF-8 path that
    // the module expects.
    std::string WriteImage(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = scratch_ + L"\\" + name;
        EXPECT_TRUE(testenv::WriteBytes(path, bytes));
        return plain::Utf8(path);
    }
};

TEST_F(AioMedia, VisionSendsTheImageAsADataUrlByItsType) {
    // Four marker bytes and eight letters make the 12 bytes in the expected answer. The upper-case
    // extension must still map to image/jpeg.
    const std::string jpg = WriteImage(L"shot.JPG", "\xFF\xD8\xFF\xE0jpegdata");
    // The explicit length of 8 keeps the zero byte inside the text; without it the file would end
    // after three bytes.
    const std::string tif = WriteImage(L"scan.tif", std::string("II*\0tiff", 8));
    struct Case {
        std::string path;
        const char* mime;
        const wchar_t* answer;
        std::wstring message;  // empty: accepted
    };
    const std::string missing = plain::Utf8(scratch_) + "\\missing.png";
    // The .tif file appears twice: its extension is refused by itself, but a MIME type given by
    // the caller settles the matter, trimmed and put in lower case.
    const Case cases[] = {
        {jpg, "", L"Saw image image/jpeg of 12 bytes starting ffd8ffe0 for: what is this", L""},
        {tif, "", L"",
         L"Error (700): Unsupported image extension. Use png/jpg/jpeg/webp/gif/bmp or pass imageMimeType."},
        {tif, " IMAGE/TIFF ", L"Saw image image/tiff of 8 bytes starting 49492a00 for: what is this", L""},
        {missing, "", L"", L"Error (700): Image file not found: " + plain::Wide(missing)},
        {"   ", "", L"", L"Error (700): Image file path is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mime);
        EXPECT_EQ(AIO_VisionFromFile(L"what is this", c.path, c.mime), c.answer);
        if (!c.message.empty()) {
            EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_VisionFromFile] " + c.message))
                << plain::Utf8(AIO_GetLastError());
            // The refusal has to come before any request goes out.
            EXPECT_TRUE(fake().TakeLog().empty());
        } else {
            EXPECT_EQ(AIO_GetLastErrorCode(), 0) << plain::Utf8(AIO_GetLastError());
            // Vision has no endpoint of its own and goes through chat completions.
            EXPECT_EQ(OnlyRequest().path, "/api/v1/chat/completions");
        }
    }
}

TEST_F(AioMedia, VisionBodyHoldsOnlyTheVisionMembers) {
    // Tools, provider and image size are set only to prove that they stay out of the vision body.
    // Temperature, stop, user and the token limit must appear in it.
    AIO_SetTools(R"([{"type":"function","function":{"name":"f"}}])");
    AIO_SetProvider(R"({"order":["a"]})");
    AIO_SetImageSize("1792x1024");
    AIO_SetTemperature("0.2");
    AIO_SetStop("END");
    AIO_SetUser("u1");
    AIO_SetMaxTokens(100);
    // QUJD is Base64 for the three bytes 41 42 43, which the fake reports back.
    EXPECT_EQ(AIO_VisionCompletion(L"describe", "QUJD", "image/png"),
              L"Saw image image/png of 3 bytes starting 414243 for: describe");
    // The whole body is compared, so a member too many fails the test as surely as a missing one.
    EXPECT_EQ(Canon(OnlyRequest().body),
              Canon(R"({"model":"openai/gpt-4o","max_tokens":100,"temperature":0.2,"stop":["END"],"user":"u1",
                "messages":[{"role":"user","content":[{"type":"text","text":"describe"},
                {"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}}]}]})"));

    // The blank data is caught while the payload is built, so the report names
    // AIO_CreateVisionJSONPayload and not the function called here.
    AIO_VisionCompletion(L"describe", "  ", "image/png");
    EXPECT_TRUE(Contains(AIO_GetLastError(),
                         L"[AIO:AIO_CreateVisionJSONPayload] Error (700): Image Base64 data is "
                         L"empty."));
    AIO_VisionCompletion(L"describe", "QUJD", "");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): Image MIME type is empty."));
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AioMedia, EmbeddingsReturnTheVectorText) {
    // The vector comes back as JSON text, so 4.0 keeps its decimal.
    EXPECT_EQ(AIO_GenerateEmbeddings(L"four"), L"[4.0,0.5,-2.0]");
    EXPECT_EQ(AIO_GetLastErrorCode(), 0) << plain::Utf8(AIO_GetLastError());
    const Request r = OnlyRequest();
    EXPECT_EQ(r.path, "/api/v1/embeddings");
    // No model was chosen in this test, so the default from AIO_Initialize goes out here as well.
    EXPECT_EQ(Canon(r.body), Canon(R"({"model":"openai/gpt-4o","input":"four"})"));
    EXPECT_EQ(AIO_GetLastPromptTokens(), 4);
    EXPECT_EQ(AIO_GetLastTotalTokens(), 4);
    EXPECT_EQ(AIO_GetLastResultTextUtf8(), "[4.0,0.5,-2.0]");

    EXPECT_EQ(AIO_GenerateEmbeddings(L"  "), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): Input text is empty."));
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AioMedia, EmbeddingAnswersAreChecked) {
    struct Case {
        const wchar_t* text;
        int32_t code;
        const wchar_t* message;
    };
    const Case cases[] = {
        {L"", 700, L"Input JSON string is empty."},
        {L"[1]", 706, L"Input does not start with '{'."},
        {L"{\"error\":{\"message\":\"model not found\"}}", 708, L"API returned error: model not found"},
        {L"{\"data\":[{\"embedding\":\"x\"}]}", 707, L"Embedding array 'data[0].embedding' not found or not an array."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plain::Utf8(c.text));
        // Without this, a case could pass on the code and report left by the one before it.
        AIO_ClearCallState(0);
        AIO_AnalyzeEmbeddingsResponse(c.text);
        EXPECT_EQ(AIO_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIO_GetLastError(), c.message)) << plain::Utf8(AIO_GetLastError());
        EXPECT_EQ(AIO_GetLastResultText(), L"");
        // The raw answer is kept even when it is refused, so a caller can still inspect it after a
        // failure.
        EXPECT_EQ(AIO_GetLastResponseJSON(), c.text);
    }
}

TEST_F(AioMedia, ImageUrlAndItsBody) {
    // This choice is overruled: AIO_GenerateImageURL switches the format to url, and the setting
    // stays that way after the call.
    AIO_SetImageResponseFormat("b64_json");
    // 1500x800 is stored as 1792x1024, which is why that size shows up in both the request and the
    // returned address.
    AIO_SetImageSize("1500x800");
    AIO_SetImageQuality("hd");
    EXPECT_EQ(AIO_GenerateImageURL(L"a red fox"), L"https://images.example/1792x1024.png");
    EXPECT_EQ(AIO_GetImageResponseFormat(), "url");
    EXPECT_EQ(Canon(OnlyRequest().body), Canon(R"({"model":"openai/gpt-4o","prompt":"a red fox","n":1,
        "size":"1792x1024","quality":"hd","response_format":"url"})"));

    // An empty url counts as absent, so the result falls through to b64_json, and the text is
    // returned still encoded.
    fake().Queue(kImagesPath, 200, R"({"data":[{"url":"","b64_json":"UE5HREFUQQ=="}]})");
    EXPECT_EQ(AIO_GenerateImageURL(L"a red fox"), L"UE5HREFUQQ==");

    fake().Queue(kImagesPath, 200, R"({"data":[{"revised_prompt":"x"}]})");
    EXPECT_EQ(AIO_GenerateImageURL(L"a red fox"), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (707): Could not find 'url' or 'b64_json' in 'data[0]'."));

    EXPECT_EQ(AIO_GenerateImageURL(L" "), L"");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"[AIO:AIO_CreateImagesJSONPayload] Error (700): Prompt is empty."));
}

TEST_F(AioMedia, ImageToFileWritesTheDecodedBytes) {
    const std::string path = plain::Utf8(scratch_) + "\\fox.png";
    // The returned path is the trimmed one, and the file is written there.
    EXPECT_EQ(AIO_GenerateImageToFile(L"a red fox", "  " + path + " "), path);
    EXPECT_EQ(AIO_GetLastErrorCode(), 0) << plain::Utf8(AIO_GetLastError());
    EXPECT_EQ(AIO_GetImageResponseFormat(), "b64_json");
    EXPECT_TRUE(Contains(OnlyRequest().body, "\"response_format\":\"b64_json\""));
    EXPECT_EQ(testenv::ReadBytes(plain::Wide(path)), "PNGDATA");

    // A service that ignores the requested format and sends a URL: nothing may be written as the image.
    const std::string urlOnly = plain::Utf8(scratch_) + "\\url-only.png";
    fake().Queue(kImagesPath, 200, R"({"data":[{"url":"https://images.example/a.png"}]})");
    // A returned path alone does not prove that a file exists: here it comes back together with
    // error 799 and no file.
    EXPECT_EQ(AIO_GenerateImageToFile(L"a red fox", urlOnly), urlOnly);
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (799): Analysis successful but no Base64 content."));
    EXPECT_EQ(GetFileAttributesW(plain::Wide(urlOnly).c_str()), INVALID_FILE_ATTRIBUTES);

    const std::string failed = plain::Utf8(scratch_) + "\\failed.png";
    // The call is meant to fail at the connection, on a port where no service is expected; zero
    // retries keep it to a single attempt.
    AIO_SetImagesEndpoint("http://127.0.0.1:1/api/v1/images/generations");
    AIO_SetRetries(0);
    EXPECT_EQ(AIO_GenerateImageToFile(L"a red fox", failed), failed);
    EXPECT_EQ(AIO_GetLastErrorCode(), 704);
    // Only the content is checked here, not whether a file exists as in the case above.
    EXPECT_EQ(testenv::ReadBytes(plain::Wide(failed)), "");

    // Back to the fake, so that the failure below comes from the missing folder and not from the
    // connection. This time the result is empty text instead of the path.
    AIO_SetImagesEndpoint(fake().Url(kImagesPath));
    EXPECT_EQ(AIO_GenerateImageToFile(L"a red fox", plain::Utf8(scratch_) + "\\no\\such\\dir\\x.png"), "");
    EXPECT_EQ(AIO_GetLastErrorCode(), 709);
    EXPECT_EQ(AIO_GenerateImageToFile(L"a red fox", "  "), "");
    EXPECT_TRUE(Contains(AIO_GetLastError(), L"Error (700): File path empty."));
}

}  // namespace
