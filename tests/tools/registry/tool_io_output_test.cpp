#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "config/atomic_file.h"
#include "config/tool_result.h"
#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/tool_io_output.h"
#include "tools/registry/tool_io_source.h"

namespace {

using iofix::Args;
using iofix::JsonPath;
using iofix::PackGet;
using iofix::U8;

// Result of one selection, with strings in UTF-8 so that they compare with plain literals. The
// numbers start at -1, a value no case expects, so an output the function left untouched shows up
// as a mismatch.
struct OutSel {
    bool ok = false;
    int32_t kind = -1;
    std::string name;
    int32_t overwrite = -1;
    std::string code;
    std::string message;
};

// Runs the selection for one argument object and a given source. The strings are converted into
// the result before the document is freed, so the result does not depend on the handle.
OutSel SelectOut(const std::wstring& args, int32_t srcKind, const std::wstring& srcName) {
    const int32_t doc = Args(args);
    OutSel s;
    std::wstring name;
    std::wstring message;
    s.ok = INT_IO_ReadOutputArgs(doc, srcKind, srcName, s.kind, name, s.overwrite, s.code, message);
    s.name = U8(name);
    s.message = U8(message);
    W_JSON_FreeHandle(doc);
    return s;
}

TEST(ToolIoOutputArgs, SelectsKindNameAndOverwrite) {
    struct Case {
        const wchar_t* args;
        int32_t srcKind;
        const wchar_t* srcName;
        int32_t kind;  // 0 on failure
        const char* name;
        int32_t overwrite;
        const char* message;  // on failure
    };
    // With no target given, the output goes back to the source: kind 3 and its path for a file,
    // kind 1 for text. Asking for memory without a name borrows the source name if the source is
    // itself a memory key (srckey), but a file path is not taken as a key, so that row fails. In
    // the overwrite row "no" is found first and gives 0, and the invalid "banana" behind it is
    // never reported.
    const Case cases[] = {
        {L"{}", 3, L"C:\\src.txt", 3, "C:\\src.txt", 1, ""},
        {L"{}", 1, L"", 1, "", 1, ""},
        {L"{\"output_memory_key\":\" mk \"}", 1, L"", 2, "mk", 1, ""},
        {L"{\"output_kind\":\"memory\"}", 2, L"srckey", 2, "srckey", 1, ""},
        {L"{\"output_kind\":\"memory\"}", 3, L"C:\\s", 0, "", 1,
         "Output target name required for output_kind memory/file (output_name or output_*)."},
        {L"{\"output_kind\":\"file\",\"output_name\":\"C:\\\\o.txt\"}", 1, L"", 3, "C:\\o.txt", 1, ""},
        {L"{\"output_kind\":\"text\",\"output_file_path\":\"C:\\\\o\"}", 1, L"", 0, "", 1,
         "output_kind='text' conflicts with explicit output target (memory/file)."},
        {L"{\"output_kind\":\"same\",\"output_memory_key\":\"k\"}", 1, L"", 0, "", 1,
         "output_kind='same' conflicts with explicit output target (memory/file)."},
        {L"{\"output_kind\":\"memory\",\"target_file_path\":\"C:\\\\o\"}", 1, L"", 0, "", 1,
         "output_kind='memory' conflicts with explicit output_file_path."},
        {L"{\"output_kind\":\"file\",\"output\":{\"key\":\"k\"}}", 1, L"", 0, "", 1,
         "output_kind='file' conflicts with explicit output_memory_key."},
        {L"{\"output_kind\":\"SAME \"}", 2, L"k", 2, "k", 1, ""},
        {L"{\"output_kind\":\"disk\"}", 1, L"", 0, "", 1, "Invalid output_kind. Use: same|text|memory|file."},
        {L"{\"output_memory_key\":\"a\",\"output_file_path\":\"b\"}", 1, L"", 0, "", 1,
         "Specify only one output target: output_memory_key OR output_file_path."},
        {L"{\"output_name\":\"elsewhere\"}", 3, L"C:\\s", 3, "C:\\s", 1, ""},  // a name alone selects nothing
        {L"{\"overwrite\":\"no\",\"output_overwrite\":\"banana\"}", 1, L"", 1, "", 0, ""},
        {L"{\"overwrite\":\"banana\"}", 1, L"", 0, "", 1, "overwrite must be a boolean or documented boolean value."},
        {L"{\"output\":{\"path\":\"C:\\\\p\",\"overwrite\":false}}", 1, L"", 3, "C:\\p", 0, ""},
        {L"{\"output_kind\":\"\",\"output\":{\"kind\":\"text\"}}", 3, L"C:\\s", 3, "C:\\s", 1, ""},  // first path only
    };
    // A failing case must also leave kind 0, an empty name and overwrite 1, so those fields are
    // compared whether or not the call succeeded.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.args));
        const OutSel s = SelectOut(c.args, c.srcKind, c.srcName);
        EXPECT_EQ(s.ok, c.kind != 0) << s.message;
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.overwrite, c.overwrite);
        EXPECT_EQ(s.message, c.message);
        // The expected code is derived from the message: one containing "required" stands for an
        // absent value and gives MISSING_PARAMETER, the other failures give INVALID_PARAMETER. A
        // new row whose message uses that word for another reason would expect the wrong code.
        EXPECT_EQ(s.code, c.kind != 0
                              ? ""
                              : (std::string(c.message).find("required") != std::string::npos ? "MISSING_PARAMETER"
                                                                                              : "INVALID_PARAMETER"));
    }
}

