// Transcription and speech synthesis of the OpenAI module against the fake service, which parses the multipart
// upload and checks the speech body as the service does.
#include <windows.h>

#include <functional>
#include <vector>

#include "ai/providers/openai_internal.h"
#include "openai_fixture.h"

namespace {

using aiufix::Canon;
using aiufix::Contains;

// Drives transcription and speech synthesis against the fake service and checks the upload or
// body, the result and the last error. Transcription sends a file as a multipart form and returns
// the text; synthesis posts JSON and writes the returned audio to a file. Both test the service
// switches and the API key before they send. A transcription that gets no HTTP status is tried a
// second time, with the pause recorded instead of slept. This helper turns wide text into UTF-8 so
// that failure messages can be printed.
std::string U(const std::wstring& w) {
    return plain::Utf8(w);
}

// Gives a test the fake service, a scratch directory and a small WAV file to upload. The base
// class is set up first and torn down last, because the steps between use its service.
class AiuSpeech : public aiufix::FakeServiceTest {
  protected:
    void SetUp() override {
        aiufix::FakeServiceTest::SetUp();
        aiufix::PointMediaAtFake(fake());
        dir_ = testenv::MakeScratchDir(L"aiu_speech");
        audio_ = dir_ + L"\\note.wav";
        // The length 16 is needed because the header contains zero bytes: without it the string
        // would end after RIFF and one more byte. With the 20 bytes after it the file has 36, the
        // size expected in the forms and transcripts.
        testenv::WriteBytes(audio_, std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(20, '\x01'));
        testenv::Waits().clear();
        INT_AIU_SetSleepFn(testenv::RecordWait);  // upload retries record their pause instead of sleeping
    }
    void TearDown() override {
        INT_AIU_SetSleepFn(nullptr);
        testenv::RemoveTree(dir_);
        aiufix::FakeServiceTest::TearDown();
    }
    std::wstring dir_;
    std::wstring audio_;
};

TEST_F(AiuSpeech, TranscriptionSendsOnlyTheFieldsGiven) {
    // The language and the prompt are optional. The expected parts show which fields are left out
    // when they are blank.
    struct Case {
        const char* language;
        std::wstring prompt;
        const char* parts;
        const wchar_t* transcript;
    };
    // In the second row the language is trimmed to de, and a prompt of blanks counts as none, so
    // no prompt part is sent.
    const Case cases[] = {
        {"", L"",
         R"([{"name":"model","value":"gpt-4o-transcribe"},{"name":"response_format","value":"text"},)"
         R"({"name":"file","filename":"note.wav","type":"audio/wav","size":36}])",
         L"Transcript of note.wav (36 bytes)\n"},
        {" de ", L"   ",
         R"([{"name":"model","value":"gpt-4o-transcribe"},{"name":"response_format","value":"text"},)"
         R"({"name":"language","value":"de"},{"name":"file","filename":"note.wav","type":"audio/wav","size":36}])",
         L"Transcript of note.wav (36 bytes) in de\n"},
        {"", L"Names: \u00c5sa, Bj\u00f6rn",
         R"([{"name":"model","value":"gpt-4o-transcribe"},{"name":"response_format","value":"text"},)"
         R"({"name":"prompt","value":"Names: \u00c5sa, Bj\u00f6rn"},)"
         R"({"name":"file","filename":"note.wav","type":"audio/wav","size":36}])",
         L"Transcript of note.wav (36 bytes), prompted: Names: \u00c5sa, Bj\u00f6rn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts);
        // The line break at the end of the service's text is returned with it; the module does not
        // trim the transcript.
        EXPECT_EQ(AIU_SpeechToText(audio_, c.language, c.prompt), c.transcript) << U(AIU_GetLastError());
        EXPECT_EQ(AIU_GetLastErrorCode(), 0);
        const aiufix::Request r = OnlyRequest();
        EXPECT_EQ(r.path, "/v1/audio/transcriptions");
        EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
        EXPECT_TRUE(Contains(r.headers, R"("connection":"close")")) << r.headers;
        EXPECT_FALSE(Contains(r.headers, "100-continue")) << r.headers;
        EXPECT_EQ(Canon(r.parts), Canon(c.parts));
    }
}

TEST_F(AiuSpeech, TranscriptionRefusedWithoutARequest) {
    struct Case {
        std::function<void()> arrange;
        int32_t code;
        const wchar_t* message;
    };
    // The master switch and the transcription switch give the same message, so the text does not
    // tell which of them is off. A key of blanks is trimmed to nothing and counts as not set.
    const Case cases[] = {
        {[] { AIU_SetServiceFlags(0, 1, 1, 1); }, 100,
         L"[AIU:AIU_SpeechToText] Error (100): OpenAI transcribe service is disabled by settings."},
        {[] { AIU_SetServiceFlags(1, 1, 0, 1); }, 100, L"OpenAI transcribe service is disabled by settings."},
        {[] { AIU_SetAPI_Key("   "); }, 101, L"[AIU:AIU_SpeechToText] Error (101): API key not set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.message));
        // The last row expects 101, which it can get only if the switches the second row turned
        // off are on again. The settings are therefore renewed before a row is arranged.
        aiufix::PointAtFake(fake());
        aiufix::PointMediaAtFake(fake());
        c.arrange();
        EXPECT_EQ(AIU_SpeechToText(audio_, "", L""), L"");
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.message)) << U(AIU_GetLastError());
    }
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AiuSpeech, TranscriptionRetriesOnlyWhenNoStatusCameBack) {
    // The first attempt is dropped and the second succeeds, which makes two logged requests and
    // one pause of 250.
    fake().Drop("/v1/audio/transcriptions", 1);
    EXPECT_EQ(AIU_SpeechToText(audio_, "", L""), L"Transcript of note.wav (36 bytes)\n") << U(AIU_GetLastError());
    EXPECT_EQ(fake().TakeLog().size(), 2u);
    EXPECT_EQ(testenv::Waits(), std::vector<uint32_t>{250});

    // With both attempts dropped the call gives up: status 0 in the message and no third request.
    fake().Drop("/v1/audio/transcriptions", 2);
    EXPECT_EQ(AIU_SpeechToText(audio_, "", L""), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 104);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Error (104): HTTP request failed with status 0. "))
        << U(AIU_GetLastError());
    EXPECT_EQ(fake().TakeLog().size(), 2u);

    // Emptied here so that the checks below see no pauses from the dropped uploads.
    testenv::Waits().clear();
    fake().Queue("/v1/audio/transcriptions", 500, R"({"error":{"message":"overloaded"}})");
    EXPECT_EQ(AIU_SpeechToText(audio_, "", L""), L"");
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Error (104): HTTP request failed with status  500. HTP Error: "))
        << U(AIU_GetLastError());
    EXPECT_EQ(fake().TakeLog().size(), 1u);
    EXPECT_TRUE(testenv::Waits().empty());

    // A missing file fails inside the upload, and is tried once more.
    EXPECT_EQ(AIU_SpeechToText(dir_ + L"\\gone.wav", "", L""), L"");
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"status 0. ")) << U(AIU_GetLastError());
    // The 500 above recorded no pause, so this one belongs to the absent file: two attempts,
    // neither of which reached the service.
    EXPECT_EQ(testenv::Waits().size(), 1u);
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(AiuSpeech, FixedModelWrappersRestoreTheModel) {
    AIU_SetSTTModel("whisper-1");
    // The three wrappers share one signature, so plain function pointers are enough.
    const struct {
        std::wstring (*call)(const std::wstring&, const std::string&, const std::wstring&);
        const char* model;
    } cases[] = {{AIU_SpeechToTextGpt4o, "gpt-4o-transcribe"},
                 {AIU_SpeechToTextGpt4oMini, "gpt-4o-mini-transcribe"},
                 {AIU_SpeechToTextGpt4oDiarize, "gpt-4o-transcribe-diarize"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_FALSE(c.call(audio_, "", L"").empty()) << U(AIU_GetLastError());
        // The closing quote matters: gpt-4o-transcribe is also the start of
        // gpt-4o-transcribe-diarize, and without the quote the wrong model could match.
        EXPECT_TRUE(Contains(OnlyRequest().parts, std::string(R"({"name":"model","value":")") + c.model + "\""));
        // The wrapper uses its own model for the one call and then puts the chosen one back.
        EXPECT_EQ(AIU_GetSTTModel(), "whisper-1");
    }
}

TEST_F(AiuSpeech, SynthesisReplacesTheFile) {
    AIU_SetTTSVoice("Nova");
    const std::wstring out = dir_ + L"\\reply.mp3";
    testenv::WriteBytes(out, std::string(4000, 'o'));
    EXPECT_EQ(AIU_TextToSpeech(L"Gr\u00fc\u00dfe", out), out) << U(AIU_GetLastError());
    // The whole file is compared, so leftovers of the old 4,000 bytes would fail. The literal is
    // split before the e because e is a hex digit and would otherwise join the escape \x9f. The
    // zero bytes need strings with an explicit length.
    EXPECT_EQ(testenv::ReadBytes(out), std::string("ID3\x04\0\0\0\0\0\0", 10) +
                                           "tts-1|nova|Gr\xc3\xbc\xc3\x9f"
                                           "e\xff\xfb\x90" +
                                           std::string(1, '\0'));
    const aiufix::Request r = OnlyRequest();
    EXPECT_EQ(r.path, "/v1/audio/speech");
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_TRUE(Contains(r.headers, R"("accept":"audio/mpeg")")) << r.headers;
    EXPECT_EQ(r.authorization, std::string("Bearer ") + aiufix::kKey);
    EXPECT_EQ(Canon(r.body),
              Canon(R"({"model":"tts-1","input":"Gr\u00fc\u00dfe","voice":"nova","response_format":"mp3"})"));
}

TEST_F(AiuSpeech, SynthesisFailuresLeaveTheFileAlone) {
    const std::wstring out = dir_ + L"\\keep.mp3";
    testenv::WriteBytes(out, "old");
    // The sent flag separates refusals before the request from failures after it.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t code;
        const wchar_t* message;
        bool sent;
    };
    // An empty body with status 200 is treated as a failure, so a file is not replaced by one
    // without audio.
    const Case cases[] = {
        {"tts off", [] { AIU_SetServiceFlags(1, 1, 1, 0); }, 100,
         L"[AIU:AIU_TextToSpeech] Error (100): OpenAI TTS service is disabled by settings.", false},
        {"no key", [] { AIU_SetAPI_Key(""); }, 101, L"Error (101): API key not set.", false},
        {"wrong key", [this] { fake().Setup("sk-other"); }, 104, L"HTTP request failed with status  401. ", true},
        {"empty audio", [this] { fake().Queue("/v1/audio/speech", 200, ""); }, 104,
         L"Error (104): OpenAI TTS returned an empty audio response.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting up the fake again brings back the key it expects, which the wrong key row
        // changes. The arrange step comes last so that its change is the one in force.
        fake().Setup();
        aiufix::PointAtFake(fake());
        aiufix::PointMediaAtFake(fake());
        c.arrange();
        EXPECT_EQ(AIU_TextToSpeech(L"hello", out), L"");
        EXPECT_EQ(AIU_GetLastErrorCode(), c.code);
        EXPECT_TRUE(Contains(AIU_GetLastError(), c.message)) << U(AIU_GetLastError());
        EXPECT_EQ(fake().TakeLog().size(), c.sent ? 1u : 0u);
        // The old content is still there even in the rows where a request was sent, so the file is
        // not opened for writing until there is audio to store.
        EXPECT_EQ(testenv::ReadBytes(out), "old");
    }
    // The service's own reason follows the status.
    fake().Setup("sk-other");
    AIU_TextToSpeech(L"hello", out);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Incorrect API key provided.")) << U(AIU_GetLastError());
}

TEST_F(AiuSpeech, UnwritableOutputIsReported) {
    // The directory does not exist, so the service delivers the audio and the failure comes at the
    // write. That gives code 109, apart from the 104 of a failed request.
    const std::wstring out = dir_ + L"\\no_such_dir\\reply.mp3";
    EXPECT_EQ(AIU_TextToSpeech(L"hello", out), L"");
    EXPECT_EQ(AIU_GetLastErrorCode(), 109);
    EXPECT_TRUE(Contains(AIU_GetLastError(), L"Failed to write audio file '" + out + L"'.")) << U(AIU_GetLastError());
}

}  // namespace
