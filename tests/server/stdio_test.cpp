// Standard-input mode: the loop reads real pipes installed as the process's standard input and output, and must
// answer one line per message line however the lines arrive in reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "server/stdio.h"
#include "server_test_util.h"
#include "support/test_env.h"

namespace {

// The folder hook is a plain function pointer and cannot capture anything, so the fixture hands
// its scratch path over through this global.
std::wstring g_programFolder;
std::wstring ScratchProgramFolder() {
    return g_programFolder;
}

// Guards g_shown, which the log sink appends to and Shown copies.
std::mutex g_sinkLock;
std::wstring g_shown;
void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_shown += text;
}

// Writes all bytes, in pieces of at most 1 MiB, and goes on from wherever a shorter write stopped.
// A failed assertion leaves just this helper, not the calling test.
void WritePipe(HANDLE h, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, bytes.data() + done, want, &written, nullptr)) << GetLastError();
        done += written;
    }
}

// Cuts the text at each CR LF and keeps empty lines: "a\r\n\r\n" gives "a" and "". At the end,
// start is just behind the last break, so it equals the size only if nothing follows that break.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    EXPECT_EQ(start, text.size()) << "every answer ends with CR LF";
    return lines;
}

// Starts the server core on a scratch folder and swaps the process's standard handles for two
// pipes. The test holds the far ends: it writes to inWrite_ and reads from outRead_.
class StdioMode : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"server_stdio");
        g_programFolder = dir_ + L"\\";
        // Set before the core starts and taken back after MCP_Finalize, so that a lookup of the
        // program folder in between gets the scratch folder.
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
        ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\mcp_config.json", "{\"local_only\":1}"));
        ASSERT_EQ(MCP_InitCoreResources(), 1);
        ASSERT_EQ(MCP_ConsoleInit(dir_ + L"\\mcp_config.json"), 0);
        MCP_Log_SetWindowSink(&CaptureSink);
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        ASSERT_TRUE(CreatePipe(&inRead_, &inWrite_, &sa, 0));
        ASSERT_TRUE(CreatePipe(&outRead_, &outWrite_, &sa, 0));
        // The standard handles belong to the whole process, so the real ones are kept and put back
        // first thing in TearDown.
        savedIn_ = GetStdHandle(STD_INPUT_HANDLE);
        savedOut_ = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_INPUT_HANDLE, inRead_);
        SetStdHandle(STD_OUTPUT_HANDLE, outWrite_);
    }
    void TearDown() override {
        SetStdHandle(STD_INPUT_HANDLE, savedIn_);
        SetStdHandle(STD_OUTPUT_HANDLE, savedOut_);
        // Serve sets the handles it has closed to null, which keeps them from being closed a
        // second time here.
        for (HANDLE h : {inRead_, inWrite_, outRead_, outWrite_}) {
            if (h != nullptr)
                CloseHandle(h);
        }
        MCP_Log_SetWindowSink(nullptr);
        MCP_Finalize();
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(dir_);
    }

    // Runs the loop while `feed` writes its input; standard input is then closed. Returns all output.
    template <typename Feed>
    std::string Serve(Feed feed) {
        // Serve uses up both write ends, so a test can call it only once.
        std::string output;
        // The reader starts first and runs all the time. Without it the loop could block on a full
        // output pipe while the feed blocks on a full input pipe.
        std::thread reader([this, &output] {
            char buf[65536];
            DWORD got = 0;
            while (ReadFile(outRead_, buf, sizeof(buf), &got, nullptr) && got > 0)
                output.append(buf, got);
        });
        std::thread loop([] { MCP_RunStdioLoop(); });
        feed(inWrite_);
        // Closing the only write end is what ends the loop, so it has to come before the join.
        CloseHandle(inWrite_);
        inWrite_ = nullptr;
        loop.join();
        CloseHandle(outWrite_);  // the loop has ended: the reader sees the end of output
        outWrite_ = nullptr;
        // After this join no other thread touches output, so it needs no lock.
        reader.join();
        return output;
    }

    std::wstring Shown() {
        // Log text is not assumed to arrive in one flush, so several are made before the copy is
        // taken.
        for (int i = 0; i < 8; ++i)
            MCP_Log_FlushToWindow();
        std::lock_guard<std::mutex> lock(g_sinkLock);
        return g_shown;
    }

    std::wstring dir_;
    HANDLE inRead_ = nullptr, inWrite_ = nullptr, outRead_ = nullptr, outWrite_ = nullptr;
    HANDLE savedIn_ = nullptr, savedOut_ = nullptr;
};

