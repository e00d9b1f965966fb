// Image generation and editing of the OpenAI module against the fake service, which checks each body and form
// by the model family as the service does.
#include <windows.h>

#include <functional>
#include <vector>

#include "ai/providers/openai_internal.h"
#include "net/base64.h"
#include "openai_fixture.h"

namespace {

using aiufix::Canon;
using aiufix::Contains;

// Drives image generation, image editing and the reading of their answers, comparing what reaches
// the fake service with literal bodies and form parts. A test sets options, calls the module, then
// looks at the last error, the result and the request the fake logged. Generation and editing
// choose fields by model family, and the wrappers that take options put them back afterwards.
// AIU_CallOpenAIImages hands over the raw answer and AnalyzeOpenAIImagesResponse turns it into
// content or an error, so a service error can show up in the second step alone. This helper turns
// wide text into UTF-8 for traces and byte comparisons.
std::string U(const std::wstring& w) {
    return plain::Utf8(w);
}

// Gives a test the fake service, a scratch directory for uploads and results, and a record of
// retry pauses. TearDown undoes this in reverse order, with the base class last.
class AiuImages : public aiufix::FakeServiceTest {
  protected:
    void SetUp() override {
        aiufix::FakeServiceTest::SetUp();
        aiufix::PointMediaAtFake(fake());
        dir_ = testenv::MakeScratchDir(L"aiu_images");
        // The recorded pauses are shared beyond one fixture object, so they are emptied before a
        // test counts them.
        testenv::Waits().clear();
        INT_AIU_SetSleepFn(testenv::RecordWait);  // upload retries record their pause instead of sleeping
    }
    void TearDown() override {
        INT_AIU_SetSleepFn(nullptr);
        testenv::RemoveTree(dir_);
        aiufix::FakeServiceTest::TearDown();
    }
    std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }
    // A small real PNG to upload.
    std::wstring SourceImage() {
        const std::wstring path = Path(L"source.png");
        // The edit tests expect this upload to be 69 bytes long, so other image data here means
        // changing their form literals and the text they look for in the result.
        testenv::WriteBytes(path, HTP_Decode_Base64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AA"
                                                    "AAMBAQDJ/pLvAAAAAElFTkSuQmCC"));
        return path;
    }
    std::wstring dir_;
};

TEST_F(AiuImages, GenerationBodyFollowsTheModelFamily) {
    // The arrange step sets the options for one row, and body is the JSON expected for them.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* body;
    };
    // The model is set before the size because AIU_SetImageSize fits the size to the family of the
    // current model: with dall-e-3, 1536x1024 becomes 1792x1024. Options a row leaves out take
    // their defaults, so the untouched quality high appears as high for gpt-image and as hd in the
    // last row.
    const Case cases[] = {
        {"dall-e-3 maps high to hd and keeps its own sizes",
         [] {
             AIU_SetImageModel("dall-e-3");
             AIU_SetImageQuality("high");
             AIU_SetImageSize("1536x1024");
         },
         R"({"model":"dall-e-3","prompt":" A red fox ","size":"1792x1024","n":1,"quality":"hd",)"
         R"("response_format":"url"})"},
        {"gpt-image: standard is medium, no compression for png",
         [] {
             AIU_SetImageModel("gpt-image-1");
             AIU_SetImageQuality("standard");
             AIU_SetImageCompression("80");
         },
         R"({"model":"gpt-image-1","prompt":" A red fox ","size":"1024x1024","quality":"medium",)"
         R"("background":"auto","output_format":"png"})"},
        {"gpt-image: compression for webp, user last",
         [] {
             AIU_SetImageModel("gpt-image-1");
             AIU_SetImageOutputFormat("webp");
             AIU_SetImageCompression("80");
             AIU_SetUser("u-7");
         },
         R"({"model":"gpt-image-1","prompt":" A red fox ","size":"1024x1024","quality":"high",)"
         R"("background":"auto","output_format":"webp","output_compression":80,"user":"u-7"})"},
        {"chatgpt-image-latest generates in the dall-e style", [] { AIU_SetImageModel("chatgpt-image-latest"); },
         R"({"model":"chatgpt-image-latest","prompt":" A red fox ","size":"1024x1024","n":1,"quality":"hd",)"
         R"("response_format":"url"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options must be back at their defaults before a row is arranged. The third row sets a
        // user, for example, and the fourth expects a body without one.
        aiufix::PointAtFake(fake());
        aiufix::PointMediaAtFake(fake());
        c.arrange();
        std::wstring answer;
        // The blanks around the prompt are deliberate: the expected bodies keep them, so a prompt
        // is tested for being blank but is not trimmed when sent.
        AIU_CallOpenAIImages(L" A red fox ", 0, answer);
        EXPECT_EQ(AIU_GetLastErrorCode(), 0) << U(AIU_GetLastError());
        EXPECT_TRUE(Contains(answer, L"\"data\"")) << U(answer);  // the fake accepted the body
        const aiufix::Request r = OnlyRequest();
        EXPECT_EQ(r.path, "/v1/images/generations");
        EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
        EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
        EXPECT_TRUE(Contains(r.headers, R"("accept":"application/json")")) << r.headers;
        // Both sides go through Canon, so the literal and the sent body are compared in the same
        // form.
        EXPECT_EQ(Canon(r.body), Canon(c.body));
    }
}

