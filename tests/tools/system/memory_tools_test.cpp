/*
 * Exercises the MemoryTools family end to end: requests are built as JSON, sent through the family
 * dispatcher, and the replies checked as text or as fields of a JSON payload. Tests mix two routes
 * to one store: the tools under test, and direct MCP_Memory* calls that prepare values or look at
 * what a tool left behind. The store keeps an in-memory map next to files for permanent keys, so
 * many checks compare the two. Expiry is tested by moving a fake clock instead of waiting. Within
 * a test, later steps often rely on keys or files left by earlier ones, so the order of calls
 * matters.
 */
#include <windows.h>

#include <set>
#include <string>

#include "config/config_file.h"
#include "core/text_encoding.h"
#include "tests/tools/system/memory_fixture.h"
#include "tools/registry/registry.h"
#include "tools/system/memory_store.h"
#include "tools/system/memory_tools.h"

namespace {

using memfix::Doc;
using memfix::Request;

// Call is the base of the helpers: Run adds the status check and Fail is Run with "ERROR"
// expected. Field reads one value out of a successful payload, ErrorCode one code out of an error
// text, so a typical check nests them, as in Field(Run(...), path) or ErrorCode(Fail(...)).
class MemoryToolsTest : public memfix::StoreTest {
  protected:
    // Runs a tool through the family dispatcher; the response document.
    int32_t Call(const std::string& tool, const std::string& args = "{}") {
        // The request handle is released here once the dispatcher returns; the response handle
        // goes to the caller, which wraps it in a Doc. EXPECT rather than ASSERT is needed in
        // these helpers, because the fatal ASSERT macros only compile in functions returning void.
        const int32_t req = Request(tool, args);
        EXPECT_GT(req, 0) << args;
        const int32_t result = FM_Memory_Dispatcher(req);
        W_JSON_FreeHandle(req);
        return result;
    }
    // The response's text, with its status checked.
    std::string Run(const std::string& tool, const std::string& args, const std::string& status = "COMPLETED") {
        // A wrong status is recorded but does not stop the helper: the text still comes back, so
        // the caller's own checks run on it and may fail as well. The message carries tool,
        // arguments and reply, since one helper line serves every case.
        Doc d(Call(tool, args));
        EXPECT_EQ(d.Status(), status) << tool << " " << args << " -> " << d.Text();
        return d.Text();
    }
    // Runs a tool that must fail; the error text.
    std::string Fail(const std::string& tool, const std::string& args) { return Run(tool, args, "ERROR"); }
    // Gives the UTF-8 path of a file under scratch_, ready to be pasted inside a JSON string
    // literal. Each backslash is doubled because the JSON parser halves them again; the argument
    // itself is passed with single ones, so deep\er becomes deep\\er.
    std::string JsonPath(const std::string& text) {
        std::string p = HTP_WideToUtf8(scratch_ + L"\\" + HTP_Utf8ToWide(text));
        std::string out;
        for (char c : p) {
            if (c == '\\')
                out += "\\\\";
            else
                out.push_back(c);
        }
        return out;
    }
    // Parses the payload afresh on each call and returns the value at the path as text, so numbers
    // and flags are compared with strings such as "6", "0" or "1".
    static std::string Field(const std::string& payload, const std::wstring& path) {
        Doc d(memfix::Payload(payload));
        return HTP_WideToUtf8(W_JSON_GetValueAsString(d.get(), path));
    }
    // Cuts the code out of an error text: "(Code: " is 7 characters long, so the code starts at a
    // + 7 and has b - a - 7 characters. "(Code: MISSING_NAME): " gives "MISSING_NAME". A text
    // without the marker, such as a success reply, gives an empty string, so comparing two codes
    // also works when neither call failed.
    static std::string ErrorCode(const std::string& text) {
        const size_t a = text.find("(Code: ");
        const size_t b = text.find("): ", a);
        return a == std::string::npos || b == std::string::npos ? std::string() : text.substr(a + 7, b - a - 7);
    }
};

// Function words are matched without regard to case, outer spaces, or which separator follows the
// family prefix ("::", ".", "_" or "-"). The prefix may be absent or repeated: the last name in
// the loop carries it three times and still ends as "get".
TEST_F(MemoryToolsTest, DispatcherNormalisesFunctionWords) {
    // For direct stores, 1 as the third argument makes the value permanent (a file is written) and
    // 0 keeps it in memory; the fourth is the lifetime in seconds, with 0 for no expiry. A return
    // of 1 means success.
    ASSERT_EQ(MCP_MemoryStore("k", L"v", 0, 0, 0), 1);
    for (const char* name : {"MemoryTools::Recall", "MemoryTools.Get", "memorytools_read", "MEMORYTOOLS-RECALL",
                             "Recall", " memorytools::memorytools_memorytools_get "}) {
        EXPECT_EQ(Field(Run(name, "{\"key\":\"k\"}"), L"value.text"), "v") << name;
    }
    MCP_InitToolRegistry();
    // The unknown word is reported in its normalised form, lower case and without prefix, so
    // "Formatt" appears as "formatt". Inner spaces go too: "Store Value" is looked up as
    // "storevalue".
    const std::string unknown = Fail("MemoryTools::Formatt", "{}");
    EXPECT_EQ(ErrorCode(unknown), "UNKNOWN_FUNCTION");
    EXPECT_NE(unknown.find("MemoryTools function not found: formatt Did you mean 'format'"), std::string::npos)
        << unknown;
    EXPECT_NE(Fail("MemoryTools::Store Value", "{}").find("not found: storevalue"), std::string::npos);
    // With no params.name there is no tool to blame, so the error names the placeholder
    // "(dispatcher)" instead.
    Doc noName(FM_Memory_Dispatcher(W_JSON_ParseString(L"{\"params\":{}}")));
    EXPECT_EQ(noName.Text(),
              "Error executing tool 'MemoryTools::(dispatcher)' (Code: MISSING_NAME): Missing params.name.");
}

// Each older short word answers exactly as the tool it stands for (errors name the tool, so a word routed to
// another tool answers differently).
TEST_F(MemoryToolsTest, ShortWordsReachTheirTools) {
    struct Case {
        const char* shortWord;
        const char* tool;
        const char* args;
    };
    // The arguments must make both calls of a pair repeatable, because the two replies are
    // compared word for word. Empty arguments stop most tools at a missing parameter, and dry_run
    // keeps clearall and reset from emptying the store between the calls.
    const Case cases[] = {
        {"get", "Recall", "{}"},
        {"read", "Recall", "{}"},
        {"del", "Delete", "{}"},
        {"remove", "Delete", "{}"},
        {"loadfile", "FromFile", "{}"},
        {"savefile", "ToFile", "{}"},
        {"clipcopy", "ToClipboard", "{}"},
        {"clippaste", "FromClipboard", "{}"},
        {"list", "ListKeys", "{\"with_meta\":true}"},
        {"keys", "ListKeys", "{\"with_meta\":true}"},
        {"lines", "GetLines", "{}"},
        {"jsonescape", "JSON_Escape", "{}"},
        {"jsonunescape", "JSON_Unescape", "{}"},
        {"clearall", "Format", "{\"dry_run\":true}"},
        {"reset", "Format", "{\"dry_run\":true}"},
    };
    for (const Case& c : cases) {
        Doc viaTool(Call(std::string("MemoryTools::") + c.tool, c.args));
        Doc viaWord(Call(std::string("MemoryTools::") + c.shortWord, c.args));
        EXPECT_EQ(ErrorCode(viaTool.Text()), ErrorCode(viaWord.Text())) << c.shortWord;
        // Equal codes alone would also pass if neither name were known, so the unknown-function
        // answer is ruled out separately.
        EXPECT_NE(ErrorCode(viaWord.Text()), "UNKNOWN_FUNCTION") << c.shortWord;
        EXPECT_EQ(viaWord.Text(), viaTool.Text()) << c.shortWord;
    }
}

// Pins both the number of tools and their order. The table is filled from index 1, so with count
// starting at 0 the thirteen entries occupy table[1] to table[13]; adding or moving a tool means
// changing the count and the indexes here.
TEST_F(MemoryToolsTest, RegistersThirteenToolsInOrder) {
    ToolFullDefArray table(20);
    int32_t count = 0;
    MCP_InitToolRegistry();
    const int32_t before = count;
    INT_RegisterTools_Memory(table, count);
    ASSERT_EQ(count - before, 13);
    EXPECT_EQ(MCP_ToolTextUtf8(table[1].nameId), "MemoryTools::Store");
    EXPECT_EQ(MCP_ToolTextUtf8(table[5].nameId), "MemoryTools::StoreFromFile");
    EXPECT_EQ(MCP_ToolTextUtf8(table[13].nameId), "MemoryTools::Format");
}

TEST_F(MemoryToolsTest, StoreSelectsPersistenceAndSource) {
    struct Case {
        const char* args;
        const char* persistence;
    };
    // The cases fix the precedence: a boolean persistent beats persistence (p4), and persistence
    // beats persist_mode (p2). A persistence word that is not recognised is passed over rather
    // than rejected, so p3 falls back to persist_mode and ends permanent.
    const Case cases[] = {
        {"{\"key\":\"p1\",\"text\":\"x\",\"persistence\":\"file\"}", "PERMANENT"},
        {"{\"key\":\"p2\",\"text\":\"x\",\"persist_mode\":\"perm\",\"persistence\":\"memory\"}", "TEMP"},
        {"{\"key\":\"p3\",\"text\":\"x\",\"persist_mode\":\"perm\",\"persistence\":\"nonsense\"}", "PERMANENT"},
        {"{\"key\":\"p4\",\"text\":\"x\",\"persistence\":\"permanent\",\"persistent\":false}", "TEMP"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Field(Run("MemoryTools::Store", c.args), L"persistence"), c.persistence) << c.args;
    }
    EXPECT_TRUE(FileExists("p1"));
    EXPECT_FALSE(FileExists("p2"));

    // Values that are not strings are stored as text: a number as its digits, an object as compact
    // JSON. A null is stored as an empty value, which is why the key's existence is checked too;
    // recall alone returns the same empty text for a key that is absent.
    Run("MemoryTools::Store", "{\"key\":\"n\",\"text\":42}");
    EXPECT_EQ(MCP_MemoryRecall("n"), L"42");
    Run("MemoryTools::Store", "{\"key\":\"z\",\"text\":null}");
    EXPECT_EQ(MCP_MemoryRecall("z"), L"");
    EXPECT_EQ(MCP_MemoryKeyExists("z"), 1);
    Run("MemoryTools::Store", "{\"key\":\"o\",\"value\":{\"a\":1}}");
    EXPECT_EQ(MCP_MemoryRecall("o"), L"{\"a\":1}");
    Run("MemoryTools::Store", "{\"key\":\"copy\",\"source_memory_key\":\"n\"}");
    EXPECT_EQ(MCP_MemoryRecall("copy"), L"42");
    // The file holds a 3-byte UTF-8 byte order mark and 2 bytes of text. The mark is dropped from
    // the stored value but still counted in orig_bytes_len, hence 5.
    ASSERT_TRUE(testenv::WriteBytes(scratch_ + L"\\in.txt", "\xEF\xBB\xBFhi"));
    const std::string payload =
        Run("MemoryTools::Store", "{\"key\":\"f\",\"file_path\":\"" + JsonPath("in.txt") + "\"}");
    EXPECT_EQ(MCP_MemoryRecall("f"), L"hi");
    EXPECT_EQ(Field(payload, L"source.kind"), "3");
    EXPECT_EQ(Field(payload, L"source.orig_bytes_len"), "5");
}

TEST_F(MemoryToolsTest, StoreRejectsBadArguments) {
    struct Case {
        const char* args;
        const char* code;
        const char* message;
    };
    // Conflicts are errors even when one of the parameters would do: two names for the text, two
    // sources, or an old-style source_type next to text. An empty memory_key is rejected although
    // key is valid. The last case leaves the message empty, which find matches at position 0, so
    // only its code is really checked.
    const Case cases[] = {
        {"{\"text\":\"x\"}", "MISSING_PARAMETER", "Missing required parameter: key."},
        {"{\"key\":\"   \",\"text\":\"x\"}", "MISSING_PARAMETER", "Missing required parameter: key."},
        {"{\"key\":\"k\",\"text\":\"a\",\"value\":\"b\"}", "INVALID_PARAMETER",
         "Multiple direct-text parameters provided. Use only the standard parameter 'text'."},
        {"{\"key\":\"k\",\"text\":\"a\",\"file_path\":\"b\"}", "INVALID_PARAMETER",
         "Provide exactly ONE input source among: text/file_path/source_memory_key."},
        {"{\"key\":\"k\"}", "MISSING_PARAMETER",
         "No input source provided. Specify exactly one of: text, file_path, source_memory_key."},
        {"{\"key\":\"k\",\"text\":\"a\",\"source_type\":\"text\"}", "INVALID_PARAMETER",
         "Do not mix legacy source_type/source_name with text/file_path/source_memory_key."},
        {"{\"key\":\"k\",\"memory_key\":\"\"}", "INVALID_PARAMETER",
         "Parameter 'memory_key' must be a non-empty string."},
        {"{\"key\":\"k\",\"text\":\"a\",\"ttl_seconds\":{}}", "INVALID_PARAMETER",
         "Parameter 'ttl_seconds' must be an integer."},
        {"{\"key\":\"k\",\"source_memory_key\":\"absent\"}", "MEMORY_KEY_NOT_FOUND", ""},
    };
    for (const Case& c : cases) {
        const std::string text = Fail("MemoryTools::Store", c.args);
        EXPECT_EQ(ErrorCode(text), c.code) << c.args;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
    // Each rejected call must leave the store untouched; one that wrote before it had finished
    // checking would show up here.
    EXPECT_EQ(MCP_MemoryKeyExists("k"), 0);
}

TEST_F(MemoryToolsTest, StoreAppendOverwriteAndTtl) {
    Run("MemoryTools::Store", "{\"key\":\"a\",\"text\":\"A\"}");
    // Without append_delimiter the parts are joined with CRLF.
    Run("MemoryTools::Store", "{\"key\":\"a\",\"text\":\"B\",\"append\":true}");
    EXPECT_EQ(MCP_MemoryRecall("a"), L"A\r\nB");
    // Appending to an existing key is allowed even with overwrite false, and "yes" is accepted as
    // a true flag. The reported length is that of the whole joined value: A, CR, LF, B, | and C
    // make 6.
    const std::string p = Run("MemoryTools::Store",
                              "{\"key\":\"a\",\"text\":\"C\",\"append\":\"yes\","
                              "\"append_delimiter\":\"|\",\"overwrite\":false}");
    EXPECT_EQ(MCP_MemoryRecall("a"), L"A\r\nB|C");
    EXPECT_EQ(Field(p, L"text.len_chars"), "6");
    // The delimiter is written only between two non-empty parts: appending empty text leaves no
    // trailing CRLF, and appending to a new key leaves no leading one.
    Run("MemoryTools::Store", "{\"key\":\"a\",\"text\":\"\",\"append\":true}");
    EXPECT_EQ(MCP_MemoryRecall("a"), L"A\r\nB|C");
    Run("MemoryTools::Store", "{\"key\":\"fresh\",\"text\":\"B\",\"append\":true}");
    EXPECT_EQ(MCP_MemoryRecall("fresh"), L"B");
    // Without append, overwrite false protects the existing value, which must come through the
    // failed call unchanged.
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::Store", "{\"key\":\"a\",\"text\":\"D\",\"overwrite\":false}")),
              "ALREADY_EXISTS");
    EXPECT_EQ(MCP_MemoryRecall("a"), L"A\r\nB|C");

