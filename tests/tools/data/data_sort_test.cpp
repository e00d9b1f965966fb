// DataTools::SortList through the family dispatcher: delimiter resolution, trimming, ordering, uniqueness, the
// unescaping of literal line breaks, its own source precedence and its memory, file and same-file outputs.
#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;

constexpr char kTool[] = "DataTools::SortList";

class SortListTest : public datafix::DataTest {};

TEST_F(SortListTest, SortsInlineLists) {
    struct Case {
        const char* label;
        std::string args;
        std::string sorted;
        std::string itemsIn;
        std::string itemsOut;
        std::string delimiterUsed;
    };
    const Case cases[] = {
        {"empty list, even with keep_empty", R"({"list":"","keep_empty":true})", "", "0", "0", "auto"},
        {"comma detected", R"({"list":"b,a,c"})", "a,b,c", "3", "3", "auto"},
        {"comma-space detected, items trimmed", R"({"list":"b, a, c"})", "a, b, c", "3", "3", "auto"},
        {"spaces detected", R"({"list":"b a c"})", "a b c", "3", "3", "auto"},
        {"one item in newline mode", R"({"list":"one"})", "one", "1", "1", "auto"},
        {"JSON array with semicolon", R"({"list":["b","a"],"delimiter":"semicolon"})", "a;b", "2", "2", "semicolon"},
        {"JSON array: a number is an empty item", R"({"list":["b",5,"a"],"delimiter":"comma"})", "a,b", "2", "2",
         "comma"},
        {"JSON array joined by newline", R"({"list":["y","x"],"delimiter":"newline"})", "x\ny", "2", "2", "newline"},
        {"literal backslash-n sequences", R"({"list":"c\\nb\\na"})", "a\nb\nc", "3", "3", "auto"},
        {"literal sequences beside a real break stay", R"({"list":"b\\n\na"})", "a\nb\\n", "2", "2", "auto"},
        {"case-insensitive order", R"({"list":"b\nB\na","unique":false})", "", "3", "3", "auto"},
        {"case-sensitive order", R"({"list":"b\nB\na","case_sensitive":true})", "B\na\nb", "3", "3", "auto"},
        {"unique, case-insensitive", R"({"list":"b,B,a","unique":"yes"})", "", "3", "2", "auto"},
        {"unique, case-sensitive keeps both", R"({"list":"b,B,a","unique":true,"case_sensitive":1})", "B,a,b", "3", "3",
         "auto"},
        {"empty item keeps its separator", R"({"list":",x","delimiter":"comma","keep_empty":true,"unique":true})", ",x",
         "2", "2", "comma"},
        {"descending", R"({"list":"a,c,b","sort_order":"DESCENDING"})", "c,b,a", "3", "3", "auto"},
        {"desc", R"({"list":"a,c,b","sort_order":"desc"})", "c,b,a", "3", "3", "auto"},
        {"unknown order is ascending", R"({"list":"a,c,b","sort_order":"random"})", "a,b,c", "3", "3", "auto"},
        {"literal delimiter is lower-cased", R"({"list":"aXb","delimiter":"X"})", "aXb", "1", "1", "x"},
        {"a line of spaces is an item in newline mode", "{\"list\":\"b\\n   \\na\"}", "   \na\nb", "3", "3", "auto"},
        {"trimmed to empty and dropped", R"({"list":"b\n   \na","trim_items":true})", "a\nb", "2", "2", "auto"},
        {"items longer than a fixed slot stay whole",
         "{\"list\":\"" + std::string(300, 'z') + "\\n" + std::string(300, 'y') + "\"}",
         std::string(300, 'y') + "\n" + std::string(300, 'z'), "2", "2", "auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kTool, c.args));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        if (!c.sorted.empty() || std::string(c.label).find("empty list") != std::string::npos) {
            EXPECT_EQ(a.Get("sorted_list"), c.sorted);
        }
        EXPECT_EQ(a.Get("stats.items_in"), c.itemsIn);
        EXPECT_EQ(a.Get("stats.items_out"), c.itemsOut);
        EXPECT_EQ(a.Get("stats.delimiter_used"), c.delimiterUsed);
        EXPECT_EQ(a.Get("output.kind"), "text");
        EXPECT_EQ(a.Get("source.kind_id"), "1");
    }
    {
        // Items equal without regard to case: their mutual order is not defined, the rest is.
        Answer a(Call(kTool, R"({"list":"b\nB\na"})"));
        const std::string s = a.Get("sorted_list");
        EXPECT_TRUE(s == "a\nb\nB" || s == "a\nB\nb") << s;
        Answer u(Call(kTool, R"({"list":"b,B,a","unique":"yes"})"));
        const std::string v = u.Get("sorted_list");
        EXPECT_TRUE(v == "a,b" || v == "a,B") << v;
    }
}