TEST_F(StdioMode, EveryLineIsOneMessageHoweverTheReadsFall) {
    const std::string output = Serve([](HANDLE in) {
        // Two messages in one write, a blank line, a notification and a line that is not JSON.
        WritePipe(in,
                  "{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":1}\n"
                  "{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":\"two\"}\r\n"
                  "   \t \r\n"
                  "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                  "not json\n");
        // One message split over several writes.
        WritePipe(in, "{\"jsonrpc\":\"2.0\",");
        // The pauses give the loop time to read each part on its own, so it has to keep an
        // unfinished line between reads.
        Sleep(100);
        WritePipe(in, "\"method\":\"ping\",\"id\":3}");
        Sleep(100);
        WritePipe(in, "\n");
        // The last message has no line end: it is served when the input ends.
        WritePipe(in, "{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":4}");
    });
    const std::vector<std::string> lines = Lines(output);
    // The blank line gets no answer at all, while the notification gets an empty line. The broken
    // line costs one error and does not disturb the messages after it. Each id comes back in its
    // own type, the number 1 and the text "two".
    const std::vector<std::string> expected = {
        R"({"jsonrpc":"2.0","result":{},"id":1})",
        R"({"jsonrpc":"2.0","result":{},"id":"two"})",
        "",
        R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null})",
        R"({"jsonrpc":"2.0","result":{},"id":3})",
        R"({"jsonrpc":"2.0","result":{},"id":4})",
    };
    EXPECT_EQ(lines, expected) << output;
    const std::wstring log = Shown();
    EXPECT_NE(log.find(L"Server started in STDIO mode. Tool cache is populated."), std::wstring::npos) << log;
    EXPECT_NE(log.find(L"Server shutting down STDIO mode (EOF received)."), std::wstring::npos) << log;
}

TEST_F(StdioMode, ToolsListIsServedFromTheFilledCache) {
    const std::string output =
        Serve([](HANDLE in) { WritePipe(in, "{\"jsonrpc\":\"2.0\",\"method\":\"tools/list\",\"id\":5}\n"); });
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 1u);
    // ValueText gives the value as JSON text, so a number comes bare and a string with its quotes.
    EXPECT_EQ(servertest::ValueText(lines[0], L"id"), "5");
    EXPECT_EQ(servertest::ValueText(lines[0], L"result.tools[0].name"), "\"zol_server_assistant\"") << lines[0];
}

TEST_F(StdioMode, EmptyInputEndsAtOnce) {
    EXPECT_EQ(Serve([](HANDLE) {}), "");
    EXPECT_NE(Shown().find(L"Server shutting down STDIO mode (EOF received)."), std::wstring::npos);
}

TEST_F(StdioMode, OverlongLineIsRefusedAndTheNextLineServed) {
    const std::string output = Serve([](HANDLE in) {
        // The filler alone has kMaxStdioMessageBytes characters and the JSON around it adds 8
        // more, so the line is over the limit. It is well-formed JSON, so the parse error can only
        // come from its length.
        WritePipe(in, "{\"x\":\"" + std::string(kMaxStdioMessageBytes, 'a') + "\"}\n");
        WritePipe(in, "{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":6}\n");
    });
    const std::vector<std::string> lines = Lines(output);
    // Two answers show that the rest of the long line was dropped and not served as a further
    // message.
    ASSERT_EQ(lines.size(), 2u) << output.substr(0, 300);
    EXPECT_EQ(lines[0], R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null})");
    EXPECT_EQ(lines[1], R"({"jsonrpc":"2.0","result":{},"id":6})");
}

}  // namespace