    // A negative lifetime and a word that is no number both become 0 here, whereas an object is
    // rejected in StoreRejectsBadArguments. FromFile is stricter and answers ERR_BAD_TTL to the
    // same word.
    EXPECT_EQ(Field(Run("MemoryTools::Store", "{\"key\":\"t\",\"text\":\"x\",\"ttl_seconds\":-4}"), L"ttl_seconds"),
              "0");
    EXPECT_EQ(
        Field(Run("MemoryTools::Store", "{\"key\":\"t\",\"text\":\"x\",\"ttl_seconds\":\"soon\"}"), L"ttl_seconds"),
        "0");
    Run("MemoryTools::Store", "{\"key\":\"t\",\"text\":\"x\",\"ttl_seconds\":3}");
    // The clock moves 4 seconds past a lifetime of 3. The existence check still reports the
    // expired key while recall already returns nothing, so the existence check must come first: it
    // shows the state before any recall has touched the entry.
    memfix::FakeNow() += 4 * memfix::kSecond;
    EXPECT_EQ(MCP_MemoryKeyExists("t"), 1);
    EXPECT_EQ(MCP_MemoryRecall("t"), L"");
}

TEST_F(MemoryToolsTest, StoreRoutesTheLoadedTextOnlyWhenAsked) {
    Run("MemoryTools::Store", "{\"key\":\"a\",\"text\":\"A\"}");
    Doc plain(Call("MemoryTools::Store", "{\"key\":\"a\",\"text\":\"B\",\"append\":true}"));
    // Type 0 means the reply has no "io" member; it appears only when the call asks for its text
    // to be routed to a key.
    EXPECT_EQ(W_JSON_GetTypeByPath(plain.get(), L"io"), 0);
    Doc routed(
        Call("MemoryTools::Store", "{\"key\":\"a\",\"text\":\"C\",\"append\":true,\"output_memory_key\":\"copy\"}"));
    EXPECT_EQ(routed.Status(), "COMPLETED");
    EXPECT_NE(W_JSON_GetTypeByPath(routed.get(), L"io"), 0);
    EXPECT_EQ(MCP_MemoryRecall("a"), L"A\r\nB\r\nC");
    // The routed copy holds the text this call supplied, not the joined value that append left in
    // the target key.
    EXPECT_EQ(MCP_MemoryRecall("copy"), L"C");
}

