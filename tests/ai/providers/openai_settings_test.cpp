// Settings of the OpenAI module: defaults, the setters' checks and bounds, the service switches, image sizes.
#include <functional>

#include "openai_fixture.h"

namespace {

// Runs the setters and reads back what they stored, going through tables of inputs. A row of this
// type pairs a setter with its getter, an input and the text expected afterwards. A setter trims
// and checks its input, then stores the text, a normalised form or the default. AIU_Initialize
// comes before a row so that no value is left from the previous one, but it keeps the API key and
// the service switches, which the tests therefore put back themselves.
struct TextCase {
    const char* name;
    std::function<void(const std::string&)> set;
    std::function<std::string()> get;
    std::string input;
    std::string stored;
};

TEST(AiuSettings, SettersStoreCheckedValues) {
    const std::string chatDefault = std::string(kAiuDefaultHost) + "/v1/chat/completions";
    // Refused input falls back in different ways: a temperature of 2.5 becomes empty, an unknown
    // voice becomes alloy, and an unknown transcription or image model is kept as typed. The
    // temperature check works on a rounded number but stores the text, so 2.00000001 passes
    // unchanged. Compression is rounded first: 100.4 gives 100, and 100.6 gives 101, which is out
    // of range. Empty stop pieces count towards the four looked at, so ",,,,e" stores nothing.
    const TextCase cases[] = {
        {"model blank", AIU_SetModel, AIU_GetModel, "   ", "gpt-4.1-nano"},
        {"model trimmed", AIU_SetModel, AIU_GetModel, " gpt-4o ", "gpt-4o"},
        {"chat endpoint RESET", AIU_SetChatEndpoint, AIU_GetChatEndpoint, " RESET ", chatDefault},
        {"chat endpoint empty", AIU_SetChatEndpoint, AIU_GetChatEndpoint, "", chatDefault},
        {"responses endpoint reset is a text", AIU_SetResponsesEndpoint, AIU_GetResponsesEndpoint, "reset", "reset"},
        {"image edits empty allowed", AIU_SetImageEditsEndpoint, AIU_GetImageEditsEndpoint, "  ", ""},
        {"temperature 2.5", AIU_SetTemperature, AIU_GetTemperature, "2.5", ""},
        {"temperature -0.1", AIU_SetTemperature, AIU_GetTemperature, "-0.1", ""},
        {"temperature word", AIU_SetTemperature, AIU_GetTemperature, "warm", ""},
        {"temperature sign only", AIU_SetTemperature, AIU_GetTemperature, "-", ""},
        {"temperature as typed", AIU_SetTemperature, AIU_GetTemperature, " 0.70 ", "0.70"},
        {"temperature rounds to bound", AIU_SetTemperature, AIU_GetTemperature, "2.00000001", "2.00000001"},
        {"top_p above 1", AIU_SetTopP, AIU_GetTopP, "1.5", ""},
        {"top_p 1", AIU_SetTopP, AIU_GetTopP, "1", "1"},
        {"presence -2", AIU_SetPresencePenalty, AIU_GetPresencePenalty, "- 2", "-2"},
        {"presence -2.5", AIU_SetPresencePenalty, AIU_GetPresencePenalty, "-2.5", ""},
        {"frequency 2", AIU_SetFrequencyPenalty, AIU_GetFrequencyPenalty, "2", "2"},
        {"stop two pieces", AIU_SetStop, AIU_GetStop, "a, ,b", "a,b"},
        {"stop five pieces", AIU_SetStop, AIU_GetStop, "a,b,c,d,e", "a,b,c,d"},
        {"stop fifth never looked at", AIU_SetStop, AIU_GetStop, ",,,,e", ""},
        {"tool_choice name keeps lower-cased", AIU_SetToolChoice, AIU_GetToolChoice, "name:GetWeather",
         "name:getweather"},
        {"tool_choice unknown", AIU_SetToolChoice, AIU_GetToolChoice, "sometimes", "auto"},
        {"tool_choice REQUIRED", AIU_SetToolChoice, AIU_GetToolChoice, " REQUIRED ", "required"},
        {"format JSON_OBJECT", AIU_SetResponseFormat, AIU_GetResponseFormat, "JSON_OBJECT", "json_object"},
        {"format xml", AIU_SetResponseFormat, AIU_GetResponseFormat, "xml", "text"},
        {"store TRUE", AIU_SetStore, AIU_GetStore, "TRUE", "true"},
        {"store yes", AIU_SetStore, AIU_GetStore, "yes", "false"},
        {"stt model WHISPER-1", AIU_SetSTTModel, AIU_GetSTTModel, "WHISPER-1", "whisper-1"},
        {"stt model unknown keeps case", AIU_SetSTTModel, AIU_GetSTTModel, " My-Model ", "My-Model"},
        {"stt model empty", AIU_SetSTTModel, AIU_GetSTTModel, "", "gpt-4o-transcribe"},
        {"tts model hd", AIU_SetTTSModel, AIU_GetTTSModel, "TTS-1-HD", "tts-1-hd"},
        {"tts model unknown", AIU_SetTTSModel, AIU_GetTTSModel, "tts-2", "tts-1"},
        {"voice Nova", AIU_SetTTSVoice, AIU_GetTTSVoice, "Nova", "nova"},
        {"voice unknown", AIU_SetTTSVoice, AIU_GetTTSVoice, "baritone", "alloy"},
        {"image model DALL-E-3", AIU_SetImageModel, AIU_GetImageModel, "DALL-E-3", "dall-e-3"},
        {"image model unknown", AIU_SetImageModel, AIU_GetImageModel, " Other-Img ", "Other-Img"},
        {"image quality", AIU_SetImageQuality, AIU_GetImageQuality, "ultra", "high"},
        {"image response format", AIU_SetImageResponseFormat, AIU_GetImageResponseFormat, "B64_JSON", "b64_json"},
        {"image background", AIU_SetImageBackground, AIU_GetImageBackground, "Transparent", "transparent"},
        {"output format JPG", AIU_SetImageOutputFormat, AIU_GetImageOutputFormat, "JPG", "jpeg"},
        {"output format gif", AIU_SetImageOutputFormat, AIU_GetImageOutputFormat, "gif", "png"},
        {"compression 100.4", AIU_SetImageCompression, AIU_GetImageCompression, "100.4", "100"},
        {"compression 100.6", AIU_SetImageCompression, AIU_GetImageCompression, "100.6", ""},
        {"compression -1", AIU_SetImageCompression, AIU_GetImageCompression, "-1", ""},
        {"key trimmed", AIU_SetAPI_Key, AIU_GetAPI_Key, "  sk-abc  ", "sk-abc"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused value can leave the default behind, so a row needs defaults to start from.
        AIU_Initialize();
        c.set(c.input);
        EXPECT_EQ(c.get(), c.stored);
    }
    // The last row stores a key, and AIU_Initialize would not remove it for later tests.
    AIU_SetAPI_Key("");
}

TEST(AiuSettings, NumericSwitchesAndLimits) {
    // The same pattern as the text rows, with int32_t on both sides.
    struct Case {
        const char* name;
        std::function<void(int32_t)> set;
        std::function<int32_t()> get;
        int32_t input;
        int32_t stored;
    };
    // For max tokens, 0 gives the default 4,096, while 200,000 and also -5 end at the cap of
    // 128,000. A value of -1 is stored as 0 by the seed and by both switches, yet a seed of -2 is
    // kept. Other nonzero switch values, such as 7, become 1.
    const Case cases[] = {
        {"max tokens 0", AIU_SetMaxTokens, AIU_GetMaxTokens, 0, 4096},
        {"max tokens 200000", AIU_SetMaxTokens, AIU_GetMaxTokens, 200000, 128000},
        {"max tokens 128000", AIU_SetMaxTokens, AIU_GetMaxTokens, 128000, 128000},
        {"max tokens negative", AIU_SetMaxTokens, AIU_GetMaxTokens, -5, 128000},
        {"max tokens 1", AIU_SetMaxTokens, AIU_GetMaxTokens, 1, 1},
        {"stream -1", AIU_SetStream, AIU_GetStream, -1, 0},
        {"stream 7", AIU_SetStream, AIU_GetStream, 7, 1},
        {"seed -1", AIU_SetSeed, AIU_GetSeed, -1, 0},
        {"seed -2", AIU_SetSeed, AIU_GetSeed, -2, -2},
        {"clipboard -1", AIU_SetClipboardCopy, AIU_GetClipboardCopy, -1, 0},
        {"clipboard 2", AIU_SetClipboardCopy, AIU_GetClipboardCopy, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIU_Initialize();
        c.set(c.input);
        EXPECT_EQ(c.get(), c.stored);
    }
}

TEST(AiuSettings, FullResetAndFillOfEmptySettings) {
    AIU_Initialize();
    EXPECT_EQ(AIU_GetModel(), "gpt-4.1-nano");
    EXPECT_EQ(AIU_GetResponsesEndpoint(), std::string(kAiuDefaultHost) + "/v1/responses");
    EXPECT_EQ(AIU_GetEmbeddingsEndpoint(), std::string(kAiuDefaultHost) + "/v1/embeddings");
    EXPECT_EQ(AIU_GetMaxTokens(), 4096);
    EXPECT_EQ(AIU_GetStore(), "false");
    EXPECT_EQ(AIU_GetImageSize(), "1024x1024");
    EXPECT_EQ(AIU_GetImageModel(), "gpt-image-1.5");
    EXPECT_EQ(AIU_GetTTSVoice(), "alloy");
    // The edits endpoint is empty by default, which makes the module derive the address from the
    // images endpoint when it needs one.
    EXPECT_EQ(AIU_GetImageEditsEndpoint(), "");

    // A fill touches only what is empty; a full reset restores every default.
    AIU_SetModel("gpt-4o");
    // A value in a setting whose default is empty: the fill has to leave it, and the full reset
    // has to empty it again.
    AIU_SetImageEditsEndpoint("http://edits");
    INT_AIU_EnsureDefaults();
    EXPECT_EQ(AIU_GetModel(), "gpt-4o");
    EXPECT_EQ(AIU_GetImageEditsEndpoint(), "http://edits");
    // The argument 1 asks for the full reset, which overwrites settings that already have a value.
    INT_AIU_ApplyDefaults(1);
    EXPECT_EQ(AIU_GetModel(), "gpt-4.1-nano");
    EXPECT_EQ(AIU_GetImageEditsEndpoint(), "");
}

TEST(AiuSettings, ServiceSwitches) {
    AIU_Initialize();
    // The arguments are the master switch, then chat, transcription and speech. Chat governs
    // responses too, so 1, 0, 1, 0 leaves transcription on and turns chat, responses and speech
    // off.
    AIU_SetServiceFlags(1, 0, 1, 0);
    // The service name is trimmed and matched without regard to case.
    EXPECT_FALSE(AIU_IsServiceEnabled(" CHAT "));
    EXPECT_FALSE(AIU_IsServiceEnabled("responses"));
    EXPECT_TRUE(AIU_IsServiceEnabled("transcribe"));
    EXPECT_FALSE(AIU_IsServiceEnabled("text_to_speech"));
    EXPECT_TRUE(AIU_IsServiceEnabled("images"));  // outside the three groups: on while the master is on
    INT_AIU_EnsureDefaults();                     // the switches were set: a fill keeps them
    EXPECT_FALSE(AIU_IsServiceEnabled("chat"));
    // With the master off, the three group switches have no effect, and images, which has no
    // group, is off as well.
    AIU_SetServiceFlags(0, 1, 1, 1);
    EXPECT_FALSE(AIU_IsServiceEnabled("images"));
    EXPECT_FALSE(AIU_IsServiceEnabled("chat"));
    AIU_Initialize();  // a full reset keeps the user's switches
    EXPECT_FALSE(AIU_IsServiceEnabled("chat"));
    // The full reset with argument 1 keeps the switches too, so images is still off from the call
    // with master 0.
    INT_AIU_ApplyDefaults(1);
    EXPECT_FALSE(AIU_IsServiceEnabled("images"));
    // Neither reset turns the services back on, so this call does it for the tests that follow.
    AIU_SetServiceFlags(1, 1, 1, 1);
    EXPECT_TRUE(AIU_IsServiceEnabled("chat"));
}

TEST(AiuSettings, ImageSizeFollowsTheModelFamily) {
    // The size expected after the setter has fitted it to the model's family.
    struct Case {
        const char* model;
        const char* size;
        const char* stored;
    };
    // A size is matched by shape: 800x1200 is portrait and becomes 1024x1792 for dall-e-3, and
    // 1200x800 is landscape and becomes 1536x1024 for gpt-image-1. A lone 512 gives the square and
    // a lone 2000 the landscape size. Unusable text such as big or 0x900 gives the square. The
    // value auto survives for gpt-image-1 alone of the two.
    const Case cases[] = {
        {"dall-e-3", "1536x1024", "1792x1024"},   {"dall-e-3", "800x1200", "1024x1792"},
        {"dall-e-3", "512", "1024x1024"},         {"dall-e-3", "auto", "1024x1024"},
        {"dall-e-3", "1792X1024", "1792x1024"},   {"gpt-image-1", "auto", "auto"},
        {"gpt-image-1", "2000", "1536x1024"},     {"gpt-image-1", "500x500", "1024x1024"},
        {"gpt-image-1", "0x900", "1024x1024"},    {"gpt-image-1", "big", "1024x1024"},
        {"gpt-image-1", "1200x800", "1536x1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.size);
        AIU_Initialize();
        // The model has to come first, because the size is fitted when it is set.
        AIU_SetImageModel(c.model);
        AIU_SetImageSize(c.size);
        EXPECT_EQ(AIU_GetImageSize(), c.stored);
    }
}

}  // namespace
