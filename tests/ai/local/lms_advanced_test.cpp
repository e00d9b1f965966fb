// Advanced chat modes (none, local tool loop, LM Studio's MCP paths and their fallbacks) and advanced vision.
#include "lms_fixture.h"

namespace {

using lmsfix::Canon;
using lmsfix::ChatAnswer;
using lmsfix::JsonAt;

constexpr char kChatPath[] = "/v1/chat/completions";
constexpr char kNativePath[] = "/api/v1/chat";
constexpr char kResponsesPath[] = "/v1/responses";
constexpr char kMessages[] = R"([{"role":"user","content":"Hello"}])";

// Advanced chats, with LM Studio's mcp.json in a scratch home folder.
class LmsAdvanced : public lmsfix::LmsHomeTest {
  protected:
    // Fixes everything but the mode, URL and selection, so the tests differ only in what decides
    // the route. The empty default URL leaves the MCP address to the configuration.
    std::string Run(int32_t mode, const std::string& url = "", const std::string& selection = "qwen") {
        return LMS_ChatWithHistoryAdvanced(selection, kMessages, 0.5f, 50, mode, 1, 0, "", url, "");
    }
};

TEST_F(LmsAdvanced, ModesChooseTheEndpoint) {
    struct Case {
        int32_t mode;
        const char* reply;
        std::vector<const char*> paths;  // the chat requests, in order
    };
    // Modes 2 and 4 end at the responses path and mode 3 at the plain chat, which answers first
    // there, so no remote call follows.
    const Case cases[] = {
        {0, "Echo: Hello", {kChatPath}},
        {7, "Echo: Hello", {kChatPath}},  // unknown modes are "none"
        {1, "Echo: Hello", {kChatPath}},
        // No mcp.json: the native chat fails with 708 and the remote chat answers.
        {2, "Remote: Hello", {kResponsesPath}},
        {4, "Remote: Hello", {kResponsesPath}},
        {3, "Echo: Hello", {kChatPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(c.reply, Run(c.mode));
        // The failed native step must leave no trace: once a fallback has answered, the last error
        // is 0 again.
        EXPECT_EQ(0, LMS_GetLastErrorCode());
        std::vector<std::string> paths;
        for (const lmsfix::Request& r : fake().TakeLog()) {
            if (r.method == "POST") {
                paths.push_back(r.path);
            }
        }
        // Turned into strings first, as comparing the table's pointers would compare addresses and
        // not text.
        EXPECT_EQ(std::vector<std::string>(c.paths.begin(), c.paths.end()), paths);
    }
    EXPECT_EQ("none", INT_LMS_ToolModeName(7));
    EXPECT_EQ("prefer_remote_then_local", INT_LMS_ToolModeName(4));
}

TEST_F(LmsAdvanced, PreferLocalReportsTheRemoteErrorWhenBothPathsFail) {
    // Both steps of mode 3 are made to fail: the local loop with a 500, the remote call with an
    // answer that has no output. The remote call runs last, so its error is the one that remains.
    fake().Queue(kChatPath, 500, R"({"error":"local loop broke"})");
    fake().Queue(kResponsesPath, 200, R"({"output":[]})");
    EXPECT_EQ("", INT_LMS_RunToolModeWithFallback(3, "qwen", kMessages, 0.5f, 50, "kestrane-mcp",
                                                  "http://127.0.0.1:5555/mcp", ""));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ("LM Studio /v1/responses returned no output_text content for remote MCP call.", LMS_GetLastError());
}

TEST_F(LmsAdvanced, EmptyAttemptsEndWith706AndTheAttemptCount) {
    fake().Queue(kChatPath, 200, ChatAnswer(""));
    fake().Queue(kChatPath, 200, ChatAnswer(""));
    fake().Queue(kChatPath, 200, ChatAnswer(""));
    // Clears the error first, so the 706 below can only come from this call.
    INT_LMS_SetError(0, "");
    EXPECT_EQ("", LMS_ChatWithHistoryAdvanced("qwen", kMessages, 0.5f, 50, 0, 0, 0, "", "", ""));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ("Empty assistant content in LM response.", LMS_GetLastError());
    // The recorded waits grow by 350 ms with each empty answer: 350 × 1, × 2 and × 3.
    EXPECT_EQ((std::vector<int32_t>{350, 700, 1050}), lmsfix::Sleeps());
    // A call that fails must give back its place in the in-flight count as well.
    EXPECT_EQ(0, INT_LMS_InFlightCount());
}

// Modes 2 to 4 need a local model and are refused before any request. Mode 1 passes that check, so
// only the absence of 708 is tested for it. The empty log at the end covers all four calls.
TEST_F(LmsAdvanced, CloudSelectionsOnlyRunWithoutRemoteTools) {
    for (int32_t mode : {2, 3, 4}) {
        EXPECT_EQ("", Run(mode, "", "openai:gpt-4o"));
        EXPECT_EQ(708, LMS_GetLastErrorCode());
        EXPECT_EQ("Advanced LM Studio remote MCP mode is only supported for local LM Studio models.",
                  LMS_GetLastError());
    }
    Run(1, "", "openai:gpt-4o");
    EXPECT_NE(708, LMS_GetLastErrorCode());
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(LmsAdvanced, RemoteModeWithAnSseUrlFailsAfterTheNativeStep) {
    // The advice in the message is the given URL with its "/sse" ending replaced by "/mcp".
    EXPECT_EQ("", Run(2, "http://127.0.0.1:5555/sse"));
    EXPECT_EQ(708, LMS_GetLastErrorCode());
    EXPECT_EQ("LM Studio remote MCP advanced mode rejects /sse URLs. Use http://127.0.0.1:5555/mcp instead.",
              LMS_GetLastError());
}

TEST(LmsAdvancedMessages, BuildSystemUserAndVisionArrays) {
    lmsfix::InitJson();
    // A blank system text adds no message, while the user text keeps its leading blank and its
    // line break, which appears escaped in the JSON.
    EXPECT_EQ(R"([{"role":"user","content":" hi\n"}])", INT_LMS_SystemUserMessagesText("   ", " hi\n"));
    EXPECT_EQ(R"([{"role":"system","content":"s \"q\""},{"role":"user","content":"u"}])",
              INT_LMS_SystemUserMessagesText("s \"q\"", "u"));

    // Without an image there is nothing to build, and the empty text tells the caller so.
    EXPECT_EQ("", INT_LMS_BuildVisionMessagesJson("sys", "p", "  ", "", ""));
    // A blank prompt and an empty type fall back to defaults, and an empty detail is left out.
    // Both sides pass through Canon because the expected text is laid out over two lines.
    EXPECT_EQ(Canon(R"([{"role":"user","content":[{"type":"text","text":"Analyze the provided image."},
                  {"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}}]}])"),
              Canon(INT_LMS_BuildVisionMessagesJson(" ", " ", "QUJD", "", "")));
    // The type and the detail are trimmed and put in lower case.
    EXPECT_EQ(Canon(R"([{"role":"system","content":"sys"},{"role":"user","content":[{"type":"text","text":"p"},
                  {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,QUJD","detail":"high"}}]}])"),
              Canon(INT_LMS_BuildVisionMessagesJson("sys", "p", "QUJD", " IMAGE/JPEG ", " HIGH ")));
}

TEST_F(LmsAdvanced, VisionChatSendsTheImageThroughThePlainMode) {
    // An image of blanks counts as empty and fails before anything is sent.
    EXPECT_EQ("", LMS_VisionChatAdvanced("qwen", "", "p", " ", "", 0.5f, 50, 1, 0, "", ""));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ("Vision call failed: imageBase64 is empty.", LMS_GetLastError());
    EXPECT_TRUE(fake().TakeLog().empty());

    // Four base64 characters without padding stand for 3 bytes, the size the fake reports. The
    // type was left empty, so image/png is the default at work.
    EXPECT_EQ("Echo: what is it? [image image/png 3 bytes]",
              LMS_VisionChatAdvanced("qwen", "", "what is it?", "QUJD", "", 0.5f, 50, 1, 0, "low", "json"));
    const std::vector<lmsfix::Request> log = fake().Take("POST", kChatPath);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("low", JsonAt(log[0].body, "messages[0].content[1].image_url.detail"));
}

}  // namespace