TEST_F(MemoryToolsTest, RecallReportsWhereTheValueCameFrom) {
    // An absent key is a completed call with found 0, not an error; errors are kept for a missing
    // or blank key parameter.
    std::string p = Run("MemoryTools::Recall", "{\"key\":\"absent\"}");
    EXPECT_EQ(Field(p, L"found"), "0");
    EXPECT_EQ(Field(p, L"persistence"), "none");
    EXPECT_EQ(Field(p, L"value.text"), "");
    p = Run("MemoryTools::Recall", "{\"key\":\"absent\",\"default_value\":\"dflt\"}");
    EXPECT_EQ(Field(p, L"value.text"), "dflt");
    EXPECT_EQ(Field(p, L"used_default"), "1");

    ASSERT_EQ(MCP_MemoryStore("perm", L"abcdef", 1, 0, 0), 1);
    // Clearing the map forces the next recall to read the file, so it reports is_temp 0. That
    // recall also puts the value back in the map, and the same key then reports is_temp 1 although
    // its file still exists.
    MCP_MemoryInitTree();  // as after a restart
    p = Run("MemoryTools::Recall", "{\"memory_key\":\"perm\",\"max_chars\":3}");
    EXPECT_EQ(Field(p, L"is_temp"), "0");
    EXPECT_EQ(Field(p, L"persistence"), "permanent");
    EXPECT_EQ(Field(p, L"value.text"), "abc");
    // total_chars is the full length, 6, while the text is cut to the 3 characters asked for. A
    // limit above the length, as in the next call, leaves truncated at 0.
    EXPECT_EQ(Field(p, L"value.total_chars"), "6");
    EXPECT_EQ(Field(p, L"value.truncated"), "1");
    p = Run("MemoryTools::Recall", "{\"key\":\"perm\",\"max_chars\":10}");
    EXPECT_EQ(Field(p, L"is_temp"), "1");
    EXPECT_EQ(Field(p, L"value.truncated"), "0");
    // With raw the reply is the bare value instead of a JSON payload, so it is compared directly;
    // max_chars still cuts it.
    EXPECT_EQ(Run("MemoryTools::Recall", "{\"key\":\"perm\",\"raw\":\"true\",\"max_chars\":2}"), "ab");

    EXPECT_EQ(ErrorCode(Fail("MemoryTools::Recall", "{}")), "MISSING_PARAMETER");
    EXPECT_NE(Fail("MemoryTools::Recall", "{\"key\":\"  \"}").find("Parameter 'key' must not be empty."),
              std::string::npos);
}