TEST_F(AiuImages, BlankPromptIsRefusedUnsent) {
    std::wstring answer;
    // The payload builder raises this error, not the calling function, which is why its name
    // stands in the expected text.
    AIU_CallOpenAIImages(L" \t ", 0, answer);
    EXPECT_EQ(AIU_GetLastErrorCode(), 100);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"[AIU:AIU_CreateOpenAIImagesJSONPayload] Error (100): Prompt is empty."));
    AIU_SetAPI_Key("");
    AIU_CallOpenAIImages(L"fox", 0, answer);
    EXPECT_EQ(AIU_GetLastErrorCode(), 101);
    // One look at the log covers both refusals, the blank prompt and the empty key.
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AiuImages, GenerationUrlFromTheImagesEndpoint) {
    const struct {
        const char* endpoint;
        // The request path expected for the endpoint. A base without an action gets /generations
        // added, and an edits address is turned into the generations one whatever its letter case.
        const char* path;
    } cases[] = {{"/v1/images", "/v1/images/generations"},
                 {"/v1/Images/Edits", "/v1/images/generations"},
                 {"/v1/images/generations", "/v1/images/generations"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        AIU_SetImagesEndpoint(fake().Url(c.endpoint));
        std::wstring answer;
        AIU_CallOpenAIImages(L"fox", 0, answer);
        EXPECT_EQ(AIU_GetLastErrorCode(), 0) << U(AIU_GetLastError());
        EXPECT_EQ(OnlyRequest().path, c.path);
    }
}

TEST_F(AiuImages, EditUrlIsDerivedFromTheImagesEndpoint) {
    const struct {
        const char* edits;
        const char* images;
        const char* url;
    } cases[] = {
        {"https://h/custom/edit", "https://h/v1/images/generations", "https://h/custom/edit"},
        {"", "https://h/v1/images/generations", "https://h/v1/images/edits"},
        {"", "https://h/v1/Images/Generations", "https://h/v1/images/edits"},
        {"", "https://h/v1/", "https://h/v1/images/edits"},
        {"", "https://h/v1/images/", "https://h/v1/images/edits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.images);
        // Both endpoints are set in each round, so the custom edits address of the first row can't
        // carry over into the derived ones.
        AIU_SetImageEditsEndpoint(c.edits);
        AIU_SetImagesEndpoint(c.images);
        EXPECT_EQ(INT_AIU_GetImageEditsEndpoint(), c.url);
    }
}

TEST_F(AiuImages, UrlAndFileResults) {
    AIU_SetImageModel("dall-e-3");
    const std::wstring url = AIU_GenerateImageURL(L"fox");
    EXPECT_EQ(AIU_GetLastErrorCode(), 0) << U(AIU_GetLastError());
    EXPECT_TRUE(Contains(U(url), fake().Url("/files/img-"))) << U(url);
    EXPECT_EQ(AIU_GetLastFinishReason(), L"OK");
    EXPECT_EQ(AIU_GetImageResponseFormat(), "url");

    const std::wstring out = Path(L"fox.png");
    testenv::WriteBytes(out, std::string(5000, 'x'));  // an older, longer file is replaced whole
    // The path is trimmed before use, and the returned path is the trimmed one.
    EXPECT_EQ(AIU_GenerateImageToFile(L"fox", L"  " + out + L" "), out) << U(AIU_GetLastError());
    const std::string png = testenv::ReadBytes(out);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(Contains(png, "generated by dall-e-3: fox"));
    // The old file had 5,000 bytes, so a size under 200 shows that none of its tail was left
    // behind the new image.
    EXPECT_LT(png.size(), 200u);
    // Writing a file needs the image data in the answer, so the call switches the response format
    // to b64_json and leaves it there.
    EXPECT_EQ(AIU_GetImageResponseFormat(), "b64_json");
    // The log still holds the earlier URL request, so back() picks the one made for the file.
    EXPECT_TRUE(Contains(fake().TakeLog().back().body, R"("response_format":"b64_json")"));
}

TEST_F(AiuImages, OptionWrappersRestoreTheirOptions) {
    AIU_SetImageModel("gpt-image-1");
    AIU_SetImageSize("1536x1024");
    AIU_SetImageQuality("low");
    AIU_SetImageCompression("40");
    const std::wstring out = Path(L"w.jpeg");
    // A blank model and an empty quality mean "keep the current one", so gpt-image-1 and low are
    // sent. The other arguments replace their options for this call; jpg is stored as jpeg, a
    // format for which the compression of 90 is sent as well.
    EXPECT_EQ(AIU_GenerateImageToFileWithOptions(L"fox", out, " ", "1024x1536", "", "opaque", "jpg", "90"), out)
        << U(AIU_GetLastError());
    EXPECT_EQ(Canon(OnlyRequest().body),
              Canon(R"({"model":"gpt-image-1","prompt":"fox","size":"1024x1536","quality":"low",)"
                    R"("background":"opaque","output_format":"jpeg","output_compression":90})"));
    EXPECT_EQ(AIU_GetImageModel(), "gpt-image-1");
    EXPECT_EQ(AIU_GetImageSize(), "1536x1024");
    EXPECT_EQ(AIU_GetImageQuality(), "low");
    EXPECT_EQ(AIU_GetImageBackground(), "auto");
    EXPECT_EQ(AIU_GetImageOutputFormat(), "png");
    EXPECT_EQ(AIU_GetImageCompression(), "40");
    // The response format is the exception to the restoring: it stays at b64_json after a call
    // that writes a file.
    EXPECT_EQ(AIU_GetImageResponseFormat(), "b64_json");

    AIU_SetImageModel("dall-e-3");  // quality stays "low", which the dall-e family sends as "standard"
    // The temporary model decides the size too: 512 becomes 1024x1024 for dall-e-2.
    EXPECT_FALSE(AIU_GenerateImageURLWithOptions(L"fox", "dall-e-2", "512", "").empty()) << U(AIU_GetLastError());
    EXPECT_EQ(Canon(OnlyRequest().body), Canon(R"({"model":"dall-e-2","prompt":"fox","size":"1024x1024","n":1,)"
                                               R"("quality":"standard","response_format":"url"})"));
    EXPECT_EQ(AIU_GetImageModel(), "dall-e-3");
}

TEST_F(AiuImages, ErrorAndEmptyAnswers) {
    // A refused request is handed on; its reading gives the service's message.
    AIU_SetImageModel("dall-e-3");
    AIU_SetImageSize("1024x1024");
    fake().Queue("/v1/images/generations", 400,
                 R"({"error":{"message":"Your request was rejected by the safety system.","type":"x"}})");
    std::wstring answer;
    AIU_CallOpenAIImages(L"fox", 0, answer);
    // A status of 400 with a body counts as an answer, so the call itself ends with code 0.
    // Callers have to read the answer before they can tell that the service refused.
    EXPECT_EQ(AIU_GetLastErrorCode(), 0) << U(AIU_GetLastError());
    AnalyzeOpenAIImagesResponse(answer);
    EXPECT_EQ(AIU_GetLastErrorCode(), 108);
    // The error content includes the double quotes around it.
    EXPECT_EQ(AIU_GetLastContent(), L"\"Error: Your request was rejected by the safety system.\"");
    EXPECT_EQ(AIU_GetLastFinishReason(), L"ERROR");

    // An empty body is accepted by the call when the status is 204 and turned down by the reader
    // with code 100. With status 500, below, the call already fails with code 104.
    fake().Queue("/v1/images/generations", 204, "");
    AIU_CallOpenAIImages(L"fox", 0, answer);
    EXPECT_EQ(AIU_GetLastErrorCode(), 0) << U(AIU_GetLastError());
    AnalyzeOpenAIImagesResponse(answer);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Error (100): Input JSON string is empty."));

    fake().Queue("/v1/images/generations", 500, "");
    AIU_CallOpenAIImages(L"fox", 0, answer);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Error (104): Received empty response with HTTP status:  500"))
        << U(AIU_GetLastError());
}

TEST_F(AiuImages, ReaderOutcomes) {
    // The response format decides which field the reader looks for, so a b64_json answer read as
    // url is an error even though it holds an image.
    struct Case {
        const char* format;
        const wchar_t* answer;
        int32_t code;
        const wchar_t* text;  // in the last error, or the content when the code is 0
    };
    // The two 106 rows fail at different points: [1] is turned down because it does not start as
    // an object, while {oops passes that check and fails in the parser. The number 7 stands for a
    // field that is present but is not text.
    const Case cases[] = {
        {"url", LR"({"data":[{"url":"https://x/1.png"}]})", 0, L"https://x/1.png"},
        {"b64_json", LR"({"data":[{"b64_json":"QUJD"}]})", 0, L"QUJD"},
        {"url", LR"({"data":[{"b64_json":"QUJD"}]})", 107, L"No image URL found in response."},
        {"b64_json", LR"({"data":[{"b64_json":7}]})", 107, L"Error getting base64 data. "},
        {"url", LR"({"data":[]})", 107, L"No 'data' array found or empty."},
        {"url", L"  [1]", 106, L"Input does not appear to be JSON object."},
        {"url", L"{oops", 106, L"Failed to parse JSON. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.answer));
        AIU_SetImageResponseFormat(c.format);
        AnalyzeOpenAIImagesResponse(c.answer);
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code) << U(AIU_GetLastError());
        if (c.code == 0) {
            EXPECT_EQ(AIU_GetLastContent(), c.text);
            EXPECT_EQ(AIU_GetLastContentA(), U(c.text));
            EXPECT_EQ(AIU_GetLastFinishReason(), L"OK");
        } else {
            EXPECT_TRUE(Contains(AIU_GetLastError(), c.text)) << U(AIU_GetLastError());
            // The second row leaves QUJD as content and OK as finish reason, so the rows after it
            // show that a failed reading clears both.
            EXPECT_EQ(AIU_GetLastContent(), L"");
            EXPECT_EQ(AIU_GetLastFinishReason(), L"");
        }
    }
}

TEST_F(AiuImages, TooLargeForTheClipboardStillSucceeds) {
    AIU_SetClipboardCopy(1);
    AIU_SetImageResponseFormat("b64_json");
    // One character more than 512 * 1024, which is 524,288.
    const std::wstring big(524289, L'A');
    AnalyzeOpenAIImagesResponse(L"{\"data\":[{\"b64_json\":\"" + big + L"\"}]}");
    EXPECT_EQ(AIU_GetLastErrorCode(), 0);
    EXPECT_EQ(AIU_GetLastContent().size(), big.size());
    // The warning stands in the log alone: the last code is 0 and the content is complete, so a
    // skipped copy does not turn the result into a failure.
    EXPECT_TRUE(Contains(AIU_GetLog(), "Error (199): Image URL/Base64 too large for clipboard.")) << AIU_GetLog();
}

TEST_F(AiuImages, FileStepFailures) {
    // This answer is used up by the next call. The one after it gets an image from the fake and
    // therefore reaches the file step, where it fails with 109 instead of 110.
    fake().Queue("/v1/images/generations", 200, R"({"data":[{"b64_json":"!!!!"}]})");
    EXPECT_EQ(AIU_GenerateImageToFile(L"fox", Path(L"a.png")), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 110);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Failed to decode base64 image data"));

    const std::wstring missingDir = Path(L"no_such_dir\\a.png");
    EXPECT_EQ(AIU_GenerateImageToFile(L"fox", missingDir), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 109);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Failed to write image file '" + missingDir + L"' using F_BJ."));

    EXPECT_EQ(AIU_GenerateImageToFile(L"fox", L"   "), L"");
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"[AIU:AIU_GenerateImageToFile] Error (100): File path not specified."));
}

TEST_F(AiuImages, EditUploadsTheFormOfTheFamily) {
    struct Case {
        const char* name;
        const char* model;
        const char* size;
        // The order of the parts is part of the expectation. For dall-e the response format comes
        // before the prompt and there is no quality, background or output format.
        const char* fields;  // the text parts in order, then the image part
    };
    // Editing and generating sort models differently. dall-e-3 is sent as dall-e-2 with its size
    // brought to 1024x1024, and chatgpt-image-latest uses the gpt-image fields here although it
    // generates with the dall-e ones. The portrait 800x1200 becomes 1024x1536, and an empty size
    // keeps the default 1024x1024.
    const Case cases[] = {
        {"gpt-image", "gpt-image-1", "800x1200",
         R"([{"name":"model","value":"gpt-image-1"},{"name":"prompt","value":"Add a hat"},)"
         R"({"name":"size","value":"1024x1536"},{"name":"quality","value":"medium"},)"
         R"({"name":"background","value":"auto"},{"name":"output_format","value":"png"},)"
         R"({"name":"image","filename":"source.png","type":"image/png","size":69}])"},
        {"dall-e-3 edits as dall-e-2", "dall-e-3", "1792x1024",
         R"([{"name":"model","value":"dall-e-2"},{"name":"response_format","value":"b64_json"},)"
         R"({"name":"prompt","value":"Add a hat"},{"name":"size","value":"1024x1024"},)"
         R"({"name":"image","filename":"source.png","type":"image/png","size":69}])"},
        {"chatgpt-image-latest edits in the gpt-image style", "chatgpt-image-latest", "",
         R"([{"name":"model","value":"chatgpt-image-latest"},{"name":"prompt","value":"Add a hat"},)"
         R"({"name":"size","value":"1024x1024"},{"name":"quality","value":"medium"},)"
         R"({"name":"background","value":"auto"},{"name":"output_format","value":"png"},)"
         R"({"name":"image","filename":"source.png","type":"image/png","size":69}])"},
    };
    const std::wstring source = SourceImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiufix::PointAtFake(fake());
        aiufix::PointMediaAtFake(fake());
        const std::wstring out = Path(L"edited.png");
        // The quality standard goes out as medium in the gpt-image forms. The three empty
        // arguments keep the current options, here auto and png.
        EXPECT_EQ(AIU_EditImageToFileEx(source, L"Add a hat", out, c.model, c.size, "standard", "", "", ""), out)
            << U(AIU_GetLastError());
        // The fake writes the file name, size and prompt it received into its image, so the saved
        // file shows what arrived.
        EXPECT_TRUE(Contains(testenv::ReadBytes(out), "edited source.png (69 bytes): Add a hat"));
        const aiufix::Request r = OnlyRequest();
        EXPECT_EQ(r.path, "/v1/images/edits");
        EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
        EXPECT_TRUE(Contains(r.headers, R"("connection":"close")")) << r.headers;
        EXPECT_FALSE(Contains(r.headers, "100-continue")) << r.headers;
        EXPECT_EQ(Canon(r.parts), Canon(c.fields));
        EXPECT_EQ(AIU_GetImageModel(), "gpt-image-1.5");  // options restored
        EXPECT_EQ(AIU_GetImageResponseFormat(), "b64_json");
    }
}

