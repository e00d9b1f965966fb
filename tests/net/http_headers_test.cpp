// Header arrays, files as Base64, media types, GUIDs and method names.
#include "net/http_headers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "net/base64.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "support/test_env.h"

namespace {

// Checks the helpers around HTTP requests: header arrays built from text, merged and copied, files
// and strings turned into Base64 and back, and small lookups for media types, GUIDs, methods and
// hex numbers. The header tests build their input through the parser itself, so a parser fault
// shows up in the merge test too. The file tests write into a scratch folder and compare the file
// readers with the in-memory encoder. Failing calls are judged by the recorded error code and
// text, which stay until they are cleared or overwritten.
std::wstring Name(const HTP_HeaderEntry& e) {
    return e.name;
}
std::wstring Value(const HTP_HeaderEntry& e) {
    return e.value;
}

// Joins the pairs into one text and parses it: {"X","1"},{"X","2"} becomes "X=1*X=2". A "*" inside
// a name or value, or a "=" inside a name, would therefore split in the wrong place.
HTP_HeaderArray Headers(std::initializer_list<std::pair<const char*, const char*>> list) {
    HTP_HeaderArray out;
    std::string text;
    for (const auto& [k, v] : list)
        text += std::string(text.empty() ? "" : "*") + k + "=" + v;
    // An EXPECT, because the ASSERT macros return void and cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(INT_ParseKeyValuePairs(text, out));
    return out;
}

TEST(HeaderArrays, JsonAuthHeaders) {
    HTP_HeaderArray out;
    // A blank key leaves out the Authorization header, and an empty media type falls back to
    // application/json.
    HTP_BuildJsonAuthHeaders(out, "  ", "");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Name(out[0]), L"Content-Type");
    EXPECT_EQ(Value(out[0]), L"application/json");

    // The array still holds the entry from the first call; a size of 2 rather than 3 shows that
    // the call replaces the contents instead of appending.
    HTP_BuildJsonAuthHeaders(out, " sk-1 ", " text/plain ");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Value(out[0]), L"text/plain");
    EXPECT_EQ(Name(out[1]), L"Authorization");
    EXPECT_EQ(Value(out[1]), L"Bearer sk-1");
}

TEST(HeaderArrays, KeyValuePairs) {
    HTP_HeaderArray out;
    ASSERT_TRUE(INT_ParseKeyValuePairs(" A = 1 * B=x=y ", out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Name(out[0]), L"A");
    EXPECT_EQ(Value(out[0]), L"1");
    EXPECT_EQ(Value(out[1]), L"x=y");  // only the first "=" splits

    // Blank text counts as success with no pairs, and it empties the two entries left from the
    // call above.
    EXPECT_TRUE(INT_ParseKeyValuePairs("   ", out));
    EXPECT_TRUE(out.empty());

    struct Case {
        const char* text;
        const char* inError;
    };
    // The doubled "*" leaves an empty piece between A and B, which has no "=" and so fails as
    // malformed. "=1" does have one, but nothing before it.
    const Case bad[] = {{"A=1**B=2", "Malformed pair (no '='): "}, {"=1", "Empty key in pair: =1"}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        // Both cases expect the same code, so without this the second could pass on the error left
        // by the first.
        HTP_ClearErrors(1);
        EXPECT_FALSE(INT_ParseKeyValuePairs(c.text, out));
        EXPECT_EQ(HTP_GetLastErrorCode(), 87);
        EXPECT_NE(HTP_GetLastErrorText().find(c.inError), std::string::npos) << HTP_GetLastErrorText();
    }
    // Indexing out[0] relies on the failed call leaving at least one element behind.
    EXPECT_EQ(Name(out[0]), L"");  // "=1": nothing filled before the bad pair
}

TEST(HeaderArrays, MergeLetsExtraOverrideByName) {
    const HTP_HeaderArray base = Headers({{"Content-Type", "application/json"}, {"Expect", ""}});
    const HTP_HeaderArray extra = Headers({{"content-type", "text/plain"}, {"X", "1"}, {"X", "2"}});
    HTP_HeaderArray out;
    // The entries of extra come first, in their order, followed by the base entries whose names
    // extra does not use. Names compare without regard to case, so "content-type" pushes out
    // "Content-Type": 3 + 1 = 4 entries.
    HTP_MergeHeaderArrays(base, &extra, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(Name(out[0]), L"content-type");
    EXPECT_EQ(Value(out[0]), L"text/plain");
    EXPECT_EQ(Value(out[2]), L"2");  // duplicates within extra are kept
    EXPECT_EQ(Name(out[3]), L"Expect");

    HTP_MergeHeaderArrays(base, nullptr, out);
    EXPECT_EQ(out.size(), 2u);
    HTP_MergeHeaderArrays(HTP_HeaderArray{}, nullptr, out);
    EXPECT_TRUE(out.empty());
}

TEST(HeaderArrays, LongTextsAreCutToTheirFields) {
    const std::string longName(300, 'n');
    const std::string longValue(9000, 'v');
    HTP_HeaderArray out;
    // Overlong text is not an error: the parse succeeds and the excess is dropped silently,
    // leaving 255 of 300 and 8191 of 9000 characters.
    ASSERT_TRUE(INT_ParseKeyValuePairs(longName + "=" + longValue, out));
    HTP_HeaderArray copy;
    INT_HTP_CopyHeaderArray(out, copy);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(Name(copy[0]).size(), 255u);
    EXPECT_EQ(Value(copy[0]).size(), 8191u);
    INT_HTP_CopyHeaderArray(HTP_HeaderArray{}, copy);
    EXPECT_TRUE(copy.empty());
}

// Gives each test its own scratch folder. Write returns the path in UTF-8, as the functions under
// test take it, while the Win32 calls in the tests use the wide path built from dir_.
class FileBase64 : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testenv::MakeScratchDir(L"base64"); }
    void TearDown() override { testenv::RemoveTree(dir_); }
    std::string Write(const std::wstring& name, const std::string& bytes) {
        EXPECT_TRUE(testenv::WriteBytes(dir_ + L"\\" + name, bytes));
        return HTP_WideToUtf8(dir_ + L"\\" + name);
    }
    // A line length of 0 means no line breaks, which is the form the file readers are compared
    // with.
    static std::string Encode(const std::string& bytes) {
        std::string out;
        HTP_Encode_Base64(bytes, 0, out);
        return out;
    }
    std::wstring dir_;
};

