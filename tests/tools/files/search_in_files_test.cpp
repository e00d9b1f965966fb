// FileTools::SearchInFiles over a small real tree.
#include "tools/files/search_in_files.h"

#include <algorithm>
#include <vector>

#include "core/lnvec.h"
#include "files_fixture.h"

namespace {

using filesfix::Answer;
using filesfix::J;
using filesfix::ToolErr;

constexpr const char* kTool = "FileTools::SearchInFiles";

class SearchInFilesTest : public filesfix::FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        CreateDirectoryW(P(L"sub").c_str(), nullptr);
        CreateDirectoryW(P(L"sub\\deep").c_str(), nullptr);
        Put(L"a.txt", "hello world\nfoo\nHello again\n");
        Put(L"sub\\b.log", "xx hello\r\nbar\r\n");
        Put(L"sub\\deep\\c.txt", "nothing here");
        Put(L"bin.dat", std::string("hel\0lo", 6));
    }

    int32_t Search(const std::string& args) {
        const std::string text = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"" +
                                 std::string(kTool) + "\",\"arguments\":" + args + "}}";
        const int32_t req = W_JSON_ParseString(HTP_Utf8ToWide(text));
        EXPECT_GT(req, 0) << text;
        const int32_t resp = FM_File_SearchInFiles(req);
        W_JSON_FreeHandle(req);
        return resp;
    }
    std::string Root() const { return J(dir_); }

    // "file:line:pos" of every match, sorted (listing order is not fixed under every file system).
    static std::vector<std::string> Places(const Answer& a) {
        std::vector<std::string> out;
        for (int i = 0;; ++i) {
            const std::string p = "matches[" + std::to_string(i) + "].";
            const std::string file = a.Get(p + "file");
            if (file.empty())
                break;
            out.push_back(file + ":" + a.Get(p + "line") + ":" + a.Get(p + "pos"));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SearchInFilesTest, RegexOverTreeFoldsCaseAndCounts) {
    Answer a(Search("{\"root_dir\":" + Root() + ",\"pattern\":\"hello\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(Places(a), (std::vector<std::string>{"a.txt:1:1", "a.txt:3:1", "sub\\b.log:1:4"}));
    EXPECT_EQ(a.Get("stats.files_scanned"), "4");
    EXPECT_EQ(a.Get("stats.skipped_binary"), "1");
    EXPECT_EQ(a.Get("stats.files_matched"), "2");
    EXPECT_EQ(a.Get("stats.matches"), "3");
    EXPECT_EQ(a.Get("truncated"), "0");
    EXPECT_EQ(a.Get("reason"), "none");
    EXPECT_EQ(a.Get("include_glob"), "*");
    // the CR of a CR LF file stays in the line; the record carries the whole line and the matched bytes
    for (int i = 0; i < 3; ++i) {
        const std::string p = "matches[" + std::to_string(i) + "].";
        if (a.Get(p + "file") == "sub\\b.log") {
            EXPECT_EQ(a.Get(p + "text"), "xx hello\r");
            EXPECT_EQ(a.Get(p + "match"), "hello");
            EXPECT_EQ(a.Get(p + "pos_kind"), "byte_utf8");
            EXPECT_EQ(a.Get(p + "path"), HTP_WideToUtf8(P(L"sub\\b.log")));
        }
    }
}

TEST_F(SearchInFilesTest, StatsCountBinaryAsScanned) {
    // bin.dat passes the globs and the size test, so it is scanned and then counted as binary
    Answer a(Search("{\"root_dir\":" + Root() + ",\"pattern\":\"zzz\"}"));
    EXPECT_EQ(a.Get("stats.files_scanned"), "4");
    EXPECT_EQ(a.Get("stats.skipped_binary"), "1");
    EXPECT_EQ(a.Get("stats.matches"), "0");
}

TEST_F(SearchInFilesTest, LiteralModeCountsUtf16AndHonoursCase) {
    Put(L"u.txt", "\xC3\xA9t\xC3\xA9 Hello hello\n");
    Answer a(Search("{\"path\":" + Root() +
                    ",\"pattern\":\"hello\",\"regex\":false,\"case_sensitive\":true,\"include_glob\":\"u.txt\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(Places(a), (std::vector<std::string>{"u.txt:1:11"}));
    EXPECT_EQ(a.Get("matches[0].pos_kind"), "char");
    EXPECT_EQ(a.Get("matches[0].len"), "5");

    Answer b(
        Search("{\"root_dir\":" + Root() + ",\"pattern\":\"HELLO\",\"regex\":\"false\",\"include_glob\":\"u.txt\"}"));
    EXPECT_EQ(Places(b), (std::vector<std::string>{"u.txt:1:11", "u.txt:1:5"}));
    EXPECT_EQ(b.Get("matches[0].match"), "Hello");  // the line's own letter case
    // regex mode counts UTF-8 bytes: "é" is two bytes
    Answer c(Search("{\"root_dir\":" + Root() + ",\"pattern\":\"Hello\\\\c\",\"include_glob\":\"u.txt\"}"));
    EXPECT_EQ(Places(c), (std::vector<std::string>{"u.txt:1:7"}));
}

TEST_F(SearchInFilesTest, OverlappingMatchesAndContext) {
    Put(L"o.txt", "one\naaa\nthree\nfour\n");
    Answer a(Search("{\"root_dir\":" + Root() +
                    ",\"pattern\":\"aa\",\"regex\":false,\"include_glob\":\"o.txt\",\"context_lines\":1}"));
    ASSERT_EQ(a.Get("stats.matches"), "2");
    EXPECT_EQ(a.Get("matches[0].pos"), "1");
    EXPECT_EQ(a.Get("matches[1].pos"), "2");
    EXPECT_EQ(a.Get("matches[1].match_index"), "2");
    EXPECT_EQ(a.Get("matches[0].before[0]"), "one");
    EXPECT_EQ(a.Get("matches[0].after[0]"), "three");
    EXPECT_EQ(a.Get("matches[0].after[1]"), "");
    EXPECT_EQ(a.Get("context_lines"), "1");
}

TEST_F(SearchInFilesTest, GlobsAndLimits) {
    struct Case {
        std::string extra;
        std::string key;
        std::string want;
    };
    const Case cases[] = {
        {",\"include_glob\":\"*.txt\"", "stats.skipped_glob", "2"},
        {",\"include_glob\":\"*.txt\",\"exclude_glob\":\"sub/*\"", "stats.skipped_glob", "3"},
        {",\"include_glob\":\"SUB\\\\*.LOG; nothing\"", "stats.matches", "1"},
        {",\"include_glob\":\" ;, \"", "stats.files_scanned", "4"},  // only separators: every file passes
        {",\"max_file_bytes\":12", "stats.skipped_large", "2"},      // c.txt has exactly 12 bytes and is scanned
        {",\"max_matches\":1", "reason", "max_matches"},
        {",\"max_matches\":\"1.5\"", "stats.matches", "2"},  // rounds half to even
        {",\"max_files\":1", "reason", "max_files"},
        {",\"max_files\":-5", "stats.files_scanned", "1"},  // clamped to 1
    };
    for (const auto& c : cases) {
        Answer a(Search("{\"root_dir\":" + Root() + ",\"pattern\":\"hello\"" + c.extra + "}"));
        EXPECT_EQ(a.Get(c.key), c.want) << c.extra << " -> " << a.text;
    }
    Answer t(Search("{\"root_dir\":" + Root() + ",\"pattern\":\"hello\",\"max_matches\":1}"));
    EXPECT_EQ(t.Get("truncated"), "1");
    EXPECT_EQ(t.Get("stats.matches"), "1");
}

TEST_F(SearchInFilesTest, ArgumentErrors) {
    struct Case {
        std::string args;
        std::string code;
        std::string message;
    };
    const std::string missingDir = J(dir_ + L"\\nope");
    const Case cases[] = {
        {"{\"pattern\":\"x\"}", "MISSING_PARAMETER", "Missing 'root_dir' (or 'path')."},
        {"{\"root_dir\":\"  \",\"pattern\":\"x\"}", "MISSING_PARAMETER", "Missing 'root_dir'."},
        {"{\"path\":[1],\"pattern\":\"x\"}", "INVALID_PARAMETER", "path must be a string."},
        {"{\"root_dir\":" + Root() + "}", "MISSING_PARAMETER", "Missing 'pattern'."},
        {"{\"root_dir\":" + Root() + ",\"pattern\":\"   \"}", "MISSING_PARAMETER", "Missing 'pattern'."},
        {"{\"root_dir\":" + missingDir + ",\"pattern\":\"x\"}", "INVALID_PARAMETER",
         "root_dir not found or not accessible."},
    };
    for (const auto& c : cases) {
        Answer a(Search(c.args));
        EXPECT_EQ(a.status, "ERROR") << c.args;
        EXPECT_EQ(a.text, ToolErr(kTool, c.code, c.message)) << c.args;
    }
    Answer z(FM_File_SearchInFiles(0));
    EXPECT_EQ(z.text, ToolErr(kTool, "INVALID_REQUEST", "Invalid request handle."));
}

TEST_F(SearchInFilesTest, ExplicitOutputGoesToMemory) {
    Answer a(Search("{\"root_dir\":" + Root() + ",\"pattern\":\"again\",\"output_memory_key\":\"sif_out\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_TRUE(a.HasIo());
    const std::string stored = Memory("sif_out");
    EXPECT_NE(stored.find("\"match\":\"again\""), std::string::npos) << stored;
}

TEST_F(SearchInFilesTest, RegistersFifteenParameters) {
    int32_t count = 0;
    INT_InitToolRegistrationState(count);
    ToolFullDefArray tools(2);
    MCP_RegisterToolRow(tools, count, INT_FileToolTable(), L"FileTools::SearchInFiles");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(MCP_ToolText(tools[1].nameId), L"FileTools::SearchInFiles");
    EXPECT_EQ(LnVecCount(tools[1].params), 15);
    LnVecFree(tools[1].params);
    INT_FreeToolRegistrationState();
}

}  // namespace

namespace {

// A mask that backtracks heavily on every line: the call's regex work is bounded and reported as a truncation.
TEST_F(SearchInFilesTest, HeavyMaskEndsTheWalkWithinItsStepBudget) {
    CreateDirectoryW(P(L"many").c_str(), nullptr);
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += std::string(60, 'a') + "\n";
    for (int f = 0; f < 40; ++f)
        Put(L"many\\f" + std::to_wstring(f) + L".txt", lines);
    const auto t0 = GetTickCount64();
    Answer a(Search("{\"root_dir\":" + Root() + ",\"pattern\":\"a*a*a*a*a*a*a*a*a*a*a*a*b\"}"));
    const auto ms = GetTickCount64() - t0;
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("truncated"), "1");
    EXPECT_EQ(a.Get("reason"), "regex_steps");
    EXPECT_LT(ms, 30000u);
}

}  // namespace