TEST_F(MemoryToolsTest, DeleteByExactKeyAndPattern) {
    ASSERT_EQ(MCP_MemoryStore("a:b", L"1", 1, 0, 0), 1);  // file and map entry a:b
    ASSERT_EQ(MCP_MemoryStore("A:B", L"2", 0, 0, 0), 1);
    // Without a filter the call also targets permanent keys, where the colon is refused, and the
    // refusal covers the whole call: the temporary entry stays as well.
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::Delete", "{\"key\":\"a:b\"}")), "INVALID_PARAMETER");
    // The first argument picks the kind: 0 for temporary, 1 for permanent, 2 for both. The keys
    // come back sorted and joined with CRLF, upper case before lower case.
    EXPECT_EQ(MCP_MemoryListKeys(2, ""), "A:B\r\na:b");  // nothing deleted
    // A permanent target refuses separators; the temporary one takes the key as it is.
    std::string p = Run("MemoryTools::Delete", "{\"key\":\"a:b\",\"persistence_filter\":\"temp\"}");
    EXPECT_EQ(Field(p, L"deleted.temp"), "1");
    EXPECT_TRUE(FileExists("a:b"));
    EXPECT_EQ(MCP_MemoryListKeys(0, ""), "A:B");  // exact map matching is case-sensitive

    for (const char* k : {"s_1", "s_2", "S_3"})
        ASSERT_EQ(MCP_MemoryStore(k, L"v", 0, 0, 0), 1);
    // Unlike an exact key, a pattern ignores case, so "s_*" also matches S_3 and the count is 3.
    // list_max caps only the listed names, not the count: 2 of 3 are shown and truncated is set.
    // In sorted order S_3 comes first, which puts s_1 at index 1.
    p = Run("MemoryTools::Delete", "{\"key\":\"s_*\",\"dry_run\":true,\"list_max\":2}");
    EXPECT_EQ(Field(p, L"matched.temp"), "3");
    EXPECT_EQ(Field(p, L"deleted.total"), "0");
    EXPECT_EQ(Field(p, L"list.count"), "2");
    EXPECT_EQ(Field(p, L"list.truncated"), "1");
    EXPECT_EQ(Field(p, L"deleted_keys[1]"), "s_1");
    EXPECT_EQ(MCP_MemoryListKeys(0, "s_*"), "S_3\r\ns_1\r\ns_2");
    p = Run("MemoryTools::Delete", "{\"pattern\":\"s_*\",\"persistent\":false}");
    EXPECT_EQ(Field(p, L"target"), "temp");
    EXPECT_EQ(Field(p, L"deleted.temp"), "3");

    ASSERT_EQ(MCP_MemoryStore("keep", L"v", 1, 0, 0), 1);
    // The permanent store also left a copy in the map, but a delete aimed at permanent keys
    // reports only the file, so deleted.temp stays 0.
    p = Run("MemoryTools::Delete", "{\"key\":\"keep\",\"persistent\":true}");
    EXPECT_EQ(Field(p, L"deleted.permanent"), "1");
    EXPECT_EQ(Field(p, L"deleted.temp"), "0");
    EXPECT_FALSE(FileExists("keep"));
    // A name starting with dots and a blank key both give INVALID_PARAMETER; a blank key does not
    // count as missing, as it does for Store.
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::Delete", "{\"key\":\"..x\"}")), "INVALID_PARAMETER");
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::Delete", "{\"key\":\" \"}")), "INVALID_PARAMETER");
}