TEST(ToolIoOutputArgs, PersistenceKindWordAndPresence) {
    // A known persist_mode outranks persist: "tmp" gives 0 even with persist true. In the last row
    // the search moves on to memory.persist, where " True " is trimmed and read without regard to
    // case.
    const std::pair<const wchar_t*, int32_t> persist[] = {
        {L"{}", 0},
        {L"{\"persist_mode\":\"perm\"}", 1},
        {L"{\"persist_mode\":\"tmp\",\"persist\":true}", 0},
        {L"{\"persist_mode\":\"keep\",\"persist\":true}", 1},          // unknown mode word falls through
        {L"{\"persist\":{},\"memory\":{\"persist\":\" True \"}}", 1},  // an object is passed over
    };
    for (const auto& c : persist) {
        const int32_t doc = Args(c.first);
        int32_t flag = -1;
        EXPECT_TRUE(INT_IO_ReadPersistFlag(doc, flag));
        EXPECT_EQ(flag, c.second) << U8(c.first);
        W_JSON_FreeHandle(doc);
    }
    // The kind is also accepted as output.kind, and " Memory " comes back trimmed and in lower
    // case.
    int32_t doc = Args(L"{\"output\":{\"kind\":\" Memory \"},\"store_persistent\":0}");
    std::string word;
    std::string error;
    EXPECT_EQ(INT_IO_ReadOutputKind(doc, word, error), 1);
    EXPECT_EQ(word, "memory");
    EXPECT_TRUE(INT_IO_HasExplicitOutput(doc));
    W_JSON_FreeHandle(doc);
    // An unknown word gives -1 and an error text, while an argument object without any kind gives
    // 0, so callers can tell a bad choice from no choice.
    doc = Args(L"{\"output_kind\":\"x\",\"text\":\"t\"}");
    EXPECT_EQ(INT_IO_ReadOutputKind(doc, word, error), -1);
    EXPECT_EQ(error, "output_kind must be one of: same|text|memory|file");
    W_JSON_FreeHandle(doc);
    doc = Args(L"{\"text\":\"t\"}");
    EXPECT_EQ(INT_IO_ReadOutputKind(doc, word, error), 0);
    EXPECT_FALSE(INT_IO_HasExplicitOutput(doc));
    W_JSON_FreeHandle(doc);
}

// What one direct write reports. The pack is filled on failures too, and the tests read its
// written and restored fields from there.
struct Written {
    bool ok = false;
    std::string pack;
    std::wstring outcome;
    std::string code;
    std::string message;
};

