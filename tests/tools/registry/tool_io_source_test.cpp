#include <gtest/gtest.h>

#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/tool_io_source.h"

namespace {

using iofix::Args;
using iofix::JsonPath;
using iofix::PackGet;
using iofix::U8;

struct Selected {
    bool ok = false;
    int32_t kind = -1;
    std::string name;
    std::string text;
    std::string code;
    std::string message;
};

Selected Select(const std::wstring& args, const std::string& textArg = "") {
    const int32_t doc = Args(args);
    Selected s;
    std::wstring name;
    std::wstring text;
    std::wstring message;
    s.ok = MCP_IO_SelectSource(doc, textArg, s.kind, name, text, s.code, message);
    s.name = U8(name);
    s.text = U8(text);
    s.message = U8(message);
    W_JSON_FreeHandle(doc);
    return s;
}

TEST(ToolIoSelectSource, PicksExactlyOneSource) {
    struct Case {
        const wchar_t* args;
        const char* textArg;
        int32_t kind;       // 0 on failure
        const char* value;  // name (file/memory) or text; on failure the code
    };
    const Case cases[] = {
        {L"{}", "", 1, ""},
        {L"{\"file_path\":\" C:\\\\a.txt \"}", "", 3, "C:\\a.txt"},
        {L"{\"path\":{\"abs\":\"C:\\\\b.txt\"}}", "", 3, "C:\\b.txt"},
        {L"{\"source_memory_key\":{\"key\":\"k\"}}", "", 2, "k"},
        {L"{\"text\":{\"value\":\"inner\"}}", "", 1, "inner"},
        {L"{\"text\":[1,2]}", "", 1, "[1,2]"},
        {L"{\"text\":null}", "", 1, ""},
        {L"{\"value\":\"v\"}", "", 1, "v"},              // alias of "text"
        {L"{\"input_text\":\"it\"}", "value", 1, "it"},  // alias of "value"
        {L"{\"content\":\"c\"}", "content", 1, "c"},
        {L"{\"file_path\":\"C:\\\\f\",\"text\":\"t\",\"output_kind\":\"same\"}", "", 1, "t"},  // file names the output
        {L"{\"source_type\":\"FILE\",\"source_name\":\"  C:\\\\l.txt  \"}", "", 3, "C:\\l.txt"},
        {L"{\"source_type\":\"memory\",\"source_name\":\"mk\"}", "", 2, "mk"},
        {L"{\"file_path\":\"a\",\"path\":\"b\"}", "", 0, "INVALID_PARAMETER"},
        {L"{\"memory_key\":\"a\",\"source_key\":\"b\"}", "", 0, "INVALID_PARAMETER"},
        {L"{\"text\":\"a\",\"value\":\"b\"}", "", 0, "INVALID_PARAMETER"},
        {L"{\"file_path\":\"a\",\"text\":\"b\"}", "body", 3, "a"},  // "text" is not this tool's argument
        {L"{\"file_path\":\"a\",\"body\":\"b\"}", "body", 0, "MULTIPLE_SOURCES"},
        {L"{\"file_path\":\"a\",\"source_type\":\"file\"}", "", 0, "MIXED_SOURCE_STYLES"},
        {L"{\"file_path\":5}", "", 0, "INVALID_PARAMETER"},
        {L"{\"file_path\":\"  \"}", "", 0, "INVALID_PARAMETER"},
        {L"{\"source_memory_key\":{\"other\":1}}", "", 0, "INVALID_PARAMETER"},
        {L"{\"source_type\":\"file\"}", "", 0, "MISSING_PARAMETER"},
        {L"{\"source_type\":\"disk\",\"source_name\":\"x\"}", "", 0, "INVALID_PARAMETER"},
        {L"{\"source_type\":\"\",\"source_name\":\"x\"}", "", 0, "INVALID_PARAMETER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.args));
        const Selected s = Select(c.args, c.textArg);
        EXPECT_EQ(s.ok, c.kind != 0) << s.code << " " << s.message;
        EXPECT_EQ(s.kind, c.kind);
        if (c.kind == 0) {
            EXPECT_EQ(s.code, c.value);
        } else if (c.kind == 1) {
            EXPECT_EQ(s.text, c.value);
        } else {
            EXPECT_EQ(s.name, c.value);
        }
    }
    // Messages name the tool's own text argument.
    EXPECT_EQ(Select(L"{\"file_path\":\"a\",\"body\":\"b\"}", "body").message,
              "Exactly one input source must be provided (file_path OR source_memory_key OR body).");
    EXPECT_EQ(Select(L"{\"file_path\":{\"abs\":{}}}").message, "Parameter 'file_path' must be a string.");
    EXPECT_EQ(Select(L"{\"source_type\":\"disk\",\"source_name\":\"x\"}").message,
              "Unsupported 'source_type'. Allowed: 'memory' or 'file'.");
}

struct Strict {
    bool ok = false;
    int32_t kind = -1;
    std::string name;
    std::wstring text;
    std::string pack;
    std::string code;
    std::string message;
};

Strict SelectStrict(const std::wstring& args, const std::wstring& fallback = L"", int32_t flags = 0) {
    const int32_t doc = Args(args);
    Strict s;
    std::wstring name;
    std::string raw;
    std::wstring message;
    s.ok = MCP_IO_SelectSourceStrict(doc, fallback, flags, s.kind, name, s.text, s.pack, raw, s.code, message);
    s.name = U8(name);
    s.message = U8(message);
    W_JSON_FreeHandle(doc);
    return s;
}

TEST(ToolIoSelectSourceStrict, GroupsRefusalsAndNoSecondUnescaping) {
    iofix::FakeMemoryScope memory;
    iofix::Memory()["k"] = {"from memory", 0};
    struct Case {
        const wchar_t* args;
        const char* code;   // "" for success
        std::wstring text;  // loaded text on success
    };
    const Case cases[] = {
        {L"{\"key\":\" k \"}", "", L"from memory"},
        {L"{\"text\":\"  padded  \"}", "", L"padded"},
        // The parser already turned the escapes into characters: a backslash followed by n stays two characters.
        {L"{\"text\":\"C:\\\\temp\\\\new.txt and \\\\n\"}", "", L"C:\\temp\\new.txt and \\n"},
        {L"{\"input\":7}", "", L"7"},
        {L"{\"text\":\"a\",\"input\":\"b\"}", "INVALID_PARAMETER", L""},
        {L"{\"text\":\"a\",\"key\":\"k\"}", "INVALID_PARAMETER", L""},
        {L"{\"file_path\":\"a\",\"path\":\"b\"}", "INVALID_PARAMETER", L""},
        {L"{\"key\":\"a\",\"memory_key\":\"b\"}", "INVALID_PARAMETER", L""},
        {L"{\"text\":[1]}", "INVALID_PARAMETER", L""},
        {L"{\"path\":\" \"}", "INVALID_PARAMETER", L""},
        {L"{\"key\":\"absent\"}", "MEMORY_KEY_NOT_FOUND", L""},
        {L"{}", "MISSING_PARAMETER", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.args));
        const Strict s = SelectStrict(c.args);
        EXPECT_EQ(s.code, c.code) << s.message;
        EXPECT_EQ(s.ok, std::string(c.code).empty());
        EXPECT_EQ(s.text, c.text);
    }
    EXPECT_EQ(SelectStrict(L"{\"text\":[1]}").message, "Parameter 'text' must be a string.");
    EXPECT_EQ(SelectStrict(L"{\"text\":\"a\",\"key\":\"k\"}").message,
              "Mixed input sources. Provide exactly ONE source group (file OR memory OR text).");
    const Strict fallback = SelectStrict(L"{}", L"fallback");
    EXPECT_TRUE(fallback.ok);
    EXPECT_EQ(fallback.text, L"fallback");
}

TEST(ToolIoSelectSourceStrict, FilePathWithBackslashesIsReadAsWritten) {
    iofix::Scratch dir(L"strict");
    testenv::WriteBytes(dir.Path(L"new.txt"), "file body");
    const Strict s = SelectStrict(L"{\"file_path\":" + JsonPath(dir.Path(L"new.txt")) + L"}");
    ASSERT_TRUE(s.ok) << s.code << " " << s.message;
    EXPECT_EQ(s.kind, 3);
    EXPECT_EQ(s.name, dir.PathUtf8(L"new.txt"));
    EXPECT_EQ(s.text, L"file body");
}

TEST(ToolIoSelectSourceStrict, NormalisationFlags) {
    const Strict s = SelectStrict(L"{\"text\":\"a\\r\\nb\\rc\"}", L"", 5);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.text, L"a\nb\nc\n");
    EXPECT_EQ(PackGet(s.pack, "norm_flags"), "5");
    EXPECT_EQ(PackGet(s.pack, "norm_eol"), "LF");
    EXPECT_EQ(PackGet(s.pack, "norm_trailing_lf"), "1");
    std::wstring text(L"a\0b", 3);
    std::string pack;
    std::string code;
    std::wstring message;
    INT_IO_ApplyTextNormalization(2, text, pack, code, message);
    EXPECT_EQ(text, L"ab");
    EXPECT_EQ(pack, "norm_flags=2|norm_nul_removed=1");
}

