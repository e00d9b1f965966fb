// Routing of a chat to a cloud provider module or to the endpoint profile. The module routes run against the
// fake OpenAI-compatible service, reached by pointing each route's host at it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <thread>

#include "ai/local/endpoint_profile.h"
#include "ai/local/lms_routing.h"
#include "ai/local/lms_state.h"
#include "ai/providers/deepseek_client.h"
#include "ai/providers/groq_client.h"
#include "ai/providers/openai_client.h"
#include "ai/providers/openrouter_settings.h"
#include "endpoint_fake.h"
#include "support/test_env.h"

namespace {

using epfake::StringAt;
using epfake::ValueAt;

const char* const kKeyVariables[] = {"OPENAI_API_KEY", "DEEPSEEK_API_KEY", "OPENROUTER_API_KEY", "GROK_API_KEY",
                                     "GROQ_API_KEY",   "XAI_API_KEY",      "AGNES_API_KEY"};

void SetVariable(const char* name, const std::string& value) {
    SetEnvironmentVariableW(plain::Wide(name).c_str(), value.empty() ? nullptr : plain::Wide(value).c_str());
}

TEST(RoutingTexts, PromptJoinsSystemAndUserText) {
    EXPECT_EQ(INT_LMS_JoinSystemUser(" Be brief. ", " Hi "), "System:\r\nBe brief.\r\n\r\nUser:\r\nHi");
    EXPECT_EQ(INT_LMS_JoinSystemUser("  ", "Hi"), "Hi");
    EXPECT_EQ(INT_LMS_JoinSystemUser("Sys", ""), "Sys");
}

TEST(RoutingTexts, MessagesArrayHasSystemThenUser) {
    epfake::InitJson();
    std::string messages;
    ASSERT_TRUE(INT_LMS_BuildMessagesJson("Sys", "Hi", messages));
    EXPECT_EQ(messages, "[{\"content\":\"Sys\",\"role\":\"system\"},{\"content\":\"Hi\",\"role\":\"user\"}]");
    ASSERT_TRUE(INT_LMS_BuildMessagesJson("Sys", " ", messages));
    EXPECT_EQ(messages, "[{\"content\":\"Sys\",\"role\":\"system\"}]");
    ASSERT_TRUE(INT_LMS_BuildMessagesJson("", "", messages));  // nothing at all still sends one user turn
    EXPECT_EQ(messages, "[{\"content\":\"\",\"role\":\"user\"}]");
}

TEST(RoutingTexts, ResponsesAnswerGivesTheFirstMessageText) {
    epfake::InitJson();
    struct Case {
        const char* answer;
        const char* text;
    };
    const Case cases[] = {
        {"{\"output\":[{\"type\":\"reasoning\",\"content\":[{\"type\":\"text\",\"text\":\"no\"}]},{\"type\":\" "
         "Message\",\"content\":[{\"type\":\"refusal\",\"text\":\"x\"},{\"type\":\"output_text\",\"text\":\" \"},"
         "{\"type\":\"output_text\",\"text\":\"yes\"}]}]}",
         "yes"},
        {"{\"output\":[{\"type\":\"message\",\"content\":[{\"type\":\"text\",\"text\":\"plain\"}]}]}", "plain"},
        // Only the first message output is looked at.
        {"{\"output\":[{\"type\":\"message\",\"content\":[]},{\"type\":\"message\",\"content\":[{\"type\":\"text\","
         "\"text\":\"late\"}]}]}",
         ""},
        {"{\"choices\":[{\"text\":\"completion form\"}]}", ""},
        {"not json", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(INT_LMS_ReadResponsesOutputText(c.answer), c.text);
    }
}

class RoutingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        epfake::InitJson();
        ASSERT_TRUE(fake().Start()) << "fake endpoint did not start";
        fake().Setup();
        for (const char* name : kKeyVariables) {
            SetVariable(name, "");
        }
        for (const char* provider : {"openai", "deepseek", "openrouter", "grok", "agnes"}) {
            LMS_SetProviderRouteHost(provider, fake().BaseUrl());
        }
        ClearModuleKeys();
        INT_LMS_ClearError();
    }
    void TearDown() override {
        for (const char* name : kKeyVariables) {
            SetVariable(name, "");
        }
        for (const char* provider : {"openai", "deepseek", "openrouter", "grok", "agnes"}) {
            LMS_SetProviderRouteHost(provider, "");
        }
        AIU_Initialize();
        ClearModuleKeys();
    }
    // A key set on a module is found before the environment's.
    static void ClearModuleKeys() {
        AIU_SetAPI_Key("");
        AID_SetAPI_Key("");
        AIX_SetAPI_Key("");
        AIO_SetAPI_Key("");
    }
    epfake::FakeEndpoint& fake() { return epfake::FakeEndpoint::Get(); }
    epfake::Request OnlyRequest() {
        const std::vector<epfake::Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? epfake::Request() : log[0];
    }
};