// Calls the writer without any argument document. The defaults allow overwriting, ask for no
// persistence and give an empty source pack, so a test names just the settings it is about.
Written Write(int32_t kind,
              const std::wstring& name,
              const std::wstring& text,
              const std::string& srcPack = "",
              int32_t overwrite = 1,
              int32_t persist = 0,
              int32_t hint = -1) {
    Written w;
    std::wstring message;
    w.ok =
        MCP_IO_WriteResult(kind, name, overwrite, text, srcPack, "", persist, hint, w.pack, w.outcome, w.code, message);
    w.message = U8(message);
    return w;
}

TEST(ToolIoWriteResult, TextAndMemoryOutputs) {
    iofix::FakeMemoryScope memory;
    // A text output is handed back in outcome and stored nowhere: written is 0, and changed is
    // "unknown" because there is no earlier target to compare with.
    Written w = Write(1, L"", L"result", "", 1, 0, -1);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.outcome, L"result");
    EXPECT_EQ(w.pack, "out_kind=text|out_name=|overwrite=1|changed=unknown|written=0|verified=1|restored=0");

    // The key is trimmed, so " k " is stored as "k", and U+00E9 is stored as the two UTF-8 bytes
    // C3 A9.
    w = Write(2, L" k ", L"v\u00e9", "", 1, 1);
    ASSERT_TRUE(w.ok) << w.code;
    EXPECT_EQ(iofix::Memory()["k"].value, "v\xC3\xA9");
    EXPECT_EQ(iofix::Memory()["k"].persistent, 1);
    EXPECT_EQ(PackGet(w.pack, "changed"), "1");
    EXPECT_EQ(PackGet(w.pack, "mem_persist_flag"), "1");

    w = Write(2, L"k", L"v\u00e9");  // same value: nothing stored
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(PackGet(w.pack, "changed"), "0");
    EXPECT_EQ(PackGet(w.pack, "written"), "0");
    EXPECT_EQ(PackGet(w.pack, "verified"), "1");

    w = Write(2, L"k", L"v\u00e9", "", 0);  // overwrite 0 refuses even the same value
    EXPECT_EQ(w.code, "TARGET_EXISTS");
    EXPECT_EQ(w.message, "Memory key already exists and overwrite is false: 'k'.");

    // One store failure is armed, and it hits the write of k2. The code tells it apart from a
    // refusal, and written stays 0.
    iofix::MemoryStoreFailures() = 1;
    w = Write(2, L"k2", L"x");
    EXPECT_EQ(w.code, "MEMORY_STORE_FAILED");
    EXPECT_EQ(PackGet(w.pack, "written"), "0");
    // A name of blanks counts as no name, and a kind outside the known three is an internal error
    // rather than a bad parameter.
    EXPECT_EQ(Write(2, L"  ", L"x").code, "INVALID_PARAMETER");
    EXPECT_EQ(Write(9, L"x", L"x").code, "INTERNAL_ERROR");
}

// Loads a file as a tool would and writes `edit` back to the same file through the whole save path.
struct WriteBack {
    bool ok = false;
    std::string pack;
    std::string code;
    std::string message;
    std::string outcomeJson;
};

// Reads the file as a source, then saves the edit with the description and raw bytes that the read
// produced. With the default empty arguments the target is the source file itself; args can
// redirect it.
WriteBack SaveBack(const std::wstring& path,
                   const std::string& request,
                   const std::wstring& edit,
                   const std::wstring& args = L"{}") {
    WriteBack r;
    std::wstring text;
    std::string srcPack;
    std::string raw;
    std::wstring message;
    // A failed read returns before any JSON handle exists, so there is nothing to free, and ok
    // stays false with the reader's code and message.
    if (!MCP_IO_ReadSourceTextW(3, path, L"", text, srcPack, raw, r.code, message, request, 0)) {
        r.message = U8(message);
        return r;
    }
    const int32_t doc = Args(args);
    const int32_t result = DEBUG_UTL_BuildClientResponse("COMPLETED", L"done");
    int32_t outKind = 0;
    std::wstring outName;
    int32_t node = 0;
    // The "CRLF" passed here does not override the style found in the source: u8.txt in the next
    // test is read with LF and is written with LF again.
    r.ok = MCP_IO_SaveResultToResultNode(doc, W_JSON_Node_GetRootNode(result), 3, path, edit, srcPack, raw, "utf8",
                                         "CRLF", 0, -1, outKind, outName, r.pack, node, r.code, message);
    r.message = U8(message);
    // The outcome node belongs to the result document, so it must be turned into text before that
    // document is freed.
    if (node > 0) {
        r.outcomeJson = U8(W_JSON_Node_ToString(node, 0, 0));
    }
    W_JSON_FreeHandle(result);
    W_JSON_FreeHandle(doc);
    return r;
}

