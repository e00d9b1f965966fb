// The LM Studio client's tool-call loop (with the data tools registered, run through the real dispatcher) and its
// vision chat from files.
#include <vector>

#include "lms_fixture.h"
#include "tools/data/data_tools.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tools_list.h"

namespace {

using lmsfix::Canon;
using lmsfix::ChatAnswer;
using lmsfix::JsonAt;

constexpr char kChatPath[] = "/v1/chat/completions";
constexpr int32_t kDataFamilyOrder = 5;

// Both arguments are pasted in as raw JSON. The content must therefore be null or a string that
// brings its own quotes, and the calls a complete array.
std::string ToolCallsAnswer(const std::string& content, const std::string& calls) {
    return R"({"choices":[{"index":0,"finish_reason":"tool_calls","message":{"role":"assistant","content":)" + content +
           R"(,"tool_calls":)" + calls + "}}]}";
}

// A registry holding the assistant and the data tools only.
class LmsToolLoop : public lmsfix::LmsTest {
  protected:
    void SetUp() override {
        LmsTest::SetUp();
        // Registering a null function empties a family slot and returns the previous one, which is
        // kept for TearDown. Slot 1 is not touched.
        for (int32_t order = 2; order <= kToolFamilySlots; ++order) {
            saved_.push_back(MCP_SetToolFamilyRegistration(order, nullptr));
        }
        // The data family has to be in its slot before MCP_InitToolRegistry runs, since that call
        // builds the registry from the registered families.
        MCP_SetToolFamilyRegistration(kDataFamilyOrder, &INT_RegisterTools_Data);
        INT_InitRegCategoryTable();
        MCP_GetDefaultToolPatternList();
        INT_SetShortRegistrationFlag(0);
        MCP_InitToolRegistry();
        MCP_RegCategory_SetLevel("DataTools", 2, 0);
        // A tools list cached by an earlier test would still show other tools, so it is marked for
        // rebuilding.
        MCP_ToolsListCache_MarkDirty();
    }
    void TearDown() override {
        for (int32_t order = 2; order <= kToolFamilySlots; ++order) {
            // Saving began at order 2, so the function for order 2 sits at index 0.
            MCP_SetToolFamilyRegistration(order, saved_[static_cast<size_t>(order - 2)]);
        }
        INT_FreeToolRegistrationState();
        LmsTest::TearDown();
    }
    std::vector<ToolFamilyRegisterFn> saved_;
};

TEST_F(LmsToolLoop, OffersTheAssistantThenTheRegisteredToolsAsFunctions) {
    const std::string tools = INT_LMS_BuildToolsJson();
    EXPECT_EQ("function", JsonAt(tools, "[0].type"));
    EXPECT_EQ("zol_server_assistant", JsonAt(tools, "[0].function.name"));
    EXPECT_EQ("object", JsonAt(tools, "[0].function.parameters.type"));
    EXPECT_EQ("DataTools::Echo", JsonAt(tools, "[1].function.name"));
    EXPECT_NE("", JsonAt(tools, "[1].function.description"));
    EXPECT_EQ("object", JsonAt(tools, "[1].function.parameters.type"));
    const int32_t doc = W_JSON_ParseStringUtf8(tools);
    // The exact count catches tools of other families slipping in. It has to be raised when a data
    // tool is added.
    EXPECT_EQ(1 + 21, W_JSON_ArrayGetLength(doc, L""));  // the assistant and the 21 data tools
    W_JSON_FreeHandle(doc);
}

TEST_F(LmsToolLoop, RunsRequestedToolsInOrderAndFeedsTheResultsBack) {
    // The three calls differ on purpose: c1 has its arguments as a string, c2 as an object, and c3
    // has no function name. Only the first answer is queued; the second request gets the fake
    // server's own reply, which quotes the last tool result.
    fake().Queue(
        kChatPath, 200,
        ToolCallsAnswer(
            "\"Let me check.\"",
            R"([{"id":"c1","type":"function","function":{"name":"DataTools::Echo","arguments":"{\"text\":\"first\"}"}},
                                     {"id":"c2","type":"function","function":{"name":"DataTools::Echo","arguments":{"text":"second"}}},
                                     {"id":"c3","type":"function","function":{"arguments":"{}"}}])"));
    // The round limit of 0 does not mean no rounds, as the loop still goes through the tool round
    // and the final answer.
    EXPECT_EQ("Tool said: second", LMS_ChatToolLoop("qwen", "Use tools.", "Echo twice.", 0.5f, 100, 0));
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    const std::vector<lmsfix::Request> chats = fake().Take("POST", kChatPath);
    ASSERT_EQ(2u, chats.size());
    EXPECT_EQ("auto", JsonAt(chats[0].body, "tool_choice"));
    // The second request must repeat the whole conversation. The object arguments of c2 are turned
    // into a string, c3 is gone from the assistant message and has no result, and each tool
    // message carries the id of its call, in the order requested.
    EXPECT_EQ(Canon(R"([{"role":"system","content":"Use tools."},{"role":"user","content":"Echo twice."},
        {"role":"assistant","content":"Let me check.","tool_calls":[
          {"id":"c1","type":"function","function":{"name":"DataTools::Echo","arguments":"{\"text\":\"first\"}"}},
          {"id":"c2","type":"function","function":{"name":"DataTools::Echo","arguments":"{\"text\":\"second\"}"}}]},
        {"role":"tool","tool_call_id":"c1","name":"DataTools::Echo","content":"first"},
        {"role":"tool","tool_call_id":"c2","name":"DataTools::Echo","content":"second"}])"),
              Canon(JsonAt(chats[1].body, "messages")));
}

