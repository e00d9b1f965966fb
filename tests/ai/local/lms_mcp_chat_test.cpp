// LM Studio's native MCP chat and the remote MCP chat, with LM Studio's mcp.json in a scratch home folder.
#include "lms_fixture.h"

namespace {

using lmsfix::Canon;
using lmsfix::JsonAt;

constexpr char kNativePath[] = "/api/v1/chat";
constexpr char kResponsesPath[] = "/v1/responses";

using LmsMcp = lmsfix::LmsHomeTest;

// Server names are sorted without regard to case, and names that differ only in case count as one:
// Alpha and ALPHA give the single entry mcp/ALPHA, which comes before mcp/beta although beta
// stands first in the file.
TEST_F(LmsMcp, IntegrationsAreTheServerNamesInKeyOrderWithoutCaseDuplicates) {
    WriteMcpJson(R"({"mcpServers":{"beta":{"command":"b"},"Alpha":{"url":"x"},"ALPHA":{"url":"y"}}})");
    std::string names;
    EXPECT_EQ(R"(["mcp/ALPHA","mcp/beta"])", INT_LMS_BuildIntegrationsJson(names));
    EXPECT_EQ("ALPHA, beta", names);

    // A list in place of the object yields no integrations. The names variable still holds "ALPHA,
    // beta" from the first call, so this also checks that the out parameter is cleared and not
    // left as it was.
    WriteMcpJson(R"({"mcpServers":[]})");
    EXPECT_EQ("", INT_LMS_BuildIntegrationsJson(names));
}

TEST_F(LmsMcp, NativeChatNamesTheIntegrationsAndKeepsTheResponseId) {
    WriteMcpJson(R"({"mcpServers":{"kestrane":{"url":"http://127.0.0.1:5555/mcp"},"files":{"command":"npx"}}})");
    // The arguments exercise the defaults: temperature 0 goes out as 0.7, the limit of 999 does
    // not appear in the body at all, and a blank previous id leaves the previous_response_id field
    // out. The final 0 sends the text as a plain string.
    EXPECT_EQ("Native: Hello", LMS_NativeMcpChatCompletion("qwen", "Hello", 0.0f, 999, "  ", 0));
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    EXPECT_EQ(2, LMS_GetLastResponseKind());
    const std::string id = LMS_GetLastResponseId();
    // A zero from rfind with start position 0 means the id begins with the prefix; the rest of the
    // id is not fixed.
    EXPECT_EQ(0u, id.rfind("resp_", 0)) << id;
    EXPECT_EQ("files, kestrane", INT_LMS_GetLastIntegrations());
    std::vector<lmsfix::Request> log = fake().Take("POST", kNativePath);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(Canon(R"({"model":"qwen","temperature":0.7,"stream":false,"store":true,"input":"Hello",
                        "integrations":["mcp/files","mcp/kestrane"]})"),
              Canon(log[0].body));

    // The next turn continues the conversation; raw input is sent as JSON.
    EXPECT_EQ("Native: again",
              LMS_NativeMcpChatCompletion("qwen", R"([{"role":"user","content":"again"}])", 0.75f, 0, id, 1));
    log = fake().Take("POST", kNativePath);
    ASSERT_EQ(1u, log.size());
    // The id taken from the first turn must come back unchanged, because it is what ties this
    // request to the stored conversation.
    EXPECT_EQ(id, JsonAt(log[0].body, "previous_response_id"));
    EXPECT_EQ("0.75", JsonAt(log[0].body, "temperature"));
    EXPECT_EQ("again", JsonAt(log[0].body, "input[0].content"));
}

TEST_F(LmsMcp, NativeChatFailures) {
    EXPECT_EQ("", LMS_NativeMcpChatCompletion("qwen", "Hello", 0.5f, 0, "", 0));  // no mcp.json
    EXPECT_EQ(708, LMS_GetLastErrorCode());
    EXPECT_EQ(
        "LM Studio tools unavailable: no MCP integrations were found in mcp.json. Check LM Studio Server "
        "settings for 'Allow calling servers from mcp.json' and 'Require Authentication'.",
        LMS_GetLastError());
    // An empty log shows that the call gave up before posting anything, so error 708 is a local
    // refusal and not a server answer.
    EXPECT_TRUE(fake().Take("POST", kNativePath).empty());

    // A server entry without url or command is enough here: the name alone makes an integration,
    // so the following calls get past the 708 check and reach the queued answers.
    WriteMcpJson(R"({"mcpServers":{"kestrane":{}}})");
    // An answer that arrives with status 200 but holds only reasoning counts as empty. It gives
    // 706, and the response kind goes back to 0 so that nobody takes it for a usable native reply.
    fake().Queue(kNativePath, 200, R"({"output":[{"type":"reasoning","content":"only thoughts"}]})");
    EXPECT_EQ("", LMS_NativeMcpChatCompletion("qwen", "Hello", 0.5f, 0, "", 0));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ(0, LMS_GetLastResponseKind());

    // The server's refusal is reported as 703, with the request address, the raw body and a
    // settings hint joined into one text. The base address comes from the fake server, so the text
    // is checked in pieces.
    fake().Queue(kNativePath, 500, R"({"error":"integration refused"})");
    EXPECT_EQ("", LMS_NativeMcpChatCompletion("qwen", "Hello", 0.5f, 0, "", 0));
    EXPECT_EQ(703, LMS_GetLastErrorCode());
    const std::string text = LMS_GetLastError();
    EXPECT_EQ(0u, text.rfind("HTTP Error  0 from " + fake().BaseUrl() + "/api/v1/chat: ", 0)) << text;
    EXPECT_TRUE(lmsfix::Contains(text, R"( | Body: {"error":"integration refused"} | Check LM Studio settings)"))
        << text;
}

// The reader works on text alone, so no fake server is needed, but the JSON layer has to be
// initialised first.
TEST(LmsNativeReader, TakesTheLastMessageText) {
    lmsfix::InitJson();
    struct Case {
        const char* response;
        const char* text;
    };
    // In the first case the later message wins over "first", and of its parts only the output_text
    // is taken. An item without a type is accepted while a tool_call is passed over, and the last
    // shapes put the text in a top-level content list or message object.
    const Case cases[] = {
        {R"({"output":[{"type":"reasoning","content":"hmm"},{"type":"message","content":"first"},
             {"type":"message","content":[{"type":"output_text","text":"second"},{"type":"image","text":"no"}]}]})",
         "second"},
        {R"({"output":[{"text":"untyped"},{"type":"tool_call","content":"no"}]})", "untyped"},
        {R"({"content":[{"text":"legacy"}]})", "legacy"},
        {R"({"message":{"content":"old"}})", "old"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, INT_LMS_ReadNativeChatText(c.response)) << c.response;
    }
    // The id is also found under response_id, and the blanks around it are trimmed.
    EXPECT_EQ("r9", INT_LMS_ReadResponseId(R"({"response_id":" r9 "})"));
}