// The explicit length 6 keeps the zero byte, at which a plain C string would end. With CR LF there
// are 8 bytes, so 12 Base64 characters; losing the line break would give only 8.
TEST_F(FileBase64, FinalLineBreakIsKept) {
    // A binary file that happens to end in CR LF must round-trip byte for byte.
    const std::string bytes = std::string("\x89PNG\x00\x01", 6) + "\r\n";
    const std::string path = Write(L"ends-crlf.bin", bytes);
    EXPECT_EQ(HTP_FileToBase64Encode(path), Encode(bytes));
    EXPECT_EQ(HTP_FileToBase64(path), Encode(bytes));
    EXPECT_EQ(HTP_Decode_Base64(HTP_FileToBase64Encode(path)), bytes);
}

TEST_F(FileBase64, ChunkedReadingEqualsWholeEncoding) {
    std::string bytes(3000000, '\0');
    // The pattern repeats only after 2048 positions, so a byte lost or doubled at the edge of a
    // chunk changes the text.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    const std::string path = Write(L"big.bin", bytes);
    const std::string whole = Encode(bytes);
    const std::string chunked = HTP_FileToBase64(path);
    EXPECT_EQ(chunked.size(), whole.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 4,000,000
    // characters.
    EXPECT_TRUE(chunked == whole);
    EXPECT_EQ(chunked.find('='), std::string::npos);  // 3,000,000 is a multiple of 3: no padding anywhere

    const std::string outPath = HTP_WideToUtf8(dir_ + L"\\big.b64");
    ASSERT_TRUE(HTP_FileToBase64File(path, outPath));
    EXPECT_TRUE(testenv::ReadBytes(dir_ + L"\\big.b64") == whole);
}

TEST_F(FileBase64, SizeLimitOfTheWholeFileReader) {
    const std::string path = Write(L"limit.bin", "");
    EXPECT_EQ(HTP_FileToBase64Encode(path), "");  // empty file: empty, no error
    EXPECT_EQ(HTP_GetLastErrorCode(), 0);

    HANDLE f = CreateFileW((dir_ + L"\\limit.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 50000000;
    // Moving the pointer past the end and setting the end there grows the file without writing its
    // content from here.
    ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN) && SetEndOfFile(f));
    // The handle was opened with share mode 0, so the reader could not open the file while it is
    // still held.
    CloseHandle(f);
    // 50,000,000 is 3 * 16,666,666 + 2, so 16,666,667 groups of 4 characters. This size is still
    // accepted; one byte more is refused with code 8.
    EXPECT_EQ(HTP_FileToBase64Encode(path).size(), 66666668u);

    f = CreateFileW((dir_ + L"\\limit.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    size.QuadPart = 50000001;
    ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN) && SetEndOfFile(f));
    CloseHandle(f);
    EXPECT_EQ(HTP_FileToBase64Encode(path), "");
    EXPECT_EQ(HTP_GetLastErrorCode(), 8);
    EXPECT_NE(HTP_GetLastErrorText().find("File size (50000001 bytes) may be too large."), std::string::npos);
}

TEST_F(FileBase64, OpenFailuresAreRecorded) {
    const std::string missing = HTP_WideToUtf8(dir_ + L"\\missing.bin");
    const std::string noFolder = HTP_WideToUtf8(dir_ + L"\\nofolder\\x.bin");
    struct Case {
        std::string path;
        int32_t code;
        std::string inText;
    };
    // 53 and 76 stand for a missing file and a missing folder here, not the Win32 codes 2 and 3.
    // Only the first 40 characters of the path are looked for, so a message that shortens the path
    // still matches.
    const Case cases[] = {
        {" ", 87, "File path cannot be empty."},
        {missing, 53, "File not found: " + missing.substr(0, 40)},
        {noFolder, 76, "Path not found for: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(HTP_FileToBase64Encode(c.path), "");
        EXPECT_EQ(HTP_GetLastErrorCode(), c.code);
        EXPECT_NE(HTP_GetLastErrorText().find(c.inText), std::string::npos) << HTP_GetLastErrorText();
    }
    EXPECT_EQ(HTP_FileToBase64(missing), "");
    EXPECT_NE(HTP_GetLastErrorText().find("(Type: File Open Error)"), std::string::npos);
    EXPECT_FALSE(HTP_FileToBase64File(missing, missing + ".out"));
    EXPECT_NE(HTP_GetLastErrorText().find("(Type: Input File Open Error)"), std::string::npos);
    EXPECT_FALSE(HTP_FileToBase64File("", missing));
    EXPECT_NE(HTP_GetLastErrorText().find("Input file path is empty"), std::string::npos);

    const std::string empty = Write(L"empty.bin", "");
    const std::string neverMade = HTP_WideToUtf8(dir_ + L"\\never.b64");
    // An empty input succeeds without creating the output file, so a caller cannot take true to
    // mean that the file exists.
    EXPECT_TRUE(HTP_FileToBase64File(empty, neverMade));
    EXPECT_EQ(GetFileAttributesW((dir_ + L"\\never.b64").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Base64, EncoderLinesAndDecoderStops) {
    struct Enc {
        std::string in;
        int32_t line;
        std::string out;
    };
    const Enc enc[] = {
        {"abc", 0, "YWJj"},
        {"ab", 0, "YWI="},
        {"a", 0, "YQ=="},
        {"", 76, ""},
        {"abcdefghi", 10, "YWJjZGVm\r\nZ2hp"},  // 10 gives lines of 8 characters (two groups)
        {"abcdef", 3, "YWJj\r\nZGVm"},          // at least one group per line
    };
    for (const Enc& e : enc) {
        std::string out;
        // The return value is the length of the output with its CR LF pairs: 8 + 2 + 4 = 14 for
        // "abcdefghi". No break follows the last line.
        EXPECT_EQ(HTP_Encode_Base64(e.in, e.line, out), static_cast<int32_t>(e.out.size()));
        EXPECT_EQ(out, e.out) << e.in;
    }
    std::string out;
    // 57 bytes fill the first line with 19 groups, 76 characters; the 58th byte gives a padded
    // group of 4 after the CR LF.
    HTP_Encode_Base64(std::string(58, 'x'), 76, out);
    EXPECT_EQ(out.size(), 76u + 2 + 4);
    EXPECT_EQ(out.find("\r\n"), 76u);

    struct Dec {
        const char* in;
        const char* out;
    };
    // Blanks and line breaks are skipped even inside a group. A bad character or an unpadded tail
    // ends decoding without an error, and the whole groups before it are kept; padding ends it
    // too. A "data:" prefix is passed over.
    const Dec dec[] = {
        {"YW Jj", "abc"},   {"YW\r\nJj", "abc"},
        {"YWJj   ", "abc"}, {"YWI=", "ab"},
        {"YQ==", "a"},      {"YQ", ""},
        {"YW!j", ""},       {"YWJjYW!j", "abc"},
        {"YQ==YWJj", "a"},  {"data:image/png;base64,YWJj", "abc"},
    };
    for (const Dec& d : dec) {
        EXPECT_EQ(HTP_Decode_Base64(d.in), d.out) << d.in;
    }
}

TEST(SmallHelpers, MimeGuidMethodHex) {
    EXPECT_EQ(HTP_GetMimeType("C:\\docs.old\\readme"), "application/octet-stream");
    EXPECT_EQ(HTP_GetMimeType("PHOTO.JPEG"), "image/jpeg");
    EXPECT_EQ(HTP_GetMimeType(" song.mp3 "), "audio/mpeg");
    EXPECT_EQ(HTP_GetMimeType("archive.tar.gz"), "application/gzip");

    const std::string a = HTP_NewGuidText();
    EXPECT_TRUE(std::regex_match(a, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
        << a;
    EXPECT_NE(a, HTP_NewGuidText());

    EXPECT_EQ(HTP_Get_Request_Type("  post "), "POST");
    EXPECT_EQ(HTP_Get_Request_Type("7"), "OPTIONS");
    HTP_ClearErrors(1);
    EXPECT_EQ(HTP_Get_Request_Type(" 8"), "");
    EXPECT_EQ(HTP_GetLastErrorCode(), 87);
    // Two spaces stand before the 8: one belongs to the message, the other to the input, which is
    // quoted untrimmed.
    EXPECT_NE(HTP_GetLastErrorText().find("Invalid request type:  8"), std::string::npos);

    // 1 * 256 + 10 * 16 + 15 = 431. Reading stops at the first character that is not a hex digit,
    // so 0 can also mean that there was no number.
    EXPECT_EQ(HTP_HexToInt("1aF"), 431);
    EXPECT_EQ(HTP_HexToInt("ff;x"), 255);
    EXPECT_EQ(HTP_HexToInt("x1"), 0);
    EXPECT_EQ(HTP_HexToInt(""), 0);
}

}  // namespace