TEST_F(LmsToolLoop, EndsAfterTheRoundLimit) {
    const std::string call =
        R"([{"id":"c","type":"function","function":{"name":"DataTools::Echo","arguments":"{\"text\":\"x\"}"}}])";
    // Each of the six answers asks for another tool call, so the loop never sees a final text and
    // stops at the limit.
    for (int i = 0; i < 6; ++i) {
        fake().Queue(kChatPath, 200, ToolCallsAnswer("null", call));
    }
    EXPECT_EQ("", LMS_ChatToolLoop("qwen", "", "loop", 0.5f, 100, 6));
    EXPECT_EQ(707, LMS_GetLastErrorCode());
    EXPECT_EQ("Tool-call loop reached max rounds (6).", LMS_GetLastError());

    // With a limit of 2 the loop is cut off again, but the first answer brought some text. The
    // null content of the second does not erase it, and it is returned with code 0 where the run
    // above ended in 707.
    fake().Queue(kChatPath, 200, ToolCallsAnswer("\"partial text\"", call));
    fake().Queue(kChatPath, 200, ToolCallsAnswer("null", call));
    EXPECT_EQ("partial text", INT_LMS_RunToolLoop("qwen", R"([{"role":"user","content":"u"}])", 0.5f, 100, 2));
    EXPECT_EQ(0, LMS_GetLastErrorCode());
}

TEST(LmsToolCalls, ReadsAndSplitsCallEntries) {
    lmsfix::InitJson();
    std::vector<std::string> entries;
    std::string content;
    // Minus one stands for text that is not JSON, 0 for an answer without tool calls, whose
    // content is handed back, and a positive value for the number of calls.
    EXPECT_EQ(-1, INT_LMS_ReadToolCalls("nope", entries, content));
    EXPECT_EQ(0, INT_LMS_ReadToolCalls(ChatAnswer("plain"), entries, content));
    EXPECT_EQ("plain", content);
    EXPECT_EQ(
        1, INT_LMS_ReadToolCalls(ToolCallsAnswer("null", R"([{"id":"a","function":{"name":"T"}}])"), entries, content));
    ASSERT_EQ(1u, entries.size());
    // An entry is id, name and arguments joined by bars, and missing arguments become an empty
    // object.
    EXPECT_EQ("a|T|{}", entries[0]);
    std::string id, name, arguments;
    // Only the first two bars separate fields, so a bar inside the arguments survives.
    EXPECT_TRUE(INT_LMS_SplitToolCallEntry("a|T|{\"x\":\"1|2\"}", id, name, arguments));
    EXPECT_EQ("{\"x\":\"1|2\"}", arguments);
    EXPECT_FALSE(INT_LMS_SplitToolCallEntry("a| |{}", id, name, arguments));
    // A blank name comes back as an ordinary result text, which keeps one bad call from ending the
    // loop.
    EXPECT_EQ("Tool call failed: missing function name.", INT_LMS_ExecuteToolCall(" ", "{}"));
}