TEST(ToolIoWriteResult, WriteBackKeepsEncodingMarkAndLineEndings) {
    iofix::Scratch dir(L"writeback");
    struct Case {
        const wchar_t* file;
        std::string before;
        const char* request;
        std::wstring edit;
        std::string after;
    };
    // The edits mostly use plain \n, and the expected bytes show the source's style put back:
    // le.txt turns "x\ny" into a 2-byte mark plus x, CR, LF, y at 2 bytes each, 10 in all. be.txt
    // has a lone CR as its style, so its break becomes CR. Literals are split after some hex
    // escapes because a following letter a would be read as another hex digit, and explicit
    // lengths keep the zero bytes.
    const Case cases[] = {
        {L"u8.txt", "a\nb\n", "", L"a\nB\n", "a\nB\n"},
        {L"u8bom.txt",
         "\xEF\xBB\xBF"
         "a\r\nb",
         "", L"a\nB\nC",
         "\xEF\xBB\xBF"
         "a\r\nB\r\nC"},
        {L"le.txt",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0",
                     8),
         "", L"x\ny",
         std::string("\xFF\xFE"
                     "x\0\r\0\n\0y\0",
                     10)},
        {L"le_nobom.txt", std::string("a\0\n\0", 4), "utf16le", L"x\r\ny", std::string("x\0\n\0y\0", 6)},
        {L"be.txt", std::string("\xFE\xFF\0a\0\r", 6), "", L"x\ny", std::string("\xFE\xFF\0x\0\r\0y", 8)},
        {L"ansi.txt", "caf\xE9\r\n", "", L"th\u00e9\n", "th\xE9\r\n"},
        {L"nobreak.txt", "one line", "", L"two\nlines", "two\nlines"},   // no style to keep
        {L"mixed.txt", "a\r\nb\nc", "", L"a\r\nB\nc\r", "a\r\nB\nc\r"},  // mixed breaks stay as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.file));
        ASSERT_TRUE(testenv::WriteBytes(dir.Path(c.file), c.before));
        const WriteBack r = SaveBack(dir.Path(c.file), c.request, c.edit);
        ASSERT_TRUE(r.ok) << r.code << " " << r.message;
        EXPECT_EQ(testenv::ReadBytes(dir.Path(c.file)), c.after);
        EXPECT_EQ(PackGet(r.pack, "changed"), "1");
        EXPECT_EQ(PackGet(r.pack, "written"), "1");
        EXPECT_EQ(PackGet(r.pack, "verified"), "1");
        EXPECT_EQ(PackGet(r.pack, "restored"), "0");
        // The expected size counts the encoded file, byte-order mark and converted line breaks
        // included, not the characters of the edit.
        EXPECT_EQ(PackGet(r.pack, "bytes_expected"), std::to_string(c.after.size()));
    }
}