TEST_F(RoutingTest, EachModuleRouteReachesItsServiceWithItsKey) {
    struct Case {
        const char* provider;
        const char* variable;
        const char* path;
    };
    const Case cases[] = {
        {"openai", "OPENAI_API_KEY", "/v1/chat/completions"},
        {"deepseek", "DEEPSEEK_API_KEY", "/v1/chat/completions"},
        {" OpenRouter ", "OPENROUTER_API_KEY", "/api/v1/chat/completions"},
        {"GROK", "XAI_API_KEY", "/openai/v1/chat/completions"},
        {"agnes", "AGNES_API_KEY", "/v1/chat/completions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        const std::string key = std::string("key-for-") + c.variable;
        SetVariable(c.variable, key);
        fake().Setup(key);
        EXPECT_EQ(LMS_CallExternalProvider(c.provider, " test-model ", "", "hi there", 0.7f, 0, 0), "Echo: hi there");
        EXPECT_EQ(LMS_GetLastErrorCode(), 0) << LMS_GetLastError();
        EXPECT_EQ(LMS_GetLastError(), "");
        const epfake::Request request = OnlyRequest();
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.authorization, "Bearer " + key);
        EXPECT_EQ(StringAt(request.body, "model"), "test-model");
        EXPECT_EQ(ValueAt(request.body, "temperature"), "0.7");  // the text "0.7", not the float's digits
        if (std::string(c.provider) == " OpenRouter ") {
            EXPECT_EQ(ValueAt(request.body, "provider.allow_fallbacks"), "true");
            EXPECT_EQ(StringAt(request.body, "provider.data_collection"), "allow");
        }
        SetVariable(c.variable, "");
    }
}

TEST_F(RoutingTest, OpenAiRouteTriesTheResponsesApiAfterAnEmptyChat) {
    SetVariable("OPENAI_API_KEY", "sk-o");
    fake().Queue("/v1/chat/completions", 500, "{\"error\":{\"message\":\"chat down\"}}");
    fake().Queue("/v1/responses", 200,
                 "{\"output\":[{\"type\":\"message\",\"content\":[{\"type\":\"output_text\",\"text\":\"from "
                 "responses\"}]}]}");
    EXPECT_EQ(LMS_CallExternalProvider("openai", "", "", "q", 0.0f, 0, 0), "from responses");
    EXPECT_EQ(LMS_GetLastErrorCode(), 0);
    const std::vector<epfake::Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, "/v1/responses");
    EXPECT_EQ(ValueAt(log[0].body, "max_tokens"), "4096");  // 0 keeps the module's own limit
    EXPECT_EQ(ValueAt(log[0].body, "temperature"), "0");    // the text "0.0" sent as a number

    fake().Queue("/v1/chat/completions", 500, "{\"error\":{\"message\":\"chat down\"}}");
    fake().Queue("/v1/responses", 503, "{\"error\":{\"message\":\"responses down\"}}");
    EXPECT_EQ(LMS_CallExternalProvider("openai", "", "", "q", 0.12345f, 77, 0), "");
    EXPECT_EQ(LMS_GetLastErrorCode(), 703);
    const std::string error = LMS_GetLastError();
    EXPECT_EQ(error.rfind("OpenAI call failed (chat+responses): ", 0), 0u) << error;
    const size_t split = error.find(" | responses: ");
    ASSERT_NE(split, std::string::npos) << error;
    EXPECT_NE(error.find("Error (104)"), std::string::npos) << error;  // the chat try's error comes first
    EXPECT_LT(error.find("Error (104)"), split) << error;
    const std::vector<epfake::Request> second = fake().TakeLog();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(ValueAt(second[0].body, "temperature"), "0.123");
    EXPECT_EQ(ValueAt(second[0].body, "max_tokens"), "77");
}

// The route resets the OpenAI module before each call; a service the user switched off stays off.
TEST_F(RoutingTest, OpenAiRouteKeepsTheUsersServiceSwitches) {
    SetVariable("OPENAI_API_KEY", "sk-o");
    AIU_SetServiceFlags(1, 0, 1, 1);
    EXPECT_EQ(LMS_CallExternalProvider("openai", "", "", "q", 0.5f, 0, 0), "");
    EXPECT_EQ(LMS_GetLastErrorCode(), 703);
    EXPECT_NE(LMS_GetLastError().find("disabled by settings"), std::string::npos) << LMS_GetLastError();
    EXPECT_TRUE(fake().TakeLog().empty());
    AIU_SetServiceFlags(1, 1, 1, 1);
}

