#include <string>

#include "files_fixture.h"
#include "tools/files/path_routines.h"

using filesfix::FilesTest;
using filesfix::J;
using filesfix::ToolErr;

namespace {

using Answer = filesfix::Answer;

TEST_F(FilesTest, ExplicitOutputNeedsANonBlankValue) {
    struct Case {
        const char* args;
        bool expected;
    };
    const Case cases[] = {
        {"{}", false},
        {"{\"output_kind\":\"   \"}", false},
        {"{\"overwrite\":true}", false},
        {"{\"output\":{\"path\":\"C:\\\\x.json\"}}", true},
        {"{\"target_memory_key\":7}", true},
        {"{\"output_name\":\"n\"}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const int32_t req =
            W_JSON_ParseString(HTP_Utf8ToWide(std::string("{\"params\":{\"arguments\":") + c.args + "}}"));
        EXPECT_EQ(INT_File_HasExplicitOutput(req), c.expected);
        W_JSON_FreeHandle(req);
    }
}

TEST_F(FilesTest, GetInfoReportsFilesFoldersAndMissingPaths) {
    Put(L"five.txt", "12345");
    SetFileAttributesW(P(L"five.txt").c_str(), FILE_ATTRIBUTE_ARCHIVE);
    Answer file(Call("FileTools::GetInfo", "{\"path\":" + J("\"" + HTP_WideToUtf8(P(L"five.txt")) + "\"") + "}"));
    EXPECT_EQ(file.status, "COMPLETED") << file.text;
    EXPECT_EQ(file.Get("kind"), "file");
    EXPECT_EQ(file.Get("is_file"), "1");
    EXPECT_EQ(file.Get("size.bytes"), "5");
    EXPECT_EQ(file.Get("attributes.dec"), "32");
    EXPECT_EQ(file.Get("attributes.hex"), "&H20");
    EXPECT_EQ(file.Get("path.abs"), HTP_WideToUtf8(P(L"five.txt")));  // enclosing quotes removed
    const std::string utc = file.Get("time.modified_utc");
    ASSERT_EQ(utc.size(), 24u) << utc;  // YYYY-MM-DDTHH:MM:SS.mmmZ
    EXPECT_EQ(utc[10], 'T');
    EXPECT_EQ(utc.back(), 'Z');
    EXPECT_EQ(file.Get("time.modified_local").size(), 23u);
    EXPECT_FALSE(file.HasIo());

    Answer dir(Call("FileTools::GetInfo", "{\"path\":" + J(dir_) + "}"));
    EXPECT_EQ(dir.Get("kind"), "directory");
    EXPECT_EQ(dir.Get("is_dir"), "1");
    EXPECT_EQ(dir.Get("size.bytes"), "0");

    Answer missing(Call("FileTools::GetInfo", "{\"path\":" + JP(L"none") + ",\"output_memory_key\":\"info\"}"));
    EXPECT_EQ(missing.status, "COMPLETED");
    EXPECT_EQ(missing.Get("exists"), "0");
    EXPECT_EQ(missing.Get("kind"), "missing");
    EXPECT_EQ(missing.Get("attributes.hex"), "&H0");
    EXPECT_EQ(missing.Get("time.created_utc"), "");
    EXPECT_EQ(missing.Get("time.accessed_local"), "");
    EXPECT_EQ(Memory("info"), missing.text);
    EXPECT_TRUE(missing.HasIo());

    Answer star(Call("FileTools::GetInfo", "{\"path\":\"C:\\\\*.txt\"}"));
    EXPECT_EQ(star.text,
              ToolErr("FileTools::GetInfo", "INVALID_PARAMETER", "'path' contains invalid wildcard character '*'."));
    Answer none(Call("FileTools::GetInfo", "{}"));
    EXPECT_EQ(none.text, ToolErr("FileTools::GetInfo", "MISSING_PARAMETER", "Missing 'path'."));
}

TEST_F(FilesTest, FindTextModesAndPatterns) {
    Put(L"log.txt", "Error one\r\ninfo\r\nerror two\nan ERROR inside\n#define X 1\n");
    struct Case {
        std::string extra;
        std::string found;
        std::string lines;  // "line:occurrence" of each returned match
    };
    const Case cases[] = {
        {"\"text_to_find\":\"error\",\"occurrence\":0", "3", "1:1 3:2 4:3"},
        {"\"text_to_find\":\"error\",\"case_sensitive\":true,\"occurrence\":0", "1", "3:1"},
        {"\"text_to_find\":\"ERROR*\",\"occurrence\":0", "2", "1:1 3:2"},
        {"\"text_to_find\":\"*error*\",\"occurrence\":-4", "3", "1:1 3:2 4:3"},
        {"\"text_to_find\":\"error\",\"occurrence\":2", "2", "3:2"},
        {"\"text_to_find\":\"error\",\"occurrence\":5", "3", ""},
        {"\"text_to_find\":\"error\",\"occurrence\":0,\"start_line\":3", "2", "3:1 4:2"},
        {"\"text_to_find\":\"#define ? #\"", "1", "5:1"},
        {"\"text_to_find\":\"*\",\"occurrence\":0,\"start_line\":6", "1", "6:1"},  // the empty last line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Answer a(Call("FileTools::FindText", "{\"path\":" + JP(L"log.txt") + "," + c.extra + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Get("stats.matches_found"), c.found);
        EXPECT_EQ(a.Get("stats.total_lines"), "6");
        std::string lines;
        for (int i = 0; i < 10; ++i) {
            const std::string line = a.Get("matches[" + std::to_string(i) + "].line");
            if (line.empty())
                break;
            lines += (lines.empty() ? "" : " ") + line + ":" + a.Get("matches[" + std::to_string(i) + "].occurrence");
        }
        EXPECT_EQ(lines, c.lines);
    }
    Answer text(Call("FileTools::FindText", "{\"path\":" + JP(L"log.txt") + ",\"text_to_find\":\"inside\"}"));
    EXPECT_EQ(text.Get("matches[0].text"), "an ERROR inside");
    EXPECT_EQ(text.Get("message"), "Matches found: 1");
    Answer wild(
        Call("FileTools::FindText", "{\"path\":" + JP(L"log.txt") + ",\"text_to_find\":\"e*\",\"case_sensitive\":1}"));
    EXPECT_EQ(wild.Get("query.case_sensitive_requested"), "1");
    EXPECT_EQ(wild.Get("query.case_sensitive_effective"), "0");
    EXPECT_EQ(wild.Get("query.mode"), "nth");
    Answer beyond(
        Call("FileTools::FindText", "{\"path\":" + JP(L"log.txt") + ",\"text_to_find\":\"x\",\"start_line\":7}"));
    EXPECT_EQ(beyond.text,
              ToolErr("FileTools::FindText", "START_LINE_OUT_OF_RANGE", "Start line 7 is beyond total lines (6)."));

    Put(L"empty.txt", "");
    Answer empty(
        Call("FileTools::FindText", "{\"path\":" + JP(L"empty.txt") + ",\"text_to_find\":\"x\",\"start_line\":9}"));
    EXPECT_EQ(empty.status, "COMPLETED");
    EXPECT_EQ(empty.Get("message"), "Empty input.");
    Answer noMatch(Call("FileTools::FindText", "{\"path\":" + JP(L"log.txt") + ",\"text_to_find\":\"zzz\"}"));
    EXPECT_EQ(noMatch.Get("message"), "No matches.");
    EXPECT_FALSE(noMatch.HasIo());
    Answer missing(Call("FileTools::FindText", "{\"path\":" + JP(L"log.txt") + "}"));
    EXPECT_EQ(missing.text, ToolErr("FileTools::FindText", "MISSING_PARAMETER", "Missing 'text_to_find'."));

    Put(L"out.json", "keep");
    Answer refused(Call("FileTools::FindText", "{\"path\":" + JP(L"log.txt") +
                                                   ",\"text_to_find\":\"info\",\"output_file_path\":" +
                                                   JP(L"out.json") + ",\"overwrite\":false}"));
    EXPECT_EQ(refused.status, "ERROR");
    EXPECT_NE(refused.text.find("(Code: TARGET_EXISTS)"), std::string::npos) << refused.text;
    EXPECT_EQ(Bytes(L"out.json"), "keep");
}

TEST_F(FilesTest, GetLinesRanges) {
    Put(L"abc.txt", "a\nb\nc\n");  // four lines, the last empty
    Put(L"ten.txt", "1\r\n2\r3\n4\n5\n6\n7\n8\n9\n10");
    struct Case {
        std::wstring file;
        std::string extra;
        std::string start, end, lines;  // lines joined by "|"
    };
    const Case cases[] = {
        {L"abc.txt", "", "1", "4", "a|b|c|"},
        {L"abc.txt", ",\"start_line\":-1", "4", "4", ""},
        {L"abc.txt", ",\"start_line\":-2,\"line_count\":1", "3", "3", "c"},
        {L"ten.txt", ",\"line_count\":0", "1", "0", "<none>"},
        {L"ten.txt", ",\"start_line\":50", "11", "10", "<none>"},
        {L"ten.txt", ",\"end_line\":0", "1", "1", "1"},                        // clamped to 1
        {L"ten.txt", ",\"from_line\":2,\"line_count\":3", "2", "4", "2|3|4"},  // CR and CR LF split too
        {L"ten.txt", ",\"start_line\":9,\"end_line\":99", "9", "10", "9|10"},
        {L"ten.txt", ",\"line_count\":-5", "1", "0", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HTP_WideToUtf8(c.file) + c.extra);
        Answer a(Call("FileTools::GetLines", "{\"file_path\":" + JP(c.file) + c.extra + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Get("start_line"), c.start);
        EXPECT_EQ(a.Get("end_line"), c.end);
        std::string lines = "<none>";
        for (int i = 0; i < 20; ++i) {
            if (W_JSON_GetValueAsString(a.payload(), L"lines[" + std::to_wstring(i) + L"]").empty() &&
                W_JSON_ArrayGetLengthEx(a.payload(), L"lines") <= i)
                break;
            const std::string line = a.Get("lines[" + std::to_string(i) + "]");
            lines = (i == 0 ? "" : lines + "|") + line;
        }
        EXPECT_EQ(lines, c.lines);
    }
    Answer meta(Call("FileTools::GetLines", "{\"path\":{\"abs\":" + JP(L"abc.txt") + ",\"input\":\"x\"}}"));
    EXPECT_EQ(meta.Get("file.abs"), HTP_WideToUtf8(P(L"abc.txt")));
    EXPECT_EQ(meta.Get("meta.file_enc_mode"), "utf8");
    EXPECT_EQ(meta.Get("meta.file_bytes_len"), "6");
    Answer noMeta(Call("FileTools::GetLines", "{\"file_path\":" + JP(L"abc.txt") + ",\"include_meta\":false}"));
    EXPECT_EQ(W_JSON_ObjectGetKeys(noMeta.payload(), L""), L"end_line,file,lines,start_line,total_lines");

    Answer bad(Call("FileTools::GetLines", "{\"file_path\":" + JP(L"ten.txt") + ",\"start_line\":5,\"end_line\":3}"));
    EXPECT_EQ(bad.status, "ERROR");
    EXPECT_EQ(bad.text, "end_line must be greater than or equal to start_line.");
    Put(L"four.txt", "1\n2\n3\n4");
    Answer settled(
        Call("FileTools::GetLines", "{\"file_path\":" + JP(L"four.txt") + ",\"start_line\":5,\"end_line\":3}"));
    EXPECT_EQ(settled.status, "COMPLETED");
    EXPECT_EQ(settled.Get("start_line"), "5");
    EXPECT_EQ(settled.Get("end_line"), "4");
    Put(L"empty.txt", "");
    Answer empty(Call("FileTools::GetLines", "{\"file_path\":" + JP(L"empty.txt") + "}"));
    EXPECT_EQ(empty.Get("total_lines"), "0");
    EXPECT_EQ(empty.Get("end_line"), "0");

    Answer none(Call("FileTools::GetLines", "{}"));
    EXPECT_EQ(none.text, "Missing required parameter: file_path.");
    Answer star(Call("FileTools::GetLines", "{\"path\":\"C:\\\\a*.txt\"}"));
    EXPECT_EQ(star.text, "file_path contains invalid wildcard character '*'.");
}

TEST_F(FilesTest, FileExists) {
    Put(L"f.txt", "x");
    struct Case {
        std::wstring path;
        std::string exists;
    };
    const Case cases[] = {{P(L"f.txt"), "1"}, {dir_, "1"}, {P(L"nope.txt"), "0"}, {P(L"caf\u00e9"), "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(HTP_WideToUtf8(c.path));
        Answer a(Call("FileTools::FileExists", "{\"path\":" + J(c.path) + "}"));
        EXPECT_EQ(a.status, "COMPLETED");
        EXPECT_EQ(a.Get("exists"), c.exists);
        EXPECT_EQ(a.Get("path"), HTP_WideToUtf8(c.path));  // characters outside ASCII unchanged
        EXPECT_EQ(a.Get("resolved_path"), HTP_WideToUtf8(c.path));
        EXPECT_NE(a.text.find("\n  \"exists\""), std::string::npos) << "indented form";
    }
    Answer both(Call("FileTools::FileExists", "{\"path\":\"C:\\\\a?*\"}"));
    EXPECT_EQ(both.text,
              ToolErr("FileTools::FileExists", "INVALID_PARAMETER", "path contains invalid wildcard character '*'."));
    Answer none(Call("FileTools::FileExists", "{\"path\":[]}"));
    EXPECT_EQ(none.text, ToolErr("FileTools::FileExists", "MISSING_PARAMETER", "Missing required parameter: path"));
}

TEST_F(FilesTest, CompareBytes) {
    std::string big(8192, 'x');
    struct Case {
        std::string a, b;
        std::string result, sameSize, offset;
    };
    const Case cases[] = {
        {"abc", "abc", "equal", "true", "0"},
        {"abc", "abd", "different", "true", "3"},
        {"abc", "abcd", "different", "false", "4"},
        {"", "a", "different", "false", "1"},
        {"", "", "equal", "true", "0"},
        {big + "a", big + "b", "different", "true", "8193"},
        {"a\nb", "a\r\nb", "different", "false", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.size());
        Put(L"1.bin", c.a);
        Put(L"2.bin", c.b);
        Answer r(Call("FileTools::Compare", "{\"path1\":" + JP(L"1.bin") + ",\"file2\":" + JP(L"2.bin") + "}"));
        ASSERT_EQ(r.status, "COMPLETED") << r.text;
        EXPECT_EQ(r.Get("result"), c.result);
        EXPECT_EQ(r.Get("equal"), c.result == "equal" ? "true" : "false");
        EXPECT_EQ(r.Get("same_size"), c.sameSize);
        EXPECT_EQ(r.Get("first_diff_offset"), c.offset);
    }
    struct Err {
        std::string args, code, message;
    };
    const Err errs[] = {
        {"{\"path1\":" + JP(L"1.bin") + "}", "MISSING_PARAMETER", "Missing required parameters 'path1' and 'path2'."},
        {"{\"path1\":" + JP(L"*.bin") + ",\"path2\":" + JP(L"2.bin") + "}", "INVALID_PARAMETER",
         "Wildcards are not allowed in file paths."},
        {"{\"path1\":" + JP(L"no") + ",\"path2\":" + JP(L"2.bin") + "}", "FILE_NOT_FOUND", "path1 not found."},
        {"{\"path1\":" + JP(L"1.bin") + ",\"path2\":" + J(dir_) + "}", "INVALID_PATH_TYPE", "path2 is not a file."},
    };
    for (const Err& e : errs) {
        SCOPED_TRACE(e.args);
        Answer r(Call("FileTools::Compare", e.args));
        EXPECT_EQ(r.text, ToolErr("FileTools::Compare", e.code, e.message));
    }
}

}  // namespace