TEST_F(LmsMcp, RemoteUrlsAreNormalisedAndChecked) {
    EXPECT_EQ("http://127.0.0.1:5555/mcp", INT_LMS_NormalizeRemoteMcpUrl(" HTTP://LOCALHOST:5555/MCP "));
    EXPECT_EQ("http://127.0.0.1:5555/mcp", INT_LMS_NormalizeRemoteMcpUrl(""));
    // Paths and tokens are case-sensitive: anything but our own default is kept as given.
    EXPECT_EQ("https://Mcp.Example/Team/k3Y-AbC/mcp",
              INT_LMS_NormalizeRemoteMcpUrl(" https://Mcp.Example/Team/k3Y-AbC/mcp "));
    EXPECT_EQ("kestrane-mcp", INT_LMS_RemoteServerLabel("  "));
    struct Case {
        const char* url;
        const char* error;
    };
    // Both addresses fail on their path. The second message quotes the address as the caller wrote
    // it, with localhost, and not in the normalised form.
    const Case cases[] = {
        {"http://localhost:5555/sse",
         "LM Studio remote MCP advanced mode rejects /sse URLs. Use http://127.0.0.1:5555/mcp instead."},
        {"http://localhost:5555/api",
         "LM Studio remote MCP advanced mode requires an /mcp endpoint. Current value: http://localhost:5555/api"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ("", LMS_RemoteMcpChatCompletion("qwen", "[]", 0.5f, 0, "", c.url, ""));
        EXPECT_EQ(708, LMS_GetLastErrorCode());
        EXPECT_EQ(c.error, LMS_GetLastError());
    }
    EXPECT_TRUE(fake().TakeLog().empty());  // refused before any request
}

TEST_F(LmsMcp, RemoteChatListsTheCallerThenTheHttpServersOfMcpJson) {
    // The four entries cover the merge rules: kestrane-mcp equals the caller's default and must
    // not be listed twice, files has no url, web needs trimming but keeps its letter case, and old
    // ends in /sse and is left out without failing the call.
    WriteMcpJson(R"({"mcpServers":{"kestrane-mcp":{"url":"http://localhost:5555/mcp"},"files":{"command":"npx"},
        "web":{"url":" http://127.0.0.1:9000/Ws/AbC/MCP "},"old":{"url":"http://127.0.0.1:7000/sse"}}})");
    const std::string reply = LMS_RemoteMcpChatCompletion("qwen", R"([{"role":"user","content":"List files"}])",
                                                          0.12345f, 0, "", "", R"(["ReadFile"])");
    EXPECT_EQ("Remote: List files", reply);
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    EXPECT_EQ(3, LMS_GetLastResponseKind());
    EXPECT_EQ("", LMS_GetLastResponseId());
    const std::vector<lmsfix::Request> log = fake().Take("POST", kResponsesPath);
    ASSERT_EQ(1u, log.size());
    // A limit of 0 is sent as 100 tokens and 0.12345 is rounded to 0.123. The caller's
    // allowed_tools list is repeated for the server taken from mcp.json.
    EXPECT_EQ(Canon(R"({"model":"qwen","temperature":0.123,"max_tokens":100,"stream":false,
        "input":[{"role":"user","content":"List files"}],"tools":[
        {"type":"mcp","server_label":"kestrane-mcp","server_url":"http://127.0.0.1:5555/mcp","allowed_tools":["ReadFile"]},
        {"type":"mcp","server_label":"web","server_url":"http://127.0.0.1:9000/Ws/AbC/MCP","allowed_tools":["ReadFile"]}]})"),
              Canon(log[0].body));

    // The message has a content part, but of type refusal, so there is no output_text to return
    // and the call ends with 706 in spite of status 200.
    fake().Queue(kResponsesPath, 200, R"({"output":[{"type":"message","content":[{"type":"refusal"}]}]})");
    EXPECT_EQ("", LMS_RemoteMcpChatCompletion("qwen", "[]", 0.5f, 0, "mine", "", ""));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ("LM Studio /v1/responses returned no output_text content for remote MCP call.", LMS_GetLastError());
}

}  // namespace