TEST_F(RoutingTest, UseToolsIsNotedOnASuccessfulCloudCall) {
    SetVariable("DEEPSEEK_API_KEY", "sk-d");
    EXPECT_EQ(LMS_CallExternalProvider("deepseek", "", "", "x", 0.5f, 0, 1), "Echo: x");
    EXPECT_EQ(LMS_GetLastErrorCode(), 0);
    EXPECT_EQ(LMS_GetLastError(), "Cloud provider path currently ignores use_tools flag. ");
}

TEST_F(RoutingTest, MissingKeyEndsTheRouteBeforeTheModuleIsTouched) {
    AIX_SetModel("kept-model");
    EXPECT_EQ(LMS_CallExternalProvider("grok", "m", "", "x", 0.5f, 0, 0), "");
    EXPECT_EQ(LMS_GetLastErrorCode(), 703);
    EXPECT_EQ(LMS_GetLastError(), "Grok/Groq API key missing. Set GROK_API_KEY, GROQ_API_KEY, or call AIX_SetAPI_Key.");
    EXPECT_EQ(AIX_GetModel(), "kept-model");
    EXPECT_TRUE(fake().TakeLog().empty());
    AIX_Initialize();
}

TEST_F(RoutingTest, UnknownProviderIsUnsupported) {
    EXPECT_EQ(LMS_CallExternalProvider(" LMStudio ", "m", "", "x", 0.5f, 0, 0), "");
    EXPECT_EQ(LMS_GetLastErrorCode(), 708);
    EXPECT_EQ(LMS_GetLastError(), "Unsupported external provider: lmstudio");
}

// The Agnes route borrows the OpenAI module; afterwards the module must still send the OpenAI key to OpenAI,
// not to the Agnes host, and must not hold the Agnes key.
TEST_F(RoutingTest, AgnesRouteGivesTheOpenAiModuleBackItsKeyAndEndpoint) {
    AIU_SetAPI_Key("sk-openai-own");
    AIU_SetChatEndpoint("https://openai.example/v1/chat/completions");
    SetVariable("AGNES_API_KEY", "agnes-key");
    fake().Setup("agnes-key");
    EXPECT_EQ(LMS_CallExternalProvider("agnes", "", "", "x", 0.5f, 0, 0), "Echo: x");
    EXPECT_EQ(OnlyRequest().authorization, "Bearer agnes-key");
    EXPECT_EQ(AIU_GetAPI_Key(), "sk-openai-own");
    EXPECT_EQ(AIU_GetChatEndpoint(), "https://openai.example/v1/chat/completions");
}

// A routed call configures its module for itself alone: the model and endpoint that the module's other users set
// are still there afterwards.
TEST_F(RoutingTest, ModuleRoutesLeaveTheModulesSharedSettingsAlone) {
    struct Case {
        const char* provider;
        const char* variable;
        void (*setModel)(const std::string&);
        std::string (*getModel)();
        void (*setEndpoint)(const std::string&);
        std::string (*getEndpoint)();
    };
    const Case cases[] = {
        {"openai", "OPENAI_API_KEY", AIU_SetModel, AIU_GetModel, AIU_SetChatEndpoint, AIU_GetChatEndpoint},
        {"agnes", "AGNES_API_KEY", AIU_SetModel, AIU_GetModel, AIU_SetChatEndpoint, AIU_GetChatEndpoint},
        {"deepseek", "DEEPSEEK_API_KEY", AID_SetModel, AID_GetModel, AID_SetEndpoint, AID_GetEndpoint},
        {"grok", "GROK_API_KEY", AIX_SetModel, AIX_GetModel, AIX_SetEndpoint, AIX_GetEndpoint},
        {"openrouter", "OPENROUTER_API_KEY", AIO_SetModel, AIO_GetModel, AIO_SetChatEndpoint, AIO_GetChatEndpoint},
    };
    const std::string kept = "https://kept.example/v1/chat/completions";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        c.setModel("kept-model");
        c.setEndpoint(kept);
        SetVariable(c.variable, "routed-key");
        EXPECT_EQ(LMS_CallExternalProvider(c.provider, "routed-model", "", "hi", 0.5f, 0, 0), "Echo: hi");
        const epfake::Request request = OnlyRequest();
        EXPECT_EQ(request.authorization, "Bearer routed-key");
        EXPECT_EQ(StringAt(request.body, "model"), "routed-model");
        EXPECT_EQ(c.getModel(), "kept-model");
        EXPECT_EQ(c.getEndpoint(), kept);
        SetVariable(c.variable, "");
    }
    AID_Initialize();
    AIX_Initialize();
    AIO_Initialize();
}