TEST(ToolIoWriteResult, OutcomeObjectDescribesTheWrite) {
    iofix::Scratch dir(L"outcome");
    testenv::WriteBytes(dir.Path(L"s.txt"),
                        "\xEF\xBB\xBF"
                        "a\r\nb");
    const WriteBack same = SaveBack(dir.Path(L"s.txt"), "", L"a\nb");  // encodes to the bytes already there
    ASSERT_TRUE(same.ok);
    // Backslashes in the path are doubled inside JSON text, so the expected path is escaped the
    // same way before it is spliced in.
    const std::string path = W_JSON_WStringToUtf8(W_JSON_EscapeString(dir.Path(L"s.txt")));
    // The 7 bytes are the 3-byte mark plus a, CR, LF and b. Since they equal the file, written is
    // false, yet verified is true because the target does hold the wanted bytes.
    EXPECT_EQ(same.outcomeJson,
              "{\"file\":{\"bom_flag\":1,\"bytes_expected\":7,\"enc_id\":2,\"line_ending\":\"CRLF\","
              "\"path_abs\":\"" +
                  path + "\"},\"output\":{\"kind\":\"file\",\"name\":\"" + path +
                  "\",\"overwrite\":true},\"status\":{\"changed\":false,\"restored\":false,"
                  "\"verified\":true,\"written\":false}}");

    // A text source written to a new file: only what the write knows about the file.
    const int32_t doc = Args(L"{\"output_file_path\":" + JsonPath(dir.Path(L"new.txt")) + L"}");
    const int32_t result = DEBUG_UTL_BuildClientResponse("COMPLETED", L"done");
    int32_t kind = 0;
    std::wstring name;
    std::string pack;
    int32_t node = 0;
    std::string code;
    std::wstring message;
    // The source is text (kind 1) with no name and an empty pack, so there is no encoding, mark or
    // line-ending description to pass on; the file object ends up with just the size and path.
    ASSERT_TRUE(MCP_IO_SaveResultToResultNode(doc, W_JSON_Node_GetRootNode(result), 1, L"", L"x\ny", "", "", "utf8",
                                              "LF", 0, -1, kind, name, pack, node, code, message));
    EXPECT_EQ(testenv::ReadBytes(dir.Path(L"new.txt")), "x\ny");
    const std::string newPath = W_JSON_WStringToUtf8(W_JSON_EscapeString(dir.Path(L"new.txt")));
    EXPECT_EQ(U8(W_JSON_GetObjectAsString(result, L"io.outcome.file")),
              "{\"bytes_expected\":3,\"path_abs\":\"" + newPath + "\"}");
    EXPECT_EQ(U8(W_JSON_GetValueAsString(result, L"io.outcome.status.changed")), "true");
    W_JSON_FreeHandle(result);
    W_JSON_FreeHandle(doc);

    // A text output carries the text and an unknown change.
    const int32_t textDoc = Args(L"{}");
    const int32_t textResult = DEBUG_UTL_BuildClientResponse("COMPLETED", L"done");
    ASSERT_TRUE(MCP_IO_SaveResultToResultNode(textDoc, W_JSON_Node_GetRootNode(textResult), 1, L"", L"echo", "", "", "",
                                              "", 0, -1, kind, name, pack, node, code, message));
    // Here changed is the string "unknown", where file outputs carry a JSON boolean, so a reader
    // of this field must accept both types.
    EXPECT_EQ(U8(W_JSON_GetObjectAsString(textResult, L"io.outcome")),
              "{\"output\":{\"kind\":\"text\",\"name\":\"\",\"overwrite\":true},\"result_text\":\"echo\","
              "\"status\":{\"changed\":\"unknown\",\"restored\":false,\"verified\":true,\"written\":false}}");
    W_JSON_FreeHandle(textResult);
    W_JSON_FreeHandle(textDoc);
}

// The "unchanged" test looks at the target's own bytes, not at the source's.
TEST(ToolIoWriteResult, UnchangedIsJudgedByTheTarget) {
    iofix::Scratch dir(L"target");
    testenv::WriteBytes(dir.Path(L"src.txt"), "same");
    testenv::WriteBytes(dir.Path(L"dst.txt"), "older content");
    // The result equals the source but not the destination. Comparing it with the source's bytes
    // would report no change and leave "older content" in dst.txt.
    const WriteBack r =
        SaveBack(dir.Path(L"src.txt"), "", L"same", L"{\"output_file_path\":" + JsonPath(dir.Path(L"dst.txt")) + L"}");
    ASSERT_TRUE(r.ok) << r.code;
    EXPECT_EQ(PackGet(r.pack, "changed"), "1");
    EXPECT_EQ(testenv::ReadBytes(dir.Path(L"dst.txt")), "same");
}