// A form field longer than 1,024 bytes (a detailed edit prompt, here with multi-byte characters) goes out whole.
TEST_F(AiuImages, EditSendsALongPromptWhole) {
    const std::wstring source = SourceImage();
    aiufix::PointAtFake(fake());
    aiufix::PointMediaAtFake(fake());
    std::wstring prompt = L"Add a hat";
    // 600 rounds of five characters, six bytes each in UTF-8, make 3,600 bytes. With the 9 bytes
    // before and the 4 after them, the field has 3,613.
    for (int i = 0; i < 600; ++i) {
        prompt += L" caf\u00e9";  // 7 UTF-8 bytes each
    }
    prompt += L" END";
    const std::wstring out = Path(L"edited.png");
    EXPECT_EQ(AIU_EditImageToFileEx(source, prompt, out, "gpt-image-1", "", "standard", "", "", ""), out)
        << U(AIU_GetLastError());
    EXPECT_TRUE(Contains(testenv::ReadBytes(out), U(prompt))) << "the service saw a shorter prompt";
}

TEST_F(AiuImages, EditInputChecksSendNothing) {
    const std::wstring source = SourceImage();
    struct Case {
        std::wstring source;
        std::wstring prompt;
        const char* key;
        int32_t code;
        std::wstring message;
    };
    // A row has one fault, so the message tells which check fired. The order of the checks among
    // themselves is not tested.
    const Case cases[] = {
        {L"  ", L"hat", aiufix::kKey, 100, L"Source image file not specified."},
        {Path(L"gone.png"), L"hat", aiufix::kKey, 100, L"Source image file not found: " + Path(L"gone.png")},
        {source, L"   ", aiufix::kKey, 100, L"Prompt is empty."},
        {source, L"hat", "", 101, L"API key not set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.message));
        AIU_SetAPI_Key(c.key);
        // Filled beforehand to show that a refused call empties the caller's answer.
        std::wstring answer = L"stale";
        AIU_CallOpenAIImageEdit(c.source, c.prompt, answer, "", "", "");
        EXPECT_EQ(answer, L"");
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIU_GetLastError(),
                             L"[AIU:AIU_CallOpenAIImageEdit] Error (" + std::to_wstring(c.code) + L"): " + c.message))
            << U(AIU_GetLastError());
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AiuImages, EditRetriesOnlyWhenNoStatusCameBack) {
    const std::wstring source = SourceImage();
    std::wstring answer;
    // A dropped request gets no status but is still logged, hence two log entries for one success
    // after a single 250 pause.
    fake().Drop("/v1/images/edits", 1);
    AIU_CallOpenAIImageEdit(source, L"hat", answer, "", "", "");
    EXPECT_EQ(AIU_GetLastErrorCode(), 0) << U(AIU_GetLastError());
    EXPECT_TRUE(Contains(answer, L"b64_json"));
    EXPECT_EQ(fake().TakeLog().size(), 2u);
    EXPECT_EQ(testenv::Waits(), std::vector<uint32_t>{250});

    // Two drops use up both attempts. The count of 2 shows that there is no third.
    fake().Drop("/v1/images/edits", 2);
    AIU_CallOpenAIImageEdit(source, L"hat", answer, "", "", "");
    EXPECT_EQ(AIU_GetLastErrorCode(), 104);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"HTTP request failed with status 0. ")) << U(AIU_GetLastError());
    EXPECT_EQ(fake().TakeLog().size(), 2u);

    // The calls above have recorded pauses, so the list is emptied before the check that a 500
    // causes none.
    testenv::Waits().clear();
    // A status means the service has received the upload, so it is reported after one request,
    // together with the response text.
    fake().Queue("/v1/images/edits", 500, R"({"error":{"message":"boom"}})");
    AIU_CallOpenAIImageEdit(source, L"hat", answer, "", "", "");
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"HTTP request failed with status  500. Upload field: image. HTP Error: "))
        << U(AIU_GetLastError());
    EXPECT_TRUE(Contains(AIU_GetLastError(), L" Response: {\"error\":{\"message\":\"boom\"}}"));
    EXPECT_EQ(fake().TakeLog().size(), 1u);
    EXPECT_TRUE(testenv::Waits().empty());
}

}  // namespace