// The OpenAI module's other users do not wait for a routed call: while an Agnes call is under way, a plain chat, a
// vision question and a speech request run at once on their own threads, and each request must still reach its
// own host with its own key.
TEST_F(RoutingTest, AgnesCallLeavesConcurrentOpenAiCallsTheirHostAndKey) {
    AIU_SetAPI_Key("sk-openai-own");
    AIU_SetChatEndpoint(fake().Url("/openai/v1/chat/completions"));
    AIU_SetTTSEndpoint(fake().Url("/openai/v1/audio/speech"));
    LMS_SetProviderRouteHost("agnes", fake().Url("/agnes"));
    SetVariable("AGNES_API_KEY", "agnes-key");
    // The Agnes answer is held back long enough for the other calls to be sent meanwhile.
    fake().QueueWith("/agnes/v1/chat/completions", 200,
                     "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"from agnes\"},"
                     "\"finish_reason\":\"stop\"}]}",
                     "\"delay_ms\":2000");
    fake().Queue("/openai/v1/audio/speech", 200, "ID3 audio");
    const std::wstring scratch = testenv::MakeScratchDir(L"routing_agnes");

    std::string agnesReply;
    std::thread agnes([&] { agnesReply = LMS_CallExternalProvider("agnes", "", "", "a", 0.5f, 0, 0); });
    std::vector<epfake::Request> log;
    for (int i = 0; i < 500 && std::none_of(log.begin(), log.end(),
                                            [](const epfake::Request& r) { return r.path.rfind("/agnes/", 0) == 0; });
         ++i) {
        Sleep(20);
        for (const epfake::Request& r : fake().TakeLog()) {
            log.push_back(r);
        }
    }
    std::wstring chat, vision, speech;
    std::thread chatter([&] { chat = AIU_ChatCompletion(L"plain", "", ""); });
    std::thread looker([&] { vision = AIU_VisionCompletion(L"look", "iVBORw0KGgo=", "image/png"); });
    std::thread speaker([&] { speech = AIU_TextToSpeech(L"say", scratch + L"\\said.mp3"); });
    chatter.join();
    looker.join();
    speaker.join();
    agnes.join();
    for (const epfake::Request& r : fake().TakeLog()) {
        log.push_back(r);
    }
    testenv::RemoveTree(scratch);

    std::vector<std::string> seen;
    for (const epfake::Request& r : log) {
        seen.push_back(r.path + " " + r.authorization);
    }
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> expected = {
        "/agnes/v1/chat/completions Bearer agnes-key", "/openai/v1/audio/speech Bearer sk-openai-own",
        "/openai/v1/chat/completions Bearer sk-openai-own", "/openai/v1/chat/completions Bearer sk-openai-own"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(agnesReply, "from agnes");
    EXPECT_EQ(chat, L"Echo: plain");
    EXPECT_FALSE(vision.empty());
    EXPECT_FALSE(speech.empty());
}

TEST_F(RoutingTest, EndpointRouteUsesTheProfile) {
    EndpointProfile_Reset();
    EndpointProfile_SetBaseUrl(fake().Url("/v1"));
    EXPECT_EQ(LMS_CallExternalProvider("endpoint", "routed-model", "Sys", "hello", 0.25f, 12, 0), "Echo: hello");
    EXPECT_EQ(LMS_GetLastErrorCode(), 0);
    EXPECT_EQ(EndpointProfile_GetModel(), "routed-model");
    const epfake::Request request = OnlyRequest();
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.body,
              "{\"max_tokens\":12,\"messages\":[{\"content\":\"Sys\",\"role\":\"system\"},{\"content\":\"hello\","
              "\"role\":\"user\"}],\"model\":\"routed-model\",\"stream\":false,\"temperature\":0.25}");

    fake().Queue("/v1/chat/completions", 401, "{\"error\":{\"message\":\"bad key\"}}");
    EXPECT_EQ(LMS_CallExternalProvider("endpoint", "", "", "hello", 0.25f, 0, 0), "");
    EXPECT_EQ(LMS_GetLastErrorCode(), 703);
    EXPECT_EQ(LMS_GetLastError(), "API-Provider call failed: bad key");

    EndpointProfile_SetEnabled(0);
    EXPECT_EQ(LMS_CallExternalProvider("endpoint", "", "", "hello", 0.25f, 0, 0), "");
    EXPECT_EQ(LMS_GetLastError(), "API-Provider call failed: provider/model/base-url is not configured");
    EndpointProfile_Reset();
}

}  // namespace
