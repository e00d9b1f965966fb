// The text side of the remote edit: decoding, line breaks, replacement and re-encoding, without a server.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tools/sftp/sftp_edit.h"

namespace {

// Collects the output arguments of SFTP_ApplyTextEdit. ok tells whether the edit was accepted and
// changed whether the text differs, so an edit without a match has ok 1 and changed 0.
struct EditOut {
    int32_t ok = 0;
    std::string bytes;
    std::string encoding;
    std::string lineEnding;
    int32_t bom = 0;
    int32_t changed = 0;
    int32_t count = 0;
    std::string code;
    std::string message;
};

// Passes the fields of a new EditOut by reference, so no result carries over between cases. In
// mode 1 first is the new text; in mode 2 first is searched for and second replaces it.
EditOut Apply(const std::string& old,
              int32_t mode,
              const std::string& first,
              const std::string& second,
              int32_t all = 1,
              const std::string& encoding = "auto") {
    EditOut o;
    o.ok = SFTP_ApplyTextEdit(old, mode, first, second, all, encoding, o.bytes, o.encoding, o.lineEnding, o.bom,
                              o.changed, o.count, o.code, o.message);
    return o;
}

TEST(SftpTextEdit, ReplacementsAndLineBreaks) {
    struct Case {
        const char* label;
        std::string old;
        int32_t mode;
        std::string first;
        std::string second;
        int32_t all;
        std::string bytes;
        int32_t count;
        int32_t changed;
        std::string lineEnding;
    };
    // Matches do not overlap: in "aaaa" the text "aa" is found at 0 and 2, giving "aa" with count
    // 2. Find and replacement texts take the file's line breaks first, so "b\nc" matches "b\r\nc",
    // but a mixed file has no single style and both are used as given. A full replacement counts 1
    // when it changes the text and 0 otherwise.
    const Case cases[] = {
        {"aaaa all", "aaaa", 2, "aa", "a", 1, "aa", 2, 1, "NONE"},
        {"aaaa first only", "aaaa", 2, "aa", "a", 0, "aaa", 1, 1, "NONE"},
        {"inserted text not searched again", "aa", 2, "a", "aa", 1, "aaaa", 2, 1, "NONE"},
        {"no match", "abc", 2, "x", "y", 1, "abc", 0, 0, "NONE"},
        {"LF find text matches CRLF lines", "a\r\nb\r\nc\r\n", 2, "b\nc", "B\nC", 1, "a\r\nB\r\nC\r\n", 1, 1, "CRLF"},
        {"mixed file matches only its LF lines", "a\r\nb\nc", 2, "a\nb", "x", 1, "a\r\nb\nc", 0, 0, "MIXED"},
        {"mixed file keeps the caller's breaks", "a\r\nb\nc", 2, "b\nc", "y\rz", 1, "a\r\ny\rz", 1, 1, "MIXED"},
        {"full replacement takes the file's breaks", "x\ny\n", 1, "1\r\n2\r3", "", 1, "1\n2\n3", 1, 1, "LF"},
        {"full replacement with the same text", "same\n", 1, "same\n", "", 1, "same\n", 0, 0, "LF"},
        {"leading U+FEFF dropped", "old", 1, "\xEF\xBB\xBFnew", "", 1, "new", 1, 1, "NONE"},
        {"ansi file stays ansi", "caf\xE9 au lait", 2, "lait", "th\xC3\xA9", 1, "caf\xE9 au th\xE9", 1, 1, "NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The encoding stays at "auto", so the "caf\xE9" case depends on the file being recognised
        // as ansi because it is not valid UTF-8. Its expected bytes need a code page where é is
        // E9, such as 1252.
        const EditOut o = Apply(c.old, c.mode, c.first, c.second, c.all);
        ASSERT_EQ(o.ok, 1) << o.code << " " << o.message;
        EXPECT_EQ(o.bytes, c.bytes);
        EXPECT_EQ(o.count, c.count);
        EXPECT_EQ(o.changed, c.changed);
        EXPECT_EQ(o.lineEnding, c.lineEnding);
    }
}

TEST(SftpTextEdit, KeepsEncodingAndBom) {
    // Big-endian puts the zero byte before each ASCII character. The length 6 is given because the
    // literal contains NULs; replacing one character by two makes it 8.
    const std::string be = std::string("\xFE\xFF\0a\0\n", 6);
    const EditOut o = Apply(be, 2, "a", "bc");
    ASSERT_EQ(o.ok, 1);
    EXPECT_EQ(o.encoding, "utf16be");
    EXPECT_EQ(o.bom, 1);
    EXPECT_EQ(o.bytes, std::string("\xFE\xFF\0b\0c\0\n", 8));

    // Encoding names are trimmed and compared without regard to case. The result is reported as
    // plain "utf8"; the BOM is tracked separately and kept in the bytes.
    const EditOut bom = Apply("\xEF\xBB\xBFx", 1, "y", "", 1, " UTF8BOM ");
    ASSERT_EQ(bom.ok, 1);
    EXPECT_EQ(bom.encoding, "utf8");
    EXPECT_EQ(bom.bytes, "\xEF\xBB\xBFy");
}

TEST(SftpTextEdit, Refusals) {
    struct Case {
        const char* label;
        std::string old;
        int32_t mode;
        std::string first;
        std::string second;
        std::string encoding;
        std::string code;
        std::string message;
    };
    // Each row has one fault. "\xC3" is malformed because it starts a two-byte sequence that never
    // ends. In the last row the old file is read as ansi, and the new text holds a euro sign and a
    // Chinese character; code page 1252 has the first but not the second.
    const Case cases[] = {
        {"mode", "x", 3, "a", "", "auto", "INVALID_EDIT_MODE", "Choose full replacement or find/replace mode."},
        {"encoding", "x", 1, "a", "", "ebcdic", "UNSUPPORTED_ENCODING", "Unsupported remote text encoding."},
        {"NUL in replacement", "x", 1, std::string("a\0", 2), "", "auto", "INVALID_REPLACEMENT_TEXT",
         "NUL bytes are not accepted as UTF-8 text."},
        {"empty find", "x", 2, "", "y", "auto", "EMPTY_FIND_TEXT", "find_text must not be empty."},
        {"bad replace text", "x", 2, "x", "\xC3", "auto", "INVALID_REPLACE_TEXT", "Malformed UTF-8 input."},
        {"binary file", std::string("a\0b", 3), 1, "z", "", "auto", "BINARY_INPUT",
         "NUL bytes are not valid in an unmarked text file."},
        {"ansi cannot hold it", "caf\xE9", 1, "\xE2\x82\xAC\xE4\xB8\xAD", "", "auto", "ANSI_LOSSY",
         "Text is not representable without loss in the active Windows code page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const EditOut o = Apply(c.old, c.mode, c.first, c.second, 1, c.encoding);
        EXPECT_EQ(o.ok, 0);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.message, c.message);
        // A refused edit returns no bytes, so a caller cannot upload a partial result.
        EXPECT_EQ(o.bytes, "");
    }
}

TEST(SftpTextEdit, HelpersTables) {
    // Case and outer blanks do not matter, but spelling does: "utf8" is accepted and "utf-8" is
    // not.
    const std::pair<const char*, int32_t> encodings[] = {{"", 1},        {" Auto ", 1},  {"utf8", 1},
                                                         {"UTF8BOM", 1}, {"utf16le", 1}, {"utf16be", 1},
                                                         {"ansi", 1},    {"utf-8", 0},   {"latin1", 0}};
    for (const auto& e : encodings) {
        EXPECT_EQ(SFTP_IsSupportedEncoding(e.first), e.second) << e.first;
    }
    // Contains one CRLF, one lone CR and one lone LF. A CRLF has to be converted as a single
    // break, or the first one would come out doubled.
    const std::wstring text = L"a\r\nb\rc\nd";
    EXPECT_EQ(SFTP_ConvertLineEndings(text, " crlf "), L"a\r\nb\r\nc\r\nd");
    EXPECT_EQ(SFTP_ConvertLineEndings(text, "LF"), L"a\nb\nc\nd");
    EXPECT_EQ(SFTP_ConvertLineEndings(text, "CR"), L"a\rb\rc\rd");
    // "MIXED" names no target style, so the text comes back unchanged.
    EXPECT_EQ(SFTP_ConvertLineEndings(text, "MIXED"), text);
    EXPECT_EQ(SFTP_AppendRetainedNote("", "C:\\t\\a"), "Retained local file: C:\\t\\a");
    // A second note is appended after "; " with a small first letter, so the earlier path is not
    // lost.
    EXPECT_EQ(SFTP_AppendRetainedNote("Retained local file: x", "y"), "Retained local file: x; retained local file: y");

    char temp[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("TEMP", temp, MAX_PATH), 0u);
    std::string dir = temp;
    // Drops a trailing backslash so that the prefix below has exactly one separator.
    if (dir.back() == '\\') {
        dir.pop_back();
    }
    const std::string path = SFTP_NewLocalTempPath("PreCheck");
    const std::string prefix = dir + "\\Kestrane_FTP_Edit_";
    ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
    // The name is the prefix, 32 uppercase hex digits and the label in lower case, so "PreCheck"
    // ends as "_precheck.tmp".
    const std::string hex = path.substr(prefix.size(), 32);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(path.substr(prefix.size() + 32), "_precheck.tmp");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "a name only, no file";
    EXPECT_NE(SFTP_NewLocalTempPath("stage"), path);
}

}  // namespace
