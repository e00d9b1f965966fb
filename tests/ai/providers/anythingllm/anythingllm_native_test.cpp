// Body builders and answer readers of the AnythingLLM native and administrative interface.
#include "ai/providers/anythingllm_client.h"
#include "ai/providers/anythingllm_internal.h"
#include "anythingllm_fixture.h"

namespace {

// Puts canned service answers in front of the answer readers and fixed arguments in front of the
// body builders, without starting a fake service. A reader takes no arguments: Answer() stores the
// text in the lastResponse field of the state behind INT_AIN_State(), the reader picks it up
// there, and the outcome shows in its return code, the last error and the getters. An answer must
// therefore be stored before its reader runs. Builders hand their JSON back directly and return an
// empty string when a required argument is blank.
class AinNative : public ::testing::Test {
  protected:
    void SetUp() override {
        fakepeer::InitJson();
        AIN_Initialize();
    }
    static void Answer(const std::wstring& text) { INT_AIN_State().lastResponse = text; }
};

// One row is one stored answer and one reader. The codes separate the stages of reading: 900 for a
// blank answer, 906 for text that does not parse or has the wrong kind of root, 907 for a missing
// or wrongly typed member, 908 for an error object sent by the service. Delete differs from the
// others: an empty answer counts as success there, and a readable but unknown message gives 999.
TEST_F(AinNative, ReadersAcceptTheDocumentedShapes) {
    struct Case {
        const char* what;
        int32_t (*reader)();
        const wchar_t* answer;
        int32_t code;
        // Left empty in the rows with code 0, where it matches whatever the last error line holds.
        const wchar_t* message;  // part of the last error line
    };
    const Case cases[] = {
        {"delete: empty answer", AIN_AnalyzeDeleteResponse, L"", 0, L""},
        {"delete: deleted", AIN_AnalyzeDeleteResponse, L"{\"message\":\"Workspace Deleted\"}", 0, L""},
        {"delete: success", AIN_AnalyzeDeleteResponse, L"{\"message\":\"success\"}", 0, L""},
        {"delete: unclear", AIN_AnalyzeDeleteResponse, L"{\"message\":\"queued\"}", 999,
         L"Delete response unclear: queued"},
        {"delete: array", AIN_AnalyzeDeleteResponse, L"[1]", 906, L"Non-empty response not JSON object."},
        {"delete: service error", AIN_AnalyzeDeleteResponse, L"{\"error\":{\"message\":\"denied\"}}", 908,
         L"API Error: denied"},
        {"workspaces: root array", AIN_AnalyzeListWorkspacesResponse, L"[{\"slug\":\"a\"}]", 0, L""},
        {"workspaces: member", AIN_AnalyzeListWorkspacesResponse, L"{\"workspaces\":[]}", 0, L""},
        {"workspaces: none", AIN_AnalyzeListWorkspacesResponse, L"{\"other\":1}", 907,
         L"Could not find workspace array. "},
        {"workspaces: text", AIN_AnalyzeListWorkspacesResponse, L"oops", 906, L"Not JSON object/array."},
        {"chats: history", AIN_AnalyzeGetThreadChatsResponse, L"{\"history\":[]}", 0, L""},
        {"chats: chats", AIN_AnalyzeGetThreadChatsResponse, L"{\"chats\":[]}", 0, L""},
        {"chats: none", AIN_AnalyzeGetThreadChatsResponse, L"{\"history\":{}}", 907,
         L"Could not find chat array ('history' or 'chats'). "},
        {"models", AIN_AnalyzeOpenAIModelsResponse, L"{\"data\":[]}", 0, L""},
        {"models: none", AIN_AnalyzeOpenAIModelsResponse, L"[]", 906, L"Not JSON object."},
        {"workspace", AIN_AnalyzeGetWorkspaceResponse, L"{\"workspace\":{\"slug\":\"w\"}}", 0, L""},
        {"workspace: wrong type", AIN_AnalyzeGetWorkspaceResponse, L"{\"workspace\":{\"slug\":3}}", 907,
         L"Could not verify workspace slug. "},
        {"auth: empty", AIN_AnalyzeAuthResponse, L"  ", 900, L"No decoded JSON response available."},
        {"auth: null", AIN_AnalyzeAuthResponse, L"{\"authenticated\":null}", 907,
         L"Field 'authenticated' not found or invalid."},
        {"auth: broken", AIN_AnalyzeAuthResponse, L"{\"a\":", 906, L"Failed to parse auth response: "},
        {"thread: numeric id", AIN_AnalyzeCreateThreadResponse, L"{\"thread\":{\"id\":4}}", 907,
         L"Failed to get 'thread.id'. "},
        {"upload: no name", AIN_AnalyzeUploadDocumentResponse, L"{\"documents\":[{\"location\":\"l\"}]}", 907,
         L"Failed to extract doc details. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer(c.answer);
        // Freed handles are handed out again last-in first-out: a reader that keeps a document open moves the
        // next document to another handle.
        const int32_t spare = W_JSON_ParseString(L"{}");
        // Has to happen right before the reader runs, so that this handle is the next one to be
        // given out.
        W_JSON_FreeHandle(spare);
        // The returned code and the stored last error code must agree, since callers may look at
        // either.
        EXPECT_EQ(c.reader(), c.code);
        EXPECT_EQ(AIN_GetLastErrorCode(), c.code);
        EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), c.message)) << AIN_GetLog();
        const JsonDoc next(W_JSON_ParseString(L"{}"));
        EXPECT_EQ(next.get(), spare) << "the reader left a document open";
    }
}