// Files that could not be deleted were once counted as deleted.
TEST_F(MemoryToolsTest, DeleteAndFormatCountOnlyTheFilesTheyDeleted) {
    for (const char* key : {"job_1", "job_2", "BaseDir"})
        ASSERT_EQ(MCP_MemoryStore(key, L"v", 1, 0, 0), 1);
    // The handle shares reading but not deletion, so Windows refuses to delete job_1 for as long
    // as it is open. It has to stay open through both the Delete and the Format call.
    HANDLE held = CreateFileW(File("job_1").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string p = Run("MemoryTools::Delete", "{\"key\":\"JOB_*\",\"persistent\":true,\"list_max\":5}");
    EXPECT_EQ(Field(p, L"matched.permanent"), "2");
    EXPECT_EQ(Field(p, L"deleted.permanent"), "1");
    EXPECT_EQ(Field(p, L"failed.permanent"), "1");
    // Listed by their keys, not by their file names.
    EXPECT_EQ(std::set<std::string>({Field(p, L"deleted_keys[0]"), Field(p, L"deleted_keys[1]")}),
              std::set<std::string>({"job_1", "job_2"}));
    EXPECT_TRUE(FileExists("job_1"));
    EXPECT_FALSE(FileExists("job_2"));

    p = Run("MemoryTools::Format", "{}");
    // Two files are left by now, BaseDir and job_1. Here deleted.permanent is the number found,
    // while applied and failed split it into one each.
    EXPECT_EQ(Field(p, L"deleted.permanent"), "2");
    EXPECT_EQ(Field(p, L"deleted.applied.permanent"), "1");
    EXPECT_EQ(Field(p, L"deleted.failed.permanent"), "1");
    CloseHandle(held);
    // BaseDir was counted among the applied deletions and is still listed, because Format keeps
    // its value; job_1 remains only because its file was held.
    EXPECT_EQ(MCP_MemoryListKeys(1, ""), "BaseDir\r\njob_1");
}

// A permanent key was once listed twice (its file and its cached copy) and counted as temporary as well.
TEST_F(MemoryToolsTest, ListKeysShapes) {
    ASSERT_EQ(MCP_MemoryStore("perm", L"v", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("tmp", L"v", 0, 0, 0), 1);
    EXPECT_EQ(Run("MemoryTools::ListKeys", "{}"), "[\"perm\",\"tmp\"]");
    EXPECT_EQ(Run("MemoryTools::ListKeys", "{\"raw\":true}"), "perm\r\ntmp");
    // The permanent key's cached copy in the map does not make it temporary, so each key adds to
    // exactly one of the two counts.
    EXPECT_EQ(Run("MemoryTools::ListKeys", "{\"with_meta\":true}"),
              "{\"keys\":[\"perm\",\"tmp\"],\"meta\":{\"count\":2,\"count_temp\":1,\"count_permanent\":1,"
              "\"target\":\"both\"}}");
    EXPECT_EQ(Run("MemoryTools::ListKeys", "{\"persistence\":\"TEMP\",\"with_meta\":1}"),
              "{\"keys\":[\"tmp\"],\"meta\":{\"count\":1,\"count_temp\":1,\"count_permanent\":0,"
              "\"target\":\"temp\"}}");
    EXPECT_EQ(Run("MemoryTools::ListKeys",
                  "{\"persistence\":\"PERMANENT\",\"persistence_filter\":\"both\","
                  "\"pattern\":\"p*\"}"),
              "[\"perm\"]");
    // A temporary value shadowing a permanent one is one key, temporary and permanent at once; an expired value
    // and a permanent value read back after a restart (cached again) are no temporary keys.
    ASSERT_EQ(MCP_MemoryStore("perm", L"shadow", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("gone", L"v", 0, 1, 0), 1);
    memfix::FakeNow() += 2 * memfix::kSecond;
    // perm now counts on both sides, so count_temp and count_permanent add up to 3 for 2 keys. The
    // key gone, with a lifetime of 1 second, has expired and appears nowhere.
    EXPECT_EQ(Run("MemoryTools::ListKeys", "{\"with_meta\":true}"),
              "{\"keys\":[\"perm\",\"tmp\"],\"meta\":{\"count\":2,\"count_temp\":2,\"count_permanent\":1,"
              "\"target\":\"both\"}}");
    // Clearing the map drops the shadow, so recall finds the file's "v" again. It is then cached,
    // and the empty list shows that such a copy is not taken for a temporary key.
    MCP_MemoryInitTree();
    EXPECT_EQ(MCP_MemoryRecall("perm"), L"v");
    EXPECT_EQ(Run("MemoryTools::ListKeys", "{\"persistence\":\"temp\"}"), "[]");
}

TEST_F(MemoryToolsTest, FormatEmptiesTheStoreButKeepsBaseDir) {
    ASSERT_EQ(MCP_MemoryStore("BaseDir", scratch_ + L"\\", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("p", L"v", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("t", L"v", 0, 0, 0), 1);
    std::string p = Run("MemoryTools::Format", "{\"dry_run\":true}");
    // Unlike ListKeys, Format counts map entries: the cached copies of BaseDir and p plus t make 3
    // temporary, next to 2 files. The dry run reports these numbers but applies none.
    EXPECT_EQ(Field(p, L"deleted.temp"), "3");
    EXPECT_EQ(Field(p, L"deleted.permanent"), "2");
    EXPECT_EQ(Field(p, L"deleted.applied.total"), "0");
    EXPECT_EQ(Field(p, L"basedir.preserved"), "1");
    EXPECT_TRUE(FileExists("p"));

    p = Run("memorytools_reset", "{}");
    EXPECT_EQ(Field(p, L"mode"), "formatted");
    // All 5 entries count as applied, BaseDir's file and cached copy included, yet the key is
    // listed afterwards with its old value.
    EXPECT_EQ(Field(p, L"deleted.applied.total"), "5");
    EXPECT_EQ(MCP_MemoryListKeys(2, ""), "BaseDir");
    EXPECT_EQ(MCP_MemoryRecall("BaseDir"), scratch_ + L"\\");

    // With initialize, BaseDir is not carried over: its value is replaced by the program folder.
    p = Run("ClearAll", "{\"initialize\":\"yes\"}");
    EXPECT_EQ(Field(p, L"mode"), "initialized");
    EXPECT_EQ(Field(p, L"deleted.total"), "2");  // the BaseDir file and its cached copy
    EXPECT_EQ(HTP_Utf8ToWide(Field(p, L"basedir.value")), UTL_GetProgramFolder());
}

TEST_F(MemoryToolsTest, EscapeEncodesIntoSuffixedKeys) {
    ASSERT_EQ(MCP_MemoryStore("note", L"a\"b\\c/\u00e9", 0, 0, 0), 1);
    std::string t = Run("MemoryTools::JSON_Escape", "{\"key\":\"note\"}");
    EXPECT_EQ(MCP_MemoryRecall("note_json"), L"a\\\"b\\\\c/\\u00E9");
    EXPECT_NE(t.find("persistence=TEMPORARY"), std::string::npos) << t;
    ASSERT_EQ(MCP_MemoryStore("abc", L"abc", 0, 0, 0), 1);
    // Hex and Base64 work on single-byte text here, not on the two-byte units of the wide string:
    // "abc" gives 616263, not 610062006300.
    Run("MemoryTools::JSON_Escape", "{\"source_key\":\"abc\",\"encoding\":\"hex\"}");
    EXPECT_EQ(MCP_MemoryRecall("abc_hex"), L"616263");
    // A derived destination that already exists is replaced without asking and stays permanent.
    // Writing over the source itself is different and needs in_place, as the cases below show.
    ASSERT_EQ(MCP_MemoryStore("abc_b64", L"old", 1, 0, 0), 1);
    t = Run("MemoryTools::JSON_Escape", "{\"source_key\":\"abc\",\"encoding\":\"B64\"}");
    EXPECT_EQ(MCP_MemoryRecall("abc_b64"), L"YWJj");
    EXPECT_NE(t.find("persistence=PERMANENT"), std::string::npos) << t;

    struct Case {
        const char* args;
        const char* code;
    };
    // Two names for one parameter conflict even when their values agree. The case with both a
    // missing key and an unknown encoding fixes the order of the checks: the source is looked up
    // first.
    const Case cases[] = {
        {"{\"key\":\"abc\",\"source_key\":\"abc\"}", "PARAM_CONFLICT"},
        {"{}", "MISSING_SOURCE_KEY"},
        {"{\"key\":\"abc\",\"destination_key\":\"x\",\"output_key\":\"y\"}", "PARAM_CONFLICT"},
        {"{\"key\":\"abc\",\"destination_key\":{}}", "INVALID_DESTINATION"},
        {"{\"key\":\"abc\",\"destination_key\":\"abc\"}", "OVERWRITE_REQUIRED"},
        {"{\"key\":\"missing\",\"encoding\":\"rot13\"}", "KEY_NOT_FOUND"},
        {"{\"key\":\"abc\",\"encoding\":\"rot13\"}", "UNSUPPORTED_ENCODING"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCode(Fail("MemoryTools::JSON_Escape", c.args)), c.code) << c.args;
    Run("MemoryTools::JSON_Escape", "{\"key\":\"abc\",\"destination_key\":7,\"encoding\":\"hex\"}");
    EXPECT_EQ(MCP_MemoryRecall("7"), L"616263");
    Run("MemoryTools::JSON_Escape",
        "{\"key\":\"abc\",\"destination_key\":\"abc\",\"in_place\":true,\"encoding\":\"hex\"}");
    EXPECT_EQ(MCP_MemoryRecall("abc"), L"616263");
}

TEST_F(MemoryToolsTest, UnescapeDecodesIntoDerivedKeys) {
    // Without a destination, a known suffix is removed (note_b64 to note, q_json to q,
    // data_escaped to data); a key without one gets _binary added. The encoding need not be given
    // either: data_escaped and blob are decoded as Base64.
    ASSERT_EQ(MCP_MemoryStore("note_b64", L"aGk=", 0, 0, 0), 1);
    Run("MemoryTools::JSON_Unescape", "{\"source_key\":\"note_b64\"}");
    EXPECT_EQ(MCP_MemoryRecall("note"), L"hi");
    // The first call created note, so repeating it must fail. Here, unlike in JSON_Escape, a
    // derived destination is not replaced unless overwrite is set.
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::JSON_Unescape", "{\"source_key\":\"note_b64\"}")), "TARGET_EXISTS");
    ASSERT_EQ(MCP_MemoryStore("q_json", L"a\\nb\\u00e9", 0, 0, 0), 1);
    Run("MemoryTools::JSON_Unescape", "{\"key\":\"q_json\"}");
    EXPECT_EQ(MCP_MemoryRecall("q"), L"a\nb\u00e9");
    ASSERT_EQ(MCP_MemoryStore("data_escaped", L"eHk=", 0, 0, 0), 1);
    Run("MemoryTools::JSON_Unescape", "{\"source_key\":\"data_escaped\"}");
    EXPECT_EQ(MCP_MemoryRecall("data"), L"xy");
    ASSERT_EQ(MCP_MemoryStore("blob", L"eg==", 0, 0, 0), 1);
    Run("MemoryTools::JSON_Unescape", "{\"source_key\":\"blob\"}");
    EXPECT_EQ(MCP_MemoryRecall("blob_binary"), L"z");

    struct Case {
        const wchar_t* value;
        const char* encoding;
        const char* code;  // "" when it succeeds
        const wchar_t* stored;
    };
    // Hex input may carry a 0x prefix, spaces and line breaks, but needs an even number of digits,
    // so "616" fails. Empty or blank input is a success that stores an empty value.
    const Case cases[] = {
        {L"0x61 62\r\n63", "hex", "", L"abc"},
        {L"616", "hex", "DECODE_FAIL", L""},
        {L"", "hex", "", L""},
        {L"   ", "base64", "", L""},
        {L"!!!", "base64", "DECODE_FAIL", L""},
        {L"x", "rot13", "BAD_ENCODING", L""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(MCP_MemoryStore("src", c.value, 0, 0, 0), 1);
        const std::string args =
            std::string("{\"source_key\":\"src\",\"destination_key\":\"dst\",\"overwrite\":true,\"encoding\":\"") +
            c.encoding + "\"}";
        // Each case starts without dst. Otherwise the result of an earlier success would still be
        // there, and the check that a failure stores nothing could not tell the difference.
        MCP_MemoryDeletePattern("dst");
        if (*c.code == '\0') {
            Run("MemoryTools::JSON_Unescape", args);
            EXPECT_EQ(MCP_MemoryRecall("dst"), c.stored) << args;
            EXPECT_EQ(MCP_MemoryKeyExists("dst"), 1);
        } else {
            EXPECT_EQ(ErrorCode(Fail("MemoryTools::JSON_Unescape", args)), c.code) << args;
            EXPECT_EQ(MCP_MemoryKeyExists("dst"), 0);
        }
    }

    // A temporary result shadows a permanent destination; the file stays.
    ASSERT_EQ(MCP_MemoryStore("dest", L"disk", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("in", L"aGk=", 0, 0, 0), 1);
    Run("MemoryTools::JSON_Unescape",
        "{\"source_key\":\"in\",\"destination_key\":\"dest\",\"overwrite\":true,\"persist_mode\":\"temp\"}");
    EXPECT_EQ(Get("dest"), std::make_pair(std::string("hi"), std::string("TEMPORARY")));
    // The file holds two bytes per character, so the expected string contains NULs and needs its
    // length, 8, given; without it the literal would end after the "d".
    EXPECT_EQ(testenv::ReadBytes(File("dest")), std::string("d\0i\0s\0k\0", 8));
}

// A missing source was once reported as an existing destination, and StoreFromFile's errors named FromFile.
TEST_F(MemoryToolsTest, ErrorsNameTheToolCalledAndTheCheckThatFailed) {
    // note is the key that note_b64 would decode into. With it present and the source absent, both
    // checks could fail, and the source must be the one reported.
    ASSERT_EQ(MCP_MemoryStore("note", L"kept", 0, 0, 0), 1);
    EXPECT_EQ(Fail("MemoryTools::JSON_Unescape", "{\"source_key\":\"note_b64\"}"),
              "Error executing tool 'MemoryTools::JSON_Unescape' (Code: NOT_FOUND): Source key 'note_b64' not found.");
    EXPECT_EQ(MCP_MemoryRecall("note"), L"kept");
    const std::string missing = JsonPath("nope.txt");
    for (const char* tool : {"MemoryTools::StoreFromFile", "MemoryTools::FromFile"}) {
        const std::string text = Fail(tool, "{\"source_path\":\"" + missing + "\",\"destination_memory_key\":\"k\"}");
        // rfind with position 0 can only match at the start, so this is a prefix test: the error
        // must begin with the name used in the call, although both names reach the same operation.
        EXPECT_EQ(text.rfind(std::string("Error executing tool '") + tool + "' (Code: ERR_MISSING_SOURCE)", 0), 0u)
            << text;
    }
}

TEST_F(MemoryToolsTest, FromFileReadsAndStores) {
    ASSERT_TRUE(testenv::WriteBytes(scratch_ + L"\\src.txt",
                                    "\xEF\xBB\xBF"
                                    "line\r\n"));
    const std::string path = JsonPath("src.txt");
    std::string p = Run("MemoryTools::FromFile", "{\"file_path\":\"" + path + "\",\"key\":\"k\"}");
    EXPECT_EQ(MCP_MemoryRecall("k"), L"line\r\n");
    // The file has 9 bytes: 3 for the byte order mark and 6 for "line" with its CRLF. The line end
    // is kept in the value. No lifetime was given, so the temporary key gets the 300 seconds
    // reported below.
    EXPECT_EQ(Field(p, L"text_chars"), "6");
    EXPECT_EQ(Field(p, L"bytes_read"), "9");
    EXPECT_EQ(Field(p, L"persistence"), "TEMP");
    EXPECT_EQ(Field(p, L"ttl_seconds"), "300");

    ASSERT_EQ(MCP_MemoryStore("perm", L"x", 1, 0, 0), 1);
    p = Run("MemoryTools::FromFile", "{\"source_path\":\"" + path + "\",\"key\":\"perm\",\"ttl_seconds\":\"12\"}");
    EXPECT_EQ(Field(p, L"persistence"), "PERMANENT");  // auto keeps the key's kind
    // A blank source_path is skipped and the next name for it, path, is used instead of failing.
    p = Run("MemoryTools::FromFile",
            "{\"source_path\":\" \",\"path\":\"" + path + "\",\"key\":\"k2\",\"persist_mode\":\"PERMANENT\"}");
    EXPECT_EQ(Field(p, L"persistence"), "PERMANENT");

    struct Case {
        std::string args;
        const char* code;
    };
    // The last case needs the key k stored by the first call of this test. An empty persist_mode
    // is an error, not a request for the default, and a path to a file that does not exist gives
    // the same code as no path at all.
    const Case cases[] = {
        {"{\"key\":\"k\"}", "ERR_MISSING_SOURCE"},
        {"{\"path\":\"" + path + "\"}", "ERR_MISSING_KEY"},
        {"{\"path\":\"" + path + "\",\"key\":\"k\",\"overwrite\":\"maybe\"}", "ERR_BAD_OVERWRITE"},
        {"{\"path\":\"" + path + "\",\"key\":\"k\",\"persist_mode\":\"\"}", "ERR_BAD_PERSISTMODE"},
        {"{\"path\":\"" + path + "\",\"key\":\"k\",\"ttl\":true}", "ERR_BAD_TTL"},
        {"{\"path\":\"" + path + "\",\"key\":\"k\",\"ttl\":\"soon\"}", "ERR_BAD_TTL"},
        {"{\"path\":\"" + JsonPath("nope.txt") + "\",\"key\":\"k\"}", "ERR_MISSING_SOURCE"},
        {"{\"path\":\"" + path + "\",\"key\":\"k\",\"overwrite\":false}", "ERR_TARGET_EXISTS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorCode(Fail("MemoryTools::FromFile", c.args)), c.code) << c.args;
    // The length is passed because the text contains a NUL, which would otherwise end it after one
    // character.
    ASSERT_TRUE(testenv::WriteBytes(scratch_ + L"\\bin.dat", std::string("a\0b", 3)));
    EXPECT_NE(Fail("MemoryTools::StoreFromFile", "{\"path\":\"" + JsonPath("bin.dat") + "\",\"key\":\"b\"}")
                  .find("NUL bytes are not valid in an unmarked text file."),
              std::string::npos);
}

TEST_F(MemoryToolsTest, ToFileWritesRawOrEncodedBytes) {
    ASSERT_EQ(MCP_MemoryStore("two", L"h\u00e9", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("lines", L"a\nb", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("empty", L"", 0, 0, 0), 1);
    const std::string out = JsonPath("deep\\er\\out.bin");
    const std::wstring outW = scratch_ + L"\\deep\\er\\out.bin";
    // Neither encoding nor create_dirs is given: the text is written as two bytes per character,
    // low byte first and without a byte order mark, and missing folders are created. LenW counts
    // characters, so it is 2 for 4 bytes.
    std::string t = Run("MemoryTools::ToFile", "{\"key\":\"two\",\"path\":\"" + out + "\"}");
    EXPECT_EQ(testenv::ReadBytes(outW), std::string("h\0\xE9\0", 4));
    EXPECT_EQ(t.substr(t.size() - 7), "LenW=2.");

    struct Case {
        const char* key;
        const char* options;
        std::string bytes;
    };
    // An explicit bom wins over the encoding's name, so utf8bom with bom false writes none. Line
    // endings are converted before encoding: the lone LF becomes CR LF, giving 4 characters and 8
    // bytes. The empty value comes last on purpose of order: it leaves a zero-length file, which
    // the final check of this test expects.
    const Case cases[] = {
        {"two", "\"encoding\":\"utf8\",\"bom\":true", "\xEF\xBB\xBFh\xC3\xA9"},
        {"two", "\"encoding\":\"utf8bom\",\"bom\":false", "h\xC3\xA9"},
        {"lines", "\"line_endings\":\"CRLF\"", std::string("a\0\r\0\n\0b\0", 8)},
        {"empty", "\"encoding\":\"utf8\"", ""},
    };
    for (const Case& c : cases) {
        Run("MemoryTools::ToFile",
            std::string("{\"key\":\"") + c.key + "\",\"path\":\"" + out + "\"," + c.options + "}");
        EXPECT_EQ(testenv::ReadBytes(outW), c.bytes) << c.options;
    }
    // An unfinished JSON object; each use adds its options and the closing brace.
    const std::string base = "{\"key\":\"two\",\"path\":\"" + out + "\",";
    // The same struct is reused with other meanings: options holds the complete arguments, bytes
    // the expected error code, and key is unused.
    const Case failures[] = {
        {"", "{\"path\":\"x\"}", "ERR_MISSING_KEY"},
        {"", "{\"key\":\"two\"}", "ERR_MISSING_PATH"},
        {"", "{\"key\":\"two\",\"path\":\"x\",\"mkdir\":\"perhaps\"}", "ERR_BAD_CREATEDIRS"},
        {"", "{\"key\":\"gone\",\"path\":\"x\"}", "ERR_KEY_NOT_FOUND"},
    };
    for (const Case& c : failures)
        EXPECT_EQ(ErrorCode(Fail("MemoryTools::ToFile", c.options)), c.bytes) << c.options;
    // Both problems are present in this call; the existing file is reported, so that check runs
    // before the encoding is looked at.
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::ToFile", base + "\"overwrite\":false,\"encoding\":\"bogus\"}")),
              "ERR_FILE_EXISTS");
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::ToFile", base + "\"encoding\":\"ansi\",\"bom\":true}")),
              "ENCODING_MISMATCH");
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::ToFile", base + "\"encoding\":\" \"}")), "ERR_BAD_ENCODING");
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::ToFile", base + "\"bom\":\"sometimes\"}")), "ERR_BAD_BOM");
    // The folder new does not exist and may not be created, so the failure comes from the save
    // itself rather than from a parameter check.
    EXPECT_EQ(ErrorCode(Fail("MemoryTools::ToFile",
                             "{\"key\":\"two\",\"path\":\"" + JsonPath("new\\f.bin") + "\",\"create_dirs\":false}")),
              "ERR_SAVE_FAILED");
    EXPECT_EQ(testenv::ReadBytes(outW), "");  // the failed calls left the last file alone
}