TEST_F(SortListTest, JsonArraysAreSortedWhole) {
    std::string list = "[";
    for (int i = 0; i < 1005; ++i)
        list += std::string(i > 0 ? "," : "") + "\"" + (i < 1000 ? "k" : "z") + std::to_string(1000 + i) + "\"";
    list += "]";
    Answer a(Call(kTool, "{\"list\":" + list + ",\"delimiter\":\"comma\",\"sort_order\":\"desc\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text.substr(0, 200);
    EXPECT_EQ(a.Get("stats.items_in"), "1005");
    EXPECT_EQ(a.Get("stats.items_out"), "1005");
    EXPECT_EQ(a.Get("sorted_list").rfind("z2004,z2003,z2002,z2001,z2000,k1999,", 0), 0u);
}

TEST_F(SortListTest, EscapedLineBreaksAreUndoneOnlyInInlineLists) {
    struct Case {
        const char* label;
        std::string before;
        std::string after;
        std::string itemsIn;
    };
    const Case cases[] = {
        // A line that ends in a backslash keeps it, and stays a line of its own.
        {"backslash at a line end", "z\\\r\na\r\n", "a\r\nz\\\r\n", "2"},
        // A file of one line that holds a literal backslash-n is one item.
        {"literal backslash-n", "b\\na", "b\\na", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(L"esc.txt", c.before);
        Answer a(Call(kTool, "{\"file_path\":" + JP(L"esc.txt") + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Bytes(L"esc.txt"), c.after);
        EXPECT_EQ(a.Get("stats.items_in"), c.itemsIn);
    }
    Store("esc", L"c\\nb");
    Answer m(Call(kTool, R"({"source_memory_key":"esc"})"));
    EXPECT_EQ(m.Get("sorted_list"), "c\\nb");
    EXPECT_EQ(m.Get("stats.items_in"), "1");
}

TEST_F(SortListTest, RoutesToMemoryAndFiles) {
    {
        Answer a(Call(kTool, R"({"list":"b,a","output_kind":"mem","output_memory_key":"sorted"})"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Memory("sorted"), "a,b");
        EXPECT_EQ(a.Get("output.kind"), "memory");
        EXPECT_EQ(a.Get("output.memory_key"), "sorted");
    }
    {
        Store("src", L"y\nx");
        Answer a(Call(kTool, R"({"source_memory_key":"src","list":"ignored"})"));
        EXPECT_EQ(a.Get("sorted_list"), "x\ny");
        EXPECT_EQ(a.Get("source.name"), "src");
        EXPECT_EQ(Memory("src"), "y\nx");
    }
    {
        Answer a(Call(kTool, "{\"list\":\"b\\na\",\"output_kind\":\"file\",\"output_file_path\":" + JP(L"o.txt") +
                                 ",\"output_line_ending\":\"crlf\"}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Bytes(L"o.txt"), "a\r\nb");
        EXPECT_EQ(a.Get("file.bytes_written"), "4");
        EXPECT_EQ(a.Get("file.verified"), "true");
        Answer again(Call(kTool, "{\"list\":\"c\",\"output_kind\":\"file\",\"output_file_path\":" + JP(L"o.txt") +
                                     ",\"overwrite\":false}"));
        EXPECT_EQ(again.Get("error_code"), "FILE_EXISTS");
        EXPECT_EQ(again.Get("error_message"), "Output file exists and overwrite=false.");
        EXPECT_EQ(Bytes(L"o.txt"), "a\r\nb");
    }
}

TEST_F(SortListTest, RewritesTheSourceFile) {
    struct Case {
        const char* label;
        std::string before;
        std::string extraArgs;
        std::string after;
    };
    const Case cases[] = {
        {"CRLF and BOM kept, final break kept",
         "\xEF\xBB\xBF"
         "b\r\na\r\n",
         "",
         "\xEF\xBB\xBF"
         "a\r\nb\r\n"},
        {"LF requested",
         "\xEF\xBB\xBF"
         "b\r\na\r\n",
         R"(,"output_line_ending":"LF")",
         "\xEF\xBB\xBF"
         "a\nb\n"},
        {"no final break, none added", "b\na", "", "a\nb"},
        {"no line break at all is written with LF", "b,a", "", "a,b"},
        {"output_kind file without a path is same_file", "b\na\n", R"(,"output_kind":"file")", "a\nb\n"},
        {"UTF-16LE keeps its encoding",
         std::string("\xFF\xFE"
                     "b\0\n\0a\0",
                     8),
         "",
         std::string("\xFF\xFE"
                     "a\0\n\0b\0",
                     8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(L"l.txt", c.before);
        Answer a(Call(kTool, "{\"file_path\":" + JP(L"l.txt") + c.extraArgs + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Bytes(L"l.txt"), c.after);
        EXPECT_EQ(a.Get("output.kind"), "same_file");
        EXPECT_EQ(a.Get("file.rewritten"), "true");
        EXPECT_EQ(a.Get("source.kind_id"), "3");
    }
    {
        // An explicit inline output leaves the file alone.
        Put(L"l.txt", "b\na\n");
        Answer a(Call(kTool, "{\"file_path\":" + JP(L"l.txt") + ",\"output_kind\":\"text\",\"list\":\"z\"}"));
        EXPECT_EQ(a.Get("sorted_list"), "a\nb\n");
        EXPECT_EQ(Bytes(L"l.txt"), "b\na\n");
    }
}

TEST_F(SortListTest, AnswersFailuresInItsPayload) {
    Put(L"mixed.txt", "b\r\na\nc");
    Put(L"f.txt", "b\na");
    struct Case {
        const char* label;
        std::string args;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {"no source", "{}", "MISSING_PARAMETER", "Provide one of: list | source_memory_key | file_path."},
        {"bad overwrite", R"({"list":"a","overwrite":"maybe"})", "INVALID_PARAMETER",
         "overwrite must be boolean or an exact boolish 0/1 value."},
        {"line ending not a string", R"({"list":"a","output_line_ending":5})", "INVALID_PARAMETER",
         "output_line_ending must be a string."},
        {"empty line ending", R"({"list":"a","output_line_ending":""})", "INVALID_PARAMETER",
         "output_line_ending must be LF, CRLF, CR, or PRESERVE."},
        {"bad output kind", R"({"list":"a","output_kind":"disk"})", "INVALID_PARAMETER",
         "output_kind must be text, memory, file, or same_file."},
        {"same_file without a file", R"({"list":"a","output_kind":"same_file"})", "INVALID_PARAMETER",
         "output_kind='same_file' requires file_path as input."},
        {"missing source file", R"({"file_path":"nope\\none.txt"})", "FILE_ACCESS_ERROR",
         "Source file does not exist or is not a regular file."},
        {"missing memory key", R"({"source_memory_key":"gone"})", "MEMORY_KEY_NOT_FOUND",
         "Memory key not found: 'gone'."},
        {"memory output without key", R"({"list":"a","output_kind":"memory"})", "INVALID_PARAMETER",
         "output_memory_key is required when output_kind='memory'."},
        {"file output without path", R"({"list":"a","output_kind":"file"})", "INVALID_PARAMETER",
         "output_file_path is required when output_kind='file'."},
        {"output path climbing out", R"({"list":"a","output_kind":"file","output_file_path":"..\\x.txt"})",
         "PATH_TRAVERSAL", "Path traversal ('..') is not allowed in output_file_path."},
        {"same file with overwrite false", "{\"file_path\":" + JP(L"f.txt") + ",\"overwrite\":false}", "FILE_EXISTS",
         "Source file exists and overwrite=false."},
        {"preserving mixed line endings", "{\"file_path\":" + JP(L"mixed.txt") + "}", "INVALID_LINE_ENDING",
         "Unsupported line-ending mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kTool, c.args));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(a.Get("error_code"), c.code) << a.text;
        EXPECT_EQ(a.Get("error_message"), c.message);
        EXPECT_EQ(a.Get("sorted_list"), "");
    }
    EXPECT_EQ(Bytes(L"mixed.txt"), "b\r\na\nc");
    EXPECT_EQ(Bytes(L"f.txt"), "b\na");
}

}  // namespace