// The steps share one state and do not initialise it again, so each later answer also shows that a
// reader replaces what an earlier one left behind.
TEST_F(AinNative, ReadersFillTheirResultFields) {
    Answer(L"{\"authenticated\":true}");
    EXPECT_EQ(AIN_AnalyzeAuthResponse(), 0);
    EXPECT_EQ(AIN_GetAuthenticated(), 1);

    Answer(L"{\"workspace\":{\"slug\":\"team-notes\"}}");
    EXPECT_EQ(AIN_AnalyzeCreateWorkspaceResponse(), 0);
    EXPECT_EQ(AIN_GetWorkspaceSlug(), "team-notes");

    Answer(L"{\"thread\":{\"id\":\"t-9\"}}");
    EXPECT_EQ(AIN_AnalyzeCreateThreadResponse(), 0);
    EXPECT_EQ(AIN_GetThreadId(), "t-9");

    Answer(
        L"{\"documents\":[{\"location\":\"custom-documents/a.json\",\"name\":\"a.json\",\"title\":\"A\","
        L"\"author\":\"me\",\"source\":\"upload\",\"chunkSource\":\"file\",\"wordCount\":10.6,"
        L"\"tokenCount\":21}]}");
    EXPECT_EQ(AIN_AnalyzeUploadDocumentResponse(), 0);
    EXPECT_EQ(AIN_GetDocumentLocation(), "custom-documents/a.json");
    EXPECT_EQ(AIN_GetDocumentName(), "a.json");
    EXPECT_EQ(AIN_GetDocumentChunkSource(), "file");
    // 10.6 is rounded to the nearest whole number; cutting off the fraction would give 10.
    EXPECT_EQ(AIN_GetDocumentWordCount(), 11);
    EXPECT_EQ(AIN_GetDocumentTokenCount(), 21);

    Answer(L"{\"textResponse\":\"Hi there, friend.\",\"chatId\":\"c-1\"}");
    EXPECT_EQ(AIN_AnalyzeExecuteChatResponse(), 0);
    EXPECT_EQ(AIN_GetContent(), L"Hi there, friend.");
    EXPECT_EQ(AIN_GetChatId(), "c-1");
    EXPECT_EQ(AIN_GetWordCount(), 3);

    Answer(L"{\"error\":{\"message\":\"no workspace\"}}");
    EXPECT_EQ(AIN_AnalyzeExecuteChatResponse(), 908);
    // On a service error the content is not left empty: it carries the error text, with the
    // quotation marks as part of the string. The chat id "c-1" of the answer before must be gone.
    EXPECT_EQ(AIN_GetContent(), L"\"Error: no workspace\"");
    EXPECT_EQ(AIN_GetChatId(), "");

    Answer(L"{\"textResponse\":5,\"chatId\":\"c-2\"}");
    // A textResponse of the wrong type is a failure and is not turned into the text "5". The error
    // text from the previous step must not survive as content either.
    EXPECT_EQ(AIN_AnalyzeExecuteChatResponse(), 907);
    EXPECT_EQ(AIN_GetContent(), L"");
}

