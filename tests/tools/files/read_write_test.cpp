/*
 * Sends JSON requests for reading, writing and appending through the tool dispatcher, then checks
 * both the answer and the exact bytes left on disk. A test usually puts a file into the fixture's
 * folder, makes a call, and compares status, text and report fields with the file's content.
 * Refused calls matter as much as successful ones: the error code and the start of its message are
 * compared, and often the target is read again to prove it was not touched. Several tests make
 * calls that build on one another, so the order of steps inside them matters. Refusals carry the
 * status FAILED from ReadFile but ERROR from WriteFile.
 */
#include <string>

#include "config/atomic_file.h"
#include "files_fixture.h"

using filesfix::FailedInWords;
using filesfix::FilesTest;
using filesfix::J;
using filesfix::ToolErr;

namespace {

using Answer = filesfix::Answer;

// Empty arguments make each handler refuse with an error that carries its own name, so the error
// text shows where a call was routed without any file work being done.
TEST_F(FilesTest, DispatcherRoutesByFunctionName) {
    struct Case {
        const char* name;
        const char* tool;  // the handler that answered (from its missing-argument error)
    };
    // Blanks around the name and letter case are ignored, and several aliases share one handler:
    // DirList, directorylist and ListDirectory are all answered by GetDirectoryListing.
    const Case cases[] = {
        {"FileTools::GetInfo", "FileTools::GetInfo"},
        {"  filetools::GETINFO  ", "FileTools::GetInfo"},
        {"GetInfo", "FileTools::GetInfo"},                    // no family: the whole name counts
        {"FileTools::getinfo::extra", "FileTools::GetInfo"},  // only the second field counts
        {"FileTools::List", "FileTools::List"},
        {"FileTools::DirList", "FileTools::GetDirectoryListing"},
        {"FileTools::directorylist", "FileTools::GetDirectoryListing"},
        {"FileTools::ListDirectory", "FileTools::GetDirectoryListing"},
        {"FileTools::ReadFile", "FileTools::ReadFile"},
        {"FileTools::Copy", "FileTools::Copy"},
        {"FileTools::Move", "FileTools::Move"},
        {"FileTools::FileExists", "FileTools::FileExists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a(Call(c.name, "{}"));
        // The quotes around the tool name keep 'FileTools::List' from matching a longer name. The
        // code is compared only up to MISSING_, so the exact missing-argument code is left open.
        EXPECT_NE(a.text.find("'" + std::string(c.tool) + "' (Code: MISSING_"), std::string::npos) << a.text;
    }
}

TEST_F(FilesTest, DispatcherRefusesMissingAndUnknownNames) {
    // Built by hand because Call needs a name and this request must lack one. The handle stays
    // with the test, which frees it once the dispatcher has returned.
    const int32_t req = W_JSON_ParseString(L"{\"params\":{\"arguments\":{}}}");
    Answer missing(FM_File_Dispatcher(req));
    W_JSON_FreeHandle(req);
    EXPECT_EQ(missing.status, "ERROR");
    EXPECT_EQ(missing.text, ToolErr("FileTools::(dispatcher)", "MISSING_NAME", "Missing params.name."));

    Answer unknown(Call("FileTools::Zap", "{}"));
    EXPECT_EQ(unknown.status, "ERROR");
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The rest is left open because suggestions may follow the message. The name comes back
    // in lower case, Zap as zap.
    EXPECT_EQ(unknown.text.rfind(
                  ToolErr("FileTools::(dispatcher)", "UNKNOWN_FUNCTION", "FileTools function not found: zap"), 0),
              0u)
        << unknown.text;
}

TEST_F(FilesTest, ReadFileDecodesAndKeepsLineEndings) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;  // expected UTF-8 text
    };
    // Samples with NUL bytes need an explicit length, or std::string would stop at the first NUL:
    // the UTF-16LE one has 2 BOM bytes plus 4 units of 2 bytes, hence 10. Its literal is split
    // after \xFE because the following a would otherwise be read as another hex digit. The lone E9
    // byte is malformed UTF-8, so the file is read as ANSI and é comes back as C3 A9, which
    // assumes a code page that has é at E9, such as Windows-1252.
    const Case cases[] = {
        {"utf8 bom",
         "\xEF\xBB\xBF"
         "a\r\nb",
         "a\r\nb"},
        {"utf16le bom",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0b\0",
                     10),
         "a\r\nb"},
        {"utf16be bom", std::string("\xFE\xFF\0a\0\n\0b", 8), "a\nb"},
        {"mixed endings", "a\r\nb\nc\rd", "a\r\nb\nc\rd"},
        {"empty", "", ""},
        {"ansi fallback", "caf\xE9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(L"r.txt", c.bytes);
        Answer a(Call("FileTools::ReadFile", "{\"path\":" + JP(L"r.txt") + "}"));
        EXPECT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.text, c.text);
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");
        EXPECT_EQ(Bytes(L"r.txt"), c.bytes);  // never changed by reading
    }
}