TEST(ToolIoWriteResult, FileRefusals) {
    iofix::Scratch dir(L"refuse");
    testenv::WriteBytes(dir.Path(L"exists.txt"), "keep");
    Written w = Write(3, dir.Path(L"exists.txt"), L"new", "", 0);
    EXPECT_EQ(w.code, "TARGET_EXISTS");
    EXPECT_EQ(w.message, "Output file already exists and overwrite is false: " + dir.PathUtf8(L"exists.txt"));
    EXPECT_EQ(testenv::ReadBytes(dir.Path(L"exists.txt")), "keep");
    w = Write(3, L"..\\x.txt", L"new");
    EXPECT_EQ(w.code, "PATH_TRAVERSAL");
    EXPECT_EQ(w.message, "Path traversal ('..') is not allowed in output_name.");
    EXPECT_EQ(Write(3, L"  ", L"x").code, "INVALID_PARAMETER");
    // On an ANSI code page without U+4E2D the text cannot be encoded, and the write is refused
    // instead of storing a substitute character. The check below shows that no file was created.
    EXPECT_EQ(Write(3, dir.Path(L"lossy.txt"), L"\u4e2d", "file_enc_mode=ansi").code, "ANSI_LOSSY");
    EXPECT_EQ(UTL_FileExistsW(dir.Path(L"lossy.txt")), 0);
}

// --- failures after the write: the previous state is put back.
int32_t g_compareCalls = 0;
int32_t g_unreadableAt = 0;  // the n-th comparison cannot read the file
int32_t g_differsAt = 0;     // the n-th comparison finds other bytes
int32_t g_replaceCalls = 0;
// Calls are counted from 1 and the counter rises before the comparison, so 0 means that no
// replacement fails.
int32_t g_failReplaceAt = 0;
int32_t g_failBackup = 0;

// Stands in for the comparison: -1 when the file cannot be read, 0 when the bytes differ, 1 when
// they match. Calls that are not picked out compare the real file, so the rest of the write sees
// the true state.
int32_t SeamCompare(const std::wstring& path, const std::string& bytes) {
    ++g_compareCalls;
    if (g_compareCalls == g_unreadableAt) {
        return -1;
    }
    if (g_compareCalls == g_differsAt) {
        return 0;
    }
    return testenv::ReadBytes(path) == bytes ? 1 : 0;
}

// A replacement that fails after having put the new bytes in place (as a late failure of the swap would).
int32_t SeamReplace(const std::wstring& path, const std::string& bytes, int32_t overwrite) {
    ++g_replaceCalls;
    const int32_t r = UTL_AtomicReplaceFile(path, bytes, overwrite);
    // The real replacement has already run at this point and only the answer is changed. The
    // writer therefore has to undo a target that already holds the new bytes, not merely report an
    // error.
    return g_replaceCalls == g_failReplaceAt ? 0 : r;
}

// Either refuses without copying or makes a real copy. TRUE makes CopyFileW fail if the backup
// path already exists, so an existing file is never overwritten by a backup.
int32_t SeamBackup(const std::wstring& path, const std::wstring& backupPath) {
    return g_failBackup != 0 ? 0 : (CopyFileW(path.c_str(), backupPath.c_str(), TRUE) != 0 ? 1 : 0);
}

class ToolIoWriteFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        g_compareCalls = g_unreadableAt = g_differsAt = g_replaceCalls = g_failReplaceAt = g_failBackup = 0;
        ToolIoFileOps ops;
        ops.compare = &SeamCompare;
        ops.replace = &SeamReplace;
        ops.backup = &SeamBackup;
        saved_ = MCP_IO_SetFileOps(ops);
    }
    void TearDown() override { MCP_IO_SetFileOps(saved_); }
    ToolIoFileOps saved_;
};