TEST_F(MemoryToolsTest, GetLinesRanges) {
    ASSERT_EQ(MCP_MemoryStore("v", L"a\r\nb\r\nc", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("esc", L"a\\nb", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("trail", L"a\n", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("none", L"", 0, 0, 0), 1);
    struct Case {
        const char* args;
        const char* out;
    };
    // Lines are numbered from 1 and both ends are included. A range reaching past the end is cut,
    // and one starting beyond it gives empty text, not an error. The value esc holds a backslash
    // and an n rather than a real line break, yet is split there. The output is joined with CRLF
    // whatever the value used, and a trailing break counts as a last empty line.
    const Case cases[] = {
        {"{\"key\":\"v\",\"from_line\":2}", "b\r\nc"},
        {"{\"key\":\"v\",\"to_line\":\"2\"}", "a\r\nb"},
        {"{\"key\":\"v\",\"from_line\":5}", ""},
        {"{\"key\":\"v\",\"from_line\":2,\"to_line\":9}", "b\r\nc"},
        {"{\"key\":\"esc\"}", "a\r\nb"},
        {"{\"key\":\"trail\"}", "a\r\n"},
        {"{\"key\":\"none\"}", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run("MemoryTools::GetLines", c.args), c.out) << c.args;
    // Here out holds the expected code. A start after the end is an error only when both are
    // given; from_line 5 alone, past the last line, succeeded above.
    const Case failures[] = {
        {"{}", "ERR_MISSING_KEY"},
        {"{\"key\":\"v\",\"from_line\":0}", "ERR_BAD_FROM_LINE"},
        {"{\"key\":\"v\",\"from_line\":-2}", "ERR_BAD_FROM_LINE"},
        {"{\"key\":\"v\",\"from_line\":\"two\"}", "ERR_BAD_FROM_LINE"},
        {"{\"key\":\"v\",\"to_line\":[1]}", "ERR_BAD_TO_LINE"},
        {"{\"key\":\"v\",\"from_line\":3,\"to_line\":2}", "ERR_BAD_RANGE"},
        {"{\"key\":\"absent\"}", "ERR_KEY_NOT_FOUND"},
    };
    for (const Case& c : failures)
        EXPECT_EQ(ErrorCode(Fail("MemoryTools::GetLines", c.args)), c.out) << c.args;
}

}  // namespace