struct Loaded {
    bool ok = false;
    std::wstring text;
    std::string pack;
    std::string raw;
    std::string code;
    std::string message;
};

Loaded Load(int32_t kind,
            const std::wstring& name,
            const std::wstring& direct = L"",
            const std::string& dec = "",
            int32_t normalize = 0) {
    Loaded l;
    std::wstring message;
    l.ok = MCP_IO_ReadSourceTextW(kind, name, direct, l.text, l.pack, l.raw, l.code, message, dec, normalize);
    l.message = U8(message);
    return l;
}

TEST(ToolIoReadSource, TextAndMemorySources) {
    iofix::FakeMemoryScope memory;
    Loaded l = Load(1, L"", L"");
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.pack, "src_kind=text|src_kind_id=1|src_name=|src_direct=1|norm_eol=KEEP|text_chars=0");

    l = Load(1, L"", std::wstring(L"a\0b", 3));
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.code, "BINARY_INPUT");

    iofix::Memory()["note"] = {"one\r\ntwo\rthree", 1};
    l = Load(2, L"  note  ", L"", "", 1);
    ASSERT_TRUE(l.ok) << l.code;
    EXPECT_EQ(l.text, L"one\ntwo\nthree");
    EXPECT_EQ(PackGet(l.pack, "mem_is_temp"), "0");
    EXPECT_EQ(PackGet(l.pack, "mem_persistence"), "PERMANENT");
    EXPECT_EQ(PackGet(l.pack, "norm_eol"), "LF");

    l = Load(2, L" gone ");
    EXPECT_EQ(l.code, "MEMORY_KEY_NOT_FOUND");
    EXPECT_EQ(l.message, "Memory key not found: 'gone'.");
    EXPECT_EQ(Load(2, L"  ").code, "INVALID_PARAMETER");
    EXPECT_EQ(Load(7, L"x").code, "INTERNAL_ERROR");
}