// Files of the folder other than the target: backups must not be left behind.
std::vector<std::wstring> Leftovers(const iofix::Scratch& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // FindFirstFileW already delivers the first entry, hence the loop that tests at its end. The
    // one file left out by name is t.txt, so a test using this helper must call its target that.
    const HANDLE h = FindFirstFileW(dir.Path(L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && name != L"t.txt") {
            names.push_back(name);
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

TEST_F(ToolIoWriteFailures, EachFailedStepLeavesTheOldFileOrNoFile) {
    iofix::Scratch dir(L"fail");
    struct Case {
        const char* what;
        bool existing;
        int32_t unreadableAt;  // comparisons: 1 the unchanged test (existing target), then the read-back
        int32_t differsAt;
        int32_t failReplace;
        int32_t failBackup;
        const char* code;
        const char* note;
    };
    // For an existing target, comparison 1 finds "old content" different from the new text and
    // comparison 2 is the read-back, so unreadableAt 2 fails after the swap while 1 fails before
    // anything was touched. A new file skips the first test, which makes its read-back comparison
    // 1. Rows with an empty note stop before the replacement, so there is nothing to restore.
    const Case cases[] = {
        {"read-back unreadable", true, 2, 0, 0, 0, "FILE_VERIFY_FAILED", " The previous content was restored."},
        {"read-back differs", true, 0, 2, 0, 0, "FILE_VERIFY_FAILED", " The previous content was restored."},
        {"late swap failure", true, 0, 0, 1, 0, "FILE_WRITE_FAILED", " The previous content was restored."},
        {"target unreadable", true, 1, 0, 0, 0, "FILE_READ_ERROR", ""},
        {"no backup possible", true, 0, 0, 0, 1, "FILE_READ_ERROR", ""},
        {"new file, read-back unreadable", false, 1, 0, 0, 0, "FILE_VERIFY_FAILED", " The new file was removed."},
        {"new file, late swap failure", false, 0, 0, 1, 0, "FILE_WRITE_FAILED", " The new file was removed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring target = dir.Path(L"t.txt");
        // Each case starts from a known state: the target is removed, then created again just for
        // the rows that need an old file.
        DeleteFileW(target.c_str());
        if (c.existing) {
            testenv::WriteBytes(target, "old content");
        }
        // The counters restart here because the positions in the table count calls within one
        // case.
        g_compareCalls = g_replaceCalls = 0;
        g_unreadableAt = c.unreadableAt;
        g_differsAt = c.differsAt;
        g_failReplaceAt = c.failReplace;
        g_failBackup = c.failBackup;
        const Written w = Write(3, target, L"new content", "file_line_ending=LF");
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.code, c.code);
        // An empty note is found in any message, so for those rows the proof that nothing was
        // restored is the pack check further down.
        EXPECT_NE(w.message.find(c.note), std::string::npos) << w.message;
        if (c.existing) {
            EXPECT_EQ(testenv::ReadBytes(target), "old content");
        } else {
            EXPECT_EQ(UTL_FileExistsW(target), 0);
        }
        EXPECT_EQ(PackGet(w.pack, "restored"), std::string(c.note).empty() ? "0" : "1");
        EXPECT_TRUE(Leftovers(dir).empty());
    }
}

// No failure is armed here: the swap and the read-back both succeed, and it is the later check
// against the source description that fails.
TEST_F(ToolIoWriteFailures, MetadataMismatchRestoresThePreviousFile) {
    iofix::Scratch dir(L"meta");
    const std::wstring target = dir.Path(L"m.txt");
    testenv::WriteBytes(target,
                        "\xEF\xBB\xBF"
                        "old");
    // A source description that promises a byte-order mark the encoding settings do not write.
    const std::string pack = "file_analyze_ok=1|path_abs=" + U8(target) +
                             "|file_enc_mode=utf8|file_enc_id=2|file_bom_flag=1|file_line_ending=LF";
    const Written w = Write(3, target, L"new", pack);
    EXPECT_EQ(w.code, "FILE_METADATA_CHANGED");
    EXPECT_EQ(w.message, "File encoding/BOM/line-ending changed unexpectedly. The previous content was restored.");
    EXPECT_EQ(testenv::ReadBytes(target),
              "\xEF\xBB\xBF"
              "old");
    // The new bytes were written and read back correctly before the mismatch was noticed, so
    // written and verified stay 1. They describe the attempt; restored=1 tells that the file holds
    // its old content again.
    EXPECT_EQ(PackGet(w.pack, "written"), "1");
    EXPECT_EQ(PackGet(w.pack, "verified"), "1");
    EXPECT_EQ(PackGet(w.pack, "restored"), "1");
}

}  // namespace