// The two chat builders treat the mode differently. The thread builder trims and lower-cases it,
// so " CHAT " becomes "chat", and turns an empty or unknown mode into "query"; the workspace
// builder writes an empty mode as it is. Values that cannot be used are left out of the body: a
// blank slug, 0 tokens or a temperature of 9.0 produce no member at all.
TEST_F(AinNative, BuildersWriteTheDocumentedMembers) {
    struct Case {
        const char* what;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"thread chat CHAT", AIN_BuildExecuteThreadChatPayload(" 7 ", L" hi ", " CHAT "),
         "{\"threadId\":\"7\",\"message\":\"hi\",\"mode\":\"chat\"}"},
        {"thread chat empty mode", AIN_BuildExecuteThreadChatPayload("7", L"hi", ""),
         "{\"threadId\":\"7\",\"message\":\"hi\",\"mode\":\"query\"}"},
        {"thread chat other mode", AIN_BuildExecuteThreadChatPayload("7", L"hi", "agent"),
         "{\"threadId\":\"7\",\"message\":\"hi\",\"mode\":\"query\"}"},
        {"workspace chat", AIN_BuildExecuteChatPayload(L"hi", "", " "), "{\"message\":\"hi\",\"mode\":\"\"}"},
        {"workspace chat slug", AIN_BuildExecuteChatPayload(L"hi", "chat", "ws"),
         "{\"message\":\"hi\",\"mode\":\"chat\",\"workspaceSlug\":\"ws\"}"},
        {"create workspace", AIN_BuildCreateWorkspacePayload("Notes", "chat", "Be brief.", 300, 0.7f),
         "{\"name\":\"Notes\",\"openAiDocMode\":\"chat\",\"systemPrompt\":\"Be brief.\",\"openAiMaxTokens\":300,"
         "\"openAiTemp\":0.69999999}"},
        {"create workspace defaults", AIN_BuildCreateWorkspacePayload("Notes", "", "", 0, 9.0f),
         "{\"name\":\"Notes\"}"},
        {"create thread", AIN_BuildCreateThreadPayload("u1", "s1", "First"),
         "{\"userId\":\"u1\",\"threadSlug\":\"s1\",\"threadName\":\"First\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides pass through Canon, so the comparison is between canonical forms and not raw
        // strings.
        EXPECT_EQ(fakepeer::Canon(c.body), fakepeer::Canon(c.expected));
    }
    // The thread id is blank while the message is valid, so the error can only come from the id;
    // the next check swaps the two.
    EXPECT_EQ(AIN_BuildExecuteThreadChatPayload(" ", L"hi", "chat"), "");
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Error (900): Thread ID (U01) cannot be empty."));
    EXPECT_EQ(AIN_BuildExecuteThreadChatPayload("7", L"  ", "chat"), "");
    EXPECT_TRUE(fakepeer::Contains(AIN_GetLastError(), L"Error (900): Message (U02) cannot be empty."));
}

}  // namespace
