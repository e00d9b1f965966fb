// One-shot image questions of the OpenAI-compatible chat client: the multi-part body and the exchange with the fake.
#include <functional>

#include "groq_fixture.h"

namespace {

using aixfix::Canon;
using aixfix::Contains;

// The eight signature bytes of a PNG file.
const char kPngBase64[] = "iVBORw0KGgo=";

// These tests need no service: SetUp readies the JSON helper and the module before each test, and
// the tests then call the body builder directly.
class AixVisionBody : public ::testing::Test {
  protected:
    void SetUp() override {
        aixfix::InitJson();
        AIX_Initialize();
    }
};

// The model name is not set here, so the expected one is what AIX_Initialize leaves behind.
// Numbers handed over as text come out as JSON numbers ("0.5" becomes 0.5), and the stop text
// "A,B" is split at the comma into two array members.
TEST_F(AixVisionBody, MultiPartMessageWithTheSamplingOptions) {
    AIX_SetSystemPrompt("Never part of a vision body.");
    AIX_SetStream(1);  // nor is "stream"
    AIX_SetMaxTokens(300);
    AIX_SetTemperature("0.5");
    AIX_SetStop("A,B");
    AIX_SetSeed(9);
    AIX_SetPresencePenalty("0.25");
    AIX_SetFrequencyPenalty("-1");
    AIX_SetUser("u2");
    AIX_SetResponseFormat("json_object");
    const std::string body = AIX_CreateGrokVisionPayload(L"What is it?", kPngBase64, "image/png");
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);
    EXPECT_EQ(Canon(body),
              Canon(R"({"model":"llama3-8b-8192","messages":[{"role":"user","content":[)"
                    R"({"type":"text","text":"What is it?"},)"
                    R"({"type":"image_url","image_url":{"url":"data:image/png;base64,iVBORw0KGgo="}}]}],)"
                    R"("max_tokens":300,"temperature":0.5,"stop":["A","B"],"response_format":{"type":"json_object"},)"
                    R"("seed":9,"presence_penalty":0.25,"frequency_penalty":-1,"user":"u2"})"))
        << body;
}

TEST_F(AixVisionBody, RefusesAnEmptyImageOrType) {
    struct Case {
        const char* name;
        std::string image, mime;
        std::wstring inError;
    };
    // Blanks count as empty for both arguments. Each row leaves the other argument valid, so the
    // error can come only from the blank one.
    const Case cases[] = {
        {"image of blanks", "   ", "image/png",
         L"[AIX:AIX_CreateGrokVisionPayload] Error (400): Image Base64 data is empty."},
        {"type of blanks", kPngBase64, " ", L"Error (400): Image MIME type is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIX_CreateGrokVisionPayload(L"x", c.image, c.mime), "");
        EXPECT_EQ(AIX_GetLastErrorCode(), 400);
        EXPECT_TRUE(Contains(AIX_GetLastError(), c.inError)) << plain::Utf8(AIX_GetLastError());
    }
}

class AixVisionCall : public aixfix::FakeServiceTest {};

TEST_F(AixVisionCall, AsksAboutTheImageAndReadsTheAnswer) {
    // The fake describes what it received, which proves that the image survived the trip: 12
    // Base64 characters with one padding sign decode to 9 - 1 = 8 bytes, and the first four are 89
    // 50 4e 47.
    EXPECT_EQ(AIX_VisionCompletion(L"What is it?", kPngBase64, "image/png"),
              L"Saw image image/png of 8 bytes starting 89504e47 for: What is it?");
    EXPECT_EQ(AIX_GetLastErrorCode(), 0);
    EXPECT_EQ(AIX_GetFinishReason(), L"stop");
    const aixfix::Request r = OnlyRequest();
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aixfix::kKey);
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    EXPECT_TRUE(Contains(r.body, "\"url\":\"data:image/png;base64,iVBORw0KGgo=\"")) << r.body;
}

TEST_F(AixVisionCall, FailuresAndRetries) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string image;
        size_t requests;
        std::vector<uint32_t> waits;
        int32_t code;
        std::wstring inError;
    };
    // The rows for a blank image and a missing key must fail with no request at all. A 500 is
    // tried four times with three doubling waits between the attempts, while a blank 200 body is
    // final after one request.
    const Case cases[] = {
        {"blank image, no request", [] {}, "  ", 0, {}, 400, L"Image Base64 data is empty."},
        {"no key",
         [] { AIX_SetAPI_Key(""); },
         kPngBase64,
         0,
         {},
         401,
         L"[AIX:AIX_VisionCompletion] Error (401): API key not set."},
        {"500 is tried four times",
         [] { aixfix::FakeGroq::Get().Queue(500, R"({"error":{"message":"busy"}})", 4); },
         kPngBase64,
         4,
         {500, 1000, 2000},
         408,
         L"Error (408): HTTP Status  500. Response: {\"error\":{\"message\":\"busy\"}}"},
        {"2xx body of blanks",
         [] { aixfix::FakeGroq::Get().Queue(200, "   "); },
         kPngBase64,
         1,
         {},
         405,
         L"Error (405): Decoding API response resulted in empty string."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key, the recorded waits and the fake are put back before each row, because the "no
        // key" row clears the key and the 500 row leaves waits behind. This has to come before
        // arrange, or it would undo the row's own change.
        fake().Setup();
        AIX_SetAPI_Key(aixfix::kKey);
        aixfix::Waits().clear();
        c.arrange();
        EXPECT_EQ(AIX_VisionCompletion(L"What is it?", c.image, "image/png"), L"");
        EXPECT_EQ(AIX_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIX_GetLastError(), c.inError)) << plain::Utf8(AIX_GetLastError());
        EXPECT_EQ(fake().TakeLog().size(), c.requests);
        EXPECT_EQ(aixfix::Waits(), c.waits);
        // Runs for each failure, since error texts are where a key could slip out.
        ExpectKeyHidden();
    }
}

}  // namespace