TEST(ToolIoReadSource, WithoutAStoreMemorySourcesAreUnavailable) {
    const ToolIoMemoryOps saved = MCP_IO_SetMemoryStore(ToolIoMemoryOps{});
    EXPECT_EQ(Load(2, L"k").code, "MEMORY_UNAVAILABLE");
    MCP_IO_SetMemoryStore(saved);
}

TEST(ToolIoReadSource, FileSourcesRecordTheirEncoding) {
    iofix::Scratch dir(L"load");
    struct Case {
        const wchar_t* file;
        std::string bytes;
        const char* request;
        const char* mode;
        const char* encId;
        const char* bom8;
        const char* bomLe;
        const char* style;
    };
    const Case cases[] = {
        {L"bom.txt",
         "\xEF\xBB\xBF"
         "a\r\nb",
         "", "utf8bom", "2", "1", "0", "CRLF"},
        {L"plain.txt", "a\nb", "", "utf8", "5", "0", "0", "LF"},
        {L"le.txt", std::string("a\0\r\0", 4), "utf16le", "utf16le", "4", "0", "0", "CR"},
        {L"lebom.txt",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         "", "utf16le", "3", "0", "1", "NONE"},
        {L"be.txt", std::string("\xFE\xFF\0a", 4), "", "utf16be", "6", "0", "0", "NONE"},
        {L"ansi.txt", "caf\xE9", "", "ansi", "1", "0", "0", "NONE"},
        {L"two..dots.txt", "x", "", "utf8", "5", "0", "0", "NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.file));
        ASSERT_TRUE(testenv::WriteBytes(dir.Path(c.file), c.bytes));
        const Loaded l = Load(3, dir.Path(c.file), L"", c.request);
        ASSERT_TRUE(l.ok) << l.code << " " << l.message;
        EXPECT_EQ(l.raw, c.bytes);
        EXPECT_EQ(PackGet(l.pack, "file_enc_mode"), c.mode);
        EXPECT_EQ(PackGet(l.pack, "file_enc_id"), c.encId);
        EXPECT_EQ(PackGet(l.pack, "file_bom_utf8"), c.bom8);
        EXPECT_EQ(PackGet(l.pack, "file_bom_utf16le"), c.bomLe);
        EXPECT_EQ(PackGet(l.pack, "file_line_ending"), c.style);
        EXPECT_EQ(PackGet(l.pack, "path_abs"), dir.PathUtf8(c.file));
        EXPECT_EQ(PackGet(l.pack, "file_bytes_len"), std::to_string(c.bytes.size()));
        EXPECT_EQ(PackGet(l.pack, "file_analyze_ok"), "1");
        EXPECT_EQ(PackGet(l.pack, "text_chars"), std::to_string(l.text.size()));
    }
    const Loaded missing = Load(3, dir.Path(L"absent.txt"));
    EXPECT_EQ(missing.code, "FILE_READ_ERROR");
    EXPECT_EQ(missing.message, "File not found, locked, or not readable: " + dir.PathUtf8(L"absent.txt"));
    EXPECT_EQ(Load(3, L" " + dir.Path(L"plain.txt")).code, "BAD_PATH");  // blanks around the path
    EXPECT_EQ(Load(3, L"").code, "INVALID_PARAMETER");
    const Loaded badUtf8 = Load(3, dir.Path(L"ansi.txt"), L"", "utf8");
    EXPECT_EQ(badUtf8.code, "INVALID_UTF8");
    EXPECT_EQ(badUtf8.raw, "");
}

TEST(ToolIoReadSource, PathTraversalIsRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"..", true},       {"..\\x", true},      {"a/../b", true},         {"C:\\a\\..", true}, {" ../x ", true},
        {"a..b\\c", false}, {"..name\\x", false}, {"C:\\a\\b..\\c", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_IO_PathHasTraversal(c.first), c.second) << c.first;
    }
    const Loaded l = Load(3, L"..\\secret.txt");
    EXPECT_EQ(l.code, "PATH_TRAVERSAL");
    EXPECT_EQ(l.message, "Path traversal ('..') is not allowed in file_path.");
}

}  // namespace