// Gives each test its own scratch folder for image files, so what a call leaves behind there can
// be counted.
class LmsVision : public lmsfix::LmsTest {
  protected:
    void SetUp() override {
        LmsTest::SetUp();
        dir_ = testenv::MakeScratchDir(L"lms_vision");
    }
    void TearDown() override {
        testenv::RemoveTree(dir_);
        LmsTest::TearDown();
    }
    // Writes a file into the scratch folder and returns its path as UTF-8, the form in which the
    // vision call takes it.
    std::string File(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = dir_ + L"\\" + name;
        EXPECT_TRUE(testenv::WriteBytes(path, bytes));
        return plain::Utf8(path);
    }
    // Directories are skipped, which also keeps the "." and ".." entries out of the count.
    size_t FilesLeft() {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((dir_ + L"\\*").c_str(), &data);
        size_t n = 0;
        if (find != INVALID_HANDLE_VALUE) {
            do {
                n += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        return n;
    }
    std::wstring dir_;
};

// A 2x1 24-bit BMP: one red and one blue pixel.
std::string TinyBmp() {
    const unsigned char bytes[] = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40,  0,   0, 0, 2, 0, 0,
                                   0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,   0,   0, 0, 0, 0, 0,
                                   0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 0, 0, 255, 255, 0, 0, 0, 0};
    // The length is passed explicitly because the data contains zero bytes, and a plain C string
    // would end at the first one.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(LmsVision, ConvertsOtherFormatsToPngAndRemovesTheTemporaryFile) {
    const std::string bmp = File(L"shot.bmp", TinyBmp());
    // Counted after the BMP is written, so an equal number later means that no converted PNG
    // stayed in the folder.
    const size_t before = FilesLeft();
    // The empty prompt is replaced by the default sentence that the echo shows, and the image
    // arrives as image/png although the file is a BMP.
    const std::string reply = LMS_VisionChatFromFile("qwen", "", bmp, 0.5f, 50);
    EXPECT_TRUE(lmsfix::Contains(reply, "Echo: Analyze the provided image. [image image/png ")) << reply;
    EXPECT_EQ(before, FilesLeft());
}

TEST_F(LmsVision, RefusesFilesAboveTwelveMebibytes) {
    // 12 * 1024 * 1024 = 12582912 bytes is still accepted. The content is no real PNG, so a .png
    // file is evidently sent as it is, without being decoded.
    const std::string exact = File(L"exact.png", std::string(12582912, 'p'));
    const std::string reply = LMS_VisionChatFromFile("qwen", "what?", exact, 0.5f, 50);
    EXPECT_TRUE(lmsfix::Contains(reply, "[image image/png 12582912 bytes]")) << reply << " / " << LMS_GetLastError();
    // One byte more is refused, which fixes the limit as inclusive.
    const std::string over = File(L"over.png", std::string(12582913, 'p'));
    EXPECT_EQ("", LMS_VisionChatFromFile("qwen", "what?", over, 0.5f, 50));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ(
        "Vision call refused: file is too large (12582913 bytes). Capture a smaller image (e.g. "
        "DADover::Screenshot with resize_fit).",
        LMS_GetLastError());

    struct Case {
        std::string path;
        std::string error;
    };
    const std::string missing = plain::Utf8(dir_) + "\\missing.jpg";
    const std::string junk = File(L"junk.tiff", "not an image");
    // The failures share code 706 and are told apart by their text. The junk .tiff fails in the
    // conversion step, while the empty .jpg needs no conversion and fails on its size of 0.
    const Case cases[] = {
        {"  ", "Vision call failed: imageFilePath is empty."},
        {missing, "Vision call failed: image file not found: " + missing},
        {junk,
         "Vision call failed: image format '.tiff' is not directly supported. Auto-conversion to PNG failed "
         "for: " +
             junk},
        {File(L"empty.jpg", ""),
         "Vision call failed: could not read image file size: " + plain::Utf8(dir_) + "\\empty.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ("", LMS_VisionChatFromFile("qwen", "", c.path, 0.5f, 50));
        EXPECT_EQ(706, LMS_GetLastErrorCode());
        EXPECT_EQ(c.error, LMS_GetLastError());
    }
    // The inner call checks its image data itself, and blanks alone count as empty.
    EXPECT_EQ("", INT_LMS_VisionChatBase64("qwen", "p", " ", "", 0.5f, 10));
    EXPECT_EQ("Vision call failed: imageBase64 is empty.", LMS_GetLastError());
}

}  // namespace