// A bad argument, a conflict between file and requested encoding, and an unreadable path each have
// their own code. A folder given as the path fails just like a file that does not exist.
TEST_F(FilesTest, ReadFileFailures) {
    Put(L"plain.txt", "abc");
    Put(L"zero.bin", std::string("a\0b", 3));
    Put(L"be.txt", std::string("\xFE\xFF\0a", 4));
    struct Case {
        std::string args;
        std::string code;
        std::string message;  // the start of the message
    };
    // A blank path counts as missing, but a blank encoding is an error of its own and does not
    // fall back to detection. An explicit encoding is binding: utf8bom refuses plain.txt, which
    // has no BOM, and utf16le refuses be.txt, whose BOM says big-endian.
    const Case cases[] = {
        {"{\"path\":\"   \"}", "MISSING_PARAMETER", "Missing 'path' (or 'file_path')."},
        {"{\"path\":" + JP(L"zero.bin") + "}", "BINARY_INPUT", "NUL bytes are not valid in an unmarked text file."},
        {"{\"path\":" + JP(L"plain.txt") + ",\"encoding\":\"latin9\"}", "UNSUPPORTED_ENCODING", "Unsupported"},
        {"{\"path\":" + JP(L"plain.txt") + ",\"encoding\":\"  \"}", "INVALID_PARAMETER", "encoding cannot be empty."},
        {"{\"path\":" + JP(L"plain.txt") + ",\"encoding\":[\"utf8\"]}", "INVALID_PARAMETER",
         "encoding must be a string."},
        {"{\"path\":" + JP(L"plain.txt") + ",\"encoding\":\"utf8bom\"}", "ENCODING_MISMATCH",
         "The requested UTF-8 BOM is missing."},
        {"{\"path\":" + JP(L"be.txt") + ",\"encoding\":\"utf16le\"}", "ENCODING_MISMATCH",
         "UTF-16BE BOM conflicts with requested UTF-16LE."},
        {"{\"path\":" + JP(L"gone.txt") + "}", "FILE_READ_ERROR", "File not found, locked, or not readable: "},
        {"{\"path\":" + J(dir_) + "}", "FILE_READ_ERROR", "File not found, locked, or not readable: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer a(Call("FileTools::ReadFile", c.args));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(a.text.rfind(ToolErr("FileTools::ReadFile", c.code, c.message), 0), 0u) << a.text;
    }
    // Shows the second spelling of the path argument, and that the encoding name may vary in case
    // and carry trailing blanks.
    Answer upper(Call("FileTools::ReadFile", "{\"file_path\":" + JP(L"plain.txt") + ",\"encoding\":\"UTF8 \"}"));
    EXPECT_EQ(upper.status, "COMPLETED");
    EXPECT_EQ(upper.text, "abc");
    Answer missing(Call("FileTools::ReadFile", "{\"path\":" + JP(L"gone.txt") + "}"));
    EXPECT_NE(missing.text.find(HTP_WideToUtf8(P(L"gone.txt"))), std::string::npos);  // names the absolute path
}

TEST_F(FilesTest, ReadFileRoutesToMemory) {
    Put(L"r.txt", "hello");
    // The text is returned in the answer as well as stored under the key. This call also creates
    // the key that the refusal below depends on.
    Answer a(Call("FileTools::ReadFile", "{\"path\":" + JP(L"r.txt") + ",\"output_memory_key\":\"k\"}"));
    EXPECT_EQ(a.status, "COMPLETED");
    EXPECT_EQ(a.text, "hello");
    EXPECT_EQ(Memory("k"), "hello");
    EXPECT_EQ(a.Resp("io.outcome.output.kind"), "memory");

    // Here overwrite guards the memory key, not a file. The refusal is compared whole and comes
    // without the usual "Error executing tool" wording.
    Answer refused(
        Call("FileTools::ReadFile", "{\"path\":" + JP(L"r.txt") + ",\"output_memory_key\":\"k\",\"overwrite\":false}"));
    EXPECT_EQ(refused.status, "FAILED");
    EXPECT_EQ(refused.text, "TARGET_EXISTS: Memory key already exists and overwrite is false: 'k'.");
}

TEST_F(FilesTest, WriteFileEncodesAsAsked) {
    struct Case {
        std::string extra;  // arguments besides "path"
        std::string bytes;
    };
    // Converting line endings treats a lone LF and a lone CR alike: "a\nb\rc" with CRLF becomes
    // "a\r\nb\r\nc". UTF-16 gets no BOM unless bom asks for one, so "ab" takes 4 bytes as utf16le
    // and 6 as UTF16BE with bom. Numbers and booleans are written as their text, and null counts
    // as given but empty, leaving a file of 0 bytes.
    const Case cases[] = {
        {"\"text\":\"a\\r\\nb\"", "a\r\nb"},
        {"\"text\":\"a\\r\\nb\",\"line_endings\":\"LF\"", "a\nb"},
        {"\"text\":\"a\\r\\nb\",\"line_endings\":\"cr\"", "a\rb"},
        {"\"text\":\"a\\nb\\rc\",\"line_endings\":\"CRLF\"", "a\r\nb\r\nc"},
        {"\"text\":42", "42"},
        {"\"text\":true", "true"},
        {"\"text\":null", ""},
        // Written exactly as sent: blanks and quotes at the ends are content (they were once stripped).
        {"\"text\":\"  \\\"q\\\"  \"", "  \"q\"  "},
        {"\"text\":\"\\\"only quoted\\\"\"", "\"only quoted\""},
        {"\"text\":\"x\\n\"", "x\n"},
        {"\"text\":\"\\u00e9\",\"encoding\":\"utf8bom\"", "\xEF\xBB\xBF\xC3\xA9"},
        {"\"text\":\"ab\",\"encoding\":\"utf16le\"", std::string("a\0b\0", 4)},
        {"\"text\":\"ab\",\"encoding\":\"UTF16BE\",\"bom\":\"yes\"", std::string("\xFE\xFF\0a\0b", 6)},
        {"\"text\":\"\\u00e9\",\"encoding\":\"ansi\"", "\xE9"},
        {"\"input_text\":\"old spelling\"", "old spelling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // Most samples are shorter than a leftover of this content would allow, so old bytes that
        // survived a write would show. It also makes exists_before 1 in each case.
        Put(L"w.txt", "previous");
        Answer a(Call("FileTools::WriteFile", "{\"path\":" + JP(L"w.txt") + "," + c.extra + "}"));
        EXPECT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Bytes(L"w.txt"), c.bytes);
        EXPECT_EQ(a.Get("message"), "OK");
        // Sizes count encoded bytes with the BOM, not characters: é as utf8bom is 3 + 2 = 5. Both
        // fields agree because the write replaces the whole file.
        EXPECT_EQ(a.Get("io.bytes_written"), std::to_string(c.bytes.size()));
        EXPECT_EQ(a.Get("file.size_after"), std::to_string(c.bytes.size()));
        EXPECT_EQ(a.Get("file.exists_before"), "1");
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");  // the write tool always routes
    }
    // The report splits utf8bom into its two parts, encoding utf8 and bom 1, and does not echo the
    // argument.
    Answer bomReport(
        Call("FileTools::WriteFile", "{\"path\":" + JP(L"w.txt") + ",\"text\":\"x\",\"encoding\":\"utf8bom\"}"));
    EXPECT_EQ(bomReport.Get("options.encoding"), "utf8");
    EXPECT_EQ(bomReport.Get("options.bom"), "1");
}

TEST_F(FilesTest, WriteFileRefusalsLeaveTheTargetAlone) {
    Put(L"keep.txt", "original");
    Put(L"src-missing-check.txt", "x");
    const std::string path = "\"path\":" + JP(L"keep.txt");
    struct Case {
        std::string args;
        std::string code;
        std::string message;
    };
    // The ANSI_LOSSY case needs an active code page that lacks the two Japanese characters. An
    // array is refused as text although numbers, booleans and null are accepted, and using both
    // spellings of the text argument is refused rather than one of them winning.
    const Case cases[] = {
        {"{\"text\":\"x\"}", "MISSING_PARAMETER", "Missing 'path'."},
        {"{" + path + ",\"text\":[1]}", "INVALID_PARAMETER", "text must be a string."},
        {"{" + path + ",\"text\":\"a\",\"input_text\":\"b\"}", "INVALID_PARAMETER",
         "Multiple direct-text parameters provided. Use only the standard parameter 'text'."},
        {"{" + path + ",\"text\":\"a\",\"append\":\"maybe\"}", "INVALID_PARAMETER",
         "append, overwrite, create_dirs, and bom must be booleans or documented boolean values."},
        {"{" + path + ",\"text\":\"a\",\"encoding\":\"latin1\"}", "UNSUPPORTED_ENCODING",
         "encoding must be utf8, utf8bom, utf16le, utf16be, or ansi."},
        {"{" + path + ",\"text\":\"a\",\"encoding\":\"ansi\",\"bom\":true}", "ENCODING_MISMATCH",
         "ANSI output cannot use a Unicode BOM."},
        {"{" + path + ",\"text\":\"\\u65e5\\u672c\",\"encoding\":\"ansi\"}", "ANSI_LOSSY",
         "Text is not representable without loss in the active Windows code page."},
        {"{" + path + ",\"text\":\"a\",\"line_endings\":\"unix\"}", "INVALID_LINE_ENDING",
         "line_endings must be keep, LF, CRLF, or CR."},
        {"{" + path + "}", "MISSING_CONTENT", "Provide 'text' or 'source_memory_key' or 'source_file_path'."},
        {"{" + path + ",\"source_file_path\":" + JP(L"nothing.txt") + "}", "FILE_READ_ERROR", "File not found"},
        {"{" + path + ",\"source_memory_key\":\"nokey\"}", "MEMORY_KEY_NOT_FOUND", "Memory key not found: 'nokey'."},
        {"{" + path + ",\"text\":\"a\",\"overwrite\":false}", "TARGET_EXISTS", "Target exists and overwrite=false."},
        {"{\"path\":" + J(dir_) + ",\"text\":\"a\"}", "TARGET_IS_DIRECTORY", "Destination path points to a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer a(Call("FileTools::WriteFile", c.args));
        EXPECT_EQ(a.status, "ERROR");
        EXPECT_EQ(a.text.rfind(ToolErr("FileTools::WriteFile", c.code, c.message), 0), 0u) << a.text;
        // Checked even for the cases that do not name keep.txt. The file is written once before
        // the loop, so damage done by one case would make the later ones fail too; the first
        // failing trace is the one to look at.
        EXPECT_EQ(Bytes(L"keep.txt"), "original");
    }
}

TEST_F(FilesTest, WriteFileSourcesAndAppendMode) {
    MCP_MemoryStore("src", L"from memory", 0, 0, 0);
    Put(L"src.txt",
        "\xEF\xBB\xBF"
        "from file");
    Answer mem(Call("FileTools::WriteFile", "{\"path\":" + JP(L"m.txt") + ",\"source_memory_key\":\"src\"}"));
    EXPECT_EQ(Bytes(L"m.txt"), "from memory");
    EXPECT_EQ(mem.Get("content.source_kind"), "memory");
    EXPECT_EQ(mem.Get("file.exists_before"), "0");
    EXPECT_EQ(mem.Get("file.exists_after"), "1");
    Answer file(
        Call("FileTools::WriteFile", "{\"path\":" + JP(L"f.txt") + ",\"source_file_path\":" + JP(L"src.txt") + "}"));
    EXPECT_EQ(Bytes(L"f.txt"), "from file");  // the source's BOM is not carried over
    EXPECT_EQ(file.Get("content.source_name"), HTP_WideToUtf8(P(L"src.txt")));
    // Direct text takes precedence over a memory source when both are given; this pair is not
    // refused, unlike text together with input_text.
    Answer textWins(Call("FileTools::WriteFile",
                         "{\"path\":" + JP(L"t.txt") + ",\"text\":\"direct\",\"source_memory_key\":\"src\"}"));
    EXPECT_EQ(Bytes(L"t.txt"), "direct");

    // Appending keeps the encoding and BOM the file has; overwrite=false does not stop an append.
    Put(L"u16.txt", std::string("\xFF\xFE"
                                "a\0",
                                4));
    // The new text is encoded to match the file: b is added as the two bytes 62 00, so 4 bytes
    // become 6, with no second BOM.
    Answer app(Call("FileTools::WriteFile",
                    "{\"path\":" + JP(L"u16.txt") + ",\"text\":\"b\",\"append\":true,\"overwrite\":false}"));
    EXPECT_EQ(app.status, "COMPLETED") << app.text;
    EXPECT_EQ(Bytes(L"u16.txt"), std::string("\xFF\xFE"
                                             "a\0b\0",
                                             6));
    EXPECT_EQ(app.Get("options.encoding"), "utf16le");
    EXPECT_EQ(app.Get("options.bom"), "1");

    Put(L"crlf.txt", "a\r\n");
    Call("FileTools::WriteFile", "{\"path\":" + JP(L"crlf.txt") + ",\"text\":\"X\",\"append\":\"yes\"}");
    EXPECT_EQ(Bytes(L"crlf.txt"), "a\r\nX");

    Put(L"bom8.txt",
        "\xEF\xBB\xBF"
        "a");
    // Leaving bom out follows the file, but an explicit false contradicts the BOM already there
    // and is refused with the file unchanged.
    Answer bomOff(
        Call("FileTools::WriteFile", "{\"path\":" + JP(L"bom8.txt") + ",\"text\":\"b\",\"append\":1,\"bom\":false}"));
    EXPECT_EQ(bomOff.text.rfind(ToolErr("FileTools::WriteFile", "ENCODING_MISMATCH",
                                        "Explicit bom does not match the existing append target."),
                                0),
              0u);
    EXPECT_EQ(Bytes(L"bom8.txt"),
              "\xEF\xBB\xBF"
              "a");

    Put(L"latin.txt", "caf\xE9");
    // Asking for utf8 makes the existing content subject to a strict check, and the lone E9 fails
    // it. The refusal must leave the file as it was, since the next append expects to find only
    // the original four bytes.
    Answer strict(Call("FileTools::WriteFile",
                       "{\"path\":" + JP(L"latin.txt") + ",\"text\":\"!\",\"append\":1,\"encoding\":\"utf8\"}"));
    EXPECT_EQ(strict.text.rfind(ToolErr("FileTools::WriteFile", "INVALID_UTF8", "Malformed UTF-8 input."), 0), 0u);
    Call("FileTools::WriteFile", "{\"path\":" + JP(L"latin.txt") + ",\"text\":\"\\u00e8\",\"append\":1}");
    EXPECT_EQ(Bytes(L"latin.txt"), "caf\xE9\xE8");  // found ANSI, stays ANSI
}

TEST_F(FilesTest, WriteFileFoldersAndRouting) {
    // Without create_dirs a missing parent folder is an error from the system, reported as a
    // number in qv.err and in words in the message.
    Answer noDirs(Call("FileTools::WriteFile", "{\"path\":" + JP(L"a\\b\\c.txt") + ",\"text\":\"x\"}"));
    EXPECT_EQ(noDirs.status, "ERROR");
    EXPECT_NE(noDirs.Get("qv.err"), "0");
    // An empty qv.err would pass the check above, but std::stoul throws on it, so the test still
    // fails.
    EXPECT_TRUE(FailedInWords(noDirs.Get("message"), static_cast<uint32_t>(std::stoul(noDirs.Get("qv.err")))))
        << noDirs.text;
    EXPECT_EQ(noDirs.Get("io.bytes_written"), "0");
    EXPECT_FALSE(Exists(L"a"));

    Answer dirs(Call("FileTools::WriteFile", "{\"path\":" + JP(L"a\\b\\c.txt") +
                                                 ",\"text\":\"x\",\"create_dirs\":true,"
                                                 "\"output_memory_key\":\"r\"}"));
    EXPECT_EQ(dirs.status, "COMPLETED") << dirs.text;
    EXPECT_EQ(Bytes(L"a\\b\\c.txt"), "x");
    EXPECT_EQ(Memory("r"), dirs.text);  // the report is stored too
    EXPECT_EQ(dirs.Resp("io.outcome.output.kind"), "memory");
}

// A replacement that fails at the swap leaves the old content whole, and the answer says it failed.
TEST_F(FilesTest, WriteFileFailedSwapKeepsOldContent) {
    Put(L"safe.txt", "old content");
    AtomicFileCalls calls;
    // Imitates a failing Win32 call: it returns 0 and leaves the reason in the last-error value.
    // The answer must carry this same error, so nothing in between may lose it.
    calls.replace = [](const wchar_t*, const wchar_t*) -> int32_t {
        SetLastError(ERROR_SHARING_VIOLATION);
        return 0;
    };
    UTL_SetAtomicFileCalls(calls);
    Answer a(Call("FileTools::WriteFile", "{\"path\":" + JP(L"safe.txt") + ",\"text\":\"new content\"}"));
    // Puts the default calls back before the checks, so that no later write meets the failing
    // replacement.
    UTL_SetAtomicFileCalls(AtomicFileCalls{});
    EXPECT_EQ(a.status, "ERROR");
    EXPECT_TRUE(FailedInWords(a.Get("message"), ERROR_SHARING_VIOLATION)) << a.text;
    EXPECT_EQ(Bytes(L"safe.txt"), "old content");
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(P(L"safe.txt.mcp-tmp-*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "temporary file left behind";
    // EXPECT_EQ does not end the test, so a search handle that was unexpectedly opened still has
    // to be closed here.
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
}

// The steps share ab.txt, whose content grows from a to ab, abc and abcd; the refused call with
// the bad bom value adds nothing. Inserting or moving a step changes the final comparison.
TEST_F(FilesTest, AppendToFile) {
    Put(L"ab.txt", "a");
    Answer ab(Call("FileTools::AppendToFile", "{\"path\":" + JP(L"ab.txt") + ",\"text\":\"b\",\"overwrite\":false}"));
    EXPECT_EQ(ab.status, "COMPLETED") << ab.text;
    EXPECT_EQ(Bytes(L"ab.txt"), "ab");
    EXPECT_FALSE(ab.HasIo());  // routing only on an explicit request
    EXPECT_EQ(ab.Get("options.append"), "");

    // With no file there yet, an explicit bom is honoured and starts the new file with a BOM.
    Answer fresh(Call("FileTools::AppendToFile", "{\"path\":" + JP(L"new.txt") + ",\"text\":\"x\",\"bom\":true}"));
    EXPECT_EQ(Bytes(L"new.txt"),
              "\xEF\xBB\xBF"
              "x");
    EXPECT_EQ(fresh.Get("file.exists_before"), "0");
    EXPECT_EQ(fresh.Get("file.exists_after"), "1");

    Put(L"bom.txt",
        "\xEF\xBB\xBF"
        "a");
    Answer keep(Call("FileTools::AppendToFile", "{\"path\":" + JP(L"bom.txt") + ",\"text\":\"b\"}"));
    EXPECT_EQ(Bytes(L"bom.txt"),
              "\xEF\xBB\xBF"
              "ab");
    EXPECT_EQ(keep.Get("options.bom"), "1");

    Answer mismatch(
        Call("FileTools::AppendToFile", "{\"path\":" + JP(L"bom.txt") + ",\"text\":\"c\",\"encoding\":\"utf16le\"}"));
    EXPECT_EQ(mismatch.text.rfind(ToolErr("FileTools::AppendToFile", "ENCODING_MISMATCH",
                                          "UTF-8 BOM conflicts with requested UTF-16 encoding."),
                                  0),
              0u)
        << mismatch.text;
    EXPECT_EQ(Bytes(L"bom.txt"),
              "\xEF\xBB\xBF"
              "ab");

    Put(L"empty.txt", "");
    // An existing file of 0 bytes counts as a target without a BOM, so bom is refused here
    // although it was accepted for the missing new.txt.
    Answer emptyBom(Call("FileTools::AppendToFile", "{\"path\":" + JP(L"empty.txt") + ",\"text\":\"c\",\"bom\":1}"));
    EXPECT_EQ(emptyBom.text.rfind(ToolErr("FileTools::AppendToFile", "ENCODING_MISMATCH",
                                          "Explicit bom does not match the existing append target."),
                                  0),
              0u)
        << emptyBom.text;

    Answer badFlag(Call("FileTools::AppendToFile", "{\"path\":" + JP(L"ab.txt") + ",\"text\":\"b\",\"bom\":\"sure\"}"));
    EXPECT_EQ(badFlag.text, ToolErr("FileTools::AppendToFile", "INVALID_PARAMETER",
                                    "bom and create_dirs must be booleans or documented boolean values."));

    // The count covers the folders made on the way, d1 and d1\d2, and not the file.
    Answer deep(Call("FileTools::AppendToFile",
                     "{\"path\":" + JP(L"d1\\d2\\f.txt") + ",\"text\":\"z\",\"create_dirs\":\"on\"}"));
    EXPECT_EQ(deep.Get("dir.created_count"), "2");
    EXPECT_EQ(Bytes(L"d1\\d2\\f.txt"), "z");

    // A blank output_kind is no request for routing, so the answer has no io part. The append
    // itself still happens and adds the c expected in abcd below.
    Answer blankKind(
        Call("FileTools::AppendToFile", "{\"path\":" + JP(L"ab.txt") + ",\"text\":\"c\",\"output_kind\":\"  \"}"));
    EXPECT_FALSE(blankKind.HasIo());
    Answer routed(
        Call("FileTools::AppendToFile", "{\"path\":" + JP(L"ab.txt") + ",\"text\":\"d\",\"output_memory_key\":\"r\"}"));
    EXPECT_TRUE(routed.HasIo());
    EXPECT_EQ(Memory("r"), routed.text);
    EXPECT_EQ(Bytes(L"ab.txt"), "abcd");
    Put(L"spaced.txt", "a");
    Answer spaced(Call("FileTools::AppendToFile", "{\"path\":" + JP(L"spaced.txt") + ",\"text\":\" \\\"c\\\" \"}"));
    EXPECT_EQ(spaced.status, "COMPLETED") << spaced.text;
    EXPECT_EQ(Bytes(L"spaced.txt"), "a \"c\" ");  // blanks and quotes kept
}

}  // namespace
